// Plotwick: until its windows are built, an empty main window.
#include "platform/ui/desktop.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Wendrel"));
  QApplication::setApplicationName(QStringLiteral("Plotwick"));
  wl::installDesktopServices();
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Plotwick"));
  window.resize(1024, 700);
  window.show();
  return app.exec();
}
