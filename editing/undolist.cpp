/*
 * Keeps a bounded stack of undo operations and runs the newest one on request. Add stamps an
 * operation with a rising serial and pushes it; Undo pops the newest, lets it restore the model
 * and then sets the document's saved flags. Changes to the stack end in UpdateUndoAction, which
 * passes caption and state to the registered view. The two base operations at the end turn stored
 * numbers back into pointers at undo time, and derived operations call them first and stop when
 * they return false.
 */
#include "editing/undolist.h"

#include "model/diagramwindow.h"
#include "model/document.h"
#include "model/lists.h"
#include "model/network.h"
#include "platform/installslots.h"

namespace wl {

namespace {

UndoActionView* actionView = nullptr;
PreUndoCallback preUndo = nullptr;
bool undoEnabled = false;
TUndoList* installedList = nullptr;

// The undo history of one document.
struct UndoListPart : DocumentPart {
  std::unique_ptr<TUndoList> List = std::make_unique<TUndoList>();
};

}  // namespace

void SetUndoActionView(UndoActionView* view) { actionView = view; }
void SetPreUndoCallback(PreUndoCallback callback) { preUndo = callback; }

void EnableDocumentUndo(bool enabled) { undoEnabled = enabled; }
void installDocumentUndoList(TUndoList* list) { installedList = list; }

TUndoList* DocumentUndoList() {
  if (installedList) return installedList;
  // The document's part is asked for only while recording is enabled; otherwise the result is
  // null, which callers take as "record nothing".
  return undoEnabled ? CurrentDocument().Part<UndoListPart>().List.get() : nullptr;
}

void ExchangeUndoLists(Document& a, Document& b) {
  std::swap(a.Part<UndoListPart>().List, b.Part<UndoListPart>().List);
  // The document on screen may have received the other history, so its caption has to be built
  // afresh.
  if (TUndoList* list = DocumentUndoList()) list->UpdateUndoAction();
}

TUndoList::~TUndoList() {
  operations_.clear();
}

void TUndoList::Add(std::unique_ptr<TUndoOperation> operation) {
  if (!operation) return;
  if (operations_.empty()) {
    // Read at the first push, so it describes the document before the command changes it. A
    // history that was emptied by undoing reads it again.
    unchangedAtStart_ = DiagramSaved();
  } else if (int(operations_.size()) >= MaxOperations) {
    operations_.erase(operations_.begin());
    unchangedAtStart_ = false;
  }
  // Serials rise and are not reused after an undo, so they mark what a command added. With
  // AddedCount at 5, a failing command that pushes 6 and 7 is taken back by DropAddedSince(5),
  // which pops both and stops at 5.
  operation->serial_ = ++added_;
  operations_.push_back(std::move(operation));
  UpdateUndoAction();
}

void TUndoList::DropAddedSince(uint64_t addedCount) {
  while (!operations_.empty() && operations_.back()->serial_ > addedCount) operations_.pop_back();
  UpdateUndoAction();
}

void TUndoList::Undo() {
  if (preUndo) preUndo();
  if (!operations_.empty()) {
    // Off the list while it runs, so that nothing it calls finds it there.
    std::unique_ptr<TUndoOperation> operation = std::move(operations_.back());
    operations_.pop_back();
    try {
      operation->Undo();
    } catch (...) {
      // A step that could not be undone stays, and so do the flags.
      operations_.push_back(std::move(operation));
      UpdateUndoAction();
      throw;
    }
    if (operations_.empty())
      SetDocumentSavedState(unchangedAtStart_, unchangedAtStart_);
    else if (!unchangedAtStart_)
      SetDocumentSavedState(false, false);
  }
  UpdateUndoAction();
}

void TUndoList::Clear() {
  operations_.clear();
  UpdateUndoAction();
}

QString TUndoList::UndoCaption() const {
  return QStringLiteral("&Undo ") + (operations_.empty() ? QString() : operations_.back()->Description());
}

void TUndoList::UpdateUndoAction() {
  // Only the history of the document on screen is the Undo command's.
  if (actionView && CurrentDocumentIsShown() && DocumentUndoList() == this)
    actionView->setUndoAction(UndoCaption(), !operations_.empty());
}

TUndoDiagramOperation::TUndoDiagramOperation(TDiagramForm* diagram)
    : diagramNumber_(IndexOfArterialFrame(diagram)) {}

bool TUndoDiagramOperation::Undo() {
  diagram_ = StrictArterialFrameAt(diagramNumber_);
  if (!diagram_) return false;
  diagram_->InvalidateDiagram();
  diagram_->FDiagramFlags |= DFPagesStale;
  return true;
}

void TUndoDiagramOperation::RefreshScales() {
  if (!diagram_) return;
  if (diagram_->ScaleToFit) SetScaleToFit(*diagram_, true);
  else ResizePaintBox(*diagram_);
}

TUndoIntersectionOperation::TUndoIntersectionOperation(TDiagramForm* diagram, IntersectionLink* intersection)
    : TUndoDiagramOperation(diagram), intersectionNumber_(IndexOfIntersection(diagram, intersection)) {}

bool TUndoIntersectionOperation::Undo() {
  const bool found = TUndoDiagramOperation::Undo();
  // Cleared before the early return, so that a failed lookup leaves no pointer from an earlier
  // run.
  intersection_ = nullptr;
  if (!found) return false;
  intersection_ = IntersectionAt(diagram_, intersectionNumber_);
  diagram_->FDiagramFlags |= DFPagesStale;
  return intersection_ != nullptr;
}

namespace {
const InstallSlotRegistration undoListSlot("EnableDocumentUndo", [] { return !undoEnabled && !installedList; });
}  // namespace

}  // namespace wl
