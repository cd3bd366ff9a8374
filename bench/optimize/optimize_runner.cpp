// Opens a diagram file, optimises the offsets of one arterial and saves the
// result, so that outside cases are measured as the program optimises them:
//   optimize_runner IN.Dgm OUT.Dgm [--diagram K] [--weight W] [--range whole|fixed:N|selected]
//                   [--phases on|off]
// W is the forward weight (0..1); K the 1-based arterial. No cycle scan.
#include "files/diagramfiles.h"
#include "files/dgmsections.h"
#include "model/document.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/optimize.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <exception>

using namespace wl;

namespace {

// Returns 2, so that a wrong command line can be told from a run that failed, for which main
// returns 1.
int usage() {
  std::fprintf(stderr,
               "usage: optimize_runner IN.Dgm OUT.Dgm [--diagram K] [--weight W] "
               "[--range whole|fixed:N|selected] [--phases on|off]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() < 2) return usage();
  int diagramNumber = 1;
  double weight = 0.5;
  QString range = QStringLiteral("whole");
  bool phases = false;
  // Options follow the two file names as key and value pairs, hence the start at 2 and the step of
  // 2. An unknown key or a number that does not parse clears ok and ends the run before a file is
  // opened.
  for (int i = 2; i + 1 < args.size(); i += 2) {
    const QString& key = args[i];
    const QString& value = args[i + 1];
    bool ok = true;
    if (key == QLatin1String("--diagram"))
      diagramNumber = value.toInt(&ok);
    else if (key == QLatin1String("--weight"))
      weight = value.toDouble(&ok);
    else if (key == QLatin1String("--range"))
      range = value;
    else if (key == QLatin1String("--phases"))
      phases = value == QLatin1String("on");
    else
      ok = false;
    if (!ok) return usage();
  }
  try {
    TDiagramLoadingParser parser;
    LoadDiagramFile(args[0], CurrentDgmVersion, parser);
    TDiagramForm* w = FirstArterialFrame();
    // The arterials form a ring: the last one's FNextDiagram is the first again, which is turned
    // into a null here. With two arterials and --diagram 3, k = 1 reaches the second and k = 2
    // wraps, so the message below is printed instead of the first arterial being optimised.
    for (int k = 1; k < diagramNumber && w; ++k) w = w->FNextDiagram == FirstArterialFrame() ? nullptr : w->FNextDiagram;
    if (!w || !w->FFirstIntersection) {
      std::fprintf(stderr, "no arterial %d with intersections in %s\n", diagramNumber, qPrintable(args[0]));
      return 1;
    }
    int count = 0;
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) ++count;
    // The options stored with the diagram come first and the command line overrides them, so
    // whatever is not set below keeps the diagram's own value.
    OptimizeOptions o = StoredOptimizeOptions(*w);
    o.ForwardWeight = weight;
    o.OptimizePhaseSequences = phases;
    o.FindCycleLength = false;
    if (range.startsWith(QLatin1String("fixed:"))) {
      o.RangeMode = ORFixedSections;
      // "fixed:" is six characters long, so "fixed:4" gives 4 signals per section.
      o.SignalsPerSection = range.mid(6).toInt();
    } else {
      o.RangeMode = range == QLatin1String("selected") ? ORSelectedSections : ORWholeArtery;
    }
    // Everything is captured by reference, so each call scores the arterial as it stands then. The
    // forced object has to live until ScoreBandwidth has returned.
    auto score = [&] {
      ForcedBandActions forced(*w);
      return ScoreBandwidth(*w, 0, count - 1, weight);
    };
    // Must be taken before RunOptimization, which works on the same arterial in place.
    const double before = score();
    QElapsedTimer timer;
    timer.start();
    TOffsetOptimizer(*w).RunOptimization(o);
    const qint64 ms = timer.elapsed();
    // The second score is computed here, after the timer was read, so it does not count in the
    // time.
    std::printf("%s: %d signals, score %.4f -> %.4f in %lld ms\n", qPrintable(w->Caption), count, before, score(),
                static_cast<long long>(ms));
    // StoreDiagramFile is given no path, so the document's file name has to be changed to OUT
    // before the call.
    DiagramFileName() = args[1];
    StoreDiagramFile(nullptr, 0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
