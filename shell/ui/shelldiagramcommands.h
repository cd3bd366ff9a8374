#pragma once
// The main window's answers to the diagram windows' mouse and keys.
#include "diagram/diagramcommands.h"

namespace wl {

class TQLARDMainMDI;

class ShellDiagramCommands : public DiagramCommands {
public:
  explicit ShellDiagramCommands(TQLARDMainMDI& main);
  ~ShellDiagramCommands() override;

private:
  TQLARDMainMDI& main_;
};

}  // namespace wl
