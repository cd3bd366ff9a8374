#include "model/undohooks.h"
#include "model/document.h"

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

UndoRecorder& undoRecorder() {
  // Only the document on screen keeps an undo history of its edits.
  return installed() && CurrentDocumentIsShown() ? *installed() : silentRecorder();
}

}  // namespace wl
