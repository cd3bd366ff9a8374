#include "platform/progress.h"

#include "platform/installslots.h"

namespace wl {

namespace {
class QuietProgress : public WorkProgress {
public:
  void begin(const QString&, qint64) override {}
  bool advance(qint64) override { return true; }
  void end() override {}
};
QuietProgress quietProgress;
WorkProgress* currentProgress = nullptr;
}  // namespace

void installWorkProgress(WorkProgress* p) { currentProgress = p; }
const InstallSlotRegistration progressSlot("installWorkProgress", [] { return currentProgress == nullptr; });
// A ProgressScope keeps this reference for its life, so a later install reaches only scopes made
// afterwards.
WorkProgress& workProgress() { return currentProgress ? *currentProgress : quietProgress; }

}  // namespace wl
