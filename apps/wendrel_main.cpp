// Wendrel: the main program. The About box shows as the splash while the
// main window comes up; the command line may name a file to open.
#include "shell/ui/aboutbox.h"
#include "shell/ui/compositionroot.h"
#include "shell/ui/mainmdi.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Wendrel"));
  QApplication::setApplicationName(QLatin1String(wl::MainCaptionBase));
  QApplication::setApplicationVersion(QStringLiteral(WENDREL_VERSION));

  wl::WendrelRoot root(QCoreApplication::applicationDirPath());
  wl::TQLARDMainMDI& window = root.Window();

  auto* splash = new wl::TAboutBox(&window, true);
  splash->show();

  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();
  window.FormShow(arguments);
  splash->raise();
  return app.exec();
}
