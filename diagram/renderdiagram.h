#pragma once
// Draws one arterial diagram onto any paint device: the window's back
// buffer, a picture, a printer page, a PDF or SVG file. Everything is
// measured in device pixels from the device's resolution, so the same
// diagram gives the same picture at any resolution.
#include "diagram/diagramcanvas.h"
#include "diagram/diagramframe.h"

class QPainter;

namespace wl {

// The printable page a printed diagram is centred on (inches); ignored on
// screen, where the diagram starts at the device's origin.
struct PageSize {
  double WidthInches = 0;
  double HeightInches = 0;
};

// Sets up the frame of a diagram for a device: margins and pages from the
// document, then the geometry. Also prepares the label arrows.
void SetUpDiagramFrame(TDiagramForm& diagram, const DeviceTraits& device, DiagramFrame& frame,
                       const PageSize& page = {});

// Draws the whole diagram; the frame is left as the rendering set it up. The
// background is the caller's (the window, page or picture fills it). The
// device's traits come from the painter unless given (a black-and-white
// printer, the window itself).
void RenderDiagram(TDiagramForm& diagram, QPainter& painter, DiagramFrame& frame, const PageSize& page = {});
void RenderDiagram(TDiagramForm& diagram, QPainter& painter, const DeviceTraits& device, DiagramFrame& frame,
                   const PageSize& page = {});
// The same onto a canvas (a recording one, for example) for a device.
void RenderDiagram(TDiagramForm& diagram, DiagramCanvas& canvas, const DeviceTraits& device, DiagramFrame& frame,
                   const PageSize& page = {});

}  // namespace wl
