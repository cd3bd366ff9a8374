// Decoding keeps up with the microphone: a minute of spoken commands and the
// pauses between them (22,050 Hz, as espeak-ng speaks them) through the input
// stage and the decoder, in 100 ms blocks. The CPU time per iteration is the
// cost of one minute of sound; it must stay well under a second.
#include "speech/speechrecognizer.h"
#include "tests/speech/spokenaudio.h"

#include <benchmark/benchmark.h>

namespace {

using namespace wl;

struct CommandMinute {
  QByteArray samples;
  SpeechAudioFormat format;
  bool ok = false;
};

const CommandMinute& commandMinute() {
  static const CommandMinute minute = [] {
    CommandMinute m;
    const QStringList phrases = {"Wake Up", "Next Intersection", "Stop Tracking", "Go North", "Synchronize Clocks",
                                 "Previous Signal", "Stop Logging", "Step West", "Sleep"};
    std::vector<test::SpokenAudio> spoken;
    for (const QString& phrase : phrases) {
      spoken.push_back(test::Speak(phrase));
      if (!spoken.back().ok) return m;
    }
    m.format = spoken.front().format;
    const qsizetype minuteBytes = qsizetype(m.format.SampleRate) * 60 * m.format.BytesPerFrame();
    for (size_t i = 0; m.samples.size() < minuteBytes; ++i)
      m.samples += spoken[i % spoken.size()].samples + test::Silence(m.format, 2500);
    m.samples.truncate(minuteBytes);
    m.ok = true;
    return m;
  }();
  return minute;
}

void BM_DecodeOneMinuteOfCommands(benchmark::State& state) {
  const CommandMinute& minute = commandMinute();
  auto decoder = SpeechDecoder::Create(ConfiguredSpeechModelPaths());
  if (!minute.ok || !decoder) {
    state.SkipWithError("espeak-ng or the speech model is missing");
    return;
  }
  const qsizetype block = qsizetype(minute.format.SampleRate) / 10 * minute.format.BytesPerFrame();
  int commands = 0;
  for (auto _ : state) {
    decoder->SetInputFormat(minute.format);
    std::vector<SpeechDecoder::Event> events;
    for (qsizetype at = 0; at < minute.samples.size(); at += block) decoder->Process(minute.samples.mid(at, block), events);
    commands = 0;
    for (const auto& e : events) commands += e.What == SpeechDecoder::Event::Recognized;
    benchmark::DoNotOptimize(events.data());
  }
  state.counters["commands"] = commands;
  state.counters["audio_s"] = 60;
}
BENCHMARK(BM_DecodeOneMinuteOfCommands)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
