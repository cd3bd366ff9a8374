// The GPS View's class procedures with the window closed: receiver creation
// through the owner, the tracking sound once per transition, the sky plot's
// places and colours, the channel list, the action captions and the
// synchronisation of the cycle clock.
#include "gps/earthmatereceiver.h"
#include "gps/garminreceiver.h"
#include "gps/gpsview.h"

#include "gps/nmeareceiver.h"
#include "gps/receiverowner.h"
#include "gps/triplogcollection.h"
#include "model/modeltestsupport.h"
#include "model/movementnames.h"
#include "model/offsets.h"
#include "nmeatestsupport.h"
#include "platform/services.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <numbers>

namespace wl {
namespace {

// Runs GPSView and its helper functions without a window, with a recording sound player, scripted
// prompts and a receiver whose data the tests supply. A fake receiver gets into the view by the
// normal path: it is registered as the class of a receiver type, the type is stored in the
// settings, and ApplyReceiverSettings has the owner make it. The store step matters, because with
// the window closed the view reads the record from there. The drawing and caption functions take a
// receiver directly. The last fixture builds one artery with a two-phase signal and measures how
// far before the present the view puts the cycle start.
struct RecordingSounds : SoundPlayer {
  // Holds the files started, in order. Stops are not recorded, so a call that merely silences a
  // sound leaves no trace here.
  QStringList played;
  void play(const QString& fileName) override { played << fileName; }
};

// A receiver whose status, satellites and channel states the test sets.
class FakeReceiver : public TGPSReceiver {
public:
  struct Satellite {
    int prn;
    float azimuth, elevation;  // radians
    int strength;
    // With hasState false the satellite is in the sky list but has no channel, and the three flags
    // after it are not looked at.
    bool hasState, used, ephemeris, valid;
  };
  std::vector<Satellite> satellites;
  // Gives the tests a public way to the base class's SetStatus.
  void setStatus(TGPSStatus s) { SetStatus(s); }
  int SatelliteCount() const override { return int(satellites.size()); }
  // The index is not checked; a caller must keep it below SatelliteCount.
  bool GetSatellite(int i, int& prn, float& azimuth, float& elevation, int& strength) const override {
    const Satellite& s = satellites[size_t(i)];
    prn = s.prn;
    azimuth = s.azimuth;
    elevation = s.elevation;
    strength = s.strength;
    return true;
  }
  // Looks up by satellite number, not by index. For an unknown number or a satellite without a
  // state it returns false and leaves the four results untouched, so a caller may read them only
  // after true.
  bool GetChannelState(int prn, bool& used, bool& ephemeris, bool& valid, bool& differential) const override {
    for (const Satellite& s : satellites)
      if (s.prn == prn && s.hasState) {
        used = s.used;
        ephemeris = s.ephemeris;
        valid = s.valid;
        differential = false;
        return true;
      }
    return false;
  }
};

// The member order matters: the view is built on the owner, and both go before the prompts and the
// settings root they work with.
struct GPSViewTest : test::ModelFixture {
  void SetUp() override {
    ModelFixture::SetUp();
    GPSConnectionSettings = DefaultGPSConnectionRecord();
  }
  // The registered classes are global and outlive the fixture. Garmin and Earthmate are the two
  // types that tests here replace; the NMEA class is left alone.
  void TearDown() override {
    // The program's own classes come back for the next test.
    RegisterGPSReceiverClass(RTGarmin, [] { return std::unique_ptr<TGPSReceiver>(new TGarminGPSReceiver); });
    RegisterGPSReceiverClass(RTEarthmate, [] { return std::unique_ptr<TGPSReceiver>(new TEarthmateGPSReceiver); });
    GPSConnectionSettings = DefaultGPSConnectionRecord();
    ModelFixture::TearDown();
  }
  test::TempSettingsRoot settings;
  test::ScriptedPrompts prompts;
  RecordingSounds sounds;
  // Declared after the recorder, so it is destroyed first and the program is not left with a
  // player that no longer exists.
  ScopedInstall soundInstalled{installSoundPlayer, &sounds};
  TGPSReceiverOwner owner;
  GPSView view{owner};
};

TEST_F(GPSViewTest, ApplyReceiverSettingsMakesTheReceiverOfTheStoredType) {
  std::vector<TGPSReceiver*> replaced;
  QObject::connect(&owner, &TGPSReceiverOwner::receiverReplaced, [&](TGPSReceiver* r) { replaced.push_back(r); });
  view.ApplyReceiverSettings();
  // The default record names the NMEA type, so the first receiver is of that class.
  ASSERT_NE(dynamic_cast<TNMEAStandardGPSReceiver*>(view.Receiver()), nullptr);
  EXPECT_TRUE(view.Receiver()->OfferToUpdateSystemTime);
  EXPECT_EQ(view.Receiver()->SecondsTolerance, 5u);
  EXPECT_EQ(replaced.size(), 1u);

  // The window is closed: the record is read from the settings again.
  RegisterGPSReceiverClass(RTGarmin, [] { return std::unique_ptr<TGPSReceiver>(new FakeReceiver); });
  TGPSConnectionRecord stored = DefaultGPSConnectionRecord();
  stored.ReceiverType = RTGarmin;
  stored.ToleratedInterruption = 0;
  GPSConnectionSettings = stored;
  StoreGPSConnectionSettings();
  // The global record goes back to NMEA while the store says Garmin. Getting the fake receiver
  // then proves that the store was read, not the record in memory.
  GPSConnectionSettings = DefaultGPSConnectionRecord();
  view.ApplyReceiverSettings();
  ASSERT_NE(dynamic_cast<FakeReceiver*>(view.Receiver()), nullptr);
  EXPECT_EQ(view.Receiver()->ToleratedInterruption(), 1) << "0 seconds count as 1";
  // One signal for each receiver made so far.
  EXPECT_EQ(replaced.size(), 2u);

  // A type without a class.
  RegisterGPSReceiverClass(RTEarthmate, {});
  // The class registered for this type is now an empty function, so nothing can be created.
  GPSConnectionSettings.ReceiverType = RTEarthmate;
  StoreGPSConnectionSettings();
  // Starting goes through the stored settings too. With no class for the type, the earlier
  // receiver is gone, none takes its place and the user gets one message.
  view.StartGPSTracking();
  EXPECT_EQ(view.Receiver(), nullptr);
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_TRUE(prompts.requests()[0].text.contains(QStringLiteral("not available yet")));
  EXPECT_EQ(TrackingActionCaption(view.Receiver()).Text, QStringLiteral("&Start GPS Tracking"));
}

TEST_F(GPSViewTest, TheTrackingSoundPlaysOncePerTransitionToTracking) {
  RegisterGPSReceiverClass(RTGarmin, [] { return std::unique_ptr<TGPSReceiver>(new FakeReceiver); });
  GPSConnectionSettings.ReceiverType = RTGarmin;
  StoreGPSConnectionSettings();
  view.ApplyReceiverSettings();
  auto* fake = dynamic_cast<FakeReceiver*>(view.Receiver());
  ASSERT_TRUE(fake);
  // Tracking is entered twice, at the third and the seventh status. The repeats in between stand
  // for further updates during one spell of tracking and must stay silent.
  const TGPSStatus statuses[] = {GSPolling, GSSearchingForFix, GSTracking, GSTracking, GSTracking,
                                 GSSearchingForFix, GSTracking, GSTracking};
  for (TGPSStatus s : statuses) {
    fake->setStatus(s);
    // The view learns of a status only through this call, so it follows each change; skipping one
    // could hide a transition.
    view.ShowReceiverStatus();
  }
  EXPECT_EQ(sounds.played, QStringList(2, QStringLiteral("TrackingStarted.Wav")));

  sounds.played.clear();
  // Clears the tracking bit alone. The cast brings the complement, which is computed as an int,
  // back to the width of the field.
  GPSConnectionSettings.Sounds &= uint8_t(~GsndTracking);
  fake->setStatus(GSPolling);
  view.ShowReceiverStatus();
  fake->setStatus(GSTracking);
  view.ShowReceiverStatus();
  // Code 1 is the stopped cue. A direct call obeys the box as well, not just the automatic cue.
  view.PlayTrackingSound(1);
  EXPECT_TRUE(sounds.played.isEmpty()) << "the tracking sounds are off";

  GPSConnectionSettings.Sounds |= GsndTracking;
  view.PlayTrackingSound(1);
  GPSConnectionSettings.BandArrivalSounds = 1;
  // Eight codes give four files. The other four start nothing, whatever they may stop.
  for (int kind = 0; kind <= 7; ++kind) view.PlayBandArrivalSound(kind);
  EXPECT_EQ(sounds.played, (QStringList{QStringLiteral("TrackingStopped.Wav"), QStringLiteral("TooLateArrival.Wav"),
                                         QStringLiteral("LateArrival.Wav"), QStringLiteral("EarlyArrival.Wav"),
                                         QStringLiteral("TooEarlyArrival.Wav")}));
}

TEST_F(GPSViewTest, SkyPlotPlacesAndColoursTheSatellites) {
  constexpr double pi = std::numbers::pi;
  FakeReceiver r;
  // In a 200 x 100 box the radius is (pi/2 - elevation) x 200 / pi.
  r.satellites = {
      {1, 0.0f, float(pi / 2), 40, true, true, true, true},          // zenith, used: green in the middle
      {2, float(pi / 2), 0.0f, 40, true, false, true, true},         // east horizon, ephemeris: yellow
      {3, float(pi), float(pi / 4), 30, true, false, false, true},   // south at 45 degrees, measured: red
      {4, float(3 * pi / 2), float(pi / 4), 0, true, false, false, false},  // west, nothing: grey
      {5, 0.0f, 0.0f, 0, false, false, false, false},                // no channel state: grey
  };
  struct Expected {
    int x, y;
    SkyDotColour colour;
  };
  // Worked for satellite 3: radius (pi/2 - pi/4) x 200 / pi = 50, and azimuth pi points down, so y
  // = 50 + 50 = 100. The width sets the scale in both directions and nothing is clipped: satellite
  // 5 has radius 100 and lands at y = 50 - 100 = -50, above the box.
  const Expected expected[] = {{100, 50, SkyDotColour::Green},
                               {200, 50, SkyDotColour::Yellow},
                               {100, 100, SkyDotColour::Red},
                               {50, 50, SkyDotColour::Grey},
                               {100, -50, SkyDotColour::Grey}};
  // The first flag that holds decides the colour, in the order used, ephemeris, valid: satellite 2
  // is valid as well, yet yellow and not red.
  const std::vector<SkyPlotDot> dots = SkyPlotDots(r, 200, 100);
  ASSERT_EQ(dots.size(), std::size(expected));
  for (size_t i = 0; i < dots.size(); ++i) {
    EXPECT_EQ(dots[i].X, expected[i].x) << i;
    EXPECT_EQ(dots[i].Y, expected[i].y) << i;
    EXPECT_EQ(dots[i].Colour, expected[i].colour) << i;
    EXPECT_EQ(dots[i].Prn, int(i) + 1);
  }
  // A heading and four lines for five satellites: the fifth has no channel state and is left out,
  // although it has a dot. N, E and T stand for used, ephemeris and valid, with a dash where the
  // flag is false.
  EXPECT_EQ(ChannelSummaryLines(r),
            (QStringList{QStringLiteral("No. Stat. dB"), QStringLiteral("  1 NET-  40"), QStringLiteral("  2 -ET-  40"),
                         QStringLiteral("  3 --T-  30"), QStringLiteral("  4 ----   0")}));
}

TEST_F(GPSViewTest, AnNMEASatelliteWithSignalButNotUsedIsYellow) {
  test::ClockedNMEAReceiver r;
  // In the first sentence satellite 7 is at elevation 45, azimuth 90, strength 42, and satellite 9
  // at elevation 30, azimuth 180 with the strength left empty. The second lists 9 alone as used.
  r.feed(test::sentence("GPGSV,1,1,02,07,45,090,42,09,30,180,") + test::sentence("GPGSA,A,3,09,,,,,,,,,,,,2.0,1.0,1.5"));
  const std::vector<SkyPlotDot> dots = SkyPlotDots(r, 100, 100);
  ASSERT_EQ(dots.size(), 2u);
  EXPECT_EQ(dots[0].Prn, 7);
  EXPECT_EQ(dots[0].Colour, SkyDotColour::Yellow) << "signal strength, not in the used list";
  EXPECT_EQ(dots[0].X, 75);  // east at 45 degrees: a quarter of the width from the middle
  EXPECT_EQ(dots[0].Y, 50);
  EXPECT_EQ(dots[1].Prn, 9);
  // Being in the used list is enough for green, even with no strength reported.
  EXPECT_EQ(dots[1].Colour, SkyDotColour::Green);
}

TEST_F(GPSViewTest, TheHeadingArrowPointsAlongTheHeading) {
  // The tip is the arrow's first point: up for 0, right for east.
  const std::vector<QPointF> north = HeadingArrow(0.0, 100, 100);
  EXPECT_NEAR(north[0].x(), 50, 1e-9);
  // y grows downwards, so a small y is near the top of the box. The heading is in radians and
  // turns clockwise, which puts east at pi/2.
  EXPECT_LT(north[0].y(), 10);
  const std::vector<QPointF> east = HeadingArrow(std::numbers::pi / 2, 100, 100);
  EXPECT_GT(east[0].x(), 90);
  EXPECT_NEAR(east[0].y(), 50, 1e-9);
}

TEST_F(GPSViewTest, ActionCaptionsFollowTheStatusAndTheLogging) {
  FakeReceiver r;
  EXPECT_EQ(TrackingActionCaption(nullptr), (GPSActionCaption{QStringLiteral("&Start GPS Tracking"), 39, true}));
  // The flag at the end tells whether the action is available: without a receiver tracking can be
  // started but logging cannot.
  EXPECT_EQ(LoggingActionCaption(nullptr, false), (GPSActionCaption{QStringLiteral("Start &Logging Trips"), 37, false}));
  r.setStatus(GSSearchingForFix);
  // The caption turns to Stop while the receiver is still searching; it follows whether the
  // receiver is at work, not whether it has a fix.
  EXPECT_EQ(TrackingActionCaption(&r), (GPSActionCaption{QStringLiteral("&Stop GPS Tracking"), 40, true}));
  EXPECT_FALSE(LoggingActionCaption(&r, false).Enabled) << "logging waits for a fix";
  r.setStatus(GSTracking);
  EXPECT_EQ(LoggingActionCaption(&r, false), (GPSActionCaption{QStringLiteral("Start &Logging Trips"), 37, true}));
  EXPECT_EQ(LoggingActionCaption(&r, true), (GPSActionCaption{QStringLiteral("Stop &Logging Trips"), 38, true}));
}

// ---- Synchronising the cycle clock ---------------------------------------------------

struct CycleClockTest : GPSViewTest {
  TDiagramForm* artery = nullptr;
  IntersectionLink* node = nullptr;
  void SetUp() override {
    GPSViewTest::SetUp();
    // With a cycle of 100 s one percent of offset or split is one second, so the expected times
    // below can be read straight from the percentages.
    NetworkTimingPlans()[0].CycleLength = 100;
    artery = addArterial(QStringLiteral("Main Street"), ORNorth, 2);
    node = IntersectionAt(artery, 2);
    // Two phases: the arterial's through movements for 60 %, the cross
    // street's for 40 %; no left turns, no pedestrians.
    IntersectionRecord& rec = node->Parameters().Record;
    rec.Orientation = 0;
    rec.OffsetReferencePoint = 0;
    IntersectionTimingRecord& t = *node->Parameters().Timing(0);
    t.Offset = 10;
    t.AdjustedCycle = 0;
    // Approaches 0 and 1 belong to the artery, 2 and 3 to the cross street. The splits are first
    // all set to zero and then the through split is filled in; the other order would wipe it out.
    for (int a = 0; a < ApproachCount; ++a) {
      t.Approaches[a].LeftTurnPhasing = 0;
      t.Approaches[a].PedestrianPhasing = 0;
      for (int m = 0; m < MovementCount; ++m) t.Approaches[a].Splits[m].Split = 0;
      t.Approaches[a].Splits[MVThrough].Split = a < 2 ? 60 : 40;
      PhaseMovementRecord& through = rec.Approaches[a].Movements[MVThrough];
      through.FlashingDontWalk = 0;
      through.Yellow = 4;
      // Yellow and all red together take the last 5 s of the split, which is where the yellow and
      // red cases below get their times.
      through.AllRed = 1;
    }
    NetworkTimingPlanRecord& plan = CurrentPlan();
    plan.SynchronizedArtery = 0;
    // Index 1 is the signal fetched above as number 2: what the tests change through node must
    // show in the clock.
    plan.SynchronizedIntersection = 1;
    plan.SynchronizedMovement = MVThrough;
  }
  // The phase start is 0 for green, 2 for yellow and 3 for the all red. The movement goes back to
  // through unless it is given, so a case does not inherit it from an earlier one.
  void choose(int direction, int phaseStart, int movement = MVThrough) {
    CurrentPlan().SynchronizedDirection = uint8_t(direction);
    CurrentPlan().SynchronizedIndication = uint8_t(phaseStart);
    CurrentPlan().SynchronizedMovement = uint8_t(movement);
  }
  // Seconds from the cycle start to the synchronisation, with the GPS
  // receiver off (the PC clock).
  double secondsBeforeNow() {
    // The view reads the clock somewhere inside the call. The middle of a reading before and one
    // after is off by at most half the duration of the call.
    const TDateTime before = NowUTC();
    view.UpdateCycleClock();
    const TDateTime after = NowUTC();
    const double start = CurrentPlan().SignalCycleStartTime;
    // Catches a start time that was not stored at all.
    EXPECT_GT(start, 0.0);
    // The chosen phase is taken to begin now, so the cycle began as long ago as the phase lies
    // into it. Times are in days, hence the factor 86400.
    return ((before + after) / 2 - start) * 86400.0;
  }
};

TEST_F(CycleClockTest, TheCycleStartsAtTheChosenPhaseOfTheChosenSignal) {
  struct Case {
    const char* what;
    int direction, phaseStart, adjustedCycle;
    double seconds;  // worked out from the offset and the splits
  };
  // The half cycle worked out: 10 % and 60 % of 50 s are 5 s and 30 s, so the split ends at 35 s
  // and its yellow begins 5 s earlier, at 30. In percent of 50 s those 5 s are 10, which is why
  // the clearances are doubled.
  const Case cases[] = {
      // Northbound through (approach 0) starts at the offset: 10 % of 100 s.
      {"northbound green", ORNorth, 0, 0, 10},
      {"southbound green", ORSouth, 0, 0, 10},
      // Its yellow: 60 % later less the 5 s of yellow and all red.
      {"northbound yellow", ORNorth, 2, 0, 10 + 60 - 5},
      {"northbound red", ORNorth, 3, 0, 10 + 60 - 1},
      // The cross street (west- and eastbound under a northward artery)
      // starts after the arterial's 60 %.
      {"westbound green", ORWest, 0, 0, 70},
      {"eastbound green", OREast, 0, 0, 70},
      // Its all red ends the cycle: 10 + 100 - 1 wraps to 9.
      {"westbound red", ORWest, 3, 0, 9},
      // A half cycle of 50 s: percent of 50 s, clearances count double.
      {"half cycle, northbound yellow", ORNorth, 2, 1, (10 + 60 - 5 * 2) * 0.5},
  };
  for (const Case& c : cases) {
    // Set anew for each case, so the half cycle does not carry over to others if cases are added
    // or moved.
    node->Parameters().Timing(0)->AdjustedCycle = uint8_t(c.adjustedCycle);
    choose(c.direction, c.phaseStart);
    EXPECT_NEAR(secondsBeforeNow(), c.seconds, 0.05) << c.what;
  }
  EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(CycleClockTest, AnUnorientedArteryOrAMissingPhaseWarns) {
  // Zero means that no orientation has been given; without one, a compass direction cannot be
  // matched to an approach.
  artery->ArterialParms().Orientation = 0;
  choose(ORNorth, 0);
  CurrentPlan().SignalCycleStartTime = 1234;
  // The answer is queued first, because the message comes up inside the call that follows.
  prompts.answer(PbOk);
  view.UpdateCycleClock();
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].text,
            QStringLiteral("You must specify the arterial orientation (North, South, etc.) for Main Street before you "
                           "can synchronize to the clock of a signal along that artery."));
  EXPECT_EQ(prompts.requests()[0].helpContext, 199);
  EXPECT_EQ(CurrentPlan().SignalCycleStartTime, 1234) << "nothing is stored";

  artery->ArterialParms().Orientation = ORNorth;
  // SetUp turned pedestrian phasing off on the four approaches, so this movement has no phase at
  // the signal.
  choose(ORNorth, 0, MVPedestrian);
  prompts.clear();
  prompts.answer(PbOk);
  // The measuring function makes the call that warns. Unlike the missing orientation, this case
  // does store a time: the cycle starts now, 0 s ago.
  EXPECT_NEAR(secondsBeforeNow(), 0.0, 0.05) << "the network-wide reference time";
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].text,
            QStringLiteral("There is no %1 phase at %2 of \"Main Street\".\r\nSynchronizing to the network-wide "
                           "reference time (the zero-offset point) instead.")
                .arg(DescribeMovement(artery->ArterialParms(), node->Parameters().Record, 0, false, MVPedestrian),
                     IntersectionDisplayName(node->Parameters())));
}

TEST_F(CycleClockTest, WithoutADiagramTheClockIsStoredUnchanged) {
  // The single artery has index 0, so 5 finds none. choose does not touch this field, which is why
  // it may be set beforehand.
  CurrentPlan().SynchronizedArtery = 5;
  choose(ORNorth, 0);
  // As with a missing phase the cycle starts now, but no message appears, and the stored time
  // leaves the document with a change to save.
  EXPECT_NEAR(secondsBeforeNow(), 0.0, 0.05);
  EXPECT_TRUE(prompts.requests().isEmpty());
  EXPECT_FALSE(DiagramSaved());
}

}  // namespace
}  // namespace wl
