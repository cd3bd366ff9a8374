// The "AVI Video Settings" dialog and the "Trip Log Playback" palette in the
// program as its composition root makes it (offscreen, the sample open), and
// a movie end to end: a run
// played from the GPS View through the palette, then exported as
// "AVI Movie" of a diagram window, read back with ffprobe.
#include "controls/ui/customcontrols.h"
#include "controls/ui/multilinebuttons.h"
#include "diagram/ui/diagramview.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "gps/ui/gpsstatusform.h"
#include "model/lists.h"
#include "model/preferences.h"
#include "model/tables.h"
#include "model/units.h"
#include "platform/settings.h"
#include "sampledocument.h"
#include "shell/aviwriter.h"
#include "shell/kvdatamodule.h"
#include "shell/moviesettings.h"
#include "shell/ui/avisettingsform.h"
#include "shell/ui/compositionroot.h"
#include "shell/ui/mainmdi.h"
#include "shell/ui/movieplaybackform.h"
#include "support/modaldialog.h"
#include "support/testsupport.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <optional>

namespace wl {
namespace {

// Byte-wise comparison covers the whole record at once, including fields a test does not name.
QByteArray bytesOf(const TMovieSettingsRecord& r) { return QByteArray(reinterpret_cast<const char*>(&r), sizeof r); }

// Reads the store directly and not MovieSettings, so a test can tell a changed setting from a
// saved one; the result is empty when nothing is stored.
std::optional<QByteArray> storedSettings() {
  return SettingsStore::readBinary(QStringLiteral("VideoCompressorOptions"));
}

// Changes only the store. The dialog reads the stored value while it is constructed, so a test
// must call this before it makes the form.
void storeSettings(const TMovieSettingsRecord& r) {
  SettingsStore::writeBinary(QStringLiteral("VideoCompressorOptions"), bytesOf(r));
}

// The main window with its file dialogs answered by the test.
class ScriptedFilesWindow : public TQLARDMainMDI {
public:
  // The one test folder serves for both folder arguments of the main window.
  explicit ScriptedFilesWindow(const QString& folder) : TQLARDMainMDI(folder, folder) {}
  std::deque<QString> files;
  // Answers are used up in order, one for each dialog. An empty queue returns false, as a
  // cancelled dialog would; an empty name does the same but is still taken off the queue.
  bool runFileDialog(FileDialogState& dialog) override {
    if (files.empty()) return false;
    dialog.FileName = files.front();
    files.pop_front();
    return !dialog.FileName.isEmpty();
  }
};

// Each test runs against a whole program: the composition root builds the data module, the palette
// and the main window, and the sample document is opened from a private copy. Tests then drive the
// real actions and read the global TripLogs() state back.
class MovieWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetApplicationSettings();
    const QString copy = test::CopySampleInto(dir.path());
    ASSERT_FALSE(copy.isEmpty());
    // The factory makes the root build the scripted window in place of its usual one. This is also
    // what makes the static_cast below valid.
    root.emplace(dir.path(), dir.path(), [this] { return std::make_unique<ScriptedFilesWindow>(dir.path()); });
    prompts.emplace();
    window = static_cast<ScriptedFilesWindow*>(&root->Window());
    window->FormShow({copy});
    // The sample opens two diagram windows; the source list test counts on this when it expects
    // three items, the main window and two diagrams.
    ASSERT_EQ(CountArterialFrames(), 2);
    // Drawn once, the diagrams know the runs they show.
    for (QMdiSubWindow* sub : window->MdiArea->subWindowList())
      if (auto* view = qobject_cast<TDiagramView*>(sub->widget())) view->updateBackBuffer();
  }
  void TearDown() override {
    // Playback ends first, while the palette and the timer that follow it still exist. The root is
    // taken down next, and only then are the settings reset, so nothing done while closing can
    // leak into the next test.
    TripLogs().PlayTripLog(nullptr);
    prompts.reset();
    root.reset();
    ResetApplicationSettings();
  }
  // The index of the source item of a diagram window.
  static int diagramItem(const TAVISettingsForm& form) {
    for (int i = 0; i < form.SourceWindow->count(); ++i)
      if (form.SourceWindow->itemText(i).startsWith(QStringLiteral("Arterial Diagram"))) return i;
    return -1;
  }
  // The first run of the Trip Logs page, played from the GPS View.
  TTripLog* playFirstRun() {
    TGPSStatusForm* form = TGPSStatusForm::ShowGPSView(root->GPS(), window);
    if (!form || form->TripList->topLevelItemCount() == 0) return nullptr;
    form->TripList->clearSelection();
    // The row is made both the selected and the current one, so the action finds the same run
    // whichever of the two it looks at.
    form->TripList->topLevelItem(0)->setSelected(true);
    form->TripList->setCurrentItem(form->TripList->topLevelItem(0));
    form->PlaybackAction->trigger();
    return TripLogs().PlaybackLog;
  }
  // Codec items carry more text after the code, as in "MSVC msvideo1", so they are matched by
  // their start. The result is -1 when the encoder is not in the list.
  static int itemStartingWith(const QComboBox& box, const QString& start) {
    for (int i = 0; i < box.count(); ++i)
      if (box.itemText(i).startsWith(start)) return i;
    return -1;
  }
  // The order of these members matters: they are destroyed from the last to the first, so the
  // settings root and the folder outlive the program that uses them.
  test::TempSettingsRoot settings;
  QTemporaryDir dir;
  std::optional<WendrelRoot> root;
  std::optional<test::ScriptedPrompts> prompts;
  // Owned by the root, so it must not be used once the root has been reset.
  ScriptedFilesWindow* window = nullptr;
};

TEST_F(MovieWindowTest, TheDialogListsTheMainWindowThenEachDiagramWindow) {
  TAviWriter_2 writer;
  TAVISettingsForm form(window, &writer);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("AVI Video Settings"));
  ASSERT_EQ(form.SourceWindow->count(), 3);
  EXPECT_EQ(form.SourceWindow->itemText(0), QStringLiteral("Meridane QLAR Main Window (and all visible windows)"));
  EXPECT_EQ(form.SourceWindow->currentIndex(), 0);
  EXPECT_EQ(form.ChosenSource(), window);
  QStringList diagrams;
  // Creation order is asked for because the default order of an MDI area is not tied to stacking
  // or activation, and the titles are compared item by item.
  for (QMdiSubWindow* sub : window->MdiArea->subWindowList(QMdiArea::CreationOrder))
    if (qobject_cast<TDiagramView*>(sub->widget()))
      diagrams << QStringLiteral("Arterial Diagram \"") + sub->windowTitle() + QLatin1Char('"');
  EXPECT_EQ(QStringList({form.SourceWindow->itemText(1), form.SourceWindow->itemText(2)}), diagrams);
  // Items 34 pixels high.
  QStyleOptionViewItem option;
  // The delegate is asked for its height with the options of the box itself, as the list would ask
  // when it lays out its items.
  option.initFrom(form.SourceWindow);
  EXPECT_EQ(form.SourceWindow->itemDelegate()->sizeHint(option, form.SourceWindow->model()->index(1, 0)).height(), 34);
  // The codec list and its fixed items.
  EXPECT_EQ(form.CompressionType->itemText(0), QStringLiteral("No Compression"));
  // More than one item means that at least one encoder was found beside the fixed first entry.
  EXPECT_GT(form.CompressionType->count(), 1);
  EXPECT_EQ(form.CompressionQuality->count(), 5);
  EXPECT_EQ(form.CompressionOptionsBtn->text(), QStringLiteral("Compression &Options\r(if available)"));
  EXPECT_FALSE(form.CompressionOptionsBtn->isEnabled()) << "no encoder has a dialog of its own";
  EXPECT_EQ(form.NoteLabel->text(), QStringLiteral("Note: Some Codecs, like MS-RLE, do not support compression on-the-fly."));
}

TEST_F(MovieWindowTest, TheWindowBoxesFollowTheSource) {
  TAVISettingsForm form(window, nullptr);
  EXPECT_EQ(form.CompressionType->count(), 0) << "without a writer there is no codec list";
  // The main window: neither box applies.
  EXPECT_FALSE(form.MaximizeWindow->isEnabled());
  EXPECT_FALSE(form.IncludeWindowBorder->isEnabled());
  // Changing the source must update the boxes at once; no other call stands between this line and
  // the checks.
  form.SourceWindow->setCurrentIndex(diagramItem(form));
  EXPECT_TRUE(form.MaximizeWindow->isEnabled());
  EXPECT_TRUE(form.IncludeWindowBorder->isEnabled());
  form.MaximizeWindow->setChecked(true);
  EXPECT_FALSE(form.IncludeWindowBorder->isEnabled()) << "a maximised window shows no border";
  form.MaximizeWindow->setChecked(false);
  EXPECT_TRUE(form.IncludeWindowBorder->isEnabled());
  // Going back to the main window must disable both boxes again, even though they were enabled a
  // moment ago.
  form.SourceWindow->setCurrentIndex(0);
  EXPECT_FALSE(form.MaximizeWindow->isEnabled());
  EXPECT_FALSE(form.IncludeWindowBorder->isEnabled());
}

// The quality list holds five fixed steps, and any stored number has to land on one of them. 9000
// matches an item exactly, while 7000 lies between two and takes the lower one, Medium.
TEST_F(MovieWindowTest, AStoredQualitySelectsTheFirstItemAtOrBelowIt) {
  struct Case {
    int quality;
    const char* item;
  };
  // The last two cases are out of range: -5 lies below every item and still gives Low, and 99999
  // lies above every item and gives Highest.
  const Case cases[] = {{10000, "Highest"}, {9000, "Very High"}, {7000, "Medium"}, {4000, "Low"}, {3000, "Low"},
                        {-5, "Low"},        {99999, "Highest"}};
  for (const Case& c : cases) {
    TMovieSettingsRecord stored;
    stored.Quality = c.quality;
    storeSettings(stored);
    TAVISettingsForm form(window, nullptr);
    EXPECT_EQ(form.CompressionQuality->currentText(), QString::fromLatin1(c.item)) << c.quality;
    // The helper is checked beside the form, so the two cannot drift apart in how they choose an
    // item.
    EXPECT_EQ(form.CompressionQuality->itemText(QualityItemIndex(c.quality)), QString::fromLatin1(c.item));
  }
}

// The code is compared without regard to case and through its aliases, so "msvc" and "CRAM" both
// select the MSVC item. A code that no encoder answers to falls back to the first item.
TEST_F(MovieWindowTest, AStoredCodeSelectsItsEncoderAndAMissingOneNoCompression) {
  TAviWriter_2 writer;
  struct Case {
    const char* stored;
    const char* selected;  // start of the selected item
  };
  // Codes stored under other systems name the same encoder.
  const Case cases[] = {{"msvc", "MSVC msvideo1"}, {"CRAM", "MSVC msvideo1"}, {"MSVC", "MSVC msvideo1"},
                        {"ZZZZ", "No Compression"}, {"", "No Compression"}};
  for (const Case& c : cases) {
    TMovieSettingsRecord stored;
    SetMovieCompressorCode(stored, QString::fromLatin1(c.stored));
    storeSettings(stored);
    TAVISettingsForm form(window, &writer);
    EXPECT_TRUE(form.CompressionType->currentText().startsWith(QString::fromLatin1(c.selected)))
        << c.stored << ": " << form.CompressionType->currentText().toStdString();
    // The fallback is silent: an unknown stored code must not raise a message when the dialog
    // opens.
    EXPECT_TRUE(prompts->requests().isEmpty()) << prompts->texts().join('\n').toStdString();
    // The writer has to follow the fallback too; if it kept ZZZZ, it would disagree with the item
    // on show.
    if (QString::fromLatin1(c.selected) == QStringLiteral("No Compression"))
      EXPECT_TRUE(writer.CompressorCode().isEmpty());
  }
  // The unnamed form lives until the whole condition has been evaluated, so its box is still valid
  // during the search. The check gives a clear message when the encoder itself is absent.
  if (itemStartingWith(*TAVISettingsForm(window, &writer).CompressionType, QStringLiteral("MSVC")) < 0)
    ADD_FAILURE() << "Microsoft Video 1 is not in the list";
}

TEST_F(MovieWindowTest, CancelLeavesTheSettingsAndTheStoredValueAsTheyWere) {
  TMovieSettingsRecord stored;
  stored.Quality = 9000;
  storeSettings(stored);
  // Loading makes the memory and the store agree before the dialog opens, so a change to either
  // one shows up after the cancel.
  LoadVideoCompressorOptions();
  const QByteArray before = bytesOf(MovieSettings);
  TAviWriter_2 writer;
  {
    TAVISettingsForm form(window, &writer);
    const int msvc = itemStartingWith(*form.CompressionType, QStringLiteral("MSVC"));
    // Item 0 is "No Compression" and -1 means not found, so a usable encoder has an index above
    // zero.
    ASSERT_GT(msvc, 0);
    form.CompressionType->setCurrentIndex(msvc);
    // Item 3 stands for a quality of 6000, as the writer reports below.
    form.CompressionQuality->setCurrentIndex(3);
    form.OnTheFlyCompression->setChecked(false);
    EXPECT_EQ(writer.CompressorCode(), QStringLiteral("MSVC")) << "the writer takes the choice at once";
    EXPECT_EQ(writer.Quality(), 6000);
    // The writer has already changed at this point. Cancelling is only required to leave
    // MovieSettings and the stored record alone.
    form.reject();
  }
  EXPECT_EQ(bytesOf(MovieSettings), before);
  EXPECT_EQ(storedSettings(), std::optional<QByteArray>(bytesOf(stored)));
}

TEST_F(MovieWindowTest, OKStoresTheChoicesAndTheWindowFlagsThatApply) {
  struct Case {
    bool main, border, maximize, status;
    int flags;
  };
  // The flags add up from 1 for the border, 2 for maximised and 4 for the status window. With all
  // three boxes checked on a diagram the result is 4 + 2, because maximising drops the border; on
  // the main window only the 4 is left.
  const Case cases[] = {
      {false, true, false, true, 4 + 1}, {false, true, true, true, 4 + 2}, {false, false, false, false, 0},
      {true, true, true, true, 4},       {false, false, true, false, 2},
  };
  TAviWriter_2 writer;
  for (const Case& c : cases) {
    TAVISettingsForm form(window, &writer);
    form.SourceWindow->setCurrentIndex(c.main ? 0 : diagramItem(form));
    // setChecked works on a disabled box as well, so a box can be checked here although it does
    // not apply. The accepted flags must therefore depend on the source and not only on the check
    // marks.
    form.IncludeWindowBorder->setChecked(c.border);
    form.MaximizeWindow->setChecked(c.maximize);
    form.ShowPlaybackStatusWindow->setChecked(c.status);
    form.CompressionType->setCurrentIndex(itemStartingWith(*form.CompressionType, QStringLiteral("MSVC")));
    // Item 1 is the step for 9000, which the record must hold after OK.
    form.CompressionQuality->setCurrentIndex(1);
    form.OnTheFlyCompression->setChecked(false);
    form.accept();
    EXPECT_EQ(MovieSettings.WindowFlags, c.flags) << c.main << c.border << c.maximize << c.status;
    EXPECT_EQ(MovieCompressorCode(MovieSettings), QStringLiteral("MSVC"));
    EXPECT_EQ(MovieSettings.Quality, 9000);
    EXPECT_EQ(MovieSettings.OnTheFly, 0);
    EXPECT_FALSE(writer.OnTheFly);
    // Memory and store are compared as whole records, so OK must have saved the same twelve bytes
    // it put into MovieSettings.
    EXPECT_EQ(storedSettings(), std::optional<QByteArray>(bytesOf(MovieSettings)));
  }
}

// ---- The palette --------------------------------------------------------------------

TEST_F(MovieWindowTest, APlaybackShowsThePaletteWithItsLogsNameAndZeroedDisplays) {
  // The palette is reached through a global instance, which exists from start-up until the root
  // goes.
  TMoviePlaybackForm* palette = TMoviePlaybackForm::Instance();
  ASSERT_NE(palette, nullptr);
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
  // The speed is printed six characters wide with one decimal, hence the three spaces before 0.0.
  EXPECT_EQ(palette->SpeedText(), QStringLiteral("   0.0"));
  EXPECT_EQ(palette->UnitText(), SpeedUnitName(SpeedUnit()));
  // Centred on the main window at first.
  const QPoint centre = root->Window().frameGeometry().center();
  // Rounding of odd widths and heights can move the centre by a pixel in each direction, so a
  // distance of 2 is allowed.
  EXPECT_LE((palette->frameGeometry().center() - centre).manhattanLength(), 2);

  // Each frame writes the log's elapsed time and speed.
  TKvDataModule& data = root->DataModule();
  ASSERT_TRUE(data.PlaybackTimer().isActive());
  QStringList times;
  // The loop also ends when the playback does, so a short run is not ticked past its last point.
  for (int k = 0; k < 5 && TripLogs().PlaybackLog; ++k) {
    // The timer's handler is called directly, so the test moves frame by frame without waiting for
    // the real interval.
    data.TripLogPlaybackTimerTimer();
    const int i = TripLogs().PlaybackIndex;
    ASSERT_GE(i, 0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(palette->ElapsedText()).hasMatch())
        << palette->ElapsedText().toStdString();
    times << palette->ElapsedText();
    // The speed is compared with the point's own value only on ticks that leave FramesRemaining at
    // zero; on other ticks only the format of the time is checked.
    if (TripLogs().FramesRemaining == 0) {
      // Dividing by entry 3 of the factor table and multiplying by the factor of the current unit
      // converts the point's speed to the unit on display.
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
  // Stop also resets the pace, so the next playback does not inherit it.
  EXPECT_EQ(palette->SpeedFactor(), 1);
}

TEST_F(MovieWindowTest, TheButtonsSetThePaceTheTimerReads) {
  TMoviePlaybackForm* palette = TMoviePlaybackForm::Instance();
  TTripLog* log = playFirstRun();
  ASSERT_NE(log, nullptr);
  TKvDataModule& data = root->DataModule();
  // Two ticks move the playback away from its start, so the later jump is measured from a position
  // inside the run.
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
  // Pause set the factor to 0. Skipping from there gives normal speed and leaves the 16 frames
  // pending; the position does not change until a tick takes them.
  EXPECT_EQ(palette->SpeedFactor(), 1);
  EXPECT_EQ(palette->PendingSkip(), 16);
  EXPECT_TRUE(data.PlaybackTimer().isActive());
  EXPECT_EQ(data.PlaybackTimer().interval(), 1000);
  // This tick uses up the pending skip, so the one after it must move by the normal pace only.
  data.TripLogPlaybackTimerTimer();
  EXPECT_EQ(palette->PendingSkip(), 0);
  const int skipped = TripLogs().PlaybackIndex;
  EXPECT_GT(skipped, frame);
  data.TripLogPlaybackTimerTimer();
  const int one = TripLogs().PlaybackIndex - skipped;
  EXPECT_GT(one, 0);
  // Fast forward three times: 8 frames a tick.
  for (int k = 0; k < 3; ++k) palette->FastForwardAction->trigger();
  // Three presses double the factor from 1 to 2, 4 and 8. The first rewind only turns the sign,
  // giving -8, and the second doubles it to -16.
  EXPECT_EQ(palette->SpeedFactor(), 8);
  palette->FastRewindAction->trigger();
  EXPECT_EQ(palette->SpeedFactor(), -8);
  palette->FastRewindAction->trigger();
  EXPECT_EQ(palette->SpeedFactor(), -16);
  // Pause then Stop: the next playback starts at normal speed.
  palette->PauseAction->trigger();
  // Stopping from a pause has to bring the factor back from 0 to 1; at 0 the next playback would
  // stand still.
  palette->StopAction->trigger();
  EXPECT_EQ(palette->SpeedFactor(), 1);
  EXPECT_EQ(TripLogs().PlaybackLog, nullptr);
}

TEST_F(MovieWindowTest, RecordingModeLeavesOnlyStopEnabled) {
  TMoviePlaybackForm* palette = TMoviePlaybackForm::Instance();
  // The first argument turns recording on, which disables every button but Stop. The second
  // decides only whether the palette is shown.
  palette->SetRecordingMode(true, true);
  EXPECT_TRUE(palette->isVisible());
  for (QAction* a : {palette->SkipBackAction, palette->FastRewindAction, palette->PauseAction, palette->PlayAction,
                     palette->FastForwardAction, palette->SkipAheadAction})
    EXPECT_FALSE(a->isEnabled());
  EXPECT_TRUE(palette->StopAction->isEnabled());
  // Leaving the recording hides the palette, since no log is playing, and must enable all seven
  // buttons again.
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

TEST_F(MovieWindowTest, TheRootTakesThePaletteBackWhenItGoes) {
  // The root goes in the middle of the test; resetting it again in TearDown does nothing, as the
  // optional is already empty.
  root.reset();
  EXPECT_EQ(TMoviePlaybackForm::Instance(), nullptr);
  // The hooks are global and would outlive the palette. They must be empty by now, or a later
  // playback would call into a destroyed form.
  EXPECT_FALSE(TripLogViewHooks().PlaybackPalette);
  EXPECT_FALSE(TripLogViewHooks().ShowPlaybackDisplays);
}

// ---- End to end -------------------------------------------------------------------

struct Probe {
  QString codec;
  int width = 0, height = 0, frames = 0;
  double rate = 0;
};

// Gives the first video stream as ffprobe sees it, independent of the program's own writer. The
// result is empty when ffprobe is not installed, takes longer than 60 seconds or exits with an
// error.
std::optional<Probe> probe(const QString& file) {
  const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
  if (ffprobe.isEmpty()) return std::nullopt;
  QProcess p;
  // With -count_frames the stream is read through and its frames are counted, so the number does
  // not come from the file's header. The output format puts one key=value pair on each line.
  p.start(ffprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                    QStringLiteral("v:0"), QStringLiteral("-count_frames"), QStringLiteral("-show_entries"),
                    QStringLiteral("stream=codec_name,width,height,r_frame_rate,nb_read_frames"),
                    QStringLiteral("-of"), QStringLiteral("default=nw=1"), file});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return std::nullopt;
  Probe r;
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
    const QString key = line.section(QLatin1Char('='), 0, 0), value = line.section(QLatin1Char('='), 1);
    if (key == QStringLiteral("codec_name")) r.codec = value;
    if (key == QStringLiteral("width")) r.width = value.toInt();
    if (key == QStringLiteral("height")) r.height = value.toInt();
    if (key == QStringLiteral("nb_read_frames")) r.frames = value.toInt();
    // The rate comes as a fraction, such as 30000/1001, so both sides are converted and divided.
    if (key == QStringLiteral("r_frame_rate")) r.rate = value.section('/', 0, 0).toDouble() / value.section('/', 1).toDouble();
  }
  return r;
}

TEST_F(MovieWindowTest, ARunPlayedThroughThePaletteThenRecordedAsAnAviMovieOfADiagramWindow) {
  if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty()) GTEST_SKIP() << "ffprobe is not installed";
  // The first run a diagram window shows, played from the GPS View.
  TGPSStatusForm* gps = TGPSStatusForm::ShowGPSView(root->GPS(), window);
  ASSERT_NE(gps, nullptr);
  TTripLog* log = nullptr;
  QMdiSubWindow* shown = nullptr;
  int row = 0;
  // The loop adds one to row after the pass that finds the window, so the run that was found is at
  // row - 1 when the loop ends.
  for (; row < gps->TripList->topLevelItemCount() && !shown; ++row) {
    gps->TripList->clearSelection();
    gps->TripList->topLevelItem(row)->setSelected(true);
    gps->TripList->setCurrentItem(gps->TripList->topLevelItem(row));
    gps->PlaybackAction->trigger();
    log = TripLogs().PlaybackLog;
    ASSERT_NE(log, nullptr);
    for (QMdiSubWindow* sub : window->MdiArea->subWindowList(QMdiArea::CreationOrder))
      if (auto* view = qobject_cast<TDiagramView*>(sub->widget()))
        if (std::count(view->diagram()->FShownTripLogs.begin(), view->diagram()->FShownTripLogs.end(), log))
          shown = sub;
    // When no diagram shows this run, the action is triggered again before the next row is tried.
    // The playback is left running only for the run that was found.
    if (!shown) gps->PlaybackAction->trigger();
  }
  ASSERT_NE(shown, nullptr);
  TMoviePlaybackForm* palette = TMoviePlaybackForm::Instance();
  ASSERT_TRUE(palette && palette->isVisible());
  TKvDataModule& data = root->DataModule();
  palette->FastForwardAction->trigger();
  EXPECT_EQ(palette->SpeedFactor(), 2);
  data.TripLogPlaybackTimerTimer();
  palette->PauseAction->trigger();
  EXPECT_FALSE(data.PlaybackTimer().isActive());
  palette->StopAction->trigger();
  ASSERT_EQ(TripLogs().PlaybackLog, nullptr);
  EXPECT_FALSE(palette->isVisible());

  // The frames a recording writes: the first place, then one per step.
  TripLogs().BeginPlayback(log);
  // The count starts at 1 for the first place, which is drawn before any step is taken.
  int frames = 1;
  while (TripLogs().AdvancePlayback(1) > 0) ++frames;
  // The counting pass used the shared playback state, so it is ended before the export starts its
  // own playback.
  TripLogs().BeginPlayback(nullptr);
  const int step = TripLogs().PlaybackStepMilliseconds();
  ASSERT_GT(step, 0);
  // Without border and maximising, the movie is expected to have the size of the diagram's drawing
  // surface.
  const QSize surface = qobject_cast<TDiagramView*>(shown->widget())->surface()->size();

  struct Run {
    const char* codec;  // start of the codec item
    const char* probed;
    int multiple;
  };
  // Microsoft Video 1 works on blocks of 4 by 4 pixels, so its frame sizes are multiples of 4;
  // uncompressed frames keep the exact size.
  for (const Run& run : {Run{"No Compression", "rawvideo", 1}, Run{"MSVC", "msvideo1", 4}}) {
    SCOPED_TRACE(run.codec);
    const QString movie = dir.filePath(QStringLiteral("run %1.avi").arg(QString::fromLatin1(run.probed)));
    window->files = {movie};
    bool asked = false;
    // The handler is registered before the export is triggered, because the dialog is modal and
    // the trigger does not return while it is open. Its captures by reference stay valid for the
    // same reason.
    test::onNextModal<TAVISettingsForm>([&](TAVISettingsForm& form) {
      asked = true;
      for (int i = 0; i < form.SourceWindow->count(); ++i)
        if (form.SourceWindow->itemText(i).contains(shown->windowTitle())) form.SourceWindow->setCurrentIndex(i);
      form.MaximizeWindow->setChecked(false);
      form.IncludeWindowBorder->setChecked(false);
      form.ShowPlaybackStatusWindow->setChecked(true);
      form.CompressionType->setCurrentIndex(itemStartingWith(*form.CompressionType, QString::fromLatin1(run.codec)));
      form.accept();
    });
    // Clearing the earlier messages lets the check below demand exactly one, the finishing message
    // of this pass.
    prompts->clear();
    gps->TripList->clearSelection();
    gps->TripList->topLevelItem(row - 1)->setSelected(true);
    gps->TripList->setCurrentItem(gps->TripList->topLevelItem(row - 1));
    gps->ExportAction->trigger();
    // Without this check, an export that never opened the dialog could pass with settings left
    // from before.
    EXPECT_TRUE(asked);
    EXPECT_EQ(prompts->texts(), QStringList{QStringLiteral("Finished creating movie of Trip Log playback.")});
    EXPECT_FALSE(palette->isVisible()) << "the palette goes with the recording";
    EXPECT_TRUE(palette->PlayAction->isEnabled());
    const std::optional<Probe> p = probe(movie);
    ASSERT_TRUE(p) << "ffprobe could not read " << movie.toStdString();
    EXPECT_EQ(p->codec, QString::fromLatin1(run.probed));
    EXPECT_EQ(p->frames, frames);
    // Rounds up to the next multiple: for 4, a width of 641 gives 644 / 4 * 4 = 644, and 640 stays
    // 640. With 1 the value does not change.
    auto raised = [&](int v) { return (v + run.multiple - 1) / run.multiple * run.multiple; };
    EXPECT_EQ(p->width, raised(surface.width()));
    EXPECT_EQ(p->height, raised(surface.height()));
    // One frame lasts one playback step, so a step of 500 milliseconds would give 2 frames a
    // second.
    EXPECT_NEAR(p->rate, 1000.0 / step, 1e-6);
  }
  // No temporary file is left beside the movies.
  EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("~AWTemp*")}, QDir::Files | QDir::Hidden).size(), 0);
}

}  // namespace
}  // namespace wl
