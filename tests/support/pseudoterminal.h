#pragma once
// A pseudo-terminal pair for serial round trips: the test writes what a
// receiver sends into the master end, the program opens the slave end's path
// as its serial device.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace wl::test {

class PseudoTerminal {
public:
  PseudoTerminal() {
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master_, &slave_, name, &raw, nullptr) == 0) {
      path_ = QString::fromLocal8Bit(name);
      fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
  }
  ~PseudoTerminal() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  bool ok() const { return !path_.isEmpty(); }
  const QString& path() const { return path_; }
  // Writes what the terminal takes now; returns the number of bytes taken.
  qsizetype write(const char* data, qsizetype n) {
    const ssize_t w = ::write(master_, data, size_t(n));
    return w < 0 ? 0 : w;
  }
  // Writes all of it (within 10 s), letting the program read as it goes.
  void writeAll(const QByteArray& data) {
    qsizetype sent = 0;
    QElapsedTimer clock;
    clock.start();
    while (sent < data.size() && clock.elapsed() < 10000) {
      sent += write(data.constData() + sent, data.size() - sent);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  }
  // The device goes away: the master end closes as when the process
  // feeding it ends.
  void hangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  QByteArray readAvailable() {
    QByteArray out;
    char buf[512];
    for (ssize_t n; (n = ::read(master_, buf, sizeof buf)) > 0;) out.append(buf, n);
    return out;
  }

private:
  int master_ = -1, slave_ = -1;
  QString path_;
};

}  // namespace wl::test
