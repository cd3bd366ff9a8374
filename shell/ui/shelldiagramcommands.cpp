#include "shell/ui/shelldiagramcommands.h"

#include "editing/editorcommit.h"

#include "diagram/diagrammouse.h"
#include "diagram/ui/arterialsettingsdlg.h"
#include "diagram/ui/diagramview.h"
#include "editing/ui/editintersectiondlg.h"
#include "editing/ui/networkdlg.h"
#include "model/diagramform.h"
#include "gps/triplogcollection.h"
#include "shell/triplogviews.h"
#include "shell/ui/formplacement.h"
#include "shell/ui/mainmdi.h"

#include "model/linking.h"

#include <QGuiApplication>
#include <QMenu>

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

void ShellDiagramCommands::editDiagramSettings(TDiagramForm& diagram) {
  // A failure is reported by the command runner the command runs in.
  TArterialDiagramDlg dialog(&main_);
  RestoreFormPlacement(QStringLiteral("DiagramArterialParameters"), &dialog);
  dialog.LoadFromDiagram(&diagram);
  dialog.exec();
  SaveFormPlacement(QStringLiteral("DiagramArterialParameters"), &dialog);
}

}  // namespace wl

namespace wl {

bool ShellDiagramCommands::pickAnnotation(TDiagramForm& diagram, QPoint point) {
  TDiagramView* view = main_.DiagramViewOf(&diagram);
  return view && view->pickAnnotation(point);
}

QMenu* ShellDiagramCommands::BuildDiagramPopupMenu(TDiagramForm* w) {
  auto* menu = new QMenu(&main_);
  menu->setObjectName(QStringLiteral("DiagramPopupMenu"));
  const bool is = w && w->SelectionState == SSIntersection && w->FSelectedIntersection;
  QAction* diagram = menu->addAction(QStringLiteral("Arterial &Diagram..."));
  diagram->setEnabled(w != nullptr);
  QObject::connect(diagram, &QAction::triggered, menu, [this, w] { main_.Commands().Runner.Run([this, w] {
    if (w) editDiagramSettings(*w);
  }); });
  QAction* create = menu->addAction(QStringLiteral("Create &Annotation"));
  create->setEnabled(w && w->FDiagramParms.DiagramType != DTTimeLocation);
  create->setVisible(w && w->SelectionState != SSAnnotation);
  QObject::connect(create, &QAction::triggered, menu, [this] { main_.Commands().Runner.Run([this] { CreateAnnotation(); }); });
  QAction* crossing = menu->addAction(QStringLiteral("&View Crossing Artery"));
  crossing->setEnabled(is && LinkedAcrossArtery(w, w->FSelectedIntersection));
  QObject::connect(crossing, &QAction::triggered, menu, [this, w] {
    main_.Commands().Runner.Run([this, w] {
      TDiagramForm* other = nullptr;
      IntersectionLink* node = nullptr;
      if (w && w->FSelectedIntersection && FindCrossingIntersection(w, w->FSelectedIntersection, &other, &node))
        main_.Commands().ShowCrossingArteryDiagram(other, node, false);
    });
  });
  return menu;
}

void ShellDiagramCommands::popupMenu(TDiagramForm& diagram, QPoint globalPos) {
  QMenu* menu = BuildDiagramPopupMenu(&diagram);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPos);
}

void ShellDiagramCommands::CreateAnnotation() {
  TDiagramForm* w = CurrentDiagramWindow();
  if (!w || w->SelectionState == SSAnnotation || w->FDiagramParms.DiagramType == DTTimeLocation) return;
  if (TDiagramView* view = main_.DiagramViewOf(w)) view->AddAnnotationAtMouse();
}

void ShellDiagramCommands::editNetworkParameters() {
  if (!FirstArterialFrame()) return;
  ShowNetworkParameters(&main_);
}

}  // namespace wl
