// Taper and clip are physics: the bands they leave must be exactly the
// vehicles that meet every through window on green. The oracle follows
// vehicles leaving the first signal every 0.01 s and is compared with the
// band sets for a table of arterials.
#include "model/bands.h"
#include "model/offsets.h"
#include "model/rings.h"

#include "bands_oracle.h"
#include "bands_testsupport.h"

#include <QString>
#include <numeric>
#include <random>

namespace wl::test {
namespace {

struct ArterialCase {
  const char* name;
  double cycle;
  uint8_t oneWay;
  std::vector<double> distances;   // ft from the previous intersection
  std::vector<double> offsets;     // percent
  std::vector<double> throughs;    // through split of both arterial approaches, percent
  std::vector<int> adjusted;       // AdjustedCycleIndex
  std::vector<double> speeds;      // design speed of both arterial approaches, mph
  // When set, the offsets are replaced so that each through window opens
  // near the arrival of the band from the first signal in this direction
  // (jitter: percent of the cycle, from `offsets`).
  int progressive = -1;
};

// Evenly spaced signals whose spacing is travelled in `fraction` of the cycle.
ArterialCase evenlySpaced(const char* name, double cycle, double fraction, int n, double mph,
                          std::vector<double> offsets) {
  ArterialCase c{name, cycle, TwoWay, {}, std::move(offsets), {}, {}, {}};
  const double spacing = mph * 5280.0 / 3600.0 * cycle * fraction;
  for (int i = 0; i < n; ++i) {
    c.distances.push_back(i == 0 ? 500.0 : spacing);
    c.throughs.push_back(i % 2 ? 30.0 : 25.0);
    c.adjusted.push_back(ACFull);
    c.speeds.push_back(mph);
  }
  return c;
}

// Random distances, speeds and splits; with `progressive` 0 or 1 the windows
// open near the band's arrival in that direction, give or take 12 % of the
// cycle, so that the band tapers on over many signals.
ArterialCase mixed(const char* name, double cycle, std::vector<int> adjusted, uint32_t seed, int progressive = -1) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> offset(0, 100), jitter(-12, 12), through(30, 65), distance(300, 2600),
      speed(22, 45);
  ArterialCase c{name, cycle, TwoWay, {}, {}, {}, std::move(adjusted), {}, progressive};
  for (size_t i = 0; i < c.adjusted.size(); ++i) {
    c.distances.push_back(distance(rng));
    c.offsets.push_back(progressive >= 0 ? jitter(rng) : offset(rng));
    c.throughs.push_back(through(rng));
    c.speeds.push_back(speed(rng));
  }
  return c;
}

std::vector<ArterialCase> cases() {
  std::vector<ArterialCase> list;
  list.push_back({"two signals", 90, TwoWay, {500, 800}, {0, 35}, {25, 25}, {ACFull, ACFull}, {30, 30}});
  list.push_back({"two signals, windows barely meet", 90, TwoWay, {500, 1320}, {10, 62}, {22, 25}, {ACFull, ACFull},
                  {30, 30}});
  // Half-cycle speed: alternate offsets give the ideal band both ways; the
  // small shifts make every signal taper a little.
  list.push_back(evenlySpaced("half-cycle speed", 80, 0.5, 6, 30, {0, 50, 3, 47, 100 - 4, 52}));
  list.push_back(evenlySpaced("full-cycle speed", 80, 1.0, 5, 30, {0, 2, 98, 5, 1}));
  list.push_back(evenlySpaced("half-cycle speed, slow", 120, 0.5, 7, 25, {10, 60, 12, 58, 14, 56, 10}));
  for (int d : {0, 1}) {
    list.push_back(mixed("Full and Half", 80, {ACFull, ACHalf, ACFull, ACHalf, ACHalf, ACFull}, 11 + d, d));
    list.push_back(mixed("Half first", 80, {ACHalf, ACFull, ACHalf, ACFull, ACFull}, 13 + d, d));
    list.push_back(mixed("Full and Double", 70, {ACFull, ACDouble, ACFull, ACDouble, ACFull}, 15 + d, d));
    list.push_back(mixed("Two-thirds and Three-halves", 90,
                         {ACTwoThirds, ACFull, ACThreeHalves, ACTwoThirds, ACFull, ACThreeHalves}, 17 + d, d));
    list.push_back(mixed("One-third and Triple", 60, {ACOneThird, ACFull, ACTriple, ACOneThird, ACFull, ACTriple},
                         19 + d, d));
    list.push_back(mixed("every adjusted cycle", 60,
                         {ACFull, ACHalf, ACDouble, ACTwoThirds, ACThreeHalves, ACOneThird, ACTriple, ACFull}, 21 + d,
                         d));
  }
  for (uint32_t seed = 30; seed < 36; ++seed)
    list.push_back(mixed("random Full", 100, std::vector<int>(8, ACFull), seed, seed % 3 == 2 ? -1 : int(seed % 2)));
  ArterialCase oneWayForward = mixed("one-way, forward only", 75, {ACFull, ACFull, ACHalf, ACFull, ACFull}, 40, 0);
  oneWayForward.oneWay = 1;
  list.push_back(oneWayForward);
  ArterialCase oneWayReverse = mixed("one-way, reverse only", 75, {ACFull, ACDouble, ACFull, ACFull}, 41, 1);
  oneWayReverse.oneWay = 0;
  list.push_back(oneWayReverse);
  return list;
}

class BandOracle : public BandsFixture {
protected:
  TDiagramForm& build(const ArterialCase& c) {
    TDiagramForm& w = makeArterial(int(c.distances.size()), c.cycle, c.oneWay);
    for (size_t i = 0; i < c.distances.size(); ++i) {
      IntersectionRecord& r = record(w, int(i));
      IntersectionTimingRecord& t = timing(w, int(i));
      r.Distance = float(c.distances[i]);
      t.Offset = float(c.offsets[i]);
      t.AdjustedCycle = uint8_t(c.adjusted[i]);
      for (int k : {0, 1}) {
        ApproachTimingRecord& at = t.Approaches[k];
        if (c.throughs[i] > 50) at.LeftTurnPhasing = LTPNone;
        at.Splits[MVThrough].Split = float(c.throughs[i]);
        at.Splits[MVLeft].Split = float(at.LeftTurnPhasing == LTPNone ? 0.0 : 50.0 - c.throughs[i]);
        at.DesignSpeed = float(c.speeds[i]);
      }
    }
    if (c.progressive >= 0) progress(w, c);
    for (size_t i = 0; i < c.distances.size(); ++i)
      for (int d : {0, 1}) {
        // As after any timing edit: the default band entries follow the timing.
        RecomputeBandOffsets(w.ArterialParms(), record(w, int(i)), timing(w, int(i)), d, c.cycle);
        RecomputeBandWidths(w.ArterialParms(), record(w, int(i)), timing(w, int(i)), d, c.cycle);
      }
    return w;
  }

  // Offsets that open each window near the arrival of the first signal's
  // window start, give or take the case's jitter.
  void progress(TDiagramForm& w, const ArterialCase& c) {
    const int d = c.progressive;
    const std::vector<IntersectionLink*> order = walk(w, d);
    double arrival = 0;
    for (size_t k = 0; k < order.size(); ++k) {
      const IntersectionRecord& r = order[k]->Intersection->Record;
      IntersectionTimingRecord& t = order[k]->Intersection->Timings[0];
      const double jitter = c.offsets[d == 0 ? k : order.size() - 1 - k];
      t.Offset = 0;
      const double Y = AdjustedCycleFactors[t.AdjustedCycle] * c.cycle;
      const double atZero = ThroughBandStartSeconds(w.ArterialParms(), r, t, d, c.cycle);
      const double wanted = k == 0 ? atZero : arrival + jitter * 0.01 * c.cycle;
      t.Offset = float(WrappedPercent((wanted - atZero) / Y * 100.0));
      if (k == 0) arrival = ThroughBandStartSeconds(w.ArterialParms(), r, t, d, c.cycle);
      if (k + 1 < order.size()) {
        const double feet = d == 0 ? order[k + 1]->Intersection->Record.Distance : r.Distance;
        arrival += feet / (t.Approaches[d].DesignSpeed * 5280.0 / 3600.0);
      }
    }
  }

  void setActions(TDiagramForm& w, int d, uint8_t action) {
    for (IntersectionLink* n = w.FFirstIntersection; n; n = n->Next)
      n->Intersection->Timings[0].Directions[d].Bands[0].Action = action;
  }

  // The arterial as the oracle sees it in direction d: signals in the order
  // of travel, independent travel times, the band routines' own windows.
  ThroughBandOracle oracleFor(TDiagramForm& w, const ArterialCase& c, int d) {
    std::vector<IntersectionLink*> order;
    for (IntersectionLink* n = d == 0 ? w.FFirstIntersection : w.FLastIntersection; n; n = d == 0 ? n->Next : n->Previous)
      order.push_back(n);
    std::vector<OracleSignal> chain;
    int64_t horizonUnits = 1;  // sixths of the cycle
    for (size_t k = 0; k < order.size(); ++k) {
      const IntersectionRecord& r = order[k]->Intersection->Record;
      const IntersectionTimingRecord& t = order[k]->Intersection->Timings[0];
      const double Y = AdjustedCycleFactors[t.AdjustedCycle] * c.cycle;
      horizonUnits = std::lcm(horizonUnits, int64_t(std::llround(AdjustedCycleFactors[t.AdjustedCycle] * 6)));
      OracleSignal s;
      s.period = Y;
      s.windowStart = ThroughBandStartSeconds(w.ArterialParms(), r, t, d, c.cycle);
      const double split = t.Approaches[d].Splits[MVThrough].Split;
      const PhaseMovementRecord& pm = r.Approaches[d].Movements[MVThrough];
      s.windowLength = Y * split / 100.0 - pm.StartUpLostTime - pm.ClearanceLostTime;
      s.alwaysGreen = split >= 99.9;
      if (k + 1 < order.size()) {
        const double feet = d == 0 ? order[k + 1]->Intersection->Record.Distance : r.Distance;
        s.travelTime = feet / (t.Approaches[d].DesignSpeed * 5280.0 / 3600.0);
      }
      chain.push_back(s);
    }
    const IntersectionTimingRecord& t0 = order[0]->Intersection->Timings[0];
    const BandEntry& e = t0.Directions[d].Bands[0];
    const double Y0 = chain[0].period;
    return ThroughBandOracle(chain, e.Offset * 0.01 * Y0, e.Width, double(horizonUnits) * c.cycle / 6.0);
  }

  static std::vector<ThroughBandOracle::Band> asBands(const TBandSetArray& list) {
    std::vector<ThroughBandOracle::Band> out;
    for (const BandRecord& b : list) out.push_back({b.StartTime, b.Width, b.Period});
    return out;
  }

  // Node k of direction d against the oracle's runs.
  static void expectSameRuns(const std::vector<OracleRun>& expected, const std::vector<OracleRun>& actual,
                             double period, double step, const QString& where) {
    ASSERT_EQ(actual.size(), expected.size()) << qPrintable(where);
    for (size_t i = 0; i < expected.size(); ++i) {
      double diff = std::fabs(actual[i].start - expected[i].start);
      diff = std::min(diff, period - diff);
      EXPECT_LE(diff, step + 1e-6) << qPrintable(where) << " run " << i;
      EXPECT_NEAR(actual[i].width, expected[i].width, step + 1e-6) << qPrintable(where) << " run " << i;
    }
  }

  // The k-th band set in the direction of travel (the sets are in the arterial's order).
  static const TBandSetArray& bandsAlong(const GreenBandSets& sets, int d, size_t k) {
    return sets.at(d == 0 ? k : sets.size() - 1 - k).Bands;
  }

  static std::vector<IntersectionLink*> walk(TDiagramForm& w, int d) {
    std::vector<IntersectionLink*> order;
    for (IntersectionLink* n = d == 0 ? w.FFirstIntersection : w.FLastIntersection; n; n = d == 0 ? n->Next : n->Previous)
      order.push_back(n);
    return order;
  }
};

TEST_F(BandOracle, TaperKeepsExactlyTheVehiclesThatGetThrough) {
  int compared = 0;
  for (const ArterialCase& c : cases()) {
    arterials.clear();
    TDiagramForm& w = build(c);
    for (int d : {0, 1}) {
      if (c.oneWay == d) continue;
      setActions(w, d, BATaper);
      double clipped = 0;
      GreenBandSets sets;
      ComputeGreenBandSet(w, d, 0, clipped, false, sets);
      const ThroughBandOracle oracle = oracleFor(w, c, d);
      const std::vector<IntersectionLink*> order = walk(w, d);
      for (size_t k = 0; k < order.size(); ++k) {
        const QString where = QStringLiteral("%1, direction %2, signal %3").arg(QLatin1String(c.name)).arg(d).arg(k);
        expectSameRuns(oracle.taperRuns(k), oracle.runsOf(asBands(bandsAlong(sets, d, k)), k), oracle.horizon(),
                       oracle.step(), where);
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 100);
}

TEST_F(BandOracle, ClipKeepsOnlyWhatGetsThroughTheWholeArterial) {
  for (const ArterialCase& c : cases()) {
    arterials.clear();
    TDiagramForm& w = build(c);
    for (int d : {0, 1}) {
      if (c.oneWay == d) continue;
      const ThroughBandOracle oracle = oracleFor(w, c, d);
      const std::vector<IntersectionLink*> order = walk(w, d);
      // The clip band, and the same through the band actions.
      setActions(w, d, BAClip);
      for (int layer : {1, 0}) {
        double clipped = 0;
        GreenBandSets sets;
        ComputeGreenBandSet(w, d, layer, clipped, false, sets);
        for (size_t k = 0; k < order.size(); ++k) {
          const QString where =
              QStringLiteral("%1, direction %2, layer %3, signal %4").arg(QLatin1String(c.name)).arg(d).arg(layer).arg(k);
          expectSameRuns(oracle.clipRuns(k), oracle.runsOf(asBands(bandsAlong(sets, d, k)), k),
                         oracle.horizon(), oracle.step(), where);
        }
      }
    }
  }
}

// A clip at every other signal trims only back to the taper before it.
TEST_F(BandOracle, ClipsTrimBackToTheNearestTaper) {
  for (const ArterialCase& c : cases()) {
    if (c.distances.size() < 4) continue;
    arterials.clear();
    TDiagramForm& w = build(c);
    const int d = c.oneWay == 0 ? 1 : 0;
    const std::vector<IntersectionLink*> order = walk(w, d);
    // Taper at 1, clip at 2 and 3, taper after: signals 1 and 2 keep only what
    // gets through 3; the taper at 1 leaves signal 0 its own band.
    setActions(w, d, BATaper);
    for (size_t k : {size_t(2), size_t(3)}) order[k]->Intersection->Timings[0].Directions[d].Bands[0].Action = BAClip;
    double clipped = 0;
    GreenBandSets sets;
    ComputeGreenBandSet(w, d, 0, clipped, false, sets);
    const ThroughBandOracle oracle = oracleFor(w, c, d);
    for (size_t k = 0; k < order.size(); ++k) {
      std::vector<OracleRun> expected;
      if (k == 1 || k == 2 || k == 3) {
        // Departures alive through signal 3, seen at k.
        expected = oracle.runsThrough(3, k);
      } else {
        expected = oracle.taperRuns(k);
      }
      const QString where = QStringLiteral("%1, signal %2").arg(QLatin1String(c.name)).arg(k);
      expectSameRuns(expected, oracle.runsOf(asBands(bandsAlong(sets, d, k)), k), oracle.horizon(),
                     oracle.step(), where);
    }
  }
}

}  // namespace
}  // namespace wl::test
