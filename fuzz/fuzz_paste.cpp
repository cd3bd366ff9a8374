// The clipboard paste path: a block of one of the program's formats, as
// another running copy of the program (or a damaged clipboard) leaves it,
// pasted into a full document as Edit > Paste and the GPS View's Paste do.
// The first byte chooses the format (byte % 4: diagram, template,
// intersection, trip log); the rest is the clipboard block, its 32-bit
// length first.
// Promises:
// - a block that is refused (damaged framing, a stream that does not read)
//   is reported (an empty one pastes nothing, silently) and leaves the document as it was, byte for byte; trip logs
//   keep the whole logs read before the damage, and the message says so;
// - a block that pastes leaves a document that writes, reads back and
//   writes again to the same bytes.
#include "files/diagramfiles.h"
#include "files/paste.h"
#include "documentcheck.h"
#include "fuzzsupport.h"
#include "gps/triplogcollection.h"
#include "gps/triplogsections.h"
#include "model/clipboardstream.h"
#include "model/lists.h"
#include "platform/clipboard.h"
#include "richdocument.h"

using namespace wl;

namespace {

void CheckTripLogPaste(const QByteArray& before) {
  const int count = TripLogs().Count();
  TripLogs().PasteFromClipboard();
  const QStringList texts = fuzz::Prompts().texts();
  if (texts.isEmpty()) {
    FUZZ_PROMISE(TripLogs().Count() >= count);
    return;
  }
  FUZZ_PROMISE(texts.size() == 1 && texts[0].contains(QLatin1String("clipboard")), texts.join(u'\n'));
  const int added = TripLogs().Count() - count;
  FUZZ_PROMISE(texts[0].contains(QStringLiteral("The %1 trip log(s) read before the damage were added").arg(added)) ==
                   (added > 0),
               texts[0]);
  if (added == 0) {
    const QByteArray after = fuzz::DocumentBytes();
    FUZZ_PROMISE(after == before, QStringLiteral("A refused trip-log paste changed the document: %1")
                                      .arg(test::FirstDifference(before, after)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  static const bool installed = (InstallTripLogCollectionSections(), true);
  (void)installed;
  fuzz::Prompts().clear();
  if (size == 0) return 0;
  static const QString formats[] = {kDiagramClipboardFormat, kTemplateClipboardFormat, kIntersectionClipboardFormat,
                                    QString::fromLatin1(TripLogClipboardFormat)};
  const int choice = data[0] % 4;
  test::BuildRichDocument(2, 2, 2, true);
  TDiagramForm* window = FirstArterialFrame();
  clipboard().setData(formats[choice], fuzz::Bytes(data + 1, size - 1));
  const QByteArray before = fuzz::DocumentBytes();
  if (choice == 3) {
    CheckTripLogPaste(before);
  } else if (!PasteClipboardContents(window, window->FFirstIntersection)) {
    const QByteArray after = fuzz::DocumentBytes();
    FUZZ_PROMISE(after == before, QStringLiteral("A refused paste changed the document: %1")
                                      .arg(test::FirstDifference(before, after)));
    // A block that holds no stream at all pastes nothing, and that needs no word.
    TClipboardStream stream;
    const bool empty = stream.LoadFromBlock(fuzz::Bytes(data + 1, size - 1)) == ClipboardLoad::Loaded &&
                       stream.Size() == 0;
    FUZZ_PROMISE(empty || !fuzz::Prompts().texts().isEmpty(), QStringLiteral("A paste was refused without a word."));
    return 0;
  }
  fuzz::CheckDocumentReadsBack(QStringLiteral("the document a paste left"));
  return 0;
}
