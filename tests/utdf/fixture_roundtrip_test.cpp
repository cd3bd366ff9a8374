// Real combined files imported, exported and read back: the two files are
// compared cell by cell through the table readers (not through the
// document), so that a fault shared by the import and the export shows.
#include "../model/documentfixture.h"
#include "model/hooks.h"
#include "platform/installslots.h"
#include "utdf/utdfcombined.h"
#include "utdf/utdfexport.h"
#include "utdf/utdfimport.h"
#include "utdfdocumenttest.h"

#include "model/lists.h"
#include "model/tables.h"
#include "model/timingplans.h"

#include <QFile>
#include <QRegularExpression>
#include <cmath>
#include <map>

namespace wl::test {
namespace {

std::unique_ptr<TUtdfExchange> readExchange(const QString& path) {
  auto exchange = std::make_unique<TUtdfExchange>();
  QStringList lines;
  EXPECT_TRUE(LoadUtdfCombinedLines(path, lines)) << path.toStdString();
  TUtdfTimingsTable timings(*exchange);
  TUtdfPhasingsTable phasings(*exchange);
  TUtdfLanesTable lanes(*exchange);
  TUtdfLayoutTable layout(*exchange);
  exchange->UtdfCombinedFormat = true;
  ReadUtdfNetworkSection(*exchange, lines, 4.0f, 2.0f);
  ReadCombinedUtdfTables(lines, timings, phasings, lanes, layout);
  return exchange;
}

QStringList readFileLines(const QString& path) {
  QStringList lines;
  EXPECT_TRUE(LoadUtdfCombinedLines(path, lines));
  return lines;
}

// One value per cell the document holds, by node ID: "18 cycle" -> 180.
using Cells = std::map<QString, double>;
Cells cells(TUtdfExchange& exchange) {
  Cells out;
  for (const auto& n : exchange.UtdfNodeList) {
    TUtdfIntersection& node = *n;
    if (node.TimingPlans.empty() || !(node.TablesRead & UtdfReadTimings)) continue;
    const QString id = QString::number(node.NodeId);
    const TUtdfTimingPlan& plan = node.TimingPlans.front();
    out[id + QStringLiteral(" cycle")] = plan.CL;
    out[id + QStringLiteral(" offset")] = plan.Off;
    for (int p = 0; p < int(node.Phases.size()); ++p)
      if (node.PhaseUseCount(p) > 0) out[id + QStringLiteral(" phase %1 split").arg(p + 1)] = node.PhaseSplit(0, p);
    for (int d = 0; d < UtdfDirectionCount; ++d)
      for (int m : {UtdfT, UtdfL, UtdfR}) {
        const TUtdfLaneData& g = node.LaneGroups[m][d];
        if (g.Lanes == 0 && g.Volume == 0) continue;
        const QString group = QLatin1String(UtdfDirectionNames[d]) + QLatin1String(UtdfMovementNames[m]);
        out[id + QStringLiteral(" %1 lanes").arg(group)] = g.Lanes;
        out[id + QStringLiteral(" %1 volume").arg(group)] = g.Volume;
      }
  }
  return out;
}

// The document's cycle of each intersection in the current plan.
std::map<QString, double> documentCycles() {
  std::map<QString, double> cycles;
  ForEachIntersection([&cycles](TDiagramForm*, IntersectionLink* link) {
    const TIntersectionParameters& ip = link->Parameters();
    cycles[QString::number(ip.Record.IDNumber)] =
        AdjustedCycleFactor(ip.Timings.front().AdjustedCycle) * NetworkTimingPlans().front().CycleLength;
  });
  return cycles;
}

// The cells of `original` that the export to `exported` did not give back,
// with `cycles` the document's cycle of each intersection. By design: an
// intersection cycle the document holds only as the network cycle times one
// of its factors is written as the document has it (the import's notice
// lists it), its splits and offset scaled with it.
QStringList cellsNotGivenBack(const QString& original, const QString& exported,
                              const std::map<QString, double>& cycles) {
  auto before = readExchange(original);
  auto after = readExchange(exported);
  const Cells a = cells(*before), b = cells(*after);
  QStringList differing;
  for (const auto& [key, value] : a) {
    const QString id = key.section(u' ', 0, 0);
    const auto held = cycles.find(id);
    double expected = value;
    double tolerance = 0.05;
    const double cycle = a.at(id + QStringLiteral(" cycle"));
    if (held != cycles.end() && cycle > 0 && std::fabs(held->second - cycle) > 0.05 &&
        (key.endsWith(QLatin1String("cycle")) || key.endsWith(QLatin1String("split")) ||
         key.endsWith(QLatin1String("offset")))) {
      expected = value * held->second / cycle;
      tolerance = 0.15;
    }
    const auto found = b.find(key);
    if (found == b.end())
      differing << key + QStringLiteral(" %1 -> none").arg(value);
    else if (std::fabs(found->second - expected) > tolerance)
      differing << key + QStringLiteral(" %1 -> %2 (expected %3)").arg(value).arg(found->second).arg(expected);
  }
  for (const auto& [key, value] : b)
    if (!a.count(key)) differing << key + QStringLiteral(" none -> %1").arg(value);
  // The names and speeds of the signals' legs, also where the file names
  // the two legs of a street apart and on legs beyond four approaches.
  for (const auto& n : before->UtdfNodeList) {
    if (!(n->TablesRead & UtdfReadTimings)) continue;
    const TUtdfIntersection* written = after->FindUtdfNode(n->NodeId, false);
    if (!written) continue;  // counted with the cells above
    for (int d = 0; d < UtdfDirectionCount; ++d) {
      const TUtdfLinkData& was = n->Layout.Links[size_t(d)];
      const TUtdfLinkData& now = written->Layout.Links[size_t(d)];
      if (was.NeighbourId == 0) continue;
      if (was.Name.trimmed() != now.Name.trimmed() || std::fabs(was.Speed - now.Speed) > 0.05)
        differing << QStringLiteral("%1 %2 leg: %3 at %4 -> %5 at %6")
                         .arg(n->NodeId)
                         .arg(QLatin1String(UtdfDirectionNames[d]), was.Name)
                         .arg(was.Speed)
                         .arg(now.Name)
                         .arg(now.Speed);
    }
  }
  return differing;
}

// The rows of two combined files that differ, by section, record name and
// node ID.
QStringList rowsThatDiffer(const QString& first, const QString& second) {
  auto rows = [](const QStringList& lines) {
    std::map<QString, QString> byKey;
    QString section;
    for (const QString& line : lines) {
      if (line.startsWith(u'[')) section = line;
      byKey[section + line.section(u',', 0, 1)] = line;
    }
    return byKey;
  };
  const auto a = rows(readFileLines(first)), b = rows(readFileLines(second));
  QStringList differing;
  for (const auto& [key, line] : a) {
    const auto found = b.find(key);
    if (found == b.end()) differing << line + QStringLiteral("  ->  none");
    else if (found->second != line) differing << line + QStringLiteral("  ->  ") + found->second;
  }
  for (const auto& [key, line] : b)
    if (!a.count(key)) differing << QStringLiteral("none  ->  ") + line;
  return differing;
}

// What an import of `path` asked or warned beyond its notice.
QStringList warningsOf(const ScriptedPrompts& prompts) {
  QStringList warnings;
  for (const PromptRequest& r : prompts.requests())
    if (r.kind != PromptKind::Information) warnings << r.text + r.lines.join(u'\n');
  return warnings;
}

class FixtureCells : public UtdfDocumentTest, public ::testing::WithParamInterface<const char*> {};

// Every cell the document holds comes back as it was read.
TEST_P(FixtureCells, ExportGivesBackTheCellsRead) {
  const QString original = dataPath(QStringLiteral("utdf/%1.csv").arg(QLatin1String(GetParam())));
  ASSERT_TRUE(ImportCombinedUtdfFile(original, false));
  const auto cycles = documentCycles();
  const QString path = dir.filePath(QStringLiteral("out.csv"));
  ASSERT_TRUE(ExportCombinedUtdfFile(path));
  EXPECT_EQ(cellsNotGivenBack(original, path, cycles), QStringList());
}

// Writing what was just read is a fixed point: import, export, import,
// export gives two identical files, and our own file reads back without a
// warning.
TEST_P(FixtureCells, SecondExportEqualsTheFirst) {
  const QString original = dataPath(QStringLiteral("utdf/%1.csv").arg(QLatin1String(GetParam())));
  ASSERT_TRUE(ImportCombinedUtdfFile(original, false));
  const QString first = dir.filePath(QStringLiteral("first.csv"));
  ASSERT_TRUE(ExportCombinedUtdfFile(first));
  ResetDocumentAndSettings();
  prompts.emplace();
  ASSERT_TRUE(ImportCombinedUtdfFile(first, false));
  EXPECT_EQ(warningsOf(*prompts), QStringList());
  const QString second = dir.filePath(QStringLiteral("second.csv"));
  ASSERT_TRUE(ExportCombinedUtdfFile(second));
  EXPECT_EQ(rowsThatDiffer(first, second), QStringList());
}

INSTANTIATE_TEST_SUITE_P(RealFiles, FixtureCells,
                         ::testing::Values("camp-verde", "kingman", "sedona-sr89a", "67th-ave-union-hills",
                                           "glendale-kittelson", "bullhead-parkway", "peoria"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace wl::test

namespace wl::test {
namespace {

using ReadCells = UtdfDocumentTest;

// An intersection changed after the import is written from the document,
// with its own cycle (not a ring total); the others keep the cells read.
TEST_F(ReadCells, AnEditedIntersectionIsDerivedAndTheOthersKeepTheirCells) {
  const QString original = dataPath(QStringLiteral("utdf/glendale-kittelson.csv"));
  ASSERT_TRUE(ImportCombinedUtdfFile(original, false));
  IntersectionLink* edited = intersection(18);
  ASSERT_TRUE(edited);
  IntersectionTimingRecord& t = edited->Parameters().Timings.front();
  t.Offset = float(std::fmod(t.Offset + 10.0, 100.0));
  const double cycle = AdjustedCycleFactor(t.AdjustedCycle) * NetworkTimingPlans().front().CycleLength;
  const QString path = dir.filePath(QStringLiteral("out.csv"));
  ASSERT_TRUE(ExportCombinedUtdfFile(path));
  auto before = readExchange(original);
  auto after = readExchange(path);
  const TUtdfTimingPlan& was = before->FindUtdfNode(18, false)->TimingPlans.front();
  const TUtdfTimingPlan& now = after->FindUtdfNode(18, false)->TimingPlans.front();
  EXPECT_FLOAT_EQ(was.CL, 180.0f);
  EXPECT_NEAR(now.CL, cycle, 0.05);
  EXPECT_NEAR(now.CL, 180.0, 0.05);
  EXPECT_GT(std::fabs(now.Off - was.Off), 1.0);
  // Node 11 kept everything it read.
  const TUtdfIntersection& kept = *before->FindUtdfNode(11, false);
  const TUtdfIntersection& written = *after->FindUtdfNode(11, false);
  EXPECT_EQ(written.TimingPlans.front().CL, kept.TimingPlans.front().CL);
  EXPECT_EQ(written.TimingPlans.front().Off, kept.TimingPlans.front().Off);
  ASSERT_EQ(written.Phases.size(), kept.Phases.size());
  for (size_t p = 0; p < kept.Phases.size(); ++p) {
    EXPECT_EQ(written.Phases[p].BRP, kept.Phases[p].BRP) << p;
    EXPECT_NEAR(written.PhaseSplit(0, int(p)), kept.PhaseSplit(0, int(p)), 0.05) << p;
  }
}

// Every signal on a street shared with another becomes an intersection:
// nodes 8 and 9 share Grand Ave between nodes 7 and 10, which each have
// five or six legs and hold none towards them among their four approaches.
// The walk along the street ends at such a neighbour instead of going on
// from it under the old bound (which left Grand Ave and passed 8 and 9 by).
TEST_F(ReadCells, EverySignalOnASharedStreetIsAnIntersection) {
  ASSERT_TRUE(ImportCombinedUtdfFile(dataPath(QStringLiteral("utdf/glendale-kittelson.csv")), false));
  for (int id : {2, 4, 7, 8, 9, 10}) EXPECT_TRUE(intersection(id)) << id;
  TDiagramForm* a = nullptr;
  TDiagramForm* b = nullptr;
  ASSERT_TRUE(intersection(8, &a) && intersection(9, &b));
  EXPECT_EQ(a, b);
}

// What the document cannot hold is listed once, per intersection, and on the
// status line.
TEST_F(ReadCells, TheImportNoticeListsWhatTheDocumentCannotHold) {
  struct StatusLine : DocumentEvents {
    QStringList texts;
    void showStatusText(const QString& text) override { texts << text; }
  } status;
  ScopedInstall install(installDocumentEvents, &status);
  ASSERT_TRUE(ImportCombinedUtdfFile(dataPath(QStringLiteral("utdf/glendale-kittelson.csv")), false));
  QStringList notices;
  for (const PromptRequest& r : prompts->requests())
    if (r.text.startsWith(QLatin1String("The document cannot hold everything"))) notices << r.text;
  ASSERT_EQ(notices.size(), 1);
  const QStringList lines = notices.front().split(QStringLiteral("\r\n"));
  // A cycle no factor of the network cycle gives, legs beyond four,
  // movements that serve as others, two intersections on one controller,
  // and node 3, alone on Grand Ave between nodes 2 and 4, which hold Grand
  // Ave among legs beyond their four approaches.
  for (const char* line :
       {"Intersection #79: cycle 52 s in the file, 60.0 s in the document.",
        "Node #3: a signal on no arterial (no other signal along its streets); it is kept for the export as read.",
        "Intersection #6: the NW approach (from node 5) has no place among four approaches.",
        "Intersection #16: northbound through movement taken from NL; eastbound left movement taken from EU.",
        "Intersection #19: timing shared with node 18, which runs it."})
    EXPECT_TRUE(lines.contains(QLatin1String(line))) << line;
  ASSERT_EQ(status.texts.size(), 1);
  EXPECT_TRUE(status.texts.front().startsWith(QLatin1String("UTDF import: ")));
}

}  // namespace
}  // namespace wl::test

namespace wl::test {
namespace {

// A hand-made combined file: signals 1, 2 and 3 along Main St (west to
// east, 1,000 ft apart), each with a cross street to external nodes north
// and south, external nodes at both ends of Main St; eight phases in two
// rings (lefts 1, 3, 5, 7 lead the throughs 2, 4, 6, 8), a 100-s cycle.
// Each change replaces the row of its section, record name and node ID
// ("[Lanes]Phase2,1,..."), or adds it when there is none; a change with no
// cells after the node ID removes the row.
QByteArray handMadeFile(const std::vector<QString>& changes) {
  struct Section {
    QString keyword;
    QStringList head;
    QStringList rows;
  };
  std::vector<Section> sections = {
      {QStringLiteral("[Network]"), {QStringLiteral("Network Settings"), QStringLiteral("RECORDNAME,DATA")},
       {QStringLiteral("Metric,0"), QStringLiteral("yellowTime,4.0"), QStringLiteral("allRedTime,1.0")}},
      {QStringLiteral("[Nodes]"), {QStringLiteral("Node Data"), QStringLiteral("INTID,TYPE,X,Y,Z,DESCRIPTION")}, {}},
      {QStringLiteral("[Links]"), {QStringLiteral("Link Data"), QStringLiteral("RECORDNAME,INTID,NB,SB,EB,WB,NE,NW,SE,SW")},
       {}},
      {QStringLiteral("[Lanes]"),
       {QStringLiteral("Lane Group Data"),
        QStringLiteral("RECORDNAME,INTID,NBL,NBT,NBR,SBL,SBT,SBR,EBL,EBT,EBR,WBL,WBT,WBR")},
       {}},
      {QStringLiteral("[Timeplans]"), {QStringLiteral("Timing Plan Settings"), QStringLiteral("RECORDNAME,INTID,DATA")},
       {}},
      {QStringLiteral("[Phases]"),
       {QStringLiteral("Phasing Data"), QStringLiteral("RECORDNAME,INTID,D1,D2,D3,D4,D5,D6,D7,D8")},
       {}},
  };
  auto add = [&sections](int s, const QString& row) { sections[size_t(s)].rows << row; };
  for (int k = 0; k < 3; ++k) {
    const int id = k + 1, x = 1000 * k;
    const int west = k == 0 ? 11 : id - 1, east = k == 2 ? 13 : id + 1;
    add(1, QStringLiteral("%1,0,%2,0,0,").arg(id).arg(x));
    add(1, QStringLiteral("%1,1,%2,1000,0,").arg(10 * id + 11).arg(x));
    add(1, QStringLiteral("%1,1,%2,-1000,0,").arg(10 * id + 12).arg(x));
    add(2, QStringLiteral("Up ID,%1,%2,%3,%4,%5,,,,").arg(id).arg(10 * id + 12).arg(10 * id + 11).arg(west).arg(east));
    add(2, QStringLiteral("Name,%1,Cross %1,Cross %1,Main St,Main St,,,,").arg(id));
    add(2, QStringLiteral("Up ID,%1,%2,,,,,,,").arg(10 * id + 11).arg(id));
    add(2, QStringLiteral("Name,%1,Cross %2,,,,,,,").arg(10 * id + 11).arg(id));
    add(2, QStringLiteral("Up ID,%1,,%2,,,,,,").arg(10 * id + 12).arg(id));
    add(2, QStringLiteral("Name,%1,,Cross %2,,,,,,").arg(10 * id + 12).arg(id));
    add(3, QStringLiteral("Lanes,%1,1,2,1,1,2,1,1,2,1,1,2,1").arg(id));
    add(3, QStringLiteral("Phase1,%1,7,4,4,3,8,8,5,2,2,1,6,6").arg(id));
    add(3, QStringLiteral("Volume,%1,50,400,60,40,380,70,80,700,90,75,650,85").arg(id));
    for (const QString& row : {QStringLiteral("Control Type,%1,3"), QStringLiteral("Cycle Length,%1,100.0"),
                               QStringLiteral("Referenced To,%1,0"), QStringLiteral("Reference Phase,%1,206"),
                               QStringLiteral("Offset,%1,%2"), QStringLiteral("Node 0,%1,%1")})
      add(4, row.contains(QLatin1String("%2")) ? row.arg(id).arg(20 * k) : row.arg(id));
    add(5, QStringLiteral("BRP,%1,111,112,211,212,121,122,221,222").arg(id));
    add(5, QStringLiteral("MinGreen,%1,5,10,5,10,5,10,5,10").arg(id));
    add(5, QStringLiteral("MaxGreen,%1,10,30,10,30,10,30,10,30").arg(id));
    add(5, QStringLiteral("Yellow,%1,4,4,4,4,4,4,4,4").arg(id));
    add(5, QStringLiteral("AllRed,%1,1,1,1,1,1,1,1,1").arg(id));
    add(5, QStringLiteral("Start,%1,0,15,50,65,0,15,50,65").arg(id));
    add(5, QStringLiteral("End,%1,15,50,65,0,15,50,65,0").arg(id));
  }
  add(1, QStringLiteral("11,1,-1000,0,0,"));
  add(1, QStringLiteral("13,1,3000,0,0,"));
  add(2, QStringLiteral("Up ID,11,,,,1,,,,"));
  add(2, QStringLiteral("Name,11,,,,Main St,,,,"));
  add(2, QStringLiteral("Up ID,13,,,3,,,,,"));
  add(2, QStringLiteral("Name,13,,,Main St,,,,,"));
  for (const QString& change : changes) {
    const qsizetype close = change.indexOf(u']');
    const QString keyword = change.left(close + 1), row = change.mid(close + 1);
    const QStringList cells = row.split(u',');
    // Sections of one row per record keep the record and the ID first;
    // [Nodes] rows start with the ID.
    const QString key = keyword == QLatin1String("[Nodes]") ? cells[0] + u',' : cells[0] + u',' + cells[1] + u',';
    for (Section& s : sections) {
      if (s.keyword != keyword) continue;
      const bool remove = keyword != QLatin1String("[Nodes]") && cells.size() == 2;
      const qsizetype at = s.rows.indexOf(QRegularExpression(QRegularExpression::escape(key) + QStringLiteral(".*")));
      if (at >= 0 && remove) s.rows.removeAt(at);
      else if (at >= 0) s.rows[at] = row;
      else if (!remove) s.rows << row;
    }
  }
  QStringList lines;
  for (const Section& s : sections) lines << s.keyword << s.head << s.rows << QString();
  return lines.join(QStringLiteral("\r\n")).toLatin1();
}

struct HandMadeCase {
  const char* name;
  std::vector<QString> changes;
  // Per node ID, the first value of the rows named that the file written
  // must hold as read, e.g. "[Lanes]Phase2,1" (a check beyond the cells
  // compared for every case).
  std::vector<QString> rowsKept;
};
void PrintTo(const HandMadeCase& c, std::ostream* os) { *os << c.name; }

class HandMadeCells : public UtdfDocumentTest, public ::testing::WithParamInterface<HandMadeCase> {};

// Each kind of fault the real files showed, in a file made for it: the
// export gives back every cell the document holds (cycle, each phase's
// split, offset, lanes, volumes, the legs' names and speeds), every row
// named as read, and a second export equals the first.
TEST_P(HandMadeCells, ExportGivesBackWhatWasRead) {
  const HandMadeCase& c = GetParam();
  const QString original = dir.filePath(QStringLiteral("in.csv"));
  {
    QFile f(original);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(handMadeFile(c.changes));
  }
  ASSERT_TRUE(ImportCombinedUtdfFile(original, false));
  EXPECT_EQ(warningsOf(*prompts), QStringList());
  for (int id : {1, 2, 3}) EXPECT_TRUE(intersection(id)) << id;
  const auto cycles = documentCycles();
  const QString first = dir.filePath(QStringLiteral("first.csv"));
  ASSERT_TRUE(ExportCombinedUtdfFile(first));
  EXPECT_EQ(cellsNotGivenBack(original, first, cycles), QStringList());
  const QStringList read = readFileLines(original), written = readFileLines(first);
  for (const QString& row : c.rowsKept) {
    const qsizetype close = row.indexOf(u']');
    const QString section = row.left(close + 1), key = row.mid(close + 1) + u',';
    // The row's cells by column, those blank or 0 left out.
    auto find = [&](const QStringList& lines) {
      bool in = false;
      QStringList header;
      for (const QString& line : lines) {
        if (line.startsWith(u'[')) in = line == section;
        if (in && line.startsWith(QLatin1String("RECORDNAME"), Qt::CaseInsensitive)) header = line.split(u',');
        if (!in || !line.startsWith(key)) continue;
        const QStringList cells = line.split(u',');
        QStringList kept;
        for (qsizetype i = 2; i < cells.size() && i < header.size(); ++i)
          if (!cells[i].trimmed().isEmpty() && cells[i].trimmed() != QLatin1String("0"))
            kept << header[i].trimmed().toUpper() + u'=' + cells[i].trimmed();
        kept.sort();
        return kept.join(u' ');
      }
      return QString();
    };
    EXPECT_FALSE(find(read).isEmpty()) << row.toStdString();
    EXPECT_EQ(find(written), find(read)) << row.toStdString();
  }
  ResetDocumentAndSettings();
  prompts.emplace();
  ASSERT_TRUE(ImportCombinedUtdfFile(first, false));
  EXPECT_EQ(warningsOf(*prompts), QStringList());
  const QString second = dir.filePath(QStringLiteral("second.csv"));
  ASSERT_TRUE(ExportCombinedUtdfFile(second));
  EXPECT_EQ(rowsThatDiffer(first, second), QStringList());
}

// Node 1's phases timed for a 70-s cycle, which the document holds only
// approximately (as a factor of the network's 100 s).
const std::vector<QString> Cycle70 = {
    QStringLiteral("[Timeplans]Cycle Length,1,70.0"), QStringLiteral("[Phases]Start,1,0,10,35,45,0,10,35,45"),
    QStringLiteral("[Phases]End,1,10,35,45,0,10,35,45,0")};
std::vector<QString> with(std::vector<QString> a, const std::vector<QString>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Westbound through also in phase 1 (with the westbound left), the right
// turns of the cross street also permitted in the throughs' phases.
const std::vector<QString> ThroughOnTwoPhases = {QStringLiteral("[Lanes]Phase2,1,,,,,,,,,,,1,"),
                                                 QStringLiteral("[Lanes]PermPhase1,1,,,4,,,8,,,,,,")};
// The cross street's lefts in their throughs' phases; phases 3 and 7 gone.
const std::vector<QString> LeftInThroughPhase = {
    QStringLiteral("[Lanes]Phase1,2,4,4,4,8,8,8,5,2,2,1,6,6"),
    QStringLiteral("[Phases]BRP,2,111,112,,212,121,122,,222"),
    QStringLiteral("[Phases]MinGreen,2,5,10,,10,5,10,,10"),
    QStringLiteral("[Phases]MaxGreen,2,10,30,,45,10,30,,45"),
    QStringLiteral("[Phases]Yellow,2,4,4,,4,4,4,,4"),
    QStringLiteral("[Phases]AllRed,2,1,1,,1,1,1,,1"),
    QStringLiteral("[Phases]Start,2,0,15,,50,0,15,,50"),
    QStringLiteral("[Phases]End,2,15,50,,0,15,50,,0")};
// Node 2 run by node 1's controller: its timing and phases are node 1's.
const std::vector<QString> OneController = {
    QStringLiteral("[Timeplans]Node 1,1,2"),          QStringLiteral("[Timeplans]Control Type,2"),
    QStringLiteral("[Timeplans]Cycle Length,2"),      QStringLiteral("[Timeplans]Referenced To,2"),
    QStringLiteral("[Timeplans]Reference Phase,2"),   QStringLiteral("[Timeplans]Offset,2"),
    QStringLiteral("[Timeplans]Node 0,2"),            QStringLiteral("[Phases]BRP,2"),
    QStringLiteral("[Phases]MinGreen,2"),             QStringLiteral("[Phases]MaxGreen,2"),
    QStringLiteral("[Phases]Yellow,2"),               QStringLiteral("[Phases]AllRed,2"),
    QStringLiteral("[Phases]Start,2"),                QStringLiteral("[Phases]End,2")};
// Node 2's southbound approach has no through lane: its left and right
// share one lane group each, the through taken from the left.
const std::vector<QString> RemappedApproach = {
    QStringLiteral("[Lanes]Lanes,2,1,2,1,1,0,1,1,2,1,1,2,1"),
    QStringLiteral("[Lanes]Phase1,2,7,4,4,8,,8,5,2,2,1,6,6"),
    QStringLiteral("[Lanes]Volume,2,50,400,60,120,0,70,80,700,90,75,650,85")};
// Signals 2 and 3 joined through a bend (node 5) on Main St.
const std::vector<QString> ThroughABend = {
    QStringLiteral("[Nodes]5,2,1500,100,0,"), QStringLiteral("[Links]Up ID,5,,,2,3,,,,"),
    QStringLiteral("[Links]Name,5,,,Main St,Main St,,,,"), QStringLiteral("[Links]Up ID,2,32,31,1,5,,,,"),
    QStringLiteral("[Links]Up ID,3,42,41,5,13,,,,")};
// Main St's legs named apart at node 2, and its speeds.
const std::vector<QString> LegsNamedApart = {QStringLiteral("[Links]Name,2,Cross 2,Cross 2,Main St,Main Street,,,,"),
                                             QStringLiteral("[Links]Speed,2,25,25,35,40,,,,")};

INSTANTIATE_TEST_SUITE_P(
    Faults, HandMadeCells,
    ::testing::Values(
        HandMadeCase{"Plain", {}, {}},
        HandMadeCase{"CycleHeldApproximately", Cycle70, {QStringLiteral("[Phases]BRP,1")}},
        HandMadeCase{"ThroughOnTwoPhases", ThroughOnTwoPhases,
                     {QStringLiteral("[Lanes]Phase2,1"), QStringLiteral("[Lanes]PermPhase1,1")}},
        HandMadeCase{"ThroughOnTwoPhasesCycleHeldApproximately", with(ThroughOnTwoPhases, Cycle70),
                     {QStringLiteral("[Lanes]Phase2,1"), QStringLiteral("[Lanes]PermPhase1,1")}},
        HandMadeCase{"LeftServedByTheThroughsPhase", LeftInThroughPhase,
                     {QStringLiteral("[Lanes]Phase1,2"), QStringLiteral("[Phases]BRP,2")}},
        HandMadeCase{"TwoIntersectionsOnOneController", OneController, {QStringLiteral("[Timeplans]Node 1,1")}},
        HandMadeCase{"TwoIntersectionsOnOneControllerCycleHeldApproximately", with(OneController, Cycle70),
                     {QStringLiteral("[Timeplans]Node 1,1")}},
        HandMadeCase{"RemappedApproach", RemappedApproach,
                     {QStringLiteral("[Lanes]Lanes,2"), QStringLiteral("[Lanes]Phase1,2"),
                      QStringLiteral("[Lanes]Volume,2")}},
        HandMadeCase{"TwoSignalsThroughABend", ThroughABend, {}},
        HandMadeCase{"LegsNamedApart", LegsNamedApart, {QStringLiteral("[Links]Name,2"), QStringLiteral("[Links]Speed,2")}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wl::test
