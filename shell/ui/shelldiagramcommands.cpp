/*
 * Answers what the diagram windows ask of the main window: dialogs, the pop-up menu, trip-log
 * points, annotations and the shortcut keys. A right click reaches popupMenu, which builds a fresh
 * menu from states computed for that window; the menu entries then run their commands through the
 * main window's command runner. CreateKeyActions makes matching shortcuts that act on the current
 * diagram window instead, and ApplyKeyStates enables them as the document changes. The selected
 * trip-log point lives in the TripLogs() collection, so picking, clearing, splitting and disabling
 * all work on that one selection.
 */
#include "shell/ui/shelldiagramcommands.h"

#include "shell/ui/tripplotcommand.h"
#include "shell/kvdatamodule.h"

#include "model/ui/drivingside_ui.h"

#include "editing/editorcommit.h"
#include "platform/menutext.h"

#include "diagram/diagrammouse.h"
#include "diagram/ui/arterialsettingsdlg.h"
#include "diagram/ui/diagramview.h"
#include "editing/ui/editintersectiondlg.h"
#include "editing/ui/networkdlg.h"
#include "model/diagramform.h"
#include "model/document.h"
#include "gps/triplogcollection.h"
#include "shell/triplogviews.h"
#include "controls/ui/formplacement.h"
#include "shell/ui/mainmdi.h"
#include "editing/ui/networkview.h"
#include "shell/ui/ttanddreportcommand.h"

#include "model/linking.h"
#include "editing/diagrampopup.h"
#include "files/paste.h"
#include "model/diagramwindow.h"
#include "model/tables.h"
#include "shell/actionstates.h"

#include <QAction>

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

// Places the artery from the diagram and the given frame, then tests the point against the
// trajectories placed that way, so the frame must be the one the view draws with. The point
// actions are updated on a hit and on a miss alike.
bool ShellDiagramCommands::pickTripLogPoint(TDiagramForm& diagram, const DiagramFrame& frame, QPoint point) {
  const ArteryPlacement artery(diagram, frame);
  // A point is under the mouse within the double-click rectangle.
  const bool picked = PickTripLogPoint(TripLogs(), diagram, TrajectoryPlacementOf(artery).Place, point,
                                       QSize(TripLogPickDistance, TripLogPickDistance));
  main_.Commands().UpdateTripLogPointActions();
  return picked;
}

// Does no picking itself: it hands the data module a surface, a point and a callback that picks
// later. Without a data module or a view nothing is armed.
void ShellDiagramCommands::armTripLogPointHint(TDiagramForm& diagram, QPoint point) {
  TDiagramView* view = TDiagramView::viewOf(&diagram);
  if (!dataModule_ || !view) return;
  // The surface's destruction (with its view) cancels the armed pick.
  dataModule_->ArmTripLogPointHint(view->surface(), point, [this, view](QPoint p) {
    // The diagram is asked of the view when the callback runs, not captured when it is armed,
    // because the view may show another one, or none, by then. With none the pick counts as a
    // miss.
    TDiagramForm* shown = view->diagram();
    return shown && pickTripLogPoint(*shown, view->frame(), p);
  });
}

void ShellDiagramCommands::cancelTripLogPointHint(TDiagramForm& diagram) {
  if (TDiagramView* view = TDiagramView::viewOf(&diagram); dataModule_ && view)
    dataModule_->CancelTripLogPointHintFor(view->surface());
}

// Needs no diagram, unlike cancelTripLogPointHint, because the null surface stands for no hint on
// any view.
void ShellDiagramCommands::DisarmTripLogPointHint() {
  if (dataModule_) dataModule_->ArmTripLogPointHint(nullptr, QPoint());
}

void ShellDiagramCommands::clearSelectedTripLogPoint() {
  TripLogs().ClearSelectedPoint();
  main_.Commands().UpdateTripLogPointActions();
}

// Does nothing unless a point is selected, so callers need not test first;
// splitAtSelectedTripLogPoint keeps the same rule.
void ShellDiagramCommands::disableSelectedTripLogPoint() {
  if (TripLogs().PointSelected) TripLogs().DisableSelectedPoint();
}

void ShellDiagramCommands::splitAtSelectedTripLogPoint() {
  if (TripLogs().PointSelected) TripLogs().SplitAtSelectedPoint();
}

// Runs only while an intersection is selected. The selection is dropped and the surface repainted
// before the dialog is built, so the diagram behind the modal editor no longer shows it.
void ShellDiagramCommands::editIntersection(TDiagramForm& diagram, IntersectionLink& node) {
  if (diagram.SelectionState != SSIntersection) return;
  // A failure is reported by the command runner the double click runs in.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  SetSelectionState(diagram, SSNothing);
  if (TDiagramView* view = main_.DiagramViewOf(&diagram)) view->surface()->update();
  // Declared outside the try block because the dialog must outlive it: exec() and the saving of
  // the placement come after the cursor is restored.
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

// The placement is saved whether the dialog was accepted or cancelled, under the same key it was
// restored from.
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

namespace {

// A parent item with its sub-items; a sub-item sets its value (its index).
// The parent only opens its submenu: its key is an action of the main window.
QMenu* addSettingMenu(QMenu* menu, const PopupItemState& parent, const PopupItemState* items, int count,
                      const QString& key, const std::function<void(int)>& set) {
  // Qt shows the text after a tab in the shortcut column without registering a shortcut, so the
  // key does not clash with the window action that owns it.
  QMenu* sub = menu->addMenu(key.isEmpty() ? parent.Caption : parent.Caption + QLatin1Char('\t') + key);
  // Visibility goes on the submenu's action, which is the entry in the parent menu; the QMenu
  // itself is the pop-up that the entry opens.
  sub->menuAction()->setVisible(parent.Visible);
  sub->setEnabled(parent.Enabled);
  for (int i = 0; i < count; ++i) {
    QAction* a = sub->addAction(MenuText(items[i].Caption));
    a->setCheckable(true);
    // Setting the check mark does not emit triggered, so showing the present value does not set it
    // again.
    a->setChecked(items[i].Checked);
    a->setEnabled(items[i].Enabled);
    a->setVisible(items[i].Visible);
    a->setData(i);
    // The setter and index are captured by value because the slot runs long after this loop and
    // its arguments have gone.
    QObject::connect(a, &QAction::triggered, sub, [set, i] { set(i); });
  }
  return sub;
}

}  // namespace

// The states are computed once, while the menu is built, so a menu must not be kept and shown
// again after the document or selection changes. The menu is a child of the main window; popupMenu
// also has it deleted on closing, while another caller must delete it or leave it to the parent.
// The driving-side pass comes last because it works on the finished entries.
QMenu* ShellDiagramCommands::BuildDiagramPopupMenu(TDiagramForm* w) {
  auto* menu = new QMenu(&main_);
  menu->setObjectName(QStringLiteral("DiagramPopupMenu"));
  const DiagramPopupStates s = ComputeDiagramPopupStates(w);
  auto run = [this](const std::function<void()>& command) { main_.Commands().Runner.Run(command); };
  auto add = [&](const QString& caption, const PopupItemState& state, const std::function<void()>& command) {
    QAction* a = menu->addAction(caption);
    a->setEnabled(state.Enabled);
    a->setVisible(state.Visible);
    // Copies run and command into the connection. The add helper itself captures locals by
    // reference and is valid only during this call.
    QObject::connect(a, &QAction::triggered, menu, [run, command] { run(command); });
    return a;
  };
  // Depends on the document having an arterial frame, not on the clicked window, so it is worked
  // out here and not taken from the popup states.
  PopupItemState network;
  network.Enabled = FirstArterialFrame() != nullptr;
  add(QStringLiteral("&Network Parameters..."), network, [this] { editNetworkParameters(); });
  add(QStringLiteral("Arterial &Diagram..."), s.ArterialDiagram, [this, w] {
    if (w) editDiagramSettings(*w);
  });
  // The intersection is looked up again when the entry is chosen, so no node pointer is held while
  // the menu is open.
  add(QStringLiteral("&Intersection..."), s.Intersection, [this, w] {
    if (IntersectionLink* node = PopupIntersection(w)) editIntersection(*w, *node);
  });
  add(QStringLiteral("&Plots from Trip Logs..."), s.TripReports, [this, w] {
    if (w) ShowTripLogPlots(main_, w);
  });
  // The doubled ampersand shows as a single one; a lone one would mark a mnemonic.
  add(QStringLiteral("TT && D Report..."), s.TripReports, [this, w] {
    if (w) OpenTTandDReport(&main_, main_.MdiArea, w);
  });
  menu->addSeparator();
  add(QStringLiteral("Create &Annotation"), s.CreateAnnotation, [this] { CreateAnnotation(); });
  // FindCrossingIntersection fills in both the other diagram and its node, and they are used only
  // when it returns true.
  add(QStringLiteral("&View Crossing Artery"), s.ViewCrossingArtery, [this, w] {
    TDiagramForm* other = nullptr;
    IntersectionLink* node = nullptr;
    if (w && w->FSelectedIntersection && FindCrossingIntersection(w, w->FSelectedIntersection, &other, &node))
      main_.Commands().ShowCrossingArteryDiagram(other, node, false);
  });
  menu->addSeparator();
  // Turns a setter into a submenu callback that goes through the command runner. The setter's bool
  // result is dropped.
  auto setting = [&](const std::function<bool(int)>& set) {
    return [run, set](int value) { run([set, value] { set(value); }); };
  };
  addSettingMenu(menu, s.Type, s.TypeItems, 3, QStringLiteral("Ctrl+T"),
                 setting([w](int v) { return SetDiagramType(w, v); }));
  const QString directionKeys[2] = {QStringLiteral("Ctrl+F"), QStringLiteral("Ctrl+R")};
  // The flow submenus show no key, as Ctrl+F and Ctrl+R belong to the band and queue submenus
  // below.
  for (int d = 0; d < 2; ++d)
    addSettingMenu(menu, s.Flow[d], s.FlowItems[d], 4, QString(),
                   setting([w, d](int v) { return SetShowFlow(w, d, v); }));
  addSettingMenu(menu, s.Phase[0], s.PhaseItems[0], 4, QStringLiteral("Ctrl+P"),
                 setting([w](int v) { return SetPhaseSequence(w, 0, v); }));
  // The second phase submenu reads Phase[1] but sets with argument 2, not 1. The Ctrl+D action
  // passes the same 2, and the two must stay alike.
  addSettingMenu(menu, s.Phase[1], s.PhaseItems[1], 4, QStringLiteral("Ctrl+D"),
                 setting([w](int v) { return SetPhaseSequence(w, 2, v); }));
  addSettingMenu(menu, s.Cycle, s.CycleItems, AdjustedCycleCount, QStringLiteral("Ctrl+L"),
                 setting([w](int v) { return SetAdjustedCycle(w, v); }));
  addSettingMenu(menu, s.OffsetReference, s.OffsetReferenceItems, OffsetReferencePointCount, QStringLiteral("Ctrl+E"),
                 setting([w](int v) { return SetOffsetReference(w, v); }));
  // Band and queue submenus carry the same key texts, since a single action per key chooses
  // between them by diagram type.
  for (int d = 0; d < 2; ++d)
    addSettingMenu(menu, s.Band[d], s.BandItems[d], BandActionCount, directionKeys[d],
                   setting([w, d](int v) { return SetBandAction(w, d, v); }));
  for (int d = 0; d < 2; ++d)
    addSettingMenu(menu, s.Queue[d], s.QueueItems[d], 4, directionKeys[d],
                   setting([w, d](int v) { return SetQueueLaneGroup(w, d, v); }));
  menu->addSeparator();
  PopupItemState flip;
  flip.Enabled = w != nullptr;
  add(QStringLiteral("Flip Diagram Orientation"), flip, [w] {
    if (w) FlipOrientation(*w, true);
  });
  add(QStringLiteral("Split Artery into two Diagrams"), s.SplitArtery, [w] {
    if (IntersectionLink* node = PopupIntersection(w)) DivideArtery(node, w);
  });
  // These two entries depend on the selected trip-log point, so their states come from the trip
  // logs and not from the window's popup states.
  const TripLogPointActionStates points = ComputeTripLogPointActions();
  PopupItemState split, disable;
  split.Enabled = points.SplitAtPoint;
  disable.Enabled = points.DisablePoint;
  add(QStringLiteral("Split Trip Log at this Point"), split, [this] { splitAtSelectedTripLogPoint(); });
  add(QStringLiteral("Disable Point from Trip Log"), disable, [this] { disableSelectedTripLogPoint(); });
  // Built afresh each time, so it reads for the drive rule in force now.
  AdaptMenuForDrivingSide(menu);
  return menu;
}

// Makes the window-wide actions behind the key texts in the pop-up. Each command looks up the
// current diagram window when the key is pressed and passes PopupStep where a menu entry passes
// its index. The window owns the actions, so it must outlive the use of keys_.
void ShellDiagramCommands::CreateKeyActions(QWidget* window) {
  auto make = [this, window](const QString& key, const std::function<void()>& command) {
    auto* a = new QAction(window);
    a->setShortcut(QKeySequence(key));
    a->setShortcutContext(Qt::WindowShortcut);
    window->addAction(a);
    QObject::connect(a, &QAction::triggered, window, [this, command] { main_.Commands().Runner.Run(command); });
    // Stays off until ApplyKeyStates finds a window and selection that allow it.
    a->setEnabled(false);
    return a;
  };
  // A change of type or selection moves Ctrl+F and Ctrl+R between band and queue.
  QObject::connect(&ShownDocument().Notifier(), &DocumentNotifier::changed, &notifierContext_,
                   [this] { ApplyKeyStates(); });
  // The parents of the pop-up act on the window last right-clicked or activated.
  keys_.Phase = make(QStringLiteral("Ctrl+P"), [] { SetPhaseSequence(CurrentDiagramWindow(), 0, PopupStep); });
  keys_.SideStreet = make(QStringLiteral("Ctrl+D"), [] { SetPhaseSequence(CurrentDiagramWindow(), 2, PopupStep); });
  keys_.Cycle = make(QStringLiteral("Ctrl+L"), [] { SetAdjustedCycle(CurrentDiagramWindow(), PopupStep); });
  keys_.OffsetReference =
      make(QStringLiteral("Ctrl+E"), [] { SetOffsetReference(CurrentDiagramWindow(), PopupStep); });
  // Ctrl+F and Ctrl+R: the band on Time-Space and Time-Location diagrams,
  // the queue on Platoon-Progression ones; one action per key.
  for (int d = 0; d < 2; ++d)
    keys_.Direction[d] = make(d == 0 ? QStringLiteral("Ctrl+F") : QStringLiteral("Ctrl+R"), [d] {
      // The type is read at each press, so one action serves both uses. Whatever is not a
      // Platoon-Progression diagram, including no window, goes to the band.
      TDiagramForm* w = CurrentDiagramWindow();
      if (w && w->FDiagramParms.DiagramType == DTPlatoonProgression)
        SetQueueLaneGroup(w, d, PopupStep);
      else
        SetBandAction(w, d, PopupStep);
    });
}

void ShellDiagramCommands::ApplyKeyStates() {
  // The document may announce a change before the keys are made; Phase is the first one made, so
  // it stands for the whole set.
  if (!keys_.Phase) return;
  TDiagramForm* w = CurrentDiagramWindow();
  const IntersectionActionStates s = ComputeIntersectionActions(PopupIntersection(w) != nullptr);
  const DiagramPopupStates popup = ComputeDiagramPopupStates(CurrentDiagramWindow());
  // The two phase keys need the general intersection state and their own submenu's state; cycle
  // and offset reference need only the first.
  keys_.Phase->setEnabled(s.PopupIntersectionItems && popup.Phase[0].Enabled);
  keys_.SideStreet->setEnabled(s.PopupIntersectionItems && popup.Phase[1].Enabled);
  keys_.Cycle->setEnabled(s.PopupIntersectionItems);
  keys_.OffsetReference->setEnabled(s.PopupIntersectionItems);
  // Either state is enough, because the action itself picks band or queue when pressed.
  for (int d = 0; d < 2; ++d) keys_.Direction[d]->setEnabled(s.Band[d] || s.Queue[d]);
}

void ShellDiagramCommands::popupMenu(TDiagramForm& diagram, QPoint globalPos) {
  QMenu* menu = BuildDiagramPopupMenu(&diagram);
  // popup() returns at once, so the menu has to live on the heap and delete itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPos);
}

// The active child decides: a network view takes the command and the diagram is never tried, even
// when the view already has an annotation selected and nothing is made. Otherwise the current
// diagram window gets it, unless an annotation is selected there or the diagram is of the
// Time-Location type.
void ShellDiagramCommands::CreateAnnotation() {
  // The network view makes a network annotation at its last click.
  if (main_.activeChild().Kind == ChildKind::NetworkView) {
    TNetworkView* view = main_.NetworkViewWindow();
    if (view && !view->selectedAnnotation()) view->CreateAnnotationAtClick();
    return;
  }
  TDiagramForm* w = CurrentDiagramWindow();
  if (!w || w->SelectionState == SSAnnotation || w->FDiagramParms.DiagramType == DTTimeLocation) return;
  if (TDiagramView* view = main_.DiagramViewOf(w)) view->AddAnnotationAtMouse();
}

void ShellDiagramCommands::editNetworkParameters() {
  // Tested again here because the call can also come through the DiagramCommands interface, past
  // the menu's enabled state.
  if (!FirstArterialFrame()) return;
  ShowNetworkParameters(&main_);
}

}  // namespace wl
