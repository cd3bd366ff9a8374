// The trip-log plot model at the size it meets: 50 runs of 3,600 readings
// along a 20-intersection arterial (series, positions, normalisation, the
// instantaneous and link averages), the refresh of one of its logs, and the
// first drawing of its window's chart into a 1920 x 1080 picture.
#include "gps/kinematicrun.h"
#include "gps/triplogcollection.h"
#include "gps/tripplotmodel.h"
#include "gps/ui/plotform.h"
#include "model/document.h"
#include "platform/settings.h"

#include <QImage>
#include <QPainter>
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
  static test::KinematicArtery* a = new test::KinematicArtery(20, 500.0);
  return *a;
}

// 50 eastbound runs between 24 and 36 mph, each with a stop at a few of the
// signals, sampled into 3,600 readings.
std::vector<TTripLog*>& runs() {
  static std::vector<TTripLog*> logs = [] {
    std::vector<TTripLog*> made;
    for (int r = 0; r < 50; ++r) {
      const double mph = 24 + (r % 13);
      test::KinematicRun run(-200, 0, mph);
      for (int k = 0; k < 19; ++k) {
        if ((k + r) % 5 == 0) {
          const double v = mph * 22 / 15;
          run.cruiseFeet(500 - v * v / 20 - v * v / 14).brakeTo(0, 10).stand(10 + r % 7).accelerateTo(mph, 7);
        } else {
          run.cruiseFeet(500);
        }
      }
      run.cruiseFeet(400);
      const double step = run.duration() / 3599;
      TTripLog* log = TripLogs().Add(run.sample(artery().Frame, step, 45500.25 + r / 24.0, 45500.0, "Run"));
      log->Header.TripType = uint8_t(r % 3);
      log->AssignToDiagram(*artery().Diagram);
      made.push_back(log);
    }
    return made;
  }();
  return logs;
}

TTripPlotModel::Includes everything() { return {.DesignSpeed = true, .AverageInstantaneous = true, .AverageLink = true}; }

void BM_BuildPlotOf50Runs(benchmark::State& state) {
  settingsRoot();
  std::vector<TTripLog*>& logs = runs();
  {
    // The projections onto the artery are made once and kept by the logs.
    TTripPlotModel first(artery().Diagram, 0);
    first.Build(logs, everything(), false, 45500.5);
    if (first.RunCount() != 50) state.SkipWithError("not 50 runs");
  }
  for (auto _ : state) {
    TTripPlotModel model(artery().Diagram, 0);
    model.Build(logs, everything(), false, 45500.5);
    benchmark::DoNotOptimize(model.Samples().data());
  }
}
BENCHMARK(BM_BuildPlotOf50Runs)->Unit(benchmark::kMillisecond);

void BM_RefreshOneLogOfThePlot(benchmark::State& state) {
  settingsRoot();
  std::vector<TTripLog*>& logs = runs();
  TTripPlotModel model(artery().Diagram, 0);
  model.Build(logs, everything(), false, 45500.5);
  for (auto _ : state) {
    model.RefreshTripLog(logs[17]);
    benchmark::DoNotOptimize(model.Lines().data());
  }
}
BENCHMARK(BM_RefreshOneLogOfThePlot)->Unit(benchmark::kMillisecond);

// A new window's chart drawn for the first time: the series, axes and
// legend laid out and painted with the intersection marks behind them.
void BM_FirstRenderOfThePlot(benchmark::State& state) {
  settingsRoot();
  std::vector<TTripLog*>& logs = runs();
  const QSize size(1920, 1080);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    state.PauseTiming();
    auto form = std::make_unique<TPlotForm>(artery().Diagram, 0);
    form->resize(size);
    form->CreatePlot(logs, everything());
    state.ResumeTiming();
    QPainter painter(&image);
    form->RenderTo(painter, QRectF(QPointF(0, 0), QSizeF(size)), size);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
    state.PauseTiming();
    form.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstRenderOfThePlot)->Unit(benchmark::kMillisecond);

}  // namespace
