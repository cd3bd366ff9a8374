#include "model/geodesy.h"

#include <cmath>

namespace wl {

namespace {

// Radius of curvature in the prime vertical; a when the radicand is not positive.
double primeVerticalRadius(double sinLat) {
  const double radicand = 1.0 - wgs84::EccentricitySquared * sinLat * sinLat;
  return radicand > 0.0 ? wgs84::SemiMajorAxis / std::sqrt(radicand) : wgs84::SemiMajorAxis;
}

}  // namespace

void GeodeticToECEF(double latitude, double longitude, double height, TECEF& xyz) {
  const double sinLat = std::sin(latitude);
  const double cosLat = std::cos(latitude);
  const double n = primeVerticalRadius(sinLat);
  xyz[0] = (n + height) * cosLat * std::cos(longitude);
  xyz[1] = (n + height) * cosLat * std::sin(longitude);
  xyz[2] = (n * wgs84::OneMinusEccentricitySquared + height) * sinLat;
}

TECEF GeodeticToECEF(double latitude, double longitude, double height) {
  TECEF xyz;
  GeodeticToECEF(latitude, longitude, height, xyz);
  return xyz;
}

// Bowring's closed form. The quotients are taken through atan2 and the
// height in the form without 1/cos(latitude), so that points on or near the
// polar axis give finite results.
void ECEFToGeodetic(const TECEF& xyz, double& latitude, double& longitude, double& height) {
  constexpr double a = wgs84::SemiMajorAxis;
  constexpr double b = wgs84::SemiMinorAxis;
  constexpr double ep2b = 42841.31151331357595;  // e'^2 * b
  constexpr double e2a = 42697.672707179969162;  // e^2 * a
  const double x = xyz[0], y = xyz[1], z = xyz[2];
  const double p = std::sqrt(x * x + y * y);
  const double theta = std::atan2(z * a, p * b);
  const double s = std::sin(theta), c = std::cos(theta);
  latitude = std::atan2(z + ep2b * s * s * s, p - e2a * c * c * c);
  longitude = std::atan2(y, x);
  const double sinLat = std::sin(latitude);
  const double radicand = 1.0 - wgs84::EccentricitySquared * sinLat * sinLat;
  const double w = radicand > 0.0 ? std::sqrt(radicand) : 1.0;
  height = p * std::cos(latitude) + z * sinLat - a * w;
}

double ECEFLength(const TECEF& xyz) { return std::sqrt(xyz[0] * xyz[0] + xyz[1] * xyz[1] + xyz[2] * xyz[2]); }

}  // namespace wl
