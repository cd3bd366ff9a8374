#pragma once
// The ring of arterials and their intersection lists: navigation by number,
// creating and deleting arterials, inserting and deleting intersections, the
// stored links between intersections and their resolution into pointers, and
// the renumbering that keeps stored links valid when numbers shift.
// Arterials and intersections are numbered from 1; 0 means none.
#include "model/diagramform.h"

#include <cstdint>
#include <optional>

namespace wl {

// ---- Navigation -----------------------------------------------------------

int CountArterialFrames();
// The N-th arterial: the first for N of 1 or less, the last for N beyond the
// count; nullptr only when there is none.
TDiagramForm* ArterialFrameAt(int n);
// The N-th arterial, nullptr for a number outside 1..count. Used wherever a
// stored number must not find an unrelated arterial (undo, link slots).
TDiagramForm* StrictArterialFrameAt(int n);
// 1-based; 0 when the window is not in the ring.
int IndexOfArterialFrame(const TDiagramForm* window);
// Nodes from the given one to the end of its list; 0 for nullptr.
int CountIntersections(const IntersectionLink* node);
int CountIntersections(const TDiagramForm* window);
// The N-th node, nullptr for N of 0 or less or beyond the last.
IntersectionLink* IntersectionAt(const TDiagramForm* window, int n);
// 1-based; 0 when not in the list; a nullptr node gives the count plus one.
int IndexOfIntersection(const TDiagramForm* window, const IntersectionLink* node);
// First node in ring order whose ID equals the number; when none the node is
// nullptr and the window FirstArterialFrame.
void FindIntersectionByID(int32_t id, TDiagramForm*& window, IntersectionLink*& node);
// The window whose list holds the node; nullptr when none does.
TDiagramForm* ArterialFrameOf(const IntersectionLink* node);

// Calls f(window, node) for every intersection in canonical order: windows
// in ring order, each list from first to last.
template <typename F>
void ForEachIntersection(F&& f) {
  TDiagramForm* w = FirstArterialFrame();
  if (!w) return;
  do {
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) f(w, n);
    w = w->FNextDiagram;
  } while (w && w != FirstArterialFrame());
}
template <typename F>
void ForEachArterialFrame(F&& f) {
  TDiagramForm* w = FirstArterialFrame();
  if (!w) return;
  do {
    TDiagramForm* next = w->FNextDiagram;
    f(w);
    w = next;
  } while (w && w != FirstArterialFrame());
}

// ---- Link rings -----------------------------------------------------------

// The bound of a walk along a link ring, which holds no more members than
// the document has intersections. They are counted only once a walk gets
// long: most rings hold one or two members, and counting for each would make
// a pass over every intersection's rings quadratic. A damaged ring in a small
// document may so be followed a few steps further; never for ever.
class RingWalkLimit {
public:
  explicit RingWalkLimit(int extra = 0) : extra_(extra) {}
  // Whether a walk of that many steps has gone far enough.
  bool Reached(int steps);

private:
  int extra_;
  int limit_ = -1;
};

// The ring member whose link of that kind points to the node (the node
// itself when unlinked). Resolves links first.
IntersectionLink* PreviousInLinkRing(IntersectionLink* node, int kind);
// Follows the node's stored slots of the kind until they return to it or name
// nothing: the other members, and those of them on other windows.
void LinkRingSize(const TDiagramForm* window, const IntersectionLink* node, int kind, int& count,
                  int& countOnOtherArteries);
// Calls f(window, member) for the other members of the node's ring of that
// kind, in ring order, through the resolved pointers. A ring that does not
// come back is followed no further than the document has intersections.
template <typename F>
void ForEachOtherRingMember(IntersectionLink* node, int kind, RingWalkLimit& limit, F&& f) {
  TDiagramForm* window = node->LinkedWindow[kind];
  IntersectionLink* member = node->LinkedNode[kind];
  for (int steps = 0; member && member != node && !limit.Reached(steps); ++steps) {
    TDiagramForm* nextWindow = member->LinkedWindow[kind];
    IntersectionLink* next = member->LinkedNode[kind];
    f(window, member);
    window = nextWindow;
    member = next;
  }
}
// Whether following B's stored slots of that kind reaches A.
bool InSameLinkRing(const IntersectionLink* a, const IntersectionLink* b, int kind);
// Whether A is reached from B through the link pointers of any kind.
bool InSameLinkRingByPointer(IntersectionLink* a, IntersectionLink* b);
// Whether a member of the node's ring of that kind (the node included) lies
// on the window.
bool HasLinkToArtery(const TDiagramForm* window, IntersectionLink* node, int kind);
// Whether an intersection of the window has a ring member of that kind on
// another window.
bool HasLinksToOtherArteries(TDiagramForm* window, int kind);

// Rebuilds the link pointers from the stored slots when LinksNeedResolving.
// A slot naming an arterial or intersection that does not exist is reset to
// the intersection's own numbers (not linked).
void ResolveIntersectionLinks();
// Run after a file was opened: writes every slot from the pointers and closes
// every ring that does not return to its start.
void CheckLinkRings();
// Before a node at position m is inserted (D = +1) or removed (D = -1), or a
// block of nodes from m on moves (D = the shift): keeps stored links, the
// stable intersection and the cycle-timer references pointing at the same
// intersections. node nullptr means the position after the last.
void RenumberLinksAfter(TDiagramForm* window, IntersectionLink* node, int d);
// Before arterial k goes: rings bypass its members; with renumber the
// arterial numbers above k go down by one.
void DropLinksToArtery(int k, bool renumber);

// ---- Structure edits ------------------------------------------------------

struct NewArteryChoice {
  int IntersectionCount = 2;  // 2..999
  uint8_t Orientation = 4;    // 4 North, 5 South, 6 East, 7 West
};

// What the list routines ask of the windows above them. The defaults are the
// headless answers: no new-artery dialog (cancelled) and the close question
// allowed.
class ArterialListEvents {
public:
  virtual ~ArterialListEvents() = default;
  // The "Number of Intersections" dialog; nullopt when not confirmed.
  virtual std::optional<NewArteryChoice> askNewArtery() { return std::nullopt; }
  // The main window's close-document question; False stops.
  virtual bool queryCloseDocument() { return true; }
  // A new diagram window is shown and activated.
  virtual void activateDiagram(TDiagramForm* /*window*/) {}
  // Open trip-log plot windows drop the node from their marks.
  virtual void refreshPlotIntersectionMarks(TDiagramForm* /*window*/, IntersectionLink* /*node*/) {}
  // The window's shown trip logs are assigned again.
  virtual void refreshTripLogs(TDiagramForm* /*window*/) {}
  // The network window derives its layout from the geographic positions
  // again; false when it is not open.
  virtual bool refreshNetworkLayout() { return false; }
};
void installArterialListEvents(ArterialListEvents* events);
ArterialListEvents& arterialListEvents();

// A new arterial appended to the ring (with Ask, after the new-artery dialog,
// with its intersections). nullptr when the dialog was cancelled.
TDiagramForm* CreateArterialFrame(bool ask, bool recordUndo);
// True when something was removed or the document reset.
bool DeleteArterialFrame(TDiagramForm* window, bool recordUndo);
void FreeIntersectionList(TDiagramForm* window);

// A new intersection with default values at position N (clamped to
// 1..count + 1). The caller renumbers the links first when intersections
// follow position N.
IntersectionLink* InsertIntersection(TDiagramForm* window, int n, bool recordUndo);
// Refused with a message when the arterial has two intersections or fewer.
bool DeleteIntersection(TDiagramForm* window, IntersectionLink* node, bool recordUndo);
// Takes the node out of the window's list and frees it, without undo step
// and without the refusal of short arterials: its rings bypass it, the links
// after it move down by one, the other intersections keep their distances.
void RemoveIntersectionFromArtery(TDiagramForm* window, IntersectionLink* node);

// The largest downstream saturation flow per direction and diagram, and over
// all of them. Inside a CapacityUpdateBatch the work is done once when the
// outermost batch ends.
void UpdateMaximumCapacity();
class CapacityUpdateBatch {
public:
  CapacityUpdateBatch();
  ~CapacityUpdateBatch();
  CapacityUpdateBatch(const CapacityUpdateBatch&) = delete;
  CapacityUpdateBatch& operator=(const CapacityUpdateBatch&) = delete;
};

// Gives every arterial whose forward code is not a compass code the code most
// frequent among its intersections (the lowest on a tie).
void ResolveArteryOrientations();

// In every plan, the through band of that direction (0 forward, 1 reverse)
// takes the action; nothing for nullptr.
void SetThroughBandAction(IntersectionLink* node, int direction, uint8_t action);

// Resets the analysed range of the window to the whole arterial.
void ResetAnalysisRange(TDiagramForm* window);
// Whether some intersection of the document has a measured position.
bool AnyIntersectionHasGPSPosition();

}  // namespace wl
