#pragma once
// Movies of a trip-log playback: a sequence of frames (QImage) written as an
// AVI file with one video stream and no sound, uncompressed or through one of
// FFmpeg's video encoders, either compressed as each frame is added ("on the
// fly") or written raw to an intermediate file and compressed into the movie
// when it is saved. Everything runs on the user-interface thread.
//
// Files: the movie and the raw intermediate are written into temporary files
// created exclusively in the movie's folder ("~AWTempXXXXXX.avi"); only a
// complete movie is renamed over FileName, so a failed or aborted recording
// leaves an existing movie as it was and no temporary file behind.
#include "shell/kvdatamodule.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

namespace wl {

// Bits per pixel of the frames. Only 1, 4, 8, 24 and 32 bits are written;
// frames of 8 bits or fewer use a fixed palette.
enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

// Every failure of the writer, with its message.
class EAviWriterError : public std::runtime_error {
public:
  explicit EAviWriterError(const QString& message);
  QString message() const { return QString::fromUtf8(what()); }
};

class TAviWriter_2;
// Progress: the frames written (while saving, the frames compressed so
// far); setting abort stops the writer.
using TProgressEvent = std::function<void(TAviWriter_2& sender, int frameCount, bool& abort)>;

// The text of the list's first line, which means no compression.
QString NoCompressionText();

class TAviWriter_2 : public MovieWriter {
public:
  TAviWriter_2();
  ~TAviWriter_2() override;
  TAviWriter_2(const TAviWriter_2&) = delete;
  TAviWriter_2& operator=(const TAviWriter_2&) = delete;

  // Published properties. Width and Height default to a tenth of the
  // primary screen's (0 without a screen).
  int Height = 0;
  int Width = 0;
  // Milliseconds per frame; below 1 counts as 1.
  int FrameTime = 1000;
  bool Stretch = true;
  TPixelFormat PixelFormat = pf24bit;
  QString FileName;
  QString WavFileName;  // movies carry no sound: kept, never read
  TProgressEvent OnProgress;
  // Compress each frame as it is added; else at SaveMovie.
  bool OnTheFly = true;

  // The chosen compressor's four-character code, empty for none.
  QString CompressorCode() const;
  int Quality() const;
  int FrameCount() const;
  bool Aborted() const;
  bool VideoOpen() const;
  bool FramesClosed() const;

  // The first four characters of code; empty: no compression. Throws
  // "No compressor for <code> available" (and then none stays chosen) when
  // no encoder of the AVI container has that code or it does not open at
  // the frame size.
  void ChooseCompressor(const QString& code);
  // 0 to 10000 (best); lossless encoders ignore it.
  void SetQuality(int quality);
  // No FFmpeg encoder has a configuration dialog of its own.
  bool CanConfigureCompressor() const { return false; }
  void ConfigureCompressor(QObject* parent);

  // The size of the movie's frames: Width x Height, raised to the smallest
  // size the chosen encoder opens at (multiples of 2 or 4 for some).
  QSize FrameSize() const;

  // MovieWriter: the recording loop sets the frame time and the size of the
  // grabbed window, then opens, appends, closes and saves.
  void SetFrameTime(int milliseconds) override { FrameTime = milliseconds; }
  void SetSize(int width, int height) override {
    Width = width;
    Height = height;
  }
  void OpenMovie() override;
  void AppendFrame(const QImage& bitmap) override;
  void CloseFrames() override;
  void SaveMovie() override;

  // The top left of an unstretched bitmap of size `bitmap` on a frame of
  // size `frame`: centred, the halves rounding toward zero.
  static QPoint CentredOffset(QSize frame, QSize bitmap);

  struct Impl;

private:
  std::unique_ptr<Impl> d_;
};

// "No Compression", then one line per FFmpeg video encoder the AVI
// container takes that opens at the writer's size, at most 201: the code's
// four characters, a blank, the encoder's name, ": " and its long name.
void ListVideoCompressors(const TAviWriter_2& writer, QStringList& list);

}  // namespace wl
