/*
 * Captures parts of the document before an edit and puts them back on undo: network positions,
 * whole diagrams, joined or split diagrams, single intersections, their links and the whole
 * document. The operations take their snapshot in the constructor, so the recorder at the end has
 * to be called before the change; a join adds a second recording once it knows what it will move.
 * Many snapshots are plain lists matched by visiting order or position, so Undo first brings back
 * the diagrams and intersections and only then applies the lists. Larger operations reuse smaller
 * ones, as a join holds a diagram deletion and a link holds intersection edits.
 */
#include "editing/undo_snapshots.h"

#include "editing/annotationundo.h"

#include "editing/diagramundo.h"
#include "editing/intersectionundo.h"

#include "files/diagramfiles.h"
#include "files/paste.h"
#include "model/arteryedits.h"
#include "model/document.h"
#include "model/documentsections.h"
#include "model/hooks.h"
#include "model/linkrings.h"
#include "model/lists.h"
#include "model/scales.h"
#include "platform/installslots.h"

#include <limits>

namespace wl {

namespace {

// Hooks through which a diagram deletion asks whether the outline is active and shows it again.
// Both may be null, and callers test them before use.
TUndoDeleteDiagram::OutlineActiveFn outlineActive = nullptr;
TUndoDeleteDiagram::ShowOutlineFn showOutline = nullptr;

IntersectionTimingRecord* CurrentTiming(IntersectionLink* node) {
  return node ? node->Parameters().Timing(CurrentPlanIndex()) : nullptr;
}

// Moves the window from the end of the ring to position `number`.
void MoveLastDiagramTo(int number) {
  // The windows form a circular doubly linked ring whose head is FirstArterialFrame(). The last
  // window is unlinked first and then inserted before the one now at `number`: with A B C D and
  // number 2 the order becomes A D B C.
  const int count = CountArterialFrames();
  // A number equal to the count means the window already stands where it belongs. This test also
  // ensures that `before` is never the window being moved.
  if (number < 1 || number >= count) return;
  TDiagramForm* last = FirstArterialFrame()->FPreviousDiagram;
  TDiagramForm* before = ArterialFrameAt(number);
  last->FPreviousDiagram->FNextDiagram = last->FNextDiagram;
  last->FNextDiagram->FPreviousDiagram = last->FPreviousDiagram;
  last->FNextDiagram = before;
  last->FPreviousDiagram = before->FPreviousDiagram;
  before->FPreviousDiagram->FNextDiagram = last;
  before->FPreviousDiagram = last;
  // Inserting before the head leaves the ring as it was, since the last window already precedes
  // the first; only moving the head makes it number 1.
  if (number == 1) FirstArterialFrame() = last;
}

// Reads the action of band 0 for one plan and direction. A null node or a plan it has no timing
// for yields 0, so callers can pass the ends of an empty list.
uint8_t PlanBandAction(const IntersectionLink* node, size_t plan, int direction) {
  return node && plan < node->Parameters().Timings.size()
             ? node->Parameters().Timings[plan].Directions[direction].Bands[0].Action
             : uint8_t(0);
}

// Counterpart of PlanBandAction; a null node or missing plan is ignored, which lets restore loops
// run over the stored plans without checks of their own.
void SetPlanBandAction(IntersectionLink* node, size_t plan, int direction, uint8_t action) {
  if (node && plan < node->Parameters().Timings.size())
    node->Parameters().Timings[plan].Directions[direction].Bands[0].Action = action;
}

std::vector<std::array<int32_t, 2>> CycleTimerReferences() {
  std::vector<std::array<int32_t, 2>> refs;
  for (const NetworkTimingPlanRecord& p : NetworkTimingPlans())
    refs.push_back({p.SynchronizedArtery, p.SynchronizedIntersection});
  return refs;
}

// Matches plans by index and stops at the shorter of the two lists, so plans added since the
// capture keep their references.
void RestoreCycleTimerReferences(const std::vector<std::array<int32_t, 2>>& refs) {
  for (size_t p = 0; p < NetworkTimingPlans().size() && p < refs.size(); ++p) {
    NetworkTimingPlans()[p].SynchronizedArtery = refs[p][0];
    NetworkTimingPlans()[p].SynchronizedIntersection = refs[p][1];
  }
}

}  // namespace

// ---------------------------------------------------------------- layout

TUndoNetworkLayout::TUndoNetworkLayout() {
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    const IntersectionRecord& r = n->Parameters().Record;
    positions_.push_back({r.LayoutX, r.LayoutY});
  });
}

bool TUndoNetworkLayout::Undo() {
  size_t i = 0;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    // Positions are matched by visiting order, so the same intersections must be present as at
    // capture. Any beyond the stored count keep their place.
    if (i >= positions_.size()) return;
    IntersectionRecord& r = n->Parameters().Record;
    r.LayoutX = positions_[i][0];
    r.LayoutY = positions_[i][1];
    ++i;
  });
  arterialListEvents().refreshNetworkLayout();
  return true;
}

// ---------------------------------------------------------------- diagram

void TUndoDeleteDiagram::installOutlineHooks(OutlineActiveFn active, ShowOutlineFn show) {
  outlineActive = active;
  showOutline = show;
}
const InstallSlotRegistration outlineHooksSlot("TUndoDeleteDiagram::installOutlineHooks",
                                                [] { return outlineActive == nullptr && showOutline == nullptr; });

TUndoDeleteDiagram::TUndoDeleteDiagram(TDiagramForm* diagram) : TUndoDiagramOperation(diagram) {
  if (!diagram) return;
  // A null diagram returns before this, leaving the snapshot empty; Undo then does nothing and
  // reports success.
  snapshot_ = StoreDiagramStream(diagram);
  // Keeps the band actions at the two outer ends, direction 0 at the first intersection and
  // direction 1 at the last, for each plan. RestoreDiagram writes them over what loading gives
  // those ends.
  if (diagram->FFirstIntersection)
    for (size_t p = 0; p < NetworkTimingPlans().size(); ++p)
      endActions_.push_back(
          {PlanBandAction(diagram->FFirstIntersection, p, 0), PlanBandAction(diagram->FLastIntersection, p, 1)});
  // Takes the link slots of the whole network, not just this diagram's, since links in other
  // diagrams can refer to it by number.
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    const IntersectionRecord& r = n->Parameters().Record;
    links_.push_back({r.LinkSlots[0], r.LinkSlots[1], r.LinkSlots[2]});
  });
  outlineWasActive_ = outlineActive && outlineActive();
}

// Loads the stored diagram and moves it from the end of the ring to its former number. Links are
// left to the caller, because a join must first move intersections back before the link table
// fits. Returns null when there is no snapshot or nothing was loaded.
TDiagramForm* TUndoDeleteDiagram::RestoreDiagram() {
  if (snapshot_.isEmpty()) return nullptr;
  // The snapshot's network part is the document's own: no new plans, and its
  // annotations and trip logs are not added again.
  TDiagramLoadingParser parser;
  parser.SetLoadMode(LMInsert);
  parser.PushUndo = false;
  parser.SkipNetworkExtras = true;
  ByteReader in(snapshot_);
  LoadDiagramStream(in, CurrentDgmVersion, parser);
  TDiagramForm* restored = parser.FirstLoaded;
  if (!restored) return nullptr;
  MoveLastDiagramTo(DiagramNumber());
  for (size_t p = 0; p < endActions_.size(); ++p) {
    SetPlanBandAction(restored->FFirstIntersection, p, 0, endActions_[p][0]);
    SetPlanBandAction(restored->FLastIntersection, p, 1, endActions_[p][1]);
  }
  return restored;
}

// Assigns the slots by visiting order, so it is correct only once diagrams and intersections stand
// in the order they had when the table was taken.
void TUndoDeleteDiagram::RestoreLinkTable() {
  size_t i = 0;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    if (i >= links_.size()) return;
    IntersectionRecord& r = n->Parameters().Record;
    for (int k = 0; k < LinkKindCount; ++k) r.LinkSlots[k] = links_[i][size_t(k)];
    ++i;
  });
  MarkLinksChanged();
}

// Replaces the table from the constructor, for a caller that built this operation while a
// diagram's list was temporarily shortened.
void TUndoDeleteDiagram::TakeLinkTable() {
  links_.clear();
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    const IntersectionRecord& r = n->Parameters().Record;
    links_.push_back({r.LinkSlots[0], r.LinkSlots[1], r.LinkSlots[2]});
  });
}

bool TUndoDeleteDiagram::Undo() {
  if (snapshot_.isEmpty()) return true;
  TDiagramForm* restored = RestoreDiagram();
  RestoreLinkTable();
  if (outlineWasActive_ && showOutline) showOutline(restored);
  MarkLinksChanged();
  NotifyDocumentChange(DCArterials);
  return true;
}

// ---------------------------------------------------------------- join

TUndoConcatenateDgm::TUndoConcatenateDgm(TDiagramForm* diagram, bool flipped) : TUndoDiagramOperation(diagram) {
  // Captured before the join starts; Undo therefore reverses the flip after it has taken the join
  // apart.
  if (flipped) flip_ = std::make_unique<TUndoFlipOrientation>(diagram);
}

TUndoConcatenateDgm::~TUndoConcatenateDgm() = default;

void TUndoConcatenateDgm::RecordConcatenation(TDiagramForm* target, TDiagramForm* appended,
                                              IntersectionLink* firstAppended, IntersectionLink* joint) {
  // Has to run while both diagrams are still whole, as it stores numbers and distances from before
  // the move. A set appended_ means the join is already recorded, and a second call changes
  // nothing.
  if (!target || !appended || !joint || appended_) return;
  targetNumber_ = IndexOfArterialFrame(target);
  jointNumber_ = IndexOfIntersection(target, joint);
  view_ = target->FDiagramParms;
  layouts_ = target->FTimingPlanLayouts;
  labels_ = target->FLabelFonts;
  if (target->FFirstIntersection) targetFirst_ = target->FFirstIntersection->Parameters().Record.Distance;
  if (appended->FFirstIntersection) appendedFirst_ = appended->FFirstIntersection->Parameters().Record.Distance;
  // Covers the full appended list, discarded and kept intersections alike, because Undo rebuilds
  // that same list before it reads these in order.
  for (const IntersectionLink* n = appended->FFirstIntersection; n; n = n->Next)
    orientations_.push_back(n->Parameters().Record.Orientation);
  cycleTimerRefs_ = CycleTimerReferences();

  IntersectionLink* first = appended->FFirstIntersection;
  IntersectionLink* last = appended->FLastIntersection;
  // The discarded intersections are those before firstAppended: for P Q R with firstAppended Q,
  // only P. If firstAppended is null the whole list is discarded, and if it is the first one
  // nothing is.
  IntersectionLink* lastDiscarded = firstAppended ? firstAppended->Previous : last;
  // The band actions on both sides of the joint: direction 0 of the first intersection kept from
  // the appended diagram, direction 1 of the joint.
  for (size_t p = 0; p < NetworkTimingPlans().size(); ++p)
    joinActions_.push_back({PlanBandAction(firstAppended, p, 0), PlanBandAction(joint, p, 1)});

  // The snapshot holds the appended arterial's settings and the discarded
  // intersections only; its list is put back on every exit.
  struct ListPutBack {
    TDiagramForm* window;
    IntersectionLink *first, *last, *lastDiscarded, *firstAppended, *analysisFirst, *analysisLast;
    ~ListPutBack() {
      if (lastDiscarded) lastDiscarded->Next = firstAppended;
      window->FFirstIntersection = first;
      window->FLastIntersection = last;
      window->FAnalysisFirst = analysisFirst;
      window->FAnalysisLast = analysisLast;
    }
  };
  {
    // The pointers are copied before the cut below. The destructor relinks the list at the closing
    // brace, and also if building the snapshot throws, so the window is not left with a shortened
    // list.
    const ListPutBack putBack{appended,      first,         last, lastDiscarded, firstAppended, appended->FAnalysisFirst,
                              appended->FAnalysisLast};
    if (lastDiscarded) lastDiscarded->Next = nullptr;
    appended->FFirstIntersection = lastDiscarded ? first : nullptr;
    appended->FLastIntersection = lastDiscarded;
    appended_ = std::make_unique<TUndoDeleteDiagram>(appended);
  }
  // The constructor above saw the appended list cut short, so its link table lacks the kept
  // intersections. It is taken again now that the list is whole, or the slots would be assigned to
  // the wrong intersections on undo.
  appended_->TakeLinkTable();
}

bool TUndoConcatenateDgm::Undo() {
  if (appended_) {
    // The diagram must be back in the ring before the target is looked up, since targetNumber_ was
    // taken while both diagrams existed.
    TDiagramForm* restored = appended_->RestoreDiagram();
    TDiagramForm* target = StrictArterialFrameAt(targetNumber_);
    IntersectionLink* joint = IntersectionAt(target, jointNumber_);
    if (restored && target && joint) {
      // Remembered before the tail moves, because joint->Next no longer leads to it afterwards and
      // its band actions are still to be restored.
      IntersectionLink* firstAppended = joint->Next;
      // The restored diagram holds just the discarded intersections until the tail after the joint
      // comes back. Link table and orientations are matched by order and so have to wait for this
      // step.
      MoveIntersectionTail(target, joint, restored);
      appended_->RestoreLinkTable();
      target->FDiagramParms = view_;
      target->FTimingPlanLayouts = layouts_;
      target->FLabelFonts = labels_;
      if (target->FFirstIntersection) target->FFirstIntersection->Parameters().Record.Distance = targetFirst_;
      if (restored->FFirstIntersection) restored->FFirstIntersection->Parameters().Record.Distance = appendedFirst_;
      for (size_t p = 0; p < joinActions_.size(); ++p) {
        SetPlanBandAction(firstAppended, p, 0, joinActions_[p][0]);
        SetPlanBandAction(joint, p, 1, joinActions_[p][1]);
      }
      size_t i = 0;
      for (IntersectionLink* n = restored->FFirstIntersection; n && i < orientations_.size(); n = n->Next, ++i)
        n->Parameters().Record.Orientation = orientations_[i];
      RestoreCycleTimerReferences(cycleTimerRefs_);
      MarkLinksChanged();
      if (flip_) flip_->Undo();
      EqualizeDiagramScales(target);
      for (TDiagramForm* w : {target, restored}) {
        arterialListEvents().refreshTripLogs(w);
        w->FDiagramFlags |= DFPagesStale;
        w->InvalidateDiagram();
      }
    }
  } else if (flip_) {
    // The join stopped before it recorded what it moves.
    flip_->Undo();
  }
  MarkLinksChanged();
  NotifyDocumentChange(DCArterials);
  return true;
}

// ---------------------------------------------------------------- split

TUndoSplitDgm::TUndoSplitDgm(TDiagramForm* diagram) : TUndoDiagramOperation(diagram) {
  // No stream is stored: a split can be undone by joining the two halves again, so the scale and
  // the first distance are enough.
  if (!diagram) return;
  scale_ = diagram->FDiagramParms.HorizontalScale;
  if (diagram->FFirstIntersection) firstDistance_ = diagram->FFirstIntersection->Parameters().Record.Distance;
}

bool TUndoSplitDgm::Undo() {
  if (!TUndoDiagramOperation::Undo()) return false;
  TDiagramForm* split = diagram_;
  // The added half is expected at the end of the ring, which is the head's previous window. If
  // that is the split diagram itself, the undo gives up below.
  TDiagramForm* added = FirstArterialFrame()->FPreviousDiagram;
  IntersectionLink* node = split->FLastIntersection;
  IntersectionLink* copy = added->FFirstIntersection;
  if (added == split || !node || !copy) return false;

  // The length from the first to the last intersection; the first one's own distance is left out.
  // Distances of 0, 300 and 450 give 750.
  double d = 0;
  for (const IntersectionLink* n = split->FFirstIntersection->Next; n; n = n->Next) d += n->Parameters().Record.Distance;
  MoveDiagramAnnotations(added, split, -std::numeric_limits<double>::infinity(), d);
  // The copy is about to be removed, so the distance of the intersection after it is read now and
  // written back below. It is 0 when the copy stands alone.
  const float secondDistance = copy->Next ? copy->Next->Parameters().Record.Distance : 0.0f;
  // The split intersection exists twice, as node and as copy. The copy's direction 1 actions go
  // back to the node for each plan before the copy disappears.
  for (size_t p = 0; p < node->Parameters().Timings.size(); ++p)
    SetPlanBandAction(node, p, 1, PlanBandAction(copy, p, 1));
  // Its rings bypass the copy, so none is left naming a freed node.
  RemoveIntersectionFromArtery(added, copy);
  if (IntersectionLink* first = added->FFirstIntersection) {
    // The links are renumbered and reassigned while both lists are still separate; the count of
    // the split diagram's intersections would be larger once the tail has moved over.
    RenumberLinksAfter(added, first, CountIntersections(split));
    MoveLinksToArtery(first, added, split);
    first->Parameters().Record.Distance = secondDistance;
    MoveIntersectionTail(added, nullptr, split);
  }
  split->FDiagramParms.HorizontalScale = scale_;
  if (split->FFirstIntersection) split->FFirstIntersection->Parameters().Record.Distance = firstDistance_;
  // Deleted only after its annotations and intersections have moved out, because `added` must not
  // be used from here on.
  DeleteArterialFrame(added, false);

  EqualizeDiagramScales(split);
  MarkLinksChanged();
  arterialListEvents().refreshTripLogs(split);
  split->FDiagramFlags |= DFPagesStale;
  split->InvalidateDiagram();
  NotifyDocumentChange(DCArterials);
  return true;
}

// ---------------------------------------------------------------- intersection

TUndoEditIntersection::TUndoEditIntersection(TDiagramForm* diagram, bool deleting, IntersectionLink* intersection)
    : TUndoIntersectionOperation(diagram, intersection), deleting_(deleting) {
  if (!diagram || !intersection) return;
  snapshot_ = StoreIntersectionStream(diagram, intersection);
  const IntersectionRecord& r = intersection->Parameters().Record;
  for (int k = 0; k < LinkKindCount; ++k) slots_[size_t(k)] = r.LinkSlots[k];
  view_ = diagram->FDiagramParms;
  // A deletion needs the neighbours, layout and plan references as well, while an edit needs only
  // the design speeds that follow.
  if (deleting) {
    layout_ = std::make_unique<TUndoNetworkLayout>();
    // The deletion renumbers and repairs around the node; a paste does not
    // give all of it back.
    previous_ = NeighbourRepairs::Capture(intersection->Previous);
    next_ = NeighbourRepairs::Capture(intersection->Next);
    if (diagram->FFirstIntersection) firstDistance_ = diagram->FFirstIntersection->Parameters().Record.Distance;
    stableIntersection_ = diagram->ArterialParms().StableIntersection;
    cycleTimerRefs_ = CycleTimerReferences();
    return;
  }
  // Index 0 is the intersection itself, then each one after it, with approach 0. The second loop
  // walks the other way with approach 1. Entries without a timing are stored as 0 to keep the
  // indexes aligned.
  for (IntersectionLink* n = intersection; n; n = n->Next) {
    const IntersectionTimingRecord* t = CurrentTiming(n);
    forwardSpeeds_.push_back(t ? t->Approaches[0].DesignSpeed : 0.0f);
  }
  for (IntersectionLink* n = intersection; n; n = n->Previous) {
    const IntersectionTimingRecord* t = CurrentTiming(n);
    reverseSpeeds_.push_back(t ? t->Approaches[1].DesignSpeed : 0.0f);
  }
}

TUndoEditIntersection::~TUndoEditIntersection() = default;

bool TUndoEditIntersection::Undo() { return deleting_ ? UndoDeletion() : UndoEdit(); }

bool TUndoEditIntersection::UndoEdit() {
  // Nothing changes when the diagram or the intersection is gone.
  if (!TUndoIntersectionOperation::Undo()) return false;
  LoadIntersectionStream(snapshot_, diagram_, intersection_);
  diagram_->FDiagramParms = view_;
  arterialListEvents().refreshTripLogs(diagram_);
  // The editor may have carried the speeds downstream.
  size_t i = 0;
  // Runs after the stream is loaded and walks in the same direction as the capture, so entry i
  // meets the intersection it came from.
  for (IntersectionLink* n = intersection_; n && i < forwardSpeeds_.size(); n = n->Next, ++i)
    if (IntersectionTimingRecord* t = CurrentTiming(n)) t->Approaches[0].DesignSpeed = forwardSpeeds_[i];
  i = 0;
  for (IntersectionLink* n = intersection_; n && i < reverseSpeeds_.size(); n = n->Previous, ++i)
    if (IntersectionTimingRecord* t = CurrentTiming(n)) t->Approaches[1].DesignSpeed = reverseSpeeds_[i];
  return true;
}

bool TUndoEditIntersection::UndoDeletion() {
  // Calls the diagram-level undo, not the intersection-level one, since the deleted intersection
  // cannot be found; only diagram_ is needed here.
  TUndoDiagramOperation::Undo();
  if (!diagram_) return false;
  const int number = IntersectionNumber();
  // The intersection to paste behind: number 3 gives the second one, number 1 gives null because
  // nothing precedes it.
  IntersectionLink* after = number > 1 ? IntersectionAt(diagram_, number - 1) : nullptr;
  IntersectionLink* node = PasteIntersectionStream(snapshot_, diagram_, after, false);
  if (!node) return false;

  // Back into its rings: each member that the deletion made bypass it
  // points to it again.
  const LinkSlot own = node->Parameters().Record.LinkSlots[0];
  for (int k = 0; k < LinkKindCount; ++k) {
    const LinkSlot saved = slots_[size_t(k)];
    // A slot equal to the node's own position means it was not linked for that kind, so there is
    // no ring to rejoin.
    if (saved == own) continue;
    TDiagramForm* w = StrictArterialFrameAt(saved.Artery);
    IntersectionLink* x = w ? IntersectionAt(w, saved.Intersection) : nullptr;
    if (x && x != node) JoinLinkRings(node, x, diagram_, k, w);
  }
  // The node itself exactly as it was (the paste turned, unlinked and
  // unplaced it; linking merged measurements into it).
  LoadIntersectionStream(snapshot_, diagram_, node);
  // Needs the node back in the list, since its neighbours are reached through it.
  previous_.Restore(node->Previous);
  next_.Restore(node->Next);
  // If the node itself is first, its distance has already come back with the snapshot.
  if (diagram_->FFirstIntersection && diagram_->FFirstIntersection != node)
    diagram_->FFirstIntersection->Parameters().Record.Distance = firstDistance_;
  diagram_->ArterialParms().StableIntersection = stableIntersection_;
  RestoreCycleTimerReferences(cycleTimerRefs_);
  MarkLinksChanged();
  NotifyDocumentChange(DCArterials);
  diagram_->FDiagramParms = view_;
  arterialListEvents().refreshTripLogs(diagram_);
  // The positions were taken with the deleted intersection present, so they fit only after it has
  // been pasted.
  const bool result = layout_ ? layout_->Undo() : true;
  RefreshScales();
  return result;
}

// ---------------------------------------------------------------- link

TUndoLinkIntersection::TUndoLinkIntersection(TDiagramForm* diagram, int kind, IntersectionLink* otherIntersection,
                                             IntersectionLink* intersection, TDiagramForm* otherDiagram,
                                             bool layout)
    : TUndoIntersectionOperation(diagram, intersection), kind_(kind) {
  if (layout) layout_ = std::make_unique<TUndoNetworkLayout>();
  own_ = std::make_unique<TUndoEditIntersection>(diagram, false, intersection);
  if (otherDiagram && otherIntersection)
    other_ = std::make_unique<TUndoEditIntersection>(otherDiagram, false, otherIntersection);
  // An invalid kind or a null intersection leaves slot_ at its default; Undo tests the kind before
  // it uses the slot.
  if (intersection && kind >= 0 && kind < LinkKindCount) slot_ = intersection->Parameters().Record.LinkSlots[kind];
}

bool TUndoLinkIntersection::Undo() {
  if (!TUndoIntersectionOperation::Undo() || kind_ < 0 || kind_ >= LinkKindCount) return false;
  // Linking and breaking both exchange two ring slots; exchanging them back
  // undoes either.
  TDiagramForm* w = StrictArterialFrameAt(slot_.Artery);
  IntersectionLink* x = w ? IntersectionAt(w, slot_.Intersection) : nullptr;
  if (!x) return false;
  // Trace for a new link: N pointed to itself and Y to X; afterwards N points to X and Y to N. The
  // saved slot leads to N, whose predecessor is Y. Y takes N's current slot, X, and N takes back
  // its own, which restores both rings.
  IntersectionLink* p = PreviousInLinkRing(x, kind_);
  if (!p) return false;
  LinkSlot& own = intersection_->Parameters().Record.LinkSlots[kind_];
  // The predecessor must receive the current slot before the next line overwrites it.
  p->Parameters().Record.LinkSlots[kind_] = own;
  own = slot_;
  MarkLinksChanged();
  if (layout_) layout_->Undo();
  bool result = own_->Undo();
  // other_->Undo() stands first in the expression so that it runs even when the first undo failed;
  // the result is true only if both succeeded.
  if (other_) result = other_->Undo() && result;
  MarkLinksChanged();
  NotifyDocumentChange(DCArterials);
  return result;
}

// ---------------------------------------------------------------- recorder

void DocumentUndoRecorder::DeleteDiagram(TDiagramForm* window) {
  // Building the operation takes the snapshot, so this has to be called while the window and its
  // links are still intact.
  Push(std::make_unique<TUndoDeleteDiagram>(window));
}

void DocumentUndoRecorder::EditDiagram(TDiagramForm* window, bool withIntersections) {
  Push(std::make_unique<TUndoEditDiagram>(window, withIntersections));
}

void DocumentUndoRecorder::EditAnnotation(TDiagramForm* window, bool deleting, const TBasicAnnotation& annotation,
                                          int index) {
  Push(std::make_unique<TUndoEditAnnotation>(window, deleting, annotation, index));
}

void DocumentUndoRecorder::AddAnnotation(TDiagramForm* window) { Push(std::make_unique<TUndoAddAnnotation>(window)); }

void DocumentUndoRecorder::RenameDiagram(TDiagramForm* window) { Push(std::make_unique<TUndoRenameDiagram>(window)); }

void DocumentUndoRecorder::RenameIntersection(TDiagramForm* window, IntersectionLink* node) {
  Push(std::make_unique<TUndoRenameIntersection>(window, node));
}

void DocumentUndoRecorder::DeleteIntersection(TDiagramForm* window, IntersectionLink* node) {
  Push(std::make_unique<TUndoEditIntersection>(window, true, node));
}

void DocumentUndoRecorder::LinkIntersection(TDiagramForm* fromWindow, int kind, IntersectionLink* to,
                                            IntersectionLink* from, TDiagramForm* toWindow, bool layout) {
  Push(std::make_unique<TUndoLinkIntersection>(fromWindow, kind, to, from, toWindow, layout));
}

bool TUndoReplaceDocument::Undo() {
  std::unique_ptr<Document> restored = ReadDocumentSnapshot(before_);
  std::unique_ptr<Document> replaced = ReplaceCurrentDocument(std::move(restored));
  // The history goes on with the document swapped in.
  ExchangeUndoLists(*replaced, CurrentDocument());
  return true;
}

void DocumentUndoRecorder::ReplaceDocument(const QByteArray& before, const QString& description) {
  Push(std::make_unique<TUndoReplaceDocument>(before, description));
}

void DocumentUndoRecorder::ConcatenateDiagrams(TDiagramForm* window, bool flipped) {
  Push(std::make_unique<TUndoConcatenateDgm>(window, flipped));
}

void DocumentUndoRecorder::RecordConcatenation(TDiagramForm* target, TDiagramForm* appended,
                                               IntersectionLink* firstAppended, IntersectionLink* joint) {
  TUndoList* list = List();
  // Completes the join pushed by ConcatenateDiagrams, which must still be the latest operation.
  // With no list or another operation on top nothing is recorded, and undoing the join then
  // reverses just its flip, if there was one.
  if (auto* join = list ? dynamic_cast<TUndoConcatenateDgm*>(list->LastOperation()) : nullptr)
    join->RecordConcatenation(target, appended, firstAppended, joint);
}

void DocumentUndoRecorder::SplitDiagram(TDiagramForm* window) { Push(std::make_unique<TUndoSplitDgm>(window)); }

}  // namespace wl
