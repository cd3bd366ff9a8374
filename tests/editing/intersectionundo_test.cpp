// The intersection-level undo operations: run the command the way its
// window does, undo, and compare the whole document stream.
#include "../files/richdocument.h"
#include "editing/intersectionundo.h"
#include "editing/undo_snapshots.h"
#include "files/diagramfiles.h"
#include "model/linked.h"
#include "model/undohooks.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace wl::test {
namespace {

QByteArray Serialise() {
  CurrentDiagramWindow = nullptr;
  return StoreDiagramStream(nullptr);
}

IntersectionLink* At(int arterial, int intersection) { return IntersectionAt(ArterialFrameAt(arterial), intersection); }

IntersectionTimingRecord& Current(IntersectionLink* node) { return *node->Parameters().Timing(CurrentPlanIndex()); }

class IntersectionUndo : public ::testing::Test {
protected:
  void SetUp() override {
    ResetWholeDocument();
    installUndoRecorder(&recorder);
  }
  void TearDown() override {
    installUndoRecorder(nullptr);
    list.Clear();
    ResetWholeDocument();
  }
  // Builds the document, runs the command (which pushes one step), checks
  // that it changed something, undoes, and compares.
  void ExpectUndoRestores(const std::function<void()>& build, const std::function<void()>& command,
                          const QString& description) {
    list.Clear();
    build();
    DiagramSaved = true;
    const QByteArray before = Serialise();
    command();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.LastOperation()->Description(), description);
    EXPECT_NE(Serialise(), before);
    list.Undo();
    const QByteArray after = Serialise();
    EXPECT_TRUE(after == before) << qPrintable(FirstDifference(before, after));
    EXPECT_TRUE(DiagramSaved);
  }
  TUndoList list;
  DocumentUndoRecorder recorder{list};
};

// ---- Offsets ----------------------------------------------------------------------

// What a drag or an arrow key does: record, then shift the node and its
// linked copies.
void ShiftOffset(int arterial, int intersection, double seconds) {
  TDiagramForm* w = ArterialFrameAt(arterial);
  IntersectionLink* n = At(arterial, intersection);
  undoRecorder().OffsetShift(w, n);
  ShiftLinkedOffsets(n, w, true, seconds);
}

TEST_F(IntersectionUndo, OffsetShiftIsUndoneWithItsLinkedCopies) {
  const auto rich = [] { BuildRichDocument(3, 4, 2); };
  struct Case {
    const char* name;
    int arterial, intersection;
    double seconds;
  } cases[] = {
      {"linked Everything to the next arterial", 1, 2, 7.5},
      {"linked Offsets Only", 1, 3, -12.25},
      {"linked All Timings to the third arterial", 1, 1, 31.0},
      {"a copy reached through two rings", 2, 1, 3.3},
      {"not linked", 2, 4, 9.0},
      {"across the zero offset", 1, 2, 93.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectUndoRestores(rich, [&] { ShiftOffset(c.arterial, c.intersection, c.seconds); },
                       QStringLiteral("Offset Shift"));
  }
}

TEST_F(IntersectionUndo, OffsetShiftAcrossZeroMovesACopyOfAnotherCycleBack) {
  // Offsets-only copies may run another adjusted cycle: moving such a copy
  // back by the node's offset difference (+90 % of the cycle here, where the
  // drag moved -10 %) would leave it elsewhere on its own longer cycle.
  BuildRichDocument(3, 4, 2);
  IntersectionLink* node = At(1, 3);
  IntersectionLink* copy = At(2, 2);
  Current(node).AdjustedCycle = 0;
  Current(node).Offset = 95.0f;
  Current(copy).AdjustedCycle = 2;  // twice the cycle
  Current(copy).Offset = 10.0f;
  const float copyBefore = Current(copy).Offset;
  const double cycle = CurrentPlan().CycleLength;
  ShiftOffset(1, 3, 0.1 * cycle);
  EXPECT_NEAR(Current(node).Offset, 5.0, 1e-3);
  EXPECT_NEAR(Current(copy).Offset, 15.0, 1e-3);
  list.Undo();
  EXPECT_EQ(Current(node).Offset, 95.0f);
  EXPECT_EQ(Current(copy).Offset, copyBefore);
}

TEST_F(IntersectionUndo, OffsetUndoWithoutItsIntersectionDoesNothing) {
  BuildRichDocument(2, 3, 1, false);
  TUndoOffset gone(ArterialFrameAt(2), At(2, 4));
  TUndoOffset kept(ArterialFrameAt(1), At(1, 1));
  FreeIntersectionList(ArterialFrameAt(2));
  Current(At(1, 1)).Offset = 42.0f;
  EXPECT_FALSE(gone.Undo());
  EXPECT_TRUE(kept.Undo());
  EXPECT_NE(Current(At(1, 1)).Offset, 42.0f);
}

}  // namespace
}  // namespace wl::test
