#pragma once
// SIGTERM, SIGHUP and SIGINT (kill, a closed terminal, Ctrl+C) as a request
// on the event loop: the handler only writes the signal's number into a pipe,
// and a socket notifier on the pipe's other end emits shutdownRequested, so
// the program ends through the same code as when its window closes. A second
// of these signals, once the first has arrived, ends the process at once as
// if it were not handled: a shutdown that hangs can still be stopped.
#include <QObject>

class QSocketNotifier;

namespace wl {

class ShutdownSignals : public QObject {
  Q_OBJECT
public:
  // Installs the handlers for the lifetime of the object; the previous ones
  // come back when it goes. One at a time per process.
  explicit ShutdownSignals(QObject* parent = nullptr);
  ~ShutdownSignals() override;
  ShutdownSignals(const ShutdownSignals&) = delete;
  ShutdownSignals& operator=(const ShutdownSignals&) = delete;

  // Whether the handlers are in place (the pipe could be made).
  bool installed() const { return notifier_ != nullptr; }
  // The signal that asked for the shutdown; 0 while none has been read.
  int received() const { return received_; }

signals:
  // Emitted once, on the event loop, for the first signal.
  void shutdownRequested(int signalNumber);

private:
  void readPipe();

  QSocketNotifier* notifier_ = nullptr;
  int received_ = 0;
};

}  // namespace wl
