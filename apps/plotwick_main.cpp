// Plotwick: until its windows are built, an empty main window. kill, a closed
// terminal and Ctrl+C end it through its event loop.
#include "platform/shutdownsignals.h"
#include "shell/ui/compositionroot.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  wl::ShutdownSignals shutdownSignals;
  QObject::connect(&shutdownSignals, &wl::ShutdownSignals::shutdownRequested, &app,
                   [] { QCoreApplication::exit(0); });
  QApplication::setOrganizationName(QStringLiteral("Wendrel"));
  QApplication::setApplicationName(QStringLiteral("Plotwick"));
  wl::EmptyWindowRoot root(QStringLiteral("Plotwick"));
  root.Window().show();
  return app.exec();
}
