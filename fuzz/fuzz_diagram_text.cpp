// Diagram text files (*.DgT): the display settings in text lines and the
// names of the UTDF tables that carry the network, imported into a new
// document that replaces the open one. The input: a 16-bit little-endian
// length, the text file of that length, then the combined UTDF file it
// names (written beside it as "input.csv", which is also where the reader
// looks when the name it holds is no file).
// Promises:
// - a file that is refused is reported (a version that is not a number
//   with the file's name) and leaves the open document as it was, byte for
//   byte;
// - a file that imports leaves a document that writes, reads back and writes
//   again to the same bytes, and that, written as a diagram text file, reads
//   back.
#include "files/diagramfiles.h"
#include "documentcheck.h"
#include "fuzzsupport.h"
#include "model/document.h"
#include "richdocument.h"
#include "utdf/diagramtext.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

using namespace wl;

namespace {

QString InFolder(const QString& name) { return QDir(fuzz::TempFolder()).filePath(name); }

void CheckStoredReadsBack() {
  const QString text = InFolder(QStringLiteral("written.DgT"));
  QFile::remove(text);
  QFile::remove(InFolder(QStringLiteral("written.csv")));
  QFile::remove(InFolder(QStringLiteral("written.CSV")));
  fuzz::Prompts().clear();
  try {
    FUZZ_PROMISE(StoreDiagramTextFile(text, false), fuzz::Prompts().texts().join(u'\n'));
  } catch (const StreamError& e) {
    fuzz::Broken("the imported document is written as a diagram text file", e.message());
  }
  UtdfDocumentReplacement replacement;
  replacement.QueryClose = [] { return true; };
  fuzz::Prompts().clear();
  bool read = false;
  try {
    read = LoadDiagramTextFile(text, replacement);
  } catch (const StreamError& e) {
    fuzz::Broken("a written diagram text file reads back", e.message());
  }
  FUZZ_PROMISE(read, QStringLiteral("A written diagram text file is refused: %1")
                         .arg(fuzz::Prompts().texts().join(u'\n')));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  fuzz::Prompts().clear();
  if (size < 2) return 0;
  const size_t length = std::min<size_t>(size - 2, qFromLittleEndian<uint16_t>(data));
  const QString path = fuzz::WriteTempFile(QStringLiteral("input.DgT"), fuzz::Bytes(data + 2, length));
  QFile::remove(InFolder(QStringLiteral("input.csv")));
  if (size - 2 > length) fuzz::WriteTempFile(QStringLiteral("input.csv"), fuzz::Bytes(data + 2 + length, size - 2 - length));

  test::BuildRichDocument(2, 2, 2, true);
  const QByteArray before = fuzz::DocumentBytes();
  UtdfDocumentReplacement replacement;
  replacement.QueryClose = [] { return true; };
  bool read = false;
  try {
    read = LoadDiagramTextFile(path, replacement);
  } catch (const StreamError& e) {
    FUZZ_PROMISE(e.message().contains(path), e.message());
    fuzz::Prompts().clear();
    showError(e.message());  // as the command runner shows it
  }
  if (!read) {
    const QByteArray after = fuzz::DocumentBytes();
    FUZZ_PROMISE(after == before, QStringLiteral("A refused diagram text file changed the document: %1")
                                      .arg(test::FirstDifference(before, after)));
    FUZZ_PROMISE(!fuzz::Prompts().texts().isEmpty(), QStringLiteral("A diagram text file was refused without a word."));
    return 0;
  }
  fuzz::CheckDocumentReadsBack(QStringLiteral("the imported document"));
  // A document without diagrams has nothing to write.
  if (!IsDocumentEmpty()) CheckStoredReadsBack();
  return 0;
}
