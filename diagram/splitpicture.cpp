/*
 * Paints an intersection's two signal rings as rows of bars, left to right over one adjusted
 * cycle, and collects the rectangles where a split can be dragged. PaintDualRingImage works out
 * the scales and the approaches of ring one; RingPainter then draws one row per call from the
 * sequence BuildRingMovementSequence returns. Both rows append to the same hot-spot list, which is
 * emptied first.
 */
#include "diagram/splitpicture.h"

#include "model/offsets.h"
#include "model/rings.h"
#include "model/tables.h"
#include "platform/numeric.h"

#include <QImage>
#include <QPainter>
#include <algorithm>

namespace wl {

namespace {

struct RingPainter {
  QPainter& p;
  const ArterialParmRecord& arterial;
  const IntersectionRecord& intersection;
  const IntersectionTimingRecord& timing;
  const DualRingOptions& o;
  const std::vector<QImage>* arrows;
  TMovementHotSpotsArray& spots;
  // The struct is filled by position and these three share a type, so a changed order would still
  // compile and swap the scales. For 400 pixels and an adjusted cycle of 80 s they are 1.25, 5 and
  // 4.
  double pctPerSec, pxPerSec, pxPerPct;

  void ring(int x, int y, int a, int b) {
    int boundary = -1;
    const SequenceOfMovements seq = BuildRingMovementSequence(arterial, intersection, timing, boundary, a, b);
    const int h = o.GlyphSize;
    for (size_t i = 0; i < seq.size(); ++i) {
      const auto& e = seq[i];
      const int w = RoundPixel(e.Split * pxPerPct);
      const bool filler = e.Kind == MSFiller;
      p.fillRect(QRect(x, y, w, h), filler ? QColor(0xF0, 0xF0, 0xF0) : QColor(Qt::green));
      if (!filler && e.Approach < ApproachCount && e.Movement < MovementCount) {
        const auto& pm = intersection.Approaches[e.Approach].Movements[e.Movement];
        const int yw = RoundPixel((pm.Yellow + pm.AllRed) * pxPerSec);
        const int rw = RoundPixel(pm.AllRed * pxPerSec);
        // Clearance is laid from the right end, red over yellow: at 5 pixels per second, 4 s of
        // yellow and 1 s of all-red paint 25 yellow pixels, and the last 5 are then covered in
        // red.
        p.fillRect(QRect(x + w - yw, y, yw, h), Qt::yellow);
        p.fillRect(QRect(x + w - rw, y, rw, h), Qt::red);
        if (i + 1 < seq.size()) {
          const auto& n = seq[i + 1];
          // Two movements of the same approach get no hot spot between them, unless the second is
          // a filler that continues the first.
          if (n.Approach != e.Approach || (n.Movement == e.Movement && n.Kind == MSFiller)) {
            // The boundary element wins over the pedestrian test, so a pedestrian phase that ends
            // there is still kind 2.
            const int kind = static_cast<int>(i) == boundary ? 2 : (e.Movement == 3 || n.Movement == 3) ? 1 : 0;
            const bool firstStreet = static_cast<int>(i) <= boundary;
            spots.push_back({QRect(QPoint(x + w - yw, y), QPoint(x + w, y + h)),
                             static_cast<uint8_t>(firstStreet ? b : a), static_cast<uint8_t>(firstStreet ? a : b),
                             e.Approach, e.Movement, static_cast<uint8_t>(kind)});
          }
        }
        // Movement 1 of approach 2 takes picture 6, or 16 with LeftHandDrive; a list that is too
        // short yields its last picture.
        int glyph = e.Approach + 4 * e.Movement;
        if (e.Movement == 3 && e.Approach >= 2) glyph -= 1;
        if (o.LeftHandDrive && (e.Movement == 1 || e.Movement == 2)) glyph += 10;
        int tx = x;
        if (arrows && !arrows->empty()) {
          glyph = std::min<int>(glyph, static_cast<int>(arrows->size()) - 1);
          p.drawImage(QPoint(x, y), (*arrows)[glyph]);
          tx += h + 1;
        }
        QString text = QStringLiteral("f%1").arg(pm.PhaseNumber);
        // At 1.25 percent per second and one decimal, a split of 25 reads "20.0 sec. (25.0%)".
        if (o.ShowSeconds)
          text += QStringLiteral("  %1 sec. (%2%)")
                      .arg(SafeDiv(e.Split, pctPerSec), 0, 'f', o.SplitDecimals)
                      .arg(e.Split, 0, 'f', o.SplitDecimals);
        p.setPen(Qt::black);
        p.drawText(QRect(tx, y, std::max(0, x + w - tx), h), Qt::AlignLeft | Qt::AlignVCenter, text);
      }
      x += w;
    }
  }
};

}  // namespace

void PaintDualRingImage(QPainter& painter, const QSize& size, const ArterialParmRecord& arterial,
                        TMovementHotSpotsArray& hotSpots, const IntersectionTimingRecord& timing,
                        const IntersectionRecord& intersection, const DualRingOptions& options,
                        const std::vector<QImage>* arrows) {
  hotSpots.clear();
  const double adjusted = options.Cycle * AdjustedCycleFactor(timing.AdjustedCycle);
  const double pctPerSec = SafeDiv(100.0, adjusted);
  const double pxPerSec = SafeDiv(static_cast<double>(size.width()), adjusted);
  const double pxPerPct = size.width() / 100.0;
  const int refX = RoundPixel(ReferencePointRingOffset(arterial, intersection, timing, options.Cycle) * pxPerPct);
  painter.setPen(QPen(QColor(0, 0, 128), 3));
  painter.drawLine(refX, 0, refX, size.height());
  int a = 0, b = 0;
  PickRingOneApproaches(intersection, timing, a, b);
  const int h = options.GlyphSize;
  // Three equal gaps surround the two rows: a height of 94 with rows of 17 gives s = 20 and rows
  // at y 20 and 57.
  const int s = (size.height() - 2 * h) / 3;
  RingPainter rp{painter, arterial, intersection, timing, options, arrows, hotSpots, pctPerSec, pxPerSec, pxPerPct};
  rp.ring(0, s, a, b);
  if (a < ApproachCount && b < ApproachCount) rp.ring(0, h + 2 * s, OppositeApproach[a], OppositeApproach[b]);
  // The bars have covered the wide line by now, so a thin one is drawn over them at the same
  // place.
  painter.setPen(QPen(QColor(0, 0, 128), 1));
  painter.drawLine(refX, 0, refX, size.height());
}

}  // namespace wl
