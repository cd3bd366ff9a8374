#pragma once
// WGS-84 conversions between geodetic positions (radians, metres) and
// Earth-centred, Earth-fixed coordinates (metres). The length of the XYZ
// vector doubles as the local geocentric radius for small-angle distances.
#include <array>

namespace wl {

using TECEF = std::array<double, 3>;

namespace wgs84 {
constexpr double SemiMajorAxis = 6378137.0;
constexpr double SemiMinorAxis = 6356752.3142451794974;
constexpr double EccentricitySquared = 0.006694379990141317;
constexpr double OneMinusEccentricitySquared = 0.993305620009858683;
}  // namespace wgs84

void GeodeticToECEF(double latitude, double longitude, double height, TECEF& xyz);
TECEF GeodeticToECEF(double latitude, double longitude, double height);
void ECEFToGeodetic(const TECEF& xyz, double& latitude, double& longitude, double& height);

// Length of the vector: the distance from the Earth's centre.
double ECEFLength(const TECEF& xyz);

}  // namespace wl
