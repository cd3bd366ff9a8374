// A full repaint of a 50-intersection arterial into a 1920 x 1080 picture:
// frame, names, bars, split labels, both bands filled and edged, label
// placement.
#include "diagram/renderdiagram.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/offsets.h"
#include "model/preferences.h"
#include "model/scales.h"
#include "platform/settings.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace wl;

namespace {

constexpr int Intersections = 50;

// Rebuilds the shared document from nothing. The caller gets a plain pointer that it never
// deletes; BM_FullRepaint finishes with ResetDiagramDocument instead.
TDiagramForm* fiftySignalArtery() {
  ResetApplicationSettings();
  ResetDiagramDocument();
  NetworkTimingPlans()[0].CycleLength = 90.0f;
  TDiagramForm* d = CreateArterialFrame(false, false);
  d->Caption = QStringLiteral("Fifty signals");
  d->ArterialParms().Orientation = ORNorth;
  // Pixels over 96 dpi: 1920 / 96 = 20 wide and 1080 / 96 = 11.25 high, so the diagram matches the
  // benchmark's image.
  d->FDiagramParms.Width = 1920.0f / 96;
  d->FTimingPlanLayouts[0].Height = 1080.0f / 96;
  d->ScalingFactor = 100;
  for (int i = 1; i <= Intersections; ++i) {
    IntersectionLink* n = InsertIntersection(d, i, false);
    n->Parameters().Record.Name.assign(QStringLiteral("Cross St %1").arg(i));
    // Uneven but repeatable spacing from 500 to 1199: i = 1 gives 637, i = 6 gives 500 + 822 % 700
    // = 622.
    n->Parameters().Record.Distance = float(500 + (i * 137) % 700);
    IntersectionTimingRecord& t = *n->Parameters().Timing(0);
    t.Offset = float((i * 37) % 100);
    // Comes after Distance and Offset are set, since both records are inputs here; 90.0 repeats
    // the plan's cycle length.
    for (int dir = 0; dir < 2; ++dir) RecomputeBandOffsets(d->ArterialParms(), n->Parameters().Record, t, dir, 90.0);
  }
  FitHorizontalScale(*d);
  PlaceFirstIntersection(*d);
  FitVerticalScale(*d, d->FTimingPlanLayouts[0], 90.0);
  return d;
}

void BM_FullRepaint(benchmark::State& state) {
  // Must precede fiftySignalArtery, which resets the application settings.
  QTemporaryDir settings;
  SettingsStore::setConfigRoot(settings.path());
  TDiagramForm* d = fiftySignalArtery();
  QImage image(1920, 1080, QImage::Format_RGB32);
  // 96 / 0.0254 m = 3779.5, rounded up.
  image.setDotsPerMeterX(3780);  // 96 dpi
  image.setDotsPerMeterY(3780);
  DeviceTraits device;
  device.LogicalDpiX = device.LogicalDpiY = 96;
  device.WindowDC = true;
  DiagramFrame frame;
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter p(&image);
    RenderDiagram(*d, p, DrawingTarget{DrawingKind::Screen, device, {}}, frame);
    // Ends painting before the pixels are read below.
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  ResetDiagramDocument();
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
