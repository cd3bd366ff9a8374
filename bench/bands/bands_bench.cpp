// Green bands of both directions, as one repaint of a diagram computes them,
// for arterials of 10, 50 and 200 signals under each mix of adjusted cycles.
#include "model/bands.h"
#include "model/diagramform.h"
#include "model/intersection.h"
#include "model/network.h"
#include "model/offsets.h"
#include "model/preferences.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using namespace wl;

// The mixes: each adjusted cycle alone, Full with each other one, and all seven.
const std::vector<std::vector<int>>& mixes() {
  static const std::vector<std::vector<int>> list = [] {
    std::vector<std::vector<int>> m;
    for (int a = 0; a < AdjustedCycleCount; ++a) m.push_back({a});
    for (int a = 1; a < AdjustedCycleCount; ++a) m.push_back({ACFull, a});
    m.push_back({0, 1, 2, 3, 4, 5, 6});
    return m;
  }();
  return list;
}

QString mixName(const std::vector<int>& mix) {
  QString name;
  for (int a : mix) name += (name.isEmpty() ? QString() : QStringLiteral("+")) + QLatin1String(AdjustedCycleCaptions[a]);
  return name;
}

// Signals 300 to 2000 ft apart at 25 to 45 mph; offsets that open each
// forward window near the band's arrival (give or take 4 % of the cycle)
// so that the bands carry far; every fifth signal clips.
// Through splits of 40 % leave 27 s windows.
std::unique_ptr<TDiagramForm> makeArterial(int n, const std::vector<int>& mix) {
  const double C = 80;
  NetworkTimingPlans()[0].CycleLength = float(C);
  auto w = std::make_unique<TDiagramForm>();
  std::mt19937 rng(uint32_t(n * 31 + mix.size()));
  std::uniform_real_distribution<double> distance(300, 2000), speed(25, 45), jitter(-4, 4);
  double arrival = 0;
  for (int i = 0; i < n; ++i) {
    auto* node = new IntersectionLink;
    node->Intersection = std::make_unique<TIntersectionParameters>(NetworkTimingPlans(), i + 1, 1, w->ArterialParms());
    IntersectionRecord& r = node->Intersection->Record;
    IntersectionTimingRecord& t = node->Intersection->Timings[0];
    r.Distance = float(distance(rng));
    t.AdjustedCycle = uint8_t(mix[size_t(i) % mix.size()]);
    for (int k : {0, 1}) {
      t.Approaches[k].DesignSpeed = float(speed(rng));
      t.Approaches[k].Splits[MVThrough].Split = 40;
      t.Approaches[k].Splits[MVLeft].Split = 10;
    }
    node->Previous = w->FLastIntersection;
    if (w->FLastIntersection) {
      w->FLastIntersection->Next = node;
      const IntersectionLink& prev = *w->FLastIntersection;
      arrival += r.Distance / (prev.Intersection->Timings[0].Approaches[0].DesignSpeed * 5280.0 / 3600.0);
    } else {
      w->FFirstIntersection = node;
    }
    w->FLastIntersection = node;
    const double Y = AdjustedCycleFactors[t.AdjustedCycle] * C;
    t.Offset = 0;
    const double atZero = ThroughBandStartSeconds(w->ArterialParms(), r, t, 0, C);
    t.Offset = float(WrappedPercent((arrival + jitter(rng) * 0.01 * C - atZero) / Y * 100.0));
    for (int d : {0, 1}) {
      RecomputeBandOffsets(w->ArterialParms(), r, t, d, C);
      RecomputeBandWidths(w->ArterialParms(), r, t, d, C);
      t.Directions[d].Bands[0].Action = i % 5 == 4 ? BAClip : BATaper;
    }
  }
  return w;
}

void BM_GreenBandsBothDirections(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::vector<int>& mix = mixes()[size_t(state.range(1))];
  state.SetLabel(mixName(mix).toStdString());
  ResetApplicationSettings();
  std::unique_ptr<TDiagramForm> w = makeArterial(n, mix);
  size_t bands = 0;
  GreenBandSets sets[2];
  for (auto _ : state) {
    double clipped = 0;
    for (int d : {0, 1}) ComputeGreenBandSet(*w, d, 0, clipped, false, sets[d]);
    benchmark::DoNotOptimize(clipped);
  }
  for (const GreenBandSets& s : sets)
    for (const BandSetParmRecord& set : s) bands += set.Bands.size();
  state.counters["bands"] = double(bands);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {10, 50, 200})
    for (int m = 0; m < int(mixes().size()); ++m) b->Args({n, m});
}

BENCHMARK(BM_GreenBandsBothDirections)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
