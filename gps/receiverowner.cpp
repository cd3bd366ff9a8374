/*
 * Keeps a table of factories by receiver type and an owner object that holds the one receiver in
 * use. ApplyReceiverSettings has to run first, as it alone creates the receiver and copies the
 * port settings into it; StartGPSTracking and StopGPSTracking then act on that object. Whether
 * tracking runs is asked of the receiver through IsConnected, not stored in the owner.
 */
#include "gps/receiverowner.h"

#include "gps/earthmatereceiver.h"
#include "gps/garminreceiver.h"
#include "gps/nmeareceiver.h"
#include "platform/prompt.h"

#include <map>

namespace wl {

namespace {

// The table is built on the first call, so a registration made while other statics are still being
// initialised finds it ready.
std::map<int, TGPSReceiverFactory>& factories() {
  static std::map<int, TGPSReceiverFactory> map = {
      {RTNMEAStandard, [] { return std::unique_ptr<TGPSReceiver>(new TNMEAStandardGPSReceiver); }},
      {RTEarthmate, [] { return std::unique_ptr<TGPSReceiver>(new TEarthmateGPSReceiver); }},
      {RTGarmin, [] { return std::unique_ptr<TGPSReceiver>(new TGarminGPSReceiver); }}};
  return map;
}

}  // namespace

void RegisterGPSReceiverClass(TGPSReceiverType type, TGPSReceiverFactory factory) {
  if (factory)
    factories()[type] = std::move(factory);
  else
    factories().erase(type);
}

std::unique_ptr<TGPSReceiver> CreateGPSReceiver(TGPSReceiverType type) {
  const auto it = factories().find(type);
  return it == factories().end() || !it->second ? nullptr : it->second();
}

QString GPSReceiverTypeName(TGPSReceiverType type) {
  switch (type) {
    case RTNMEAStandard: return QStringLiteral("NMEA 0183 Standard");
    case RTEarthmate: return QStringLiteral("DeLorme Earthmate");
    case RTGarmin: return QStringLiteral("Garmin in Proprietary Mode");
  }
  return QStringLiteral("Receiver type %1").arg(int(type));
}

TGPSReceiverOwner::TGPSReceiverOwner(QObject* parent) : QObject(parent) {}

TGPSReceiverOwner::~TGPSReceiverOwner() {
  if (receiver_) receiver_->Disconnect();
}

void TGPSReceiverOwner::ApplyReceiverSettings(const TGPSConnectionRecord& settings) {
  const auto type = TGPSReceiverType(settings.ReceiverType);
  // type_ starts as RTNMEAStandard, so without applied_ a first call asking for that type would
  // look unchanged and create nothing.
  if (!applied_ || type != type_) {
    applied_ = true;
    type_ = type;
    if (receiver_) receiver_->Disconnect();
    // The old receiver lives until the signal has gone out, so directly connected listeners can
    // still detach from it.
    std::unique_ptr<TGPSReceiver> old = std::move(receiver_);
    receiver_ = CreateGPSReceiver(type);
    emit receiverReplaced(receiver_.get());
    old.reset();
  }
  if (!receiver_ || receiver_->IsConnected()) return;
  receiver_->SetComNumber(settings.ComPort);
  receiver_->SetBaud(settings.Baud);
  receiver_->SetDataBits(settings.DataBits);
  receiver_->SetStopBits(settings.StopBits);
  receiver_->SetParity(TParity(settings.Parity));
  receiver_->SetHWFlowOptions(settings.HWFlowOptions);
  receiver_->SetSwFlow(TSWFlowOptions(settings.SWFlow));
  receiver_->SetEnableDTROnOpen(settings.EnableDTROnOpen != 0);
  receiver_->SetToleratedInterruption(std::max<int32_t>(1, settings.ToleratedInterruption));
}

bool TGPSReceiverOwner::StartGPSTracking() {
  if (!receiver_) {
    showError(NotAvailableYetText(GPSReceiverTypeName(type_) + QStringLiteral(" receiver")));
    return false;
  }
  if (receiver_->IsConnected()) return true;
  receiver_->Connect();
  // Success is read back from the receiver, and the signal goes out only on a real change from
  // stopped to tracking.
  const bool tracking = receiver_->IsConnected();
  if (tracking) emit trackingChanged(true);
  return tracking;
}

void TGPSReceiverOwner::StopGPSTracking() {
  if (!receiver_ || !receiver_->IsConnected()) return;
  receiver_->Disconnect();
  emit trackingChanged(false);
}

}  // namespace wl
