/*
 * Captures the default input and hands it on as blocks of whole frames. Open settles the format,
 * starts the device and connects its readyRead signal to readAvailable, which emits BlockReady;
 * Close undoes this and also cleans up after a failed start. The input object doubles as the open
 * flag, and the format must be read after Open, which may have fallen back to the device's own.
 */
#include "speech/ui/microphone.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

namespace wl {

namespace {

bool speechFormatOf(const QAudioFormat& format, SpeechAudioFormat& out) {
  out.SampleRate = format.sampleRate();
  out.Channels = format.channelCount();
  switch (format.sampleFormat()) {
    case QAudioFormat::UInt8: out.Kind = SpeechSampleKind::UInt8; break;
    case QAudioFormat::Int16: out.Kind = SpeechSampleKind::Int16; break;
    case QAudioFormat::Int32: out.Kind = SpeechSampleKind::Int32; break;
    case QAudioFormat::Float: out.Kind = SpeechSampleKind::Float; break;
    // A sample format without a counterpart makes Open fail.
    default: return false;
  }
  return out.IsValid();
}

}  // namespace

MicrophoneAudioSource::MicrophoneAudioSource(QObject* parent) : SpeechAudioSource(parent) {}

MicrophoneAudioSource::~MicrophoneAudioSource() { Close(); }

bool MicrophoneAudioSource::Open() {
  if (input_) return true;
  const QAudioDevice device = QMediaDevices::defaultAudioInput();
  if (device.isNull()) return false;
  QAudioFormat format;
  format.setSampleRate(SpeechDecoderSampleRate);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(format)) format = device.preferredFormat();
  if (!speechFormatOf(format, format_)) return false;
  input_ = std::make_unique<QAudioSource>(device, format);
  // About a tenth of a second a block.
  input_->setBufferSize(format.bytesForDuration(100000));
  device_ = input_->start();
  if (!device_ || input_->error() != QAudio::NoError) {
    // The input object exists already, so without this IsOpen would report true.
    Close();
    return false;
  }
  partial_.clear();
  connect(device_, &QIODevice::readyRead, this, &MicrophoneAudioSource::readAvailable);
  return true;
}

void MicrophoneAudioSource::Close() {
  if (!input_) return;
  // Disconnected before the stop, so no late signal reaches readAvailable. The device belongs to
  // the input object and goes with it.
  if (device_) disconnect(device_, nullptr, this, nullptr);
  input_->stop();
  input_.reset();
  device_ = nullptr;
  partial_.clear();
}

void MicrophoneAudioSource::readAvailable() {
  if (!device_) return;
  partial_ += device_->readAll();
  const int frame = format_.BytesPerFrame();
  // Rounds down to whole frames: with 4 bytes a frame, 10 bytes give a block of 8 and 2 wait for
  // the next read.
  const qsizetype whole = frame > 0 ? partial_.size() / frame * frame : 0;
  if (whole == 0) return;
  const QByteArray block = partial_.left(whole);
  partial_.remove(0, whole);
  emit BlockReady(block);
}

}  // namespace wl
