// The lane-group table.
#include "utdf/utdflanes.h"
#include "utdftestsupport.h"

#include <QTemporaryDir>

namespace wl::test {
namespace {

using Lanes = UtdfTest;

// The settings are written to the exchange the table shares with the fixture, so they outlast the
// call: a test that wants the combined form afterwards has to set UtdfCombinedFormat again, as
// RowsWritten does. The result starts with the title line and the header line, so index 1 is the
// header.
QStringList separate(TUtdfLanesTable& t) {
  t.Exchange.UtdfCombinedFormat = false;
  t.FixedWidth = false;
  QStringList lines;
  t.BuildSeparateFileLines(lines);
  return lines;
}

TEST_F(Lanes, OnlyMovementsInUseGetColumns) {
  TUtdfIntersection& n = node(1);
  n.LaneGroups[UtdfT][UtdfN].Lanes = 2;
  n.LaneGroups[UtdfL][UtdfN].Lanes = 1;
  TUtdfLanesTable t(exchange);
  // Through comes before left in the header although the left was also given lanes, and the cells
  // of each row follow the header: 2 for NBT, then 1 for NBL.
  EXPECT_EQ(separate(t), QStringList({"Lane Group Data", "RecordName,IntID,NBT,NBL", "Lanes,1,2,1"}));
  // Counts of the first interval keep a column too.
  n.VolumeCounts.resize(1);
  // This movement has no lanes at all; a count of 4 in the first interval is enough to earn it a
  // column behind the others.
  n.VolumeCounts[0].Counts[UtdfR][UtdfSW] = 4;
  EXPECT_EQ(separate(t)[1], QStringLiteral("RecordName,IntID,NBT,NBL,SWR"));
}

TEST_F(Lanes, DistanceInFeetOrMetresAndBack) {
  TUtdfIntersection& n = node(1);
  n.LaneGroups[UtdfT][UtdfN].Lanes = 2;
  n.LaneGroups[UtdfL][UtdfN].Lanes = 1;
  n.LaneGroups[UtdfT][UtdfS].Lanes = 1;
  n.Layout.Links[UtdfN].Distance = 400;
  TUtdfLanesTable t(exchange);
  // The one distance of the northbound link is repeated under each northbound movement. SBT has a
  // column too, but its link has no distance, and blank cells at the end of a row are dropped with
  // their commas.
  EXPECT_EQ(separate(t).last(), QStringLiteral("Distance,1,400,400"));
  exchange.UtdfMetric = true;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("m_Lanes.CSV"));
  bool ask = false;
  ASSERT_TRUE(t.WriteToFile(path, ask));
  // 400 ft x 0.3048 is 121.92 m, written with one decimal. Read back, 121.9 / 0.3048 gives about
  // 399.93 ft, hence the tolerance of 0.2 below.
  EXPECT_TRUE(readFile(path).contains("Distance,1,121.9,121.9\r\n"));
  exchange.ClearUtdfNodes();
  // Cleared so that the reader can only learn the unit from the file itself; the distance is held
  // in feet whatever the file uses.
  exchange.UtdfMetric = false;
  TUtdfLanesTable reader(exchange);
  reader.ReadFromFile(path);
  EXPECT_TRUE(exchange.UtdfMetric);
  EXPECT_NEAR(node(1).Layout.Links[UtdfN].Distance, 400, 0.2);
}

TEST_F(Lanes, RecordsRead) {
  exchange.UtdfCombinedFormat = false;
  TUtdfLanesTable t(exchange);
  // The header has to be parsed before any row, since it decides which movement each cell belongs
  // to. A blank cell leaves the field as it was.
  t.ParseHeaderLine(QStringLiteral("RecordName,IntID,NBT,NBL,SBT,EBR"));
  TUtdfIntersection& n = node(3);
  const char* rows[] = {
      "Lanes,3,2,1,2,1",        "Distance,3,400,380,,",     "SatFlow,3,*1800,1700,,",  "Parking,3,,0,-2,3",
      "Up Node,3,9,9,9,9",      "Dest Node,3,9,9,9,9",      "Phase2,3,4,,,",           "Phase5,3,9,9,9,9",
      "DetectPos0,3,9,9,9,9",   "DetectType7,3,9,9,9,9",    "DetectType6,3,2,,,",      "Taper,3,50,,,",
      "PermPhase1,3,,6,,",      "Controller,3,,,12,",       "Speed,3,30,35,,",         "HeadwayFact,3,*1.05,,,",
      "TravelTime,3,9.5,,,",    "Grade,3,2,,,",             "Shared,3,1,,,",           "Right Radius,3,,,,25",
  };
  for (const char* r : rows) t.ParseDataRow(QString::fromLatin1(r), &n);
  const TUtdfLaneData& nbt = n.LaneGroups[UtdfT][UtdfN];
  EXPECT_EQ(nbt.Lanes, 2);
  EXPECT_EQ(n.Layout.Links[UtdfN].Distance, 400);  // the first non-zero cell wins
  EXPECT_EQ(nbt.SatFlow, 1800);
  // A leading star in a cell sets the field's mark besides its value: "*1800" and "*1.05" mark
  // NBT, while the plain 1700 leaves NBL unmarked.
  EXPECT_EQ(nbt.PresentFields, UtdfMarkSatFlow | UtdfMarkHeadwayFact);
  EXPECT_EQ(n.LaneGroups[UtdfL][UtdfN].PresentFields, 0);
  // -1 means no parking and differs from 0. The blank NBT cell keeps the default of -1, NBL takes
  // its 0, and the -2 under SBT is stored as -1.
  EXPECT_EQ(nbt.Parking, -1);
  EXPECT_EQ(n.LaneGroups[UtdfL][UtdfN].Parking, 0);
  EXPECT_EQ(n.LaneGroups[UtdfT][UtdfS].Parking, -1);
  EXPECT_EQ(n.LaneGroups[UtdfR][UtdfE].Parking, 3);
  // Record numbers count from 1, so Phase2 fills the second byte. There are four bytes, and Phase5
  // must not write past them.
  EXPECT_EQ(nbt.Phase, (UtdfPhaseBytes{0, 4, 0, 0}));
  EXPECT_EQ(nbt.DetectPos, (std::array<float, 6>{}));
  // DetectType6 lands in the last of six slots; DetectType7 lies beyond them, and DetectPos0 lies
  // before the first.
  EXPECT_EQ(nbt.DetectType, (std::array<int32_t, 6>{0, 0, 0, 0, 0, 2}));
  EXPECT_EQ(nbt.Taper, 50);  // a record of the combined file, stored from a separate one too
  EXPECT_EQ(n.LaneGroups[UtdfL][UtdfN].PermPhase[0], 6);
  // The number belongs to the node, so it is taken from whichever column holds it, here SBT.
  EXPECT_EQ(n.ControllerId, 12);
  EXPECT_EQ(n.Layout.Links[UtdfN].Speed, 30);
  EXPECT_FLOAT_EQ(nbt.HeadwayFact, 1.05f);
  EXPECT_EQ(n.Layout.Links[UtdfN].Time, 9.5f);
  EXPECT_EQ(n.Layout.Links[UtdfN].Grade, 2);
  EXPECT_EQ(nbt.Shared, 1);
  EXPECT_EQ(n.LaneGroups[UtdfR][UtdfE].RightRadius, 25);
  EXPECT_EQ(n.TablesRead & UtdfReadLanes, UtdfReadLanes);
}

TEST_F(Lanes, RowsWritten) {
  TUtdfIntersection& n = node(5);
  TUtdfLaneData& t = n.LaneGroups[UtdfT][UtdfN];
  TUtdfLaneData& l = n.LaneGroups[UtdfL][UtdfN];
  t.Lanes = 2;
  l.Lanes = 1;
  t.SatFlow = 1800;
  // Only the marked field is written with a star: 1800 becomes "*1800", while the left's 1700,
  // with no mark, stays plain.
  t.PresentFields = UtdfMarkSatFlow;
  l.SatFlow = 1700;
  t.PHF = l.PHF = 0.92f;
  t.HeadwayFact = 1.05f;
  l.Parking = 0;
  t.Parking = 2;
  t.Taper = 40;
  t.Phase[0] = 2;
  l.Phase[0] = 5;
  l.Phase[1] = 2;
  n.Layout.Links[UtdfN].Speed = 30;
  n.Layout.Links[UtdfN].Time = 10;
  n.Layout.Links[UtdfN].Grade = 3;
  TUtdfLanesTable table(exchange);
  // Records with nothing to say, such as Distance here, get no row, and Taper is left out of the
  // separate form. Speed and travel time are repeated per movement, but the grade is given once. A
  // zero ahead of a used cell is kept, as in "Phase2,5,0,2".
  EXPECT_EQ(separate(table), QStringList({"Lane Group Data", "RecordName,IntID,NBT,NBL", "Lanes,5,2,1",
                                          "Grade,5,3", "Speed,5,30,30", "Phase1,5,2,5", "Phase2,5,0,2",
                                          "SatFlow,5,*1800,1700", "HeadwayFact,5,1.05", "PHF,5,0.92,0.92",
                                          "Parking,5,2,0", "TravelTime,5,10.0,10.0"}));
  // The combined file adds its own records.
  exchange.UtdfCombinedFormat = true;
  QStringList combined;
  table.AppendCombinedSections(combined);
  EXPECT_TRUE(combined.contains(QStringLiteral("Taper,5,40")));
  EXPECT_TRUE(combined.contains(QStringLiteral("Allow RTOR,5")));
}

TEST_F(Lanes, ControllerRowForANodeRunByAnother) {
  TUtdfIntersection& controller = node(8);
  controller.TimingPlans.resize(1);
  // The plan of node 8 also runs node 9; zeros fill the unused places. Only node 9 gets a
  // Controller row, because node 8 is its own controller.
  controller.TimingPlans[0].NodeIds = {8, 9, 0, 0, 0, 0, 0, 0};
  controller.LaneGroups[UtdfT][UtdfE].Lanes = 1;
  TUtdfIntersection& other = node(9);
  other.LaneGroups[UtdfT][UtdfE].Lanes = 2;
  TUtdfLanesTable t(exchange);
  EXPECT_EQ(separate(t), QStringList({"Lane Group Data", "RecordName,IntID,EBT", "Lanes,8,1", "Lanes,9,2",
                                      "Controller,9,8"}));
}

// A left turn in the through lane has volume but no lanes; when no group
// with lanes has volume, the volume row is written all the same (peoria
// node 83 lost its westbound left's 13 vehicles that way).
TEST_F(Lanes, VolumeOfAGroupWithoutLanesIsWritten) {
  TUtdfIntersection& n = node(4);
  n.LaneGroups[UtdfT][UtdfW].Lanes = 2;
  n.LaneGroups[UtdfT][UtdfW].Shared = 1;
  n.LaneGroups[UtdfL][UtdfW].Volume = 13;
  TUtdfLanesTable t(exchange);
  const QStringList lines = separate(t);
  ASSERT_EQ(lines[1], QStringLiteral("RecordName,IntID,WBT,WBL"));
  // The through movement has no volume and its cell stays blank, which puts 13 in the second
  // place, under WBL.
  EXPECT_TRUE(lines.contains(QStringLiteral("Volume,4,,13"))) << lines.join(u'|').toStdString();
}

// A lanes table read on its own may name a controller that has no rows of
// its own: the number is written again, not lost on the second round.
TEST_F(Lanes, AControllerOutsideTheTableKeepsItsNumber) {
  TUtdfIntersection& run = node(9);
  run.LaneGroups[UtdfT][UtdfE].Lanes = 2;
  // No node 3 exists in the exchange, so the writer has to use this stored number without finding
  // the node.
  run.ControllerId = 3;
  TUtdfLanesTable t(exchange);
  EXPECT_EQ(separate(t), QStringList({"Lane Group Data", "RecordName,IntID,EBT", "Lanes,9,2", "Controller,9,3"}));
}

}  // namespace
}  // namespace wl::test
