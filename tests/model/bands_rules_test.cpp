// The band actions that are rules rather than physics, solved by hand.
// Every arterial here: cycle 100 s, leading lefts of 25 % and through
// splits of 25 % on the arterial, so each through window is 20 s long and
// opens 3 s after its offset; 440 ft at 30 mph takes 10 s.
#include "model/bands.h"
#include "model/offsets.h"

#include "bands_testsupport.h"

#include <array>
#include <cmath>
#include <map>

namespace wl::test {
namespace {

constexpr double kEps = 1e-3;

// x and y name the same instant of a band that repeats every p seconds.
bool samePhase(double x, double y, double p) {
  const double d = std::fmod(std::fabs(x - y), p);
  return d < kEps || p - d < kEps;
}

class BandRules : public BandsFixture {
protected:
  TDiagramForm& line(int n, std::initializer_list<double> offsets) {
    TDiagramForm& w = makeArterial(n, 100);
    int i = 0;
    for (double o : offsets) {
      record(w, i).Distance = 440;
      IntersectionTimingRecord& t = timing(w, i);
      t.Offset = float(o);
      for (int k : {0, 1}) t.Approaches[k].DesignSpeed = 30;
      ++i;
    }
    recompute(w);
    return w;
  }
  void recompute(TDiagramForm& w) {
    for (IntersectionLink* n = w.FFirstIntersection; n; n = n->Next)
      for (int d : {0, 1}) {
        RecomputeBandOffsets(w.ArterialParms(), n->Intersection->Record, n->Intersection->Timings[0], d, 100);
        RecomputeBandWidths(w.ArterialParms(), n->Intersection->Record, n->Intersection->Timings[0], d, 100);
      }
  }
  static void act(TDiagramForm& w, int i, uint8_t action, int d = 0) {
    timing(w, i).Directions[d].Bands[0].Action = action;
  }
  double run(TDiagramForm& w, int d = 0, int layer = 0) {
    double clipped = -1;
    ComputeGreenBandSet(w, d, layer, clipped, false, sets[&w][size_t(layer * 2 + d)]);
    return clipped;
  }
  // The band set of the i-th intersection (0-based) from the last run.
  const BandSetParmRecord& set(TDiagramForm& w, int i, int d = 0, int layer = 0) {
    return sets[&w][size_t(layer * 2 + d)].at(size_t(i));
  }
  std::map<const TDiagramForm*, std::array<GreenBandSets, 4>> sets;
};

TEST_F(BandRules, ContinueCarriesTheFirstBandShiftedByTheTravelTimes) {
  TDiagramForm& w = line(3, {0, 40, 70});
  for (int i : {1, 2}) act(w, i, BAContinue);
  run(w);
  // The band leaves the first signal at 3 s and is kept as the repetition
  // whose end reaches the next signal at or before 0.
  const double starts[] = {3 - 100, 13 - 100, 23 - 100};
  for (int i = 0; i < 3; ++i) {
    const TBandSetArray& b = set(w, i).Bands;
    ASSERT_EQ(b.size(), 1u) << i;
    EXPECT_NEAR(b[0].StartTime, starts[i], kEps) << i;
    EXPECT_NEAR(b[0].Width, 20, kEps) << i;
    EXPECT_NEAR(b[0].Period, 100, kEps) << i;
    EXPECT_EQ(b[0].CreatedHere, i == 0 ? 1 : 0) << i;
    EXPECT_NEAR(set(w, i).TravelTime, i < 2 ? 10 : 0, kEps) << i;
    EXPECT_NEAR(set(w, i).Speed, 30, kEps);
  }
  EXPECT_EQ(set(w, 0).Flags, BandSetStartsHere);
  EXPECT_EQ(set(w, 1).Flags, 0);  // same speed: nothing starts here
  EXPECT_LE(set(w, 0).Bands[0].StartTime + 10 + 20, 0.0f);
}

TEST_F(BandRules, ShowOneBandOnlyKeepsAbsoluteTimes) {
  LayoutPrefs.BandFlags |= BFOneBandPerDirection;
  TDiagramForm& w = line(3, {0, 40, 70});
  for (int i : {1, 2}) act(w, i, BAContinue);
  run(w);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(set(w, i).Bands[0].StartTime, 3 + 10 * i, kEps) << i;
}

TEST_F(BandRules, StartAndStop) {
  TDiagramForm& w = line(4, {0, 50, 0, 70});
  act(w, 1, BAStart);  // drops the arriving band, starts its own at 53 s
  act(w, 2, BAStop);
  act(w, 3, BAStart);
  run(w);
  ASSERT_EQ(set(w, 1).Bands.size(), 1u);
  EXPECT_TRUE(samePhase(set(w, 1).Bands[0].StartTime, 53, 100));
  EXPECT_EQ(set(w, 1).Bands[0].CreatedHere, 1);
  EXPECT_EQ(set(w, 1).Flags & BandSetStartsHere, 0);  // a band arrived
  EXPECT_TRUE(set(w, 2).Bands.empty());
  EXPECT_EQ(set(w, 2).Flags, 0);
  ASSERT_EQ(set(w, 3).Bands.size(), 1u);
  EXPECT_TRUE(samePhase(set(w, 3).Bands[0].StartTime, 73, 100));
  EXPECT_EQ(set(w, 3).Flags & BandSetStartsHere, BandSetStartsHere);  // nothing arrived
}

TEST_F(BandRules, TurnsInStartTheirOwnBands) {
  TDiagramForm& w = line(2, {0, 50});
  act(w, 1, BAContinue);
  BandEntry& right = timing(w, 1).Directions[0].Bands[3];
  right = {40.0f, 12.0f, BAStart, 1, 1};
  run(w);
  const TBandSetArray& b = set(w, 1).Bands;
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[1].Source, 3);
  EXPECT_EQ(b[1].CreatedHere, 1);
  EXPECT_TRUE(samePhase(b[1].StartTime, 40, 100));
  EXPECT_NEAR(b[1].Width, 12, kEps);

  // Under left-hand drive the turns in come from the other direction's block.
  LayoutPrefs.DriveRule = 1;
  timing(w, 1).Directions[1].Bands[3] = {60.0f, 7.0f, BAStart, 1, 1};
  right.Action = BAStop;
  run(w);
  ASSERT_EQ(set(w, 1).Bands.size(), 2u);
  EXPECT_TRUE(samePhase(set(w, 1).Bands[1].StartTime, 60, 100));
  EXPECT_NEAR(set(w, 1).Bands[1].Width, 7, kEps);
}

TEST_F(BandRules, SideStreetStartDelaysAndAccelerationDistances) {
  TDiagramForm& w = line(1, {0});
  // Forward traffic is joined by approach 3's lefts and approach 2's rights.
  IntersectionRecord& r = record(w, 0);
  r.Approaches[3].Movements[MVLeft].StartUpLostTime = 5;
  r.Approaches[3].Movements[MVLagLeft].StartUpLostTime = 2;
  r.Approaches[2].Movements[MVThrough].StartUpLostTime = 4.5;
  run(w);
  const BandSetParmRecord& s = set(w, 0);
  const double delays[] = {2, 0, 1.5}, distances[] = {167.1698, 0, 111.1581};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(s.TurnStartDelay[i], delays[i], kEps) << i;
    EXPECT_NEAR(s.TurnAccelerationDistance[i], distances[i], 1e-2) << i;
  }
  // Left-hand drive: approach 2's lefts and approach 3's rights.
  LayoutPrefs.DriveRule = 1;
  r.Approaches[2].Movements[MVLeft].StartUpLostTime = 6;
  run(w);
  EXPECT_NEAR(set(w, 0).TurnStartDelay[0], 3, kEps);
  EXPECT_NEAR(set(w, 0).TurnStartDelay[2], 0, kEps);
}

TEST_F(BandRules, TaperCutsToTheWindowAndCountsTheClippedFront) {
  TDiagramForm& w = line(2, {0, 15});
  act(w, 1, BATaper);
  // Arrives at 13-33 s, window 18-38 s: 5 s of the front are cut.
  EXPECT_NEAR(run(w), 0.05, 1e-6);
  ASSERT_EQ(set(w, 1).Bands.size(), 1u);
  EXPECT_TRUE(samePhase(set(w, 1).Bands[0].StartTime, 18, 100));
  EXPECT_NEAR(set(w, 1).Bands[0].Width, 15, kEps);
}

TEST_F(BandRules, FullSplitOrUncontrolledThroughNeverClips) {
  TDiagramForm& w = line(2, {0, 50});
  act(w, 1, BAClip);
  timing(w, 1).Approaches[0].Splits[MVThrough].Split = 99.9f;
  run(w);
  ASSERT_EQ(set(w, 1).Bands.size(), 1u);
  EXPECT_NEAR(set(w, 1).Bands[0].Width, 20, kEps);
  EXPECT_NEAR(set(w, 0).Bands[0].Width, 20, kEps);

  timing(w, 1).Approaches[0].Splits[MVThrough].Split = 25;
  record(w, 1).ExclusiveDirections = ExclusiveReverse;  // forward passes uncontrolled
  run(w);
  ASSERT_EQ(set(w, 1).Bands.size(), 1u);
  EXPECT_NEAR(set(w, 1).Bands[0].Width, 20, kEps);
}

TEST_F(BandRules, ClipThatPassesNothingEmptiesTheSignalUpstream) {
  TDiagramForm& w = line(2, {0, 50});  // arrives 13-33 s, window 53-73 s
  act(w, 1, BAClip);
  run(w);
  EXPECT_TRUE(set(w, 1).Bands.empty());
  EXPECT_TRUE(set(w, 0).Bands.empty());
}

// Signal 1 clips to 18-33 s; signal 2 (window 83-103 s) passes nothing and
// starts a band of its whole through green instead, which stops the trimming
// there, while signal 1's clip still trims signal 0.
TEST_F(BandRules, StartVariantsStartABandWhenNothingPasses) {
  TDiagramForm& w = line(3, {0, 15, 80});
  act(w, 1, BAClip);
  act(w, 2, BAClipOrStart);
  run(w);
  const BandSetParmRecord& s2 = set(w, 2);
  ASSERT_EQ(s2.Bands.size(), 1u);
  EXPECT_EQ(s2.Flags & BandSetRestarted, BandSetRestarted);
  EXPECT_EQ(s2.Bands[0].CreatedHere, 1);
  EXPECT_TRUE(samePhase(s2.Bands[0].StartTime, 83, 100));
  EXPECT_NEAR(s2.Bands[0].Width, 20, kEps);
  ASSERT_EQ(set(w, 1).Bands.size(), 1u);
  EXPECT_NEAR(set(w, 1).Bands[0].Width, 15, kEps);  // not trimmed by signal 2
  ASSERT_EQ(set(w, 0).Bands.size(), 1u);
  EXPECT_TRUE(samePhase(set(w, 0).Bands[0].StartTime, 8, 100));
  EXPECT_NEAR(set(w, 0).Bands[0].Width, 15, kEps);

  // Taper/Start does the same without trimming anything.
  act(w, 1, BATaper);
  act(w, 2, BATaperStart);
  run(w);
  EXPECT_EQ(set(w, 2).Flags & BandSetRestarted, BandSetRestarted);
  EXPECT_NEAR(set(w, 0).Bands[0].Width, 20, kEps);
}

// Signal 1 clips the arriving band to 18-33 s for the trimming and starts
// its own 18-38 s band for the signals downstream.
TEST_F(BandRules, ClipAndStartTrimsUpstreamAndStartsAFreshBand) {
  TDiagramForm& w = line(3, {0, 15, 25});
  act(w, 1, BAClipAndStart);
  act(w, 2, BATaper);
  timing(w, 1).Directions[0].Bands[3] = {30.0f, 6.0f, BAStart, 1, 1};
  run(w);
  const TBandSetArray& b1 = set(w, 1).Bands;
  ASSERT_EQ(b1.size(), 2u);
  EXPECT_EQ(b1[0].CreatedHere, 1);
  EXPECT_TRUE(samePhase(b1[0].StartTime, 18, 100));
  EXPECT_NEAR(b1[0].Width, 20, kEps);
  EXPECT_EQ(b1[1].Source, 3);  // the turns in started here stay
  ASSERT_EQ(set(w, 0).Bands.size(), 1u);
  EXPECT_TRUE(samePhase(set(w, 0).Bands[0].StartTime, 8, 100));
  EXPECT_NEAR(set(w, 0).Bands[0].Width, 15, kEps);
  // Window 28-48 s: the fresh band (28-48 s) and the turns in (40-46 s) pass.
  ASSERT_EQ(set(w, 2).Bands.size(), 2u);
  EXPECT_NEAR(set(w, 2).Bands[0].Width, 20, kEps);
  EXPECT_EQ(set(w, 2).Bands[1].Source, 3);
}

// A Half-cycle first signal: its band repeats every 50 s and is doubled to
// the common period of 100 s when the Full signal downstream takes it.
TEST_F(BandRules, HalfCycleBandsAreDoubledToTheCommonPeriod) {
  TDiagramForm& w = line(2, {0, 10});
  timing(w, 0).AdjustedCycle = ACHalf;
  recompute(w);
  act(w, 1, BATaper);
  run(w);
  const TBandSetArray& b0 = set(w, 0).Bands;
  ASSERT_EQ(b0.size(), 2u);
  for (const BandRecord& b : b0) {
    EXPECT_NEAR(b.Period, 100, kEps);
    EXPECT_NEAR(b.Width, 7.5, kEps);
  }
  EXPECT_TRUE(samePhase(b0[1].StartTime - b0[0].StartTime, 50, 100));
  // Arrivals at 13 and 63 s; the window 13-33 s passes the first only.
  ASSERT_EQ(set(w, 1).Bands.size(), 1u);
  EXPECT_TRUE(samePhase(set(w, 1).Bands[0].StartTime, 13, 100));
  EXPECT_NEAR(set(w, 1).Bands[0].Period, 100, kEps);
}

// A band 0.05 s short of its whole period, split by a window around its
// ends: the two pieces meet within 0.1 s modulo the period and are one band.
TEST_F(BandRules, PiecesMeetingWithinATenthModuloThePeriodMerge) {
  TDiagramForm& w = line(2, {0, 0});
  timing(w, 0).Directions[0].Bands[0] = {0.0f, 99.95f, BATaper, 1, 1};
  act(w, 1, BATaper);
  run(w);
  const TBandSetArray& b = set(w, 1).Bands;
  ASSERT_EQ(b.size(), 1u);
  EXPECT_NEAR(b[0].Width, 19.95, kEps);
  EXPECT_TRUE(samePhase(b[0].StartTime, 3, 100));
}

// Two bands that leave back to back (through 0-10 s, rights in 10-15 s)
// pass the same window and become one band of both widths.
TEST_F(BandRules, AdjacentArrivalsMergeIntoOneBand) {
  TDiagramForm& w = line(2, {0, 5});
  timing(w, 0).Directions[0].Bands[0] = {0.0f, 10.0f, BATaper, 1, 1};
  timing(w, 0).Directions[0].Bands[3] = {10.0f, 5.0f, BAStart, 1, 1};
  act(w, 1, BATaper);
  run(w);
  const TBandSetArray& b = set(w, 1).Bands;
  ASSERT_EQ(b.size(), 1u);
  EXPECT_NEAR(b[0].Width, 15, kEps);
  EXPECT_TRUE(samePhase(b[0].StartTime, 10, 100));
}

TEST_F(BandRules, SignalsWithoutThroughTrafficThisWay) {
  TDiagramForm& w = line(3, {0, 10, 20});
  act(w, 1, BAContinue);
  act(w, 2, BAContinue);
  timing(w, 1).OneWayDesignation = 0;  // no forward traffic at signal 1
  record(w, 1).Approaches[3].Movements[MVLeft].StartUpLostTime = 5;
  run(w);
  EXPECT_TRUE(set(w, 1).Bands.empty());
  EXPECT_NEAR(set(w, 1).TurnStartDelay[0], 2, kEps);  // still filled
  EXPECT_TRUE(set(w, 2).Bands.empty());

  // At the first signal: the walk starts at the next one.
  timing(w, 1).OneWayDesignation = TwoWay;
  timing(w, 0).OneWayDesignation = 0;
  run(w);
  EXPECT_TRUE(set(w, 0).Bands.empty());
  ASSERT_EQ(set(w, 1).Bands.size(), 1u);
  EXPECT_EQ(set(w, 1).Bands[0].CreatedHere, 1);
  EXPECT_TRUE(samePhase(set(w, 1).Bands[0].StartTime, 13, 100));
}

TEST_F(BandRules, UncoordinatedCyclesWarnOncePerDocument) {
  TDiagramForm& w = makeArterial(2, 20000);
  timing(w, 0).AdjustedCycle = ACDouble;
  timing(w, 1).AdjustedCycle = ACTriple;
  for (int i : {0, 1}) {
    record(w, i).Distance = 440;
    for (int k : {0, 1}) timing(w, i).Approaches[k].DesignSpeed = 30;
  }
  act(w, 1, BATaper);
  run(w);
  run(w, 1);
  ASSERT_EQ(prompts.requests().size(), 1);
  const PromptRequest& r = prompts.requests().front();
  EXPECT_EQ(r.text, QStringLiteral("The cycle lengths in this network are effectively uncoordinated.\n"
                                   "They're so remotely related that the pattern does not repeat within 24 hours."));
  EXPECT_EQ(r.kind, PromptKind::Warning);
  EXPECT_EQ(r.buttons, PromptButtons(PbOk | PbHelp));
  EXPECT_EQ(r.helpContext, 19);
  for (const BandRecord& b : set(w, 0).Bands) EXPECT_NEAR(b.Period, 86400, kEps);
}

TEST_F(BandRules, LinkTravelTimes) {
  TDiagramForm& w = line(3, {0, 0, 0});
  record(w, 1).Distance = 880;
  EXPECT_NEAR(LinkTravelTimeSeconds(w, node(w, 1), 0, false), 10, kEps);  // to signal 2: its distance
  EXPECT_NEAR(LinkTravelTimeSeconds(w, node(w, 1), 1, false), 20, kEps);  // to signal 0: its own
  EXPECT_NEAR(LinkTravelTimeSeconds(w, node(w, 2), 0, false), 0, kEps);   // the last one forward
  EXPECT_NEAR(LinkTravelTimeSeconds(w, node(w, 0), 1, false), 0, kEps);   // the last one in reverse
  timing(w, 1).Approaches[0].PostedSpeed = 60;
  EXPECT_NEAR(LinkTravelTimeSeconds(w, node(w, 1), 0, true), 5, kEps);
  for (float v : {0.0f, -5.0f, std::nanf("")}) {
    timing(w, 1).Approaches[0].DesignSpeed = v;
    EXPECT_EQ(LinkTravelTimeSeconds(w, node(w, 1), 0, false), 0.0) << v;
  }
}

// A damaged file can hold any float; the walk must still end.
TEST_F(BandRules, DamagedNumbersNeverStallTheWalk) {
  for (bool oneBand : {false, true}) {
    LayoutPrefs.BandFlags = oneBand ? BFOneBandPerDirection : 0;
    arterials.clear();
    TDiagramForm& w = line(4, {0, 10, 20, 30});
    timing(w, 0).Directions[0].Bands[0].Width = 1.0e30f;
    record(w, 2).Distance = 3.0e38f;
    timing(w, 2).Approaches[0].DesignSpeed = 1.0e-30f;
    timing(w, 3).Offset = 1.0e30f;
    for (int i : {1, 2, 3}) act(w, i, BAClipOrStart);
    run(w);
    run(w, 0, 1);
  }
  SUCCEED();
}

}  // namespace
}  // namespace wl::test
