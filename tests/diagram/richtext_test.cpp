// The annotations' RTF: read against files a word processor wrote (their
// text checked against what unrtf extracts), written and read back, and
// hostile input that must end the read cleanly.
#include "diagram/richtext.h"

#include <QFile>
#include <QProcess>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>

using namespace wl;

namespace {

// WENDREL_TEST_DATA has to be defined as a string literal by the build, since it is joined to the
// path after it at compile time.
QString FixturePath(const QString& name) {
  return QStringLiteral(WENDREL_TEST_DATA "/diagram/richtext/") + name;
}

// A file that cannot be opened gives empty bytes. ReadRichText refuses empty input, so a missing
// fixture shows up as a failed read in the test that uses it.
QByteArray Fixture(const QString& name) {
  QFile f(FixturePath(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs of white space become one space; the ends are trimmed.
QString Normalised(QString s) {
  s.replace(QChar::LineSeparator, QLatin1Char(' '));
  return s.simplified();
}

// The text unrtf extracts from an RTF file (through its HTML output, which
// keeps every character).
QString UnrtfText(const QString& rtfPath) {
  // Needs the unrtf program on the path. If it cannot start or takes longer than 30 s, the marker
  // text is returned, which matches no fixture and so fails the comparison with a readable reason.
  // Loading the output as HTML removes the tags and resolves the entities.
  QProcess p;
  p.start(QStringLiteral("unrtf"), {QStringLiteral("--html"), rtfPath});
  if (!p.waitForFinished(30000)) return QStringLiteral("<unrtf did not run>");
  QTextDocument html;
  html.setHtml(QString::fromUtf8(p.readAllStandardOutput()));
  return Normalised(html.toPlainText());
}

QString UnrtfOf(const QByteArray& rtf) {
  // Every call writes to the same file, so a later call replaces the text of an earlier one, and
  // tests running at the same time need different TMPDIRs.
  const QString path = QStringLiteral("%1/written.rtf").arg(qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp")));
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(rtf);
  // Closing flushes the text to disk; unrtf is a separate process and could otherwise read a
  // shorter file.
  f.close();
  return UnrtfText(path);
}

QString DocumentText(const QTextDocument& doc) { return Normalised(doc.toPlainText()); }

// The format of the first character of the first fragment holding `text`.
QTextCharFormat FormatOf(const QTextDocument& doc, const QString& text) {
  // A fragment is a run of characters with one format, so a text that crosses a change of format
  // is never found. The first match wins, which means a short text must not occur in an earlier
  // fragment. When nothing matches, the test is marked as failed but goes on with a default
  // format.
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().text().contains(text)) return it.fragment().charFormat();
  ADD_FAILURE() << "no fragment holds " << text.toStdString();
  return {};
}

QTextBlockFormat BlockOf(const QTextDocument& doc, const QString& text) {
  // The whole paragraph is searched here, so unlike in FormatOf the text may cross changes of
  // format.
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    if (b.text().contains(text)) return b.blockFormat();
  ADD_FAILURE() << "no block holds " << text.toStdString();
  return {};
}

}  // namespace

TEST(RichText, ReaderGivesTheTextUnrtfExtractsFromWordProcessorFiles) {
  for (const QString name : {QStringLiteral("formatted.rtf"), QStringLiteral("characters.rtf")}) {
    QTextDocument doc;
    EXPECT_TRUE(ReadRichText(Fixture(name), doc)) << name.toStdString();
    // Both sides are normalised, so paragraph ends, tabs and repeated spaces count as one space:
    // the words and their order are compared, not the layout.
    EXPECT_EQ(DocumentText(doc), UnrtfText(FixturePath(name))) << name.toStdString();
  }
}

TEST(RichText, ReaderKeepsFontsSizesStylesColoursAndAlignment) {
  QTextDocument doc;
  ASSERT_TRUE(ReadRichText(Fixture(QStringLiteral("formatted.rtf")), doc));
  EXPECT_EQ(FormatOf(doc, QStringLiteral("bold")).fontWeight(), QFont::Bold);
  EXPECT_FALSE(FormatOf(doc, QStringLiteral("bold")).fontItalic());
  EXPECT_TRUE(FormatOf(doc, QStringLiteral("italic")).fontItalic());
  EXPECT_TRUE(FormatOf(doc, QStringLiteral("underlined")).fontUnderline());
  EXPECT_EQ(FormatOf(doc, QStringLiteral("Plain")).fontFamilies().toStringList().value(0),
            QStringLiteral("Liberation Serif"));
  const QTextCharFormat heading = FormatOf(doc, QStringLiteral("Centred red"));
  EXPECT_EQ(heading.foreground().color(), QColor(0xc0, 0, 0));
  // The sizes are compared with each other, so the test does not depend on the point sizes used in
  // the fixture.
  EXPECT_GT(heading.fontPointSize(), FormatOf(doc, QStringLiteral("Plain")).fontPointSize());
  EXPECT_EQ(FormatOf(doc, QStringLiteral("blue")).foreground().color(), QColor(0, 0, 0xff));
  // An alignment can also hold vertical flags; the mask leaves the horizontal part, which is all
  // that the file sets.
  EXPECT_EQ(BlockOf(doc, QStringLiteral("Centred")).alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_EQ(BlockOf(doc, QStringLiteral("Right aligned")).alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_EQ(BlockOf(doc, QStringLiteral("Justified")).alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
}

TEST(RichText, WrittenTextReadsBackAlikeByOurReaderAndByUnrtf) {
  for (const QString name : {QStringLiteral("formatted.rtf"), QStringLiteral("characters.rtf")}) {
    QTextDocument doc;
    ReadRichText(Fixture(name), doc);
    // What is written must be a fixed point: read back and written again it has to give the same
    // bytes. That covers all formatting the writer puts out, not just the properties tested one by
    // one.
    const QByteArray written = WriteRichText(doc);
    QTextDocument back;
    EXPECT_TRUE(ReadRichText(written, back));
    EXPECT_EQ(back.toPlainText(), doc.toPlainText()) << name.toStdString();
    EXPECT_EQ(UnrtfOf(written).toStdString(), DocumentText(doc).toStdString()) << name.toStdString();
    // Written again, the bytes stay.
    EXPECT_EQ(WriteRichText(back), written);
  }
  // The comparison of bytes would also hold if the first writing lost a format, since both outputs
  // would lack it. These checks therefore hold the copy against what the fixture is known to
  // contain.
  QTextDocument doc;
  ReadRichText(Fixture(QStringLiteral("formatted.rtf")), doc);
  QTextDocument back;
  ReadRichText(WriteRichText(doc), back);
  EXPECT_EQ(FormatOf(back, QStringLiteral("bold")).fontWeight(), QFont::Bold);
  EXPECT_TRUE(FormatOf(back, QStringLiteral("underlined")).fontUnderline());
  EXPECT_EQ(FormatOf(back, QStringLiteral("Centred red")).foreground().color(), QColor(0xc0, 0, 0));
  EXPECT_EQ(BlockOf(back, QStringLiteral("Right aligned")).alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

TEST(RichText, ControlWordsOfTheSubset) {
  // The input mixes text with parts that must leave no trace in it: the font and colour tables,
  // the generator and info groups, and an unknown group marked with \*. One space after a control
  // word ends that word and is not text, so of the two spaces after \b0 one remains.
  const QByteArray rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times;}}"
      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}"
      "{\\*\\generator Riched20;}{\\info{\\author nobody}}"
      "\\pard\\qc\\li720\\ri360\\fi-180\\f1\\fs28\\b Bold\\b0  \\i it\\i0\\ul u\\ulnone\\strike s\\strike0"
      "\\cf1 red\\cf0\\highlight2 hl\\plain\\par"
      "\\pard a\\tab b\\line c \\'e9\\uc1\\u8364?\\u-3999?{\\*\\unknown skipped}\\bin3 xyzd\\par}";
  QTextDocument doc;
  ASSERT_TRUE(ReadRichText(rtf, doc));
  // A \par ends a paragraph, and the last one does not open an empty third.
  EXPECT_EQ(doc.blockCount(), 2);
  EXPECT_EQ(doc.begin().text(), QStringLiteral("Bold itusredhl"));
  EXPECT_EQ(doc.begin().next().text(),
            QStringLiteral("a\tb") + QChar(QChar::LineSeparator) + QStringLiteral("c \u00e9\u20ac") + QChar(0xF061) +
                QStringLiteral("d"));
  const QTextBlockFormat p = doc.begin().blockFormat();
  EXPECT_EQ(p.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  // Indents are in twips, 1440 to the inch. At 96 pixels to the inch one pixel is 15 twips, so 720
  // becomes 48, 360 becomes 24 and -180 becomes -12.
  EXPECT_DOUBLE_EQ(p.leftMargin(), 720 / 15.0);
  EXPECT_DOUBLE_EQ(p.rightMargin(), 360 / 15.0);
  EXPECT_DOUBLE_EQ(p.textIndent(), -180 / 15.0);
  EXPECT_EQ(doc.begin().next().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  const QTextCharFormat bold = FormatOf(doc, QStringLiteral("Bold"));
  EXPECT_EQ(bold.fontWeight(), QFont::Bold);
  // \fs counts half points, so 28 gives 14 points.
  EXPECT_DOUBLE_EQ(bold.fontPointSize(), 14);
  EXPECT_EQ(bold.fontFamilies().toStringList().value(0), QStringLiteral("Times"));
  EXPECT_TRUE(FormatOf(doc, QStringLiteral("it")).fontItalic());
  EXPECT_TRUE(FormatOf(doc, QStringLiteral("s")).fontStrikeOut());
  // The colour table begins with an empty entry, which is number 0 and stands for the default
  // colour; \cf1 is therefore the red one and \highlight2 the green one.
  EXPECT_EQ(FormatOf(doc, QStringLiteral("red")).foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(FormatOf(doc, QStringLiteral("hl")).background().color(), QColor(0, 128, 0));
  // \plain gives the default font back.
  EXPECT_EQ(FormatOf(doc, QStringLiteral("a\t")).fontFamilies().toStringList().value(0), QStringLiteral("Arial"));
  EXPECT_DOUBLE_EQ(FormatOf(doc, QStringLiteral("a\t")).fontPointSize(), 12);
}

TEST(RichText, ControlCharactersAreNotTextButTheTabIs) {
  QTextDocument doc;
  ASSERT_TRUE(ReadRichText("{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil \\'01 Se\\tab rif\\u8209?;}}\\f0 a\\'00b\\u1?c\\'09d\\par}", doc));
  EXPECT_EQ(doc.toPlainText(), QStringLiteral("abc\td"));
  EXPECT_EQ(FormatOf(doc, QStringLiteral("abc")).fontFamilies().toStringList().value(0), QStringLiteral("Serif\u2011"));
  const QByteArray written = WriteRichText(doc);
  QTextDocument back;
  ASSERT_TRUE(ReadRichText(written, back));
  EXPECT_EQ(back.toPlainText(), doc.toPlainText());
  EXPECT_EQ(WriteRichText(back), written);
}

TEST(RichText, AnEmptyParagraphKeepsTheFormatAtItsPar) {
  QTextDocument doc;
  ASSERT_TRUE(ReadRichText("{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil Alpha;}{\\f1\\fnil Beta;}}"
                           "\\pard\\plain\\f1 x\\par\\pard\\plain\\f0\\fs40 \\par\\pard\\plain\\f1 y\\par}",
                           doc));
  ASSERT_EQ(doc.blockCount(), 3);
  // An empty paragraph has no fragment to look up, so the format is read from the block itself.
  // \fs40 gives its 20 points.
  const QTextCharFormat empty = doc.begin().next().charFormat();
  EXPECT_EQ(empty.fontFamilies().toStringList().value(0), QStringLiteral("Alpha"));
  EXPECT_DOUBLE_EQ(empty.fontPointSize(), 20);
  const QByteArray written = WriteRichText(doc);
  QTextDocument back;
  ASSERT_TRUE(ReadRichText(written, back));
  EXPECT_EQ(WriteRichText(back), written);
}

TEST(RichText, HostileInputEndsCleanly) {
  struct Case {
    const char* what;
    QByteArray rtf;
  };
  // Each entry breaks a different rule: braces nested far deeper than a reader could follow by
  // plain recursion, byte counts beyond the end or below zero, and input that stops in the middle
  // of a group, a hex code or a control word.
  const Case cases[] = {
      {"not RTF", "hello"},
      {"deep nesting", "{\\rtf1 " + QByteArray(100000, '{') + "x"},
      {"unbalanced open", "{\\rtf1 {\\b text"},
      {"huge bin", "{\\rtf1 \\bin999999999 abc}"},
      {"negative bin", "{\\rtf1 \\bin-5 abc}"},
      {"truncated hex", "{\\rtf1 abc\\'4"},
      {"truncated word", "{\\rtf1 abc\\"},
      {"huge numbers", "{\\rtf1\\fs99999999999999999999\\li-99999999999999\\u99999999 x}"},
      {"colour table without end", "{\\rtf1{\\colortbl\\red300\\green-4"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    QTextDocument doc;
    // Every case must be refused except the huge numbers, where either answer will do and only the
    // return of the call matters. ReadRichText stands first in the condition, so it runs for that
    // case too.
    EXPECT_FALSE(ReadRichText(c.rtf, doc) && QByteArray(c.what) != "huge numbers") << c.what;
  }
  QTextDocument doc;
  EXPECT_TRUE(ReadRichText("{\\rtf1 \\bin3 abc tail}", doc));
  // The space after \bin3 ends the control word and is not one of the three bytes, so abc is
  // skipped and the next space is text.
  EXPECT_EQ(doc.toPlainText(), QStringLiteral(" tail"));
  // Extra closing braces after the document are ignored.
  EXPECT_TRUE(ReadRichText("{\\rtf1 ok}}}", doc));
  // The document still held the text of the previous read, so this also shows that a read replaces
  // the contents and does not append to them.
  EXPECT_EQ(doc.toPlainText(), QStringLiteral("ok"));
}

TEST(RichText, EmptyDocumentWritesNothing) {
  QTextDocument doc;
  // An empty document gives no bytes at all, not an RTF shell without text. Such output does not
  // read back, as ReadRichText returns false for empty input.
  EXPECT_TRUE(WriteRichText(doc).isEmpty());
  EXPECT_EQ(RichTextPlainText("{\\rtf1 one\\par two}"), QStringLiteral("one\ntwo"));
}
