/*
 * Draws the green bands between neighbouring columns of the diagram. DrawBandPass goes through the
 * directions, computes a band set into the state's shared BandSets and hands it to
 * DrawDirectionBands, which walks the intersections in the direction of travel and repeats the
 * bands over the plotted time, either as filled shapes or as two edges with labels. Time grows
 * upward from the bottom of the plot, so a later moment has a smaller y. Labels are added to the
 * columns of the state's frame rather than painted here.
 */
#include "diagram/greenbands.h"

#include "diagram/renderhooks.h"
#include "diagram/renderstate.h"
#include "diagram/timingslabels.h"
#include "model/bands.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/units.h"
#include "platform/numeric.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace wl {

namespace {

// An intersection without timing for the plan counts as continuing the bands, so it does not end a
// run that began at a from-link.
int throughAction(const IntersectionLink& node, int plan, int direction) {
  const IntersectionTimingRecord* t = node.Parameters().Timing(plan);
  return t ? t->Directions[direction & 1].Bands[0].Action : BAContinue;
}

}  // namespace

QString FormatBandWidthLabel(const BandRecord& band) {
  const LayoutOptionsRecord& L = LayoutPrefs;
  const int decimals = std::min<int>(L.BandWidthDecimals, 7);
  // "##,##0." and one optional digit per decimal place.
  QString text = QLocale::c().toString(RoundTo(band.Width, decimals), 'f', decimals);
  // Without decimals there is no point in the text, and trimming would turn "120" into "12".
  if (decimals > 0) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  const qsizetype point = text.indexOf(QLatin1Char('.'));
  const qsizetype intEnd = point < 0 ? text.size() : point;
  // Grouping starts after a minus sign, so "-123" does not become "-,123". For "1234.5" the loop
  // inserts one comma at position 1 and gives "1,234.5".
  const qsizetype intStart = text.startsWith(QLatin1Char('-')) ? 1 : 0;
  for (qsizetype i = intEnd - 3; i > intStart; i -= 3) text.insert(i, QLatin1Char(','));
  // A slightly negative width can round to minus zero; the sign is dropped before the prefix and
  // unit are added.
  if (text == QLatin1String("-0")) text = QStringLiteral("0");
  if (L.BandFlags & BFWidthsWithBW) text.prepend(QStringLiteral("BW:"));
  if (L.BandFlags & BFWidthUnits) text += QLatin1Char('s');
  return text;
}

void DrawBandPass(RenderState& st, int layer, bool fill) {
  const TDiagramForm& diagram = st.Diagram;
  const DiagramFrame& fr = st.Frame;
  const bool timeLocation = diagram.FDiagramParms.DiagramType == DTTimeLocation;
  for (int d = 0; d < 2; ++d) {
    if (d == diagram.ArterialParms().OneWay) continue;
    const DirectionDisplayRecord& display = diagram.FArterial.Directions[d];
    if (layer == 1 && !display.ShowAllClippedBand) continue;
    if (fr.DirectionsApart)
      st.clipTo(fr.SplitDirectionRects[d]);
    else if (diagram.FDiagramParms.DiagramType == DTPlatoonProgression)
      st.clipTo(fr.FlowDirectionRects[d]);
    // True asks for the posted speed. With both speeds chosen the first set is the design speed
    // and the second the posted one; a Time-Location diagram draws one set, as its bands do not
    // slope with speed.
    bool speedSets[2] = {display.BandSpeed == BSPostedSpeed, true};
    const int sets = display.BandSpeed == BSBothSpeeds && !timeLocation ? 2 : 1;
    for (int s = 0; s < sets; ++s) {
      double clipped = 0;
      // Both calls use the same st.BandSets, so a set has to be drawn before the next one is
      // computed.
      ComputeGreenBandSet(diagram, d, layer, clipped, speedSets[s], st.BandSets);
      DrawDirectionBands(st, st.BandSets, nullptr, fill, true, layer, d);
    }
  }
  // Undoes the narrower clip of the last direction, which would otherwise cut off whatever is
  // drawn next.
  st.clipTo(fr.PlotRect);
}

void DrawDirectionBands(RenderState& st, const GreenBandSets& sets, const IntersectionLink* fromLink, bool fill,
                        bool coloured, int layer, int d) {
  const TDiagramForm& diagram = st.Diagram;
  const DiagramFrame& fr = st.Frame;
  const LayoutOptionsRecord& L = LayoutPrefs;
  const bool timeLocation = diagram.FDiagramParms.DiagramType == DTTimeLocation;
  const int sign = d == 0 ? 1 : -1;
  const int B = fr.PlotRect.bottom;

  const int areaBottom = fr.DirectionsApart ? fr.SplitDirectionRects[d].bottom : fr.PlotRect.bottom;
  // Labels need a quarter of the font's height above the area's bottom: 8 points at 96 pixels per
  // inch is 11 pixels, so the limit lies 2 pixels up.
  const int labelLimit = areaBottom - MulDiv(st.Fonts.record(LFBandSpeed).Size, fr.PixelsPerInchY, 72) / 4;
  const double areaBottomSeconds = fr.DirectionsApart ? (fr.PlotRect.bottom - areaBottom) * fr.SecondsPerPixel : 0;

  const QColor background = DiagramColor(DCBackground);
  Stroke startPen, endPen;
  if (layer == 0) {
    const int w = std::min(fr.PenWidthX, fr.PenWidthY);
    startPen = Stroke{coloured ? DiagramColor(DCBandStart) : background, w, Qt::DotLine};
    endPen = Stroke{coloured ? DiagramColor(DCBandEnd) : background, w, Qt::DotLine};
  } else {
    startPen = endPen = Stroke{coloured ? DiagramColor(DCAllClippedBand) : background, 1, Qt::SolidLine};
  }
  const DrawRole startRole = layer == 0 ? DrawRole::BandStartEdge : DrawRole::ClipBandEdge;
  const DrawRole endRole = layer == 0 ? DrawRole::BandEndEdge : DrawRole::ClipBandEdge;
  const bool curves = L.BandFlags & BFAccelerationCurve;
  const bool oneBand = L.BandFlags & BFOneBandPerDirection;

  // Positions of the nodes for recorded items.
  int16_t index = 0;
  const IntersectionLink* i = d == 0 ? diagram.FFirstIntersection : diagram.FLastIntersection;
  // The reverse walk starts at the last intersection, so index first has to be counted up to its
  // position; it then steps down along with the list.
  if (d == 1)
    for (const IntersectionLink* n = diagram.FFirstIntersection; n && n != i; n = n->Next) ++index;
  bool started = fromLink == nullptr, passed = false;
  bool widthLabelPlaced = false;
  double shift = 0;  // Time-Location: accumulated travel time

  for (; i; i = d == 0 ? i->Next : i->Previous, index = int16_t(index + sign)) {
    const IntersectionLink* n = d == 0 ? i->Next : i->Previous;
    if (!n) break;
    if (size_t(index) >= sets.size()) break;
    const BandSetParmRecord& set = sets[size_t(index)];
    if (!started) {
      if (i != fromLink) continue;
      started = true;
    } else if (fromLink) {
      // The from-link's own action is not tested, since passed is still false there. A later
      // intersection that starts or stops bands ends the walk before its outgoing link is drawn.
      if (passed) {
        const int action = throughAction(*i, st.Plan, d);
        if (action == BAStart || action == BAStop) break;
      }
    }
    passed = fromLink != nullptr;

    DiagramColumn& column = st.Frame.Columns[size_t(index)];
    const int xi = column.X, xn = fr.Columns[size_t(index + sign)].X;
    int inset = fr.BarWidth + fr.BarGap;
    // Columns too close together for two insets get none, and the bands then run from centre to
    // centre instead of crossing over.
    if (std::abs(xn - xi) < 2 * inset) inset = 0;
    // Band ends beside the columns; the left end one pixel further right.
    int xStart = xi + sign * inset, xEnd = xn - sign * inset;
    if (inset > 0) (d == 0 ? xStart : xEnd) += 1;
    const double speed = set.Speed;
    // Band times hold at the column centres. Cutting the ends back by the inset shifts them along
    // the slope: an inset of 8 with slope factor 60 at speed 30 moves the start 16 pixels up and
    // the end 16 down.
    const int v = speed > 0 && !timeLocation ? RoundPixel(std::abs(inset) * fr.BandSlopeFactor / speed) : 0;
    int accelDx[3], accelDy[3];
    const int linkLength = std::abs(xEnd - xStart);
    for (int s = 0; s < 3; ++s) {
      // Limited to the drawn link, so the bend of an acceleration curve cannot lie beyond the far
      // column.
      accelDx[s] = std::min(RoundPixel(fr.PixelsPerFoot * set.TurnAccelerationDistance[s]), linkLength);
      accelDy[s] = RoundPixel(fr.PixelsPerSecond * set.TurnStartDelay[s]);
    }
    const int labelX = xi + sign * (fr.BarWidth + fr.BarGap);
    const int labelList = d == 0 ? 1 : 0;
    bool speedLabelPlaced = false;
    // The label's angle in tenths of a degree: a slope of 1 gives 450 forward and -450 in reverse.
    const int escapement =
        timeLocation || speed <= 0 ? 0 : Round<int>(std::atan(fr.BandSlopeFactor / speed) * 1800 / M_PI) * sign;

    for (size_t b = 0; b < set.Bands.size(); ++b) {
      const BandRecord& band = set.Bands[b];
      double t0 = band.StartTime - (timeLocation ? shift : 0);
      double t1 = timeLocation ? t0 : t0 + set.TravelTime;
      const double period = band.Period;
      if (oneBand && period > 0 && t0 < areaBottomSeconds) {
        // Picks the first repetition that starts inside the area: from -100 s with a period of 90
        // s and a bottom at 0, k is 2 and the band starts at 80 s.
        const double k = std::ceil((areaBottomSeconds - t0) / period);
        t0 += k * period;
        t1 += k * period;
      }
      // Repetitions wholly below the plot are skipped in one step.
      if (!oneBand && period > 0) {
        const double reach = std::max(t0, t1) + band.Width;
        if (reach < 0) {
          // Rounding down keeps any repetition that reaches into the plot; at most one invisible
          // repetition is left to draw.
          const double k = std::floor(-reach / period);
          t0 += k * period;
          t1 += k * period;
        }
      }
      // The bound keeps a tiny period from looping almost without end. A band without a positive
      // period is drawn once.
      const int maxRepeats = oneBand || period <= 0 ? 1 : fr.PlotRect.height() + 4;
      for (int r = 0; r < maxRepeats && t0 <= fr.SecondsSpanned; ++r, t0 += period, t1 += period) {
        const int yi0 = B - RoundPixel(fr.PixelsPerSecond * t0) - v;
        const int yn0 = B + v - RoundPixel(fr.PixelsPerSecond * t1);
        const int yi1 = B - RoundPixel((t0 + band.Width) * fr.PixelsPerSecond) - v;
        // Taken from the near end's height instead of being rounded by itself, so both edges stay
        // parallel to the pixel.
        const int yn1 = yn0 + (yi1 - yi0);
        QPolygon startEdge({QPoint(xStart, yi0), QPoint(xEnd, yn0)});
        QPolygon endEdge({QPoint(xStart, yi1), QPoint(xEnd, yn1)});
        const bool turnIn = band.Source >= 1 && band.Source <= 3;
        if (curves && band.CreatedHere && turnIn) {
          const int s = band.Source - 1;
          const int xc = xStart + sign * accelDx[s];
          auto onEdge = [&](int ya, int yb) {
            return xEnd == xStart ? ya : ya + RoundPixel(double(yb - ya) * (xc - xStart) / (xEnd - xStart));
          };
          // A band fed by a turn begins earlier, which is lower on the plot, by the start delay,
          // and meets the straight edge at xc once the acceleration distance is covered.
          startEdge = QPolygon({QPoint(xStart, yi0 + accelDy[s]), QPoint(xc, onEdge(yi0, yn0)), QPoint(xEnd, yn0)});
          endEdge = QPolygon({QPoint(xStart, yi1 + accelDy[s]), QPoint(xc, onEdge(yi1, yn1)), QPoint(xEnd, yn1)});
        }
        const DrawTag tag{DrawRole::BandFill, index, int8_t(d)};
        if (fill) {
          const int colour = turnIn ? (d == 0 ? DCForwardSideBandFill : DCReverseSideBandFill)
                                    : (d == 0 ? DCForwardBandFill : DCReverseBandFill);
          QPolygon shape = startEdge;
          // The end edge is added backwards so that the outline closes without crossing itself.
          for (int k = int(endEdge.size()) - 1; k >= 0; --k) shape << endEdge[k];
          st.Canvas.polygon(shape, Fill{coloured ? DiagramColor(colour) : background}, tag);
          continue;
        }
        st.Canvas.polyline(startEdge, startPen, DrawTag{startRole, index, int8_t(d)});
        st.Canvas.polyline(endEdge, endPen, DrawTag{endRole, index, int8_t(d)});

        const int labelY = (yi0 + yi1) / 2;
        if (labelY > labelLimit) continue;
        auto makeLabel = [&](const QString& text, int region, bool arrow, DrawRole role) {
          TTimingsLabels& lab = AddTimingsLabel(column, labelList, labelX, text, labelY, st.LabelClip);
          lab.HAlign = d == 0 ? TextHAlign::Left : TextHAlign::Right;
          lab.Escapement = escapement;
          lab.FontRegion = uint8_t(region);
          lab.ColorIndex = DCBandSpeedLabel;
          lab.TrailingSymbol = arrow ? (d == 0 ? 174 : 172) : 0;
          lab.Tag = DrawTag{role, index, int8_t(d)};
        };
        // The speed label takes the place of one width label on the link, and the next repetition
        // can show the width. The all-clipped layer gets a single width label per call.
        if ((L.BandFlags & BFSpeeds) && layer == 0 && (set.Flags & BandSetStartsHere) && b == 0 &&
            !speedLabelPlaced) {
          makeLabel(FormatSpeed(speed), LFBandSpeed, true, DrawRole::BandSpeedLabel);
          speedLabelPlaced = true;
        } else if ((L.BandFlags & BFWidths) && (layer == 0 || !widthLabelPlaced)) {
          makeLabel(FormatBandWidthLabel(band), LFSplits, L.BandFlags & BFWidthArrow, DrawRole::BandWidthLabel);
          widthLabelPlaced = true;
        }
      }
    }
    // Later links are moved down by the travel time so far, which keeps a band level along the
    // road; whole cycles are dropped as they change nothing in a repeating picture.
    if (timeLocation && st.Cycle > 0) shift = std::fmod(shift + set.TravelTime, st.Cycle);
    renderHooks().progressStep();
  }
}

}  // namespace wl
