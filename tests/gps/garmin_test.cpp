// The Garmin binary protocol through its byte sink: framing, the position
// record, track points and waypoints of every format, the download
// sequences with their acknowledgements, and damaged input.
#include "gps/garminreceiver.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace wl;

namespace {

// Captures what the receiver would send to the device, so a test can compare acknowledgements and
// commands byte for byte. WriteData reports success each time, and the fixed utcNow keeps results
// independent of the host's clock.
class SinkGarmin : public TGarminGPSReceiver {
public:
  QByteArray written;
  TDateTime utcNow = 45000.0;
  bool WriteData(const QByteArray& d) override {
    written += d;
    return true;
  }
  TDateTime CurrentUTC() const override { return utcNow; }
  // Hands over the captured bytes and leaves the buffer empty, so each check sees only what was
  // written since the previous take().
  QByteArray take() { return std::exchange(written, {}); }
};

// ReceiverDownloadMode is a global shared by all receivers. Clearing it at both ends keeps one
// test's mode out of the next, even when a failed ASSERT leaves the test early.
struct DownloadModeReset {
  DownloadModeReset() { ReceiverDownloadMode = 0; }
  ~DownloadModeReset() { ReceiverDownloadMode = 0; }
};

QByteArray Bytes(std::initializer_list<int> b) {
  QByteArray out;
  for (int v : b) out.append(char(v));
  return out;
}

template <class T>
void Put(QByteArray& d, int offset, T value) {
  // Grows the record with zeroes when the field would end past it, so a record can be built up
  // from empty or filled in at full size.
  if (d.size() < offset + int(sizeof(T))) d.resize(offset + sizeof(T), '\0');
  std::memcpy(d.data() + offset, &value, sizeof(T));  // the test host is little-endian like the wire
}
// Pass zero = false for fixed-width fields: the bytes behind a shorter text then stay as the
// record already holds them.
void PutText(QByteArray& d, int offset, const QByteArray& text, bool zero = true) {
  QByteArray t = text;
  if (zero) t.append('\0');
  if (d.size() < offset + t.size()) d.resize(offset + t.size(), '\0');
  std::memcpy(d.data() + offset, t.constData(), size_t(t.size()));
}
// Half a circle is 2^31 units, so 41.25 degrees becomes 492131669. One unit is about 8.4e-8
// degrees and rounding loses at most half of that, hence the 1e-7 tolerances below. Exactly +180
// degrees would not fit in an int32_t.
int32_t Semicircles(double degrees) { return int32_t(std::lround(degrees / 180.0 * 2147483648.0)); }
double Degrees(double radians) { return radians * 180.0 / M_PI; }

// Builds the packed 64-byte record of packet 51. Latitude and longitude are in radians here,
// unlike the semicircles of track points and waypoints.
QByteArray PositionRecord(int16_t fix, double tow = 1000.0, int16_t leap = 14, int32_t days = 7000,
                          double latitude = 0.5, double longitude = -1.7) {
  QByteArray d(64, '\0');
  // Put writes as many bytes as its argument's type has, so the f suffixes and the parameter types
  // are part of the layout. A plain 150.0 would write eight bytes instead of four.
  Put(d, 0, 150.0f);   // ellipsoid altitude
  Put(d, 4, 10.0f);    // position error
  Put(d, 8, 6.0f);     // horizontal
  Put(d, 12, 8.0f);    // vertical
  Put(d, 16, fix);
  // This double starts right after the two bytes of the fix, at an unaligned offset; the wire
  // format has no padding.
  Put(d, 18, tow);
  Put(d, 26, latitude);
  Put(d, 34, longitude);
  Put(d, 42, 3.0f);    // east
  Put(d, 46, 4.0f);    // north
  Put(d, 50, 0.0f);    // up
  Put(d, 54, -20.0f);  // mean sea level above the ellipsoid
  Put(d, 58, leap);
  // The last field ends exactly at byte 64, so a record cut to 63 bytes is already incomplete.
  Put(d, 60, days);
  return d;
}

// Each entry takes three bytes, a tag and a 16-bit number with the low byte first: {'D', 300}
// becomes 44 2C 01 in hex. Put at the current end is what extends the array.
QByteArray ProtocolArray(std::initializer_list<std::pair<char, uint16_t>> entries) {
  QByteArray d;
  for (auto [tag, n] : entries) {
    d.append(tag);
    Put(d, int(d.size()), n);
  }
  return d;
}

QByteArray Ack(uint8_t id) { return TGarminGPSReceiver::Frame(TGarminGPSReceiver::PidAck, Bytes({id, 0})); }
// The command number travels low byte first, so 49 is sent as 49, 0.
QByteArray Command(uint16_t c) { return TGarminGPSReceiver::Frame(TGarminGPSReceiver::PidCommand, Bytes({c & 0xFF, c >> 8})); }

// A track point of a format: latitude, longitude, time, and the new-track
// flag where the format has one.
QByteArray TrackPoint(int format, double latDeg, double lonDeg, uint32_t time, bool newTrack) {
  QByteArray d;
  Put(d, 0, Semicircles(latDeg));
  Put(d, 4, Semicircles(lonDeg));
  Put(d, 8, time);
  // The record length differs with the format: 13 bytes for D300, 21 for D301, 25 for D302 and 20
  // for the default branch. The flag is the last byte wherever there is one.
  switch (format) {
    case 300: Put(d, 12, uint8_t(newTrack)); break;
    case 301:
      Put(d, 12, 212.5f);
      Put(d, 16, 1.0e25f);
      Put(d, 20, uint8_t(newTrack));
      break;
    case 302:
      Put(d, 12, 212.5f);
      Put(d, 16, 1.0e25f);
      // A temperature whose first byte is not 0 or 1, else the record
      // inspected looks like D301.
      Put(d, 20, 21.3f);
      Put(d, 24, uint8_t(newTrack));
      break;
    // Without a flag byte in the record, newTrack has no effect here.
    default:
      Put(d, 12, 212.5f);
      Put(d, 16, 1.0e25f);
      break;
  }
  return d;
}

}  // namespace

// The checksum brings the sum of id, size and data to zero modulo 256. For command 49 that is 10 +
// 2 + 49 + 0 = 61, and 256 - 61 = 195.
TEST(GarminReceiver, FramesOfTheWire) {
  // Command 49 and the acknowledgement of 255 as the receiver expects them.
  EXPECT_EQ(Command(49), Bytes({16, 10, 2, 49, 0, 195, 16, 3}));
  // The sum may pass 255: 6 + 2 + 255 + 0 = 263, which is 7 modulo 256, leaving 249.
  EXPECT_EQ(Ack(255), Bytes({16, 6, 2, 255, 0, 249, 16, 3}));
  // A size of 16 and a data byte of 16 are doubled; the closing DLE is not.
  const QByteArray f = TGarminGPSReceiver::Frame(99, QByteArray(16, '\x10'));
  EXPECT_EQ(f.left(4), Bytes({16, 99, 16, 16}));
  // DLE and id, the doubled size, sixteen doubled data bytes, one checksum byte, then DLE and ETX.
  // The checksum is 141 here, so it needs no doubling itself.
  EXPECT_EQ(f.size(), 2 + 2 + 32 + 1 + 2);
  EXPECT_EQ(f.right(2), Bytes({16, 3}));
}

TEST(GarminReceiver, DoubledBytesAreStoredOnce) {
  DownloadModeReset mode;
  SinkGarmin g;
  QByteArray header = Bytes({1, 0x10});  // display flag, colour 16
  PutText(header, 2, "ABCDEFGHIJKLM");     // 16 bytes in all
  // One flag, one colour, 13 letters and the zero make 16. The test relies on this, because only
  // then is the size byte itself a DLE that has to be doubled.
  ASSERT_EQ(header.size(), 16);
  // Cut at every byte: a doubled DLE split between reads still decodes.
  for (const char c : TGarminGPSReceiver::Frame(99, header)) g.HandlePacket(QByteArray(1, c));
  EXPECT_EQ(g.PacketsDecoded(), 1);
  EXPECT_EQ(g.GetTrackName(), QStringLiteral("ABCDEFGHIJKLM"));
  EXPECT_EQ(g.Status(), GSDownloading);
  EXPECT_TRUE(g.take().isEmpty());  // not downloading: no acknowledgement
}

TEST(GarminReceiver, PositionRecords) {
  DownloadModeReset mode;
  SinkGarmin g;
  std::vector<bool> seen;
  // Stores the validity seen inside the event, so the vector's length also tells how many events
  // were raised.
  QObject::connect(&g, &TGPSReceiver::OnGeodeticPosition, [&](TGPSReceiver* r) { seen.push_back(r->PositionIsValid()); });
  g.HandlePacket(TGarminGPSReceiver::Frame(51, PositionRecord(3, 86400.5, 14, 7)));
  ASSERT_EQ(seen, std::vector<bool>{true});
  EXPECT_EQ(g.Status(), GSTracking);
  TDateTime t = 0;
  ASSERT_TRUE(g.GetDateTime(t));
  // The time is days plus seconds of the week record less the leap seconds: 86400.5 - 14 = 86386.5
  // seconds after day 7.
  EXPECT_NEAR((t - GarminEpoch - 7.0) * SecondsPerDay, 86386.5, 1e-4);
  double lat = 0, lon = 0, alt = 0;
  EXPECT_TRUE(g.GetPosition(lat, lon, alt));
  EXPECT_DOUBLE_EQ(lat, 0.5);
  EXPECT_DOUBLE_EQ(lon, -1.7);
  // Height above mean sea level is the ellipsoid altitude plus the offset at byte 54: 150 - 20 =
  // 130.
  EXPECT_DOUBLE_EQ(alt, 130.0);
  double h = 0, v = 0, s = 0;
  EXPECT_TRUE(g.GetPositionError(h, v, s));
  // The reported errors are half of those in the record: 6, 8 and 10 become 3, 4 and 5.
  EXPECT_EQ(std::tuple(h, v, s), std::tuple(3.0, 4.0, 5.0));
  double speed = 0, heading = 0;
  EXPECT_TRUE(g.GetVelocity(speed, heading));
  EXPECT_DOUBLE_EQ(speed, 5.0);
  // East comes first in atan2, so the heading is in radians clockwise from north. East 3 and north
  // 4 also give the speed of 5 above.
  EXPECT_DOUBLE_EQ(heading, std::atan2(3.0, 4.0));

  // Fix kind 1: no fix.
  g.HandlePacket(TGarminGPSReceiver::Frame(51, PositionRecord(1, 86401.5, 14, 7)));
  EXPECT_FALSE(g.PositionIsValid());
  EXPECT_EQ(g.Status(), GSSearchingForFix);

  // A record one byte short, or holding no numbers, is no fix at all.
  g.HandlePacket(TGarminGPSReceiver::Frame(51, PositionRecord(3).left(63)));
  QByteArray nan = PositionRecord(3);
  // Offset 26 is the latitude, so the record has its full length and a correct checksum but no
  // usable position.
  Put(nan, 26, std::nan(""));
  g.HandlePacket(TGarminGPSReceiver::Frame(51, nan));
  // Only the good record and the one without a fix raised an event. The counter below still
  // reaches 4, since it counts packets whose framing is intact, whatever their content.
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(g.PacketsDecoded(), 4);
}

TEST(GarminReceiver, TrackPointFormatsAndNewTrackFlags) {
  DownloadModeReset mode;
  struct Case {
    int format;
    bool announced;  // in the protocol array, else found by inspection
  };
  // D304 is tried only as announced. The other formats must also be recognised from the record
  // alone, when no protocol array came first.
  for (const Case c : {Case{300, true}, Case{301, true}, Case{302, true}, Case{300, false}, Case{301, false},
                       Case{302, false}, Case{304, true}}) {
    SCOPED_TRACE(testing::Message() << "D" << c.format << (c.announced ? " announced" : " inspected"));
    SinkGarmin g;
    // The D 300 behind A 300 is a decoy; the entry behind A 301 has to win. Read as D300, a D301
    // record would lose its flag, because byte 12 is then the first byte of 212.5f, which is 0.
    if (c.announced)
      g.HandlePacket(TGarminGPSReceiver::Frame(
          253, ProtocolArray({{'P', 0}, {'A', 300}, {'D', 300}, {'A', 301}, {'D', uint16_t(c.format)}})));
    // Set after the protocol array, so that packet arrives outside a download and adds no
    // acknowledgement to the two checked at the end.
    ReceiverDownloadMode = 1;
    std::vector<bool> starts;
    QObject::connect(&g, &TGPSReceiver::OnTrackPoint,
                     [&](TGPSReceiver* r) { starts.push_back(GarminTrackPointStartsTrack(r)); });
    g.HandlePacket(TGarminGPSReceiver::Frame(34, TrackPoint(c.format, 32.5, -97.25, 1000000, true)));
    g.HandlePacket(TGarminGPSReceiver::Frame(34, TrackPoint(c.format, 32.5001, -97.25, 1000010, false)));
    const bool flagged = c.format <= 302;
    EXPECT_EQ(starts, (std::vector<bool>{flagged, false}));
    // alt, and heading further down, start at 1 so that the expected zeroes must come from the
    // call.
    double lat = 0, lon = 0, alt = 1;
    EXPECT_TRUE(g.GetPosition(lat, lon, alt));
    EXPECT_NEAR(Degrees(lat), 32.5001, 1e-7);
    EXPECT_NEAR(Degrees(lon), -97.25, 1e-7);
    // Formats from D301 on carry 212.5 in the record, yet GetPosition gives 0 as altitude for a
    // track point.
    EXPECT_EQ(alt, 0.0);
    double speed = 0, heading = 1;
    EXPECT_TRUE(g.GetVelocity(speed, heading));
    // The receiver derives velocity from the last two points: 0.0001 degree is about 11.1 m, over
    // 10 s. Both points share a longitude, so the heading is due north.
    EXPECT_NEAR(speed, 1.11, 0.01);  // 0.0001 degree of latitude in 10 s
    EXPECT_NEAR(heading, 0.0, 1e-9);
    TDateTime t = 0;
    EXPECT_TRUE(g.GetDateTime(t));
    EXPECT_NEAR((t - GarminEpoch) * SecondsPerDay, 1000010.0, 1e-3);
    // Acknowledged one by one.
    EXPECT_EQ(g.take(), Ack(34) + Ack(34));
  }
}

TEST(GarminReceiver, TrackPointsWithoutVelocityOrShort) {
  DownloadModeReset mode;
  SinkGarmin g;
  ReceiverDownloadMode = 1;
  int points = 0;
  QObject::connect(&g, &TGPSReceiver::OnTrackPoint, [&] { ++points; });
  g.HandlePacket(TGarminGPSReceiver::Frame(34, TrackPoint(300, 32.5, -97.25, 5000, true)));
  // The position moves but the time does not, so dividing by the elapsed time is impossible. The
  // call must report failure and also clear the speed that was preset to 1.
  g.HandlePacket(TGarminGPSReceiver::Frame(34, TrackPoint(300, 32.6, -97.25, 5000, false)));
  double speed = 1, heading = 1;
  EXPECT_FALSE(g.GetVelocity(speed, heading));  // same time twice
  EXPECT_EQ(speed, 0.0);
  // A point one byte short gives none, yet is acknowledged and counted.
  g.take();
  // Twelve bytes still hold the position and time of a D300 point and lack only the flag, yet the
  // whole point is refused.
  g.HandlePacket(TGarminGPSReceiver::Frame(34, TrackPoint(300, 32.7, -97.25, 5010, false).left(12)));
  EXPECT_EQ(points, 2);
  EXPECT_EQ(g.take(), Ack(34));
  EXPECT_EQ(g.RecordsReceived, 3);
  double lat = 0, lon = 0, alt = 0;
  // The short record also invalidates the position; the previous point is not offered again as if
  // it were current.
  EXPECT_FALSE(g.GetPosition(lat, lon, alt));
}

namespace {

// Waypoint records laid out as the published device interface describes
// each format, independently of the decoder's table.
struct WaypointLayout {
  int format;
  int size;        // whole record
  // In rows with a zero-terminated name this equals the record size, because the text follows
  // directly after the fixed part.
  int name;        // offset of the identifier
  int nameWidth;   // fixed width, 0 for a zero-terminated text
  int position;    // latitude, longitude
  int comment;     // fixed 40 characters, -1 none, -2 text after the name
  int altitude;    // -1 none
  // The altitude is a four-byte float if true, otherwise a 16-bit integer.
  bool singleAltitude;
};

// Tests below pick rows by index: Layouts[0] must remain D100 and Layouts[8] must remain D108. Add
// new rows at the end.
const WaypointLayout Layouts[] = {
    {100, 58, 0, 6, 6, 18, -1, false},   {101, 63, 0, 6, 6, 18, -1, false},
    {102, 64, 0, 6, 6, 18, -1, false},   {103, 60, 0, 6, 6, 18, -1, false},
    {104, 65, 0, 6, 6, 18, -1, false},   {105, 10, 10, 0, 0, -1, -1, false},
    {106, 24, 24, 0, 14, -1, -1, false}, {107, 65, 0, 6, 6, 18, -1, false},
    {108, 48, 48, 0, 24, -2, 32, true},  {109, 52, 52, 0, 24, -2, 32, true},
    {150, 115, 45, 30, 9, 75, 17, false}, {151, 124, 0, 6, 6, 18, 118, false},
    {152, 124, 0, 6, 6, 18, 118, false}, {154, 126, 0, 6, 6, 18, 118, false},
    {155, 127, 0, 6, 6, 18, 118, false},
};

// zeroes matters only for the variable-length texts. Fixed-width formats give the same record
// either way, with short texts padded by the zeroes the record starts with.
QByteArray WaypointRecord(const WaypointLayout& l, const QByteArray& name, const QByteArray& comment, bool zeroes) {
  QByteArray d(l.size, '\0');
  Put(d, l.position, Semicircles(41.25));
  Put(d, l.position + 4, Semicircles(-87.5));
  if (l.altitude >= 0) {
    if (l.singleAltitude)
      Put(d, l.altitude, 176.0f);
    else
      Put(d, l.altitude, int16_t(176));
  }
  if (l.nameWidth) {
    QByteArray n = name.left(l.nameWidth);
    PutText(d, l.name, n, false);
  } else {
    d.truncate(l.name);
    d.append(name);
    if (zeroes) d.append('\0');
    if (l.comment == -2) {
      d.append(comment);
      if (zeroes) d.append('\0');
      // The explicit length is needed to append the embedded zeroes; without it the text would
      // stop after "facility".
      d.append("facility\0city\0", 14);
    }
  }
  if (l.comment >= 0) PutText(d, l.comment, comment.left(40), false);
  return d;
}

}  // namespace

TEST(GarminReceiver, WaypointsOfEveryFormat) {
  DownloadModeReset mode;
  for (const WaypointLayout& l : Layouts) {
    for (const bool zeroes : {true, false}) {
      SCOPED_TRACE(testing::Message() << "D" << l.format << (zeroes ? "" : " without zeroes"));
      SinkGarmin g;
      // The D entry directly behind A 100 names the waypoint format. The later A 200 and D 201
      // pair must not replace it.
      g.HandlePacket(TGarminGPSReceiver::Frame(
          253, ProtocolArray({{'P', 0}, {'L', 1}, {'A', 100}, {'D', uint16_t(l.format)}, {'A', 200}, {'D', 201}})));
      ReceiverDownloadMode = 2;
      std::vector<TGPSWaypoint> got;
      QObject::connect(&g, &TGPSReceiver::OnWayPoint, [&](TGPSReceiver* r) {
        TGPSWaypoint w;
        r->GetWaypoint(w);
        got.push_back(w);
      });
      const QByteArray name = l.nameWidth ? "N1012" : "Main & 5th";
      // Without zero bytes a text runs to the end of the record.
      const bool textToEnd = !zeroes && !l.nameWidth;
      // The comment is sent as Latin-1, one byte E9 for each accented letter, and has to come back
      // as the matching Unicode text.
      g.HandlePacket(TGarminGPSReceiver::Frame(35, WaypointRecord(l, name, "Corner of \xe9t\xe9", zeroes)));
      ASSERT_EQ(got.size(), 1u);
      const TGPSWaypoint& w = got[0];
      if (!textToEnd) {
        EXPECT_EQ(w.Name, QString::fromLatin1(name));
      }
      EXPECT_NEAR(Degrees(w.Latitude), 41.25, 1e-7);
      EXPECT_NEAR(Degrees(w.Longitude), -87.5, 1e-7);
      EXPECT_EQ(w.Altitude, l.altitude >= 0 ? 176.0 : 0.0);
      if (l.comment != -1 && !textToEnd) {
        EXPECT_EQ(w.Comment, QString::fromUtf8("Corner of \u00e9t\u00e9"));
      } else if (l.comment == -1) {
        EXPECT_TRUE(w.Comment.isEmpty());
      }
      EXPECT_EQ(g.take(), Ack(35));

      // One byte short of what the format reads: no waypoint, still acknowledged.
      const int minimum = l.nameWidth ? std::max({l.comment >= 0 ? l.comment + 40 : 0, l.altitude >= 0 ? l.altitude + 2 : 0,
                                                  l.name + l.nameWidth})
                                      : l.name;
      g.HandlePacket(TGarminGPSReceiver::Frame(35, WaypointRecord(l, name, "x", zeroes).left(minimum - 1)));
      EXPECT_EQ(got.size(), 1u);
      EXPECT_EQ(g.take(), Ack(35));
    }
  }
}

TEST(GarminReceiver, WaypointFormatUnknownGivesNone) {
  DownloadModeReset mode;
  // Three ways to have no usable format: a D number outside the table, an A 100 with no D entry
  // behind it, and no protocol array at all.
  for (const QByteArray& protocols :
       {ProtocolArray({{'A', 100}, {'D', 153}}), ProtocolArray({{'A', 100}, {'A', 101}}), QByteArray()}) {
    SinkGarmin g;
    if (!protocols.isEmpty()) g.HandlePacket(TGarminGPSReceiver::Frame(253, protocols));
    int seen = 0;
    QObject::connect(&g, &TGPSReceiver::OnWayPoint, [&] { ++seen; });
    g.HandlePacket(TGarminGPSReceiver::Frame(35, WaypointRecord(Layouts[0], "A", "B", true)));
    EXPECT_EQ(seen, 0);
    TGPSWaypoint w;
    // A leftover name shows whether GetWaypoint clears the caller's record when there is no
    // waypoint to give.
    w.Name = QStringLiteral("old");
    g.GetWaypoint(w);
    EXPECT_TRUE(w.Name.isEmpty());
  }
}

TEST(GarminReceiver, TrackDownloadSequence) {
  DownloadModeReset mode;
  SinkGarmin g;
  std::vector<QString> events;
  QObject::connect(&g, &TGPSReceiver::OnTrackHeader, [&](TGPSReceiver* r) { events.push_back("header " + r->GetTrackName()); });
  QObject::connect(&g, &TGPSReceiver::OnTrackPoint, [&](TGPSReceiver* r) {
    events.push_back(GarminTrackPointStartsTrack(r) ? QStringLiteral("new track point") : QStringLiteral("point"));
  });
  QObject::connect(&g, &TGPSReceiver::OnEndTrackDownload, [&] { events.push_back("end"); });
  QObject::connect(&g, &TGPSReceiver::OnEndWaypointDownload, [&] { events.push_back("end waypoints"); });
  ReceiverDownloadMode = 1;

  g.HandlePacket(TGarminGPSReceiver::Frame(255, Bytes({0x9a, 0, 0x2c, 1}) + QByteArray("GPS 12XL", 9)));
  // The product data packet triggers the request: command 6 for tracks in mode 1, 7 for waypoints
  // in mode 2 and 49 for position reports in mode 0.
  EXPECT_EQ(g.take(), Ack(255) + Command(6));
  g.HandlePacket(TGarminGPSReceiver::Frame(27, Bytes({4, 0})));
  EXPECT_EQ(g.take(), Ack(27));
  // The announced count includes the track header: one header and three points make 4.
  // RecordsReceived counts the same way, so it stands at 3 after two points.
  EXPECT_EQ(g.RecordsExpected, 4);
  QByteArray header = Bytes({1, 0xff});
  PutText(header, 2, "ACTIVE LOG");
  g.HandlePacket(TGarminGPSReceiver::Frame(99, header));
  g.HandlePacket(TGarminGPSReceiver::Frame(34, TrackPoint(300, 32.5, -97.25, 5000, true)));
  g.HandlePacket(TGarminGPSReceiver::Frame(34, TrackPoint(300, 32.5, -97.26, 5001, false)));
  EXPECT_EQ(g.RecordsReceived, 3);
  EXPECT_EQ(g.Status(), GSDownloading);
  g.HandlePacket(TGarminGPSReceiver::Frame(34, TrackPoint(300, 32.5, -97.27, 5002, true)));
  EXPECT_EQ(g.take(), Ack(99) + Ack(34) + Ack(34) + Ack(34));
  g.HandlePacket(TGarminGPSReceiver::Frame(12, Bytes({6, 0})));
  EXPECT_EQ(g.take(), Ack(12));
  EXPECT_EQ(events, (std::vector<QString>{"header ACTIVE LOG", "new track point", "point", "new track point", "end"}));
  // The end of a transfer clears the global mode, both counters, the status and the track name, so
  // the receiver is ready for the next session.
  EXPECT_EQ(ReceiverDownloadMode, 0);
  EXPECT_EQ(g.RecordsExpected, 0);
  EXPECT_EQ(g.RecordsReceived, 0);
  EXPECT_EQ(g.Status(), GSNotConnected);
  EXPECT_TRUE(g.GetTrackName().isEmpty());

  // While tracking, a stray transfer complete ends nothing; the product
  // data asks for position reports.
  g.HandlePacket(TGarminGPSReceiver::Frame(12, Bytes({6, 0})));
  g.HandlePacket(TGarminGPSReceiver::Frame(255, Bytes({0x9a, 0, 0x2c, 1})));
  // The exact match also shows that the stray packet 12 was not acknowledged.
  EXPECT_EQ(g.take(), Ack(255) + Command(49));
  EXPECT_EQ(events.size(), 5u);
}

TEST(GarminReceiver, WaypointDownloadSequenceAndCancel) {
  DownloadModeReset mode;
  SinkGarmin g;
  int ends = 0;
  std::vector<QString> names;
  QObject::connect(&g, &TGPSReceiver::OnEndWaypointDownload, [&] { ++ends; });
  QObject::connect(&g, &TGPSReceiver::OnWayPoint, [&](TGPSReceiver* r) {
    TGPSWaypoint w;
    r->GetWaypoint(w);
    names.push_back(w.Name);
  });
  g.HandlePacket(TGarminGPSReceiver::Frame(253, ProtocolArray({{'A', 100}, {'D', 108}})));
  ReceiverDownloadMode = 2;
  g.HandlePacket(TGarminGPSReceiver::Frame(255, Bytes({1, 0, 1, 0})));
  EXPECT_EQ(g.take(), Ack(255) + Command(7));
  g.HandlePacket(TGarminGPSReceiver::Frame(27, Bytes({2, 0})));
  g.HandlePacket(TGarminGPSReceiver::Frame(35, WaypointRecord(Layouts[8], "1001 Main", "c", true)));
  EXPECT_EQ(g.take(), Ack(27) + Ack(35));
  EXPECT_EQ(names, std::vector<QString>{"1001 Main"});
  // The user cancels: the same ending as a transfer complete.
  FinishGarminDownload(&g);
  EXPECT_EQ(ends, 1);
  // Cancelling follows the path of a received transfer complete, down to acknowledging packet 12,
  // although the device never sent one.
  EXPECT_EQ(g.take(), Ack(12));
  EXPECT_EQ(ReceiverDownloadMode, 0);
}

TEST(GarminReceiver, DamagedPacketsAreDroppedAndTheNextOnesDecode) {
  DownloadModeReset mode;
  const QByteArray good = TGarminGPSReceiver::Frame(51, PositionRecord(3));
  struct Case {
    const char* what;
    QByteArray damaged;
  };
  QByteArray badSum = good;
  // Index 10 is data byte 7, the top byte of the position error. It changes from 41 to 14 in hex,
  // which is no DLE, so the framing stays intact and only the checksum can reveal the damage.
  badSum[10] = char(badSum[10] ^ 0x55);
  QByteArray noEnd = good;
  noEnd.chop(1);
  noEnd.append('\x04');
  const Case cases[] = {
      {"bad checksum", badSum},
      {"no ETX", noEnd},
      {"cut short", good.left(30)},
      {"size says more than follows", Bytes({16, 51, 200, 1, 2, 3})},
      {"lone DLE in the data", Bytes({16, 99, 4, 1, 16, 7})},
      {"noise", Bytes({0, 3, 16, 3, 16, 16, 255, 16})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SinkGarmin g;
    int fixes = 0;
    QObject::connect(&g, &TGPSReceiver::OnGeodeticPosition, [&] { ++fixes; });
    // Damaged input may swallow the start of the first good frame, as when its size claims 200
    // bytes. The second good frame gives the decoder room to fall back into step.
    g.HandlePacket(c.damaged + good + good);
    EXPECT_GE(fixes, 1);
    // At most the two good packets; a damaged one never shows as a fix.
    EXPECT_LE(fixes, 2);
    EXPECT_GE(g.PacketsDecoded(), 1);
    // No acknowledgement for anything damaged.
    EXPECT_TRUE(g.take().isEmpty());
  }
}

TEST(GarminReceiver, RandomBytesNeverBreakIt) {
  DownloadModeReset mode;
  // The fixed seed makes a failing round repeatable.
  QRandomGenerator rng(2112);
  const QByteArray good = TGarminGPSReceiver::Frame(51, PositionRecord(3));
  for (int round = 0; round < 300; ++round) {
    ReceiverDownloadMode = uint8_t(round % 3);
    SinkGarmin chunked, whole;
    whole.HandlePacket(TGarminGPSReceiver::Frame(253, ProtocolArray({{'A', 100}, {'D', uint16_t(100 + round % 10)}})));
    chunked.HandlePacket(TGarminGPSReceiver::Frame(253, ProtocolArray({{'A', 100}, {'D', uint16_t(100 + round % 10)}})));
    QByteArray input;
    const int n = rng.bounded(1, 600);
    for (int i = 0; i < n; ++i) {
      // Mostly DLE-rich noise and packet ids, sometimes a good frame.
      const int pick = rng.bounded(10);
      // Three in ten bytes are DLE and two in ten are ids of packets the receiver handles (34, 35,
      // 51, 99, 12, 27, 255), so that noise reaches the decoders far more often than uniform bytes
      // would.
      input.append(pick < 3 ? char(16) : pick < 5 ? char("\x22\x23\x33\x63\x0c\x1b\xff"[rng.bounded(7)]) : char(rng.bounded(256)));
      if (rng.bounded(40) == 0) input.append(good);
    }
    const uint8_t startMode = uint8_t(round % 3);
    ReceiverDownloadMode = startMode;
    for (qsizetype at = 0; at < input.size();) {
      const qsizetype len = rng.bounded(1, 40);
      chunked.HandlePacket(input.mid(at, len));
      at += len;
    }
    // The noise may contain a transfer complete that ended the download and cleared the global
    // mode. Both receivers must start in the same mode for their replies to be comparable.
    ReceiverDownloadMode = startMode;
    whole.HandlePacket(input);
    // Where the input is cut between reads must change neither the packets decoded nor the bytes
    // sent back.
    EXPECT_EQ(chunked.PacketsDecoded(), whole.PacketsDecoded());
    EXPECT_EQ(chunked.written, whole.written);
    double a = 0, b = 0, c = 0;
    chunked.GetPosition(a, b, c);
    EXPECT_TRUE(std::isfinite(a) && std::isfinite(b) && std::isfinite(c));
    chunked.GetVelocity(a, b);
    EXPECT_TRUE(std::isfinite(a) && std::isfinite(b));
    TGPSWaypoint w;
    chunked.GetWaypoint(w);
    chunked.GetTrackName();
  }
}
