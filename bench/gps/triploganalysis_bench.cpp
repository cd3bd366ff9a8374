// The trip-log analysis at the sizes it meets: an eight-hour log at 1 Hz
// projected onto a 20-intersection arterial, an hour parked inside one
// capture circle, and the exchange of 28,800 points as KML and as a table.
#include "gps/kinematicrun.h"
#include "gps/triplogcollection.h"
#include "gps/triplogexchange.h"
#include "model/document.h"
#include "platform/settings.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>

using namespace wl;

namespace {

QTemporaryDir& settingsRoot() {
  static QTemporaryDir dir;
  SettingsStore::setConfigRoot(dir.path());
  return dir;
}

// Twenty intersections 500 ft apart along an east-west street.
test::KinematicArtery& artery() {
  static test::KinematicArtery* a = [] {
    auto* made = new test::KinematicArtery(20);
    for (size_t i = 0; i < made->Nodes.size(); ++i) {
      GPSPositionMeasurement& m = made->Nodes[i]->Parameters().Measurements[0];
      m.Longitude = made->Frame.Longitude + made->Frame.dLongitude(500.0 * double(i));
      if (i > 0) made->Nodes[i]->Parameters().Record.Distance = 500;
    }
    return made;
  }();
  return *a;
}

// Eight hours at 1 Hz up and down the street with a stop at every other
// signal.
std::unique_ptr<TTripLog> eightHours() {
  test::KinematicRun run(-200, 0, 30);
  while (run.duration() < 8 * 3600) {
    const bool east = int(run.duration()) % 2 == 0;
    run.turn(east ? std::numbers::pi / 2 : 3 * std::numbers::pi / 2);
    for (int k = 0; k < 9; ++k) run.cruiseFeet(1000 - 44 * 44 / 20.0 - 44 * 44 / 14.0).brakeTo(0, 10).stand(20)
                                     .accelerateTo(30, 7);
    run.cruiseFeet(400).brakeTo(0, 10).stand(1);
    run.turn(east ? 3 * std::numbers::pi / 2 : std::numbers::pi / 2).accelerateTo(30, 7);
  }
  return run.sample(artery().Frame, 1.0, 45500.25, 45500.0, "Eight hours");
}

void BM_ProjectEightHours(benchmark::State& state) {
  settingsRoot();
  auto log = eightHours();
  for (auto _ : state) {
    log->ForgetAnalysis(nullptr);
    log->ProjectOntoArtery(*artery().Diagram);
    benchmark::DoNotOptimize(log->Crossings.data());
  }
  state.counters["points"] = double(log->Points.size());
  state.counters["crossings"] = double(log->Crossings.size());
}
BENCHMARK(BM_ProjectEightHours)->Unit(benchmark::kMillisecond);

void BM_ProjectParkedHour(benchmark::State& state) {
  settingsRoot();
  // Parked beside the fifth intersection, the readings wandering about it.
  test::KinematicRun run(2000 - 4, 0, 0);
  run.stand(3600);
  auto log = run.sample(artery().Frame, 1.0, 45500.25, 45500.0, "Parked");
  for (size_t i = 0; i < log->Points.size(); ++i) {
    TTripLogPoint& p = log->Points[i];
    p.Longitude += float(artery().Frame.dLongitude(std::sin(double(i) * 0.7) * 6));
    p.Latitude = float(artery().Frame.dLatitude(std::cos(double(i) * 1.3) * 6));
    p.Speed = 0.1f;
  }
  log->MarkPointsChanged();
  for (auto _ : state) {
    log->ForgetAnalysis(nullptr);
    log->ProjectOntoArtery(*artery().Diagram);
    benchmark::DoNotOptimize(log->Crossings.data());
  }
}
BENCHMARK(BM_ProjectParkedHour)->Unit(benchmark::kMillisecond);

std::unique_ptr<TTripLog> points28800() {
  test::KinematicRun run(-200, 0, 30);
  run.cruise(28799);
  return run.sample(artery().Frame, 1.0, 45500.25, 45500.0, "Long");
}

void BM_KmlExport(benchmark::State& state) {
  settingsRoot();
  auto log = points28800();
  for (auto _ : state) {
    QStringList lines;
    WriteTextTable(*log, lines, TMKml);
    benchmark::DoNotOptimize(lines.front().size());
  }
}
BENCHMARK(BM_KmlExport)->Unit(benchmark::kMillisecond);

void BM_ReadTable(benchmark::State& state) {
  settingsRoot();
  auto log = points28800();
  QStringList lines;
  WriteTextTable(*log, lines, TMTabs);
  for (auto _ : state) {
    TTripLog back;
    ReadTextTable(back, lines);
    benchmark::DoNotOptimize(back.Points.data());
  }
}
BENCHMARK(BM_ReadTable)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
