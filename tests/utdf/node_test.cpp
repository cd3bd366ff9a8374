// The UTDF node model: lookup, controllers, lane and phase queries, walks.
#include "utdftestsupport.h"

#include <optional>

namespace wl::test {
namespace {

using NodeModel = UtdfTest;

TEST_F(NodeModel, FindCreatesInOrderOfFirstAppearanceAndRefusesIdsBelowOne) {
  EXPECT_EQ(exchange.FindUtdfNode(0, true), nullptr);
  EXPECT_EQ(exchange.FindUtdfNode(-4, true), nullptr);
  EXPECT_TRUE(exchange.UtdfNodeList.empty());
  // The second argument asks for a missing node to be created. With false, an unknown id gives
  // null and the list does not grow.
  TUtdfIntersection* a = exchange.FindUtdfNode(12, true);
  TUtdfIntersection* b = exchange.FindUtdfNode(3, true);
  EXPECT_EQ(exchange.FindUtdfNode(12, false), a);
  EXPECT_EQ(exchange.FindUtdfNode(7, false), nullptr);
  ASSERT_EQ(exchange.UtdfNodeList.size(), 2u);
  // Nodes stay in the order they were first asked for, 12 before 3; they are not sorted by id.
  EXPECT_EQ(exchange.UtdfNodeList[0].get(), a);
  EXPECT_EQ(exchange.UtdfNodeList[1].get(), b);
  // Defaults of a new node.
  EXPECT_EQ(a->ControllerId, 12);
  EXPECT_EQ(a->Phases.size(), 4u);
  EXPECT_EQ(a->LaneGroups[UtdfT][UtdfN].Parking, -1);
  EXPECT_TRUE(UtdfIsMissing(a->Layout.Links[0].CurvePtX));
  // The map is indexed by bound counted from UtdfNB. Each entry holds a direction and then the
  // movements that serve through, left and right; by default each serves itself.
  EXPECT_EQ(a->ApproachMap[UtdfSB - UtdfNB], (std::array<uint8_t, 4>{UtdfS, UtdfT, UtdfL, UtdfR}));
  // A negative count cannot be mistaken for a node that really has 0 lanes.
  EXPECT_EQ(a->TotalLanes, -1);
}

TEST_F(NodeModel, DirectionTablesAreConsistent) {
  for (int d = 0; d < UtdfDirectionCount; ++d) {
    // Opposite is its own inverse, and one step clockwise followed by one counterclockwise returns
    // to the start. A changed entry in one table therefore needs its partner changed too.
    EXPECT_EQ(UtdfOppositeDirection[UtdfOppositeDirection[d]], d);
    EXPECT_EQ(UtdfCounterClockwiseDirection[UtdfClockwiseDirection[d]], d);
    EXPECT_NEAR(UtdfDirectionVectors[d].x, -UtdfDirectionVectors[UtdfOppositeDirection[d]].x, 1e-9);
  }
  EXPECT_EQ(UtdfOppositeBound(UtdfEB), UtdfWB);
  // Bounds are headings, not legs: a right turn by northbound traffic leaves eastbound, and a left
  // turn leaves westbound.
  EXPECT_EQ(UtdfRightTurnBound(UtdfNB), UtdfEB);
  EXPECT_EQ(UtdfLeftTurnBound(UtdfNB), UtdfWB);
  EXPECT_EQ(UtdfBoundWord(UtdfSB), QStringLiteral("South"));
}

TEST_F(NodeModel, MovementExistsFromLanesAndSharing) {
  TUtdfIntersection& n = node(1);
  // Without any lanes every movement exists.
  EXPECT_TRUE(n.MovementExists(UtdfSW, UtdfU));
  TUtdfIntersection& m = node(2);
  m.LaneGroups[UtdfT][UtdfN].Lanes = 2;
  m.LaneGroups[UtdfT][UtdfN].Shared = 1;  // the through lanes share with the left
  m.LaneGroups[UtdfR][UtdfE].Lanes = 1;
  m.LaneGroups[UtdfR][UtdfE].Shared = 2;
  EXPECT_TRUE(m.MovementExists(UtdfN, UtdfT));
  EXPECT_TRUE(m.MovementExists(UtdfN, UtdfL));
  // Shared = 1 on the through lanes brings in the left but not the right, and the right has no
  // lanes of its own.
  EXPECT_FALSE(m.MovementExists(UtdfN, UtdfR));
  // The second right turn has no lanes either; it exists because the right group has lanes and
  // Shared = 2.
  EXPECT_TRUE(m.MovementExists(UtdfE, UtdfR2));
  EXPECT_FALSE(m.MovementExists(UtdfS, UtdfT));
  // Shared movements add nothing to the sum: 2 through lanes and 1 right lane make 3.
  EXPECT_EQ(m.GetTotalLanes(), 3);
  EXPECT_EQ(m.DirectionLanes(UtdfN), 2);
}

TEST_F(NodeModel, PhaseSplitFromSplitsOrStartEndOrMaxGreen) {
  TUtdfIntersection& n = node(5);
  n.TimingPlans.resize(1);
  n.TimingPlans[0].CL = 80;
  n.Phases[0].Start = 70;
  n.Phases[0].End = 10;
  // The phase runs past the end of the cycle, so a cycle length is added: 10 - 70 + 80 = 20.
  EXPECT_FLOAT_EQ(n.PhaseSplit(0, 0), 20);
  n.TimingPlans[0].CL = 10;
  n.Phases[1].Start = 200;  // beyond 10 x CL: not a valid time
  // With CL = 10 the limit is 100, and a start of 200 fails it. The split then comes from the
  // green and clearance times: 6 + 3 + 1 = 10.
  n.Phases[1].End = 5;
  n.Phases[1].MaxGreen = 6;
  n.Phases[1].Yellow = 3;
  n.Phases[1].AllRed = 1;
  EXPECT_FLOAT_EQ(n.PhaseSplit(0, 1), 10);
  // Splits of the plan win over both other sources. The list is indexed from 0, so index 1 gives
  // 35.
  n.TimingPlans[0].Splits = {25, 35};
  EXPECT_FLOAT_EQ(n.PhaseSplit(0, 1), 35);
  // A phase index past the end gives 0 rather than an error, as does an unknown plan.
  EXPECT_FLOAT_EQ(n.PhaseSplit(0, 9), 0);
  EXPECT_FLOAT_EQ(n.PhaseSplit(4, 0), 0);  // no such plan
}

TEST_F(NodeModel, LeftWithLanesButNoPhasesFallsBackToThroughUnlessStrict) {
  TUtdfIntersection& n = node(8);
  n.LaneGroups[UtdfT][UtdfN].Lanes = 2;
  n.LaneGroups[UtdfT][UtdfN].Phase = {2, 0, 0, 0};
  n.LaneGroups[UtdfL][UtdfN].Lanes = 1;
  // The left has a lane but no phase of its own, so it takes phase 2 of the through group; the
  // strict query below reports none.
  EXPECT_EQ(n.MovementPhases(UtdfN, UtdfL, false), (UtdfPhaseBytes{2, 0, 0, 0}));
  EXPECT_EQ(n.MovementPhases(UtdfN, UtdfL, true), (UtdfPhaseBytes{0, 0, 0, 0}));
  // A permitted left on the through phase is no strict left phase.
  n.LaneGroups[UtdfL][UtdfN].PermPhase = {2, 5, 0, 0};
  // The phase lookup works on the effective lane groups, which are built once and then kept.
  // Emptying them makes the next query see the edit to LaneGroups.
  n.EffectiveLaneGroups = {};
  // Phase 2 is removed because it is the through phase; 5 keeps its place in the list instead of
  // moving to the front.
  EXPECT_EQ(n.MovementPhases(UtdfN, UtdfL, true), (UtdfPhaseBytes{0, 5, 0, 0}));
  n.Phases.resize(5);
  n.Phases[4].BRP = {1, 2, 3, 0};
  // Phase 5 is Phases[4]. Barrier and ring are packed as barrier x 256 + ring, here 258.
  EXPECT_EQ(n.MovementBarrierRing(UtdfN, UtdfL), 1 * 256 + 2);
}

TEST_F(NodeModel, CircularApproachMapDoesNotLoop) {
  TUtdfIntersection& n = node(9);
  n.LaneGroups[UtdfL][UtdfN].Lanes = 1;
  n.LaneGroups[UtdfT][UtdfN].Lanes = 1;
  n.ApproachMap[0] = {UtdfN, UtdfT, UtdfL, UtdfR};
  // This second entry names north again with left and through swapped, so following the map from
  // the left leads to the through and back. The lookup has to give up and return no phases.
  n.ApproachMap[1] = {UtdfN, UtdfL, UtdfT, UtdfR};
  EXPECT_EQ(n.MovementPhases(UtdfN, UtdfL, false), (UtdfPhaseBytes{0, 0, 0, 0}));
}

TEST_F(NodeModel, ControllerNodeAndSignalization) {
  TUtdfIntersection& controller = node(10);
  controller.TimingPlans.resize(1);
  controller.TimingPlans[0].NodeIds = {10, 11, 0, 0, 0, 0, 0, 0};
  TUtdfIntersection& runNode = node(11);
  TUtdfIntersection& external = node(12);
  external.Layout.NodeType = 1;
  EXPECT_EQ(controller.ControllerNode(), &controller);
  // Node 11 still names itself as controller; node 10 is found because its plan lists 11.
  EXPECT_EQ(runNode.ControllerNode(), &controller);
  EXPECT_EQ(external.ControllerNode(), &external);
  EXPECT_TRUE(controller.IsSignalized());
  // A node without plans of its own counts as signalized through the node that runs it.
  EXPECT_TRUE(runNode.IsSignalized());
  EXPECT_FALSE(external.IsSignalized());
  // The lanes' "Controller" names a node that does not exist.
  external.ControllerId = 99;
  // A controller number with no matching node gives null, not the node itself, so callers have to
  // check the result.
  EXPECT_EQ(external.ControllerNode(), nullptr);
  EXPECT_FALSE(external.IsSignalized());
}

TEST_F(NodeModel, NodesLookUpOnlyTheirOwnExchange) {
  TUtdfExchange other;
  // The other exchange holds a node 10 whose plan lists 11, so a lookup that crossed exchanges
  // would find a controller both by number and by plan.
  TUtdfIntersection& elsewhere = *other.FindUtdfNode(10, true);
  elsewhere.TimingPlans.resize(1);
  elsewhere.TimingPlans[0].NodeIds = {10, 11, 0, 0, 0, 0, 0, 0};
  TUtdfIntersection& runNode = node(11);
  runNode.Layout.NodeType = 1;
  runNode.ControllerId = 10;
  EXPECT_EQ(runNode.ControllerNode(), nullptr);
  EXPECT_FALSE(runNode.IsSignalized());
  // Neither lookup of the controller may have created the missing node as a side effect.
  EXPECT_EQ(exchange.FindUtdfNode(10, false), nullptr);
  EXPECT_EQ(other.FindUtdfNode(11, false), nullptr);
  // A node of no exchange has no other nodes.
  TUtdfIntersection alone(11, nullptr);
  alone.ControllerId = 10;
  // The node was built with a null exchange, so the lookup has to cope with having no list to
  // search.
  EXPECT_EQ(alone.ControllerNode(), nullptr);
  EXPECT_FALSE(alone.IsSignalized());
}

TEST_F(NodeModel, EffectiveLaneGroupsTakeThoseOfNodesSharingTheController) {
  TUtdfIntersection& a = node(20);
  a.TimingPlans.resize(1);
  a.TimingPlans[0].NodeIds = {20, 21, 0, 0, 0, 0, 0, 0};
  a.LaneGroups[UtdfT][UtdfN].Lanes = 2;
  TUtdfIntersection& b = node(21);
  b.LaneGroups[UtdfT][UtdfE].Lanes = 1;
  // Both nodes have a northbound through group. The node's own 2 lanes are kept and these 5
  // ignored, so the total is 2 + 1 = 3 and not 8.
  b.LaneGroups[UtdfT][UtdfN].Lanes = 5;
  EXPECT_EQ(a.GetTotalLanes(), 3);  // its own N through, B's E through
  EXPECT_EQ(a.EffectiveLaneGroups[UtdfT][UtdfN].Lanes, 2);
}

// The index a table writer holds gives every node the lane groups a scan
// of the whole list gives, after each change of what it is built from: a
// node's controller, a plan's node list, a node's ID, and nodes added
// while it lives (then it steps aside).
TEST_F(NodeModel, WritingIndexSharesLaneGroupsAsAScanDoes) {
  // The list holds pointers, so this reference stays valid while later calls of node() add to the
  // list.
  TUtdfIntersection& a = node(20);
  a.TimingPlans.resize(1);
  a.TimingPlans[0].NodeIds = {20, 21, 0, 0, 0, 0, 0, 0};
  a.LaneGroups[UtdfT][UtdfN].Lanes = 2;
  node(21).LaneGroups[UtdfT][UtdfE].Lanes = 1;
  node(22).LaneGroups[UtdfL][UtdfS].Lanes = 3;
  node(23).LaneGroups[UtdfR][UtdfW].Lanes = 4;
  node(24);  // an external node: no lanes, no plans
  // Collects the lane totals and groups of all nodes, with or without an index. The index is built
  // anew on each call and lives until the lambda returns, so it covers every query in the loop.
  auto effective = [this](bool indexed) {
    std::vector<std::pair<int, UtdfLaneGroups>> out;
    std::optional<UtdfWritingIndex> index;
    if (indexed) index.emplace(exchange);
    for (const auto& n : exchange.UtdfNodeList) {
      // Without this the second run would return what the first one had stored, and the comparison
      // would prove nothing.
      n->ForgetDerivedLaneData();
      out.emplace_back(n->GetTotalLanes(), n->EffectiveLaneGroups);
    }
    return out;
  };
  // Compares a scan with an indexed run on the same data. ASSERT_EQ leaves the enclosing function
  // with a plain return, so this lambda must not return a value.
  auto same = [&](const char* step) {
    const auto scanned = effective(false);
    const auto indexed = effective(true);
    ASSERT_EQ(scanned.size(), indexed.size()) << step;
    for (size_t i = 0; i < scanned.size(); ++i) {
      EXPECT_EQ(scanned[i].first, indexed[i].first) << step << ", node " << i;
      for (int m = 0; m < UtdfMovementCount; ++m)
        for (int d = 0; d < UtdfDirectionCount; ++d) {
          const TUtdfLaneData& x = scanned[i].second[m][d];
          const TUtdfLaneData& y = indexed[i].second[m][d];
          EXPECT_TRUE(x.Lanes == y.Lanes && x.Shared == y.Shared && x.Phase == y.Phase)
              << step << ", node " << i << ", movement " << m << ", direction " << d;
        }
    }
  };
  same("as built");
  EXPECT_EQ(a.GetTotalLanes(), 3);
  node(22).ControllerId = 20;
  same("controller");
  // Node 22 now names 20 as its controller and adds its 3 lanes to the earlier 3.
  EXPECT_EQ(a.GetTotalLanes(), 6);
  a.TimingPlans[0].NodeIds[2] = 23;
  same("plan's nodes");
  // Listing node 23 in the plan adds its 4 lanes: 6 + 4 = 10. This link runs from the controller
  // to the node, the one before it from the node to the controller.
  EXPECT_EQ(a.GetTotalLanes(), 10);
  node(24).ControllerId = 20;
  same("external node run by the controller");
  // Node 24 has no lanes of its own and still gets all 10, since sharing works for each node of
  // the controller.
  EXPECT_EQ(node(24).GetTotalLanes(), 10);
  // The plan still lists 23, which no node answers to any more, so these 4 lanes drop out and the
  // total falls back to 6.
  node(23).NodeId = 25;
  same("node ID");
  EXPECT_EQ(a.GetTotalLanes(), 6);
  {
    const UtdfWritingIndex index(exchange);
    // Added after the index was built, which therefore does not know it. Using the index
    // regardless would give 6.
    TUtdfIntersection& added = node(26);
    added.ControllerId = 20;
    added.LaneGroups[UtdfT][UtdfNE].Lanes = 7;
    // The total of 6 is already stored in the node and has to be dropped before the new lanes can
    // count: 6 + 7 = 13.
    a.ForgetDerivedLaneData();
    EXPECT_EQ(a.GetTotalLanes(), 13);
  }
  same("node added");
}

TEST_F(NodeModel, RingListsAndPhaseOrder) {
  TUtdfIntersection& n = node(30);
  n.Phases.resize(4);
  // BRP holds the barrier, the ring and the position within them. All four phases are in ring 1,
  // which is index 0 of RingPhaseList.
  n.Phases[0].BRP = {1, 1, 1, 0};
  n.Phases[1].BRP = {1, 1, 2, 0};
  n.Phases[2].BRP = {2, 1, 1, 0};
  n.Phases[3].BRP = {2, 1, 2, 0};
  const auto& ring = n.RingPhaseList(0);
  ASSERT_EQ(ring.size(), 4u);
  // The list is sorted by barrier first and position second, so barrier 2, position 2 comes last.
  EXPECT_EQ(ring.front(), (UtdfPhaseBytes{1, 1, 1, 0}));
  EXPECT_EQ(ring.back(), (UtdfPhaseBytes{2, 1, 2, 0}));
  // The arguments are in reverse order, so the result is positive and the factor -1 turns it
  // round.
  EXPECT_LT(n.ComparePhaseOrder({1, 1, 2, 0}, {1, 1, 1, 0}) * -1, 0);
  EXPECT_LT(n.ComparePhaseOrder({1, 1, 2, 0}, {2, 1, 1, 0}), 0);
  // The ring wraps: its last phase comes before its first.
  EXPECT_EQ(n.ComparePhaseOrder({2, 1, 2, 0}, {1, 1, 1, 0}), -1);
  EXPECT_EQ(n.ComparePhaseOrder({1, 1, 1, 0}, {2, 1, 2, 0}), 1);
  EXPECT_TRUE(n.RingPhaseList(1).empty());
  // An index beyond the possible rings gives an empty list, just like a ring without phases.
  EXPECT_TRUE(n.RingPhaseList(7).empty());
}

// A signal with legs north and south and the standard eight phases.
TUtdfIntersection& northSouthSignal(TUtdfIntersection& n) {
  n.TimingPlans.resize(1);
  // Nodes 90 and 91 are never created; the numbers alone make the two legs exist.
  n.Layout.Links[UtdfN].NeighbourId = 90;
  n.Layout.Links[UtdfS].NeighbourId = 91;
  n.Phases.resize(8);
  for (int p = 0; p < 8; ++p) {
    // With p counted from 0, p = 5 (phase 6) gives barrier 2, ring 5 % 2 + 1 = 2 and position 5 %
    // 4 / 2 + 1 = 1. Odd phases fall in ring 1 and even ones in ring 2, four to a barrier.
    n.Phases[size_t(p)].BRP = {uint8_t(p < 4 ? 1 : 2), uint8_t(p % 2 + 1), uint8_t(p % 4 / 2 + 1), 0};
    // Starts are 10 apart, so each one identifies its phase: phase 2 starts at 10 and phase 6 at
    // 50.
    n.Phases[size_t(p)].Start = float(10 * p);
    n.Phases[size_t(p)].End = float(10 * p + 5);
  }
  n.LaneGroups[UtdfT][UtdfN].Lanes = 2;
  n.LaneGroups[UtdfT][UtdfS].Lanes = 2;
  return n;
}

TEST_F(NodeModel, DirectionsShareRing) {
  TUtdfIntersection& n = northSouthSignal(node(50));
  n.LaneGroups[UtdfT][UtdfN].Phase = {2, 0, 0, 0};  // barrier 1, ring 2, position 1
  n.LaneGroups[UtdfT][UtdfS].Phase = {5, 0, 0, 0};  // barrier 2, ring 1, position 1
  // Phases 2 and 5 differ in both barrier and ring.
  EXPECT_FALSE(n.DirectionsShareRing(UtdfN, UtdfS));
  // Drops the groups kept by the previous query; otherwise the new phase would go unnoticed.
  n.EffectiveLaneGroups = {};
  n.LaneGroups[UtdfT][UtdfS].Phase = {4, 0, 0, 0};  // barrier 1, ring 2, position 2
  // Phases 2 and 4 have the same barrier and ring. That they follow each other at different
  // positions does not matter.
  EXPECT_TRUE(n.DirectionsShareRing(UtdfN, UtdfS));
  n.EffectiveLaneGroups = {};
  n.LaneGroups[UtdfT][UtdfS].Phase = {2, 0, 0, 0};  // the same phase in the same slot
  EXPECT_TRUE(n.DirectionsShareRing(UtdfN, UtdfS));
  // No leg to the east: no ring is shared with the westbound direction.
  EXPECT_FALSE(n.DirectionsShareRing(UtdfN, UtdfW));
}

TEST_F(NodeModel, ThroughPhaseStartsTakeTheEarliestThroughPhase) {
  TUtdfIntersection& n = northSouthSignal(node(51));
  n.LaneGroups[UtdfT][UtdfN].Phase = {4, 2, 0, 0};  // same ring and barrier: phase 2 comes first
  n.LaneGroups[UtdfT][UtdfS].Phase = {6, 0, 0, 0};
  const UtdfThroughStarts starts = n.ThroughPhaseStarts();
  // Bit 0 stands for northbound and bit 1 for southbound; no other bound has a through phase here.
  EXPECT_EQ(starts.Bounds, (1u << 0) | (1u << 1));
  // Phase 4 is listed first but starts at 30. Phase 2 precedes it in the ring, so its start of 10
  // is taken.
  EXPECT_EQ(starts.Start[0], 10);
  EXPECT_EQ(starts.Start[1], 50);
}

TEST_F(NodeModel, ComputeMissingCyclesTakesTheLongestRing) {
  TUtdfIntersection& n = node(40);
  n.TimingPlans.resize(2);
  n.TimingPlans[1].CL = 90;
  n.Phases.resize(3);
  n.Phases[0].BRP = {1, 1, 1, 0};
  n.Phases[1].BRP = {2, 1, 1, 0};
  n.Phases[2].BRP = {1, 2, 1, 0};
  // Ring 1 has the first two phases, one in each barrier, and adds up to 30 + 40 = 70. Ring 2 has
  // only the 50, so 70 becomes the cycle.
  n.TimingPlans[0].Splits = {30, 40, 50};
  n.ComputeMissingCycles();
  EXPECT_FLOAT_EQ(n.TimingPlans[0].CL, 70);
  EXPECT_TRUE(n.TimingPlans[0].CycleComputed);
  // A plan that already has a cycle length keeps it and is not flagged as computed.
  EXPECT_FLOAT_EQ(n.TimingPlans[1].CL, 90);
  EXPECT_FALSE(n.TimingPlans[1].CycleComputed);
}

TEST_F(NodeModel, PhaseListHelpers) {
  UtdfPhaseBytes p{4, 2, 4, 0};
  NormalizePhaseList(p);
  // The list is sorted, the second 4 is dropped, and zeros move to the end.
  EXPECT_EQ(p, (UtdfPhaseBytes{2, 4, 0, 0}));
  EXPECT_TRUE(PhaseListed(4, p));
  // Zero fills unused places and must never count as a listed phase, even though the list contains
  // it.
  EXPECT_FALSE(PhaseListed(0, p));
  EXPECT_TRUE(NoPhasesListed({0, 0, 0, 0}));
  exchange.UtdfMetric = false;
  // The flag is off, so the argument alone decides the answer.
  EXPECT_TRUE(exchange.UtdfIsMetric(true));
  EXPECT_FALSE(exchange.UtdfIsMetric(false));
}

// Nodes on a street running north: 1 (external) - 2 (signal) - 3 (bend) - 4 (signal).
void linkNorth(TUtdfIntersection& south, TUtdfIntersection& north, float distance) {
  // Both ends are set, so a walk can follow the street in either direction.
  south.Layout.Links[UtdfN].NeighbourId = north.NodeId;
  north.Layout.Links[UtdfS].NeighbourId = south.NodeId;
  north.Layout.Links[UtdfN].Distance = distance;  // arriving northbound
}

TEST_F(NodeModel, WalkingToTheNextSignalAddsLinkDistances) {
  TUtdfIntersection& n1 = node(1);
  TUtdfIntersection& n2 = node(2);
  TUtdfIntersection& n3 = node(3);
  TUtdfIntersection& n4 = node(4);
  n1.Layout.NodeType = 1;
  n3.Layout.NodeType = 1;
  n2.TimingPlans.resize(1);
  n4.TimingPlans.resize(1);
  linkNorth(n1, n2, 300);
  linkNorth(n2, n3, 0);  // no distance: straight line from the positions
  linkNorth(n3, n4, 250);
  n2.Layout.Y = 0;
  n3.Layout.X = 30;
  n3.Layout.Y = 40;
  uint8_t bound = UtdfNB;
  double distance = 0;
  // Starts as true so that the false expected below must have been set by the walk.
  bool walked = true;
  EXPECT_EQ(exchange.NextUtdfNode(&n1, bound), &n2);
  EXPECT_EQ(bound, UtdfNB);
  // The bend at node 3 has no plan and is passed over, with its link still counted: sqrt(30 x 30 +
  // 40 x 40) = 50, then 250 on to node 4.
  EXPECT_EQ(exchange.NextSignalizedUtdfNode(&n2, bound, distance, walked), &n4);
  EXPECT_DOUBLE_EQ(distance, 50 + 250);
  EXPECT_FALSE(walked);
  // The walk marks the street at its starting node in both directions, so a later walk back can
  // tell that it was covered; the cross street stays unmarked.
  EXPECT_TRUE(n2.IsWalked(UtdfNB));
  EXPECT_TRUE(n2.IsWalked(UtdfSB));
  EXPECT_FALSE(n2.IsWalked(UtdfEB));
  // There is no node north of 4, and a street that ends gives null.
  EXPECT_EQ(exchange.NextSignalizedUtdfNode(&n4, bound, distance, walked), nullptr);
}

TEST_F(NodeModel, WalkRoundARingOfUnsignalizedNodesEnds) {
  TUtdfIntersection& a = node(1);
  TUtdfIntersection& b = node(2);
  a.Layout.NodeType = b.Layout.NodeType = 1;
  linkNorth(a, b, 100);
  // Closes the ring: north of 2 lies 1 again. No node on it has a signal, so the walk has to
  // notice that it is going round and return null.
  linkNorth(b, a, 100);
  uint8_t bound = UtdfNB;
  double distance = 0;
  bool walked = false;
  EXPECT_EQ(exchange.NextSignalizedUtdfNode(&a, bound, distance, walked), nullptr);
}

TEST_F(NodeModel, DateTimeParts) {
  // Dates are counted in days from this one, with the time of day as a fraction: 7:30 is 7.5 / 24.
  EXPECT_DOUBLE_EQ(UtdfDateTimeFromParts(1899, 12, 30), 0);
  EXPECT_DOUBLE_EQ(UtdfDateTimeFromParts(2008, 3, 15, 7, 30), 39522 + 7.5 / 24);
  int y, mo, d, h, mi, s;
  // Asserted rather than expected, because the parts declared above have no values if the
  // conversion fails.
  ASSERT_TRUE(UtdfDateTimeToParts(39522 + 7.5 / 24, y, mo, d, h, mi, s));
  EXPECT_EQ(QDate(y, mo, d), QDate(2008, 3, 15));
  EXPECT_EQ(h * 100 + mi, 730);
  // A number far outside the calendar is refused with false instead of overflowing the date
  // arithmetic.
  EXPECT_FALSE(UtdfDateTimeToParts(1e300, y, mo, d, h, mi, s));
  // The default volume period spans 7 days.
  EXPECT_NEAR(exchange.UtdfVolumeTo - exchange.UtdfVolumeFrom, 7, 1e-6);
}

}  // namespace
}  // namespace wl::test
