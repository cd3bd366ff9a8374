// The trip-selection dialogs and the report window on the offscreen
// platform: the check rules, the averages, the subsection stored in the
// diagram, the stored column widths, and the report window's pages, formula
// errors, printing and copying.
#include "gps/kinematicrun.h"
#include "gps/triplogcollection.h"
#include "gps/ttanddsettings.h"
#include "gps/ui/traveltimeanddelayform.h"
#include "gps/ui/tripselectionform.h"
#include "model/documentfixture.h"
#include "model/offsets.h"
#include "platform/settings.h"
#include "controls/ui/customcontrols.h"
#include "expressions/reportexpressions.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCheckBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>
#include <numbers>

namespace wl {
namespace {

using test::KinematicArtery;
using test::KinematicRun;

// Builds trips with known motion along a test artery, puts them in the shared trip log collection,
// and compares what the dialogs and the report window make of them with values worked out by hand.
// A dialog takes its rows and their check marks from the logs when it is constructed, so a test
// sets Checked, the stored settings and any prompt script before it opens the form. Averages
// follow the checked rows from then on. Subsection and plot choices reach the diagram or the
// settings through accept().
constexpr double StartDay = 45500.25;

class TripSelectionTest : public test::DocumentTest {
protected:
  void SetUp() override {
    test::DocumentTest::SetUp();
    artery = std::make_unique<KinematicArtery>();
  }
  // The artery is released by hand because a fixture's members otherwise live until after
  // TearDown, when the base class has already done its own clean-up.
  void TearDown() override {
    artery.reset();
    test::DocumentTest::TearDown();
  }
  // With the defaults the run goes from -300 ft to 4800 ft at constant speed, which takes it past
  // all four intersections. The returned pointer refers to the log added to the collection and is
  // used by the tests to mark it as checked.
  TTripLog* east(double mph, double start = -300, double feet = 5100, uint8_t type = TTNeither) {
    TTripLog* log = TripLogs().Add(KinematicRun(start, 0, mph).cruiseFeet(feet).sample(artery->Frame, 1.0, StartDay, StartDay));
    log->Header.TripType = type;
    return log;
  }
  std::unique_ptr<KinematicArtery> artery;
};

TEST_F(TripSelectionTest, CheckRulesFollowTheSelection) {
  for (int i = 0; i < 5; ++i) east(30);
  TTripTravelTimeAndDelayForm form(nullptr, artery->Diagram);
  TListViewEx* list = form.TripLogList;
  ASSERT_EQ(list->topLevelItemCount(), 5);
  EXPECT_FALSE(form.OkButton->isEnabled()) << "no row checked";
  list->topLevelItem(1)->setSelected(true);
  // Row 1 alone is selected. A single selected row is treated as a mere cursor position, not as a
  // choice of rows, so all five are checked.
  form.CheckAll();
  EXPECT_EQ(form.CheckedTripCount(), 5) << "one selected row: every row";
  form.UncheckAll();
  EXPECT_EQ(form.CheckedTripCount(), 0);
  for (int i : {0, 2, 3}) list->topLevelItem(i)->setSelected(true);
  // Row 1 is still selected from the step above and would otherwise make a fourth row of the
  // selection.
  list->topLevelItem(1)->setSelected(false);
  form.CheckAll();
  EXPECT_EQ(form.CheckedTripCount(), 3) << "three selected: only those";
  EXPECT_EQ(list->topLevelItem(2)->checkState(0), Qt::Checked);
  EXPECT_EQ(list->topLevelItem(4)->checkState(0), Qt::Unchecked);
  EXPECT_TRUE(form.OkButton->isEnabled());
  // A click on the box of a selected row applies to the selection.
  list->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(form.CheckedTripCount(), 0);
  // Rows 0, 2 and 3 are still selected and now all unchecked, so toggling brings the count from 0
  // back to 3.
  form.ToggleAll();
  EXPECT_EQ(form.CheckedTripCount(), 3);
  // A click on an unselected row's box changes that row only.
  list->topLevelItem(4)->setCheckState(0, Qt::Checked);
  EXPECT_EQ(form.CheckedTripCount(), 4);
}

TEST_F(TripSelectionTest, EveryColumnHasTheWidthOfItsHeadingAndTheTripLogsShare) {
  for (int i = 0; i < 3; ++i) east(30);
  TTripTravelTimeAndDelayForm form(nullptr, artery->Diagram);
  form.resize(1000, 400);
  form.show();
  TListViewEx* list = form.TripLogList;
  // The share is an equal part of the visible width for each column. It is read after show(), when
  // the viewport has its real size.
  const int share = list->viewport()->width() / list->columnCount();
  // The last column is left out of the heading check.
  for (int c = 0; c < list->columnCount() - 1; ++c) {
    SCOPED_TRACE(list->headerItem()->text(c).toStdString());
    EXPECT_GE(list->columnWidth(c), list->header()->sectionSizeHint(c));
  }
  // Laid out before it was shown, the list still gave the trip logs their
  // share of the dialog's width, not of a list not yet sized.
  EXPECT_GE(list->columnWidth(0), std::min(share, 100));
  // QTreeView makes sizeHintForColumn protected, while its base class has it public, so the call
  // goes through the base type.
  EXPECT_GE(list->columnWidth(0), static_cast<QAbstractItemView*>(list)->sizeHintForColumn(0));
}

// A details table as the report writes it: a heading row, a row that spans
// every column, and rows headed by their node.
QString WideTableHtml(int runs) {
  // The font size is fixed so that the table's width follows from the number of runs. The thead
  // element is what gives the Qt table its repeating heading row.
  QString html = QStringLiteral("<html><body style=\"font-size: 9pt\"><table border=\"1\" cellpadding=\"2\"><thead><tr><th>Node</th>");
  for (int r = 0; r < runs; ++r) html += QStringLiteral("<th>Run %1 time</th>").arg(r + 1);
  // The span counts the node column too: 48 runs give a span of 49.
  html += QStringLiteral("</tr></thead><tbody><tr><td colspan=\"%1\">to Main Street</td></tr>").arg(runs + 1);
  for (const char* node : {"First Avenue", "Second Avenue", "Third Avenue"}) {
    html += QStringLiteral("<tr><td>%1</td>").arg(QLatin1String(node));
    for (int r = 0; r < runs; ++r) html += QStringLiteral("<td>%1</td>").arg(100 + r);
    html += QStringLiteral("</tr>");
  }
  return html + QStringLiteral("</tbody></table></body></html>");
}

// Reads a column from top to bottom, one string per row. A row that spans several columns gives
// its text through the cell that covers the asked position.
QStringList ColumnTexts(QTextTable* t, int column) {
  QStringList texts;
  for (int r = 0; r < t->rows(); ++r) {
    const QTextTableCell cell = t->cellAt(r, column);
    // A table cell has no text of its own to ask for, so a cursor selects from its first to its
    // last position and the selection is read.
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    texts << c.selectedText();
  }
  return texts;
}

TEST(ReportPrinting, AWideTablePrintsInGroupsOfColumnsEachWithTheRowHeadings) {
  QTextDocument document;
  document.setHtml(WideTableHtml(48));
  const qreal page = 600;
  // A table wider than three pages needs at least four pieces, which is why at least three added
  // tables are expected below.
  ASSERT_GT(WidestTableWidth(document), 3 * page);
  const int added = SplitWideTables(document, page);
  EXPECT_GE(added, 3);
  EXPECT_LE(WidestTableWidth(document), page);
  std::vector<QTextTable*> tables;
  for (QTextFrame* f : document.rootFrame()->childFrames())
    if (auto* t = qobject_cast<QTextTable*>(f)) tables.push_back(t);
  // The original table stays as one of the pieces, so the document holds one more table than were
  // added.
  ASSERT_EQ(int(tables.size()), added + 1);
  QStringList runs;
  for (QTextTable* t : tables) {
    EXPECT_EQ(ColumnTexts(t, 0), (QStringList{QStringLiteral("Node"), QStringLiteral("to Main Street"),
                                              QStringLiteral("First Avenue"), QStringLiteral("Second Avenue"),
                                              QStringLiteral("Third Avenue")}));
    EXPECT_EQ(t->cellAt(1, 0).columnSpan(), t->columns()) << "the spanning row spans its group";
    EXPECT_EQ(t->format().headerRowCount(), 1) << "the heading row repeats on every page";
    // Column 0 repeats in each piece and is skipped; the top cell of each other column is its run
    // heading. Joined over the pieces they must give runs 1 to 48, so a lost, doubled or misplaced
    // column shows up.
    for (int c = 1; c < t->columns(); ++c) runs << ColumnTexts(t, c).front();
  }
  QStringList expected;
  for (int r = 0; r < 48; ++r) expected << QStringLiteral("Run %1 time").arg(r + 1);
  EXPECT_EQ(runs, expected) << "every column once, in order";

  // A table that fits stays whole.
  QTextDocument narrow;
  narrow.setHtml(WideTableHtml(3));
  EXPECT_EQ(SplitWideTables(narrow, page), 0);
}

TEST(ReportPrinting, AWidePagePrintsInLandscape) {
  QTextDocument document;
  document.setHtml(WideTableHtml(48));
  QTemporaryDir dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath(QStringLiteral("wide.pdf")));
  // Portrait is set first so that landscape afterwards can only come from the printing function.
  printer.setPageOrientation(QPageLayout::Portrait);
  PrintReportDocument(document, printer);
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
  EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("wide.pdf"))).size(), 1000);
  // Printing must not split the tables of the document passed in, since that document is the one
  // on screen.
  EXPECT_GT(WidestTableWidth(document), 1000) << "the shown page keeps its table whole";
}

TEST_F(TripSelectionTest, ASubsectionOfOneIntersectionIsWidened) {
  east(30)->Checked = true;
  TTripTravelTimeAndDelayForm form(nullptr, artery->Diagram);
  EXPECT_EQ(form.FromList->count(), 4);
  EXPECT_EQ(form.ToList->currentIndex(), 3) << "nothing stored: the whole artery";
  form.SubsectionBox->setChecked(true);
  // From and To are both the first intersection, a section without a link. On accept the end moves
  // one on, giving 0 to 1, and the diagram and the form's own From() and To() agree on it.
  form.FromList->setCurrentIndex(0);
  form.ToList->setCurrentIndex(0);
  form.accept();
  EXPECT_EQ(artery->Diagram->FAnalysisFromIndex, 0);
  EXPECT_EQ(artery->Diagram->FAnalysisToIndex, 1);
  EXPECT_TRUE(artery->Diagram->FAnalyseSubsection);
  EXPECT_EQ(form.From(), artery->Nodes[0]);
  EXPECT_EQ(form.To(), artery->Nodes[1]);
  // A second dialog shows that the widened section, not the one picked, is what was stored.
  TTripTravelTimeAndDelayForm again(nullptr, artery->Diagram);
  EXPECT_EQ(again.ToList->currentIndex(), 1) << "read back from the diagram";
  EXPECT_TRUE(again.SubsectionBox->isChecked());
}

TEST_F(TripSelectionTest, SpeedIsTotalDistanceOverTotalTime) {
  // 1500 ft at 30 mph and at 10 mph: 3000 ft in 34.09 + 102.27 s.
  east(30)->Checked = true;
  east(10)->Checked = true;
  TTripSpeedForm form(nullptr, artery->Nodes[1], 0);
  ASSERT_EQ(form.TripLogList->topLevelItemCount(), 2);
  // 30 mph is 44 ft/s and 10 mph is 14.67 ft/s. 3000 ft in 136.36 s is 22 ft/s, and divided by
  // 1.466667 that is 15 mph; the mean of the two speeds would be 20.
  const double expected = 3000.0 / ((1500.0 / 44 + 1500.0 / (44.0 / 3)) * 1.466667);
  EXPECT_NEAR(form.AverageSpeed(), expected, 0.05);
  EXPECT_NEAR(form.AverageSpeed(), 15.0, 0.05) << "not the mean of the two speeds";
  EXPECT_TRUE(form.ResultLabel->text().contains(QStringLiteral("2 selected")));
  form.UncheckAll();
  // With nothing checked there is no time to divide by, and the result is 0.
  EXPECT_EQ(form.AverageSpeed(), 0.0);
}

TEST_F(TripSelectionTest, TravelTimeAndDistanceAverages) {
  east(30)->Checked = true;
  east(15)->Checked = true;
  TTripOffsetForm offset(nullptr, artery->Nodes[2], 0);
  // The link of 1500 ft takes 34.09 s at 30 mph and 68.18 s at 15 mph, a mean of 51.14 s.
  EXPECT_NEAR(offset.AverageOffset(), (1500.0 / 44 + 1500.0 / 22) / 2, 0.1);
  EXPECT_EQ(offset.ValuePanel->text(), QString::asprintf("%.1f seconds", offset.AverageOffset()));
  TTripDistanceForm distance(nullptr, artery->Nodes[2]);
  EXPECT_NEAR(distance.AverageDistance(), 1500, 1);
}

TEST_F(TripSelectionTest, StoredColumnWidthsWithFewerEntriesSetOnlyThose) {
  east(30);
  // The stored form is a row of little-endian 32-bit integers, one per column. Eight bytes hold
  // two widths, 123 at offset 0 and 77 at offset 4, and the remaining columns keep a width of
  // their own.
  QByteArray widths(8, '\0');
  qToLittleEndian<qint32>(123, widths.data());
  qToLittleEndian<qint32>(77, widths.data() + 4);
  SettingsStore::writeBinary(QStringLiteral("TripLogListColumns"), widths, QStringLiteral("Desktop"));
  TTripTravelTimeAndDelayForm form(nullptr, artery->Diagram);
  EXPECT_EQ(form.TripLogList->columnWidth(0), 123);
  EXPECT_EQ(form.TripLogList->columnWidth(1), 77);
  EXPECT_NE(form.TripLogList->columnWidth(2), 0);
  // The entry is removed so that list dialogs opened by later tests do not take these widths.
  SettingsStore::remove(QStringLiteral("TripLogListColumns"), QStringLiteral("Desktop"));
}

TEST_F(TripSelectionTest, TheValueColumnSortsByNumber) {
  east(30)->Checked = true;
  east(5)->Checked = true;   // 204.5 s
  east(15)->Checked = true;  // 68.2 s
  TTripOffsetForm form(nullptr, artery->Nodes[2], 0);
  // Column 7 holds the value. Sorted as text, "204.5" would come before "34.1"; the rows are also
  // added out of order, so an unsorted list fails too.
  form.TripLogList->setSortColumn(7);
  form.TripLogList->setSortOrder(TSortOption::soAscending);
  QStringList values;
  for (int i = 0; i < form.TripLogList->topLevelItemCount(); ++i) values << form.TripLogList->topLevelItem(i)->text(7);
  EXPECT_EQ(values, (QStringList{QStringLiteral("34.1"), QStringLiteral("68.2"), QStringLiteral("204.5")}));
}

// A run queued at the third intersection that starts `reaction` seconds
// after the through green and accelerates at 7 ft/s^2 to 30 mph: its
// start-up lost time is reaction + 44 / 14 + 10 / 44 s.
TTripLog* startUpRun(KinematicArtery& artery, double reaction) {
  const double cycle = CurrentPlan().CycleLength;
  IntersectionLink* node = artery.Nodes[2];
  // The offset of the through green comes as a percentage of the cycle and is turned into a
  // fraction of it.
  const double g = ThroughStartOffsetPercent(artery.Diagram->ArterialParms(), node->Parameters().Record,
                                             *node->Parameters().Timing(0), true, 0, cycle) / 100;
  // Braking from 44 ft/s at 10 ft/s^2 takes 4.4 s and 96.8 ft, so the cruise ends that far short
  // of 2990 ft. The car covers 3193.2 ft at full speed and arrives after about 77 s.
  const double arrival = (2990 - 96.8 + 300) / 44.0 + 4.4;
  // The start is the green of the cycle in which the car arrives, plus the reaction. If that
  // leaves less than 5 s of standing, whole cycles are added, which keeps the distance from the
  // start of green unchanged.
  double start = (std::floor(arrival / cycle) + g) * cycle + reaction;
  while (start < arrival + 5) start += cycle;
  KinematicRun run(-300, 0, 30);
  // The car stands at 2990 ft, 10 ft before the intersection, until the chosen start. The last
  // 2000 ft take it well clear at full speed.
  run.cruiseFeet(2990 - 96.8 + 300).brakeTo(0, 10).stand(start - arrival).accelerateTo(30, 7).cruiseFeet(2000);
  return TripLogs().Add(run.sample(artery.Frame, 1.0, StartDay, StartDay));
}

// Reaching 44 ft/s at 7 ft/s^2 takes 44 / 7 s but covers only half the distance of full speed, so
// half that time is lost. The 10 ft to the line add 10 / 44 s. A reaction of 2.0 s gives 5.37 s.
double startUpLostTime(double reaction) { return reaction + 44.0 / 14 + 10 / 44.0; }

TEST_F(TripSelectionTest, StartUpLostTimeIsTheMeanOfTheCheckedRuns) {
  startUpRun(*artery, 2.0)->Checked = true;
  startUpRun(*artery, 3.5)->Checked = true;
  IntersectionLink* node = artery->Nodes[2];
  TTripStartUpLostTimeForm form(nullptr, node, 0);
  form.SetSubject(node);
  const QString name = IntersectionDisplayName(node->Parameters());
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Start Up Lost Time from ") + name);
  EXPECT_TRUE(form.TableLabel->text().contains(name));
  ASSERT_EQ(form.TripLogList->topLevelItemCount(), 2);
  // The two runs give 5.37 s and 6.87 s, a mean of 6.12 s.
  const double mean = (startUpLostTime(2.0) + startUpLostTime(3.5)) / 2;
  EXPECT_NEAR(form.AverageStartUpLostTime(), mean, 0.01);
  EXPECT_EQ(form.ValuePanel->text(), QString::asprintf("%.1f seconds", form.AverageStartUpLostTime()));
  // No row checked: OK is disabled, the result is 0 and the label counts 0.
  form.UncheckAll();
  EXPECT_FALSE(form.OkButton->isEnabled());
  EXPECT_EQ(form.AverageStartUpLostTime(), 0.0);
  EXPECT_EQ(form.ValuePanel->text(), QStringLiteral("0.0 seconds"));
  EXPECT_TRUE(form.ResultLabel->text().contains(QStringLiteral(" 0 selected")));
}

TEST_F(TripSelectionTest, TheMovementDialogsMeasurementAnswersTheMeanOrNothing) {
  startUpRun(*artery, 2.5)->Checked = true;
  for (const bool ok : {true, false}) {
    // The call below blocks in the dialog's own event loop, so the answer has to be queued before
    // it. The timer fires once that loop runs and finds the form as the active modal widget.
    QTimer::singleShot(0, [ok] {
      auto* form = dynamic_cast<TTripStartUpLostTimeForm*>(QApplication::activeModalWidget());
      ASSERT_TRUE(form);
      if (ok)
        form->OkButton->click();
      else
        form->reject();
    });
    // A negative result stands for a cancelled dialog, as a measured mean of 0 must remain
    // possible.
    const double seconds = AskStartUpLostTime(artery->Diagram, artery->Nodes[2], 0);
    if (ok)
      EXPECT_NEAR(seconds, startUpLostTime(2.5), 0.01);
    else
      EXPECT_LT(seconds, 0) << "cancelled: the field keeps its value";
  }
}

TEST_F(TripSelectionTest, PlotsCountTheDirectionsOfTheCheckedRuns) {
  TTripLog* east1 = east(30);
  TTripLog* east2 = east(20);
  // The heading is in radians, and 3 * pi / 2 points west: the run starts at 4800 ft and ends at
  // -300 ft.
  TTripLog* west = TripLogs().Add(
      KinematicRun(4800, 0, 30, 3 * std::numbers::pi / 2).cruiseFeet(5100).sample(artery->Frame, 1.0, StartDay, StartDay));
  // Out along the first two links and back.
  TTripLog* both = TripLogs().Add(KinematicRun(-300, 0, 30)
                                      .cruiseFeet(2000)
                                      .brakeTo(0, 10)
                                      .turn(3 * std::numbers::pi / 2)
                                      .accelerateTo(30, 7)
                                      .cruiseFeet(2000)
                                      .sample(artery->Frame, 1.0, StartDay, StartDay));
  struct Case {
    std::vector<TTripLog*> checked;
    int directions;
  };
  // Directions are counted, not runs: two eastbound trips give 1, while the single trip out and
  // back gives 2. That trip turns at about 1797 ft and returns to about -341 ft.
  const Case cases[] = {{{}, 0}, {{east1}, 1}, {{east1, east2}, 1}, {{west}, 1}, {{east1, west}, 2}, {{both}, 2}};
  for (const Case& c : cases) {
    // The logs outlast each form, so the marks of the previous case are cleared before the new
    // ones are set.
    for (TTripLog* log : {east1, east2, west, both}) log->Checked = false;
    for (TTripLog* log : c.checked) log->Checked = true;
    TTripTripPlotsForm form(nullptr, artery->Diagram);
    ASSERT_EQ(form.TripLogList->topLevelItemCount(), 4);
    EXPECT_EQ(form.ChosenDirections(), c.directions) << c.checked.size();
    // The chosen runs must also come in the order of the collection, since the vectors are
    // compared element by element.
    EXPECT_EQ(form.ChosenRuns(), c.checked);
  }
}

TEST_F(TripSelectionTest, PlotChoicesComeFromAndGoToTheReportSettings) {
  east(30)->Checked = true;
  // This is a reference to the shared record, so the values that accept() writes can be read
  // through it below.
  TTandDOptionsRecord& options = TTandDOptions();
  options.PlotDesignSpeed = 1;
  options.PlotAverageSpeed = 0;
  options.PlotLinkSpeed = 0;
  options.PlotOnlyAverages = 1;
  StoreTTandDSettings();  // the dialog reads the stored settings back first
  TTripTripPlotsForm form(nullptr, artery->Diagram);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Make Trip Log Plots"));
  EXPECT_FALSE(form.ResultLabel->isVisibleTo(&form)) << "no result panel";
  EXPECT_TRUE(form.DesignSpeedBox->isChecked());
  EXPECT_TRUE(form.OnlyAveragesBox->isChecked());
  // The box keeps its tick while disabled. Choosing the link speed is enough to enable it, even
  // with the average speed still off.
  EXPECT_FALSE(form.OnlyAveragesBox->isEnabled()) << "no average chosen";
  form.LinkSpeedBox->setChecked(true);
  EXPECT_TRUE(form.OnlyAveragesBox->isEnabled());
  form.DesignSpeedBox->setChecked(false);
  form.OnlyAveragesBox->setChecked(false);
  form.accept();
  EXPECT_EQ(options.PlotDesignSpeed, 0);
  EXPECT_EQ(options.PlotLinkSpeed, 1);
  EXPECT_EQ(options.PlotAverageSpeed, 0);
  EXPECT_EQ(options.PlotOnlyAverages, 0);
  // The record in memory is reset first, so the values checked next must come from the stored
  // settings.
  options = TTandDOptionsRecord{};
  RestoreTTandDSettings();
  EXPECT_EQ(options.PlotLinkSpeed, 1) << "stored on close";
  EXPECT_EQ(options.PlotDesignSpeed, 0);
}

// ---- The report window --------------------------------------------------------------

TEST_F(TripSelectionTest, ReportWindowShowsPrintsAndCopies) {
  TTripLog* log = east(30);
  TTandDReportRequest request;
  request.Diagram = artery->Diagram;
  request.Runs = {log};
  TTravelTimeAndDelayForm form(nullptr, request);
  EXPECT_EQ(form.Pages->count(), 5);
  EXPECT_EQ(form.Pages->tabText(1), QStringLiteral("Eastbound Summary"));
  EXPECT_TRUE(form.Browsers[0]->toPlainText().contains(QStringLiteral("Cumulative Summary of runs Eastbound")));
  // Each page is backed by a file of its own, which must exist with content as soon as the window
  // is constructed.
  for (int k = 0; k < 5; ++k) {
    EXPECT_TRUE(QFileInfo(form.PageFile(k)).fileName().startsWith(QStringLiteral("QLA"))) << k;
    EXPECT_GT(QFileInfo(form.PageFile(k)).size(), 0) << k;
  }
  const QString file0 = form.PageFile(0);

  QTemporaryDir dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath(QStringLiteral("report.pdf")));
  form.PrintTo(printer);
  EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("report.pdf"))).size(), 1000);

  // The clipboard is emptied first so that text left from earlier cannot satisfy the check.
  QApplication::clipboard()->clear();
  form.CopyReport();
  EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("Cumulative Summary of runs")));
  EXPECT_FALSE(form.ActiveBrowser()->textCursor().hasSelection()) << "the selection is cleared again";
  // The active browser and the suggested file name both follow the current tab; page 3 is the
  // eastbound details.
  form.Pages->setCurrentIndex(3);
  EXPECT_EQ(form.ActiveBrowser(), form.Browsers[3]);
  EXPECT_EQ(form.SuggestedFileName(), QStringLiteral("Travel Time & Delay Report Eastbound Details"));
  {
    TTravelTimeAndDelayForm* gone = new TTravelTimeAndDelayForm(nullptr, request);
    // The path is copied out while the window still exists, because it is needed after the delete.
    const QString f = gone->PageFile(2);
    delete gone;
    EXPECT_FALSE(QFileInfo::exists(f)) << "the pages go with the window";
  }
  // The second window was made from the same request, yet closing it removes only its own files
  // and leaves those of the first.
  EXPECT_TRUE(QFileInfo::exists(file0));
}

TEST_F(TripSelectionTest, AFormulaErrorShowsItsPositionAndLeavesThePagesEmpty) {
  TTripLog* log = east(30);
  auto e = std::make_unique<TReportExpression>();
  e->Symbol = QStringLiteral("Bad");
  // The open parenthesis is never closed, so the formula cannot be parsed.
  e->Formula = QStringLiteral("TT + (");
  UserColumnCollection().AddExpression(std::move(e));
  // The scripted prompts must be in place before the form is constructed, because the report is
  // built and the error shown in the constructor.
  test::ScriptedPrompts prompts;
  TTandDReportRequest request;
  request.Diagram = artery->Diagram;
  request.Runs = {log};
  TTravelTimeAndDelayForm form(nullptr, request);
  // The shared collection is cleared before the first assertion that could leave the test, so the
  // bad column cannot reach other reports.
  UserColumnCollection().Clear();
  ASSERT_EQ(prompts.requests().size(), 1);
  const PromptRequest& shown = prompts.requests()[0];
  EXPECT_EQ(shown.kind, PromptKind::Error);
  ASSERT_FALSE(shown.lines.isEmpty());
  // The first line of the message repeats the formula as it was entered.
  EXPECT_EQ(shown.lines[0], QStringLiteral("TT + ("));
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(form.Browsers[k]->toPlainText().isEmpty()) << k;
}

}  // namespace
}  // namespace wl
