#pragma once
// The receiver object that connects a GPS receiver on a serial port to the
// rest of the program: port, status, fix judgement, interruption test, the
// clock-correction offer, extrapolation between fixes and a short log of
// raw protocol lines. Subclasses speak the wire protocols.
#include "gps/gpstime.h"
#include "model/geodesy.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QSerialPort;

namespace wl {

enum TGPSStatus : uint8_t {
  GSNotConnected,
  GSPolling,
  GSInitializing,
  GSNotAnEarthmate,
  GSNotAGarmin,
  GSSearchingForFix,
  GSTracking,
  GSDownloading,
};

QString GPSStatusText(TGPSStatus status);

// The PC clock's SYSTEMTIME layout: compared byte for byte.
#pragma pack(push, 1)
struct TSystemTime {
  uint16_t Year = 0;
  uint16_t Month = 0;
  uint16_t DayOfWeek = 0;
  uint16_t Day = 0;
  uint16_t Hour = 0;
  uint16_t Minute = 0;
  uint16_t Second = 0;
  uint16_t Milliseconds = 0;
  bool operator==(const TSystemTime&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(TSystemTime) == 16);

// One waypoint from a receiver download or a coordinate file.
struct TGPSWaypoint {
  QString Name;
  double Latitude = 0.0;   // radians, north positive
  double Longitude = 0.0;  // radians, east positive
  double Altitude = 0.0;   // metres
  int32_t ID = 0;          // intersection ID the waypoint claims; 0 = none
  QString Comment;
};
using TGPSWaypointArray = std::vector<TGPSWaypoint>;

enum class TParity : uint8_t { None, Odd, Even, Mark, Space };
enum THWFlowOption : uint8_t {
  HwfUseDTR = 1 << 0,
  HwfUseRTS = 1 << 1,
  HwfRequireDSR = 1 << 2,
  HwfRequireCTS = 1 << 3,
};
using THWFlowOptionSet = uint8_t;
enum class TSWFlowOptions : uint8_t { None, Receive, Transmit, Both };

// 0 live position, 1 downloading tracks, 2 downloading waypoints.
extern uint8_t& ReceiverDownloadMode;
bool IsReceiverDownloading();
// 31 December 1989, 00:00 UTC.
extern const TDateTime GarminEpoch;

// Device path of serial port `number` (1-based): the setting "COM<number>" of
// the section "SerialPorts", else /dev/ttyS<number-1>. Empty for 0.
QString SerialPortDevicePath(int number);

// Sets the PC clock to a UTC time; false with `error` set when refused.
// Replaceable so that tests never touch the real clock.
using TSystemClockSetter = std::function<bool(TDateTime utc, QString& error)>;
void SetSystemClockSetter(TSystemClockSetter setter);

class TGPSReceiver : public QObject {
  Q_OBJECT
public:
  explicit TGPSReceiver(QObject* parent = nullptr);
  ~TGPSReceiver() override;

  // Port settings; every setter disconnects first.
  uint16_t ComNumber() const { return comNumber_; }
  void SetComNumber(uint16_t v);
  int32_t Baud() const { return baud_; }
  void SetBaud(int32_t v);
  uint16_t DataBits() const { return dataBits_; }
  void SetDataBits(uint16_t v);
  uint16_t StopBits() const { return stopBits_; }
  void SetStopBits(uint16_t v);
  TParity Parity() const { return parity_; }
  void SetParity(TParity v);
  THWFlowOptionSet HWFlowOptions() const { return hwFlow_; }
  void SetHWFlowOptions(THWFlowOptionSet v);
  TSWFlowOptions SwFlow() const { return swFlow_; }
  void SetSwFlow(TSWFlowOptions v);
  bool EnableDTROnOpen() const { return dtrOnOpen_; }
  void SetEnableDTROnOpen(bool v);
  // Flow-control thresholds of the driver's input buffer; kept with the port
  // settings, applied by drivers that support them.
  int32_t BufferFull() const { return bufferFull_; }
  int32_t BufferResume() const { return bufferResume_; }

  bool OfferToUpdateSystemTime = false;
  int32_t SavedRawDataLines = 24;
  uint32_t SecondsTolerance = 5;
  int32_t ToleratedInterruption() const { return toleratedInterruption_; }
  void SetToleratedInterruption(int32_t v) { toleratedInterruption_ = v < 0 ? 0 : v; }

  bool PositionIsValid() const { return positionIsValid_; }
  // The PC's UTC clock when the last fix arrived.
  TDateTime ReceiptTime() const { return receiptTime_; }
  TGPSStatus Status() const { return status_; }
  QString StatusString() const { return GPSStatusText(status_); }

  virtual void DoReceiverID();
  virtual void DoGeodeticPosition();
  virtual void DoECEFPosition();
  virtual void DoChannelSummary();
  virtual void DoVisibleSatellites();
  virtual void DoUTCTimeMarkPulse();
  virtual void DoEEPROMUpdate();
  virtual void DoTrackHeader();
  virtual void DoTrackPoint();
  virtual void DoWayPoint();
  virtual void DoEndTrackDownload();
  virtual void DoEndWaypointDownload();
  virtual void DoMessageOverrun();
  virtual void Connect();
  virtual void Disconnect();
  virtual int SatelliteCount() const { return 0; }
  virtual bool GetSatellite(int index, int& prn, float& azimuth, float& elevation, int& signalStrength) const;
  virtual bool GetChannelState(int prn, bool& used, bool& ephemerisAvailable, bool& measurementValid,
                               bool& differentialAvailable) const;
  virtual bool GetPosition(double& latitude, double& longitude, double& altitude);
  virtual bool GetPositionError(double& horizontal, double& vertical, double& spherical);
  virtual bool GetVelocity(double& speed, double& heading);
  virtual bool GetDateTime(TDateTime& utc);
  virtual TSystemTime GetUTCSystemTime() const { return {}; }
  virtual QString GetTrackName() const { return {}; }
  virtual void GetWaypoint(TGPSWaypoint& waypoint);

  const QStringList& RawDataLines() const { return rawDataLines_; }
  void AddRawDataLine(const QString& line);
  bool GetExtrapolatedPosition(double& latitude, double& longitude, double& altitude);
  void DoSignalInterrupted();

  bool IsConnected() const;
  // Bytes as they arrive from the port; subclasses decode them.
  virtual void DataReceived(const QByteArray& data) { Q_UNUSED(data); }
  // Writes to the open port; false when it is not open. Tests of the binary
  // protocols replace it to read what the receiver sends.
  virtual bool WriteData(const QByteArray& data);
  // Drops what the port has received but not yet delivered.
  virtual void FlushInput();

signals:
  // The receiver's published events; any number of listeners (GPS window,
  // diagrams, network view, recorder) connect to them. `sender` is this
  // receiver.
  void OnReceiverID(wl::TGPSReceiver* sender);
  void OnGeodeticPosition(wl::TGPSReceiver* sender);
  void OnECEFPosition(wl::TGPSReceiver* sender);
  void OnChannelSummary(wl::TGPSReceiver* sender);
  void OnVisibleSatellites(wl::TGPSReceiver* sender);
  void OnUTCTimeMarkPulse(wl::TGPSReceiver* sender);
  void OnEEPROMUpdate(wl::TGPSReceiver* sender);
  void OnMessageOverrun(wl::TGPSReceiver* sender);
  void OnForcedDisconnect(wl::TGPSReceiver* sender);
  void OnSignalInterrupted(wl::TGPSReceiver* sender);
  void OnRawDataUpdate(wl::TGPSReceiver* sender);
  void OnTrackHeader(wl::TGPSReceiver* sender);
  void OnTrackPoint(wl::TGPSReceiver* sender);
  void OnWayPoint(wl::TGPSReceiver* sender);
  void OnEndTrackDownload(wl::TGPSReceiver* sender);
  void OnEndWaypointDownload(wl::TGPSReceiver* sender);

protected:
  // The PC's UTC clock; tests replace it.
  virtual TDateTime CurrentUTC() const { return NowUTC(); }
  void SetPositionIsValid(bool v) { positionIsValid_ = v; }
  void SetStatus(TGPSStatus s) { status_ = s; }
  void SetReceiptTime(TDateTime t) { receiptTime_ = t; }
  TDateTime LastCountedFixTime() const { return lastCountedFixTime_; }
  // The interruption test of a fix time `d` against the last counted fix
  // (no change of the last counted fix); true when the gap is too long.
  bool GapExceedsTolerance(TDateTime d) const;
  QSerialPort* Port() const { return port_.get(); }
  void SetPortSettings(int32_t baud, bool dtrOnOpen, THWFlowOptionSet hwFlow, TSWFlowOptions swFlow);

private:
  void OfferSystemClockUpdate();
  void ReadPort();
  void ApplyPortSettings();

  std::unique_ptr<QSerialPort> port_;
  uint16_t comNumber_ = 1;
  int32_t baud_ = 4800;
  uint16_t dataBits_ = 8;
  uint16_t stopBits_ = 1;
  TParity parity_ = TParity::None;
  THWFlowOptionSet hwFlow_ = 0;
  TSWFlowOptions swFlow_ = TSWFlowOptions::None;
  // A new receiver's port starts with DTR off; the property reads True
  // only for a receiver without port, which this one never is.
  bool dtrOnOpen_ = false;
  int32_t bufferFull_ = 3686;
  int32_t bufferResume_ = 409;
  int32_t toleratedInterruption_ = 7;

  bool positionIsValid_ = false;
  TGPSStatus status_ = GSNotConnected;
  bool losingDevice_ = false;  // the port's device went away; the connection ends
  QStringList rawDataLines_;
  TDateTime receiptTime_ = 0.0;
  TSystemTime lastFixStamp_;
  bool clockOffered_ = false;
  TDateTime lastCountedFixTime_ = 0.0;
};

}  // namespace wl
