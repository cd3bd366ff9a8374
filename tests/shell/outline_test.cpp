// The outline's tree, its list of link rings, its action states and its
// editing commands with their undo.
#include "editing/undo_snapshots.h"
#include "editing/undolist.h"
#include "files/diagramfiles.h"
#include "model/arteryedits.h"
#include "model/documentfixture.h"
#include "model/lists.h"
#include "model/modeltestsupport.h"
#include "platform/prompt.h"
#include "shell/arterialoutline.h"

#include <gtest/gtest.h>
#include <array>

namespace wl {
namespace {

// Base for the outline tests: point() writes link slots straight into the records, resolve() turns
// them into linked nodes, and describe() flattens the resulting list to numbers that compare in
// one line. Slots written after the last resolve() are not yet reflected in the linked nodes, so
// call it once the slots are set and before the list is built.
struct Outline : test::ModelFixture {
  // Slot k of a names the b-th intersection of the arterial numbered n.
  static void point(IntersectionLink* a, int k, int n, int b) {
    // Both numbers count from one: point(x, 0, 1, 2) makes slot 0 of x name the second
    // intersection of the first arterial. Only x is written, so a two-way link takes a second call
    // from the other end.
    a->Parameters().Record.LinkSlots[k] = LinkSlot{uint16_t(n), uint16_t(b)};
  }
  static void resolve() {
    // point() writes the records directly and marks nothing itself, so the links are marked as
    // changed here before they are resolved.
    MarkLinksChanged();
    ResolveIntersectionLinks();
  }
  // (arterial number, intersection number, role, kind) of each entry.
  static std::vector<std::array<int, 4>> describe(const OutlineLinkList& list) {
    std::vector<std::array<int, 4>> out;
    // The order of the list is kept, since the tests check the order of blocks and members as well
    // as their content. In the roles, 1 opens a ring, 0 stands inside it and 255 closes it.
    for (const OutlineLinkEntry& e : list)
      out.push_back({IndexOfArterialFrame(e.Diagram), IndexOfIntersection(e.Diagram, e.Link), e.Role, e.Kind});
    return out;
  }
};

TEST_F(Outline, TreeHoldsEveryArterialWithItsIntersectionsInOrder) {
  TDiagramForm* a = addArterial("Main Street", 6, 3);
  TDiagramForm* b = addArterial("Oak Avenue", 4, 2);
  // Only the second intersection gets a name of its own, so finding "Elm" at index 1 shows that
  // index i of the tree holds intersection i + 1.
  IntersectionAt(a, 2)->Parameters().Record.Name.assign(QStringLiteral("Elm"));
  const std::vector<OutlineArtery> tree = BuildOutlineTree();
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0].Node.Diagram, a);
  // A null link is what tells an arterial's own node from the nodes of its intersections; the
  // editing commands take the same pair of diagram and link.
  EXPECT_EQ(tree[0].Node.Link, nullptr);
  EXPECT_EQ(tree[0].Node.Text, "Main Street");
  ASSERT_EQ(tree[0].Intersections.size(), 3u);
  EXPECT_EQ(tree[0].Intersections[1].Link, IntersectionAt(a, 2));
  EXPECT_EQ(tree[0].Intersections[1].Text, "Elm");
  EXPECT_EQ(tree[1].Node.Text, "Oak Avenue");
  EXPECT_EQ(tree[1].Intersections.size(), 2u);
  // An intersection's node carries its arterial too, so a node is enough on its own to say what a
  // command acts on.
  EXPECT_EQ(tree[1].Intersections[0].Diagram, b);
}

TEST_F(Outline, EmptyDocumentHasNoTreeAndNoLinks) {
  EXPECT_TRUE(BuildOutlineTree().empty());
  EXPECT_TRUE(BuildOutlineLinkList().empty());
}

TEST_F(Outline, ARingOfThreeIsOneBlockStartingAtItsFirstMemberInOrder) {
  addArterial("A", 6, 3);
  TDiagramForm* b = addArterial("B", 4, 3);
  addArterial("C", 4, 2);
  // Everything ring B3 -> A2 -> C1 -> B3: A2 comes first in diagram order.
  point(IntersectionAt(b, 3), 0, 1, 2);
  // The slots are written in an order unlike that of the walk, so the result can only come from
  // following the links: A2 names arterial 3, intersection 1, which is C1, and C1 names B3.
  point(IntersectionAt(ArterialFrameAt(1), 2), 0, 3, 1);
  point(IntersectionAt(ArterialFrameAt(3), 1), 0, 2, 3);
  resolve();
  using E = std::array<int, 4>;
  // The search meets A2 before the other two members, so the block runs A2 (1, first), C1 (0,
  // middle), B3 (255, last). B3 and C1 open no further blocks, as they are already listed.
  EXPECT_EQ(describe(BuildOutlineLinkList()), (std::vector<E>{{1, 2, 1, 0}, {3, 1, 0, 0}, {2, 3, 255, 0}}));
}

// The kind is the innermost sort key. A3 takes part in two rings, so its block of kind 0 must come
// before its block of kind 2 although slot 2 was written first.
TEST_F(Outline, RingsOfEveryKindAreListedOnceEachInDiagramIntersectionKindOrder) {
  TDiagramForm* a = addArterial("A", 6, 3);
  TDiagramForm* b = addArterial("B", 4, 3);
  // A1 and B1 linked for all timings; A3 and B2 for offsets only and everything.
  point(IntersectionAt(a, 1), 1, 2, 1);
  point(IntersectionAt(b, 1), 1, 1, 1);
  point(IntersectionAt(a, 3), 2, 2, 2);
  point(IntersectionAt(b, 2), 2, 1, 3);
  point(IntersectionAt(a, 3), 0, 2, 2);
  point(IntersectionAt(b, 2), 0, 1, 3);
  resolve();
  using E = std::array<int, 4>;
  // Three rings of two members give six rows. B1 and B2 appear only as the closing member of the
  // blocks that A1 and A3 open, never as the start of a block.
  EXPECT_EQ(describe(BuildOutlineLinkList()),
            (std::vector<E>{{1, 1, 1, 1}, {2, 1, 255, 1}, {1, 3, 1, 0}, {2, 2, 255, 0}, {1, 3, 1, 2}, {2, 2, 255, 2}}));
}

// Guards against an endless walk: a loop that waited only for its starting intersection to return
// would go round A2 and A3 forever.
TEST_F(Outline, ARingThatDoesNotReturnEndsAtItsFirstRepeatedMember) {
  TDiagramForm* a = addArterial("A", 6, 3);
  // A1 -> A2 -> A3 -> A2: A1 is never reached again.
  point(IntersectionAt(a, 1), 0, 1, 2);
  point(IntersectionAt(a, 2), 0, 1, 3);
  point(IntersectionAt(a, 3), 0, 1, 2);
  resolve();
  using E = std::array<int, 4>;
  // The walk stops when A2 comes up again, so A3 is the last row but keeps role 0: no member
  // closes the ring with 255. A2 and A3 are not listed again as a block of their own.
  EXPECT_EQ(describe(BuildOutlineLinkList()), (std::vector<E>{{1, 1, 1, 0}, {1, 2, 0, 0}, {1, 3, 0, 0}}));
}

TEST_F(Outline, FindLinksBringsEveryBlockOfTheIntersectionToTheTop) {
  TDiagramForm* a = addArterial("A", 6, 3);
  TDiagramForm* b = addArterial("B", 4, 3);
  // Three rings: A1-B1 (everything), A2-B2 (everything), A3-B2 (offsets only).
  point(IntersectionAt(a, 1), 0, 2, 1);
  point(IntersectionAt(b, 1), 0, 1, 1);
  point(IntersectionAt(a, 2), 0, 2, 2);
  point(IntersectionAt(b, 2), 0, 1, 2);
  point(IntersectionAt(a, 3), 2, 2, 2);
  point(IntersectionAt(b, 2), 2, 1, 3);
  resolve();
  OutlineLinkList list = BuildOutlineLinkList();
  using E = std::array<int, 4>;
  // The starting order is asserted first, because the check after the move means something only if
  // B2's two blocks did not already lead the list.
  ASSERT_EQ(describe(list), (std::vector<E>{{1, 1, 1, 0}, {2, 1, 255, 0}, {1, 2, 1, 0}, {2, 2, 255, 0},
                                            {1, 3, 1, 2}, {2, 2, 255, 2}}));
  // B2 closes both the second and the third block. The blocks move whole, with their members in
  // order, and the two keep their order relative to each other, while the block of A1 and B1 drops
  // to the end.
  MoveLinkBlocksToTop(list, IntersectionAt(b, 2));
  EXPECT_EQ(describe(list), (std::vector<E>{{1, 2, 1, 0}, {2, 2, 255, 0}, {1, 3, 1, 2}, {2, 2, 255, 2},
                                            {1, 1, 1, 0}, {2, 1, 255, 0}}));
  // The list is rearranged in place, so a copy is needed to show that a call which finds no block
  // leaves the order alone.
  const OutlineLinkList before = list;
  MoveLinkBlocksToTop(list, nullptr);  // in no block
  EXPECT_EQ(describe(list), describe(before));
}

TEST_F(Outline, ActionsFollowTheSelection) {
  TDiagramForm* two = addArterial("A", 6, 2);
  TDiagramForm* three = addArterial("B", 6, 3);
  struct Case {
    // The cases differ in the selection's two flags as well: with an arterial selected, the first
    // makes Add create an arterial, and with an intersection selected, the second enables Break
    // Link and Edit Linked Diagram.
    OutlineSelection s;
    bool edit, del, duplicate, findLinks, breakLink, addsArtery;
    const char* editHint;
  };
  // With nothing selected, adding an arterial is the one thing enabled. Delete depends on the size
  // of the arterial: it is off for an intersection of the arterial with two, and on for one of the
  // arterial with three.
  const Case cases[] = {
      {{}, false, false, false, false, false, true, "Edit Selected Artery/Diagram"},
      {{two, nullptr, false, false}, true, true, true, false, false, false, "Edit Selected Artery/Diagram"},
      {{two, nullptr, true, false}, true, true, true, false, false, true, "Edit Selected Artery/Diagram"},
      {{two, IntersectionAt(two, 1), false, true}, true, false, false, true, true, false, "Edit Selected Intersection"},
      {{three, IntersectionAt(three, 3), false, false}, true, true, false, true, false, false,
       "Edit Selected Intersection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.editHint);
    const OutlineActionStates a = OutlineActionStatesFor(c.s);
    EXPECT_EQ(a.Edit, c.edit);
    // Copy and View Diagram have no column of their own, since they are expected to be enabled
    // exactly when Edit is. Edit Linked Diagram follows Break Link in the same way below.
    EXPECT_EQ(a.Copy, c.edit);
    EXPECT_EQ(a.ViewDiagram, c.edit);
    EXPECT_EQ(a.Delete, c.del);
    EXPECT_EQ(a.Duplicate, c.duplicate);
    EXPECT_EQ(a.FindLinks, c.findLinks);
    EXPECT_EQ(a.BreakLink, c.breakLink);
    EXPECT_EQ(a.EditLinkedDiagram, c.breakLink);
    EXPECT_EQ(a.AddsArtery, c.addsArtery);
    EXPECT_EQ(a.EditHint, c.editHint);
    // Each edit hint holds the word "Edit" once, so replacing it gives the full delete hint, such
    // as "Delete Selected Intersection".
    EXPECT_EQ(a.DeleteHint, QString(c.editHint).replace("Edit", "Delete"));
    EXPECT_EQ(a.AddHint, c.addsArtery ? "Add New Artery/Diagram" : "Add New Intersection after Selection");
  }
}

// The whole document as the diagram file holds it.
QByteArray wholeDocument() {
  // Links are resolved before storing, so two captures are compared with their links in the same
  // settled state and a pending change of links does not show up as a difference.
  ResolveIntersectionLinks();
  return StoreDiagramStream(nullptr);
}

// The commands with an undo list, a recorder and scripted answers.
struct OutlineEditing : Outline {
  // The list is declared before the recorder, which holds its address. Members are destroyed in
  // reverse order, so the list outlives the recorder.
  TUndoList list;
  DocumentUndoRecorder recorder{&list};
  ScriptedPrompter prompts;
  void SetUp() override {
    // The base fixture goes first and the undo list, recorder and prompter are installed on top of
    // it; TearDown takes them away in the opposite order.
    Outline::SetUp();
    installDocumentUndoList(&list);
    installUndoRecorder(&recorder);
    installPrompter(&prompts);
  }
  void TearDown() override {
    // The installed pointers lead to members of this fixture, so they are cleared before those
    // members are destroyed and before the base fixture cleans up.
    installPrompter(nullptr);
    installUndoRecorder(nullptr);
    installDocumentUndoList(nullptr);
    Outline::TearDown();
  }
  // An arterial of n intersections 1000 ft apart, named I1, I2, ...
  TDiagramForm* artery(const QString& caption, int n) {
    TDiagramForm* w = test::makeArtery(n);
    w->Caption = caption;
    int i = 1;
    for (IntersectionLink* x = w->FFirstIntersection; x; x = x->Next, ++i) {
      x->Parameters().Record.Distance = 1000.0f;
      x->Parameters().Record.Name.assign(QStringLiteral("I%1").arg(i));
    }
    // Drops whatever building the arterial recorded, so that list.Count() counts only the command
    // under test. Because of this, build all arterials before running a command whose undo step is
    // still needed.
    list.Clear();
    return w;
  }
  // Undoes the newest step and expects the document as it was.
  void undoGives(const QByteArray& before) {
    // Without a recorded step there is nothing to undo, and an unchanged document could pass the
    // comparison for the wrong reason. An ASSERT returns from this helper only, not from the test
    // that called it.
    ASSERT_GT(list.Count(), 0);
    list.Undo();
    ResolveIntersectionLinks();
    const QByteArray after = wholeDocument();
    // Finds the length of the common beginning, because two whole documents are unreadable in a
    // failure message. If one is a prefix of the other, the index equals the shorter size.
    qsizetype at = 0;
    while (at < after.size() && at < before.size() && after[at] == before[at]) ++at;
    EXPECT_TRUE(after == before) << "first difference at byte " << at << " of " << before.size();
  }
};

TEST_F(OutlineEditing, AddPlacesTheIntersectionAndAsksItsDistanceOnlyBetweenTwo) {
  TDiagramForm* w = artery("Main", 3);
  for (IntersectionLink* x = w->FFirstIntersection; x; x = x->Next)
    x->Parameters().Timings[0].Approaches[0].DesignSpeed = 20.0f + float(CountIntersections(x));
  // Only the last intersection gets a reverse speed of 41, which makes it possible to tell which
  // neighbour a new intersection copied.
  IntersectionAt(w, 3)->Parameters().Timings[0].Approaches[1].DesignSpeed = 41.0f;
  const QByteArray before = wholeDocument();
  std::vector<OutlineDistanceQuestion> asked;
  std::optional<double> answer = 300.0;
  // The callback stands in for the distance dialog. It captures by reference, so the test can look
  // at the questions afterwards and can change the answer, or empty it, between calls.
  const AskOutlineDistance ask = [&](const OutlineDistanceQuestion& q) {
    asked.push_back(q);
    return answer;
  };

  // The diagram node: before the first, the old first 500 ft from it.
  IntersectionLink* first = OutlineAddIntersection(w, nullptr, ask);
  ASSERT_EQ(first, w->FFirstIntersection);
  EXPECT_TRUE(asked.empty());
  // An intersection's distance is measured from the one before it. The old first had 1000 ft set,
  // and now that it has a predecessor it gets 500.
  EXPECT_EQ(first->Next->Parameters().Record.Distance, 500.0f);
  EXPECT_EQ(first->Parameters().Timings[0].Directions[0].Bands[0].Action, BAContinue);
  // Forward speed from downstream (no upstream), reverse from upstream.
  EXPECT_EQ(first->Parameters().Timings[0].Approaches[0].DesignSpeed,
            first->Next->Parameters().Timings[0].Approaches[0].DesignSpeed);
  EXPECT_FALSE(DiagramSaved());
  // Each addition is undone before the next, so all of them start from the same three
  // intersections and the same bytes.
  undoGives(before);

  // After the last: appended without a question.
  IntersectionLink* last = OutlineAddIntersection(w, w->FLastIntersection, ask);
  ASSERT_EQ(last, w->FLastIntersection);
  EXPECT_TRUE(asked.empty());
  // The new last intersection's only neighbour is the old last one, so its reverse speed is the 41
  // set above.
  EXPECT_EQ(last->Parameters().Timings[0].Approaches[1].DesignSpeed, 41.0f);
  EXPECT_EQ(CountIntersections(w), 4);
  undoGives(before);

  // Between two 1000 ft apart: proposes 500 and accepts 0.1 to 1000.
  IntersectionLink* middle = OutlineAddIntersection(w, IntersectionAt(w, 1), ask);
  // This is the first question of the test: the list was still empty after both additions at the
  // ends.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Prompt, "Distance (feet) from \"I1\":");
  EXPECT_EQ(asked[0].Range, "[0.1 ... 1000] feet");
  // The proposal is half of the 1000 ft gap, and the gap itself is the upper limit, so the new
  // intersection cannot be placed beyond the next one.
  EXPECT_EQ(asked[0].InitialFeet, 500.0);
  EXPECT_EQ(asked[0].LowFeet, 0.1);
  EXPECT_EQ(asked[0].HighFeet, 1000.0);
  ASSERT_EQ(IndexOfIntersection(w, middle), 2);
  EXPECT_EQ(middle->Parameters().Record.Distance, 300.0f);
  // The gap is split, not lengthened: 300 ft to the new intersection leaves 1000 - 300 = 700 ft to
  // the next, and the arterial's total length stays the same.
  EXPECT_EQ(middle->Next->Parameters().Record.Distance, 700.0f);
  EXPECT_EQ(middle->Parameters().Timings[0].Approaches[0].DesignSpeed,
            IntersectionAt(w, 1)->Parameters().Timings[0].Approaches[0].DesignSpeed);
  // After the insertion, number 3 is the intersection that was number 2. The forward speed comes
  // from the neighbour before and the reverse speed from the one after.
  EXPECT_EQ(middle->Parameters().Timings[0].Approaches[1].DesignSpeed,
            IntersectionAt(w, 3)->Parameters().Timings[0].Approaches[1].DesignSpeed);
  undoGives(before);

  // Cancelled: nothing changes and nothing is recorded.
  answer.reset();
  EXPECT_EQ(OutlineAddIntersection(w, IntersectionAt(w, 2), ask), nullptr);
  // The earlier additions have been undone and no longer count, so a count of 0 shows that the
  // cancelled one left no step behind.
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(wholeDocument(), before);
}

// Slots name an intersection by its number. Inserting after A1 turns A3 into A4, so the slot in B1
// has to be renumbered or it would lead to the wrong neighbour.
TEST_F(OutlineEditing, AddKeepsTheLinksOfTheIntersectionsThatMove) {
  TDiagramForm* a = artery("A", 3);
  TDiagramForm* b = artery("B", 2);
  test::linkSlots(IntersectionAt(a, 3), IntersectionAt(b, 1), LKEverything);
  ResolveIntersectionLinks();
  const QByteArray before = wholeDocument();
  OutlineAddIntersection(a, IntersectionAt(a, 1), [](const OutlineDistanceQuestion&) { return 10.0; });
  ResolveIntersectionLinks();
  // Both directions are checked: the moved intersection must keep its own slot, and the partner's
  // slot must follow it to its new number.
  EXPECT_EQ(IntersectionAt(a, 4)->LinkedNode[LKEverything], IntersectionAt(b, 1));
  EXPECT_EQ(IntersectionAt(b, 1)->LinkedNode[LKEverything], IntersectionAt(a, 4));
  undoGives(before);
}

TEST_F(OutlineEditing, DeleteIsRefusedAtTwoIntersectionsAndUndone) {
  TDiagramForm* two = artery("Two", 2);
  TDiagramForm* three = artery("Three", 3);
  const QByteArray before = wholeDocument();
  // An arterial keeps at least two intersections. The refusal shows its message, returns false and
  // leaves the document byte for byte the same.
  EXPECT_FALSE(OutlineDelete(two, IntersectionAt(two, 1)));
  EXPECT_EQ(prompts.texts(), QStringList{"Cannot delete intersection.\r\nToo few intersections along artery."});
  EXPECT_EQ(wholeDocument(), before);
  EXPECT_TRUE(OutlineDelete(three, IntersectionAt(three, 2)));
  EXPECT_EQ(CountIntersections(three), 2);
  undoGives(before);
  // A null intersection means the whole arterial, so the limit of two does not apply: the arterial
  // with two intersections goes and one arterial remains.
  EXPECT_TRUE(OutlineDelete(two, nullptr));
  EXPECT_EQ(CountArterialFrames(), 1);
  undoGives(before);
}

TEST_F(OutlineEditing, DuplicateLinksAsAnswered) {
  struct Case {
    const char* name;
    bool external;  // the original has links to another arterial
    std::vector<PromptButton> answers;
    // The second question, about external links, comes only after a No to the first and only if
    // the original has such links. A Yes therefore ends the questions even for a linked original.
    int questions;
    // Where the copy of intersection 2 stands in the original's Everything
    // ring and in the external ring (true: linked to it).
    bool followsOriginal, inExternalRing;
  };
  const Case cases[] = {
      {"Yes", false, {PbYes}, 1, true, false},
      {"Yes, linked", true, {PbYes}, 1, true, false},
      {"No", false, {PbNo}, 1, false, false},
      {"No, No", true, {PbNo, PbNo}, 2, false, false},
      {"No, Yes", true, {PbNo, PbYes}, 2, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole test, so each case empties the document, the undo list and the
    // prompts itself; otherwise arterials and questions would add up across the cases.
    test::ResetDocumentAndSettings();
    list.Clear();
    prompts.clear();
    TDiagramForm* o = artery("Original", 3);
    TDiagramForm* other = artery("Other", 2);
    // Within the original, 1 and 3 share their offsets.
    test::linkSlots(IntersectionAt(o, 1), IntersectionAt(o, 3), LKOffsetsOnly);
    if (c.external) test::linkSlots(IntersectionAt(o, 2), IntersectionAt(other, 1), LKAllTimings);
    ResolveIntersectionLinks();
    const QByteArray before = wholeDocument();
    // Answers are queued before the command runs, since it asks its questions while it is running.
    for (PromptButton b : c.answers) prompts.answer(b);

    TDiagramForm* n = DuplicateArtery(o);
    ASSERT_TRUE(n);
    EXPECT_EQ(prompts.requests().size(), c.questions);
    EXPECT_EQ(n->Caption, "Original");
    ASSERT_EQ(CountIntersections(n), 3);
    EXPECT_EQ(IntersectionAt(n, 2)->Parameters().Record.Name.toQString(), "I2");
    ResolveIntersectionLinks();
    IntersectionLink* source = IntersectionAt(o, 2);
    IntersectionLink* copy = IntersectionAt(n, 2);
    // Resolving comes first because the ring checks follow the linked nodes. Intersection 2 is
    // used because it has no link inside the original, so a ring it shares with its copy can only
    // come from the duplication.
    EXPECT_EQ(InSameLinkRing(source, copy, LKEverything), c.followsOriginal);
    EXPECT_EQ(InSameLinkRing(IntersectionAt(other, 1), copy, LKAllTimings), c.inExternalRing);
    // The copy's own offset link stays within the copy.
    EXPECT_EQ(IntersectionAt(n, 1)->LinkedNode[LKOffsetsOnly], IntersectionAt(n, 3));
    if (!c.followsOriginal && !c.inExternalRing) {
      // A copy made with No throughout must stand alone in all link kinds, not just in the two
      // kinds checked above.
      for (int k = 0; k < LinkKindCount; ++k) EXPECT_FALSE(HasLinksToOtherArteries(n, k)) << k;
    }
    // Copying the arterial and linking it are one step: a single undo removes both and restores
    // the slots of the original and of the other arterial.
    undoGives(before);
  }
}

TEST_F(OutlineEditing, DuplicateCancelledOrWithoutSelectionChangesNothing) {
  TDiagramForm* o = artery("Original", 3);
  TDiagramForm* other = artery("Other", 2);
  test::linkSlots(IntersectionAt(o, 2), IntersectionAt(other, 1), LKEverything);
  ResolveIntersectionLinks();
  const QByteArray before = wholeDocument();
  // The first call uses up the Cancel, and the second uses the No and then the Cancel at the
  // question about external links. The third, without an arterial, only shows a message and takes
  // no answer.
  prompts.answers({PbCancel, PbNo, PbCancel});
  EXPECT_EQ(DuplicateArtery(o), nullptr);
  EXPECT_EQ(DuplicateArtery(o), nullptr);
  EXPECT_EQ(DuplicateArtery(nullptr), nullptr);
  EXPECT_EQ(prompts.texts(), (QStringList{"Link all intersections between original and duplicate arteries?",
                                          "Link all intersections between original and duplicate arteries?",
                                          "This artery is linked to other arteries.\r\nCopy external links as well?",
                                          "Cannot duplicate.  No artery selected."}));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(wholeDocument(), before);
}

TEST_F(OutlineEditing, BreakLinkTakesTheIntersectionOutOfItsRing) {
  TDiagramForm* a = artery("A", 2);
  TDiagramForm* b = artery("B", 2);
  TDiagramForm* c = artery("C", 2);
  test::linkSlots(IntersectionAt(a, 2), IntersectionAt(b, 1), LKEverything);
  // A2 is linked a second time in the same kind, which extends the existing ring: A2, B1 and C1
  // form one ring of three, not two rings of two.
  test::linkSlots(IntersectionAt(a, 2), IntersectionAt(c, 1), LKEverything);
  ResolveIntersectionLinks();
  const QByteArray before = wholeDocument();
  // The entry is built by hand in the form the outline list would supply: the arterial, the
  // intersection, its role and the kind of ring to break.
  const OutlineLinkEntry entry{b, IntersectionAt(b, 1), RingMiddle, LKEverything};
  prompts.answer(PbNo);
  EXPECT_FALSE(OutlineBreakLink(entry));
  EXPECT_EQ(prompts.texts(), QStringList{"Break the link to\n   I1\n of\n   B\n?"});
  EXPECT_EQ(wholeDocument(), before);
  prompts.answer(PbYes);
  EXPECT_TRUE(OutlineBreakLink(entry));
  ResolveIntersectionLinks();
  // An intersection outside any ring has itself as its linked node, not null. The other two stay
  // joined, so two rows are left in the list.
  EXPECT_EQ(IntersectionAt(b, 1)->LinkedNode[LKEverything], IntersectionAt(b, 1));
  EXPECT_TRUE(InSameLinkRing(IntersectionAt(a, 2), IntersectionAt(c, 1), LKEverything));
  EXPECT_EQ(BuildOutlineLinkList().size(), 2u);
  // The question answered with No recorded nothing and the confirmed break is a single step, so
  // one undo brings back all three rows.
  EXPECT_EQ(list.Count(), 1);
  undoGives(before);
  EXPECT_EQ(BuildOutlineLinkList().size(), 3u);
}

TEST_F(OutlineEditing, RenamingIsUndone) {
  TDiagramForm* a = artery("Main Street", 3);
  const QByteArray before = wholeDocument();
  RenameOutlineNode(a, IntersectionAt(a, 2), QString(70, QChar('x')));
  // Names in the record hold 63 characters, so the last 7 of the 70 are cut off.
  EXPECT_EQ(IntersectionAt(a, 2)->Parameters().Record.Name.toQString(), QString(63, QChar('x')));
  undoGives(before);
  const QString caption = QStringLiteral("Broadway between First and Tenth, northbound and southbound lanes, 2026");
  RenameOutlineNode(a, nullptr, caption);
  EXPECT_EQ(a->Caption, caption);
  // The caption is 71 characters long and is kept whole in the diagram, while the name in the
  // arterial's record keeps only the first 63. Code that needs the full text has to read the
  // caption.
  EXPECT_EQ(a->ArterialParms().Name.toQString(), caption.left(63));
  // One rename changes both the caption and the record's name, yet it is one undo step.
  EXPECT_EQ(list.Count(), 1);
  undoGives(before);
  EXPECT_EQ(a->Caption, "Main Street");
}

TEST_F(OutlineEditing, DropIsAcceptedOnAnotherIntersectionNotInItsRingOrWhereTheArteriesJoin) {
  TDiagramForm* a = artery("A", 3);
  TDiagramForm* b = artery("B", 3);
  // Both arterials get the same orientation, so none of the results below comes from a difference
  // in direction.
  a->ArterialParms().Orientation = b->ArterialParms().Orientation = 6;
  test::linkSlots(IntersectionAt(a, 2), IntersectionAt(b, 2), LKOffsetsOnly);
  ResolveIntersectionLinks();
  IntersectionLink* a2 = IntersectionAt(a, 2);
  EXPECT_FALSE(OutlineDropAccepted(a, a2, a, a2));                      // itself, mid-artery
  // Sharing a ring of a single kind, here offsets only, is enough to refuse the drop, even though
  // the other kinds are still free.
  EXPECT_FALSE(OutlineDropAccepted(a, a2, b, IntersectionAt(b, 2)));    // already in a ring with it
  EXPECT_TRUE(OutlineDropAccepted(a, a2, b, IntersectionAt(b, 3)));
  EXPECT_TRUE(OutlineDropAccepted(a, IntersectionAt(a, 3), b, IntersectionAt(b, 1)));
  // A null target is the arterial's own node; an intersection can be dropped only on another
  // intersection's node.
  EXPECT_FALSE(OutlineDropAccepted(a, a2, b, nullptr));
  // For an end intersection dropped on itself the answer is that of CanJoinArteries, so the test
  // compares the two and does not fix a result.
  EXPECT_EQ(OutlineDropAccepted(a, IntersectionAt(a, 3), a, IntersectionAt(a, 3)),
            CanJoinArteries(IntersectionAt(a, 3), IntersectionAt(a, 3), a, a));
}

}  // namespace
}  // namespace wl
