/*
 * Turns one GPS fix, or one clock time, into pixel positions and texts on an arterial diagram,
 * without painting anything. A fix goes through ArteryPlacement::Locate to a link, a point and a
 * time; from these come the marker's box, the panel, the heading line with its glyph and last the
 * arrival code for the next signal's through green. Direction and glyph carry over between fixes
 * in GPSMarkerMemory, so the Memory of one result has to be handed to the next call. The timer
 * line shares the folding of times and the panel's fallback place with the marker.
 */
#include "diagram/gpsmarker.h"

#include "model/network.h"
#include "model/offsets.h"
#include "model/tables.h"
#include "platform/numeric.h"

#include <QLocale>
#include <cmath>

namespace wl {

namespace {

// The position in a period: x - floor(x), so that a time before the
// synchronisation counts back from the end of the cycle.
double PeriodicFrac(double x) { return x - std::floor(x); }


}  // namespace

QString CycleSecondsText(double seconds, double cycle) {
  // The negated comparison also turns away a NaN cycle. A time before the synchronisation folds
  // back: -5 s in a 90 s cycle reads "85 sec".
  if (!(cycle > 0) || !std::isfinite(seconds)) return QString();
  const double inCycle = PeriodicFrac(seconds / cycle) * cycle;
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  return locale.toString(qlonglong(std::nearbyint(inCycle))) + QStringLiteral(" sec");
}

int PanelLeftBesideTimerX(const DiagramFrame& frame, int panelWidth, int paintBoxWidth) {
  // With TimerPanelX 500 and an 80 pixel panel the left edge is 544 if the paint box reaches 624;
  // otherwise it is 460, which centres the panel on TimerPanelX.
  const int right = frame.TimerPanelX + panelWidth / 2 + 4;
  if (right + panelWidth <= paintBoxWidth) return right;
  return right - panelWidth - 4;
}

int GPSArrivalCode(const TDiagramForm& diagram, const GPSFixLocation& location, double speed,
                   double secondsSinceSynch, double planCycle, double toleranceSeconds) {
  const IntersectionLink* start = location.Link;
  if (!start || !location.Between || !start->Next) return ArrivalNone;
  if (!(speed > 5 * MetresPerSecondPerMph) || !std::isfinite(secondsSinceSynch)) return ArrivalNone;
  const bool reverse = location.Reverse;
  const IntersectionLink* downstream = reverse ? start : start->Next;
  // A link's length is stored with the later of its two intersections, so it is read from
  // start->Next in both directions, while location.Distance counts from start.
  const double linkLength = start->Next->Parameters().Record.Distance;
  const double remaining = reverse ? location.Distance : linkLength - location.Distance;
  const IntersectionTimingRecord* timing = downstream->Parameters().Timing(CurrentPlanIndex());
  if (!timing || !(planCycle > 0)) return ArrivalNone;
  const double cycle = AdjustedCycleFactor(timing->AdjustedCycle) * planCycle;
  if (!(cycle > 0)) return ArrivalNone;
  double arrival = (remaining * MetresPerFoot / speed + secondsSinceSynch) * 100.0 / cycle;
  WrapPercent(arrival);
  const int d = reverse ? 1 : 0;
  const double g = ThroughStartOffsetPercent(diagram.ArterialParms(), downstream->Parameters().Record, *timing, true,
                                             d, planCycle);
  // Into g - 100 .. g.
  while (arrival > g) arrival -= 100;
  while (arrival <= g - 100) arrival += 100;
  // Times here are percentages of the intersection's own cycle. A tolerance of 2 s in an 80 s
  // cycle gives m = 2.5; with green starting at g = 30, an arrival at 28 is just before it, and
  // one at 31, folded to -69, is just after it.
  const double m = toleranceSeconds * 100.0 / cycle;
  int code = ArrivalNone;
  if (g - arrival < m)
    code = ArrivalBeforeGreenStart;
  else if (arrival + 100 - g < m)
    code = ArrivalAfterGreenStart;
  const double greenEnd = g + timing->Approaches[d].Splits[MVThrough].Split;
  // An arrival inside the green moves up one cycle to be measured against its end. The tests below
  // come second, so in a very short green the end's code replaces the start's.
  if (arrival + 100 < greenEnd) arrival += 100;
  if (greenEnd - arrival < m)
    code = ArrivalBeforeGreenEnd;
  else if (arrival + 100 - greenEnd < m)
    code = ArrivalAfterGreenEnd;
  return code;
}

bool PlaceGPSMarker(const TDiagramForm& diagram, const DiagramFrame& frame, const GPSMarkerInputs& inputs,
                    GPSMarkerPlace& place) {
  return PlaceGPSMarker(diagram, ArteryPlacement(diagram, frame), frame, inputs, place);
}

bool PlaceGPSMarker(const TDiagramForm& diagram, const ArteryPlacement& artery, const DiagramFrame& frame,
                    const GPSMarkerInputs& inputs, GPSMarkerPlace& place) {
  place = GPSMarkerPlace{};
  // Copied before the first return, so a fix that cannot be placed still passes the earlier
  // direction and glyph on.
  place.Memory = inputs.Memory;
  const bool onLink = artery.Locate(inputs.Fix, place.Location);
  // Without a span of at least one second the fix has no place in time.
  if (!(frame.WholeCyclesSeconds >= 1) || !std::isfinite(inputs.Fix[5])) return false;
  const GPSFixLocation& at = place.Location;
  const double cycle = frame.Cycle;
  place.PanelText = CycleSecondsText(at.Time, cycle);
  const int w = frame.ColumnHalfSpan;
  const int panelWidth = inputs.PanelWidth;
  const int boxWidth = inputs.PaintBox.width();
  place.MarkerRect.top = at.Y - w;
  place.MarkerRect.bottom = at.Y + w;
  place.MarkerRect.left = place.MarkerRect.right = at.X;
  if (!onLink || !at.Link) {
    place.Location.Link = nullptr;
    place.PanelLeft = PanelLeftBesideTimerX(frame, panelWidth, boxWidth);
    return true;
  }
  place.MarkerRect.left = at.X - w;
  place.MarkerRect.right = at.X + w;
  const double speedValue = inputs.Fix[3];
  const double speed = std::isfinite(speedValue) ? speedValue : 0.0;
  // Below this speed the remembered direction stays, so a standing vehicle does not swing the
  // panel and the heading line round.
  if (speed > 1.5) place.Memory.Reverse = at.Reverse;
  const bool reverse = place.Memory.Reverse;

  // The panel: behind a car going forward when there is room, else ahead.
  const int leftOfMarker = place.MarkerRect.left - panelWidth - 4;
  const int rightOfMarker = place.MarkerRect.right + 5;
  const bool roomLeft = leftOfMarker >= 0;
  const bool fitsRight = rightOfMarker + panelWidth <= boxWidth;
  // In an 800 pixel box with an 80 pixel panel, a marker spanning 20 to 40 gets its panel at 45,
  // as -64 leaves no room on the left.
  place.PanelLeft = ((!reverse && roomLeft) || !fitsRight) ? leftOfMarker : rightOfMarker;
  const int panelCentre = place.PanelLeft + panelWidth / 2;
  if (panelCentre < 0 || panelCentre > boxWidth) place.PanelLeft = PanelLeftBesideTimerX(frame, panelWidth, boxWidth);

  // The heading line, sloped as the car's trajectory would be.
  double dx = 0, dy = w;
  if (speed > 0.02) {
    // Pixels of time per pixel of distance at this speed. The larger component becomes w: r = 0.5
    // gives (w, w/2) and r = 2 gives (w/2, w).
    const double r = frame.BandSlopeFactor * MetresPerSecondPerMph / speed;
    if (std::fabs(r) <= 1) {
      dx = w;
      dy = w * r;
    } else {
      dx = w / r;
      dy = w;
    }
    if (reverse) dx = -dx;
  }
  const double length = std::hypot(dx, dy);
  // Leaves the line's ends two pixels inside the circle; a radius of 2 or less gives a line of no
  // length.
  const double scale = length > 0 && w > 2 ? (w - 2) / length : 0.0;
  const int sx = RoundPixel(dx * scale), sy = RoundPixel(dy * scale);
  const QPoint c(at.X, at.Y);
  place.HeadingLine = QLine(c.x() - sx, c.y() + sy, c.x() + sx, c.y() - sy);

  // The glyph faces the way the heading line goes; a vertical line keeps the
  // last one, or faces into the drawing.
  if (sx > 0)
    place.Memory.Glyph = MarkerGlyph::Right;
  else if (sx < 0)
    place.Memory.Glyph = MarkerGlyph::Left;
  else if (place.Memory.Glyph == MarkerGlyph::None)
    place.Memory.Glyph = at.X < boxWidth / 2 ? MarkerGlyph::Right : MarkerGlyph::Left;

  place.ArrivalCode =
      GPSArrivalCode(diagram, at, speed, inputs.Fix[5], cycle, inputs.ArrivalToleranceSeconds);
  return true;
}

CycleTimerPlace MoveCycleTimerLine(const DiagramFrame& frame, double synchronisation, double now, bool showPanel,
                                   QSize paintBox, QSize panelSize) {
  CycleTimerPlace place;
  const double span = frame.WholeCyclesSeconds;
  if (!(synchronisation > 0) || !(span >= 1) || !std::isfinite(now)) return place;
  const double seconds = (now - synchronisation) * 86400.0;
  // The small addition lets a time that rounding left a hair short of a full span count as the
  // start of the next one, so the line does not jump to the far end.
  const double e = PeriodicFrac(seconds / span + 0.0001) * span;
  place.Placed = true;
  place.LineY = frame.PlotRect.bottom - RoundPixel(e * frame.PixelsPerSecond);
  place.PanelText = CycleSecondsText(e, frame.Cycle);
  place.PanelShown = showPanel && !place.PanelText.isEmpty();
  int top = place.LineY;
  if (top + panelSize.height() > paintBox.height()) top = place.LineY - panelSize.height();
  place.PanelPos = QPoint(PanelLeftBesideTimerX(frame, panelSize.width(), paintBox.width()), top);
  return place;
}

}  // namespace wl
