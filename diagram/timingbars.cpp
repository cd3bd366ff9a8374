/*
 * Draws the vertical signal bars of each intersection, one per arterial direction, and the
 * horizontal time markers behind or beside them. Time runs upward from PlotRect.bottom, so later
 * moments have smaller y values. Bars and ticks go straight to the canvas, while texts are queued
 * on the frame's columns through AddTimingsLabel. Split and volume labels may hold pointers into
 * the shared glyph table, so PrepareSplitGlyphs has to run before the bars are drawn, and the
 * table has to stay unchanged while those labels are in use.
 */
#include "diagram/timingbars.h"

#include "diagram/renderstate.h"
#include "diagram/splitglyphs.h"
#include "diagram/timingslabels.h"
#include "model/cyclechange.h"
#include "model/drivingside.h"
#include "model/movementnames.h"
#include "model/network.h"
#include "model/offsets.h"
#include "model/preferences.h"
#include "model/rings.h"
#include "platform/numeric.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace wl {

namespace {

// Seven is the highest number of places formatFixed keeps a map for.
int decimals(uint8_t d) { return std::min<int>(d, 7); }

// The two edges may come in either order: left 10, span 5 and edges 60 and 40 give the rectangle
// 10, 40, 15, 61.
FrameRectangle barRect(int left, int span, int top, int bottom) {
  // Bars include their lower edge pixel.
  return FrameRectangle{left, std::min(top, bottom), left + span, std::max(top, bottom) + 1};
}

// The cell grows with the resolution so that the hatching does not become too fine to see: 6
// pixels at 96 per inch, 9 at 300, 12 at 600.
int hatchCell(int pixelsPerInchX) { return pixelsPerInchX <= 200 ? 6 : pixelsPerInchX <= 300 ? 9 : 12; }

QString approachLetter(const ArterialParmRecord& arterial, const IntersectionRecord& rec, int approach) {
  const int name = ApproachDirectionName(EffectiveForwardOrientation(arterial, rec), approach);
  return QString(QChar::fromLatin1(OrientationNames[name][0]));
}

QString movementLetter(int movement) {
  const QString name = AdaptTextForDrivingSide(MovementName(movement), true);
  return name.isEmpty() ? QString() : name.left(1);
}

// With approach letter N and movement letter T, style 1 gives "NT " and style 2 "NBT "; other
// styles get no prefix.
QString letterPrefix(int style, const ArterialParmRecord& arterial, const IntersectionRecord& rec, int approach,
                     int movement) {
  if (style == 1) return approachLetter(arterial, rec, approach) + movementLetter(movement) + QLatin1Char(' ');
  if (style == 2)
    return approachLetter(arterial, rec, approach) + QLatin1Char('B') + movementLetter(movement) + QLatin1Char(' ');
  return QString();
}

}  // namespace

namespace {

// A value with a number of decimals (0 to 7). Every repaint labels mostly the
// same values, and formatting them costs more than finding them again.
QString formatFixed(double value, int places) {
  // One map per number of places, and one set per thread, so no lock is needed.
  thread_local std::array<std::unordered_map<uint64_t, QString>, 8> known;
  std::unordered_map<uint64_t, QString>& texts = known[size_t(std::clamp(places, 0, 7))];
  // Keying on the bits rather than the value makes a NaN findable again, which a comparison of
  // doubles would not; 0.0 and -0.0 get separate entries.
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  auto it = texts.find(bits);
  if (it != texts.end()) return it->second;
  // Dropping everything at 4096 entries bounds the memory. Callers hold their own QString copies,
  // so clearing does not affect them.
  if (texts.size() >= 4096) texts.clear();
  return texts.emplace(bits, QString::asprintf("%.*f", places, value)).first->second;
}

}  // namespace

// The factor is percent per display unit: at 1.25 percent per second, 25 percent is shown as 20.
QString FormatSplitValue(double percent, const CycleUnitFactors& units) {
  return formatFixed(SafeDiv(percent, units.SplitUnitToPercent), decimals(UnitPrefs.SplitDecimals));
}

QString FormatOffsetValue(double percent, const CycleUnitFactors& units) {
  return formatFixed(SafeDiv(percent, units.OffsetUnitToPercent), decimals(UnitPrefs.OffsetDecimals));
}

// Adds up the travel time from the end where the direction enters, the first intersection for 0
// and the last for 1, to the node, and returns it as a wrapped percentage of the cycle. The node
// at that end gets a sum of zero. A distance of 1100 at speed 30 comes to about 25 s, which at
// 1.25 percent per second is about 31.25 percent.
double TimeLocationShiftPercent(const TDiagramForm& diagram, const IntersectionLink& node, int direction, int plan,
                                double percentPerSecond) {
  const bool posted = diagram.FArterial.Directions[direction & 1].BandSpeed == BSPostedSpeed;
  auto speedOf = [&](const IntersectionLink& n, int approach) -> double {
    const IntersectionTimingRecord* t = n.Parameters().Timing(plan);
    // Speed 0 makes the loops below skip the link, which also avoids a division by zero.
    if (!t) return 0;
    return posted ? t->Approaches[approach].PostedSpeed : t->Approaches[approach].DesignSpeed;
  };
  double seconds = 0;
  if (direction == 0) {
    for (const IntersectionLink* n = diagram.FFirstIntersection; n && n != &node && n->Next; n = n->Next) {
      // A record's Distance belongs to the link from its predecessor. So this direction reads it
      // from the next node, and the other direction from the node itself.
      const double v = speedOf(*n, 0);
      if (v > 0) seconds += n->Next->Parameters().Record.Distance / v;
    }
  } else {
    for (const IntersectionLink* n = diagram.FLastIntersection; n && n != &node && n->Previous; n = n->Previous) {
      const double v = speedOf(*n, 1);
      if (v > 0) seconds += n->Parameters().Record.Distance / v;
    }
  }
  return WrappedPercent(seconds * 0.681818 * percentPerSecond);
}

// Draws the two bars of one node and queues their labels. For each direction it asks for the ring
// holding that arterial approach, finds the element the green starts with, and repeats the ring
// upward until the plot is filled. It draws nothing without timing for the current plan or without
// a positive cycle.
void DrawSignalTimingBars(RenderState& st, const IntersectionLink& node, int16_t index) {
  const DiagramFrame& fr = st.Frame;
  const TIntersectionParameters& ip = node.Parameters();
  const IntersectionRecord& rec = ip.Record;
  const IntersectionTimingRecord* timing = ip.Timing(st.Plan);
  if (!timing || st.Cycle <= 0) return;
  const ArterialParmRecord& arterial = st.Diagram.ArterialParms();
  const LayoutOptionsRecord& L = LayoutPrefs;
  const bool timeLocation = st.Diagram.FDiagramParms.DiagramType == DTTimeLocation;

  const double C = st.Cycle;
  // From here percentages refer to this intersection's own cycle, while the frame's refer to the
  // network cycle. With C = 100 and f = 0.5, p is 2 percent per second, 4 pixels per network
  // percent become 2, and a span of 250 percent becomes 500.
  const double f = AdjustedCycleFactor(timing->AdjustedCycle);
  const double p = SafeDiv(100.0, C * f);    // percent of this cycle per second
  const double ppp = fr.PixelsPerPercent * f;
  const double plotPercent = SafeDiv(fr.PercentSpanned, f);
  if (p <= 0 || ppp <= 0) return;
  const CycleUnitFactors units = CycleUnitFactorsFor(timing->AdjustedCycle);

  int first = 0, second = 2;
  PickRingOneApproaches(rec, *timing, first, second);
  // The side-street approach that shares a ring with arterial approach 0. If ring one holds
  // approach 1 instead, approach 0 is in the other ring and pairs with the opposite side street.
  // For example, first 2 and second 1 give the opposite of 2.
  int partner;
  if (second == 0)
    partner = first;
  else if (first == 1)
    partner = OppositeApproach[second & 3];
  else if (second == 1)
    partner = OppositeApproach[first & 3];
  else
    partner = second;

  DiagramColumn& column = st.Frame.Columns[size_t(index)];
  const int x = column.X;
  const int gap = fr.BarGap;
  // The offset tick goes to the side with more room.
  const double own = &node == st.Diagram.FFirstIntersection ? fr.FirstDistance : double(rec.Distance);
  const bool tickLeft = !node.Next || own > double(node.Next->Parameters().Record.Distance);
  // With x = 100 and a gap of 4, a left tick runs from 91 to 83 and a right one from 109 to 117,
  // outside the bars at 96 and 104.
  const int tickX0 = tickLeft ? x - 2 * gap - 1 : x + 2 * gap + 1;
  const int tickX1 = tickLeft ? tickX0 - 2 * gap : tickX0 + 2 * gap;
  const int tickList = tickLeft ? 0 : 1;

  const QColor labelColor = DiagramColor(DCSplitOffsetLabel);
  const bool showSplits = L.SplitFlags & SPShow;
  const bool showVolumes = L.VolumeFlags & VFShow;
  bool offsetDone = false;

  // The partner flips in the loop header, so that it stays in step with d even when a direction is
  // skipped by continue.
  for (int d = 0; d < 2; ++d, partner = OppositeApproach[partner & 3]) {
    const int ringPartner = partner;
    if (ClassifyMovement(arterial, rec, *timing, MVThrough, d) != MDControlled) continue;
    // A through movement that holds practically the whole cycle gets no bar.
    if (timing->Approaches[d].Splits[MVThrough].Split > 99.9f) continue;

    const int barX = d == 1 ? x + gap : x - gap;
    const int labelX = d == 1 ? x + 2 * gap + 1 : x - 2 * gap;
    const TextHAlign align = d == 1 ? TextHAlign::Left : TextHAlign::Right;
    const int list = d == 1 ? 1 : 0;
    int barLeft = barX, barSpan = 1;
    if (st.BarsAsRectangles) {
      // The rectangle is centred on barX: a width of 6 spans 7 pixels, from 3 to the left of it.
      barLeft -= fr.BarWidth / 2;
      barSpan = fr.BarWidth + 1;
    }
    double s = 0;
    if (timeLocation) {
      // Each direction is shifted by its travel time and confined to its own rectangle; the clip
      // is put back after the loop.
      s = TimeLocationShiftPercent(st.Diagram, node, d, st.Plan, p);
      st.clipTo(fr.SplitDirectionRects[d]);
    }

    if (!offsetDone && L.OffsetPlacement == OPAtReferencePoints && !timeLocation) {
      // The tick is drawn once per node, by the first direction that gets this far, and before the
      // frame test below, which concerns only the bar.
      offsetDone = true;
      double o = timing->Offset;
      // A cycle start right at the bottom edge is marked a cycle higher.
      const double at = o < 1 ? o + 100 : o;
      const int y = fr.PlotRect.bottom - RoundPixel(at * ppp);
      st.Canvas.line(QPoint(tickX0, y), QPoint(tickX1, y), Stroke{labelColor, fr.PenWidthY, Qt::SolidLine},
                     DrawTag{DrawRole::OffsetTick, index, int8_t(d)});
      QString text = L.LabelOffsetsOS ? QStringLiteral("OS:") : QString();
      // The text keeps the real offset even where the tick was raised: 0.4 is drawn at 100.4 but
      // labelled from 0.4.
      text += FormatOffsetValue(o, units);
      if (L.ShowOffsetUnits) text += QLatin1Char(' ') + QString::fromLatin1(UnitPrefs.OffsetUnit == 1 ? "sec" : "%");
      TTimingsLabels& lab = AddTimingsLabel(column, tickList, tickX1, text, y, st.LabelClip);
      lab.HAlign = tickLeft ? TextHAlign::Right : TextHAlign::Left;
      lab.Fixed = true;
      lab.FontRegion = LFSplits;
      lab.ColorIndex = DCSplitOffsetLabel;
      lab.Tag = DrawTag{DrawRole::OffsetLabel, index, int8_t(d)};
    }

    if (!(fr.FrameRect.left < barX && barX <= fr.FrameRect.right)) continue;

    // Starts a whole cycle early, so that an element already running at the bottom edge of the
    // plot is drawn too.
    double g = GreenStartOffsetPercent(arterial, rec, *timing, true, d, C) - 100 - s;
    int boundary = 0;
    const SequenceOfMovements seq = BuildRingMovementSequence(arterial, rec, *timing, boundary, ringPartner, d);
    if (seq.empty()) continue;
    const int n = int(seq.size());
    // The element that begins at g: the first arterial through or the first element that is not a
    // plain phase, such as a concurrent left. Without either it is the first side-street element,
    // and failing that the last one. A wrong start would shift the whole bar against its offset.
    int k = -1;
    for (int i = 0; i < n && k < 0; ++i)
      if ((seq[size_t(i)].Approach <= 1 && seq[size_t(i)].Movement == MVThrough) || seq[size_t(i)].Kind != MSPhase)
        k = i;
    for (int i = 0; i < n && k < 0; ++i)
      if (seq[size_t(i)].Approach >= 2) k = i;
    if (k < 0) k = n - 1;
    double total = 0;
    for (const MovementSequenceElement& e : seq) total += e.Split;
    // A ring without any length would never advance g; written this way, the test also rejects a
    // NaN sum.
    if (!(total > 0)) continue;

    // Per element of the ring, bit 2 records that its split is labelled and bit 4 that its volume
    // is, for the options that label one cycle only.
    std::vector<uint8_t> marks(size_t(n), 0);
    // Rounds of the ring narrower than a pixel add nothing visible; a bound
    // keeps damaged splits from running away.
    const long long maxSteps = (long long)n * (fr.PlotRect.height() + 4);
    for (long long step = 0; step < maxSteps; ++step, k = (k + 1) % n) {
      const MovementSequenceElement& e = seq[size_t(k)];
      // Each element starts exactly where the last one ended. Pixels are rounded from these
      // running percentages, so rounding errors do not add up.
      const double start = g, end = g + e.Split;
      g = end;
      const int y0 = fr.PlotRect.bottom - RoundPixel(start * ppp);
      const int y1 = fr.PlotRect.bottom - RoundPixel(end * ppp);
      const bool arterialElement = e.Approach <= 1;
      const DrawTag tag{DrawRole::BarRed, index, int8_t(d)};

      // Keeps a piece from reaching below the start of its element. With y0 = 100, y1 = 95 and 8
      // pixels of clearance, the green would end at 103 and is dropped, and the yellow is cut off
      // at 100.
      auto paint = [&](int top, int bottom, const Fill& fill, DrawRole role) {
        if (top > y0) return;
        bottom = std::min(bottom, y0);
        DrawTag t = tag;
        t.Role = role;
        if (st.BarsAsRectangles)
          st.Canvas.fillRect(barRect(barLeft, barSpan, top, bottom), fill, t);
        else
          st.Canvas.line(QPoint(barX, bottom), QPoint(barX, top),
                         Stroke{fill.Color, fr.PenWidthX, role == DrawRole::BarDualLeft ? Qt::DashLine : Qt::SolidLine},
                         t);
      };

      if (arterialElement && e.Kind == MSConcurrentLeft) {
        paint(y1, y0,
              Fill{DiagramColor(DCDualLeftTime), hatchCell(fr.PixelsPerInchX), DiagramColor(DCBackground)},
              DrawRole::BarDualLeft);
      } else if (arterialElement && e.Movement == MVThrough && e.Kind == MSPhase) {
        const PhaseMovementRecord& m = rec.Approaches[e.Approach].Movements[MVThrough];
        // Clearance comes last in time and so lies at the top: all-red from y1 down, yellow below
        // it, and green in what remains. Yellow and all-red are in seconds, hence the other scale.
        const int greenTop = y1 + RoundPixel((double(m.Yellow) + m.AllRed) * fr.PixelsPerSecond);
        const int yellowTop = y1 + RoundPixel(double(m.AllRed) * fr.PixelsPerSecond);
        if (st.GreenDiffersFromBackground) paint(greenTop, y0, Fill{DiagramColor(DCGreenTime)}, DrawRole::BarGreen);
        paint(yellowTop, greenTop, Fill{DiagramColor(DCYellowTime)}, DrawRole::BarYellow);
        paint(y1, yellowTop, Fill{DiagramColor(DCRedTime)}, DrawRole::BarRed);
      } else if (e.Movement == MVPedestrian && e.Kind == MSPhase) {
        paint(y1, y0, Fill{DiagramColor(DCPedestrianTime)}, DrawRole::BarPedestrian);
      } else {
        // Whatever is left stops the arterial through movement: protected lefts, side-street
        // phases and fillers.
        paint(y1, y0, Fill{DiagramColor(DCRedTime)}, DrawRole::BarRed);
      }

      const int labelY = (y0 + y1) / 2;
      // An element that began below the plot is not labelled, since its midpoint may lie outside.
      const bool labelable = e.Kind != MSFiller && e.Split > 0 && y0 <= fr.PlotRect.bottom;
      // Side-street elements need their own flag, but pedestrian phases are labelled without it.
      if (showSplits && labelable && (arterialElement || e.Movement == MVPedestrian || (L.SplitFlags & SPSideStreet)) &&
          (!(L.SplitFlags & SPOneCycle) || !(marks[size_t(k)] & 2))) {
        const PhaseMovementRecord& m = rec.Approaches[e.Approach].Movements[e.Movement & 3];
        // The split is a percentage and the clearances are seconds, so p converts them. A split of
        // 30 at p = 1.25, with 4 s of yellow and 1 s of all-red, shows 28.75 without all-red and
        // 23.75 without both.
        double value = e.Split;
        if (L.SplitValueShown == 1)
          value -= m.AllRed * p;
        else if (L.SplitValueShown == 2)
          value -= (double(m.Yellow) + m.AllRed) * p;
        QString text;
        const TSplitArrow* glyph = nullptr;
        bool phase = false;
        switch (L.SplitLabelStyle) {
          case 0: glyph = &SplitGlyph(GlyphRowOfMovement(e.Movement), e.Approach); break;
          case 3:
            text = QString::asprintf("%d ", int(m.PhaseNumber));
            phase = true;
            break;
          default: text = letterPrefix(L.SplitLabelStyle, arterial, rec, e.Approach, e.Movement); break;
        }
        text += FormatSplitValue(value, units) + st.SplitUnitSuffix;
        // MinimumSplit is in seconds and has to become a percentage before it is formatted like
        // the split.
        if (L.SplitFlags & SPMinimum)
          text += QStringLiteral(", ") + FormatSplitValue(m.MinimumSplit * p, units) + st.SplitUnitSuffix;
        TTimingsLabels& lab = AddTimingsLabel(column, list, labelX, text, labelY, st.LabelClip);
        lab.HAlign = align;
        lab.Glyph = glyph;
        lab.PhaseSymbol = phase;
        lab.FontRegion = LFSplits;
        lab.ColorIndex = DCSplitOffsetLabel;
        lab.Tag = DrawTag{DrawRole::SplitLabel, index, int8_t(d)};
        marks[size_t(k)] |= 2;
      }
      if (showVolumes && labelable && (arterialElement || (L.VolumeFlags & VFSideStreet)) &&
          (e.Movement == MVThrough || e.Movement == MVLeft) &&
          (!(L.VolumeFlags & VFOneCycle) || !(marks[size_t(k)] & 4))) {
        const bool oppositeHasNoLeft =
            timing->Approaches[OppositeApproach[e.Approach & 3]].LeftTurnPhasing == LTPNone;
        // The step decides which lane groups are labelled. With a step of 2, a through phase shows
        // 0 and 2 and a left phase only 1; with a step of 1, they show 0, 1, 2 and 1, 2.
        for (int lg = e.Movement == MVThrough ? 0 : 1; lg <= 2; lg += oppositeHasNoLeft ? 1 : 2) {
          QString text;
          const TSplitArrow* glyph = nullptr;
          if (L.VolumeLabelStyle == 0)
            glyph = &SplitGlyph(GlyphRowOfLaneGroup(lg), e.Approach);
          else
            text = letterPrefix(L.VolumeLabelStyle, arterial, rec, e.Approach, e.Movement);
          text += QString::number(timing->Approaches[e.Approach].Volumes[lg].Volume) + st.VolumeUnitSuffix;
          TTimingsLabels& lab = AddTimingsLabel(column, list, labelX, text, labelY, st.LabelClip);
          lab.HAlign = align;
          lab.Glyph = glyph;
          lab.FontRegion = LFSplits;
          lab.ColorIndex = DCSplitOffsetLabel;
          lab.Tag = DrawTag{DrawRole::VolumeLabel, index, int8_t(d)};
        }
        marks[size_t(k)] |= 4;
      }

      // The test comes after drawing, so the element that crosses the top edge is still painted.
      if (end > plotPercent) break;
    }
  }
  // Later drawing relies on the whole plot being open again.
  if (timeLocation) st.clipTo(fr.PlotRect);
}

// Draws a line across the frame at each full network cycle; a span of 250 percent gets lines at 0,
// 100 and 200.
void DrawTimeZeroLines(RenderState& st) {
  const DiagramFrame& fr = st.Frame;
  const LayoutOptionsRecord& L = LayoutPrefs;
  // Devices that cannot draw wide styled lines get a width of 1 pixel.
  const int width = st.Device.WideStyledLines ? std::max(1, RoundPixel(fr.PixelsPerInchY * L.TimeZeroLineWidth)) : 1;
  const Stroke pen{DiagramColor(DCTimeMarkers), width, L.TimeMarkerStyle == 0 ? Qt::DashLine : Qt::SolidLine};
  // The extra pixel of tolerance keeps a line that falls right on the top edge.
  for (int k = 0; k * 100.0 < fr.PercentSpanned + fr.PercentPerPixel; ++k) {
    const int y = fr.PlotRect.bottom - RoundPixel(k * 100.0 * fr.PixelsPerPercent);
    st.Canvas.line(QPoint(fr.FrameRect.left, y), QPoint(fr.FrameRect.right, y), pen, DrawTag{DrawRole::TimeZeroLine});
  }
}

// Draws the major and minor second marks, either as grid lines across the frame or as ticks
// pointing inward from both edges of the plot, and queues the texts of the major ones.
void DrawCycleTimeMarks(RenderState& st) {
  const DiagramFrame& fr = st.Frame;
  const LayoutOptionsRecord& L = LayoutPrefs;
  const bool grid = L.TimeMarkerStyle == 1;
  auto widthOf = [&](float inches) {
    return st.Device.WideStyledLines ? std::max(1, RoundPixel(fr.PixelsPerInchY * inches)) : 1;
  };
  const Stroke major{DiagramColor(DCTimeMarkers), widthOf(grid ? L.MajorGridWidth : L.MajorTickWidth),
                     grid ? Qt::DotLine : Qt::SolidLine};
  const Stroke minor{DiagramColor(DCTimeMarkers), widthOf(grid ? L.MinorGridWidth : L.MinorTickWidth),
                     Qt::SolidLine};
  const int minorSeconds = MinorMarkSeconds();
  const int minorLength = 3 * fr.BarWidth / 2;
  // Major ticks are longer only when there are minor ones to tell apart: a bar width of 7 gives
  // minor ticks of 10 and major ticks of 15 pixels.
  const int majorLength = minorSeconds > 0 ? 3 * minorLength / 2 : minorLength;

  auto mark = [&](int y, const Stroke& pen, int length, DrawRole role) {
    if (grid) {
      st.Canvas.line(QPoint(fr.FrameRect.left, y), QPoint(fr.FrameRect.right, y), pen, DrawTag{role});
    } else {
      st.Canvas.line(QPoint(fr.PlotRect.left, y), QPoint(fr.PlotRect.left + length, y), pen, DrawTag{role});
      st.Canvas.line(QPoint(fr.PlotRect.right - length, y), QPoint(fr.PlotRect.right, y), pen, DrawTag{role});
    }
  };

  const int perMark = L.SecondsPerMark;
  const double limit = fr.SecondsSpanned + fr.SecondsPerPixel;
  // Marks closer than a pixel apart would only blacken the plot.
  if (perMark > 0 && perMark * fr.PixelsPerSecond >= 0.5) {
    const DiagramTimingPlanRecord* plan = CurrentPlanLayout(st.Diagram);
    int labelSize = 0;
    if (plan && plan->VerticalScale > 0) {
      // Scales the text with the spacing of the marks: 10 s at a vertical scale of 50 gives 6. The
      // result is used only if it is smaller than the split font's size; otherwise 0 is passed on.
      labelSize = RoundPixel(perMark * 30.0 / plan->VerticalScale);
      if (labelSize >= st.Fonts.record(LFSplits).Size) labelSize = 0;
    }
    std::vector<DiagramColumn>& columns = st.Frame.Columns;
    auto within = [&](const DiagramColumn& c) { return c.X >= fr.FrameRect.left && c.X <= fr.FrameRect.right; };
    // The labels may use the full frame width, beyond the plot's sides, but not the space above or
    // below the plot.
    const FrameRectangle labelClip{fr.FrameRect.left, fr.PlotRect.top, fr.FrameRect.right, fr.PlotRect.bottom};
    for (long long i = 0; double(i) * perMark < limit; ++i) {
      // Multiplying the index instead of adding up steps keeps the marks free of accumulated
      // error.
      const double t = double(i) * perMark;
      const int y = fr.PlotRect.bottom - RoundPixel(t * fr.PixelsPerSecond);
      mark(y, major, majorLength, DrawRole::MajorMark);
      if (!L.LabelTimeMarkers) continue;
      const QString text = QString::number(RoundPixel(t)) + QLatin1Char('s');
      auto add = [&](DiagramColumn& c, int list, int x, TextHAlign align) {
        TTimingsLabels& lab = AddTimingsLabel(c, list, x, text, y, labelClip);
        lab.HAlign = align;
        lab.VAlign = TextVAlign::Bottom;
        lab.Fixed = true;
        lab.FontRegion = LFSplits;
        lab.ColorIndex = DCTimeMarkers;
        lab.FontSize = labelSize;
        lab.Tag = DrawTag{DrawRole::TimeMarkLabel};
      };
      if (columns.empty()) continue;
      // Labels need a column to hang on, so the left ones go to the first column and the right
      // ones to the last, and a column outside the frame gets none. A single column takes both.
      if (within(columns.front())) add(columns.front(), 0, fr.FrameRect.left, TextHAlign::Left);
      if (within(columns.back())) add(columns.back(), 1, fr.FrameRect.right, TextHAlign::Right);
    }
  }
  if (minorSeconds > 0 && minorSeconds * fr.PixelsPerSecond >= 0.5) {
    for (long long i = 0; double(i) * minorSeconds < limit; ++i) {
      const double t = double(i) * minorSeconds;
      if (perMark > 0) {
        // Skips a minor mark that falls on a major one, where it would be drawn over it. With
        // majors every 10 s and minors every 5, 15 is 5 s away from its nearest major and is
        // drawn, while 20 is left out.
        const double nearest = std::round(t / perMark) * perMark;
        if (std::fabs(t - nearest) < 0.3 * fr.SecondsPerPixel) continue;
      }
      mark(fr.PlotRect.bottom - RoundPixel(t * fr.PixelsPerSecond), minor, minorLength, DrawRole::MinorMark);
    }
  }
}

}  // namespace wl
