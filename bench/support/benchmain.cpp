// The main of the benchmarks that need Qt's application object: the GUI one
// (offscreen) where they paint or measure text, the core one otherwise.
#include <benchmark/benchmark.h>

#ifdef WENDREL_BENCH_GUI
#include <QGuiApplication>
#else
#include <QCoreApplication>
#endif

int main(int argc, char** argv) {
#ifdef WENDREL_BENCH_GUI
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
#else
  QCoreApplication app(argc, argv);
#endif
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
