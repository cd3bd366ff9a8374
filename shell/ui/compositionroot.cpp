#include "shell/ui/compositionroot.h"

#include "diagram/diagramcommands.h"
#include "diagram/diagramfonts.h"
#include "editing/editorcommit.h"
#include "model/scales.h"
#include "model/selectcycle.h"
#include "model/ui/selectcycledlg.h"
#include "shell/notavailable.h"
#include "shell/ui/mainmdi.h"

#include <QMainWindow>

namespace wl {

namespace {

void append(std::vector<ScopedInstall>& to, std::vector<ScopedInstall>&& from) {
  for (ScopedInstall& guard : from) to.push_back(std::move(guard));
}

}  // namespace

WendrelRoot::WendrelRoot(const QString& programFolder, const QString& documentsFolder, const WindowMaker& make)
    : installed_(InstallDesktopServices(desktop_)) {
  // Which cycle a merged or pasted plan keeps, and the width of label texts
  // as the diagrams' fonts measure them.
  installed_.emplace_back(installSelectCycle, &AskSelectCycle);
  installed_.emplace_back(installTextWidthInches, &MeasureTextWidthInches);
  // Where the dialogs of the editing layer come up.
  installed_.emplace_back(installFormPlacements, &placements_);

  window_ = make ? make() : std::make_unique<TQLARDMainMDI>(programFolder, documentsFolder);
  append(installed_, InstallMainCommands(window_->Commands()));
  ShellDiagramCommands& diagramCommands = window_->DiagramCommandsHandler();
  installed_.emplace_back(installDiagramCommands, &diagramCommands);
  installed_.emplace_back(installIdIncrementChooser, &diagramCommands.IdIncrement());
  window_->FormCreate();

  // The forms of the services the program does not have yet come after the
  // main window.
  const NotAvailableServices& services = notAvailableServices();
  if (services.ApplySpeechPreference) services.ApplySpeechPreference();
  if (services.CreatePlaybackPalette) services.CreatePlaybackPalette();
  if (services.CreateTurningMovementCountChooser) services.CreateTurningMovementCountChooser();
}

WendrelRoot::~WendrelRoot() = default;

EmptyWindowRoot::EmptyWindowRoot(const QString& title)
    : installed_(InstallDesktopServices(desktop_)), window_(std::make_unique<QMainWindow>()) {
  window_->setWindowTitle(title);
  window_->resize(1024, 700);
}

EmptyWindowRoot::~EmptyWindowRoot() = default;

}  // namespace wl
