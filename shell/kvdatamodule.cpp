/*
 * Runs what changes with time on the diagrams: the marker for live GPS fixes, trip log playback,
 * the cycle timer line and the balloon hints. Live fixes and playback both end in updateGPSMarker
 * of the windows, whose code selects an arrival sound. The playback and cycle handlers stop their
 * timer first and start it again while there is more to do. Recording a movie steps the same
 * playback itself, frame by frame. The clock, windows and balloon are held by reference and must
 * outlive the module.
 */
#include "shell/kvdatamodule.h"

#include "gps/gpsconnection.h"
#include "gps/gpsreceiver.h"
#include "gps/gpsview.h"
#include "gps/receiverowner.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "model/diagramform.h"
#include "model/geogeometry.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/preferences.h"
#include "platform/numeric.h"
#include "platform/prompt.h"
#include "platform/services.h"
#include "shell/startup.h"
#include "speech/speechgate.h"
#include "speech/speechrecognizer.h"

#include <QFile>
#include <QLocale>
#include <algorithm>
#include <numbers>

namespace wl {

namespace {

constexpr double DegreesPerRadian = 180.0 / std::numbers::pi;
constexpr int CycleTimerMilliseconds = 1000;
constexpr int PlaybackStartMilliseconds = 1000;
// Crossings closer together than this (ft) are taken as one.
constexpr double SameCrossingFeet = 100.0;

// The C locale keeps digits and layout the same whatever the user's settings. The tab makes date
// and time two columns of the log.
QString fixedDateAndTime(TDateTime value) {
  const QDateTime t = DateTimeToQDateTime(value);
  const QLocale c = QLocale::c();
  return c.toString(t, QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\t') + c.toString(t, QStringLiteral("HH:mm:ss"));
}

// The log recorded while logging, else the one played back.
TTripLog* runningLog() {
  // Recording counts only while logging is on. The result is null when there is neither a
  // recording nor a playback.
  const TTripLogCollection& logs = TripLogs();
  if (logs.Logging && logs.Recording) return logs.Recording;
  return logs.PlaybackLog;
}

bool receiverConnected(GPSView& gps) {
  const TGPSReceiver* receiver = gps.Owner().Receiver();
  return receiver && receiver->Status() != GSNotConnected;
}

}  // namespace

// ---- Pure rules ----------------------------------------------------------------

int PlaybackWaitMilliseconds(double gapSeconds, double spentMilliseconds, double latenessMilliseconds) {
  // Time already spent and lateness are taken off the gap: 1 s with 30 ms spent and 20 ms late
  // gives 950 ms. When playback is behind, as with 1200 ms late, the result is negative and
  // becomes 1 ms, so the timer never gets zero or less.
  const int wait = Round<int>(gapSeconds * 1000.0 - (spentMilliseconds + latenessMilliseconds));
  return wait < 2 ? 1 : wait;
}

int MarkerWindowIndex(const std::vector<MdiChildState>& frontToBack) {
  const auto active = std::find_if(frontToBack.begin(), frontToBack.end(), [](const MdiChildState& c) { return c.Active; });
  // An active diagram wins even when minimized. If another kind of window is active, the search
  // goes on behind it for the first diagram that is not minimized; with none active it starts at
  // the front. The result is -1 when nothing fits.
  if (active != frontToBack.end() && active->Diagram) return int(active - frontToBack.begin());
  for (auto it = active == frontToBack.end() ? frontToBack.begin() : active + 1; it != frontToBack.end(); ++it)
    if (it->Diagram && !it->Minimized) return int(it - frontToBack.begin());
  return -1;
}

QString GPSFixLogFileName(const QString& documentFileName) {
  // An unnamed document has the default name, without a folder: the log
  // goes to the current folder.
  QString name = documentFileName.isEmpty() ? QString::fromLatin1(DefaultDiagramFileName) : documentFileName;
  const int dot = int(name.lastIndexOf(QLatin1Char('.')));
  // A dot in a folder name must not cut the path: "a.b/Main" keeps its full length, while
  // "Main.Dgm" gives "Main.GPSLog.TSV".
  if (dot > name.lastIndexOf(QLatin1Char('/'))) name.truncate(dot);
  return name + QStringLiteral(".GPSLog.TSV");
}

QString GPSFixLogHeader() {
  return QStringLiteral(
      "System Date\tTime\tGPS Date\tTime\tLatitude (deg)\tLongitude (deg)\tAltitude (ft)\tSpeed (mph)\tHeading (deg)");
}

QString GPSFixLogLine(const GPSFixLogValues& v) {
  // A fix time that cannot be converted keeps its column (empty), so that
  // every value stays under its heading.
  const QString fixTime =
      v.FixTimeValid ? fixedDateAndTime(v.FixLocal) : QStringLiteral("(unavailable, not tracking)\t");
  // Latitude, longitude and heading arrive in radians and the speed in metres per second; they are
  // converted here to match the headings. The text for a missing fix time ends in a tab because it
  // fills both the date and the time column.
  return fixedDateAndTime(v.ComputerLocal) + QLatin1Char('\t') + fixTime +
         QString::asprintf("\t%.6f\t%.6f\t%.1f\t%.1f\t%.1f", v.Latitude * DegreesPerRadian,
                           v.Longitude * DegreesPerRadian, v.Altitude, v.Speed / MetresPerSecondPerMph,
                           v.Heading * DegreesPerRadian);
}

bool ReceiverMarkerFix(TGPSReceiver& receiver, std::array<double, 6>& fix) {
  double latitude = 0, longitude = 0, altitude = 0, speed = 0, heading = 0;
  TDateTime utc = 0;
  // Position, velocity and time must all be there; otherwise fix keeps its old contents.
  if (!receiver.GetPosition(latitude, longitude, altitude) || !receiver.GetVelocity(speed, heading) ||
      !receiver.GetDateTime(utc))
    return false;
  // A plan without a synchronisation uses the fix time itself (time 0).
  const TDateTime synch = NetworkTimingPlans().empty() ? 0.0 : CurrentPlan().SignalCycleStartTime;
  // TDateTime counts days, so the last value is seconds since the start of the signal cycle: a
  // difference of 0.001 day gives 86.4.
  fix = {latitude, longitude, altitude, speed, heading, synch > 0 ? (utc - synch) * SecondsPerDay : 0.0};
  return true;
}

// ---- Movies --------------------------------------------------------------------

QString MovieFinishedText() { return QStringLiteral("Finished creating movie of Trip Log playback."); }

// ---- The data module -----------------------------------------------------------

TKvDataModule::TKvDataModule(GPSView& gps, KvClock& clock, KvWindows& windows, KvBalloon& balloon,
                             const TimerMaker& makeTimer, QObject* parent)
    : QObject(parent), gps_(gps), clock_(clock), windows_(windows), balloon_(balloon) {
  // The timers call back into this object. None is started here.
  playbackTimer_ = makeTimer([this] { TripLogPlaybackTimerTimer(); });
  cycleTimer_ = makeTimer([this] { CycleTimerTimer(); });
  pointTimer_ = makeTimer([this] { TripLogPointTimerTimer(); });
}

TKvDataModule::~TKvDataModule() {
  // Cut first, so that a control destroyed later cannot call into a module that is gone.
  if (armedDestroyed_) disconnect(armedDestroyed_);
  // The recogniser and the voice go before the sound system does.
  FreeSpeech();
}

void TKvDataModule::SetPlaybackPalette(PlaybackPaletteControl* palette) {
  palette_ = palette ? palette : &standInPalette_;
}

void TKvDataModule::SetMovieRecorder(MovieRecorder* recorder) { recorder_ = recorder; }

// ---- Live GPS ------------------------------------------------------------------

void TKvDataModule::ResetCrossingTracker() { crossing_ = CrossingTracker{}; }

void TKvDataModule::AppendGPSFixToLog(TGPSReceiver& receiver) {
  // Nothing is logged without an open document, with automatic logging off or not installed,
  // without a connection, or during playback, when the marker does not follow the receiver.
  if (!FirstArterialFrame() || !AutoLogGPS || !AutoLogGPS() || receiver.Status() == GSNotConnected ||
      TripLogs().IsPlayingBack())
    return;
  GPSFixLogValues v;
  TDateTime utc = 0;
  // One missing reading drops the whole line, so the log holds no half-filled fixes. A fix time
  // that cannot be converted does not, as it only clears FixTimeValid.
  if (!receiver.GetPosition(v.Latitude, v.Longitude, v.Altitude) || !receiver.GetDateTime(utc) ||
      !receiver.GetVelocity(v.Speed, v.Heading))
    return;
  v.ComputerLocal = clock_.nowLocal();
  v.FixTimeValid = UTCToLocalTime(utc, v.FixLocal);
  QFile file(GPSFixLogFileName(DiagramFileName()));
  // Must be asked before the open, which creates the file. The header is thus written once, at the
  // top of a new log.
  const bool created = !file.exists();
  // A file that cannot be written loses the line, nothing more.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  QByteArray bytes;
  if (created) bytes += GPSFixLogHeader().toLatin1() + "\r\n";
  bytes += GPSFixLogLine(v).toLatin1() + "\r\n";
  file.write(bytes);
  file.close();
}

void TKvDataModule::CheckIntersectionCrossing(TGPSReceiver& receiver) {
  // Comes before the test of the sound settings, so fixes are logged even with crossing sounds
  // off.
  AppendGPSFixToLog(receiver);
  if (!(GPSConnectionSettings.Sounds & GsndCrossing) || !FirstArterialFrame()) return;
  double latitude = 0, longitude = 0, height = 0;
  if (!receiver.GetPosition(latitude, longitude, height)) return;
  const TECEF point = GeodeticToECEF(latitude, longitude, height);
  CrossingTracker& c = crossing_;
  // Stops at 3, as no more needs to be known: 1 means a single point, 2 one segment, and 3 a
  // previous segment as well.
  if (c.Fixes < 3) ++c.Fixes;
  if (c.Fixes == 1) {
    c.Previous = point;
    return;
  }
  c.FeetSinceCrossing += SegmentLengthFeet(c.Previous, point, 0, 0);
  // Until three fixes are seen there is no previous segment to turn on.
  const bool thisSegmentOnly = c.Fixes < 3;
  IntersectionLink* passed = nullptr;
  TDiagramForm* w = FirstArterialFrame();
  // The arteries form a ring, so the loop ends back at the first. The first intersection found
  // ends both loops.
  do {
    for (IntersectionLink* n = w->FFirstIntersection; n && !passed; n = n->Next) {
      IntersectionGeography g;
      double distance = 0, length = 0, t = 0;
      // An intersection without an averaged position is passed over. Each is tested with its own
      // capture radius.
      if (AveragedIntersectionGeography(*n, g) &&
          SegmentPassesPoint(c.Older, c.Previous, point, thisSegmentOnly, distance, length, t, g.ECEF,
                             g.CaptureRadius))
        passed = n;
    }
    w = w->FNextDiagram;
  } while (!passed && w && w != FirstArterialFrame());
  if (passed) {
    // Neighbouring segments can hit the same intersection twice. A second hit 60 ft after the
    // first is silent, but it also sets the distance back to 0; a hit 120 ft after that one counts
    // as a new crossing and sounds again.
    if (c.FeetSinceCrossing > SameCrossingFeet) c.LastCrossed = nullptr;
    if ((GPSConnectionSettings.Sounds & GsndEveryCrossing) || passed != c.LastCrossed)
      soundPlayer().play(QStringLiteral("NodeCrossed.Wav"));
    c.LastCrossed = passed;
    c.FeetSinceCrossing = 0;
  }
  // Moves the window of points on by one fix, crossing or not. A fix without a position returned
  // earlier, so the next segment then spans the gap.
  c.Older = c.Previous;
  c.Previous = point;
}

void TKvDataModule::UpdateGPSMarker(TGPSReceiver& receiver) {
  TDiagramForm* window = windows_.markerWindow();
  if (!window) return;
  std::array<double, 6> fix{};
  bool have = false;
  // Playback takes precedence over the receiver, even when that is connected.
  if (TripLogs().IsPlayingBack()) {
    have = TripLogs().GetPlaybackState(fix);
  } else {
    // The Clocks page's synchronisation first, while the window is open.
    if (gps_.Window()) gps_.StoreSynchSettings();
    have = ReceiverMarkerFix(receiver, fix);
  }
  // Called without a fix as well, with null, so that the window can respond to the loss. A
  // negative code means there is no sound to play.
  const int code = windows_.updateGPSMarker(*window, runningLog(), have ? &fix : nullptr);
  if (code >= 0) gps_.PlayBandArrivalSound(code);
}

void TKvDataModule::UpdatePlaybackMarkers(TTripLog* log) {
  if (!log) return;
  std::array<double, 6> fix{};
  // Read once, so every window showing the log gets the same state.
  const bool have = TripLogs().GetPlaybackState(fix);
  for (TDiagramForm* window : windows_.diagramWindows(false)) {
    const auto& shown = window->FShownTripLogs;
    if (std::find(shown.begin(), shown.end(), log) == shown.end()) continue;
    const int code = windows_.updateGPSMarker(*window, runningLog(), have ? &fix : nullptr);
    if (code >= 0) gps_.PlayBandArrivalSound(code);
  }
}

// ---- Playback ------------------------------------------------------------------

void TKvDataModule::TripLogPlaybackTimerTimer() {
  playbackTimer_->stop();
  const double t0 = clock_.monotonicMilliseconds();
  // How far this tick came after the planned moment. The first tick has no plan and counts as
  // punctual.
  const double lateness = hasPlannedTime_ ? t0 - plannedTime_ : 0.0;
  int step = palette_->SpeedFactor();
  // A pending skip replaces the speed factor for this one step; 0 means there is none.
  if (const int skip = palette_->TakePendingSkip()) step = skip;
  const double gap = TripLogs().AdvancePlayback(step);
  // No gap means there is no further point to wait for. The timer stays stopped and the plan is
  // dropped.
  if (gap <= 0) {
    hasPlannedTime_ = false;
    return;
  }
  // With a tick planned for 5000 that came at 5012 and took 3 ms, a gap of 1 s gives 1000 - 15 =
  // 985. The next tick falls at 5015 + 985 = 6000, exactly as planned.
  const int wait = PlaybackWaitMilliseconds(gap, clock_.monotonicMilliseconds() - t0, lateness);
  // The plan moves on by exactly the gap, whatever the rounding of the
  // interval: playback stays on trip time.
  plannedTime_ = (hasPlannedTime_ ? plannedTime_ : t0) + gap * 1000.0;
  hasPlannedTime_ = true;
  // At speed 0 playback is paused: a skip still makes its one step, but no further tick follows.
  if (palette_->SpeedFactor() != 0) playbackTimer_->start(wait);
}

void TKvDataModule::StartPlaybackTimer(bool on) {
  // A plan left from an earlier run would make the first tick look very late.
  hasPlannedTime_ = false;
  if (on)
    playbackTimer_->start(PlaybackStartMilliseconds);
  else
    playbackTimer_->stop();
}

void TKvDataModule::StopPlaybackTimer() { playbackTimer_->stop(); }

void TKvDataModule::PlaybackPalette(TTripLog* log) {
  // A null log starts nothing, but it does not stop a timer already running.
  if (log) StartPlaybackTimer(true);
}

bool TKvDataModule::RecordPlaybackMovie(const QString& fileName) {
  if (!recorder_) return false;
  std::unique_ptr<MovieWriter> writer = recorder_->CreateWriter(fileName);
  if (!writer) return false;
  // Each frame stands for one playback step, so the movie runs at the pace of the trip.
  writer->SetFrameTime(TripLogs().PlaybackStepMilliseconds());
  MovieChoice choice;
  if (!recorder_->RunSettingsDialog(*writer, choice)) return false;
  // The source may go while the loop processes events (its window closed,
  // the document closed): it is held weakly and checked before each use.
  const QPointer<QObject> source = choice.Source;
  if (!source || !capture_) return false;
  capture_->bringForward(source, choice.WindowFlags & MWFMaximize);
  const bool whole = choice.WindowFlags & MWFIncludeBorder;
  palette_->SetRecordingMode(true, choice.WindowFlags & MWFShowPalette);
  struct RecordingMode {
    PlaybackPaletteControl* palette;
    ~RecordingMode() { palette->SetRecordingMode(false, false); }
  };
  try {
    // From here the palette leaves recording mode on every way out of the block, by return or
    // exception, and before the error or the closing message is shown.
    RecordingMode mode{palette_};
    // Lets the raised window and the changed palette be drawn before the first picture. The source
    // can be destroyed meanwhile, hence the check that follows.
    capture_->processEvents();
    if (!source) return false;
    QImage frame = capture_->grab(source, whole);
    // The first frame fixes the size of the movie, which has to be known before it is opened.
    writer->SetSize(frame.width(), frame.height());
    writer->OpenMovie();
    for (;;) {
      // Appends first and advances afterwards, so both the starting state and the last one reached
      // get their frame.
      writer->AppendFrame(frame);
      if (TripLogs().AdvancePlayback(1) <= 0) break;
      capture_->processEvents();
      // Leaves the loop, not the function: the frames taken so far are still saved as a movie.
      if (!source || capture_->quitting() || !TripLogs().PlaybackLog) break;
      frame = capture_->grab(source, whole);
    }
    writer->CloseFrames();
    writer->SaveMovie();
  } catch (...) {
    showError(CurrentExceptionMessage());
    return false;
  }
  messageDlg(MovieFinishedText(), PromptKind::Information, PbOk, MovieFinishedHelpContext);
  return true;
}

// ---- Cycle timer ---------------------------------------------------------------

bool TKvDataModule::cycleTimerShouldRun() const {
  // Needs the user's tick and a current plan with a synchronisation; a start time of 0 means there
  // is none.
  return cycleTicked_ && !NetworkTimingPlans().empty() && CurrentPlan().SignalCycleStartTime > 0;
}

void TKvDataModule::hideCycleTimerLines(bool panelToo) {
  for (TDiagramForm* window : windows_.diagramWindows(false)) windows_.hideCycleTimerLine(*window, panelToo);
}

void TKvDataModule::ViewCycleTimerActionExecute(bool ticked) {
  gps_.LoadGPSConnectionSettings(true);
  // Noted before the timer is stopped, as the lines need hiding only if it was running.
  const bool wasRunning = cycleTimer_->isActive();
  cycleTicked_ = ticked;
  if (cycleTimerShouldRun()) {
    cycleTimer_->start(CycleTimerMilliseconds);
    return;
  }
  cycleTimer_->stop();
  if (wasRunning) hideCycleTimerLines(true);
}

void TKvDataModule::CycleTimerTimer() {
  cycleTimer_->stop();
  // Tracking or a playback owns the marker's panel: the timer stops, and
  // its line goes rather than stand still at a time that has passed.
  if (receiverConnected(gps_) || TripLogs().IsPlayingBack()) {
    // False leaves the panel alone, which now belongs to tracking or playback.
    hideCycleTimerLines(false);
    return;
  }
  // Taken once, so the lines in all windows stand at the same moment.
  const TDateTime now = clock_.nowUTC();
  for (TDiagramForm* window : windows_.diagramWindows(true)) windows_.moveCycleTimerLine(*window, now);
  // Asked again after each tick, because the plan may have changed or lost its synchronisation
  // since. If so, the line goes together with its panel.
  if (cycleTimerShouldRun())
    cycleTimer_->start(CycleTimerMilliseconds);
  else
    hideCycleTimerLines(true);
}

// ---- Balloon hints -------------------------------------------------------------

int TKvDataModule::pointTimerInterval() const {
  // A pause of 20 ms or less is replaced by one second; 21 ms is used as set.
  return DesktopPrefs.BalloonPause > 20 ? int(DesktopPrefs.BalloonPause) : 1000;
}

void TKvDataModule::BalloonPauseChanged() {
  // A waiting hint starts its wait again with the new pause; an idle timer stays idle.
  if (pointTimer_->isActive()) pointTimer_->start(pointTimerInterval());
}

void TKvDataModule::ArmTripLogPointHint(QObject* control, QPoint point, PointPick pick) {
  // Ignored while the handler runs or a sticky hint shows, so neither is disturbed by mouse
  // movements.
  if (busy_ || sticky_) return;
  // The watch on the control's destruction is renewed only when the control changes, not for each
  // new point on the same one.
  if (control != armedControl_) {
    if (armedDestroyed_) disconnect(armedDestroyed_);
    armedDestroyed_ = {};
    if (control)
      armedDestroyed_ = connect(control, &QObject::destroyed, this, [this](QObject* gone) { CancelTripLogPointHintFor(gone); });
  }
  armedControl_ = control;
  armedPoint_ = point;
  armedPick_ = control ? std::move(pick) : PointPick();
  // Each new point starts the wait afresh, so the hint comes once the pointer has rested for the
  // pause.
  if (control)
    pointTimer_->start(pointTimerInterval());
  else
    pointTimer_->stop();
  if (!control || DesktopPrefs.BalloonHintsOff) balloon_.hide();
}

void TKvDataModule::CancelTripLogPointHintFor(QObject* control) {
  if (!control || control != armedControl_) return;
  // Also while the handler runs or a sticky hint shows: nothing may call
  // the pick of a control that is gone.
  if (armedDestroyed_) disconnect(armedDestroyed_);
  armedDestroyed_ = {};
  armedControl_ = nullptr;
  armedPick_ = PointPick();
  pointTimer_->stop();
  if (!sticky_) balloon_.hide();
}

void TKvDataModule::TripLogPointTimerTimer() {
  if (!windows_.mainWindowExists() || !FirstArterialFrame()) return;
  // The pick and the balloon can lead back into ArmTripLogPointHint; this makes such a call do
  // nothing.
  busy_ = true;
  pointTimer_->stop();
  QObject* control = armedControl_;
  if (!sticky_ && control && armedPick_) {
    QString title, text;
    if (!DesktopPrefs.BalloonHintsOff) {
      // A copy, because the control may be destroyed while the pick runs, which clears armedPick_.
      // That is also why armedControl_ is compared again afterwards.
      const PointPick pick = armedPick_;
      // Only a point within the pick distance has a hint.
      if (pick(armedPoint_) && armedControl_ == control) TripLogs().SelectedPointHint(title, text);
    }
    // A hint with the same title and text as the last is not shown again. An empty one is
    // remembered too, so leaving a point and coming back shows its hint anew.
    if (title.isEmpty())
      balloon_.hide();
    else if ((title != lastTitle_ || text != lastText_) && armedControl_ == control)
      balloon_.show(control, armedPoint_, title, text, BalloonMilliseconds);
    sticky_ = false;
    lastTitle_ = title;
    lastText_ = text;
  }
  busy_ = false;
}

void TKvDataModule::ShowStickyBalloonHint(QObject* paintBox, QPoint point, const QString& text) {
  // A waiting point hint must not replace the sticky one. New ones are refused while sticky_ is
  // set, until HideStickyBalloonHint or the closing of the balloon clears it.
  pointTimer_->stop();
  balloon_.hide();
  sticky_ = true;
  balloon_.show(paintBox, point, QString(), text, BalloonMilliseconds);
}

void TKvDataModule::HideStickyBalloonHint() {
  // An ordinary point hint is left showing.
  if (sticky_) balloon_.hide();
  sticky_ = false;
}

void TKvDataModule::TripLogBalloonHintClose() { sticky_ = false; }

}  // namespace wl
