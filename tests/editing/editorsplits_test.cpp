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
  ResetPreferencesToDefaults();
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
