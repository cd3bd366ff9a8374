// The "Arterial Outline" window of the program as its composition root makes
// it, over the sample: shown by View > Outline View, following the document,
// adding with the "Enter Distance" dialog, linking by a drop through the link
// dialog, breaking the link, renaming in place and deleting, each undone.
#include "editing/undolist.h"
#include "files/diagramfiles.h"
#include "model/arteryedits.h"
#include "model/document.h"
#include "model/lists.h"
#include "model/preferences.h"
#include "model/ui/linkintsdlg.h"
#include "sampledocument.h"
#include "controls/ui/customcontrols.h"
#include "shell/ui/compositionroot.h"
#include "shell/ui/mainmdi.h"
#include "shell/ui/outlinewindow.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

namespace wl {
namespace {

// Runs `answer` on the next modal dialog of type T that comes up.
template <typename T>
void answerNextDialog(std::function<void(T&)> answer) {
  // The timer has no parent and outlives this call: it must be started before the action that
  // opens the dialog, because that action does not return until the dialog closes. The dialog's
  // own event loop then makes the timer fire.
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    // With no modal widget the cast gets null and gives null, and a dialog of another type gives
    // null too, so the timer keeps waiting in both cases.
    if (auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget())) {
      // Stopped before the answer runs, since the answer may process events and the timer could
      // fire again for the same dialog. Deletion is deferred because this code is running inside
      // the timer's own signal.
      timer->stop();
      timer->deleteLater();
      answer(*dialog);
    }
  });
  timer->start();
}

// Builds the real program around a copy of the sample and opens the outline through its menu
// action. Tests act through the tree, the actions and the dialogs, then compare the stored
// document with its bytes from before.
class OutlineWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Settings are reset before the root is built and again after it is gone, so no test starts
    // with those of another.
    ResetApplicationSettings();
    const QString copy = test::CopySampleInto(dir.path());
    ASSERT_FALSE(copy.isEmpty());
    root = std::make_unique<WendrelRoot>(dir.path(), dir.path());
    prompts.emplace();
    window = &root->Window();
    window->FormShow({copy});
    // Arterial numbers 1 and 2 are used throughout the tests, so a sample with another count stops
    // the test here.
    ASSERT_EQ(CountArterialFrames(), 2);
    window->ViewOutline->trigger();
    outline = TDiagramOutlineDlg::DiagramOutlineWindow();
    ASSERT_TRUE(outline);
  }
  void TearDown() override {
    // A prompt nobody expected fails the test here. A test that does expect one has to check it
    // and then clear the prompts before it ends.
    EXPECT_TRUE(prompts->texts().isEmpty()) << prompts->texts().join(QLatin1Char('|')).toStdString();
    // The scripted prompts were set up after the root, so they go before it. The window belongs to
    // the root, so its pointer is cleared before the root is destroyed.
    prompts.reset();
    window = nullptr;
    root.reset();
    ResetApplicationSettings();
  }
  QTreeWidget* tree() const { return outline->DiagramOutline; }
  // Both numbers count from one, and an intersection of 0 asks for the arterial's own node. Look
  // nodes up again after a change, as the tree may have been rebuilt.
  QTreeWidgetItem* node(int artery, int intersection = 0) const {
    TDiagramForm* d = ArterialFrameAt(artery);
    return outline->FindNode(d, intersection ? IntersectionAt(d, intersection) : nullptr);
  }
  // Lets pending events run, so that updates the program has queued are carried out before the
  // tree and titles are checked.
  static void settle() { QApplication::processEvents(); }
  void undo() {
    window->EditUndo->trigger();
    settle();
  }

  test::TempSettingsRoot settings;
  // Declared before the root so that it is destroyed after it: the directory with the copied
  // sample exists as long as the program does.
  QTemporaryDir dir;
  std::unique_ptr<WendrelRoot> root;
  std::optional<test::ScriptedPrompts> prompts;
  TQLARDMainMDI* window = nullptr;
  TDiagramOutlineDlg* outline = nullptr;
};

TEST_F(OutlineWindowTest, ShowsTheArterialsAndTheirRingsOnceAndFreesItselfWhenClosed) {
  ASSERT_EQ(tree()->topLevelItemCount(), 2);
  EXPECT_EQ(tree()->topLevelItem(0)->text(0), ArterialFrameAt(1)->Caption);
  EXPECT_EQ(tree()->topLevelItem(0)->childCount(), CountIntersections(ArterialFrameAt(1)));
  EXPECT_EQ(tree()->topLevelItem(1)->child(0)->text(0),
            IntersectionAt(ArterialFrameAt(2), 1)->Parameters().Record.Name.toQString());
  EXPECT_EQ(outline->LinkEntries().size(), BuildOutlineLinkList().size());
  // The rows of the list widget match the link entries one to one, so a row number can be used as
  // an index into the entries.
  EXPECT_EQ(outline->ListOfLinks->count(), int(outline->LinkEntries().size()));
  EXPECT_EQ(window->ViewOutline->shortcut(), QKeySequence(Qt::Key_F3));

  // F3 again brings the one window to the front.
  window->MdiArea->setActiveSubWindow(window->DiagramWindowOf(ArterialFrameAt(1)));
  window->ViewOutline->trigger();
  EXPECT_EQ(TDiagramOutlineDlg::DiagramOutlineWindow(), outline);
  EXPECT_EQ(window->MdiArea->currentSubWindow(), window->OutlineWindow());

  // The active outline is what the main window's commands act on.
  tree()->setCurrentItem(node(2, 2));
  // The expected state is worked out from the sample: an intersection can be deleted only if its
  // arterial has more than two.
  EXPECT_TRUE(outline->DeleteAction->isEnabled() == (CountIntersections(ArterialFrameAt(2)) > 2));
  EXPECT_TRUE(outline->FindLinkAction->isEnabled());
  EXPECT_FALSE(outline->DuplicateAction->isEnabled());
  EXPECT_EQ(window->Commands().GetSelectedIntersection(), IntersectionAt(ArterialFrameAt(2), 2));
  EXPECT_EQ(window->Commands().GetSelectedDiagram(true), ArterialFrameAt(2));

  window->OutlineWindow()->close();
  // The closed window is freed by a deferred delete, which is sent explicitly here because control
  // does not return to an event loop before the checks.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(TDiagramOutlineDlg::DiagramOutlineWindow());
  EXPECT_FALSE(window->OutlineWindow());
  // Closing the outline takes away its own window only; the windows of the two diagrams stay.
  EXPECT_EQ(window->MdiArea->subWindowList().size(), 2);
}

TEST_F(OutlineWindowTest, AddBetweenTwoAsksTheDistanceAndUndoRemovesTheNode) {
  TDiagramForm* d = ArterialFrameAt(1);
  const int count = CountIntersections(d);
  // The distance is stored with the later intersection, so the gap between the first and the
  // second is read from the second.
  const float gap = IntersectionAt(d, 2)->Parameters().Record.Distance;
  const QByteArray before = StoreDiagramStream(nullptr);
  tree()->setCurrentItem(node(1, 1));
  EXPECT_EQ(outline->AddAction->toolTip(), QStringLiteral("Add New Intersection after Selection"));
  QString prompt;
  // The lambda may refer to local variables, because the dialog is answered during the trigger
  // below, while they still exist.
  answerNextDialog<TGetNumberDlg>([&](TGetNumberDlg& dialog) {
    prompt = dialog.Prompt->text();
    // The dialog proposes the middle of the gap; the tolerance allows for rounding in the value it
    // shows.
    EXPECT_NEAR(dialog.DistanceValue(), gap / 2, 0.06);
    dialog.TheNumber->SetUnscaledFloat(100.0);
    dialog.accept();
  });
  outline->AddAction->trigger();
  settle();
  EXPECT_TRUE(prompt.startsWith(QStringLiteral("Distance (feet) from \""))) << prompt.toStdString();
  ASSERT_EQ(CountIntersections(d), count + 1);
  EXPECT_EQ(IntersectionAt(d, 2)->Parameters().Record.Distance, 100.0f);
  EXPECT_EQ(node(1)->childCount(), count + 1);
  // The selection moves on to the new intersection, now number 2, so a further Add would continue
  // from there.
  EXPECT_EQ(outline->SelectedIntersection(), IntersectionAt(d, 2));
  EXPECT_EQ(window->EditUndo->text(), QStringLiteral("&Undo New Intersection"));
  undo();
  EXPECT_EQ(node(1)->childCount(), count);
  EXPECT_TRUE(StoreDiagramStream(nullptr) == before);
}

TEST_F(OutlineWindowTest, ADropLinksThroughTheLinkDialogAndBreakLinkTakesItBack) {
  const QByteArray before = StoreDiagramStream(nullptr);
  const size_t rows = outline->LinkEntries().size();
  // The first intersection of one arterial onto the last of the other,
  // sharing offsets only.
  QTreeWidgetItem* from = node(1, 1);
  QTreeWidgetItem* to = node(2, CountIntersections(ArterialFrameAt(2)));
  ASSERT_TRUE(outline->AcceptsDrop(from, to));
  // A drop of an end intersection on itself may be accepted or not, depending on the sample. The
  // check fails only if it is accepted although the arterial cannot be joined at that point.
  EXPECT_FALSE(outline->AcceptsDrop(from, from) && !CanJoinArteries(IntersectionAt(ArterialFrameAt(1), 1),
                                                                     IntersectionAt(ArterialFrameAt(1), 1),
                                                                     ArterialFrameAt(1), ArterialFrameAt(1)));
  answerNextDialog<TLinkIntsDlg>([](TLinkIntsDlg& dialog) {
    // Offsets Only, whichever group the dialog shows.
    dialog.LinkTypeItems[0]->setChecked(true);
    // Both groups are set because only one of them is shown, and which one depends on the
    // intersections being linked.
    dialog.ExtendedLinkTypeItems[0]->setChecked(true);
    dialog.accept();
  });
  outline->DropIntersection(from, to);
  settle();
  // One new ring of two members adds two rows, one for each end of the link.
  ASSERT_EQ(outline->LinkEntries().size(), rows + 2);
  EXPECT_EQ(window->EditUndo->text(), QStringLiteral("&Undo Intersection Link"));

  // Find Links puts the intersection's rings first; Break Link on the new
  // ring's entry breaks it.
  IntersectionLink* dragged = IntersectionAt(ArterialFrameAt(1), 1);
  tree()->setCurrentItem(node(1, 1));
  outline->FindLinkAction->trigger();
  const OutlineLinkList& entries = outline->LinkEntries();
  int row = -1;
  // Goes down the list to the first offsets-only entry of the dragged intersection. The row stays
  // at -1, and the assertion below fails, if a block without that intersection comes first.
  for (size_t i = 0; i < entries.size() && row < 0; ++i) {
    if (i > 0 && entries[i].Role == RingFirst) {
      // Each block at the top holds the intersection.
      bool holds = false;
      // Looks through one block: from its first entry up to the next entry with the role
      // RingFirst, or to the end of the list.
      for (size_t j = i; j < entries.size() && (j == i || entries[j].Role != RingFirst); ++j)
        holds = holds || entries[j].Link == dragged;
      if (!holds) break;
    }
    if (entries[i].Link == dragged && entries[i].Kind == LKOffsetsOnly) row = int(i);
  }
  ASSERT_GE(row, 0);
  outline->ListOfLinks->setCurrentRow(row);
  EXPECT_TRUE(outline->BreakLinkAction->isEnabled());
  // The answer has to be queued before the trigger, since the confirmation is asked while the
  // action runs.
  prompts->answer(PbYes);
  outline->BreakLinkAction->trigger();
  settle();
  ASSERT_EQ(prompts->requests().size(), 1);
  EXPECT_TRUE(prompts->texts()[0].startsWith(QStringLiteral("Break the link to\n   "))) << prompts->texts()[0].toStdString();
  // The expected question has been checked, and clearing it keeps TearDown from reporting it as a
  // surprise.
  prompts->clear();
  // Taking one of two members out leaves the other alone, and a single intersection is not listed,
  // so both rows disappear.
  EXPECT_EQ(outline->LinkEntries().size(), rows);
  // The first undo takes back the break and the ring returns; the second takes back the drop and
  // the ring is gone again.
  undo();
  EXPECT_EQ(outline->LinkEntries().size(), rows + 2);
  undo();
  EXPECT_EQ(outline->LinkEntries().size(), rows);
  EXPECT_TRUE(StoreDiagramStream(nullptr) == before);
}

TEST_F(OutlineWindowTest, RenamingInPlaceAndDeletingAreUndone) {
  const QByteArray before = StoreDiagramStream(nullptr);
  // Setting the text of an item makes the tree report a change, as finishing an edit in place
  // does, and that is what renames the intersection in the document.
  node(1, 2)->setText(0, QStringLiteral("Juniper Lane"));
  EXPECT_EQ(IntersectionAt(ArterialFrameAt(1), 2)->Parameters().Record.Name.toQString(), QStringLiteral("Juniper Lane"));
  EXPECT_EQ(window->EditUndo->text(), QStringLiteral("&Undo Intersection Rename"));
  node(2)->setText(0, QStringLiteral("Harbour Boulevard"));
  EXPECT_EQ(ArterialFrameAt(2)->Caption, QStringLiteral("Harbour Boulevard"));
  settle();
  // The new caption must also reach the title of the diagram's window, which is checked once the
  // pending events have run.
  EXPECT_EQ(window->DiagramWindowOf(ArterialFrameAt(2))->windowTitle(), QStringLiteral("Harbour Boulevard"));
  undo();
  undo();
  // The node's text is compared with the record, so the tree must have followed the undo and not
  // kept the typed name.
  EXPECT_EQ(node(1, 2)->text(0), IntersectionAt(ArterialFrameAt(1), 2)->Parameters().Record.Name.toQString());
  EXPECT_TRUE(StoreDiagramStream(nullptr) == before);

  // Deleting an arterial from the outline; its undo brings the outline back in front.
  TDiagramForm* second = ArterialFrameAt(2);
  window->MdiArea->setActiveSubWindow(window->OutlineWindow());
  tree()->setCurrentItem(outline->FindNode(second, nullptr));
  outline->DeleteAction->trigger();
  settle();
  EXPECT_EQ(CountArterialFrames(), 1);
  EXPECT_EQ(tree()->topLevelItemCount(), 1);
  // Another window is brought to the front before the undo, so that finding the outline current at
  // the end is the work of the undo.
  window->MdiArea->setActiveSubWindow(window->DiagramWindowOf(ArterialFrameAt(1)));
  undo();
  EXPECT_EQ(tree()->topLevelItemCount(), 2);
  // The arterial returns to its old place as the second one, with its caption and all its
  // intersections. It is looked up again by number, not through the pointer taken before the
  // deletion.
  EXPECT_EQ(tree()->topLevelItem(1)->text(0), ArterialFrameAt(2)->Caption);
  EXPECT_EQ(tree()->topLevelItem(1)->childCount(), CountIntersections(ArterialFrameAt(2)));
  EXPECT_EQ(window->MdiArea->currentSubWindow(), window->OutlineWindow());
}

TEST_F(OutlineWindowTest, ARebuildBehindADiagramWindowLeavesItsSelectionAlone) {
  TDiagramForm* d = ArterialFrameAt(1);
  tree()->setCurrentItem(node(1, 3));
  // Selecting a node while the outline is in front also selects that intersection in its diagram.
  // This is the effect that a rebuild in the background must not have.
  EXPECT_EQ(d->FSelectedIntersection, IntersectionAt(d, 3));
  window->MdiArea->setActiveSubWindow(window->DiagramWindowOf(d));
  // The diagram now has a selection of its own, the first intersection, while the tree still
  // stands on the third. If the rebuild passed on the tree's selection, the diagram would jump
  // back to the third.
  d->FSelectedIntersection = IntersectionAt(d, 1);
  d->SelectionState = SSIntersection;
  window->Commands().UpdateIntersectionActions(true);
  outline->RebuildTree(true);
  EXPECT_EQ(d->FSelectedIntersection, IntersectionAt(d, 1));
  EXPECT_TRUE(window->EditCopyIntersection->isEnabled());
  // Back in front, the outline's intersection is what Copy copies.
  window->MdiArea->setActiveSubWindow(window->OutlineWindow());
  EXPECT_TRUE(window->EditCopyIntersection->isEnabled());
  // The commands take their intersection from the window in front: with the outline active again
  // it is the tree's third, not the first one selected in the diagram.
  EXPECT_EQ(window->Commands().GetSelectedIntersection(), IntersectionAt(d, 3));
}

TEST_F(OutlineWindowTest, ACutIntersectionFromTheEditMenuRemovesItsNode) {
  TDiagramForm* d = ArterialFrameAt(1);
  const int count = CountIntersections(d);
  // At least three are needed, because an arterial must keep two intersections and the cut would
  // not be possible otherwise.
  ASSERT_GT(count, 2);
  window->MdiArea->setActiveSubWindow(window->OutlineWindow());
  tree()->setCurrentItem(node(1, 2));
  // The pointer is taken before the cut, since afterwards number 2 is the intersection that used
  // to be third. It then serves only to ask the tree whether a node for it is left.
  IntersectionLink* gone = IntersectionAt(d, 2);
  ASSERT_TRUE(window->EditCutIntersection->isEnabled());
  window->EditCutIntersection->trigger();
  settle();
  EXPECT_EQ(CountIntersections(d), count - 1);
  EXPECT_EQ(node(1)->childCount(), count - 1);
  EXPECT_FALSE(outline->FindNode(d, gone));
}

}  // namespace
}  // namespace wl
