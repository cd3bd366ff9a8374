#include "shell/ui/shelldiagramcommands.h"

#include "shell/ui/mainmdi.h"

namespace wl {

ShellDiagramCommands::ShellDiagramCommands(TQLARDMainMDI& main) : main_(main) { installDiagramCommands(this); }

ShellDiagramCommands::~ShellDiagramCommands() { installDiagramCommands(nullptr); }

}  // namespace wl
