// The table framework: file names, cell readers and writers, headers,
// separate and combined forms, the overwrite question.
#include "platform/numeric.h"
#include "utdf/utdftable.h"
#include "utdf/utdftimings.h"
#include "utdftestsupport.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <vector>

namespace wl::test {
namespace {

// A small table whose rows are kept for inspection.
class ProbeTable : public TUtdfBasicTable {
public:
  // AddColumn returns the index of the new column, kept for use with Columns; index 0 is already
  // taken by IntID. The negative width of Dist marks a width to be measured from a fixed-width
  // header. Positions are cleared last, once the columns exist, so none counts as placed before a
  // header is parsed.
  explicit ProbeTable(TUtdfExchange& exchange) : TUtdfBasicTable(exchange) {
    FileSuffix = QStringLiteral("_Probe");
    name = AddColumn(QStringLiteral("Name"), 8);
    value = AddColumn(QStringLiteral("Value"), 6);
    dist = AddColumn(QStringLiteral("Dist"), -6);
    ClearColumnPositions();
  }
  struct Row {
    int id;
    QString name;
    UtdfNumberCell value;
    float dist;
  };
  // Reads all three cells before it stores a row, so a cell that raises leaves no half-filled row
  // behind. A row without a node is passed over.
  void ParseDataRow(const QString& line, TUtdfIntersection* node) override {
    if (!node) return;
    // ReadSingleCell leaves its target alone for an empty cell, so -1 in a stored row means that
    // no distance was given.
    float d = -1;
    ReadSingleCell(line, Columns[dist], false, UtdfLengthFactor, d);
    rows.push_back({node->NodeId, ReadTextCell(line, Columns[name]), ReadNumberCell(line, Columns[value]), d});
  }
  QString GetTableTitle(int) override { return QStringLiteral("Probe Data"); }
  // Only section 0 has a keyword; an empty one for higher numbers means there is no further
  // section.
  QString GetSectionKeyword(int s) override { return s == 0 ? QStringLiteral("[Probe]") : QString(); }
  // No Dist cell is written, and Value is blank when Z is zero. The tests of separate and combined
  // output use this to see what becomes of columns that no row fills.
  void WriteNodeCells(QStringList& lines, TUtdfIntersection* node, int) override {
    QStringList cells;
    BeginRow(cells, *node);
    WriteTextCell(cells, Columns[name], node->Layout.IntName);
    WriteNumberCell(cells, Columns[value], 0, UtdfBlankWhenZero, UtdfWhole, node->Layout.Z);
    EndRow(lines, cells);
  }
  // Indexes into Columns, not character positions.
  int name, value, dist;
  std::vector<Row> rows;
};

using Table = UtdfTest;

TEST_F(Table, ResolveFileNamePrefersTheNewerOfCsvAndDat) {
  QTemporaryDir dir;
  const QString base = dir.filePath(QStringLiteral("X.txt"));
  TUtdfTimingsTable t(exchange);
  // The suffix takes the place of the .txt extension of the base name, so X.txt leads to
  // X_Lanes.CSV or X_Lanes.Dat.
  t.FileSuffix = QStringLiteral("_Lanes");
  const QString csv = dir.filePath(QStringLiteral("X_Lanes.CSV"));
  const QString dat = dir.filePath(QStringLiteral("X_Lanes.Dat"));
  EXPECT_EQ(t.ResolveFileName(base), dat);  // neither exists
  writeTempFile(dir.path(), QStringLiteral("X_Lanes.CSV"), "x");
  EXPECT_EQ(t.ResolveFileName(base), csv);
  writeTempFile(dir.path(), QStringLiteral("X_Lanes.Dat"), "x");
  // Both files get the same explicit time, since the moments at which they were created could
  // differ and decide the result.
  const QDateTime when = QDateTime::currentDateTime().addSecs(-3600);
  // The file must be open for its time to be changed. ASSERT_TRUE returns from the function it
  // stands in, so the lambda returns nothing, and a failure there leaves the lambda and not the
  // test.
  auto setTime = [](const QString& path, const QDateTime& t) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
  };
  setTime(csv, when);
  setTime(dat, when);
  EXPECT_EQ(t.ResolveFileName(base), dat);  // same date
  // One minute older is enough for the .CSV file to win; on equal times the .Dat file did.
  setTime(dat, when.addSecs(-60));
  EXPECT_EQ(t.ResolveFileName(base), csv);  // the .Dat file is older
  QFile::remove(csv);
  // With its rival gone the .Dat file is chosen whatever its age.
  EXPECT_EQ(t.ResolveFileName(base), dat);
  // A point in a folder name is no extension.
  EXPECT_EQ(t.ResolveFileName(QStringLiteral("/a.b/base")), QStringLiteral("/a.b/base_Lanes.Dat"));
}

TEST_F(Table, FileNamesRecordSlots) {
  TUtdfFileNamesRecord names = DefaultUtdfFileNames();
  EXPECT_EQ(UtdfFileNameSlot(names, UtdfLayoutSlot), QStringLiteral("Layout.CSV"));
  // A name of 300 characters is cut to the 260 a slot holds. The check on the phasing slot shows
  // that the long name did not run over into it.
  SetUtdfFileNameSlot(names, UtdfTimingSlot, QString(300, u'a'));
  EXPECT_EQ(UtdfFileNameSlot(names, UtdfTimingSlot).size(), 260);  // a full slot has no terminator
  EXPECT_EQ(UtdfFileNameSlot(names, UtdfPhasingSlot), QStringLiteral("Phasing.CSV"));
  TUtdfTimingsTable t(exchange);
  // With an empty slot the name is derived from the base name, and as neither file exists there
  // the choice falls on .Dat.
  SetUtdfFileNameSlot(names, UtdfTimingSlot, QString());
  EXPECT_TRUE(t.GetInputFileName(QStringLiteral("/tmp/none/Net.txt"), names).endsWith(QLatin1String("Net_Timing.Dat")));
  const QString out = t.GetOutputFileName(QStringLiteral("/tmp/none/Net.txt"), names);
  // Asking for an output name also changes the record: the slot now holds the name returned.
  EXPECT_EQ(UtdfFileNameSlot(names, UtdfTimingSlot), out);
}

TEST_F(Table, CommaCellsKeepTextSpacesTrimNumbersAndDropQuotes) {
  ProbeTable t(exchange);
  // The header leaves out Dist, so the table knows that column but has no place for it in these
  // lines.
  t.ParseHeaderLine(QStringLiteral("IntID,Name,Value"));
  const QString line = QStringLiteral("7, Main St , 12 ,");
  // Both blanks around the text are kept, while the number in the next cell is read without its
  // blanks.
  EXPECT_EQ(t.ReadTextCell(line, t.Columns[t.name]), QStringLiteral(" Main St "));
  EXPECT_EQ(t.ReadNumberCell(line, t.Columns[t.value]).value, 12);
  EXPECT_EQ(t.ReadTextCell(QStringLiteral("7,'Elm',1"), t.Columns[t.name]), QStringLiteral("Elm"));
  EXPECT_EQ(t.ReadTextCell(QStringLiteral("7,\"Elm\",1"), t.Columns[t.name]), QStringLiteral("Elm"));
  // Quoted cells written by the combined writer: commas and doubled quotes inside.
  const QString quoted = QStringLiteral("7,\"Main St, \"\"Old\"\" Rd\",3");
  // The comma inside the quotes does not end the cell and each doubled quote becomes one. The
  // Value cell after it must then still be found, which a plain split at commas would get wrong.
  EXPECT_EQ(t.ReadTextCell(quoted, t.Columns[t.name]), QStringLiteral("Main St, \"Old\" Rd"));
  EXPECT_EQ(t.ReadNumberCell(quoted, t.Columns[t.value]).value, 3);
  // An unclosed quote is no quoting.
  EXPECT_EQ(t.ReadTextCell(QStringLiteral("7,\"Elm,2"), t.Columns[t.name]), QStringLiteral("Elm"));
  // The column the header lacks reads 0 and empty text; a missing cell reads missing.
  EXPECT_EQ(t.ReadNumberCell(line, t.Columns[t.dist]).value, 0);
  EXPECT_TRUE(UtdfIsMissing(t.ReadNumberCell(QStringLiteral("7,x"), t.Columns[t.value]).value));
  EXPECT_TRUE(t.ReadTextCell(line, t.Columns[t.dist]).isEmpty());
}

TEST_F(Table, EmptyCellsLeaveSinglesButStoreZeroInWholeNumbers) {
  ProbeTable t(exchange);
  t.ParseHeaderLine(QStringLiteral("IntID,Name,Value,Dist"));
  float single = 5;
  // The return value tells whether a number was stored. Here the cell is empty, so the result is
  // false and the 5 stays.
  EXPECT_FALSE(t.ReadSingleCell(QStringLiteral("1,a,,"), t.Columns[t.value], false, 0, single));
  EXPECT_EQ(single, 5);
  EXPECT_EQ(t.ReadIntegerCell(QStringLiteral("1,a,,"), t.Columns[t.value]), 0);
  // A negative number becomes 0 in a byte cell without an error, while a number above 255 raises.
  EXPECT_EQ(t.ReadByteCell(QStringLiteral("1,a,-3,"), t.Columns[t.value]), 0);
  EXPECT_EQ(t.ReadIntegerCell(QStringLiteral("1,a,6.5,"), t.Columns[t.value]), 6);  // half to even
  EXPECT_EQ(t.ReadIntegerCell(QStringLiteral("1,a,7.5,"), t.Columns[t.value]), 8);
  // Keep: the first non-zero value wins.
  single = 400;
  // The third argument asks to keep a value that is already there: 400 is not zero, so the 380 in
  // the cell is ignored. The factor 0 means no unit conversion.
  t.ReadSingleCell(QStringLiteral("1,a,380,"), t.Columns[t.value], true, 0, single);
  EXPECT_EQ(single, 400);
  // A mark anywhere in a number cell.
  const UtdfNumberCell marked = t.ReadNumberCell(QStringLiteral("1,a,*1800,"), t.Columns[t.value]);
  EXPECT_TRUE(marked.marked);
  EXPECT_EQ(marked.value, 1800);
}

TEST_F(Table, BadNumbersRaiseAndOutOfRangeWholeNumbersToo) {
  ProbeTable t(exchange);
  t.ParseHeaderLine(QStringLiteral("IntID,Name,Value"));
  // The first four cells are no numbers to the parser. That includes 1e39, which a double could
  // hold but a float could not. The last, 3e9, parses, but is above the 2147483647 of a 32-bit
  // integer and so gets a message of its own.
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"1,a,12x", "Invalid character \"12x\".\r\nCannot convert to number."},
      {"1,a,1;5", "Invalid character \"1;5\".\r\nCannot convert to number."},
      {"1,a,inf", "Invalid character \"inf\".\r\nCannot convert to number."},
      {"1,a,1e39", "Invalid character \"1e39\".\r\nCannot convert to number."},
      {"1,a,3e9", "The number \"3e9\" is out of range."},
  };
  for (const auto& c : cases) {
    try {
      t.ReadIntegerCell(QString::fromLatin1(c.line), t.Columns[t.value]);
      // Reached only when nothing was raised, so a bad cell that is accepted fails the test
      // instead of passing unnoticed.
      ADD_FAILURE() << c.line;
    } catch (const EColumnInvalid& e) {
      EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
    }
  }
  EXPECT_THROW(t.ReadByteCell(QStringLiteral("1,a,256"), t.Columns[t.value]), EColumnInvalid);
  EXPECT_EQ(t.ReadByteCell(QStringLiteral("1,a,255"), t.Columns[t.value]), 255);
}

// Repeatable pseudo-random numbers for the sweeps below.
struct XorShift64 {
  // Must not start at zero: shifts and exclusive ors of zero give zero again, and each number
  // would be 0. The tests below set fixed seeds, so a failing case comes back on the next run.
  uint64_t state;
  // Advances the state by three shift steps and returns the new state in full; callers cut it down
  // with a remainder.
  uint64_t operator()() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

// The number reader's own path for plain decimals against the general
// parser: the same cells accepted, bit-identical values.
TEST(UtdfNumbers, PlainDecimalsParseBitForBitAsTheGeneralParser) {
  std::vector<QString> cells;
  // Chosen around the limits of a short path for plain decimals: lone signs and points, doubled
  // signs, exponents, more than fifteen digits, integers beyond 2 to the power 53, and Latin-1
  // characters such as a superscript two that are no ASCII digits.
  for (const char* c :
       {"0", "-0", "+0", "00", "-0.0", "5.", ".5", "+.5", "-.5", ".", "+", "-", "", " 1", "1 ", "1,5", "1.2.3", "1e3",
        "1E-2", "-2.5e+2", "inf", "nan", "0x10", "+-1", "--1", "1-", "12x", "x12", "0.1", "0.2", "0.3", "1.1", "2.675",
        "0.92", "1770.0", "-3.4e38", "340282350000000000000000000000000000000", "999999999999999",
        "9999999999999999", "123456789012345.", ".123456789012345", "1234567890.12345", "0.000000000000001",
        "0.0000000000000001", "000000000000001.5", "4503599627370497", "9007199254740993", "1\xB2", "\xBD"})
    cells.push_back(QString::fromLatin1(c));
  cells.push_back(QString(200, u'7'));
  // 128 characters long, yet its value is just 1.
  cells.push_back(QStringLiteral("1.") + QString(126, u'0'));
  cells.push_back(QString(QChar(u'\u0661')));  // an Arabic-Indic digit
  // Every spelling of a sign, up to fifteen digits and a point anywhere.
  XorShift64 next{88172645463325252ull};
  for (int i = 0; i < 20000; ++i) {
    QString c;
    const uint64_t r = next();
    // The two sign tests are independent, so both can hold: r = 16 leaves 1 after division by 3
    // and 2 after division by 7, which gives the invalid start -+.
    if (r % 3 == 1) c += u'-';
    if (r % 7 == 2) c += u'+';
    // Gives 0 to 17 digits, so some cells go past fifteen.
    const int digits = int(next() % 18);
    // Lies between -1 and the number of digits: -1 means no point, 0 a leading one. With three
    // digits the values are -1 to 3, and 3 puts the point after the last digit, which the line
    // after the loop takes care of.
    const int point = int(next() % (digits + 2)) - 1;
    for (int k = 0; k < digits; ++k) {
      if (k == point) c += u'.';
      c += QChar(u'0' + char16_t(next() % 10));
    }
    // The loop does not reach a point behind the last digit, so it is added here. Cells without
    // digits get one more often, to try a lone point or a sign with a point.
    if (point == digits || (digits == 0 && r % 5 == 0)) c += u'.';
    cells.push_back(c);
  }
  for (const QString& c : cells) {
    // Both results start from the same number, and they are compared only for cells that the
    // general parser accepts.
    double general = -7, ours = -7;
    const bool expected = ParsePointNumber(c, general);
    ASSERT_EQ(ParseUtdfNumber(c, ours), expected) << c.toStdString();
    if (expected) {
      // Comparing bytes tells -0.0 from 0.0, which == takes for equal.
      EXPECT_EQ(std::memcmp(&general, &ours, sizeof general), 0) << c.toStdString() << " " << general << " " << ours;
    }
  }
}

// The writer's own digits for up to three decimals against the general
// formatter, on values that round either way, negative zero and the limits.
TEST(UtdfNumbers, FormattedDecimalsMatchTheGeneralFormatter) {
  // Has ties such as 0.5 and 2.5, decimals that a double cannot hold exactly such as 1.005, and
  // numbers on both sides of 1e12: 999999999999.6 rounds up to it when written without decimals.
  std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1.5, 2.5, -2.5, 0.05, 0.15, 0.25, 0.35, 2.675, 1.005, 1.0005,
                                -0.004, -0.0049, 36.99, 99.95, 0.92, 1770.0, 999999999999.4, 999999999999.6,
                                -999999999999.6, 1e12, -1e12, 1e15, 3.4e38, -3.4e38, 4503599627370495.5};
  XorShift64 next{0x9E3779B97F4A7C15ull};
  for (int i = 0; i < 20000; ++i) {
    // The exponent runs from -3 to 10, so the numbers lie below 1e10 before the sign is chosen.
    const double magnitude = std::pow(10.0, double(next() % 14) - 3);
    double v = double(next() % 1000000) / 1000000.0 * magnitude;
    if (next() % 2) v = -v;
    // In about one case of four the number is rounded to three decimals and 0.0005 is added:
    // 1.2344 becomes 1.234 and then 1.2345, close to a tie for the third decimal.
    if (next() % 4 == 0) v = std::nearbyint(v * 1000) / 1000 + 0.0005;  // a half on the last digit
    values.push_back(v);
  }
  for (double v : values)
    for (int d = 0; d <= 3; ++d)
      ASSERT_EQ(FormatUtdfNumber(v, d), QString::number(RoundTo(v, d) + 0.0, 'f', d)) << v << " " << d;
}

// Number cells as rows give them: blanks, marks, signs, exponents, commas,
// letters and very long cells, with the value, mark, point and message read.
TEST_F(Table, NumberCellsReadAsTheirTextSays) {
  ProbeTable t(exchange);
  t.ParseHeaderLine(QStringLiteral("IntID,Name,Value"));
  const double missing = UtdfMissingValue;
  // Long enough to try a cell beyond any usual length. It is refused, and the message has to quote
  // all 140 digits.
  const QString longDigits(140, u'9');
  const struct {
    QString line;
    double value;
    bool marked;
    bool point;
    QString message;  // empty: read without error
  } cases[] = {
      {QStringLiteral("1,a,12"), 12, false, false, {}},
      {QStringLiteral("1,a,  12.50 "), 12.5, false, true, {}},
      {QStringLiteral("1,a,\t-3\t"), -3, false, false, {}},
      {QStringLiteral("1,a,+4."), 4, false, true, {}},
      {QStringLiteral("1,a,-.25"), -0.25, false, true, {}},
      {QStringLiteral("1,a,1e2"), 100, false, false, {}},
      {QStringLiteral("1,a,2.5E-1"), 0.25, false, true, {}},
      {QStringLiteral("1,a,*1800"), 1800, true, false, {}},
      {QStringLiteral("1,a,18.5*"), 18.5, true, true, {}},
      {QStringLiteral("1,a, * 7 "), 7, true, false, {}},
      {QStringLiteral("1,a,\"1,5\""), 0, false, false, QStringLiteral("Invalid character \"1,5\".\r\nCannot convert to number.")},
      {QStringLiteral("1,a,\" 6 \""), 6, false, false, {}},
      {QStringLiteral("1,a,"), missing, false, false, {}},
      {QStringLiteral("1,a,   "), missing, false, false, {}},
      {QStringLiteral("1,a,*"), missing, true, false, {}},
      {QStringLiteral("1,a"), missing, false, false, {}},
      {QStringLiteral("1,a,1 2"), 0, false, false, QStringLiteral("Invalid character \"1 2\".\r\nCannot convert to number.")},
      {QStringLiteral("1,a,**3"), 0, true, false, QStringLiteral("Invalid character \"**3\".\r\nCannot convert to number.")},
      {QStringLiteral("1,a,-"), 0, false, false, QStringLiteral("Invalid character \"-\".\r\nCannot convert to number.")},
      {QStringLiteral("1,a,."), 0, false, true, QStringLiteral("Invalid character \".\".\r\nCannot convert to number.")},
      {QStringLiteral("1,a,1.2.3"), 0, false, true, QStringLiteral("Invalid character \"1.2.3\".\r\nCannot convert to number.")},
      {QStringLiteral("1,a,abc"), 0, false, false, QStringLiteral("Invalid character \"abc\".\r\nCannot convert to number.")},
      {QStringLiteral("1,a,") + longDigits, 0, false, false,
       QStringLiteral("Invalid character \"%1\".\r\nCannot convert to number.").arg(longDigits)},
      {QStringLiteral("1,a,0.") + QString(100, u'0') + u'1', 1e-101, false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    // One body serves both kinds of case. If a message is expected but nothing is raised, the
    // first check fails; if the read raises, only the message is compared and the other columns of
    // the case are not looked at.
    try {
      const UtdfNumberCell r = t.ReadNumberCell(c.line, t.Columns[t.value]);
      EXPECT_TRUE(c.message.isEmpty());
      EXPECT_EQ(r.value, c.value);
      EXPECT_EQ(r.marked, c.marked);
      EXPECT_EQ(r.hasDecimalPoint, c.point);
    } catch (const EColumnInvalid& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST_F(Table, LengthCellsConvertByFormAndMetricFlag) {
  ProbeTable t(exchange);
  t.ParseHeaderLine(QStringLiteral("IntID,Name,Value,Dist"));
  float field = 0;
  // Separate form: a decimal point switches to metres for the whole import.
  exchange.UtdfCombinedFormat = false;
  // 120.5 m divided by 0.3048 is 395.34 ft. The point in the cell switches the whole exchange to
  // metric, not this cell alone.
  t.ReadSingleCell(QStringLiteral("1,a,1,120.5"), t.Columns[t.dist], false, UtdfLengthFactor, field);
  EXPECT_TRUE(exchange.UtdfMetric);
  EXPECT_NEAR(field, 395.34, 0.01);
  // This cell has no decimal point but is converted as well, since the flag set by the cell before
  // still holds: 100 m is 328.08 ft.
  t.ReadSingleCell(QStringLiteral("1,a,1,100"), t.Columns[t.dist], false, UtdfLengthFactor, field);
  EXPECT_NEAR(field, 328.08, 0.01);
  // Combined form: only the network's Metric flag converts.
  exchange.UtdfCombinedFormat = true;
  exchange.UtdfMetric = false;
  // The same cell as in the separate form, but here the point has no effect and the number is
  // taken as it stands.
  t.ReadSingleCell(QStringLiteral("1,a,1,120.5"), t.Columns[t.dist], false, UtdfLengthFactor, field);
  EXPECT_FLOAT_EQ(field, 120.5f);
  EXPECT_FALSE(exchange.UtdfMetric);
  exchange.UtdfMetric = true;
  t.ReadSingleCell(QStringLiteral("1,a,1,30.48"), t.Columns[t.dist], false, UtdfLengthFactor, field);
  EXPECT_NEAR(field, 100, 1e-4);
}

TEST_F(Table, FixedWidthHeaderPlacesColumnsAndMeasuresUnsetWidths) {
  ProbeTable t(exchange);
  t.FixedWidth = true;
  // Dist has no width of its own: measured from the header (8 here).
  t.ParseHeaderLine(QStringLiteral("IntID   Name Value   Dist   "));
  // Positions count from 1 and come from the order of the header words and the columns' own
  // widths, not from where the words stand: IntID takes 5, so Name is at 6; Name takes 8, so Value
  // is at 14; Value takes 6, so Dist is at 20. In the header text Name stands at 9.
  EXPECT_EQ(t.Columns[0].Position, 1);
  EXPECT_EQ(t.Columns[t.name].Position, 6);
  EXPECT_EQ(t.Columns[t.value].Position, 14);
  EXPECT_EQ(t.Columns[t.dist].Position, 20);
  // The word and the three blanks after it make 7 characters. The sign is dropped for the
  // comparison because a negative width marks a measured column.
  EXPECT_EQ(std::abs(t.Columns[t.dist].Width), 7);
  // Laid out by those positions: the id in 1 to 5, Elm from 6, 42 ending at 19 and 12.5 ending at
  // 26.
  const QString row = QStringLiteral("   12Elm         42   12.5");
  EXPECT_EQ(t.ReadTextCell(row, t.Columns[t.name]), QStringLiteral("Elm"));
  EXPECT_EQ(t.ReadNumberCell(row, t.Columns[t.value]).value, 42);
  EXPECT_EQ(t.ReadNumberCell(row, t.Columns[t.dist]).value, 12.5);
  // A short line: the number is missing, the text is empty.
  EXPECT_TRUE(UtdfIsMissing(t.ReadNumberCell(QStringLiteral("   12Elm"), t.Columns[t.value]).value));
  EXPECT_TRUE(t.ReadTextCell(QStringLiteral("   12"), t.Columns[t.name]).isEmpty());
  try {
    t.ReadNumberCell(QStringLiteral("   12Elm         4x"), t.Columns[t.value]);
    ADD_FAILURE();
  } catch (const EColumnInvalid& e) {
    // The message quotes the whole six-character cell with its leading blanks, whereas comma cells
    // are quoted without them.
    EXPECT_EQ(e.message(), QStringLiteral("Invalid character \"    4x\".\r\nCannot convert to number."));
  }
  // A header word named twice: the earlier takes no room.
  t.ParseHeaderLine(QStringLiteral("Name IntID Name Value"));
  // Only the later Name counts. Had the first one kept its 8 characters, IntID would start at 9
  // and not at 1.
  EXPECT_EQ(t.Columns[0].Position, 1);
  EXPECT_EQ(t.Columns[t.name].Position, 6);
  EXPECT_EQ(t.Columns[t.value].Position, 14);
}

TEST_F(Table, ReadsSeveralTablesOfOneFileAndSkipsOneSeparatorLine) {
  QTemporaryDir dir;
  // A blank line ends the first table, and the second starts with a title and a header of its own,
  // which has no Value column. The ===== line under the first header is skipped without becoming a
  // row.
  const QString path = writeTempFile(dir.path(), QStringLiteral("x_Probe.csv"),
                                     "Probe Data\r\nIntID,Name,Value\r\n=====\r\n1,a,10\r\n2,b,20\r\n\r\n"
                                     "Second\r\nIntID,Name\r\n3,c\r\n=\r\n==\r\n");
  ProbeTable t(exchange);
  EXPECT_THROW(t.ReadFromFile(path), EColumnInvalid);  // "==" after "=" is a row
  // Rows read before the error are kept, and those of both tables are in the same list.
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[0].id, 1);
  EXPECT_EQ(t.rows[2].id, 3);
  EXPECT_EQ(t.rows[2].name, QStringLiteral("c"));
  // Reading a row creates its node, so three ids give three nodes in an exchange that had none.
  EXPECT_EQ(exchange.UtdfNodeList.size(), 3u);
}

TEST_F(Table, ReadErrorsNameTheFileAndLine) {
  QTemporaryDir dir;
  const QString path =
      writeTempFile(dir.path(), QStringLiteral("bad.CSV"), "Probe Data\r\nIntID,Name,Value\r\n1,a,1\r\n2,b,x\r\n");
  ProbeTable t(exchange);
  try {
    t.ReadFromFile(path);
    FAIL();
  } catch (const EColumnInvalid& e) {
    // The cell's own message comes first and ReadFromFile adds the place. Lines are counted from
    // the top of the file, title and header included, so the second data row is number 4.
    EXPECT_EQ(e.message(), QStringLiteral("Invalid character \"x\".\r\nCannot convert to number.\r\nin line 4 of "
                                          "the UTDF file\r\n\t\"%1\"")
                               .arg(path));
  }
  // The row before the bad one stays; an import that fails is not undone.
  EXPECT_EQ(t.rows.size(), 1u);
}

TEST_F(Table, MissingFilesAreReportedAndSkipped) {
  ScriptedPrompts prompts;
  ProbeTable t(exchange);
  // An empty name is skipped in silence, while a name that leads to no file produces one message
  // and no exception.
  t.ReadFromFile(QString());
  EXPECT_TRUE(prompts.requests().isEmpty());
  t.ReadFromFile(QStringLiteral("/nonexistent/x_Probe.CSV"));
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].text,
            QStringLiteral("Cannot find the UTDF file\r\n\t\"/nonexistent/x_Probe.CSV\"\r\nSkipping file."));
  EXPECT_EQ(prompts.requests()[0].helpContext, 147);
  EXPECT_EQ(prompts.requests()[0].buttons, PbOk | PbHelp);
}

TEST_F(Table, NumberCellsWritten) {
  ProbeTable t(exchange);
  exchange.UtdfCombinedFormat = true;
  // The writer works on a column made by hand, so width and position are known here and do not
  // depend on a header.
  TUTDFColumnRecord col;
  col.Position = 1;
  col.Width = 5;
  // A width of 5 decides the fixed-width cases. The mark is put before the digits if there is
  // room: 180 gives a blank, the mark and the digits, 1800 fills the cell with its mark, and 18000
  // needs all five places and loses it.
  const struct {
    bool fixed;
    double factor;
    uint8_t flags;
    UtdfDecimals rule;
    double value;
    const char* text;
  } cases[] = {
      {false, 0, 0, UtdfOneIfFraction, 12.3, "12.3,"},
      {false, 0, 0, UtdfOneIfFraction, 12.02, "12,"},
      {false, 0, 0, UtdfOneIfFraction, -12.3, "-12.3,"},
      {false, 0, 0, UtdfWhole, 12.3, "12,"},
      {false, 0, 0, UtdfWhole, -0.2, "0,"},
      {false, 0, 0, UtdfOneDecimal, 12, "12.0,"},
      {false, 0, 0, UtdfTwoDecimals, 0.92f, "0.92,"},
      {false, 0, UtdfMarked, UtdfWhole, 1800, "*1800,"},
      {true, 0, UtdfMarked, UtdfWhole, 1800, "*1800"},
      {true, 0, UtdfMarked, UtdfWhole, 18000, "18000"},
      {true, 0, UtdfMarked, UtdfWhole, 180, " *180"},
      {true, 0, 0, UtdfWhole, 7, "    7"},
      {false, 0, UtdfBlankWhenZero, UtdfWhole, 0, ","},
      {true, 0, UtdfBlankWhenZero, UtdfWhole, 0, "     "},
      {false, 0, 0, UtdfWhole, 0, "0,"},
      {false, 0, UtdfCoordinate, UtdfWhole, -111.5, "-111.500000000,"},
      // Too wide for the fixed-width column: the decimals go, then the
      // number, rather than shift the cells after it.
      {true, 0, 0, UtdfOneDecimal, 1009, " 1009"},
      {true, 0, 0, UtdfOneDecimal, -123.45, " -123"},
      {true, 0, 0, UtdfWhole, 123456, "     "},
      {true, 0, UtdfMarked, UtdfOneDecimal, 1800, "*1800"},
      {false, 0, 0, UtdfOneDecimal, 123456, "123456.0,"},
  };
  for (const auto& c : cases) {
    // The writer looks at this flag for each cell, so one table can serve both forms.
    t.FixedWidth = c.fixed;
    QStringList cells;
    t.WriteNumberCell(cells, col, c.factor, c.flags, c.rule, c.value);
    EXPECT_EQ(cells.join(QString()), QString::fromLatin1(c.text)) << c.value;
  }
  // Missing values are not written; metric output multiplies.
  QStringList cells;
  // A missing value adds nothing to the list, not even a comma. That differs from a blank for
  // zero, which still takes its place in the row.
  t.WriteNumberCell(cells, col, 0, 0, UtdfWhole, UtdfMissingValue);
  EXPECT_TRUE(cells.isEmpty());
  exchange.UtdfMetric = true;
  t.FixedWidth = false;
  // 1000 ft times 0.3048 is 304.8 m: output multiplies by the factor where reading divides by it.
  t.WriteNumberCell(cells, col, UtdfLengthFactor, 0, UtdfOneDecimal, 1000);
  EXPECT_EQ(cells.join(QString()), QStringLiteral("304.8,"));
}

// Rule 1 keeps one decimal when the value written with one decimal has a
// fraction, for negative values as for positive ones: 36.96 is "37", so that
// the file reads back to the cell it wrote (0.05 rounds half to even).
TEST_F(Table, OneDecimalWhenTheFractionCountsWhateverTheSign) {
  ProbeTable t(exchange);
  TUTDFColumnRecord col;
  col.Position = 1;
  col.Width = 5;
  const struct {
    double value;
    const char* text;
  } cases[] = {{0.04, "0"},   {-0.04, "0"},   {0.05, "0"},    {-0.05, "0"},   {0.06, "0.1"},  {1.5, "1.5"},
               {-1.5, "-1.5"}, {2.9, "2.9"},  {-2.9, "-2.9"}, {-5.3, "-5.3"}, {-3, "-3"},     {4, "4"},
               {-1.96, "-2"},  {36.96, "37"}, {36.94, "36.9"}};
  // Both forms must agree on the digits; they differ only in blanks in front or a comma behind.
  // For example -1.96 is -2.0 with one decimal, has no fraction left and is written as -2.
  for (const auto& c : cases)
    for (bool fixed : {false, true}) {
      t.FixedWidth = fixed;
      QStringList cells;
      t.WriteNumberCell(cells, col, 0, 0, UtdfOneIfFraction, c.value);
      const QString text = QString::fromLatin1(c.text);
      EXPECT_EQ(cells.join(QString()), fixed ? text.rightJustified(5) : text + u',') << c.value << " fixed " << fixed;
    }
}

TEST_F(Table, FixedWidthCoordinatesFitTheirColumn) {
  ProbeTable t(exchange);
  t.FixedWidth = true;
  TUTDFColumnRecord col;
  // The column starts at the third character, so two entries fill the space before it and the
  // number is the third entry of the list.
  col.Position = 3;
  col.Width = 10;
  // The decimals shrink until the text fits ten characters: 34.86451234 keeps seven, -111.76543219
  // keeps five. Shorter numbers are filled up with zeros to the full width.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {34.86451234, "34.8645123"},
      {-111.76543219, "-111.76543"},
      {5.5, "5.50000000"},
      {-1.25, "-1.2500000"},
      {0, "0.00000000"},
      {12345678901.0, "          "},  // does not fit: left blank
  };
  for (const auto& c : cases) {
    QStringList cells;
    t.WriteNumberCell(cells, col, 0, UtdfCoordinate, UtdfWhole, c.value);
    ASSERT_EQ(cells.size(), 3);
    EXPECT_EQ(cells[2], QString::fromLatin1(c.text)) << c.value;
    EXPECT_EQ(cells[2].size(), 10);
  }
}

TEST_F(Table, CodeCells) {
  ProbeTable t(exchange);
  TUTDFColumnRecord col;
  col.Position = 1;
  col.Width = 5;
  // Zero bytes are left out, so 1, 0, 3 is 13, but four zeros give a single 0. Values from 10 on
  // become letters, 10 an A and 34 a Y, while 35 is left out. Sign 1 puts a plus in front and sign
  // 2 a minus.
  const struct {
    int sign;
    UtdfPhaseBytes bytes;
    const char* text;
  } writes[] = {
      {0, {1, 1, 2, 0}, "112"}, {0, {1, 0, 3, 0}, "13"}, {0, {0, 0, 0, 0}, "0"},
      {1, {2, 0, 0, 0}, "+2"},  {2, {2, 6, 0, 0}, "-26"}, {0, {10, 34, 35, 1}, "AY1"},
  };
  for (const auto& w : writes) {
    QStringList cells;
    t.WriteCodeCell(cells, col, w.sign, w.bytes);
    EXPECT_EQ(cells.join(QString()), QString::fromLatin1(w.text) + u',');
  }
  t.ParseHeaderLine(QStringLiteral("IntID,Name"));
  // The sign may stand before or after the digits, and letters may be small. Four bytes are asked
  // for, so the 9 at the end of 1b2x9 is dropped.
  const struct {
    const char* cell;
    int sign;
    UtdfPhaseBytes bytes;
  } reads[] = {
      {"21-", 2, {2, 1, 0, 0}}, {"12A", 0, {1, 2, 10, 0}}, {"+26", 1, {2, 6, 0, 0}},
      {"-3", 2, {3, 0, 0, 0}},  {"1b2x9", 0, {1, 11, 2, 33}}, {"", 0, {0, 0, 0, 0}},
  };
  for (const auto& r : reads) {
    // Filled with nines so that bytes the cell does not supply are seen to be set to zero, for the
    // empty cell too.
    UtdfPhaseBytes bytes{9, 9, 9, 9};
    EXPECT_EQ(t.ReadCodeCell(QStringLiteral("1,") + QString::fromLatin1(r.cell), t.Columns[t.name], bytes.data(), 4),
              r.sign);
    EXPECT_EQ(bytes, r.bytes) << r.cell;
  }
}

TEST_F(Table, DatesAreMonthDayYearOrYearFirst) {
  ScriptedPrompts prompts;
  ProbeTable t(exchange);
  // Passed to each call and set by the first failure, after which further bad dates fall back on
  // the default without another message.
  bool shown = false;
  EXPECT_DOUBLE_EQ(t.ReadDateCell(QStringLiteral("03/15/2008"), 1, shown), UtdfDateTimeFromParts(2008, 3, 15));
  EXPECT_DOUBLE_EQ(t.ReadDateCell(QStringLiteral("2008-03-15"), 1, shown), UtdfDateTimeFromParts(2008, 3, 15));
  // Two-digit years are placed in a century: 08 is 2008 and, in the next check, 99 is 1999.
  EXPECT_DOUBLE_EQ(t.ReadDateCell(QStringLiteral("3.15.08"), 1, shown), UtdfDateTimeFromParts(2008, 3, 15));
  EXPECT_DOUBLE_EQ(t.ReadDateCell(QStringLiteral("12/31/99"), 1, shown), UtdfDateTimeFromParts(1999, 12, 31));
  EXPECT_FALSE(shown);
  // There is no month 15, and the day and month are not swapped to make it fit. The call returns
  // the default it was given, here 7.
  EXPECT_DOUBLE_EQ(t.ReadDateCell(QStringLiteral("15/03/2008"), 7, shown), 7);
  EXPECT_DOUBLE_EQ(t.ReadDateCell(QStringLiteral("garbage"), 8, shown), 8);
  EXPECT_TRUE(shown);
  ASSERT_EQ(prompts.requests().size(), 1);  // one message per reading
  EXPECT_EQ(prompts.requests()[0].text, QStringLiteral("'15/03/2008' is not a valid date"));
  EXPECT_EQ(prompts.requests()[0].kind, PromptKind::Error);
}

TEST_F(Table, NumberAtPosition) {
  // Positions count from 1, so 10 is the blank after the colon, and blanks before the digits are
  // skipped. A letter at the position or a position past the end gives 0, and a number too large
  // for 32 bits stops at the largest one.
  EXPECT_EQ(TUtdfBasicTable::NumberAtPosition(QStringLiteral("Duration:  15 min"), 10), 15);
  EXPECT_EQ(TUtdfBasicTable::NumberAtPosition(QStringLiteral("15 Minute Counts"), 1), 15);
  EXPECT_EQ(TUtdfBasicTable::NumberAtPosition(QStringLiteral("x15"), 1), 0);
  EXPECT_EQ(TUtdfBasicTable::NumberAtPosition(QStringLiteral("ab"), 9), 0);
  EXPECT_EQ(TUtdfBasicTable::NumberAtPosition(QStringLiteral("99999999999999"), 1), INT32_MAX);
}

TEST_F(Table, OverwriteQuestionWithYesToAll) {
  QTemporaryDir dir;
  const QString a = writeTempFile(dir.path(), QStringLiteral("a_Probe.CSV"), "old");
  const QString b = writeTempFile(dir.path(), QStringLiteral("b_Probe.CSV"), "old");
  const QString c = writeTempFile(dir.path(), QStringLiteral("c_Probe.CSV"), "old");
  node(4).Layout.IntName = QStringLiteral("Elm");
  ScriptedPrompts prompts;
  // The answers are used up in order: No for the first file, Yes to all for the second. None is
  // left for the third, which must not ask.
  prompts.answers({PbNo, PbYesToAll});
  exchange.UtdfCombinedFormat = false;
  ProbeTable t(exchange);
  // Passed by reference and shared by the three writes. No leaves it true, and Yes to all sets it
  // to false, which also lets the third file be replaced without a question.
  bool ask = true;
  EXPECT_FALSE(t.WriteToFile(a, ask));
  EXPECT_EQ(readFile(a), QByteArray("old"));
  EXPECT_TRUE(ask);
  EXPECT_TRUE(t.WriteToFile(b, ask));
  EXPECT_FALSE(ask);
  EXPECT_TRUE(t.WriteToFile(c, ask));
  ASSERT_EQ(prompts.requests().size(), 2);
  EXPECT_EQ(prompts.requests()[0].text,
            QStringLiteral("The UTDF file\r\n\t\"%1\"\r\nalready exists.\r\nOverwrite existing file?").arg(a));
  EXPECT_EQ(prompts.requests()[0].buttons, PbYes | PbNo | PbYesToAll | PbHelp);
  EXPECT_EQ(prompts.requests()[0].helpContext, 147);
  // In the separate form the header names Value and Dist although no row fills them. The empty
  // cells at the end of the row are dropped, so it stops after the id.
  EXPECT_EQ(readFile(c), QByteArray("Probe Data\r\nName,IntID,Value,Dist\r\nElm,4\r\n"));
}

TEST_F(Table, AFileThatCannotBeCreatedIsReported) {
  ScriptedPrompts prompts;
  ProbeTable t(exchange);
  bool ask = true;
  const QString path = QStringLiteral("/nonexistent-folder/x_Probe.CSV");
  EXPECT_FALSE(t.WriteToFile(path, ask));
  // As no such file exists there is no overwrite question, and the one prompt is the report that
  // it cannot be opened.
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].text, QStringLiteral("Cannot open the UTDF file\r\n\t\"%1\"\r\nThe file may be in "
                                                       "use by another application.\r\nSkipping file.")
                                            .arg(path));
  EXPECT_EQ(prompts.requests()[0].kind, PromptKind::Confirmation);
}

TEST_F(Table, CombinedSectionsDropColumnsNoRowFillsAndQuoteCells) {
  node(1).Layout.IntName = QStringLiteral("Main, \"Old\"");
  // Creates a node without a name, for a row whose first cell is empty.
  node(2);
  ProbeTable t(exchange);
  QStringList lines;
  t.AppendCombinedSections(lines);
  // Value and Dist are gone because neither node has anything in them. Name stays because node 1
  // fills it, so the row of node 2 begins with a comma to keep its id in the second column. The
  // list was empty, so no blank line comes first.
  EXPECT_EQ(lines, QStringList({"[Probe]", "Probe Data", "Name,IntID", "\"Main, \"\"Old\"\"\",1", ",2"}));
  exchange.ClearUtdfNodes();
  QStringList empty{QStringLiteral("x")};
  t.AppendCombinedSections(empty);
  // Without rows there is nothing to judge the columns by, and all of them stay in the header. The
  // list already held a line, so a blank one is put before the section.
  EXPECT_EQ(empty, QStringList({"x", "", "[Probe]", "Probe Data", "Name,IntID,Value,Dist"}));
}

}  // namespace
}  // namespace wl::test
