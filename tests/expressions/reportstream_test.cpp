// The column stream of the user-defined report columns: the bytes written,
// what is read back, and damaged streams.
#include "expressions/reportexpressions.h"
#include "support/testsupport.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace wl;

namespace {

// Encodes the low byte first whatever the byte order of the host, so the expected bytes are the
// same on each platform.
QByteArray i32(int32_t v) {
  QByteArray b(4, '\0');
  qToLittleEndian(v, b.data());
  return b;
}

// The length prefix counts bytes, not characters, and there is no terminator: "TT" becomes 2, 0,
// 0, 0 and then the two letters.
QByteArray text(const QByteArray& s) { return i32(int32_t(s.size())) + s; }

// A block as a writer would make it, with extra bytes after its fields.
QByteArray block(const QByteArray& symbol, const QByteArray& formula, const QByteArray& description,
                 const QByteArray& extra = {}) {
  // After the three texts come 24 bytes of settings: a four-byte number, five single bytes and
  // fifteen zeros. The extra bytes go inside the body, so the size written below counts them and a
  // reader can skip them.
  const QByteArray body = text(symbol) + text(formula) + text(description) + i32(2) +
                          QByteArray::fromHex("0201010003") + QByteArray(15, '\0') + extra;
  // The size covers the body alone and leaves out its own four bytes.
  return i32(int32_t(body.size())) + body;
}

// The default of -2 means that the true number of blocks is written. -1 can't serve for that,
// because the damage tests need to write it as a negative count.
QByteArray stream(const QByteArrayList& blocks, int32_t count = -2) {
  QByteArray s = i32(count == -2 ? int32_t(blocks.size()) : count);
  for (const QByteArray& b : blocks) s += b;
  return s;
}

// Builds the column held in the one-column fixture. The inclusion flags and the summary type keep
// their constructor defaults, so the byte comparison with the fixture also fails if one of those
// defaults changes.
std::unique_ptr<TReportExpression> delayColumn() {
  auto e = std::make_unique<TReportExpression>();
  e->Symbol = QStringLiteral("Delay");
  e->Formula = QStringLiteral("TT-CTT");
  e->Description = QStringLiteral("d");
  e->DecimalPlaces = 2;
  e->AccumulationType = 2;
  e->DisplayFlags = 3;
  return e;
}

// Reduces a collection to its symbols in order, so one comparison checks the number, identity and
// sequence of the columns.
QStringList symbols(const TReportExpressionCollection& c) {
  QStringList s;
  for (int i = 0; i < c.Count(); ++i) s << c.GetExpression(i)->Symbol;
  return s;
}

}  // namespace

TEST(ReportColumnStream, EmptyCollectionIsFourZeroBytes) {
  EXPECT_EQ(TReportExpressionCollection().SaveToBytes(), QByteArray(4, '\0'));
  TReportExpressionCollection c;
  // The column added here has to vanish: loading with the clear flag empties the collection even
  // if the stream brings no columns.
  c.AddExpression(delayColumn());
  const QByteArray zeros(4, '\0');
  ByteReader in(zeros);
  c.LoadFromStream(in, true);
  EXPECT_EQ(c.Count(), 0);
}

TEST(ReportColumnStream, OneColumnMatchesTheFixtureByteForByte) {
  const QByteArray fixture = test::readDataFile(QStringLiteral("expressions/delay-column.URC"));
  // Four bytes of count, four of block size and the block body. Stopping on a wrong size keeps the
  // comparisons below from running on a wrong fixture.
  ASSERT_EQ(fixture.size(), 4 + 4 + 48);
  // The 12 are the three text lengths of four bytes each, followed by "Delay", "TT-CTT" and "d"
  // with 5, 6 and 1 bytes and the 24 bytes of settings.
  EXPECT_EQ(fixture.mid(4, 4), i32(48));  // 12 + 5 + 6 + 1 + 24
  TReportExpressionCollection c;
  c.AddExpression(delayColumn());
  EXPECT_EQ(c.SaveToBytes().toHex(), fixture.toHex());

  TReportExpressionCollection read;
  ByteReader in(fixture);
  read.LoadFromStream(in, true);
  ASSERT_EQ(read.Count(), 1);
  const TReportExpression* e = read.GetExpression(0);
  EXPECT_EQ(e->Symbol, QStringLiteral("Delay"));
  EXPECT_EQ(e->Formula, QStringLiteral("TT-CTT"));
  EXPECT_EQ(e->Description, QStringLiteral("d"));
  EXPECT_EQ(e->DecimalPlaces, 2);
  EXPECT_EQ(e->AccumulationType, 2);
  EXPECT_EQ(e->ValueColumnIncluded, 1);
  EXPECT_EQ(e->CumulativeColumnIncluded, 1);
  EXPECT_EQ(e->SummaryType, 0);
  EXPECT_EQ(e->DisplayFlags, 3);
  EXPECT_TRUE(in.atEnd());
}

TEST(ReportColumnStream, ThreeColumnsRoundTripToIdenticalBytes) {
  // Reserved bytes that are not zero, a formula with CR LF, a description
  // with Windows-1252 letters.
  const QByteArray fixture = test::readDataFile(QStringLiteral("expressions/three-columns.URC"));
  TReportExpressionCollection c;
  ByteReader in(fixture);
  c.LoadFromStream(in, true);
  ASSERT_EQ(c.Count(), 3);
  EXPECT_EQ(c.GetExpression(1)->Description, QStringLiteral("Verz\u00F6gerung \u00B5s"));
  // The CR LF of the file reaches the formula as a single line feed, and saving has to put the
  // carriage return back for the bytes to match.
  EXPECT_EQ(c.GetExpression(1)->Formula, QStringLiteral("(TT - CTT)\n  / 60"));
  EXPECT_EQ(c.GetExpression(0)->Reserved[0], 1);
  // Reserved bytes are kept as read, from the first to the fifteenth, and written out again.
  // Clearing them on load would break the byte comparison below.
  EXPECT_EQ(c.GetExpression(1)->Reserved[14], 0xFF);
  EXPECT_EQ(c.SaveToBytes().toHex(), fixture.toHex());
}

TEST(ReportColumnStream, LineBreaksAreWrittenAsCrLf) {
  TReportExpression e;
  e.Formula = QStringLiteral("a\nb\r\nc");
  QByteArray bytes;
  ByteWriter out(bytes);
  e.WriteToStream(out);
  // Each line feed gains a carriage return, even one that already has it, so CR LF becomes CR CR
  // LF. Reading removes one again, which restores the text exactly. If the writer left CR LF
  // alone, the reader would turn it into a bare line feed and the formula would change.
  EXPECT_TRUE(bytes.contains("a\r\nb\r\r\nc"));
  TReportExpression back;
  ByteReader in(bytes);
  back.ReadFromStream(in);
  EXPECT_EQ(back.Formula, e.Formula);
}

TEST(ReportColumnStream, BlockLargerThanItsFieldsIsSkippedToItsEnd) {
  // The first block carries eight bytes after its settings. A reader that went on from the last
  // field, not from the block's end, would take the first four of them for the size of block B.
  const QByteArray s = stream({block("A", "1", "", QByteArray(8, 'x')), block("B", "2", "")});
  TReportExpressionCollection c;
  ByteReader in(s);
  c.LoadFromStream(in, true);
  EXPECT_EQ(symbols(c), (QStringList{"A", "B"}));
  EXPECT_TRUE(in.atEnd());
}

TEST(ReportColumnStream, LoadingAppendsUnlessAskedToClear) {
  TReportExpressionCollection c;
  c.AddExpression(delayColumn());
  const QByteArray bytes = stream({block("A", "1", "")});
  ByteReader in(bytes);
  c.LoadFromStream(in, false);
  EXPECT_EQ(symbols(c), (QStringList{"Delay", "A"}));
}

TEST(ReportColumnStream, NonPositiveLengthIsAnEmptyTextAndTheReadGoesOn) {
  // The lengths -5 and 0 are followed by no text bytes, so the next field starts right after each
  // of them. The number 1 and the 20 bytes behind it form the usual 24 bytes of settings, and
  // reading 1 as the decimal places proves that the reader stayed in step.
  QByteArray body = text("A") + i32(-5) + i32(0) + i32(1) + QByteArray(20, '\0');
  const QByteArray s = i32(1) + i32(int32_t(body.size())) + body;
  TReportExpressionCollection c;
  ByteReader in(s);
  c.LoadFromStream(in, true);
  ASSERT_EQ(c.Count(), 1);
  EXPECT_EQ(c.GetExpression(0)->Formula, QString());
  EXPECT_EQ(c.GetExpression(0)->Description, QString());
  EXPECT_EQ(c.GetExpression(0)->DecimalPlaces, 1);
}

// Every way a stream can be damaged ends the read with its message, keeps
// the whole columns before the damage and allocates nothing for a length
// the stream does not hold.
TEST(ReportColumnStream, DamagedStreams) {
  const QByteArray a = block("Alpha", "TT", "first");
  const QByteArray b = block("Beta", "Alpha*2", "second");
  struct Case {
    const char* name;
    QByteArray bytes;
    int kept;
    // The offset counts from 0 at the start of the stream and points to the start of the field
    // that could not be read. Block a takes 52 bytes, so a bad size in the second block is
    // reported at 4 + 52 = 56.
    qint64 position;
    const char* reason;
  };
  // Replaces only the size field and leaves the body as it was, so the claim is the sole damage.
  auto withSize = [](const QByteArray& blk, int32_t size) { return i32(size) + blk.mid(4); };
  // The block size is truthful, 4 + 196 = 200 bytes, which leaves the symbol's length as the only
  // false claim.
  QByteArray hugeText = i32(200) + i32(0x7FFFFFFF) + QByteArray(196, 'x');
  const std::vector<Case> cases = {
      {"negative S", stream({a, withSize(b, -40)}), 1, 4 + a.size(), "negative size"},
      // The three texts take 24 bytes; the settings do not fit in 30.
      {"S smaller than its fields", stream({withSize(a, 30), b}), 0, 8 + 24, "shorter than its fields"},
      {"S cutting a text", stream({withSize(a, 20), b}), 0, 8 + 15, "description claims 5 bytes"},
      {"P + S past the end", stream({a, withSize(b, 1000)}), 1, 4 + a.size(), "claims 1000 bytes"},
      {"length 0x7FFFFFFF", i32(1) + hugeText, 0, 8, "symbol claims 2147483647 bytes"},
      {"count -1", stream({a}, -1), 0, 0, "column count is negative"},
      {"count 2^31-1 and one block", stream({a}, 0x7FFFFFFF), 1, 4 + a.size(), "ends before the size"},
      {"no count", QByteArray("\1\0", 2), 0, 0, "ends before its column count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TReportExpressionCollection columns;
    ByteReader in(c.bytes);
    try {
      columns.LoadFromStream(in, true);
      ADD_FAILURE() << "read without complaint";
    } catch (const EColumnStreamError& e) {
      EXPECT_EQ(e.Kept, c.kept);
      // The count in the exception and the collection itself must agree, since the user is told
      // how many columns were kept.
      EXPECT_EQ(columns.Count(), c.kept);
      EXPECT_EQ(e.position(), c.position);
      EXPECT_TRUE(e.Reason.contains(QLatin1String(c.reason))) << e.Reason.toStdString();
    }
  }
}

TEST(ReportColumnStream, TruncationAtEveryByteKeepsTheWholeColumnsBefore) {
  const QByteArray a = block("Alpha", "TT", "first");
  const QByteArray full = stream({a, block("Beta", "Alpha*2", "second")});
  // Runs through each proper prefix, from no bytes to one byte short. The full length is left out
  // because it reads without error.
  for (qsizetype cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    TReportExpressionCollection columns;
    const QByteArray part = full.left(cut);
    ByteReader in(part);
    try {
      columns.LoadFromStream(in, true);
      ADD_FAILURE() << "read without complaint";
    } catch (const EColumnStreamError& e) {
      // The first block ends at byte 56. A cut at 55 keeps nothing and a cut at 56 keeps one
      // column, but still fails because the count promises two.
      const int whole = cut >= 4 + a.size() ? 1 : 0;
      EXPECT_EQ(e.Kept, whole);
      EXPECT_EQ(symbols(columns), whole ? QStringList{"Alpha"} : QStringList{});
      EXPECT_LE(e.position(), cut);
      const QString message = ColumnStreamDamageText(QStringLiteral("the file \"x.URC\""), e);
      EXPECT_TRUE(message.contains(QStringLiteral("damaged at byte %1").arg(e.position()))) << message.toStdString();
      // The wording follows the number: "column" and "was" for one, "columns" and "were" for none.
      EXPECT_TRUE(message.contains(whole ? QStringLiteral("The 1 whole column read before the damage was kept.")
                                         : QStringLiteral("The 0 whole columns read before the damage were kept.")))
          << message.toStdString();
    }
  }
}

TEST(ReportColumnCollection, MoveAndDeleteColumns) {
  TReportExpressionCollection c;
  for (const char* s : {"A", "B", "C"}) c.AddExpression(std::make_unique<TReportExpression>())->Symbol = QLatin1String(s);
  TReportExpression* a = c.GetExpression(0);
  // The second argument is a distance, not a target index: A moves two places from index 0 to
  // index 2. Refused moves return false and leave the order alone, and the pointer still
  // identifies the column after each move.
  EXPECT_TRUE(c.MoveExpression(a, 2));
  EXPECT_EQ(symbols(c), (QStringList{"B", "C", "A"}));
  EXPECT_FALSE(c.MoveExpression(a, 1));   // past the end: nothing
  EXPECT_FALSE(c.MoveExpression(a, -3));  // before the start: nothing
  EXPECT_TRUE(c.MoveExpression(a, -1));
  EXPECT_EQ(symbols(c), (QStringList{"B", "A", "C"}));
  c.DeleteExpression(a);
  EXPECT_EQ(symbols(c), (QStringList{"B", "C"}));
  EXPECT_EQ(c.IndexOf(a), -1);
  TReportExpression outside;
  // This column lives on the stack and was never added. The collection has to search for it before
  // acting, since freeing it would be an error in memory handling.
  c.DeleteExpression(&outside);
  EXPECT_FALSE(c.MoveExpression(&outside, 1));
  EXPECT_EQ(c.Count(), 2);
}
