#pragma once
// The state of one rendering, shared by the passes of the diagram drawing:
// the diagram, its frame, the canvas, the device flags and the label fonts.
#include "diagram/diagramcanvas.h"
#include "diagram/diagramfonts.h"
#include "diagram/diagramframe.h"
#include "model/bands.h"

#include <QString>

namespace wl {

struct RenderState {
  RenderState(const TDiagramForm& diagram, DiagramFrame& frame, DiagramCanvas& canvas, const DeviceTraits& device);

  const TDiagramForm& Diagram;
  DiagramFrame& Frame;
  DiagramCanvas& Canvas;
  DeviceTraits Device;
  DiagramFontSet Fonts;

  bool DrawingToScreen = false;
  bool DrawingToWindowDC = false;
  bool DrawingToMetafile = false;
  bool BarsAsRectangles = true;
  bool GreenDiffersFromBackground = false;
  QString SplitUnitSuffix;
  QString VolumeUnitSuffix;
  int SplitGlyphSize = 0;
  int Plan = 0;                  // current timing plan
  double Cycle = 0;              // its cycle, s
  FrameRectangle LabelClip;      // the clip current when labels are made
  GreenBandSets BandSets;        // of the band pass being drawn

  // Clips the canvas and remembers the rectangle for labels made after it.
  void clipTo(const FrameRectangle& r);
  // Text of a font region in the region's colour (or the background).
  TextRun textRun(int region, const QString& text, QPoint anchor, TextHAlign h, TextVAlign v, bool coloured = true,
                  int pointSize = 0);
  // Index of an intersection in the arterial, for recorded items.
  int16_t indexOf(const IntersectionLink* node) const;
};

}  // namespace wl
