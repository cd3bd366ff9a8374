// The live vehicle marker worked out without painting: where the marker, its
// heading line and the GPS offset panel go for fixes along and beside a
// straight east-west arterial, the arrival warnings against the next
// signal's green, and the cycle timer line for a clock time.
#include "gpsmarkertestsupport.h"

#include <QLocale>

namespace wl {
namespace {

using GPSMarkerTest = test::GPSMarkerArteryTest;
using test::East;
using test::Mph;
using test::West;

TEST_F(GPSMarkerTest, TheFrameIsTheOneTheTablesAssume) {
  ASSERT_TRUE(frame.Valid);
  EXPECT_EQ(column(0), 96);
  EXPECT_EQ(column(1), 288);
  EXPECT_EQ(column(3), 672);
  EXPECT_EQ(frame.ColumnHalfSpan, 5);
  EXPECT_EQ(frame.TimerPanelX, 192);
  EXPECT_DOUBLE_EQ(frame.WholeCyclesSeconds, 100.0);
  EXPECT_DOUBLE_EQ(frame.PixelsPerSecond, 1.92);
  // A line rising one pixel per pixel: 3.048 m/s.
  EXPECT_NEAR(frame.BandSlopeFactor * Mph, 3.048, 1e-5);
  // Through green starts at 0 % both ways.
  for (IntersectionLink* n : artery->Nodes)
    for (int d = 0; d < 2; ++d)
      EXPECT_NEAR(WrappedPercent(ThroughStartOffsetPercent(artery->Diagram->ArterialParms(), n->Parameters().Record,
                                                           *n->Parameters().Timing(0), true, d, 100.0) + 0.5),
                  0.5, 1e-4);
}

TEST_F(GPSMarkerTest, MarkerHeadingLineAndPanelForFixesAlongAndBesideTheLinks) {
  ASSERT_TRUE(frame.Valid);
  const int bottom = frame.PlotRect.bottom;
  enum Panel { BesideTimer, LeftOfMarker, RightOfMarker };
  struct Case {
    const char* name;
    double east, north, speed, heading;
    GPSMarkerMemory before;
    int width = 768;
    // Expected: the marker's centre x (-1: no marker), the heading line's
    // half (dx, dy) with y up, the panel, the direction kept.
    int x;
    int dx, dy;
    Panel panel;
    bool reverse;
    MarkerGlyph glyph;
  };
  const GPSMarkerMemory none{};
  const GPSMarkerMemory reversed{true, MarkerGlyph::Left};
  const Case cases[] = {
      // r = 3.048 / 10 = 0.3048: (5, 1.524) scaled to 3 pixels.
      {"forward, |r| <= 1", 500, 0, 10, East, none, 768, 192, 3, 1, LeftOfMarker, false, MarkerGlyph::Right},
      {"beside the link", 500, 300, 10, East, none, 768, 192, 3, 1, LeftOfMarker, false, MarkerGlyph::Right},
      {"reverse, |r| <= 1", 500, 0, 10, West, none, 768, 192, -3, 1, RightOfMarker, true, MarkerGlyph::Left},
      // r = 3.048 / 2 = 1.524: (3.28, 5) scaled.
      {"forward, |r| > 1", 1500, 0, 2, East, none, 768, 288 + 96, 2, 3, LeftOfMarker, false, MarkerGlyph::Right},
      {"at 0.02 m/s vertical", 500, 0, 0.02, East, none, 768, 192, 0, 3, LeftOfMarker, false, MarkerGlyph::Right},
      {"vertical keeps the glyph", 500, 0, 0, West, reversed, 768, 192, 0, 3, RightOfMarker, true, MarkerGlyph::Left},
      // Below 1.5 m/s the last direction holds, heading line and panel too.
      {"slow keeps reverse", 500, 0, 1.0, East, reversed, 768, 192, -1, 3, RightOfMarker, true, MarkerGlyph::Left},
      {"fast ends reverse", 500, 0, 1.6, East, reversed, 768, 192, 1, 3, LeftOfMarker, false, MarkerGlyph::Right},
      // 400 ft beyond either end: on the end link; no room for the panel
      // behind the car at the left edge, none ahead at the right one.
      {"beyond the first", -400, 0, 10, East, none, 768, 96 - 77, 3, 1, RightOfMarker, false, MarkerGlyph::Right},
      {"beyond the last", 3400, 0, 10, West, none, 768, 672 + 77, -3, 1, LeftOfMarker, true, MarkerGlyph::Left},
      // A panel that would lie more than half outside goes beside the timer place.
      {"panel outside", 500, 0, 10, East, none, 60, 192, 3, 1, BesideTimer, false, MarkerGlyph::Right},
      // Too far from every link (tolerance 700 ft): no marker.
      {"too far", 500, 800, 10, East, none, 768, -1, 0, 0, BesideTimer, false, MarkerGlyph::None},
      {"moving across the links", 500, 0, 10, 0.0, none, 768, -1, 0, 0, BesideTimer, false, MarkerGlyph::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GPSMarkerInputs in = inputs(fixAt(c.east, c.north, c.speed, c.heading, 30), c.before);
    in.PaintBox.setWidth(c.width);
    GPSMarkerPlace place;
    ASSERT_TRUE(PlaceGPSMarker(*artery->Diagram, frame, in, place));
    // 30 s into the cycle (30.01 with the nudge): 58 pixels up.
    const int y = bottom - 58;
    EXPECT_EQ(place.MarkerRect.top, y - 5);
    EXPECT_EQ(place.MarkerRect.bottom, y + 5);
    EXPECT_EQ(place.PanelText, QStringLiteral("30 sec"));
    if (c.x < 0) {
      EXPECT_FALSE(place.hasMarker());
      EXPECT_EQ(place.Location.Link, nullptr);
      EXPECT_EQ(place.ArrivalCode, 0);
    } else {
      ASSERT_TRUE(place.hasMarker());
      EXPECT_EQ(place.MarkerRect.left, c.x - 5);
      EXPECT_EQ(place.MarkerRect.right, c.x + 5);
      EXPECT_EQ(place.HeadingLine, QLine(c.x - c.dx, y + c.dy, c.x + c.dx, y - c.dy));
    }
    EXPECT_EQ(place.Memory.Reverse, c.reverse);
    EXPECT_EQ(place.Memory.Glyph, c.glyph);
    switch (c.panel) {
      case BesideTimer: {
        // Right of the timer place when it fits, else left of it.
        const int right = 192 + 40 + 4;
        EXPECT_EQ(place.PanelLeft, right + 80 <= c.width ? right : right - 84);
        break;
      }
      case LeftOfMarker: EXPECT_EQ(place.PanelLeft, c.x - 5 - 84); break;
      case RightOfMarker: EXPECT_EQ(place.PanelLeft, c.x + 5 + 5); break;
    }
  }
}

TEST_F(GPSMarkerTest, AFixWithoutASpanOfTimeIsNotPlaced) {
  frame.WholeCyclesSeconds = 0.5;
  GPSMarkerPlace place;
  EXPECT_FALSE(PlaceGPSMarker(*artery->Diagram, frame, inputs(fixAt(500, 0, 10, East, 30)), place));
  EXPECT_FALSE(place.hasMarker());
}

TEST_F(GPSMarkerTest, ATimeBeforeTheSynchronisationCountsBackFromTheCycleEnd) {
  GPSMarkerPlace place;
  ASSERT_TRUE(PlaceGPSMarker(*artery->Diagram, frame, inputs(fixAt(500, 0, 10, East, -23)), place));
  EXPECT_EQ(place.PanelText, QStringLiteral("77 sec"));
  EXPECT_EQ(place.centre().y(), frame.PlotRect.bottom - 148);  // 77.01 s at 1.92 px/s
}

// Arrival codes worked out by hand: cycle 100 s, through green 0 % to 50 %,
// 3 s of tolerance. Halfway along the first link at 10 m/s the next signal
// is 500 ft = 152.4 m = 15.24 s away, either way.
TEST_F(GPSMarkerTest, ArrivalCodesAroundBothEdgesOfGreen) {
  const IntersectionLink* link = artery->Nodes[0];
  GPSFixLocation at;
  at.Link = link;
  at.Between = true;
  at.Distance = 500;
  struct Case {
    const char* name;
    double arrival;  // seconds into the next signal's cycle
    bool reverse;
    double speed;
    int code;
  };
  const Case cases[] = {
      {"2 s before green", 98, false, 10, ArrivalBeforeGreenStart},
      {"2 s after the start of green", 2, false, 10, ArrivalAfterGreenStart},
      {"2 s before the end of green", 48, false, 10, ArrivalBeforeGreenEnd},
      {"2 s after the end of green", 52, false, 10, ArrivalAfterGreenEnd},
      {"mid green", 25, false, 10, ArrivalNone},
      {"mid red", 75, false, 10, ArrivalNone},
      {"3.5 s before green", 96.5, false, 10, ArrivalNone},
      {"3.5 s after the end of green", 53.5, false, 10, ArrivalNone},
      {"reverse, 2 s before green", 98, true, 10, ArrivalBeforeGreenStart},
      {"reverse, 2 s after the end of green", 52, true, 10, ArrivalAfterGreenEnd},
      {"at 5 mph", 98, false, 5 * Mph, ArrivalNone},
      {"just above 5 mph", 98, false, 5 * Mph + 0.01, ArrivalBeforeGreenStart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    at.Reverse = c.reverse;
    const double travel = 152.4 / c.speed;
    // A few cycles after the synchronisation.
    const double time = 300 + c.arrival - travel;
    EXPECT_EQ(GPSArrivalCode(*artery->Diagram, at, c.speed, time, 100, 3), c.code);
  }
  // Not between two intersections (beyond an end), or without a cycle.
  at.Reverse = false;
  at.Between = false;
  EXPECT_EQ(GPSArrivalCode(*artery->Diagram, at, 10, 300 + 98 - 15.24, 100, 3), ArrivalNone);
  at.Between = true;
  EXPECT_EQ(GPSArrivalCode(*artery->Diagram, at, 10, 300 + 98 - 15.24, 0, 3), ArrivalNone);
}

TEST_F(GPSMarkerTest, ArrivalCodesThroughThePlacement) {
  // The car 500 ft along the second link at 10 m/s, due 2 s before green.
  GPSMarkerPlace place;
  ASSERT_TRUE(PlaceGPSMarker(*artery->Diagram, frame, inputs(fixAt(1500, 0, 10, East, 398 - 15.24)), place));
  EXPECT_EQ(place.ArrivalCode, ArrivalBeforeGreenStart);
  // Beyond the last intersection there is no next signal.
  ASSERT_TRUE(PlaceGPSMarker(*artery->Diagram, frame, inputs(fixAt(3400, 0, 10, East, 398 - 15.24)), place));
  EXPECT_EQ(place.ArrivalCode, ArrivalNone);
  // A plan cycle of 0 gives neither a code nor a panel text.
  frame.Cycle = 0;
  ASSERT_TRUE(PlaceGPSMarker(*artery->Diagram, frame, inputs(fixAt(1500, 0, 10, East, 398 - 15.24)), place));
  EXPECT_EQ(place.ArrivalCode, ArrivalNone);
  EXPECT_TRUE(place.PanelText.isEmpty());
}

TEST_F(GPSMarkerTest, AThreeHalvesSignalIsJudgedOnItsOwnCycleNotTheCyclesShown) {
  // The third signal runs a 150-s cycle (green 0 to 75 s); one 100-s
  // network cycle is shown. Due at 298 s since the synchronisation: 2 s
  // before its green. Folded into the shown cycle first, the same car would
  // seem to arrive at 98 s, in the middle of green.
  IntersectionTimingRecord& t = *artery->Nodes[2]->Parameters().Timing(0);
  t.AdjustedCycle = ACThreeHalves;
  t.Offset = 0.0f;
  const double g = ThroughStartOffsetPercent(artery->Diagram->ArterialParms(), artery->Nodes[2]->Parameters().Record,
                                             t, true, 0, 100.0);
  t.Offset = float(WrappedPercent(-g));
  makeFrame();
  ASSERT_DOUBLE_EQ(frame.WholeCyclesSeconds, 100.0);
  GPSMarkerPlace place;
  ASSERT_TRUE(PlaceGPSMarker(*artery->Diagram, frame, inputs(fixAt(1500, 0, 10, East, 298 - 15.24)), place));
  EXPECT_EQ(place.ArrivalCode, ArrivalBeforeGreenStart);
}

// ---- The cycle timer line -------------------------------------------------------

class CycleTimerLineTest : public GPSMarkerTest {
protected:
  static constexpr double Synch = 46000.25;  // a day number: 06:00
  static double at(double secondsAfterSynch) { return Synch + secondsAfterSynch / 86400.0; }
  CycleTimerPlace place(double now, bool showPanel = true, QSize box = QSize(768, 384)) const {
    return MoveCycleTimerLine(frame, Synch, now, showPanel, box, QSize(80, 20));
  }
};

TEST_F(CycleTimerLineTest, LineAndPanelForAClockTime) {
  const int bottom = frame.PlotRect.bottom;
  struct Case {
    const char* name;
    double seconds;  // now, after the synchronisation
    int up;          // pixels above the plot bottom
    const char* text;
  };
  const Case cases[] = {
      {"87 s after", 87, 167, "87 sec"},            // 87.01 s x 1.92
      {"three cycles and 87 s after", 387, 167, "87 sec"},
      {"13 s before", -13, 167, "87 sec"},          // periodic, not below the plot
      {"a day before", -86400 + 10, 19, "10 sec"},
      {"at the synchronisation", 0, 0, "0 sec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CycleTimerPlace p = place(at(c.seconds));
    ASSERT_TRUE(p.Placed);
    EXPECT_EQ(p.LineY, bottom - c.up);
    EXPECT_EQ(p.PanelText, QString::fromLatin1(c.text));
    EXPECT_TRUE(p.PanelShown);
    // Right of the timer place, at the line's height.
    EXPECT_EQ(p.PanelPos, QPoint(192 + 44, p.LineY));
  }
}

TEST_F(CycleTimerLineTest, PanelPlacesAndItsSetting) {
  // Near the bottom of the paint box the panel sits just above the line.
  CycleTimerPlace p = place(at(0), true, QSize(768, frame.PlotRect.bottom + 10));
  EXPECT_EQ(p.PanelPos.y(), p.LineY - 20);
  // Without room right of the timer place the panel goes left of it.
  p = place(at(0), true, QSize(300, 384));
  EXPECT_EQ(p.PanelPos.x(), 192 - 40);
  // The show-panel setting off: the line moves, the panel stays hidden.
  p = place(at(87), false);
  EXPECT_TRUE(p.Placed);
  EXPECT_FALSE(p.PanelShown);
}

TEST_F(CycleTimerLineTest, NothingMovesWithoutSynchronisationOrSpan) {
  EXPECT_FALSE(MoveCycleTimerLine(frame, 0, at(87), true, QSize(768, 384), QSize(80, 20)).Placed);
  frame.WholeCyclesSeconds = 0.9;
  EXPECT_FALSE(place(at(87)).Placed);
}

TEST_F(CycleTimerLineTest, ACycleOfZeroMovesTheLineButShowsNoPanel) {
  frame.Cycle = 0;
  const CycleTimerPlace p = place(at(87));
  EXPECT_TRUE(p.Placed);
  EXPECT_TRUE(p.PanelText.isEmpty());
  EXPECT_FALSE(p.PanelShown);
}

TEST_F(CycleTimerLineTest, LongCyclesGroupTheirThousands) {
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  frame.Cycle = 2000;
  frame.WholeCyclesSeconds = 2000;
  EXPECT_EQ(place(at(1234)).PanelText, QStringLiteral("1,234 sec"));
  EXPECT_EQ(place(at(999)).PanelText, QStringLiteral("999 sec"));
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(place(at(1234)).PanelText, QStringLiteral("1.234 sec"));
  QLocale::setDefault(saved);
}

}  // namespace
}  // namespace wl
