// Plotwick: collects GPS coordinates of intersections into a text file that
// the main program imports as waypoints. Its one composition root: the
// desktop services (message boxes, the main program's manual, the sound
// player), the speech library's recogniser and voice, the data module, then
// the window. kill, a closed terminal and Ctrl+C end it through its event
// loop, storing the settings as the window closes.
#include "collector/gspmodule.h"
#include "collector/ui/collectorspeech.h"
#include "collector/ui/plotwickform.h"
#include "platform/installslots.h"
#include "platform/shutdownsignals.h"
#include "platform/ui/desktop.h"
#include "platform/ui/programicon.h"

#include <QApplication>
#include <vector>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  wl::ShutdownSignals shutdownSignals;
  QApplication::setOrganizationName(QStringLiteral("Wendrel"));
  QApplication::setApplicationName(QStringLiteral("Plotwick"));

  wl::SetProgramIcon(QStringLiteral("Plotwick"));
  wl::DesktopServices desktop;
  std::vector<wl::ScopedInstall> installed = wl::InstallDesktopServices(desktop);

  wl::DesktopCollectorSpeech speech;
  wl::TGSPModule module;
  module.SetSpeech(&speech);
  wl::TPlotwickForm window(module);
  desktop.Prompter.setParent(&window);
  QObject::connect(&shutdownSignals, &wl::ShutdownSignals::shutdownRequested, &window, [&window] {
    window.close();
    QCoreApplication::exit(0);
  });
  window.show();
  const int result = app.exec();
  module.StopTracking();
  module.SetWindow(nullptr);
  return result;
}
