#pragma once
// Receivers that speak NMEA 0183 text sentences: $GPRMC (time, validity,
// position, speed, course, date), $GPGGA (altitude), $GPGSV (satellites in
// view), $GPGSA (satellites used) and $PGRME (error estimates).
#include "gps/gpsreceiver.h"

#include <QByteArray>
#include <vector>

namespace wl {

class TNMEAStandardGPSReceiver : public TGPSReceiver {
  Q_OBJECT
public:
  struct Satellite {
    int PRN = 0;
    float Azimuth = 0.0f;    // radians
    float Elevation = 0.0f;  // radians
    int SignalStrength = 0;
    bool EphemerisAvailable = false;
    bool Tracked = false;
  };
  enum DateOrder { Undecided, DayMonthYear, MonthDayYear };

  // Longest sentence kept; a longer run of bytes without an end is dropped.
  static constexpr int MaxSentenceLength = 256;

  explicit TNMEAStandardGPSReceiver(QObject* parent = nullptr);

  void DoGeodeticPosition() override;
  void DoVisibleSatellites() override;
  void Connect() override;
  int SatelliteCount() const override { return int(satellites_.size()); }
  bool GetSatellite(int index, int& prn, float& azimuth, float& elevation, int& signalStrength) const override;
  bool GetChannelState(int prn, bool& used, bool& ephemerisAvailable, bool& measurementValid,
                       bool& differentialAvailable) const override;
  bool GetPosition(double& latitude, double& longitude, double& altitude) override;
  bool GetPositionError(double& horizontal, double& vertical, double& spherical) override;
  bool GetVelocity(double& speed, double& heading) override;
  bool GetDateTime(TDateTime& utc) override;
  TSystemTime GetUTCSystemTime() const override { return fixTime_; }

  void DataReceived(const QByteArray& data) override { HandlePacket(data); }
  // Assembles sentences from received bytes and decodes each complete one.
  void HandlePacket(const QByteArray& data);

  DateOrder dateOrder() const { return dateOrder_; }
  // Bytes of the sentence being assembled; never more than MaxSentenceLength.
  int PendingSentenceLength() const { return int(buffer_.size()); }

protected:
  // The PC's local clock, used to decide an ambiguous date order.
  virtual TDateTime CurrentLocal() const;

private:
  bool NextField(bool restart = false);
  bool ChecksumValid();
  void HandleSentence();
  void DecodeGGA();
  void DecodeGSA();
  void DecodePGRME();
  void DecodeRMC();
  void DecodeGSV();
  void InterruptionCheck();
  bool EncodeFixTime(TDateTime& value) const;

  QByteArray buffer_;
  QByteArray field_;
  int cursor_ = 0;  // 0-based index where the next field starts
  bool discarding_ = false;

  double latitude_ = 0.0, longitude_ = 0.0, altitude_ = 0.0;
  double speed_ = 0.0, heading_ = 0.0;
  double horizontalError_ = 0.0, verticalError_ = 0.0, sphericalError_ = 0.0;
  TSystemTime fixTime_;
  DateOrder dateOrder_ = Undecided;
  std::vector<Satellite> satellites_;
  std::vector<int> usedPRNs_;
};

}  // namespace wl
