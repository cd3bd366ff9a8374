// A real serial round trip: a capture replayed into one end of a
// pseudo-terminal pair, the receiver reading the other end through the port.
#include "gps/earthmatereceiver.h"
#include "gps/garminreceiver.h"
#include "gps/nmeareceiver.h"
#include "platform/settings.h"
#include "support/pseudoterminal.h"
#include "support/testsupport.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <QCoreApplication>
#include <QEventLoop>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <memory>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace wl;
using namespace wl::test;


// The capture is decoded twice, once straight through HandlePacket and once through the port, and
// the two lists of fix times must agree. The direct decode supplies the expected values, so a
// difference points at the port and not at the NMEA parser.
TEST(SerialPort, ACaptureReplayedThroughAPseudoTerminalGivesTheSameFixes) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  TempSettingsRoot root;
  // The receiver is told a port number, not a path, so this entry ties COM9 to the terminal. It
  // has to be written before Connect.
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
  // A fixed count keeps two empty lists from passing as equal.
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
  // The sizes run 1, 14, 27, 40 and so on, and after 92 come 105 and then 21, since 105 % 97 + 13
  // = 21. After the first byte they stay between 13 and 109, so sentences are cut at changing
  // places and the receiver has to join them.
  int piece = 1;
  QTimer writer;
  QObject::connect(&writer, &QTimer::timeout, [&] {
    if (sent >= capture.size()) return;
    const qsizetype n = std::min<qsizetype>(piece, capture.size() - sent);
    // The position advances by what the terminal took, not by what was offered, so a short write
    // goes on from the right byte at the next timeout.
    sent += pty.write(capture.constData() + sent, n);
    piece = piece % 97 + 13;
  });
  // A zero interval fires whenever the event loop comes round. Writer and receiver share this
  // thread, so the processEvents loop below drives both.
  writer.start(0);
  QElapsedTimer clock;
  // The 20-second limit turns a stalled port into a failed assertion instead of a hang.
  clock.start();
  // The last fix can arrive before the capture's last bytes are written.
  while ((fixes.size() < expected.size() || sent < capture.size()) && clock.elapsed() < 20000)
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
  // The command may come through in parts, so the bytes are gathered until the line feed or for at
  // most five seconds.
  while (!echoed.contains('\n') && clock.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    echoed += pty.readAvailable();
  }
  // The whole text is compared, so a line ending changed by the terminal or stray bytes ahead of
  // the command would fail here.
  EXPECT_EQ(echoed, QByteArray("$PGRMO,,3\r\n"));

  receiver.Disconnect();
  EXPECT_EQ(receiver.Status(), GSNotConnected);
  EXPECT_FALSE(receiver.IsConnected());
}

namespace {

// A receiver at the other end of the pseudo-terminal that answers what the
// program sends, step by step: each step waits for the bytes it expects
// (skipping anything before them) and then writes its reply.
class ScriptedPeer {
public:
  // A step with an empty reply just waits for its bytes. That is how a script checks the last
  // thing the program sends.
  struct Step {
    QByteArray expect;
    QByteArray reply;
  };
  // The terminal is held by reference and must outlive the peer. Several peers can follow one
  // another on one terminal, each starting with an empty buffer and its own script.
  ScriptedPeer(PseudoTerminal& pty, std::vector<Step> steps) : pty_(pty), steps_(std::move(steps)) {}
  // Runs the event loop until the script is done or `done` holds; false on timeout.
  bool run(const std::function<bool()>& done = {}, int timeoutMs = 15000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
      // The receiver lives in this thread as well, so its reads and signals happen inside this
      // call. Without it no answer would ever come.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      received_ += pty_.readAvailable();
      // One read can hold the bytes for several steps, so matching goes on until a step finds
      // nothing.
      while (next_ < steps_.size()) {
        const qsizetype at = received_.indexOf(steps_[next_].expect);
        if (at < 0) break;
        // The match goes together with whatever stood before it, so a later step cannot be met by
        // bytes sent earlier. This is what tells the repeated identical acknowledgements apart.
        received_.remove(0, at + steps_[next_].expect.size());
        const QByteArray& reply = steps_[next_].reply;
        for (qsizetype sent = 0; sent < reply.size();) sent += pty_.write(reply.constData() + sent, reply.size() - sent);
        ++next_;
      }
      // The extra condition counts only once the script is finished. With no steps the call is a
      // plain wait for that condition.
      if (next_ == steps_.size() && (!done || done())) return true;
    }
    return false;
  }
  size_t stepsDone() const { return next_; }

private:
  PseudoTerminal& pty_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  // Bytes read but not yet matched stay here between rounds, so an expected frame may arrive in
  // pieces.
  QByteArray received_;
};

// The payload is the acknowledged packet id followed by a zero byte.
QByteArray GarminAck(uint8_t id) { return TGarminGPSReceiver::Frame(TGarminGPSReceiver::PidAck, QByteArray(1, char(id)) + '\0'); }
// The command number goes out low byte first, so 50 becomes the bytes 50 and 0.
QByteArray GarminCommand(uint16_t c) {
  return TGarminGPSReceiver::Frame(TGarminGPSReceiver::PidCommand, QByteArray(1, char(c & 0xFF)) + char(c >> 8));
}
// The 21 bytes are latitude at 0, longitude at 4, time at 8, altitude at 12, depth at 16 and the
// new-track flag at 20. The numbers are copied in the byte order of the host.
QByteArray TrackPointD301(int32_t lat, int32_t lon, uint32_t time, bool newTrack) {
  QByteArray d(21, '\0');
  std::memcpy(d.data(), &lat, 4);
  std::memcpy(d.data() + 4, &lon, 4);
  std::memcpy(d.data() + 8, &time, 4);
  const float altitude = 200, depth = 1e25f;
  std::memcpy(d.data() + 12, &altitude, 4);
  std::memcpy(d.data() + 16, &depth, 4);
  d[20] = char(newTrack);
  return d;
}

struct PortFixture {
  PseudoTerminal pty;
  TempSettingsRoot root;
  ScriptedPrompts prompts;
  // Members are built before this body runs, so the terminal has its path and the temporary
  // settings root is in place when the entry is written.
  PortFixture() { SettingsStore::writeString(QStringLiteral("COM9"), pty.path(), QStringLiteral("SerialPorts")); }
  // The mode is a global. A test that leaves early through a failed ASSERT would otherwise hand it
  // on to the next test.
  ~PortFixture() { ReceiverDownloadMode = 0; }
};

}  // namespace

TEST(SerialPort, AGarminPeerHandsOverItsTracks) {
  PortFixture port;
  ASSERT_TRUE(port.pty.ok());
  TGarminGPSReceiver receiver;
  receiver.SetComNumber(9);
  std::vector<QString> events;
  QObject::connect(&receiver, &TGPSReceiver::OnTrackHeader,
                   [&](TGPSReceiver* r) { events.push_back(QStringLiteral("track ") + r->GetTrackName()); });
  QObject::connect(&receiver, &TGPSReceiver::OnTrackPoint, [&](TGPSReceiver* r) {
    double lat = 0, lon = 0, alt = 0;
    r->GetPosition(lat, lon, alt);
    // The header counts as a record too, so the first point reads "2 of 4".
    events.push_back(QStringLiteral("%1 %2 of %3")
                         .arg(GarminTrackPointStartsTrack(r) ? QStringLiteral("first") : QStringLiteral("point"))
                         .arg(receiver.RecordsReceived)
                         .arg(receiver.RecordsExpected));
  });
  bool ended = false;
  QObject::connect(&receiver, &TGPSReceiver::OnEndTrackDownload, [&] { ended = true; });

  // The literal is split because the A and C of ACTIVE are hex digits and would be drawn into the
  // \xff escape. The length 12 is two bytes plus ten characters, and the zero appended next ends
  // the name.
  QByteArray header("\1\xff" "ACTIVE LOG", 12);
  header.append('\0');
  // Packet 27 announces four records: the header and three points. Each record goes out after the
  // one before it is acknowledged, and the last step waits for the acknowledgement of packet 12
  // together with command 50.
  ScriptedPeer peer(port.pty, {
      {TGarminGPSReceiver::Frame(254, {}), TGarminGPSReceiver::Frame(255, QByteArray("\x9a\0\x2c\x01GPS 12", 10))},
      {GarminAck(255) + GarminCommand(6), TGarminGPSReceiver::Frame(27, QByteArray("\4\0", 2))},
      {GarminAck(27), TGarminGPSReceiver::Frame(99, header)},
      {GarminAck(99), TGarminGPSReceiver::Frame(34, TrackPointD301(387882668, -1158654975, 5000, true))},
      {GarminAck(34), TGarminGPSReceiver::Frame(34, TrackPointD301(387882900, -1158654975, 5001, false))},
      {GarminAck(34), TGarminGPSReceiver::Frame(34, TrackPointD301(387883000, -1158654975, 5002, true))},
      {GarminAck(34), TGarminGPSReceiver::Frame(12, QByteArray("\6\0", 2))},
      {GarminAck(12) + GarminCommand(50), {}},
  });
  StartGarminTrackDownload(&receiver);
  ASSERT_TRUE(port.prompts.requests().isEmpty()) << port.prompts.texts().join(u'\n').toStdString();
  // The event loop has not run since the start, so the peer cannot have answered yet.
  EXPECT_EQ(receiver.Status(), GSInitializing);
  ASSERT_TRUE(peer.run([&] { return ended; })) << "stopped after step " << peer.stepsDone();
  // The third point carries the new-track flag without a header before it, and is therefore
  // reported as "first" again.
  EXPECT_EQ(events, (std::vector<QString>{"track ACTIVE LOG", "first 2 of 4", "point 3 of 4", "first 4 of 4"}));
  // The download resets the mode and disconnects by itself at the end; the test calls neither.
  EXPECT_EQ(ReceiverDownloadMode, 0);
  EXPECT_FALSE(receiver.IsConnected());
  EXPECT_EQ(receiver.Status(), GSNotConnected);
}

TEST(SerialPort, AGarminWaypointDownloadEndsWhenCancelled) {
  PortFixture port;
  ASSERT_TRUE(port.pty.ok());
  TGarminGPSReceiver receiver;
  receiver.SetComNumber(9);
  int ends = 0;
  QObject::connect(&receiver, &TGPSReceiver::OnEndWaypointDownload, [&] { ++ends; });
  // Each entry is a letter and a number, low byte first: 0x64 is 100 and 0x6c is 108. The explicit
  // length is needed because of the zero bytes.
  QByteArray protocols("A\x64\0D\x6c\0", 6);  // A100 D108
  // Nine records are announced and none is sent, so the download is still open when it is
  // cancelled.
  ScriptedPeer peer(port.pty, {
      {TGarminGPSReceiver::Frame(254, {}),
       TGarminGPSReceiver::Frame(253, protocols) + TGarminGPSReceiver::Frame(255, QByteArray("\1\0\1\0", 4))},
      {GarminAck(255) + GarminCommand(7), TGarminGPSReceiver::Frame(27, QByteArray("\x09\0", 2))},
      {GarminAck(27), {}},
  });
  StartGarminWaypointDownload(&receiver);
  ASSERT_TRUE(peer.run());
  EXPECT_EQ(receiver.RecordsExpected, 9);
  // The progress dialog's Cancel.
  FinishGarminDownload(&receiver);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(receiver.IsConnected());
  EXPECT_EQ(ReceiverDownloadMode, 0);
  // A fresh peer reads what the cancel left in the terminal: the acknowledgement of packet 12 and
  // command 50, sent before the receiver disconnected.
  ScriptedPeer after(port.pty, {{GarminAck(12) + GarminCommand(50), {}}});
  EXPECT_TRUE(after.run());
}

TEST(SerialPort, AnEarthmatePeerIsGreetedAndTracks) {
  PortFixture port;
  ASSERT_TRUE(port.pty.ok());
  std::vector<uint16_t> fix(49, 0);
  fix[13] = 17, fix[14] = 12, fix[15] = 2026, fix[16] = 16, fix[17] = 45, fix[18] = 30;
  // Low word first these make 0x02C200BF, which is 46268607; times 1e-8 that is the latitude
  // 0.46268607 checked below.
  fix[21] = 0x00BF, fix[22] = 0x02C2;
  for (const bool genuine : {true, false}) {
    SCOPED_TRACE(genuine);
    TEarthmateGPSReceiver receiver;
    receiver.SetComNumber(9);
    // The status is taken inside the handler, as it may have changed again by the time the test
    // looks.
    TGPSStatus atForcedDisconnect = GSNotConnected;
    QObject::connect(&receiver, &TGPSReceiver::OnForcedDisconnect,
                     [&](TGPSReceiver* r) { atForcedDisconnect = r->Status(); });
    receiver.Connect();
    ASSERT_TRUE(receiver.IsConnected());
    const QByteArray identification = TEarthmateGPSReceiver::Message(1011, std::vector<uint16_t>(53, 1));
    port.pty.write(identification.constData(), identification.size());
    ScriptedPeer settle(port.pty, {});
    // The greeting is held back until the receiver has dealt with the identification and is
    // waiting for it.
    ASSERT_TRUE(settle.run([&] { return receiver.awaiting() == TEarthmateGPSReceiver::Awaiting::Greeting; }));
    // The receiver greets a moment later; the program answers in kind.
    const QByteArray greeting = genuine ? TEarthmateGPSReceiver::Greeting : QByteArray("EARTHB\r\n");
    port.pty.write(greeting.constData(), greeting.size());
    if (genuine) {
      // The program has to send the same greeting back before the peer hands over the fix.
      ScriptedPeer peer(port.pty, {{TEarthmateGPSReceiver::Greeting, TEarthmateGPSReceiver::Message(1000, fix)}});
      ASSERT_TRUE(peer.run([&] { return receiver.Status() == GSTracking; }));
      EXPECT_EQ(receiver.StatusString(), QStringLiteral("Tracking"));
      double lat = 0, lon = 0, alt = 0;
      EXPECT_TRUE(receiver.GetPosition(lat, lon, alt));
      EXPECT_NEAR(lat, 0.46268607, 1e-12);
      // The next round opens the same terminal with a new receiver, so this one lets go of it
      // first.
      receiver.Disconnect();
    } else {
      ScriptedPeer peer(port.pty, {});
      EXPECT_TRUE(peer.run([&] { return !receiver.IsConnected(); }));
      EXPECT_EQ(atForcedDisconnect, GSNotAnEarthmate);
    }
  }
}

// A device that goes away under a connected receiver (the process feeding
// the terminal ended, a USB adapter pulled): the fixes are interrupted and
// the connection ends, whatever the receiver type.
TEST(SerialPort, AReceiverWhoseDeviceGoesAwayIsInterruptedAndDisconnected) {
  const QByteArray capture = readDataFile(QStringLiteral("gps/nmea/garmin25lp.log"));
  ASSERT_FALSE(capture.isEmpty());
  const std::vector<std::pair<const char*, std::function<std::unique_ptr<TGPSReceiver>()>>> types = {
      {"NMEA", [] { return std::make_unique<TNMEAStandardGPSReceiver>(); }},
      {"Garmin", [] { return std::make_unique<TGarminGPSReceiver>(); }},
      {"Earthmate", [] { return std::make_unique<TEarthmateGPSReceiver>(); }},
  };
  for (const auto& [name, make] : types) {
    SCOPED_TRACE(name);
    // A hang-up uses the terminal up, so each receiver type gets its own.
    PortFixture port;
    ASSERT_TRUE(port.pty.ok());
    const std::unique_ptr<TGPSReceiver> receiver = make();
    receiver->SetComNumber(9);
    std::vector<QString> events;
    QObject::connect(receiver.get(), &TGPSReceiver::OnSignalInterrupted,
                     [&](TGPSReceiver* r) { events.push_back(QStringLiteral("interrupted %1").arg(r->IsConnected())); });
    QObject::connect(receiver.get(), &TGPSReceiver::OnForcedDisconnect,
                     [&](TGPSReceiver* r) { events.push_back(QStringLiteral("disconnected %1").arg(int(r->Status()))); });
    receiver->Connect();
    ASSERT_TRUE(receiver->IsConnected());
    // The NMEA receiver is first brought to a valid position, so the loss of a fix is covered as
    // well. The other two lose the device while merely connected.
    if (std::string(name) == "NMEA") {
      port.pty.writeAll(capture);
      ScriptedPeer tracking(port.pty, {});
      ASSERT_TRUE(tracking.run([&] { return receiver->Status() == GSTracking; }));
    }
    port.pty.hangUp();
    ScriptedPeer gone(port.pty, {});
    EXPECT_TRUE(gone.run([&] { return !receiver->IsConnected(); }, 5000));
    EXPECT_EQ(receiver->Status(), GSNotConnected);
    EXPECT_FALSE(receiver->PositionIsValid());
    // Both signals come once and in this order, and the 0 shows that the receiver already counts
    // as disconnected when the interruption is announced.
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("interrupted 0"),
                                            QStringLiteral("disconnected %1").arg(int(GSNotConnected))}));
    EXPECT_TRUE(port.prompts.requests().isEmpty()) << port.prompts.texts().join(QLatin1Char('\n')).toStdString();
  }
}
