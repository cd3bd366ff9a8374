// Dual-ring picture of a new intersection: hot spots at the ring boundaries.
#include "diagram/splitpicture.h"

#include "model/modeltestsupport.h"
#include "model/rings.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace wl {
namespace {

struct SplitPicture : test::ModelFixture {
  ArterialParmRecord arterial = DefaultArterialParms(1);
  TIntersectionParameters x{NetworkTimingPlans(), 1, 1, arterial};

  TMovementHotSpotsArray paint(QImage& img, DualRingOptions o) {
    TMovementHotSpotsArray spots{MovementHotSpot{}};  // emptied by the painter
    QPainter p(&img);
    PaintDualRingImage(p, img.size(), arterial, spots, x.Timings[0], x.Record, o);
    return spots;
  }
};

TEST_F(SplitPicture, BarrierHotSpotAndBoundariesInsideThePicture) {
  QImage img(400, 100, QImage::Format_ARGB32);
  img.fill(Qt::white);
  DualRingOptions o;
  o.Cycle = 80;
  o.ShowSeconds = true;
  const TMovementHotSpotsArray spots = paint(img, o);
  ASSERT_FALSE(spots.empty());
  int barriers = 0;
  for (const auto& s : spots) {
    EXPECT_TRUE(QRect(0, 0, 401, 101).contains(s.Rect)) << s.Rect.left() << "," << s.Rect.right();
    EXPECT_GT(s.Rect.width(), 0);
    if (s.Kind == 2) ++barriers;
  }
  EXPECT_GE(barriers, 1);
  // Painting again gives the same hot spots, not more.
  EXPECT_EQ(paint(img, o).size(), spots.size());
}

TEST_F(SplitPicture, ZeroCycleDrawsWithoutDividingByZero) {
  QImage img(200, 60, QImage::Format_ARGB32);
  DualRingOptions o;  // Cycle 0
  EXPECT_NO_FATAL_FAILURE(paint(img, o));
}

}  // namespace
}  // namespace wl
