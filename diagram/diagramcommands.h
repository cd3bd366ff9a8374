#pragma once
// What the diagram window's mouse and keys ask of the rest of the program:
// the dialogs and menus of the shell and the trip-log picking of the GPS
// windows. Each does nothing until its owner installs it.
#include <QPoint>
#include <QString>
#include <functional>

namespace wl {

class TDiagramForm;
struct IntersectionLink;
struct DiagramFrame;

class DiagramCommands {
public:
  virtual ~DiagramCommands() = default;
  // The intersection editor on the diagram's selected intersection (the
  // window's selection state is SSIntersection).
  virtual void editIntersection(TDiagramForm& /*diagram*/, IntersectionLink& /*node*/) {}
  // The arterial diagram settings dialog.
  virtual void editDiagramSettings(TDiagramForm& /*diagram*/) {}
  // The network parameters dialog.
  virtual void editNetworkParameters() {}
  // The diagram pop-up menu at a screen point.
  virtual void popupMenu(TDiagramForm& /*diagram*/, QPoint /*globalPos*/) {}
  // Selects the trip-log point under a paint-box point of the drawing with
  // that frame (the view's screen drawing); false when none.
  virtual bool pickTripLogPoint(TDiagramForm& /*diagram*/, const DiagramFrame& /*frame*/, QPoint /*point*/) {
    return false;
  }
  // The main window's status text.
  virtual void showStatusText(const QString& /*text*/) {}
  // The main window's command states.
  virtual void updateActionStates() {}
  // The main window's intersection commands, after the selection changed.
  virtual void updateIntersectionActions(bool /*intersectionSelected*/) {}
  // Selects the first annotation shown in the current plan under a
  // paint-box point; false when none is there.
  virtual bool pickAnnotation(TDiagramForm& /*diagram*/, QPoint /*point*/) { return false; }
  // The trip logs' selected point: forgotten, disabled, or where the trip
  // log is split.
  virtual void clearSelectedTripLogPoint() {}
  virtual void disableSelectedTripLogPoint() {}
  virtual void splitAtSelectedTripLogPoint() {}
  // Arms the hint of the trip-log point under the mouse.
  virtual void armTripLogPointHint(TDiagramForm& /*diagram*/, QPoint /*point*/) {}
  // The diagram's window is going: a hint armed for it is given up.
  virtual void cancelTripLogPointHint(TDiagramForm& /*diagram*/) {}
  // Runs a key or mouse command of a diagram window through the main
  // window's command runner; false when it failed. The silent one shows the
  // message of an exception in an error box.
  virtual bool runCommand(const std::function<void()>& command);
};

// nullptr restores the silent one.
void installDiagramCommands(DiagramCommands* commands);
DiagramCommands& diagramCommands();

}  // namespace wl
