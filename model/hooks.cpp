/*
 * Keeps the model's outward calls behind plain pointers, each starting at a default. The install
 * functions replace a pointer and the call functions forward to the current one. Passing null to
 * either function installer restores the built-in, so those two pointers are never null; the event
 * pointer may be, and documentEvents then hands out the silent object.
 */
#include "model/hooks.h"

#include "model/linking.h"
#include "model/offsets.h"
#include "model/document.h"
#include "platform/installslots.h"

namespace wl {

namespace {

constexpr RecomputeBandOffsetsFn builtInRecomputeBandOffsets = &RecomputeBandOffsets;
RecomputeBandOffsetsFn recomputeBandOffsets = builtInRecomputeBandOffsets;

// Adapts the linking routine, which takes the addresses of its two results, to the reference
// parameters of the hook.
bool builtInCrossingIntersection(TDiagramForm* window, IntersectionLink* node, TDiagramForm*& w,
                                 IntersectionLink*& n) {
  return FindCrossingIntersection(window, node, &w, &n);
}
FindCrossingIntersectionFn findCrossing = &builtInCrossingIntersection;

DocumentEvents silentEvents;
DocumentEvents* events = nullptr;

}  // namespace

void installRecomputeBandOffsets(RecomputeBandOffsetsFn fn) {
  recomputeBandOffsets = fn ? fn : builtInRecomputeBandOffsets;
}
bool builtInRecomputeBandOffsetsInstalled() { return recomputeBandOffsets == builtInRecomputeBandOffsets; }
void callRecomputeBandOffsets(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                              IntersectionTimingRecord& timing, int direction, double cycle) {
  recomputeBandOffsets(arterial, intersection, timing, direction, cycle);
}

void installFindCrossingIntersection(FindCrossingIntersectionFn fn) {
  findCrossing = fn ? fn : &builtInCrossingIntersection;
}
bool callFindCrossingIntersection(TDiagramForm* window, IntersectionLink* node, TDiagramForm*& otherWindow,
                                  IntersectionLink*& other) {
  return findCrossing(window, node, otherWindow, other);
}

// Only the pointer is kept, so the object must stay alive while installed; install nullptr before
// destroying it.
void installDocumentEvents(DocumentEvents* e) { events = e; }
DocumentEvents& documentEvents() {
  // A document read beside the one on screen has no windows to tell.
  return events && CurrentDocumentIsShown() ? *events : silentEvents;
}
const InstallSlotRegistration documentEventsSlot("installDocumentEvents", [] { return events == nullptr; });

}  // namespace wl
