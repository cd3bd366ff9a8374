// The tracking and band-arrival cues: which file each kind plays, the sound
// boxes that silence them, and that each routine stops only what it started.
#include "gps/gpsconnection.h"
#include "gps/gpssounds.h"
#include "model/preferences.h"
#include "platform/installslots.h"
#include "platform/services.h"

#include <QStringList>
#include <optional>
#include <gtest/gtest.h>

namespace wl {
namespace {

struct RecordingSounds : SoundPlayer {
  QStringList events;  // "play X" and "stop X" in order
  void play(const QString& fileName) override { events << QStringLiteral("play ") + fileName; }
  void stop(const QString& fileName) override { events << QStringLiteral("stop ") + fileName; }
};

class GPSSoundsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetApplicationSettings();
    // Whatever an earlier test left playing is stopped before recording.
    PlayTrackingSound(-1);
    PlayBandArrivalSound(BAKNone);
    installed.emplace(installSoundPlayer, &sounds);
  }
  void TearDown() override {
    installed.reset();
    ResetApplicationSettings();
  }
  RecordingSounds sounds;
  std::optional<ScopedInstall> installed;
};

TEST_F(GPSSoundsTest, TrackingSoundsFollowTheirBox) {
  GPSConnectionSettings.Sounds = 0;
  PlayTrackingSound(TSKTrackingStarted);
  EXPECT_TRUE(sounds.events.isEmpty()) << "box off, nothing started: nothing to do";

  GPSConnectionSettings.Sounds = GsndTracking;
  PlayTrackingSound(TSKTrackingStarted);
  PlayTrackingSound(TSKTrackingStopped);
  GPSConnectionSettings.Sounds = GsndTripLogPoint;  // the tracking box goes off
  PlayTrackingSound(TSKTrackingStarted);
  EXPECT_EQ(sounds.events, (QStringList{QStringLiteral("play TrackingStarted.Wav"),
                                        QStringLiteral("play TrackingStopped.Wav"),
                                        QStringLiteral("stop TrackingStopped.Wav")}));
}

TEST_F(GPSSoundsTest, EachArrivalKindPlaysItsFile) {
  GPSConnectionSettings.BandArrivalSounds = 1;
  const std::pair<int, const char*> kinds[] = {{BAKTooLate, "TooLateArrival.Wav"},
                                               {BAKLate, "LateArrival.Wav"},
                                               {BAKEarly, "EarlyArrival.Wav"},
                                               {BAKTooEarly, "TooEarlyArrival.Wav"}};
  for (const auto& [kind, file] : kinds) {
    sounds.events.clear();
    PlayBandArrivalSound(kind);
    EXPECT_EQ(sounds.events, QStringList{QStringLiteral("play ") + QLatin1String(file)}) << kind;
  }
  // No code, or a code the marker does not give: the arrival sound stops, once.
  sounds.events.clear();
  PlayBandArrivalSound(BAKNone);
  PlayBandArrivalSound(BAKNone);
  PlayBandArrivalSound(2);
  EXPECT_EQ(sounds.events, QStringList{QStringLiteral("stop TooEarlyArrival.Wav")});
}

TEST_F(GPSSoundsTest, ArrivalSoundOffStopsWhatPlays) {
  GPSConnectionSettings.BandArrivalSounds = 1;
  PlayBandArrivalSound(BAKEarly);
  GPSConnectionSettings.BandArrivalSounds = 0;
  PlayBandArrivalSound(BAKLate);
  EXPECT_EQ(sounds.events,
            (QStringList{QStringLiteral("play EarlyArrival.Wav"), QStringLiteral("stop EarlyArrival.Wav")}));
}

TEST_F(GPSSoundsTest, StoppingTheArrivalSoundLeavesTheTrackingCue) {
  // A forced disconnection: the stopped cue, then tracking stops and
  // silences the arrival sounds.
  GPSConnectionSettings.Sounds = GsndTracking;
  GPSConnectionSettings.BandArrivalSounds = 1;
  PlayBandArrivalSound(BAKLate);
  PlayTrackingSound(TSKTrackingStopped);
  PlayBandArrivalSound(BAKNone);
  EXPECT_EQ(sounds.events, (QStringList{QStringLiteral("play LateArrival.Wav"),
                                        QStringLiteral("play TrackingStopped.Wav"),
                                        QStringLiteral("stop LateArrival.Wav")}));
}

}  // namespace
}  // namespace wl
