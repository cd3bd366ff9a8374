// Reading and writing a trip log of one million points (a day at 10 Hz),
// signature and derived values included.
#include "gps/triplog.h"
#include "platform/settings.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

using namespace wl;

namespace {

// Both benchmarks use the same synthetic log of this many points and the same temporary settings
// folder. One times serialising the log into a byte array; the other serialises it once and times
// parsing those bytes into a new log. Points are filled before Recalculate, which must see the
// finished data.
constexpr int PointCount = 1000000;

std::unique_ptr<TTripLog> dayAtTenHertz() {
  auto log = std::make_unique<TTripLog>();
  log->Header.Name.assign(QStringLiteral("Whole day"));
  log->Header.StartTime = 45500.0;
  log->Header.RefLatitude = 0.68;
  log->Header.RefLongitude = -1.35;
  log->Points.resize(PointCount);
  for (int i = 0; i < PointCount; ++i) {
    TTripLogPoint& p = log->Points[size_t(i)];
    // Time is in days as a float. The last point is at about 1.157 days, where neighbouring floats
    // lie about 0.01 s apart, still finer than the 0.1 s step.
    p.Time = float(i * 0.1 / 86400.0);
    p.Longitude = float(i * 1e-7);
    p.Latitude = float(std::sin(i * 1e-4) * 1e-4);
    p.Speed = 12.0f;
    p.Heading = 1.5f;
  }
  log->Recalculate(false, false);
  return log;
}

QTemporaryDir& settingsRoot() {
  static QTemporaryDir dir;
  SettingsStore::setConfigRoot(dir.path());
  return dir;
}

void BM_WriteTripLog(benchmark::State& state) {
  settingsRoot();
  auto log = dayAtTenHertz();
  QByteArray bytes;
  for (auto _ : state) {
    // Clearing also releases the array's memory, so growing the buffer again is part of each
    // measured write.
    bytes.clear();
    ByteWriter writer(bytes);
    log->WriteChunks(writer);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_WriteTripLog)->Unit(benchmark::kMillisecond);

void BM_ReadTripLog(benchmark::State& state) {
  settingsRoot();
  auto log = dayAtTenHertz();
  QByteArray bytes;
  ByteWriter writer(bytes);
  log->WriteChunks(writer);
  for (auto _ : state) {
    TTripLog read;
    ByteReader reader(bytes);
    read.ReadChunks(reader, 14);
    // A log just written must read back with a valid signature and all its points; otherwise the
    // benchmark reports an error instead of a time.
    if (read.SignatureState != DSValid || read.Points.size() != size_t(PointCount)) state.SkipWithError("bad read");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_ReadTripLog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
