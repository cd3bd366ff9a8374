/*
 * Drives a serial GPS receiver's port and turns what subclasses decode into status, fix validity
 * and signals. Bytes go from the port through ReadPort to DataReceived, which a subclass overrides
 * to decode them. The subclass then calls the matching Do method, which updates the shared state
 * and emits the signal for listeners. Port settings take effect in Connect, and Disconnect resets
 * status, validity and the download mode. Time gaps between fixes, a lost device and a wrong PC
 * clock are also detected here.
 */
#include "gps/gpsreceiver.h"

#include "model/preferences.h"
#include "platform/numeric.h"
#include "platform/prompt.h"
#include "platform/settings.h"

#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QSerialPort>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

namespace wl {

namespace {
// What the receiver is doing for the run, kept with the application state so
// that one reset covers it.
struct ReceiverRunState {
  uint8_t DownloadMode = 0;
};
}  // namespace

// Refers to a single byte in the application state, so the mode is shared by all receivers rather
// than held by each one.
uint8_t& ReceiverDownloadMode = AppSettings().Part<ReceiverRunState>().DownloadMode;
const TDateTime GarminEpoch = 32873.0;  // 31 December 1989

// True for a track download only; mode 2, a waypoint download, gives false.
bool IsReceiverDownloading() { return ReceiverDownloadMode == 1; }

QString GPSStatusText(TGPSStatus status) {
  switch (status) {
    case GSNotConnected: return QStringLiteral("Not Connected");
    case GSPolling: return QStringLiteral("Polling Device");
    case GSInitializing: return QStringLiteral("Initializing");
    case GSNotAnEarthmate: return QStringLiteral("Not an Earthmate GPS");
    case GSNotAGarmin: return QStringLiteral("GPS data not Garmin proprietary");
    case GSSearchingForFix: return QStringLiteral("Searching for Fix");
    case GSTracking: return QStringLiteral("Tracking");
    case GSDownloading: return QStringLiteral("Downloading Logs");
  }
  return {};
}

// A setting that is blank after trimming counts as absent. Number 3 looks up "COM3" and otherwise
// gives /dev/ttyS2.
QString SerialPortDevicePath(int number) {
  if (number <= 0) return {};
  if (auto path = SettingsStore::readString(QStringLiteral("COM%1").arg(number), SettingsFallback::CurrentOnly,
                                            QStringLiteral("SerialPorts"));
      path && !path->trimmed().isEmpty())
    return path->trimmed();
  return QStringLiteral("/dev/ttyS%1").arg(number - 1);
}

namespace {

bool setRealClock(TDateTime utc, QString& error) {
  const QDateTime target = DateTimeToQDateTime(utc, Qt::UTC);
  if (!target.isValid()) {
    error = QStringLiteral("Invalid time.");
    return false;
  }
  const qint64 ms = target.toMSecsSinceEpoch();
  timespec ts{};
  // The milliseconds are split into whole seconds and nanoseconds: a remainder of 250 ms becomes
  // 250,000,000 ns.
  ts.tv_sec = time_t(ms / 1000);
  ts.tv_nsec = long((ms % 1000) * 1000000);
  // Setting the real-time clock needs a system privilege, so an ordinary user's process gets a
  // refusal here and its reason goes into `error`.
  if (clock_settime(CLOCK_REALTIME, &ts) != 0) {
    error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  return true;
}

// The function-local static is built on first use, so the setter exists however early it is called
// or replaced.
TSystemClockSetter& clockSetter() {
  static TSystemClockSetter setter = setRealClock;
  return setter;
}

// Asks whether to move the PC clock by `offset` days and does so on Yes.
void AskAndSetSystemTime(double offset) {
  const QDateTime now = QDateTime::currentDateTime();
  // The offset is in days and 86,400,000 ms make a day, so 0.0001 becomes 8,640 ms.
  const QDateTime actual = now.addMSecs(Round<qint64>(offset * 86400000.0));
  const QLocale locale;
  PromptRequest r;
  r.kind = PromptKind::Confirmation;
  r.caption = QStringLiteral("Update System Time");
  r.text = QString::asprintf(
      "Your computer system's clock is off.\n\r\tSystem time: %s\n\r\tActual time: %s\n\rThe difference is "
      "%.1f seconds.\n\rWould you like to adjust your system's clock by this amount?",
      locale.toString(now, QLocale::ShortFormat).toUtf8().constData(),
      locale.toString(actual, QLocale::ShortFormat).toUtf8().constData(), offset * 86400.0);
  r.buttons = PbYesNo;
  if (ask(r) != PbYes) return;
  QString error;
  // The clock is read again here instead of reusing `now`, so the time the user took to answer is
  // not lost from the new setting.
  if (!clockSetter()(NowUTC() + offset, error))
    showError(QStringLiteral("The system clock could not be set.\n%1").arg(error));
}

}  // namespace

void SetSystemClockSetter(TSystemClockSetter setter) {
  // An empty function restores the real clock setter, so the stored setter is always callable.
  clockSetter() = setter ? std::move(setter) : TSystemClockSetter(setRealClock);
}

TGPSReceiver::TGPSReceiver(QObject* parent) : QObject(parent), port_(std::make_unique<QSerialPort>()) {
  QObject::connect(port_.get(), &QSerialPort::readyRead, this, &TGPSReceiver::ReadPort);
  QObject::connect(port_.get(), &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
    // A device that goes away (a USB adapter pulled, the other end of a
    // terminal closed) shows as a read error, a hang-up or the end of the
    // data: the fixes are interrupted for good, so recording ends as it does
    // for an interruption, and the connection ends.
    // A receiver's own disconnect may still write (a stop command), which
    // fails on the lost device and lands here again.
    if ((e == QSerialPort::ResourceError || e == QSerialPort::ReadError) && status_ != GSNotConnected &&
        !losingDevice_) {
      // Set before Disconnect so that an error raised by its last writes does not start this
      // sequence again.
      losingDevice_ = true;
      Disconnect();
      DoSignalInterrupted();
      losingDevice_ = false;
      // Emitted after the flag is cleared, so a listener that reconnects from here has device loss
      // detected again.
      emit OnForcedDisconnect(this);
    }
  });
}

TGPSReceiver::~TGPSReceiver() {
  // Cut first, so that closing the port cannot call back into an object that is being destroyed.
  QObject::disconnect(port_.get(), nullptr, this, nullptr);
  if (port_ && port_->isOpen()) port_->close();
}

void TGPSReceiver::SetComNumber(uint16_t v) {
  // Disconnecting comes before the change, so a subclass's farewell still goes out under the old
  // settings. The new value is used at the next Connect; the other setters work the same way.
  Disconnect();
  comNumber_ = v;
}
void TGPSReceiver::SetBaud(int32_t v) {
  Disconnect();
  baud_ = v;
}
void TGPSReceiver::SetDataBits(uint16_t v) {
  Disconnect();
  dataBits_ = v;
}
void TGPSReceiver::SetStopBits(uint16_t v) {
  Disconnect();
  stopBits_ = v;
}
void TGPSReceiver::SetParity(TParity v) {
  Disconnect();
  parity_ = v;
}
void TGPSReceiver::SetHWFlowOptions(THWFlowOptionSet v) {
  Disconnect();
  hwFlow_ = v;
}
void TGPSReceiver::SetSwFlow(TSWFlowOptions v) {
  Disconnect();
  swFlow_ = v;
}
void TGPSReceiver::SetEnableDTROnOpen(bool v) {
  Disconnect();
  dtrOnOpen_ = v;
}

// Stores the values without disconnecting. A port that is already open keeps its settings until it
// is closed and connected again.
void TGPSReceiver::SetPortSettings(int32_t baud, bool dtrOnOpen, THWFlowOptionSet hwFlow, TSWFlowOptions swFlow) {
  baud_ = baud;
  dtrOnOpen_ = dtrOnOpen;
  hwFlow_ = hwFlow;
  swFlow_ = swFlow;
}

void TGPSReceiver::DoReceiverID() {
  // Zero switches the gap test off for the next fix, because there is no earlier fix to measure
  // from.
  lastCountedFixTime_ = 0.0;
  emit OnReceiverID(this);
}

// The subclass must have set the validity and the receipt time before this call, since both are
// used here.
void TGPSReceiver::DoGeodeticPosition() {
  const TSystemTime t = GetUTCSystemTime();
  // A fix with the same time stamp as the previous one is stale and made invalid. A subclass has
  // to override GetUTCSystemTime: the default is all zeros, equal to the initial stamp, so no fix
  // would ever be valid.
  positionIsValid_ = positionIsValid_ && !(t == lastFixStamp_);
  lastFixStamp_ = t;
  if (positionIsValid_) {
    OfferSystemClockUpdate();
    status_ = GSTracking;
  } else if (status_ == GSTracking) {
    status_ = GSSearchingForFix;
  }
  TDateTime d = 0.0;
  if (GetDateTime(d)) {
    if (GapExceedsTolerance(d)) {
      // The next fix starts a new series instead of being measured across the gap. The current one
      // is still announced below, but as invalid.
      lastCountedFixTime_ = 0.0;
      DoSignalInterrupted();
    } else {
      lastCountedFixTime_ = d;
    }
  }
  emit OnGeodeticPosition(this);
}

// A tolerance of 7 accepts a gap of 7,000 ms and rejects 8,000 ms. The absolute value makes a
// backward jump in time count too, and a tolerance of 0 turns the test off.
bool TGPSReceiver::GapExceedsTolerance(TDateTime d) const {
  // Whole milliseconds: a gap of exactly the tolerance, held in days, would
  // otherwise read as a little more.
  return lastCountedFixTime_ > DateTime1996 && toleratedInterruption_ > 0 &&
         Round<int64_t>(std::fabs(d - lastCountedFixTime_) * SecondsPerDay * 1000.0) >
             int64_t(toleratedInterruption_) * 1000;
}

// Relies on the validity the subclass set; the repeated-stamp, clock and gap checks are made only
// for geodetic positions.
void TGPSReceiver::DoECEFPosition() {
  if (positionIsValid_) status_ = GSTracking;
  emit OnECEFPosition(this);
}
void TGPSReceiver::DoChannelSummary() { emit OnChannelSummary(this); }
void TGPSReceiver::DoVisibleSatellites() { emit OnVisibleSatellites(this); }
void TGPSReceiver::DoUTCTimeMarkPulse() { emit OnUTCTimeMarkPulse(this); }
void TGPSReceiver::DoEEPROMUpdate() { emit OnEEPROMUpdate(this); }
void TGPSReceiver::DoTrackHeader() {
  status_ = GSDownloading;
  emit OnTrackHeader(this);
}
void TGPSReceiver::DoTrackPoint() { emit OnTrackPoint(this); }
void TGPSReceiver::DoWayPoint() { emit OnWayPoint(this); }
void TGPSReceiver::DoEndTrackDownload() { emit OnEndTrackDownload(this); }
void TGPSReceiver::DoEndWaypointDownload() { emit OnEndWaypointDownload(this); }
void TGPSReceiver::DoMessageOverrun() { emit OnMessageOverrun(this); }

void TGPSReceiver::DoSignalInterrupted() {
  // Cleared before the signal, so listeners that ask already see an invalid position.
  positionIsValid_ = false;
  emit OnSignalInterrupted(this);
}

bool TGPSReceiver::IsConnected() const { return port_ && port_->isOpen(); }

void TGPSReceiver::ApplyPortSettings() {
  QSerialPort& p = *port_;
  p.setBaudRate(baud_);
  // Qt's data-bit values equal the bit counts, so the cast holds once the range is checked;
  // anything outside 5 to 8 becomes 8.
  p.setDataBits(dataBits_ >= 5 && dataBits_ <= 8 ? QSerialPort::DataBits(dataBits_) : QSerialPort::Data8);
  p.setStopBits(stopBits_ == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
  // Indexed by TParity, so the order must match that enum; Qt's own parity values are numbered
  // differently.
  static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                 QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                 QSerialPort::SpaceParity};
  const auto pi = size_t(parity_);
  p.setParity(pi < std::size(parities) ? parities[pi] : QSerialPort::NoParity);
  // The serial layer knows RTS/CTS handshaking and XON/XOFF; DTR/DSR
  // handshaking has no equivalent and leaves the line alone.
  if (hwFlow_ & (HwfUseRTS | HwfRequireCTS))
    p.setFlowControl(QSerialPort::HardwareControl);
  else if (swFlow_ != TSWFlowOptions::None)
    p.setFlowControl(QSerialPort::SoftwareControl);
  else
    p.setFlowControl(QSerialPort::NoFlowControl);
}

// Returns no result: after a failure the user has been told and the port stays closed, so callers
// check IsConnected. On an open port it only sets the status back to polling.
void TGPSReceiver::Connect() {
  if (!port_) return;
  if (port_->isOpen()) {
    status_ = GSPolling;
    return;
  }
  lastCountedFixTime_ = 0.0;
  rawDataLines_.clear();
  const QString device = SerialPortDevicePath(comNumber_);
  if (device.isEmpty()) {
    messageDlg(QStringLiteral("Cannot connect to the GPS receiver.\nNo COM port selected, or no such COM port found."),
               PromptKind::Error, PbOk);
    return;
  }
  port_->setPortName(device);
  ApplyPortSettings();
  if (!port_->open(QIODevice::ReadWrite)) {
    const auto error = port_->error();
    if (error == QSerialPort::DeviceNotFoundError)
      messageDlg(
          QStringLiteral("Cannot connect to the GPS receiver.\nNo COM port selected, or no such COM port found."),
          PromptKind::Error, PbOk);
    else
      messageDlg(QStringLiteral("Cannot connect to the GPS receiver.\n") + port_->errorString() +
                     QStringLiteral("\nMake sure you have the correct COM port selected."),
                 PromptKind::Error, PbOk);
    port_->clearError();
    return;
  }
  ApplyPortSettings();  // some drivers take the settings only on an open port
  // Needs an open port, so it cannot move up to the other settings before open.
  port_->setDataTerminalReady(dtrOnOpen_);
  status_ = GSPolling;
}

void TGPSReceiver::Disconnect() {
  // State is reset before the port is touched, so an error during the wait or the close finds
  // GSNotConnected and is not taken for a lost device.
  ReceiverDownloadMode = 0;
  positionIsValid_ = false;
  status_ = GSNotConnected;
  if (port_ && port_->isOpen()) {
    // Gives a last command up to 200 ms to leave; closing would discard what is still queued.
    if (port_->bytesToWrite() > 0) port_->waitForBytesWritten(200);
    port_->close();
  }
}

bool TGPSReceiver::WriteData(const QByteArray& data) {
  if (!IsConnected()) return false;
  // Sent now rather than from the event loop: a command written just before
  // the port closes (the Garmin's stop command) would otherwise be lost.
  const bool written = port_->write(data) == data.size();
  port_->flush();
  return written;
}

void TGPSReceiver::FlushInput() {
  if (IsConnected()) port_->clear(QSerialPort::Input);
}

void TGPSReceiver::ReadPort() {
  // Chunks end wherever the serial layer cuts them, so a message may be split over several
  // DataReceived calls.
  const QByteArray data = port_->readAll();
  if (!data.isEmpty()) DataReceived(data);
}

// These defaults serve protocols that lack the data: false means the output arguments were left
// untouched.
bool TGPSReceiver::GetSatellite(int, int&, float&, float&, int&) const { return false; }
bool TGPSReceiver::GetChannelState(int, bool&, bool&, bool&, bool&) const { return false; }
bool TGPSReceiver::GetPosition(double&, double&, double&) { return false; }
bool TGPSReceiver::GetPositionError(double&, double&, double&) { return false; }
bool TGPSReceiver::GetVelocity(double&, double&) { return false; }
bool TGPSReceiver::GetDateTime(TDateTime&) { return false; }

void TGPSReceiver::GetWaypoint(TGPSWaypoint& waypoint) { waypoint = TGPSWaypoint{}; }

void TGPSReceiver::AddRawDataLine(const QString& line) {
  while (!rawDataLines_.isEmpty() && rawDataLines_.size() >= SavedRawDataLines) rawDataLines_.removeFirst();
  QString l = line;
  while (!l.isEmpty() && (l.back() == QLatin1Char('\r') || l.back() == QLatin1Char('\n'))) l.chop(1);
  // Room was made beforehand, so with a limit of 24 the list is cut to 23 and grows back to 24. A
  // limit of 0 still keeps the newest line.
  rawDataLines_.append(l);
  emit OnRawDataUpdate(this);
}

void TGPSReceiver::OfferSystemClockUpdate() {
  if (!OfferToUpdateSystemTime || clockOffered_ || !positionIsValid_) return;
  TDateTime g = 0.0;
  if (!GetDateTime(g)) return;
  // Receivers with the week-number rollover fault report dates about
  // 19.6 years early; a date before the program existed is never trusted.
  if (g < ProgramBuildDate()) return;
  // Set even when the clock turns out to be close enough, so the comparison is made once per
  // receiver object, and reconnecting does not repeat it.
  clockOffered_ = true;
  // Compared with the PC time at which the fix arrived, so later processing does not count as
  // clock error. A fix of 12:00:10 received at 12:00:03 gives +7 seconds, above the default
  // tolerance of 5.
  const double offset = g - receiptTime_;
  if (Round<qint64>(std::fabs(offset) * SecondsPerDay) > qint64(SecondsTolerance)) {
    // Asked from the event loop, after the fix has been handled.
    QMetaObject::invokeMethod(
        this, [offset] { AskAndSetSystemTime(offset); }, Qt::QueuedConnection);
  }
}

// Moves the last fix along its heading by the distance covered since it arrived. The result is
// true whenever position and velocity were available, even if the fix is returned unmoved.
bool TGPSReceiver::GetExtrapolatedPosition(double& latitude, double& longitude, double& altitude) {
  const TDateTime now = CurrentUTC();
  double speed = 0.0, heading = 0.0;
  const bool result = GetPosition(latitude, longitude, altitude) && GetVelocity(speed, heading);
  if (result && speed > 1.0) {
    const double radius = ECEFLength(GeodeticToECEF(latitude, longitude, altitude));
    const double cosLat = std::cos(latitude);
    if (radius > 0.0 && cosLat != 0.0) {
      // The distance travelled as an angle in radians: 20 m/s for 2 s is 40 m, or about 0.0000063
      // on a radius of 6,371,000 m.
      const double d = (now - receiptTime_) * SecondsPerDay * speed / radius;
      // The upper limit is roughly 1 km on the ground; beyond it the fix is too old to extend and
      // stays as received.
      if (d > 0.0 && d < 0.000157) {
        // Meridians converge towards the poles, so the same eastward distance spans more
        // longitude: twice as much at 60 degrees as at the equator.
        longitude += std::sin(heading) * d / cosLat;
        latitude += std::cos(heading) * d;
      }
    }
  }
  return result;
}

}  // namespace wl
