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

// Where a position lies along the artery, whatever the drawing's scales.
struct ArteryPosition {
  int Column = -1;       // the column the distance is measured from; -1 on no link
  double Distance = 0;   // feet past that column's intersection
  double Along = 0;      // cosine between the heading and the link (negative: reverse)
  bool Between = false;  // strictly inside the link
};

// The drawing's columns with the intersections' averaged positions, made
// once per drawing. A position is placed in two steps: along the artery
// (Project, which the columns' intersections and positions decide), then in
// pixels (Place, which the drawing's scales decide); Locate does both.
class ArteryPlacement {
public:
  ArteryPlacement(const TDiagramForm& diagram, const DiagramFrame& frame);
  // `fix`: latitude, longitude (rad), altitude (m), speed (m/s), heading
  // (rad), time (s since the plan's synchronisation). False when the
  // position lies on no link or the time cannot be placed.
  bool Locate(const std::array<double, 6>& fix, GPSFixLocation& location) const;
  // The first step: the link the position lies on (time and altitude are
  // not read); false when on none.
  bool Project(const std::array<double, 6>& fix, ArteryPosition& position) const;
  // The second step: the pixel of a projected position at `time`; false
  // when the time cannot be placed.
  bool Place(const ArteryPosition& position, double time, int& x, int& y) const;
  int PlotTop() const { return scales_.PlotTop; }
  int PlotBottom() const { return scales_.PlotBottom; }

  // Everything Project reads: placements of equal geometry project every
  // position alike.
  struct Column {
    const IntersectionLink* Node = nullptr;
    bool Positioned = false;
    TECEF ECEF{0, 0, 0};       // of the averaged position at height 0, metres
    bool operator==(const Column&) const = default;
  };
  // The link from column i to column i + 1, worked out once.
  struct Link {
    bool Usable = false;       // both ends positioned, of some length
    double UnitEast = 0;       // the link's direction
    double UnitNorth = 0;
    double Declared = 0;       // ft, the end's distance from the start
    double Tolerance = 0;      // ft a position may lie off the link
    bool operator==(const Link&) const = default;
  };
  struct Geometry {
    std::vector<Column> Columns;
    std::vector<Link> Links;
    bool operator==(const Geometry&) const = default;
  };
  // Everything Place reads: placements of equal scales place every
  // projected position alike.
  struct Scales {
    std::vector<int> ColumnX;  // pixel of each column
    int PlotTop = 0;
    int PlotBottom = 0;
    double PixelsPerFoot = 0;
    double PixelsPerSecond = 0;
    double WholeCyclesSeconds = 0;
    bool operator==(const Scales&) const = default;
  };
  const Geometry& geometry() const { return geometry_; }
  const Scales& scales() const { return scales_; }

private:
  // The time within the span of whole cycles shown and its pixel row.
  bool placeTime(double time, double& within, int& y) const;

  Geometry geometry_;
  Scales scales_;
};

// LocatePositionOnArtery over a drawing's frame.
bool LocatePositionOnArtery(const TDiagramForm& diagram, const DiagramFrame& frame, const std::array<double, 6>& fix,
                            GPSFixLocation& location);

}  // namespace wl
