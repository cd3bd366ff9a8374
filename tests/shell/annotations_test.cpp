// Annotations on a diagram window of the program as its composition root
// makes it: created from the diagram pop-up, written and closed, reopened,
// emptied and undone, and drawn alike on screen, in SVG and in a bitmap.
#include "diagram/annotationdrawing.h"
#include "diagram/ui/annotationeditor.h"
#include "diagram/ui/diagramview.h"
#include "editing/undolist.h"
#include "model/annotations.h"
#include "model/document.h"
#include "model/preferences.h"
#include "sampledocument.h"
#include "shell/dispatcher.h"
#include "shell/ui/compositionroot.h"
#include "shell/ui/mainmdi.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace wl {
namespace {

// Drives a diagram window through mouse events, editor calls and the Undo action, and checks what
// becomes of its annotations. SetUp opens a copy of the sample document and leaves the diagram and
// its view to the test. From there create opens a new annotation, type fills its editor, and a
// press elsewhere or endAnnotationEdit closes and stores it. Positions come from view->frame(), in
// the surface's pixels, so SetUp paints once and insists on a valid frame before a test computes a
// point from it.
class AnnotationWindowTest : public ::testing::Test {
protected:
  // The order matters: the settings are reset before the root is built, FormShow opens the copied
  // document, and only then is there a selected diagram whose view can be looked up. A failed
  // ASSERT here keeps the test body from running.
  void SetUp() override {
    ResetApplicationSettings();
    const QString copy = test::CopySampleInto(dir.path());
    ASSERT_FALSE(copy.isEmpty());
    root = std::make_unique<WendrelRoot>(dir.path(), dir.path());
    prompts.emplace();
    window = &root->Window();
    window->FormShow({copy});
    diagram = dispatcherHost().selectedDiagram();
    ASSERT_TRUE(diagram);
    view = window->DiagramViewOf(diagram);
    ASSERT_TRUE(view);
    // The zoom is fixed, pending events are handled and the surface is drawn once, in this order,
    // so that the frame checked below belongs to the final layout.
    view->setZoom(120);
    QApplication::processEvents();
    paint();
    ASSERT_TRUE(view->frame().Valid);
  }
  // A prompt that no test expected fails the test here, with its texts joined by a bar. The
  // prompts go before the root, the reverse of SetUp, and window is cleared first because it
  // points into the root.
  void TearDown() override {
    EXPECT_TRUE(prompts->texts().isEmpty()) << prompts->texts().join(QLatin1Char('|')).toStdString();
    prompts.reset();
    window = nullptr;
    root.reset();
    ResetApplicationSettings();
  }

  // The image has the surface's own size, so a pixel of it and a point of view->frame() share
  // coordinates. Some callers drop the result and want only the drawing done.
  QImage paint() {
    QImage img(view->surface()->size(), QImage::Format_RGB32);
    QPainter p(&img);
    view->surface()->render(&p);
    return img;
  }

  // Sends a complete click synchronously, so its effects can be checked as soon as this returns.
  // The release names the button that went up but reports no button as still held.
  void press(QPoint p, Qt::MouseButton button) {
    QWidget* s = view->surface();
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(p), s->mapToGlobal(QPointF(p)), button, button, Qt::NoModifier);
    QApplication::sendEvent(s, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(p), s->mapToGlobal(QPointF(p)), button, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(s, &up);
    // A right click can leave a pop-up open, which would otherwise still be there for the next
    // event.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }

  // A right click at the point, then Create Annotation from the pop-up.
  TDiagramAnnotation* create(QPoint at) {
    // The click comes first because it sets the point where the annotation goes. Its own pop-up is
    // closed by press, so the command is triggered from a menu built anew.
    press(at, Qt::RightButton);
    std::unique_ptr<QMenu> menu(window->DiagramCommandsHandler().BuildDiagramPopupMenu(diagram));
    for (QAction* a : menu->actions())
      if (a->text() == QStringLiteral("Create &Annotation")) {
        // QAction::trigger does nothing on a disabled action, so the state is checked first to
        // tell that case from a command that ran and failed.
        EXPECT_TRUE(a->isVisible() && a->isEnabled());
        a->trigger();
      }
    // Null when no editor was opened, for instance because the menu had no such entry.
    return view->openAnnotation();
  }

  // Needs an open editor. The weight is set before the text, since with nothing selected it
  // applies to what is inserted afterwards.
  void type(const QString& text, bool bold) {
    TAnnotationEditor* e = view->annotationEditor();
    if (bold) e->setFontWeight(QFont::Bold);
    e->insertPlainText(text);
  }

  // A point of the plot midway between the first two columns (no column
  // takes the click there), dy below the plot's middle.
  QPoint between(int dy = 0) const {
    // With columns at X 100 and 300 this gives (100 + 300) / 2 - 20 = 180. With fewer than two
    // columns the middle of the plot is taken instead.
    const DiagramFrame& f = view->frame();
    const int x = f.Columns.size() >= 2 ? (f.Columns[0].X + f.Columns[1].X) / 2 - 20 : (f.PlotRect.left + f.PlotRect.right) / 2;
    return QPoint(x, (f.PlotRect.top + f.PlotRect.bottom) / 2 + dy);
  }

  // The caption names the step that Undo would take back next, which tells the tests what was
  // recorded last.
  QString undoCaption() const { return DocumentUndoList()->UndoCaption(); }

  // Members are destroyed in reverse order, so the folder declared first outlasts whatever was
  // built on it.
  QTemporaryDir dir;
  test::TempSettingsRoot settings;
  std::unique_ptr<WendrelRoot> root;
  std::optional<test::ScriptedPrompts> prompts;
  // Borrowed pointers, usable from SetUp until TearDown resets the root.
  TQLARDMainMDI* window = nullptr;
  TDiagramForm* diagram = nullptr;
  TDiagramView* view = nullptr;
};

// The share of the rectangle's pixels that are not white.
double InkIn(const QImage& image, const QRect& r) {
  // Only pixels with a lightness below 128 count as ink, so light grays and pale colours do not.
  int ink = 0, all = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      if (!image.rect().contains(x, y)) continue;
      ++all;
      if (QColor(image.pixel(x, y)).lightness() < 128) ++ink;
    }
  // A rectangle wholly outside the image gives 0 instead of a division by zero, and so fails a
  // check for ink.
  return all ? double(ink) / all : 0;
}

// Three steps pile up on the undo list: creating, reopening and closing empty. Undoing them in
// reverse brings the annotation back, keeps it, and finally removes it.
TEST_F(AnnotationWindowTest, CreateWriteCloseReopenEmptyAndUndo) {
  const QPoint at = between();
  TDiagramAnnotation* a = create(at);
  ASSERT_TRUE(a);
  EXPECT_EQ(diagram->SelectionState, SSAnnotation);
  EXPECT_EQ(undoCaption(), QStringLiteral("&Undo New Annotation"));
  // There are 1440 twips to the inch, so a new annotation is one inch wide and half an inch high.
  EXPECT_EQ(a->Record.WidthTwips, 1440);
  EXPECT_EQ(a->Record.HeightTwips, 720);
  EXPECT_FALSE(a->Record.Transparent);
  type(QStringLiteral("Hello"), true);

  // A click elsewhere closes the editor: the text is stored and drawn.
  press(QPoint(view->frame().FrameRect.left + 1, view->frame().PlotRect.top + 1), Qt::LeftButton);
  EXPECT_FALSE(view->openAnnotation());
  ASSERT_EQ(diagram->FAnnotations.size(), 1u);
  // The text is stored as RTF, where \b is the control word for bold.
  EXPECT_TRUE(a->RichText().contains("\\b") && a->RichText().contains("Hello"));
  const std::optional<QRect> rect = AnnotationPixelRect(*a, *diagram, view->frame());
  ASSERT_TRUE(rect);
  // The rectangle is computed back from the stored record, so a pixel of rounding is allowed.
  EXPECT_LE(std::abs(rect->left() - at.x()), 1);
  EXPECT_LE(std::abs(rect->top() - at.y()), 1);
  EXPECT_GT(InkIn(paint(), *rect), 0.01);
  const QByteArray stored = a->RichText();

  // Reopened by a click, emptied and closed: gone, with an undo step.
  press(rect->center(), Qt::LeftButton);
  ASSERT_EQ(view->openAnnotation(), a);
  // Reopening alone records a change step, before the text is touched.
  EXPECT_EQ(undoCaption(), QStringLiteral("&Undo Annotation Change"));
  view->annotationEditor()->selectAll();
  view->annotationEditor()->textCursor().removeSelectedText();
  press(QPoint(view->frame().FrameRect.left + 1, view->frame().PlotRect.top + 1), Qt::LeftButton);
  EXPECT_TRUE(diagram->FAnnotations.empty());
  EXPECT_EQ(undoCaption(), QStringLiteral("&Undo Annotation Delete"));

  window->EditUndo->trigger();
  ASSERT_EQ(diagram->FAnnotations.size(), 1u);
  // The annotation is looked up by index again, since the pointer from before the deletion cannot
  // be relied on after an undo.
  EXPECT_EQ(DiagramAnnotationAt(*diagram, 0)->RichText(), stored);
  window->EditUndo->trigger();  // the change of the reopening
  ASSERT_EQ(diagram->FAnnotations.size(), 1u);
  EXPECT_EQ(undoCaption(), QStringLiteral("&Undo New Annotation"));
  window->EditUndo->trigger();
  EXPECT_TRUE(diagram->FAnnotations.empty());
}

TEST_F(AnnotationWindowTest, ARightClickInsideTheOpenAnnotationIsTheEditorsOwn) {
  TDiagramAnnotation* a = create(between());
  ASSERT_TRUE(a);
  type(QStringLiteral("Hello"), false);
  TAnnotationEditor* editor = view->annotationEditor();
  // The event goes to the viewport, the child widget that receives mouse input. Qt hands a mouse
  // press that a widget ignores to its parent, which is how the diagram could come to see it.
  QWidget* inside = editor->viewport();
  const QPoint p = inside->rect().center();
  QMouseEvent down(QEvent::MouseButtonPress, QPointF(p), inside->mapToGlobal(QPointF(p)), Qt::RightButton,
                   Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(inside, &down);
  // The diagram saw nothing: the editor stays open and no diagram pop-up opened.
  EXPECT_EQ(view->openAnnotation(), a);
  EXPECT_EQ(diagram->SelectionState, SSAnnotation);
  for (QMenu* m : window->findChildren<QMenu*>(QStringLiteral("DiagramPopupMenu"))) EXPECT_FALSE(m->isVisible());
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

// Closing an emptied annotation deletes it, and Undo has to close the editor first. The test makes
// sure that the two together bring back the second text and leave its neighbours byte for byte as
// they were.
TEST_F(AnnotationWindowTest, UndoWhileAnEmptiedAnnotationIsOpenLeavesTheOthers) {
  // Each further create also closes the editor before it. The points lie 90 pixels apart to keep a
  // click for one annotation away from the others.
  create(between(-90));
  type(QStringLiteral("First"), false);
  create(between());
  type(QStringLiteral("Second"), false);
  create(between(90));
  type(QStringLiteral("Third"), false);
  view->endAnnotationEdit();
  ASSERT_EQ(diagram->FAnnotations.size(), 3u);
  const QByteArray firstText = DiagramAnnotationAt(*diagram, 0)->RichText();
  const QByteArray thirdText = DiagramAnnotationAt(*diagram, 2)->RichText();

  // Open the second, empty it, and Undo with the editor still open.
  const std::optional<QRect> r = AnnotationPixelRect(*DiagramAnnotationAt(*diagram, 1), *diagram, view->frame());
  ASSERT_TRUE(r);
  press(r->center(), Qt::LeftButton);
  ASSERT_EQ(view->openAnnotation(), DiagramAnnotationAt(*diagram, 1));
  view->annotationEditor()->clear();
  window->EditUndo->trigger();
  EXPECT_FALSE(view->openAnnotation());
  ASSERT_EQ(diagram->FAnnotations.size(), 3u);
  EXPECT_EQ(DiagramAnnotationAt(*diagram, 0)->RichText(), firstText);
  EXPECT_TRUE(DiagramAnnotationAt(*diagram, 1)->RichText().contains("Second"));
  EXPECT_EQ(DiagramAnnotationAt(*diagram, 2)->RichText(), thirdText);
}

TEST_F(AnnotationWindowTest, PicturesShowAnnotationsAndClicksStillPickThem) {
  TDiagramAnnotation* a = create(between());
  ASSERT_TRUE(a);
  type(QStringLiteral("Exported note"), true);
  view->annotationEditor()->ApplyBackground(false, 11);  // yellow
  view->endAnnotationEdit();
  const std::optional<QRect> before = AnnotationPixelRect(*a, *diagram, view->frame());
  ASSERT_TRUE(before);

  const QString svg = dir.filePath(QStringLiteral("note.svg"));
  ASSERT_TRUE(WriteDiagramMetafile(diagram, svg));
  QFile f(svg);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray content = f.readAll();
  EXPECT_TRUE(content.contains("#ffff00")) << "the yellow background";

  const QString png = dir.filePath(QStringLiteral("note.png"));
  ASSERT_TRUE(WriteDiagramBitmap(diagram, png, true));
  QImage image(png);
  ASSERT_FALSE(image.isNull());
  // Two pixels are taken off each side to leave the edge out. The screen's rectangle is used on
  // the bitmap unchanged, so both must place the annotation alike.
  const QRect inside = before->adjusted(2, 2, -2, -2);
  int yellow = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (image.rect().contains(x, y) && image.pixel(x, y) == qRgb(255, 255, 0)) ++yellow;
  // Half is enough because the letters and their smoothed edges are not pure yellow.
  EXPECT_GT(yellow, inside.width() * inside.height() / 2);

  // The screen's rectangle did not move: a click there opens it.
  paint();
  // Both sides are optional, so this also fails if the annotation no longer has a rectangle.
  EXPECT_EQ(AnnotationPixelRect(*a, *diagram, view->frame()), before);
  press(before->center(), Qt::LeftButton);
  EXPECT_EQ(view->openAnnotation(), a);
}

TEST_F(AnnotationWindowTest, MovedAndResizedEditorIsStoredWithinAPixelAtEveryZoom) {
  for (int zoom : {80, 200}) {
    view->setZoom(zoom);
    QApplication::processEvents();
    paint();
    // Scrolled, so that the surface and the window's client area differ.
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 2);
    TDiagramAnnotation* a = create(between());
    ASSERT_TRUE(a);
    type(QStringLiteral("moved"), false);
    TAnnotationEditor* e = view->annotationEditor();
    // Position and size change independently: an editor at (100, 100) of 120 x 60 goes to (137,
    // 77) with 161 x 77.
    const QRect target(e->geometry().topLeft() + QPoint(37, -23), QSize(e->width() + 41, e->height() + 17));
    e->setGeometry(target);
    view->endAnnotationEdit();
    // The rectangle comes from the stored record, not from the editor, which is closed by now. A
    // mix-up of surface and window coordinates would show as an error the size of the scroll
    // offset.
    const std::optional<QRect> r = AnnotationPixelRect(*a, *diagram, view->frame());
    ASSERT_TRUE(r);
    EXPECT_LE(std::abs(r->left() - target.left()), 1) << zoom;
    EXPECT_LE(std::abs(r->top() - target.top()), 1) << zoom;
    EXPECT_LE(std::abs(r->width() - target.width()), 1) << zoom;
    EXPECT_LE(std::abs(r->height() - target.height()), 1) << zoom;
  }
}

}  // namespace
}  // namespace wl
