/*
 * Asks the style for its MDI frame width; a null style counts as 0 and so also gives 4.
 */
#include "controls/ui/pickradius.h"

#include <QStyle>

namespace wl {

int PickRadius(const QStyle* style) {
  const int frameWidth = style ? style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth) : 0;
  return frameWidth > 0 ? frameWidth : 4;
}

}  // namespace wl
