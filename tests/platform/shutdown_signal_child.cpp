// Run by the shutdown-signal tests. Says "ready" once its handlers are in
// place and "ending N" when signal N asks it to end. Then it leaves its event
// loop with 0, or with --hang stays busy as a shutdown that hangs would.
#include "platform/shutdownsignals.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  wl::ShutdownSignals shutdownSignals;
  const bool hang = app.arguments().contains(QStringLiteral("--hang"));
  QObject::connect(&shutdownSignals, &wl::ShutdownSignals::shutdownRequested, &app, [hang](int signalNumber) {
    std::printf("ending %d\n", signalNumber);
    std::fflush(stdout);
    if (hang) {
      QThread::sleep(30);
      std::exit(3);
    }
    QCoreApplication::exit(0);
  });
  std::printf(shutdownSignals.installed() ? "ready\n" : "not installed\n");
  std::fflush(stdout);
  return app.exec();
}
