// Movement classification, ring sequences, ring checks and clearances.
#include "model/rings.h"

#include "modeltestsupport.h"

#include <gtest/gtest.h>

namespace wl {
namespace {

using test::ModelFixture;

struct Rings : ModelFixture {
  ArterialParmRecord arterial = DefaultArterialParms(1);
  TIntersectionParameters x{NetworkTimingPlans(), 1, 1, arterial};
  IntersectionRecord& rec() { return x.Record; }
  IntersectionTimingRecord& t() { return x.Timings[0]; }
  float& split(int k, int m) { return t().Approaches[k].Splits[m].Split; }
};

TEST_F(Rings, ClassifyOneWayAndSingleDirectionSignals) {
  struct Case {
    const char* what;
    uint8_t arterialOneWay, localOneWay, exclusive;
    // designation of [approach][movement]
    uint8_t expected[4][4];
  };
  const Case cases[] = {
      {"two-way", 2, 2, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"one-way arterial", 1, 2, 0, {{0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"locally one-way", 2, 0, 0, {{1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      // Controls the forward direction only: the reverse passes uncontrolled
      // (its left turns stay controlled), the forward lefts and the cross
      // street's vehicles are absent, its pedestrians stay.
      {"forward only", 2, 2, ExclusiveForward, {{0, 1, 1, 0}, {2, 0, 0, 2}, {1, 1, 1, 0}, {1, 1, 1, 0}}},
      {"reverse only", 2, 2, ExclusiveReverse, {{2, 0, 0, 2}, {0, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}}},
      // Locally one-way, nothing passes uncontrolled.
      {"forward only, one-way", 2, 1, ExclusiveForward, {{0, 1, 1, 0}, {1, 1, 1, 1}, {1, 1, 1, 0}, {1, 1, 1, 0}}},
  };
  for (const Case& c : cases) {
    arterial.OneWay = c.arterialOneWay;
    t().OneWayDesignation = c.localOneWay;
    rec().ExclusiveDirections = c.exclusive;
    for (int k = 0; k < 4; ++k)
      for (int m = 0; m < 4; ++m)
        EXPECT_EQ(ClassifyMovement(arterial, rec(), t(), m, k), c.expected[k][m]) << c.what << " k" << k << " m" << m;
  }
}

TEST_F(Rings, NewIntersectionRingsAddUpWithTheReportLine) {
  QString report;
  EXPECT_TRUE(CheckSplitsAddUp(arterial, rec(), t(), report, 80.0));
  EXPECT_EQ(report, QStringLiteral("\r\nPhases of longer ring: #6 + #5 + #8 = 80 seconds (100%)"));

  const RingSplits r0 = CollectRingSplits(arterial, rec(), t(), 0);
  EXPECT_EQ(r0.ShorterText, QStringLiteral(" #2 + #1"));
  EXPECT_EQ(r0.LongerText, QStringLiteral(" #6 + #5"));
  EXPECT_DOUBLE_EQ(r0.LongerTotal, 50.0);

  DesktopPrefs.BothRingsSumToCycle = 1;
  UnitPrefs.SplitDecimals = 1;
  report.clear();
  EXPECT_TRUE(CheckSplitsAddUp(arterial, rec(), t(), report, 80.0));
  EXPECT_EQ(report, QStringLiteral("\r\nPhases of longer ring: #6 + #5 + #8 = 80.0 seconds (100.0%)"
                                   "\r\nPhases of shorter ring: #2 + #1 + #4 = 80.0 seconds (100.0%)"));
}

TEST_F(Rings, RingSumToleranceFollowsTheSplitUnitAndDecimals) {
  struct Case {
    uint8_t unit, decimals;
    float extra;  // added to the longer arterial ring, percent
    bool ok;
  };
  // Percent with 0 decimals: 0.6 %; seconds with 0 decimals at 80 s: 0.6 s = 0.75 %.
  for (const Case& c : {Case{0, 0, 0.55f, true}, Case{0, 0, 0.7f, false}, Case{1, 0, 0.7f, true},
                        Case{1, 0, 0.8f, false}, Case{0, 1, 0.05f, true}, Case{0, 1, 0.07f, false}}) {
    UnitPrefs.SplitUnit = c.unit;
    UnitPrefs.SplitDecimals = c.decimals;
    split(1, MVThrough) = 25.0f + c.extra;
    QString report;
    EXPECT_EQ(CheckSplitsAddUp(arterial, rec(), t(), report, 80.0), c.ok)
        << int(c.unit) << " " << int(c.decimals) << " " << c.extra;
  }
}

TEST_F(Rings, ShorterRingsCountOnlyWithThePreference) {
  split(0, MVThrough) = 20.0f;  // the shorter arterial ring is 5 % short
  QString report;
  EXPECT_TRUE(CheckSplitsAddUp(arterial, rec(), t(), report, 80.0));
  DesktopPrefs.BothRingsSumToCycle = 1;
  EXPECT_FALSE(CheckSplitsAddUp(arterial, rec(), t(), report, 80.0));
}

TEST_F(Rings, CrossStreetWithoutThroughLanesPassesTheBothRingsRule) {
  // Approach 3 serves only its left turn (no through lanes, no through
  // split): the cross street's shorter ring is empty.
  t().Approaches[3].LeftTurnPhasing = LTPLead;
  split(3, MVThrough) = 0.0f;
  split(3, MVLeft) = 20.0f;
  split(2, MVThrough) = 30.0f;
  DesktopPrefs.BothRingsSumToCycle = 1;
  QString report;
  rec().Approaches[3].LaneGroups[LGThrough].Lanes = 1;
  EXPECT_FALSE(CheckSplitsAddUp(arterial, rec(), t(), report, 80.0));
  rec().Approaches[3].LaneGroups[LGThrough].Lanes = 0;
  EXPECT_TRUE(CheckSplitsAddUp(arterial, rec(), t(), report, 80.0));
  split(0, MVThrough) = 20.0f;  // then the shorter arterial ring must carry it
  EXPECT_FALSE(CheckSplitsAddUp(arterial, rec(), t(), report, 80.0));
}

TEST_F(Rings, FillerOnlyWhenTheRingIsMoreThanAHundredthShort) {
  for (auto [extra, filler] : {std::pair{0.02f, true}, {0.01f, false}}) {
    split(0, MVLeft) = 25.0f + extra;  // ring of approach 1's through is longer
    const SequenceOfMovements seq = BuildApproachMovementSequence(arterial, rec(), t(), 0);
    ASSERT_EQ(seq.size(), filler ? 3u : 2u) << extra;
    // Leading left of approach 1 beside the leading left of approach 0, then the through.
    EXPECT_EQ(seq[0].Approach, 1);
    EXPECT_EQ(seq[0].Movement, MVLeft);
    EXPECT_EQ(seq[0].Kind, MSConcurrentLeft);
    EXPECT_EQ(seq[1].Approach, 0);
    EXPECT_EQ(seq[1].Movement, MVThrough);
    if (filler) {
      EXPECT_EQ(seq[2].Kind, MSFiller);
      EXPECT_NEAR(seq[2].Split, 0.02, 1e-5);
      EXPECT_NEAR(UnusedRingTimePercent(arterial, rec(), t(), 0), 0.02, 1e-5);
    }
  }
}

TEST_F(Rings, SequenceOrderWithLagLeftsAndALaggingPedestrianPhase) {
  t().Approaches[0].LeftTurnPhasing = LTPLead;
  t().Approaches[1].LeftTurnPhasing = LTPLag;
  t().Approaches[0].PedestrianPhasing = PPLag;
  split(0, MVThrough) = 20.0f;
  split(1, MVLeft) = 20.0f;
  split(0, MVPedestrian) = 5.0f;
  // Ring of approach 0: through 20, lagging left of 1 (20), pedestrian 5 =
  // 45; ring of approach 1: leading left of 0 (25), through 25, pedestrian 5 = 55.
  const SequenceOfMovements seq = BuildApproachMovementSequence(arterial, rec(), t(), 0);
  ASSERT_EQ(seq.size(), 4u);
  EXPECT_EQ(std::make_tuple(seq[0].Approach, seq[0].Movement, seq[0].Kind), std::make_tuple(0, 0, 0));
  EXPECT_EQ(std::make_tuple(seq[1].Approach, seq[1].Movement, seq[1].Kind), std::make_tuple(1, 1, 0));
  EXPECT_EQ(seq[2].Kind, MSFiller);  // before the lagging pedestrian phase
  EXPECT_FLOAT_EQ(seq[2].Split, 10.0f);
  EXPECT_EQ(std::make_tuple(seq[3].Approach, seq[3].Movement), std::make_tuple(0, 3));

  const SequenceOfMovements other = BuildApproachMovementSequence(arterial, rec(), t(), 1);
  ASSERT_EQ(other.size(), 3u);
  EXPECT_EQ(std::make_tuple(other[0].Approach, other[0].Movement, other[0].Kind), std::make_tuple(0, 1, 0));
  EXPECT_EQ(std::make_tuple(other[1].Approach, other[1].Movement), std::make_tuple(1, 0));
  EXPECT_EQ(std::make_tuple(other[2].Approach, other[2].Movement), std::make_tuple(0, 3));
}

TEST_F(Rings, UncontrolledThroughFillsItsRing) {
  rec().ExclusiveDirections = ExclusiveForward;  // approach 1 passes uncontrolled
  const SequenceOfMovements seq = BuildApproachMovementSequence(arterial, rec(), t(), 1);
  double sum = 0;
  for (const auto& e : seq) {
    EXPECT_NE(e.Kind, MSFiller);
    sum += e.Split;
  }
  EXPECT_NEAR(sum, CollectRingSplits(arterial, rec(), t(), 1).LongerTotal, 1e-4);
  // The forward ring (through and the reverse left) leaves the rest to the cross street.
  EXPECT_DOUBLE_EQ(SideStreetSharePercent(arterial, rec(), t()), 50.0);
}

TEST_F(Rings, RingMergeWhenBothStreetsAreSplitPhased) {
  for (int k : {0, 1}) t().Approaches[k].LeftTurnPhasing = LTPSplitLead;
  for (int k : {2, 3}) t().Approaches[k].LeftTurnPhasing = LTPSplitLag;
  ASSERT_TRUE(IsSplitPhasedBothStreets(t()));
  int boundary = -2;
  const SequenceOfMovements merged = BuildRingMovementSequence(arterial, rec(), t(), boundary, 2, 0);
  for (size_t i = 1; i < merged.size(); ++i)
    EXPECT_LE(rec().Approaches[merged[i - 1].Approach].Movements[merged[i - 1].Movement].PhaseNumber,
              rec().Approaches[merged[i].Approach].Movements[merged[i].Movement].PhaseNumber);
  ASSERT_GE(boundary, 0);
  ASSERT_LT(boundary + 1, int(merged.size()));
  EXPECT_GE(merged[size_t(boundary + 1)].Approach, 2);  // the cross street's part begins after it

  t().Approaches[2].LeftTurnPhasing = LTPNone;
  const SequenceOfMovements plain = BuildRingMovementSequence(arterial, rec(), t(), boundary, 2, 0);
  EXPECT_EQ(boundary, int(BuildApproachMovementSequence(arterial, rec(), t(), 0).size()) - 1);
  EXPECT_EQ(plain[size_t(boundary + 1)].Approach, 2);
}

TEST_F(Rings, RingOnePicks) {
  int first = -1, second = -1;
  PickRingOneApproaches(rec(), t(), first, second);
  // Phases 2/6 and 4/8: the arterial's lower through phase goes first.
  EXPECT_EQ(std::pair(first, second), std::pair(0, 2));
  rec().Approaches[3].Movements[MVThrough].PhaseNumber = 1;
  PickRingOneApproaches(rec(), t(), first, second);
  EXPECT_EQ(std::pair(first, second), std::pair(3, 0));
  // The locally absent direction is never picked.
  t().OneWayDesignation = 0;
  EXPECT_EQ(PickRingOneApproach(rec(), t(), 0), 1);
}

TEST_F(Rings, MinimumCycleLengthAndHeldSplits) {
  // Clearances 3.5 s per movement; each ring of the two streets has three
  // movements in the arterial ring pair and one in the cross street's.
  double held = 0;
  EXPECT_DOUBLE_EQ(ComputeMinimumCycleLength(arterial, rec(), t(), 80.0, held), 10.5);
  EXPECT_DOUBLE_EQ(held, 10.5);
  t().AdjustedCycle = ACHalf;
  EXPECT_DOUBLE_EQ(ComputeMinimumCycleLength(arterial, rec(), t(), 80.0, held), 21.0);
  t().AdjustedCycle = ACFull;
  // A held split longer than its clearance counts at its held seconds in the held minimum only.
  t().Approaches[2].Splits[MVThrough].Held = 1;  // 50 % of 80 s = 40 s
  EXPECT_DOUBLE_EQ(ComputeMinimumCycleLength(arterial, rec(), t(), 80.0, held), 10.5);
  EXPECT_DOUBLE_EQ(held, 47.0);
}

TEST_F(Rings, HeldFixedOverPresentMovements) {
  bool some = true;
  EXPECT_FALSE(CheckSplitsHeldFixed(t(), some));
  EXPECT_FALSE(some);
  for (int k = 0; k < 4; ++k) t().Approaches[k].Splits[MVThrough].Held = 1;
  EXPECT_FALSE(CheckSplitsHeldFixed(t(), some));
  EXPECT_TRUE(some);
  for (int k = 0; k < 2; ++k) t().Approaches[k].Splits[MVLeft].Held = 1;
  EXPECT_TRUE(CheckSplitsHeldFixed(t(), some));
  EXPECT_FALSE(some);
  EXPECT_DOUBLE_EQ(SumSplitsInSubRing(t(), 0, true), 50.0);
  t().Approaches[1].Splits[MVLeft].Held = 0;
  EXPECT_DOUBLE_EQ(SumSplitsInSubRing(t(), 0, true), 25.0);
  EXPECT_DOUBLE_EQ(SumSplitsInSubRing(t(), 0, false), 25.0);
}

TEST_F(Rings, ClearanceWithinSplitAndMovementsInUse) {
  // 25 % of 80 s = 20 s for the arterial through; tolerance 0.6 s.
  EXPECT_TRUE(IsClearanceWithinSplit(nullptr, nullptr, rec(), 20.6, MVThrough, 0, t(), 80.0));
  EXPECT_FALSE(IsClearanceWithinSplit(nullptr, nullptr, rec(), 20.7, MVThrough, 0, t(), 80.0));
  EXPECT_TRUE(IsClearanceWithinSplit(nullptr, nullptr, rec(), 0.0, MVThrough, 0, t(), 0.0));
  // The cross street has no left phase: its left is not in use and always fits.
  EXPECT_FALSE(IsMovementInUse(nullptr, nullptr, rec(), MVLeft, 2, t()));
  EXPECT_TRUE(IsClearanceWithinSplit(nullptr, nullptr, rec(), 99.0, MVLeft, 2, t(), 80.0));
  EXPECT_FALSE(IsMovementInUse(nullptr, nullptr, rec(), MVLagLeft, 0, t()));
  t().Approaches[2].PedestrianPhasing = PPLead;
  EXPECT_TRUE(IsMovementInUse(nullptr, nullptr, rec(), MVPedestrian, 2, t()));
  EXPECT_TRUE(IsMovementInUse(nullptr, nullptr, rec(), MVPedestrian, 3, t()) == false);
  t().AdjustedCycle = ACDouble;
  EXPECT_TRUE(IsClearanceWithinSplit(nullptr, nullptr, rec(), 40.0, MVThrough, 0, t(), 80.0));
}

TEST_F(Rings, ClearanceSecondsAndYellowTrap) {
  rec().Approaches[1].Movements[MVThrough].Yellow = 4.0f;
  rec().Approaches[1].Movements[MVThrough].FlashingDontWalk = 7.0f;
  EXPECT_DOUBLE_EQ(ThroughClearanceSeconds(rec(), 0, true), 4.5);
  EXPECT_DOUBLE_EQ(ThroughClearanceSeconds(rec(), 0, false), 3.5);
  rec().OffsetReferencePoint = ORPArterialPhaseFDW;
  EXPECT_DOUBLE_EQ(ThroughClearanceSeconds(rec(), 0, true), 11.5);

  EXPECT_FALSE(HasYellowTrapRisk(rec(), t(), 0));
  t().Approaches[0].LeftTurnPhasing = LTPLag;
  EXPECT_FALSE(HasYellowTrapRisk(rec(), t(), 0));
  rec().Approaches[1].PermittedLeft = 1;
  EXPECT_TRUE(HasYellowTrapRisk(rec(), t(), 0));
  EXPECT_EQ(LeftTurnPhasingPattern(t(), 0), 3);
}

}  // namespace
}  // namespace wl
