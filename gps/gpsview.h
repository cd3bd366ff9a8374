#pragma once
// The GPS View's class procedures: receiver control, status, position,
// satellites, raw data, the action captions, the sounds and the cycle-clock
// synchronisation. They work whether the window is open or not; the window,
// while it exists, registers itself and is refreshed through GPSStatusWindow.
// What the window draws (sky plot, heading arrow) is computed here so that
// it can be checked without pixels.
#include "gps/gpsconnection.h"
#include "gps/gpstime.h"

#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace wl {

class TGPSReceiver;
class TGPSReceiverOwner;
class TTripLog;

// ---- What the pages show --------------------------------------------------------

enum class SkyDotColour { Grey, Green, Yellow, Red };
struct SkyPlotDot {
  int X = 0;
  int Y = 0;
  int Prn = 0;
  SkyDotColour Colour = SkyDotColour::Grey;
};
// The satellites of the sky plot in a box of the given size: the zenith in
// the middle, the horizon on the box's edge, north up.
std::vector<SkyPlotDot> SkyPlotDots(const TGPSReceiver& receiver, int width, int height);

// The heading arrow's outline (filled) in a box of the given size, pointing
// along `heading` (radians, 0 up, clockwise).
std::vector<QPointF> HeadingArrow(double heading, double width, double height);

// The channel list: "No. Stat. dB" then one line per satellite in view.
QStringList ChannelSummaryLines(const TGPSReceiver& receiver);

// The Position page's texts of the current fix.
struct GPSPositionTexts {
  QString Longitude, Latitude, Height, Speed;
  bool AccuracyValid = false;
  QString Accuracy;
};
// The texts of the receiver's fix, as both programs show them; false
// without a fix. The heading of a fix that moves goes into `heading`.
bool GPSPositionTextsOf(TGPSReceiver& receiver, GPSPositionTexts& texts, double& heading);

// Caption, image and state of the tracking and logging actions.
struct GPSActionCaption {
  QString Text;
  int ImageIndex = 0;
  bool Enabled = true;
  bool operator==(const GPSActionCaption&) const = default;
};
GPSActionCaption TrackingActionCaption(const TGPSReceiver* receiver);
GPSActionCaption LoggingActionCaption(const TGPSReceiver* receiver, bool logging);

// The Clocks page's choices, as the timing plan keeps them.
struct GPSSynchSettings {
  int Plan = -1;               // the timing plan the choices belong to; -1 none
  TDateTime CycleStart = 0.0;  // UTC; 0 = none
  int Artery = 0;              // 0-based diagram number
  int Intersection = 0;        // 0-based within that diagram
  int PhaseStart = 3;          // green, flashing don't walk, yellow, red
  int Movement = 0;            // through, first left, second left, pedestrian
  int Direction = 4;           // orientation code 4 (north) to 7 (west)
};

// The cycle start that puts the chosen phase of the chosen intersection's
// signal at `now` (UTC); warns (and keeps `now`) when the artery has no
// compass orientation (returns false: nothing is stored) or the phase is
// not found there. Without the artery or the intersection, `now` itself.
bool SynchronizedCycleStart(const GPSSynchSettings& choice, TDateTime now, TDateTime& cycleStart);

constexpr int GPSViewHelpContext = 196;
constexpr int GPSClocksHelpContext = 199;
constexpr int SignalInterruptedHelpContext = 203;
QString SignalInterruptedWarningText();

// ---- The window, as the class procedures see it -----------------------------------

class GPSStatusWindow {
public:
  virtual ~GPSStatusWindow() = default;
  // StoreSettings: the controls into the record.
  virtual void storeSettings(TGPSConnectionRecord& record) = 0;
  // The options that apply at once (auto-save, sound bits 1 to 4; the
  // tracking-sound bit; the band-sound box and tolerance).
  virtual void storeLiveOptions(TGPSConnectionRecord& record) = 0;
  virtual void storeTrackingSound(TGPSConnectionRecord& record) = 0;
  virtual void storeBandSound(TGPSConnectionRecord& record) = 0;
  virtual void selectPort(int port) = 0;
  virtual void showStatus(const QString& text) = 0;
  // A fix (texts and the kept heading), or the no-fix warning panel.
  virtual void showPosition(const GPSPositionTexts& texts, double heading) = 0;
  virtual void showNoFix() = 0;
  virtual void showChannelSummary(const QStringList& lines) = 0;
  virtual bool rawDataPageActive() const = 0;
  virtual void showRawData(const QStringList& lines) = 0;
  // Tracking stopped: the satellite list emptied, the Clocks warning shown.
  virtual void trackingStopped() = 0;
  virtual void showActionCaptions(const GPSActionCaption& tracking, const GPSActionCaption& logging) = 0;
  // The Clocks page: its choices, reloaded from the plan, and a new
  // synchronised cycle start.
  virtual GPSSynchSettings synchSettings() const = 0;
  virtual void showSynchSettings(bool fromPlan) = 0;
  virtual void showCycleStart(TDateTime utc) = 0;
  // The Trip Logs page's list.
  virtual void addTripRow(TTripLog* log, bool showRow) = 0;
  virtual void refreshTripRow(TTripLog* log) = 0;
  virtual void removeTripRow(TTripLog* log) = 0;
  virtual void clearTripList() = 0;
  virtual void checkTripLogsOfCurrentPlan() = 0;
  // The microphone's level (0 to 100) beside "Mic Level:".
  virtual void showMicrophoneLevel(int level) { (void)level; }
};

// ---- The class procedures ------------------------------------------------------

class GPSView : public QObject {
  Q_OBJECT
public:
  explicit GPSView(TGPSReceiverOwner& owner, QObject* parent = nullptr);
  ~GPSView() override;

  TGPSReceiverOwner& Owner() const { return owner_; }
  TGPSReceiver* Receiver() const;
  // The open window; nullptr while it is closed.
  GPSStatusWindow* Window() const { return window_; }
  void SetWindow(GPSStatusWindow* window) { window_ = window; }

  // The record from the open window's controls, else read from the settings.
  void LoadGPSConnectionSettings(bool fromWindow);
  void ApplyReceiverSettings();
  void StartGPSTracking();
  void StopGPSTracking();
  void ToggleGPSConnection();
  void ToggleLogging();
  // "Download Trips": the track log of a Garmin receiver becomes trip logs
  // (through the main window's track-point handler); any other receiver
  // downloads nothing.
  void DownloadTrips();
  void ShowReceiverStatus();
  void ShowPosition();
  void ShowChannelSummary();
  void ShowRawData();
  void UpdateTrackingActionCaption();
  void UpdateLoggingActionCaption();
  // The sound routines, after the open window's sound boxes went into the
  // settings: 0 started, 1 stopped; 3 too late, 4 late, 5 early, 6 too
  // early, anything else silence.
  void PlayTrackingSound(int kind);
  void PlayBandArrivalSound(int kind);
  // Synchronize Now.
  void UpdateCycleClock();
  // The recogniser's input level (0 to 100) into the open window.
  void ShowMicrophoneLevel(int level);
  // The Clocks page's choices into the current plan (while the window is open).
  void StoreSynchSettings();
  // The current plan's choices into the Clocks page (while it is open).
  void ShowSynchSettings(bool fromPlan);
  // The heading of the last fix that moved (radians).
  double LastHeading() const { return lastHeading_; }

  // Called at the start and end of tracking: the crossing check starts over.
  std::function<void()> ResetCrossingTracker;
  // Voice commands, which the data module owns: whether the recogniser is
  // there (the window's voice group is enabled only then) and applying the
  // preferences after the window changed them. Empty: no speech.
  std::function<bool()> SpeechRecognizerAvailable;
  std::function<void()> ApplySpeechPreference;
  // The main window's command runner, through which the window's commands
  // run; without it they run directly.
  std::function<bool(const std::function<void()>&)> Runner;
  // The download's progress dialog, with the receiver's status as caption;
  // none is made while one exists.
  std::function<void(const QString& caption)> ShowDownloadProgress;
  bool Run(const std::function<void()>& command);

signals:
  void trackingCaptionChanged(const wl::GPSActionCaption& caption);
  void loggingCaptionChanged(const wl::GPSActionCaption& caption);

private:
  // Both captions into the open window.
  void showWindowCaptions();
  TGPSReceiverOwner& owner_;
  GPSStatusWindow* window_ = nullptr;
  TGPSReceiver* configured_ = nullptr;
  double lastHeading_ = 0.0;
  bool wasNotTracking_ = true;
};

}  // namespace wl
