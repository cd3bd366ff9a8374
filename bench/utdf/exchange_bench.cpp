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
#include <QTemporaryDir>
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
  ImportCombinedUtdfFile(writeCityFile(dir.path(), int(state.range(0)), int(state.range(1))), false);
  const QString out = QDir(dir.path()).filePath(QStringLiteral("out.csv"));
  for (auto _ : state) benchmark::DoNotOptimize(ExportCombinedUtdfFile(out));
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

}  // namespace
