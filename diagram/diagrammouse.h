#pragma once
// Mouse and keys on a diagram window, without the window: hit tests, the
// offset drag with its linked windows, the arrow-key offset steps, the
// rubber band that rescales the diagram, and the status text under the
// mouse. The on-screen view forwards its events to a TDiagramMouse and
// carries out what it asks through DiagramMouseHost.
#include "diagram/diagramframe.h"

#include <QPoint>
#include <QRect>
#include <qnamespace.h>
#include <QString>
#include <vector>

namespace wl {

// The intersection whose column (within tolerance pixels of it) or, below
// the plot, whose name label is at the point in the frame's drawing; nullptr
// when none is, above the plot or without intersections. Of two columns
// equally far from the point the earlier one is taken.
IntersectionLink* IntersectionAtPoint(const TDiagramForm& diagram, const DiagramFrame& frame, QPoint point,
                                      int tolerance);

// A window whose drawing an offset drag changes.
struct DragSetEntry {
  TDiagramForm* Window = nullptr;
  // Per travel direction: the bands change while the offset moves.
  bool BandsAffected[2] = {false, false};
  // Per travel direction: the upstream-most intersection from which the
  // bands are redrawn.
  IntersectionLink* DragRangeStart[2] = {nullptr, nullptr};
};
// The dragging window first, then the windows of linked copies.
using DragSet = std::vector<DragSetEntry>;

// Finds the windows and band ranges that shifting the window's selected
// intersection changes, over its three link rings. With reset the set is
// built anew; otherwise only the affected directions are found again.
void CollectLinkedDragSet(TDiagramForm& window, DragSet& set, bool reset);

// The selected intersection's current offset in the user's unit, padded in
// front with "_" so that the decimal point keeps its place while it changes.
// Empty without a selected intersection.
QString FormatDragOffsetHint(const TDiagramForm& diagram);

// The status-bar text for a point inside the plot: place and time under the
// mouse. Empty outside the plot.
QString DiagramStatusText(const TDiagramForm& diagram, const DiagramFrame& frame, QPoint point);

// Pixels of the offset step of an arrow key: Up -4, Down +4; exactly Alt
// divides by 4, exactly Ctrl multiplies by 4. 0 for other keys.
int OffsetKeyStep(int key, Qt::KeyboardModifiers modifiers);

struct RubberBandColumn {
  IntersectionLink* Node = nullptr;
  FrameRectangle Rect;
};

// A rubber band: anchor (Left, Top) and moving corner (Right, Bottom), and the
// columns it spans.
struct RubberBand {
  bool Active = false;
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  std::vector<RubberBandColumn> Columns;

  // Nothing is drawn while the band has no width or no height.
  bool drawable() const { return Active && Left != Right && Top != Bottom; }
  QRect normalized() const;
};

// Moves the band's corner to the point and collects the columns between its
// left and right edges. A band drawn leftwards collects nothing.
void TrackRubberBand(const TDiagramForm& diagram, const DiagramFrame& frame, RubberBand& band, QPoint point);

// Rescales the diagram horizontally so that the collected intersections fill
// the plot (a single one: with its neighbours); with none, the whole artery.
// Asks first when the scale is locked; never for a Time-Location diagram.
void RescaleToSelection(TDiagramForm& diagram, const std::vector<IntersectionLink*>& collected);

// Sets the window's selection state and tells the main window whether an
// intersection is now selected.
void SetSelectionState(TDiagramForm& diagram, SelectionStateIndex state);

enum class DiagramCursor { Arrow, PointingHand };

// Offset drag modes: a step of the drag, its drop, a key step.
enum DragOffsetMode { DragStep = 0, DragFinal = 1, DragKeyboard = 2 };

// What the gestures ask of the window that shows the diagram.
class DiagramMouseHost {
public:
  virtual ~DiagramMouseHost() = default;
  // The frame of the window's last drawing.
  virtual const DiagramFrame& frame() const = 0;
  // Pixels beside a column that still hit it; also the least width of a
  // rubber band that rescales.
  virtual int hitTolerance() const { return 4; }
  // Whether the window is the active one (clicks of other windows are ignored).
  virtual bool isActiveDiagram() const { return true; }
  virtual void setMouseCursor(DiagramCursor /*cursor*/) {}
  // The hint that follows an offset drag, at a paint-box point.
  virtual void showDragHint(QPoint /*point*/, const QString& /*text*/) {}
  virtual void updateDragHint(const QString& /*text*/) {}
  virtual void hideDragHint() {}
  // An intersection of some window was shifted: its column is drawn again.
  virtual void redrawIntersectionColumn(TDiagramForm* /*window*/, IntersectionLink* /*node*/) {}
  // The bands of a window of the drag set are drawn again (DragOffsetMode).
  virtual void redrawDraggedBands(const DragSetEntry& /*entry*/, int /*mode*/) {}
  // The rubber band or the selection box changed.
  virtual void overlayChanged() {}
  virtual QPoint globalPoint(QPoint point) const { return point; }
};

// The handlers of one diagram window. Only one gesture runs at a time.
class TDiagramMouse {
public:
  TDiagramMouse(TDiagramForm& diagram, DiagramMouseHost& host) : diagram_(diagram), host_(host) {}

  // A button went down; secondClick for the second press of a double click.
  void mouseDown(QPoint point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, bool secondClick = false);
  void doubleClick();
  // The mouse moved without a running drag.
  void mouseMove(QPoint point);
  // The mouse moved beyond the drag threshold during a gesture.
  void dragOver(QPoint point);
  // The button went up (or the window was deactivated) during a gesture.
  void endDrag(QPoint point);
  // A key went up; true when it stepped an offset.
  bool keyUp(int key, Qt::KeyboardModifiers modifiers);

  // Whether a mouse-down started a gesture that the next moves drag.
  bool dragPending() const { return gesture_ != Gesture::None; }
  bool offsetDragRunning() const { return gesture_ == Gesture::OffsetDrag; }
  const RubberBand& rubberBand() const { return band_; }
  QPoint lastMouseDownPoint() const { return lastMouseDown_; }
  const DragSet& dragSet() const { return dragSet_; }

  // Shifts the selected intersection (and its linked copies) by the pixels
  // from the previous drag point to y.
  void DragOffsetTo(int y, int mode);

private:
  enum class Gesture { None, OffsetDrag, RubberBand };
  void startOffsetDrag(QPoint point);
  void drawRubberBand();
  void showStatus(QPoint point);

  TDiagramForm& diagram_;
  DiagramMouseHost& host_;
  Gesture gesture_ = Gesture::None;
  QPoint lastMouseDown_;
  int lastDragY_ = 0;
  bool dragMoved_ = false;
  bool hintShown_ = false;
  RubberBand band_;
  DragSet dragSet_;
};

}  // namespace wl
