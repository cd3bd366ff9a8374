// The intersection-level undo operations: run the command the way its
// window does, undo, and compare the whole document stream.
#include "../files/richdocument.h"
#include "editing/intersectionundo.h"
#include "editing/undo_snapshots.h"
#include "files/diagramfiles.h"
#include "model/downstream.h"
#include "model/linked.h"
#include "model/offsets.h"
#include "model/timingplans.h"
#include "model/undohooks.h"
#include "support/testsupport.h"
#include "model/document.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace wl::test {
namespace {

// Clears the current window before storing, so each snapshot is taken from the same state whatever
// window a command left current. Comparisons before and after an undo rest on this.
QByteArray Serialise() {
  CurrentDiagramWindow() = nullptr;
  return StoreDiagramStream(nullptr);
}

IntersectionLink* At(int arterial, int intersection) { return IntersectionAt(ArterialFrameAt(arterial), intersection); }

// Gives a reference into the node's timing record of the plan that is current at the moment of the
// call, so tests can write through it. After a change of plan the same call reaches another
// record.
IntersectionTimingRecord& Current(IntersectionLink* node) { return *node->Parameters().Timing(CurrentPlanIndex()); }

// Each test gets an empty document and its own undo list. The recorder is what undoRecorder()
// hands to code such as ShiftOffset, so the steps recorded there land in this list.
class IntersectionUndo : public ::testing::Test {
protected:
  void SetUp() override {
    ResetWholeDocument();
    installUndoRecorder(&recorder);
  }
  void TearDown() override {
    // The recorder goes first and the list is emptied next, so the final reset runs with no
    // recorder installed and no steps left that refer to the old document.
    installUndoRecorder(nullptr);
    list.Clear();
    ResetWholeDocument();
  }
  // Builds the document, runs the command (which pushes one step), checks
  // that it changed something, undoes, and compares.
  void ExpectUndoRestores(const std::function<void()>& build, const std::function<void()>& command,
                          const QString& description) {
    // Drops the steps of an earlier case, so that the count of one below speaks for this command
    // alone.
    list.Clear();
    build();
    // Set after the build, which may have changed the flag, so the last check can demand that
    // undoing returns the document to its saved state.
    CurrentDocument().DiagramSaved = true;
    const QByteArray before = Serialise();
    command();
    // A failed assertion leaves only this helper: a caller looping over cases goes on with the
    // next one. It also keeps the lines below from asking an empty list for its last operation.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.LastOperation()->Description(), description);
    // Without this a command that did nothing would pass, since the undo would have nothing to
    // restore.
    EXPECT_NE(Serialise(), before);
    list.Undo();
    const QByteArray after = Serialise();
    // Compared as a bool, so a failure prints the first difference instead of two whole streams.
    EXPECT_TRUE(after == before) << qPrintable(FirstDifference(before, after));
    EXPECT_TRUE(DiagramSaved());
  }
  TUndoList list;
  // Declared after the list because it holds a pointer to it: members are built in this order and
  // destroyed in reverse, so the list outlives the recorder.
  DocumentUndoRecorder recorder{&list};
};

// ---- Offsets ----------------------------------------------------------------------

// What a drag or an arrow key does: record, then shift the node and its
// linked copies.
void ShiftOffset(int arterial, int intersection, double seconds) {
  TDiagramForm* w = ArterialFrameAt(arterial);
  IntersectionLink* n = At(arterial, intersection);
  // Must come before the shift: the step has to see the offsets as they were, both the node's and
  // those of its linked copies.
  undoRecorder().OffsetShift(w, n);
  ShiftLinkedOffsets(n, w, true, seconds);
}

TEST_F(IntersectionUndo, OffsetShiftIsUndoneWithItsLinkedCopies) {
  const auto rich = [] { BuildRichDocument(3, 4, 2); };
  // The arterial and intersection are numbers as At() takes them. Seconds may be negative for a
  // shift backwards, and the last case is large enough to carry the offset past the end of the
  // cycle.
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
    ExpectUndoRestores(
        rich, [&] { ShiftOffset(c.arterial, c.intersection, c.seconds); }, QStringLiteral("Offset Shift"));
  }
}

TEST_F(IntersectionUndo, OffsetShiftAcrossZeroMovesACopyOfAnotherCycleBack) {
  // Offsets-only copies may run another adjusted cycle: moving such a copy
  // back by the node's offset difference (+90 % of the cycle here, where the
  // drag moved -10 %) would leave it elsewhere on its own longer cycle.
  BuildRichDocument(3, 4, 2);
  // Offsets are in percent of each node's own cycle. The node goes from 95 by +10 to 105, which
  // wraps to 5. The copy's cycle is twice as long, so the same seconds are only 5 % there: 10
  // becomes 15. Turning the node's way back of +90 into 45 % for the copy would give 60 instead of
  // 10.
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
  // The shift is checked within a tolerance, but the undo must give exactly the earlier floats,
  // which shifting back by arithmetic might miss.
  EXPECT_EQ(Current(node).Offset, 95.0f);
  EXPECT_EQ(Current(copy).Offset, copyBefore);
}

TEST_F(IntersectionUndo, OffsetUndoWithoutItsIntersectionDoesNothing) {
  BuildRichDocument(2, 3, 1, false);
  // Both steps are built directly instead of being added to the list, so the result of Undo()
  // itself can be read. They take their values here, before anything changes.
  TUndoOffset gone(ArterialFrameAt(2), At(2, 4));
  TUndoOffset kept(ArterialFrameAt(1), At(1, 1));
  // Frees the nodes of the second arterial while a step for one of them still exists. That step
  // has to notice that its intersection is gone and return false.
  FreeIntersectionList(ArterialFrameAt(2));
  Current(At(1, 1)).Offset = 42.0f;
  EXPECT_FALSE(gone.Undo());
  EXPECT_TRUE(kept.Undo());
  EXPECT_NE(Current(At(1, 1)).Offset, 42.0f);
}

// ---- The other operations ----------------------------------------------------------

// A rich document whose linked copies agree and whose band offsets and
// widths are the ones the timings give, as an edited document has them.
void ConsistentDocument() {
  // Commands synchronise the linked copies after their change. Starting from a settled document
  // keeps that from altering values the command has nothing to do with, which the undo would then
  // not give back.
  BuildRichDocument(3, 4, 2);
  for (int p = 0; p < int(NetworkTimingPlans().size()); ++p) ResetBandsOfPlan(p);
  // A node visited early can be changed again by a copy visited later, so one pass may not settle
  // everything. The fixed point test below checks that two are enough for this document.
  for (int pass = 0; pass < 2; ++pass)
    ForEachIntersection([](TDiagramForm* w, IntersectionLink* n) { SyncLinkedCopies(w, n); });
}

// What the commands that change one of the node's timing choices do after
// changing it: default band widths (cycle) or offsets (the others) of the
// current plan, then the linked copies.
void Refresh(TDiagramForm* w, IntersectionLink* n, bool widths) {
  // Only the current plan is recomputed, once for each of the two directions.
  const int p = CurrentPlanIndex();
  for (int d = 0; d < 2; ++d) {
    IntersectionTimingRecord& t = Current(n);
    if (widths)
      RecomputeBandWidths(w->ArterialParms(), n->Parameters().Record, t, d, PlanCycleLength(p));
    else
      RecomputeBandOffsets(w->ArterialParms(), n->Parameters().Record, t, d, PlanCycleLength(p));
  }
  // Last, so that the copies receive the recomputed bands and not the old ones.
  SyncLinkedCopies(w, n);
}

// The editor's downstream offers: push, give every intersection downstream
// the value, synchronise each.
template <typename Operation, typename Change>
void CarryDownstream(int arterial, int intersection, int direction, Change change) {
  // Direction 0 walks along Next and direction 1 along Previous. The starting node is where the
  // value comes from, so the walk begins at its neighbour and the node itself is not changed.
  TDiagramForm* w = ArterialFrameAt(arterial);
  IntersectionLink* node = At(arterial, intersection);
  // The step is made before the loop, while the nodes downstream still hold their old values.
  DocumentUndoList()->Add(std::make_unique<Operation>(w, direction, node));
  for (IntersectionLink* n = direction == 0 ? node->Next : node->Previous; n;
       n = direction == 0 ? n->Next : n->Previous) {
    change(n);
    SyncLinkedCopies(w, n);
  }
}

ApproachTimingRecord& CurrentApproach(IntersectionLink* n, int a) { return Current(n).Approaches[a]; }

// Guards the ground the next test stands on: if one more round of synchronising changed the
// document, its byte comparisons could fail for reasons unrelated to the undo.
TEST_F(IntersectionUndo, ConsistentDocumentIsAFixedPointOfSynchronising) {
  ConsistentDocument();
  const QByteArray once = Serialise();
  ForEachIntersection([](TDiagramForm* w, IntersectionLink* n) { SyncLinkedCopies(w, n); });
  EXPECT_TRUE(Serialise() == once);
}

TEST_F(IntersectionUndo, EveryOperationGivesTheDocumentBackByteForByte) {
  // The commands below reach the list through DocumentUndoList(), so the fixture's list has to
  // stand behind it.
  installDocumentUndoList(&list);
  ScriptedPrompts prompts;
  struct Case {
    const char* name;
    // Runs inside the build, before the first snapshot. What it sets therefore belongs to the
    // state the undo must give back. Null where the rich document will do as it is.
    std::function<void()> prepare;  // part of the document before the command
    std::function<void()> command;
    QString description;
  } cases[] = {
      {"geographic coordinates given to a node whose linked copy has none",
       [] {
         // Both ends of the link are emptied, so the synchronising in the command gives the copy
         // its first measurement and the undo has to take it away from both.
         At(1, 2)->Parameters().Measurements.clear();
         At(2, 1)->Parameters().Measurements.clear();
       },
       [] {
         TDiagramForm* w = ArterialFrameAt(1);
         IntersectionLink* n = At(1, 2);
         DocumentUndoList()->Add(std::make_unique<TUndoEditIntersectionGPSPosition>(w, n));
         GPSPositionMeasurement m{};
         m.Name.assign(QStringLiteral("walked"));
         m.Latitude = 0.71;
         m.Longitude = -1.2;
         m.Height = 12;
         n->Parameters().Measurements.push_back(m);
         // The layout position changes along with the measurements, so the step has to cover both.
         n->Parameters().Record.LayoutX = 77;
         SyncLinkedCopies(w, n);
       },
       QStringLiteral("Geographic Coordinates Change")},
      {"rename", nullptr,
       [] {
         DocumentUndoList()->Add(std::make_unique<TUndoRenameIntersection>(ArterialFrameAt(2), At(2, 3)));
         At(2, 3)->Parameters().Record.Name.assign(QStringLiteral("Elm Street"));
       },
       QStringLiteral("Intersection Rename")},
      {"phase sequence of a linked intersection", nullptr,
       [] {
         TDiagramForm* w = ArterialFrameAt(1);
         IntersectionLink* n = At(1, 2);
         // The step is built with direction 1, yet the phasing of approach 0 changes as well and
         // the offsets are recomputed for both directions. All of it must come back.
         DocumentUndoList()->Add(std::make_unique<TUndoPhaseSequence>(w, 1, n));
         CurrentApproach(n, 1).LeftTurnPhasing = LTPLag;
         CurrentApproach(n, 0).LeftTurnPhasing = LTPLead;
         Refresh(w, n, false);
       },
       QStringLiteral("Phase Sequence Change")},
      {"cycle multiplier of a linked intersection", nullptr,
       [] {
         TDiagramForm* w = ArterialFrameAt(1);
         IntersectionLink* n = At(1, 1);
         DocumentUndoList()->Add(std::make_unique<TUndoCycleLength>(w, n));
         // Chosen so that the value changes whatever it was: 1 becomes 2, anything else becomes 1.
         Current(n).AdjustedCycle = Current(n).AdjustedCycle == 1 ? 2 : 1;
         Refresh(w, n, true);
       },
       QStringLiteral("Cycle Length Change")},
      {"offset reference point", nullptr,
       [] {
         TDiagramForm* w = ArterialFrameAt(1);
         IntersectionLink* n = At(1, 2);
         DocumentUndoList()->Add(std::make_unique<TUndoOffsetReference>(w, n));
         n->Parameters().Record.OffsetReferencePoint = ORPArterialPhaseYellow;
         Refresh(w, n, false);
       },
       QStringLiteral("Offset Reference Point Change")},
      {"band action", nullptr,
       [] {
         DocumentUndoList()->Add(std::make_unique<TUndoBandAction>(ArterialFrameAt(3), 1, At(3, 2)));
         Current(At(3, 2)).Directions[1].Bands[0].Action = BAClipAndStart;
       },
       QStringLiteral("Band Action Change")},
      {"design speed downstream, forward", nullptr,
       [] {
         CarryDownstream<TUndoDownstreamSpeedAction>(
             1, 1, 0, [](IntersectionLink* n) { CurrentApproach(n, 0).DesignSpeed = 27; });
       },
       QStringLiteral("Downstream Speed Change")},
      {"posted speed downstream, reverse", nullptr,
       [] {
         // In direction 1 from the fourth intersection the walk reaches the third, second and
         // first.
         CarryDownstream<TUndoDownstreamSpeedAction>(
             2, 4, 1, [](IntersectionLink* n) { CurrentApproach(n, 1).PostedSpeed = 25; });
       },
       QStringLiteral("Downstream Speed Change")},
      {"through lanes and the saturation flows they give", nullptr,
       [] {
         CarryDownstream<TUndoDownstreamLanesAction>(1, 1, 0, [](IntersectionLink* n) {
           ApproachRecord& a = n->Parameters().Record.Approaches[0];
           // Two fields change for each node: with an ideal flow of 1900, three lanes give 5700.
           // Restoring the lanes alone would leave the saturation flow wrong.
           a.LaneGroups[0].Lanes = 3;
           a.DownstreamSaturationFlow = uint16_t(a.LaneGroups[0].IdealSaturationFlow * 3);
         });
       },
       QStringLiteral("Downstream Lanes Change")},
      {"downstream saturation flows", nullptr,
       [] {
         CarryDownstream<TUndoDownstreamDownStreamCapacityAction>(2, 5, 1, [](IntersectionLink* n) {
           n->Parameters().Record.Approaches[1].DownstreamSaturationFlow = 3333;
         });
       },
       QStringLiteral("Downstream Saturation Flows Change")},
      {"through volumes", nullptr,
       [] {
         CarryDownstream<TUndoDownstreamVolumesAction>(
             1, 2, 0, [](IntersectionLink* n) { CurrentApproach(n, 0).Volumes[0].Volume = 777; });
       },
       QStringLiteral("Downstream Volumes Change")},
      {"band actions offered downstream", [] { Current(At(1, 1)).Directions[0].Bands[0].Action = BAClip; },
       [] { OfferBandActionDownstream(ArterialFrameAt(1), At(1, 1), 0); },
       QStringLiteral("Downstream Band Action Change")},
      {"queue lane groups offered downstream", [] { At(2, 5)->Parameters().Record.Approaches[1].QueueLaneGroup = 1; },
       [] { OfferQueueGroupDownstream(ArterialFrameAt(2), At(2, 5), 1); }, QStringLiteral("Queue Lane Group Change")},
      {"network drag", nullptr,
       [] {
         DocumentUndoList()->Add(std::make_unique<TUndoNetworkMove>(ArterialFrameAt(1), At(1, 3)));
         At(1, 3)->Parameters().Record.LayoutX += 150;
         At(1, 3)->Parameters().Record.LayoutY -= 20;
       },
       QStringLiteral("Network Drag")},
      {"coordinates estimated from the layout", nullptr,
       [] {
         // No step is added here: the function has to push its own, or the count of one in the
         // helper fails.
         EstimateGeoFromLayout({ArterialFrameAt(1), At(1, 1), 0.7, -1.3, 150});
       },
       QStringLiteral("Extrapolate Geographic Coordinates")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so an answer one command did not use cannot be taken by the next. The
    // Yes is for commands that ask before they carry a value downstream.
    prompts.clear();
    prompts.answers({PbYes});
    ExpectUndoRestores(
        [&] {
          ConsistentDocument();
          if (c.prepare) c.prepare();
        },
        c.command, c.description);
  }
  // The list is a member of the fixture and dies with it, so it must not stay installed.
  installDocumentUndoList(nullptr);
}

TEST_F(IntersectionUndo, NetworkDragPutsLinkedNodesBackWithTheirHandlesTurned) {
  ResetWholeDocument();
  TDiagramForm* north = CreateArterialFrame(false, false);
  TDiagramForm* south = CreateArterialFrame(false, false);
  TDiagramForm* east = CreateArterialFrame(false, false);
  for (TDiagramForm* w : {north, south, east})
    for (int i = 1; i <= 3; ++i) InsertIntersection(w, i, false);
  // The three values make the south arterial run opposite to the north one and the east arterial
  // cross it, which decides below what happens to the curve handles.
  north->ArterialParms().Orientation = 4;
  south->ArterialParms().Orientation = 5;
  east->ArterialParms().Orientation = 6;
  IntersectionLink* n = IntersectionAt(north, 2);
  IntersectionLink* s = IntersectionAt(south, 2);
  IntersectionLink* e = IntersectionAt(east, 2);
  LinkForFixture(n, s, LKEverything);
  LinkForFixture(n, e, LKEverything);
  // Set on this node only, and after linking. If the other two show 10 and 20 after the undo, they
  // got them from this node's saved position.
  n->Parameters().Record.LayoutX = 10;
  n->Parameters().Record.LayoutY = 20;
  SetCurveHandles(n->Parameters().Record, CurveHandles{1, 2, 3, 4});

  list.Add(std::make_unique<TUndoNetworkMove>(north, n));
  for (IntersectionLink* x : {n, s, e}) {  // the drag moved the whole ring
    x->Parameters().Record.LayoutX = 500;
    x->Parameters().Record.LayoutY = 600;
    SetCurveHandles(x->Parameters().Record, CurveHandles{9, 9, 9, 9});
  }
  list.Undo();
  for (IntersectionLink* x : {n, s, e}) {
    EXPECT_EQ(x->Parameters().Record.LayoutX, 10.0f);
    EXPECT_EQ(x->Parameters().Record.LayoutY, 20.0f);
  }
  // The handles are two pairs. The node gets its own back, the opposite arterial gets the pairs
  // exchanged, so 1, 2, 3, 4 reads 3, 4, 1, 2, and the crossing one keeps the 9s the drag left.
  EXPECT_EQ(GetCurveHandles(n->Parameters().Record), (CurveHandles{1, 2, 3, 4}));
  EXPECT_EQ(GetCurveHandles(s->Parameters().Record), (CurveHandles{3, 4, 1, 2}));  // runs the other way
  EXPECT_EQ(GetCurveHandles(e->Parameters().Record), (CurveHandles{9, 9, 9, 9}));  // crosses: its own handles
}

TEST_F(IntersectionUndo, DownstreamOperationsWriteBackWhatStillExists) {
  ConsistentDocument();
  TDiagramForm* w = ArterialFrameAt(2);
  // From the last intersection forward nothing lies downstream.
  {
    // Starting at the last node, the step has nothing to save. Its undo still counts as done and
    // returns true, but must not touch the speeds set to 12 on the next line.
    TUndoDownstreamSpeedAction none(w, 0, w->FLastIntersection);
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) CurrentApproach(n, 0).DesignSpeed = 12;
    const QByteArray changed = Serialise();
    EXPECT_TRUE(none.Undo());
    EXPECT_TRUE(Serialise() == changed);
  }
  // Volumes saved for the four intersections after the first; the last one
  // is deleted before the undo: the three left get theirs back.
  std::vector<int> saved;
  for (IntersectionLink* n = w->FFirstIntersection->Next; n; n = n->Next)
    saved.push_back(CurrentApproach(n, 0).Volumes[0].Volume);
  // Built between collecting the volumes and overwriting them with 1, so the step and the vector
  // hold the same old values.
  TUndoDownstreamVolumesAction volumes(w, 0, w->FFirstIntersection);
  for (IntersectionLink* n = w->FFirstIntersection->Next; n; n = n->Next) CurrentApproach(n, 0).Volumes[0].Volume = 1;
  ScriptedPrompts prompts;
  ASSERT_TRUE(DeleteIntersection(w, w->FLastIntersection, false));
  EXPECT_TRUE(volumes.Undo());
  std::vector<int> restored;
  for (IntersectionLink* n = w->FFirstIntersection->Next; n; n = n->Next)
    restored.push_back(CurrentApproach(n, 0).Volumes[0].Volume);
  // Drops the volume of the deleted node, which was last in the walk, so the rest can be compared
  // in order.
  saved.pop_back();
  EXPECT_EQ(restored, saved);

  // Gone diagram or intersection: nothing, false.
  TUndoQueueLaneGroup queue(w, 0, IntersectionAt(w, 4));
  // All three steps name the fourth intersection, which is the last one since the deletion above.
  // The next deletion takes it away from under them.
  TUndoBandAction band(w, 1, IntersectionAt(w, 4));
  TUndoEditIntersectionGPSPosition gps(w, IntersectionAt(w, 4));
  ASSERT_TRUE(DeleteIntersection(w, w->FLastIntersection, false));
  EXPECT_FALSE(queue.Undo());
  EXPECT_FALSE(band.Undo());
  EXPECT_FALSE(gps.Undo());
}
}  // namespace
}  // namespace wl::test
