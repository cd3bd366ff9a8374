#pragma once
// Offsets and reference points: an intersection's offset is one number,
// percent of its adjusted cycle, measured at a chosen reference point of its
// cycle. These routines turn it into the begin of green of the movements, in
// percent of the adjusted cycle, and keep the default band offsets and widths
// in step with the timing.
#include "model/arterial.h"
#include "model/intersection.h"

namespace wl {

// Brings x into [0, 100).
void WrapPercent(double& x);
double WrappedPercent(double x);

// Percent of the adjusted cycle per second; 0 when the cycle is not positive.
double PercentPerSecond(const IntersectionTimingRecord& timing, double cycle);
// The intersection's adjusted cycle (s).
double AdjustedCycleSeconds(const IntersectionTimingRecord& timing, double cycle);

// Leading and lagging left turns of approach a and its opposite (percent).
double ShorterLeadingLeft(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                          const IntersectionTimingRecord& timing, int a);
double LongerLeadingLeft(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                         const IntersectionTimingRecord& timing, int a);
double ShorterLaggingLeft(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                          const IntersectionTimingRecord& timing, bool withClearance, int a, double cycle);
double LongerLaggingLeft(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                         const IntersectionTimingRecord& timing, bool withClearance, int a, double cycle);

// Begin of green of b's through movement, or of the leading left turns that
// precede it when both b and its opposite lead; in [0, 100).
double GreenStartOffsetPercent(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                               const IntersectionTimingRecord& timing, bool withClearance, int b, double cycle);
// Begin of b's through movement.
double ThroughStartOffsetPercent(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                                 const IntersectionTimingRecord& timing, bool wrap, int b, double cycle);
// Where b's through band can start: seconds after the origin of the offsets.
double ThroughBandStartSeconds(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                               const IntersectionTimingRecord& timing, int b, double cycle);

double ArterialGreenStartOffset(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                                const IntersectionTimingRecord& timing, double cycle);
// Not wrapped.
double SideStreetGreenStartOffset(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                                  const IntersectionTimingRecord& timing, double cycle);

// Point kinds of FindMovementInRings.
enum RingPointKind { RPStart = 0, RPFlashingDontWalk = 1, RPYellow = 2, RPAllRed = 3 };

// Position (percent from the start of the rings) of movement m of approach k:
// its start, or the start of its FDW, yellow or all-red.
bool FindMovementInRings(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                         const IntersectionTimingRecord& timing, double& position, int movement, int approach,
                         int pointKind, double cycle);
// Ring position of the offset reference point when both streets are split-phased.
double SplitPhaseReferenceOffset(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                                 const IntersectionTimingRecord& timing, double cycle);
// Where the reference point lies in the rings, relative to the begin of the
// arterial through movement.
double ReferencePointRingOffset(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                                const IntersectionTimingRecord& timing, double cycle);

// Default offsets and widths of the band entries of direction d that the
// user has not held. Called for both directions after every timing change.
void RecomputeBandOffsets(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                          IntersectionTimingRecord& timing, int direction, double cycle);
void RecomputeBandWidths(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                         IntersectionTimingRecord& timing, int direction, double cycle);
// Green of movement m of approach k less its lost times (s).
double DefaultBandWidthSeconds(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                               const IntersectionTimingRecord& timing, int movement, int approach, double cycle);

}  // namespace wl
