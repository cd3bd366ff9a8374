// Import, combined export and merge of a grid of signalised intersections,
// 25 x 40 streets (1,000 nodes) and 50 x 40 (2,000): the time should grow
// with the number of nodes, not with its square.
#include "files/diagramfiles.h"
#include "model/document.h"
#include "model/timingplans.h"
#include "platform/prompt.h"
#include "utdf/utdfcombined.h"
#include "utdf/utdfexport.h"
#include "utdf/utdfimport.h"
#include "utdf/utdfmerge.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace wl;

constexpr float Block = 660;

// Streets running north (columns) and east (rows); four approaches of
// through, left and right lanes, eight phases in two rings, one plan.
QString writeGridFile(const QString& folder, int rows, int columns) {
  TUtdfExchange x;
  auto id = [columns](int r, int c) { return r * columns + c + 1; };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      TUtdfIntersection& n = *x.FindUtdfNode(id(r, c), true);
      n.Layout.X = float(c) * Block;
      n.Layout.Y = float(r) * Block;
      const int neighbour[4] = {r + 1 < rows ? id(r + 1, c) : 0, r > 0 ? id(r - 1, c) : 0,
                                c + 1 < columns ? id(r, c + 1) : 0, c > 0 ? id(r, c - 1) : 0};
      for (int d = 0; d < 4; ++d) {
        n.Layout.Links[d].NeighbourId = neighbour[d];
        TUtdfLinkData& arriving = n.Layout.Links[d];
        arriving.Name = d < 2 ? QStringLiteral("Avenue %1").arg(c + 1) : QStringLiteral("Street %1").arg(r + 1);
        arriving.Distance = Block;
        arriving.Speed = 30;
        for (int m = 0; m < 3; ++m) {
          TUtdfLaneData& g = n.LaneGroups[m][d];
          g.Lanes = m == 0 ? 2 : 1;
          g.IdealFlow = 1900;
          g.Volume = 300 + 17 * m + d;
          g.Phase[0] = uint8_t(m == 1 ? 1 + 2 * d : 2 + 2 * d);
        }
      }
      n.Phases.resize(8);
      for (int p = 0; p < 8; ++p) {
        TUtdfPhaseData& ph = n.Phases[size_t(p)];
        ph.BRP = {uint8_t(p < 4 ? 1 : 2), uint8_t(p % 2 + 1), uint8_t(p % 4 / 2 + 1), 0};
        ph.Yellow = 3.5f;
        ph.AllRed = 1;
        ph.Start = float(p / 2 * 22.5);
        ph.End = float(p / 2 * 22.5 + 22.5);
      }
      n.TimingPlans.resize(1);
      n.TimingPlans[0].CL = 90;
      n.TimingPlans[0].Off = float((r * 7 + c * 3) % 90);
      n.TimingPlans[0].Ref = {2, 6, 0, 0};
      n.TimingPlans[0].NodeIds[0] = n.NodeId;
    }
  x.UtdfCombinedFormat = true;
  TUtdfTimingsTable timings(x);
  TUtdfPhasingsTable phasings(x);
  TUtdfLanesTable lanes(x);
  TUtdfLayoutTable layout(x);
  QStringList lines;
  BuildCombinedUtdfLines(lines, timings, phasings, lanes, layout);
  const QString path = QDir(folder).filePath(QStringLiteral("grid.csv"));
  SaveUtdfLines(path, lines);
  return path;
}

// Answers every question with its default, silently.
class Silent : public Prompter {
public:
  PromptReply ask(const PromptRequest& request) override { return {fallbackAnswer(request), false}; }
};

void BM_ImportCombinedGrid(benchmark::State& state) {
  Silent silent;
  ScopedPrompter scope(&silent);
  QTemporaryDir dir;
  const QString path = writeGridFile(dir.path(), int(state.range(0)), int(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(ImportCombinedUtdfFile(path, false));
  ReplaceCurrentDocument(nullptr);
}
BENCHMARK(BM_ImportCombinedGrid)->Args({25, 40})->Args({50, 40})->Unit(benchmark::kMillisecond);

void BM_ExportCombinedGrid(benchmark::State& state) {
  Silent silent;
  ScopedPrompter scope(&silent);
  QTemporaryDir dir;
  ImportCombinedUtdfFile(writeGridFile(dir.path(), int(state.range(0)), int(state.range(1))), false);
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
  ImportCombinedUtdfFile(writeGridFile(dir.path(), int(state.range(0)), int(state.range(1))), false);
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

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
