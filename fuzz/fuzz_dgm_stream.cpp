// The diagram stream (files, the "QLARD Diagram" clipboard block, undo
// snapshots) and the intersection paste stream. The input is the stream after
// its 12-byte file header, which the target adds.
// Promises:
// - a stream is read whole or refused with a StreamError, and a refused
//   stream leaves the document exactly as it was, byte for byte, whether it
//   was read into an empty document or inserted into a full one;
// - what was read is a document that writes, reads back and writes again to
//   the same bytes;
// - a pasted intersection stream adds exactly one intersection, and a refused
//   one adds nothing and changes nothing.
#include "files/diagramfiles.h"
#include "files/paste.h"
#include "fuzzsupport.h"
#include "model/lists.h"
#include "richdocument.h"

using namespace wl;

namespace {

QByteArray Document() { return StoreDiagramStream(nullptr); }

// True when the stream was read.
bool ReadStream(const QByteArray& stream) {
  try {
    TDiagramLoadingParser parser;
    ByteReader in(stream);
    LoadDiagramStream(in, CurrentDgmVersion, parser);
    return true;
  } catch (const StreamError&) {
    return false;
  }
}

void CheckReadOrUnchanged(const QByteArray& stream, const char* into) {
  const QByteArray before = Document();
  if (ReadStream(stream)) return;
  const QByteArray after = Document();
  FUZZ_PROMISE(after == before, QStringLiteral("A refused stream changed the %1 document: %2")
                                    .arg(QLatin1String(into), test::FirstDifference(before, after)));
}

void CheckWrittenReadsBack() {
  const QByteArray first = Document();
  test::ResetWholeDocument();
  FUZZ_PROMISE(ReadStream(first), QStringLiteral("The document read from the input cannot be read back."));
  const QByteArray second = Document();
  FUZZ_PROMISE(second == first, QStringLiteral("Read back, the document writes differently: %1")
                                    .arg(test::FirstDifference(first, second)));
}

void CheckPaste(const QByteArray& input) {
  test::BuildRichDocument(2, 2, 2, true);
  TDiagramForm* window = FirstArterialFrame();
  const int count = CountIntersections(window);
  const QByteArray before = Document();
  IntersectionLink* node = nullptr;
  try {
    node = PasteIntersectionStream(input, window, window->FFirstIntersection, false);
  } catch (const StreamError&) {
    const QByteArray after = Document();
    FUZZ_PROMISE(after == before, QStringLiteral("A refused paste changed the document: %1")
                                      .arg(test::FirstDifference(before, after)));
    return;
  }
  FUZZ_PROMISE(node != nullptr);
  FUZZ_PROMISE(CountIntersections(window) == count + 1);
  FUZZ_PROMISE(IntersectionAt(window, 2) == node);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  fuzz::Prompts().clear();
  const QByteArray input = fuzz::Bytes(data, size);
  const QByteArray stream = DgmFileHeader() + input;

  // Into an empty document: the stream replaces it.
  test::ResetWholeDocument();
  CheckReadOrUnchanged(stream, "empty");
  CheckWrittenReadsBack();

  // Into a full document: the stream's diagrams are inserted.
  test::BuildRichDocument(2, 2, 2, true);
  CheckReadOrUnchanged(stream, "full");

  CheckPaste(input);
  return 0;
}
