// The "Diagram / Arterial" settings stored into an arterial: what each answer
// to the offset-reference questions changes, the one-way rewrite, the
// "Forward" direction questions, and one undo step that gives the document
// back byte for byte.
#include "../files/richdocument.h"
#include "editing/diagramundo.h"
#include "editing/undo_snapshots.h"
#include "files/diagramfiles.h"
#include "model/arterialsettings.h"
#include "model/document.h"
#include "model/offsets.h"
#include "model/undohooks.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace wl::test {
namespace {

// Applies edited settings to an arterial of a generated document and checks both the stored fields
// and the way back through undo. The fixture takes a byte snapshot of the document, each test
// loads settings, edits them and applies them, and undoing the single recorded step must reproduce
// the snapshot. Questions raised on the way are answered by a scripted prompter, whose request
// count shows which were asked. The recorder, the prompter and the document are shared global
// state, so set-up and tear-down must stay paired.
QByteArray Serialise() { return StoreDiagramStream(nullptr); }

// Collects one row per intersection and one value per timing plan, as a percentage of that plan's
// own cycle. Rows follow the linked list, so two results can be compared index by index as long as
// no intersection is added or moved in between.
std::vector<std::vector<double>> GreenStarts(TDiagramForm* w) {
  std::vector<std::vector<double>> result;
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
    std::vector<double> row;
    const auto& p = n->Parameters();
    for (size_t k = 0; k < p.Timings.size(); ++k)
      row.push_back(GreenStartOffsetPercent(w->ArterialParms(), p.Record, p.Timings[k], true, 0, PlanCycleLength(int(k))));
    result.push_back(row);
  }
  return result;
}

class ArterialSettingsApply : public ::testing::Test {
protected:
  void SetUp() override {
    BuildRichDocument(3, 4, 2);
    installUndoRecorder(&recorder);
    installPrompter(&prompts);
    // Both flags start out set so that a test can see an apply clear them, and so that
    // ExpectOneStepUndone can see the undo set the saved flag again.
    CurrentDocument().DiagramSaved = true;
    CurrentDocument().AAPExported = true;
    w = ArterialFrameAt(1);
    // Taken last, once the document is built, because each undo is compared with these bytes.
    before = Serialise();
  }
  void TearDown() override {
    // The hooks come out before the list is cleared and the document reset, so the reset neither
    // records steps nor asks the fixture's prompter anything.
    installPrompter(nullptr);
    installUndoRecorder(nullptr);
    list.Clear();
    ResetWholeDocument();
  }
  // One step pushed; undoing it gives the document back.
  void ExpectOneStepUndone() {
    // ASSERT leaves this helper at once when the count is wrong, because the next lines use the
    // last operation.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.LastOperation()->Description(), QStringLiteral("Diagram Change"));
    list.Undo();
    const QByteArray after = Serialise();
    EXPECT_TRUE(after == before) << qPrintable(FirstDifference(before, after));
    EXPECT_TRUE(DiagramSaved());
  }
  // Must stay above the recorder, which is given its address: members are built in this order and
  // destroyed in reverse.
  TUndoList list;
  DocumentUndoRecorder recorder{&list};
  ScriptedPrompter prompts;
  TDiagramForm* w = nullptr;
  QByteArray before;
};

TEST_F(ArterialSettingsApply, OkWithoutEditsPushesOneStepAndMarksTheDocumentChanged) {
  ArterialSettings s = LoadArterialSettings(*w);
  // The dialog shows the scale rounded; an untouched field keeps the exact one.
  w->FDiagramParms.HorizontalScale = 301.237f;
  // The scale was changed after SetUp took its snapshot, so the reference bytes are taken again.
  before = Serialise();
  // Shown and entered values agree, which is how an untouched field looks. The stored 301.237 must
  // then survive instead of being replaced by the rounded 301.24.
  s.ShownHorizontalScale = s.Layout.HorizontalScale = 301.24f;
  ApplyArterialSettings(*w, s);
  EXPECT_EQ(w->FDiagramParms.HorizontalScale, 301.237f);
  EXPECT_TRUE(prompts.requests().isEmpty());
  EXPECT_FALSE(DiagramSaved());
  EXPECT_FALSE(CurrentDocument().AAPExported);
  // The document counts as changed although its bytes are the same: pressing OK is enough.
  EXPECT_TRUE(Serialise() == before);
  ExpectOneStepUndone();
}

TEST_F(ArterialSettingsApply, AnArterialWithoutIntersectionsLeavesTheDocumentSaved) {
  TDiagramForm* empty = CreateArterialFrame(false, false);
  // Set again after the new frame is created, so the last check measures the apply alone.
  CurrentDocument().DiagramSaved = true;
  ApplyArterialSettings(*empty, LoadArterialSettings(*empty));
  // A step is pushed even though there is nothing to mark as changed.
  EXPECT_EQ(list.Count(), 1);
  EXPECT_TRUE(DiagramSaved());
}

TEST_F(ArterialSettingsApply, OffsetReferenceAnswers) {
  struct Case {
    const char* name;
    std::vector<PromptButton> answers;
    bool intersectionsFollow, greensStay;
  } cases[] = {
      {"No: only the artery", {PbNo}, false, false},
      {"Yes, No: references change, offsets stay", {PbYes, PbNo}, true, false},
      {"Yes, Yes: every green start stays", {PbYes, PbYes}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one document. Each ends by undoing its step, so the next starts from the
    // same content and needs only an empty list and fresh answers.
    list.Clear();
    prompts.clear();
    for (PromptButton b : c.answers) prompts.answer(b);
    std::vector<uint8_t> references;
    std::vector<std::vector<float>> offsets;
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
      references.push_back(n->Parameters().Record.OffsetReferencePoint);
      std::vector<float> row;
      for (const auto& t : n->Parameters().Timings) row.push_back(t.Offset);
      offsets.push_back(row);
    }
    const auto greens = GreenStarts(w);
    ArterialSettings s = LoadArterialSettings(*w);
    s.OffsetReferencePoint = 4;  // start of first through movement yellow
    ApplyArterialSettings(*w, s);
    // The second question depends on the first: No ends after one request, while Yes leads to
    // another.
    EXPECT_EQ(prompts.requests().size(), qsizetype(c.answers.size()));
    EXPECT_EQ(prompts.unusedAnswers(), 0);
    EXPECT_EQ(w->ArterialParms().OffsetReferencePoint, 4);
    size_t i = 0;
    bool offsetsMoved = false;
    const auto after = GreenStarts(w);
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next, ++i) {
      EXPECT_EQ(n->Parameters().Record.OffsetReferencePoint, c.intersectionsFollow ? 4 : references[i]);
      for (size_t k = 0; k < offsets[i].size(); ++k) {
        // Compared exactly, because an offset that is meant to stay must not even be rounded.
        offsetsMoved |= n->Parameters().Timings[k].Offset != offsets[i][k];
        if (c.greensStay) {
          // Green starts lie on a circle of 100 percent, so the shorter way round counts: 99.9999
          // and 0.0001 differ by 99.9998 directly but by 0.0002 across the wrap.
          const double d = std::fabs(after[i][k] - greens[i][k]);
          EXPECT_LT(std::min(d, 100.0 - d), 1e-3) << "intersection " << i << " plan " << k;
        }
      }
    }
    // Keeping the greens in place under a new reference point requires other offsets; in the two
    // remaining cases no offset may move. One moved offset in the whole arterial is enough here.
    EXPECT_EQ(offsetsMoved, c.greensStay);
    ExpectOneStepUndone();
  }
}

TEST_F(ArterialSettingsApply, OneWayStoresTheDirectionWithoutTrafficAndRewritesIt) {
  struct Case {
    const char* name;
    int box;  // 0 Right (forward), 1 Left (reverse)
    // Index of the direction that loses its traffic, hence the opposite of the ticked box: box 0
    // stores 1 and box 1 stores 0.
    uint8_t stored;
  } cases[] = {{"forward only", 0, 1}, {"reverse only", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list.Clear();
    ArterialSettings s = LoadArterialSettings(*w);
    s.OneWay[c.box] = true;
    ApplyArterialSettings(*w, s);
    EXPECT_EQ(w->ArterialParms().OneWay, c.stored);
    // The direction without traffic is j and the one that keeps it is o; for "forward only" j is 1
    // and o is 0.
    const int j = c.stored, o = 1 - j;
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
      const auto& p = n->Parameters();
      for (const IntersectionTimingRecord& t : p.Timings) {
        EXPECT_EQ(t.Approaches[j].LeftTurnPhasing, 0);
        EXPECT_EQ(t.Approaches[o].LeftTurnPhasing, 0);
        // With left-turn phasing gone on both approaches, the two through movements must run for
        // the same time.
        EXPECT_EQ(t.Approaches[j].Splits[MVThrough].Split, t.Approaches[o].Splits[MVThrough].Split);
        for (const MovementVolumeRecord& v : t.Approaches[j].Volumes) EXPECT_EQ(v.Volume, 0);
        // Guards against a rewrite that empties both directions, which the zero checks alone would
        // let through.
        EXPECT_NE(t.Approaches[o].Volumes[0].Volume, 0);
        EXPECT_EQ(t.Directions[j].Bands[0].Action, BAContinue);
      }
      for (const LaneGroupRecord& g : p.Record.Approaches[j].LaneGroups) EXPECT_EQ(g.IdealSaturationFlow, 0);
    }
    ExpectOneStepUndone();
  }
}

TEST_F(ArterialSettingsApply, OrientationChangeUnsetsLayoutPositions) {
  ArterialSettings s = LoadArterialSettings(*w);
  // Differs from the stored orientation of 4, so the existing layout positions no longer apply.
  s.Orientation = 7;
  ApplyArterialSettings(*w, s);
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next)
    EXPECT_EQ(n->Parameters().Record.LayoutX, UnsetCoordinate);
  ExpectOneStepUndone();
}

TEST_F(ArterialSettingsApply, NamesNotesLayoutAndFontsAreStoredAndUndone) {
  ArterialSettings s = LoadArterialSettings(*w);
  // Longer than the record's name can hold: the window caption keeps all 80 characters, the record
  // the first 63.
  s.Name = QString(80, QChar('N'));
  s.Notes = QStringLiteral("group 7");
  s.Layout.DiagramType = DTTimeLocation;
  s.Layout.Width = 12.0f;
  s.Layout.HorizontalScale = 450.0f;
  s.Plan.Height = 8.0f;
  s.Fonts[LFBandSpeed] = MakeLabelFont("Courier New", 14, FsBold);
  s.Directions[1].BandSpeed = BSBothSpeeds;
  ApplyArterialSettings(*w, s);
  EXPECT_EQ(w->Caption, s.Name);
  EXPECT_EQ(w->ArterialParms().Name.toQString(), QString(63, QChar('N')));
  EXPECT_EQ(w->FArterialNotes, QStringLiteral("group 7"));
  EXPECT_EQ(w->FDiagramParms.DiagramType, DTTimeLocation);
  EXPECT_EQ(w->FDiagramParms.HorizontalScale, 450.0f);
  // The plan height goes into the layout of the current timing plan, not into the diagram's own
  // parameters.
  EXPECT_EQ(w->FTimingPlanLayouts[size_t(CurrentPlanIndex())].Height, 8.0f);
  EXPECT_EQ(w->FLabelFonts[LFBandSpeed].Size, 14);
  EXPECT_EQ(w->FArterial.Directions[1].BandSpeed, BSBothSpeeds);
  ExpectOneStepUndone();
}

TEST_F(ArterialSettingsApply, ForwardDirectionQuestions) {
  // Arterial 1 is linked Everything to arterial 2; stored orientation 4.
  struct Case {
    const char* name;
    uint8_t chosen;
    std::vector<PromptButton> answers;
    // Number of questions expected. A chosen value of 0 can bring two, as it is unspecified and
    // also differs from the stored 4.
    int asked;
    // A No to either question refuses the direction, whereas Help on the second one lets it
    // through.
    bool accepted;
  } cases[] = {
      {"unchanged compass direction", 4, {}, 0, true},
      {"changed: Yes", 6, {PbYes}, 1, true},
      {"changed: No", 6, {PbNo}, 1, false},
      {"unspecified: No", 0, {PbNo}, 1, false},
      {"unspecified: Yes, then changed: No", 0, {PbYes, PbNo}, 2, false},
      {"unspecified: Yes, then changed: Help", 0, {PbYes, PbHelp}, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompts.clear();
    for (PromptButton b : c.answers) prompts.answer(b);
    EXPECT_EQ(ValidateForwardDirection(*w, c.chosen), c.accepted);
    EXPECT_EQ(prompts.requests().size(), c.asked);
  }
  // Unlinked and empty arterials are never asked about.
  prompts.clear();
  TDiagramForm* empty = CreateArterialFrame(false, false);
  // The value 0 would raise a question on the linked arterial, so silence here comes from the
  // arterial being empty.
  EXPECT_TRUE(ValidateForwardDirection(*empty, 0));
  EXPECT_TRUE(prompts.requests().isEmpty());
}

TEST_F(ArterialSettingsApply, RenameIsUndone) {
  const QString old = w->Caption;
  // Called before the caption is touched, because the step has to capture the old name.
  undoRecorder().RenameDiagram(w);
  w->Caption = QStringLiteral("Main Street");
  w->ArterialParms().Name.assign(w->Caption);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.LastOperation()->Description(), QStringLiteral("Diagram Rename"));
  list.Undo();
  EXPECT_EQ(w->Caption, old);
  EXPECT_TRUE(Serialise() == before);
}

}  // namespace
}  // namespace wl::test
