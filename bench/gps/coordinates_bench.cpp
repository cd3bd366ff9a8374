// Importing a KML of 10,000 placemarks (about 1 MB; the budget is 200 ms)
// and the suspicious-point filter over 28,800 points, eight hours at 1 Hz
// (the budget is 20 ms).
#include "gps/coordinatefiles.h"
#include "gps/kinematicrun.h"
#include "gps/triplogfilter.h"

#include <QByteArray>
#include <benchmark/benchmark.h>

using namespace wl;

namespace {

// Each benchmark builds its input in memory before the timed loop, then runs one parse or one
// filter pass per iteration. The import checks that the waypoint count matches the placemarks
// written; the filter result is merely kept alive so that the call cannot be optimised away. The
// two share no variables, so either can run alone.
void BM_ImportKmlOfTenThousandPlacemarks(benchmark::State& state) {
  QByteArray kml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://earth.google.com/kml/2.2\">\n"
                   "<Document> <name>x.kml</name>\n  <Folder> <name>x.dgm</name>\n";
  // Eight decimals keep the steps of 1e-5 degrees, so all positions differ: i = 1 gives
  // -97.00001000,32.00001000. KML puts the longitude first.
  for (int i = 0; i < 10000; ++i)
    kml += QByteArray("<Placemark>\n  <name>Measurement ") + QByteArray::number(i) +
           "</name>\n  <description>Main Street &amp; Cross " + QByteArray::number(i) + " (#" +
           QByteArray::number(i + 1) + ")</description>\n  <Point>\n    <coordinates>" +
           QByteArray::number(-97.0 - i * 1e-5, 'f', 8) + "," + QByteArray::number(32.0 + i * 1e-5, 'f', 8) +
           ",0</coordinates>\n  </Point>\n</Placemark>\n";
  kml += "  </Folder>\n</Document>\n</kml>";
  const IntersectionIDExists exists = [](int32_t id) { return id % 3 == 0; };
  for (auto _ : state) {
    QString error;
    const TGPSWaypointArray w = ParseCoordinateBytes(kml, exists, error);
    if (w.size() != 10000) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(w.data());
  }
  state.counters["bytes"] = double(kml.size());
}
BENCHMARK(BM_ImportKmlOfTenThousandPlacemarks)->Unit(benchmark::kMillisecond);

void BM_FindSuspiciousPointsOverEightHours(benchmark::State& state) {
  const test::LocalFrame frame;
  // A round takes about a minute (1300 ft at 44 ft/s is 29.5 s, then 4.4 s braking, 20 s standing,
  // 6.3 s accelerating), so the last round usually overshoots and the resize below fixes the
  // count.
  test::KinematicRun run(-200, 0, 30);
  while (run.duration() < 28799) run.cruiseFeet(1300).brakeTo(0, 10).stand(20).accelerateTo(30, 7);
  auto log = run.sample(frame, 1.0, 45500.25, 45500.0, "Eight hours");
  log->Points.resize(28800);
  // Displaces 29 single points (100, 1097, ... 28016), each between unmoved neighbours.
  for (size_t i = 100; i < log->Points.size(); i += 997) log->Points[i].Latitude += float(frame.dLatitude(200));
  log->MarkPointsChanged();
  const TSuspiciousPointLimits limits;
  for (auto _ : state) {
    const TBadPointsArray bad = FindSuspiciousPoints(*log, limits);
    benchmark::DoNotOptimize(bad.data());
  }
}
BENCHMARK(BM_FindSuspiciousPointsOverEightHours)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
