// The Earthmate protocol through its byte sink: word checksums, the greeting
// and its answer, position and satellite messages, restarts, and damaged or
// unknown messages.
#include "gps/earthmatereceiver.h"

#include <QRandomGenerator>
#include <cmath>
#include <gtest/gtest.h>

using namespace wl;

namespace {

// Replaces the serial port: tests feed bytes through DataReceived, and whatever the decoder sends
// collects in written. Start must come before the first bytes, as it puts the decoder into the
// state of waiting for a header.
class SinkEarthmate : public TEarthmateGPSReceiver {
public:
  QByteArray written;
  bool WriteData(const QByteArray& d) override {
    written += d;
    return true;
  }
  // A constant time, so that nothing the decoder derives from the clock varies between runs.
  TDateTime CurrentUTC() const override { return 45000.0; }
  // The decoder as Connect leaves it, without opening a port.
  void Start() { AwaitHeader(); }
};

using Words = std::vector<uint16_t>;

// Message 1000 with a valid solution at the given latitude words.
Words Position(uint16_t validity = 0, uint16_t latLow = 0x00BF, uint16_t latHigh = 0x02C2, uint16_t second = 30) {
  Words w(49, 0);
  // Words are numbered from 1 in the message layout, so word k sits at index k - 1.
  auto at = [&](int k) -> uint16_t& { return w[size_t(k - 1)]; };
  at(5) = validity;
  // Day, month and year, then hour, minute and second: 17 December 2026, 16:45:30. The nanoseconds
  // below add the half second.
  at(14) = 17, at(15) = 12, at(16) = 2026, at(17) = 16, at(18) = 45, at(19) = second;
  at(20) = 0x6500, at(21) = 0x1DCD;  // 500,000,000 ns
  // Low word first, in units of 1e-8 radians: 0x02C200BF is 46268607, which must decode to
  // 0.46268607.
  at(22) = latLow, at(23) = latHigh;
  // Negative values travel in two's complement, so the number is made unsigned before it is split
  // into words. It decodes to -1.7 radians.
  const uint32_t lon = uint32_t(int32_t(-170000000));
  at(24) = uint16_t(lon & 0xFFFF), at(25) = uint16_t(lon >> 16);
  at(26) = 12345, at(27) = 0;  // 123.45 m
  at(29) = 1500, at(30) = 0;   // 15 m/s
  at(31) = 1571;               // course
  // Three error estimates in hundredths of a metre: 2.5, 4 and 5, the sum of 11.5 checked later.
  at(35) = 250, at(37) = 400, at(39) = 500;
  return w;
}

QByteArray Msg(uint16_t id, const Words& w) { return TEarthmateGPSReceiver::Message(id, w); }

// Connected, greeted and answered.
void Handshake(SinkEarthmate& r) {
  // The order matters: the decoder has to be waiting for a header, then takes the ID message, and
  // only after that answers the greeting.
  r.Start();
  r.DataReceived(Msg(1011, Words(53, 7)));
  r.DataReceived(TEarthmateGPSReceiver::Greeting);
}

}  // namespace

TEST(EarthmateReceiver, WordChecksums) {
  // The checksum is what brings the sum of the words to a multiple of 65536. These words already
  // add up to 65536, which leaves 0.
  const uint16_t zero[] = {0x81FF, 1135, 4, uint16_t(65536 - (0x81FF + 1135 + 4))};
  EXPECT_EQ(TEarthmateGPSReceiver::WordChecksum(zero, 4), 0);
  // The words add up to 65535. Plain negation would give 1, but this sum is its own checksum.
  const uint16_t full[] = {0x81FF, 1135, 4, uint16_t(65535 - (0x81FF + 1135 + 4))};
  EXPECT_EQ(TEarthmateGPSReceiver::WordChecksum(full, 4), 65535);
  const uint16_t plain[] = {1, 2, 3};
  // The sum is 6, and 65536 - 6 is 65530.
  EXPECT_EQ(TEarthmateGPSReceiver::WordChecksum(plain, 3), 65530);

  // Headers of those sums on the wire: 65535 passes only with 65535.
  for (const auto& [flags, check, accepted] :
       {std::tuple{zero[3], uint16_t(0), true}, std::tuple{full[3], uint16_t(65535), true},
        std::tuple{full[3], uint16_t(1), false}}) {
    SinkEarthmate r;
    Handshake(r);
    int updates = 0;
    QObject::connect(&r, &TGPSReceiver::OnEEPROMUpdate, [&] { ++updates; });
    // Sync word, message id, number of data words, flags and checksum. The flags serve here to
    // steer the sum to the value under test.
    const Words header = {0x81FF, 1135, 4, flags, check};
    QByteArray bytes;
    // Words go over the wire low byte first.
    for (uint16_t w : header) bytes += QByteArray(1, char(w & 0xFF)) + char(w >> 8);
    const Words data = {1, 2, 3, 4};
    // Drops the five header words that Msg made, ten bytes, and keeps the data with its own
    // checksum behind the header built by hand.
    bytes += Msg(1135, data).mid(10);
    r.DataReceived(bytes);
    EXPECT_EQ(updates, accepted ? 1 : 0) << flags << " " << check;
  }
}

TEST(EarthmateReceiver, HandshakeThenTracking) {
  SinkEarthmate r;
  r.Start();
  EXPECT_EQ(r.awaiting(), TEarthmateGPSReceiver::Awaiting::Header);
  int ids = 0;
  QObject::connect(&r, &TGPSReceiver::OnReceiverID, [&] { ++ids; });
  r.DataReceived(Msg(1011, Words(53, 7)));
  EXPECT_EQ(ids, 1);
  EXPECT_EQ(r.Status(), GSPolling);
  EXPECT_TRUE(r.written.isEmpty());  // the answer only follows the greeting
  // The two stray letters must be passed over, and the answer is the greeting itself sent back.
  r.DataReceived("xyEARTHA\r\n");
  EXPECT_EQ(r.written, TEarthmateGPSReceiver::Greeting);
  EXPECT_EQ(r.Status(), GSSearchingForFix);

  std::vector<bool> fixes;
  QObject::connect(&r, &TGPSReceiver::OnGeodeticPosition, [&](TGPSReceiver* s) { fixes.push_back(s->PositionIsValid()); });
  r.DataReceived(Msg(1000, Position()));
  EXPECT_EQ(fixes, std::vector<bool>{true});
  EXPECT_EQ(r.Status(), GSTracking);
  double lat = 0, lon = 0, alt = 0;
  EXPECT_TRUE(r.GetPosition(lat, lon, alt));
  EXPECT_NEAR(lat, 0.46268607, 1e-12);
  EXPECT_NEAR(lon, -1.7, 1e-12);
  EXPECT_NEAR(alt, 123.45, 1e-9);
  double speed = 0, heading = 0;
  EXPECT_TRUE(r.GetVelocity(speed, heading));
  EXPECT_NEAR(speed, 15.0, 1e-9);
  EXPECT_NEAR(heading, 1.571, 1e-9);
  double h = 0, v = 0, s = 0;
  EXPECT_TRUE(r.GetPositionError(h, v, s));
  EXPECT_NEAR(h + v + s, 11.5, 1e-9);
  TDateTime t = 0, expected = 0;
  ASSERT_TRUE(TryEncodeDateTime(2026, 12, 17, 16, 45, 30, 500, expected));
  EXPECT_TRUE(r.GetDateTime(t));
  EXPECT_NEAR(t, expected, 1e-9);
  EXPECT_EQ(r.RawDataLines().size(), 3);

  // An invalid solution.
  r.DataReceived(Msg(1000, Position(1, 0x00BF, 0x02C2, 31)));
  // A validity word other than 0 means no fix. The status falls back to searching, while the
  // connection stays up.
  EXPECT_FALSE(r.PositionIsValid());
  EXPECT_EQ(r.Status(), GSSearchingForFix);
}

TEST(EarthmateReceiver, AWrongGreetingDisconnects) {
  SinkEarthmate r;
  r.Start();
  r.DataReceived(Msg(1011, Words(53, 7)));
  // The reason is visible only while the signal is being handled; afterwards the status reads as
  // not connected. The handler therefore has to capture it.
  TGPSStatus atDisconnect = GSNotConnected;
  QObject::connect(&r, &TGPSReceiver::OnForcedDisconnect, [&](TGPSReceiver* s) { atDisconnect = s->Status(); });
  r.DataReceived("EARTHB\r\n");
  EXPECT_EQ(atDisconnect, GSNotAnEarthmate);
  EXPECT_EQ(r.StatusString(), QStringLiteral("Not Connected"));
  EXPECT_TRUE(r.written.isEmpty());
  EXPECT_EQ(r.awaiting(), TEarthmateGPSReceiver::Awaiting::Nothing);
}

TEST(EarthmateReceiver, APowerCycleRestartsTheHandshake) {
  SinkEarthmate r;
  Handshake(r);
  r.DataReceived(Msg(1000, Position()));
  ASSERT_EQ(r.Status(), GSTracking);
  int interrupted = 0;
  QObject::connect(&r, &TGPSReceiver::OnSignalInterrupted, [&] { ++interrupted; });
  // Forgets the answer from the first handshake, so the comparison below sees only the second one.
  r.written.clear();
  // The receiver starts over with its greeting; ten words without a header
  // make the decoder look for it.
  r.DataReceived(TEarthmateGPSReceiver::Greeting + QByteArray(12, 'z'));
  EXPECT_EQ(interrupted, 1);
  EXPECT_EQ(r.Status(), GSPolling);
  // The greeting above only served to reveal the restart and was not answered, so it has to arrive
  // again.
  r.DataReceived(TEarthmateGPSReceiver::Greeting);
  EXPECT_EQ(r.written, TEarthmateGPSReceiver::Greeting);
  EXPECT_EQ(r.Status(), GSSearchingForFix);
  r.DataReceived(Msg(1000, Position(0, 0x00BF, 0x02C2, 31)));
  EXPECT_EQ(r.Status(), GSTracking);
}

TEST(EarthmateReceiver, UnknownAndMisSizedMessagesAreSkipped) {
  SinkEarthmate r;
  Handshake(r);
  int fixes = 0, overruns = 0;
  QObject::connect(&r, &TGPSReceiver::OnGeodeticPosition, [&] { ++fixes; });
  QObject::connect(&r, &TGPSReceiver::OnMessageOverrun, [&] { ++overruns; });
  // An id we do not read, whose data would look like a header.
  const QByteArray hidden = Msg(1000, Position());
  // The data of message 1234 starts like a header for message 1000. The decoder must skip it by
  // its announced length of seven words; searching it for a header would swallow the real message
  // behind it.
  r.DataReceived(Msg(1234, Words{0x81FF, 1000, 49, 0, 0, 5, 6}) + hidden);
  EXPECT_EQ(fixes, 1);

  // A header announcing one word more than message 1000 holds.
  QByteArray longer = Msg(1000, Position());
  const uint16_t header[5] = {0x81FF, 1000, 50, 0, 0};
  uint16_t h[5];
  std::copy(header, header + 5, h);
  // The altered length changes the header's sum, so the checksum is renewed. Otherwise the header
  // would be refused before its length is looked at.
  h[4] = TEarthmateGPSReceiver::WordChecksum(h, 4);
  for (int i = 0; i < 5; ++i) {
    longer[2 * i] = char(h[i] & 0xFF);
    longer[2 * i + 1] = char(h[i] >> 8);
  }
  // The two extra bytes are the fiftieth word announced, so the message after them starts where
  // the decoder expects it.
  r.DataReceived(longer + QByteArray(2, '\x81') + hidden);
  EXPECT_EQ(overruns, 1);
  EXPECT_EQ(fixes, 2);

  // One announcing fewer: an overrun, no negative skip, the next decodes.
  h[2] = 40;
  h[4] = TEarthmateGPSReceiver::WordChecksum(h, 4);
  QByteArray shorter = Msg(1000, Position());
  for (int i = 0; i < 5; ++i) {
    shorter[2 * i] = char(h[i] & 0xFF);
    shorter[2 * i + 1] = char(h[i] >> 8);
  }
  r.DataReceived(shorter + hidden);
  EXPECT_EQ(overruns, 2);
  EXPECT_EQ(fixes, 3);

  // A bad data checksum drops the message only.
  QByteArray bad = hidden;
  // Flips one bit in the last byte, which belongs to the data checksum; the header stays valid.
  bad[bad.size() - 1] = char(bad[bad.size() - 1] ^ 1);
  r.DataReceived(bad + hidden);
  EXPECT_EQ(fixes, 4);
  // Out of step by one byte: found again.
  r.DataReceived("Q" + hidden);
  EXPECT_EQ(fixes, 5);
}

TEST(EarthmateReceiver, SatellitesAgainstChannels) {
  SinkEarthmate r;
  Handshake(r);
  Words visible(45, 0), channels(45, 0);
  // Word 9 holds the number of satellites, and three words for each follow from index 9 on.
  visible[8] = 9;  // word 9
  for (int i = 0; i < 9; ++i) {
    visible[size_t(9 + 3 * i)] = uint16_t(i + 1);                         // PRN
    // Angles are in units of 1e-4 radians, so 1000 stands for 0.1.
    visible[size_t(10 + 3 * i)] = uint16_t(int16_t(1000 * i));            // azimuth
    visible[size_t(11 + 3 * i)] = uint16_t(int16_t(-500 + 100 * i));      // elevation
  }
  for (int c = 0; c < 6; ++c) {
    // Bit 1 means used and bit 2 ephemeris present, so odd channels are in use and even ones only
    // have an ephemeris.
    channels[size_t(9 + 3 * c)] = uint16_t(c % 2 ? 1 | 2 | 4 : 2);  // flags
    channels[size_t(10 + 3 * c)] = uint16_t(c + 1);                // PRN
    channels[size_t(11 + 3 * c)] = uint16_t(40 + c);                // strength
  }
  // The channels arrive before the satellites they belong to, so the two lists must be matched by
  // PRN when asked for, whichever came first.
  r.DataReceived(Msg(1002, channels) + Msg(1003, visible));
  ASSERT_EQ(r.SatelliteCount(), 9);
  for (int i = 0; i < 9; ++i) {
    // The strength starts at -7 because a satellite without a channel leaves it untouched, as for
    // PRN 7 to 9, while the call still succeeds.
    int prn = 0, strength = -7;
    float azimuth = 0, elevation = 0;
    ASSERT_TRUE(r.GetSatellite(i, prn, azimuth, elevation, strength));
    EXPECT_EQ(prn, i + 1);
    EXPECT_NEAR(azimuth, 0.1 * i, 1e-6);
    EXPECT_NEAR(elevation, -0.05 + 0.01 * i, 1e-6);
    EXPECT_EQ(strength, i < 6 ? 40 + i : -7);
    // Starts as true, so the check below shows that the call really wrote false.
    bool used = false, ephemeris = false, valid = false, differential = true;
    EXPECT_EQ(r.GetChannelState(prn, used, ephemeris, valid, differential), i < 6);
    if (i < 6) {
      EXPECT_EQ(used, i % 2 == 1);
      EXPECT_TRUE(ephemeris);
      EXPECT_FALSE(differential);
    }
  }
  int prn = 0, strength = 0;
  float a = 0, e = 0;
  // Indexes run from 0 to 8 for nine satellites, so 9 is the first one out of range.
  EXPECT_FALSE(r.GetSatellite(9, prn, a, e, strength));
  r.Disconnect();
  EXPECT_EQ(r.SatelliteCount(), 0);
}

TEST(EarthmateReceiver, RandomBytesNeverBreakIt) {
  // A fixed seed, so that a failing round can be repeated.
  QRandomGenerator rng(77);
  const QByteArray good = Msg(1000, Position());
  for (int round = 0; round < 300; ++round) {
    SinkEarthmate r;
    Handshake(r);
    QByteArray input;
    const int n = rng.bounded(1, 800);
    for (int i = 0; i < n; ++i) {
      const int pick = rng.bounded(12);
      // Favours the bytes FF and 81 of the sync word and 03, the high byte of ids such as 1000, so
      // that the noise often comes close to a real header.
      input.append(pick < 2 ? char(0xFF) : pick < 4 ? char(0x81) : pick < 5 ? char(0x03) : char(rng.bounded(256)));
      if (rng.bounded(60) == 0) input.append(good);
      if (rng.bounded(200) == 0) input.append(TEarthmateGPSReceiver::Greeting);
    }
    for (qsizetype at = 0; at < input.size();) {
      // Pieces of 1 to 49 bytes split headers and messages at arbitrary places, as a port may
      // deliver them.
      const qsizetype len = rng.bounded(1, 50);
      r.DataReceived(input.mid(at, len));
      at += len;
    }
    // Set to 0 because no position may have been decoded, in which case the call need not store
    // anything.
    double a = 0, b = 0, c = 0;
    r.GetPosition(a, b, c);
    EXPECT_TRUE(std::isfinite(a) && std::isfinite(b) && std::isfinite(c));
    TDateTime t = 0;
    r.GetDateTime(t);
    EXPECT_LE(r.SatelliteCount(), 12);
    for (const QString& line : r.RawDataLines()) EXPECT_LE(line.size(), 256);
  }
}
