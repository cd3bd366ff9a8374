/*
 * Turns a diagram, a target device and page inputs into a DiagramFrame: scales between pixels and
 * feet, seconds and percent of cycle, the rectangles, and an X position for each intersection.
 * ComputeDiagramFrame works in a fixed order, because resolution feeds the bar sizes and scales,
 * these feed the frame and plot rectangles, and the direction areas and columns build on both. The
 * current plan and the layout preferences are read from global state, so a frame matches them only
 * as they were when it was computed.
 */
#include "diagram/diagramframe.h"

#include "diagram/diagramfonts.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/units.h"
#include "platform/numeric.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace wl {

namespace {

int LineCountBelowPlot() {
  const LayoutOptionsRecord& l = LayoutPrefs;
  int r = l.NameLines;
  if (l.OffsetPlacement == OPBelowNames) r += l.OffsetLines;
  if (l.ShowDistances) r += l.DistanceLines;
  if (l.ShowTravelTimes) r += l.TravelTimeLines;
  return r;
}

// One pixel unless the device draws wide styled lines; then 0.015 inch, which is 9 pixels at 600
// ppi, and never less than 1.
int16_t PenWidthFor(int ppi, const DeviceTraits& device) {
  if (!device.WideStyledLines) return 1;
  return int16_t(std::max<int32_t>(1, RoundPixel(0.015 * ppi)));
}

}  // namespace

DeviceTraits TraitsOfPainter(QPainter& painter) {
  DeviceTraits t;
  if (QPaintDevice* d = painter.device()) {
    t.LogicalDpiX = std::max(1, d->logicalDpiX());
    t.LogicalDpiY = std::max(1, d->logicalDpiY());
  }
  const QPaintEngine* e = painter.paintEngine();
  // A painter without an engine counts as a raster display.
  const QPaintEngine::Type type = e ? e->type() : QPaintEngine::Raster;
  t.Metafile = type == QPaintEngine::SVG || type == QPaintEngine::Picture;
  t.RasterDisplay = type == QPaintEngine::Raster || type == QPaintEngine::OpenGL2 || type == QPaintEngine::X11 ||
                    type == QPaintEngine::Windows || type == QPaintEngine::CoreGraphics;
  return t;
}

// Null when the plan index is out of range. Otherwise the pointer leads into the diagram's own
// vector, so it must not be kept across a change of that vector.
const DiagramTimingPlanRecord* CurrentPlanLayout(const TDiagramForm& diagram) {
  const int plan = CurrentPlanIndex();
  return plan >= 0 && size_t(plan) < diagram.FTimingPlanLayouts.size() ? &diagram.FTimingPlanLayouts[size_t(plan)]
                                                                       : nullptr;
}

int MinorMarkSeconds() { return std::max(0, int(LayoutPrefs.MinorMarkSeconds)); }

void DiagramPixelsPerInch(const TDiagramForm& diagram, const DrawingTarget& target, int32_t& x, int32_t& y) {
  x = target.Device.LogicalDpiX;
  y = target.Device.LogicalDpiY;
  // Zoom applies to screen drawing only: 96 ppi at a factor of 150 becomes 144. Other kinds of
  // drawing, and metafiles, keep the device's resolution.
  if (target.Kind == DrawingKind::Screen && !target.Device.Metafile) {
    x = MulDiv(x, diagram.ScalingFactor, 100);
    y = MulDiv(y, diagram.ScalingFactor, 100);
  }
  // Callers divide by these values, so a tiny zoom must not round them down to 0.
  x = std::max(x, 1);
  y = std::max(y, 1);
}

const DiagramColumn* DiagramFrame::columnOf(const IntersectionLink* node) const {
  if (!node) return nullptr;
  for (const DiagramColumn& c : Columns)
    if (c.Node == node) return &c;
  return nullptr;
}

void ComputeDiagramFrame(const TDiagramForm& diagram, const DrawingTarget& target, const FrameInputs& inputs,
                         DiagramFrame& f) {
  const DeviceTraits& device = target.Device;
  // The reset to an empty frame below would wipe these, so they are carried across it by hand.
  const bool bandsAffected[2] = {f.BandsAffected[0], f.BandsAffected[1]};
  const std::optional<DrawnPage> page = f.Page;
  // The columns' lists keep their room from one rendering to the next.
  std::vector<DiagramColumn> columns = std::move(f.Columns);
  f = DiagramFrame{};
  f.BandsAffected[0] = bandsAffected[0];
  f.BandsAffected[1] = bandsAffected[1];
  f.Page = page;
  f.FirstPageShown = inputs.FirstPageShown;
  f.LastPageShown = inputs.LastPageShown;
  size_t count = 0;
  for (const IntersectionLink* n = diagram.FFirstIntersection; n; n = n->Next) ++count;
  columns.resize(count);
  for (DiagramColumn& c : columns) {
    // Resizing keeps the surviving columns as they were, so the last rendering's labels and name
    // positions are emptied here; Node and X are overwritten further down.
    c.NameBottomY = 0;
    c.Labels[0].clear();
    c.Labels[1].clear();
  }
  f.Columns = std::move(columns);

  const DiagramParmRecord& parms = diagram.FDiagramParms;
  const DiagramTimingPlanRecord* plan = CurrentPlanLayout(diagram);
  const double cycle = PlanCycleLength(CurrentPlanIndex());
  f.Cycle = cycle;
  const bool timeLocation = parms.DiagramType == DTTimeLocation;

  DiagramPixelsPerInch(diagram, target, f.PixelsPerInchX, f.PixelsPerInchY);
  const int ppiX = f.PixelsPerInchX, ppiY = f.PixelsPerInchY;
  f.HatchCellSize = ppiX < 200 ? 6 : 12;

  // At 96 ppi the bar is 1.44 rounded to 1, plus 1, so 2 pixels; the gap is then 1 and the half
  // span 5. Time-location diagrams widen the bar to 3, which gives a gap of 2 and a half span of
  // 7.
  f.BarWidth = std::max<int32_t>(1, RoundPixel(0.015 * ppiX) + 1);
  if (timeLocation) f.BarWidth = MulDiv(f.BarWidth, 3, 2);
  f.BarGap = std::max<int32_t>(RoundPixel(0.0075 * ppiX), (f.BarWidth + 1) / 2);
  f.PenWidthY = PenWidthFor(ppiY, device);
  f.PenWidthX = PenWidthFor(ppiX, device);
  f.ColumnHalfSpan = int16_t(f.BarGap + f.BarWidth + 2);

  // The scales come from the document; a damaged one must not make the
  // drawing loop without end or divide by zero.
  const double hScale = parms.HorizontalScale;
  const double vScale = plan ? plan->VerticalScale : 0;
  // The horizontal scale is feet per inch and the vertical one seconds per inch. Scales of 480 and
  // 24 at 96 ppi give 5 feet per pixel and 4 pixels per second.
  f.FeetPerPixel = hScale / ppiX;
  f.PixelsPerFoot = SafeDiv(1.0, f.FeetPerPixel);
  f.VehicleLengthMiles = diagram.ArterialParms().VehicleLength / 5280.0;
  f.PixelsPerSecond = SafeDiv(ppiY, vScale);
  f.SecondsPerPixel = SafeDiv(1.0, f.PixelsPerSecond);
  f.PixelsPerPercent = f.PixelsPerSecond * cycle * 0.01;
  f.PercentPerPixel = SafeDiv(1.0, f.PixelsPerPercent);
  // 0.681818 is 3600/5280, feet per second to miles per hour. Dividing the factor by a speed in
  // mph gives the pixels a band rises per pixel across.
  f.BandSlopeFactor = f.PixelsPerSecond * f.FeetPerPixel * 0.681818;
  f.PixelsPerFlowStep = f.PixelsPerSecond * cycle / 60.0;
  f.QueueFeetFactor = diagram.ArterialParms().VehicleLength * cycle / 216000.0;

  double leftMargin = 0, topMargin = 0;
  if (target.Kind != DrawingKind::Screen) {
    leftMargin = inputs.LeftMarginInches;
    topMargin = inputs.TopMarginInches;
  }
  const double width = parms.Width, height = plan ? plan->Height : 0;
  f.FrameRect.left = RoundPixel(ppiX * leftMargin);
  f.FrameRect.top = RoundPixel(ppiY * topMargin);
  // Margin and width are rounded as one sum, so two rounding errors can't add up.
  f.FrameRect.right = RoundPixel((leftMargin + width) * ppiX);
  f.FrameRect.bottom = RoundPixel((topMargin + height) * ppiY);

  const TLabelFonts& fonts = diagram.FLabelFonts;
  const int inset = Trunc<int>(1.5 * f.BarWidth);
  f.PlotRect.left = f.FrameRect.left + inset;
  f.PlotRect.right = f.FrameRect.right - inset;
  f.PlotRect.top = f.FrameRect.top + RoundPixel(TextLineHeightInches(fonts[LFDiagramTitle]) * ppiY);
  f.PlotRect.bottom =
      RoundPixel(f.FrameRect.bottom - TextLineHeightInches(fonts[LFIntersectionName]) * LineCountBelowPlot() * ppiY);

  const double plotRows = f.PlotRect.height() + 1;
  // The extra half pixel keeps rounding of the plot's height from dropping the span just below a
  // whole cycle.
  f.SecondsSpanned = SafeDiv(plotRows, f.PixelsPerSecond) + 0.5 * f.SecondsPerPixel;
  f.PercentSpanned = SafeDiv(plotRows, f.PixelsPerPercent) + 0.5 * f.PercentPerPixel;
  // At least one cycle: 250 seconds with a cycle of 100 give 200, and 60 seconds still give 100.
  if (cycle > 0) f.WholeCyclesSeconds = std::max(1.0, std::trunc(f.SecondsSpanned / cycle)) * cycle;

  // Nothing sensible can be drawn with scales of no size, or a plot that
  // shows less than a pixel per cycle.
  f.Valid = diagram.FFirstIntersection && plan && cycle > 0 && std::isfinite(f.PixelsPerFoot) && f.PixelsPerFoot > 0 &&
            f.PixelsPerSecond > 0 && f.PixelsPerPercent * 100 >= 1.0 && !f.PlotRect.isEmpty() &&
            std::isfinite(f.PercentSpanned) && std::isfinite(f.SecondsSpanned);

  // The steps from here on run even when the frame was found invalid, so they must cope with a
  // missing plan and an empty intersection list.
  const LayoutOptionsRecord& layout = LayoutPrefs;
  f.DirectionsApart = timeLocation || (parms.DiagramType == DTTimeSpace && (layout.BandFlags & BFSeparateCycles));
  if (f.DirectionsApart) {
    f.SplitDirectionRects[0] = f.SplitDirectionRects[1] = f.PlotRect;
    if (f.PercentSpanned >= 199 && (parms.DiagramType == DTTimeSpace || !parms.ShowBothRings)) {
      // Half the plot, in whole cycles (half up).
      const double r = std::floor(f.PercentSpanned / 2 / 100 + 0.5) * 100;
      // Direction 0 takes the lower part and direction 1 the rest above the cut. A span of 350
      // percent gives 1.75 cycles, rounded to 2, so the cut lies 200 percent above the bottom.
      const int32_t cut = f.PlotRect.bottom - RoundPixel(r * f.PixelsPerPercent);
      f.SplitDirectionRects[0].top = cut;
      f.SplitDirectionRects[1].bottom = cut;
    }
  }

  if (timeLocation) {
    int count = 0, widest = 0;
    DiagramFontSet fontSet(fonts, ppiY);
    for (const IntersectionLink* n = diagram.FFirstIntersection; n; n = n->Next) {
      ++count;
      widest = std::max(widest, fontSet.textWidth(LFIntersectionName, n->Parameters().Record.Name.toQString()));
    }
    const int nameLines = std::max<int>(1, layout.NameLines);
    // A name wrapped over its lines plus a quarter, but at least eight bars: 80 pixels on two
    // lines give 50. The even share of the width caps this, and the side label width then sets a
    // floor that overrides both.
    const double s1 = std::max(widest * 5.0 / 4.0 / nameLines, 8.0 * f.BarWidth);
    const double s2 = RoundF(ppiX * width / (count + 1));
    const double spacing = std::max(std::min(s1, s2), 1.5 * inputs.SideLabelWidthInches * ppiX);
    // Stored in feet, because the column loop multiplies by PixelsPerFoot again.
    f.TimeLocationSpacing = spacing * f.FeetPerPixel;
  }

  if (parms.DiagramType == DTPlatoonProgression) {
    for (int d = 0; d < 2; ++d) {
      FrameRectangle& r = f.FlowDirectionRects[d];
      r = f.PlotRect;
      if (layout.BandFlags & BFOneBandPerDirection) continue;
      // Percentages count upward from the plot's bottom, so the higher one becomes the top edge.
      auto band = [&](double lowPercent, double highPercent) {
        r.bottom = f.PlotRect.bottom - RoundPixel(lowPercent * f.PixelsPerPercent);
        r.top = f.PlotRect.bottom - RoundPixel(highPercent * f.PixelsPerPercent);
      };
      switch (diagram.FArterial.Directions[d].ShowFlow) {
        case SFAlternating: d == 0 ? band(0, 100) : band(100, 200); break;
        case SFAlternate2: d == 0 ? band(0, 200) : band(200, 400); break;
        case SFNo: r = FrameRectangle{}; break;
        default: break;
      }
    }
  }

  // Columns: the first intersection's own distance shifts the whole artery,
  // which is how pages are shown.
  const IntersectionLink* first = diagram.FFirstIntersection;
  f.FirstDistance = inputs.FirstDistance.value_or(first ? double(first->Parameters().Record.Distance) : 0.0);
  double running = 0;
  // Only a negative first distance on a page other than the first moves a time-location diagram;
  // its real distances are otherwise ignored in favour of even spacing.
  if (timeLocation && first && f.FirstDistance < 0 && !inputs.FirstPageShown) running = f.FirstDistance;
  size_t i = 0;
  for (const IntersectionLink* n = first; n; n = n->Next, ++i) {
    const double distance = n == first ? f.FirstDistance : double(n->Parameters().Record.Distance);
    // Distances of 0, 500 and 300 feet add up to 0, 500 and 800, which at 5 feet per pixel puts
    // the columns 0, 100 and 160 pixels from the frame's left.
    running += timeLocation ? f.TimeLocationSpacing : distance;
    f.Columns[i].Node = n;
    f.Columns[i].X = RoundPixel(f.PixelsPerFoot * running) + f.FrameRect.left;
  }

  bool qualified = false;
  int32_t widestGap = -1;
  for (size_t k = 0; k + 1 < f.Columns.size(); ++k) {
    const int32_t a = f.Columns[k].X, b = f.Columns[k + 1].X;
    if (a > f.PlotRect.left && b < f.PlotRect.right) {
      // The panel goes to the middle of the widest gap lying wholly inside the plot; of equal gaps
      // the first wins.
      if (!qualified || b - a > widestGap) {
        widestGap = b - a;
        f.TimerPanelX = (a + b) / 2;
      }
      qualified = true;
    } else if (!qualified) {
      // Until such a gap turns up, the panel sits two panel widths right of the latest pair's left
      // column.
      f.TimerPanelX = a + 2 * inputs.TimerPanelWidth;
    }
  }
}

}  // namespace wl
