// The data module's voice commands with a fake recogniser, voice, tone and
// targets: the wake phrase, the acknowledgement modes, every command range,
// the save of an unnamed document, the compass commands at the positions
// dialog, and the preference switching recognition on and off.
#include "shell/kvdatamodule.h"

#include "gps/gpsview.h"
#include "gps/receiverowner.h"
#include "model/modeltestsupport.h"
#include "model/network.h"
#include "model/preferences.h"
#include "speech/speechgate.h"
#include "speech/speechphrases.h"
#include "speech/speechfakes.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>
#include <QPointer>

namespace wl {
namespace {

// Every reading is zero, so no outcome in these tests can depend on time passing.
struct NoClock : KvClock {
  double monotonicMilliseconds() const override { return 0; }
  TDateTime nowUTC() const override { return 0; }
  TDateTime nowLocal() const override { return 0; }
};
// A main window is reported but no marker window and no diagram windows, so code that walks the
// windows finds nothing to draw on.
struct NoWindows : KvWindows {
  bool mainWindowExists() const override { return true; }
  TDiagramForm* markerWindow() const override { return nullptr; }
  std::vector<TDiagramForm*> diagramWindows(bool) const override { return {}; }
  int updateGPSMarker(TDiagramForm&, TTripLog*, const std::array<double, 6>*) override { return -1; }
  void moveCycleTimerLine(TDiagramForm&, TDateTime) override {}
  void hideCycleTimerLine(TDiagramForm&, bool) override {}
};
struct NoBalloon : KvBalloon {
  void show(QObject*, QPoint, const QString&, const QString&, int) override {}
  void hide() override {}
};
// Never active and never fires. The factories below also drop the callback they are handed, so
// everything the data module does here follows from a direct call by the test.
struct IdleTimer : KvTimer {
  void start(int) override {}
  void stop() override {}
  bool isActive() const override { return false; }
  int interval() const override { return 0; }
};

// The positions dialog at an intersection of an arterial running one way;
// Next and Previous move along a row of named intersections.
struct FakePositionsDialog : SpeechPositionsDialog {
  // The values the compass test relies on: with 4 north is next and with 5 north is previous; with
  // 6 east is next and with 7 east is previous. The default 4 is why a plain "Go North" is
  // expected to move to the next intersection.
  int orientation = 4;
  // Changed by each move without any bounds and made part of the spoken name, so a reply shows
  // whether it was composed before or after the move.
  int index = 1;
  // Not owned. It must be set before a command reaches the dialog, because the methods dereference
  // it without a check; FakeSpeech does this in its constructor.
  QStringList* actions = nullptr;
  void TakeMeasurement() override { *actions << "measure"; }
  void Next() override {
    *actions << "next";
    ++index;
  }
  void Previous() override {
    *actions << "previous";
    --index;
  }
  int RightSideOrientation() const override { return orientation; }
  QString ChosenIntersectionName() const override { return QStringLiteral("Main St & %1th Ave").arg(index); }
};

// Plays both roles SetSpeech asks for, the maker of the engines and the receiver of the commands,
// so tests pass the same object twice. Direct commands and dialog commands end up in one list,
// which lets a test compare the whole effect of a phrase at once.
struct FakeSpeech : SpeechEngines, SpeechCommandTargets {
  bool available = true;
  bool voiceFails = false;
  bool inputFails = false;
  // The unique_ptr handed out owns the engine and this only watches it. It turns null when the
  // owner frees the object, which is how the tests below see that nothing was left behind.
  QPointer<test::FakeSpeechRecognizer> recognizer;
  QPointer<test::FakeSpeechVoice> voice;
  test::FakeAcknowledgeTone tone;
  int created = 0;
  bool dialogOpen = false;
  FakePositionsDialog dialog;
  QStringList actions;

  // The dialog points into this same object, so a copy would go on writing to the original's list.
  FakeSpeech() { dialog.actions = &actions; }
  bool RecognizerAvailable() override { return available; }
  // The failure flag is copied into the recogniser here, so a test must set inputFails before the
  // preference is applied. The counter includes recognisers that will fail to open.
  std::unique_ptr<SpeechRecognizer> CreateRecognizer() override {
    auto r = std::make_unique<test::FakeSpeechRecognizer>();
    r->failsToOpen = inputFails;
    recognizer = r.get();
    ++created;
    return r;
  }
  std::unique_ptr<SpeechVoice> CreateVoice() override {
    if (voiceFails) return nullptr;
    auto v = std::make_unique<test::FakeSpeechVoice>();
    voice = v.get();
    return v;
  }
  AcknowledgeTone* Tone() override { return &tone; }
  void StartGPSTracking() override { actions << "start GPS"; }
  void StopGPSTracking() override { actions << "stop GPS"; }
  void SynchronizeClocks() override { actions << "synchronize"; }
  void SetLogging(bool on) override { actions << (on ? "start logging" : "stop logging"); }
  void SaveDocument() override { actions << "save"; }
  SpeechPositionsDialog* PositionsDialog() override { return dialogOpen ? &dialog : nullptr; }
};

// SetUp only connects the fakes and sets the preferences. No engine is made until
// ApplySpeechPreference runs, so a test can still change the fakes' flags before calling start().
struct SpeechCommandsTest : test::ModelFixture {
  void SetUp() override {
    ModelFixture::SetUp();
    DesktopPrefs.VoiceRecognition = 1;
    DesktopPrefs.VoiceAcknowledge = SAMTone;
    data.SetSpeech(&speech, &speech);
    data.ShowSpeechToggle = [this](bool ticked) { toggle = ticked; };
  }
  // Heard through the recogniser, as the program hears it.
  void hear(const QString& text) {
    ASSERT_TRUE(speech.recognizer);
    speech.recognizer->Hear(text, SpeechCommandId(text));
  }
  void start() {
    data.ApplySpeechPreference();
    ASSERT_TRUE(data.SpeechContextExists());
  }
  // A running total of tones and spoken texts over the whole test, with a voice not yet made
  // counting as zero. Compare differences unless the test starts from nothing.
  int acknowledgements() const {
    return speech.tone.played + (speech.voice ? int(speech.voice->said.size()) : 0);
  }

  test::TempSettingsRoot settings;
  test::ScriptedPrompts prompts;
  TGPSReceiverOwner owner;
  GPSView gps{owner};
  NoClock clock;
  NoWindows windows;
  NoBalloon balloon;
  FakeSpeech speech;
  bool toggle = false;
  // Declared last because members are destroyed in reverse order: the data module goes first,
  // while the clock, the windows, the speech fakes and the toggle its callback writes to still
  // exist.
  TKvDataModule data{gps, clock, windows, balloon,
                     [](std::function<void()>) { return std::unique_ptr<KvTimer>(new IdleTimer); }};
};

TEST_F(SpeechCommandsTest, EveryRangeUnderEveryArmedStateAndMode) {
  struct Case {
    const char* text;
    QStringList actions;  // with the dialog open
  };
  const Case cases[] = {
      {"Start Tracking", {"start GPS"}},
      {"Gee Pee Ess Off", {"stop GPS"}},
      {"Start Trip Log", {"start logging"}},
      {"Stop Recording", {"stop logging"}},
      {"Take Measurement please", {"measure"}},
      {"Add Point", {"measure"}},
      {"Next Signal", {"next"}},
      {"Go Backward", {"previous"}},
      {"Go North", {"next"}},
      {"Synch Point", {"synchronize"}},
      {"Save File", {"save"}},
  };
  // The save case needs a real name, since an unnamed document is not saved.
  DiagramFileName() = QStringLiteral("/work/Riverside.Dgm");
  speech.dialogOpen = true;
  start();
  for (int mode : {SAMSilently, SAMTone, SAMRepeat}) {
    DesktopPrefs.VoiceAcknowledge = uint8_t(mode);
    for (bool armed : {false, true}) {
      for (const Case& c : cases) {
        // Repeated before each case, and ahead of the count taken below, so that the
        // acknowledgement of the wake or sleep phrase itself is not counted.
        if (armed) hear("Wake Up");
        else hear("Sleep");
        speech.actions.clear();
        const int before = acknowledgements();
        hear(c.text);
        EXPECT_EQ(speech.actions, armed ? c.actions : QStringList()) << c.text << " armed " << armed;
        // One acknowledgement in modes 1 and 2, and in mode 2 the reply
        // intersection after a move.
        const bool moved = armed && (c.actions == QStringList{"next"} || c.actions == QStringList{"previous"});
        // For example, "Next Signal" while armed gives 0 silently, 1 with the tone and 2 when
        // repeating; "Save File" gives 0, 1 and 1. Unarmed, the result is 0 in every mode.
        const int expected = armed && mode != SAMSilently ? 1 + (mode == SAMRepeat && moved ? 1 : 0) : 0;
        EXPECT_EQ(acknowledgements() - before, expected) << c.text << " armed " << armed << " mode " << mode;
        EXPECT_EQ(data.SpeechArmed(), armed);
      }
    }
  }
}

TEST_F(SpeechCommandsTest, WakeAndSleepAreAcknowledgedAndSleepDisarms) {
  start();
  hear("Next Intersection");
  EXPECT_EQ(acknowledgements(), 0);
  EXPECT_FALSE(data.SpeechArmed());
  hear("Pay Attention please");
  EXPECT_TRUE(data.SpeechArmed());
  EXPECT_EQ(speech.tone.played, 1);
  // The phrase that disarms is still acknowledged, taking the tones from 1 to 2. The command after
  // it finds the dispatcher asleep and leaves the count at 2.
  hear("Stop Listening");
  EXPECT_FALSE(data.SpeechArmed());
  EXPECT_EQ(speech.tone.played, 2);
  hear("Start Tracking");
  EXPECT_TRUE(speech.actions.isEmpty());
  EXPECT_EQ(speech.tone.played, 2);
}

TEST_F(SpeechCommandsTest, SaveOnlyANamedDocument) {
  start();
  hear("Wake Up");
  // The file name alone decides, without its folder and ignoring case, and it must match as a
  // whole: "NoName.Dgm.bak" counts as named.
  for (const auto& [name, saves] : std::vector<std::pair<QString, bool>>{{"NoName.Dgm", false},
                                                                       {"/home/u/NONAME.DGM", false},
                                                                       {"", false},
                                                                       {"/home/u/Riverside.Dgm", true},
                                                                       {"/home/u/NoName.Dgm.bak", true}}) {
    DiagramFileName() = name;
    speech.actions.clear();
    hear("Save Diagram");
    EXPECT_EQ(speech.actions, saves ? QStringList{"save"} : QStringList()) << name.toStdString();
  }
  // Declining to save an unnamed document happens silently, with no message box.
  EXPECT_TRUE(prompts.texts().isEmpty());
}

TEST_F(SpeechCommandsTest, CompassCommandsFollowTheArterialAtTheShownIntersection) {
  DesktopPrefs.VoiceAcknowledge = SAMRepeat;
  speech.dialogOpen = true;
  start();
  hear("Wake Up");
  struct Case {
    int orientation;
    const char* text;
    const char* action;  // nullptr: no move
  };
  // A direction across the arterial moves nothing, as "Go North" with 6, and neither does an
  // orientation outside 4 to 7, as 0.
  const Case cases[] = {
      {5, "Go North", "previous"}, {5, "Step North", "previous"}, {5, "Go South", "next"},
      {4, "Go North", "next"},     {4, "Step South", "previous"}, {6, "Go North", nullptr},
      {6, "Go East", "next"},      {7, "Go East", "previous"},    {7, "Step West", "next"},
      {0, "Go North", nullptr},
  };
  for (const Case& c : cases) {
    speech.dialog.orientation = c.orientation;
    speech.dialog.index = 3;
    speech.actions.clear();
    speech.voice->said.clear();
    hear(c.text);
    EXPECT_EQ(speech.actions, c.action ? QStringList{c.action} : QStringList()) << c.text << " " << c.orientation;
    // The command repeated, then the intersection (the one shown when there
    // was no move) without stopping the repeat.
    ASSERT_EQ(speech.voice->said.size(), 2u) << c.text;
    EXPECT_EQ(speech.voice->said[0].text, c.text);
    // Each case starts at index 3, so a move to the next gives "Main St & 4th Ave", a move back
    // gives 2 and no move leaves 3. The name spoken is the one after the move.
    const int index = c.action ? (QString(c.action) == "next" ? 4 : 2) : 3;
    EXPECT_EQ(speech.voice->said[1].text, QStringLiteral("Main St & %1th Ave").arg(index));
    EXPECT_FALSE(speech.voice->said[1].purge);
  }
}

TEST_F(SpeechCommandsTest, DialogCommandsWithTheDialogClosedAreAcknowledgedAndDoNothing) {
  DesktopPrefs.VoiceAcknowledge = SAMRepeat;
  start();
  hear("Wake Up");
  for (const SpeechRule& rule : SpeechRules()) {
    // Rules with these ids act on the positions dialog. Walking the rule table means a rule added
    // within the range is tested too.
    if (rule.Id < 71 || rule.Id > 128) continue;
    speech.voice->said.clear();
    hear(rule.Phrases.first());
    EXPECT_TRUE(speech.actions.isEmpty()) << rule.Name.toStdString();
    // Only the repeated command is spoken: without a dialog there is no intersection name to add.
    ASSERT_EQ(speech.voice->said.size(), 1u) << rule.Name.toStdString();
    EXPECT_EQ(speech.voice->said[0].text, rule.Phrases.first());
  }
}

TEST_F(SpeechCommandsTest, RepeatingSaysGPSAsTheWord) {
  DesktopPrefs.VoiceAcknowledge = SAMRepeat;
  start();
  hear("Wake Up");
  hear("Start Gee Pee Ess");
  // The list is not cleared here, so entry 0 is the reply to "Wake Up" and entry 1 the repeated
  // command. The repeat is spoken with purge set, unlike the intersection name after a move.
  ASSERT_EQ(speech.voice->said.size(), 2u);
  EXPECT_EQ(speech.voice->said[1], (test::FakeSpeechVoice::Said{"Start GPS", true}));
  EXPECT_EQ(speech.actions, QStringList{"start GPS"});
}

TEST_F(SpeechCommandsTest, OffAndOnAgainKeepsTheDispatcherArmedAndClosesTheMicrophoneMeanwhile) {
  start();
  EXPECT_TRUE(toggle);
  EXPECT_TRUE(speech.recognizer->IsActive());
  hear("Wake Up");
  DesktopPrefs.VoiceRecognition = 0;
  data.ApplySpeechPreference();
  EXPECT_FALSE(toggle);
  EXPECT_TRUE(data.SpeechContextExists());
  EXPECT_FALSE(speech.recognizer->IsActive());
  DesktopPrefs.VoiceRecognition = 1;
  data.ApplySpeechPreference();
  EXPECT_TRUE(toggle);
  EXPECT_TRUE(speech.recognizer->IsActive());
  // Switching back on reactivates the recogniser that was kept instead of making a second one.
  EXPECT_EQ(speech.created, 1);
  // Works without a new wake phrase, because the armed state outlived the pause.
  hear("Stop Tracking");
  EXPECT_EQ(speech.actions, QStringList{"stop GPS"});
}

TEST_F(SpeechCommandsTest, CreationFailuresLeaveNoSpeechAndNoMessage) {
  // No model: not available, nothing made, the toggle unticked.
  speech.available = false;
  data.ApplySpeechPreference();
  EXPECT_FALSE(data.IsSpeechRecognizerAvailable());
  EXPECT_EQ(data.RecognizerAvailability, 1);
  EXPECT_EQ(speech.created, 0);
  EXPECT_FALSE(toggle);
  // The answer is kept: asked once.
  speech.available = true;
  EXPECT_FALSE(data.IsSpeechRecognizerAvailable());

  // A microphone that does not open, or a voice that cannot be made: both
  // freed.
  for (const auto& [inputFails, voiceFails] : {std::pair{true, false}, std::pair{false, true}}) {
    // A fresh module for each failure, since the fixture's own has already stored that no
    // recogniser is available and would not get as far as making one.
    TKvDataModule other{gps, clock, windows, balloon,
                        [](std::function<void()>) { return std::unique_ptr<KvTimer>(new IdleTimer); }};
    // Starts ticked, so the false expected below can only come from the module's callback.
    bool ticked = true;
    other.ShowSpeechToggle = [&ticked](bool t) { ticked = t; };
    speech.inputFails = inputFails;
    speech.voiceFails = voiceFails;
    other.SetSpeech(&speech, &speech);
    other.ApplySpeechPreference();
    EXPECT_FALSE(other.SpeechContextExists());
    EXPECT_TRUE(speech.recognizer.isNull());
    EXPECT_TRUE(speech.voice.isNull());
    EXPECT_FALSE(ticked);
  }
  EXPECT_TRUE(prompts.texts().isEmpty());
}

TEST_F(SpeechCommandsTest, TheDataModuleFreesTheRecognizerAndTheVoice) {
  {
    TKvDataModule other{gps, clock, windows, balloon,
                        [](std::function<void()>) { return std::unique_ptr<KvTimer>(new IdleTimer); }};
    other.SetSpeech(&speech, &speech);
    other.ApplySpeechPreference();
    ASSERT_TRUE(speech.recognizer);
    ASSERT_TRUE(speech.voice);
  }
  // The fixture's own module was never started, so both engines belonged to the inner one and went
  // with it at the end of the block.
  EXPECT_TRUE(speech.recognizer.isNull());
  EXPECT_TRUE(speech.voice.isNull());
}

}  // namespace
}  // namespace wl
