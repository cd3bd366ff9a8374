// The diagram view under the mouse and the keys: an offset dragged on screen
// moves the linked copy on the other arterial, and one Undo restores both.
#include "../model/documentfixture.h"
#include "diagram/diagramcommands.h"
#include "diagram/ui/diagramview.h"
#include "editing/undo_snapshots.h"
#include "editing/undolist.h"
#include "model/undohooks.h"
#include "platform/installslots.h"
#include "model/document.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

namespace wl::test {
namespace {

// sendEvent delivers before it returns, so a check on the next line already sees the effect, and
// the event can live on the stack. `button` is the one that changed and `buttons` those still
// held: a release passes NoButton as the second, a drag move passes NoButton as the first and
// LeftButton as the second.
void sendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void sendKey(QWidget* w, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) {
  QKeyEvent e(type, key, modifiers);
  QApplication::sendEvent(w, &e);
}

// Two arterials of three intersections share one linked signal: the second of `a` and the third of
// `b`. The tests act on a view of `a` and read the result from both ends of the link.
class MouseView : public DocumentTest {
protected:
  void SetUp() override {
    DocumentTest::SetUp();
    // With a 100 s cycle an offset of 30 percent is also 30 s, so screen distances times
    // SecondsPerPixel compare directly with the stored Offset.
    NetworkTimingPlans()[0].CycleLength = 100.0f;
    a = makeArtery(3);
    b = makeArtery(3);
    node = IntersectionAt(a, 2);
    copy = IntersectionAt(b, 3);
    linkSlots(node, copy, LKOffsetsOnly);
    // Both ends are written, so the starting value of 30 does not depend on the link carrying it
    // over.
    for (IntersectionLink* n : {node, copy}) n->Parameters().Timing(0)->Offset = 30;
  }
  // Draws the view as the screen would, which lays the columns out.
  static QImage draw(TDiagramView& view) {
    QImage img(view.surface()->size(), QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    view.surface()->render(&p);
    return img;
  }
  static float offsetOf(IntersectionLink* n) { return n->Parameters().Timing(0)->Offset; }
  // Where the view's drawing put the intersection's column.
  static int columnX(const TDiagramView& view, const IntersectionLink* n) {
    // The frame holds columns only after a drawing, so call draw() first; -1 means the
    // intersection has no column there.
    const DiagramColumn* c = view.frame().columnOf(n);
    return c ? c->X : -1;
  }

  // These three members depend on their order: each points to the one before it, and destruction
  // runs in reverse, so the installation ends before the recorder goes, and the recorder before
  // the list.
  TUndoList list;
  DocumentUndoRecorder recorder{&list};
  const ScopedInstall recording{installUndoRecorder, &recorder};
  TDiagramForm* a = nullptr;
  TDiagramForm* b = nullptr;
  IntersectionLink* node = nullptr;
  IntersectionLink* copy = nullptr;
};

TEST_F(MouseView, DraggedOffsetMovesTheLinkedCopyAndOneUndoRestoresBoth) {
  TDiagramView viewA(a), viewB(b);
  viewA.resize(900, 700);
  viewB.resize(900, 700);
  draw(viewA);
  draw(viewB);
  ASSERT_TRUE(viewA.frame().Valid);
  QWidget* s = viewA.surface();
  // Half the plot height leaves room to drag upwards without leaving the plot.
  const QPoint p(columnX(viewA, node), (viewA.frame().PlotRect.top + viewA.frame().PlotRect.bottom) / 2);
  // Even the first move, of half this distance, passes the drag threshold: a threshold of 10 gives
  // 40 pixels in all and 20 for the first move.
  const int dy = 3 * QApplication::startDragDistance() + 10;

  // Select, then press again on the selected column and drag it up.
  sendMouse(s, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
  sendMouse(s, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(a->SelectionState, SSIntersection);
  sendMouse(s, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
  // The entry is there once the button is down, before any move. The count is checked again after
  // the drop, so the moves must not add entries of their own.
  EXPECT_EQ(list.Count(), 1);
  ASSERT_NE(viewA.dragHint(), nullptr);
  EXPECT_FALSE(viewA.dragHint()->isHidden());
  const int renderedB = viewB.renderCount();
  sendMouse(s, QEvent::MouseMove, p - QPoint(0, dy / 2), Qt::NoButton, Qt::LeftButton);
  sendMouse(s, QEvent::MouseMove, p - QPoint(0, dy), Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(viewA.dragHint()->text().endsWith(QStringLiteral(" seconds")));
  sendMouse(s, QEvent::MouseButtonRelease, p - QPoint(0, dy), Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(viewA.dragHint()->isHidden());

  // Dragging up raises the offset: at 0.25 s per pixel, 40 pixels would turn 30 into 40.
  const double moved = dy * viewA.frame().SecondsPerPixel;  // seconds = percent at 100 s
  EXPECT_NEAR(offsetOf(node), 30 + moved, 1e-3);
  EXPECT_NEAR(offsetOf(copy), 30 + moved, 1e-3);
  EXPECT_EQ(a->SelectionState, SSIntersection);
  EXPECT_FALSE(DiagramSaved());
  // The other arterial's window shows the moved copy.
  draw(viewB);
  EXPECT_GT(viewB.renderCount(), renderedB);

  ASSERT_EQ(list.Count(), 1);
  list.Undo();
  EXPECT_FLOAT_EQ(offsetOf(node), 30);
  EXPECT_FLOAT_EQ(offsetOf(copy), 30);
}

TEST_F(MouseView, PlatoonDiagramsDrawOnlyTheShiftedColumnsUntilTheDrop) {
  // Only `a` becomes a platoon diagram, so the two views redraw in different ways during the same
  // drag.
  a->FDiagramParms.DiagramType = DTPlatoonProgression;
  TDiagramView viewA(a), viewB(b);
  viewA.resize(900, 700);
  viewB.resize(900, 700);
  // A fixed zoom: the pictures compared below keep their size.
  viewA.setZoom(100);
  viewB.setZoom(100);
  const QImage before = draw(viewA);
  draw(viewB);
  QWidget* s = viewA.surface();
  const DiagramFrame& f = viewA.frame();
  const int x = columnX(viewA, node);
  const QPoint p(x, (f.PlotRect.top + f.PlotRect.bottom) / 2);
  const int dy = 3 * QApplication::startDragDistance() + 20;
  sendMouse(s, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
  sendMouse(s, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
  sendMouse(s, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
  // Drawing here settles what the click and the press changed, so the counts taken next grow only
  // through the move and the drop.
  draw(viewA);
  const int renderedA = viewA.renderCount(), renderedB = viewB.renderCount();

  sendMouse(s, QEvent::MouseMove, p - QPoint(0, dy), Qt::NoButton, Qt::LeftButton);
  const QImage during = draw(viewA);
  draw(viewB);
  // The platoon window drew its shifted column into the shown picture; the
  // time-space window of the copy is drawn again whole.
  EXPECT_EQ(viewA.renderCount(), renderedA + 1);
  EXPECT_EQ(viewB.renderCount(), renderedB + 1);
  const int span = f.BarGap + f.BarWidth;
  // A QRect made from two points includes both corners, hence the bottom - 1 here and the x - span
  // - 1 below, which keeps the two areas from overlapping.
  const QRect column(QPoint(x - span, f.PlotRect.top), QPoint(x + span, f.PlotRect.bottom - 1));
  EXPECT_NE(during.copy(column), before.copy(column));
  // Away from the shifted column the picture stays as it was until the drop.
  const QRect away(QPoint(f.FrameRect.left, f.PlotRect.top), QPoint(x - span - 1, f.PlotRect.bottom - 1));
  EXPECT_EQ(during.copy(away), before.copy(away));

  sendMouse(s, QEvent::MouseButtonRelease, p - QPoint(0, dy), Qt::LeftButton, Qt::NoButton);
  const QImage after = draw(viewA);
  // One rendering for the move and one for the drop, both counted from before the move.
  EXPECT_EQ(viewA.renderCount(), renderedA + 2);
  EXPECT_NE(after.copy(away), before.copy(away));  // the flow arriving at the moved signal
}

TEST_F(MouseView, AClickIntoAnInactiveDiagramWindowActivatesItAndSelects) {
  QMdiArea area;
  area.resize(1000, 800);
  // Nothing is deleted by hand: setWidget and addSubWindow reparent, so the area on the stack
  // destroys the subwindows and their views.
  auto* subA = new QMdiSubWindow;
  auto* subB = new QMdiSubWindow;
  auto* viewA = new TDiagramView(a, subA);
  auto* viewB = new TDiagramView(b, subB);
  subA->setWidget(viewA);
  subB->setWidget(viewB);
  area.addSubWindow(subA);
  area.addSubWindow(subB);
  area.show();
  subA->show();
  subB->show();
  area.setActiveSubWindow(subB);
  // Without this precondition the later check could pass because A was active from the start, not
  // because of the click.
  ASSERT_EQ(area.activeSubWindow(), subB);
  draw(*viewA);
  const QPoint p(columnX(*viewA, node), (viewA->frame().PlotRect.top + viewA->frame().PlotRect.bottom) / 2);
  sendMouse(viewA->surface(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
  sendMouse(viewA->surface(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(area.activeSubWindow(), subA);
  EXPECT_EQ(a->SelectionState, SSIntersection);
  EXPECT_EQ(a->FSelectedIntersection, node);
  // Leaving the window drops its selection.
  area.setActiveSubWindow(subB);
  EXPECT_EQ(a->SelectionState, SSNothing);
}

TEST_F(MouseView, ArrowKeysStepTheSelectedOffset) {
  // Clicks and keys run as commands of the program's command runner.
  struct CountingCommands : DiagramCommands {
    int commands = 0;
    // Counts, then hands on to the base, so the command still takes effect while the test sees how
    // many there were.
    bool runCommand(const std::function<void()>& command) override {
      ++commands;
      return DiagramCommands::runCommand(command);
    }
  } counting;
  // Declared after `counting` and before the view, so on leaving the test the view goes first and
  // the counter last.
  const ScopedInstall installed(installDiagramCommands, &counting);
  TDiagramView view(a);
  view.resize(900, 700);
  draw(view);
  QWidget* s = view.surface();
  const QPoint p(columnX(view, node), (view.frame().PlotRect.top + view.frame().PlotRect.bottom) / 2);
  sendMouse(s, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
  sendMouse(s, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(a->SelectionState, SSIntersection);
  // Press and release together make one command; the key press and release below add just one
  // more.
  EXPECT_EQ(counting.commands, 1);
  const double spp = view.frame().SecondsPerPixel;
  sendKey(s, QEvent::KeyPress, Qt::Key_Down, Qt::ControlModifier);
  sendKey(s, QEvent::KeyRelease, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(counting.commands, 2);
  // Ctrl+Down lowers the offset by the time that 16 pixels stand for; at 0.25 s per pixel that is
  // 4, from 30 to 26.
  EXPECT_NEAR(offsetOf(node), 30 - 16 * spp, 1e-3);
  EXPECT_NEAR(offsetOf(copy), 30 - 16 * spp, 1e-3);
  // The selecting click leaves no entry of its own, so the single Undo below takes back the key
  // step.
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(a->SelectionState, SSIntersection);
  list.Undo();
  EXPECT_FLOAT_EQ(offsetOf(node), 30);
  EXPECT_FLOAT_EQ(offsetOf(copy), 30);
}

}  // namespace
}  // namespace wl::test
