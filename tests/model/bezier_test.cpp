#include "model/bezier.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace wl;

namespace {

// Smallest distance from the point to the curve, sampled in floating point.
double SampledDistance(QPoint p, const QPoint (&c)[4], int steps = 1000) {
  double best = 1e300;
  for (int i = 0; i <= steps; ++i) {
    const double t = double(i) / steps, u = 1 - t;
    const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    const double x = b0 * c[0].x() + b1 * c[1].x() + b2 * c[2].x() + b3 * c[3].x();
    const double y = b0 * c[0].y() + b1 * c[1].y() + b2 * c[2].y() + b3 * c[3].y();
    best = std::min(best, std::hypot(x - p.x(), y - p.y()));
  }
  return best;
}

}  // namespace

TEST(Bezier, ShortHandlesMakeAStraightSegmentWithHalfOpenBounds) {
  // Handles of length 2: the straight line from (0,0) to (100,0).
  const QPoint c[4] = {{0, 0}, {2, 0}, {98, 0}, {100, 0}};
  EXPECT_TRUE(PointNearBezier({50, 1}, c, 2));
  EXPECT_TRUE(PointNearBezier({50, -2}, c, 2));  // top edge belongs
  EXPECT_FALSE(PointNearBezier({50, 2}, c, 2));  // bottom edge does not
  EXPECT_TRUE(PointNearBezier({-2, 0}, c, 2));   // left edge belongs
  EXPECT_FALSE(PointNearBezier({102, 0}, c, 2));  // right edge does not
  EXPECT_TRUE(PointNearBezier({101, 0}, c, 2));
  // The bottom edge of a vertical segment's grown rectangle does not belong.
  const QPoint v[4] = {{10, 0}, {10, 1}, {10, 49}, {10, 50}};
  EXPECT_TRUE(PointNearBezier({10, 51}, v, 2));
  EXPECT_FALSE(PointNearBezier({10, 52}, v, 2));
  EXPECT_TRUE(PointNearBezier({10, -2}, v, 2));
}

TEST(Bezier, CurvedArteryHitsOnTheCurveAndMissesThreePixelsAway) {
  const QPoint c[4] = {{0, 0}, {100, 0}, {100, 100}, {200, 100}};
  // The curve passes its middle at (100, 50) running at 45 degrees.
  EXPECT_TRUE(PointNearBezier({100, 50}, c, 2));
  EXPECT_FALSE(PointNearBezier({100 + 3, 50 - 3}, c, 2));  // about 4.2 pixels off
  EXPECT_FALSE(PointNearBezier({100, 47}, c, 2));           // 3 pixels straight up: about 2.1 off the line
  EXPECT_FALSE(PointNearBezier({0, 3}, c, 2));
  EXPECT_TRUE(PointNearBezier({0, 0}, c, 2));
}

TEST(Bezier, AgreesWithASampledOracleAwayFromTheToleranceBorder) {
  const QPoint curves[][4] = {
      {{0, 0}, {100, 0}, {100, 100}, {200, 100}},
      {{10, 80}, {60, -40}, {140, 200}, {190, 20}},
      {{50, 50}, {150, 60}, {-30, 120}, {90, 10}},  // a loop
      {{0, 0}, {0, 0}, {120, 90}, {120, 90}},       // straight, long
  };
  const int tolerance = 2;
  // The halving stops once both handles are within the tolerance (in the
  // scaled coordinates), and the chord of such a piece may lie up to 3/4 of
  // the tolerance off the curve: 1.5 pixels at tolerance 2. Within one pixel
  // of the tolerance the sampled curve and the integer test differ at a few
  // points of sharply bent curves; outside this border they never may.
  const double kBorder = 1.5;
  for (const auto& c : curves) {
    int disagreements = 0;
    for (int y = -20; y <= 220; y += 1)
      for (int x = -20; x <= 220; x += 1) {
        const double d = SampledDistance({x, y}, c, 1000);
        if (std::abs(d - tolerance) <= kBorder) continue;
        // Far points are rejected by the bounds anyway; keep the oracle cheap.
        const bool expected = d < tolerance;
        if (PointNearBezier({x, y}, c, tolerance) != expected) {
          ++disagreements;
          ADD_FAILURE() << x << "," << y << " d=" << d;
        }
      }
    EXPECT_EQ(disagreements, 0) << c[0].x() << "," << c[0].y() << " .. " << c[3].x() << "," << c[3].y();
  }
}

TEST(Bezier, ToleranceZeroAndFarCoordinatesFinishSoundly) {
  const QPoint c[4] = {{0, 0}, {100, 0}, {100, 100}, {200, 100}};
  EXPECT_TRUE(PointNearBezier({0, 0}, c, 0));
  EXPECT_FALSE(PointNearBezier({0, 30}, c, 0));
  EXPECT_EQ(PointNearBezier({100, 50}, c, 0), PointNearBezier({100, 50}, c, 1));
  EXPECT_TRUE(PointNearBezier({100, 50}, c, -5));

  const int far = 100000;
  const QPoint f[4] = {{far, far}, {far + 40000, far}, {far - 30000, far + 50000}, {far + 90000, far + 90000}};
  EXPECT_TRUE(PointNearBezier(f[0], f, 2));
  EXPECT_TRUE(PointNearBezier(f[3], f, 2));
  EXPECT_FALSE(PointNearBezier({far + 90000, far}, f, 2));
  const QPoint straight[4] = {{far, far}, {far, far}, {far + 90000, far + 90000}, {far + 90000, far + 90000}};
  EXPECT_TRUE(PointNearBezier({far + 45000, far + 45000}, straight, 2));
  EXPECT_FALSE(PointNearBezier({far + 45000, far + 45010}, straight, 2));
}
