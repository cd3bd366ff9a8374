/*
 * Changes one setting of a diagram window or its selected intersection for a pop-up menu item. The
 * setters share one path: check the guards, work out the new code, push an undo operation that
 * captures the old state, store, then recompute or offer the value downstream where the setting
 * needs it, and mark the document changed. The undo operation must be built before the store,
 * since several setters write through a reference into the live record. A false result comes
 * before the push, so a refused change leaves no undo step.
 */
#include "editing/diagrampopup.h"

#include "editing/intersectionundo.h"
#include "editing/undolist.h"
#include "editing/undooperations.h"
#include "model/diagramform.h"
#include "model/document.h"
#include "model/downstream.h"
#include "model/intersectionlink.h"
#include "model/linked.h"
#include "model/messageboxes.h"
#include "model/network.h"
#include "model/offsets.h"
#include "model/rings.h"
#include "model/tables.h"

#include <memory>

namespace wl {

namespace {

// Without a document undo list the operation is simply destroyed and the caller's change still
// goes ahead, only without an undo step.
void push(std::unique_ptr<TUndoOperation> operation) {
  if (TUndoList* list = DocumentUndoList()) list->Add(std::move(operation));
}

IntersectionTimingRecord* currentTiming(IntersectionLink* node) {
  return node && node->Intersection ? node->Parameters().Timing(CurrentPlanIndex()) : nullptr;
}

// Marks the change and redraws; the intersection stays selected.
void changed(TDiagramForm* w, IntersectionLink* node, bool keepSelection) {
  MarkDocumentChanged(DCArterial, false, w, node);
  w->FDiagramFlags |= DFPagesStale;
  w->InvalidateDiagram();
  if (keepSelection && node) w->SelectionState = SSIntersection;
}

// An explicit value is returned when below count, otherwise -1, which callers treat as refusal. A
// negative value steps on and wraps: with count 3, 1 gives 2 and 2 gives 0. A current code outside
// the range also restarts at 0.
int stepped(int current, int value, int count) {
  if (value >= 0) return value < count ? value : -1;
  return current >= 0 && current + 1 < count ? current + 1 : 0;
}

bool isLeadOrLag(int p) { return p == LTPLead || p == LTPLag || p == LTPSplitLead || p == LTPSplitLag; }

uint8_t swapped(uint8_t p) {
  switch (p) {
    case LTPLead: return LTPLag;
    case LTPLag: return LTPLead;
    case LTPSplitLead: return LTPSplitLag;
    case LTPSplitLag: return LTPSplitLead;
    default: return p;
  }
}

// Lead or lag, split when it was split.
uint8_t withTiming(uint8_t p, bool lag) {
  if (PhasingIsSplit(p)) return lag ? LTPSplitLag : LTPSplitLead;
  return lag ? LTPLag : LTPLead;
}

}  // namespace

IntersectionLink* PopupIntersection(const TDiagramForm* w) {
  return w && w->SelectionState == SSIntersection && w->FSelectedIntersection && w->FSelectedIntersection->Intersection
             ? w->FSelectedIntersection
             : nullptr;
}

bool IsEntryIntersection(const TDiagramForm* w, const IntersectionLink* node, int direction) {
  return w && node && node == (direction == 0 ? w->FFirstIntersection : w->FLastIntersection);
}

bool SetDiagramType(TDiagramForm* w, int value) {
  if (!w) return false;
  const int type = stepped(w->FDiagramParms.DiagramType, value, 3);
  if (type < 0) return false;
  push(std::make_unique<TUndoToggleDgmType>(w));
  w->FDiagramParms.DiagramType = uint8_t(type);
  changed(w, nullptr, false);
  return true;
}

bool SetShowFlow(TDiagramForm* w, int direction, int value) {
  // The direction that equals OneWay is refused, as its flow display cannot be set.
  if (!w || w->FDiagramParms.DiagramType != DTPlatoonProgression || direction < 0 || direction > 1 ||
      w->ArterialParms().OneWay == direction)
    return false;
  uint8_t& flow = w->DirectionDisplay()[direction].ShowFlow;
  const int next = stepped(flow, value, 4);
  if (next < 0) return false;
  push(std::make_unique<TUndoShowFlow>(w, direction));
  flow = uint8_t(next);
  changed(w, nullptr, false);
  return true;
}

bool SetPhaseSequence(TDiagramForm* w, int approach, int value) {
  IntersectionLink* node = PopupIntersection(w);
  IntersectionTimingRecord* t = currentTiming(node);
  if (!t || (approach != 0 && approach != 2) || value > 3) return false;
  uint8_t& A = t->Approaches[approach].LeftTurnPhasing;
  uint8_t& B = t->Approaches[OppositeApproach[approach]].LeftTurnPhasing;
  const bool a = isLeadOrLag(A), b = isLeadOrLag(B);
  if (!a && !b) return false;
  // With exactly one approach split, the split one is the one the two items set.
  const bool oneSplit = a && b && PhasingIsSplit(A) != PhasingIsSplit(B);
  // Values 2 and 3 exist only where both approaches can be set together. When a single approach is
  // being set, the choice is just 0 for lead or 1 for lag.
  if (value >= 0 && (!a || !b || oneSplit) && value > 1) return false;
  push(std::make_unique<TUndoPhaseSequence>(w, approach, node));
  // Two unsplit approaches step like a two-digit binary counter with B as the low digit:
  // Lead/Lead, Lead/Lag, Lag/Lead, Lag/Lag, then round again. A turns over when B has just gone
  // back to lead. An approach that is neither lead nor lag passes through swapped unchanged.
  if (value < 0) {
    B = swapped(B);
    if (B != LTPLag) A = swapped(A);
  } else if (oneSplit) {
    uint8_t& split = PhasingIsSplit(A) ? A : B;
    split = value == 0 ? LTPSplitLead : LTPSplitLag;
  } else if (a && b) {
    // The value holds two bits, the high one for A and the low one for B: 2 makes A lag and B
    // lead. Each approach keeps its split or unsplit form.
    A = withTiming(A, value >= 2);
    B = withTiming(B, value % 2 == 1);
  } else if (a) {
    A = withTiming(A, value == 1);
  } else {
    B = withTiming(B, value == 1);
  }
  RecomputeBothDirections(w, node, CurrentPlanIndex(), false);
  changed(w, node, true);
  SyncLinkedCopies(w, node);
  return true;
}

bool SetAdjustedCycle(TDiagramForm* w, int value) {
  IntersectionLink* node = PopupIntersection(w);
  IntersectionTimingRecord* t = currentTiming(node);
  if (!t) return false;
  const int code = stepped(t->AdjustedCycle, value, AdjustedCycleCount);
  if (code < 0) return false;
  push(std::make_unique<TUndoCycleLength>(w, node));
  t->AdjustedCycle = uint8_t(code);
  RecomputeBothDirections(w, node, CurrentPlanIndex(), true);
  changed(w, node, true);
  SyncLinkedCopies(w, node);
  WarnClearancesAfterCycleChange();
  return true;
}

bool SetOffsetReference(TDiagramForm* w, int value) {
  IntersectionLink* node = PopupIntersection(w);
  if (!node) return false;
  uint8_t& reference = node->Parameters().Record.OffsetReferencePoint;
  const int code = stepped(reference, value, OffsetReferencePointCount);
  if (code < 0) return false;
  push(std::make_unique<TUndoOffsetReference>(w, node));
  reference = uint8_t(code);
  // The reference point holds for every plan.
  for (int plan = 0; plan < int(node->Parameters().Timings.size()); ++plan)
    RecomputeBothDirections(w, node, plan, false);
  changed(w, node, true);
  SyncLinkedCopies(w, node);
  return true;
}

bool SetBandAction(TDiagramForm* w, int direction, int value) {
  IntersectionLink* node = PopupIntersection(w);
  IntersectionTimingRecord* t = currentTiming(node);
  if (!t || direction < 0 || direction > 1 || w->FDiagramParms.DiagramType == DTPlatoonProgression) return false;
  // A band action needs a controlled through movement; the queue lane group below asks only that
  // the movement is not absent.
  if (ClassifyMovement(w->ArterialParms(), node->Parameters().Record, *t, MVThrough, direction) != MDControlled)
    return false;
  uint8_t& action = t->Directions[direction].Bands[0].Action;
  int next = value;
  if (value < 0) {
    // Where the direction enters, stepping merely toggles between start and stop. Elsewhere it
    // runs through the codes and wraps to BAContinue.
    if (IsEntryIntersection(w, node, direction))
      next = action == BAStart ? BAStop : BAStart;
    else
      next = action + 1 < BandActionCount ? action + 1 : BAContinue;
  }
  // Picking the action already set is refused here, so it adds no undo step and raises no
  // downstream offer.
  if (next >= BandActionCount || next == action) return false;
  push(std::make_unique<TUndoBandAction>(w, direction, node));
  action = uint8_t(next);
  OfferBandActionDownstream(w, node, direction);
  changed(w, node, true);
  return true;
}

bool SetQueueLaneGroup(TDiagramForm* w, int direction, int value) {
  IntersectionLink* node = PopupIntersection(w);
  IntersectionTimingRecord* t = currentTiming(node);
  if (!t || direction < 0 || direction > 1 || w->FDiagramParms.DiagramType != DTPlatoonProgression ||
      IsEntryIntersection(w, node, direction))
    return false;
  if (ClassifyMovement(w->ArterialParms(), node->Parameters().Record, *t, MVThrough, direction) == MDAbsent)
    return false;
  uint8_t& group = node->Parameters().Record.Approaches[direction].QueueLaneGroup;
  const int next = stepped(group, value, 4);
  if (next < 0) return false;
  push(std::make_unique<TUndoQueueLaneGroup>(w, direction, node));
  group = uint8_t(next);
  OfferQueueGroupDownstream(w, node, direction);
  changed(w, node, true);
  return true;
}

}  // namespace wl
