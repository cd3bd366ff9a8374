/*
 * Works out where a timed geographic position falls on an arterial diagram. The constructor reads
 * the diagram and frame once and splits the result into geometry, for the projection, and scales,
 * for the pixels; the const methods then only read these, so one placement can serve many fixes.
 * Columns and ColumnX run in parallel, and link i joins columns i and i + 1.
 * LocatePositionOnArtery builds a whole placement for a single fix.
 */
#include "diagram/arteryplacement.h"

#include "platform/numeric.h"

#include <cmath>

namespace wl {

ArteryPlacement::ArteryPlacement(const TDiagramForm& diagram, const DiagramFrame& frame) {
  scales_.PlotTop = frame.PlotRect.top;
  scales_.PlotBottom = frame.PlotRect.bottom;
  scales_.PixelsPerFoot = frame.PixelsPerFoot;
  scales_.PixelsPerSecond = frame.PixelsPerSecond;
  scales_.WholeCyclesSeconds = frame.WholeCyclesSeconds;
  std::vector<IntersectionGeography> positions;
  std::vector<Column>& columns = geometry_.Columns;
  ForEachColumn(diagram, frame, [&](const IntersectionLink* node, const DiagramColumn& column) {
    Column c;
    c.Node = node;
    // An entry is added even when the node has no position, so positions[i] and columns[i] stay
    // the same column.
    IntersectionGeography& g = positions.emplace_back();
    c.Positioned = AveragedIntersectionGeography(*node, g);
    c.ECEF = g.ECEF;
    columns.push_back(c);
    scales_.ColumnX.push_back(column.X);
  });
  // Written as i + 1 < size because size - 1 would wrap around when there are no columns.
  for (size_t i = 0; i + 1 < columns.size(); ++i) {
    const IntersectionGeography& l = positions[i];
    const IntersectionGeography& n = positions[i + 1];
    Link link;
    if (columns[i].Positioned && columns[i + 1].Positioned) {
      const double dLat = n.Latitude - l.Latitude;
      // Meridians draw together away from the equator, so the longitude difference is scaled by
      // the cosine: at 60 degrees it counts half.
      const double dLon = std::cos(l.Latitude) * (n.Longitude - l.Longitude);
      const double length = std::sqrt(dLat * dLat + dLon * dLon);
      // Two intersections at one spot give no direction, and dividing by their zero length must be
      // avoided.
      link.Usable = length > 0;
      if (link.Usable) {
        link.UnitEast = dLon / length;
        link.UnitNorth = dLat / length;
      }
    }
    link.Declared = columns[i + 1].Node->Parameters().Record.Distance;
    // A declared 1000 ft allows 700 ft off the link; 60 ft would allow only 42, so the floor of 50
    // applies.
    link.Tolerance = std::max(0.7 * link.Declared, 50.0);
    geometry_.Links.push_back(link);
  }
}

// Links are tried from the first column on, and the first that fits wins, not the nearest. On
// false, position keeps its defaults with Column -1.
bool ArteryPlacement::Project(const std::array<double, 6>& fix, ArteryPosition& position) const {
  position = ArteryPosition{};
  const double latitude = fix[0], longitude = fix[1], speed = fix[3], heading = fix[4];
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) return false;
  const TECEF xyz = GeodeticToECEF(latitude, longitude, 0.0);
  const std::vector<Column>& columns = geometry_.Columns;
  // The heading matters only for a candidate of a moving vehicle.
  double east = 0, north = 0;
  bool headingKnown = false;
  double previousT = 0;
  for (size_t i = 0; i + 1 < columns.size(); ++i) {
    const Link& link = geometry_.Links[i];
    if (!link.Usable) {
      // Clears the memory of the last link, so the corner tests below do not reach across a gap.
      previousT = 0;
      continue;
    }
    double d = 0, segment = 0, t = 0;
    ProjectOntoSegment(columns[i].ECEF, columns[i + 1].ECEF, xyz, d, segment, t);
    const bool first = i == 0, last = i + 2 == columns.size();
    // t is the fraction along the link. Besides 0 < t <= 1, a change of sign from the previous
    // link's t counts, which catches positions at a bend that neither link covers. The first link
    // also takes positions before it and the last one those beyond it.
    const bool candidate = (t > 0 && t <= 1) || (t < 0 && previousT > 0) || (t > 0 && previousT < 0) ||
                           (first && t <= 0) || (last && t > 1);
    double along = 0;
    if (candidate && d < link.Tolerance) {
      if (!headingKnown) {
        east = std::sin(heading);
        north = std::cos(heading);
        headingKnown = true;
      }
      along = east * link.UnitEast + north * link.UnitNorth;
    }
    // 0.45 admits headings within about 63 degrees of the link, in either direction, so crossing
    // traffic is passed over. Below 0.5 m/s the heading is not asked for.
    if (candidate && d < link.Tolerance && (std::fabs(along) > 0.45 || speed < 0.5)) {
      position.Along = along;
      position.Between = t > 0 && t <= 1;
      position.Distance = t * link.Declared;
      position.Column = int(i);
      // Past the end, the distance is restated from the end column: 500 ft declared and t = 1.1
      // give 550, stored as 50 ft past column i + 1.
      if (t > 1) {
        position.Distance -= link.Declared;
        position.Column = int(i + 1);
      }
      return true;
    }
    previousT = t;
  }
  return false;
}

bool ArteryPlacement::placeTime(double time, double& within, int& y) const {
  const double span = scales_.WholeCyclesSeconds;
  // Written with the negation so that a NaN span is refused too.
  if (!(span >= 1) || !std::isfinite(time)) return false;
  // Frac as x - floor(x): a time before the synchronisation wraps into the plot.
  const double cycles = time / span + 0.0001;
  within = (cycles - std::floor(cycles)) * span;
  y = scales_.PlotBottom - RoundPixel(within * scales_.PixelsPerSecond);
  return true;
}

bool ArteryPlacement::Place(const ArteryPosition& position, double time, int& x, int& y) const {
  double within = 0;
  // y may already be set when this returns false for a position on no link.
  if (!placeTime(time, within, y) || position.Column < 0) return false;
  x = RoundPixel(position.Distance * scales_.PixelsPerFoot) + scales_.ColumnX[size_t(position.Column)];
  return true;
}

bool ArteryPlacement::Locate(const std::array<double, 6>& fix, GPSFixLocation& location) const {
  location = GPSFixLocation{};
  ArteryPosition position;
  const bool projected = Project(fix, position);
  if (!std::isfinite(fix[0]) || !std::isfinite(fix[1])) return false;
  // The time is placed before the projection's result is tested, so Time and Y are filled in even
  // for a position on no link.
  if (!placeTime(fix[5], location.Time, location.Y) || !projected) return false;
  location.Along = position.Along;
  location.Reverse = position.Along < 0;
  location.Between = position.Between;
  location.Distance = position.Distance;
  location.Link = geometry_.Columns[size_t(position.Column)].Node;
  location.X = RoundPixel(position.Distance * scales_.PixelsPerFoot) + scales_.ColumnX[size_t(position.Column)];
  return true;
}

bool LocatePositionOnArtery(const TDiagramForm& diagram, const DiagramFrame& frame, const std::array<double, 6>& fix,
                            GPSFixLocation& location) {
  return ArteryPlacement(diagram, frame).Locate(fix, location);
}

}  // namespace wl
