// The "Trip Log Playback" palette: its transport rules alone, then in the
// program as its composition root makes it, on the offscreen platform with
// the sample open, played from the GPS View.
#include "controls/ui/customcontrols.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "gps/ui/gpsstatusform.h"
#include "model/lists.h"
#include "model/tables.h"
#include "model/preferences.h"
#include "model/units.h"
#include "sampledocument.h"
#include "shell/kvdatamodule.h"
#include "shell/playbacktransport.h"
#include "shell/ui/compositionroot.h"
#include "shell/ui/mainmdi.h"
#include "shell/ui/movieplaybackform.h"
#include "support/testsupport.h"

#include <QAction>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>
#include <optional>

namespace wl {
namespace {

// ---- The transport alone -----------------------------------------------------------

TEST(TPlaybackTransport, FastForwardDoublesRewindTurnsThenDoublesAndStopGoesBackToNormal) {
  TPlaybackTransport t;
  EXPECT_EQ(t.SpeedFactor(), 1);
  EXPECT_EQ(t.PendingSkip(), 0);
  struct Step {
    const char* button;
    int want;
  };
  const Step steps[] = {{"ff", 2}, {"ff", 4}, {"ff", 8}, {"rw", -8}, {"rw", -16}, {"ff", 16},
                        {"ff", 32}, {"pause", 0}, {"stop", 1}, {"rw", -1}, {"rw", -2}, {"play", 1}};
  for (const Step& s : steps) {
    const std::string b = s.button;
    if (b == "ff") {
      EXPECT_FALSE(t.Fast(1, true));
    } else if (b == "rw") {
      EXPECT_FALSE(t.Fast(-1, true));
    }
    if (b == "pause") t.Pause();
    if (b == "stop" || b == "play") t.Reset();
    EXPECT_EQ(t.SpeedFactor(), s.want) << "after " << b;
  }
}

TEST(TPlaybackTransport, DoublingStopsBeforeTheFactorOverflows) {
  for (int direction : {1, -1}) {
    TPlaybackTransport t;
    for (int k = 0; k < 40; ++k) t.Fast(direction, true);
    EXPECT_EQ(t.SpeedFactor(), direction * (1 << 30)) << direction;
    // Turning still keeps the speed.
    t.Fast(-direction, true);
    EXPECT_EQ(t.SpeedFactor(), -direction * (1 << 30));
  }
}

TEST(TPlaybackTransport, PausedFastAndSkipStartThePlaybackAtNormalSpeed) {
  TPlaybackTransport t;
  t.Pause();
  EXPECT_TRUE(t.Fast(1, false));
  EXPECT_EQ(t.SpeedFactor(), 1);
  t.Pause();
  EXPECT_TRUE(t.Fast(-1, false)) << "rewind starts a paused playback forward, as fast forward does";
  EXPECT_EQ(t.SpeedFactor(), 1);
  // Skip Ahead while paused: normal speed and a jump of 16 at the first tick.
  t.Pause();
  EXPECT_TRUE(t.Skip(1, false));
  EXPECT_EQ(t.SpeedFactor(), 1);
  EXPECT_EQ(t.PendingSkip(), 16);
  // Skips add up while playing and start nothing; taking one clears it.
  EXPECT_FALSE(t.Skip(-1, true));
  EXPECT_FALSE(t.Skip(-1, true));
  EXPECT_EQ(t.PendingSkip(), -16);
  EXPECT_EQ(t.TakePendingSkip(), -16);
  EXPECT_EQ(t.PendingSkip(), 0);
  // A skip at double speed goes back to normal speed.
  t.Fast(1, true);
  t.Skip(1, true);
  EXPECT_EQ(t.SpeedFactor(), 1);
}

// ---- In the program ----------------------------------------------------------------

class PaletteTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetApplicationSettings();
    const QString copy = test::CopySampleInto(dir.path());
    ASSERT_FALSE(copy.isEmpty());
    root.emplace(dir.path(), dir.path());
    prompts.emplace();
    root->Window().FormShow({copy});
    ASSERT_EQ(CountArterialFrames(), 2);
    palette = TMoviePlaybackForm::Instance();
    ASSERT_NE(palette, nullptr);
  }
  void TearDown() override {
    TripLogs().PlayTripLog(nullptr);
    prompts.reset();
    root.reset();
    ResetApplicationSettings();
  }
  // The first run of the Trip Logs page, played from the GPS View.
  TTripLog* playFirstRun() {
    TGPSStatusForm* form = TGPSStatusForm::ShowGPSView(root->GPS(), &root->Window());
    if (!form || form->TripList->topLevelItemCount() == 0) return nullptr;
    form->TripList->clearSelection();
    form->TripList->topLevelItem(0)->setSelected(true);
    form->TripList->setCurrentItem(form->TripList->topLevelItem(0));
    form->PlaybackAction->trigger();
    return TripLogs().PlaybackLog;
  }
  test::TempSettingsRoot settings;
  QTemporaryDir dir;
  std::optional<WendrelRoot> root;
  std::optional<test::ScriptedPrompts> prompts;
  TMoviePlaybackForm* palette = nullptr;
};

TEST_F(PaletteTest, APlaybackShowsThePaletteWithItsLogsNameAndZeroedDisplays) {
  EXPECT_FALSE(palette->isVisible()) << "made at start-up, shown while a log plays back";
  EXPECT_EQ(palette->windowTitle(), QStringLiteral("Trip Log Playback"));
  EXPECT_TRUE(palette->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(palette->windowType(), Qt::Tool);
  // Buttons with images and hints, no captions.
  for (QAction* a : {palette->SkipBackAction, palette->FastRewindAction, palette->StopAction, palette->PauseAction,
                     palette->PlayAction, palette->FastForwardAction, palette->SkipAheadAction}) {
    EXPECT_TRUE(a->text().isEmpty());
    EXPECT_FALSE(a->icon().isNull());
  }
  EXPECT_EQ(palette->FastForwardAction->toolTip(), QStringLiteral("Fast forward the trip log playback"));
  EXPECT_EQ(palette->SkipBackAction->toolTip(),
            QStringLiteral("Skip backward to an earlier position in the trip log playback"));

  TTripLog* log = playFirstRun();
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(palette->isVisible());
  EXPECT_EQ(palette->windowTitle(), log->Header.Name.toQString());
  EXPECT_EQ(palette->ElapsedText(), QStringLiteral("00:00:00"));
  EXPECT_EQ(palette->SpeedText(), QStringLiteral("   0.0"));
  EXPECT_EQ(palette->UnitText(), SpeedUnitName(SpeedUnit()));
  // Centred on the main window at first.
  const QPoint centre = root->Window().frameGeometry().center();
  EXPECT_LE((palette->frameGeometry().center() - centre).manhattanLength(), 2);

  // Each frame writes the log's elapsed time and speed.
  TKvDataModule& data = root->DataModule();
  ASSERT_TRUE(data.PlaybackTimer().isActive());
  QStringList times;
  for (int k = 0; k < 5 && TripLogs().PlaybackLog; ++k) {
    data.TripLogPlaybackTimerTimer();
    const int i = TripLogs().PlaybackIndex;
    ASSERT_GE(i, 0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(palette->ElapsedText()).hasMatch())
        << palette->ElapsedText().toStdString();
    times << palette->ElapsedText();
    if (TripLogs().FramesRemaining == 0) {
      EXPECT_EQ(palette->SpeedText(),
                QString::asprintf("%6.1f", double(log->Points[size_t(i)].Speed) / SpeedUnitFactors[3] *
                                               SpeedUnitFactor(SpeedUnit())));
    }
  }
  EXPECT_NE(times.front(), times.back()) << "the time moves with the playback";

  // Stop ends the playback and hides the palette.
  palette->StopAction->trigger();
  EXPECT_EQ(TripLogs().PlaybackLog, nullptr);
  EXPECT_FALSE(palette->isVisible());
  EXPECT_FALSE(data.PlaybackTimer().isActive());
  EXPECT_EQ(palette->SpeedFactor(), 1);
}

TEST_F(PaletteTest, TheButtonsSetThePaceTheTimerReads) {
  TTripLog* log = playFirstRun();
  ASSERT_NE(log, nullptr);
  TKvDataModule& data = root->DataModule();
  data.TripLogPlaybackTimerTimer();
  data.TripLogPlaybackTimerTimer();
  const int frame = TripLogs().PlaybackIndex;
  // Pause: the timer stops, a tick does not move.
  palette->PauseAction->trigger();
  EXPECT_EQ(palette->SpeedFactor(), 0);
  EXPECT_FALSE(data.PlaybackTimer().isActive());
  // Skip Ahead while paused: playing again, the first tick jumps 16 frames
  // (one frame per point on the sample's even runs, checked here).
  palette->SkipAheadAction->trigger();
  EXPECT_EQ(palette->SpeedFactor(), 1);
  EXPECT_EQ(palette->PendingSkip(), 16);
  EXPECT_TRUE(data.PlaybackTimer().isActive());
  EXPECT_EQ(data.PlaybackTimer().interval(), 1000);
  data.TripLogPlaybackTimerTimer();
  EXPECT_EQ(palette->PendingSkip(), 0);
  const int skipped = TripLogs().PlaybackIndex;
  EXPECT_GT(skipped, frame);
  data.TripLogPlaybackTimerTimer();
  const int one = TripLogs().PlaybackIndex - skipped;
  EXPECT_GT(one, 0);
  // Fast forward three times: 8 frames a tick.
  for (int k = 0; k < 3; ++k) palette->FastForwardAction->trigger();
  EXPECT_EQ(palette->SpeedFactor(), 8);
  palette->FastRewindAction->trigger();
  EXPECT_EQ(palette->SpeedFactor(), -8);
  palette->FastRewindAction->trigger();
  EXPECT_EQ(palette->SpeedFactor(), -16);
  // Pause then Stop: the next playback starts at normal speed.
  palette->PauseAction->trigger();
  palette->StopAction->trigger();
  EXPECT_EQ(palette->SpeedFactor(), 1);
  EXPECT_EQ(TripLogs().PlaybackLog, nullptr);
}

TEST_F(PaletteTest, RecordingModeLeavesOnlyStopEnabled) {
  palette->SetRecordingMode(true, true);
  EXPECT_TRUE(palette->isVisible());
  for (QAction* a : {palette->SkipBackAction, palette->FastRewindAction, palette->PauseAction, palette->PlayAction,
                     palette->FastForwardAction, palette->SkipAheadAction})
    EXPECT_FALSE(a->isEnabled());
  EXPECT_TRUE(palette->StopAction->isEnabled());
  palette->SetRecordingMode(false, false);
  EXPECT_FALSE(palette->isVisible());
  for (QAction* a : {palette->SkipBackAction, palette->FastRewindAction, palette->StopAction, palette->PauseAction,
                     palette->PlayAction, palette->FastForwardAction, palette->SkipAheadAction})
    EXPECT_TRUE(a->isEnabled());
  // Without the status-window flag the palette stays hidden while recording.
  palette->SetRecordingMode(true, false);
  EXPECT_FALSE(palette->isVisible());
  EXPECT_FALSE(palette->PlayAction->isEnabled());
  palette->SetRecordingMode(false, false);
}

TEST_F(PaletteTest, TheRootTakesThePaletteBackWhenItGoes) {
  root.reset();
  EXPECT_EQ(TMoviePlaybackForm::Instance(), nullptr);
  EXPECT_FALSE(TripLogViewHooks().PlaybackPalette);
  EXPECT_FALSE(TripLogViewHooks().ShowPlaybackDisplays);
}

}  // namespace
}  // namespace wl
