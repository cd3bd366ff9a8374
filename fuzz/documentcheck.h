#pragma once
// The promise of the targets whose reader changes the open document: what
// the reader left is a document that writes, reads back into an empty one
// and writes again to the same bytes.
#include "files/diagramfiles.h"
#include "fuzzsupport.h"
#include "richdocument.h"

namespace wl::fuzz {

// The open document as the diagram stream holds it.
inline QByteArray DocumentBytes() { return StoreDiagramStream(nullptr); }

// `what` names the document in the report ("the merged document").
inline void CheckDocumentReadsBack(const QString& what) {
  const QByteArray first = DocumentBytes();
  test::ResetWholeDocument();
  try {
    TDiagramLoadingParser parser;
    ByteReader in(first);
    LoadDiagramStream(in, CurrentDgmVersion, parser);
  } catch (const StreamError& e) {
    Broken("the document reads back", what + QStringLiteral(": ") + e.message());
  }
  const QByteArray second = DocumentBytes();
  FUZZ_PROMISE(second == first, QStringLiteral("Read back, %1 writes differently: %2")
                                    .arg(what, test::FirstDifference(first, second)));
}

}  // namespace wl::fuzz
