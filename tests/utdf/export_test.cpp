// The export: real files imported, written again and read back; separate
// and combined files of a document made here; and what the export must
// leave alone.
#include "../model/documentfixture.h"
#include "files/diagramfiles.h"
#include "model/diagramform.h"
#include "model/preferences.h"
#include "utdf/utdfdocument.h"
#include "utdf/utdfexport.h"
#include "utdf/utdfimport.h"
#include "utdfdocumenttest.h"

#include "model/linking.h"
#include "model/linked.h"
#include "model/linkrings.h"
#include "platform/numeric.h"
#include "utdf/utdfmerge.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <cmath>

namespace wl::test {
namespace {

using Export = UtdfDocumentTest;

class FixtureRoundTrip : public Export, public ::testing::WithParamInterface<const char*> {};

TEST_P(FixtureRoundTrip, CombinedExportImportsBackToTheSameIntersections) {
  ASSERT_TRUE(ImportCombinedUtdfFile(dataPath(QStringLiteral("utdf/%1.csv").arg(QLatin1String(GetParam()))), false));
  const QStringList arteries = arterials();
  // IDs, cycles, splits, offsets (as begins of green) and lanes; the phase
  // types of these files' odd junctions are read from evidence that the
  // export states anew.
  const QStringList before = documentSummary(true, false);
  const QString path = dir.filePath(QStringLiteral("out.csv"));
  prompts->clear();  // the import's notice
  ASSERT_TRUE(ExportCombinedUtdfFile(path));
  EXPECT_EQ(prompts->texts(), QStringList());
  ResetDocumentAndSettings();
  ASSERT_TRUE(ImportCombinedUtdfFile(path, false));
  // Every split and the offset are written to the tenth of a second: a
  // begin of green after a few splits may move by a little more than that.
  // Kingman's node 3 (a protected northbound left, phase 5, against a
  // southbound approach without a through movement, and a cycle the
  // document holds only approximately) keeps its phases too.
  const QStringList moved;
  EXPECT_EQ(differingLines(before, documentSummary(true, false), 0.15), moved);
  EXPECT_EQ(arterials(), arteries);
}

INSTANTIATE_TEST_SUITE_P(RealFiles, FixtureRoundTrip, ::testing::Values("camp-verde", "kingman", "sedona-sr89a"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::erase(name, '-');
                           return name;
                         });

// Two crossing arterials sharing intersection 2 (linked by its ID), two
// plans, every left phase type, a leading pedestrian phase, reference points
// 0 to 8, shared lanes, volumes with a growth factor.
void buildRichDocument() {
  TNetworkTimingPlanRecordArray& plans = NetworkTimingPlans();
  plans.front().Name.assign(QStringLiteral("AM Peak"));
  plans.front().CycleLength = 90;
  plans.resize(2, plans.front());
  plans[1].Name.assign(QStringLiteral("PM, Peak"));
  plans[1].CycleLength = 100;
  auto artery = [](const QString& caption, uint8_t orientation, const std::vector<int>& ids, double x0, double y0,
                   double dx, double dy) {
    TDiagramForm* w = CreateArterialFrame(false, false);
    w->Caption = caption;
    w->ArterialParms().Name.assign(caption);
    w->ArterialParms().Orientation = orientation;
    for (size_t k = 0; k < ids.size(); ++k) {
      IntersectionLink* n = InsertIntersection(w, int(k) + 1, false);
      IntersectionRecord& r = n->Parameters().Record;
      r.IDNumber = ids[k];
      r.Name.assign(QStringLiteral("Cross %1").arg(ids[k]));
      r.Distance = k == 0 ? 300.0f : float(std::hypot(dx, dy));
      r.LayoutX = float(x0 + dx * double(k));
      r.LayoutY = float(y0 + dy * double(k));
    }
    return w;
  };
  TDiagramForm* main = artery(QStringLiteral("Main St, East"), ORNorth + 2, {1, 2, 3, 4, 5, 6}, 0, 0, 800, 0);
  TDiagramForm* oak = artery(QStringLiteral("Oak Ave"), ORNorth, {10, 2, 11, 12}, 800, -700, 0, 700);
  (void)oak;
  const int points[] = {0, 2, 3, 6, 1, 4};  // Main St 1 ... 6
  int k = 0;
  for (IntersectionLink* n = main->FFirstIntersection; n; n = n->Next, ++k) {
    IntersectionRecord& r = n->Parameters().Record;
    r.OffsetReferencePoint = uint8_t(points[k]);
    for (int a = 0; a < ApproachCount; ++a) {
      r.Approaches[a].LaneGroups[LGThrough].Lanes = uint16_t(2 - a / 2);
      r.Approaches[a].LaneGroups[LGThrough].IdealSaturationFlow = uint16_t(1800 + 50 * a);
      r.Approaches[a].LaneGroups[LGThrough].LaneWidth = 11.0f + float(a % 2);
      r.Approaches[a].LaneGroups[LGRight].Lanes = uint16_t(a == 1 ? 1 : 0);
      r.Approaches[a].LaneGroups[LGRight].SharedWithThrough = uint8_t(a == 0 ? 1 : 0);
    }
    for (size_t p = 0; p < n->Parameters().Timings.size(); ++p) {
      IntersectionTimingRecord& t = n->Parameters().Timings[p];
      t.Offset = float(std::fmod(10.0 + 17.0 * k + 5.0 * double(p), 100.0));
      for (int a = 0; a < ApproachCount; ++a) {
        t.Approaches[a].Volumes[LGThrough].Volume = uint16_t(400 + 10 * k + a);
        t.Approaches[a].Volumes[LGLeft].Volume = uint16_t(50 + a);
        t.Approaches[a].Volumes[LGRight].Volume = uint16_t(30);
      }
      t.Approaches[0].Volumes[LGThrough].VolumeMultiplier = 1.2f;
    }
  }
  auto timing = [](int id, auto&& change) {
    TDiagramForm* w = nullptr;
    IntersectionLink* n = nullptr;
    FindIntersectionByID(id, w, n);
    for (IntersectionTimingRecord& t : n->Parameters().Timings) change(n->Parameters().Record, t);
  };
  // 1: both arterial lefts lead (the default). 2: both lag, a leading
  // pedestrian phase on the cross street. 3: one leads, one lags.
  timing(2, [](IntersectionRecord&, IntersectionTimingRecord& t) {
    t.Approaches[0].LeftTurnPhasing = t.Approaches[1].LeftTurnPhasing = LTPLag;
    t.Approaches[2].PedestrianPhasing = PPLead;
    t.Approaches[2].Splits[MVPedestrian].Split = 10;
    t.Approaches[2].Splits[MVThrough].Split = t.Approaches[3].Splits[MVThrough].Split = 40;
  });
  timing(3, [](IntersectionRecord&, IntersectionTimingRecord& t) { t.Approaches[1].LeftTurnPhasing = LTPLag; });
  // 4: split phasing on the cross street.
  timing(4, [](IntersectionRecord& r, IntersectionTimingRecord& t) {
    t.Approaches[2].LeftTurnPhasing = LTPSplitLead;
    t.Approaches[3].LeftTurnPhasing = LTPSplitLag;
    for (int a : {2, 3}) {
      t.Approaches[a].Splits[MVThrough].Split = t.Approaches[a].Splits[MVLeft].Split = 25;
      r.Approaches[a].Movements[MVLeft].PhaseNumber = r.Approaches[a].Movements[MVThrough].PhaseNumber;
      r.Approaches[a].LaneGroups[LGLeft].Lanes = 1;
    }
  });
  // 5: a leading and lagging left on the forward approach, none on the reverse.
  timing(5, [](IntersectionRecord&, IntersectionTimingRecord& t) {
    t.Approaches[0].LeftTurnPhasing = LTPLeadLag;
    t.Approaches[1].LeftTurnPhasing = LTPNone;
    t.Approaches[0].Splits[MVLeft].Split = t.Approaches[0].Splits[MVLagLeft].Split = 10;
    t.Approaches[1].Splits[MVThrough].Split = 30;
    t.Approaches[0].Splits[MVThrough].Split = 50;
  });
  const int oakPoints[] = {7, 2, 8, 5};
  k = 0;
  for (IntersectionLink* n = oak->FFirstIntersection; n; n = n->Next, ++k)
    if (n->Parameters().Record.IDNumber != 2) n->Parameters().Record.OffsetReferencePoint = uint8_t(oakPoints[k]);
  AutoLinkCommonIDs();
  SyncEveryLinkedIntersection();
}

enum class Form { Combined, SeparateCsv, SeparateDat };
struct RoundTripForm {
  const char* name;
  Form form;
  uint8_t distanceUnit;
};

class RichRoundTrip : public Export, public ::testing::WithParamInterface<RoundTripForm> {};

TEST_P(RichRoundTrip, TheDocumentComesBackByIntersectionID) {
  const RoundTripForm& form = GetParam();
  UnitPrefs.DistanceUnit = form.distanceUnit;
  buildRichDocument();
  // Fixed-width layout files carry no street names.
  const bool withNames = form.form != Form::SeparateDat;
  const QStringList before = documentSummary(withNames);
  const QString combined = dir.filePath(QStringLiteral("rich.csv"));
  const QString base = dir.filePath(QStringLiteral("rich.DgT"));
  UtdfFileNameList csv;
  for (int slot = 0; slot < UtdfNameSlotCount; ++slot)
    csv[size_t(slot)] = dir.filePath(QStringLiteral("Rich_%1.CSV").arg(slot));
  TUtdfFileNamesRecord names = DefaultUtdfFileNames();
  switch (form.form) {
    case Form::Combined: ASSERT_TRUE(ExportCombinedUtdfFile(combined)); break;
    case Form::SeparateCsv: ASSERT_TRUE(ExportUtdfFiles(csv, QString(), false)); break;
    case Form::SeparateDat:
      // Written next to the base file; the record takes the names.
      ASSERT_TRUE(ExportSeparateUtdfFiles(base, names));
      EXPECT_TRUE(UtdfFileNameSlot(names, UtdfLayoutSlot).endsWith(QStringLiteral("rich_Layout.Dat")));
      break;
  }
  EXPECT_EQ(prompts->texts(), QStringList());
  ResetDocumentAndSettings();
  UnitPrefs.DistanceUnit = form.distanceUnit;
  switch (form.form) {
    case Form::Combined: ASSERT_TRUE(ImportCombinedUtdfFile(combined, false)); break;
    case Form::SeparateCsv: ASSERT_TRUE(ImportUtdfFiles(csv, QString())); break;
    case Form::SeparateDat: ASSERT_TRUE(ImportSeparateUtdfFiles(base, names)); break;
  }
  QStringList expected = before;
  expected.replaceInStrings(QStringLiteral(","), QStringLiteral(";"));
  EXPECT_EQ(differingLines(expected, documentSummary(withNames)), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Forms, RichRoundTrip,
                         ::testing::Values(RoundTripForm{"CombinedFeet", Form::Combined, 0},
                                           RoundTripForm{"CombinedMetres", Form::Combined, 3},
                                           RoundTripForm{"SeparateCsv", Form::SeparateCsv, 0},
                                           RoundTripForm{"SeparateDatMetres", Form::SeparateDat, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two intersections of different IDs that one controller runs (linked by all
// timings) are written as one controller's nodes and come back linked.
TEST_F(Export, IntersectionsOfOneControllerComeBackLinked) {
  buildRichDocument();
  TDiagramForm* mainWindow = nullptr;
  TDiagramForm* oakWindow = nullptr;
  IntersectionLink* six = intersection(6, &mainWindow);
  IntersectionLink* twelve = intersection(12, &oakWindow);
  ASSERT_TRUE(six && twelve);
  // Both use every phase of the controller: linked by all timings again.
  for (IntersectionLink* x : {six, twelve})
    for (int a = 0; a < ApproachCount; ++a)
      for (int g = 0; g < LaneGroupCount; ++g) x->Parameters().Record.Approaches[a].LaneGroups[g].Lanes = 1;
  JoinLinkRings(six, twelve, mainWindow, LKAllTimings, oakWindow);
  CopyLinkedIntersection(mainWindow, oakWindow, six, LKAllTimings, twelve);
  MarkLinksChanged();
  ResolveIntersectionLinks();
  ASSERT_EQ(six->LinkedNode[LKAllTimings], twelve);
  const QStringList before = documentSummary(true, false);
  const QString path = dir.filePath(QStringLiteral("controller.csv"));
  ASSERT_TRUE(ExportCombinedUtdfFile(path));
  // The lanes table names the controller of the node it does not run.
  const UtdfRecords lanes = readCombinedSection(path, QStringLiteral("[Lanes]"));
  EXPECT_EQ(lanes.value(12).value(QStringLiteral("Controller")).value(0), QStringLiteral("6"));
  ResetDocumentAndSettings();
  ASSERT_TRUE(ImportCombinedUtdfFile(path, false));
  ASSERT_TRUE(intersection(6) && intersection(12));
  EXPECT_TRUE(InSameLinkRing(intersection(6), intersection(12), LKAllTimings));
  EXPECT_EQ(differingLines(before, documentSummary(true, false), 0.15), QStringList());
}

// A network view that lays the grid out and puts it back.
class FakeNetworkView : public UtdfNetworkView {
public:
  bool Available() override { return true; }
  void ShowNetworkView() override { ++shown; }
  bool StiffenGrid() override {
    ++stiffened;
    saved.clear();
    ForEachIntersection([this](TDiagramForm*, IntersectionLink* n) {
      IntersectionRecord& r = n->Parameters().Record;
      saved.push_back({r.LayoutX, r.LayoutY});
      r.LayoutX = float(Round(r.LayoutX / 1000.0) * 1000);
      r.LayoutY = float(Round(r.LayoutY / 1000.0) * 1000);
    });
    return true;
  }
  void UndoStiffenGrid() override {
    ++undone;
    size_t k = 0;
    ForEachIntersection([this, &k](TDiagramForm*, IntersectionLink* n) {
      n->Parameters().Record.LayoutX = saved[k].first;
      n->Parameters().Record.LayoutY = saved[k++].second;
    });
  }
  int shown = 0, stiffened = 0, undone = 0;
  std::vector<std::pair<float, float>> saved;
};

UtdfFileNameList tablesIn(const QTemporaryDir& dir) {
  UtdfFileNameList names;
  for (int slot = 0; slot < UtdfNameSlotCount; ++slot)
    names[size_t(slot)] = dir.filePath(QStringLiteral("T_%1.CSV").arg(slot));
  return names;
}

TEST_F(Export, ARectangularGridIsTheFilesAloneAndAnIdOfZeroChangesNothing) {
  FakeNetworkView view;
  ScopedInstall install(installUtdfNetworkView, &view);
  ASSERT_TRUE(ImportCombinedUtdfFile(dataPath(QStringLiteral("utdf/kingman.csv")), false));
  StoreDiagramStream(nullptr);
  const QByteArray before = documentBytes();
  // The files of an import are there: the grid is asked about first.
  prompts->answer(PbYes);
  ASSERT_TRUE(ExportUtdfFiles(tablesIn(dir), QString(), true));
  EXPECT_EQ(view.stiffened, 1);
  EXPECT_EQ(view.undone, 1);
  EXPECT_EQ(documentBytes(), before);
  const TUtdfIntersection* node = DocumentUtdfExchange().FindUtdfNode(12, false);
  ASSERT_TRUE(node);
  EXPECT_FLOAT_EQ(node->Layout.X, float(Round(intersection(12)->Parameters().Record.LayoutX / 1000.0) * 1000));

  intersection(8)->Parameters().Record.IDNumber = 0;
  StoreDiagramStream(nullptr);
  const QByteArray withoutId = documentBytes();
  prompts->clear();
  prompts->answer(PbYes);
  EXPECT_FALSE(ExportUtdfFiles(tablesIn(dir), QString(), true));
  EXPECT_TRUE(prompts->texts().last().contains(QStringLiteral("does not have a valid ID number")));
  EXPECT_EQ(view.stiffened, view.undone);
  EXPECT_EQ(documentBytes(), withoutId);
}

TEST_F(Export, ADeletedIntersectionIsNeitherWrittenNorReadBack) {
  ASSERT_TRUE(ImportCombinedUtdfFile(dataPath(QStringLiteral("utdf/sedona-sr89a.csv")), false));
  TDiagramForm* w = nullptr;
  IntersectionLink* node = intersection(14, &w);
  ASSERT_TRUE(DeleteIntersection(w, node, false));
  const QString path = dir.filePath(QStringLiteral("out.csv"));
  ASSERT_TRUE(ExportCombinedUtdfFile(path));
  EXPECT_FALSE(DocumentUtdfExchange().FindUtdfNode(14, false));
  EXPECT_TRUE(readCombinedSection(path, QStringLiteral("[Timeplans]")).value(14).isEmpty());
  ResetDocumentAndSettings();
  ASSERT_TRUE(ImportCombinedUtdfFile(path, false));
  EXPECT_FALSE(intersection(14));
  EXPECT_EQ(arterials(), QStringList({QStringLiteral("SR 89A: 31 24 20 9 10 7 3")}));
}

TEST_F(Export, CountsStayWhileTheyAverageToTheVolumesAndGrowthIsNotAppliedTwice) {
  buildRichDocument();
  IntersectionTimingRecord& t = intersection(1)->Parameters().Timings[0];
  t.Approaches[0].Volumes[LGThrough].Volume = 100;
  t.Approaches[0].Volumes[LGThrough].VolumeMultiplier = 1.2f;
  const UtdfFileNameList names = tablesIn(dir);
  ASSERT_TRUE(ExportUtdfFiles(names, QString(), false));
  TUtdfExchange& x = DocumentUtdfExchange();
  TUtdfIntersection* node = x.FindUtdfNode(1, false);
  ASSERT_TRUE(node);
  ASSERT_EQ(node->VolumeCounts.size(), 1u);
  // Main St runs east: its approach 0 is the eastbound through.
  EXPECT_EQ(node->VolumeCounts[0].Counts[UtdfT][UtdfE], 100);
  EXPECT_EQ(node->LaneGroups[UtdfT][UtdfE].Growth, 120);
  // Four intervals that average to the volumes stay; edited volumes replace them.
  node->VolumeCounts.resize(4, node->VolumeCounts[0]);
  x.UtdfCountMinutes = 60;
  prompts->answer(PbYesToAll);  // the files of the first export
  ASSERT_TRUE(ExportUtdfFiles(names, QString(), false));
  EXPECT_EQ(node->VolumeCounts.size(), 4u);
  t.Approaches[0].Volumes[LGThrough].Volume = 150;
  prompts->answer(PbYesToAll);
  ASSERT_TRUE(ExportUtdfFiles(names, QString(), false));
  ASSERT_EQ(node->VolumeCounts.size(), 1u);
  EXPECT_EQ(node->VolumeCounts[0].Counts[UtdfT][UtdfE], 150);
  // Read back: the volume and its growth factor as they were.
  ResetDocumentAndSettings();
  ASSERT_TRUE(ImportUtdfFiles(names, QString()));
  const IntersectionTimingRecord& back = intersection(1)->Parameters().Timings[0];
  EXPECT_EQ(back.Approaches[0].Volumes[LGThrough].Volume, 150);
  EXPECT_FLOAT_EQ(back.Approaches[0].Volumes[LGThrough].VolumeMultiplier, 1.2f);
}

TEST_F(Export, TheTextFileWriterAsksBeforeAnythingIsWritten) {
  buildRichDocument();
  TUtdfFileNamesRecord names = DefaultUtdfFileNames();
  const QString base = dir.filePath(QStringLiteral("net.DgT"));
  const QString lanes = dir.filePath(QStringLiteral("net_Lanes.Dat"));
  QFile f(lanes);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("old lanes");
  f.close();
  prompts->answer(PbNo);
  EXPECT_FALSE(ExportSeparateUtdfFiles(base, names, UtdfOverwrite::Ask));
  ASSERT_EQ(prompts->requests().size(), 1);
  EXPECT_TRUE(prompts->requests()[0].text.contains(lanes));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("net_Lanes.Dat")}));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("old lanes"));
}

TEST_F(Export, WithoutLayoutPositionsOrADirectionNothingIsWritten) {
  // New intersections are not placed yet, and the network view that places
  // them is not there.
  TDiagramForm* w = makeArtery(2, 1);
  w->ArterialParms().Orientation = ORNorth;
  const QString path = dir.filePath(QStringLiteral("none.csv"));
  EXPECT_FALSE(ExportCombinedUtdfFile(path));
  EXPECT_TRUE(prompts->texts().last().contains(QStringLiteral("network view that places them")));
  w->ArterialParms().Orientation = ORRight;
  prompts->clear();
  EXPECT_FALSE(ExportCombinedUtdfFile(path));
  EXPECT_TRUE(prompts->texts().last().contains(QStringLiteral("does not have a definite \"forward\" direction")));
  EXPECT_FALSE(QFile::exists(path));
}

TEST_F(Export, CountsOutsideTheRangeAreOfferedAndSeveralIntervalsReported) {
  buildRichDocument();
  const UtdfFileNameList names = tablesIn(dir);
  ASSERT_TRUE(ExportUtdfFiles(names, QString(), false));
  // Four counting intervals of the export's day at node 1, a year before
  // the range asked for.
  double from = 0, to = 0;
  CurrentUtdfVolumeRange(from, to);
  QFile volume(names[UtdfVolumeSlot]);
  ASSERT_TRUE(volume.open(QIODevice::ReadOnly));
  QStringList lines = QString::fromLatin1(volume.readAll()).split(QStringLiteral("\r\n"));
  volume.close();
  const qsizetype row = lines.indexOf(QRegularExpression(QStringLiteral("^[0-9/]+,[0-9]+,1,.*")));
  ASSERT_GE(row, 0);
  for (int k = 1; k < 4; ++k) lines.insert(row + k, lines[row]);
  ASSERT_TRUE(volume.open(QIODevice::WriteOnly | QIODevice::Truncate));
  volume.write(lines.join(QStringLiteral("\r\n")).toLatin1());
  volume.close();

  ResetDocumentAndSettings();
  SetUtdfVolumeRange(from + 365, to + 365);
  prompts->answers({PbYes, PbOk});
  ASSERT_TRUE(ImportUtdfFiles(names, QString()));
  const QStringList texts = prompts->texts();
  ASSERT_EQ(texts.size(), 2);
  EXPECT_TRUE(texts[0].startsWith(
      QStringLiteral("The Volume Data file has no counts in the \"From - To\" range you selected.")));
  EXPECT_TRUE(texts[1].startsWith(QStringLiteral("From 1 to 4 sets of volume counts were used to calculate an "
                                                 "average hourly volume.")));
  // The range became the file's own.
  double newFrom = 0, newTo = 0;
  CurrentUtdfVolumeRange(newFrom, newTo);
  EXPECT_LT(newFrom, from + 365);
}

}  // namespace
}  // namespace wl::test
