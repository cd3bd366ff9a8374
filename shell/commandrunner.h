#pragma once
// Every user action of the main window runs through its one command runner:
// the menus and the tool bar, the keys and clicks of the diagram windows,
// dropped files, the command line and the close query. An exception ends the
// command with one error box that shows its message, and leaves the document
// as it was before the command: its stream (taken before every command and
// read back when the command changed it), its saved, exported and warned
// flags, and its undo list without the steps the command added.
#include <functional>

namespace wl {

class MainCommands;

class CommandRunner {
public:
  explicit CommandRunner(MainCommands& commands) : commands_(commands) {}
  // True when the command ran to its end.
  bool Run(const std::function<void()>& command);

private:
  MainCommands& commands_;
};

}  // namespace wl
