#pragma once
// The network view: every arterial of the document on one map. A scroll
// area over a paint surface; the scene (background, map, arterials, nodes,
// labels, extents, trip logs, annotations, handles) is kept in a back
// buffer that is redrawn only when something changed, and the drag
// feedback, the selection box and the vehicle marker are drawn over it.
// The geometry (layout, fit, transforms, hit tests) is the view state's;
// this window holds one and turns mouse, keys and wheel into its gestures.
#include "editing/networkgeometry.h"
#include "editing/networklayout.h"

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class QMenu;
class QAction;
class QLabel;
class QTextDocument;

namespace wl {

class TDiagramForm;
struct IntersectionLink;
class TGPSReceiver;
class TBasicAnnotation;
class TNetworkAnnotation;
class TAnnotationEditor;
class NetworkSurface;

// What the view asks of the main window. The main window makes the view and
// hands itself over; tests give a recording one.
class NetworkWindowHost {
public:
  virtual ~NetworkWindowHost() = default;
  // The zoom box: its current index and setting it (without its change
  // event); whether it holds the keyboard focus, and taking it away.
  virtual int zoomBoxIndex() const { return 0; }
  virtual void setZoomBoxIndex(int /*index*/) {}
  virtual void releaseZoomBoxFocus() {}
  // The view became the active child, or its selection changed.
  virtual void networkViewActivated() {}
  virtual void updateIntersectionActions(bool /*selected*/) {}
  virtual void showStatusText(const QString& /*text*/) {}
  // The main window's commands that the pop-up menu and double click reach.
  virtual void editNetworkParameters() {}
  virtual void editDiagramParameters(TDiagramForm* /*diagram*/) {}
  virtual void editIntersection(TDiagramForm* /*diagram*/, IntersectionLink* /*node*/) {}
  virtual void showCrossingArteryDiagram(TDiagramForm* /*diagram*/, IntersectionLink* /*node*/) {}
  virtual void splitDiagram(TDiagramForm* /*diagram*/, IntersectionLink* /*node*/) {}
  virtual void createAnnotation() {}
  virtual void disableSelectedTripLogPoint() {}
  virtual void splitAtSelectedTripLogPoint() {}
  virtual void updateTripLogPointActions() {}
  // The outline window, when open, selects the node of the intersection.
  virtual void selectOutlineNode(TDiagramForm* /*diagram*/, IntersectionLink* /*node*/) {}
  // Runs a user action through the main window's command runner.
  virtual bool runCommand(const std::function<void()>& command) {
    command();
    return true;
  }
};

class TNetworkView : public QScrollArea {
  Q_OBJECT

public:
  explicit TNetworkView(NetworkWindowHost& host, QWidget* parent = nullptr);
  ~TNetworkView() override;

  // The one open view; nullptr while it is closed.
  static TNetworkView* Instance();

  NetworkViewGeometry& geometry() { return geometry_; }
  const NetworkViewGeometry& geometry() const { return geometry_; }
  NetworkLayout& layout() { return *layout_; }

  // Lays the network out again (after a model change) and repaints.
  void RefreshLayout(bool useGeographic);
  // The scene is drawn again at the next paint; the vehicle marker goes.
  void invalidate();
  // Zoom from the zoom box (fromZoomBox) or the document's stored index.
  void ApplyScaleChoice(bool fromZoomBox);
  // The zoom box index that shows the view's zoom.
  int zoomIndex() const;
  // Placement in and out of the document (frame: the view's MDI window;
  // client: the size of the main window's client area).
  void ApplyNetworkViewPlacement(QWidget* frame, QSize client);
  void StoreNetworkViewPlacement(QWidget* frame) const;

  // The selection: the diagram and intersection last hit; the intersection
  // only while it is the selection.
  TDiagramForm* selectedDiagram() const;
  IntersectionLink* selectedIntersection() const;
  int selectionState() const { return selectionState_; }

  // Repaints with the vehicle marker: the playback's vehicle while one
  // runs, else the receiver's (none without a receiver).
  void RepaintWithVehiclePosition(TGPSReceiver* receiver);
  bool vehicleMarkerShown() const { return geometry_.Vehicle.Set; }

  // Create Annotation with the view active: a network annotation at the
  // last mouse-down point, with its undo step, selected and open.
  void CreateAnnotationAtClick();
  TNetworkAnnotation* selectedAnnotation() const { return annotation_; }
  TAnnotationEditor* annotationEditor();
  void endAnnotationEdit();
  // The annotation the editor shows (it draws that one); nullptr when none.
  TBasicAnnotation* openAnnotation() const;
  // The pixel rectangle of a network annotation; nullopt when its place or
  // size is not finite.
  std::optional<QRect> annotationRect(const TBasicAnnotation& annotation) const;

  // Layout Grid with Geographic Coordinates (false) or Stiffen Grid (true).
  void RelayoutGrid(bool stiffen);
  // The UTDF export's rectangular grid, kept aside and put back.
  bool StiffenGridForExport();
  void UndoStiffenGrid();

  // Draws the scene's part `source` (paint-box pixels) with its top-left at
  // the painter's origin; false when there is nothing to draw (no diagram,
  // degenerate extent). The vehicle marker is not part of the scene.
  bool renderScene(QPainter& painter, const QRect& source) const;
  bool canPaint() const;
  // The extent is wider than high (printing in landscape).
  bool extentIsWide() const;
  // The paint box's visible rectangle in its own pixels.
  QRect visiblePart() const;
  QWidget* surface() const;
  // How often the scene was drawn into the back buffer.
  int renderCount() const { return renderCount_; }
  // The pop-up menu (set up when a right click opens it).
  QMenu* popupMenu() const { return popup_; }
  NetworkGesture gesture() const;
  const MapGestureState& mapGesture() const { return map_; }
  bool handlesShown() const { return showHandles_; }
  static bool showExtents();
  void setShowExtents(bool on);
  // Closing through the document (File > Close): nothing is stored.
  void discardPlacement() { storePlacementOnClose_ = false; }
  bool storesPlacementOnClose() const { return storePlacementOnClose_; }
  // The pop-up's map items.
  void armMapMove();
  void armMapResize();
  // The status text the pop-up's anchor hint shows (tests).
  static QString anchorHint();
  // Escape: the running gesture ends without a change.
  void cancelGesture();

protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

private:
  friend class NetworkSurface;
  class LayoutHost;
  enum class Drag { None, Pending, Running };

  void paintSurface(QPainter& painter, const QRect& exposed);
  void drawOverlays(QPainter& painter) const;
  void drawFeedback(QPainter& painter) const;
  void surfacePress(QMouseEvent* event);
  void surfaceMove(QMouseEvent* event);
  void surfaceRelease(QMouseEvent* event);
  void surfaceDoubleClick(QMouseEvent* event);
  void surfaceLeave();
  void rightClick(QPoint point, Qt::KeyboardModifiers modifiers);
  void dragTo(QPoint point);
  void dropAt(QPoint point);
  void dropNode(QPoint point);
  void dropLink(QPoint point);
  void endGesture();
  bool linkTargetAccepted(QPoint point) const;
  void setSelectionState(int state);
  void fit();
  void applyFit(const NetworkFit& fit);
  NetworkViewport viewport() const;
  void zoomAboutPoint(QPoint surfacePoint, int steps);
  void updateCursor();
  void buildPopup();
  void showMouseStatus(QPoint point);
  void setHandlesShown(bool shown);
  // The map's placement as painting shows it, and its rectangle on the
  // paint box.
  MapPlacement shownMapPlacement(const QImage& picture) const;
  QRectF mapRect(const MapPlacement& placement, const QImage& picture) const;
  bool pickAnnotation(QPoint point);
  void beginAnnotationEdit(TNetworkAnnotation* annotation);
  QTextDocument& annotationDocument(const TBasicAnnotation& annotation) const;

  NetworkWindowHost& host_;
  NetworkSurface* surface_;
  NetworkViewGeometry geometry_;
  std::unique_ptr<LayoutHost> layoutHost_;
  std::unique_ptr<NetworkLayout> layout_;
  std::unique_ptr<StiffenedGrid> stiffened_;
  MapGestureState map_;
  QImage buffer_;
  QRect bufferRect_;
  bool bufferStale_ = true;
  int renderCount_ = 0;
  int pickRadius_ = 4;
  int selectionState_ = 0;
  // The node and handle gestures (the map's are map_'s).
  NetworkGesture gesture_ = NetworkGesture::None;
  Drag drag_ = Drag::None;
  int handle_ = 2;
  bool linkDrag_ = false;
  TDiagramForm* selectedWindow_ = nullptr;
  IntersectionLink* selected_ = nullptr;
  TDiagramForm* draggedWindow_ = nullptr;
  IntersectionLink* dragged_ = nullptr;
  QPoint pressPoint_, lastMouseDown_, feedbackPoint_;
  QPoint mousePoint_{-1, -1};
  bool showHandles_ = false;
  bool storePlacementOnClose_ = true;
  bool refreshing_ = false;
  double heading_ = 0;
  QMenu* popup_ = nullptr;
  QAction *editNetwork_ = nullptr, *editDiagram_ = nullptr, *editIntersection_ = nullptr, *viewDiagram_ = nullptr,
          *splitDiagram_ = nullptr, *layoutGrid_ = nullptr, *moveMap_ = nullptr, *resizeMap_ = nullptr,
          *extents_ = nullptr, *deletePoint_ = nullptr, *splitTripLog_ = nullptr;
  TNetworkAnnotation* annotation_ = nullptr;
  struct ParsedAnnotation {
    std::unique_ptr<QTextDocument> Document;
    uint64_t Revision = ~uint64_t(0);
    int32_t Width = -1;
  };
  mutable std::unordered_map<const TBasicAnnotation*, ParsedAnnotation> parsed_;
  class EditorHost;
  std::unique_ptr<EditorHost> editorHost_;
  QPointer<TAnnotationEditor> editor_;
};

}  // namespace wl
