// Fix judgement, interruptions, the clock-correction offer, extrapolation,
// the raw-line log and the degree-minute texts.
#include "gps/coordinatetext.h"
#include "nmeatestsupport.h"
#include "platform/settings.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <cmath>
#include <gtest/gtest.h>

using namespace wl;
using namespace wl::test;

namespace {

// Builds an RMC sentence with a fixed position, 42° 21.3871' N and 13° 22.0800' E. The time is
// hhmmss and the date ddmmyy, so the default "150305" is 15 March 2005. Since the place stays put,
// tests differ only in the time, date, speed and course they pass.
QByteArray fixAt(const QByteArray& time, const QByteArray& date = "150305", const QByteArray& speedCourse = "000.0,000.0") {
  return sentence("GPRMC," + time + ",A,4221.3871,N,01322.0800,E," + speedCourse + "," + date + ",001.4,E");
}

// A date that cannot be encoded fails the test through EXPECT_TRUE but does not stop it, because
// ASSERT macros cannot be used in a function that returns a value.
TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  TDateTime v = 0;
  EXPECT_TRUE(TryEncodeDateTime(y, mo, d, h, mi, s, ms, v));
  return v;
}

}  // namespace

TEST(GPSReceiver, StatusTextsAndDefaults) {
  EXPECT_EQ(GPSStatusText(GSNotConnected), QStringLiteral("Not Connected"));
  EXPECT_EQ(GPSStatusText(GSNotAGarmin), QStringLiteral("GPS data not Garmin proprietary"));
  EXPECT_EQ(GPSStatusText(GSDownloading), QStringLiteral("Downloading Logs"));
  TNMEAStandardGPSReceiver r;
  EXPECT_EQ(r.StatusString(), QStringLiteral("Not Connected"));
  EXPECT_EQ(r.ComNumber(), 1);
  EXPECT_EQ(r.Baud(), 4800);
  EXPECT_EQ(r.HWFlowOptions(), HwfUseRTS | HwfRequireCTS);
  EXPECT_FALSE(r.EnableDTROnOpen());
  EXPECT_EQ(r.BufferFull(), 3686);
  EXPECT_EQ(r.BufferResume(), 409);
  EXPECT_EQ(r.ToleratedInterruption(), 7);
  // Negative tolerances are raised to 0, the value that turns the interruption test off.
  r.SetToleratedInterruption(-3);
  EXPECT_EQ(r.ToleratedInterruption(), 0);
  // A margin of 0 demands exact equality, so the constant must be the very day number of 31
  // December 1989.
  EXPECT_NEAR(GarminEpoch, at(1989, 12, 31), 0);
  EXPECT_FALSE(IsReceiverDownloading());
}

TEST(GPSReceiver, GapsLongerThanTheToleranceInterruptOnce) {
  ClockedNMEAReceiver r;
  int interruptions = 0;
  QObject::connect(&r, &TGPSReceiver::OnSignalInterrupted, [&](TGPSReceiver*) { ++interruptions; });
  r.feed(fixAt("095959") + fixAt("100000"));  // the first primes
  EXPECT_EQ(interruptions, 0) << "the first fix has nothing to compare with";
  // Eight seconds after 10:00:00 is more than the default tolerance of 7, so this one fix raises
  // the event and also makes the position invalid.
  r.feed(fixAt("100008"));
  EXPECT_EQ(interruptions, 1);
  EXPECT_FALSE(r.PositionIsValid());
  // This fix is 1 s after the last one but 9 s after 10:00:00. A second event here would mean that
  // the receiver still measured from the fix before the gap.
  r.feed(fixAt("100009"));
  EXPECT_EQ(interruptions, 1) << "the gap measurement restarted";
  r.SetToleratedInterruption(0);
  // The gap is now 171 s, far above any tolerance used here, so only the setting of 0 can keep the
  // count at 1.
  r.feed(fixAt("100300"));
  EXPECT_EQ(interruptions, 1) << "0 disables the test";
}

TEST(GPSReceiver, AGapOfExactlyTheToleranceIsTolerated) {
  // Fix times in days carry rounding: a second between fixes must not read
  // as a little more than a second.
  struct Case {
    int tolerance;
    const char* next;
    int interruptions;
  };
  // The gap runs from 10:00:00 to next. Tolerances of 1 and 7 s are tried at the limit and one
  // second beyond it: 7 s against 7 is let through, 8 s against 7 is not. One second is about
  // 0.0000116 days, so a plain comparison in days could go wrong in its last digits.
  for (const Case& c : {Case{1, "100001", 0}, Case{1, "100002", 1}, Case{2, "100002", 0}, Case{7, "100007", 0},
                        Case{7, "100008", 1}}) {
    ClockedNMEAReceiver r;
    r.SetToleratedInterruption(c.tolerance);
    int interruptions = 0;
    QObject::connect(&r, &TGPSReceiver::OnSignalInterrupted, [&](TGPSReceiver*) { ++interruptions; });
    // The first two fixes are 1 s apart, which even the smallest tolerance here allows, so the
    // count depends on c.next alone.
    r.feed(fixAt("095959") + fixAt("100000") + fixAt(c.next));
    EXPECT_EQ(interruptions, c.interruptions) << c.tolerance << " s, " << c.next;
  }
}

TEST(GPSReceiver, RawDataLogKeepsTheNewestLines) {
  ClockedNMEAReceiver r;
  int updates = 0;
  QObject::connect(&r, &TGPSReceiver::OnRawDataUpdate, [&](TGPSReceiver*) { ++updates; });
  for (int i = 0; i < 30; ++i) r.AddRawDataLine(QStringLiteral("line %1\r\n").arg(i));
  EXPECT_EQ(updates, 30);
  // Stops the test on a wrong size, since front() and back() must not be called on an empty list.
  ASSERT_EQ(r.RawDataLines().size(), 24);
  EXPECT_EQ(r.RawDataLines().front(), QStringLiteral("line 6"));
  EXPECT_EQ(r.RawDataLines().back(), QStringLiteral("line 29"));
}

TEST(GPSReceiver, EveryListenerHearsEachEvent) {
  ClockedNMEAReceiver r;
  // Two listeners, as the GPS window and the trip-log recorder are; each
  // notes what it heard and from whom.
  QStringList heard;
  QObject window;
  // Held by pointer so that this listener can be destroyed in the middle of the test while the
  // receiver lives on.
  auto recorder = std::make_unique<QObject>();
  for (QObject* listener : {&window, recorder.get()}) {
    const QString name = listener == &window ? QStringLiteral("window") : QStringLiteral("recorder");
    // The listener is passed as the context object, which ties the connection to its lifetime. The
    // name is captured by value because it ends with the loop pass, whereas heard and r outlive
    // the connections and can be captured by reference.
    QObject::connect(&r, &TGPSReceiver::OnGeodeticPosition, listener, [&, name](TGPSReceiver* s) {
      heard << name + (s == &r ? QStringLiteral(" position") : QStringLiteral(" position from elsewhere"));
    });
    QObject::connect(&r, &TGPSReceiver::OnSignalInterrupted, listener, [&, name](TGPSReceiver* s) {
      heard << name + (s == &r ? QStringLiteral(" interrupted") : QStringLiteral(" interrupted from elsewhere"));
    });
  }
  r.feed(fixAt("095959") + fixAt("100000"));  // the first primes
  r.feed(fixAt("100008"));                    // too long a gap
  // Qt calls the slots in the order they were connected, so window comes before recorder each
  // time. The priming fix raises no position event, and the late fix raises the interruption first
  // and a position event after it.
  EXPECT_EQ(heard, QStringList({QStringLiteral("window position"), QStringLiteral("recorder position"),
                                QStringLiteral("window interrupted"), QStringLiteral("recorder interrupted"),
                                QStringLiteral("window position"), QStringLiteral("recorder position")}));

  // A listener that has gone away is not called; the others still are.
  heard.clear();
  // Destroying the context object makes Qt drop both of its connections.
  recorder.reset();
  r.feed(fixAt("100009") + fixAt("100010"));  // the first after the interruption primes
  EXPECT_EQ(heard, QStringList({QStringLiteral("window position")}));
}

TEST(GPSReceiver, ClockCorrectionIsOfferedOnceAboveTheTolerance) {
  struct Case {
    // Positive when the computer's clock is behind GPS time, negative when it is ahead.
    double pcLagSeconds;
    bool offered;
  };
  // The limit lies between 5.4 and 5.6 s and applies to the size of the error, whichever way the
  // clock is wrong.
  const Case cases[] = {{5.4, false}, {-5.4, false}, {5.6, true}, {-5.6, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcLagSeconds);
    ScriptedPrompts prompts;
    prompts.answer(PbYes);
    std::vector<TDateTime> setTo;
    // Takes the place of the real clock change, so the test leaves the machine's time alone and
    // records what would have been set. Returning true reports success.
    SetSystemClockSetter([&](TDateTime t, QString&) {
      setTo.push_back(t);
      return true;
    });
    ClockedNMEAReceiver r;
    r.OfferToUpdateSystemTime = true;
    // The time of the second fix, the first one only priming the receiver. The year is well ahead
    // because a date that is too early brings no offer, as the next test shows.
    const TDateTime gps = at(2030, 3, 15, 10, 0, 1);
    // Times are in days, hence the division by 86400. A lag of 5.6 s puts the receiver's clock at
    // 09:59:55.4.
    r.utcNow = gps - c.pcLagSeconds / 86400;
    r.feed(fixAt("100000", "150330") + fixAt("100001", "150330"));
    // Runs the event loop once, so that an offer queued by the fix appears before the prompts are
    // counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(prompts.requests().size(), c.offered ? 1 : 0);
    if (c.offered) {
      EXPECT_EQ(prompts.requests().front().caption, QStringLiteral("Update System Time"));
      EXPECT_TRUE(prompts.requests().front().text.startsWith(QStringLiteral("Your computer system's clock is off.")));
      // The message keeps the sign, so a clock that is 5.6 s fast is shown as "-5.6 seconds".
      EXPECT_TRUE(prompts.requests().front().text.contains(QString::asprintf("%.1f seconds", c.pcLagSeconds)));
      ASSERT_EQ(setTo.size(), 1u);
      // The new time is the real clock plus the lag, not the time in the fix: the correction is
      // applied as a difference, so time spent answering the prompt does not spoil it. The margin
      // of 1 s covers the running time of the test.
      EXPECT_NEAR((setTo.front() - NowUTC()) * 86400, c.pcLagSeconds, 1.0);
    }
    // Never again for this receiver, even after a reconnection.
    r.Disconnect();
    // Puts the clock another minute behind, so that even the case of -5.4 s is now some 55 s off.
    // If no prompt follows, it is because the first comparison settled the matter, including where
    // it led to no offer.
    r.utcNow -= 60.0 / 86400;
    r.feed(fixAt("100002", "150330") + fixAt("100003", "150330") + fixAt("100004", "150330"));
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.requests().size(), c.offered ? 1 : 0);
    // The setter is shared by the whole program and the lambda refers to setTo, which ends with
    // this pass, so it has to be removed here.
    SetSystemClockSetter(nullptr);
  }
}

TEST(GPSReceiver, NoClockCorrectionFromADateBeforeTheProgramWasBuilt) {
  ScriptedPrompts prompts;
  ClockedNMEAReceiver r;
  r.OfferToUpdateSystemTime = true;
  // A receiver with the week-number rollover fault: 19.6 years early.
  r.utcNow = NowUTC();
  // GPS counts weeks in 10 bits, so a rollover is 1024 weeks, or 7168 days. The real clock is used
  // for utcNow, which makes the difference huge and leaves the early date as the reason for making
  // no offer.
  const QDate early = QDate::currentDate().addDays(-7168);
  // Writes the date as ddmmyy with leading zeros, so 5 March 2006 becomes "050306".
  const QByteArray date = QByteArray::number(early.day()).rightJustified(2, '0') +
                          QByteArray::number(early.month()).rightJustified(2, '0') +
                          QByteArray::number(early.year() % 100).rightJustified(2, '0');
  r.feed(fixAt("100000", date) + fixAt("100001", date));
  // Shows that the fixes were accepted. Without this, an empty prompt list could just mean that
  // they had been ignored.
  ASSERT_EQ(r.Status(), GSTracking);
  QCoreApplication::processEvents();
  EXPECT_TRUE(prompts.requests().isEmpty());
}

TEST(GPSReceiver, AFailedClockChangeIsReported) {
  ScriptedPrompts prompts;
  prompts.answer(PbYes);
  SetSystemClockSetter([](TDateTime, QString& error) {
    error = QStringLiteral("Operation not permitted");
    return false;
  });
  ClockedNMEAReceiver r;
  r.OfferToUpdateSystemTime = true;
  // An hour and a second behind the second fix, so the offer is certain to be made.
  r.utcNow = at(2030, 3, 15, 9, 0, 0);
  r.feed(fixAt("100000", "150330") + fixAt("100001", "150330"));
  QCoreApplication::processEvents();
  // The first prompt is the offer, answered with yes, and the second reports the failure with the
  // setter's own error text.
  ASSERT_EQ(prompts.requests().size(), 2);
  EXPECT_TRUE(prompts.requests().at(1).text.contains(QStringLiteral("Operation not permitted")));
  SetSystemClockSetter(nullptr);
}

TEST(GPSReceiver, ExtrapolationMovesAlongTheHeadingWithinLimits) {
  struct Case {
    // Speed in knots and course in degrees, as they stand in the RMC sentence.
    const char* speedCourse;
    double secondsAfter;
    // Zero means that the fix's own position is returned. The call still succeeds in that case.
    double expectedMetres;
  };
  // 20 m/s = 38.8769 knots.
  const Case cases[] = {{"001.9438,090.0", 2.0, 0.0},     // 1.0 m/s: unchanged
                        {"038.8769,090.0", 2.0, 40.0},    // 40 m east
                        {"038.8769,000.0", 2.0, 40.0},    // 40 m north
                        {"038.8769,090.0", 60.0, 0.0},    // 1.2 km: past the limit
                        {"038.8769,090.0", -1.0, 0.0}};   // clock behind the receipt
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speedCourse << " after " << c.secondsAfter);
    ClockedNMEAReceiver r;
    r.utcNow = at(2005, 3, 15, 10, 0, 1);
    // The second fix arrives when the receiver's clock shows the same time as the fix, so the
    // seconds added below are its whole age.
    r.feed(fixAt("100000", "150305", c.speedCourse) + fixAt("100001", "150305", c.speedCourse));
    double lat0, lon0, alt0, lat, lon, alt;
    ASSERT_TRUE(r.GetPosition(lat0, lon0, alt0));
    r.utcNow += c.secondsAfter / 86400;
    ASSERT_TRUE(r.GetExtrapolatedPosition(lat, lon, alt));
    // Latitude and longitude are in radians, so multiplying by the distance from the Earth's
    // centre turns small differences into metres. The longitude part is first reduced by the
    // cosine of the latitude because meridians draw together away from the equator. A move of 40 m
    // is only about 0.0000063 radians.
    const double radius = ECEFLength(GeodeticToECEF(lat0, lon0, alt0));
    const double moved = radius * std::hypot(lat - lat0, (lon - lon0) * std::cos(lat0));
    EXPECT_NEAR(moved, c.expectedMetres, 0.05);
  }
  // Without a fix there is nothing to extrapolate from, and the call reports this by returning
  // false.
  ClockedNMEAReceiver invalid;
  double lat, lon, alt;
  EXPECT_FALSE(invalid.GetExtrapolatedPosition(lat, lon, alt));
}

TEST(GPSReceiver, DegreesAndMinutesTexts) {
  // The formatting functions take radians.
  const double d = M_PI / 180;
  EXPECT_EQ(FormatDegreesMinutes((42 + 21.4394 / 60) * d, 'N', 'S'), QString::fromUtf8("N 42\u00b0 21.4394'"));
  // A negative angle takes the second letter and loses its sign. Minutes are padded to a width of
  // seven, so 5.5 gets an extra space in front.
  EXPECT_EQ(FormatDegreesMinutes(-(77 + 5.5 / 60) * d, 'E', 'W'), QString::fromUtf8("W 77\u00b0  5.5000'"));
  // 59.99996' shows as the next degree, not as 60.0000'.
  EXPECT_EQ(FormatDegreesMinutes((96 + 59.99996 / 60) * d, 'E', 'W'), QString::fromUtf8("E 97\u00b0  0.0000'"));
  QString lonText, latText;
  // Longitude comes first here. A value of exactly zero counts as positive and gets N.
  FormatLongitudeLatitude(-0.5 * d, 0.0, lonText, latText);
  EXPECT_EQ(lonText, QString::fromUtf8("W 0\u00b0 30.0000'"));
  EXPECT_EQ(latText, QString::fromUtf8("N 0\u00b0  0.0000'"));
}

TEST(GPSReceiver, LocalAndUniversalTimesRoundTrip) {
  const TDateTime utc = at(2024, 7, 1, 12, 30, 0);
  TDateTime local = 0;
  ASSERT_TRUE(UTCToLocalTime(utc, local));
  // The margin of 1e-9 days is under a tenth of a millisecond. Comparing only the round trip keeps
  // the test independent of the machine's time zone.
  EXPECT_NEAR(LocalTimeToUTC(local), utc, 1e-9);
}

TEST(GPSReceiver, PortNumbersMapToDevicesThroughASetting) {
  TempSettingsRoot root;
  // With no setting, the device number is one less than the port number. Port 0 has no device and
  // gives an empty path.
  EXPECT_EQ(SerialPortDevicePath(1), QStringLiteral("/dev/ttyS0"));
  EXPECT_EQ(SerialPortDevicePath(0), QString());
  // An entry named after the port, in the SerialPorts section, decides the device for that port.
  SettingsStore::writeString(QStringLiteral("COM3"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("SerialPorts"));
  EXPECT_EQ(SerialPortDevicePath(3), QStringLiteral("/dev/ttyUSB0"));
}

TEST(GPSReceiver, ConnectingToAMissingPortShowsTheMessageAndStaysDisconnected) {
  TempSettingsRoot root;
  // Points the port at a device that does not exist, so that opening it must fail whatever
  // hardware the machine has.
  SettingsStore::writeString(QStringLiteral("COM7"), QStringLiteral("/dev/does-not-exist-7"), QStringLiteral("SerialPorts"));
  ScriptedPrompts prompts;
  TNMEAStandardGPSReceiver r;
  r.SetComNumber(7);
  r.Connect();
  EXPECT_EQ(r.Status(), GSNotConnected);
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests().front().text,
            QStringLiteral("Cannot connect to the GPS receiver.\nNo COM port selected, or no such COM port found."));
  EXPECT_EQ(prompts.requests().front().kind, PromptKind::Error);
}
