#pragma once
// The settings the diagram pop-up changes on one diagram window and its
// selected intersection, each with its undo step. A value of -1 is the
// parent item reached by its shortcut key: it steps the setting to the next
// value. A guard that fails changes nothing and records nothing; the result
// tells whether a step was recorded.
namespace wl {

class TDiagramForm;
struct IntersectionLink;

constexpr int PopupStep = -1;

// Time-Space, Platoon-Progression, Time-Location, and round again.
bool SetDiagramType(TDiagramForm* window, int value);
// Flow cycles shown in direction d (Platoon-Progression, not the one-way direction).
bool SetShowFlow(TDiagramForm* window, int direction, int value);
// Phase Sequence (approach 0) and Side-Street Phase (approach 2).
bool SetPhaseSequence(TDiagramForm* window, int approach, int value);
bool SetAdjustedCycle(TDiagramForm* window, int value);
bool SetOffsetReference(TDiagramForm* window, int value);
// Forward (0) and reverse (1) band and queue.
bool SetBandAction(TDiagramForm* window, int direction, int value);
bool SetQueueLaneGroup(TDiagramForm* window, int direction, int value);

// The selected intersection when the window is in the intersection state.
IntersectionLink* PopupIntersection(const TDiagramForm* window);
// The intersection where direction d enters the arterial (the first for
// forward, the last for reverse).
bool IsEntryIntersection(const TDiagramForm* window, const IntersectionLink* node, int direction);

}  // namespace wl
