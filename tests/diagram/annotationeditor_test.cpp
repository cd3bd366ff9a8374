// The in-place annotation editor serving a host that is not a diagram: the
// network's annotations, placed by a host of the test's own.
#include "diagram/richtext.h"
#include "diagram/ui/annotationeditor.h"
#include "model/annotations.h"
#include "model/documentfixture.h"

#include <QApplication>
#include <QTextDocument>
#include <QWidget>
#include <gtest/gtest.h>

namespace wl::test {
namespace {

// Places an annotation at (PosX, PosY) pixels, its size in pixels, and
// records what the editor asks of it.
class NetworkHost : public TAnnotationEditorHost {
public:
  // A negative PosX makes an annotation one that cannot be placed. The size is fixed, so just the
  // position varies between annotations.
  std::optional<QRect> annotationRect(const TBasicAnnotation& a) const override {
    if (a.Record.PosX < 0) return std::nullopt;
    return QRect(int(a.Record.PosX), int(a.Record.PosY), 120, 40);
  }
  // Takes over the top left corner alone; a changed width or height would be dropped.
  void updateFromRect(TBasicAnnotation& a, const QRect& rect) override {
    a.Record.PosX = float(rect.left());
    a.Record.PosY = float(rect.top());
  }
  // Compares addresses, not contents, so two annotations with equal text stay distinct; one that
  // is not in the list gives -1.
  int indexOf(const TBasicAnnotation& a) const override {
    for (int i = 0; i < NetworkAnnotations().Count(); ++i)
      if (NetworkAnnotations().At(i) == &a) return i;
    return -1;
  }
  // Keeps each step as text, such as "delete 1", so that a test can compare kind, index and order
  // at once.
  void recordEdit(bool deleting, const TBasicAnnotation&, int index) override {
    steps << QStringLiteral("%1 %2").arg(deleting ? QStringLiteral("delete") : QStringLiteral("change")).arg(index);
  }
  void remove(int index) override { NetworkAnnotations().RemoveAt(index); }
  void editorClosed() override { ++closed; }
  void markChanged() override { ++changes; }
  void repaintSurface() override { ++repaints; }
  QStringList steps;
  int closed = 0, changes = 0, repaints = 0;
};

class AnnotationEditorOnAnotherHost : public DocumentTest {
protected:
  void SetUp() override {
    // The surface is shown before the editor is created on it, because a child widget counts as
    // visible only while its parent is.
    DocumentTest::SetUp();
    surface.resize(400, 300);
    surface.show();
    editor = std::make_unique<TAnnotationEditor>(host, &surface);
  }
  void TearDown() override {
    // The editor is both held here and a child of surface. Destroying it first detaches it from
    // its parent, so it is not deleted twice.
    editor.reset();
    DocumentTest::TearDown();
  }
  TNetworkAnnotation* add(float x, float y, const QString& text) {
    auto a = std::make_unique<TNetworkAnnotation>(x, y);
    // The pointer is taken before the list becomes the owner, and is good only while the
    // annotation exists.
    TNetworkAnnotation* raw = a.get();
    if (!text.isEmpty()) {
      QTextDocument d;
      d.setPlainText(text);
      raw->SetRichText(WriteRichText(d));
    }
    NetworkAnnotations().Append(std::move(a));
    return raw;
  }
  NetworkHost host;
  QWidget surface;
  std::unique_ptr<TAnnotationEditor> editor;
};

TEST_F(AnnotationEditorOnAnotherHost, OpensWhereTheHostPlacesItAndStoresWhatWasDone) {
  TNetworkAnnotation* a = add(30, 50, QStringLiteral("Depot"));
  editor->BeginEdit(a);
  EXPECT_EQ(editor->Annotation(), a);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->geometry(), QRect(30, 50, 120, 40));
  EXPECT_EQ(editor->toPlainText(), QStringLiteral("Depot"));
  EXPECT_EQ(host.repaints, 1);

  // Moved and edited: the host gets the rectangle back, the text is stored.
  editor->move(70, 90);
  // Typing goes in at the cursor, so it is moved to the end first: "Depot" plus " yard" gives
  // "Depot yard".
  editor->moveCursor(QTextCursor::End);
  editor->insertPlainText(QStringLiteral(" yard"));
  editor->EndEdit();
  EXPECT_EQ(editor->Annotation(), nullptr);
  EXPECT_FALSE(editor->isVisible());
  // EndEdit handed the editor's moved rectangle to updateFromRect, which wrote 70 and 90.
  EXPECT_EQ(a->Record.PosX, 70.0f);
  EXPECT_EQ(a->Record.PosY, 90.0f);
  QTextDocument stored;
  ReadRichText(a->RichText(), stored);
  EXPECT_EQ(stored.toPlainText(), QStringLiteral("Depot yard"));
  EXPECT_EQ(host.closed, 1);
  // Moving and typing asked for no step through recordEdit; the command below adds the first.
  EXPECT_EQ(host.steps, QStringList());

  // Pop-up commands reach the host's undo steps.
  editor->BeginEdit(a);
  editor->SetPlanVisibilityMode(1);
  EXPECT_EQ(a->Record.PlanMode, 1);
  EXPECT_EQ(host.steps, QStringList{QStringLiteral("change 0")});
  editor->EndEdit();
}

TEST_F(AnnotationEditorOnAnotherHost, EmptiedAndDeletedAnnotationsLeaveTheHostsListWithAStep) {
  TNetworkAnnotation* first = add(10, 10, QStringLiteral("one"));
  TNetworkAnnotation* second = add(10, 100, QStringLiteral("two"));
  editor->BeginEdit(second);
  editor->selectAll();
  // Ending an edit with no text left removes the annotation. It was second in the list, hence
  // "delete 1".
  editor->textCursor().removeSelectedText();
  editor->EndEdit();
  EXPECT_EQ(host.steps, QStringList{QStringLiteral("delete 1")});
  ASSERT_EQ(NetworkAnnotations().Count(), 1);

  editor->BeginEdit(first);
  // Deleting also closes the edit: Annotation() is null below without a call of EndEdit.
  editor->DeleteWithUndo();
  EXPECT_EQ(host.steps, (QStringList{QStringLiteral("delete 1"), QStringLiteral("delete 0")}));
  EXPECT_EQ(NetworkAnnotations().Count(), 0);
  EXPECT_EQ(editor->Annotation(), nullptr);

  // One the host cannot place is not opened.
  TNetworkAnnotation* nowhere = add(-1, 0, QStringLiteral("off"));
  // PosX is -1, so annotationRect returns nothing and the editor stays closed.
  editor->BeginEdit(nowhere);
  EXPECT_EQ(editor->Annotation(), nullptr);
  EXPECT_FALSE(editor->isVisible());
}

}  // namespace
}  // namespace wl::test
