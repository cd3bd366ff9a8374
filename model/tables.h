#pragma once
// Enumerations and lookup tables shared by every timing calculation. The
// enumerations are stored as single bytes in the records, so they are plain
// byte-sized enums that compare freely with the stored values.
#include <cstdint>

namespace wl {

// Approaches: 0 and 1 are the arterial's forward and reverse directions (a
// travel direction is identified with the approach of the same index), 2 and
// 3 the cross street.
constexpr int ApproachCount = 4;
// Phase movements of an approach.
enum MovementIndex : uint8_t { MVThrough = 0, MVLeft = 1, MVLagLeft = 2, MVPedestrian = 3 };
constexpr int MovementCount = 4;
// Turning movements and lane groups of an approach.
enum LaneGroupIndex : uint8_t { LGThrough = 0, LGLeft = 1, LGRight = 2 };
constexpr int LaneGroupCount = 3;

enum BandActionIndex : uint8_t {
  BAContinue = 0,
  BAStart = 1,
  BAStop = 2,
  BATaper = 3,
  BATaperStart = 4,
  BAClip = 5,
  BAClipOrStart = 6,
  BAClipAndStart = 7,
};
constexpr int BandActionCount = 8;
inline constexpr const char* BandActionCaptions[BandActionCount] = {
    "Continue", "Start", "Stop", "Taper", "Taper/Start", "Clip", "Clip/Start", "Clip & Start"};

// What is selected in a diagram window or the network window.
enum SelectionStateIndex : uint8_t { SSNothing = 0, SSDiagram = 1, SSIntersection = 2, SSAnnotation = 3 };

// Protected left-turn phase of an approach.
enum LeftTurnPhasing : uint8_t {
  LTPNone = 0,
  LTPLead = 1,
  LTPLag = 2,
  LTPLeadLag = 3,
  LTPSplitLead = 4,
  LTPSplitLag = 5,
};
inline constexpr const char* LeftTurnPhasingCaptions[6] = {"None",      "Lead",       "Lag",
                                                           "Lead+Lag", "Split-Lead", "Split-Lag"};

// Protected pedestrian phase of a street.
enum PedestrianPhasing : uint8_t { PPNone = 0, PPLead = 1, PPLag = 2 };
inline constexpr const char* PedestrianPhasingCaptions[3] = {"None", "Lead", "Lag"};

enum OffsetReferencePoint : uint8_t {
  ORPFirstThroughStart = 0,
  ORPSecondThroughStart = 1,
  ORPArterialPhaseStart = 2,
  ORPLastThroughYellow = 3,
  ORPFirstThroughYellow = 4,
  ORPArterialPhaseYellow = 5,
  ORPLastThroughFDW = 6,
  ORPFirstThroughFDW = 7,
  ORPArterialPhaseFDW = 8,
};
constexpr int OffsetReferencePointCount = 9;
inline constexpr const char* OffsetReferencePointCaptions[OffsetReferencePointCount] = {
    "Start of first through movement",      "Start of second through movement",
    "Start of arterial phase",              "Start of last through movement yellow",
    "Start of first through movement yellow", "Start of arterial phase yellow",
    "Start of last through movement FDW",   "Start of first through movement FDW",
    "Start of arterial phase FDW"};

// The intersection's adjusted cycle is the network cycle times its factor.
enum AdjustedCycleIndex : uint8_t {
  ACFull = 0,
  ACHalf = 1,
  ACDouble = 2,
  ACTwoThirds = 3,
  ACThreeHalves = 4,
  ACOneThird = 5,
  ACTriple = 6,
};
constexpr int AdjustedCycleCount = 7;
inline constexpr double AdjustedCycleFactors[AdjustedCycleCount] = {1.0, 1.0 / 2, 2.0, 2.0 / 3, 3.0 / 2, 1.0 / 3, 3.0};
inline constexpr const char* AdjustedCycleCaptions[AdjustedCycleCount] = {
    "Full", "Half", "Double", "Two-thirds", "Three-halves", "One-third", "Triple"};
// A stored index outside the table (a damaged file) counts as Full.
inline double AdjustedCycleFactor(int index) {
  return index >= 0 && index < AdjustedCycleCount ? AdjustedCycleFactors[index] : 1.0;
}

// One-way designation: 0 or 1 names the arterial direction (approach) that
// carries no traffic; 2 is two-way.
constexpr uint8_t TwoWay = 2;

// Bit d set: the signal controls only travel direction d (empty: both ways).
constexpr uint8_t ExclusiveForward = 1u << 0;
constexpr uint8_t ExclusiveReverse = 1u << 1;

enum LinkKind : uint8_t { LKEverything = 0, LKAllTimings = 1, LKOffsetsOnly = 2 };
constexpr int LinkKindCount = 3;
inline constexpr const char* LinkKindCaptions[LinkKindCount] = {"Everything", "All Timings", "Offsets Only"};

enum MovementDesignation : uint8_t { MDControlled = 0, MDAbsent = 1, MDUncontrolled = 2 };

// Orientation codes of the forward direction; 0 to 3 name no compass
// direction. Shown with "bound" appended.
enum OrientationCode : uint8_t {
  ORRight = 0,
  ORLeft = 1,
  ORInto = 2,
  OROutOf = 3,
  ORNorth = 4,
  ORSouth = 5,
  OREast = 6,
  ORWest = 7,
};
inline constexpr const char* OrientationNames[8] = {"Right", "Left",  "Into", "OutOf",
                                                    "North", "South", "East", "West"};
inline bool IsCompassOrientation(int code) { return code >= ORNorth && code <= ORWest; }
inline constexpr uint8_t OppositeOrientation[8] = {1, 0, 3, 2, 5, 4, 7, 6};

inline constexpr uint8_t OppositeApproach[ApproachCount] = {1, 0, 3, 2};
// For a travel direction of the arterial: the cross-street approach whose
// left turn joins it (its opposite approach's right turn joins it too).
inline constexpr uint8_t TurnFeedApproach[ApproachCount] = {3, 2, 0, 1};
// The approach of the same street whose record holds the street's pedestrian phase.
inline constexpr uint8_t PedestrianPhaseApproach[ApproachCount] = {0, 0, 2, 2};
// Default phase numbers by approach: through, left, lagging left, pedestrian.
inline constexpr uint16_t DefaultPhaseNumbers[ApproachCount][MovementCount] = {
    {2, 5, 13, 10}, {6, 1, 9, 10}, {4, 7, 15, 12}, {8, 3, 11, 12}};

// Feet into feet, yards, miles, meters, kilometers.
constexpr int UnitCount = 5;
inline constexpr double DistanceUnitFactors[UnitCount] = {1.0, 1.0 / 3, 1.0 / 5280, 0.3048, 0.0003048};
// Miles per hour into f/s, y/s, mph, m/s, kph.
inline constexpr double SpeedUnitFactors[UnitCount] = {22.0 / 15, 22.0 / 45, 1.0, 0.44704, 1.609344};
constexpr int SpeedUnitMph = 2;
// A unit index outside the tables (a damaged setting) reads as the held unit.
inline double DistanceUnitFactor(int unit) { return unit >= 0 && unit < UnitCount ? DistanceUnitFactors[unit] : 1.0; }
inline double SpeedUnitFactor(int unit) { return unit >= 0 && unit < UnitCount ? SpeedUnitFactors[unit] : 1.0; }

// An unset layout coordinate.
constexpr float UnsetCoordinate = 2.0e33f;

// Direction word (index into OrientationNames) of approach a at orientation
// code c: entry [c * 4 + a]. Codes 8 to 15 repeat codes 0 to 7. For every code
// approach 0 travels the code's own direction and approach 1 its opposite.
inline constexpr uint8_t ApproachNameIndex[64] = {
    0, 1, 3, 2,  1, 0, 2, 3,  2, 3, 0, 1,  3, 2, 1, 0,   // Right, Left, Into, OutOf
    4, 5, 7, 6,  5, 4, 6, 7,  6, 7, 4, 5,  7, 6, 5, 4,   // North, South, East, West
    0, 1, 3, 2,  1, 0, 2, 3,  2, 3, 0, 1,  3, 2, 1, 0,
    4, 5, 7, 6,  5, 4, 6, 7,  6, 7, 4, 5,  7, 6, 5, 4,
};
// Direction word of approach a at an orientation code; any stored byte is safe.
inline int ApproachDirectionName(int orientation, int approach) {
  return ApproachNameIndex[(orientation & 7) * 4 + (approach & 3)];
}

// ApproachMapping[h][t - 4][s - 4]: the approach of an intersection whose
// forward orientation is t that travels the same compass direction as
// approach h of an intersection whose forward orientation is s.
inline constexpr uint8_t ApproachMapping[ApproachCount][4][4] = {
    // h = 0; t = North, South, East, West; within each, s = North, South, East, West
    {{0, 1, 3, 2}, {1, 0, 2, 3}, {2, 3, 0, 1}, {3, 2, 1, 0}},
    {{1, 0, 2, 3}, {0, 1, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1}},
    {{2, 3, 0, 1}, {3, 2, 1, 0}, {1, 0, 2, 3}, {0, 1, 3, 2}},
    {{3, 2, 1, 0}, {2, 3, 0, 1}, {0, 1, 3, 2}, {1, 0, 2, 3}},
};
// The mapped approach when both orientations are compass codes, else h itself.
inline int MapApproach(int h, int targetOrientation, int sourceOrientation) {
  if (h < 0 || h >= ApproachCount || !IsCompassOrientation(targetOrientation) ||
      !IsCompassOrientation(sourceOrientation))
    return h;
  return ApproachMapping[h][targetOrientation - ORNorth][sourceOrientation - ORNorth];
}

}  // namespace wl
