#pragma once
// The intersection editor's working copy: the intersection's record and its
// timing record of the current plan, side by side, as the editor's controls
// describe them. Every derived value (splits, band offsets and widths,
// saturation flows) is computed on such a copy, never on the document, until
// the editor commits.
#include "model/intersection.h"

namespace wl {

#pragma pack(push, 1)
struct EditorWorkingCopy {
  IntersectionRecord Intersection;
  IntersectionTimingRecord Timing;
};
static_assert(sizeof(EditorWorkingCopy) == 1523);
#pragma pack(pop)

struct IntersectionLink;

// A node's record and its timing record of the current plan (zeros where it
// has none).
EditorWorkingCopy CurrentRecordsOf(const IntersectionLink* node);

// Items of the two direction combos of the editor, from the records.
// "Two-way", "One-way" forward, "One-way" reverse.
int LocalOneWayItem(const IntersectionTimingRecord& timing);
// "Both ways", forward only, reverse only (bit 1 wins when both are set).
int ExclusiveDirectionItem(const IntersectionRecord& record);

// Whether an approach carries traffic this signal serves: 0 served, 1 no
// traffic in that direction, 2 traffic the signal does not control.
// `arterialOneWay` is the arterial's one-way direction (2 two-way).
int ApproachServiceState(const EditorWorkingCopy& copy, int arterialOneWay, int approach);
// The same for one movement of an approach.
int MovementServiceState(const EditorWorkingCopy& copy, int arterialOneWay, int approach, int movement);

}  // namespace wl
