// The collection at work: a real receiver capture recorded live, the
// automatic save, splitting at a point, playback frame by frame, and the
// timing-plan sets of every log kept in step with the plans.
#include "gps/gpsconnection.h"
#include "gps/gpsreceiver.h"
#include "gps/kinematicrun.h"
#include "gps/triplogcollection.h"
#include "model/documentfixture.h"
#include "model/timingplans.h"
#include "platform/services.h"
#include "nmeatestsupport.h"
#include "support/testsupport.h"
#include "gps/triplogsections.h"

#include <gtest/gtest.h>
#include <QFileInfo>
#include <cmath>

namespace wl {
namespace {

using test::KinematicRun;

struct RecordingHost : TripLogCollectionHost {
  std::vector<int> savedAtPoints;  // points of the last log at each save
  int fileNews = 0;
  bool saveDocument() override {
    savedAtPoints.push_back(int(TripLogs().TripLogAt(TripLogs().Count() - 1)->Points.size()));
    return true;
  }
  void fileNew() override { ++fileNews; }
  bool mainWindowExists() override { return true; }
};

// A receiver that moves for 10 readings a second apart and then stands.
struct StandingReceiver : TGPSReceiver {
  int second = 0;
  QString trackName;
  bool GetPosition(double& lat, double& lon, double& alt) override {
    lat = 0.6;
    lon = -1.8 + std::min(second, 10) * 2e-6;
    alt = 100;
    return true;
  }
  bool GetVelocity(double& speed, double& heading) override {
    speed = second < 10 ? 12.0 : 0.0;
    heading = 1.5;
    return true;
  }
  bool GetDateTime(TDateTime& utc) override {
    utc = 45500.25 + second / 86400.0;
    return true;
  }
  QString GetTrackName() const override { return trackName; }
};

struct RecordingSounds : SoundPlayer {
  QStringList played;
  void play(const QString& fileName) override { played << QFileInfo(fileName).fileName(); }
};

class TripLogRecordingTest : public test::DocumentTest {
protected:
  void SetUp() override {
    test::DocumentTest::SetUp();
    installed = std::make_unique<ScopedInstall>(installTripLogCollectionHost, &host);
    GPSConnectionSettings = DefaultGPSConnectionRecord();
  }
  void TearDown() override {
    TripLogs().DeleteAllTripLogs();
    installed.reset();
    test::DocumentTest::TearDown();
  }
  // Replays a capture through the receiver; every fix goes to the collection.
  void replay(test::ClockedNMEAReceiver& receiver, const QString& capture) {
    const QMetaObject::Connection recording = QObject::connect(
        &receiver, &TGPSReceiver::OnGeodeticPosition, [](TGPSReceiver* r) { TripLogs().RecordReceiverPoint(*r); });
    receiver.feedInPairs(test::readDataFile(capture));
    QObject::disconnect(recording);
  }
  // A diagram exists: recording asks for no new file.
  static void makeFirstArtery() { test::makeArtery(2); }
  RecordingHost host;
  std::unique_ptr<ScopedInstall> installed;
  test::ScriptedPrompts prompts;
};

TEST_F(TripLogRecordingTest, ARecordedCaptureHoldsItsDecodedFixes) {
  makeFirstArtery();
  test::ClockedNMEAReceiver receiver;
  TryEncodeDateTime(2005, 3, 15, 12, 3, 0, 0, receiver.utcNow);
  // The fixes as the receiver decodes them.
  std::vector<std::array<double, 4>> fixes;  // time, latitude, longitude, speed
  const QMetaObject::Connection collecting =
      QObject::connect(&receiver, &TGPSReceiver::OnGeodeticPosition, [&fixes](TGPSReceiver* r) {
        double lat = 0, lon = 0, alt = 0, speed = 0, heading = 0;
        TDateTime t = 0;
        if (r->GetPosition(lat, lon, alt) && r->GetVelocity(speed, heading) && r->GetDateTime(t))
          fixes.push_back({t, lat, lon, speed});
      });
  TripLogs().SetLogging(true);
  ASSERT_EQ(TripLogs().Count(), 1);
  replay(receiver, QStringLiteral("gps/nmea/garmin25lp.log"));
  QObject::disconnect(collecting);
  TripLogs().SetLogging(false);
  ASSERT_EQ(TripLogs().Count(), 1);
  const TTripLog& log = *TripLogs().TripLogAt(0);
  ASSERT_FALSE(fixes.empty());
  EXPECT_EQ(log.Header.Name.toQString(), QStringLiteral("Trip #1"));
  EXPECT_EQ(log.Header.StartTime, fixes.front()[0]);
  EXPECT_EQ(log.Header.Origin, TORecorded);
  EXPECT_EQ(log.SignatureState, DSValid);
  // The receiver stood: after the first two readings each one overwrites
  // the last, and the last point is the last fix.
  EXPECT_LT(log.Points.size(), fixes.size());
  EXPECT_GE(log.Points.size(), 2u);
  double lat = 0, lon = 0;
  log.GetPointLatLong(int(log.Points.size()) - 1, lat, false, lon);
  EXPECT_NEAR(lat, fixes.back()[1], 1e-9);
  EXPECT_NEAR(lon, fixes.back()[2], 1e-9);
  EXPECT_NEAR(std::fabs(log.Points.back().Time), fixes.back()[0] - fixes.front()[0], 1e-9);
  EXPECT_TRUE(prompts.texts().isEmpty());
}

// A vehicle that stands still reports speeds or headings of zero all along;
// the signature covers the points as they were saved, so reading them back
// must verify before anything is worked out from the positions.
TEST_F(TripLogRecordingTest, AStandingRunRecordedLiveKeepsItsSignatureWhenSavedAndReopened) {
  for (const char* capture : {"gps/nmea/garmin25lp.log", "gps/nmea/garmin38.log"}) {
    SCOPED_TRACE(capture);
    makeFirstArtery();
    test::ClockedNMEAReceiver receiver;
    TryEncodeDateTime(2005, 3, 15, 12, 3, 0, 0, receiver.utcNow);
    TripLogs().SetLogging(true);
    replay(receiver, QString::fromLatin1(capture));
    TripLogs().SetLogging(false);
    ASSERT_EQ(TripLogs().Count(), 1);
    ASSERT_GE(TripLogs().TripLogAt(0)->Points.size(), 2u);
    QByteArray saved;
    ByteWriter writer(saved);
    TripLogs().WriteToStream(writer, true);
    TTripLogCollection reopened;
    ByteReader reader(saved);
    reopened.ReadFromStream(reader, TripLogChunkFileVersion, 0);
    ASSERT_EQ(reopened.Count(), 1);
    const TTripLog& log = *reopened.TripLogAt(0);
    EXPECT_EQ(log.SignatureState, DSValid);
    EXPECT_TRUE(log.IsTrustworthy());
    EXPECT_FALSE(log.DisplayName().startsWith(QStringLiteral("(imported)")));
    // Saved again and reopened once more: still the same verdict.
    QByteArray again;
    ByteWriter writer2(again);
    reopened.WriteToStream(writer2, true);
    TTripLogCollection third;
    ByteReader reader2(again);
    third.ReadFromStream(reader2, TripLogChunkFileVersion, 0);
    ASSERT_EQ(third.Count(), 1);
    EXPECT_EQ(third.TripLogAt(0)->SignatureState, DSValid);
    TripLogs().DeleteAllTripLogs();
  }
  EXPECT_TRUE(prompts.texts().isEmpty());
}

TEST_F(TripLogRecordingTest, RecordingOnAndOffBeforeAFixLeavesNoLog) {
  makeFirstArtery();
  TripLogs().SetLogging(true);
  EXPECT_EQ(TripLogs().Count(), 1);
  TripLogs().SetLogging(false);
  EXPECT_EQ(TripLogs().Count(), 0);
}

TEST_F(TripLogRecordingTest, WithoutADiagramRecordingOffersANewFile) {
  prompts.answer(PbYes);
  TripLogs().SetLogging(true);
  ASSERT_EQ(prompts.texts().size(), 1);
  EXPECT_TRUE(prompts.texts()[0].startsWith(QStringLiteral("In order to save the trip log now recording")));
  EXPECT_EQ(host.fileNews, 1);
  TripLogs().SetLogging(false);
}

TEST_F(TripLogRecordingTest, AutomaticSavesCountOverwrittenPointsToo) {
  makeFirstArtery();
  GPSConnectionSettings.AutoSave = 1;
  GPSConnectionSettings.AutoSavePoints = 15;
  StandingReceiver receiver;
  TripLogs().SetLogging(true);
  for (receiver.second = 0; receiver.second < 31; ++receiver.second) TripLogs().RecordReceiverPoint(receiver);
  TripLogs().SetLogging(false);
  // Saved after the 15th and the 30th recorded reading, whether appended or
  // overwriting the last.
  ASSERT_EQ(host.savedAtPoints.size(), 2u);
  EXPECT_EQ(host.savedAtPoints[0], host.savedAtPoints[1]) << "standing readings did not lengthen the log";
  EXPECT_LE(host.savedAtPoints[1], 13);
}

TEST_F(TripLogRecordingTest, LiveRecordingSoundsEachPointAndADownloadNeither) {
  makeFirstArtery();
  RecordingSounds sounds;
  ScopedInstall soundsInstalled(installSoundPlayer, &sounds);
  GPSConnectionSettings.Sounds |= GsndTripLogPoint;
  GPSConnectionSettings.AutoSave = 1;
  GPSConnectionSettings.AutoSavePoints = 2;
  StandingReceiver receiver;
  receiver.trackName = QString(70, QLatin1Char('T'));
  // Live: every fix sounds, and the document is saved every second point.
  TripLogs().SetLogging(true);
  for (receiver.second = 0; receiver.second < 4; ++receiver.second) TripLogs().RecordReceiverPoint(receiver);
  TripLogs().SetLogging(false);
  EXPECT_EQ(sounds.played, QStringList(4, QStringLiteral("GPSPointRecorded.Wav")));
  EXPECT_EQ(host.savedAtPoints.size(), 2u);
  EXPECT_EQ(TripLogs().TripLogAt(0)->Header.Name.toQString(), QStringLiteral("Trip #1"));

  // A track download into a new log: the receiver's track name (cut to what
  // the header holds), origin "downloaded", unsigned, no sound, no save.
  sounds.played.clear();
  host.savedAtPoints.clear();
  const uint8_t mode = ReceiverDownloadMode;
  ReceiverDownloadMode = 1;
  TTripLog* downloaded = TripLogs().AddNewTripLog();
  for (receiver.second = 0; receiver.second < 4; ++receiver.second) TripLogs().RecordReceiverPoint(receiver);
  ReceiverDownloadMode = mode;
  ASSERT_EQ(TripLogs().Count(), 2);
  EXPECT_EQ(downloaded->Header.Name.toQString(), QString(63, QLatin1Char('T')));
  EXPECT_EQ(downloaded->Header.Origin, TODownloaded);
  EXPECT_EQ(downloaded->SignatureState, DSUnsigned);
  EXPECT_EQ(downloaded->Points.size(), 4u);
  EXPECT_TRUE(sounds.played.isEmpty());
  EXPECT_TRUE(host.savedAtPoints.empty());
  // Without recording or a download a fix goes nowhere.
  TripLogs().RecordReceiverPoint(receiver);
  EXPECT_EQ(downloaded->Points.size(), 4u);
}

TEST_F(TripLogRecordingTest, TheRecordedLogKeepsItsFixesWhateverJoinsOrLeavesTheList) {
  makeFirstArtery();
  const test::LocalFrame frame;
  StandingReceiver receiver;
  TripLogs().SetLogging(true);
  TTripLog* recorded = TripLogs().TripLogAt(0);
  for (receiver.second = 0; receiver.second < 3; ++receiver.second) TripLogs().RecordReceiverPoint(receiver);
  // A log pasted or imported behind it receives nothing.
  TTripLog* pasted = TripLogs().Add(KinematicRun(0, 0, 30).cruise(5).sample(frame, 1.0, 45500.25, 45500.0, "Pasted"));
  const size_t pastedPoints = pasted->Points.size();
  for (; receiver.second < 5; ++receiver.second) TripLogs().RecordReceiverPoint(receiver);
  EXPECT_EQ(pasted->Points.size(), pastedPoints);
  EXPECT_EQ(recorded->Points.size(), 5u);
  EXPECT_TRUE(TripLogs().IsRecording(recorded));
  EXPECT_FALSE(TripLogs().IsRecording(pasted));

  // Split while recording: the second part records on.
  prompts.answer(PbYes);
  ASSERT_TRUE(recorded->SplitAtPoint(2));
  TTripLog* secondPart = TripLogs().TripLogAt(1);
  for (; receiver.second < 7; ++receiver.second) TripLogs().RecordReceiverPoint(receiver);
  EXPECT_EQ(recorded->Points.size(), 3u);
  EXPECT_EQ(secondPart->Points.size(), 5u);
  EXPECT_TRUE(TripLogs().IsRecording(secondPart));

  // The recorded log deleted: recording stops, and later fixes go nowhere.
  TripLogs().RemoveTripLog(secondPart, true, false);
  EXPECT_FALSE(TripLogs().Logging);
  for (; receiver.second < 9; ++receiver.second) TripLogs().RecordReceiverPoint(receiver);
  ASSERT_EQ(TripLogs().Count(), 2);
  EXPECT_EQ(recorded->Points.size(), 3u);
  EXPECT_EQ(pasted->Points.size(), pastedPoints);
}

TEST_F(TripLogRecordingTest, SplitAtTheFirstPointAndAtADisabledPoint) {
  const test::LocalFrame frame;
  TTripLog& log = *TripLogs().Add(KinematicRun(0, 0, 30).cruise(20).sample(frame, 1.0, 45500.25, 45500.0, "Run"));
  const size_t n = log.Points.size();
  prompts.answer(PbYes);
  ASSERT_TRUE(log.SplitAtPoint(0));
  ASSERT_EQ(TripLogs().Count(), 2);
  TTripLog& second = *TripLogs().TripLogAt(1);
  EXPECT_EQ(log.Points.size(), 1u);
  EXPECT_EQ(second.Points.size(), n);
  EXPECT_EQ(second.Header.StartTime, log.Header.StartTime);
  EXPECT_TRUE(prompts.texts()[0].startsWith(QStringLiteral("Split the Trip Log \"Run\" at this GPS reading?\r\tPoint #1, "
                                                           "at 0 seconds, 30.0 mph")));
  // A split at a disabled point: both parts hold it, still disabled; the
  // second log's times count from it.
  SetTripPointEnabled(second, 5, false);
  SetTripPointEnabled(second, 8, false);
  prompts.answer(PbYes);
  ASSERT_TRUE(second.SplitAtPoint(5));
  TTripLog& third = *TripLogs().TripLogAt(2);
  EXPECT_EQ(second.Points.size(), 6u);
  EXPECT_FALSE(IsTripPointEnabled(second, 5));
  EXPECT_FALSE(IsTripPointEnabled(third, 0));
  EXPECT_FALSE(IsTripPointEnabled(third, 3));
  EXPECT_NEAR(std::fabs(third.Points[3].Time) * 86400, 3.0, 1e-3);
  EXPECT_NEAR((third.Header.StartTime - second.Header.StartTime) * 86400, 5.0, 1e-3);
  // No.
  prompts.answer(PbNo);
  EXPECT_FALSE(third.SplitAtPoint(2));
  EXPECT_EQ(TripLogs().Count(), 3);
}

TEST_F(TripLogRecordingTest, PlaybackFrames) {
  const test::LocalFrame frame;
  TTripLogCollection& logs = TripLogs();
  // Readings a second apart, with a 10-second gap after the fifth.
  TTripLog& log = *logs.Add(KinematicRun(0, 0, 30).cruise(20).sample(frame, 1.0, 45500.25, 45500.0, "Run"));
  log.Points.erase(log.Points.begin() + 5, log.Points.begin() + 14);
  log.MarkPointsChanged();
  logs.BeginPlayback(&log);
  ASSERT_EQ(logs.PlaybackLog, &log);
  EXPECT_EQ(logs.PlaybackStepMilliseconds(), 1000);
  EXPECT_NEAR(logs.AdvancePlayback(1), 1.0, 1e-6);
  EXPECT_EQ(logs.PlaybackIndex, 0);
  logs.AdvancePlayback(4);
  EXPECT_EQ(logs.PlaybackIndex, 4);
  // Into the gap: the next point is reached at once, with nine interpolated
  // frames still to show on the way to it.
  logs.AdvancePlayback(1);
  EXPECT_EQ(logs.PlaybackIndex, 5);
  EXPECT_EQ(logs.FramesInStep, 9);
  EXPECT_EQ(logs.FramesRemaining, 9);
  logs.AdvancePlayback(3);
  EXPECT_EQ(logs.FramesRemaining, 6);
  std::array<double, 6> state;
  ASSERT_TRUE(logs.GetPlaybackState(state));
  std::array<double, 6> at5;
  log.GetPointState(4, at5);
  // Four seconds after the fourth point (index 4) on the way to index 5.
  EXPECT_NEAR(state[5], at5[5] + 4.0, 1e-3);
  // A skip back of two frames inside the gap: two seconds back, not forward.
  logs.AdvancePlayback(-2);
  ASSERT_TRUE(logs.GetPlaybackState(state));
  EXPECT_NEAR(state[5], at5[5] + 2.0, 1e-3);
  // Skipping back past the start plays from the first point.
  logs.AdvancePlayback(-100);
  EXPECT_EQ(logs.PlaybackIndex, -1);
  // To the end: playback stops.
  EXPECT_EQ(logs.AdvancePlayback(1000), 0.0);
  EXPECT_EQ(logs.PlaybackLog, nullptr);
  EXPECT_FALSE(logs.IsPlayingBack());
}

TEST_F(TripLogRecordingTest, PlaybackStepsOfFastReceiversAndOfOnePoint) {
  const test::LocalFrame frame;
  TTripLogCollection& logs = TripLogs();
  TTripLog& fast = *logs.Add(KinematicRun(0, 0, 30).cruise(2).sample(frame, 0.04, 45500.25, 45500.0, "Fast"));
  logs.BeginPlayback(&fast);
  EXPECT_EQ(logs.PlaybackStepMilliseconds(), 50) << "no step above 0.05 s: frames of 0.05 s";
  logs.BeginPlayback(nullptr);
  TTripLog& single = *logs.Add(KinematicRun(0, 0, 30).cruise(0).sample(frame, 1.0, 45500.25, 45500.0, "One"));
  ASSERT_EQ(single.Points.size(), 1u);
  logs.BeginPlayback(&single);
  EXPECT_EQ(logs.PlaybackStepMilliseconds(), 50);
  EXPECT_GT(logs.AdvancePlayback(1), 0.0);
  EXPECT_EQ(logs.PlaybackIndex, 0);
  EXPECT_EQ(logs.AdvancePlayback(1), 0.0) << "ends after its only point";
  // Refused while recording.
  logs.Logging = true;
  logs.BeginPlayback(&fast);
  EXPECT_EQ(logs.PlaybackLog, nullptr);
  logs.Logging = false;
}

TEST_F(TripLogRecordingTest, AddingAndDeletingAPlanRenumbersEveryLogsPlans) {
  InstallTripLogPlanSetOwners();
  const test::LocalFrame frame;
  for (int i = 0; i < 3; ++i) {
    TTripLog& log = *TripLogs().Add(KinematicRun(0, 0, 30).cruise(5).sample(frame, 1.0, 45500.25, 45500.0, "Run"));
    log.Header.Applicability = 2;
    log.Plans.Include(0);
  }
  AddCopyOfTimingPlan(false);
  AddCopyOfTimingPlan(false);
  for (int i = 0; i < 3; ++i) TripLogs().TripLogAt(i)->Plans.Include(2);
  RemoveTimingPlan(1, false);
  for (int i = 0; i < 3; ++i) {
    const TApplicableTimingPlans& plans = TripLogs().TripLogAt(i)->Plans;
    EXPECT_TRUE(plans.Contains(0));
    EXPECT_TRUE(plans.Contains(1)) << "plan 2 became plan 1";
    EXPECT_FALSE(plans.Contains(2));
  }
  installPlanSetOwners(nullptr);
}

}  // namespace
}  // namespace wl
