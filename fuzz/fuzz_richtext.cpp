// The annotations' RTF, as diagram files and the clipboard hand it over.
// The input is the RTF.
// Promises:
// - the reader ends on any input, true or false, without reading past it;
// - what was read writes as RTF that reads back whole, to the same text;
// - that RTF, read and written again, gives the same bytes.
#include "diagram/richtext.h"
#include "fuzzsupport.h"

#include <QTextDocument>

using namespace wl;

namespace {

// Where two texts part, with the characters around it as code points.
QString Difference(const QString& a, const QString& b) {
  qsizetype i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  auto around = [i](const QString& s) {
    QStringList points;
    for (qsizetype k = qMax<qsizetype>(0, i - 3); k < qMin(s.size(), i + 4); ++k)
      points << QString::number(s[k].unicode(), 16);
    return points.join(QLatin1Char(' '));
  };
  return QStringLiteral("at %1 of %2 and %3: [%4] became [%5]").arg(i).arg(a.size()).arg(b.size()).arg(around(a), around(b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize(true);
  fuzz::Prompts().clear();
  QTextDocument first;
  ReadRichText(fuzz::Bytes(data, size), first);
  const QByteArray written = WriteRichText(first);
  if (written.isEmpty()) {
    FUZZ_PROMISE(first.isEmpty(), QStringLiteral("A document with text wrote no RTF: \"%1\"").arg(first.toPlainText()));
    return 0;
  }
  QTextDocument second;
  FUZZ_PROMISE(ReadRichText(written, second), QStringLiteral("The RTF written does not read: %1")
                                                  .arg(QString::fromLatin1(written.left(400))));
  FUZZ_PROMISE(second.toPlainText() == first.toPlainText(),
               QStringLiteral("Read back, the text differs %1").arg(Difference(first.toPlainText(), second.toPlainText())));
  const QByteArray again = WriteRichText(second);
  qsizetype at = 0;
  while (at < written.size() && at < again.size() && written[at] == again[at]) ++at;
  FUZZ_PROMISE(again == written, QStringLiteral("Written again, the RTF differs at %1:\n%2\nbecame\n%3")
                                     .arg(at)
                                     .arg(QString::fromLatin1(written.mid(at - 120, 200)),
                                          QString::fromLatin1(again.mid(at - 120, 200))));
  return 0;
}
