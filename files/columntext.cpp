/*
 * Splits lines of text tables into columns and turns columns into numbers. Lines come from a text
 * held in memory, with comments and empty lines passed over, and the column routines then scan a
 * line from its start on each call, keeping no state between calls. Text columns go by quotes
 * first and by tabs or commas otherwise, while number columns go by blanks and commas, so the same
 * column number can mean different places in the two. A column that is missing or no number raises
 * an exception with a text fit for the user.
 */
#include "files/columntext.h"

#include "platform/cp1252.h"

#include <charconv>
#include <cmath>

namespace wl {

namespace {

bool isBlank(QChar c) { return c == u'\t' || c == u' '; }
bool isSeparator(QChar c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ' || c == u','; }
bool isLeadingMark(QChar c) { return c == u'\t' || c == u' ' || c == u'!' || c == u'&' || c == u'*'; }
bool isQuote(QChar c) { return c == u'"' || c == u'\''; }

// Index of the nearest quote character at or after `from`, -1 when none.
qsizetype nearestQuote(QStringView line, qsizetype from) {
  for (qsizetype i = from; i < line.size(); ++i)
    if (isQuote(line[i])) return i;
  return -1;
}

QString lineForMessage(QStringView line) {
  if (line.size() > 80) return line.left(79).toString() + QStringLiteral("...");
  return line.toString();
}

QString missingColumnText(int n, const QString& lineText) {
  return QStringLiteral("Column #%1 does not exist in line \r\n\t%2").arg(n).arg(lineText);
}

}  // namespace

// The UTF-8 copy is made from the stored message, not from the moved parameter; this relies on the
// message being declared before it in the class.
EColumnInvalid::EColumnInvalid(QString message, int helpContext)
    : message_(std::move(message)), helpContext_(helpContext), utf8_(message_.toUtf8()) {}

TextLines TextLines::fromCp1252(const QByteArray& bytes) {
  QString text(bytes.size(), Qt::Uninitialized);
  QChar* out = text.data();
  for (char c : bytes) *out++ = QChar(cp1252ToUnicode(static_cast<unsigned char>(c)));
  return TextLines(std::move(text));
}

QString TextLines::readLine() {
  if (atEnd()) return {};
  const qsizetype start = pos_;
  qsizetype i = pos_;
  const qsizetype n = text_.size();
  const QChar* d = text_.constData();
  while (i < n && d[i] != u'\n' && d[i] != u'\r') ++i;
  QString line = text_.mid(start, i - start);
  if (i < n) {
    if (d[i] == u'\r' && i + 1 < n && d[i + 1] == u'\n') ++i;
    ++i;
  }
  pos_ = i;
  ++lineNumber_;
  return line;
}

// A final line without an end comes back filled together with false. After "5" and a trailing
// empty line the first call gives "5" and true, the next an empty line and false, so callers must
// test the line as well as the result.
bool ReadDataLine(TextLines& file, QString& line, bool& blankSeen) {
  line.clear();
  while (!file.atEnd()) {
    QString s = file.readLine();
    if (s.isEmpty()) {
      blankSeen = true;
      continue;
    }
    if (s.front() == u'*') continue;
    line = std::move(s);
    break;
  }
  return !file.atEnd();
}

int CountLineColumns(QStringView line) {
  const qsizetype len = line.size();
  int count = 0;
  if (nearestQuote(line, 0) >= 0) {
    // Only the quoted strings count.
    qsizetype p = 0;
    for (;;) {
      const qsizetype open = nearestQuote(line, p);
      if (open < 0) break;
      ++count;
      // Only the same mark closes a string, so an apostrophe inside double quotes does not end it.
      const qsizetype close = line.indexOf(line[open], open + 1);
      if (close < 0) break;
      p = close + 1;
    }
    return count;
  }
  qsizetype i = 0;
  if (len > 0 && isLeadingMark(line[0])) i = 1;
  while (i < len) {
    if (i > 0 && line[i] == u',') ++i;
    while (i < len && isBlank(line[i])) ++i;
    // This step also keeps the loop moving: a comma at position 0 is not skipped above, and
    // without the step the scan would stay on it forever.
    if (i < len) ++i;  // the field's first character belongs to it, whatever it is
    while (i < len && !isSeparator(line[i])) ++i;
    ++count;
  }
  return count;
}

void ExtractColumnText(QStringView line, int n, QString& text) {
  text.clear();
  const qsizetype len = line.size();
  qsizetype pos = 0;
  int taken = 0;
  QStringView column;
  while (taken < n) {
    const qsizetype open = nearestQuote(line, pos);
    if (open >= 0) {
      const qsizetype close = line.indexOf(line[open], open + 1);
      column = line.mid(open + 1, (close < 0 ? len : close) - open - 1);
      ++taken;
      if (close < 0) break;
      pos = close + 1;
      continue;
    }
    // The search starts one past the column's start, so a separator standing right there becomes
    // part of the text. Commas divide only once no tab is left in the rest of the line.
    qsizetype end = line.indexOf(u'\t', pos + 1);
    if (end < 0) end = line.indexOf(u',', pos + 1);
    if (end < 0) {
      // The rest of the line can serve as one last column only; if more are still wanted, the line
      // is too short.
      if (taken < n - 1)
        throw EColumnInvalid(missingColumnText(n, lineForMessage(line) + QStringLiteral("\nText is missing quotes.")));
      if (pos <= len) {
        column = line.mid(pos);
        ++taken;
      }
      break;
    }
    column = line.mid(pos, end - pos);
    ++taken;
    pos = end + 1;
  }
  if (taken < n)
    throw EColumnInvalid(missingColumnText(
        n, lineForMessage(line) + QStringLiteral("\nText has only %1 columns.").arg(taken)));
  text = column.left(80).toString();
}

void ExtractColumnNumber(QStringView line, int n, double& value) {
  if (n == 0) return;
  const qsizetype len = line.size();
  qsizetype i = 0;
  if (len > 0 && isLeadingMark(line[0])) i = 1;
  qsizetype start = 0;
  for (int col = 1; col <= n; ++col) {
    // One comma at most is passed per column. In "1,,2" column 2 is therefore empty and raises the
    // error below, and column 3 is 2.
    if (i > 0 && i < len && line[i] == u',') ++i;
    while (i < len && isBlank(line[i])) ++i;
    if (i >= len) {
      value = 0;
      throw EColumnInvalid(missingColumnText(n, line.left(75).toString()));
    }
    start = i;
    while (i < len && !isSeparator(line[i])) ++i;
  }
  QString field = line.mid(start, std::min<qsizetype>(i - start, 255)).toString();
  qsizetype p = field.indexOf(u'd');
  if (p < 0) p = field.indexOf(u'D');
  // "1.5D3" becomes "1.5E3" and reads as 1500.
  if (p >= 0) field[p] = u'E';
  double v = 0;
  if (!ParsePointNumber(field, v)) {
    value = 0;
    throw EColumnInvalid(QStringLiteral("Invalid character \"%1\".\r\nCannot convert to number.")
                             .arg(line.mid(start).left(75).toString()));
  }
  value = v;
}

bool ParsePointNumber(QStringView text, double& value) {
  // Latin-1 digits only; anything wider cannot be part of a number.
  char buf[128];
  const qsizetype n = text.size();
  if (n == 0 || n >= qsizetype(sizeof buf)) return false;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (c > 0x7F) return false;
    buf[i] = char(c);
  }
  const char* first = buf;
  const char* last = buf + n;
  bool negative = false;
  // The sign is taken off by hand because from_chars does not accept a leading plus.
  if (*first == '+' || *first == '-') {
    negative = *first == '-';
    ++first;
  }
  // from_chars would take "inf", "nan" and a second sign: only digits or a
  // point may follow the sign.
  if (first == last || !((*first >= '0' && *first <= '9') || *first == '.')) return false;
  double v = 0;
  const auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
  if (ec != std::errc() || ptr != last || !std::isfinite(v)) return false;
  value = negative ? -v : v;
  return true;
}

}  // namespace wl
