/*
 * Asks for a diagram's trip runs in a modal dialog and opens a travel time and delay report on
 * them, as an MDI child when there is an area and as a window of its own otherwise.
 */
#include "shell/ui/ttanddreportcommand.h"

#include "gps/ui/traveltimeanddelayform.h"
#include "gps/ui/tripselectionform.h"
#include "model/diagramform.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace wl {

TTravelTimeAndDelayForm* OpenTTandDReport(QWidget* owner, QMdiArea* area, TDiagramForm* diagram) {
  if (!diagram) return nullptr;
  TTripTravelTimeAndDelayForm dialog(owner, diagram);
  dialog.SetSubject(nullptr);
  if (dialog.exec() != QDialog::Accepted || dialog.CheckedTripCount() == 0) return nullptr;
  // Takes the runs and the from and to values out of the dialog, which is destroyed on return
  // while the report stays open.
  TTandDReportRequest request;
  request.Diagram = diagram;
  request.Runs = dialog.ChosenRuns();
  request.From = dialog.From();
  request.To = dialog.To();
  auto* report = new TTravelTimeAndDelayForm(nullptr, request);
  if (area) {
    QMdiSubWindow* sub = area->addSubWindow(report);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->resize(std::max(480, area->viewport()->width() * 3 / 4), std::max(360, area->viewport()->height() * 3 / 4));
    sub->show();
  } else {
    report->show();
  }
  return report;
}

}  // namespace wl
