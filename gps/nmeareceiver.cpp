/*
 * Decodes the NMEA 0183 sentences of a GPS receiver into position, velocity, time, satellites and
 * error estimates. HandlePacket gathers bytes into buffer_, HandleSentence checks the finished
 * sentence and picks a decoder by its name, and the decoders walk the fields through NextField,
 * which shares cursor_ and field_ among them. A malformed field is thrown as an exception, which
 * ends that sentence and leads to InterruptionCheck; values stored before it stay. The Get methods
 * return the last decoded values, and those of the fix also tell whether the position is valid.
 */
#include "gps/nmeareceiver.h"

#include "platform/numeric.h"

#include <QLocale>
#include <cmath>
#include <cstdlib>

namespace wl {

namespace {

// A field that is not a number ends the decoding of its sentence.
struct MalformedField {};

constexpr double DegToRad = M_PI / 180.0;

double toDouble(const QByteArray& text) {
  // The C locale keeps the point as decimal sign whatever the PC's language. Qt also accepts "inf"
  // and "nan", hence the finite test.
  bool ok = false;
  const double v = QLocale::c().toDouble(QLatin1String(text), &ok);
  if (!ok || !std::isfinite(v)) throw MalformedField{};
  return v;
}

// An angle in degrees within [lowest, highest], in radians; a field beyond
// the range is garbled (a float would not even hold some of them).
float toRadians(const QByteArray& text, double lowest, double highest) {
  const double degrees = toDouble(text);
  if (degrees < lowest || degrees > highest) throw MalformedField{};
  return float(degrees * DegToRad);
}

// A sign is accepted, so callers for which a negative number makes no sense have to test for it.
int toInt(const QByteArray& text) {
  bool ok = false;
  const int v = QLocale::c().toInt(QLatin1String(text), &ok);
  if (!ok) throw MalformedField{};
  return v;
}

// Two or three leading digits of degrees, then minutes.
double angleField(const QByteArray& field, int degreeDigits) {
  // "4807.038" with two degree digits is 48 + 7.038 / 60 = 48.1173 degrees, returned as about
  // 0.8398 radians. A field without any minutes is refused.
  if (field.size() <= degreeDigits) throw MalformedField{};
  const int degrees = toInt(field.left(degreeDigits));
  const double minutes = toDouble(field.mid(degreeDigits));
  return (minutes / 60.0 + degrees) * M_PI / 180.0;
}

double distanceInMetres(double value, const QByteArray& unit) {
  // A missing unit counts as metres, as does a letter other than F or Y. Feet and yards go through
  // inches of 0.0254 metres.
  const char u = unit.isEmpty() ? 'M' : char(std::toupper(static_cast<unsigned char>(unit.at(0))));
  if (u == 'F') return value * 12 * 0.0254;
  if (u == 'Y') return value * 36 * 0.0254;
  return value;
}

bool startsWithLetter(const QByteArray& field, char upper) {
  // The cast matters: toupper is undefined for a negative char, which a garbled byte can be.
  return !field.isEmpty() && std::toupper(static_cast<unsigned char>(field.at(0))) == upper;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

TNMEAStandardGPSReceiver::TNMEAStandardGPSReceiver(QObject* parent) : TGPSReceiver(parent) {
  // 4800 baud is the usual rate of NMEA 0183.
  SetPortSettings(4800, false, HwfUseRTS | HwfRequireCTS, TSWFlowOptions::None);
}

TDateTime TNMEAStandardGPSReceiver::CurrentLocal() const {
  // Preset with UTC, because UTCToLocalTime leaves its output untouched when it fails.
  TDateTime local = CurrentUTC();
  UTCToLocalTime(CurrentUTC(), local);
  return local;
}

void TNMEAStandardGPSReceiver::Connect() {
  TGPSReceiver::Connect();
  // The order of day and month is judged anew for each connection, and the rest of a half-received
  // sentence is dropped.
  dateOrder_ = Undecided;
  buffer_.clear();
}

// A packet may begin or end anywhere in a sentence; buffer_ carries the unfinished part over to
// the next call.
void TNMEAStandardGPSReceiver::HandlePacket(const QByteArray& data) {
  for (const char c : data) {
    // Skips everything up to a '$'. This also swallows the line feed after a carriage return, so
    // that a sentence ended by both is handled once.
    if (buffer_.isEmpty() && c != '$') continue;
    if (c == '\r' || c == '\n') {
      buffer_.append(c);
      HandleSentence();
      buffer_.clear();
      continue;
    }
    if (buffer_.size() >= MaxSentenceLength) {
      // No end in sight: not a sentence. Wait for the next '$'.
      buffer_.clear();
      // When the byte that overflows the buffer is itself a '$', it is kept as the start of the
      // next sentence.
      if (c != '$') continue;
    }
    buffer_.append(c);
  }
}

// The checksum is the exclusive-or of the characters between '$' and '*': "$AB*03" passes, since
// 0x41 ^ 0x42 is 0x03. A sentence without a checksum is refused.
bool TNMEAStandardGPSReceiver::ChecksumValid() {
  const int star = buffer_.indexOf('*');
  if (!buffer_.startsWith('$') || star < 0) return false;
  uint8_t x = 0;
  for (int i = 1; i < star; ++i) x ^= uint8_t(buffer_.at(i));
  int value = 0, digits = 0;
  for (int i = star + 1; i < buffer_.size(); ++i) {
    const int d = hexDigit(buffer_.at(i));
    // The first character that is no hex digit, normally the line end, closes the number; a third
    // digit makes the sentence invalid.
    if (d < 0) break;
    if (++digits > 2) return false;
    value = value * 16 + d;
  }
  if (digits == 0 || value != x) return false;
  // Cuts off the star and the checksum, so that the decoders see nothing but fields.
  buffer_.truncate(star);
  return true;
}

void TNMEAStandardGPSReceiver::HandleSentence() {
  // Recorded before the check, so that the raw data also shows the sentences refused below.
  AddRawDataLine(QString::fromLatin1(buffer_));
  if (!ChecksumValid()) {
    buffer_.clear();
    // One bad checksum makes the position invalid until an RMC sentence with status A arrives, and
    // that one only primes the values again.
    SetPositionIsValid(false);
    SetStatus(GSSearchingForFix);
    return;
  }
  // Other sentence names are ignored and leave the position's validity as it is.
  const QByteArray name = buffer_.left(6).toUpper();
  if (name == "$GPRMC")
    DoGeodeticPosition();
  else if (name == "$GPGGA")
    DecodeGGA();
  else if (name == "$GPGSV")
    DoVisibleSatellites();
  else if (name == "$GPGSA")
    DecodeGSA();
  else if (name == "$PGRME")
    DecodePGRME();
}

// Returns whether the next field has text, but moves on past an empty one too, so each call stands
// for one place in the sentence. Restarting reads the sentence name as the first field. Beyond the
// end it keeps returning false with an empty field_.
bool TNMEAStandardGPSReceiver::NextField(bool restart) {
  if (restart) cursor_ = 0;
  int end = cursor_;
  while (end < buffer_.size()) {
    const char c = buffer_.at(end);
    if (c == ',' || c == '*' || c == '\r' || c == '\n') break;
    ++end;
  }
  field_ = cursor_ < buffer_.size() ? buffer_.mid(cursor_, end - cursor_) : QByteArray();
  // The limit of one past the size tells a finished sentence from one whose last field, after a
  // closing comma, is empty and still to be read.
  cursor_ = std::min<int>(end + 1, int(buffer_.size()) + 1);
  return !field_.isEmpty();
}

bool TNMEAStandardGPSReceiver::EncodeFixTime(TDateTime& value) const {
  return TryEncodeDateTime(fixTime_.Year, fixTime_.Month, fixTime_.Day, fixTime_.Hour, fixTime_.Minute,
                           fixTime_.Second, fixTime_.Milliseconds, value);
}

// A malformed field alone is not an interruption: it becomes one when the stored fields form no
// date or the gap since that fix is beyond the tolerance.
void TNMEAStandardGPSReceiver::InterruptionCheck() {
  TDateTime stored = 0.0;
  if (!EncodeFixTime(stored) || GapExceedsTolerance(stored)) DoSignalInterrupted();
}

void TNMEAStandardGPSReceiver::DoGeodeticPosition() { DecodeRMC(); }

void TNMEAStandardGPSReceiver::DecodeRMC() {
  SetReceiptTime(CurrentUTC());
  // Has to be noted before the status letter changes the validity; setting it outside the try
  // block gives it a value even if the time field throws.
  bool wasInvalid = !PositionIsValid();
  try {
    NextField(true);
    if (NextField()) {  // hhmmss[.sss]
      if (field_.size() < 6) throw MalformedField{};
      int hour = toInt(field_.mid(0, 2)), minute = toInt(field_.mid(2, 2)), second = toInt(field_.mid(4, 2));
      int ms = field_.size() > 6 ? Round<int>(toDouble(field_.mid(6)) * 1000.0) : 0;
      // Keeps the carrying below within small numbers; whether it is a real time is left to
      // TryEncodeDateTime.
      if (hour < 0 || minute < 0 || second < 0 || ms < 0 || hour > 99 || minute > 99 || second > 99 || ms > 99999)
        throw MalformedField{};
      // Rounding can fill a whole second: "235959.9996" gives 1000 ms, which carries through to
      // hour 24, minute 0, second 0. The hour stays 24 until the date field is read and takes the
      // extra day.
      second += ms / 1000;
      minute += second / 60;
      hour += minute / 60;
      fixTime_.Hour = uint16_t(hour);
      fixTime_.Minute = uint16_t(minute % 60);
      fixTime_.Second = uint16_t(second % 60);
      fixTime_.Milliseconds = uint16_t(ms % 1000);
    }
    wasInvalid = !PositionIsValid();
    NextField();
    // Any letter but A, and an empty field too, makes the position invalid.
    SetPositionIsValid(startsWithLetter(field_, 'A'));
    if (!PositionIsValid()) SetStatus(GSSearchingForFix);
    double value = 0.0;
    // The flag is kept because the next call replaces field_ with the hemisphere letter, which
    // must be read even when the angle is empty, or the later fields would shift.
    const bool haveLatitude = NextField();
    if (haveLatitude) value = angleField(field_, 2);
    NextField();
    if (haveLatitude) latitude_ = startsWithLetter(field_, 'S') ? -value : value;
    const bool haveLongitude = NextField();
    if (haveLongitude) value = angleField(field_, 3);
    NextField();
    if (haveLongitude) longitude_ = startsWithLetter(field_, 'W') ? -value : value;
    // Knots to metres per second: 10 knots become about 5.14.
    if (NextField()) speed_ = toDouble(field_) * 1852.0 / 3600.0;
    if (NextField()) heading_ = toDouble(field_) * DegToRad;
    if (NextField()) {  // ddmmyy
      if (field_.size() < 6) throw MalformedField{};
      const int day = toInt(field_.mid(0, 2)), month = toInt(field_.mid(2, 2)), year = toInt(field_.mid(4, 2));
      if (day < 0 || month < 0 || year < 0) throw MalformedField{};
      fixTime_.Day = uint16_t(day + fixTime_.Hour / 24);
      fixTime_.Hour = uint16_t(fixTime_.Hour % 24);
      fixTime_.Month = uint16_t(month);
      fixTime_.Year = uint16_t(year + 2000);
      // Settled once per connection. A second number above 12 cannot be a month, so the date is
      // month first; a first number above 12 means day first.
      if (dateOrder_ == Undecided) {
        if (fixTime_.Month > 12) {
          dateOrder_ = MonthDayYear;
        } else if (fixTime_.Day > 12) {
          dateOrder_ = DayMonthYear;
        } else {
          TDateTime d1 = 0.0, d2 = 0.0;
          // Both numbers could be a month, so both readings are compared with the PC's clock.
          // "030424" received on 4 March 2024 is a month off as 3 April and fits when swapped, so
          // month first is chosen. Without a valid position GetDateTime returns false and the
          // order stays undecided, read as day first.
          if (GetDateTime(d1)) {
            std::swap(fixTime_.Day, fixTime_.Month);
            if (GetDateTime(d2)) {
              const TDateTime now = CurrentLocal();
              dateOrder_ = (std::fabs(d1 - now) > std::fabs(d2 - now) && std::fabs(d2 - now) <= 1.0) ? MonthDayYear
                                                                                                     : DayMonthYear;
            }
            // Undoes the trial swap, so that the decision is applied just once, below.
            std::swap(fixTime_.Day, fixTime_.Month);
          }
        }
      }
      if (dateOrder_ == MonthDayYear) std::swap(fixTime_.Day, fixTime_.Month);
    }
  } catch (const MalformedField&) {
    InterruptionCheck();
  }
  // The first valid sentence after an invalid one only primes the values.
  if (!(wasInvalid && PositionIsValid())) TGPSReceiver::DoGeodeticPosition();
}

// Updates the coordinates and the altitude but neither the validity nor the fix time, which come
// from RMC, and reports nothing itself.
void TNMEAStandardGPSReceiver::DecodeGGA() {
  try {
    NextField(true);
    NextField();  // time
    double value = 0.0;
    const bool haveLatitude = NextField();
    if (haveLatitude) value = angleField(field_, 2);
    NextField();
    if (haveLatitude) latitude_ = startsWithLetter(field_, 'S') ? -value : value;
    const bool haveLongitude = NextField();
    if (haveLongitude) value = angleField(field_, 3);
    NextField();
    if (haveLongitude) longitude_ = startsWithLetter(field_, 'W') ? -value : value;
    NextField();  // quality
    NextField();  // satellites used
    NextField();  // dilution
    const bool haveAltitude = NextField();
    if (haveAltitude) value = toDouble(field_);
    NextField();
    if (haveAltitude) altitude_ = distanceInMetres(value, field_);
  } catch (const MalformedField&) {
    InterruptionCheck();
  }
}

void TNMEAStandardGPSReceiver::DoVisibleSatellites() { DecodeGSV(); }

void TNMEAStandardGPSReceiver::DecodeGSV() {
  try {
    NextField(true);
    // The count is not used; converting it still rejects a garbled sentence.
    if (NextField()) toInt(field_);  // number of messages
    const int m = NextField() ? toInt(field_) : 0;
    const int n = NextField() ? toInt(field_) : 0;
    // Two digits each in the sentence; anything else is not a count.
    if (n < 0 || n > 99 || m < 0 || m > 99) throw MalformedField{};
    if (m == 1 || size_t(n) != satellites_.size()) satellites_.resize(size_t(n));
    // Each message holds up to four satellites. With 11 in view, message 2 fills the entries 4 to
    // 7 and message 3 the entries 8 to 10.
    const int first = (m - 1) * 4;
    const int last = std::min(first + 3, n - 1);
    for (int i = first; i <= last; ++i) {
      Satellite s;
      s.PRN = NextField() ? toInt(field_) : 0;
      // A missing elevation becomes straight down, which puts the satellite's dot outside the sky
      // plot's horizon.
      s.Elevation = NextField() ? toRadians(field_, -90.0, 90.0) : float(-M_PI / 2);
      s.Azimuth = NextField() ? toRadians(field_, 0.0, 360.0) : 0.0f;
      // An empty strength field means that the satellite is in view but not tracked.
      s.Tracked = NextField();
      s.SignalStrength = s.Tracked ? toInt(field_) : 0;
      s.EphemerisAvailable = true;
      // A missing or zero message number makes the first index -4; those fields are read but not
      // stored.
      if (i >= 0) satellites_[size_t(i)] = s;
    }
  } catch (const MalformedField&) {
    InterruptionCheck();
    return;
  }
  TGPSReceiver::DoVisibleSatellites();
  DoChannelSummary();
}

void TNMEAStandardGPSReceiver::DecodeGSA() {
  try {
    NextField(true);
    NextField();  // mode
    NextField();  // fix type
    // Emptied first, so that satellites no longer used drop out; the sentence has twelve places,
    // and the empty ones are skipped.
    usedPRNs_.clear();
    for (int i = 0; i < 12; ++i)
      if (NextField()) usedPRNs_.push_back(toInt(field_));
  } catch (const MalformedField&) {
    InterruptionCheck();
  }
}

void TNMEAStandardGPSReceiver::DecodePGRME() {
  try {
    NextField(true);
    double* targets[] = {&horizontalError_, &verticalError_, &sphericalError_};
    // Each error is a value followed by its unit. An empty value leaves the earlier estimate, but
    // its unit is still read to stay in step.
    for (double* target : targets) {
      const bool have = NextField();
      const double value = have ? toDouble(field_) : 0.0;
      NextField();
      if (have) *target = distanceInMetres(value, field_);
    }
  } catch (const MalformedField&) {
    InterruptionCheck();
  }
}

bool TNMEAStandardGPSReceiver::GetSatellite(int index, int& prn, float& azimuth, float& elevation,
                                            int& signalStrength) const {
  if (index < 0 || size_t(index) >= satellites_.size()) return false;
  const Satellite& s = satellites_[size_t(index)];
  prn = s.PRN;
  azimuth = s.Azimuth;
  elevation = s.Elevation;
  signalStrength = s.SignalStrength;
  return true;
}

bool TNMEAStandardGPSReceiver::GetChannelState(int prn, bool& used, bool& ephemerisAvailable, bool& measurementValid,
                                               bool& differentialAvailable) const {
  // Set even when the satellite is not in the list and the result is false; the other outputs are
  // then left untouched.
  used = std::find(usedPRNs_.begin(), usedPRNs_.end(), prn) != usedPRNs_.end();
  for (const Satellite& s : satellites_) {
    if (s.PRN != prn) continue;
    ephemerisAvailable = s.EphemerisAvailable;
    measurementValid = s.Tracked;
    differentialAvailable = false;
    return true;
  }
  return false;
}

// The last known values are handed out even without a valid position, so the result has to be
// checked.
bool TNMEAStandardGPSReceiver::GetPosition(double& latitude, double& longitude, double& altitude) {
  latitude = latitude_;
  longitude = longitude_;
  altitude = altitude_;
  return PositionIsValid();
}

bool TNMEAStandardGPSReceiver::GetPositionError(double& horizontal, double& vertical, double& spherical) {
  horizontal = horizontalError_;
  vertical = verticalError_;
  spherical = sphericalError_;
  // Three zeros mean that no estimate has been received.
  return PositionIsValid() && (horizontal > 0 || vertical > 0 || spherical > 0);
}

bool TNMEAStandardGPSReceiver::GetVelocity(double& speed, double& heading) {
  speed = speed_;
  heading = heading_;
  return PositionIsValid();
}

bool TNMEAStandardGPSReceiver::GetDateTime(TDateTime& utc) {
  TDateTime value = 0.0;
  if (!EncodeFixTime(value)) {
    // Not a date: no fix time to report.
    InterruptionCheck();
    return false;
  }
  // Filled as soon as the fields form a date, even if the result is false because the position is
  // invalid.
  utc = value;
  return PositionIsValid();
}

}  // namespace wl
