/*
 * Edits one annotation's rich text in a box laid over the drawing, and carries out the commands of
 * its pop-up menu. BeginEdit loads the text and shows the box; EndEdit writes rectangle and text
 * back, or deletes an annotation left empty. In between, annotation_ marks the editor as open, and
 * the commands that change the annotation do nothing without it. Placing, undo steps, removal and
 * repainting go through the host, which DiagramAnnotationHost implements for a diagram. The two
 * sizer handles are separate widgets that follow the editor's geometry.
 */
#include "diagram/ui/annotationeditor.h"

#include "diagram/annotationdrawing.h"
#include "diagram/diagrammouse.h"
#include "diagram/richtext.h"
#include "diagram/ui/diagramview.h"
#include "model/document.h"
#include "model/network.h"
#include "model/ui/timingplanmenu.h"
#include "model/undohooks.h"
#include "platform/services.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QFontDialog>
#include <QMenu>
#include <QMouseEvent>

namespace wl {

// Red is in the low byte and blue in the high one: Maroon is 0x000080 and Navy 0x800000.
// ApplyBackground takes an index into this table, so the menu and the table share one order.
const AnnotationBackgroundColor AnnotationBackgroundColors[] = {
    {"Black", 0x000000},       {"Maroon", 0x000080},      {"Green", 0x008000},     {"Olive", 0x008080},
    {"Navy", 0x800000},        {"Purple", 0x800080},      {"Teal", 0x808000},      {"Gray", 0x808080},
    {"Silver", 0xC0C0C0},      {"Red", 0x0000FF},         {"Lime", 0x00FF00},      {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},        {"Fuchsia", 0xFF00FF},     {"Aqua", 0xFFFF00},      {"White", 0xFFFFFF},
    {"Light Yellow", 0xE0FFFF}, {"Light Green", 0xC0FFC0}, {"Light Blue", 0xFFE0C0}, {"Light Gray", 0xEEEEEE},
    {"Cream", 0xF0FBFF},
};
const int AnnotationBackgroundColorCount = int(std::size(AnnotationBackgroundColors));

namespace {

constexpr int AnnotationHelpContext = 205;
constexpr int HandleSize = 7;

// A handle beside the editor: the top-left one moves it, the bottom-right
// one resizes it.
class SizerHandle : public QWidget {
public:
  SizerHandle(QWidget* parent, QWidget* editor, bool resize) : QWidget(parent), editor_(editor), resize_(resize) {
    setFixedSize(HandleSize, HandleSize);
    setCursor(resize ? Qt::SizeFDiagCursor : Qt::SizeAllCursor);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
  }

protected:
  void mousePressEvent(QMouseEvent* e) override {
    // The drag is measured from the press, in global coordinates. The handle travels with the
    // editor, so positions relative to the handle would shift under the mouse while it is dragged.
    start_ = e->globalPosition().toPoint();
    geometry_ = editor_->geometry();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const QPoint d = e->globalPosition().toPoint() - start_;
    // Resizing keeps the top-left corner and stops at 16 by 12 pixels, so the box cannot shrink to
    // nothing or turn inside out.
    if (resize_)
      editor_->resize(std::max(16, geometry_.width() + d.x()), std::max(12, geometry_.height() + d.y()));
    else
      editor_->move(geometry_.topLeft() + d);
  }

private:
  QWidget* editor_;
  bool resize_;
  QPoint start_;
  QRect geometry_;
};

// A diagram's annotations, placed by its view's frame.
class DiagramAnnotationHost : public TAnnotationEditorHost {
public:
  DiagramAnnotationHost(TDiagramForm& diagram, TDiagramView& view) : diagram_(diagram), view_(view) {}
  std::optional<QRect> annotationRect(const TBasicAnnotation& a) const override {
    const auto* d = dynamic_cast<const TDiagramAnnotation*>(&a);
    return d ? AnnotationPixelRect(*d, diagram_, view_.frame()) : std::nullopt;
  }
  void updateFromRect(TBasicAnnotation& a, const QRect& rect) override {
    if (auto* d = dynamic_cast<TDiagramAnnotation*>(&a)) UpdateAnnotationFromRect(*d, diagram_, view_.frame(), rect);
  }
  int indexOf(const TBasicAnnotation& a) const override {
    const auto* d = dynamic_cast<const TDiagramAnnotation*>(&a);
    return d ? IndexOfDiagramAnnotation(diagram_, d) : -1;
  }
  void recordEdit(bool deleting, const TBasicAnnotation& a, int index) override {
    undoRecorder().EditAnnotation(&diagram_, deleting, a, index);
  }
  void remove(int index) override { diagram_.FAnnotations.erase(diagram_.FAnnotations.begin() + index); }
  void editorClosed() override {
    // Another kind of selection, made while the editor was open, is left as it is.
    if (diagram_.SelectionState == SSAnnotation) diagram_.SelectionState = SSNothing;
  }
  void markChanged() override { MarkDocumentChanged(DCArterial, false, &diagram_); }
  void repaintSurface() override { view_.invalidate(); }

private:
  TDiagramForm& diagram_;
  TDiagramView& view_;
};

}  // namespace

TAnnotationEditor::TAnnotationEditor(TDiagramForm& diagram, TDiagramView& view, QWidget* surface)
    : TAnnotationEditor(*new DiagramAnnotationHost(diagram, view), surface) {
  // The delegated constructor only binds host_ to the new object, so ownership is taken here and
  // the host is freed with the editor. For an editor given an outside host ownHost_ stays empty.
  ownHost_.reset(&host_);
}

TAnnotationEditor::TAnnotationEditor(TAnnotationEditorHost& host, QWidget* surface)
    : QTextEdit(surface), host_(host) {
  setObjectName(QStringLiteral("AnnotationRichEdit"));
  setFrameStyle(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAcceptRichText(true);
  hide();
}

TAnnotationEditor::~TAnnotationEditor() = default;

void TAnnotationEditor::colorEditor() {
  if (!annotation_) return;
  QPalette p = palette();
  // A transparent annotation is edited on white; its stored BackColor is not touched and shows
  // again once transparency is switched off.
  p.setColor(QPalette::Base, annotation_->Record.Transparent ? QColor(Qt::white)
                                                             : AnnotationColor(annotation_->Record.BackColor));
  setPalette(p);
}

void TAnnotationEditor::BeginEdit(TBasicAnnotation* annotation) {
  if (!annotation) return;
  if (annotation_ && annotation_ != annotation) EndEdit();
  const std::optional<QRect> rect = host_.annotationRect(*annotation);
  // An annotation placed where no rectangle fits is not opened.
  if (!rect) return;
  // This has to be set before colorEditor, which returns at once while no annotation is open.
  annotation_ = annotation;
  setGeometry(*rect);
  colorEditor();
  ReadRichText(annotation->RichText(), *document());
  document()->setDocumentMargin(1);
  // Loading the text must not count as an edit, because EndEdit rewrites the stored text only when
  // the document is modified. Clearing the undo stacks keeps Undo from stepping back past the
  // loaded text.
  document()->setModified(false);
  document()->clearUndoRedoStacks();
  show();
  raise();
  setFocus();
  host_.repaintSurface();
}

void TAnnotationEditor::EndEdit() {
  TBasicAnnotation* a = annotation_;
  if (!a) return;
  // Cleared before the work starts, so that a call back into the editor from the steps below finds
  // it closed and a second EndEdit returns at once.
  annotation_ = nullptr;
  host_.updateFromRect(*a, geometry());
  // Both handles are held by QPointer, which turns null on deletion, so SizerShown and placeSizer
  // need no further reset.
  delete mover_;
  delete resizer_;
  // Unedited text keeps its bytes: what the reader skipped stays.
  const bool edited = document()->isModified();
  // Edited text is judged by what the box holds, unedited text by what is stored. A new annotation
  // closed without typing is therefore deleted as well, while one holding only spaces is kept.
  const bool emptied = edited ? toPlainText().isEmpty() : a->RichTextEmpty();
  hide();
  host_.editorClosed();
  if (emptied) {
    // The deletion keeps the text it had, so that its undo brings it back.
    const int index = host_.indexOf(*a);
    if (index >= 0) {
      host_.recordEdit(true, *a, index);
      host_.remove(index);
    }
  } else if (edited) {
    a->SetRichText(WriteRichText(*document()));
  }
  // Marked even when the text was not edited, since the rectangle has been stored above in any
  // case.
  host_.markChanged();
}

void TAnnotationEditor::ShowSizer() {
  if (!annotation_) return;
  delete mover_;
  delete resizer_;
  // The handles are children of the surface and not of the editor: they lie outside the editor's
  // rectangle, where a child of the editor would be clipped away.
  mover_ = new SizerHandle(parentWidget(), this, false);
  resizer_ = new SizerHandle(parentWidget(), this, true);
  mover_->setObjectName(QStringLiteral("AnnotationMover"));
  resizer_->setObjectName(QStringLiteral("AnnotationSizer"));
  placeSizer();
  mover_->show();
  resizer_->show();
  host_.markChanged();
}

bool TAnnotationEditor::SizerShown() const { return mover_ && resizer_; }

void TAnnotationEditor::placeSizer() {
  // The handles touch the corners from outside. For an editor at (100, 50) of 200 by 40 pixels the
  // mover goes to (93, 43). QRect's bottomRight is the last pixel inside, here (299, 89), so one
  // more pixel puts the resizer at (300, 90).
  if (mover_) mover_->move(geometry().topLeft() - QPoint(HandleSize, HandleSize));
  if (resizer_) resizer_->move(geometry().bottomRight() + QPoint(1, 1));
}

void TAnnotationEditor::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  placeSizer();
}

void TAnnotationEditor::moveEvent(QMoveEvent* event) {
  QTextEdit::moveEvent(event);
  placeSizer();
}

void TAnnotationEditor::mousePressEvent(QMouseEvent* event) {
  QTextEdit::mousePressEvent(event);
  // A press inside the open annotation is the editor's own, whatever the
  // button: passed on, it would reach the diagram, which closes the editor
  // and opens the diagram's pop-up beside the annotation's.
  event->accept();
}

void TAnnotationEditor::mouseDoubleClickEvent(QMouseEvent* event) {
  QTextEdit::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) ShowSizer();
}

void TAnnotationEditor::DeleteWithUndo() {
  TBasicAnnotation* a = annotation_;
  if (!a || !isVisible()) return;
  // Closing first stores the current text and rectangle, so that the undo step recorded below has
  // the annotation as the user last saw it.
  EndEdit();
  const int index = host_.indexOf(*a);
  if (index < 0) return;  // emptied: EndEdit took it away already
  host_.recordEdit(true, *a, index);
  host_.remove(index);
  host_.markChanged();
}

void TAnnotationEditor::SetPlanVisibilityMode(int mode) {
  if (!annotation_) return;
  // The undo step is recorded before the change, while the annotation still has its former mode.
  // Only the mode changes here; the set of chosen plans is kept for when the mode is 1 again.
  host_.recordEdit(false, *annotation_, host_.indexOf(*annotation_));
  annotation_->Record.PlanMode = uint8_t(mode);
  host_.markChanged();
}

void TAnnotationEditor::TogglePlanVisibility(int plan, bool include) {
  if (!annotation_) return;
  host_.recordEdit(false, *annotation_, host_.indexOf(*annotation_));
  // Picking a single plan also switches from all plans to the selected ones, as the plan set would
  // otherwise not be what the menu shows as active.
  annotation_->Record.PlanMode = 1;
  if (include)
    annotation_->Plans().Include(plan);
  else
    annotation_->Plans().Exclude(plan);
  host_.markChanged();
}

void TAnnotationEditor::ApplyBackground(bool transparent, int colorIndex) {
  if (!annotation_) return;
  annotation_->Record.Transparent = transparent ? 1 : 0;
  // The menu's Transparent item passes -1, and an index outside the table changes no colour.
  // Making an annotation transparent thus keeps its last colour.
  if (!transparent && colorIndex >= 0 && colorIndex < AnnotationBackgroundColorCount)
    annotation_->Record.BackColor = AnnotationBackgroundColors[colorIndex].TColor;
  colorEditor();
  host_.markChanged();
}

void TAnnotationEditor::ApplyFont(const QFont& font) {
  QTextCharFormat f;
  f.setFont(font, QTextCharFormat::FontPropertiesAll);
  // A font sized in pixels reports no positive point size and is given 12 points.
  f.setFontPointSize(font.pointSizeF() > 0 ? font.pointSizeF() : 12);
  QTextCursor c = textCursor();
  // With a selection the font is applied to that text, which marks the document modified; without
  // one it is set for the text typed next.
  if (c.hasSelection())
    c.mergeCharFormat(f);
  else
    mergeCurrentCharFormat(f);
  setFocus();
}

QMenu* TAnnotationEditor::BuildPopupMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("RichEditPopupMenu"));
  // The states are taken once, while the menu is built, so a menu has to be built anew for each
  // showing.
  const bool open = annotation_ && isVisible();
  const bool selection = open && textCursor().hasSelection();
  auto add = [&](const QString& caption, bool enabled, auto&& fn, const QKeySequence& key = {}) {
    QAction* a = menu->addAction(caption);
    a->setEnabled(enabled);
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, fn);
    return a;
  };
  add(QStringLiteral("&Undo"), open && document()->isUndoAvailable(), [this] { undo(); }, QKeySequence::Undo);
  add(QStringLiteral("&Redo"), open && document()->isRedoAvailable(), [this] { redo(); });
  menu->addSeparator();
  add(QStringLiteral("Cu&t"), selection, [this] { cut(); }, QKeySequence::Cut);
  add(QStringLiteral("&Copy"), selection, [this] { copy(); }, QKeySequence::Copy);
  add(QStringLiteral("&Paste"), open && canPaste(), [this] { paste(); }, QKeySequence::Paste);
  add(QStringLiteral("&Delete Annotation"), open, [this] { DeleteWithUndo(); });
  menu->addSeparator();
  add(QStringLiteral("&Font..."), open, [this] {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, currentFont(), this);
    if (ok) ApplyFont(font);
  });

  QMenu* background = menu->addMenu(QStringLiteral("&Background Color"));
  auto* group = new QActionGroup(background);
  QAction* transparent = background->addAction(QStringLiteral("&Transparent"));
  transparent->setCheckable(true);
  transparent->setEnabled(open);
  transparent->setChecked(open && annotation_->Record.Transparent);
  group->addAction(transparent);
  connect(transparent, &QAction::triggered, this, [this] { ApplyBackground(true, -1); });
  for (int i = 0; i < AnnotationBackgroundColorCount; ++i) {
    QAction* c = background->addAction(QString::fromLatin1(AnnotationBackgroundColors[i].Name));
    c->setStatusTip(QStringLiteral("Use this color as opaque background for the annotation"));
    c->setCheckable(true);
    c->setEnabled(open);
    c->setData(i);
    // At most one background item is checked. A stored colour that is not in the table leaves them
    // all unchecked.
    c->setChecked(open && !annotation_->Record.Transparent &&
                  annotation_->Record.BackColor == AnnotationBackgroundColors[i].TColor);
    group->addAction(c);
    connect(c, &QAction::triggered, this, [this, i] { ApplyBackground(false, i); });
  }

  QMenu* plans = menu->addMenu(QStringLiteral("Visible in Timing Plan"));
  QAction* all = plans->addAction(QStringLiteral("&All"));
  all->setCheckable(true);
  all->setChecked(annotation_ && annotation_->Record.PlanMode == 0);
  connect(all, &QAction::triggered, this, [this] { SetPlanVisibilityMode(0); });
  QMenu* selected = plans->addMenu(QStringLiteral("&Selected"));
  selected->menuAction()->setCheckable(true);
  selected->menuAction()->setChecked(annotation_ && annotation_->Record.PlanMode == 1);
  if (annotation_) {
    std::vector<const TApplicableTimingPlans*> sets{&annotation_->Plans()};
    BuildTimingPlanMenu(
        selected, &sets,
        [this](int plan) {
          // The annotation is tested again because the editor may have been closed since the menu
          // was built. A plan already in the set is taken out, any other is added.
          if (annotation_) TogglePlanVisibility(plan, !annotation_->Plans().Contains(plan));
        },
        QStringLiteral("The annotation applies to, and is visible in, this timing plan"));
  }
  menu->addSeparator();
  add(QStringLiteral("&Help"), true, [] { helpViewer().showContext(AnnotationHelpContext); });
  return menu;
}

void TAnnotationEditor::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = BuildPopupMenu(this);
  // popup returns while the menu is still open, so the menu lives on the heap and deletes itself
  // when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

}  // namespace wl
