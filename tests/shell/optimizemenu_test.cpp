// The Optimize menu on the offscreen platform as the composition root makes
// the program: the optimiser's dialog on the sample with a scripted choice of
// cycle length, Undo, Fine Tune and the timing-plan transition; the list of
// scanned cycle lengths; the cycle length constraints window, also from the
// network parameters dialog.
#include "diagram/ui/optimizeform.h"
#include "editing/ui/networkdlg.h"
#include "editing/undolist.h"
#include "files/diagramfiles.h"
#include "model/document.h"
#include "model/documentfixture.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/preferences.h"
#include "sampledocument.h"
#include "controls/ui/customcontrols.h"
#include "shell/ui/compositionroot.h"
#include "shell/ui/mainmdi.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace wl {
namespace {

using test::documentBytes;

// The texts must match exactly, with ampersands and dots. Only the direct entries of a top-level
// menu are searched, not its submenus; null means not found.
QAction* menuAction(QMainWindow& window, const QString& menu, const QString& text) {
  for (QAction* top : window.menuBar()->actions())
    if (top->text() == menu && top->menu())
      for (QAction* a : top->menu()->actions())
        if (a->text() == text) return a;
  return nullptr;
}

// While it lives, hands every modal dialog that comes up to `answer`.
class ModalAnswers {
public:
  // A modal dialog blocks the code that opened it, but its own event loop still runs timers. The
  // object must therefore exist before the command is triggered. The answer may get the same
  // dialog more than once until it closes, and whatever it captures by reference must outlive this
  // object.
  explicit ModalAnswers(std::function<void(QWidget*)> answer) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [answer] {
      if (QWidget* w = QApplication::activeModalWidget()) answer(w);
    });
    timer_.start();
  }

private:
  // Destroying the timer ends the polling, so the scope around a command bounds the time in which
  // dialogs are answered.
  QTimer timer_;
};

class OptimizeMenuTest : public ::testing::Test {
protected:
  void SetUp() override { ResetApplicationSettings(); }
  void TearDown() override {
    // Prompts go before the root, the reverse of open(), and the settings are reset once the
    // window is gone.
    prompts.reset();
    root.reset();
    ResetApplicationSettings();
  }
  TQLARDMainMDI& open() {
    // An empty maker leaves the choice of window to the root; these tests replace none of its
    // dialogs.
    root.emplace(dir.path(), dir.path(), WendrelRoot::WindowMaker{});
    prompts.emplace();
    const QString copy = test::CopySampleInto(dir.path());
    EXPECT_FALSE(copy.isEmpty());
    root->Window().FormShow({copy});
    return root->Window();
  }
  QTemporaryDir dir;
  std::optional<WendrelRoot> root;
  std::optional<test::ScriptedPrompts> prompts;
};

TEST_F(OptimizeMenuTest, OptimizeWithTheCycleScanThenUndoFineTuneAndTransition) {
  TQLARDMainMDI& window = open();
  ASSERT_TRUE(FirstArterialFrame());
  QAction* optimize = menuAction(window, QStringLiteral("&Optimize"), QStringLiteral("&Optimize Offsets, etc...."));
  QAction* fineTune = menuAction(window, QStringLiteral("&Optimize"), QStringLiteral("&Fine Tune Offsets"));
  QAction* transition =
      menuAction(window, QStringLiteral("&Optimize"), QStringLiteral("&Minimize Timing Plan Transition"));
  ASSERT_TRUE(optimize && fineTune && transition);
  EXPECT_TRUE(optimize->isEnabled());
  EXPECT_EQ(optimize->property("helpContext").toInt(), 222);
  EXPECT_EQ(fineTune->property("helpContext").toInt(), 223);
  EXPECT_EQ(transition->property("helpContext").toInt(), 231);

  // Writing the document's stream (as every command does first) stores the
  // active window and the view's placement in the network record.
  StoreDiagramStream(nullptr);
  const QByteArray before = documentBytes();
  // Kept from before the run, since the optimisation replaces the plan's cycle length and the
  // expected result is worked out from the old one.
  const float cycle = CurrentPlan().CycleLength;
  QString starred;
  int chosenRow = -1;
  {
    // Two dialogs come up one after the other within a single trigger: first the options, then the
    // list of scanned cycle lengths. The type tells them apart, and any other dialog is left
    // alone.
    ModalAnswers answers([&](QWidget* w) {
      if (auto* form = dynamic_cast<TOptimizeForm*>(w)) {
        form->OptimizeCycleLength->setChecked(true);
        // The scan runs from three seconds below the current cycle length to three above, so for
        // 90 it covers 87 to 93.
        form->LowCycleLength->setText(QString::number(cycle - 3));
        form->HighCycleLength->setText(QString::number(cycle + 3));
        form->OKBtn->click();
      } else if (auto* list = dynamic_cast<TChooseCycleLengthDlg*>(w)) {
        for (int i = 0; i < list->CycleList->topLevelItemCount(); ++i)
          if (list->CycleList->topLevelItem(i)->text(0).endsWith(QLatin1String(" *")))
            starred = list->CycleList->topLevelItem(i)->text(0);
        // The user picks the first line, whatever it is.
        list->CycleList->clearSelection();
        list->CycleList->topLevelItem(0)->setSelected(true);
        // The item's data holds the index within the scan, which can differ from its place on
        // screen when the list is sorted another way.
        chosenRow = list->CycleList->topLevelItem(0)->data(0, Qt::UserRole).toInt();
        list->OKBtn->click();
      }
    });
    optimize->trigger();
  }
  EXPECT_FALSE(starred.isEmpty());
  // Still -1 if the list never came up, which would make the next check meaningless.
  ASSERT_GE(chosenRow, 0);
  // The index counts seconds from the low end: with a cycle length of 90 and index 2 the plan must
  // now have 87 + 2 = 89.
  EXPECT_FLOAT_EQ(CurrentPlan().CycleLength, float(cycle - 3 + chosenRow));
  EXPECT_EQ(DocumentUndoList()->UndoCaption(), QStringLiteral("&Undo Optimization"));
  EXPECT_NE(documentBytes(), before);
  window.EditUndo->trigger();
  // Undo has to bring back the exact bytes, as the fine tuning below starts from the same document
  // and is compared with the same copy.
  EXPECT_EQ(documentBytes(), before);

  fineTune->trigger();
  EXPECT_EQ(DocumentUndoList()->UndoCaption(), QStringLiteral("&Undo Fine Tuning"));
  window.EditUndo->trigger();
  EXPECT_EQ(documentBytes(), before);
  // The sample's offsets are not at their smallest sum: the shift is one step.
  transition->trigger();
  // The caption names the newest undo step, so it also shows that the command recorded one.
  EXPECT_EQ(DocumentUndoList()->UndoCaption(), QStringLiteral("&Undo Overall Offset Shift"));
  EXPECT_FALSE(DiagramSaved());
}

TEST_F(OptimizeMenuTest, ViewConstraintsOfTheNetworkDialogOpensTheConstraintsWindow) {
  open();
  int rows = 0;
  QStringList order;
  // The dialog is never shown, only filled from the timing plan. A click on its button is enough
  // to open the constraints window, which is the modal one answered below.
  TNetworkDlg dlg(&root->Window());
  dlg.LoadFromTimingPlan();
  ASSERT_TRUE(dlg.ViewCycleLengthConstraintsBtn->isEnabled());
  {
    ModalAnswers answers([&](QWidget* w) {
      if (auto* form = dynamic_cast<TCycleLengthForm*>(w)) {
        rows = form->CycleLengthListView->topLevelItemCount();
        QHeaderView* h = form->CycleLengthListView->header();
        // The header maps each visible position to its logical column. Reading the header texts by
        // plain index would give the order of the data, not the order the user sees.
        for (int v = 0; v < 5; ++v) order << form->CycleLengthListView->headerItem()->text(h->logicalIndex(v));
        form->OKBtn->click();
      }
    });
    dlg.ViewCycleLengthConstraintsBtn->click();
  }
  // The window must have one row per intersection of the whole document, so they are counted
  // independently of it.
  int intersections = 0;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink*) { ++intersections; });
  EXPECT_EQ(rows, intersections);
  EXPECT_EQ(order, (QStringList{QStringLiteral("From Clearance Times"), QStringLiteral("From Fixed Splits"),
                                QStringLiteral("From Critical v/c Ratio"), QStringLiteral("Intersection"),
                                QStringLiteral("Diagram")}));
}

TEST(CycleList, BestStarredShorterOnTiesAndNumericSorting) {
  test::ResetDocumentAndSettings();
  TChooseCycleLengthDlg dlg;
  dlg.FillCycleList({0.5, 1.2, 1.2, 0.3}, 3, 10, 60);
  // Looks a row up by its stored index and not by its position, so the result doesn't depend on
  // the sorting. An empty string means that no row has the index.
  auto textOf = [&](int data) {
    for (int i = 0; i < dlg.CycleList->topLevelItemCount(); ++i)
      if (dlg.CycleList->topLevelItem(i)->data(0, Qt::UserRole).toInt() == data)
        return dlg.CycleList->topLevelItem(i)->text(0);
    return QString();
  };
  // The indexes count up from 60, so 1 is 61 sec. Indexes 1 and 2 tie at 1.2, and the star goes to
  // the shorter cycle length.
  EXPECT_EQ(textOf(1), QStringLiteral("   61 sec *"));
  EXPECT_EQ(textOf(2), QStringLiteral("   62 sec"));
  EXPECT_EQ(dlg.SelectedIndex(), 1);
  // Nothing selected when it closes: the best one.
  dlg.CycleList->clearSelection();
  EXPECT_EQ(dlg.SelectedIndex(), 1);
  // By "Bandwidth": numbers, not texts ("12.0 %" before "3.0 %" as text).
  dlg.FillCycleList({0.9, 12.0, 0.3}, 2, 10, 60);
  // The values appear as 9.0 %, 120.0 % and 3.0 %. Sorted as text, 120.0 % would come first;
  // sorted as numbers it comes last.
  dlg.CycleList->setSortColumn(1);
  QStringList bands;
  for (int i = 0; i < 3; ++i) bands << dlg.CycleList->topLevelItem(i)->text(1);
  EXPECT_EQ(bands, (QStringList{QStringLiteral("3.0 %"), QStringLiteral("9.0 %"), QStringLiteral("120.0 %")}));
  dlg.CycleList->columnClick(0);
  // Sorting by the first column puts the shortest cycle length, index 0, back on top.
  EXPECT_EQ(dlg.CycleList->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 0);
  // One cycle length: preselected.
  dlg.FillCycleList({0.0}, 0, 0, 75);
  EXPECT_EQ(dlg.CycleList->topLevelItem(0)->text(0), QStringLiteral("   75 sec *"));
  EXPECT_EQ(dlg.SelectedIndex(), 0);
  EXPECT_TRUE(dlg.CycleList->topLevelItem(0)->isSelected());
}

TEST(ConstraintsWindow, NoVolumesShowNotAvailableAndNumbersSortAsNumbers) {
  test::ResetDocumentAndSettings();
  test::BuildSampleDocument();
  // No volumes at the first intersection: no v/c bound.
  IntersectionTimingRecord& t = *FirstArterialFrame()->FFirstIntersection->Parameters().Timing(CurrentPlanIndex());
  for (ApproachTimingRecord& a : t.Approaches)
    for (MovementVolumeRecord& v : a.Volumes) v.Volume = 0;
  // Minimum splits of very different sizes on two intersections.
  TCycleLengthForm form;
  // The list is read straight after construction, without a separate call to load it.
  TListViewEx* list = form.CycleLengthListView;
  bool notAvailable = false;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    notAvailable = notAvailable || list->topLevelItem(i)->text(3) == QLatin1String("(n/a)");
  EXPECT_TRUE(notAvailable);
  // Compares the numbers stored with the items and not their texts, where "10" would sort before
  // "9". Neighbours may be equal.
  for (int column : {1, 2, 3}) {
    list->setSortOrder(TSortOption::soAscending);
    list->setSortColumn(column);
    for (int i = 1; i < list->topLevelItemCount(); ++i)
      EXPECT_LE(list->topLevelItem(i - 1)->data(column, Qt::UserRole).toDouble(),
                list->topLevelItem(i)->data(column, Qt::UserRole).toDouble())
          << column;
  }
  // The first column holds names. Both sides are put in lower case, so the order ignores case and
  // follows the locale.
  list->setSortColumn(0);
  for (int i = 1; i < list->topLevelItemCount(); ++i)
    EXPECT_LE(QString::localeAwareCompare(list->topLevelItem(i - 1)->text(0).toLower(),
                                          list->topLevelItem(i)->text(0).toLower()),
              0);
  // The document is global, so the sample is dropped here and doesn't reach the tests that follow.
  test::ResetDocumentAndSettings();
}

}  // namespace
}  // namespace wl
