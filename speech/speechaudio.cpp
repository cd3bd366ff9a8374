/*
 * Supplies sound in blocks and turns it into the decoder's samples. A SampleBufferSource must be
 * opened before Pump emits anything; its blocks can go to a SpeechInputConverter made for the same
 * format, which appends 16-bit mono samples to the caller's vector. SpeechAudioLevel then measures
 * a stretch of such samples. The converter keeps resampling state between calls, so the blocks of
 * one stream must reach it in order.
 */
#include "speech/speechaudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace wl {

int SpeechAudioFormat::BytesPerSample() const {
  switch (Kind) {
    case SpeechSampleKind::UInt8: return 1;
    case SpeechSampleKind::Int16: return 2;
    case SpeechSampleKind::Int32:
    case SpeechSampleKind::Float: return 4;
  }
  return 2;
}

SampleBufferSource::SampleBufferSource(QByteArray samples, SpeechAudioFormat format, int blockMilliseconds,
                                       QObject* parent)
    : SpeechAudioSource(parent), samples_(std::move(samples)), format_(format) {
  // At 16000 Hz and 100 ms this is 1600 frames, or 3200 bytes of 16-bit mono. At least one frame
  // is kept, since a block of zero bytes would never move Pump forward.
  const qsizetype frames = std::max<qsizetype>(1, qsizetype(format_.SampleRate) * std::max(1, blockMilliseconds) / 1000);
  blockBytes_ = frames * format_.BytesPerFrame();
}

bool SampleBufferSource::Open() {
  if (failsToOpen_ || !format_.IsValid()) return false;
  open_ = true;
  return true;
}

int SampleBufferSource::Pump(int blocks) {
  int handed = 0;
  // open_ is tested again for each block, so a receiver that calls Close stops the loop.
  while (open_ && position_ < samples_.size() && (blocks < 0 || handed < blocks)) {
    const qsizetype length = std::min(blockBytes_, samples_.size() - position_);
    const QByteArray block = samples_.mid(position_, length);
    // Advanced before the signal, so a receiver that calls Rewind or asks AtEnd works on the
    // current position.
    position_ += length;
    ++handed;
    emit BlockReady(block);
  }
  return handed;
}

namespace {

// These are the interleaved formats, which is why Convert passes a single plane for any number of
// channels.
AVSampleFormat avFormatOf(SpeechSampleKind kind) {
  switch (kind) {
    case SpeechSampleKind::UInt8: return AV_SAMPLE_FMT_U8;
    case SpeechSampleKind::Int16: return AV_SAMPLE_FMT_S16;
    case SpeechSampleKind::Int32: return AV_SAMPLE_FMT_S32;
    case SpeechSampleKind::Float: return AV_SAMPLE_FMT_FLT;
  }
  return AV_SAMPLE_FMT_S16;
}

}  // namespace

SpeechInputConverter::SpeechInputConverter(const SpeechAudioFormat& from) : from_(from) {
  if (!from.IsValid()) return;
  passThrough_ = from == SpeechAudioFormat{};
  if (passThrough_) return;
  AVChannelLayout in, out;
  av_channel_layout_default(&in, from.Channels);
  av_channel_layout_default(&out, 1);
  if (swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_S16, SpeechDecoderSampleRate, &in, avFormatOf(from.Kind),
                          from.SampleRate, 0, nullptr) < 0 ||
      swr_init(swr_) < 0)
    swr_free(&swr_);
  av_channel_layout_uninit(&in);
  av_channel_layout_uninit(&out);
}

SpeechInputConverter::~SpeechInputConverter() { swr_free(&swr_); }

void SpeechInputConverter::Convert(const QByteArray& block, std::vector<int16_t>& out) {
  const int frameBytes = from_.BytesPerFrame();
  if (frameBytes <= 0) return;
  const int frames = int(block.size() / frameBytes);
  if (frames <= 0) return;
  if (passThrough_) {
    const size_t at = out.size();
    out.resize(at + size_t(frames));
    std::memcpy(out.data() + at, block.constData(), size_t(frames) * sizeof(int16_t));
    return;
  }
  if (!swr_) return;
  // An upper bound that counts samples still held in the resampler. The vector grows by that much,
  // then shrinks to what was made; an error returns a negative count and restores the old size.
  const int capacity = swr_get_out_samples(swr_, frames);
  if (capacity <= 0) return;
  const size_t at = out.size();
  out.resize(at + size_t(capacity));
  uint8_t* outPlanes[] = {reinterpret_cast<uint8_t*>(out.data() + at)};
  const uint8_t* inPlanes[] = {reinterpret_cast<const uint8_t*>(block.constData())};
  const int made = swr_convert(swr_, outPlanes, capacity, inPlanes, frames);
  out.resize(at + size_t(std::max(0, made)));
}

int SpeechAudioLevel(const int16_t* samples, size_t count) {
  if (count == 0) return 0;
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += double(samples[i]) * double(samples[i]);
  const double rms = std::sqrt(sum / double(count)) / 32768.0;
  if (rms <= 0) return 0;
  const double db = 20.0 * std::log10(rms);
  // A constant 16384 has an RMS of 0.5, about -6 dB, and gives 90.
  return int(std::lround(std::clamp((db + 60.0) / 60.0, 0.0, 1.0) * 100.0));
}

}  // namespace wl
