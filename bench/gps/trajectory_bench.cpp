// Fifty trip logs of an hour each drawn on one diagram into a 1920 x 1080
// image: playback repaints up to 20 times a second.
#include "diagram/renderdiagram.h"
#include "gps/kinematicrun.h"
#include "gps/triplogcollection.h"
#include "model/scales.h"
#include "platform/settings.h"
#include "shell/triplogviews.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace wl;

namespace {

// Fills the global trip-log collection with 50 simulated runs, then times clearing the image and
// rendering the whole diagram over it. The logs reach the renderer through the collection and the
// installed hooks, not as arguments, so both must be in place before the loop and are taken down
// after it.
void BM_DrawFiftyTrajectories(benchmark::State& state) {
  QTemporaryDir dir;
  SettingsStore::setConfigRoot(dir.path());
  test::KinematicArtery artery;
  for (int k = 0; k < 50; ++k) {
    test::KinematicRun run(-200 + 10 * k, 0, 25 + k % 10);
    while (run.duration() < 3599) {
      run.cruiseFeet(1300).brakeTo(0, 10).stand(15 + k % 7).accelerateTo(30, 7);
      // The duration is read after the braking before it in the chain; its whole seconds pick the
      // heading in radians, odd 270 degrees and even 90.
      run.cruiseFeet(1200).brakeTo(0, 10).turn(run.duration() > 0 && int(run.duration()) % 2 ? 4.712 : 1.5708)
          .stand(5).accelerateTo(30, 7);
    }
    TripLogs().Add(run.sample(artery.Frame, 1.0, 45500.25 + k * 0.01, 45500.0, "Run"));
  }
  EqualizeDiagramScales(nullptr);
  TripLogRenderHooks hooks;
  installRenderHooks(&hooks);
  QImage image(1920, 1080, QImage::Format_RGB32);
  DiagramFrame frame;
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter p(&image);
    RenderDiagram(*artery.Diagram, p, DrawingTarget{DrawingKind::Screen, TraitsOfPainter(p), {}}, frame);
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  // The hooks are a local object, so they are uninstalled before it goes out of scope.
  installRenderHooks(nullptr);
  TripLogs().DeleteAllTripLogs();
}
BENCHMARK(BM_DrawFiftyTrajectories)->Unit(benchmark::kMillisecond);

}  // namespace
