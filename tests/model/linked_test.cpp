/*
 * Checks that linked copies of one intersection on different arterials stay in step. A test links
 * two nodes by exchanging their slots, edits one copy, and calls the copying or shifting function;
 * the edited side is the source and the other copies follow. Because the arterials may run in
 * different compass directions, approaches are compared through a mapping, and offsets through the
 * moment a green starts rather than by their stored numbers. The link kind decides how much is
 * carried, from the offset lock alone to the whole intersection.
 */
#include "model/linked.h"

#include "model/lists.h"
#include "model/movementnames.h"
#include "model/offsets.h"
#include "model/timingplans.h"

#include "documentfixture.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

using namespace wl;
using namespace wl::test;

namespace {

// Offsets are kept to three decimals here. The setting follows the base reset, which would
// otherwise put the factory value back; a coarser rounding could exceed the 2e-3 tolerance used
// when green starts are compared.
class Linked : public DocumentTest {
protected:
  void SetUp() override {
    DocumentTest::SetUp();
    UnitPrefs.OffsetDecimals = 3;
  }
};

// Compares whole records, so a field that a copy forgot is noticed without being named here. Bytes
// between fields count too, and T has to be a plain record.
template <typename T>
bool sameBytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

double cycleOf(int plan) { return NetworkTimingPlans()[size_t(plan)].CycleLength; }

// Distance between two percent positions on the cycle circle.
double circularGap(double a, double b) {
  // Positions wrap at 100, so 99 and 1 are 2 apart: the plain difference is 98 and the way round
  // the other side is 2. The remainder keeps its sign, hence the absolute value.
  const double d = std::fabs(std::fmod(a - b, 100.0));
  return std::min(d, 100.0 - d);
}

// Whether the target copy holds the source's data on the approaches that
// travel the same compass directions, and its green starts where the
// source's arterial green starts.
void expectLinkedCopiesEqual(TDiagramForm* sw, IntersectionLink* s, TDiagramForm* tw, IntersectionLink* t) {
  const TIntersectionParameters& S = s->Parameters();
  const TIntersectionParameters& T = t->Parameters();
  // Orientation is taken at the node, not just from the arterial, because a record can carry its
  // own forward direction.
  const int so = EffectiveForwardOrientation(sw->ArterialParms(), S.Record);
  const int to = EffectiveForwardOrientation(tw->ArterialParms(), T.Record);
  const bool parallel = LinkedArterialsParallel(sw, S.Record, tw, T.Record);
  EXPECT_EQ(S.Record.IDNumber, T.Record.IDNumber);
  for (int h = 0; h < 4; ++h) {
    SCOPED_TRACE(testing::Message() << "approach " << h);
    // Source approach h and target approach m carry the same compass traffic; from an eastbound to
    // a northbound arterial, approach 0 becomes 3.
    const int m = MapApproach(h, to, so);
    const ApproachRecord& sa = S.Record.Approaches[h];
    const ApproachRecord& ta = T.Record.Approaches[m];
    EXPECT_EQ(sa.PermittedLeft, ta.PermittedLeft);
    EXPECT_EQ(sa.RightTurnOnRed, ta.RightTurnOnRed);
    for (int mv = 0; mv < 3; ++mv) EXPECT_TRUE(sameBytes(sa.Movements[mv], ta.Movements[mv])) << mv;
    for (int g = 0; g < 3; ++g) EXPECT_TRUE(sameBytes(sa.LaneGroups[g], ta.LaneGroups[g])) << g;
    // Pedestrian data belong to a street rather than an approach, so one comparison for each pair
    // of approaches is enough. The target's record is looked up because m may be the other
    // approach of its street.
    if (h % 2 == 0) {
      const int street = PedestrianPhaseApproach[m];
      EXPECT_TRUE(sameBytes(sa.Movements[MVPedestrian], T.Record.Approaches[street].Movements[MVPedestrian]));
    }
    for (size_t i = 0; i < S.Timings.size(); ++i) {
      const ApproachTimingRecord& st = S.Timings[i].Approaches[h];
      const ApproachTimingRecord& tt = T.Timings[i].Approaches[m];
      EXPECT_EQ(st.LeftTurnPhasing, tt.LeftTurnPhasing);
      for (int mv = 0; mv < 3; ++mv) EXPECT_TRUE(sameBytes(st.Splits[mv], tt.Splits[mv])) << mv;
      for (int g = 0; g < 3; ++g) EXPECT_TRUE(sameBytes(st.Volumes[g], tt.Volumes[g])) << g;
      // Speeds are compared on the arterial approaches of parallel copies. Crossing copies keep
      // their own.
      if (parallel && m < 2) {
        EXPECT_EQ(st.DesignSpeed, tt.DesignSpeed);
        EXPECT_EQ(st.PostedSpeed, tt.PostedSpeed);
      }
      if (h % 2 == 0) {
        const int street = PedestrianPhaseApproach[m];
        EXPECT_EQ(st.PedestrianPhasing, T.Timings[i].Approaches[street].PedestrianPhasing);
        // The phasing is stored on both approaches of the street and the two must agree, while the
        // split is stored on one.
        EXPECT_EQ(st.PedestrianPhasing, T.Timings[i].Approaches[OppositeApproach[street]].PedestrianPhasing);
        EXPECT_TRUE(sameBytes(st.Splits[MVPedestrian], T.Timings[i].Approaches[street].Splits[MVPedestrian]));
      }
    }
  }
  for (size_t i = 0; i < S.Timings.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "plan " << i);
    const IntersectionTimingRecord& st = S.Timings[i];
    const IntersectionTimingRecord& tt = T.Timings[i];
    EXPECT_EQ(st.AdjustedCycle, tt.AdjustedCycle);
    EXPECT_EQ(st.OffsetLocked, tt.OffsetLocked);
    const double c = cycleOf(int(i));
    const double source = ArterialGreenStartOffset(sw->ArterialParms(), S.Record, st, c);
    // When the arterials cross, the street that is the source's arterial is the target's side
    // street, so that green is the one to compare.
    const double target = parallel ? ArterialGreenStartOffset(tw->ArterialParms(), T.Record, tt, c)
                                   : SideStreetGreenStartOffset(tw->ArterialParms(), T.Record, tt, c);
    if (parallel) {
      // Compared on the circle, since 99.9995 and 0.0005 are nearly the same moment. The tolerance
      // leaves room for offsets rounded to three decimals.
      EXPECT_LT(circularGap(source, target), 2e-3);
      continue;
    }
    // Crossing copies: the source's arterial green and the target's arterial
    // green are as far from the other copy's cross-street green, in opposite
    // senses, so that copying back changes nothing; both gaps are nil when
    // the copies agree on the spacing of the two streets' greens.
    const double sourceCross = SideStreetGreenStartOffset(sw->ArterialParms(), S.Record, st, c);
    const double targetArterial = ArterialGreenStartOffset(tw->ArterialParms(), T.Record, tt, c);
    // For example, a source arterial green at 10 with the target's side-street green at 12, and a
    // target arterial green at 48 with the source's cross green at 50: both differences are -2, so
    // the check passes although the streets' spacings differ.
    EXPECT_LT(circularGap(source - target, targetArterial - sourceCross), 2e-3);
  }
}

// One random edit of any field a link carries.
void randomEdit(std::mt19937& rng, TIntersectionParameters& x) {
  // Uses the generator's raw output, which the C++ standard fixes for a given seed, instead of a
  // distribution, whose results vary between libraries. Yields 0 to n - 1.
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  const int h = pick(4);
  const int plan = pick(int(x.Timings.size()));
  ApproachRecord& a = x.Record.Approaches[h];
  ApproachTimingRecord& t = x.Timings[size_t(plan)].Approaches[h];
  // Cases 0 to 10 are written out and the default takes the remaining value, 11.
  switch (pick(12)) {
    case 0: t.LeftTurnPhasing = uint8_t(pick(6)); break;
    case 1:
      // The splits are drawn independently and need not add up to the cycle; copying has to carry
      // them as they are.
      t.Splits[MVThrough].Split = float(20 + pick(30));
      t.Splits[MVLeft].Split = float(5 + pick(15));
      t.Splits[MVLagLeft].Split = float(pick(10));
      t.Splits[pick(3)].Held = uint8_t(pick(2));
      break;
    case 2: a.PermittedLeft = uint8_t(pick(2)); a.RightTurnOnRed = uint8_t(pick(2)); break;
    case 3:
      // The lane group is drawn afresh on each line, so one edit may touch up to three groups.
      a.LaneGroups[pick(3)].Lanes = uint16_t(pick(4));
      a.LaneGroups[pick(3)].LaneWidth = float(10 + pick(5));
      a.LaneGroups[pick(3)].SharedWithThrough = uint8_t(pick(2));
      break;
    case 4: t.Volumes[pick(3)].Volume = uint16_t(pick(1500)); t.Volumes[pick(3)].HeavyVehicles = float(pick(10)); break;
    case 5: t.DesignSpeed = float(25 + pick(20)); t.PostedSpeed = float(30 + 5 * pick(4)); break;
    // Tenths of a percent of the cycle, from 0 to 99.9, so the edit itself stays below a full
    // cycle.
    case 6: x.Timings[size_t(plan)].Offset = float(pick(1000)) / 10; break;
    case 7: x.Timings[size_t(plan)].AdjustedCycle = uint8_t(pick(7)); break;
    case 8: {
      const int street = PedestrianPhaseApproach[h];
      // Both approaches of the street get the same phasing, since the comparison expects the pair
      // to agree; differing values in the source would fail there without any copying error.
      for (int k : {street, int(OppositeApproach[street])})
        x.Timings[size_t(plan)].Approaches[k].PedestrianPhasing = uint8_t(pick(3));
      x.Timings[size_t(plan)].Approaches[street].Splits[MVPedestrian].Split = float(pick(20));
      x.Record.Approaches[street].Movements[MVPedestrian].Walk = float(pick(10));
      break;
    }
    case 9: a.Movements[pick(3)].StartUpLostTime = float(1 + pick(4)); a.Movements[pick(3)].Yellow = float(3 + pick(3)); break;
    case 10: x.Record.IDNumber = pick(500); break;
    default: x.Timings[size_t(plan)].OffsetLocked = uint8_t(pick(2)); break;
  }
}

}  // namespace

// Sweeps the compass orientations of both arterials and edits the two copies in turn. Copying has
// to work in both directions, and repeated trips back and forth must not let the green starts
// drift.
TEST_F(Linked, CopiesStayEqualForEveryOrientationPair) {
  AddCopyOfTimingPlan(false);
  // A second plan with its own cycle length shows a copy that converts offsets with the wrong
  // plan's cycle.
  NetworkTimingPlans()[1].CycleLength = 110;
  TDiagramForm* wa = makeArtery(3);
  TDiagramForm* wb = makeArtery(4);
  // The nodes sit at different positions in their arterials, so nothing can match by position
  // alone.
  IntersectionLink* a = IntersectionAt(wa, 2);
  IntersectionLink* b = IntersectionAt(wb, 3);
  linkSlots(a, b, LKEverything);
  // A fixed seed makes a failure repeatable.
  std::mt19937 rng(20240611);
  for (int sa = ORNorth; sa <= ORWest; ++sa)
    for (int sb = ORNorth; sb <= ORWest; ++sb) {
      SCOPED_TRACE(testing::Message() << OrientationNames[sa] << "bound with " << OrientationNames[sb] << "bound");
      wa->ArterialParms().Orientation = uint8_t(sa);
      wb->ArterialParms().Orientation = uint8_t(sb);
      // Turning an arterial changes what its approaches mean, so b is brought into line with a
      // before the edits begin.
      SyncLinkedCopies(wa, a);
      expectLinkedCopiesEqual(wa, a, wb, b);
      for (int step = 0; step < 24; ++step) {
        // Even steps edit a, odd steps edit b; the edited copy is then the source, both for the
        // copying and for the comparison.
        const bool onA = step % 2 == 0;
        IntersectionLink* edited = onA ? a : b;
        for (int e = 0; e < 3; ++e) randomEdit(rng, edited->Parameters());
        SyncLinkedCopies(onA ? wa : wb, edited);
        if (onA)
          expectLinkedCopiesEqual(wa, a, wb, b);
        else
          expectLinkedCopiesEqual(wb, b, wa, a);
        // The following steps would build on copies that already differ, so the first failure ends
        // the test.
        if (HasFailure()) return;
      }
    }
}

TEST_F(Linked, ThroughSplitLandsOnTheMappedApproach) {
  TDiagramForm* east = makeArtery(2);
  TDiagramForm* north = makeArtery(2);
  east->ArterialParms().Orientation = OREast;
  north->ArterialParms().Orientation = ORNorth;
  IntersectionLink* a = IntersectionAt(east, 1);
  IntersectionLink* b = IntersectionAt(north, 2);
  linkSlots(a, b, LKEverything);
  // Approach 0 of the eastbound arterial gets two recognizable values: the split has to travel,
  // the design speed has to stay.
  a->Parameters().Timings[0].Approaches[0].Splits[MVThrough].Split = 37;
  a->Parameters().Timings[0].Approaches[0].DesignSpeed = 41;
  SyncLinkedCopies(east, a);
  // Eastbound traffic crosses the northbound arterial on its approach 3.
  EXPECT_EQ(b->Parameters().Timings[0].Approaches[3].Splits[MVThrough].Split, 37.0f);
  // Speeds belong to the arterial's own direction: perpendicular copies keep theirs.
  EXPECT_NE(b->Parameters().Timings[0].Approaches[0].DesignSpeed, 41.0f);
  EXPECT_NE(b->Parameters().Timings[0].Approaches[3].DesignSpeed, 41.0f);
}

TEST_F(Linked, OffsetShiftsReachEveryLinkedIntersectionOnce) {
  NetworkTimingPlans()[0].CycleLength = 100;
  TDiagramForm* w1 = makeArtery(3);
  TDiagramForm* w2 = makeArtery(3);
  TDiagramForm* w3 = makeArtery(3);
  IntersectionLink* a = IntersectionAt(w1, 2);
  IntersectionLink* b = IntersectionAt(w2, 1);
  IntersectionLink* c = IntersectionAt(w3, 3);
  // One ring of all three Offsets Only, and a second ring through a and b.
  linkSlots(a, b, LKOffsetsOnly);
  // Exchanging slots between members of separate rings joins the rings, so this second exchange
  // makes one ring of three.
  linkSlots(a, c, LKOffsetsOnly);
  // Now b can be reached from a through two rings. It must still be shifted once: twice would take
  // it to 15 instead of 5.
  linkSlots(a, b, LKAllTimings);
  b->Parameters().Timings[0].AdjustedCycle = ACHalf;
  c->Parameters().Timings[0].AdjustedCycle = ACDouble;
  for (IntersectionLink* n : {a, b, c}) {
    n->Parameters().Timings[0].Offset = 95;
    for (auto& d : n->Parameters().Timings[0].Directions)
      for (int e = 0; e < 4; ++e) {
        d.Bands[e].Offset = 10;
        // One band out of four is held, so the moved and the held case sit side by side in the
        // same direction.
        d.Bands[e].OffsetHeld = e == 1;
      }
  }
  IntersectionLink* unlinked = IntersectionAt(w1, 1);
  unlinked->Parameters().Timings[0].Offset = 20;
  std::vector<IntersectionLink*> reported;
  ShiftLinkedOffsets(a, w1, true, 5, [&](TDiagramForm*, IntersectionLink* n) { reported.push_back(n); });
  // A node reported twice would make this 4, so the count checks for duplicates as well as for
  // omissions.
  EXPECT_EQ(reported.size(), 3u);
  // 5 s of 100, 50 and 200 s cycles.
  EXPECT_FLOAT_EQ(a->Parameters().Timings[0].Offset, 0);
  // Offsets are percentages of each node's own cycle. For b, 5 s of 50 s is 10, and 95 + 10 wraps
  // to 5; for c, 5 s of 200 s is 2.5, giving 97.5.
  EXPECT_FLOAT_EQ(b->Parameters().Timings[0].Offset, 5);
  EXPECT_FLOAT_EQ(c->Parameters().Timings[0].Offset, 97.5);
  // Band offsets move by the same percentage as the node: 10 + 10 = 20.
  EXPECT_FLOAT_EQ(b->Parameters().Timings[0].Directions[1].Bands[0].Offset, 20);
  EXPECT_FLOAT_EQ(b->Parameters().Timings[0].Directions[1].Bands[1].Offset, 10);  // held
  EXPECT_FLOAT_EQ(unlinked->Parameters().Timings[0].Offset, 20);

  // Without the node itself.
  ShiftLinkedOffsets(a, w1, false, -5);
  EXPECT_FLOAT_EQ(a->Parameters().Timings[0].Offset, 0);
  // Back by 5 s: b goes from 5 to -5, which wraps to 95, and c from 97.5 to 95, while a stays at
  // 0.
  EXPECT_FLOAT_EQ(b->Parameters().Timings[0].Offset, 95);
  EXPECT_FLOAT_EQ(c->Parameters().Timings[0].Offset, 95);
}

// Copies straight from a to b with different link kinds. The steps build on each other: b keeps
// what earlier copies brought, so their order matters.
TEST_F(Linked, WhatTheLinkKindsCarry) {
  TDiagramForm* w1 = makeArtery(2);
  TDiagramForm* w2 = makeArtery(2);
  w1->ArterialParms().Orientation = ORNorth;
  // With opposite orientations, the source's approach 0 corresponds to the target's approach 1,
  // where the split is looked for.
  w2->ArterialParms().Orientation = ORSouth;
  IntersectionLink* a = IntersectionAt(w1, 1);
  IntersectionLink* b = IntersectionAt(w2, 1);
  auto& sa = a->Parameters();
  auto& sb = b->Parameters();
  sa.Timings[0].OffsetLocked = 1;
  sa.Timings[0].Approaches[0].Splits[MVThrough].Split = 44;
  sa.Record.IDNumber = 17;

  // Offsets Only: the lock alone.
  CopyLinkedIntersection(w1, w2, a, LKOffsetsOnly, b);
  EXPECT_EQ(sb.Timings[0].OffsetLocked, 1);
  EXPECT_NE(sb.Timings[0].Approaches[1].Splits[MVThrough].Split, 44.0f);

  // All Timings between arterials without compass orientation: the lock alone.
  sa.Timings[0].OffsetLocked = 0;
  w1->ArterialParms().Orientation = ORRight;
  w2->ArterialParms().Orientation = ORLeft;
  CopyLinkedIntersection(w1, w2, a, LKAllTimings, b);
  EXPECT_EQ(sb.Timings[0].OffsetLocked, 0);
  EXPECT_NE(sb.Timings[0].Approaches[1].Splits[MVThrough].Split, 44.0f);

  // All Timings with compass orientations: timings, not the identity.
  w1->ArterialParms().Orientation = ORNorth;
  w2->ArterialParms().Orientation = ORSouth;
  CopyLinkedIntersection(w1, w2, a, LKAllTimings, b);
  EXPECT_EQ(sb.Timings[0].Approaches[1].Splits[MVThrough].Split, 44.0f);
  // Still the number 0 that makeArtery gave it: the identity travels with the Everything kind, not
  // with the timings.
  EXPECT_EQ(sb.Record.IDNumber, 0);

  // A target offset on the cross street: the raw offset and reference point.
  sb.Record.OffsetReferencesCrossStreet = 1;
  // Deliberately different from the source's reference point set next, so the copy is visible.
  sb.Record.OffsetReferencePoint = ORPArterialPhaseYellow;
  sa.Record.OffsetReferencePoint = ORPSecondThroughStart;
  sa.Timings[0].Offset = 33.5f;
  CopyLinkedIntersection(w1, w2, a, LKAllTimings, b);
  // The number arrives unconverted, together with the reference point. The target's own
  // cross-street flag stays as it was.
  EXPECT_EQ(sb.Timings[0].Offset, 33.5f);
  EXPECT_EQ(sb.Record.OffsetReferencePoint, ORPSecondThroughStart);
  EXPECT_EQ(sb.Record.OffsetReferencesCrossStreet, 1);

  // Everything between arterials running opposite ways: the identity, and the
  // network window's curve handles exchanged.
  SetCurveHandles(sa.Record, CurveHandles{1, 2, 3, 4});
  CopyLinkedIntersection(w1, w2, a, LKEverything, b);
  EXPECT_EQ(sb.Record.IDNumber, 17);
  // The handles are exchanged in pairs: 1, 2 and 3, 4 change places because the arterials run
  // opposite ways.
  EXPECT_EQ(GetCurveHandles(sb.Record), (CurveHandles{3, 4, 1, 2}));
  w2->ArterialParms().Orientation = ORNorth;  // the same way: as they are
  CopyLinkedIntersection(w1, w2, a, LKEverything, b);
  EXPECT_EQ(GetCurveHandles(sb.Record), (CurveHandles{1, 2, 3, 4}));
}

TEST_F(Linked, MeasurementsOfOneCopyReachTheOther) {
  TDiagramForm* w1 = makeArtery(2);
  TDiagramForm* w2 = makeArtery(2);
  IntersectionLink* a = IntersectionAt(w1, 1);
  IntersectionLink* b = IntersectionAt(w2, 2);
  GPSPositionMeasurement m{};
  m.Latitude = 0.7;
  m.Longitude = -1.3;
  m.Height = 200;
  // The second node holds the measurements and the first has none, so the data have to flow
  // against the argument order.
  b->Parameters().Measurements = {m, m};
  b->Parameters().Record.LayoutX = 12;
  SyncLinkedGPSPositions(w1, w2, a, b);
  EXPECT_EQ(a->Parameters().Measurements.size(), 2u);
  EXPECT_EQ(b->Parameters().Measurements.size(), 2u);
  // The layout position comes along with the measurements.
  EXPECT_EQ(a->Parameters().Record.LayoutX, 12.0f);
  // Both have measurements: a wins.
  a->Parameters().Measurements.resize(1);
  SyncLinkedGPSPositions(w1, w2, a, b);
  // The list is replaced, not merged: one entry from a takes the place of the two in b.
  EXPECT_EQ(b->Parameters().Measurements.size(), 1u);
}
