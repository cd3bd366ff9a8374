/*
 * Exercises linking between intersections that stand for the same place on different arteries:
 * queries over a link ring, split rescaling, the link step with its refusals and undo, and the
 * handling of copies that share an ID. The Linking fixture builds Main running north and Cross
 * running east with three intersections apiece, and LinkStep adds an event recorder and an undo
 * list. Most checks set splits, IDs, positions or links by hand, call the model, then compare
 * prompts, ring membership, copied splits or the serialised document. Snapshots are taken after
 * the preparation and before the call, so only the call's own changes count.
 */
#include "model/linking.h"
#include "model/document.h"

#include "editing/undo_snapshots.h"
#include "model/cyclechange.h"
#include "model/geogeometry.h"
#include "model/hooks.h"
#include "model/linked.h"
#include "model/lists.h"
#include "model/rings.h"
#include "support/testsupport.h"

#include "documentfixture.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using namespace wl;
using namespace wl::test;

namespace {

constexpr double Degree = 3.14159265358979323846 / 180.0;

// Builds an artery and names its intersections after the caption, counting from 1, so the second
// node of "Main" is "Main 2". The expected message texts further down depend on these names.
TDiagramForm* arteryNamed(const char* caption, uint8_t orientation, int count, uint16_t firstId = 0) {
  TDiagramForm* w = makeArtery(count, firstId);
  w->Caption = QString::fromLatin1(caption);
  w->ArterialParms().Orientation = orientation;
  int i = 0;
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next)
    n->Parameters().Record.Name.assign(QStringLiteral("%1 %2").arg(QString::fromLatin1(caption)).arg(++i));
  return w;
}

// Angles are in radians. The assignment replaces the node's whole measurement list with a single
// entry, so repeated calls move the position instead of piling up measurements.
void measureAt(IntersectionLink* node, double latitude, double longitude) {
  GPSPositionMeasurement m{};
  m.Latitude = latitude;
  m.Longitude = longitude;
  m.Height = 0;
  node->Parameters().Measurements = {m};
}

// Latitude step (radians) that puts a point the given distance north of the
// reference point, as the straight-line distance measures it.
double northStep(double feet, double latitude, double longitude) {
  // Measures a small probe step and scales it linearly. A step of 1e-5 radians is roughly 209 feet
  // on the ground, close to the 300 feet asked for, so curvature adds far less error than the 0.01
  // foot margin used by the threshold test.
  const double probe = 1e-5;
  const double d = ECEFDistanceFeet(GeodeticToECEF(latitude, longitude, 0),
                                    GeodeticToECEF(latitude + probe, longitude, 0));
  return probe * feet / d;
}

QString line(const char* text) { return QStringLiteral("\t") + QString::fromLatin1(text) + QStringLiteral("\r\n"); }

// Base fixture with two arteries that start out unlinked. main(n) and cross(n) count from 1,
// matching the node names, so main(2) is the middle intersection "Main 2".
class Linking : public DocumentTest {
protected:
  void SetUp() override {
    DocumentTest::SetUp();
    main_ = arteryNamed("Main", ORNorth, 3);
    cross_ = arteryNamed("Cross", OREast, 3);
  }
  IntersectionLink* main(int n) const { return IntersectionAt(main_, n); }
  IntersectionLink* cross(int n) const { return IntersectionAt(cross_, n); }

  // Both pointers are reassigned by SetUp, including the calls that some tests make inside their
  // loops. Fetch nodes through main(n) and cross(n) again after such a call instead of keeping
  // older pointers.
  TDiagramForm* main_ = nullptr;
  TDiagramForm* cross_ = nullptr;
  ScriptedPrompts prompts;
};

// ---- Copies sharing an ID far apart -------------------------------------------------

TEST_F(Linking, DistantCommonIDsAreListedOnlyBeyondThreeHundredFeet) {
  const double lat = 40 * Degree, lon = -75 * Degree;
  main(2)->Parameters().Record.IDNumber = 12;
  cross(2)->Parameters().Record.IDNumber = 12;
  struct Case {
    double feet;
    bool listed;
  };
  // The first two cases bracket the 300 foot limit by 0.01 foot on either side. The 301 foot case
  // has to stay last, because the text checks after the loop use the positions left by the final
  // round.
  for (const Case c : {Case{299.99, false}, Case{300.01, true}, Case{301.0, true}}) {
    SCOPED_TRACE(c.feet);
    measureAt(main(2), lat, lon);
    measureAt(cross(2), lat + northStep(c.feet, lat, lon), lon);
    EXPECT_EQ(ListDistantCommonIDs(main(2)).isEmpty(), !c.listed);
    // A null node asks about the whole document instead of one ID group, and the same limit must
    // hold for it.
    EXPECT_EQ(ListDistantCommonIDs(nullptr).isEmpty(), !c.listed);
  }
  // At 301 ft: each copy starts a group of its own, in ring order from its window.
  const QString mainFirst = line("Main 2 (#12) of Main") + line("Cross 2 (#12) of Cross (301 feet)");
  const QString crossFirst = line("Cross 2 (#12) of Cross") + line("Main 2 (#12) of Main (301 feet)");
  EXPECT_EQ(ListDistantCommonIDs(cross(2)),
            QStringLiteral("These intersections have the same ID number, but a suspiciously large distance separates "
                           "their geographic locations:\r\n") +
                mainFirst + QStringLiteral("\r\n") + crossFirst +
                QStringLiteral("\r\nThis isn't necessarily an error, but it can have unintended consequences when "
                               "importing/exporting geographic coordinates or UTDF files or when using the Ferrolex "
                               "utility.\r\nYou'll probably want to correct this before doing any of these."));
  // The whole-document form has the groups alone, without introduction or advice. The groups are
  // separated by an empty line, and chop(2) drops the final carriage return and line feed, which
  // that form leaves out.
  QString bare = mainFirst + QStringLiteral("\r\n") + crossFirst;
  bare.chop(2);
  EXPECT_EQ(ListDistantCommonIDs(nullptr), bare);

  // A node outside every group, and the switched-off warning, give nothing.
  EXPECT_EQ(ListDistantCommonIDs(main(1)), QString());
  DesktopPrefs.WarningsOff = DistantCommonIDsWarning;
  EXPECT_EQ(ListDistantCommonIDs(main(2)), QString());
  EXPECT_EQ(ListDistantCommonIDs(nullptr), QString());
}

// Only Main 2 is given a measurement here, so there is no pair of positions to compare. After the
// reset only the null form is queried, since the node pointers belong to the document that was
// just reset.
TEST_F(Linking, CopiesWithoutPositionOrDocumentAreNotDistant) {
  main(2)->Parameters().Record.IDNumber = 12;
  cross(2)->Parameters().Record.IDNumber = 12;
  measureAt(main(2), 40 * Degree, -75 * Degree);
  EXPECT_EQ(ListDistantCommonIDs(main(2)), QString());
  ResetDiagramDocument();
  EXPECT_EQ(ListDistantCommonIDs(nullptr), QString());
}

// ---- Crossing queries ---------------------------------------------------------------------

TEST_F(Linking, CrossingMemberIsFoundPastParallelCopies) {
  TDiagramForm* south = arteryNamed("South", ORSouth, 3);
  // Ring Main 2 -> South 2 -> Cross 2 -> Main 2.
  linkSlots(main(2), cross(2), LKEverything);
  // Linked second so that South 2 goes in directly behind Main 2, ahead of Cross 2. A search that
  // looked only at the next ring member would stop at the parallel copy and miss the crossing one;
  // the assertion below confirms this order.
  linkSlots(main(2), IntersectionAt(south, 2), LKEverything);
  ResolveIntersectionLinks();
  ASSERT_EQ(main(2)->LinkedNode[LKEverything], IntersectionAt(south, 2));

  // The outputs start with plausible but wrong values, so the checks show that the call really
  // overwrites them. They then hold the Cross answer when the failing query is made, which makes
  // the clearing to null visible as well.
  TDiagramForm* w = main_;
  IntersectionLink* n = main(1);
  EXPECT_TRUE(FindCrossingIntersection(main_, main(2), &w, &n));
  EXPECT_EQ(w, cross_);
  EXPECT_EQ(n, cross(2));
  EXPECT_TRUE(LinkedAcrossArtery(main_, main(2)));
  EXPECT_TRUE(LinkedAcrossArtery(cross_, cross(2)));
  // The model's own hook answers the same.
  TDiagramForm* hw = nullptr;
  IntersectionLink* hn = nullptr;
  EXPECT_TRUE(callFindCrossingIntersection(south, IntersectionAt(south, 2), hw, hn));
  EXPECT_EQ(hn, cross(2));

  // Unlinked, or linked only to a parallel copy: nothing, outputs cleared.
  EXPECT_FALSE(FindCrossingIntersection(main_, main(1), &w, &n));
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(n, nullptr);
  EXPECT_FALSE(LinkedAcrossArtery(main_, main(1)));
  EXPECT_FALSE(LinkedAcrossArtery(nullptr, main(2)));
  EXPECT_FALSE(FindCrossingIntersection(nullptr, nullptr, &w, &n));
  // Main and South run along the same line in opposite directions, so this ring has two members
  // but no crossing one.
  linkSlots(main(3), IntersectionAt(south, 3), LKEverything);
  EXPECT_FALSE(LinkedAcrossArtery(main_, main(3)));
  EXPECT_FALSE(FindCrossingIntersection(main_, main(3), &w, &n));
}

// With Main 2 queried, entries 0 and 1 hold the nodes ahead and behind on its own artery, and
// entries 2 and 3 hold those ahead and behind on the crossing artery.
TEST_F(Linking, NeighboursOfACrossingFillAllFourDirections) {
  linkSlots(main(2), cross(2), LKEverything);
  NeighbourTable table;
  CollectNeighbourIntersections(main_, main(2), table);
  struct Expect {
    int index;
    TDiagramForm* window;
    IntersectionLink* node;
  } expected[] = {{0, main_, main(3)}, {1, main_, main(1)}, {2, cross_, cross(3)}, {3, cross_, cross(1)}};
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.index);
    EXPECT_EQ(table[e.index].Window, e.window);
    EXPECT_EQ(table[e.index].Node, e.node);
  }
  // Alone at the end of its arterial: only the one neighbour it has.
  CollectNeighbourIntersections(main_, main(3), table);
  EXPECT_EQ(table[1].Node, main(2));
  EXPECT_EQ(table[0].Node, nullptr);
  EXPECT_EQ(table[2].Node, nullptr);
  EXPECT_EQ(table[3].Node, nullptr);
}

// ---- Rescaling splits ---------------------------------------------------------------------

double longerRingsTotal(TDiagramForm* w, IntersectionLink* n, int plan) {
  const TIntersectionParameters& p = n->Parameters();
  return CollectRingSplits(w->ArterialParms(), p.Record, p.Timings[size_t(plan)], 0).LongerTotal +
         CollectRingSplits(w->ArterialParms(), p.Record, p.Timings[size_t(plan)], 2).LongerTotal;
}

TEST_F(Linking, RescaleBringsTheLongerRingsToOneHundredPercent) {
  TIntersectionParameters& p = main(2)->Parameters();
  IntersectionTimingRecord& t = p.Timings[0];
  const double before = longerRingsTotal(main_, main(2), 0);
  // A zero total is left alone by the rescaling, as the next test shows, so the check for 100
  // would mean nothing without this guard.
  ASSERT_GT(before, 0);
  for (ApproachTimingRecord& a : t.Approaches)
    for (SplitEntry& s : a.Splits) s.Split *= 1.25f;
  RescaleSplitsToPercent(main_->ArterialParms(), p.Record, t);
  EXPECT_NEAR(longerRingsTotal(main_, main(2), 0), 100.0, 1e-4);
}

TEST_F(Linking, RescaleLeavesSplitsAddingUpToNothingAlone) {
  TIntersectionParameters& p = main(2)->Parameters();
  IntersectionTimingRecord& t = p.Timings[0];
  for (ApproachTimingRecord& a : t.Approaches)
    for (SplitEntry& s : a.Splits) s.Split = 0;
  // The record is compared byte for byte, so even a NaN produced by dividing by the zero total
  // would be noticed.
  const IntersectionTimingRecord before = t;
  RescaleSplitsToPercent(main_->ArterialParms(), p.Record, t);
  EXPECT_EQ(std::memcmp(&before, &t, sizeof t), 0);
}

// ---- The link step ---------------------------------------------------------------------

// The document without the link slots: what a link may not change besides them.
QByteArray documentWithoutLinks() {
  std::vector<std::array<LinkSlot, LinkKindCount>> saved;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    LinkSlot* s = n->Parameters().Record.LinkSlots;
    // The three slots are written out by hand. A further link kind has to be added here too, or
    // the restore below would clear its slot.
    saved.push_back({s[0], s[1], s[2]});
    for (int k = 0; k < LinkKindCount; ++k) s[k] = LinkSlot{};
  });
  const QByteArray bytes = documentBytes();
  size_t i = 0;
  // Restoring by running index relies on ForEachIntersection visiting the nodes in the same order
  // as in the saving pass, so nothing may add, remove or reorder nodes in between.
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    for (int k = 0; k < LinkKindCount; ++k) n->Parameters().Record.LinkSlots[k] = saved[i][size_t(k)];
    ++i;
  });
  return bytes;
}

// What writing an intersection stream (for the undo step) refreshes.
void storeDesignSpeedsOfFirstPlan() {
  ForEachIntersection([](TDiagramForm*, IntersectionLink* n) {
    for (int a = 0; a < ApproachCount; ++a)
      n->Parameters().Record.Approaches[a].DesignSpeedPlan0 = n->Parameters().Timings[0].Approaches[a].DesignSpeed;
  });
}

// Stands in for the application side of linking. JoinArteries only counts its calls and leaves the
// document alone, which lets a test tell a requested join from an actual link.
class RecordingLinkingEvents : public LinkingEvents {
public:
  bool CanJoinArteries(TDiagramForm*, IntersectionLink*, TDiagramForm*, IntersectionLink*) override { return canJoin; }
  void JoinArteries(TDiagramForm*, IntersectionLink*, TDiagramForm*, IntersectionLink*) override { ++joins; }
  void fillOutlineLinkList() override { ++linkLists; }
  void repaintNetworkView() override { ++repaints; }
  bool canJoin = false;
  int joins = 0, linkLists = 0, repaints = 0;
};

// Adds what a full link needs: an event receiver and an undo recorder, both installed globally
// while the test runs.
class LinkStep : public Linking {
protected:
  void SetUp() override {
    Linking::SetUp();
    installLinkingEvents(&events);
    installUndoRecorder(&recorder);
    // Done after the arteries exist, so that recording an undo step finds the stored design speeds
    // already up to date and changes no bytes.
    storeDesignSpeedsOfFirstPlan();
  }
  void TearDown() override {
    // The recorder and the event receiver are fixture members, so they are uninstalled before the
    // fixture goes away. Emptying the undo list also matters for the tests that run SetUp and
    // TearDown in a loop, since they reuse the same list and expect a fresh count.
    installUndoRecorder(nullptr);
    installLinkingEvents(nullptr);
    undo.Clear();
    Linking::TearDown();
  }
  RecordingLinkingEvents events;
  TUndoList undo;
  DocumentUndoRecorder recorder{&undo};
};

TEST_F(LinkStep, RefusalsShowOneMessageAndChangeNothing) {
  struct Case {
    const char* name;
    // The preparations reach the nodes through ArterialFrameAt, where 1 is Main and 2 is Cross,
    // because the protected accessors of Linking cannot be called through a plain Linking
    // reference.
    std::function<void(Linking&)> setUp;
    int fromArtery, from, toArtery, to;  // 0: none
    int kind;
    PromptKind prompt;
    const char* text;
  };
  // The row "From side checked first" has both an undirected From artery and a missing To
  // intersection, yet only the direction message may appear. This pins the order of the checks,
  // which a change to the refusals must keep.
  const Case cases[] = {
      {"no From artery", {}, 0, 0, 2, 2, LKAllTimings, PromptKind::Error,
       "Cannot link intersections.\r\nInvalid \"From\" artery."},
      {"no To intersection", {}, 1, 2, 2, 0, LKOffsetsOnly, PromptKind::Error,
       "Cannot link intersections.\r\nInvalid \"To\" intersection."},
      {"To without direction", [](Linking&) { ArterialFrameAt(2)->ArterialParms().Orientation = ORRight; }, 1, 2, 2, 2,
       LKAllTimings, PromptKind::Error,
       "Cannot link everything or timings between intersections until you set the direction of travel for the \"To\" "
       "artery."},
      {"From side checked first", [](Linking&) { ArterialFrameAt(1)->ArterialParms().Orientation = ORRight; }, 1, 2,
       2, 0, LKEverything, PromptKind::Error,
       "Cannot link everything or timings between intersections until you set the direction of travel for the "
       "\"From\" artery."},
      {"same kind again", [](Linking&) { linkSlots(IntersectionAt(ArterialFrameAt(1), 2), IntersectionAt(ArterialFrameAt(2), 2), LKAllTimings); },
       1, 2, 2, 2, LKAllTimings, PromptKind::Warning, "Those intersections are already linked."},
      {"other kind", [](Linking&) { linkSlots(IntersectionAt(ArterialFrameAt(1), 2), IntersectionAt(ArterialFrameAt(2), 2), LKOffsetsOnly); },
       2, 2, 1, 2, LKEverything, PromptKind::Warning,
       "Those intersections are already linked.\r\nBreak the existing link first to change the link type."},
      {"Everything along one artery", {}, 1, 1, 1, 3, LKEverything, PromptKind::Warning,
       "Cannot link everything between intersections along the same artery."},
      {"arteries already cross", [](Linking&) { linkSlots(IntersectionAt(ArterialFrameAt(1), 1), IntersectionAt(ArterialFrameAt(2), 3), LKEverything); },
       1, 3, 2, 3, LKEverything, PromptKind::Warning,
       "Cannot link everything between intersections along arteries which already intersect."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once and will run TearDown once more after the loop, so
    // both have to tolerate being repeated.
    SetUp();
    if (c.setUp) c.setUp(*this);
    TDiagramForm* fw = c.fromArtery ? ArterialFrameAt(c.fromArtery) : nullptr;
    TDiagramForm* tw = c.toArtery ? ArterialFrameAt(c.toArtery) : nullptr;
    IntersectionLink* f = fw ? IntersectionAt(fw, c.from) : nullptr;
    IntersectionLink* t = tw ? IntersectionAt(tw, c.to) : nullptr;
    // Taken after the case's own preparation, so links or orientations set there do not count as
    // changes. Marking the document saved next makes a refusal that flags it as modified show up.
    const QByteArray before = documentBytes();
    CurrentDocument().DiagramSaved = true;
    // The prompt recorder outlives each round, so older requests must go before the check for
    // exactly one message.
    prompts.clear();
    EXPECT_FALSE(LinkIntersections(fw, f, tw, t, c.kind));
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests()[0].text, QString::fromLatin1(c.text));
    EXPECT_EQ(prompts.requests()[0].kind, c.prompt);
    EXPECT_EQ(prompts.requests()[0].helpContext, LinkIntersectionsHelpContext);
    EXPECT_EQ(documentBytes(), before);
    EXPECT_TRUE(DiagramSaved());
    EXPECT_EQ(undo.Count(), 0);
    TearDown();
  }
}

// Counterpart of the refusal for linking everything along one artery: timings alone may be shared
// between two intersections of the same artery, silently and as a single undo step.
TEST_F(LinkStep, AllTimingsAlongOneArteryIsAllowed) {
  EXPECT_TRUE(LinkIntersections(main_, main(1), main_, main(3), LKAllTimings));
  EXPECT_TRUE(prompts.requests().isEmpty());
  EXPECT_TRUE(InSameLinkRing(main(1), main(3), LKAllTimings));
  EXPECT_EQ(undo.Count(), 1);
}

TEST_F(LinkStep, OffsetsOnlyJoinsTheRingAndCopiesNothing) {
  // Gives Main 2 a split of 61, so that a timing copied to Cross 2 would alter the bytes compared
  // below.
  main(2)->Parameters().Timings[0].Approaches[0].Splits[MVThrough].Split = 61;
  const QByteArray before = documentWithoutLinks();
  CurrentDocument().DiagramSaved = true;
  EXPECT_TRUE(LinkIntersections(main_, main(2), cross_, cross(2), LKOffsetsOnly));
  EXPECT_TRUE(InSameLinkRing(main(2), cross(2), LKOffsetsOnly));
  EXPECT_EQ(documentWithoutLinks(), before);
  EXPECT_EQ(events.repaints, 1);
  EXPECT_EQ(events.linkLists, 1);
  EXPECT_FALSE(DiagramSaved());
}

// The join request goes to the event receiver, and the link step itself neither changes the
// document nor records an undo step. canJoin stays false here and the call is still expected to
// succeed.
TEST_F(LinkStep, JoiningKindJoinsTheArteriesInsteadOfLinking) {
  const QByteArray before = documentBytes();
  EXPECT_TRUE(LinkIntersections(main_, main(2), cross_, cross(2), LinkKindJoinArteries));
  EXPECT_EQ(events.joins, 1);
  EXPECT_EQ(documentBytes(), before);
  EXPECT_EQ(undo.Count(), 0);
}

// Arterial through splits of a and cross-street through splits of b, no
// left-turn phases: the longer rings add up to a + b.
void setSplits(IntersectionLink* n, float arterial, float crossStreet) {
  for (IntersectionTimingRecord& t : n->Parameters().Timings)
    for (int h = 0; h < ApproachCount; ++h) {
      ApproachTimingRecord& a = t.Approaches[h];
      a.LeftTurnPhasing = LTPNone;
      a.PedestrianPhasing = PPNone;
      for (SplitEntry& s : a.Splits) s.Split = 0;
      a.Splits[MVThrough].Split = h < 2 ? arterial : crossStreet;
    }
}

// Timing i of the node is checked against the cycle length of network plan i, so the two lists
// must run in parallel. The first plan that fails ends the check.
bool addsUp(TDiagramForm* w, IntersectionLink* n) {
  for (size_t i = 0; i < n->Parameters().Timings.size(); ++i) {
    QString report;
    if (!CheckSplitsAddUp(w->ArterialParms(), n->Parameters().Record, n->Parameters().Timings[i], report,
                          NetworkTimingPlans()[i].CycleLength))
      return false;
  }
  return true;
}

TEST_F(LinkStep, CrossingEverythingCopiesBothWaysAndRescalesBoth) {
  setSplits(main(2), 70, 30);
  setSplits(cross(2), 40, 60);
  ASSERT_TRUE(addsUp(main_, main(2)));
  ASSERT_TRUE(addsUp(cross_, cross(2)));
  EXPECT_TRUE(LinkIntersections(main_, main(2), cross_, cross(2), LKEverything));
  EXPECT_TRUE(InSameLinkRing(main(2), cross(2), LKEverything));
  // Each keeps its own arterial and takes the other's as cross street:
  // 70 + 40 scaled to 100.
  for (size_t i = 0; i < NetworkTimingPlans().size(); ++i) {
    SCOPED_TRACE(i);
    const IntersectionTimingRecord& m = main(2)->Parameters().Timings[i];
    const IntersectionTimingRecord& c = cross(2)->Parameters().Timings[i];
    // Main 2 keeps 70 and takes 40 from Cross 2 in place of its own 30, which makes 110. Scaling
    // by 100/110 gives about 63.64 and 36.36, and Cross 2 ends up with the same pair swapped.
    EXPECT_NEAR(m.Approaches[0].Splits[MVThrough].Split, 7000.0 / 110, 1e-3);
    EXPECT_NEAR(m.Approaches[2].Splits[MVThrough].Split, 4000.0 / 110, 1e-3);
    EXPECT_NEAR(c.Approaches[0].Splits[MVThrough].Split, 4000.0 / 110, 1e-3);
    EXPECT_NEAR(c.Approaches[2].Splits[MVThrough].Split, 7000.0 / 110, 1e-3);
  }
  EXPECT_TRUE(addsUp(main_, main(2)));
  EXPECT_TRUE(addsUp(cross_, cross(2)));
}

TEST_F(LinkStep, OnlyTheSideWhoseSplitsAddUpWins) {
  struct Case {
    const char* name;
    float mainArterial, crossArterial;
    bool mainWins;
  } cases[] = {{"From adds up", 70, 55, true}, {"To adds up", 75, 40, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    setSplits(main(2), c.mainArterial, 30);
    setSplits(cross(2), c.crossArterial, 60);
    EXPECT_TRUE(LinkIntersections(main_, main(2), cross_, cross(2), LKAllTimings));
    const float winner = c.mainWins ? c.mainArterial : c.crossArterial;
    // The loser's street that crosses the winner's arterial carries the winner's arterial split.
    const IntersectionLink* loser = c.mainWins ? cross(2) : main(2);
    const IntersectionLink* won = c.mainWins ? main(2) : cross(2);
    // Compared exactly, because the winner's value is expected to arrive unscaled, unlike in the
    // two-way copy above.
    EXPECT_EQ(loser->Parameters().Timings[0].Approaches[2].Splits[MVThrough].Split, winner);
    EXPECT_EQ(won->Parameters().Timings[0].Approaches[0].Splits[MVThrough].Split, winner);
    TearDown();
  }
}

// The split check of a link once set the offset factor to percent for
// whoever read it next; the factors are each caller's own now.
TEST_F(LinkStep, TheSplitCheckLeavesOffsetsShownInSecondsAlone) {
  UnitPrefs.OffsetUnit = 1;  // seconds
  // The cycle must differ from 100 seconds for this test to tell the units apart. At 80 seconds
  // one second is 100/80 = 1.25 percent, whereas at 100 seconds the factor would be 1 in either
  // unit.
  NetworkTimingPlans()[0].CycleLength = 80;
  const CycleUnitFactors before = CycleUnitFactorsFor(ACFull);
  setSplits(main(2), 70, 30);
  setSplits(cross(2), 40, 60);
  ASSERT_TRUE(LinkIntersections(main_, main(2), cross_, cross(2), LKAllTimings));
  const CycleUnitFactors after = CycleUnitFactorsFor(ACFull);
  EXPECT_DOUBLE_EQ(before.OffsetUnitToPercent, 100.0 / 80);
  EXPECT_DOUBLE_EQ(after.OffsetUnitToPercent, before.OffsetUnitToPercent);
  EXPECT_DOUBLE_EQ(after.OffsetUnitToSeconds, before.OffsetUnitToSeconds);
  EXPECT_DOUBLE_EQ(after.SplitUnitToPercent, before.SplitUnitToPercent);
}

TEST_F(LinkStep, ACopyAlreadyLinkedAcrossKeepsItsData) {
  TDiagramForm* third = arteryNamed("Third", ORWest, 3);
  linkSlots(cross(2), IntersectionAt(third, 2), LKEverything);  // West copy: parallel to Cross
  TDiagramForm* north = arteryNamed("North", ORNorth, 3);
  linkSlots(IntersectionAt(north, 2), cross(2), LKEverything);  // crossing copy: Cross wins
  // Both sides add up to 100, so the split check cannot pick a winner here. The existing crossing
  // link decides, and Main 2 must take 62 for its cross street although the link starts from Main.
  setSplits(main(2), 50, 50);
  setSplits(cross(2), 62, 38);
  EXPECT_TRUE(LinkIntersections(main_, main(2), cross_, cross(2), LKAllTimings));
  EXPECT_EQ(main(2)->Parameters().Timings[0].Approaches[2].Splits[MVThrough].Split, 62.0f);
  EXPECT_EQ(cross(2)->Parameters().Timings[0].Approaches[0].Splits[MVThrough].Split, 62.0f);
}

// Rewrites both coordinates of all nodes on the first two arteries, so calling it again undoes an
// earlier shift or an unset coordinate.
void placeLayout() {
  // Main runs north along x = 0, Cross east along y = 5000.
  int i = 0;
  for (IntersectionLink* n = ArterialFrameAt(1)->FFirstIntersection; n; n = n->Next, ++i) {
    n->Parameters().Record.LayoutX = 0;
    n->Parameters().Record.LayoutY = float(100 * i);
  }
  i = 0;
  for (IntersectionLink* n = ArterialFrameAt(2)->FFirstIntersection; n; n = n->Next, ++i) {
    n->Parameters().Record.LayoutX = float(1000 + 100 * i);
    n->Parameters().Record.LayoutY = 5000;
  }
}

TEST_F(LinkStep, EverythingShiftsTheFromArteryOntoTheToCopy) {
  placeLayout();
  // Main 2 moves from (0, 100) onto Cross 2 at (1100, 5000), and the whole Main artery follows by
  // the same (1100, 4900). Main 1 therefore lands at y = 4900 and Main 3 at 5100, while Cross
  // stays put.
  ShiftArteryLayout(main(2), cross(2), main_, cross_);
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(main(i)->Parameters().Record.LayoutX, 1100.0f);
    EXPECT_EQ(main(i)->Parameters().Record.LayoutY, float(4800 + 100 * i));
    EXPECT_EQ(cross(i)->Parameters().Record.LayoutX, float(900 + 100 * i));
    EXPECT_EQ(cross(i)->Parameters().Record.LayoutY, 5000.0f);
  }
  // An unplaced copy, or sides already connected, leave the layout alone.
  placeLayout();
  cross(2)->Parameters().Record.LayoutX = UnsetCoordinate;
  const QByteArray unplaced = documentBytes();
  ShiftArteryLayout(main(2), cross(2), main_, cross_);
  EXPECT_EQ(documentBytes(), unplaced);
  // Restores the coordinate unset above, so the existing link at the third nodes is the only
  // reason left for the layout not to move.
  placeLayout();
  linkSlots(main(3), cross(3), LKEverything);
  const QByteArray connected = documentBytes();
  ShiftArteryLayout(main(2), cross(2), main_, cross_);
  EXPECT_EQ(documentBytes(), connected);
}

TEST_F(LinkStep, OneUndoRestoresTheDocumentAfterAnEverythingLink) {
  placeLayout();
  setSplits(main(2), 70, 30);
  setSplits(cross(2), 40, 60);
  measureAt(cross(2), 0.7, -1.3);
  storeDesignSpeedsOfFirstPlan();
  const QByteArray before = documentBytes();
  const auto measurements = main(2)->Parameters().Measurements.size();
  ASSERT_TRUE(LinkIntersections(main_, main(2), cross_, cross(2), LKEverything));
  // Without proof that the link changed the document, matching bytes after the undo would show
  // nothing.
  ASSERT_NE(documentBytes(), before);
  ASSERT_EQ(undo.Count(), 1);
  EXPECT_EQ(undo.UndoCaption(), QStringLiteral("&Undo Intersection Link"));
  undo.Undo();
  EXPECT_EQ(documentBytes(), before);
  EXPECT_EQ(main(2)->Parameters().Measurements.size(), measurements);
  EXPECT_FALSE(InSameLinkRing(main(2), cross(2), LKEverything));
}

// ---- Copies sharing an ID ------------------------------------------------------------------

TEST_F(Linking, UnlinkedCommonIDsAreAskedAboutFromEachSide) {
  main(2)->Parameters().Record.IDNumber = 12;
  cross(2)->Parameters().Record.IDNumber = 12;
  // One answer for each expected prompt. Both copies get their turn, and each prompt lists the
  // copy it is asked from first.
  prompts.answers({PbYes, PbYes});
  EXPECT_TRUE(AskLinkCommonIDs());
  ASSERT_EQ(prompts.requests().size(), 2);
  EXPECT_EQ(prompts.requests()[0].text,
            QStringLiteral("These intersections have the same ID number, but their diagrams are not linked:\r\n") +
                line("Main 2 (#12) of Main") + line("Cross 2 (#12) of Cross") +
                QStringLiteral("\r\nThis isn't necessarily an error, but it can have unintended consequences if "
                               "their parameters don't match.\r\nContinue anyway?."));
  EXPECT_EQ(prompts.requests()[0].kind, PromptKind::Confirmation);
  EXPECT_EQ(prompts.requests()[0].helpContext, 151);
  EXPECT_TRUE(prompts.requests()[1].text.contains(line("Cross 2 (#12) of Cross") + line("Main 2 (#12) of Main")));

  // No ends the scan.
  prompts.clear();
  prompts.answer(PbNo);
  EXPECT_FALSE(AskLinkCommonIDs());
  EXPECT_EQ(prompts.requests().size(), 1);

  // Linked by any kind: nothing to ask.
  prompts.clear();
  // The weakest kind of link is enough to silence the question, although it copies no timings.
  linkSlots(main(2), cross(2), LKOffsetsOnly);
  EXPECT_TRUE(AskLinkCommonIDs());
  EXPECT_TRUE(prompts.requests().isEmpty());
  ResetDiagramDocument();
  EXPECT_TRUE(AskLinkCommonIDs());
}

TEST_F(Linking, CommonIDsAreLinkedWithTheUnmarkedCopyAsMaster) {
  struct Case {
    const char* name;
    bool mainGivesWay, crossGivesWay;
    bool mainIsMaster;
  } cases[] = {{"first in ring order", false, false, true}, {"named copy gives way", true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    main(2)->Parameters().Record.IDNumber = 12;
    cross(2)->Parameters().Record.IDNumber = 12;
    main(1)->Parameters().Record.IDNumber = 7;  // alone: stays unlinked
    setSplits(main(2), 70, 30);
    setSplits(cross(2), 45, 55);
    main(2)->Parameters().Record.OffsetReferencePoint = 3;
    cross(2)->Parameters().Record.OffsetReferencePoint = 1;
    // Filled after SetUp in each round, because the set holds node pointers and SetUp builds new
    // arteries.
    IntersectionSet givingWay;
    if (c.mainGivesWay) givingWay.insert(main(2));
    if (c.crossGivesWay) givingWay.insert(cross(2));
    AutoLinkCommonIDs(givingWay);
    EXPECT_TRUE(InSameLinkRing(main(2), cross(2), LKEverything));
    EXPECT_FALSE(LinkedAcrossArtery(main_, main(1)));
    int members = 0, others = 0;
    LinkRingSize(main_, main(1), LKEverything, members, others);
    // An unlinked intersection counts as a ring of 0 members, not 1.
    EXPECT_EQ(members, 0);
    const float masterArterial = c.mainIsMaster ? 70 : 45;
    EXPECT_EQ(main(2)->Parameters().Timings[0].Approaches[c.mainIsMaster ? 0 : 2].Splits[MVThrough].Split,
              masterArterial);
    EXPECT_EQ(cross(2)->Parameters().Timings[0].Approaches[c.mainIsMaster ? 2 : 0].Splits[MVThrough].Split,
              masterArterial);
    TearDown();
  }
}

}  // namespace
