// The plot's exports without its window: the file names of the save
// commands, and the instantaneous average of runs made from kinematics as
// tables, KML, GPX and shapefiles, read back by the tools other programs
// use (gpsbabel, shapelib's dumps).
#include "gps/plotexports.h"

#include "gps/gpstime.h"
#include "gps/kinematicrun.h"
#include "gps/triplogcollection.h"
#include "gps/triplogexchange.h"
#include "gps/tripplotmodel.h"
#include "gps/ttanddsettings.h"
#include "model/documentfixture.h"
#include "model/network.h"
#include "model/preferences.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>
#include <set>

namespace wl {
namespace {

using test::KinematicArtery;
using test::KinematicRun;

// Runs computed from kinematics go into the application's trip-log collection, a plot model
// averages them, and the tests compare the exported text or files with the model's own samples.
// SamplesOfPlotType gives the indices of the samples that one trip type reached; the type then
// picks the time and speed within each sample. A test adds its runs first and calls build
// afterwards, because the model is built from the logs gathered so far. With two types, tables and
// shapefiles get a file for each, while GPX and KML hold both in one file. Tests that need
// gpsbabel or shapelib skip themselves where the tools are missing.
constexpr double StartDay = 45500.25;  // a Saturday morning, UTC
constexpr double North = 0;
constexpr double DegreesPerRadian = 180 / std::numbers::pi;

TEST(PlotExportNames, WithDefaultExtensionAndPageNames) {
  struct Case {
    const char* chosen;
    const char* base;
    const char* expected;
  };
  // A dot that belongs to the base name does not start an extension: with base Riverside.v2 the
  // name /data/Riverside.v2 still gets .png, while with base Riverside the name /data/plot.v2
  // keeps .v2 as its extension. Dots in folder names do not count, an extension present keeps its
  // case, and a trailing dot is completed instead of doubled.
  for (const Case& k : std::vector<Case>{{"plot", "", "plot.png"},
                                         {"/data/plot", "Riverside", "/data/plot.png"},
                                         {"/data/Riverside.v2", "Riverside.v2", "/data/Riverside.v2.png"},
                                         {"/data/Riverside.v2 run", "Riverside.v2", "/data/Riverside.v2 run.png"},
                                         {"/data/plot.PNG", "Riverside", "/data/plot.PNG"},
                                         {"/data/plot.v2", "Riverside", "/data/plot.v2"},
                                         {"/data.d/plot", "", "/data.d/plot.png"},
                                         {"/data/plot.", "", "/data/plot.png"}})
    EXPECT_EQ(WithDefaultExtension(QString::fromLatin1(k.chosen), QStringLiteral("png"), QString::fromLatin1(k.base)),
              QString::fromLatin1(k.expected))
        << k.chosen;
  // Pages count from 0 but the names from 1, padded with blanks to three places: page 0 gives "p
  // 1" and page 99 gives "p100", so the names sort in page order.
  for (int page = 0; page < 3; ++page)
    EXPECT_EQ(PlotPageFileName(QStringLiteral("/data/plot.png"), page),
              QStringLiteral("/data/plot p  %1.png").arg(page + 1));
  EXPECT_EQ(PlotPageFileName(QStringLiteral("/data/plot.png"), 99), QStringLiteral("/data/plot p100.png"));
  // Without an extension the page number goes at the end; the dot in the folder data.d must not be
  // mistaken for one.
  EXPECT_EQ(PlotPageFileName(QStringLiteral("/data.d/plot"), 0), QStringLiteral("/data.d/plot p  1"));
  EXPECT_EQ(InsertBeforeExtension(QStringLiteral("avg.TSV"), QStringLiteral(" Before")), QStringLiteral("avg Before.TSV"));
}

// Holds what one test needs: an artery, the model built over it and a temporary folder for the
// files. The logs live in the application-wide collection instead, so they would reach the next
// test if TearDown did not delete them.
class PlotExportsTest : public test::DocumentTest {
protected:
  void SetUp() override {
    test::DocumentTest::SetUp();
    artery = std::make_unique<KinematicArtery>();
  }
  void TearDown() override {
    // Users go before what they use: the model was built over the logs and the diagram, and the
    // logs are assigned to the diagram that the artery provides.
    model.reset();
    TripLogs().DeleteAllTripLogs();
    artery.reset();
    test::DocumentTest::TearDown();
  }
  // Lays the artery out northward instead of eastward.
  void turnArteryNorth() {
    // The distances in East are reused as distances north of the frame's origin, and the longitude
    // is held constant, so the intersections keep their spacing on a line running due north.
    for (size_t i = 0; i < artery->Nodes.size(); ++i) {
      GPSPositionMeasurement& m = artery->Nodes[i]->Parameters().Measurements.front();
      m.Latitude = artery->Frame.Latitude + artery->Frame.dLatitude(artery->East[i]);
      m.Longitude = artery->Frame.Longitude;
    }
    // The orientation has to agree with the new positions, as the runs are matched to the arterial
    // by direction.
    artery->Diagram->ArterialParms().Orientation = ORNorth;
  }
  // Samples a run, labels it and hands it to the collection, which takes ownership; the pointer
  // returned and the one kept in logs are only borrowed. startSeconds counts from StartDay, so
  // runs of one test can be set apart in time.
  TTripLog* addRun(const KinematicRun& run, int type, double startSeconds, const char* name, double altitude = 0) {
    // Dates are in days, so the seconds are divided down: a start of 600 becomes 600 / 86400,
    // about 0.0069 of a day after StartDay.
    auto made = run.sample(artery->Frame, 1.0, StartDay + startSeconds / SecondsPerDay, StartDay, name);
    made->Header.TripType = uint8_t(type);
    made->Header.RefAltitude = altitude;
    TTripLog* log = TripLogs().Add(std::move(made));
    log->AssignToDiagram(*artery->Diagram);
    logs.push_back(log);
    return log;
  }
  // Replaces the model with one built from the runs in logs, with the instantaneous average
  // switched on. The assertion below ends only this helper when it fails; the calling test goes
  // on.
  void build(int direction = 0) {
    model = std::make_unique<TTripPlotModel>(artery->Diagram, direction);
    TTripPlotModel::Includes includes;
    includes.AverageInstantaneous = true;
    model->Build(logs, includes, false, StartDay);
    ASSERT_TRUE(prompts.requests().isEmpty()) << "no distance warnings for runs made from kinematics";
  }
  // Before runs at 30 and 40 mph along the whole artery, an After run that
  // ends between the second and the third intersection.
  void beforeAndAfter() {
    // The run starts 300 feet before the artery's origin and covers 5100 feet, ending at 4800. At
    // 30 mph, or 44 feet a second, that takes about 116 seconds; the 40 mph run needs about 87.
    addRun(KinematicRun(-300, 0, 30).cruiseFeet(5100), TTBefore, 0, "Before 30");
    addRun(KinematicRun(-300, 0, 40).cruiseFeet(5100), TTBefore, 600, "Before 40");
    // Ends at -300 + 2700 = 2400 feet, and starts seven days after the first Before run. The short
    // length is what gives the two types different sample counts.
    addRun(KinematicRun(-300, 0, 35).cruiseFeet(2700), TTAfter, 86400 * 7, "After 35");
    build();
  }
  // A file that cannot be opened gives an empty string, the same as an empty file, so callers
  // notice it through their comparisons or line counts.
  static QString read(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  // A tool's standard output; empty when it could not run.
  static QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // waitForFinished also returns false when the program never started or is still running after
    // 30 seconds, so each of these cases ends in the same empty result as a failing exit code.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
  }
  std::unique_ptr<KinematicArtery> artery;
  // Borrowed from TripLogs(); the pointers dangle once the collection is emptied, so a test that
  // does so midway has to clear this list too.
  std::vector<TTripLog*> logs;
  std::unique_ptr<TTripPlotModel> model;
  // Records the messages the code under test would show, so a test can check that there were none
  // or inspect the one expected.
  test::ScriptedPrompts prompts;
  QTemporaryDir dir;
};

TEST_F(PlotExportsTest, TheDefaultNameIsTheDocumentsWithoutExtension) {
  // The name has two dots on purpose: only the last part, .Dgm, is dropped, and .v2 stays in the
  // name.
  DiagramFileName() = QStringLiteral("/work/plans/Riverside.v2.Dgm");
  EXPECT_EQ(PlotDefaultBaseName(), QStringLiteral("Riverside.v2"));
  EXPECT_EQ(PlotDefaultFileName(), QStringLiteral("/work/plans/Riverside.v2"));
  // A document never saved has no name, and then none is proposed.
  DiagramFileName().clear();
  EXPECT_EQ(PlotDefaultFileName(), QString());
}

TEST_F(PlotExportsTest, EachTypesTableHoldsOnlyTheSamplesItsRunsReached) {
  beforeAndAfter();
  ASSERT_EQ(AveragedPlotTypes(*model), (std::vector<int>{TTBefore, TTAfter}));
  // The samples are shared by the types, so the After run's early end shows up as fewer indices
  // for its type, not as a shorter list in the model.
  const std::vector<int> before = SamplesOfPlotType(*model, TTBefore), after = SamplesOfPlotType(*model, TTAfter);
  ASSERT_GT(after.size(), 10u);
  ASSERT_GT(before.size(), after.size() + 10) << "the After run ends early";

  QStringList written;
  // With two types present, the type's name is put before the extension, which keeps its upper
  // case, and the name chosen is itself not written.
  ASSERT_TRUE(SaveInstantaneousAverage(*model, dir.filePath(QStringLiteral("average.TSV")), &written));
  EXPECT_EQ(written, (QStringList{dir.filePath(QStringLiteral("average Before.TSV")),
                                  dir.filePath(QStringLiteral("average After.TSV"))}));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("average.TSV"))));
  for (const auto& [type, samples] : {std::pair{int(TTBefore), before}, std::pair{int(TTAfter), after}}) {
    // The order of written follows that of AveragedPlotTypes: Before first, then After.
    const QString file = written[type == TTBefore ? 0 : 1];
    const QStringList lines = read(file).split(QStringLiteral("\r\n"));
    const QStringList title = model->Title().split(QLatin1Char('\n'));
    // Splitting the empty text of an unreadable file gives a single element, so this stops the
    // test before the fixed indices below run past the end.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], QLatin1Char('"') + title[0] + QLatin1Char('"'));
    EXPECT_EQ(lines[1], QStringLiteral("* \"Instantaneous Average over %1-type Trip Logs\"").arg(model->TypeName(type)));
    // The line about the average follows the first title line, so the remaining title lines push
    // the column header down: a title of one line puts it at index 2, a title of three at index 4.
    const int header = 2 + int(title.size()) - 1;
    EXPECT_EQ(lines[header], QStringLiteral("\"Time (seconds)\"\t\"East Longitude (degrees)\"\t\"North Latitude "
                                            "(degrees)\"\t\"Altitude (feet)\"\t\"Distance (feet)\"\t\"Speed "
                                            "(miles/hour)\""));
    // One line per sample of the type, then the empty line and the file's end.
    ASSERT_EQ(lines.size(), header + 1 + qsizetype(samples.size()) + 2) << file.toStdString();
    EXPECT_TRUE(lines[lines.size() - 2].isEmpty());
    // Row k belongs to sample samples[k], not to sample k, since the table leaves out samples the
    // type did not reach.
    for (size_t k = 0; k < samples.size(); ++k) {
      const TPlotAverageSample& s = model->Samples()[size_t(samples[k])];
      const QStringList cells = lines[header + 1 + qsizetype(k)].split(QLatin1Char('\t'));
      ASSERT_EQ(cells.size(), 6);
      // Both sides are formatted text, so the number of decimals is checked along with the value:
      // two for time, one for feet, three for speed.
      EXPECT_EQ(cells[0], QString::asprintf("%.2f", double(s.Time[size_t(type)])));
      EXPECT_EQ(cells[4], QString::asprintf("%.1f", double(s.Distance)));
      EXPECT_EQ(cells[5], QString::asprintf("%.3f", double(s.Speed[size_t(type)])));
      // The slowest run goes 30 mph, so a value under 29 could only come from a sample without
      // data for this type.
      EXPECT_GT(cells[5].toDouble(), 29.0) << "a type never shows the 0 of a sample it did not reach";
    }
  }
}

TEST_F(PlotExportsTest, MilesGiveFourDecimals) {
  // Set before the model is built, so that model and table both work in miles. A single decimal
  // would round to steps of 528 feet here; four decimals bring that down to about half a foot.
  UnitPrefs.DistanceUnit = 2;
  beforeAndAfter();
  const QStringList lines = InstantaneousAverageTable(*model, TTBefore);
  // The columns in order are time, longitude, latitude, altitude, distance and speed. Title and
  // header lines begin with a quote or an asterisk and cannot match, so the matches count the
  // sample lines alone.
  const QRegularExpression sample(QStringLiteral("^[0-9.]+\t-?[0-9]+\\.[0-9]{10}\t-?[0-9]+\\.[0-9]{10}\t-?[0-9]+\\.[0-9]{2}"
                                                 "\t[0-9]+\\.[0-9]{4}\t[0-9]+\\.[0-9]{3}$"));
  int samples = 0;
  for (const QString& line : lines) samples += sample.match(line).hasMatch() ? 1 : 0;
  EXPECT_EQ(samples, int(SamplesOfPlotType(*model, TTBefore).size()));
  EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("\"Distance (miles)\"")));
}

TEST_F(PlotExportsTest, ASampleBelowTheStartSpeedIsClassZeroWhateverItsShareOfDesignSpeed) {
  // Two full-length runs at 30 and 40 mph average to 35 all along, so a single class is expected
  // for the whole line.
  addRun(KinematicRun(-300, 0, 30).cruiseFeet(5100), TTNeither, 0, "30 mph");
  addRun(KinematicRun(-300, 0, 40).cruiseFeet(5100), TTNeither, 600, "40 mph");
  build();
  TTandDSettings& settings = TTandDSettingsOfApplication();
  // Makes the KML anew on each call, so a changed start speed takes effect without rebuilding the
  // model. The set drops repeats: one element means that the points share one class.
  auto classes = [this] {
    const QString kml = InstantaneousAverageKml(*model, dir.filePath(QStringLiteral("average.kml")));
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("#Speed(\\d)Dot</styleUrl>")).globalMatch(kml);
    std::set<int> found;
    while (it.hasNext()) found.insert(it.next().captured(1).toInt());
    return found;
  };
  // 35 mph on a 30-mph design speed: the fastest class...
  settings.Options.StartSpeed = 15;
  EXPECT_EQ(classes(), (std::set<int>{3}));
  // ...unless the start speed threshold lies above it.
  settings.Options.StartSpeed = 36;
  EXPECT_EQ(classes(), (std::set<int>{0}));
}

TEST_F(PlotExportsTest, KmlAndGpxReadBackByGpsbabel) {
  const QString gpsbabel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
  if (gpsbabel.isEmpty()) GTEST_SKIP() << "gpsbabel is not installed";
  // The name carries the characters XML reserves, so both files have to escape it to be readable
  // at all.
  addRun(KinematicRun(-300, 0, 30).cruiseFeet(5100), TTNeither, 0, "Neither <30> & \"co\"");
  addRun(KinematicRun(-300, 0, 40).cruiseFeet(5100), TTNeither, 600, "Neither 40");
  addRun(KinematicRun(-300, 0, 35).cruiseFeet(5100), TTAfter, 3600, "After 35");
  addRun(KinematicRun(-300, 0, 25).cruiseFeet(5100), TTAfter, 4200, "After 25");
  build();
  QStringList written;
  ASSERT_TRUE(SaveInstantaneousAverage(*model, dir.filePath(QStringLiteral("average.gpx")), &written));
  // The second call appends to written instead of replacing it, and the .KML chosen is written as
  // .kml. Both types share each file, so no type name is inserted.
  ASSERT_TRUE(SaveInstantaneousAverage(*model, dir.filePath(QStringLiteral("average.KML")), &written));
  ASSERT_EQ(written, (QStringList{dir.filePath(QStringLiteral("average.gpx")), dir.filePath(QStringLiteral("average.kml"))}));

  // The samples as gpsbabel's table should list them: both types, in order.
  struct Expected {
    double latitude, longitude;
    QDateTime time;
    // Marks where a type's samples stop, because the time spans must not run on into the next
    // type.
    bool lastOfType;
  };
  std::vector<Expected> expected;
  for (int type : {int(TTNeither), int(TTAfter)}) {
    const TPlotSeriesAverageSummary& summary = model->Averages()[size_t(type)];
    for (int k : SamplesOfPlotType(*model, type)) {
      const TPlotAverageSample& s = model->Samples()[size_t(k)];
      // The model stores positions as offsets in radians from its reference point; the sum is
      // turned into degrees, the unit of both formats. Times are seconds after the average start
      // of the type.
      expected.push_back({(model->ReferenceLatitude() + double(s.Latitude)) * DegreesPerRadian,
                          (model->ReferenceLongitude() + double(s.Longitude)) * DegreesPerRadian,
                          DateTimeToQDateTime(summary.AverageStart + double(s.Time[size_t(type)]) / SecondsPerDay, Qt::UTC),
                          false});
    }
    // Needs at least one sample for the type. It also keeps the lookup of the following entry
    // further down within range, since the final entry is always marked.
    expected.back().lastOfType = true;
  }
  // gpsbabel's own table of the points read, with more decimals than its
  // unicsv form gives.
  const QString style = dir.filePath(QStringLiteral("points.style"));
  {
    // The inner block closes the style file, and so flushes it, before gpsbabel opens it. Nine
    // decimals are finer than the tolerance of 1e-7 degrees, about a centimetre of latitude.
    QFile out(style);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("FIELD_DELIMITER COMMA\nRECORD_DELIMITER NEWLINE\nBADCHARS COMMA\n"
              "OFIELD LAT_DECIMAL, \"\", \"%.9f\"\nOFIELD LON_DECIMAL, \"\", \"%.9f\"\n"
              "OFIELD GMT_TIME, \"\", \"%Y-%m-%dT%H:%M:%SZ\"\n");
  }
  for (const char* format : {"gpx", "kml"}) {
    const QString csv = dir.filePath(QStringLiteral("read-%1.csv").arg(QLatin1String(format)));
    // Asking for waypoints and tracks together lets one command serve both formats. The result
    // goes to a file, so a failed run is noticed by the row count below.
    run(gpsbabel, {QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("-i"), QString::fromLatin1(format),
                   QStringLiteral("-f"), written[format[0] == 'g' ? 0 : 1], QStringLiteral("-o"),
                   QStringLiteral("xcsv,style=") + style, QStringLiteral("-F"), csv});
    const QStringList rows = read(csv).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), qsizetype(expected.size())) << format;
    for (size_t i = 0; i < expected.size(); ++i) {
      const QStringList cells = rows[qsizetype(i)].trimmed().split(QLatin1Char(','));
      ASSERT_EQ(cells.size(), 3) << format << " " << i;
      EXPECT_NEAR(cells[0].toDouble(), expected[i].latitude, 1e-7) << format << " " << i;
      EXPECT_NEAR(cells[1].toDouble(), expected[i].longitude, 1e-7) << format << " " << i;
      // gpsbabel reads no time spans of placemarks: those follow below.
      if (format[0] == 'g')
        EXPECT_EQ(cells[2], expected[i].time.toString(QStringLiteral("yyyy-MM-ddThh:mm:ssZ"))) << format << " " << i;
    }
  }
  {
    const QString kml = read(written[1]);
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("<TimeSpan><begin>([^<]+)</begin><end>([^<]+)</end></TimeSpan>")).globalMatch(kml);
    // Counts the spans that matched. If the KML has fewer spans than there are samples, the loop
    // ends early and the count falls short of expected.size().
    size_t i = 0;
    for (; it.hasNext() && i < expected.size(); ++i) {
      const QRegularExpressionMatch m = it.next();
      EXPECT_EQ(m.captured(1), expected[i].time.toString(QStringLiteral("yyyy-MM-ddThh:mm:ssZ"))) << i;
      // The end is the next sample's time, of the same type; the last one's
      // two seconds later.
      const QDateTime end = expected[i].lastOfType ? expected[i].time.addSecs(2) : expected[i + 1].time;
      EXPECT_EQ(m.captured(2), end.toString(QStringLiteral("yyyy-MM-ddThh:mm:ssZ"))) << i;
    }
    EXPECT_EQ(i, expected.size());
  }
  // Names from files are written as XML text.
  const QString kml = read(written[1]);
  EXPECT_TRUE(kml.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=")));
  EXPECT_TRUE(kml.contains(QStringLiteral("<Document> <name>average.kml</name>")));
  EXPECT_TRUE(kml.contains(QStringLiteral("  <Folder> <name>average Instantaneus Average After</name>\n")));
  EXPECT_TRUE(kml.contains(QStringLiteral("Neither &lt;30&gt; &amp; &quot;co&quot;")));
  const QString gpx = read(written[0]);
  // indexOf gives -1 for a missing name, so the comparison below also fails when either track is
  // absent.
  const qsizetype neither = gpx.indexOf(QStringLiteral("<name>Instantaneous Average Neither</name>"));
  const qsizetype after = gpx.indexOf(QStringLiteral("<name>Instantaneous Average After</name>"));
  EXPECT_TRUE(neither > 0 && after > neither) << "a track per type, in type order";
}

TEST_F(PlotExportsTest, GpxCoursesFollowTheSamplesCompassDirection) {
  struct Case {
    bool northward;
    double course;
  };
  for (const Case& k : {Case{false, 90.0}, Case{true, 0.0}}) {
    // The logs are deleted before their artery is replaced, and the list of pointers to them is
    // cleared with them.
    TripLogs().DeleteAllTripLogs();
    logs.clear();
    artery = std::make_unique<KinematicArtery>();
    // Headings are radians clockwise from north: a quarter turn is east.
    double heading = std::numbers::pi / 2;
    if (k.northward) {
      turnArteryNorth();
      heading = North;
    }
    // KinematicRun's first two numbers are east and north feet.
    const double e = k.northward ? 0 : -300, n = k.northward ? -300 : 0;
    addRun(KinematicRun(e, n, 30, heading).cruiseFeet(5100), TTNeither, 0, "one");
    addRun(KinematicRun(e, n, 40, heading).cruiseFeet(5100), TTNeither, 600, "two");
    build();
    ASSERT_FALSE(SamplesOfPlotType(*model, TTNeither).empty()) << k.northward;
    const QString gpx = InstantaneousAverageGpx(*model);
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("<course>([0-9.]+)</course>")).globalMatch(gpx);
    int courses = 0;
    while (it.hasNext()) {
      const double course = it.next().captured(1).toDouble();
      ++courses;
      // 360 itself is excluded. The difference below is measured around the circle: 359.9 against
      // 0 gives the smaller of 359.9 and 0.1, which is within 0.15.
      EXPECT_TRUE(course >= 0 && course < 360);
      // Due north may come out a hair west of north, folded to 359.9.
      EXPECT_LT(std::min(std::fabs(course - k.course), 360 - std::fabs(course - k.course)), 0.15)
          << k.northward << " " << course;
    }
    // One course for each sample; this also fails if the pattern found nothing and the loop
    // checked nothing.
    EXPECT_EQ(courses, int(SamplesOfPlotType(*model, TTNeither).size()));
  }
  // Covers values below zero, more than a full turn, and those that only rounding would carry to
  // 360.
  for (double d : {-0.04, 359.96, 360.0, 720.5, -90.0})
    EXPECT_TRUE(GpxCourse(d) >= 0 && GpxCourse(d) < 360) << d;
  // At one decimal 359.96 rounds to 360.0, which has to come back as 0.
  EXPECT_EQ(GpxCourse(359.96), 0.0);
  EXPECT_EQ(GpxCourse(-90.0), 270.0);
}

TEST_F(PlotExportsTest, ShapefilesPerTypeReadByShapelibsDumps) {
  const QString shpdump = QStandardPaths::findExecutable(QStringLiteral("shpdump"));
  const QString dbfdump = QStandardPaths::findExecutable(QStringLiteral("dbfdump"));
  if (shpdump.isEmpty() || dbfdump.isEmpty()) GTEST_SKIP() << "shapelib's tools are not installed";
  // The altitude of 100 is in metres and has to come out as about 328.08 feet in the z of each
  // point.
  addRun(KinematicRun(-300, 0, 30).cruiseFeet(5100), TTBefore, 0, "Before 30", 100.0);
  addRun(KinematicRun(-300, 0, 40).cruiseFeet(5100), TTBefore, 600, "Before 40", 100.0);
  addRun(KinematicRun(-300, 0, 35).cruiseFeet(5100), TTAfter, 3600, "After 35", 100.0);
  build();
  QStringList written;
  ASSERT_TRUE(SaveInstantaneousAverage(*model, dir.filePath(QStringLiteral("average.shp")), &written));
  ASSERT_EQ(written, (QStringList{dir.filePath(QStringLiteral("average Before.shp")),
                                  dir.filePath(QStringLiteral("average After.shp"))}));
  for (const QString& shp : written) {
    const QString shapes = run(shpdump, {shp});
    EXPECT_TRUE(shapes.contains(QStringLiteral("Shapefile Type: PointZ"))) << shapes.left(300).toStdString();
    const int type = shp.contains(QStringLiteral("Before")) ? TTBefore : TTAfter;
    const std::vector<int> samples = SamplesOfPlotType(*model, type);
    // Each sample is a shape of its own with one vertex, not a vertex of a line.
    EXPECT_EQ(shapes.count(QStringLiteral("(PointZ)  nVertices=1")), qsizetype(samples.size()));
    // z: 100 m above the ellipsoid, in feet.
    const QRegularExpression point(QStringLiteral("\\(\\s*(-?[0-9.]+),\\s*(-?[0-9.]+),\\s*(-?[0-9.]+)"));
    const QRegularExpressionMatch first = point.match(shapes.mid(shapes.indexOf(QStringLiteral("Shape:0"))));
    ASSERT_TRUE(first.hasMatch());
    EXPECT_NEAR(first.captured(3).toDouble(), 100 / 0.3048, 0.01);
    const TPlotAverageSample& s = model->Samples()[size_t(samples.front())];
    // x is the longitude and y the latitude, in degrees.
    EXPECT_NEAR(first.captured(1).toDouble(), (model->ReferenceLongitude() + double(s.Longitude)) * DegreesPerRadian, 1e-7);
    EXPECT_NEAR(first.captured(2).toDouble(), (model->ReferenceLatitude() + double(s.Latitude)) * DegreesPerRadian, 1e-7);

    // The attributes are in a .dbf of the same base name, one record per shape in the same order.
    QString dbf = shp;
    dbf.replace(QStringLiteral(".shp"), QStringLiteral(".dbf"));
    const QStringList table = run(dbfdump, {dbf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(table.size(), qsizetype(samples.size()) + 1);
    // Column names are cut short because a dBase field name holds at most ten characters.
    // simplified() folds the padding of the fixed-width columns so that they can be split at
    // blanks.
    EXPECT_EQ(table[0].simplified(), QStringLiteral("Time_sec Speed_mph DesgnSpeed %DsgnSpeed Dstnce_ft"));
    const QStringList cells = table[1].simplified().split(QLatin1Char(' '));
    ASSERT_EQ(cells.size(), 5);
    EXPECT_NEAR(cells[0].toDouble(), double(s.Time[size_t(type)]), 1e-3);
    EXPECT_NEAR(cells[1].toDouble(), double(s.Speed[size_t(type)]), 1e-3);
    EXPECT_NEAR(cells[2].toDouble(), 30.0, 1e-3) << "the artery's design speed";
    // A percentage: 35 mph on a design speed of 30 gives about 116.67.
    EXPECT_NEAR(cells[3].toDouble(), double(s.Speed[size_t(type)]) * 100 / 30.0, 1e-3);
    EXPECT_NEAR(cells[4].toDouble(), double(s.Distance), 0.01);
  }
}

TEST_F(PlotExportsTest, APlotTableFileHoldsTheTable) {
  beforeAndAfter();
  const QString file = dir.filePath(QStringLiteral("plot.TSV"));
  ASSERT_TRUE(SavePlotTable(*model, file));
  // Each line ends in CR LF, the last one included.
  EXPECT_EQ(read(file), model->BuildPlotTable().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
  // A folder that is not there: the message, and no file.
  EXPECT_FALSE(SavePlotTable(*model, dir.filePath(QStringLiteral("missing/plot.TSV"))));
  // The failed save is the only thing reported; the successful one before it asked nothing.
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].kind, PromptKind::Error);
}

}  // namespace
}  // namespace wl
