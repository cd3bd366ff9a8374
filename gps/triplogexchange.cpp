/*
 * Moves trip logs to and from exchange files: signed text tables, KML, GPX and shapefiles, plus a
 * diagnostic table that is only written. ExportToFile picks the format from the suffix, lets
 * WriteTextTable append the log's part, wraps KML and GPX parts into documents and saves through
 * SaveExchangeText; shapefiles pass through WriteShapefile, which works on temporary files. The
 * importers clear the log, take the first point as the reference and store the others as offsets
 * from it, then recalculate. Inside a log, angles are radians, times days since the start, speeds
 * m/s and altitudes metres. User units appear only at the file boundary, so each writer's
 * conversion has its reverse in a reader where one exists.
 */
#include "gps/triplogexchange.h"

#include "files/columntext.h"
#include "files/filekinds.h"
#include "gps/exchangefiles.h"
#include "gps/gpstime.h"
#include "gps/triplog.h"
#include "gps/ttanddsettings.h"
#include "model/document.h"
#include "model/geodesy.h"
#include "model/geogeometry.h"
#include "model/tables.h"
#include "model/units.h"
#include "platform/cp1252.h"
#include "platform/prompt.h"
#include "platform/settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cmath>
#include <memory>
#include <numbers>
#include <shapefil.h>

namespace wl {

namespace {

constexpr double DegreesPerRadian = 57.29577951308232;

// Indexed by distance unit. WriteTextTable puts the name in the altitude heading and ReadTextTable
// looks for it there to learn the unit, so a changed spelling makes tables already written fall
// back to metres.
const char* const DistanceNames[UnitCount] = {"feet", "yards", "miles", "meters", "kilometers"};

// Time is in days and may carry a negative sign, which is dropped here as in the other writers:
// -0.001 gives 86.4 seconds.
double pointSeconds(const TTripLogPoint& p) { return std::fabs(double(p.Time)) * SecondsPerDay; }

// Quotes are escaped as well as angle brackets and ampersands, so the result also fits inside an
// attribute, as GpxDocument needs.
QString xml(const QString& text) { return text.toHtmlEscaped(); }

// Into (-half, half], in one step: a damaged reading can be any size.
double wrappedAround(double value, double half) {
  // NaN and infinity pass through unchanged; the callers print or store whatever comes back.
  if (!std::isfinite(value)) return value;
  // With half = 180, 190 becomes -170. A tie goes to the even multiple, so 540 gives -180, and the
  // next line lifts that to 180 to keep the lower end open.
  value = std::remainder(value, 2 * half);
  return value <= -half ? value + 2 * half : value;
}


// Formats the value as it stands, without a time zone shift. That is why a time already moved to
// local can be passed as well, as localStartText and ExportShapefile do.
QString utcText(TDateTime time, const QString& format) {
  return DateTimeToQDateTime(time, Qt::UTC).toString(format);
}


// A point holds only its difference from the reference altitude, so the two must be added before
// any unit conversion.
double altitudeMetres(const TTripLog& log, const TTripLogPoint& p) { return log.Header.RefAltitude + double(p.Altitude); }
// The step between stored m/s and the user's unit: SpeedUnitFactor expects mph, so callers
// multiply this result by it.
double speedMph(const TTripLogPoint& p) { return double(p.Speed) / MetresPerSecondPerMph; }

// The design speed (m/s) as the KML and shapefile exports follow it: 45 mph
// to start with, then the link's wherever it can be told.
class DesignSpeedFollower {
public:
  // Keeps a reference, so the log must outlive the follower. Use one follower per export and call
  // at() in point order, since each answer may depend on the one before.
  explicit DesignSpeedFollower(TTripLog& log) : log_(log) {}
  double at(int i) {
    const double link = log_.DesignSpeedAtPoint(i);
    // Zero or less means that the link gives no speed, and the last known one goes on: links of
    // 20, 0 and 15 m/s yield 20, 20 and 15.
    if (link > 0) speed_ = link;
    return speed_;
  }

private:
  TTripLog& log_;
  double speed_ = 45 * MetresPerSecondPerMph;
};

// A date-time as this program writes it, else in the user's locale.
bool readDateTime(const QString& text, bool utc, TDateTime& value) {
  // The fixed format is tried first because a locale could read the same digits with day and month
  // swapped; the short and long locale forms are only fallbacks.
  QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(TripTableDateFormat));
  if (!dt.isValid()) dt = QLocale().toDateTime(text, QLocale::ShortFormat);
  if (!dt.isValid()) dt = QLocale().toDateTime(text, QLocale::LongFormat);
  if (!dt.isValid()) return false;
  // Relabels the clock reading as UTC without shifting it, since the parsers return local time.
  // Without this the zone offset could enter twice for local text, or once for UTC text, which
  // needs none.
  dt = QDateTime(dt.date(), dt.time(), Qt::UTC);
  value = QDateTimeToDateTime(dt);
  // Only text that was a local reading is shifted, so the caller receives UTC in both cases.
  if (!utc) value = LocalTimeToUTC(value);
  return true;
}

// When the conversion fails, the UTC start is printed in place of the local one, so the line is
// still there for the reader.
QString localStartText(const TTripLog& log) {
  TDateTime local = log.Header.StartTime;
  if (!UTCToLocalTime(log.Header.StartTime, local)) local = log.Header.StartTime;
  return utcText(local, QString::fromLatin1(TripTableDateFormat));
}

}  // namespace

// A reference plus an offset can run past the date line: 180.5 comes out as -179.5.
double NormalisedLongitude(double degrees) { return wrappedAround(degrees, 180); }

// Formatted by hand: exports write one for every point.
QString ExchangeTimeElement(const char* tag, double utc) {
  // Whole seconds only: milliseconds are cut off, not rounded, so 12:00:05.900 is written as
  // 12:00:05Z.
  const QDateTime t = DateTimeToQDateTime(utc, Qt::UTC);
  const QDate d = t.date();
  const QTime c = t.time();
  return QString::asprintf("<%s>%04d-%02d-%02dT%02d:%02d:%02dZ</%s>", tag, d.year(), d.month(), d.day(), c.hour(),
                           c.minute(), c.second(), tag);
}

// Result lies in [0, 360), unlike the text table's headings, which run from above -180 to 180. A
// heading of -90 becomes 270, and one that is not finite becomes 0.
double GpxCourse(double degrees) {
  if (!std::isfinite(degrees)) return 0;
  double course = std::fmod(degrees, 360.0);
  if (course < 0) course += 360;
  // Folded as printed, to the tenth: 359.96 would print as 360.0.
  course = std::round(course * 10) / 10;
  // The rounding above can bring a value back up to 360, so this test has to come after it.
  return course >= 360 ? 0.0 : course;
}

// Class 0 to 3, the number in the style name that a placemark refers to. Entry k of the list holds
// the upper limit of class k, in percent of the design speed, and AddKmlSpeedStyles takes the
// colour of class k from the same entry. Speeds below startSpeed are class 0 whatever the limits
// say.
int KmlSpeedClass(double speed, double designSpeed, double startSpeed) {
  if (speed < startSpeed) return 0;
  const std::vector<TKMLSpeedColor>& classes = TTandDSettingsOfApplication().KMLSpeedColors;
  int speedClass = 3;
  // Walks down from the top class. With limits of 50, 75 and 100 percent and a design speed of 20
  // m/s the bounds are 10, 15 and 20, so 12 m/s steps from 3 to 2 to 1 and stays. A speed equal to
  // a bound belongs to the lower class.
  while (speedClass > 0 && size_t(speedClass - 1) < classes.size() &&
         double(classes[size_t(speedClass - 1)].Limit) * designSpeed / 100 >= speed)
    --speedClass;
  return speedClass;
}

bool SaveExchangeText(const QString& fileName, const QString& text, bool utf8) {
  QSaveFile file(fileName);
  const QByteArray bytes = utf8 ? text.toUtf8() : toCp1252(text);
  // QSaveFile replaces the target only on commit, so a failed open or a short write leaves an
  // existing file as it was. The tests must keep this order, with commit last.
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) return true;
  showError(QStringLiteral("Cannot write the file\r\t\"%1\"\r%2").arg(fileName, file.errorString()));
  return false;
}

QString KmlIconHost() {
  return SettingsStore::readString(QStringLiteral("KMLIconHost"), SettingsFallback::AllowPrevious)
      .value_or(QStringLiteral("maps.google.com"));
}

QString GpxCreatorAddress() {
  return SettingsStore::readString(QStringLiteral("GPXCreatorAddress"), SettingsFallback::AllowPrevious)
      .value_or(QStringLiteral("https://www.meridane.com"));
}

// ---- Writers ----------------------------------------------------------------------

void WriteTextTable(const TTripLog& log, QStringList& lines, int mode) {
  // Clamped because both values index the name arrays below.
  const int distanceUnit = std::clamp(DistanceUnit(), 0, UnitCount - 1);
  const int speedUnit = std::clamp(SpeedUnit(), 0, UnitCount - 1);
  const int n = int(log.Points.size());
  // The table is built in a list of its own, so that the signature covers this log's lines only
  // and not what the caller already had in `lines`.
  if (mode == TMTabs || mode == TMCommas) {
    QStringList table;
    table << log.Header.Name.toQString();
    table << QStringLiteral("Started (UTC): ") + utcText(log.Header.StartTime, QString::fromLatin1(TripTableDateFormat));
    table << QStringLiteral("Started (Local): ") + localStartText(log);
    table << QStringLiteral("\"Time (seconds)\"\t\"East Longitude (degrees)\"\t\"North Latitude (degrees)\"\t"
                            "\"Altitude (%1)\"\t\"Speed (%2)\"\t\"Heading (degrees)\"")
                 .arg(QLatin1String(DistanceNames[distanceUnit]), QLatin1String(SpeedAbbreviations[speedUnit]));
    // Starting from -1 finds the first enabled point; an index of n or more ends the walk. Points
    // that are not enabled never reach the file.
    for (int i = NextEnabledTripPoint(log, -1); i < n; i = NextEnabledTripPoint(log, i)) {
      const TTripLogPoint& p = log.Points[size_t(i)];
      double latitude = 0, longitude = 0;
      log.GetPointLatLong(i, latitude, true, longitude);
      // Folded as printed, to the hundredth: due south stored a hair past
      // pi either way is 180.00, never -180.00.
      const double heading = wrappedAround(std::round(double(p.Heading) * DegreesPerRadian * 100) / 100, 180);
      // Column order matters: ReadTextTable takes time, longitude, latitude, altitude, speed and
      // heading by position. Altitude goes from metres to feet by 0.3048 and then to the user's
      // unit, as the factor counts units per foot.
      table << QString::asprintf("%.2f\t%.10f\t%.10f\t%.2f\t%.3f\t%.2f", pointSeconds(p), NormalisedLongitude(longitude),
                                 latitude, altitudeMetres(log, p) / 0.3048 * DistanceUnitFactor(distanceUnit),
                                 speedMph(p) * SpeedUnitFactor(speedUnit), heading);
    }
    // Every tab becomes a comma, in the title lines too. This happens before signing, because the
    // reader computes the signature over the text as it stands in the file.
    if (mode == TMCommas)
      for (QString& line : table) line.replace(QLatin1Char('\t'), QLatin1Char(','));
    // Only a log that passes this test gets a signature line. The line is added after the
    // computation, so it does not sign itself, and ReadTextTable takes it off again before
    // comparing.
    if (log.IsTrustworthy()) {
      const QString signature = ComputeTextSignature(table);
      if (!signature.isEmpty()) table << QStringLiteral("Digital Signature: ") + signature;
    }
    lines << table;
    return;
  }
  // Yields one folder of placemarks. The styles they point to are not written here; KmlDocument
  // puts them in front.
  if (mode == TMKml) {
    TTripLog& writable = const_cast<TTripLog&>(log);
    DesignSpeedFollower design(writable);
    const TTandDSettings& settings = TTandDSettingsOfApplication();
    const double startSpeed = settings.Options.StartSpeed * MetresPerSecondPerMph;
    QString placemarks;
    const TTripLog::PointHints hints(log);
    for (int i = NextEnabledTripPoint(log, -1); i < n;) {
      const int next = NextEnabledTripPoint(log, i);
      const TTripLogPoint& p = log.Points[size_t(i)];
      // Asked for every point in order, as the follower carries the last known design speed
      // forward.
      const double ds = design.at(i);
      const int speedClass = KmlSpeedClass(double(p.Speed), ds, startSpeed);
      QString title, text;
      hints.Hint(i, title, text);
      // StartTime and Time are both in days, so they add directly. Each placemark lasts until the
      // next enabled point; the last one has no successor and gets two seconds.
      const TDateTime begin = log.Header.StartTime + std::fabs(double(p.Time));
      const TDateTime end = next < n ? log.Header.StartTime + std::fabs(double(log.Points[size_t(next)].Time))
                                     : begin + 2 / SecondsPerDay;
      double latitude = 0, longitude = 0;
      log.GetPointLatLong(i, latitude, true, longitude);
      // One string for all, reserved from the size of the first placemark.
      QString& piece = placemarks;
      if (placemarks.capacity() == 0) placemarks.reserve(qsizetype(n + 1) * (900 + text.size()));
      piece += QStringLiteral("<Placemark>\n  <name>");
      // Bit 0 of the flags decides whether the point's title is shown; without it the name element
      // is still written, but empty.
      if (settings.KMLFlags & 1) piece += xml(title);
      piece += QStringLiteral("</name>\n  <description>");
      piece += xml(text);
      piece += QStringLiteral("</description>\n  <TimeSpan>");
      piece += ExchangeTimeElement("begin", begin);
      piece += ExchangeTimeElement("end", end);
      piece += QStringLiteral("</TimeSpan>\n  <ExtendedData>");
      piece += QString::asprintf("\n    <Data name=\"%s\"><value>%.1f %s</value></Data>", "speed",
                                 speedMph(p) * SpeedUnitFactor(speedUnit), SpeedAbbreviations[speedUnit]);
      piece += QString::asprintf("\n    <Data name=\"%s\"><value>%.1f %s</value></Data>", "heading",
                                 double(p.Heading) * DegreesPerRadian, "");
      // KML puts longitude before latitude. The third coordinate is a fixed 0, so the point's
      // altitude is not part of its position here.
      piece += QString::asprintf("\n  </ExtendedData>\n  <styleUrl>#Speed%dDot</styleUrl>\n  <Point>\n"
                                 "    <coordinates>%.8f,%.8f,0</coordinates>\n  </Point>\n</Placemark>\n",
                                 speedClass, NormalisedLongitude(longitude), latitude);
      i = next;
    }
    // The folder's name: the log's name as a file name, without an extension.
    QString name = KeepFileNameChars(log.Header.Name.toQString());
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    lines << QStringLiteral("  <Folder> <name>") + xml(name) + QStringLiteral("</name>\n") + placemarks +
                 QStringLiteral("  </Folder>\n");
    return;
  }
  // GPX values do not follow the user's units: elevation is in metres and speed in m/s, as stored.
  if (mode == TMGpx) {
    QString points;
    for (int i = NextEnabledTripPoint(log, -1); i < n; i = NextEnabledTripPoint(log, i)) {
      const TTripLogPoint& p = log.Points[size_t(i)];
      double latitude = 0, longitude = 0;
      log.GetPointLatLong(i, latitude, true, longitude);
      const double course = GpxCourse(double(p.Heading) * DegreesPerRadian);
      points += QString::asprintf("   <trkpt lat=\"%.8f\" lon=\"%.8f\">\n    <ele>%.1f</ele>\n    ", latitude,
                                  NormalisedLongitude(longitude), altitudeMetres(log, p)) +
                ExchangeTimeElement("time", log.Header.StartTime + std::fabs(double(p.Time))) +
                QString::asprintf("\n    <course>%.1f</course>\n    <speed>%.1f</speed>\n   </trkpt>\n", course,
                                  double(p.Speed));
    }
    // All three texts go into one arg() call, which replaces the markers in a single pass. Chained
    // calls would also replace a marker such as %3 typed into the log's name or note.
    lines << QStringLiteral(" <trk>\n  <name>%1</name>\n  <cmt>%2</cmt>\n  <trkseg>\n%3  </trkseg>\n </trk>\n")
                 .arg(xml(log.Header.Name.toQString()), xml(log.Note), points);
  }
}

// Puts the styles Speed0Dot to Speed3Dot in front of `lines`. The ids must match the styleUrl that
// WriteTextTable writes for KmlSpeedClass's results.
void AddKmlSpeedStyles(QStringList& lines) {
  const TTandDSettings& settings = TTandDSettingsOfApplication();
  QStringList styles;
  const QString icon = QStringLiteral("      <Icon>\n        <href>https://%1/mapfiles/kml/shapes/shaded_dot.png"
                                      "</href>\n      </Icon>\n")
                           .arg(KmlIconHost());
  for (int k = 0; k < 4; ++k) {
    // A class without an entry in the settings is drawn black.
    const uint32_t color = k < int(settings.KMLSpeedColors.size()) ? uint32_t(settings.KMLSpeedColors[size_t(k)].Color) : 0;
    // The top byte of the stored colour is masked off and 7F, about half opaque, takes its place.
    // KML reads the digits as alpha, blue, green, red: a stored 0000FF becomes 7f0000ff, a
    // translucent red.
    styles << QStringLiteral("  <Style id=\"Speed%1Dot\">\n    <IconStyle>\n      <color>%2</color>\n"
                             "      <colorMode>normal</colorMode>\n      <scale>1</scale>\n"
                             "      <hotSpot x=\"0.5\" y=\"0.5\" xunits=\"fraction\" yunits=\"fraction\"/>\n%3"
                             "    </IconStyle>\n  </Style>\n")
                  .arg(k)
                  .arg(QString::asprintf("%.8x", (color & 0xFFFFFFu) + 0x7F000000u), icon);
  }
  lines = styles + lines;
}

// Works on a copy, so the caller's placemarks stay without styles. The pieces bring their own line
// ends and are joined with nothing between them.
QString KmlDocument(const QString& documentName, const QStringList& placemarks) {
  QStringList body = placemarks;
  AddKmlSpeedStyles(body);
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://earth.google.com/kml/2.2\">\n"
                        "<Document> <name>%1</name>\n%2</Document>\n</kml>\n")
      .arg(xml(documentName), body.join(QString()));
}

QString GpxDocument(const QStringList& tracks) {
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.0\"\n"
                        "     creator=\"Meridane QLAR %1\"\n"
                        "     xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
                        "     xmlns=\"http://www.topografix.com/GPX/1/0\"\n"
                        "     xsi:schemaLocation=\"http://www.topografix.com/GPX/1/0\n"
                        "     http://www.topografix.com/GPX/1/0/gpx.xsd\">\n%2</gpx>\n")
      .arg(xml(GpxCreatorAddress()), tracks.join(QString()));
}

// Only the file name is reduced to the allowed characters; the folder part is kept as given.
QString ReducedKmlFileName(const QString& fileName) {
  const QFileInfo info(fileName);
  return info.dir().filePath(KeepFileNameChars(info.fileName(), IsKmlFileNameCharAllowed));
}

// An empty result means that the user declined to replace a file; callers must test for it before
// writing. No question is asked when the reduction changed nothing.
QString KmlFileNameToWrite(const QString& fileName) {
  const QString reduced = ReducedKmlFileName(fileName);
  // The save dialog asked about the chosen name, not about this one.
  if (reduced != fileName && QFileInfo::exists(reduced) &&
      messageDlg(QStringLiteral("The file\r\t\"%1\"\ralready exists. Replace it?").arg(reduced),
                 PromptKind::Confirmation, PbYes | PbNo) != PbYes)
    return QString();
  return reduced;
}

// The suffix decides the format, whatever its letter case, and an unknown one gives the
// tab-separated table. False means that nothing was saved, either after an error message or
// because the user declined to replace a file.
bool ExportToFile(TTripLog& log, const QString& fileName) {
  const QString suffix = QFileInfo(fileName).suffix();
  int mode = TMTabs;
  if (suffix.compare(QLatin1String("CSV"), Qt::CaseInsensitive) == 0)
    mode = TMCommas;
  else if (suffix.compare(QLatin1String("kml"), Qt::CaseInsensitive) == 0)
    mode = TMKml;
  else if (suffix.compare(QLatin1String("gpx"), Qt::CaseInsensitive) == 0)
    mode = TMGpx;
  // Must come before WriteTextTable, whose KML branch reads the start speed, flags and colour
  // classes from these settings.
  RestoreTTandDSettings();
  QStringList lines;
  WriteTextTable(log, lines, mode);
  if (mode == TMKml) {
    const QString reduced = KmlFileNameToWrite(fileName);
    return !reduced.isEmpty() && SaveExchangeText(reduced, KmlDocument(reduced, lines), true);
  }
  if (mode == TMGpx) return SaveExchangeText(fileName, GpxDocument(lines), true);
  // Text tables are saved in code page 1252, the encoding ImportTextFile reads, while KML and GPX
  // are saved as the UTF-8 that their first line declares.
  return SaveExchangeText(fileName, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), false);
}

// ---- Text tables -------------------------------------------------------------------

void ReadTextTable(TTripLog& log, QStringList lines) {
  // Saved across ClearHeader, so that a table without any lines leaves the log with the name its
  // caller gave it.
  const QString name = log.Header.Name.toQString();
  log.ClearHeader();
  log.Header.Name.assign(name);
  // The assumption until the signature check near the end proves otherwise.
  log.Header.Origin = TOTextUnverifiable;
  log.Points.clear();
  // Runs backwards so that removing a line does not shift those still to be visited. Trailing
  // blanks and commas go as well, so a title line padded with empty CSV cells reads like the one
  // written.
  for (int i = int(lines.size()) - 1; i >= 0; --i) {
    QString& line = lines[i];
    qsizetype end = line.size();
    while (end > 0 && (line[end - 1].isSpace() || line[end - 1] == QLatin1Char(','))) --end;
    line.truncate(end);
    if (line.isEmpty()) lines.removeAt(i);
  }
  QString signature;
  // A last line with a colon is taken as the signature, whatever its label says; the data rows
  // WriteTextTable writes hold none. It is removed here so that the later comparison covers the
  // same lines that were signed.
  if (!lines.isEmpty() && lines.back().contains(QLatin1Char(':'))) {
    const QString& last = lines.back();
    signature = last.mid(last.indexOf(QLatin1Char(':')) + 1).trimmed();
    lines.removeLast();
  }
  if (lines.isEmpty()) return;
  log.Header.Name.assign(lines.front().left(63));
  // A name, a heading and at least one further line are needed; with less, only the name is taken.
  if (lines.size() > 2) {
    bool started = false;
    int header = -1;
    for (int i = 1; i < lines.size(); ++i) {
      const QString upper = lines[i].toUpper();
      const bool utc = upper.contains(QLatin1String("(UTC)"));
      const bool local = upper.contains(QLatin1String("(LOCAL)"));
      // The first line after the name that is marked neither UTC nor local is the column heading,
      // and the data starts right below it.
      if (!utc && !local) {
        header = i;
        break;
      }
      // The local start only when no UTC start came before it.
      TDateTime start = 0;
      // Cut at the first colon only, because the time has colons of its own. With no colon,
      // indexOf gives -1 and the whole line is tried.
      if ((utc || !started) && readDateTime(lines[i].mid(lines[i].indexOf(QLatin1Char(':')) + 1).trimmed(), utc, start)) {
        log.Header.StartTime = start;
        started = true;
      }
    }
    if (header >= 0) {
      // Index 3 is metres in DistanceNames. Each default stays when its heading is absent or names
      // no known unit.
      int distanceUnit = 3, speedUnit = 3;
      QString label;
      try {
        ExtractColumnText(lines[header], 4, label);
        // Names are compared with their brackets, which keeps "(meters)" from being found inside
        // "(kilometers)".
        for (int u = 0; u < UnitCount; ++u)
          if (label.toUpper().contains(QStringLiteral("(%1)").arg(QLatin1String(DistanceNames[u])).toUpper()))
            distanceUnit = u;
        ExtractColumnText(lines[header], 5, label);
        for (int u = 0; u < UnitCount; ++u)
          if (label.toUpper().contains(QStringLiteral("(%1)").arg(QLatin1String(SpeedAbbreviations[u])).toUpper()))
            speedUnit = u;
      } catch (const EColumnInvalid&) {
        // A header without unit columns: metres and m/s.
      }
      for (int i = header + 1; i < lines.size(); ++i) {
        double v[6] = {};
        // These reads stand outside the try block above, so a column that cannot be read throws
        // out of this function and leaves the log partly filled; the caller has to deal with that.
        for (int c = 0; c < 6; ++c) ExtractColumnNumber(lines[i], c + 1, v[c]);
        const double latitude = v[2] / DegreesPerRadian, longitude = v[1] / DegreesPerRadian;
        const double altitude = v[3] / DistanceUnitFactor(distanceUnit) * 0.3048;
        // The first row becomes the reference and so has offsets of zero. Points store floats:
        // near 2 radians a float steps by about 2.4e-7, some 1.5 m on the ground, while at an
        // offset of 0.001 the step is below a millimetre.
        if (log.Points.empty()) {
          log.Header.RefLatitude = latitude;
          log.Header.RefLongitude = longitude;
          log.Header.RefAltitude = altitude;
        }
        TTripLogPoint p;
        p.Time = float(v[0] / SecondsPerDay);
        p.Longitude = float(longitude - log.Header.RefLongitude);
        p.Latitude = float(latitude - log.Header.RefLatitude);
        p.Altitude = float(altitude - log.Header.RefAltitude);
        // Dividing by the unit's factor gives mph, and the second factor gives the m/s that points
        // hold.
        p.Speed = float(v[4] / SpeedUnitFactor(speedUnit) * MetresPerSecondPerMph);
        p.Heading = float(v[5] / DegreesPerRadian);
        log.Points.push_back(p);
      }
    }
    // A file without a signature line stays unverifiable. The comparison needs `lines` exactly as
    // trimmed above and without the signature line.
    if (!signature.isEmpty() && signature == ComputeTextSignature(lines)) log.Header.Origin = TOTextVerified;
  }
  log.Recalculate(false, false);
  log.SignatureState = DSUnsigned;
}

// False only when the file cannot be opened; an empty file counts as imported, with no points.
// Exceptions from ReadTextTable pass through to the caller.
bool ImportTextFile(TTripLog& log, const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    showError(QStringLiteral("Cannot read the file\r\t\"%1\"\r%2").arg(fileName, file.errorString()));
    return false;
  }
  // Set before reading, since ReadTextTable keeps this name when the table is empty and otherwise
  // replaces it with the first line.
  log.Header.Name.assign(QFileInfo(fileName).completeBaseName());
  TextLines text = TextLines::fromCp1252(file.readAll());
  QStringList lines;
  while (!text.atEnd()) lines << text.readLine();
  ReadTextTable(log, lines);
  return true;
}

// ---- Shapefiles ----------------------------------------------------------------------

namespace {

void invalidShapefile(const QString& fileName) {
  messageDlg(QStringLiteral("Invalid shapefile.\nCannot read the file\n\t%1").arg(fileName), PromptKind::Error,
             PbOk | PbHelp, 200);
}

}  // namespace

// Calls `write` only when both the shape file and its table could be created. If it returns false,
// the temporary files are removed and the files under the target name are not touched.
bool WriteShapefile(const QString& fileName, int shapeType, const std::function<bool(SHPInfo*, DBFInfo*)>& write) {
  const QFileInfo info(fileName);
  const QString base = info.dir().filePath(info.completeBaseName());
  // Written under a temporary name beside the target, then renamed over it.
  QTemporaryFile reserve(base + QStringLiteral("~XXXXXX.tmp"));
  if (!reserve.open()) {
    showError(QStringLiteral("Cannot write the file\r\t\"%1\"").arg(fileName));
    return false;
  }
  // The open .tmp file only reserves a unique name and is deleted when `reserve` goes out of
  // scope. Without its last four characters the name is the stem for the real files:
  // "run~abcdef.tmp" gives "run~abcdef".
  const QString temporary = reserve.fileName().chopped(4);
  bool written = false;
  {
    // The inner block closes both handles before the renaming: closing completes the files'
    // headers, and Windows refuses to rename a file that is still open.
    ShpHandle shp(SHPCreate(NativeShapePath(temporary + QStringLiteral(".shp")).constData(), shapeType));
    DbfHandle dbf(DBFCreate(NativeShapePath(temporary + QStringLiteral(".dbf")).constData()));
    written = shp && dbf && write(shp.get(), dbf.get());
  }
  for (const QString& suffix : ShapeSuffixes) {
    const QString from = temporary + QLatin1Char('.') + suffix, to = base + QLatin1Char('.') + suffix;
    if (written) {
      // QFile::rename does not overwrite, so the old file has to go first. Once a rename fails,
      // the remaining suffixes take the other branch and the error is reported below.
      QFile::remove(to);
      written = QFile::rename(from, to);
    } else {
      QFile::remove(from);
    }
  }
  if (!written) showError(QStringLiteral("Cannot write the file\r\t\"%1\"").arg(fileName));
  return written;
}

// On success both handles are open and entities is at least 1. The handles belong to the caller,
// who may also find them open after the "empty" failure.
bool OpenShapefileForReading(const QString& fileName, int helpContext, ShpHandle& shp, DbfHandle& dbf, int& entities) {
  shp.reset(SHPOpen(NativeShapePath(fileName).constData(), "rb"));
  // The table is tried only when the shapes could be opened; a shapefile without its table is
  // refused.
  dbf.reset(shp ? DBFOpen(NativeShapePath(fileName).constData(), "rb") : nullptr);
  if (!shp || !dbf) {
    messageDlg(QStringLiteral("Invalid shapefile.\nCannot read the file\n\t%1").arg(fileName), PromptKind::Error,
               PbOk | PbHelp, helpContext);
    return false;
  }
  int type = 0;
  double minimum[4], maximum[4];
  entities = 0;
  SHPGetInfo(shp.get(), &entities, &type, minimum, maximum);
  if (entities <= 0) {
    messageDlg(QStringLiteral("Empty shapefile.\nThis file has no entities (with geographic coordinates) in it:\n\t%1")
                   .arg(fileName),
               PromptKind::Error, PbOk | PbHelp, helpContext);
    return false;
  }
  return true;
}

bool ExportShapefile(TTripLog& log, const QString& fileName) {
  const int speedUnit = std::clamp(SpeedUnit(), 0, UnitCount - 1);
  const int distanceUnit = std::clamp(DistanceUnit(), 0, UnitCount - 1);
  return WriteShapefile(fileName, SHPT_POINTZ, [&](SHPInfo* shp, DBFInfo* dbf) {
    // The unit of the speeds is stored nowhere but in this field's name; ImportShapefile reads it
    // from what follows "Speed_".
    const QByteArray speedField = QByteArray("Speed_") + SpeedAbbreviations[speedUnit];
    const int fUtc = DBFAddField(dbf, "DateTimUTC", FTString, 24, 0);
    const int fLocal = DBFAddField(dbf, "LoclDatTim", FTString, 24, 0);
    const int fTime = DBFAddField(dbf, "Time_sec", FTDouble, 16, 3);
    const int fSpeed = DBFAddField(dbf, speedField.constData(), FTDouble, 16, 3);
    const int fDesign = DBFAddField(dbf, "DesgnSpeed", FTDouble, 16, 3);
    const int fPercent = DBFAddField(dbf, "%DsgnSpeed", FTDouble, 16, 3);
    const int fHeading = DBFAddField(dbf, "Headng_deg", FTDouble, 8, 2);
    // DBFAddField returns -1 on failure, and a single missing field stops the export before the
    // first point.
    bool written = fUtc >= 0 && fLocal >= 0 && fTime >= 0 && fSpeed >= 0 && fDesign >= 0 && fPercent >= 0 && fHeading >= 0;
    DesignSpeedFollower design(log);
    int record = 0;
    // `record` counts written points while i counts all points: with the second of three points
    // disabled, points 0 and 2 become records 0 and 1.
    for (int i = NextEnabledTripPoint(log, -1); written && i < int(log.Points.size());
         i = NextEnabledTripPoint(log, i), ++record) {
      const TTripLogPoint& p = log.Points[size_t(i)];
      double latitude = 0, longitude = 0;
      log.GetPointLatLong(i, latitude, true, longitude);
      double x = NormalisedLongitude(longitude), y = latitude;
      double z = altitudeMetres(log, p) / 0.3048 * DistanceUnitFactor(distanceUnit);
      ShpObject object(SHPCreateSimpleObject(SHPT_POINTZ, 1, &x, &y, &z));
      // Passing -1 appends the shape and returns its index. It must equal `record`, or the table
      // row would describe a different shape.
      written = object && SHPWriteObject(shp, -1, object.get()) == record;
      const TDateTime utc = log.Header.StartTime + std::fabs(double(p.Time));
      TDateTime local = utc;
      if (!UTCToLocalTime(utc, local)) local = utc;
      const double ds = design.at(i);
      const double speed = speedMph(p) * SpeedUnitFactor(speedUnit);
      const double designUser = ds / MetresPerSecondPerMph * SpeedUnitFactor(speedUnit);
      written = written &&
                DBFWriteStringAttribute(dbf, record, fUtc,
                                        utcText(utc, QString::fromLatin1(TripTableDateFormat)).toLatin1().constData()) &&
                DBFWriteStringAttribute(dbf, record, fLocal,
                                        utcText(local, QString::fromLatin1(TripTableDateFormat)).toLatin1().constData()) &&
                DBFWriteDoubleAttribute(dbf, record, fTime, pointSeconds(p)) &&
                DBFWriteDoubleAttribute(dbf, record, fSpeed, speed) &&
                DBFWriteDoubleAttribute(dbf, record, fDesign, designUser) &&
                DBFWriteDoubleAttribute(dbf, record, fPercent, ds > 0 ? double(p.Speed) * 100 / ds : 0.0) &&
                DBFWriteDoubleAttribute(dbf, record, fHeading, double(p.Heading) * DegreesPerRadian);
    }
    return written;
  });
}

// The log is cleared first, so a failed import leaves it without points but with the file's name.
bool ImportShapefile(TTripLog& log, const QString& fileName) {
  log.ClearHeader();
  log.Points.clear();
  log.Header.Name.assign(QFileInfo(fileName).completeBaseName());
  log.Header.Origin = TOShapeUnverifiable;
  ShpHandle shp;
  DbfHandle dbf;
  int entities = 0;
  if (!OpenShapefileForReading(fileName, 200, shp, dbf, entities)) return false;
  int fUtc = -1, fLocal = -1, fTime = -1, fSpeed = -1, fHeading = -1, speedUnit = 3;
  for (int f = 0; f < DBFGetFieldCount(dbf.get()); ++f) {
    char name[XBASE_FLDNAME_LEN_READ + 1] = {};
    int width = 0, decimals = 0;
    const DBFFieldType fieldType = DBFGetFieldInfo(dbf.get(), f, name, &width, &decimals);
    const QString field = QString::fromLatin1(name);
    auto is = [&field](const char* wanted) { return field.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0; };
    if (is("DateTimUTC") && fieldType == FTString) fUtc = f;
    if (is("LoclDatTim") && fieldType == FTString) fLocal = f;
    if (is("Time_sec") && fieldType == FTDouble) fTime = f;
    if (is("Headng_deg") && fieldType == FTDouble) fHeading = f;
    // Any unit is accepted after the prefix; one that is not in the list leaves the default index
    // 3.
    if (field.startsWith(QLatin1String("Speed_"), Qt::CaseInsensitive) && fieldType == FTDouble) {
      fSpeed = f;
      const QString unit = field.mid(6);
      for (int u = 0; u < UnitCount; ++u)
        if (unit.compare(QLatin1String(SpeedAbbreviations[u]), Qt::CaseInsensitive) == 0) speedUnit = u;
    }
  }
  // One date field is enough. Without either there is no start time, as Time_sec is only relative.
  if (fUtc < 0 && fLocal < 0) {
    showError(QStringLiteral("The trip log could not be imported properly from\r\t\"%1\"\r"
                             "The field \"DateTimUTC\" is missing from its table.")
                  .arg(fileName),
              200);
    return false;
  }
  const bool feet = speedUnit <= 2;
  const int records = DBFGetRecordCount(dbf.get());
  for (int i = 0; i < entities; ++i) {
    ShpObject object(SHPReadObject(shp.get(), i));
    // A shape the file cannot give, or a table shorter than the shapes,
    // makes the file unreadable: nothing is kept.
    if (!object || i >= records) {
      log.Points.clear();
      invalidShapefile(fileName);
      return false;
    }
    // A shape without a vertex has no position and is passed over. Since i indexes shapes and
    // table rows alike, the later ones still pair up.
    if (object->nVertices < 1) continue;
    const double latitude = object->padfY[0] / DegreesPerRadian;
    const double longitude = object->padfX[0] / DegreesPerRadian;
    const double z = object->padfZ ? object->padfZ[0] : 0.0;
    const double altitude = feet ? z * 0.3048 : z;
    TDateTime when = 0;
    // The first point needs a date for the log's start. Later points need one only when there is
    // no Time_sec column to give their time.
    const bool needDate = log.Points.empty() || fTime < 0;
    if (needDate) {
      const int field = fUtc >= 0 ? fUtc : fLocal;
      const char* text = DBFReadStringAttribute(dbf.get(), i, field);
      // The library returns a pointer into a buffer it reuses for later reads, so the text is
      // copied into a QString at once. UTC is preferred, and a local date is converted by
      // readDateTime.
      if (!text || !readDateTime(QString::fromLatin1(text).trimmed(), fUtc >= 0, when)) {
        log.Points.clear();
        invalidShapefile(fileName);
        return false;
      }
    }
    if (log.Points.empty()) {
      log.Header.StartTime = when;
      log.Header.RefLatitude = latitude;
      log.Header.RefLongitude = longitude;
      log.Header.RefAltitude = altitude;
    }
    TTripLogPoint p;
    // Without Time_sec the time is the difference between two dates, already in days: a point five
    // seconds after the start gets 5 / 86400, about 0.000058.
    p.Time = fTime >= 0 ? float(DBFReadDoubleAttribute(dbf.get(), i, fTime) / SecondsPerDay)
                        : float(when - log.Header.StartTime);
    p.Latitude = float(latitude - log.Header.RefLatitude);
    p.Longitude = float(longitude - log.Header.RefLongitude);
    p.Altitude = float(altitude - log.Header.RefAltitude);
    if (fSpeed >= 0)
      p.Speed = float(DBFReadDoubleAttribute(dbf.get(), i, fSpeed) / SpeedUnitFactor(speedUnit) * MetresPerSecondPerMph);
    if (fHeading >= 0) p.Heading = float(DBFReadDoubleAttribute(dbf.get(), i, fHeading) / DegreesPerRadian);
    log.Points.push_back(p);
  }
  log.Recalculate(false, false);
  log.SignatureState = DSUnsigned;
  return true;
}

// ---- The diagnostic table ---------------------------------------------------------------

bool WriteDiagnosticTable(const TTripLog& log, QString* writtenTo) {
  // Always placed in the document's folder under a name made from the log's, so logs whose names
  // give the same file name share one file.
  const QString folder = QFileInfo(DiagramFileName()).absolutePath();
  const QString fileName =
      QDir(folder).filePath(MakeFileNameSafe(QStringLiteral("Trip Log ") + log.Header.Name.toQString() + QStringLiteral(".Tbl")));
  QStringList lines;
  lines << QString::asprintf("%s\r\n*Longitude (rad): %.10f, Latitude (rad): %.10f, Altitude (m): %.10f\r\n"
                             "*Time (days): %.6f\r\n*Earth Radius (m): %.2f",
                             log.DisplayName().toUtf8().constData(), log.Header.RefLongitude, log.Header.RefLatitude,
                             log.Header.RefAltitude, log.Header.StartTime, log.LocalRadius);
  lines << QStringLiteral("\"Relative Time (sec)\"\t\"Distance (m)\"\t\"Distance 3-D (m)\"\t\"Relative Longitude "
                          "(microrad)\"\t\"Relative Latitude (microrad)\"\t\"Relative Altitude (m)\"\t\"Speed (m/s)\"\t"
                          "\"Heading (rad)\"\t\"X (m)\"\t\"Y (m)\"\t\"Z (m)\"\t\"Alt=0 X (m)\"\t\"Alt=0 Y (m)\"\t"
                          "\"Alt=0 Z (m)\"");
  int previous = -1;
  for (int i = NextEnabledTripPoint(log, -1); i < int(log.Points.size()); i = NextEnabledTripPoint(log, i)) {
    const TTripLogPoint& p = log.Points[size_t(i)];
    double flat = 0, threeD = 0;
    // Distances run from the previous enabled point, across any disabled ones between them; the
    // first row has zeros.
    if (previous >= 0) {
      const TTripLogPoint& q = log.Points[size_t(previous)];
      const double dLat = double(p.Latitude) - double(q.Latitude);
      // A step in longitude shrinks with the cosine of the latitude; the log's reference latitude
      // serves for all points. A difference of 1e-6 radians in latitude alone gives about 6.4 m on
      // an Earth radius of 6371 km.
      const double dLon = (double(p.Longitude) - double(q.Longitude)) * log.CosRefLatitude;
      flat = log.LocalRadius * std::sqrt(dLat * dLat + dLon * dLon);
      threeD = log.DistanceTravelled(previous, i, false) * 0.3048;
    }
    double latitude = 0, longitude = 0;
    log.GetPointLatLong(i, latitude, false, longitude);
    // Computed twice, at the point's altitude and at altitude 0, to fill the X, Y, Z columns and
    // the "Alt=0" columns.
    const TECEF at = GeodeticToECEF(latitude, longitude, altitudeMetres(log, p));
    const TECEF ground = GeodeticToECEF(latitude, longitude, 0.0);
    lines << QString::asprintf("%.1f\t%.1f\t%.2f\t%.2f\t%.2f\t%.2f\t%.4f\t%.2f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f",
                               pointSeconds(p), flat, threeD, double(p.Longitude) * 1e6, double(p.Latitude) * 1e6,
                               double(p.Altitude), double(p.Speed), double(p.Heading), at[0], at[1], at[2], ground[0],
                               ground[1], ground[2]);
    previous = i;
  }
  // Set before saving, so the caller learns the intended name even when the file cannot be
  // written.
  if (writtenTo) *writtenTo = fileName;
  return SaveExchangeText(fileName, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), false);
}

}  // namespace wl
