// Opening and saving a large document (20 arterials of 25 intersections in
// 10 timing plans), and the undo snapshot of one intersection.
#include "editing/undo_snapshots.h"
#include "files/diagramfiles.h"
#include "files/richdocument.h"

#include <benchmark/benchmark.h>

namespace {

using namespace wl;

void BuildLarge() { test::BuildRichDocument(20, 25, 10); }

void BM_SaveDocument(benchmark::State& state) {
  BuildLarge();
  qint64 bytes = 0;
  for (auto _ : state) {
    const QByteArray stream = StoreDiagramStream(nullptr);
    bytes = stream.size();
    benchmark::DoNotOptimize(stream.constData());
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond);

void BM_OpenDocument(benchmark::State& state) {
  BuildLarge();
  const QByteArray stream = StoreDiagramStream(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    test::ResetWholeDocument();
    state.ResumeTiming();
    TDiagramLoadingParser parser;
    ByteReader in(stream);
    LoadDiagramStream(in, CurrentDgmVersion, parser);
  }
}
BENCHMARK(BM_OpenDocument)->Unit(benchmark::kMillisecond);

void BM_IntersectionSnapshot(benchmark::State& state) {
  BuildLarge();
  TDiagramForm* w = ArterialFrameAt(10);
  IntersectionLink* n = IntersectionAt(w, 12);
  for (auto _ : state) {
    TUndoEditIntersection snapshot(w, false, n);
    benchmark::DoNotOptimize(&snapshot);
  }
}
BENCHMARK(BM_IntersectionSnapshot)->Unit(benchmark::kMicrosecond);

void BM_IntersectionSnapshotRestore(benchmark::State& state) {
  BuildLarge();
  TDiagramForm* w = ArterialFrameAt(10);
  IntersectionLink* n = IntersectionAt(w, 12);
  const QByteArray stream = StoreIntersectionStream(w, n);
  for (auto _ : state) LoadIntersectionStream(stream, w, n);
}
BENCHMARK(BM_IntersectionSnapshotRestore)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
