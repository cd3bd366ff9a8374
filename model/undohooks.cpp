#include "model/undohooks.h"

#include "platform/installslots.h"

namespace wl {

namespace {

UndoRecorder& silentRecorder() {
  static UndoRecorder silent;
  return silent;
}

UndoRecorder*& installed() {
  static UndoRecorder* recorder = nullptr;
  return recorder;
}

}  // namespace

void installUndoRecorder(UndoRecorder* recorder) { installed() = recorder; }
const InstallSlotRegistration undoRecorderSlot("installUndoRecorder", [] { return installed() == nullptr; });

UndoRecorder& undoRecorder() { return installed() ? *installed() : silentRecorder(); }

}  // namespace wl
