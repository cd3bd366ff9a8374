// AAP files through the open command: the input is a whole file, read as
// File > Open does (replacing the document) and as File > Merge does (an
// arterial added to a full document).
// Promises:
// - a file that is refused leaves the document as it was, byte for byte,
//   and the user is told why;
// - an accepted arterial, exported without a reference and read again,
//   exports to the same bytes (the second round trip is stable: the first
//   reading may hold what the writer rounds).
#include "files/aapfiles.h"
#include "files/diagramfiles.h"
#include "fuzzsupport.h"
#include "model/diagramform.h"
#include "richdocument.h"

using namespace wl;

namespace {

QByteArray Export() {
  TDiagramForm* w = FirstArterialFrame();
  FUZZ_PROMISE(w != nullptr);
  return BuildAAPFile(*w, {}, QStringLiteral("input.AAP"));
}

void Reopen(const QByteArray& bytes) {
  const QString path = fuzz::WriteTempFile(QStringLiteral("again.AAP"), bytes);
  test::ResetWholeDocument();
  fuzz::Prompts().clear();
  FUZZ_PROMISE(OpenAAPFile(path, true), fuzz::Prompts().texts().join(u'\n'));
}

bool CheckOpen(const QString& path, bool replace) {
  const QByteArray before = StoreDiagramStream(nullptr);
  fuzz::Prompts().clear();
  if (OpenAAPFile(path, replace)) return true;
  const QByteArray after = StoreDiagramStream(nullptr);
  FUZZ_PROMISE(after == before, QStringLiteral("%1 of a refused AAP file changed the document: %2")
                                    .arg(replace ? QStringLiteral("Open") : QStringLiteral("Merge"),
                                         test::FirstDifference(before, after)));
  FUZZ_PROMISE(!fuzz::Prompts().texts().isEmpty(), path);
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  const QString path = fuzz::WriteTempFile(QStringLiteral("input.AAP"), fuzz::Bytes(data, size));

  test::ResetWholeDocument();
  if (CheckOpen(path, true)) {
    const QByteArray first = Export();
    Reopen(first);
    const QByteArray second = Export();
    Reopen(second);
    const QByteArray third = Export();
    FUZZ_PROMISE(third == second, test::FirstDifference(second, third));
  }

  test::BuildRichDocument(2, 2, 2, true);
  CheckOpen(path, false);
  return 0;
}
