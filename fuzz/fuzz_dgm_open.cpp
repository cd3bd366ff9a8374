// Files through the open command: the input is a whole file (of any version,
// 0 to the current one), named as a diagram file, told by its content and handed to its reader, as File >
// Open (into the empty document the command leaves after closing the old
// one) and File > Merge (into a full document) do.
// Promises:
// - a file that is refused leaves the document as it was, byte for byte,
//   and the user is told, with the file's name (except for an AAP file of a
//   newer AAP version, whose refusal keeps the program's fixed sentence: it
//   answers the one file the user just chose);
// - the open document, trip logs included, is never half changed.
#include "files/diagramfiles.h"
#include "files/olderdgm.h"
#include "fuzzsupport.h"
#include "gps/triplogsections.h"
#include "richdocument.h"
#include "shell/dispatcher.h"

using namespace wl;

namespace {

void CheckOpen(const QString& path, bool replace) {
  const QByteArray before = StoreDiagramStream(nullptr);
  fuzz::Prompts().clear();
  if (OpenDocumentFile(path, replace, false)) return;
  const QByteArray after = StoreDiagramStream(nullptr);
  FUZZ_PROMISE(after == before, QStringLiteral("%1 of a refused file changed the document: %2")
                                    .arg(replace ? QStringLiteral("Open") : QStringLiteral("Merge"),
                                         test::FirstDifference(before, after)));
  const QStringList texts = fuzz::Prompts().texts();
  static const QString newerAAP = QStringLiteral("Your version of AAP may not be supported. File not imported.");
  FUZZ_PROMISE(!texts.isEmpty() && (texts.last().contains(path) || texts.last() == newerAAP), texts.join(u'\n'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  static const bool installed = (InstallTripLogCollectionSections(), InstallOlderDgmFormats(), true);
  (void)installed;
  const QString path = fuzz::WriteTempFile(QStringLiteral("input.Dgm"), fuzz::Bytes(data, size));

  test::ResetWholeDocument();
  CheckOpen(path, true);

  test::BuildRichDocument(2, 2, 2, true);
  CheckOpen(path, false);
  return 0;
}
