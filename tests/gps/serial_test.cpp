// A real serial round trip: a capture replayed into one end of a
// pseudo-terminal pair, the receiver reading the other end through the port.
#include "gps/nmeareceiver.h"
#include "platform/settings.h"
#include "support/testsupport.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <QCoreApplication>
#include <QEventLoop>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace wl;
using namespace wl::test;

namespace {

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
  bool ok() const { return !path_.isEmpty(); }
  const QString& path() const { return path_; }
  // Writes what the terminal takes now; returns the number of bytes taken.
  qsizetype write(const char* data, qsizetype n) {
    const ssize_t w = ::write(master_, data, size_t(n));
    return w < 0 ? 0 : w;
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

}  // namespace

TEST(SerialPort, ACaptureReplayedThroughAPseudoTerminalGivesTheSameFixes) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  TempSettingsRoot root;
  SettingsStore::writeString(QStringLiteral("COM9"), pty.path(), QStringLiteral("SerialPorts"));
  ScriptedPrompts prompts;

  const QByteArray capture = readDataFile(QStringLiteral("gps/nmea/garmin25lp.log"));
  ASSERT_FALSE(capture.isEmpty());

  // The same capture decoded directly, for comparison.
  std::vector<TSystemTime> expected;
  {
    TNMEAStandardGPSReceiver direct;
    QObject::connect(&direct, &TGPSReceiver::OnGeodeticPosition, [&](TGPSReceiver* r) {
      if (r->PositionIsValid()) expected.push_back(r->GetUTCSystemTime());
    });
    direct.HandlePacket(capture);
  }
  ASSERT_EQ(expected.size(), 9u);

  TNMEAStandardGPSReceiver receiver;
  receiver.SetComNumber(9);
  std::vector<TSystemTime> fixes;
  std::vector<double> latitudes;
  QObject::connect(&receiver, &TGPSReceiver::OnGeodeticPosition, [&](TGPSReceiver* r) {
    double lat, lon, alt;
    if (r->GetPosition(lat, lon, alt)) {
      fixes.push_back(r->GetUTCSystemTime());
      latitudes.push_back(lat);
    }
  });
  receiver.Connect();
  ASSERT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(receiver.Status(), GSPolling);
  EXPECT_EQ(receiver.StatusString(), QStringLiteral("Polling Device"));

  // Replay as fast as the terminal takes it, in uneven pieces.
  qsizetype sent = 0;
  int piece = 1;
  QTimer writer;
  QObject::connect(&writer, &QTimer::timeout, [&] {
    if (sent >= capture.size()) return;
    const qsizetype n = std::min<qsizetype>(piece, capture.size() - sent);
    sent += pty.write(capture.constData() + sent, n);
    piece = piece % 97 + 13;
  });
  writer.start(0);
  QElapsedTimer clock;
  clock.start();
  while (fixes.size() < expected.size() && clock.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  writer.stop();
  EXPECT_EQ(sent, capture.size());
  ASSERT_EQ(fixes.size(), expected.size());
  for (size_t i = 0; i < fixes.size(); ++i) EXPECT_TRUE(fixes[i] == expected[i]) << i;
  EXPECT_EQ(receiver.Status(), GSTracking);
  EXPECT_FALSE(receiver.RawDataLines().isEmpty());

  // The port writes too (receivers that take commands).
  ASSERT_TRUE(receiver.WriteData("$PGRMO,,3\r\n"));
  QByteArray echoed;
  clock.restart();
  while (!echoed.contains('\n') && clock.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    echoed += pty.readAvailable();
  }
  EXPECT_EQ(echoed, QByteArray("$PGRMO,,3\r\n"));

  receiver.Disconnect();
  EXPECT_EQ(receiver.Status(), GSNotConnected);
  EXPECT_FALSE(receiver.IsConnected());
}
