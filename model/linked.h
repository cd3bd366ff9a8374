#pragma once
// Linked intersections: a real intersection where arterials cross appears
// once in each arterial's window, and the copies are linked by kind
// (Everything, All Timings, Offsets Only). Edits of one copy are carried to
// the other members of its link rings here; offsets move together through
// every kind. Approaches of copies in arterials of different compass
// orientation correspond through ApproachMapping.
#include "model/diagramform.h"

#include <functional>

namespace wl {

// What the windows above do when linked copies change. The defaults do
// nothing; the diagram windows install the real ones.
class LinkedIntersectionEvents {
public:
  virtual ~LinkedIntersectionEvents() = default;
  // The design speed of the current plan changed: the window's travel-time
  // dependent data is refreshed.
  virtual void travelTimesChanged(TDiagramForm* /*window*/) {}
};
// nullptr restores the silent one.
void installLinkedIntersectionEvents(LinkedIntersectionEvents* events);
LinkedIntersectionEvents& linkedIntersectionEvents();

// Adds the shift to the node's offset in the current plan and to the band
// entries the user has not held, in percent of its own adjusted cycle.
void ShiftIntersectionOffset(IntersectionLink* node, double seconds);

// Called for every intersection a shift moves, with its window; without one
// the window is repainted.
using ShiftedIntersectionFn = std::function<void(TDiagramForm* window, IntersectionLink* node)>;
// Shifts the node (unless include is false) and every intersection linked to
// it by any kind, each exactly once.
void ShiftLinkedOffsets(IntersectionLink* node, TDiagramForm* window, bool include, double seconds,
                        const ShiftedIntersectionFn& shifted = {});
// The marks of one such walk: the intersections visited (shifted, or left
// out on purpose) and per intersection the link kinds already followed to it.
struct LinkedShiftWalk {
  IntersectionSet Visited;
  PerIntersection<uint8_t> KindsHandled;  // set of LinkKind bits
};
// The walk of ShiftLinkedOffsets from one node on.
void ShiftOffsetsThroughLinks(IntersectionLink* node, TDiagramForm* window, double seconds, LinkedShiftWalk& walk,
                              const ShiftedIntersectionFn& shifted = {});

// Both copies end with the measurements (and layout position) of the one
// that has measurements, a when both or neither have.
void SyncLinkedGPSPositions(TDiagramForm* windowA, TDiagramForm* windowB, IntersectionLink* a, IntersectionLink* b);

// Carries the source copy's data to the target copy as the link kind asks.
void CopyLinkedIntersection(TDiagramForm* sourceWindow, TDiagramForm* targetWindow, IntersectionLink* source,
                            int kind, IntersectionLink* target);
// The half copy made when two arterials are first linked: only the source's
// own arterial approaches, the target taking the source's reference point.
void CopyLinkedIntersectionOnLink(TDiagramForm* sourceWindow, TDiagramForm* targetWindow, IntersectionLink* source,
                                  int kind, IntersectionLink* target);
// After every edit of an intersection: its data goes to every other member
// of its three link rings.
void SyncLinkedCopies(TDiagramForm* window, IntersectionLink* node);

// Whether two copies' arterials run along the same line (same or opposite
// direction) at these intersections.
bool LinkedArterialsParallel(const TDiagramForm* sourceWindow, const IntersectionRecord& source,
                             const TDiagramForm* targetWindow, const IntersectionRecord& target);

}  // namespace wl
