#include "shell/ui/shelldiagramcommands.h"

#include "editing/editorcommit.h"

#include "diagram/diagrammouse.h"
#include "diagram/ui/diagramview.h"
#include "editing/ui/editintersectiondlg.h"
#include "model/diagramform.h"
#include "gps/triplogcollection.h"
#include "shell/triplogviews.h"
#include "shell/ui/formplacement.h"
#include "shell/ui/mainmdi.h"

#include <QGuiApplication>

#include <memory>

namespace wl {

ShellDiagramCommands::ShellDiagramCommands(TQLARDMainMDI& main) : main_(main) {}

void ShellDiagramCommands::showStatusText(const QString& text) { main_.ShowStatusText(text); }

void ShellDiagramCommands::updateActionStates() { main_.Commands().UpdateActionStates(); }

void ShellDiagramCommands::updateIntersectionActions(bool intersectionSelected) {
  main_.Commands().UpdateIntersectionActions(intersectionSelected);
}

bool ShellDiagramCommands::runCommand(const std::function<void()>& command) {
  return main_.Commands().Runner.Run(command);
}

bool ShellDiagramCommands::pickTripLogPoint(TDiagramForm& diagram, const DiagramFrame& frame, QPoint point) {
  const ArteryPlacement artery(diagram, frame);
  // A point is under the mouse within the double-click rectangle.
  const bool picked = PickTripLogPoint(TripLogs(), diagram, TrajectoryPlacementOf(artery).Place, point,
                                       QSize(TripLogPickDistance, TripLogPickDistance));
  main_.Commands().UpdateTripLogPointActions();
  return picked;
}

void ShellDiagramCommands::clearSelectedTripLogPoint() {
  TripLogs().ClearSelectedPoint();
  main_.Commands().UpdateTripLogPointActions();
}

void ShellDiagramCommands::disableSelectedTripLogPoint() {
  if (TripLogs().PointSelected) TripLogs().DisableSelectedPoint();
}

void ShellDiagramCommands::splitAtSelectedTripLogPoint() {
  if (TripLogs().PointSelected) TripLogs().SplitAtSelectedPoint();
}

void ShellDiagramCommands::editIntersection(TDiagramForm& diagram, IntersectionLink& node) {
  if (diagram.SelectionState != SSIntersection) return;
  // A failure is reported by the command runner the double click runs in.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  SetSelectionState(diagram, SSNothing);
  if (TDiagramView* view = main_.DiagramViewOf(&diagram)) view->surface()->update();
  std::unique_ptr<TEditIntersectionDlg> dialog;
  try {
    dialog = std::make_unique<TEditIntersectionDlg>(&main_);
    RestoreFormPlacement(QStringLiteral("IntersectionParameters"), dialog.get());
    dialog->LoadIntersection(&node, &diagram);
  } catch (...) {
    QGuiApplication::restoreOverrideCursor();
    throw;
  }
  QGuiApplication::restoreOverrideCursor();
  dialog->exec();
  SaveFormPlacement(QStringLiteral("IntersectionParameters"), dialog.get());
}

}  // namespace wl
