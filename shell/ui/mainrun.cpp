#include "shell/ui/mainrun.h"

#include "platform/prompt.h"
#include "platform/shutdownsignals.h"
#include "shell/ui/aboutbox.h"
#include "shell/ui/mainmdi.h"

#include <QApplication>

namespace wl {

QPointer<TAboutBox> ShowWithSplash(TQLARDMainMDI& window, const QStringList& arguments) {
  QPointer<TAboutBox> splash = new TAboutBox(&window, true);
  splash->show();
  window.FormShow(arguments);
  if (splash) splash->raise();
  return splash;
}

int RunMainWindow(TQLARDMainMDI& window, ShutdownSignals& shutdownSignals, const QStringList& arguments) {
  bool ending = false;
  const QMetaObject::Connection connection =
      QObject::connect(&shutdownSignals, &ShutdownSignals::shutdownRequested, &window, [&ending] {
        ending = true;
        // Nobody may be there to answer: what is still asked on the way out
        // takes its default answer unseen.
        installPrompter(nullptr);
        QCoreApplication::exit(0);
      });
  ShowWithSplash(window, arguments);
  // A signal taken in a message box of the opening has ended the loops
  // already; a new one would not know it.
  const int status = ending ? 0 : QApplication::exec();
  QObject::disconnect(connection);
  window.FormClose();
  return ending ? 0 : status;
}

}  // namespace wl
