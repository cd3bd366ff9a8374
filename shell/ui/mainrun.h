#pragma once
// One run of the main window: the splash, the file of the command line, the
// event loop, and the end of the run, also when the program is told to end
// from outside (kill, a closed terminal, Ctrl+C).
#include <QPointer>
#include <QStringList>

namespace wl {

class ShutdownSignals;
class TAboutBox;
class TQLARDMainMDI;

// Shows the splash, then the window, which opens the command line's file.
// The splash frees itself on its timer, which may fire while a message of
// the opening waits for an answer: the pointer is null once it has gone.
QPointer<TAboutBox> ShowWithSplash(TQLARDMainMDI& window, const QStringList& arguments);

// ShowWithSplash, then the event loop until the window closes. A shutdown
// signal ends every event loop, open message boxes included, without a
// question and without saving; the window's FormClose then stores the
// placement and releases the lock. Returns the program's exit status.
int RunMainWindow(TQLARDMainMDI& window, ShutdownSignals& shutdownSignals, const QStringList& arguments);

}  // namespace wl
