// Wendrel: the main program. The About box shows as the splash while the
// main window comes up; the command line may name a file to open.
#include "platform/ui/desktop.h"
#include "shell/notavailable.h"
#include "shell/startup.h"
#include "shell/ui/aboutbox.h"
#include "shell/ui/mainmdi.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Wendrel"));
  QApplication::setApplicationName(QLatin1String(wl::MainCaptionBase));
  QApplication::setApplicationVersion(QStringLiteral(WENDREL_VERSION));
  wl::installDesktopServices();

  wl::TQLARDMainMDI window(QCoreApplication::applicationDirPath());
  // The forms of services the program does not have yet, created after the main window.
  wl::NotAvailableServices& services = wl::notAvailableServices();
  if (services.ApplySpeechPreference) services.ApplySpeechPreference();
  if (services.CreatePlaybackPalette) services.CreatePlaybackPalette();
  if (services.CreateTurningMovementCountChooser) services.CreateTurningMovementCountChooser();

  auto* splash = new wl::TAboutBox(&window, true);
  splash->show();

  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();
  window.FormShow(arguments);
  splash->raise();
  return app.exec();
}
