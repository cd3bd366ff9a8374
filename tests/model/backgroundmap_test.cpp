// The background map: the stored names, the picture's loading and blending,
// and what a hostile file named by a document does.
#include "model/hooks.h"
#include "model/networkbackground.h"
#include "model/ui/backgroundmap.h"
#include "model/documentfixture.h"
#include "platform/installslots.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace wl::test {
namespace {

// Collects the messages posted while a picture is fetched, so a test can check how many were sent
// as well as what they say.
struct StatusLine : DocumentEvents {
  QStringList texts;
  void showStatusText(const QString& text) override { texts << text; }
};

// Each test gets its own temporary folder through `dir`, which is removed with the fixture, so
// files written by one test can't be found by another.
class BackgroundMap : public DocumentTest {
protected:
  void SetUp() override {
    DocumentTest::SetUp();
    ASSERT_TRUE(dir.isValid());
  }
  QString path(const QString& name) const { return dir.filePath(name); }
  void write(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // Encodes in memory rather than straight to a file, so that a test can shorten the bytes before
  // writing them.
  static QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }
  // Both fields are zeroed first because a refused store leaves a field as it was. Without that, a
  // path that doesn't fit would leave the previous case's name in place.
  static void name(const QString& full, const QString& relative = QString()) {
    std::memset(NetworkParms().BackgroundMapFile, 0, MapPathFieldSize);
    std::memset(NetworkParms().BackgroundMapRelativeFile, 0, MapPathFieldSize);
    StoreMapPathField(NetworkParms().BackgroundMapFile, full);
    StoreMapPathField(NetworkParms().BackgroundMapRelativeFile, relative);
  }
  QTemporaryDir dir;
};

// The formula, worked per channel as the test reads it.
int expected(int p, int alpha, int c, int t) {
  // Adding 127 before dividing by 255 rounds to the nearest integer. For p = 10, alpha = 128, c =
  // 216: (1280 + 27432 + 127) / 255 = 113.
  const int composed = (p * alpha + c * (255 - alpha) + 127) / 255;
  // The second step fades the composed value towards the background by t. Continuing with 113 and
  // t = 128: (113 * 127 + 216 * 128 + 127) / 255 = 165.
  return (composed * (255 - t) + c * t + 127) / 255;
}

TEST_F(BackgroundMap, BlendFollowsTheFormulaOverTheBackgroundColour) {
  QImage picture(2, 2, QImage::Format_ARGB32);
  picture.setPixel(0, 0, qRgba(255, 0, 0, 255));
  picture.setPixel(1, 0, qRgba(10, 200, 30, 128));  // half transparent
  picture.setPixel(0, 1, qRgba(0, 0, 0, 0));        // fully transparent
  picture.setPixel(1, 1, qRgba(1, 254, 77, 255));
  // Red sits in the lowest byte and blue in the highest, the reverse of QRgb, so the value can't
  // be passed to Qt's colour functions unchanged.
  const uint32_t colour = 0x60D8D8;  // RGB 216, 216, 96
  const int c[3] = {216, 216, 96};
  for (const int t : {0, 128, 255}) {
    SCOPED_TRACE(t);
    const QImage out = BlendBackgroundMap(picture, colour, uint8_t(t));
    ASSERT_EQ(out.size(), picture.size());
    EXPECT_EQ(out.format(), QImage::Format_ARGB32);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) {
        const QRgb in = picture.pixel(x, y), px = out.pixel(x, y);
        EXPECT_EQ(qRed(px), expected(qRed(in), qAlpha(in), c[0], t)) << x << "," << y;
        EXPECT_EQ(qGreen(px), expected(qGreen(in), qAlpha(in), c[1], t)) << x << "," << y;
        EXPECT_EQ(qBlue(px), expected(qBlue(in), qAlpha(in), c[2], t)) << x << "," << y;
        // The background is opaque, so the result is too, even at (0, 1) where the picture
        // contributes nothing.
        EXPECT_EQ(qAlpha(px), 255);
      }
  }
  // T = 255 leaves the background colour alone; T = 0 the opaque picture.
  EXPECT_EQ(BlendBackgroundMap(picture, colour, 255).pixel(1, 1), qRgb(216, 216, 96));
  EXPECT_EQ(BlendBackgroundMap(picture, colour, 0).pixel(1, 1), qRgb(1, 254, 77));
}

// The picture is black and the background red, so one pixel shows which of them the blend used:
// red at transparency 255, black at 0.
TEST_F(BackgroundMap, ANamedPictureIsLoadedBlendedAndKept) {
  QImage picture(3, 2, QImage::Format_RGB32);
  picture.fill(qRgb(0, 0, 0));
  write(path(QStringLiteral("streets.png")), png(picture));
  name(path(QStringLiteral("streets.png")));
  // A reset document has this flag at 1, as the end of this test checks, so it must be cleared
  // before a picture can appear.
  NetworkParms().HideBackgroundMap = 0;
  NetworkParms().MapImageTransparency = 255;
  NetworkParms().OverrideBackgroundColor = 1;
  NetworkParms().NetworkViewBackgroundColor = 0x0000FF;  // red
  StatusLine status;
  ScopedInstall install(installDocumentEvents, &status);
  const QImage& map = BackgroundMapPicture();
  ASSERT_EQ(map.size(), QSize(3, 2));
  EXPECT_EQ(map.pixel(2, 1), qRgb(255, 0, 0));
  // QImage gives altered or newly made contents another cache key, so an equal key on the next
  // call shows that the kept picture was returned. The key is copied out because `map` is only a
  // reference.
  const qint64 key = map.cacheKey();
  EXPECT_EQ(BackgroundMapPicture().cacheKey(), key);
  // A new setting makes it again; so does the dialog's Apply.
  NetworkParms().MapImageTransparency = 0;
  EXPECT_EQ(BackgroundMapPicture().pixel(2, 1), qRgb(0, 0, 0));
  const qint64 second = BackgroundMapPicture().cacheKey();
  DropBackgroundMapCache();
  EXPECT_NE(BackgroundMapPicture().cacheKey(), second);
  // Hidden: nothing, without loading.
  NetworkParms().HideBackgroundMap = 1;
  EXPECT_TRUE(BackgroundMapPicture().isNull());
  // A new document starts without a map.
  ResetDocumentAndSettings();
  EXPECT_TRUE(BackgroundMapPicture().isNull());
  EXPECT_EQ(NetworkParms().HideBackgroundMap, 1);
  EXPECT_EQ(GetNetworkBackgroundColor(), 0x60D8D8u);
  // Neither hiding the map nor having none counts as a failure, so no message may have been
  // posted.
  EXPECT_EQ(status.texts, QStringList());
}

// A 32-bit big-endian number, as PNG writes them.
QByteArray be32(uint32_t v) {
  // The highest byte goes first: 100000 is 0x000186A0 and becomes 00 01 86 A0.
  QByteArray b(4, 0);
  for (int i = 0; i < 4; ++i) b[i] = char((v >> (24 - 8 * i)) & 0xFF);
  return b;
}

uint32_t crc32(const QByteArray& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : bytes) {
    // The cast matters where char is signed: a byte of 0x80 or more would otherwise be
    // sign-extended and flip the upper 24 bits as well.
    crc ^= uint8_t(ch);
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
    // is applied only when the bit shifted out is 1.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The length counts the data alone, while the checksum covers the type and the data. A correct
// checksum keeps a reader from rejecting the chunk as damaged before it considers the dimensions.
QByteArray pngChunk(const char* type, const QByteArray& data) {
  const QByteArray body = QByteArray(type) + data;
  return be32(uint32_t(data.size())) + body + be32(crc32(body));
}

TEST_F(BackgroundMap, AHostileFileShowsNoMapSaysWhyOnceAndIsNotRetried) {
  const QByteArray good = png(QImage(40, 40, QImage::Format_RGB32));
  const QString fifo = path(QStringLiteral("pipe.png"));
  // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
  // The time limit below would expose a long wait, though not an endless one.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  write(path(QStringLiteral("empty.png")), QByteArray());
  write(path(QStringLiteral("cut.png")), good.left(good.size() / 2));
  // The header promises 100000 by 100000 pixels at four bytes each, about 40 GB, in a file of a
  // few dozen bytes. Explicit lengths are needed for literals containing zero bytes, which would
  // otherwise end the string early.
  const QByteArray header = QByteArray("\x89PNG\r\n\x1a\n", 8) +
                            pngChunk("IHDR", be32(100000) + be32(100000) + QByteArray("\x08\x06\x00\x00\x00", 5)) +
                            pngChunk("IEND", QByteArray());
  write(path(QStringLiteral("huge.png")), header);
  write(path(QStringLiteral("map.emf")), QByteArray("\x01\x00\x00\x00\x6c\x00\x00\x00", 8) + QByteArray(100, 0));
  write(path(QStringLiteral("text.png")), "not a picture at all");
  QDir(dir.path()).mkdir(QStringLiteral("folder.png"));

  for (const char* file : {"pipe.png", "folder.png", "empty.png", "cut.png", "huge.png", "map.emf", "text.png",
                           "missing.png"}) {
    SCOPED_TRACE(file);
    // The reset must come before the name and the hide flag are set, since it clears both. The
    // status line is also new for each file, so its count starts at zero.
    ResetDocumentAndSettings();
    StatusLine status;
    ScopedInstall install(installDocumentEvents, &status);
    name(path(QString::fromLatin1(file)));
    NetworkParms().HideBackgroundMap = 0;
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(BackgroundMapPicture().isNull());
    // The second call must be answered from the remembered failure: it returns nothing again and
    // adds no message, which the count of 1 below confirms.
    EXPECT_TRUE(BackgroundMapPicture().isNull());
    EXPECT_LT(timer.elapsed(), 5000);
    // This has to be an ASSERT, because the next check reads texts[0] and the list could be empty.
    ASSERT_EQ(status.texts.size(), 1);
    EXPECT_TRUE(status.texts[0].startsWith(QStringLiteral("The background map \"%1\" is not shown: ")
                                               .arg(path(QString::fromLatin1(file)))))
        << status.texts[0].toStdString();
    // A change of the settings tries again, and says so again.
    NetworkParms().MapImageTransparency = 9;
    EXPECT_TRUE(BackgroundMapPicture().isNull());
    EXPECT_EQ(status.texts.size(), 2);
  }
}

TEST_F(BackgroundMap, PathsAreStoredWholeOrNotAtAll) {
  char field[MapPathFieldSize];
  ASSERT_TRUE(StoreMapPathField(field, QStringLiteral("/maps/Café.png")));
  // "/maps/Caf" fills indexes 0 to 8, so the accented letter is at 9. It takes one byte here,
  // where UTF-8 would need two.
  EXPECT_EQ(uint8_t(field[9]), 0xE9);  // Windows-1252 é
  EXPECT_EQ(MapPathField(field), QStringLiteral("/maps/Café.png"));
  // This makes 259 characters, which still fit; one more is refused below.
  const QString longest = QStringLiteral("/") + QString(258, u'a');
  ASSERT_TRUE(StoreMapPathField(field, longest));
  EXPECT_EQ(MapPathField(field), longest);
  EXPECT_FALSE(StoreMapPathField(field, longest + u'b'));
  EXPECT_FALSE(StoreMapPathField(field, QStringLiteral("/maps/\u0141\u00f3d\u017a.png")));  // Łódź
  EXPECT_FALSE(StoreMapPathField(field, QStringLiteral("/maps/\u5730\u56f3.png")));
  // Three refused stores have run since the last successful one, and none has changed the field.
  EXPECT_EQ(MapPathField(field), longest);
}

// The lookup also writes: on success it can update either stored name. Each case therefore sets
// both names again before calling it.
TEST_F(BackgroundMap, TheFileNameIsFoundThroughEitherStoredName) {
  QDir(dir.path()).mkpath(QStringLiteral("docs/maps"));
  const QString map = path(QStringLiteral("docs/maps/street.png"));
  write(map, png(QImage(2, 2, QImage::Format_RGB32)));

  // The full name exists: it is the answer and the relative one follows it.
  DiagramFileName() = path(QStringLiteral("docs/net.Dgm"));
  name(map, QStringLiteral("stale/old.png"));
  EXPECT_EQ(GetBackgroundMapFileName(), map);
  EXPECT_EQ(MapPathField(NetworkParms().BackgroundMapRelativeFile), QStringLiteral("maps/street.png"));

  // The document and its map moved together: the relative name finds it and
  // the full name is replaced.
  name(QStringLiteral("/nowhere/street.png"), QStringLiteral("maps/street.png"));
  EXPECT_EQ(GetBackgroundMapFileName(), map);
  EXPECT_EQ(MapPathField(NetworkParms().BackgroundMapFile), map);
  // Written on Windows.
  name(QStringLiteral("C:\\Maps\\street.png"), QStringLiteral("maps\\street.png"));
  // Outside Windows a backslash is an ordinary file name character, so the relative name is found
  // only if its backslashes are read as separators.
  EXPECT_EQ(GetBackgroundMapFileName(), map);

  // Neither: nothing, and nothing stored.
  name(QStringLiteral("/nowhere/street.png"), QStringLiteral("nowhere/street.png"));
  EXPECT_EQ(GetBackgroundMapFileName(), QString());
  EXPECT_EQ(MapPathField(NetworkParms().BackgroundMapFile), QStringLiteral("/nowhere/street.png"));
  EXPECT_EQ(MapPathField(NetworkParms().BackgroundMapRelativeFile), QStringLiteral("nowhere/street.png"));

  // An unnamed document has no folder: the full name still counts, no
  // relative name is made, and a bare name is not looked up in the current
  // folder.
  DiagramFileName() = QStringLiteral("NoName.Dgm");
  name(map, QStringLiteral("keep.png"));
  EXPECT_EQ(GetBackgroundMapFileName(), map);
  EXPECT_EQ(MapPathField(NetworkParms().BackgroundMapRelativeFile), QStringLiteral("keep.png"));
  const QString cwd = QDir::currentPath();
  // The bare name does exist in this folder, so a lookup relative to the current folder would
  // succeed and fail the check.
  QDir::setCurrent(path(QStringLiteral("docs/maps")));
  name(QStringLiteral("street.png"), QStringLiteral("street.png"));
  EXPECT_EQ(GetBackgroundMapFileName(), QString());
  // The current folder belongs to the whole process and must be restored for later tests. The
  // check above is an EXPECT, so this line runs even if it fails.
  QDir::setCurrent(cwd);

  // A relative name too long for its field is stored empty.
  const QString deep = path(QStringLiteral("docs/") + QString(200, u'd') + QStringLiteral("/") + QString(40, u'e'));
  ASSERT_TRUE(QDir().mkpath(deep));
  const QString far = deep + QStringLiteral("/m.png");
  write(far, png(QImage(2, 2, QImage::Format_RGB32)));
  DiagramFileName() = path(QStringLiteral("docs/") + QString(200, u'x') + QStringLiteral("/net.Dgm"));
  if (FitsMapPathField(far)) {
    name(far, QStringLiteral("old.png"));
    EXPECT_EQ(GetBackgroundMapFileName(), far);
    EXPECT_EQ(MapPathField(NetworkParms().BackgroundMapRelativeFile), QString());
  }
}

// Four picture pixels span 40 canvas pixels, so each covers a 10 by 10 block. The exposed square
// from 20 to 40 needs only picture pixels 2 and 3 in each direction.
TEST_F(BackgroundMap, DrawingScalesOnlyTheExposedPart) {
  QImage picture(4, 4, QImage::Format_ARGB32);
  picture.fill(qRgb(0, 0, 255));
  picture.setPixel(3, 3, qRgb(255, 0, 0));
  QImage canvas(40, 40, QImage::Format_ARGB32);
  canvas.fill(qRgb(255, 255, 255));
  {
    // The inner scope ends the painter before the canvas is read.
    QPainter painter(&canvas);
    DrawBackgroundMap(painter, QRectF(0, 0, 40, 40), picture, QRectF(20, 20, 20, 20));
  }
  // Drawing the whole picture would have turned this pixel blue.
  EXPECT_EQ(canvas.pixel(5, 5), qRgb(255, 255, 255));      // outside the exposed part
  // 25 / 10 falls in picture pixel (2, 2). Scaling the whole picture into the exposed square would
  // put pixel (1, 1) here, also blue, so the red check below guards the position too.
  EXPECT_EQ(canvas.pixel(25, 25), qRgb(0, 0, 255));
  EXPECT_EQ(canvas.pixel(35, 35), qRgb(255, 0, 0));        // picture pixel (3, 3)
}

}  // namespace
}  // namespace wl::test
