/*
 * Talks to a receiver in framed packets: DLE, id, size, data, checksum, DLE, ETX, with a DLE
 * inside size, data or checksum sent twice. Received bytes run through a state machine to
 * PacketComplete, and Dispatch stores each good record before calling its handler; the getters
 * decode the stored record on demand. ReceiverDownloadMode steers all of it: 1 loads tracks, 2
 * loads waypoints, other values mean live positions. It has to be set before Connect, because the
 * reply to the product request decides which transfer command is sent.
 */
#include "gps/garminreceiver.h"

#include "platform/cp1252.h"

#include <QtEndian>
#include <bit>
#include <cmath>
#include <cstring>

namespace wl {

namespace {

// A full 32-bit turn maps to two pi, so 2147483648 units are pi and 1073741824 are a quarter turn.
constexpr double SemicircleToRadians = M_PI / 2147483648.0;

// Little-endian fields of a record; false when the record is too short.
template <class T>
bool Field(const QByteArray& d, int offset, T& out) {
  // On failure the output keeps its value, so callers set a default first.
  if (offset < 0 || offset + int(sizeof(T)) > d.size()) return false;
  out = qFromLittleEndian<T>(d.constData() + offset);
  return true;
}
bool SingleAt(const QByteArray& d, int offset, float& out) {
  uint32_t bits = 0;
  if (!Field(d, offset, bits)) return false;
  // The bytes are put in host order as an integer first and only then read as a float, so the
  // result doesn't depend on the machine's byte order.
  out = std::bit_cast<float>(bits);
  return true;
}
bool DoubleAt(const QByteArray& d, int offset, double& out) {
  uint64_t bits = 0;
  if (!Field(d, offset, bits)) return false;
  out = std::bit_cast<double>(bits);
  return true;
}
// Yields 0 for a field beyond the record's end, which DecideTrackFormat relies on when it probes
// records of unknown length.
float SingleOr0(const QByteArray& d, int offset) {
  float v = 0.0f;
  return SingleAt(d, offset, v) ? v : 0.0f;
}
double DoubleOr0(const QByteArray& d, int offset) {
  double v = 0.0;
  return DoubleAt(d, offset, v) ? v : 0.0;
}
uint8_t ByteOr0(const QByteArray& d, int offset) {
  return offset >= 0 && offset < d.size() ? uint8_t(d[offset]) : 0;
}

// Characters from `offset` up to the first zero, at most `width` and never
// past the end of the record; `end` receives where the text stopped
// (after its zero when there is one).
QString TextAt(const QByteArray& d, int offset, int width, int* end = nullptr) {
  // An offset at or past the end gives an empty text, so a second text can be read at the first
  // one's end without a check.
  if (offset >= d.size()) {
    if (end) *end = int(d.size());
    return {};
  }
  const int limit = std::min<int>(int(d.size()), offset + width);
  int stop = offset;
  while (stop < limit && d[stop] != '\0') ++stop;
  // With "HOME" and its zero at offset 48, the text stops at 52 and the end is 53, where a
  // following text begins.
  if (end) *end = stop < int(d.size()) && d[stop] == '\0' ? stop + 1 : stop;
  return fromCp1252(d.mid(offset, stop - offset));
}

// Position-velocity-time record.
constexpr int PositionRecordSize = 64;

// Tests the floats and doubles for NaN and infinity, since these would spread into every position
// and speed computed from them. The whole number at offset 16, the fix type, isn't tested here.
bool PositionRecordUsable(const QByteArray& d) {
  if (d.size() < PositionRecordSize) return false;
  for (int offset : {0, 4, 8, 12, 42, 46, 50, 54})
    if (!std::isfinite(SingleOr0(d, offset))) return false;
  for (int offset : {18, 26, 34})
    if (!std::isfinite(DoubleOr0(d, offset))) return false;
  // A time of week beyond any week or a position off the globe is no record.
  return std::fabs(DoubleOr0(d, 18)) < 1.0e7 && std::fabs(DoubleOr0(d, 26)) <= M_PI &&
         std::fabs(DoubleOr0(d, 34)) <= 4 * M_PI;
}

// These are the shortest usable lengths, not full layouts: 12 bytes for latitude, longitude and
// time, or up to and including the new-track flag where there is one. An undecided format gives
// -1, which makes DecodeTrackPoint refuse the record.
int TrackRecordSize(TGarminGPSReceiver::TrackFormat f) {
  switch (f) {
    case TGarminGPSReceiver::D300: return 13;
    case TGarminGPSReceiver::D301: return 21;
    case TGarminGPSReceiver::D302: return 25;
    case TGarminGPSReceiver::D303:
    case TGarminGPSReceiver::D304: return 12;
    default: return -1;
  }
}

// Where the new-track flag of a format lies; -1 when it has none.
int NewTrackFlagOffset(TGarminGPSReceiver::TrackFormat f) {
  switch (f) {
    case TGarminGPSReceiver::D300: return 12;
    case TGarminGPSReceiver::D301: return 20;
    case TGarminGPSReceiver::D302: return 24;
    default: return -1;
  }
}

struct TrackPoint {
  int32_t Latitude = 0, Longitude = 0;
  uint32_t Time = 0;
};

// The formats share the same first 12 bytes; the format only decides how long the record must be.
bool DecodeTrackPoint(const QByteArray& d, TGarminGPSReceiver::TrackFormat f, TrackPoint& p) {
  const int size = TrackRecordSize(f);
  if (size < 0 || d.size() < size) return false;
  return Field(d, 0, p.Latitude) && Field(d, 4, p.Longitude) && Field(d, 8, p.Time);
}

}  // namespace

TGarminGPSReceiver::TGarminGPSReceiver(QObject* parent) : TGPSReceiver(parent) {
  // No software flow control: XON and XOFF bytes occur in the binary data.
  SetPortSettings(9600, true, HwfUseRTS, TSWFlowOptions::None);
}

// The checksum makes id, size, data and itself add up to 0 in 8 bits: id 6, size 2 and data 10, 0
// add up to 18, so 238 is sent. Size is a single byte, so data beyond 255 bytes is cut off.
QByteArray TGarminGPSReceiver::Frame(uint8_t id, const QByteArray& data) {
  const uint8_t size = uint8_t(std::min<qsizetype>(data.size(), 255));
  QByteArray out;
  // Room for the worst case: every data byte doubled, plus two bytes each for size and checksum
  // and four for the leading DLE, the id and the closing pair.
  out.reserve(2 * size + 8);
  auto stuffed = [&out](uint8_t b) {
    out.append(char(b));
    if (b == DLE) out.append(char(b));
  };
  out.append(char(DLE));
  out.append(char(id));
  stuffed(size);
  // The sum is taken over the plain bytes; the doubled DLEs don't count.
  uint8_t sum = uint8_t(id + size);
  for (int i = 0; i < size; ++i) {
    stuffed(uint8_t(data[i]));
    sum = uint8_t(sum + uint8_t(data[i]));
  }
  stuffed(uint8_t(-sum));
  out.append(char(DLE));
  out.append(char(ETX));
  return out;
}

void TGarminGPSReceiver::SendPacket(uint8_t id, const void* data, uint8_t size) {
  // A null pointer gives an empty packet whatever size says, as the product request needs.
  WriteData(Frame(id, QByteArray(static_cast<const char*>(data), data ? size : 0)));
}

void TGarminGPSReceiver::SendCommand(uint16_t command) {
  const uint16_t le = qToLittleEndian(command);
  SendPacket(PidCommand, &le, 2);
}

void TGarminGPSReceiver::Acknowledge(uint8_t id) {
  const uint16_t le = qToLittleEndian(uint16_t(id));
  SendPacket(PidAck, &le, 2);
}

// Half a packet from before a reconnect must not be continued with bytes that come after it. The
// packet counters are kept.
void TGarminGPSReceiver::ResetDecoder() {
  stage_ = Stage::Seek;
  pendingDLE_ = false;
  data_.clear();
  raw_.clear();
}

void TGarminGPSReceiver::Connect() {
  TGPSReceiver::Connect();
  ResetDecoder();
  // Nothing is sent unless the port opened. The reply to the product request arrives as
  // PidProductData and leads to DoReceiverID, which starts the actual transfer.
  if (IsConnected()) {
    FlushInput();
    SendPacket(PidProductRequest, nullptr, 0);
    SetStatus(GSInitializing);
  }
}

void TGarminGPSReceiver::Disconnect() {
  // The stop command has to go out before the base class closes the connection.
  if (IsConnected()) SendCommand(CmdStopPosition);
  TGPSReceiver::Disconnect();
  ResetDecoder();
}

// The state is kept in members, so a packet may be spread over any number of deliveries.
void TGarminGPSReceiver::HandlePacket(const QByteArray& bytes) {
  for (const char c : bytes) {
    const uint8_t b = uint8_t(c);
    // A byte that breaks the frame may start the next one: it is looked at
    // again in the stage the decoder falls back to.
    for (bool again = true; again;) {
      // Set again only where the byte already read belongs to a new header; the loop then handles
      // it once more as that header's id.
      again = false;
      if (stage_ != Stage::Seek) raw_.append(c);
      uint8_t value = 0;
      switch (stage_) {
        case Stage::Seek:
          if (b == DLE) {
            raw_ = QByteArray(1, c);
            stage_ = Stage::AfterDLE;
          }
          break;
        case Stage::AfterDLE:
          // A doubled DLE is data of a packet we joined late, an ETX the end
          // of one: neither starts a header.
          if (b == DLE || b == ETX) {
            stage_ = Stage::Seek;
          } else {
            id_ = b;
            pendingDLE_ = false;
            stage_ = Stage::Size;
          }
          break;
        case Stage::Size:
        case Stage::Data:
        case Stage::Checksum:
          // The first DLE is held back until the next byte tells its meaning: a second DLE makes
          // it one data byte, anything else shows that a new packet has begun.
          if (pendingDLE_) {
            pendingDLE_ = false;
            if (b != DLE) {
              // A single DLE inside a packet begins the next header.
              ++packetsDropped_;
              // The DLE was consumed one byte earlier, so the raw text starts again with it; the
              // current byte is added on the next turn of the loop.
              raw_ = QByteArray(1, char(DLE));
              stage_ = Stage::AfterDLE;
              again = true;
              break;
            }
          } else if (b == DLE) {
            pendingDLE_ = true;
            break;
          }
          value = b;
          if (stage_ == Stage::Size) {
            size_ = value;
            data_.clear();
            // An empty packet goes straight to its checksum; the data stage checks the length only
            // after appending a byte and would never match a size of 0.
            stage_ = size_ ? Stage::Data : Stage::Checksum;
          } else if (stage_ == Stage::Data) {
            data_.append(char(value));
            if (data_.size() == size_) stage_ = Stage::Checksum;
          } else {
            sum_ = value;
            stage_ = Stage::EndDLE;
          }
          break;
        case Stage::EndDLE:
          if (b == DLE) {
            stage_ = Stage::EndETX;
          } else {
            // This byte isn't a DLE, so it can't start a frame and isn't looked at again.
            ++packetsDropped_;
            stage_ = Stage::Seek;
          }
          break;
        case Stage::EndETX:
          if (b == ETX) {
            PacketComplete();
          } else {
            // A DLE without the closing ETX is taken as the start of the next packet, and the
            // current byte as its id.
            ++packetsDropped_;
            raw_ = QByteArray(1, char(DLE));
            stage_ = Stage::AfterDLE;
            again = true;
          }
          break;
      }
    }
  }
}

void TGarminGPSReceiver::PacketComplete() {
  // Set before Dispatch, because a handler may disconnect or reconnect and so reset the decoder;
  // nothing here may overwrite that afterwards.
  stage_ = Stage::Seek;
  // The checksum byte is included, so an intact packet sums to 0 in 8 bits: 6 + 2 + 10 + 0 + 238
  // is 256.
  uint8_t sum = uint8_t(id_ + size_ + sum_);
  for (const char c : std::as_const(data_)) sum = uint8_t(sum + uint8_t(c));
  if (sum != 0) {
    ++packetsDropped_;
    return;
  }
  ++packetsDecoded_;
  QByteArray line = raw_;
  line.replace('\0', ' ');
  raw_.clear();
  AddRawDataLine(QString::fromLatin1(line));
  Dispatch(id_, data_);
}

void TGarminGPSReceiver::Dispatch(uint8_t id, const QByteArray& data) {
  switch (id) {
    case PidProductData: DoReceiverID(); break;
    case PidProtocolArray:
      // The list tells which record formats this receiver uses, so a track format settled earlier
      // is dropped and decided again from the new list.
      protocols_ = data;
      SetStatus(GSPolling);
      trackFormat_ = TrkUndecided;
      break;
    case PidPosition:
      // A record too short or holding no numbers is not a fix.
      if (PositionRecordUsable(data)) {
        position_ = data;
        DoGeodeticPosition();
      }
      break;
    case PidRecords: {
      uint16_t count = 0;
      // A record too short for the number leaves the count at 0.
      Field(data, 0, count);
      RecordsExpected = count;
      RecordsReceived = 0;
      if (ReceiverDownloadMode == 1 || ReceiverDownloadMode == 2) Acknowledge(PidRecords);
      break;
    }
    case PidTrackHeader:
      trackHeader_ = data;
      DoTrackHeader();
      break;
    case PidTrackPoint:
      // The point before is kept because GetVelocity derives speed and heading from two successive
      // points.
      previousTrackPoint_ = trackPoint_;
      trackPoint_ = data;
      DoTrackPoint();
      break;
    case PidWaypoint:
      waypoint_ = data;
      DoWayPoint();
      break;
    case PidTransferComplete:
      // Only a download ends with it; a stray one while tracking is ignored.
      if (ReceiverDownloadMode == 1 || ReceiverDownloadMode == 2) FinishGarminDownload(this);
      break;
    default: break;
  }
}

// The answer to the product request: acknowledges it, then asks for tracks, waypoints or live
// positions according to the mode.
void TGarminGPSReceiver::DoReceiverID() {
  TGPSReceiver::DoReceiverID();
  SetStatus(GSPolling);
  Acknowledge(PidProductData);
  SendCommand(ReceiverDownloadMode == 1   ? CmdTransferTracks
              : ReceiverDownloadMode == 2 ? CmdTransferWaypoints
                                          : CmdStartPosition);
}

void TGarminGPSReceiver::DoGeodeticPosition() {
  SetReceiptTime(CurrentUTC());
  int16_t fix = 0;
  Field(position_, 16, fix);
  // Fix types 2 to 5 count as a position; a missing field stays 0 and is therefore invalid.
  SetPositionIsValid(fix >= 2 && fix <= 5);
  int16_t leap = 0;
  int32_t days = 0;
  Field(position_, 58, leap);
  Field(position_, 60, days);
  // Whole days since GarminEpoch plus the seconds of the week, less the leap seconds, as a
  // fraction of days. With 129613 seconds and 13 leap seconds, 129600 remain, which adds 1.5 days.
  // It is set before the base handler so that GetDateTime answers for this fix.
  fixTime_ = double(days) + GarminEpoch + (DoubleOr0(position_, 18) - double(leap)) / SecondsPerDay;
  TGPSReceiver::DoGeodeticPosition();
}

void TGarminGPSReceiver::DoTrackHeader() {
  ++RecordsReceived;
  TGPSReceiver::DoTrackHeader();
  if (ReceiverDownloadMode == 1) Acknowledge(PidTrackHeader);
}

// A point that can't be decoded is still counted and acknowledged, so that one bad record doesn't
// stall the download; only the base handler is skipped.
void TGarminGPSReceiver::DoTrackPoint() {
  ++RecordsReceived;
  TrackPoint p;
  if (DecodeTrackPoint(trackPoint_, DecideTrackFormat(), p)) TGPSReceiver::DoTrackPoint();
  if (ReceiverDownloadMode == 1) Acknowledge(PidTrackPoint);
}

// Works like DoTrackPoint: an undecodable waypoint is passed over, yet counted and acknowledged.
void TGarminGPSReceiver::DoWayPoint() {
  ++RecordsReceived;
  TGPSWaypoint w;
  if (DecodeWaypoint(w)) TGPSReceiver::DoWayPoint();
  if (ReceiverDownloadMode == 2) Acknowledge(PidWaypoint);
}

// Takes the format from the receiver's protocol list if it names one, else infers it from the
// current point. The result is kept in trackFormat_; while undecided, the next call tries again.
TGarminGPSReceiver::TrackFormat TGarminGPSReceiver::DecideTrackFormat() {
  if (trackFormat_ != TrkUndecided) return trackFormat_;
  // Entries are three bytes, a letter and a little-endian number: D, 45, 1 is 'D' with 301. If
  // several match, the last one wins.
  for (int i = 0; i + 3 <= protocols_.size(); i += 3) {
    uint16_t n = 0;
    Field(protocols_, i + 1, n);
    if (protocols_[i] == 'D' && n >= 300 && n <= 304) trackFormat_ = TrackFormat(n);
  }
  if (trackFormat_ != TrkUndecided || trackPoint_.isEmpty()) return trackFormat_;
  const QByteArray& d = trackPoint_;
  // Bytes past the end read as 0, so a 13-byte record falls to D300. Anything non-zero here means
  // a longer layout, and the flag, which can only be 0 or 1, then tells whether it sits at byte 20
  // or 24.
  if (SingleOr0(d, 16) != 0.0f || ByteOr0(d, 13) || ByteOr0(d, 14) || ByteOr0(d, 15) || ByteOr0(d, 20)) {
    if (ByteOr0(d, 20) <= 1)
      trackFormat_ = D301;
    else if (ByteOr0(d, 24) <= 1)
      trackFormat_ = D302;
  } else {
    trackFormat_ = D300;
  }
  return trackFormat_;
}

// Unlike the track format this one is never inferred from a record: without a usable entry in the
// list it stays undecided and DecodeWaypoint fails.
TGarminGPSReceiver::WaypointFormat TGarminGPSReceiver::DecideWaypointFormat() {
  if (waypointFormat_ != WptUndecided) return waypointFormat_;
  for (int i = 0; i + 3 <= protocols_.size(); i += 3) {
    uint16_t n = 0;
    Field(protocols_, i + 1, n);
    if (protocols_[i] != 'A' || n != 100) continue;
    uint16_t d = 0;
    // The data format is the entry right after 'A' 100: the bytes A, 100, 0, D, 108, 0 give D108.
    // Numbers that DecodeWaypoint has no layout for are refused.
    if (i + 6 <= protocols_.size() && protocols_[i + 3] == 'D' && Field(protocols_, i + 4, d) &&
        ((d >= 100 && d <= 109) || (d >= 150 && d <= 155 && d != 153)))
      waypointFormat_ = WaypointFormat(d);
    break;
  }
  return waypointFormat_;
}

// False outside a track download and for formats without a flag, whose offset is -1.
bool TGarminGPSReceiver::TrackPointStartsTrack() {
  if (ReceiverDownloadMode != 1) return false;
  const int flag = NewTrackFlagOffset(DecideTrackFormat());
  return flag >= 0 && flag < trackPoint_.size() && trackPoint_[flag] != '\0';
}

// The format goes too, as the next download may come from a receiver with another one.
void TGarminGPSReceiver::ForgetTrackDownload() {
  trackHeader_.clear();
  trackPoint_.clear();
  previousTrackPoint_.clear();
  trackFormat_ = TrkUndecided;
}

void TGarminGPSReceiver::ForgetWaypointDownload() {
  waypoint_.clear();
  waypointFormat_ = WptUndecided;
}

// During a track download the position is that of the last track point, else that of the last live
// fix.
bool TGarminGPSReceiver::GetPosition(double& latitude, double& longitude, double& altitude) {
  if (ReceiverDownloadMode == 1) {
    TrackPoint p;
    if (!DecodeTrackPoint(trackPoint_, DecideTrackFormat(), p)) return false;
    latitude = p.Latitude * SemicircleToRadians;
    longitude = p.Longitude * SemicircleToRadians;
    altitude = 0.0;
    // A point without a time still fills in the coordinates, but counts as no valid fix.
    return p.Time != 0;
  }
  latitude = DoubleOr0(position_, 26);
  longitude = DoubleOr0(position_, 34);
  altitude = double(SingleOr0(position_, 0)) + double(SingleOr0(position_, 54));
  return PositionIsValid();
}

// Each stored error is given out halved: 30 in the record becomes 15.
bool TGarminGPSReceiver::GetPositionError(double& horizontal, double& vertical, double& spherical) {
  horizontal = SingleOr0(position_, 8) / 2.0;
  vertical = SingleOr0(position_, 12) / 2.0;
  spherical = SingleOr0(position_, 4) / 2.0;
  return PositionIsValid();
}

// Live fixes carry their velocity; for a track it is computed from the last two points and stays 0
// with a false result for the first one.
bool TGarminGPSReceiver::GetVelocity(double& speed, double& heading) {
  if (ReceiverDownloadMode == 1) {
    speed = 0.0;
    heading = 0.0;
    const TrackFormat f = DecideTrackFormat();
    TrackPoint now, before;
    if (!DecodeTrackPoint(trackPoint_, f, now) || !DecodeTrackPoint(previousTrackPoint_, f, before)) return false;
    // Besides refusing points out of order, this keeps the unsigned time difference below from
    // being 0 or wrapping around.
    if (now.Time == 0 || now.Time <= before.Time) return false;
    const double latitude = now.Latitude * SemicircleToRadians;
    // Widened to 64 bits first, because the difference of two 32-bit coordinates may not fit in 32
    // bits.
    const double dPhi = double(int64_t(now.Latitude) - before.Latitude) * SemicircleToRadians;
    // A step in longitude covers less ground away from the equator; the cosine puts it on the same
    // scale as the step in latitude.
    const double dLambda = std::cos(latitude) * double(int64_t(now.Longitude) - before.Longitude) * SemicircleToRadians;
    const double radius = ECEFLength(GeodeticToECEF(latitude, now.Longitude * SemicircleToRadians, 0.0));
    // Arc angle times the radius at this latitude, per second: 0.00001 radians at a radius of
    // 6371000 in 10 seconds give 6.371.
    const double s = std::hypot(dPhi, dLambda) * radius / double(now.Time - before.Time);
    const double h = std::atan2(dLambda, dPhi);
    speed = std::isfinite(s) ? s : 0.0;
    heading = std::isfinite(h) ? h : 0.0;
    return true;
  }
  const double east = SingleOr0(position_, 42), north = SingleOr0(position_, 46), up = SingleOr0(position_, 50);
  // The speed includes the vertical part, while the heading uses only the horizontal ones and runs
  // clockwise from north: east 3, north 4 and up 0 give 5 and about 0.64 radians.
  speed = std::sqrt(east * east + north * north + up * up);
  heading = std::atan2(east, north);
  return PositionIsValid();
}

bool TGarminGPSReceiver::GetDateTime(TDateTime& utc) {
  if (ReceiverDownloadMode == 1) {
    TrackPoint p;
    // Times of 0 and of all one bits are taken as no time; otherwise the value counts seconds from
    // GarminEpoch, so 86400 is one day later.
    if (!DecodeTrackPoint(trackPoint_, DecideTrackFormat(), p) || p.Time == 0 || p.Time == 0xFFFFFFFFu)
      return false;
    utc = GarminEpoch + double(p.Time) / SecondsPerDay;
    return true;
  }
  utc = fixTime_;
  return PositionIsValid();
}

TSystemTime TGarminGPSReceiver::GetUTCSystemTime() const {
  TSystemTime t;
  const QDateTime d = DateTimeToQDateTime(fixTime_, Qt::UTC);
  // A time that can't be converted gives the default structure.
  if (!d.isValid()) return t;
  t.Year = uint16_t(d.date().year());
  t.Month = uint16_t(d.date().month());
  t.Day = uint16_t(d.date().day());
  // Qt numbers Sunday 7 and TSystemTime's day here has it as 0; Monday to Saturday stay 1 to 6.
  t.DayOfWeek = uint16_t(d.date().dayOfWeek() % 7);
  t.Hour = uint16_t(d.time().hour());
  t.Minute = uint16_t(d.time().minute());
  t.Second = uint16_t(d.time().second());
  t.Milliseconds = uint16_t(d.time().msec());
  return t;
}

// The name follows the first two bytes of the header; a missing or short header gives an empty
// text.
QString TGarminGPSReceiver::GetTrackName() const { return TextAt(trackHeader_, 2, 256); }

void TGarminGPSReceiver::GetWaypoint(TGPSWaypoint& w) { DecodeWaypoint(w); }

// Each format only sets offsets and widths, and one common part below reads the record with them.
// The result is blanked first, so after a failure it holds nothing of an earlier waypoint.
bool TGarminGPSReceiver::DecodeWaypoint(TGPSWaypoint& w) {
  w = TGPSWaypoint{};
  const WaypointFormat f = DecideWaypointFormat();
  const QByteArray& d = waypoint_;
  // An offset of -1 means that the format has no such field, or none that is read here.
  int minimum = 0, name = 0, nameWidth = 0, position = 0, comment = -1, altitude = -1;
  bool singleAltitude = false, commentAfterName = false;
  switch (f) {
    case D100: case D101: case D102: case D103: case D104: case D107:
      minimum = 58, name = 0, nameWidth = 6, position = 6, comment = 18;
      break;
    case D105: minimum = 10, name = 10, nameWidth = 51, position = 0; break;
    case D106: minimum = 24, name = 24, nameWidth = 51, position = 14; break;
    case D108:
    case D109:
      // These formats hold texts of varying length at the end: the name starts where the fixed
      // part stops, and the comment follows the name's zero.
      minimum = f == D108 ? 48 : 52, name = minimum, nameWidth = 256, position = 24, altitude = 32;
      singleAltitude = commentAfterName = true;
      break;
    case D150: minimum = 115, name = 45, nameWidth = 30, position = 9, comment = 75, altitude = 17; break;
    case D151: case D152: case D154: case D155:
      minimum = 120, name = 0, nameWidth = 6, position = 6, comment = 18, altitude = 118;
      break;
    default: return false;
  }
  // For layouts ending in a name the minimum covers only the part before it, so an empty name is
  // accepted.
  if (d.size() < minimum) return false;
  int32_t latitude = 0, longitude = 0;
  Field(d, position, latitude);
  Field(d, position + 4, longitude);
  w.Latitude = latitude * SemicircleToRadians;
  w.Longitude = longitude * SemicircleToRadians;
  int nameEnd = 0;
  w.Name = TextAt(d, name, nameWidth, &nameEnd);
  if (commentAfterName)
    w.Comment = TextAt(d, nameEnd, 256);
  else if (comment >= 0)
    w.Comment = TextAt(d, comment, 40);
  if (altitude >= 0) {
    if (singleAltitude) {
      // The receivers write 1.0e25 for an unknown altitude.
      const float a = SingleOr0(d, altitude);
      // The limit lies a little below the marker, so rounding of the marker doesn't matter;
      // unknown and non-finite altitudes become 0.
      w.Altitude = std::isfinite(a) && std::fabs(a) < 1.0e24f ? a : 0.0;
    } else {
      int16_t a = 0;
      Field(d, altitude, a);
      w.Altitude = a;
    }
  }
  return true;
}

namespace {
// Null for a receiver of another kind, which makes the functions below do nothing.
TGarminGPSReceiver* AsGarmin(TGPSReceiver* r) { return qobject_cast<TGarminGPSReceiver*>(r); }
}  // namespace

// The mode is set between Disconnect and Connect: Connect's product request is answered by the
// receiver, and DoReceiverID then picks the transfer command by the mode. What an earlier download
// left is cleared first.
void StartGarminTrackDownload(TGPSReceiver* receiver) {
  auto* g = AsGarmin(receiver);
  if (!g) return;
  g->Disconnect();
  g->ForgetTrackDownload();
  g->RecordsExpected = g->RecordsReceived = 0;
  ReceiverDownloadMode = 1;
  g->Connect();
}

void StartGarminWaypointDownload(TGPSReceiver* receiver) {
  auto* g = AsGarmin(receiver);
  if (!g) return;
  g->Disconnect();
  g->ForgetWaypointDownload();
  g->RecordsExpected = g->RecordsReceived = 0;
  ReceiverDownloadMode = 2;
  g->Connect();
}

// Order matters here: the acknowledgement needs the open connection, and the mode is copied before
// it is reset because it selects the closing handler. That handler runs last, when records,
// counters and mode are already cleared, so it can't read the downloaded records any more.
void FinishGarminDownload(TGPSReceiver* receiver) {
  auto* g = AsGarmin(receiver);
  if (!g) return;
  g->Acknowledge(TGarminGPSReceiver::PidTransferComplete);
  const uint8_t mode = ReceiverDownloadMode;
  g->Disconnect();
  ReceiverDownloadMode = 0;
  g->ForgetTrackDownload();
  g->ForgetWaypointDownload();
  g->RecordsExpected = g->RecordsReceived = 0;
  if (mode == 1)
    g->DoEndTrackDownload();
  else
    g->DoEndWaypointDownload();
}

// Gives false for a null receiver or one of another kind.
bool GarminTrackPointStartsTrack(TGPSReceiver* receiver) {
  auto* g = AsGarmin(receiver);
  return g && g->TrackPointStartsTrack();
}

}  // namespace wl
