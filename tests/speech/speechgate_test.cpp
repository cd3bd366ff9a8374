// The wake-and-acknowledge gate: what counts when, how it is acknowledged,
// and that the recogniser is deaf to the program's own replies.
#include "speech/speechgate.h"
#include "speech/speechphrases.h"
#include "speech/speechfakes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace wl {
namespace {

using Outcome = SpeechCommandGate::Outcome;

// Wires a real gate to the three fakes. The gate is declared last and so destroyed first, while
// the objects it points to still exist.
struct GateFixture : ::testing::Test {
  GateFixture() {
    gate.SetVoice(&voice);
    gate.SetTone(&tone);
    gate.SetRecognizer(&recognizer);
  }
  // Looks the id up from the text as a recogniser would report it; a text that is no command gives
  // id 0.
  Outcome hear(const QString& text, int mode) { return gate.Accept(text, SpeechCommandId(text), mode); }
  test::FakeSpeechRecognizer recognizer;
  test::FakeSpeechVoice voice;
  test::FakeAcknowledgeTone tone;
  SpeechCommandGate gate;
};

TEST_F(GateFixture, CommandsCountOnlyBetweenWakeAndSleep) {
  struct Step {
    const char* text;
    Outcome outcome;
    bool armedAfter;
  };
  // The steps build on each other. "Next Intersection" is ignored at first, counts after "Wake
  // Up", and "Stop Tracking" is ignored again after "Don't Listen".
  const Step steps[] = {
      {"Next Intersection", Outcome::Ignored, false}, {"Sleep", Outcome::Ignored, false},
      {"Wake Up", Outcome::Woken, true},              {"Next Intersection", Outcome::Command, true},
      {"Listen to me please", Outcome::Woken, true},  {"Don't Listen", Outcome::Slept, false},
      {"Stop Tracking", Outcome::Ignored, false},     {"Pay Attention", Outcome::Woken, true},
      {"Stop Tracking", Outcome::Command, true},
  };
  for (int mode : {SAMSilently, SAMTone, SAMRepeat}) {
    // The last step leaves the gate armed, so each mode has to start by disarming it.
    gate.SetArmed(false);
    for (const Step& step : steps) {
      // The fakes count over the whole test, so each step is judged by the difference.
      const int played = tone.played;
      const size_t said = voice.said.size();
      EXPECT_EQ(hear(step.text, mode), step.outcome) << step.text << " mode " << mode;
      EXPECT_EQ(gate.Armed(), step.armedAfter) << step.text;
      const bool acknowledged = step.outcome != Outcome::Ignored;
      EXPECT_EQ(tone.played - played, acknowledged && mode == SAMTone ? 1 : 0) << step.text << " mode " << mode;
      EXPECT_EQ(voice.said.size() - said, acknowledged && mode == SAMRepeat ? 1u : 0u) << step.text;
      // Ends whatever reply the step started, so the next one finds both the voice and the tone
      // idle.
      voice.Finish();
      tone.Finish();
    }
  }
  // An id outside every range while armed: acknowledged, for the caller to
  // ignore; no id at all: nothing.
  gate.SetArmed(true);
  // 140 belongs to no kind of command, yet the gate still lets it through; sorting ids into kinds
  // is not its job.
  EXPECT_EQ(gate.Accept("?", 140, SAMTone), Outcome::Command);
  EXPECT_EQ(gate.Accept("?", 0, SAMTone), Outcome::Ignored);
}

TEST_F(GateFixture, RepeatingSpeaksTheLettersAsTheWordAndRepliesFollow) {
  gate.SetArmed(true);
  hear("Start Gee Pee Ess please", SAMRepeat);
  gate.SpeakReply("Main St & 1st Ave", SAMRepeat);
  gate.SpeakReply("Main St & 2nd Ave", SAMTone);  // replies are spoken only in mode 2
  // The acknowledgement purges what was being said, while the reply does not and so follows it.
  const std::vector<test::FakeSpeechVoice::Said> expected = {{"Start GPS please", true}, {"Main St & 1st Ave", false}};
  EXPECT_EQ(voice.said, expected);
}

TEST_F(GateFixture, InputIsDroppedWhileTheVoiceSpeaksOrTheToneSoundsAndAMomentAfter) {
  gate.SetArmed(true);
  EXPECT_FALSE(recognizer.dropped);
  hear("Next Intersection", SAMRepeat);
  EXPECT_TRUE(recognizer.dropped);
  EXPECT_TRUE(gate.Replying());
  voice.Finish();
  // Still deaf for the hangover, then listening again.
  EXPECT_TRUE(recognizer.dropped);
  QElapsedTimer clock;
  clock.start();
  while (recognizer.dropped && clock.elapsed() < 5000) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
  EXPECT_FALSE(recognizer.dropped);
  // The clock starts just after Finish has begun the hangover and timers can fire slightly early,
  // hence the 50 ms allowance.
  EXPECT_GE(clock.elapsed(), SpeechCommandGate::HangoverMilliseconds - 50);

  hear("Next Intersection", SAMTone);
  EXPECT_TRUE(recognizer.dropped);
  // A second reply while the hangover runs keeps the input dropped.
  tone.Finish();
  // The tone's hangover is still running at this point. Its end must not open the input while the
  // voice speaks.
  hear("Next Intersection", SAMRepeat);
  EXPECT_TRUE(recognizer.dropped);
  voice.Finish();
  clock.restart();
  while (recognizer.dropped && clock.elapsed() < 5000) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
  EXPECT_FALSE(recognizer.dropped);

  // Silently: nothing to drop.
  hear("Next Intersection", SAMSilently);
  EXPECT_FALSE(recognizer.dropped);
}

TEST_F(GateFixture, AVoiceThatNeverStartsDoesNotKeepTheRecognizerDeaf) {
  // This voice never emits SpeakingChanged, so the gate gets no signal that the reply is over and
  // has to lift the drop by itself.
  struct MuteVoice : SpeechVoice {
    void Speak(const QString&, bool) override {}
    bool IsSpeaking() const override { return false; }
  } mute;
  gate.SetVoice(&mute);
  gate.SetArmed(true);
  hear("Next Intersection", SAMRepeat);
  QElapsedTimer clock;
  clock.start();
  while (recognizer.dropped && clock.elapsed() < 5000) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
  EXPECT_FALSE(recognizer.dropped);
  // mute is destroyed at the end of this function, before the fixture's gate, so the gate must let
  // go of it here.
  gate.SetVoice(nullptr);
}

}  // namespace
}  // namespace wl
