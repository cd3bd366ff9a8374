#include "platform/shutdownsignals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace wl {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kSignalCount = int(sizeof(kSignals) / sizeof(kSignals[0]));

// What the handler may touch: plain integers and a lock-free flag.
int pipeEnds[2] = {-1, -1};
std::atomic<int> signalled{0};
static_assert(std::atomic<int>::is_always_lock_free);
struct sigaction previousActions[kSignalCount];
ShutdownSignals* current = nullptr;

extern "C" void onShutdownSignal(int signalNumber) {
  if (signalled.exchange(1) != 0) {
    // A shutdown is under way already: end now, as an unhandled signal
    // would. The signal is blocked while this handler runs, so it arrives
    // with the default action the moment the handler returns.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signalNumber, &fallback, nullptr);
    raise(signalNumber);
    return;
  }
  const int savedErrno = errno;
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  // A full pipe cannot happen for one byte; nothing else to do if it did.
  [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
  errno = savedErrno;
}

}  // namespace

ShutdownSignals::ShutdownSignals(QObject* parent) : QObject(parent) {
  if (current) return;  // the first one keeps the handlers
  if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipeEnds[0] = pipeEnds[1] = -1;
    return;
  }
  current = this;
  signalled.store(0);
  notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &ShutdownSignals::readPipe);
  struct sigaction action = {};
  action.sa_handler = onShutdownSignal;
  sigemptyset(&action.sa_mask);
  // The three share one flag: none interrupts the handler of another.
  for (int s : kSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &previousActions[i]);
}

ShutdownSignals::~ShutdownSignals() {
  if (current != this) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &previousActions[i], nullptr);
  delete notifier_;
  notifier_ = nullptr;
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  pipeEnds[0] = pipeEnds[1] = -1;
  signalled.store(0);
  current = nullptr;
}

void ShutdownSignals::readPipe() {
  unsigned char byte = 0;
  while (::read(pipeEnds[0], &byte, 1) == 1) {
    // Only the first signal asks; the handler ends the process on a second.
    if (received_ == 0) {
      received_ = byte;
      emit shutdownRequested(received_);
    }
  }
}

}  // namespace wl
