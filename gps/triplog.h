#pragma once
// A trip log: one GPS run of a vehicle (readings of time, position, speed
// and heading) with its descriptive header, note, applicable timing plans
// and signature state.
#include "gps/tripsignature.h"
#include "model/applicableplans.h"
#include "platform/bytestream.h"
#include "platform/shortstring.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace wl {

enum TTripLogType : uint8_t { TTNeither, TTBefore, TTAfter, TTAtypical };
enum TSignatureState : uint8_t { DSUnsigned, DSInvalid, DSValid };

// Where a log came from; odd codes from 3 on cannot be verified.
enum TTripLogOrigin : uint8_t {
  TORecorded = 0,
  TODownloaded = 1,
  TOTextVerified = 2,
  TOTextUnverifiable = 3,
  TOShapeVerified = 4,
  TOShapeUnverifiable = 5,
  TOKMLVerified = 6,
  TOKMLUnverifiable = 7,
  TOGPXVerified = 8,
  TOGPXUnverifiable = 9,
  TONMEAVerified = 10,
  TONMEAUnverifiable = 11,
};

// Header Flags bits.
enum : uint8_t { TLFOwnColor = 1 << 0, TLFOwnLineWidth = 1 << 1 };

constexpr float DefaultTripLineWidth = 0.015f;  // inches

#pragma pack(push, 1)
struct TTripLogHeader {
  ShortString<63> Name;
  double StartTime = 0.0;       // UTC; time zero of the points
  double CycleStartTime = 0.0;  // of the plan current when the log was made
  double RefLongitude = 0.0;    // radians
  double RefLatitude = 0.0;     // radians
  double RefAltitude = 0.0;     // metres
  uint8_t Applicability = 0;    // 0 no plan, 1 all plans, 2 the plans in Plans
  uint8_t TripType = 0;         // TTripLogType
  uint8_t Origin = 0;           // TTripLogOrigin
  uint8_t Flags = 0;
  int32_t Color = 0;
  float TimeShift = 0.0f;       // seconds added where drawn on diagrams
  uint8_t Period = 0;           // 0-20
  uint8_t Reserved117[2] = {};
  uint8_t OwnCycleStart = 0;
  double OwnCycleStartTime = 0.0;
  uint8_t Signature[24] = {};   // all zero = unsigned
  float LineWidth = DefaultTripLineWidth;
};
static_assert(sizeof(TTripLogHeader) == 156);

// Offsets from the header's reference position and start time.
struct TTripLogPoint {
  float Time = 0.0f;       // days; negative = disabled
  float Longitude = 0.0f;  // radians
  float Latitude = 0.0f;   // radians
  float Altitude = 0.0f;   // metres
  float Speed = 0.0f;      // m/s
  float Heading = 0.0f;    // radians clockwise from north
};
static_assert(sizeof(TTripLogPoint) == 24);

struct TTripChunkHeader {
  uint8_t Kind = 2;
  uint8_t Id = 0;
  uint16_t A = 0;
  uint32_t B = 0;
};
static_assert(sizeof(TTripChunkHeader) == 8);

// The fixed record of diagram files of versions 11 to 13.
struct TTripLogOldRecord {
  ShortString<63> Name;
  double StartTime = 0.0;
  double CycleStartTime = 0.0;
  double RefLongitude = 0.0;
  double RefLatitude = 0.0;
  double RefAltitude = 0.0;
  uint8_t Applies = 0;
  uint8_t TripType = 0;
  uint8_t OwnColor = 0;
  uint8_t Origin = 0;
  int32_t Color = 0;
  float TimeShift = 0.0f;
  uint8_t Reserved116[8] = {};
};
static_assert(sizeof(TTripLogOldRecord) == 124);
#pragma pack(pop)

constexpr uint8_t TripChunkKind = 2;
enum : uint8_t { TCHeader = 0, TCPoints = 1, TCPlans = 2, TCNote = 3 };

// A point is disabled (and enabled again) by t -> -2^-126 - t.
bool IsTripTimeEnabled(float time);
float ToggledTripTime(float time);

QString TripLogTypeText(int type);
QString TripLogPeriodText(int period);
QString TripLogOriginText(int origin);

// Below 0.45 m/s.
inline bool IsNearlyStopped(double speed) { return speed < 0.45; }

class TTripLog;

// What a trip log tells the windows that show it. The windows install their
// parts; every call does nothing until then.
struct TTripLogViewHooks {
  std::function<void(TTripLog* log, bool showRow)> AddListRow;
  std::function<void(TTripLog* log)> RefreshListRow;
  std::function<void(TTripLog* log, const void* sender, bool removed)> NotifyChanged;
  std::function<void(TTripLog* log)> RefreshPlotWindows;
};
TTripLogViewHooks& TripLogViewHooks();

class TTripLog {
public:
  using TTripLogPointArray = std::vector<TTripLogPoint>;
  using TTripLogPointIndexArray = std::vector<int>;

  TTripLog();
  ~TTripLog();
  TTripLog(const TTripLog&) = delete;
  TTripLog& operator=(const TTripLog&) = delete;

  TTripLogHeader Header;
  QString Note;
  TTripLogPointArray Points;
  TApplicableTimingPlans Plans;
  double LocalRadius = 0.0;     // metres from the Earth's centre to the reference position
  double CosRefLatitude = 1.0;
  bool Checked = false;
  TSignatureState SignatureState = DSUnsigned;
  TTripLogPointIndexArray HighlightedPoints;

  // Header zeroed, applying to the current timing plan, with its cycle start.
  void ClearHeader();

  int EnabledPointCount();
  void MarkPointsChanged() { pointsChanged_ = true; }
  void AddPoint(const TTripLogPoint& point);
  void GetPointLatLong(int i, double& latitude, bool inDegrees, double& longitude) const;
  // latitude, longitude (rad), altitude (m), speed (m/s), heading (rad), time (s on the cycle clock)
  void GetPointState(int i, std::array<double, 6>& state) const;

  // Seconds between consecutive enabled points from the first enabled point
  // at or after `from` to the last at or before `to`, counting only steps
  // whose ends both move at 0.2 m/s or more.
  double MovingTime(int from, int to) const;

  void RemoveNonIncreasingPoints();
  void Recalculate(bool verifySignature, bool showRow);

  double CycleStartTime() const;
  bool IsTrustworthy() const;
  QString DisplayName() const;
  uint32_t DisplayColor() const;
  bool AppliesToTimingPlan(int plan) const;
  void SetAppliesToTimingPlan(int plan, bool applies);

  QString StartTimeText(bool longForm) const;
  QString DurationText() const;
  QString NoteAsHtml() const;
  // The balloon hint of point i; Text is empty for an index outside the log.
  void PointHint(int i, QString& title, QString& text) const;

  void RefreshListRow();
  void NotifyChanged(const void* sender = nullptr, bool removed = false);
  void RefreshPlotWindows();

  // False (signature zeroed) when there is no signing key.
  bool ComputeSignature(TTripSignature& signature) const;
  bool SignatureIsZero() const;

  // Chunk form: header, points, plans when any, note. Nothing for a log with
  // neither points nor start time.
  void WriteChunks(ByteWriter& writer);
  // Reads one log from a chunk head on; leaves the reader at the first head
  // that does not belong to it. Throws StreamError on damaged data.
  void ReadChunks(ByteReader& reader, int fileVersion);
  // The fixed record of diagram files of versions 11 to 13, with its points.
  // False when nothing was written.
  bool WriteOldRecord(ByteWriter& writer, int currentPlan);
  void ReadOldRecord(ByteReader& reader, int fileVersion, int plan);

  // Whether the log is written at all.
  bool IsWritable() const { return !Points.empty() || Header.StartTime != 0.0; }

private:
  int enabledCount_ = 0;
  bool pointsChanged_ = true;
};

int NextEnabledTripPoint(const TTripLog& log, int i);
bool IsTripPointEnabled(const TTripLog& log, int i);
void SetTripPointEnabled(TTripLog& log, int i, bool enabled);

}  // namespace wl
