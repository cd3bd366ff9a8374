/*
 * Computes how traffic flow passes along an arterial, step by step through a repeating cycle.
 * WalkPlatoonDirection goes from stop to stop: signal timing gives a capacity profile, arrivals
 * and capacity give departures, turning traffic from the cross street is added, and the sum is
 * shifted and spread over the link to become the next stop's arrivals. A visitor receives the
 * results, and ComputeLinkQueue turns one stop into the outline of its queue. Flow arrays count
 * steps from 1 to N and wrap round, so element 0 is not part of the cycle.
 */
#include "diagram/platoon.h"

#include "model/capacity.h"
#include "model/network.h"
#include "model/offsets.h"
#include "model/preferences.h"
#include "model/rings.h"
#include "platform/numeric.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace wl {

namespace {

// Brings any step number into 1..n: with n = 60, step 61 becomes 1, 0 becomes 60 and -1 becomes
// 59.
int wrapStep(int64_t s, int n) {
  int64_t r = (s - 1) % n;
  if (r < 0) r += n;
  return int(r) + 1;
}
int previousStep(int s, int n) { return s == 1 ? n : s - 1; }
int nextStep(int s, int n) { return s == n ? 1 : s + 1; }

// Without timing for the plan a blank static record stands in, so callers can hold the reference
// and simply see zero values.
const IntersectionTimingRecord& timingOf(const PlatoonContext& c, const IntersectionLink* node) {
  const IntersectionTimingRecord* t = node->Parameters().Timing(c.Plan);
  static const IntersectionTimingRecord none{};
  return t ? *t : none;
}

const ArterialParmRecord& arterialOf(const PlatoonContext& c) {
  static const ArterialParmRecord none{};
  return c.Diagram ? c.Diagram->ArterialParms() : none;
}

MovementDesignation classify(const PlatoonContext& c, const IntersectionLink* node, int movement, int approach) {
  return ClassifyMovement(arterialOf(c), node->Parameters().Record, timingOf(c, node), movement, approach);
}

// Speed of an approach toward the next intersection as the direction's band
// speed choice asks: posted or design.
double approachSpeed(const PlatoonContext& c, const IntersectionLink* node, int approach) {
  const ApproachTimingRecord& t = timingOf(c, node).Approaches[approach];
  const DirectionDisplayRecord* display = c.Diagram ? c.Diagram->FArterial.Directions : nullptr;
  const bool posted = display && display[approach].BandSpeed == BSPostedSpeed;
  return posted ? t.PostedSpeed : t.DesignSpeed;
}

void repeatSteps(FlowSteps& a, int from, int to) {
  // Copies the first cycle forward in place: going from 60 to 120 steps, step 61 takes the value
  // of step 1.
  for (int s = from + 1; s <= to; ++s) a[size_t(s)] = a[size_t((s - 1) % from + 1)];
}

void uniform(FlowSteps& a, int n, int32_t value) { std::fill(a.begin() + 1, a.begin() + n + 1, value); }

// A movement's own flow at every step: uniform arrivals, its capacity and departures.
void movementProfile(const PlatoonContext& c, const IntersectionLink* node, int approach, int laneGroup,
                     FlowProfile& p) {
  uniform(p.Arrivals, c.N, AdjustedVolume(timingOf(c, node), approach, laneGroup));
  // This recurses through AddMovementCapacity, but not without end: a right turn on red asks for
  // the opposing left turn, that asks for its opposing through flow, and a through group has no
  // permitted part to ask further.
  BuildCapacityProfile(c, node, approach, p, false, laneGroup);
  ComputeDepartureProfile(p, c.N);
}

}  // namespace

int IntersectionFlowSteps(const IntersectionTimingRecord& timing) {
  return Round<int>(FlowStepsPerCycle * AdjustedCycleFactor(timing.AdjustedCycle));
}

int CommonFlowSteps(int n, int w) {
  // Stays at n when the intersection's steps fit into it evenly (60 and 30); otherwise both
  // patterns must repeat in full, so 60 and 40 give 120.
  if (w <= 0 || (w <= n && n % w == 0)) return n;
  return std::min(std::lcm(n, w), MaxFlowSteps);
}

ZeroQueue FindZeroQueueStep(const FlowProfile& p, int n) {
  ZeroQueue best;
  bool found = false;
  for (int i = 1; i <= n; ++i) {
    // A candidate is the first step of a red: no capacity now, some in the step before. If there
    // is none, the default ZeroQueue is returned, so a caller that needs a red has to check the
    // capacity at Step.
    if (p.Capacity[size_t(i)] != 0 || p.Capacity[size_t(previousStep(i, n))] == 0) continue;
    int64_t queue = 0, accumulated = 0, largest = 0;
    for (int j = 0, s = i; j < n; ++j, s = nextStep(s, n)) {
      queue = std::max<int64_t>(0, queue + p.Arrivals[size_t(s)] - p.Capacity[size_t(s)]);
      // Sums the arrivals for as long as a queue stands. With 10 arriving per step, capacity 30 in
      // steps 1-30 and none in 31-60, the start is step 31, the queue peaks at 300 and clears in
      // step 15, and Largest is 440.
      accumulated = queue > 0 ? accumulated + p.Arrivals[size_t(s)] : 0;
      largest = std::max(largest, accumulated);
    }
    // Residual is what is left after one cycle that began empty. A start with nothing left is
    // exact and ends the search; an overloaded movement keeps the start with the smallest
    // remainder.
    if (!found || queue < best.Residual) {
      best = {i, queue, largest};
      found = true;
      if (queue == 0) break;
    }
  }
  return best;
}

void ComputeDepartureProfile(FlowProfile& p, int n) {
  const ZeroQueue z = FindZeroQueueStep(p, n);
  // Starts with the queue left over from the cycle before, so an overloaded approach departs at
  // capacity from its first green step.
  int64_t queue = z.Residual;
  for (int j = 0, s = z.Step; j < n; ++j, s = nextStep(s, n)) {
    const int64_t arrivals = p.Arrivals[size_t(s)], capacity = p.Capacity[size_t(s)];
    if (capacity < arrivals) {
      queue += arrivals - capacity;
      p.Departures[size_t(s)] = int32_t(capacity);
    } else {
      // Spare capacity works off the queue. With 10 arriving and capacity 30, 30 depart while the
      // queue lasts and 10 after that, so the cycle's departures equal its arrivals when the queue
      // clears.
      const int64_t served = std::min(queue, capacity - arrivals);
      queue -= served;
      p.Departures[size_t(s)] = int32_t(arrivals + served);
    }
  }
}

DispersionLink MakeDispersionLink(const ArterialParmRecord& arterial, double cycle, double speed) {
  DispersionLink d;
  d.Cycle = cycle;
  d.Speed = speed;
  d.Alpha = arterial.PlatoonDispersionFactor;
  // The factor 22/15 turns miles per hour into feet per second: 30 mph for 20 s allows 880 feet of
  // spreading.
  d.MaximumDistance = speed * 22.0 / 15.0 * arterial.MaximumDispersionTime;
  return d;
}

namespace {

// One pass of the recursion with shift t (steps) and smoothing factor f.
void disperse(const FlowSteps& in, FlowSteps& out, int n, double t, double f) {
  // Start where the input is least, so the seed matters least.
  int l = 1;
  int64_t least = INT64_MAX;
  for (int s = 1; s <= n; ++s) {
    const int64_t sum = int64_t(in[size_t(s)]) + in[size_t(previousStep(s, n))];
    if (sum <= least) {
      least = sum;
      l = s;
    }
  }
  // The shift is reduced to one cycle before rounding, so a long link cannot overflow the step
  // number.
  int o = wrapStep(l + Round(std::fmod(t, double(n))), n);
  out[size_t(previousStep(o, n))] = RoundFlow(f * in[size_t(previousStep(l, n))]);
  // Runs one step more than the cycle: the first output was built on a guessed predecessor, and
  // the extra step recomputes it from the real one.
  for (int i = 0; i <= n; ++i) {
    out[size_t(o)] = RoundFlow(f * in[size_t(l)] + (1.0 - f) * out[size_t(previousStep(o, n))]);
    l = nextStep(l, n);
    o = nextStep(o, n);
  }
}

}  // namespace

void DispersePlatoon(const DispersionLink& link, const FlowSteps& input, FlowSteps& output, int n, double distance) {
  if (n <= 0) return;
  // The factor 0.681818 is 15/22, so feet times it over miles per hour is a travel time in
  // seconds: 44 feet at 30 mph take one second.
  auto steps = [&](double feet) { return feet * 0.681818 * 48.0 / (link.Cycle * link.Speed); };
  const double t = steps(distance);
  // A link without a speed carries the flow as it is.
  if (!(link.Speed > 0) || !std::isfinite(t) || !(distance > 0)) {
    // A distance of zero or a shift that is not finite, as from a zero cycle, comes here too,
    // which keeps NaN out of the step arithmetic.
    std::copy(input.begin() + 1, input.begin() + n + 1, output.begin() + 1);
    return;
  }
  auto smoothing = [&](double shift) {
    const double f = SafeDiv(1.0, 1.0 + link.Alpha * shift, 1.0);
    return std::clamp(f, 1.0e-6, 1.0);
  };
  // Spreading stops at the maximum distance. A link of 1320 feet with a maximum of 880 is spread
  // over 880 feet and then shifted over 440 with factor 1, which moves the flow without smoothing.
  // The scratch array is needed because disperse reads its input while writing its output.
  if (distance > link.MaximumDistance * 1.00001) {
    FlowSteps scratch{};
    const double dispersed = std::max(link.MaximumDistance, 0.0);
    const double t1 = steps(dispersed);
    disperse(input, scratch, n, t1, smoothing(t1));
    disperse(scratch, output, n, steps(distance - dispersed), 1.0);
    return;
  }
  disperse(input, output, n, t, smoothing(t));
}

FlowClasses MakeFlowClasses(double baseline) {
  FlowClasses c;
  // A baseline of 1000 gives thresholds 200, 400, 600, 800 and 1000 and a minimum of 40.
  for (int i = 1; i <= 5; ++i) c.Thresholds[i - 1] = RoundFlow(i * baseline / 5.0);
  c.Minimum = RoundFlow(baseline / 25.0);
  return c;
}

int FlowClassOf(const FlowClasses& c, int32_t q) {
  if (q <= c.Minimum) return 0;
  int k = 1;
  // The fifth threshold is not tested, so class 5 is open upward. With a baseline of 1000, 40 is
  // class 0, 200 class 1, 500 class 3 and 801 or more class 5.
  for (int i = 0; i < 4; ++i)
    if (q > c.Thresholds[i]) k = i + 2;
  return k;
}

int DischargeClass(double baseline, double saturationFlow) {
  if (baseline < 1) return 5;
  // 32-bit flows keep the arithmetic below inside 64 bits.
  const int64_t S = Round<int32_t>(baseline), s = Round<int32_t>(saturationFlow);
  // Integer division rounds down, and the added fifth moves the class borders lower: against a
  // baseline of 1000 a flow of 850 gives class 4 and 961 already gives 5. S is at least 1 after
  // the test above.
  return int(std::clamp<int64_t>((S / 5 + 5 * s - 1) / S, 1, 5));
}

PlatoonContext MakePlatoonContext(const TDiagramForm* diagram) {
  // N keeps its default here; WalkPlatoonDirection sets it from the step frame before building
  // profiles.
  PlatoonContext c;
  c.Diagram = diagram;
  c.Plan = CurrentPlanIndex();
  c.Cycle = CurrentPlan().CycleLength;
  return c;
}

void AddMovementCapacity(const PlatoonContext& c, const IntersectionLink* node, int a, int laneGroup, double split,
                         const PhaseMovementRecord& movement, double greenStart, bool permitted, int saturationFlow,
                         FlowProfile& profile) {
  const IntersectionTimingRecord& timing = timingOf(c, node);
  const IntersectionRecord& record = node->Parameters().Record;
  const ArterialParmRecord& arterial = arterialOf(c);
  const int w = IntersectionFlowSteps(timing);
  const double cf = c.Cycle * AdjustedCycleFactor(timing.AdjustedCycle);
  const int o = OppositeApproach[a];
  // A permitted left turn without opposing volume skips the gap formula and the shortened green,
  // and gets the full saturation flow at the bottom of the method.
  const bool opposedLeft = laneGroup == LGLeft && permitted && timing.Approaches[o].Volumes[LGThrough].Volume != 0;

  // 1-3: the steps of the effective green.
  const double e = WrappedPercent(greenStart + SafeDiv(movement.StartUpLostTime * 100.0, cf));
  double duration = split;
  if (opposedLeft)
    duration -= LongerLeadingLeft(arterial, record, timing, a) + LongerLaggingLeft(arterial, record, timing, false, a, c.Cycle);
  // 32-bit step numbers keep their difference inside 64 bits.
  const int64_t end = Round<int32_t>(((e + duration) * 0.01 - SafeDiv(movement.ClearanceLostTime, cf)) * w);
  // Steps count from 1, hence the added one: an effective green from 12 percent of a 60-step cycle
  // starts in step 8.
  const int64_t rawStart = int64_t(Round<int32_t>(w * e * 0.01)) + 1;
  // The count follows the unwrapped start: a green beginning just before the
  // end of the cycle keeps its length.
  const int count = int(std::clamp<int64_t>(end - rawStart, 0, w));
  const int start = wrapStep(rawStart, w);

  if (laneGroup == LGRight && permitted) {
    // 5: right turns on red find gaps between the opposing left turns and
    // the arterial's own departures, at every step.
    if (timing.Approaches[a].Volumes[LGRight].Volume == 0) return;
    FlowProfile opposingLeft;
    movementProfile(c, node, o, LGLeft, opposingLeft);
    for (int s = 1; s <= c.N; ++s) {
      // Without main departures in the context the arterial's share counts as zero. With them, a
      // saturation flow of 1500 against 200 opposing left turns and 800 main departures leaves
      // 1280.
      const int32_t main = c.MainDepartures ? (*c.MainDepartures)[size_t(s)] : 0;
      const int32_t cap = saturationFlow - RoundFlow(0.22 * (double(opposingLeft.Departures[size_t(s)]) + main));
      // This assigns instead of adding, so a right turn on red has to be entered before the
      // ordinary green, which would otherwise be overwritten.
      profile.Capacity[size_t(s)] = std::clamp(cap, 0, saturationFlow);
    }
    return;
  }

  if (opposedLeft) {
    // 4: permitted left turns accept gaps in the opposing departures.
    FlowProfile opposing;
    movementProfile(c, node, o, LGThrough, opposing);
    const LaneGroupAssignment opposingLanes = AssignLanesToGroups(record, timing, o);
    double ea, eb;
    if (opposingLanes.Lanes[LGThrough] <= 1) {
      ea = 0.71;
      eb = -0.0244;
    } else if (approachSpeed(c, node, o) >= 40.0) {
      ea = 0.83;
      eb = -0.0101;
    } else {
      ea = 1.22;
      eb = -0.00066;
    }
    for (int i = 0, s = start; i < count; ++i, s = nextStep(s, w)) {
      const double v = opposing.Departures[size_t(s)];
      // The exponential falls as the opposing flow grows: one opposing lane with a flow of 100
      // leaves about 526 of a saturation flow of 1000. A zero flow leaves all of it.
      const int32_t cap =
          v > 0 ? std::min(saturationFlow, RoundFlow(saturationFlow * std::exp(eb * std::pow(v, ea)))) : saturationFlow;
      profile.Capacity[size_t(s)] = std::min(profile.Capacity[size_t(s)] + cap, saturationFlow);
    }
    return;
  }

  // 6: saturation flow through the green. Greens of one lane group that
  // overlap do not add beyond its saturation flow.
  for (int i = 0, s = start; i < count; ++i, s = nextStep(s, w))
    profile.Capacity[size_t(s)] = std::min(profile.Capacity[size_t(s)] + saturationFlow, saturationFlow);
}

void BuildCapacityProfile(const PlatoonContext& c, const IntersectionLink* node, int a, FlowProfile& profile,
                          bool queueOption, int laneGroup) {
  // Cleared before the checks, so an invalid node or approach yields a profile without capacity
  // instead of an old one.
  std::fill(profile.Capacity.begin(), profile.Capacity.end(), 0);
  if (!node || !node->Intersection || a < 0 || a >= ApproachCount) return;
  const IntersectionRecord& record = node->Parameters().Record;
  const IntersectionTimingRecord& timing = timingOf(c, node);
  const ArterialParmRecord& arterial = arterialOf(c);
  const SaturationFlows flows =
      ComputeSaturationFlows(arterial, record, timing, c.Cycle, a, queueOption, true);
  const int sat = flows.Flows[size_t(laneGroup)];
  const ApproachTimingRecord& at = timing.Approaches[a];
  const int o = OppositeApproach[a];
  const ApproachTimingRecord& ot = timing.Approaches[o];
  const PhaseMovementRecord* movements = record.Approaches[a].Movements;

  // A through movement with practically the whole cycle, or without control, flows at saturation
  // in all N steps and needs no green interval.
  if (laneGroup == LGThrough &&
      (at.Splits[MVThrough].Split > 99.9f || classify(c, node, MVThrough, a) == MDUncontrolled)) {
    uniform(profile.Capacity, c.N, sat);
    return;
  }
  // Turning traffic needs a road to turn into: if the receiving direction has no through movement,
  // the profile stays at zero.
  if (c.ReceivingDirection >= 0 && classify(c, node, MVThrough, c.ReceivingDirection) == MDAbsent) return;

  auto add = [&](double split, const PhaseMovementRecord& m, double g, bool permitted) {
    AddMovementCapacity(c, node, a, laneGroup, split, m, g, permitted, sat, profile);
  };
  const bool crossStreet = a >= 2;
  if (laneGroup == LGLeft) {
    const double g = crossStreet ? SideStreetGreenStartOffset(arterial, record, timing, c.Cycle)
                                 : ArterialGreenStartOffset(arterial, record, timing, c.Cycle);
    const int phasing = at.LeftTurnPhasing;
    if (PhasingLeads(phasing)) add(at.Splits[MVLeft].Split, movements[MVLeft], g, false);
    // With no opposing through lanes or split, the left turn runs unopposed for the whole through
    // green, so it is entered as not permitted.
    if (phasing == LTPNone && record.Approaches[o].LaneGroups[LGThrough].Lanes == 0 && ot.Splits[MVThrough].Split == 0)
      add(at.Splits[MVThrough].Split, movements[MVThrough], g, false);
    // Permitted left turns share the opposing through green, which begins after the longer of the
    // two leading lefts.
    if (record.Approaches[a].PermittedLeft)
      add(ot.Splits[MVThrough].Split, movements[MVThrough], g + LongerLeadingLeft(arterial, record, timing, a), true);
    if (PhasingLags(phasing)) {
      // A lagging left follows the opposing through green. With lead-lag phasing the leading part
      // has already been entered above, so the start also skips its split and the lagging split is
      // used.
      double start = g + ot.Splits[MVThrough].Split;
      if (phasing == LTPLeadLag) {
        start += at.Splits[MVLeft].Split;
        add(at.Splits[MVLagLeft].Split, movements[MVLagLeft], start, false);
      } else {
        add(at.Splits[MVLeft].Split, movements[MVLeft], start, false);
      }
    }
  } else {
    double g;
    if (crossStreet) {
      g = SideStreetGreenStartOffset(arterial, record, timing, c.Cycle);
      // The through green of a cross street waits for the leading left of the opposite approach.
      if (PhasingLeads(ot.LeftTurnPhasing)) g += ot.Splits[MVLeft].Split;
      if (laneGroup == LGRight && record.Approaches[a].RightTurnOnRed && at.Volumes[LGRight].Volume != 0)
        add(at.Splits[MVThrough].Split, movements[MVThrough], g + at.Splits[MVThrough].Split, true);
    } else {
      g = ThroughStartOffsetPercent(arterial, record, timing, true, a, c.Cycle);
    }
    add(at.Splits[MVThrough].Split, movements[MVThrough], g, false);
  }
  const int w = IntersectionFlowSteps(timing);
  // The greens above fill one cycle of this intersection, so a shorter cycle is repeated until all
  // N common steps are covered.
  if (w < c.N) repeatSteps(profile.Capacity, w, c.N);
}

// ---- Walk -------------------------------------------------------------------

FlowStepFrame InitialFlowStepFrame(int showFlow, int direction) {
  FlowStepFrame f;
  if (showFlow == SFAlternating) {
    // With alternating display the pattern repeats after two blocks of steps, and the offset moves
    // the reverse direction into the second block.
    f.Repeat = 120;
    if (direction == 1) f.Offset = 59;
  } else if (showFlow == SFAlternate2) {
    f.N = 120;
    f.Repeat = 240;
    f.Last = 120;
    if (direction == 1) f.Offset = 119;
  }
  return f;
}

bool PlatoonDirectionShown(const TDiagramForm& diagram, int direction) {
  if (direction < 0 || direction > 1) return false;
  if (diagram.FArterial.Directions[direction].ShowFlow == SFNo) return false;
  if (diagram.ArterialParms().OneWay == direction) return false;
  return diagram.FFirstIntersection != nullptr;
}

double FlowBaseline(const TDiagramForm& diagram, int direction, const IntersectionLink* node) {
  // Without timing plans the choice falls to the node's own saturation flow, and CurrentPlan is
  // not called.
  const int baseline = NetworkTimingPlans().empty() ? 0 : CurrentPlan().FlowBaseline;
  if (baseline == 1) return diagram.MaximumDirectionCapacity[direction & 1];
  if (baseline == 2) return MaximumCapacity();
  return node ? node->Parameters().Record.Approaches[direction & 1].DownstreamSaturationFlow : 0;
}

bool WalkPlatoonDirection(const TDiagramForm& diagram, int d, PlatoonVisitor& visitor) {
  if (!PlatoonDirectionShown(diagram, d)) return false;
  PlatoonContext c = MakePlatoonContext(&diagram);
  const int showFlow = diagram.FArterial.Directions[d].ShowFlow;
  PlatoonStop stop;
  stop.Steps = InitialFlowStepFrame(showFlow, d);
  c.N = stop.Steps.N;
  // Left-hand traffic turns in from the other side.
  int leftFeed = TurnFeedApproach[d];
  int rightFeed = OppositeApproach[leftFeed];
  if (LayoutPrefs.DriveRule == 1) std::swap(leftFeed, rightFeed);

  FlowSteps arrivalsNext{};
  const IntersectionLink* node = d == 0 ? diagram.FFirstIntersection : diagram.FLastIntersection;
  bool first = true;
  while (node) {
    const IntersectionLink* next = d == 0 ? node->Next : node->Previous;
    const IntersectionTimingRecord& timing = timingOf(c, node);
    stop.Node = node;
    stop.Next = next;
    stop.First = first;
    stop.StepsGrew = false;

    const int w = IntersectionFlowSteps(timing);
    const int grown = CommonFlowSteps(c.N, w);
    if (grown != c.N) {
      // The step count grows along the walk and is not reduced again. Flows already computed for
      // the old count are repeated to fill the new one; at the first stop there are none yet.
      if (!first) {
        repeatSteps(arrivalsNext, c.N, grown);
        repeatSteps(stop.Main.Departures, c.N, grown);
      }
      c.N = grown;
      stop.StepsGrew = !first;
      FlowStepFrame& f = stop.Steps;
      f.N = grown;
      if (showFlow != SFAlternate2) {
        f.Repeat = grown;
        f.Offset = -1;
        if (showFlow == SFAlternating) {
          // The two directions show different halves of 120 steps, so their flows do not cover
          // each other.
          f.First = d == 0 ? 1 : 61;
          f.Last = d == 0 ? 60 : 120;
        } else {
          f.First = 1;
          f.Last = grown;
        }
      } else {
        f.Offset = -1;
        f.First = 1;
        f.Last = grown;
      }
    }

    // The departures of the previous stop are the upstream departures here.
    stop.UpstreamDepartures = stop.Main.Departures;
    // Length and Speed still describe the link just travelled; they are replaced further down, so
    // they have to be saved before that.
    stop.UpstreamLength = stop.Length;
    stop.UpstreamSpeed = stop.Speed;
    c.MainDepartures = nullptr;
    c.ReceivingDirection = -1;
    BuildCapacityProfile(c, node, d, stop.Main, false, LGThrough);
    if (first)
      uniform(stop.Main.Arrivals, c.N, AdjustedVolume(timing, d, LGThrough));
    else {
      stop.Main.Arrivals = arrivalsNext;
      // At this call stop.Main.Departures still holds the previous stop's flow; this stop's
      // departures are computed further down, after the queue has been reported.
      visitor.queue(c, d, stop);
    }

    if (!next) break;
    // The distance is stored with the later intersection in list order, so the forward walk reads
    // it from the next node and the reverse walk from the current one.
    stop.Length = d == 0 ? next->Parameters().Record.Distance : node->Parameters().Record.Distance;
    stop.Speed = approachSpeed(c, node, d);
    stop.Dispersion = MakeDispersionLink(diagram.ArterialParms(), c.Cycle, stop.Speed);

    ComputeDepartureProfile(stop.Main, c.N);
    // Turning traffic from the cross street joins the direction.
    c.MainDepartures = &stop.Main.Departures;
    c.ReceivingDirection = d;
    FlowProfile turning;
    const int feeds[2][2] = {{leftFeed, LGLeft}, {rightFeed, LGRight}};
    // Turning flows are summed in a copy because c.MainDepartures points at stop.Main.Departures
    // while the feeds are computed; adding in place would let the first feed reduce the capacity
    // of the second.
    FlowSteps joined = stop.Main.Departures;
    for (const auto& feed : feeds) {
      uniform(turning.Arrivals, c.N, AdjustedVolume(timing, feed[0], feed[1]));
      BuildCapacityProfile(c, node, feed[0], turning, false, feed[1]);
      ComputeDepartureProfile(turning, c.N);
      for (int s = 1; s <= c.N; ++s) joined[size_t(s)] += turning.Departures[size_t(s)];
    }
    stop.Main.Departures = joined;
    c.MainDepartures = nullptr;
    c.ReceivingDirection = -1;

    DispersePlatoon(stop.Dispersion, stop.Main.Departures, arrivalsNext, c.N, stop.Length);
    // Without a speed the link is not reported, but its flow has been copied on, so the walk can
    // continue.
    if (stop.Speed > 0) visitor.link(c, d, stop);
    first = false;
    node = next;
  }
  return true;
}

// ---- Queues -----------------------------------------------------------------

QueueGeometry ComputeLinkQueue(const PlatoonContext& c, const TDiagramForm& diagram, int d, const PlatoonStop& stop,
                               double feetPerFlowStep, double baseline) {
  QueueGeometry q;
  const IntersectionLink* node = stop.Node;
  // The first stop has no upstream link for a queue to stand on, so the geometry stays empty.
  if (!node || stop.First) return q;
  const IntersectionRecord& record = node->Parameters().Record;
  const IntersectionTimingRecord& timing = timingOf(c, node);
  const int n = c.N;
  q.DischargeClass = DischargeClass(baseline, record.Approaches[d].DownstreamSaturationFlow);
  const FlowClasses classes = MakeFlowClasses(baseline);

  // 2: arrivals scaled to this approach's through volume.
  int64_t sum = 0;
  for (int s = 1; s <= n; ++s) sum += stop.Main.Arrivals[size_t(s)];
  if (sum == 0) return q;
  const MovementVolumeRecord& v = timing.Approaches[d].Volumes[LGThrough];
  // Makes the mean arrival equal the counted volume: 60 steps summing to 48000 have a mean of 800,
  // and a volume of 600 with multiplier 1 gives a scale of 0.75. The upstream flow takes the same
  // scale so the two stay comparable.
  const double scale = double(n) * v.Volume * v.VolumeMultiplier / double(sum);
  FlowSteps arrivals{}, upstream{};
  for (int s = 1; s <= n; ++s) {
    arrivals[size_t(s)] = RoundFlow(stop.Main.Arrivals[size_t(s)] * scale);
    upstream[size_t(s)] = RoundFlow(stop.UpstreamDepartures[size_t(s)] * scale);
  }

  // 3-4: the lane groups and the one whose queue is shown.
  const LaneGroupAssignment groups = AssignLanesToGroups(record, timing, d);
  const int allLanes = groups.TotalLanes();
  if (allLanes <= 0 || !(stop.UpstreamSpeed > 0)) return q;
  FlowProfile profiles[LaneGroupCount];
  FlowSteps groupUpstream[LaneGroupCount];
  int64_t largestPerLane = -1;
  int chosen = std::min<int>(record.Approaches[d].QueueLaneGroup, 3);
  for (int g = 0; g < LaneGroupCount; ++g) {
    groupUpstream[g] = {};
    for (int s = 1; s <= n; ++s) {
      // Flow is shared out by lanes, so two of three lanes take two thirds. The product is formed
      // in 64 bits before dividing.
      profiles[g].Arrivals[size_t(s)] = int32_t(int64_t(arrivals[size_t(s)]) * groups.Lanes[g] / allLanes);
      groupUpstream[g][size_t(s)] = int32_t(int64_t(upstream[size_t(s)]) * groups.Lanes[g] / allLanes);
    }
    BuildCapacityProfile(c, node, d, profiles[g], true, g);
    // The setting 3 picks the lane group with the longest queue per lane; on a tie the earlier
    // group stays. If no group has lanes, chosen remains 3 and the method leaves below.
    if (record.Approaches[d].QueueLaneGroup == 3 && groups.Lanes[g] > 0) {
      const int64_t perLane = FindZeroQueueStep(profiles[g], n).Largest / groups.Lanes[g];
      if (perLane > largestPerLane) {
        largestPerLane = perLane;
        chosen = g;
      }
    }
  }
  if (chosen > 2 || groups.Lanes[chosen] == 0) return q;
  const FlowProfile& p = profiles[chosen];
  const int start = FindZeroQueueStep(p, n).Step;
  // Capacity at this step means that no start of red was found, so there is no queue to draw.
  if (p.Capacity[size_t(start)] != 0) return q;
  q.LaneGroup = chosen;

  // 5-6: the queue's back grows with the arrivals, its front with the
  // discharge; both move against the stream, faster the denser it is.
  const int lanes = groups.Lanes[chosen];
  const double feetPerCount = feetPerFlowStep / lanes;
  // Flow times k is the share of a lane filled by vehicles: 600 an hour on one lane at 30 mph with
  // 20-foot vehicles is about 0.076, so grow turns 600 into 649.
  const double k = diagram.ArterialParms().VehicleLength / 5280.0 / (lanes * stop.UpstreamSpeed);
  // Near jam density the growth would have no bound (a low speed with long
  // vehicles): at most ten times the flow itself.
  auto grow = [k](double flow) { return RoundFlow(flow / std::max(1.0 - flow * k, 0.1)); };
  const double stepSeconds = c.Cycle / FlowStepsPerCycle;
  const double bandFeetPerSecond = stop.UpstreamSpeed * 22.0 / 15.0;
  const DispersionLink upstreamLink = MakeDispersionLink(diagram.ArterialParms(), c.Cycle, stop.UpstreamSpeed);

  // Q is the queue's back and D its front, both as summed flow measured from the stop line;
  // feetPerCount turns them into feet.
  int64_t Q = 0, D = 0;
  bool redisperse = false;
  FlowSteps backArrivals{};
  bool sliceDrawn = false, frontMoved = false;
  double dischargeStart = -1;
  for (int i = 0, s = start; i < n; ++i, s = nextStep(s, n)) {
    const int32_t capacity = p.Capacity[size_t(s)];
    if (capacity == 0 && D > 0) {
      // Red returns before the queue has cleared. What has left is taken off, so the rest closes
      // up to the stop line and the front starts again at zero.
      Q -= D;
      D = 0;
      redisperse = true;
    }
    if (redisperse) {
      // Vehicles now meet the queue before the stop line, so their spreading is worked out again
      // for the shorter way to its back. If the queue fills the link, the stop-line arrivals are
      // used.
      const double remaining = stop.UpstreamLength - Q * feetPerCount;
      if (remaining > 0)
        DispersePlatoon(upstreamLink, groupUpstream[chosen], backArrivals, n, remaining);
      else
        backArrivals = profiles[chosen].Arrivals;
    }
    const int32_t arriving = redisperse ? backArrivals[size_t(s)] : p.Arrivals[size_t(s)];
    if (redisperse && arriving < classes.Minimum) redisperse = false;
    const double backBefore = Q * feetPerCount, frontBefore = D * feetPerCount;
    Q += grow(arriving);
    if (capacity > 0 && D == 0 && Q > 0) dischargeStart = i;
    D += grow(capacity);
    if (D < Q) {
      const double backAfter = Q * feetPerCount;
      const bool inRange = s >= stop.Steps.First && s <= stop.Steps.Last;
      // Slices outside the shown steps or longer than the link are left out, but Q and D keep
      // counting, so later slices stay right.
      if (inRange && backAfter <= stop.UpstreamLength) {
        q.Slices.push_back({s, backBefore, backAfter, frontBefore, D * feetPerCount});
        sliceDrawn = true;
      }
      if (D > 0) frontMoved = true;
    } else {
      const double back = Q * feetPerCount;
      if (sliceDrawn && frontMoved && back <= stop.UpstreamLength && dischargeStart >= 0) {
        // Not wrapped at n, so the clearing point stays after the discharge start even when the
        // queue runs over the end of the cycle.
        const double clear = start + i;
        // The steps the last vehicle needs from the queue's back to the stop line: 440 feet at 30
        // mph take 10 s, or 5 steps of 2 s, so a queue clearing at step 50 begins this line at 45.
        const double coverSteps = SafeDiv(back / bandFeetPerSecond, stepSeconds);
        q.Discharges.push_back({start + dischargeStart, clear - coverSteps, clear, back});
      }
      // The front has caught up with the back. Starting afresh lets a second red in the same cycle
      // build its own queue.
      Q = D = 0;
      sliceDrawn = frontMoved = false;
      dischargeStart = -1;
    }
  }
  return q;
}

}  // namespace wl
