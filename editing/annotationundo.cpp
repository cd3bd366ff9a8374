/*
 * Reverts edits, deletions and additions of annotations, for a diagram or for the network as a
 * whole. Each operation records its state when constructed, so it has to be created before the
 * change it covers. Undo first finds the owner again, then repairs the list by index and marks the
 * document changed.
 */
#include "editing/annotationundo.h"

#include "model/annotations.h"
#include "model/document.h"
#include "files/dgmsections.h"

#include <algorithm>

namespace wl {

namespace {

// The owner list of an operation: the diagram's, or the network's without one.
TAnnotationSections& OwnerList(TDiagramForm* diagram, std::unique_ptr<TDiagramAnnotationSections>& holder) {
  // The adapter for a diagram's list is created here but owned by the caller's holder, which must
  // live as long as the returned reference is used.
  if (!diagram) return NetworkAnnotations();
  holder = std::make_unique<TDiagramAnnotationSections>(*diagram);
  return *holder;
}

TBasicAnnotation* AnnotationAt(TDiagramForm* diagram, int index) {
  if (diagram) return DiagramAnnotationAt(*diagram, index);
  return NetworkAnnotations().At(index);
}

void Changed(TDiagramForm* diagram) { MarkDocumentChanged(diagram ? DCArterial : DCNetwork, false, diagram); }

}  // namespace

TUndoEditAnnotation::TUndoEditAnnotation(TDiagramForm* window, bool deleting, const TBasicAnnotation& annotation,
                                         int index)
    : TUndoDiagramOperation(window), deleting_(deleting), index_(index) {
  ByteWriter out(saved_);
  // Saved as bytes rather than by pointer, so the copy survives the deletion of the annotation
  // itself.
  annotation.SaveToStream(out, 4);
}

bool TUndoEditAnnotation::Undo() {
  // Without a diagram number the owner is the network.
  if (DiagramNumber() != 0 && !TUndoDiagramOperation::Undo()) return false;
  TDiagramForm* diagram = DiagramNumber() != 0 ? diagram_ : nullptr;
  std::unique_ptr<TDiagramAnnotationSections> holder;
  TAnnotationSections& list = OwnerList(diagram, holder);
  ByteReader in(saved_);
  if (deleting_) {
    // The count before appending is also the index at which the restored annotation lands.
    const int count = list.Count();
    list.ReadAppend(in, CurrentDgmVersion);
    if (index_ < count) {
      // Moved from the end to its old place.
      if (diagram) {
        auto& v = diagram->FAnnotations;
        // With A B D and C deleted from index 2, appending gives A B D C; rotating the tail by one
        // gives A B C D.
        std::rotate(v.begin() + index_, v.end() - 1, v.end());
      } else {
        NetworkAnnotations().Insert(index_, NetworkAnnotations().Take(count));
      }
    }
  } else if (TBasicAnnotation* a = AnnotationAt(diagram, index_)) {
    // Loads the old state into the existing object, which keeps its place.
    a->LoadFromStream(in, CurrentDgmVersion);
  }
  Changed(diagram);
  return true;
}

TUndoAddAnnotation::TUndoAddAnnotation(TDiagramForm* window)
    : TUndoDiagramOperation(window),
      index_(window ? int(window->FAnnotations.size()) : NetworkAnnotations().Count()) {}

bool TUndoAddAnnotation::Undo() {
  if (DiagramNumber() != 0 && !TUndoDiagramOperation::Undo()) return false;
  TDiagramForm* diagram = DiagramNumber() != 0 ? diagram_ : nullptr;
  std::unique_ptr<TDiagramAnnotationSections> holder;
  TAnnotationSections& list = OwnerList(diagram, holder);
  // An index past the end means nothing is there to remove.
  if (index_ < list.Count()) list.RemoveAt(index_);
  Changed(diagram);
  return true;
}

}  // namespace wl
