// The travel-time-and-delay report at the size it meets: the five pages for
// 200 runs of twenty minutes at 1 Hz along a 25-intersection arterial, with
// twenty user columns and the median rows on. The pages are built, not shown.
#include "gps/kinematicrun.h"
#include "gps/triplogcollection.h"
#include "gps/ttanddreport.h"
#include "gps/ttanddsettings.h"
#include "model/document.h"
#include "platform/settings.h"
#include "expressions/reportexpressions.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <numbers>

using namespace wl;

namespace {

constexpr int Intersections = 25;
constexpr int Runs = 200;
constexpr double RunSeconds = 20 * 60;

struct Fixture {
  QTemporaryDir settings;
  std::unique_ptr<test::KinematicArtery> artery;
  std::vector<TTripLog*> runs;

  Fixture() {
    SettingsStore::setConfigRoot(settings.path());
    artery = std::make_unique<test::KinematicArtery>(Intersections);
    TTandDOptions().StatisticRows = TSRowStandardDeviation | TSRowMedian;
    TTandDOptions().DifferenceRows = TDPercent;
    for (int k = 0; k < 20; ++k) {
      auto e = std::make_unique<TReportExpression>();
      e->Symbol = QStringLiteral("U%1").arg(k + 1);
      e->Formula = QStringLiteral("TT * %1 + DL").arg(k + 1);
      e->DecimalPlaces = 1;
      e->AccumulationType = k % 2 == 0 ? 2 : 0;
      UserColumnCollection().AddExpression(std::move(e));
    }
    // Along the whole artery, eastward and westward alternately, with eight
    // stops evenly spread; the speeds vary, and each run stands as long as it
    // takes to last twenty minutes.
    const double length = artery->East.back();
    const double distance = length + 600;
    const int stops = 8;
    for (int r = 0; r < Runs; ++r) {
      const bool east = r % 2 == 0;
      const double mph = 25 + r % 11;
      const double v = mph * test::MphToFeetPerSecond;
      const double braking = v * v / 20, accelerating = v * v / 14;
      const double cruise = (distance - stops * (braking + accelerating)) / (stops + 1);
      const double moving = (stops + 1) * cruise / v + stops * (v / 10 + v / 7);
      const double stand = std::max(1.0, (RunSeconds - moving) / stops);
      test::KinematicRun run(east ? -300 : length + 300, 0, mph, east ? std::numbers::pi / 2 : 3 * std::numbers::pi / 2);
      for (int s = 0; s < stops; ++s) run.cruiseFeet(cruise).brakeTo(0, 10).stand(stand).accelerateTo(mph, 7);
      run.cruiseFeet(cruise);
      TTripLog* log = TripLogs().Add(run.sample(artery->Frame, 1.0, 45500.25 + r * 0.001, 45500.0, "Run"));
      log->Header.TripType = uint8_t(r % 3);  // Neither, Before, After
      log->Checked = true;
      runs.push_back(log);
    }
  }
};

Fixture& fixture() {
  static Fixture* f = new Fixture;
  return *f;
}

TTandDReport build() {
  TTandDReportRequest request;
  request.Diagram = fixture().artery->Diagram;
  request.Runs = fixture().runs;
  return BuildTTandDReport(request);
}

// The pages once the runs are projected onto the artery (a second report
// on the same runs, or the pages after the selection dialog listed them).
void BM_TTandDReportPages(benchmark::State& state) {
  build();
  qsizetype bytes = 0;
  for (auto _ : state) {
    const TTandDReport report = build();
    bytes = 0;
    for (const QString& page : report.Pages) bytes += page.size();
    benchmark::DoNotOptimize(bytes);
  }
  size_t points = 0;
  for (TTripLog* log : fixture().runs) points += log->Points.size();
  state.counters["points"] = double(points);
  state.counters["page_chars"] = double(bytes);
}
BENCHMARK(BM_TTandDReportPages)->Unit(benchmark::kMillisecond);

// The same from runs never analysed along this artery.
void BM_TTandDReportPagesFromFreshRuns(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    for (TTripLog* log : fixture().runs) log->ForgetAnalysis(nullptr);
    state.ResumeTiming();
    benchmark::DoNotOptimize(build().Pages[0].size());
  }
}
BENCHMARK(BM_TTandDReportPagesFromFreshRuns)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
