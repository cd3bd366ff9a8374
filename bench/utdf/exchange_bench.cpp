// Import, combined export and merge of a grid of signalised intersections,
// 25 x 40 streets (1,000 nodes) and 50 x 40 (2,000): the time should grow
// with the number of nodes, not with its square.
#include "citynetwork.h"
#include "files/diagramfiles.h"
#include "model/document.h"
#include "model/timingplans.h"
#include "platform/prompt.h"
#include "utdf/utdfexport.h"
#include "utdf/utdfimport.h"
#include "utdf/utdfmerge.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

using namespace wl;

// Answers every question with its default, silently.
class Silent : public Prompter {
public:
  PromptReply ask(const PromptRequest& request) override { return {fallbackAnswer(request), false}; }
};

void BM_ImportCombinedGrid(benchmark::State& state) {
  Silent silent;
  ScopedPrompter scope(&silent);
  QTemporaryDir dir;
  const QString path = writeCityFile(dir.path(), int(state.range(0)), int(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(ImportCombinedUtdfFile(path, false));
  ReplaceCurrentDocument(nullptr);
}
BENCHMARK(BM_ImportCombinedGrid)->Args({25, 40})->Args({50, 40})->Unit(benchmark::kMillisecond);

void BM_ExportCombinedGrid(benchmark::State& state) {
  Silent silent;
  ScopedPrompter scope(&silent);
  QTemporaryDir dir;
  const QString city = writeCityFile(dir.path(), int(state.range(0)), int(state.range(1)));
  ImportCombinedUtdfFile(city, false);
  const QString out = QDir(dir.path()).filePath(QStringLiteral("out.csv"));
  QElapsedTimer timer;
  double ours = 1e9;
  for (auto _ : state) {
    timer.start();
    benchmark::DoNotOptimize(ExportCombinedUtdfFile(out));
    ours = std::min(ours, timer.nsecsElapsed() / 1e9);
  }
  // The import of the same grid (BM_ImportCombinedGrid), timed in the same
  // run: the counter "ratio" is the export over the import (target 1 or less).
  double import = 1e9;
  for (int i = 0; i < 3; ++i) {
    ReplaceCurrentDocument(nullptr);  // no question about the exported document
    timer.start();
    ImportCombinedUtdfFile(city, false);
    import = std::min(import, timer.nsecsElapsed() / 1e9);
  }
  state.counters["ratio"] = ours / import;
  ReplaceCurrentDocument(nullptr);
}
BENCHMARK(BM_ExportCombinedGrid)->Args({25, 40})->Args({50, 40})->Unit(benchmark::kMillisecond);

// The five tables of the grid in two plans merged back into it.
void BM_MergeGrid(benchmark::State& state) {
  Silent silent;
  ScopedPrompter scope(&silent);
  QTemporaryDir dir;
  ImportCombinedUtdfFile(writeCityFile(dir.path(), int(state.range(0)), int(state.range(1))), false);
  AddCopyOfTimingPlan(false);
  UtdfFileNameList names;
  for (int slot = 0; slot < UtdfNameSlotCount; ++slot)
    names[size_t(slot)] = QDir(dir.path()).filePath(QStringLiteral("grid_%1.CSV").arg(slot));
  ExportUtdfFiles(names, QString(), false);
  for (auto _ : state) benchmark::DoNotOptimize(MergeUtdfFiles(names, QString()));
  ReplaceCurrentDocument(nullptr);
}
BENCHMARK(BM_MergeGrid)->Args({25, 40})->Args({50, 40})->Unit(benchmark::kMillisecond);

// The largest real file (1 MB, 175 signals) and the 2 MB city grid, with
// the time Python's csv module takes to read the same file, measured in the
// same run: the counter "ratio" is our time over Python's (import target
// 0.5 or less, export 1 or less).
QString realFile() { return QStringLiteral(WENDREL_SOURCE_DIR "/tests/data/utdf/peoria.csv"); }

QString benchFile(benchmark::State& state, QTemporaryDir& dir) {
  return state.range(0) == 0 ? realFile() : writeCityFile(dir.path(), 50, 40);
}

void BM_ImportAgainstPythonCsv(benchmark::State& state) {
  Silent silent;
  ScopedPrompter scope(&silent);
  QTemporaryDir dir;
  const QString path = benchFile(state, dir);
  QElapsedTimer timer;
  double ours = 1e9;
  for (auto _ : state) {
    timer.start();
    benchmark::DoNotOptimize(ImportCombinedUtdfFile(path, false));
    ours = std::min(ours, timer.nsecsElapsed() / 1e9);
  }
  const double python = pythonCsvSeconds(path);
  if (python > 0) state.counters["ratio"] = ours / python;
  ReplaceCurrentDocument(nullptr);
}
BENCHMARK(BM_ImportAgainstPythonCsv)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ExportAgainstPythonCsv(benchmark::State& state) {
  Silent silent;
  ScopedPrompter scope(&silent);
  QTemporaryDir dir;
  const QString path = benchFile(state, dir);
  ImportCombinedUtdfFile(path, false);
  const QString out = QDir(dir.path()).filePath(QStringLiteral("out.csv"));
  QElapsedTimer timer;
  double ours = 1e9;
  for (auto _ : state) {
    timer.start();
    benchmark::DoNotOptimize(ExportCombinedUtdfFile(out));
    ours = std::min(ours, timer.nsecsElapsed() / 1e9);
  }
  const double python = pythonCsvSeconds(path);
  if (python > 0) state.counters["ratio"] = ours / python;
  ReplaceCurrentDocument(nullptr);
}
BENCHMARK(BM_ExportAgainstPythonCsv)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
