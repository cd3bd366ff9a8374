// The NMEA 0183 byte stream as a serial port delivers it: the input is fed
// to one receiver in chunks of random sizes (drawn from a generator seeded
// by the input, so that a finding replays) and to another receiver whole.
// Promises:
// - after every chunk the receiver's state holds documented values only:
//   its status and date order are values of their enumerations, at most 99
//   satellites with finite angles, finite position, speed, heading and error
//   estimates, a valid date whenever it reports one;
// - the sentence being assembled never grows past MaxSentenceLength, and the
//   raw-data log keeps at most SavedRawDataLines lines of at most that length;
// - how the bytes were cut into chunks makes no difference to the result.
#include "fuzzsupport.h"
#include "gps/coordinatetext.h"
#include "gps/nmeareceiver.h"

#include <QRandomGenerator>
#include <cmath>

using namespace wl;

namespace {

// The PC clock stands still, so that two receivers fed the same sentences
// end in the same state.
class FixedClockReceiver : public TNMEAStandardGPSReceiver {
protected:
  TDateTime CurrentUTC() const override { return 45000.5; }
  TDateTime CurrentLocal() const override { return 45000.25; }
};

QString StateText(TNMEAStandardGPSReceiver& r) {
  QStringList parts;
  double a = 0, b = 0, c = 0;
  parts << QStringLiteral("valid %1 status %2 order %3").arg(r.PositionIsValid()).arg(int(r.Status())).arg(int(r.dateOrder()));
  const bool position = r.GetPosition(a, b, c);
  parts << QStringLiteral("position %1 %2 %3 %4").arg(position).arg(a, 0, 'g', 17).arg(b, 0, 'g', 17).arg(c, 0, 'g', 17);
  const bool velocity = r.GetVelocity(a, b);
  parts << QStringLiteral("velocity %1 %2 %3").arg(velocity).arg(a, 0, 'g', 17).arg(b, 0, 'g', 17);
  const bool errors = r.GetPositionError(a, b, c);
  parts << QStringLiteral("errors %1 %2 %3 %4").arg(errors).arg(a, 0, 'g', 17).arg(b, 0, 'g', 17).arg(c, 0, 'g', 17);
  const TSystemTime t = r.GetUTCSystemTime();
  parts << QStringLiteral("fix %1-%2-%3 %4:%5:%6.%7")
               .arg(t.Year).arg(t.Month).arg(t.Day).arg(t.Hour).arg(t.Minute).arg(t.Second).arg(t.Milliseconds);
  for (int i = 0; i < r.SatelliteCount(); ++i) {
    int prn = 0, strength = 0;
    float azimuth = 0, elevation = 0;
    r.GetSatellite(i, prn, azimuth, elevation, strength);
    parts << QStringLiteral("sat %1 %2 %3 %4").arg(prn).arg(azimuth).arg(elevation).arg(strength);
  }
  parts << r.RawDataLines();
  return parts.join(u'\n');
}

void CheckDocumentedState(TNMEAStandardGPSReceiver& r) {
  FUZZ_PROMISE(r.Status() == GSNotConnected || r.Status() == GSSearchingForFix || r.Status() == GSTracking,
               QString::number(int(r.Status())));
  FUZZ_PROMISE(r.dateOrder() == TNMEAStandardGPSReceiver::Undecided ||
               r.dateOrder() == TNMEAStandardGPSReceiver::DayMonthYear ||
               r.dateOrder() == TNMEAStandardGPSReceiver::MonthDayYear);
  FUZZ_PROMISE(r.PendingSentenceLength() <= TNMEAStandardGPSReceiver::MaxSentenceLength,
               QString::number(r.PendingSentenceLength()));
  FUZZ_PROMISE(r.RawDataLines().size() <= std::max(r.SavedRawDataLines, 1));
  for (const QString& line : r.RawDataLines())
    FUZZ_PROMISE(line.size() <= TNMEAStandardGPSReceiver::MaxSentenceLength, line);

  FUZZ_PROMISE(r.SatelliteCount() >= 0 && r.SatelliteCount() <= 99, QString::number(r.SatelliteCount()));
  for (int i = 0; i < r.SatelliteCount(); ++i) {
    int prn = 0, strength = 0;
    float azimuth = 0, elevation = 0;
    FUZZ_PROMISE(r.GetSatellite(i, prn, azimuth, elevation, strength));
    FUZZ_PROMISE(std::isfinite(azimuth) && std::isfinite(elevation), StateText(r));
  }
  double latitude = 0, longitude = 0, altitude = 0;
  r.GetPosition(latitude, longitude, altitude);
  FUZZ_PROMISE(std::isfinite(latitude) && std::isfinite(longitude) && std::isfinite(altitude), StateText(r));
  double speed = 0, heading = 0;
  r.GetVelocity(speed, heading);
  FUZZ_PROMISE(std::isfinite(speed) && std::isfinite(heading), StateText(r));
  double horizontal = 0, vertical = 0, spherical = 0;
  r.GetPositionError(horizontal, vertical, spherical);
  FUZZ_PROMISE(std::isfinite(horizontal) && std::isfinite(vertical) && std::isfinite(spherical), StateText(r));
  // GetDateTime is not asked: it ends a fix whose time is no date, which
  // would make the observed receiver differ from the other.
  const TSystemTime t = r.GetUTCSystemTime();
  TDateTime utc = 0;
  if (TryEncodeDateTime(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second, t.Milliseconds, utc))
    FUZZ_PROMISE(std::isfinite(utc), StateText(r));
}

// What the GPS window shows of the receiver's position.
void ShowPosition(TNMEAStandardGPSReceiver& r) {
  double latitude = 0, longitude = 0, altitude = 0;
  r.GetExtrapolatedPosition(latitude, longitude, altitude);
  QString longitudeText, latitudeText;
  FormatLongitudeLatitude(longitude, latitude, longitudeText, latitudeText);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  fuzz::Prompts().clear();
  const QByteArray input = fuzz::Bytes(data, size);

  FixedClockReceiver chunked;
  QRandomGenerator sizes(qHash(input));
  for (qsizetype at = 0; at < input.size();) {
    // Mostly short reads, now and then a long one, as a serial port gives them.
    const qsizetype n = sizes.bounded(8) == 0 ? sizes.bounded(1, 600) : sizes.bounded(1, 24);
    chunked.HandlePacket(input.mid(at, n));
    at += n;
    CheckDocumentedState(chunked);
  }

  FixedClockReceiver whole;
  whole.HandlePacket(input);
  CheckDocumentedState(whole);
  ShowPosition(whole);
  const QString a = StateText(chunked), b = StateText(whole);
  FUZZ_PROMISE(a == b, QStringLiteral("In chunks:\n%1\nWhole:\n%2").arg(a, b));
  return 0;
}
