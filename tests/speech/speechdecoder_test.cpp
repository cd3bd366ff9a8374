// The real decoder without a microphone: phrases spoken by espeak-ng go
// through the audio-source interface in 100 ms blocks of 22,050 Hz sound,
// so that the resampling and the cutting into utterances are tested too.
// The US English model hears espeak-ng's voice only in part: the phrases
// asserted here are those it hears reliably.
#include "speech/speechgate.h"
#include "speech/speechphrases.h"
#include "speech/speechrecognizer.h"
#include "speech/ui/voice.h"
#include "speech/speechfakes.h"
#include "speech/spokenaudio.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextToSpeech>
#include <QThread>
#include <gtest/gtest.h>

namespace wl {
namespace {

// Decodes a stream directly: the commands heard, in order.
std::vector<std::pair<QString, int>> decode(SpeechDecoder& decoder, const QByteArray& samples,
                                            const SpeechAudioFormat& format, std::vector<int>* levels = nullptr) {
  // The format is set before the first block, since the decoder has to know how to read the bytes
  // and resample them.
  decoder.SetInputFormat(format);
  SampleBufferSource source(samples, format, 100);
  std::vector<std::pair<QString, int>> heard;
  // The handler runs directly inside Pump, so it may capture locals by reference, and heard is
  // complete when Pump returns.
  QObject::connect(&source, &SpeechAudioSource::BlockReady, [&](const QByteArray& block) {
    std::vector<SpeechDecoder::Event> events;
    decoder.Process(block, events);
    for (const auto& e : events) {
      // An event that is not a recognised phrase is taken as a level report and kept only if the
      // caller asked for levels.
      if (e.What == SpeechDecoder::Event::Recognized) heard.emplace_back(e.Text, e.Id);
      else if (levels) levels->push_back(e.AudioLevel);
    }
  });
  EXPECT_TRUE(source.Open());
  // Without a count, Pump delivers the blocks that remain in the buffer.
  source.Pump();
  return heard;
}

// The tests of this suite share one decoder, so what it has adapted to in one test carries over to
// the next. A test that needs an unadapted decoder creates its own.
struct SpeechDecoderTest : ::testing::Test {
  static void SetUpTestSuite() {
    QString error;
    // release hands ownership to the static pointer, and TearDownTestSuite deletes it.
    decoder = SpeechDecoder::Create(ConfiguredSpeechModelPaths(), &error).release();
    ASSERT_NE(decoder, nullptr) << error.toStdString();
  }
  static void TearDownTestSuite() {
    delete decoder;
    decoder = nullptr;
  }
  // The phrase with half a second of silence before and a second after.
  static QByteArray phraseStream(const QString& text, SpeechAudioFormat& format) {
    const test::SpokenAudio audio = test::Speak(text);
    EXPECT_TRUE(audio.ok) << "espeak-ng did not speak " << text.toStdString();
    // The format is an output: the caller must decode the returned bytes with exactly this one.
    format = audio.format;
    // The silence after the phrase lets the decoder see the utterance end; without it the last
    // phrase could stay open.
    return test::Silence(format, 500) + audio.samples + test::Silence(format, 1000);
  }
  static inline SpeechDecoder* decoder = nullptr;
};

TEST_F(SpeechDecoderTest, RobustPhrasesGiveTheirIds) {
  // "Wake Up please" must give the same id as "Wake Up", because the closing word is optional in
  // the grammar.
  const std::vector<std::pair<QString, int>> phrases = {
      {"Wake Up", 4},          {"Stop Listening", 11},  {"Sleep", 13},
      {"Stop Tracking", 41},   {"Stop Logging", 62},     {"Next Intersection", 101},
      {"Previous Signal", 112}, {"Go North", 121},       {"Step West", 128},      {"Synchronize Clocks", 131},
      {"Wake Up please", 4},
  };
  for (const auto& [text, id] : phrases) {
    SpeechAudioFormat format;
    const QByteArray stream = phraseStream(text, format);
    EXPECT_EQ(format.SampleRate, 22050);
    const auto heard = decode(*decoder, stream, format);
    // Stops the test before heard[0] is read from an empty list.
    ASSERT_EQ(heard.size(), 1u) << text.toStdString();
    EXPECT_EQ(heard[0].second, id) << text.toStdString() << " heard as " << heard[0].first.toStdString();
  }
}

TEST_F(SpeechDecoderTest, AWakePhraseAndACommandInOneStreamAreTwoEventsInOrder) {
  SpeechAudioFormat format;
  const QByteArray wake = phraseStream("Wake Up", format);
  const QByteArray next = phraseStream("Next Intersection", format);
  // The first stream ends with 1000 ms of silence and the second begins with 500 ms, so 1.5
  // seconds separate the phrases. Both are decoded with one format, so they must have been spoken
  // at the same rate.
  const auto heard = decode(*decoder, wake + next, format);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0], std::make_pair(QString("Wake Up"), 4));
  EXPECT_EQ(heard[1], std::make_pair(QString("Next Intersection"), 101));
}

TEST_F(SpeechDecoderTest, SilenceAndNoiseGiveNothingButTheirLevel) {
  const SpeechAudioFormat format{22050, 1, SpeechSampleKind::Int16};
  std::vector<int> levels;
  EXPECT_TRUE(decode(*decoder, test::Silence(format, 2000), format, &levels).empty());
  // 2000 ms in blocks of 100 ms makes 20 blocks; one level report fewer is accepted.
  ASSERT_GE(levels.size(), 19u);
  for (int level : levels) EXPECT_EQ(level, 0);
  // decode appends to the list, so the zeros of the silent run have to go first.
  levels.clear();
  // Steady noise from the start, as a microphone in a running car gives it:
  // a decoder that has heard nothing else takes it as the background.
  auto fresh = SpeechDecoder::Create(ConfiguredSpeechModelPaths());
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(decode(*fresh, test::Noise(format, 2000), format, &levels).empty());
  ASSERT_GE(levels.size(), 19u);
  // About -30 dBFS: half the scale.
  for (int level : levels) EXPECT_NEAR(level, 50, 6);
}

TEST_F(SpeechDecoderTest, StereoFloatInputIsConvertedToo) {
  SpeechAudioFormat mono;
  const QByteArray stream = phraseStream("Next Intersection", mono);
  const auto* in = reinterpret_cast<const qint16*>(stream.constData());
  // Holds only for mono 16-bit input, where one frame is two bytes.
  const qsizetype frames = stream.size() / 2;
  QByteArray stereo(frames * 2 * sizeof(float), '\0');
  auto* out = reinterpret_cast<float*>(stereo.data());
  // Both channels get the same sample, interleaved left and right. Dividing by 32768 brings the
  // 16-bit range into -1 to just under 1: 16384 becomes 0.5.
  for (qsizetype i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = float(in[i]) / 32768.0f;
  const auto heard = decode(*decoder, stereo, {mono.SampleRate, 2, SpeechSampleKind::Float});
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].second, 101);
}

TEST(SpeechLevel, RmsInDecibelsOverSixtyDecibels) {
  std::vector<int16_t> samples(1600, 0);
  // Silence has no finite decibel value, so it must come out as 0 rather than go through the
  // logarithm.
  EXPECT_EQ(SpeechAudioLevel(samples.data(), samples.size()), 0);
  // The scale runs from -60 dB at 0 to 0 dB at 100. 32767 of 32768 is practically 0 dB, hence 100.
  std::fill(samples.begin(), samples.end(), int16_t(32767));
  EXPECT_EQ(SpeechAudioLevel(samples.data(), samples.size()), 100);
  // 328 / 32768 is about 0.01, or -40 dB; that is 20 of the 60 dB, and 33 after rounding.
  std::fill(samples.begin(), samples.end(), int16_t(328));  // -40 dB
  EXPECT_EQ(SpeechAudioLevel(samples.data(), samples.size()), 33);
  // 16 / 32768 is about -66 dB, which would be negative on the scale and is held at 0.
  std::fill(samples.begin(), samples.end(), int16_t(16));  // below -60 dB
  EXPECT_EQ(SpeechAudioLevel(samples.data(), samples.size()), 0);
  // No samples at all must not lead to a division by zero.
  EXPECT_EQ(SpeechAudioLevel(samples.data(), 0), 0);
}

// The recogniser on its thread: events come back queued, in order, and
// nothing is decoded while input is dropped.
struct RecognizerTest : ::testing::Test {
  // Builds a recogniser over a buffer and counts what it reports into this fixture. The result is
  // null when the model cannot be loaded, so callers assert it before use.
  std::unique_ptr<PocketSphinxRecognizer> make(QByteArray samples, SpeechAudioFormat format) {
    auto source = std::make_unique<SampleBufferSource>(std::move(samples), format, 100);
    QString error;
    auto recognizer = PocketSphinxRecognizer::Create(std::move(source), ConfiguredSpeechModelPaths(), &error);
    EXPECT_NE(recognizer, nullptr) << error.toStdString();
    if (recognizer) {
      QObject::connect(recognizer.get(), &SpeechRecognizer::Recognized,
                       [this](const QString& text, int id) { heard.emplace_back(text, id); });
      QObject::connect(recognizer.get(), &SpeechRecognizer::AudioLevel, [this](int) { ++levels; });
    }
    return recognizer;
  }
  void run(PocketSphinxRecognizer& recognizer) {
    // The cast is valid because make always passes in a SampleBufferSource.
    static_cast<SampleBufferSource&>(recognizer.Source()).Pump();
    // The order matters: first the decoder's thread finishes the pumped blocks, then processEvents
    // delivers the events it queued. The other way round, late events would be missed.
    recognizer.WaitForDecoder();
    QCoreApplication::processEvents();
  }
  std::vector<std::pair<QString, int>> heard;
  int levels = 0;
};

TEST_F(RecognizerTest, DecodesOnItsThreadAndReportsLevels) {
  SpeechAudioFormat format;
  const QByteArray stream =
      SpeechDecoderTest::phraseStream("Wake Up", format) + SpeechDecoderTest::phraseStream("Go North", format);
  auto recognizer = make(stream, format);
  ASSERT_TRUE(recognizer);
  ASSERT_TRUE(recognizer->SetActive(true));
  EXPECT_TRUE(recognizer->IsActive());
  run(*recognizer);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].second, 4);
  EXPECT_EQ(heard[1].second, 121);
  // About ten a second.
  const double seconds = double(stream.size()) / format.BytesPerFrame() / format.SampleRate;
  // A stream of 5 seconds should give about 50 reports; the margin of 2 covers partial blocks at
  // the ends.
  EXPECT_NEAR(levels, seconds * 10, 2);
}

TEST_F(RecognizerTest, InputIsDroppedWhileTheVoiceSpeaks) {
  SpeechAudioFormat format;
  const QByteArray stream = SpeechDecoderTest::phraseStream("Next Intersection", format);
  // The same phrase twice, so the one result at the end must come from the second copy.
  auto recognizer = make(stream + stream, format);
  ASSERT_TRUE(recognizer);
  // The voice and the gate are declared after the recogniser and so destroyed before it, which
  // keeps the gate's pointers valid to the end.
  test::FakeSpeechVoice voice;
  SpeechCommandGate gate;
  gate.SetVoice(&voice);
  gate.SetRecognizer(recognizer.get());
  gate.SetArmed(true);
  ASSERT_TRUE(recognizer->SetActive(true));
  auto& source = static_cast<SampleBufferSource&>(recognizer->Source());
  // The first phrase while the voice repeats a command: not heard; the
  // second once the voice and the hangover are over: heard.
  gate.Accept("Next Intersection", 101, SAMRepeat);
  EXPECT_TRUE(recognizer->InputDropped());
  // The number of 100 ms blocks in one copy. At 22,050 Hz mono 16-bit a block is 2 * 22050 / 10 =
  // 4410 bytes.
  const int blocks = int(stream.size() / (format.BytesPerFrame() * format.SampleRate / 10));
  source.Pump(blocks);
  // Waiting here makes sure the first copy has been dealt with while the input is still dropped.
  recognizer->WaitForDecoder();
  QCoreApplication::processEvents();
  EXPECT_TRUE(heard.empty());
  voice.Finish();
  QElapsedTimer clock;
  clock.start();
  // The gate's hangover ends through the event loop, so events have to be run while waiting. The 5
  // second limit turns a recogniser that stays deaf into a failed check instead of a hang.
  while (recognizer->InputDropped() && clock.elapsed() < 5000) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
  // Pumping goes on where the first call stopped, at the second copy.
  run(*recognizer);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].second, 101);
}

TEST_F(RecognizerTest, ASourceThatDoesNotOpenLeavesItInactive) {
  auto recognizer = make(QByteArray(), SpeechAudioFormat{});
  ASSERT_TRUE(recognizer);
  // Creating the recogniser does not open the source; SetActive does, so this is where the failure
  // has to show.
  static_cast<SampleBufferSource&>(recognizer->Source()).SetFailsToOpen(true);
  EXPECT_FALSE(recognizer->SetActive(true));
  EXPECT_FALSE(recognizer->IsActive());
}

TEST(SpeechModel, WithoutTheModelFolderThereIsNoRecognizer) {
  QTemporaryDir empty;
  const SpeechModelPaths paths = SpeechModelPathsIn(empty.path());
  EXPECT_FALSE(SpeechModelAvailable(paths));
  QString error;
  EXPECT_EQ(SpeechDecoder::Create(paths, &error), nullptr);
  EXPECT_FALSE(error.isEmpty());
  // No error pointer is passed here, so the message must be optional.
  EXPECT_EQ(PocketSphinxRecognizer::Create(std::make_unique<SampleBufferSource>(QByteArray(), SpeechAudioFormat{}),
                                           paths),
            nullptr);
  EXPECT_TRUE(SpeechModelAvailable(ConfiguredSpeechModelPaths()));
}

TEST(SpeechVoiceEngine, AnEngineIsInstalled) {
  EXPECT_FALSE(QTextToSpeech::availableEngines().isEmpty());
}

// The whole table as the decoder hears espeak-ng: not asserted, printed
// (run with --gtest_also_run_disabled_tests).
TEST_F(SpeechDecoderTest, DISABLED_MeasureEveryPhrase) {
  for (const SpeechRule& rule : SpeechRules())
    for (const QString& phrase : rule.Phrases) {
      SpeechAudioFormat format;
      // decode takes the format by reference, so it sees what phraseStream fills in within the
      // same call.
      const auto heard = decode(*decoder, phraseStream(phrase, format), format);
      QStringList texts;
      for (const auto& [text, id] : heard) texts << QStringLiteral("%1 (%2)").arg(text).arg(id);
      // One table row: the phrase, its id, what was heard, and "yes" only for a single event with
      // the right id.
      std::printf("| %s | %d | %s | %s |\n", qPrintable(phrase), rule.Id,
                  texts.isEmpty() ? "nothing" : qPrintable(texts.join(", ")),
                  heard.size() == 1 && heard[0].second == rule.Id ? "yes" : "no");
    }
  // Ordinary sentences outside the grammar, to see which of them are mistaken for commands.
  for (const char* sentence : {"The weather is nice today", "Please pass me the salt", "Turn left at the next light"}) {
    SpeechAudioFormat format;
    const auto heard = decode(*decoder, phraseStream(sentence, format), format);
    QStringList texts;
    for (const auto& [text, id] : heard) texts << QStringLiteral("%1 (%2)").arg(text).arg(id);
    std::printf("| %s | - | %s | - |\n", sentence, texts.isEmpty() ? "nothing" : qPrintable(texts.join(", ")));
  }
}

}  // namespace
}  // namespace wl
