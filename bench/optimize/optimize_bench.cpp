// The offset optimiser at its sizes: a 25-signal two-way arterial optimised
// with phase orders over a scan of 61 cycle lengths (the command, which tries
// every signal as the key, beside the same scan from the key of the smallest
// split alone), fine tuned, and the timing-plan transition over 20 arterials
// of 25 signals at the 0.05 s step.
#include "model/diagramform.h"
#include "model/intersection.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/offsets.h"
#include "model/optimize.h"
#include "model/preferences.h"
#include "platform/prompt.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using namespace wl;

// Questions and notices answer themselves.
struct Quiet : Prompter {
  PromptReply ask(const PromptRequest& r) override { return {fallbackAnswer(r), false}; }
};

// Signals 400 to 2000 ft apart at 25 to 45 mph with leading or lagging
// protected lefts on the arterial, random offsets.
TDiagramForm* addArterial(int n, uint32_t seed) {
  TDiagramForm* w = CreateArterialFrame(false, false);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> distance(400, 2000), speed(25, 45), offset(0, 100), through(30, 45);
  std::uniform_int_distribution<int> order(1, 2);
  for (int i = 1; i <= n; ++i) {
    IntersectionLink* node = InsertIntersection(w, i, false);
    IntersectionRecord& r = node->Parameters().Record;
    IntersectionTimingRecord& t = *node->Parameters().Timing(0);
    r.Distance = float(distance(rng));
    t.Offset = float(offset(rng));
    const double arterial = std::round(through(rng));
    for (int k = 0; k < ApproachCount; ++k) {
      ApproachTimingRecord& a = t.Approaches[k];
      a.LeftTurnPhasing = uint8_t(k < 2 ? order(rng) : LTPLead);
      a.LeftTurnSequenceHeld = 0;
      a.Splits[MVThrough].Split = float(k < 2 ? arterial : 80 - arterial);
      a.Splits[MVLeft].Split = 10;
      a.Splits[MVLagLeft].Split = 0;
      a.Splits[MVPedestrian].Split = 0;
      a.DesignSpeed = float(speed(rng));
    }
    for (int d = 0; d < 2; ++d) {
      RecomputeBandOffsets(w->ArterialParms(), r, t, d, CurrentPlan().CycleLength);
      RecomputeBandWidths(w->ArterialParms(), r, t, d, CurrentPlan().CycleLength);
    }
  }
  return w;
}

OptimizeOptions scanOptions(TDiagramForm& w) {
  OptimizeOptions o = StoredOptimizeOptions(w);
  o.OptimizePhaseSequences = true;
  o.FindCycleLength = true;
  o.LowCycle = 60;
  o.HighCycle = 120;
  o.RangeMode = ORWholeArtery;
  return o;
}

// Takes the best cycle length and keeps the best score of the scan.
struct BestCycle : CycleLengthChooser {
  double best = 0;
  int ChooseCycleLength(const std::vector<double>& scores, double, double) override {
    const int i = BestCycleIndex(scores);
    best = scores.empty() ? 0 : scores[size_t(i)];
    return i;
  }
};

void OptimizeWithCycleScan(benchmark::State& state) {
  Quiet quiet;
  ScopedPrompter prompts(&quiet);
  BestCycle chooser;
  installCycleLengthChooser(&chooser);
  ResetDiagramDocument();
  CurrentPlan().CycleLength = 90;
  TDiagramForm* w = addArterial(25, 1);
  long long calls = 0;
  for (auto _ : state) {
    CurrentPlan().CycleLength = 90;
    const OptimizeOptions o = scanOptions(*w);
    const long long before = ScoreBandwidthCalls();
    TOffsetOptimizer(*w).RunOptimization(o);
    calls = ScoreBandwidthCalls() - before;
  }
  state.counters["ScoreBandwidth"] = double(calls);
  state.counters["BestScore"] = chooser.best;
  installCycleLengthChooser(nullptr);
  ResetDiagramDocument();
}
BENCHMARK(OptimizeWithCycleScan)->Unit(benchmark::kMillisecond);

// The same scan from the key of the smallest split alone: what the key
// search costs and what it gains.
void OptimizeWithCycleScanSmallestSplitKey(benchmark::State& state) {
  Quiet quiet;
  ScopedPrompter prompts(&quiet);
  ResetDiagramDocument();
  CurrentPlan().CycleLength = 90;
  TDiagramForm* w = addArterial(25, 1);
  long long calls = 0;
  double best = 0;
  for (auto _ : state) {
    CurrentPlan().CycleLength = 90;
    const OptimizeOptions o = scanOptions(*w);
    const long long before = ScoreBandwidthCalls();
    TOffsetOptimizer optimizer(*w);
    optimizer.ReadOptions(o);
    ForcedBandActions forced(*w);
    const int last = optimizer.Count() - 1;
    best = 0;
    for (int cycle = 60; cycle <= 120; ++cycle) {
      ChangeNetworkCycleLength(cycle);
      optimizer.OptimizeFromKey(optimizer.FindKeyIntersection(0, last), 0, last);
      best = std::max(best, ScoreBandwidth(*w, 0, last, o.ForwardWeight));
    }
    calls = ScoreBandwidthCalls() - before;
  }
  state.counters["ScoreBandwidth"] = double(calls);
  state.counters["BestScore"] = best;
  ResetDiagramDocument();
}
BENCHMARK(OptimizeWithCycleScanSmallestSplitKey)->Unit(benchmark::kMillisecond);

void FineTune(benchmark::State& state) {
  Quiet quiet;
  ScopedPrompter prompts(&quiet);
  long long calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetDiagramDocument();
    CurrentPlan().CycleLength = 90;
    TDiagramForm* w = addArterial(25, 1);
    state.ResumeTiming();
    const long long before = ScoreBandwidthCalls();
    RefineOffsets(*w);
    calls = ScoreBandwidthCalls() - before;
  }
  state.counters["ScoreBandwidth"] = double(calls);
  ResetDiagramDocument();
}
BENCHMARK(FineTune)->Unit(benchmark::kMillisecond);

void TransitionShift(benchmark::State& state) {
  ResetDiagramDocument();
  CurrentPlan().CycleLength = 120;
  for (int a = 0; a < 20; ++a) addArterial(25, uint32_t(100 + a));
  const uint8_t decimals = UnitPrefs.OffsetDecimals;
  UnitPrefs.OffsetDecimals = 2;  // the 0.05 s step
  for (auto _ : state) benchmark::DoNotOptimize(ShiftOffsetsForTransition());
  UnitPrefs.OffsetDecimals = decimals;
  ResetDiagramDocument();
}
BENCHMARK(TransitionShift)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
