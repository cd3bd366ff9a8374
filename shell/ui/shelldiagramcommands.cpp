#include "shell/ui/shelldiagramcommands.h"

#include "diagram/diagrammouse.h"
#include "shell/ui/mainmdi.h"

#include <QStyle>

namespace wl {

ShellDiagramCommands::ShellDiagramCommands(TQLARDMainMDI& main) : main_(main) {
  // The width of a window's sizing frame: what a click may miss a column by.
  const int frame = main_.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
  HitTolerance = frame > 0 ? frame : 4;
  installDiagramCommands(this);
}

ShellDiagramCommands::~ShellDiagramCommands() { installDiagramCommands(nullptr); }

void ShellDiagramCommands::showStatusText(const QString& text) { main_.ShowStatusText(text); }

void ShellDiagramCommands::updateActionStates() { main_.Commands().UpdateActionStates(); }

void ShellDiagramCommands::updateIntersectionActions(bool intersectionSelected) {
  main_.Commands().UpdateIntersectionActions(intersectionSelected);
}

}  // namespace wl
