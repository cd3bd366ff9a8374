// The main window's part of the network view: the one MDI child that shows
// it, its placement in and out of the document, the zoom box and the
// commands its mouse and pop-up menu reach.
#include "editing/ui/networkview.h"
#include "model/document.h"
#include "model/lists.h"
#include "shell/ui/mainmdi.h"
#include "shell/ui/outlinewindow.h"
#include "shell/printnetworkview.h"
#include "shell/ui/printdialogs.h"

#include <QComboBox>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace wl {

// What the view asks of the main window, through its actions and commands
// so that the pop-up does what the menus do.
class MainNetworkViewHost : public NetworkWindowHost {
public:
  explicit MainNetworkViewHost(TQLARDMainMDI& main) : main_(main) {}
  int zoomBoxIndex() const override { return main_.ScaleBox->currentIndex(); }
  void setZoomBoxIndex(int index) override { main_.ScaleBox->setCurrentIndex(index); }
  void releaseZoomBoxFocus() override {
    // Focus is dropped only when the box holds it, so focus in another widget is left alone.
    if (main_.ScaleBox->hasFocus()) main_.ScaleBox->clearFocus();
  }
  void networkViewActivated() override { main_.Commands().ChildFormActivated(); }
  void updateIntersectionActions(bool selected) override { main_.Commands().UpdateIntersectionActions(selected); }
  void showStatusText(const QString& text) override { main_.ShowStatusText(text); }
  void editNetworkParameters() override { main_.DiagramCommandsHandler().editNetworkParameters(); }
  void editDiagramParameters(TDiagramForm* diagram) override {
    // A null diagram makes this a no-op, since the command takes a reference.
    if (diagram) main_.DiagramCommandsHandler().editDiagramSettings(*diagram);
  }
  void editIntersection(TDiagramForm* diagram, IntersectionLink* node) override {
    if (diagram && node) main_.DiagramCommandsHandler().editIntersection(*diagram, *node);
  }
  void showCrossingArteryDiagram(TDiagramForm* diagram, IntersectionLink* node) override {
    main_.Commands().ShowCrossingArteryDiagram(diagram, node, false);
  }
  // Both arguments are dropped: the command takes none, so it has to find the arterial and the
  // split point itself.
  void splitDiagram(TDiagramForm*, IntersectionLink*) override { main_.Commands().EditSplitArteryExecute(); }
  void createAnnotation() override { main_.DiagramCommandsHandler().CreateAnnotation(); }
  void disableSelectedTripLogPoint() override { main_.DiagramCommandsHandler().disableSelectedTripLogPoint(); }
  void splitAtSelectedTripLogPoint() override { main_.DiagramCommandsHandler().splitAtSelectedTripLogPoint(); }
  void updateTripLogPointActions() override { main_.Commands().UpdateTripLogPointActions(); }
  void selectOutlineNode(TDiagramForm* diagram, IntersectionLink* node) override {
    // Selects only in an outline that already exists; it doesn't open one.
    if (TDiagramOutlineDlg* outline = TDiagramOutlineDlg::DiagramOutlineWindow()) outline->SelectNode(diagram, node);
  }
  bool runCommand(const std::function<void()>& command) override { return main_.Commands().Runner.Run(command); }

private:
  // Held by reference, so the window must outlive this host; it owns the host through
  // networkHost_.
  TQLARDMainMDI& main_;
};

TNetworkView* TQLARDMainMDI::NetworkViewWindow() const {
  // network_ is a QPointer and turns null by itself once the window is deleted, so callers need
  // only test the result for null.
  return network_ ? qobject_cast<TNetworkView*>(network_->widget()) : nullptr;
}

void TQLARDMainMDI::ShowNetworkView() {
  if (!network_) {
    // Made once and kept when the view closes, so a later view gets the same host.
    if (!networkHost_) networkHost_ = std::make_unique<MainNetworkViewHost>(*this);
    auto* sub = new QMdiSubWindow(MdiArea);
    // Closing deletes the window instead of hiding it, so the next call builds a new one.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    auto* view = new TNetworkView(*networkHost_, sub);
    sub->setWidget(view);
    sub->setWindowTitle(view->windowTitle());
    MdiArea->addSubWindow(sub);
    const QSize area = MdiArea->viewport()->size();
    // Three quarters of the MDI area, but at least 400 by 300: an area of 1200 by 800 gives 900 by
    // 600, one of 500 by 360 gives 400 by 300.
    sub->setGeometry(0, 0, std::max(400, area.width() * 3 / 4), std::max(300, area.height() * 3 / 4));
    network_ = sub;
    // Closing stores the placement (unless the document is going) and
    // frees the view.
    sub->installEventFilter(this);
    // The signal comes while the window is still being destroyed, so the update is queued to run
    // from the event loop afterwards. By then the main window may be closing, hence the test
    // inside.
    connect(sub, &QObject::destroyed, this, [this] {
      QMetaObject::invokeMethod(this, [this] {
        if (commands_ && !closing_) commands_->ChildFormActivated();
      }, Qt::QueuedConnection);
    });
    sub->show();
    // Applied only to a newly made window; calling again while it is open keeps the user's
    // position and size.
    view->ApplyNetworkViewPlacement(sub, MdiArea->viewport()->size());
  }
  if (network_->isMinimized()) network_->showNormal();
  network_->show();
  MdiArea->setActiveSubWindow(network_);
  commands_->ChildFormActivated();
}

void TQLARDMainMDI::networkViewClosing() {
  // After closeNetworkView has cleared network_, no view is found here and nothing is stored.
  if (TNetworkView* view = NetworkViewWindow(); view && view->storesPlacementOnClose())
    view->StoreNetworkViewPlacement(network_);
}

bool TQLARDMainMDI::refreshNetworkView(bool useGeographic) {
  TNetworkView* view = NetworkViewWindow();
  // False tells the caller that no network view is open and nothing was laid out.
  if (!view) return false;
  view->RefreshLayout(useGeographic);
  return true;
}

void TQLARDMainMDI::repaintNetworkView() {
  if (TNetworkView* view = NetworkViewWindow()) view->invalidate();
}

void TQLARDMainMDI::closeNetworkView() {
  TNetworkView* view = NetworkViewWindow();
  if (!view) return;
  view->discardPlacement();
  QMdiSubWindow* sub = network_;
  // Cleared before close(), because deletion on close is deferred: from here on the view counts as
  // closed, and ShowNetworkView would make a new one.
  network_ = nullptr;
  sub->close();
}

void TQLARDMainMDI::applyNetworkViewPlacement() {
  if (TNetworkView* view = NetworkViewWindow()) view->ApplyNetworkViewPlacement(network_, MdiArea->viewport()->size());
}

void TQLARDMainMDI::storeNetworkViewPlacement() {
  if (TNetworkView* view = NetworkViewWindow()) view->StoreNetworkViewPlacement(network_);
}

}  // namespace wl

namespace wl {

void TQLARDMainMDI::PrintNetworkViewWindow() {
  TNetworkView* view = NetworkViewWindow();
  if (!view || !FirstArterialFrame() || !view->canPaint()) return;
  // Read once, so the page size and the drawing use the same rectangle.
  const QRect visible = view->visiblePart();
  PrintedNetworkView printed;
  printed.Size = visible.size();
  printed.Wide = view->extentIsWide();
  printed.Draw = [view, visible](QPainter& painter) { view->renderScene(painter, visible); };
  // The job takes printed by reference, so it must finish before this method returns.
  runPrinterJob([&printed](PrinterJob& job) { PrintNetworkView(job, printed); });
}

}  // namespace wl
