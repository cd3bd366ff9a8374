/*
 * Passes the current receiver's signals on to the GPS view, the trip logs and a few optional
 * hooks. The constructor connects the receiver the owner already has and then follows each
 * replacement, dropping the old connections first. Most handlers only refresh a part of the view,
 * and several do so only while its window exists. A position fix also records a trip-log point,
 * and an interruption stops the logging.
 */
#include "shell/receiverhandlers.h"

#include "gps/gpsreceiver.h"
#include "gps/gpsview.h"
#include "gps/receiverowner.h"
#include "gps/triplogcollection.h"
#include "platform/prompt.h"
#include "shell/notavailable.h"
#include "shell/receiverdownloads.h"

namespace wl {

namespace {

// Calling an empty std::function throws, so a service that is not set is passed over, as is a null
// receiver.
void callService(const std::function<void(TGPSReceiver&)>& service, TGPSReceiver* receiver) {
  if (service && receiver) service(*receiver);
}

}  // namespace

ReceiverHandlers::ReceiverHandlers(TGPSReceiverOwner& owner, GPSView& view, QObject* parent)
    : QObject(parent), view_(view) {
  connect(&owner, &TGPSReceiverOwner::receiverReplaced, this, [this](TGPSReceiver* r) { connectReceiver(r); });
  // The signal reports replacements only, so the receiver present at construction is connected
  // directly.
  connectReceiver(owner.Receiver());
}

ReceiverHandlers::~ReceiverHandlers() = default;

void ReceiverHandlers::connectReceiver(TGPSReceiver* receiver) {
  // The guarded pointer reads null once the old receiver is destroyed, which skips this step. Only
  // connections to this object are cut; the download handlers use the receiver itself as context
  // and stay connected.
  if (receiver_) disconnect(receiver_, nullptr, this, nullptr);
  receiver_ = receiver;
  if (!receiver) return;
  connect(receiver, &TGPSReceiver::OnReceiverID, this, &ReceiverHandlers::GPSReceiverReceiverID);
  connect(receiver, &TGPSReceiver::OnVisibleSatellites, this, &ReceiverHandlers::GPSReceiverVisibleSatellites);
  connect(receiver, &TGPSReceiver::OnGeodeticPosition, this, &ReceiverHandlers::GPSReceiverGeodeticPosition);
  connect(receiver, &TGPSReceiver::OnChannelSummary, this, &ReceiverHandlers::GPSReceiverChannelSummary);
  connect(receiver, &TGPSReceiver::OnForcedDisconnect, this, &ReceiverHandlers::GPSReceiverForcedDisconnect);
  connect(receiver, &TGPSReceiver::OnSignalInterrupted, this, &ReceiverHandlers::GPSReceiverOnSignalInterrupted);
  connect(receiver, &TGPSReceiver::OnRawDataUpdate, this, &ReceiverHandlers::GPSReceiverRawDataUpdate);
  ConnectReceiverDownloadHandlers(receiver);
}

void ReceiverHandlers::GPSReceiverReceiverID(TGPSReceiver*) { view_.ShowReceiverStatus(); }

void ReceiverHandlers::GPSReceiverVisibleSatellites(TGPSReceiver*) {
  if (!view_.Window()) return;
  view_.ShowReceiverStatus();
  view_.ShowChannelSummary();
}

void ReceiverHandlers::GPSReceiverGeodeticPosition(TGPSReceiver* sender) {
  if (view_.Window()) view_.ShowPosition();
  // Outside the window test, since the caption is to follow each fix even with the GPS window
  // closed.
  view_.UpdateLoggingActionCaption();
  const NotAvailableServices& services = notAvailableServices();
  if (ShowIntersectionGPSPosition) ShowIntersectionGPSPosition();
  if (RepaintNetworkViewWithVehicle && sender) RepaintNetworkViewWithVehicle(*sender);
  if (sender) TripLogs().RecordReceiverPoint(*sender);
  callService(services.CheckIntersectionCrossing, sender);
  callService(services.UpdateGPSMarker, sender);
}

void ReceiverHandlers::GPSReceiverChannelSummary(TGPSReceiver*) {
  if (view_.Window()) view_.ShowChannelSummary();
}

void ReceiverHandlers::GPSReceiverForcedDisconnect(TGPSReceiver*) {
  view_.PlayTrackingSound(1);
  view_.StopGPSTracking();
}

void ReceiverHandlers::GPSReceiverOnSignalInterrupted(TGPSReceiver*) {
  // Read before SetLogging clears it; read afterwards it would be false and the warning would
  // never appear.
  const bool wasLogging = TripLogs().Logging;
  TripLogs().SetLogging(false);
  view_.UpdateLoggingActionCaption();
  if (!wasLogging || interruptionWarningShown_) return;
  view_.PlayTrackingSound(1);
  // Raised before the message box opens, so an interruption signalled while the box is up stops at
  // the test above instead of opening a second one.
  interruptionWarningShown_ = true;
  messageDlg(SignalInterruptedWarningText(), PromptKind::Warning, PbOk | PbHelp, SignalInterruptedHelpContext);
  interruptionWarningShown_ = false;
}

void ReceiverHandlers::GPSReceiverRawDataUpdate(TGPSReceiver*) {
  if (view_.Window()) view_.ShowRawData();
}

}  // namespace wl
