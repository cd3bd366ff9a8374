// Where a trip log passes the intersections of an arterial: the crossing
// list, its cleaning, the assignment of the log to the diagram's lists and
// what the exports ask of it (the design speed of the link a point is on).
#include "gps/triplog.h"

#include "model/diagramform.h"
#include "model/geogeometry.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/tables.h"
#include "model/units.h"
#include "gps/gpstime.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace wl {

namespace {

// The sign of Time is dropped. The unit is days, as the difference is multiplied by SecondsPerDay
// where it is used.
double pointTime(const TTripLogPoint& p) { return std::fabs(double(p.Time)); }

// Direction 0 leads to Next, any other value to Previous. The result is null at the end of the
// artery, so comparing it with a real node is then false.
IntersectionLink* neighbourOf(const IntersectionLink* node, int direction) {
  return node ? (direction == 0 ? node->Next : node->Previous) : nullptr;
}

bool adjacent(const IntersectionLink* a, const IntersectionLink* b) {
  return a && b && (a->Next == b || a->Previous == b);
}

// Null for a null node or one without Intersection, so callers test the result before reading from
// it.
const IntersectionTimingRecord* currentTiming(const IntersectionLink* node) {
  return node && node->Intersection ? const_cast<IntersectionLink*>(node)->Parameters().Timing(CurrentPlanIndex())
                                    : nullptr;
}

// The capture radius (ft) of a node, 0 without a position.
double captureRadius(const IntersectionLink* node) {
  IntersectionGeography g;
  return node && AveragedIntersectionGeography(*node, g) ? g.CaptureRadius : 0.0;
}

// The analysed intersections of a diagram with their positions; those
// without a position take no part.
struct RangeNode {
  IntersectionLink* Node;
  IntersectionGeography Geography;
};

// The range includes FAnalysisLast because the end test comes after the push. It is empty when
// FAnalysisFirst is null.
std::vector<RangeNode> analysedRange(const TDiagramForm& diagram) {
  std::vector<RangeNode> range;
  for (IntersectionLink* n = diagram.FAnalysisFirst; n; n = n->Next) {
    IntersectionGeography g;
    if (AveragedIntersectionGeography(*n, g)) range.push_back({n, g});
    if (n == diagram.FAnalysisLast) break;
  }
  return range;
}

// What the crossings depend on besides the points: which intersections are
// analysed, their measurements and what their capture radii and the
// cleaning read. Cheap, so that a log asked point by point (the exports'
// design speeds) finds its crossings again without averaging anything.
uint64_t geographyKey(const TDiagramForm& diagram) {
  // The plan index is part of the key, so switching plans makes the next projection start afresh
  // even when the geography is unchanged.
  size_t h = qHashMulti(0, quintptr(&diagram), diagram.ArterialParms().OneWay, CurrentPlanIndex());
  for (const IntersectionLink* n = diagram.FAnalysisFirst; n; n = n->Next) {
    h = qHashMulti(h, quintptr(n));
    if (n->Intersection) {
      const TIntersectionParameters& p = n->Parameters();
      h = qHashMulti(h, qHashBits(p.Measurements.data(), p.Measurements.size() * sizeof(GPSPositionMeasurement)),
                     qHashBits(&p.Record.Approaches[0], 2 * sizeof(p.Record.Approaches[0])));
      if (const IntersectionTimingRecord* t = currentTiming(n))
        h = qHashMulti(h, t->OneWayDesignation, t->Approaches[0].DesignSpeed, t->Approaches[1].DesignSpeed);
    }
    if (n == diagram.FAnalysisLast) break;
  }
  return h;
}

bool containsLog(const std::vector<TTripLog*>& list, const TTripLog* log) {
  return std::find(list.begin(), list.end(), log) != list.end();
}

}  // namespace

// Membership of the two lists is the only record of the assignment: FShownTripPlots holds the logs
// off the artery, FShownTripLogs those along it.
bool TTripLog::IsOffArtery(const TDiagramForm& diagram) const { return containsLog(diagram.FShownTripPlots, this); }
bool TTripLog::IsAlongArtery(const TDiagramForm& diagram) const { return containsLog(diagram.FShownTripLogs, this); }

// A null diagram drops the result whatever it was made for; a given diagram drops it only if the
// crossings belong to that one.
void TTripLog::ForgetAnalysis(const TDiagramForm* diagram) {
  if (diagram && crossingsDiagram_ != diagram) return;
  Crossings.clear();
  crossingsDiagram_ = nullptr;
  crossingsGeography_ = 0;
}

// Rebuilds Crossings in travel order: each pair of successive enabled points is tested against the
// analysed intersections, RecordCrossing merges or adds what is found, and CleanCrossings then
// thins the list.
void TTripLog::ProjectOntoArtery(const TDiagramForm& diagram) {
  const uint64_t geography = geographyKey(diagram);
  const int enabled = EnabledPointCount();
  // Points are compared by count alone, so an edit that keeps both counts needs ForgetAnalysis
  // first. An empty result is not reused but worked out again on each call.
  if (crossingsDiagram_ == &diagram && crossingsPointCount_ == Points.size() && crossingsEnabledCount_ == enabled &&
      crossingsGeography_ == geography && !Crossings.empty())
    return;
  TrustedPathSums trusted(*this);
  const std::vector<RangeNode> range = analysedRange(diagram);
  // A list of fewer than two points crosses nothing; what was found before
  // may name intersections that are gone.
  Crossings.clear();
  crossingsDiagram_ = &diagram;
  crossingsPointCount_ = Points.size();
  crossingsEnabledCount_ = enabled;
  crossingsGeography_ = geography;
  if (Points.size() < 2 || enabled < 2 || !diagram.FAnalysisFirst || range.empty()) return;

  // The early return above comes before this, so the busy display is not switched on without
  // reaching the call that switches it off.
  auto& busy = TripLogViewHooks().ShowBusy;
  if (busy) busy(true);
  // A sliding window over enabled points: o is the one before p, and p to c is the segment under
  // test. -1 means not reached yet.
  int o = -1, p = -1;
  TECEF xyzO{}, xyzP{};
  for (int c = NextEnabledTripPoint(*this, -1); c < int(Points.size()); c = NextEnabledTripPoint(*this, c)) {
    const TTripLogPoint& pc = Points[size_t(c)];
    // Point coordinates are offsets from the header's reference position. Height is taken as 0 so
    // that only the position on the ground counts.
    const TECEF xyzC = GeodeticToECEF(Header.RefLatitude + double(pc.Latitude),
                                      Header.RefLongitude + double(pc.Longitude), 0.0);
    if (p >= 0) {
      // The first segment has no point before it, so its own start point stands in.
      const TECEF& before = o >= 0 ? xyzO : xyzP;
      // Counts the detections accepted on this segment; RecordCrossing uses it to find where this
      // segment's crossings begin in the list.
      int found = 0;
      for (size_t k = 0; k < range.size(); ++k) {
        double offset = 0, length = 0, t = 0;
        const RangeNode& n = range[k];
        if (!SegmentPassesPoint(before, xyzP, xyzC, false, offset, length, t, n.Geography.ECEF,
                                n.Geography.CaptureRadius))
          continue;
        // Every later intersection the segment passes no further along than
        // this one comes first, then this one, then those further along.
        for (size_t j = k + 1; j < range.size(); ++j) {
          double oj = 0, lj = 0, tj = 0;
          const RangeNode& m = range[j];
          if (SegmentPassesPoint(before, xyzP, xyzC, false, oj, lj, tj, m.Geography.ECEF, m.Geography.CaptureRadius) &&
              tj <= t && !RecordCrossing(p, c, tj, lj, oj, m.Node, m.Geography.CaptureRadius, found))
            break;
        }
        if (!RecordCrossing(p, c, t, length, offset, n.Node, n.Geography.CaptureRadius, found)) break;
        for (size_t j = k + 1; j < range.size(); ++j) {
          double oj = 0, lj = 0, tj = 0;
          const RangeNode& m = range[j];
          if (SegmentPassesPoint(before, xyzP, xyzC, false, oj, lj, tj, m.Geography.ECEF, m.Geography.CaptureRadius) &&
              tj > t && !RecordCrossing(p, c, tj, lj, oj, m.Node, m.Geography.CaptureRadius, found))
            break;
        }
        // The two inner loops have already dealt with all later intersections, so going on with k
        // would record them twice.
        break;
      }
    }
    o = p;
    xyzO = xyzP;
    p = c;
    xyzP = xyzC;
  }
  // One removal can make neighbours of crossings that an earlier pass must look at again, so
  // cleaning repeats until the count stays put. Starting one above the size ensures a first run: 7
  // crossings cut to 5 and then left at 5 take two calls.
  for (size_t before = Crossings.size() + 1; before != Crossings.size();) {
    before = Crossings.size();
    CleanCrossings(diagram);
  }
  if (busy) busy(false);
}

// Adds the detection, lets it replace the last crossing, or refuses it and returns false. A
// different node from the last one is always added; for the same node, distance, speed, heading
// and time decide whether this is a new visit.
bool TTripLog::RecordCrossing(int startPoint, int endPoint, double fraction, double segmentLength, double offset,
                              IntersectionLink* node, double radius, int& found) {
  const TTripLogPoint& end = Points[size_t(endPoint)];
  bool append = Crossings.empty() || Crossings.back().Node != node;
  bool returning = false;
  if (!append) {
    const TTripLogCrossing& last = Crossings.back();
    int from = NextEnabledTripPoint(*this, last.PointIndex);
    // A crossing with fraction 0 is normally stored one enabled point early (see below), so one
    // more step is needed to reach the end of its segment.
    if (last.Fraction == 0) from = NextEnabledTripPoint(*this, from);
    const double d = DistanceTravelled(from, endPoint, true);
    // The floor keeps the division below from failing when no time has passed.
    const double t = std::max(MovingTime(from, endPoint), 0.001);
    // Feet per second to mph, as 22/15 ft/s is 1 mph: 440 ft in 30 s gives 440 / 44 = 10 mph.
    const double v = d / (t * 22.0 / 15.0);
    // Negative when the two headings differ by more than a right angle, which is how a reversal is
    // recognised, without any care for wrapping at a full turn.
    const double cosDelta = std::cos(double(last.Heading) - double(end.Heading));
    // The nearer of two detections stays; false refuses the new one.
    const bool lastNearer = last.Offset < offset;
    // Reversed after driving more than the capture circle's diameter: a second passage, even if
    // the car is now stopping. This must come before the waiting test, which would merge the two.
    if (cosDelta < 0 && d > 2 * radius) {
      append = returning = true;
    } else if ((IsNearlyStopped(last.Speed) || IsNearlyStopped(end.Speed)) && v < 10) {
      // Waiting at the intersection.
      if (last.Speed == 0 && end.Speed == 0) {
        if (lastNearer) return false;
      } else if (end.Speed == 0) {
        // The last crossing was made while moving, so it is kept over one that ends at a
        // standstill, whichever is nearer.
        return false;
      } else if (IsNearlyStopped(last.Speed) && IsNearlyStopped(end.Speed)) {
        if (lastNearer) return false;
      }
    } else if (cosDelta <= 0) {
      append = returning = true;
    } else {
      const int next = NextEnabledTripPoint(*this, last.PointIndex);
      const int n = int(Points.size());
      int between = 0;
      // Counting stops at 4, as only more than 3 matters; this keeps long gaps cheap.
      for (int i = NextEnabledTripPoint(*this, next); i < endPoint && i < n && between <= 3;
           i = NextEnabledTripPoint(*this, i))
        ++between;
      const double elapsed = next < n ? (pointTime(end) - pointTime(Points[size_t(next)])) * SecondsPerDay : 0.0;
      if (between > 3 && elapsed > 9) {
        // Left and came back: the way round is longer than the circle and
        // driven slower than the road allows.
        double inverse = 0;
        // Adding the inverses gives a limit well below either speed: with 30 and 30 mph it is 15,
        // with 30 and 60 it is 20. Without design speeds inverse stays 0 and the distance alone
        // decides.
        if (const IntersectionTimingRecord* timing = currentTiming(node))
          for (int a = 0; a < 2; ++a)
            if (timing->Approaches[a].DesignSpeed > 0) inverse += 1.0 / double(timing->Approaches[a].DesignSpeed);
        // With radius 100 and offset 20 this is 2π·80, about 503 ft; with offset 80 the lower
        // bound π·100, about 314 ft, applies. Driving 503 ft in 30 s is 11.4 mph, under a limit of
        // 15, so the detection counts as a new visit.
        const double circling = std::max(2 * std::numbers::pi * (radius - offset), std::numbers::pi * radius);
        const double circlingSpeed = circling / (elapsed * 22.0 / 15.0);
        if (d > circling && (inverse <= 0 || circlingSpeed < 1.0 / inverse)) append = true;
      }
      if (!append && lastNearer) return false;
    }
  }
  TTripLogCrossing crossing;
  crossing.Node = node;
  crossing.PointIndex = startPoint;
  // Storing the point before keeps PointIndex below the point itself, so NeighbouringIntersections
  // counts a crossing at point 7 as behind point 7. The first enabled point has none before it and
  // keeps its own index.
  if (fraction == 0) {
    // The crossing lies at the start point itself.
    const int before = PreviousEnabledPoint(startPoint);
    if (before >= 0) crossing.PointIndex = before;
  }
  crossing.Fraction = float(fraction);
  crossing.SegmentLength = float(segmentLength);
  crossing.Offset = float(offset);
  crossing.Speed = end.Speed;
  crossing.Heading = end.Heading;
  if (append) {
    crossing.Returning = returning;
    const size_t size = Crossings.size();
    // Puts right the order within one segment when the run goes towards Previous. For A, B, C at
    // fractions 0.8, 0.5 and 0.2, the projection offers B, C, A: C finds its Previous, B, further
    // along and goes in front of it, then A is appended, giving C, B, A. The size test keeps the
    // insertion inside the list.
    if (found > 0 && size_t(found) <= size && Crossings.back().Node == node->Previous &&
        Crossings.back().Fraction > crossing.Fraction)
      Crossings.insert(Crossings.end() - found, crossing);
    else
      Crossings.push_back(crossing);
  } else {
    // A nearer detection of the same visit takes over the position but not the manner of arrival,
    // so the Returning mark survives.
    crossing.Returning = Crossings.back().Returning;
    Crossings.back() = crossing;
  }
  ++found;
  return true;
}

// Six passes that thin the crossings, each working on what the one before left. They rely on
// travel order. After an erase the index is not advanced, because another crossing has moved into
// its place.
void TTripLog::CleanCrossings(const TDiagramForm& diagram) {
  TrustedPathSums trusted(*this);
  auto& c = Crossings;
  auto sameSpot = [](const TTripLogCrossing& a, const TTripLogCrossing& b) {
    if (a.PointIndex != b.PointIndex) return false;
    // The floor prevents a division by zero for a segment without length.
    const double length = std::max(double(a.SegmentLength), 0.01);
    return std::fabs(double(a.Fraction) - double(b.Fraction)) <= std::min(2.0 / length, 0.0001);
  };
  // The nearest earlier crossing, passing back over other intersections'
  // crossings at the same spot as crossing k (not below index 1).
  auto earlier = [&](int k) {
    // The result may still belong to another node, so callers compare the nodes themselves.
    int d = k - 1;
    while (d > 1 && c[size_t(d)].Node != c[size_t(k)].Node && sameSpot(c[size_t(d)], c[size_t(k)])) --d;
    return d;
  };
  auto at = [&](int i) -> TTripLogCrossing& { return c[size_t(i)]; };
  auto size = [&] { return int(c.size()); };
  auto erase = [&](int from, int to) { c.erase(c.begin() + from, c.begin() + to); };

  // 1. Repeated detections of one visit.
  for (int k = 1; k < size();) {
    const int d = earlier(k);
    if (at(d).Node == at(k).Node) {
      const TTripLogCrossing& dc = at(d);
      const TTripLogCrossing& kc = at(k);
      const double radius = captureRadius(kc.Node);
      // Feet driven between the two crossings: whole segments between them, plus the rest of the
      // first segment and the start of the last, which are in metres. With 30 m at 0.25 and 40 m
      // at 0.5 the ends add 22.5 + 20 = 42.5 m, about 139 ft.
      const double driven = DistanceTravelled(NextEnabledTripPoint(*this, dc.PointIndex), kc.PointIndex, true) +
                            ((1 - double(dc.Fraction)) * double(dc.SegmentLength) +
                             double(kc.Fraction) * double(kc.SegmentLength)) /
                                MetresPerFoot;
      // The same circle measure as in RecordCrossing, so both judge a way round by one scale.
      const double q = std::max(std::numbers::pi * radius, 2 * std::numbers::pi * (radius - double(kc.Offset)));
      bool oneVisit;
      if (kc.Returning)
        oneVisit = driven < q && !(k >= 2 && k + 1 < size() && at(k - 2).Node == at(k + 1).Node);
      else
        oneVisit = driven < 1.5 * q;
      if (oneVisit) {
        // The nearer detection is copied into the earlier place before the erase, since kc refers
        // into the vector. The erase also takes the crossings at the same spot that were passed
        // over.
        if (kc.Offset < dc.Offset) at(d) = kc;
        erase(d + 1, k + 1);
        k = d + 1;
        continue;
      }
    }
    ++k;
  }

  // 2. Three detections of one intersection, or three at one spot.
  for (int k = 2; k < size();) {
    const int d1 = earlier(k);
    int d2 = d1 - 1;
    while (d2 > 0 && at(d2).Node != at(d1).Node && sameSpot(at(d2), at(d1))) --d2;
    if (d2 >= 0 && ((at(k).Node == at(d1).Node && at(d1).Node == at(d2).Node) ||
                    (sameSpot(at(d1), at(k)) && sameSpot(at(d2), at(k))))) {
      // The middle one goes, so the first and last of the three keep marking arrival and
      // departure. Stepping back one tests the new triple that this forms.
      erase(d1, d1 + 1);
      k = std::max(2, k - 1);
      continue;
    }
    ++k;
  }

  // 3. A one-way artery: runs against its direction go.
  const int oneWay = diagram.ArterialParms().OneWay;
  // Other values of OneWay mean the pass does not apply, nor does it with two intersections or
  // fewer.
  if ((oneWay == 0 || oneWay == 1) && CountIntersections(diagram.FFirstIntersection) > 2) {
    for (int k = 1; k < size();) {
      if (neighbourOf(at(k - 1).Node, oneWay) == at(k).Node) {
        // Takes the whole run at once and keeps its first crossing: with OneWay 0, the Next-ward
        // run A, B, C leaves A. The following crossing is then compared with A.
        int j = k;
        while (j < size() && neighbourOf(at(j - 1).Node, oneWay) == at(j).Node) ++j;
        erase(k, j);
        continue;
      }
      ++k;
    }
  }

  // 4. One-way intersections: left or entered against their direction.
  for (int k = 0; k + 2 < size();) {
    const IntersectionTimingRecord* timing = currentTiming(at(k).Node);
    const int u = timing ? timing->OneWayDesignation : TwoWay;
    // Goes when the next crossing lies in direction u, or when the previous one lies on the
    // opposite side, meaning the run came in travelling in direction u. The last two crossings are
    // not tested.
    if ((u == 0 || u == 1) && (neighbourOf(at(k).Node, u) == at(k + 1).Node ||
                               (k > 0 && neighbourOf(at(k).Node, 1 - u) == at(k - 1).Node))) {
      erase(k, k + 1);
      continue;
    }
    ++k;
  }

  // 5. Forward detours: away and back to the next intersection on.
  for (int k = 1; k + 2 < size();) {
    const IntersectionLink* node = at(k).Node;
    int b = -1;
    // The previous crossing tells the direction of travel: coming from Previous means going on
    // towards Next.
    if (at(k - 1).Node == node->Previous)
      b = 0;
    else if (at(k - 1).Node == node->Next)
      b = 1;
    if (b >= 0) {
      const IntersectionLink* away = at(k + 1).Node;
      // On an artery A to E, the sequence A, B, E, C loses E, as E is no neighbour of B and C is
      // the next one on. If B followed again after C, the run may really have turned, and E stays.
      if (away != node && !adjacent(away, node) && at(k + 2).Node == neighbourOf(node, b) &&
          !(k + 3 < size() && at(k + 3).Node == node)) {
        erase(k + 1, k + 2);
        continue;
      }
    }
    ++k;
  }

  // 6. Backward detours.
  for (int k = 2; k + 1 < size();) {
    const IntersectionLink* node = at(k).Node;
    const IntersectionLink* following = at(k + 1).Node;
    int a = -1;
    // Here the following crossing gives the direction. This catches a stray second crossing, which
    // the pass above cannot: A, E, B, C becomes A, B, C. It stays if B also came just before A.
    if (node == following->Previous)
      a = 0;
    else if (node == following->Next)
      a = 1;
    if (a >= 0) {
      const IntersectionLink* away = at(k - 1).Node;
      if (away != node && !adjacent(away, node) && node == neighbourOf(at(k - 2).Node, a) &&
          !(k > 2 && at(k - 3).Node == node)) {
        erase(k - 1, k);
        continue;
      }
    }
    ++k;
  }
}

// Puts the log in exactly one of the diagram's lists, and does nothing if it is in one already.
// Two successive crossings of adjacent intersections are enough to count as along the artery.
void TTripLog::AssignToDiagram(const TDiagramForm& diagram) {
  if (IsAlongArtery(diagram) || IsOffArtery(diagram)) return;
  ProjectOntoArtery(diagram);
  bool along = false;
  for (size_t k = 1; k < Crossings.size() && !along; ++k) along = adjacent(Crossings[k - 1].Node, Crossings[k].Node);
  if (along)
    diagram.FShownTripLogs.push_back(this);
  else
    diagram.FShownTripPlots.push_back(this);
  // With the diagram cleared too, the next ProjectOntoArtery works the crossings out again.
  Crossings.clear();
  crossingsDiagram_ = nullptr;
}

// With crossings at points 4, 9 and 15, point 6 lies between those at 4 and 9; point 4 has only an
// after, and point 16 has neither. Asking may also assign the log to a list of the diagram.
void TTripLog::NeighbouringIntersections(const TDiagramForm& diagram, int pointIndex, IntersectionLink*& after,
                                         IntersectionLink*& before) {
  after = before = nullptr;
  AssignToDiagram(diagram);
  if (!IsAlongArtery(diagram)) return;
  ProjectOntoArtery(diagram);
  for (size_t k = 0; k < Crossings.size(); ++k) {
    if (Crossings[k].PointIndex >= pointIndex) {
      after = Crossings[k].Node;
      if (k > 0) before = Crossings[k - 1].Node;
      return;
    }
  }
}

double TTripLog::DesignSpeedAtPoint(int pointIndex) {
  if (pointIndex < 0 || size_t(pointIndex) >= Points.size()) return 0;
  IntersectionLink* after = nullptr;
  IntersectionLink* before = nullptr;
  const TDiagramForm* diagram = nullptr;
  ForEachArterialFrame([&](TDiagramForm* w) {
    // The loop over frames cannot be stopped, so later ones are skipped here. This also leaves
    // Crossings as projected for the chosen diagram, which the turning case below reads.
    if (diagram) return;
    NeighbouringIntersections(*w, pointIndex, after, before);
    if (after || before) diagram = w;
  });
  if (!diagram) return 0;
  auto headingDifference = [](double a, double b) { return std::fmod(std::fabs(a - b), 2 * std::numbers::pi); };
  const double heading = Points[size_t(pointIndex)].Heading;
  if (after && after == before) {
    // The run turned here: the link is the one it came from or goes on to.
    size_t i = 0;
    while (i < Crossings.size() && Crossings[i].PointIndex < pointIndex) ++i;
    if (i < Crossings.size()) {
      const bool lastCrossing = i + 1 == Crossings.size();
      const double g =
          i >= 1 ? headingDifference(heading, Points[size_t(Crossings[i - 1].PointIndex)].Heading) : 0.0;
      const double l = headingDifference(heading, Points[size_t(Crossings[i].PointIndex)].Heading);
      // A heading closer to the one at the earlier crossing puts the point on the way in, so the
      // link starts at the crossing before that; otherwise it leads on to the next. For A, B, B, C
      // this picks A to B or B to C.
      if ((lastCrossing || g <= l) && i >= 2)
        before = Crossings[i - 2].Node;
      else if ((i < 2 || g >= l) && !lastCrossing)
        after = Crossings[i + 1].Node;
    }
  }
  if (after == before || !after || !before) {
    IntersectionLink* k = before ? before : after;
    if (!k) return 0;
    IntersectionGeography gk;
    double bestNext = 1e300, bestPrevious = 1e300;
    if (AveragedIntersectionGeography(*k, gk)) {
      auto bearingDifference = [&](IntersectionLink* other) {
        IntersectionGeography go;
        // A missing neighbour, or one without a position, gets a value no real angle reaches, so
        // it cannot win.
        if (!other || !AveragedIntersectionGeography(*other, go)) return 1e300;
        // Bearing in radians from north, growing eastwards. The cosine shrinks the longitude
        // difference to its true width at this latitude.
        const double bearing =
            std::atan2(std::cos(gk.Latitude) * (go.Longitude - gk.Longitude), go.Latitude - gk.Latitude);
        double d = std::fmod(heading - bearing, 2 * std::numbers::pi);
        if (d < 0) d += 2 * std::numbers::pi;
        return d;
      };
      bestNext = bearingDifference(k->Next);
      bestPrevious = bearingDifference(k->Previous);
    }
    if (bestNext < bestPrevious)
      after = k->Next;
    else if (bestNext > bestPrevious)
      after = k->Previous;
    before = k;
  }
  if (!before || !after) return 0;
  const IntersectionTimingRecord* timing = currentTiming(before);
  if (!timing) return 0;
  // The timing is read at the intersection behind the point; approach 1 serves a run towards its
  // Previous, approach 0 the others.
  const double mph = timing->Approaches[after == before->Previous ? 1 : 0].DesignSpeed;
  return mph <= 0.1 ? 0.0 : mph * SpeedUnitFactors[3];
}

// Seconds from the cycle start to the log's start, including the log's own shift. Folding brings
// them into one longest cycle; a value that is not finite is returned as it is.
double TTripLog::DiagramTimeOffset(const TDiagramForm& diagram, bool fold) const {
  double delta = (Header.StartTime - CycleStartTime()) * SecondsPerDay + double(Header.TimeShift);
  if (!fold || !std::isfinite(delta)) return delta;
  double factor = 0;
  // Covers the whole arterial, not just the analysed range, so the fold uses the longest adjusted
  // cycle found on it.
  for (const IntersectionLink* n = diagram.FFirstIntersection; n; n = n->Next)
    if (const IntersectionTimingRecord* t = currentTiming(n))
      factor = std::max(factor, AdjustedCycleFactor(t->AdjustedCycle));
  double longest = double(CurrentPlan().CycleLength) * (factor > 0 ? factor : 1.0);
  // Written as a negation so that a NaN length is replaced too, as well as one below 1.
  if (!(longest >= 1)) longest = 1;
  // Floor, unlike a remainder, also brings negative times into range: with a cycle of 100, -30
  // gives (-0.3 + 1) · 100 = 70, and 250 gives 50.
  return (delta / longest - std::floor(delta / longest)) * longest;
}

}  // namespace wl
