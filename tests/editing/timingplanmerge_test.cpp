// Merging the timing plans of another diagram file: the file is written
// from a document built here, the open document is built afresh, and the
// merge is checked against the file's records, then undone to the bytes the
// document had before.
#include "editing/undolist.h"
#include "editing/undooperations.h"
#include "files/diagramfiles.h"
#include "files/dgmsections.h"
#include "files/timingplanmerge.h"
#include "gps/kinematicrun.h"
#include "gps/triplogcollection.h"
#include "gps/triplogsections.h"
#include "model/annotations.h"
#include "model/documentfixture.h"
#include "model/offsets.h"
#include "model/scales.h"
#include "model/tables.h"
#include "model/timingplans.h"
#include "model/undohooks.h"
#include "support/testsupport.h"
#include "files/richdocument.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wl {
namespace {

// Distinct values per plan, approach and direction, so that every copied
// block can be told from the one it replaced.
void markTimings(IntersectionLink* node, float base) {
  TIntersectionParameters& p = node->Parameters();
  for (size_t plan = 0; plan < p.Timings.size(); ++plan) {
    IntersectionTimingRecord& t = p.Timings[plan];
    for (int a = 0; a < ApproachCount; ++a) {
      t.Approaches[a].DesignSpeed = base + float(10 * plan + a);
      t.Approaches[a].Volumes[0].Volume = uint16_t(base + float(100 * plan + a));
    }
    for (int d = 0; d < 2; ++d) t.Directions[d].Bands[0].Width = base + float(10 * plan + d);
  }
}

class TimingPlanMerge : public test::DocumentTest {
protected:
  void SetUp() override {
    test::DocumentTest::SetUp();
    recorder = std::make_unique<UndoListRecorder>(&list);
    installed.emplace_back(installUndoRecorder, recorder.get());
    installed.emplace_back([] { InstallTripLogCollectionSections(); }, [] { InstallDocumentTripLogs(nullptr); });
    installed.emplace_back([] { InstallTripLogPlanSetOwners(); }, [] { installPlanSetOwners(nullptr); });
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override {
    list.Clear();
    test::DocumentTest::TearDown();
    installed.clear();
  }

  // The file: plans "AM" (90 s) and "PM" (120 s), one arterial of the given
  // orientation whose second intersection has ID 12.
  QString writeFile(uint8_t orientation, const std::function<void()>& more = {}) {
    NetworkTimingPlans()[0].Name.assign(QStringLiteral("AM"));
    NetworkTimingPlans()[0].CycleLength = 90;
    AddCopyOfTimingPlan(false);
    NetworkTimingPlans()[1].Name.assign(QStringLiteral("PM"));
    NetworkTimingPlans()[1].CycleLength = 120;
    TDiagramForm* w = test::makeArtery(3, 11);
    w->Caption = QStringLiteral("File Avenue");
    w->ArterialParms().Orientation = orientation;
    for (size_t p = 0; p < w->FTimingPlanLayouts.size(); ++p) {
      w->FTimingPlanLayouts[p].AutoVScale = 0;
      w->FTimingPlanLayouts[p].VerticalScale = float(140 + p);
    }
    IntersectionLink* x = IntersectionAt(w, 2);
    markTimings(x, 500);
    x->Parameters().Timings[0].Offset = 37;
    x->Parameters().Timings[1].Offset = 64;
    if (more) more();
    const QString name = dir.filePath(QStringLiteral("plans%1.Dgm").arg(files_++));
    DiagramFileName() = name;
    StoreDiagramFile(nullptr, 0);
    test::ResetDocumentAndSettings();
    return name;
  }

  // The open document: three plans, one arterial of that orientation whose
  // first intersection has ID 12.
  TDiagramForm* openDocument(uint8_t orientation) {
    AddCopyOfTimingPlan(false);
    AddCopyOfTimingPlan(false);
    TDiagramForm* w = test::makeArtery(2, 12);
    w->ArterialParms().Orientation = orientation;
    markTimings(IntersectionAt(w, 1), 1);
    SetDocumentSavedState(true, true);
    return w;
  }

  static void merge(const QString& name) { MergeTimingPlansOfFile(name, CurrentDgmVersion); }

  // Undo gives back the document byte for byte.
  void expectUndoRestores(const QByteArray& before) {
    ASSERT_EQ(list.Count(), 1);
    list.Undo();
    EXPECT_EQ(StoreDiagramStream(nullptr), before);
  }

  QTemporaryDir dir;
  TUndoList list;
  std::unique_ptr<UndoListRecorder> recorder;
  std::vector<ScopedInstall> installed;
  test::ScriptedPrompts prompts;
  int files_ = 0;
};

TEST_F(TimingPlanMerge, AppendsThePlansOfTheFileAndUndoTakesThemOut) {
  const QString file = writeFile(OREast);
  openDocument(OREast);
  const QByteArray before = StoreDiagramStream(nullptr);
  merge(file);
  ASSERT_EQ(NetworkTimingPlans().size(), 5u);
  EXPECT_EQ(NetworkTimingPlans()[3].Name.toQString(), QStringLiteral("AM"));
  EXPECT_EQ(NetworkTimingPlans()[3].CycleLength, 90.0f);
  EXPECT_EQ(NetworkTimingPlans()[4].Name.toQString(), QStringLiteral("PM"));
  EXPECT_EQ(NetworkTimingPlans()[4].CycleLength, 120.0f);
  EXPECT_FALSE(DiagramSaved());
  EXPECT_TRUE(prompts.requests().isEmpty());
  expectUndoRestores(before);
}

// The merged document is the one its file gives back: the new plans'
// automatic vertical scales fit their own cycles (not the cycle of the plan
// their layouts were copied from), and the bands of the new plans start at
// the arterial's ends, where the file's timings came from the middle of
// another arterial.
TEST_F(TimingPlanMerge, TheMergedDocumentIsTheOneItsFileGivesBack) {
  // The document written and read again, as the file gives it back.
  const auto readBack = [] {
    const QByteArray bytes = StoreDiagramStream(nullptr);
    test::ResetDocumentAndSettings();
    TDiagramLoadingParser parser;
    ByteReader in(bytes);
    LoadDiagramStream(in, CurrentDgmVersion, parser);
    return bytes;
  };
  const QString file = writeFile(OREast);
  // Across the file's arterial: the layouts are the document's own, copied.
  openDocument(ORNorth);
  readBack();
  merge(file);
  ASSERT_EQ(NetworkTimingPlans().size(), 5u);
  const QByteArray merged = readBack();
  const QByteArray again = StoreDiagramStream(nullptr);
  EXPECT_EQ(again, merged) << test::FirstDifference(merged, again).toStdString();
}

// The intersection with ID 12 of the file against the document's facing the
// same way, the opposite way and across.
TEST_F(TimingPlanMerge, TurnsTheTimingsToTheDocumentsOrientation) {
  struct Case {
    uint8_t document;
    bool swapped;      // approaches 0 and 1 and the band directions exchanged
    bool bandsCopied;  // bands and diagram layouts taken from the file
    bool sideStreet;   // the offset is aligned with the side street's green
  };
  const Case cases[] = {
      {OREast, false, true, false},
      {ORWest, true, true, false},
      {ORNorth, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.document));
    const QString file = writeFile(OREast);
    TDiagramForm* w = openDocument(c.document);
    IntersectionLink* node = IntersectionAt(w, 1);
    const IntersectionTimingRecord current = node->Parameters().Timings[0];
    const DiagramTimingPlanRecord layout = w->FTimingPlanLayouts[0];
    const QByteArray before = StoreDiagramStream(nullptr);

    TTimingPlanLoadingParser parser;
    parser.Load(file, CurrentDgmVersion);
    IntersectionLink* x = IntersectionAt(parser.Loaded()->FirstArterialFrame, 2);
    const ArterialParmRecord fileArterial = parser.Loaded()->FirstArterialFrame->ArterialParms();
    const std::vector<IntersectionTimingRecord> read = x->Parameters().Timings;
    const TDiagramTimingPlanRecordArray fileLayouts = parser.Loaded()->FirstArterialFrame->FTimingPlanLayouts;
    ASSERT_TRUE(parser.MergeLoadedTimingPlans());

    for (int q = 0; q < 2; ++q) {
      SCOPED_TRACE(q);
      const IntersectionTimingRecord& t = node->Parameters().Timings[size_t(3 + q)];
      const IntersectionTimingRecord& f = read[size_t(q)];
      for (int a = 0; a < ApproachCount; ++a) {
        const int b = ApproachMapping[a][c.document - ORNorth][OREast - ORNorth];
        EXPECT_EQ(t.Approaches[b].DesignSpeed, f.Approaches[a].DesignSpeed) << a;
        EXPECT_EQ(t.Approaches[b].Volumes[0].Volume, f.Approaches[a].Volumes[0].Volume) << a;
      }
      if (c.swapped) {
        EXPECT_EQ(t.Approaches[1].DesignSpeed, f.Approaches[0].DesignSpeed);
      }
      // Eastbound of the file is approach 3 of a northbound document arterial.
      if (c.document == ORNorth) {
        EXPECT_EQ(t.Approaches[3].DesignSpeed, f.Approaches[0].DesignSpeed);
      }
      for (int d = 0; d < 2; ++d) {
        const float expected = !c.bandsCopied ? current.Directions[d].Bands[0].Width
                                              : f.Directions[c.swapped ? 1 - d : d].Bands[0].Width;
        EXPECT_EQ(t.Directions[d].Bands[0].Width, expected) << d;
      }
      // A copied layout's automatic scale fits the new plan's cycle.
      DiagramTimingPlanRecord fitted = layout;
      if (fitted.AutoVScale != 0) FitVerticalScale(*w, fitted, PlanCycleLength(3 + q));
      const DiagramTimingPlanRecord& l = w->FTimingPlanLayouts[size_t(3 + q)];
      EXPECT_EQ(l.VerticalScale, c.bandsCopied ? fileLayouts[size_t(q)].VerticalScale : fitted.VerticalScale);
      if (c.bandsCopied) {
        EXPECT_EQ(l.VerticalScale, float(140 + q));
      }

      // The file's begin of arterial green lands on the document's begin of
      // arterial (or, across, side-street) green.
      const double cycle = PlanCycleLength(3 + q);
      const double gX = ArterialGreenStartOffset(fileArterial, x->Parameters().Record, f, cycle);
      const double gL = c.sideStreet
                            ? WrappedPercent(SideStreetGreenStartOffset(w->ArterialParms(), node->Parameters().Record, t, cycle))
                            : ArterialGreenStartOffset(w->ArterialParms(), node->Parameters().Record, t, cycle);
      EXPECT_NEAR(WrappedPercent(gL - gX + 100.0), 0.0, 1e-3);
    }
    // Facing the same way with the same phasing, the offsets arrive as read.
    if (c.document == OREast) {
      EXPECT_FLOAT_EQ(node->Parameters().Timings[3].Offset, 37.0f);
      EXPECT_FLOAT_EQ(node->Parameters().Timings[4].Offset, 64.0f);
    }
    expectUndoRestores(before);
    test::ResetDocumentAndSettings();
    list.Clear();
  }
}

TEST_F(TimingPlanMerge, EveryIntersectionWithTheIDReceivesTheTimings) {
  const QString file = writeFile(OREast);
  TDiagramForm* first = openDocument(OREast);
  TDiagramForm* second = test::makeArtery(1, 12);
  second->ArterialParms().Orientation = OREast;
  merge(file);
  for (TDiagramForm* w : {first, second})
    EXPECT_EQ(IntersectionAt(w, 1)->Parameters().Timings[3].Approaches[0].DesignSpeed, 500.0f);
  // The intersection with ID 13 has no partner and keeps the copy.
  EXPECT_EQ(IntersectionAt(first, 2)->Parameters().Timings[3].Approaches[0].DesignSpeed,
            IntersectionAt(first, 2)->Parameters().Timings[0].Approaches[0].DesignSpeed);
}

TEST_F(TimingPlanMerge, ListsWhatItSkips) {
  const QString file = writeFile(ORRight, [] {
    TDiagramForm* w = test::makeArtery(1, 0);
    w->Caption = QStringLiteral("Second");
    w->ArterialParms().Orientation = ORSouth;
    IntersectionAt(w, 1)->Parameters().Record.Name.assign(QStringLiteral("Elm"));
  });
  openDocument(OREast);
  merge(file);
  EXPECT_EQ(NetworkTimingPlans().size(), 5u);
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].helpContext, 14);
  const QString text = prompts.requests()[0].lines.join(QString());
  EXPECT_TRUE(text.contains(QStringLiteral("Skipping diagram \"File Avenue\"\nThe \"forward direction\"")));
  EXPECT_TRUE(text.contains(QStringLiteral("Skipping intersection \"Elm\" of diagram \"Second\"\nThe intersection ID")));
  // Nothing was applied to ID 12.
  EXPECT_NE(IntersectionAt(FirstArterialFrame(), 1)->Parameters().Timings[3].Approaches[0].DesignSpeed, 500.0f);
}

TEST_F(TimingPlanMerge, TripLogsAndNetworkAnnotationsFollowTheirPlansAndLeaveWithTheUndo) {
  const QString file = writeFile(OREast, [] {
    const test::LocalFrame frame;
    auto log = test::KinematicRun(-300, 0, 25).cruise(20).brakeTo(0, 10).stand(5).sample(frame, 1.0, 45500.25,
                                                                                       45500.0, "Run");
    log->Header.Applicability = 2;
    log->Plans.Clear();
    log->Plans.Include(0);
    TripLogs().Add(std::move(log));
    auto annotation = TNetworkAnnotation::CreateAt(0, 0);
    annotation->SetRichText("{\\rtf1 note}");
    annotation->Plans().Include(1);
    NetworkAnnotations().Append(std::move(annotation));
  });
  openDocument(OREast);
  const QByteArray before = StoreDiagramStream(nullptr);
  {
    TTimingPlanLoadingParser parser;
    parser.Load(file, CurrentDgmVersion);
    ASSERT_EQ(DocumentTripLogs(*parser.Loaded()).Count(), 1);
  }
  merge(file);
  ASSERT_EQ(TripLogs().Count(), 1);
  EXPECT_EQ(TripLogs().TripLogAt(0)->Plans.Plans(), std::vector<int32_t>{3});
  ASSERT_EQ(NetworkAnnotations().Count(), 1);
  EXPECT_EQ(NetworkAnnotations().At(0)->Plans().Plans(), std::vector<int32_t>{4});
  expectUndoRestores(before);
  EXPECT_EQ(TripLogs().Count(), 0);
  EXPECT_EQ(NetworkAnnotations().Count(), 0);
}

TEST_F(TimingPlanMerge, AFileThatDoesNotReadChangesNothing) {
  const QString good = writeFile(OREast);
  QFile in(good);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray bytes = in.readAll();
  const QString truncated = dir.filePath(QStringLiteral("truncated.Dgm"));
  QFile out(truncated);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(bytes.left(bytes.size() - 40));
  out.close();

  openDocument(OREast);
  const QByteArray before = StoreDiagramStream(nullptr);
  EXPECT_ANY_THROW(merge(truncated));
  EXPECT_EQ(StoreDiagramStream(nullptr), before);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(DiagramSaved());
}

}  // namespace
}  // namespace wl
