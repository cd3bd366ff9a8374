// The program's sound player without a sound device: a missing file plays
// nothing, names without a folder are looked for beside the program, and a
// stop ends what the player started.
#include "platform/ui/desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

namespace wl {
namespace {

TEST(EffectSoundPlayerTest, MissingFilesPlayNothingAndStopsEndWhatPlays) {
  EXPECT_EQ(EffectSoundPlayer::soundFilePath(QStringLiteral("TrackingStarted.Wav")),
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("TrackingStarted.Wav")));
  EXPECT_EQ(EffectSoundPlayer::soundFilePath(QStringLiteral("/tmp/x.Wav")), QStringLiteral("/tmp/x.Wav"));

  EffectSoundPlayer player;
  player.play(QStringLiteral("NoSuchSound.Wav"));
  EXPECT_FALSE(player.playing(QStringLiteral("NoSuchSound.Wav")));
  player.stop(QStringLiteral("NoSuchSound.Wav"));  // never started: nothing happens

  const QString cue = QStringLiteral(WENDREL_SOURCE_DIR "/resources/sounds/TrackingStopped.Wav");
  player.play(cue);
  player.play(cue);  // asked again while it loads or plays
  player.stop(cue);
  EXPECT_FALSE(player.playing(cue));
}

}  // namespace
}  // namespace wl
