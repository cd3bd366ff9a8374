// Trip logs out and back in: text tables with their signature, KML and GPX
// read back by an independent reader (gpsbabel), point shapefiles read back
// with shapelib's own tools, and shapefiles made by those tools imported.
#include "gps/kinematicrun.h"
#include "gps/triplogexchange.h"
#include "gps/triplogcollection.h"
#include "gps/ttanddsettings.h"
#include "files/columntext.h"
#include "model/documentfixture.h"
#include "model/preferences.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

namespace wl {
namespace {

using test::KinematicRun;

// Runs a tool to its end, waiting at most 60 seconds, and returns its standard output. Exit code
// and error output are handed back only if the caller passes somewhere to put them. The arguments
// go as a list without a shell, so paths with spaces need no quoting.
QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr, QString* errors = nullptr) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(60000);
  if (exitCode) *exitCode = process.exitCode();
  if (errors) *errors = QString::fromUtf8(process.readAllStandardError());
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Looks for the program on the search path, so that tests relying on an outside tool are skipped
// where it is not installed.
bool haveTool(const char* name) { return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty(); }

class TripLogExchangeTest : public test::DocumentTest {
protected:
  void SetUp() override {
    test::DocumentTest::SetUp();
    QLocale::setDefault(QLocale::c());
  }
  void TearDown() override {
    // The default locale holds for the whole process. Without this reset a test that switches it
    // would change how later tests format numbers.
    QLocale::setDefault(QLocale::c());
    test::DocumentTest::TearDown();
  }
  // A run with cruising, braking, a stop and a new start. It lasts about 20 + 4.4 + 5 + 6.3 + 10 =
  // 45.7 s from 06:00:00, so it stays within one minute, which the tests that build expected times
  // from the seconds alone rely on.
  std::unique_ptr<TTripLog> sample(const char* name = "Main Street eastbound") {
    auto log = KinematicRun(-300, 0, 30).cruise(20).brakeTo(0, 10).stand(5).accelerateTo(30, 7).cruise(10)
                   .sample(frame, 1.0, 45500.25, 45500.0, name);
    // The points' altitudes are relative to this value, so a reader that picks another reference
    // must still arrive at 120 in total.
    log->Header.RefAltitude = 120;
    return log;
  }
  QStringList readLines(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    // The text is decoded as Windows-1252, not as UTF-8.
    TextLines text = TextLines::fromCp1252(f.readAll());
    QStringList lines;
    while (!text.atEnd()) lines << text.readLine();
    return lines;
  }
  test::LocalFrame frame;
  test::TempSettingsRoot settings;
  test::ScriptedPrompts prompts;
  QTemporaryDir dir;
};

TEST_F(TripLogExchangeTest, TablesRoundTripVerifiedUnderAnotherLocaleAndAChangedDigitDoesNot) {
  for (const char* suffix : {"txt", "CSV"}) {
    auto log = sample();
    log->SignatureState = DSValid;
    const QString path = dir.filePath(QStringLiteral("run.") + QLatin1String(suffix));
    // German writes a decimal comma, which would break a comma-separated table and the reading
    // back under a US locale if numbers followed the default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_TRUE(ExportToFile(*log, path));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QStringList lines = readLines(path);
    ASSERT_TRUE(lines.back().startsWith(QStringLiteral("Digital Signature: "))) << suffix;
    TTripLog back;
    ReadTextTable(back, lines);
    EXPECT_EQ(back.Header.Origin, TOTextVerified) << suffix;
    EXPECT_EQ(back.Header.Name.toQString(), QStringLiteral("Main Street eastbound"));
    EXPECT_NEAR(back.Header.StartTime, 45500.25, 1.0 / 86400);
    ASSERT_EQ(back.Points.size(), log->Points.size());
    for (size_t i = 0; i < log->Points.size(); ++i) {
      // Absolute positions are compared, because the imported log may have another reference
      // position and thus other offsets.
      double la = 0, lo = 0, lb = 0, ob = 0;
      log->GetPointLatLong(int(i), la, true, lo);
      back.GetPointLatLong(int(i), lb, true, ob);
      EXPECT_NEAR(lb, la, 1e-9);
      EXPECT_NEAR(ob, lo, 1e-9);
      EXPECT_NEAR(std::fabs(back.Points[i].Time) * 86400, std::fabs(log->Points[i].Time) * 86400, 0.006);
      EXPECT_NEAR(back.Points[i].Speed, log->Points[i].Speed, 0.001);
      EXPECT_NEAR(back.Header.RefAltitude + back.Points[i].Altitude, 120.0, 0.01);
    }
    // One digit changed: no longer verified.
    QString& point = lines[6];
    const int digit = int(point.indexOf(QLatin1Char('5')));
    ASSERT_GE(digit, 0);
    point[digit] = QLatin1Char('6');
    TTripLog edited;
    ReadTextTable(edited, lines);
    // An altered table is still imported with its points; only its origin tells that it could not
    // be verified.
    EXPECT_EQ(edited.Header.Origin, TOTextUnverifiable) << suffix;
  }
}

TEST_F(TripLogExchangeTest, LongitudesWrapAndUnverifiableLogsAreNotSigned) {
  auto log = sample();
  // 190 degrees, given in radians, is past the date line and has to be written as -170. The run
  // starts only 300 ft west of the reference, too little to change the first two decimals.
  log->Header.RefLongitude = 190.0 / 57.29577951308232;
  log->Header.Origin = TOTextUnverifiable;
  QStringList lines;
  WriteTextTable(*log, lines, TMTabs);
  EXPECT_TRUE(lines[4].split(QLatin1Char('\t'))[1].startsWith(QStringLiteral("-170.00"))) << lines[4].toStdString();
  EXPECT_FALSE(lines.back().startsWith(QStringLiteral("Digital Signature")));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Started (UTC): 2024-07-27 06:00:00"))) << lines[1].toStdString();

  // A damaged reading millions of turns away folds at once, like a near one.
  log->Header.RefLongitude = (-1.0459998e13 + 360.0 * 29055550000.0 + 10.0) / 57.29577951308232;
  // Taking off one turn at a time would need 1e12 steps for this heading. Only the range and
  // finiteness of the result are checked, since rounding at this size swallows the exact angle.
  log->Points[0].Heading = 1e12 * 2 * std::numbers::pi + 1.0;
  WriteTextTable(*log, lines, TMTabs);
  const QStringList first = lines[4].split(QLatin1Char('\t'));
  const double longitude = first[1].toDouble();
  EXPECT_GT(longitude, -180.0);
  EXPECT_LE(longitude, 180.0);
  EXPECT_TRUE(std::isfinite(first[5].toDouble()));
  EXPECT_LE(std::fabs(first[5].toDouble()), 180.0);
}

// Headings are written in (-180, 180]: a southbound run, whichever side of
// pi its stored heading lies, is 180.00.
TEST_F(TripLogExchangeTest, SouthboundHeadingsAreWrittenAs180) {
  auto log = sample();
  // The float nearest to pi is slightly larger than pi, so a plain fold would give just over -180
  // and print as -180.00. Adding 0.0002 rad to the southbound value moves it by 0.011 degrees, to
  // about -179.989, which must print as -179.99 and not be drawn to 180.
  const struct {
    double heading;
    const char* text;
  } cases[] = {
      {float(std::numbers::pi), "180.00"},   {float(-std::numbers::pi), "180.00"},
      {std::numbers::pi, "180.00"},          {-std::numbers::pi, "180.00"},
      {float(-std::numbers::pi) + 0.0002f, "-179.99"}, {3 * std::numbers::pi, "180.00"},
      {-0.5 * std::numbers::pi, "-90.00"},   {0.0, "0.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heading);
    log->Points[0].Heading = float(c.heading);
    for (const TTripTextMode mode : {TMTabs, TMCommas}) {
      QStringList lines;
      WriteTextTable(*log, lines, mode);
      // Index 4 is the first reading and field 5 its heading, whichever separator is used.
      EXPECT_EQ(lines[4].split(mode == TMTabs ? QLatin1Char('\t') : QLatin1Char(','))[5], QLatin1String(c.text));
    }
  }
}

TEST_F(TripLogExchangeTest, KmlSpeedClassesAndTheLastSpan) {
  auto log = sample();
  QStringList lines;
  WriteTextTable(*log, lines, TMKml);
  // Unlike the tables, the KML text comes as a single string with its own line breaks.
  ASSERT_EQ(lines.size(), 1);
  const QString text = lines[0];
  // Away from an artery the design speed is 45 mph: 30 mph is 66.67 % of
  // it, class 1 (33.33 < 66.666 <= 66.67); standing is class 0.
  EXPECT_EQ(text.count(QStringLiteral("<Placemark>")), int(log->Points.size()));
  EXPECT_TRUE(text.contains(QStringLiteral("#Speed1Dot")));
  // Class 0 reaches up to a third of the design speed, 15 mph here, so it holds the stop and the
  // slow ends of braking and starting. The run never exceeds 30 mph, so classes 2 and 3 stay
  // empty.
  EXPECT_TRUE(text.contains(QStringLiteral("#Speed0Dot")));
  EXPECT_FALSE(text.contains(QStringLiteral("#Speed2Dot")));
  EXPECT_FALSE(text.contains(QStringLiteral("#Speed3Dot")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("</Placemark>\n  </Folder>\n")));
  // A span normally ends where the next reading begins. The last reading has no successor, and its
  // span is expected to end two seconds after it begins.
  const int last = int(text.lastIndexOf(QStringLiteral("<TimeSpan>")));
  const int seconds = int(std::lround(std::fabs(log->Points.back().Time) * 86400));
  // The 11 is the length of the closing tag, so that the cut includes it.
  EXPECT_EQ(text.mid(last, text.indexOf(QStringLiteral("</TimeSpan>"), last) + 11 - last).toStdString(),
            QStringLiteral("<TimeSpan><begin>2024-07-27T06:00:%1Z</begin><end>2024-07-27T06:00:%2Z</end></TimeSpan>")
                .arg(seconds)
                .arg(seconds + 2)
                .toStdString());
}

// An independent reader of our KML and GPX: gpsbabel's table of the points.
TEST_F(TripLogExchangeTest, GpsbabelReadsOurKmlAndGpx) {
  if (!haveTool("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
  auto log = sample();
  // Umlauts, the ampersand and the angle brackets show that the text is encoded and escaped: an
  // XML reader would stop at a bare "&" or "<".
  log->Header.Name.assign(QStringLiteral("Straße über Brücke"));
  log->Note = QStringLiteral("Äpfel & <Birnen>");
  log->Points[3].Heading = float(-1.0);  // 302.7 degrees in GPX
  log->Points[5].Heading = float(-0.0005);  // 359.97 degrees: 0.0 as printed, never 360.0
  TTandDSettingsOfApplication().KMLFlags = 1;
  StoreTTandDSettings();
  for (const char* suffix : {"gpx", "kml"}) {
    const QString path = dir.filePath(QStringLiteral("run.") + QLatin1String(suffix));
    ASSERT_TRUE(ExportToFile(*log, path));
    const QString csv = dir.filePath(QStringLiteral("points.csv"));
    int exit = 0;
    QString errors;
    // The GPX points are read as a track (-t), the KML placemarks as waypoints (-w). The option
    // utc=0 keeps the times in the table in UTC, whatever the machine's time zone.
    run(QStringLiteral("gpsbabel"),
        {QLatin1String(suffix) == QLatin1String("gpx") ? QStringLiteral("-t") : QStringLiteral("-w"),
         QStringLiteral("-i"), QLatin1String(suffix), QStringLiteral("-f"),
         path, QStringLiteral("-o"), QStringLiteral("unicsv,utc=0"), QStringLiteral("-F"), csv},
        &exit, &errors);
    ASSERT_EQ(exit, 0) << suffix << ": " << errors.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(rows.size(), 2) << suffix;
    const QStringList head = rows[0].trimmed().split(QLatin1Char(','));
    // Columns are found by their headings, since their set and order depend on what the file
    // holds.
    const int lat = int(head.indexOf(QStringLiteral("Latitude"))), lon = int(head.indexOf(QStringLiteral("Longitude")));
    const bool gpx = QLatin1String(suffix) == QLatin1String("gpx");
    // gpsbabel reads a KML placemark's time only from a time stamp, not from
    // the time span we write: those come from an XML reader of our own.
    std::vector<QString> times;
    if (gpx) {
      const int time = int(head.indexOf(QStringLiteral("Time")));
      ASSERT_GE(time, 0) << rows[0].toStdString();
      for (int i = 1; i < rows.size(); ++i) times.push_back(rows[i].trimmed().split(QLatin1Char(','))[time]);
    } else {
      QFile kml(path);
      ASSERT_TRUE(kml.open(QIODevice::ReadOnly));
      QXmlStreamReader xml(&kml);
      while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("begin"))
          times.push_back(QDateTime::fromString(xml.readElementText(), Qt::ISODate).toUTC().time().toString());
      ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    }
    // The sizes must agree before the loop below uses a row number as an index into the times.
    ASSERT_EQ(times.size(), log->Points.size()) << suffix;
    ASSERT_GE(lat, 0);
    ASSERT_GE(lon, 0);
    EXPECT_EQ(rows.size() - 1, qsizetype(log->Points.size())) << suffix;
    for (int i = 1; i < rows.size() && size_t(i - 1) < log->Points.size(); ++i) {
      const QStringList cells = rows[i].trimmed().split(QLatin1Char(','));
      double la = 0, lo = 0;
      // Row 0 is the heading line, so row i belongs to point i - 1.
      log->GetPointLatLong(i - 1, la, true, lo);
      EXPECT_NEAR(cells[lat].toDouble(), la, 1e-6) << suffix << " row " << i;
      EXPECT_NEAR(cells[lon].toDouble(), lo, 1e-6) << suffix << " row " << i;
      const int second = int(std::lround(std::fabs(log->Points[size_t(i - 1)].Time) * 86400));
      EXPECT_EQ(times[size_t(i - 1)], QStringLiteral("06:00:%1").arg(second, 2, 10, QLatin1Char('0')))
          << suffix << " row " << i;
    }
    if (QLatin1String(suffix) == QLatin1String("gpx")) {
      const int course = int(head.indexOf(QStringLiteral("Course")));
      const int name = int(head.indexOf(QStringLiteral("Name")));
      ASSERT_GE(course, 0);
      for (int i = 1; i < rows.size(); ++i) {
        const double c = rows[i].split(QLatin1Char(','))[course].toDouble();
        EXPECT_TRUE(c >= 0 && c < 360) << c;
      }
      // Row 4 is point 3 with its heading of -1 rad, and row 6 is point 5, whose tiny negative
      // heading must come out as 0.0.
      EXPECT_NEAR(rows[4].split(QLatin1Char(','))[course].toDouble(), 360 - 57.3, 0.1);
      EXPECT_EQ(rows[6].split(QLatin1Char(','))[course].toDouble(), 0.0);
      Q_UNUSED(name);
    } else {
      const int name = int(head.indexOf(QStringLiteral("Name")));
      ASSERT_GE(name, 0);
      EXPECT_TRUE(rows[1].split(QLatin1Char(','))[name].contains(QStringLiteral("Straße über Brücke")))
          << rows[1].toStdString();
    }
  }
}

TEST_F(TripLogExchangeTest, ShapefilesReadBackWithShapelibsTools) {
  if (!haveTool("shpdump") || !haveTool("dbfdump")) GTEST_SKIP() << "shapelib's tools are not installed";
  auto log = sample();
  // A disabled point is left out of the shapefile, hence one shape and one imported point fewer
  // below.
  SetTripPointEnabled(*log, 2, false);
  const QString path = dir.filePath(QStringLiteral("run.shp"));
  ASSERT_TRUE(ExportShapefile(*log, path));
  const QString shapes = run(QStringLiteral("shpdump"), {path});
  EXPECT_TRUE(shapes.contains(QStringLiteral("PointZ"))) << shapes.left(300).toStdString();
  EXPECT_EQ(shapes.count(QStringLiteral("Shape:")), int(log->Points.size()) - 1);
  // The attributes are in a .dbf table beside the .shp file, under the same base name.
  const QString table = run(QStringLiteral("dbfdump"), {dir.filePath(QStringLiteral("run.dbf"))});
  EXPECT_TRUE(table.contains(QStringLiteral("DateTimUTC"))) << table.left(300).toStdString();
  EXPECT_TRUE(table.contains(QStringLiteral("2024-07-27 06:00:00")));
  EXPECT_TRUE(table.contains(QStringLiteral("Speed_mph")));
  // And our own reader.
  TTripLog back;
  ASSERT_TRUE(ImportShapefile(back, path));
  EXPECT_EQ(back.Points.size(), log->Points.size() - 1);
  // A shapefile carries no proof of its source, so even our own export comes back as unverifiable.
  EXPECT_EQ(back.Header.Origin, TOShapeUnverifiable);
  EXPECT_NEAR(back.Header.StartTime, 45500.25, 1.0 / 86400);
  EXPECT_NEAR(back.Points.back().Speed, log->Points.back().Speed, 0.001);
}

TEST_F(TripLogExchangeTest, ShapefilesMadeByShapelibsToolsImportOrAreRefused) {
  if (!haveTool("shpcreate") || !haveTool("dbfadd")) GTEST_SKIP() << "shapelib's tools are not installed";
  // Builds a shapefile with the tools alone. Shapes and table records are counted separately so
  // that the two can be made to disagree, and the date column can be left out.
  auto make = [&](const QString& name, int shapes, int records, bool dateField) {
    const QString base = dir.filePath(name);
    run(QStringLiteral("shpcreate"), {base, QStringLiteral("point")});
    for (int i = 0; i < shapes; ++i)
      run(QStringLiteral("shpadd"), {base, QString::number(-105 + i * 0.001, 'f', 6), QStringLiteral("40.0")});
    QStringList fields = {base};
    // The -s option adds a text column of the given width, -n a numeric one with width and
    // decimals.
    if (dateField) fields << QStringLiteral("-s") << QStringLiteral("DateTimUTC") << QStringLiteral("24");
    fields << QStringLiteral("-n") << QStringLiteral("Time_sec") << QStringLiteral("16") << QStringLiteral("3");
    run(QStringLiteral("dbfcreate"), fields);
    for (int i = 0; i < records; ++i) {
      QStringList values = {base};
      if (dateField) values << QStringLiteral("2024-05-01 12:00:%1").arg(i, 2, 10, QLatin1Char('0'));
      values << QString::number(i);
      run(QStringLiteral("dbfadd"), values);
    }
    return base + QStringLiteral(".shp");
  };
  TTripLog good;
  ASSERT_TRUE(ImportShapefile(good, make(QStringLiteral("good"), 5, 5, true)));
  EXPECT_EQ(good.Points.size(), 5u);
  // The log takes its name from the file name without the suffix.
  EXPECT_EQ(good.Header.Name.toQString(), QStringLiteral("good"));
  EXPECT_NEAR(std::fabs(good.Points[4].Time) * 86400, 4.0, 1e-3);

  prompts.clear();
  TTripLog noDates;
  EXPECT_FALSE(ImportShapefile(noDates, make(QStringLiteral("nodates"), 3, 3, false)));
  EXPECT_TRUE(noDates.Points.empty());
  ASSERT_EQ(prompts.texts().size(), 1);
  // The message names the missing column, so the user can see what the table lacks.
  EXPECT_TRUE(prompts.texts()[0].contains(QStringLiteral("DateTimUTC")));

  prompts.clear();
  TTripLog shortTable;
  // Four shapes have only two records. The import is refused as a whole and the log stays empty,
  // although the first two points would have had their data.
  const QString fewer = make(QStringLiteral("fewer"), 4, 2, true);
  EXPECT_FALSE(ImportShapefile(shortTable, fewer));
  EXPECT_TRUE(shortTable.Points.empty());
  ASSERT_EQ(prompts.texts().size(), 1);
  EXPECT_EQ(prompts.texts()[0], QStringLiteral("Invalid shapefile.\nCannot read the file\n\t%1").arg(fewer));

  prompts.clear();
  TTripLog empty;
  // Both files exist but hold nothing, which gets a message of its own instead of the one for an
  // invalid file.
  const QString none = make(QStringLiteral("empty"), 0, 0, true);
  EXPECT_FALSE(ImportShapefile(empty, none));
  ASSERT_EQ(prompts.texts().size(), 1);
  EXPECT_TRUE(prompts.texts()[0].startsWith(QStringLiteral("Empty shapefile.")));
}

// KML names drop "#": the save dialog asked about the chosen name, so an
// existing file under the reduced name is replaced only after a Yes.
TEST_F(TripLogExchangeTest, KmlUnderAReducedNameAsksBeforeReplacingAFile) {
  auto log = sample();
  const QString chosen = dir.filePath(QStringLiteral("Run #2.kml"));
  const QString reduced = dir.filePath(QStringLiteral("Run 2.kml"));
  {
    // The inner block closes the file before the export, so its content is on disk and nothing
    // holds it open.
    QFile existing(reduced);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
  }
  prompts.answer(PbNo);
  // After a No the export returns false, leaves the old file as it was and does not fall back to
  // the chosen name with the "#".
  EXPECT_FALSE(ExportToFile(*log, chosen));
  ASSERT_EQ(prompts.texts().size(), 1);
  EXPECT_EQ(prompts.texts()[0], QStringLiteral("The file\r\t\"%1\"\ralready exists. Replace it?").arg(reduced));
  EXPECT_EQ(readLines(reduced), QStringList{QStringLiteral("kept")});
  EXPECT_FALSE(QFileInfo::exists(chosen));
  prompts.answer(PbYes);
  EXPECT_TRUE(ExportToFile(*log, chosen));
  EXPECT_TRUE(readLines(reduced).value(0).startsWith(QStringLiteral("<?xml")));
  // A name that needs no reduction was asked about by the save dialog.
  prompts.clear();
  // The file exists by now, yet no second question may come, because the name is used exactly as
  // it was chosen.
  EXPECT_TRUE(ExportToFile(*log, reduced));
  EXPECT_TRUE(prompts.texts().isEmpty());
}

// "-105.0x" starts like a number, but the whole cell has to be one. The first reading is good, so
// the exception comes from the second. The reader only throws; telling the user is left to its
// caller.
TEST_F(TripLogExchangeTest, ATableWithAnUnreadableNumberEndsTheImport) {
  QStringList lines = {QStringLiteral("Run"), QStringLiteral("Started (UTC): 2024-05-01 12:00:00"),
                       QStringLiteral("\"Time (seconds)\"\t\"East Longitude (degrees)\"\t\"North Latitude (degrees)\"\t"
                                      "\"Altitude (feet)\"\t\"Speed (mph)\"\t\"Heading (degrees)\""),
                       QStringLiteral("0.00\t-105.0\t40.0\t100\t30\t90"), QStringLiteral("1.00\t-105.0x\t40.0\t100\t30\t90")};
  TTripLog log;
  EXPECT_THROW(ReadTextTable(log, lines), EColumnInvalid);
}

}  // namespace
}  // namespace wl
