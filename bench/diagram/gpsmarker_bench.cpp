// One live fix on a diagram window: the marker erased, the running trip log
// of 10,000 points drawn into the 1920 x 1080 back buffer, the marker placed
// and the surface painted with it. Receivers send up to 10 fixes a second.
#include "diagram/ui/diagramview.h"
#include "gps/kinematicrun.h"
#include "gps/triplogcollection.h"
#include "model/scales.h"
#include "platform/settings.h"
#include "shell/triplogviews.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <numbers>

using namespace wl;

namespace {

constexpr int Intersections = 20;
constexpr double Spacing = 1000.0;  // ft

void BM_UpdateGPSMarker(benchmark::State& state) {
  QTemporaryDir dir;
  SettingsStore::setConfigRoot(dir.path());
  NetworkTimingPlans()[0].CycleLength = 90.0f;
  test::KinematicArtery artery(Intersections, Spacing);
  TDiagramForm& d = *artery.Diagram;
  d.FDiagramParms.Width = 1920.0f / 96;
  d.FTimingPlanLayouts[0].Height = 1080.0f / 96;
  d.ScalingFactor = 100;
  d.FFirstIntersection->Parameters().Record.Distance = 300.0f;
  FitHorizontalScale(d);
  PlaceFirstIntersection(d);
  FitVerticalScale(d, d.FTimingPlanLayouts[0], 90.0);
  // Up and down the artery at 30 mph with a stop at every other signal:
  // 10,000 points at one a second.
  test::KinematicRun run(0, 0, 30);
  bool east = true;
  while (run.duration() < 10000) {
    for (int i = 0; i < Intersections / 2; ++i)
      run.cruiseFeet(2 * Spacing - 250).brakeTo(0, 10).stand(20).accelerateTo(30, 7);
    east = !east;
    run.turn(east ? std::numbers::pi / 2 : -std::numbers::pi / 2);
  }
  TripLogs().Add(run.sample(artery.Frame, run.duration() / 9999.0, 45500.25, 45500.0, "Running"));
  TTripLog* log = TripLogs().TripLogAt(TripLogs().Count() - 1);
  TripLogRenderHooks hooks;
  installRenderHooks(&hooks);
  {
    TDiagramView view(&d);
    view.resize(1960, 1120);
    QImage screen(view.surface()->size(), QImage::Format_RGB32);
    GPSMarkerLook look;
    look.ShowPanel = true;
    look.TimeLine = true;
    int k = 0;
    for (auto _ : state) {
      const test::KinematicState s = run.at(double(k % 9000));
      std::array<double, 6> fix{artery.Frame.Latitude + artery.Frame.dLatitude(s.North),
                                artery.Frame.Longitude + artery.Frame.dLongitude(s.East), 0,
                                s.Speed * 0.3048, s.Heading, double(k % 9000)};
      benchmark::DoNotOptimize(view.updateGPSMarker(fix, log, false, look));
      QPainter p(&screen);
      view.surface()->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground);
      p.end();
      ++k;
    }
    state.counters["points"] = double(log->Points.size());
  }
  installRenderHooks(nullptr);
  TripLogs().DeleteAllTripLogs();
}
BENCHMARK(BM_UpdateGPSMarker)->Unit(benchmark::kMillisecond);

}  // namespace
