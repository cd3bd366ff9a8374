#pragma once
// The platoon-progression picture: for each travel direction the flow
// between signals in density classes against a saturation-flow baseline,
// and the queue at each stop line with its discharge. Computed from the
// platoon model at every drawing; a drawing's frame keeps the pixels of each
// link with everything they were made from, and takes them again where its
// next drawing makes the same.
#include "diagram/diagramcanvas.h"
#include "diagram/diagramframe.h"
#include "diagram/platoon.h"

#include <QColor>
#include <QImage>
#include <QPolygon>
#include <vector>

namespace wl {

// The flow of one link for the lowest repetition: an image whose pixels
// carry the class colours (transparent where nothing is shown), placed at
// (Left, Top), repeated every RepeatPixels up to the plot top.
struct FlowTile {
  QImage Image;
  int Left = 0, Top = 0;
  int RepeatPixels = 0;
  int8_t Direction = -1;
  int16_t Intersection = -1;    // upstream end, 0-based
};

// A queue slice or discharge in device pixels, repeated like the tiles.
struct QueueShape {
  QPolygon Points;
  QColor Color;
  bool Discharge = false;
  int RepeatPixels = 0;
  int8_t Direction = -1;
  int16_t Intersection = -1;
  bool operator==(const QueueShape&) const = default;
};

struct PlatoonPicture {
  std::vector<FlowTile> Tiles;
  std::vector<QueueShape> Queues;
};

// The picture of one direction, or of both with direction -1. With a
// from-link only the links from it on are made (a drag's redraw), class 0
// then in the background colour.
void ComputePlatoonPicture(const TDiagramForm& diagram, const DiagramFrame& frame, int direction,
                           const IntersectionLink* fromLink, PlatoonPicture& picture);

// Draws the platoon flow of both directions (allDirections) or of one
// direction from a link on: the redraw while an offset is dragged, which
// paints class 0 in the background colour over the old flow. The caller
// clips the canvas; the flow needs the canvas's painter, and goes straight
// into the pixels when that paints on a 32-bit image.
void DrawPlatoonFlowDiagram(DiagramCanvas& canvas, const TDiagramForm& diagram, const DiagramFrame& frame,
                            bool allDirections, const IntersectionLink* fromLink, int direction);

// a x (1 - r) + b x r per channel.
QColor BlendColors(const QColor& a, const QColor& b, double r);

// The colour of a flow against the classes as the layout options ask:
// single class colours, or blended within each class (gradient colours or
// gradient to black, in `levels` steps per class when quantised); invalid
// (transparent) for class 0.
QColor FlowColor(const FlowClasses& classes, double flow, int fillStyle, int levels, bool quantised);

}  // namespace wl
