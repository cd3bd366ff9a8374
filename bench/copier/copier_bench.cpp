// One whole copy of every group: both files read, the copy, the backup and
// the save, for two files of 50 arterials of about 40 intersections in 4
// plans, each with 500 trip logs of 3,600 points (about 45 MB each).
#include "copier/transfer.h"
#include "files/backups.h"
#include "files/richdocument.h"
#include "platform/prompt.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

namespace {

using namespace wl;

QByteArray BuildLargeFile(float yellow) {
  test::BuildRichDocument(50, 40, 4, false);
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    for (ApproachRecord& a : n->Parameters().Record.Approaches) a.Movements[MVThrough].Yellow = yellow;
  });
  for (int i = 0; i < 500; ++i) test::AddKeptTripLog(3600, "run");
  QByteArray bytes = StoreDiagramStream(nullptr);
  test::ResetWholeDocument();
  return bytes;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) std::abort();
}

void BM_CopyEveryGroup(benchmark::State& state) {
  ScriptedPrompter prompts;
  ScopedPrompter scope(&prompts);
  QTemporaryDir dir;
  const QString from = dir.filePath(QStringLiteral("From.Dgm")), to = dir.filePath(QStringLiteral("To.Dgm"));
  WriteFile(from, BuildLargeFile(4.5f));
  const QByteArray target = BuildLargeFile(3.5f);
  TParameterCheckList groups;
  groups.SetAll(true);
  for (auto _ : state) {
    state.PauseTiming();
    WriteFile(to, target);
    QDir(BackupFolderFor(to)).removeRecursively();
    prompts.clear();
    state.ResumeTiming();
    if (!TransferParameters(from, to, groups)) state.SkipWithError("the copy was refused");
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["file MB"] = double(target.size()) / 1e6;
  state.counters["peak MB"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_CopyEveryGroup)->Unit(benchmark::kMillisecond);

}  // namespace
