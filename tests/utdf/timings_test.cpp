// The timing-plans table in both forms.
#include "utdf/utdftimings.h"
#include "utdftestsupport.h"

#include <QTemporaryDir>

namespace wl::test {
namespace {

using Timings = UtdfTest;

// Sets the flag through the table's own Exchange, which is the fixture's exchange, so the separate
// form stays selected for later calls in the same test. The lines come back in memory and no file
// is written.
QStringList separateLines(TUtdfTimingsTable& t, bool fixed) {
  t.Exchange.UtdfCombinedFormat = false;
  t.FixedWidth = fixed;
  QStringList lines;
  t.BuildSeparateFileLines(lines);
  return lines;
}

// The header's S1 to S4 fix the number of splits, so the empty S3 cell becomes 0 and keeps its
// place: 20, 30, 0, 40. Phase cells are read digit by digit, so LD 16 gives phases 1 and 6.
TEST_F(Timings, SeparateRowReadsSplitsCodesAndReferenceMode) {
  QTemporaryDir dir;
  const QString path = writeTempFile(dir.path(), QStringLiteral("n_Timing.CSV"),
                                     "Timing Plans\r\nPlanID,IntID,S1,S2,S3,S4,CL,Off,LD,Ref,Clr\r\n"
                                     "AM,12,20,30,,40,90,15,16,26+,0\r\nPM,12,,,,,100,,,-3,\r\n");
  exchange.UtdfCombinedFormat = false;
  TUtdfTimingsTable t(exchange);
  t.ReadFromFile(path);
  const TUtdfIntersection& n = node(12);
  ASSERT_EQ(n.TimingPlans.size(), 2u);
  const TUtdfTimingPlan& am = n.TimingPlans[0];
  EXPECT_EQ(am.PlanID, QStringLiteral("AM"));
  EXPECT_EQ(am.Splits, (std::vector<float>{20, 30, 0, 40}));
  EXPECT_EQ(am.CL, 90);
  EXPECT_EQ(am.Off, 15);
  EXPECT_EQ(am.LD, (UtdfPhaseBytes{1, 6, 0, 0}));
  EXPECT_EQ(am.Ref, (UtdfPhaseBytes{2, 6, 0, 0}));
  // The sign in the Ref cell picks the mode: plus gives 2 and minus gives 1. It may stand behind
  // the phases, as in 26+, or in front, as in -3, and is not part of the phase digits.
  EXPECT_EQ(am.ReferenceMode, 2);
  EXPECT_EQ(n.TimingPlans[1].ReferenceMode, 1);
  EXPECT_EQ(n.TimingPlans[1].Ref, (UtdfPhaseBytes{3, 0, 0, 0}));
  // Masking with the flag leaves bits set for other tables out of the comparison.
  EXPECT_EQ(n.TablesRead & UtdfReadTimings, UtdfReadTimings);
  // Reading again replaces the plans.
  t.ReadFromFile(path);
  EXPECT_EQ(node(12).TimingPlans.size(), 2u);
}

// When the Ref cell has no sign, its phases decide the mode: 0 or an empty cell gives 2, one phase
// such as 4 gives 0, and two phases such as 26 give 3.
TEST_F(Timings, ReferenceModeWithoutSign) {
  exchange.UtdfCombinedFormat = false;
  TUtdfTimingsTable t(exchange);
  // The header must be parsed before any row, because the row's cells are matched to these column
  // names. Three columns are enough for a row to be read.
  t.ParseHeaderLine(QStringLiteral("PlanID,IntID,Ref"));
  const struct {
    const char* row;
    int mode;
  } cases[] = {{"A,1,0", 2}, {"A,1,4", 0}, {"A,1,26", 3}, {"A,1,", 2}};
  for (const auto& c : cases) {
    // Each case starts without nodes, so node(1) has no plans left from the case before and back()
    // is the plan of this row.
    exchange.ClearUtdfNodes();
    t.ParseDataRow(QString::fromLatin1(c.row), &node(1));
    EXPECT_EQ(node(1).TimingPlans.back().ReferenceMode, c.mode) << c.row;
  }
}

// Covers how the header follows the data: no S columns when the node has neither phases nor
// splits, and S1 to S3 once a plan holds three splits.
TEST_F(Timings, SeparateLayoutWithAndWithoutSplits) {
  TUtdfTimingsTable t(exchange);
  TUtdfIntersection& n = node(3);
  n.Phases.clear();
  n.TimingPlans.resize(1);
  n.TimingPlans[0].PlanID = QStringLiteral("am");
  n.TimingPlans[0].CL = 90;
  n.TimingPlans[0].Ref = {2, 6, 0, 0};
  n.TimingPlans[0].ReferenceMode = 1;
  // Mode 1 puts a minus before the phases, giving -26, and the ID is written in capitals. Clr has
  // no value here, so the row ends after Ref without a trailing comma, one cell shorter than the
  // header.
  EXPECT_EQ(separateLines(t, false),
            QStringList({"Timing Plans", "PlanID,IntID,CL,Off,LD,Ref,Clr", "AM,3,90,0,0,-26"}));
  // The zero in the middle is written as an empty cell, not as 0, so the row has 20,,12.5. CL, Off
  // and LD do write their zeros.
  n.TimingPlans[0].Splits = {20, 0, 12.5f};
  n.TimingPlans[0].Clr = 4;
  n.TimingPlans[0].LD = {1, 6, 0, 0};
  n.TimingPlans[0].ReferenceMode = 2;
  EXPECT_EQ(separateLines(t, false), QStringList({"Timing Plans", "PlanID,IntID,S1,S2,S3,CL,Off,LD,Ref,Clr",
                                                  "AM,3,20,,12.5,90,0,16,+26,4"}));
  // The plan ID is left-aligned and the numbers are right-aligned under their headings. The empty
  // S2 cell still takes its five characters, which keeps 12.5 in the S3 column.
  EXPECT_EQ(separateLines(t, true),
            QStringList({"Timing Plans", "PlanID     IntID   S1   S2   S3   CL  Off      LD  Ref  Clr",
                         "AM             3   20      12.5   90    0      16  +26    4"}));
}

// Writes two nodes with two plans each, reads them back and compares field by field. FixedWidth is
// not set here; the passes differ only in the file name.
TEST_F(Timings, FixedWidthRoundTrip) {
  QTemporaryDir dir;
  for (int id : {4, 9}) {
    TUtdfIntersection& n = node(id);
    n.TimingPlans.resize(2);
    n.TimingPlans[0] = {};
    n.TimingPlans[0].PlanID = QStringLiteral("AM");
    n.TimingPlans[0].CL = 100;
    n.TimingPlans[0].Off = 12.5f;
    n.TimingPlans[0].Splits = {30, 20, 50, 0};
    n.TimingPlans[0].LD = {1, 5, 0, 0};
    n.TimingPlans[0].Ref = {2, 6, 0, 0};
    // Mode 3 fits the two reference phases, since an unsigned 26 reads back as mode 3.
    n.TimingPlans[0].ReferenceMode = 3;
    n.TimingPlans[1].PlanID = QStringLiteral("PM");
    // Gives 84 for node 4 and 89 for node 9, so rows assigned to the wrong node would fail the
    // comparison.
    n.TimingPlans[1].CL = 80 + id;
    n.TimingPlans[1].Splits = {40, 40, 0, 0};
    n.TimingPlans[1].ReferenceMode = 2;
  }
  for (const char* name : {"net_Timing.Dat", "net_Timing.CSV"}) {
    exchange.UtdfCombinedFormat = false;
    TUtdfTimingsTable writer(exchange);
    bool ask = false;
    const QString path = dir.filePath(QString::fromLatin1(name));
    ASSERT_TRUE(writer.WriteToFile(path, ask));
    std::vector<std::vector<TUtdfTimingPlan>> before;
    // The plans are copied because clearing the nodes discards them. In the second pass they are
    // the plans read from the first file, so the CSV is written from data that has already made
    // one round trip.
    for (const auto& n : exchange.UtdfNodeList) before.push_back(n->TimingPlans);
    exchange.ClearUtdfNodes();
    TUtdfTimingsTable reader(exchange);
    reader.ReadFromFile(path);
    ASSERT_EQ(exchange.UtdfNodeList.size(), 2u) << name;
    for (size_t i = 0; i < 2; ++i) {
      // Nodes are matched by position, so the test also requires them to come back in the order
      // they were written.
      const auto& plans = exchange.UtdfNodeList[i]->TimingPlans;
      ASSERT_EQ(plans.size(), 2u);
      for (size_t p = 0; p < 2; ++p) {
        EXPECT_EQ(plans[p].PlanID, before[i][p].PlanID);
        EXPECT_EQ(plans[p].CL, before[i][p].CL);
        EXPECT_EQ(plans[p].Off, before[i][p].Off);
        EXPECT_EQ(plans[p].Splits, before[i][p].Splits) << name;
        EXPECT_EQ(plans[p].LD, before[i][p].LD);
        EXPECT_EQ(plans[p].Ref, before[i][p].Ref);
        EXPECT_EQ(plans[p].ReferenceMode, before[i][p].ReferenceMode);
      }
    }
  }
}

// Plan IDs are written in capitals. A letter whose capital is longer ("ß"
// is "SS") or has no Windows-1252 byte ("µ") stays as it is: a longer ID
// would push every later cell of a fixed-width row out of its column, and
// the row would not read back (the first case is the ID of a fuzzing find).
TEST_F(Timings, PlanIdsInCapitalsKeepTheirLengthAndReadBack) {
  QTemporaryDir dir;
  // The zero characters are added as QChar(0) because a C string passed to fromUtf8 would end at
  // the first one. In the third case ÿ does change, to Ÿ, since that capital is a single character
  // with a Windows-1252 byte.
  const struct {
    QString id;
    QString written;
  } cases[] = {
      {QString::fromUtf8("\u00d9\u00df\u00df\u00df \x01") + QChar(0) + QChar(0) + QStringLiteral("\vR"),
       QString::fromUtf8("\u00d9\u00df\u00df\u00df \x01") + QChar(0) + QChar(0) + QStringLiteral("\vR")},
      {QString::fromUtf8("stra\u00dfe-ab"), QString::fromUtf8("STRA\u00dfE-AB")},
      {QString::fromUtf8("\u00b5-am \u00ff\u00e9"), QString::fromUtf8("\u00b5-AM \u0178\u00c9")},
      {QStringLiteral("pm peak"), QStringLiteral("PM PEAK")},
  };
  for (const auto& c : cases) {
    for (const char* name : {"net_Timing.Dat", "net_Timing.CSV"}) {
      exchange.ClearUtdfNodes();
      TUtdfIntersection& n = node(17);
      n.TimingPlans.resize(1);
      n.TimingPlans[0] = {};
      n.TimingPlans[0].PlanID = c.id;
      n.TimingPlans[0].CL = 90;
      n.TimingPlans[0].Off = 33;
      n.TimingPlans[0].Splits = {30, 20, 50, 0};
      exchange.UtdfCombinedFormat = false;
      TUtdfTimingsTable writer(exchange);
      bool ask = false;
      const QString path = dir.filePath(QString::fromLatin1(name));
      ASSERT_TRUE(writer.WriteToFile(path, ask));
      // Without this the checks below could pass on the node built above instead of on what the
      // file holds.
      exchange.ClearUtdfNodes();
      TUtdfTimingsTable reader(exchange);
      ASSERT_NO_THROW(reader.ReadFromFile(path)) << name;
      ASSERT_EQ(exchange.UtdfNodeList.size(), 1u) << name;
      const TUtdfIntersection& back = *exchange.UtdfNodeList[0];
      // The node number, CL, Off and splits stand behind the ID in the row, so a shifted column
      // shows up in these values.
      EXPECT_EQ(back.NodeId, 17) << name;
      ASSERT_EQ(back.TimingPlans.size(), 1u) << name;
      EXPECT_EQ(back.TimingPlans[0].PlanID, c.written) << name;
      EXPECT_EQ(back.TimingPlans[0].CL, 90) << name;
      EXPECT_EQ(back.TimingPlans[0].Off, 33) << name;
      EXPECT_EQ(back.TimingPlans[0].Splits, (std::vector<float>{30, 20, 50, 0})) << name;
    }
  }
}

// Reads one record per line into a single plan per node, then writes the section again. The
// upper-case column names are accepted on reading, though the output has them in mixed case.
TEST_F(Timings, CombinedRecords) {
  TUtdfTimingsTable t(exchange);
  const QStringList lines = {
      "[Timeplans]", "Timing Plan Settings", "RECORDNAME,INTID,DATA", "Control Type,3,0", "Cycle Length,3,45.0",
      "Lock Timings,3,1", "Referenced To,3,2", "Reference Phase,3,206", "Offset,3,12.5", "Master,3,1",
      "Yield,3,4", "Node 0,3,3", "Node 1,3,7", "Node 2,3,0", "Node 9,3,5", "Unknown,3,99", "Reference Phase,8,4",
      "Node 0,8,8", "", "Cycle Length,3,99"};
  // Node 9 is outside the eight slots 0 to 7 and Unknown is no known record, so both are skipped.
  // The blank line ends the section, which is why the last Cycle Length of 99 does not replace 45.
  t.ReadFromCombinedLines(lines);
  ASSERT_EQ(node(3).TimingPlans.size(), 1u);
  const TUtdfTimingPlan& p = node(3).TimingPlans[0];
  EXPECT_EQ(p.CL, 45);
  EXPECT_EQ(p.LockTimings, 1);
  EXPECT_EQ(p.ReferencedTo, 2);
  // The combined form has 206 for phases 2 and 6, where the separate form has 26. A single phase
  // is just 4 in both.
  EXPECT_EQ(p.Ref, (UtdfPhaseBytes{2, 6, 0, 0}));
  EXPECT_EQ(p.Off, 12.5f);
  EXPECT_EQ(p.Master, 1);
  EXPECT_EQ(p.Yield, 4);
  EXPECT_EQ(p.NodeIds, (std::array<int32_t, 8>{3, 7, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(node(8).TimingPlans[0].Ref, (UtdfPhaseBytes{4, 0, 0, 0}));

  QStringList out;
  t.AppendCombinedSections(out);
  // Control Type is written without data, and node 8 has no Cycle Length record because its CL is
  // 0. Each node list stops after its first zero: Node 2 for node 3, Node 1 for node 8.
  EXPECT_EQ(out, QStringList({"[Timeplans]", "Timing Plan Settings", "RecordName,IntID,Data", "Control Type,3",
                              "Cycle Length,3,45", "Lock Timings,3,1", "Referenced To,3,2", "Reference Phase,3,206",
                              "Offset,3,12.5", "Master,3,1", "Yield,3,4", "Node 0,3,3", "Node 1,3,7", "Node 2,3,0",
                              "Control Type,8", "Lock Timings,8,0", "Referenced To,8,0", "Reference Phase,8,4",
                              "Offset,8,0", "Master,8,0", "Yield,8,0", "Node 0,8,8", "Node 1,8,0"}));
}

TEST_F(Timings, NodeListEndsAtTheFirstZeroOrAfterEight) {
  TUtdfIntersection& n = node(5);
  n.TimingPlans.resize(1);
  // All eight slots are in use, so no zero ends the list and the last record is Node 7 with 12.
  n.TimingPlans[0].NodeIds = {5, 6, 7, 8, 9, 10, 11, 12};
  TUtdfTimingsTable t(exchange);
  QStringList out;
  t.AppendCombinedSections(out);
  EXPECT_EQ(out.filter(QStringLiteral("Node ")).size(), 8);
  EXPECT_EQ(out.last(), QStringLiteral("Node 7,5,12"));
}

// Node 20 lists 21 among its NodeIds, so 21 runs under 20's plan and gets no row of its own,
// although it holds a copy of that plan.
TEST_F(Timings, OnlyTheControllerWritesPlans) {
  TUtdfIntersection& controller = node(20);
  controller.Phases.clear();
  controller.TimingPlans.resize(1);
  controller.TimingPlans[0].PlanID = QStringLiteral("AM");
  controller.TimingPlans[0].NodeIds = {20, 21, 0, 0, 0, 0, 0, 0};
  TUtdfIntersection& runNode = node(21);
  runNode.Phases.clear();
  runNode.TimingPlans = controller.TimingPlans;
  // Resets all eight entries to zero, so only node 20's list links the two nodes.
  runNode.TimingPlans[0].NodeIds = {};
  TUtdfTimingsTable t(exchange);
  const QStringList lines = separateLines(t, false);
  EXPECT_EQ(lines, QStringList({"Timing Plans", "PlanID,IntID,CL,Off,LD,Ref,Clr", "AM,20,0,0,0,0"}));
}

TEST_F(Timings, CombinedWritesTheCurrentPlanOnly) {
  TUtdfIntersection& n = node(2);
  n.TimingPlans.resize(2);
  n.TimingPlans[0].CL = 60;
  n.TimingPlans[1].CL = 120;
  TUtdfTimingsTable t(exchange);
  // The index counts from 0, so 1 selects the second plan with its cycle length of 120.
  t.CurrentPlanIndex = 1;
  QStringList out;
  t.AppendCombinedSections(out);
  EXPECT_TRUE(out.contains(QStringLiteral("Cycle Length,2,120")));
  t.CurrentPlanIndex = 5;  // a node without that plan writes nothing
  // AppendCombinedSections adds to the list it is given, so the earlier output has to go first.
  // The three heading lines are written even when no node has a record.
  out.clear();
  t.AppendCombinedSections(out);
  EXPECT_EQ(out, QStringList({"[Timeplans]", "Timing Plan Settings", "RecordName,IntID,Data"}));
}

}  // namespace
}  // namespace wl::test
