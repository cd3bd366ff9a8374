#include "editing/undolist.h"

#include "model/diagramwindow.h"
#include "model/lists.h"
#include "model/network.h"
#include "platform/installslots.h"

namespace wl {

TUndoList::~TUndoList() {
  // The main window may be gone already; nothing to refresh.
  view_ = nullptr;
  Clear();
}

void TUndoList::Add(std::unique_ptr<TUndoOperation> operation) {
  if (!operation) return;
  if (operations_.empty()) {
    unchangedAtStart_ = DiagramSaved;
  } else if (int(operations_.size()) >= MaxOperations) {
    operations_.erase(operations_.begin());
    unchangedAtStart_ = false;
  }
  operation->serial_ = ++added_;
  operations_.push_back(std::move(operation));
  UpdateUndoAction();
}

void TUndoList::DropAddedSince(uint64_t addedCount) {
  while (!operations_.empty() && operations_.back()->serial_ > addedCount) operations_.pop_back();
  UpdateUndoAction();
}

void TUndoList::Undo() {
  if (!operations_.empty()) {
    // Off the list while it runs, so that nothing it calls finds it there.
    std::unique_ptr<TUndoOperation> operation = std::move(operations_.back());
    operations_.pop_back();
    try {
      operation->Undo();
    } catch (...) {
      operations_.push_back(std::move(operation));
      UpdateUndoAction();
      throw;
    }
    if (operations_.empty()) {
      DiagramSaved = unchangedAtStart_;
      AAPExported = unchangedAtStart_;
    } else if (!unchangedAtStart_) {
      DiagramSaved = false;
      AAPExported = false;
    }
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
  if (view_) view_->setUndoAction(UndoCaption(), !operations_.empty());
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
  intersection_ = nullptr;
  if (!found) return false;
  intersection_ = IntersectionAt(diagram_, intersectionNumber_);
  diagram_->FDiagramFlags |= DFPagesStale;
  return intersection_ != nullptr;
}

namespace {
TUndoList*& documentList() {
  static TUndoList* list = nullptr;
  return list;
}
}  // namespace

void installDocumentUndoList(TUndoList* list) { documentList() = list; }
TUndoList* DocumentUndoList() { return documentList(); }
const InstallSlotRegistration undoListSlot("installDocumentUndoList", [] { return documentList() == nullptr; });

}  // namespace wl
