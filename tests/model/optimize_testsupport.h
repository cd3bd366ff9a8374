#pragma once
// Arterials of two-phase signals for the optimiser tests, the time-sampling
// oracle's widest band through every signal, and the exact largest two-way
// bandwidth of such an arterial.
#include "model/bands.h"
#include "model/document.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/offsets.h"
#include "model/optimize.h"
#include "model/preferences.h"

#include "bands_oracle.h"
#include "documentfixture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace wl::test {

struct TwoPhaseCase {
  const char* name = "";
  double cycle = 80;
  std::vector<double> distances;  // ft from the previous intersection
  std::vector<double> throughs;   // arterial through split, percent
  std::vector<double> speeds;     // mph, both directions
  std::vector<double> offsets;    // percent
};

inline IntersectionLink* nodeAt(TDiagramForm& w, int i) {
  IntersectionLink* n = w.FFirstIntersection;
  for (int k = 0; k < i && n; ++k) n = n->Next;
  return n;
}
inline IntersectionTimingRecord& timingAt(TDiagramForm& w, int i) {
  return *nodeAt(w, i)->Parameters().Timing(CurrentPlanIndex());
}

// Two-phase signals: no left-turn or pedestrian phases, the cross street
// gets what the arterial leaves.
inline void makeTwoPhase(TDiagramForm& w, const TwoPhaseCase& c) {
  CurrentPlan().CycleLength = float(c.cycle);
  for (size_t i = 0; i < c.distances.size(); ++i) {
    IntersectionLink* n = nodeAt(w, int(i));
    IntersectionRecord& r = n->Parameters().Record;
    IntersectionTimingRecord& t = *n->Parameters().Timing(CurrentPlanIndex());
    r.Distance = float(c.distances[i]);
    r.ExclusiveDirections = 0;
    t.Offset = float(i < c.offsets.size() ? c.offsets[i] : 0.0);
    t.AdjustedCycle = ACFull;
    t.OffsetLocked = 0;
    t.OneWayDesignation = TwoWay;
    for (int k = 0; k < ApproachCount; ++k) {
      ApproachTimingRecord& a = t.Approaches[k];
      a.LeftTurnPhasing = LTPNone;
      a.PedestrianPhasing = PPNone;
      a.LeftTurnSequenceHeld = 0;
      for (SplitEntry& s : a.Splits) s = SplitEntry{0, 0, 0};
      a.Splits[MVThrough].Split = float(k < 2 ? c.throughs[i] : 100.0 - c.throughs[i]);
      a.DesignSpeed = float(c.speeds[i]);
    }
  }
  for (IntersectionLink* n = w.FFirstIntersection; n; n = n->Next)
    for (int d = 0; d < 2; ++d) {
      RecomputeBandOffsets(w.ArterialParms(), n->Parameters().Record, *n->Parameters().Timing(CurrentPlanIndex()), d,
                           c.cycle);
      RecomputeBandWidths(w.ArterialParms(), n->Parameters().Record, *n->Parameters().Timing(CurrentPlanIndex()), d,
                          c.cycle);
    }
}

inline double effectiveGreen(TDiagramForm& w, int i, int d) {
  const IntersectionLink* n = nodeAt(w, i);
  const IntersectionTimingRecord& t = *n->Parameters().Timing(CurrentPlanIndex());
  const PhaseMovementRecord& pm = n->Parameters().Record.Approaches[d].Movements[MVThrough];
  return AdjustedCycleSeconds(t, CurrentPlan().CycleLength) * t.Approaches[d].Splits[MVThrough].Split / 100.0 -
         pm.StartUpLostTime - pm.ClearanceLostTime;
}

// Travel time (s) from signal i to signal i + 1 (forward) at the design speed.
inline double forwardTravel(TDiagramForm& w, int i) {
  return nodeAt(w, i + 1)->Parameters().Record.Distance /
         (timingAt(w, i).Approaches[0].DesignSpeed * 5280.0 / 3600.0);
}
inline double reverseTravel(TDiagramForm& w, int i) {
  return nodeAt(w, i + 1)->Parameters().Record.Distance /
         (timingAt(w, i + 1).Approaches[1].DesignSpeed * 5280.0 / 3600.0);
}

// The widest band (s) that meets every signal's through window on green in
// direction d, sampled every `step` seconds over one cycle.
inline double widestBand(TDiagramForm& w, int d, double step = 0.02) {
  std::vector<OracleSignal> chain;
  const int count = [&] {
    int k = 0;
    for (IntersectionLink* n = w.FFirstIntersection; n; n = n->Next) ++k;
    return k;
  }();
  const double cycle = CurrentPlan().CycleLength;
  for (int k = 0; k < count; ++k) {
    const int i = d == 0 ? k : count - 1 - k;
    IntersectionLink* n = nodeAt(w, i);
    const IntersectionTimingRecord& t = *n->Parameters().Timing(CurrentPlanIndex());
    OracleSignal s;
    s.period = AdjustedCycleSeconds(t, cycle);
    s.windowStart = ThroughBandStartSeconds(w.ArterialParms(), n->Parameters().Record, t, d, cycle);
    s.windowLength = effectiveGreen(w, i, d);
    if (k + 1 < count) s.travelTime = d == 0 ? forwardTravel(w, i) : reverseTravel(w, i - 1);
    chain.push_back(s);
  }
  ThroughBandOracle oracle(chain, chain[0].windowStart, chain[0].windowLength, cycle, step);
  double widest = 0;
  for (const OracleRun& r : oracle.runsThrough(size_t(count - 1), 0, step / 2)) widest = std::max(widest, r.width);
  return widest;
}

// The exact optimum of a two-phase arterial on one cycle with free offsets:
// for a trial time between the forward and the reverse band (at the first
// signal), each signal's window can be placed on its own, so it only has to
// be long enough to hold both passages. Searched on a grid of `step` seconds.
struct ExactBandwidth {
  double sum = 0;       // largest forward + reverse
  double balanced = 0;  // largest 2 x min(forward, reverse)
};
inline ExactBandwidth exactBandwidth(double cycle, const std::vector<double>& greens,
                                     const std::vector<double>& forwardArrival,
                                     const std::vector<double>& reverseArrival, double step = 0.05) {
  // forwardArrival[i]: time from signal 0 to signal i; reverseArrival[i]:
  // time from signal i back to signal 0.
  ExactBandwidth best;
  const size_t n = greens.size();
  const double gmin = *std::min_element(greens.begin(), greens.end());
  // One direction alone: every window opens as the band arrives.
  best.sum = gmin;
  std::vector<double> u(n);
  for (double delta = 0; delta < cycle; delta += step) {
    for (size_t i = 0; i < n; ++i) {
      double x = std::fmod(delta - reverseArrival[i] - forwardArrival[i], cycle);
      if (x < 0) x += cycle;
      u[i] = x;
    }
    for (double b0 = 0; b0 <= gmin + 1e-9; b0 += step) {
      double b1 = gmin;
      for (size_t i = 0; i < n && b1 >= 0; ++i) {
        // The window starts at the forward passage (reverse passage u later)
        // or at the reverse passage (forward one cycle - u later).
        double most = -1;
        if (b0 <= greens[i]) most = std::max(most, greens[i] - u[i]);
        if (cycle - u[i] + b0 <= greens[i]) most = std::max(most, greens[i]);
        b1 = std::min(b1, most);
      }
      if (b1 < 0) continue;
      best.sum = std::max(best.sum, b0 + b1);
      best.balanced = std::max(best.balanced, 2 * std::min(b0, b1));
    }
  }
  return best;
}

inline ExactBandwidth exactBandwidthOf(TDiagramForm& w, int count, double step = 0.05) {
  std::vector<double> greens, fwd(size_t(count), 0), rev(size_t(count), 0);
  for (int i = 0; i < count; ++i) greens.push_back(std::min(effectiveGreen(w, i, 0), effectiveGreen(w, i, 1)));
  for (int i = 1; i < count; ++i) {
    fwd[size_t(i)] = fwd[size_t(i - 1)] + forwardTravel(w, i - 1);
    rev[size_t(i)] = rev[size_t(i - 1)] + reverseTravel(w, i - 1);
  }
  return exactBandwidth(CurrentPlan().CycleLength, greens, fwd, rev, step);
}

}  // namespace wl::test

namespace wl::test {

// The best two-way through bands of a two-phase arterial found by trying
// every offset of signals 2..count on a grid of `step` seconds (signal 1
// stays): each direction's band is the longest time common to every
// signal's green window carried back to signal 1 by the travel times.
struct BruteForceBands {
  double sum = 0;                 // largest forward + reverse
  double balanced = 0;            // largest 2 x min(forward, reverse)
  std::vector<double> shifts;     // s added to each offset for the balanced best
};

// The longest interval common to the windows [starts[i], starts[i] + lengths[i]]
// repeated every cycle: it begins where one of them begins.
inline double commonWindow(const std::vector<double>& starts, const std::vector<double>& lengths, double cycle) {
  double best = 0;
  for (size_t j = 0; j < starts.size(); ++j) {
    double length = lengths[j];
    for (size_t i = 0; i < starts.size() && length > 0; ++i) {
      if (i == j) continue;
      double x = std::fmod(starts[j] - starts[i], cycle);
      if (x < 0) x += cycle;
      length = x > lengths[i] ? 0 : std::min(length, lengths[i] - x);
    }
    best = std::max(best, length);
  }
  return best;
}

inline BruteForceBands bruteForceBands(TDiagramForm& w, int count, double step = 0.5) {
  const double cycle = CurrentPlan().CycleLength;
  std::vector<double> base[2], green[2], carried(size_t(count), 0), back(size_t(count), 0);
  for (int i = 0; i < count; ++i)
    for (int d = 0; d < 2; ++d) {
      base[d].push_back(ThroughBandStartSeconds(w.ArterialParms(), nodeAt(w, i)->Parameters().Record, timingAt(w, i),
                                                d, cycle));
      green[d].push_back(effectiveGreen(w, i, d));
    }
  for (int i = 1; i < count; ++i) {
    carried[size_t(i)] = carried[size_t(i - 1)] + forwardTravel(w, i - 1);
    back[size_t(i)] = back[size_t(i - 1)] + reverseTravel(w, i - 1);
  }
  BruteForceBands best;
  std::vector<double> shift(size_t(count), 0), p(size_t(count), 0), q(size_t(count), 0);
  const int steps = int(std::lround(cycle / step));
  auto visit = [&](auto&& self, int i) -> void {
    if (i == count) {
      for (int k = 0; k < count; ++k) {
        p[size_t(k)] = base[0][size_t(k)] + shift[size_t(k)] - carried[size_t(k)];
        q[size_t(k)] = base[1][size_t(k)] + shift[size_t(k)] + back[size_t(k)];
      }
      const double f = commonWindow(p, green[0], cycle), r = commonWindow(q, green[1], cycle);
      best.sum = std::max(best.sum, f + r);
      if (2 * std::min(f, r) > best.balanced) {
        best.balanced = 2 * std::min(f, r);
        best.shifts = shift;
      }
      return;
    }
    for (int s = 0; s < steps; ++s) {
      shift[size_t(i)] = s * step;
      self(self, i + 1);
    }
  };
  visit(visit, 1);
  return best;
}

}  // namespace wl::test
