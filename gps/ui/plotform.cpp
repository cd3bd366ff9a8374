/*
 * Shows a trip-log plot in a chart window and turns mouse, menu, page and print actions into
 * changes of its axes or of the trip logs. The model computes the lines and carries a generation
 * number; SyncLines copies them into the chart series when that number differs from the one last
 * shown. Intersection marks and highlighted squares are no series: they are painted around the
 * chart from its current axis ranges, on screen by the view and in copies and prints by RenderTo.
 * Reading commands first select a point in the shared trip-log collection, then act on that
 * selection. Once closing_ is set, syncing, painting and notices stop.
 */
#include "gps/ui/plotform.h"

#include "controls/ui/formplacement.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "gps/gpstime.h"
#include "gps/triplogpointhint.h"
#include "gps/ttanddsettings.h"
#include "gps/ui/plotexports.h"
#include "gps/ui/tripplotstyleform.h"
#include "model/diagramform.h"
#include "model/document.h"
#include "model/preferences.h"
#include "platform/colorref.h"

#include <QActionGroup>
#include <QCategoryAxis>
#include <QChart>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace wl {

namespace {

// The list lives in a function static, so it exists from its first use on. The constructor appends
// to it and the destructor removes from it, which keeps the windows in the order they were opened.
std::vector<TPlotForm*>& openForms() {
  static std::vector<TPlotForm*> forms;
  return forms;
}

// Solid shares the final return, so a value outside the three names also gives a solid line.
Qt::PenStyle penStyleOf(TPlotPenStyle style) {
  switch (style) {
    case TPlotPenStyle::Dot:
      return Qt::DotLine;
    case TPlotPenStyle::Dash:
      return Qt::DashLine;
    case TPlotPenStyle::Solid:
      break;
  }
  return Qt::SolidLine;
}

// The chart shows titles, legend captions and axis titles as rich text:
// names come from files, so they are escaped, and lines are joined by breaks.
QString richText(const QString& plain) {
  QStringList lines = plain.split(QLatin1Char('\n'));
  for (QString& line : lines) line = line.toHtmlEscaped();
  return lines.join(QStringLiteral("<br>"));
}

// A preference of zero or less counts as one row. The bottom margin and the painted names both
// take their row count from here, so the space reserved and the rows drawn agree.
int nameLines() { return std::max<int>(1, LayoutPrefs.NameLines); }

// Below this many pixels a drag is a click.
constexpr int DragThreshold = 4;
// How near (pixels) the mouse must come to a run's line for its reading:
// the first segment that near decides, so it stays below the readings'
// usual spacing.
constexpr double PickTolerance = 3;

}  // namespace

QFont PlotFontOf(const PlotFontRecord& record) {
  QFont f(record.Name.toQString());
  // Qt rejects point sizes of zero or less, so a record with such a size is shown at 1 point.
  f.setPointSize(std::max<int>(1, record.Size));
  f.setBold(record.Style & FsBold);
  f.setItalic(record.Style & FsItalic);
  f.setUnderline(record.Style & FsUnderline);
  f.setStrikeOut(record.Style & FsStrikeOut);
  return f;
}

QString PlotAxisLabel(double value) {
  if (std::abs(value) < 0.0005) value = 0;  // no "-0"
  QString text = QLocale(QLocale::English, QLocale::UnitedStates).toString(value, 'f', 3);
  // Three decimals are written first and then trimmed: 1234.5 gives "1,234.500" and ends as
  // "1,234.5", while 1200 gives "1,200.000" and ends as "1,200". The test for a point keeps the
  // zeros of a whole number from being chopped.
  if (text.contains(QLatin1Char('.'))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  return text;
}

double PlotAxisIncrement(double span, int ticks) {
  // Written as a negated comparison so that a NaN span also gets the fallback step of 1; a zero or
  // negative span would otherwise reach the logarithm.
  if (!(span > 0) || ticks < 1) return 1;
  const double raw = span / ticks;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  // The raw step is rounded up to the next of 1, 2, 5 or 10 times its power of ten, so a span gets
  // no more steps than asked for. A span of 10 with 8 ticks has a raw step of 1.25 and gives 2; a
  // span of 3 has 0.375 and gives 0.5.
  for (double step : {1.0, 2.0, 5.0, 10.0})
    if (raw <= step * power) return step * power;
  return 10 * power;
}

// ---- The view -------------------------------------------------------------------------

TPlotChartView::TPlotChartView(QChart* chart, TPlotForm& form) : QChartView(chart), form_(form) {
  setRenderHint(QPainter::Antialiasing);
  // Moves without a pressed button must arrive too, because the status text and the balloon follow
  // the free mouse.
  setMouseTracking(true);
  setBackgroundBrush(Qt::white);
  // The marks behind the series follow the axes: a change anywhere repaints
  // the whole view, so that no piece of a mark stays where it was.
  setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  // The chart's own rubber band would zoom by itself on release. The band made here is just a
  // drawing, and the release handler decides from the drag's direction what happens.
  setRubberBand(QChartView::NoRubberBand);
  band_ = new QRubberBand(QRubberBand::Rectangle, this);
}

void TPlotChartView::drawBackground(QPainter* painter, const QRectF& rect) {
  painter->fillRect(rect, Qt::white);
  form_.PaintMarks(*painter);
}

void TPlotChartView::drawForeground(QPainter* painter, const QRectF& rect) {
  QChartView::drawForeground(painter, rect);
  form_.PaintSquares(*painter);
}

void TPlotChartView::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->position().toPoint();
  button_ = event->button();
  scrolled_ = false;
  // Alt or Ctrl with the right button works on the reading at once, at the press. Alt wins when
  // both keys are held, so that combination disables the reading and does not split the log.
  if (button_ == Qt::RightButton && (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier))) {
    const bool split = !(event->modifiers() & Qt::AltModifier);
    if (split)
      form_.SplitAtReading(pressed_);
    else
      form_.DisableReadingAt(pressed_);
    // Forgetting the button makes the following moves and the release do nothing for this click.
    button_ = Qt::NoButton;
    scrolled_ = true;  // no pop-up for this click
    event->accept();
    return;
  }
  if (button_ == Qt::LeftButton) {
    band_->setGeometry(QRect(pressed_, QSize()));
    band_->show();
  }
  event->accept();
}

void TPlotChartView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (button_ == Qt::LeftButton) {
    band_->setGeometry(QRect(pressed_, at).normalized());
  } else if (button_ == Qt::RightButton) {
    const QPoint delta = at - pressed_;
    // The first 4 pixels, counted as the sum of both directions, leave the press a click that
    // still opens the pop-up. After that a move of one pixel is enough, because scrolled_ stays
    // set until the next press.
    if (scrolled_ || delta.manhattanLength() >= DragThreshold) {
      // The x distance is negated so that the plot follows the hand: dragging 10 pixels to the
      // right scrolls the range 10 pixels to the left. The vertical sign stays, as screen y grows
      // downwards and the values upwards. Moving pressed_ along makes the next delta start from
      // here.
      form_.ScrollBy(QPointF(-delta.x(), delta.y()));
      pressed_ = at;
      scrolled_ = true;
    }
  }
  form_.MouseMovedTo(at);
  event->accept();
}

void TPlotChartView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (button_ == Qt::LeftButton && event->button() == Qt::LeftButton) {
    band_->hide();
    const QPoint delta = at - pressed_;
    // Both directions must reach the threshold, so a drag of 50 by 3 pixels does nothing. Neither
    // does one towards the upper right or the lower left.
    if (std::abs(delta.x()) >= DragThreshold && std::abs(delta.y()) >= DragThreshold) {
      // Towards the lower right zooms in; towards the upper left undoes it.
      if (delta.x() > 0 && delta.y() > 0)
        form_.ZoomTo(QRectF(pressed_, at));
      else if (delta.x() < 0 && delta.y() < 0)
        form_.UndoZoom();
    }
  } else if (button_ == Qt::RightButton && event->button() == Qt::RightButton && !scrolled_) {
    form_.ShowPopup(mapToGlobal(at));
  }
  button_ = Qt::NoButton;
  event->accept();
}

void TPlotChartView::leaveEvent(QEvent* event) {
  if (form_.ShowStatus) form_.ShowStatus(QString());
  QChartView::leaveEvent(event);
}

void TPlotChartView::contextMenuEvent(QContextMenuEvent* event) {
  // The pop-up opens on the button's release, unless the button scrolled.
  if (event->reason() != QContextMenuEvent::Mouse) form_.ShowPopup(event->globalPos());
  event->accept();
}

void TPlotChartView::resizeEvent(QResizeEvent* event) {
  // The base class resizes the chart to the view, and the margins are computed from the chart's
  // size, so it has to run first.
  QChartView::resizeEvent(event);
  form_.UpdateMargins();
}

// ---- The window -----------------------------------------------------------------------

TPlotForm::TPlotForm(TDiagramForm* diagram, int direction, QWidget* parent)
    : QWidget(parent), model_(std::make_unique<TTripPlotModel>(diagram, direction)) {
  setObjectName(QStringLiteral("TripPlot"));
  setWindowTitle(QStringLiteral("Trip Log Plot"));
  openForms().push_back(this);

  chart_ = new QChart;
  chart_->setBackgroundVisible(false);  // the view paints white and the marks behind the series
  chart_->setAnimationOptions(QChart::NoAnimation);
  chart_->legend()->setVisible(true);
  chart_->legend()->setAlignment(Qt::AlignRight);
  chart_->layout()->setContentsMargins(0, 0, 0, 0);
  left_ = new QValueAxis;
  bottom_ = new QCategoryAxis;
  bottom_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  chart_->addAxis(bottom_, Qt::AlignBottom);
  chart_->addAxis(left_, Qt::AlignLeft);
  // Zooming, scrolling and paging just set the range; through this signal the labels and
  // increment_ follow without a call of their own.
  connect(bottom_, &QCategoryAxis::rangeChanged, this, [this] { refreshBottomLabels(); });

  // The view takes ownership of the chart, and the chart owns the axes added to it, so none of
  // them is deleted by hand.
  view_ = new TPlotChartView(chart_, *this);
  view_->setObjectName(QStringLiteral("PlotChart"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);

  PopupMenu = new QMenu(this);
  QMenu* type = PopupMenu->addMenu(QStringLiteral("Plot &Type"));
  auto* types = new QActionGroup(this);
  SpeedTypeAction = type->addAction(QStringLiteral("&Speed vs. Distance"));
  TimeTypeAction = type->addAction(QStringLiteral("&Time vs. Distance"));
  for (QAction* a : {SpeedTypeAction, TimeTypeAction}) {
    a->setCheckable(true);
    types->addAction(a);
  }
  connect(SpeedTypeAction, &QAction::triggered, this, [this] { run([this] { SetPlotType(false); }); });
  connect(TimeTypeAction, &QAction::triggered, this, [this] { run([this] { SetPlotType(true); }); });
  PropertiesAction = PopupMenu->addAction(QStringLiteral("P&roperties..."));
  PropertiesAction->setShortcut(QKeySequence(QStringLiteral("Alt+Return")));
  connect(PropertiesAction, &QAction::triggered, this, [this] {
    run([this] {
      TTripPlotStyleForm dialog(this, Diagram());
      dialog.exec();
    });
  });
  // Copy and the three saves: the plot as this window shows it, its pages
  // and the model's tables and average.
  TPlotExportView exportView;
  exportView.Picture = [this] {
    // The size is taken when the picture is asked for and kept in the drawing function, so a
    // window resized in between does not change the proportions of the result.
    const QSize size = view_->viewport()->size();
    return TPlotPicture{size, [this, size](QPainter& painter, const QRectF& target) { RenderTo(painter, target, size); }};
  };
  exportView.PageCount = [this] { return GetPlotPageRange().PageCount; };
  exportView.CurrentPage = [this] { return GetPlotPageRange().CurrentPage; };
  exportView.ShowPage = [this](int page) { ShowPlotPage(page); };
  exports_ = std::make_unique<TPlotExports>(*model_, std::move(exportView));
  CopyAction = PopupMenu->addAction(QStringLiteral("&Copy"));
  CopyAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
  QMenu* save = PopupMenu->addMenu(QStringLiteral("&Save"));
  SavePlotAction = save->addAction(QStringLiteral("&Save Plot..."));
  SaveAllPagesAction = save->addAction(QStringLiteral("Save &All Plot Pages..."));
  SaveAverageAction = save->addAction(QStringLiteral("Save &Instantaneous Average..."));
  connect(CopyAction, &QAction::triggered, this, [this] { run([this] { exports_->CopyClick(); }); });
  connect(SavePlotAction, &QAction::triggered, this, [this] { run([this] { exports_->SavePlotClick(); }); });
  connect(SaveAllPagesAction, &QAction::triggered, this, [this] { run([this] { exports_->SaveAllPagesClick(); }); });
  connect(SaveAverageAction, &QAction::triggered, this,
          [this] { run([this] { exports_->SaveInstantaneousAverageClick(); }); });
  PrintAction = PopupMenu->addAction(QStringLiteral("Print"));
  connect(PrintAction, &QAction::triggered, this, [this] {
    if (Print) Print();
  });
  PopupMenu->addSeparator();
  SplitPointAction = PopupMenu->addAction(QStringLiteral("Split Trip Log at this Point"));
  connect(SplitPointAction, &QAction::triggered, this, [this] {
    run([] {
      if (TripLogs().PointSelected) TripLogs().SplitAtSelectedPoint();
    });
    SyncLines();
  });
  DisablePointAction = PopupMenu->addAction(QStringLiteral("Disable Point from Trip Log"));
  connect(DisablePointAction, &QAction::triggered, this, [this] {
    run([] {
      if (TripLogs().PointSelected) TripLogs().DisableSelectedPoint();
    });
    SyncLines();
  });
  // An action that sits just in the pop-up would not give this window its shortcut, so both are
  // added to the window as well. The context limits them to the focus being in this plot, which
  // keeps Ctrl+C and Alt+Return free for other windows.
  for (QAction* a : {PropertiesAction, CopyAction}) {
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
  }

  // The document's notices: the arterial freed or the document replaced
  // closes the plot; a change of the arterial restyles it; logs that left
  // the collection leave the plot.
  DocumentNotifier& notifier = ShownDocument().Notifier();
  connect(&notifier, &DocumentNotifier::arterialFreed, this, [this](TDiagramForm* arterial) {
    if (arterial == Diagram()) ClosePlot();
  });
  connect(&notifier, &DocumentNotifier::documentReplacing, this, [this] { ClosePlot(); });
  // A notice without an arterial counts for this plot's arterial too. For trip logs the lines are
  // synced when some were dropped, but the view is repainted in either case, since the squares
  // over the readings are not series.
  connect(&notifier, &DocumentNotifier::changed, this,
          [this](DocumentChanges what, TDiagramForm* arterial, IntersectionLink*) {
            if (closing_ || !CurrentDocumentIsShown()) return;
            if ((what & DCArterial) && (arterial == Diagram() || !arterial)) restyleFromDiagram();
            if (what & DCTripLogs) {
              if (model_->DropMissingTripLogs()) SyncLines();
              view_->viewport()->update();
            }
          });
}

TPlotForm::~TPlotForm() {
  // The point hint was armed with this viewport, so it is cancelled while the viewport still
  // exists; child widgets go later, in the base class destructor.
  if (const auto& cancel = TripLogPointHint().Cancel) cancel(view_->viewport());
  auto& forms = openForms();
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
}

// Returns a copy, so a caller can walk through it while windows close and leave the list.
std::vector<TPlotForm*> OpenPlotForms() { return openForms(); }

QWidget* TPlotForm::Frame() {
  auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  return sub ? static_cast<QWidget*>(sub) : this;
}

void TPlotForm::ClosePlot() {
  // The plot lets go of the diagram and its logs at once (nothing paints or
  // picks any more); the frame goes when the event loop comes back.
  if (closing_) return;
  Frame()->close();
  closing_ = true;
}

void TPlotForm::run(const std::function<void()>& command) {
  if (RunCommand)
    RunCommand(command);
  else
    command();
}

void TPlotForm::commandsChanged() {
  UpdatePopup();
  if (CommandsChanged) CommandsChanged();
}

void TPlotForm::CreatePlot(const std::vector<TTripLog*>& logs, const TTripPlotModel::Includes& includes) {
  const bool timeVsDistance = TTandDOptions().PlotType != 0;
  // The logs are placed on the diagram before the model builds its runs from them. Null entries
  // are skipped here but stay in the list handed to the model.
  if (TDiagramForm* diagram = Diagram())
    for (TTripLog* log : logs)
      if (log) log->AssignToDiagram(*diagram);
  model_->Build(logs, includes, timeVsDistance, QDateTimeToDateTime(QDateTime::currentDateTime()));
  buildChart();
  ApplyPlotStyle();
  commandsChanged();
}

void TPlotForm::buildChart() { SyncLines(); }

void TPlotForm::SyncLines() {
  if (closing_) return;
  // Many paths call this after a possible change, and an unchanged generation makes the call
  // cheap. The shown number starts at the largest 64-bit value, so the first call for a new model
  // goes through.
  if (model_->Generation() == shownGeneration_) return;
  shownGeneration_ = model_->Generation();
  const std::vector<TPlotLine>& lines = model_->Lines();
  // Series are reused where they exist; the chart keeps its zoom.
  while (series_.size() > lines.size()) {
    QLineSeries* s = series_.back();
    series_.pop_back();
    chart_->removeSeries(s);
    // removeSeries hands the ownership back, so the series must be deleted here.
    delete s;
  }
  while (series_.size() < lines.size()) {
    auto* s = new QLineSeries;
    chart_->addSeries(s);
    s->attachAxis(bottom_);
    s->attachAxis(left_);
    series_.push_back(s);
  }
  QRectF bounds;
  bool any = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const TPlotLine& line = lines[i];
    QLineSeries* s = series_[i];
    QPen pen(ColorOfRef(line.Color));
    pen.setWidth(std::max(1, line.PenWidth));
    pen.setStyle(penStyleOf(line.Pen));
    s->setPen(pen);
    s->setName(richText(line.Caption));
    QList<QPointF> points(line.Points.begin(), line.Points.end());
    s->replace(points);
    for (const QPointF& p : line.Points) {
      if (!any) {
        // The first point starts the bounds and later ones move single edges. QRectF::united would
        // ignore a rectangle without width and height, and so lose a lone first point. Top holds
        // the smallest y and bottom the largest.
        bounds = QRectF(p, QSizeF(0, 0));
        any = true;
      } else {
        bounds.setLeft(std::min(bounds.left(), p.x()));
        bounds.setRight(std::max(bounds.right(), p.x()));
        bounds.setTop(std::min(bounds.top(), p.y()));
        bounds.setBottom(std::max(bounds.bottom(), p.y()));
      }
    }
    const auto markers = chart_->legend()->markers(s);
    for (QLegendMarker* m : markers) m->setVisible(line.InLegend);
  }
  left_->setTitleText(richText(model_->LeftAxisTitle()));
  bottom_->setTitleText(richText(model_->BottomAxisTitle()));
  // The whole plot from 0, with a little room above.
  const double xMax = any ? std::max(bounds.right(), 0.0) : 1;
  const double yMin = any ? std::min(bounds.top(), 0.0) : 0;
  double yMax = any ? bounds.bottom() : 1;
  if (yMax <= yMin) yMax = yMin + 1;
  // With values from 0 to 60 the range becomes 0 to 63. Without points it is 0 to 1 across and 0
  // to 1.05 up, and a flat line at 0 gets the same height, so neither axis ends up with an empty
  // range.
  const QRectF full(0, yMin, xMax > 0 ? xMax : 1, (yMax - yMin) * 1.05);
  // The distance range counts as zoomed when it differs from the previous whole range, and is then
  // kept. Exact comparison works because the bottom axis receives these very numbers and no
  // rounding to nice ones. The left axis takes the new whole range either way. An invalid full_,
  // as at the start or after a type switch, means not zoomed.
  const bool zoomed = full_.isValid() && (bottom_->min() != full_.left() || bottom_->max() != full_.right());
  full_ = full;
  left_->setRange(full.top(), full.bottom());
  left_->applyNiceNumbers();
  if (!zoomed) bottom_->setRange(full.left(), full.right());
  // Called directly because a range that did not change sends no signal.
  refreshBottomLabels();
  restyleFromDiagram();
  // The main window's commands follow the document's notices themselves;
  // a notice may come while the main window is going.
  UpdatePopup();
  view_->viewport()->update();
}

void TPlotForm::refreshBottomLabels() {
  // Guards against coming back in here, should editing the categories report a range change.
  if (labelling_) return;
  labelling_ = true;
  const double min = bottom_->min(), max = bottom_->max();
  increment_ = PlotAxisIncrement(max - min);
  const QStringList old = bottom_->categoriesLabels();
  // The old labels go first, since the axis accepts a new start value freely just while it has no
  // categories.
  for (const QString& label : old) bottom_->remove(label);
  bottom_->setStartValue(min);
  // Ticks lie on multiples of the step, not on the range's start: from 0.3 to 10.3 the step is 2
  // and the labels are 2, 4, 6, 8 and 10. The tiny allowance keeps a last tick that rounding in
  // the repeated additions pushed just past the maximum.
  for (double v = std::ceil(min / increment_) * increment_; v <= max + increment_ * 1e-9; v += increment_) {
    const QString label = PlotAxisLabel(v);
    // Category labels must be unique. Deep in a zoom, ticks 0.0002 apart round to the same text,
    // so 0, 0.0002 and 0.0004 would all read "0"; the first one keeps the label.
    if (!bottom_->categoriesLabels().contains(label)) bottom_->append(label, v);
  }
  labelling_ = false;
}

TPlotAxisState TPlotForm::AxisState() const {
  TPlotAxisState axis;
  axis.Minimum = bottom_->min();
  axis.Maximum = bottom_->max();
  axis.Increment = increment_ > 0 ? increment_ : PlotAxisIncrement(axis.Maximum - axis.Minimum);
  return axis;
}

void TPlotForm::ShowPlotPage(int page) {
  const TPlotAxisState axis = model_->ShowPlotPage(AxisState(), page);
  bottom_->setRange(axis.Minimum, axis.Maximum);
  commandsChanged();
}

void TPlotForm::ScrollPlotPage(int step) {
  const TPlotAxisState axis = model_->ScrollPlotPage(AxisState(), step);
  bottom_->setRange(axis.Minimum, axis.Maximum);
  commandsChanged();
}

void TPlotForm::SetPlotType(bool timeVsDistance) {
  // The check marks are set before the early return, so the menu is right even when the type stays
  // the same.
  SpeedTypeAction->setChecked(!timeVsDistance);
  TimeTypeAction->setChecked(timeVsDistance);
  if (model_->TimeVsDistance() == timeVsDistance) return;
  model_->SetPlotType(timeVsDistance);
  full_ = QRectF();  // a new y range: the whole plot again
  SyncLines();
}

void TPlotForm::SetChartTitle(const QString& title) {
  title_ = title;
  chart_->setTitle(richText(title));
}

void TPlotForm::restyleFromDiagram() {
  ApplyPlotStyle();
  SetChartTitle(model_->Title());
  UpdateMargins();
  view_->viewport()->update();
}

void TPlotForm::ApplyPlotStyle() {
  TDiagramForm* diagram = Diagram();
  if (!diagram) return;
  const TPlotFonts& fonts = diagram->FPlotFonts;
  auto font = [&](int region) { return PlotFontOf(fonts[size_t(region)]); };
  auto color = [&](int region) { return ColorOfRef(fonts[size_t(region)].Color); };
  chart_->setTitleFont(font(0));
  chart_->setTitleBrush(color(0));
  chart_->legend()->setFont(font(1));
  chart_->legend()->setLabelColor(color(1));
  left_->setTitleFont(font(2));
  left_->setTitleBrush(color(2));
  left_->setLabelsFont(font(3));
  left_->setLabelsColor(color(3));
  bottom_->setTitleFont(font(4));
  bottom_->setTitleBrush(color(4));
  bottom_->setLabelsFont(font(5));
  bottom_->setLabelsColor(color(5));
  UpdateMargins();
}

void TPlotForm::UpdateMargins() { UpdateMargins(chart_->size()); }

void TPlotForm::UpdateMargins(QSizeF size) {
  const QFontMetricsF metrics(Diagram() ? PlotFontOf(Diagram()->FPlotFonts[6]) : font());
  // The bottom margin comes as a percentage of the height, so 20 in a chart 500 high gives 100
  // pixels. It depends on the name font's height and the row count, and must be recomputed when
  // the font, the rows or the size change.
  const double bottom = PlotBottomMarginPercent(nameLines(), metrics.height(), size.height());
  chart_->setMargins(QMargins(int(size.width() * 0.02), int(size.height() * 0.02), int(size.width() * 0.01),
                              int(size.height() * bottom / 100)));
}

void TPlotForm::RebuildDesignSpeedSeries() {
  model_->RebuildDesignSpeedSeries();
  SyncLines();
}

void TPlotForm::RefreshPlotIntersectionMarks(IntersectionLink* node) {
  if (model_->RefreshPlotIntersectionMarks(node)) SyncLines();
  // The marks are painted behind the chart, so they need a repaint even when no line changed.
  view_->viewport()->update();
}

void TPlotForm::RefreshTripLog(TTripLog* log) {
  // The diagram's list of the logs along it is a cache that a change of the
  // log empties; the log is placed on it again before its runs are made.
  if (log && Diagram()) log->AssignToDiagram(*Diagram());
  model_->RefreshTripLog(log);
  SyncLines();
}

QPointF TPlotForm::ValueAt(QPointF viewPos) const {
  const QPointF scene = view_->mapToScene(viewPos.toPoint());
  // The series tells the chart which axes to use. All series are attached to the same two axes, so
  // the first one serves for every position.
  return chart_->mapToValue(chart_->mapFromScene(scene), series_.empty() ? nullptr : series_.front());
}

QPointF TPlotForm::ScreenOf(QPointF value) const {
  const QPointF inChart = chart_->mapToPosition(value, series_.empty() ? nullptr : series_.front());
  return view_->mapFromScene(chart_->mapToScene(inChart));
}

bool TPlotForm::FindReading(QPoint viewPos, int& series, int& point) const {
  if (series_.empty()) return false;
  return model_->FindNearestPlotPoint(QPointF(viewPos), [this](QPointF v) { return ScreenOf(v); }, PickTolerance,
                                      series, point);
}

void TPlotForm::readingCommand(QPoint viewPos, bool split) {
  int series = -1, point = -1;
  // The selection goes into the shared collection, and the command below reads it from there. It
  // has to be made first, and a click away from a reading leaves without running a command.
  if (!FindReading(viewPos, series, point) || !model_->SelectPlotPoint(series, point)) return;
  run([split] {
    TTripLogCollection& logs = TripLogs();
    if (split)
      logs.SplitAtSelectedPoint();
    else
      logs.DisableSelectedPoint();
  });
  // The log's change remade its series (RefreshPlotWindows); the averages
  // follow.
  SyncLines();
}

bool TPlotForm::DisableReadingAt(QPoint viewPos) {
  const uint64_t before = model_->Generation();
  readingCommand(viewPos, false);
  // Success is read from the model's generation: a click that changed no line returns false.
  return model_->Generation() != before;
}

bool TPlotForm::SplitAtReading(QPoint viewPos) {
  const uint64_t before = model_->Generation();
  readingCommand(viewPos, true);
  return model_->Generation() != before;
}

void TPlotForm::ZoomTo(const QRectF& rect) {
  const QPointF a = ValueAt(rect.topLeft()), b = ValueAt(rect.bottomRight());
  // A rectangle without extent in values would give an axis an empty range.
  if (a.x() == b.x() || a.y() == b.y()) return;
  bottom_->setRange(std::min(a.x(), b.x()), std::max(a.x(), b.x()));
  // Screen y grows downwards, so the top left corner has the larger value; corners at 60 and 20
  // give the range 20 to 60.
  left_->setRange(std::min(a.y(), b.y()), std::max(a.y(), b.y()));
  commandsChanged();
}

void TPlotForm::UndoZoom() {
  if (!full_.isValid()) return;
  // Goes back to the whole plot in one step, however many zooms and scrolls came before. The nice
  // numbers are applied again so that the left axis matches what SyncLines set.
  bottom_->setRange(full_.left(), full_.right());
  left_->setRange(full_.top(), full_.bottom());
  left_->applyNiceNumbers();
  commandsChanged();
}

void TPlotForm::ScrollBy(QPointF pixels) {
  chart_->scroll(pixels.x(), pixels.y());
  commandsChanged();
}

void TPlotForm::MouseMovedTo(QPoint viewPos) {
  if (closing_) return;
  const QRectF area = chart_->plotArea();
  const QPointF inChart = chart_->mapFromScene(view_->mapToScene(viewPos));
  if (ShowStatus) {
    if (area.contains(inChart)) {
      const QPointF v = ValueAt(viewPos);
      ShowStatus(model_->StatusText(v.x(), v.y()));
    } else {
      ShowStatus(QString());
    }
  }
  if (const auto& arm = TripLogPointHint().Arm) {
    // The callback may be called after this window has gone. The guarded pointer turns null then,
    // and the pick reports that nothing was found.
    QPointer<TPlotForm> self(this);
    arm(view_->viewport(), viewPos, [self](QPoint p) {
      if (!self || self->series_.empty()) return false;
      return self->model_->SelectNearestPlotPoint(QPointF(p), [&](QPointF v) { return self->ScreenOf(v); },
                                                  PickTolerance);
    });
  }
}

void TPlotForm::UpdatePopup() {
  SpeedTypeAction->setChecked(!model_->TimeVsDistance());
  TimeTypeAction->setChecked(model_->TimeVsDistance());
  const TTripLogCollection& logs = TripLogs();
  // The selection belongs to the collection and not to this window, so a point picked elsewhere
  // enables these commands too.
  const bool picked = logs.SelectedTripLog() && logs.SelectedPoint >= 0 && logs.PointSelected;
  SplitPointAction->setEnabled(picked);
  DisablePointAction->setEnabled(picked);
  SaveAverageAction->setEnabled(exports_->CanSaveInstantaneousAverage());
}

void TPlotForm::ShowPopup(QPoint globalPos) {
  UpdatePopup();
  PopupMenu->popup(globalPos);
}

void TPlotForm::PaintMarks(QPainter& painter) {
  TDiagramForm* diagram = Diagram();
  if (closing_ || !diagram || series_.empty()) return;
  const QRectF area = chart_->plotArea();
  const PlotFontRecord& record = diagram->FPlotFonts[6];
  const QFont font = PlotFontOf(record);
  const QFontMetricsF metrics(font);
  const int lines = nameLines();
  // The names start where the bottom margin does.
  const double foot = chart_->size().height() - chart_->margins().bottom();
  const auto marks = model_->IntersectionMarks(area, [this](double x) { return ScreenOf(QPointF(x, 0)).x(); }, lines);
  painter.save();
  painter.setFont(font);
  for (const TPlotIntersectionMark& mark : marks) {
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(QPointF(mark.X, area.top()), QPointF(mark.X, area.bottom()));
    const double rowTop = foot + mark.Row * metrics.height();
    painter.setPen(QPen(Qt::gray, 1));
    painter.drawLine(QPointF(mark.X, area.bottom()), QPointF(mark.X, rowTop));
    const double width = metrics.horizontalAdvance(mark.Name) + 4;
    const QRectF box(mark.X - width / 2, rowTop, width, metrics.height());
    // The white box, 2 pixels wider than the name on either side, covers the grey lines that
    // earlier marks drew through this place.
    painter.fillRect(box, Qt::white);
    painter.setPen(ColorOfRef(record.Color));
    painter.drawText(box, Qt::AlignCenter, mark.Name);
  }
  painter.restore();
}

void TPlotForm::PaintSquares(QPainter& painter) {
  if (closing_ || series_.empty()) return;
  for (const TPlotHighlightSquare& square : model_->HighlightSquares([this](QPointF v) { return ScreenOf(v); }))
    painter.fillRect(square.Rect, ColorOfRef(square.Color));
}

void TPlotForm::RenderTo(QPainter& painter, const QRectF& target, QSize size) {
  const QSizeF shown = chart_->size();
  // The live chart itself is laid out at the requested size, because the marks and squares take
  // their positions from its mapping. It gets its old size back at the end, so an early return in
  // between would leave the window wrongly laid out.
  layoutChart(QSizeF(size));
  painter.save();
  painter.translate(target.topLeft());
  // Drawing happens in logical pixels and is scaled to the target: 800 by 600 into 1600 by 1200
  // doubles everything, texts included. Neither side of the size may be zero.
  painter.scale(target.width() / size.width(), target.height() / size.height());
  painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), Qt::white);
  PaintMarks(painter);
  // Rendering the scene bypasses the view's background and foreground painting, so marks and
  // squares are painted by hand around it in the same order as on screen.
  view_->scene()->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), QRectF(QPointF(0, 0), QSizeF(size)));
  PaintSquares(painter);
  painter.restore();
  layoutChart(shown);
}

void TPlotForm::layoutChart(QSizeF size) {
  chart_->resize(size);
  UpdateMargins(size);
  // Layouts are otherwise done later by the event loop. Activating now makes the plot area and the
  // value mapping valid for the painting that follows.
  chart_->layout()->activate();
}

void TPlotForm::PrintPage(QPainter& painter, const QPaintDevice& device, int page) {
  ShowPlotPage(page);
  // Inside margins of 15/11/15/11 % of the page; texts at their point sizes:
  // the chart is laid out at the screen's resolution for the target's size
  // in inches, then scaled onto the paper.
  const QRectF target(device.width() * 0.15, device.height() * 0.11, device.width() * 0.70, device.height() * 0.78);
  const double screenDpi = std::max(1, logicalDpiY());
  const double deviceDpi = std::max(1, device.logicalDpiY());
  // On a page of 5100 by 6600 dots at 600 dpi the target is 3570 by 5148; with a screen of 96 dpi
  // the chart is laid out at 571 by 823 pixels. The lower limit of 1 keeps RenderTo from dividing
  // by zero.
  const QSize logical(std::max(1, int(target.width() / deviceDpi * screenDpi)),
                      std::max(1, int(target.height() / deviceDpi * screenDpi)));
  RenderTo(painter, target, logical);
}

void TPlotForm::ShowAxis(const TPlotAxisState& axis) {
  bottom_->setRange(axis.Minimum, axis.Maximum);
  commandsChanged();
}

void TPlotForm::closeEvent(QCloseEvent* event) {
  // Set before the rest, so that notices and paints arriving during the close find the plot
  // already out of use.
  closing_ = true;
  if (const auto& cancel = TripLogPointHint().Cancel) cancel(view_->viewport());
  SaveFormPlacement(QStringLiteral("TripPlot"), Frame());
  // The type is stored as the starting type of the next plot, which CreatePlot reads back; the
  // settings must be updated before they are written.
  TTandDOptions().PlotType = model_->TimeVsDistance() ? 1 : 0;
  StoreTTandDSettings();
  QWidget::closeEvent(event);
}

}  // namespace wl
