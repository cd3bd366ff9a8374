// What a trip log measured on the links of an arterial: distances, travel
// times, speeds, stops and stopped delay, time below two speeds, the first
// blockage, start-up lost time and the times from the start of green; the
// feed of the travel-time-and-delay report, the plot series and the rows of
// the trip-selection dialogs. The analysis works in feet, miles per hour and
// seconds; only the values given to the accumulators are in the user's units.
#include "gps/gpstime.h"
#include "gps/triplog.h"
#include "gps/triplogaccumulator.h"
#include "gps/triplogcollection.h"
#include "gps/triplogreport.h"
#include "gps/ttanddsettings.h"
#include "model/diagramform.h"
#include "model/geogeometry.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/offsets.h"
#include "model/tables.h"
#include "model/units.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace wl {

namespace {

constexpr double FeetPerSecondPerMph = 22.0 / 15.0;
constexpr double SecondsPerFootAtOneMph = 15.0 / 22.0;  // feet / mph -> seconds

// Days since the log's start. The sign of the stored value is dropped, so compare times through
// this function and not through the field.
double pointTime(const TTripLogPoint& p) { return std::fabs(double(p.Time)); }
double frac(double x) { return x - std::floor(x); }

// Direction 0 follows Next and direction 1 Previous; null beyond the end of the artery or for a
// null node.
IntersectionLink* neighbourOf(const IntersectionLink* node, int direction) {
  return node ? (direction == 0 ? node->Next : node->Previous) : nullptr;
}

// Null for a node without an intersection. The helpers below then answer with neutral values: a
// speed of 0, a cycle factor of 1 and a green start of 0 percent.
const IntersectionTimingRecord* currentTiming(const IntersectionLink* node) {
  return node && node->Intersection ? const_cast<IntersectionLink*>(node)->Parameters().Timing(CurrentPlanIndex())
                                    : nullptr;
}

double designSpeed(const IntersectionLink* node, int approach) {
  const IntersectionTimingRecord* t = currentTiming(node);
  return t ? double(t->Approaches[approach].DesignSpeed) : 0.0;
}

double postedSpeed(const IntersectionLink* node, int approach) {
  const IntersectionTimingRecord* t = currentTiming(node);
  return t ? double(t->Approaches[approach].PostedSpeed) : 0.0;
}

// The intersection's cycle (s) in the current plan.
double intersectionCycle(const IntersectionLink* node) {
  const IntersectionTimingRecord* t = currentTiming(node);
  return double(CurrentPlan().CycleLength) * (t ? AdjustedCycleFactor(t->AdjustedCycle) : 1.0);
}

// Start of the through movement of direction dir at the node, percent of
// its cycle.
double throughStartPercent(const TDiagramForm& diagram, const IntersectionLink* node, int dir) {
  const IntersectionTimingRecord* t = currentTiming(node);
  if (!t) return 0;
  return ThroughStartOffsetPercent(diagram.ArterialParms(), node->Parameters().Record, *t, true, dir,
                                   double(CurrentPlan().CycleLength));
}

// Folds a value into 0 .. span, both ends included: -10 with a span of 90 gives 80. A span that is
// not positive or a value that is not finite comes back unchanged, since the loops might never end
// on it.
double wrapInto(double value, double span) {
  if (!(span > 0) || !std::isfinite(value)) return value;
  // Fold a value many spans away first so that a damaged one cannot stall.
  if (std::fabs(value) > 1e4 * span) value = std::fmod(value, span);
  while (value < 0) value += span;
  while (value > span) value -= span;
  return value;
}

}  // namespace

// ---- Basic routines ------------------------------------------------------------

double TTripLog::TimeAtSpeed(int i, double thresholdMph, double& fraction) const {
  // Interpolates linearly between reading i and the enabled reading before it for the time (days)
  // at which the speed passed the threshold. Without an earlier reading, or with two equal speeds,
  // the result is the time of reading i and a fraction of 0.
  fraction = 0;
  const int j = PreviousEnabledPoint(i);
  const TTripLogPoint& pi = Points[size_t(i)];
  if (j < 0) return pointTime(pi);
  const TTripLogPoint& pj = Points[size_t(j)];
  const double si = pi.Speed, sj = pj.Speed;
  if (si == sj) return pointTime(pi);
  // The fraction counts from the earlier reading: from 2 to 6 m/s, a threshold of 3 m/s gives
  // 0.25. When the threshold lies outside the two speeds, the time falls back to reading i but the
  // fraction keeps its value beyond 0 .. 1, so use it only where the speeds enclose the threshold.
  fraction = (thresholdMph * MetresPerSecondPerMph - sj) / (si - sj);
  if (fraction >= 0 && fraction <= 1) return fraction * pointTime(pi) + (1 - fraction) * pointTime(pj);
  return pointTime(pi);
}

// Acceleration at reading i in m/s2: a weighted mean of central differences over seven readings,
// with i in the middle and three enabled ones on each side. The last reading and indices out of
// range give 0.
double TTripLog::SmoothedAcceleration(int i) const {
  const int n = int(Points.size());
  if (i < 0 || i >= n - 1) return 0;
  struct Reading {
    double Time;   // s
    double Speed;  // m/s
  };
  auto reading = [this](int k) {
    const TTripLogPoint& p = Points[size_t(k)];
    return Reading{pointTime(p) * SecondsPerDay, double(p.Speed)};
  };
  Reading w[7];
  w[3] = reading(i);
  int k = i;
  // Where the log ends, k stays put and the outermost reading is repeated. The zero time spans
  // this can make are caught where the differences are taken.
  for (int m = 2; m >= 0; --m) {
    const int before = PreviousEnabledPoint(k);
    if (before >= 0) k = before;
    w[m] = reading(k);
  }
  k = i;
  for (int m = 4; m < 7; ++m) {
    const int after = NextEnabledTripPoint(*this, k);
    if (after < n) k = after;
    w[m] = reading(k);
  }
  // The shortest step near the point stands for the receiver's rate.
  double dt = (pointTime(Points[size_t(i) + 1]) - pointTime(Points[size_t(i)])) * SecondsPerDay;
  // Steps run over neighbouring indices, disabled readings included, so switching readings off
  // does not look like a slower receiver. Steps of no time are passed over.
  for (int j = std::max(0, i - 3); j < std::min(n - 1, i + 3); ++j) {
    const double step = (pointTime(Points[size_t(j) + 1]) - pointTime(Points[size_t(j)])) * SecondsPerDay;
    if (step > 0 && (step < dt || !(dt > 0))) dt = step;
  }
  if (dt > 0) {
    // A gap stands for a standing vehicle: readings of speed 0 fill it.
    for (int m = 3; m < 6; ++m)
      if (w[m + 1].Time - w[m].Time > 1.5 * dt) {
        // The later readings move outwards first and the last one drops out of the window. With a
        // rate of 1 s and readings at 10 and 14 s, standing readings appear at 11, 12 and 13 s,
        // because each inserted reading is tested against its successor in turn.
        for (int j = 6; j > m + 1; --j) w[j] = w[j - 1];
        w[m + 1] = Reading{w[m].Time + dt, 0.0};
      }
    for (int m = 3; m > 0; --m)
      if (w[m].Time - w[m - 1].Time > 1.5 * dt) {
        // The same towards earlier times, from the centre outwards, so the reading in the middle
        // of the window never moves.
        for (int j = 0; j < m - 1; ++j) w[j] = w[j + 1];
        w[m - 1] = Reading{w[m].Time - dt, 0.0};
      }
  }
  double a[6] = {};
  for (int m = 1; m <= 5; ++m) {
    const double span = w[m + 1].Time - w[m - 1].Time;
    a[m] = span > 0 ? (w[m + 1].Speed - w[m - 1].Speed) / span : 0.0;
  }
  // With steps above 1.5 s only the three middle differences are used, as five would blur over a
  // long time. Otherwise the weights are 1, 4, 6, 4 and 1 sixteenths. Both sets add up to 1.
  if (dt > 1.5) return 0.25 * a[2] + 0.5 * a[3] + 0.25 * a[4];
  return (a[1] + a[5]) / 16 + (a[2] + a[4]) / 4 + 3.0 / 8 * a[3];
}

// ---- Link distances --------------------------------------------------------------

void TTripLog::MeasureAtIntersection(const TDiagramForm& diagram, IntersectionLink* node) {
  // Fills LinkDistances with the feet driven on the passages of the link between the node and its
  // Previous, in either direction. The list is cleared before the checks, so a log off the artery
  // or a node without a Previous leaves it empty instead of keeping old values.
  TrustedPathSums trusted(*this);
  LinkDistances.clear();
  if (!node || !node->Previous || IsOffArtery(diagram)) return;
  ProjectOntoArtery(diagram);
  const IntersectionLink* upstream = node->Previous;
  for (size_t k = 0; k + 1 < Crossings.size(); ++k) {
    // A crossing lies in the step from reading PointIndex to the next enabled one, at Fraction of
    // that step. Two successive crossings at the two ends of the link make one passage.
    const TTripLogCrossing& entry = Crossings[k];
    const TTripLogCrossing& exit = Crossings[k + 1];
    if (!((entry.Node == node && exit.Node == upstream) || (entry.Node == upstream && exit.Node == node))) continue;
    const int b = entry.PointIndex;
    const int e = NextEnabledTripPoint(*this, exit.PointIndex);
    if (e >= int(Points.size())) continue;
    double total = 0;
    for (int p = b, q = NextEnabledTripPoint(*this, b); q <= e; p = q, q = NextEnabledTripPoint(*this, q)) {
      // The first step counts from the entry on and the last one up to the exit. With both in one
      // step, entry at 0.25 and exit at 0.75, the share is 1 - 0.25 - 0.25 = 0.5.
      double share = 1;
      if (p == b) share -= entry.Fraction;
      if (q == e) share -= 1 - exit.Fraction;
      total += share * DistanceTravelled(p, q, false);
    }
    LinkDistances.push_back(total);
  }
}

// ---- Travel time and delay -------------------------------------------------------

void TTripLog::ComputeTravelTimeAndDelay(const TDiagramForm& diagram, IntersectionLink* node, int startPoint,
                                         int dir) {
  // Measures the traversals from the node to its neighbour in direction dir. A startPoint of 0 or
  // more picks the traversal whose entry crossing has that PointIndex; a negative one takes them
  // all. The lists grow with the traversals, but the single fields are reset only once per call,
  // so they describe one traversal only when startPoint picks it.
  TrustedPathSums trusted(*this);
  if (dir != 0 && dir != 1) return;
  TraversalDistances[dir].clear();
  StartUpLostTimes[dir].clear();
  TraversalMaxSpeeds[dir].clear();
  TraversalTravelTimes[dir].clear();
  StoppedDelay = QueueDischargeDistance = GreenStartToStartup = GreenStartToCrossing = 0;
  DistanceToDesignSpeed = DistanceToFirstBlockage = TimeToFirstBlockage = 0;
  MaxSpeedToBlockage = MaxSpeedAfterBlockage = TimeBelowSpeed1 = TimeBelowSpeed2 = 0;
  StopCount = 0;
  EntryTime = ExitTime = 0;
  IntersectionLink* neighbour = neighbourOf(node, dir);
  if (!node || !neighbour || IsOffArtery(diagram) || Points.size() < 2) return;
  ProjectOntoArtery(diagram);

  const TTandDOptionsRecord& options = TTandDOptions();
  const double stopThreshold = options.StopSpeed, startThreshold = options.StartSpeed;
  const double belowThreshold[2] = {options.BelowSpeed1, options.BelowSpeed2};
  float* timeBelow[2] = {&TimeBelowSpeed1, &TimeBelowSpeed2};
  const IntersectionLink* opposite = neighbourOf(node, 1 - dir);
  const double ds = designSpeed(node, dir);
  const int n = int(Points.size());
  auto mph = [this](int i) { return double(Points[size_t(i)].Speed) / MetresPerSecondPerMph; };
  auto time = [this](int i) { return pointTime(Points[size_t(i)]); };
  auto accelerationMph = [this](int i) { return SmoothedAcceleration(i) / MetresPerSecondPerMph; };

  for (size_t k = 0; k + 1 < Crossings.size(); ++k) {
    const TTripLogCrossing& entry = Crossings[k];
    const TTripLogCrossing& exit = Crossings[k + 1];
    if (entry.Node != node || exit.Node != neighbour) continue;
    if (startPoint >= 0 && entry.PointIndex != startPoint) continue;
    const int b = entry.PointIndex;
    const int e = NextEnabledTripPoint(*this, exit.PointIndex);
    int w = NextEnabledTripPoint(*this, b);
    if (w >= n || e >= n || w > e) continue;

    // 1-3. The partial first segment, where the run came from, the entry.
    double length = DistanceTravelled(b, w, false);
    // When entry and exit share a step, only the part between their fractions counts. Otherwise it
    // is the rest after the entry: 75 ft of a 100 ft step at a fraction of 0.25.
    double distance = (w == e ? double(exit.Fraction) - double(entry.Fraction) : 1 - double(entry.Fraction)) * length;
    double maxSpeed = mph(w);
    // Pushed now and overwritten through back() as the run goes on, so a traversal that ends
    // within its first step has its entries too.
    TraversalDistances[dir].push_back(distance);
    TraversalMaxSpeeds[dir].push_back(maxSpeed);
    // False when the crossing before was neither at this node nor at the one upstream, as after
    // turning back from the neighbour. Such a traversal gives no start-up lost time. An unknown
    // origin counts as upstream.
    const bool fromUpstream = k == 0 || Crossings[k - 1].Node == node || !opposite || Crossings[k - 1].Node == opposite;
    EntryTime = time(b) + (time(w) - time(b)) * entry.Fraction;
    // A departure equal to EntryTime means that no start from a stop was seen on the link; step 10
    // relies on this.
    double departure = EntryTime, departureDistance = 0;

    // 4. Cruising from the entry on: the start-up lost time extrapolates back.
    bool cruising = false;
    double queueDistance = 0, cruiseStart = 0;
    auto cruisingCheck = [&](int at, double start, double queue) {
      // Cruising is a speed above half the design speed with an acceleration below 0.7 mph/s.
      // Braking passes the second test as well.
      if (accelerationMph(at) < 0.7 && mph(at) > ds / 2) {
        queueDistance = queue;
        cruiseStart = start;
        cruising = true;
      }
    };
    cruisingCheck(w, EntryTime, distance);
    // `at` is the time (days) at which the distances so far were reached.
    auto measureStartUpLostTime = [&](double at) {
      cruising = false;
      if (!fromUpstream || queueDistance == 0) return;
      const double cycle = intersectionCycle(node);
      if (!(cycle > 0)) return;
      // The time at which the vehicle would have passed the entry had it driven at its mean
      // cruising speed all along. With 440 ft cruised from 10 s to 20 s and 660 ft covered since
      // the entry, it is 20 - 10 * 660 / 440 = 5 s.
      const double t0 = at - (at - cruiseStart) * distance / queueDistance;
      const double psi = frac(((t0 + Header.StartTime - CycleStartTime()) * SecondsPerDay + Header.TimeShift) / cycle);
      const double g = throughStartPercent(diagram, node, dir);
      // Seconds from the start of the upstream green to that time. With a cycle of 90 s, a phase
      // of 0.04 and a green start at 98 percent, 90 * (0.04 - 0.98) = -84.6 s folds to 5.4 s. From
      // 8 s on the value is not taken as a lost time.
      const double lost = wrapInto(cycle * (psi - g / 100), cycle);
      if (!(lost < 8)) return;
      // Only a vehicle that started from a stop at the upstream signal.
      bool fromStop = false;
      for (int p = b; p >= 0 && (time(b) - time(p)) * SecondsPerDay < 8; p = PreviousEnabledPoint(p))
        if (mph(p) < stopThreshold) {
          fromStop = true;
          break;
        }
      if (fromStop) StartUpLostTimes[dir].push_back(lost);
    };

    // 5. Below the two report speeds at the start.
    bool below[2];
    double belowStart[2];
    // Only the beginning of a slow spell is noted here. Its time is added once the speed is back
    // at the threshold, or at the exit if it is still slow there.
    for (int m = 0; m < 2; ++m) {
      below[m] = mph(w) < belowThreshold[m];
      double f = 0;
      belowStart[m] = below[m] ? TimeAtSpeed(w, belowThreshold[m], f) : 0.0;
    }

    // 6. Point by point to the exit.
    bool inStop = false, everMoving = false, blocked = false;
    double stopStart = 0;
    int p = w;
    for (w = NextEnabledTripPoint(*this, p); w <= e && w < n; p = w, w = NextEnabledTripPoint(*this, w)) {
      const double stepLength = DistanceTravelled(p, w, false);
      // In the step that holds the exit only the part up to the crossing belongs to the link.
      const double l = w == e ? stepLength * exit.Fraction : stepLength;
      const double s = mph(w);
      // Two thresholds keep a creeping vehicle in one stop. With a stop speed of 5 and a start
      // speed of 10 mph, the speeds 3, 7, 4 are one stop and 3, 12, 4 are two. Between the
      // thresholds inStop keeps its state.
      const bool stopped = s <= stopThreshold;
      const bool moving = s > startThreshold;
      everMoving = everMoving || moving;
      const double a = accelerationMph(w);
      if (!inStop && stopped) {
        ++StopCount;
        double f = 0;
        stopStart = TimeAtSpeed(w, stopThreshold, f);
        // Across a reading gap the stop began where the vehicle stood, when
        // it covered the gap slower than the stop speed.
        const int after = NextEnabledTripPoint(*this, w);
        if (after < n) {
          // Example: 30 ft in a gap of 12 s, followed by readings 1 s apart, is a mean of 30 / (12
          // * 22 / 15) = 1.7 mph. With a stop speed of 5 mph the stop then begins at the reading
          // before the gap.
          const double gap = (time(w) - time(p)) * SecondsPerDay;
          const double nextStep = (time(after) - time(w)) * SecondsPerDay;
          if (gap > 1.5 * nextStep && gap > 0 && stepLength / (gap * FeetPerSecondPerMph) < stopThreshold)
            stopStart = time(p);
        }
      }
      if (inStop && moving) {
        double f = 0;
        departure = TimeAtSpeed(w, startThreshold, f);
        // distance does not hold this step yet, so the part driven before the start is added to
        // it. A later start overwrites departure and departureDistance, which therefore end up
        // belonging to the last one.
        departureDistance = distance + f * l;
        StoppedDelay += float((departure - stopStart) * SecondsPerDay);
      }
      if (stopped)
        inStop = true;
      else if (moving)
        inStop = false;
      for (int m = 0; m < 2; ++m) {
        const bool now = s < belowThreshold[m];
        double f = 0;
        if (now && !below[m]) belowStart[m] = TimeAtSpeed(w, belowThreshold[m], f);
        if (!now && below[m]) *timeBelow[m] += float((TimeAtSpeed(w, belowThreshold[m], f) - belowStart[m]) * SecondsPerDay);
        below[m] = now;
      }
      distance += l;
      maxSpeed = std::max(maxSpeed, s);
      TraversalDistances[dir].back() = distance;
      TraversalMaxSpeeds[dir].back() = maxSpeed;
      // Tested before blocked is set further down, so the reading that makes the blockage does not
      // count as one after it.
      if (blocked) MaxSpeedAfterBlockage = float(std::max(double(MaxSpeedAfterBlockage), s));
      if (cruising) {
        queueDistance += l;
        // More than 1.3 mph/s, speeding up or braking, ends the cruise. As queueDistance stays
        // above 0, no new cruise is looked for, and a traversal gives at most one lost time.
        if (std::fabs(a) > 1.3 && queueDistance > 0) measureStartUpLostTime(time(w));
      } else if (queueDistance == 0) {
        cruisingCheck(w, time(w), 0.0);
      }
      // Reaching 96 percent is enough: 43.2 mph for a design speed of 45. The value 0 stands for
      // not reached yet, so only the first such reading is kept.
      if (DistanceToDesignSpeed == 0 && s >= 0.96 * ds) DistanceToDesignSpeed = float(distance);
      // The vehicle must first have exceeded the start speed, so one that still stands in the
      // queue from the entry is not taken as blocked. Only the first blockage is kept.
      if (DistanceToFirstBlockage == 0 && everMoving && stopped) {
        DistanceToFirstBlockage = float(distance);
        TimeToFirstBlockage = float((stopStart - EntryTime) * SecondsPerDay);
        MaxSpeedToBlockage = float(maxSpeed);
        blocked = true;
      }
    }
    // 8. The exit.
    const int beforeExit = PreviousEnabledPoint(e);
    const double tp = beforeExit >= 0 ? time(beforeExit) : time(e);
    ExitTime = tp + (time(e) - tp) * exit.Fraction;
    // 7. Still cruising at the exit: the distances end at the exit crossing,
    // so the extrapolation starts from the time of the crossing, not from
    // the reading after it.
    if (cruising && queueDistance > 0) measureStartUpLostTime(ExitTime);
    // In days, unlike the start-up lost times, which are in seconds. A traversal of no length gets
    // 0, which the speed list shows as having no speed.
    TraversalTravelTimes[dir].push_back(distance > 0 ? ExitTime - EntryTime : 0.0);
    // 9. Standing or slow up to the exit.
    if (inStop) StoppedDelay += float((ExitTime - stopStart) * SecondsPerDay);
    for (int m = 0; m < 2; ++m)
      if (below[m]) *timeBelow[m] += float((ExitTime - belowStart[m]) * SecondsPerDay);
    // 10. Times from the start of green at the exit intersection.
    const double cycle = intersectionCycle(neighbour);
    if (cycle > 0) {
      const double g = throughStartPercent(diagram, neighbour, dir) / 100;
      auto phase = [&](double t) {
        return frac(((Header.StartTime + t - CycleStartTime()) * SecondsPerDay + Header.TimeShift) / cycle);
      };
      // Seconds from the start of green at the exit intersection to the crossing, not folded yet,
      // as the startup decides below by how many cycles both move.
      double crossing = (phase(ExitTime) - g) * cycle;
      if (departure != EntryTime) {
        QueueDischargeDistance = float(distance - departureDistance);
        double startup = (phase(departure) - g) * cycle;
        // Both values move by the same whole cycles, so the interval between them is kept while
        // the startup comes into 0 .. cycle. With a cycle of 90 s, a startup of -9 s and a
        // crossing of -4.5 s become 81 and 85.5 s.
        while (startup < 0) {
          startup += cycle;
          crossing += cycle;
        }
        while (startup > cycle) {
          startup -= cycle;
          crossing -= cycle;
        }
        GreenStartToStartup = float(startup);
      } else {
        // Without a start from a stop there is only the crossing to fold; GreenStartToStartup and
        // QueueDischargeDistance get no value from this traversal.
        crossing = wrapInto(crossing, cycle);
      }
      GreenStartToCrossing = float(crossing);
    }
    if (startPoint >= 0) break;
  }
}

// ---- The report's feed -------------------------------------------------------------

void TTripLog::WriteTTandDReportRows(const TDiagramForm& diagram,
                                     const std::function<TTripLogAccumulator*(IntersectionLink*)>& accumulatorOf,
                                     TTandDRowSink* sink) {
  TrustedPathSums trusted(*this);
  const bool narrowed =
      diagram.FAnalysisFirst != diagram.FFirstIntersection || diagram.FAnalysisLast != diagram.FLastIntersection;
  // Forgotten before and again after the report when the analysis covers only part of the diagram,
  // so that results for one range are not taken for the other.
  if (narrowed) ForgetAnalysis(nullptr);
  ProjectOntoArtery(diagram);
  // A copy, because ComputeTravelTimeAndDelay projects the log again inside the loop and the walk
  // must not depend on what that does to Crossings.
  const TTripLogCrossingList crossings = Crossings;
  const int oneWay = diagram.ArterialParms().OneWay;
  const double distanceFactor = DistanceUnitFactor(DistanceUnit());
  const double speedFactor = SpeedUnitFactor(SpeedUnit());
  int runDirection = -1;
  int linksInRun = 0;
  bool enteredAtStart = false;
  double runStart = 0;
  bool cleared = false;
  for (size_t k = 1; k < crossings.size(); ++k) {
    IntersectionLink* upstream = crossings[k - 1].Node;
    IntersectionLink* downstream = crossings[k].Node;
    int e = -1;
    if (upstream->Next == downstream)
      e = 0;
    else if (upstream->Previous == downstream)
      e = 1;
    // Crossings that are not neighbours and links driven in the direction OneWay are left out.
    // Either ends the run, so the next link starts a new one.
    if (e < 0 || e == oneWay) {
      runDirection = -1;
      continue;
    }
    const bool newRun = e != runDirection;
    runDirection = e;
    // Passing the entry's PointIndex restricts the call to this one link, which makes the single
    // fields read below belong to it.
    ComputeTravelTimeAndDelay(diagram, upstream, crossings[k - 1].PointIndex, e);
    if (TraversalTravelTimes[e].empty()) {
      runDirection = -1;
      continue;
    }
    if (newRun) {
      linksInRun = 0;
      enteredAtStart = upstream == (e == 0 ? diagram.FAnalysisFirst : diagram.FAnalysisLast);
      TDateTime local = Header.StartTime + EntryTime;
      // The conversion is given the same variable as input and output, so the UTC time is set
      // afresh when it fails.
      if (!UTCToLocalTime(local, local)) local = Header.StartTime + EntryTime;
      runStart = local;
    }
    // Counted before the accumulator is looked up, so links without one still count in the
    // position within the run.
    ++linksInRun;
    TTripLogAccumulator* accumulator = accumulatorOf ? accumulatorOf(downstream) : nullptr;
    if (!accumulator) continue;
    if (newRun || !cleared) {
      accumulator->ClearCurrentRunValues();
      cleared = true;
    }
    accumulator->RegisterRun(enteredAtStart, &diagram, runStart, IsTrustworthy(), Header.TripType, e);

    // In feet, mph and seconds first; converted as they are handed over.
    const IntersectionLink* forwardEnd = e == 0 ? downstream : upstream;
    // The length is stored at the link's forward end, so both directions read it from the same
    // node.
    const double dl = forwardEnd->Parameters().Record.Distance;
    const double dsMph = designSpeed(upstream, e);
    const double plsMph = postedSpeed(upstream, e);
    const double tt = TraversalTravelTimes[e].back() * SecondsPerDay;
    const double tl = TraversalDistances[e].back();
    const double mxs = TraversalMaxSpeeds[e].back();
    // Travel time at the design speed: 1320 ft at 45 mph take 1320 * 15 / 22 / 45 = 20 s. An
    // unknown speed gives a reference time of 0 here and in the two lines below, and the delay is
    // then the whole travel time.
    const double rt = dsMph != 0 ? SecondsPerFootAtOneMph * dl / dsMph : 0.0;
    const double plsd = tt - (plsMph > 0 ? SecondsPerFootAtOneMph * dl / plsMph : 0.0);
    const double mxsd = tt - (mxs > 0 ? SecondsPerFootAtOneMph * dl / mxs : 0.0);
    // The same factor turns feet per second into mph: 1320 ft in 30 s are 30 mph.
    const double as = tt != 0 ? SecondsPerFootAtOneMph * tl / tt : 0.0;
    // A value of 0 means that no blockage was found. The part before it is then the whole link,
    // and the part behind it gets a length, time and speed of 0.
    const double tbl = DistanceToFirstBlockage != 0 ? double(DistanceToFirstBlockage) : tl;
    const double bql = tl - tbl;
    const double tbt = TimeToFirstBlockage != 0 ? double(TimeToFirstBlockage) : tt;
    const double bqt = tt - tbt;
    const double tbs = tbt != 0 ? SecondsPerFootAtOneMph * tbl / tbt : 0.0;
    const double bqs = bqt != 0 ? SecondsPerFootAtOneMph * bql / bqt : 0.0;
    const double tbmxs = MaxSpeedToBlockage != 0 ? double(MaxSpeedToBlockage) : mxs;
    const IntersectionTimingRecord* downstreamTiming = currentTiming(downstream);
    const double tv = downstreamTiming ? double(downstreamTiming->Approaches[e].Volumes[LGThrough].Volume) : 0.0;
    // The position in this array is the quantity's number, which AddValue and the feed order use.
    // The plain zeros hold the places of numbers that are not fed from here, so no entry may be
    // dropped or moved.
    const double values[TTandDQuantityCount] = {
        tt,  0, tl * distanceFactor, 0, dl * distanceFactor, 0, DistanceToDesignSpeed * distanceFactor,
        tt - rt, 0, rt, 0, plsd, 0, mxsd, 0, StoppedDelay, 0, TimeBelowSpeed1, 0, tt - TimeBelowSpeed1, 0,
        TimeBelowSpeed2, 0, tt - TimeBelowSpeed2, 0, as * speedFactor, 0, dsMph * speedFactor,
        plsMph * speedFactor, mxs * speedFactor, double(StopCount), 0, tbl * distanceFactor, bql * distanceFactor,
        tbt, bqt, tbs * speedFactor, bqs * speedFactor, tbmxs * speedFactor, MaxSpeedAfterBlockage * speedFactor,
        GreenStartToStartup, 0, GreenStartToCrossing, 0, QueueDischargeDistance * distanceFactor, 0,
        double(linksInRun), tv};
    // Names the numbers that are handed over, and in which order. A new quantity needs its number
    // here as well as its value above.
    static constexpr int FeedOrder[] = {9,  0,  2,  4,  7,  11, 13, 40, 42, 44, 15, 6,  32, 33, 34, 35,
                                        36, 37, 38, 39, 17, 19, 21, 23, 25, 27, 28, 29, 30, 46, 47};
    for (int q : FeedOrder) accumulator->AddValue(q, nullptr, nullptr, values[q]);
    accumulator->AddExpressionValues();
    if (sink) {
      TTandDRunRow row;
      row.Node = downstream;
      row.Upstream = upstream;
      row.Direction = e;
      // In UTC, while the run start given to the accumulator is local time where the conversion
      // succeeds.
      row.CrossingTime = Header.StartTime + ExitTime;
      row.LinkInRun = linksInRun;
      row.EnteredAtStart = enteredAtStart;
      // Points at the accumulator's own values, which change with later links, so a sink that
      // needs them after RunRow must copy them.
      row.Values = &accumulator->CurrentRunValues();
      sink->RunRow(*this, row);
    }
  }
  if (narrowed) ForgetAnalysis(nullptr);
}

// ---- Plot series -----------------------------------------------------------------

int TTripLog::FillPlotSeries(const TDiagramForm& diagram, TTripPlotSeriesSink& plot) {
  TrustedPathSums trusted(*this);
  if (IsOffArtery(diagram)) return 0;
  ProjectOntoArtery(diagram);
  TTripLogCrossingList crossings = Crossings;
  if (CountIntersections(diagram.FFirstIntersection) > 2) {
    // Crossings that are not links of the artery are left out first.
    TTripLogCrossingList links;
    for (size_t k = 0; k < crossings.size(); ++k) {
      const bool linkBefore = k > 0 && (crossings[k - 1].Node->Next == crossings[k].Node ||
                                        crossings[k - 1].Node->Previous == crossings[k].Node);
      const bool linkAfter = k + 1 < crossings.size() && (crossings[k].Node->Next == crossings[k + 1].Node ||
                                                          crossings[k].Node->Previous == crossings[k + 1].Node);
      // A link on one side is enough to stay. Dropping a stray crossing between two neighbours
      // brings them together, so the run goes on across it.
      if (linkBefore || linkAfter) links.push_back(crossings[k]);
    }
    crossings = std::move(links);
  }
  const int oneWay = diagram.ArterialParms().OneWay;
  const int n = int(Points.size());
  int runNumber = 0, made = 0;
  size_t k = 0;
  while (k + 1 < crossings.size()) {
    int dir = -1;
    if (crossings[k].Node->Next == crossings[k + 1].Node)
      dir = 0;
    else if (crossings[k].Node->Previous == crossings[k + 1].Node)
      dir = 1;
    if (dir < 0) {
      ++k;
      continue;
    }
    size_t last = k + 1;
    while (last + 1 < crossings.size() && neighbourOf(crossings[last].Node, dir) == crossings[last + 1].Node) ++last;
    // Runs that the plot declines are counted too, so a run keeps its number whichever directions
    // are shown.
    ++runNumber;
    // On a one-way artery a run in the direction OneWay is offered under the other direction. The
    // start node and the walk still use the direction driven.
    const int shownDirection = dir == oneWay ? 1 - dir : dir;
    const IntersectionLink* start = dir == 0 ? diagram.FAnalysisFirst : diagram.FAnalysisLast;
    if (plot.AcceptDirection(shownDirection) && crossings[k].Node == start) {
      const TTripLogCrossing& first = crossings[k];
      const int b = first.PointIndex;
      const int w = NextEnabledTripPoint(*this, b);
      if (w < n) {
        const double t0 = pointTime(Points[size_t(b)]) +
                          (pointTime(Points[size_t(w)]) - pointTime(Points[size_t(b)])) * first.Fraction;
        // The series begins at the interpolated first crossing, which is the zero of both its time
        // and its distance.
        const int series = plot.FindOrAddSeries(runNumber, Header.StartTime + t0);
        ++made;
        plot.AddSeriesPoint(series, b, 0.0, 0.0, double(first.Speed) / MetresPerSecondPerMph);
        plot.SetSeriesCrossing(series, first.Node, 0.0, 0.0);
        const int end = NextEnabledTripPoint(*this, crossings[last].PointIndex);
        // Starts below zero by the part of the step before the crossing, so that adding the whole
        // step gives the distance since the crossing. With a fraction of 0.25 and a step of 80 ft,
        // -20 + 80 puts the next reading at 60 ft.
        double distance = -double(first.Fraction) * DistanceTravelled(b, w, false);
        size_t next = k + 1;
        for (int p = b, q = w; q <= end && q < n; p = q, q = NextEnabledTripPoint(*this, q)) {
          const double step = DistanceTravelled(p, q, false);
          // Crossings inside this step: interpolated time and distance.
          while (next <= last && crossings[next].PointIndex == p) {
            // Handled before the step is added, while distance still stands at reading p. One step
            // can hold several crossings when the readings are far apart.
            const TTripLogCrossing& c = crossings[next];
            const double t = pointTime(Points[size_t(p)]) +
                             (pointTime(Points[size_t(q)]) - pointTime(Points[size_t(p)])) * c.Fraction;
            plot.SetSeriesCrossing(series, c.Node, (t - t0) * SecondsPerDay, distance + c.Fraction * step);
            ++next;
          }
          distance += step;
          plot.AddSeriesPoint(series, q, (pointTime(Points[size_t(q)]) - t0) * SecondsPerDay, distance,
                              double(Points[size_t(q)].Speed) / MetresPerSecondPerMph);
        }
      }
    }
    // The last crossing of a run can be the first of the next, as when the vehicle turns round
    // there, so it is not skipped.
    k = last;
  }
  return made;
}

// ---- Rows of the trip-selection dialogs ------------------------------------------

TTripListRow TripListRowOf(TTripLog* log) {
  TTripListRow row;
  row.Log = log;
  row.Caption = log->Header.Name.toQString();
  row.Checked = log->Checked;
  TDateTime local = log->Header.StartTime;
  // When the conversion fails the row shows the UTC start.
  if (!UTCToLocalTime(log->Header.StartTime, local)) local = log->Header.StartTime;
  const QDateTime start = DateTimeToQDateTime(local, Qt::LocalTime);
  const QLocale locale;
  row.Date = locale.toString(start.date(), QLocale::ShortFormat);
  row.Time = locale.toString(start.time(), QLocale::LongFormat);
  row.DayName = locale.dayName(start.date().dayOfWeek(), QLocale::ShortFormat);
  // Qt counts Monday as 1 and Sunday as 7; this makes Sunday 1, Monday 2 and Saturday 7.
  row.DayNumber = start.date().dayOfWeek() % 7 + 1;
  row.TypeText = TripLogTypeText(log->Header.TripType);
  row.PeriodText = TripLogPeriodText(log->Header.Period);
  row.Period = log->Header.Period;
  return row;
}

namespace {

// Adds one row for each value of a log. RunIndex is the position in the list and RunNumber the
// same counted from 1. The text function is called only during this call, so the callers' lambdas
// may refer to their local vectors.
void addValueRows(TTripListRows& rows, TTripLog* log, const std::vector<double>& values,
                  const std::function<QString(size_t)>& text) {
  for (size_t i = 0; i < values.size(); ++i) {
    TTripListRow row = TripListRowOf(log);
    row.RunNumber = int(i) + 1;
    row.RunIndex = int(i);
    row.RawValue = values[i];
    row.Value = text(i);
    rows.push_back(row);
  }
}

}  // namespace

// Measures all logs at one node and leaves the results in the logs, where the Fill methods below
// pick them up, so it has to run before them. The flags tell for each direction whether any log
// has values; the result tells whether any link distance was found.
bool TTripLogCollection::MeasureAtIntersection(const TDiagramForm& diagram, IntersectionLink* node,
                                               bool hasStartUpLostTimes[2], bool hasDistances[2]) {
  bool any = false;
  hasStartUpLostTimes[0] = hasStartUpLostTimes[1] = hasDistances[0] = hasDistances[1] = false;
  for (int i = 0; i < Count(); ++i) {
    TTripLog* log = TripLogAt(i);
    log->MeasureAtIntersection(diagram, node);
    any = any || !log->LinkDistances.empty();
    for (int dir = 0; dir < 2; ++dir) {
      // The second direction resets the single fields of the first, but the lists read afterwards
      // are kept apart by direction.
      log->ComputeTravelTimeAndDelay(diagram, node, -1, dir);
      hasDistances[dir] = hasDistances[dir] || !log->TraversalDistances[dir].empty();
      hasStartUpLostTimes[dir] = hasStartUpLostTimes[dir] || !log->StartUpLostTimes[dir].empty();
    }
  }
  return any;
}

void TTripLogCollection::ForgetDiagramAnalysis(const TDiagramForm* diagram) {
  for (int i = 0; i < Count(); ++i) TripLogAt(i)->ForgetAnalysis(diagram);
}

void TTripLogCollection::FillDistanceList(TTripListRows& rows) {
  rows.clear();
  for (int i = 0; i < Count(); ++i) {
    TTripLog* log = TripLogAt(i);
    addValueRows(rows, log, log->LinkDistances, [log](size_t k) { return FormatDistance(0, log->LinkDistances[k]); });
  }
}

void TTripLogCollection::FillTravelTimeList(TTripListRows& rows, int dir) {
  rows.clear();
  if (dir != 0 && dir != 1) return;
  for (int i = 0; i < Count(); ++i) {
    TTripLog* log = TripLogAt(i);
    std::vector<double> seconds;
    // Kept in days by the log, shown in seconds.
    for (double days : log->TraversalTravelTimes[dir]) seconds.push_back(days * SecondsPerDay);
    addValueRows(rows, log, seconds, [&seconds](size_t k) { return QString::asprintf("%.1f", seconds[k]); });
  }
}

void TTripLogCollection::FillSpeedList(TTripListRows& rows, int dir) {
  rows.clear();
  if (dir != 0 && dir != 1) return;
  for (int i = 0; i < Count(); ++i) {
    TTripLog* log = TripLogAt(i);
    std::vector<double> speeds;
    const auto& distances = log->TraversalDistances[dir];
    const auto& times = log->TraversalTravelTimes[dir];
    for (size_t k = 0; k < distances.size(); ++k) {
      const double seconds = k < times.size() ? times[k] * SecondsPerDay : 0.0;
      // A traversal of no time has no speed.
      speeds.push_back(seconds > 0 ? distances[k] / (seconds * FeetPerSecondPerMph) : 0.0);
    }
    addValueRows(rows, log, speeds, [&speeds, &times](size_t k) {
      return k < times.size() && times[k] > 0 ? FormatSpeed(speeds[k]) : QStringLiteral("N/D");
    });
  }
}

// The values are in seconds already. A traversal without a lost time adds none to the list, so the
// run numbers here count lost times and need not match those of the travel time and speed lists.
void TTripLogCollection::FillStartUpLostTimeList(TTripListRows& rows, int dir) {
  rows.clear();
  if (dir != 0 && dir != 1) return;
  for (int i = 0; i < Count(); ++i) {
    TTripLog* log = TripLogAt(i);
    const auto& lost = log->StartUpLostTimes[dir];
    addValueRows(rows, log, lost, [&lost](size_t k) { return QString::asprintf("%.1f", lost[k]); });
  }
}

// Orientations are resolved before any log is assigned to the diagram. Logs of the type TTAtypical
// or a higher one are left out.
void TTripLogCollection::FillDiagramTripList(TTripListRows& rows, const TDiagramForm& diagram) {
  ResolveArteryOrientations();
  rows.clear();
  for (int i = 0; i < Count(); ++i) {
    TTripLog* log = TripLogAt(i);
    if (log->Header.TripType < TTAtypical) log->AddDiagramListRow(rows, diagram);
  }
}

// Adds at most one row, and none when the log does not run along the artery after it was assigned
// to the diagram.
void TTripLog::AddDiagramListRow(TTripListRows& rows, const TDiagramForm& diagram) {
  AssignToDiagram(diagram);
  if (!IsAlongArtery(diagram)) return;
  ProjectOntoArtery(diagram);
  bool forward = false, reverse = false;
  int repetitions = 0;
  for (size_t k = 1; k < Crossings.size(); ++k) {
    const IntersectionLink* a = Crossings[k - 1].Node;
    const IntersectionLink* b = Crossings[k].Node;
    if (a->Next == b) forward = true;
    if (a->Previous == b) reverse = true;
    // Counts how often the same pair of nodes is crossed again later, in either direction. The
    // largest count plus one is the number of runs: A, B, A, B passes the pair three times, two of
    // them later, so Runs is 3.
    int later = 0;
    for (size_t j = k + 1; j < Crossings.size(); ++j) {
      const IntersectionLink* c = Crossings[j - 1].Node;
      const IntersectionLink* d = Crossings[j].Node;
      if ((c == a && d == b) || (c == b && d == a)) ++later;
    }
    repetitions = std::max(repetitions, later);
  }
  TTripListRow row = TripListRowOf(this);
  row.Runs = 1 + repetitions;
  const int orientation = diagram.ArterialParms().Orientation;
  if (forward && reverse) {
    row.Directions = 2;
    row.Value = QStringLiteral("Both");
  } else {
    // 0 is forward and 1 reverse, while 2 above stands for both. A log without any link also gets
    // 0.
    row.Directions = reverse ? 1 : 0;
    row.Value = QString::fromLatin1(OrientationNames[ApproachDirectionName(orientation, row.Directions)]);
  }
  rows.push_back(row);
}

}  // namespace wl
