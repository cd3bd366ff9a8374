// Intersection coordinates in text tables, KML, GPX and point shapefiles:
// the number scanner, the readers on real-looking and hostile files, and
// every export read back by an independent reader and by our own.
#include "files/filekinds.h"
#include "gps/coordinatefiles.h"
#include "model/documentfixture.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cmath>
#include <gtest/gtest.h>

namespace wl {
namespace {

// Waypoints and measurements hold radians while the expected values below are written in degrees,
// so each comparison goes through Deg and each fixture position through Rad.
double Deg(double radians) { return radians * DegreesPerRadianExact; }
double Rad(double degrees) { return degrees / DegreesPerRadianExact; }

// Runs a tool to its end, waiting at most 60 seconds, because the tests open the files it writes
// straight afterwards. Only standard output is returned; a tool's error text does not reach the
// string.
QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(60000);
  if (exitCode) *exitCode = process.exitCode();
  return QString::fromUtf8(process.readAllStandardOutput());
}
// Searches the PATH. The external tools are optional on a test machine, so tests ask here first
// and skip, or leave out a block, when one is absent.
bool haveTool(const char* name) { return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty(); }

// Stands in for the lookup of a diagram's intersections. With only 12 and 40 present, a marker
// such as ID:99 names nothing and has to stay in the waypoint's name.
const IntersectionIDExists IDs12And40 = [](int32_t id) { return id == 12 || id == 40; };

// Without errorOut an error message fails the calling test, so a test of damaged input must pass a
// pointer and check the message itself.
TGPSWaypointArray ParseText(const QString& text, QString* errorOut = nullptr) {
  QString error;
  TGPSWaypointArray w = ParseCoordinateString(text, IDs12And40, error);
  if (errorOut)
    *errorOut = error;
  else
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  return w;
}

}  // namespace

TEST(CoordinateFiles, ScanNumberAt) {
  struct Case {
    const char* text;
    // Positions count from 1, as does the expected end, which is the position the scanner leaves
    // behind for the next call.
    int start;
    bool ok;
    double value;
    int end;
  };
  // Calls can be chained: in "32.5,-97.25" the scan from 1 reads 32.5 and stops on the comma at 5,
  // and the scan from 5 passes the comma, reads -97.25 and ends at 12, one past the eleven
  // characters.
  const Case cases[] = {
      {"32.5,-97.25", 1, true, 32.5, 5},
      {"32.5,-97.25", 5, true, -97.25, 12},
      {"  ID:12;x", 1, true, 12, 8},
      {"1e5", 1, true, 1, 2},            // no exponent
      {"abc", 1, false, 0, 4},           // the last character is never skipped
      {"", 1, false, 0, 2},
      {"--5", 1, false, 0, 2},           // a sign only first
      {"1.2.3", 1, false, 0, 6},
      {"+.5x", 1, true, 0.5, 4},
      {"Main 5th St", 1, true, 5, 7},
  };
  for (const Case& c : cases) {
    int position = c.start;
    // A number the table does not expect, so a scan that reports success without storing a value
    // is noticed.
    double value = -1;
    EXPECT_EQ(ScanNumberAt(QString::fromLatin1(c.text), position, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
    // Checked for failures too: the position moves even when no number is found, as with "1.2.3",
    // which is refused as a whole and leaves 6.
    EXPECT_EQ(position, c.end) << c.text;
  }
}

TEST(CoordinateFiles, TextLines) {
  struct Case {
    const char* line;
    // Either 0 or 1, since each case is a single line; with 0 the remaining fields are not
    // compared.
    int count;
    double latitude, longitude;
    int32_t id;
    const char* name;
  };
  const char* const Default = "Imported from Coordinate File";
  // The first two numbers are latitude and longitude, a third one is the ID, and the name is what
  // follows it. So "Main 5th St" yields ID 5 and the name "th St", while "Main St" has no third
  // number and gets ID 0 and the default name. The two letters after "7;" are not taken as a name
  // either.
  const Case cases[] = {
      {"32.1234567,-97.7654321,ID:12;Main St & 1st Ave", 1, 32.1234567, -97.7654321, 12, "Main St & 1st Ave"},
      {"32.1234567,-97.7654321", 1, 32.1234567, -97.7654321, 0, Default},  // the collector's lines
      {"32.5 -97.25", 1, 32.5, -97.25, 0, Default},
      {"Latitude,Longitude", 0, 0, 0, 0, ""},
      {"32.5,-97.25,Main 5th St", 1, 32.5, -97.25, 5, "th St"},
      {"32.5,-97.25,Main St", 1, 32.5, -97.25, 0, Default},
      {"32.5,-97.25,7;ab", 1, 32.5, -97.25, 7, Default},
      {"32.5", 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    // No lookup is passed here, so IDs such as 5 and 7 come back just as they were scanned.
    const TGPSWaypointArray w = ReadCoordinateLines({QString::fromLatin1(c.line)});
    ASSERT_EQ(int(w.size()), c.count) << c.line;
    if (!c.count) continue;
    EXPECT_NEAR(Deg(w[0].Latitude), c.latitude, 1e-12) << c.line;
    EXPECT_NEAR(Deg(w[0].Longitude), c.longitude, 1e-12) << c.line;
    EXPECT_EQ(w[0].ID, c.id) << c.line;
    EXPECT_EQ(w[0].Name, QString::fromLatin1(c.name)) << c.line;
  }
  // A collector's file as bytes: Windows-1252 names, CR LF endings.
  QString error;
  // The byte DF followed by "e" is not valid UTF-8, so the name only comes out right if the bytes
  // are decoded as Windows-1252. The literal is split because the hex escape would otherwise
  // swallow the "e" as another digit.
  const TGPSWaypointArray w =
      ParseCoordinateBytes("32.0000001,-97.0000001\r\n32.5,-97.5,ID:3;Stra\xdf" "e\r\n", IDs12And40, error);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[1].Name, QString::fromUtf8("Straße"));
  // The lookup knows only 12 and 40, yet 3 is kept: in text lines the ID is not checked against
  // it, unlike the markers in KML names.
  EXPECT_EQ(w[1].ID, 3);
}

TEST(CoordinateFiles, KmlPlacemarks) {
  // KML writes longitude before latitude, the reverse of the text lines. The placemarks cover a
  // point, a line and a polygon in one placemark, an unknown ID, a name that is nothing but a
  // marker, and a marker found only in the description.
  const QString kml = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document><name>doc</name>
<Placemark><name>Main St (ID:12)</name><description>Corner</description>
  <Point><coordinates>-97.1,32.5,0</coordinates></Point></Placemark>
<Placemark><name>Route #40</name>
  <LineString><coordinates>
    -97.2,32.6,0 -97.3,32.7,0
    -97.4,32.8,0</coordinates></LineString>
  <Polygon><outerBoundaryIs><LinearRing><coordinates>-96,33 -96.1,33.1</coordinates></LinearRing></outerBoundaryIs></Polygon>
</Placemark>
<Placemark><name>Unknown ID:99</name><Point><coordinates>-95,31</coordinates></Point></Placemark>
<Placemark><name>ID:12</name><Point><coordinates>-94,30</coordinates></Point></Placemark>
<Placemark><name>x</name><description>Intersection #2 (#40)</description><Point><coordinates>-94,30</coordinates></Point></Placemark>
</Document></kml>)");
  const TGPSWaypointArray w = ParseText(kml);
  // One waypoint per vertex: 1 for the corner, 3 for the line, 2 for the polygon, and 1 for each
  // of the last three placemarks.
  ASSERT_EQ(w.size(), 9u);
  // A default name's own '#' is passed over for the marker that names one.
  EXPECT_EQ(w[8].ID, 40);
  // The marker is cut off together with its bracket and the space before it. "#2" stays because no
  // intersection 2 exists.
  EXPECT_EQ(w[8].Comment, QStringLiteral("Intersection #2"));
  // The name "Main St (ID:12)" is split into the text before the marker and the ID; the brackets
  // and the space go with the marker.
  EXPECT_EQ(w[0].Name, QStringLiteral("Main St"));
  EXPECT_EQ(w[0].ID, 12);
  EXPECT_EQ(w[0].Comment, QStringLiteral("Corner"));
  EXPECT_NEAR(Deg(w[0].Latitude), 32.5, 1e-12);
  EXPECT_NEAR(Deg(w[0].Longitude), -97.1, 1e-12);
  // Every vertex of the line shares the first one's ID.
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(w[size_t(i)].ID, 40);
    EXPECT_EQ(w[size_t(i)].Name, QStringLiteral("Route"));
  }
  EXPECT_NEAR(Deg(w[3].Latitude), 32.8, 1e-12);
  // The polygon of the same placemark gets the default name, no ID.
  EXPECT_EQ(w[4].Name, QStringLiteral("Imported from Coordinate File"));
  EXPECT_EQ(w[4].ID, 0);
  EXPECT_EQ(w[5].ID, 0);
  // A marker for an ID no intersection has is left in the name.
  EXPECT_EQ(w[6].Name, QStringLiteral("Unknown ID:99"));
  EXPECT_EQ(w[6].ID, 0);
  // A name that begins with the marker keeps it.
  EXPECT_EQ(w[7].Name, QStringLiteral("ID:12"));
  EXPECT_EQ(w[7].ID, 12);

  // Without a declaration, with a prefix and a byte-order mark: still KML.
  const TGPSWaypointArray bare = ParseText(QStringLiteral(
      "\xFEFF<!-- made by hand -->\n<k:kml xmlns:k=\"http://www.opengis.net/kml/2.2\"><k:Placemark><k:name>A</k:name>"
      "<k:Point><k:coordinates>-97.1,32.5,0</k:coordinates></k:Point></k:Placemark></k:kml>"));
  // The element names carry the prefix k, so this single waypoint shows that elements are matched
  // by their local names.
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_NEAR(Deg(bare[0].Latitude), 32.5, 1e-12);
  EXPECT_EQ(bare[0].Name, QStringLiteral("A"));
}

TEST(CoordinateFiles, GpxWaypoints) {
  // The raw string is interrupted around the two-byte UTF-8 letters because escapes are not
  // interpreted inside it. The second waypoint has an unreadable latitude, and the third gives its
  // attributes in the opposite order.
  const QByteArray gpx = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="x" xmlns="http://www.topografix.com/GPX/1/1">
 <metadata><name>not a waypoint</name></metadata>
 <wpt lat="32.5" lon="-97.25"><name>Br)" "\xc3\xbc" R"(cke &amp; Stra)" "\xc3\x9f" R"(e</name><desc>#40 north</desc></wpt>
 <wpt lat="bad" lon="-97"><name>ignored</name></wpt>
 <wpt lon="-97.5" lat="33"><name>Elm ID:12</name></wpt>
</gpx>)";
  QString error;
  const TGPSWaypointArray w = ParseCoordinateBytes(gpx, IDs12And40, error);
  EXPECT_TRUE(error.isEmpty());
  // The waypoint with lat="bad" is dropped as a whole, and neither its name nor the one in the
  // metadata may turn up on a neighbour.
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].Name, QString::fromUtf8("Brücke & Straße"));
  // The name holds no marker, so the ID comes from the description.
  EXPECT_EQ(w[0].ID, 40);
  EXPECT_EQ(w[0].Comment, QStringLiteral("#40 north"));  // a marker at the start stays
  // The last waypoint has a name but no desc: still named.
  EXPECT_EQ(w[1].Name, QStringLiteral("Elm"));
  EXPECT_EQ(w[1].ID, 12);
  EXPECT_NEAR(Deg(w[1].Latitude), 33, 1e-12);
  EXPECT_NEAR(Deg(w[1].Longitude), -97.5, 1e-12);
}

TEST(CoordinateFiles, HostileXml) {
  const QString head = QStringLiteral("<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/0\">\n");
  const QString one = QStringLiteral("<wpt lat=\"1\" lon=\"2\"><name>a</name><desc>d</desc></wpt>\n");
  struct Case {
    QString text;
    // The number of waypoints that must survive. Those completed before the damage are kept, and
    // one still open when the text breaks off is not.
    size_t kept;
  };
  // The first text is cut inside its third waypoint and keeps 2; the second has a wrong end tag
  // and keeps 1; the third breaks off before any waypoint is complete. The last is well formed
  // with a huge attribute, so its self-closed waypoint and the ordinary one both count.
  const Case cases[] = {
      {head + one + one + QStringLiteral("<wpt lat=\"3\" lon=\"4\"><name>cut"), 2},
      {head + one + QStringLiteral("<wpt lat=\"3\" lon=\"4\"></wp>"), 1},
      {head + QStringLiteral("<wpt lat=\"") + QString(200000, u'9') + QStringLiteral("\" lon=\"1\"><name>"), 0},
      {head + QStringLiteral("<wpt lat=\"1\" lon=\"2\" name=\"") + QString(500000, u'x') + QStringLiteral("\"/>") +
           one + QStringLiteral("</gpx>"),
       2},
  };
  for (const Case& c : cases) {
    QString error;
    const TGPSWaypointArray w = ParseText(c.text, &error);
    EXPECT_EQ(w.size(), c.kept);
    // Only the last case ends in a proper closing tag; each of the others must report the line
    // where reading stopped.
    if (c.kept != 2 || !c.text.endsWith(QStringLiteral("</gpx>"))) {
      EXPECT_TRUE(error.startsWith(QStringLiteral("line ")));
    }
    // A latitude of 200000 digits overflows a double, so an infinite value must not slip into a
    // waypoint.
    for (const TGPSWaypoint& p : w) EXPECT_TRUE(std::isfinite(p.Latitude) && std::isfinite(p.Longitude));
  }
  // A KML text without XML markers of either kind is read as lines.
  const TGPSWaypointArray lines = ParseText(QStringLiteral("<coordinates>-97.1,32.5,0</coordinates>"));
  ASSERT_EQ(lines.size(), 1u);
  // Text lines are latitude first, so KML's order is not recognised here and -97.1 lands in the
  // latitude. The line reader does not reject it for being out of range.
  EXPECT_NEAR(Deg(lines[0].Latitude), -97.1, 1e-12);
}

namespace {

// Builds a diagram of two arteries with two intersections each, chosen so that an export holds
// exactly four waypoints: two from a1, one from a2 and b1 together, and one from b2. The tests
// write it in each format, read it back and compare with those four. Messages shown on the way end
// up in prompts.
class CoordinateExport : public test::DocumentTest {
protected:
  QTemporaryDir dir;
  test::ScriptedPrompts prompts;
  // Found in the diagrams by SetUp; the fixture never deletes them.
  IntersectionLink *a1 = nullptr, *a2 = nullptr, *b1 = nullptr, *b2 = nullptr;

  // Takes degrees and stores radians. The empty braces zero the fields that are not set here.
  static GPSPositionMeasurement M(const char* name, double latDeg, double lonDeg, double height) {
    GPSPositionMeasurement m{};
    m.Name.assign(QString::fromUtf8(name));
    m.Latitude = Rad(latDeg);
    m.Longitude = Rad(lonDeg);
    m.Height = height;
    return m;
  }

  // The base class sets up first, because the diagrams built below need its document.
  void SetUp() override {
    test::DocumentTest::SetUp();
    // Pins the default locale, so that results do not depend on the number format of the machine
    // running the tests.
    QLocale::setDefault(QLocale::c());
    // The '#' is deliberate: in names it also introduces an ID, and the KML test looks for this
    // file name in the folder element.
    DiagramFileName() = dir.filePath(QStringLiteral("Main #1.dgm"));
    // The second argument is the first ID of the artery, which gives a1 101, a2 102 and b2 202,
    // the IDs expected after each export.
    TDiagramForm* w1 = test::makeArtery(2, 101);
    TDiagramForm* w2 = test::makeArtery(2, 201);
    a1 = IntersectionAt(w1, 1);
    a2 = IntersectionAt(w1, 2);
    b1 = IntersectionAt(w2, 1);
    b2 = IntersectionAt(w2, 2);
    // A non-ASCII letter, an ampersand and angle brackets: the XML formats must escape them and
    // each format must bring them back unchanged.
    a1->Parameters().Record.Name.assign(QString::fromUtf8("Königstraße & <Elm>"));
    a2->Parameters().Record.Name.assign(QStringLiteral("Oak"));
    b2->Parameters().Record.Name.assign(QStringLiteral("Pine"));
    // Two measurements at one intersection become two waypoints with the same ID. The second one's
    // label stands for having none, so the XML exports have to fall back on the intersection's
    // display name.
    a1->Parameters().Measurements = {M("north curb", 32.5000001, -97.2500001, 180), M("(no label)", 32.5000003, -97.2500004, 181)};
    // Past the date line: written as -170 except in the shapefile.
    a2->Parameters().Measurements = {M("far", 10, 190, 0)};
    // b1 is an Everything copy of a2: written once.
    b1->Parameters().Record.IDNumber = 102;
    b1->Parameters().Measurements = a2->Parameters().Measurements;
    // It takes this link, besides the equal ID and measurements, to make b1 a copy; the exports
    // then write the pair once, as 102.
    test::linkSlots(a2, b1, LKEverything);
    GPSPositionMeasurement unset = M("unset", 0, 0, 0);
    // A latitude that is not a number marks a position never set. Exports must leave it out, so b2
    // contributes only "ok".
    unset.Latitude = std::nan("");
    b2->Parameters().Measurements = {unset, M("ok", 33, -96, 5)};
  }
  void TearDown() override {
    QLocale::setDefault(QLocale::c());
    test::DocumentTest::TearDown();
  }
  // Uses EXPECT because the ASSERT macros return without a value and do not compile in a function
  // that returns one. After a failed export the path is still returned.
  QString exported(int format, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    EXPECT_TRUE(ExportCoordinateFile(path, format));
    return path;
  }
  TGPSWaypointArray reimport(const QString& path) {
    TGPSWaypointArray w;
    EXPECT_TRUE(ImportCoordinateFile(path, w));
    return w;
  }
};

}  // namespace

TEST_F(CoordinateExport, TextTableKmlAndGpxReadBackByOurOwnReader) {
  for (const auto& [format, name] : {std::pair{int(FKCoordinates), "c.txt"}, std::pair{int(FKKml), "c.kml"},
                                     std::pair{int(FKGpx), "c.gpx"}}) {
    SCOPED_TRACE(name);
    // The same diagram goes through a full write and read in each format, so the expected values
    // can be shared by all three.
    const TGPSWaypointArray w = reimport(exported(format, name));
    ASSERT_EQ(w.size(), 4u);  // two, one for the linked pair, one set of b2
    // Latitude, longitude and ID, the last one stored as a double and converted back for the
    // comparison. The two points of 101 lie 2e-7 degrees apart in latitude, so the tolerance of
    // 1e-7 still tells them apart and demands seven decimals in the files.
    const double expected[][3] = {{32.5000001, -97.2500001, 101}, {32.5000003, -97.2500004, 101},
                                  {10, -170, 102}, {33, -96, 202}};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(Deg(w[i].Latitude), expected[i][0], 1e-7) << i;
      EXPECT_NEAR(Deg(w[i].Longitude), expected[i][1], 1e-7) << i;
      // The text table carries the ID; KML and GPX through the "#" of the
      // display name, which the reader cuts off.
      EXPECT_EQ(w[i].ID, int32_t(expected[i][2])) << i;
    }
    if (format == FKCoordinates) {
      // The text table writes the intersection's name and has no place for the measurement's
      // label.
      EXPECT_EQ(w[0].Name, QString::fromUtf8("Königstraße & <Elm>"));
    } else {
      // In KML and GPX the label is the name and the display name goes into the comment, from
      // which the reader takes the ID.
      EXPECT_EQ(w[0].Name, QStringLiteral("north curb"));
      EXPECT_EQ(w[1].Name, QString::fromUtf8("Königstraße & <Elm>"));  // "(no label)" gives the display name
      EXPECT_EQ(w[0].Comment, QString::fromUtf8("Königstraße & <Elm>"));
    }
  }
  // The KML document is named after the target without its '#'.
  QFile kml(dir.filePath(QStringLiteral("c.kml")));
  ASSERT_TRUE(kml.open(QIODevice::ReadOnly));
  const QByteArray text = kml.readAll();
  EXPECT_TRUE(text.contains("<Document> <name>c.kml</name>"));
  EXPECT_TRUE(text.contains("<Folder> <name>Main #1.dgm</name>"));
}

TEST_F(CoordinateExport, GpsbabelReadsOurKmlAndGpx) {
  if (!haveTool("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
  for (const auto& [format, name, type] : {std::tuple{int(FKKml), "g.kml", "kml"}, std::tuple{int(FKGpx), "g.gpx", "gpx"}}) {
    const QString path = exported(format, name);
    const QString csv = dir.filePath(QStringLiteral("out.csv"));
    // Starts at a failing value, so the assertion below cannot pass unless run has stored a real
    // exit code.
    int exit = -1;
    run(QStringLiteral("gpsbabel"), {QStringLiteral("-i"), QLatin1String(type), QStringLiteral("-f"), path,
                                     QStringLiteral("-o"), QStringLiteral("unicsv"), QStringLiteral("-F"), csv},
        &exit);
    ASSERT_EQ(exit, 0) << type;
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // One heading row and the four waypoints.
    ASSERT_EQ(rows.size(), 5) << type;
    const QStringList head = rows[0].trimmed().split(u',');
    // Columns are looked up by their headings, so the test does not rely on the order in which the
    // tool writes them.
    const qsizetype lat = head.indexOf(QStringLiteral("Latitude")), lon = head.indexOf(QStringLiteral("Longitude")),
                    nm = head.indexOf(QStringLiteral("Name"));
    ASSERT_GE(lat, 0);
    ASSERT_GE(nm, 0);
    // Row 0 is the heading, so this is the third waypoint, the one past the date line. Splitting
    // at commas is enough because the fixture's names contain none, but the quotes remain and are
    // part of the expected name.
    const QStringList third = rows[3].trimmed().split(u',');
    EXPECT_NEAR(third[lat].toDouble(), 10, 1e-7) << type;
    EXPECT_NEAR(third[lon].toDouble(), -170, 1e-7) << type;
    EXPECT_EQ(third[nm], QStringLiteral("\"far\"")) << type;
    // With six decimals 32.5000001 is printed as 32.500000, and rounding can be off by up to 5e-7,
    // hence the slightly wider tolerance.
    const QStringList first = rows[1].trimmed().split(u',');
    // The table gives six decimals.
    EXPECT_NEAR(first[lat].toDouble(), 32.5000001, 5.1e-7) << type;
    EXPECT_NEAR(first[lon].toDouble(), -97.2500001, 5.1e-7) << type;
  }
}

TEST_F(CoordinateExport, ShapefileReadBackByShpdumpAndOurReader) {
  const QString path = dir.filePath(QStringLiteral("nodes.shp"));
  ASSERT_TRUE(ExportCoordinateShapefile(path));
  // Only the independent check depends on these tools; the import by our own reader below runs in
  // any case.
  if (haveTool("shpdump") && haveTool("dbfdump")) {
    const QString dump = run(QStringLiteral("shpdump"), {path});
    EXPECT_TRUE(dump.contains(QStringLiteral("MultiPointZ"))) << dump.toStdString();
    // One shape for each written intersection rather than for each point: a1 holds two points in
    // one shape, the linked pair gives one, and b2 one.
    EXPECT_EQ(dump.count(QStringLiteral("Shape:")), 3) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("190"))) << dump.toStdString();  // not normalised
    const QString table = run(QStringLiteral("dbfdump"), {dir.filePath(QStringLiteral("nodes.dbf"))});
    EXPECT_TRUE(table.contains(QStringLiteral("Intersection#101"))) << table.toStdString();
    EXPECT_TRUE(table.contains(QStringLiteral("Intersection#202"))) << table.toStdString();
    EXPECT_TRUE(table.contains(QStringLiteral("Intersection#102"))) << table.toStdString();
  }
  TGPSWaypointArray w;
  ASSERT_TRUE(ImportCoordinateShapefile(path, w));
  ASSERT_EQ(w.size(), 4u);
  // The reader flattens the shapes into single points, so both points of the first shape carry
  // 101.
  const int32_t ids[] = {101, 101, 102, 202};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(w[i].ID, ids[i]);
    // The measurement labels are not recovered from a shapefile; each point gets the same import
    // name.
    EXPECT_EQ(w[i].Name, QStringLiteral("Imported from Shape File"));
  }
  EXPECT_NEAR(Deg(w[2].Longitude), 190, 1e-9);
  // The height of a1's second measurement, which shows that heights stay with their own points
  // inside a multipoint shape.
  EXPECT_DOUBLE_EQ(w[1].Altitude, 181);
  EXPECT_TRUE(prompts.requests().isEmpty());
}

TEST_F(CoordinateExport, HostileShapefiles) {
  if (!haveTool("shpcreate") || !haveTool("dbfcreate") || !haveTool("shpadd") || !haveTool("dbfadd"))
    GTEST_SKIP() << "shapelib tools are not installed";
  const QString base = dir.filePath(QStringLiteral("short"));
  run(QStringLiteral("shpcreate"), {base, QStringLiteral("point")});
  for (const char* xy : {"-97 32", "-96 33", "-95 34"}) {
    QStringList args{base};
    // The tool expects x and y as separate arguments, longitude first.
    args << QString::fromLatin1(xy).split(u' ');
    run(QStringLiteral("shpadd"), args);
  }
  run(QStringLiteral("dbfcreate"), {base, QStringLiteral("-n"), QStringLiteral("NodeID"), QStringLiteral("11"), QStringLiteral("0")});
  run(QStringLiteral("dbfadd"), {base, QStringLiteral("7")});  // one record for three shapes
  TGPSWaypointArray w;
  ASSERT_TRUE(ImportCoordinateShapefile(base + QStringLiteral(".shp"), w));
  // The shapes decide how many waypoints there are. Those without a table record are kept with ID
  // 0.
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].ID, 7);
  EXPECT_EQ(w[1].ID, 0);
  EXPECT_EQ(w[2].ID, 0);

  // No table, a truncated main file, an empty one: a message each, no waypoint.
  QFile::remove(base + QStringLiteral(".dbf"));
  EXPECT_FALSE(ImportCoordinateShapefile(base + QStringLiteral(".shp"), w));
  // The array still held three waypoints from the import above, so a failed import must clear it.
  EXPECT_TRUE(w.empty());
  // This path does not exist at all, and it gives the same message as a missing table.
  EXPECT_FALSE(ImportCoordinateShapefile(dir.filePath(QStringLiteral("missing.shp")), w));
  const QString empty = dir.filePath(QStringLiteral("empty"));
  // Creates a shapefile with valid headers and no shapes, which has to be told apart from an
  // invalid one.
  run(QStringLiteral("shpcreate"), {empty, QStringLiteral("point")});
  run(QStringLiteral("dbfcreate"), {empty, QStringLiteral("-n"), QStringLiteral("NodeID"), QStringLiteral("11"), QStringLiteral("0")});
  EXPECT_FALSE(ImportCoordinateShapefile(empty + QStringLiteral(".shp"), w));
  const QStringList texts = prompts.texts();
  // One message per failed import, in the order of the calls; the successful import with the short
  // table added none.
  ASSERT_EQ(texts.size(), 3);
  EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Invalid shapefile.")));
  EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Invalid shapefile.")));
  EXPECT_TRUE(texts[2].startsWith(QStringLiteral("Empty shapefile.")));
}

TEST(CoordinateFilesWithoutDiagram, ImportsSayWhyAndWritersGiveNothing) {
  test::ResetDocumentAndSettings();
  test::ScriptedPrompts prompts;
  TGPSWaypointArray w;
  EXPECT_FALSE(ImportCoordinateText(QStringLiteral("32.5,-97"), w));
  EXPECT_FALSE(ImportCoordinateShapefile(QStringLiteral("/nonexistent.shp"), w));
  // Each import explains its refusal once. The coordinates in the first call are readable, so it
  // is the absence of a diagram that stops it.
  ASSERT_EQ(prompts.texts().size(), 2);
  EXPECT_TRUE(prompts.texts()[0].startsWith(QStringLiteral("To import geographic coordinates")));
  // Writers signal the same condition by an empty result, here an empty document and below a false
  // return.
  EXPECT_TRUE(WriteCoordinateLines(FKKml, QStringLiteral("x.kml")).isEmpty());
  EXPECT_FALSE(ExportCoordinateShapefile(QStringLiteral("/tmp/never.shp")));
}

}  // namespace wl

namespace wl {

TEST_F(CoordinateExport, AMalformedFileIsReportedAndWhatCameBeforeIsOffered) {
  const QString path = dir.filePath(QStringLiteral("cut.gpx"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/0\">\n"
          "<wpt lat=\"32.5\" lon=\"-97\"><name>a</name><desc>b</desc></wpt>\n<wpt lat=\"33\" lon=\"-96\"><name>cut");
  // Closing flushes the buffered bytes, which must be on disk before the import opens the file by
  // its path.
  f.close();
  TGPSWaypointArray w;
  // Success despite the damage: the one complete waypoint is delivered, and the message tells the
  // user about the rest.
  EXPECT_TRUE(ImportCoordinateFile(path, w));
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].Name, QStringLiteral("a"));
  const QStringList texts = prompts.texts();
  ASSERT_EQ(texts.size(), 1);
  EXPECT_TRUE(texts[0].contains(path)) << texts[0].toStdString();
  EXPECT_TRUE(texts[0].contains(QStringLiteral("line 4"))) << texts[0].toStdString();
  EXPECT_TRUE(texts[0].contains(QStringLiteral("The waypoint read before"))) << texts[0].toStdString();
}

}  // namespace wl
