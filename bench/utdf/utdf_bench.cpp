// Reading a combined UTDF file of a city network (about 2 MB), generated
// here: a grid of signalized intersections with four-leg approaches, full
// lane groups, eight phases and one timing plan each. The counter "ratio" is
// the best read over the time Python's csv module takes to read the same
// file, measured in the same run (target 0.3 or less).
#include "citynetwork.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

using namespace wl;

constexpr int GridSide = 31;  // 961 signals: just over 2 MB

void BM_ReadCombinedCityFile(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = writeCityFile(dir.path(), GridSide, GridSide);
  state.counters["bytes"] = double(QFileInfo(path).size());
  QElapsedTimer timer;
  double ours = 1e9;
  for (auto _ : state) {
    timer.start();
    TUtdfExchange exchange;
    QStringList lines;
    LoadUtdfCombinedLines(path, lines);
    exchange.UtdfCombinedFormat = true;
    ReadUtdfNetworkSection(exchange, lines, 3.5f, 1.0f);
    TUtdfTimingsTable timings(exchange);
    TUtdfPhasingsTable phasings(exchange);
    TUtdfLanesTable lanes(exchange);
    TUtdfLayoutTable layout(exchange);
    ReadCombinedUtdfTables(lines, timings, phasings, lanes, layout);
    benchmark::DoNotOptimize(exchange.UtdfNodeList.size());
    ours = std::min(ours, timer.nsecsElapsed() / 1e9);
  }
  const double python = pythonCsvSeconds(path);
  if (python > 0) state.counters["ratio"] = ours / python;
}
BENCHMARK(BM_ReadCombinedCityFile)->Unit(benchmark::kMillisecond);

// Writing the separate tables of the same network, whose plans name no
// nodes (as separate files give them), with an external node west of each
// row of the grid.
void BM_WriteSeparateCityTables(benchmark::State& state) {
  TUtdfExchange exchange;
  buildCityNetwork(exchange, GridSide, GridSide);
  TUtdfNodeList& nodes = exchange.UtdfNodeList;
  const int signalCount = int(nodes.size());
  for (int i = 0; i < signalCount; ++i) {
    nodes[size_t(i)]->TimingPlans[0].NodeIds = {};
    if (i % GridSide == 0) {
      TUtdfIntersection& edge = *nodes[size_t(i)];
      TUtdfIntersection& external = *exchange.FindUtdfNode(signalCount + 1 + i, true);
      external.Layout.NodeType = 1;
      external.Layout.Links[UtdfE].NeighbourId = edge.NodeId;
      edge.Layout.Links[UtdfW].NeighbourId = external.NodeId;
    }
  }
  exchange.UtdfCombinedFormat = false;
  for (auto _ : state) {
    for (const auto& n : nodes) {
      n->TotalLanes = -1;
      n->EffectiveLaneGroups = {};
    }
    TUtdfTimingsTable timings(exchange);
    TUtdfPhasingsTable phasings(exchange);
    TUtdfLanesTable lanes(exchange);
    TUtdfLayoutTable layout(exchange);
    QStringList lines;
    for (TUtdfBasicTable* t : std::initializer_list<TUtdfBasicTable*>{&timings, &phasings, &lanes, &layout})
      t->BuildSeparateFileLines(lines);
    benchmark::DoNotOptimize(lines.size());
  }
}
BENCHMARK(BM_WriteSeparateCityTables)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
