#include "diagram/diagramcommands.h"

#include "platform/installslots.h"

namespace wl {

namespace {
DiagramCommands*& installed() {
  static DiagramCommands* commands = nullptr;
  return commands;
}
}  // namespace

void installDiagramCommands(DiagramCommands* commands) { installed() = commands; }
const InstallSlotRegistration diagramCommandsSlot("installDiagramCommands", [] { return installed() == nullptr; });

DiagramCommands& diagramCommands() {
  static DiagramCommands silent;
  return installed() ? *installed() : silent;
}

}  // namespace wl
