// The network view's layout and fit, which run after most model changes, on
// a grid of north-south and east-west arterials linked at every crossing:
// 100 arterials of 50 (5,000 intersections, target under 20 ms) and 200 of
// 100 (20,000, under 100 ms). The trip-log point under the mouse over 50
// logs of 10,000 points (under 10 ms).
#include "editing/networklayout.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "model/diagramform.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/tables.h"
#include "platform/prompt.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

struct Quiet : wl::Prompter {
  wl::PromptReply ask(const wl::PromptRequest& r) override { return {wl::fallbackAnswer(r), false}; }
};

// n north-south and n east-west arterials of n intersections, 400 ft apart,
// the i-th of each linked Everything with the crossing one's.
void buildGrid(int n) {
  wl::ResetDiagramDocument();
  std::vector<wl::TDiagramForm*> arterials;
  for (int a = 0; a < 2 * n; ++a) {
    wl::TDiagramForm* w = wl::CreateArterialFrame(false, false);
    w->ArterialParms().Orientation = a < n ? 4 : 6;
    for (int i = 1; i <= n; ++i) {
      wl::IntersectionLink* node = wl::InsertIntersection(w, i, false);
      node->Parameters().Record.Distance = i == 1 ? 0.0f : 400.0f;
      node->Parameters().Record.LayoutX = wl::UnsetCoordinate;
    }
    arterials.push_back(w);
  }
  for (int ns = 0; ns < n; ++ns) {
    wl::IntersectionLink* a = arterials[size_t(ns)]->FFirstIntersection;
    for (int ew = 0; ew < n; ++ew, a = a->Next) {
      wl::IntersectionLink* b = wl::IntersectionAt(arterials[size_t(n + ew)], ns + 1);
      std::swap(a->Parameters().Record.LinkSlots[wl::LKEverything], b->Parameters().Record.LinkSlots[wl::LKEverything]);
    }
  }
  wl::MarkLinksChanged();
  // Only the first intersection is placed: everything else is walked.
  arterials[0]->FFirstIntersection->Parameters().Record.LayoutX = 0;
  arterials[0]->FFirstIntersection->Parameters().Record.LayoutY = 0;
}

void LayoutAndFit(benchmark::State& state) {
  Quiet quiet;
  wl::installPrompter(&quiet);
  buildGrid(int(state.range(0)));
  wl::NetworkViewGeometry view;
  wl::NetworkLayout layout(view);
  wl::IntersectionLink* first = wl::FirstArterialFrame()->FFirstIntersection;
  for (auto _ : state) {
    // From scratch each time: every intersection but the first unplaced.
    wl::ForEachIntersection([&](wl::TDiagramForm*, wl::IntersectionLink* node) {
      if (node != first) node->Parameters().Record.LayoutX = wl::UnsetCoordinate;
    });
    layout.RefreshLayout(false);
    benchmark::DoNotOptimize(view.Fit({1600, 1000, 0, 0}));
  }
  state.counters["intersections"] = double(view.Nodes().size());
  wl::ResetDiagramDocument();
  wl::installPrompter(nullptr);
}
BENCHMARK(LayoutAndFit)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

void NearestTripLogPoint(benchmark::State& state) {
  wl::ResetDiagramDocument();
  wl::TDiagramForm* w = wl::CreateArterialFrame(false, false);
  for (int i = 1; i <= 2; ++i) wl::InsertIntersection(w, i, false)->Parameters().Record.LayoutX = float(i * 1000);
  wl::NetworkViewGeometry view;
  view.Extent = {0, 30000, 0, 30000};
  view.OriginLatitude = 0.7;
  view.OriginLongitude = -1.8;
  view.OriginCosine = std::cos(0.7);
  view.EarthRadius = 20'900'000;
  view.Fit({1920, 1080, 0, 0});
  wl::TTripLogCollection logs;
  for (int l = 0; l < 50; ++l) {
    auto log = std::make_unique<wl::TTripLog>();
    log->Header.RefLatitude = 0.7;
    log->Header.RefLongitude = -1.8;
    log->Header.Applicability = 1;
    for (int i = 0; i < 10000; ++i) {
      wl::TTripLogPoint q;
      q.Latitude = float((i * 3 % 30000) / 20'900'000.0);
      q.Longitude = float(((i * 7 + l * 500) % 30000) / 16'000'000.0);
      log->Points.push_back(q);
    }
    logs.Add(std::move(log));
  }
  int x = 0;
  for (auto _ : state) {
    x = (x + 97) % 1920;
    benchmark::DoNotOptimize(view.NearestTripLogPoint(logs, 0, QPoint(x, 500), QSize(4, 4)));
  }
  state.counters["points"] = 500000;
  wl::ResetDiagramDocument();
}
BENCHMARK(NearestTripLogPoint)->Unit(benchmark::kMillisecond);

}  // namespace
