// Expected values are worked by hand from the saturation-flow equations of
// the Highway Capacity Manual 2000, chapter 16 and its appendix C, with the
// settled choices of this model (lane groups, the permitted left-turn table).
#include "model/capacity.h"
#include "model/rings.h"

#include "modeltestsupport.h"

#include <cmath>
#include <limits>
#include <gtest/gtest.h>
#include <memory>

using namespace wl;

namespace {

constexpr double Cycle = 80.0;

class Capacity : public test::ModelFixture {
protected:
  ArterialParmRecord arterial;
  std::unique_ptr<TIntersectionParameters> x;

  void SetUp() override {
    ModelFixture::SetUp();
    arterial = DefaultArterialParms(1);
    x = std::make_unique<TIntersectionParameters>(NetworkTimingPlans(), 1, 1, arterial);
    // A plain intersection: one 12-ft through lane per approach, nothing
    // else, 50 % of the cycle per street, lost time 5 s, clearance 5 s.
    for (int k = 0; k < 4; ++k) {
      ApproachRecord& a = rec().Approaches[k];
      a.PermittedLeft = 0;
      a.RightTurnOnRed = 0;
      for (int g = 0; g < 3; ++g) {
        a.LaneGroups[g] = {};
        a.LaneGroups[g].IdealSaturationFlow = 1900;
        a.LaneGroups[g].LaneWidth = 12;
        a.LaneGroups[g].Lanes = g == LGThrough ? 1 : 0;
      }
      for (PhaseMovementRecord& m : a.Movements) {
        m.StartUpLostTime = 3;
        m.ClearanceLostTime = 2;
        m.Yellow = 4;
        m.AllRed = 1;
      }
      ApproachTimingRecord& t = tim().Approaches[k];
      t.LeftTurnPhasing = LTPNone;
      t.PedestrianPhasing = PPNone;
      for (SplitEntry& s : t.Splits) s = {};
      t.Splits[MVThrough].Split = 50;
      for (MovementVolumeRecord& v : t.Volumes) {
        v = {};
        v.VolumeMultiplier = 1;
        v.PeakHourFactor = 1;
        v.LaneUtilization = 1;
        v.LaneUtilizationComputed = 1;
      }
    }
  }

  IntersectionRecord& rec() { return x->Record; }
  IntersectionTimingRecord& tim() { return x->Timings[0]; }
  LaneGroupRecord& lanes(int k, int g) { return rec().Approaches[k].LaneGroups[g]; }
  MovementVolumeRecord& vol(int k, int g) { return tim().Approaches[k].Volumes[g]; }
  SaturationFlows flows(int k, bool keepShares = true, bool protectedMode = false) {
    return ComputeSaturationFlows(arterial, rec(), tim(), Cycle, k, keepShares, protectedMode);
  }
  // Opposing approach 1: two through lanes carrying v veh/h.
  void twoLaneOpposing(int v) {
    lanes(1, LGThrough).Lanes = 2;
    vol(1, LGThrough).Volume = uint16_t(v);
  }
};

}  // namespace

TEST_F(Capacity, SingleFactorsInAndOutOfTheirRanges) {
  struct Case {
    float value;
    double expected;
  };
  for (auto [w, f] : {Case{12, 1}, Case{8, 1 - 4.0 / 30}, Case{7, 1}, Case{14, 1 + 2.0 / 30}}) {
    lanes(0, LGThrough).LaneWidth = w;
    EXPECT_NEAR(LaneWidthAdjustment(rec(), 0, LGThrough), f, 1e-12) << w;
  }
  for (auto [hv, f] : {Case{0, 1}, Case{10, 100.0 / 110}, Case{100, 0.5}, Case{-1, 1}, Case{101, 1}}) {
    vol(0, LGThrough).HeavyVehicles = hv;
    EXPECT_NEAR(HeavyVehicleAdjustment(tim(), 0, LGThrough), f, 1e-12) << hv;
  }
  for (auto [g, f] : {Case{4, 0.98}, Case{-6, 1.03}, Case{10, 0.95}, Case{12, 1}, Case{-7, 1}}) {
    lanes(0, LGThrough).Grade = g;
    EXPECT_NEAR(GradeAdjustment(rec(), 0, LGThrough), f, 1e-12) << g;
  }
  lanes(0, LGThrough).CentralBusinessDistrict = 1;
  EXPECT_EQ(AreaTypeAdjustment(rec(), 0, LGThrough), 0.9);
  EXPECT_EQ(AreaTypeAdjustment(rec(), 0, LGLeft), 1.0);

  // Lane utilisation: computed by lanes, or the user's factor.
  const LaneGroupValues two{2, 2, 2}, three{3, 1, 1};
  EXPECT_EQ(LaneUtilizationAdjustment(tim(), 0, two, LGThrough), 0.95);
  EXPECT_EQ(LaneUtilizationAdjustment(tim(), 0, three, LGThrough), 0.91);
  EXPECT_EQ(LaneUtilizationAdjustment(tim(), 0, two, LGLeft), 0.97);
  EXPECT_EQ(LaneUtilizationAdjustment(tim(), 0, three, LGLeft), 1.0);
  EXPECT_EQ(LaneUtilizationAdjustment(tim(), 0, two, LGRight), 0.88);
  vol(0, LGThrough).LaneUtilizationComputed = 0;
  vol(0, LGThrough).LaneUtilization = 0.8f;
  EXPECT_FLOAT_EQ(float(LaneUtilizationAdjustment(tim(), 0, two, LGThrough)), 0.8f);
}

TEST_F(Capacity, ParkingAndBusBlockage) {
  lanes(0, LGThrough).Parking = 1;
  vol(0, LGThrough).ParkingManoeuvres = 20;
  EXPECT_NEAR(ParkingAdjustment(rec(), tim(), 0, {2, 0, 0}, LGThrough), (2 - 0.1 - 0.1) / 2, 1e-12);
  EXPECT_EQ(ParkingAdjustment(rec(), tim(), 0, {0, 0, 0}, LGThrough), 1.0);
  // Both turn groups have lanes: the parking lane is beside the right group.
  EXPECT_EQ(ParkingAdjustment(rec(), tim(), 0, {2, 1, 1}, LGThrough), 1.0);
  vol(0, LGThrough).ParkingManoeuvres = 200;
  EXPECT_EQ(ParkingAdjustment(rec(), tim(), 0, {2, 0, 0}, LGThrough), 1.0);
  vol(0, LGThrough).ParkingManoeuvres = 180;
  EXPECT_EQ(ParkingAdjustment(rec(), tim(), 0, {1, 0, 0}, LGThrough), 0.05);  // (1 - 0.1 - 0.9) floored
  // A right turn group without lanes hands its parking to the through group.
  lanes(0, LGThrough).Parking = 0;
  vol(0, LGThrough).ParkingManoeuvres = 0;
  lanes(0, LGRight).Parking = 1;
  vol(0, LGRight).ParkingManoeuvres = 36;
  EXPECT_NEAR(ParkingAdjustment(rec(), tim(), 0, {2, 1, 0}, LGThrough), (2 - 0.1 - 0.18) / 2, 1e-12);
  EXPECT_EQ(ParkingAdjustment(rec(), tim(), 0, {2, 1, 1}, LGThrough), 1.0);

  vol(0, LGThrough).BusesStopping = 30;
  EXPECT_NEAR(BusBlockageAdjustment(tim(), 0, {2, 0, 0}, LGThrough), (2 - 0.12) / 2, 1e-12);
  vol(0, LGThrough).BusesStopping = 300;  // capped at 250
  EXPECT_NEAR(BusBlockageAdjustment(tim(), 0, {2, 0, 0}, LGThrough), (2 - 1.0) / 2, 1e-12);
  EXPECT_EQ(BusBlockageAdjustment(tim(), 0, {1, 0, 0}, LGThrough), 0.05);
  vol(0, LGThrough).BusesStopping = 0;
  vol(0, LGLeft).BusesStopping = 50;
  EXPECT_NEAR(BusBlockageAdjustment(tim(), 0, {2, 0, 1}, LGThrough), (2 - 0.2) / 2, 1e-12);
  EXPECT_EQ(BusBlockageAdjustment(tim(), 0, {2, 1, 1}, LGThrough), 1.0);
  EXPECT_EQ(BusBlockageAdjustment(tim(), 0, {2, 0, 1}, LGLeft), 1.0);
}

TEST_F(Capacity, LaneGroupsOfSharedAndMissingLanes) {
  struct Case {
    const char* what;
    int through, left, right;
    bool leftShared, rightShared;
    int vThrough, vLeft, vRight;
    LaneGroupValues lanes, volumes;
  };
  const Case cases[] = {
      {"shared right lane carries through traffic", 2, 1, 1, false, true, 900, 50, 100, {3, 1, 0}, {1000, 50, 0}},
      {"heavy right turns take a through lane", 1, 0, 1, false, true, 100, 20, 600, {0, 0, 2}, {100, 0, 620}},
      {"no through lane to give", 0, 1, 2, false, true, 0, 30, 100, {0, 1, 2}, {0, 30, 100}},
      {"shared left lane joins the through group", 1, 1, 0, true, false, 500, 80, 40, {2, 0, 0}, {620, 0, 0}},
      {"left turns without a lane of their own", 2, 0, 0, false, false, 500, 80, 40, {2, 0, 0}, {620, 0, 0}},
      {"right turns without a lane use the left lane", 0, 1, 0, false, false, 0, 80, 40, {0, 1, 0}, {0, 120, 0}},
      {"shared left lanes join the right group", 0, 2, 1, true, false, 0, 80, 40, {0, 0, 3}, {0, 0, 120}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lanes(0, LGThrough).Lanes = uint16_t(c.through);
    lanes(0, LGLeft).Lanes = uint16_t(c.left);
    lanes(0, LGRight).Lanes = uint16_t(c.right);
    lanes(0, LGLeft).SharedWithThrough = c.leftShared;
    lanes(0, LGRight).SharedWithThrough = c.rightShared;
    vol(0, LGThrough).Volume = uint16_t(c.vThrough);
    vol(0, LGLeft).Volume = uint16_t(c.vLeft);
    vol(0, LGRight).Volume = uint16_t(c.vRight);
    const LaneGroupAssignment a = AssignLanesToGroups(rec(), tim(), 0);
    EXPECT_EQ(a.Lanes, c.lanes);
    EXPECT_EQ(a.Volumes, c.volumes);
  }
  // The multiplier applies before rounding (half to even).
  lanes(0, LGLeft).SharedWithThrough = 0;
  vol(0, LGThrough).Volume = 101;
  vol(0, LGThrough).VolumeMultiplier = 1.5f;
  EXPECT_EQ(AdjustedVolume(tim(), 0, LGThrough), 152);
  vol(0, LGThrough).Volume = 5;
  vol(0, LGThrough).VolumeMultiplier = 0.5f;
  EXPECT_EQ(AdjustedVolume(tim(), 0, LGThrough), 2);
  vol(0, LGThrough).VolumeMultiplier = std::nanf("");
  EXPECT_EQ(AdjustedVolume(tim(), 0, LGThrough), 0);
}

// One rounding for every flow, the capacity model's and the platoon's.
TEST(Flows, RoundFlowIsHalfToEvenAndNeverNegative) {
  const struct {
    double x;
    int flow;
  } cases[] = {{std::nan(""), 0},  {-std::numeric_limits<double>::infinity(), 0},
               {-2.5, 0},          {0.5, 0},
               {1.5, 2},           {2.5, 2},
               {1899.5, 1900},     {1e8 + 0.5, 100000000},
               {3e9, 100000000},   {std::numeric_limits<double>::infinity(), 100000000}};
  for (const auto& c : cases) EXPECT_EQ(RoundFlow(c.x), c.flow) << c.x;
}

TEST_F(Capacity, ThroughGroupWithAllFactors) {
  // Two 11-ft lanes on a 2 % upgrade in a CBD with a parking lane (10
  // manoeuvres), 10 buses, 5 % heavy vehicles; right turns (100 of 900, 210
  // pedestrians) from the through lanes; a protected left in its own lane.
  LaneGroupRecord& t = lanes(0, LGThrough);
  t.Lanes = 2;
  t.LaneWidth = 11;
  t.Grade = 2;
  t.Parking = 1;
  t.CentralBusinessDistrict = 1;
  lanes(0, LGLeft).Lanes = 1;
  tim().Approaches[0].LeftTurnPhasing = LTPLead;
  vol(0, LGThrough) = {800, 0, 1, 1, 5, 10, 1, 10, 1, 0};
  vol(0, LGLeft).Volume = 150;
  vol(0, LGRight).Volume = 100;
  vol(0, LGRight).ConflictingPedestrians = 210;

  // fw 0.96667, fHV 0.95238, fg 0.99, fp 0.925, fbb 0.98, fa 0.9, fLU 0.95,
  // fRT 1 - 0.1111 (0.15 + 0.1) = 0.97222: 1900 x 2 x ... = 2609.79.
  SaturationFlows s = flows(0);
  EXPECT_EQ(s.Flows[LGThrough], 2610);
  EXPECT_EQ(s.Flows[LGLeft], 1805);  // protected only: 0.95
  EXPECT_EQ(s.Flows[LGRight], 0);
  // Without kept shares the right turns take their part: 100 / 900 of 2610.
  s = flows(0, false);
  EXPECT_EQ(s.Flows[LGThrough], 2320);
  EXPECT_EQ(s.Flows[LGLeft], 1805);
  EXPECT_EQ(s.Flows[LGRight], 290);

  // An exclusive right lane: 1 - (0.15 + 0.1) = 0.75; the through group
  // keeps its parking only while a turn group lacks lanes.
  lanes(0, LGRight).Lanes = 1;
  s = flows(0);
  EXPECT_EQ(s.Flows[LGRight], 1425);
  EXPECT_EQ(s.Flows[LGThrough], int(std::nearbyint(2609.7908375 / 0.925 / 0.98 / 0.97222222222222)));
}

TEST_F(Capacity, PermittedLeftEquivalenceTable) {
  const double vo[] = {1, 200, 400, 600, 800, 1000};
  const double shared[] = {1.4, 1.7, 2.1, 2.5, 3.1, 3.7};
  const double exclusive[] = {1.3, 1.6, 1.9, 2.3, 2.8, 3.3};
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(PermittedLeftEquivalence(false, vo[i]), shared[i], 1e-12) << vo[i];
    EXPECT_NEAR(PermittedLeftEquivalence(true, vo[i]), exclusive[i], 1e-12) << vo[i];
  }
  EXPECT_NEAR(PermittedLeftEquivalence(true, 500), 2.1, 1e-12);
  EXPECT_NEAR(PermittedLeftEquivalence(false, 700), 2.8, 1e-12);
  EXPECT_EQ(PermittedLeftEquivalence(true, 0), 1.3);
  // Above 1000 veh/h the gap-acceptance form continues the table: it meets
  // the 1000 column and reproduces the 1200 column of both rows.
  for (bool excl : {false, true}) {
    EXPECT_NEAR(PermittedLeftEquivalence(excl, 1000.001), PermittedLeftEquivalence(excl, 1000), 0.05) << excl;
    EXPECT_NEAR(PermittedLeftEquivalence(excl, 1200), excl ? 4.0 : 4.5, 0.02) << excl;
    EXPECT_GT(PermittedLeftEquivalence(excl, 1400), PermittedLeftEquivalence(excl, 1200));
  }
}

TEST_F(Capacity, PermittedLeftInAnExclusiveLane) {
  // Subject: 2 through lanes, one exclusive left lane (120 veh/h) turning on
  // the green ball; opposing: 600 veh/h on 2 lanes (fLU 0.95). C = 80 s.
  // vo = 631.58, volc = 7.0175, g = go = 35, qro = 0.475, gq = 3.4444,
  // gu = 31.5556, EL1 = 2.3789: fLT = gu / EL1 / g = 0.37899.
  lanes(0, LGThrough).Lanes = 2;
  lanes(0, LGLeft).Lanes = 1;
  rec().Approaches[0].PermittedLeft = 1;
  vol(0, LGThrough).Volume = 700;
  vol(0, LGLeft).Volume = 120;
  twoLaneOpposing(600);
  SaturationFlows s = flows(0);
  EXPECT_EQ(s.Flows[LGLeft], 720);
  EXPECT_EQ(s.Flows[LGThrough], 3610);  // 1900 x 2 x 0.95
  // The platoon model asks for protected flows: the left lane at 0.95.
  EXPECT_EQ(flows(0, true, true).Flows[LGLeft], 1805);

  // Lag protected-plus-permitted: the protected time counts 0, the permitted
  // factor stands alone.
  tim().Approaches[0].LeftTurnPhasing = LTPLag;
  tim().Approaches[0].Splits[MVLeft].Split = 15;
  tim().Approaches[1].Splits[MVThrough].Split = 35;
  CapacityContext c{arterial, rec(), tim(), Cycle, 0, AssignLanesToGroups(rec(), tim(), 0),
                    AssignLanesToGroups(rec(), tim(), 1)};
  bool deFacto = false;
  const double permitted = PermittedLeftTurnAdjustment(c, false, 1.0, LGLeft, deFacto);
  EXPECT_LT(permitted, 0.95);
  EXPECT_DOUBLE_EQ(LeftTurnAdjustment(c, LGLeft, deFacto), permitted);
  // Lead: weighted by the protected (12 - 1 s) and permitted (28 - 1 s) times.
  tim().Approaches[0].LeftTurnPhasing = LTPLead;
  const double lead = PermittedLeftTurnAdjustment(c, false, 1.0, LGLeft, deFacto);
  EXPECT_NEAR(LeftTurnAdjustment(c, LGLeft, deFacto), (0.95 * 11 + lead * 27) / 38, 1e-12);
  EXPECT_FALSE(deFacto);
}

TEST_F(Capacity, PermittedLeftInASharedLane) {
  // Subject: 2 lanes, left turns (100 of 700) in the shared lane; opposing as
  // above. gf = 35 exp(-0.882 x 2.2222^0.717) - 5 = 2.3286, EL1 = 2.5947,
  // PL = 0.40981, fm = 0.61178: fLT = (fm + 0.91) / 2 = 0.76089.
  lanes(0, LGThrough).Lanes = 2;
  lanes(0, LGLeft).SharedWithThrough = 1;
  rec().Approaches[0].PermittedLeft = 1;
  vol(0, LGThrough).Volume = 600;
  vol(0, LGLeft).Volume = 100;
  twoLaneOpposing(600);
  SaturationFlows s = flows(0);
  EXPECT_EQ(s.Flows[LGThrough], 2747);  // 1900 x 2 x 0.95 x 0.76089
  EXPECT_EQ(s.Flows[LGLeft], 0);
  EXPECT_EQ(s.Groups.Lanes, (LaneGroupValues{2, 0, 0}));
  // The shares move the left turns' part of the through flow: 100 / 700.
  s = flows(0, false);
  EXPECT_EQ(s.Flows[LGLeft], 392);
  EXPECT_EQ(s.Flows[LGThrough], 2747 - 392);

  // Heavy left turns (300 of 400, PL 2.35): the shared lane is a de facto
  // left lane and the flows are computed again for a through lane and a
  // left lane, the latter as the exclusive case above.
  vol(0, LGThrough).Volume = 100;
  vol(0, LGLeft).Volume = 300;
  s = flows(0);
  EXPECT_EQ(s.Groups.Lanes, (LaneGroupValues{1, 1, 0}));
  EXPECT_EQ(s.Groups.Volumes, (LaneGroupValues{100, 300, 0}));
  EXPECT_EQ(s.Flows[LGThrough], 1900);
  EXPECT_EQ(s.Flows[LGLeft], 720);
}

TEST_F(Capacity, ProtectedPlusPermittedInASharedLane) {
  lanes(0, LGThrough).Lanes = 2;
  lanes(0, LGLeft).SharedWithThrough = 1;
  rec().Approaches[0].PermittedLeft = 1;
  tim().Approaches[0].LeftTurnPhasing = LTPLead;
  vol(0, LGThrough).Volume = 600;
  vol(0, LGLeft).Volume = 100;
  // vo = 1200 / 0.95 = 1263 above 1220: 1 / (1 + 4.525 PLT).
  twoLaneOpposing(1200);
  EXPECT_EQ(flows(0).Flows[LGThrough], 2193);
  // vo = 1000: (1400 - vo) / ((1400 - vo) + (235 + 0.435 vo) PLT) = 0.80692.
  twoLaneOpposing(950);
  EXPECT_EQ(flows(0).Flows[LGThrough], 2913);
  // Protected only: 1 / (1 + 0.05 PLT).
  rec().Approaches[0].PermittedLeft = 0;
  EXPECT_EQ(flows(0).Flows[LGThrough], int(std::nearbyint(3610 / (1 + 0.05 / 7))));
}

TEST_F(Capacity, PermittedLeftOnSingleLaneApproaches) {
  // Both approaches one shared lane. Subject 400 + 50 left; opposing 800 +
  // 80 left. gf = 8.9632, gq = 4.943 volc^0.762 qro^1.061 - 5 = 15.108,
  // n = 3.0724, EL2 = 2.7924, EL1 = 3.1: fm = 0.86332.
  lanes(0, LGLeft).SharedWithThrough = 1;
  rec().Approaches[0].PermittedLeft = 1;
  vol(0, LGThrough).Volume = 400;
  vol(0, LGLeft).Volume = 50;
  vol(1, LGThrough).Volume = 800;
  vol(1, LGLeft).Volume = 80;
  EXPECT_EQ(flows(0).Flows[LGThrough], 1640);
}

TEST_F(Capacity, PermittedGreenMarkersOfProtectedPlusPermittedPhasing) {
  struct Case {
    uint8_t subject, opposite;
    bool moved;
  };
  const Case cases[] = {{LTPLead, LTPNone, true},      {LTPLead, LTPLeadLag, true},   {LTPSplitLead, LTPLag, true},
                        {LTPLeadLag, LTPLead, false},  {LTPLeadLag, LTPSplitLag, true}, {LTPLag, LTPNone, false},
                        {LTPNone, LTPNone, false},     {LTPLead, LTPLead, true}};
  tim().Approaches[0].Splits[MVLeft].Split = 15;
  tim().Approaches[1].Splits[MVLeft].Split = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.subject) << " " << int(c.opposite));
    tim().Approaches[0].LeftTurnPhasing = c.subject;
    tim().Approaches[1].LeftTurnPhasing = c.opposite;
    PermittedGreen green{20, 3, 18};
    SplitProtectedPermittedGreen(tim(), 0, 24, 5, green);
    if (c.moved) {
      EXPECT_EQ(green.g, 24);
      EXPECT_EQ(green.gf, 8);
      EXPECT_EQ(green.gq, 23);
    } else {
      EXPECT_EQ(green.g, 20);
      EXPECT_EQ(green.gf, 3);
      EXPECT_EQ(green.gq, 18);
    }
  }
  // Both lead: only the longer left turn is measured from the start of green.
  tim().Approaches[0].LeftTurnPhasing = LTPLead;
  tim().Approaches[1].LeftTurnPhasing = LTPLead;
  tim().Approaches[0].Splits[MVLeft].Split = 10;
  PermittedGreen green{20, 3, 18};
  SplitProtectedPermittedGreen(tim(), 0, 24, 5, green);
  EXPECT_EQ(green.g, 20);
  // The lost time added back never runs past g.
  tim().Approaches[0].Splits[MVLeft].Split = 15;
  green = {20, 3, 18};
  SplitProtectedPermittedGreen(tim(), 0, 6, 5, green);
  EXPECT_EQ(green.g, 6);
  EXPECT_EQ(green.gf, 6);
  EXPECT_EQ(green.gq, 6);
  SplitProtectedPermittedGreen(tim(), 0, -2, 5, green);
  EXPECT_EQ(green.gf, 0);
}

TEST_F(Capacity, AbsentThroughMovementHasNoFlow) {
  arterial.OneWay = 1;  // the reverse direction carries no traffic
  lanes(1, LGLeft).Lanes = 1;
  vol(1, LGThrough).Volume = 500;
  const SaturationFlows s = flows(1);
  EXPECT_EQ(s.Flows, (LaneGroupValues{0, 0, 0}));
  EXPECT_EQ(flows(0).Flows[LGThrough], 1900);
}

TEST_F(Capacity, CycleLengthAtCriticalVolumeToCapacity) {
  // Through flow ratios 0.4, 0.3 (arterial) and 0.2, 0.25 (cross street) at
  // 1900 veh/h; lost time 5 s per phase. Y = 0.4 + 0.25, L = 10 s.
  const int v[4] = {760, 570, 380, 475};
  for (int k = 0; k < 4; ++k) vol(k, LGThrough).Volume = uint16_t(v[k]);
  auto closedForm = [](double L, double Y, double X) { return L / (1 - Y / X); };
  EXPECT_NEAR(CycleLengthAtCriticalVC(arterial, rec(), tim(), Cycle, 0.9), closedForm(10, 0.65, 0.9), 1e-9);
  EXPECT_NEAR(CycleLengthAtCriticalVC(arterial, rec(), tim(), Cycle, 1.0), closedForm(10, 0.65, 1.0), 1e-9);
  // At 0.995 X = Y no cycle is feasible.
  EXPECT_EQ(CycleLengthAtCriticalVC(arterial, rec(), tim(), Cycle, 0.65 / 0.995), -1);
  EXPECT_EQ(CycleLengthAtCriticalVC(arterial, rec(), tim(), Cycle, 0.5), -1);
  EXPECT_EQ(CycleLengthAtCriticalVC(arterial, rec(), tim(), Cycle, 0), -1);
  // A half-cycle intersection needs twice the network cycle.
  tim().AdjustedCycle = ACHalf;
  EXPECT_NEAR(CycleLengthAtCriticalVC(arterial, rec(), tim(), Cycle, 0.9), 2 * closedForm(10, 0.65, 0.9), 1e-9);
  tim().AdjustedCycle = ACFull;

  // Leading protected lefts on the arterial (1805 veh/h each): the ring of
  // approach 0 adds approach 1's left to it, with its lost time.
  for (int k : {0, 1}) {
    lanes(k, LGLeft).Lanes = 1;
    tim().Approaches[k].LeftTurnPhasing = LTPLead;
    tim().Approaches[k].Splits[MVLeft].Split = 10;
    tim().Approaches[k].Splits[MVThrough].Split = 40;
  }
  vol(0, LGLeft).Volume = 361;  // 0.2
  vol(1, LGLeft).Volume = 722;  // 0.4
  // Ring 0: 0.4 + 0.4, ring 1: 0.3 + 0.2; cross street 0.25.
  EXPECT_NEAR(CycleLengthAtCriticalVC(arterial, rec(), tim(), Cycle, 1.1), closedForm(15, 1.05, 1.1), 1e-9);
  // Equal ratios on a street: the even approach counts (its lost time too).
  vol(1, LGLeft).Volume = 361;
  vol(0, LGThrough).Volume = 570;
  rec().Approaches[0].Movements[MVThrough].ClearanceLostTime = 4;
  EXPECT_NEAR(CycleLengthAtCriticalVC(arterial, rec(), tim(), Cycle, 1.0), closedForm(17, 0.75, 1.0), 1e-9);
}
