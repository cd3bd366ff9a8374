#include "diagram/ui/diagramview.h"

#include "diagram/diagramfonts.h"
#include "diagram/renderdiagram.h"
#include "model/preferences.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace wl {

class DiagramSurface : public QWidget {
public:
  explicit DiagramSurface(TDiagramView* view) : QWidget(nullptr), view_(view) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    view_->paintSurface(p, event->rect());
  }

private:
  TDiagramView* view_;
};

TDiagramView::TDiagramView(TDiagramForm* diagram, QWidget* parent)
    : QScrollArea(parent), diagram_(diagram), surface_(new DiagramSurface(this)) {
  setWidget(surface_);
  setWidgetResizable(false);
  setBackgroundRole(QPalette::Dark);
  InstallDiagramTextMeasure();
  if (diagram_) {
    setWindowTitle(diagram_->Caption);
    diagram_->View = this;
    setDiagramWindowMetrics(diagram_, this);
    ApplyZoomSetting(*diagram_, false);
    ResizePaintBox(*diagram_);
  }
}

TDiagramView::~TDiagramView() { detach(); }

void TDiagramView::detach() {
  if (!diagram_) return;
  if (diagram_->View == this) diagram_->View = nullptr;
  setDiagramWindowMetrics(diagram_, nullptr);
  diagram_ = nullptr;
  invalidate();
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

void TDiagramView::renderBuffer() {
  const QSize size = surface_->size();
  if (buffer_.size() != size) buffer_ = QImage(size, QImage::Format_RGB32);
  if (buffer_.isNull()) return;
  buffer_.fill(DiagramColor(DCBackground));
  bufferStale_ = false;
  if (!diagram_) return;
  QPainter p(&buffer_);
  DeviceTraits device;
  device.LogicalDpiX = std::max(1, surface_->logicalDpiX());
  device.LogicalDpiY = std::max(1, surface_->logicalDpiY());
  device.RasterDisplay = true;
  device.WindowDC = true;
  RenderDiagram(*diagram_, p, device, frame_);
  ++renderCount_;
}

void TDiagramView::paintSurface(QPainter& painter, const QRect& exposed) {
  if (diagram_ && (diagram_->FDiagramFlags & DFPaintingSuppressed)) return;
  // The diagram is drawn once into the back buffer; exposing and scrolling
  // copy from it.
  if (bufferStale_ || buffer_.size() != surface_->size()) renderBuffer();
  if (buffer_.isNull()) return;
  painter.drawImage(exposed, buffer_, exposed);
  // The selection box is drawn over the buffer rather than inverted on it.
  if (diagram_ && diagram_->SelectionState == SSIntersection && diagram_->FSelectedIntersection && frame_.Valid) {
    const int x = diagram_->FSelectedIntersection->ColumnX;
    const int half = frame_.ColumnHalfSpan;
    painter.setPen(QPen(QColor(192, 192, 192), 1, Qt::SolidLine));  // silver
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(x - half, frame_.PlotRect.top, 2 * half, frame_.PlotRect.height()));
  }
}

}  // namespace wl
