#pragma once
// Whether a point lies within a tolerance of one cubic Bezier curve, in
// integer pixel arithmetic: the network view finds the arterial under the
// mouse with it (tolerance 2).
#include <QPoint>

namespace wl {

// Rectangles are half-open: the left and top edges belong to them, the right
// and bottom edges do not. A tolerance below 1 is taken as 1 (the halving
// would never end with 0).
bool PointNearBezier(QPoint point, const QPoint (&controlPoints)[4], int tolerance);

// The recursive test on coordinates already scaled by 4.
bool BezierSegmentNearPoint(QPoint point, const QPoint (&controlPoints)[4], int tolerance);

}  // namespace wl
