// Every undo operation that keeps a diagram or an intersection as a stream:
// serialise the document, run the command, undo, serialise again.
#include "editing/undo_snapshots.h"
#include "files/diagramfiles.h"
#include "files/paste.h"
#include "files/templates.h"
#include "platform/clipboard.h"
#include "model/clipboardstream.h"
#include "model/arteryedits.h"
#include "model/linkrings.h"
#include "richdocument.h"
#include "support/testsupport.h"
#include "model/document.h"
#include "model/annotations.h"
#include "model/documentsections.h"
#include "platform/installslots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace wl::test {
namespace {

// Passing null stores the whole document, not one diagram. The current window is cleared first, so
// that whichever window a command leaves current cannot make two streams differ; callers therefore
// lose the current window.
QByteArray Serialise() {
  CurrentDiagramWindow() = nullptr;
  return StoreDiagramStream(nullptr);
}

// With the recorder installed, editing functions add their undo operations to `list` by
// themselves; the helpers below that imitate a command of the user interface add theirs by hand.
// Either way a test finds the operation in `list` and can undo it.
class SnapshotUndo : public ::testing::Test {
protected:
  void SetUp() override {
    ResetWholeDocument();
    installUndoRecorder(&recorder);
  }
  void TearDown() override {
    // The recorder goes first so that the cleanup is not recorded, and the list is emptied before
    // the document whose diagrams its operations were built from.
    installUndoRecorder(nullptr);
    list.Clear();
    ResetWholeDocument();
  }
  TUndoList list;
  // Holds a pointer to `list`, so it must be declared after it: members are built in this order
  // and destroyed in reverse.
  DocumentUndoRecorder recorder{&list};
};

// `build` makes the starting document and `command` must leave exactly one operation, reporting
// `description`. The command receives the list for those helpers that add their operation
// themselves; the others ignore it and rely on the recorder.
struct UndoCase {
  const char* name;
  std::function<void()> build;
  std::function<void(TUndoList&)> command;
  QString description;
};

// The first diagram's template with another height and width.
QByteArray ResizedTemplate() {
  // Reads the first diagram, so it must run after the document is built; the cases call it inside
  // their command for that reason. Bytes 153 and 157 hold height and width in the template record.
  QByteArray t = WriteTemplateStream(FirstArterialFrame());
  const float height = 3.25f, width = 11.5f;
  std::memcpy(t.data() + 153, &height, 4);
  std::memcpy(t.data() + 157, &width, 4);
  return t;
}

// Both numbers count from 1, as do the indexes kept in a LinkSlot.
IntersectionLink* At(int arterial, int intersection) {
  return IntersectionAt(ArterialFrameAt(arterial), intersection);
}

// Breaks a link as the outline does: the member before the node takes the
// node's slot and the node names itself.
void BreakLink(IntersectionLink* node, int kind, TUndoList& list) {
  TDiagramForm* w = ArterialFrameOf(node);
  // The operation is built before any slot changes, because it has to keep the state that undo
  // returns to.
  list.Add(std::make_unique<TUndoLinkIntersection>(w, kind, nullptr, node, nullptr));
  // The member before the node must be found while the ring is still closed. In a ring A, B, C,
  // breaking B makes A name C and B name B; in a ring of two, both end up naming themselves.
  IntersectionLink* p = PreviousInLinkRing(node, kind);
  LinkSlot& own = node->Parameters().Record.LinkSlots[kind];
  p->Parameters().Record.LinkSlots[kind] = own;
  // An unlinked intersection names itself, so this slot must hold its own arterial and position
  // and not zeros.
  own = LinkSlot{uint16_t(IndexOfArterialFrame(w)), uint16_t(IndexOfIntersection(w, node))};
  MarkLinksChanged();
  CurrentDocument().DiagramSaved = false;
}

// Links `from` to `to` and records it. The operation comes first, since joining the rings changes
// slots and the copy below replaces all timings of the To intersection; undo has to bring back
// both.
void LinkWithUndo(int fromArtery, int from, int toArtery, int to, int kind, TUndoList& list) {
  TDiagramForm* fw = ArterialFrameAt(fromArtery);
  TDiagramForm* tw = ArterialFrameAt(toArtery);
  IntersectionLink* f = IntersectionAt(fw, from);
  IntersectionLink* t = IntersectionAt(tw, to);
  list.Add(std::make_unique<TUndoLinkIntersection>(fw, kind, t, f, tw));
  JoinLinkRings(f, t, fw, kind, tw);
  // What linking synchronises: the From copy's timings go onto the To copy.
  t->Parameters().Timings = f->Parameters().Timings;
  CurrentDocument().DiagramSaved = false;
}

// Changes something in each part the snapshot has to cover: the intersection's record, its
// measurements, the timings of all plans, the design speeds of its neighbours and the diagram's
// own parameters. A snapshot of the one intersection would not be enough.
void EditWithUndo(int artery, int intersection, TUndoList& list) {
  TDiagramForm* w = ArterialFrameAt(artery);
  IntersectionLink* n = IntersectionAt(w, intersection);
  list.Add(std::make_unique<TUndoEditIntersection>(w, false, n));
  IntersectionRecord& r = n->Parameters().Record;
  r.Name.assign(QStringLiteral("Renamed"));
  r.Distance += 25.0f;
  r.Approaches[2].LaneGroups[0].Lanes = 4;
  // Points the slot at the node itself. Unlike BreakLink, this leaves the slots of other ring
  // members alone.
  r.LinkSlots[LKEverything] = LinkSlot{uint16_t(artery), uint16_t(intersection)};
  n->Parameters().Measurements.clear();
  for (IntersectionTimingRecord& t : n->Parameters().Timings) {
    t.Offset = 3.0f;
    t.Approaches[0].Splits[1].Split = 17.0f;
    t.Directions[1].Bands[2].Action = BAStart;
  }
  // The editor carries the design speed downstream in both directions.
  const int plan = CurrentPlanIndex();
  // Both walks start at the edited intersection, so it gets 44 on approach 0 and 41 on approach 1,
  // while those after it get just the 44 and those before it just the 41. Other plans are left
  // alone.
  for (IntersectionLink* x = n; x; x = x->Next) x->Parameters().Timings[size_t(plan)].Approaches[0].DesignSpeed = 44.0f;
  for (IntersectionLink* x = n; x; x = x->Previous)
    x->Parameters().Timings[size_t(plan)].Approaches[1].DesignSpeed = 41.0f;
  w->FDiagramParms.HorizontalScale = 512.0f;
  CurrentDocument().DiagramSaved = false;
}

// Copy Intersection, then Edit > Paste into arterial `into` after `after`.
void CopyAndPasteIntersection(IntersectionLink* copied, int into, IntersectionLink* after) {
  TClipboardStream(StoreIntersectionStream(ArterialFrameOf(copied), copied)).SaveToClipboard(kIntersectionClipboardFormat);
  const int count = CountIntersections(ArterialFrameAt(into));
  ASSERT_TRUE(PasteClipboardContents(ArterialFrameAt(into), after));
  EXPECT_EQ(CountIntersections(ArterialFrameAt(into)), count + 1);
}

// A flip keeps approaches 0 and 2 authoritative for the street's pedestrian
// data; with both approaches alike, flipping twice gives every byte back.
void MirrorPedestrianData() {
  ForEachIntersection([](TDiagramForm*, IntersectionLink* n) {
    IntersectionRecord& r = n->Parameters().Record;
    r.Approaches[1].Movements[MVPedestrian] = r.Approaches[0].Movements[MVPedestrian];
    r.Approaches[3].Movements[MVPedestrian] = r.Approaches[2].Movements[MVPedestrian];
    for (IntersectionTimingRecord& t : n->Parameters().Timings)
      for (int a : {1, 3}) {
        // For 1 and 3, a - 1 gives 0 and 2, the same pairs as in the record above.
        t.Approaches[a].PedestrianPhasing = t.Approaches[a - 1].PedestrianPhasing;
        t.Approaches[a].Splits[MVPedestrian] = t.Approaches[a - 1].Splits[MVPedestrian];
      }
  });
}

// Arterials 1 (Northbound, 3 intersections) and 3 (5 intersections) of the
// rich document meet end to end: 1's last and 3's first. With `shared` the
// two ends are one intersection linked with Everything; with `southbound`
// arterial 3 runs the other way, so that 1's and 3's first intersections
// meet and arterial 1 is reversed first.
void BuildJoinable(bool shared, bool southbound) {
  BuildRichDocument(3, 3, 2);
  MirrorPedestrianData();
  if (shared) LinkForFixture(At(1, 3), At(3, 1), LKEverything);
  if (southbound) ArterialFrameAt(3)->ArterialParms().Orientation = ORSouth;
  // A cycle-timer reference on the arterial that goes.
  NetworkTimingPlans()[1].SynchronizedArtery = 2;
  NetworkTimingPlans()[1].SynchronizedIntersection = 3;
}

// Undo must restore the exact bytes and both saved flags, whichever command ran. A new undoable
// command is covered by adding a row to the table.
TEST_F(SnapshotUndo, EveryOperationGivesTheDocumentBackByteForByte) {
  // Arterial 1 has 4 intersections here and arterial 2 has 5, which is why At(1, 4) and At(2, 5)
  // are last ones in the cases below.
  const auto rich = [] { BuildRichDocument(3, 4, 2); };
  const UndoCase cases[] = {
      {"delete the middle diagram, linked to both others", rich,
       [](TUndoList&) { DeleteArterialFrame(ArterialFrameAt(2), true); }, QStringLiteral("Delete Diagram")},
      {"delete the first diagram", rich, [](TUndoList&) { DeleteArterialFrame(ArterialFrameAt(1), true); },
       QStringLiteral("Delete Diagram")},
      {"delete the last diagram", rich, [](TUndoList&) { DeleteArterialFrame(ArterialFrameAt(3), true); },
       QStringLiteral("Delete Diagram")},
      {"delete a diagram whose ends do not start the bands",
       [] {
         BuildRichDocument(3, 4, 2);
         // Undo must bring these two band actions back as they were; ends restored as band starts
         // would fail the byte comparison.
         SetThroughBandAction(ArterialFrameAt(2)->FFirstIntersection, 0, BAContinue);
         SetThroughBandAction(ArterialFrameAt(2)->FLastIntersection, 1, BATaper);
       },
       [](TUndoList&) { DeleteArterialFrame(ArterialFrameAt(2), true); }, QStringLiteral("Delete Diagram")},
      {"delete the first intersection", rich,
       [](TUndoList&) { DeleteIntersection(ArterialFrameAt(1), At(1, 1), true); },
       QStringLiteral("Intersection Change")},
      {"delete a linked middle intersection", rich,
       [](TUndoList&) { DeleteIntersection(ArterialFrameAt(2), At(2, 2), true); },
       QStringLiteral("Intersection Change")},
      {"delete the last intersection", rich,
       [](TUndoList&) { DeleteIntersection(ArterialFrameAt(2), At(2, 5), true); },
       QStringLiteral("Intersection Change")},
      {"delete an intersection in every ring kind", rich,
       [](TUndoList&) { DeleteIntersection(ArterialFrameAt(1), At(1, 2), true); },
       QStringLiteral("Intersection Change")},
      {"edit an intersection", rich, [](TUndoList& l) { EditWithUndo(2, 2, l); },
       QStringLiteral("Intersection Change")},
      {"link with Everything", rich, [](TUndoList& l) { LinkWithUndo(1, 4, 3, 4, LKEverything, l); },
       QStringLiteral("Intersection Link")},
      {"link with All Timings into an existing ring", rich,
       [](TUndoList& l) { LinkWithUndo(2, 3, 3, 3, LKAllTimings, l); }, QStringLiteral("Intersection Link")},
      {"break a link", rich, [](TUndoList& l) { BreakLink(At(1, 2), LKEverything, l); },
       QStringLiteral("Intersection Link")},
      {"paste an intersection at the start", rich,
       [](TUndoList&) { CopyAndPasteIntersection(At(1, 2), 2, nullptr); }, QStringLiteral("New Intersection")},
      {"paste an intersection in the middle", rich,
       [](TUndoList&) { CopyAndPasteIntersection(At(1, 2), 2, At(2, 2)); }, QStringLiteral("New Intersection")},
      {"paste an intersection at the end", rich,
       [](TUndoList&) { CopyAndPasteIntersection(At(3, 1), 1, At(1, 4)); }, QStringLiteral("New Intersection")},
      {"paste a diagram with the network annotations and trip logs its stream carries", rich,
       [](TUndoList&) {
         // The stream of a single diagram also carries network annotations and trip logs, so
         // undoing the paste has to take out more than the fourth diagram.
         TClipboardStream(StoreDiagramStream(ArterialFrameAt(2))).SaveToClipboard(kDiagramClipboardFormat);
         ASSERT_TRUE(PasteClipboardContents(nullptr, nullptr));
         ASSERT_EQ(CountArterialFrames(), 4);
       },
       QStringLiteral("Paste Diagram")},
      {"join two arterials end to end", [] { BuildJoinable(false, false); },
       [](TUndoList&) { ASSERT_TRUE(JoinArteries(At(1, 3), At(3, 1), ArterialFrameAt(1), ArterialFrameAt(3))); },
       QStringLiteral("Concatenate Diagrams")},
      {"join at a shared intersection", [] { BuildJoinable(true, false); },
       [](TUndoList&) { ASSERT_TRUE(JoinArteries(At(3, 1), At(1, 3), ArterialFrameAt(3), ArterialFrameAt(1))); },
       QStringLiteral("Concatenate Diagrams")},
      {"join that reverses the first arterial", [] { BuildJoinable(false, true); },
       [](TUndoList&) { ASSERT_TRUE(JoinArteries(At(1, 1), At(3, 1), ArterialFrameAt(1), ArterialFrameAt(3))); },
       QStringLiteral("Concatenate Diagrams")},
      {"join that reverses at a shared intersection",
       [] {
         // Built without the shared link, because BuildJoinable would tie 1's last intersection to
         // 3's first. Here the two first ones meet, so they are linked instead.
         BuildJoinable(false, true);
         LinkForFixture(At(1, 1), At(3, 1), LKEverything);
       },
       [](TUndoList&) { ASSERT_TRUE(JoinArteries(At(1, 1), At(3, 1), ArterialFrameAt(1), ArterialFrameAt(3))); },
       QStringLiteral("Concatenate Diagrams")},
      {"split a linked arterial in the middle", rich,
       [](TUndoList&) { ASSERT_NE(DivideArtery(At(2, 2), ArterialFrameAt(2)), nullptr); },
       QStringLiteral("Split Diagram")},
      {"split the first arterial", rich,
       [](TUndoList&) { ASSERT_NE(DivideArtery(At(1, 2), ArterialFrameAt(1)), nullptr); },
       QStringLiteral("Split Diagram")},
      {"apply a template to every diagram", rich,
       [](TUndoList&) { ASSERT_TRUE(ApplyTemplateFromStream(ResizedTemplate(), nullptr)); },
       QStringLiteral("Apply Template")},
      {"apply a template to one diagram", rich,
       [](TUndoList&) { ASSERT_TRUE(ApplyTemplateFromStream(ResizedTemplate(), ArterialFrameAt(2))); },
       QStringLiteral("Apply Template")},
  };
  for (const UndoCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Operations of the previous case belong to a document that build() is about to replace, so
    // they are dropped first.
    list.Clear();
    c.build();
    // Set after building and before the command, so that both flags being true at the end is the
    // work of the undo.
    CurrentDocument().DiagramSaved = true;
    CurrentDocument().AAPExported = true;
    const QByteArray before = Serialise();
    c.command(list);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.LastOperation()->Description(), c.description);
    // Guards the comparison below: a command that changed nothing would pass it without testing
    // the undo.
    EXPECT_NE(Serialise(), before);
    list.Undo();
    const QByteArray after = Serialise();
    // Compared as a bool, so that a failure prints the first difference instead of two whole
    // streams.
    EXPECT_TRUE(after == before) << qPrintable(FirstDifference(before, after));
    EXPECT_TRUE(DiagramSaved());
    EXPECT_TRUE(AAPExported());
  }
}

// Arterials of the given directions and lengths; intersection i of arterial
// a is named "a-i" and lies 300 + 10 i ft after the one before.
void NamedArterials(std::initializer_list<std::pair<uint8_t, int>> shape) {
  ResetWholeDocument();
  int a = 0;
  for (auto [orientation, count] : shape) {
    TDiagramForm* w = CreateArterialFrame(false, false);
    w->ArterialParms().Orientation = orientation;
    ++a;
    for (int i = 1; i <= count; ++i) {
      IntersectionRecord& r = InsertIntersection(w, i, false)->Parameters().Record;
      r.Name.assign(QStringLiteral("%1-%2").arg(a).arg(i));
      // The distances run 310, 320, 330 and so on, so that after a join or split the value shows
      // which intersection it came from.
      r.Distance = 300.0f + 10.0f * float(i);
    }
  }
}

// Follows the Next pointers, so the result is the order along the street and not the order of
// creation.
QStringList Names(TDiagramForm* w) {
  QStringList names;
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) names << n->Parameters().Record.Name.toQString();
  return names;
}

// Covers which ends may meet, which arterial comes first, whether one is reversed, and the
// distance across the seam. In each case one arterial is left and undo restores the two.
TEST_F(SnapshotUndo, JoiningTwoArterials) {
  struct Case {
    const char* name;
    uint8_t secondOrientation;
    bool shared;
    int a, b;  // intersections of arterials 1 and 2 (0: the last)
    QStringList joined;
    // Positions count from 1 in the joined arterial. When arterial 2 comes first with its four
    // intersections, the seam is at 5, which is "1-1". Two separate ends come to lie 500 ft apart;
    // with a shared intersection "2-1" is dropped and "2-2" keeps its own 320 ft.
    int seam;   // the first intersection that came from the other arterial
    float gap;  // and its distance
  };
  const Case cases[] = {
      {"last of one, first of the other: no flip", ORNorth, false, 0, 1,
       {"1-1", "1-2", "1-3", "2-1", "2-2", "2-3", "2-4"}, 4, 500.0f},
      {"a shared intersection is kept once", ORNorth, true, 0, 1, {"1-1", "1-2", "1-3", "2-2", "2-3", "2-4"}, 4,
       320.0f},
      {"first of one, last of the other: the other arterial stays", ORNorth, false, 1, 0,
       {"2-1", "2-2", "2-3", "2-4", "1-1", "1-2", "1-3"}, 5, 500.0f},
      {"two firsts facing opposite ways: the first arterial is reversed", ORSouth, false, 1, 1,
       {"1-3", "1-2", "1-1", "2-1", "2-2", "2-3", "2-4"}, 4, 500.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list.Clear();
    NamedArterials({{ORNorth, 3}, {c.secondOrientation, 4}});
    TDiagramForm* w1 = ArterialFrameAt(1);
    TDiagramForm* w2 = ArterialFrameAt(2);
    IntersectionLink* a = c.a ? IntersectionAt(w1, c.a) : w1->FLastIntersection;
    IntersectionLink* b = c.b ? IntersectionAt(w2, c.b) : w2->FLastIntersection;
    // The link with Everything marks the two ends as one intersection; without it both would be
    // kept, 500 ft apart.
    if (c.shared) LinkForFixture(a, b, LKEverything);
    CurrentDocument().DiagramSaved = true;
    const QByteArray before = Serialise();
    ScriptedPrompts prompts;
    ASSERT_TRUE(JoinArteries(a, b, w1, w2));
    ASSERT_EQ(CountArterialFrames(), 1);
    TDiagramForm* joined = FirstArterialFrame();
    EXPECT_EQ(Names(joined), c.joined);
    EXPECT_EQ(IntersectionAt(joined, c.seam)->Parameters().Record.Distance, c.gap);
    // Every intersection is linked only to itself, at its new place.
    int i = 0;
    for (IntersectionLink* n = joined->FFirstIntersection; n; n = n->Next) {
      ++i;
      // Just one arterial is left, so each slot must read {1, position}. A slot still naming
      // arterial 2, or an old position, would point to the wrong place.
      for (const LinkSlot& slot : n->Parameters().Record.LinkSlots) EXPECT_EQ(slot, (LinkSlot{1, uint16_t(i)}));
    }
    EXPECT_FALSE(DiagramSaved());
    ASSERT_EQ(list.Count(), 1);
    list.Undo();
    EXPECT_TRUE(Serialise() == before) << qPrintable(FirstDifference(before, Serialise()));
    EXPECT_TRUE(prompts.texts().isEmpty());
  }
}

// Two first intersections on arterials that both run north cannot be joined end to end, and the
// second of three is no end at all. A refusal must leave neither an operation nor a changed byte.
TEST_F(SnapshotUndo, ArterialsThatDoNotMeetEndToEndAreNotJoined) {
  NamedArterials({{ORNorth, 3}, {ORNorth, 4}});
  const QByteArray before = Serialise();
  EXPECT_FALSE(JoinArteries(At(1, 1), At(2, 1), ArterialFrameAt(1), ArterialFrameAt(2)));
  EXPECT_FALSE(JoinArteries(At(1, 2), At(2, 1), ArterialFrameAt(1), ArterialFrameAt(2)));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(Serialise() == before);
}

// The intersection at the split ends up in both parts: it is the last of the old arterial and the
// first of the new one, the two copies being linked with Everything.
TEST_F(SnapshotUndo, SplittingAnArterial) {
  struct Case {
    int at;
    QStringList kept, split;
  };
  const Case cases[] = {
      {2, {"1-1", "1-2"}, {"1-2", "1-3", "1-4", "1-5"}},
      {4, {"1-1", "1-2", "1-3", "1-4"}, {"1-4", "1-5"}},
  };
  // The annotations beyond the split go with the second part.
  ScopedInstall mover(InstallDiagramAnnotationMover, &MoveDiagramAnnotationsBeyond);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    list.Clear();
    NamedArterials({{ORNorth, 5}, {OREast, 3}});
    // The arterial after the split one is linked to an intersection that moves.
    LinkForFixture(At(2, 2), At(1, 5), LKAllTimings);
    // At 2 the split lies 320 ft along, at 4 990 ft.
    for (float x : {100.0f, 320.0f, 500.0f, 1200.0f}) {
      auto a = std::make_unique<TDiagramAnnotation>(ArterialFrameAt(1), x, 20.0f);
      a->SetRichText(QByteArray::number(int(x)));
      ArterialFrameAt(1)->FAnnotations.push_back(std::move(a));
    }
    CurrentDocument().DiagramSaved = true;
    const QByteArray before = Serialise();
    ScriptedPrompts prompts;
    TDiagramForm* added = DivideArtery(At(1, c.at), ArterialFrameAt(1));
    ASSERT_NE(added, nullptr);
    std::vector<float> kept, moved;
    for (const auto& a : ArterialFrameAt(1)->FAnnotations) kept.push_back(static_cast<TDiagramAnnotation&>(*a).Record.PosX);
    for (const auto& a : added->FAnnotations) {
      EXPECT_EQ(static_cast<TDiagramAnnotation&>(*a).FDiagram, added);
      moved.push_back(static_cast<TDiagramAnnotation&>(*a).Record.PosX);
    }
    EXPECT_EQ(kept, c.at == 2 ? (std::vector<float>{100, 320}) : (std::vector<float>{100, 320, 500}));
    // Visited from the last: the undo reverses them back into their order.
    EXPECT_EQ(moved, c.at == 2 ? (std::vector<float>{880, 180}) : (std::vector<float>{210}));
    // The new arterial goes to the end of the ring, so arterial 2 keeps its number and the slots
    // naming it stay valid.
    EXPECT_EQ(added, ArterialFrameAt(3));
    EXPECT_EQ(Names(ArterialFrameAt(1)), c.kept);
    EXPECT_EQ(Names(added), c.split);
    EXPECT_TRUE(InSameLinkRing(ArterialFrameAt(1)->FLastIntersection, added->FFirstIntersection, LKEverything));
    // Arterial 1's fifth intersection is now the last of the new one, and the link made from
    // arterial 2 must have followed it there.
    EXPECT_TRUE(InSameLinkRing(At(2, 2), added->FLastIntersection, LKAllTimings));
    EXPECT_EQ(added->ArterialParms().Orientation, ORNorth);
    EXPECT_FALSE(DiagramSaved());
    EXPECT_FALSE(AAPExported());
    ASSERT_EQ(list.Count(), 1);
    list.Undo();
    EXPECT_EQ(CountArterialFrames(), 2);
    EXPECT_TRUE(Serialise() == before) << qPrintable(FirstDifference(before, Serialise()));
    EXPECT_TRUE(prompts.texts().isEmpty());
  }
  // Not at an end.
  const QByteArray before = Serialise();
  list.Clear();
  EXPECT_EQ(DivideArtery(At(1, 1), ArterialFrameAt(1)), nullptr);
  EXPECT_EQ(DivideArtery(ArterialFrameAt(1)->FLastIntersection, ArterialFrameAt(1)), nullptr);
  // This intersection is no end, but it belongs to arterial 2 and not to the arterial given.
  EXPECT_EQ(DivideArtery(At(2, 2), ArterialFrameAt(1)), nullptr);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(Serialise() == before);
}

// A paste that fails must say so once, return false and leave the document, its saved flag and the
// undo list as they were, even when the data breaks off halfway through a diagram.
TEST_F(SnapshotUndo, DamagedClipboardDataPastesNothing) {
  BuildRichDocument(2, 3, 2);
  const QByteArray diagram = StoreDiagramStream(ArterialFrameAt(1));
  QByteArray badLength = TClipboardStream(diagram).ClipboardBlock();
  badLength[0] = char(badLength[0] + 1);  // one byte more than the block holds
  struct Case {
    const char* name;
    QString format;
    QByteArray block;
    // Left empty where the test fixes just the number of prompts and not their wording.
    QString message;
  };
  const Case cases[] = {
      {"a diagram block longer than its data", kDiagramClipboardFormat, badLength, DamagedClipboardMessage()},
      {"a cut-off diagram stream", kDiagramClipboardFormat,
       TClipboardStream(diagram.left(diagram.size() - 9)).ClipboardBlock(), QString()},
      {"not a diagram", kDiagramClipboardFormat, TClipboardStream(QByteArray("hello there")).ClipboardBlock(),
       DamagedClipboardMessage()},
      {"a cut-off intersection", kIntersectionClipboardFormat,
       TClipboardStream(StoreIntersectionStream(ArterialFrameAt(1), At(1, 2)).left(50)).ClipboardBlock(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPrompts prompts;
    list.Clear();
    CurrentDocument().DiagramSaved = true;
    const QByteArray before = Serialise();
    // Put on the clipboard as raw bytes, so that a wrong length reaches the paste code as it is.
    clipboard().setData(c.format, c.block);
    EXPECT_FALSE(PasteClipboardContents(ArterialFrameAt(1), nullptr));
    ASSERT_EQ(prompts.texts().size(), 1);
    if (!c.message.isEmpty()) EXPECT_EQ(prompts.texts().front(), c.message);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(Serialise() == before);
    EXPECT_TRUE(DiagramSaved());
  }
}

TEST_F(SnapshotUndo, PastedTemplateGoesToTheGivenDiagramOrTheFirst) {
  BuildRichDocument(2, 3, 2, false);
  ArterialFrameAt(2)->FDiagramParms.Width = 12.0f;
  TClipboardStream(WriteTemplateStream(ArterialFrameAt(2))).SaveToClipboard(kTemplateClipboardFormat);
  // With no diagram given the template goes to the first one, here taking over the width of the
  // second.
  EXPECT_TRUE(PasteClipboardContents(nullptr, nullptr));
  EXPECT_EQ(ArterialFrameAt(1)->FDiagramParms.Width, 12.0f);
}

TEST_F(SnapshotUndo, SavingInTheCurrentFormatLeavesTheUndoneDocumentChanged) {
  BuildRichDocument(2, 3, 1, false);
  CurrentDocument().DiagramSaved = true;
  DeleteIntersection(ArterialFrameAt(1), At(1, 2), true);
  // What the main window does when the document was saved as version 14.
  list.SetUnchangedAtStart(false);
  list.Undo();
  EXPECT_FALSE(DiagramSaved());
}

// The deleted diagram is kept as a stream that also carries the network annotations and trip logs.
// These never left the document, so the restore must skip them, yet the diagram's own annotation
// has to come back.
TEST_F(SnapshotUndo, RestoredDiagramDoesNotDuplicateNetworkAnnotationsOrTripLogs) {
  BuildRichDocument();
  const int annotations = DocumentNetworkAnnotations().Count();
  const int logs = DocumentTripLogs().Count();
  DeleteArterialFrame(ArterialFrameAt(1), true);
  list.Undo();
  EXPECT_EQ(DocumentNetworkAnnotations().Count(), annotations);
  EXPECT_EQ(DocumentTripLogs().Count(), logs);
  EXPECT_EQ(TDiagramAnnotationSections(*FirstArterialFrame()).Count(), 1);
}

TEST_F(SnapshotUndo, OperationsWhoseTargetIsGoneDoNothing) {
  BuildRichDocument(2, 3, 1, false);
  auto edit = std::make_unique<TUndoEditIntersection>(ArterialFrameAt(2), false, At(2, 4));
  auto link = std::make_unique<TUndoLinkIntersection>(ArterialFrameAt(2), LKEverything, nullptr, At(2, 4), nullptr);
  // Frees the intersections both operations were built with. Undo has to notice that the target is
  // gone and return false, not follow the old pointers. The operations are called directly,
  // without the list.
  FreeIntersectionList(ArterialFrameAt(2));
  EXPECT_FALSE(edit->Undo());
  EXPECT_FALSE(link->Undo());
}

}  // namespace
}  // namespace wl::test
