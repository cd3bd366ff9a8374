#pragma once
// A trip log: one GPS run of a vehicle (readings of time, position, speed
// and heading) with its descriptive header, note, applicable timing plans
// and signature state.
#include "gps/tripsignature.h"
#include "model/applicableplans.h"
#include "platform/bytestream.h"
#include "platform/shortstring.h"

#include <QLocale>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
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
// An origin that says the log's points cannot be verified: an odd origin of
// 3 and above (text, shape, KML and GPX imports without a valid signature).
constexpr bool IsUnverifiableOrigin(uint8_t origin) { return origin >= 3 && (origin & 1); }

// Below 0.45 m/s.
inline bool IsNearlyStopped(double speed) { return speed < 0.45; }

class TTripLog;
class TDiagramForm;
struct IntersectionLink;
class TTripLogAccumulator;
class TTandDRowSink;
class TTripPlotSeriesSink;
struct TTripListRow;

// What a trip log tells the windows of other parts of the program that show
// it (the GPS View's trip list, points tables, plot windows, the network
// view, the playback palette). Each routine is an install slot of its own and
// does nothing while it is empty. Repaints of the diagram windows go through
// the document's change notifier instead.
struct TTripLogViewHooks {
  // The GPS View's trip list and actions.
  std::function<void(TTripLog* log, bool showRow)> AddListRow;
  std::function<void(TTripLog* log)> RefreshListRow;
  std::function<void(TTripLog* log)> RemoveListRow;
  std::function<void()> ClearTripList;
  // The captions and states of the GPS View's logging, playback and list
  // actions.
  std::function<void()> RefreshActions;
  // Points tables of a log: closed, shown the highlighted points, refreshed
  // after a change made elsewhere than in `sender`, and after a split cut to
  // the first log's length (a table is opened for the second when one was
  // open for the first).
  std::function<void(TTripLog* log)> ClosePointsTables;
  std::function<void(TTripLog* log, const std::vector<int>& indices)> SelectPoints;
  std::function<void(TTripLog* log, const void* sender)> RefreshPointsTables;
  std::function<void(TTripLog* first, TTripLog* second)> SplitPointsTables;
  // Plot windows: the log's series rebuilt, or only repainted.
  std::function<void(TTripLog* log)> RefreshPlotWindows;
  std::function<void(TTripLog* log)> RepaintPlotWindows;
  // The network view.
  std::function<void()> RefreshNetworkView;
  // The main window's hourglass during long computations.
  std::function<void(bool busy)> ShowBusy;
  // Playback: the timer stopped, the palette playing a log (hidden for
  // nullptr), its elapsed-time and speed displays, the diagram windows'
  // vehicle marker, and a movie of the playback recorded into a file.
  std::function<void()> StopPlaybackTimer;
  std::function<void(TTripLog* log)> PlaybackPalette;
  std::function<void(const QString& elapsed, const QString& speed)> ShowPlaybackDisplays;
  std::function<void(TTripLog* log)> UpdatePlaybackMarkers;
  std::function<bool(const QString& fileName)> RecordPlaybackMovie;
  // Pasted plain text (GPX or KML) handed to the track import.
  std::function<void(const QString& text)> ImportTrackText;
};
TTripLogViewHooks& TripLogViewHooks();

// One crossing of an arterial intersection by a log (in memory only).
struct TTripLogCrossing {
  IntersectionLink* Node = nullptr;  // the diagram's intersection that was crossed
  int PointIndex = 0;                // enabled point at which the crossing segment starts
  float Fraction = 0;                // along that segment, 0..1
  float SegmentLength = 0;           // m, between the segment's two readings
  float Offset = 0;                  // ft, of the intersection from the segment
  float Speed = 0;                   // m/s, of the reading that ends the segment
  float Heading = 0;                 // radians, of that reading
  bool Returning = false;            // back at this intersection after turning around
};
using TTripLogCrossingList = std::vector<TTripLogCrossing>;

// Where a log's point lies on a diagram: its place in pixels, or not placed.
// The diagram's drawing hands it in (it knows the columns and the scales);
// `state` is GetPointState's (time on the cycle clock, seconds).
using TripPointPlacement = std::function<bool(const std::array<double, 6>& state, int& x, int& y)>;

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
  void MarkPointsChanged() {
    pointsChanged_ = true;
    ++pointsGeneration_;
  }
  void AddPoint(const TTripLogPoint& point);
  void GetPointLatLong(int i, double& latitude, bool inDegrees, double& longitude) const;
  // latitude, longitude (rad), altitude (m), speed (m/s), heading (rad), time (s on the cycle clock)
  void GetPointState(int i, std::array<double, 6>& state) const;

  // Feet between points i - 1 and i (with their altitudes); 0 for i <= 0 or
  // past the last point.
  double SegmentLength(int i) const;
  // Feet between any two points (with their altitudes).
  double SegmentFeetBetween(int a, int b) const { return segmentFeet(a, b); }
  // Feet along consecutive enabled points from the first enabled point at or
  // after `from` to the last at or before `to`; with movingOnly a step counts
  // only when both its ends move at 0.2 m/s or more. Running sums make any
  // range cost the same.
  double DistanceTravelled(int from, int to, bool movingOnly) const;
  // Seconds of the steps between consecutive enabled points of the same range
  // whose ends both move at 0.2 m/s or more.
  double MovingTime(int from, int to) const;
  // Index of the enabled point before i, -1 when none.
  int PreviousEnabledPoint(int i) const;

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
  // The hints of many points of the log (the KML export): what they share
  // is worked out once.
  class PointHints {
  public:
    explicit PointHints(const TTripLog& log);
    void Hint(int i, QString& title, QString& text) const;

  private:
    const TTripLog& log_;
    QLocale locale_;
    QString title_;
    QString start_;
    QString timeFormat_;
    double offset_ = std::numeric_limits<double>::quiet_NaN();  // days, local minus UTC
  };

  void RefreshListRow();
  void NotifyChanged(const void* sender = nullptr, bool removed = false);
  void RefreshPlotWindows();

  // Edits of one point, each after its question and with its undo step;
  // whether the user agreed.
  bool ConfirmDisablePoint(int i);
  bool SplitAtPoint(int i);
  // The points drawn as small squares on the diagrams; a points table that
  // set them is not told again.
  void HighlightPoints(const void* sender, const std::vector<int>& indices, bool fromPointsTable = false);
  // The playback palette's displays and the diagrams' vehicle markers.
  void UpdatePlaybackDisplays();
  // Plays the log back into a movie file; false while anything else plays,
  // records or downloads.
  bool RecordPlaybackMovie(const QString& fileName);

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

  // ---- Projection onto an arterial and trajectories ----------------------
  // The crossings of the diagram's analysed intersections, in the order the
  // run passes them; kept while the diagram, the points and the
  // intersections' positions stay as they were.
  TTripLogCrossingList Crossings;
  void ProjectOntoArtery(const TDiagramForm& diagram);
  bool RecordCrossing(int startPoint, int endPoint, double fraction, double segmentLength, double offset,
                      IntersectionLink* node, double captureRadius, int& found);
  // One round of the six cleaning passes.
  void CleanCrossings(const TDiagramForm& diagram);
  // Puts the log into the diagram's list of logs along its artery or into
  // the list of logs off it (nothing when it is in either already).
  void AssignToDiagram(const TDiagramForm& diagram);
  // Drops the crossing list when it was built for the diagram (nullptr: any).
  void ForgetAnalysis(const TDiagramForm* diagram);
  // For a log along the artery: the intersection of the first crossing at or
  // after the point, and the one of the crossing before it.
  void NeighbouringIntersections(const TDiagramForm& diagram, int pointIndex, IntersectionLink*& after,
                                 IntersectionLink*& before);
  // Design speed (m/s) of the link the point is on; 0 when it cannot be told.
  double DesignSpeedAtPoint(int pointIndex);
  // Seconds added to the log's times where it is drawn on a diagram: folded
  // into the diagram's longest cycle unless it is recorded or played back.
  double DiagramTimeOffset(const TDiagramForm& diagram, bool fold) const;

  // ---- Measurements along arterial links ---------------------------------
  std::vector<double> LinkDistances;                       // ft, one per traversal of the link
  std::array<std::vector<double>, 2> TraversalDistances;   // ft, per direction
  std::array<std::vector<double>, 2> StartUpLostTimes;     // s
  std::array<std::vector<double>, 2> TraversalMaxSpeeds;   // mph
  std::array<std::vector<double>, 2> TraversalTravelTimes; // days
  float StoppedDelay = 0;            // s
  float QueueDischargeDistance = 0;  // ft
  float GreenStartToStartup = 0;     // s
  float GreenStartToCrossing = 0;    // s
  float DistanceToDesignSpeed = 0;   // ft
  float DistanceToFirstBlockage = 0; // ft, 0 = no blockage
  float TimeToFirstBlockage = 0;     // s
  float MaxSpeedToBlockage = 0;      // mph
  float MaxSpeedAfterBlockage = 0;   // mph
  float TimeBelowSpeed1 = 0;         // s
  float TimeBelowSpeed2 = 0;         // s
  int StopCount = 0;
  double EntryTime = 0;              // days since StartTime
  double ExitTime = 0;

  // Days; the time at which the speed passed the threshold (mph) between
  // the enabled point before i and i, else the time of i.
  double TimeAtSpeed(int i, double thresholdMph, double& fraction) const;
  // m/s per second at point i, smoothed over its neighbours.
  double SmoothedAcceleration(int i) const;
  void MeasureAtIntersection(const TDiagramForm& diagram, IntersectionLink* node);
  // The traversals from node to its neighbour in direction dir (0 next, 1
  // previous): every one for startPoint < 0, else the one entering at that point.
  void ComputeTravelTimeAndDelay(const TDiagramForm& diagram, IntersectionLink* node, int startPoint, int dir);

  // The report's run rows: every run along the analysed section, link by
  // link, fed to the accumulator of each link's downstream intersection and
  // handed to the sink.
  void WriteTTandDReportRows(const TDiagramForm& diagram,
                             const std::function<TTripLogAccumulator*(IntersectionLink*)>& accumulatorOf,
                             TTandDRowSink* sink);
  // The series of a plot window, one per run that starts at the beginning of
  // the analysed section in a direction the window accepts; how many.
  int FillPlotSeries(const TDiagramForm& diagram, TTripPlotSeriesSink& plot);
  // The row of a diagram's trip list, for a log along its artery.
  void AddDiagramListRow(std::vector<TTripListRow>& rows, const TDiagramForm& diagram);

  // Whether the diagram lists the log as running off its artery.
  bool IsOffArtery(const TDiagramForm& diagram) const;
  bool IsAlongArtery(const TDiagramForm& diagram) const;

private:
  struct PathSums;
  const PathSums& pathSums() const;
  double segmentFeet(int a, int b) const;

  int enabledCount_ = 0;
  bool pointsChanged_ = true;
  uint64_t pointsGeneration_ = 0;
  mutable std::unique_ptr<PathSums> sums_;
  // While an analysis routine runs, the points do not change under it: the
  // running sums are taken as they are, without checking the points again.
  mutable int sumsTrusted_ = 0;
  friend class TrustedPathSums;
  // What the crossing list was built for.
  const TDiagramForm* crossingsDiagram_ = nullptr;
  size_t crossingsPointCount_ = 0;
  int crossingsEnabledCount_ = 0;
  uint64_t crossingsGeography_ = 0;
};

// Trusts a log's running sums for the life of the scope (an analysis
// routine that does not change the points).
class TrustedPathSums {
public:
  // The outermost scope checks the sums once against the points.
  explicit TrustedPathSums(const TTripLog& log) : log_(log) {
    if (log_.sumsTrusted_ == 0) log_.pathSums();
    ++log_.sumsTrusted_;
  }
  ~TrustedPathSums() { --log_.sumsTrusted_; }
  TrustedPathSums(const TrustedPathSums&) = delete;
  TrustedPathSums& operator=(const TrustedPathSums&) = delete;

private:
  const TTripLog& log_;
};

int NextEnabledTripPoint(const TTripLog& log, int i);
bool IsTripPointEnabled(const TTripLog& log, int i);
void SetTripPointEnabled(TTripLog& log, int i, bool enabled);

}  // namespace wl
