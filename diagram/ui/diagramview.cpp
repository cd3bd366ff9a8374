#include "diagram/ui/diagramview.h"

#include "diagram/annotationdrawing.h"
#include "diagram/diagramcommands.h"
#include "diagram/ui/annotationeditor.h"
#include "controls/ui/pickradius.h"
#include "model/undohooks.h"
#include "diagram/diagramfonts.h"
#include "diagram/renderdiagram.h"
#include "diagram/renderhooks.h"
#include "diagram/vehicleglyph.h"
#include "model/network.h"
#include "platform/colorref.h"
#include "model/document.h"
#include "model/preferences.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

namespace wl {

class DiagramSurface : public QWidget {
public:
  explicit DiagramSurface(TDiagramView* view) : QWidget(nullptr), view_(view) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // A click takes the focus (from the zoom box, say) so that the arrow
    // keys reach the diagram.
    setFocusPolicy(Qt::ClickFocus);
  }

protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    view_->paintSurface(p, event->rect());
  }
  void mousePressEvent(QMouseEvent* event) override { view_->surfaceMousePress(event); }
  void mouseMoveEvent(QMouseEvent* event) override { view_->surfaceMouseMove(event); }
  void mouseReleaseEvent(QMouseEvent* event) override { view_->surfaceMouseRelease(event); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { view_->surfaceDoubleClick(event); }
  // Keys go on to the view, which may hold the focus itself.

private:
  TDiagramView* view_;
};

TDiagramView::TDiagramView(TDiagramForm* diagram, QWidget* parent)
    : QScrollArea(parent), diagram_(diagram), surface_(new DiagramSurface(this)) {
  setWidget(surface_);
  setWidgetResizable(false);
  // The GPS offset panel and the cycle timer line ride on the surface, so
  // that they scroll with the diagram.
  gpsOffsetPanel_ = new QLabel(QStringLiteral("GPS Offset"), surface_);
  gpsOffsetPanel_->setObjectName(QStringLiteral("GPSOffsetPanel"));
  gpsOffsetPanel_->setAlignment(Qt::AlignCenter);
  gpsOffsetPanel_->setAutoFillBackground(true);
  // Children take the scroll area's roles unless told otherwise.
  gpsOffsetPanel_->setBackgroundRole(QPalette::Window);
  gpsOffsetPanel_->setForegroundRole(QPalette::WindowText);
  {
    QPalette palette = gpsOffsetPanel_->palette();
    palette.setColor(QPalette::Window, QColor(255, 255, 0));
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
    gpsOffsetPanel_->setPalette(palette);
  }
  gpsOffsetPanel_->setFrameStyle(QFrame::Box | QFrame::Plain);
  gpsOffsetPanel_->setFixedWidth(FrameInputs{}.TimerPanelWidth);
  gpsOffsetPanel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  gpsOffsetPanel_->hide();
  horizTimerLine_ = new QWidget(surface_);
  horizTimerLine_->setObjectName(QStringLiteral("HorizTimerLine"));
  horizTimerLine_->setAutoFillBackground(true);
  horizTimerLine_->setBackgroundRole(QPalette::Window);
  {
    QPalette palette = horizTimerLine_->palette();
    palette.setColor(QPalette::Window, QColor(0, 128, 0));
    horizTimerLine_->setPalette(palette);
  }
  horizTimerLine_->setAttribute(Qt::WA_TransparentForMouseEvents);
  horizTimerLine_->hide();
  setBackgroundRole(QPalette::Dark);
  // What a click may miss a column by: the width of a window's sizing frame.
  hitTolerance_ = PickRadius(style());
  if (diagram_) {
    setWindowTitle(diagram_->Caption);
    // The document says when the arterial changed; any change without a
    // particular arterial may concern it too.
    connect(&ShownDocument().Notifier(), &DocumentNotifier::changed, this,
            [this](DocumentChanges, TDiagramForm* arterial, IntersectionLink*) {
              if (!diagram_ || (arterial && arterial != diagram_)) return;
              // A cleared selection closes the editor.
              if (openAnnotation() && diagram_->SelectionState != SSAnnotation) endAnnotationEdit();
              // An offset drag redraws its own columns until the drop.
              if (mouse_ && mouse_->offsetDragRunning()) return;
              invalidate();
            });
    // A freed arterial leaves the view empty even before its window is
    // closed: the window may still be told of focus or state changes.
    connect(&ShownDocument().Notifier(), &DocumentNotifier::arterialFreed, this, [this](TDiagramForm* arterial) {
      if (arterial == diagram_) detach();
    });
    setDiagramWindowMetrics(diagram_, this);
    ApplyZoomSetting(*diagram_, false);
    ResizePaintBox(*diagram_);
    mouse_ = std::make_unique<TDiagramMouse>(*diagram_, *this);
  }
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parent))
    connect(sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
      if ((before & Qt::WindowActive) && !(now & Qt::WindowActive)) deactivated();
    });
}

TDiagramView::~TDiagramView() { detach(); }

void TDiagramView::detach() {
  if (!diagram_) return;
  diagramCommands().cancelTripLogPointHint(*diagram_);
  // The arterial is going: the editor lets go of its annotation unsaved.
  delete annotationEditor_;
  annotationEditor_ = nullptr;
  mouse_.reset();
  hideDragHint();
  shiftedColumns_.clear();
  setDiagramWindowMetrics(diagram_, nullptr);
  diagram_ = nullptr;
  eraseGPSMarker();
  hideCycleTimerLine();
  invalidate();
}

TAnnotationEditor* TDiagramView::annotationEditor() {
  if (!annotationEditor_ && diagram_) annotationEditor_ = new TAnnotationEditor(*diagram_, *this, surface_);
  return annotationEditor_;
}

TDiagramAnnotation* TDiagramView::openAnnotation() const {
  return annotationEditor_ ? dynamic_cast<TDiagramAnnotation*>(annotationEditor_->Annotation()) : nullptr;
}

void TDiagramView::endAnnotationEdit() {
  if (openAnnotation()) annotationEditor_->EndEdit();
}

bool TDiagramView::pickAnnotation(QPoint point) {
  if (!diagram_) return false;
  TDiagramAnnotation* a = AnnotationAtPoint(*diagram_, frame_, point);
  if (!a) return false;
  undoRecorder().EditAnnotation(diagram_, false, *a, IndexOfDiagramAnnotation(*diagram_, a));
  diagram_->SelectionState = SSAnnotation;
  annotationEditor()->BeginEdit(a);
  return true;
}

TDiagramAnnotation* TDiagramView::AddAnnotationAtMouse() {
  if (!diagram_ || !mouse_) return nullptr;
  if (bufferStale_ && !(diagram_->FDiagramFlags & DFPaintingSuppressed)) renderBuffer();
  endAnnotationEdit();
  float x = 0, y = 0;
  AnnotationPositionAt(*diagram_, frame_, mouse_->lastMouseDownPoint(), x, y);
  undoRecorder().AddAnnotation(diagram_);
  std::unique_ptr<TDiagramAnnotationItem> item = NewDiagramAnnotation(diagram_);
  auto* a = dynamic_cast<TDiagramAnnotation*>(item.get());
  if (!a) return nullptr;
  a->Record.PosX = x;
  a->Record.PosY = y;
  diagram_->FAnnotations.push_back(std::move(item));
  SetSelectionState(*diagram_, SSAnnotation);
  annotationEditor()->BeginEdit(a);
  MarkDocumentChanged(DCArterial, false, diagram_);
  return a;
}

TDiagramView* TDiagramView::viewOf(const TDiagramForm* diagram) {
  // Every view registers itself as its arterial's window metrics.
  return diagram ? dynamic_cast<TDiagramView*>(diagramWindowMetrics(diagram)) : nullptr;
}

QWidget* TDiagramView::surface() const { return surface_; }

void TDiagramView::setZoom(int percent) {
  if (!diagram_) return;
  diagram_->ScaleToFit = false;
  SetScalingFactor(*diagram_, percent);
}

void TDiagramView::setScaleToFit(bool fit) {
  if (diagram_) SetScaleToFit(*diagram_, fit);
}

int TDiagramView::pageCount() { return diagram_ ? DiagramPageCount(*diagram_) : 1; }
int TDiagramView::shownPage() { return diagram_ ? UpdateDiagramPages(*diagram_) : 0; }
void TDiagramView::goToPage(int page, bool withUndo) {
  if (diagram_) GoToDiagramPage(*diagram_, page, withUndo);
}

void TDiagramView::invalidate() {
  bufferStale_ = true;
  surface_->update();
}

int TDiagramView::pixelsPerInchX() const { return surface_->logicalDpiX(); }
int TDiagramView::pixelsPerInchY() const { return surface_->logicalDpiY(); }
int TDiagramView::clientWidth() const { return viewport()->width(); }
int TDiagramView::clientHeight() const { return viewport()->height(); }

void TDiagramView::setPaintBoxSize(int width, int height) {
  surface_->resize(std::max(width, 0), std::max(height, 0));
  invalidate();
}

bool TDiagramView::timeLocationFrame(double& feetPerPixel, double& spacing) const {
  // The frame is filled before the pages are asked for, also on the first
  // drawing.
  if (!frame_.Valid || !(frame_.TimeLocationSpacing > 0)) return false;
  feetPerPixel = frame_.FeetPerPixel;
  spacing = frame_.TimeLocationSpacing;
  return true;
}

void TDiagramView::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  if (!diagram_) return;
  if (diagram_->ScaleToFit)
    SetScaleToFit(*diagram_, true);
  else if (horizontalScrollBar()->isVisible() || verticalScrollBar()->isVisible())
    surface_->update();
}

DeviceTraits TDiagramView::deviceTraits() const {
  DeviceTraits device;
  device.LogicalDpiX = std::max(1, surface_->logicalDpiX());
  device.LogicalDpiY = std::max(1, surface_->logicalDpiY());
  device.RasterDisplay = true;
  device.WindowDC = true;
  return device;
}

void TDiagramView::renderInto(QImage& image) {
  image.fill(DiagramColor(DCBackground));
  if (!diagram_) return;
  QPainter p(&image);
  RenderDiagram(*diagram_, p, DrawingTarget{DrawingKind::Screen, deviceTraits(), {}}, frame_);
  ++renderCount_;
  // The drawing only reads the arterial; the window keeps its pages up to
  // date from its own drawing (and puts back a diagram scrolled beyond one
  // page).
  UpdateDiagramPages(*diagram_);
}

void TDiagramView::renderBuffer() {
  const QSize size = surface_->size();
  if (buffer_.size() != size) buffer_ = QImage(size, QImage::Format_RGB32);
  if (buffer_.isNull()) return;
  bufferStale_ = false;
  shiftedColumns_.clear();
  // A new drawing leaves no marker; the next fix places it again.
  clearGPSMarker();
  renderInto(buffer_);
}

void TDiagramView::paintSurface(QPainter& painter, const QRect& exposed) {
  if (diagram_ && (diagram_->FDiagramFlags & DFPaintingSuppressed)) return;
  // The diagram is drawn once into the back buffer; exposing and scrolling
  // copy from it.
  // While a document is read beside the one on screen, the names reach into
  // that one: the window shows its last picture until the read is over.
  if ((bufferStale_ || buffer_.size() != surface_->size()) && CurrentDocumentIsShown()) renderBuffer();
  if (buffer_.isNull()) return;
  painter.drawImage(exposed, buffer_, exposed);
  // The selection box is drawn over the buffer rather than inverted on it.
  const bool boxed = diagram_ && diagram_->SelectionState == SSIntersection && frame_.Valid;
  if (const DiagramColumn* selected = boxed ? frame_.columnOf(diagram_->FSelectedIntersection) : nullptr) {
    const int x = selected->X;
    const int half = frame_.ColumnHalfSpan;
    painter.setPen(QPen(QColor(192, 192, 192), 1, Qt::SolidLine));  // silver
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(x - half, frame_.PlotRect.top, 2 * half, frame_.PlotRect.height()));
  }
  // The rubber band and the columns it spans, as focus rectangles.
  if (mouse_ && mouse_->rubberBand().drawable()) {
    const RubberBand& band = mouse_->rubberBand();
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(band.normalized());
    for (const RubberBandColumn& c : band.Columns)
      painter.drawRect(QRect(QPoint(c.Rect.left, c.Rect.top), QPoint(c.Rect.right, c.Rect.bottom)));
    painter.restore();
  }
  paintGPSMarker(painter);
}

// ---- The live vehicle marker and the cycle timer ------------------------------

namespace {

Qt::PenStyle MarkPenStyle(uint8_t style) {
  static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                        Qt::DashDotDotLine};
  return style < 5 ? styles[style] : Qt::SolidLine;
}

}  // namespace

bool TDiagramView::showsGPSMarker() const {
  return diagram_ && diagram_->FDiagramParms.DiagramType != DTTimeLocation;
}

void TDiagramView::clearGPSMarker() {
  marker_.MarkerRect = FrameRectangle{};
  markerShown_ = false;
}

void TDiagramView::eraseGPSMarker() {
  const bool wasShown = markerShown_;
  clearGPSMarker();
  gpsOffsetPanel_->hide();
  if (wasShown) surface_->update();
}

bool TDiagramView::updateBackBuffer() {
  if (!diagram_ || (diagram_->FDiagramFlags & DFPaintingSuppressed) || !CurrentDocumentIsShown()) return false;
  // A first drawing may fit the surface to the window, which asks for
  // another at the new size.
  for (int i = 0; i < 2 && (bufferStale_ || buffer_.size() != surface_->size()); ++i) renderBuffer();
  return !buffer_.isNull() && !bufferStale_;
}

void TDiagramView::drawTripLogIntoBuffer(TTripLog& log, bool selected) {
  if (!updateBackBuffer() || !frame_.Valid) return;
  {
    QPainter p(&buffer_);
    SetTripLogPen(p, frame_);
    renderHooks().drawTrajectory(p, *diagram_, frame_, DrawingKind::Screen, log, selected);
  }
  surface_->update();
}

int TDiagramView::placeGPSMarker(const std::array<double, 6>& fix, const GPSMarkerLook& look) {
  eraseGPSMarker();
  if (!showsGPSMarker() || !updateBackBuffer() || !frame_.Valid) return ArrivalNone;
  GPSMarkerInputs inputs;
  inputs.Fix = fix;
  inputs.PaintBox = surface_->size();
  inputs.PanelWidth = gpsOffsetPanel_->width();
  inputs.ArrivalToleranceSeconds = look.ArrivalToleranceSeconds;
  inputs.Memory = markerMemory_;
  markerLook_ = look;
  markerShown_ = PlaceGPSMarker(*diagram_, frame_, inputs, marker_);
  if (!markerShown_) {
    clearGPSMarker();
    return ArrivalNone;
  }
  markerMemory_ = marker_.Memory;
  if (look.ShowPanel && !marker_.PanelText.isEmpty()) {
    gpsOffsetPanel_->setText(marker_.PanelText);
    gpsOffsetPanel_->adjustSize();
    gpsOffsetPanel_->move(marker_.PanelLeft, marker_.MarkerRect.top);
    gpsOffsetPanel_->show();
    gpsOffsetPanel_->raise();
  }
  surface_->update();
  return marker_.ArrivalCode;
}

int TDiagramView::updateGPSMarker(const std::optional<std::array<double, 6>>& fix, TTripLog* runningLog,
                                  bool logSelected, const GPSMarkerLook& look) {
  eraseGPSMarker();
  if (!showsGPSMarker()) return ArrivalNone;
  if (!updateBackBuffer()) return ArrivalNone;
  if (runningLog) drawTripLogIntoBuffer(*runningLog, logSelected);
  return fix ? placeGPSMarker(*fix, look) : ArrivalNone;
}

void TDiagramView::paintGPSMarker(QPainter& painter) {
  if (!markerShown_ || !frame_.Valid) return;
  const GPSMarkerLook& look = markerLook_;
  const bool marker = marker_.hasMarker();
  const QPoint c = marker_.centre();
  const FrameRectangle& plot = frame_.PlotRect;
  painter.save();
  // Drawn as an exclusive or, in the colour that gives the setting's colour
  // on the white ground.
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(ColorOfRef(look.Color ^ 0xFFFFFFu), std::max(1, look.LineWidth), MarkPenStyle(look.PenStyle),
           Qt::SquareCap, Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  if (!look.Glyph && marker) {
    const FrameRectangle& r = marker_.MarkerRect;
    painter.drawEllipse(QRect(r.left, r.top, r.width(), r.height()));
    painter.drawLine(marker_.HeadingLine);
  }
  if (look.TimeLine) painter.drawLine(plot.left, c.y(), plot.right, c.y());
  if (look.PositionLine && marker) painter.drawLine(c.x(), plot.top, c.x(), plot.bottom);
  painter.restore();
  if (look.Glyph && marker)
    DrawVehicleGlyph(painter, c, marker_.Memory.Glyph != MarkerGlyph::Left, ColorOfRef(look.Color));
}

void TDiagramView::moveCycleTimerLine(double nowUTC, const GPSMarkerLook& look) {
  if (!diagram_ || !updateBackBuffer() || !frame_.Valid) return;
  const CycleTimerPlace place =
      MoveCycleTimerLine(frame_, CurrentPlan().SignalCycleStartTime, nowUTC, look.ShowPanel, surface_->size(),
                          QSize(gpsOffsetPanel_->width(), gpsOffsetPanel_->sizeHint().height()));
  if (!place.Placed) return;
  horizTimerLine_->setGeometry(0, place.LineY, surface_->width(), 1);
  horizTimerLine_->show();
  horizTimerLine_->raise();
  if (place.PanelShown) {
    gpsOffsetPanel_->setText(place.PanelText);
    gpsOffsetPanel_->adjustSize();
    gpsOffsetPanel_->move(place.PanelPos);
    gpsOffsetPanel_->show();
    gpsOffsetPanel_->raise();
  } else {
    gpsOffsetPanel_->hide();
  }
}

void TDiagramView::hideCycleTimerLine() {
  gpsOffsetPanel_->hide();
  horizTimerLine_->hide();
}

// ---- Mouse and keys -----------------------------------------------------------

void TDiagramView::surfaceMousePress(QMouseEvent* event) {
  if (!mouse_) return;
  // A click into an inactive diagram window activates it and counts.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
      if (sub->mdiArea() && sub->mdiArea()->activeSubWindow() != sub) sub->mdiArea()->setActiveSubWindow(sub);
      break;
    }
  if (!mouse_) return;
  // A click beside the open annotation closes it.
  endAnnotationEdit();
  // Hit tests read the frame of the drawing as it is now.
  if (bufferStale_ && diagram_ && !(diagram_->FDiagramFlags & DFPaintingSuppressed)) renderBuffer();
  const QPoint p = event->position().toPoint();
  pressPoint_ = lastPoint_ = p;
  dragStarted_ = false;
  const Qt::MouseButton button = event->button();
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  diagramCommands().runCommand([&] { mouse_->mouseDown(p, button, modifiers); });
}

void TDiagramView::surfaceMouseMove(QMouseEvent* event) {
  if (!mouse_) return;
  const QPoint p = event->position().toPoint();
  lastPoint_ = p;
  if (mouse_->dragPending() && (event->buttons() & Qt::LeftButton)) {
    if (!dragStarted_ && (p - pressPoint_).manhattanLength() >= QApplication::startDragDistance())
      dragStarted_ = true;
    if (dragStarted_) {
      mouse_->dragOver(p);
      return;
    }
  }
  mouse_->mouseMove(p);
}

void TDiagramView::surfaceMouseRelease(QMouseEvent* event) {
  if (!mouse_ || event->button() != Qt::LeftButton || !mouse_->dragPending()) return;
  dragStarted_ = false;
  const QPoint p = event->position().toPoint();
  diagramCommands().runCommand([&] { mouse_->endDrag(p); });
}

void TDiagramView::surfaceDoubleClick(QMouseEvent* event) {
  if (!mouse_) return;
  const QPoint p = event->position().toPoint();
  pressPoint_ = lastPoint_ = p;
  dragStarted_ = false;
  const Qt::MouseButton button = event->button();
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  diagramCommands().runCommand([&] {
    if (button == Qt::LeftButton) mouse_->doubleClick();
    if (mouse_) mouse_->mouseDown(p, button, modifiers, true);
  });
}

void TDiagramView::keyPressEvent(QKeyEvent* event) {
  // With a selected intersection the arrow keys step its offset (when they
  // go up) instead of scrolling.
  if (diagram_ && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
      diagram_->SelectionState == SSIntersection && diagram_->FSelectedIntersection) {
    event->accept();
    return;
  }
  QScrollArea::keyPressEvent(event);
}

void TDiagramView::keyReleaseEvent(QKeyEvent* event) {
  bool used = false;
  if (mouse_ && !event->isAutoRepeat()) {
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    diagramCommands().runCommand([&] { used = mouse_ && mouse_->keyUp(key, modifiers); });
  }
  if (used) {
    event->accept();
    return;
  }
  QScrollArea::keyReleaseEvent(event);
}

void TDiagramView::deactivated() {
  if (!mouse_ || !diagram_) return;
  // The diagram's own pop-up takes the keyboard for a moment; the selection
  // its items and keys act on stays.
  if (QApplication::activePopupWidget()) return;
  if (mouse_->dragPending()) {
    dragStarted_ = false;
    diagramCommands().runCommand([&] { mouse_->endDrag(lastPoint_); });
  }
  if (diagram_) {
    SetSelectionState(*diagram_, SSNothing);
    surface_->update();
  }
}

bool TDiagramView::isActiveDiagram() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return !sub->mdiArea() || sub->mdiArea()->activeSubWindow() == sub;
  return true;
}

void TDiagramView::setMouseCursor(DiagramCursor cursor) {
  surface_->setCursor(cursor == DiagramCursor::PointingHand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TDiagramView::showDragHint(QPoint point, const QString& text) {
  if (!hint_) {
    hint_ = new QLabel(surface_);
    hint_->setObjectName(QStringLiteral("DragHint"));
    hint_->setAutoFillBackground(true);
    hint_->setBackgroundRole(QPalette::ToolTipBase);
    hint_->setForegroundRole(QPalette::ToolTipText);
    hint_->setFrameStyle(QFrame::Box | QFrame::Plain);
    hint_->setMargin(2);
    hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  hint_->move(point);
  updateDragHint(text);
  hint_->show();
  hint_->raise();
}

void TDiagramView::updateDragHint(const QString& text) {
  if (!hint_) return;
  hint_->setText(text);
  hint_->adjustSize();
  hint_->repaint();
}

void TDiagramView::hideDragHint() {
  if (hint_) hint_->hide();
}

void TDiagramView::redrawIntersectionColumn(TDiagramForm* window, IntersectionLink* node) {
  if (TDiagramView* view = viewOf(window)) view->shiftedColumns_.push_back(node);
}

void TDiagramView::redrawDraggedBands(const DragSetEntry& entry, int mode) {
  if (TDiagramView* view = viewOf(entry.Window)) view->redrawBands(mode);
}

void TDiagramView::redrawBands(int mode) {
  if (!diagram_) return;
  // Bands are drawn again by drawing the diagram again: that takes a few
  // milliseconds. Platoon flows take longer; while the drag runs only the
  // shifted columns (and the offsets below the names) are brought up to
  // date, and the flow follows at the drop.
  const bool platoon = diagram_->FDiagramParms.DiagramType == DTPlatoonProgression;
  if (!platoon || mode != DragStep || bufferStale_ || buffer_.isNull() || buffer_.size() != surface_->size()) {
    shiftedColumns_.clear();
    invalidate();
    return;
  }
  if (shiftedColumns_.empty() || !frame_.Valid) return;
  QImage fresh(buffer_.size(), buffer_.format());
  renderInto(fresh);
  const FrameRectangle& fr = frame_.FrameRect;
  const FrameRectangle& plot = frame_.PlotRect;
  QPainter p(&buffer_);
  auto copy = [&](int left, int top, int right, int bottom) {
    const QRect r = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).intersected(buffer_.rect());
    if (!r.isEmpty()) p.drawImage(r.topLeft(), fresh, r);
  };
  const int span = frame_.BarGap + frame_.BarWidth;
  for (const IntersectionLink* node : shiftedColumns_)
    if (const DiagramColumn* c = frame_.columnOf(node))
      copy(std::max(c->X - span, fr.left), plot.top, std::min(c->X + span + 1, fr.right), plot.bottom);
  if (LayoutPrefs.OffsetPlacement == OPBelowNames) copy(fr.left, plot.bottom, fr.right, fr.bottom);
  shiftedColumns_.clear();
  surface_->update();
}

void TDiagramView::overlayChanged() { surface_->update(); }

QPoint TDiagramView::globalPoint(QPoint point) const { return surface_->mapToGlobal(point); }

}  // namespace wl
