// File > Merge Timing Plans: a diagram file read whole into a document of
// its own, whose plans are appended to the open document's and whose
// timings go to the intersections that share an ID. The input is the whole
// file, named as a diagram file.
// Promises:
// - a file that is refused is reported with its name and leaves the open
//   document as it was, byte for byte;
// - a file that merges adds its plans and nothing else to the plan list,
//   and leaves a document that writes, reads back and writes again to the
//   same bytes.
#include "files/diagramfiles.h"
#include "files/timingplanmerge.h"
#include "documentcheck.h"
#include "fuzzsupport.h"
#include "gps/triplogsections.h"
#include "model/network.h"
#include "richdocument.h"
#include "shell/dispatcher.h"
#include "shell/notavailable.h"

using namespace wl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  static const bool installed = (InstallTripLogCollectionSections(),
                                 notAvailableServices().MergeLoadedTimingPlans = &MergeTimingPlansOfFile, true);
  (void)installed;
  fuzz::Prompts().clear();
  const QString path = fuzz::WriteTempFile(QStringLiteral("input.Dgm"), fuzz::Bytes(data, size));
  test::BuildRichDocument(2, 2, 2, true);
  const size_t plans = NetworkTimingPlans().size();
  const QByteArray before = fuzz::DocumentBytes();
  const bool merged = MergeTimingPlansFromFile(path);
  const QByteArray after = fuzz::DocumentBytes();
  if (!merged || after == before) {
    FUZZ_PROMISE(after == before, QStringLiteral("A refused merge changed the document: %1")
                                      .arg(test::FirstDifference(before, after)));
    if (!merged) {
      const QStringList texts = fuzz::Prompts().texts();
      FUZZ_PROMISE(!texts.isEmpty() && texts.last().contains(path), texts.join(u'\n'));
    }
    return 0;
  }
  FUZZ_PROMISE(NetworkTimingPlans().size() > plans, QStringLiteral("A merge changed the document but added no plan."));
  fuzz::CheckDocumentReadsBack(QStringLiteral("the merged document"));
  return 0;
}
