// The main of the benchmarks that need Qt's application object: the widgets
// one (offscreen) where they make windows, the GUI one where they paint or
// measure text, the core one otherwise.
#include <benchmark/benchmark.h>

#if defined(WENDREL_BENCH_WIDGETS)
#include <QApplication>
#elif defined(WENDREL_BENCH_GUI)
#include <QGuiApplication>
#else
#include <QCoreApplication>
#endif

int main(int argc, char** argv) {
#if defined(WENDREL_BENCH_WIDGETS)
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
#elif defined(WENDREL_BENCH_GUI)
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
