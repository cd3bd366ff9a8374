#pragma once
// The picture laid under the network's maps (the network view and the
// intersection positions map): loaded from the file the document names,
// composed over the background colour and paled by the document's
// transparency. One blended copy is kept per document; painting asks for it
// as often as it likes, the file is read again only after the settings or
// the document changed.
#include <QImage>
#include <QString>
#include <cstdint>

class QPainter;
class QRectF;

namespace wl {

// What one load gives: the blended picture (Format_ARGB32, opaque), or a
// null picture and, when a file was named but could not be shown, why.
struct BackgroundMapLoad {
  QImage Picture;
  QString Failure;
};

// Pictures larger than this (decoded, 32 bits a pixel) are refused.
inline constexpr int BackgroundMapAllocationLimitMiB = 512;

// Transparent picture pixels are laid over `backgroundColor` (a $00BBGGRR
// colour value) first; then each channel becomes
// (p x (255 - T) + c x T + 127) div 255, T being `transparency`.
QImage BlendBackgroundMap(const QImage& picture, uint32_t backgroundColor, uint8_t transparency);

// Reads the picture at `path` and blends it. Only a regular file is opened
// (a FIFO would block); the decoder may allocate at most `limitMiB`.
BackgroundMapLoad LoadBackgroundMapFile(const QString& path, uint32_t backgroundColor, uint8_t transparency,
                                        int limitMiB = BackgroundMapAllocationLimitMiB);

// The current document's map, read afresh (no cache): nothing when no file
// is named; a failure when the named file is not found or not a picture.
// Resolving the name keeps the stored names up to date
// (GetBackgroundMapFileName).
BackgroundMapLoad LoadBackgroundMapBitmap(int limitMiB = BackgroundMapAllocationLimitMiB);

// The current document's blended map as painting uses it: null while the
// map is hidden, not named, or failed to load. Loaded on first use and kept
// until the map settings, the document's name or the document change, or
// until DropBackgroundMapCache; a failure is said once in the status bar and
// not retried meanwhile.
const QImage& BackgroundMapPicture();

// Forgets the current document's cached map (the dialog's Apply, undo of a
// map change): the next BackgroundMapPicture loads again.
void DropBackgroundMapCache();

// True when the map has a usable placement: a finite, positive number of
// picture pixels per distance unit.
bool BackgroundMapPlaced();

// Draws `picture` stretched into `target`, only the part of it that falls
// into `exposed` (the rest is never scaled). Nothing when the two miss.
void DrawBackgroundMap(QPainter& painter, const QRectF& target, const QImage& picture, const QRectF& exposed);

}  // namespace wl
