// The travel-time-and-delay report's pages from runs made from kinematics on
// a straight arterial: every page is well-formed XML, the tables are where
// the runs put them, and the statistic cells match the values worked out
// from the runs' speeds.
#include "gps/kinematicrun.h"
#include "gps/reportfolder.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "gps/ttanddreport.h"
#include "gps/ttanddsettings.h"
#include "model/documentfixture.h"
#include "model/preferences.h"
#include "expressions/reportexpressions.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>
#include <utime.h>
#include <ctime>

namespace wl {
namespace {

using test::KinematicArtery;
using test::KinematicRun;

// A day number with the time as its fraction: .25 is a quarter of a day after midnight.
constexpr double StartDay = 45500.25;
// A heading in radians, clockwise from north: 270 degrees.
constexpr double West = 3 * std::numbers::pi / 2;

// A table of a page: caption text, header symbols and rows (class, cells).
struct Table {
  QString Caption;
  // Collects the text of all th cells of the table, in whichever row they stand. The first one
  // stands over the row labels, so a position here is also the position in a row's cells.
  QStringList Header;
  struct Row {
    QString Class;
    QStringList Cells;
  };
  std::vector<Row> Rows;
  // The cell of a column in the row whose first cell starts with `label`.
  QString cell(const QString& label, const QString& symbol) const {
    // An unknown symbol gives -1, which no row accepts. The first matching row wins, so where a
    // page repeats a label for several intersections this reads the first group. Labels match by
    // their beginning: "Difference" does not find "% Difference".
    const qsizetype column = Header.indexOf(symbol);
    for (const Row& r : Rows)
      if (!r.Cells.isEmpty() && r.Cells[0].startsWith(label) && column >= 0 && column < r.Cells.size())
        return r.Cells[column];
    // Distinct from an empty cell, which returns an empty text. As a number it reads as 0, so a
    // comparison with a real time fails instead of crashing.
    return QStringLiteral("<missing>");
  }
  // Matches the beginning of the first cell, as cell does, so "Average After" also finds "Average
  // After (n=0)".
  bool hasRow(const QString& label) const {
    for (const Row& r : Rows)
      if (!r.Cells.isEmpty() && r.Cells[0].startsWith(label)) return true;
    return false;
  }
};

// Parses a page as XML; fails the test when it is not well-formed.
std::vector<Table> parse(const QString& page) {
  std::vector<Table> tables;
  QXmlStreamReader reader(page);
  int depth = 0;
  Table* table = nullptr;
  bool inCaption = false, inHeader = false;
  Table::Row* row = nullptr;
  QString text;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      const auto name = reader.name();
      if (name == QLatin1String("table")) {
        tables.emplace_back();
        // Points into the vector, so it holds only until the next table is added. It is renewed
        // there and cleared at the closing tag.
        table = &tables.back();
        ++depth;
      } else if (table && name == QLatin1String("caption")) {
        inCaption = true;
      } else if (table && name == QLatin1String("tr")) {
        inHeader = false;
        // The row is stored at its opening tag, while the class attribute is at hand, and filled
        // as its cells close.
        table->Rows.push_back({reader.attributes().value(QLatin1String("class")).toString(), {}});
        row = &table->Rows.back();
      } else if (table && (name == QLatin1String("td") || name == QLatin1String("th"))) {
        // Cleared when a cell opens and not at inner tags, so text broken up by markup inside a
        // cell is joined into one.
        text.clear();
        inHeader = name == QLatin1String("th");
      }
    } else if (reader.isCharacters()) {
      if (inCaption) table->Caption += reader.text();
      text += reader.text();
    } else if (reader.isEndElement()) {
      const auto name = reader.name();
      if (name == QLatin1String("caption")) inCaption = false;
      // Cells are taken at their closing tag, when their text is complete. A th goes to the
      // table's header and a td to the current row.
      if (table && (name == QLatin1String("td") || name == QLatin1String("th")) && row) {
        if (inHeader)
          table->Header << text;
        else
          row->Cells << text;
        text.clear();
      }
      if (name == QLatin1String("tr") && table && row) {
        // A row made of th cells alone has no entry in Cells and is dropped again. The number of
        // rows therefore counts data rows only.
        if (row->Cells.isEmpty()) table->Rows.pop_back();
        row = nullptr;
      }
      if (name == QLatin1String("table")) table = nullptr;
    }
  }
  // The reader also reports its end on an error, so the loop finishes on a broken page and the
  // error is looked at here. It is an EXPECT because an ASSERT cannot be used in a function that
  // returns a value.
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString() << " at line " << reader.lineNumber();
  return tables;
}

// Each page is valid XHTML 1.0 Transitional by the DTD of the catalog
// (xmllint with no network); skipped where the tool is missing.
void expectValidXhtml(const TTandDReport& report) {
  const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
  if (xmllint.isEmpty() || !QFile::exists(QStringLiteral("/etc/xml/catalog"))) {
    // Leaves this function only. The caller goes on with its remaining checks, and the test is
    // reported as skipped unless one of them fails.
    GTEST_SKIP() << "xmllint or the XML catalog is missing";
  }
  // Removed with its pages when the function is left, also on a failed ASSERT.
  QTemporaryDir dir;
  for (int k = 0; k < TTandDPageCount; ++k) {
    const QString name = dir.filePath(QStringLiteral("page%1.htm").arg(k));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(report.Pages[k].toUtf8());
    // Closed before the tool starts, so that the whole page is on disk when it is read.
    file.close();
    QProcess lint;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Network access is turned off below, so the DTD has to be found through the local catalog.
    env.insert(QStringLiteral("XML_CATALOG_FILES"), QStringLiteral("/etc/xml/catalog"));
    lint.setProcessEnvironment(env);
    lint.start(xmllint, {QStringLiteral("--valid"), QStringLiteral("--nonet"), QStringLiteral("--noout"), name});
    // Also false when the tool could not be started, so the exit code is read only from a process
    // that has ended.
    ASSERT_TRUE(lint.waitForFinished(60000));
    EXPECT_EQ(lint.exitCode(), 0) << "page " << k << ": " << lint.readAllStandardError().toStdString();
  }
}

class TTandDReportTest : public test::DocumentTest {
protected:
  void SetUp() override {
    test::DocumentTest::SetUp();
    // Made after the base class has set up and released before it tears down, in reverse order.
    artery = std::make_unique<KinematicArtery>();
    artery->Diagram->Caption = QStringLiteral("Main Street");
  }
  void TearDown() override {
    artery.reset();
    test::DocumentTest::TearDown();
  }
  TTripLog* add(const KinematicRun& run, uint8_t type, const char* name = "Run") {
    // The collection gets the sampled run and hands back a pointer. The type is set on the stored
    // log, which is the one the report reads later.
    TTripLog* log = TripLogs().Add(run.sample(artery->Frame, 1.0, StartDay, StartDay, name));
    log->Header.TripType = type;
    runs.push_back(log);
    return log;
  }
  // Eastward through all four intersections at a constant speed.
  TTripLog* east(double mph, uint8_t type = TTNeither) {
    // Starts 300 feet before the first intersection and drives 5100 feet, to 4800. That is 300
    // feet past the last one at 4500, so all four are crossed at full speed.
    return add(KinematicRun(-300, 0, mph).cruiseFeet(5100), type);
  }
  TTripLog* west(double mph, uint8_t type = TTNeither) {
    // The same stretch backwards, from 4800 to -300.
    return add(KinematicRun(4800, 0, mph, West).cruiseFeet(5100), type);
  }
  TTandDReport build() {
    TTandDReportRequest request;
    request.Diagram = artery->Diagram;
    request.Runs = runs;
    // A fixed time, so the pages do not depend on the clock.
    request.Now = QDateTime(QDate(2026, 12, 17), QTime(9, 30));
    return BuildTTandDReport(request);
  }
  // Travel time (s) over the whole artery at a speed.
  static double wholeTime(double mph) { return 4500.0 / (mph * 22.0 / 15.0); }
  // Takes off blanks and a percent sign. Text that is no number gives 0.
  static double number(const QString& cell) { return cell.trimmed().remove(QLatin1Char('%')).toDouble(); }

  std::unique_ptr<KinematicArtery> artery;
  // Plain pointers in the order the runs were added. Each build passes the full list.
  std::vector<TTripLog*> runs;
};

TEST_F(TTandDReportTest, OneForwardRun) {
  east(30);
  const TTandDReport report = build();
  EXPECT_EQ(report.PageCaptions[TPForwardSummary], QStringLiteral("Eastbound Summary"));
  EXPECT_EQ(report.PageCaptions[TPReverseDetails], QStringLiteral("Westbound Details"));
  // The tables are not needed here; parsing fails the test if a page is not well-formed.
  for (const QString& page : report.Pages) parse(page);
  expectValidXhtml(report);
  const auto summary = parse(report.Pages[TPSummary]);
  ASSERT_EQ(summary.size(), 1u) << "one direction: no either-direction table";
  const Table& cumulative = summary[0];
  EXPECT_TRUE(cumulative.Caption.startsWith(QStringLiteral("Cumulative Summary of runs Eastbound from ")));
  EXPECT_TRUE(cumulative.Caption.contains(QStringLiteral("1 Neither-type runs")));
  EXPECT_EQ(cumulative.Header.value(1), QStringLiteral("CTT"));
  // 30 mph are 44 feet per second, so 4500 feet take about 102.3 seconds.
  EXPECT_NEAR(number(cumulative.cell(QStringLiteral("Average Neither (n=1)"), QStringLiteral("CTT"))),
              wholeTime(30), 0.6);
  EXPECT_NEAR(number(cumulative.cell(QStringLiteral("Average Neither (n=1)"), QStringLiteral("CTL"))), 4500, 1);
  EXPECT_FALSE(cumulative.hasRow(QStringLiteral("Difference"))) << "no Before and After runs";

  // The reverse pages hold their head and legend only.
  EXPECT_TRUE(parse(report.Pages[TPReverseSummary]).empty());
  EXPECT_TRUE(parse(report.Pages[TPReverseDetails]).empty());
  EXPECT_TRUE(report.Pages[TPReverseSummary].contains(QStringLiteral("<strong>Legend:</strong>")));
  EXPECT_TRUE(report.Pages[TPReverseSummary].endsWith(QStringLiteral("</body></html>")));

  // The direction summary: one row group per intersection after the first.
  const auto own = parse(report.Pages[TPForwardSummary]);
  ASSERT_EQ(own.size(), 1u);
  // The first group covers one of three equal links: 102.3 / 3 is about 34.1 seconds.
  EXPECT_NEAR(number(own[0].cell(QStringLiteral("Average Neither"), QStringLiteral("TT"))), wholeTime(30) / 3, 0.6);
  // The details: the run's table and its cumulative table.
  const auto details = parse(report.Pages[TPForwardDetails]);
  ASSERT_EQ(details.size(), 2u);
  EXPECT_TRUE(details[0].Caption.contains(QStringLiteral("traveling Eastbound from")));
  // Four intersections have three links between them. The header row is not counted, since parse
  // drops it.
  EXPECT_EQ(details[0].Rows.size(), 3u) << "three links";
  EXPECT_TRUE(report.Pages[TPForwardDetails].contains(QStringLiteral("Cumulative Reports")));
  // The reference for the test that changes one design distance: with the distances untouched
  // there is no warning.
  EXPECT_TRUE(report.DistanceWarnings.isEmpty());
}

TEST_F(TTandDReportTest, BothDirectionsOverTheSameStretchAreSummarisedTogether) {
  east(30);
  west(20);
  const TTandDReport report = build();
  expectValidXhtml(report);
  const auto summary = parse(report.Pages[TPSummary]);
  // One table for each direction, and a third for both together.
  ASSERT_EQ(summary.size(), 3u);
  const Table& either = summary[2];
  EXPECT_TRUE(either.Caption.startsWith(QStringLiteral("Cumulative Summary of all runs, either direction")));
  EXPECT_TRUE(either.Caption.contains(QStringLiteral("2 Neither-type runs")));
  // About 102.3 seconds eastbound and 153.4 westbound, which average to about 127.8.
  EXPECT_NEAR(number(either.cell(QStringLiteral("Average Neither (n=2)"), QStringLiteral("CTT"))),
              (wholeTime(30) + wholeTime(20)) / 2, 0.6);
  EXPECT_TRUE(report.Pages[TPSummary].contains(QStringLiteral("to End of Artery")));
}

TEST_F(TTandDReportTest, BeforeAndAfterStatisticsAndDifferences) {
  // The report reads the application's options when it is built, so they are set before build is
  // called.
  TTandDOptions().StatisticRows = TSRowStandardDeviation | TSRowMedian;
  TTandDOptions().DifferenceRows = TDPercent;
  east(30, TTBefore);
  east(25, TTBefore);
  east(20, TTAfter);
  const TTandDReport report = build();
  const auto summary = parse(report.Pages[TPSummary]);
  ASSERT_EQ(summary.size(), 1u);
  const Table& t = summary[0];
  // About 102.3 and 122.7 seconds before, 153.4 after. The Before mean is 112.5.
  const double b1 = wholeTime(30), b2 = wholeTime(25), a = wholeTime(20);
  const double before = (b1 + b2) / 2;
  const QString ctt = QStringLiteral("CTT");
  EXPECT_NEAR(number(t.cell(QStringLiteral("Average Before (n=2)"), ctt)), before, 0.6);
  // With two values the median is their mean, so both rows show the same number.
  EXPECT_NEAR(number(t.cell(QStringLiteral("Median Before (n=2)"), ctt)), before, 0.6);
  // For two values the sample deviation is their distance divided by the root of 2: 20.45 / 1.414
  // is about 14.5.
  EXPECT_NEAR(number(t.cell(QStringLiteral("Std Dev Before (n=2)"), ctt)), std::fabs(b1 - b2) / std::sqrt(2.0), 0.6);
  EXPECT_NEAR(number(t.cell(QStringLiteral("Average After (n=1)"), ctt)), a, 0.6);
  EXPECT_NEAR(number(t.cell(QStringLiteral("Difference"), ctt)), a - before, 0.6);
  const QString percent = t.cell(QStringLiteral("% Difference"), ctt);
  EXPECT_TRUE(percent.endsWith(QLatin1Char('%'))) << percent.toStdString();
  // 40.9 seconds on top of 112.5 are about 36.4 percent.
  EXPECT_NEAR(number(percent), (a - before) * 100 / before, 0.6);
  EXPECT_FALSE(t.cell(QStringLiteral("% Difference"), QStringLiteral("CLN")).endsWith(QLatin1Char('%')))
      << "no percent sign after the link count";
}

TEST_F(TTandDReportTest, BeforeRunsOnlyWithAndWithoutEmptyRows) {
  east(30, TTBefore);
  TTandDOptions().DifferenceRows = 0;
  auto t = parse(build().Pages[TPSummary]);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_FALSE(t[0].hasRow(QStringLiteral("Difference")));
  EXPECT_FALSE(t[0].hasRow(QStringLiteral("Average After")));
  // The same run is reported again with only this option changed, so the extra rows come from the
  // option.
  TTandDOptions().DifferenceRows = TDEmptyRows;
  t = parse(build().Pages[TPSummary]);
  ASSERT_EQ(t.size(), 1u);
  // Has to stop here if the row is absent.
  ASSERT_TRUE(t[0].hasRow(QStringLiteral("Difference")));
  EXPECT_TRUE(t[0].hasRow(QStringLiteral("Average After (n=0)")));
  // An empty text proves that the cell is there and blank; a cell that is not found would read
  // "<missing>".
  EXPECT_EQ(t[0].cell(QStringLiteral("Difference"), QStringLiteral("CTT")), QString()) << "empty cells";
  EXPECT_EQ(t[0].cell(QStringLiteral("Average After"), QStringLiteral("CTT")), QString());
}

TEST_F(TTandDReportTest, ARunEnteringAtTheSecondIntersectionIsShownButNotCounted) {
  // Starts at 1200 feet, beyond the first intersection at 0 and short of the second at 1500, and
  // ends at 4800 like the full runs.
  add(KinematicRun(1200, 0, 30).cruiseFeet(3600), TTNeither);
  const TTandDReport report = build();
  const auto details = parse(report.Pages[TPForwardDetails]);
  // Guards the access to the first table in the next check.
  ASSERT_FALSE(details.empty());
  EXPECT_TRUE(details[0].Caption.contains(QStringLiteral("Entered artery")));
  EXPECT_TRUE(parse(report.Pages[TPSummary]).empty()) << "counted in no summary";
  EXPECT_TRUE(parse(report.Pages[TPForwardSummary]).empty());
}

TEST_F(TTandDReportTest, DistancesInMilesHaveFourDecimals) {
  UnitPrefs.DistanceUnit = 2;
  east(30);
  const auto t = parse(build().Pages[TPSummary]);
  ASSERT_EQ(t.size(), 1u);
  const QString cell = t[0].cell(QStringLiteral("Average Neither"), QStringLiteral("CTL"));
  // Counts the characters after the point: "0.8523" has six characters and its point at index 1,
  // so 6 - 1 - 1 = 4.
  EXPECT_EQ(cell.size() - cell.indexOf(QLatin1Char('.')) - 1, 4) << cell.toStdString();
  EXPECT_NEAR(cell.toDouble(), 4500.0 / 5280, 0.0002);
}

TEST_F(TTandDReportTest, ADesignDistanceLeftAtItsDefaultIsReported) {
  // The intersections are 1500 feet apart, so the declared 500 disagrees with what the run
  // measures.
  artery->Nodes[1]->Parameters().Record.Distance = 500;
  east(30);
  const TTandDReport report = build();
  // Exactly one: the other links keep matching distances. Stops before the first warning is read
  // if there is none.
  ASSERT_EQ(report.DistanceWarnings.size(), 1);
  EXPECT_TRUE(report.DistanceWarnings[0].contains(QStringLiteral(" (which is still the default)")));
  EXPECT_TRUE(report.DistanceWarnings[0].contains(QStringLiteral("User-declared: 500 feet")));
  EXPECT_TRUE(report.WarningText.contains(QStringLiteral("still set to its default value (500 feet)")));
}

TEST_F(TTandDReportTest, NamesWithMarkupCharactersStayText) {
  artery->Diagram->Caption = QStringLiteral("O'Brien & <Main> Straße");
  // Apostrophe, ampersand, angle brackets and a letter outside ASCII come in through each name
  // that reaches a page: diagram, intersection, run and agency title.
  artery->Nodes[2]->Parameters().Record.Name.assign(QStringLiteral("Café <3> & 'Elm'"));
  add(KinematicRun(-300, 0, 30).cruiseFeet(5100), TTNeither, "Ann's run & <test>");
  TTandDSettingsOfApplication().AgencyTitle = QStringLiteral("<b>City Engineers' Office</b> <script>x</script>");
  const TTandDReport report = build();
  for (const QString& page : report.Pages) parse(page);
  // The ampersand and the brackets are escaped, while the apostrophe and the accented letter stay
  // as they are.
  EXPECT_TRUE(report.Title.contains(QStringLiteral("O'Brien &amp; &lt;Main&gt; Straße")));
  EXPECT_TRUE(report.Pages[TPForwardDetails].contains(QStringLiteral("Ann's run &amp; &lt;test&gt;")));
  // The title may hold some markup, so its b tag is treated differently from script, which has to
  // appear as text.
  EXPECT_TRUE(report.Pages[TPSummary].contains(QStringLiteral("&lt;script&gt;x&lt;/script&gt;")));
  expectValidXhtml(report);
}

TEST_F(TTandDReportTest, AFormulaThatFailsStopsTheReport) {
  auto e = std::make_unique<TReportExpression>();
  e->Symbol = QStringLiteral("Bad");
  e->Formula = QStringLiteral("TT +* ");
  // The collection belongs to the application and not to this test, so it is cleared again below.
  // Otherwise the broken formula would stop the reports of later tests too.
  UserColumnCollection().AddExpression(std::move(e));
  east(30);
  EXPECT_THROW(build(), EExpressionException);
  UserColumnCollection().Clear();
  // The report ended early, yet the diagram's first intersection for analysis must equal its
  // regular one afterwards.
  EXPECT_EQ(artery->Diagram->FAnalysisFirst, artery->Diagram->FFirstIntersection);
}

TEST_F(TTandDReportTest, UserColumnsAreListedAndComputed) {
  auto e = std::make_unique<TReportExpression>();
  e->Symbol = QStringLiteral("TT2");
  e->Formula = QStringLiteral("TT * 2");
  e->DecimalPlaces = 1;
  e->AccumulationType = 2;
  UserColumnCollection().AddExpression(std::move(e));
  east(30);
  const TTandDReport report = build();
  // The finished pages are plain text and no longer need the columns. Clearing comes before the
  // first ASSERT, which could leave the test early.
  UserColumnCollection().Clear();
  const auto own = parse(report.Pages[TPForwardSummary]);
  ASSERT_EQ(own.size(), 1u);
  // Twice the time of one link: 102.3 * 2 / 3 is about 68.2.
  EXPECT_NEAR(number(own[0].cell(QStringLiteral("Average Neither"), QStringLiteral("TT2"))), wholeTime(30) * 2 / 3, 0.2);
  const auto summary = parse(report.Pages[TPSummary]);
  ASSERT_EQ(summary.size(), 1u);
  // The search is for the whole symbol, so the CTT2 that is present does not count as TT2.
  EXPECT_EQ(summary[0].Header.indexOf(QStringLiteral("TT2")), -1) << "the cumulative page shows the companion only";
  // The companion sums over the links, so it reaches twice the whole travel time, about 204.5.
  EXPECT_NEAR(number(summary[0].cell(QStringLiteral("Average Neither"), QStringLiteral("CTT2"))), wholeTime(30) * 2, 0.2);
}

// ---- Agency title -------------------------------------------------------------------

TEST(AgencyTitleTest, KeptTagsEscapedMarkupAndBalance) {
  const QDateTime now(QDate(2026, 12, 17), QTime(9, 30, 5));
  struct Case {
    const char* title;
    const char* starts;  // what the markup begins with
  } cases[] = {
      {"<b>Bold</b> <i>it</i>", "<b>Bold</b> <i>it</i>"},
      {"<center>Town</center>", "<div style=\"text-align:center\">Town</div>"},
      {"<div align=\"Right\">R</div>", "<div style=\"text-align:right\">R</div>"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"a </b> b", "a  b"},
      {"<b><i>open", "<b><i>open</i></b>"},
      {"x<br>y & z", "x<br />y &amp; z"},
      {"<div style=\"color:red\">c</div>", "&lt;div style=&quot;color:red&quot;&gt;c"},
  };
  for (const Case& c : cases) {
    const QString html = AgencyTitleHtml(QString::fromUtf8(c.title), now);
    // Compares the beginning only, because the date follows the title's own markup.
    EXPECT_TRUE(html.startsWith(QString::fromUtf8(c.starts))) << c.title << " -> " << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<div style=\"text-align:right\">"))) << c.title;
    // The result is a fragment that may begin with text or hold several elements. XML needs a
    // single root, so one is put around it; a tag left open would then show as an error.
    QXmlStreamReader reader(QStringLiteral("<r>") + html + QStringLiteral("</r>"));
    while (!reader.atEnd()) reader.readNext();
    EXPECT_FALSE(reader.hasError()) << c.title << ": " << html.toStdString();
  }
  const QString dated = AgencyTitleHtml(QStringLiteral("City Engineers' Office, &[Date]"), now);
  // The marker is replaced in place, so the date directly follows the comma and no separate date
  // block is added.
  EXPECT_TRUE(dated.startsWith(QStringLiteral("City Engineers' Office, ") + TTandDDateText(QDateTimeToDateTime(now))))
      << dated.toStdString();
  EXPECT_FALSE(dated.contains(QStringLiteral("text-align:right"))) << "the date stands where the marker stood";
}

}  // namespace
}  // namespace wl

// ---- Report folder ------------------------------------------------------------------

namespace wl {
namespace {

TEST(ReportFolderTest, ALinkOrAFileInItsPlaceIsNotUsed) {
  QTemporaryDir parent, elsewhere;
  const QString place = QDir(parent.path()).filePath(QString::fromLatin1(ReportFolderName));
  // Creates a link at the folder's place that leads to the other directory.
  ASSERT_TRUE(QFile::link(elsewhere.path(), place));
  QString error;
  EXPECT_TRUE(ReportFolderPath(&error, parent.path()).isEmpty());
  EXPECT_TRUE(error.contains(QStringLiteral("is a link"))) << error.toStdString();
  // Removes the link itself; the directory it leads to stays.
  QFile::remove(place);
  // Second case: an ordinary file under the folder's name.
  QFile blocker(place);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_TRUE(ReportFolderPath(&error, parent.path()).isEmpty());
  EXPECT_TRUE(error.contains(QStringLiteral("is not a folder")));
  // Checked after both refusals, while the directory behind the link must still be as empty as it
  // was made.
  EXPECT_TRUE(QDir(elsewhere.path()).isEmpty()) << "nothing written through the link";
  QFile::remove(place);
  // With the place free the folder is created. Its path must match before a file is written into
  // it.
  const QString folder = ReportFolderPath(&error, parent.path());
  ASSERT_EQ(folder, place);
  // Tests the bits for reading by group and others and for entering by others; all of them must be
  // off.
  EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0)
      << "owner-only";
  const QString file = WriteReportTempFile(folder, QByteArrayLiteral("<html/>"), &error);
  EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral("QLA")));
  EXPECT_TRUE(file.endsWith(QStringLiteral(".htm")));
}

TEST(ReportFolderTest, TheCleanUpDeletesOldReportPagesOnly) {
  QTemporaryDir folder, outside;
  // Makes an empty file and sets its age. The name is joined to the folder's path, so it may also
  // lead out of it.
  auto make = [&](const QString& name, int daysOld) {
    const QString path = QDir(folder.path()).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // 86400 seconds per day, counted back from now.
    const time_t when = time(nullptr) - time_t(daysOld) * 86400;
    // Access and modification time get the same value. They are set after the file is closed, so
    // that writing cannot renew them.
    struct utimbuf times {when, when};
    ::utime(QFile::encodeName(path).constData(), &times);
    return path;
  };
  // Twenty days old is deleted and three days old is kept, so the age limit lies between the two.
  const QString old = make(QStringLiteral("QLAabc123.htm"), 20);
  const QString fresh = make(QStringLiteral("QLAdef456.htm"), 3);
  // Older than the deleted page but without the QLA prefix, so the name alone must protect it.
  const QString other = make(QStringLiteral("notes.htm"), 30);
  const QString target = QDir(outside.path()).filePath(QStringLiteral("precious.htm"));
  // Goes up from the folder and down into the other directory, which works because both temporary
  // directories have the same parent.
  make(QStringLiteral("../") + QFileInfo(outside.path()).fileName() + QStringLiteral("/precious.htm"), 30);
  const QString link = QDir(folder.path()).filePath(QStringLiteral("QLAlink00.htm"));
  // The link's name fits the report pages and its target is 30 days old. A clean-up that followed
  // links would take it for an old page.
  ASSERT_TRUE(QFile::link(target, link));
  ReportFolderCleanup cleanup;
  cleanup.start(folder.path());
  // The files may be looked at only after the clean-up has finished.
  cleanup.wait();
  EXPECT_FALSE(QFile::exists(old));
  EXPECT_TRUE(QFile::exists(fresh));
  EXPECT_TRUE(QFile::exists(other));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  // The file behind the link must survive as well as the link itself.
  EXPECT_TRUE(QFile::exists(target));
}

}  // namespace
}  // namespace wl
