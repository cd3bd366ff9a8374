/*
 * Keeps a recorded trip in memory, answers questions about its points, and moves it to and from
 * two stored forms, a series of chunks and an older fixed record. Both readers fill the header and
 * points, run Recalculate to drop bad times and derive missing values, and then notify the views.
 * The sign of a point's time says whether the point is enabled, and its magnitude is the time
 * since the start. Distances and neighbours come from cached running sums and the enabled count is
 * cached too, so code that changes points has to mark them changed. Windows are reached through
 * hooks that may be empty.
 */
#include "gps/triplog.h"

#include "gps/gpstime.h"
#include "gps/triplogcollection.h"
#include "model/geodesy.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/tables.h"
#include "model/units.h"
#include "platform/cp1252.h"
#include "model/diagramform.h"
#include "model/document.h"
#include "model/geogeometry.h"
#include "model/lists.h"
#include "platform/installslots.h"
#include "platform/numeric.h"

#include <QHash>
#include <QLocale>
#include <algorithm>
#include <cfloat>
#include <cmath>

namespace wl {

namespace {

// Part of the old record's stored name as well as of the shown one: ReadOldRecord recognises an
// unverifiable log by this text, so changing it would leave the prefix inside names already
// written.
const QString ImportedPrefix = QStringLiteral("(imported) ");
// Bit of DesktopPrefs.WarningsOff: "Trip Logs have an unverifiable source, ..."
constexpr uint16_t UnverifiableTripLogWarning = 1u << 12;
constexpr int MaxNoteBytes = 0xFFFF;

double pointTime(const TTripLogPoint& p) { return std::fabs(double(p.Time)); }

// The bytes a chunk's body claims must be there before anything is read.
qint64 checkedBody(const ByteReader& reader, const TTripChunkHeader& head, qint64 headPos) {
  // Multiplied in 64 bits: a 16-bit size times a 32-bit count can pass 32 bits, and a wrapped
  // product would slip through the test below.
  const qint64 body = qint64(head.A) * qint64(head.B);
  if (body > reader.remaining())
    throw StreamError(QStringLiteral("The trip-log chunk %1 at byte %2 claims %3 bytes (%4 x %5), but only %6 remain.")
                          .arg(head.Id)
                          .arg(headPos)
                          .arg(body)
                          .arg(head.A)
                          .arg(head.B)
                          .arg(reader.remaining()),
                      headPos);
  return body;
}

[[noreturn]] void badChunk(const TTripChunkHeader& head, qint64 headPos, const QString& what) {
  throw StreamError(QStringLiteral("The trip-log chunk %1 at byte %2 is damaged: %3.").arg(head.Id).arg(headPos).arg(what),
                    headPos);
}

}  // namespace

// The sign of the time is the enabled flag, so no separate field is stored. A time that is not a
// number counts as disabled.
bool IsTripTimeEnabled(float time) { return time >= 0.0f; }
float ToggledTripTime(float time) { return -FLT_MIN - time; }

// The position in the table is the number stored in the header, so reordering the texts would
// relabel existing logs. An unknown number gives an empty text.
QString TripLogTypeText(int type) {
  static const char* const texts[] = {"Neither", "Before", "After", "Atypical"};
  return type >= 0 && type < 4 ? QString::fromLatin1(texts[type]) : QString();
}

QString TripLogPeriodText(int period) {
  static const char* const texts[] = {"Other",   "Early morning", "AM",      "Midmorning",    "Noon",
                                      "Midday",  "PM",            "Evening", "Night",         "Off-peak",
                                      "Weekend", "Holiday",       "Special event"};
  if (period >= 0 && period < 13) return QString::fromLatin1(texts[period]);
  // The numbers 13 to 20 become the letters A to H: 13 gives "Period A" and 15 gives "Period C".
  if (period >= 13 && period <= 20) return QStringLiteral("Period %1").arg(QChar('A' + period - 13));
  return {};
}

QString TripLogOriginText(int origin) {
  static const char* const texts[] = {
      "This trip log was recorded by Meridane QLAR while monitoring a GPS receiver.",
      "This trip log was prerecorded by a GPS receiver then downloaded by Meridane QLAR.",
      "This trip log was imported into Meridane QLAR from a text file of verified origin.",
      "This trip log was imported into Meridane QLAR from a text file of unverifiable origin.",
      "This trip log was imported into Meridane QLAR from a shape file of verified origin.",
      "This trip log was imported into Meridane QLAR from a shape file of unverifiable origin.",
      "This trip log was imported into Meridane QLAR from a Google KML file of verified origin.",
      "This trip log was imported into Meridane QLAR from a Google KML file of unverifiable origin.",
      "This trip log was imported into Meridane QLAR from a GPS Exchange Format (GPX) file of verified origin.",
      "This trip log was imported into Meridane QLAR from a GPS Exchange Format (GPX) file of unverifiable origin.",
      "This trip log was imported into Meridane from an NMEA 0183 Format file of verified origin.",
      "This trip log was imported into Meridane from an NMEA 0183 Format file of unverifiable origin.",
  };
  return origin >= 0 && origin < 12 ? QString::fromLatin1(texts[origin]) : QString();
}

TTripLogViewHooks& TripLogViewHooks() {
  // Never destroyed: logs freed at exit still ask for it.
  static auto* hooks = new TTripLogViewHooks;
  return *hooks;
}

namespace {
// One install slot per routine: a routine is at its default while it is
// empty.
#define WL_TRIPLOG_SLOT(member)                                                                        \
  const InstallSlotRegistration member##Slot("TTripLogViewHooks::" #member,                             \
                                             [] { return !TripLogViewHooks().member; });
WL_TRIPLOG_SLOT(AddListRow)
WL_TRIPLOG_SLOT(RefreshListRow)
WL_TRIPLOG_SLOT(RemoveListRow)
WL_TRIPLOG_SLOT(ClearTripList)
WL_TRIPLOG_SLOT(RefreshActions)
WL_TRIPLOG_SLOT(ClosePointsTables)
WL_TRIPLOG_SLOT(SelectPoints)
WL_TRIPLOG_SLOT(RefreshPointsTables)
WL_TRIPLOG_SLOT(SplitPointsTables)
WL_TRIPLOG_SLOT(RefreshPlotWindows)
WL_TRIPLOG_SLOT(RepaintPlotWindows)
WL_TRIPLOG_SLOT(RefreshNetworkView)
WL_TRIPLOG_SLOT(ShowBusy)
WL_TRIPLOG_SLOT(StopPlaybackTimer)
WL_TRIPLOG_SLOT(PlaybackPalette)
WL_TRIPLOG_SLOT(ShowPlaybackDisplays)
WL_TRIPLOG_SLOT(UpdatePlaybackMarkers)
WL_TRIPLOG_SLOT(RecordPlaybackMovie)
WL_TRIPLOG_SLOT(ImportTrackText)
#undef WL_TRIPLOG_SLOT
}  // namespace

// Running sums along the enabled points, so that any range of points is a
// difference of two entries.
struct TTripLog::PathSums {
  // Generation, Size and Data identify the points the sums were built from; Data is only compared,
  // never read through.
  uint64_t Generation = 0;
  size_t Size = 0;
  const TTripLogPoint* Data = nullptr;
  size_t Checksum = 0;             // of the points' bytes
  std::vector<double> All;         // ft up to each index
  std::vector<double> Moving;      // ft of moving steps
  std::vector<double> MovingTime;  // s of moving steps
  std::vector<int> LastEnabled;    // last enabled index at or before i, -1 when none
  std::vector<int> NextEnabled;    // first enabled index at or after i, n when none
};

TTripLog::TTripLog() = default;

TTripLog::~TTripLog() {
  // However the log goes (with its document, or dropped by an undo step),
  // no points table may keep it.
  if (auto& hook = TripLogViewHooks().ClosePointsTables) hook(this);
  // Takes the log out of the lists of every arterial frame while the object still exists, so that
  // no frame keeps a pointer to freed memory.
  NotifyChanged(nullptr, true);
}

namespace {
// Points hold their position as float offsets in radians from the header's reference. The sum is
// made in double, because a float could not hold a full coordinate finely enough for short steps.
TECEF pointECEF(const TTripLog& log, const TTripLogPoint& p) {
  return GeodeticToECEF(log.Header.RefLatitude + double(p.Latitude), log.Header.RefLongitude + double(p.Longitude),
                        log.Header.RefAltitude + double(p.Altitude));
}
// AddPoint uses the same limit of 0.2 to recognise a vehicle standing still; the two should change
// together.
bool moves(const TTripLogPoint& p) { return p.Speed >= 0.2f; }
}  // namespace

// Does not check its indexes; callers have to pass valid ones.
double TTripLog::segmentFeet(int a, int b) const {
  const TTripLogPoint& p = Points[size_t(a)];
  const TTripLogPoint& q = Points[size_t(b)];
  return SegmentLengthFeet(pointECEF(*this, p), pointECEF(*this, q), Header.RefAltitude + double(p.Altitude),
                           Header.RefAltitude + double(q.Altitude));
}

// Returns the running sums, rebuilding them only when needed. With point 1 of four disabled, 30 ft
// from point 0 to 2 and 20 ft from 2 to 3, All is 0, 0, 30, 50, LastEnabled is 0, 0, 2, 3 and
// NextEnabled is 0, 2, 2, 3. The object is reused, so a later rebuild changes what an earlier
// reference shows.
const TTripLog::PathSums& TTripLog::pathSums() const {
  const bool same = sums_ && sums_->Generation == pointsGeneration_ && sums_->Size == Points.size() &&
                    sums_->Data == Points.data();
  // While sumsTrusted_ is above zero the checksum is skipped, so points must not be written in
  // place during that time without a new generation.
  if (same && sumsTrusted_ > 0) return *sums_;
  // Points may be written in place; a checksum tells (and costs no more
  // than one pass, which the sums then spare every range).
  const size_t checksum = qHashBits(Points.data(), Points.size() * sizeof(TTripLogPoint));
  if (same && sums_->Checksum == checksum) return *sums_;
  if (!sums_) sums_ = std::make_unique<PathSums>();
  PathSums& s = *sums_;
  const size_t n = Points.size();
  s.Generation = pointsGeneration_;
  s.Size = n;
  s.Data = Points.data();
  s.Checksum = checksum;
  s.All.assign(n, 0.0);
  s.Moving.assign(n, 0.0);
  s.MovingTime.assign(n, 0.0);
  s.LastEnabled.assign(n, -1);
  s.NextEnabled.assign(n, int(n));
  double all = 0, moving = 0, movingTime = 0;
  int previous = -1;
  TECEF previousXYZ{};
  for (size_t i = 0; i < n; ++i) {
    const TTripLogPoint& p = Points[i];
    if (IsTripTimeEnabled(p.Time)) {
      const TECEF xyz = pointECEF(*this, p);
      if (previous >= 0) {
        const TTripLogPoint& q = Points[size_t(previous)];
        const double length = SegmentLengthFeet(previousXYZ, xyz, Header.RefAltitude + double(q.Altitude),
                                                Header.RefAltitude + double(p.Altitude));
        all += length;
        // A step counts as moving only when both of its ends move: speeds of 10, 0 and 10 give two
        // steps, and neither is counted.
        if (moves(p) && moves(q)) {
          moving += length;
          movingTime += (pointTime(p) - pointTime(q)) * SecondsPerDay;
        }
      }
      previous = int(i);
      previousXYZ = xyz;
    }
    // A disabled point repeats the sums of the enabled point before it, which keeps every index
    // usable as the end of a range.
    s.All[i] = all;
    s.Moving[i] = moving;
    s.MovingTime[i] = movingTime;
    s.LastEnabled[i] = previous;
  }
  int next = int(n);
  // Runs backwards, so that each index can take over the next enabled one already found behind it.
  for (size_t i = n; i-- > 0;) {
    if (IsTripTimeEnabled(Points[i].Time)) next = int(i);
    s.NextEnabled[i] = next;
  }
  return s;
}

// Measures between neighbouring readings whether they are enabled or not, unlike the running sums,
// which step over disabled points. The first point has no step before it and gives 0.
double TTripLog::SegmentLength(int i) const {
  if (i <= 0 || size_t(i) >= Points.size()) return 0;
  return segmentFeet(i - 1, i);
}

namespace {
// The first enabled point at or after `from` and the last at or before `to`;
// false when they do not make a range of at least one step.
template <class Sums>
bool enabledRange(const Sums& s, int from, int to, int& first, int& last) {
  // Bounds outside the log are clamped and then moved inwards to enabled points. Of five points
  // with 0 and 4 disabled, the range 0 to 4 becomes 1 to 3. A range left with a single enabled
  // point is refused, as it has no step.
  const int n = int(s.Size);
  if (n == 0 || to < 0 || from >= n) return false;
  first = s.NextEnabled[size_t(std::max(from, 0))];
  last = s.LastEnabled[size_t(std::min(to, n - 1))];
  return first < n && last >= 0 && first < last;
}
}  // namespace

// Subtracts two running sums, so the cost does not grow with the range. In the example at
// pathSums, the range 1 to 3 starts at enabled point 2 and gives 50 - 30 = 20 ft. An empty or
// reversed range gives 0.
double TTripLog::DistanceTravelled(int from, int to, bool movingOnly) const {
  const PathSums& s = pathSums();
  int first = 0, last = 0;
  if (!enabledRange(s, from, to, first, last)) return 0;
  const std::vector<double>& sums = movingOnly ? s.Moving : s.All;
  return sums[size_t(last)] - sums[size_t(first)];
}

double TTripLog::MovingTime(int from, int to) const {
  const PathSums& s = pathSums();
  int first = 0, last = 0;
  if (!enabledRange(s, from, to, first, last)) return 0;
  return s.MovingTime[size_t(last)] - s.MovingTime[size_t(first)];
}

// Looks strictly before i. An index past the end is brought back to the last point, so it finds
// the last enabled point of the log.
int TTripLog::PreviousEnabledPoint(int i) const {
  const PathSums& s = pathSums();
  if (i <= 0 || s.Size == 0) return -1;
  return s.LastEnabled[size_t(std::min<size_t>(size_t(i) - 1, s.Size - 1))];
}

// The fresh header has to come first, since SetAppliesToTimingPlan writes into it and goes by its
// Applicability. The points, the note and the Plans object are not reset here.
void TTripLog::ClearHeader() {
  Header = TTripLogHeader{};
  SetAppliesToTimingPlan(CurrentPlanIndex(), true);
  Header.CycleStartTime = CurrentPlan().SignalCycleStartTime;
  Header.LineWidth = DefaultTripLineWidth;
}

bool IsTripPointEnabled(const TTripLog& log, int i) {
  return i >= 0 && size_t(i) < log.Points.size() && IsTripTimeEnabled(log.Points[size_t(i)].Time);
}

// ToggledTripTime flips whatever state it finds, so it is called only when the state differs;
// asking twice for the same state changes nothing.
void SetTripPointEnabled(TTripLog& log, int i, bool enabled) {
  if (i < 0 || size_t(i) >= log.Points.size()) return;
  float& t = log.Points[size_t(i)].Time;
  if (IsTripTimeEnabled(t) != enabled) {
    t = ToggledTripTime(t);
    log.MarkPointsChanged();
  }
}

// Searches strictly after i, so a loop starts with -1. The end is reported as the number of points
// and not as -1, which is why callers loop while the result is below the size.
int NextEnabledTripPoint(const TTripLog& log, int i) {
  const int n = int(log.Points.size());
  for (int j = std::max(i + 1, 0); j < n; ++j)
    if (IsTripTimeEnabled(log.Points[size_t(j)].Time)) return j;
  return n;
}

// Counts again only while pointsChanged_ is set; code that writes a time directly must see to
// that, or the old count comes back.
int TTripLog::EnabledPointCount() {
  if (pointsChanged_) {
    enabledCount_ = int(std::count_if(Points.begin(), Points.end(),
                                      [](const TTripLogPoint& p) { return IsTripTimeEnabled(p.Time); }));
    pointsChanged_ = false;
  }
  return enabledCount_;
}

// Adds a reading, but lets a stop take up only two points: its first and its latest. If a vehicle
// stands at 10, 11, 12 and 13 seconds, 10 and 11 are added, 12 replaces 11 and 13 replaces 12,
// which leaves 10 and 13. A reading with the same time as the last one is dropped.
void TTripLog::AddPoint(const TTripLogPoint& point) {
  if (!Points.empty() && Points.back().Time == point.Time) return;
  bool overwrite = false;
  if (Points.size() >= 2 && point.Speed < 0.2f) {
    auto distance = [this, &point](const TTripLogPoint& other) {
      const double dLat = double(point.Latitude) - double(other.Latitude);
      // A step in longitude gets shorter away from the equator, hence the cosine. It and
      // LocalRadius are derived from the reference position in Recalculate, and the flat formula
      // serves only for such short distances.
      const double dLon = (double(point.Longitude) - double(other.Longitude)) * CosRefLatitude;
      return LocalRadius * std::sqrt(dLat * dLat + dLon * dLon);
    };
    // Both of the last two points must be near. With only the last one tested, the first reading
    // of a stop would be overwritten and its arrival time lost.
    overwrite = distance(Points[Points.size() - 1]) < 1.4 && distance(Points[Points.size() - 2]) < 1.4;
  }
  if (overwrite)
    Points.back() = point;
  else
    Points.push_back(point);
  RefreshListRow();
}

// Angles are stored in radians and converted only on request. An index outside the log throws
// instead of reading past the points, as in GetPointState.
void TTripLog::GetPointLatLong(int i, double& latitude, bool inDegrees, double& longitude) const {
  const TTripLogPoint& p = Points.at(size_t(i));
  latitude = Header.RefLatitude + double(p.Latitude);
  longitude = Header.RefLongitude + double(p.Longitude);
  if (inDegrees) {
    latitude *= 57.29577951308232;
    longitude *= 57.29577951308232;
  }
}

// Fills latitude, longitude, altitude, speed, heading and the seconds since the cycle start, in
// that order. A log started 0.001 days after the cycle start has, at a point 10 seconds in and
// with a TimeShift of 5, the time 86.4 + 10 + 5 = 101.4.
void TTripLog::GetPointState(int i, std::array<double, 6>& state) const {
  const TTripLogPoint& p = Points.at(size_t(i));
  state[0] = Header.RefLatitude + double(p.Latitude);
  state[1] = Header.RefLongitude + double(p.Longitude);
  state[2] = Header.RefAltitude + double(p.Altitude);
  state[3] = double(p.Speed);
  state[4] = double(p.Heading);
  state[5] = (Header.StartTime - CycleStartTime() + pointTime(p)) * SecondsPerDay + double(Header.TimeShift);
  // Played back between two readings: the vehicle's place r frames of n
  // before this point.
  const TTripLogCollection& logs = TripLogs();
  if (logs.PlaybackLog == this && i == logs.PlaybackIndex && logs.FramesRemaining > 0 && logs.FramesInStep > 0) {
    // With 3 of 4 frames remaining, share is 0.75, so the place is three quarters the previous
    // position and one quarter the next. The mix is made in earth-centred coordinates and then
    // turned back into angles. Speed and heading remain those of the point.
    const double share = double(logs.FramesRemaining) / double(logs.FramesInStep);
    TECEF xyz;
    for (int k = 0; k < 3; ++k)
      xyz[size_t(k)] = share * logs.PreviousPosition[size_t(k)] + (1 - share) * logs.NextPosition[size_t(k)];
    ECEFToGeodetic(xyz, state[0], state[1], state[2]);
    // FrameStep is in days. With a step of one second and 3 frames remaining, the time lies 3
    // seconds before that of the point.
    state[5] -= logs.FramesRemaining * logs.FrameStep * SecondsPerDay;
  }
}

// Keeps only points later than the last one kept, compacting in place: times 0, 5, 3, 5, 6 become
// 0, 5, 6. Magnitudes are compared, so a disabled point is not lost for its sign.
void TTripLog::RemoveNonIncreasingPoints() {
  if (Points.empty()) return;
  size_t kept = 1;
  for (size_t i = 1; i < Points.size(); ++i) {
    if (pointTime(Points[i]) > pointTime(Points[kept - 1])) Points[kept++] = Points[i];
  }
  Points.resize(kept);
}

void TTripLog::Recalculate(bool verifySignature, bool showRow) {
  // The signature covers the points as they were stored: a standing run keeps
  // its zero speeds on disk, so the check comes before anything is derived.
  if (verifySignature) {
    TTripSignature computed;
    if (SignatureIsZero())
      SignatureState = DSUnsigned;
    else if (ComputeSignature(computed) && std::equal(computed.begin(), computed.end(), Header.Signature))
      SignatureState = DSValid;
    else
      SignatureState = DSInvalid;
  }
  // The times must rise strictly from here on, because the speeds below are divided by the time
  // between neighbours.
  RemoveNonIncreasingPoints();
  const size_t n = Points.size();
  if (n >= 2) {
    const bool speedsZero = std::all_of(Points.begin(), Points.end(), [](const auto& p) { return p.Speed == 0.0f; });
    const bool headingsZero =
        std::all_of(Points.begin(), Points.end(), [](const auto& p) { return p.Heading == 0.0f; });
    if (speedsZero || headingsZero) {
      for (size_t j = 0; j + 1 < n; ++j) {
        TTripLogPoint& a = Points[j];
        TTripLogPoint& b = Points[j + 1];
        const double dt = pointTime(b) - pointTime(a);
        if (!(dt > 0.0)) continue;
        const double lat = Header.RefLatitude + double(a.Latitude);
        const double dLat = double(b.Latitude) - double(a.Latitude);
        // Scales the longitude step to the length of a latitude step: at 60 degrees north the
        // cosine is 0.5, so an eastward step counts half its angle.
        const double dLon = std::cos(lat) * (double(b.Longitude) - double(a.Longitude));
        const double r =
            ECEFLength(GeodeticToECEF(lat, Header.RefLongitude + double(a.Longitude), Header.RefAltitude + double(a.Altitude)));
        const float speed = float(r * std::sqrt(dLat * dLat + dLon * dLon) / (dt * SecondsPerDay));
        // With the east part first, the angle is measured clockwise from north in radians: due
        // north gives 0, due east pi/2 and due west -pi/2.
        const float heading = float(std::atan2(dLon, dLat));
        a.Speed = speed;
        a.Heading = heading;
        // Matters for the last point, which begins no step of its own and so takes the value of
        // the step that leads to it; an earlier point is written again in the next round.
        if (speedsZero) b.Speed = speed;
        if (headingsZero) b.Heading = heading;
      }
    }
  }
  CosRefLatitude = std::cos(Header.RefLatitude);
  LocalRadius = ECEFLength(GeodeticToECEF(Header.RefLatitude, Header.RefLongitude, Header.RefAltitude));
  MarkPointsChanged();
  if (auto& hook = TripLogViewHooks().AddListRow) hook(this, showRow);
}

double TTripLog::CycleStartTime() const {
  return Header.OwnCycleStart ? Header.OwnCycleStartTime : Header.CycleStartTime;
}

// A log that is merely unsigned passes; only an unverifiable origin or a signature that failed its
// check makes this false.
bool TTripLog::IsTrustworthy() const { return !IsUnverifiableOrigin(Header.Origin) && SignatureState != DSInvalid; }

QString TTripLog::DisplayName() const {
  const QString name = Header.Name.toQString();
  if (!IsTrustworthy() && !(DesktopPrefs.WarningsOff & UnverifiableTripLogWarning)) return ImportedPrefix + name;
  return name;
}

uint32_t TTripLog::DisplayColor() const {
  if (Header.Flags & TLFOwnColor) return uint32_t(Header.Color);
  // A trip type beyond the known ones is drawn as TTNeither, which keeps the index within the trip
  // colours.
  const int type = Header.TripType <= TTAtypical ? int(Header.TripType) : int(TTNeither);
  return DiagramColors[size_t(DCTripNeither + type)];
}

// Applicability 1 means every plan, 2 only those listed in Plans, and other values none.
bool TTripLog::AppliesToTimingPlan(int plan) const {
  return Header.Applicability == 1 || (Header.Applicability == 2 && Plans.Contains(plan));
}

// Only with Applicability 2 does this concern the one plan. Otherwise it switches all plans: when
// the value is 1, excluding plan 3 sets it to 0, and the log then applies to no plan.
void TTripLog::SetAppliesToTimingPlan(int plan, bool applies) {
  if (Header.Applicability != 2)
    Header.Applicability = applies ? 1 : 0;
  else if (applies)
    Plans.Include(plan);
  else
    Plans.Exclude(plan);
}

QString TTripLog::StartTimeText(bool longForm) const {
  TDateTime local = Header.StartTime;
  // When the conversion fails, the UTC time is shown as it is.
  if (!UTCToLocalTime(Header.StartTime, local)) local = Header.StartTime;
  const QDateTime dt = DateTimeToQDateTime(local, Qt::LocalTime);
  const QLocale locale;
  if (longForm)
    return locale.toString(dt, QStringLiteral("dddd")) + QLatin1Char(' ') +
           locale.toString(dt.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(dt.time(), QLocale::LongFormat);
  return locale.toString(dt, QLocale::ShortFormat).toLower();
}

QString TTripLog::DurationText() const {
  if (Points.empty()) return QStringLiteral("0");
  const double seconds = pointTime(Points.back()) * SecondsPerDay;
  // Values that are not finite or are huge are caught before the conversion to an integer, which
  // could not hold them.
  if (!std::isfinite(seconds) || seconds > 1e12) return QStringLiteral("0");
  const qint64 s = Round<qint64>(seconds);
  // 3725 seconds give "1:02:05"; the hours are not wrapped at 24.
  return QString::asprintf("%lld:%2.2lld:%2.2lld", s / 3600, (s / 60) % 60, s % 60);
}

QString TTripLog::NoteAsHtml() const {
  if (Note.isEmpty()) return {};
  // The return put in front makes the result begin with a line break, which separates the note
  // from text before it.
  QString text = QStringLiteral("\r") + Note;
  text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
  // A carriage return and line feed pair has become two returns by now and is joined into one, so
  // a Windows line ending gives a single break.
  text.replace(QStringLiteral("\r\r"), QStringLiteral("\r"));
  // Escaping has to come before the breaks are inserted, or their own angle brackets would be
  // escaped and shown as text.
  text = text.toHtmlEscaped();
  text.replace(QLatin1Char('\r'), QStringLiteral("<br />"));
  return text;
}

// Prepares everything anew for a single hint; a caller that needs many should keep one PointHints
// object, which formats the title, start time and clock offset just once.
void TTripLog::PointHint(int i, QString& title, QString& text) const {
  PointHints hints(*this);
  hints.Hint(i, title, text);
}

TTripLog::PointHints::PointHints(const TTripLog& log)
    : log_(log),
      title_(QStringLiteral("Trip Log \"%1\"").arg(log.DisplayName())),
      start_(log.StartTimeText(false)),
      timeFormat_(locale_.timeFormat(QLocale::LongFormat)) {
  // The offset of local time, when it is the same at both ends of the log
  // (no change of summer time in between): then no point asks the time zone.
  const double first = log.Header.StartTime;
  const double last = first + (log.Points.empty() ? 0.0 : pointTime(log.Points.back()));
  TDateTime a = 0, b = 0;
  // The tolerance of 1e-9 days is under a tenth of a millisecond: it absorbs rounding, while a
  // change of summer time is far larger. If the ends differ, Hint converts each point's time by
  // itself.
  if (UTCToLocalTime(first, a) && UTCToLocalTime(last, b) && std::fabs((a - first) - (b - last)) < 1e-9)
    offset_ = a - first;
}

void TTripLog::PointHints::Hint(int i, QString& title, QString& text) const {
  title = title_;
  text.clear();
  if (i < 0 || size_t(i) >= log_.Points.size()) return;
  const TTripLogPoint& p = log_.Points[size_t(i)];
  const TDateTime utc = log_.Header.StartTime + pointTime(p);
  TDateTime local = utc;
  if (std::isfinite(offset_))
    local = utc + offset_;
  else if (!UTCToLocalTime(utc, local))
    local = utc;
  // The wall clock as it is (no time zone to ask again).
  const QString clock = locale_.toString(DateTimeToQDateTime(local, Qt::UTC).time(), timeFormat_).toLower();
  const int unit = SpeedUnit();
  const double speed = double(p.Speed) / SpeedUnitFactors[3] * SpeedUnitFactor(unit);
  // The note is joined on outside the text with the placeholders, so a percent sign followed by a
  // digit in the note is not taken for a placeholder.
  text = (log_.Note.isEmpty() ? QString() : log_.Note + QLatin1Char('\r')) +
         QStringLiteral("\"%1\" type\r%2-period, Started %3\rPoint #%4, at %5 seconds (%6), %7 %8")
             .arg(TripLogTypeText(log_.Header.TripType), TripLogPeriodText(log_.Header.Period), start_)
             .arg(i + 1)
             .arg(QString::asprintf("%.0f", pointTime(p) * SecondsPerDay), clock, QString::asprintf("%.1f", speed),
                  SpeedUnitName(unit));
}

// Also marks the document and the points as changed, which AddPoint relies on after it has altered
// Points.
void TTripLog::RefreshListRow() {
  MarkDocumentChanged(DCTripLogs);
  if (auto& hook = TripLogViewHooks().RefreshListRow) hook(this);
  MarkPointsChanged();
}

void TTripLog::NotifyChanged(const void* sender, bool removed) {
  // The lists are cleared before anyone is notified, so a view that redraws in response does not
  // find the departing log there.
  if (removed) {
    // Assigned again on the next use; a freed log must not stay listed.
    ForEachArterialFrame([this](TDiagramForm* w) {
      std::erase(w->FShownTripLogs, this);
      std::erase(w->FShownTripPlots, this);
    });
  }
  NotifyDocumentChange(DCTripLogs);
  if (auto& hook = TripLogViewHooks().RefreshNetworkView) hook();
  if (auto& hook = TripLogViewHooks().RefreshPointsTables) hook(this, sender);
}

void TTripLog::RefreshPlotWindows() {
  if (auto& hook = TripLogViewHooks().RefreshPlotWindows) hook(this);
}

bool TTripLog::SignatureIsZero() const {
  return std::all_of(std::begin(Header.Signature), std::end(Header.Signature), [](uint8_t b) { return b == 0; });
}

// Only the start times, the reference position, the origin and the points are hashed, so renaming,
// recolouring or editing the note leaves a signature valid. The order and size of these updates
// define the signature; changing either would make existing logs fail their check.
bool TTripLog::ComputeSignature(TTripSignature& signature) const {
  TSignatureHasher hasher;
  hasher.update(&Header.StartTime, 8);
  hasher.update(&Header.CycleStartTime, 8);
  hasher.update(&Header.RefLongitude, 8);
  hasher.update(&Header.RefLatitude, 8);
  hasher.update(&Header.RefAltitude, 8);
  hasher.update(&Header.Origin, 1);
  // Times without their disabled sign, so that disabling changes nothing.
  constexpr size_t Block = 4096;
  TTripLogPoint buffer[Block];
  // Works on copies, so the points themselves keep their signs: 10000 points go through the buffer
  // as 4096, 4096 and 1808.
  for (size_t i = 0; i < Points.size(); i += Block) {
    const size_t n = std::min(Block, Points.size() - i);
    for (size_t k = 0; k < n; ++k) {
      buffer[k] = Points[i + k];
      buffer[k].Time = std::fabs(buffer[k].Time);
    }
    hasher.update(buffer, n * sizeof(TTripLogPoint));
  }
  return hasher.finish(signature);
}

void TTripLog::WriteChunks(ByteWriter& writer) {
  if (!IsWritable()) return;
  // A log whose signature failed is left out, so saving it does not make it valid; its stored
  // signature is written back as it stands.
  if (SignatureState == DSValid || (SignatureState == DSUnsigned && SignatureIsZero())) {
    TTripSignature signature;
    if (ComputeSignature(signature)) {
      std::copy(signature.begin(), signature.end(), Header.Signature);
      // What was just signed verifies; later edits are signed again.
      SignatureState = DSValid;
    }
  }
  QByteArray note = toCp1252(Note);
  // The length field has 16 bits: a longer note is cut.
  if (note.size() > MaxNoteBytes) note.truncate(MaxNoteBytes);
  // One allocation for the whole log: long logs run to many megabytes.
  const qint64 size = 4 * qint64(sizeof(TTripChunkHeader)) + qint64(sizeof(TTripLogHeader)) +
                      qint64(Points.size() * sizeof(TTripLogPoint)) + 4 * qint64(Plans.size()) + note.size();
  QByteArray& buffer = writer.buffer();
  // Grows to at least twice the old capacity, so that writing many logs in a row does not copy the
  // buffer for each. The size is only a reservation and need not be exact.
  if (writer.pos() + size > buffer.capacity()) buffer.reserve(std::max(writer.pos() + size, 2 * buffer.capacity()));
  // In each chunk head the last two numbers multiply to the length of the body, which is how a
  // reader can skip a chunk it does not know. The ids must be written in rising order, because
  // ReadChunks takes an id that does not rise as the end of the log.
  writer.write(TTripChunkHeader{TripChunkKind, TCHeader, 1, uint32_t(sizeof(TTripLogHeader))});
  writer.write(Header);
  writer.write(TTripChunkHeader{TripChunkKind, TCPoints, uint16_t(sizeof(TTripLogPoint)), uint32_t(Points.size())});
  writer.writeBytes(Points.data(), qint64(Points.size() * sizeof(TTripLogPoint)));
  if (!Plans.empty()) WriteApplicableTimingPlans(Plans, writer, TripChunkKind, TCPlans);
  writer.write(TTripChunkHeader{TripChunkKind, TCNote, uint16_t(note.size()), 1});
  writer.writeByteArray(note);
}

// Reads chunks until the data ends or a head does not belong to this log, then derives the rest
// and notifies the views. A damaged chunk throws and leaves the log partly filled.
void TTripLog::ReadChunks(ByteReader& reader, int fileVersion) {
  Q_UNUSED(fileVersion);
  int previousId = -1;
  while (!reader.atEnd()) {
    const qint64 headPos = reader.pos();
    reader.require(qint64(sizeof(TTripChunkHeader)), "a trip-log chunk head");
    const auto head = reader.read<TTripChunkHeader>();
    // The next log begins with a header chunk, whose id is not above the last one read here. The
    // position goes back to that head, so that the caller can read it as a new log.
    if (head.Kind != TripChunkKind || int(head.Id) <= previousId) {
      reader.seek(headPos);
      break;
    }
    previousId = int(int8_t(head.Id));
    const qint64 body = checkedBody(reader, head, headPos);
    const qint64 end = reader.pos() + body;
    switch (head.Id) {
      case TCHeader:
        // At most the known size is read; whatever a longer header has beyond that is skipped by
        // the seek after the switch.
        if (head.A >= 1) reader.readRecord(Header, std::min<qint64>(head.B, qint64(sizeof(TTripLogHeader))));
        break;
      case TCPoints:
        // Zero bytes times any count passes the length check, yet the count could still ask for
        // billions of points. With at least one byte each, the remaining data limits the
        // allocation below.
        if (head.B > 0 && head.A == 0) badChunk(head, headPos, QStringLiteral("points of 0 bytes"));
        Points.assign(head.B, TTripLogPoint{});
        if (head.A == sizeof(TTripLogPoint)) {
          reader.readBytes(Points.data(), body);
        } else {
          for (TTripLogPoint& p : Points) reader.readRecord(p, head.A);
        }
        break;
      case TCPlans:
        Plans.Clear();
        // The count is unsigned, and one above INT32_MAX would turn negative in the conversion, so
        // it is capped first.
        Plans.ReadSection(reader, head.A, int32_t(std::min<uint32_t>(head.B, INT32_MAX)),
                          int(NetworkTimingPlans().size()));
        break;
      case TCNote:
        // Without this, the loop below would skip -1 bytes after each character.
        if (head.A > 0 && head.B == 0) badChunk(head, headPos, QStringLiteral("characters of 0 bytes"));
        if (head.B == 1) {
          Note = fromCp1252(reader.readByteArray(head.A));
        } else {
          QByteArray chars(head.A, '\0');
          // Characters wider than one byte are reduced to their first byte: with two bytes each,
          // the second is skipped.
          for (char& c : chars) {
            c = reader.read<char>();
            reader.skip(qint64(head.B) - 1);
          }
          Note = fromCp1252(chars);
        }
        break;
      default:
        break;  // a newer writer's chunk
    }
    // Moves past anything in the body that was not read, such as an unknown chunk or extra fields,
    // so the next head is read from its proper place.
    if (reader.pos() < end) reader.seek(end);
  }
  // Has to run before the test for a zero signature, since it sets the state itself and would put
  // DSUnsigned over the result.
  Recalculate(true, false);
  // Every log this program writes in chunk form is signed, so an all-zero
  // signature here was zeroed outside the program.
  if (SignatureIsZero()) SignatureState = DSInvalid;
  NotifyChanged();
}

// Writes the older fixed record, which holds less: the plans shrink to a yes or no for
// currentPlan, and the note and signature are not written. Returns false with nothing written when
// the log is not writable.
bool TTripLog::WriteOldRecord(ByteWriter& writer, int currentPlan) {
  if (!IsWritable()) return false;
  TTripLogOldRecord r;
  r.Origin = Header.Origin;
  QString name = DisplayName();
  // The prefix takes 11 bytes of the 63. A 60-byte name would need 71, so it is written bare and
  // the origin is set to unverifiable; a name over 63 bytes by itself does not take this path.
  if (toCp1252(name).size() > 63 && name.startsWith(ImportedPrefix) && toCp1252(Header.Name.toQString()).size() <= 63) {
    // The prefix would cut the name; the origin byte says the same thing.
    name = Header.Name.toQString();
    r.Origin = TOTextUnverifiable;
  }
  r.Name.assign(name);
  r.StartTime = Header.StartTime;
  r.CycleStartTime = Header.CycleStartTime;
  r.RefLongitude = Header.RefLongitude;
  r.RefLatitude = Header.RefLatitude;
  r.RefAltitude = Header.RefAltitude;
  r.Applies = AppliesToTimingPlan(currentPlan) ? 1 : 0;
  // An atypical trip is written as TTNeither, so that type does not survive being saved in this
  // form and read again.
  r.TripType = Header.TripType == TTAtypical ? uint8_t(TTNeither) : Header.TripType;
  r.OwnColor = (Header.Flags & TLFOwnColor) ? 1 : 0;
  r.Color = Header.Color;
  r.TimeShift = Header.TimeShift;
  writer.write(r);
  writer.write(uint32_t(Points.size()));
  writer.writeBytes(Points.data(), qint64(Points.size() * sizeof(TTripLogPoint)));
  return true;
}

void TTripLog::ReadOldRecord(ByteReader& reader, int fileVersion, int plan) {
  TTripLogOldRecord r;
  reader.readRecord(r, qint64(sizeof r));
  QString name = r.Name.toQString();
  if (name.startsWith(ImportedPrefix, Qt::CaseInsensitive)) {
    // The prefix is removed from the stored name because DisplayName adds it again; left in, it
    // would be shown twice.
    name = name.mid(ImportedPrefix.size());
    // The prefix says the log cannot be verified; an origin byte that says
    // so already is kept as it was written.
    if (!IsUnverifiableOrigin(r.Origin)) r.Origin = TOTextUnverifiable;
  }
  Header.Name.assign(name);
  Header.StartTime = r.StartTime;
  Header.CycleStartTime = r.CycleStartTime;
  Header.RefLongitude = r.RefLongitude;
  Header.RefLatitude = r.RefLatitude;
  Header.RefAltitude = r.RefAltitude;
  SetAppliesToTimingPlan(plan, r.Applies != 0);
  Header.TripType = r.TripType;
  Header.Flags = r.OwnColor ? TLFOwnColor : 0;
  Header.Origin = r.Origin;
  Header.Color = r.Color;
  Header.TimeShift = r.TimeShift;
  // For these versions the type and the own-colour flag are discarded, so DisplayColor uses the
  // diagram's colour and not the one in the record.
  if (fileVersion <= 12) {
    Header.TripType = 0;
    Header.Flags = 0;
  }
  const qint64 countPos = reader.pos();
  const uint32_t count = reader.read<uint32_t>();
  // Checked before the resize, so that a damaged count cannot ask for far more memory than the
  // data could fill.
  if (!reader.fits(count, qint64(sizeof(TTripLogPoint))))
    throw StreamError(QStringLiteral("The trip log at byte %1 claims %2 points, but only %3 bytes remain.")
                          .arg(countPos)
                          .arg(count)
                          .arg(reader.remaining()),
                      countPos);
  Points.resize(count);
  reader.readBytes(Points.data(), qint64(count) * qint64(sizeof(TTripLogPoint)));
  Recalculate(false, false);
  // This form has no signature to check. While the header's signature is all zero, the next
  // WriteChunks signs the log.
  SignatureState = DSUnsigned;
  NotifyChanged();
}

}  // namespace wl
