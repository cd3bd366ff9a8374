#pragma once
// Draws one arterial diagram onto any paint device: the window's back
// buffer, a picture, a printer page, a PDF or SVG file. Everything is
// measured in device pixels from the device's resolution, so the same
// diagram gives the same picture at any resolution. The arterial is only
// read; what the drawing works out goes into its frame.
#include "diagram/diagramcanvas.h"
#include "diagram/diagramframe.h"

class QPainter;

namespace wl {

// Sets up the frame of a drawing of a diagram: margins and pages from the
// document, then the geometry. Also prepares the label arrows.
void SetUpDiagramFrame(const TDiagramForm& diagram, const DrawingTarget& target, DiagramFrame& frame);

// Draws the whole diagram; the frame is left as the rendering set it up. The
// background is the caller's (the window, page or picture fills it). The
// target says what the drawing is for and what it draws on (TraitsOfPainter
// for the painter's device; a black-and-white printer or the window itself
// say more).
void RenderDiagram(const TDiagramForm& diagram, QPainter& painter, const DrawingTarget& target, DiagramFrame& frame);
// The same onto a canvas (a recording one, for example).
void RenderDiagram(const TDiagramForm& diagram, DiagramCanvas& canvas, const DrawingTarget& target,
                   DiagramFrame& frame);

// The pen the trip logs are drawn with (solid, the width from the frame's
// pens); the trajectory drawing sets the colour.
void SetTripLogPen(QPainter& painter, const DiagramFrame& frame);

}  // namespace wl
