#pragma once
// What follows a change of a timing plan's cycle length: adjusted-cycle
// choices snap to the nearest allowed multiple, held splits keep their
// seconds while the free ones absorb the difference, and the user may scale
// the speeds to keep the coordination. Also the factors between the offsets
// and splits shown in the user's units and percent of cycle.
namespace wl {

class TDiagramForm;
struct IntersectionRecord;
struct IntersectionTimingRecord;

// Shown value x factor = percent of the intersection's cycle (or seconds).
struct CycleUnitFactors {
  double OffsetUnitToPercent = 1.0;
  double OffsetUnitToSeconds = 1.0;
  double SplitUnitToPercent = 1.0;
};

// The three factors for an intersection of that adjusted cycle in the current
// plan and the user's offset and split units. Each caller holds its own, so
// nothing one routine does changes what another shows.
CycleUnitFactors CycleUnitFactorsFor(int adjustedCycleIndex);

// The walks start at `first` and follow the ring up to, not including,
// `stop`; nullptr as stop means FirstArterialFrame (the whole ring when
// starting there). The ratio is old cycle / new cycle.
void SnapAdjustedCycles(TDiagramForm* first, TDiagramForm* stop, int plan, double ratio);
void RescaleSplitsOfDiagrams(TDiagramForm* first, TDiagramForm* stop, int plan, double ratio);
// Held splits keep their seconds, the free ones share the rest of each ring.
// When the held splits no longer fit, warns once and keeps the intersection's
// splits.
void RescaleFreeSplits(TDiagramForm* window, const IntersectionRecord& intersection, IntersectionTimingRecord& timing,
                       double ratio);
// Asks whether to scale every speed by the ratio; on Yes pushes the undo
// step first. The walked windows are repainted with either answer.
void OfferSpeedRescaling(TDiagramForm* first, TDiagramForm* stop, int plan, double ratio);

}  // namespace wl
