#pragma once
// The data module: what runs on the program's timers and the receiver's
// fixes beside the windows. The optional text log of every fix
// ("-LOGGPS"), the tone at each intersection crossed, the vehicle marker of
// the front diagram window, the real-time pacing of a trip-log playback and
// the recording of a playback into a movie, the cycle timer, and the balloon
// of the trip-log point under the mouse. It is headless: its timers, clock,
// balloon and the main window's diagram windows sit behind the small
// interfaces below, which the program fills with QTimers and windows and
// tests with fakes.
#include "gps/gpstime.h"
#include "model/geodesy.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace wl {

class AcknowledgeTone;
class GPSView;
class SpeechCommandGate;
class SpeechRecognizer;
class SpeechVoice;
class TDiagramForm;
class TGPSReceiver;
class TTripLog;
struct IntersectionLink;

// ---- What the data module runs on ----------------------------------------------

// A single-shot timer: fires once, `milliseconds` after start (a start while
// it runs re-arms it).
class KvTimer {
public:
  virtual ~KvTimer() = default;
  virtual void start(int milliseconds) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
  virtual int interval() const = 0;
};

class KvClock {
public:
  virtual ~KvClock() = default;
  // A monotonic clock (ms): the receiver's clock correction may move the
  // wall clock, which must not move the playback's pace.
  virtual double monotonicMilliseconds() const = 0;
  virtual TDateTime nowUTC() const = 0;
  // The computer's local date and time, for the GPS log.
  virtual TDateTime nowLocal() const = 0;
};

// The balloon of trip-log points: a title, an information icon and a text,
// at a point of a control (its own coordinates), hidden after the time or
// on a click. Its closing calls TripLogBalloonHintClose.
class KvBalloon {
public:
  virtual ~KvBalloon() = default;
  virtual void show(QObject* control, QPoint point, const QString& title, const QString& text, int milliseconds) = 0;
  virtual void hide() = 0;
};

// What the data module reaches of the main window and its diagram windows.
class KvWindows {
public:
  virtual ~KvWindows() = default;
  virtual bool mainWindowExists() const = 0;
  // The diagram window the live marker goes to (MarkerWindowIndex), nullptr
  // when there is none or it is minimised.
  virtual TDiagramForm* markerWindow() const = 0;
  // Every diagram window that is not minimised; with `showingOnly` only the
  // visible ones.
  virtual std::vector<TDiagramForm*> diagramWindows(bool showingOnly) const = 0;
  // The vehicle marker of one window: erased, the running log (when given)
  // drawn into the brought-up-to-date back buffer, placed at the fix (none:
  // erased only) and drawn; the arrival code (0 none, 3 to 6), -1 when the
  // marker could not be placed.
  virtual int updateGPSMarker(TDiagramForm& window, TTripLog* runningLog, const std::array<double, 6>* fix) = 0;
  // The cycle timer line (and panel) at a UTC time, or hidden (the panel
  // too when asked, else only where no marker uses it).
  virtual void moveCycleTimerLine(TDiagramForm& window, TDateTime nowUTC) = 0;
  virtual void hideCycleTimerLine(TDiagramForm& window, bool panelToo) = 0;
};

// The playback palette as the playback timer reads it: 1 normal, 0 paused,
// doubled by fast forward, negative for rewind; a pending skip (±16 frames a
// click) replaces one step.
class PlaybackPaletteControl {
public:
  virtual ~PlaybackPaletteControl() = default;
  virtual int SpeedFactor() const = 0;
  // The pending skip, cleared.
  virtual int TakePendingSkip() = 0;
  // Recording a movie: every button but Stop disabled, the palette shown
  // only when asked.
  virtual void SetRecordingMode(bool on, bool show) = 0;
};

// The stand-in until the palette exists: normal speed, no skip, nothing to
// show.
class StandInPlaybackPalette : public PlaybackPaletteControl {
public:
  int SpeedFactor() const override { return 1; }
  int TakePendingSkip() override { return 0; }
  void SetRecordingMode(bool, bool) override {}
};

// ---- Movies of a playback ------------------------------------------------------

// Bits of the movie settings' window flags.
enum TMovieWindowFlags : int { MWFIncludeBorder = 1, MWFMaximize = 2, MWFShowPalette = 4 };

// The frame writer: frame time (ms), size, then open, frames, close and
// save. Failures are thrown as std::exception with the writer's text.
class MovieWriter {
public:
  virtual ~MovieWriter() = default;
  virtual void SetFrameTime(int milliseconds) = 0;
  virtual void SetSize(int width, int height) = 0;
  virtual void OpenMovie() = 0;
  virtual void AppendFrame(const QImage& frame) = 0;
  virtual void CloseFrames() = 0;
  virtual void SaveMovie() = 0;
};

// What the movie settings dialog chose: the source window (the main window
// or a child) and the window flags.
struct MovieChoice {
  QPointer<QObject> Source;
  int WindowFlags = 0;
};

// The movie settings dialog and the writer it configures.
class MovieRecorder {
public:
  virtual ~MovieRecorder() = default;
  virtual std::unique_ptr<MovieWriter> CreateWriter(const QString& fileName) = 0;
  // The dialog for the writer; false for anything but OK.
  virtual bool RunSettingsDialog(MovieWriter& writer, MovieChoice& choice) = 0;
};

// How the loop reaches the windows: the source brought forward (maximised
// or restored), grabbed as the flags say, events processed, and whether the
// program is quitting.
class MovieCapture {
public:
  virtual ~MovieCapture() = default;
  virtual void bringForward(QObject* source, bool maximize) = 0;
  virtual QImage grab(QObject* source, bool wholeWindow) = 0;
  virtual void processEvents() = 0;
  virtual bool quitting() const = 0;
};

constexpr int MovieFinishedHelpContext = 200;
QString MovieFinishedText();

// ---- Voice commands ------------------------------------------------------------

// The intersection positions dialog as voice commands reach it.
class SpeechPositionsDialog {
public:
  virtual ~SpeechPositionsDialog() = default;
  virtual void TakeMeasurement() = 0;
  virtual void Next() = 0;
  virtual void Previous() = 0;
  // The orientation code (4 northbound to 7 westbound) of the forward
  // direction at the shown intersection.
  virtual int RightSideOrientation() const = 0;
  // The name of the intersection Next or Previous moved to.
  virtual QString ChosenIntersectionName() const = 0;
};

// What voice commands act on.
class SpeechCommandTargets {
public:
  virtual ~SpeechCommandTargets() = default;
  virtual void StartGPSTracking() = 0;
  virtual void StopGPSTracking() = 0;
  virtual void SynchronizeClocks() = 0;
  virtual void SetLogging(bool on) = 0;
  // The open document saved in place (only asked for a named document).
  virtual void SaveDocument() = 0;
  // The open positions dialog, nullptr when none is open.
  virtual SpeechPositionsDialog* PositionsDialog() = 0;
};

// What speech is made of: whether the recogniser's model is there, the
// recogniser over the microphone and the voice (each nullptr when it cannot
// be made) and the acknowledgement tone.
class SpeechEngines {
public:
  virtual ~SpeechEngines() = default;
  virtual bool RecognizerAvailable() = 0;
  virtual std::unique_ptr<SpeechRecognizer> CreateRecognizer() = 0;
  virtual std::unique_ptr<SpeechVoice> CreateVoice() = 0;
  virtual AcknowledgeTone* Tone() = 0;
};

// ---- Pure rules ----------------------------------------------------------------

// The wait (ms) before the next playback tick: the gap (s) less the time
// spent in this tick and its lateness (ms), 1 below 2.
int PlaybackWaitMilliseconds(double gapSeconds, double spentMilliseconds, double latenessMilliseconds);

// The child the live marker goes to, from the children in stacking order
// (front first) and which of them is active: the active child when it is a
// diagram window, else the first diagram window behind it that is not
// minimised; -1 when none.
struct MdiChildState {
  bool Diagram = false;
  bool Minimized = false;
  bool Active = false;
};
int MarkerWindowIndex(const std::vector<MdiChildState>& frontToBack);

// The GPS log beside the document ("NoName.GPSLog.TSV" in the current folder
// for an unnamed one), its header line and one fix's line (without line
// ends). Dates and numbers are in fixed formats whatever the locale; a fix
// time that cannot be converted gives "(unavailable, not tracking)" and an
// empty time column.
QString GPSFixLogFileName(const QString& documentFileName);
QString GPSFixLogHeader();
struct GPSFixLogValues {
  TDateTime ComputerLocal = 0;
  bool FixTimeValid = false;
  TDateTime FixLocal = 0;
  double Latitude = 0, Longitude = 0;  // radians
  double Altitude = 0;                 // ft, as the receiver gives it
  double Speed = 0;                    // m/s
  double Heading = 0;                  // radians
};
QString GPSFixLogLine(const GPSFixLogValues& values);

// The marker's fix from the receiver: latitude, longitude, altitude, speed,
// heading and seconds since the current plan's synchronisation (0 for a
// plan without one); false without position, velocity or time.
bool ReceiverMarkerFix(TGPSReceiver& receiver, std::array<double, 6>& fix);

// ---- The data module -----------------------------------------------------------

class TKvDataModule : public QObject {
public:
  using TimerMaker = std::function<std::unique_ptr<KvTimer>(std::function<void()> tick)>;
  // The timers are made through `makeTimer`; everything else is borrowed
  // and outlives the module.
  TKvDataModule(GPSView& gps, KvClock& clock, KvWindows& windows, KvBalloon& balloon, const TimerMaker& makeTimer,
                QObject* parent = nullptr);
  ~TKvDataModule() override;

  // "-LOGGPS" of the command line.
  std::function<bool()> AutoLogGPS;
  // The palette the playback timer reads (the stand-in while none is set)
  // and the movie dialog and writer (no movie while none is set).
  void SetPlaybackPalette(PlaybackPaletteControl* palette);
  void SetMovieRecorder(MovieRecorder* recorder);
  void SetMovieCapture(MovieCapture* capture) { capture_ = capture; }

  // ---- Live GPS ----
  void ResetCrossingTracker();
  void AppendGPSFixToLog(TGPSReceiver& receiver);
  void CheckIntersectionCrossing(TGPSReceiver& receiver);
  // The marker of the front diagram window at the receiver's fix.
  void UpdateGPSMarker(TGPSReceiver& receiver);
  // The marker of every diagram window showing the played-back log.
  void UpdatePlaybackMarkers(TTripLog* log);

  // ---- Playback ----
  void TripLogPlaybackTimerTimer();
  // The palette's StartPlayback: interval 1000 ms, planned time cleared,
  // timer on or off.
  void StartPlaybackTimer(bool on);
  void StopPlaybackTimer();
  KvTimer& PlaybackTimer() const { return *playbackTimer_; }
  // The palette's hook of the trip-log collection: a log starts the timer
  // at the palette's pace, nullptr leaves it stopped.
  void PlaybackPalette(TTripLog* log);
  bool RecordPlaybackMovie(const QString& fileName);

  // ---- Cycle timer ----
  void ViewCycleTimerActionExecute(bool ticked);
  void CycleTimerTimer();
  KvTimer& CycleTimer() const { return *cycleTimer_; }

  // ---- Balloon hints ----
  // A window's pick: selects the trip-log point near a point of the control
  // into the collection; false when there is none.
  using PointPick = std::function<bool(QPoint point)>;
  void ArmTripLogPointHint(QObject* control, QPoint point, PointPick pick = {});
  void CancelTripLogPointHintFor(QObject* control);
  void TripLogPointTimerTimer();
  // A new balloon pause from the preferences: a running point timer takes
  // it at once.
  void BalloonPauseChanged();
  void ShowStickyBalloonHint(QObject* paintBox, QPoint point, const QString& text);
  void HideStickyBalloonHint();
  void TripLogBalloonHintClose();
  KvTimer& TripLogPointTimer() const { return *pointTimer_; }
  bool StickyHint() const { return sticky_; }
  QObject* ArmedControl() const { return armedControl_; }

  static constexpr int BalloonMilliseconds = 10000;

  // ---- Voice commands ----
  // What speech is made of and what it acts on (borrowed; none: no speech).
  void SetSpeech(SpeechEngines* engines, SpeechCommandTargets* targets);
  // 0 not yet asked, 1 no, 2 yes.
  int RecognizerAvailability = 0;
  bool IsSpeechRecognizerAvailable();
  // Creates, activates or deactivates recognition as the preferences say.
  void ApplySpeechPreference();
  // A recognised phrase (its words and command id), and the input level.
  void SpSharedRecoContextRecognition(const QString& text, int id);
  void SpVoiceAudioLevel(int level);
  // The main window's toggle: ticked when recognition runs.
  std::function<void(bool ticked)> ShowSpeechToggle;
  bool SpeechContextExists() const { return recognizer_ != nullptr; }
  bool SpeechArmed() const;
  // Frees the recogniser and the voice (before the sound system goes).
  void FreeSpeech();

private:
  struct CrossingTracker {
    TECEF Older{0, 0, 0};
    TECEF Previous{0, 0, 0};
    int Fixes = 0;
    IntersectionLink* LastCrossed = nullptr;
    double FeetSinceCrossing = 0;
  };
  bool cycleTimerShouldRun() const;
  void hideCycleTimerLines(bool panelToo);
  int pointTimerInterval() const;

  GPSView& gps_;
  KvClock& clock_;
  KvWindows& windows_;
  KvBalloon& balloon_;
  std::unique_ptr<KvTimer> playbackTimer_, cycleTimer_, pointTimer_;
  StandInPlaybackPalette standInPalette_;
  PlaybackPaletteControl* palette_ = &standInPalette_;
  MovieRecorder* recorder_ = nullptr;
  MovieCapture* capture_ = nullptr;

  CrossingTracker crossing_;
  // The planned firing time (monotonic ms) of the next playback tick.
  bool hasPlannedTime_ = false;
  double plannedTime_ = 0;
  bool cycleTicked_ = false;

  // The armed control: compared, never called; its destruction cancels.
  QObject* armedControl_ = nullptr;
  QMetaObject::Connection armedDestroyed_;
  QPoint armedPoint_;
  PointPick armedPick_;
  QString lastTitle_, lastText_;
  bool busy_ = false;
  bool sticky_ = false;

  SpeechEngines* speechEngines_ = nullptr;
  SpeechCommandTargets* speechTargets_ = nullptr;
  std::unique_ptr<SpeechCommandGate> speechGate_;
  std::unique_ptr<SpeechRecognizer> recognizer_;
  std::unique_ptr<SpeechVoice> voice_;
};

}  // namespace wl
