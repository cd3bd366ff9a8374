#pragma once
// The in-place editor of a diagram's annotations: a rich-text box laid over
// the diagram surface at the annotation's rectangle, with handles to move
// and resize it, and the annotation pop-up. At most one annotation of a
// diagram is open; the view owns the editor.
#include "model/annotations.h"

#include <QPointer>
#include <QTextEdit>
#include <functional>

class QMenu;

namespace wl {

struct DiagramFrame;
class TDiagramView;

// The pop-up's background colours: the sixteen basic colours and a few
// light shades, in this order; an item's tag is its index.
struct AnnotationBackgroundColor {
  const char* Name;
  uint32_t TColor;
};
extern const AnnotationBackgroundColor AnnotationBackgroundColors[];
extern const int AnnotationBackgroundColorCount;

class TAnnotationEditor : public QTextEdit {
  Q_OBJECT
public:
  TAnnotationEditor(TDiagramForm& diagram, TDiagramView& view, QWidget* surface);
  ~TAnnotationEditor() override;

  // The annotation open in the editor; nullptr while it is closed.
  TDiagramAnnotation* Annotation() const { return annotation_; }
  // Opens the annotation (ending another first) at its rectangle.
  void BeginEdit(TDiagramAnnotation* annotation);
  // Stores position, size and, when edited, the text; an emptied annotation
  // is deleted with an undo step. Nothing while closed.
  void EndEdit();
  // The handles that move and resize the editor (a double click shows them).
  void ShowSizer();
  bool SizerShown() const;

  // The annotation pop-up's commands.
  void DeleteWithUndo();
  void SetPlanVisibilityMode(int mode);
  void TogglePlanVisibility(int plan, bool include);
  void ApplyBackground(bool transparent, int colorIndex);
  void ApplyFont(const QFont& font);
  // The pop-up, its items set for the open annotation.
  QMenu* BuildPopupMenu(QWidget* parent);

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

private:
  void placeSizer();
  void colorEditor();

  TDiagramForm& diagram_;
  TDiagramView& view_;
  TDiagramAnnotation* annotation_ = nullptr;
  QPointer<QWidget> mover_, resizer_;
};

}  // namespace wl
