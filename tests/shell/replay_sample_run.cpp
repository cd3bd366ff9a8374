// Drives the program's live GPS path by hand: a receiver on a
// pseudo-terminal that sends, once a second, $GPRMC and $GPGGA sentences of
// a car travelling the sample's first arterial from its first intersection
// to its last at 30 mph (and back), on today's UTC clock. It prints the
// device path; point the port's device setting at it ("SerialPorts", COM1)
// and start tracking.
//   replay_sample_run [SECONDS]
#include "../gps/nmeatestsupport.h"
#include "model/diagramform.h"
#include "model/geogeometry.h"
#include "model/lists.h"
#include "sampledocument.h"
#include "support/pseudoterminal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>
#include <QThread>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

struct Place {
  double Latitude, Longitude;  // radians
};

QByteArray angle(double radians, int degreeDigits) {
  const double degrees = std::abs(radians) * 180 / std::numbers::pi;
  const int whole = int(degrees);
  return QByteArray::number(whole).rightJustified(degreeDigits, '0') +
         QByteArray::number((degrees - whole) * 60, 'f', 4).rightJustified(7, '0');
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 600;
  wl::test::BuildSampleDocument();
  std::vector<Place> route;
  for (wl::IntersectionLink* n = wl::FirstArterialFrame()->FFirstIntersection; n; n = n->Next) {
    wl::IntersectionGeography g;
    if (wl::AveragedIntersectionGeography(*n, g)) route.push_back({g.Latitude, g.Longitude});
  }
  if (route.size() < 2) {
    QTextStream(stderr) << "the sample's first arterial has no surveyed route\n";
    return 1;
  }
  // There and back again.
  for (int i = int(route.size()) - 2; i >= 0; --i) route.push_back(route[size_t(i)]);
  wl::test::PseudoTerminal pty;
  if (!pty.ok()) return 1;
  QTextStream(stdout) << pty.path() << Qt::endl;
  const double speed = 30 * 0.44704;  // m/s
  const double metresPerRadian = 6371000.0;
  size_t leg = 0;
  double along = 0;  // metres into the leg
  for (int t = 0; t < seconds; ++t) {
    const Place& a = route[leg];
    const Place& b = route[leg + 1];
    const double north = (b.Latitude - a.Latitude) * metresPerRadian;
    const double east = (b.Longitude - a.Longitude) * std::cos(a.Latitude) * metresPerRadian;
    const double length = std::hypot(north, east);
    const double share = length > 0 ? std::min(1.0, along / length) : 1.0;
    const double latitude = a.Latitude + share * (b.Latitude - a.Latitude);
    const double longitude = a.Longitude + share * (b.Longitude - a.Longitude);
    double course = std::atan2(east, north) * 180 / std::numbers::pi;
    if (course < 0) course += 360;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QByteArray time = now.toString(QStringLiteral("HHmmss.00")).toLatin1();
    const QByteArray date = now.toString(QStringLiteral("ddMMyy")).toLatin1();
    const QByteArray lat = angle(latitude, 2) + (latitude >= 0 ? ",N" : ",S");
    const QByteArray lon = angle(longitude, 3) + (longitude >= 0 ? ",E" : ",W");
    QByteArray out = wl::test::sentence("GPRMC," + time + ",A," + lat + "," + lon + "," +
                                        QByteArray::number(speed / 0.514444, 'f', 1) + "," +
                                        QByteArray::number(course, 'f', 1) + "," + date + ",,,A");
    out += wl::test::sentence("GPGGA," + time + "," + lat + "," + lon + ",1,08,0.9,100.0,M,0.0,M,,");
    pty.writeAll(out);
    along += speed;
    if (along >= length) {
      along -= length;
      if (++leg + 1 >= route.size()) leg = 0;
    }
    QThread::msleep(1000);
  }
  return 0;
}
