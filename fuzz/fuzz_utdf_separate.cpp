// Separate UTDF files imported into a document (File > Import > UTDF, and
// the tables a diagram text file names): the five tables are read into a
// fresh exchange and a document is built from them beside the open one.
// The input: a byte choosing the form (odd: fixed width ".Dat", even: ".CSV"),
// four 16-bit little-endian lengths, then the timing, phasing, lanes and
// layout files of those lengths; the rest is the volume file. An empty part
// leaves its file out.
// Promises:
// - a set of files that is refused is reported and leaves the open document
//   as it was, byte for byte;
// - a set that imports leaves a document that writes, reads back and writes
//   again to the same bytes.
#include "files/diagramfiles.h"
#include "documentcheck.h"
#include "fuzzsupport.h"
#include "richdocument.h"
#include "utdf/utdfimport.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

using namespace wl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  fuzz::Prompts().clear();
  if (size < 9) return 0;
  const QString extension = data[0] % 2 ? QStringLiteral("Dat") : QStringLiteral("CSV");
  static const char* const tables[UtdfNameSlotCount] = {"Timing", "Phasing", "Lanes", "Layout", "Volume"};
  size_t at = 9;
  UtdfFileNameList names;
  for (int slot = 0; slot < UtdfNameSlotCount; ++slot) {
    size_t length = size - std::min(at, size);
    if (slot < 4) length = std::min<size_t>(length, qFromLittleEndian<uint16_t>(data + 1 + 2 * slot));
    const QString name = QStringLiteral("net_%1.%2").arg(QLatin1String(tables[slot]), extension);
    QFile::remove(QDir(fuzz::TempFolder()).filePath(name));
    if (length > 0) {
      fuzz::WriteTempFile(name, fuzz::Bytes(data + at, length));
      names[size_t(slot)] = name;
    }
    at += length;
  }

  test::BuildRichDocument(2, 2, 2, true);
  const QByteArray before = fuzz::DocumentBytes();
  UtdfDocumentReplacement replacement;
  replacement.QueryClose = [] { return true; };
  if (!ImportUtdfFiles(names, fuzz::TempFolder(), replacement)) {
    const QByteArray after = fuzz::DocumentBytes();
    FUZZ_PROMISE(after == before, QStringLiteral("A refused import changed the document: %1")
                                      .arg(test::FirstDifference(before, after)));
    FUZZ_PROMISE(!fuzz::Prompts().texts().isEmpty(), QStringLiteral("An import was refused without a word."));
    return 0;
  }
  fuzz::CheckDocumentReadsBack(QStringLiteral("the imported document"));
  return 0;
}
