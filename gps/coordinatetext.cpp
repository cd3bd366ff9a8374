/*
 * Turns angles in radians into degree-and-minute texts led by a hemisphere letter, the pair
 * function calling the single one once per axis.
 */
#include "gps/coordinatetext.h"

#include <cmath>

namespace wl {

QString FormatDegreesMinutes(double angle, QChar positiveLetter, QChar negativeLetter) {
  const QChar letter = angle >= 0 ? positiveLetter : negativeLetter;
  const double degrees = std::fabs(angle) * 180.0 / M_PI;
  double whole = std::floor(degrees);
  double minutes = (degrees - whole) * 60.0;
  // A minute that shows as 60.0000 belongs to the next degree.
  if (std::nearbyint(minutes * 10000.0) >= 600000.0) {
    // With 59.99996 minutes, four decimals would print 60.0000, so 42 degrees becomes 43 and the
    // minutes 0.
    whole += 1.0;
    minutes = 0.0;
  }
  // The letter carries the sign; an angle of zero takes the positive one.
  return QString::asprintf("%s %.0f\u00b0 %7.4f'", QString(letter).toUtf8().constData(), whole, minutes);
}

void FormatLongitudeLatitude(double longitude, double latitude, QString& longitudeText, QString& latitudeText) {
  longitudeText = FormatDegreesMinutes(longitude, QLatin1Char('E'), QLatin1Char('W'));
  latitudeText = FormatDegreesMinutes(latitude, QLatin1Char('N'), QLatin1Char('S'));
}

}  // namespace wl
