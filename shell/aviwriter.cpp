/*
 * Writes a series of images as an AVI movie through the FFmpeg libraries. The calls go OpenMovie,
 * AppendFrame for each image, CloseFrames, SaveMovie, with the compressor chosen beforehand.
 * Frames are either encoded as they arrive or stored raw and compressed in SaveMovie; both ways
 * use AviOutput, which joins encoder, container and file. The work goes into a temporary file
 * beside the movie that is renamed over it at the very end, so an aborted or failed run leaves an
 * existing movie alone. Inner steps throw FFmpeg's integer codes, which the public methods turn
 * into EAviWriterError.
 */
#include "shell/aviwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace wl {

EAviWriterError::EAviWriterError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString NoCompressionText() { return QStringLiteral("No Compression"); }

namespace {

[[noreturn]] void fail(const QString& message) { throw EAviWriterError(message); }

// The cast to unsigned shows a negative code as its 32-bit two's complement, so -5 becomes
// FFFFFFFB.
QString hex8(int code) { return QStringLiteral("%1").arg(uint32_t(code), 8, 16, QLatin1Char('0')).toUpper(); }

constexpr int MaxListedCompressors = 201;
// AppendFrame reports progress after frames 20, 40, 60 and so on; the compression in SaveMovie
// reports by percent instead.
constexpr int ProgressEvery = 20;

// Milliseconds per frame, at least 1, because the value is used as a divisor and in the encoder's
// time base.
int frameTimeOf(int frameTime) { return std::max(1, frameTime); }

// A key frame at least once a second of movie, and at least every frame.
int keyFrameInterval(int frameTime) { return std::max(1, int(std::nearbyint(1000.0 / frameTimeOf(frameTime)))); }

// Looked up once and kept. The first call also silences FFmpeg's logging, and that setting holds
// for the whole process.
const AVOutputFormat* aviFormat() {
  static const AVOutputFormat* format = [] {
    av_log_set_level(AV_LOG_QUIET);  // failures reach the user through our messages
    return av_guess_format("avi", nullptr, nullptr);
  }();
  return format;
}

// FFmpeg expects a list of tag tables ended by a null pointer. It is static so that the returned
// pointer stays valid.
const AVCodecTag* const* aviVideoTags() {
  static const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
  return tags;
}

// The first character sits in the lowest byte: 0x47504A4D reads 4D, 4A, 50, 47 and gives MJPG.
QString fourCCText(unsigned tag) {
  QString text;
  for (int i = 0; i < 4; ++i) text += QChar(char((tag >> (8 * i)) & 0xFF));
  return text;
}

// Shorter codes are filled up with spaces, so that four bytes are there to index: DIB becomes "DIB
// ".
unsigned fourCCOf(const QString& code) {
  const QByteArray c = code.left(4).leftJustified(4, ' ').toLatin1();
  return MKTAG(c[0], c[1], c[2], c[3]);
}

// The frames' pixel layout for each accepted pixel format (8 bits and fewer
// are written as 8-bit palette images).
AVPixelFormat sourcePixelFormat(TPixelFormat format) {
  // AV_PIX_FMT_NONE marks a format that cannot be written, pfDevice among them. Callers must test
  // for it before they open an encoder.
  switch (format) {
    case pf1bit:
    case pf4bit:
    case pf8bit: return AV_PIX_FMT_PAL8;
    case pf24bit: return AV_PIX_FMT_BGR24;
    case pf32bit: return AV_PIX_FMT_BGRA;
    default: return AV_PIX_FMT_NONE;
  }
}

QList<QRgb> fixedPalette(TPixelFormat format) {
  QList<QRgb> colours;
  if (format == pf1bit) return {qRgb(0, 0, 0), qRgb(255, 255, 255)};
  // Bit 4 is red, 2 green, 1 blue, and 8 selects full over half brightness: index 1 is (0, 0, 128)
  // and index 9 is (0, 0, 255).
  if (format == pf4bit) {
    for (int i = 0; i < 16; ++i) {
      const int on = i & 8 ? 255 : 128;
      colours << qRgb(i & 4 ? on : 0, i & 2 ? on : 0, i & 1 ? on : 0);
    }
    // By the bit rule index 7 would be the darker grey and index 8 a second black, so both are set
    // by hand to light and dark grey.
    colours[7] = qRgb(192, 192, 192);
    colours[8] = qRgb(128, 128, 128);
    return colours;
  }
  // A colour cube of 6 levels and 40 greys.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) colours << qRgb(r * 51, g * 51, b * 51);
  // The cube has 216 colours, and 40 greys fill the table to exactly 256. The last grey is 39 *
  // 255 / 39 = 255.
  for (int i = 0; i < 40; ++i) colours << qRgb(i * 255 / 39, i * 255 / 39, i * 255 / 39);
  return colours;
}

// A codec that can work both ways counts as lossy here, so openEncoder still tries it with a
// quality first.
bool isLossless(const AVCodec* codec) {
  const AVCodecDescriptor* d = avcodec_descriptor_get(codec->id);
  return d && (d->props & AV_CODEC_PROP_LOSSLESS) && !(d->props & AV_CODEC_PROP_LOSSY);
}

struct CodecContextDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

// What an encoder is opened with. FrameTime is in milliseconds and Quality runs from 0 to 10000.
struct EncoderSetup {
  const AVCodec* Codec = nullptr;
  AVPixelFormat Source = AV_PIX_FMT_NONE;
  int FrameTime = 1000;
  int Quality = 5000;
};

// Returns null on failure and does not throw, so that openEncoder can go on to another size or
// drop the quality setting.
CodecContextPtr tryOpen(const EncoderSetup& s, QSize size, bool withQuality) {
  CodecContextPtr c(avcodec_alloc_context3(s.Codec));
  if (!c) return nullptr;
  c->width = size.width();
  c->height = size.height();
  // One tick of the time base is one frame, which lets the frame index serve directly as the
  // timestamp. A frame time of 40 gives 40/1000, or 25 frames a second.
  c->time_base = AVRational{frameTimeOf(s.FrameTime), 1000};
  c->framerate = AVRational{1000, frameTimeOf(s.FrameTime)};
  // An encoder with a format list gets the entry closest to the source, and AviOutput converts to
  // it. Without a list the source format is tried as it is.
  c->pix_fmt = s.Codec->pix_fmts ? avcodec_find_best_pix_fmt_of_list(s.Codec->pix_fmts, s.Source, 0, nullptr)
                                 : s.Source;
  c->gop_size = keyFrameInterval(s.FrameTime);
  c->thread_count = 1;
  if (withQuality) {
    // 10000 is the best quality, quantiser 1; 0 the worst, 31.
    const int q = 1 + int(std::nearbyint((10000 - std::clamp(s.Quality, 0, 10000)) * 30.0 / 10000.0));
    // Asks for a fixed quantiser, which the encoder reads in lambda units. The default quality of
    // 5000 gives q = 1 + 15 = 16.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * q;
  }
  // Containers with this flag want the codec headers once in the stream parameters and not in the
  // packets.
  if (aviFormat()->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(c.get(), s.Codec, nullptr) < 0) return nullptr;
  return c;
}

// Rounds each side up to a multiple of step: 101 x 50 with step 4 becomes 104 x 52.
QSize alignedUp(QSize size, int step) {
  return {(size.width() + step - 1) / step * step, (size.height() + step - 1) / step * step};
}

// The encoder opened at the smallest size from `size` up that it takes
// (the same size, then multiples of 2, 4, 8 and 16); uncompressed frames
// keep their size.
CodecContextPtr openEncoder(const EncoderSetup& s, QSize size, QSize* opened = nullptr) {
  if (size.width() < 1 || size.height() < 1) return nullptr;
  const bool quality = s.Codec->id != AV_CODEC_ID_RAWVIDEO && !isLossless(s.Codec);
  for (int step : {1, 2, 4, 8, 16}) {
    const QSize at = alignedUp(size, step);
    // Skips a size that has just been tried. For 100 x 100 the steps 2 and 4 change nothing, so
    // the sizes tried are 100, 104 and 112.
    if (step > 1 && at == alignedUp(size, step / 2)) continue;
    CodecContextPtr c = tryOpen(s, at, quality);
    // Some encoders refuse a fixed quantiser, so they get a second chance at the same size with
    // their own defaults.
    if (!c && quality) c = tryOpen(s, at, false);
    if (c) {
      if (opened) *opened = at;
      return c;
    }
    if (s.Codec->id == AV_CODEC_ID_RAWVIDEO) break;
  }
  return nullptr;
}

// SVT-AV1 does not come back from closing an encoder that was opened and
// never given a frame, which is how encoders are tried here.
bool triedSafely(const AVCodec* codec) { return std::strcmp(codec->name, "libsvtav1") != 0; }

// Raw video is left out because it is offered separately as no compression. The query must give
// exactly 1, since FFmpeg answers with a negative number when it does not know. The codec also
// needs a code in the container's tag table, or it could be neither listed nor chosen.
bool aviTakes(const AVCodec* codec) {
  return av_codec_is_encoder(codec) && triedSafely(codec) && codec->type == AVMEDIA_TYPE_VIDEO && codec->id != AV_CODEC_ID_RAWVIDEO &&
         !(codec->capabilities & (AV_CODEC_CAP_EXPERIMENTAL | AV_CODEC_CAP_HARDWARE)) &&
         avformat_query_codec(aviFormat(), codec->id, FF_COMPLIANCE_NORMAL) == 1 &&
         av_codec_get_tag(aviVideoTags(), codec->id) != 0;
}

// Compares byte by byte without regard to case, so mjpg and MJPG are the same code.
bool sameFourCC(unsigned a, unsigned b) {
  for (int i = 0; i < 4; ++i)
    if (std::toupper((a >> (8 * i)) & 0xFF) != std::toupper((b >> (8 * i)) & 0xFF)) return false;
  return true;
}

// The encoder of a code: the first encoder of the codec the container maps
// the code to, else the first whose own code it is (the list shows each
// encoder with the container's code of its codec), that opens at the size.
const AVCodec* encoderFor(unsigned tag, const EncoderSetup& base, QSize size) {
  const AVCodecID id = av_codec_get_id(aviVideoTags(), tag);
  for (int pass = 0; pass < 2; ++pass) {
    void* it = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&it)) {
      const bool named = pass == 0 ? id != AV_CODEC_ID_NONE && codec->id == id
                                   : sameFourCC(av_codec_get_tag(aviVideoTags(), codec->id), tag);
      if (!named || !aviTakes(codec)) continue;
      EncoderSetup s = base;
      s.Codec = codec;
      // With an empty size nothing can be opened as a trial, and the first acceptable encoder is
      // taken.
      if (size.isEmpty() || openEncoder(s, size)) return codec;
    }
  }
  return nullptr;
}

// ---- Output: one AVI file with one video stream, written through a file
// we hold open ----------------------------------------------------------------

int writeToFile(void* opaque, uint8_t* buffer, int size) {
  // A short write counts as a failure. FFmpeg keeps the code in the context's error field, which
  // finish, send and writeRaw look at.
  auto* file = static_cast<QFile*>(opaque);
  return file->write(reinterpret_cast<const char*>(buffer), size) == size ? size : AVERROR(EIO);
}

int64_t seekInFile(void* opaque, int64_t offset, int whence) {
  auto* file = static_cast<QFile*>(opaque);
  // AVSEEK_SIZE only asks for the file's length and must not move the position. AVSEEK_FORCE is a
  // mere hint and is masked off.
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return file->size();
    case SEEK_SET: break;
    case SEEK_CUR: offset += file->pos(); break;
    case SEEK_END: offset += file->size(); break;
    default: return AVERROR(EINVAL);
  }
  return file->seek(offset) ? offset : AVERROR(EIO);
}

// One movie being written, in the order open, write for each frame, finish, release. The file is
// borrowed and must outlive the output or its release, because the I/O context keeps a pointer to
// it. After an exception the object holds whatever was made so far, until release or the
// destructor frees it.
class AviOutput {
public:
  ~AviOutput() { release(); }

  // The file and the stream; a failure throws with the code of the step.
  void open(QFile& file, const EncoderSetup& setup, QSize size) {
    release();
    // size_ receives the size the encoder accepted, which can be larger than the one asked for.
    // Frames passed to write must have that size.
    encoder_ = openEncoder(setup, size, &size_);
    if (!encoder_) fail(QStringLiteral("Failed to create AVI video stream"));
    constexpr int BufferSize = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(BufferSize));
    // On success the buffer belongs to the I/O context and is freed in release; on failure it is
    // still ours and is freed right here.
    io_ = avio_alloc_context(buffer, BufferSize, 1, &file, nullptr, writeToFile, seekInFile);
    if (!io_) {
      av_free(buffer);
      fail(QStringLiteral("Failed to create AVI video file. Err: $%1").arg(hex8(AVERROR(ENOMEM))));
    }
    int rc = avformat_alloc_output_context2(&format_, aviFormat(), nullptr, nullptr);
    if (rc < 0) fail(QStringLiteral("Failed to create AVI video file. Err: $%1").arg(hex8(rc)));
    format_->pb = io_;
    // Tells FFmpeg that the I/O context is the caller's, so it does not close it together with the
    // container.
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    stream_ = avformat_new_stream(format_, nullptr);
    if (!stream_ || avcodec_parameters_from_context(stream_->codecpar, encoder_.get()) < 0)
      fail(QStringLiteral("Failed to create AVI video stream"));
    // Only a wish: writing the header may set another time base on the stream, so packets are
    // rescaled from the encoder's to the stream's before they are written.
    stream_->time_base = encoder_->time_base;
    stream_->avg_frame_rate = encoder_->framerate;
    if ((rc = avformat_write_header(format_, nullptr)) < 0)
      fail(QStringLiteral("Failed to set AVI stream format"));
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!frame_ || !packet_) fail(QStringLiteral("Failed to set AVI stream format"));
    frame_->format = encoder_->pix_fmt;
    frame_->width = size_.width();
    frame_->height = size_.height();
    if (av_frame_get_buffer(frame_, 0) < 0) fail(QStringLiteral("Failed to set AVI stream format"));
  }

  QSize size() const { return size_; }

  // One frame of the output's size in `format` (for PAL8, plane 1 is the
  // palette) at position `index`. Throws the code of a failure.
  void write(const uint8_t* const planes[4], const int lines[4], AVPixelFormat format, int64_t index) {
    if (encoder_->codec_id == AV_CODEC_ID_RAWVIDEO) {
      writeRaw(planes, lines, format, index);
      return;
    }
    // The encoder may still hold the previous picture's buffer. This gives the frame a buffer of
    // its own in that case, so that picture is not overwritten.
    int rc = av_frame_make_writable(frame_);
    if (rc < 0) throw rc;
    convert(planes, lines, format, frame_->data, frame_->linesize);
    frame_->pts = index;
    send(frame_);
  }

  // The encoder's last packets and the container's index.
  void finish() {
    // A null frame puts the encoder into draining, so it hands out the packets it held back and
    // takes no more frames afterwards.
    send(nullptr);
    const int rc = av_write_trailer(format_);
    if (rc < 0) throw rc;
    // Buffered bytes reach the file only here, so the error field is looked at after the flush and
    // not before.
    avio_flush(io_);
    if (io_->error < 0) throw io_->error;
  }

  // Can be called at any time and more than once, since each pointer is cleared as it is freed.
  // The stream belongs to the container and goes with it. The buffer is taken from the I/O context
  // because FFmpeg may have replaced the one handed over in open.
  void release() {
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    if (format_) avformat_free_context(format_);
    format_ = nullptr;
    stream_ = nullptr;
    if (io_) {
      av_freep(&io_->buffer);
      avio_context_free(&io_);
    }
    encoder_.reset();
  }

private:
  void convert(const uint8_t* const planes[4], const int lines[4], AVPixelFormat format, uint8_t* const to[4],
               const int toLines[4]) {
    // With equal formats the rows are merely copied. Otherwise the scaler changes the pixel format
    // at the same size, and it is kept for the following frames.
    if (format == encoder_->pix_fmt) {
      av_image_copy(const_cast<uint8_t**>(to), const_cast<int*>(toLines), const_cast<const uint8_t**>(planes), lines,
                    format, size_.width(), size_.height());
      return;
    }
    scaler_ = sws_getCachedContext(scaler_, size_.width(), size_.height(), format, size_.width(), size_.height(),
                                   encoder_->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
    if (!scaler_) throw AVERROR(EINVAL);
    sws_scale(scaler_, planes, lines, 0, size_.height(), to, toLines);
  }

  // Uncompressed frames go straight into their packet, a key frame each.
  void writeRaw(const uint8_t* const planes[4], const int lines[4], AVPixelFormat format, int64_t index) {
    // Alignment 1 means rows without padding, and the size and the plane pointers must be computed
    // with the same value.
    const int bytes = av_image_get_buffer_size(encoder_->pix_fmt, size_.width(), size_.height(), 1);
    if (bytes < 0) throw bytes;
    int rc = av_new_packet(packet_, bytes);
    if (rc < 0) throw rc;
    uint8_t* to[4] = {};
    int toLines[4] = {};
    rc = av_image_fill_arrays(to, toLines, packet_->data, encoder_->pix_fmt, size_.width(), size_.height(), 1);
    if (rc < 0) throw rc;
    convert(planes, lines, format, to, toLines);
    packet_->pts = packet_->dts = index;
    packet_->duration = 1;
    packet_->flags |= AV_PKT_FLAG_KEY;
    av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    rc = av_interleaved_write_frame(format_, packet_);
    if (rc < 0) throw rc;
    if (io_->error < 0) throw io_->error;
  }

  void send(AVFrame* frame) {
    int rc = avcodec_send_frame(encoder_.get(), frame);
    if (rc < 0) throw rc;
    // One frame can yield no packet or several, so packets are fetched until the encoder wants
    // more input (EAGAIN) or is drained (EOF).
    for (;;) {
      rc = avcodec_receive_packet(encoder_.get(), packet_);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
      if (rc < 0) throw rc;
      av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      rc = av_interleaved_write_frame(format_, packet_);
      if (rc < 0) throw rc;
    }
    if (io_->error < 0) throw io_->error;
  }

  CodecContextPtr encoder_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  QSize size_;
};

const AVCodec* rawEncoder() { return avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO); }

}  // namespace

// ---- The writer ----------------------------------------------------------------

struct TAviWriter_2::Impl {
  QString code;
  // Set and cleared together with code; null stands for no compression.
  const AVCodec* encoder = nullptr;
  int quality = 5000;
  int frameCount = 0;
  bool aborted = false;
  bool videoOpen = false;
  bool framesClosed = false;
  // Copied from the public settings at opening, so changing those while frames are added does not
  // affect the movie in progress.
  bool onTheFly = true;  // of the open movie
  QSize imageSize;       // Width x Height of the open movie
  TPixelFormat pixelFormat = pf24bit;
  // The movie, or the raw intermediate when compressing at the save.
  std::unique_ptr<QTemporaryFile> target;
  // Declared after target so that it is destroyed first, while the file it points to still exists.
  AviOutput output;

  void releaseFiles() {
    output.release();
    target.reset();  // removes the file
  }
};

TAviWriter_2::TAviWriter_2() : d_(std::make_unique<Impl>()) {
  // Screens are known only to a GUI application, so the default of a tenth of the screen applies
  // just there: 1920 x 1080 gives 192 x 108.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      Width = screen->size().width() / 10;
      Height = screen->size().height() / 10;
    }
}

// Defined here, where Impl is complete, as the unique_ptr needs for deleting it.
TAviWriter_2::~TAviWriter_2() = default;

QString TAviWriter_2::CompressorCode() const { return d_->code; }
int TAviWriter_2::Quality() const { return d_->quality; }
int TAviWriter_2::FrameCount() const { return d_->frameCount; }
bool TAviWriter_2::Aborted() const { return d_->aborted; }
bool TAviWriter_2::VideoOpen() const { return d_->videoOpen; }
bool TAviWriter_2::FramesClosed() const { return d_->framesClosed; }

// Tests encoders with the current pixel format, frame time, quality and size, so these should be
// set first. The old choice is cleared at the start: an empty code selects no compression, and a
// failed search throws and leaves that same state.
void TAviWriter_2::ChooseCompressor(const QString& code) {
  d_->code.clear();
  d_->encoder = nullptr;
  const QString four = code.left(4);
  if (four.isEmpty()) return;
  EncoderSetup s;
  s.Source = sourcePixelFormat(PixelFormat);
  s.FrameTime = FrameTime;
  s.Quality = d_->quality;
  const AVCodec* codec = s.Source == AV_PIX_FMT_NONE
                             ? nullptr
                             : encoderFor(fourCCOf(four), s, QSize(std::max(0, Width), std::max(0, Height)));
  if (!codec) fail(QStringLiteral("No compressor for %1 available").arg(code));
  d_->code = four;
  d_->encoder = codec;
}

// Stored as given; the limits 0 and 10000 are applied when an encoder is opened.
void TAviWriter_2::SetQuality(int quality) { d_->quality = quality; }

void TAviWriter_2::ConfigureCompressor(QObject*) {}

// Finds the size by opening the chosen encoder as a trial. Without an encoder, or when none opens,
// the answer is Width x Height.
QSize TAviWriter_2::FrameSize() const {
  const QSize size(Width, Height);
  if (!d_->encoder || size.isEmpty()) return size;
  EncoderSetup s;
  s.Codec = d_->encoder;
  s.Source = sourcePixelFormat(PixelFormat);
  s.FrameTime = FrameTime;
  s.Quality = d_->quality;
  QSize opened = size;
  return s.Source != AV_PIX_FMT_NONE && openEncoder(s, size, &opened) ? opened : size;
}

QPoint TAviWriter_2::CentredOffset(QSize frame, QSize bitmap) {
  // C++ division truncates toward zero, as the rule asks.
  return {(frame.width() - bitmap.width()) / 2, (frame.height() - bitmap.height()) / 2};
}

void TAviWriter_2::OpenMovie() {
  // A movie still in progress is dropped along with its temporary file.
  d_->releaseFiles();
  d_->aborted = false;
  d_->videoOpen = false;
  if (PixelFormat == pfDevice) {
    // With this flag set later AppendFrame calls return quietly, so the caller gets one error and
    // not one for each frame.
    d_->aborted = true;
    fail(QStringLiteral("For adding frames on the fly the pixelformat must be <> pfDevice"));
  }
  if (sourcePixelFormat(PixelFormat) == AV_PIX_FMT_NONE) {
    d_->aborted = true;
    fail(QStringLiteral("Pixelformat not supported"));
  }
  if (Width < 1 || Height < 1) fail(QStringLiteral("Failed to create AVI video stream"));
  d_->onTheFly = OnTheFly;
  d_->pixelFormat = PixelFormat;
  d_->imageSize = QSize(Width, Height);
  // Raw frames for a later compression have the size its encoder takes.
  const QSize rawSize = FrameSize();

  // The temporary file beside the movie, created exclusively.
  const QString folder = QFileInfo(FileName).absolutePath();
  // It must be in the movie's own folder, because the final rename works only within one file
  // system.
  auto file = std::make_unique<QTemporaryFile>(QDir(folder).filePath(QStringLiteral("~AWTempXXXXXX.avi")));
  // Cleared so that a failure reports its own cause and no stale one; if it stays 0, EIO is
  // reported.
  errno = 0;
  if (FileName.isEmpty() || !file->open())
    fail(QStringLiteral("Failed to create AVI video file. Err: $%1").arg(hex8(AVERROR(errno ? errno : EIO))));
  d_->target = std::move(file);

  EncoderSetup s;
  s.Codec = d_->onTheFly && d_->encoder ? d_->encoder : rawEncoder();
  s.Source = sourcePixelFormat(PixelFormat);
  s.FrameTime = FrameTime;
  s.Quality = d_->quality;
  try {
    // On the fly the output enlarges the size itself if the encoder needs it. The raw file is made
    // in the enlarged size at once, so the later compression finds frames that already fit.
    d_->output.open(*d_->target, s, d_->onTheFly ? d_->imageSize : rawSize);
  } catch (...) {
    d_->releaseFiles();
    throw;
  }
  d_->frameCount = 0;
  d_->videoOpen = true;
}

void TAviWriter_2::AppendFrame(const QImage& bitmap) {
  if (d_->aborted) return;
  if (!d_->videoOpen) fail(QStringLiteral("Video must be initialized."));
  const QSize size = d_->imageSize;
  QImage image;
  if (bitmap.size() == size) {
    image = bitmap.convertToFormat(QImage::Format_RGB32);
  } else {
    image = QImage(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    if (Stretch) {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(QRect(QPoint(0, 0), size), bitmap);
    } else {
      // A bitmap larger than the movie gets a negative offset and loses its edges evenly: 160 wide
      // in 100 gives -30.
      p.drawImage(CentredOffset(size, bitmap.size()), bitmap);
    }
  }
  // An encoder that takes only larger sizes gets the image centred on black.
  const QSize frameSize = d_->output.size();
  if (frameSize != size) {
    QImage framed(frameSize, QImage::Format_RGB32);
    framed.fill(Qt::black);
    QPainter(&framed).drawImage(CentredOffset(frameSize, size), image);
    image = framed;
  }
  // 24 and 32 bits go over as they are (bytes B, G, R, unused); the
  // output converts once, into the frame or the packet.
  AVPixelFormat format = d_->pixelFormat == pf32bit ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR0;
  if (sourcePixelFormat(d_->pixelFormat) == AV_PIX_FMT_PAL8) {
    image = image.convertToFormat(QImage::Format_Indexed8, fixedPalette(d_->pixelFormat), Qt::ThresholdDither);
    format = AV_PIX_FMT_PAL8;
  }
  // FFmpeg reads 256 palette entries whatever the image uses, so a shorter table is filled up with
  // black. The list must live until write returns, since planes[1] points into it.
  QList<QRgb> palette(256, qRgb(0, 0, 0));
  const uint8_t* planes[4] = {image.constBits(), nullptr, nullptr, nullptr};
  int lines[4] = {int(image.bytesPerLine()), 0, 0, 0};
  if (image.format() == QImage::Format_Indexed8) {
    const QList<QRgb> table = image.colorTable();
    std::copy(table.begin(), table.begin() + std::min<qsizetype>(table.size(), 256), palette.begin());
    planes[1] = reinterpret_cast<const uint8_t*>(palette.constData());
    lines[1] = 4;
  }
  try {
    // The count before this frame is its index, so the first frame gets timestamp 0.
    d_->output.write(planes, lines, format, d_->frameCount);
  } catch (int code) {
    fail(QStringLiteral("Failed to add Frame. Err: %1").arg(hex8(code)));
  }
  ++d_->frameCount;
  if (d_->frameCount % ProgressEvery == 0 && OnProgress) {
    bool abort = false;
    OnProgress(*this, d_->frameCount, abort);
    // The frames written so far stay in the temporary file, but later ones are ignored and
    // SaveMovie then leaves the movie untouched.
    if (abort) d_->aborted = true;
  }
}

// Only changes the state. The encoder's held-back packets and the index are written by SaveMovie,
// which insists on this call.
void TAviWriter_2::CloseFrames() {
  d_->videoOpen = false;
  d_->framesClosed = true;
}

namespace {

// Puts the finished temporary file in place of the movie: the movie keeps
// the permissions of the file it replaces, a new one the usual ones.
void replaceMovie(QTemporaryFile& finished, const QString& fileName) {
  const QFileInfo old(fileName);
  if (old.exists() && old.isFile()) {
    finished.setPermissions(old.permissions());
  } else {
    // The mask can be read only by setting it, hence the two calls. A temporary file is readable
    // by its owner alone, so a new movie gets the usual rights: with mask 022 that is 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(finished.fileName()).constData(), 0666 & ~mask);
  }
  finished.close();
  if (std::rename(QFile::encodeName(finished.fileName()).constData(), QFile::encodeName(fileName).constData()) != 0)
    fail(QStringLiteral("File %1 could not be deleted. It could be in use by another application.")
             .arg(old.fileName()));
  // Reached only after the rename succeeded. When it fails, the exception leaves automatic removal
  // on and the temporary file disappears.
  finished.setAutoRemove(false);
}

struct InputDeleter {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};

}  // namespace

void TAviWriter_2::SaveMovie() {
  // Runs on every way out, exceptions included, so each call ends the movie and another save needs
  // a new one. After a successful save the target no longer removes itself, and the movie stays.
  struct Release {
    Impl& d;
    ~Release() {
      d.releaseFiles();
      d.framesClosed = false;
    }
  } release{*d_};
  if (d_->aborted || !d_->framesClosed) {
    // An aborted movie also has to be closed first; once it is, saving it returns without a
    // message.
    if (!d_->framesClosed) fail(QStringLiteral("Video must be finalized"));
    return;
  }
  const auto unableToWrite = [](int code) {
    fail(QStringLiteral("Unable to write output file. Error %1").arg(hex8(code)));
  };
  try {
    d_->output.finish();
  } catch (int code) {
    unableToWrite(code);
  }
  // The output writes through the target file, so it has to be gone before that file is flushed
  // and renamed.
  d_->output.release();
  if (d_->onTheFly) {
    if (!d_->target->flush()) unableToWrite(AVERROR(EIO));
    replaceMovie(*d_->target, FileName);
    return;
  }

  // Compress the raw intermediate into a second temporary file.
  const QString folder = QFileInfo(FileName).absolutePath();
  QTemporaryFile movie(QDir(folder).filePath(QStringLiteral("~AWTempXXXXXX.avi")));
  errno = 0;
  if (!movie.open()) unableToWrite(AVERROR(errno ? errno : EIO));
  // The raw file is opened a second time by name below, and that reader sees only what has left
  // our buffer.
  d_->target->flush();
  try {
    AVFormatContext* raw = nullptr;
    int rc = avformat_open_input(&raw, QFile::encodeName(d_->target->fileName()).constData(), nullptr, nullptr);
    if (rc < 0) throw rc;
    // Takes ownership directly after opening, so that a code thrown by any later step closes the
    // input.
    std::unique_ptr<AVFormatContext, InputDeleter> input(raw);
    if ((rc = avformat_find_stream_info(raw, nullptr)) < 0) throw rc;
    if (raw->nb_streams < 1) throw AVERROR_INVALIDDATA;
    const AVStream* in = raw->streams[0];
    const AVCodec* decoder = avcodec_find_decoder(in->codecpar->codec_id);
    if (!decoder) throw AVERROR_DECODER_NOT_FOUND;
    CodecContextPtr dec(avcodec_alloc_context3(decoder));
    if (!dec) throw AVERROR(ENOMEM);
    if ((rc = avcodec_parameters_to_context(dec.get(), in->codecpar)) < 0) throw rc;
    if ((rc = avcodec_open2(dec.get(), decoder, nullptr)) < 0) throw rc;

    EncoderSetup s;
    s.Codec = d_->encoder ? d_->encoder : rawEncoder();
    s.Source = sourcePixelFormat(d_->pixelFormat);
    s.FrameTime = FrameTime;
    s.Quality = d_->quality;
    const QSize rawSize(in->codecpar->width, in->codecpar->height);
    AviOutput out;
    try {
      out.open(movie, s, rawSize);
    } catch (const EAviWriterError&) {
      // Turned into a code so that the outer handler reports it like the other failures of this
      // pass.
      throw AVERROR(EINVAL);
    }
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    if (!packet || !frame) throw AVERROR(ENOMEM);
    // The raw frames have the output's size: centring on a larger frame
    // happened when they were added.
    int64_t done = 0;
    int percent = 0;
    const auto takeFrames = [&] {
      for (;;) {
        const int r = avcodec_receive_frame(dec.get(), frame.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
        if (r < 0) throw r;
        if (frame->width != out.size().width() || frame->height != out.size().height()) throw AVERROR_INVALIDDATA;
        out.write(frame->data, frame->linesize, AVPixelFormat(frame->format), done++);
        av_frame_unref(frame.get());
        // With 200 frames, 100 done make 50 percent, and the handler receives 200 * 50 / 100 = 100
        // as the frame number. It is called only when the percentage changes.
        const int now = d_->frameCount > 0 ? int(done * 100 / d_->frameCount) : 100;
        if (now != percent && OnProgress) {
          percent = now;
          bool abort = false;
          OnProgress(*this, d_->frameCount * percent / 100, abort);
          if (abort) d_->aborted = true;
        }
        if (d_->aborted) return;
      }
    };
    while (!d_->aborted && (rc = av_read_frame(raw, packet.get())) >= 0) {
      if (packet->stream_index == in->index) {
        rc = avcodec_send_packet(dec.get(), packet.get());
        // Released before the result is looked at, so the packet is freed on the failing path too.
        av_packet_unref(packet.get());
        if (rc < 0) throw rc;
        takeFrames();
      } else {
        av_packet_unref(packet.get());
      }
    }
    if (d_->aborted) return;  // the temporary files go, the movie stays as it was
    // The end of the file also arrives as a negative code and is the normal way out of the loop.
    if (rc < 0 && rc != AVERROR_EOF) throw rc;
    // A null packet makes the decoder give out the frames it still holds, which takeFrames then
    // writes.
    if ((rc = avcodec_send_packet(dec.get(), nullptr)) < 0) throw rc;
    takeFrames();
    if (d_->aborted) return;
    out.finish();
  } catch (int code) {
    unableToWrite(code);
  }
  if (!movie.flush()) unableToWrite(AVERROR(EIO));
  // The output was destroyed at the end of the try block and has let go of the file. The old movie
  // is replaced only now, when the new one is complete.
  replaceMovie(movie, FileName);
}

// The first entry stands for no compression and is there even when the format or size rules out
// everything else. The others begin with the four-character code, which is the part
// ChooseCompressor reads, and appear only if the encoder really opens with the writer's present
// settings.
void ListVideoCompressors(const TAviWriter_2& writer, QStringList& list) {
  list.clear();
  list << NoCompressionText();
  EncoderSetup s;
  s.Source = sourcePixelFormat(writer.PixelFormat);
  s.FrameTime = writer.FrameTime;
  s.Quality = writer.Quality();
  const QSize size(writer.Width, writer.Height);
  if (s.Source == AV_PIX_FMT_NONE || size.isEmpty()) return;
  void* it = nullptr;
  int listed = 0;
  while (const AVCodec* codec = av_codec_iterate(&it)) {
    if (listed >= MaxListedCompressors) break;
    if (!aviTakes(codec)) continue;
    s.Codec = codec;
    if (!openEncoder(s, size)) continue;
    list << QStringLiteral("%1 %2: %3")
                .arg(fourCCText(av_codec_get_tag(aviVideoTags(), codec->id)), QString::fromUtf8(codec->name),
                     QString::fromUtf8(codec->long_name ? codec->long_name : codec->name));
    ++listed;
  }
}

}  // namespace wl
