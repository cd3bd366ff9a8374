/*
 * Reduces an intersection's GPS measurements to one position with a capture radius, and tests
 * whether a path of points passes it. Positions are averaged and compared as Earth-centred
 * coordinates in metres. AverageIntersectionPosition stores its result in the node, and the
 * position and distance queries repeat that averaging on each call, so they follow changed
 * measurements but also write to the node.
 */
#include "model/geogeometry.h"

#include "model/intersectionlink.h"

#include <algorithm>
#include <cmath>

namespace wl {

namespace {

TECEF minus(const TECEF& a, const TECEF& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const TECEF& a, const TECEF& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void clearPosition(IntersectionLink& node) {
  node.AverageLatitude = 0;
  node.AverageLongitude = 0;
  node.AverageHeight = 0;
  node.MeasurementSpread = 0;
  node.CaptureRadius = 0;
}

}  // namespace

// Compares the points pairwise at height 0, so differing heights do not widen the spread.
// Measurements without a height count here, although the average leaves them out. Fewer than two
// usable points give 0.
double GPSMeasurementSpread(const TGPSPositionMeasurementArray& measurements) {
  std::vector<TECEF> points;
  points.reserve(measurements.size());
  for (const auto& m : measurements)
    if (MeasurementHasPosition(m)) points.push_back(GeodeticToECEF(m.Latitude, m.Longitude, 0.0));
  double largest = 0;
  for (size_t i = 0; i < points.size(); ++i)
    for (size_t j = i + 1; j < points.size(); ++j) largest = std::max(largest, ECEFDistanceFeet(points[i], points[j]));
  return largest;
}

double IntersectionCaptureRadius(const IntersectionRecord& intersection, double spread) {
  // In feet. With a spread of 40 and, on the wider approach, two through lanes and one left lane
  // of 12 each, the half spread of 20 gives way to 36 and the result is 62. No spread and no lanes
  // give 39.
  double r = std::max(spread * 0.5, 13.0);
  for (int a = 0; a < 2; ++a) {
    const LaneGroupRecord& through = intersection.Approaches[a].LaneGroups[LGThrough];
    const LaneGroupRecord& left = intersection.Approaches[a].LaneGroups[LGLeft];
    if (through.Lanes + left.Lanes > 0)
      r = std::max(r, double(through.Lanes) * through.LaneWidth + double(left.Lanes) * left.LaneWidth);
  }
  return r + 26.0;
}

bool AverageOfMeasurementPositions(const TGPSPositionMeasurementArray& measurements, double& latitude,
                                   double& longitude, double& height) {
  // Averaging in XYZ avoids the jump in longitude: 179.9 and -179.9 degrees meet at 180, not at 0.
  // The outputs stay untouched when no measurement can be used.
  TECEF sum{0, 0, 0};
  int count = 0;
  for (const auto& m : measurements) {
    if (!MeasurementHasPosition(m) || !MeasurementHasHeight(m)) continue;
    const TECEF p = GeodeticToECEF(m.Latitude, m.Longitude, m.Height);
    for (int i = 0; i < 3; ++i) sum[i] += p[i];
    ++count;
  }
  if (count == 0) return false;
  const TECEF mean{sum[0] / count, sum[1] / count, sum[2] / count};
  ECEFToGeodetic(mean, latitude, longitude, height);
  return true;
}

bool AveragedIntersectionGeography(const IntersectionLink& node, IntersectionGeography& g) {
  g = IntersectionGeography{};
  if (!node.Intersection) return false;
  const auto& measurements = node.Parameters().Measurements;
  double height = 0;
  if (!AverageOfMeasurementPositions(measurements, g.Latitude, g.Longitude, height)) return false;
  g.Spread = GPSMeasurementSpread(measurements);
  g.CaptureRadius = IntersectionCaptureRadius(node.Parameters().Record, g.Spread);
  GeodeticToECEF(g.Latitude, g.Longitude, 0.0, g.ECEF);
  return true;
}

bool AverageIntersectionPosition(IntersectionLink* node) {
  if (!node || !node->Intersection) return false;
  // Cleared first, so that a node whose measurements were removed does not keep an old position.
  clearPosition(*node);
  IntersectionGeography g;
  if (!AveragedIntersectionGeography(*node, g)) return false;
  node->AverageLatitude = g.Latitude;
  node->AverageLongitude = g.Longitude;
  node->MeasurementSpread = float(g.Spread);
  node->CaptureRadius = float(g.CaptureRadius);
  return true;
}

bool IntersectionECEFPosition(IntersectionLink* node, TECEF& xyz) {
  if (!AverageIntersectionPosition(node)) return false;
  GeodeticToECEF(node->AverageLatitude, node->AverageLongitude, 0.0, xyz);
  return true;
}

double DistanceBetweenIntersections(IntersectionLink* a, IntersectionLink* b) {
  TECEF p, q;
  // A missing position also gives 0, which the caller cannot tell from two coinciding
  // intersections.
  if (!IntersectionECEFPosition(a, p) || !IntersectionECEFPosition(b, q)) return 0;
  return ECEFDistanceFeet(p, q);
}

double ECEFDistanceFeet(const TECEF& p, const TECEF& q) { return ECEFLength(minus(p, q)) / MetresPerFoot; }

// t is not clamped: with a at 0, b at 10 and p at 15 along the line, t is 1.5 and the foot lies
// past b. segmentLength is in metres, unlike perpendicularFeet. Coinciding ends give t = 0 and the
// distance to a.
void ProjectOntoSegment(const TECEF& a, const TECEF& b, const TECEF& p, double& perpendicularFeet,
                        double& segmentLength, double& t) {
  const TECEF d = minus(b, a);
  const double squared = dot(d, d);
  if (squared > 0) {
    t = dot(minus(p, a), d) / squared;
    segmentLength = std::sqrt(squared);
  } else {
    t = 0;
    segmentLength = 0;
  }
  const TECEF foot{a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2]};
  perpendicularFeet = ECEFDistanceFeet(foot, p);
}

double SegmentLengthFeet(const TECEF& a, const TECEF& b, double height1, double height2) {
  const TECEF d = minus(b, a);
  const double s = dot(d, d);
  // An unset height (NaN) tells nothing about a height change.
  double h = (height2 - height1) * (height2 - height1);
  if (!std::isfinite(h)) h = 0;
  // A height change is taken out only when its square is at least half the squared length. With s
  // = 100, a change of 6 m (36) leaves 10 m, while 8 m (64) leaves 6 m. The max keeps the root
  // real when h exceeds s.
  const double length = s * 0.5 > h ? std::sqrt(s) : std::sqrt(std::max(s - h, 0.0));
  return length / MetresPerFoot;
}

bool SegmentPassesIntersection(const TECEF& p0, const TECEF& p1, const TECEF& p2, bool thisSegmentOnly,
                               double& distanceFeet, double& segmentLength, double& t, const IntersectionLink* node) {
  distanceFeet = 0;
  segmentLength = 0;
  t = 0;
  if (!node) return false;
  // ECEF and CaptureRadius are read as stored, without averaging, so both must be current before
  // the call.
  const TECEF point{node->ECEF[0], node->ECEF[1], node->ECEF[2]};
  return SegmentPassesPoint(p0, p1, p2, thisSegmentOnly, distanceFeet, segmentLength, t, point, node->CaptureRadius);
}

bool SegmentPassesPoint(const TECEF& p0, const TECEF& p1, const TECEF& p2, bool thisSegmentOnly,
                        double& distanceFeet, double& segmentLength, double& t, const TECEF& point, double radius) {
  distanceFeet = 0;
  segmentLength = 0;
  t = 0;
  const TECEF d12 = minus(p2, p1);
  const TECEF d01 = minus(p1, p0);
  const bool moves12 = dot(d12, d12) > 0;
  const bool moves01 = dot(d01, d01) > 0;
  if (!moves12 && !moves01) return false;
  // A point repeated at standstill is no segment: projecting onto it would
  // give t = 0 and a pass.
  if (moves12) {
    ProjectOntoSegment(p1, p2, point, distanceFeet, segmentLength, t);
    if (t >= 0 && t <= 1 && distanceFeet < radius) return true;
  } else {
    // t stays 0 here, so the corner test below cannot succeed.
    distanceFeet = ECEFDistanceFeet(p1, point);
  }
  if (thisSegmentOnly || !moves01) return false;
  double before = 0, beforeLength = 0, beforeT = 0;
  // On the outside of a bend the point projects past p1 on the first segment and before it on the
  // second, say at 1.3 and -0.2, and so falls on neither. The negative product catches this, and
  // lying within the radius of p1 then counts as a pass at t = 0.
  ProjectOntoSegment(p0, p1, point, before, beforeLength, beforeT);
  const double a = ECEFDistanceFeet(p1, point);
  if ((beforeT < 0 || beforeT > 1) && beforeT * t < 0 && a < radius) {
    t = 0;
    distanceFeet = a;
    return true;
  }
  return false;
}

}  // namespace wl
