// A 30-intersection arterial as a platoon-progression diagram: the model
// alone (departures, turning flows, dispersion to the next signal and to 24
// strips per link, queues) and a whole repaint into a 1920 x 1080 picture.
#include "diagram/platoon.h"
#include "diagram/platoondrawing.h"
#include "diagram/renderdiagram.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/scales.h"
#include "platform/settings.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>

using namespace wl;

namespace {

TDiagramForm* makeArterial(int n) {
  ResetApplicationSettings();
  ResetDiagramDocument();
  TDiagramForm* w = CreateArterialFrame(false, false);
  w->FDiagramParms.DiagramType = DTPlatoonProgression;
  w->FArterial.Directions[0].ShowFlow = SFAll;
  w->FArterial.Directions[1].ShowFlow = SFAll;
  for (int i = 1; i <= n; ++i) {
    IntersectionLink* node = InsertIntersection(w, i, false);
    auto& r = node->Parameters().Record;
    r.Distance = float(600 + 97 * (i % 7));
    auto& t = node->Parameters().Timings[0];
    t.Offset = float((i * 37) % 100);
    t.AdjustedCycle = i % 5 == 0 ? ACHalf : ACFull;
    for (int k = 0; k < 4; ++k) {
      r.Approaches[k].LaneGroups[LGThrough].Lanes = 2;
      r.Approaches[k].PermittedLeft = 1;
      r.Approaches[k].RightTurnOnRed = k >= 2;
      t.Approaches[k].Volumes[LGThrough].Volume = uint16_t(k < 2 ? 900 : 300);
      t.Approaches[k].Volumes[LGLeft].Volume = 80;
      t.Approaches[k].Volumes[LGRight].Volume = 60;
    }
  }
  return w;
}

class StripVisitor : public PlatoonVisitor {
public:
  int64_t checksum = 0;
  void queue(const PlatoonContext& c, int d, const PlatoonStop& s) override {
    const QueueGeometry q = ComputeLinkQueue(c, *c.Diagram, d, s, 25.0 * (c.Cycle / 60) / 3600, 1900);
    checksum += int64_t(q.Slices.size());
  }
  void link(const PlatoonContext& c, int, const PlatoonStop& s) override {
    FlowSteps strip{};
    for (int i = 1; i <= 24; ++i) {
      DispersePlatoon(s.Dispersion, s.Main.Departures, strip, c.N, s.Length * i / 24);
      checksum += strip[1];
    }
  }
};

void BM_PlatoonModelOf30Intersections(benchmark::State& state) {
  TDiagramForm* w = makeArterial(30);
  for (auto _ : state) {
    StripVisitor v;
    WalkPlatoonDirection(*w, 0, v);
    WalkPlatoonDirection(*w, 1, v);
    benchmark::DoNotOptimize(v.checksum);
  }
  ResetDiagramDocument();
}
BENCHMARK(BM_PlatoonModelOf30Intersections)->Unit(benchmark::kMillisecond);

// The 30-signal platoon arterial laid out for a 1920 x 1080 window at 96 dpi,
// with the given platoon-flow drawing flags.
TDiagramForm* screenArterial(uint8_t flowFlags) {
  TDiagramForm* d = makeArterial(30);
  NetworkTimingPlans()[0].CycleLength = 90.0f;
  d->ArterialParms().Orientation = ORNorth;
  d->FDiagramParms.Width = 1920.0f / 96;
  d->FTimingPlanLayouts[0].Height = 1080.0f / 96;
  d->ScalingFactor = 100;
  FitHorizontalScale(*d);
  PlaceFirstIntersection(*d);
  FitVerticalScale(*d, d->FTimingPlanLayouts[0], 90.0);
  LayoutPrefs.PlatoonFlowFlags = flowFlags;
  return d;
}

// The view's back buffer: a 1920 x 1080 window picture at 96 dpi.
struct Screen {
  QImage image{1920, 1080, QImage::Format_RGB32};
  DeviceTraits device;
  Screen() {
    image.setDotsPerMeterX(3780);  // 96 dpi
    image.setDotsPerMeterY(3780);
    device.LogicalDpiX = device.LogicalDpiY = 96;
    device.WindowDC = true;
  }
};

// Repaints the view of the 30-signal arterial at every iteration, the view
// keeping its frame; `step` changes the arterial before each repaint.
void RepaintEveryIteration(benchmark::State& state, const std::function<void(TDiagramForm&)>& step) {
  QTemporaryDir settings;
  SettingsStore::setConfigRoot(settings.path());
  TDiagramForm* d = screenArterial(uint8_t(state.range(0)));
  Screen screen;
  QImage& image = screen.image;
  const DeviceTraits& device = screen.device;
  DiagramFrame frame;
  for (auto _ : state) {
    if (step) step(*d);
    image.fill(Qt::white);
    QPainter p(&image);
    RenderDiagram(*d, p, DrawingTarget{DrawingKind::Screen, device, {}}, frame);
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  ResetDiagramDocument();
}

void BM_PlatoonRepaintOf30Intersections(benchmark::State& state) { RepaintEveryIteration(state, nullptr); }
// Smooth contours and time-space blocks, solid fills.
BENCHMARK(BM_PlatoonRepaintOf30Intersections)->Arg(1)->Arg(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// An offset dragged across the cycle: every repaint moves the offset of the
// middle signal, so that the flow from it on changes at every frame.
void BM_PlatoonDragOf30Intersections(benchmark::State& state) {
  RepaintEveryIteration(state, [](TDiagramForm& d) {
    IntersectionLink* dragged = d.FFirstIntersection;
    for (int i = 1; i < 15; ++i) dragged = dragged->Next;
    float& offset = dragged->Parameters().Timings[0].Offset;
    offset = offset >= 99.0f ? 0.0f : offset + 1.0f;
  });
}
BENCHMARK(BM_PlatoonDragOf30Intersections)->Arg(1)->Arg(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The picture alone, without painting it, and the rest of the diagram
// without any flow: what the repaint spends beyond them is compositing.
void BM_PlatoonPictureOf30Intersections(benchmark::State& state) {
  QTemporaryDir settings;
  SettingsStore::setConfigRoot(settings.path());
  TDiagramForm* d = screenArterial(uint8_t(state.range(0)));
  Screen screen;
  QImage& image = screen.image;
  const DeviceTraits& device = screen.device;
  DiagramFrame frame;
  {
    QPainter p(&image);
    RenderDiagram(*d, p, DrawingTarget{DrawingKind::Screen, device, {}}, frame);
  }
  if (state.range(1)) {
    d->FArterial.Directions[0].ShowFlow = SFNo;
    d->FArterial.Directions[1].ShowFlow = SFNo;
  }
  for (auto _ : state) {
    if (state.range(1)) {
      image.fill(Qt::white);
      QPainter p(&image);
      RenderDiagram(*d, p, DrawingTarget{DrawingKind::Screen, device, {}}, frame);
    } else {
      PlatoonPicture picture;
      ComputePlatoonPicture(*d, frame, -1, nullptr, picture);
      benchmark::DoNotOptimize(picture.Tiles.data());
    }
  }
  ResetDiagramDocument();
}
BENCHMARK(BM_PlatoonPictureOf30Intersections)->Args({1, 0})->Args({3, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);

}  // namespace
