#pragma once
// The two-ring barrier picture of one intersection's phasing; it records the
// hot spots (ring boundaries, model/rings.h) the intersection editor lets the
// user drag.
#include "model/arterial.h"
#include "model/intersection.h"
#include "model/rings.h"

#include <QSize>
#include <cstdint>
#include <vector>

class QPainter;
class QImage;

namespace wl {

struct DualRingOptions {
  double Cycle = 0;           // network cycle, s
  int SplitDecimals = 1;
  bool LeftHandDrive = false;
  bool ShowSeconds = false;
  int GlyphSize = 17;
};

// Draws into (0,0,width,height) of painter; arrows may be null (no glyphs).
void PaintDualRingImage(QPainter& painter, const QSize& size, const ArterialParmRecord& arterial,
                        TMovementHotSpotsArray& hotSpots, const IntersectionTimingRecord& timing,
                        const IntersectionRecord& intersection, const DualRingOptions& options,
                        const std::vector<QImage>* arrows = nullptr);

}  // namespace wl
