// GPX and KML tracks read into new trip logs: one log per track, document
// and further folder, the names, the reference position and the offsets,
// headings folded, KML speed units, the times, the invalid-point warning,
// logs without a start time dropped, and one undo step per import.
#include "gps/trackimport.h"

#include "editing/recordingtest.h"
#include "gps/gpstime.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "gps/triplogexchange.h"
#include "gps/triplogtestsupport.h"
#include "gps/kinematicrun.h"
#include "gps/tripplotmodel.h"
#include "platform/installslots.h"
#include "platform/progress.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace wl {
namespace {

// The tests write degrees, while trip logs hold radians.
constexpr double Rad = std::numbers::pi / 180;

// The namespace matters: a gpx root with another one imports nothing, as a later test shows.
QString gpx(const QString& body) {
  return QStringLiteral("<?xml version=\"1.0\"?>\n<gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\">\n") +
         body + QStringLiteral("</gpx>\n");
}

QString kml(const QString& body) {
  return QStringLiteral("<?xml version=\"1.0\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n") + body +
         QStringLiteral("</kml>\n");
}

// Six decimals round by at most 5e-7 degrees, about 9e-9 radians, which is well inside the 1e-7
// tolerance used for offsets. Time and extra are filled in by one arg call, so a percent sign in
// the time could not be taken for a place marker.
QString trkpt(double lat, double lon, const QString& time, const QString& extra = {}) {
  return QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\"><time>%3</time>%4</trkpt>\n")
      .arg(lat, 0, 'f', 6)
      .arg(lon, 0, 'f', 6)
      .arg(time, extra);
}

QString placemark(const QString& inner) { return QStringLiteral("<Placemark>") + inner + QStringLiteral("</Placemark>\n"); }

// A point holds its time as a fraction of a day since the log's start, in single precision. This
// gives seconds back, which is why the comparisons allow a small error.
double seconds(const TTripLogPoint& p) { return double(p.Time) * SecondsPerDay; }

class TrackImportTest : public test::RecordingDocumentTest {
protected:
  // Assert the count before calling this, as the pointer is dereferenced at once.
  TTripLog& log(int i) { return *TripLogs().TripLogAt(i); }
};

TEST(ParseISODateTime, ReadsUtcTimesAndGivesZeroForOtherForms) {
  TDateTime expected = 0;
  ASSERT_TRUE(TryEncodeDateTime(2024, 7, 1, 8, 30, 15, 0, expected));
  EXPECT_DOUBLE_EQ(ParseISODateTime(QStringLiteral("2024-07-01T08:30:15Z")), expected);
  // The tolerance of 1e-9 days is about 0.09 milliseconds, far less than the quarter second under
  // test.
  EXPECT_NEAR(ParseISODateTime(QStringLiteral("2024-07-01T08:30:15.25Z")), expected + 0.25 / SecondsPerDay, 1e-9);
  // An offset such as +02:00 is not converted but gives 0, like a missing time, a space in place
  // of the T, a month 13, a second 61 or a sign inside the hour. Zero is the value the import
  // takes for "no time".
  for (const char* text : {"2024-07-01T08:30:15+02:00", "2024-07-01", "2024-07-01 08:30:15Z", "2024-13-01T08:30:15Z",
                           "2024-07-01T08:30:61Z", "x", "", "2024-07-01T+8:30:15Z", "2024-07-01TZ"})
    EXPECT_EQ(ParseISODateTime(QString::fromLatin1(text)), 0.0) << text;
}

TEST_F(TrackImportTest, TwoTracksGiveTwoNamedLogsWithOffsetsFromTheFirstPoint) {
  // A log that is already there shows that imports are appended and that undo leaves older logs
  // alone. It also shifts the number in the generated name.
  TripLogs().Add(test::sampleTripLog(3, "existing"));
  // The first track has two segments and a speed that is not a number. The second has no name, no
  // elevation and courses far beyond a full turn.
  const QString text = gpx(QStringLiteral("<trk><name>morning</name><desc>east &amp; back</desc><trkseg>") +
                           trkpt(38.9, -77.4, QStringLiteral("2024-07-01T08:00:00Z"),
                                 QStringLiteral("<ele>100</ele><course>370</course><speed>12.5</speed>")) +
                           QStringLiteral("</trkseg><trkseg>") +
                           trkpt(38.901, -77.401, QStringLiteral("2024-07-01T08:00:05Z"),
                                 QStringLiteral("<ele>104</ele><course>190</course><speed>x</speed>")) +
                           QStringLiteral("</trkseg></trk>\n<trk><trkseg>") +
                           trkpt(38.8, -77.3, QStringLiteral("2024-07-01T09:00:00Z"),
                                 QStringLiteral("<course>540</course><speed>1</speed>")) +
                           trkpt(38.81, -77.31, QStringLiteral("2024-07-01T09:00:10Z"),
                                 QStringLiteral("<course>3600000000000040</course><speed>1</speed>")) +
                           QStringLiteral("</trkseg></trk>\n"));
  // The result is the number of logs added, not the number of points or segments.
  EXPECT_EQ(ImportTrackText(text), 2);
  ASSERT_EQ(TripLogs().Count(), 3);
  // The unreadable speed "x" is passed over without a prompt.
  EXPECT_TRUE(prompts.requests().isEmpty());
  const TTripLog& a = log(1);
  EXPECT_EQ(a.Header.Name.toQString(), QStringLiteral("morning"));
  EXPECT_EQ(a.Note, QStringLiteral("east & back"));
  EXPECT_EQ(a.Header.Origin, TOGPXUnverifiable);
  EXPECT_EQ(a.SignatureState, DSUnsigned);
  // The first point becomes the reference position, and the points themselves hold differences
  // from it.
  EXPECT_NEAR(a.Header.RefLatitude, 38.9 * Rad, 1e-12);
  EXPECT_NEAR(a.Header.RefLongitude, -77.4 * Rad, 1e-12);
  EXPECT_DOUBLE_EQ(a.Header.RefAltitude, 100);
  ASSERT_EQ(a.Points.size(), 2u) << "both segments go into one log";
  // 370 - 360 = 10.
  EXPECT_NEAR(a.Points[0].Heading, 10 * Rad, 1e-6);
  // 190 lies past half a turn and becomes 190 - 360 = -170, so headings run from just above -180
  // up to and including 180.
  EXPECT_NEAR(a.Points[1].Heading, -170 * Rad, 1e-6);
  EXPECT_NEAR(log(2).Points[0].Heading, 180 * Rad, 1e-6) << "540 is half a turn, not -180";
  // The course is 360 times 1e13 plus 40. It is below 2 to the power 53, so a double holds it
  // exactly and the remainder is a clean 40.
  EXPECT_NEAR(log(2).Points[1].Heading, 40 * Rad, 1e-6) << "a huge course folds in one step";
  EXPECT_FLOAT_EQ(a.Points[0].Speed, 12.5f);
  // 38.901 - 38.9 leaves 0.001 degrees.
  EXPECT_NEAR(a.Points[1].Latitude, 0.001 * Rad, 1e-7);
  EXPECT_NEAR(a.Points[1].Longitude, -0.001 * Rad, 1e-7);
  // Altitude is relative as well: 104 - 100 = 4.
  EXPECT_FLOAT_EQ(a.Points[1].Altitude, 4.0f);
  EXPECT_NEAR(seconds(a.Points[1]), 5, 1e-3);
  // No name element: the number of logs after it was added.
  EXPECT_EQ(log(2).Header.Name.toQString(), QStringLiteral("Imported #3"));
  EXPECT_EQ(log(2).Points.size(), 2u);

  ASSERT_EQ(list.Count(), 1) << "one step for the whole import";
  // The single step takes both imported logs away together. The log added directly at the start
  // left no step of its own.
  list.Undo();
  ASSERT_EQ(TripLogs().Count(), 1);
  EXPECT_EQ(log(0).Header.Name.toQString(), QStringLiteral("existing"));
}

TEST_F(TrackImportTest, TheFirstPointsTimeDecidesWhetherATrackIsKept) {
  struct Case {
    const char* firstTime;
    int kept;
  };
  // "+00:00" names the same instant as "Z", yet it reads as 0 and the track is dropped.
  for (const Case& k : {Case{"2024-07-01T08:00:00Z", 1}, Case{"2024-07-01T08:00:00+00:00", 0},
                        Case{"2024-07-01", 0}, Case{"", 0}}) {
    // Logs and undo steps are both cleared, so each case starts with one log and an empty list and
    // the counts below need no carrying over.
    TripLogs().DeleteAllTripLogs();
    list.Clear();
    TripLogs().Add(test::sampleTripLog(3, "existing"));
    // The second point has a good time in each case, so the outcome hangs on the first point
    // alone.
    const QString text = gpx(QStringLiteral("<trk><name>t</name><trkseg>") +
                             trkpt(38.9, -77.4, QString::fromLatin1(k.firstTime)) +
                             trkpt(38.91, -77.41, QStringLiteral("2024-07-01T08:00:05Z")) +
                             QStringLiteral("</trkseg></trk>"));
    EXPECT_EQ(ImportTrackText(text), k.kept) << k.firstTime;
    EXPECT_EQ(TripLogs().Count(), 1 + k.kept) << k.firstTime;
    EXPECT_EQ(list.Count(), k.kept) << "a dropped track leaves no step: " << k.firstTime;
    // For a dropped track the list is empty and this undo must change nothing; for a kept one it
    // removes the import.
    list.Undo();
    ASSERT_EQ(TripLogs().Count(), 1) << k.firstTime;
    EXPECT_EQ(log(0).Header.Name.toQString(), QStringLiteral("existing")) << k.firstTime;
  }
}

TEST_F(TrackImportTest, PointsWhoseTimeDoesNotIncreaseAreReportedOnce) {
  // 0, 5, 5 s: one invalid point; the last offset is not 0, so the finish
  // removes none (the log's own clean-up drops the repeated reading).
  const QString text = gpx(QStringLiteral("<trk><trkseg>") + trkpt(38.9, -77.4, QStringLiteral("2024-07-01T08:00:00Z")) +
                           trkpt(38.91, -77.41, QStringLiteral("2024-07-01T08:00:05Z")) +
                           trkpt(38.92, -77.42, QStringLiteral("2024-07-01T08:00:05Z")) +
                           QStringLiteral("</trkseg></trk>"));
  EXPECT_EQ(ImportTrackText(text), 1);
  // The track is kept although one of its points is counted as invalid; the user gets a single
  // warning.
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].kind, PromptKind::Warning);
  EXPECT_EQ(prompts.requests()[0].text,
            QStringLiteral("Of the 3 GPS points imported, 1 are invalid because they have no associated time stamp\n"
                           "These invalid points were skipped altogether."));

  TTripLog finished;
  // The finishing step is called directly here, because the text above leaves it no trailing
  // points to remove. The start time must not be 0, or the log would be dropped.
  finished.Header.StartTime = 45000;
  // With the second point set to 5 seconds the offsets are 0, 5, 0, 0.
  finished.Points.resize(4);
  finished.Points[1].Time = float(5 / SecondsPerDay);
  int total = 0, invalid = 0;
  EXPECT_TRUE(FinishImportedTrack(finished, total, invalid));
  EXPECT_EQ(total, 4);
  EXPECT_EQ(invalid, 2) << "the third and fourth of 0, 5, 0, 0";
  // Points are cut from the end while their offset is 0, which stops at the 5. The first point
  // also has offset 0 but stays, since it marks the start.
  EXPECT_EQ(finished.Points.size(), 2u) << "trailing points without a time go";
}

// A point earlier than the one before it cannot be placed: it is skipped and
// counted, and the genuine later points all stay, enabled, at their times.
TEST_F(TrackImportTest, PointsOutOfTimeOrderAreSkippedAndCountedAndPushOutNothing) {
  // The start is 08:00:10. 07:59:55 lies before it and is skipped, and 08:00:20 is kept at 10 s.
  // 08:00:15 is after the start but before the last kept point, so it goes too, and 08:00:30 is
  // kept at 20 s.
  const QString text = gpx(QStringLiteral("<trk><trkseg>") + trkpt(38.9, -77.4, QStringLiteral("2024-07-01T08:00:10Z")) +
                           trkpt(38.95, -77.45, QStringLiteral("2024-07-01T07:59:55Z")) +
                           trkpt(38.91, -77.41, QStringLiteral("2024-07-01T08:00:20Z")) +
                           trkpt(38.96, -77.46, QStringLiteral("2024-07-01T08:00:15Z")) +
                           trkpt(38.92, -77.42, QStringLiteral("2024-07-01T08:00:30Z")) +
                           QStringLiteral("</trkseg></trk>"));
  EXPECT_EQ(ImportTrackText(text), 1);
  ASSERT_EQ(TripLogs().Count(), 1);
  const TTripLog& l = log(0);
  ASSERT_EQ(l.Points.size(), 3u);
  const double expected[] = {0, 10, 20};
  const double latitudes[] = {38.9, 38.91, 38.92};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(IsTripPointEnabled(l, int(i)));
    EXPECT_NEAR(seconds(l.Points[i]), expected[i], 1e-3);
    // Reference plus offset gives the full position, so this shows that the right points survived
    // and not merely the right number of them.
    EXPECT_NEAR(l.Header.RefLatitude + l.Points[i].Latitude, latitudes[i] * Rad, 1e-7);
  }
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].text,
            QStringLiteral("Of the 5 GPS points imported, 2 are invalid because they have no associated time stamp\n"
                           "These invalid points were skipped altogether."));
}

// Placemarks that have no coordinates add no point, wherever they stand.
TEST_F(TrackImportTest, KmlPlacemarksWithoutCoordinatesAddNothing) {
  // The first placemark has a time but no point, and the third has an empty coordinates element.
  // The last one puts its point before its time and gives no altitude, and still counts.
  const QString text = kml(
      QStringLiteral("<Document><Folder>") +
      placemark(QStringLiteral("<TimeStamp><when>2024-07-01T07:00:00Z</when></TimeStamp>")) +
      placemark(QStringLiteral("<TimeStamp><when>2024-07-01T08:00:00Z</when></TimeStamp>"
                               "<Point><coordinates>-77.4,38.9,5</coordinates></Point>")) +
      placemark(QStringLiteral("<Point><coordinates></coordinates></Point>"
                               "<TimeStamp><when>2024-07-01T08:00:02Z</when></TimeStamp>")) +
      placemark(QStringLiteral("<Point><coordinates>-77.41,38.91</coordinates></Point>"
                               "<TimeStamp><when>2024-07-01T08:00:04Z</when></TimeStamp>")) +
      QStringLiteral("</Folder></Document>"));
  EXPECT_EQ(ImportTrackText(text), 1);
  ASSERT_EQ(TripLogs().Count(), 1);
  const TTripLog& l = log(0);
  ASSERT_EQ(l.Points.size(), 2u);
  // KML writes longitude first, so 38.9 is the second number of the first usable placemark.
  EXPECT_NEAR(l.Header.RefLatitude, 38.9 * Rad, 1e-12);
  EXPECT_DOUBLE_EQ(l.Header.RefAltitude, 5);
  // The start must be 08:00, from the first placemark that has coordinates. 07:00 would mean that
  // the bare time stamp had been used.
  TDateTime start = 0;
  ASSERT_TRUE(TryEncodeDateTime(2024, 7, 1, 8, 0, 0, 0, start));
  EXPECT_DOUBLE_EQ(l.Header.StartTime, start);
  // The offset runs from 08:00:00 to 08:00:04; the skipped placemark at 08:00:02 leaves no trace.
  EXPECT_NEAR(seconds(l.Points[1]), 4, 1e-3);
  EXPECT_NEAR(l.Points[1].Latitude, 0.01 * Rad, 1e-7);
  EXPECT_TRUE(prompts.requests().isEmpty());
}

TEST_F(TrackImportTest, KmlDocumentsAndFreshFoldersGiveLogsWithSpeedsInTheirUnits) {
  // The arguments are longitude and then latitude, in the order KML writes them. The first arg
  // call fills the time and the data, the next two the coordinates.
  auto mark = [](double lon, double lat, const char* when, const QString& data) {
    return placemark(QStringLiteral("<TimeStamp><when>%1</when></TimeStamp><ExtendedData>%2</ExtendedData>"
                                    "<Point><coordinates>%3,%4,10</coordinates></Point>")
                         .arg(QString::fromLatin1(when), data)
                         .arg(lon, 0, 'f', 6)
                         .arg(lat, 0, 'f', 6));
  };
  const QString speed = QStringLiteral("<Data name=\"speed\"><value>12.5 kph</value></Data>"
                                       "<Data name=\"heading\"><value>370</value></Data>");
  // The first folder fills the log that the document opened and named, and its own name is not
  // used. The second folder starts a log of its own.
  const QString text =
      kml(QStringLiteral("<Document><name>run &amp; back</name><Folder><name>ignored</name>") +
          mark(-77.4, 38.9, "2024-07-01T08:00:00Z", speed) +
          placemark(QStringLiteral("<TimeSpan><begin>2024-07-01T08:00:04Z</begin></TimeSpan>")) +
          mark(-77.41, 38.91, "2024-07-01T08:00:08Z", QStringLiteral("<Data name=\"speed\"><value>12.5</value></Data>")) +
          QStringLiteral("</Folder><Folder>") + mark(-77.5, 39.0, "2024-07-01T09:00:00Z", {}) +
          mark(-77.51, 39.01, "2024-07-01T09:00:02Z", {}) + QStringLiteral("</Folder></Document>"));
  EXPECT_EQ(ImportTrackText(text), 2);
  ASSERT_EQ(TripLogs().Count(), 2);
  const TTripLog& a = log(0);
  EXPECT_EQ(a.Header.Name.toQString(), QStringLiteral("run & back"));
  EXPECT_EQ(a.Header.Origin, TOKMLUnverifiable);
  EXPECT_DOUBLE_EQ(a.Header.RefAltitude, 10);
  // The placemark without coordinates adds nothing.
  ASSERT_EQ(a.Points.size(), 2u);
  // 12.5 kph is divided by 1.609344 to give miles per hour and multiplied by 0.44704 to give
  // metres per second, about 3.472.
  EXPECT_NEAR(a.Points[0].Speed, 12.5 * 0.44704 / 1.609344, 1e-5);
  EXPECT_NEAR(a.Points[0].Heading, 10 * Rad, 1e-6);
  // The placemark at 08:00:04 has no coordinates, so the second point is the one at 08:00:08.
  EXPECT_NEAR(seconds(a.Points[1]), 8, 1e-3);
  EXPECT_NEAR(a.Points[1].Latitude, 0.01 * Rad, 1e-7);
  // A speed without a unit is taken as it stands.
  EXPECT_FLOAT_EQ(a.Points[1].Speed, 12.5f);
  // The second folder has no name, so the log is numbered by the count after it was added, as for
  // GPX tracks.
  EXPECT_EQ(log(1).Header.Name.toQString(), QStringLiteral("Imported #2"));
  EXPECT_EQ(log(1).Points.size(), 2u);
}

TEST_F(TrackImportTest, OtherTextImportsNothingAndOnlyADamagedTrackIsReported) {
  TripLogs().Add(test::sampleTripLog(3, "existing"));
  const QString good = gpx(QStringLiteral("<trk><trkseg>") + trkpt(38.9, -77.4, QStringLiteral("2024-07-01T08:00:00Z")) +
                           QStringLiteral("</trkseg></trk>"));
  struct Case {
    QString text;
    bool reported;
  };
  // The first five are not recognised as tracks and pass in silence. The last two begin as proper
  // GPX: one loses its final 20 characters, which cuts into the closing trkseg tag, and the other
  // has a second root element after the first.
  const std::vector<Case> cases = {
      {QStringLiteral("just some text"), false},
      {QString(), false},
      {QStringLiteral("<gpx xmlns=\"http://www.example.com/other\"><trk/></gpx>"), false},
      {QStringLiteral("<kml xmlns=\"http://earth.google.com/kml/2.2\"><Folder/></kml>"), false},
      {QStringLiteral("<other/>"), false},
      {good.left(good.size() - 20), true},
      {good + QStringLiteral("<gpx>"), true},
  };
  for (const Case& k : cases) {
    // Prompts pile up over the cases, so they are cleared to let the count below belong to one
    // case.
    prompts.clear();
    EXPECT_EQ(ImportTrackText(k.text), 0) << k.text.toStdString();
    // Even the damaged texts, whose first point is readable, leave neither a log nor an undo step
    // behind.
    EXPECT_EQ(TripLogs().Count(), 1) << k.text.toStdString();
    EXPECT_EQ(list.Count(), 0) << k.text.toStdString();
    EXPECT_EQ(prompts.requests().size(), k.reported ? 1 : 0) << k.text.toStdString();
  }
}

// Progress that cancels at the first report, and counts the reports.
struct CancellingProgress : WorkProgress {
  QString caption;
  qint64 total = 0;
  int advances = 0, ends = 0;
  bool cancel = true;
  void begin(const QString& c, qint64 t) override {
    caption = c;
    total = t;
  }
  // Returning false asks the import to stop. The check inside holds the import to its word:
  // progress may not run past the total given to begin.
  bool advance(qint64 done) override {
    ++advances;
    EXPECT_LE(done, total);
    return !cancel;
  }
  void end() override { ++ends; }
};

// Point i lies i seconds after 08:00:00 and i times 1e-5 degrees further north. For i = 1999 that
// is 33 minutes and 19 seconds, so 08:33:19. The hour would reach 24 at 57600 points, so stay
// below that.
QString longTrack(int points) {
  QString body = QStringLiteral("<trk><trkseg>");
  for (int i = 0; i < points; ++i)
    body += trkpt(38.9 + i * 1e-5, -77.4, QStringLiteral("2024-07-01T%1:%2:%3Z")
                                              .arg(8 + i / 3600, 2, 10, QLatin1Char('0'))
                                              .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                              .arg(i % 60, 2, 10, QLatin1Char('0')));
  return gpx(body + QStringLiteral("</trkseg></trk>"));
}

// A file is read as it goes, with progress; Cancel leaves the document as
// it was and says nothing.
TEST_F(TrackImportTest, AFileImportsAsItsTextDoesAndCancelImportsNothing) {
  QTemporaryDir dir;
  // The track must be long enough for several progress reports, or cancelling at the first one
  // would prove little.
  const QString text = longTrack(2000);
  const QString path = dir.filePath(QStringLiteral("long.gpx"));
  {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text.toUtf8());
  }
  CancellingProgress progress;
  // It is declared after the progress object and so is destroyed before it.
  ScopedInstall installed(installWorkProgress, &progress);
  // The same text goes through both entry points, and the expectations are the same for each.
  for (const bool fromFile : {false, true}) {
    SCOPED_TRACE(fromFile);
    progress.advances = progress.ends = 0;
    progress.cancel = true;
    EXPECT_EQ(fromFile ? ImportTrackFile(path) : ImportTrackText(text), 0);
    EXPECT_EQ(TripLogs().Count(), 0);
    EXPECT_EQ(list.Count(), 0);
    // One report is enough: the import stops at the first refusal and does not ask again.
    EXPECT_EQ(progress.advances, 1);
    // The end is announced after a cancel too, so a progress display would not be left open.
    EXPECT_EQ(progress.ends, 1);
    EXPECT_TRUE(prompts.requests().isEmpty());

    progress.cancel = false;
    ASSERT_EQ(fromFile ? ImportTrackFile(path) : ImportTrackText(text), 1);
    // The counters were not reset after the cancelled run, so this includes its one report, and
    // the two ends are one for each run.
    EXPECT_GT(progress.advances, 2);
    EXPECT_EQ(progress.ends, 2);
    ASSERT_EQ(TripLogs().Count(), 1);
    EXPECT_EQ(log(0).Points.size(), 2000u);
    // The capacity equals the size, so no spare room from growing the list stays with the log.
    EXPECT_EQ(log(0).Points.capacity(), 2000u) << "a point costs its record";
    EXPECT_NEAR(seconds(log(0).Points.back()), 1999, 1e-2);
    EXPECT_EQ(list.Count(), 1);
    // The second round expects an empty collection and an empty undo list again.
    TripLogs().DeleteAllTripLogs();
    list.Clear();
  }
  // A damaged file is reported and adds nothing; a missing one is reported.
  {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Half the text ends in the middle of the track, so the XML is left unclosed.
    out.write(text.left(text.size() / 2).toUtf8());
  }
  // Cancel is still off from the last round, so these two calls fail because of the file and not
  // because of the progress object.
  EXPECT_EQ(ImportTrackFile(path), 0);
  EXPECT_EQ(ImportTrackFile(dir.filePath(QStringLiteral("missing.kml"))), 0);
  EXPECT_EQ(TripLogs().Count(), 0);
  ASSERT_EQ(prompts.requests().size(), 2);
  EXPECT_TRUE(prompts.requests()[0].text.startsWith(QStringLiteral("The GPS track is not well-formed XML")));
  EXPECT_TRUE(prompts.requests()[1].text.contains(QStringLiteral("missing.kml")));
}

TEST_F(TrackImportTest, OurOwnExportsComeBackAtTheSamePositionsAndTimes) {
  QTemporaryDir dir;
  // One source log serves both formats, so GPX and KML are measured against the same values.
  auto source = test::sampleTripLog(6, "source");
  for (const char* ext : {"gpx", "kml"}) {
    const QString file = dir.filePath(QStringLiteral("out.") + QString::fromLatin1(ext));
    ASSERT_TRUE(ExportToFile(*source, file)) << ext;
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // This removes the log of the round before, so that index 0 is the one just imported.
    TripLogs().DeleteAllTripLogs();
    ASSERT_EQ(ImportTrackText(QString::fromUtf8(in.readAll())), 1) << ext;
    const TTripLog& back = log(0);
    ASSERT_EQ(back.Points.size(), source->Points.size()) << ext;
    EXPECT_NEAR(back.Header.StartTime, source->Header.StartTime, 1.0 / SecondsPerDay) << ext;
    for (int i = 0; i < int(back.Points.size()); ++i) {
      // Full positions are compared and not offsets, since the imported log takes its first point
      // as reference and the source may use another.
      double lat = 0, lon = 0, lat0 = 0, lon0 = 0;
      back.GetPointLatLong(i, lat, true, lon);
      source->GetPointLatLong(i, lat0, true, lon0);
      EXPECT_NEAR(lat, lat0, 1e-6) << ext << " " << i;
      EXPECT_NEAR(lon, lon0, 1e-6) << ext << " " << i;
      // Start plus offset is compared for the same reason, with one second of tolerance.
      EXPECT_NEAR(back.Header.StartTime + back.Points[size_t(i)].Time,
                  source->Header.StartTime + source->Points[size_t(i)].Time, 1.0 / SecondsPerDay)
          << ext << " " << i;
    }
  }
}

// A plot keeps no series of an imported log whose import was undone.
TEST_F(TrackImportTest, APlotDropsTheRunsOfAnImportThatWasUndone) {
  test::KinematicArtery artery;
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("run.gpx"));
  auto source = test::KinematicRun(-300, 0, 30).cruiseFeet(5100).sample(artery.Frame, 1.0, 45500.25, 45500.25);
  // The run goes out to a file and back in, because the log must come from an import for the undo
  // below to remove it.
  ASSERT_TRUE(ExportToFile(*source, file));
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  ASSERT_EQ(ImportTrackText(QString::fromUtf8(in.readAll())), 1);
  // This pointer is for use before the undo only, as the undo takes the log out of the collection.
  TTripLog* imported = TripLogs().TripLogAt(0);
  imported->AssignToDiagram(*artery.Diagram);
  TTripPlotModel plot(artery.Diagram, 0);
  plot.Build({imported}, {.AverageInstantaneous = true}, false, 45500.5);
  ASSERT_EQ(plot.RunCount(), 1);
  // The plot is not told about the undo; it still has its run until it is asked to drop the
  // missing logs.
  list.Undo();
  ASSERT_EQ(TripLogs().Count(), 0);
  // The result is true because something was dropped, and the run and the list of plotted logs go
  // together.
  EXPECT_TRUE(plot.DropMissingTripLogs());
  EXPECT_EQ(plot.RunCount(), 0);
  EXPECT_TRUE(plot.PlottedTripLogs().empty());
  int series = -1, point = -1;
  // The mapping returns points unchanged. With no runs left the search must report failure and not
  // reach for a series that is gone.
  EXPECT_FALSE(plot.FindNearestPlotPoint({0, 30}, [](QPointF p) { return p; }, 3, series, point));
}

}  // namespace
}  // namespace wl
