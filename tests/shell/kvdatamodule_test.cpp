// The data module with a fake clock, timers, balloon and windows: the GPS
// log, the crossing tone, the playback's pacing, the fan-out rule, the cycle
// timer, the balloon's states and the movie loop.
#include "shell/kvdatamodule.h"

#include "gps/gpsconnection.h"
#include "gps/gpsreceiver.h"
#include "gps/gpsview.h"
#include "gps/kinematicrun.h"
#include "gps/receiverowner.h"
#include "gps/triplogcollection.h"
#include "gps/triplogcommands.h"
#include "model/modeltestsupport.h"
#include "platform/services.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <random>
#include <stdexcept>

namespace wl {
namespace {

using test::KinematicArtery;
using test::KinematicRun;

// Time stands still until a test moves it. The three readings are independent: ms drives the
// timers' due times, utc the cycle timer line and local the computer's time in the GPS log.
struct FakeClock : KvClock {
  double ms = 0;
  TDateTime utc = 0, local = 0;
  double monotonicMilliseconds() const override { return ms; }
  TDateTime nowUTC() const override { return utc; }
  TDateTime nowLocal() const override { return local; }
};

// Fires only when the test says so, at the time it was due.
struct FakeTimer : KvTimer {
  explicit FakeTimer(std::function<void()> t, const FakeClock& c) : tick(std::move(t)), clock(c) {}
  std::function<void()> tick;
  // Held by reference, so the clock must outlive the timer; the fixture declares its clock before
  // the data module that owns the timers.
  const FakeClock& clock;
  bool active = false;
  int ms = 0;
  // Set from the fake clock at each start, so a test can set the clock to this moment, plus some
  // lateness, before it fires the timer.
  double due = 0;
  int starts = 0;
  void start(int m) override {
    active = true;
    ms = m;
    due = clock.ms + m;
    ++starts;
  }
  void stop() override { active = false; }
  bool isActive() const override { return active; }
  int interval() const override { return ms; }
  // Runs one tick as a single shot, without moving the clock. The active flag is cleared before
  // the tick, because a tick may start the timer again; cleared afterwards, that restart would be
  // lost. Firing a stopped timer fails the test and runs nothing.
  void fire() {
    ASSERT_TRUE(active);
    active = false;
    tick();
  }
};

// Stands in for the diagram windows: it answers from the fields a test fills and records the
// calls, so tests can check which window was touched and with what.
struct FakeWindows : KvWindows {
  bool exists = true;
  TDiagramForm* marker = nullptr;
  std::vector<TDiagramForm*> windows;
  struct Update {
    TDiagramForm* window;
    TTripLog* log;
    // False when the caller passed no fix, which means the marker is only to be erased; the array
    // then holds zeros.
    bool hasFix;
    std::array<double, 6> fix;
  };
  std::vector<Update> updates;
  std::vector<std::pair<TDiagramForm*, TDateTime>> moves;
  std::vector<std::pair<TDiagramForm*, bool>> hides;
  // The arrival code handed back for an update that carries a fix. Without a fix the answer is -1,
  // whatever stands here.
  int code = 0;
  bool mainWindowExists() const override { return exists; }
  TDiagramForm* markerWindow() const override { return marker; }
  // The argument is ignored: tests get exactly the list they set.
  std::vector<TDiagramForm*> diagramWindows(bool) const override { return windows; }
  // Copies the fix out of the pointer, so a test can inspect it after the caller's array is gone.
  int updateGPSMarker(TDiagramForm& w, TTripLog* log, const std::array<double, 6>* fix) override {
    updates.push_back({&w, log, fix != nullptr, fix ? *fix : std::array<double, 6>{}});
    return fix ? code : -1;
  }
  void moveCycleTimerLine(TDiagramForm& w, TDateTime now) override { moves.emplace_back(&w, now); }
  void hideCycleTimerLine(TDiagramForm& w, bool panelToo) override { hides.emplace_back(&w, panelToo); }
};

// Keeps the arguments of the last show, and hiding leaves them in place. The count of shows is
// what tells a balloon shown again from one that simply stayed up.
struct FakeBalloon : KvBalloon {
  bool shown = false;
  int shows = 0;
  QObject* control = nullptr;
  QPoint point;
  QString title, text;
  int milliseconds = 0;
  void show(QObject* c, QPoint p, const QString& t, const QString& x, int ms) override {
    shown = true;
    ++shows;
    control = c;
    point = p;
    title = t;
    text = x;
    milliseconds = ms;
  }
  void hide() override { shown = false; }
};

struct RecordingSounds : SoundPlayer {
  QStringList played;
  void play(const QString& fileName) override { played << fileName; }
};

// A receiver with a fix the test sets.
class FixReceiver : public TGPSReceiver {
public:
  double latitude = 0, longitude = 0, altitude = 0, speed = 0, heading = 0;
  TDateTime utc = 0;
  // These decide what the getters return. The values are written out even when the answer is
  // false, so a caller that ignored the result would still see plausible numbers.
  bool hasPosition = true, hasVelocity = true, hasTime = true;
  void setStatus(TGPSStatus s) { SetStatus(s); }
  bool GetPosition(double& lat, double& lon, double& alt) override {
    lat = latitude;
    lon = longitude;
    alt = altitude;
    return hasPosition;
  }
  bool GetVelocity(double& s, double& h) override {
    s = speed;
    h = heading;
    return hasVelocity;
  }
  bool GetDateTime(TDateTime& t) override {
    t = utc;
    return hasTime;
  }
};

// The playback palette as the data module sees it. A speed factor of 0 means paused.
struct FakePalette : PlaybackPaletteControl {
  int factor = 1;
  int skip = 0;
  std::vector<std::pair<bool, bool>> recording;
  int SpeedFactor() const override { return factor; }
  // Hands the skip over once and clears it, so the following tick steps normally.
  int TakePendingSkip() override { return std::exchange(skip, 0); }
  void SetRecordingMode(bool on, bool show) override { recording.emplace_back(on, show); }
};

// Wires the data module to fakes for clock, timers, windows, balloon and sounds, around a real
// receiver owner and GPS View logic. The tests fire the timers and call the module's handlers
// themselves.
struct KvDataModuleTest : test::ModelFixture {
  void SetUp() override {
    ModelFixture::SetUp();
    GPSConnectionSettings = DefaultGPSConnectionRecord();
    // Must come before the settings are applied, because the owner then builds its receiver from
    // this factory. The cast in receiver() relies on that receiver being a FixReceiver.
    RegisterGPSReceiverClass(RTNMEAStandard, [] { return std::unique_ptr<TGPSReceiver>(new FixReceiver); });
    owner.ApplyReceiverSettings(GPSConnectionSettings);
  }
  void TearDown() override {
    // Ends a playback a test left running while the data module and its timers still exist.
    TripLogs().PlayTripLog(nullptr);
    RegisterGPSReceiverClass(RTNMEAStandard, {});
    GPSConnectionSettings = DefaultGPSConnectionRecord();
    ModelFixture::TearDown();
  }
  // The index is the order in which the data module's constructor asks for its timers: playback,
  // cycle, point hint. If that order changes, the three accessors below must change with it.
  FakeTimer& timer(int i) { return *timers[size_t(i)]; }
  FakeTimer& playbackTimer() { return timer(0); }
  FakeTimer& cycleTimer() { return timer(1); }
  FakeTimer& pointTimer() { return timer(2); }
  FixReceiver& receiver() { return *static_cast<FixReceiver*>(owner.Receiver()); }

  // The receiver at a place east and north (ft) of the kinematic frame.
  void placeAt(const KinematicArtery& a, double east, double north = 0) {
    // The frame turns feet into angle offsets from its origin, so a test can think in feet along
    // the artery: placeAt(artery, -60) is 60 ft west of the origin.
    receiver().latitude = a.Frame.Latitude + a.Frame.dLatitude(north);
    receiver().longitude = a.Frame.Longitude + a.Frame.dLongitude(east);
    receiver().altitude = 0;
  }

  test::TempSettingsRoot settings;
  test::ScriptedPrompts prompts;
  RecordingSounds sounds;
  // Declared after the sounds it installs, so it is undone before they are destroyed.
  ScopedInstall soundInstalled{installSoundPlayer, &sounds};
  TGPSReceiverOwner owner;
  GPSView gps{owner};
  FakeClock clock;
  FakeWindows windows;
  FakeBalloon balloon;
  // Borrowed pointers; the data module owns the timers. The list has to be declared before the
  // module, whose constructor already fills it through the factory.
  std::vector<FakeTimer*> timers;
  TKvDataModule data{gps, clock, windows, balloon, [this](std::function<void()> tick) {
                       auto t = std::make_unique<FakeTimer>(std::move(tick), clock);
                       timers.push_back(t.get());
                       return std::unique_ptr<KvTimer>(std::move(t));
                     }};
};

// ---- GPS log -------------------------------------------------------------------

TEST_F(KvDataModuleTest, GPSLogLinesHaveFixedFormatsWhateverTheLocale) {
  GPSFixLogValues v;
  TryEncodeDateTime(2026, 3, 7, 14, 5, 9, 0, v.ComputerLocal);
  TryEncodeDateTime(2026, 3, 7, 14, 5, 8, 0, v.FixLocal);
  v.FixTimeValid = true;
  // Angles go in as radians and come out as degrees with six decimals, so 40.1234567 is rounded to
  // 40.123457.
  v.Latitude = 40.1234567 * std::numbers::pi / 180;
  v.Longitude = -105.25 * std::numbers::pi / 180;
  // The altitude is written with one decimal and without conversion: 5280.04 becomes 5280.0. The
  // speed is converted: 13.4112 m/s becomes 30.0.
  v.Altitude = 5280.04;
  v.Speed = 13.4112;  // 30 mph
  v.Heading = std::numbers::pi / 2;
  const QString expected = QStringLiteral(
      "2026-03-07\t14:05:09\t2026-03-07\t14:05:08\t40.123457\t-105.250000\t5280.0\t30.0\t90.0");
  // German writes a decimal comma. If the line were formatted through the default locale, the
  // second round would give 30,0 instead of 30.0.
  for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
    QLocale::setDefault(locale);
    EXPECT_EQ(GPSFixLogLine(v), expected) << locale.name().toStdString();
  }
  // The default locale belongs to the whole process and would otherwise carry over into later
  // tests.
  QLocale::setDefault(QLocale::c());
  // A fix time that cannot be converted keeps all nine columns.
  v.FixTimeValid = false;
  const QStringList columns = GPSFixLogLine(v).split(QLatin1Char('\t'));
  ASSERT_EQ(columns.size(), 9);
  // The text takes the date column and the time column stays empty, so the position still starts
  // at column 4.
  EXPECT_EQ(columns[2], QStringLiteral("(unavailable, not tracking)"));
  EXPECT_EQ(columns[3], QString());
  EXPECT_EQ(columns[4], QStringLiteral("40.123457"));
  EXPECT_EQ(GPSFixLogHeader().split(QLatin1Char('\t')).size(), 9);
}

TEST_F(KvDataModuleTest, GPSLogFileNameFollowsTheDocument) {
  // The extension is replaced, not added to; a document without a name logs under NoName.
  EXPECT_EQ(GPSFixLogFileName(QStringLiteral("NoName.Dgm")), QStringLiteral("NoName.GPSLog.TSV"));
  EXPECT_EQ(GPSFixLogFileName(QString()), QStringLiteral("NoName.GPSLog.TSV"));
  EXPECT_EQ(GPSFixLogFileName(QStringLiteral("/data/Main St.v2/Riverside.Dgm")),
            QStringLiteral("/data/Main St.v2/Riverside.GPSLog.TSV"));
  // Without an extension nothing is cut. The dot in the folder "Main St.v2" must not be taken for
  // the start of one.
  EXPECT_EQ(GPSFixLogFileName(QStringLiteral("/data/Main St.v2/Riverside")),
            QStringLiteral("/data/Main St.v2/Riverside.GPSLog.TSV"));
}

TEST_F(KvDataModuleTest, EachFixAppendsOneLineAfterTheHeaderOnlyWhenAllConditionsHold) {
  QTemporaryDir dir;
  KinematicArtery artery;
  DiagramFileName() = dir.filePath(QStringLiteral("Route.Dgm"));
  const QString logName = dir.filePath(QStringLiteral("Route.GPSLog.TSV"));
  bool autoLog = false;
  // Asked at the time of a fix, so changing the variable switches logging on without wiring
  // anything again.
  data.AutoLogGPS = [&] { return autoLog; };
  placeAt(artery, 100);
  receiver().speed = 10;
  TryEncodeDateTime(2026, 3, 7, 14, 5, 8, 0, receiver().utc);
  TryEncodeDateTime(2026, 3, 7, 9, 0, 0, 0, clock.local);
  receiver().setStatus(GSTracking);

  // The next three calls each leave one condition unmet: first the logging option, then the
  // connection, then the speed. The file must not even be created, so a header alone would fail
  // too.
  data.CheckIntersectionCrossing(receiver());
  EXPECT_FALSE(QFile::exists(logName)) << "without -LOGGPS";
  autoLog = true;
  receiver().setStatus(GSNotConnected);
  data.CheckIntersectionCrossing(receiver());
  EXPECT_FALSE(QFile::exists(logName)) << "not connected";
  receiver().setStatus(GSTracking);
  receiver().hasVelocity = false;
  data.CheckIntersectionCrossing(receiver());
  EXPECT_FALSE(QFile::exists(logName)) << "no speed";
  receiver().hasVelocity = true;

  data.CheckIntersectionCrossing(receiver());
  data.CheckIntersectionCrossing(receiver());
  QFile file(logName);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Lines end in CR LF. Two fixes give three lines, since the header is written only when the file
  // is started.
  const QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  file.close();
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], GPSFixLogHeader());
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2026-03-07\t09:00:00\t"))) << lines[1].toStdString();
  EXPECT_EQ(lines[1].split(QLatin1Char('\t')).size(), 9);
  // Neither the clock nor the fix moved between the two calls, so the lines are identical; a
  // repeated fix is not filtered out.
  EXPECT_EQ(lines[1], lines[2]);

  // Nothing while a log plays back.
  TTripLog* log = TripLogs().Add(KinematicRun(0, 0, 30).cruise(10).sample(artery.Frame, 1, 46000, 0));
  TripLogs().BeginPlayback(log);
  data.CheckIntersectionCrossing(receiver());
  TripLogs().BeginPlayback(nullptr);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Still the header and two lines: the call during playback added nothing.
  EXPECT_EQ(QString::fromLatin1(file.readAll()).count(QStringLiteral("\r\n")), 3);
  file.close();

  // A file that cannot be written loses the line and raises nothing.
  DiagramFileName() = dir.filePath(QStringLiteral("no such folder/Route.Dgm"));
  EXPECT_NO_THROW(data.CheckIntersectionCrossing(receiver()));
  EXPECT_TRUE(prompts.requests().isEmpty());
}

// ---- Crossing tone ---------------------------------------------------------------

TEST_F(KvDataModuleTest, CrossingSoundsOncePerIntersectionUnlessEveryCrossingIsAsked) {
  KinematicArtery artery;
  GPSConnectionSettings.Sounds = GsndCrossing;
  const QString tone = QStringLiteral("NodeCrossed.Wav");
  struct Case {
    const char* name;
    uint8_t sounds;
    std::vector<double> east;  // ft, along the arterial through its first intersection
    int tones;
  };
  // The tone needs a segment between two fixes that passes an intersection. In -60, 40, -20 the
  // first one, at 0, is passed twice, but the second pass sounds only if every crossing is asked
  // for. In -60, 40, 200, -40 the fix at 200 is more than 100 ft away, so the intersection counts
  // as new and the pass back sounds again.
  const Case cases[] = {
      {"the first fix is only stored", GsndCrossing, {0}, 0},
      {"one pass", GsndCrossing, {-60, 40}, 1},
      {"noise: back and forth within 100 ft, once", GsndCrossing, {-60, 40, -20}, 1},
      {"noise with every crossing", GsndCrossing | GsndEveryCrossing, {-60, 40, -20}, 2},
      {"beyond 100 ft the intersection is new again", GsndCrossing, {-60, 40, 200, -40}, 2},
      {"no crossing sound asked", 0, {-60, 40, -20}, 0},
      {"passing the second intersection too", GsndCrossing, {1400, 1600, 1700, 3100}, 2},
  };
  for (const Case& c : cases) {
    GPSConnectionSettings.Sounds = c.sounds;
    // Without the reset, the last fix of one case and the first of the next would form a segment
    // and could sound a tone that belongs to neither.
    data.ResetCrossingTracker();
    sounds.played.clear();
    for (double east : c.east) {
      placeAt(artery, east);
      data.CheckIntersectionCrossing(receiver());
    }
    // Counts this one file, so other sounds cannot disturb the result.
    EXPECT_EQ(sounds.played.count(tone), c.tones) << c.name;
  }
}

TEST_F(KvDataModuleTest, TrackingStartAndStopResetTheCrossingTracker) {
  KinematicArtery artery;
  GPSConnectionSettings.Sounds = GsndCrossing;
  // The GPS View reaches the tracker through this hook, which the fixture leaves unset. Stopping
  // the tracking below has to call it.
  gps.ResetCrossingTracker = [this] { data.ResetCrossingTracker(); };
  placeAt(artery, -60);
  data.CheckIntersectionCrossing(receiver());
  gps.StopGPSTracking();
  // After the reset the next fix is the first again: no segment, no tone.
  placeAt(artery, 40);
  data.CheckIntersectionCrossing(receiver());
  EXPECT_TRUE(sounds.played.filter(QStringLiteral("NodeCrossed")).isEmpty());
  // From 40 to 1400 no intersection is passed; from 1400 to 1600 one is. The single tone shows
  // that the tracker works again after its reset.
  placeAt(artery, 1400);
  data.CheckIntersectionCrossing(receiver());
  placeAt(artery, 1600);
  data.CheckIntersectionCrossing(receiver());
  EXPECT_EQ(sounds.played.count(QStringLiteral("NodeCrossed.Wav")), 1);
}

// ---- The live marker -------------------------------------------------------------

TEST_F(KvDataModuleTest, TheLiveMarkerTakesTheFixSinceTheSynchronisationAndSoundsItsArrivalCode) {
  KinematicArtery artery;
  windows.marker = artery.Diagram;
  GPSConnectionSettings.BandArrivalSounds = 1;
  TryEncodeDateTime(2026, 3, 7, 14, 0, 0, 0, CurrentPlan().SignalCycleStartTime);
  placeAt(artery, 700);
  receiver().speed = 13.4;
  receiver().heading = std::numbers::pi / 2;
  // The time is a count of days, so 87 seconds are added as a fraction of a day.
  receiver().utc = CurrentPlan().SignalCycleStartTime + 87.0 / SecondsPerDay;
  // This code, returned by the window, must select the early arrival sound.
  windows.code = 5;
  data.UpdateGPSMarker(receiver());
  ASSERT_EQ(windows.updates.size(), 1u);
  EXPECT_TRUE(windows.updates[0].hasFix);
  // Element 5 is the time since the cycle start in seconds. Near day 46000 a double resolves steps
  // of about 0.6 microseconds, so the difference is not exact, but it lies far inside this
  // tolerance.
  EXPECT_NEAR(windows.updates[0].fix[5], 87.0, 1e-3);
  EXPECT_EQ(windows.updates[0].fix[3], 13.4);
  EXPECT_EQ(sounds.played.count(QStringLiteral("EarlyArrival.Wav")), 1);
  // No fix: erased only, no sound.
  receiver().hasTime = false;
  // The window is still called, now with no fix, so that a marker drawn earlier is erased.
  data.UpdateGPSMarker(receiver());
  ASSERT_EQ(windows.updates.size(), 2u);
  EXPECT_FALSE(windows.updates[1].hasFix);
  EXPECT_EQ(sounds.played.size(), 1);
  // No window in front that takes it.
  windows.marker = nullptr;
  data.UpdateGPSMarker(receiver());
  EXPECT_EQ(windows.updates.size(), 2u);
}

TEST(MarkerWindowIndex, TheActiveDiagramElseTheFirstBelowItNotMinimised) {
  using S = MdiChildState;
  struct Case {
    const char* name;
    std::vector<S> children;  // front first
    int want;
  };
  // The flags are, in order, diagram, minimised and active. In the outline case the active child
  // at 0 is no diagram and the diagram at 1 is minimised, so the answer is 2. In the case after it
  // the diagram at 0 lies above the active child at 1 and is passed over, which gives 2 again.
  const Case cases[] = {
      {"active diagram", {{true, false, true}, {true, false, false}}, 0},
      {"active diagram even minimised (then nothing is drawn)", {{true, true, true}, {true, false, false}}, 0},
      {"active outline: the first diagram below", {{false, false, true}, {true, true, false}, {true, false, false}}, 2},
      {"diagrams above the active child do not count",
       {{true, false, false}, {false, false, true}, {true, false, false}},
       2},
      {"none active: the front one", {{true, true, false}, {true, false, false}}, 1},
      {"only minimised below", {{false, false, true}, {true, true, false}}, -1},
      {"no children", {}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(MarkerWindowIndex(c.children), c.want) << c.name;
}

// ---- Playback pacing -------------------------------------------------------------

TEST(PlaybackWaitMilliseconds, TimeSpentAndLatenessComeOffTheNextWait) {
  struct Case {
    // The gap is in seconds; the time spent and the lateness are in milliseconds.
    double gap, spent, late;
    int want;
  };
  // The wait is the gap less both corrections: 1000 - 20 - 300 = 680, and 50.4 is rounded to 50. A
  // tick that came 10 ms early lengthens the wait to 1010. The result never falls below 1, so 50 -
  // 60 gives 1, and a gap too long for an int is held at the largest int.
  const Case cases[] = {
      {1.0, 0, 0, 1000},   {1.0, 0, 300, 700},  {1.0, 20, 300, 680}, {0.0504, 0, 0, 50},
      {0.05, 60, 0, 1},    {0.05, 49, 0, 1},    {0.05, 48, 0, 2},    {1.0, 0, -10, 1010},
      {1e12, 0, 0, std::numeric_limits<int>::max()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlaybackWaitMilliseconds(c.gap, c.spent, c.late), c.want) << c.gap << " " << c.spent << " " << c.late;
}

// Adds playback to the fixture: the trip logs drive the data module's playback timer through the
// global view hooks, as the view would.
struct PlaybackTest : KvDataModuleTest {
  void SetUp() override {
    KvDataModuleTest::SetUp();
    artery = std::make_unique<KinematicArtery>();
    data.SetPlaybackPalette(&palette);
    // The hooks are global and capture this fixture, so they are installed through an object that
    // clears them again when it goes.
    installed.emplace_back(
        [this] {
          TripLogViewHooks().StopPlaybackTimer = [this] { data.StopPlaybackTimer(); };
          TripLogViewHooks().PlaybackPalette = [this](TTripLog* l) { data.PlaybackPalette(l); };
          // The frame hook goes to the test's own handler and not to the data module. Tests of the
          // markers therefore call the module's UpdatePlaybackMarkers themselves.
          TripLogViewHooks().UpdatePlaybackMarkers = [this](TTripLog*) {
            if (onFrame) onFrame();
          };
        },
        [] {
          TripLogViewHooks().StopPlaybackTimer = nullptr;
          TripLogViewHooks().PlaybackPalette = nullptr;
          TripLogViewHooks().UpdatePlaybackMarkers = nullptr;
        });
  }
  void TearDown() override {
    // The playback ends while the hooks are still set, because ending it may have to stop the
    // timer through them. Only then are they cleared.
    TripLogs().PlayTripLog(nullptr);
    installed.clear();
    KvDataModuleTest::TearDown();
  }
  // A log of points every `step` seconds.
  TTripLog* evenLog(double step, double seconds) {
    // Both ends of the span get a point: 9 seconds in steps of 1 give ten points, 3 seconds give
    // four.
    return TripLogs().Add(KinematicRun(0, 0, 30).cruise(seconds).sample(artery->Frame, step, 46000, 0));
  }
  // Made once the fixture has reset the document.
  std::unique_ptr<KinematicArtery> artery;
  FakePalette palette;
  std::function<void()> onFrame;
  std::vector<ScopedInstall> installed;
};

TEST_F(PlaybackTest, ThousandTicksStayOnTheTripTimeGrid) {
  // 60 seconds in steps of 0.0504 give about 1190 points, enough for 1000 ticks without reaching
  // the end of the log.
  TTripLog* log = evenLog(0.0504, 60);
  TripLogs().PlayTripLog(log);
  ASSERT_TRUE(playbackTimer().isActive());
  // The first wait is a full second, whatever the gap between the points.
  EXPECT_EQ(playbackTimer().interval(), 1000);
  // The fixed seed repeats the same delays on each run with the same library.
  std::mt19937 random(37);
  const double gap = TripLogs().FrameStep * SecondsPerDay;
  ASSERT_NEAR(gap, 0.0504, 1e-4);
  // A frame takes up to 90 % of the gap, about 45 ms, and the lateness is at most 3 ms. Together
  // they stay under the gap of 50.4 ms, so the schedule can always be held.
  std::uniform_real_distribution<double> busy(0, gap * 1000 * 0.9), late(0, 3);
  // Moves the clock during the tick, as slow drawing would.
  onFrame = [&] { clock.ms += busy(random); };
  double first = 0;
  for (int k = 0; k < 1000; ++k) {
    ASSERT_TRUE(playbackTimer().isActive()) << k;
    // The event loop fires the timer a little late.
    clock.ms = playbackTimer().due + late(random);
    if (k == 0) first = clock.ms;
    // The grid starts at the first tick. Were the delays not taken off the waits, some 24 ms would
    // be added per tick on average, and the limit of one gap would be broken after a few ticks.
    const double planned = first + k * gap * 1000;
    ASSERT_LT(std::abs(clock.ms - planned), gap * 1000) << "tick " << k << " drifted";
    playbackTimer().fire();
  }
  EXPECT_LT(std::abs(playbackTimer().due - (first + 1000 * gap * 1000)), gap * 1000);
  // The frame handler holds this test's random numbers: it goes with them.
  onFrame = nullptr;
}

TEST_F(PlaybackTest, PausedTheTimerStaysOffAndASkipReplacesOneStep) {
  TTripLog* log = evenLog(1.0, 60);
  TripLogs().PlayTripLog(log);
  // The first tick shows point 0, the second point 1.
  playbackTimer().fire();
  playbackTimer().fire();
  EXPECT_EQ(TripLogs().PlaybackIndex, 1);
  // The skip takes the place of the normal step and is not added to it: 1 + 16 is 17, not 18.
  palette.skip = 16;
  playbackTimer().fire();
  EXPECT_EQ(TripLogs().PlaybackIndex, 17);
  playbackTimer().fire();
  EXPECT_EQ(TripLogs().PlaybackIndex, 18) << "the skip counts once";
  // The pause takes effect at the next tick, which neither moves the index nor starts the timer
  // again.
  palette.factor = 0;
  playbackTimer().fire();
  EXPECT_EQ(TripLogs().PlaybackIndex, 18);
  EXPECT_FALSE(playbackTimer().isActive());
  // Play again: the palette's start.
  palette.factor = 1;
  data.StartPlaybackTimer(true);
  EXPECT_EQ(playbackTimer().interval(), 1000);
  playbackTimer().fire();
  EXPECT_EQ(TripLogs().PlaybackIndex, 19);
}

TEST_F(PlaybackTest, TheEndOfTheLogEndsPlaybackWithTheTimerOff) {
  TTripLog* log = evenLog(1.0, 3);
  TripLogs().PlayTripLog(log);
  // A log of 3 seconds has points 0 to 3. Four ticks show them all, and the last point stays up
  // until the fifth tick ends the playback.
  for (int k = 0; k < 4; ++k) playbackTimer().fire();
  EXPECT_EQ(TripLogs().PlaybackIndex, 3);
  playbackTimer().fire();
  EXPECT_EQ(TripLogs().PlaybackLog, nullptr);
  EXPECT_FALSE(playbackTimer().isActive());
}

TEST_F(PlaybackTest, EveryDiagramShowingThePlayedLogGetsItsMarker) {
  TTripLog* log = evenLog(1.0, 10);
  KinematicArtery other;
  // Only this diagram shows the log; the other one is in the window list to prove that it is
  // passed over.
  artery->Diagram->FShownTripLogs = {log};
  windows.windows = {other.Diagram, artery->Diagram};
  TripLogs().PlayTripLog(log);
  data.UpdatePlaybackMarkers(log);
  ASSERT_EQ(windows.updates.size(), 1u);
  EXPECT_EQ(windows.updates[0].window, artery->Diagram);
  EXPECT_EQ(windows.updates[0].log, log);
  EXPECT_FALSE(windows.updates[0].hasFix) << "before the first frame";
  // The tick moves to point 0 but updates no window here, since the frame hook is the fixture's.
  // The direct call below makes the second update.
  playbackTimer().fire();
  data.UpdatePlaybackMarkers(log);
  ASSERT_EQ(windows.updates.size(), 2u);
  ASSERT_TRUE(windows.updates[1].hasFix);
  std::array<double, 6> state;
  log->GetPointState(0, state);
  EXPECT_EQ(windows.updates[1].fix, state);
}

// ---- Cycle timer -----------------------------------------------------------------

TEST_F(KvDataModuleTest, CycleTimerRules) {
  KinematicArtery artery, second;
  windows.windows = {artery.Diagram, second.Diagram};
  clock.utc = 46000.5;

  // Without a cycle start it does not run.
  CurrentPlan().SignalCycleStartTime = 0;
  // Ticking the action without a cycle start must leave the timer off.
  data.ViewCycleTimerActionExecute(true);
  EXPECT_FALSE(cycleTimer().isActive());

  CurrentPlan().SignalCycleStartTime = 46000.25;
  data.ViewCycleTimerActionExecute(true);
  ASSERT_TRUE(cycleTimer().isActive());
  EXPECT_EQ(cycleTimer().interval(), 1000);
  cycleTimer().fire();
  ASSERT_EQ(windows.moves.size(), 2u);
  // The line is placed by UTC, not by the local time, which is still 0 in the fake clock.
  EXPECT_EQ(windows.moves[0].second, 46000.5);
  // Firing cleared the flag, so a running timer here means that the tick started it again.
  EXPECT_TRUE(cycleTimer().isActive());

  // Unticking hides every line and panel.
  data.ViewCycleTimerActionExecute(false);
  EXPECT_FALSE(cycleTimer().isActive());
  ASSERT_EQ(windows.hides.size(), 2u);
  EXPECT_TRUE(windows.hides[0].second);

  // A connected receiver stops it at the next tick and takes the lines away,
  // leaving the panel to the marker.
  windows.hides.clear();
  windows.moves.clear();
  data.ViewCycleTimerActionExecute(true);
  receiver().setStatus(GSTracking);
  // The change of status alone stops nothing; the tick notices it, hides the lines and does not
  // restart.
  cycleTimer().fire();
  EXPECT_FALSE(cycleTimer().isActive());
  EXPECT_TRUE(windows.moves.empty());
  ASSERT_EQ(windows.hides.size(), 2u);
  EXPECT_FALSE(windows.hides[0].second);
  // Put back so that the playback below is the sole reason for the next stop.
  receiver().setStatus(GSNotConnected);

  // So does a playback.
  windows.hides.clear();
  data.ViewCycleTimerActionExecute(true);
  TTripLog* log = TripLogs().Add(KinematicRun(0, 0, 30).cruise(10).sample(artery.Frame, 1, 46000, 0));
  TripLogs().BeginPlayback(log);
  cycleTimer().fire();
  EXPECT_FALSE(cycleTimer().isActive());
  EXPECT_EQ(windows.hides.size(), 2u);
  TripLogs().BeginPlayback(nullptr);

  // The cycle start taken away while it runs: the last tick hides the lines.
  windows.hides.clear();
  data.ViewCycleTimerActionExecute(true);
  CurrentPlan().SignalCycleStartTime = 0;
  cycleTimer().fire();
  EXPECT_FALSE(cycleTimer().isActive());
  EXPECT_EQ(windows.hides.size(), 2u);
}

// ---- Balloon hints ---------------------------------------------------------------

struct BalloonTest : KvDataModuleTest {
  void SetUp() override {
    KvDataModuleTest::SetUp();
    artery = std::make_unique<KinematicArtery>();
    log = TripLogs().Add(KinematicRun(0, 0, 30).cruise(10).sample(artery->Frame, 1, 46000, 0));
  }
  // Picks point 3 of the log when the mouse is at x 30, else nothing.
  TKvDataModule::PointPick pick() {
    // Like a view's hit test, this reports a hit and leaves the selected log and point behind,
    // which is where the module finds the hint to show.
    return [this](QPoint p) {
      ++picks;
      // Imitates a mouse move that arrives while the handler is still picking.
      if (rearmInPick) data.ArmTripLogPointHint(&other, QPoint(1, 1), {});
      TripLogs().SelectedLog = 0;
      TripLogs().SelectedPoint = p.x() == 30 ? 3 : -1;
      return p.x() == 30;
    };
  }
  std::unique_ptr<KinematicArtery> artery;
  TTripLog* log = nullptr;
  // Mere identities: the module has to remember and compare the controls, and the fake balloon
  // just stores the pointer.
  QObject control, other;
  int picks = 0;
  bool rearmInPick = false;
};

TEST_F(BalloonTest, ArmedThenShownWithThePointsTitleOnceForTheSamePoint) {
  DesktopPrefs.BalloonPause = 500;
  data.ArmTripLogPointHint(&control, QPoint(30, 40), pick());
  ASSERT_TRUE(pointTimer().isActive());
  EXPECT_EQ(pointTimer().interval(), 500);
  pointTimer().fire();
  QString title, text;
  log->PointHint(3, title, text);
  // Guards the comparison below, which two empty titles would also satisfy.
  ASSERT_FALSE(title.isEmpty());
  EXPECT_TRUE(balloon.shown);
  EXPECT_EQ(balloon.title, title);
  EXPECT_EQ(balloon.text, text);
  EXPECT_EQ(balloon.control, &control);
  EXPECT_EQ(balloon.point, QPoint(30, 40));
  EXPECT_EQ(balloon.milliseconds, 10000);
  EXPECT_FALSE(pointTimer().isActive());

  // The same point again is not shown again.
  data.ArmTripLogPointHint(&control, QPoint(30, 41), pick());
  pointTimer().fire();
  EXPECT_EQ(balloon.shows, 1);
  // Off the point the balloon goes; back on, it comes again.
  data.ArmTripLogPointHint(&control, QPoint(90, 40), pick());
  // Missing the point also forgets it; otherwise the return to point 3 below would count as a
  // repeat and show nothing.
  pointTimer().fire();
  EXPECT_FALSE(balloon.shown);
  data.ArmTripLogPointHint(&control, QPoint(30, 40), pick());
  pointTimer().fire();
  EXPECT_EQ(balloon.shows, 2);

  // A short pause preference means the default second.
  DesktopPrefs.BalloonPause = 20;
  data.ArmTripLogPointHint(&control, QPoint(30, 40), pick());
  EXPECT_EQ(pointTimer().interval(), 1000);
  // A pause applied from the preferences reaches the running timer at once.
  DesktopPrefs.BalloonPause = 250;
  data.BalloonPauseChanged();
  EXPECT_TRUE(pointTimer().isActive());
  EXPECT_EQ(pointTimer().interval(), 250);
  // Armed with nothing: the timer stops and the balloon goes.
  data.ArmTripLogPointHint(nullptr, QPoint());
  EXPECT_FALSE(pointTimer().isActive());
  EXPECT_FALSE(balloon.shown);
}

TEST_F(BalloonTest, SwitchedOffItShowsNothingAndHidesTheBalloon) {
  data.ArmTripLogPointHint(&control, QPoint(30, 40), pick());
  pointTimer().fire();
  ASSERT_TRUE(balloon.shown);
  DesktopPrefs.BalloonHintsOff = 1;
  // Arming with hints off hides the balloon at once, without waiting for the timer. The timer
  // itself still runs, as the fire below requires, and its tick then does not pick.
  data.ArmTripLogPointHint(&control, QPoint(30, 40), pick());
  EXPECT_FALSE(balloon.shown);
  pointTimer().fire();
  EXPECT_FALSE(balloon.shown);
  EXPECT_EQ(picks, 1) << "no pick while hints are off";
  // Nothing without a diagram.
  DesktopPrefs.BalloonHintsOff = 0;
  TripLogs().DeleteAllTripLogs();
  data.ArmTripLogPointHint(&control, QPoint(30, 40), pick());
  // The document goes between arming and the tick, so the tick has to check for a diagram again
  // before it calls the pick.
  test::ResetDocumentAndSettings();
  pointTimer().fire();
  EXPECT_EQ(picks, 1);
}

TEST_F(BalloonTest, StickyHintsSuspendArmingUntilHiddenOrClosed) {
  data.ShowStickyBalloonHint(&other, QPoint(5, 5), QStringLiteral("Main St & 3rd"));
  EXPECT_TRUE(data.StickyHint());
  EXPECT_EQ(balloon.text, QStringLiteral("Main St & 3rd"));
  // Refused while the sticky hint is up: no timer starts and the balloon stays as it is.
  data.ArmTripLogPointHint(&control, QPoint(30, 40), pick());
  EXPECT_FALSE(pointTimer().isActive());
  EXPECT_TRUE(balloon.shown);
  data.HideStickyBalloonHint();
  EXPECT_FALSE(balloon.shown);
  data.ArmTripLogPointHint(&control, QPoint(30, 40), pick());
  EXPECT_TRUE(pointTimer().isActive());

  // The other direction: a sticky hint stops a point timer that is already running, so no point
  // hint can replace it later.
  data.ShowStickyBalloonHint(&other, QPoint(5, 5), QStringLiteral("x"));
  EXPECT_FALSE(pointTimer().isActive());
  // Closing the balloon itself must end the sticky state just as hiding it does, or arming would
  // stay blocked.
  data.TripLogBalloonHintClose();
  EXPECT_FALSE(data.StickyHint());
  data.ArmTripLogPointHint(&control, QPoint(30, 40), pick());
  EXPECT_TRUE(pointTimer().isActive());
}

TEST_F(BalloonTest, ADestroyedControlCancelsAndTheHandlerIgnoresRearming) {
  {
    QObject view;
    data.ArmTripLogPointHint(&view, QPoint(30, 40), pick());
    ASSERT_TRUE(pointTimer().isActive());
    data.CancelTripLogPointHintFor(&other);
    EXPECT_TRUE(pointTimer().isActive()) << "another control cancels nothing";
  }
  // The view was destroyed at the end of the block while armed. The module must have dropped its
  // pointer and stopped the timer, or the tick would use a dead control.
  EXPECT_EQ(data.ArmedControl(), nullptr);
  EXPECT_FALSE(pointTimer().isActive());

  // While the handler picks, mouse moves do not re-arm.
  rearmInPick = true;
  data.ArmTripLogPointHint(&control, QPoint(30, 40), pick());
  pointTimer().fire();
  // The pick tried to arm the other control and was ignored; the balloon still belongs to the
  // control that was armed first.
  EXPECT_EQ(data.ArmedControl(), &control);
  EXPECT_FALSE(pointTimer().isActive());
  EXPECT_TRUE(balloon.shown);
}

// ---- Movies ----------------------------------------------------------------------

// What the writer saw, kept after the recording freed it.
struct MovieStats {
  int frameTime = -1;
  QSize size;
  bool opened = false, closed = false, saved = false;
  int frames = 0;
  // The number of frames already written at which the next one fails; -1 never matches.
  int throwAt = -1;
};

// Writes into the recorder's statistics by reference, so they can be read after the module has
// destroyed the writer.
struct FakeWriter : MovieWriter {
  explicit FakeWriter(MovieStats& s) : stats(s) {}
  MovieStats& stats;
  void SetFrameTime(int ms) override { stats.frameTime = ms; }
  void SetSize(int w, int h) override { stats.size = QSize(w, h); }
  void OpenMovie() override { stats.opened = true; }
  void AppendFrame(const QImage& image) override {
    // Checked before counting: with throwAt 2 two frames are kept and the third throws.
    if (stats.frames == stats.throwAt) throw std::runtime_error("Failed to add Frame. Err: 80044065");
    // Fails if the movie size was not set from the image that was really grabbed before the first
    // frame.
    EXPECT_EQ(image.size(), stats.size);
    ++stats.frames;
  }
  void CloseFrames() override { stats.closed = true; }
  void SaveMovie() override { stats.saved = true; }
};

struct FakeRecorder : MovieRecorder {
  bool ok = true;
  QObject* source = nullptr;
  int flags = 0;
  MovieStats stats;
  std::unique_ptr<MovieWriter> CreateWriter(const QString&) override { return std::make_unique<FakeWriter>(stats); }
  // Fills in the choice even when it answers false, so a cancelled dialog must be recognised by
  // its result and not by an empty source.
  bool RunSettingsDialog(MovieWriter&, MovieChoice& choice) override {
    choice.Source = source;
    choice.WindowFlags = flags;
    return ok;
  }
};

struct FakeCapture : MovieCapture {
  int grabs = 0;
  int deleteAt = -1;
  QObject* source = nullptr;
  std::vector<bool> maximized;
  void bringForward(QObject*, bool maximize) override { maximized.push_back(maximize); }
  // The two sizes differ so that the movie's size shows whether the window was grabbed with its
  // border or without.
  QImage grab(QObject*, bool whole) override {
    ++grabs;
    return QImage(whole ? QSize(64, 48) : QSize(40, 30), QImage::Format_RGB32);
  }
  std::function<void()> onEvents;
  // The recording loop calls this between frames, so here a test can close the source window or
  // the document in the middle of a recording.
  void processEvents() override {
    if (grabs == deleteAt) delete source;
    if (onEvents) onEvents();
  }
  bool quitting() const override { return false; }
};

struct MovieTest : PlaybackTest {
  void SetUp() override {
    PlaybackTest::SetUp();
    data.SetMovieRecorder(&recorder);
    data.SetMovieCapture(&capture);
    installed.emplace_back(
        [this] {
          TripLogViewHooks().RecordPlaybackMovie = [this](const QString& f) { return data.RecordPlaybackMovie(f); };
        },
        [] { TripLogViewHooks().RecordPlaybackMovie = nullptr; });
  }
  FakeRecorder recorder;
  FakeCapture capture;
};

TEST_F(MovieTest, TheLoopWritesEveryFrameOfThePlaybackAtTheGrabbedSize) {
  TTripLog* log = evenLog(1.0, 9);  // ten points a second apart
  QObject window;
  recorder.source = &window;
  recorder.flags = MWFMaximize | MWFShowPalette;
  // Goes through the log and its hook into the data module, the same way as an export does.
  EXPECT_TRUE(log->RecordPlaybackMovie(QStringLiteral("run.avi")));
  const MovieStats& s = recorder.stats;
  // The points are a second apart, so each frame lasts 1000 ms and the movie plays in real time.
  EXPECT_EQ(s.frameTime, 1000);
  EXPECT_EQ(s.size, QSize(40, 30));
  EXPECT_TRUE(s.opened && s.closed && s.saved);
  EXPECT_EQ(s.frames, 11) << "before the first point, then each of the ten points";
  EXPECT_EQ(capture.grabs, 11);
  EXPECT_EQ(capture.maximized, std::vector<bool>{true});
  // Recording mode goes on with the palette shown and is switched off at the end, so the palette
  // is not left in it.
  EXPECT_EQ(palette.recording, (std::vector<std::pair<bool, bool>>{{true, true}, {false, false}}));
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].text, QStringLiteral("Finished creating movie of Trip Log playback."));
  EXPECT_EQ(prompts.requests()[0].helpContext, 200);
  EXPECT_EQ(TripLogs().PlaybackLog, nullptr);

  // With the border the whole window is grabbed.
  prompts.clear();
  // The recorder outlives a recording, so its counts would otherwise add up over both runs.
  recorder.stats = {};
  recorder.flags = MWFIncludeBorder;
  EXPECT_TRUE(log->RecordPlaybackMovie(QStringLiteral("run.avi")));
  EXPECT_EQ(recorder.stats.size, QSize(64, 48));
  EXPECT_EQ(recorder.stats.frames, 11);
}

TEST_F(MovieTest, CancelWritesAndShowsNothing) {
  TTripLog* log = evenLog(1.0, 9);
  QObject window;
  recorder.source = &window;
  recorder.ok = false;
  EXPECT_FALSE(log->RecordPlaybackMovie(QStringLiteral("run.avi")));
  EXPECT_EQ(capture.grabs, 0);
  EXPECT_TRUE(prompts.requests().isEmpty());
  // The palette must not enter recording mode before the dialog is accepted.
  EXPECT_TRUE(palette.recording.empty());
  // No source chosen: the same.
  recorder.ok = true;
  recorder.source = nullptr;
  EXPECT_FALSE(log->RecordPlaybackMovie(QStringLiteral("run.avi")));
  EXPECT_TRUE(prompts.requests().isEmpty());
}

TEST_F(MovieTest, ClosingTheSourceHalfWayKeepsTheFramesSoFar) {
  TTripLog* log = evenLog(1.0, 9);
  // On the heap because the capture deletes it during the recording.
  auto* window = new QObject;
  recorder.source = window;
  capture.source = window;
  // The window goes after the fourth grab. That frame is already in hand and is still written,
  // which makes four frames; the loop then ends and the movie is saved as a success.
  capture.deleteAt = 4;
  EXPECT_TRUE(log->RecordPlaybackMovie(QStringLiteral("run.avi")));
  EXPECT_EQ(capture.grabs, 4);
  EXPECT_EQ(recorder.stats.frames, 4);
  EXPECT_TRUE(recorder.stats.saved);
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].text, MovieFinishedText());
}

TEST_F(MovieTest, ClosingTheDocumentHalfWayEndsTheLoopAndTheExport) {
  TTripLog* log = evenLog(1.0, 9);
  TTripLog* next = evenLog(1.0, 9);
  QObject window;
  recorder.source = &window;
  // File > Close while the loop turns: the logs go with the document.
  capture.onEvents = [this] {
    // Deletes the log that is being recorded and the one waiting after it. From here on neither
    // pointer may be used, by the loop or by the export.
    if (capture.grabs == 3) TripLogs().DeleteAllTripLogs();
  };
  int chosen = 0;
  ScopedInstall chooser(installTripLogFileChooser, [&chosen](const TripLogFileRequest&) {
    // Counts the logs that got as far as the file dialog.
    ++chosen;
    return QStringList{QStringLiteral("run.avi")};
  });
  ExportTripLogs({log, next}, {});
  EXPECT_EQ(chosen, 1) << "the second log went with the document";
  // The three frames taken before the close are kept and saved.
  EXPECT_EQ(recorder.stats.frames, 3);
  EXPECT_TRUE(recorder.stats.saved);
  EXPECT_EQ(TripLogs().Count(), 0);
  EXPECT_EQ(TripLogs().PlaybackLog, nullptr);
}

TEST_F(MovieTest, AWriterErrorIsShownAndEndsTheRecording) {
  TTripLog* log = evenLog(1.0, 9);
  QObject window;
  recorder.source = &window;
  // Two frames are written and the third throws. The exception must not leave the module: it
  // becomes an error box with the writer's own text, and the recording answers false.
  recorder.stats.throwAt = 2;
  EXPECT_FALSE(log->RecordPlaybackMovie(QStringLiteral("run.avi")));
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].text, QStringLiteral("Failed to add Frame. Err: 80044065"));
  EXPECT_EQ(prompts.requests()[0].kind, PromptKind::Error);
  // An error must also take the palette out of recording mode and end the playback, as a normal
  // finish does.
  EXPECT_EQ(palette.recording.back(), std::make_pair(false, false));
  EXPECT_EQ(TripLogs().PlaybackLog, nullptr);
}

TEST_F(MovieTest, WithoutARecorderNothingIsRecordedOrAsked) {
  TTripLog* log = evenLog(1.0, 9);
  data.SetMovieRecorder(nullptr);
  // The GPS View's Export as "AVI Movie (*.AVI)".
  ScopedInstall chooser(installTripLogFileChooser,
                        [](const TripLogFileRequest&) { return QStringList{QStringLiteral("/tmp/run.AVI")}; });
  // The chosen extension asks for a movie, but with no recorder set the export passes over it
  // silently: no box, no grab and no playback left running.
  ExportTripLogs({log}, {});
  EXPECT_TRUE(prompts.requests().empty());
  EXPECT_EQ(capture.grabs, 0);
  EXPECT_EQ(TripLogs().PlaybackLog, nullptr);
}

}  // namespace
}  // namespace wl
