#include "model/hooks.h"

#include "model/offsets.h"

namespace wl {

namespace {

constexpr RecomputeBandOffsetsFn builtInRecomputeBandOffsets = &RecomputeBandOffsets;
RecomputeBandOffsetsFn recomputeBandOffsets = builtInRecomputeBandOffsets;

bool noCrossingIntersection(TDiagramForm*, IntersectionLink*, TDiagramForm*& w, IntersectionLink*& n) {
  w = nullptr;
  n = nullptr;
  return false;
}
FindCrossingIntersectionFn findCrossing = &noCrossingIntersection;

DocumentEvents silentEvents;
DocumentEvents* events = nullptr;

}  // namespace

void installRecomputeBandOffsets(RecomputeBandOffsetsFn fn) {
  recomputeBandOffsets = fn ? fn : builtInRecomputeBandOffsets;
}
void callRecomputeBandOffsets(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                              IntersectionTimingRecord& timing, int direction, double cycle) {
  recomputeBandOffsets(arterial, intersection, timing, direction, cycle);
}

void installFindCrossingIntersection(FindCrossingIntersectionFn fn) {
  findCrossing = fn ? fn : &noCrossingIntersection;
}
bool callFindCrossingIntersection(TDiagramForm* window, IntersectionLink* node, TDiagramForm*& otherWindow,
                                  IntersectionLink*& other) {
  return findCrossing(window, node, otherWindow, other);
}

void installDocumentEvents(DocumentEvents* e) { events = e; }
DocumentEvents& documentEvents() { return events ? *events : silentEvents; }

}  // namespace wl
