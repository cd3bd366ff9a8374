#pragma once
// The suspicious-point filter: readings of a trip log whose accelerations,
// or whose speed against the one implied by the positions, exceed the
// user's limits; and their removal as one undoable step.
#include <cstdint>
#include <vector>

namespace wl {

class TTripLog;

#pragma pack(push, 1)
struct TBadPoint {
  int32_t PointIndex = 0;
  float Time = 0;                   // s since the log's start
  float AccelerationSpeeds = 0;     // mph/s; NaN when the readings share their time
  float AccelerationPositions = 0;  // mph/s, the larger end value; NaN likewise
  float SpeedRatio = 0;             // 1 + the larger relative velocity difference
  float SpeedDifference = 0;        // mph; NaN likewise
  float Distance = 0;               // ft from the reference reading
  uint8_t Remove = 0;
  uint8_t Reserved[3] = {};
};
#pragma pack(pop)
static_assert(sizeof(TBadPoint) == 32);
using TBadPointsArray = std::vector<TBadPoint>;

struct TSuspiciousPointLimits {
  double DistanceTolerance = 35;        // ft: shorter segments are never judged
  double MaxAcceleration = 15;          // mph/s, from speeds
  double MaxAccelerationPosition = 20;  // mph/s, from positions and speeds
  double MaxSpeedDifference = 20;       // mph
  int ReferencePoint = 1;               // 1: against the last good reading; 0: the previous one
  // The user's limits (trip-log options).
  static TSuspiciousPointLimits FromOptions();
};

// Every suspicious reading in index order, disabled ones included, each with
// Remove set.
TBadPointsArray FindSuspiciousPoints(const TTripLog& log, const TSuspiciousPointLimits& limits);
// Deletes the readings marked Remove from the log in the document's trip-log
// collection, recording one undo step first; false (nothing recorded) when
// none is marked or the log is not in the collection.
bool RemoveSuspiciousPoints(TTripLog& log, const TBadPointsArray& points);

}  // namespace wl
