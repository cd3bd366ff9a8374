/*
 * Gives the data module its Qt side: one-shot timers, the time of day, the trip-log balloon, the
 * diagram windows of the main window and the grabbing of movie frames. Diagram windows are found
 * through the main window's MDI area on each call, so nothing here keeps a list that could go
 * stale. The main window itself is held by a QPointer, and the lookups give null or an empty list
 * once it is gone. Marker and cycle-timer calls go on to the TDiagramView of the diagram, with a
 * look built afresh from the GPS settings.
 */
#include "shell/ui/kvdatamoduleui.h"

#include "diagram/gpsmarker.h"
#include "diagram/ui/diagramview.h"
#include "gps/gpsconnection.h"
#include "gps/triplogcollection.h"
#include "model/diagramform.h"
#include "shell/ui/mainmdi.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace wl {

// ---- Timers and clock ------------------------------------------------------------

QtKvTimer::QtKvTimer(std::function<void()> tick) {
  // One start gives one tick; whoever wants a steady beat must call start again. The connection
  // belongs to the member timer, so the tick cannot run once this object is destroyed.
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, [tick = std::move(tick)] { tick(); });
}

void QtKvTimer::start(int milliseconds) {
  // Qt's default coarse timers may be off by about five per cent, hence the precise type. A
  // negative delay becomes 0, so -20 ticks at the next turn of the event loop.
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.start(std::max(0, milliseconds));
}

TKvDataModule::TimerMaker QtKvTimers() {
  return [](std::function<void()> tick) -> std::unique_ptr<KvTimer> {
    return std::make_unique<QtKvTimer>(std::move(tick));
  };
}

TDateTime SystemKvClock::nowUTC() const { return NowUTC(); }
TDateTime SystemKvClock::nowLocal() const { return QDateTimeToDateTime(QDateTime::currentDateTime()); }

// ---- The balloon -----------------------------------------------------------------

BalloonWindow::BalloonWindow()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint), icon_(new QLabel(this)), title_(new QLabel(this)),
      text_(new QLabel(this)) {
  setObjectName(QStringLiteral("TripLogBalloonHint"));
  // Keeps the keyboard focus in the window the user is working in when the balloon pops up.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::ToolTipBase);
  setForegroundRole(QPalette::ToolTipText);
  const int size = style()->pixelMetric(QStyle::PM_SmallIconSize);
  icon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(size, size));
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  // Plain text, so that characters such as < in a title or text are shown and not taken as markup.
  text_->setTextFormat(Qt::PlainText);
  title_->setTextFormat(Qt::PlainText);
  auto* head = new QHBoxLayout;
  head->addWidget(icon_);
  head->addWidget(title_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 4, 6, 6);
  layout->addLayout(head);
  layout->addWidget(text_);
  hideTimer_.setSingleShot(true);
  QObject::connect(&hideTimer_, &QTimer::timeout, this, [this] { closeBalloon(); });
}

void BalloonWindow::showAt(QPoint global, const QString& title, const QString& text, int milliseconds) {
  title_->setText(title);
  // The icon goes with the title: an empty title leaves just the text.
  title_->setVisible(!title.isEmpty());
  icon_->setVisible(!title.isEmpty());
  text_->setText(text);
  // Measured after the labels are set and shown or hidden, so that the size fits this balloon and
  // not the one before.
  adjustSize();
  move(global);
  QWidget::show();
  raise();
  // Starting a running timer restarts it, so a balloon that replaces another gets its full time.
  hideTimer_.start(milliseconds);
}

// The end of the time and a click both come here, so OnClose is called for either.
void BalloonWindow::closeBalloon() {
  hideTimer_.stop();
  QWidget::hide();
  if (OnClose) OnClose();
}

void BalloonWindow::mousePressEvent(QMouseEvent* event) {
  event->accept();
  closeBalloon();
}

void TripLogBalloon::show(QObject* control, QPoint point, const QString& title, const QString& text,
                          int milliseconds) {
  auto* widget = qobject_cast<QWidget*>(control);
  // With a widget the point is in that widget's coordinates; for any other object, or null, it is
  // taken as a screen position already.
  window_.showAt(widget ? widget->mapToGlobal(point) : point, title, text, milliseconds);
}

// ---- The diagram windows -----------------------------------------------------------

namespace {

// Null for a null window and for MDI windows with other content, such as the outline or a plot.
TDiagramForm* diagramOf(QMdiSubWindow* sub) {
  auto* view = sub ? qobject_cast<TDiagramView*>(sub->widget()) : nullptr;
  return view ? view->diagram() : nullptr;
}

GPSMarkerLook markerLook(bool cycleTimerTicked) {
  const TGPSConnectionRecord& s = GPSConnectionSettings;
  GPSMarkerLook look;
  look.ArrivalToleranceSeconds = double(s.BandArrivalTolerance);
  // The time line shows when the setting asks for it or while the cycle timer is ticked.
  look.TimeLine = s.MarkTimeLine != 0 || cycleTimerTicked;
  look.PositionLine = s.MarkPositionLine != 0;
  look.ShowPanel = s.ShowCycleTime != 0;
  look.Glyph = s.PositionMark == 1;
  look.LineWidth = s.MarkLineWidth;
  look.Color = uint32_t(s.MarkColor);
  look.PenStyle = s.MarkPenStyle;
  return look;
}

bool cycleTimerTicked(const TQLARDMainMDI* window) {
  // A tick left on a disabled action does not count.
  return window && window->ViewCycleTimer->isEnabled() && window->ViewCycleTimer->isChecked();
}

}  // namespace

TDiagramForm* MainWindowKvWindows::markerWindow() const {
  if (!window_) return nullptr;
  QList<QMdiSubWindow*> children = window_->MdiArea->subWindowList(QMdiArea::StackingOrder);
  // Qt lists the topmost window last in stacking order; reversed, index 0 is the frontmost. The
  // states are filled in the same order, so the index from MarkerWindowIndex also fits children.
  std::reverse(children.begin(), children.end());
  std::vector<MdiChildState> states;
  QMdiSubWindow* active = window_->MdiArea->activeSubWindow();
  for (QMdiSubWindow* sub : children) states.push_back({diagramOf(sub) != nullptr, sub->isMinimized(), sub == active});
  const int i = MarkerWindowIndex(states);
  if (i < 0 || children[i]->isMinimized()) return nullptr;
  return diagramOf(children[i]);
}

std::vector<TDiagramForm*> MainWindowKvWindows::diagramWindows(bool showingOnly) const {
  std::vector<TDiagramForm*> windows;
  if (!window_) return windows;
  for (QMdiSubWindow* sub : window_->MdiArea->subWindowList()) {
    TDiagramForm* diagram = diagramOf(sub);
    if (!diagram || sub->isMinimized() || (showingOnly && !sub->isVisible())) continue;
    windows.push_back(diagram);
  }
  return windows;
}

int MainWindowKvWindows::updateGPSMarker(TDiagramForm& window, TTripLog* runningLog,
                                         const std::array<double, 6>* fix) {
  TDiagramView* view = TDiagramView::viewOf(&window);
  if (!view) return -1;
  std::optional<std::array<double, 6>> placed;
  if (fix) placed = *fix;
  const bool selected = runningLog && TripLogs().SelectedTripLog() == runningLog;
  const int code = view->updateGPSMarker(placed, runningLog, selected, markerLook(cycleTimerTicked(window_)));
  // Without a fix the view is still called, with an empty position, but its code is not handed on:
  // the result is -1, as it is for a diagram with no view.
  return fix && view->showsGPSMarker() ? code : -1;
}

void MainWindowKvWindows::moveCycleTimerLine(TDiagramForm& window, TDateTime nowUTC) {
  // Passing true turns the time line on whatever the MarkTimeLine setting says.
  if (TDiagramView* view = TDiagramView::viewOf(&window)) view->moveCycleTimerLine(nowUTC, markerLook(true));
}

void MainWindowKvWindows::hideCycleTimerLine(TDiagramForm& window, bool panelToo) {
  TDiagramView* view = TDiagramView::viewOf(&window);
  if (!view) return;
  // The panel stays only where the marker uses it.
  if (panelToo || !view->gpsMarkerShown())
    view->hideCycleTimerLine();
  else if (view->horizTimerLine())
    view->horizTimerLine()->hide();
}

// ---- Movies ------------------------------------------------------------------------

WidgetMovieCapture::WidgetMovieCapture(TQLARDMainMDI& window) : window_(&window) {
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, &window, [this] { quitting_ = true; });
}

void WidgetMovieCapture::bringForward(QObject* source, bool maximize) {
  auto* widget = qobject_cast<QWidget*>(source);
  if (!widget) return;
  // The main window is only raised; its size and state stay as the user has them.
  if (widget != window_) {
    if (maximize)
      widget->showMaximized();
    else if (widget->isMinimized())
      widget->showNormal();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(widget); sub && window_) window_->MdiArea->setActiveSubWindow(sub);
  }
  widget->raise();
  widget->activateWindow();
  // Paints at once instead of queueing, so a grab right after this finds the current picture.
  widget->repaint();
}

QImage WidgetMovieCapture::grab(QObject* source, bool wholeWindow) {
  auto* widget = qobject_cast<QWidget*>(source);
  if (!widget) return {};
  // The window manager's frame of the main window cannot be captured
  // portably: the window itself is.
  if (widget == window_ || wholeWindow) return widget->grab().toImage();
  // A child offers its paint surface.
  auto* sub = qobject_cast<QMdiSubWindow*>(widget);
  // Drops the frame of a child window, and for a diagram narrows down to its paint surface. An MDI
  // window without content gives a null image.
  QWidget* content = sub ? sub->widget() : widget;
  if (auto* view = qobject_cast<TDiagramView*>(content)) content = view->surface();
  return content ? content->grab().toImage() : QImage();
}

void WidgetMovieCapture::processEvents() { QCoreApplication::processEvents(); }

bool WidgetMovieCapture::quitting() const { return quitting_ || QCoreApplication::closingDown() || !window_; }

}  // namespace wl
