/*
 * Checks the edits that rewire links between arterials: cutting the outside links of one and
 * restoring them, renaming links when intersections move to another arterial, and deciding whether
 * two arterials can be joined. Links form rings in which a slot names the next member by arterial
 * and intersection number, both from 1, and an unlinked slot names its own intersection. The link
 * tests copy the slots of the whole document with AllSlots, run an edit and compare, so a stray
 * change in another arterial shows as well. The document is global, and each test builds its own
 * before using it.
 */
#include "model/arteryedits.h"
#include "model/intersectionlink.h"
#include "model/lists.h"
#include "richdocument.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace wl;
using namespace wl::test;

namespace {

// Copies the slots by value in visiting order, so a later edit does not alter the result. Two
// results can be compared only while the intersections keep their order.
std::vector<LinkSlot> AllSlots() {
  std::vector<LinkSlot> all;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    for (const LinkSlot& s : n->Parameters().Record.LinkSlots) all.push_back(s);
  });
  return all;
}

// A chain of N-bound arterials, each of `count` intersections, unlinked.
std::vector<TDiagramForm*> Arterials(std::initializer_list<std::pair<uint8_t, int>> shape) {
  // Clears the document first, so the arterials created here are numbered from 1 in the order of
  // shape.
  ResetWholeDocument();
  std::vector<TDiagramForm*> windows;
  for (auto [orientation, count] : shape) {
    TDiagramForm* w = CreateArterialFrame(false, false);
    w->ArterialParms().Orientation = orientation;
    // Positions count from 1: inserting at i puts the new intersection behind the i - 1 already
    // there.
    for (int i = 1; i <= count; ++i) InsertIntersection(w, i, false);
    windows.push_back(w);
  }
  return windows;
}

}  // namespace

TEST(ArteryEdits, DetachKeepsOnlyTheArterysOwnRingMembersAndReattachGivesEverySlotBack) {
  BuildRichDocument(3, 3, 2, false);
  // The middle arterial is linked to both others; add a ring that leaves it
  // and comes back: 2#1 -> 1#1 -> 2#4 (Offsets Only).
  TDiagramForm* a1 = ArterialFrameAt(1);
  TDiagramForm* a2 = ArterialFrameAt(2);
  LinkForFixture(IntersectionAt(a2, 4), IntersectionAt(a1, 1), LKOffsetsOnly);
  LinkForFixture(IntersectionAt(a2, 1), IntersectionAt(a1, 1), LKOffsetsOnly);
  const std::vector<LinkSlot> before = AllSlots();
  const int count = CountIntersections(a2);

  // The result holds what is needed to undo the cut, so it must be kept and given back for the
  // same arterial.
  const SavedLinkSlots saved = DetachExternalLinks(a2);
  int i = 0;
  for (IntersectionLink* n = a2->FFirstIntersection; n; n = n->Next) {
    ++i;
    for (int k = 0; k < LinkKindCount; ++k) {
      const LinkSlot s = n->Parameters().Record.LinkSlots[k];
      // While detached, the slots are numbered as if this arterial were the only one, so its
      // number is 1 although it is the second in the document.
      EXPECT_EQ(s.Artery, 1);
      EXPECT_GE(s.Intersection, 1);
      EXPECT_LE(s.Intersection, count);
      // Only intersections 1 and 4 may name another one, and only for Offsets Only. The other
      // slots had partners outside or none, and must fall back to their own intersection.
      if (k != LKOffsetsOnly || (i != 1 && i != 4)) {
        EXPECT_EQ(s.Intersection, i) << i << " kind " << k;
      }
    }
  }
  // The ring through the other arterial closes on this one: 1 -> 4 -> 1.
  EXPECT_EQ(IntersectionAt(a2, 1)->Parameters().Record.LinkSlots[LKOffsetsOnly].Intersection, 4);
  EXPECT_EQ(IntersectionAt(a2, 4)->Parameters().Record.LinkSlots[LKOffsetsOnly].Intersection, 1);

  ReattachExternalLinks(a2, saved);
  EXPECT_EQ(AllSlots(), before);
}

TEST(ArteryEdits, GuardReattachesWhenTheWriterThrows) {
  BuildRichDocument(3, 3, 2, false);
  const std::vector<LinkSlot> before = AllSlots();
  try {
    ExternalLinksDetached detached(ArterialFrameAt(2));
    // Proves that the guard did change the slots. Otherwise the final comparison would hold even
    // if nothing were ever reattached.
    EXPECT_NE(AllSlots(), before);
    throw std::runtime_error("disk full");
  } catch (const std::runtime_error&) {
  }
  // The guard's destructor runs while the exception leaves the try block, so the links are back by
  // the time the catch clause is entered.
  EXPECT_EQ(AllSlots(), before);
}

TEST(ArteryEdits, MoveLinksRenamesTheArteryFromTheNodeOnIncludingTheCycleTimer) {
  BuildRichDocument(3, 3, 2, false);
  TDiagramForm* a2 = ArterialFrameAt(2);
  // The plans count arterials and intersections from 0, while the link slots count from 1.
  NetworkTimingPlans()[0].SynchronizedArtery = 1;  // arterial 2, intersection 3
  NetworkTimingPlans()[0].SynchronizedIntersection = 2;
  NetworkTimingPlans()[1].SynchronizedArtery = 1;  // arterial 2, intersection 1: stays
  NetworkTimingPlans()[1].SynchronizedIntersection = 0;
  // The expected slots are worked out by hand: those naming arterial 2 from intersection 2 on now
  // name arterial 3. The intersection numbers stay, and no intersection is moved.
  std::vector<LinkSlot> expected = AllSlots();
  for (LinkSlot& s : expected)
    if (s.Artery == 2 && s.Intersection >= 2) s.Artery = 3;
  MoveLinksToArtery(IntersectionAt(a2, 2), a2, ArterialFrameAt(3));
  EXPECT_EQ(AllSlots(), expected);
  // Arterial 3 counted from 0. The second plan's intersection lies before the starting node, so
  // its arterial stays 1.
  EXPECT_EQ(NetworkTimingPlans()[0].SynchronizedArtery, 2);
  EXPECT_EQ(NetworkTimingPlans()[0].SynchronizedIntersection, 2);
  EXPECT_EQ(NetworkTimingPlans()[1].SynchronizedArtery, 1);
}

TEST(ArteryEdits, EndsAndJoinability) {
  auto w = Arterials({{ORNorth, 3}, {ORNorth, 4}, {ORSouth, 2}, {2 /* Into */, 2}});
  // 0 is the first intersection, 1 the last, and 2 neither, which also covers an intersection that
  // belongs to another window.
  EXPECT_EQ(EndDirectionOfIntersection(w[0]->FFirstIntersection, w[0]), 0);
  EXPECT_EQ(EndDirectionOfIntersection(w[0]->FLastIntersection, w[0]), 1);
  EXPECT_EQ(EndDirectionOfIntersection(IntersectionAt(w[0], 2), w[0]), 2);
  EXPECT_EQ(EndDirectionOfIntersection(w[1]->FFirstIntersection, w[0]), 2);

  struct Case {
    const char* name;
    IntersectionLink* a;
    IntersectionLink* b;
    TDiagramForm* aw;
    TDiagramForm* bw;
    bool expected;
  };
  // Two ends join when the arterials run on into each other: a last with a first in the same
  // direction, or two firsts when the directions are opposite. Two firsts in the same direction
  // would point away from each other.
  const Case cases[] = {
      {"last of one, first of the other", w[0]->FLastIntersection, w[1]->FFirstIntersection, w[0], w[1], true},
      {"two first intersections", w[0]->FFirstIntersection, w[1]->FFirstIntersection, w[0], w[1], false},
      {"two firsts facing opposite ways", w[0]->FFirstIntersection, w[2]->FFirstIntersection, w[0], w[2], true},
      {"a middle intersection", IntersectionAt(w[1], 2), w[0]->FLastIntersection, w[1], w[0], false},
      {"the same arterial", w[0]->FFirstIntersection, w[0]->FLastIntersection, w[0], w[0], false},
      {"no compass code", w[0]->FLastIntersection, w[3]->FFirstIntersection, w[0], w[3], false},
      {"no window", w[0]->FLastIntersection, w[1]->FFirstIntersection, w[0], nullptr, false},
  };
  for (const Case& c : cases) EXPECT_EQ(CanJoinArteries(c.a, c.b, c.aw, c.bw), c.expected) << c.name;

  // Linked with Everything at the joining ends: still joinable; linked
  // anywhere else: not.
  LinkForFixture(w[0]->FLastIntersection, w[1]->FFirstIntersection, LKEverything);
  EXPECT_TRUE(CanJoinArteries(w[0]->FLastIntersection, w[1]->FFirstIntersection, w[0], w[1]));
  // The earlier link stays in place and the question is the same as before, so the new link
  // between intersections 1 and 3 alone turns the answer.
  LinkForFixture(IntersectionAt(w[0], 1), IntersectionAt(w[1], 3), LKEverything);
  EXPECT_FALSE(CanJoinArteries(w[0]->FLastIntersection, w[1]->FFirstIntersection, w[0], w[1]));
}
