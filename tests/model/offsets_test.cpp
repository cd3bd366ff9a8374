// Offsets and reference points, solved by hand from the ring layouts.
#include "model/offsets.h"
#include "model/rings.h"

#include "bands_testsupport.h"

#include <cmath>
#include <limits>

namespace wl::test {
namespace {

using Offsets = BandsFixture;

constexpr double kEps = 1e-4;

void setSplits(IntersectionTimingRecord& t, int k, double through, double left, double lagLeft = 0) {
  t.Approaches[k].Splits[MVThrough].Split = float(through);
  t.Approaches[k].Splits[MVLeft].Split = float(left);
  t.Approaches[k].Splits[MVLagLeft].Split = float(lagLeft);
}

TEST(WrapPercent, BringsAnyValueIntoOneCycle) {
  struct Case {
    double in, out;
  } cases[] = {{-250, 50}, {-0.5, 99.5}, {0, 0}, {99.999, 99.999}, {100, 0}, {512.5, 12.5}};
  for (const Case& c : cases) EXPECT_NEAR(WrappedPercent(c.in), c.out, 1e-9) << c.in;
  // A damaged number must not stall a repaint.
  for (double bad : {1e30, -1e30, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    const double x = WrappedPercent(bad);
    EXPECT_TRUE(x >= 0 && x < 100) << bad;
  }
}

// Leading lefts of 10 % (approach 0) and 15 % (approach 1): the lefts start
// together, approach 1's through follows the 10 % left, approach 0's the 15 %.
TEST_F(Offsets, LeadingLeftsAndTheFirstOrSecondThrough) {
  TDiagramForm& w = makeArterial(1, 100);
  IntersectionRecord& r = record(w, 0);
  IntersectionTimingRecord& t = timing(w, 0);
  const ArterialParmRecord& a = w.ArterialParms();
  setSplits(t, 0, 35, 10);
  setSplits(t, 1, 40, 15);
  t.Offset = 20;

  r.OffsetReferencePoint = ORPFirstThroughStart;
  EXPECT_NEAR(GreenStartOffsetPercent(a, r, t, true, 0, 100), 10, kEps);
  EXPECT_NEAR(GreenStartOffsetPercent(a, r, t, true, 1, 100), 10, kEps);
  EXPECT_NEAR(ThroughStartOffsetPercent(a, r, t, true, 0, 100), 25, kEps);
  EXPECT_NEAR(ThroughStartOffsetPercent(a, r, t, true, 1, 100), 20, kEps);  // the first through: at the offset
  EXPECT_NEAR(ThroughBandStartSeconds(a, r, t, 0, 100), 25 + 3, kEps);

  r.OffsetReferencePoint = ORPSecondThroughStart;
  EXPECT_NEAR(GreenStartOffsetPercent(a, r, t, true, 0, 100), 5, kEps);
  EXPECT_NEAR(ThroughStartOffsetPercent(a, r, t, true, 0, 100), 20, kEps);  // the second through: at the offset

  // A Double intersection: the same percent of a 200 s cycle.
  r.OffsetReferencePoint = ORPFirstThroughStart;
  t.AdjustedCycle = ACDouble;
  EXPECT_NEAR(ThroughBandStartSeconds(a, r, t, 0, 100), 50 + 3, kEps);
}

// No left-turn phases; approach 1's through is 5 % shorter, so its ring has
// 5 % unused. Both throughs start together, whatever the reference point.
TEST_F(Offsets, YellowAndFdwReferencesSubtractUnusedRingTime) {
  TDiagramForm& w = makeArterial(1, 100);
  IntersectionRecord& r = record(w, 0);
  IntersectionTimingRecord& t = timing(w, 0);
  const ArterialParmRecord& a = w.ArterialParms();
  for (int k : {0, 1}) t.Approaches[k].LeftTurnPhasing = LTPNone;
  setSplits(t, 0, 50, 0);
  setSplits(t, 1, 45, 0);
  t.Offset = 60;
  ASSERT_NEAR(UnusedRingTimePercent(a, r, t, 1), 5, kEps);

  // The yellow of the longer through (50 % less 3.5 s of clearance) is at the offset.
  r.OffsetReferencePoint = ORPFirstThroughYellow;
  EXPECT_NEAR(GreenStartOffsetPercent(a, r, t, true, 0, 100), 60 - 50 + 3.5, kEps);
  EXPECT_NEAR(GreenStartOffsetPercent(a, r, t, true, 1, 100), 60 - 50 + 3.5, kEps);

  // With FDW points the 4 s of flashing don't walk join the clearance.
  for (int k : {0, 1}) r.Approaches[k].Movements[MVThrough].FlashingDontWalk = 4;
  r.OffsetReferencePoint = ORPFirstThroughFDW;
  EXPECT_NEAR(GreenStartOffsetPercent(a, r, t, true, 0, 100), 60 - 50 + 7.5, kEps);
  EXPECT_NEAR(GreenStartOffsetPercent(a, r, t, true, 1, 100), 60 - 50 + 7.5, kEps);
}

// The offset references the cross street: its through starts at the offset,
// so the arterial phase (50 %) ends there, or 10 % earlier when a leading
// cross-street pedestrian phase comes first.
TEST_F(Offsets, CrossStreetReference) {
  TDiagramForm& w = makeArterial(1, 100);
  IntersectionRecord& r = record(w, 0);
  IntersectionTimingRecord& t = timing(w, 0);
  const ArterialParmRecord& a = w.ArterialParms();
  r.OffsetReferencesCrossStreet = 1;
  t.Offset = 30;
  EXPECT_NEAR(GreenStartOffsetPercent(a, r, t, true, 0, 100), 80, kEps);  // 30 - 50

  setSplits(t, 2, 40, 0);
  setSplits(t, 3, 40, 0);
  t.Approaches[2].PedestrianPhasing = PPLead;
  t.Approaches[3].PedestrianPhasing = PPLead;
  t.Approaches[2].Splits[MVPedestrian].Split = 10;
  EXPECT_NEAR(GreenStartOffsetPercent(a, r, t, true, 0, 100), 70, kEps);  // 30 - 10 - 50
}

// Split phasing on both streets. Ring one: left 1 (10), through 0 (30),
// left 3 (10), through 2 (50); ring two: left 0, through 1, left 2, through 3.
struct SplitPhased : BandsFixture {
  void SetUp() override {
    BandsFixture::SetUp();
    w = &makeArterial(1, 100);
    IntersectionTimingRecord& t = timing(*w, 0);
    for (int k = 0; k < 4; ++k) t.Approaches[k].LeftTurnPhasing = LTPSplitLead;
    setSplits(t, 0, 30, 10);
    setSplits(t, 1, 30, 10);
    setSplits(t, 2, 50, 10);
    setSplits(t, 3, 50, 10);
    t.Offset = 20;
  }
  TDiagramForm* w = nullptr;
};

TEST_F(SplitPhased, BeginOfGreenFollowsTheRingsShiftedByTheOffset) {
  const IntersectionRecord& r = record(*w, 0);
  IntersectionTimingRecord& t = timing(*w, 0);
  const ArterialParmRecord& a = w->ArterialParms();
  ASSERT_TRUE(IsSplitPhasedBothStreets(t));
  // Reference: start of the first through (through 0 at ring position 10).
  EXPECT_NEAR(SplitPhaseReferenceOffset(a, r, t, 100), 10, kEps);
  EXPECT_NEAR(ReferencePointRingOffset(a, r, t, 100), 10, kEps);
  EXPECT_NEAR(GreenStartOffsetPercent(a, r, t, true, 0, 100), 20, kEps);
  EXPECT_NEAR(GreenStartOffsetPercent(a, r, t, true, 1, 100), 20, kEps);
  EXPECT_NEAR(GreenStartOffsetPercent(a, r, t, true, 2, 100), 60, kEps);
  EXPECT_NEAR(ThroughStartOffsetPercent(a, r, t, true, 2, 100), 60, kEps);
  EXPECT_NEAR(ThroughBandStartSeconds(a, r, t, 0, 100), 23, kEps);

  // The through window moves with the offset, as the bands do.
  t.Offset = 50;
  EXPECT_NEAR(ThroughBandStartSeconds(a, r, t, 0, 100), 53, kEps);
  EXPECT_NEAR(ThroughStartOffsetPercent(a, r, t, true, 2, 100), 90, kEps);
}

TEST_F(SplitPhased, DefaultBandOffsetsFollowTheRings) {
  const IntersectionRecord& r = record(*w, 0);
  IntersectionTimingRecord& t = timing(*w, 0);
  const ArterialParmRecord& a = w->ArterialParms();
  for (int d : {0, 1}) {
    RecomputeBandOffsets(a, r, t, d, 100);
    const BandEntry* e = t.Directions[d].Bands;
    // through 3 s after its start; left in; lagging left in (the through of a
    // street without Lead+Lag); right in from the far approach's through.
    EXPECT_NEAR(e[0].Offset, 23, kEps) << d;
    EXPECT_NEAR(e[1].Offset, 53, kEps) << d;
    EXPECT_NEAR(e[2].Offset, 63, kEps) << d;
    EXPECT_NEAR(e[3].Offset, 63, kEps) << d;
    // The band of the through starts where its window starts.
    EXPECT_NEAR(e[0].Offset, ThroughBandStartSeconds(a, r, t, d, 100), kEps) << d;
  }
}

// The default intersection: leading lefts of 25 % on the arterial, no left
// phases and 50 % throughs on the cross street.
TEST_F(Offsets, DefaultBandOffsetsAndWidthsOfTheSideStreetSources) {
  TDiagramForm& w = makeArterial(1, 100);
  const IntersectionRecord& r = record(w, 0);
  IntersectionTimingRecord& t = timing(w, 0);
  const ArterialParmRecord& a = w.ArterialParms();
  // Arterial phase from 75 % (the lefts) to 25 %, cross street from 25 % on.
  EXPECT_NEAR(ArterialGreenStartOffset(a, r, t, 100), 75, kEps);
  EXPECT_NEAR(SideStreetGreenStartOffset(a, r, t, 100), 25, kEps);

  t.Directions[0].Bands[2].OffsetHeld = 1;
  t.Directions[0].Bands[2].Offset = 12.5f;
  RecomputeBandOffsets(a, r, t, 0, 100);
  const BandEntry* e = t.Directions[0].Bands;
  EXPECT_NEAR(e[0].Offset, 3, kEps);
  EXPECT_NEAR(e[1].Offset, 28, kEps);
  EXPECT_NEAR(e[2].Offset, 12.5, kEps);  // held by the user
  EXPECT_NEAR(e[3].Offset, 28, kEps);

  RecomputeBandWidths(a, r, t, 0, 100);
  EXPECT_NEAR(e[0].Width, 20, kEps);
  EXPECT_NEAR(e[1].Width, 45, kEps);  // approach 3 has no left phase: its through
  EXPECT_NEAR(e[2].Width, 0, kEps);
  EXPECT_NEAR(e[3].Width, 45, kEps);

  // A lagging left on the feeding approach runs after the far through.
  t.Approaches[3].LeftTurnPhasing = LTPLag;
  setSplits(t, 2, 40, 0);
  setSplits(t, 3, 40, 10);
  RecomputeBandOffsets(a, r, t, 0, 100);
  EXPECT_NEAR(e[1].Offset, 25 + 3 + 40, kEps);
  EXPECT_NEAR(e[3].Offset, 25 + 3, kEps);
}

// Approach 1 leads alone with a 15 % left: the arterial phase starts with
// that left, 15 % before approach 0's through; the cross street starts when
// the 50 % arterial phase ends.
TEST_F(Offsets, ArterialPhaseStartsWithALoneLeadingLeft) {
  TDiagramForm& w = makeArterial(1, 100);
  const IntersectionRecord& r = record(w, 0);
  IntersectionTimingRecord& t = timing(w, 0);
  const ArterialParmRecord& a = w.ArterialParms();
  t.Approaches[0].LeftTurnPhasing = LTPNone;
  setSplits(t, 0, 35, 0);
  setSplits(t, 1, 50, 15);
  t.Offset = 20;
  EXPECT_NEAR(GreenStartOffsetPercent(a, r, t, true, 0, 100), 35, kEps);
  EXPECT_NEAR(GreenStartOffsetPercent(a, r, t, true, 1, 100), 20, kEps);
  EXPECT_NEAR(ArterialGreenStartOffset(a, r, t, 100), 20, kEps);
  EXPECT_NEAR(SideStreetGreenStartOffset(a, r, t, 100), -30, kEps);  // not wrapped
}

TEST_F(Offsets, NewIntersectionGetsTheRecomputedThroughBandOffset) {
  // 80 s cycle, 3 s start-up lost time: 3.75 % after the through starts.
  TDiagramForm& w = makeArterial(1, 80);
  for (int d : {0, 1}) {
    EXPECT_NEAR(timing(w, 0).Directions[d].Bands[0].Offset, 3.75, kEps);
    EXPECT_NEAR(timing(w, 0).Directions[d].Bands[0].Width, 15, kEps);
  }
}

TEST_F(Offsets, DefaultBandWidths) {
  TDiagramForm& w = makeArterial(1, 100);
  IntersectionRecord& r = record(w, 0);
  IntersectionTimingRecord& t = timing(w, 0);
  ArterialParmRecord& a = w.ArterialParms();
  struct Case {
    double split, width;
  } cases[] = {{40, 35}, {99.8, 94.8}, {99.9, 99.9}, {100, 100}, {3, 0}};
  for (const Case& c : cases) {
    t.Approaches[0].Splits[MVThrough].Split = float(c.split);
    EXPECT_NEAR(DefaultBandWidthSeconds(a, r, t, MVThrough, 0, 100), c.width, 1e-3) << c.split;
  }
  // Passing uncontrolled: the whole cycle; absent: nothing.
  t.Approaches[0].Splits[MVThrough].Split = 40;
  r.ExclusiveDirections = ExclusiveReverse;
  EXPECT_NEAR(DefaultBandWidthSeconds(a, r, t, MVThrough, 0, 100), 100, kEps);
  r.ExclusiveDirections = 0;
  a.OneWay = 0;
  EXPECT_NEAR(DefaultBandWidthSeconds(a, r, t, MVThrough, 0, 100), 0, kEps);
}

TEST_F(Offsets, LaggingLefts) {
  TDiagramForm& w = makeArterial(1, 100);
  const IntersectionRecord& r = record(w, 0);
  IntersectionTimingRecord& t = timing(w, 0);
  ArterialParmRecord& a = w.ArterialParms();
  for (int k : {0, 1}) t.Approaches[k].LeftTurnPhasing = LTPLag;
  setSplits(t, 0, 40, 10);
  setSplits(t, 1, 35, 15);
  EXPECT_NEAR(ShorterLaggingLeft(a, r, t, false, 0, 100), 10, kEps);
  EXPECT_NEAR(LongerLaggingLeft(a, r, t, false, 0, 100), 15, kEps);
  // Each extended by the 3.5 s clearance of the through facing it.
  EXPECT_NEAR(ShorterLaggingLeft(a, r, t, true, 0, 100), 13.5, kEps);
  EXPECT_NEAR(LongerLaggingLeft(a, r, t, true, 0, 100), 18.5, kEps);
  // No left turn on the approach (a one-way arterial without reverse traffic).
  a.OneWay = 1;
  EXPECT_NEAR(ShorterLaggingLeft(a, r, t, true, 1, 100), 0, kEps);
  EXPECT_NEAR(LongerLaggingLeft(a, r, t, true, 1, 100), 0, kEps);
}

}  // namespace
}  // namespace wl::test
