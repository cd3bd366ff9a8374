#pragma once
// The microphone as the recogniser's audio source: the system's default
// input through Qt Multimedia, in 16 kHz mono 16-bit where the device takes
// it, else in the device's own format (the decoder converts).
#include "speech/speechaudio.h"

#include <memory>

class QAudioSource;
class QIODevice;

namespace wl {

class MicrophoneAudioSource : public SpeechAudioSource {
  Q_OBJECT
public:
  explicit MicrophoneAudioSource(QObject* parent = nullptr);
  ~MicrophoneAudioSource() override;
  // False when there is no input device or it does not start.
  bool Open() override;
  void Close() override;
  bool IsOpen() const override { return input_ != nullptr; }
  SpeechAudioFormat Format() const override { return format_; }

private:
  void readAvailable();
  std::unique_ptr<QAudioSource> input_;
  QIODevice* device_ = nullptr;
  SpeechAudioFormat format_;
  QByteArray partial_;
};

}  // namespace wl
