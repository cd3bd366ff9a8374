#pragma once
// The two-ring barrier picture of one intersection's phasing, and the hot
// spots (ring boundaries) the intersection editor lets the user drag.
#include "model/arterial.h"
#include "model/intersection.h"

#include <QRect>
#include <cstdint>
#include <vector>

class QPainter;
class QImage;

namespace wl {

struct MovementHotSpot {
  QRect Rect;              // clearance at the end of the interval
  uint8_t RingApproach;    // ring approach on the element's street
  uint8_t OtherApproach;   // ring approach on the other street
  uint8_t Approach;        // of the interval
  uint8_t Movement;        // 0 through, 1 left, 2 lagging left, 3 pedestrian
  uint8_t Kind;            // 0 within a street, 1 next to a pedestrian interval, 2 barrier
};
using TMovementHotSpotsArray = std::vector<MovementHotSpot>;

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
