// Filling the assignment window with the 50,000 vertices of a long
// polyline: the proposals, the rows and the first sort by name.
#include "gps/ui/waypointlistform.h"
#include "model/document.h"

#include <benchmark/benchmark.h>

namespace {

void FillWaypointWindow(benchmark::State& state) {
  wl::TGPSWaypointArray waypoints;
  waypoints.reserve(50000);
  for (int i = 0; i < 50000; ++i) {
    wl::TGPSWaypoint w;
    w.Name = QStringLiteral("Imported from Shape File");
    w.Latitude = 0.57 + i * 1e-7;
    w.Longitude = -1.69;
    w.ID = i % 40;
    waypoints.push_back(std::move(w));
  }
  for (auto _ : state) {
    wl::TWaypointListForm form(nullptr, nullptr, nullptr);
    form.SetWaypoints(waypoints);
    form.FillWaypointList();
    benchmark::DoNotOptimize(form.Model->rowCount());
  }
}
BENCHMARK(FillWaypointWindow)->Unit(benchmark::kMillisecond);

}  // namespace
