// Ferrolex: until its windows are built, an empty main window.
#include "shell/ui/compositionroot.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Wendrel"));
  QApplication::setApplicationName(QStringLiteral("Ferrolex"));
  wl::EmptyWindowRoot root(QStringLiteral("Ferrolex"));
  root.Window().show();
  return app.exec();
}
