// Column text lines: the shared line reader and the column rules.
#include "files/columntext.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace wl {
namespace {

TEST(ColumnText, ReadDataLineSkipsCommentsAndReportsBlanksAndWhetherMoreFollow) {
  // Mixes both line ends, with a comment and a blank line ahead of the first data line, so one
  // call has to skip both.
  TextLines file(QStringLiteral("* comment\r\n\r\nfirst\nsecond\r\n*tail\n"));
  QString line;
  bool blank = false;
  EXPECT_TRUE(ReadDataLine(file, line, blank));
  EXPECT_EQ(line, QStringLiteral("first"));
  EXPECT_TRUE(blank);
  // Cleared by hand, so the check below shows that a read which meets no blank line does not set
  // it.
  blank = false;
  // More lines follow "second" (a comment), so the result is still true.
  EXPECT_TRUE(ReadDataLine(file, line, blank));
  EXPECT_EQ(line, QStringLiteral("second"));
  EXPECT_FALSE(blank);
  // Only the comment is left. It is skipped, the end is reached, and the line comes back empty.
  EXPECT_FALSE(ReadDataLine(file, line, blank));
  EXPECT_TRUE(line.isEmpty());
}

TEST(ColumnText, ReadDataLineIsFalseWithTheLastLine) {
  TextLines file(QStringLiteral("only"));
  QString line;
  bool blank = false;
  // False means that nothing follows, not that nothing was read. A loop must still use the line it
  // got with false, unless that line is empty.
  EXPECT_FALSE(ReadDataLine(file, line, blank));
  EXPECT_EQ(line, QStringLiteral("only"));
}

TEST(ColumnText, TextLinesEndAtCrLfLfOrCr) {
  // CR LF is one line end, not two, or an empty line would appear after "a". The last line needs
  // no end to be counted.
  TextLines file(QStringLiteral("a\r\nb\nc\rd"));
  QStringList lines;
  while (!file.atEnd()) lines << file.readLine();
  EXPECT_EQ(lines, QStringList({"a", "b", "c", "d"}));
  EXPECT_EQ(file.lineNumber(), 4);
}

TEST(ColumnText, TextLinesDecodeWindows1252) {
  // Byte 0x80 is what sets this code page apart from Latin-1, where it is a control character and
  // not the euro sign.
  TextLines file = TextLines::fromCp1252(QByteArray("Caf\xe9 \x80\n"));
  EXPECT_EQ(file.readLine(), QString::fromUtf8("Café €"));
}

TEST(ColumnText, CountLineColumns) {
  // A run of blanks separates only once, and so does a comma with a blank behind it: "a  b\tc" and
  // "a, b,c" both give 3.
  const struct {
    const char* line;
    int count;
  } cases[] = {
      {"a, b,c", 3},
      {"a  b\tc", 3},
      {"\"First St\" 12 \"Main St\"", 2},  // only the quoted labels count
      {"'First' 'Main' 'Third'", 3},
      {"'unclosed", 1},
      {"a,b,", 3},  // a trailing comma counts one more, empty column
      {"a,,b", 2},  // the second comma starts the next field
      {"!a,b", 2},  // one leading mark is skipped
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CountLineColumns(QString::fromUtf8(c.line)), c.count) << c.line;
}

TEST(ColumnText, ExtractColumnTextTakesQuotedLabelsOrCommaAndTabColumns) {
  QString text;
  // Columns count from 1. The bare 12 is passed over, so the second label is column 2, and either
  // kind of quote may enclose a label.
  ExtractColumnText(u"\"First St\" 12 'Main St'", 2, text);
  EXPECT_EQ(text, QStringLiteral("Main St"));
  ExtractColumnText(u"'a' 'b'", 1, text);
  EXPECT_EQ(text, QStringLiteral("a"));
  ExtractColumnText(u"one,two,three", 2, text);
  EXPECT_EQ(text, QStringLiteral("two"));
  // When a line has tabs, the commas belong to the text, so the second column keeps its comma.
  ExtractColumnText(u"one\ttwo, and more\tthree", 2, text);
  EXPECT_EQ(text, QStringLiteral("two, and more"));
  ExtractColumnText(u"one,two,three", 3, text);
  EXPECT_EQ(text, QStringLiteral("three"));
  // A column is cut to 80 characters without an error.
  ExtractColumnText(QString(100, u'x'), 1, text);
  EXPECT_EQ(text.size(), 80);
}

TEST(ColumnText, ExtractColumnTextMissingColumnsRaise) {
  // Starts with old text to show that a failed call empties it. A caller that catches the error
  // cannot go on with the previous value.
  QString text = QStringLiteral("old");
  try {
    ExtractColumnText(u"one,two", 4, text);
    FAIL();
  } catch (const EColumnInvalid& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Column #4 does not exist in line \r\n\tone,two\nText is missing quotes."));
  }
  EXPECT_TRUE(text.isEmpty());
  try {
    ExtractColumnText(u"'a' 'b", 3, text);  // the second label never closes
    FAIL();
  } catch (const EColumnInvalid& e) {
    // The label that never closes still counts as a column, so the message says 2 and not 1.
    EXPECT_EQ(e.message(), QStringLiteral("Column #3 does not exist in line \r\n\t'a' 'b\nText has only 2 columns."));
  }
  // Long lines are cut to 79 characters and "...".
  try {
    ExtractColumnText(QString(90, u'y'), 3, text);
    FAIL();
  } catch (const EColumnInvalid& e) {
    EXPECT_TRUE(e.message().contains(QString(79, u'y') + QStringLiteral("...\n")));
  }
}

TEST(ColumnText, ExtractColumnNumber) {
  const struct {
    const char* line;
    int n;
    double value;
  } cases[] = {
      {"2.5D-1", 1, 0.25},   {"1.5d3", 1, 1500},     {"1, 2.5, -3", 3, -3},
      {"*12 7", 2, 7},       {"1\t2\t3e2", 3, 300},  {"  4,5", 1, 4},
      {"1,2", 2, 2},         {"+6", 1, 6},
  };
  for (const auto& c : cases) {
    // No case expects -1, so a call that left the value alone would fail.
    double v = -1;
    ExtractColumnNumber(QString::fromUtf8(c.line), c.n, v);
    EXPECT_DOUBLE_EQ(v, c.value) << c.line;
  }
  double unchanged = 9;
  // Column 0 asks for nothing: no error, and the value stays as it was.
  ExtractColumnNumber(u"1,2", 0, unchanged);
  EXPECT_EQ(unchanged, 9);
}

TEST(ColumnText, ExtractColumnNumberErrors) {
  double v = 5;
  try {
    ExtractColumnNumber(u"1,2,3", 4, v);
    FAIL();
  } catch (const EColumnInvalid& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Column #4 does not exist in line \r\n\t1,2,3"));
  }
  // The value is set to 0 before the error is raised, unlike for column 0, where it is kept.
  EXPECT_EQ(v, 0);
  v = 5;
  try {
    ExtractColumnNumber(u"1,x2,3", 2, v);
    FAIL();
  } catch (const EColumnInvalid& e) {
    // The message quotes the line from the bad column to its end, not just that column.
    EXPECT_EQ(e.message(), QStringLiteral("Invalid character \"x2,3\".\r\nCannot convert to number."));
  }
  EXPECT_EQ(v, 0);
  // A comma is never a decimal separator, whatever the locale.
  EXPECT_THROW(ExtractColumnNumber(u"1;5", 1, v), EColumnInvalid);
}

TEST(ColumnText, ParsePointNumberAcceptsOnlyPlainDecimals) {
  double v = 0;
  // Digits may be missing on one side of the point, but not on both: ".5" and "5." pass, while "."
  // is refused below.
  for (const char* good : {"0", "-1.25", "+3", ".5", "5.", "1e3", "-2.5E-2"}) {
    EXPECT_TRUE(ParsePointNumber(QString::fromLatin1(good), v)) << good;
  }
  // Blanks around the number are refused, so callers must trim first. "1e999" is well formed but
  // too large for a double, and is refused rather than becoming infinity.
  for (const char* bad : {"", " 1", "1 ", "1,5", "inf", "nan", "-inf", "1e999", "0x10", "1e", "--1", "+-1", "."}) {
    EXPECT_FALSE(ParsePointNumber(QString::fromLatin1(bad), v)) << bad;
  }
}

}  // namespace
}  // namespace wl
