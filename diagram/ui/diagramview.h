#pragma once
// The on-screen view of one arterial diagram: a scrolling surface that shows
// the diagram at the arterial's zoom, fits it to the window on request and
// shows one page of a long arterial at a time. The arterial stays the
// document's; the view only draws it and tells it its size and resolution.
#include "diagram/diagramframe.h"
#include "diagram/diagrammouse.h"
#include "diagram/gpsmarker.h"
#include "model/diagramform.h"
#include "model/diagramwindow.h"

#include <QImage>
#include <QScrollArea>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace wl {

class DiagramSurface;
class TAnnotationEditor;
class TDiagramAnnotation;
class TTripLog;

class TDiagramView : public QScrollArea,
                     public DiagramWindowMetrics,
                     public DiagramMouseHost {
  Q_OBJECT

public:
  // Shows the arterial (not owned; it must outlive the view or be detached
  // with detach()). Applies the arterial's stored zoom.
  explicit TDiagramView(TDiagramForm* diagram, QWidget* parent = nullptr);
  ~TDiagramView() override;

  TDiagramForm* diagram() const { return diagram_; }
  // Stops showing the arterial (before it is freed): a trip-log hint armed
  // for it is given up, the vehicle marker and the timer line go.
  void detach();

  // The frame of the last rendering of the screen drawing: columns, plot and
  // scales for hit tests. Other drawings (pictures, prints) have their own.
  const DiagramFrame& frame() const override { return frame_; }
  // Pixels beside a column that still hit it: the width of a window's sizing
  // frame in the view's style.
  int hitTolerance() const override { return hitTolerance_; }
  // The diagram surface (the paint box).
  QWidget* surface() const;

  // Zoom in percent (values of 0 or less are ignored), or fit to the window.
  void setZoom(int percent);
  void setScaleToFit(bool fit);
  // The zoom box's index that ApplyZoomSetting(from the box) reads.
  void setScaleBoxIndex(int index) { scaleBoxIndex_ = index; }

  // Pages of a long arterial.
  int pageCount();
  int shownPage();
  void goToPage(int page, bool withUndo);

  // DiagramView: the diagram changed; it is drawn again on the next paint.
  // Redraws the back buffer at the next paint.
  void invalidate();

  // DiagramWindowMetrics.
  int pixelsPerInchX() const override;
  int pixelsPerInchY() const override;
  int clientWidth() const override;
  int clientHeight() const override;
  void setPaintBoxSize(int width, int height) override;
  bool timeLocationFrame(double& feetPerPixel, double& spacing) const override;
  int scaleBoxIndex() const override { return scaleBoxIndex_; }

  // The in-place editor of the diagram's annotations (made on first use);
  // nullptr after detach().
  TAnnotationEditor* annotationEditor();
  // The annotation open in the editor; nullptr when none is.
  TDiagramAnnotation* openAnnotation() const;
  // Closes the editor, storing what it holds.
  void endAnnotationEdit();
  // Selects and opens the first annotation under a surface point (with an
  // undo step for the change); false when none is there.
  bool pickAnnotation(QPoint point);
  // Create Annotation: a new annotation at the last mouse-down point, with
  // an undo step, selected and open.
  TDiagramAnnotation* AddAnnotationAtMouse();

  // How many times the diagram was drawn into the back buffer.
  int renderCount() const { return renderCount_; }

  // The mouse and key handlers; nullptr after detach().
  TDiagramMouse* mouse() const { return mouse_.get(); }
  // The hint that follows an offset drag; nullptr while none was shown.
  QLabel* dragHint() const { return hint_; }
  // The view showing an arterial; nullptr when it has none.
  static TDiagramView* viewOf(const TDiagramForm* diagram);

  // ---- The live vehicle marker and the cycle timer ----
  // A fix is latitude, longitude (rad), altitude (m), speed (m/s), heading
  // (rad clockwise from north) and seconds since the current plan's
  // synchronisation; the look comes from the GPS settings.

  // UpdateGPSMarker: erases the marker; for a diagram other than a
  // Time-Location one brings the back buffer up to date, draws the running
  // trip log (when given) into it and places and draws the marker (when a
  // fix is given). Returns the arrival code (0 none).
  int updateGPSMarker(const std::optional<std::array<double, 6>>& fix, TTripLog* runningLog, bool logSelected,
                      const GPSMarkerLook& look);
  // Erases the marker: its place is forgotten and the panel hidden.
  void eraseGPSMarker();
  // Whether the diagram shows a marker at all (not a Time-Location one).
  bool showsGPSMarker() const;
  // Draws the diagram into the back buffer when it is out of date; false
  // when there is nothing to draw into (no arterial, painting suppressed, or
  // another document being read).
  bool updateBackBuffer();
  // Draws a trip log into the back buffer as the diagram's drawing draws the
  // open trip logs (the running log of a recording or playback).
  void drawTripLogIntoBuffer(TTripLog& log, bool selected);
  // Places the marker from a fix over the back buffer and shows it; returns
  // the arrival code (0 none). A fix that cannot be placed leaves no marker.
  int placeGPSMarker(const std::array<double, 6>& fix, const GPSMarkerLook& look);
  // The marker as placed; hasMarker() is false after an erase or a new
  // drawing of the back buffer.
  const GPSMarkerPlace& gpsMarker() const { return marker_; }
  // Whether a marker placement (with or without a link) is shown.
  bool gpsMarkerShown() const { return markerShown_; }

  // MoveCycleTimerLine for a UTC date-time (days since 30 December 1899):
  // the timer line and, with the look's ShowPanel, the panel with the time
  // in the cycle. Nothing moves without a synchronisation of the plan.
  void moveCycleTimerLine(double nowUTC, const GPSMarkerLook& look);
  // Hides the GPS offset panel and the cycle timer line.
  void hideCycleTimerLine();
  // The "GPS Offset" panel and the cycle timer line, children of the surface.
  QLabel* gpsOffsetPanel() const { return gpsOffsetPanel_; }
  QWidget* horizTimerLine() const { return horizTimerLine_; }

protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

private:
  friend class DiagramSurface;
  void paintSurface(QPainter& painter, const QRect& exposed);
  void renderBuffer();
  void renderInto(QImage& image);
  DeviceTraits deviceTraits() const;
  // The marker over the back buffer (XOR lines, or the vehicle glyph).
  void paintGPSMarker(QPainter& painter);
  // Forgets the marker's place (FMarkerRect emptied) without hiding the panel.
  void clearGPSMarker();

  // Events of the surface.
  void surfaceMousePress(QMouseEvent* event);
  void surfaceMouseMove(QMouseEvent* event);
  void surfaceMouseRelease(QMouseEvent* event);
  void surfaceDoubleClick(QMouseEvent* event);
  // The window lost its activation: a running drag ends as a drop.
  void deactivated();
  // Draws the columns shifted since the last call (or the whole diagram).
  void redrawBands(int mode);

  // DiagramMouseHost.
  bool isActiveDiagram() const override;
  void setMouseCursor(DiagramCursor cursor) override;
  void showDragHint(QPoint point, const QString& text) override;
  void updateDragHint(const QString& text) override;
  void hideDragHint() override;
  void redrawIntersectionColumn(TDiagramForm* window, IntersectionLink* node) override;
  void redrawDraggedBands(const DragSetEntry& entry, int mode) override;
  void overlayChanged() override;
  QPoint globalPoint(QPoint point) const override;

  TDiagramForm* diagram_;
  DiagramSurface* surface_;
  DiagramFrame frame_;
  QImage buffer_;
  bool bufferStale_ = true;
  int scaleBoxIndex_ = 0;
  int renderCount_ = 0;
  int hitTolerance_ = 4;
  std::unique_ptr<TDiagramMouse> mouse_;
  QLabel* hint_ = nullptr;
  QPoint pressPoint_;
  QPoint lastPoint_;
  bool dragStarted_ = false;
  std::vector<IntersectionLink*> shiftedColumns_;
  TAnnotationEditor* annotationEditor_ = nullptr;  // child of the surface
  // The marker's window fields: its place, what it keeps between fixes, the
  // look it was placed with.
  GPSMarkerPlace marker_;
  GPSMarkerMemory markerMemory_;
  GPSMarkerLook markerLook_;
  bool markerShown_ = false;
  QLabel* gpsOffsetPanel_ = nullptr;   // GPSOffsetPanel, child of the surface
  QWidget* horizTimerLine_ = nullptr;  // HorizTimerLine, child of the surface
};

}  // namespace wl
