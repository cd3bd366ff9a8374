#include "shell/ui/shelldiagramcommands.h"

#include "editing/editorcommit.h"

#include "diagram/diagrammouse.h"
#include "diagram/ui/arterialsettingsdlg.h"
#include "diagram/ui/diagramview.h"
#include "editing/ui/editintersectiondlg.h"
#include "model/diagramform.h"
#include "platform/prompt.h"
#include "shell/ui/formplacement.h"
#include "shell/ui/mainmdi.h"

#include <QGuiApplication>
#include <QStyle>

#include <exception>
#include <memory>

namespace wl {

ShellDiagramCommands::ShellDiagramCommands(TQLARDMainMDI& main) : main_(main) {
  // The width of a window's sizing frame: what a click may miss a column by.
  const int frame = main_.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
  HitTolerance = frame > 0 ? frame : 4;
  installDiagramCommands(this);
  installIdIncrementChooser(&idIncrement_);
}

ShellDiagramCommands::~ShellDiagramCommands() {
  installIdIncrementChooser(nullptr);
  installDiagramCommands(nullptr);
}

void ShellDiagramCommands::showStatusText(const QString& text) { main_.ShowStatusText(text); }

void ShellDiagramCommands::updateActionStates() { main_.Commands().UpdateActionStates(); }

void ShellDiagramCommands::updateIntersectionActions(bool intersectionSelected) {
  main_.Commands().UpdateIntersectionActions(intersectionSelected);
}

void ShellDiagramCommands::editIntersection(TDiagramForm& diagram, IntersectionLink& node) {
  if (diagram.SelectionState != SSIntersection) return;
  try {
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
  } catch (const std::exception& e) {
    showError(QString::fromLocal8Bit(e.what()));
  }
}

void ShellDiagramCommands::editDiagramSettings(TDiagramForm& diagram) {
  try {
    TArterialDiagramDlg dialog(&main_);
    RestoreFormPlacement(QStringLiteral("DiagramArterialParameters"), &dialog);
    dialog.LoadFromDiagram(&diagram);
    dialog.exec();
    SaveFormPlacement(QStringLiteral("DiagramArterialParameters"), &dialog);
  } catch (const std::exception& e) {
    showError(QString::fromLocal8Bit(e.what()));
  }
}

}  // namespace wl
