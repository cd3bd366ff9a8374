/*
 * Maintains the ring of arterial windows, each window's list of intersections and the link rings
 * that run across them. Arterials and intersections are numbered from 1, and a LinkSlot stores a
 * link as such a pair of numbers. ResolveIntersectionLinks turns the slots into LinkedWindow and
 * LinkedNode pointers, which the pointer-based queries walk, so a change to slots or numbering has
 * to mark the links as changed. Deletions adjust the slots while the old numbers still hold, and
 * only then unlink and free the nodes.
 */
#include "model/lists.h"

#include "model/diagramwindow.h"
#include "model/hooks.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/scales.h"
#include "model/undohooks.h"
#include "platform/installslots.h"
#include "platform/prompt.h"
#include "model/document.h"

#include <QSet>
#include <algorithm>

namespace wl {

namespace {

ArterialListEvents*& installedEvents() {
  static ArterialListEvents* events = nullptr;
  return events;
}

// Counts the CapacityUpdateBatch objects alive. Batches may nest, and while this is above zero
// UpdateMaximumCapacity only notes that it was asked.
int& capacityBatchDepth() {
  static int depth = 0;
  return depth;
}
bool& capacityUpdatePending() {
  static bool pending = false;
  return pending;
}

int totalIntersections() {
  int n = 0;
  ForEachIntersection([&n](TDiagramForm*, IntersectionLink*) { ++n; });
  return n;
}

// The node a stored slot names; nullptr when there is none.
IntersectionLink* nodeOfSlot(const LinkSlot& slot, TDiagramForm** window = nullptr) {
  // The strict lookup makes a slot with an arterial number past the end name nothing, where
  // ArterialFrameAt would fall back to the last arterial.
  TDiagramForm* w = StrictArterialFrameAt(slot.Artery);
  if (window) *window = w;
  return w ? IntersectionAt(w, slot.Intersection) : nullptr;
}

LinkSlot ownSlot(TDiagramForm* window, IntersectionLink* node) {
  return {uint16_t(IndexOfArterialFrame(window)), uint16_t(IndexOfIntersection(window, node))};
}

// Defined with InsertIntersection below.
IntersectionLink* insertAfter(TDiagramForm* window, IntersectionLink* previous, int n, bool recordUndo);

}  // namespace

// Writes the action into every timing record of the node, so that all of them agree. The direction
// is used as an index unchecked and has to be 0 or 1.
void SetThroughBandAction(IntersectionLink* node, int direction, uint8_t action) {
  if (!node) return;
  for (IntersectionTimingRecord& t : node->Parameters().Timings) t.Directions[direction].Bands[0].Action = action;
}

void installArterialListEvents(ArterialListEvents* events) { installedEvents() = events; }
const InstallSlotRegistration listEventsSlot("installArterialListEvents", [] { return installedEvents() == nullptr; });

ArterialListEvents& arterialListEvents() {
  static ArterialListEvents silent;
  // A document read beside the one on screen has no windows to tell.
  return installedEvents() && CurrentDocumentIsShown() ? *installedEvents() : silent;
}

// ---- Navigation -------------------------------------------------------------

int CountArterialFrames() {
  int n = 0;
  ForEachArterialFrame([&n](TDiagramForm*) { ++n; });
  return n;
}

// Out-of-range numbers are clamped: with three arterials, 0 gives the first and 7 gives the third.
// The result is nullptr just when there is no arterial, so it cannot serve to test whether a
// number exists.
TDiagramForm* ArterialFrameAt(int n) {
  TDiagramForm* w = FirstArterialFrame();
  if (!w) return nullptr;
  for (int i = 1; i < n && w->FNextDiagram && w->FNextDiagram != FirstArterialFrame(); ++i) w = w->FNextDiagram;
  return w;
}

// Unlike ArterialFrameAt, returns nullptr for a number outside the ring. Coming round to the first
// arterial again means that n exceeds the count.
TDiagramForm* StrictArterialFrameAt(int n) {
  if (n < 1 || !FirstArterialFrame()) return nullptr;
  TDiagramForm* w = FirstArterialFrame();
  for (int i = 1; i < n; ++i) {
    w = w->FNextDiagram;
    if (!w || w == FirstArterialFrame()) return nullptr;
  }
  return w;
}

// The position counted from 1, or 0 for nullptr and for a window that is not in the ring. Callers
// use the 0 as their membership test.
int IndexOfArterialFrame(const TDiagramForm* window) {
  if (!window) return 0;
  int i = 0, found = 0;
  ForEachArterialFrame([&](TDiagramForm* w) {
    ++i;
    if (w == window && !found) found = i;
  });
  return found;
}

int CountIntersections(const IntersectionLink* node) {
  int n = 0;
  for (; node; node = node->Next) ++n;
  return n;
}

int CountIntersections(const TDiagramForm* window) { return window ? CountIntersections(window->FFirstIntersection) : 0; }

IntersectionLink* IntersectionAt(const TDiagramForm* window, int n) {
  if (!window || n <= 0) return nullptr;
  IntersectionLink* node = window->FFirstIntersection;
  for (int i = 1; node && i < n; ++i) node = node->Next;
  return node;
}

// A null node stands for the place behind the last one: with four intersections it gives 5. A node
// that is not in this window's list gives 0.
int IndexOfIntersection(const TDiagramForm* window, const IntersectionLink* node) {
  if (!window) return 0;
  int i = 1;
  for (const IntersectionLink* n = window->FFirstIntersection; n; n = n->Next, ++i)
    if (n == node) return i;
  return node ? 0 : i;
}

// The first match in arterial order wins when copies share the ID. Without a match, window is
// still the first arterial, so callers must test node to learn whether anything was found.
void FindIntersectionByID(int32_t id, TDiagramForm*& window, IntersectionLink*& node) {
  window = FirstArterialFrame();
  node = nullptr;
  TDiagramForm* w = FirstArterialFrame();
  if (!w) return;
  do {
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next)
      if (n->Parameters().Record.IDNumber == id) {
        window = w;
        node = n;
        return;
      }
    w = w->FNextDiagram;
  } while (w && w != FirstArterialFrame());
}

TDiagramForm* ArterialFrameOf(const IntersectionLink* node) {
  TDiagramForm* found = nullptr;
  if (!node) return nullptr;
  ForEachArterialFrame([&](TDiagramForm* w) {
    if (found) return;
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next)
      if (n == node) found = w;
  });
  return found;
}

// ---- Link rings -------------------------------------------------------------

bool RingWalkLimit::Reached(int steps) {
  // The first 16 steps cost nothing; a longer walk counts the document's intersections once and
  // keeps the number. A closed ring cannot have more members than that, so reaching the limit
  // means the chain never returns to its start.
  if (steps < 16) return false;
  if (limit_ < 0) limit_ = totalIntersections() + extra_;
  return steps >= limit_;
}

// Links point forward only, so the predecessor is found by going round until a member names the
// node. An unlinked node names itself and is its own predecessor. A chain that never comes back
// also yields the node itself, once the walk limit ends the search.
IntersectionLink* PreviousInLinkRing(IntersectionLink* node, int kind) {
  if (!node || kind < 0 || kind >= LinkKindCount) return node;
  ResolveIntersectionLinks();
  RingWalkLimit limit(1);
  IntersectionLink* cur = node;
  for (int steps = 0; !limit.Reached(steps); ++steps) {
    IntersectionLink* next = cur->LinkedNode[kind];
    if (!next || next == node) return cur;
    cur = next;
  }
  return node;
}

// Counts the other members, not the node itself: an unlinked node gives 0, a ring of three gives
// 2. It reads the stored slots rather than the pointers, so it needs no resolving and changes
// nothing.
void LinkRingSize(const TDiagramForm* window, const IntersectionLink* node, int kind, int& count,
                  int& countOnOtherArteries) {
  count = countOnOtherArteries = 0;
  if (!node || kind < 0 || kind >= LinkKindCount) return;
  RingWalkLimit limit;
  const IntersectionLink* cur = node;
  for (int steps = 0; !limit.Reached(steps); ++steps) {
    TDiagramForm* w = nullptr;
    IntersectionLink* next = nodeOfSlot(cur->Parameters().Record.LinkSlots[kind], &w);
    if (!next || next == node || next == cur) return;
    ++count;
    if (w != window) ++countOnOtherArteries;
    cur = next;
  }
}

// Walks the slots from b until a turns up. Because a is tested before the return to b, an
// intersection whose ring closes counts as being in a ring with itself; InSameLinkRingByPointer
// answers false for that case.
bool InSameLinkRing(const IntersectionLink* a, const IntersectionLink* b, int kind) {
  if (!a || !b || kind < 0 || kind >= LinkKindCount) return false;
  RingWalkLimit limit(1);
  const IntersectionLink* cur = b;
  for (int steps = 0; !limit.Reached(steps); ++steps) {
    const LinkSlot& slot = cur->Parameters().Record.LinkSlots[kind];
    const IntersectionLink* next = IntersectionAt(ArterialFrameAt(slot.Artery), slot.Intersection);
    if (!next) return false;
    if (next == a) return true;
    if (next == b || next == cur) return false;
    cur = next;
  }
  return false;
}

// Searches the rings of all link kinds, so one shared ring of any kind is enough. Resolving first
// is required, as the walk follows LinkedNode alone.
bool InSameLinkRingByPointer(IntersectionLink* a, IntersectionLink* b) {
  if (!a || !b) return false;
  ResolveIntersectionLinks();
  RingWalkLimit limit(1);
  for (int kind = 0; kind < LinkKindCount; ++kind) {
    IntersectionLink* cur = b;
    for (int steps = 0; !limit.Reached(steps); ++steps) {
      cur = cur->LinkedNode[kind];
      if (!cur || cur == b) break;
      if (cur == a) return true;
    }
  }
  return false;
}

// The node's own arterial is tested before the first step, so the answer is true for an unlinked
// node that lies on the given window.
bool HasLinkToArtery(const TDiagramForm* window, IntersectionLink* node, int kind) {
  if (!node || kind < 0 || kind >= LinkKindCount) return false;
  ResolveIntersectionLinks();
  RingWalkLimit limit(1);
  IntersectionLink* cur = node;
  TDiagramForm* curWindow = ArterialFrameOf(node);
  for (int steps = 0; !limit.Reached(steps); ++steps) {
    if (curWindow == window) return true;
    // Read before cur moves on, because LinkedWindow belongs to the member that holds the link,
    // not to the one it leads to.
    TDiagramForm* nextWindow = cur->LinkedWindow[kind];
    cur = cur->LinkedNode[kind];
    curWindow = nextWindow;
    if (!cur || cur == node) return false;
  }
  return false;
}

// Walks the whole ring of each intersection, not just its next member: the next copy may lie on
// this same arterial and a later one elsewhere.
bool HasLinksToOtherArteries(TDiagramForm* window, int kind) {
  if (!window || kind < 0 || kind >= LinkKindCount) return false;
  ResolveIntersectionLinks();
  RingWalkLimit limit(1);
  for (IntersectionLink* n = window->FFirstIntersection; n; n = n->Next) {
    IntersectionLink* cur = n;
    for (int steps = 0; !limit.Reached(steps); ++steps) {
      TDiagramForm* w = cur->LinkedWindow[kind];
      cur = cur->LinkedNode[kind];
      if (!cur || cur == n) break;
      if (w != window) return true;
    }
  }
  return false;
}

// Does nothing unless the links are marked as changed, so code that edits a slot without marking
// leaves stale pointers behind. Besides setting the pointers it repairs the stored data: a slot
// that names no existing intersection is rewritten to name its owner, which means unlinked.
void ResolveIntersectionLinks() {
  if (!FirstArterialFrame() || !LinksNeedResolving()) return;
  int arteryNumber = 0;
  ForEachArterialFrame([&](TDiagramForm* w) {
    ++arteryNumber;
    int number = 0;
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
      ++number;
      for (int k = 0; k < LinkKindCount; ++k) {
        LinkSlot& slot = n->Parameters().Record.LinkSlots[k];
        TDiagramForm* linkedWindow = nullptr;
        // Most slots name their own intersection: no walk along the list
        // (which made resolving a long arterial quadratic).
        const bool own = arteryNumber < 65536 && number < 65536 && slot.Artery == arteryNumber &&
                         slot.Intersection == number;
        IntersectionLink* linked = own ? n : nodeOfSlot(slot, &linkedWindow);
        if (own) linkedWindow = w;
        if (!linked) {
          // A slot naming nothing: the intersection is not linked.
          slot = {uint16_t(arteryNumber), uint16_t(number)};
          linkedWindow = w;
          linked = n;
        }
        n->LinkedWindow[k] = linkedWindow;
        n->LinkedNode[k] = linked;
      }
    }
  });
  CurrentDocument().LinksNeedResolving = false;
}

// Makes every chain a closed ring. A chain may run into a loop that misses its start, as in
// A>B>C>B: walking from A, C leads to B, which was already passed, so C is redirected to A and the
// ring becomes A>B>C>A.
void CheckLinkRings() {
  MarkLinksChanged();
  ResolveIntersectionLinks();
  ForEachIntersection([](TDiagramForm* w, IntersectionLink* p) {
    for (int k = 0; k < LinkKindCount; ++k) {
      p->Parameters().Record.LinkSlots[k] = ownSlot(p->LinkedWindow[k], p->LinkedNode[k]);
      QSet<IntersectionLink*> passed{p};
      IntersectionLink* cur = p;
      for (;;) {
        IntersectionLink* next = cur->LinkedNode[k];
        if (next == p) break;
        if (!next || passed.contains(next)) {
          // Slot and pointers are changed together, so the links stay resolved and the walks from
          // later intersections see the repair.
          cur->Parameters().Record.LinkSlots[k] = ownSlot(w, p);
          cur->LinkedWindow[k] = w;
          cur->LinkedNode[k] = p;
          break;
        }
        passed.insert(next);
        cur = next;
      }
    }
  });
}

// Shifts by d every stored number that refers to this place or a later one on the arterial. It
// must run while the node is still in the list, because both the node's number and the slots to
// bypass it are found there. A null node means the place behind the last.
void RenumberLinksAfter(TDiagramForm* window, IntersectionLink* node, int d) {
  const int artery = IndexOfArterialFrame(window);
  if (!artery) return;
  const int m = IndexOfIntersection(window, node);
  if (m <= 0) return;
  if (d < 0 && node) {
    // The ring bypasses the node that goes.
    const LinkSlot self{uint16_t(artery), uint16_t(m)};
    for (int k = 0; k < LinkKindCount; ++k) {
      const LinkSlot own = node->Parameters().Record.LinkSlots[k];
      // An unlinked node names itself, and no other member of that ring needs to be led past it.
      if (own == self) continue;
      ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
        if (n == node) return;
        LinkSlot& slot = n->Parameters().Record.LinkSlots[k];
        if (slot == self) slot = own;
      });
    }
  }
  // For a deletion of number 3, a slot naming 5 on this arterial then names 4. The bypass has to
  // come first: afterwards a slot that named the deleted node could no longer be told from one
  // naming its neighbour.
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    for (LinkSlot& slot : n->Parameters().Record.LinkSlots)
      if (slot.Artery == artery && slot.Intersection >= m) slot.Intersection = uint16_t(slot.Intersection + d);
  });
  uint16_t& stable = window->ArterialParms().StableIntersection;
  if (stable >= m) stable = uint16_t(stable + d);
  // The plans count both numbers from 0, while the slots and StableIntersection count from 1,
  // hence the two subtractions.
  for (NetworkTimingPlanRecord& plan : NetworkTimingPlans())
    if (plan.SynchronizedArtery == artery - 1 && plan.SynchronizedIntersection >= m - 1)
      plan.SynchronizedIntersection += d;
  MarkLinksChanged();
}

// Leads every ring past arterial k, which must still be in place with its intersections. With
// renumber, the slots are also converted to the numbering that holds once the arterial is gone.
void DropLinksToArtery(int k, bool renumber) {
  TDiagramForm* dropped = StrictArterialFrameAt(k);
  const int droppedCount = CountIntersections(dropped);
  int arteryNumber = 0;
  ForEachArterialFrame([&](TDiagramForm* w) {
    ++arteryNumber;
    // The slots of the dropped arterial itself stay as they are, because the loop below follows
    // them in the old numbering.
    if (arteryNumber == k) return;
    int number = 0;
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
      ++number;
      for (LinkSlot& slot : n->Parameters().Record.LinkSlots) {
        // Each step moves one member further along the dropped arterial's
        // part of the ring; more steps than it has members means the ring
        // does not leave it again, and the intersection is left unlinked.
        for (int steps = 0; slot.Artery == k; ++steps) {
          IntersectionLink* named = IntersectionAt(dropped, slot.Intersection);
          if (!named || steps > droppedCount) {
            slot = {uint16_t(arteryNumber), uint16_t(number)};
            break;
          }
          // The pointer difference is the link kind, so the walk stays in the ring of that kind.
          // With k = 3, a slot 3/2 whose member names 3/5, which in turn names 2/4, becomes 3/5
          // and then 2/4.
          slot = named->Parameters().Record.LinkSlots[&slot - n->Parameters().Record.LinkSlots];
        }
        // Done after the walk, when the slot no longer names k. It also covers a slot just reset
        // to its owner, whose arterial number was still the old one.
        if (renumber && slot.Artery > k) slot.Artery = uint16_t(slot.Artery - 1);
      }
    }
  });
  MarkLinksChanged();
}

// ---- Structure edits ----------------------------------------------------------

void ResetAnalysisRange(TDiagramForm* window) {
  window->FAnalysisFirst = window->FFirstIntersection;
  window->FAnalysisLast = window->FLastIntersection;
}

bool AnyIntersectionHasGPSPosition() {
  bool any = false;
  ForEachIntersection([&any](TDiagramForm*, IntersectionLink* n) {
    for (const GPSPositionMeasurement& m : n->Parameters().Measurements)
      if (MeasurementHasPosition(m)) any = true;
  });
  return any;
}

// With ask, the user's answer sets the orientation and the number of intersections, and a
// cancelled question returns nullptr before anything is created. Without ask, the arterial gets
// defaults and an empty list for the caller to fill.
TDiagramForm* CreateArterialFrame(bool ask, bool recordUndo) {
  NewArteryChoice choice;
  if (ask) {
    const auto answer = arterialListEvents().askNewArtery();
    if (!answer) return nullptr;
    choice = *answer;
  }
  const int number = CountArterialFrames() + 1;
  auto* w = new TDiagramForm();  // owned by the ring
  // Arterial defaults.
  w->FArterial.Parms = DefaultArterialParms(number);
  w->Caption = QStringLiteral("Arterial/Diagram Window #%1").arg(number);
  w->ArterialParms().Name.assign(w->Caption);
  w->FArterialNotes.clear();
  for (DirectionDisplayRecord& d : w->FArterial.Directions) d = DirectionDisplayRecord();
  w->FDiagramParms = DiagramParmRecord();
  w->FDiagramParms.ZoomIndex = DefaultPrefs.ZoomIndex;
  w->FTimingPlanLayouts.assign(NetworkTimingPlans().size(), DiagramTimingPlanRecord());
  w->FLabelFonts = DefaultLabelFonts();
  w->FPlotFonts = TripLogPlotFontPrefs;
  for (size_t i = 0; i < w->FTimingPlanLayouts.size(); ++i)
    FitVerticalScale(*w, w->FTimingPlanLayouts[i], PlanCycleLength(int(i)));

  // Appended at the end of the ring.
  if (!FirstArterialFrame()) {
    FirstArterialFrame() = w;
    w->FNextDiagram = w->FPreviousDiagram = w;
  } else {
    // The ring is closed in both directions, so the last arterial is the one before the first and
    // no walk is needed.
    TDiagramForm* last = FirstArterialFrame()->FPreviousDiagram;
    w->FNextDiagram = FirstArterialFrame();
    w->FPreviousDiagram = last;
    last->FNextDiagram = w;
    FirstArterialFrame()->FPreviousDiagram = w;
  }

  if (ask) {
    w->ArterialParms().Orientation = choice.Orientation;
    const int n = std::clamp(choice.IntersectionCount, 0, 999);
    // A count of 0 or 1 leaves the arterial empty; DeleteIntersection likewise never goes below
    // two.
    if (n > 1) {
      // Each insertAfter asks for a capacity update that scans all arterials. The batch holds
      // these back and runs one when the block ends.
      CapacityUpdateBatch batch;
      // Appended one after the other, without walking the list each time.
      for (int i = 1; i <= n; ++i) insertAfter(w, w->FLastIntersection, i, false);
      // The through band of direction 0 starts at the first intersection and that of direction 1
      // at the last, since the two run along the list in opposite ways.
      SetThroughBandAction(w->FFirstIntersection, 0, BAStart);
      SetThroughBandAction(w->FLastIntersection, 1, BAStart);
    }
    if (w->FDiagramParms.HScaleUnlocked) {
      FitHorizontalScale(*w);
      PlaceFirstIntersection(*w);
    }
    w->InvalidateDiagram();
  }
  EqualizeDiagramScales(nullptr);
  MarkDocumentChanged(DCArterials, false, w);
  if (ask) ApplyZoomSetting(*w, false);
  arterialListEvents().activateDiagram(w);
  // One undo step covers the arterial with its intersections, which were inserted above without
  // steps of their own.
  if (recordUndo) undoRecorder().AddDiagram(w);
  documentEvents().enableGeoCoordinateCommands(AnyIntersectionHasGPSPosition());
  MarkLinksChanged();
  return w;
}

// The order matters: the undo step is recorded while everything is intact, then the links are led
// past the arterial while its number and nodes still exist, and only then are the nodes and the
// window freed. False means that the window is not in the ring or that closing was refused.
bool DeleteArterialFrame(TDiagramForm* window, bool recordUndo) {
  const int k = IndexOfArterialFrame(window);
  if (!k) return false;
  bool result = false;
  if (CountArterialFrames() > 1) {
    if (recordUndo) undoRecorder().DeleteDiagram(window);
    DropLinksToArtery(k, true);
    FreeIntersectionList(window);
    if (k == 1) {
      // The head must move on before the window is freed, as every walk over the arterials starts
      // there.
      FirstArterialFrame() = window->FNextDiagram;
      AAPExportNotNeeded() = true;
      SetDocumentSavedState(DiagramSaved(), true);
    }
    window->FPreviousDiagram->FNextDiagram = window->FNextDiagram;
    window->FNextDiagram->FPreviousDiagram = window->FPreviousDiagram;
    if (CurrentDiagramWindow() == window) CurrentDiagramWindow() = nullptr;
    FreeArterialFrame(window);
    MarkDocumentChanged(DCArterials);
    result = true;
  } else if (arterialListEvents().queryCloseDocument()) {
    // The last arterial is not removed on its own: if the user agrees to close, the whole document
    // is reset, network parameters included.
    ResetDiagramDocument();
    ResetNetworkParameters(NetworkParms());
    result = true;
  }
  documentEvents().enableGeoCoordinateCommands(AnyIntersectionHasGPSPosition());
  MarkLinksChanged();
  return result;
}

void FreeIntersectionList(TDiagramForm* window) {
  if (window) window->FreeIntersectionList();
}

namespace {

// A new intersection numbered n put after `previous` (the first when null).
IntersectionLink* insertAfter(TDiagramForm* window, IntersectionLink* previous, int n, bool recordUndo) {
  auto* node = new IntersectionLink();  // owned by the window's list
  node->Intersection = std::make_unique<TIntersectionParameters>(
      NetworkTimingPlans(), n, uint16_t(IndexOfArterialFrame(window)), window->ArterialParms());
  node->Previous = previous;
  // Without a predecessor the node goes to the front. All four neighbour links and both ends of
  // the window's list have to agree, since walks start at the first node and appending relies on
  // the last.
  node->Next = previous ? previous->Next : window->FFirstIntersection;
  if (node->Next) node->Next->Previous = node;
  if (node->Previous) node->Previous->Next = node;
  if (!previous) window->FFirstIntersection = node;
  if (!node->Next) window->FLastIntersection = node;
  MarkLinksChanged();
  window->FDiagramFlags |= DFPagesStale;
  UpdateMaximumCapacity();
  if (recordUndo) undoRecorder().AddIntersection(window, node);
  // The range goes back to the whole arterial, so that a new first or last intersection is
  // included.
  ResetAnalysisRange(window);
  return node;
}

}  // namespace

IntersectionLink* InsertIntersection(TDiagramForm* window, int n, bool recordUndo) {
  if (!window) return nullptr;
  // One walk to the place: n is taken into 1 .. count + 1 on the way.
  IntersectionLink* previous = nullptr;
  int at = 1;
  // With four intersections, n = 9 stops at 5 behind the last, and n = 0 stays at 1 before the
  // first.
  for (IntersectionLink* next = window->FFirstIntersection; next && at < n; next = next->Next, ++at) previous = next;
  return insertAfter(window, previous, at, recordUndo);
}

bool DeleteIntersection(TDiagramForm* window, IntersectionLink* node, bool recordUndo) {
  if (!window || !node || !IndexOfIntersection(window, node)) return false;
  if (CountIntersections(window) <= 2) {
    messageDlg(QStringLiteral("Cannot delete intersection.\r\nToo few intersections along artery."),
               PromptKind::Error, PbOk | PbHelp, 93);
    return false;
  }
  // Recorded before the neighbour's distance and the links change, so that the step sees the state
  // it has to restore.
  if (recordUndo) undoRecorder().DeleteIntersection(window, node);
  int m = IndexOfIntersection(window, node);
  // Distance is measured from the previous intersection. Removing one in the middle adds its
  // distance to the next, so 500 and 300 become 800 and the rest of the arterial stays in place.
  if (node->Previous && node->Next)
    node->Next->Parameters().Record.Distance += node->Parameters().Record.Distance;
  else if (!node->Next)
    m -= 1;
  RemoveIntersectionFromArtery(window, node);

  // The number now belongs to the node that moved up, or, after the last one was deleted, to the
  // new last one, because m was lowered for that case.
  IntersectionLink* e = IntersectionAt(window, m);
  if (e && (e == window->FFirstIntersection || e == window->FLastIntersection)) {
    if (window->FDiagramParms.HScaleUnlocked) {
      FitHorizontalScale(*window);
      PlaceFirstIntersection(*window);
      EqualizeDiagramScales(nullptr);
    }
    const int d = e == window->FFirstIntersection ? 0 : 1;
    for (IntersectionTimingRecord& t : e->Parameters().Timings) {
      uint8_t& own = t.Directions[d].Bands[0].Action;
      if (own != BAStop) own = BAContinue;
      t.Directions[1 - d].Bands[0].Action = BAContinue;
    }
  }
  MarkLinksChanged();
  MarkDocumentChanged(DCArterials, true, window);
  NotifyDocumentChange(DCArterials);
  window->FDiagramFlags |= DFPagesStale;
  arterialListEvents().refreshTripLogs(window);
  window->InvalidateDiagram();
  return true;
}

// Unlinks and frees the node without an undo step, a minimum count or a distance correction;
// DeleteIntersection adds those. The plot marks and the renumbering come first because they are
// given the node while it still has its place in the list.
void RemoveIntersectionFromArtery(TDiagramForm* window, IntersectionLink* node) {
  if (!window || !node || !IndexOfIntersection(window, node)) return;
  arterialListEvents().refreshPlotIntersectionMarks(window, node);
  RenumberLinksAfter(window, node, -1);
  if (node->Previous) node->Previous->Next = node->Next;
  else window->FFirstIntersection = node->Next;
  if (node->Next) node->Next->Previous = node->Previous;
  else window->FLastIntersection = node->Previous;
  // Cleared before the node is freed, or the window would keep a pointer to a deleted
  // intersection.
  if (window->FSelectedIntersection == node) window->FSelectedIntersection = nullptr;
  FreeIntersectionLink(node);
  ResetAnalysisRange(window);
  window->FDiagramFlags |= DFPagesStale;
  MarkLinksChanged();
}

// Recomputes the largest downstream saturation flow per arterial and direction, and the largest of
// all. Inside a batch it returns at once, so the stored maxima may be out of date until the batch
// ends.
void UpdateMaximumCapacity() {
  if (capacityBatchDepth() > 0) {
    capacityUpdatePending() = true;
    return;
  }
  capacityUpdatePending() = false;
  MaximumCapacity() = 0;
  ForEachArterialFrame([](TDiagramForm* w) {
    for (int d = 0; d < 2; ++d) {
      uint16_t largest = 0;
      for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next)
        largest = std::max(largest, n->Parameters().Record.Approaches[d].DownstreamSaturationFlow);
      w->MaximumDirectionCapacity[d] = largest;
      MaximumCapacity() = std::max(MaximumCapacity(), largest);
    }
  });
  // A second pass, because the overall maximum is final only after all arterials have been
  // scanned.
  ForEachArterialFrame([](TDiagramForm* w) {
    if (w->FDiagramParms.DiagramType == DTPlatoonProgression) w->InvalidateDiagram();
  });
}

CapacityUpdateBatch::CapacityUpdateBatch() { ++capacityBatchDepth(); }

CapacityUpdateBatch::~CapacityUpdateBatch() {
  // Only the end of the outermost batch runs the update, and only if one was asked for meanwhile.
  if (--capacityBatchDepth() == 0 && capacityUpdatePending()) UpdateMaximumCapacity();
}

// Gives an arterial without a compass orientation the code that most of its intersections have.
// Arterials with a compass code and those without intersections are left alone.
void ResolveArteryOrientations() {
  ForEachArterialFrame([](TDiagramForm* w) {
    const uint8_t code = w->ArterialParms().Orientation;
    if (IsCompassOrientation(code) || !w->FFirstIntersection) return;
    int counts[8] = {};
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
      const uint8_t own = n->Parameters().Record.Orientation;
      // An intersection with code 0 has no orientation of its own and counts for the arterial's
      // code.
      const int effective = own != 0 ? own : code;
      if (effective >= 0 && effective < 8) ++counts[effective];
    }
    int best = 0;
    // The strict comparison lets the lower code win a tie: two votes each for 4 and 6 give 4.
    for (int c = 1; c < 8; ++c)
      if (counts[c] > counts[best]) best = c;
    w->ArterialParms().Orientation = uint8_t(best);
  });
}

}  // namespace wl
