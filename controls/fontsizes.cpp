/*
 * Builds the zero-padded size texts for a font and finds the index of the entry that stands for
 * the current size.
 */
#include "controls/fontsizes.h"

#include <algorithm>

namespace wl {

FontSizeChoice FontSizeList(bool scalable, const QList<int>& rasterSizes, int currentSize) {
  static const QList<int> scalableSizes = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 66, 72};
  QList<int> sizes;
  if (!scalable)
    for (int size : rasterSizes)
      if (size > 0 && !sizes.contains(size)) sizes << size;
  if (sizes.isEmpty()) sizes = scalableSizes;
  std::sort(sizes.begin(), sizes.end());
  FontSizeChoice choice;
  for (int size : sizes) choice.Sizes << QString::asprintf("%.2d", size);
  // Where the current size would be inserted; the last item beyond the end.
  const auto at = std::lower_bound(sizes.cbegin(), sizes.cend(), currentSize);
  // Sizes 8, 10, 12 with a current 11 give index 2; a current 20 gives 3, cut to 2.
  choice.Selected = int(std::min<qsizetype>(at - sizes.cbegin(), sizes.size() - 1));
  return choice;
}

}  // namespace wl
