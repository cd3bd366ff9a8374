#pragma once
// View > Plots from Trip Logs: the runs of a diagram chosen in their dialog,
// then a plot window among the main window's children, and a second one when
// the chosen runs travel both ways; printing a plot through the main
// window's print run.
#include "platform/installslots.h"

#include <QString>
#include <functional>
#include <vector>

class QMdiArea;
class QWidget;

namespace wl {

class PrintJob;
class TDiagramForm;
class TPlotForm;
class TQLARDMainMDI;

// What the program gives each plot window (see TPlotForm).
struct PlotWindowServices {
  std::function<void(const std::function<void()>&)> RunCommand;
  std::function<void(const QString&)> ShowStatus;
  std::function<void()> CommandsChanged;
  std::function<void()> Print;
};

// The windows opened (none when the dialog was cancelled or no run was
// checked).
std::vector<TPlotForm*> OpenTripLogPlots(QWidget* owner, QMdiArea* area, TDiagramForm* diagram,
                                         const PlotWindowServices& services);

// The print dialog offers pages 1 to the page count from the current page;
// each copy prints the chosen pages in landscape, and the shown page comes
// back afterwards. True when pages were printed and the job not aborted.
bool PrintTripLogPlot(PrintJob& job, TPlotForm& plot);

// The plot of the active MDI child; nullptr when it is no plot.
TPlotForm* ActivePlotForm(QMdiArea* area);

// View > Plots from Trip Logs (and the diagram pop-up's) on the main window.
void ShowTripLogPlots(TQLARDMainMDI& window, TDiagramForm* diagram);

// The plots' notices: a log's series rebuilt or repainted, and a design
// speed changed in a diagram.
std::vector<ScopedInstall> InstallTripLogPlots();

}  // namespace wl
