/*
 * Feeds a receiver's download signals into the trip logs and the installed views. A Garmin track
 * point may finish the last log and open another before the point itself is recorded. The end
 * signals refresh the receiver's status and close the progress display or finish the waypoint
 * download; the end of a track also notifies the last log.
 */
#include "shell/receiverdownloads.h"

#include "gps/garminreceiver.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "model/document.h"
#include "platform/installslots.h"

namespace wl {

namespace {

ReceiverDownloadViews* installedViews = nullptr;
const InstallSlotRegistration viewsSlot("installReceiverDownloadViews", [] { return installedViews == nullptr; });

// Set on a receiver whose handlers are connected.
constexpr char ConnectedProperty[] = "wlDownloadHandlers";

// Does nothing while the collection is empty.
void FinishLastTripLog() {
  TTripLogCollection& logs = TripLogs();
  if (logs.Count() > 0) logs.TripLogAt(logs.Count() - 1)->NotifyChanged();
}

}  // namespace

void installReceiverDownloadViews(ReceiverDownloadViews* views) { installedViews = views; }

ReceiverDownloadViews& receiverDownloadViews() {
  // Its methods are empty, so callers need no null test when no views are installed.
  static ReceiverDownloadViews none;
  return installedViews ? *installedViews : none;
}

void GPSReceiverTrackPoint(TGPSReceiver* receiver) {
  if (!receiver) return;
  if (auto* garmin = qobject_cast<TGarminGPSReceiver*>(receiver)) {
    if (GarminTrackPointStartsTrack(garmin)) {
      // Must come before the new log is added, because it picks the log by its place at the end of
      // the collection.
      FinishLastTripLog();
      TripLogs().AddNewTripLog();
    }
    receiverDownloadViews().showDownloadProgress(garmin->StatusString(), garmin->RecordsExpected,
                                                 garmin->RecordsReceived);
  }
  TripLogs().RecordReceiverPoint(*receiver);
}

void GPSReceiverEndTrackDownload(TGPSReceiver*) {
  FinishLastTripLog();
  ReceiverDownloadViews& views = receiverDownloadViews();
  views.showReceiverStatus();
  views.closeDownloadProgress();
}

void GPSReceiverWayPoint(TGPSReceiver* receiver) {
  if (!qobject_cast<TGarminGPSReceiver*>(receiver)) return;
  TGPSWaypoint waypoint;
  receiver->GetWaypoint(waypoint);
  receiverDownloadViews().addDownloadedWaypoint(waypoint);
}

void GPSReceiverEndWayPointDownload(TGPSReceiver*) {
  ReceiverDownloadViews& views = receiverDownloadViews();
  views.showReceiverStatus();
  views.finishWaypointDownload();
}

void ConnectReceiverDownloadHandlers(TGPSReceiver* receiver) {
  if (!qobject_cast<TGarminGPSReceiver*>(receiver) || receiver->property(ConnectedProperty).toBool()) return;
  // The mark is a dynamic property of the receiver itself, so it lasts exactly as long as the
  // connections do and a second call connects nothing twice.
  receiver->setProperty(ConnectedProperty, true);
  QObject::connect(receiver, &TGPSReceiver::OnTrackPoint, receiver, &GPSReceiverTrackPoint);
  QObject::connect(receiver, &TGPSReceiver::OnEndTrackDownload, receiver, &GPSReceiverEndTrackDownload);
  QObject::connect(receiver, &TGPSReceiver::OnWayPoint, receiver, &GPSReceiverWayPoint);
  QObject::connect(receiver, &TGPSReceiver::OnEndWaypointDownload, receiver, &GPSReceiverEndWayPointDownload);
}

}  // namespace wl
