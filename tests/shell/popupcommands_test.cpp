// The diagram pop-up's settings and item states and the timing-plan
// drop-down: each change is undone to the bytes the document had before.
#include "editing/diagrampopup.h"
#include "editing/undolist.h"
#include "editing/undooperations.h"
#include "model/undohooks.h"
#include "files/diagramfiles.h"
#include "model/documentfixture.h"
#include "model/network.h"
#include "model/tables.h"
#include "model/timingplans.h"
#include "shell/actionstates.h"
#include "shell/timingplancommands.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace wl {
namespace {

// Fixture for the pop-up commands: an artery of four intersections whose first timing plan has an
// 80-second cycle, with undo recording on. A test sets up a state, takes the stored bytes and the
// number of undo steps, runs one command and passes both to expectUndone(). That puts the document
// back, so a loop then runs the command a second time to move on to the next value.
class Popup : public test::DocumentTest {
protected:
  void SetUp() override {
    test::DocumentTest::SetUp();
    EnableDocumentUndo(true);
    installUndoRecorder(&recorder);
    w = test::makeArtery(4, 1);
    NetworkTimingPlans()[0].CycleLength = 80;
    CurrentDiagramWindow() = w;
  }
  // The recorder is a member of this fixture, so the hook that points to it is removed before the
  // fixture goes away.
  void TearDown() override {
    installUndoRecorder(nullptr);
    EnableDocumentUndo(false);
    test::DocumentTest::TearDown();
  }
  // Selects intersection n, counted from 1, by writing the window's fields directly. The number is
  // remembered so that expectUndone() can select it again after an undo.
  IntersectionLink* select(int n) {
    IntersectionLink* node = IntersectionAt(w, n);
    selected = n;
    w->FSelectedIntersection = node;
    w->SelectionState = SSIntersection;
    return node;
  }
  // The record in the first timing plan, whichever plan is current.
  IntersectionTimingRecord& timing(IntersectionLink* node) { return node->Parameters().Timings[0]; }
  int steps() const { return DocumentUndoList()->Count(); }
  // The change recorded one step, and Undo gives back the bytes of before.
  // The intersection is selected again for the next change.
  void expectUndone(const QByteArray& before, int stepsBefore) {
    // Exactly one step may have been added; two small steps for one command would fail here. A
    // failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(steps(), stepsBefore + 1);
    DocumentUndoList()->Undo();
    EXPECT_EQ(StoreDiagramStream(nullptr), before);
    // Zero means that the test has selected nothing yet, so there is nothing to restore.
    if (selected) select(selected);
  }

  UndoListRecorder recorder;
  TDiagramForm* w = nullptr;
  int selected = 0;
  test::ScriptedPrompts prompts;  // the downstream offers are declined
};

TEST_F(Popup, ForwardBandKeyAlternatesStartAndStopAtTheFirstAndStepsElsewhere) {
  IntersectionLink* first = select(1);
  timing(first).Directions[0].Bands[0].Action = BAStart;
  // From Start the key must give Stop, Start, Stop. The pointer first is still used after each
  // undo, so the test also relies on Undo restoring the intersection in place.
  for (uint8_t expected : {BAStop, BAStart, BAStop}) {
    const QByteArray before = StoreDiagramStream(nullptr);
    const int n = steps();
    ASSERT_TRUE(SetBandAction(w, 0, PopupStep));
    EXPECT_EQ(timing(first).Directions[0].Bands[0].Action, expected);
    expectUndone(before, n);
    ASSERT_TRUE(SetBandAction(w, 0, PopupStep));  // and keep it for the next round
  }
  IntersectionLink* middle = select(2);
  timing(middle).Directions[0].Bands[0].Action = BAContinue;
  // The action starts at BAContinue and goes up by one each round; in the last round k equals
  // BandActionCount and the remainder brings it back to 0.
  for (int k = 1; k <= BandActionCount; ++k) {
    const QByteArray before = StoreDiagramStream(nullptr);
    const int n = steps();
    ASSERT_TRUE(SetBandAction(w, 0, PopupStep));
    EXPECT_EQ(timing(middle).Directions[0].Bands[0].Action, k % BandActionCount);
    expectUndone(before, n);
    SetBandAction(w, 0, PopupStep);
  }
  // The last command was kept and not undone, so this shows that the command itself leaves the
  // selection alone.
  EXPECT_EQ(w->SelectionState, SSIntersection);
  EXPECT_EQ(w->FSelectedIntersection, middle);
}

TEST_F(Popup, PhaseSequenceKeyRunsThroughTheFourOrders) {
  IntersectionLink* node = select(2);
  // Writes the record directly and so adds no undo step; the steps counted below come from the
  // commands.
  auto set = [&](int a, int b) {
    timing(node).Approaches[0].LeftTurnPhasing = uint8_t(a);
    timing(node).Approaches[1].LeftTurnPhasing = uint8_t(b);
  };
  auto pair = [&] {
    return std::pair<int, int>(timing(node).Approaches[0].LeftTurnPhasing, timing(node).Approaches[1].LeftTurnPhasing);
  };
  set(LTPLead, LTPLead);
  // The second approach changes fastest, as in a two-digit counter: Lead-Lead, Lead-Lag, Lag-Lead,
  // Lag-Lag, then round to Lead-Lead.
  const std::pair<int, int> expected[] = {
      {LTPLead, LTPLag}, {LTPLag, LTPLead}, {LTPLag, LTPLag}, {LTPLead, LTPLead}};
  for (const auto& e : expected) {
    const QByteArray before = StoreDiagramStream(nullptr);
    const int n = steps();
    ASSERT_TRUE(SetPhaseSequence(w, 0, PopupStep));
    EXPECT_EQ(pair(), e);
    expectUndone(before, n);
    SetPhaseSequence(w, 0, PopupStep);
  }
  // A split pair swaps both approaches each time.
  set(LTPSplitLead, LTPSplitLag);
  ASSERT_TRUE(SetPhaseSequence(w, 0, PopupStep));
  EXPECT_EQ(pair(), std::make_pair(int(LTPSplitLag), int(LTPSplitLead)));
  // Sub-items keep the split form.
  ASSERT_TRUE(SetPhaseSequence(w, 0, 1));
  // Sub-item 1 is the Lead-Lag order. As both approaches were split it gives Split-Lead with
  // Split-Lag, not the plain forms.
  EXPECT_EQ(pair(), std::make_pair(int(LTPSplitLead), int(LTPSplitLag)));
  // Neither approach leads or lags: nothing, no step.
  set(LTPNone, LTPLeadLag);
  // The count is taken after the direct write, so a refused command must leave it exactly as it
  // is.
  const int n = steps();
  EXPECT_FALSE(SetPhaseSequence(w, 0, PopupStep));
  EXPECT_EQ(steps(), n);
}

TEST_F(Popup, PhaseSequenceItemsOfEachCase) {
  IntersectionLink* node = select(2);
  struct Case {
    int a, b;
    std::vector<QString> captions;  // of the visible items
    // Counts hidden items too, so it need not match the position in captions: the split pair has
    // item 1 checked, yet that is the first caption shown.
    int checked;                    // index among all four
  };
  // When just one approach leads or lags, two items are shown and the other approach is named
  // beside them unchanged. Two plain ones give four items, two split ones give the two mixed
  // orders.
  const Case cases[] = {
      {LTPLead, LTPNone, {"Lead - None", "Lag - None"}, 0},
      {LTPLag, LTPLeadLag, {"Lead - Lead+Lag", "Lag - Lead+Lag"}, 1},
      {LTPLag, LTPLead, {"Lead-Lead", "Lead-Lag", "Lag-Lead", "Lag-Lag"}, 2},
      {LTPSplitLead, LTPSplitLag, {"Split-Lead-Split-Lag", "Split-Lag-Split-Lead"}, 1},
      {LTPNone, LTPLag, {"None - Lead", "None - Lag"}, 1},
      // One split approach: its two forms, the other approach named beside.
      {LTPSplitLag, LTPLead, {"Split-Lead - Lead", "Split-Lag - Lead"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.a).arg(c.b).toStdString());
    timing(node).Approaches[0].LeftTurnPhasing = uint8_t(c.a);
    timing(node).Approaches[1].LeftTurnPhasing = uint8_t(c.b);
    const DiagramPopupStates s = ComputeDiagramPopupStates(w);
    EXPECT_TRUE(s.Phase[0].Enabled);
    std::vector<QString> shown;
    for (int i = 0; i < 4; ++i) {
      if (s.PhaseItems[0][i].Visible) shown.push_back(s.PhaseItems[0][i].Caption);
      // Hidden items are tested as well, so exactly one of the four may carry the check mark.
      EXPECT_EQ(s.PhaseItems[0][i].Checked, i == c.checked) << i;
    }
    EXPECT_EQ(shown, c.captions);
  }
  // A sub-item of the one-split case sets the split approach, split.
  ASSERT_TRUE(SetPhaseSequence(w, 0, 0));
  // The approaches still hold the last case of the table, Split-Lag with Lead. Item 0 turns the
  // first into Split-Lead and leaves the second alone, so that case has to stay last.
  EXPECT_EQ(timing(node).Approaches[0].LeftTurnPhasing, LTPSplitLead);
  EXPECT_EQ(timing(node).Approaches[1].LeftTurnPhasing, LTPLead);
  // With one split approach there are two forms, items 0 and 1; item 3 is refused.
  EXPECT_FALSE(SetPhaseSequence(w, 0, 3));
}

TEST_F(Popup, CycleLengthCaptionsAndStepping) {
  select(2);
  const DiagramPopupStates s = ComputeDiagramPopupStates(w);
  // The seconds are rounded to whole numbers from the 80-second cycle: two-thirds is 53.3 and
  // shows as 53, one-third is 26.7 and shows as 27.
  const char* const expected[] = {"Full (80 sec)",         "Half (40 sec)",      "Double (160 sec)",
                                  "Two-thirds (53 sec)",   "Three-halves (120 sec)", "One-third (27 sec)",
                                  "Triple (240 sec)"};
  for (int i = 0; i < AdjustedCycleCount; ++i) EXPECT_EQ(s.CycleItems[i].Caption, QLatin1String(expected[i]));
  EXPECT_TRUE(s.CycleItems[0].Checked);
  IntersectionLink* node = w->FSelectedIntersection;
  // The band widths as every timing change leaves them (undo recomputes them).
  ASSERT_TRUE(SetAdjustedCycle(w, ACFull));
  select(2);
  // The full cycle is value 0, so the rounds give 1, 2 and so on, and the last one wraps to the
  // full cycle.
  for (int k = 1; k <= AdjustedCycleCount; ++k) {
    const QByteArray before = StoreDiagramStream(nullptr);
    const int n = steps();
    ASSERT_TRUE(SetAdjustedCycle(w, PopupStep));
    EXPECT_EQ(timing(node).AdjustedCycle, k % AdjustedCycleCount);
    expectUndone(before, n);
    SetAdjustedCycle(w, PopupStep);
  }
}

TEST_F(Popup, OffsetReferenceQueueTypeAndFlowCycle) {
  IntersectionLink* node = select(2);
  // Starts at reference point 0 and ends there again after one full round.
  for (int k = 1; k <= OffsetReferencePointCount; ++k) {
    const QByteArray before = StoreDiagramStream(nullptr);
    const int n = steps();
    ASSERT_TRUE(SetOffsetReference(w, PopupStep));
    EXPECT_EQ(node->Parameters().Record.OffsetReferencePoint, k % OffsetReferencePointCount);
    expectUndone(before, n);
    SetOffsetReference(w, PopupStep);
  }
  // Type: Time-Space, Platoon-Progression, Time-Location and round.
  for (int k = 1; k <= 3; ++k) {
    const QByteArray before = StoreDiagramStream(nullptr);
    const int n = steps();
    ASSERT_TRUE(SetDiagramType(w, PopupStep));
    EXPECT_EQ(w->FDiagramParms.DiagramType, k % 3);
    expectUndone(before, n);
    SetDiagramType(w, PopupStep);
  }
  // Queue lane groups and flow can be set only in this diagram type; in Time-Space both commands
  // would be refused.
  ASSERT_TRUE(SetDiagramType(w, DTPlatoonProgression));
  select(2);
  // A known start makes the rounds give 1, 2, 3 and then 0.
  node->Parameters().Record.Approaches[0].QueueLaneGroup = 0;
  for (int k = 1; k <= 4; ++k) {
    const QByteArray before = StoreDiagramStream(nullptr);
    const int n = steps();
    ASSERT_TRUE(SetQueueLaneGroup(w, 0, PopupStep));
    EXPECT_EQ(node->Parameters().Record.Approaches[0].QueueLaneGroup, k % 4);
    expectUndone(before, n);
    SetQueueLaneGroup(w, 0, PopupStep);
  }
  // The starting value is read, not assumed: the next one is flow + 1, and 3 goes back to 0. The
  // bytes are taken after the loops above, so one undo must return to just this point.
  const uint8_t flow = w->DirectionDisplay()[1].ShowFlow;
  const QByteArray before = StoreDiagramStream(nullptr);
  const int n = steps();
  ASSERT_TRUE(SetShowFlow(w, 1, PopupStep));
  EXPECT_EQ(w->DirectionDisplay()[1].ShowFlow, (flow + 1) % 4);
  expectUndone(before, n);
}

TEST_F(Popup, GuardsThatFailRecordNothing) {
  // One count serves for the whole test: none of the calls below may add a step.
  const int n = steps();
  EXPECT_FALSE(SetBandAction(w, 0, PopupStep));  // no selection
  EXPECT_FALSE(SetAdjustedCycle(w, PopupStep));
  EXPECT_FALSE(SetShowFlow(w, 0, PopupStep));    // not Platoon-Progression
  // With an intersection selected, the refusals that follow must come from the diagram type, the
  // position or the value.
  select(1);
  EXPECT_FALSE(SetQueueLaneGroup(w, 0, PopupStep));  // Time-Space
  EXPECT_FALSE(SetBandAction(w, 0, BAStart + 100));
  EXPECT_FALSE(SetDiagramType(nullptr, PopupStep));
  // Set directly and not through SetDiagramType(), which would record a step and spoil the count.
  w->FDiagramParms.DiagramType = DTPlatoonProgression;
  EXPECT_FALSE(SetQueueLaneGroup(w, 0, PopupStep));  // where forward enters
  EXPECT_FALSE(SetBandAction(w, 0, PopupStep));      // Platoon-Progression
  EXPECT_EQ(steps(), n);
}

// Band and queue per direction over type, position and the through movement.
TEST_F(Popup, BandAndQueueStatesFollowTypePositionAndMovement) {
  // In both arrays index 0 is the forward direction and 1 the reverse.
  struct Case {
    uint8_t type;
    int position;
    int through;  // 0 controlled, 1 absent, 2 uncontrolled (forward)
    bool band[2], queue[2];
  };
  // The ends mirror each other: at position 1 only forward has a band and only reverse a queue, at
  // position 4 the other way round. An absent or uncontrolled forward movement loses its band, but
  // only an absent one loses its queue.
  const Case cases[] = {
      {DTTimeSpace, 1, 0, {true, false}, {false, false}},
      {DTTimeSpace, 2, 0, {true, true}, {false, false}},
      {DTTimeSpace, 4, 0, {false, true}, {false, false}},
      {DTTimeSpace, 2, 2, {false, true}, {false, false}},
      {DTTimeSpace, 2, 1, {false, true}, {false, false}},
      {DTPlatoonProgression, 1, 0, {false, false}, {false, true}},
      {DTPlatoonProgression, 2, 0, {false, false}, {true, true}},
      {DTPlatoonProgression, 4, 0, {false, false}, {true, false}},
      {DTPlatoonProgression, 2, 1, {false, false}, {false, true}},
      {DTPlatoonProgression, 2, 2, {false, false}, {true, true}},
      {DTTimeLocation, 2, 0, {false, false}, {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("type %1 at %2, through %3").arg(c.type).arg(c.position).arg(c.through).toStdString());
    w->FDiagramParms.DiagramType = c.type;
    IntersectionLink* node = select(c.position);
    // The two ways to lose the forward movement use different fields: an exclusive reverse
    // direction leaves it uncontrolled, a designation of 0 removes it.
    node->Parameters().Record.ExclusiveDirections = c.through == 2 ? ExclusiveReverse : 0;
    timing(node).OneWayDesignation = c.through == 1 ? 0 : TwoWay;
    const IntersectionActionStates s = ComputeIntersectionActions(true);
    for (int d = 0; d < 2; ++d) {
      EXPECT_EQ(s.Band[d], c.band[d]) << d;
      EXPECT_EQ(s.Queue[d], c.queue[d]) << d;
    }
    // Several cases share intersection 2, so both fields go back to normal before the next one.
    node->Parameters().Record.ExclusiveDirections = 0;
    timing(node).OneWayDesignation = TwoWay;
  }
  w->FSelectedIntersection = nullptr;
  const IntersectionActionStates none = ComputeIntersectionActions(false);
  EXPECT_FALSE(none.Band[0] || none.Band[1] || none.Queue[0] || none.Queue[1] || none.ViewCrossingArtery);
  // The document has no current window now and the argument is null, so each of these items must
  // come out disabled without a window being read.
  CurrentDiagramWindow() = nullptr;
  const DiagramPopupStates popup = ComputeDiagramPopupStates(nullptr);
  EXPECT_FALSE(popup.Type.Enabled || popup.Cycle.Enabled || popup.Band[0].Enabled || popup.Intersection.Enabled);
}

class TimingPlans : public Popup {};

// The three numbers tell apart what is cleared: Yes sets the volume and the stopping buses to 0 in
// the new plan, but keeps the 7 heavy vehicles. The plan that was copied keeps its 321.
TEST_F(TimingPlans, AddAsksAndYesClearsTheNewPlansVolumes) {
  IntersectionLink* node = IntersectionAt(w, 2);
  timing(node).Approaches[1].Volumes[LGLeft].Volume = 321;
  timing(node).Approaches[1].Volumes[LGLeft].BusesStopping = 4;
  timing(node).Approaches[1].Volumes[LGLeft].HeavyVehicles = 7;
  NetworkTimingPlans()[0].Name.assign(QStringLiteral("AM"));
  const QByteArray before = StoreDiagramStream(nullptr);

  // The answer is given before the command asks. Cancel must return false and leave the single
  // plan.
  prompts.answer(PbCancel);
  EXPECT_FALSE(AddNewTimingPlan());
  EXPECT_EQ(NetworkTimingPlans().size(), 1u);
  EXPECT_TRUE(prompts.texts().last().contains(QStringLiteral("current timing plan #1, \"AM\"")));

  prompts.answer(PbYes);
  ASSERT_TRUE(AddNewTimingPlan());
  ASSERT_EQ(NetworkTimingPlans().size(), 2u);
  EXPECT_EQ(CurrentPlanIndex(), 1);
  // Refers into the second plan, which the Undo below removes, so it is read before that.
  const MovementVolumeRecord& copied = node->Parameters().Timings[1].Approaches[1].Volumes[LGLeft];
  EXPECT_EQ(copied.Volume, 0);
  EXPECT_EQ(copied.BusesStopping, 0.0f);
  EXPECT_EQ(copied.HeavyVehicles, 7.0f);
  EXPECT_EQ(timing(node).Approaches[1].Volumes[LGLeft].Volume, 321);
  DocumentUndoList()->Undo();
  EXPECT_EQ(StoreDiagramStream(nullptr), before);

  // No still adds the plan, this time with the volumes copied.
  prompts.answer(PbNo);
  ASSERT_TRUE(AddNewTimingPlan());
  EXPECT_EQ(node->Parameters().Timings[1].Approaches[1].Volumes[LGLeft].Volume, 321);
  DocumentUndoList()->Undo();
  EXPECT_EQ(StoreDiagramStream(nullptr), before);
}

TEST_F(TimingPlans, DeletingTheLastOfThreeMakesTheNewLastCurrent) {
  // Two copies give plans 0, 1 and 2. They and the switch to plan 2 are made before the bytes are
  // taken, so the undo below has to restore just the deletion.
  AddCopyOfTimingPlan(false);
  AddCopyOfTimingPlan(false);
  NetworkTimingPlans()[2].Name.assign(QStringLiteral("PM"));
  SelectTimingPlan(2, false);
  const QByteArray before = StoreDiagramStream(nullptr);
  prompts.answer(PbYes);
  ASSERT_TRUE(DeleteCurrentTimingPlan());
  EXPECT_EQ(NetworkTimingPlans().size(), 2u);
  // Index 2 no longer exists after the deletion, so the current plan moves down to 1 and the
  // window caption takes that plan's name.
  EXPECT_EQ(CurrentPlanIndex(), 1);
  EXPECT_EQ(MainCaption(QStringLiteral("W")), QStringLiteral("W - ") + NetworkTimingPlans()[1].Name.toQString());
  DocumentUndoList()->Undo();
  EXPECT_EQ(StoreDiagramStream(nullptr), before);
  EXPECT_EQ(MainCaption(QStringLiteral("W")), QStringLiteral("W - PM"));

  // A switch with undo is a step of its own; the current plan is none.
  const int n = steps();
  // The undo has made plan 2 current again, so selecting it changes nothing and records nothing,
  // although undo was asked for.
  SelectTimingPlan(2, true);
  EXPECT_EQ(steps(), n);
  SelectTimingPlan(0, true);
  EXPECT_EQ(CurrentPlanIndex(), 0);
  DocumentUndoList()->Undo();
  EXPECT_EQ(CurrentPlanIndex(), 2);
}

}  // namespace
}  // namespace wl
