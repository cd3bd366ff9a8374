// The timings report: the three data views' columns and values on the
// sample document with every movement, approach and lane group given values
// of its own, and the PDF, HTML, RTF and text writers on names that carry
// markup, braces, a backslash and letters outside ASCII.
#include "model/capacity.h"
#include "model/diagramform.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/preferences.h"
#include "sampledocument.h"
#include "shell/timingsreport.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace wl {
namespace {

// Checks the timings report from its column tables through its rows to the finished output.
// ColumnCase pins the position, name, type and width of one column. TimingsReportTest builds the
// sample document and marks its arterials for printing; its tests change records and then walk a
// TimingsReportCursor, which keeps its place: DiagramRow first, then IntersectionRow, then the
// band calls. TimingsReportWriters adds awkward names, collects one TimingsReport from the
// document and hands it to each writer, whose output is read back by a parser, by command-line
// tools or as plain text.
struct ColumnCase {
  const ReportColumns* view;
  size_t index;
  const char* name;
  ReportColumnType type;
  int width;
};

// Pins the size of each view and a sample of positions, mostly at the edges of column groups, so
// that an inserted or lost column shifts a later case. The through, left and lagging left splits
// start at 26, 46 and 66, twenty columns each; the pedestrian splits fill just the ten from 86 to
// 95.
TEST(TimingsReportViews, ColumnsFollowTheirDefinitions) {
  using T = ReportColumnType;
  EXPECT_EQ(DgmDataViewColumns().size(), 20u);
  EXPECT_EQ(IntDataViewColumns().size(), 165u);
  EXPECT_EQ(BandDataViewColumns().size(), 3u);
  const ReportColumns* d = &DgmDataViewColumns();
  const ReportColumns* i = &IntDataViewColumns();
  const ReportColumns* b = &BandDataViewColumns();
  const ColumnCase cases[] = {
      {d, 0, "ArtDiagramPtr", T::Integer, 8},      {d, 6, "HScale", T::Float, 24},
      {d, 12, "DispersionTime", T::Float, 10},     {d, 13, "RightLabel", T::String, 5},
      {d, 16, "OutOfLabel", T::String, 5},         {d, 17, "DgmFileName", T::String, 260},
      {d, 19, "RightHandDriveRule", T::Boolean, 6}, {i, 0, "ArtDiagramPtr", T::Integer, 8},
      {i, 1, "IntersectPtr", T::Integer, 8},       {i, 9, "Offset", T::String, 40},
      {i, 14, "LeftPhaseSeqRight", T::String, 12}, {i, 15, "PedPhaseSeqRight", T::String, 12},
      {i, 16, "RightTurnOnRedRight", T::Boolean, 3}, {i, 17, "LeftPhaseSeqLeft", T::String, 12},
      {i, 18, "RightTurnOnRedLeft", T::Boolean, 3}, {i, 19, "LeftPhaseSeqInto", T::String, 12},
      {i, 23, "RightTurnOnRedOutOf", T::Boolean, 3}, {i, 24, "HasLeadPlusLag", T::Boolean, 6},
      {i, 25, "SplitUnit", T::String, 8},          {i, 26, "ThroughSplitRight", T::String, 8},
      {i, 27, "ThroughSplitPhaseRight", T::Integer, 4}, {i, 30, "ThroughSplitMinRight", T::Float, 5},
      {i, 46, "LeftSplitRight", T::String, 8},     {i, 66, "LagLeftSplitRight", T::String, 8},
      {i, 86, "PedestrianSplitRight", T::String, 8}, {i, 95, "PedestrianSplitMinInto", T::Float, 5},
      {i, 96, "TimingsBar", T::Graphic, 4},        {i, 97, "SpeedRight", T::Float, 7},
      {i, 101, "SpeedUnit", T::String, 10},        {i, 102, "NumOfLanesThroughRight", T::String, 2},
      {i, 103, "IdealSatFlowThroughRight", T::Integer, 5}, {i, 161, "AdjVolumeRightOutOf", T::Integer, 5},
      {i, 162, "DownStreamCapacityRight", T::Integer, 5}, {i, 164, "ArterialDiagramFileName", T::String, 260},
      {b, 0, "IntersectPtr", T::Integer, 8},       {b, 2, "BandWidthLeft", T::Float, 5},
  };
  for (const ColumnCase& c : cases) {
    // An assertion rather than an expectation, because the next line would read past the end of a
    // view that is too short.
    ASSERT_LT(c.index, c.view->size());
    const ReportColumn& col = (*c.view)[c.index];
    EXPECT_EQ(col.Name, QLatin1String(c.name)) << c.index;
    EXPECT_EQ(col.Type, c.type) << c.name;
    EXPECT_EQ(col.Width, c.width) << c.name;
  }
}

// The document and the preferences are global, so they are reset after each test as well as
// before. The members are constructed before SetUp and destroyed after TearDown, which keeps the
// temporary settings root in place during both resets.
class TimingsReportTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetApplicationSettings();
    test::BuildSampleDocument();
    // The frames come from the sample document, so this must follow its building. The flag is
    // added to those already set.
    ForEachArterialFrame([](TDiagramForm* w) { w->FDiagramFlags |= DFChosenForPrinting; });
  }
  void TearDown() override {
    ResetDiagramDocument();
    ResetApplicationSettings();
  }
  test::TempSettingsRoot settings_;
  test::ScriptedPrompts prompts_;
};

// Looks a cell up by column name in the diagram view, so that the value tests don't depend on
// column positions.
QVariant dgm(const ReportRow& row, const char* name) {
  return ReportValue(DgmDataViewColumns(), row, QLatin1String(name));
}
// The same lookup for the intersection view, whose names end in the approach: Right, Left, Into
// and OutOf for approaches 0 to 3.
QVariant inter(const ReportRow& row, const char* name) {
  return ReportValue(IntDataViewColumns(), row, QLatin1String(name));
}

// Fills the records by formulas over approach and movement or lane group, so that a cell read from
// a wrong neighbor usually shows a different number. The expected values below are those formulas
// worked out for single cells.
TEST_F(TimingsReportTest, IntersectionValuesComeFromTheirOwnFields) {
  UnitPrefs.SplitUnit = 1;
  UnitPrefs.SplitDecimals = 0;
  UnitPrefs.OffsetUnit = 1;
  UnitPrefs.OffsetDecimals = 1;
  UnitPrefs.SpeedUnit = 4;
  TDiagramForm* riverside = ArterialFrameAt(1);
  IntersectionLink* mill = riverside->FFirstIntersection;
  IntersectionRecord& r = mill->Intersection->Record;
  IntersectionTimingRecord& t = mill->Intersection->Timings[0];
  t.AdjustedCycle = ACHalf;  // 50 s of the 100-s plan
  t.Offset = 10;
  for (int a = 0; a < ApproachCount; ++a)
    for (int m = 0; m < MovementCount; ++m) {
      // Splits are percentages of the cycle. Approach 2 gets 52 for movement 1 and 56 for movement
      // 3, which the 50-second cycle turns into the 26 and 28 seconds expected below.
      t.Approaches[a].Splits[m].Split = float(10 + 20 * a + 2 * m);
      PhaseMovementRecord& mv = r.Approaches[a].Movements[m];
      mv.PhaseNumber = uint16_t(1 + a * 4 + m);
      // Yellow, all-red and phase number count on through all movements. Approach 1, movement 1
      // has a yellow of 3 + 0.5 = 3.5 seconds, and approach 3, movement 0 an all-red of 1 + 1.2 =
      // 2.2.
      mv.Yellow = float(3 + 0.1 * (a * 4 + m));
      mv.AllRed = float(1 + 0.1 * (a * 4 + m));
      mv.MinimumSplit = float(5 + a * 4 + m);
    }
  // Must follow the loop above, which gave this split the value 10.
  t.Approaches[0].Splits[MVThrough].Split = 50;
  // The phasing and the permitted flag together make the sequence text: lead-lag with permitted
  // gives "Lead+Lag+Permitted", no phasing with permitted gives "Permitted", and split-lag without
  // it stays "Split-Lag".
  t.Approaches[0].LeftTurnPhasing = LTPLeadLag;
  r.Approaches[0].PermittedLeft = 1;
  t.Approaches[1].LeftTurnPhasing = LTPNone;
  r.Approaches[1].PermittedLeft = 1;
  t.Approaches[2].LeftTurnPhasing = LTPSplitLag;
  r.Approaches[2].PermittedLeft = 0;
  t.Approaches[0].PedestrianPhasing = PPLag;
  r.Approaches[3].RightTurnOnRed = 1;
  r.Approaches[1].RightTurnOnRed = 0;
  for (int a = 0; a < ApproachCount; ++a)
    for (int g = 0; g < LaneGroupCount; ++g) {
      // Lane counts cycle through 1, 2 and 3. Approach 3, group 2 gets 1 + 5 % 3 = 3.
      r.Approaches[a].LaneGroups[g].Lanes = uint16_t(1 + (a + g) % 3);
      r.Approaches[a].LaneGroups[g].IdealSaturationFlow = uint16_t(1700 + 10 * (a * 3 + g));
      r.Approaches[a].LaneGroups[g].SharedWithThrough = 0;
      // Approach 3, group 1 gets 100 + 10 * 10 = 200, and the multiplier of 1.5 makes its adjusted
      // volume 300.
      t.Approaches[a].Volumes[g].Volume = uint16_t(100 + 10 * (a * 3 + g));
      t.Approaches[a].Volumes[g].VolumeMultiplier = 1.5f;
    }
  // Sharing with the through lanes adds a plus sign to the count, hence "2+" below. The loop
  // cleared this flag, so it is set afterwards.
  r.Approaches[0].LaneGroups[LGLeft].SharedWithThrough = 1;
  r.Approaches[0].DownstreamSaturationFlow = 3300;
  r.Approaches[1].DownstreamSaturationFlow = 3100;
  t.Approaches[2].DesignSpeed = 30;

  TimingsReportCursor cursor;
  ASSERT_EQ(cursor.DiagramCount(), 2);
  // The intersection calls below take no diagram argument; they work on the diagram the cursor was
  // last moved to.
  const ReportRow d = cursor.DiagramRow(0);
  ASSERT_EQ(cursor.IntersectionCount(), 7);
  const ReportRow row = cursor.IntersectionRow(0);
  ASSERT_EQ(row.size(), IntDataViewColumns().size());
  EXPECT_EQ(inter(row, "ArtDiagramPtr"), dgm(d, "ArtDiagramPtr"));
  EXPECT_EQ(inter(row, "IntersectPtr").toInt(), 1);
  EXPECT_EQ(inter(row, "IntersectName").toString(), QStringLiteral("Mill Street (#101)"));
  // The first intersection has no predecessor, so its distance is measured from the margin. The
  // second, further down, names this one instead.
  EXPECT_TRUE(inter(row, "Distance").toString().endsWith(QLatin1String(" from the left margin")));
  EXPECT_EQ(inter(row, "AdjustedCycle").toString(), QStringLiteral("Half (50.0 seconds)"));
  // The offset follows the intersection's own cycle too: 10 percent of 50 seconds.
  EXPECT_EQ(inter(row, "Offset").toString(), QStringLiteral("5.0 seconds"));
  EXPECT_EQ(inter(row, "SplitUnit").toString(), QStringLiteral("seconds"));
  // Split cells in the intersection's own cycle: 50 % of 50 s.
  EXPECT_EQ(inter(row, "ThroughSplitRight").toString(), QStringLiteral("25"));
  EXPECT_EQ(inter(row, "LeftSplitInto").toString(), QStringLiteral("26"));  // 52 % of 50 s
  EXPECT_EQ(inter(row, "PedestrianSplitInto").toString(), QStringLiteral("28"));
  // Movement 2 of approach 3: its phase number is 1 + 3 * 4 + 2 = 15.
  EXPECT_EQ(inter(row, "LagLeftSplitPhaseOutOf").toInt(), 1 + 12 + 2);
  EXPECT_NEAR(inter(row, "LeftSplitYellowLeft").toDouble(), 3.5, 1e-5);
  EXPECT_NEAR(inter(row, "ThroughSplitRedOutOf").toDouble(), 2.2, 1e-5);
  EXPECT_NEAR(inter(row, "PedestrianSplitMinRight").toDouble(), 8, 1e-5);
  EXPECT_EQ(inter(row, "LeftPhaseSeqRight").toString(), QStringLiteral("Lead+Lag+Permitted"));
  EXPECT_EQ(inter(row, "LeftPhaseSeqLeft").toString(), QStringLiteral("Permitted"));
  EXPECT_EQ(inter(row, "LeftPhaseSeqInto").toString(), QStringLiteral("Split-Lag"));
  EXPECT_EQ(inter(row, "PedPhaseSeqRight").toString(), QStringLiteral("Lag"));
  EXPECT_TRUE(inter(row, "RightTurnOnRedOutOf").toBool());
  EXPECT_FALSE(inter(row, "RightTurnOnRedLeft").toBool());
  EXPECT_TRUE(inter(row, "HasLeadPlusLag").toBool());
  // The record holds 30 miles per hour, and the chosen unit turns it into about 48.28 km/hour.
  EXPECT_NEAR(inter(row, "SpeedInto").toDouble(), 30 * 1.609344, 1e-4);
  EXPECT_EQ(inter(row, "SpeedUnit").toString(), QStringLiteral("km/hour"));
  EXPECT_EQ(inter(row, "NumOfLanesLeftRight").toString(), QStringLiteral("2+"));
  EXPECT_EQ(inter(row, "NumOfLanesThroughLeft").toString(), QStringLiteral("2"));
  EXPECT_EQ(inter(row, "NumOfLanesRightOutOf").toString(), QStringLiteral("3"));
  EXPECT_EQ(inter(row, "IdealSatFlowRightInto").toInt(), 1700 + 80);
  EXPECT_EQ(inter(row, "VolumeLeftOutOf").toInt(), 100 + 100);
  EXPECT_EQ(inter(row, "AdjVolumeLeftOutOf").toInt(), 300);
  EXPECT_EQ(inter(row, "DownStreamCapacityRight").toInt(), 3300);
  EXPECT_EQ(inter(row, "DownStreamCapacityLeft").toInt(), 3100);
  for (int a = 0; a < ApproachCount; ++a) {
    // Saturation flows depend on more than one field, so the expected values come from the model's
    // own function, not from literals. The name arrays must keep the order of the approach and
    // lane group indices.
    const SaturationFlows flows = ComputeSaturationFlows(riverside, *mill->Intersection, t, a, false, false);
    const char* names[] = {"Right", "Left", "Into", "OutOf"};
    const char* groups[] = {"Through", "Left", "Right"};
    for (int g = 0; g < LaneGroupCount; ++g)
      EXPECT_EQ(inter(row, (QStringLiteral("SatFlow") + groups[g] + names[a]).toLatin1().constData()).toInt(),
                flows.Flows[size_t(g)])
          << a << g;
  }
  // The picture holds the records it is drawn from.
  ASSERT_EQ(cursor.Pictures().size(), 1u);
  // The cell holds a number that matches the position of its picture in Pictures(), not the
  // picture itself.
  EXPECT_EQ(inter(row, "TimingsBar").toInt(), 0);
  // The picture keeps the raw percentage, 50, where the split cell shows 25 seconds.
  EXPECT_EQ(cursor.Pictures()[0].Timing.Approaches[0].Splits[0].Split, 50.0f);

  // The second intersection names its predecessor; the offset in percent.
  UnitPrefs.OffsetUnit = 0;
  UnitPrefs.OffsetDecimals = 0;
  // The cursor was made before the offset unit changed, yet this row shows percent: preferences
  // are read when a row is built.
  const ReportRow second = cursor.IntersectionRow(1);
  EXPECT_EQ(inter(second, "Distance").toString(), QStringLiteral("1450 feet from Mill Street (#101)"));
  EXPECT_EQ(inter(second, "Offset").toString(), QStringLiteral("31 percent"));
  EXPECT_EQ(inter(second, "IntersectPtr").toInt(), 2);
}

// A one-way designation blanks the lane counts of the approach without traffic, while its volumes
// and ideal flows are still reported from the records.
TEST_F(TimingsReportTest, AbsentThroughMovementEmptiesTheLaneCountsOnly) {
  IntersectionLink* mill = ArterialFrameAt(1)->FFirstIntersection;
  IntersectionTimingRecord& t = mill->Intersection->Timings[0];
  t.OneWayDesignation = 1;  // approach 1 carries no traffic
  t.Approaches[1].Volumes[LGThrough].Volume = 410;
  TimingsReportCursor cursor;
  cursor.DiagramRow(0);
  const ReportRow row = cursor.IntersectionRow(0);
  // The suffix Left stands for approach 1 here, whereas the middle part names the lane group;
  // NumOfLanesLeftLeft is therefore a valid name.
  for (const char* g : {"Through", "Left", "Right"})
    EXPECT_EQ(inter(row, (QStringLiteral("NumOfLanes") + g + "Left").toLatin1().constData()).toString(), QString()) << g;
  EXPECT_FALSE(inter(row, "NumOfLanesThroughRight").toString().isEmpty());
  EXPECT_EQ(inter(row, "VolumeThroughLeft").toInt(), 410);
  EXPECT_EQ(inter(row, "IdealSatFlowThroughLeft").toInt(),
            int(mill->Intersection->Record.Approaches[1].LaneGroups[0].IdealSaturationFlow));
}

TEST_F(TimingsReportTest, DiagramRowAndItsEdgeCases) {
  UnitPrefs.VehicleLengthUnit = 3;
  // An empty plan name is shown as "(unnamed)" in the row.
  NetworkTimingPlans()[0].Name.assign(QString());
  TDiagramForm* harbor = ArterialFrameAt(2);
  // Makes the second diagram one without a horizontal time-space scale, which the second half of
  // the test relies on: HScale is 0 and its text a single blank.
  harbor->FDiagramParms.DiagramType = DTTimeLocation;
  DiagramFileName() = QStringLiteral("/home/traffic/city of riverside/riverside drive.dgm");
  TimingsReportCursor cursor;
  const ReportRow first = cursor.DiagramRow(0);
  ASSERT_EQ(first.size(), DgmDataViewColumns().size());
  EXPECT_EQ(dgm(first, "ArtDiagramPtr").toInt(), 1);
  EXPECT_EQ(dgm(first, "DiagramName").toString(), QStringLiteral("Riverside Drive"));
  EXPECT_EQ(dgm(first, "TimingPlanLabel").toString(), QStringLiteral("(unnamed)"));
  EXPECT_EQ(dgm(first, "DiagramType").toString(), QStringLiteral("Time-Space"));
  // The 25 feet of a vehicle become 7.62 meters under the unit chosen above.
  EXPECT_NEAR(dgm(first, "FeetPerVehicle").toDouble(), 25 * 0.3048, 1e-5);
  EXPECT_EQ(dgm(first, "FeetPerVehicleUnit").toString(), QStringLiteral("meters"));
  EXPECT_EQ(dgm(first, "CycleLength").toDouble(), 100.0);
  EXPECT_EQ(dgm(first, "RptPageNumber").toInt(), 1);
  EXPECT_TRUE(dgm(first, "RightHandDriveRule").toBool());
  // Labels, scale and page number belong to the row just fetched, and HScaleText() likewise
  // changes with each DiagramRow call, so it is checked before moving on.
  EXPECT_EQ(dgm(first, "RightLabel").toString(), QStringLiteral("North"));
  // Every word of the path gets a capital, the extension included.
  EXPECT_EQ(dgm(first, "DgmFileName").toString(),
            QStringLiteral("/Home/Traffic/City Of Riverside/Riverside Drive.Dgm"));
  EXPECT_NE(cursor.HScaleText(), QStringLiteral(" "));

  const ReportRow second = cursor.DiagramRow(1);
  EXPECT_EQ(dgm(second, "ArtDiagramPtr").toInt(), 2);
  EXPECT_EQ(dgm(second, "HScale").toDouble(), 0.0);
  EXPECT_EQ(cursor.HScaleText(), QStringLiteral(" "));
  EXPECT_EQ(dgm(second, "DiagramType").toString(), QStringLiteral("Time-Location"));

  // A long file name ends in an ellipsis within five inches.
  DiagramFileName() = QStringLiteral("/") + QStringLiteral("very long folder name/").repeated(30) + "x.dgm";
  // The name set above has 666 characters, more than the 260 of the column. Fetching the row again
  // picks it up, since the file name is read when the row is built.
  const QString shortened = dgm(cursor.DiagramRow(0), "DgmFileName").toString();
  EXPECT_TRUE(shortened.contains(QChar(0x2026))) << shortened.toStdString();
  EXPECT_LT(shortened.size(), DiagramFileName().size());
}

// Walks the bands of each intersection after fetching its row. ShowBands must agree with whether
// any band row follows, and each band row must carry the number of the intersection it belongs to.
TEST_F(TimingsReportTest, BandRowsRunToTheLongerDirection) {
  TimingsReportCursor cursor;
  cursor.DiagramRow(0);
  int checked = 0;
  for (int i = 0; i < cursor.IntersectionCount(); ++i) {
    const ReportRow row = cursor.IntersectionRow(i);
    int rows = 0;
    // BandRow reads the current band without moving on; BandNext advances. Fetching the next
    // intersection row starts its bands afresh.
    for (; !cursor.BandEOF(); cursor.BandNext()) {
      const ReportRow band = cursor.BandRow();
      EXPECT_EQ(band[0], inter(row, "IntersectPtr"));
      EXPECT_GE(band[1].toDouble(), 0.0);
      ++rows;
    }
    EXPECT_EQ(inter(row, "ShowBands").toBool(), rows > 0);
    checked += rows;
  }
  // Without this, a sample that had no bands at all would pass every check in the loop.
  EXPECT_GT(checked, 0) << "the sample's Time-Space diagram has bands";
}

// ---------------------------------------------------------------------------
// The writers.

const QString AwkwardName = QStringLiteral("R&D <b>Main</b> O'Neil {x} \\ Straße \u2713");
// A complete image element. If a writer took it for markup, the HTML test would meet an image
// whose source is not embedded data, and the document test would find an image tag.
const QString AwkwardNotes = QStringLiteral("<img src=\"https://example.org/x.png\"/> & {notes}");

class TimingsReportWriters : public TimingsReportTest {
protected:
  // The order matters: the base class creates the frames, then the names are replaced, and the
  // report is collected last so that it holds the new names.
  void SetUp() override {
    TimingsReportTest::SetUp();
    ArterialFrameAt(1)->Caption = AwkwardName;
    ArterialFrameAt(1)->FArterialNotes = AwkwardNotes;
    ArterialFrameAt(2)->Caption = QStringLiteral("Second & {Last}");
    ArterialFrameAt(1)->FFirstIntersection->Intersection->Record.Name.assign(QStringLiteral("Mühle <St> {1} \\"));
    report_ = CollectTimingsReport();
  }
  TimingsReport report_;
  QTemporaryDir dir_;
};

// Runs a tool without a shell and returns its standard output as UTF-8. If the tool can't be
// started or takes longer than 30 seconds the result is empty, so a machine without the tool shows
// up as missing text in the caller's checks.
QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(30000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_F(TimingsReportWriters, PdfCarriesTitleCreatorAndPages) {
  const QString file = dir_.filePath(QStringLiteral("report.pdf"));
  std::vector<int> pages;
  // The callback gets each page number and returns true to go on. Its calls are counted and
  // compared with the page count that pdfinfo finds in the file.
  ASSERT_TRUE(WriteReportPdf(report_, ReportPage{}, file, [&](int p) {
    pages.push_back(p);
    return true;
  }));
  const QString info = run(QStringLiteral("pdfinfo"), {file});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Meridane QLAR Arterial Diagram Report"))))
      << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Creator:\\s+Meridane QLAR")))) << info.toStdString();
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
  ASSERT_TRUE(m.hasMatch());
  EXPECT_EQ(m.captured(1).toInt(), int(pages.size()));
  EXPECT_GE(pages.size(), 2u);
  // Each diagram starts a page of its own.
  const QString secondPageOn =
      run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(pages.size()), file, QStringLiteral("-")});
  // Limits the extraction to page 1. The second diagram's name must be absent there but present in
  // the whole text, which shows that a diagram does not begin on the page of the one before.
  const QString firstPage = run(QStringLiteral("pdftotext"), {QStringLiteral("-l"), QStringLiteral("1"), file, QStringLiteral("-")});
  EXPECT_TRUE(firstPage.contains(QStringLiteral("Straße"))) << firstPage.toStdString();
  // Finding the tags in the extracted text proves that they were printed as characters and not
  // applied as bold type.
  EXPECT_TRUE(firstPage.contains(QStringLiteral("<b>Main</b>")));
  EXPECT_FALSE(firstPage.contains(QStringLiteral("Second & {Last}")));
  const QString all = run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
  EXPECT_TRUE(all.contains(QStringLiteral("Second & {Last}")));
  EXPECT_TRUE(all.contains(QStringLiteral("Mühle <St> {1}")));
  EXPECT_TRUE(all.contains(QStringLiteral("Split (s)")));
}

TEST_F(TimingsReportWriters, PdfCancelledBetweenPagesLeavesNoFile) {
  const QString file = dir_.filePath(QStringLiteral("cancelled.pdf"));
  // Returning false for page 2 stops the writer after the first page. It must report failure and
  // leave no partial file behind.
  EXPECT_FALSE(WriteReportPdf(report_, ReportPage{}, file, [](int p) { return p < 2; }));
  EXPECT_FALSE(QFile::exists(file));
}

TEST_F(TimingsReportWriters, HtmlIsWellFormedWithNamesAsText) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(WriteReportHtml(report_, buffer, {}));
  // Reading with an XML parser is stricter than a browser: an unescaped ampersand or an unclosed
  // tag in a name ends the loop with an error, which is checked after it.
  QXmlStreamReader xml(buffer.data());
  QStringList headings;
  int pictures = 0;
  QString current;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const QString name = xml.name().toString();
      // The one place a b element could come from is the diagram name, so meeting one means the
      // name was not escaped.
      EXPECT_NE(name, QStringLiteral("b"));
      if (name == QLatin1String("img")) {
        ++pictures;
        const QString src = xml.attributes().value(QStringLiteral("src")).toString();
        ASSERT_TRUE(src.startsWith(QLatin1String("data:image/png;base64,")));
        QImage image;
        // The 22 characters skipped are the length of the data prefix checked above; the rest is
        // the Base64 text of the image.
        ASSERT_TRUE(image.loadFromData(QByteArray::fromBase64(src.mid(22).toLatin1()), "PNG"));
        EXPECT_EQ(image.size(), QSize(1200, 45));
      }
      // readElementText reports an error if it meets a child element, so markup inside a heading
      // would also fail the hasError check.
      if (name == QLatin1String("h1")) headings << xml.readElementText();
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(headings, (QStringList{AwkwardName, QStringLiteral("Second & {Last}")}));
  // One timings bar for each intersection: seven on the first diagram, which leaves six for the
  // second.
  EXPECT_EQ(pictures, 13);
  EXPECT_TRUE(QString::fromUtf8(buffer.data()).contains(AwkwardNotes.toHtmlEscaped()));
}

TEST_F(TimingsReportWriters, RtfReadsBackThroughUnrtf) {
  const QString file = dir_.filePath(QStringLiteral("report.rtf"));
  {
    // The inner block closes the file before it is opened again for reading, so that all buffered
    // output is on disk for this test and for unrtf.
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_TRUE(WriteReportRtf(report_, out, {}));
  }
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray raw = in.readAll();
  EXPECT_TRUE(raw.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
  // The sharp s exists in code page 1252 as byte DF and is written as a hex escape. The check mark
  // does not, so it becomes a Unicode escape with its decimal code, 10003, and a question mark for
  // readers that can't show it.
  EXPECT_TRUE(raw.contains("Stra\\'dfe"));
  EXPECT_TRUE(raw.contains("\\u10003?"));
  // Braces and backslashes are RTF syntax and need a backslash before them, or the name would open
  // a group or start a control word.
  EXPECT_TRUE(raw.contains("\\{x\\} \\\\ "));
  EXPECT_TRUE(raw.contains("\\pngblip"));
  EXPECT_TRUE(raw.contains("\\trowd"));
  // A second program reads the file back, to show that the escapes mean what was intended. The
  // comparison stops before the sharp s, which the raw bytes have already covered.
  const QString text = run(QStringLiteral("unrtf"), {QStringLiteral("--text"), file});
  EXPECT_TRUE(text.contains(QStringLiteral("R&D <b>Main</b> O'Neil {x} \\ Stra"))) << text.left(2000).toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Second & {Last}")));
}

TEST_F(TimingsReportWriters, TextKeepsToThePageGrid) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  const ReportPage page;  // 8.5 x 11 inches: 85 characters, 66 lines
  int pages = 0;
  ASSERT_TRUE(WriteReportText(report_, page, buffer, [&](int p) {
    // Keeps the last page number reported, which must equal the number of sheets.
    pages = p;
    return true;
  }));
  // Decoded first, so that the width check below counts characters; in UTF-8 the accented letters
  // take more than one byte.
  const QString text = QString::fromUtf8(buffer.data());
  // Form feeds stand between pages and not after the last one, otherwise the split would yield one
  // sheet more than the pages reported.
  const QStringList sheets = text.split(QLatin1Char('\f'));
  EXPECT_EQ(int(sheets.size()), pages);
  EXPECT_GE(sheets.size(), 2);
  for (const QString& sheet : sheets) {
    QStringList lines = sheet.split(QLatin1Char('\n'));
    // A newline at the end of a sheet leaves an empty last piece that is not a line of its own and
    // must not count toward the 66.
    if (lines.last().isEmpty()) lines.removeLast();
    EXPECT_LE(lines.size(), 66);
    for (const QString& line : lines) EXPECT_LE(line.size(), 85) << line.toStdString();
  }
  EXPECT_TRUE(sheets[0].startsWith(AwkwardName));
  EXPECT_TRUE(text.contains(QStringLiteral("Second & {Last}")));
  // Plain text needs no escapes, so the name appears whole, with its final backslash.
  EXPECT_TRUE(text.contains(QStringLiteral("Mühle <St> {1} \\")));
}

TEST_F(TimingsReportWriters, DocumentHoldsNamesAsTextAndStartsEachDiagramOnAPage) {
  std::unique_ptr<QTextDocument> doc = BuildTimingsReportDocument(report_, ReportPage{});
  // The notes must come back character for character, tag included, which works only if they were
  // inserted as text.
  EXPECT_TRUE(doc->toPlainText().contains(AwkwardNotes));
  // As text, the angle bracket is exported as an entity; a raw image tag here would mean the notes
  // had been parsed as HTML.
  EXPECT_FALSE(doc->toHtml().contains(QStringLiteral("<img src=\"https")));
  EXPECT_GE(ReportPageCount(*doc), 2);
}

}  // namespace
}  // namespace wl
