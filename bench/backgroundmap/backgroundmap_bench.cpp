// Blending a 4000 x 4000 background map with the background colour, as each
// change of the map settings does (the budget is 200 ms): an opaque picture,
// and one with transparent pixels, which are laid over the colour first.
#include "model/ui/backgroundmap.h"

#include <QImage>
#include <benchmark/benchmark.h>

using namespace wl;

namespace {

QImage Picture(bool withAlpha) {
  QImage picture(4000, 4000, QImage::Format_ARGB32);
  for (int y = 0; y < picture.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x)
      line[x] = qRgba(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF, withAlpha && ((x + y) & 7) == 0 ? 100 : 255);
  }
  return picture;
}

void BM_BlendOpaque4000(benchmark::State& state) {
  const QImage picture = Picture(false);
  for (auto _ : state) {
    QImage out = BlendBackgroundMap(picture, 0x60D8D8, 128);
    benchmark::DoNotOptimize(out.constBits());
  }
}
BENCHMARK(BM_BlendOpaque4000)->Unit(benchmark::kMillisecond);

void BM_BlendWithTransparentPixels4000(benchmark::State& state) {
  const QImage picture = Picture(true);
  for (auto _ : state) {
    QImage out = BlendBackgroundMap(picture, 0x60D8D8, 128);
    benchmark::DoNotOptimize(out.constBits());
  }
}
BENCHMARK(BM_BlendWithTransparentPixels4000)->Unit(benchmark::kMillisecond);

}  // namespace
