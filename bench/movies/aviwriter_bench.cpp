// AppendFrame of a full-HD frame of a diagram-like picture, uncompressed,
// with Motion JPEG and with Microsoft Video 1, each compressing on the fly.
// The counter "MB_per_minute_1Hz" is the movie's size for one minute of a
// recording at one frame a second.
#include "shell/aviwriter.h"

#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace wl;

// White with a grid, slanted lines and text, like a diagram window; the
// square of the vehicle moves with the frame number.
QImage diagramFrame(int frame) {
  QImage image(1920, 1080, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(QColor(200, 200, 200));
  for (int x = 0; x < 1920; x += 60) p.drawLine(x, 0, x, 1080);
  for (int y = 0; y < 1080; y += 45) p.drawLine(0, y, 1920, y);
  p.setPen(QPen(QColor(0, 128, 0), 3));
  for (int k = 0; k < 12; ++k) p.drawLine(k * 160, 1080, k * 160 + 500, 0);
  p.setPen(Qt::black);
  for (int k = 0; k < 20; ++k) p.drawText(20, 40 + k * 50, QStringLiteral("Intersection %1 at Main Street").arg(k));
  p.fillRect(100 + (frame * 7) % 1700, 500, 24, 24, Qt::red);
  return image;
}

void BM_AppendFrame(benchmark::State& state, const char* code) {
  QTemporaryDir dir;
  TAviWriter_2 writer;
  writer.Width = 1920;
  writer.Height = 1080;
  writer.FrameTime = 1000;
  writer.FileName = dir.filePath(QStringLiteral("movie.avi"));
  writer.ChooseCompressor(QString::fromLatin1(code));
  writer.SetQuality(10000);
  std::vector<QImage> frames;
  for (int i = 0; i < 8; ++i) frames.push_back(diagramFrame(i));
  writer.OpenMovie();
  int n = 0;
  for (auto _ : state) writer.AppendFrame(frames[size_t(n++) % frames.size()]);
  writer.CloseFrames();
  writer.SaveMovie();
  const double bytes = double(QFileInfo(writer.FileName).size());
  state.counters["MB_per_minute_1Hz"] = n > 0 ? bytes / n * 60 / 1e6 : 0;
}

BENCHMARK_CAPTURE(BM_AppendFrame, uncompressed, "")->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_AppendFrame, mjpeg, "MJPG")->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_AppendFrame, msvideo1, "MSVC")->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
