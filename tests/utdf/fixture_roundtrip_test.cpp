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

class FixtureCells : public UtdfDocumentTest, public ::testing::WithParamInterface<const char*> {};

// Every cell the document holds comes back as it was read. By design: an
// intersection cycle the document holds only as the network cycle times one
// of its factors is written as the document has it (the import's notice
// lists it), its splits and offset scaled with it.
TEST_P(FixtureCells, ExportGivesBackTheCellsRead) {
  const QString original = dataPath(QStringLiteral("utdf/%1.csv").arg(QLatin1String(GetParam())));
  ASSERT_TRUE(ImportCombinedUtdfFile(original, false));
  const auto cycles = documentCycles();
  const QString path = dir.filePath(QStringLiteral("out.csv"));
  ASSERT_TRUE(ExportCombinedUtdfFile(path));
  auto before = readExchange(original);
  auto after = readExchange(path);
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
  EXPECT_EQ(differing, QStringList());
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
  QStringList warnings;
  for (const PromptRequest& r : prompts->requests())
    if (r.kind != PromptKind::Information) warnings << r.text + r.lines.join(u'\n');
  EXPECT_EQ(warnings, QStringList());
  const QString second = dir.filePath(QStringLiteral("second.csv"));
  ASSERT_TRUE(ExportCombinedUtdfFile(second));
  // Rows by section, record name and node ID.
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
  EXPECT_EQ(differing, QStringList());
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
