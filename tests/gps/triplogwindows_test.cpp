// The trip-log properties dialog (cycle start list, applying as undo
// steps, source panel), the points table (checks as undo steps, selection,
// units, split) and the filter limits dialog (units and storage).
#include "editing/recordingtest.h"
#include "gps/kinematicrun.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "gps/triplogtestsupport.h"
#include "gps/ttanddsettings.h"
#include "gps/ui/filterform.h"
#include "gps/ui/triplogdetailstableform.h"
#include "gps/ui/triplogwindows.h"
#include "gps/ui/trippropertiesform.h"
#include "model/document.h"
#include "model/intersection.h"
#include "model/network.h"
#include "model/preferences.h"
#include "controls/ui/customcontrols.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstring>
#include <gtest/gtest.h>

namespace wl {
namespace {

// Drives the trip-log windows through their own widgets and checks what reaches the log header,
// the points, the undo list and the stored settings. The fixture supplies a document with an undo
// list (`list`) and scripted prompts; a test puts a sample log into the collection, opens a form
// on it, changes fields or clicks buttons, and then reads the log back. Tables also react to
// changes made outside them, such as undo, a split, a removed log or a replaced document, and that
// needs the hooks which SetUp installs. Times are in days, so this constant turns seconds into
// that unit.
constexpr double Second = 1.0 / 86400;

// Holds the points-table hooks for the length of one test. Whatever tables a test leaves open are
// cleared away in TearDown, so tests may open them without closing them.
class TripLogWindows : public test::RecordingDocumentTest {
protected:
  // The base fixture has to be up first. The hooks come after it and TearDown releases them before
  // the base goes down, so the two are strictly nested.
  void SetUp() override {
    RecordingDocumentTest::SetUp();
    hooks = InstallPointsTableHooks();
  }
  void TearDown() override {
    // Tables opened by ShowTripLogDetailsTable are still alive when a test ends. They go while the
    // hooks and the document still exist. topLevelWidgets() returns a list by value, so deleting
    // inside the loop does not disturb the iteration.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TTripLogDetailsTableForm*>(w)) delete w;
    hooks.clear();
    RecordingDocumentTest::TearDown();
  }
  // The collection takes the log over. The returned pointer is borrowed and names a log of the
  // collection only until that log is removed or the document is replaced.
  TTripLog* addLog(int points) { return TripLogs().Add(test::sampleTripLog(points)); }
  // Two plans: "AM" (80 s) and "PM" (120 s) synchronised at the given times.
  static void setPlans(double am, double pm) {
    TNetworkTimingPlanRecordArray& plans = NetworkTimingPlans();
    plans.resize(2);
    const char* names[] = {"AM", "PM"};
    const double cycles[] = {80, 120};
    const double starts[] = {am, pm};
    for (size_t i = 0; i < 2; ++i) {
      // resize() keeps records that are already there, so each one is reset before it is filled;
      // otherwise a second call in the same test would build on the values of the first.
      ResetTimingPlanRecord(plans[i]);
      plans[i].Name.assign(QString::fromLatin1(names[i]));
      plans[i].CycleLength = float(cycles[i]);
      plans[i].SignalCycleStartTime = starts[i];
    }
  }
  std::vector<ScopedInstall> hooks;
  test::TempSettingsRoot root;
};

// ---- Properties ---------------------------------------------------------------------

TEST_F(TripLogWindows, CycleStartListAndTheItemItSelects) {
  // The list has one item in front of the plans and one after them: index 0 is the recorded start,
  // 1 and 2 are the two plans, and 3 is the custom time.
  TTripLog* log = addLog(3);
  const double own = 45500.5;
  log->Header.CycleStartTime = 0;
  setPlans(own + 0.3 * Second, own - 0.2 * Second);
  const QStringList items = TTripPropertiesForm::CycleStartItems(*log);
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items[0], QStringLiteral("(not synched) (as recorded)"));
  EXPECT_TRUE(items[1].endsWith(QStringLiteral(" - AM (80 sec)"))) << items[1].toStdString();
  EXPECT_EQ(items[3], QStringLiteral("Custom time..."));
  // The trailing space belongs to the text. Item 0 above reads the same with "(as recorded)"
  // following it.
  EXPECT_EQ(TTripPropertiesForm::StartText(999), QStringLiteral("(not synched) "));

  // A plan is chosen if its start lies within 0.5 s of the log's own start, and the nearer one
  // wins: 0.2 s beats 0.3 s, giving item 2. The tie at 0.25 s is exact, because 45500.5 has an
  // exact double value and both plan times round by the same amount on either side of it. Offsets
  // of 0.6 s and 2 s match no plan and fall to the custom item.
  struct Case {
    const char* what;
    uint8_t ownFlag;
    double am, pm;
    int selected;
  } cases[] = {
      {"no override: as recorded", 0, own, own, 0},
      {"0.3 s and 0.2 s: the nearer", 1, own + 0.3 * Second, own - 0.2 * Second, 2},
      {"equally near: the first", 1, own + 0.25 * Second, own - 0.25 * Second, 1},
      {"none within 0.5 s: custom", 1, own + 0.6 * Second, own - 2 * Second, 3},
  };
  for (const Case& c : cases) {
    setPlans(c.am, c.pm);
    log->Header.OwnCycleStart = c.ownFlag;
    log->Header.OwnCycleStartTime = own;
    EXPECT_EQ(TTripPropertiesForm::CycleStartIndex(*log), c.selected) << c.what;
    // Made anew for each case, after the plans and the header are set, so the constructor has to
    // arrive at the same item as the static function.
    TTripPropertiesForm form(nullptr, *log);
    EXPECT_EQ(form.OverridingStartCycleTime->currentIndex(), c.selected) << c.what;
    // The date can be edited only while the custom item, index 3, is selected.
    EXPECT_EQ(form.CycleStartDate->isEnabled(), c.selected == 3) << c.what;
  }
}

// Applies twice with different fields changed and then undoes twice. The header is copied before
// the first apply and after it, so each undo can be compared with the exact state it should lead
// back to.
TEST_F(TripLogWindows, EachApplyIsItsOwnUndoStepAndUndoGivesTheHeaderBack) {
  UnitPrefs.SizeUnit = 1;  // cm
  setPlans(45500.5, 45500.6);
  TTripLog* log = addLog(3);
  log->Header.Flags = TLFOwnLineWidth;
  log->Header.LineWidth = 0.5f;
  const TTripLogHeader original = log->Header;
  const QString originalNote = log->Note;
  TTripPropertiesForm form(nullptr, *log);
  EXPECT_EQ(form.LineThicknessUnit->text(), QStringLiteral("cm"));
  // The header keeps its width in inches: 0.5 is shown as 0.5 / 0.3937007874 = 1.27 cm.
  EXPECT_NEAR(form.LineThickness->text().toDouble(), 0.5 / 0.3937007874, 1e-3);

  form.TripLogName->setText(QStringLiteral("Renamed"));
  form.Notes->setPlainText(QStringLiteral("Rain"));
  form.TripLogPeriod->setCurrentIndex(20);
  // Item 2 is the second plan, so applying copies that plan's start time, 45500.6, into the header
  // unchanged; that is why it can be compared exactly below.
  form.OverridingStartCycleTime->setCurrentIndex(2);  // the PM plan
  ASSERT_TRUE(form.ApplyBtnClick());
  const TTripLogHeader first = log->Header;
  EXPECT_EQ(log->Header.Name.toQString(), QStringLiteral("Renamed"));
  EXPECT_EQ(log->Note, QStringLiteral("Rain"));
  EXPECT_EQ(TripLogPeriodText(log->Header.Period), QStringLiteral("Period H"));
  EXPECT_EQ(log->Header.OwnCycleStart, 1);
  EXPECT_EQ(log->Header.OwnCycleStartTime, 45500.6);
  EXPECT_EQ(log->Header.Flags, TLFOwnLineWidth);
  // The width went out as text in centimetres and came back in inches, so it is compared with a
  // tolerance rather than exactly.
  EXPECT_NEAR(log->Header.LineWidth, 0.5, 1e-6);

  form.OverrideColor->setChecked(true);
  form.OverrideLineWidth->setChecked(false);
  form.Visibility[2]->setChecked(true);
  // The item's row is the plan's index: with row 1 ticked, the log applies to plan 1 and not to
  // plan 0.
  form.TimingPlanList->item(1)->setCheckState(Qt::Checked);
  ASSERT_TRUE(form.ApplyBtnClick());
  // One apply both sets the colour flag and clears the line-width flag. Comparing the whole field
  // shows that no other flag is left behind.
  EXPECT_EQ(log->Header.Flags, TLFOwnColor);
  EXPECT_EQ(log->Header.Applicability, 2);
  EXPECT_FALSE(log->AppliesToTimingPlan(0));
  EXPECT_TRUE(log->AppliesToTimingPlan(1));
  EXPECT_NEAR(log->Header.LineWidth, 0.5, 1e-6) << "the width is stored even when not overridden";

  ASSERT_EQ(list.Count(), 2);
  list.Undo();
  // memcmp covers the whole header byte by byte, so a field added to it later is checked here
  // without any change to the test.
  EXPECT_EQ(std::memcmp(&log->Header, &first, sizeof first), 0);
  list.Undo();
  EXPECT_EQ(std::memcmp(&log->Header, &original, sizeof original), 0);
  EXPECT_EQ(log->Note, originalNote);
}

// Opens the modal dialog three times: cancelled untouched, cancelled after an apply, and closed
// with OK. The return value tells whether anything was applied, not which button closed the
// dialog.
TEST_F(TripLogWindows, OkAppliesOnceMoreAndCancelKeepsWhatWasApplied) {
  TTripLog* log = addLog(3);
  const QString note = QStringLiteral("Line 1\r\nLine 2");
  log->Note = note;
  // EditTripLogProperties blocks until the dialog closes, so the action has to be queued before
  // the call. The zero timer fires inside the dialog's own event loop, when it is the active modal
  // widget. The action must close the dialog, or the call would not return.
  auto whenShown = [](const std::function<void(TTripPropertiesForm&)>& act) {
    QTimer::singleShot(0, [act] {
      auto* form = qobject_cast<TTripPropertiesForm*>(QApplication::activeModalWidget());
      ASSERT_TRUE(form);
      act(*form);
    });
  };
  whenShown([](TTripPropertiesForm& form) { form.reject(); });
  EXPECT_FALSE(EditTripLogProperties(*log, nullptr));
  EXPECT_EQ(list.Count(), 0);

  // The name typed after Apply is dropped by reject(), yet the result is true and one undo step
  // exists, because the first name had already been applied.
  whenShown([](TTripPropertiesForm& form) {
    form.TripLogName->setText(QStringLiteral("Applied"));
    form.ApplyBtn->click();
    form.TripLogName->setText(QStringLiteral("Not applied"));
    form.reject();
  });
  EXPECT_TRUE(EditTripLogProperties(*log, nullptr));
  EXPECT_EQ(log->Header.Name.toQString(), QStringLiteral("Applied"));
  EXPECT_EQ(list.Count(), 1);

  whenShown([](TTripPropertiesForm& form) {
    form.TripLogType->setCurrentIndex(TTAtypical);
    form.OKBtn->click();
  });
  EXPECT_TRUE(EditTripLogProperties(*log, nullptr));
  EXPECT_EQ(log->Header.TripType, TTAtypical);
  EXPECT_EQ(list.Count(), 2);
  // The editor holds line breaks in its own form and hands them back as plain "\n". Writing its
  // text back on each apply would therefore turn "\r\n" into "\n", although the note was not
  // touched.
  EXPECT_EQ(log->Note, note) << "a note not edited keeps its line ends";
}

// The signature state decides the ending of the text, but not the colour on its own: an unsigned
// log is yellow when its text could not be verified and plain when it was.
TEST_F(TripLogWindows, SourceTextAndPanelFollowTheSignature) {
  TTripLog* log = addLog(3);
  struct Case {
    uint8_t origin;
    TSignatureState state;
    const char* ending;
    bool yellow;
  } cases[] = {
      {TORecorded, DSValid, ". Digitally Signed", false},
      {TORecorded, DSInvalid, ". Invalid Digital Signature", true},
      {TOTextUnverifiable, DSUnsigned, ". Not Digitally Signed", true},
      {TOTextVerified, DSUnsigned, ". Not Digitally Signed", false},
  };
  for (const Case& c : cases) {
    log->Header.Origin = c.origin;
    log->SignatureState = c.state;
    TTripPropertiesForm form(nullptr, *log);
    const QString text = form.SourceLabel->text();
    EXPECT_TRUE(text.startsWith(TripLogOriginText(c.origin))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QLatin1String(c.ending))) << text.toStdString();
    EXPECT_EQ(form.SourcePanel->palette().color(QPalette::Window) == QColor(Qt::yellow), c.yellow) << c.ending;
  }
}

// Without the override the colour is looked up by trip type each time it is shown. Ticking the
// override must store that same colour, so the log does not change its look at the moment of
// ticking.
TEST_F(TripLogWindows, UnoverriddenColourFollowsTheType) {
  TTripLog* log = addLog(3);
  TTripPropertiesForm form(nullptr, *log);
  form.TripLogType->setCurrentIndex(TTAfter);
  ASSERT_TRUE(form.ApplyBtnClick());
  EXPECT_EQ(log->Header.Flags & TLFOwnColor, 0);
  EXPECT_EQ(log->DisplayColor(), DiagramColors[size_t(DCTripNeither) + TTAfter]);
  form.OverrideColor->setChecked(true);
  ASSERT_TRUE(form.ApplyBtnClick());
  EXPECT_EQ(uint32_t(log->Header.Color), DiagramColors[size_t(DCTripNeither) + TTAfter])
      << "overriding starts from the colour shown";
}

// ---- Points table -------------------------------------------------------------------

std::vector<bool> EnabledStates(const TTripLog& log) {
  // One flag per point in the order of the log, not of the table rows, so the result does not
  // depend on how a table is sorted.
  std::vector<bool> states;
  for (int i = 0; i < int(log.Points.size()); ++i) states.push_back(IsTripPointEnabled(log, i));
  return states;
}

// Selecting rows 1, 2 and 4 and unticking row 2 must disable three points with a single undo step.
// The change made from code reaches the form through the same item signal as a click by the user.
TEST_F(TripLogWindows, UncheckingASelectedRowUnchecksEverySelectedRowInOneStep) {
  TTripLog* log = addLog(6);
  TTripLogDetailsTableForm table(nullptr, *log);
  EXPECT_EQ(table.windowTitle(), QStringLiteral("Points in \"Main Street eastbound\""));
  TListViewEx* rows = table.PointsList;
  ASSERT_EQ(rows->topLevelItemCount(), 6);
  for (int i : {1, 2, 4}) rows->topLevelItem(i)->setSelected(true);
  EXPECT_EQ(log->HighlightedPoints, (std::vector<int>{1, 2, 4}));
  // With three rows selected there is no single place to cut. Split is offered once exactly one
  // row is selected, as the next test shows.
  EXPECT_FALSE(table.SplitBtn->isEnabled());

  rows->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(EnabledStates(*log), (std::vector<bool>{true, false, false, true, false, true}));
  EXPECT_EQ(list.Count(), 1);
  // Rows that were not clicked must follow as well: tick box, strike-out and grey text are checked
  // on each of the three points.
  for (int i : {1, 2, 4}) {
    EXPECT_EQ(rows->topLevelItem(i)->checkState(0), Qt::Unchecked) << i;
    EXPECT_TRUE(rows->topLevelItem(i)->font(1).strikeOut()) << i;
    EXPECT_EQ(rows->topLevelItem(i)->foreground(1).color(), QColor(Qt::gray)) << i;
  }
  EXPECT_FALSE(rows->topLevelItem(0)->font(1).strikeOut());

  // A row outside the selection toggles alone.
  rows->topLevelItem(5)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(EnabledStates(*log), (std::vector<bool>{true, false, false, true, false, false}));
  EXPECT_EQ(list.Count(), 2);

  // Undo gives the points back and the table follows.
  list.Undo();
  list.Undo();
  EXPECT_EQ(EnabledStates(*log), std::vector<bool>(6, true));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rows->topLevelItem(i)->checkState(0), Qt::Checked) << i;
}

// With nothing selected the buttons act on every row; with a selection they act on that alone. A
// click that would change no point leaves the undo list as it was.
TEST_F(TripLogWindows, EnableAndDisableAllTakeTheSelectionOrEveryRow) {
  TTripLog* log = addLog(5);
  TTripLogDetailsTableForm table(nullptr, *log);
  table.DisableAllBtn->click();
  EXPECT_EQ(EnabledStates(*log), std::vector<bool>(5, false));
  EXPECT_EQ(list.Count(), 1);
  table.DisableAllBtn->click();
  EXPECT_EQ(list.Count(), 1) << "nothing to change, no step";

  table.PointsList->topLevelItem(3)->setSelected(true);
  EXPECT_TRUE(log->HighlightedPoints.empty()) << "disabled points are not highlighted";
  EXPECT_TRUE(table.SplitBtn->isEnabled());
  // The button goes by the rows selected in the table, not by HighlightedPoints. That list is
  // empty here because point 3 is disabled, and yet point 3 is the one enabled.
  table.EnableAllBtn->click();
  EXPECT_EQ(EnabledStates(*log), (std::vector<bool>{false, false, false, true, false}));
  EXPECT_EQ(list.Count(), 2);
}

// The speed is stored in metres per second: 10 m/s is 22.37 mph or 36.00 kph. The units are set
// before each table is made, so headings and cells both have to follow them.
TEST_F(TripLogWindows, TableColumnsFollowTheUnits) {
  TTripLog* log = addLog(3);
  log->Points[1].Speed = 10.0f;
  struct Case {
    int speedUnit;
    int distanceUnit;
    const char* speedHeader;
    const char* speed;
    const char* distanceHeader;
  } cases[] = {
      {2, 0, "Speed (mph)", "22.37", "Distance (feet)"},
      {4, 3, "Speed (kph)", "36.00", "Distance (meters)"},
      {3, 4, "Speed (m/s)", "10.00", "Distance (kilometers)"},
  };
  for (const Case& c : cases) {
    UnitPrefs.SpeedUnit = uint8_t(c.speedUnit);
    UnitPrefs.DistanceUnit = uint8_t(c.distanceUnit);
    TTripLogDetailsTableForm table(nullptr, *log);
    QTreeWidgetItem* row = table.PointsList->topLevelItem(1);
    EXPECT_EQ(table.PointsList->headerItem()->text(TTripLogDetailsTableForm::CSpeed), QLatin1String(c.speedHeader));
    EXPECT_EQ(row->text(TTripLogDetailsTableForm::CSpeed), QLatin1String(c.speed));
    EXPECT_EQ(table.PointsList->headerItem()->text(TTripLogDetailsTableForm::CDistance),
              QLatin1String(c.distanceHeader));
    // The distance in a row is the segment leading to its point: row 1 shows the length from point
    // 0 to point 1, and row 0, which has no point before it, shows dashes.
    EXPECT_EQ(row->text(TTripLogDetailsTableForm::CDistance),
              QString::asprintf("%.2f", log->SegmentLength(1) * DistanceUnitFactor(c.distanceUnit)));
    EXPECT_EQ(table.PointsList->topLevelItem(0)->text(TTripLogDetailsTableForm::CDistance), QStringLiteral("- -"));
    EXPECT_EQ(row->text(TTripLogDetailsTableForm::CPrevNode), QStringLiteral("- -")) << "no diagram";
    EXPECT_EQ(row->text(TTripLogDetailsTableForm::CHeading), QStringLiteral("90.00"));
    EXPECT_EQ(row->text(TTripLogDetailsTableForm::CTime), QStringLiteral("1.0"));
  }
}

TEST_F(TripLogWindows, NodeColumnsNameTheIntersectionsAroundEachPoint) {
  const test::KinematicArtery artery;
  TTripLog* log = TripLogs().Add(
      test::KinematicRun(-300, 0, 30).cruiseFeet(2000).sample(artery.Frame, 1.0, 45500.25, 45500.0, "Run"));
  TTripLogDetailsTableForm table(nullptr, *log);
  auto name = [&](int node) { return IntersectionDisplayName(artery.Nodes[size_t(node)]->Parameters()); };
  // The run starts 300 ft west of the first intersection, so its first reading has a next node but
  // no previous one. At 30 mph, or 44 ft/s, reading 20 is 880 ft along, which is 580 ft past that
  // intersection.
  QTreeWidgetItem* first = table.PointsList->topLevelItem(0);
  QTreeWidgetItem* between = table.PointsList->topLevelItem(20);  // about 580 ft east of the first
  EXPECT_EQ(first->text(TTripLogDetailsTableForm::CPrevNode), QStringLiteral("- -"));
  EXPECT_EQ(first->text(TTripLogDetailsTableForm::CNextNode), name(0));
  EXPECT_EQ(between->text(TTripLogDetailsTableForm::CPrevNode), name(0));
  EXPECT_EQ(between->text(TTripLogDetailsTableForm::CNextNode), name(1));
}

// Column 0 shows the point number counted from 1. Sorted by falling speed, points 3 and 6 (12 m/s
// each) lead in their old order. Unticking row 1 must therefore reach point index 5, not index 1,
// while the selected point keeps its index 2 in HighlightedPoints.
TEST_F(TripLogWindows, SortingKeepsTheSelectionAndChecksStillReachTheirPoints) {
  TTripLog* log = addLog(6);  // speeds 10, 11, 12, 10, 11, 12
  TTripLogDetailsTableForm table(nullptr, *log);
  TListViewEx* rows = table.PointsList;
  rows->topLevelItem(2)->setSelected(true);
  rows->columnClick(TTripLogDetailsTableForm::CSpeed);
  rows->columnClick(TTripLogDetailsTableForm::CSpeed);  // descending
  EXPECT_EQ(rows->topLevelItem(0)->text(0), QStringLiteral("3"));
  EXPECT_EQ(rows->topLevelItem(1)->text(0), QStringLiteral("6"));
  EXPECT_TRUE(rows->topLevelItem(0)->isSelected());
  EXPECT_EQ(log->HighlightedPoints, (std::vector<int>{2}));
  rows->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(IsTripPointEnabled(*log, 5));
  EXPECT_TRUE(IsTripPointEnabled(*log, 2));
}

TEST_F(TripLogWindows, SplitCutsTheTableAndOpensOneForTheSecondLog) {
  TTripLog* log = addLog(6);
  ShowTripLogDetailsTable(*log);
  ShowTripLogDetailsTable(*log);
  std::vector<TTripLogDetailsTableForm*> tables = TTripLogDetailsTableForm::TablesOf(log);
  ASSERT_EQ(tables.size(), 1u) << "a second request raises the open table";
  TTripLogDetailsTableForm* table = tables.front();
  table->PointsList->topLevelItem(3)->setSelected(true);
  // Splitting asks for confirmation, so the answer has to be queued before the click.
  prompts.answer(PbYes);
  table->SplitBtn->click();
  ASSERT_EQ(TripLogs().Count(), 2);
  // The point split at belongs to both logs: the first keeps points 0 to 3, which are 4 rows, and
  // the second takes points 3 to 5, which are 3 rows.
  EXPECT_EQ(table->PointsList->topLevelItemCount(), 4);
  TTripLog* second = TripLogs().TripLogAt(1);
  ASSERT_EQ(TTripLogDetailsTableForm::TablesOf(second).size(), 1u);
  EXPECT_EQ(TTripLogDetailsTableForm::TablesOf(second).front()->PointsList->topLevelItemCount(), 3);

  // A log taken out of the list closes its tables.
  TripLogs().RemoveTripLog(second, true, false);
  EXPECT_TRUE(TTripLogDetailsTableForm::TablesOf(second).empty());
  // Points highlighted elsewhere are selected in the table.
  log->HighlightPoints(nullptr, {1, 2});
  EXPECT_EQ(table->PointsList->selectedItems().size(), 2);
  EXPECT_EQ(log->HighlightedPoints, (std::vector<int>{1, 2}));
}

TEST_F(TripLogWindows, ATableForgetsALogFreedAnyWay) {
  // This log is owned by the test and not by the collection, so it can be destroyed while its
  // table is still open.
  auto loose = test::sampleTripLog(3);
  auto* table = new TTripLogDetailsTableForm(nullptr, *loose);
  QPointer<TTripLogDetailsTableForm> guard(table);
  loose.reset();
  EXPECT_EQ(table->Log(), nullptr);
  table->DisableAllBtn->click();  // nothing to act on

  // Another document: the tables of the one it replaces close.
  TTripLog* log = addLog(3);
  ShowTripLogDetailsTable(*log);
  ASSERT_EQ(TTripLogDetailsTableForm::TablesOf(log).size(), 1u);
  QPointer<TTripLogDetailsTableForm> shown(TTripLogDetailsTableForm::TablesOf(log).front());
  // The old document is handed back alive, and the table must already have let go of its log at
  // this point, before `old` is destroyed.
  std::unique_ptr<Document> old = ReplaceCurrentDocument(std::make_unique<Document>());
  EXPECT_EQ(shown->Log(), nullptr);
  old.reset();
  // A widget closed through deleteLater() goes only when its DeferredDelete event is delivered. No
  // event loop runs here, so the event is sent by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(shown.isNull());
  // The table of the loose log may be gone or merely hidden; both are accepted, and TearDown
  // deletes one that remains.
  EXPECT_TRUE(guard.isNull() || !guard->isVisible());
}

// ---- Filter limits -------------------------------------------------------------------

TEST_F(TripLogWindows, FilterLimitsRoundTripThroughTheStoredUnits) {
  UnitPrefs.DistanceUnit = 3;  // meters
  UnitPrefs.SpeedUnit = 4;     // kph
  {
    TFilterForm form(nullptr);
    EXPECT_EQ(form.DistanceUnitLabel->text(), QStringLiteral("meters"));
    EXPECT_EQ(form.AccelerationUnitLabel->text(), QStringLiteral("kph/s"));
    EXPECT_EQ(form.SpeedUnitLabel->text(), QStringLiteral("kph"));
    EXPECT_EQ(form.GravityNote->text(), QStringLiteral("(Note: 1 g = 35.3 kph/s)"));
    // Limits are stored in feet and mph and shown in the chosen units: 35 ft appears as 10.668 m,
    // and 15 mph/s as about 24.14 kph/s.
    EXPECT_NEAR(form.DistanceTolerance->GetUnscaledFloat(), 35.0, 1e-4);
    EXPECT_NEAR(form.DistanceTolerance->text().toDouble(), 35 * 0.3048, 1e-3);
    EXPECT_NEAR(form.MaxAcceleration->text().toDouble(), 15 * 1.609344, 1e-3);
    EXPECT_TRUE(form.LastGoodPoint->isChecked());
    form.DistanceTolerance->setText(QStringLiteral("20"));
    form.MaxSpeedDifference->setText(QStringLiteral("40"));
    form.PreviousPoint->setChecked(true);
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
  // Wiping the options in memory first means that the values read below can only have come from
  // the stored settings.
  TTandDOptions() = TTandDOptionsRecord{};
  RestoreTTandDSettings();
  const TTandDOptionsRecord& options = TTandDOptions();
  // The 20 m typed in comes back as 65.6 ft and the 40 kph as 24.85 mph. The acceleration limit
  // was not edited and must survive its trip through the shown unit as 15.
  EXPECT_NEAR(options.FilterDistanceTolerance, 20 / 0.3048, 1e-3);
  EXPECT_NEAR(options.FilterMaxSpeedDifference, 40 / 1.609344, 1e-3);
  EXPECT_NEAR(options.FilterMaxAccelerationSpeeds, 15, 1e-4);
  EXPECT_EQ(options.FilterSpeedRatio, 3.0f);
  EXPECT_EQ(options.FilterReference, 0);

  // A limit out of range keeps the dialog open and stores nothing.
  TFilterForm form(nullptr);
  // The dialog refuses 0.5 as too small. After another wipe and restore the stored limit still
  // reads 15, which shows that the failed accept wrote nothing.
  form.MaxAcceleration->setText(QStringLiteral("0.5"));
  form.accept();
  EXPECT_NE(form.result(), QDialog::Accepted);
  TTandDOptions() = TTandDOptionsRecord{};
  RestoreTTandDSettings();
  EXPECT_NEAR(TTandDOptions().FilterMaxAccelerationSpeeds, 15, 1e-4);
}

}  // namespace
}  // namespace wl
