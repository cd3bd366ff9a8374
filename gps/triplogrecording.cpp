// The collection at work: its list operations, live recording from the
// receiver with the automatic save, the trip-log point picked on a diagram
// (disabled or split there, each with its undo step) and the playback of a
// log frame by frame.
#include "gps/gpsconnection.h"
#include "gps/gpsreceiver.h"
#include "gps/gpstime.h"
#include "gps/triplogcollection.h"
#include "model/diagramform.h"
#include "model/document.h"
#include "model/geodesy.h"
#include "model/network.h"
#include "model/tables.h"
#include "model/undohooks.h"
#include "model/units.h"
#include "platform/installslots.h"
#include "platform/numeric.h"
#include "platform/prompt.h"
#include "platform/services.h"

#include <cfloat>
#include <cmath>

namespace wl {

namespace {

// Keeps the list of logs, which owns each log until it is removed, and feeds it from the receiver.
// SetLogging opens and closes a recording, and RecordReceiverPoint appends each fix to it as
// offsets from the header's reference values. Edits at a picked point ask the user first, then
// record an undo step, and only then change the log. Playback is a small state machine:
// BeginPlayback chooses the frame length, AdvancePlayback moves PlaybackIndex and FramesRemaining,
// and the displays read those two. Views are reached through optional hooks, each tested before it
// is called.
TripLogCollectionHost silentHost;
TripLogCollectionHost* installedHost = nullptr;

// Point times are in days from the log's start. The sign is dropped because the enabled state is
// held in the Time value itself, so a disabled point still measures its true time.
double pointTime(const TTripLogPoint& p) { return std::fabs(double(p.Time)); }

// At most one "create a new file" question at a time.
bool askingForNewFile = false;

// Asks only when no arterial frame exists and there is a main window. The flag covers the time the
// dialog is open, so a second call made meanwhile returns at once.
void offerNewFile() {
  if (askingForNewFile || FirstArterialFrame() || !tripLogCollectionHost().mainWindowExists()) return;
  askingForNewFile = true;
  const PromptButton answer = messageDlg(
      QStringLiteral("In order to save the trip log now recording, you'll need to create a new file.\r"
                     "Would you like to create that now?"),
      PromptKind::Confirmation, PbYes | PbNo | PbHelp, 81);
  askingForNewFile = false;
  if (answer == PbYes) tripLogCollectionHost().fileNew();
}

// "Point #%d, at %.0f seconds, %.1f %s" of a point's question.
QString pointDescription(const TTripLog& log, int i) {
  const TTripLogPoint& p = log.Points[size_t(i)];
  const int unit = SpeedUnit();
  // The number shown is one-based: index 4 reads "Point #5". The time is converted from days to
  // seconds.
  return QStringLiteral("Point #%1, at %2 seconds, %3 %4")
      .arg(i + 1)
      .arg(QString::asprintf("%.0f", pointTime(p) * SecondsPerDay),
           QString::asprintf("%.1f", double(p.Speed) / SpeedUnitFactors[3] * SpeedUnitFactor(unit)),
           SpeedUnitName(unit));
}

// The question about one point (%1 the log's name, %2 the point); whether
// the user said Yes.
bool confirmPointEdit(const TTripLog& log, int i, const QString& question) {
  // Rejects an index outside the log, including the -1 of an empty selection, before any dialog
  // appears. Callers can therefore index Points freely once this returns true.
  if (i < 0 || size_t(i) >= log.Points.size()) return false;
  // Both texts go into one arg() call, so a "%2" inside a log's name is not taken for the second
  // placeholder.
  return messageDlg(question.arg(log.DisplayName(), pointDescription(log, i)), PromptKind::Confirmation,
                    PbYes | PbNo | PbHelp, 200) == PbYes;
}

// The index must be valid. The point's altitude is an offset, so the header's reference altitude
// is added before the conversion.
TECEF pointECEF(const TTripLog& log, int i) {
  double latitude = 0, longitude = 0;
  log.GetPointLatLong(i, latitude, false, longitude);
  return GeodeticToECEF(latitude, longitude, log.Header.RefAltitude + double(log.Points[size_t(i)].Altitude));
}

}  // namespace

// The host is not owned and must outlive its installation. Passing null brings the silent host
// back, so tripLogCollectionHost() has an object to return either way.
void installTripLogCollectionHost(TripLogCollectionHost* host) { installedHost = host; }
TripLogCollectionHost& tripLogCollectionHost() { return installedHost ? *installedHost : silentHost; }
const InstallSlotRegistration collectionHostSlot("installTripLogCollectionHost",
                                                 [] { return installedHost == nullptr; });

// ---- The list -------------------------------------------------------------------

int TTripLogCollection::IndexOfTripLog(const TTripLog* log) const {
  // Compares addresses only and never dereferences the argument, so a pointer to a log already
  // removed just gives -1.
  for (size_t i = 0; i < logs_.size(); ++i)
    if (logs_[i].get() == log) return int(i);
  return -1;
}

// An index out of range goes to the nearer end: 9 in a list of three logs becomes 3, which
// appends. The raw pointer is taken before the move empties the unique_ptr; it stays valid while
// the list holds the log.
TTripLog* TTripLogCollection::InsertTripLog(int index, std::unique_ptr<TTripLog> log) {
  const int at = std::clamp(index, 0, Count());
  TTripLog* raw = log.get();
  logs_.insert(logs_.begin() + at, std::move(log));
  return raw;
}

// Recording is ended first, which tidies or drops the log it was filling. The log added here is an
// ordinary one and receives no live fixes.
TTripLog* TTripLogCollection::AddNewTripLog() {
  SetLogging(false);
  TTripLog* log = Add(std::make_unique<TTripLog>());
  if (auto& hook = TripLogViewHooks().RefreshActions) hook();
  offerNewFile();
  return log;
}

// Returns null when the log is not in the list or when freeIt is set, and freeIt takes precedence
// over withUndo. With undo, the recorder is given the owning pointer and the result is whatever it
// leaves there. Otherwise the caller becomes the owner.
std::unique_ptr<TTripLog> TTripLogCollection::RemoveTripLog(TTripLog* log, bool freeIt, bool withUndo) {
  const int index = IndexOfTripLog(log);
  if (index < 0) return nullptr;
  // Stopping playback still updates and notifies the log, so it has to happen before the log
  // leaves the list.
  if (PlaybackLog == log) PlayTripLog(nullptr);
  if (Recording == log) {
    // Its fixes would go nowhere: recording stops with it.
    Recording = nullptr;
    // The fields are cleared directly because SetLogging(false) would itself call RemoveTripLog
    // for a recording that has no start time.
    Logging = false;
    PointsSinceSave = 0;
    if (auto& hook = TripLogViewHooks().RefreshActions) hook();
  }
  std::unique_ptr<TTripLog> taken;
  if (withUndo && !freeIt) {
    // The undo step takes the log over; the list's entry goes with it.
    taken = std::move(logs_[size_t(index)]);
    logs_.erase(logs_.begin() + index);
    if (auto& hook = TripLogViewHooks().ClosePointsTables) hook(log);
    if (auto& hook = TripLogViewHooks().RemoveListRow) hook(log);
    log->NotifyChanged(nullptr, true);
    // Comes last in this branch: the hooks and the notification above use the raw pointer while
    // this function still owns the log.
    undoRecorder().DeleteTripLog(index, taken);
  } else {
    if (auto& hook = TripLogViewHooks().ClosePointsTables) hook(log);
    if (auto& hook = TripLogViewHooks().RemoveListRow) hook(log);
    taken = std::move(logs_[size_t(index)]);
    logs_.erase(logs_.begin() + index);
    // Called on the log itself, so it must precede the reset below.
    log->NotifyChanged(nullptr, true);
    if (freeIt) taken.reset();
  }
  // The selection is held as indices, and a removal shifts the logs behind it. It is dropped
  // whichever log was removed.
  ClearSelectedPoint();
  MarkDocumentChanged(DCTripLogs);
  return taken;
}

// Copying comes first, while the logs are still in the collection. Each log gets its own undo
// step, and a pointer listed twice is ignored the second time.
void TTripLogCollection::RemoveTripLogs(const std::vector<TTripLog*>& logs, bool copyFirst) {
  if (copyFirst) CopyToClipboard(logs, 2);
  for (TTripLog* log : logs) RemoveTripLog(log, false, true);
}

void TTripLogCollection::FillTripListView() {
  if (auto& hook = TripLogViewHooks().ClearTripList) hook();
  if (auto& hook = TripLogViewHooks().AddListRow)
    for (auto& log : logs_) hook(log.get(), false);
}

// ---- Recording ------------------------------------------------------------------

void TTripLogCollection::SetLogging(bool on) {
  // Switching on while already recording keeps the current log instead of starting another.
  if (on && !Logging) Recording = Add(std::make_unique<TTripLog>());
  if (!on && Logging && IndexOfTripLog(Recording) >= 0) {
    TTripLog* recorded = Recording;
    // The first fix sets StartTime, so zero marks a recording that received none. Such a log is
    // freed without an undo step.
    if (recorded->Header.StartTime != 0.0)
      recorded->RemoveNonIncreasingPoints();
    else
      RemoveTripLog(recorded, true, false);
  }
  Logging = on;
  if (!on) Recording = nullptr;
  PointsSinceSave = 0;
  if (auto& hook = TripLogViewHooks().RefreshActions) hook();
  // Asked last, when the recording state is complete, since the dialog may stay open while fixes
  // arrive.
  if (on) offerNewFile();
}

void TTripLogCollection::RecordReceiverPoint(TGPSReceiver& receiver) {
  const bool downloading = IsReceiverDownloading();
  if ((!Logging && !downloading) || logs_.empty()) return;
  // A live recording takes precedence. A download without one fills the last log in the list.
  TTripLog* target = Logging ? Recording : logs_.back().get();
  if (!target) return;
  double latitude = 0, longitude = 0, altitude = 0, speed = 0, heading = 0;
  TDateTime time = 0;
  // All three readings must succeed; otherwise the fix is dropped whole and the log stays
  // untouched.
  if (!receiver.GetPosition(latitude, longitude, altitude) || !receiver.GetVelocity(speed, heading) ||
      !receiver.GetDateTime(time))
    return;
  TTripLog& log = *target;
  // The first fix becomes the origin of the log. Later values are stored as float differences from
  // it, because a full date would be too coarse: near day 45000 neighbouring floats lie more than
  // five minutes apart.
  if (log.Points.empty()) {
    const QString trackName = receiver.GetTrackName();
    // Count() already includes this log, so the third log in the list becomes "Trip #3".
    log.Header.Name.assign(downloading && !trackName.isEmpty() ? trackName
                                                               : QStringLiteral("Trip #%1").arg(Count()));
    log.Header.StartTime = time;
    log.Header.CycleStartTime = CurrentPlan().SignalCycleStartTime;
    log.Header.RefLongitude = longitude;
    log.Header.RefLatitude = latitude;
    log.Header.RefAltitude = altitude;
    log.SetAppliesToTimingPlan(CurrentPlanIndex(), true);
    if (downloading && !Logging) log.Header.Origin = TODownloaded;
    log.SignatureState = Logging ? DSValid : DSUnsigned;
    log.Recalculate(false, true);
    PointsSinceSave = 0;
  }
  TTripLogPoint p;
  p.Time = float(time - log.Header.StartTime);
  p.Longitude = float(longitude - log.Header.RefLongitude);
  p.Latitude = float(latitude - log.Header.RefLatitude);
  p.Altitude = float(altitude - log.Header.RefAltitude);
  p.Speed = float(speed);
  p.Heading = float(heading);
  log.AddPoint(p);
  // Sound and automatic saving are for live fixes only, and are skipped during a download even if
  // recording is on.
  if (Logging && !downloading) {
    const TGPSConnectionRecord& settings = GPSConnectionSettings;
    if (settings.Sounds & GsndTripLogPoint)
      soundPlayer().play(QStringLiteral("GPSPointRecorded.Wav"));
    if (settings.AutoSave) {
      // A setting of zero or less means 15. The fifteenth point then brings the counter to 15,
      // saves, and starts again from 0.
      const int every = settings.AutoSavePoints > 0 ? settings.AutoSavePoints : 15;
      if (++PointsSinceSave >= every) {
        PointsSinceSave = 0;
        tripLogCollectionHost().saveDocument();
      }
    }
  }
}

// ---- The picked point -------------------------------------------------------------

void TTripLogCollection::ClearSelectedPoint() {
  SelectedLog = SelectedPoint = -1;
  PointSelected = false;
}

// Both texts are emptied first, so without a selected point the caller gets empty strings rather
// than old ones.
void TTripLogCollection::SelectedPointHint(QString& title, QString& text) const {
  title.clear();
  text.clear();
  const TTripLog* log = SelectedTripLog();
  if (!log || SelectedPoint < 0) return;
  log->PointHint(SelectedPoint, title, text);
}

bool TTripLogCollection::DisableSelectedPoint() {
  TTripLog* log = SelectedTripLog();
  return log && log->ConfirmDisablePoint(SelectedPoint);
}

bool TTripLogCollection::SplitAtSelectedPoint() {
  TTripLog* log = SelectedTripLog();
  return log && log->SplitAtPoint(SelectedPoint);
}

bool TTripLog::ConfirmDisablePoint(int i) {
  if (!confirmPointEdit(*this, i,
                        QStringLiteral("Disable this GPS reading from the Trip Log \"%1\"?\r\t%2\r"
                                       "Clicking \"Yes\" will affect this plot as well as all future Travel Time && "
                                       "Delay reports and other calculations from this Trip Log.")))
    return false;
  // Recorded before the point changes, so the step can hold the earlier state.
  undoRecorder().DisableTripLogPoints(TripLogs().IndexOfTripLog(this));
  if (IsTripPointEnabled(*this, i)) SetTripPointEnabled(*this, i, false);
  HighlightedPoints.clear();
  RefreshListRow();
  NotifyChanged(nullptr, true);
  RefreshPlotWindows();
  return true;
}

// The chosen point ends the first log and also begins the second. Splitting ten points at index 4
// leaves points 0 to 4 here and copies 4 to 9 to the new log.
bool TTripLog::SplitAtPoint(int i) {
  if (!confirmPointEdit(*this, i,
                        QStringLiteral("Split the Trip Log \"%1\" at this GPS reading?\r\t%2\r"
                                       "Clicking \"Yes\" makes two separate Trip Logs on this plot as well as all "
                                       "future Travel Time && Delay reports and other calculations from this Trip Log.")))
    return false;
  TTripLogCollection& logs = TripLogs();
  const int index = logs.IndexOfTripLog(this);
  // Must precede every change to this log or the list.
  undoRecorder().SplitTripLog(index);
  auto second = std::make_unique<TTripLog>();
  second->Header = Header;
  second->Note = Note;
  second->Plans = Plans;
  // The tail has to be copied before the resize below discards it.
  second->Points.assign(Points.begin() + i, Points.end());
  Points.resize(size_t(i) + 1);
  TTripLog* added = logs.InsertTripLog(index + 1, std::move(second));
  logs.HandOverRecording(this, added);
  added->Recalculate(false, true);
  added->SignatureState = SignatureState;
  // The second log's times count from its first point.
  const float t0 = float(pointTime(added->Points.front()));
  for (size_t k = 0; k < added->Points.size(); ++k) {
    TTripLogPoint& p = added->Points[k];
    // The enabled state is read before Time is overwritten, then put back by toggling the new
    // value. With a first point at 10 s, a disabled point at 12 s becomes a disabled point at 2 s.
    const bool enabled = IsTripTimeEnabled(p.Time);
    p.Time = k == 0 ? 0.0f : float(pointTime(p) - double(t0));
    if (!enabled) p.Time = ToggledTripTime(p.Time);
  }
  // Moving the start forward by the amount taken from the times keeps each reading at the same
  // absolute moment.
  added->Header.StartTime += double(t0);
  added->MarkPointsChanged();
  RefreshListRow();
  added->RefreshListRow();
  NotifyChanged(nullptr, true);
  added->NotifyChanged(nullptr, true);
  if (auto& hook = TripLogViewHooks().SplitPointsTables) hook(this, added);
  return true;
}

void TTripLog::HighlightPoints(const void* sender, const std::vector<int>& indices, bool fromPointsTable) {
  HighlightedPoints = indices;
  NotifyDocumentChange(DCTripLogs);
  if (auto& hook = TripLogViewHooks().RepaintPlotWindows) hook(this);
  // A selection that began in the points table is not sent back to it.
  if (!fromPointsTable)
    if (auto& hook = TripLogViewHooks().SelectPoints) hook(this, indices);
  Q_UNUSED(sender);
}

// ---- Playback -----------------------------------------------------------------------

void TTripLogCollection::BeginPlayback(TTripLog* log) {
  // A log starts playback and null stops it. While recording or downloading a start is refused
  // without changing PlaybackLog, so callers compare PlaybackLog with their log to learn the
  // outcome.
  if (log) {
    StoppingPlayback = false;
    if (Logging || IsReceiverDownloading()) return;
    PlaybackLog = log;
    // -1 means that no point has been reached yet; the first frame moves to the first enabled
    // point.
    PlaybackIndex = -1;
    FramesRemaining = 0;
    // One frame is the smallest step between readings above 0.05 s; 0.05 s
    // when there is none (one point, or readings closer than that).
    double step = 1.0;
    bool found = false;
    int previous = -1;
    for (int i = NextEnabledTripPoint(*log, -1); i < int(log->Points.size()); i = NextEnabledTripPoint(*log, i)) {
      if (previous >= 0) {
        const double d = pointTime(log->Points[size_t(i)]) - pointTime(log->Points[size_t(previous)]);
        // With gaps of 2 s, 1 s and 0.02 s the step becomes 1 s, since the last gap is below the
        // limit.
        if (d > 0.05 / SecondsPerDay && d < step) {
          step = d;
          found = true;
        }
      }
      previous = i;
    }
    FrameStep = found ? step : 0.05 / SecondsPerDay;
    log->NotifyChanged();
    return;
  }
  if (auto& hook = TripLogViewHooks().StopPlaybackTimer) hook();
  if (auto& hook = TripLogViewHooks().PlaybackPalette) hook(nullptr);
  if (TTripLog* playing = PlaybackLog) {
    // While this is set, GetPlaybackState reports nothing and AdvancePlayback does nothing, so the
    // views refreshed here draw the log as no longer playing.
    StoppingPlayback = true;
    playing->UpdatePlaybackDisplays();
    PlaybackIndex = -1;
    playing->NotifyChanged();
    StoppingPlayback = false;
    PlaybackLog = nullptr;
    if (auto& hook = TripLogViewHooks().RefreshActions) hook();
  }
}

void TTripLogCollection::PlayTripLog(TTripLog* log) {
  BeginPlayback(log);
  if (auto& hook = TripLogViewHooks().RefreshActions) hook();
  // The palette is shown only if BeginPlayback accepted the log.
  if (log && PlaybackLog == log)
    if (auto& hook = TripLogViewHooks().PlaybackPalette) hook(log);
}

// Returns the length of a frame in seconds, or 0 when nothing plays or the end was reached.
// PlaybackIndex is the point being approached, and FramesRemaining counts the frames still to go
// before it.
double TTripLogCollection::AdvancePlayback(int frames) {
  TTripLog* log = PlaybackLog;
  if (!log || StoppingPlayback) return 0;
  const int n = int(log->Points.size());
  if (frames < 0) {
    // Back: the frames from the start to the place shown (the first frame
    // shows the first point; the interpolated frames still to come lie
    // before the point reached), less those skipped back, then forward from
    // the start.
    const int first = NextEnabledTripPoint(*log, -1);
    if (PlaybackIndex >= 0 && first < n) {
      const double reached = pointTime(log->Points[size_t(PlaybackIndex)]) - pointTime(log->Points[size_t(first)]);
      // Example with 1 s frames and points at 0 s and 4 s: at 1 s the index is on the second point
      // with 3 frames left. One frame back gives -1 + 4 + 1 - 3 = 1, and that single frame from
      // the start shows the first point.
      frames += Round<int>(reached / FrameStep) + 1 - FramesRemaining;
    }
    log->UpdatePlaybackDisplays();
    PlaybackIndex = -1;
    FramesRemaining = 0;
    log->NotifyChanged();
    // Going back beyond the start leaves playback before the first point.
    frames = std::max(frames, 0);
  }
  for (int k = 0; k < frames; ++k) {
    const int next = NextEnabledTripPoint(*log, PlaybackIndex);
    if (next >= n) {
      PlayTripLog(nullptr);
      return 0;
    }
    if (FramesRemaining > 0) {
      --FramesRemaining;
      continue;
    }
    int target = next;
    if (PlaybackIndex >= 0) {
      // Readings at the same time as the one reached are passed over.
      const double reached = pointTime(log->Points[size_t(PlaybackIndex)]);
      while (target < n && pointTime(log->Points[size_t(target)]) == reached)
        target = NextEnabledTripPoint(*log, target);
      if (target >= n) {
        PlayTripLog(nullptr);
        return 0;
      }
      const double gap = pointTime(log->Points[size_t(target)]) - reached;
      // A gap of four steps leaves 3 frames after this one, so the point is reached on the fourth.
      // A gap of about one step or less needs no frames in between.
      FramesInStep = FramesRemaining = std::max(0, Round<int>(gap / FrameStep) - 1);
      if (FramesRemaining > 0) {
        // The two ends of the gap are needed only when there are frames between them.
        const TECEF a = pointECEF(*log, PlaybackIndex), b = pointECEF(*log, target);
        for (int c = 0; c < 3; ++c) {
          PreviousPosition[size_t(c)] = a[size_t(c)];
          NextPosition[size_t(c)] = b[size_t(c)];
        }
      }
    }
    PlaybackIndex = target;
  }
  log->UpdatePlaybackDisplays();
  return FrameStep * SecondsPerDay;
}

int TTripLogCollection::PlaybackStepMilliseconds() const { return Round<int>(FrameStep * SecondsPerDay * 1000); }

// The state is zeroed first, so a false result comes with zeros and not with values from an
// earlier frame.
bool TTripLogCollection::GetPlaybackState(std::array<double, 6>& state) const {
  state.fill(0);
  if (!PlaybackLog || StoppingPlayback || PlaybackIndex < 0 || PlaybackIndex >= int(PlaybackLog->Points.size()))
    return false;
  PlaybackLog->GetPointState(PlaybackIndex, state);
  return true;
}

void TTripLog::UpdatePlaybackDisplays() {
  if (auto& hook = TripLogViewHooks().RefreshNetworkView) hook();
  const TTripLogCollection& logs = TripLogs();
  if (auto& hook = TripLogViewHooks().ShowPlaybackDisplays) {
    const int i = logs.PlaybackIndex;
    double elapsed = 0, speed = 0;
    if (i >= 0 && i < int(Points.size())) {
      // The index already names the point ahead, so the frames still to come are subtracted: a
      // point at 4 s with three 1 s frames left shows 00:00:01. The speed is that of the point
      // ahead, not interpolated.
      elapsed = (pointTime(Points[size_t(i)]) - logs.FramesRemaining * logs.FrameStep) * SecondsPerDay;
      speed = double(Points[size_t(i)].Speed) / SpeedUnitFactors[3] * SpeedUnitFactor(SpeedUnit());
    }
    // Rounded to whole seconds and never negative; 3725 s reads 01:02:05.
    const qint64 s = Round<qint64>(std::max(0.0, elapsed));
    hook(QString::asprintf("%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60), QString::asprintf("%6.1f", speed));
  }
  if (auto& hook = TripLogViewHooks().UpdatePlaybackMarkers) hook(this);
}

bool TTripLog::RecordPlaybackMovie(const QString& fileName) {
  TTripLogCollection& logs = TripLogs();
  if (logs.IsPlayingBack() || logs.Logging || IsReceiverDownloading()) return false;
  // BeginPlayback is used instead of PlayTripLog, so the playback palette is not opened for the
  // movie.
  logs.BeginPlayback(this);
  // The recording processes events: the document, with this log and its
  // collection, may be closed or replaced meanwhile. Afterwards only the
  // current collection is touched.
  bool recorded = false;
  try {
    if (auto& hook = TripLogViewHooks().RecordPlaybackMovie) recorded = hook(fileName);
  } catch (...) {
    // Ends playback before passing the exception on, so a failed recording does not leave the
    // collection playing.
    TripLogs().BeginPlayback(nullptr);
    throw;
  }
  TripLogs().BeginPlayback(nullptr);
  return recorded;
}

}  // namespace wl
