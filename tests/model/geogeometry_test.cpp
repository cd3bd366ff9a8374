/*
 * Checks the conversion between geodetic and earth-centred coordinates and the geometry built on
 * it: the spread and average of an intersection's measurements, its capture radius, distances, and
 * whether a driven track passes an intersection. Expected values come from a reference table or
 * from points laid out in a flat local frame, where distances can be worked out by hand. Angles
 * are radians and earth-centred coordinates are metres, whereas spreads, radii and distances to an
 * intersection are feet, so the helpers convert in between.
 */
#include "model/geogeometry.h"
#include "model/intersectionlink.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

using namespace wl;

namespace {

constexpr double Deg = std::numbers::pi / 180;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Takes degrees and stores radians. A NaN argument stays NaN through the multiplication, which is
// how the tests leave a field unset.
GPSPositionMeasurement measurement(double latDeg, double lonDeg, double height) {
  GPSPositionMeasurement m{};
  m.Latitude = latDeg * Deg;
  m.Longitude = lonDeg * Deg;
  m.Height = height;
  return m;
}

// Metres along the meridian per radian of latitude at lat.
double meridianRadius(double lat) {
  // The meridian's radius of curvature on the ellipsoid, which grows towards the poles. At 40
  // degrees it is about 6,361,800 m, so 40 ft (12.192 m) is a latitude step of about 1.92e-6 rad.
  const double s = std::sin(lat);
  return wgs84::SemiMajorAxis * (1 - wgs84::EccentricitySquared) /
         std::pow(1 - wgs84::EccentricitySquared * s * s, 1.5);
}

// Gives every lane group a 12-ft lane width, so a test sets lane counts and reads the approach
// width off as a multiple of 12.
std::unique_ptr<IntersectionLink> makeNode() {
  auto node = std::make_unique<IntersectionLink>();
  node->Intersection = std::make_unique<TIntersectionParameters>();
  for (auto& a : node->Parameters().Record.Approaches)
    for (auto& g : a.LaneGroups) g.LaneWidth = 12.0f;
  return node;
}

// A point east and north (m) of a base point at height 0, in the tangent plane.
struct LocalFrame {
  TECEF origin, east, north;
  explicit LocalFrame(double latDeg, double lonDeg) {
    const double lat = latDeg * Deg, lon = lonDeg * Deg;
    origin = GeodeticToECEF(lat, lon, 0);
    // East and north are unit vectors at right angles, so distances between points of this frame
    // follow plain Pythagoras: at(30, 40) lies 50 m from the origin.
    east = {-std::sin(lon), std::cos(lon), 0};
    north = {-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat)};
  }
  TECEF at(double eastM, double northM) const {
    return {origin[0] + eastM * east[0] + northM * north[0], origin[1] + eastM * east[1] + northM * north[1],
            origin[2] + eastM * east[2] + northM * north[2]};
  }
  TECEF atFeet(double eastFt, double northFt) const { return at(eastFt * MetresPerFoot, northFt * MetresPerFoot); }
};

}  // namespace

// Reference values made once with GeographicLib's CartConvert (-p 4).
TEST(GeoGeometry, ConversionsMatchAReferenceTable) {
  struct Row {
    double latDeg, lonDeg, h, x, y, z;
  };
  // The rows cover both hemispheres, the equator, a point half a degree from the pole, one close
  // to the 180-degree meridian, and heights below zero.
  const Row rows[] = {
      {0, 0, 0, 6378137.0000, 0.0000, 0.0000},
      {38.9084, -77.4408, 268.8, 1080702.4742, -4851008.4975, 3984577.9886},
      {-33.8688, 151.2093, 58, -4646093.4773, 2553229.5358, -3534404.7109},
      {51.4779, -0.0015, 45, 3980600.5326, -104.2119, 4966866.6579},
      {64.1466, -21.9426, -20, 2586845.8165, -1042140.1819, 5716842.3254},
      {-54.8019, -68.3030, 10, 1362205.1758, -3423592.2301, -5188711.5076},
      {35.6895, 139.6917, 40, -3954869.0632, 3354957.9491, 3700288.1237},
      {19.4326, -99.1332, 2240, -955419.1215, -5942828.3511, 2109313.0095},
      {89.5, 45, 0, 39489.2738, 39489.2738, 6356508.6374},
      {-77.85, 166.67, 1200, -1310695.1883, 310559.9308, -6214606.3498},
      {0.0001, 179.9999, -100, -6378037.0000, 11.1318, 11.0573},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.latDeg << " " << r.lonDeg << " " << r.h);
    const TECEF p = GeodeticToECEF(r.latDeg * Deg, r.lonDeg * Deg, r.h);
    EXPECT_NEAR(p[0], r.x, 1e-3);
    EXPECT_NEAR(p[1], r.y, 1e-3);
    EXPECT_NEAR(p[2], r.z, 1e-3);
    double lat = 0, lon = 0, h = 0;
    // Starts from the table's values rather than from p, so an error in the forward conversion
    // cannot cancel one in the inverse.
    ECEFToGeodetic({r.x, r.y, r.z}, lat, lon, h);
    EXPECT_NEAR(lat / Deg, r.latDeg, 1e-8);
    EXPECT_NEAR(lon / Deg, r.lonDeg, 1e-8);
    EXPECT_NEAR(h, r.h, 1e-3);
  }
}

TEST(GeoGeometry, SpreadAndCaptureRadius) {
  auto node = makeNode();
  auto& record = node->Parameters().Record;
  for (int a = 0; a < 4; ++a) {
    record.Approaches[a].LaneGroups[LGThrough].Lanes = a < 2 ? 1 : 3;  // cross street lanes do not count
    record.Approaches[a].LaneGroups[LGLeft].Lanes = 0;
  }
  const double lat = 40 * Deg;
  // The step in latitude that is 40 ft on the ground.
  const double dLat = 40 * MetresPerFoot / meridianRadius(lat);
  auto& ms = node->Parameters().Measurements;
  ms = {measurement(40, -75, 10), measurement(40 + dLat / Deg, -75, 12)};
  // The heights differ by 2 m, which would make the spread about 40.5 ft if they counted; it has
  // to be 40.
  EXPECT_NEAR(GPSMeasurementSpread(ms), 40.0, 1e-3);
  ASSERT_TRUE(AverageIntersectionPosition(node.get()));
  EXPECT_NEAR(node->MeasurementSpread, 40.0, 1e-3);
  EXPECT_NEAR(node->CaptureRadius, 46.0, 1e-3);  // max(20, 13, 12, 12) + 26
  // With two usable measurements the average lies halfway between them.
  EXPECT_NEAR(node->AverageLatitude, lat + dLat / 2, 1e-10);
  EXPECT_NEAR(node->AverageLongitude, -75 * Deg, 1e-12);

  // Lanes wider than half the spread: 2 x 12 + 1 x 10 on the reverse approach.
  record.Approaches[1].LaneGroups[LGThrough].Lanes = 2;
  record.Approaches[1].LaneGroups[LGLeft].Lanes = 1;
  record.Approaches[1].LaneGroups[LGLeft].LaneWidth = 10;
  // The reverse approach is now 34 ft wide, more than the 20 ft of half the spread, so it sets the
  // radius: 34 + 26 = 60.
  EXPECT_DOUBLE_EQ(IntersectionCaptureRadius(record, 40), 34 + 26);

  // No arterial lanes and one measurement: the 13-ft floor.
  for (int a = 0; a < 2; ++a) record.Approaches[a].LaneGroups[LGThrough].Lanes = 0;
  record.Approaches[1].LaneGroups[LGLeft].Lanes = 0;
  ms.resize(1);
  // A single measurement has nothing to be apart from, so the spread is 0 and the radius becomes
  // 13 + 26 = 39.
  EXPECT_EQ(GPSMeasurementSpread(ms), 0.0);
  ASSERT_TRUE(AverageIntersectionPosition(node.get()));
  EXPECT_FLOAT_EQ(node->CaptureRadius, 39.0f);
}

TEST(GeoGeometry, UnsetFieldsAndMissingPositions) {
  auto node = makeNode();
  auto& ms = node->Parameters().Measurements;
  // A measurement without height counts for the spread but not for the average.
  const double dLat = 100 * MetresPerFoot / meridianRadius(30 * Deg);
  // The third entry lies 100 ft north but has no height, so it widens the spread and leaves the
  // average at 30 degrees. The fourth has no latitude and counts for neither.
  ms = {measurement(30, 10, 0), measurement(30, 10, 0), measurement(30 + dLat / Deg, 10, NaN),
        measurement(NaN, 10, 0)};
  ASSERT_TRUE(AverageIntersectionPosition(node.get()));
  EXPECT_NEAR(node->AverageLatitude, 30 * Deg, 1e-12);
  EXPECT_NEAR(node->MeasurementSpread, 100.0, 1e-3);

  // Nothing usable: everything cleared.
  ms = {measurement(30, 10, NaN)};
  // Nonzero starting values, so that stale results left in place would show.
  node->AverageLatitude = node->AverageLongitude = 1;
  node->MeasurementSpread = node->CaptureRadius = 5;
  EXPECT_FALSE(AverageIntersectionPosition(node.get()));
  EXPECT_EQ(node->AverageLatitude, 0.0);
  EXPECT_EQ(node->AverageLongitude, 0.0);
  EXPECT_EQ(node->MeasurementSpread, 0.0f);
  EXPECT_EQ(node->CaptureRadius, 0.0f);
  TECEF p;
  EXPECT_FALSE(IntersectionECEFPosition(node.get(), p));
  EXPECT_FALSE(AverageIntersectionPosition(nullptr));

  auto other = makeNode();
  other->Parameters().Measurements = {measurement(30, 10, 5)};
  // The first node has no usable position now, and the distance is then reported as 0 rather than
  // as an error.
  EXPECT_EQ(DistanceBetweenIntersections(node.get(), other.get()), 0.0);
  node->Parameters().Measurements = {measurement(30 + dLat / Deg, 10, 50)};
  // The heights are 45 m apart; if they counted, the result would be about 178 ft.
  EXPECT_NEAR(DistanceBetweenIntersections(node.get(), other.get()), 100.0, 1e-3);  // heights are dropped
}

TEST(GeoGeometry, ProjectionAndSegmentLength) {
  const LocalFrame f(45, 7);
  double perpendicular = 0, length = 0, t = 0;
  // The results mix units: the perpendicular distance comes back in feet, the segment length in
  // metres. The point (25, 30) falls a quarter of the way along the 100-ft segment.
  ProjectOntoSegment(f.atFeet(0, 0), f.atFeet(100, 0), f.atFeet(25, 30), perpendicular, length, t);
  EXPECT_NEAR(t, 0.25, 1e-9);
  EXPECT_NEAR(length, 100 * MetresPerFoot, 1e-9);
  EXPECT_NEAR(perpendicular, 30, 1e-6);
  // A segment of no length has no direction to project on. The position is then 0 and the distance
  // is that to the point itself, 50 ft from the 30-40-50 triangle.
  ProjectOntoSegment(f.atFeet(0, 0), f.atFeet(0, 0), f.atFeet(30, 40), perpendicular, length, t);
  EXPECT_EQ(t, 0.0);
  EXPECT_EQ(length, 0.0);
  EXPECT_NEAR(perpendicular, 50, 1e-6);

  const TECEF a = f.at(0, 0), b = f.at(30, 40);  // 50 m apart
  EXPECT_NEAR(SegmentLengthFeet(a, b, 0, 10), 50 / MetresPerFoot, 1e-6);  // small climb kept
  // The height change is removed by Pythagoras: the root of 50² - 40² is 30.
  EXPECT_NEAR(SegmentLengthFeet(a, b, 0, 40), 30 / MetresPerFoot, 1e-6);  // a jump of 40 m is taken out
  // Removing 40 m of height from a length of 0 would put a negative number under the root; the
  // result has to be 0, not NaN.
  EXPECT_NEAR(SegmentLengthFeet(a, a, 0, 40), 0, 1e-9);
  // With one height unknown there is no jump to take out, so the full length stands.
  EXPECT_NEAR(SegmentLengthFeet(a, b, NaN, 10), 50 / MetresPerFoot, 1e-6);
}

TEST(GeoGeometry, TrackSegmentsPassingAnIntersection) {
  const LocalFrame f(40, -105);
  auto node = makeNode();
  const TECEF centre = f.atFeet(0, 0);
  // Position and radius are set by hand, so no measurements or averaging are involved.
  for (int i = 0; i < 3; ++i) node->ECEF[i] = centre[i];
  node->CaptureRadius = 40;
  double distance = 0, length = 0, t = 0;

  // Straight through, 30 ft to the side of the centre.
  EXPECT_TRUE(SegmentPassesIntersection(f.atFeet(-200, 30), f.atFeet(-100, 30), f.atFeet(100, 30), false, distance,
                                        length, t, node.get()));
  // The hit is on the second segment, from -100 to 100, with the centre beside its midpoint.
  EXPECT_NEAR(t, 0.5, 1e-9);
  EXPECT_NEAR(distance, 30, 1e-6);
  // 50 ft to the side: outside the radius.
  EXPECT_FALSE(SegmentPassesIntersection(f.atFeet(-200, 50), f.atFeet(-100, 50), f.atFeet(100, 50), false, distance,
                                         length, t, node.get()));

  // Turning at P1 just inside the radius, around the centre: neither segment
  // has the centre beside it, the turn is still detected.
  const TECEF p0 = f.atFeet(-200, 25), p1 = f.atFeet(-25, 25), p2 = f.atFeet(-25, 200);
  EXPECT_TRUE(SegmentPassesIntersection(p0, p1, p2, false, distance, length, t, node.get()));
  // A turn is reported at P1 itself, hence position 0. The distance of about 35.4 ft is within the
  // 40-ft radius.
  EXPECT_EQ(t, 0.0);
  EXPECT_NEAR(distance, std::hypot(25, 25), 1e-6);
  // The same track with the flag set: the turn at P1 no longer counts.
  EXPECT_FALSE(SegmentPassesIntersection(p0, p1, p2, true, distance, length, t, node.get()));

  // Standing still at the centre: zero-length segments never pass.
  EXPECT_FALSE(SegmentPassesIntersection(centre, centre, centre, false, distance, length, t, node.get()));
  EXPECT_FALSE(
      SegmentPassesIntersection(f.atFeet(-100, 0), centre, centre, false, distance, length, t, node.get()));
  EXPECT_FALSE(
      SegmentPassesIntersection(f.atFeet(-30, 0), f.atFeet(-30, 0), f.atFeet(-30, 0), false, distance, length, t,
                                node.get()));
  // Standing still before moving on: only the moving segment is tested.
  EXPECT_TRUE(SegmentPassesIntersection(f.atFeet(-100, 5), f.atFeet(-100, 5), f.atFeet(100, 5), false, distance,
                                        length, t, node.get()));
  // The centre lies behind the start of the moving segment, and with no movement before P1 there
  // is no turn to detect either.
  EXPECT_FALSE(SegmentPassesIntersection(p1, p1, p2, false, distance, length, t, node.get()));
}
