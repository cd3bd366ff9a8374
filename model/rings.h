#pragma once
// Splits, dual rings and clearances of one intersection in one timing plan.
// Splits are percent of the intersection's adjusted cycle, the network cycle
// C (passed by the caller) times the adjusted-cycle factor.
#include "model/arterial.h"
#include "model/intersection.h"

#include <QRect>
#include <QString>
#include <cstdint>
#include <vector>

namespace wl {

class TDiagramForm;
struct IntersectionLink;

#pragma pack(push, 1)
// One element of a ring sequence (12 bytes).
struct MovementSequenceElement {
  uint8_t Approach;
  uint8_t Movement;       // 0 through, 1 left, 2 lagging left, 3 pedestrian
  uint8_t Kind;           // MSPhase, MSConcurrentLeft or MSFiller
  uint8_t Spare;
  float Split;            // percent of the adjusted cycle
  float Spare2;
};
static_assert(sizeof(MovementSequenceElement) == 12);
#pragma pack(pop)

enum MovementSequenceKind : uint8_t {
  MSPhase = 0,
  // A left turn that runs beside the opposite approach's left turn of the
  // same lead or lag position.
  MSConcurrentLeft = 1,
  // Unused ring time.
  MSFiller = 2,
};

using SequenceOfMovements = std::vector<MovementSequenceElement>;

// The two rings of a street from CollectRingSplits.
struct RingSplits {
  QString ShorterText, LongerText;   // " #2 + #5" ...
  double ShorterTotal = 0, LongerTotal = 0;
};

// Tolerance of split comparisons, 6 x 10^-(d + 1) with d the split decimals.
double SplitTolerance();

MovementDesignation ClassifyMovement(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                                     const IntersectionTimingRecord& timing, int movement, int approach);

// The ring of approach k's through movement in time order.
SequenceOfMovements BuildApproachMovementSequence(const ArterialParmRecord& arterial,
                                                  const IntersectionRecord& intersection,
                                                  const IntersectionTimingRecord& timing, int approach);
// sequence(b) followed by sequence(a), or both merged by phase number when
// both streets are split-phased. boundary: the last element of the part of b
// (-1 when that part is empty).
SequenceOfMovements BuildRingMovementSequence(const ArterialParmRecord& arterial,
                                              const IntersectionRecord& intersection,
                                              const IntersectionTimingRecord& timing, int& boundary, int a, int b);

int PickRingOneApproach(const IntersectionRecord& intersection, const IntersectionTimingRecord& timing, int a);
void PickRingOneApproaches(const IntersectionRecord& intersection, const IntersectionTimingRecord& timing,
                           int& first, int& second);

bool IsSplitPhasedBothStreets(const IntersectionTimingRecord& timing);
// 1 both approach a and its opposite lead; 2 both lag; 3 one leads and the
// other lags; 0 otherwise.
int LeftTurnPhasingPattern(const IntersectionTimingRecord& timing, int a);
// Sum of the splits of k's ring whose held flag equals held.
double SumSplitsInSubRing(const IntersectionTimingRecord& timing, int k, bool held);
double UnusedRingTimePercent(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                             const IntersectionTimingRecord& timing, int k);
double SideStreetSharePercent(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                              const IntersectionTimingRecord& timing);

RingSplits CollectRingSplits(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                             const IntersectionTimingRecord& timing, int a);
// Whether the longer rings of both streets (and with the preference also the
// shorter ones) add up to the cycle; report gets one line per ring checked.
bool CheckSplitsAddUp(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                      const IntersectionTimingRecord& timing, QString& report, double cycle);
// True when every present movement's split is held; someHeld when some but not all are.
bool CheckSplitsHeldFixed(const IntersectionTimingRecord& timing, bool& someHeld);

// Minimum cycle (seconds of the network cycle) that the clearances and
// minimum splits allow; heldMinimum counts held splits at their seconds.
double ComputeMinimumCycleLength(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                                 const IntersectionTimingRecord& timing, double cycle, double& heldMinimum);

// Yellow + all-red (with an FDW reference point FDW + yellow + all-red) of
// the through movements of k and its opposite, the larger or the smaller.
double ThroughClearanceSeconds(const IntersectionRecord& intersection, int k, bool larger);

// A boundary between two intervals of a ring in the dual-ring picture, in
// the picture's pixels: the picture records them while it draws, the
// intersection editor lets the user drag them.
struct MovementHotSpot {
  QRect Rect;              // clearance at the end of the interval
  uint8_t RingApproach;    // ring approach on the element's street
  uint8_t OtherApproach;   // ring approach on the other street
  uint8_t Approach;        // of the interval
  uint8_t Movement;        // 0 through, 1 left, 2 lagging left, 3 pedestrian
  uint8_t Kind;            // 0 within a street, 1 next to a pedestrian interval, 2 barrier
};
using TMovementHotSpotsArray = std::vector<MovementHotSpot>;

bool IsMovementInUse(TDiagramForm* window, IntersectionLink* node, const IntersectionRecord& intersection,
                     int movement, int approach, const IntersectionTimingRecord& timing);
// Whether t seconds fit the movement's split (true when t <= 0 or the
// movement is not in use).
bool IsClearanceWithinSplit(TDiagramForm* window, IntersectionLink* node, const IntersectionRecord& intersection,
                            double t, int movement, int approach, const IntersectionTimingRecord& timing,
                            double cycle);

// A lagging left turn facing traffic that may turn left on the green ball.
bool HasYellowTrapRisk(const IntersectionRecord& intersection, const IntersectionTimingRecord& timing, int a);

}  // namespace wl
