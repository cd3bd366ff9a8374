// The export: real files imported, written again and read back; separate
// and combined files of a document made here; and what the export must
// leave alone.
#include "../model/documentfixture.h"
#include "model/diagramform.h"
#include "model/preferences.h"
#include "utdf/utdfdocument.h"
#include "utdf/utdfexport.h"
#include "utdf/utdfimport.h"
#include "utdfdocumenttest.h"

#include "model/linking.h"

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
  ASSERT_TRUE(ExportCombinedUtdfFile(path));
  EXPECT_EQ(prompts->texts(), QStringList());
  ResetDocumentAndSettings();
  ASSERT_TRUE(ImportCombinedUtdfFile(path, false));
  // Every split and the offset are written to the tenth of a second: a
  // begin of green after a few splits may move by a little more than that.
  QStringList moved;
  if (QLatin1String(GetParam()) == QLatin1String("kingman"))
    // Node 3 runs its northbound left in a protected phase (5) that the
    // phasing places against no southbound through movement (that approach
    // has none): the import gives it no left phase type, so the file written
    // again has no phase 5, the southbound left reads as lagging and the
    // arterial's greens move with it.
    moved = QStringList({QStringLiteral("3 EB green: 18.102 -> 29.182"), QStringLiteral("3 NB green: 44.379 -> 55.466"),
                         QStringLiteral("3 WB green: 18.102 -> 29.182")});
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

}  // namespace
}  // namespace wl::test
