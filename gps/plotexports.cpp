/*
 * Turns the averaged runs of a trip-log plot into text tables, KML, GPX and shapefiles, and builds
 * the file names these are saved under. SaveInstantaneousAverage is the entry for the average: it
 * asks AveragedPlotTypes which types have a line, then picks a writer by extension. The writers
 * share typeSamples, which filters the model's samples by type and converts them once to degrees,
 * metres and the display speed, so the formats agree on their values. KML and GPX gather the types
 * into one document, while tables and shapefiles are written per type. The model is passed as
 * const throughout.
 */
#include "gps/plotexports.h"

#include "files/filekinds.h"
#include "gps/exchangefiles.h"
#include "gps/gpstime.h"
#include "gps/triplogexchange.h"
#include "gps/tripplotmodel.h"
#include "gps/ttanddsettings.h"
#include "model/geogeometry.h"
#include "model/network.h"
#include "model/units.h"

#include <QFileInfo>
#include <cmath>

namespace wl {

namespace {

constexpr double DegreesPerRadian = 57.29577951308232;

QString xml(const QString& text) { return text.toHtmlEscaped(); }

// Where the name part of a path begins.
qsizetype nameStart(const QString& fileName) { return fileName.lastIndexOf(QLatin1Char('/')) + 1; }

// The dot of the extension in the name part; -1 when there is none.
qsizetype extensionDot(const QString& fileName) {
  // A dot in a folder name must not count: in "/a.b/plot" the last dot is at 2 but the name starts
  // at 5, so the result is -1.
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot >= nameStart(fileName) ? dot : -1;
}

// A sample of the average as the exports write it: display units where the
// formats ask for them, positions in degrees.
struct AverageSample {
  double Seconds = 0;
  double Speed = 0;        // speed unit
  // Both mph fields stay in mph whatever the display unit, because the percentage, KmlSpeedClass
  // and the GPX speed are computed from them.
  double SpeedMph = 0;
  double DesignMph = 0;
  double Latitude = 0;     // degrees
  double Longitude = 0;    // degrees, -180 .. 180
  double AltitudeMetres = 0;
  double Feet = 0;         // along the artery
};

// Samples hold latitude and longitude as radian offsets from the model's reference point, and
// altitude as an offset from its reference altitude. The reference is therefore added before the
// change to degrees, and the longitude is normalised last, since the sum can pass 180. Time and
// speed are stored per type, hence the index by type; position, design speed and distance are
// shared by the types.
std::vector<AverageSample> typeSamples(const TTripPlotModel& model, int type) {
  std::vector<AverageSample> samples;
  const double speedFactor = model.SpeedFactor();
  for (int k : SamplesOfPlotType(model, type)) {
    const TPlotAverageSample& s = model.Samples()[size_t(k)];
    AverageSample a;
    a.Seconds = double(s.Time[size_t(type)]);
    a.SpeedMph = double(s.Speed[size_t(type)]);
    a.Speed = a.SpeedMph * speedFactor;
    a.DesignMph = double(s.DesignSpeed);
    a.Latitude = (model.ReferenceLatitude() + double(s.Latitude)) * DegreesPerRadian;
    a.Longitude = NormalisedLongitude((model.ReferenceLongitude() + double(s.Longitude)) * DegreesPerRadian);
    a.AltitudeMetres = model.ReferenceAltitude() + double(s.Altitude);
    a.Feet = double(s.Distance);
    samples.push_back(a);
  }
  return samples;
}

// A sample without a design speed gives 0 percent instead of a division by zero.
double percentOfDesign(const AverageSample& s) { return s.DesignMph > 0 ? s.SpeedMph * 100 / s.DesignMph : 0.0; }

// The clamp keeps the index inside the abbreviation table even if the model's unit index is out of
// range.
QString speedAbbreviation(const TTripPlotModel& model) {
  return QString::fromLatin1(SpeedAbbreviations[std::clamp(model.SpeedUnitIndex(), 0, UnitCount - 1)]);
}

// The compass direction (degrees) from one sample to another.
double courseBetween(const AverageSample& from, const AverageSample& to) {
  // Treats the short step between samples as flat. A degree of longitude shrinks with the cosine
  // of the latitude, so east is scaled to match north. The longitude difference is normalised so
  // that a step from 179.9 to -179.9 counts as 0.2 degrees east, not 359.8 west. With east as the
  // first argument, atan2 measures clockwise from north: a step due east gives 90.
  const double north = to.Latitude - from.Latitude;
  const double east = std::cos(from.Latitude / DegreesPerRadian) * NormalisedLongitude(to.Longitude - from.Longitude);
  return GpxCourse(std::atan2(east, north) * DegreesPerRadian);
}

bool hasExtension(const QString& fileName, const char* extension) {
  return QFileInfo(fileName).suffix().compare(QLatin1String(extension), Qt::CaseInsensitive) == 0;
}

}  // namespace

// ---- File names ----------------------------------------------------------------------------

QString InsertBeforeExtension(const QString& fileName, const QString& text) {
  QString result = fileName;
  const qsizetype dot = extensionDot(fileName);
  // Inserting at the dot's index pushes the dot and extension behind the text.
  return dot < 0 ? result + text : result.insert(dot, text);
}

QString PlotPageFileName(const QString& fileName, int page) {
  // The number is padded with spaces to three places, so page index 11 gives " p 12", and names
  // sort in page order up to page 999.
  return InsertBeforeExtension(fileName, QString::asprintf(" p%3d", page + 1));
}

QString WithDefaultExtension(const QString& fileName, const QString& defaultExtension,
                             const QString& defaultBaseName) {
  // An empty name is returned unchanged, so it cannot turn into a bare extension.
  if (defaultExtension.isEmpty() || fileName.isEmpty()) return fileName;
  const qsizetype start = nameStart(fileName);
  QStringView rest = QStringView(fileName).mid(start);
  // The base name is cut off before the search for a dot. With base "Riverside.v2", the name
  // "Riverside.v2" leaves nothing and gets the extension, while "Riverside.v2.png" leaves ".png"
  // and is kept.
  if (!defaultBaseName.isEmpty() && rest.startsWith(defaultBaseName)) rest = rest.mid(defaultBaseName.size());
  const qsizetype dot = rest.lastIndexOf(QLatin1Char('.'));
  // A dot at the very end is not an extension. "plot." passes on to the next line, which adds no
  // second dot, so "png" makes it "plot.png".
  if (dot >= 0 && dot + 1 < rest.size()) return fileName;
  return fileName + (fileName.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) + defaultExtension;
}

QString PlotDefaultBaseName() {
  // completeBaseName drops just the last suffix, so earlier dots stay in the result; this is the
  // kind of name WithDefaultExtension has to allow for.
  const QString& document = DiagramFileName();
  return document.isEmpty() ? QString() : QFileInfo(document).completeBaseName();
}

QString PlotDefaultFileName() {
  const QString& document = DiagramFileName();
  if (document.isEmpty()) return QString();
  const QFileInfo info(document);
  return info.dir().filePath(info.completeBaseName());
}

// ---- The plot table ---------------------------------------------------------------------------

bool SavePlotTable(const TTripPlotModel& model, const QString& fileName) {
  // The join puts line ends between the lines, so the last line needs its own.
  return SaveExchangeText(fileName, model.BuildPlotTable().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), false);
}

// ---- The instantaneous average -----------------------------------------------------------------

std::vector<int> AveragedPlotTypes(const TTripPlotModel& model) {
  // A negative Line marks a type without an average. The ascending type order found here is also
  // the order of the KML folders, GPX tracks and per-type files.
  std::vector<int> types;
  for (int t = 0; t < PlotTypeCount; ++t)
    if (model.Averages()[size_t(t)].Line >= 0) types.push_back(t);
  return types;
}

std::vector<int> SamplesOfPlotType(const TTripPlotModel& model, int type) {
  std::vector<int> indices;
  const std::vector<TPlotAverageSample>& samples = model.Samples();
  for (size_t k = 0; k < samples.size(); ++k)
    if (samples[k].HasType(type)) indices.push_back(int(k));
  return indices;
}

QStringList InstantaneousAverageTable(const TTripPlotModel& model, int type) {
  const QString distanceUnit = DistanceUnitName(LongDistanceNames, model.DistanceUnitIndex());
  // Splitting at "\n" leaves a "\r" on titles with Windows line ends, which the loop removes so
  // that it does not end up inside the quotes of the first line.
  QStringList title = model.Title().split(QLatin1Char('\n'));
  for (QString& line : title)
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  QStringList lines;
  lines << QLatin1Char('"') + title.value(0) + QLatin1Char('"');
  lines << QStringLiteral("* \"Instantaneous Average over %1-type Trip Logs\"").arg(model.TypeName(type));
  for (qsizetype i = 1; i < title.size(); ++i) lines << QStringLiteral("* ") + title[i];
  lines << QStringLiteral("\"Time (seconds)\"\t\"East Longitude (degrees)\"\t\"North Latitude (degrees)\"\t"
                          "\"Altitude (%1)\"\t\"Distance (%1)\"\t\"Speed (%2)\"")
               .arg(distanceUnit, SpeedUnitLongName(model.SpeedUnitIndex()));
  const double distanceFactor = model.DistanceFactor();
  const int precision = model.DistancePrecision();
  // Altitude goes from metres to feet and then through the same factor as the distance, since both
  // columns carry the same unit in the heading: 30.48 m becomes 100 feet before the factor.
  for (const AverageSample& s : typeSamples(model, type))
    lines << QString::asprintf("%.2f\t%.10f\t%.10f\t%.2f\t%.*f\t%.3f", s.Seconds, s.Longitude, s.Latitude,
                               s.AltitudeMetres / 0.3048 * distanceFactor, precision, s.Feet * distanceFactor, s.Speed);
  // Together with the line end the caller appends, this empty entry closes the table with a blank
  // line.
  lines << QString();
  return lines;
}

QString InstantaneousAverageKml(const TTripPlotModel& model, const QString& fileName) {
  const TTandDSettings& settings = TTandDSettingsOfApplication();
  const double startSpeed = double(settings.Options.StartSpeed);
  const QByteArray abbreviation = speedAbbreviation(model).toLatin1();
  const double speedFactor = model.SpeedFactor();
  const QString baseName = QFileInfo(fileName).completeBaseName();
  QStringList folders;
  for (int type : AveragedPlotTypes(model)) {
    const TPlotSeriesAverageSummary& summary = model.Averages()[size_t(type)];
    const std::vector<AverageSample> samples = typeSamples(model, type);
    QString placemarks;
    for (size_t k = 0; k < samples.size(); ++k) {
      const AverageSample& s = samples[k];
      // Each placemark lasts until the next sample begins, and the last one gets two seconds:
      // samples at 0, 2 and 5 seconds span 0-2, 2-5 and 5-7.
      const double endSeconds = k + 1 < samples.size() ? samples[k + 1].Seconds : s.Seconds + 2;
      const QString description =
          QString::asprintf("%.0f seconds, %.1f %s, %.1f%% of design speed (%.1f %s)\r", s.Seconds, s.Speed,
                            abbreviation.constData(), percentOfDesign(s), s.DesignMph * speedFactor,
                            abbreviation.constData()) +
          summary.Description;
      // AverageStart counts in days, so the seconds are divided by SecondsPerDay before being
      // added. The description contains free text and must be escaped. KML coordinates put
      // longitude before latitude, the reverse of the GPX attributes.
      placemarks += QStringLiteral("<Placemark>\n  <name></name>\n  <description>") + xml(description) +
                    QStringLiteral("</description>\n  <TimeSpan>") +
                    ExchangeTimeElement("begin", summary.AverageStart + s.Seconds / SecondsPerDay) +
                    ExchangeTimeElement("end", summary.AverageStart + endSeconds / SecondsPerDay) +
                    QStringLiteral("</TimeSpan>\n  <ExtendedData>") +
                    QString::asprintf("\n    <Data name=\"%s\"><value>%.1f %s</value></Data>", "speed", s.Speed,
                                      abbreviation.constData()) +
                    QString::asprintf("\n  </ExtendedData>\n  <styleUrl>#Speed%dDot</styleUrl>\n  <Point>\n"
                                      "    <coordinates>%.8f,%.8f,0</coordinates>\n  </Point>\n</Placemark>\n",
                                      KmlSpeedClass(s.SpeedMph, s.DesignMph, startSpeed), s.Longitude, s.Latitude);
    }
    const QString folderName =
        KeepFileNameChars(baseName + QStringLiteral(" Instantaneus Average ") + model.TypeName(type));
    folders << QStringLiteral("  <Folder> <name>") + xml(folderName) + QStringLiteral("</name>\n") + placemarks +
                   QStringLiteral("  </Folder>\n");
  }
  return KmlDocument(QFileInfo(fileName).fileName(), folders);
}

QString InstantaneousAverageGpx(const TTripPlotModel& model) {
  QStringList tracks;
  for (int type : AveragedPlotTypes(model)) {
    const TPlotSeriesAverageSummary& summary = model.Averages()[size_t(type)];
    const std::vector<AverageSample> samples = typeSamples(model, type);
    QString points;
    for (size_t k = 0; k < samples.size(); ++k) {
      const AverageSample& s = samples[k];
      // A point's course looks ahead to the next sample. The last point has none ahead and repeats
      // the course of the step that led to it; a lone sample keeps 0.
      double course = 0;
      if (k + 1 < samples.size())
        course = courseBetween(s, samples[k + 1]);
      else if (k > 0)
        course = courseBetween(samples[k - 1], s);
      // The speed is written in metres per second, converted from mph, so the display unit has no
      // effect on this format.
      points += QString::asprintf("   <trkpt lat=\"%.8f\" lon=\"%.8f\">\n    <ele>%.1f</ele>\n    ", s.Latitude,
                                  s.Longitude, s.AltitudeMetres) +
                ExchangeTimeElement("time", summary.AverageStart + s.Seconds / SecondsPerDay) +
                QString::asprintf("\n    <course>%.1f</course>\n    <speed>%.1f</speed>\n   </trkpt>\n", course,
                                  s.SpeedMph * MetresPerSecondPerMph);
    }
    // The three values go into one arg call, which replaces the markers in a single pass; with
    // chained calls, a "%2" inside a type name or description would be replaced too.
    tracks << QStringLiteral(" <trk>\n  <name>%1</name>\n  <cmt>%2</cmt>\n  <trkseg>\n%3  </trkseg>\n </trk>\n")
                  .arg(xml(QStringLiteral("Instantaneous Average ") + model.TypeName(type)), xml(summary.Description),
                       points);
  }
  return GpxDocument(tracks);
}

bool WriteInstantaneousAverageShapefile(const TTripPlotModel& model, int type, const QString& fileName) {
  const std::vector<AverageSample> samples = typeSamples(model, type);
  const double distanceFactor = model.DistanceFactor();
  const double speedFactor = model.SpeedFactor();
  // DBF field names hold at most 10 characters, which is why the names here are cut short; a unit
  // can add 4 characters after "Speed_" and 3 after "Dstnce_".
  const QByteArray speedField = "Speed_" + speedAbbreviation(model).toLatin1();
  const QByteArray distanceField =
      "Dstnce_" + DistanceUnitName(ShortDistanceNames, model.DistanceUnitIndex()).toLatin1();
  return WriteShapefile(fileName, SHPT_POINTZ, [&](SHPInfo* shp, DBFInfo* dbf) {
    const int fTime = DBFAddField(dbf, "Time_sec", FTDouble, 16, 3);
    const int fSpeed = DBFAddField(dbf, speedField.constData(), FTDouble, 16, 3);
    const int fDesign = DBFAddField(dbf, "DesgnSpeed", FTDouble, 16, 3);
    const int fPercent = DBFAddField(dbf, "%DsgnSpeed", FTDouble, 16, 3);
    const int fDistance = DBFAddField(dbf, distanceField.constData(), FTDouble, 8, 2);
    // DBFAddField returns -1 on failure, and one missing field keeps the record loop from
    // starting.
    bool written = fTime >= 0 && fSpeed >= 0 && fDesign >= 0 && fPercent >= 0 && fDistance >= 0;
    for (int record = 0; written && record < int(samples.size()); ++record) {
      const AverageSample& s = samples[size_t(record)];
      double x = s.Longitude, y = s.Latitude, z = s.AltitudeMetres / 0.3048 * distanceFactor;
      ShpObject object(SHPCreateSimpleObject(SHPT_POINTZ, 1, &x, &y, &z));
      // Passing -1 appends the shape, and SHPWriteObject returns its number. Comparing that with
      // `record` keeps each shape paired with its attribute row; the first failed write ends the
      // loop.
      written = object && SHPWriteObject(shp, -1, object.get()) == record &&
                DBFWriteDoubleAttribute(dbf, record, fTime, s.Seconds) &&
                DBFWriteDoubleAttribute(dbf, record, fSpeed, s.Speed) &&
                DBFWriteDoubleAttribute(dbf, record, fDesign, s.DesignMph * speedFactor) &&
                DBFWriteDoubleAttribute(dbf, record, fPercent, percentOfDesign(s)) &&
                DBFWriteDoubleAttribute(dbf, record, fDistance, s.Feet * distanceFactor);
    }
    return written;
  });
}

bool SaveInstantaneousAverage(const TTripPlotModel& model, const QString& fileName, QStringList* written) {
  const std::vector<int> types = AveragedPlotTypes(model);
  // With no average line there is nothing to save, which counts as success: no file is made and
  // `written` stays as it was.
  if (types.empty()) return true;
  // Runs before any export is built, as InstantaneousAverageKml reads StartSpeed from the
  // application's settings.
  RestoreTTandDSettings();
  // Returns true so that it can end an && chain, where it is reached after a successful save and a
  // failed file is not listed.
  auto wrote = [written](const QString& name) {
    if (written) *written << name;
    return true;
  };
  if (hasExtension(fileName, "gpx"))
    return SaveExchangeText(fileName, InstantaneousAverageGpx(model), true) && wrote(fileName);
  if (hasExtension(fileName, "kml")) {
    const QFileInfo chosen(fileName);
    // The extension is rewritten first, so "avg.KML" is offered as "avg.kml". KmlFileNameToWrite
    // has the final say: its result names the document and is the name reported, and an empty
    // result ends the save with false.
    const QString kml = KmlFileNameToWrite(chosen.dir().filePath(chosen.completeBaseName() + QStringLiteral(".kml")));
    return !kml.isEmpty() && SaveExchangeText(kml, InstantaneousAverageKml(model, kml), true) && wrote(kml);
  }
  const bool shapefile = hasExtension(fileName, "shp") || hasExtension(fileName, "shx");
  for (int type : types) {
    // A single type keeps the chosen name. With several, the type name keeps the files apart, as
    // in "avg Before.shp".
    const QString name =
        types.size() > 1 ? InsertBeforeExtension(fileName, QLatin1Char(' ') + model.TypeName(type)) : fileName;
    const bool ok = shapefile ? WriteInstantaneousAverageShapefile(model, type, name)
                              : SaveExchangeText(name,
                                                 InstantaneousAverageTable(model, type).join(QStringLiteral("\r\n")) +
                                                     QStringLiteral("\r\n"),
                                                 false);
    // Files of earlier types remain on disk and in `written` when a later one fails.
    if (!ok) return false;
    wrote(name);
  }
  return true;
}

}  // namespace wl
