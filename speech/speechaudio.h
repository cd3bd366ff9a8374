#pragma once
// Where the decoder's sound comes from: an audio source hands over blocks of
// interleaved samples in its own format (the microphone in the program, a
// buffer of samples in tests and benchmarks). The input stage converts each
// block to the decoder's 16 kHz mono 16-bit samples and measures its level.
#include <QByteArray>
#include <QObject>
#include <cstdint>
#include <memory>
#include <vector>

struct SwrContext;

namespace wl {

enum class SpeechSampleKind { UInt8, Int16, Int32, Float };

struct SpeechAudioFormat {
  int SampleRate = 16000;
  int Channels = 1;
  SpeechSampleKind Kind = SpeechSampleKind::Int16;
  int BytesPerSample() const;
  int BytesPerFrame() const { return BytesPerSample() * Channels; }
  bool IsValid() const { return SampleRate > 0 && Channels > 0; }
  bool operator==(const SpeechAudioFormat&) const = default;
};

// The decoder's own format.
inline constexpr int SpeechDecoderSampleRate = 16000;

class SpeechAudioSource : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  // Starts delivering blocks; false when the device is missing or fails.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // The format of the blocks (valid once open).
  virtual SpeechAudioFormat Format() const = 0;

signals:
  // Whole frames of the source's format.
  void BlockReady(const QByteArray& samples);
};

// A source over samples held in memory, cut into blocks of a fixed length.
// Nothing flows by itself: Pump hands over the blocks (all, or a number of
// them), so that tests and benchmarks decide the pace.
class SampleBufferSource : public SpeechAudioSource {
  Q_OBJECT
public:
  SampleBufferSource(QByteArray samples, SpeechAudioFormat format, int blockMilliseconds = 100,
                     QObject* parent = nullptr);
  bool Open() override;
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  SpeechAudioFormat Format() const override { return format_; }
  // Hands over up to `blocks` blocks (all that remain for -1) while open;
  // the number handed over.
  int Pump(int blocks = -1);
  bool AtEnd() const { return position_ >= samples_.size(); }
  // A source that cannot be opened, as a missing microphone.
  void SetFailsToOpen(bool fails) { failsToOpen_ = fails; }
  void Rewind() { position_ = 0; }

private:
  QByteArray samples_;
  SpeechAudioFormat format_;
  qsizetype blockBytes_ = 0;
  qsizetype position_ = 0;
  bool open_ = false;
  bool failsToOpen_ = false;
};

// Converts blocks of any source format to 16 kHz mono 16-bit samples
// (channels averaged, resampled by libswresample); blocks already in that
// format pass through untouched.
class SpeechInputConverter {
public:
  explicit SpeechInputConverter(const SpeechAudioFormat& from);
  ~SpeechInputConverter();
  SpeechInputConverter(const SpeechInputConverter&) = delete;
  SpeechInputConverter& operator=(const SpeechInputConverter&) = delete;
  bool IsValid() const { return passThrough_ || swr_ != nullptr; }
  // Appends the converted samples of one block (a partial trailing frame is
  // dropped).
  void Convert(const QByteArray& block, std::vector<int16_t>& out);

private:
  SpeechAudioFormat from_;
  bool passThrough_ = false;
  ::SwrContext* swr_ = nullptr;
};

// The level meter: the RMS of a stretch of 16-bit samples in dBFS, -60 dB
// to 0 dB mapped onto 0 to 100 (silence and anything below -60 dB is 0).
int SpeechAudioLevel(const int16_t* samples, size_t count);

}  // namespace wl
