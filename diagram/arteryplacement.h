#pragma once
// Where a geographic position with a time lands on a drawing of an arterial
// diagram: on which link, how far along it and at what time within the
// plotted cycles, in that drawing's pixels. The trip-log trajectories, the
// vehicle marker and the pick of a trajectory point use it.
#include "diagram/diagramframe.h"
#include "model/geogeometry.h"

#include <array>
#include <vector>

namespace wl {

struct GPSFixLocation {
  double Time = 0;       // seconds within the span of whole cycles shown
  double Distance = 0;   // feet past the start intersection of the link
  double Along = 0;      // cosine between the heading and the link (negative: reverse)
  bool Reverse = false;
  bool Between = false;  // strictly inside the link
  int X = 0, Y = 0;      // pixels of the drawing
  const IntersectionLink* Link = nullptr;  // start of the link; nullptr when on none
};

// The drawing's columns with the intersections' averaged positions, made
// once per drawing.
class ArteryPlacement {
public:
  ArteryPlacement(const TDiagramForm& diagram, const DiagramFrame& frame);
  // `fix`: latitude, longitude (rad), altitude (m), speed (m/s), heading
  // (rad), time (s since the plan's synchronisation). False when the
  // position lies on no link or the time cannot be placed.
  bool Locate(const std::array<double, 6>& fix, GPSFixLocation& location) const;
  int PlotTop() const { return frame_.PlotRect.top; }
  int PlotBottom() const { return frame_.PlotRect.bottom; }

private:
  struct Column {
    const IntersectionLink* Node = nullptr;
    int X = 0;
    bool Positioned = false;
    IntersectionGeography Geography;
  };
  // The link from column i to column i + 1, worked out once.
  struct Link {
    bool Usable = false;       // both ends positioned, of some length
    double UnitEast = 0;       // the link's direction
    double UnitNorth = 0;
    double Declared = 0;       // ft, the end's distance from the start
    double Tolerance = 0;      // ft a position may lie off the link
  };
  const DiagramFrame& frame_;
  std::vector<Column> columns_;
  std::vector<Link> links_;
};

// LocatePositionOnArtery over a drawing's frame.
bool LocatePositionOnArtery(const TDiagramForm& diagram, const DiagramFrame& frame, const std::array<double, 6>& fix,
                            GPSFixLocation& location);

}  // namespace wl
