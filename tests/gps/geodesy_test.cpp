/*
 * Checks the conversion between geodetic coordinates, in radians and metres, and earth-centred x,
 * y, z. Points on the axes have known answers, a set of places is converted there and back, and
 * the earth's centre must still give finite numbers.
 */
#include "model/geodesy.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace wl;

TEST(Geodesy, KnownPointsOnTheEllipsoid) {
  TECEF xyz;
  GeodeticToECEF(0.0, 0.0, 0.0, xyz);
  EXPECT_NEAR(xyz[0], 6378137.0, 1e-6);
  EXPECT_NEAR(xyz[1], 0.0, 1e-6);
  EXPECT_NEAR(xyz[2], 0.0, 1e-6);
  GeodeticToECEF(M_PI / 2, 0.3, 100.0, xyz);
  EXPECT_NEAR(xyz[2], wgs84::SemiMinorAxis + 100.0, 1e-6);
  EXPECT_NEAR(std::hypot(xyz[0], xyz[1]), 0.0, 1e-6);
  GeodeticToECEF(0.0, M_PI / 2, -50.0, xyz);
  EXPECT_NEAR(xyz[1], 6378137.0 - 50.0, 1e-6);
  EXPECT_NEAR(ECEFLength(xyz), 6378087.0, 1e-6);
}

TEST(Geodesy, RoundTripsIncludingThePolesAndTheDateLine) {
  struct Case {
    double latDeg, lonDeg, height;
  };
  const Case cases[] = {{0, 0, 0},          {38.9084, -77.4408, 268.8}, {-33.8, 151.2, -30.0},
                        {89.9999, 10, 500}, {90, 0, 0},                 {-90, 45, 1000},
                        {42.356, 179.999, 8848.0}, {60, -180, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.latDeg << " " << c.lonDeg << " " << c.height);
    const double lat = c.latDeg * M_PI / 180, lon = c.lonDeg * M_PI / 180;
    double lat2 = 0, lon2 = 0, h2 = 0;
    ECEFToGeodetic(GeodeticToECEF(lat, lon, c.height), lat2, lon2, h2);
    EXPECT_NEAR(lat2, lat, 1e-10);
    if (std::fabs(c.latDeg) < 90) {
      // The difference is wrapped to a full turn, so 180 and -180 degrees count as equal. At the
      // poles every longitude names the same point, so none is compared.
      EXPECT_NEAR(std::remainder(lon2 - lon, 2 * M_PI), 0.0, 1e-12);
    }
    EXPECT_NEAR(h2, c.height, 1e-3);
    EXPECT_TRUE(std::isfinite(h2));
  }
}

TEST(Geodesy, TheEarthsCentreGivesFiniteValues) {
  double lat = 1, lon = 1, h = 1;
  ECEFToGeodetic({0.0, 0.0, 0.0}, lat, lon, h);
  EXPECT_TRUE(std::isfinite(lat) && std::isfinite(lon) && std::isfinite(h));
}
