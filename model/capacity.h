#pragma once
// Saturation flows and capacities of the lane groups of an approach, in the
// manner of the saturation-flow model of the Highway Capacity Manual 2000
// (chapter 16, with its permitted left-turn procedure), and the cycle length
// that gives a target critical volume-to-capacity ratio. Everything works on
// one intersection in one timing plan; the cycle is the network cycle of that
// plan (seconds), the intersection's adjusted-cycle factor is applied here.
#include "model/arterial.h"
#include "model/intersection.h"
#include "platform/numeric.h"

#include <algorithm>
#include <array>

namespace wl {

class TDiagramForm;

// Per lane group: through, left, right.
using LaneGroupValues = std::array<int, LaneGroupCount>;

// Lanes and volumes (veh/h) of an approach's lane groups, after shared
// turning lanes have joined the through group.
struct LaneGroupAssignment {
  LaneGroupValues Lanes{};
  LaneGroupValues Volumes{};
  int TotalLanes() const { return Lanes[0] + Lanes[1] + Lanes[2]; }
};

// Flows are whole vehicles per hour, rounded half to even. A value that is
// not a number (a damaged multiplier or width) or not positive is no flow;
// the largest keeps sums of a few flows inside an int.
inline constexpr double LargestFlow = 1.0e8;
inline int RoundFlow(double x) { return x > 0 ? Round<int>(std::min(x, LargestFlow)) : 0; }

// round(volume x multiplier) of turning movement m of an approach, the
// volume every capacity calculation uses.
int AdjustedVolume(const IntersectionTimingRecord& timing, int approach, int movement);

LaneGroupAssignment AssignLanesToGroups(const IntersectionRecord& intersection, const IntersectionTimingRecord& timing,
                                        int approach);
void AssignLanesToGroups(const IntersectionRecord& intersection, const IntersectionTimingRecord& timing, int approach,
                         LaneGroupValues& lanes, LaneGroupValues& volumes);

// Adjustment factors of lane group m of approach k.
double LaneWidthAdjustment(const IntersectionRecord& intersection, int approach, int group);
double HeavyVehicleAdjustment(const IntersectionTimingRecord& timing, int approach, int group);
double GradeAdjustment(const IntersectionRecord& intersection, int approach, int group);
double ParkingAdjustment(const IntersectionRecord& intersection, const IntersectionTimingRecord& timing, int approach,
                         const LaneGroupValues& lanes, int group);
double BusBlockageAdjustment(const IntersectionTimingRecord& timing, int approach, const LaneGroupValues& lanes,
                             int group);
double AreaTypeAdjustment(const IntersectionRecord& intersection, int approach, int group);
double LaneUtilizationAdjustment(const IntersectionTimingRecord& timing, int approach, const LaneGroupValues& lanes,
                                 int group);
// Share of turning movement `movement` in lane group `group`.
double TurnProportion(const IntersectionTimingRecord& timing, int approach, const LaneGroupAssignment& groups,
                      int movement, int group);
double RightTurnAdjustment(const IntersectionTimingRecord& timing, int approach, const LaneGroupAssignment& groups,
                           int group);

// Through-car equivalents of a permitted left turn facing vo veh/h.
double PermittedLeftEquivalence(bool exclusive, double opposingFlow);

// Everything the left-turn factors need of one approach.
struct CapacityContext {
  const ArterialParmRecord& Arterial;
  const IntersectionRecord& Intersection;
  const IntersectionTimingRecord& Timing;
  double Cycle;                      // network cycle (s)
  int Approach;
  LaneGroupAssignment Subject;       // approach k
  LaneGroupAssignment Opposing;      // OppositeApproach[k]
  bool ProtectedMode = false;        // every protected left taken as protected only
};

// The permitted left-turn factor of lane group m; deFacto is set when a
// shared lane works as a de facto left-turn lane.
double PermittedLeftTurnAdjustment(const CapacityContext& c, bool shared, double leftProportion, int group,
                                   bool& deFacto);
double LeftTurnAdjustment(const CapacityContext& c, int group, bool& deFacto);

// The time markers of the permitted procedure (s).
struct PermittedGreen {
  double g = 0;   // effective green of the permitted phase
  double gf = 0;  // before the first left turn blocks
  double gq = 0;  // while the opposing queue clears
};
// For protected-plus-permitted phasing whose permitted part follows the
// protected one: the markers are measured from the start of green.
void SplitProtectedPermittedGreen(const IntersectionTimingRecord& timing, int approach, double G, double lostTime,
                                  PermittedGreen& green);

// Saturation flow (veh/h) of each lane group of approach k. protectedMode
// takes every protected left turn as protected only (platoon model);
// without keepShares the turning traffic that shares the through lanes takes
// its part of the through group's flow along.
struct SaturationFlows {
  LaneGroupValues Flows{};
  LaneGroupAssignment Groups;        // lanes and volumes the flows were computed for
};
SaturationFlows ComputeSaturationFlows(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                                       const IntersectionTimingRecord& timing, double cycle, int approach,
                                       bool keepShares, bool protectedMode);
// The same for an intersection of a diagram window in the current plan.
SaturationFlows ComputeSaturationFlows(const TDiagramForm* window, const TIntersectionParameters& intersection,
                                       const IntersectionTimingRecord& timing, int approach, bool keepShares,
                                       bool protectedMode);

// Cycle length (s of the network cycle) at which the critical flow ratios
// give the volume-to-capacity ratio X; -1 when none can.
double CycleLengthAtCriticalVC(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                               const IntersectionTimingRecord& timing, double cycle, double X);
double CycleLengthAtCriticalVC(const TDiagramForm* window, const TIntersectionParameters& intersection,
                               const IntersectionTimingRecord& timing, double X);

}  // namespace wl
