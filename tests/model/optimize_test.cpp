// The offset optimiser: its small rules, its sections, the band score, the
// closed forms and the exact optimum measured by the time-sampling oracle,
// locks, fine tuning and the timing-plan transition.
#include "model/arterial.h"
#include "model/diagramwindow.h"
#include "model/linked.h"
#include "model/rings.h"

#include "optimize_testsupport.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>
#include <QString>
#include <cstdio>
#include <array>
#include <random>
#include <stdexcept>
#include "model/undohooks.h"

namespace wl::test {
namespace {

class OptimizeTest : public DocumentTest {
protected:
  void SetUp() override {
    DocumentTest::SetUp();
    NetworkTimingPlans()[0].CycleLength = 80;
  }
  TDiagramForm& build(const TwoPhaseCase& c) {
    TDiagramForm* w = makeArtery(int(c.distances.size()));
    makeTwoPhase(*w, c);
    return *w;
  }
  static OptimizeOptions options(TDiagramForm& w, double weight = 0.5) {
    OptimizeOptions o = StoredOptimizeOptions(w);
    o.ForwardWeight = weight;
    o.FindCycleLength = false;
    o.OptimizePhaseSequences = false;
    o.RangeMode = ORWholeArtery;
    return o;
  }
  // Drops every arterial of the document for the next case of a table.
  void arterialsCleared() {
    ResetDocumentAndSettings();
    NetworkTimingPlans()[0].CycleLength = 80;
  }
  static int countOf(TDiagramForm& w) {
    int k = 0;
    for (IntersectionLink* n = w.FFirstIntersection; n; n = n->Next) ++k;
    return k;
  }
  ScriptedPrompts prompts;
};

// Evenly spaced 50/50 signals whose spacing takes `fraction` of the cycle.
TwoPhaseCase evenly(const char* name, int n, double cycle, double fraction, double mph = 30) {
  TwoPhaseCase c;
  c.name = name;
  c.cycle = cycle;
  const double spacing = mph * 5280.0 / 3600.0 * cycle * fraction;
  for (int i = 0; i < n; ++i) {
    c.distances.push_back(i == 0 ? 400 : spacing);
    c.throughs.push_back(50);
    c.speeds.push_back(mph);
    c.offsets.push_back(double((i * 37) % 100));
  }
  return c;
}

TwoPhaseCase randomCase(uint32_t seed, int n) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> distance(400, 2200), through(35, 70), speed(25, 45), offset(0, 100),
      cycle(60, 120);
  TwoPhaseCase c;
  c.name = "random";
  c.cycle = std::round(cycle(rng));
  for (int i = 0; i < n; ++i) {
    c.distances.push_back(distance(rng));
    c.throughs.push_back(std::round(through(rng)));
    c.speeds.push_back(std::round(speed(rng)));
    c.offsets.push_back(offset(rng));
  }
  return c;
}

TEST(OptimizeRules, WrapToHalfCycle) {
  struct Case {
    double cycle, x, expected;
  } cases[] = {{80, 40, 40},   {80, -40, 40},  {80, 0, 0},     {80, 80, 0},     {80, 160, 0},  {80, -160, 0},
               {80, 41, -39},  {80, -41, 39},  {80, -10, -10}, {80, 10, 10},    {80, 250, 10}, {80, -250, -10},
               {90, 45, 45},   {90, -45, 45},  {0, 5, 0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(WrapToHalfCycle(c.cycle, c.x), c.expected) << c.cycle << " " << c.x;
}

TEST(OptimizeRules, CompromiseShift) {
  const double C = 100;
  // Two shifts -0.45 C and +0.45 C: the forward one becomes +0.55 C first.
  EXPECT_DOUBLE_EQ(CompromiseShift(C, -45, 45, 0.5, false, false), 50);
  EXPECT_DOUBLE_EQ(CompromiseShift(C, -45, 45, 1.0, false, false), 55);
  EXPECT_DOUBLE_EQ(CompromiseShift(C, 45, -45, 1.0, false, false), -55);
  EXPECT_DOUBLE_EQ(CompromiseShift(C, 10, 20, 0.25, false, false), 17.5);
  EXPECT_DOUBLE_EQ(CompromiseShift(C, 10, 20, 0.5, true, false), 20);
  EXPECT_DOUBLE_EQ(CompromiseShift(C, 10, 20, 0.5, false, true), 10);
}

TEST(OptimizeRules, SectionsOfTheRanges) {
  using S = std::vector<std::pair<int, int>>;
  // N = 10, n = 3, key at 6 (1-based): 5..7, then 7..10, 2..5, 1..2.
  EXPECT_EQ(OptimizationSections(ORFixedSections, 3, 10, 5, {}), (S{{4, 6}, {6, 9}, {1, 4}, {0, 1}}));
  EXPECT_EQ(OptimizationSections(ORWholeArtery, 3, 10, 5, {}), (S{{0, 9}}));
  EXPECT_EQ(OptimizationSections(ORFixedSections, 10, 10, 5, {}), (S{{0, 9}}));
  // Key near the end: the last n signals first; near the start: the first n.
  EXPECT_EQ(OptimizationSections(ORFixedSections, 3, 10, 8, {}), (S{{7, 9}, {4, 7}, {1, 4}, {0, 1}}));
  EXPECT_EQ(OptimizationSections(ORFixedSections, 4, 10, 1, {}), (S{{0, 3}, {3, 7}, {7, 9}}));
  // Selected sections: every link unchecked optimises nothing.
  EXPECT_TRUE(OptimizationSections(ORSelectedSections, 3, 5, 0, std::vector<bool>(5, true)).empty());
  EXPECT_EQ(OptimizationSections(ORSelectedSections, 3, 6, 0, {false, true, false, false, true, false}),
            (S{{0, 1}, {2, 4}}));
  EXPECT_EQ(OptimizationSections(ORSelectedSections, 3, 4, 0, {false, false, false, false}), (S{{0, 3}}));
  EXPECT_EQ(OptimizationSections(ORSelectedSections, 3, 4, 0, {true, false, true, true}), (S{{1, 2}}));
}

TEST(OptimizeRules, BestCycleAndQualityFactor) {
  EXPECT_EQ(BestCycleIndex({1, 3, 3, 2}), 1);
  EXPECT_EQ(BestCycleIndex({5}), 0);
  EXPECT_EQ(BestCycleIndex({}), 0);
  EXPECT_DOUBLE_EQ(CycleQualityFactor(1), 0);
  EXPECT_DOUBLE_EQ(CycleQualityFactor(0), 0);
  EXPECT_DOUBLE_EQ(CycleQualityFactor(6), 5);
}

TEST_F(OptimizeTest, PhaseOrderLoopVisitsEveryPair) {
  TDiagramForm& w = build(evenly("one", 1, 80, 0.5));
  IntersectionLink& n = *w.FFirstIntersection;
  IntersectionTimingRecord& t = timingAt(w, 0);
  auto visit = [&] {
    std::vector<std::pair<int, int>> seen;
    ResetPhaseOrderLoop(n, 0);
    do {
      ResetPhaseOrderLoop(n, 1);
      do seen.emplace_back(t.Approaches[0].LeftTurnPhasing, t.Approaches[1].LeftTurnPhasing);
      while (NextPhaseOrder(n, 1));
    } while (NextPhaseOrder(n, 0));
    return seen;
  };
  using P = std::vector<std::pair<int, int>>;
  struct Case {
    int a0, a1;
    bool lock0, lock1;
    int options;
    P pairs;
  } cases[] = {
      {LTPLag, LTPLag, false, false, 4, {{1, 1}, {1, 2}, {2, 1}, {2, 2}}},
      {LTPLead, LTPNone, false, false, 2, {{1, 0}, {2, 0}}},
      {LTPNone, LTPLag, false, false, 2, {{0, 1}, {0, 2}}},
      {LTPLeadLag, LTPLead, false, false, 2, {{3, 1}, {3, 2}}},
      {LTPLag, LTPLag, true, false, 2, {{2, 1}, {2, 2}}},
      {LTPLag, LTPLead, true, true, 1, {{2, 1}}},
      // Split pairs are coupled: approach 1 follows approach 0.
      {LTPSplitLag, LTPSplitLead, false, false, 2, {{4, 5}, {5, 4}}},
      {LTPSplitLead, LTPSplitLag, true, false, 1, {{4, 5}}},
      {LTPNone, LTPNone, false, false, 1, {{0, 0}}},
  };
  for (const Case& c : cases) {
    t.Approaches[0].LeftTurnPhasing = uint8_t(c.a0);
    t.Approaches[1].LeftTurnPhasing = uint8_t(c.a1);
    t.Approaches[0].LeftTurnSequenceHeld = c.lock0;
    t.Approaches[1].LeftTurnSequenceHeld = c.lock1;
    EXPECT_EQ(CountPhaseOrderOptions(w, n), c.options) << c.a0 << "/" << c.a1;
    EXPECT_EQ(visit(), c.pairs) << c.a0 << "/" << c.a1;
  }
}

TEST_F(OptimizeTest, KeyIntersectionTieRuleAndFewerOptions) {
  TwoPhaseCase c = evenly("keys", 4, 80, 0.5);
  c.throughs = {60, 50, 50.4, 49.6};
  TDiagramForm& w = build(c);
  auto x = [&](int i) {
    return 100 - SideStreetSharePercent(w.ArterialParms(), nodeAt(w, i)->Parameters().Record, timingAt(w, i));
  };
  ASSERT_NEAR(x(1), 50, 1e-4);
  ASSERT_NEAR(x(3), 49.6, 1e-4);
  TOffsetOptimizer o(w);
  // Within 0.5 of the best and no fewer options: the first stays.
  EXPECT_EQ(o.FindKeyIntersection(0, 3), 1);
  // More than 0.5 below: replaces.
  EXPECT_EQ(o.FindKeyIntersection(2, 3), 3);
  // Within 0.5 with fewer options: replaces, even when a little higher.
  for (int k : {0, 1}) timingAt(w, 1).Approaches[k].LeftTurnPhasing = LTPLead;
  ASSERT_EQ(CountPhaseOrderOptions(w, *nodeAt(w, 1)), 4);
  EXPECT_EQ(o.FindKeyIntersection(1, 2), 2);
  EXPECT_EQ(o.FindKeyIntersection(2, 2), 2);
}


// Bands as the optimiser scores them: Start at each direction's first
// signal, Taper elsewhere.
double scoreOf(TDiagramForm& w, double weight, int first = 0, int last = -1) {
  ForcedBandActions forced(w);
  int count = 0;
  for (IntersectionLink* n = w.FFirstIntersection; n; n = n->Next) ++count;
  return ScoreBandwidth(w, first, last < 0 ? count - 1 : last, weight);
}

void recomputeBands(TDiagramForm& w) {
  for (IntersectionLink* n = w.FFirstIntersection; n; n = n->Next)
    for (int d = 0; d < 2; ++d)
      RecomputeBandOffsets(w.ArterialParms(), n->Parameters().Record, *n->Parameters().Timing(0), d,
                           CurrentPlan().CycleLength);
}

TEST_F(OptimizeTest, ScoreOfHandSolvedArterials) {
  // Alternate offsets at half-cycle travel: full bands both ways. Each
  // direction counts the signals after the first once and the last once
  // more per link.
  for (int n : {2, 3}) {
    arterialsCleared();
    TwoPhaseCase c = evenly("alternate", n, 80, 0.5);
    for (int i = 0; i < n; ++i) c.offsets[size_t(i)] = i % 2 ? 50 : 0;
    TDiagramForm& w = build(c);
    const double g = effectiveGreen(w, 0, 0);
    const double perDirection = (n - 1 + n - 1) * g / 80.0;
    EXPECT_NEAR(scoreOf(w, 0.5), 2 * perDirection, 1e-3) << n;
    EXPECT_NEAR(scoreOf(w, 1.0), 0, 1e-3) << n;
  }
}

TEST_F(OptimizeTest, ScoreIdentityOfTheWeight) {
  TwoPhaseCase c = evenly("uneven", 3, 80, 0.5);
  c.distances = {400, 1000, 1500};
  c.offsets = {0, 30, 85};
  TDiagramForm& w = build(c);
  const double d = scoreOf(w, 1.0);  // S0 - S1
  const double S = scoreOf(w, 0.5) + std::fabs(d);
  const double S0 = (S + d) / 2, S1 = (S - d) / 2;
  ASSERT_GT(S0, 0);
  ASSERT_GT(S1, 0);
  ASSERT_GT(std::fabs(d), 1e-3);
  EXPECT_NEAR(scoreOf(w, 0.0), S1 - S0, 1e-6);
  for (double weight : {0.1, 0.25, 0.6, 0.8})
    EXPECT_NEAR(scoreOf(w, weight), S - 2 * std::fabs(weight * S1 - (1 - weight) * S0), 1e-6) << weight;
}

TEST_F(OptimizeTest, ClosedFormsTwoWay) {
  // Travel time C/2 (alternate) or C (simultaneous) between neighbours:
  // the optimiser finds the full effective green both ways.
  for (double fraction : {0.5, 1.0})
    for (int n : {2, 5}) {
      arterialsCleared();
      TDiagramForm& w = build(evenly("closed form", n, 80, fraction));
      TOffsetOptimizer(w).RunOptimization(options(w));
      const double g = effectiveGreen(w, 0, 0);
      EXPECT_NEAR(widestBand(w, 0), g, 0.05) << fraction << " " << n;
      EXPECT_NEAR(widestBand(w, 1), g, 0.05) << fraction << " " << n;
    }
}

TEST_F(OptimizeTest, ClosedFormOneWay) {
  for (uint32_t seed : {3u, 4u, 5u})
    for (uint8_t withoutTraffic : {uint8_t(0), uint8_t(1)}) {
      arterialsCleared();
      TwoPhaseCase c = randomCase(seed, 5);
      TDiagramForm& w = build(c);
      w.ArterialParms().OneWay = withoutTraffic;
      const int t = 1 - withoutTraffic;
      TOffsetOptimizer(w).RunOptimization(options(w));
      double smallest = 1e9;
      for (int i = 0; i < 5; ++i) smallest = std::min(smallest, effectiveGreen(w, i, t));
      EXPECT_NEAR(widestBand(w, t), smallest, 0.05) << seed;
      // Every through band starts one travel time after its predecessor's.
      for (int i = 1; i < 5; ++i) {
        const int prev = t == 0 ? i - 1 : 5 - i, cur = t == 0 ? i : 4 - i;
        auto start = [&](int k) {
          return ThroughBandStartSeconds(w.ArterialParms(), nodeAt(w, k)->Parameters().Record, timingAt(w, k), t,
                                         c.cycle);
        };
        const double travel = t == 0 ? forwardTravel(w, prev) : reverseTravel(w, cur);
        EXPECT_NEAR(WrapToHalfCycle(c.cycle, start(cur) - start(prev) - travel), 0, 1e-3) << seed << " " << i;
      }
    }
}

TEST_F(OptimizeTest, HighForwardSplitTakesTheReverseShift) {
  TwoPhaseCase c = randomCase(9, 3);
  c.throughs = {50, 50, 50};
  TDiagramForm& w = build(c);
  timingAt(w, 2).Approaches[0].Splits[MVThrough].Split = 95;
  recomputeBands(w);
  // The propagation from the first signal (the key search may take another).
  TOffsetOptimizer o(w);
  o.ReadOptions(options(w, 0.9));
  o.PropagateOffsetsFromKey(0, 0, 2);
  // Signal 3's reverse mid-green lands where the reverse band from the key
  // wants it: its reverse shift was taken whole, the weight aside.
  auto mid = [&](int i, int d) { return MidGreenTime(w, *nodeAt(w, i), d); };
  const double wanted = mid(0, 1) - reverseTravel(w, 0) - reverseTravel(w, 1);
  EXPECT_NEAR(WrapToHalfCycle(c.cycle, wanted - mid(2, 1)), 0, 1e-3);
}

TEST_F(OptimizeTest, LocksNeverMove) {
  std::mt19937 rng(77);
  for (int trial = 0; trial < 24; ++trial) {
    arterialsCleared();
    const int n = 3 + trial % 4;
    TDiagramForm& w = build(randomCase(uint32_t(100 + trial), n));
    std::uniform_int_distribution<int> coin(0, 3), phase(0, 5);
    for (int i = 0; i < n; ++i) {
      IntersectionTimingRecord& t = timingAt(w, i);
      t.OffsetLocked = coin(rng) == 0;
      for (int k : {0, 1}) {
        const int p = phase(rng);
        t.Approaches[k].LeftTurnPhasing = uint8_t(p == LTPSplitLead || p == LTPSplitLag ? LTPLead : p);
        if (t.Approaches[k].LeftTurnPhasing != LTPNone) {
          t.Approaches[k].Splits[MVLeft].Split = 10;
          t.Approaches[k].Splits[MVThrough].Split -= 10;
        }
        t.Approaches[k].LeftTurnSequenceHeld = coin(rng) == 0;
      }
    }
    recomputeBands(w);
    std::vector<float> offsets;
    std::vector<std::array<uint8_t, 2>> held;
    for (int i = 0; i < n; ++i) {
      offsets.push_back(timingAt(w, i).Offset);
      held.push_back({timingAt(w, i).Approaches[0].LeftTurnPhasing, timingAt(w, i).Approaches[1].LeftTurnPhasing});
    }
    auto check = [&](const char* what) {
      for (int i = 0; i < n; ++i) {
        const IntersectionTimingRecord& t = timingAt(w, i);
        if (t.OffsetLocked) {
          EXPECT_EQ(t.Offset, offsets[size_t(i)]) << what << " trial " << trial << " #" << i;
        }
        for (int k : {0, 1}) {
          if (t.Approaches[k].LeftTurnSequenceHeld) {
            EXPECT_EQ(t.Approaches[k].LeftTurnPhasing, held[size_t(i)][size_t(k)]) << what << " trial " << trial;
          }
        }
      }
    };
    OptimizeOptions o = options(w, std::uniform_real_distribution<double>(0, 1)(rng));
    o.OptimizePhaseSequences = true;
    o.RangeMode = trial % 3;
    o.SignalsPerSection = 2;
    o.JoinedLinks.assign(size_t(n - 1), true);
    if (n > 3) o.JoinedLinks[1] = false;
    o.StableIntersection = 1 + trial % n;
    TOffsetOptimizer(w).RunOptimization(o);
    check("optimize");
    RefineOffsets(w);
    check("fine tune");
    w.ArterialParms().OneWay = uint8_t(trial % 2);
    TOffsetOptimizer(w).RunOptimization(o);
    check("one-way");
  }
}

TEST_F(OptimizeTest, FineTuningNeverLowersTheScoreAndLeavesStableAndLockedAlone) {
  for (uint32_t seed = 200; seed < 206; ++seed) {
    arterialsCleared();
    TDiagramForm& w = build(randomCase(seed, 5));
    timingAt(w, 3).OffsetLocked = 1;
    w.ArterialParms().StableIntersection = 2;
    const float stable = timingAt(w, 1).Offset, locked = timingAt(w, 3).Offset;
    const double before = scoreOf(w, 0.5);
    RefineOffsets(w);
    EXPECT_GE(scoreOf(w, 0.5), before - 1e-9) << seed;
    EXPECT_EQ(timingAt(w, 1).Offset, stable);
    EXPECT_EQ(timingAt(w, 3).Offset, locked);
    for (int i = 0; i < 5; ++i) {
      EXPECT_GE(timingAt(w, i).Offset, 0);
      EXPECT_LT(timingAt(w, i).Offset, 100);
    }
  }
}

TEST_F(OptimizeTest, TransitionShiftAgainstTheExactMinimum) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 8; ++trial) {
    ResetDocumentAndSettings();
    NetworkTimingPlans()[0].CycleLength = float(60 + 10 * trial);
    const double C = NetworkTimingPlans()[0].CycleLength;
    const bool mixed = trial >= 5;
    std::uniform_int_distribution<int> halfSeconds(0, int(2 * C) - 1), adjusted(0, 2);
    for (int a = 0; a < 3; ++a) {
      TDiagramForm* w = makeArtery(4);
      for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
        IntersectionTimingRecord& t = *n->Parameters().Timing(0);
        t.AdjustedCycle = uint8_t(mixed ? adjusted(rng) : ACFull);
        const double B = AdjustedCycleSeconds(t, C);
        t.Offset = float(std::fmod(halfSeconds(rng) * 0.5, B) / B * 100.0);
      }
    }
    // The sum is piecewise linear in m: its minimum is at 0 or a breakpoint.
    auto sumAt = [&](double m) {
      double sum = 0;
      ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
        const IntersectionTimingRecord& t = *n->Parameters().Timing(0);
        const double B = AdjustedCycleSeconds(t, C);
        sum += std::fmod(m + B * t.Offset / 100.0, B);
      });
      return sum;
    };
    double best = sumAt(0);
    int count = 0;
    ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
      const IntersectionTimingRecord& t = *n->Parameters().Timing(0);
      const double B = AdjustedCycleSeconds(t, C);
      best = std::min(best, sumAt(std::fmod(B - B * t.Offset / 100.0, B)));
      ++count;
    });
    const double m = TransitionShiftSeconds(0.5);
    if (mixed)
      EXPECT_LE(sumAt(m), best + 0.5 * count + 1e-6) << trial;
    else
      EXPECT_NEAR(sumAt(m), best, 1e-3) << trial;
  }
}

struct CountingRecorder : UndoRecorder {
  int shifts = 0;
  double seconds = 0;
  void OverallOffsetShift(double s) override {
    ++shifts;
    seconds = s;
  }
};

TEST_F(OptimizeTest, TransitionShiftOfZeroPushesNothing) {
  CountingRecorder recorder;
  installUndoRecorder(&recorder);
  TDiagramForm& w = build(evenly("zero", 3, 80, 0.5));
  for (int i = 0; i < 3; ++i) timingAt(w, i).Offset = 0;
  EXPECT_FALSE(ShiftOffsetsForTransition());
  EXPECT_EQ(recorder.shifts, 0);
  // 60 s each: 20 s more brings every offset to 0.
  for (int i = 0; i < 3; ++i) timingAt(w, i).Offset = 75;
  EXPECT_TRUE(ShiftOffsetsForTransition());
  EXPECT_EQ(recorder.shifts, 1);
  EXPECT_DOUBLE_EQ(recorder.seconds, 20);
  EXPECT_NEAR(timingAt(w, 0).Offset, 0, 1e-4);
  installUndoRecorder(nullptr);
}

TEST_F(OptimizeTest, NetworkMinimumOverSeveralDiagrams) {
  build(evenly("first", 2, 80, 0.5));
  TDiagramForm& second = build(evenly("second", 3, 80, 0.5));
  const double before = NetworkMinimumCycleLength(false);
  EXPECT_GT(before, 0);
  // A long clearance in the second diagram raises the network's minimum.
  for (int k = 0; k < ApproachCount; ++k) nodeAt(second, 2)->Parameters().Record.Approaches[k].Movements[MVThrough].Yellow = 20;
  EXPECT_GT(NetworkMinimumCycleLength(false), before + 10);
  EXPECT_GE(NetworkMinimumCycleLength(true), NetworkMinimumCycleLength(false));
}

TEST_F(OptimizeTest, BandActionsComeBackWhenTheScanFails) {
  struct Failing : CycleLengthChooser {
    int ChooseCycleLength(const std::vector<double>&, double, double) override { throw std::runtime_error("scripted"); }
  } failing;
  installCycleLengthChooser(&failing);
  TDiagramForm& w = build(randomCase(12, 4));
  for (int i = 0; i < 4; ++i)
    for (int d = 0; d < 2; ++d) timingAt(w, i).Directions[d].Bands[MVThrough].Action = BAClip;
  OptimizeOptions o = options(w);
  o.FindCycleLength = true;
  o.LowCycle = 70;
  o.HighCycle = 74;
  EXPECT_THROW(TOffsetOptimizer(w).RunOptimization(o), std::runtime_error);
  for (int i = 0; i < 4; ++i)
    for (int d = 0; d < 2; ++d) EXPECT_EQ(timingAt(w, i).Directions[d].Bands[MVThrough].Action, BAClip);
  installCycleLengthChooser(nullptr);
}

TEST_F(OptimizeTest, CycleScanTakesTheChosenCycle) {
  struct Scripted : CycleLengthChooser {
    std::vector<double> scores;
    double factor = 0, low = 0;
    int ChooseCycleLength(const std::vector<double>& s, double f, double l) override {
      scores = s;
      factor = f;
      low = l;
      return 2;
    }
  } chooser;
  installCycleLengthChooser(&chooser);
  TDiagramForm& w = build(randomCase(13, 4));
  OptimizeOptions o = options(w);
  o.FindCycleLength = true;
  o.LowCycle = 75;
  o.HighCycle = 70;  // the smaller is the low end
  TOffsetOptimizer(w).RunOptimization(o);
  EXPECT_EQ(chooser.scores.size(), 6u);
  EXPECT_DOUBLE_EQ(chooser.low, 70);
  EXPECT_DOUBLE_EQ(chooser.factor, 100.0 / 12);
  EXPECT_FLOAT_EQ(CurrentPlan().CycleLength, 72);
  EXPECT_EQ(CurrentPlan().SearchCycleRange, 1);
  installCycleLengthChooser(nullptr);
}

// ---- The key search and the guard ---------------------------------------------

// Signals at 30 mph, `travel` seconds apart, on a 100 s cycle, all with 50 %
// arterial splits but one with 49 %: that one is the key of the smallest
// split. With equal speeds and weight 1/2 every mid-green lands on the
// key's or half a cycle from it, each off its ideal time by its travel time
// from the key rounded to the nearest half cycle; the through band is the
// green less the spread of those errors. The best key puts the quarter
// cycle away from it into the widest gap between the signals' travel times
// taken modulo the half cycle.
struct KeyCase {
  const char* name;
  std::vector<double> travel;  // s from the previous signal
  int smallest;                // 0-based
  std::vector<int> bestKeys;   // every key the band score ranks first
  double lossOfBest, lossOfSmallest;  // s below a 50 % signal's effective green
  // Whether the band score's best key also gives the widest through band.
  bool scoreTakesWidest = true;
};

TwoPhaseCase keyCase(const KeyCase& k) {
  TwoPhaseCase c;
  c.name = k.name;
  c.cycle = 100;
  for (size_t i = 0; i < k.travel.size(); ++i) {
    c.distances.push_back(i == 0 ? 400 : k.travel[i] * 44);
    c.throughs.push_back(int(i) == k.smallest ? 49 : 50);
    c.speeds.push_back(30);
    c.offsets.push_back(double((i * 41 + 7) % 100));
  }
  return c;
}

std::vector<KeyCase> keyCases() {
  // Travel times modulo 50 s, in the order of the signals, and the errors
  // of each key (the 49 % signal adds 0.5 s where it binds):
  //  0 20 30. Key 20 or 30: -20 0 10 / 20 -10 0, spread 30; key 0: 0 20
  //    -20, spread 40.
  //  0 12 40 22. Key 0 or 12: 0 12 -10 22 / -12 0 -22 10, spread 32; key
  //    40: 10 22 0 -18, spread 40.
  //  30 0 8 45. Key 0 or 45: -20 0 8 -5 / -15 5 13 0, spread 28; key 30:
  //    0 20 -22 15, spread 42.
  //  20 38 8 0 14. Key 8 or 0: 12 -20 0 -8 6 / 20 -12 8 0 14, spread 32;
  //    key 38: -18 0 20 12 -24, spread 44.
  //  0 45 10 18 24 30. Key 10 or 18: spread 35; key 45: 5 0 15 23 -21 -15,
  //    spread 44.
  //  0 5 10 32. Keys 0 and 5 give the widest band (spread 28), but the
  //    binding error sits at the last signal, so the reverse bands taper at
  //    once and the score's balance term ranks key 10 (spread 32) first;
  //    key 32: 18 23 -22 0, spread 45.
  return {
      {"three", {0, 20, 60}, 0, {1, 2}, 30.5, 40},
      {"four", {0, 62, 78, 32}, 2, {0, 1}, 32.5, 40},
      {"four, key last", {0, 20, 58, 37}, 0, {1, 3}, 28.5, 42},
      {"five", {0, 68, 20, 42, 64}, 1, {2, 3}, 32.5, 44},
      {"six", {0, 45, 15, 58, 6, 56}, 1, {2, 3}, 35.5, 44},
      {"four, score apart", {0, 55, 55, 72}, 3, {2}, 32.5, 45, false},
  };
}

TEST_F(OptimizeTest, EveryKeyIsTriedAndTheBestBandWins) {
  for (const KeyCase& k : keyCases()) {
    arterialsCleared();
    const TwoPhaseCase c = keyCase(k);
    TDiagramForm& w = build(c);
    const int n = int(c.distances.size()), smallestKey = k.smallest;
    const double g = effectiveGreen(w, smallestKey == 0 ? 1 : 0, 0);
    TOffsetOptimizer o(w);
    ASSERT_EQ(o.FindKeyIntersection(0, n - 1), smallestKey) << k.name;
    {
      ForcedBandActions forced(w);
      o.PropagateOffsetsFromKey(smallestKey, 0, n - 1);
    }
    for (int d = 0; d < 2; ++d)
      EXPECT_NEAR(widestBand(w, d), std::max(0.0, g - k.lossOfSmallest), 0.1) << k.name << " smallest split " << d;
    int key = -1;
    {
      ForcedBandActions forced(w);
      key = o.BestKeyIntersection(0, n - 1);
    }
    EXPECT_TRUE(std::find(k.bestKeys.begin(), k.bestKeys.end(), key) != k.bestKeys.end()) << k.name << " " << key;
    EXPECT_EQ(TOffsetOptimizer(w).RunOptimization(options(w)), OptimizeOutcome::Optimized) << k.name;
    const double f = widestBand(w, 0), r = widestBand(w, 1);
    EXPECT_NEAR(f, g - k.lossOfBest, 0.1) << k.name;
    EXPECT_NEAR(r, g - k.lossOfBest, 0.1) << k.name;
    // Where the score and the band agree, no offsets do better by more than
    // the grid of the references.
    const double reference = n <= 4 ? bruteForceBands(w, n).balanced : exactBandwidthOf(w, n).balanced;
    if (k.scoreTakesWidest) EXPECT_GE(2 * std::min(f, r), reference - 0.6) << k.name;
    std::printf("%-6s key %d  bands %.2f %.2f  reference %.2f  smallest-split key %.2f\n", k.name, key, f, r,
                reference / 2, std::max(0.0, g - k.lossOfSmallest));
  }
}

// ---- Against the exact optimum ------------------------------------------------



std::vector<TwoPhaseCase> optimumCases() {
  std::vector<TwoPhaseCase> list;
  list.push_back(evenly("alternate, 4", 4, 80, 0.5));
  list.push_back(evenly("simultaneous, 3", 3, 90, 1.0));
  TwoPhaseCase uneven = evenly("uneven spacing", 5, 100, 0.5);
  uneven.distances = {400, 900, 2100, 1300, 700};
  list.push_back(uneven);
  TwoPhaseCase shortGreen = evenly("one short green", 5, 90, 0.5);
  shortGreen.throughs = {60, 60, 30, 60, 60};
  list.push_back(shortGreen);
  TwoPhaseCase speeds = evenly("mixed speeds", 4, 70, 0.5);
  speeds.speeds = {25, 40, 30, 45};
  list.push_back(speeds);
  for (uint32_t seed = 1; seed <= 10; ++seed) list.push_back(randomCase(seed, 2 + int(seed % 5)));
  return list;
}

struct OptimizeStepRecorder : UndoRecorder {
  int steps = 0;
  void OptimizeDiagram(TDiagramForm*, bool) override { ++steps; }
};

// The whole arterial's score, the offsets and the left-turn orders.
struct OptimizerState {
  double score = 0;
  std::vector<float> offsets;
  std::vector<uint8_t> orders;
};
OptimizerState stateOf(TDiagramForm& w, int n, double weight = 0.5) {
  OptimizerState s;
  s.score = scoreOf(w, weight);
  for (int i = 0; i < n; ++i) {
    s.offsets.push_back(timingAt(w, i).Offset);
    for (int k : {0, 1}) s.orders.push_back(timingAt(w, i).Approaches[k].LeftTurnPhasing);
  }
  return s;
}

// The score the method alone would leave from the key of the smallest
// split; the document is put back.
double scoreOfSmallestSplitKey(TDiagramForm& w, int n, bool phaseOrders = false) {
  const OffsetSnapshot before(OptimizedIntersections(w));
  TOffsetOptimizer o(w);
  OptimizeOptions options = StoredOptimizeOptions(w);
  options.OptimizePhaseSequences = phaseOrders;
  options.ForwardWeight = 0.5;
  o.ReadOptions(options);
  {
    ForcedBandActions forced(w);
    o.OptimizeFromKey(o.FindKeyIntersection(0, n - 1), 0, n - 1);
  }
  const double score = scoreOf(w, 0.5);
  before.Restore();
  return score;
}

TEST_F(OptimizeTest, OptimizingBetterOffsetsKeepsThem) {
  // Offsets better than the method reaches: Fine Tune's climb from its
  // result, and the best balanced bands of a brute-force search.
  OptimizeStepRecorder recorder;
  installUndoRecorder(&recorder);
  int kept[2] = {0, 0};  // after Fine Tune, from the brute force's best
  for (const TwoPhaseCase& c : optimumCases()) {
    for (bool bruteForce : {false, true}) {
      const int n = int(c.distances.size());
      if (bruteForce && n > 4) continue;
      arterialsCleared();
      TDiagramForm& w = build(c);
      if (bruteForce) {
        const BruteForceBands best = bruteForceBands(w, n);
        for (int i = 0; i < n; ++i) ShiftIntersectionOffset(nodeAt(w, i), best.shifts[size_t(i)]);
        recomputeBands(w);
      } else {
        TOffsetOptimizer(w).RunOptimization(options(w));
        RefineOffsets(w);
      }
      const OptimizerState before = stateOf(w, n);
      const double method = scoreOfSmallestSplitKey(w, n);
      ASSERT_EQ(stateOf(w, n).offsets, before.offsets);
      recorder.steps = 0;
      const OptimizeOutcome outcome = TOffsetOptimizer(w).RunOptimization(options(w));
      const OptimizerState after = stateOf(w, n);
      EXPECT_EQ(recorder.steps, 1);
      EXPECT_GE(after.score, before.score - 1e-4) << c.name << " " << bruteForce;
      if (outcome == OptimizeOutcome::StartingOffsetsKept) {
        // The method alone would have lowered the score: nothing moved.
        ++kept[bruteForce];
        EXPECT_LT(method, before.score) << c.name;
        EXPECT_EQ(after.offsets, before.offsets) << c.name;
        EXPECT_EQ(after.orders, before.orders) << c.name;
      }
    }
  }
  EXPECT_GT(kept[0], 0);
  EXPECT_GT(kept[1], 0);
  installUndoRecorder(nullptr);
}

TEST_F(OptimizeTest, KeySearchWithPhaseOrders) {
  // Protected lefts leading or lagging on both arterial approaches: each
  // candidate key's own orders are searched, and the result depends neither
  // on the offsets nor on the orders it starts from.
  int higher = 0;
  for (uint32_t seed = 40; seed < 52; ++seed) {
    arterialsCleared();
    const TwoPhaseCase c = randomCase(seed, 3 + int(seed % 4));
    const int n = int(c.distances.size());
    TDiagramForm& w = build(c);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> order(LTPLead, LTPLag);
    std::uniform_real_distribution<double> offset(0, 100);
    auto scramble = [&] {
      for (int i = 0; i < n; ++i) {
        timingAt(w, i).Offset = float(offset(rng));
        for (int k : {0, 1}) timingAt(w, i).Approaches[k].LeftTurnPhasing = uint8_t(order(rng));
      }
      recomputeBands(w);
    };
    for (int i = 0; i < n; ++i)
      for (int k : {0, 1}) {
        ApproachTimingRecord& a = timingAt(w, i).Approaches[k];
        a.Splits[MVLeft].Split = 12;
        a.Splits[MVThrough].Split -= 12;
      }
    scramble();
    OptimizeOptions o = options(w);
    o.OptimizePhaseSequences = true;
    const double method = scoreOfSmallestSplitKey(w, n, true);
    TOffsetOptimizer(w).RunOptimization(o);
    const double score = scoreOf(w, 0.5);
    EXPECT_GE(score, method - 1e-4) << seed;
    if (score > method + 1e-6) ++higher;
    // From two other starts: the same mid-greens relative to the first
    // signal's, and the same orders.
    auto section = [&] {
      scramble();
      TOffsetOptimizer optimizer(w);
      optimizer.ReadOptions(o);
      ForcedBandActions forced(w);
      optimizer.OptimizeSection(0, n - 1);
      std::vector<double> mids;
      for (int i = 1; i < n; ++i)
        for (int d : {0, 1})
          mids.push_back(WrapToHalfCycle(c.cycle, MidGreenTime(w, *nodeAt(w, i), d) - MidGreenTime(w, *nodeAt(w, 0), d)));
      return std::pair{mids, stateOf(w, n).orders};
    };
    const auto first = section(), second = section();
    EXPECT_EQ(first.second, second.second) << seed;
    for (size_t i = 0; i < first.first.size(); ++i)
      EXPECT_NEAR(WrapToHalfCycle(c.cycle, first.first[i] - second.first[i]), 0, 1e-3) << seed << " " << i;
  }
  EXPECT_GT(higher, 0);
}

TEST_F(OptimizeTest, RatiosToTheExactOptimum) {
  // The small cases and longer random arterials of 6 to 25 signals, each
  // from the key of the smallest split alone, then with the command (every
  // key tried) and after Fine Tune.
  std::vector<TwoPhaseCase> cases = optimumCases();
  for (uint32_t seed = 101; seed <= 115; ++seed) cases.push_back(randomCase(seed, 6 + int(seed * 7 % 20)));
  const char* stages[] = {"smallest", "optimize", "fine tune"};
  std::vector<double> sums[3], balanced[3];
  int index = 0;
  for (const TwoPhaseCase& c : cases) {
    arterialsCleared();
    TDiagramForm& w = build(c);
    const int n = int(c.distances.size());
    const ExactBandwidth exact = exactBandwidthOf(w, n, n > 8 ? 0.1 : 0.05);
    ASSERT_GT(exact.sum, 0) << c.name;
    auto ratios = [&](int stage) {
      const double f = widestBand(w, 0), r = widestBand(w, 1);
      const double sum = (f + r) / exact.sum, bal = exact.balanced > 0 ? 2 * std::min(f, r) / exact.balanced : 1;
      // Nothing beats the optimum (grid steps of the helper and the oracle aside).
      EXPECT_LE(f + r, exact.sum + 0.3) << c.name << " " << stages[stage];
      EXPECT_LE(2 * std::min(f, r), exact.balanced + 0.3) << c.name << " " << stages[stage];
      sums[stage].push_back(sum);
      balanced[stage].push_back(bal);
      const std::string key = "case" + std::to_string(index) + "_" + stages[stage];
      RecordProperty(key + "_sum", QString::number(sum, 'f', 3).toStdString());
      RecordProperty(key + "_balanced", QString::number(bal, 'f', 3).toStdString());
      std::printf("%-16s %2d %-9s forward %6.2f reverse %6.2f  optimum %6.2f / %6.2f  ratios %.3f %.3f\n", c.name, n,
                  stages[stage], f, r, exact.sum, exact.balanced, sum, bal);
    };
    {
      const OffsetSnapshot start(OptimizedIntersections(w));
      TOffsetOptimizer o(w);
      o.ReadOptions(options(w));
      {
        ForcedBandActions forced(w);
        o.OptimizeFromKey(o.FindKeyIntersection(0, n - 1), 0, n - 1);
      }
      ratios(0);
      start.Restore();
    }
    TOffsetOptimizer(w).RunOptimization(options(w));
    ratios(1);
    if (index < 2) {
      EXPECT_NEAR(sums[1].back(), 1, 0.01) << c.name;
      EXPECT_NEAR(balanced[1].back(), 1, 0.01) << c.name;
    }
    RefineOffsets(w);
    ratios(2);
    ++index;
  }
  auto report = [](const char* what, const char* stage, const std::vector<double>& v) {
    double mean = 0, least = 1e9;
    int whole = 0;
    for (double x : v) {
      mean += x;
      least = std::min(least, x);
      whole += x > 0.99;
    }
    mean /= double(v.size());
    std::printf("%-8s after %-9s mean %.3f  min %.3f  %d of %zu reach 1\n", what, stage, mean, least, whole, v.size());
  };
  for (int stage = 0; stage < 3; ++stage) {
    report("sum", stages[stage], sums[stage]);
    report("balanced", stages[stage], balanced[stage]);
  }
}

TEST(ExactBandwidthHelper, ClosedFormsAndHandSolvedCases) {
  // Common windows and travel times of a whole cycle or half of it: both
  // bands are the green.
  EXPECT_NEAR(exactBandwidth(80, {36, 36, 36, 36}, {0, 40, 80, 120}, {0, 40, 80, 120}).sum, 72, 0.06);
  EXPECT_NEAR(exactBandwidth(80, {36, 36, 36}, {0, 80, 160}, {0, 80, 160}).balanced, 72, 0.11);
  // Two signals a whole cycle apart both ways: the smaller green, twice.
  EXPECT_NEAR(exactBandwidth(80, {30, 20}, {0, 40}, {0, 40}).sum, 40, 0.06);
  // Two 40 s greens, 20 s apart on an 80 s cycle: 40 s in all, 20 s each way balanced.
  const ExactBandwidth quarter = exactBandwidth(80, {40, 40}, {0, 20}, {0, 20});
  EXPECT_NEAR(quarter.sum, 40, 0.06);
  EXPECT_NEAR(quarter.balanced, 40, 0.06);
}

}  // namespace
}  // namespace wl::test
