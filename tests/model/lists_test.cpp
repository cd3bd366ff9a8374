/*
 * Exercises the document's lists: arteries form a ring numbered from one, and each holds a chain
 * of intersections that ends in null. A link slot names its target by artery number and position,
 * so inserting or deleting has to renumber the slots, and ResolveIntersectionLinks turns the
 * numbers into node pointers. The tests build arteries with makeArtery, change the lists or slots,
 * and read back both forms. A random run compares the links with a separate model keyed by ID.
 * Capacity, orientation and the dialog for a new artery are checked as well.
 */
#include "documentfixture.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/ui/numofintersectsdlg.h"
#include "support/testsupport.h"
#include "model/document.h"

#include <QComboBox>
#include <QSpinBox>

#include <QRandomGenerator>
#include <map>
#include <optional>

using namespace wl;
using namespace wl::test;

namespace {

class Lists : public DocumentTest {};

// Answers the model's questions without a user. An empty choice stands for a cancelled dialog, and
// the counter shows how often closing was asked about.
struct FakeListEvents : ArterialListEvents {
  std::optional<NewArteryChoice> choice;
  bool allowClose = true;
  int closeQuestions = 0;
  std::optional<NewArteryChoice> askNewArtery() override { return choice; }
  bool queryCloseDocument() override {
    ++closeQuestions;
    return allowClose;
  }
};

// Uninstalls in the destructor, so the listener is also removed when an ASSERT leaves the test
// early. Declare the listener before this object, so that it is destroyed after it.
struct ScopedListEvents {
  explicit ScopedListEvents(ArterialListEvents* e) { installArterialListEvents(e); }
  ~ScopedListEvents() { installArterialListEvents(nullptr); }
};

// Returns a reference into the node's record, so every call sees the present value. It must not be
// kept after the node is deleted.
const LinkSlot& slotOf(IntersectionLink* n, int kind) { return n->Parameters().Record.LinkSlots[kind]; }

}  // namespace

TEST_F(Lists, ArteriesFormARingNumberedFromOne) {
  // With no artery there is nothing to clamp to, so even this lenient lookup gives null.
  EXPECT_EQ(ArterialFrameAt(1), nullptr);
  TDiagramForm* a = CreateArterialFrame(false, false);
  EXPECT_EQ(FirstArterialFrame(), a);
  // A lone artery is its own neighbour on both sides; the ring has no null ends, so a walk must
  // stop when it is back at the first.
  EXPECT_EQ(a->FNextDiagram, a);
  EXPECT_EQ(a->FPreviousDiagram, a);
  EXPECT_EQ(a->Caption, QStringLiteral("Arterial/Diagram Window #1"));
  TDiagramForm* b = CreateArterialFrame(false, false);
  TDiagramForm* c = CreateArterialFrame(false, false);
  EXPECT_EQ(b->ArterialParms().Name.toQString(), QStringLiteral("Arterial/Diagram Window #2"));
  EXPECT_EQ(a->FNextDiagram, b);
  EXPECT_EQ(c->FNextDiagram, a);
  EXPECT_EQ(a->FPreviousDiagram, c);
  EXPECT_EQ(CountArterialFrames(), 3);
  // Numbers outside 1 to 3 are clamped here: 0 gives the first and 9 the last. The strict lookup
  // below gives null for 0 and 4 instead.
  EXPECT_EQ(ArterialFrameAt(0), a);
  EXPECT_EQ(ArterialFrameAt(1), a);
  EXPECT_EQ(ArterialFrameAt(3), c);
  EXPECT_EQ(ArterialFrameAt(9), c);
  EXPECT_EQ(StrictArterialFrameAt(0), nullptr);
  EXPECT_EQ(StrictArterialFrameAt(3), c);
  EXPECT_EQ(StrictArterialFrameAt(4), nullptr);
  EXPECT_EQ(IndexOfArterialFrame(b), 2);
  // Zero is free to mean "not found" because numbering starts at one.
  EXPECT_EQ(IndexOfArterialFrame(nullptr), 0);
  EXPECT_FALSE(DiagramSaved());
}

TEST_F(Lists, IntersectionsAreFoundByPositionAndID) {
  TDiagramForm* w = makeArtery(3, 101);
  EXPECT_EQ(CountIntersections(w), 3);
  // Unlike the artery lookup, positions are not clamped: both 0 and count + 1 give null.
  EXPECT_EQ(IntersectionAt(w, 0), nullptr);
  EXPECT_EQ(IntersectionAt(w, 4), nullptr);
  EXPECT_EQ(IntersectionAt(w, 3), w->FLastIntersection);
  EXPECT_EQ(IndexOfIntersection(w, w->FLastIntersection), 3);
  // Null counts as the place after the last, 3 + 1 = 4, which is also the position at which an
  // append is made.
  EXPECT_EQ(IndexOfIntersection(w, nullptr), 4);
  // Given a node instead of an artery, the count runs from that node to the end: the second and
  // third.
  EXPECT_EQ(CountIntersections(w->FFirstIntersection->Next), 2);
  TDiagramForm* other = makeArtery(2, 201);
  TDiagramForm* found = nullptr;
  IntersectionLink* node = nullptr;
  FindIntersectionByID(202, found, node);
  EXPECT_EQ(found, other);
  EXPECT_EQ(node, other->FLastIntersection);
  // A failed search overwrites both results and leaves the first artery in found, so callers must
  // test the node, not the frame.
  FindIntersectionByID(999, found, node);
  EXPECT_EQ(found, FirstArterialFrame());
  EXPECT_EQ(node, nullptr);
  // Appending at count + 1 makes the last; positions beyond are clamped.
  IntersectionLink* last = InsertIntersection(w, 4, false);
  EXPECT_EQ(w->FLastIntersection, last);
  IntersectionLink* beyond = InsertIntersection(w, 40, false);
  EXPECT_EQ(w->FLastIntersection, beyond);
  EXPECT_EQ(beyond->Previous, last);
  // The analysis range has to follow the new tail along with the list itself.
  EXPECT_EQ(w->FAnalysisLast, beyond);
}

TEST_F(Lists, TheNewArteryDialogChoosesCountAndOrientation) {
  FakeListEvents events;
  ScopedListEvents scope(&events);
  // A second plan shows that the band setup below reaches every plan and not just the first.
  NetworkTimingPlans().push_back(NetworkTimingPlans()[0]);
  EXPECT_EQ(CreateArterialFrame(true, false), nullptr);  // cancelled
  EXPECT_EQ(FirstArterialFrame(), nullptr);

  events.choice = NewArteryChoice{5, 6};
  TDiagramForm* w = CreateArterialFrame(true, false);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(CountIntersections(w), 5);
  EXPECT_EQ(w->ArterialParms().Orientation, 6);
  ASSERT_EQ(w->FTimingPlanLayouts.size(), 2u);
  for (int plan = 0; plan < 2; ++plan) {
    // Bands start at opposite ends: direction 0 at the first intersection, direction 1 at the
    // last.
    EXPECT_EQ(w->FFirstIntersection->Parameters().Timings[size_t(plan)].Directions[0].Bands[0].Action, BAStart);
    EXPECT_EQ(w->FLastIntersection->Parameters().Timings[size_t(plan)].Directions[1].Bands[0].Action, BAStart);
  }
  // Fitted to the four 500-foot links and the first intersection placed.
  const float side = w->FFirstIntersection->Parameters().Record.Distance / w->FDiagramParms.HorizontalScale;
  // The margin is the first intersection's distance at the resulting scale. One margin comes off
  // each side of 9.0, and the width left over must hold 4 x 500 = 2000 feet.
  EXPECT_NEAR(w->FDiagramParms.HorizontalScale, 2000 / (9.0 - 2 * side), 1e-3);
  EXPECT_EQ(MaximumCapacity(), 1900);
}

TEST_F(Lists, DeletingTheFirstArteryRenumbersAndBypassesItsLinks) {
  TDiagramForm* a1 = makeArtery(3);
  TDiagramForm* a2 = makeArtery(3);
  TDiagramForm* a3 = makeArtery(3);
  // One ring of kind 0: A1#2 -> A2#1 -> A3#3 -> A1#2; a kind-1 pair A2#2 <-> A3#1.
  IntersectionLink* p = IntersectionAt(a1, 2);
  IntersectionLink* q = IntersectionAt(a2, 1);
  IntersectionLink* r = IntersectionAt(a3, 3);
  p->Parameters().Record.LinkSlots[0] = slot(2, 1);
  q->Parameters().Record.LinkSlots[0] = slot(3, 3);
  r->Parameters().Record.LinkSlots[0] = slot(1, 2);
  linkSlots(IntersectionAt(a2, 2), IntersectionAt(a3, 1), 1);
  // Set by hand so that the deletion can be seen to clear it.
  CurrentDocument().DiagramSaved = true;

  EXPECT_TRUE(DeleteArterialFrame(a1, false));
  EXPECT_EQ(FirstArterialFrame(), a2);
  EXPECT_EQ(CountArterialFrames(), 2);
  // With artery 1 gone, 2 becomes 1 and 3 becomes 2, so this slot goes from (3,3) to (2,3). The
  // next one named the deleted node; it takes over that node's target (2,1), which renumbers to
  // (1,1).
  EXPECT_EQ(slotOf(q, 0), slot(2, 3));
  EXPECT_EQ(slotOf(r, 0), slot(1, 1));  // bypasses the deleted member
  EXPECT_EQ(slotOf(IntersectionAt(a2, 2), 1), slot(2, 1));
  EXPECT_EQ(slotOf(IntersectionAt(a3, 1), 1), slot(1, 2));
  // An unlinked slot names its own intersection, so (3,2) has to become (2,2) or it would point at
  // a stranger.
  EXPECT_EQ(slotOf(IntersectionAt(a3, 2), 2), slot(2, 2));  // own slots renumbered too
  EXPECT_FALSE(DiagramSaved());
  EXPECT_TRUE(AAPExported());
  ResolveIntersectionLinks();
  EXPECT_EQ(q->LinkedNode[0], r);
  EXPECT_EQ(r->LinkedNode[0], q);
}

TEST_F(Lists, DeletingTheOnlyArteryAsksToCloseTheDocument) {
  FakeListEvents events;
  ScopedListEvents scope(&events);
  TDiagramForm* w = makeArtery(3);
  NetworkParms().CurrentTimingPlan = 0;
  // Given a nonzero value so that the reset on closing is visible.
  NetworkParms().SynchronizeHorizontalScales = 1;
  events.allowClose = false;
  // A refusal makes the deletion fail and leaves the artery in place. The question is put again on
  // the next attempt, hence two in the end.
  EXPECT_FALSE(DeleteArterialFrame(w, false));
  EXPECT_EQ(FirstArterialFrame(), w);
  events.allowClose = true;
  EXPECT_TRUE(DeleteArterialFrame(w, false));
  EXPECT_EQ(FirstArterialFrame(), nullptr);
  EXPECT_EQ(events.closeQuestions, 2);
  EXPECT_EQ(NetworkParms().SynchronizeHorizontalScales, 0);
  // Closing leaves an empty document with nothing to save, whereas deleting one artery of several
  // marks it unsaved.
  EXPECT_TRUE(DiagramSaved());
}

TEST_F(Lists, DeletingAnIntersectionRepairsItsNeighbours) {
  ScriptedPrompts prompts;
  TDiagramForm* w = makeArtery(3);
  NetworkTimingPlans().push_back(NetworkTimingPlans()[0]);
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
    // Each intersection needs a timing for every plan, so adding a network plan means adding one
    // here too.
    n->Parameters().Timings.push_back(n->Parameters().Timings[0]);
    for (auto& t : n->Parameters().Timings) {
      // Stop and Taper both differ from Continue, so the repair can be told from values that were
      // already right.
      t.Directions[0].Bands[0].Action = BAStop;
      t.Directions[1].Bands[0].Action = BATaper;
    }
  }
  w->FDiagramParms.HScaleUnlocked = 0;
  IntersectionLink* second = IntersectionAt(w, 2);
  EXPECT_TRUE(DeleteIntersection(w, w->FLastIntersection, false));
  EXPECT_EQ(w->FLastIntersection, second);
  for (const auto& t : second->Parameters().Timings) {
    EXPECT_EQ(t.Directions[1].Bands[0].Action, BAContinue);  // its own direction
    EXPECT_EQ(t.Directions[0].Bands[0].Action, BAContinue);  // the opposite one
  }
  EXPECT_EQ(prompts.requests().size(), 0);
  // Two intersections are the least an artery may have. The deletion is refused with a message and
  // the count stays at two.
  EXPECT_FALSE(DeleteIntersection(w, second, false));
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].text,
            QStringLiteral("Cannot delete intersection.\r\nToo few intersections along artery."));
  EXPECT_EQ(prompts.requests()[0].helpContext, 93);
  EXPECT_EQ(CountIntersections(w), 2);

  // A middle intersection hands its distance on; the new end keeps Stop.
  TDiagramForm* v = makeArtery(4);  // distances 100, 200, 300, 400
  v->FDiagramParms.HScaleUnlocked = 0;
  IntersectionLink* third = IntersectionAt(v, 3);
  // Same direction as the Taper above, but Stop is left alone when this intersection becomes the
  // last.
  third->Parameters().Timings[0].Directions[1].Bands[0].Action = BAStop;
  EXPECT_TRUE(DeleteIntersection(v, IntersectionAt(v, 2), false));
  // The deleted second intersection's 200 is added to the third's own 300.
  EXPECT_FLOAT_EQ(third->Parameters().Record.Distance, 500);
  EXPECT_TRUE(DeleteIntersection(v, v->FLastIntersection, false));
  EXPECT_EQ(third->Parameters().Timings[0].Directions[1].Bands[0].Action, BAStop);
}

TEST_F(Lists, SlotsNamingNothingResolveToThemselvesAndRingsAreClosed) {
  TDiagramForm* a = makeArtery(3);
  TDiagramForm* b = makeArtery(3);
  IntersectionLink* x = IntersectionAt(a, 1);
  IntersectionLink* y = IntersectionAt(b, 2);
  x->Parameters().Record.LinkSlots[0] = slot(9, 1);  // no arterial 9
  x->Parameters().Record.LinkSlots[1] = slot(2, 7);  // no intersection 7
  x->Parameters().Record.LinkSlots[2] = slot(2, 2);  // a one-way link to y
  // The slots were written directly, so the change is announced before the pointers are resolved.
  MarkLinksChanged();
  ResolveIntersectionLinks();
  // A slot that names nothing is rewritten to its owner's number, so the pointers fall back to the
  // owner and its artery and are not null.
  EXPECT_EQ(slotOf(x, 0), slot(1, 1));
  EXPECT_EQ(x->LinkedNode[0], x);
  EXPECT_EQ(x->LinkedWindow[1], a);
  EXPECT_EQ(x->LinkedNode[2], y);
  // Resolving follows slots one way only: y still names itself although x points at it.
  EXPECT_EQ(y->LinkedNode[2], y);

  CheckLinkRings();
  // Closing the ring gives y a slot back to (1,1), making x to y to x. Without it a walk from x
  // would never return to x.
  EXPECT_EQ(slotOf(y, 2), slot(1, 1));
  EXPECT_EQ(y->LinkedNode[2], x);
  // Nodes keep only their successor; in a ring of two the predecessor is the other node, and a
  // lone node is its own.
  EXPECT_EQ(PreviousInLinkRing(x, 2), y);
  EXPECT_EQ(PreviousInLinkRing(x, 0), x);
  int count = 0, other = 0;
  LinkRingSize(a, x, 2, count, other);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(other, 1);
  EXPECT_TRUE(InSameLinkRing(x, y, 2));
  EXPECT_FALSE(InSameLinkRing(x, y, 1));
  // This form takes no kind and finds the pair although they share only the ring of kind 2.
  EXPECT_TRUE(InSameLinkRingByPointer(x, y));
  EXPECT_TRUE(HasLinkToArtery(b, x, 2));
  EXPECT_FALSE(HasLinkToArtery(b, x, 0));
  EXPECT_TRUE(HasLinksToOtherArteries(a, 2));
  EXPECT_FALSE(HasLinksToOtherArteries(a, 0));
}

TEST_F(Lists, RenumberingFollowsStableIntersectionAndCycleTimer) {
  TDiagramForm* a = makeArtery(4);
  TDiagramForm* b = makeArtery(2);
  a->ArterialParms().StableIntersection = 3;
  NetworkTimingPlans()[0].SynchronizedArtery = 0;
  NetworkTimingPlans()[0].SynchronizedIntersection = 3;  // the fourth
  linkSlots(IntersectionAt(a, 4), IntersectionAt(b, 1), 0);
  ASSERT_EQ(slotOf(IntersectionAt(b, 1), 0), slot(1, 4));
  // Renumber first, while the node still stands at its old position. Positions from 2 onwards go
  // up by one, so (1,4) becomes (1,5); after the insertion the same call would start from a
  // shifted list.
  RenumberLinksAfter(a, IntersectionAt(a, 2), 1);
  InsertIntersection(a, 2, false);
  EXPECT_EQ(slotOf(IntersectionAt(b, 1), 0), slot(1, 5));
  EXPECT_EQ(a->ArterialParms().StableIntersection, 4);
  EXPECT_EQ(NetworkTimingPlans()[0].SynchronizedIntersection, 4);
  // The new node starts out linked to itself at its own position, and the old second one follows
  // to 3.
  EXPECT_EQ(slotOf(IntersectionAt(a, 2), 0), slot(1, 2));
  EXPECT_EQ(slotOf(IntersectionAt(a, 3), 1), slot(1, 3));
}

TEST_F(Lists, RandomInsertsAndDeletesKeepNumberingAndLinkRings) {
  ScriptedPrompts prompts;
  // The fixed seed repeats the same sequence on every run, so a failing step can be reproduced.
  QRandomGenerator random(20240611);
  for (int a = 0; a < 3; ++a) makeArtery(3);
  int nextId = 1;
  // Unique IDs identify a node through all renumbering, which positions cannot do.
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) { n->Parameters().Record.IDNumber = nextId++; });
  // Expected rings by ID: kind -> id -> next id.
  std::map<int, int> next[LinkKindCount];
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    for (int k = 0; k < LinkKindCount; ++k) next[k][n->Parameters().Record.IDNumber] = n->Parameters().Record.IDNumber;
  });
  auto idOf = [](IntersectionLink* n) { return n->Parameters().Record.IDNumber; };

  for (int step = 0; step < 300; ++step) {
    TDiagramForm* w = ArterialFrameAt(1 + int(random.bounded(3)));
    const int count = CountIntersections(w);
    const int action = int(random.bounded(3));
    if (action == 0) {
      // The range is 1 to count + 1. At count + 1 the lookup gives null, the append case, where no
      // later position needs to move.
      const int n = 1 + int(random.bounded(count + 1));
      RenumberLinksAfter(w, IntersectionAt(w, n), 1);
      IntersectionLink* node = InsertIntersection(w, n, false);
      node->Parameters().Record.IDNumber = nextId;
      for (int k = 0; k < LinkKindCount; ++k) next[k][nextId] = nextId;
      ++nextId;
    } else if (action == 1) {
      IntersectionLink* node = IntersectionAt(w, 1 + int(random.bounded(count)));
      // Read before the deletion, because the node cannot be used afterwards.
      const int id = idOf(node);
      // At two intersections the deletion is refused, and then the expected rings must stay as
      // they are.
      if (DeleteIntersection(w, node, false)) {
        for (auto& ring : next) {
          // Whoever pointed at the deleted ID takes over its successor: from 4 to 7 to 9, deleting
          // 7 leaves 4 to 9. The deleted entry is skipped here and must survive until the loop
          // ends, since its successor is read from it.
          for (auto& [from, to] : ring)
            if (to == id && from != id) to = ring[id];
          ring.erase(id);
        }
      }
    } else {
      // Link two intersections anywhere by exchanging their slots.
      int total = 0;
      ForEachIntersection([&](TDiagramForm*, IntersectionLink*) { ++total; });
      IntersectionLink* p = nullptr;
      IntersectionLink* q = nullptr;
      int i = 0;
      const int ip = int(random.bounded(total)), iq = int(random.bounded(total));
      ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
        if (i == ip) p = n;
        if (i == iq) q = n;
        ++i;
      });
      const int k = int(random.bounded(LinkKindCount));
      // Only join separate rings so that exchanging slots merges them.
      if (!InSameLinkRing(p, q, k) && p != q) {
        linkSlots(p, q, k);
        // Mirrors the slot exchange. Rings 1-2 and 5-6 exchanged at 1 and 5 give 1 to 6 to 5 to 2
        // to 1; within a single ring the same exchange would split it.
        std::swap(next[k][idOf(p)], next[k][idOf(q)]);
      }
    }
    // Every slot names the intersection the expected ring says, by identity.
    MarkLinksChanged();
    ResolveIntersectionLinks();
    ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
      for (int k = 0; k < LinkKindCount; ++k) {
        IntersectionLink* target = n->LinkedNode[k];
        // An ASSERT leaves only this lambda, so the walk and later steps still run after a
        // failure.
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(idOf(target), next[k][idOf(n)]) << "step " << step << " kind " << k;
      }
    });
    ForEachArterialFrame([](TDiagramForm* w) {
      EXPECT_EQ(w->FAnalysisFirst, w->FFirstIntersection);
      EXPECT_EQ(w->FAnalysisLast, w->FLastIntersection);
      EXPECT_EQ(IntersectionAt(w, CountIntersections(w)), w->FLastIntersection);
      EXPECT_GE(CountIntersections(w), 2);
    });
  }
}

TEST_F(Lists, CapacityIsTheLargestDownstreamSaturationFlow) {
  TDiagramForm* a = makeArtery(3);
  TDiagramForm* b = makeArtery(2);
  IntersectionAt(a, 2)->Parameters().Record.Approaches[1].DownstreamSaturationFlow = 3600;
  IntersectionAt(b, 1)->Parameters().Record.Approaches[0].DownstreamSaturationFlow = 2000;
  {
    // The batch ends with the enclosing braces, so the scope decides when the postponed update
    // takes place.
    CapacityUpdateBatch batch;
    UpdateMaximumCapacity();
    EXPECT_EQ(MaximumCapacity(), 1900);  // deferred to the end of the batch
  }
  // The largest over both arteries: 3600 against 2000 and the default 1900. The per-artery values
  // below stay separate by direction.
  EXPECT_EQ(MaximumCapacity(), 3600);
  EXPECT_EQ(a->MaximumDirectionCapacity[0], 1900);
  EXPECT_EQ(a->MaximumDirectionCapacity[1], 3600);
  EXPECT_EQ(b->MaximumDirectionCapacity[0], 2000);
}

TEST_F(Lists, ArteryOrientationIsTheMostFrequentOfItsIntersections) {
  TDiagramForm* w = makeArtery(4);
  const uint8_t codes[4] = {6, 5, 6, 5};
  int i = 0;
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) n->Parameters().Record.Orientation = codes[i++];
  TDiagramForm* compass = makeArtery(2);
  compass->ArterialParms().Orientation = 7;
  ResolveArteryOrientations();
  // Codes 6 and 5 occur twice each; the tie goes to 5, the lower code, and not to 6, which comes
  // first.
  EXPECT_EQ(w->ArterialParms().Orientation, 5);
  // No codes were set on this artery's intersections, and it keeps its own orientation.
  EXPECT_EQ(compass->ArterialParms().Orientation, 7);
}

TEST_F(Lists, TheNewArteryDialogGivesCountAndCompassCode) {
  TNumOfIntersectsDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Number of Intersections"));
  EXPECT_EQ(dialog.IntersectionCount(), 2);
  EXPECT_EQ(dialog.Orientation(), 4);
  dialog.TheNumber->setValue(1000);  // at most 999
  dialog.OrientationOfRight->setCurrentIndex(3);
  EXPECT_EQ(dialog.IntersectionCount(), 999);
  // Codes start at 4 for the first entry, so index 3 gives 4 + 3 = 7.
  EXPECT_EQ(dialog.Orientation(), 7);
}
