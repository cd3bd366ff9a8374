// The phasing table.
#include "utdf/utdfphasings.h"
#include "utdftestsupport.h"

#include <QTemporaryDir>

namespace wl::test {
namespace {

using Phasings = UtdfTest;

// Builds the lines in memory in comma form and drops the first two, the title and the header, so
// tests compare data rows only. The settings it changes on the exchange and the table stay changed
// after the call.
QStringList rowsOf(TUtdfPhasingsTable& t) {
  t.Exchange.UtdfCombinedFormat = false;
  t.FixedWidth = false;
  QStringList lines;
  t.BuildSeparateFileLines(lines);
  return lines.mid(2);
}

TEST_F(Phasings, StartAndMinGreenRows) {
  TUtdfIntersection& n = node(4);
  // The phases hold zero yellow and all-red too, so with zero network values neither row is
  // written, and the exact comparison below depends on that.
  exchange.UtdfYellowTime = exchange.UtdfAllRedTime = 0;
  const float starts[] = {0, 20, 0, 50};
  const float greens[] = {0, 10, 0, 10};
  for (int k = 0; k < 4; ++k) {
    n.Phases[size_t(k)].Start = starts[k];
    n.Phases[size_t(k)].MinGreen = greens[k];
  }
  TUtdfPhasingsTable t(exchange);
  // A zero is blank in the MinGreen row but written as 0 in the Start row. No End row appears
  // because its cells are all zero.
  EXPECT_EQ(rowsOf(t), QStringList({"MinGreen,4,,10,,10", "Start,4,0,20,0,50"}));
}

// A row is written when a cell shows more than zero, decided on the value as
// written: a phase end of 0.01 s is "0", and a row of zeros written once
// would not be written again after reading it back.
TEST_F(Phasings, ARowOfZerosAsWrittenIsNotWritten) {
  TUtdfIntersection& n = node(4);
  exchange.UtdfYellowTime = exchange.UtdfAllRedTime = 0;
  n.Phases[1].End = 0.01f;
  n.Phases[3].End = 0.04f;
  n.Phases[1].Start = 20;
  TUtdfPhasingsTable t(exchange);
  EXPECT_EQ(rowsOf(t), QStringList({"Start,4,0,20,0,0"}));
  // The nearest float to 0.05 lies just above it, about 0.0500000007, so it rounds up to 0.1 and
  // the row appears. The double 0.05 would count as a tie and give 0.
  n.Phases[3].End = 0.05f;
  EXPECT_EQ(rowsOf(t), QStringList({"Start,4,0,20,0,0", "End,4,0,0,0,0.1"}));
}

TEST_F(Phasings, YellowAndAllRedAgainstTheNetworkValues) {
  TUtdfIntersection& n = node(4);
  n.Phases.resize(3);
  n.Phases[0].Yellow = 4;
  n.Phases[2].Yellow = 3.5f;
  n.Phases[0].AllRed = n.Phases[1].AllRed = n.Phases[2].AllRed = 1;
  exchange.UtdfYellowTime = 4;
  exchange.UtdfAllRedTime = 1;
  TUtdfPhasingsTable t(exchange);
  // With a network yellow of 4, the second phase's zero is written as 0. AllRed is written
  // although each phase equals the network value, so equality does not suppress a row.
  EXPECT_EQ(rowsOf(t), QStringList({"Yellow,4,4,0,3.5", "AllRed,4,1,1,1"}));
  exchange.UtdfYellowTime = 0;
  n.Phases.resize(2);
  n.Phases[0].AllRed = n.Phases[1].AllRed = 0;
  exchange.UtdfAllRedTime = 0;
  // With a network value of zero the second phase's yellow is blank, and blank cells at the end of
  // a row are cut, leaving no comma after the last 4.
  EXPECT_EQ(rowsOf(t), QStringList({"Yellow,4,4"}));
}

TEST_F(Phasings, ReadsRecordsIgnoringCaseAndGrowsThePhases) {
  QTemporaryDir dir;
  const QString path =
      writeTempFile(dir.path(), QStringLiteral("x_Phasing.CSV"),
                    "Phasing Data\r\nRecordName,IntID,D1,D2,D3,D4\r\nBRP,7,111,112,121,122\r\nMINGREEN,7,4,,5,6\r\n"
                    "Lead,7,9,9,9,9\r\nDualEntry,7,1,0,,1\r\n\r\nPhasing Data\r\nRecordName,IntID,D1,D2,D3,D4,D5,D6,D7,D8\r\n"
                    "MaxGreen,7,,,,,,,,30\r\n");
  TUtdfPhasingsTable t(exchange);
  exchange.UtdfCombinedFormat = false;
  t.ReadFromFile(path);
  const TUtdfIntersection& n = node(7);
  ASSERT_EQ(n.Phases.size(), 8u);
  // The digits of 111 go one to a byte, and the unused fourth byte is zero.
  EXPECT_EQ(n.Phases[0].BRP, (UtdfPhaseBytes{1, 1, 1, 0}));
  EXPECT_EQ(n.Phases[1].BRP, (UtdfPhaseBytes{1, 1, 2, 0}));
  EXPECT_EQ(n.Phases[2].BRP, (UtdfPhaseBytes{1, 2, 1, 0}));
  EXPECT_EQ(n.Phases[3].BRP, (UtdfPhaseBytes{1, 2, 2, 0}));
  EXPECT_EQ(n.Phases[0].MinGreen, 4);
  EXPECT_EQ(n.Phases[1].MinGreen, 0);
  EXPECT_EQ(n.Phases[3].MinGreen, 6);
  EXPECT_EQ(n.Phases[0].DualEntry, 1);
  EXPECT_EQ(n.Phases[7].MaxGreen, 30);
  EXPECT_EQ(n.TablesRead & UtdfReadPhasings, UtdfReadPhasings);
  // A BRP row builds the ring lists afresh.
  TUtdfIntersection& m = node(7);
  EXPECT_EQ(m.RingPhaseList(1).size(), 2u);
}

TEST_F(Phasings, NodeRunByAnotherControllerWritesNothing) {
  TUtdfIntersection& controller = node(1);
  controller.TimingPlans.resize(1);
  controller.TimingPlans[0].NodeIds = {1, 2, 0, 0, 0, 0, 0, 0};
  controller.Phases[0].BRP = {1, 1, 1, 0};
  TUtdfIntersection& other = node(2);
  other.Phases[0].BRP = {1, 1, 2, 0};
  exchange.UtdfYellowTime = exchange.UtdfAllRedTime = 0;
  TUtdfPhasingsTable t(exchange);
  // Node 2 has a BRP of its own but stands in node 1's NodeIds, so it gets no row. Phases without
  // a BRP give 0 here, not a blank cell.
  EXPECT_EQ(rowsOf(t), QStringList({"BRP,1,111,0,0,0"}));
}

// The example of a fixed-width and a comma phasing file for node 12 with two phases.
TEST_F(Phasings, ByteExactFilesOfTwoPhases) {
  TUtdfIntersection& n = node(12);
  n.Phases.resize(2);
  n.Phases[0].BRP = {1, 1, 1, 0};
  n.Phases[1].BRP = {1, 1, 2, 0};
  exchange.UtdfYellowTime = exchange.UtdfAllRedTime = 0;
  exchange.UtdfCombinedFormat = false;
  QTemporaryDir dir;
  TUtdfPhasingsTable t(exchange);
  bool ask = false;
  const QString dat = dir.filePath(QStringLiteral("net_Phasing.Dat"));
  const QString csv = dir.filePath(QStringLiteral("net_Phasing.CSV"));
  ASSERT_TRUE(t.WriteToFile(dat, ask));
  ASSERT_TRUE(t.WriteToFile(csv, ask));
  // The extension of the file name picks the form. Each phase cell is five characters wide and
  // right-aligned, so 111 follows two blanks.
  EXPECT_EQ(readFile(dat), QByteArray("Phasing Data\r\n"
                                      "RecordName       IntID   D1   D2\r\n"
                                      "BRP                 12  111  112\r\n"));
  EXPECT_EQ(readFile(csv), QByteArray("Phasing Data\r\nRecordName,IntID,D1,D2\r\nBRP,12,111,112\r\n"));
  for (const QString& path : {dat, csv}) {
    // Emptying the node list and using a new table leaves the file as the source of the values
    // checked, with no column positions carried over from writing.
    exchange.ClearUtdfNodes();
    TUtdfPhasingsTable reader(exchange);
    reader.ReadFromFile(path);
    ASSERT_EQ(exchange.UtdfNodeList.size(), 1u);
    EXPECT_EQ(node(12).Phases[1].BRP, (UtdfPhaseBytes{1, 1, 2, 0})) << path.toStdString();
  }
}

}  // namespace
}  // namespace wl::test
