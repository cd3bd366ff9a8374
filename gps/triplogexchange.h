#pragma once
// Trip logs in open formats: text tables (tab- or comma-separated, with a
// signature line that tells an untouched export from an edited one), KML
// placemarks coloured by speed, GPX tracks, point shapefiles, and the
// diagnostic table of the GPS View.
#include "model/tables.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace wl {

class TTripLog;

// Output modes of the text writer.
enum TTripTextMode : int { TMTabs = 0, TMCommas = 1, TMKml = 2, TMGpx = 3 };

// Dates in exchange files: one fixed form, whatever the locale.
inline constexpr const char* TripTableDateFormat = "yyyy-MM-dd hh:mm:ss";
// The speed units' names in exchange files, in the order of the unit tables.
inline constexpr const char* SpeedAbbreviations[UnitCount] = {"f/s", "y/s", "mph", "m/s", "kph"};

// The log's text in a mode, appended to the lines (KML and GPX as the
// fragments that the documents below wrap).
void WriteTextTable(const TTripLog& log, QStringList& lines, int mode);
// The styles of the four speed classes, put in front of the lines.
void AddKmlSpeedStyles(QStringList& lines);
// The whole KML document of the placemark text of several logs.
QString KmlDocument(const QString& documentName, const QStringList& placemarks);
// The whole GPX document of the tracks of several logs.
QString GpxDocument(const QStringList& tracks);

// What the KML and GPX writers share: a longitude (degrees) folded into
// -180 .. 180; "<begin>2024-05-01T12:00:00Z</begin>" and its kin for a UTC
// date-time; a GPX course (degrees) in [0, 360) as printed to the tenth;
// the KML speed class (0-3) of a speed against the design speed
// and the start speed threshold (any one unit), by the classes' limits.
double NormalisedLongitude(double degrees);
QString ExchangeTimeElement(const char* tag, double utc);
double GpxCourse(double degrees);
int KmlSpeedClass(double speed, double designSpeed, double startSpeed);

// The file name a KML file is written under: its name part reduced to the
// characters a KML file name may have.
QString ReducedKmlFileName(const QString& fileName);
// That name, once the user agreed to replace a file of that name that the
// save dialog did not ask about; "" when they declined.
QString KmlFileNameToWrite(const QString& fileName);
// Writes the log by the file's extension (.CSV commas, .kml, .gpx, anything
// else tabs), replacing the file only once it is complete. False with a
// message given when it cannot be written or the user kept an existing file.
bool ExportToFile(TTripLog& log, const QString& fileName);

// Reads a text table into the log (its name set before stays). Throws
// EColumnInvalid at an unreadable number.
void ReadTextTable(TTripLog& log, QStringList lines);
// Names the log after the file and reads the table. False with a message
// when the file cannot be read.
bool ImportTextFile(TTripLog& log, const QString& fileName);

// Point shapefiles with their attribute tables.
bool ExportShapefile(TTripLog& log, const QString& fileName);
// False, with the message shown, when nothing could be imported.
bool ImportShapefile(TTripLog& log, const QString& fileName);

// "Trip Log <name>.Tbl" in the folder of the document file.
bool WriteDiagnosticTable(const TTripLog& log, QString* writtenTo = nullptr);

// The host of the KML dot icon and the web address in the GPX creator
// (settings "KMLIconHost" and "GPXCreatorAddress").
QString KmlIconHost();
QString GpxCreatorAddress();

}  // namespace wl
