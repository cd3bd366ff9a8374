#pragma once
// The main window's answers to the diagram windows' mouse and keys.
#include "diagram/diagramcommands.h"
#include "editing/ui/idincrform.h"

namespace wl {

class TQLARDMainMDI;

class ShellDiagramCommands : public DiagramCommands {
public:
  // Installs itself and sets the diagrams' hit tolerance from the style.
  explicit ShellDiagramCommands(TQLARDMainMDI& main);
  ~ShellDiagramCommands() override;

  void showStatusText(const QString& text) override;
  void updateActionStates() override;
  void updateIntersectionActions(bool intersectionSelected) override;
  // The intersection editor, shown modally over the main window.
  void editIntersection(TDiagramForm& diagram, IntersectionLink& node) override;
  // The "Diagram / Arterial" dialog, modal over the main window.
  void editDiagramSettings(TDiagramForm& diagram) override;

private:
  TQLARDMainMDI& main_;
  // Asks how ID numbers go downstream when the editor changes one.
  TIDIncrFormChooser idIncrement_;
};

}  // namespace wl
