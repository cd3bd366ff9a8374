/*
 * Keeps one program-wide pointer to the installed handler, and answers with a silent default
 * object while that pointer is null.
 */
#include "diagram/diagramcommands.h"

#include "platform/installslots.h"
#include "platform/prompt.h"

namespace wl {

namespace {
DiagramCommands*& installed() {
  static DiagramCommands* commands = nullptr;
  return commands;
}
}  // namespace

bool DiagramCommands::runCommand(const std::function<void()>& command) {
  try {
    // Exceptions of any type stop here: callers learn of a failure only from false, once the
    // message is shown.
    command();
    return true;
  } catch (...) {
    showError(CurrentExceptionMessage());
    return false;
  }
}

void installDiagramCommands(DiagramCommands* commands) { installed() = commands; }
const InstallSlotRegistration diagramCommandsSlot("installDiagramCommands", [] { return installed() == nullptr; });

DiagramCommands& diagramCommands() {
  static DiagramCommands silent;
  return installed() ? *installed() : silent;
}

}  // namespace wl
