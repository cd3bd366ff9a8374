#include "shell/ui/shelldiagramcommands.h"

#include "editing/editorcommit.h"

#include "diagram/diagrammouse.h"
#include "diagram/ui/diagramview.h"
#include "editing/ui/editintersectiondlg.h"
#include "editing/ui/networkdlg.h"
#include "model/diagramform.h"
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

void ShellDiagramCommands::editNetworkParameters() {
  if (!FirstArterialFrame()) return;
  ShowNetworkParameters(&main_);
}

}  // namespace wl
