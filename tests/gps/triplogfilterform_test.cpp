// The suspicious-point dialog: its rows in the user's units, the check
// rules, the readings it highlights, and the removal it confirms as one
// undo step (Cancel and an empty check list record nothing).
#include "editing/recordingtest.h"
#include "gps/kinematicrun.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "gps/ui/triplogfilterform.h"
#include "model/preferences.h"
#include "controls/ui/customcontrols.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstring>
#include <gtest/gtest.h>

namespace wl {
namespace {

using test::KinematicRun;

// Runs at a steady 30 mph get chosen readings pushed sideways, so that the search for suspicious
// points has known hits. The first test builds the dialog directly on those hits; the second goes
// through FilterSuspiciousPoints, which shows it modally, so the answer has to be queued with
// WhenShown before the call. The jump indices count from 0 while the dialog numbers points from 1,
// so index 8 appears as point 9.
TTripLog* AddRunWithJumps(const std::vector<int>& jumps) {
  const test::LocalFrame frame;
  TTripLog* log = TripLogs().Add(KinematicRun(-300, 0, 30).cruise(40).sample(frame, 1.0, 45500.25, 45500.0, "Run"));
  for (int i : jumps) log->Points[size_t(i)].Latitude += float(frame.dLatitude(150));
  log->MarkPointsChanged();
  return log;
}

// Runs `answer` on the dialog once it is shown modally.
void WhenShown(const std::function<void(TTripLogFilterForm&)>& answer) {
  // The timer fires once the dialog's own event loop runs. The answer is captured by copy because
  // the caller's temporary function is gone by then.
  QTimer::singleShot(0, [answer] {
    auto* form = qobject_cast<TTripLogFilterForm*>(QApplication::activeModalWidget());
    // A failed assertion returns only from this lambda, before the null form is used; the test
    // body itself goes on.
    ASSERT_TRUE(form);
    answer(*form);
  });
}

using TripLogFilterForm = test::RecordingDocumentTest;

TEST_F(TripLogFilterForm, RowsChecksAndHighlights) {
  TTripLog* log = AddRunWithJumps({8, 20});
  TBadPointsArray bad = FindSuspiciousPoints(*log, {});
  ASSERT_EQ(bad.size(), 2u);
  bad[1].AccelerationSpeeds = std::numeric_limits<float>::quiet_NaN();  // readings that share their time
  TTripLogFilterForm form(nullptr, *log, bad);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Filter Points from \"") + log->DisplayName() + QStringLiteral("\""));
  TListViewEx* list = form.PointsList;
  ASSERT_EQ(list->topLevelItemCount(), 2);
  QTreeWidgetItem* first = list->topLevelItem(0);
  EXPECT_EQ(first->text(TTripLogFilterForm::CPoint), QStringLiteral("9"));
  EXPECT_EQ(first->text(TTripLogFilterForm::CTime), QString::asprintf("%.1f", double(bad[0].Time)));
  EXPECT_EQ(first->text(TTripLogFilterForm::CAccelerationSpeeds),
            QString::asprintf("%.2f mph/s", double(bad[0].AccelerationSpeeds)));
  EXPECT_EQ(list->topLevelItem(1)->text(TTripLogFilterForm::CAccelerationSpeeds), QStringLiteral("N/D"));
  EXPECT_TRUE(form.AnyChecked());

  // One row selected: Uncheck All takes every row; two selected: only them.
  list->setCurrentItem(first);
  EXPECT_EQ(log->HighlightedPoints, (std::vector<int>{8}));
  form.UncheckAll();
  EXPECT_FALSE(form.AnyChecked());
  list->selectAll();
  EXPECT_EQ(log->HighlightedPoints, (std::vector<int>{8, 20}));
  form.CheckAll();
  list->clearSelection();
  first->setSelected(true);
  form.UncheckAll();
  EXPECT_EQ(first->checkState(0), Qt::Unchecked);
  EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Unchecked) << "one selected row counts as none";

  // Sorting by point number, descending on the second click.
  list->columnClick(TTripLogFilterForm::CPoint);
  list->columnClick(TTripLogFilterForm::CPoint);
  // The order is numeric: compared as text, "9" would come before "21" in a descending sort.
  EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("21"));
  list->topLevelItem(0)->setCheckState(0, Qt::Checked);
  form.accept();
  // Points() keeps the order of the list passed in, whatever the sorting on screen: the checked
  // top row is point 21, which is entry 1.
  EXPECT_EQ(form.Points()[0].Remove, 0);
  EXPECT_EQ(form.Points()[1].Remove, 1);
}

TEST_F(TripLogFilterForm, OkDeletesTheCheckedReadingsAsOneStepAndCancelNothing) {
  TTripLog* log = AddRunWithJumps({8, 20});
  const std::vector<TTripLogPoint> before = log->Points;

  WhenShown([](TTripLogFilterForm& form) { form.reject(); });
  EXPECT_FALSE(FilterSuspiciousPoints(*log, nullptr));
  WhenShown([](TTripLogFilterForm& form) {
    form.UncheckAll();
    form.OKBtn->click();
  });
  EXPECT_FALSE(FilterSuspiciousPoints(*log, nullptr));
  // This is the fixture's undo list, not a list of rows as in the test above.
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(log->Points.size(), before.size());

  WhenShown([](TTripLogFilterForm& form) {
    form.PointsList->topLevelItem(0)->setCheckState(0, Qt::Unchecked);  // keeps reading 9
    form.OKBtn->click();
  });
  EXPECT_TRUE(FilterSuspiciousPoints(*log, nullptr));
  EXPECT_EQ(list.Count(), 1);
  ASSERT_EQ(log->Points.size(), before.size() - 1);
  // Reading 9 was unchecked and only the later one is deleted, so index 8 must still hold the same
  // bytes.
  EXPECT_EQ(std::memcmp(&log->Points[8], &before[8], sizeof(TTripLogPoint)), 0);
  list.Undo();
  ASSERT_EQ(log->Points.size(), before.size());
  EXPECT_EQ(std::memcmp(log->Points.data(), before.data(), before.size() * sizeof(TTripLogPoint)), 0);

  // A clean run shows no dialog.
  TTripLog* clean = AddRunWithJumps({});
  // No answer is queued here, so a dialog that did open would hold the test in its modal loop.
  EXPECT_FALSE(FilterSuspiciousPoints(*clean, nullptr));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace wl
