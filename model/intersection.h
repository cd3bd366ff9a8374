#pragma once
// One signalised intersection: its fixed record, one timing record per
// network timing plan and its GPS position measurements. The records are
// written byte for byte into diagram files, onto the clipboard and into undo
// streams, so their layout is a file format.
#include "model/network.h"
#include "model/tables.h"
#include "platform/shortstring.h"

#include <QString>
#include <cstdint>
#include <cstring>
#include <vector>

namespace wl {

struct ArterialParmRecord;

#pragma pack(push, 1)

// Timing of one phase movement (32 bytes).
struct PhaseMovementRecord {
  float MinimumSplit;        // s
  float FlashingDontWalk;    // FDW, s
  float Yellow;              // s
  float AllRed;              // s
  float StartUpLostTime;     // s
  float ClearanceLostTime;   // s
  uint16_t PhaseNumber;
  uint16_t Reserved26;
  float Walk;                // s
};
static_assert(sizeof(PhaseMovementRecord) == 32);

// One lane group of an approach (16 bytes).
struct LaneGroupRecord {
  uint16_t IdealSaturationFlow;  // veh/h per lane
  uint16_t Lanes;                // exclusive lanes
  float LaneWidth;               // ft
  float Grade;                   // percent
  uint8_t SharedWithThrough;     // left and right groups
  uint8_t Parking;
  uint8_t CentralBusinessDistrict;
  uint8_t Reserved15;
};
static_assert(sizeof(LaneGroupRecord) == 16);

// One approach of the intersection record (186 bytes).
struct ApproachRecord {
  uint8_t PermittedLeft;         // left turn permitted on the green ball
  uint8_t RightTurnOnRed;
  uint8_t QueueLaneGroup;        // 0 to 3, arterial approaches only
  uint8_t Reserved3;
  float DesignSpeedPlan0;        // mph, copied from plan 0 just before writing
  uint16_t DownstreamSaturationFlow;  // veh/h, arterial approaches only
  PhaseMovementRecord Movements[MovementCount];  // through, left, lagging left, pedestrian
  LaneGroupRecord LaneGroups[LaneGroupCount];    // through, left, right
};
static_assert(sizeof(ApproachRecord) == 186);

// Per link kind: the next member of this intersection's link ring, both
// 1-based; naming the intersection itself means not linked.
struct LinkSlot {
  uint16_t Artery;
  uint16_t Intersection;
  bool operator==(const LinkSlot&) const = default;
};
static_assert(sizeof(LinkSlot) == 4);

// The timing-plan independent data of an intersection (stored, 924 bytes).
struct IntersectionRecord {
  ShortString<63> Name;          // cross-street name
  ShortString<63> Notes;
  int32_t IDNumber;              // 0 = none
  uint8_t Orientation;           // forward direction here; 0 = as the arterial
  uint8_t OffsetReferencePoint;
  uint8_t OffsetReferencesCrossStreet;
  uint8_t ExclusiveDirections;   // bit d: the signal controls only direction d
  float Distance;                // ft from the previous intersection
  float LayoutX;                 // network units; UnsetCoordinate when unplaced
  float LayoutY;
  uint8_t SectionBoundary;       // ends a section of the optimiser's selected-sections mode
  uint8_t CurveShape[19];        // the network window's curve at this node
  LinkSlot LinkSlots[LinkKindCount];
  ApproachRecord Approaches[ApproachCount];
};
static_assert(sizeof(IntersectionRecord) == 924);

// The two curve handles of the link drawing, held at the start of the
// curve-shape bytes: x and y (network units) from the node toward the next
// and toward the previous intersection; (0, 0) starts the curve straight.
struct CurveHandles {
  float NextX = 0, NextY = 0, PreviousX = 0, PreviousY = 0;
  // As seen from an arterial running the other way.
  CurveHandles swapped() const { return {PreviousX, PreviousY, NextX, NextY}; }
  bool operator==(const CurveHandles&) const = default;
};
static_assert(sizeof(CurveHandles) <= sizeof(IntersectionRecord::CurveShape));
inline CurveHandles GetCurveHandles(const IntersectionRecord& r) {
  CurveHandles h;
  std::memcpy(&h, r.CurveShape, sizeof h);
  return h;
}
inline void SetCurveHandles(IntersectionRecord& r, const CurveHandles& h) { std::memcpy(r.CurveShape, &h, sizeof h); }

// Split of one phase movement (6 bytes).
struct SplitEntry {
  float Split;                   // percent of the adjusted cycle
  uint8_t Held;                  // split time held fixed when the cycle changes
  uint8_t Reserved5;
};
static_assert(sizeof(SplitEntry) == 6);

// Volumes of one turning movement (30 bytes).
struct MovementVolumeRecord {
  uint16_t Volume;               // veh/h
  uint16_t ConflictingPedestrians;  // ped/h, read on the right turn
  float VolumeMultiplier;
  float PeakHourFactor;
  float HeavyVehicles;           // percent
  float ParkingManoeuvres;       // per hour
  float LaneUtilization;         // used when not computed
  float BusesStopping;           // per hour
  uint8_t LaneUtilizationComputed;
  uint8_t Reserved29;
};
static_assert(sizeof(MovementVolumeRecord) == 30);

// Timing of one approach in one plan (126 bytes).
struct ApproachTimingRecord {
  uint8_t LeftTurnPhasing;
  uint8_t PedestrianPhasing;     // of the street; approaches 0 and 2 are authoritative
  uint8_t LeftTurnSequenceHeld;  // held fixed when optimising (arterial approaches)
  uint8_t Reserved3;
  float DesignSpeed;             // mph toward the next intersection
  float PostedSpeed;             // mph
  SplitEntry Splits[MovementCount];              // through, left, lagging left, pedestrian
  MovementVolumeRecord Volumes[LaneGroupCount];  // through, left, right
};
static_assert(sizeof(ApproachTimingRecord) == 126);

// One band source of a travel direction (11 bytes).
struct BandEntry {
  float Offset;                  // percent of the adjusted cycle
  float Width;                   // s
  uint8_t Action;                // BandActionIndex
  uint8_t OffsetHeld;            // not recomputed
  uint8_t WidthHeld;
};
static_assert(sizeof(BandEntry) == 11);

// Band sources of one travel direction: through, left turns in, lagging
// left turns in, right turns in (44 bytes).
struct DirectionBandBlock {
  BandEntry Bands[4];
};
static_assert(sizeof(DirectionBandBlock) == 44);

// One intersection in one network timing plan (stored, 599 bytes).
struct IntersectionTimingRecord {
  float Offset;                  // percent of the adjusted cycle, [0, 100)
  uint8_t AdjustedCycle;         // AdjustedCycleIndex
  uint8_t OffsetLocked;
  uint8_t OneWayDesignation;     // local; 2 two-way
  ApproachTimingRecord Approaches[ApproachCount];
  DirectionBandBlock Directions[2];  // forward, reverse
};
static_assert(sizeof(IntersectionTimingRecord) == 599);

// One GPS position measurement (stored, 56 bytes). NaN = unset.
struct GPSPositionMeasurement {
  ShortString<31> Name;
  double Latitude;               // radians
  double Longitude;              // radians
  double Height;                 // metres
};
static_assert(sizeof(GPSPositionMeasurement) == 56);

#pragma pack(pop)

using TIntersectionTimingArray = std::vector<IntersectionTimingRecord>;
using TGPSPositionMeasurementArray = std::vector<GPSPositionMeasurement>;

// One signalised intersection. Owned by its IntersectionLink.
class TIntersectionParameters {
public:
  // An empty intersection: zeroed record, no timing records (for readers
  // that fill everything themselves).
  TIntersectionParameters();
  // A new intersection with the defaults of the preferences and of its
  // arterial, one timing record per plan.
  TIntersectionParameters(const TNetworkTimingPlanRecordArray& plans, int intersectionNumber,
                          uint16_t arterialNumber, const ArterialParmRecord& arterial);

  IntersectionRecord Record;
  TIntersectionTimingArray Timings;        // element i belongs to plan i
  TGPSPositionMeasurementArray Measurements;

  // Timing record of a plan, nullptr when the plan has none.
  IntersectionTimingRecord* Timing(int plan);
  const IntersectionTimingRecord* Timing(int plan) const;
};

// The label used for an intersection in every list, message and report: the
// name, followed by " (#%d)" with the ID when it is positive.
QString IntersectionDisplayName(const TIntersectionParameters& intersection);
QString IntersectionDisplayName(const IntersectionRecord& record);

// Whether a measurement's latitude and longitude (and for averaging its
// height) are set.
bool MeasurementHasPosition(const GPSPositionMeasurement& m);
bool MeasurementHasHeight(const GPSPositionMeasurement& m);

// Left-turn phasing tests shared by the timing calculations.
inline bool PhasingLeads(int phasing) {
  return phasing == LTPLead || phasing == LTPLeadLag || phasing == LTPSplitLead;
}
inline bool PhasingLags(int phasing) {
  return phasing == LTPLag || phasing == LTPLeadLag || phasing == LTPSplitLag;
}
inline bool PhasingIsSplit(int phasing) { return phasing == LTPSplitLead || phasing == LTPSplitLag; }

}  // namespace wl
