/*
 * Paints an arterial diagram pass by pass through a DiagramCanvas. The frame is computed first; a
 * RenderState then ties the diagram, frame, canvas, fonts and current plan together for the
 * passes. Their order is the stacking order: texts around the plot, filled bands or platoon flow,
 * timing bars, time marks, band lines, timing labels, and last the trip logs and annotations. The
 * passes share the clip set through clipTo and leave measurements such as row heights in the
 * frame. The QPainter entry point wraps its painter in a canvas and runs the same passes.
 */
#include "diagram/renderdiagram.h"

#include "diagram/greenbands.h"
#include "diagram/platoondrawing.h"
#include "diagram/renderhooks.h"
#include "diagram/renderstate.h"
#include "diagram/splitglyphs.h"
#include "diagram/timingbars.h"
#include "diagram/timingslabels.h"
#include "model/bands.h"
#include "model/cyclechange.h"
#include "model/diagramwindow.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/scales.h"
#include "model/units.h"
#include "platform/numeric.h"

#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace wl {

namespace {

// x of a text of width w centred on cx, pulled inside [left, right] at the
// ends asked for.
int clampCentred(int cx, int w, int left, int right, bool clampLeft, bool clampRight) {
  // The right end is handled first, so the left end wins when both are asked for and the text is
  // wider than the space. With cx 50, w 120 and limits 0 to 100, x goes from -10 to -20 and then
  // to 0.
  int x = cx - w / 2;
  if (clampRight && x + w > right) x = right - w;
  if (clampLeft && x < left) x = left;
  return x;
}

}  // namespace

// ---- RenderState ------------------------------------------------------------

RenderState::RenderState(const TDiagramForm& diagram, DiagramFrame& frame, DiagramCanvas& canvas,
                         const DeviceTraits& device)
    : Diagram(diagram),
      Frame(frame),
      Canvas(canvas),
      Device(device),
      Fonts(diagram.FLabelFonts, std::max(1, frame.PixelsPerInchY)) {
  // A metafile does not count as the screen, even when its device is a raster display.
  DrawingToMetafile = device.Metafile;
  DrawingToScreen = device.RasterDisplay && !device.Metafile;
  DrawingToWindowDC = device.RasterDisplay && device.WindowDC;
  BarsAsRectangles = !device.Plotter;
  GreenDiffersFromBackground = DiagramColors[DCGreenTime] != DiagramColors[DCBackground];
  const LayoutOptionsRecord& L = LayoutPrefs;
  // Both suffixes stay empty strings while their flag is off.
  if (L.SplitFlags & SPUnits) SplitUnitSuffix = UnitPrefs.SplitUnit == 1 ? QStringLiteral(" sec") : QStringLiteral(" %");
  if (L.VolumeFlags & VFUnits) VolumeUnitSuffix = QStringLiteral(" vph");
  Plan = CurrentPlanIndex();
  Cycle = PlanCycleLength(Plan);
  // The same measure SetUpDiagramFrame hands to PrepareSplitGlyphs; the two have to change
  // together.
  SplitGlyphSize = Fonts.textWidth(LFSplits, QStringLiteral("m"));
}

void RenderState::clipTo(const FrameRectangle& r) {
  LabelClip = r;
  Canvas.setClip(r);
}

TextRun RenderState::textRun(int region, const QString& text, QPoint anchor, TextHAlign h, TextVAlign v,
                             bool coloured, int pointSize) {
  TextRun run;
  run.Text = text;
  run.Anchor = anchor;
  run.HAlign = h;
  run.VAlign = v;
  run.Font = Fonts.font(region, pointSize);
  // A size equal to the region's own is keyed as 0, just like the default, so one font does not
  // end up under two keys.
  run.FontKey = Fonts.fontKey(region, pointSize == Fonts.record(region).Size ? 0 : pointSize);
  // The text colours follow DCDiagramTitle in the palette; the mask keeps the step within 0 to 3.
  run.Color = coloured ? DiagramColor(DCDiagramTitle + (region & 3)) : DiagramColor(DCBackground);
  return run;
}

// ---- Frame -------------------------------------------------------------------

namespace {

// The frame of a drawing of the page the arterial shows. Pages of a
// Time-Location diagram follow the frame's column spacing, so the frame comes
// first; it is made again when the page shown differs.
void setUpShownPage(const TDiagramForm& diagram, const DrawingTarget& target, FrameInputs& in, DiagramFrame& frame) {
  const DeviceTraits& device = target.Device;
  // The page flags of the previous drawing are the first guess, so redrawing an unchanged page
  // computes the frame once.
  in.FirstPageShown = frame.FirstPageShown;
  in.LastPageShown = frame.LastPageShown;
  ComputeDiagramFrame(diagram, target, in, frame);
  TimeLocationSpacing spacing;
  // An invalid frame has no usable scale, so the pages are then worked out with the default
  // spacing.
  if (frame.Valid) spacing = TimeLocationSpacing{frame.FeetPerPixel, frame.TimeLocationSpacing, device.LogicalDpiX};
  const DiagramPages pages = PeekDiagramPages(diagram, spacing);
  const int shown = pages.Shown;
  const int count = pages.Count;
  // The second computation runs only when the guess was wrong. Page 1 of 3 must have both flags
  // off; page 0 of 1 must have both on.
  if (in.FirstPageShown != (shown <= 0) || in.LastPageShown != (shown >= count - 1)) {
    in.FirstPageShown = shown <= 0;
    in.LastPageShown = shown >= count - 1;
    ComputeDiagramFrame(diagram, target, in, frame);
  }
}

}  // namespace

void SetUpDiagramFrame(const TDiagramForm& diagram, const DrawingTarget& target, DiagramFrame& frame) {
  const DeviceTraits& device = target.Device;
  FrameInputs in;
  // A screen drawing keeps the default margins. For other targets the left margin belongs to the
  // diagram but the top margin to the timing plan, and is 0 without a plan.
  if (target.Kind != DrawingKind::Screen) {
    if (diagram.FDiagramParms.CenterOnPage) {
      ComputePageCenteringMargins(diagram, target.Page.WidthInches, target.Page.HeightInches, in.LeftMarginInches,
                                  in.TopMarginInches);
    } else {
      in.LeftMarginInches = diagram.FDiagramParms.LeftMargin;
      const DiagramTimingPlanRecord* plan = CurrentPlanLayout(diagram);
      in.TopMarginInches = plan ? plan->TopMargin : 0;
    }
  }
  in.SideLabelWidthInches = SideLabelWidthInches(diagram);
  if (frame.Page) {
    // A page of its own: the arterial's page does not matter.
    in.FirstPageShown = frame.Page->First;
    in.LastPageShown = frame.Page->Last;
    in.FirstDistance = frame.Page->FirstDistance;
    ComputeDiagramFrame(diagram, target, in, frame);
  } else {
    setUpShownPage(diagram, target, in, frame);
  }

  const LayoutOptionsRecord& L = LayoutPrefs;
  // Volume labels use the arrows as well, whatever the split labels show.
  if (L.SplitLabelStyle == 0 || L.VolumeLabelStyle == 0) {
    // The RenderState and its fonts do not exist yet at this point, so a font set is made here
    // from the resolution just computed.
    DiagramFontSet fonts(diagram.FLabelFonts, frame.PixelsPerInchY);
    PrepareSplitGlyphs(fonts.textWidth(LFSplits, QStringLiteral("m")), device.RasterDisplay && !device.Metafile,
                       L.DriveRule == 1, DiagramColor(DCSplitOffsetLabel), frame.PixelsPerInchX);
  }
}

// ---- Names, distances and travel times ------------------------------------

static void LabelIntersections(RenderState& st) {
  DiagramFrame& fr = st.Frame;
  const LayoutOptionsRecord& L = LayoutPrefs;
  // The names and the rows under them own the strip from just below the plot to the bottom of the
  // frame.
  st.clipTo(FrameRectangle{fr.FrameRect.left, fr.PlotRect.bottom + 1, fr.FrameRect.right, fr.FrameRect.bottom});
  const Stroke pen{DiagramColor(DCIntersectionName), fr.PenWidthX, Qt::SolidLine};
  fr.NameLineHeight = RoundPixel(TextLineHeightInches(st.Diagram.FLabelFonts[LFIntersectionName]) * fr.PixelsPerInchY);
  const int h = fr.NameLineHeight;
  // Texts are pulled inside the plot at the true ends of the diagram, and at both ends in a
  // window. At a page edge in the middle of the diagram they stay centred on their column.
  const bool clampLeft = fr.FirstPageShown || st.DrawingToWindowDC;
  const bool clampRight = fr.LastPageShown || st.DrawingToWindowDC;
  const int plotL = fr.PlotRect.left, plotR = fr.PlotRect.right;
  const bool timeLocation = st.Diagram.FDiagramParms.DiagramType == DTTimeLocation;

  // The row counts are used as divisors below, so a preference of 0 has to become 1.
  const int nameLines = std::max<int>(1, L.NameLines);
  const int offsetLines = std::max<int>(1, L.OffsetLines);
  const int distanceLines = std::max<int>(1, L.DistanceLines);
  const int travelLines = std::max<int>(1, L.TravelTimeLines);
  // The rows stack downwards. With the plot ending at 500, h 20, two name lines, one offset line
  // and one distance line, offsets start at 540, distances at 560 and travel times at 580. The
  // distance rows keep their space in a Time-Location diagram, where no distances are drawn.
  const int offsetTop = fr.PlotRect.bottom + nameLines * h;
  const int distanceTop = offsetTop + (L.OffsetPlacement == OPBelowNames ? offsetLines * h : 0);
  const bool showDistances = L.ShowDistances && !timeLocation;
  const int travelTop = distanceTop + (L.ShowDistances ? distanceLines * h : 0);
  const QColor nameColor = DiagramColor(DCIntersectionName);
  const QColor background = DiagramColor(DCBackground);

  // Here x is the left edge of the text, already clamped. Opaque texts blank out the lines drawn
  // before them, so such a text must come after its line.
  auto text = [&](const QString& s, int x, int rowBottom, DrawRole role, int16_t index, bool opaque) {
    TextRun run = st.textRun(LFIntersectionName, s, QPoint(x, rowBottom), TextHAlign::Left, TextVAlign::Bottom);
    run.Opaque = opaque;
    run.Background = background;
    st.Canvas.text(run, DrawTag{role, index});
  };

  // n counts the intersections drawn and index all of them. Rows are staggered by n, so skipping
  // columns off the page leaves no gap in the pattern, while index keeps pointing at the matching
  // entry of Columns.
  int n = 0;
  int16_t index = 0;
  for (const IntersectionLink* node = st.Diagram.FFirstIntersection; node; node = node->Next, ++index) {
    DiagramColumn& column = fr.Columns[size_t(index)];
    const int x = column.X;
    if (x < fr.FrameRect.left || x > fr.FrameRect.right) continue;
    const IntersectionRecord& rec = node->Parameters().Record;

    const QString name = rec.Name.toQString();
    // With two name lines, h 20 and the plot ending at 500, the names end in turn at 520 and 540.
    const int row = n % nameLines;
    const int rowBottom = fr.PlotRect.bottom + (row + 1) * h;
    column.NameBottomY = rowBottom;
    const int w = st.Fonts.textWidth(LFIntersectionName, name);
    text(name, clampCentred(x, w, plotL, plotR, clampLeft, clampRight), rowBottom, DrawRole::Name, index, false);
    // A name below the first row gets a line down from the plot, past the rows above it, to show
    // its column.
    if (row > 0)
      st.Canvas.line(QPoint(x, fr.PlotRect.bottom + 1), QPoint(x, fr.PlotRect.bottom + row * h), pen,
                     DrawTag{DrawRole::NameLeader, index});

    if (L.OffsetPlacement == OPBelowNames) {
      if (const IntersectionTimingRecord* t = node->Parameters().Timing(st.Plan)) {
        // The conversion uses this intersection's own adjusted cycle, not the plan's cycle in
        // st.Cycle.
        QString s = FormatOffsetValue(t->Offset, CycleUnitFactorsFor(t->AdjustedCycle));
        if (L.ShowOffsetUnits) s += QLatin1Char(' ') + SplitUnitName(UnitPrefs.OffsetUnit);
        const int sw = st.Fonts.textWidth(LFIntersectionName, s);
        text(s, clampCentred(x, sw, plotL, plotR, clampLeft, clampRight),
             offsetTop + (n % offsetLines + 1) * h, DrawRole::OffsetBelowName, index, false);
      }
    }

    if (showDistances) {
      st.Canvas.line(QPoint(x, distanceTop + distanceLines * h), QPoint(x, distanceTop), pen,
                     DrawTag{DrawRole::RowTick, index});
      // An intersection's Distance is the one back to its predecessor, so the first has none to
      // show. The check on index also keeps the subtraction from wrapping around, and nothing is
      // drawn when the previous column lies left of the frame.
      if (index > 0 && fr.Columns[size_t(index) - 1].X >= fr.FrameRect.left) {
        const int px = fr.Columns[size_t(index) - 1].X;
        const int rowTop = distanceTop + (n % distanceLines) * h;
        const QString s = FormatDistance(ShortDistanceNames, rec.Distance);
        const int sw = st.Fonts.textWidth(LFIntersectionName, s);
        st.Canvas.line(QPoint(px, rowTop + h / 2), QPoint(x, rowTop + h / 2), pen,
                       DrawTag{DrawRole::DistanceLine, index});
        // Drawn after its line and opaque, so the number interrupts the line at half row height.
        text(s, clampCentred((px + x) / 2, sw, plotL, plotR, clampLeft, clampRight), rowTop + h, DrawRole::Distance,
             index, true);
      }
    }

    if (L.ShowTravelTimes) {
      const int travelBottom = travelTop + travelLines * h;
      st.Canvas.line(QPoint(x, travelBottom), QPoint(x, travelTop), pen, DrawTag{DrawRole::RowTick, index});
      const int rowBottom2 = travelTop + (n % travelLines + 1) * h;
      const int dec = std::min<int>(UnitPrefs.SplitDecimals, 7);
      auto posted = [&](int d) { return st.Diagram.FArterial.Directions[d].BandSpeed == BSPostedSpeed; };
      // Direction 1 leads back to the previous intersection and is written left of the tick,
      // direction 0 leads on and is written right of it. A middle intersection reads "<12.5" and
      // "14.0> sec"; the last has no right-hand text, so its left one carries the unit.
      if (node->Previous) {
        QString s = QString::asprintf("<%.*f", dec, LinkTravelTimeSeconds(st.Diagram, *node, 1, posted(1)));
        if (!node->Next) s += QStringLiteral(" sec");
        const int sw = st.Fonts.textWidth(LFIntersectionName, s);
        int left = x - fr.PenWidthY - sw;
        if (clampLeft && left < plotL) left = plotL;
        text(s, left, rowBottom2, DrawRole::TravelTime, index, true);
      }
      if (node->Next) {
        const QString s = QString::asprintf("%.*f>", dec, LinkTravelTimeSeconds(st.Diagram, *node, 0, posted(0))) +
                          QStringLiteral(" sec");
        const int sw = st.Fonts.textWidth(LFIntersectionName, s);
        int left = x + fr.PenWidthY;
        if (clampRight && left + sw > plotR) left = plotR - sw;
        text(s, left, rowBottom2, DrawRole::TravelTime, index, true);
      }
    }
    ++n;
  }
  (void)nameColor;
}

// ---- Title -------------------------------------------------------------------

static void LabelDiagramTitle(RenderState& st) {
  DiagramFrame& fr = st.Frame;
  st.clipTo(FrameRectangle{fr.FrameRect.left, fr.FrameRect.top, fr.FrameRect.right, fr.PlotRect.top - 1});
  const DrawTag tag{DrawRole::Title};
  const QString cycleText = QString::asprintf("%.0f sec", st.Cycle);
  // Kept in the frame, and used below as the left limit of the caption.
  fr.CycleTextWidth = st.Fonts.textWidth(LFDiagramTitle, cycleText);
  st.Canvas.text(st.textRun(LFDiagramTitle, cycleText, QPoint(fr.FrameRect.left, fr.FrameRect.top), TextHAlign::Left,
                            TextVAlign::Top),
                 tag);

  const QString arrow(SymbolCharacter(174));
  const int arrowWidth = st.Fonts.textWidth(LFDiagramTitle, arrow);
  st.Canvas.text(st.textRun(LFDiagramTitle, arrow, QPoint(fr.FrameRect.right, fr.FrameRect.top), TextHAlign::Right,
                            TextVAlign::Top),
                 tag);
  QString right;
  if (LayoutPrefs.ShowDateTime) {
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    right = locale.toString(now.date(), QStringLiteral("ddd")) + QStringLiteral(". ") +
            locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
            locale.toString(now.time(), QLocale::ShortFormat) + QStringLiteral("  ");
  }
  // The mask keeps the index within 0 to 7.
  right += QString::fromLatin1(OrientationNames[st.Diagram.ArterialParms().Orientation & 7]);
  const int rightWidth = st.Fonts.textWidth(LFDiagramTitle, right);
  st.Canvas.text(st.textRun(LFDiagramTitle, right, QPoint(fr.FrameRect.right - arrowWidth, fr.FrameRect.top),
                            TextHAlign::Right, TextVAlign::Top),
                 tag);

  QString caption = st.Diagram.Caption;
  // The plan's name is added only when there is more than one plan to tell apart.
  if (NetworkTimingPlans().size() > 1) caption += QStringLiteral(" - ") + CurrentPlan().Name.toQString();
  const int captionWidth = st.Fonts.textWidth(LFDiagramTitle, caption);
  const int freeLeft = fr.FrameRect.left + fr.CycleTextWidth;
  // The right limit leaves out the arrow, a quarter of its width as a gap, and the date and
  // orientation text.
  const int freeRight = fr.FrameRect.right - 5 * arrowWidth / 4 - rightWidth;
  // Centred in the free space, but never starting left of it. Between 60 and 460 a caption 200
  // wide starts at 160; one 500 wide starts at 60 and runs on to the right.
  const int x = std::max(freeLeft, freeLeft + (freeRight - freeLeft - captionWidth) / 2);
  st.Canvas.text(st.textRun(LFDiagramTitle, caption, QPoint(x, fr.FrameRect.top), TextHAlign::Left, TextVAlign::Top),
                 tag);
}

// ---- Trip logs and annotations --------------------------------------------

void SetTripLogPen(QPainter& painter, const DiagramFrame& frame) {
  // The thinner of the two frame pens decides: widths below 4 give 1, a width of 4 gives 2 and 10
  // gives 5. The colour of the painter's pen is kept.
  const int smaller = std::min(frame.PenWidthX, frame.PenWidthY);
  QPen pen = painter.pen();
  pen.setStyle(Qt::SolidLine);
  pen.setWidth(smaller < 4 ? 1 : smaller / 2);
  painter.setPen(pen);
}

static void DrawDiagramTripLogs(RenderState& st) {
  QPainter* p = st.Canvas.painter();
  RenderHooks& hooks = renderHooks();
  const int count = hooks.tripLogCount();
  // A canvas without a painter, such as a recording one, gets no trip logs.
  if (!p || count <= 0) return;
  const QPen saved = p->pen();
  SetTripLogPen(*p, st.Frame);
  hooks.drawTrajectories(*p, st.Diagram, st.Frame, st.Kind);
  // Only the colour is put back; style and width stay as the trip logs left them.
  QPen restored = p->pen();
  restored.setColor(saved.color());
  p->setPen(restored);
}

static void DrawDiagramAnnotations(RenderState& st) {
  QPainter* p = st.Canvas.painter();
  if (!p || st.Diagram.FAnnotations.empty()) return;
  // The saved state brings back the clip, brush and background mode changed below.
  p->save();
  p->setBackgroundMode(Qt::TransparentMode);
  p->setBrush(Qt::NoBrush);
  // Annotations are placed in the frame's pixels, which follow the zoom.
  p->setClipping(false);
  renderHooks().drawAnnotations(*p, st.Diagram, st.Frame);
  p->restore();
}

// ---- The whole diagram -----------------------------------------------------

void RenderDiagram(const TDiagramForm& diagram, DiagramCanvas& canvas, const DrawingTarget& target,
                   DiagramFrame& frame) {
  // With no intersections the frame is left untouched.
  if (!diagram.FFirstIntersection) return;
  SetUpDiagramFrame(diagram, target, frame);
  if (!frame.Valid) return;
  // Made after the frame is set up, because its fonts are sized from the frame's vertical
  // resolution.
  RenderState st(diagram, frame, canvas, target.Device);
  st.Kind = target.Kind;
  const DiagramFrame& fr = frame;
  const int type = diagram.FDiagramParms.DiagramType;
  // Room for a gap and a bar on both sides of the centre pixel: a gap of 4 and a bar of 10 give
  // 29.
  const int columnWidth = (fr.BarGap + fr.BarWidth) * 2 + 1;

  LabelIntersections(st);
  LabelDiagramTitle(st);

  // As high as the plot but as wide as the frame, so bars of the outermost columns may reach past
  // the plot's sides.
  st.clipTo(FrameRectangle{fr.FrameRect.left, fr.PlotRect.top, fr.FrameRect.right, fr.PlotRect.bottom});
  if (type == DTPlatoonProgression) {
    DrawPlatoonFlowDiagram(canvas, diagram, frame, true, nullptr, -1);
  } else if (LayoutPrefs.BandFlags & BFFillBands) {
    // Fills go down before the bars, which would otherwise be covered.
    DrawBandPass(st, 0, true);
    // Set again so that the bars do not depend on the clip the band pass ends with.
    st.clipTo(FrameRectangle{fr.FrameRect.left, fr.PlotRect.top, fr.FrameRect.right, fr.PlotRect.bottom});
  }

  int16_t index = 0;
  for (const IntersectionLink* n = diagram.FFirstIntersection; n; n = n->Next, ++index) {
    DrawSignalTimingBars(st, *n, index);
    renderHooks().progressStep();
  }

  st.clipTo(fr.FrameRect);
  DrawTimeZeroLines(st);
  DrawCycleTimeMarks(st);

  st.clipTo(fr.PlotRect);
  // A platoon diagram has its flow picture in place of this pass; the second pass is drawn for all
  // types.
  if (type != DTPlatoonProgression) DrawBandPass(st, 0, false);
  DrawBandPass(st, 1, false);

  for (size_t i = 0; i < frame.Columns.size(); ++i) {
    DiagramColumn& column = frame.Columns[i];
    // Grouping involves the column to the right, so it has to come before this column's labels are
    // placed. The last column has no neighbour to group with.
    if (i + 1 < frame.Columns.size()) GroupLabelsOfCloseColumns(column, frame.Columns[i + 1], st.Fonts, columnWidth);
    PlaceAndDrawTimingsLabels(st, column.Labels[0]);
    PlaceAndDrawTimingsLabels(st, column.Labels[1]);
  }

  if (type != DTTimeLocation) {
    st.clipTo(fr.PlotRect);
    DrawDiagramTripLogs(st);
    DrawDiagramAnnotations(st);
  }
}

void RenderDiagram(const TDiagramForm& diagram, QPainter& painter, const DrawingTarget& target, DiagramFrame& frame) {
  // Checked before save(), which needs an active painter.
  if (!painter.isActive()) return;
  painter.save();
  const DeviceTraits& device = target.Device;
  PainterCanvas canvas(painter, device.Monochrome, DiagramColor(DCBackground));
  // The same condition under which SetUpDiagramFrame prepares the arrows for a raster device; keep
  // the two alike.
  canvas.setGlyphImages(device.RasterDisplay && !device.Metafile);
  RenderDiagram(diagram, canvas, target, frame);
  painter.restore();
}

}  // namespace wl
