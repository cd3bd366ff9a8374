// The intersection editor's trip-log buttons without widgets: each asks its
// dialog only when the trip logs measured its link, and applies the average
// the dialog returns to the working copy; Cancel changes nothing and one
// Undo restores the document.
#include "../model/documentfixture.h"
#include "editing/intersectioneditor.h"
#include "editing/undolist.h"
#include "editing/undooperations.h"
#include "files/diagramfiles.h"
#include "gps/kinematicrun.h"
#include "gps/triplogcollection.h"
#include "model/document.h"
#include "model/network.h"
#include "model/offsets.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace wl {
namespace {

using test::KinematicArtery;
using test::KinematicRun;

// Answers with preset averages and counts what was asked.
struct PresetDialogs : EditorDialogs {
  // Zero is the answer that counts as Cancel, so a fresh PresetDialogs cancels each trip-log
  // request until a test sets a value.
  double offset = 0, speed = 0, distance = 0;
  int asked = 0;
  int ShowMovementParameters(MovementParameters&) override { return Cancel; }
  int ShowLaneGroupParameters(LaneGroupParameters&) override { return Cancel; }
  bool ChooseVolumeFileToRead(QString&) override { return false; }
  bool ChooseVolumeFileToSave(QString&) override { return false; }
  // The comma operator counts the request first and then returns the preset. The link and the
  // direction are ignored, so both directions get the same answer.
  double ChooseTripLogOffset(IntersectionLink*, int) override { return ++asked, offset; }
  double ChooseTripLogSpeed(IntersectionLink*, int) override { return ++asked, speed; }
  double ChooseTripLogDistance(IntersectionLink*) override { return ++asked, distance; }
};

class EditorTripLogTest : public test::DocumentTest {
protected:
  void SetUp() override {
    test::DocumentTest::SetUp();
    // The expected offset in the averages test divides by this 90, so the two values must change
    // together.
    NetworkTimingPlans()[0].CycleLength = 90.0f;
    artery = std::make_unique<KinematicArtery>();
  }
  // The artery goes before the base fixture tears down the document it was built in.
  void TearDown() override {
    artery.reset();
    test::DocumentTest::TearDown();
  }
  // Adds one sampled run along the artery and ticks it through the pointer that Add returns. Both
  // tests call it before they open the editor whose buttons should ask.
  void addRun() {
    TripLogs().Add(KinematicRun(-300, 0, 30).cruiseFeet(5100).sample(artery->Frame, 1.0, 45500.25, 45500.25))->Checked =
        true;
  }
  // Each call replaces the previous editor, so a reference from an earlier call is dead once the
  // next one returns. The tests take a new reference for this reason.
  IntersectionEditor& open(IntersectionLink* node) {
    editor = std::make_unique<IntersectionEditor>();
    editor->LoadIntersection(node, artery->Diagram);
    return *editor;
  }
  std::unique_ptr<KinematicArtery> artery;
  std::unique_ptr<IntersectionEditor> editor;
};

TEST_F(EditorTripLogTest, ButtonsAskOnlyWhenTheLinkWasMeasured) {
  PresetDialogs dialogs;
  dialogs.offset = dialogs.speed = dialogs.distance = 10;
  IntersectionEditor& e = open(artery->Nodes[2]);
  EXPECT_FALSE(e.view().TripLogButtonsEnabled) << "no trip logs: the distance is checked against the coordinates";
  e.OffsetTripLogBtnClick(0, dialogs);
  e.SpeedTripLogBtnClick(0, dialogs);
  e.GetDistanceFromTripLogsBtnClick(dialogs);
  EXPECT_EQ(dialogs.asked, 0) << "no trip logs";
  addRun();
  EXPECT_TRUE(open(artery->Nodes[2]).view().TripLogButtonsEnabled);
  // The run is loaded by now, so a count that stays at zero here comes from the absent neighbour
  // and not from absent logs.
  IntersectionEditor& first = open(artery->Nodes[0]);
  first.OffsetTripLogBtnClick(0, dialogs);
  EXPECT_EQ(dialogs.asked, 0) << "the first intersection has no upstream neighbour eastward";
  first.SpeedTripLogBtnClick(1, dialogs);
  EXPECT_EQ(dialogs.asked, 0) << "nor a downstream one westward";
}

TEST_F(EditorTripLogTest, AveragesAreAppliedAndUndoneAsOneStep) {
  // The recorder writes into this list, and both are installed before the first edit, so that the
  // count at the end covers everything the editor applied.
  TUndoList list;
  UndoListRecorder recorder{&list};
  installDocumentUndoList(&list);
  installUndoRecorder(&recorder);
  addRun();
  IntersectionLink* node = artery->Nodes[2];
  IntersectionLink* upstream = artery->Nodes[1];
  // Set before the snapshot, so Undo has to bring back 10 and not the fixture's default. The same
  // 10 is the starting term of the expected offset.
  node->Parameters().Timing(CurrentPlanIndex())->Offset = 10;
  // The whole document is compared as bytes, so a change to a field that no other check reads
  // would still show up.
  const QByteArray before = StoreDiagramStream(nullptr);
  PresetDialogs dialogs;

  // Cancel: nothing changes.
  IntersectionEditor& e = open(node);
  e.OffsetTripLogBtnClick(0, dialogs);
  e.SpeedTripLogBtnClick(0, dialogs);
  e.GetDistanceFromTripLogsBtnClick(dialogs);
  EXPECT_EQ(dialogs.asked, 3);
  // Accepts either of two outcomes: the editor reports no pending changes, or it reports some and
  // applying them leaves the bytes as they were. The short circuit runs Apply only in the second
  // case.
  EXPECT_FALSE(e.HasPendingChanges() && e.ApplyBtnClick() && StoreDiagramStream(nullptr) != before);
  EXPECT_EQ(StoreDiagramStream(nullptr), before);

  dialogs.offset = 34.1;
  dialogs.speed = 27.5;
  dialogs.distance = 1490;
  IntersectionEditor& f = open(node);
  const ArterialParmRecord& arterial = artery->Diagram->ArterialParms();
  // Both are references into the document, so the checks after Apply read the new values through
  // them. The band starts below are copied into doubles first and stay as they were before the
  // change.
  const IntersectionTimingRecord& ut = *upstream->Parameters().Timing(CurrentPlanIndex());
  const IntersectionTimingRecord& nt = *node->Parameters().Timing(CurrentPlanIndex());
  const double h = ThroughBandStartSeconds(arterial, upstream->Parameters().Record, ut, 0, 90);
  const double l = ThroughBandStartSeconds(arterial, node->Parameters().Record, nt, 0, 90);
  // The offset is a percentage of the cycle, and one second of 90 is 100/90 percent. The 34.1
  // seconds alone add 37.9, so with equal band starts the result would be 47.9. WrapPercent brings
  // a sum outside the cycle back into range, as the editor's value must be.
  double expected = 10 + (h - l + 34.1) * 100 / 90;
  WrapPercent(expected);
  f.OffsetTripLogBtnClick(0, dialogs);
  f.SpeedTripLogBtnClick(0, dialogs);
  f.GetDistanceFromTripLogsBtnClick(dialogs);
  test::ScriptedPrompts prompts;
  prompts.answer(PbNo);  // only this intersection's design speed
  ASSERT_TRUE(f.ApplyBtnClick());
  // The design speed is the one change that asks. The offset and the distance are applied without
  // a prompt.
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_TRUE(prompts.requests()[0].text.contains(QStringLiteral("design speed to 27.5 mph")));
  EXPECT_NEAR(nt.Offset, expected, 0.01);
  EXPECT_NEAR(nt.Approaches[0].DesignSpeed, 27.5, 0.05);
  EXPECT_NEAR(node->Parameters().Record.Distance, 1490, 0.5);
  EXPECT_EQ(list.Count(), 1);
  list.Undo();
  EXPECT_EQ(StoreDiagramStream(nullptr), before);
  installUndoRecorder(nullptr);
  installDocumentUndoList(nullptr);
}

// The positions dialog as the editor's GPS button opens it: the answers in
// order, and the intersections it was shown for.
struct PositionsDialogs : PresetDialogs {
  // Used from the front, one answer for each showing.
  std::vector<int> answers;
  std::vector<IntersectionLink*> shown;
  int ShowGPSPositions(TDiagramForm*, IntersectionLink* node, const QString&, bool& checkDistances) override {
    shown.push_back(node);
    checkDistances = false;
    // Once the answers run out the dialog cancels, which ends the editor's reopening and keeps a
    // wrong loop from running forever.
    const int answer = answers.empty() ? Cancel : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return answer;
  }
};

TEST_F(EditorTripLogTest, PositionsDialogReopensForTheNeighbourOnNextAndPrevious) {
  IntersectionLink* const* n = artery->Nodes.data();
  PositionsDialogs dialogs;
  // Next leads from n[0] to n[1] and then n[2], Previous leads back to n[1], and OK ends there:
  // four answers for four showings.
  dialogs.answers = {EditorDialogs::Next, EditorDialogs::Next, EditorDialogs::Previous, EditorDialogs::OK};
  IntersectionEditor& e = open(n[0]);
  e.GPSPositionBtnClick(dialogs);
  EXPECT_EQ(dialogs.shown, (std::vector<IntersectionLink*>{n[0], n[1], n[2], n[1]}));
  // The editor itself has moved along with the dialog, so the next click starts from n[1].
  EXPECT_EQ(e.node(), n[1]);

  dialogs.shown.clear();
  dialogs.answers = {EditorDialogs::Cancel};
  e.GPSPositionBtnClick(dialogs);
  EXPECT_EQ(dialogs.shown, (std::vector<IntersectionLink*>{n[1]}));
  EXPECT_EQ(e.node(), n[1]);

  // Next at the last intersection: shown once, nowhere to go.
  IntersectionEditor& last = open(artery->Nodes.back());
  dialogs.shown.clear();
  // The OK should stay unused. If Next reopened the dialog, it would be taken and two showings
  // recorded.
  dialogs.answers = {EditorDialogs::Next, EditorDialogs::OK};
  last.GPSPositionBtnClick(dialogs);
  EXPECT_EQ(dialogs.shown.size(), 1u);
}

}  // namespace
}  // namespace wl
