// Wendrel: the main program. The About box shows as the splash while the
// main window comes up; the command line may name a file to open. kill,
// a closed terminal and Ctrl+C end it like closing its window, without
// questions.
#include "platform/shutdownsignals.h"
#include "shell/startup.h"
#include "shell/ui/compositionroot.h"
#include "shell/ui/mainmdi.h"
#include "shell/ui/mainrun.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  wl::ShutdownSignals shutdownSignals;
  QApplication::setOrganizationName(QStringLiteral("Wendrel"));
  QApplication::setApplicationName(QLatin1String(wl::MainCaptionBase));
  QApplication::setApplicationVersion(QStringLiteral(WENDREL_VERSION));

  wl::WendrelRoot root(QCoreApplication::applicationDirPath());
  wl::TQLARDMainMDI& window = root.Window();

  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();
  return wl::RunMainWindow(window, shutdownSignals, arguments);
}
