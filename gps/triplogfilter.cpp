/*
 * Finds readings of a trip log with implausible motion and deletes the chosen ones.
 * FindSuspiciousPoints walks the log once, judges a reading against an earlier reference reading
 * and returns records that hold reading indices. RemoveSuspiciousPoints takes such records, so the
 * log's points must not change between the two calls, or the indices name other readings. The
 * calculation runs in metres per second; the records hold mph, feet and seconds.
 */
#include "gps/triplogfilter.h"

#include "gps/gpstime.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "gps/ttanddsettings.h"
#include "model/geogeometry.h"
#include "model/undohooks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace wl {

namespace {

constexpr double FeetPerSecondPerMph = 22.0 / 15.0;

struct Vec {
  double x = 0, y = 0;
  Vec operator+(Vec o) const { return {x + o.x, y + o.y}; }
  Vec operator-(Vec o) const { return {x - o.x, y - o.y}; }
  Vec operator*(double k) const { return {x * k, y * k}; }
  double length() const { return std::hypot(x, y); }
};

// East (x) and north (y) parts of the speed, the heading being in radians clockwise from north: 10
// m/s at pi/2 gives (10, 0).
Vec velocity(const TTripLogPoint& p) {
  return {double(p.Speed) * std::sin(double(p.Heading)), double(p.Speed) * std::cos(double(p.Heading))};
}

}  // namespace

TSuspiciousPointLimits TSuspiciousPointLimits::FromOptions() {
  const TTandDOptionsRecord& o = TTandDOptions();
  TSuspiciousPointLimits l;
  l.DistanceTolerance = o.FilterDistanceTolerance;
  l.MaxAcceleration = o.FilterMaxAccelerationSpeeds;
  l.MaxAccelerationPosition = o.FilterMaxAccelerationPositions;
  l.MaxSpeedDifference = o.FilterMaxSpeedDifference;
  l.ReferencePoint = o.FilterReference;
  return l;
}

TBadPointsArray FindSuspiciousPoints(const TTripLog& log, const TSuspiciousPointLimits& limits) {
  TBadPointsArray bad;
  const auto& points = log.Points;
  const bool downloaded = log.Header.Origin == 1;
  constexpr float NotDefined = std::numeric_limits<float>::quiet_NaN();
  size_t r = 0;
  for (size_t c = 1; c < points.size(); ++c) {
    const TTripLogPoint& R = points[r];
    const TTripLogPoint& C = points[c];
    const double dt = (std::fabs(double(C.Time)) - std::fabs(double(R.Time))) * SecondsPerDay;
    const double seg = log.SegmentFeetBetween(int(r), int(c));
    TBadPoint b;
    b.PointIndex = int32_t(c);
    b.Time = float(std::fabs(double(C.Time)) * SecondsPerDay);
    b.Distance = float(seg);
    b.Remove = 1;
    bool suspicious = dt == 0;
    if (suspicious) {
      // Nothing can be divided by a time step of zero.
      b.AccelerationSpeeds = b.AccelerationPositions = b.SpeedDifference = NotDefined;
      b.SpeedRatio = 1;
    } else {
      const double vR = R.Speed, vC = C.Speed;
      const double a = (vC - vR) / (dt * MetresPerSecondPerMph);
      const Vec d{(double(C.Longitude) - double(R.Longitude)) * log.LocalRadius * log.CosRefLatitude,
                  (double(C.Latitude) - double(R.Latitude)) * log.LocalRadius};
      const double flat = d.length();
      const Vec VR = velocity(R), VC = velocity(C);
      Vec P, Q;
      if (!downloaded && flat * dt > 0) {
        // The velocity that the positions imply: the direction of d with the length seg / dt. 88
        // ft in 2 s is 44 ft/s, 30 mph or about 13.4 m/s. A standing end leaves its P or Q at
        // zero, which avoids dividing by its speed.
        const Vec W = d * (seg / (flat * dt) * MetresPerSecondPerMph / FeetPerSecondPerMph);
        if (vR > 0) P = (W - VR) * (1 / vR);
        if (vC > 0) Q = (W - VC) * (1 / vC);
      }
      // Two constant accelerations, one for each half of the step, that fit the displacement and
      // both end velocities. From rest to rest, 20 m in 4 s gives 5 m/s2 and then -5 m/s2.
      const Vec aR = (d * (4 / dt) - (VR * 3 + VC)) * (1 / dt);
      const Vec aC = (d * (-4 / dt) + (VC * 3 + VR)) * (1 / dt);
      const double g = aR.length() / MetresPerSecondPerMph, h = aC.length() / MetresPerSecondPerMph;
      const double difference = std::max(P.length() * vR, Q.length() * vC) / MetresPerSecondPerMph;
      b.AccelerationSpeeds = float(a);
      b.AccelerationPositions = float(std::max(g, h));
      b.SpeedRatio = float(1 + std::max(P.length(), Q.length()));
      b.SpeedDifference = float(difference);
      suspicious = seg > limits.DistanceTolerance &&
                   (std::fabs(a) > limits.MaxAcceleration || g > limits.MaxAccelerationPosition ||
                    h > limits.MaxAccelerationPosition || difference > limits.MaxSpeedDifference);
    }
    if (suspicious) bad.push_back(b);
    // If a bad reading became the reference, the good one after it would be judged against it and
    // could be reported too.
    if (!(suspicious && limits.ReferencePoint == 1)) r = c;
  }
  return bad;
}

bool RemoveSuspiciousPoints(TTripLog& log, const TBadPointsArray& points) {
  std::vector<int> indices;
  for (const TBadPoint& b : points)
    if (b.Remove && b.PointIndex >= 0 && size_t(b.PointIndex) < log.Points.size()) indices.push_back(b.PointIndex);
  const int logIndex = TripLogs().IndexOfTripLog(&log);
  if (indices.empty() || logIndex < 0) return false;
  undoRecorder().FilterTripLog(logIndex);
  // Going from the highest index down keeps the lower ones valid. Duplicates must go, as a second
  // erase would hit the reading that moved up.
  std::sort(indices.begin(), indices.end(), std::greater<>());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  for (const int i : indices) log.Points.erase(log.Points.begin() + i);
  log.MarkPointsChanged();
  log.HighlightedPoints.clear();
  log.RefreshListRow();
  log.NotifyChanged(nullptr, true);
  log.RefreshPlotWindows();
  return true;
}

}  // namespace wl
