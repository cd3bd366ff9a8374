#include "platform/services.h"

#include "platform/installslots.h"

namespace wl {

namespace {
class SilentHelp : public HelpViewer {
public:
  void showContext(int) override {}
  void showTopic(const QString&) override {}
};
class SilentSound : public SoundPlayer {
public:
  void play(const QString&) override {}
};
class UnplacedForms : public FormPlacements {
public:
  void restore(const QString&, QWidget*) override {}
  void save(const QString&, QWidget*) override {}
};
UnplacedForms unplacedForms;
FormPlacements* currentPlacements = nullptr;
SilentHelp silentHelp;
SilentSound silentSound;
HelpViewer* currentHelp = nullptr;
SoundPlayer* currentSound = nullptr;
}  // namespace

void installHelpViewer(HelpViewer* v) { currentHelp = v; }
// The lambda reads the pointer when the slot is queried, not when it is registered, so it reports
// the present state.
const InstallSlotRegistration helpSlot("installHelpViewer", [] { return currentHelp == nullptr; });
HelpViewer& helpViewer() { return currentHelp ? *currentHelp : silentHelp; }
// Only builds the relative path, for example help/12.html for context 12; it does not look whether
// the page exists.
QString helpPageForContext(int helpContext) {
  return QStringLiteral("help/%1.html").arg(helpContext);
}
void installSoundPlayer(SoundPlayer* p) { currentSound = p; }
const InstallSlotRegistration soundSlot("installSoundPlayer", [] { return currentSound == nullptr; });
SoundPlayer& soundPlayer() { return currentSound ? *currentSound : silentSound; }

void installFormPlacements(FormPlacements* p) { currentPlacements = p; }
const InstallSlotRegistration placementsSlot("installFormPlacements", [] { return currentPlacements == nullptr; });
FormPlacements& formPlacements() { return currentPlacements ? *currentPlacements : unplacedForms; }

}  // namespace wl
