#pragma once
// Garmin receivers in their binary serial protocol: DLE/ETX framed packets
// giving a position-velocity-time record once per second, and the transfer
// of the tracks and waypoints stored in the receiver.
#include "gps/gpsreceiver.h"

#include <QByteArray>
#include <cstdint>

namespace wl {

class TGarminGPSReceiver : public TGPSReceiver {
  Q_OBJECT
public:
  static constexpr uint8_t DLE = 16;
  static constexpr uint8_t ETX = 3;

  // Packet ids.
  enum : uint8_t {
    PidAck = 6,
    PidCommand = 10,
    PidTransferComplete = 12,
    PidRecords = 27,
    PidTrackPoint = 34,
    PidWaypoint = 35,
    PidPosition = 51,
    PidTrackHeader = 99,
    PidProtocolArray = 253,
    PidProductRequest = 254,
    PidProductData = 255,
  };
  // Commands of packet 10.
  enum : uint16_t { CmdTransferTracks = 6, CmdTransferWaypoints = 7, CmdStartPosition = 49, CmdStopPosition = 50 };

  // Record formats; 0 while undecided.
  enum TrackFormat : uint16_t { TrkUndecided = 0, D300 = 300, D301, D302, D303, D304 };
  enum WaypointFormat : uint16_t {
    WptUndecided = 0,
    D100 = 100, D101, D102, D103, D104, D105, D106, D107, D108, D109,
    D150 = 150, D151, D152, D153, D154, D155,
  };

  explicit TGarminGPSReceiver(QObject* parent = nullptr);

  void DoReceiverID() override;
  void DoGeodeticPosition() override;
  void DoTrackHeader() override;
  void DoTrackPoint() override;
  void DoWayPoint() override;
  void Connect() override;
  void Disconnect() override;
  bool GetPosition(double& latitude, double& longitude, double& altitude) override;
  bool GetPositionError(double& horizontal, double& vertical, double& spherical) override;
  bool GetVelocity(double& speed, double& heading) override;
  bool GetDateTime(TDateTime& utc) override;
  TSystemTime GetUTCSystemTime() const override;
  QString GetTrackName() const override;
  void GetWaypoint(TGPSWaypoint& waypoint) override;

  void DataReceived(const QByteArray& data) override { HandlePacket(data); }
  // Decodes received bytes, however they were cut; each valid packet is
  // handled once, a damaged one is dropped and the decoder resynchronises
  // at the next header.
  void HandlePacket(const QByteArray& data);
  // Frames and writes one packet.
  void SendPacket(uint8_t id, const void* data, uint8_t size);
  void SendCommand(uint16_t command);
  void Acknowledge(uint8_t id);

  // The wire frame of a packet (DLE doubled in size, data and checksum).
  static QByteArray Frame(uint8_t id, const QByteArray& data);

  uint16_t RecordsExpected = 0;
  uint16_t RecordsReceived = 0;

  TrackFormat DecideTrackFormat();
  WaypointFormat DecideWaypointFormat();
  // True while downloading tracks when the current point begins a new track.
  bool TrackPointStartsTrack();
  // Forgets the download records and the formats of the given kind.
  void ForgetTrackDownload();
  void ForgetWaypointDownload();
  // Packets received with a good frame and checksum, and damaged ones dropped.
  int PacketsDecoded() const { return packetsDecoded_; }
  int PacketsDropped() const { return packetsDropped_; }

private:
  enum class Stage : uint8_t { Seek, AfterDLE, Size, Data, Checksum, EndDLE, EndETX };
  void ResetDecoder();
  bool DecodeWaypoint(TGPSWaypoint& w);
  void PacketComplete();
  void Dispatch(uint8_t id, const QByteArray& data);

  Stage stage_ = Stage::Seek;
  bool pendingDLE_ = false;
  uint8_t id_ = 0;
  uint8_t size_ = 0;
  uint8_t sum_ = 0;
  QByteArray data_;
  QByteArray raw_;
  int packetsDecoded_ = 0;
  int packetsDropped_ = 0;

  QByteArray position_;
  QByteArray protocols_;
  QByteArray trackHeader_;
  QByteArray trackPoint_;
  QByteArray previousTrackPoint_;
  QByteArray waypoint_;
  TrackFormat trackFormat_ = TrkUndecided;
  WaypointFormat waypointFormat_ = WptUndecided;
  TDateTime fixTime_ = 0.0;
};

// Download entry points for the GPS window, the positions dialog and the
// progress dialog; they do nothing for other receiver types.
void StartGarminTrackDownload(TGPSReceiver* receiver);
void StartGarminWaypointDownload(TGPSReceiver* receiver);
void FinishGarminDownload(TGPSReceiver* receiver);
bool GarminTrackPointStartsTrack(TGPSReceiver* receiver);

}  // namespace wl
