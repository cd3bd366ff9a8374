// Diagram files of versions 0 to 13. The first input byte chooses the
// version (modulo 14); the rest is the file after its signature, which the
// target puts in place (versions 11 to 13: the 12-byte file header; up to
// 10: the type byte and signature of the first record), so that the fuzzer
// spends its time past it.
// Promises:
// - a refused file leaves the document exactly as it was, byte for byte,
//   whether it was opened into an empty document or merged into a full one;
// - a file of versions 10 to 13 that was read, written in its version, read
//   and written again, gives the same bytes both times (version 10 leaves
//   out documents with offsets at the end of the phase, whose conversion
//   there and back rounds);
// - every read ends (the run's time limit catches one that does not).
#include "files/diagramfiles.h"
#include "files/olderdgm.h"
#include "fuzzsupport.h"
#include "gps/triplogsections.h"
#include "model/lists.h"
#include "richdocument.h"

using namespace wl;

namespace {

QByteArray StoredDocument() { return StoreDiagramStream(nullptr); }

bool Read(const QByteArray& file, int version) {
  try {
    TDiagramLoadingParser parser;
    LoadDiagramBytes(file, version, parser);
    return true;
  } catch (const StreamError&) {
    return false;
  }
}

bool Merge(const QByteArray& file, int version) {
  try {
    MergeIntoOpenDocument([&](TDiagramLoadingParser& p) { LoadDiagramBytes(file, version, p); }, QString());
    return true;
  } catch (const StreamError&) {
    return false;
  }
}

bool HasEndOfPhaseOffsets() {
  bool found = false;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    const int point = n->Parameters().Record.OffsetReferencePoint;
    found = found || (point >= 3 && point <= 8) || n->Parameters().Record.OffsetReferencesCrossStreet;
  });
  ForEachArterialFrame([&](TDiagramForm* w) {
    found = found || w->FArterial.Parms.OffsetReferencePoint >= 3;
  });
  return found;
}

void CheckWrittenReadsBack(int version) {
  if (version < 10 || (version == 10 && HasEndOfPhaseOffsets())) return;
  const QByteArray first = WriteOlderDgmStream(nullptr, version);
  test::ResetWholeDocument();
  FUZZ_PROMISE(Read(first, version), QStringLiteral("The document written as version %1 cannot be read back.").arg(version));
  const QByteArray second = WriteOlderDgmStream(nullptr, version);
  FUZZ_PROMISE(second == first, QStringLiteral("Read back, the version-%1 document writes differently (sizes %2, %3).")
                                    .arg(version)
                                    .arg(first.size())
                                    .arg(second.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  static const bool installed = (InstallTripLogCollectionSections(), InstallOlderDgmFormats(), true);
  (void)installed;
  if (size < 1) return 0;
  fuzz::Prompts().clear();
  const int version = data[0] % 14;
  const QByteArray rest = fuzz::Bytes(data + 1, size - 1);
  const QByteArray header = DgmFileHeader(version);
  const QByteArray file = version >= 11 ? header + rest : QByteArray(1, '\1') + header.mid(1) + rest;

  // Opened: into an empty document.
  test::ResetWholeDocument();
  const QByteArray empty = StoredDocument();
  if (Read(file, version)) {
    CheckWrittenReadsBack(version);
  } else {
    const QByteArray after = StoredDocument();
    FUZZ_PROMISE(after == empty, QStringLiteral("A refused file changed the empty document: %1")
                                     .arg(test::FirstDifference(empty, after)));
  }

  // Merged: beside a full document.
  test::BuildRichDocument(2, 2, 2, true);
  const QByteArray before = StoredDocument();
  if (!Merge(file, version)) {
    const QByteArray after = StoredDocument();
    FUZZ_PROMISE(after == before, QStringLiteral("A refused merge changed the document: %1")
                                      .arg(test::FirstDifference(before, after)));
  }
  return 0;
}
