#include "editing/editorsplits.h"
#include "model/network.h"
#include "model/preferences.h"
#include "platform/numeric.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <cstring>
#include <numeric>

using namespace wl;

namespace {

constexpr double kCycle = 100.0;

// A new intersection with the factory defaults: arterial approaches with
// leading lefts (25 % each, through 25 %), cross street without protected
// lefts (through 50 %); phase numbers 2/5, 6/1, 4, 8; yellow 3 s, all red 0.5 s.
EditorWorkingCopy defaultCopy() {
  ResetApplicationSettings();
  TNetworkTimingPlanRecordArray plans(1);
  ResetTimingPlanRecord(plans[0]);
  plans[0].CycleLength = float(kCycle);
  TIntersectionParameters p(plans, 1, 1, DefaultArterialParms(1));
  EditorWorkingCopy copy{};
  copy.Intersection = p.Record;
  copy.Timing = p.Timings[0];
  return copy;
}

SplitEntry& split(EditorWorkingCopy& c, int a, int m) { return c.Timing.Approaches[a].Splits[m]; }
PhaseMovementRecord& movement(EditorWorkingCopy& c, int a, int m) { return c.Intersection.Approaches[a].Movements[m]; }

bool sameBytes(const EditorWorkingCopy& x, const EditorWorkingCopy& y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// What a split field returns for a percent value: shown in percent or in
// seconds of the intersection's cycle, rounded to the shown decimals.
double fieldValue(double percent, int decimals, bool seconds, double adjustedCycle) {
  if (!seconds) return RoundTo(percent, decimals);
  return RoundTo(percent * adjustedCycle / 100.0, decimals) * 100.0 / adjustedCycle;
}

const ArterialParmRecord kArterial = DefaultArterialParms(1);

}  // namespace

TEST(RunsWithOpposite, NeedsNoProtectedLeftAndMatchingLanes) {
  struct Case {
    const char* what;
    int lanesOwn, lanesOpposite;     // through lanes (no left lanes)
    uint8_t phasing;                 // of approach 2
    uint8_t oneWay;                  // of the arterial
    int approach;
    bool expected;
  } cases[] = {
      {"both have lanes", 1, 2, LTPNone, TwoWay, 2, true},
      {"neither has lanes", 0, 0, LTPNone, TwoWay, 2, true},
      {"only one has lanes", 1, 0, LTPNone, TwoWay, 2, false},
      {"protected left", 1, 1, LTPLead, TwoWay, 2, false},
      // Approach 0 faces a one-way arterial whose approach 1 carries no
      // traffic: the opposite's lanes count as none.
      {"opposite without traffic", 1, 1, LTPNone, 1, 0, false},
      {"opposite without traffic, no own lanes", 0, 1, LTPNone, 1, 0, true},
  };
  for (const Case& c : cases) {
    EditorWorkingCopy copy = defaultCopy();
    const int a = c.approach, o = OppositeApproach[a];
    copy.Timing.Approaches[a].LeftTurnPhasing = a == 2 ? c.phasing : uint8_t(LTPNone);
    for (int k : {a, o}) copy.Intersection.Approaches[k].LaneGroups[LGLeft].Lanes = 0;
    copy.Intersection.Approaches[a].LaneGroups[LGThrough].Lanes = uint16_t(c.lanesOwn);
    copy.Intersection.Approaches[o].LaneGroups[LGThrough].Lanes = uint16_t(c.lanesOpposite);
    EXPECT_EQ(RunsWithOpposite(copy, c.oneWay, a), c.expected) << c.what;
  }
}

TEST(UpdateSideStreetSplit, CrossThroughsTakeTheSideStreetShare) {
  struct Case {
    const char* what;
    uint8_t pedestrian0, pedestrian2, phasing3;
    double expected;   // cross through splits afterwards
  } cases[] = {
      // Arterial rings 30 + 25 and 25 + 20: the longer one leaves 45 %.
      {"plain", PPNone, PPNone, LTPNone, 45.0},
      {"approach 0 pedestrian phase taken off", PPLead, PPNone, LTPNone, 35.0},
      {"approach 2 pedestrian phase: unchanged", PPNone, PPLead, LTPNone, 50.0},
      {"cross left turn protected: unchanged", PPNone, PPNone, LTPLead, 50.0},
  };
  for (const Case& c : cases) {
    EditorWorkingCopy copy = defaultCopy();
    split(copy, 0, MVThrough).Split = 30;
    split(copy, 1, MVLeft).Split = 25;
    split(copy, 1, MVThrough).Split = 25;
    split(copy, 0, MVLeft).Split = 20;
    copy.Timing.Approaches[0].PedestrianPhasing = c.pedestrian0;
    copy.Timing.Approaches[2].PedestrianPhasing = c.pedestrian2;
    split(copy, 0, MVPedestrian).Split = 10;
    copy.Timing.Approaches[3].LeftTurnPhasing = c.phasing3;
    UpdateSideStreetSplit(kArterial, copy);
    EXPECT_FLOAT_EQ(split(copy, 2, MVThrough).Split, c.expected) << c.what;
    EXPECT_FLOAT_EQ(split(copy, 3, MVThrough).Split, c.expected) << c.what;
  }
}

TEST(UpdateSideStreetSplit, NeverNegative) {
  EditorWorkingCopy copy = defaultCopy();
  split(copy, 0, MVThrough).Split = 60;
  split(copy, 1, MVLeft).Split = 30;
  copy.Timing.Approaches[0].PedestrianPhasing = PPLag;
  split(copy, 0, MVPedestrian).Split = 15;
  UpdateSideStreetSplit(kArterial, copy);
  EXPECT_FLOAT_EQ(split(copy, 2, MVThrough).Split, 0.0f);
}

TEST(FollowEditedSplit, PartnersFollowTheEditedField) {
  // An arterial through edit moves the side street.
  EditorWorkingCopy copy = defaultCopy();
  split(copy, 0, MVThrough).Split = 35;
  FollowEditedSplit(kArterial, copy, 0, MVThrough);
  EXPECT_FLOAT_EQ(split(copy, 2, MVThrough).Split, 40.0f);
  EXPECT_FLOAT_EQ(split(copy, 3, MVThrough).Split, 40.0f);
  EXPECT_FLOAT_EQ(split(copy, 1, MVThrough).Split, 25.0f) << "approach 1 has a protected left";

  // A cross through edit: the opposite runs with it and takes the value.
  copy = defaultCopy();
  split(copy, 2, MVThrough).Split = 42;
  FollowEditedSplit(kArterial, copy, 2, MVThrough);
  EXPECT_FLOAT_EQ(split(copy, 3, MVThrough).Split, 42.0f);

  // The street's pedestrian split is shared.
  copy = defaultCopy();
  split(copy, 2, MVPedestrian).Split = 12;
  FollowEditedSplit(kArterial, copy, 2, MVPedestrian);
  EXPECT_FLOAT_EQ(split(copy, 3, MVPedestrian).Split, 12.0f);

  // Split phasing keeps through and left equal, from whichever was edited.
  for (int edited : {int(MVThrough), int(MVLeft)}) {
    copy = defaultCopy();
    copy.Timing.Approaches[0].LeftTurnPhasing = LTPSplitLead;
    split(copy, 0, edited).Split = 33;
    FollowEditedSplit(kArterial, copy, 0, edited);
    EXPECT_FLOAT_EQ(split(copy, 0, MVThrough).Split, 33.0f);
    EXPECT_FLOAT_EQ(split(copy, 0, MVLeft).Split, 33.0f);
  }
}

TEST(EqualizeSplitPhase, PicksTheLargerAndCopiesItsTimings) {
  EditorWorkingCopy pending = defaultCopy();
  movement(pending, 2, MVLeft) = {7, 4, 4.5f, 1.5f, 2.5f, 2.5f, 7, 0, 0};
  movement(pending, 2, MVThrough).StartUpLostTime = 1.0f;
  movement(pending, 2, MVThrough).ClearanceLostTime = 1.25f;
  split(pending, 2, MVLeft) = {40.0f, 1, 0};
  split(pending, 2, MVThrough) = {30.0f, 0, 0};
  EditorSplitFields fields = SplitFieldsFromRecord(pending.Timing);
  fields[2][MVThrough] = 30.2;
  fields[2][MVLeft] = 40.4;

  EXPECT_EQ(EqualizeSplitPhase(pending, fields, 2, MVThrough, true), MVLeft);
  EXPECT_DOUBLE_EQ(fields[2][MVThrough], 40.4);
  EXPECT_DOUBLE_EQ(fields[2][MVLeft], 40.4);
  const PhaseMovementRecord& t = movement(pending, 2, MVThrough);
  EXPECT_EQ(t.PhaseNumber, 7);
  EXPECT_FLOAT_EQ(t.MinimumSplit, 7.0f);
  EXPECT_FLOAT_EQ(t.FlashingDontWalk, 4.0f);
  EXPECT_FLOAT_EQ(t.Yellow, 4.5f);
  EXPECT_FLOAT_EQ(t.AllRed, 1.5f);
  EXPECT_FLOAT_EQ(t.StartUpLostTime, 1.0f) << "lost times stay the movement's own";
  EXPECT_FLOAT_EQ(t.ClearanceLostTime, 1.25f);
  EXPECT_FLOAT_EQ(movement(pending, 2, MVLeft).StartUpLostTime, 2.5f);
  for (int m : {int(MVThrough), int(MVLeft)}) {
    EXPECT_FLOAT_EQ(split(pending, 2, m).Split, 40.0f);
    EXPECT_EQ(split(pending, 2, m).Held, 1);
  }

  // Without pick-larger the named movement is the source.
  fields[3][MVThrough] = 50;
  fields[3][MVLeft] = 10;
  EXPECT_EQ(EqualizeSplitPhase(pending, fields, 3, MVLeft, false), MVLeft);
  EXPECT_DOUBLE_EQ(fields[3][MVThrough], 10.0);
}

TEST(EqualizeSplitPhase, OtherMovementsAreNoSource) {
  EditorWorkingCopy pending = defaultCopy();
  EditorSplitFields fields = SplitFieldsFromRecord(pending.Timing);
  const EditorWorkingCopy before = pending;
  const EditorSplitFields fieldsBefore = fields;
  EXPECT_EQ(EqualizeSplitPhase(pending, fields, 0, MVPedestrian, false), -1);
  EXPECT_EQ(EqualizeSplitPhase(pending, fields, 4, MVThrough, true), -1);
  EXPECT_TRUE(sameBytes(pending, before));
  EXPECT_EQ(fields, fieldsBefore);
}

// Each ring: approach k's through after the opposite's leading left, then the
// cross through: three splits of about a third.
TEST(BalanceRingSplits, ShownSplitsOfEachRingAddUpToTheRecords) {
  struct Case {
    const char* what;
    float splits[3];    // opposite's left, through, cross through
    int decimals;
    bool seconds;
    uint8_t adjusted;
    int corrected;      // index of the field that takes the difference, -1 none
  } cases[] = {
      {"thirds, 1 decimal", {33.333f, 33.333f, 33.334f}, 1, false, ACFull, 2},
      {"33.3/33.3/33.4, no decimals", {33.3f, 33.3f, 33.4f}, 0, false, ACFull, 2},
      {"first on a tie", {33.4f, 33.4f, 33.2f}, 0, false, ACFull, 0},
      {"exact fields", {30.0f, 30.0f, 40.0f}, 0, false, ACFull, -1},
      {"seconds of a 100 s cycle", {33.3f, 33.3f, 33.4f}, 0, true, ACFull, 2},
      // 66.6 s, 66.6 s, 66.8 s all show 67 s of the doubled cycle: half a
      // second over, which is more than the tolerance of that cycle.
      {"seconds of a doubled cycle", {33.3f, 33.3f, 33.4f}, 0, true, ACDouble, 0},
  };
  for (const Case& c : cases) {
    EditorWorkingCopy records = defaultCopy();
    records.Timing.AdjustedCycle = c.adjusted;
    const int ring[2][3][2] = {{{1, MVLeft}, {0, MVThrough}, {2, MVThrough}},
                               {{0, MVLeft}, {1, MVThrough}, {3, MVThrough}}};
    for (const auto& r : ring)
      for (int i = 0; i < 3; ++i) split(records, r[i][0], r[i][1]).Split = c.splits[i];
    const double adjustedCycle = kCycle * AdjustedCycleFactor(c.adjusted);
    EditorSplitFields fields{};
    for (int a = 0; a < ApproachCount; ++a)
      for (int m = 0; m < MovementCount; ++m)
        fields[a][m] = fieldValue(records.Timing.Approaches[a].Splits[m].Split, c.decimals, c.seconds, adjustedCycle);
    const EditorSplitFields shown = fields;
    const EditorWorkingCopy before = records;

    BalanceRingSplits(kArterial, records, c.decimals, c.seconds, kCycle, fields);

    EXPECT_TRUE(sameBytes(records, before)) << c.what;
    double tolerance = 0.5 * Pow10(-c.decimals);
    if (c.seconds) tolerance *= 100.0 / adjustedCycle;
    for (const auto& r : ring) {
      double sum = 0, total = 0;
      for (int i = 0; i < 3; ++i) {
        sum += fields[r[i][0]][r[i][1]];
        total += c.splits[i];
        const bool changed = fields[r[i][0]][r[i][1]] != shown[r[i][0]][r[i][1]];
        EXPECT_EQ(changed, i == c.corrected) << c.what << ", ring field " << i;
      }
      EXPECT_NEAR(sum, total, tolerance) << c.what;
    }
  }
}

TEST(PhaseTable, SortedByPhaseNumberOneRowPerPhase) {
  EditorWorkingCopy copy = defaultCopy();
  copy.Timing.Approaches[0].PedestrianPhasing = PPLead;
  split(copy, 0, MVPedestrian).Split = 10;
  EditorSplitFields fields = SplitFieldsFromRecord(copy.Timing);
  fields[0][MVThrough] = 24.5;

  const std::vector<PhaseTableRow> rows = FillPhaseTable(kArterial, copy, fields);
  QStringList labels;
  for (const PhaseTableRow& r : rows) labels << r.Label;
  // The pedestrian phase sits in both arterial rings but gets one row.
  EXPECT_EQ(labels.join(' '), QStringLiteral("f1 f2 f4 f5 f6 f8 f10"));
  EXPECT_EQ(rows[1].Approach, 0);
  EXPECT_EQ(rows[1].Movement, MVThrough);
  EXPECT_DOUBLE_EQ(rows[1].Value, 24.5) << "rows show the field, not the record";

  // Two movements of one phase: the lower approach's row only, unless all
  // entries are asked for.
  movement(copy, 1, MVThrough).PhaseNumber = 2;
  EXPECT_EQ(BuildPhaseTableSequence(kArterial, copy, true).size(), 6u);
  const SequenceOfMovements all = BuildPhaseTableSequence(kArterial, copy, false);
  ASSERT_EQ(all.size(), 7u);
  EXPECT_EQ(all[1].Approach, 0);
  EXPECT_EQ(all[2].Approach, 1);
  for (const MovementSequenceElement& e : all) EXPECT_NE(e.Kind, MSFiller);
}

TEST(PhaseTable, AtMostThirteenRows) {
  EditorWorkingCopy copy = defaultCopy();
  uint16_t number = 1;
  for (int a = 0; a < ApproachCount; ++a) {
    copy.Timing.Approaches[a].LeftTurnPhasing = LTPLeadLag;
    for (int m = 0; m < MovementCount; ++m) {
      movement(copy, a, m).PhaseNumber = number++;
      split(copy, a, m).Split = 8;
    }
  }
  copy.Timing.Approaches[0].PedestrianPhasing = PPLead;
  copy.Timing.Approaches[2].PedestrianPhasing = PPLag;
  // Fourteen movements with phases of their own.
  EXPECT_EQ(BuildPhaseTableSequence(kArterial, copy, true).size(), 14u);
  EXPECT_EQ(FillPhaseTable(kArterial, copy, SplitFieldsFromRecord(copy.Timing)).size(), 13u);
}

TEST(PhaseTable, RowEditReachesEveryMovementOfThePhase) {
  EditorWorkingCopy copy = defaultCopy();
  movement(copy, 1, MVThrough).PhaseNumber = 2;   // shares approach 0's through phase
  EditorSplitFields fields = SplitFieldsFromRecord(copy.Timing);
  EXPECT_EQ(ApplyPhaseTableValue(copy.Intersection, 2, 27.5, fields), 2);
  EXPECT_DOUBLE_EQ(fields[0][MVThrough], 27.5);
  EXPECT_DOUBLE_EQ(fields[1][MVThrough], 27.5);
  EXPECT_DOUBLE_EQ(fields[2][MVThrough], 50.0);
  // Phase 10 is the pedestrian phase of approaches 0 and 1; only approach 0
  // has a pedestrian field.
  EXPECT_EQ(ApplyPhaseTableValue(copy.Intersection, 10, 9.0, fields), 1);
  EXPECT_DOUBLE_EQ(fields[0][MVPedestrian], 9.0);
}

TEST(PhaseNumbers, RotationMovesWholeApproachesAndUndoesItself) {
  const EditorWorkingCopy original = defaultCopy();
  IntersectionRecord r = original.Intersection;
  auto numbers = [](const IntersectionRecord& x, int a) {
    std::array<int, MovementCount> n{};
    for (int m = 0; m < MovementCount; ++m) n[m] = x.Approaches[a].Movements[m].PhaseNumber;
    return n;
  };
  RotatePhaseNumbers(r, true);
  const int takesClockwise[ApproachCount] = {2, 3, 1, 0};
  for (int a = 0; a < ApproachCount; ++a) EXPECT_EQ(numbers(r, a), numbers(original.Intersection, takesClockwise[a]));
  RotatePhaseNumbers(r, false);
  EXPECT_EQ(std::memcmp(&r, &original.Intersection, sizeof r), 0);

  RotatePhaseNumbers(r, false);
  const int takesCounterclockwise[ApproachCount] = {3, 2, 0, 1};
  for (int a = 0; a < ApproachCount; ++a)
    EXPECT_EQ(numbers(r, a), numbers(original.Intersection, takesCounterclockwise[a]));
  for (int i = 0; i < 3; ++i) RotatePhaseNumbers(r, false);
  EXPECT_EQ(std::memcmp(&r, &original.Intersection, sizeof r), 0) << "four turns are a full circle";
}

TEST(PhaseNumbers, ReversalExchangesOneStreet) {
  const EditorWorkingCopy original = defaultCopy();
  IntersectionRecord r = original.Intersection;
  ReversePhaseNumbers(r, false);
  for (int m = 0; m < MovementCount; ++m) {
    EXPECT_EQ(r.Approaches[0].Movements[m].PhaseNumber, original.Intersection.Approaches[1].Movements[m].PhaseNumber);
    EXPECT_EQ(r.Approaches[1].Movements[m].PhaseNumber, original.Intersection.Approaches[0].Movements[m].PhaseNumber);
    EXPECT_EQ(r.Approaches[2].Movements[m].PhaseNumber, original.Intersection.Approaches[2].Movements[m].PhaseNumber);
  }
  EXPECT_EQ(r.Approaches[0].Movements[0].Yellow, original.Intersection.Approaches[0].Movements[0].Yellow)
      << "only the numbers move";
  ReversePhaseNumbers(r, true);
  ReversePhaseNumbers(r, true);
  ReversePhaseNumbers(r, false);
  EXPECT_EQ(std::memcmp(&r, &original.Intersection, sizeof r), 0);
}

namespace {

constexpr int kWidth = 1000;   // picture pixels: 10 px = 1 % of the cycle

double ringTotal(const EditorWorkingCopy& c, int k) {
  return SumSplitsInSubRing(c.Timing, k, true) + SumSplitsInSubRing(c.Timing, k, false);
}
float splitOf(const PhaseBoundaryDrag& d, int a, int m) { return d.Copy().Timing.Approaches[a].Splits[m].Split; }

// Drags from x = 500 by `pixels` in one move.
PhaseBoundaryDrag drag(const EditorWorkingCopy& copy, const PhaseBoundarySpot& spot, int pixels,
                       double cycle = kCycle) {
  PhaseBoundaryDrag d;
  d.Start(kArterial, copy, spot, 500, cycle);
  d.DragPhaseBoundary(500 + pixels, kWidth);
  return d;
}

// Ring of approach 0 in the default intersection: approach 1's leading left,
// then approach 0's through. The boundary between them:
const PhaseBoundarySpot kLeftToThrough{0, 0, 2, 1, MVLeft};

}  // namespace

TEST(PhaseBoundaryDrag, MovesABoundaryAndKeepsTheRing) {
  const EditorWorkingCopy copy = defaultCopy();
  PhaseBoundaryDrag d;
  d.Start(kArterial, copy, kLeftToThrough, 500, kCycle);
  EXPECT_FALSE(d.DragPhaseBoundary(500, kWidth)) << "no movement";
  EXPECT_TRUE(d.DragPhaseBoundary(550, kWidth));
  EXPECT_NEAR(splitOf(d, 1, MVLeft), 30.0, 1e-4);
  EXPECT_NEAR(splitOf(d, 0, MVThrough), 20.0, 1e-4);
  EXPECT_TRUE(d.DragPhaseBoundary(530, kWidth)) << "back by 2 %";
  EXPECT_NEAR(splitOf(d, 1, MVLeft), 28.0, 1e-4);
  for (int k = 0; k < ApproachCount; ++k) EXPECT_NEAR(ringTotal(d.Copy(), k), ringTotal(copy, k), 1e-4);
  EXPECT_FLOAT_EQ(splitOf(d, 0, MVLeft), 25.0f) << "the other ring stays";
}

TEST(PhaseBoundaryDrag, StopsAtTheClearances) {
  struct Case {
    const char* what;
    int pixels;
    float minimumSplit;    // of approach 0's through, s
    float walk;            // of approach 0's through, s
    double cycle;
    uint8_t adjusted;
    int shrinking[2];      // approach, movement
    double expected;       // its split afterwards, percent
  } cases[] = {
      // Yellow 3 s + all red 0.5 s + 0.01 s of a 100 s cycle.
      {"to the through's clearance", 300, 0, 0, 100, ACFull, {0, MVThrough}, 3.51},
      {"to the left's clearance", -300, 0, 0, 100, ACFull, {1, MVLeft}, 3.51},
      {"minimum split above the clearance", 300, 12, 0, 100, ACFull, {0, MVThrough}, 12.01},
      {"walk counts to the clearance", 300, 0, 5, 100, ACFull, {0, MVThrough}, 8.51},
      // 200 s: the same seconds are half the percent.
      {"seconds of a doubled cycle", 300, 12, 0, 100, ACDouble, {0, MVThrough}, 6.005},
  };
  for (const Case& c : cases) {
    EditorWorkingCopy copy = defaultCopy();
    movement(copy, 0, MVThrough).MinimumSplit = c.minimumSplit;
    movement(copy, 0, MVThrough).Walk = c.walk;
    copy.Timing.AdjustedCycle = c.adjusted;
    const PhaseBoundaryDrag d = drag(copy, kLeftToThrough, c.pixels, c.cycle);
    EXPECT_NEAR(splitOf(d, c.shrinking[0], c.shrinking[1]), c.expected, 1e-4) << c.what;
    EXPECT_NEAR(ringTotal(d.Copy(), 0), 50.0, 1e-4) << c.what;
  }
}

TEST(PhaseBoundaryDrag, SharesByEachMovementsClearanceAndLeavesHeldSplits) {
  // Approach 1 leads and lags: ring 0 runs 1.L 15 | 0.T 25, 1.LagL 10.
  EditorWorkingCopy copy = defaultCopy();
  copy.Timing.Approaches[1].LeftTurnPhasing = LTPLeadLag;
  split(copy, 1, MVLeft).Split = 15;
  split(copy, 1, MVLagLeft).Split = 10;

  // Shared by split: 7 % more for the left take 5 from the through, 2 from the lag.
  PhaseBoundaryDrag d = drag(copy, kLeftToThrough, 70);
  EXPECT_NEAR(splitOf(d, 1, MVLeft), 22.0, 1e-4);
  EXPECT_NEAR(splitOf(d, 0, MVThrough), 20.0, 1e-4);
  EXPECT_NEAR(splitOf(d, 1, MVLagLeft), 8.0, 1e-4);

  // A long drag stops when the first shrinking split, the short lag, reaches
  // its clearance, although the part after as a whole has room left.
  d = drag(copy, kLeftToThrough, 400);
  EXPECT_NEAR(splitOf(d, 1, MVLagLeft), 3.51, 1e-4);
  EXPECT_GT(splitOf(d, 0, MVThrough), 3.51 + 1.0);
  EXPECT_NEAR(ringTotal(d.Copy(), 0), 50.0, 1e-4);

  // A held split keeps its value; the free ones take the whole movement.
  split(copy, 1, MVLagLeft).Held = 1;
  d = drag(copy, kLeftToThrough, 70);
  EXPECT_FLOAT_EQ(splitOf(d, 1, MVLagLeft), 10.0f);
  EXPECT_NEAR(splitOf(d, 0, MVThrough), 18.0, 1e-4);

  // Nothing free before the boundary: it does not move.
  split(copy, 1, MVLeft).Held = 1;
  d = drag(copy, kLeftToThrough, 70);
  EXPECT_EQ(std::memcmp(&d.Copy(), &copy, sizeof copy), 0);
}

TEST(PhaseBoundaryDrag, SplitPhasedApproachKeepsThroughEqualToLeft) {
  // Cross street split-phased: ring 2 runs 2.T 20, 3.L 30; ring 3 runs 2.L 20, 3.T 30.
  EditorWorkingCopy copy = defaultCopy();
  copy.Timing.Approaches[2].LeftTurnPhasing = LTPSplitLead;
  copy.Timing.Approaches[3].LeftTurnPhasing = LTPSplitLag;
  for (int m : {int(MVThrough), int(MVLeft)}) {
    split(copy, 2, m).Split = 20;
    split(copy, 3, m).Split = 30;
  }
  const PhaseBoundaryDrag d = drag(copy, {0, 2, 0, 2, MVThrough}, 50);
  for (int m : {int(MVThrough), int(MVLeft)}) {
    EXPECT_NEAR(splitOf(d, 2, m), 25.0, 1e-4);
    EXPECT_NEAR(splitOf(d, 3, m), 25.0, 1e-4);
  }
}

TEST(PhaseBoundaryDrag, BarrierMovesBothRings) {
  struct Case {
    const char* what;
    bool splitPhasedCross;
    uint8_t crossPedestrian;
  } cases[] = {
      {"plain", false, PPNone},
      {"split-phased cross street", true, PPNone},
      {"cross pedestrian phase in both rings", false, PPLead},
  };
  for (const Case& c : cases) {
    EditorWorkingCopy copy = defaultCopy();
    int before[2] = {2, MVThrough};
    if (c.splitPhasedCross) {
      copy.Timing.Approaches[2].LeftTurnPhasing = LTPSplitLead;
      copy.Timing.Approaches[3].LeftTurnPhasing = LTPSplitLag;
      for (int m : {int(MVThrough), int(MVLeft)}) {
        split(copy, 2, m).Split = 20;
        split(copy, 3, m).Split = 30;
      }
      before[0] = 3;
      before[1] = MVLeft;
    }
    if (c.crossPedestrian) {
      copy.Timing.Approaches[2].PedestrianPhasing = c.crossPedestrian;
      split(copy, 2, MVPedestrian).Split = 10;
      split(copy, 2, MVThrough).Split = 40;
      split(copy, 3, MVThrough).Split = 40;
    }
    // The cross street runs first; the barrier follows its last interval.
    const PhaseBoundaryDrag d = drag(copy, {2, 2, 0, before[0], before[1]}, 50);
    const IntersectionTimingRecord& t = d.Copy().Timing;
    for (int k : {2, 3}) EXPECT_NEAR(ringTotal(d.Copy(), k), 55.0, 1e-4) << c.what << ", ring " << k;
    for (int k : {0, 1}) EXPECT_NEAR(ringTotal(d.Copy(), k), 45.0, 1e-4) << c.what << ", ring " << k;
    if (c.crossPedestrian) {
      EXPECT_NEAR(t.Approaches[2].Splits[MVPedestrian].Split, 11.0, 1e-4) << c.what;
      EXPECT_NEAR(t.Approaches[3].Splits[MVThrough].Split, 44.0, 1e-4) << c.what;
    }
    if (c.splitPhasedCross)
      for (int k : {2, 3})
        EXPECT_FLOAT_EQ(t.Approaches[k].Splits[MVThrough].Split, t.Approaches[k].Splits[MVLeft].Split) << c.what;
  }
}

TEST(PhaseBoundaryDrag, GrowsIntoIdleTimeNoFurtherThanItLasts) {
  // Ring 0 (1.L 25, 0.T 20) is 5 % shorter than ring 1: it ends in idle time.
  EditorWorkingCopy copy = defaultCopy();
  split(copy, 0, MVThrough).Split = 20;
  const PhaseBoundarySpot throughToIdle{0, 0, 2, 0, MVThrough};
  PhaseBoundaryDrag d = drag(copy, throughToIdle, 100);
  EXPECT_NEAR(ringTotal(d.Copy(), 0), 50.0, 1e-4) << "10 % asked, 5 % idle";
  EXPECT_NEAR(splitOf(d, 0, MVThrough), 20.0 + 5.0 * 20 / 45, 1e-4);
  EXPECT_NEAR(ringTotal(d.Copy(), 1), 50.0, 1e-4);

  // Back: the ring gives up time to idle.
  d = drag(copy, throughToIdle, -90);
  EXPECT_NEAR(ringTotal(d.Copy(), 0), 36.0, 1e-4);
  // The idle time at the end of a ring whose own through runs into it is the
  // user's: the end of the drag keeps it.
  EXPECT_FALSE(d.Finish(SplitFieldsFromRecord(d.Copy().Timing), nullptr, nullptr));
  EXPECT_NEAR(ringTotal(d.Copy(), 0), 36.0, 1e-4);
}

TEST(PhaseBoundaryDrag, EndGivesChangedIdleTimeBack) {
  // A leading pedestrian phase sits in both arterial rings. Ring 0 (ped 10,
  // 1.L 10, 0.T 25, 1.LagL 10) ends in 5 % idle time after the lagging left;
  // ring 1 (ped 10, 0.L 25, 1.T 25) is full.
  EditorWorkingCopy copy = defaultCopy();
  copy.Timing.Approaches[0].PedestrianPhasing = PPLead;
  copy.Timing.Approaches[1].LeftTurnPhasing = LTPLeadLag;
  split(copy, 0, MVPedestrian).Split = 10;
  split(copy, 1, MVLeft).Split = 10;
  split(copy, 1, MVLagLeft).Split = 10;
  // In ring 1 the pedestrian phase grows by 4 % and takes it from the rest of
  // ring 1; ring 0 loses 4 % of idle time, which its largest split gives back.
  PhaseBoundaryDrag d = drag(copy, {1, 1, 2, 0, MVPedestrian}, 40);
  EXPECT_NEAR(splitOf(d, 0, MVPedestrian), 14.0, 1e-4);
  EXPECT_NEAR(ringTotal(d.Copy(), 1), 60.0, 1e-4);
  EXPECT_TRUE(d.Finish(SplitFieldsFromRecord(d.Copy().Timing), nullptr, nullptr));
  EXPECT_NEAR(splitOf(d, 0, MVThrough), 21.0, 1e-4);
  EXPECT_NEAR(ringTotal(d.Copy(), 0), 55.0, 1e-4);
  EXPECT_FALSE(d.Active());
}

TEST(PhaseBoundaryDrag, NoCycleOrNoWidthMovesNothing) {
  const EditorWorkingCopy copy = defaultCopy();
  for (double cycle : {0.0, -10.0}) {
    PhaseBoundaryDrag d;
    d.Start(kArterial, copy, kLeftToThrough, 500, cycle);
    EXPECT_FALSE(d.DragPhaseBoundary(600, kWidth));
    EXPECT_FALSE(d.Finish(SplitFieldsFromRecord(copy.Timing), nullptr, nullptr));
    EXPECT_EQ(std::memcmp(&d.Copy(), &copy, sizeof copy), 0);
  }
  PhaseBoundaryDrag d;
  d.Start(kArterial, copy, kLeftToThrough, 500, kCycle);
  EXPECT_FALSE(d.DragPhaseBoundary(600, 0));
  // A hot spot that names a movement outside its ring moves nothing.
  d.Start(kArterial, copy, {0, 0, 2, 3, MVThrough}, 500, kCycle);
  EXPECT_FALSE(d.DragPhaseBoundary(600, kWidth));
  EXPECT_EQ(std::memcmp(&d.Copy(), &copy, sizeof copy), 0);
}
