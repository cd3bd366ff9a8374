#pragma once
// The main window's handlers of a receiver's downloads: track points become
// trip logs (a new one at each new track of a Garmin) while the progress
// dialog follows the count, and downloaded waypoints go to the intersection
// positions dialog when it is open.
#include "gps/gpsreceiver.h"

#include <QString>

namespace wl {

// The windows the handlers reach. The program installs the main window's;
// without it nothing is shown.
class ReceiverDownloadViews {
public:
  virtual ~ReceiverDownloadViews() = default;
  // The progress dialog, when one exists: caption and bar.
  virtual void showDownloadProgress(const QString& /*caption*/, int /*total*/, int /*count*/) {}
  // The progress dialog, when one exists, is freed.
  virtual void closeDownloadProgress() {}
  // The GPS window, when open: the receiver's status and the captions of
  // the logging and tracking commands.
  virtual void showReceiverStatus() {}
  // The intersection positions dialog, when open.
  virtual void addDownloadedWaypoint(const TGPSWaypoint& /*waypoint*/) {}
  virtual void finishWaypointDownload() {}
};
void installReceiverDownloadViews(ReceiverDownloadViews* views);  // nullptr: show nothing
ReceiverDownloadViews& receiverDownloadViews();

void GPSReceiverTrackPoint(TGPSReceiver* receiver);
void GPSReceiverEndTrackDownload(TGPSReceiver* receiver);
void GPSReceiverWayPoint(TGPSReceiver* receiver);
void GPSReceiverEndWayPointDownload(TGPSReceiver* receiver);

// Connects the four handlers to a Garmin receiver's download signals, once;
// other receiver types download nothing and get none.
void ConnectReceiverDownloadHandlers(TGPSReceiver* receiver);

}  // namespace wl
