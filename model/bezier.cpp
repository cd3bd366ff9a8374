/*
 * Decides whether a point lies near a cubic curve by halving the curve until a piece is almost
 * straight, then measuring to its chord. A piece is dropped once the point is outside the grown
 * box of its control points, which contains the whole piece. The entry test works in plain pixels
 * and passes only undecided cases to the recursion, in quarter pixels.
 */
#include "model/bezier.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace wl {

namespace {

// Products and squared distances in 64 bits: after the factor 4 they pass
// 32 bits beyond about 11,000 pixels.
int64_t SquaredDistance(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
  const int64_t dx = ax - bx, dy = ay - by;
  return dx * dx + dy * dy;
}

bool ShortHandles(const QPoint (&p)[4], int64_t tolerance) {
  const int64_t t2 = tolerance * tolerance;
  return SquaredDistance(p[0].x(), p[0].y(), p[1].x(), p[1].y()) <= t2 &&
         SquaredDistance(p[2].x(), p[2].y(), p[3].x(), p[3].y()) <= t2;
}

// Half-open bounds of the given points grown by the tolerance.
bool InsideGrownBounds(QPoint point, const QPoint* p, int count, int64_t tolerance) {
  int64_t left = p[0].x(), right = p[0].x(), top = p[0].y(), bottom = p[0].y();
  for (int i = 1; i < count; ++i) {
    left = std::min<int64_t>(left, p[i].x());
    right = std::max<int64_t>(right, p[i].x());
    top = std::min<int64_t>(top, p[i].y());
    bottom = std::max<int64_t>(bottom, p[i].y());
  }
  const int64_t x = point.x(), y = point.y();
  return x >= left - tolerance && x < right + tolerance && y >= top - tolerance && y < bottom + tolerance;
}

// Measures along one axis, not square to the chord: across if the chord is steep, otherwise up and
// down, so the divisor is never zero. From (0,0) to (10,4), point (5,3) is set against (5,2), one
// unit away. A chord without length leaves p[0] as the reference.
bool NearStraightSegment(QPoint point, const QPoint (&p)[4], int64_t tolerance) {
  const int64_t x0 = p[0].x(), y0 = p[0].y();
  const int64_t dx = int64_t(p[3].x()) - x0, dy = int64_t(p[3].y()) - y0;
  int64_t qx = x0, qy = y0;
  if (std::llabs(dx) < std::llabs(dy)) {
    qx = x0 + ((point.y() - y0) * dx + dy / 2) / dy;
    qy = point.y();
  } else if (dx != 0) {
    qx = point.x();
    qy = y0 + ((point.x() - x0) * dy + dx / 2) / dx;
  }
  // The line runs on past both ends, so the box around them cuts off points beyond.
  const QPoint ends[2] = {p[0], p[3]};
  return SquaredDistance(point.x(), point.y(), qx, qy) <= tolerance * tolerance &&
         InsideGrownBounds(point, ends, 2, tolerance);
}

int Mid(int a, int b) { return int((int64_t(a) + b + 1) / 2); }
QPoint Mid(QPoint a, QPoint b) { return {Mid(a.x(), b.x()), Mid(a.y(), b.y())}; }

}  // namespace

bool BezierSegmentNearPoint(QPoint point, const QPoint (&p)[4], int tolerance) {
  tolerance = std::max(tolerance, 1);
  if (ShortHandles(p, tolerance)) return NearStraightSegment(point, p, tolerance);
  if (!InsideGrownBounds(point, p, 4, tolerance)) return false;
  const QPoint m01 = Mid(p[0], p[1]), m12 = Mid(p[1], p[2]), m23 = Mid(p[2], p[3]);
  const QPoint m012 = Mid(m01, m12), m123 = Mid(m12, m23), m = Mid(m012, m123);
  const QPoint first[4] = {p[0], m01, m012, m};
  if (BezierSegmentNearPoint(point, first, tolerance)) return true;
  const QPoint second[4] = {m, m123, m23, p[3]};
  return BezierSegmentNearPoint(point, second, tolerance);
}

bool PointNearBezier(QPoint point, const QPoint (&p)[4], int tolerance) {
  tolerance = std::max(tolerance, 1);
  if (ShortHandles(p, tolerance)) return NearStraightSegment(point, p, tolerance);
  if (!InsideGrownBounds(point, p, 4, tolerance)) return false;
  // The larger scale keeps the rounding of the midpoints small against a pixel; the tolerance
  // grows with it, 2 becoming 8.
  const QPoint scaled[4] = {p[0] * 4, p[1] * 4, p[2] * 4, p[3] * 4};
  return BezierSegmentNearPoint(point * 4, scaled, tolerance * 4);
}

}  // namespace wl
