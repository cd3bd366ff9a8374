/*
 * Provides PCM test clips as interleaved 16-bit samples with their format. Speak runs espeak-ng
 * into a temporary wave file and hands the bytes to ReadPcmWave, which walks the chunks and fills
 * a SpokenAudio. Silence and Noise return bare sample bytes in a format the caller passes in, so
 * they can be joined to speech of the same format.
 */
#pragma once
// Spoken phrases for the decoder's tests and benchmark, synthesised by
// espeak-ng (US English, 140 words a minute) into 22,050 Hz wave files, and
// silence and noise in the same format.
#include "speech/speechaudio.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>
#include <cstring>

namespace wl::test {

struct SpokenAudio {
  QByteArray samples;  // interleaved 16-bit samples
  SpeechAudioFormat format;
  // Set just when a data chunk followed a usable format chunk; samples mean nothing otherwise.
  bool ok = false;
};

// The samples of a 16-bit PCM wave file.
inline SpokenAudio ReadPcmWave(const QByteArray& bytes) {
  SpokenAudio audio;
  if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") return audio;
  qsizetype at = 12;
  bool haveFormat = false;
  while (at + 8 <= bytes.size()) {
    const QByteArray id = bytes.mid(at, 4);
    quint32 size = 0;
    std::memcpy(&size, bytes.constData() + at + 4, 4);
    const qsizetype body = at + 8;
    // A size field larger than what is left of the file is cut to the bytes present.
    const qsizetype length = std::min<qsizetype>(qsizetype(size), bytes.size() - body);
    if (id == "fmt " && length >= 16) {
      quint16 tag, channels, bits;
      quint32 rate;
      std::memcpy(&tag, bytes.constData() + body, 2);
      std::memcpy(&channels, bytes.constData() + body + 2, 2);
      std::memcpy(&rate, bytes.constData() + body + 4, 4);
      std::memcpy(&bits, bytes.constData() + body + 14, 2);
      if (tag != 1 || bits != 16) return audio;
      audio.format = {int(rate), int(channels), SpeechSampleKind::Int16};
      haveFormat = true;
    } else if (id == "data" && haveFormat) {
      audio.samples = bytes.mid(body, length);
      audio.ok = true;
      return audio;
    }
    // Chunks are padded to even length: a 5-byte body moves on by 6.
    at = body + length + (length & 1);
  }
  return audio;
}

inline SpokenAudio Speak(const QString& text, int wordsPerMinute = 140) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("phrase.wav"));
  QProcess espeak;
  espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"),
                                            QString::number(wordsPerMinute), QStringLiteral("-w"), file, text});
  // A missing program, a run over 30 s and an error exit all give ok = false.
  if (!espeak.waitForFinished(30000) || espeak.exitCode() != 0) return {};
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return ReadPcmWave(f.readAll());
}

inline QByteArray Silence(const SpeechAudioFormat& format, int milliseconds) {
  // Divided before the frame size is applied, so only whole frames result: 50 ms at 22,050 Hz is
  // 1102 frames.
  return QByteArray(qsizetype(format.SampleRate) * milliseconds / 1000 * format.BytesPerFrame(), '\0');
}

// White noise at about -30 dBFS, repeatable.
inline QByteArray Noise(const SpeechAudioFormat& format, int milliseconds, quint32 seed = 41) {
  QRandomGenerator random(seed);
  const qsizetype count = qsizetype(format.SampleRate) * milliseconds / 1000 * format.Channels;
  QByteArray bytes(count * 2, '\0');
  auto* samples = reinterpret_cast<qint16*>(bytes.data());
  // Uniform values up to 1800 have an RMS near 1039, and 1039 / 32768 is about -30 dB.
  for (qsizetype i = 0; i < count; ++i) samples[i] = qint16(random.bounded(-1800, 1800));
  return bytes;
}

}  // namespace wl::test
