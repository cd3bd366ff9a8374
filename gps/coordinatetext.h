#pragma once
// Degree-and-minute texts of geodetic angles, for everything that shows a
// position (intersection editor, GPS window, waypoint lists) without needing
// a receiver or its serial port.
#include <QChar>
#include <QString>

namespace wl {

// Degree-minute text of an angle in radians: "N 42° 21.4394'".
QString FormatDegreesMinutes(double angle, QChar positiveLetter, QChar negativeLetter);
void FormatLongitudeLatitude(double longitude, double latitude, QString& longitudeText, QString& latitudeText);

}  // namespace wl
