// Opening and saving a large document (20 arterials of 25 intersections in
// 10 timing plans), and the undo snapshot of one intersection.
#include "editing/undo_snapshots.h"
#include "files/diagramfiles.h"
#include "files/richdocument.h"
#include "files/timingplanmerge.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>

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

// Open and save of the same document measured in one run, so that the
// comparison holds on a loaded machine: the counter "ratio" is the best open
// over the best save (target 3 or less).
void BM_OpenAgainstSave(benchmark::State& state) {
  BuildLarge();
  const QByteArray stream = StoreDiagramStream(nullptr);
  QElapsedTimer timer;
  double open = 1e9;
  double save = 1e9;
  for (auto _ : state) {
    state.PauseTiming();
    test::ResetWholeDocument();
    state.ResumeTiming();
    timer.start();
    TDiagramLoadingParser parser;
    ByteReader in(stream);
    LoadDiagramStream(in, CurrentDgmVersion, parser);
    open = std::min(open, timer.nsecsElapsed() / 1e6);
    timer.start();
    const QByteArray again = StoreDiagramStream(nullptr);
    save = std::min(save, timer.nsecsElapsed() / 1e6);
    benchmark::DoNotOptimize(again.constData());
  }
  state.counters["open_ms"] = open;
  state.counters["save_ms"] = save;
  if (save > 0) state.counters["ratio"] = open / save;
}
BENCHMARK(BM_OpenAgainstSave)->Unit(benchmark::kMillisecond);

// 20 arterials of 25 intersections in 4 plans, every intersection with an
// ID and a compass orientation, so that each one finds its partner.
void BuildMergeable() {
  test::BuildRichDocument(20, 25, 4);
  int id = 0;
  for (int a = 1; a <= CountArterialFrames(); ++a) {
    TDiagramForm* w = ArterialFrameAt(a);
    w->ArterialParms().Orientation = a % 2 ? OREast : ORNorth;
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) n->Parameters().Record.IDNumber = ++id;
  }
}

void BM_MergeTimingPlans(benchmark::State& state) {
  QTemporaryDir dir;
  BuildMergeable();
  DiagramFileName() = dir.filePath(QStringLiteral("plans.Dgm"));
  StoreDiagramFile(nullptr, 0);
  const QString file = DiagramFileName();
  for (auto _ : state) {
    state.PauseTiming();
    BuildMergeable();
    state.ResumeTiming();
    MergeTimingPlansOfFile(file, CurrentDgmVersion);
  }
}
BENCHMARK(BM_MergeTimingPlans)->Unit(benchmark::kMillisecond)->Iterations(5);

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
