#pragma once
// The program's GPS receiver, application state apart from the document:
// one owner makes the receiver of the configured type through the classes
// registered for the types, keeps its port settings, and starts and stops
// tracking (the GPS View plays its sounds). Whoever listens to the
// receiver's events reconnects when the owner says it replaced the receiver.
#include "gps/gpsconnection.h"
#include "gps/gpsreceiver.h"

#include <QObject>
#include <functional>
#include <memory>

namespace wl {

using TGPSReceiverFactory = std::function<std::unique_ptr<TGPSReceiver>()>;
// The class of a receiver type; an empty factory removes it. The NMEA,
// Earthmate and Garmin receivers are registered from the start.
void RegisterGPSReceiverClass(TGPSReceiverType type, TGPSReceiverFactory factory);
// nullptr when the type has no registered class.
std::unique_ptr<TGPSReceiver> CreateGPSReceiver(TGPSReceiverType type);

// "Garmin in Proprietary Mode" and the others as the Setup page lists them.
QString GPSReceiverTypeName(TGPSReceiverType type);

class TGPSReceiverOwner : public QObject {
  Q_OBJECT
public:
  explicit TGPSReceiverOwner(QObject* parent = nullptr);
  ~TGPSReceiverOwner() override;

  TGPSReceiver* Receiver() const { return receiver_.get(); }
  TGPSReceiverType ReceiverType() const { return type_; }

  // Makes the receiver when there is none or the type changed (the old one
  // disconnects and goes), then copies the port settings unless the
  // receiver is connected. An interruption tolerance of 0 counts as 1 s.
  void ApplyReceiverSettings(const TGPSConnectionRecord& settings);
  // Connects the receiver; a type without a class answers that its receiver
  // is not available yet. True when tracking.
  bool StartGPSTracking();
  void StopGPSTracking();
  bool Tracking() const { return receiver_ && receiver_->IsConnected(); }

signals:
  // A new receiver (nullptr: none) replaced the previous one.
  void receiverReplaced(wl::TGPSReceiver* receiver);
  void trackingChanged(bool tracking);

private:
  std::unique_ptr<TGPSReceiver> receiver_;
  TGPSReceiverType type_ = RTNMEAStandard;
  bool applied_ = false;
};

}  // namespace wl
