#include "diagram/arteryplacement.h"

#include "platform/numeric.h"

#include <cmath>

namespace wl {

ArteryPlacement::ArteryPlacement(const TDiagramForm& diagram, const DiagramFrame& frame) : frame_(frame) {
  ForEachColumn(diagram, frame, [this](const IntersectionLink* node, const DiagramColumn& column) {
    Column c;
    c.Node = node;
    c.X = column.X;
    c.Positioned = AveragedIntersectionGeography(*node, c.Geography);
    columns_.push_back(c);
  });
  for (size_t i = 0; i + 1 < columns_.size(); ++i) {
    const Column& l = columns_[i];
    const Column& n = columns_[i + 1];
    Link link;
    if (l.Positioned && n.Positioned) {
      const double dLat = n.Geography.Latitude - l.Geography.Latitude;
      const double dLon = std::cos(l.Geography.Latitude) * (n.Geography.Longitude - l.Geography.Longitude);
      const double length = std::sqrt(dLat * dLat + dLon * dLon);
      link.Usable = length > 0;
      if (link.Usable) {
        link.UnitEast = dLon / length;
        link.UnitNorth = dLat / length;
      }
    }
    link.Declared = n.Node->Parameters().Record.Distance;
    link.Tolerance = std::max(0.7 * link.Declared, 50.0);
    links_.push_back(link);
  }
}

bool ArteryPlacement::Locate(const std::array<double, 6>& fix, GPSFixLocation& location) const {
  location = GPSFixLocation{};
  const double latitude = fix[0], longitude = fix[1], speed = fix[3], heading = fix[4], time = fix[5];
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) return false;
  const TECEF xyz = GeodeticToECEF(latitude, longitude, 0.0);
  // The heading matters only for a candidate of a moving vehicle.
  double east = 0, north = 0;
  bool headingKnown = false;
  double previousT = 0;
  const Column* accepted = nullptr;
  double acceptedT = 0, acceptedAlong = 0, linkLength = 0;
  for (size_t i = 0; i + 1 < columns_.size(); ++i) {
    const Link& link = links_[i];
    if (!link.Usable) {
      previousT = 0;
      continue;
    }
    const Column& l = columns_[i];
    const Column& n = columns_[i + 1];
    double d = 0, segment = 0, t = 0;
    ProjectOntoSegment(l.Geography.ECEF, n.Geography.ECEF, xyz, d, segment, t);
    const bool first = i == 0, last = i + 2 == columns_.size();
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
    if (candidate && d < link.Tolerance && (std::fabs(along) > 0.45 || speed < 0.5)) {
      accepted = &l;
      acceptedT = t;
      acceptedAlong = along;
      linkLength = link.Declared;
      break;
    }
    previousT = t;
  }
  const double span = frame_.WholeCyclesSeconds;
  if (!(span >= 1) || !std::isfinite(time)) return false;
  // Frac as x - floor(x): a time before the synchronisation wraps into the plot.
  const double cycles = time / span + 0.0001;
  location.Time = (cycles - std::floor(cycles)) * span;
  location.Y = frame_.PlotRect.bottom - RoundPixel(location.Time * frame_.PixelsPerSecond);
  if (!accepted) return false;
  location.Along = acceptedAlong;
  location.Reverse = acceptedAlong < 0;
  location.Between = acceptedT > 0 && acceptedT <= 1;
  location.Distance = acceptedT * linkLength;
  location.Link = accepted->Node;
  int columnX = accepted->X;
  if (acceptedT > 1) {
    location.Distance -= linkLength;
    const Column* next = accepted + 1;
    location.Link = next->Node;
    columnX = next->X;
  }
  location.X = RoundPixel(location.Distance * frame_.PixelsPerFoot) + columnX;
  return true;
}

bool LocatePositionOnArtery(const TDiagramForm& diagram, const DiagramFrame& frame, const std::array<double, 6>& fix,
                            GPSFixLocation& location) {
  return ArteryPlacement(diagram, frame).Locate(fix, location);
}

}  // namespace wl
