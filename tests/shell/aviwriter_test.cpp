// The AVI writer: movies read back by ffprobe and ffmpeg and by a small RIFF
// reader of our own, the encoders of the list, the frame placement, progress
// and abort, the messages, and the files left on disk.
#include "shell/aviwriter.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

namespace wl::test {
namespace {

// ---- Reading the movie back -----------------------------------------------------

QByteArray run(const QString& program, const QStringList& arguments) {
  // A program that cannot be started, runs longer than a minute or ends with an error gives an
  // empty result. The callers then compare against nothing, and the test fails on its expectation.
  QProcess p;
  p.start(program, arguments);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  return p.readAllStandardOutput();
}

// "key=value" pairs of ffprobe's first video stream.
QMap<QString, QString> probeStream(const QString& file) {
  // The option -count_frames makes ffprobe read the whole stream, so nb_read_frames is a real
  // count and not a header's claim.
  QMap<QString, QString> values;
  const QByteArray out = run(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-count_frames",
                                                         "-show_entries",
                                                         "stream=codec_name,width,height,r_frame_rate,nb_read_frames",
                                                         "-of", "default=noprint_wrappers=1", file});
  for (const QByteArray& line : out.split('\n')) {
    const int eq = line.indexOf('=');
    // The line "width=8" has its sign at 5 and gives the key "width" with the value "8". Blank
    // lines give -1 and are skipped; a key that never came reads as an empty string later.
    if (eq > 0) values[QString::fromLatin1(line.left(eq))] = QString::fromLatin1(line.mid(eq + 1));
  }
  return values;
}

// The key-frame flag of every frame, in order.
QList<int> keyFrames(const QString& file) {
  QList<int> keys;
  const QByteArray out = run(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                         "frame=key_frame", "-of", "csv=p=0", file});
  // ffprobe prints one line per frame, 1 for a key frame and 0 for another. The output ends in a
  // line break, so the last piece of the split is empty and has to be dropped.
  for (const QByteArray& line : out.split('\n'))
    if (!line.trimmed().isEmpty()) keys << line.trimmed().toInt();
  return keys;
}

// The decoded frames as RGB24, one after the other.
QByteArray decodedPixels(const QString& file) {
  // Raw video has neither headers nor padding: an 8 x 6 frame takes 8 * 6 * 3 = 144 bytes, and
  // three frames take 432. This is the layout rgb24 builds, so the two can be compared directly.
  return run(QStringLiteral("ffmpeg"), {"-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
}

QByteArray rgb24(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  QByteArray bytes;
  // QImage pads each row to a multiple of four bytes, so rows are copied one by one without the
  // padding. At a width of 7, 21 bytes are taken from a row of 24.
  for (int y = 0; y < rgb.height(); ++y)
    bytes.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
  return bytes;
}

// The chunks of a RIFF file this test looks at.
struct RiffMovie {
  // Says only that the file begins as a RIFF file of type AVI. Fields whose chunk was not found
  // keep their zero or empty defaults.
  bool Valid = false;
  uint32_t MicroSecPerFrame = 0;
  QByteArray StreamType;
  // The frame rate is Rate divided by Scale, so Scale must be checked for zero first.
  uint32_t Scale = 0, Rate = 0;
  QList<uint32_t> IndexFlags;
};

RiffMovie readRiff(const QString& file) {
  RiffMovie movie;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return movie;
  const QByteArray b = f.readAll();
  // The first twelve bytes are "RIFF", a size and the form type, so the chunks begin at 12.
  if (b.size() < 12 || b.left(4) != "RIFF" || b.mid(8, 4) != "AVI ") return movie;
  // Reads past the end give 0, so a truncated file leads to wrong values and a failed test, not to
  // a read outside the buffer.
  auto u32 = [&](qsizetype at) { return at + 4 <= b.size() ? qFromLittleEndian<uint32_t>(b.constData() + at) : 0u; };
  // Walks the chunks of [from, to), entering lists.
  std::function<void(qsizetype, qsizetype)> walk = [&](qsizetype from, qsizetype to) {
    // The walk is held in a std::function because it calls itself for nested lists, which a plain
    // auto lambda cannot do by name.
    qsizetype at = from;
    while (at + 8 <= to) {
      const QByteArray id = b.mid(at, 4);
      const qsizetype size = u32(at + 4);
      const qsizetype data = at + 8;
      // A chunk that claims more than its parent holds ends this level. What was read up to then
      // is kept.
      if (data + size > to) return;
      if (id == "LIST") {
        // A list's data starts with a four-byte type, and its child chunks follow after it.
        walk(data + 4, data + size);
      } else if (id == "avih") {
        movie.MicroSecPerFrame = u32(data);
      } else if (id == "strh" && movie.StreamType.isEmpty()) {
        // Only the first stream header is taken. The type stands at its start, the scale at byte
        // 20 and the rate at byte 24.
        movie.StreamType = b.mid(data, 4);
        movie.Scale = u32(data + 20);
        movie.Rate = u32(data + 24);
      } else if (id == "idx1") {
        // Each index entry is 16 bytes: chunk id, flags, offset and size. The flags are therefore
        // 4 bytes in, and an incomplete last entry is left out.
        for (qsizetype e = data; e + 16 <= data + size; e += 16) movie.IndexFlags << u32(e + 4);
      }
      // Chunks start at even offsets, but the pad byte is not part of the size: after 5 bytes of
      // data the next chunk starts 6 bytes on.
      at = data + size + (size & 1);
    }
  };
  walk(12, b.size());
  movie.Valid = true;
  return movie;
}

QImage solid(QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Hidden and system files are asked for as well, since QDir would otherwise leave them out and a
// forgotten temporary file could go unnoticed.
QStringList leftovers(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("~AWTemp*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// Each test gets a fixture of its own and with it a fresh folder, so tests can use the same file
// names. The helpers take names relative to that folder.
class AviWriter : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString path(const QString& name) const { return dir.filePath(name); }
  // A failed ASSERT in here ends only this helper; the test that called it goes on, marked as
  // failed.
  void writeFile(const QString& name, const QByteArray& bytes) const {
    QFile f(path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // A missing file and an empty one both give an empty result.
  QByteArray readFile(const QString& name) const {
    QFile f(path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // A writer of 8 x 6 frames at 10 per second.
  std::unique_ptr<TAviWriter_2> writer(const QString& file, const QString& code = {}, bool onTheFly = true) {
    // FrameTime is in milliseconds, so 100 gives ten frames a second. An empty code stands for an
    // uncompressed movie. Tests that need another size or format change the writer afterwards,
    // before OpenMovie.
    auto w = std::make_unique<TAviWriter_2>();
    w->Width = 8;
    w->Height = 6;
    w->FrameTime = 100;
    w->OnTheFly = onTheFly;
    w->FileName = path(file);
    w->ChooseCompressor(code);
    return w;
  }

  // The four calls have to come in this order: appending before OpenMovie throws, and so does
  // saving before CloseFrames.
  static void record(TAviWriter_2& w, const QList<QImage>& frames) {
    w.OpenMovie();
    for (const QImage& f : frames) w.AppendFrame(f);
    w.CloseFrames();
    w.SaveMovie();
  }

  // An empty result means that the action threw nothing. Exceptions not derived from
  // std::exception pass through and fail the test.
  static QString message(const std::function<void()>& action) {
    try {
      action();
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return {};
  }
};

// These are built before main runs, which is possible because QImage, unlike QPixmap, needs no
// application object.
const QList<QImage> ThreeColours = {solid({8, 6}, QColor(200, 30, 40)), solid({8, 6}, QColor(20, 180, 60)),
                                    solid({8, 6}, QColor(40, 50, 220))};

// The frames are either written as they arrive or kept until the save. Both ways must end in the
// same kind of movie, so every check runs for each.
TEST_F(AviWriter, UncompressedFramesAreRawKeyFramesAtTheFrameRateOnTheFlyOrNot) {
  for (bool onTheFly : {true, false}) {
    SCOPED_TRACE(onTheFly ? "on the fly" : "at the save");
    const QString file = onTheFly ? QStringLiteral("fly.avi") : QStringLiteral("later.avi");
    auto w = writer(file, {}, onTheFly);
    record(*w, ThreeColours);

    const auto stream = probeStream(path(file));
    EXPECT_EQ(stream.value("codec_name"), "rawvideo");
    EXPECT_EQ(stream.value("width"), "8");
    EXPECT_EQ(stream.value("height"), "6");
    EXPECT_EQ(stream.value("r_frame_rate"), "10/1");
    EXPECT_EQ(stream.value("nb_read_frames"), "3");
    EXPECT_EQ(keyFrames(path(file)), QList<int>({1, 1, 1}));

    const RiffMovie riff = readRiff(path(file));
    ASSERT_TRUE(riff.Valid);
    // 100 milliseconds a frame are 100000 microseconds.
    EXPECT_EQ(riff.MicroSecPerFrame, 100000u);
    EXPECT_EQ(riff.StreamType, "vids");
    // An ASSERT, because the two lines below divide by the scale.
    ASSERT_NE(riff.Scale, 0u);
    EXPECT_EQ(riff.Rate / riff.Scale, 10u);
    // The rate may be stored as 10 / 1 or 1000 / 100; with no remainder either is exactly ten.
    EXPECT_EQ(riff.Rate % riff.Scale, 0u);
    // 0x10 is the key-frame flag of an AVI index entry, and every uncompressed frame can be shown
    // without its predecessors.
    EXPECT_EQ(riff.IndexFlags, QList<uint32_t>({0x10, 0x10, 0x10}));

    EXPECT_EQ(decodedPixels(path(file)), rgb24(ThreeColours[0]) + rgb24(ThreeColours[1]) + rgb24(ThreeColours[2]));
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
  }
}

TEST_F(AviWriter, LosslessEncodersGiveTheFramesBackExactly) {
  struct Case {
    const char* Code;
    const char* Codec;
    bool OnTheFly;
  };
  for (const Case& c : {Case{"FFV1", "ffv1", true}, Case{"HFYU", "huffyuv", true}, Case{"ZMBV", "zmbv", true},
                        Case{"ULRA", "utvideo", true}, Case{"FFV1", "ffv1", false}}) {
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.Code).arg(c.OnTheFly).toStdString());
    // The flag is part of the name, so the two FFV1 cases write FFV1-1.avi and FFV1-0.avi and do
    // not replace one another.
    const QString file = QStringLiteral("%1-%2.avi").arg(c.Code).arg(c.OnTheFly);
    auto w = writer(file, QString::fromLatin1(c.Code), c.OnTheFly);
    w->SetQuality(4000);  // lossless encoders ignore it
    record(*w, ThreeColours);
    const auto stream = probeStream(path(file));
    EXPECT_EQ(stream.value("codec_name"), QString::fromLatin1(c.Codec));
    EXPECT_EQ(stream.value("nb_read_frames"), "3");
    EXPECT_EQ(decodedPixels(path(file)), rgb24(ThreeColours[0]) + rgb24(ThreeColours[1]) + rgb24(ThreeColours[2]));
  }
}

TEST_F(AviWriter, AnEncoderGetsAKeyFrameOnceASecondOfMovie) {
  // mpeg4 at 10 frames a second: key frames at 0, 10 and 20 of a moving square.
  for (bool onTheFly : {true, false}) {
    SCOPED_TRACE(onTheFly);
    const QString file = QStringLiteral("mpeg4-%1.avi").arg(onTheFly);
    auto w = writer(file, QStringLiteral("FMP4"), onTheFly);
    w->Width = 32;
    w->Height = 32;
    QList<QImage> frames;
    for (int i = 0; i < 25; ++i) {
      QImage f = solid({32, 32}, Qt::white);
      // The temporary painter is gone at the end of the statement, so drawing has finished before
      // the image is added. The square moves one pixel a frame and ends at 24 + 6 = 30, still
      // inside the 32 pixels.
      QPainter(&f).fillRect(i, 8, 6, 6, Qt::black);
      frames << f;
    }
    record(*w, frames);
    // 25 frames at ten a second last two and a half seconds, so the third key frame at 20 is the
    // last one.
    QList<int> wanted(25, 0);
    wanted[0] = wanted[10] = wanted[20] = 1;
    EXPECT_EQ(keyFrames(path(file)), wanted);
  }
}

TEST_F(AviWriter, FrameTimesThatDivideBadlyStillGiveAMovie) {
  // 0 ms counts as 1 ms; above 2 s a frame, every frame is a key frame.
  struct Case {
    int FrameTime;
    const char* Rate;
  };
  // At 1 ms a frame the three frames cover 3 ms, and only the first is a key frame. At 3000 ms
  // each frame alone lasts longer than the one-second interval, so all of them are.
  for (const Case& c : {Case{0, "1000/1"}, Case{3000, "1/3"}}) {
    SCOPED_TRACE(c.FrameTime);
    auto w = writer(QStringLiteral("t%1.avi").arg(c.FrameTime), QStringLiteral("FMP4"));
    w->FrameTime = c.FrameTime;
    record(*w, ThreeColours);
    EXPECT_EQ(probeStream(path(QStringLiteral("t%1.avi").arg(c.FrameTime))).value("r_frame_rate"), c.Rate);
    EXPECT_EQ(keyFrames(path(QStringLiteral("t%1.avi").arg(c.FrameTime))),
              c.FrameTime == 0 ? QList<int>({1, 0, 0}) : QList<int>({1, 1, 1}));
  }
}

TEST_F(AviWriter, AnUnstretchedBitmapIsCentredTowardZero) {
  struct Case {
    QSize Frame, Bitmap;
    QPoint Offset;
  };
  const Case cases[] = {
      {{8, 6}, {4, 2}, {2, 2}},    // smaller
      {{8, 6}, {5, 3}, {1, 1}},    // odd differences round toward zero
      {{8, 6}, {12, 10}, {-2, -2}},  // larger: cut, centred
      {{8, 6}, {11, 9}, {-1, -1}},   // negative halves toward zero, not down
      {{8, 6}, {8, 6}, {0, 0}},
  };
  // For an 11 x 9 bitmap on 8 x 6 both differences are -3, and half of that is -1 as C++ division
  // truncates. A right shift would give -2 and move the picture by a pixel.
  for (const Case& c : cases) EXPECT_EQ(TAviWriter_2::CentredOffset(c.Frame, c.Bitmap), c.Offset);
}

TEST_F(AviWriter, WithoutStretchTheBitmapSitsOnBlackWithStretchItFillsTheFrame) {
  QImage small = solid({4, 2}, Qt::white);
  for (bool stretch : {false, true}) {
    SCOPED_TRACE(stretch);
    const QString file = QStringLiteral("s%1.avi").arg(stretch);
    auto w = writer(file);
    w->Stretch = stretch;
    record(*w, {small});
    QImage wanted = solid({8, 6}, stretch ? Qt::white : Qt::black);
    // The bitmap is 4 x 2 on 8 x 6, so its corner is at (8 - 4) / 2 = 2 and (6 - 2) / 2 = 2.
    if (!stretch) QPainter(&wanted).fillRect(2, 2, 4, 2, Qt::white);
    EXPECT_EQ(decodedPixels(path(file)), rgb24(wanted));
  }
}

TEST_F(AviWriter, AnEncoderThatNeedsMultiplesOfFourGetsTheImageCentredOnALargerFrame) {
  for (bool onTheFly : {true, false}) {
    SCOPED_TRACE(onTheFly);
    const QString file = QStringLiteral("msvc-%1.avi").arg(onTheFly);
    auto w = writer(file, QStringLiteral("MSVC"), onTheFly);
    w->Width = 10;
    // The encoder is chosen again because the width has changed since writer chose it for 8
    // pixels.
    w->ChooseCompressor(QStringLiteral("MSVC"));
    // Each side is rounded up to the next multiple of four: 10 to 12 and 6 to 8.
    EXPECT_EQ(w->FrameSize(), QSize(12, 8));
    record(*w, {solid({10, 6}, Qt::white)});
    const auto stream = probeStream(path(file));
    EXPECT_EQ(stream.value("codec_name"), "msvideo1");
    EXPECT_EQ(stream.value("width"), "12");
    EXPECT_EQ(stream.value("height"), "8");
  }
  // Uncompressed movies keep the exact size.
  auto w = writer(QStringLiteral("odd.avi"));
  w->Width = 7;
  w->Height = 5;
  EXPECT_EQ(w->FrameSize(), QSize(7, 5));
}

TEST_F(AviWriter, ProgressComesEveryTwentyFramesAndAnAbortKeepsTheOldMovie) {
  writeFile(QStringLiteral("movie.avi"), "the movie of last week");

  auto w = writer(QStringLiteral("movie.avi"));
  QList<int> reports;
  w->OnProgress = [&](TAviWriter_2&, int count, bool& abort) {
    reports << count;
    // The callback decides about the abort through its reference parameter, here at the second
    // report.
    abort = count == 40;
  };
  w->OpenMovie();
  for (int i = 0; i < 45; ++i) w->AppendFrame(ThreeColours[i % 3]);
  EXPECT_EQ(reports, QList<int>({20, 40}));
  EXPECT_TRUE(w->Aborted());
  // Frames 41 to 45 were still offered but ignored, so the count stays at the 40 reached when the
  // abort came.
  EXPECT_EQ(w->FrameCount(), 40);
  // After an abort the usual closing calls are still allowed: they neither throw nor touch the old
  // file.
  w->CloseFrames();
  w->SaveMovie();
  // The writer is destroyed first, so the checks below also cover what its destructor does to the
  // files.
  w.reset();
  EXPECT_EQ(readFile(QStringLiteral("movie.avi")), "the movie of last week");
  EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

TEST_F(AviWriter, AnAbortWhileCompressingAtTheSaveKeepsTheOldMovie) {
  writeFile(QStringLiteral("movie.avi"), "old");
  // With OnTheFly off the frames are compressed during SaveMovie, which is where this abort has to
  // take effect.
  auto w = writer(QStringLiteral("movie.avi"), QStringLiteral("MJPG"), false);
  QList<int> reports;
  bool saving = false;
  w->OnProgress = [&](TAviWriter_2&, int count, bool& abort) {
    // Reports made before the save are left out, so the list holds those of the compression alone.
    if (!saving) return;
    reports << count;
    abort = reports.size() == 2;
  };
  w->OpenMovie();
  for (int i = 0; i < 10; ++i) w->AppendFrame(ThreeColours[i % 3]);
  w->CloseFrames();
  saving = true;
  w->SaveMovie();
  EXPECT_EQ(reports, QList<int>({1, 2}));  // ten frames: ten per cent each
  EXPECT_EQ(readFile(QStringLiteral("movie.avi")), "old");
  EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

TEST_F(AviWriter, ANewMovieReplacesAnOldOneOnlyWhenComplete) {
  writeFile(QStringLiteral("movie.avi"), "old");
  // On Unix this is mode 0664. Qt reports the rights of a file's owner a second time as User flags
  // when the current user owns it, so both sets are needed for the comparison to match.
  const QFile::Permissions shared = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                                    QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther;
  ASSERT_TRUE(QFile::setPermissions(path("movie.avi"), shared));
  auto w = writer(QStringLiteral("movie.avi"));
  w->OpenMovie();
  w->AppendFrame(ThreeColours[0]);
  // A frame has been added by now, yet the old content is still under the movie's name. Only
  // SaveMovie puts the new file there.
  EXPECT_EQ(readFile(QStringLiteral("movie.avi")), "old");
  w->CloseFrames();
  w->SaveMovie();
  EXPECT_EQ(probeStream(path("movie.avi")).value("nb_read_frames"), "1");
  // The movie keeps the permissions of the file it replaced, not those of
  // a private temporary file.
  EXPECT_EQ(QFile::permissions(path("movie.avi")), shared);
  EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

TEST_F(AviWriter, MisuseAndRefusedFormatsGiveTheirMessages) {
  auto w = writer(QStringLiteral("m.avi"));
  EXPECT_EQ(message([&] { w->AppendFrame(ThreeColours[0]); }), "Video must be initialized.");
  EXPECT_EQ(message([&] { w->SaveMovie(); }), "Video must be finalized");

  // The two refused calls above leave the writer usable, so a whole movie can still be recorded
  // with it.
  record(*w, ThreeColours);
  // A finished save ends the finalized state, so a second one is refused like a save without any
  // frames closed.
  EXPECT_EQ(message([&] { w->SaveMovie(); }), "Video must be finalized");

  // These formats are refused by OpenMovie, not when they are assigned, and the refusal leaves the
  // writer aborted.
  for (TPixelFormat format : {pf15bit, pf16bit, pfCustom}) {
    auto f = writer(QStringLiteral("f.avi"));
    f->PixelFormat = format;
    EXPECT_EQ(message([&] { f->OpenMovie(); }), "Pixelformat not supported");
    EXPECT_TRUE(f->Aborted());
  }
  auto device = writer(QStringLiteral("d.avi"));
  // The message ties this refusal to adding frames on the fly, which writer turns on by default.
  device->PixelFormat = pfDevice;
  EXPECT_EQ(message([&] { device->OpenMovie(); }),
            "For adding frames on the fly the pixelformat must be <> pfDevice");
  EXPECT_TRUE(device->Aborted());
  device->AppendFrame(ThreeColours[0]);  // a no-op once aborted
  EXPECT_FALSE(QFile::exists(path("f.avi")) || QFile::exists(path("d.avi")));
  EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

TEST_F(AviWriter, AFileNameThatCannotBeReplacedGivesTheSavesMessage) {
  for (bool onTheFly : {true, false}) {
    SCOPED_TRACE(onTheFly);
    // The target name is taken by a folder that is not empty, which a plain delete cannot remove.
    // In the second round the folder is still there, and mkpath reports success for an existing
    // path.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("folder.avi/inside")));
    auto w = writer(QStringLiteral("folder.avi"), {}, onTheFly);
    // The message gives the file name without its folder, so the expected text does not depend on
    // the temporary path.
    EXPECT_EQ(message([&] { record(*w, ThreeColours); }),
              "File folder.avi could not be deleted. It could be in use by another application.");
    EXPECT_TRUE(QFileInfo(path("folder.avi/inside")).isDir());
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
  }
  // A folder that is not there: the file cannot be created.
  auto w = writer(QStringLiteral("missing/movie.avi"));
  // The error number after the dollar sign is left open; only the start of the message is
  // compared. The failure comes from OpenMovie already, before a frame is added.
  EXPECT_TRUE(message([&] { w->OpenMovie(); }).startsWith("Failed to create AVI video file. Err: $"));
}

TEST_F(AviWriter, PaletteFormatsGiveAPlayableMovie) {
  for (TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf32bit}) {
    SCOPED_TRACE(int(format));
    const QString file = QStringLiteral("p%1.avi").arg(int(format));
    auto w = writer(file);
    w->PixelFormat = format;
    // A one-bit palette has room for two colours only, so the test keeps to white and black to get
    // exact pixels in every format.
    record(*w, {solid({8, 6}, Qt::white), solid({8, 6}, Qt::black)});
    EXPECT_EQ(probeStream(path(file)).value("nb_read_frames"), "2");
    // White and black are in every palette.
    EXPECT_EQ(decodedPixels(path(file)), rgb24(solid({8, 6}, Qt::white)) + rgb24(solid({8, 6}, Qt::black)));
  }
}

TEST_F(AviWriter, TheListsCodesChooseTheirEncodersBack) {
  TAviWriter_2 w;
  w.Width = 80;
  w.Height = 60;
  QStringList list;
  ListVideoCompressors(w, list);
  // An ASSERT, because first() must not be called on an empty list.
  ASSERT_GT(list.size(), 3);
  EXPECT_EQ(list.first(), "No Compression");
  EXPECT_TRUE(list.contains("MSVC msvideo1: Microsoft Video-1"));
  // The first line stands for no compression and has no code. The others start with four
  // characters and a space: "MSVC msvideo1: Microsoft Video-1" gives the code MSVC.
  for (const QString& line : list.mid(1)) {
    SCOPED_TRACE(line.toStdString());
    EXPECT_EQ(line.at(4), QLatin1Char(' '));
    EXPECT_NO_THROW(w.ChooseCompressor(line.left(4)));
    EXPECT_EQ(w.CompressorCode(), line.left(4));
  }
  // Codes stored by older installations find Microsoft Video 1.
  for (const char* code : {"msvc", "CRAM", "cvid"}) {
    SCOPED_TRACE(code);
    EXPECT_NO_THROW(w.ChooseCompressor(QString::fromLatin1(code)));
    // The code is handed back as it was asked for, in its own spelling, not replaced by that of
    // the encoder found for it.
    EXPECT_EQ(w.CompressorCode(), QString::fromLatin1(code));
  }
  EXPECT_EQ(message([&] { w.ChooseCompressor(QStringLiteral("XXXX")); }), "No compressor for XXXX available");
  // A refused code also clears the earlier choice, so "cvid" from the loop above is gone and the
  // writer is back at no compression.
  EXPECT_TRUE(w.CompressorCode().isEmpty());
  w.ChooseCompressor(QString());
  EXPECT_TRUE(w.CompressorCode().isEmpty());
}

TEST_F(AviWriter, DefaultsAreATenthOfTheScreen) {
  TAviWriter_2 w;
  const QSize screen = QGuiApplication::primaryScreen()->size();
  // Integer division drops the remainder: a screen of 1366 x 768 gives 136 x 76.
  EXPECT_EQ(w.Width, screen.width() / 10);
  EXPECT_EQ(w.Height, screen.height() / 10);
  EXPECT_EQ(w.FrameTime, 1000);
  EXPECT_TRUE(w.Stretch);
  EXPECT_EQ(w.PixelFormat, pf24bit);
  EXPECT_EQ(w.Quality(), 5000);
  EXPECT_TRUE(w.OnTheFly);
  EXPECT_FALSE(w.CanConfigureCompressor());
}

}  // namespace
}  // namespace wl::test
