/*
 * Draws the network as a scrollable map and lets the user select, drag, link and annotate on it.
 * NetworkSurface forwards its paint and mouse events to TNetworkView, where geometry_ converts
 * between network, geographic and pixel coordinates and layout_ carries out node moves. A press
 * picks a node and a gesture, moves update the feedback, and a drag's release ends in dropAt,
 * which changes the document. The scene is kept in a buffer image that invalidate() marks stale;
 * selection box, drag feedback and vehicle marker are drawn over it at each paint.
 */
#include "editing/ui/networkview.h"

#include "controls/ui/pickradius.h"
#include "diagram/annotationdrawing.h"
#include "diagram/diagramcommands.h"
#include "diagram/richtext.h"
#include "diagram/ui/annotationeditor.h"
#include "editing/ui/networkbackgrounddlg.h"
#include "editing/undo_snapshots.h"
#include "editing/undolist.h"
#include "editing/undooperations.h"
#include "gps/gpsreceiver.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "model/annotations.h"
#include "model/arteryedits.h"
#include "model/diagramform.h"
#include "model/diagramwindow.h"
#include "model/document.h"
#include "model/downstream.h"
#include "model/intersection.h"
#include "model/linking.h"
#include "model/lists.h"
#include "model/movementnames.h"
#include "model/network.h"
#include "model/networkbackground.h"
#include "model/ui/backgroundmap.h"
#include "model/ui/linkintsdlg.h"
#include "model/units.h"
#include "platform/colorref.h"
#include "platform/numeric.h"
#include "platform/prompt.h"

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>

#include <array>
#include <cmath>

namespace wl {

namespace {

// The view constructed last, not owned here. A view that is destroyed clears it only if it still
// points to that view.
TNetworkView* openView = nullptr;
// "Show Intersection Extents" is kept while the program runs.
bool extentsShown = false;

constexpr int NetworkViewHelpContext = 76;
constexpr int StiffenGridHelpContext = 98;

// The cursors of the map gestures and of a link drag, drawn here: an open
// hand (move armed), a closed hand (dragging), a cross-hair with a ring (set
// the anchor) and an arrow with a chain link (link two intersections).
QCursor anchorCrossHairsCursor() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, false);
  // The shape is drawn first in white 3 pixels wide and then in black 1 pixel wide, which leaves a
  // white edge that keeps it visible on dark ground.
  for (const auto& [colour, width] : {std::pair{QColor(Qt::white), 3}, std::pair{QColor(Qt::black), 1}}) {
    p.setPen(QPen(colour, width));
    p.drawLine(16, 2, 16, 12);
    p.drawLine(16, 20, 16, 30);
    p.drawLine(2, 16, 12, 16);
    p.drawLine(20, 16, 30, 16);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPoint(16, 16), 5, 5);
  }
  // The hot spot is the centre of the ring, so the spot that the ring encloses is the one a click
  // reports.
  return QCursor(pixmap, 16, 16);
}

QCursor dragLinkCursor() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  // The arrow's tip lies at (0, 0), which has to match the hot spot given to QCursor below.
  QPolygon arrow({QPoint(0, 0), QPoint(0, 16), QPoint(4, 12), QPoint(7, 18), QPoint(9, 17), QPoint(6, 11),
                  QPoint(11, 11)});
  p.setPen(Qt::white);
  p.setBrush(Qt::black);
  p.drawPolygon(arrow);
  // Two rings of a chain.
  p.setBrush(Qt::NoBrush);
  for (const auto& [colour, width] : {std::pair{QColor(Qt::white), 3}, std::pair{QColor(Qt::black), 1}}) {
    p.setPen(QPen(colour, width));
    p.drawRoundedRect(QRect(12, 18, 10, 6), 3, 3);
    p.drawRoundedRect(QRect(19, 20, 10, 6), 3, 3);
  }
  return QCursor(pixmap, 0, 0);
}

// A node whose link points to itself counts as not linked, hence the comparison with node. The
// order settles nodes in several rings: one linked with both Everything and Offsets Only gets the
// Everything colour.
QColor nodeColour(IntersectionLink* node) {
  // Linked with Everything to another copy, else All Timings, else Offsets
  // Only, else not linked.
  if (node->LinkedNode[LKEverything] && node->LinkedNode[LKEverything] != node) return QColor(128, 0, 0);
  if (node->LinkedNode[LKAllTimings] && node->LinkedNode[LKAllTimings] != node) return QColor(0, 0, 255);
  if (node->LinkedNode[LKOffsetsOnly] && node->LinkedNode[LKOffsetsOnly] != node) return QColor(0, 128, 0);
  return QColor(Qt::black);
}

// The first member of an Everything ring in ring order stands for all: the
// label is drawn once per ring.
bool firstOfRing(IntersectionLink* node, const PerIntersection<bool>& labelled) {
  // Follows the ring until it returns to node and gives false at the first member already
  // labelled. An unlinked node ends the loop at once and gets its own label. The guard bounds a
  // chain that never leads back to node.
  IntersectionLink* m = node->LinkedNode[LKEverything];
  for (int guard = 0; m && m != node && guard < 100000; ++guard, m = m->LinkedNode[LKEverything])
    if (labelled.count(m)) return false;
  return true;
}

}  // namespace

// The paint box.
class NetworkSurface : public QWidget {
public:
  explicit NetworkSurface(TNetworkView* view) : QWidget(nullptr), view_(view) {
    // Tells Qt not to erase the widget before painting, which avoids flicker. In return
    // paintSurface has to cover the whole exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves would arrive only while a button is held, and the coordinates in the
    // status text would stand still.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
  }

protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    view_->paintSurface(p, event->rect());
  }
  void mousePressEvent(QMouseEvent* event) override { view_->surfacePress(event); }
  void mouseMoveEvent(QMouseEvent* event) override { view_->surfaceMove(event); }
  void mouseReleaseEvent(QMouseEvent* event) override { view_->surfaceRelease(event); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { view_->surfaceDoubleClick(event); }
  void leaveEvent(QEvent*) override { view_->surfaceLeave(); }

private:
  TNetworkView* view_;
};

// The layout tells the view when positions changed.
class TNetworkView::LayoutHost : public NetworkViewHost {
public:
  explicit LayoutHost(TNetworkView& view) : view_(view) {}
  void layoutChanged() override {
    // Goes before fit(), which sets the state to SSNothing by itself. Only setSelectionState also
    // closes an open annotation and updates the host's actions, and it can do so only while the
    // old state is known.
    view_.setSelectionState(SSNothing);
    view_.fit();
  }

private:
  TNetworkView& view_;
};

TNetworkView* TNetworkView::Instance() { return openView; }

TNetworkView::TNetworkView(NetworkWindowHost& host, QWidget* parent)
    : QScrollArea(parent), host_(host), surface_(new NetworkSurface(this)) {
  openView = this;
  setWindowTitle(QStringLiteral("Network View"));
  setProperty("helpContext", NetworkViewHelpContext);
  setWidget(surface_);
  setWidgetResizable(false);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  pickRadius_ = PickRadius(style());
  // The host is made before the layout, which keeps a plain pointer to it.
  layoutHost_ = std::make_unique<LayoutHost>(*this);
  layout_ = std::make_unique<NetworkLayout>(geometry_, layoutHost_.get());
  surface_->setCursor(Qt::ArrowCursor);
  // Any change of the document is drawn at the next paint; the layout
  // itself is refreshed by the commands (RefreshAuxiliaryViews) and undo.
  connect(&ShownDocument().Notifier(), &DocumentNotifier::changed, this,
          [this](DocumentChanges, TDiagramForm*, IntersectionLink*) { invalidate(); });
  // The view holds plain pointers to the arterial's window and nodes, so they are dropped when it
  // is freed. The running gesture is cancelled first, which also takes back a map drag in
  // progress.
  connect(&ShownDocument().Notifier(), &DocumentNotifier::arterialFreed, this, [this](TDiagramForm* arterial) {
    if (arterial == selectedWindow_ || arterial == draggedWindow_) {
      cancelGesture();
      selectedWindow_ = nullptr;
      selected_ = nullptr;
      draggedWindow_ = nullptr;
      dragged_ = nullptr;
      selectionState_ = SSNothing;
    }
  });
  // The nodes and annotations are about to go. The editor is closed before annotation_ is cleared,
  // while its annotation still exists.
  connect(&ShownDocument().Notifier(), &DocumentNotifier::documentReplacing, this, [this] {
    cancelGesture();
    endAnnotationEdit();
    selectedWindow_ = nullptr;
    selected_ = nullptr;
    annotation_ = nullptr;
    selectionState_ = SSNothing;
  });
  // The view opens fitted to its window. The nodes are laid out before fit() is called, since it
  // works from their positions.
  geometry_.ScalingFactor = 100;
  geometry_.ScaleToFit = true;
  layout_->InitialLayout();
  fit();
  buildPopup();
  // windowStateChanged also reports maximising and minimising, so the active flag is compared
  // before and after to catch just the moments when the window gains or loses activation.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parent))
    connect(sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
      if (!(before & Qt::WindowActive) && (now & Qt::WindowActive)) host_.networkViewActivated();
      // Leaving the view clears its selection.
      if ((before & Qt::WindowActive) && !(now & Qt::WindowActive) && selectionState_ != SSNothing)
        setSelectionState(SSNothing);
    });
}

TNetworkView::~TNetworkView() {
  if (openView == this) openView = nullptr;
  // The editor lets go of its annotation before the host goes.
  delete editor_;
}

QWidget* TNetworkView::surface() const { return surface_; }

NetworkGesture TNetworkView::gesture() const {
  // A map gesture comes before a node or handle gesture. A link drag gives None, because it is
  // kept in linkDrag_ and drag_.
  return map_.Gesture != NetworkGesture::None ? map_.Gesture : gesture_;
}

bool TNetworkView::showExtents() { return extentsShown; }

void TNetworkView::setShowExtents(bool on) {
  extentsShown = on;
  // Setting the check mark emits toggled, which calls this method again. The second call finds the
  // mark already set, so Qt emits nothing more and the recursion ends there.
  if (extents_) extents_->setChecked(on);
  invalidate();
}

// ---------------------------------------------------------------- layout and fit

void TNetworkView::RefreshLayout(bool useGeographic) {
  // Laying out syncs the linked copies, which tells the document's
  // subscribers, which refresh the views again: once is enough.
  if (refreshing_) return;
  refreshing_ = true;
  // The destructor clears the flag on each way out, exceptions included. A flag left true would
  // make later refreshes return at once.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{refreshing_};
  // The layout clears the selection and refits through its host.
  layout_->RefreshLayout(useGeographic);
}

NetworkViewport TNetworkView::viewport() const {
  NetworkViewport vp;
  // The base class has to be named, because this class's own viewport() hides the widget of the
  // same name.
  vp.Width = QScrollArea::viewport()->width();
  vp.Height = QScrollArea::viewport()->height();
  vp.ScrollX = horizontalScrollBar()->value();
  vp.ScrollY = verticalScrollBar()->value();
  return vp;
}

void TNetworkView::fit() {
  selectionState_ = SSNothing;
  applyFit(geometry_.Fit(viewport()));
}

void TNetworkView::applyFit(const NetworkFit& f) {
  if (f.Fitted) {
    // The surface is resized before the scroll bars are set, since their range follows its size
    // and a value beyond the old range would be cut off.
    surface_->resize(f.PaintBox);
    if (f.Scroll) {
      horizontalScrollBar()->setValue(f.Scroll->x());
      verticalScrollBar()->setValue(f.Scroll->y());
    }
  }
  invalidate();
}

void TNetworkView::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  fit();
}

void TNetworkView::scrollContentsBy(int dx, int dy) {
  QScrollArea::scrollContentsBy(dx, dy);

}

bool TNetworkView::canPaint() const { return FirstArterialFrame() && !geometry_.Extent.Degenerate(); }

bool TNetworkView::extentIsWide() const { return geometry_.Extent.Width() > geometry_.Extent.Height(); }

QRect TNetworkView::visiblePart() const {
  // The scroll position is the surface point shown at the view's top-left corner. The intersection
  // matters when the surface is smaller than the view: 500 by 400 in a view of 800 by 600 gives a
  // part of 500 by 400.
  const QRect area(QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()),
                   QScrollArea::viewport()->size());
  return area.intersected(QRect(QPoint(0, 0), surface_->size()));
}

// Marks the scene to be rendered again at the next paint. The vehicle marker is dropped as well
// and stays away until RepaintWithVehiclePosition sets it again. update() only schedules the
// paint, so several calls in a row cost one rendering.
void TNetworkView::invalidate() {
  bufferStale_ = true;
  geometry_.Vehicle.Set = false;
  surface_->update();
}

// ---------------------------------------------------------------- zoom

int TNetworkView::zoomIndex() const { return ZoomPercentToScaleIndex(geometry_.ScaleToFit, geometry_.ScalingFactor); }

void TNetworkView::ApplyScaleChoice(bool fromZoomBox) {
  const int wanted = fromZoomBox ? host_.zoomBoxIndex() : NetworkParms().NetworkViewZoomIndex;
  const QPoint mouse = surface_->mapFromGlobal(QCursor::pos());
  // Zooming about the mouse makes sense only with the pointer on the surface, so both the widget
  // under it and the position are checked.
  const bool over = surface_->underMouse() && surface_->rect().contains(mouse);
  const ScaleChoice choice = DecideScaleChoice(wanted, geometry_.ScaleToFit, geometry_.ScalingFactor, over);
  if (choice.AboutMouse) {
    zoomAboutPoint(mouse, choice.Steps);
    return;
  }
  // A percentage of zero or less without fitting leaves the scaling factor as it was; fit() runs
  // either way.
  geometry_.ScaleToFit = choice.Fit;
  if (choice.Fit)
    geometry_.ScalingFactor = 100;
  else if (choice.Percent > 0)
    geometry_.ScalingFactor = choice.Percent;
  fit();
}

// Expects p in surface coordinates. The zoom box gives the starting index and is set from index
// after the zoom, which keeps the box in step with the scale drawn. The status text is renewed
// because another network position now lies at p.
void TNetworkView::zoomAboutPoint(QPoint p, int steps) {
  if (steps == 0) return;
  int index = host_.zoomBoxIndex();
  applyFit(geometry_.ZoomAboutPoint(viewport(), p, steps, index));
  host_.setZoomBoxIndex(index);
  showMouseStatus(p);
}

void TNetworkView::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  // Accepted even when nothing zooms, so the wheel event does not go on to a parent widget.
  event->accept();
  if (delta == 0) return;
  // Wheel down zooms in.
  const int steps = WheelZoomSteps(host_.zoomBoxIndex(), delta < 0);
  // Surface coordinates include the scroll offset, which zoomAboutPoint needs.
  const QPoint p = surface_->mapFrom(this, event->position().toPoint());
  if (steps != 0) host_.runCommand([&] { zoomAboutPoint(p, steps); });
}

// ---------------------------------------------------------------- placement

void TNetworkView::ApplyNetworkViewPlacement(QWidget* frame, QSize client) {
  const std::optional<NetworkWindowPlacement> placement = NetworkViewPlacement(NetworkParms(), client);
  if (!placement || !frame) return;
  auto* sub = qobject_cast<QMdiSubWindow*>(frame);
  // Maximising and minimising go through the sub-window. A frame of another kind falls to the last
  // branch and just takes the bounds.
  if (placement->WindowState == 2 && sub)
    sub->showMaximized();
  else if (placement->WindowState == 1 && sub)
    sub->showMinimized();
  else {
    // A maximised or minimised window goes back to normal first, so that the bounds are given to
    // its normal state.
    if (sub && (sub->isMaximized() || sub->isMinimized())) sub->showNormal();
    if (placement->ApplyBounds) frame->setGeometry(placement->Bounds);
  }
  if (placement->ApplyZoom) {
    bool fitZoom = true;
    // Starts with the present factor, which therefore stays if the index gives no percentage.
    int percent = geometry_.ScalingFactor;
    ScaleIndexToZoomPercent(placement->ZoomIndex, fitZoom, percent);
    geometry_.ScaleToFit = fitZoom;
    geometry_.ScalingFactor = fitZoom ? 100 : percent;
    fit();
  }
}

void TNetworkView::StoreNetworkViewPlacement(QWidget* frame) const {
  if (!frame) return;
  int state = 0;
  if (frame->isMinimized())
    state = 1;
  else if (frame->isMaximized())
    state = 2;
  // A minimised or maximised frame reports its restored bounds, so what is stored fits the
  // window's normal state. The state numbers are those ApplyNetworkViewPlacement tests: 1 for
  // minimised, 2 for maximised.
  const QRect bounds = state == 0 ? frame->geometry() : frame->normalGeometry();
  // The wl:: is needed, as the plain name would find this member function and not the free one.
  wl::StoreNetworkViewPlacement(NetworkParms(), bounds, state, geometry_.ScaleToFit, geometry_.ScalingFactor);
}

// ---------------------------------------------------------------- selection

TDiagramForm* TNetworkView::selectedDiagram() const {
  // The stored pointer is given out only while the list of arterial frames still knows the window;
  // otherwise callers get null.
  return selectedWindow_ && IndexOfArterialFrame(selectedWindow_) ? selectedWindow_ : nullptr;
}

IntersectionLink* TNetworkView::selectedIntersection() const {
  return selectionState_ == SSIntersection && selectedDiagram() ? selected_ : nullptr;
}

void TNetworkView::setSelectionState(int state) {
  const int before = selectionState_;
  // Set before the annotation is closed, because EditorHost::editorClosed resets a state that is
  // still SSAnnotation. In this order the new state survives the closing.
  selectionState_ = state;
  if (state != SSAnnotation && annotation_) {
    endAnnotationEdit();
    annotation_ = nullptr;
  }
  // A selected intersection is reported even when the state is unchanged, since a different node
  // may now be selected.
  if (before != state || state == SSIntersection) host_.updateIntersectionActions(state == SSIntersection);
  surface_->update();
}

// ---------------------------------------------------------------- painting

bool TNetworkView::renderScene(QPainter& painter, const QRect& source) const {
  if (!canPaint()) return false;
  // nodeColour and firstOfRing follow the LinkedNode pointers, so these are resolved before
  // anything is drawn.
  ResolveIntersectionLinks();
  painter.save();
  // source is in surface coordinates. The shift puts its top-left corner at the buffer's origin,
  // so the drawing code below can use surface pixels throughout.
  painter.translate(-source.topLeft());
  painter.setClipRect(source);
  // 2. The background.
  painter.fillRect(source, ColorOfRef(GetNetworkBackgroundColor()));
  QFont font = painter.font();
  painter.setPen(Qt::black);
  const QFontMetrics metrics(font, painter.device());
  const int textHeight = metrics.height();
  // Measured from a sample text, so that labels keep the same distance from their nodes however
  // many digits they have. Half the text height is added as a margin: a sample of 40 by 16 gives a
  // box of 48 by 24.
  QSize labelBox = metrics.size(Qt::TextSingleLine, QStringLiteral("#8888"));
  labelBox += QSize(textHeight / 2, textHeight / 2);
  // Half the side of a node's square: 2 gives a rectangle of 4 by 4 pixels, and 3, once a map is
  // drawn, one of 6 by 6.
  int v = 2;

  // 3. The background map, drawn only where the exposed part shows it. A
  // map without a reference is put at the top-left when it is off the paint
  // box; a referenced one keeps its coordinates.
  bool mapDrawn = false;
  const NetworkParmRecord& parms = NetworkParms();
  const QImage& picture = BackgroundMapPicture();
  if (!picture.isNull() && !parms.HideBackgroundMap) {
    const MapPlacement m = shownMapPlacement(picture);
    // A scale of zero or less draws no map and keeps mapRect from dividing by zero.
    if (m.Scale > 0) {
      const QRectF target = mapRect(m, picture);
      if (target.intersects(source)) DrawBackgroundMap(painter, target, picture, QRectF(source));
      // Set even when the map lies outside the part being drawn, so the nodes look the same
      // wherever the view is scrolled.
      mapDrawn = true;
      v += 1;
    }
  }

  // 4. The arterials, each a Bezier path through its nodes.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::black, 1));
  ForEachArterialFrame([&](TDiagramForm* w) {
    QPainterPath path;
    bool started = false;
    for (IntersectionLink* a = w->FFirstIntersection; a && a->Next; a = a->Next) {
      QPoint cp[4];
      // A segment without control points breaks the line, and the next good one starts with a
      // fresh moveTo. Otherwise the curve would run on from the end of the last segment drawn.
      if (!geometry_.SegmentControlPoints(a, a->Next, cp)) {
        started = false;
        continue;
      }
      if (!started) path.moveTo(cp[0]);
      path.cubicTo(cp[1], cp[2], cp[3]);
      started = true;
    }
    painter.drawPath(path);
  });

  // 5. Nodes, labels and capture extents.
  PerIntersection<bool> labelled;
  const int radiusScale = 1;
  (void)radiusScale;
  ForEachArterialFrame([&](TDiagramForm* w) {
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
      const NodePixels* px = geometry_.PixelsOf(n);
      // A node the geometry has no pixels for gets neither label, square nor circle.
      if (!px) continue;
      const QPoint c = px->Pixel;
      if (firstOfRing(n, labelled)) {
        labelled[n] = true;
        const int id = n->Parameters().Record.IDNumber;
        if (id > 0) {
          const QPoint at = LabelTextPosition(c, NodeLabelAngle(n), labelBox, textHeight);
          const QString text = QStringLiteral("#%1").arg(id);
          const int width = metrics.horizontalAdvance(text);
          painter.setPen(Qt::black);
          // The rectangle is centred on at.x() with one spare pixel on each side: a text 30 wide
          // gets 32 pixels, starting 16 to the left of the centre.
          painter.drawText(QRect(at.x() - width / 2 - 1, at.y(), width + 2, textHeight), Qt::AlignCenter, text);
        }
      }
      const QColor fill = nodeColour(n);
      // On a map picture the outline turns white, so the node stands out from the image.
      painter.setPen(mapDrawn ? QColor(Qt::white) : fill);
      painter.setBrush(fill);
      painter.drawRect(QRect(c.x() - v, c.y() - v, 2 * v, 2 * v));
      if (extentsShown) {
        const double r = double(n->CaptureRadius) * geometry_.Scale;
        // The radius is in network units: 60 at a scale of 0.5 gives 30 pixels. An infinite or
        // undefined product counts as 0, and no circle is drawn.
        const int pixels = std::isfinite(r) ? RoundPixel(r) : 0;
        if (pixels > 0) {
          painter.setPen(Qt::red);
          painter.setBrush(Qt::NoBrush);
          painter.drawEllipse(c, pixels, pixels);
        }
      }
    }
  });

  // 6. Trip logs of the current plan and the collection's current log.
  if (geometry_.EarthRadius > 0) {
    const TTripLogCollection& logs = TripLogs();
    const int plan = CurrentPlanIndex();
    for (int i = 0; i < logs.Count(); ++i) {
      const TTripLog* log = logs.TripLogAt(i);
      // The selected log is drawn even when it does not apply to the current plan.
      if (!log || !(log->AppliesToTimingPlan(plan) || i == logs.SelectedLog)) continue;
      const QColor colour = ColorOfRef(log->DisplayColor());
      QPolygon line;
      // Disabled points are left out and the polyline joins their neighbours directly, so deleting
      // a point closes the line and leaves no gap.
      for (int k = 0; k < int(log->Points.size()); ++k)
        if (IsTripPointEnabled(*log, k)) line << geometry_.TripLogPointToScreen(*log, k);
      painter.setPen(colour);
      painter.setBrush(Qt::NoBrush);
      painter.drawPolyline(line);
      painter.setPen(Qt::NoPen);
      painter.setBrush(colour);
      for (int k : log->HighlightedPoints)
        if (k >= 0 && k < int(log->Points.size()) && IsTripPointEnabled(*log, k)) {
          const QPoint p = geometry_.TripLogPointToScreen(*log, k);
          painter.drawRect(QRect(p.x() - 2, p.y() - 2, 4, 4));
        }
    }
  }

  // 7. Network annotations (the one open in the editor is the editor's).
  const int plan = CurrentPlanIndex();
  const TNetworkAnnotationList& annotations = NetworkAnnotations();
  for (int i = 0; i < annotations.Count(); ++i) {
    const TNetworkAnnotation* a = annotations.At(i);
    if (!a || !a->Record.Visible || !a->IsShownInPlan(plan)) continue;
    if (a == openAnnotation()) continue;
    const std::optional<QRect> rect = annotationRect(*a);
    if (!rect || !rect->intersects(source)) continue;
    DrawAnnotationText(painter, *a, annotationDocument(*a), *rect, logicalDpiX(), logicalDpiY());
  }

  // 8. Curve handles while Shift and Ctrl are held.
  if (showHandles_) {
    painter.setPen(Qt::gray);
    painter.setBrush(Qt::gray);
    for (const NodePixels& n : geometry_.Nodes()) {
      for (int h = 0; h < 2; ++h) {
        // Handle 0 faces the next node and handle 1 the previous one, so the node at either end of
        // an arterial shows a single handle.
        if (!(h == 0 ? n.Node->Next : n.Node->Previous)) continue;
        const QPoint end = NetworkViewGeometry::HandleEnd(n, h);
        painter.drawLine(n.Pixel, end);
        painter.drawRect(QRect(end.x() - 2, end.y() - 2, 4, 4));
      }
    }
  }
  painter.restore();
  return true;
}

// Network Y grows upward and screen Y downward, so the southern edge is found by subtracting.
// m.Scale is picture pixels per network unit: 1000 pixels at a scale of 2 cover 500 units. It must
// not be zero.
QRectF TNetworkView::mapRect(const MapPlacement& m, const QImage& picture) const {
  const QPoint nw = geometry_.NetworkToScreen({m.NWX, m.NWY});
  const QPoint se =
      geometry_.NetworkToScreen({m.NWX + picture.width() / m.Scale, m.NWY - picture.height() / m.Scale});
  return QRectF(QPointF(nw), QPointF(se));
}

MapPlacement TNetworkView::shownMapPlacement(const QImage& picture) const {
  const NetworkParmRecord& parms = NetworkParms();
  MapPlacement m = StoredMapPlacement(parms);
  if (picture.isNull() || !(geometry_.Scale > 0)) return m;
  // A map without a scale, or without a geographic reference and wholly off
  // the paint box, lies at the paint box's top-left at one picture pixel a
  // screen pixel; a referenced one keeps its coordinates. The document keeps
  // that place once the user moves or resizes the map.
  const bool referenced = parms.MapImageGeoReferenced && geometry_.EarthRadius > 0;
  const QRectF paintBox(QPointF(0, 0), QSizeF(surface_->size()));
  // The scale is tested first because mapRect divides by it.
  if (m.Scale > 0 && (referenced || mapRect(m, picture).intersects(paintBox))) return m;
  const NetworkPoint nw = geometry_.ScreenToNetwork(QPoint(0, 0));
  // With the view's own scale the picture's width in units turns back into the same number of
  // screen pixels. Nothing is stored here, so the place is worked out anew at each call.
  return MapPlacement{nw.X, nw.Y, geometry_.Scale};
}

void TNetworkView::paintSurface(QPainter& painter, const QRect& exposed) {
  const QRect visible = visiblePart();
  // The buffer covers just the visible part, so scrolling or resizing calls for a new rendering,
  // as a stale scene does.
  if (bufferStale_ || bufferRect_ != visible || buffer_.size() != visible.size()) {
    const qreal ratio = devicePixelRatioF();
    // The image is sized in device pixels and then told the ratio, so painting goes on in logical
    // pixels: a part of 800 by 600 at a ratio of 2 gets an image of 1600 by 1200.
    buffer_ = QImage(visible.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    buffer_.setDevicePixelRatio(ratio);
    // This colour stays visible when renderScene returns false without drawing, as it does for a
    // network with no arterial.
    buffer_.fill(palette().color(QPalette::Window));
    QPainter p(&buffer_);
    renderScene(p, visible);
    bufferRect_ = visible;
    bufferStale_ = false;
    ++renderCount_;
  }
  // The target is in logical pixels, but drawImage takes the source rectangle in the image's own
  // pixels, so offset and size are multiplied by the ratio.
  const QRect part = exposed.intersected(bufferRect_);
  if (!part.isEmpty())
    painter.drawImage(part, buffer_, QRectF(QPointF(part.topLeft() - bufferRect_.topLeft()) * buffer_.devicePixelRatio(),
                                           QSizeF(part.size()) * buffer_.devicePixelRatio()));
  // Areas outside the buffer are filled here, because Qt does not erase this surface.
  const QRegion outside = QRegion(exposed) - QRegion(bufferRect_);
  for (const QRect& r : outside) painter.fillRect(r, ColorOfRef(GetNetworkBackgroundColor()));
  // Drawn straight onto the surface at each paint, so a drag moves its feedback without rendering
  // the scene again.
  drawOverlays(painter);
}

void TNetworkView::drawOverlays(QPainter& painter) const {
  // 9. The selection box.
  if (selectionState_ == SSIntersection && selected_) {
    if (const NodePixels* n = geometry_.PixelsOf(selected_)) {
      painter.setPen(QColor(192, 192, 192));
      painter.setBrush(Qt::NoBrush);
      // For a node at (100, 50) the outline covers columns 97 to 104 and rows 47 to 54. The last
      // pixel is taken off because drawRect paints one more than the rectangle's width and height.
      painter.drawRect(QRect(n->Pixel - QPoint(3, 3), n->Pixel + QPoint(4, 4)).normalized().adjusted(0, 0, -1, -1));
    }
  }
  drawFeedback(painter);
  // The vehicle marker, only after RepaintWithVehiclePosition.
  if (geometry_.Vehicle.Set) {
    const QPoint c = geometry_.NetworkToScreen(geometry_.Vehicle.Position);
    painter.setPen(Qt::red);
    painter.setBrush(Qt::red);
    painter.drawEllipse(VehicleCircle(c));
    const std::array<QPoint, 5> arrow = VehiclePolygon(c, geometry_.Vehicle.Heading);
    painter.drawPolygon(arrow.data(), int(arrow.size()));
  }
}

void TNetworkView::drawFeedback(QPainter& painter) const {
  // A link drag draws no lines; the cursor alone shows its state.
  if (drag_ != Drag::Running || !dragged_) return;
  if (gesture_ != NetworkGesture::MoveNode && gesture_ != NetworkGesture::MoveHandle) return;
  painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
  painter.setBrush(Qt::NoBrush);
  const QPoint m = feedbackPoint_;
  auto feedbackFor = [&](IntersectionLink* node) {
    const NodePixels* d = geometry_.PixelsOf(node);
    if (!d) return;
    for (int side = 0; side < 2; ++side) {
      IntersectionLink* b = side == 0 ? node->Next : node->Previous;
      const NodePixels* bp = b ? geometry_.PixelsOf(b) : nullptr;
      if (!bp) continue;
      // From the neighbour, its handle toward the dragged node first.
      const QPoint c1 = NetworkViewGeometry::HandleEnd(*bp, side == 0 ? 1 : 0);
      QPoint c2, end;
      if (gesture_ == NetworkGesture::MoveNode) {
        // The node's handles keep their offset and travel with it: with the node at (50, 50), its
        // handle at (70, 50) and the mouse at (90, 80), the control point becomes (110, 80).
        c2 = m + (NetworkViewGeometry::HandleEnd(*d, side) - d->Pixel);
        end = m;
      } else {
        // Only the side being pulled follows the mouse. The other curve is drawn with its present
        // handle, and the node itself stays in place.
        c2 = side == handle_ ? m : NetworkViewGeometry::HandleEnd(*d, side);
        end = d->Pixel;
      }
      QPainterPath path(bp->Pixel);
      path.cubicTo(c1, c2, end);
      painter.drawPath(path);
    }
    if (gesture_ == NetworkGesture::MoveHandle) painter.drawLine(d->Pixel, m);
  };
  feedbackFor(dragged_);
  if (gesture_ == NetworkGesture::MoveNode) {
    // The node's Everything copies on other arterials are drawn as moving to the same point. The
    // guard ends a ring that never comes back to the dragged node.
    IntersectionLink* m2 = dragged_->LinkedNode[LKEverything];
    for (int guard = 0; m2 && m2 != dragged_ && guard < 100000; ++guard, m2 = m2->LinkedNode[LKEverything])
      feedbackFor(m2);
  }
}

void TNetworkView::RepaintWithVehiclePosition(TGPSReceiver* receiver) {
  // The scene comes from the back buffer (drawn again only when something
  // changed); the marker goes over it.
  VehicleMarker& v = geometry_.Vehicle;
  v.Set = false;
  // The destructor repaints on each return below, so an early exit still wipes the old marker. It
  // runs after the new marker is set, and repaint() draws at once where update() would wait.
  struct Repaint {
    QWidget* surface;
    ~Repaint() { surface->repaint(); }
  } repaint{surface_};
  if (!(geometry_.EarthRadius > 0)) return;
  std::array<double, 6> state{};
  double latitude = 0, longitude = 0, speed = 0, heading = 0;
  bool have = false;
  // A trip log being played back takes precedence over the receiver's live position.
  if (TripLogs().GetPlaybackState(state)) {
    latitude = state[0];
    longitude = state[1];
    speed = state[3];  // m/s
    heading = state[4];
    have = true;
  } else if (receiver) {
    double altitude = 0;
    if (receiver->GetPosition(latitude, longitude, altitude)) {
      have = true;
      // Without a velocity the vehicle counts as standing, and VehicleHeading still gets the last
      // heading_ to work from.
      if (!receiver->GetVelocity(speed, heading)) speed = 0;
    }
  }
  if (!have) return;
  heading_ = VehicleHeading(heading_, speed, heading);
  v.Position = geometry_.GeographicToNetwork(latitude, longitude);
  v.Heading = heading_;
  v.Set = true;
}

// ---------------------------------------------------------------- mouse

void TNetworkView::showMouseStatus(QPoint p) {
  NetworkPoint n;
  // A point that cannot be converted leaves the previous status text in place.
  if (!geometry_.ScreenToNetwork(p, n)) return;
  host_.showStatusText(QStringLiteral("X: %1  Y: %2")
                           .arg(FormatDistance(LongDistanceNames, n.X), FormatDistance(LongDistanceNames, n.Y)));
}

// The first state that fits decides, so a running map drag hides the armed cursors, and those hide
// the node and link ones. For a link drag the result depends on feedbackPoint_, which callers set
// before they call this.
void TNetworkView::updateCursor() {
  if (map_.Running() || (drag_ == Drag::Running && gesture_ == NetworkGesture::None && false))
    surface_->setCursor(Qt::ClosedHandCursor);
  else if (map_.Arm == MapArm::Move)
    surface_->setCursor(Qt::OpenHandCursor);
  else if (map_.Arm == MapArm::Anchor)
    surface_->setCursor(anchorCrossHairsCursor());
  else if (drag_ == Drag::Running && linkDrag_)
    surface_->setCursor(linkTargetAccepted(feedbackPoint_) ? dragLinkCursor() : QCursor(Qt::ForbiddenCursor));
  else if (drag_ == Drag::Running)
    surface_->setCursor(Qt::DragMoveCursor);
  else
    surface_->setCursor(Qt::ArrowCursor);
}

void TNetworkView::surfacePress(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  const Qt::KeyboardModifiers mods = event->modifiers();
  host_.releaseZoomBoxFocus();
  diagramCommands().clearSelectedTripLogPoint();
  // lastMouseDown_ outlives the gesture and tells later commands, such as creating an annotation,
  // where the click was. pressPoint_ is the start of the drag, used for its threshold and its
  // drop.
  lastMouseDown_ = p;
  pressPoint_ = p;
  // The diagram window's selection that the last click made goes.
  if (TDiagramForm* w = selectedDiagram(); w && selectionState_ == SSIntersection && w->SelectionState == SSIntersection) {
    w->SelectionState = SSNothing;
    NotifyDocumentChange(DCSelection, w);
  }
  const bool left = event->button() == Qt::LeftButton;
  // The hit test: with Ctrl and the left button the curve handles.
  if (left && (mods & Qt::ControlModifier)) {
    const CurveHandleHit hit = geometry_.FindNearestCurveHandle(p, pickRadius_);
    selected_ = hit.Node;
    selectedWindow_ = hit.Window;
    handle_ = hit.Handle;
  } else {
    const IntersectionHit hit = geometry_.FindNearestIntersection(p, pickRadius_);
    selected_ = hit.Node;
    selectedWindow_ = hit.Window;
    // 2 stands for no handle; the test for MoveHandle below accepts only 0 and 1.
    handle_ = 2;
  }
  dragged_ = selected_;
  draggedWindow_ = selectedWindow_;

  // Map gestures while armed.
  if (left && map_.Arm != MapArm::None) {
    // Copied first, as Press may change the state it is compared with afterwards.
    const MapArm arm = map_.Arm;
    const MapPlacement current = shownMapPlacement(BackgroundMapPicture());
    // True means the drag has begun. The undo step is added now, before the first move stores a
    // new placement, so one step covers the whole drag.
    if (map_.Press(geometry_, current, p)) {
      if (TUndoList* list = DocumentUndoList()) list->Add(std::make_unique<TUndoBackgroundMap>());
      surface_->setCursor(Qt::ClosedHandCursor);
    } else if (arm == MapArm::Anchor && map_.AwaitingResizePress()) {
      const QString hint = QStringLiteral(
          "Click and drag another point on the background map toward or away from the \"anchor point\" to resize "
          "the backgroung map.");
      host_.showStatusText(hint);
      QToolTip::showText(surface_->mapToGlobal(p), hint, surface_, QRect(), 10000);
      updateCursor();
    }
    // An armed map takes the press for itself, and the selection code below does not run.
    return;
  }

  if (selected_) {
    selectionState_ = SSNothing;
    setSelectionState(SSIntersection);
    if (selectedWindow_) {
      selectedWindow_->FSelectedIntersection = selected_;
      selectedWindow_->SelectionState = SSIntersection;
      NotifyDocumentChange(DCSelection, selectedWindow_, selected_);
    }
    host_.selectOutlineNode(selectedWindow_, selected_);
    if (left) {
      // Shift and Ctrl on a curve handle bend the curve, and Shift alone moves the node. Any other
      // left press on a node may become a link drag.
      if ((mods & Qt::ShiftModifier) && (mods & Qt::ControlModifier) && handle_ < 2)
        gesture_ = NetworkGesture::MoveHandle;
      else if ((mods & Qt::ShiftModifier) && !(mods & Qt::ControlModifier))
        gesture_ = NetworkGesture::MoveNode;
      else
        gesture_ = NetworkGesture::None;
      linkDrag_ = gesture_ == NetworkGesture::None;
      // The feedback for a moving node follows the ring pointers, so they are resolved before the
      // drag starts.
      if (!linkDrag_) ResolveIntersectionLinks();
      feedbackPoint_ = p;
      // Node and handle drags begin at once, a link drag past the threshold.
      drag_ = linkDrag_ ? Drag::Pending : Drag::Running;
      updateCursor();
      surface_->update();
    }
    QString text = IntersectionDisplayName(selected_->Parameters().Record);
    TDiagramForm* crossingWindow = nullptr;
    IntersectionLink* crossing = nullptr;
    if (FindCrossingIntersection(selectedWindow_, selected_, &crossingWindow, &crossing) && crossing)
      text += QStringLiteral(" & ") + IntersectionDisplayName(crossing->Parameters().Record);
    host_.showStatusText(text);
  } else {
    // Only a plain left click opens an annotation, and nodes come first because this branch is
    // reached just when none was hit.
    if (left && !(mods & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier)) && pickAnnotation(p)) return;
    setSelectionState(SSNothing);
    host_.showStatusText(QString());
  }
  // Comes last, so the menu acts on the node that this press has selected.
  if (event->button() == Qt::RightButton) rightClick(p, mods);
}

bool TNetworkView::pickAnnotation(QPoint p) {
  const int plan = CurrentPlanIndex();
  const TNetworkAnnotationList& annotations = NetworkAnnotations();
  // The first annotation in list order that contains the point wins where several overlap.
  for (int i = 0; i < annotations.Count(); ++i) {
    TNetworkAnnotation* a = annotations.At(i);
    if (!a || !a->IsShownInPlan(plan)) continue;
    const std::optional<QRect> rect = annotationRect(*a);
    if (!rect || !rect->contains(p)) continue;
    endAnnotationEdit();
    // The undo step is recorded before the editor opens, while the annotation still has its old
    // text and place.
    undoRecorder().EditAnnotation(nullptr, false, *a, i);
    annotation_ = a;
    selectionState_ = SSAnnotation;
    host_.updateIntersectionActions(false);
    beginAnnotationEdit(a);
    invalidate();
    return true;
  }
  return false;
}

void TNetworkView::rightClick(QPoint p, Qt::KeyboardModifiers mods) {
  TTripLogCollection& logs = TripLogs();
  QSize doubleClick(4, 4);
  // Runs before the branches below, since they act on the trip-log point it selects.
  geometry_.FindNearestTripLogPoint(logs, CurrentPlanIndex(), p, doubleClick, gesture() != NetworkGesture::None);
  // The modifiers have to match exactly: Alt alone disables the point, while Alt with Shift goes
  // on to the menu.
  if (mods == Qt::AltModifier) {
    host_.disableSelectedTripLogPoint();
    return;
  }
  if (mods == Qt::ControlModifier) {
    host_.splitAtSelectedTripLogPoint();
    return;
  }
  // With no node under the pointer, the arterial whose line lies there serves the diagram
  // commands.
  if (!selected_) selectedWindow_ = geometry_.FindArteryAtPoint(p);
  const bool diagram = selectedDiagram() != nullptr;
  editDiagram_->setEnabled(diagram);
  viewDiagram_->setEnabled(diagram);
  editIntersection_->setEnabled(selectedIntersection() != nullptr);
  // Layout Grid: every intersection with coordinates, or every one placed
  // and more than one with coordinates.
  int geo = 0;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    if (!n->Parameters().Measurements.empty()) ++geo;
  });
  layoutGrid_->setEnabled(FirstArterialFrame() && (AllHaveGPSPositions() || (HasLayoutPositions() && geo > 1)));
  const bool mapShown = !NetworkParms().HideBackgroundMap && !BackgroundMapPicture().isNull();
  moveMap_->setEnabled(mapShown);
  resizeMap_->setEnabled(mapShown);
  host_.updateTripLogPointActions();
  popup_->popup(surface_->mapToGlobal(p));
}

void TNetworkView::surfaceMove(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  mousePoint_ = p;
  showMouseStatus(p);
  if (map_.Running()) {
    host_.runCommand([&] {
      // Each move writes the placement into the document at once. The notice of the change waits
      // for the drop.
      StoreMapPlacement(NetworkParms(), map_.Drag(geometry_, p));
      invalidate();
    });
    return;
  }
  // A link drag starts once the horizontal and vertical distances add up to the system's drag
  // distance. With a distance of 10, a move of 6 right and 4 down is enough; below that the press
  // stays a click.
  if (drag_ == Drag::Pending && (event->buttons() & Qt::LeftButton) &&
      (p - pressPoint_).manhattanLength() >= QGuiApplication::styleHints()->startDragDistance())
    drag_ = Drag::Running;
  if (drag_ == Drag::Running) {
    feedbackPoint_ = p;
    updateCursor();
    // update() is enough, as just the overlay changes and the buffered scene can be reused.
    surface_->update();
  }
}

void TNetworkView::surfaceRelease(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  if (map_.Running()) {
    host_.runCommand([&] { dropAt(p); });
    return;
  }
  if (drag_ == Drag::Running) {
    host_.runCommand([&] { dropAt(p); });
    return;
  }
  // No drag was running, so this was a click, and a pending link drag is dropped without effect.
  endGesture();
}

void TNetworkView::surfaceDoubleClick(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Qt sends press, release, double-click and release, so selected_ and lastMouseDown_ still come
  // from the first press.
  endGesture();
  if (selected_ && selectedWindow_) {
    host_.editIntersection(selectedWindow_, selected_);
    return;
  }
  selectedWindow_ = geometry_.FindArteryAtPoint(lastMouseDown_);
  if (selectedWindow_) host_.showCrossingArteryDiagram(selectedWindow_, nullptr);
}

void TNetworkView::surfaceLeave() { mousePoint_ = QPoint(-1, -1); }

bool TNetworkView::linkTargetAccepted(QPoint p) const {
  const IntersectionHit target = geometry_.FindNearestIntersection(p, pickRadius_);
  // Empty ground is accepted so that the forbidden cursor appears only over a node that can't be
  // linked. dropLink simply ends there without a dialog.
  if (!target.Node) return true;
  if (target.Node == dragged_) return false;
  // Two nodes already in one ring have nothing left to link, unless their arteries can be joined.
  if (!InSameLinkRingByPointer(dragged_, target.Node)) return true;
  return CanJoinArteries(dragged_, target.Node, draggedWindow_, target.Window);
}

void TNetworkView::dropAt(QPoint p) {
  if (map_.Running()) {
    StoreMapPlacement(NetworkParms(), map_.Drag(geometry_, p));
    QToolTip::hideText();
    // Tied to geographic coordinates when the map or every intersection
    // has them.
    NetworkParmRecord& parms = NetworkParms();
    if ((parms.MapImageGeoReferenced || AllHaveGPSPositions()) && geometry_.EarthRadius > 0) {
      double latitude = 0, longitude = 0;
      // The stored north-west corner is converted, so this follows the last StoreMapPlacement. If
      // the conversion fails, the earlier reference stays as it is.
      if (geometry_.NetworkToGeographic({parms.MapImageNWX, parms.MapImageNWY}, latitude, longitude)) {
        parms.MapImageNWLatitude = latitude;
        parms.MapImageNWLongitude = longitude;
        parms.MapImageGeoReferenced = 1;
      }
    }
    map_.End();
    endGesture();
    // The moves before this just repainted the view; this one notice reports the finished drag.
    MarkDocumentChanged(DCNetwork);
    host_.showStatusText(QString());
    return;
  }
  if (linkDrag_) {
    dropLink(p);
  } else {
    // The drop lays out and refits itself: the document's change notice
    // that follows does not lay the network out again from coordinates.
    refreshing_ = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{refreshing_};
    dropNode(p);
  }
  endGesture();
}

void TNetworkView::dropLink(QPoint p) {
  // Copied because endGesture below clears the dragged window and node.
  TDiagramForm* fromWindow = draggedWindow_;
  IntersectionLink* from = dragged_;
  const IntersectionHit target = geometry_.FindNearestIntersection(p, pickRadius_);
  // The gesture ends before the dialog opens. Its own event loop could otherwise bring mouse moves
  // that carry on the old drag.
  endGesture();
  if (!from || !target.Node || target.Node == from) return;
  if (InSameLinkRingByPointer(from, target.Node) && !CanJoinArteries(from, target.Node, fromWindow, target.Window))
    return;
  RunLinkIntersectionsDialog(this, from, target.Node, target.Window, fromWindow);
}

void TNetworkView::dropNode(QPoint p) {
  if (gesture_ == NetworkGesture::MoveNode)
    layout_->DropNode(draggedWindow_, dragged_, pressPoint_, p);
  else if (gesture_ == NetworkGesture::MoveHandle)
    layout_->DropCurveHandle(draggedWindow_, dragged_, handle_, pressPoint_, p, pickRadius_);
}

// Clears the drag but keeps selected_, so the node stays selected after a drop. A second call does
// no harm, which dropAt relies on after dropLink has ended the gesture already.
void TNetworkView::endGesture() {
  gesture_ = NetworkGesture::None;
  drag_ = Drag::None;
  linkDrag_ = false;
  dragged_ = nullptr;
  draggedWindow_ = nullptr;
  updateCursor();
  surface_->update();
}

void TNetworkView::cancelGesture() {
  if (showHandles_) setHandlesShown(false);
  // This and the last undo step are read before Escape(), which may change the map's state.
  const bool mapRunning = map_.Running();
  TUndoList* list = DocumentUndoList();
  TUndoOperation* own = list ? list->LastOperation() : nullptr;
  const EscapeAction action = map_.Escape();
  // The step is undone only if the last operation is a background map step made for a drag that
  // was running. Otherwise an earlier edit of the user's could be taken back.
  if (action == EscapeAction::UndoOwnStep && mapRunning && own && dynamic_cast<TUndoBackgroundMap*>(own)) {
    // The gesture's own step takes the map and the flags back.
    list->Undo();
  }
  QToolTip::hideText();
  host_.showStatusText(QString());
  endGesture();
}

// ---------------------------------------------------------------- keys

void TNetworkView::setHandlesShown(bool shown) {
  if (showHandles_ == shown) return;
  showHandles_ = shown;
  invalidate();
}

void TNetworkView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Escape is used up only when there is a gesture or an armed map to cancel; otherwise it goes
    // on to the scroll area.
    if (gesture() != NetworkGesture::None || drag_ != Drag::None || map_.Arm != MapArm::None) {
      host_.runCommand([this] { cancelGesture(); });
      event->accept();
      return;
    }
  }
  // Shift and Ctrl may go down in either order; the handles appear with the second. Releasing one
  // of them hides them again.
  if ((event->key() == Qt::Key_Control || event->key() == Qt::Key_Shift) &&
      (event->modifiers() & Qt::ShiftModifier) && (event->modifiers() & Qt::ControlModifier))
    setHandlesShown(true);
  QScrollArea::keyPressEvent(event);
}

void TNetworkView::keyReleaseEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Control || event->key() == Qt::Key_Shift) && showHandles_) setHandlesShown(false);
  QScrollArea::keyReleaseEvent(event);
}

bool TNetworkView::event(QEvent* event) {
  // Keys pressed while the surface holds the focus reach the view too.
  return QScrollArea::event(event);
}

// ---------------------------------------------------------------- pop-up menu

QString TNetworkView::anchorHint() {
  return QStringLiteral("Click to set a background map \"anchor point\" to hold fixed to the intersection nodes while "
                        "you resize the backgroung map.");
}

void TNetworkView::armMapMove() {
  map_.ArmMove();
  updateCursor();
}

void TNetworkView::armMapResize() {
  map_.ArmResize();
  updateCursor();
  host_.showStatusText(anchorHint());
  // lastMouseDown_ is where the right click opened the menu, so the hint appears there and stays
  // for up to 10 seconds.
  QToolTip::showText(surface_->mapToGlobal(lastMouseDown_), anchorHint(), surface_, QRect(), 10000);
}

void TNetworkView::buildPopup() {
  popup_ = new QMenu(this);
  auto add = [this](QMenu* menu, const QString& text, const QString& hint, auto slot) {
    QAction* a = menu->addAction(text);
    a->setStatusTip(hint);
    // The slot is copied into the connection, because the parameter is gone when the action fires.
    // Each action made here goes through the host's runCommand.
    connect(a, &QAction::triggered, this, [this, slot] { host_.runCommand([&] { slot(); }); });
    return a;
  };
  editNetwork_ = add(popup_, QStringLiteral("&Network Parameters..."), QStringLiteral("Edit the network parameters"),
                     [this] { host_.editNetworkParameters(); });
  // The selected diagram is looked up when the action fires, not when the menu is built.
  editDiagram_ = add(popup_, QStringLiteral("&Diagram/Arterial Parameters..."),
                     QStringLiteral("Edit the parameters of the selected diagram"),
                     [this] { host_.editDiagramParameters(selectedDiagram()); });
  editIntersection_ = add(popup_, QStringLiteral("&Intersection Parameters..."),
                          QStringLiteral("Edit the selected intersection"),
                          [this] { host_.editIntersection(selectedDiagram(), selectedIntersection()); });
  viewDiagram_ = add(popup_, QStringLiteral("&View Diagram"), QStringLiteral("View the diagram for the selected artery"),
                     [this] { host_.showCrossingArteryDiagram(selectedDiagram(), selectedIntersection()); });
  viewDiagram_->setProperty("helpContext", 144);
  splitDiagram_ = add(popup_, QStringLiteral("S&plit Artery into two Diagrams"),
                      QStringLiteral("Split the selected artery at the selected intersection"),
                      [this] { host_.splitDiagram(selectedDiagram(), selectedIntersection()); });
  popup_->addSeparator();
  layoutGrid_ = add(popup_, QStringLiteral("&Layout Grid with Geographic Coordinates"),
                    QStringLiteral("Lay the network out from the intersections' geographic coordinates"),
                    [this] { RelayoutGrid(false); });
  QAction* stiffen = add(popup_, QStringLiteral("&Stiffen Grid"),
                         QStringLiteral("Lay the network out again from distances and directions"), [this] {
                           const PromptButton answer = messageDlg(
                               QStringLiteral("Stiffening the grid will undo any manual network positioning you may "
                                              "have done, relying only on geographic coordinates (where available) "
                                              "or distances between intersections.\r\nAre you sure you want to "
                                              "stiffen the grid?"),
                               PromptKind::Confirmation, PbYes | PbNo | PbHelp, StiffenGridHelpContext);
                           if (answer == PbYes) RelayoutGrid(true);
                         });
  stiffen->setProperty("helpContext", StiffenGridHelpContext);
  QMenu* map = popup_->addMenu(QStringLiteral("&Background Map"));
  add(map, QStringLiteral("&Properties..."), QStringLiteral("Choose and place a picture under the network"),
      [this] {
        // The callback redraws the map after each Apply while the form is still open.
        TNetworkBackgroundForm form(this, [this] { invalidate(); });
        form.exec();
        invalidate();
      });
  moveMap_ = add(map, QStringLiteral("&Move Map Image"), QStringLiteral("Drag the background map"),
                 [this] { armMapMove(); });
  resizeMap_ = add(map, QStringLiteral("&Resize Map Image"),
                   QStringLiteral("Resize the background map about an anchor point"), [this] { armMapResize(); });
  popup_->addSeparator();
  add(popup_, QStringLiteral("Create &Annotation"), QStringLiteral("Create an annotation at the mouse position"),
      [this] { host_.createAnnotation(); });
  // Made without the helper above, as it is a check item driven by toggled and does not go through
  // runCommand.
  extents_ = popup_->addAction(QStringLiteral("Show Intersection &Extents"));
  extents_->setCheckable(true);
  extents_->setChecked(extentsShown);
  connect(extents_, &QAction::toggled, this, [this](bool on) { setShowExtents(on); });
  popup_->addSeparator();
  deletePoint_ = add(popup_, QStringLiteral("&Delete Point from Trip Log"),
                     QStringLiteral("Disable the selected trip-log point"),
                     [this] { host_.disableSelectedTripLogPoint(); });
  splitTripLog_ = add(popup_, QStringLiteral("S&plit Trip Log at this Point"),
                      QStringLiteral("Split the selected trip log at the selected point"),
                      [this] { host_.splitAtSelectedTripLogPoint(); });
}

// ---------------------------------------------------------------- relayout

void TNetworkView::RelayoutGrid(bool stiffen) {
  layout_->RelayoutGrid(stiffen);
}

bool TNetworkView::StiffenGridForExport() {
  // What StiffenGrid returns is kept for UndoStiffenGrid, which should follow once the export is
  // done. The result is false when no layout came out of it.
  stiffened_ = std::make_unique<StiffenedGrid>(layout_->StiffenGrid());
  return stiffened_->Layout != nullptr;
}

void TNetworkView::UndoStiffenGrid() {
  // A call with nothing kept does nothing, and the reset below makes a second call harmless.
  if (!stiffened_) return;
  layout_->UndoStiffenGrid(*stiffened_);
  stiffened_.reset();
}

// ---------------------------------------------------------------- annotations

std::optional<QRect> TNetworkView::annotationRect(const TBasicAnnotation& a) const {
  // Positions are stored relative to the network's centroid, so it is added here and subtracted
  // again in EditorHost::updateFromRect.
  const QPointF c = NetworkCentroid();
  const double x = double(a.Record.PosX) + c.x(), y = double(a.Record.PosY) + c.y();
  if (!std::isfinite(x) || !std::isfinite(y) || !(geometry_.Scale > 0)) return std::nullopt;
  const QPoint topLeft = geometry_.NetworkToScreen({x, y});
  // An inch has 1440 twips: a width of 2880 at 96 dots per inch gives 192 pixels. The zoom moves
  // just the corner, and the size on screen stays the same.
  const double w = double(logicalDpiX()) * a.Record.WidthTwips / 1440.0;
  const double h = double(logicalDpiY()) * a.Record.HeightTwips / 1440.0;
  if (!std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
  return QRect(topLeft, QSize(RoundPixel(w), RoundPixel(h)));
}

QTextDocument& TNetworkView::annotationDocument(const TBasicAnnotation& a) const {
  // Parsed once per change of the text, laid out at the annotation's width.
  ParsedAnnotation& parsed = parsed_[&a];
  if (!parsed.Document) parsed.Document = std::make_unique<QTextDocument>();
  // The text is parsed again only under a new revision. The width of -1 then forces the layout
  // step below, even if the annotation's width is unchanged.
  if (parsed.Revision != a.RichTextRevision()) {
    ReadRichText(a.RichText(), *parsed.Document);
    parsed.Document->setDocumentMargin(1);
    parsed.Revision = a.RichTextRevision();
    parsed.Width = -1;
  }
  if (parsed.Width != a.Record.WidthTwips) {
    // The floor of 1.0 keeps the width positive, because QTextDocument takes -1 to mean no line
    // wrapping.
    parsed.Document->setTextWidth(std::max(1.0, double(a.Record.WidthTwips) * RichTextLayoutDpi / TwipsPerInch));
    parsed.Width = a.Record.WidthTwips;
  }
  return *parsed.Document;
}

// The in-place editor's host for the network's annotations.
class TNetworkView::EditorHost : public TAnnotationEditorHost {
public:
  explicit EditorHost(TNetworkView& view) : view_(view) {}
  std::optional<QRect> annotationRect(const TBasicAnnotation& a) const override { return view_.annotationRect(a); }
  // Reverses annotationRect: the corner goes back to network units less the centroid, and 192
  // pixels at 96 dots per inch become 2880 twips. If the corner cannot be converted, the
  // annotation stays unchanged.
  void updateFromRect(TBasicAnnotation& a, const QRect& rect) override {
    NetworkPoint at;
    if (!view_.geometry_.ScreenToNetwork(rect.topLeft(), at)) return;
    const QPointF c = NetworkCentroid();
    a.Record.PosX = float(at.X - c.x());
    a.Record.PosY = float(at.Y - c.y());
    a.Record.WidthTwips = Round<int32_t>(double(rect.width()) * 1440 / std::max(1, view_.logicalDpiX()));
    a.Record.HeightTwips = Round<int32_t>(double(rect.height()) * 1440 / std::max(1, view_.logicalDpiY()));
  }
  int indexOf(const TBasicAnnotation& a) const override {
    const TNetworkAnnotationList& list = NetworkAnnotations();
    for (int i = 0; i < list.Count(); ++i)
      if (list.At(i) == &a) return i;
    return -1;
  }
  void recordEdit(bool deleting, const TBasicAnnotation& a, int index) override {
    undoRecorder().EditAnnotation(nullptr, deleting, a, index);
  }
  void remove(int index) override {
    // The view's pointer is cleared before the entry leaves the list, so it can't outlast the
    // annotation.
    if (view_.annotation_ == NetworkAnnotations().At(index)) view_.annotation_ = nullptr;
    NetworkAnnotations().Take(index);
  }
  void editorClosed() override {
    view_.annotation_ = nullptr;
    if (view_.selectionState_ == SSAnnotation) view_.selectionState_ = SSNothing;
  }
  void markChanged() override { MarkDocumentChanged(DCNetwork); }
  void repaintSurface() override { view_.invalidate(); }

private:
  TNetworkView& view_;
};

TAnnotationEditor* TNetworkView::annotationEditor() {
  // Made at the first edit, host before editor, because the editor is given a reference to the
  // host. The surface is its parent, so it moves with the map when the view scrolls.
  if (!editor_) {
    if (!editorHost_) editorHost_ = std::make_unique<EditorHost>(*this);
    editor_ = new TAnnotationEditor(*editorHost_, surface_);
  }
  return editor_;
}

TBasicAnnotation* TNetworkView::openAnnotation() const { return editor_ ? editor_->Annotation() : nullptr; }

void TNetworkView::beginAnnotationEdit(TNetworkAnnotation* a) { annotationEditor()->BeginEdit(a); }

void TNetworkView::endAnnotationEdit() {
  if (editor_ && editor_->Annotation()) editor_->EndEdit();
}

void TNetworkView::CreateAnnotationAtClick() {
  endAnnotationEdit();
  NetworkPoint at;
  // Returns before an undo step is recorded, so a click without a network position leaves no empty
  // step behind.
  if (!geometry_.ScreenToNetwork(lastMouseDown_, at)) return;
  undoRecorder().AddAnnotation(nullptr);
  std::unique_ptr<TNetworkAnnotation> a = TNetworkAnnotation::CreateAt(at.X, at.Y);
  // The plain pointer is taken before the move, which leaves the unique_ptr empty; from then on
  // the list owns the annotation.
  TNetworkAnnotation* added = a.get();
  NetworkAnnotations().Append(std::move(a));
  annotation_ = added;
  selectionState_ = SSAnnotation;
  beginAnnotationEdit(added);
  MarkDocumentChanged(DCNetwork);
}

}  // namespace wl
