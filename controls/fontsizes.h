#pragma once
// The size list of the fonts pages: what a family offers and which of its
// sizes stands for the size a text had before.
#include <QList>
#include <QStringList>

namespace wl {

struct FontSizeChoice {
  QStringList Sizes;  // "%.2d" texts in ascending order
  int Selected = -1;  // index into Sizes
};

// A scalable family (or a raster family that names no size) offers "08" to
// "72"; a raster family its own sizes, once each. The current size selects
// the first size not below it, the largest when it lies beyond them all.
FontSizeChoice FontSizeList(bool scalable, const QList<int>& rasterSizes, int currentSize);

}  // namespace wl
