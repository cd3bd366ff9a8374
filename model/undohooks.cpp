#include "model/undohooks.h"
#include "model/document.h"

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

UndoRecorder& undoRecorder() {
  // Only the document on screen keeps an undo history of its edits.
  return installed() && CurrentDocumentIsShown() ? *installed() : silentRecorder();
}

}  // namespace wl
