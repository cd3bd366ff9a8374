/*
 * Joins two arterials into one and keeps stored links valid while intersections change lists or an
 * artery is treated as if it stood alone. Links name their target by artery and intersection
 * number, counted from 1, and not by pointer, so moving a node means rewriting the slots that name
 * it. JoinArteries therefore renumbers and redirects links while the nodes are still in their old
 * list, then moves the nodes, then deletes the emptied arterial. DetachExternalLinks and
 * ReattachExternalLinks form a pair, which ExternalLinksDetached ties to a scope.
 */
#include "model/arteryedits.h"

#include "model/diagramform.h"
#include "model/diagramwindow.h"
#include "model/document.h"
#include "model/intersectionlink.h"
#include "model/lists.h"
#include "model/movementnames.h"
#include "model/network.h"
#include "model/scales.h"
#include "model/tables.h"
#include "model/undohooks.h"

#include <algorithm>

namespace wl {

uint8_t EndDirectionOfIntersection(const IntersectionLink* node, const TDiagramForm* window) {
  if (!node || !window) return 2;
  // The first position is tested first, so the only intersection of an arterial answers 0 although
  // it is also the last.
  if (node == window->FFirstIntersection) return 0;
  if (node == window->FLastIntersection) return 1;
  return 2;
}

bool CanJoinArteries(IntersectionLink* a, IntersectionLink* b, TDiagramForm* aWindow, TDiagramForm* bWindow) {
  if (!a || !b || !aWindow || !bWindow || aWindow == bWindow) return false;
  if (!IsCompassOrientation(EffectiveForwardOrientation(aWindow->ArterialParms(), a->Parameters().Record)) ||
      !IsCompassOrientation(EffectiveForwardOrientation(bWindow->ArterialParms(), b->Parameters().Record)))
    return false;
  // Another pair in one Everything ring would put linked duplicates into the same arterial. Only A
  // with B is allowed, because JoinArteries removes one of those two.
  for (IntersectionLink* n = aWindow->FFirstIntersection; n; n = n->Next)
    for (IntersectionLink* m = bWindow->FFirstIntersection; m; m = m->Next)
      if (!(n == a && m == b) && InSameLinkRing(n, m, LKEverything)) return false;
  const uint8_t aEnd = EndDirectionOfIntersection(a, aWindow), bEnd = EndDirectionOfIntersection(b, bWindow);
  if (aEnd > 1 || bEnd > 1) return false;
  return ApproachDirectionName(aWindow->ArterialParms().Orientation, aEnd) !=
         ApproachDirectionName(bWindow->ArterialParms().Orientation, bEnd);
}

bool JoinArteries(IntersectionLink* a, IntersectionLink* b, TDiagramForm* aWindow, TDiagramForm* bWindow) {
  if (!CanJoinArteries(a, b, aWindow, bWindow)) return false;
  const uint8_t aEnd = EndDirectionOfIntersection(a, aWindow), bEnd = EndDirectionOfIntersection(b, bWindow);
  // Lists can only be chained last to first. When both ends are first, or both last, A's arterial
  // is reversed to give such a pair.
  const bool flip = aEnd == bEnd;
  undoRecorder().ConcatenateDiagrams(aWindow, flip);
  if (flip) {
    FlipOrientation(*aWindow, false);
    // The reversal moves the joining end to the other side of the list, so A is looked up again.
    // From here on aEnd is out of date, and the roles below are chosen by bEnd alone.
    a = aEnd == 0 ? aWindow->FLastIntersection : aWindow->FFirstIntersection;
  }
  // The remaining arterial R ends at L; the appended one P starts at F.
  TDiagramForm* r = bEnd == 0 ? aWindow : bWindow;
  TDiagramForm* p = bEnd == 0 ? bWindow : aWindow;
  IntersectionLink* l = bEnd == 0 ? a : b;
  IntersectionLink* f = bEnd == 0 ? b : a;
  IntersectionLink* duplicate = InSameLinkRing(l, f, LKEverything) ? f : nullptr;
  // F becomes null when the duplicate was P's only intersection; nothing is left to append then.
  if (duplicate) f = f->Next;
  undoRecorder().RecordConcatenation(r, p, f, l);

  // P's intersections keep their direction in R.
  for (IntersectionLink* n = p->FFirstIntersection; n; n = n->Next)
    n->Parameters().Record.Orientation =
        uint8_t(EffectiveForwardOrientation(p->ArterialParms(), n->Parameters().Record));
  if (duplicate) RemoveIntersectionFromArtery(p, duplicate);
  if (f) {
    // Numbers are shifted while the slots still name P, since afterwards they could not be told
    // from R's own. If R has 3 intersections, P's first becomes number 4. Both calls come before
    // the move, because MoveLinksToArtery looks F up in P's list.
    RenumberLinksAfter(p, f, CountIntersections(r));
    MoveLinksToArtery(f, p, r);
  }
  MoveIntersectionTail(p, nullptr, r);
  // At the seam L gains an upstream neighbour in direction 1, and F gains one in direction 0, so
  // their through bands can carry on across it.
  SetThroughBandAction(l, 1, BAContinue);
  if (!duplicate && f) {
    // Distance is measured from the previous intersection, which F did not have until now, so it
    // gets a starting value. After a removed duplicate, F already had a distance from that spot
    // and keeps it.
    f->Parameters().Record.Distance = 500.0f;
    SetThroughBandAction(f, 0, BAContinue);
  }
  DeleteArterialFrame(p, false);

  if (r->FDiagramParms.HScaleUnlocked) {
    FitHorizontalScale(*r);
    PlaceFirstIntersection(*r);
    EqualizeDiagramScales(r);
  }
  ResetAnalysisRange(r);
  MarkLinksChanged();
  r->FDiagramFlags |= DFPagesStale;
  arterialListEvents().refreshTripLogs(r);
  MarkDocumentChanged(DCArterials, true, r);
  r->InvalidateDiagram();
  return true;
}

void MoveIntersectionTail(TDiagramForm* from, IntersectionLink* after, TDiagramForm* to) {
  if (!from || !to || from == to) return;
  IntersectionLink* head = after ? after->Next : from->FFirstIntersection;
  if (head) {
    // Read before the source list is cut, which overwrites its last pointer. A non-null `after`
    // must belong to `from`.
    IntersectionLink* tail = from->FLastIntersection;
    if (after) {
      after->Next = nullptr;
      from->FLastIntersection = after;
    } else {
      from->FFirstIntersection = from->FLastIntersection = nullptr;
    }
    head->Previous = to->FLastIntersection;
    if (to->FLastIntersection) to->FLastIntersection->Next = head;
    else to->FFirstIntersection = head;
    to->FLastIntersection = tail;
    // The chain from head now ends with the moved nodes, so this clears a selection in `from` that
    // would point into the other list.
    for (IntersectionLink* n = head; n; n = n->Next)
      if (from->FSelectedIntersection == n) from->FSelectedIntersection = nullptr;
  }
  ResetAnalysisRange(from);
  ResetAnalysisRange(to);
  from->FDiagramFlags |= DFPagesStale;
  to->FDiagramFlags |= DFPagesStale;
  MarkLinksChanged();
}

void MoveLinksToArtery(IntersectionLink* fromNode, TDiagramForm* fromWindow, TDiagramForm* toWindow) {
  // Index 0 means not found, and then nothing is changed. The node must still be in FromWindow's
  // list when this is called.
  const int a = IndexOfArterialFrame(fromWindow), t = IndexOfArterialFrame(toWindow);
  const int m = IndexOfIntersection(fromWindow, fromNode);
  if (!a || !t || m <= 0) return;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    // Moving from artery 2, position 3, to artery 5 turns slot 2/4 into 5/4 and leaves 2/1 alone.
    for (LinkSlot& slot : n->Parameters().Record.LinkSlots)
      if (slot.Artery == a && slot.Intersection >= m) slot.Artery = uint16_t(t);
  });
  // The plan's references count from 0, hence the + 1 in the tests and the - 1 when storing.
  for (NetworkTimingPlanRecord& plan : NetworkTimingPlans())
    if (plan.SynchronizedArtery + 1 == a && plan.SynchronizedIntersection + 1 >= m)
      plan.SynchronizedArtery = t - 1;
  MarkLinksChanged();
}

SavedLinkSlots DetachExternalLinks(TDiagramForm* window) {
  SavedLinkSlots saved;
  const int artery = IndexOfArterialFrame(window);
  if (!window || !artery) return saved;
  for (IntersectionLink* n = window->FFirstIntersection; n; n = n->Next)
    std::copy_n(n->Parameters().Record.LinkSlots, LinkKindCount, saved[n].begin());
  // The number of all intersections bounds the walk below, so a ring that never returns to this
  // artery cannot loop forever.
  int members = 0;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink*) { ++members; });
  for (IntersectionLink* n = window->FFirstIntersection; n; n = n->Next) {
    for (int k = 0; k < LinkKindCount; ++k) {
      // Follow the saved slots round the ring to the next member on this
      // artery; a ring that never comes back is left unlinked.
      // Members on other arteries are never changed here, so their slots
      // still lead on round the ring.
      LinkSlot slot = saved[n][size_t(k)];
      // For artery 2 and a ring 2/1, 5/3, 2/4, the slot of 2/1 names 5/3, whose own slot leads to
      // 2/4, so 2/1 ends up naming 2/4.
      for (int steps = 0; slot.Artery != artery && steps <= members; ++steps) {
        const IntersectionLink* named = IntersectionAt(StrictArterialFrameAt(slot.Artery), slot.Intersection);
        if (!named) break;
        slot = named->Parameters().Record.LinkSlots[k];
      }
      // Reached when the walk met a missing intersection or ran out of steps; the node then names
      // itself.
      if (slot.Artery != artery) slot = LinkSlot{uint16_t(artery), uint16_t(IndexOfIntersection(window, n))};
      n->Parameters().Record.LinkSlots[k] = slot;
    }
  }
  for (IntersectionLink* n = window->FFirstIntersection; n; n = n->Next)
    for (LinkSlot& slot : n->Parameters().Record.LinkSlots) slot.Artery = 1;
  return saved;
}

void ReattachExternalLinks(TDiagramForm* window, const SavedLinkSlots& saved) {
  if (!window) return;
  // Goes by the nodes now in the list: one without saved slots keeps its current ones, and saved
  // slots of a node no longer listed are ignored.
  for (IntersectionLink* n = window->FFirstIntersection; n; n = n->Next)
    if (const auto it = saved.find(n); it != saved.end())
      std::copy_n(it->second.begin(), LinkKindCount, n->Parameters().Record.LinkSlots);
}

// Only the pointer is kept, so the window must outlive this object.
ExternalLinksDetached::ExternalLinksDetached(TDiagramForm* window)
    : window_(window), saved_(DetachExternalLinks(window)) {}
ExternalLinksDetached::~ExternalLinksDetached() { ReattachExternalLinks(window_, saved_); }

}  // namespace wl
