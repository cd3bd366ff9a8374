#include "diagram/diagramcommands.h"

namespace wl {

namespace {
DiagramCommands*& installed() {
  static DiagramCommands* commands = nullptr;
  return commands;
}
}  // namespace

void installDiagramCommands(DiagramCommands* commands) { installed() = commands; }

DiagramCommands& diagramCommands() {
  static DiagramCommands silent;
  return installed() ? *installed() : silent;
}

}  // namespace wl
