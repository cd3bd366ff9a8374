// Creating arterials of many intersections and deleting intersections from
// them: the work per intersection should stay flat as the document grows.
#include "model/diagramform.h"
#include "model/lists.h"
#include "model/network.h"

#include <benchmark/benchmark.h>

namespace {

struct Answer : wl::ArterialListEvents {
  int count = 2;
  std::optional<wl::NewArteryChoice> askNewArtery() override { return wl::NewArteryChoice{count, 4}; }
};

void CreateArtery(benchmark::State& state) {
  Answer answer;
  answer.count = int(state.range(0));
  wl::installArterialListEvents(&answer);
  for (auto _ : state) {
    wl::ResetDiagramDocument();
    // Two arterials: the second's insertions walk a document that already
    // holds the first.
    wl::CreateArterialFrame(true, false);
    benchmark::DoNotOptimize(wl::CreateArterialFrame(true, false));
  }
  wl::ResetDiagramDocument();
  wl::installArterialListEvents(nullptr);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(CreateArtery)->RangeMultiplier(4)->Range(16, 999)->Complexity();

void DeleteFromTheMiddle(benchmark::State& state) {
  Answer answer;
  answer.count = int(state.range(0));
  wl::installArterialListEvents(&answer);
  for (auto _ : state) {
    state.PauseTiming();
    wl::ResetDiagramDocument();
    wl::TDiagramForm* w = wl::CreateArterialFrame(true, false);
    state.ResumeTiming();
    for (int i = 0; i < 8; ++i) wl::DeleteIntersection(w, wl::IntersectionAt(w, answer.count / 2), false);
  }
  wl::ResetDiagramDocument();
  wl::installArterialListEvents(nullptr);
}
BENCHMARK(DeleteFromTheMiddle)->RangeMultiplier(4)->Range(16, 999);

}  // namespace

BENCHMARK_MAIN();
