// The intersection editor's parameter dialogs, scripted: the loops of Next
// and Previous, and what the editor's Apply and Cancel do with the values of
// "this intersection" and of "all intersections".
#include "parametersfixture.h"
#include "editing/editorsplits.h"
#include "editing/intersectioneditor.h"
#include "editing/lanegroupparameters.h"
#include "editing/movementparameters.h"
#include "model/document.h"
#include "model/linked.h"
#include "model/lists.h"
#include "model/preferences.h"

#include <functional>

using namespace wl;
using namespace wl::test;

namespace {

// Replaces the editor's windows with callbacks, so a test decides what each dialog does and
// returns. An unset callback throws std::bad_function_call, so a test must script the kind of
// dialog it opens. Both volume file choosers return false.
struct ScriptedDialogs : EditorDialogs {
  std::function<int(MovementParameters&)> movement;
  std::function<int(LaneGroupParameters&)> laneGroup;
  int ShowMovementParameters(MovementParameters& d) override { return movement(d); }
  int ShowLaneGroupParameters(LaneGroupParameters& d) override { return laneGroup(d); }
  bool ChooseVolumeFileToRead(QString&) override { return false; }
  bool ChooseVolumeFileToSave(QString&) override { return false; }
};

class EditorParametersTest : public ParametersTest {
protected:
  // Each call replaces the fixture's editor with a freshly loaded one, so a reference from an
  // earlier call is no longer valid.
  IntersectionEditor& open(IntersectionLink* n) {
    editor = std::make_unique<IntersectionEditor>();
    editor->LoadIntersection(n, ArterialFrameOf(n));
    return *editor;
  }
  // A dialog that answers in turn, applying first like the window does.
  template <typename D>
  static std::function<int(D&)> answering(std::vector<int> answers, std::vector<std::pair<int, int>>& seen,
                                          std::function<void(D&)> edit) {
    // The queue is shared because std::function may copy the lambda, and the copies must use up
    // one list of answers.
    auto queue = std::make_shared<std::vector<int>>(std::move(answers));
    // The list needs one answer for each time the dialog is shown, as front() on an empty vector
    // is undefined. `seen` is held by reference and must outlive the callback.
    return [queue, &seen, edit](D& d) {
      seen.emplace_back(d.target().Approach, d.target().Index);
      const int answer = queue->front();
      queue->erase(queue->begin());
      // The edit runs before the answer is acted on, even for Cancel. A cancelled dialog therefore
      // holds changed fields that were not applied.
      if (edit) edit(d);
      if (answer != EditorDialogs::Cancel) {
        EXPECT_TRUE(d.Apply());
      }
      return answer;
    };
  }
  // With no edit given, the dialog is applied just as it was filled.
  void answerMovements(std::vector<int> answers, std::vector<std::pair<int, int>>& seen,
                       std::function<void(MovementParameters&)> edit = {}) {
    dialogs.movement = answering<MovementParameters>(std::move(answers), seen, std::move(edit));
  }
  void answerLaneGroups(std::vector<int> answers, std::vector<std::pair<int, int>>& seen,
                        std::function<void(LaneGroupParameters&)> edit = {}) {
    dialogs.laneGroup = answering<LaneGroupParameters>(std::move(answers), seen, std::move(edit));
  }

  std::unique_ptr<IntersectionEditor> editor;
  ScriptedDialogs dialogs;
};

using Steps = std::vector<std::pair<int, int>>;

}  // namespace

TEST_F(EditorParametersTest, NextAndPreviousWalkThePhaseTableRoundItsEnds) {
  IntersectionLink* n = north->FFirstIntersection;
  IntersectionEditor& e = open(n);
  // Passing false asks for every entry, including those that share a phase number, since the
  // dialog loop stops at each of them.
  const SequenceOfMovements sequence = BuildPhaseTableSequence(north->ArterialParms(), e.ControlsAsRecords(), false);
  // Three entries keep the last, first and second distinct, so a wrong step cannot match by
  // chance.
  ASSERT_GE(sequence.size(), 3u);
  const size_t last = sequence.size() - 1;
  auto entry = [&](size_t i) { return std::pair<int, int>(sequence[i].Approach, sequence[i].Movement); };

  Steps seen;
  // Starting at the last entry makes the first Next wrap to entry 0. The second goes on to entry
  // 1, where Cancel ends the loop.
  answerMovements({EditorDialogs::Next, EditorDialogs::Next, EditorDialogs::Cancel}, seen);
  e.SplitArrowBtnClick(entry(last).first, entry(last).second, dialogs);
  EXPECT_EQ(seen, (Steps{entry(last), entry(0), entry(1)}));

  seen.clear();
  answerMovements({EditorDialogs::Previous, EditorDialogs::Previous, EditorDialogs::OK}, seen);
  e.SplitArrowBtnClick(entry(0).first, entry(0).second, dialogs);
  EXPECT_EQ(seen, (Steps{entry(0), entry(last), entry(last - 1)}));
}

TEST_F(EditorParametersTest, NextAndPreviousWalkTheLaneGroupsOverTheApproaches) {
  IntersectionEditor& e = open(north->FFirstIntersection);
  Steps seen;
  // Nine Next answers show ten dialogs: three lane groups on each of approaches 0, 3 and 1, then
  // the first of approach 2.
  std::vector<int> answers(9, EditorDialogs::Next);
  answers.push_back(EditorDialogs::Cancel);
  answerLaneGroups(answers, seen);
  e.SatFlowAdjustArrowBtnClick(0, LGRight, dialogs);
  EXPECT_EQ(seen, (Steps{{0, LGRight}, {0, LGThrough}, {0, LGLeft}, {3, LGRight}, {3, LGThrough}, {3, LGLeft},
                         {1, LGRight}, {1, LGThrough}, {1, LGLeft}, {2, LGRight}}));
  seen.clear();
  // Going back from the through group of approach 0 passes its right group and then wraps to the
  // left group of approach 2, the last approach in the walk.
  answerLaneGroups({EditorDialogs::Previous, EditorDialogs::Previous, EditorDialogs::Previous, EditorDialogs::Previous,
                    EditorDialogs::OK},
                   seen);
  e.SatFlowAdjustArrowBtnClick(0, LGThrough, dialogs);
  EXPECT_EQ(seen, (Steps{{0, LGThrough}, {0, LGRight}, {2, LGLeft}, {2, LGThrough}, {2, LGRight}}));
  // Left-hand drive: left, through, right.
  int a = 0, g = LGLeft;
  // StepLaneGroup changes both arguments in place. The third argument picks forward or back, the
  // fourth left-hand drive. Three forward steps from the left group of approach 0 end at the left
  // group of approach 3, and one step back returns to approach 0's right group.
  IntersectionEditor::StepLaneGroup(a, g, true, true);
  EXPECT_EQ(std::pair(a, g), std::pair(0, int(LGThrough)));
  IntersectionEditor::StepLaneGroup(a, g, true, true);
  IntersectionEditor::StepLaneGroup(a, g, true, true);
  EXPECT_EQ(std::pair(a, g), std::pair(3, int(LGLeft)));
  IntersectionEditor::StepLaneGroup(a, g, false, true);
  EXPECT_EQ(std::pair(a, g), std::pair(0, int(LGRight)));
}

TEST_F(EditorParametersTest, CancelLeavesTheWorkingCopyAsItWas) {
  IntersectionEditor& e = open(north->FFirstIntersection);
  const EditorWorkingCopy before = e.ControlsAsRecords();
  Steps seen;
  answerMovements({EditorDialogs::Cancel}, seen, [](MovementParameters& d) { d.fields().Yellow.setText("5"); });
  e.SplitArrowBtnClick(0, MVThrough, dialogs);
  answerLaneGroups({EditorDialogs::Cancel}, seen, [](LaneGroupParameters& d) { d.fields().Grade.setText("5"); });
  e.SatFlowAdjustArrowBtnClick(0, LGThrough, dialogs);
  const EditorWorkingCopy after = e.ControlsAsRecords();
  // Comparing the raw bytes covers the whole working copy, not just the yellow time and grade that
  // were typed in.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_FALSE(e.HasPendingChanges());
}

TEST_F(EditorParametersTest, ThisIntersectionWaitsForTheEditorsApplyOrCancel) {
  IntersectionLink* n = north->FFirstIntersection;
  const QByteArray before = documentBytes();
  Steps seen;
  // ApplyIntersection is left alone here, so the new yellow time concerns this intersection only.
  auto raiseYellow = [](MovementParameters& d) {
    d.fields().ApplyMovement = 0;
    d.fields().Yellow.setText(QStringLiteral("4.5"));
  };
  {
    IntersectionEditor& e = open(n);
    answerMovements({EditorDialogs::OK}, seen, raiseYellow);
    e.SplitArrowBtnClick(0, MVThrough, dialogs);
    // After the dialog's OK the value is in the editor's working copy, while the document bytes
    // are still the old ones.
    EXPECT_FLOAT_EQ(e.ControlsAsRecords().Intersection.Approaches[0].Movements[MVThrough].Yellow, 4.5f);
    EXPECT_EQ(documentBytes(), before);
    e.FormCloseQuery(false);  // Cancel
    EXPECT_EQ(documentBytes(), before);
    EXPECT_TRUE(DiagramSaved());
    EXPECT_EQ(list.Count(), 0);
  }
  // The block above ended the first reference before this call replaces the editor it referred to.
  IntersectionEditor& e = open(n);
  answerMovements({EditorDialogs::OK}, seen, raiseYellow);
  e.SplitArrowBtnClick(0, MVThrough, dialogs);
  ASSERT_TRUE(e.ApplyBtnClick());
  EXPECT_FLOAT_EQ(record(n).Approaches[0].Movements[MVThrough].Yellow, 4.5f);
  EXPECT_EQ(list.Count(), 1);
  // A single undo must restore both the bytes and the saved state.
  list.Undo();
  EXPECT_EQ(documentBytes(), before);
  EXPECT_TRUE(DiagramSaved());
}

TEST_F(EditorParametersTest, AllIntersectionsIsAStepOfItsOwnThatCancelKeeps) {
  IntersectionLink* n = north->FFirstIntersection;
  // A linked copy of the crossing on the other arterial follows.
  IntersectionLink* copy = east->FFirstIntersection;
  linkSlots(n, copy, LKEverything);
  ResolveIntersectionLinks();
  SyncLinkedCopies(north, n);
  // Taken after linking and syncing, so that undoing the dialog's step leads back to the linked
  // state and not to the one before it.
  const QByteArray before = documentBytes();
  Steps seen;
  // With all four flags set, one peak hour factor reaches every lane group of every approach at
  // each intersection visited below.
  auto everywhere = [](LaneGroupParameters& d) {
    d.fields().PeakHourFactor.setText(QStringLiteral("0.8"));
    d.fields().ApplyLaneGroup = 1;
    d.fields().ApplyApproach = 1;
    d.fields().ApplyIntersection = 1;
    d.fields().ApplyArtery = 1;
  };
  {
    IntersectionEditor& e = open(n);
    answerLaneGroups({EditorDialogs::OK}, seen, everywhere);
    e.SatFlowAdjustArrowBtnClick(0, LGThrough, dialogs);
    e.FormCloseQuery(false);  // Cancel keeps what was spread
    ForEachIntersection([](TDiagramForm*, IntersectionLink* x) {
      for (int a = 0; a < ApproachCount; ++a)
        for (int g = 0; g < LaneGroupCount; ++g)
          EXPECT_FLOAT_EQ(timing(x).Approaches[a].Volumes[g].PeakHourFactor, 0.8f);
    });
    EXPECT_FLOAT_EQ(timing(copy).Approaches[2].Volumes[LGThrough].PeakHourFactor, 0.8f);
    // Cancel neither removes the dialog's step nor adds another, and the linked copy's change
    // belongs to the same step.
    ASSERT_EQ(list.Count(), 1);
    list.Undo();
    EXPECT_EQ(documentBytes(), before);
  }
  // With the editor's Apply after it: two steps.
  IntersectionEditor& e = open(n);
  answerLaneGroups({EditorDialogs::OK}, seen, everywhere);
  e.SatFlowAdjustArrowBtnClick(0, LGThrough, dialogs);
  // The rename gives the editor a change of its own. The spread value alone would leave Apply
  // nothing to record.
  e.fields().Name = QStringLiteral("Renamed");
  ASSERT_TRUE(e.ApplyBtnClick());
  EXPECT_EQ(list.Count(), 2);
  // The first undo takes back the editor's Apply, the second the dialog's spread.
  list.Undo();
  list.Undo();
  EXPECT_EQ(documentBytes(), before);
}

TEST_F(EditorParametersTest, AllIntersectionsAloneLeavesTheEditorNothingToApply) {
  // Not an end of the arterial, whose bands the editor starts.
  IntersectionLink* n = north->FFirstIntersection->Next;
  Steps seen;
  IntersectionEditor& e = open(n);
  answerMovements({EditorDialogs::OK}, seen, [](MovementParameters& d) {
    d.fields().ApplyMovement = 0;
    d.fields().ApplyIntersection = 1;
    d.fields().MinimumSplit.setText(QStringLiteral("7"));
  });
  e.SplitArrowBtnClick(0, MVThrough, dialogs);
  // The record already has the new minimum split, although the editor's Apply has not been called.
  EXPECT_FLOAT_EQ(record(n).Approaches[0].Movements[MVThrough].MinimumSplit, 7);
  // The spread value does not count as an edit waiting in the editor, so the Apply below succeeds
  // without a second undo step.
  EXPECT_FALSE(e.HasPendingChanges());
  ASSERT_TRUE(e.ApplyBtnClick());
  EXPECT_EQ(list.Count(), 1);  // the dialog's step only
}

TEST_F(EditorParametersTest, TheEditorsApplyRematchesTripLogsForAWiderArterialLane) {
  // Counts the refresh requests that reach the installed listener.
  struct Refreshes : ArterialListEvents {
    int count = 0;
    void refreshTripLogs(TDiagramForm*) override { ++count; }
  } refreshes;
  installArterialListEvents(&refreshes);
  IntersectionLink* n = north->FFirstIntersection->Next;
  record(n).Approaches[0].LaneGroups[LGThrough].LaneWidth = 12;
  // Against a lane width of 12, a gain of 0.05 asks for no refresh and a gain of 0.2 asks for one,
  // so the limit lies between them.
  const struct {
    const char* width;
    int refreshed;
  } cases[] = {{"12.05", 0}, {"12.2", 1}};
  for (const auto& c : cases) {
    refreshes.count = 0;
    IntersectionEditor& e = open(n);
    Steps seen;
    answerLaneGroups({EditorDialogs::OK}, seen,
                     [&c](LaneGroupParameters& d) { d.fields().LaneWidth.setText(QLatin1String(c.width)); });
    e.SatFlowAdjustArrowBtnClick(0, LGThrough, dialogs);
    // Neither opening the editor nor the dialog's OK may ask for a refresh. The count was reset
    // before both.
    EXPECT_EQ(refreshes.count, 0) << "this intersection waits for Apply";
    ASSERT_TRUE(e.ApplyBtnClick());
    EXPECT_EQ(refreshes.count, c.refreshed) << c.width;
    // Apply stored the case's width. Without this reset the second case would measure 12.2 against
    // 12.05 instead of 12.
    record(n).Approaches[0].LaneGroups[LGThrough].LaneWidth = 12;
  }
  // The listener is a local object, so it is uninstalled before it goes out of scope.
  installArterialListEvents(nullptr);
}
