// Importing a KML track of a million placemarks (a day at about 12 Hz, as a
// logger writes it: a time and a position each) from its file: the time,
// and the peak memory the import takes on top of the points' own records
// (the budget: 2 s and 100 MB).
#include "gps/trackimport.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "gps/triplogsections.h"
#include "platform/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>

using namespace wl;

namespace {

constexpr int PointCount = 1000000;

// The file, written once: about 130 bytes a placemark.
const QString& kmlFile() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString p = dir.filePath(QStringLiteral("day.kml"));
    QFile out(p);
    if (!out.open(QIODevice::WriteOnly)) return QString();
    out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
              "<Document><name>A whole day</name><Folder>\n");
    QByteArray chunk;
    for (int i = 0; i < PointCount; ++i) {
      const int ms = i * 86;  // 86 ms apart
      char line[200];
      const int n = std::snprintf(line, sizeof line,
                                  "<Placemark><TimeStamp><when>2024-07-01T%02d:%02d:%02d.%03dZ</when></TimeStamp>"
                                  "<Point><coordinates>%.7f,%.7f,%.1f</coordinates></Point></Placemark>\n",
                                  ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000, -77.4 + i * 1e-6,
                                  38.9 + (i % 5000) * 1e-6, 100.0 + i % 17);
      chunk.append(line, n);
      if (chunk.size() > (1 << 20)) {
        out.write(chunk);
        chunk.clear();
      }
    }
    out.write(chunk);
    out.write("</Folder></Document>\n</kml>\n");
    return p;
  }();
  return path;
}

// The peak resident memory in bytes since the last reset, and the reset
// (Linux keeps the high-water mark in the process's status).
qint64 residentKilobytes(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLongLong();
  return -1;
}
void resetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

void BM_ImportKmlOfAMillionPoints(benchmark::State& state) {
  static QTemporaryDir settings;
  SettingsStore::setConfigRoot(settings.path());
  InstallTripLogCollectionSections();
  const QString& path = kmlFile();
  if (path.isEmpty()) {
    state.SkipWithError("cannot write the file");
    return;
  }
  double peakOverRecords = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TripLogs().DeleteAllTripLogs();
    resetPeak();
    const qint64 before = residentKilobytes("VmRSS:");
    state.ResumeTiming();
    const int added = ImportTrackFile(path);
    state.PauseTiming();
    const qint64 peak = residentKilobytes("VmHWM:");
    if (added != 1 || TripLogs().TripLogAt(0)->Points.size() != size_t(PointCount))
      state.SkipWithError("wrong import");
    const double records = double(PointCount) * sizeof(TTripLogPoint) / 1e6;
    peakOverRecords = std::max(peakOverRecords, double(peak - before) / 1e3 - records);
    state.ResumeTiming();
  }
  state.counters["file_MB"] = double(QFile(path).size()) / 1e6;
  state.counters["peak_MB_over_records"] = peakOverRecords;
}
BENCHMARK(BM_ImportKmlOfAMillionPoints)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
