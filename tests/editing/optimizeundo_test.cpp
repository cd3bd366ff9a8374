// Optimising, fine tuning and the overall offset shift each come back whole
// with one Undo: the document's bytes before and after, and its saved flag.
#include "parametersfixture.h"
#include "model/linking.h"
#include "model/lists.h"
#include "model/optimize.h"

#include <cmath>

using namespace wl;
using namespace wl::test;

namespace {

// Runs commands that rewrite offsets on the fixture's two arterials, undoes once and compares the
// document with a copy taken just before the command. SetUp gives plan 0 varied offsets and
// left-turn phasings to start from, and links an intersection of one arterial to one of the other.
// The tests rely on SetUp leaving the list empty and the document marked as saved, because they
// check the list and the saved flag afterwards.
class OptimizeUndoTest : public ParametersTest {
protected:
  void SetUp() override {
    ParametersTest::SetUp();
    // Offsets and left turns that the optimiser will change, and a copy
    // linked across into the other arterial that moves with its offset.
    int i = 0;
    ForEachIntersection([&i](TDiagramForm*, IntersectionLink* n) {
      IntersectionTimingRecord& t = *n->Parameters().Timing(0);
      // With i from 0 to 5 this gives 0, 29, 58, 87, 16 and 45, all below the full cycle of 100.
      t.Offset = float((i * 29) % 100);
      t.Approaches[0].LeftTurnPhasing = (i % 2) ? LTPLag : LTPLead;
      ++i;
    });
    LinkIntersections(north, north->FFirstIntersection->Next, east, east->FFirstIntersection->Next, LKOffsetsOnly);
    // Clearing comes after the linking, so that a step count of 1 later belongs to the tested
    // command alone.
    list.Clear();
    SetDocumentSavedState(true, true);
    list.SetUnchangedAtStart(true);
  }
  OptimizeOptions optionsFor(TDiagramForm* w, bool scan, bool phases) {
    OptimizeOptions o = StoredOptimizeOptions(*w);
    o.ForwardWeight = 0.3;
    o.OptimizePhaseSequences = phases;
    o.FindCycleLength = scan;
    // The range lies around the fixture's cycle of 80 s, so a scan may move it either way.
    o.LowCycle = 70;
    o.HighCycle = 90;
    return o;
  }
  ScriptedPrompts prompts;
};

TEST_F(OptimizeUndoTest, OptimizeWithoutAndWithTheCycleScanUndoesToTheSameBytes) {
  for (bool heldCrossSplits : {false, true})
    for (bool scan : {false, true}) {
      ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
        // Set before the copy is taken, so the flags belong to the state Undo has to return to.
        for (int k : {2, 3}) n->Parameters().Timing(0)->Approaches[k].Splits[MVThrough].Held = heldCrossSplits;
      });
      const QByteArray before = documentBytes();
      const float cycle = CurrentPlan().CycleLength;
      TOffsetOptimizer(*north).RunOptimization(optionsFor(north, scan, true));
      // Without a real change, the comparison after Undo would pass even if Undo did nothing.
      EXPECT_NE(documentBytes(), before) << scan;
      EXPECT_FALSE(DiagramSaved());
      ASSERT_EQ(list.Count(), 1);
      EXPECT_EQ(list.UndoCaption(), QStringLiteral("&Undo Optimization"));
      list.Undo();
      EXPECT_EQ(documentBytes(), before) << "scan " << scan << " held " << heldCrossSplits;
      EXPECT_FLOAT_EQ(CurrentPlan().CycleLength, cycle);
      EXPECT_TRUE(DiagramSaved());
      list.Clear();
      SetDocumentSavedState(true, true);
      list.SetUnchangedAtStart(true);
    }
}

TEST_F(OptimizeUndoTest, FineTuneUndoesToTheSameBytes) {
  const QByteArray before = documentBytes();
  RefineOffsets(*east);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.UndoCaption(), QStringLiteral("&Undo Fine Tuning"));
  list.Undo();
  EXPECT_EQ(documentBytes(), before);
  EXPECT_TRUE(DiagramSaved());
}

TEST_F(OptimizeUndoTest, OffsetShiftUndoesWithinRounding) {
  std::vector<float> before;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) { before.push_back(n->Parameters().Timing(0)->Offset); });
  ASSERT_TRUE(ShiftOffsetsForTransition());
  EXPECT_EQ(list.UndoCaption(), QStringLiteral("&Undo Overall Offset Shift"));
  list.Undo();
  size_t i = 0;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    const double diff = std::fabs(double(n->Parameters().Timing(0)->Offset) - before[i++]);
    // Offsets wrap at 100: 99.9995 against 0 differs by 99.9995 one way and by 0.0005 the other,
    // and the shorter way counts.
    EXPECT_LT(std::min(diff, 100 - diff), 1e-3);
  });
  EXPECT_TRUE(DiagramSaved());
}

}  // namespace
