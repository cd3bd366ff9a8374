#pragma once
// Geographic positions of intersections: the GPS measurements of an
// intersection averaged into one position, how far they spread, the radius
// within which a travelled track counts as passing through it, and the
// segment geometry the trip-log code uses to detect such a pass. Geometry is
// done in Earth-centred coordinates (metres); distances come out in feet.
#include "model/geodesy.h"
#include "model/intersection.h"

namespace wl {

struct IntersectionLink;

constexpr double MetresPerFoot = 0.3048;
// Receivers give speeds in metres per second.
constexpr double MetresPerSecondPerMph = 0.44704;

// Largest distance (ft) between two measurements that have a latitude and a
// longitude, taken at height 0; 0 with fewer than two.
double GPSMeasurementSpread(const TGPSPositionMeasurementArray& measurements);
// Radius (ft) within which a track passes the intersection: half the spread,
// at least 13 ft and at least the width of the through and left lanes of an
// arterial approach, plus 26 ft.
double IntersectionCaptureRadius(const IntersectionRecord& intersection, double spread);
// The averaged position of an intersection's measurements, without writing
// it to the node: what the trip-log analysis and the drawings read.
struct IntersectionGeography {
  double Latitude = 0;       // radians
  double Longitude = 0;      // radians
  double Spread = 0;         // ft
  double CaptureRadius = 0;  // ft
  TECEF ECEF{0, 0, 0};       // of the averaged position at height 0, metres
};
// The Earth-centred mean of the measurements that have latitude, longitude
// and height, as latitude, longitude (radians) and height (metres); false
// (nothing set) when none has.
bool AverageOfMeasurementPositions(const TGPSPositionMeasurementArray& measurements, double& latitude,
                                   double& longitude, double& height);
// False when no measurement has latitude, longitude and height.
bool AveragedIntersectionGeography(const IntersectionLink& node, IntersectionGeography& geography);
// Averages the measurements that have latitude, longitude and height into
// the node's position, spread and capture radius; false (all cleared) when
// there is no node or no such measurement.
bool AverageIntersectionPosition(IntersectionLink* node);
// The Earth-centred point of the averaged position at height 0.
bool IntersectionECEFPosition(IntersectionLink* node, TECEF& xyz);
// Straight distance (ft) between two averaged positions; 0 when either has none.
double DistanceBetweenIntersections(IntersectionLink* a, IntersectionLink* b);

double ECEFDistanceFeet(const TECEF& p, const TECEF& q);
// Foot of the perpendicular from P on the line A-B: t along A-B (0 at A, 1 at
// B), the segment length (m) and the perpendicular distance (ft). A segment
// of zero length gives t = 0 and length 0.
void ProjectOntoSegment(const TECEF& a, const TECEF& b, const TECEF& p, double& perpendicularFeet,
                        double& segmentLength, double& t);
// Length (ft) of a track segment; a height change as large as the horizontal
// distance is taken as a height error and taken out.
double SegmentLengthFeet(const TECEF& a, const TECEF& b, double height1, double height2);
// Whether the track P0, P1, P2 passes the node's Earth-centred point within
// its capture radius on P1-P2, or, unless only this segment is asked for,
// turns around it at P1 (then t = 0 and the distance is from P1). Segments
// of zero length never pass.
bool SegmentPassesIntersection(const TECEF& p0, const TECEF& p1, const TECEF& p2, bool thisSegmentOnly,
                               double& distanceFeet, double& segmentLength, double& t, const IntersectionLink* node);
// The same for a point (Earth-centred, metres) with a capture radius (ft).
bool SegmentPassesPoint(const TECEF& p0, const TECEF& p1, const TECEF& p2, bool thisSegmentOnly,
                        double& distanceFeet, double& segmentLength, double& t, const TECEF& point, double radius);

}  // namespace wl
