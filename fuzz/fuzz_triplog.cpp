// Trip-log files, and the trip-log chunk stream inside diagram files. The
// input is the file; the same bytes are also read as the trip-log sections of
// a diagram stream, between the network part and the diagrams of a document.
// Promises:
// - a trip file adds the whole logs read before any damage and nothing of
//   the rest; the damage is reported, and the message says whether logs
//   were kept;
// - every log added is whole: written and read back it writes the same bytes;
// - a diagram stream whose trip logs are damaged is refused and leaves the
//   document as it was, byte for byte; one that reads adds the logs the
//   chunk stream holds.
#include "files/diagramfiles.h"
#include "fuzzsupport.h"
#include "gps/triplogsections.h"
#include "model/lists.h"
#include "richdocument.h"

using namespace wl;

namespace {

QByteArray Chunks(TTripLog& log) {
  QByteArray bytes;
  ByteWriter out(bytes);
  log.WriteChunks(out);
  return bytes;
}

void CheckWhole(TTripLog& log) {
  const QByteArray first = Chunks(log);
  if (first.isEmpty()) return;  // a log with neither points nor start time is never written
  TTripLogCollection again;
  ByteReader in(first);
  try {
    again.ReadFromStream(in, TripLogChunkFileVersion, 0);
  } catch (const StreamError& e) {
    fuzz::Broken("a written log reads back", e.message());
  }
  FUZZ_PROMISE(again.Count() == 1 && in.atEnd());
  const QByteArray second = Chunks(*again.TripLogAt(0));
  FUZZ_PROMISE(second == first, QStringLiteral("%1 bytes, then %2").arg(first.size()).arg(second.size()));
}

bool IsTripFile(const QByteArray& input) {
  TTripChunkHeader first;
  ByteReader probe(input);
  return probe.peek(&first, sizeof first) && first.Kind == TripChunkKind && first.Id == TCHeader && first.A == 1;
}

void CheckTripFile(const QByteArray& input) {
  TripLogs().DeleteAllTripLogs();
  // What the chunk stream holds, read on its own.
  TTripLogCollection expected;
  int damagedAfter = -1;
  {
    ByteReader in(input);
    try {
      expected.ReadFromStream(in, TripLogChunkFileVersion, 0);
    } catch (const TripLogReadError& e) {
      damagedAfter = e.keptLogs();
      FUZZ_PROMISE(e.keptLogs() == expected.Count());
    }
  }
  fuzz::Prompts().clear();
  const bool added = TripLogs().LoadTripFile(fuzz::WriteTempFile(QStringLiteral("input.QlardTrip"), input));
  const QStringList texts = fuzz::Prompts().texts();
  if (!IsTripFile(input)) {
    FUZZ_PROMISE(!added && TripLogs().Count() == 0 && texts.size() == 1 && texts[0].contains(QLatin1String("not a valid")));
    return;
  }
  FUZZ_PROMISE(TripLogs().Count() == expected.Count(), QStringLiteral("%1 logs, %2 expected")
                                                        .arg(TripLogs().Count())
                                                        .arg(expected.Count()));
  FUZZ_PROMISE(added == (expected.Count() > 0));
  if (damagedAfter >= 0) {
    FUZZ_PROMISE(texts.size() == 1 && texts[0].contains(QLatin1String("damaged")), texts.join(u'\n'));
    FUZZ_PROMISE(texts[0].contains(QLatin1String("read before the damage were added")) == (damagedAfter > 0),
                 texts[0]);
  } else {
    FUZZ_PROMISE(texts.isEmpty(), texts.join(u'\n'));
  }
  for (int i = 0; i < TripLogs().Count(); ++i) CheckWhole(*TripLogs().TripLogAt(i));
}

// Where the trip-log sections of a document's stream go: before its first
// diagram.
qint64 TripLogPlace(const QByteArray& document) {
  ByteReader in(document);
  in.skip(DgmFileHeaderSize);
  while (!in.atEnd()) {
    const qint64 at = in.pos();
    const DgmSectionHeader h = ReadSectionHead(in);
    if (h.Kind == DgmKindDiagram) return at;
    in.skip(SectionBodySize(h));
  }
  return document.size();
}

void CheckDiagramStream(const QByteArray& input) {
  // The input in place of the trip-log sections of a document's stream.
  test::BuildRichDocument(2, 2, 2, false);
  const QByteArray document = StoreDiagramStream(nullptr);
  const qint64 place = TripLogPlace(document);
  const QByteArray stream = document.left(place) + input + document.mid(place);

  test::BuildRichDocument(2, 2, 2, true);
  const int logsBefore = TripLogs().Count();
  const QByteArray before = StoreDiagramStream(nullptr);
  fuzz::Prompts().clear();
  try {
    TDiagramLoadingParser parser;
    ByteReader in(stream);
    LoadDiagramStream(in, CurrentDgmVersion, parser);
  } catch (const StreamError&) {
    const QByteArray after = StoreDiagramStream(nullptr);
    FUZZ_PROMISE(after == before, test::FirstDifference(before, after));
    return;
  }
  // The chunk run at that place, read on its own (its last chunk may reach
  // into the sections after the input), gives as many logs, undamaged.
  TTripLogCollection expected;
  ByteReader chunks(stream);
  chunks.seek(place);
  try {
    expected.ReadFromStream(chunks, CurrentDgmVersion, 0);
  } catch (const StreamError& e) {
    fuzz::Broken("a diagram stream with damaged trip logs is refused", e.message());
  }
  // Sections after the chunk run may hold further trip logs of their own.
  const int added = TripLogs().Count() - logsBefore;
  FUZZ_PROMISE(chunks.pos() == place + input.size() ? added == expected.Count() : added >= expected.Count(),
               QStringLiteral("%1 logs added, %2 in the chunks").arg(added).arg(expected.Count()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  static const bool installed = (InstallTripLogCollectionSections(), true);
  (void)installed;
  const QByteArray input = fuzz::Bytes(data, size);
  CheckTripFile(input);
  CheckDiagramStream(input);
  return 0;
}
