#pragma once
// Intersection coordinates in and out of the program: coordinate text
// tables (the collector's among them), KML placemarks, GPX waypoints and
// point shapefiles. The readers give candidate positions (waypoints) for
// the assignment window; the writers put out every intersection's GPS
// measurements, linked copies once.
#include "gps/gpsreceiver.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QXmlStreamReader;

namespace wl {

inline constexpr double DegreesPerRadianExact = 57.295779513082320877;

// Reads a number at the 1-based `position`, first skipping characters that
// are neither digits nor a point nor a sign (never the last one). A sign is
// taken only first, no exponent is read. The position moves past the
// number's characters even when they do not convert.
bool ScanNumberAt(const QString& text, int& position, double& value);
// A number as QLocale::c().toDouble reads it (ok, and the value, which may
// be infinite); plain decimals ("-77.4000010") are read straight from their
// digits, to the same bits.
bool ReadCDouble(QStringView text, double& value);

// Whether an intersection of the document has that ID; the XML readers take
// "ID:" and "#" markers only for such IDs.
using IntersectionIDExists = std::function<bool(int32_t id)>;
bool DocumentHasIntersectionID(int32_t id);

// Whether text is KML or GPX: its head holds the XML declaration and one of
// their namespaces, or its first element is kml or gpx.
bool CoordinateTextIsXml(const QString& text);
// Asked as the reading goes with the characters read so far; false ends it
// (the user cancelled).
using ReadingGoesOn = std::function<bool(qint64 done)>;
// Lines of latitude, longitude and optionally an ID and a name.
TGPSWaypointArray ReadCoordinateLines(const QStringList& lines, const ReadingGoesOn& goOn = {});
// Placemarks (points, lines and polygons give one waypoint per vertex) and
// GPX waypoints, their elements matched by local name whatever the prefix.
// A document that is not well formed ends the read with `error` set (it
// names the line); the waypoints completed before are kept.
TGPSWaypointArray ReadCoordinateXml(QXmlStreamReader& xml, const IntersectionIDExists& idExists, QString& error,
                                    const ReadingGoesOn& goOn = {});
// A file's bytes (XML decoded by its declaration, a table as Windows-1252)
// or the clipboard's text.
TGPSWaypointArray ParseCoordinateBytes(const QByteArray& bytes, const IntersectionIDExists& idExists, QString& error,
                                       const ReadingGoesOn& goOn = {});
TGPSWaypointArray ParseCoordinateString(const QString& text, const IntersectionIDExists& idExists, QString& error);

// The importers of the positions dialog and the paste: false with the user
// told why when nothing can be imported (no diagram open, a file that cannot
// be read), and false with nothing said when the user cancelled the file's
// reading in its progress window; otherwise the candidates, possibly none. A malformed XML file is
// reported and what was read before the fault is still given.
bool ImportCoordinateFile(const QString& fileName, TGPSWaypointArray& waypoints);
bool ImportCoordinateText(const QString& text, TGPSWaypointArray& waypoints);
bool ImportCoordinateShapefile(const QString& fileName, TGPSWaypointArray& waypoints);

// The namespace our KML declares.
inline constexpr const char* KmlNamespace = "http://earth.google.com/kml/2.2";
// A longitude (radians) brought into -pi..pi.
double LongitudeWithinHalfTurn(double longitude);
// One point placemark; name and description are XML-escaped here.
QString KmlPlacemarkText(const QString& name, const QString& description, double longitudeDegrees,
                         double latitudeDegrees);

// The coordinates of every open diagram in a format (FKKml, FKGpx, anything
// else the text table), as one text; `fileName` names the KML document.
// Empty when no diagram is open.
QString WriteCoordinateLines(int format, const QString& fileName);
// Writes that text to the file (XML in UTF-8, a table in Windows-1252).
bool ExportCoordinateFile(const QString& fileName, int format);
// A MultiPointZ shapefile: one shape per intersection with a measurement,
// fields "NodeID" and "NAME". False when no diagram is open.
bool ExportCoordinateShapefile(const QString& fileName);

}  // namespace wl
