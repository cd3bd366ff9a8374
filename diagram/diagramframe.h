#pragma once
// The geometry of one rendering of an arterial diagram: where the frame, the
// plot and every column lie in device pixels, the scales between pixels,
// feet, seconds and percent of cycle, and the labels as placed. It is
// recomputed at the start of every rendering; hit tests, drags, markers and
// printing read it afterwards. Each drawing has a frame of its own (a view
// keeps the one of its screen drawing), so that a print or an export never
// moves what another drawing's clicks hit; the arterial is only read.
#include "diagram/framerectangle.h"
#include "diagram/timingslabels.h"
#include "model/diagramform.h"
#include "model/diagramwindow.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace wl {

// What the drawing needs to know of the device it draws on.
struct DeviceTraits {
  int LogicalDpiX = 96;
  int LogicalDpiY = 96;
  bool RasterDisplay = true;    // window, back buffer or bitmap
  bool WindowDC = false;        // the diagram window's own surface
  bool Metafile = false;        // vector picture (SVG)
  bool Plotter = false;         // pen device: bars as lines
  bool WideStyledLines = true;  // can draw dashed lines wider than one pixel
  bool Monochrome = false;      // black and white only
};

// The traits of the device a painter draws on: resolution from the device,
// kind from its paint engine.
DeviceTraits TraitsOfPainter(QPainter& painter);

// What a drawing is for. A drawing says what it is by its kind; the
// arterial's screen-drawing flag is left as it is.
enum class DrawingKind : uint8_t {
  Screen,  // the window's own drawing (and a bitmap of it): at the zoom, from the device's origin
  Export,  // a picture of the diagram at its own size: no zoom, the diagram's margins
  Print,   // a printed page: no zoom, the diagram's margins or centred on the page
};

// The printable page a printed diagram is centred on (inches).
struct PageSize {
  double WidthInches = 0;
  double HeightInches = 0;
};

// One drawing's kind and device; the page of a printed one.
struct DrawingTarget {
  DrawingKind Kind = DrawingKind::Screen;
  DeviceTraits Device;
  PageSize Page;
};

// A picture one drawing object keeps from its last drawing for its next.
// It belongs to the object, not to its values: a copy starts without one and
// an assignment keeps the one it has, so that no other drawing (a print, an
// export, a copy of the frame) draws from it. Whoever fills it keys it on
// everything the picture was made from.
template <class T>
class DrawingCache {
public:
  DrawingCache() = default;
  DrawingCache(const DrawingCache&) {}
  DrawingCache& operator=(const DrawingCache&) { return *this; }
  T& get() const {
    if (!cache_) cache_ = std::make_shared<T>();
    return *cache_;
  }

private:
  mutable std::shared_ptr<T> cache_;
};

struct PlatoonFlowCache;

// One intersection's column in a drawing.
struct DiagramColumn {
  const IntersectionLink* Node = nullptr;
  int32_t X = 0;                // pixel of the column's centre
  int32_t NameBottomY = 0;      // pixel of the bottom of the name label; 0 while it is not drawn
  TTimingLabelList Labels[2];   // left (0) and right (1) of the column
};

struct DiagramFrame {
  FrameRectangle FrameRect;     // whole diagram area
  FrameRectangle PlotRect;      // where time runs
  double FeetPerPixel = 0;
  double PixelsPerFoot = 0;
  double VehicleLengthMiles = 0;
  double PixelsPerSecond = 0;
  double SecondsSpanned = 0;
  double SecondsPerPixel = 0;
  double WholeCyclesSeconds = 0;
  double PixelsPerPercent = 0;  // of the network cycle
  double PercentSpanned = 0;
  double PercentPerPixel = 0;
  double BandSlopeFactor = 0;   // mph of a line rising one pixel per pixel
  double PixelsPerFlowStep = 0;
  double QueueFeetFactor = 0;
  double TimeLocationSpacing = 0;  // ft
  int32_t PixelsPerInchX = 96;
  int32_t PixelsPerInchY = 96;
  int16_t HatchCellSize = 6;
  int16_t PenWidthY = 1;
  int16_t PenWidthX = 1;
  int16_t ColumnHalfSpan = 0;
  int32_t CycleTextWidth = 0;
  int32_t NameLineHeight = 0;
  int32_t TimerPanelX = 0;
  int32_t BarWidth = 1;
  int32_t BarGap = 1;
  FrameRectangle FlowDirectionRects[2];
  FrameRectangle SplitDirectionRects[2];
  bool DirectionsApart = false;
  bool BandsAffected[2] = {false, false};
  // Every intersection's column, in the arterial's order.
  std::vector<DiagramColumn> Columns;

  // Not part of the drawing's own frame, but decided with it:
  // whether the scales and sizes allow a drawing at all,
  bool Valid = false;
  // whether the first or the last page is shown (names are pulled into the
  // plot at those ends),
  bool FirstPageShown = true;
  bool LastPageShown = true;
  // the cycle (s) of the current timing plan the frame was made for,
  double Cycle = 0;
  // the first intersection's distance (ft) the columns start from.
  double FirstDistance = 0;
  // Given by the drawing's maker and kept by every rendering: the page drawn
  // instead of the one the arterial shows, which stays as it is.
  std::optional<DrawnPage> Page;
  // The platoon flow as this drawing last made it (the platoon drawing's).
  DrawingCache<PlatoonFlowCache> PlatoonFlow;

  // The column of an intersection; nullptr when the drawing has none for it.
  const DiagramColumn* columnOf(const IntersectionLink* node) const;
};

// Calls fn(node, column) for the arterial's intersections and their columns
// in order; a frame made before the intersections changed is followed only
// as far as it still matches.
template <class Fn>
void ForEachColumn(const TDiagramForm& diagram, const DiagramFrame& frame, Fn fn) {
  size_t i = 0;
  for (IntersectionLink* n = diagram.FFirstIntersection; n && i < frame.Columns.size() && frame.Columns[i].Node == n;
       n = n->Next, ++i)
    fn(n, frame.Columns[i]);
}

// What the frame takes from the document around the arterial: margins (of
// drawings other than the screen's), the label margin and the page shown.
struct FrameInputs {
  double LeftMarginInches = 0;
  double TopMarginInches = 0;
  double SideLabelWidthInches = 0.075;
  bool FirstPageShown = true;
  bool LastPageShown = true;
  int TimerPanelWidth = 80;     // pixels of the cycle-timer panel
  // The first intersection's distance (ft) the columns start from; empty:
  // the arterial's own.
  std::optional<double> FirstDistance;
};

// Pixels per inch of a drawing of a diagram: the device's, scaled by the zoom
// when it is a screen drawing and the device is not a vector picture.
void DiagramPixelsPerInch(const TDiagramForm& diagram, const DrawingTarget& target, int32_t& x, int32_t& y);

// The frame from the diagram's records, the drawing and the inputs: pixel
// sizes, scales, rectangles and every intersection's column, with empty label
// lists. Font-dependent sizes use the label fonts at the frame's resolution.
void ComputeDiagramFrame(const TDiagramForm& diagram, const DrawingTarget& target, const FrameInputs& inputs,
                         DiagramFrame& frame);

// The current plan's layout record, nullptr when the diagram has none.
const DiagramTimingPlanRecord* CurrentPlanLayout(const TDiagramForm& diagram);

// Seconds per minor time mark, 0 when minor marks are hidden.
int MinorMarkSeconds();

}  // namespace wl
