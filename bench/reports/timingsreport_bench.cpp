// The timings report of 10 diagrams of 25 intersections each (bands both
// ways): collected and laid out, and written as PDF, HTML, RTF and text.
#include "model/diagramform.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/offsets.h"
#include "model/preferences.h"
#include "shell/timingsreport.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <benchmark/benchmark.h>

namespace {

using namespace wl;

// Every benchmark calls this first, and only the first call does the work. They all share the one
// document, so a benchmark that changed it would change the figures of those run after it.
void buildDocument() {
  static bool built = false;
  if (built) return;
  built = true;
  ResetApplicationSettings();
  ResetDiagramDocument();
  NetworkTimingPlans()[0].CycleLength = 90;
  // Answers the question for a new artery with 25 intersections, so that no user is needed while
  // the frames are created.
  struct Answer : ArterialListEvents {
    std::optional<NewArteryChoice> askNewArtery() override { return NewArteryChoice{25, ORNorth}; }
  } answer;
  installArterialListEvents(&answer);
  for (int d = 0; d < 10; ++d) {
    TDiagramForm* w = CreateArterialFrame(true, false);
    w->Caption = QStringLiteral("Arterial %1").arg(d + 1);
    w->FDiagramFlags |= DFChosenForPrinting;
    int i = 0;
    for (IntersectionLink* node = w->FFirstIntersection; node; node = node->Next, ++i) {
      IntersectionRecord& r = node->Intersection->Record;
      IntersectionTimingRecord& t = node->Intersection->Timings[0];
      r.Distance = float(600 + 37 * i);
      // 23 and 100 have no common factor, so the 25 offsets of an arterial all differ: i = 5 gives
      // 115 % 100 = 15.
      t.Offset = float((i * 23) % 100);
      for (int k : {0, 1}) {
        t.Approaches[k].DesignSpeed = 35;
        t.Approaches[k].Splits[MVThrough].Split = 50;
        // These calls take the distance, offset, speed and split, so they come after all four are
        // set. The 90 must match the cycle length given to the plan above.
        RecomputeBandOffsets(w->ArterialParms(), r, t, k, 90);
        RecomputeBandWidths(w->ArterialParms(), r, t, k, 90);
      }
    }
  }
  // The answer object dies with this call, so the pointer to it must be taken back before the
  // return.
  installArterialListEvents(nullptr);
}

void BM_CollectAndLayOut(benchmark::State& state) {
  // Outside the loop, so building the document is not part of the measured time.
  buildDocument();
  for (auto _ : state) {
    const TimingsReport report = CollectTimingsReport();
    std::unique_ptr<QTextDocument> doc = BuildTimingsReportDocument(report, ReportPage{});
    // The page count can only be given once the text is laid out, so asking for it brings the
    // layout into the time.
    benchmark::DoNotOptimize(doc->pageCount());
  }
}

void BM_WritePdf(benchmark::State& state) {
  buildDocument();
  QTemporaryDir dir;
  for (auto _ : state) {
    // The report is collected anew in each iteration, so the time covers collecting as well as
    // writing.
    const TimingsReport report = CollectTimingsReport();
    benchmark::DoNotOptimize(WriteReportPdf(report, ReportPage{}, dir.filePath(QStringLiteral("r.pdf")), {}));
  }
}

// Kind picks the writer: 0 for HTML, 1 for RTF, 2 for text. Output goes to memory, so unlike the
// PDF case no disk time is included.
template <int Kind>
void BM_WriteFile(benchmark::State& state) {
  buildDocument();
  for (auto _ : state) {
    const TimingsReport report = CollectTimingsReport();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (Kind == 0) WriteReportHtml(report, buffer, {});
    if (Kind == 1) WriteReportRtf(report, buffer, {});
    if (Kind == 2) WriteReportText(report, ReportPage{}, buffer, {});
    benchmark::DoNotOptimize(buffer.size());
  }
}

// One iteration is fixed for each of these, so every figure is a single sample and not a mean.
BENCHMARK(BM_CollectAndLayOut)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WritePdf)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WriteFile<0>)->Name("BM_WriteHtml")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WriteFile<1>)->Name("BM_WriteRtf")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WriteFile<2>)->Name("BM_WriteText")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
