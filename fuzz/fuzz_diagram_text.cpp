// Diagram text files: lines 1-9 (the display settings) and the names of the
// UTDF tables, read beside a small combined UTDF file. The input is the
// text file.
// Promises:
// - the file is read or refused with a message; a refusal leaves the open
//   document as it was, byte for byte;
// - names of any form (folders of Windows, long or empty lines) are looked
//   up without harm.
#include "files/diagramfiles.h"
#include "fuzzsupport.h"
#include "platform/bytestream.h"
#include "richdocument.h"
#include "utdf/diagramtext.h"

#include <QFile>

using namespace wl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  static const bool seeded = [] {
    QFile seed(QStringLiteral(WENDREL_SOURCE_DIR "/tests/data/utdf/camp-verde.csv"));
    FUZZ_PROMISE(seed.open(QIODevice::ReadOnly), seed.fileName());
    const QByteArray bytes = seed.readAll();
    fuzz::WriteTempFile(QStringLiteral("input.CSV"), bytes);
    fuzz::WriteTempFile(QStringLiteral("north_layout.csv"), bytes);
    return true;
  }();
  (void)seeded;
  const QString path = fuzz::WriteTempFile(QStringLiteral("input.DgT"), fuzz::Bytes(data, size));

  test::BuildRichDocument(2, 2, 2, true);
  const QByteArray before = StoreDiagramStream(nullptr);
  fuzz::Prompts().clear();
  bool replaced = false;
  try {
    replaced = LoadDiagramTextFile(path);
  } catch (const StreamError& e) {
    FUZZ_PROMISE(!e.message().isEmpty());
  }
  if (!replaced) {
    const QByteArray after = StoreDiagramStream(nullptr);
    FUZZ_PROMISE(after == before, test::FirstDifference(before, after));
  }
  return 0;
}
