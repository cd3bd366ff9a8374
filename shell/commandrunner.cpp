/*
 * Takes the document's stream, its flags and the count of undo steps, then calls the command; an
 * exception of any type leads to the restoring half of Run. There the added undo steps go first,
 * then the stream is read back, then the flags are set. The error box comes last, when the caption
 * and the actions have been refreshed.
 */
#include "shell/commandrunner.h"

#include "files/diagramfiles.h"
#include "model/document.h"
#include "model/network.h"
#include "platform/prompt.h"
#include "shell/maincommands.h"

namespace wl {

namespace {

struct DocumentBefore {
  // Empty when the stream could not be taken; the flags come back anyway.
  QByteArray Stream;
  bool Saved = false, Exported = false, ExportNotNeeded = false, Warned = false;
  uint64_t UndoSteps = 0;
};

}  // namespace

bool CommandRunner::Run(const std::function<void()>& command) {
  DocumentBefore before;
  before.Saved = DiagramSaved();
  before.Exported = AAPExported();
  before.ExportNotNeeded = AAPExportNotNeeded();
  before.Warned = UncoordinatedWarned();
  if (TUndoList* list = DocumentUndoList()) before.UndoSteps = list->AddedCount();
  try {
    before.Stream = StoreDiagramStream(nullptr);
  } catch (...) {
    before.Stream.clear();
  }

  QString message;
  try {
    command();
    return true;
  } catch (...) {
    message = CurrentExceptionMessage();
  }

  try {
    if (TUndoList* list = DocumentUndoList()) list->DropAddedSince(before.UndoSteps);
    if (!before.Stream.isEmpty()) {
      bool unchanged = false;
      try {
        unchanged = StoreDiagramStream(nullptr) == before.Stream;
      } catch (...) {
      }
      // Reading back is skipped when the bytes are identical; a stream that cannot be taken now
      // counts as changed.
      if (!unchanged) commands_.RestoreDocument(before.Stream);
    }
  } catch (...) {
    message += QStringLiteral("\r\rThe document could not be put back as it was before: ") + CurrentExceptionMessage();
  }
  // Set after RestoreDocument, so the earlier flags stand whatever the reading did to them.
  SetDocumentSavedState(before.Saved, before.Exported);
  AAPExportNotNeeded() = before.ExportNotNeeded;
  UncoordinatedWarned() = before.Warned;
  // Whatever the command left of the links is found again from the slots.
  LinksNeedResolving() = true;
  commands_.RefreshMainCaption();
  commands_.UpdateActionStates();
  showError(message);
  return false;
}

}  // namespace wl
