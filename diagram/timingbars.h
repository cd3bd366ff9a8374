#pragma once
// Signal timing bars of one intersection (green, yellow, red, dual-left and
// pedestrian intervals of each direction's ring, cycle after cycle), with
// their offset, split and volume labels, and the time axis: time-zero lines
// at every cycle start and the time marks.
#include "model/intersectionlink.h"

#include <QString>

namespace wl {

struct CycleUnitFactors;
struct RenderState;

void DrawSignalTimingBars(RenderState& state, const IntersectionLink& node, int16_t index);
void DrawTimeZeroLines(RenderState& state);
void DrawCycleTimeMarks(RenderState& state);

// Percent of an intersection's cycle that a direction is shifted by in a
// Time-Location diagram: its travel time from the direction's entry
// intersection to this one.
double TimeLocationShiftPercent(const TDiagramForm& diagram, const IntersectionLink& node, int direction, int plan,
                                double percentPerSecond);

// Text of a value (percent of the intersection's cycle) in the user's split
// or offset unit, with the unit factors of the intersection's cycle
// (CycleUnitFactorsFor).
QString FormatSplitValue(double percent, const CycleUnitFactors& units);
QString FormatOffsetValue(double percent, const CycleUnitFactors& units);

}  // namespace wl
