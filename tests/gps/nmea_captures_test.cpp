// Real receiver captures decoded and compared with gpsd's own reports.
#include "nmeatestsupport.h"
#include "support/testsupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QTime>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

using namespace wl;
using namespace wl::test;

namespace {

// NaN marks a value that gpsd's report did not carry, and compareWithGpsd leaves out a NaN speed
// or track. The altitude is kept but not compared there.
struct Reference {
  double lat = 0, lon = 0, speed = NAN, track = NAN, alt = NAN;
};

// gpsd's TPV reports with a time and a position, by time of day in ms.
std::map<int, Reference> referenceFixes(const QString& chkFile) {
  std::map<int, Reference> fixes;
  const QByteArray text = readDataFile(chkFile);
  // The file holds one JSON object per line. A line that does not parse, such as the empty piece
  // after the last line feed, gives an empty object and fails the class test below.
  for (const QByteArray& line : text.split('\n')) {
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    if (o.value(QLatin1String("class")).toString() != QLatin1String("TPV") || !o.contains(QLatin1String("time")) ||
        !o.contains(QLatin1String("lat")))
      continue;
    // The date is dropped and the time of day becomes the key, so 14:22:18 is stored under
    // 51738000. A capture must therefore not run through the same time of day twice.
    const QTime t = QDateTime::fromString(o.value(QLatin1String("time")).toString(), Qt::ISODateWithMs).time();
    Reference r;
    r.lat = o.value(QLatin1String("lat")).toDouble();
    r.lon = o.value(QLatin1String("lon")).toDouble();
    if (o.contains(QLatin1String("speed"))) r.speed = o.value(QLatin1String("speed")).toDouble();
    if (o.contains(QLatin1String("track"))) r.track = o.value(QLatin1String("track")).toDouble();
    if (o.contains(QLatin1String("altMSL"))) r.alt = o.value(QLatin1String("altMSL")).toDouble();
    // A later report with the same time replaces the earlier one.
    fixes[t.msecsSinceStartOfDay()] = r;
  }
  return fixes;
}

// Angles are in radians and speed in metres per second, as the receiver gives them;
// compareWithGpsd turns the angles into degrees.
struct Fix {
  int timeOfDayMs;
  double lat, lon, alt, speed, heading;
};

// Replays a capture and returns its valid fixes in the order they arrive. The caller owns the
// receiver, so it can check status, date order and satellites after the replay. The clock is set
// before any byte is fed, because an ambiguous date is settled by it.
std::vector<Fix> decode(const QString& logFile, TDateTime clock, ClockedNMEAReceiver& receiver) {
  std::vector<Fix> fixes;
  receiver.utcNow = clock;
  // Only for this replay: the handler refers to this function's list.
  const QMetaObject::Connection collecting =
      QObject::connect(&receiver, &TGPSReceiver::OnGeodeticPosition, [&fixes](TGPSReceiver* r) {
        Fix f{};
        TDateTime utc = 0;
        // Events without a valid position or a date are skipped, so a capture of invalid sentences
        // gives an empty list even though its events fire.
        if (!r->PositionIsValid() || !r->GetDateTime(utc)) return;
        EXPECT_TRUE(r->GetPosition(f.lat, f.lon, f.alt));
        EXPECT_TRUE(r->GetVelocity(f.speed, f.heading));
        // The fraction of the day is a binary double and can fall just short of a whole
        // millisecond. Rounding, where a cast alone would cut off, makes the key equal to the one
        // in referenceFixes; half a day gives 43200000.
        f.timeOfDayMs = int(std::llround((utc - std::floor(utc)) * 86400000.0));
        fixes.push_back(f);
      });
  receiver.feedInPairs(readDataFile(logFile));
  // Needed before the return: the GPSmap-76S test feeds the same receiver again, and the handler
  // would then write to a list that no longer exists.
  QObject::disconnect(collecting);
  return fixes;
}

constexpr double RadToDeg = 180.0 / M_PI;

// Checks in one direction: each decoded fix needs a gpsd report, but a report without a fix
// passes, as happens for the sentence that only primes. The callers therefore check the number of
// fixes themselves.
void compareWithGpsd(const std::vector<Fix>& fixes, const std::map<int, Reference>& reference) {
  for (const Fix& f : fixes) {
    SCOPED_TRACE(QTime::fromMSecsSinceStartOfDay(f.timeOfDayMs).toString().toStdString());
    const auto it = reference.find(f.timeOfDayMs);
    // A missing report ends this function, since the iterator must not be read, but the calling
    // test goes on.
    ASSERT_NE(it, reference.end()) << "a fix gpsd did not report";
    // Four decimals of a minute are 1.7e-6 degrees; both decoders are exact.
    EXPECT_NEAR(f.lat * RadToDeg, it->second.lat, 1e-8);
    EXPECT_NEAR(f.lon * RadToDeg, it->second.lon, 1e-8);
    // A comparison with NaN would fail, so a missing speed is passed over.
    if (!std::isnan(it->second.speed)) {
      EXPECT_NEAR(f.speed, it->second.speed, 0.0005);
    }
    if (!std::isnan(it->second.track)) {
      EXPECT_NEAR(f.heading * RadToDeg, it->second.track, 1e-6);
    }
  }
}

}  // namespace

TEST(NmeaCaptures, Garmin25LPStartsAfterTheRunOfInvalidSentencesAndMatchesGpsd) {
  ClockedNMEAReceiver receiver;
  TDateTime clock = 0;
  TryEncodeDateTime(2005, 3, 15, 12, 3, 0, 0, clock);
  const auto fixes = decode(QStringLiteral("gps/nmea/garmin25lp.log"), clock, receiver);
  // Ten "A" sentences from 12:03:26; the first only primes the values.
  ASSERT_EQ(fixes.size(), 9u);
  // Priming uses up 12:03:26, so the nine fixes run from 12:03:27 to 12:03:35, the time expected
  // at the end.
  EXPECT_EQ(fixes.front().timeOfDayMs, QTime(12, 3, 27).msecsSinceStartOfDay());
  compareWithGpsd(fixes, referenceFixes(QStringLiteral("gps/nmea/garmin25lp.log.chk")));
  // Altitude from $GPGGA of the cycle before.
  EXPECT_NEAR(fixes.back().alt, 746.1, 1e-9);
  EXPECT_EQ(receiver.dateOrder(), TNMEAStandardGPSReceiver::DayMonthYear);
  EXPECT_EQ(receiver.Status(), GSTracking);
  TDateTime utc = 0;
  ASSERT_TRUE(receiver.GetDateTime(utc));
  TDateTime expected = 0;
  TryEncodeDateTime(2005, 3, 15, 12, 3, 35, 0, expected);
  // The unit is days, so 1e-9 allows about 0.09 ms.
  EXPECT_NEAR(utc, expected, 1e-9);
  double h, v, s;
  EXPECT_FALSE(receiver.GetPositionError(h, v, s)) << "no $PGRME in this capture";
}

TEST(NmeaCaptures, Garmin38MatchesGpsdAndReportsErrorEstimates) {
  ClockedNMEAReceiver receiver;
  TDateTime clock = 0;
  // The clock must lie near the capture's own date, 8 October 2002, because 081002 could also be
  // read as 10 August.
  TryEncodeDateTime(2002, 10, 8, 14, 0, 0, 0, clock);
  const auto fixes = decode(QStringLiteral("gps/nmea/garmin38.log"), clock, receiver);
  ASSERT_EQ(fixes.size(), 4u);  // 14:22:18 to 14:22:24; 14:22:16 primes
  compareWithGpsd(fixes, referenceFixes(QStringLiteral("gps/nmea/garmin38.log.chk")));
  // 081002 is ambiguous; the PC clock says October.
  EXPECT_EQ(receiver.dateOrder(), TNMEAStandardGPSReceiver::DayMonthYear);
  double h = 0, v = 0, s = 0;
  ASSERT_TRUE(receiver.GetPositionError(h, v, s));
  EXPECT_DOUBLE_EQ(h, 19.2);
  EXPECT_DOUBLE_EQ(v, 28.9);
  EXPECT_DOUBLE_EQ(s, 34.7);
}

TEST(NmeaCaptures, GPSmap76SReportsNoFixFromInvalidRMCSentences) {
  ClockedNMEAReceiver receiver;
  TDateTime clock = 0;
  TryEncodeDateTime(2011, 10, 24, 12, 0, 0, 0, clock);
  int events = 0;
  const auto fixes = decode(QStringLiteral("gps/nmea/GPSmap-76S.log"), clock, receiver);
  EXPECT_TRUE(fixes.empty());
  EXPECT_FALSE(receiver.PositionIsValid());
  EXPECT_EQ(receiver.Status(), GSSearchingForFix);
  // Connected after decode, so only the second pass through the capture is counted.
  QObject::connect(&receiver, &TGPSReceiver::OnGeodeticPosition, [&events](TGPSReceiver*) { ++events; });
  receiver.feed(readDataFile(QStringLiteral("gps/nmea/GPSmap-76S.log")));
  EXPECT_EQ(events, 12) << "every $GPRMC still reports, without a fix";
  // gpsd takes the position from $GPGGA; the values are there, just not valid.
  double lat, lon, alt;
  // GetPosition returns false yet still fills its arguments; the three checks below depend on
  // that, as the variables have no starting values.
  EXPECT_FALSE(receiver.GetPosition(lat, lon, alt));
  EXPECT_NEAR(lat * RadToDeg, 38.908478333, 1e-8);
  EXPECT_NEAR(lon * RadToDeg, -77.440871667, 1e-8);
  EXPECT_NEAR(alt, 268.8, 1e-9);
}

TEST(NmeaCaptures, SatellitesInViewMatchGpsdsLastSkyReport) {
  ClockedNMEAReceiver receiver;
  receiver.feed(readDataFile(QStringLiteral("gps/nmea/garmin38.log")));
  QJsonArray sats;
  for (const QByteArray& line : readDataFile(QStringLiteral("gps/nmea/garmin38.log.chk")).split('\n')) {
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    // Each match overwrites the one before, which leaves the last report, the one to hold against
    // the receiver's state after the whole file.
    if (o.value(QLatin1String("class")).toString() == QLatin1String("SKY") && o.contains(QLatin1String("satellites")))
      sats = o.value(QLatin1String("satellites")).toArray();
  }
  ASSERT_FALSE(sats.isEmpty());
  ASSERT_EQ(receiver.SatelliteCount(), sats.size());
  for (int i = 0; i < sats.size(); ++i) {
    const QJsonObject s = sats.at(i).toObject();
    int prn = 0, ss = 0;
    float az = 0, el = 0;
    // Satellites are paired by index, so their order must agree with gpsd's as well as their
    // values.
    ASSERT_TRUE(receiver.GetSatellite(i, prn, az, el, ss));
    EXPECT_EQ(prn, s.value(QLatin1String("PRN")).toInt());
    // The receiver gives angles as floats. Near 360 degrees neighbouring floats lie about 3e-5
    // degrees apart, hence a wider tolerance than for positions.
    EXPECT_NEAR(el * RadToDeg, s.value(QLatin1String("el")).toDouble(), 1e-4);
    EXPECT_NEAR(az * RadToDeg, s.value(QLatin1String("az")).toDouble(), 1e-4);
    EXPECT_EQ(ss, s.value(QLatin1String("ss")).toInt());
    // diff starts as true, so the check for false also shows that the call wrote it.
    bool used = false, eph = false, valid = false, diff = true;
    ASSERT_TRUE(receiver.GetChannelState(prn, used, eph, valid, diff));
    EXPECT_EQ(used, s.value(QLatin1String("used")).toBool()) << prn;
    EXPECT_FALSE(diff);
  }
}
