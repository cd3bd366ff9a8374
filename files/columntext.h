#pragma once
// Column text lines: the shared line reader and column rules of the text
// tables the program reads (comment lines, separators, quoted labels,
// numbers with a Fortran-style exponent). Numbers are always read with a
// point as decimal separator, whatever the locale.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <exception>

namespace wl {

// Raised by the column routines when a column is missing or not a number.
class EColumnInvalid : public std::exception {
public:
  explicit EColumnInvalid(QString message, int helpContext = 0);
  const QString& message() const { return message_; }
  int helpContext() const { return helpContext_; }
  const char* what() const noexcept override { return utf8_.constData(); }

private:
  QString message_;
  int helpContext_ = 0;
  QByteArray utf8_;
};

// The lines of a text file held in memory, read one after the other as a
// Pascal text file reads them: CR LF, LF or a lone CR ends a line; a last
// line without an end still counts.
class TextLines {
public:
  TextLines() = default;
  explicit TextLines(QString text) : text_(std::move(text)) {}
  // The bytes decoded as Windows-1252, the code page of the files we read.
  static TextLines fromCp1252(const QByteArray& bytes);

  bool atEnd() const { return pos_ >= text_.size(); }
  // The next line without its end; empty at the end of the text.
  QString readLine();
  // 1-based number of the line read last (0 before the first).
  int lineNumber() const { return lineNumber_; }

private:
  QString text_;
  qsizetype pos_ = 0;
  int lineNumber_ = 0;
};

// Reads the next line that is neither empty nor a comment (first character
// "*"); every empty line passed sets blankSeen. Line is empty when the end
// came first. The result is true when the file has more lines after the one
// returned: the caller stops when it is false, after using that last line.
bool ReadDataLine(TextLines& file, QString& line, bool& blankSeen);

int CountLineColumns(QStringView line);

// The text of column n (1-based), at most 80 characters. Raises
// EColumnInvalid (and empties text) when the column does not exist.
void ExtractColumnText(QStringView line, int n, QString& text);

// The number in column n (1-based); "D" or "d" stands for the exponent
// letter. Raises EColumnInvalid (value 0) when the column is missing or not a
// number; nothing happens for n = 0.
void ExtractColumnNumber(QStringView line, int n, double& value);

// A whole text as a decimal number with a point as separator, an optional
// sign and exponent; nothing else (no blanks, no group separators). False
// for anything else and for values that are not finite.
bool ParsePointNumber(QStringView text, double& value);

}  // namespace wl
