// A full repaint of the network view, which every live fix and every
// playback frame asks for (up to 20 a second): a 1920 x 1080 view over a
// 4000 x 4000 map, 500 intersections and 50 trip logs of 10,000 points
// (target under 30 ms). The map is blended once before the runs.
#include "editing/ui/networkview.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "model/diagramform.h"
#include "model/intersection.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/networkbackground.h"
#include "model/tables.h"
#include "model/ui/backgroundmap.h"
#include "platform/prompt.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

struct Quiet : wl::Prompter {
  wl::PromptReply ask(const wl::PromptRequest& r) override { return {wl::fallbackAnswer(r), false}; }
};

constexpr double Latitude = 0.7, Longitude = -1.8;
// Radians per foot, near enough for a test network.
constexpr double PerFoot = 1.0 / 20'900'000;

// Ten arterials of fifty intersections 400 ft apart, each intersection
// measured; fifty logs of 10,000 points over the same area.
void buildNetwork() {
  wl::ResetDiagramDocument();
  for (int a = 0; a < 10; ++a) {
    wl::TDiagramForm* w = wl::CreateArterialFrame(false, false);
    w->ArterialParms().Orientation = 6;
    for (int i = 1; i <= 50; ++i) {
      wl::IntersectionLink* node = wl::InsertIntersection(w, i, false);
      node->Parameters().Record.IDNumber = a * 50 + i;
      node->Parameters().Record.Distance = i == 1 ? 0.0f : 400.0f;
      wl::GPSPositionMeasurement m{};
      m.Latitude = Latitude + a * 1500.0 * PerFoot;
      m.Longitude = Longitude + i * 400.0 * PerFoot / std::cos(Latitude);
      node->Parameters().Measurements = {m};
    }
  }
  wl::TTripLogCollection& logs = wl::TripLogs();
  for (int l = 0; l < 50; ++l) {
    auto log = std::make_unique<wl::TTripLog>();
    log->Header.RefLatitude = Latitude;
    log->Header.RefLongitude = Longitude;
    log->Header.Applicability = 1;
    for (int i = 0; i < 10000; ++i) {
      wl::TTripLogPoint q;
      q.Latitude = float(((l % 10) * 1500.0 + (i % 7) * 3.0) * PerFoot);
      q.Longitude = float(i * 2.0 * PerFoot / std::cos(Latitude));
      log->Points.push_back(q);
    }
    logs.Add(std::move(log));
  }
}

class Host : public wl::NetworkWindowHost {};

void FullRepaint(benchmark::State& state) {
  Quiet quiet;
  wl::installPrompter(&quiet);
  buildNetwork();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("map.bmp"));
  QImage picture(4000, 4000, QImage::Format_RGB32);
  picture.fill(QColor(200, 220, 180));
  picture.save(file);
  wl::NetworkParmRecord& parms = wl::NetworkParms();
  wl::StoreMapPathField(parms.BackgroundMapFile, file);
  parms.HideBackgroundMap = 0;
  parms.MapImageTransparency = 128;
  wl::DropBackgroundMapCache();
  Host host;
  {
    wl::TNetworkView view(host);
    view.resize(1920, 1080);
    // The map over the whole network.
    const wl::NetworkExtent& e = view.geometry().Extent;
    parms.MapImageNWX = float(e.XMin);
    parms.MapImageNWY = float(e.YMax);
    parms.MapImagePixelsPerUnit = float(4000 / std::max(1.0, e.Width()));
    benchmark::DoNotOptimize(wl::BackgroundMapPicture().isNull());
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
      QPainter p(&image);
      benchmark::DoNotOptimize(view.renderScene(p, view.visiblePart()));
    }
    state.counters["intersections"] = double(view.geometry().Nodes().size());
  }
  wl::TripLogs().DeleteAllTripLogs();
  wl::ResetDiagramDocument();
  wl::installPrompter(nullptr);
}
BENCHMARK(FullRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
