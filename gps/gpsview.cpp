/*
 * Turns the receiver's state into texts, dots and captions, and carries out the tracking, logging,
 * download and clock commands. The free functions at the top compute what is shown without needing
 * a window; the GPSView methods fetch the receiver from the owner on each call and pass the
 * results to the window if one is set. Settings travel the other way: the window's controls are
 * stored into GPSConnectionSettings or the timing plan before these are used. Starting and
 * stopping end with a refresh of status and captions, so those calls must follow the state changes
 * they report.
 */
#include "gps/gpsview.h"

#include "gps/coordinatetext.h"
#include "gps/garminreceiver.h"
#include "gps/gpsreceiver.h"
#include "gps/gpssounds.h"
#include "gps/receiverowner.h"
#include "gps/triplogcollection.h"
#include "model/document.h"
#include "model/geogeometry.h"
#include "model/lists.h"
#include "model/movementnames.h"
#include "model/network.h"
#include "model/offsets.h"
#include "model/tables.h"
#include "model/units.h"
#include "platform/numeric.h"
#include "platform/prompt.h"
#include "platform/services.h"

#include <cmath>
#include <numbers>

namespace wl {

// ---- What the pages show --------------------------------------------------------

std::vector<SkyPlotDot> SkyPlotDots(const TGPSReceiver& receiver, int width, int height) {
  // The radius is scaled by the width for both axes, so the horizon is a circle of that diameter.
  // In a box 200 wide, a satellite at 45 degrees elevation lies 50 from the centre; with an
  // azimuth of 90 degrees its X is 150 and its Y is the middle.
  std::vector<SkyPlotDot> dots;
  for (int i = 0; i < receiver.SatelliteCount(); ++i) {
    int prn = 0, strength = 0;
    float azimuth = 0, elevation = 0;
    if (!receiver.GetSatellite(i, prn, azimuth, elevation, strength)) continue;
    // The zenith in the middle, the horizon on the box's edge.
    const double r = (std::numbers::pi / 2 - double(elevation)) * width / std::numbers::pi;
    SkyPlotDot dot;
    dot.Prn = prn;
    dot.X = Round<int>(std::sin(double(azimuth)) * r) + width / 2;
    dot.Y = height / 2 - Round<int>(std::cos(double(azimuth)) * r);
    bool used = false, ephemeris = false, valid = false, differential = false;
    // The first true flag wins: used before ephemeris before valid. When the receiver has no
    // channel state for the satellite, the dot is still listed and keeps its default grey.
    if (receiver.GetChannelState(prn, used, ephemeris, valid, differential))
      dot.Colour = used        ? SkyDotColour::Green
                   : ephemeris ? SkyDotColour::Yellow
                   : valid     ? SkyDotColour::Red
                               : SkyDotColour::Grey;
    dots.push_back(dot);
  }
  return dots;
}

std::vector<QPointF> HeadingArrow(double heading, double width, double height) {
  // An arrow through the centre, drawn pointing up and turned clockwise.
  const double r = std::min(width, height) / 2;
  // Coordinates are in units of half the smaller side, with y growing downwards, so the tip is the
  // point at -0.85.
  const QPointF shape[] = {{0, -0.85}, {0.35, -0.2}, {0.12, -0.2}, {0.12, 0.85},
                           {-0.12, 0.85}, {-0.12, -0.2}, {-0.35, -0.2}};
  // With y downwards this rotation turns clockwise on the screen. At a heading of pi/2 in a 100 by
  // 100 box the tip moves from (50, 7.5) to (92.5, 50).
  const double s = std::sin(heading), c = std::cos(heading);
  std::vector<QPointF> points;
  for (const QPointF& p : shape)
    points.emplace_back(width / 2 + r * (p.x() * c - p.y() * s), height / 2 + r * (p.x() * s + p.y() * c));
  return points;
}

QStringList ChannelSummaryLines(const TGPSReceiver& receiver) {
  QStringList lines{QStringLiteral("No. Stat. dB")};
  for (int i = 0; i < receiver.SatelliteCount(); ++i) {
    int prn = 0, strength = 0;
    float azimuth = 0, elevation = 0;
    bool used = false, ephemeris = false, valid = false, differential = false;
    // GetSatellite must run first, since it supplies the prn that GetChannelState looks up. A
    // satellite without channel state is left out here, although the sky plot shows it.
    if (!receiver.GetSatellite(i, prn, azimuth, elevation, strength) ||
        !receiver.GetChannelState(prn, used, ephemeris, valid, differential))
      continue;
    // The closing 0 ends the string for %s. A used satellite with ephemeris and a valid
    // measurement but no differential data reads "NET-".
    const char letters[5] = {used ? 'N' : '-', ephemeris ? 'E' : '-', valid ? 'T' : '-', differential ? 'D' : '-', 0};
    lines << QString::asprintf("%3d %s %3d", prn, letters, strength);
  }
  return lines;
}

// Without a fix both outputs stay as they were, so a caller can keep passing the same heading
// variable and retain the last direction of movement.
bool GPSPositionTextsOf(TGPSReceiver& receiver, GPSPositionTexts& texts, double& heading) {
  double latitude = 0, longitude = 0, altitude = 0;
  if (!receiver.GetPosition(latitude, longitude, altitude)) return false;
  // Clears what an earlier fix left, so that Speed is empty when the receiver gives no velocity.
  texts = GPSPositionTexts();
  // Longitude comes first here, the reverse of the order in GetPosition.
  FormatLongitudeLatitude(longitude, latitude, texts.Longitude, texts.Latitude);
  texts.Height = FormatDistance(LongDistanceNames, altitude / MetresPerFoot);
  double speed = 0, course = 0;
  if (receiver.GetVelocity(speed, course)) {
    // At 0.3 metres per second or less the course is ignored, as a receiver standing still reports
    // an unsteady one; the arrow then keeps its earlier direction.
    if (speed > 0.3) heading = course;
    const int unit = SpeedUnit();
    // The speed goes from metres per second to miles per hour, then to the chosen unit by its
    // factor.
    texts.Speed = QString::asprintf("%4.2f ", speed / MetresPerSecondPerMph * SpeedUnitFactor(unit)) +
                  SpeedUnitLongName(unit);
  }
  double horizontal = 0, vertical = 0, spherical = 0;
  texts.AccuracyValid = receiver.GetPositionError(horizontal, vertical, spherical);
  if (texts.AccuracyValid) texts.Accuracy = FormatDistance(LongDistanceNames, horizontal / MetresPerFoot);
  return true;
}

// The action offers to stop as soon as the status is anything but GSNotConnected, so also while
// the receiver is still searching for a fix.
GPSActionCaption TrackingActionCaption(const TGPSReceiver* receiver) {
  if (receiver && receiver->Status() != GSNotConnected) return {QStringLiteral("&Stop GPS Tracking"), 40, true};
  return {QStringLiteral("&Start GPS Tracking"), 39, true};
}

// The text follows the logging flag and the enabled state follows the receiver, so "Stop Logging
// Trips" can appear disabled when the fix is lost.
GPSActionCaption LoggingActionCaption(const TGPSReceiver* receiver, bool logging) {
  const bool enabled = receiver && receiver->Status() == GSTracking;
  if (logging) return {QStringLiteral("Stop &Logging Trips"), 38, enabled};
  return {QStringLiteral("Start &Logging Trips"), 37, enabled};
}

QString SignalInterruptedWarningText() {
  return QStringLiteral(
      "Stopped recording the Trip Log.\r\nThe data stream from the GPS receiver was interrupted.\r\nMake sure the "
      "data cable is securely connected to your computer and GPS receiver and the power to the GPS receiver is "
      "reliable.");
}

bool SynchronizedCycleStart(const GPSSynchSettings& choice, TDateTime now, TDateTime& cycleStart) {
  // Set first, so that each return before the calculation leaves the caller with `now`.
  cycleStart = now;
  // The choices count from 0 and these lookups from 1, hence the added 1. A missing artery or
  // intersection is not an error: the result is true with `now`.
  TDiagramForm* artery = StrictArterialFrameAt(choice.Artery + 1);
  IntersectionLink* node = artery ? IntersectionAt(artery, choice.Intersection + 1) : nullptr;
  if (!node) return true;
  const ArterialParmRecord& arterial = artery->ArterialParms();
  const IntersectionRecord& intersection = node->Parameters().Record;
  const int orientation = EffectiveForwardOrientation(arterial, intersection);
  if (!IsCompassOrientation(orientation)) {
    messageDlg(QStringLiteral("You must specify the arterial orientation (North, South, etc.) for %1 before you can "
                              "synchronize to the clock of a signal along that artery.")
                   .arg(artery->Caption),
               PromptKind::Warning, PbOk | PbHelp, GPSClocksHelpContext);
    // False tells UpdateCycleClock to store nothing, unlike the missing phase below, which returns
    // true and lets `now` be stored.
    return false;
  }
  const int plan = CurrentPlanIndex();
  const IntersectionTimingRecord* timing = node->Parameters().Timing(plan);
  const double cycle = PlanCycleLength(plan);
  // Stays -1 when no approach has the chosen direction; the search below is then skipped and the
  // warning names the movement alone.
  int approach = -1;
  for (int a = 0; a < ApproachCount; ++a)
    if (ApproachDirectionName(orientation, a) == choice.Direction) approach = a;
  const int movement = std::clamp(choice.Movement, 0, MovementCount - 1);
  double m = 0, r = 0;
  // The timing pointer is tested before it is dereferenced. The first search puts the start of the
  // chosen phase into m, the second the reference point of approach 0's through movement into r,
  // so m - r is the distance between them in percent of the cycle.
  if (timing && approach >= 0 &&
      FindMovementInRings(arterial, intersection, *timing, m, movement, approach, std::clamp(choice.PhaseStart, 0, 3),
                          cycle) &&
      FindMovementInRings(arterial, intersection, *timing, r, MVThrough, 0, RPStart, cycle)) {
    double offset = ThroughStartOffsetPercent(arterial, intersection, *timing, false, 0, cycle) + (m - r);
    WrapPercent(offset);
    // The divisor is 100 percent times 86400 seconds. With an offset of 25, a cycle of 80 seconds
    // and a factor of 1, the cycle started 20 seconds before `now`.
    cycleStart = now - offset * AdjustedCycleFactor(timing->AdjustedCycle) * cycle / 8640000.0;
    return true;
  }
  const QString movementText =
      approach >= 0 ? DescribeMovement(arterial, intersection, approach, false, movement) : MovementName(movement);
  messageDlg(QStringLiteral("There is no %1 phase at %2 of \"%3\".\r\nSynchronizing to the network-wide reference "
                            "time (the zero-offset point) instead.")
                 .arg(movementText, IntersectionDisplayName(node->Parameters()), artery->Caption),
             PromptKind::Warning, PbOk | PbHelp, GPSClocksHelpContext);
  return true;
}

// ---- The class procedures ------------------------------------------------------

GPSView::GPSView(TGPSReceiverOwner& owner, QObject* parent) : QObject(parent), owner_(owner) {}
GPSView::~GPSView() = default;

TGPSReceiver* GPSView::Receiver() const { return owner_.Receiver(); }

// Passes on the runner's own result; a command run directly counts as done.
bool GPSView::Run(const std::function<void()>& command) {
  if (Runner) return Runner(command);
  command();
  return true;
}

// Asking for the window's values while no window is set falls back to the stored settings.
void GPSView::LoadGPSConnectionSettings(bool fromWindow) {
  if (fromWindow && window_)
    window_->storeSettings(GPSConnectionSettings);
  else
    ReadGPSConnectionSettings(GPSConnectionSettings);
}

void GPSView::ApplyReceiverSettings() {
  LoadGPSConnectionSettings(true);
  owner_.ApplyReceiverSettings(GPSConnectionSettings);
  TGPSReceiver* receiver = owner_.Receiver();
  // configured_ is only compared, so these starting values are set once per receiver and later
  // changes to them survive another call for the same one.
  if (receiver && receiver != configured_) {
    // What a new receiver starts with; the owner copies the port settings.
    receiver->OfferToUpdateSystemTime = true;
    receiver->SecondsTolerance = 5;
  }
  configured_ = receiver;
  ShowReceiverStatus();
}

void GPSView::StartGPSTracking() {
  ApplyReceiverSettings();
  TGPSReceiver* receiver = owner_.Receiver();
  if (!receiver || !receiver->IsConnected()) {
    // Playback of a trip log has to end before live tracking begins.
    if (TripLogs().PlaybackLog) TripLogs().PlayTripLog(nullptr);
    owner_.StartGPSTracking();
    // Fetched again, since the pointer from before the start may have been null. The port the
    // receiver reports is then kept in the settings and selected in the window.
    receiver = owner_.Receiver();
    if (receiver && receiver->ComNumber() != 0) {
      GPSConnectionSettings.ComPort = receiver->ComNumber();
      if (window_) window_->selectPort(receiver->ComNumber());
    }
  }
  ShowReceiverStatus();
  if (ResetCrossingTracker) ResetCrossingTracker();
  UpdateTrackingActionCaption();
}

// The receiver is stopped and logging switched off before the captions are updated, because these
// read the receiver's status and the Logging flag.
void GPSView::StopGPSTracking() {
  owner_.StopGPSTracking();
  TripLogs().SetLogging(false);
  if (ResetCrossingTracker) ResetCrossingTracker();
  ShowReceiverStatus();
  if (window_) window_->trackingStopped();
  UpdateTrackingActionCaption();
  UpdateLoggingActionCaption();
  // Kind 0 has no file, so this stops an arrival sound still playing and leaves the tracking cue
  // alone.
  PlayBandArrivalSound(0);
}

void GPSView::ToggleGPSConnection() {
  if (owner_.Receiver() && owner_.Receiver()->IsConnected())
    StopGPSTracking();
  else
    StartGPSTracking();
}

void GPSView::ToggleLogging() {
  TripLogs().SetLogging(!TripLogs().Logging);
  UpdateLoggingActionCaption();
}

void GPSView::DownloadTrips() {
  // Creates the receiver only when there is none and the settings name a Garmin; an existing
  // receiver of another type is not replaced.
  if (!owner_.Receiver() && GPSConnectionSettings.ReceiverType == RTGarmin) ApplyReceiverSettings();
  TGPSReceiver* receiver = owner_.Receiver();
  // The cast also fails for a null pointer, so from here on the receiver is known to exist.
  if (!qobject_cast<TGarminGPSReceiver*>(receiver)) return;
  if (TripLogs().IsPlayingBack()) TripLogs().PlayTripLog(nullptr);
  StartGarminTrackDownload(receiver);
  ShowReceiverStatus();
  UpdateTrackingActionCaption();
  if (ShowDownloadProgress) ShowDownloadProgress(receiver->StatusString());
}

// Plays the started cue on the change to tracking and not on each fix: the statuses searching,
// tracking, tracking give one sound, at the second. Losing the fix or the receiver sets
// wasNotTracking_ again, so the next fix is announced too.
void GPSView::ShowReceiverStatus() {
  TGPSReceiver* receiver = owner_.Receiver();
  if (!receiver) {
    wasNotTracking_ = true;
    if (window_) window_->showStatus(GPSStatusText(GSNotConnected));
    return;
  }
  const bool tracking = receiver->Status() == GSTracking;
  // Must come before the flag is updated, which would hide the change. Inside the class this name
  // means the member below, which first takes over the window's sound box.
  if (tracking && wasNotTracking_) PlayTrackingSound(0);
  wasNotTracking_ = !tracking;
  if (window_) window_->showStatus(receiver->StatusString());
}

void GPSView::ShowPosition() {
  TGPSReceiver* receiver = owner_.Receiver();
  if (!receiver) return;
  // Comes before the window test, so that the started cue also plays while the window is closed.
  ShowReceiverStatus();
  if (!window_) return;
  window_->storeLiveOptions(GPSConnectionSettings);
  GPSPositionTexts texts;
  // lastHeading_ is passed by reference and changes only with a fix that moves, so the arrow holds
  // still at a stop.
  if (!GPSPositionTextsOf(*receiver, texts, lastHeading_)) {
    window_->showNoFix();
    return;
  }
  window_->showPosition(texts, lastHeading_);
}

void GPSView::ShowChannelSummary() {
  if (window_ && owner_.Receiver()) window_->showChannelSummary(ChannelSummaryLines(*owner_.Receiver()));
}

void GPSView::ShowRawData() {
  // The lines are fetched only while their page is showing.
  if (window_ && owner_.Receiver() && window_->rawDataPageActive())
    window_->showRawData(owner_.Receiver()->RawDataLines());
}

void GPSView::UpdateTrackingActionCaption() {
  emit trackingCaptionChanged(TrackingActionCaption(owner_.Receiver()));
  showWindowCaptions();
}

void GPSView::UpdateLoggingActionCaption() {
  emit loggingCaptionChanged(LoggingActionCaption(owner_.Receiver(), TripLogs().Logging));
  showWindowCaptions();
}

void GPSView::showWindowCaptions() {
  if (window_)
    window_->showActionCaptions(TrackingActionCaption(owner_.Receiver()),
                                LoggingActionCaption(owner_.Receiver(), TripLogs().Logging));
}

void GPSView::PlayTrackingSound(int kind) {
  if (window_) window_->storeTrackingSound(GPSConnectionSettings);
  // The qualifier selects the free function; without it the member would call itself without end.
  wl::PlayTrackingSound(kind);
}

void GPSView::PlayBandArrivalSound(int kind) {
  if (window_) window_->storeBandSound(GPSConnectionSettings);
  wl::PlayBandArrivalSound(kind);
}

void GPSView::ShowMicrophoneLevel(int level) {
  if (window_) window_->showMicrophoneLevel(level);
}

void GPSView::UpdateCycleClock() {
  TDateTime now = NowUTC();
  TGPSReceiver* receiver = owner_.Receiver();
  TDateTime fix = 0;
  // A fix whose ReceiptTime lies 2 seconds before the present gives the fix's time plus 2 seconds.
  // Only the difference of the two clock readings counts, so an error they share cancels out.
  if (receiver && receiver->Status() == GSTracking && receiver->GetDateTime(fix)) {
    // The fix's time, aged by the time since it arrived.
    now = fix + (NowUTC() - receiver->ReceiptTime());
  }
  // The window's choices must reach the plan first, because they are read back from the current
  // plan just below.
  if (window_) StoreSynchSettings();
  GPSSynchSettings choice;
  if (!NetworkTimingPlans().empty()) {
    const NetworkTimingPlanRecord& plan = CurrentPlan();
    choice.Artery = plan.SynchronizedArtery;
    choice.Intersection = plan.SynchronizedIntersection;
    choice.PhaseStart = plan.SynchronizedIndication;
    choice.Movement = plan.SynchronizedMovement;
    choice.Direction = plan.SynchronizedDirection;
  }
  TDateTime start = now;
  // CurrentPlan() is used below only when there are plans; with none, the synchronisation is
  // worked out from the default choices but not stored.
  if (!SynchronizedCycleStart(choice, now, start) || NetworkTimingPlans().empty()) return;
  CurrentPlan().SignalCycleStartTime = start;
  if (window_) window_->showCycleStart(start);
  MarkDocumentChanged(DCPlans);
}

void GPSView::StoreSynchSettings() {
  if (!window_) return;
  const GPSSynchSettings s = window_->synchSettings();
  // The page may belong to no plan (-1) or hold an index past the end of the list; nothing is
  // stored then. The index comes from the window's own choices and not from the current plan.
  if (s.Plan < 0 || s.Plan >= int(NetworkTimingPlans().size())) return;
  NetworkTimingPlanRecord& plan = NetworkTimingPlans()[size_t(s.Plan)];
  plan.SignalCycleStartTime = s.CycleStart;
  plan.SynchronizedIndication = uint8_t(s.PhaseStart);
  plan.SynchronizedMovement = uint8_t(s.Movement);
  plan.SynchronizedDirection = uint8_t(s.Direction);
  plan.SynchronizedIntersection = s.Intersection;
  plan.SynchronizedArtery = s.Artery;
}

void GPSView::ShowSynchSettings(bool fromPlan) {
  if (window_) window_->showSynchSettings(fromPlan);
}

}  // namespace wl
