/*
 * Checks the offers to copy a changed band action or queue lane group to the intersections further
 * downstream, and the estimate of geographic coordinates from X-Y layout positions. The fixture
 * builds one arterial of four intersections and installs a recorder in place of the undo list, so
 * a test can see which step was recorded and which values were still in place at that moment.
 * Questions go to ScriptedPrompts, whose answer has to be queued before the call that asks.
 * Direction 0 runs along Next and direction 1 along Previous: downstream of node 3 lies node 4 in
 * direction 0, but nodes 2 and 1 in direction 1.
 */
#include "model/downstream.h"
#include "model/document.h"

#include "model/geodesy.h"
#include "model/lists.h"
#include "model/undohooks.h"
#include "support/testsupport.h"

#include "documentfixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace wl;
using namespace wl::test;

namespace {

// Records what the model asks to be recorded, and the value it is about to
// change at that moment.
struct Recorder : UndoRecorder {
  QStringList calls;
  std::vector<int> seen;  // the downstream values when the step was recorded
  // Walks the nodes beyond n while the model is still inside the recording call. Had the model
  // already copied the action, seen would hold the new value, which is how the tests prove that
  // the undo step comes before the change. The node n is left out because it already has its new
  // action.
  void DownstreamBandAction(TDiagramForm* w, int d, IntersectionLink* n) override {
    calls << QStringLiteral("band %1 %2 %3").arg(IndexOfArterialFrame(w)).arg(d).arg(IndexOfIntersection(w, n));
    for (IntersectionLink* x = d == 0 ? n->Next : n->Previous; x; x = d == 0 ? x->Next : x->Previous)
      seen.push_back(x->Parameters().Timing(CurrentPlanIndex())->Directions[d].Bands[0].Action);
  }
  // The approach index doubles as the direction of travel here: 0 follows Next, other values
  // follow Previous. The walk therefore makes sense for the arterial approaches 0 and 1, not for
  // side streets.
  void QueueLaneGroup(TDiagramForm* w, int a, IntersectionLink* n) override {
    calls << QStringLiteral("queue %1 %2 %3").arg(IndexOfArterialFrame(w)).arg(a).arg(IndexOfIntersection(w, n));
    for (IntersectionLink* x = a == 0 ? n->Next : n->Previous; x; x = a == 0 ? x->Next : x->Previous)
      seen.push_back(x->Parameters().Record.Approaches[a].QueueLaneGroup);
  }
  // Counts the intersections that already have measurements. The estimate adds measurements, so a
  // count taken too late would be larger than the number the test placed.
  void ExtrapolateGPSPositions() override {
    int measured = 0;
    ForEachIntersection([&](TDiagramForm*, IntersectionLink* x) { measured += !x->Parameters().Measurements.empty(); });
    calls << QStringLiteral("extrapolate");
    seen.push_back(measured);
  }
};

// Owns the recorder and the four-node arterial the tests share. The pointer w belongs to the
// document, not to the fixture, and is gone once the document is reset.
class Downstream : public DocumentTest {
protected:
  // The base reset has to come first: it replaces the document, so an arterial made before it
  // would be lost. On the empty document w becomes arterial 1, the number expected in the recorded
  // calls.
  void SetUp() override {
    DocumentTest::SetUp();
    installUndoRecorder(&recorder);
    w = makeArtery(4);
    w->ArterialParms().Orientation = 4;  // forward is north
  }
  // The recorder is a member of this fixture, so it is uninstalled before it is destroyed, and
  // before the reset can reach it.
  void TearDown() override {
    installUndoRecorder(nullptr);
    DocumentTest::TearDown();
  }
  // Nodes are numbered from 1, as makeArtery inserts them. Band 0 of the current plan is read, the
  // same field the recorder looks at.
  uint8_t action(int i, int d) {
    return IntersectionAt(w, i)->Parameters().Timing(CurrentPlanIndex())->Directions[d].Bands[0].Action;
  }
  // Returns a reference, so tests use it both to set the starting values and to read the result.
  uint8_t& queue(int i, int a) { return IntersectionAt(w, i)->Parameters().Record.Approaches[a].QueueLaneGroup; }
  Recorder recorder;
  TDiagramForm* w = nullptr;
};

// No answer is queued because no question may appear: the last node has no Next, the first has no
// Previous, and a null node is simply ignored.
TEST_F(Downstream, NothingIsOfferedWhereNothingLiesDownstream) {
  ScriptedPrompts prompts;
  OfferBandActionDownstream(w, w->FLastIntersection, 0);
  OfferBandActionDownstream(w, w->FFirstIntersection, 1);
  OfferQueueGroupDownstream(w, w->FLastIntersection, 0);
  OfferQueueGroupDownstream(w, w->FFirstIntersection, 1);
  OfferQueueGroupDownstream(w, IntersectionAt(w, 2), 2);  // a side street has no downstream
  OfferBandActionDownstream(w, nullptr, 0);
  EXPECT_TRUE(prompts.requests().isEmpty());
  EXPECT_TRUE(recorder.calls.isEmpty());
}

// A Yes changes the nodes beyond the edited one and nothing behind it: from node 2 in direction 0
// these are 3 and 4, from node 3 in direction 1 they are 2 and 1. No and Help both leave the
// document and the undo list untouched.
TEST_F(Downstream, BandActionIsCopiedDownstreamOnlyOnYes) {
  struct Case {
    int node, direction;
    PromptButton answer;
    const char* text;
    // Nodes expected to take over the new action, without the edited node itself. An empty list
    // stands for a declined offer.
    std::vector<int> changed;
  } cases[] = {
      {2,
       0,
       PbYes,
       "You have changed the Northbound through band action to Clip & Start.\r\nWould you like to set all "
       "through band actions further downstream to match?",
       {3, 4}},
      {3,
       1,
       PbYes,
       "You have changed the Southbound through band action to Clip & Start.\r\nWould you like to set all "
       "through band actions further downstream to match?",
       {1, 2}},
      {2, 0, PbNo, nullptr, {}},
      {2, 0, PbHelp, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.node << " " << c.direction << " " << c.answer);
    ScriptedPrompts prompts;
    recorder.calls.clear();
    recorder.seen.clear();
    // The cases share one document, so the copies made by the previous case have to be wiped
    // first.
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next)
      n->Parameters().Timing(CurrentPlanIndex())->Directions[c.direction].Bands[0].Action = BATaper;
    IntersectionLink* node = IntersectionAt(w, c.node);
    node->Parameters().Timing(CurrentPlanIndex())->Directions[c.direction].Bands[0].Action = BAClipAndStart;
    prompts.answer(c.answer);
    // Set after the edits made by hand, so a cleared flag afterwards can come from the offer
    // alone.
    CurrentDocument().DiagramSaved = true;
    OfferBandActionDownstream(w, node, c.direction);
    ASSERT_EQ(prompts.requests().size(), 1);
    const PromptRequest& r = prompts.requests()[0];
    if (c.text) {
      EXPECT_EQ(r.text, QString::fromLatin1(c.text));
    }
    EXPECT_EQ(r.buttons, PbYes | PbNo | PbHelp);
    EXPECT_EQ(r.helpContext, 32);
    EXPECT_EQ(r.kind, PromptKind::Confirmation);
    for (int i = 1; i <= 4; ++i) {
      // The edited node got its action from the test, the others listed in changed got it from the
      // offer; the rest must still taper.
      const bool carried = std::find(c.changed.begin(), c.changed.end(), i) != c.changed.end();
      EXPECT_EQ(action(i, c.direction), i == c.node || carried ? BAClipAndStart : BATaper) << i;
    }
    if (c.changed.empty()) {
      EXPECT_TRUE(recorder.calls.isEmpty());
      EXPECT_TRUE(DiagramSaved());
    } else {
      EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("band 1 %1 %2").arg(c.direction).arg(c.node)});
      EXPECT_EQ(recorder.seen, std::vector<int>(2, BATaper));  // recorded before the change
      EXPECT_FALSE(DiagramSaved());
    }
  }
}

// Approach 1 runs along Previous, so from node 3 the group travels to nodes 2 and 1.
TEST_F(Downstream, QueueLaneGroupIsCopiedDownstreamOnYes) {
  ScriptedPrompts prompts;
  for (int i = 1; i <= 4; ++i) queue(i, 1) = 3;
  queue(3, 1) = 1;
  prompts.answer(PbYes);
  OfferQueueGroupDownstream(w, IntersectionAt(w, 3), 1);
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(
      prompts.requests()[0].text,
      QStringLiteral("You have changed the Southbound queue lane group to Left-Turn.\r\nWould you like to set all "
                     "queue lane groups further downstream to match?"));
  EXPECT_EQ(prompts.requests()[0].helpContext, 119);
  EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("queue 1 1 3")});
  // One entry for node 2 and one for node 1, both still 3. A step recorded after the copying would
  // give 1 and 1.
  EXPECT_EQ(recorder.seen, (std::vector<int>{3, 3}));
  EXPECT_EQ(queue(1, 1), 1);
  EXPECT_EQ(queue(2, 1), 1);
  EXPECT_EQ(queue(4, 1), 3);  // upstream of the node in its direction
}

// The orientation on the node's own record wins over the arterial's. With west as forward,
// direction 1 is eastbound; going by the arterial's north it would be called southbound.
TEST_F(Downstream, DirectionWordsFollowTheForwardOrientationAtTheNode) {
  ScriptedPrompts prompts;
  IntersectionRecord& r = IntersectionAt(w, 2)->Parameters().Record;
  r.Orientation = 7;  // west here
  // Declining is enough, since the wording of the question is what counts here.
  prompts.answer(PbNo);
  OfferBandActionDownstream(w, IntersectionAt(w, 2), 1);
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_TRUE(prompts.requests()[0].text.startsWith(QStringLiteral("You have changed the Eastbound ")));
}

// Runs without the fixture and so empties the document itself. With no intersections, "all have
// positions" holds trivially, while the layout query answers false.
TEST(GeographicQueries, NoArteries) {
  ResetDiagramDocument();
  EXPECT_TRUE(AllHaveGPSPositions());
  EXPECT_EQ(CountGPSPositioned(), 0);
  EXPECT_FALSE(HasLayoutPositions());
}

// Angles are in radians: 0.7 and -1.3 are about 40.1 and -74.5 degrees.
GPSPositionMeasurement Fix(double latitude, double longitude) {
  GPSPositionMeasurement m{};
  m.Name.assign(QStringLiteral("fix"));
  m.Latitude = latitude;
  m.Longitude = longitude;
  m.Height = 10;
  return m;
}

TEST_F(Downstream, GeographicQueriesCountEveryIntersection) {
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
    n->Parameters().Record.LayoutX = 10;
    n->Parameters().Record.LayoutY = 10;
  }
  EXPECT_TRUE(HasLayoutPositions());
  EXPECT_FALSE(AllHaveGPSPositions());
  // One node without a layout position is enough to turn the answer to false.
  w->FLastIntersection->Parameters().Record.LayoutX = UnsetCoordinate;
  EXPECT_FALSE(HasLayoutPositions());
  IntersectionAt(w, 2)->Parameters().Measurements.push_back(Fix(0.7, -1.3));
  GPSPositionMeasurement noPosition = Fix(0.7, -1.3);
  // A measurement whose latitude is NaN does not make its intersection count as positioned. Node 2
  // counts and node 3 does not, hence 1.
  noPosition.Latitude = std::nan("");
  IntersectionAt(w, 3)->Parameters().Measurements.push_back(noPosition);
  EXPECT_EQ(CountGPSPositioned(), 1);
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
    // Node 3 still holds its NaN measurement, so the lists are emptied before each node gets one
    // usable entry.
    n->Parameters().Measurements.clear();
    n->Parameters().Measurements.push_back(Fix(0.7, -1.3));
  }
  EXPECT_TRUE(AllHaveGPSPositions());
  EXPECT_EQ(CountGPSPositioned(), 4);
}

TEST_F(Downstream, EstimatedCoordinatesFollowTheLayoutFromTheReference) {
  ScriptedPrompts prompts;
  TDiagramForm* other = makeArtery(2);
  w->Caption = QStringLiteral("Main Street");
  other->Caption = QStringLiteral("Oak Avenue");
  // Layout positions in feet, with x growing east and y growing north. Relative to node 1, node 2
  // is 1 ft east and node 3 is 10 ft north.
  const float xy[4][2] = {{100, 200}, {101, 200}, {100, 210}, {0, 0}};
  for (int i = 1; i <= 4; ++i) {
    IntersectionRecord& r = IntersectionAt(w, i)->Parameters().Record;
    r.LayoutX = xy[i - 1][0];
    r.LayoutY = xy[i - 1][1];
    r.Name.assign(QStringLiteral("Cross %1").arg(i));
  }
  IntersectionAt(w, 4)->Parameters().Measurements.push_back(Fix(0.1, 0.2));  // measured: left alone
  IntersectionAt(other, 1)->Parameters().Record.LayoutX = UnsetCoordinate;   // unplaced: left alone
  IntersectionRecord& placed = IntersectionAt(other, 2)->Parameters().Record;
  placed.LayoutX = 130;
  placed.LayoutY = 170;
  placed.Name.assign(QStringLiteral("Pine"));
  // A nonzero number shows up in the listing as "(#12)"; the nodes of w have number 0 and are
  // listed by name alone.
  placed.IDNumber = 12;

  const double height = 50;
  // Of six intersections, the reference, the measured one and the unplaced one drop out, which
  // leaves three.
  EXPECT_EQ(EstimateGeoFromLayout({w, IntersectionAt(w, 1), 0.0, -1.5, height}), 3);
  EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("extrapolate")});
  // Node 4 was the one measured intersection at recording time. After the estimate the count would
  // be 4.
  EXPECT_EQ(recorder.seen, std::vector<int>{1});

  // Distance from the earth's centre to the reference in feet, about 20.9 million. Dividing an
  // offset in feet by it gives an angle in radians, so 1 ft is about 4.8e-8. The reference lies on
  // the equator, where a step east needs no correction for latitude.
  const double R = ECEFLength(GeodeticToECEF(0.0, -1.5, height)) / 0.3048;
  const auto& second = IntersectionAt(w, 2)->Parameters().Measurements;
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].Name.toQString(), QStringLiteral("Calculated from X-Y Layout"));
  EXPECT_DOUBLE_EQ(second[0].Longitude, -1.5 + 1.0 / R);  // one foot east at the equator
  EXPECT_DOUBLE_EQ(second[0].Latitude, 0.0);
  EXPECT_EQ(second[0].Height, height);
  const auto& third = IntersectionAt(w, 3)->Parameters().Measurements;
  ASSERT_EQ(third.size(), 1u);
  EXPECT_DOUBLE_EQ(third[0].Latitude, 10.0 / R);
  EXPECT_DOUBLE_EQ(third[0].Longitude, -1.5);
  EXPECT_TRUE(IntersectionAt(w, 1)->Parameters().Measurements.empty());  // the reference itself
  EXPECT_EQ(IntersectionAt(w, 4)->Parameters().Measurements.size(), 1u);
  EXPECT_TRUE(IntersectionAt(other, 1)->Parameters().Measurements.empty());
  ASSERT_EQ(IntersectionAt(other, 2)->Parameters().Measurements.size(), 1u);

  ASSERT_EQ(prompts.requests().size(), 1);
  const PromptRequest& r = prompts.requests()[0];
  EXPECT_EQ(r.text, QStringLiteral("Geographic Coordinates extrapolated to the following Intersections based on their "
                                   "X-Y coordinates and using as a reference the geographic coordinates at Cross 1 of "
                                   "Main Street:\n"));
  // The lines follow the ring: first the nodes of w in order, then those of the second arterial.
  EXPECT_EQ(r.lines, (QStringList{QStringLiteral("Cross 2 of Main Street"), QStringLiteral("Cross 3 of Main Street"),
                                  QStringLiteral("Pine (#12) of Oak Avenue")}));
  EXPECT_EQ(r.helpContext, 204);

  // Everything has coordinates or no layout now: nothing qualifies, no window.
  prompts.clear();
  EXPECT_EQ(EstimateGeoFromLayout({w, IntersectionAt(w, 1), 0.0, -1.5, height}), 0);
  EXPECT_TRUE(prompts.requests().isEmpty());
}

TEST_F(Downstream, EstimateNeedsAPlacedReferenceAwayFromThePoles) {
  ScriptedPrompts prompts;
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
    n->Parameters().Record.LayoutX = 5;
    n->Parameters().Record.LayoutY = 5;
  }
  // At a pole the circle of latitude shrinks to a point, so feet to the east cannot be turned into
  // a longitude.
  const double pole = std::acos(-1.0) / 2;
  IntersectionLink* ref = w->FFirstIntersection;
  EXPECT_EQ(EstimateGeoFromLayout({w, ref, pole, 0.3, 0}), 0);
  ref->Parameters().Record.LayoutX = UnsetCoordinate;
  EXPECT_EQ(EstimateGeoFromLayout({w, ref, 0.5, 0.3, 0}), 0);
  EXPECT_EQ(EstimateGeoFromLayout({w, nullptr, 0.5, 0.3, 0}), 0);
  // A refused estimate must not leave an undo step behind, nor measurements on any node.
  EXPECT_TRUE(recorder.calls.isEmpty());
  ForEachIntersection([](TDiagramForm*, IntersectionLink* n) { EXPECT_TRUE(n->Parameters().Measurements.empty()); });
}

}  // namespace
