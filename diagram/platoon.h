#pragma once
// The platoon-progression model: how traffic moves along an arterial. For
// each travel direction a cyclic flow profile is carried from signal to
// signal: arrivals meet the signal's capacity, a queue forms and discharges,
// departures leave, turning traffic from the cross street joins and the
// platoon disperses on its way to the next signal (Robertson's model). Flows
// are in vehicles per hour at steps of 1/60 of the network cycle. Nothing
// here paints; the drawing walks the same model.
#include "model/diagramform.h"

#include <array>
#include <cstdint>
#include <vector>

namespace wl {

constexpr int MaxFlowSteps = 360;
constexpr int FlowStepsPerCycle = 60;
// Flow rates at steps 1..N of the repeating pattern; element 0 is unused.
using FlowSteps = std::array<int32_t, MaxFlowSteps + 1>;

struct FlowProfile {
  FlowSteps Arrivals{};
  FlowSteps Capacity{};
  FlowSteps Departures{};
};

// Steps of an intersection's own cycle: round(60 x its adjusted-cycle factor).
int IntersectionFlowSteps(const IntersectionTimingRecord& timing);
// The step count that holds whole cycles of both: N itself when w divides it.
int CommonFlowSteps(int n, int w);

// The first red step from which one cycle of arrivals leaves the smallest
// queue behind, that queue, and the most vehicles that arrived while a
// queue lasted.
struct ZeroQueue {
  int Step = 1;
  int64_t Residual = 0;
  int64_t Largest = 0;
};
ZeroQueue FindZeroQueueStep(const FlowProfile& profile, int n);
// Departures from arrivals and capacity, starting where the queue is least.
void ComputeDepartureProfile(FlowProfile& profile, int n);

// What the dispersion of one link needs.
struct DispersionLink {
  double Cycle = 0;             // network cycle (s)
  double Speed = 0;             // mph; 0 or less: no dispersion at all
  double Alpha = 0.35;          // platoon dispersion factor
  double MaximumDistance = 0;   // ft beyond which the platoon is only shifted
  bool operator==(const DispersionLink&) const = default;
};
DispersionLink MakeDispersionLink(const ArterialParmRecord& arterial, double cycle, double speed);
// Robertson's recursion over `distance` feet: a shift of 0.8 of the travel
// time and smoothing factor F = 1 / (1 + alpha x shift).
void DispersePlatoon(const DispersionLink& link, const FlowSteps& input, FlowSteps& output, int n, double distance);

// Density classes against a saturation-flow baseline: 0 not shown (at most
// 4 %), 1 up to 20 %, ... 5 above 80 %.
struct FlowClasses {
  int32_t Thresholds[5] = {};
  int32_t Minimum = 0;
};
FlowClasses MakeFlowClasses(double baseline);
int FlowClassOf(const FlowClasses& classes, int32_t flow);
// Class of a queue's discharge at saturation flow s against baseline S (1..5).
int DischargeClass(double baseline, double saturationFlow);

// The current plan's inputs of one arterial.
struct PlatoonContext {
  const TDiagramForm* Diagram = nullptr;
  int Plan = 0;
  double Cycle = 0;                         // network cycle (s)
  int N = FlowStepsPerCycle;                // steps of the pattern
  const FlowSteps* MainDepartures = nullptr;  // through departures of the direction (right turns on red)
  int ReceivingDirection = -1;              // direction a turning flow joins; -1 none
};
PlatoonContext MakePlatoonContext(const TDiagramForm* diagram);

// Adds the capacity of one movement's green to the profile: lane group
// (0 through, 1 left, 2 right) of the approach, its split and phase movement,
// from the green start g (percent of the adjusted cycle). permitted: a
// permitted left turn (by gaps in the opposing flow) or a right turn on red.
void AddMovementCapacity(const PlatoonContext& c, const IntersectionLink* node, int approach, int laneGroup,
                         double split, const PhaseMovementRecord& movement, double greenStart, bool permitted,
                         int saturationFlow, FlowProfile& profile);
// Capacity of one lane group of an approach at every step. queueOption:
// the flows of the queue's own lane groups (turning shares kept).
void BuildCapacityProfile(const PlatoonContext& c, const IntersectionLink* node, int approach, FlowProfile& profile,
                          bool queueOption, int laneGroup);

// ---- One direction's walk ------------------------------------------------

// Which steps of the pattern a direction shows and how they repeat up the
// diagram: steps First..Last are drawn, Offset steps above the plot bottom,
// every Repeat steps.
struct FlowStepFrame {
  int N = FlowStepsPerCycle;
  int Repeat = FlowStepsPerCycle;
  int Offset = -1;
  int First = 1;
  int Last = FlowStepsPerCycle;
  bool operator==(const FlowStepFrame&) const = default;
};
FlowStepFrame InitialFlowStepFrame(int showFlow, int direction);

// The state of the walk at one intersection.
struct PlatoonStop {
  const IntersectionLink* Node = nullptr;
  const IntersectionLink* Next = nullptr;  // downstream; nullptr at the end
  bool First = false;                    // where the direction enters
  bool StepsGrew = false;                // N grew here (earlier tiles repeat)
  FlowStepFrame Steps;
  FlowProfile Main;                      // through: arrivals here, capacity, departures with turns in
  FlowSteps UpstreamDepartures{};        // what left the previous intersection
  double UpstreamLength = 0;             // ft from the previous intersection
  double UpstreamSpeed = 0;              // mph on that link
  double Length = 0;                     // ft to the next intersection
  double Speed = 0;                      // mph on that link
  DispersionLink Dispersion;             // of the link to the next intersection
};

class PlatoonVisitor {
public:
  virtual ~PlatoonVisitor() = default;
  // At every intersection but the first, before its departures are known:
  // the queue on the link from upstream.
  virtual void queue(const PlatoonContext& /*c*/, int /*direction*/, const PlatoonStop& /*stop*/) {}
  // At every intersection with a next one, the departures known.
  virtual void link(const PlatoonContext& /*c*/, int /*direction*/, const PlatoonStop& /*stop*/) {}
};

// Whether the direction's flow is shown at all.
bool PlatoonDirectionShown(const TDiagramForm& diagram, int direction);
// Walks the direction's intersections in travel order computing the flows.
// Returns false (nothing visited) when the direction is not shown.
bool WalkPlatoonDirection(const TDiagramForm& diagram, int direction, PlatoonVisitor& visitor);

// ---- Queues ---------------------------------------------------------------

// One step of a queue on the link upstream of a stop line, in feet from the
// stop line: its back and the discharge front before and after the step.
struct QueueSlice {
  int Step = 0;                 // 1..N
  double BackBefore = 0, BackAfter = 0;
  double FrontBefore = 0, FrontAfter = 0;
};
// The discharge of a cleared queue: from the stop line at StartStep, to the
// stop line at EndStep, to the queue's back (BackFeet) at ClearStep.
struct QueueDischarge {
  double StartStep = 0;
  double EndStep = 0;
  double ClearStep = 0;
  double BackFeet = 0;
};
struct QueueGeometry {
  int LaneGroup = -1;           // the group shown; -1 nothing
  int DischargeClass = 5;
  std::vector<QueueSlice> Slices;
  std::vector<QueueDischarge> Discharges;
};
// The queue shown at a stop: lane group, slices and discharges.
// feetPerFlowStep converts a count in flow-rate steps into feet of one lane
// (vehicle length x step seconds / 3600).
QueueGeometry ComputeLinkQueue(const PlatoonContext& c, const TDiagramForm& diagram, int direction,
                               const PlatoonStop& stop, double feetPerFlowStep, double baseline);

// The saturation-flow baseline of the density classes at a stop.
double FlowBaseline(const TDiagramForm& diagram, int direction, const IntersectionLink* node);

}  // namespace wl
