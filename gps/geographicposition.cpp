/*
 * Angles are held in radians; two functions turn them into degrees and minutes and back, and the
 * other two walk the document's intersections, one reading the signs of measurements, the other
 * rewriting stored distances.
 */
#include "gps/geographicposition.h"

#include "model/diagramform.h"
#include "model/document.h"
#include "model/geogeometry.h"
#include "model/lists.h"
#include "model/undohooks.h"

#include <cmath>

namespace wl {

namespace {
constexpr double DegreesPerRadian = 57.2957795130823;
}

// The sign comes off before the floor, which would otherwise round away from zero: -0.5 rad is
// 28.648 degrees, giving 28 degrees, 38.87 minutes and Negative.
TDegreesMinutes SplitDegreesMinutes(double radians) {
  TDegreesMinutes a;
  a.Negative = radians < 0;
  const double d = std::fabs(radians) * DegreesPerRadian;
  a.Degrees = std::floor(d);
  a.Minutes = (d - a.Degrees) * 60.0;
  return a;
}

double JoinDegreesMinutes(const TDegreesMinutes& angle) {
  const double value = (angle.Degrees + angle.Minutes / 60.0) / DegreesPerRadian;
  return angle.Negative ? -value : value;
}

void DefaultHemispheres(bool& east, bool& north) {
  east = false;
  north = true;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    for (const GPSPositionMeasurement& m : n->Parameters().Measurements) {
      // An unset measurement says nothing about the hemisphere.
      if (!MeasurementHasPosition(m)) continue;
      if (!(m.Latitude >= 0)) north = false;
      if (m.Longitude > 0) east = true;
    }
  });
}

int RecalculateDistancesFromCoordinates(bool onlyLonger) {
  int changed = 0;
  ForEachArterialFrame([&](TDiagramForm* w) {
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
      if (!n->Previous) continue;
      const double d = DistanceBetweenIntersections(n, n->Previous);
      float& stored = n->Parameters().Record.Distance;
      // Written as !(d > 0) so that a NaN distance is skipped along with zero and negative ones.
      if (!(d > 0) || (onlyLonger && !(d > stored))) continue;
      // This must precede the store below, or the undo step would record a distance already
      // overwritten.
      if (changed++ == 0) undoRecorder().ResetDistances();
      stored = float(d);
      MarkDocumentChanged(DCArterial, true, w, n);
    }
    w->InvalidateDiagram();
  });
  return changed;
}

}  // namespace wl
