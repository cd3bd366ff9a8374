// Column text lines: the shared line reader and column rules of the text
// tables the program reads. The input is a text file (Windows-1252).
// Promises:
// - the line reader ends, numbers its lines one by one, and never returns a
//   comment line or an empty line before the end;
// - a column's text has at most 80 characters; a column that is missing or
//   not a number raises EColumnInvalid and leaves 0 (number) or nothing
//   (text); never anything else;
// - a number read is finite, and reads again to the same value from the
//   shortest text that writes it.
#include "files/columntext.h"
#include "fuzzsupport.h"

#include <cmath>

using namespace wl;

namespace {

constexpr int MostColumnsTried = 40;

void CheckLine(const QString& line) {
  const int columns = CountLineColumns(line);
  FUZZ_PROMISE(columns >= 0 && columns <= line.size(), line);
  const int last = std::min(columns + 2, MostColumnsTried);
  for (int n = 0; n <= last; ++n) {
    QString text = QStringLiteral("before");
    try {
      ExtractColumnText(line, n, text);
      FUZZ_PROMISE(text.size() <= 80, line);
    } catch (const EColumnInvalid& e) {
      FUZZ_PROMISE(text.isEmpty() && !e.message().isEmpty(), line);
    }
    double value = 12345;
    try {
      ExtractColumnNumber(line, n, value);
      FUZZ_PROMISE(std::isfinite(value), line);
      if (n == 0) FUZZ_PROMISE(value == 12345, line);
      double again = 0;
      FUZZ_PROMISE(ParsePointNumber(QString::number(value, 'g', 17), again) && again == value,
                   QString::number(value, 'g', 17));
    } catch (const EColumnInvalid& e) {
      FUZZ_PROMISE(value == 0 && !e.message().isEmpty(), line);
    }
  }
  // The whole line as one number.
  double value = 0;
  if (ParsePointNumber(line, value)) FUZZ_PROMISE(std::isfinite(value), line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  TextLines file = TextLines::fromCp1252(fuzz::Bytes(data, size));
  QString line;
  bool blankSeen = false;
  int previousNumber = 0;
  for (;;) {
    const bool more = ReadDataLine(file, line, blankSeen);
    FUZZ_PROMISE(file.lineNumber() >= previousNumber && file.lineNumber() <= int(size) + 1);
    previousNumber = file.lineNumber();
    if (more) FUZZ_PROMISE(!line.isEmpty() && line.front() != u'*', line);
    FUZZ_PROMISE(!line.contains(u'\r') && !line.contains(u'\n'), line);
    CheckLine(line);
    if (!more) break;
  }
  FUZZ_PROMISE(file.atEnd());
  return 0;
}
