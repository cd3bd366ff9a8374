/*
 * Opens plot windows for chosen trip logs, keeps them in step with the document and prints them.
 * ShowTripLogPlots ties the main window's runner, status line and print command to a set of
 * services, and OpenTripLogPlots asks for the runs and hands those services to one or two plots.
 * The hooks set by InstallTripLogPlots then reach the open plots through OpenPlotForms(), so no
 * list of windows is kept here. PrintTripLogPlot works on one plot and puts its axis back
 * afterwards.
 */
#include "shell/ui/tripplotcommand.h"

#include "controls/ui/formplacement.h"
#include "gps/ui/plotform.h"
#include "gps/ui/tripselectionform.h"
#include "model/diagramform.h"
#include "model/document.h"
#include "model/network.h"
#include "shell/printdiagrams.h"
#include "shell/printnetworkview.h"
#include "gps/triplog.h"
#include "model/linked.h"
#include "shell/ui/mainmdi.h"

#include <QCheckBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QStyle>

namespace wl {

namespace {

// The services are set before CreatePlot, so they are in place while the plot is built. The frame
// is the MDI subwindow when there is an area and the plot itself otherwise; whichever it is gets
// deleted on closing.
TPlotForm* openPlot(QMdiArea* area, TDiagramForm* diagram, int direction, const std::vector<TTripLog*>& logs,
                    const TTripPlotModel::Includes& includes, const PlotWindowServices& services) {
  auto* plot = new TPlotForm(diagram, direction);
  plot->RunCommand = services.RunCommand;
  plot->ShowStatus = services.ShowStatus;
  plot->CommandsChanged = services.CommandsChanged;
  plot->Print = services.Print;
  QWidget* frame = plot;
  if (area) {
    QMdiSubWindow* sub = area->addSubWindow(plot);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(plot->windowTitle());
    // Three quarters of the viewport, but at least 480 by 360: a viewport of 1000 by 400 gives 750
    // by 360.
    sub->resize(std::max(480, area->viewport()->width() * 3 / 4), std::max(360, area->viewport()->height() * 3 / 4));
    frame = sub;
  } else {
    plot->setAttribute(Qt::WA_DeleteOnClose);
  }
  // Comes after the resize so that a stored placement wins over the default size.
  RestoreFormPlacement(QStringLiteral("TripPlot"), frame);
  plot->CreatePlot(logs, includes);
  frame->show();
  return plot;
}

// A design speed changed in the arterial: its plots' design-speed series
// are made again (RefreshTripPlots).
class PlotTravelTimeEvents : public LinkedIntersectionEvents {
public:
  void travelTimesChanged(TDiagramForm* window) override {
    for (TPlotForm* plot : OpenPlotForms())
      if (plot->PlotShowsDiagram(window)) plot->RebuildDesignSpeedSeries();
  }
};

}  // namespace

// The callbacks hold the main window by reference, so it must outlive the plots that use them. The
// action states are updated even when the dialog was cancelled.
void ShowTripLogPlots(TQLARDMainMDI& window, TDiagramForm* diagram) {
  PlotWindowServices plot;
  plot.RunCommand = [&window](const std::function<void()>& command) { window.Commands().Runner.Run(command); };
  plot.ShowStatus = [&window](const QString& text) { window.ShowStatusText(text); };
  plot.CommandsChanged = [&window] { window.Commands().UpdateActionStates(); };
  plot.Print = [&window] { window.PrintTripLogPlotWindow(); };
  OpenTripLogPlots(&window, window.MdiArea, diagram, plot);
  window.Commands().UpdateActionStates();
}

std::vector<ScopedInstall> InstallTripLogPlots() {
  // Static because its address stays installed after this function returns.
  static PlotTravelTimeEvents travelTimes;
  std::vector<ScopedInstall> installed;
  installed.emplace_back(installLinkedIntersectionEvents, &travelTimes);
  installed.emplace_back(
      [] {
        TTripLogViewHooks& hooks = TripLogViewHooks();
        hooks.RefreshPlotWindows = [](TTripLog* log) {
          if (!CurrentDocumentIsShown()) return;
          for (TPlotForm* plot : OpenPlotForms())
            if (plot->ContainsTripLog(log)) plot->RefreshTripLog(log);
        };
        // Only repaints the viewport, where the refresh hook above has the plot refresh the log
        // itself.
        hooks.RepaintPlotWindows = [](TTripLog* log) {
          if (!CurrentDocumentIsShown()) return;
          for (TPlotForm* plot : OpenPlotForms())
            if (plot->ContainsTripLog(log)) plot->View()->viewport()->update();
        };
      },
      [] {
        TTripLogViewHooks& hooks = TripLogViewHooks();
        hooks.RefreshPlotWindows = nullptr;
        hooks.RepaintPlotWindows = nullptr;
      });
  return installed;
}

std::vector<TPlotForm*> OpenTripLogPlots(QWidget* owner, QMdiArea* area, TDiagramForm* diagram,
                                         const PlotWindowServices& services) {
  if (!diagram) return {};
  std::vector<TTripLog*> logs;
  TTripPlotModel::Includes includes;
  int directions = 0;
  {
    // The plots keep their own list of the logs: the dialog goes first.
    TTripTripPlotsForm dialog(owner, diagram);
    dialog.SetSubject(nullptr);
    if (dialog.exec() != QDialog::Accepted || dialog.CheckedTripCount() == 0) return {};
    logs = dialog.ChosenRuns();
    includes.DesignSpeed = dialog.DesignSpeedBox->isChecked();
    includes.AverageInstantaneous = dialog.AverageSpeedBox->isChecked();
    includes.AverageLink = dialog.LinkSpeedBox->isChecked();
    includes.OnlyAverages = dialog.OnlyAveragesBox->isChecked();
    directions = dialog.ChosenDirections();
  }
  std::vector<TPlotForm*> plots;
  // Asks for direction 2 and lets the plot settle its own. The second plot takes the opposite one,
  // 1 minus the first: 0 gives 1, and 1 gives 0.
  TPlotForm* first = openPlot(area, diagram, 2, logs, includes, services);
  plots.push_back(first);
  if (directions > 1) {
    TPlotForm* second = openPlot(area, diagram, 1 - first->PlotDirection(), logs, includes, services);
    plots.push_back(second);
    // One frame width to the right, one caption and frame height lower.
    QWidget* a = first->Frame();
    QWidget* b = second->Frame();
    // With a frame width of 4 and a caption of 20, the second window moves 4 right and 24 down
    // from the first.
    const int frameWidth = b->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, b);
    const int caption = b->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, b);
    b->move(a->pos() + QPoint(frameWidth, caption + frameWidth));
  }
  return plots;
}

bool PrintTripLogPlot(PrintJob& job, TPlotForm& plot) {
  const TPlotPageRange range = plot.GetPlotPageRange();
  PrintDialogState state;
  state.MaxPage = range.PageCount;
  // CurrentPage counts from 0 and the dialog from 1, so a current page of 2 is offered as 3.
  state.FromPage = range.CurrentPage + 1;
  state.ToPage = range.PageCount;
  if (!job.runPrintDialog(state) || state.Copies < 1) return false;
  int from = 1, to = range.PageCount;
  if (state.Range == PrintRange::Selection) {
    from = to = range.CurrentPage + 1;
  } else if (state.Range == PrintRange::Pages) {
    // The end is clamped against the start, so the range is never reversed: of 5 pages, 4 to 2
    // prints page 4 alone. Clamping needs a page count of at least 1.
    from = std::clamp(state.FromPage, 1, range.PageCount);
    to = std::clamp(state.ToPage, from, range.PageCount);
  }
  QString fileName;
  if (state.PrintToFile) {
    fileName = state.FileName;
    // Giving up on the file name returns before the job begins, so there is nothing to end.
    if (fileName.isEmpty() && (!job.askPrintFileName(fileName) || fileName.isEmpty())) return false;
  }
  QPagedPaintDevice* device = job.beginDocument(NetworkViewJobTitle(DiagramFileName()), fileName);
  if (!device) return false;
  // Set before painting starts, so that the first page is landscape too.
  device->setPageOrientation(QPageLayout::Landscape);
  const TPlotAxisState shown = plot.AxisState();
  // When the printer makes the copies, the pages are sent only once.
  const int copies = state.PrinterMakesCopies ? 1 : state.Copies;
  bool completed = false;
  // Closes the job on each way out from here, including a painter that fails to begin. It holds
  // completed by reference to report the final value, and it is declared before the painter so
  // that the painter is destroyed first.
  struct End {
    PrintJob& job;
    TPlotForm& plot;
    TPlotAxisState shown;
    bool& completed;
    ~End() {
      job.endDocument(completed);
      job.hideProgress();
      plot.ShowAxis(shown);
    }
  } end{job, plot, shown, completed};
  // Two copies of pages 3 to 5 make 6 steps.
  job.showProgress(copies * (to - from + 1));
  QPainter painter;
  if (!painter.begin(device)) return false;
  bool firstPage = true;
  for (int copy = 0; copy < copies && !job.aborted(); ++copy)
    for (int page = from; page <= to && !job.aborted(); ++page) {
      // The device already starts on a page. The flag lives outside both loops, so a new page also
      // separates one copy from the next.
      if (!firstPage) device->newPage();
      firstPage = false;
      plot.PrintPage(painter, *device, page - 1);
      job.stepProgress();
      job.pageDone();
    }
  painter.end();
  // An abort during the last page still makes the job incomplete.
  completed = !job.aborted();
  return completed;
}

TPlotForm* ActivePlotForm(QMdiArea* area) {
  QMdiSubWindow* sub = area ? area->currentSubWindow() : nullptr;
  return sub ? qobject_cast<TPlotForm*>(sub->widget()) : nullptr;
}

}  // namespace wl
