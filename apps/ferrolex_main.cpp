// Ferrolex: copies chosen intersection parameters from one diagram file into
// another. Its one composition root: the desktop services (message boxes
// captioned "Copy Dgm", the manual), the hourglass of the transfer and the
// window. kill, a closed terminal and Ctrl+C end it through its event loop.
#include "copier/transfer.h"
#include "copier/ui/transferdgmform.h"
#include "platform/installslots.h"
#include "platform/shutdownsignals.h"
#include "platform/ui/desktop.h"
#include "platform/ui/programicon.h"

#include <QApplication>
#include <vector>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  wl::ShutdownSignals shutdownSignals;
  QObject::connect(&shutdownSignals, &wl::ShutdownSignals::shutdownRequested, &app,
                   [] { QCoreApplication::exit(0); });
  QApplication::setOrganizationName(QStringLiteral("Wendrel"));
  // The application title captions the message boxes.
  QApplication::setApplicationName(QStringLiteral("Copy Dgm"));

  wl::SetProgramIcon(QStringLiteral("Ferrolex"));
  wl::DesktopServices desktop;
  std::vector<wl::ScopedInstall> installed = wl::InstallDesktopServices(desktop);
  wl::WaitCursorIndicator busy;
  installed.emplace_back(wl::installCopierBusyIndicator, &busy);

  wl::TTransferDgmForm window;
  desktop.Prompter.setParent(&window);
  QObject::connect(&window, &QDialog::finished, &app, [] { QCoreApplication::exit(0); });
  window.FormCreate();
  window.show();
  return app.exec();
}
