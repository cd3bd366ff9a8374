// The network parameters dialog without its widgets: the cycle-change
// sequence over every diagram, the flags, and undo back to the same bytes.
#include "parametersfixture.h"
#include "editing/networkparameters.h"
#include "model/lists.h"
#include "model/offsets.h"
#include "model/scales.h"
#include "model/document.h"

#include <cstring>

using namespace wl;
using namespace wl::test;

namespace {

// Runs the dialog's logic against a prepared document: a test loads the fields from the current
// plan, edits them, applies, then checks the records, the questions asked and the undo list.
// Loading comes before editing, because it fills the fields from the plan. Answers are scripted
// before the apply that will ask for them. Where undo is checked byte for byte, the
// documentBytes() snapshot is taken after the test's own setup edits, so it is that edited state
// which undo must give back.
class NetworkParametersTest : public ParametersTest {
protected:
  NetworkParameters dialog;
  // Reloads first, so the other fields match the plan and the cycle text is the one edit being
  // applied. The result is that of ApplyBtnClick, false when the text is rejected.
  bool applyCycle(const QString& text) {
    dialog.LoadFromTimingPlan();
    dialog.fields().CycleLength.setText(text);
    return dialog.ApplyBtnClick();
  }
};

const char* const SpeedQuestion =
    "You have changed the cycle length.\r\nWould you like to change all speeds proportionately to preserve "
    "coordination?";

}  // namespace

TEST_F(NetworkParametersTest, LoadShowsTheCurrentPlan) {
  CurrentPlan().Name.assign(QStringLiteral("AM Peak"));
  CurrentPlan().Notes.assign(QStringLiteral("weekdays"));
  CurrentPlan().FlowBaseline = 2;
  CurrentPlan().SynchronizeVerticalScales = 1;
  // The two flags come from different records, the horizontal one from the network and the
  // vertical one from the plan. Opposite values make a mix-up between them visible.
  NetworkParms().SynchronizeHorizontalScales = 0;
  dialog.LoadFromTimingPlan();
  EXPECT_EQ(dialog.fields().PlanName, QStringLiteral("AM Peak"));
  EXPECT_EQ(dialog.fields().Notes, QStringLiteral("weekdays"));
  EXPECT_EQ(dialog.fields().CycleLength.text(), QStringLiteral("80.0"));
  EXPECT_TRUE(dialog.fields().SyncVScales);
  EXPECT_FALSE(dialog.fields().SyncHScales);
  EXPECT_EQ(dialog.fields().FlowBaseline, 2);
}

TEST_F(NetworkParametersTest, ACycleChangeRescalesSplitsSpeedsScalesAndBandsAndTwoUndosGiveTheBytesBack) {
  ScriptedPrompts prompts;
  prompts.answer(PbYes);
  IntersectionLink* held = north->FFirstIntersection->Next;
  IntersectionLink* free = north->FFirstIntersection;
  // Splits are percentages of the cycle. This one is held, so its seconds must survive the change:
  // 40% of 80 is 32 seconds, which is 32% of 100.
  timing(held).Approaches[0].Splits[MVThrough] = {40, 1, 0};
  timing(held).Approaches[1].Splits[MVLeft].Split = 10;
  // The cross street of another intersection holds its through split.
  timing(east->FLastIntersection).Approaches[2].Splits[MVThrough].Held = 1;
  north->FTimingPlanLayouts[0].AutoVScale = 0;  // locked
  north->FTimingPlanLayouts[0].VerticalScale = 33;
  // A copy, since applying rewrites the timing records in place.
  const IntersectionTimingRecord freeBefore = timing(free);
  const float speed = timing(free).Approaches[0].DesignSpeed;
  const QByteArray before = documentBytes();

  ASSERT_TRUE(applyCycle(QStringLiteral("100")));

  EXPECT_FLOAT_EQ(CurrentPlan().CycleLength, 100);
  // With no split held here, the percentages stay as they are and the green times grow with the
  // cycle.
  for (int a = 0; a < ApproachCount; ++a)
    for (int m = 0; m < MovementCount; ++m)
      EXPECT_EQ(timing(free).Approaches[a].Splits[m].Split, freeBefore.Approaches[a].Splits[m].Split);
  EXPECT_FLOAT_EQ(timing(held).Approaches[0].Splits[MVThrough].Split, 32);
  // The held split gives up 8 points, so the remaining 60 become 68. The factor 0.8 + 0.2 * 100 /
  // 60 is 68 / 60, and 10 becomes about 11.33.
  EXPECT_NEAR(timing(held).Approaches[1].Splits[MVLeft].Split, 10 * (0.8 + 0.2 * 100 / 60), 1e-4);
  // Speeds scale by old over new cycle, 80 / 100. Travel then takes 1.25 times as long, the same
  // ratio as the cycles, so it still covers the same share of a cycle.
  EXPECT_FLOAT_EQ(timing(free).Approaches[0].DesignSpeed, float(speed * 0.8));
  // The other plan is left alone.
  EXPECT_FLOAT_EQ(timing(free, 1).Approaches[0].DesignSpeed, speed);
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].text, QLatin1String(SpeedQuestion));
  // Scales: refitted unless locked.
  EXPECT_FLOAT_EQ(north->FTimingPlanLayouts[0].VerticalScale, 33);
  // The expected scale is worked out on a copy, so the comparison does not alter the diagram's own
  // layout.
  DiagramTimingPlanRecord fitted = east->FTimingPlanLayouts[0];
  FitVerticalScale(*east, fitted, 100);
  EXPECT_FLOAT_EQ(east->FTimingPlanLayouts[0].VerticalScale, fitted.VerticalScale);
  // Band widths follow the new cycle.
  IntersectionTimingRecord widths = timing(held);
  // Recomputing both directions on a copy must change nothing; a width left over from the old
  // cycle would show up in the memcmp.
  for (int d = 0; d < 2; ++d) RecomputeBandWidths(north->ArterialParms(), record(held), widths, d, 100);
  EXPECT_EQ(std::memcmp(&widths, &timing(held), sizeof widths), 0);
  EXPECT_FALSE(DiagramSaved());
  EXPECT_FALSE(AAPExported());

  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.UndoCaption(), QStringLiteral("&Undo Speed Scaling"));
  list.Undo();
  EXPECT_EQ(list.UndoCaption(), QStringLiteral("&Undo Network Change"));
  // The network change is still applied after the first undo, so the document still counts as
  // unsaved. Undoing that step too brings both flags back.
  EXPECT_FALSE(DiagramSaved());
  list.Undo();
  EXPECT_EQ(documentBytes(), before);
  EXPECT_TRUE(DiagramSaved());
  EXPECT_TRUE(AAPExported());
}

TEST_F(NetworkParametersTest, DecliningTheSpeedQuestionKeepsSpeedsAndOneUndoRestores) {
  ScriptedPrompts prompts;
  prompts.answer(PbNo);
  const float speed = timing(north->FFirstIntersection).Approaches[0].DesignSpeed;
  const QByteArray before = documentBytes();
  ASSERT_TRUE(applyCycle(QStringLiteral("100")));
  EXPECT_FLOAT_EQ(timing(north->FFirstIntersection).Approaches[0].DesignSpeed, speed);
  // Without the speed scaling there is no second step.
  ASSERT_EQ(list.Count(), 1);
  list.Undo();
  EXPECT_EQ(documentBytes(), before);
}

TEST_F(NetworkParametersTest, AnUntouchedCycleStaysAndAsksNothing) {
  ScriptedPrompts prompts;
  // Chosen because one decimal cannot show it: the field reads 80.3. Applying must treat untouched
  // text as no edit, or the plan would silently move from 80.25 to 80.3.
  CurrentPlan().CycleLength = 80.25f;
  const QByteArray splits = documentBytes();
  dialog.LoadFromTimingPlan();
  EXPECT_EQ(dialog.fields().CycleLength.text(), QStringLiteral("80.3"));  // one decimal shown
  ASSERT_TRUE(dialog.ApplyBtnClick());
  EXPECT_EQ(CurrentPlan().CycleLength, 80.25f);
  EXPECT_TRUE(prompts.requests().isEmpty());
  EXPECT_EQ(documentBytes(), splits);  // scales were equal already: nothing moves
  // Retyped, the shown value is taken.
  ScriptedPrompts answers;
  answers.answer(PbNo);
  ASSERT_TRUE(applyCycle(QStringLiteral("80.4")));
  EXPECT_FLOAT_EQ(CurrentPlan().CycleLength, 80.4f);
}

TEST_F(NetworkParametersTest, InvalidInputChangesNothing) {
  const QByteArray before = documentBytes();
  for (const char* text : {"", "0.5", "10001", "abc"}) {
    EXPECT_FALSE(applyCycle(QLatin1String(text))) << text;
    // Besides refusing, the dialog points the user at the offending field.
    EXPECT_EQ(dialog.focusControl(), QStringLiteral("CycleLength"));
  }
  EXPECT_EQ(documentBytes(), before);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(DiagramSaved());
}

TEST_F(NetworkParametersTest, NameNotesAndScaleFlagsAreStoredAndUndone) {
  ScriptedPrompts prompts;
  dialog.LoadFromTimingPlan();
  dialog.fields().PlanName = QStringLiteral("PM Peak");
  dialog.fields().Notes = QStringLiteral("school days");
  dialog.fields().SyncHScales = true;
  dialog.fields().SyncVScales = true;
  // The scales start unequal, and the larger one sits on a different arterial in the two plans, so
  // always copying from the same diagram would fail.
  north->FDiagramParms.HorizontalScale = 200;
  east->FDiagramParms.HorizontalScale = 500;
  north->FTimingPlanLayouts[0].VerticalScale = 20;
  east->FTimingPlanLayouts[0].VerticalScale = 30;
  // The other plan synchronises its own vertical scales.
  NetworkTimingPlans()[1].SynchronizeVerticalScales = 1;
  north->FTimingPlanLayouts[1].VerticalScale = 45;
  east->FTimingPlanLayouts[1].VerticalScale = 25;
  const float firstDistance = north->FFirstIntersection->Parameters().Record.Distance;
  // Taken with the unequal scales in place: the undo has to restore each diagram's own scale as
  // well as the name, notes and flags.
  const QByteArray scalesSet = documentBytes();
  ASSERT_TRUE(dialog.ApplyBtnClick());
  EXPECT_EQ(CurrentPlan().Name.toQString(), QStringLiteral("PM Peak"));
  EXPECT_EQ(CurrentPlan().Notes.toQString(), QStringLiteral("school days"));
  EXPECT_TRUE(NetworkParms().SynchronizeHorizontalScales);
  EXPECT_TRUE(CurrentPlan().SynchronizeVerticalScales);
  // The largest scales win, and the first intersections follow the new
  // horizontal scale.
  EXPECT_FLOAT_EQ(north->FDiagramParms.HorizontalScale, 500);
  EXPECT_NE(north->FFirstIntersection->Parameters().Record.Distance, firstDistance);
  EXPECT_FLOAT_EQ(north->FTimingPlanLayouts[0].VerticalScale, 30);
  EXPECT_FLOAT_EQ(east->FTimingPlanLayouts[1].VerticalScale, 45);
  EXPECT_TRUE(prompts.requests().isEmpty());
  list.Undo();
  EXPECT_EQ(documentBytes(), scalesSet);
}

TEST_F(NetworkParametersTest, OnlyTheFlowBaselineRecomputesTheMaximumCapacities) {
  record(north->FFirstIntersection).Approaches[0].DownstreamSaturationFlow = 3800;
  // Zero marks the value as not recomputed; a recomputation would find the 3800 set above.
  MaximumCapacity() = 0;
  dialog.LoadFromTimingPlan();
  ASSERT_TRUE(dialog.ApplyBtnClick());
  EXPECT_EQ(MaximumCapacity(), 0);  // unchanged baseline: no recomputation
  dialog.fields().FlowBaseline = 1;
  ASSERT_TRUE(dialog.ApplyBtnClick());
  EXPECT_EQ(CurrentPlan().FlowBaseline, 1);
  EXPECT_EQ(MaximumCapacity(), 3800);
  // Cleared again to show that undoing the baseline change recomputes the capacities too, rather
  // than just putting the old baseline back.
  MaximumCapacity() = 0;
  list.Undo();
  EXPECT_EQ(CurrentPlan().FlowBaseline, 0);
  EXPECT_EQ(MaximumCapacity(), 3800);
}

TEST_F(NetworkParametersTest, ClearancesThatNoLongerFitAreListed) {
  ScriptedPrompts prompts;
  prompts.answer(PbNo);
  // A yellow of 9 seconds takes about 11% of an 80 second cycle but 45% of a 20 second one, so the
  // clearances stop fitting once the cycle shrinks.
  for (int a = 0; a < ApproachCount; ++a)
    record(north->FFirstIntersection).Approaches[a].Movements[MVThrough].Yellow = 9;
  ASSERT_TRUE(applyCycle(QStringLiteral("20")));
  ASSERT_GE(prompts.requests().size(), 2);
  // The speed question comes first, at index 0, and the warning follows it.
  const PromptRequest& warning = prompts.requests()[1];
  EXPECT_EQ(warning.text,
            QStringLiteral("With the new cycle length, the clearance time (Walk + Flashing Don't Walk + Yellow + All "
                           "Red) for the following movements exceeds the split.\r\nYou should increase the splits (or, "
                           "if appropriate, reduce the clearance times) to avoid unpredictable results."));
  ASSERT_FALSE(warning.lines.isEmpty());
  // The list gives the intersection as a heading, then its movements indented by a tab. The phase
  // number is left out of the comparison.
  EXPECT_EQ(warning.lines[0], QStringLiteral("\"Crossing 1\" of \"Main Street\""));
  EXPECT_TRUE(warning.lines[1].startsWith(QStringLiteral("\tNorthbound Through (Phase ")));
}

TEST_F(NetworkParametersTest, WithoutAnyDiagramTheCycleIsStoredAndTheFlagsStay) {
  ResetDocumentAndSettings();
  NetworkParameters d;
  d.LoadFromTimingPlan();
  d.fields().CycleLength.setText(QStringLiteral("120"));
  ScriptedPrompts prompts;
  ASSERT_TRUE(d.ApplyBtnClick());
  EXPECT_FLOAT_EQ(CurrentPlan().CycleLength, 120);
  EXPECT_TRUE(prompts.requests().isEmpty());
  EXPECT_TRUE(DiagramSaved());
}

TEST_F(NetworkParametersTest, AnyDiagramWithIntersectionsClearsTheSavedFlag) {
  ResetDocumentAndSettings();
  installDocumentUndoList(&list);
  TDiagramForm* empty = makeArtery(0);
  ASSERT_FALSE(empty->FFirstIntersection);
  // Set after the arterial is built, so that whatever the flag shows later comes from applying the
  // dialog.
  SetDocumentSavedState(true, true);
  NetworkParameters d;
  d.LoadFromTimingPlan();
  d.fields().PlanName = QStringLiteral("Renamed");
  ASSERT_TRUE(d.ApplyBtnClick());
  EXPECT_TRUE(DiagramSaved());  // nothing to save yet
  makeArtery(2);
  SetDocumentSavedState(true, true);
  d.LoadFromTimingPlan();
  d.fields().PlanName = QStringLiteral("Renamed again");
  ASSERT_TRUE(d.ApplyBtnClick());
  EXPECT_FALSE(DiagramSaved());
  EXPECT_FALSE(AAPExported());
}
