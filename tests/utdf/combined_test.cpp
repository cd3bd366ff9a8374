// Real combined files: every table read, spot values checked by hand from
// the files, and the combined frame written and read again.
#include "utdf/utdfcombined.h"
#include "utdftestsupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>

namespace wl::test {
namespace {

using Combined = UtdfTest;

// Reads the network section before the tables, because its Metric flag decides whether their
// distances and speeds are converted. The 4.0 and 2.0 are the yellow and all-red times used when
// the lines give none. The four table objects are temporary; what they read stays in the exchange.
// There is no clearing step here, so a test that reads a second file calls ClearUtdfNodes first.
void readCombined(TUtdfExchange& exchange, const QStringList& lines) {
  TUtdfTimingsTable timings(exchange);
  TUtdfPhasingsTable phasings(exchange);
  TUtdfLanesTable lanes(exchange);
  TUtdfLayoutTable layout(exchange);
  exchange.UtdfCombinedFormat = true;
  ReadUtdfNetworkSection(exchange, lines, 4.0f, 2.0f);
  ReadCombinedUtdfTables(lines, timings, phasings, lanes, layout);
}

// Builds the lines in memory from what the exchange holds, without a file on disk, so that a test
// can feed them straight back to readCombined.
QStringList writeCombined(TUtdfExchange& exchange) {
  TUtdfTimingsTable timings(exchange);
  TUtdfPhasingsTable phasings(exchange);
  TUtdfLanesTable lanes(exchange);
  TUtdfLayoutTable layout(exchange);
  exchange.UtdfCombinedFormat = true;
  QStringList lines;
  BuildCombinedUtdfLines(lines, timings, phasings, lanes, layout);
  return lines;
}

// Uses EXPECT_TRUE because the ASSERT macros return without a value and so do not compile in a
// function that returns one. A failed load is reported under the fixture's name and the test goes
// on with the lines it has.
QStringList fixture(const char* name) {
  QStringList lines;
  EXPECT_TRUE(LoadUtdfCombinedLines(dataPath(QStringLiteral("utdf/") + QLatin1String(name)), lines)) << name;
  return lines;
}

// Takes a plain function pointer, so the lambdas passed in must not capture anything.
int nodesWith(const TUtdfExchange& exchange, bool (*pred)(const TUtdfIntersection&)) {
  int n = 0;
  for (const auto& node : exchange.UtdfNodeList) n += pred(*node) ? 1 : 0;
  return n;
}

// Counts first show how many nodes each table reached, then single values of node 3 show that
// columns land in the right fields. Of the 22 nodes all have layout data, but only 5 have timing
// plans and phasings and 6 have lanes.
TEST_F(Combined, CampVerdeTablesMatchTheFile) {
  readCombined(exchange, fixture("camp-verde.csv"));
  EXPECT_FALSE(exchange.UtdfMetric);
  // The file's own times differ from the defaults 4.0 and 2.0 that readCombined passes, so these
  // two values can only come from the file.
  EXPECT_EQ(exchange.UtdfYellowTime, 3.5f);
  EXPECT_EQ(exchange.UtdfAllRedTime, 1.0f);
  EXPECT_EQ(exchange.UtdfNodeList.size(), 22u);
  EXPECT_EQ(nodesWith(exchange, [](const TUtdfIntersection& n) { return (n.TablesRead & UtdfReadLayout) != 0; }), 22);
  EXPECT_EQ(nodesWith(exchange, [](const TUtdfIntersection& n) { return !n.TimingPlans.empty(); }), 5);
  EXPECT_EQ(nodesWith(exchange, [](const TUtdfIntersection& n) { return (n.TablesRead & UtdfReadLanes) != 0; }), 6);
  EXPECT_EQ(nodesWith(exchange, [](const TUtdfIntersection& n) { return (n.TablesRead & UtdfReadPhasings) != 0; }), 5);

  // The reference points into the exchange's node list and must not be used after ClearUtdfNodes.
  const TUtdfIntersection& n3 = *exchange.FindUtdfNode(3, false);
  EXPECT_EQ(n3.Layout.NodeType, 0);
  EXPECT_EQ(n3.Layout.X, 9838);
  EXPECT_EQ(n3.Layout.Y, 8704);
  // "Up ID,3,,,,,,2,1,4" under NB,SB,EB,WB,NE,NW,SE,SW.
  EXPECT_EQ(n3.Layout.Links[UtdfNW].UpId, 2);
  // UpId is kept under the direction of travel, NeighbourId under the leg where the other node
  // lies. Traffic bound NW comes from node 2, so node 2 is the neighbour on the SE leg; in the
  // same way the SE entry 1 becomes the NW neighbour and the SW entry 4 the NE neighbour.
  EXPECT_EQ(n3.Layout.Links[UtdfSE].NeighbourId, 2);
  EXPECT_EQ(n3.Layout.Links[UtdfNW].NeighbourId, 1);
  EXPECT_EQ(n3.Layout.Links[UtdfNE].NeighbourId, 4);
  // A direction left empty in the record gives neighbour 0.
  EXPECT_EQ(n3.Layout.Links[UtdfN].NeighbourId, 0);
  EXPECT_EQ(n3.Layout.Links[UtdfNW].Name, QStringLiteral("SR260"));
  EXPECT_EQ(n3.Layout.Links[UtdfSW].Name, QStringLiteral("Main St"));
  EXPECT_EQ(n3.Layout.Links[UtdfSW].Distance, 326);
  EXPECT_EQ(n3.Layout.Links[UtdfSE].Time, 11.5f);
  EXPECT_EQ(n3.Layout.Links[UtdfNW].Median, 12);
  EXPECT_EQ(n3.Layout.Links[UtdfSE].Lanes, 3);
  EXPECT_EQ(n3.Layout.Links[UtdfNW].Speed, 30);
  EXPECT_TRUE(n3.TablesRead & UtdfReadLinkDistance);
  // "Lanes,3,...,2,1,1,2,1,,1" under NWT, NWR, SEL, SET, SWL, SWT, SWR.
  EXPECT_EQ(n3.LaneGroups[UtdfT][UtdfNW].Lanes, 2);
  // Lane groups are indexed by movement first and then by direction of travel, as in the column
  // names: NWR is [UtdfR][UtdfNW].
  EXPECT_EQ(n3.LaneGroups[UtdfR][UtdfNW].Lanes, 1);
  EXPECT_EQ(n3.LaneGroups[UtdfL][UtdfSE].Lanes, 1);
  EXPECT_EQ(n3.LaneGroups[UtdfT][UtdfSE].Lanes, 2);
  EXPECT_EQ(n3.LaneGroups[UtdfL][UtdfSW].Lanes, 1);
  // The SWT column is empty in the record and reads as no lanes, while SWR after it still gets its
  // 1: empty fields keep their place.
  EXPECT_EQ(n3.LaneGroups[UtdfT][UtdfSW].Lanes, 0);
  EXPECT_EQ(n3.LaneGroups[UtdfR][UtdfSW].Lanes, 1);
  EXPECT_EQ(n3.LaneGroups[UtdfT][UtdfNW].SatFlow, 3539);
  // The f suffix matters: 0.92 has no exact binary form, so a float read from the file equals
  // 0.92f but not the double 0.92.
  EXPECT_EQ(n3.LaneGroups[UtdfT][UtdfNW].PHF, 0.92f);
  EXPECT_EQ(n3.LaneGroups[UtdfT][UtdfNW].HeadwayFact, 1.0f);
  EXPECT_EQ(n3.LaneGroups[UtdfR][UtdfNW].Storage, 360);
  EXPECT_EQ(n3.LaneGroups[UtdfL][UtdfSW].Storage, 220);
  // Up to four phase numbers, with unused places 0.
  EXPECT_EQ(n3.LaneGroups[UtdfT][UtdfNW].Phase, (UtdfPhaseBytes{2, 0, 0, 0}));
  EXPECT_EQ(n3.LaneGroups[UtdfL][UtdfSW].Phase, (UtdfPhaseBytes{8, 0, 0, 0}));
  EXPECT_EQ(n3.LaneGroups[UtdfR][UtdfNW].PermPhase, (UtdfPhaseBytes{2, 0, 0, 0}));
  EXPECT_EQ(n3.LaneGroups[UtdfT][UtdfNW].DetectPos[1], 94);
  EXPECT_EQ(n3.LaneGroups[UtdfT][UtdfNW].numDetects, 2);
  EXPECT_EQ(n3.LaneGroups[UtdfR][UtdfNW].TurningSpeed, 9);
  EXPECT_EQ(n3.LaneGroups[UtdfR][UtdfNW].Parking, -1);
  ASSERT_EQ(n3.TimingPlans.size(), 1u);
  EXPECT_EQ(n3.TimingPlans[0].CL, 45);
  // Two reference phases; the written file packs them into one number, 206.
  EXPECT_EQ(n3.TimingPlans[0].Ref, (UtdfPhaseBytes{2, 6, 0, 0}));
  EXPECT_EQ(n3.TimingPlans[0].NodeIds[0], 3);
  // ASSERT stops the test here if phases are missing, before the lines below index past the end.
  ASSERT_EQ(n3.Phases.size(), 8u);
  // Phases counts from 0, so Phases[1] is phase 2, the one that serves the NW through group above.
  // The digits of a BRP value are split into bytes: 112 becomes 1, 1, 2 and a trailing 0.
  EXPECT_EQ(n3.Phases[1].BRP, (UtdfPhaseBytes{1, 1, 2, 0}));
  EXPECT_EQ(n3.Phases[6].BRP, (UtdfPhaseBytes{2, 2, 1, 0}));
  EXPECT_EQ(n3.Phases[1].MaxGreen, 18);
  EXPECT_EQ(n3.Phases[1].Yellow, 3.5f);
  EXPECT_EQ(n3.Phases[7].Start, 22.5f);
  EXPECT_EQ(n3.Phases[7].DualEntry, 1);
  EXPECT_EQ(n3.Phases[0].MaxGreen, 0);

  const TUtdfIntersection& n1 = *exchange.FindUtdfNode(1, false);
  EXPECT_EQ(n1.Layout.NodeType, 2);
  EXPECT_EQ(n1.Layout.Links[UtdfE].CurvePtX, 8879);
  // A curve point without a value is marked as missing, not set to 0, which could be a real
  // coordinate.
  EXPECT_TRUE(UtdfIsMissing(n1.Layout.Links[UtdfNW].CurvePtX));
  EXPECT_EQ(exchange.FindUtdfNode(8, false)->Layout.NodeType, 4);
}

// Two more files with other shapes: Kingman has a node at a plain four-leg crossing, Sedona has
// nodes with 16 phases.
TEST_F(Combined, KingmanAndSedonaTablesMatchTheFiles) {
  readCombined(exchange, fixture("kingman.csv"));
  EXPECT_EQ(exchange.UtdfNodeList.size(), 23u);
  EXPECT_EQ(nodesWith(exchange, [](const TUtdfIntersection& n) { return !n.TimingPlans.empty(); }), 6);
  const TUtdfIntersection& k2 = *exchange.FindUtdfNode(2, false);
  EXPECT_EQ(k2.TimingPlans[0].ControlType, 3);
  EXPECT_EQ(k2.TimingPlans[0].CL, 55);
  EXPECT_EQ(k2.TimingPlans[0].Ref, (UtdfPhaseBytes{2, 0, 0, 0}));
  // "Up ID,2,18,20,21,3": the NB approach comes from node 18 on the south leg.
  EXPECT_EQ(k2.Layout.Links[UtdfS].NeighbourId, 18);
  EXPECT_EQ(k2.Layout.Links[UtdfN].NeighbourId, 20);
  EXPECT_EQ(k2.Layout.Links[UtdfW].NeighbourId, 21);
  EXPECT_EQ(k2.Layout.Links[UtdfE].NeighbourId, 3);
  EXPECT_EQ(k2.Layout.Links[UtdfN].Distance, 520);
  EXPECT_EQ(k2.LaneGroups[UtdfL][UtdfE].Lanes, 2);
  EXPECT_EQ(k2.LaneGroups[UtdfL][UtdfE].Phase[0], 7);
  EXPECT_EQ(k2.LaneGroups[UtdfT][UtdfW].Phase[0], 8);

  // k2 refers into the list emptied here and is not used from this point on.
  exchange.ClearUtdfNodes();
  readCombined(exchange, fixture("sedona-sr89a.csv"));
  EXPECT_EQ(exchange.UtdfNodeList.size(), 28u);
  EXPECT_EQ(nodesWith(exchange, [](const TUtdfIntersection& n) { return !n.TimingPlans.empty(); }), 8);
  const TUtdfIntersection& s3 = *exchange.FindUtdfNode(3, false);
  // Phases 9 to 16 are needed here: Phases[9] is phase 10.
  ASSERT_EQ(s3.Phases.size(), 16u);
  EXPECT_EQ(s3.Phases[9].BRP, (UtdfPhaseBytes{3, 1, 2, 0}));
  EXPECT_EQ(s3.Phases[1].MaxGreen, 80.1f);
  EXPECT_EQ(s3.Phases[3].AllRed, 2.7f);
  // The subtraction turns the column constant for SB into a link index counted from NB. UpId goes
  // by direction of travel, so this is the node that southbound traffic comes from.
  EXPECT_EQ(exchange.FindUtdfNode(1, false)->Layout.Links[UtdfSB - UtdfNB].UpId, 7);
}

TEST_F(Combined, UnknownRecordsAndColumnsAreIgnored) {
  readCombined(exchange, fixture("camp-verde.csv"));
  const QStringList model = dumpNodes(exchange);
  // Without the records we do not read, the model is the same.
  QStringList lines = fixture("camp-verde.csv");
  const QStringList unknown = {"Link Is Hidden", "Street Name Is Hidden", "Exit Lanes", "Lane Group Flow",
                               "Traffic in shared lane", "Up Node", "Dest Node", "UTDFVERSION"};
  // Compares the whole first field with the list, case included, so a record is dropped by its
  // exact name and the rest of its line does not matter.
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [&](const QString& l) { return unknown.contains(l.section(u',', 0, 0)); }),
              lines.end());
  exchange.ClearUtdfNodes();
  readCombined(exchange, lines);
  EXPECT_EQ(dumpNodes(exchange), model);
}

// Each fixture goes through file, first writing, model, second writing. Then the second writing is
// read and written once more, and both the model and the lines must repeat exactly.
TEST_F(Combined, WriteAndReadSettleAfterOnePass) {
  for (const char* name : {"camp-verde.csv", "kingman.csv", "sedona-sr89a.csv"}) {
    exchange.ClearUtdfNodes();
    readCombined(exchange, fixture(name));
    // The first writing drops what groups without lanes held and gives nodes
    // without phase data as many phases as the widest node; from then on
    // writing and reading change nothing.
    const QStringList first = writeCombined(exchange);
    exchange.ClearUtdfNodes();
    readCombined(exchange, first);
    const QStringList second = writeCombined(exchange);
    // Taken from the nodes read out of the first writing, before the list is cleared; a dump of
    // the original file's nodes could differ.
    const QStringList model = dumpNodes(exchange);
    exchange.ClearUtdfNodes();
    readCombined(exchange, second);
    EXPECT_EQ(dumpNodes(exchange), model) << name;
    EXPECT_EQ(writeCombined(exchange), second) << name;
  }
}

TEST_F(Combined, FrameOfTheWrittenFile) {
  readCombined(exchange, fixture("camp-verde.csv"));
  const QStringList lines = writeCombined(exchange);
  QStringList keywords;
  for (const QString& l : lines)
    if (l.startsWith(u'[')) keywords << l;
  EXPECT_EQ(keywords, QStringList({"[Network]", "[Nodes]", "[Links]", "[Lanes]", "[Timeplans]", "[Phases]"}));
  EXPECT_EQ(lines.mid(0, 7), QStringList({"[Network]", "Network Settings", "RecordName,Data", "Metric,0",
                                          "YellowTime,3.5", "AllRedTime,1.0", ""}));
  EXPECT_EQ(lines[8], QStringLiteral("Node Data"));
  EXPECT_EQ(lines[9], QStringLiteral("IntID,Type,X,Y,Z,CBD"));
  EXPECT_TRUE(lines.contains(QStringLiteral("Link Data")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Name,3, , , , , ,Main St,SR260,SR260")));
  // Two decimals for the peak-hour factor of each of node 3's six lane groups.
  const QStringList phf = lines.filter(QRegularExpression(QStringLiteral("^PHF,3,")));
  ASSERT_EQ(phf.size(), 1);
  EXPECT_EQ(phf[0].count(QStringLiteral(",0.92")), 6);
  // Six decimal points in all means that no group other than the six with 0.92 got a decimal
  // value.
  EXPECT_EQ(phf[0].count(u'.'), 6);
  // Reference phases 2 and 6 are written as one number with two digits for the second: 2 * 100 + 6
  // = 206.
  EXPECT_TRUE(lines.contains(QStringLiteral("Reference Phase,3,206")));
  // Matches the loader, which strips trailing commas, so a written line and the same line loaded
  // again are equal.
  for (const QString& l : lines) EXPECT_FALSE(l.endsWith(u',')) << l.toStdString();
}

// Keywords and record names match whatever their case and surrounding spaces, and a value that is
// no number, such as "x", leaves the default. Metric is on only for 1: both 0.5 and 2 give feet.
TEST_F(Combined, NetworkSection) {
  const struct {
    QStringList lines;
    bool metric;
    float yellow, allRed;
  } cases[] = {
      {{"[Network]", "Metric,1", "YellowTime,4.5", "AllRedTime,x"}, true, 4.5f, 2.0f},
      {{" [NETWORK] ", "metric , 1 ", "yellowtime,3"}, true, 3.0f, 2.0f},
      {{"Metric,1", "YellowTime,5"}, false, 4.0f, 2.0f},  // no "[Network]": the defaults
      {{"[Network]", "Metric,0.5", "Metric,1"}, false, 4.0f, 2.0f},  // the first Metric line decides
      {{"[Network]", "Metric,2"}, false, 4.0f, 2.0f},
  };
  for (const auto& c : cases) {
    // Starts from the opposite of the expected flag, so a case passes only if the read sets it,
    // even where the lines have no network section.
    exchange.UtdfMetric = !c.metric;
    ReadUtdfNetworkSection(exchange, c.lines, 4.0f, 2.0f);
    EXPECT_EQ(exchange.UtdfMetric, c.metric) << c.lines.join(u'|').toStdString();
    EXPECT_EQ(exchange.UtdfYellowTime, c.yellow);
    EXPECT_EQ(exchange.UtdfAllRedTime, c.allRed);
  }
  exchange.UtdfMetric = true;
  // 3.25 is exact in binary, so one decimal is a true tie; it goes to the even digit and comes out
  // as 3.2.
  exchange.UtdfYellowTime = 3.25f;
  exchange.UtdfAllRedTime = 2;
  QStringList out;
  WriteUtdfNetworkSection(exchange, out);
  EXPECT_EQ(out, QStringList({"[Network]", "Network Settings", "RecordName,Data", "Metric,1", "YellowTime,3.2",
                              "AllRedTime,2.0"}));
}

// Rows padded to equal width end in runs of commas. Each row here, with its CRLF ending, must come
// back with just its filled fields.
TEST_F(Combined, TrailingCommasAreStrippedOnLoading) {
  QTemporaryDir dir;
  const QString path = writeTempFile(dir.path(), QStringLiteral("net.csv"),
                                     "[Phases],,,\r\nPhasing Data,,\r\nRECORDNAME,INTID,D1,D2,,,\r\nBRP,5,111,112,,,\r\n");
  QStringList lines;
  ASSERT_TRUE(LoadUtdfCombinedLines(path, lines));
  EXPECT_EQ(lines, QStringList({"[Phases]", "Phasing Data", "RECORDNAME,INTID,D1,D2", "BRP,5,111,112"}));
  EXPECT_FALSE(LoadUtdfCombinedLines(dir.filePath(QStringLiteral("none.csv")), lines));
}

// Expected values are in feet and miles per hour: 304.8 m / 0.3048 = 1000 ft, 121.92 m = 400 ft
// and 48.28032 km/h = 30 mph. The 30 m of Y gives 98.425 ft.
TEST_F(Combined, MetricFileConvertsOnlyByItsFlag) {
  const QStringList lines = {"[Network]", "Metric,1", "", "[Nodes]", "Node Data", "INTID,TYPE,X,Y", "5,0,304.8,30",
                             "", "[Links]", "Link Data", "RECORDNAME,INTID,NB", "Distance,5,121.92",
                             "Speed,5,48.28032"};
  readCombined(exchange, lines);
  const TUtdfIntersection& n = *exchange.FindUtdfNode(5, false);
  EXPECT_NEAR(n.Layout.X, 1000, 1e-3);
  EXPECT_NEAR(n.Layout.Y, 98.425, 1e-3);  // no decimal point, converted all the same
  EXPECT_NEAR(n.Layout.Links[UtdfN].Distance, 400, 1e-3);
  EXPECT_NEAR(n.Layout.Links[UtdfN].Speed, 30, 1e-4);
  exchange.ClearUtdfNodes();
  QStringList feet = lines;
  // Entry 1 is the Metric line; everything else stays as in the metric case, so the flag alone
  // makes the difference.
  feet[1] = QStringLiteral("Metric,0");
  readCombined(exchange, feet);
  EXPECT_FLOAT_EQ(exchange.FindUtdfNode(5, false)->Layout.X, 304.8f);  // a decimal point does not make metres
  EXPECT_FALSE(exchange.UtdfMetric);
}

}  // namespace
}  // namespace wl::test
