#pragma once
// Where the parameter dialogs of the intersection editor spread their
// values: this intersection or every intersection of the diagram, of this
// arterial or of all of them, and the approaches of each target that stand
// for the dialog's approach. Shared by the lane group and the phase and
// movement parameters.
#include "editing/editorworkingcopy.h"

#include <vector>

namespace wl {

class TDiagramForm;
struct IntersectionLink;

// The intersection a parameter dialog was opened for. Own holds the
// editor's records of it: "this intersection" writes there alone, so that
// the editor's Apply stores the change in its one step and its Cancel drops
// it; nullptr means the node's records themselves.
struct ParameterTarget {
  TDiagramForm* Diagram = nullptr;
  IntersectionLink* Node = nullptr;
  int Approach = 0;
  int Index = 0;  // the lane group or the movement
  EditorWorkingCopy* Own = nullptr;
};

struct ParameterScope {
  bool AllApproaches = false;
  bool AllIntersections = false;
  bool AllArteries = false;  // with AllIntersections only

  // From the dialogs' "on", "of" and "along" items (1: all).
  static ParameterScope FromItems(int approachItem, int intersectionItem, int arteryItem) {
    return {approachItem == 1, intersectionItem == 1, intersectionItem == 1 && arteryItem == 1};
  }
};

// The target intersections in order: the diagrams (the own one; every one
// round the ring from FirstArterialFrame along all arteries), and in each
// the node or every intersection (those with a record of the current plan).
struct ScopeIntersection {
  TDiagramForm* Diagram = nullptr;
  IntersectionLink* Node = nullptr;
  IntersectionRecord* Record = nullptr;        // the node's own
  IntersectionTimingRecord* Timing = nullptr;  // the node's own, current plan
  // The editor's records where the node is the dialog's own intersection.
  EditorWorkingCopy* Own = nullptr;
  // The node's records take the values: not the own intersection of an
  // editor, or every intersection is a target.
  bool Direct = true;

  // What a target's values are compared with: the editor's records of its
  // intersection, else the node's.
  const IntersectionRecord& ComparedRecord() const { return Own ? Own->Intersection : *Record; }
  const IntersectionTimingRecord& ComparedTiming() const { return Own ? Own->Timing : *Timing; }
};
std::vector<ScopeIntersection> ScopeIntersections(const ParameterTarget& target, const ParameterScope& scope);

// The approaches of a target diagram that stand for approach a of the own
// diagram (all four with allApproaches): by compass direction when both
// arterials' forward orientations are compass directions, else by index.
std::vector<int> ScopeApproaches(const TDiagramForm* own, const TDiagramForm* target, int approach,
                                 bool allApproaches);

}  // namespace wl
