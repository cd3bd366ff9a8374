// The outline's tree, its list of link rings and its action states.
#include "model/lists.h"
#include "model/modeltestsupport.h"
#include "shell/arterialoutline.h"

#include <gtest/gtest.h>
#include <array>

namespace wl {
namespace {

struct Outline : test::ModelFixture {
  // Slot k of a names the b-th intersection of the arterial numbered n.
  static void point(IntersectionLink* a, int k, int n, int b) {
    a->Parameters().Record.LinkSlots[k] = LinkSlot{uint16_t(n), uint16_t(b)};
  }
  static void resolve() {
    MarkLinksChanged();
    ResolveIntersectionLinks();
  }
  // (arterial number, intersection number, role, kind) of each entry.
  static std::vector<std::array<int, 4>> describe(const OutlineLinkList& list) {
    std::vector<std::array<int, 4>> out;
    for (const OutlineLinkEntry& e : list)
      out.push_back({IndexOfArterialFrame(e.Diagram), IndexOfIntersection(e.Diagram, e.Link), e.Role, e.Kind});
    return out;
  }
};

TEST_F(Outline, TreeHoldsEveryArterialWithItsIntersectionsInOrder) {
  TDiagramForm* a = addArterial("Main Street", 6, 3);
  TDiagramForm* b = addArterial("Oak Avenue", 4, 2);
  IntersectionAt(a, 2)->Parameters().Record.Name.assign(QStringLiteral("Elm"));
  const std::vector<OutlineArtery> tree = BuildOutlineTree();
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0].Node.Diagram, a);
  EXPECT_EQ(tree[0].Node.Link, nullptr);
  EXPECT_EQ(tree[0].Node.Text, "Main Street");
  ASSERT_EQ(tree[0].Intersections.size(), 3u);
  EXPECT_EQ(tree[0].Intersections[1].Link, IntersectionAt(a, 2));
  EXPECT_EQ(tree[0].Intersections[1].Text, "Elm");
  EXPECT_EQ(tree[1].Node.Text, "Oak Avenue");
  EXPECT_EQ(tree[1].Intersections.size(), 2u);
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
  point(IntersectionAt(ArterialFrameAt(1), 2), 0, 3, 1);
  point(IntersectionAt(ArterialFrameAt(3), 1), 0, 2, 3);
  resolve();
  using E = std::array<int, 4>;
  EXPECT_EQ(describe(BuildOutlineLinkList()), (std::vector<E>{{1, 2, 1, 0}, {3, 1, 0, 0}, {2, 3, 255, 0}}));
}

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
  EXPECT_EQ(describe(BuildOutlineLinkList()),
            (std::vector<E>{{1, 1, 1, 1}, {2, 1, 255, 1}, {1, 3, 1, 0}, {2, 2, 255, 0}, {1, 3, 1, 2}, {2, 2, 255, 2}}));
}

TEST_F(Outline, ARingThatDoesNotReturnEndsAtItsFirstRepeatedMember) {
  TDiagramForm* a = addArterial("A", 6, 3);
  // A1 -> A2 -> A3 -> A2: A1 is never reached again.
  point(IntersectionAt(a, 1), 0, 1, 2);
  point(IntersectionAt(a, 2), 0, 1, 3);
  point(IntersectionAt(a, 3), 0, 1, 2);
  resolve();
  using E = std::array<int, 4>;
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
  ASSERT_EQ(describe(list), (std::vector<E>{{1, 1, 1, 0}, {2, 1, 255, 0}, {1, 2, 1, 0}, {2, 2, 255, 0},
                                            {1, 3, 1, 2}, {2, 2, 255, 2}}));
  MoveLinkBlocksToTop(list, IntersectionAt(b, 2));
  EXPECT_EQ(describe(list), (std::vector<E>{{1, 2, 1, 0}, {2, 2, 255, 0}, {1, 3, 1, 2}, {2, 2, 255, 2},
                                            {1, 1, 1, 0}, {2, 1, 255, 0}}));
  const OutlineLinkList before = list;
  MoveLinkBlocksToTop(list, nullptr);  // in no block
  EXPECT_EQ(describe(list), describe(before));
}

TEST_F(Outline, ActionsFollowTheSelection) {
  TDiagramForm* two = addArterial("A", 6, 2);
  TDiagramForm* three = addArterial("B", 6, 3);
  struct Case {
    OutlineSelection s;
    bool edit, del, duplicate, findLinks, breakLink, addsArtery;
    const char* editHint;
  };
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
    EXPECT_EQ(a.Copy, c.edit);
    EXPECT_EQ(a.ViewDiagram, c.edit);
    EXPECT_EQ(a.Delete, c.del);
    EXPECT_EQ(a.Duplicate, c.duplicate);
    EXPECT_EQ(a.FindLinks, c.findLinks);
    EXPECT_EQ(a.BreakLink, c.breakLink);
    EXPECT_EQ(a.EditLinkedDiagram, c.breakLink);
    EXPECT_EQ(a.AddsArtery, c.addsArtery);
    EXPECT_EQ(a.EditHint, c.editHint);
    EXPECT_EQ(a.DeleteHint, QString(c.editHint).replace("Edit", "Delete"));
    EXPECT_EQ(a.AddHint, c.addsArtery ? "Add New Artery/Diagram" : "Add New Intersection after Selection");
  }
}

}  // namespace
}  // namespace wl
