/*
 * Loads the picture named by the document, blends it with the background colour and draws the
 * exposed part of it. Painting asks for the cached picture, which is reused while a key built from
 * the map settings, the document's name and a change counter still matches. Otherwise the name is
 * resolved, the file is checked, decoded and blended, and the result is stored even when it is
 * null. A load failure travels as text beside the null picture and ends up in the status bar.
 */
#include "model/ui/backgroundmap.h"

#include "model/document.h"
#include "model/hooks.h"
#include "model/networkbackground.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QRectF>
#include <array>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wl {

namespace {

// (a x w + b x (255 - w) + 127) div 255 for bytes.
inline uint8_t mix(int a, int b, int w) { return uint8_t((a * w + b * (255 - w) + 127) / 255); }

}  // namespace

QImage BlendBackgroundMap(const QImage& picture, uint32_t backgroundColor, uint8_t transparency) {
  if (picture.isNull()) return {};
  // Read from an ARGB32 picture (converted only when it is not one) into a
  // fresh one: no copy of the source is written over.
  const QImage source =
      picture.format() == QImage::Format_ARGB32 ? picture : picture.convertToFormat(QImage::Format_ARGB32);
  QImage out(source.size(), QImage::Format_ARGB32);
  // Either picture is null when its memory could not be had; the null result tells the caller so.
  if (source.isNull() || out.isNull()) return {};
  const int c[3] = {int(backgroundColor & 0xFF), int((backgroundColor >> 8) & 0xFF),
                    int((backgroundColor >> 16) & 0xFF)};
  const int t = transparency;
  // Each channel of an opaque pixel goes through a table that gives it
  // already in its place in the pixel.
  std::array<uint32_t, 256> red, green, blue;
  // The colour keeps red in its lowest byte while the pixel keeps it in bits 16 to 23, hence the
  // shifts. With p 200, colour 100 and t 51, the entry is (200 x 204 + 100 x 51 + 127) div 255 =
  // 180. A t of 0 leaves p as it is, and 255 gives the plain colour.
  for (int p = 0; p < 256; ++p) {
    red[size_t(p)] = uint32_t((p * (255 - t) + c[0] * t + 127) / 255) << 16;
    green[size_t(p)] = uint32_t((p * (255 - t) + c[1] * t + 127) / 255) << 8;
    blue[size_t(p)] = uint32_t((p * (255 - t) + c[2] * t + 127) / 255);
  }
  const int width = out.width();
  for (int y = 0; y < out.height(); ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const QRgb px = in[x];
      uint32_t r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
      const int a = int(px >> 24);
      // Alpha is resolved before the tables are used, since they expect opaque values. A fully
      // transparent pixel becomes the background colour here, and the tables leave that colour
      // unchanged.
      if (a != 255) {
        r = mix(int(r), c[0], a);
        g = mix(int(g), c[1], a);
        b = mix(int(b), c[2], a);
      }
      line[x] = 0xFF000000u | red[r] | green[g] | blue[b];
    }
  }
  return out;
}

BackgroundMapLoad LoadBackgroundMapFile(const QString& path, uint32_t backgroundColor, uint8_t transparency,
                                        int limitMiB) {
  BackgroundMapLoad load;
  // Used only while load.Picture is null, so a failure carries no picture.
  auto fail = [&](const QString& why) {
    load.Failure = QStringLiteral("The background map \"%1\" is not shown: %2.").arg(path, why);
    return load;
  };
  // Opened without waiting, then checked on the open file: a FIFO or a
  // device named by a document must not block the program.
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(QStringLiteral("the file cannot be opened"));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(QStringLiteral("it is not a file"));
  }
  QFile file;
  // From a successful open on, the QFile owns the descriptor and closes it on every return; before
  // that each exit has to close it by hand.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return fail(QStringLiteral("the file cannot be opened"));
  }
  if (st.st_size == 0) return fail(QStringLiteral("the file is empty"));
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("emf") || suffix == QLatin1String("wmf"))
    return fail(QStringLiteral("Windows metafiles cannot be shown; save the map as PNG, JPEG or BMP"));

  const qint64 limitBytes = qint64(limitMiB) * 1024 * 1024;
  // Counted in 64 bits at four bytes a pixel, so large dimensions cannot overflow. With 512 MiB,
  // 11585 x 11585 pixels still pass and 11586 x 11586 do not. An unknown size passes here.
  auto tooLarge = [&](const QSize& size) {
    return size.isValid() && qint64(size.width()) * qint64(size.height()) * 4 > limitBytes;
  };
  QImageReader reader(&file);
  if (tooLarge(reader.size())) return fail(QStringLiteral("the picture is too large"));
  // The limit is the process's; other pictures keep theirs.
  const int previousLimit = QImageReader::allocationLimit();
  QImageReader::setAllocationLimit(limitMiB);
  QImage picture = reader.read();
  // Put back before the result is examined, so none of the returns below leaves the changed limit
  // behind.
  QImageReader::setAllocationLimit(previousLimit);
  if (picture.isNull()) {
    if (reader.error() == QImageReader::UnsupportedFormatError)
      return fail(QStringLiteral("it is not a picture of a kind this program reads"));
    return fail(QStringLiteral("the picture cannot be read (%1)").arg(reader.errorString()));
  }
  // Checked again on the decoded picture, because the reader may not have known the size
  // beforehand.
  if (tooLarge(picture.size())) return fail(QStringLiteral("the picture is too large"));
  load.Picture = BlendBackgroundMap(picture, backgroundColor, transparency);
  // The picture going in was not null, so a null one coming out means that converting it or
  // allocating the result failed.
  if (load.Picture.isNull()) return fail(QStringLiteral("there is not enough memory for the picture"));
  return load;
}

BackgroundMapLoad LoadBackgroundMapBitmap(int limitMiB) {
  const NetworkParmRecord& parms = NetworkParms();
  // No file named is not a failure: picture and text both stay empty and nothing is reported.
  if (parms.BackgroundMapFile[0] == 0) return {};
  const QString path = GetBackgroundMapFileName();
  if (path.isEmpty())
    return {QImage(), QStringLiteral("The background map \"%1\" is not shown: the file was not found.")
                          .arg(MapPathField(parms.BackgroundMapFile))};
  return LoadBackgroundMapFile(path, GetNetworkBackgroundColor(), parms.MapImageTransparency, limitMiB);
}

namespace {

// The blended map of one document and the settings it was made from.
struct BackgroundMapCache : DocumentPart {
  // Also true after a failed load, with Picture null; this keeps each repaint from trying the file
  // again.
  bool Loaded = false;
  QByteArray Key;
  QImage Picture;
};

// Everything the blended picture depends on.
QByteArray cacheKey() {
  const NetworkParmRecord& parms = NetworkParms();
  // The whole fixed-size field goes in, including the bytes after the terminating zero.
  QByteArray key(parms.BackgroundMapFile, sizeof parms.BackgroundMapFile);
  key.append(parms.BackgroundMapRelativeFile, sizeof parms.BackgroundMapRelativeFile);
  const uint32_t colour = GetNetworkBackgroundColor();
  key.append(reinterpret_cast<const char*>(&colour), sizeof colour);
  key.append(char(parms.MapImageTransparency));
  key.append(DiagramFileName().toUtf8());
  const uint64_t changes = BackgroundMapChangeCount();
  key.append(reinterpret_cast<const char*>(&changes), sizeof changes);
  return key;
}

}  // namespace

const QImage& BackgroundMapPicture() {
  static const QImage none;
  // Hiding leaves the cache alone, so showing the map again needs no new load if the key still
  // matches.
  if (NetworkParms().HideBackgroundMap) return none;
  // The returned reference points into this cache, so a later reload or drop changes the picture
  // behind it.
  BackgroundMapCache& cache = CurrentDocument().Part<BackgroundMapCache>();
  if (cache.Loaded && cache.Key == cacheKey()) return cache.Picture;
  BackgroundMapLoad load = LoadBackgroundMapBitmap();
  cache.Picture = std::move(load.Picture);
  cache.Loaded = true;
  // Taken after the load, which may have brought the stored names up to date.
  cache.Key = cacheKey();
  if (!load.Failure.isEmpty()) documentEvents().showStatusText(load.Failure);
  return cache.Picture;
}

void DropBackgroundMapCache() {
  MarkBackgroundMapChanged();
  if (BackgroundMapCache* cache = CurrentDocument().FindPart<BackgroundMapCache>()) {
    // Key may stay as it is, since a false Loaded is enough to force the next load.
    cache->Loaded = false;
    cache->Picture = QImage();
  }
}

bool BackgroundMapPlaced() {
  const float scale = NetworkParms().MapImagePixelsPerUnit;
  return std::isfinite(scale) && scale > 0;
}

void DrawBackgroundMap(QPainter& painter, const QRectF& target, const QImage& picture, const QRectF& exposed) {
  if (picture.isNull() || target.width() <= 0 || target.height() <= 0) return;
  const QRectF part = target.intersected(exposed);
  if (part.isEmpty()) return;
  // These are picture pixels per target unit. For a picture 100 pixels wide on a target from 0 to
  // 250, sx is 0.4; an exposed strip from 11 to 19 covers pixels 4.4 to 7.6, is widened to 4 to 8
  // and drawn into 10 to 20.
  const double sx = picture.width() / target.width(), sy = picture.height() / target.height();
  // Widened to whole picture pixels, so that the scaled part joins its
  // neighbours without seams; the target grows with it.
  const double left = std::floor((part.left() - target.left()) * sx);
  const double top = std::floor((part.top() - target.top()) * sy);
  // Capped at the picture's edge, which rounding up could otherwise pass.
  const double right = std::min<double>(picture.width(), std::ceil((part.right() - target.left()) * sx));
  const double bottom = std::min<double>(picture.height(), std::ceil((part.bottom() - target.top()) * sy));
  if (right <= left || bottom <= top) return;
  const QRectF source(left, top, right - left, bottom - top);
  const QRectF into(target.left() + left / sx, target.top() + top / sy, (right - left) / sx, (bottom - top) / sy);
  painter.save();
  // The widened target can reach beyond the exposed area; the clip keeps the extra from being
  // painted.
  painter.setClipRect(exposed, Qt::IntersectClip);
  painter.drawImage(into, picture, source);
  painter.restore();
}

}  // namespace wl
