/*
 * Builds a trip log with fixed, repeatable values: it fills the header, appends the requested
 * number of points and recalculates once they are all in place. The caller owns the result.
 */
#pragma once
#include "gps/triplog.h"

#include <cmath>
#include <memory>

namespace wl::test {

// A run eastward along a street at about 10 m/s, one reading a second.
inline std::unique_ptr<TTripLog> sampleTripLog(int points, const char* name = "Main Street eastbound") {
  auto log = std::make_unique<TTripLog>();
  log->Header.Name.assign(QString::fromLatin1(name));
  log->Header.StartTime = 45500.25;
  log->Header.CycleStartTime = 45500.0;
  log->Header.RefLatitude = 38.9084 * M_PI / 180;
  log->Header.RefLongitude = -77.4408 * M_PI / 180;
  log->Header.RefAltitude = 120.0;
  log->Header.Applicability = 1;
  log->Header.Period = 2;
  for (int i = 0; i < points; ++i) {
    TTripLogPoint p;
    // Time counts in days, so one second is 1 / 86400 and point 9 gets about 0.000104.
    p.Time = float(i / 86400.0);
    p.Longitude = float(i * 10.0 / 4.96e6);
    p.Latitude = float(std::sin(i * 0.1) * 1e-6);
    p.Altitude = float(i % 7);
    p.Speed = 10.0f + float(i % 3);
    p.Heading = float(M_PI / 2);
    log->Points.push_back(p);
  }
  log->Recalculate(false, false);
  return log;
}

}  // namespace wl::test
