// Sentence assembly, checksums and the five decoders.
#include "nmeatestsupport.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace wl;
using namespace wl::test;

namespace {

constexpr double RadToDeg = 180.0 / M_PI;

// Builds a complete $GPRMC with checksum and CR LF. The date is passed through as six raw digits,
// so each test chooses its order. By default the vehicle moves at 10 knots on course 90 degrees.
QByteArray rmc(const QByteArray& time, char status, const QByteArray& date,
               const QByteArray& position = "4221.3871,N,01322.0800,E", const QByteArray& speedCourse = "010.0,090.0") {
  return sentence("GPRMC," + time + "," + status + "," + position + "," + speedCourse + "," + date + ",001.4,E");
}

// Builds the expected times; a date that cannot be encoded fails the running test here.
TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  TDateTime v = 0;
  EXPECT_TRUE(TryEncodeDateTime(y, mo, d, h, mi, s, ms, v));
  return v;
}

}  // namespace

TEST(NmeaSentences, FirstValidSentenceAfterInvalidOnesOnlyPrimes) {
  ClockedNMEAReceiver r;
  int events = 0, fixes = 0;
  QObject::connect(&r, &TGPSReceiver::OnGeodeticPosition, [&](TGPSReceiver* s) {
    ++events;
    // The bool counts as 0 or 1, so fixes grows only on events with a valid position, while events
    // counts them all.
    fixes += s->PositionIsValid();
  });
  // Invalid sentences still fire the event, which is how listeners learn that there is no fix.
  r.feed(rmc("100000", 'V', "150305") + rmc("100001", 'V', "150305"));
  EXPECT_EQ(events, 2);
  EXPECT_EQ(r.Status(), GSSearchingForFix);
  r.feed(rmc("100002", 'A', "150305"));
  EXPECT_EQ(events, 2) << "priming sentence fires nothing";
  r.feed(rmc("100003", 'A', "150305"));
  EXPECT_EQ(events, 3);
  EXPECT_EQ(fixes, 1);
  EXPECT_EQ(r.Status(), GSTracking);
  double speed = 0, heading = 0;
  ASSERT_TRUE(r.GetVelocity(speed, heading));
  // Knots become metres per second: 10 * 1852 / 3600 is about 5.144.
  EXPECT_NEAR(speed, 10.0 * 1852 / 3600, 1e-12);
  EXPECT_NEAR(heading, M_PI / 2, 1e-12);
}

TEST(NmeaSentences, RepeatedTimeIsNotANewFix) {
  ClockedNMEAReceiver r;
  // The first sentence primes and the second gives the fix that the repeat is measured against.
  r.feed(rmc("100000", 'A', "150305") + rmc("100001", 'A', "150305"));
  ASSERT_EQ(r.Status(), GSTracking);
  int events = 0;
  QObject::connect(&r, &TGPSReceiver::OnGeodeticPosition, [&](TGPSReceiver*) { ++events; });
  r.feed(rmc("100001", 'A', "150305"));
  // The repeat is reported, but as a loss: the position turns invalid and the status falls back to
  // searching.
  EXPECT_EQ(events, 1);
  EXPECT_FALSE(r.PositionIsValid());
  EXPECT_EQ(r.Status(), GSSearchingForFix);
}

TEST(NmeaSentences, MillisecondsThatRoundToASecondCarryIntoTheNextDay) {
  ClockedNMEAReceiver r;
  // 59.9996 s rounds to 60.000 s, which must carry through minute and hour into 15 March. One
  // sentence is enough, since the date and time can be read even when it only primes.
  r.feed(rmc("235959.9996", 'A', "140305"));
  TDateTime t = 0;
  ASSERT_TRUE(r.GetDateTime(t));
  EXPECT_NEAR(t, at(2005, 3, 15), 1e-9);
  const TSystemTime st = r.GetUTCSystemTime();
  EXPECT_EQ(st.Hour, 0);
  EXPECT_EQ(st.Day, 15);
  EXPECT_EQ(st.DayOfWeek, 0);
}

TEST(NmeaSentences, DateOrderIsDecidedOncePerConnection) {
  struct Case {
    QByteArray date;
    char status;
    TDateTime clock;
    TNMEAStandardGPSReceiver::DateOrder order;
    // Time of the first sentence, 10:00:00. It is not used in the row with status V, where no date
    // is checked.
    TDateTime fixDate;
  };
  // 13 cannot be a month, so the first two rows are settled by the digits whatever the clock says.
  // 070804 fits both orders: a clock on 8 July or 7 August picks the matching one, and a clock in
  // 2020, near neither, gives day first. An invalid sentence decides nothing.
  const Case cases[] = {
      {"130704", 'A', at(2020, 1, 1), TNMEAStandardGPSReceiver::DayMonthYear, at(2004, 7, 13, 10)},
      {"071304", 'A', at(2020, 1, 1), TNMEAStandardGPSReceiver::MonthDayYear, at(2004, 7, 13, 10)},
      // 7 Aug or 8 Jul: the PC clock decides.
      {"070804", 'A', at(2004, 7, 8, 10), TNMEAStandardGPSReceiver::MonthDayYear, at(2004, 7, 8, 10)},
      {"070804", 'A', at(2004, 8, 7, 10), TNMEAStandardGPSReceiver::DayMonthYear, at(2004, 8, 7, 10)},
      {"070804", 'A', at(2020, 1, 1), TNMEAStandardGPSReceiver::DayMonthYear, at(2004, 8, 7, 10)},
      {"070804", 'V', at(2004, 7, 8, 10), TNMEAStandardGPSReceiver::Undecided, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date.toStdString() + c.status);
    // A new receiver for each row, so that no order found earlier carries over.
    ClockedNMEAReceiver r;
    r.utcNow = c.clock;
    r.feed(rmc("100000", c.status, c.date) + rmc("100001", c.status, c.date));
    EXPECT_EQ(r.dateOrder(), c.order);
    TDateTime t = 0;
    if (c.status == 'A') {
      ASSERT_TRUE(r.GetDateTime(t));
      // The second sentence is one second later than the first, and a second is 1/86400 of a day.
      EXPECT_NEAR(t, c.fixDate + 1.0 / 86400, 1e-9);
    }
  }
}

TEST(NmeaSentences, SentenceEndsAndChecksums) {
  struct Case {
    const char* name;
    QByteArray bytes;
    int fixes;  // counted fixes after two sentences at 10:00:00 and 10:00:01 ... 10:00:02
  };
  // Chopping removes the CR LF but keeps the checksum, so each case can supply its own line end.
  const QByteArray a0 = rmc("100000", 'A', "150305").chopped(2);
  const QByteArray a1 = rmc("100001", 'A', "150305").chopped(2);
  // The wrong-checksum case replaces the last digit of this sentence with 0, so its contents must
  // not give a checksum that already ends in 0.
  const QByteArray a2 = rmc("100002", 'A', "150305").chopped(2);
  // Not chopped, so it brings its own CR LF.
  QByteArray lowerHex = sentence("GPRMC,100002,A,4221.3871,N,01322.0800,E,010.0,090.0,150305,001.4,E", "\r\n", true);
  // Of three good sentences the first primes, which leaves 2 fixes; when the third is refused, 1
  // is left. The noise has an explicit length of 10 because it holds a zero byte, at which a plain
  // string would end.
  const Case cases[] = {
      {"CR LF", a0 + "\r\n" + a1 + "\r\n" + a2 + "\r\n", 2},
      {"CR only", a0 + "\r" + a1 + "\r" + a2 + "\r", 2},
      {"LF only", a0 + "\n" + a1 + "\n" + a2 + "\n", 2},
      {"noise between", "xx" + a0 + QByteArray("\r\n\0garbage", 10) + a1 + "\r\n***" + a2 + "\r\n", 2},
      {"lower-case checksum", a0 + "\r\n" + a1 + "\r\n" + lowerHex, 2},
      {"wrong checksum", a0 + "\r\n" + a1 + "\r\n" + a2.chopped(1) + "0\r\n", 1},
      {"no checksum", a0 + "\r\n" + a1 + "\r\n" + a2.left(a2.indexOf('*')) + "\r\n", 1},
      {"three hex digits", a0 + "\r\n" + a1 + "\r\n" + a2 + "0\r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClockedNMEAReceiver r;
    int fixes = 0;
    QObject::connect(&r, &TGPSReceiver::OnGeodeticPosition, [&](TGPSReceiver* s) { fixes += s->PositionIsValid(); });
    r.feedInPairs(c.bytes);
    EXPECT_EQ(fixes, c.fixes);
    // A refused sentence does more than go uncounted: the fix of 10:00:01 does not stay valid
    // either.
    if (c.fixes == 1) {
      EXPECT_FALSE(r.PositionIsValid());
      EXPECT_EQ(r.Status(), GSSearchingForFix);
    }
  }
}

TEST(NmeaSentences, OverlongLinesAreDroppedAndTheNextSentenceCounts) {
  ClockedNMEAReceiver r;
  int fixes = 0;
  QObject::connect(&r, &TGPSReceiver::OnGeodeticPosition, [&](TGPSReceiver* s) { fixes += s->PositionIsValid(); });
  r.feed(rmc("100000", 'A', "150305"));
  // With no line end, the receiver has to find its way back at the $ of the next sentence, which
  // must still count as the fix after the priming one.
  r.feed("$GPRMC," + QByteArray(100000, '9'));  // no end at all
  r.feed(rmc("100001", 'A', "150305"));
  EXPECT_EQ(fixes, 1);
  // The limit holds for the stored raw lines too, so an endless line cannot make them grow.
  for (const QString& line : r.RawDataLines()) EXPECT_LE(line.size(), TNMEAStandardGPSReceiver::MaxSentenceLength);
}

TEST(NmeaSentences, SatellitesInViewAndInUse) {
  ClockedNMEAReceiver r;
  int visible = 0, summary = 0;
  QObject::connect(&r, &TGPSReceiver::OnVisibleSatellites, [&](TGPSReceiver*) { ++visible; });
  // Checks the order of the events: a summary must follow its own satellite event. At the first
  // one visible is already 1 and summary still 0, so 0 equals 1 - 1.
  QObject::connect(&r, &TGPSReceiver::OnChannelSummary, [&](TGPSReceiver*) { EXPECT_EQ(summary++, visible - 1); });
  // Message 2 of 3 with 10 satellites in view. A message holds up to four, so this one fills
  // entries 4 to 7, while the list takes its full size at once.
  r.feed(sentence("GPGSV,3,2,10,05,10,158,45,06,72,164,,07,,279,30,08,30,119,48"));
  ASSERT_EQ(r.SatelliteCount(), 10);
  EXPECT_EQ(visible, 1);
  EXPECT_EQ(summary, 1);
  int prn = -1, ss = -1;
  float az = -1, el = -1;
  ASSERT_TRUE(r.GetSatellite(0, prn, az, el, ss));
  EXPECT_EQ(prn, 0) << "entries of other messages stay zero";
  // Entry 5 is the second block of this message, PRN 06, whose empty signal strength reads as 0.
  ASSERT_TRUE(r.GetSatellite(5, prn, az, el, ss));
  EXPECT_EQ(prn, 6);
  EXPECT_EQ(ss, 0);
  ASSERT_TRUE(r.GetSatellite(6, prn, az, el, ss));
  // An empty elevation becomes -90 degrees, which keeps it apart from a real 0 at the horizon.
  EXPECT_NEAR(el, -M_PI / 2, 1e-6) << "missing elevation";
  EXPECT_NEAR(az * RadToDeg, 279, 1e-4);
  EXPECT_FALSE(r.GetSatellite(10, prn, az, el, ss));
  EXPECT_FALSE(r.GetSatellite(-1, prn, az, el, ss));

  // Only PRN 05 and 08 are listed as in use; the empty fields between them must not end the list.
  // Satellite 6 is in view but not listed.
  r.feed(sentence("GPGSA,A,3,05,,08,,,,,,,,,,3.3,1.8,2.8"));
  bool used, eph, valid, diff;
  ASSERT_TRUE(r.GetChannelState(6, used, eph, valid, diff));
  EXPECT_FALSE(used);
  EXPECT_TRUE(eph);
  EXPECT_FALSE(valid) << "no signal-strength field: not tracked";
  ASSERT_TRUE(r.GetChannelState(5, used, eph, valid, diff));
  EXPECT_TRUE(used);
  EXPECT_TRUE(valid);
  // Channels are looked up by PRN, not by index, and 99 has appeared in no message.
  EXPECT_FALSE(r.GetChannelState(99, used, eph, valid, diff));
}

TEST(NmeaSentences, HostileSatelliteCountsAndMessageNumbersAreRefused) {
  // Each body has one bad number: a huge or negative count, or a message number of zero, far below
  // zero or at the int limit. Four entries per message times 2147483646 would overflow an int.
  for (const QByteArray& body : {QByteArray("GPGSV,3,1,999999999,05,10,158,45"), QByteArray("GPGSV,3,1,-4,05,10,158,45"),
                                QByteArray("GPGSV,3,0,08,05,10,158,45"), QByteArray("GPGSV,3,-2147483647,08,05"),
                                QByteArray("GPGSV,3,2147483647,08,05,10,158,45")}) {
    SCOPED_TRACE(body.toStdString());
    ClockedNMEAReceiver r;
    r.feed(sentence(body));
    // 8 is the largest plausible count among the bodies, so the list may be empty or hold 8
    // entries, but never take its size from the bad numbers.
    EXPECT_LE(r.SatelliteCount(), 8);
  }
}

// An angle no sky holds (one beyond a float's range among them) is a garbled
// field: the sentence is dropped, no satellite gets an infinite angle.
TEST(NmeaSentences, SatelliteAnglesOutsideTheSkyAreRefused) {
  // 5e40 and 1e39 exceed the largest float, about 3.4e38, and would turn infinite; 91, 361 and -1
  // lie just outside the permitted ranges.
  for (const QByteArray& body : {QByteArray("GPGSV,1,1,01,05,10,5e40,45"), QByteArray("GPGSV,1,1,01,05,1e39,158,45"),
                                QByteArray("GPGSV,1,1,01,05,91,158,45"), QByteArray("GPGSV,1,1,01,05,10,361,45"),
                                QByteArray("GPGSV,1,1,01,05,10,-1,45")}) {
    SCOPED_TRACE(body.toStdString());
    ClockedNMEAReceiver r;
    r.feed(sentence(body));
    // Blank entries are accepted here, as long as the refused satellite 5 is not among them.
    for (int i = 0; i < r.SatelliteCount(); ++i) {
      int prn = 0, strength = 0;
      float azimuth = 0, elevation = 0;
      ASSERT_TRUE(r.GetSatellite(i, prn, azimuth, elevation, strength));
      EXPECT_TRUE(std::isfinite(azimuth) && std::isfinite(elevation));
      EXPECT_NE(prn, 5);
    }
  }
  ClockedNMEAReceiver r;
  // The limits themselves, 90 and 360 degrees, are accepted.
  r.feed(sentence("GPGSV,1,1,01,05,90,360,45"));
  ASSERT_EQ(r.SatelliteCount(), 1);
}

TEST(NmeaSentences, AltitudeAndErrorUnits) {
  ClockedNMEAReceiver r;
  r.feed(rmc("100000", 'A', "150305") + rmc("100001", 'A', "150305"));
  // The altitude is given in feet: 1200 * 0.3048 is 365.76 m. S and W make the angles negative.
  r.feed(sentence("GPGGA,100001,3348.452,S,11821.143,W,1,05,1.8,1200,F,-32.4,M,,"));
  double lat, lon, alt;
  ASSERT_TRUE(r.GetPosition(lat, lon, alt));
  EXPECT_NEAR(alt, 365.76, 1e-9);
  EXPECT_NEAR(lat * RadToDeg, -(33 + 48.452 / 60), 1e-12);
  EXPECT_NEAR(lon * RadToDeg, -(118 + 21.143 / 60), 1e-12);
  double h, v, s;
  EXPECT_FALSE(r.GetPositionError(h, v, s));
  r.feed(sentence("PGRME,15.0,M,22.5,M,27.0,M"));
  ASSERT_TRUE(r.GetPositionError(h, v, s));
  EXPECT_DOUBLE_EQ(h, 15.0);
  EXPECT_DOUBLE_EQ(v, 22.5);
  EXPECT_DOUBLE_EQ(s, 27.0);
  // Each value has its own unit: 10 yards are 9.144 m, and 3 with a lower-case f counts as feet,
  // 0.9144 m.
  r.feed(sentence("PGRME,10,Y,,M,3,f"));
  ASSERT_TRUE(r.GetPositionError(h, v, s));
  EXPECT_NEAR(h, 9.144, 1e-12);
  EXPECT_DOUBLE_EQ(v, 22.5) << "empty field keeps the value";
  EXPECT_NEAR(s, 0.9144, 1e-12);
}

TEST(NmeaSentences, AMalformedNumberAbandonsTheRestOfTheSentence) {
  ClockedNMEAReceiver r;
  r.feed(rmc("100000", 'A', "150305") + rmc("100001", 'A', "150305"));
  double lat0, lon0, alt0;
  // Kept so that the longitude can be shown to survive the garbled sentence.
  r.GetPosition(lat0, lon0, alt0);
  int interruptions = 0, events = 0;
  QObject::connect(&r, &TGPSReceiver::OnSignalInterrupted, [&](TGPSReceiver*) { ++interruptions; });
  QObject::connect(&r, &TGPSReceiver::OnGeodeticPosition, [&](TGPSReceiver*) { ++events; });
  // Latitude decoded, longitude garbage: the rest (speed, date) is abandoned.
  r.feed(rmc("100002", 'A', "150305", "4000.0000,N,01x22.0800,E", "099.0,180.0"));
  EXPECT_EQ(events, 1) << "the fix handling still follows";
  EXPECT_EQ(interruptions, 0) << "stored fix time is a date and the gap is short";
  double lat, lon, alt, speed, heading;
  r.GetPosition(lat, lon, alt);
  EXPECT_NEAR(lat * RadToDeg, 40.0, 1e-12);
  // Compared exactly, because the old value must be left untouched rather than computed anew.
  EXPECT_EQ(lon, lon0);
  r.GetVelocity(speed, heading);
  // Still 10 knots from the sentence before, not the 99 that follows the bad longitude.
  EXPECT_NEAR(speed, 10.0 * 1852 / 3600, 1e-12);
  // A malformed number before any date was received: the fix time is no date.
  ClockedNMEAReceiver fresh;
  QObject::connect(&fresh, &TGPSReceiver::OnSignalInterrupted, [&](TGPSReceiver*) { ++interruptions; });
  // The altitude 12a0 is the malformed number. The counter is shared with the first receiver,
  // which left it at 0, so the 1 comes from this receiver alone.
  fresh.feed(sentence("GPGGA,100001,3348.452,S,11821.143,W,1,05,1.8,12a0,M,-32.4,M,,"));
  EXPECT_EQ(interruptions, 1);
}
