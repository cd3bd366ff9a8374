#pragma once
// The trip-log plot window: the runs of chosen trip logs along one arterial
// as speed or time against distance, over the chart module. Everything the
// plot computes is its model's (gps/tripplotmodel.h); the window shows the
// model's lines, draws the intersection marks behind them and the
// highlighted readings over them, and turns the mouse into zoom, scroll,
// status text, the balloon's pick and the reading commands.
#include "gps/tripplotmodel.h"
#include "model/diagramrecords.h"

#include <QChartView>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QChart;
class QCategoryAxis;
class QLineSeries;
class QMenu;
class QPaintDevice;
class QRubberBand;
class QValueAxis;

namespace wl {

class TDiagramForm;
class TPlotForm;
class TPlotExports;
class TTripLog;

// A plot font record as a font (the colour stays in the record).
QFont PlotFontOf(const PlotFontRecord& record);
// "#,###,##0.###": thousands grouped, up to three decimals.
QString PlotAxisLabel(double value);
// The step of the labelled ticks for a span: 1, 2 or 5 times a power of ten,
// about `ticks` of them across.
double PlotAxisIncrement(double span, int ticks = 8);

// The chart's view: paints the marks behind the series and the squares after
// them, and hands the mouse to its window.
class TPlotChartView : public QChartView {
  Q_OBJECT
public:
  TPlotChartView(QChart* chart, TPlotForm& form);

protected:
  void drawBackground(QPainter* painter, const QRectF& rect) override;
  void drawForeground(QPainter* painter, const QRectF& rect) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  TPlotForm& form_;
  QPoint pressed_;
  Qt::MouseButton button_ = Qt::NoButton;
  QRubberBand* band_ = nullptr;
  bool scrolled_ = false;  // a right-button scroll suppresses the pop-up until the next press
};

class TPlotForm : public QWidget {
  Q_OBJECT
public:
  static constexpr int HelpContext = 226;

  // direction 0 or 1 fixes the plot's direction; 2 lets the first run fix it.
  TPlotForm(TDiagramForm* diagram, int direction, QWidget* parent = nullptr);
  ~TPlotForm() override;

  // Builds the plot of the logs and shows it (CreatePlot).
  void CreatePlot(const std::vector<TTripLog*>& logs, const TTripPlotModel::Includes& includes);

  TTripPlotModel& Model() { return *model_; }
  const TTripPlotModel& Model() const { return *model_; }
  TDiagramForm* Diagram() const { return model_->Diagram(); }
  int PlotDirection() const { return model_->PlotDirection(); }
  bool PlotShowsDiagram(const TDiagramForm* diagram) const { return diagram && diagram == Diagram(); }
  QChart* Chart() const { return chart_; }
  TPlotChartView* View() const { return view_; }
  QValueAxis* LeftAxis() const { return left_; }
  QCategoryAxis* BottomAxis() const { return bottom_; }
  // The chart series of the model's lines, in the same order.
  const std::vector<QLineSeries*>& ChartSeries() const { return series_; }

  // ---- What the style dialog changes --------------------------------------
  bool TimeVsDistance() const { return model_->TimeVsDistance(); }
  // The plot type switch; nothing when it is the current one.
  void SetPlotType(bool timeVsDistance);
  QString AutomaticTitle() const { return model_->AutomaticTitle(); }
  // The title the chart shows (plain text).
  QString ChartTitle() const { return title_; }
  void SetChartTitle(const QString& title);
  // Fonts 0-5 of the diagram on the chart's title, legend and axes; the
  // title the diagram asks for.
  void ApplyPlotStyle();

  // ---- Notices ----------------------------------------------------------------
  void RebuildDesignSpeedSeries();
  void RefreshPlotIntersectionMarks(IntersectionLink* node);
  bool ContainsTripLog(const TTripLog* log) const { return model_->ContainsTripLog(log); }
  void RefreshTripLog(TTripLog* log);
  // The lines of the model on the chart again, when they changed.
  void SyncLines();

  // ---- Pages --------------------------------------------------------------
  TPlotAxisState AxisState() const;
  TPlotPageRange GetPlotPageRange() const { return model_->GetPlotPageRange(AxisState()); }
  void ShowPlotPage(int page);
  void ScrollPlotPage(int step);

  // ---- Mouse ----------------------------------------------------------------
  // The chart point (display units) at a view position, and back.
  QPointF ValueAt(QPointF viewPos) const;
  QPointF ScreenOf(QPointF value) const;
  // The reading under a view position: its series and point; false when none.
  bool FindReading(QPoint viewPos, int& series, int& point) const;
  // Alt or Ctrl with the right button on a reading.
  bool DisableReadingAt(QPoint viewPos);
  bool SplitAtReading(QPoint viewPos);
  // Zooms into a rectangle of the view; Undo zoom gives the whole plot back.
  void ZoomTo(const QRectF& rect);
  void UndoZoom();
  void ScrollBy(QPointF pixels);

  // ---- Printing ---------------------------------------------------------------
  // Page k (0-based) shown and drawn onto a device's page inside the print
  // margins; the caller shows the axis it had again afterwards (ShowAxis).
  void PrintPage(QPainter& painter, const QPaintDevice& device, int page);
  void ShowAxis(const TPlotAxisState& axis);
  // The plot (marks, chart, squares) into a rectangle of a painter, laid out
  // as for a view of `size` logical pixels.
  void RenderTo(QPainter& painter, const QRectF& target, QSize size);

  // The pop-up and its commands.
  QMenu* PopupMenu = nullptr;
  QAction *SpeedTypeAction = nullptr, *TimeTypeAction = nullptr, *PropertiesAction = nullptr,
          *CopyAction = nullptr, *SavePlotAction = nullptr, *SaveAllPagesAction = nullptr,
          *SaveAverageAction = nullptr, *PrintAction = nullptr, *SplitPointAction = nullptr,
          *DisablePointAction = nullptr;
  void UpdatePopup();

  // What the program gives the window: its commands run through the one
  // runner, the status bar, the main window's command states, printing
  // through the main window's print dialog.
  std::function<void(const std::function<void()>&)> RunCommand;
  std::function<void(const QString&)> ShowStatus;
  std::function<void()> CommandsChanged;
  std::function<void()> Print;

  // Paints the marks behind the series and the squares after them.
  void PaintMarks(QPainter& painter);
  void PaintSquares(QPainter& painter);
  // The bottom margin follows the name lines and the chart's height.
  void UpdateMargins();
  void UpdateMargins(QSizeF chartSize);
  // The frame of the window (its MDI sub-window when it has one).
  QWidget* Frame();
  // Closes the frame: the diagram or the document goes.
  void ClosePlot();
  void MouseMovedTo(QPoint viewPos);
  void ShowPopup(QPoint globalPos);

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void run(const std::function<void()>& command);
  void buildChart();
  void rebuildAxes();
  void refreshBottomLabels();
  void commandsChanged();
  void readingCommand(QPoint viewPos, bool split);
  void restyleFromDiagram();
  void layoutChart(QSizeF size);

  std::unique_ptr<TTripPlotModel> model_;
  // The copy and save commands, over the model and this window's picture.
  std::unique_ptr<TPlotExports> exports_;
  QChart* chart_ = nullptr;
  TPlotChartView* view_ = nullptr;
  QValueAxis* left_ = nullptr;
  QCategoryAxis* bottom_ = nullptr;
  std::vector<QLineSeries*> series_;
  uint64_t shownGeneration_ = ~uint64_t(0);
  QString title_;
  double increment_ = 0;
  // The whole plot's ranges, for Undo zoom.
  QRectF full_;
  bool closing_ = false;
  bool labelling_ = false;
};

// The open plot windows, oldest first.
std::vector<TPlotForm*> OpenPlotForms();

}  // namespace wl
