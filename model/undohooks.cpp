#include "model/undohooks.h"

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

UndoRecorder& undoRecorder() { return installed() ? *installed() : silentRecorder(); }

}  // namespace wl
