#pragma once
// The in-place editor of annotations: a rich-text box laid over a drawing
// surface at the annotation's rectangle, with handles to move and resize it,
// and the annotation pop-up. What places the annotation, which list holds it
// and what a change marks is its host's: a diagram view for a diagram's
// annotations, the network view for the network's. At most one annotation
// of a host is open; the view owns the editor.
#include "model/annotations.h"

#include <QPointer>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <optional>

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

// What the editor asks of the view it serves.
class TAnnotationEditorHost {
public:
  virtual ~TAnnotationEditorHost() = default;
  // The annotation's rectangle on the surface; none when it fits nowhere
  // (it is then not opened).
  virtual std::optional<QRect> annotationRect(const TBasicAnnotation& annotation) const = 0;
  // Stores the editor's rectangle (moved or resized) into the annotation.
  virtual void updateFromRect(TBasicAnnotation& annotation, const QRect& rect) = 0;
  // The annotation's place in its list; -1 when it is no longer there.
  virtual int indexOf(const TBasicAnnotation& annotation) const = 0;
  // Pushes the annotation's undo step (a change, or its deletion).
  virtual void recordEdit(bool deleting, const TBasicAnnotation& annotation, int index) = 0;
  // Takes the annotation at `index` out of its list and frees it.
  virtual void remove(int index) = 0;
  // The editor closed (a diagram clears its annotation selection).
  virtual void editorClosed() {}
  // Marks the document changed where the annotation lives.
  virtual void markChanged() = 0;
  // Repaints the surface (the open annotation is drawn by the editor).
  virtual void repaintSurface() = 0;
};

class TAnnotationEditor : public QTextEdit {
  Q_OBJECT
public:
  // An editor of `host`'s annotations on `surface`; the host outlives it.
  TAnnotationEditor(TAnnotationEditorHost& host, QWidget* surface);
  // An editor of a diagram's annotations, hosted by its view.
  TAnnotationEditor(TDiagramForm& diagram, TDiagramView& view, QWidget* surface);
  ~TAnnotationEditor() override;

  // The annotation open in the editor; nullptr while it is closed.
  TBasicAnnotation* Annotation() const { return annotation_; }
  // Opens the annotation (ending another first) at its rectangle.
  void BeginEdit(TBasicAnnotation* annotation);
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

  std::unique_ptr<TAnnotationEditorHost> ownHost_;  // the diagram's, when made for one
  TAnnotationEditorHost& host_;
  TBasicAnnotation* annotation_ = nullptr;
  QPointer<QWidget> mover_, resizer_;
};

}  // namespace wl
