#pragma once
// The main window's handlers of the receiver's events: the GPS View, the
// logging caption, trip-log recording, forced disconnection and the warning
// when the data stream is interrupted. They follow the receiver owner: each
// new receiver gets them.
#include <QObject>
#include <QPointer>
#include <functional>

namespace wl {

class GPSView;
class TGPSReceiver;
class TGPSReceiverOwner;

class ReceiverHandlers : public QObject {
  Q_OBJECT
public:
  ReceiverHandlers(TGPSReceiverOwner& owner, GPSView& view, QObject* parent = nullptr);
  ~ReceiverHandlers() override;

  void GPSReceiverReceiverID(TGPSReceiver* sender);
  void GPSReceiverVisibleSatellites(TGPSReceiver* sender);
  void GPSReceiverGeodeticPosition(TGPSReceiver* sender);
  void GPSReceiverChannelSummary(TGPSReceiver* sender);
  void GPSReceiverForcedDisconnect(TGPSReceiver* sender);
  void GPSReceiverOnSignalInterrupted(TGPSReceiver* sender);
  void GPSReceiverRawDataUpdate(TGPSReceiver* sender);

  // The open intersection positions dialog takes each fix; set by the
  // composition root, which reaches the window.
  std::function<void()> ShowIntersectionGPSPosition;
  // The network view's vehicle marker, on every fix.
  std::function<void(TGPSReceiver& receiver)> RepaintNetworkViewWithVehicle;

private:
  void connectReceiver(TGPSReceiver* receiver);

  GPSView& view_;
  QPointer<TGPSReceiver> receiver_;
  // The interruption warning is on screen: a second interruption only stops
  // recording.
  bool interruptionWarningShown_ = false;
};

}  // namespace wl
