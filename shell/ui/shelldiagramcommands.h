#pragma once
// The main window's answers to the diagram windows' mouse and keys.
#include "diagram/diagramcommands.h"
#include "editing/ui/idincrform.h"

namespace wl {

class TQLARDMainMDI;

class ShellDiagramCommands : public DiagramCommands {
public:
  // Sets the diagrams' hit tolerance from the style. The composition root
  // installs it and its chooser.
  explicit ShellDiagramCommands(TQLARDMainMDI& main);

  void showStatusText(const QString& text) override;
  void updateActionStates() override;
  void updateIntersectionActions(bool intersectionSelected) override;
  // The intersection editor, shown modally over the main window.
  void editIntersection(TDiagramForm& diagram, IntersectionLink& node) override;
  // The network parameters dialog, shown modally over the main window.
  void editNetworkParameters() override;
  bool runCommand(const std::function<void()>& command) override;

  IdIncrementChooser& IdIncrement() { return idIncrement_; }

private:
  TQLARDMainMDI& main_;
  // Asks how ID numbers go downstream when the editor changes one.
  TIDIncrFormChooser idIncrement_;
};

}  // namespace wl
