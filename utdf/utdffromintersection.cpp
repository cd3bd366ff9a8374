// One intersection of an arterial into the UTDF node of its ID: directions
// from the layout, names, legs and external nodes, distances, speeds, lane
// groups, volumes, phases with dual-ring BRP numbers and one UTDF plan per
// network timing plan.
#include "model/geogeometry.h"
#include "model/linking.h"
#include "model/lists.h"
#include "model/movementnames.h"
#include "model/offsets.h"
#include "model/rings.h"
#include "platform/numeric.h"
#include "utdf/utdfconvert.h"
#include "utdf/utdfexport.h"
#include "utdf/utdfimport.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace wl {

namespace {

// The clockwise table turns one of the eight directions by 45 degrees, so two lookups make a
// quarter turn, from N over NE to E. The mask keeps the index inside the table whatever byte comes
// in.
uint8_t cw90(uint8_t d) { return UtdfClockwiseDirection[UtdfClockwiseDirection[d & 7]]; }
uint8_t ccw90(uint8_t d) { return UtdfCounterClockwiseDirection[UtdfCounterClockwiseDirection[d & 7]]; }
uint8_t boundOfApproach(int orientation, int approach) { return uint8_t(ApproachDirectionName(orientation, approach)); }
int orientationOf(const TDiagramForm& diagram, const IntersectionLink& link) {
  return EffectiveForwardOrientation(diagram.ArterialParms(), link.Parameters().Record);
}

// The leg on which a node leaves in a bound (NextUtdfNode's leg).
uint8_t legInBound(const TUtdfIntersection& n, uint8_t bound) {
  return UtdfOppositeDirection[UtdfBoundDirection(n, UtdfOppositeBound(bound))];
}

int32_t roundToInt(double v) { return Round<int32_t>(v); }

}  // namespace

// The tables are comma-separated, so a comma inside a name would start a new field there. The
// length of the text does not change.
QString ReplaceCommas(const QString& text) {
  QString s = text;
  s.replace(u',', u';');
  return s;
}

// Looks at the intersection's plans together, not just the current one, because lane data and
// external legs are written once for all plans. An intersection without timings gives false.
bool HasLeftPhasing(const TIntersectionParameters& intersection, int approach) {
  return std::any_of(intersection.Timings.begin(), intersection.Timings.end(),
                     [approach](const IntersectionTimingRecord& t) {
                       return t.Approaches[approach & 3].LeftTurnPhasing != LTPNone;
                     });
}

double DirectionCosine(const IntersectionLink* neighbour, int direction, const IntersectionLink& intersection) {
  // The missing value is not a cosine; AssignExportDirections relies on telling it apart from the
  // range -1 to 1.
  if (!neighbour) return UtdfMissingValue;
  const IntersectionRecord& a = intersection.Parameters().Record;
  const IntersectionRecord& b = neighbour->Parameters().Record;
  const double dx = double(b.LayoutX) - a.LayoutX, dy = double(b.LayoutY) - a.LayoutY;
  const double length = std::hypot(dx, dy);
  // Two intersections on one spot have no direction between them and would divide by zero. The
  // result 0 for each direction then makes NearestDirection stay with its first candidate, N.
  if (!(length > 0) || !std::isfinite(length)) return 0;
  const UtdfUnitVector& u = UtdfDirectionVectors[direction & 7];
  return (dx * u.x + dy * u.y) / length;
}

bool NearestDirection(const IntersectionLink* neighbour, const IntersectionLink& intersection, uint8_t& direction) {
  if (!neighbour) return false;
  // The order matters: the orthogonal directions come first and win on a plain maximum, then a
  // diagonal has to beat the best so far by 0.112. With unit vectors, a neighbour 1 east and 2
  // north has 0.894 for N and 0.949 for NE and stays N; one 3 east and 4 north has 0.8 against
  // 0.99 and becomes NE. The switch comes at about 31 degrees off the axis instead of 22.5.
  static constexpr uint8_t Order[UtdfDirectionCount] = {UtdfN, UtdfS, UtdfE, UtdfW, UtdfNE, UtdfSW, UtdfSE, UtdfNW};
  double best = DirectionCosine(neighbour, Order[0], intersection);
  direction = Order[0];
  for (int i = 1; i < UtdfDirectionCount; ++i) {
    const double c = DirectionCosine(neighbour, Order[i], intersection);
    // A diagonal must be clearly nearer than an orthogonal direction.
    if (c - best > (i < 4 ? 0.0 : 0.1120453)) {
      best = c;
      direction = Order[i];
    }
  }
  return true;
}

// Fills ApproachMap: per bound the direction its traffic leaves in, then the codes of its through,
// left and right movements. Bounds with a neighbour take the direction to it, the others are
// derived from those, clashes are turned apart, and the movement codes follow last because they
// depend on the final directions.
void AssignExportDirections(TUtdfIntersection& n, TDiagramForm& diagram, IntersectionLink& link) {
  // The first call decides. External nodes copy this map and links are stored under its
  // directions, so assigning again after they exist would leave them under stale legs.
  if (n.DirectionsAssigned) return;
  auto map = n.ApproachMap;
  const IntersectionLink* neighbour[UtdfBoundCount] = {};
  TDiagramForm* crossWindow = nullptr;
  IntersectionLink* cross = nullptr;
  FindCrossingIntersection(&diagram, &link, &crossWindow, &cross);
  const int orientation = orientationOf(diagram, link);
  if (IsCompassOrientation(orientation)) {
    bool sidesDone = false;
    // Pass 0 is the next intersection in the bound of approach 0, pass 1 the previous one in the
    // bound of approach 1. A missing one is skipped and gets its direction from the other pass.
    for (int k = 0; k < 2; ++k) {
      const IntersectionLink* x = k == 0 ? link.Next : link.Previous;
      uint8_t d = 0;
      if (!NearestDirection(x, link, d)) continue;
      const uint8_t b = boundOfApproach(orientation, k);
      const uint8_t ob = UtdfOppositeBound(b);
      map[UtdfBoundIndex(b)][0] = d;
      neighbour[UtdfBoundIndex(b)] = x;
      // The opposite bound is first assumed to run straight on. If it has an intersection of its
      // own, pass 1 replaces the guess with the measured direction; at the end of an arterial the
      // guess stands.
      if (!neighbour[UtdfBoundIndex(ob)]) {
        neighbour[UtdfBoundIndex(ob)] = k == 0 ? link.Previous : link.Next;
        map[UtdfBoundIndex(ob)][0] = UtdfOppositeDirection[d];
      }
      // Without a crossing arterial nothing in the layout places the side street, so it is set at
      // right angles to the first link found. The flag stops the second link from turning it again
      // on a bent arterial.
      if (!cross && !sidesDone) {
        map[UtdfBoundIndex(UtdfRightTurnBound(b))][0] = cw90(d);
        map[UtdfBoundIndex(UtdfLeftTurnBound(b))][0] = ccw90(d);
        sidesDone = true;
      }
    }
  }
  // A crossing arterial places its own bounds. Directions are measured from this intersection's
  // position, and a bound where the crossing arterial ends keeps what the map already had.
  if (cross && crossWindow) {
    const int crossOrientation = orientationOf(*crossWindow, *cross);
    if (IsCompassOrientation(crossOrientation))
      for (int k = 0; k < 2; ++k) {
        const IntersectionLink* x = k == 0 ? cross->Next : cross->Previous;
        uint8_t d = 0;
        if (!NearestDirection(x, link, d)) continue;
        const uint8_t b = boundOfApproach(crossOrientation, k);
        map[UtdfBoundIndex(b)][0] = d;
        neighbour[UtdfBoundIndex(b)] = x;
      }
  }
  // Two bounds in one direction: the one whose neighbour lies farther off
  // it turns aside. A few passes settle any layout; the last state stands.
  for (int pass = 0; pass < 4 * UtdfBoundCount; ++pass) {
    // Pairs each bound with the one its right turn leads into. A turn can create a new clash with
    // the next bound, so passes repeat until one changes nothing, and the pass limit ends layouts
    // that keep moving.
    bool changed = false;
    for (uint8_t nb : UtdfBounds) {
      const uint8_t rb = UtdfRightTurnBound(nb);
      if (map[UtdfBoundIndex(nb)][0] != map[UtdfBoundIndex(rb)][0]) continue;
      const double e = DirectionCosine(neighbour[UtdfBoundIndex(nb)], map[UtdfBoundIndex(nb)][0], link);
      const double g = DirectionCosine(neighbour[UtdfBoundIndex(rb)], map[UtdfBoundIndex(rb)][0], link);
      // A real cosine is at least -1, so -2 parts it from the missing value. When neither bound
      // has a neighbour there is nothing to compare and the pair is left alone.
      if (!(e > -2 || g > -2)) continue;
      if (e >= g || !neighbour[UtdfBoundIndex(nb)])
        map[UtdfBoundIndex(rb)][0] = UtdfClockwiseDirection[map[UtdfBoundIndex(rb)][0] & 7];
      else
        map[UtdfBoundIndex(nb)][0] = UtdfCounterClockwiseDirection[map[UtdfBoundIndex(rb)][0] & 7];
      changed = true;
    }
    if (!changed) break;
  }
  // With directions final, finds out whether going on along the street is a bend, since a bent
  // through movement must be filed as a turn.
  for (uint8_t nb : UtdfBounds) {
    auto& e = map[UtdfBoundIndex(nb)];
    const UtdfUnitVector& right = UtdfDirectionVectors[cw90(e[0])];
    const UtdfUnitVector& opposite = UtdfDirectionVectors[map[UtdfBoundIndex(UtdfOppositeBound(nb))][0] & 7];
    // Tells on which side of this bound's exit the opposite bound leaves. For an exit N the right
    // is E: an opposite exit S gives 0, a straight street; an opposite exit E gives 1, so traffic
    // enters heading W and its through movement is a right turn, which pushes the real right turn
    // to R2. Steps of 45 degrees give 0, 0.707 or 1 in size, so 0.2 parts them clearly.
    const double l = right.x * opposite.x + right.y * opposite.y;
    if (l > 0.2)
      e = {e[0], UtdfR, UtdfL, UtdfR2};
    else if (l < -0.2)
      e = {e[0], UtdfL, UtdfL2, UtdfR};
    else
      e = {e[0], UtdfT, UtdfL, UtdfR};
  }
  n.ApproachMap = map;
  n.DirectionsAssigned = true;
}

// Ends a leg without a neighbour in an external node with a new ID and links the two nodes both
// ways. The new node starts at the intersection's own position; ShiftExternalNode moves it outward
// later.
void AddExternalNode(TUtdfExchange& x, TUtdfIntersection& n, uint8_t b) {
  const uint8_t leg = legInBound(n, b);
  // A leg that already leads to a node of the exchange is kept, so repeated calls do not stack
  // external nodes on one leg.
  if (x.FindUtdfNode(n.Layout.Links[leg].NeighbourId, false)) return;
  // The highest ID in use decides; only IDs beyond 8999 need them all, in
  // order (a grid's edge adds many external nodes: each would sort them all).
  int32_t M = 0;
  // Both the document's intersections and the exchange's nodes are searched, as either may hold
  // IDs the other lacks.
  ForEachIntersection([&M](TDiagramForm*, IntersectionLink* i) { M = std::max(M, i->Parameters().Record.IDNumber); });
  for (const auto& node : x.UtdfNodeList) M = std::max(M, node->NodeId);
  int32_t id = 700;
  if (M > 0) {
    // If the highest ID is an external node's, numbering simply goes on from it; otherwise
    // external IDs start 700 above. With 42 as the highest intersection the first external node
    // gets 742 and the next 743.
    const TUtdfIntersection* top = x.FindUtdfNode(M, false);
    if (top && top->Layout.NodeType == 1 && M < 9999) {
      id = M + 1;
    } else if (M > 8999) {
      std::vector<int32_t> ids;
      ForEachIntersection(
          [&ids](TDiagramForm*, IntersectionLink* i) { ids.push_back(i->Parameters().Record.IDNumber); });
      for (const auto& node : x.UtdfNodeList) ids.push_back(node->NodeId);
      // IDs of zero or less mean unnumbered and must not open a gap. The list cannot end up empty,
      // because M above zero came from these same two sources.
      std::erase_if(ids, [](int32_t n) { return n <= 0; });
      std::sort(ids.begin(), ids.end());
      ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
      // Looks for the widest gap between used IDs, the first of equal ones. For 1, 2, 10 and 9500
      // it lies after 10, so the new ID is 11. With no gap at all and room below, the ID goes two
      // under the smallest: a run from 9000 upwards gives 8998.
      int32_t gapStart = 0, gap = 0;
      for (size_t i = 1; i < ids.size(); ++i)
        if (ids[i] - ids[i - 1] > gap) {
          gap = ids[i] - ids[i - 1];
          gapStart = ids[i - 1];
        }
      if (gap < 2 && gap < ids.front() && ids.front() > 2)
        id = ids.front() - 2;
      else
        id = gapStart + 1;
    } else {
      id = M + 700;
    }
  }
  // The second argument true creates the node, where the lookups above pass false and only search.
  TUtdfIntersection* e = x.FindUtdfNode(id, true);
  if (!e || e == &n) return;
  e->Layout.NodeType = 1;
  e->Layout.IntName = QStringLiteral("External #%1").arg(id);
  // The two links point at each other over opposite legs: if the intersection reaches the node on
  // leg N, the node reaches back on leg S. ShiftExternalNode finds its way home over that back
  // link.
  n.Layout.Links[leg].NeighbourId = id;
  e->Layout.Links[UtdfOppositeDirection[leg]].NeighbourId = n.NodeId;
  e->Layout.Links[UtdfOppositeDirection[leg]].Name = n.Layout.Links[leg].Name;
  // The external node shares the intersection's directions, so one bound means the same heading at
  // both ends of the link.
  e->ApproachMap = n.ApproachMap;
  e->Layout.X = n.Layout.X;
  e->Layout.Y = n.Layout.Y;
  e->ShiftDirection = b;
  e->ExternalDirection = b;
  e->AddedFor = n.NodeId;
  n.ExternalDirection = b;
}

// Moves an external node off the intersection it was created on, in the bound kept in
// ShiftDirection. It needs UtdfAverageLinkLength to be known, which is why AddExternalNode leaves
// the move pending.
void ShiftExternalNode(TUtdfExchange& x, TUtdfIntersection& e) {
  const uint8_t b = e.ShiftDirection;
  if (e.Layout.NodeType != 1 || b < UtdfNB || b > UtdfWB) return;
  // The neighbour is the node its one leg leads back to.
  const TUtdfIntersection* neighbour = nullptr;
  for (const TUtdfLinkData& link : e.Layout.Links)
    if (link.NeighbourId != 0 && (neighbour = x.FindUtdfNode(link.NeighbourId, false))) break;
  if (neighbour) {
    // The step is 0.7 of the average link but at least 100, so that nodes of a dense network stay
    // apart: an average of 1000 gives 700, one of 120 would give 84 and is raised to 100. It
    // starts from the neighbour's position, not from the node's own.
    const double step = std::max(0.7 * x.UtdfAverageLinkLength, 100.0);
    const UtdfUnitVector& u = UtdfDirectionVectors[UtdfBoundDirection(e, b)];
    e.Layout.X = float(neighbour->Layout.X + step * u.x);
    e.Layout.Y = float(neighbour->Layout.Y + step * u.y);
  }
  // Clearing the bound marks the move as done. It is cleared too when no neighbour was found and
  // the node stayed where it was.
  e.ShiftDirection = 0;
}

QString UtdfPlanName(int plan) {
  // The names of all plans are built even though one is returned, because a name depends on the
  // plans after it.
  const TNetworkTimingPlanRecordArray& plans = NetworkTimingPlans();
  QStringList names;
  for (const NetworkTimingPlanRecord& p : plans) {
    QString s = ReplaceCommas(p.Name.toQString()).right(10);
    if (s.isEmpty()) s = QStringLiteral("DEFAULT");
    names << s;
  }
  // A name is compared with the later ones, ignoring case, and the earlier plan gives way: of two
  // plans called AM the first becomes AMA and the second stays AM.
  for (qsizetype i = 0; i < names.size(); ++i)
    for (int guard = 0; guard < 1000; ++guard) {
      bool clash = false;
      for (qsizetype j = i + 1; j < names.size() && !clash; ++j)
        clash = names[i].compare(names[j], Qt::CaseInsensitive) == 0;
      if (!clash) break;
      // A name already ten characters long cannot grow, so its last character moves up by one
      // instead: MORNING PK becomes MORNING PL.
      if (names[i].size() == 10)
        names[i][9] = QChar(names[i][9].unicode() + 1);
      else
        names[i] += u'A';
    }
  // An index outside the plan list gives an empty string.
  return plan >= 0 && plan < names.size() ? names[plan] : QString();
}

namespace {

// Both numbers count from 1, and 0 means not placed. Barrier 1 is the artery's part of the ring,
// barrier 2 the cross street's.
struct RingPosition {
  int Barrier = 0;
  int Position = 0;
};

// Where approach a's movement stands in a ring of artery part and cross part.
bool positionInRing(const SequenceOfMovements& artery, const SequenceOfMovements& crossStreet, int a, int movement,
                    RingPosition& out) {
  // Positions restart at 1 in the cross street's part, and fillers take no position. A left ahead
  // of its through on the artery gives barrier 1, position 1 for the left and position 2 for the
  // through.
  const SequenceOfMovements* parts[2] = {&artery, &crossStreet};
  for (int part = 0; part < 2; ++part) {
    int position = 0;
    for (const MovementSequenceElement& e : *parts[part]) {
      if (e.Kind == MSFiller) continue;
      ++position;
      if (e.Approach == a && e.Movement == movement) {
        out = {part + 1, position};
        return true;
      }
    }
  }
  return false;
}

// Whether some plan gives approach a's street a pedestrian phase.
bool pedestrianPhase(const TIntersectionParameters& ip, int a) {
  // The pedestrian phase of a street is kept on one of its two approaches; PedestrianPhaseApproach
  // leads from either to that one.
  return std::any_of(ip.Timings.begin(), ip.Timings.end(), [a](const IntersectionTimingRecord& t) {
    return t.Approaches[PedestrianPhaseApproach[a & 3]].PedestrianPhasing != PPNone;
  });
}

// The result is 0 for a movement without a phase, and callers test for that before they use it as
// an index or a phase byte.
int phaseOf(const IntersectionRecord& r, int a, int movement) {
  return r.Approaches[a & 3].Movements[movement & 3].PhaseNumber;
}

// Whether the node's counting intervals average to the intersection's
// volumes of the current plan.
bool countsAverageToVolumes(const TUtdfExchange& x, const TUtdfIntersection& n, const IntersectionRecord& r,
                            const IntersectionTimingRecord& t, int orientation) {
  // Intervals without a single vehicle do not count towards the time observed, so blank rows do
  // not pull the average down.
  int64_t counted = 0;
  for (const TUtdfVolumeCount& c : n.VolumeCounts) {
    int64_t any = 0;
    for (const auto& row : c.Counts)
      for (int32_t value : row) any += value;
    if (any > 0) ++counted;
  }
  const int64_t divisor = counted * int64_t(x.UtdfCountMinutes);
  for (uint8_t b : UtdfBounds) {
    const int a = UtdfApproachOfBound(orientation, b);
    // A bound that belongs to no approach cannot be compared, so the answer is no and the caller
    // drops the intervals.
    if (a < 0) return false;
    const uint8_t d = UtdfOppositeDirection[UtdfBoundDirection(n, UtdfOppositeBound(b))];
    for (int k = 0; k < LaneGroupCount; ++k) {
      const int m = UtdfBoundMovement(n, b, k + 1);
      int64_t sum = 0;
      for (const TUtdfVolumeCount& c : n.VolumeCounts) sum += c.Counts[m][d];
      // Scales the sum to an hour: four intervals of 15 minutes with 50, 60, 40 and 50 vehicles
      // sum to 200 over 60 minutes, which is 200 an hour. Without counted time the average is 0,
      // and only zero volumes match it.
      const int64_t average = divisor > 0 ? UtdfMulDivRound(sum, 60, divisor) : 0;
      if (average != t.Approaches[a].Volumes[k].Volume) return false;
    }
  }
  (void)r;
  return true;
}

}  // namespace

// Writes the intersection in dependent steps: type and names, distances, position and ID, external
// legs, neighbours, controller, phases, then lane groups and timing plans. AssignExportDirections
// has to come first, since links and lane groups are filed under the directions it chose.
void FillFromIntersection(TUtdfExchange& x, TUtdfIntersection& n, TDiagramForm& diagram, IntersectionLink& link) {
  n.FreeRingPhaseLists();
  n.ForgetDerivedLaneData();
  TIntersectionParameters& ip = link.Parameters();
  IntersectionRecord& r = ip.Record;
  TDiagramForm* crossWindow = nullptr;
  IntersectionLink* cross = nullptr;
  FindCrossingIntersection(&diagram, &link, &crossWindow, &cross);
  n.Layout.NodeType = 0;
  n.WasIntersection = true;
  n.AddedFor = 0;
  const int orientation = orientationOf(diagram, link);
  // Without a compass orientation approaches have no bounds, so nothing below could be filed and
  // the node keeps just its type.
  if (!IsCompassOrientation(orientation)) return;
  const uint8_t b0 = boundOfApproach(orientation, 0), b1 = boundOfApproach(orientation, 1);
  const uint8_t b2 = boundOfApproach(orientation, 2), b3 = boundOfApproach(orientation, 3);

  const QString name = ReplaceCommas(r.Name.toQString());
  n.Layout.IntName = name;
  n.Layout.Links[UtdfBoundDirection(n, b2)].Name = name;
  n.Layout.Links[UtdfBoundDirection(n, b3)].Name = name;
  if (cross) {
    // The crossing arterial's record carries the name its diagram gives this spot, which serves as
    // the second street. In this case the artery's own links get no name here.
    n.Layout.IntName = name + QStringLiteral(" & ") + ReplaceCommas(cross->Parameters().Record.Name.toQString());
  } else {
    const QString caption = ReplaceCommas(diagram.Caption);
    n.Layout.Links[UtdfBoundDirection(n, b0)].Name = caption;
    n.Layout.Links[UtdfBoundDirection(n, b1)].Name = caption;
    n.Layout.IntName = name + QStringLiteral(" & ") + caption;
  }

  // Distances of the links arriving from each side, unless a bend or another
  // node of the files lies between.
  auto arrivingDistance = [&](uint8_t bound, double distance) {
    uint8_t back = UtdfOppositeBound(bound);
    const TUtdfIntersection* between = x.NextUtdfNode(&n, back);
    // The arterial's distance runs from intersection to intersection. With a bend or other
    // non-intersection node next in line it would be too long for the link, so the distance
    // already there stays.
    if (!between || between->Layout.NodeType == 0) n.Layout.Links[UtdfBoundDirection(n, bound)].Distance = float(distance);
  };
  auto streetDistances = [&](const IntersectionLink& at, int atOrientation) {
    const uint8_t forward = boundOfApproach(atOrientation, 0), reverse = boundOfApproach(atOrientation, 1);
    // An intersection's Distance is measured from its previous one. The forward link therefore
    // takes this record's value and the reverse link the next record's. Distances are filed under
    // the heading of the arriving traffic, whereas neighbour IDs are filed under the leg they lie
    // on.
    if (at.Previous) arrivingDistance(forward, at.Parameters().Record.Distance);
    if (at.Next) arrivingDistance(reverse, at.Next->Parameters().Record.Distance);
  };
  streetDistances(link, orientation);
  if (cross && crossWindow && IsCompassOrientation(orientationOf(*crossWindow, *cross)))
    streetDistances(*cross, orientationOf(*crossWindow, *cross));

  n.Layout.X = r.LayoutX;
  n.Layout.Y = r.LayoutY;
  if (AverageIntersectionPosition(&link)) {
    // The averaged position is in radians and the layout table takes degrees.
    n.Layout.Latitude = link.AverageLatitude * 180.0 / M_PI;
    n.Layout.Longitude = link.AverageLongitude * 180.0 / M_PI;
  } else {
    n.Layout.Latitude = n.Layout.Longitude = 0;
  }
  // Set before any external node is added, because AddExternalNode copies this ID into the back
  // link, and the position above as the new node's start.
  n.NodeId = r.IDNumber;

  NeighbourTable neighbours;
  CollectNeighbourIntersections(&diagram, &link, neighbours);
  auto hasNeighbour = [&neighbours](uint8_t b) { return neighbours[UtdfBoundIndex(b)].Node != nullptr; };
  // The artery's two ends get an external node in either case; a side street has to show traffic
  // first.
  for (uint8_t b : {b0, b1})
    if (!hasNeighbour(b)) AddExternalNode(x, n, b);
  const int plan = CurrentPlanIndex();
  const IntersectionTimingRecord* current = ip.Timing(plan);
  if (!cross && current)
    for (int a : {2, 3}) {
      const int o = OppositeApproach[a];
      const uint8_t bo = boundOfApproach(orientation, o);
      if (hasNeighbour(bo)) continue;
      // The leg counts as used when approach a arrives on it with volume or lanes, when the
      // opposite approach goes through onto it, or when a left turn feeds it.
      bool traffic = false;
      for (int k = 0; k < LaneGroupCount; ++k)
        traffic = traffic || current->Approaches[a].Volumes[k].Volume > 0 || r.Approaches[a].LaneGroups[k].Lanes > 0;
      traffic = traffic || current->Approaches[o].Volumes[LGThrough].Volume > 0 ||
                r.Approaches[o].LaneGroups[LGThrough].Lanes > 0 || HasLeftPhasing(ip, TurnFeedApproach[o]) ||
                r.Approaches[TurnFeedApproach[o]].PermittedLeft;
      if (traffic) AddExternalNode(x, n, bo);
    }

  const CurveHandles handles = GetCurveHandles(r);
  for (int k = 0; k < 2; ++k) {
    const IntersectionLink* other = k == 0 ? link.Next : link.Previous;
    const uint8_t b = k == 0 ? b0 : b1;
    if (other) {
      uint8_t walk = b;
      double distance = 0;
      bool walked = false;
      // Follows the nodes already in the exchange. If they lead to the right intersection, perhaps
      // over bends, the leg is kept; overwriting it would cut those bends out.
      const TUtdfIntersection* reached = x.NextSignalizedUtdfNode(&n, walk, distance, walked);
      const int32_t id = other->Parameters().Record.IDNumber;
      if (!reached || reached->NodeId != id) n.Layout.Links[UtdfBoundDirection(n, b)].NeighbourId = id;
    }
    TUtdfLinkData& curve = n.Layout.Links[UtdfBoundDirection(n, k == 0 ? b1 : b0)];
    const float hx = k == 0 ? handles.NextX : handles.PreviousX;
    const float hy = k == 0 ? handles.NextY : handles.PreviousY;
    // Handles are relative to the intersection and a zero means none, so a set one is moved to
    // layout coordinates: 50 at an intersection with X 1000 becomes 1050. Like distances, the
    // curve belongs to the traffic arriving from that neighbour.
    curve.CurvePtX = hx == 0 ? UtdfMissingValue : float(hx + r.LayoutX);
    curve.CurvePtY = hy == 0 ? UtdfMissingValue : float(hy + r.LayoutY);
  }

  // The smallest ID of the intersections that share its timings.
  int32_t controller = r.IDNumber;
  int guard = 0;
  // The linked intersections form a closed ring, walked until it returns here; the guard ends a
  // ring that does not close on this one. IDs 12, 7 and 30 share controller 7.
  for (IntersectionLink* m = link.LinkedNode[LKAllTimings]; m && m != &link && guard < 100000;
       m = m->LinkedNode[LKAllTimings], ++guard) {
    const int32_t id = m->Parameters().Record.IDNumber;
    if (id > 0) controller = std::min(controller, id);
  }
  n.ControllerId = controller;

  // The highest phase number over all plans sizes the list, so a phase used in just one plan still
  // has its row.
  int phaseCount = 0;
  for (const IntersectionTimingRecord& t : ip.Timings)
    for (int a = 0; a < ApproachCount; ++a)
      for (const MovementSequenceElement& e : BuildApproachMovementSequence(diagram.ArterialParms(), r, t, a))
        if (e.Kind != MSFiller) phaseCount = std::max(phaseCount, phaseOf(r, e.Approach, e.Movement));
  // Phase numbers are stored in single bytes, hence the limit of 255.
  n.Phases.resize(size_t(std::clamp(phaseCount, 4, 255)));
  // Positions from an earlier fill would otherwise make a phase look placed already when the
  // second ring is searched.
  for (TUtdfPhaseData& ph : n.Phases) ph.BRP = {};

  // Volumes, lane groups and timing plans all start from the current plan, so without one the node
  // ends here.
  if (!current) return;
  const ArterialParmRecord& artery = diagram.ArterialParms();
  const int arteryRing = PickRingOneApproach(r, *current, 0), crossRing = PickRingOneApproach(r, *current, 2);
  // The first index is the ring, the second the barrier: ring 1 runs the chosen artery approach
  // and then the chosen cross street approach, ring 2 their opposites. positionInRing turns this
  // into barrier and position.
  const SequenceOfMovements ring[2][2] = {
      {BuildApproachMovementSequence(artery, r, *current, arteryRing),
       BuildApproachMovementSequence(artery, r, *current, crossRing)},
      {BuildApproachMovementSequence(artery, r, *current, OppositeApproach[arteryRing]),
       BuildApproachMovementSequence(artery, r, *current, OppositeApproach[crossRing])}};

  // Counting intervals that no longer give the intersection's volumes go.
  if (n.VolumeCounts.size() > 1 && !countsAverageToVolumes(x, n, r, *current, orientation)) n.VolumeCounts.clear();
  // Several intervals that still average to the volumes are kept as read. A single one or none is
  // replaced by one interval holding the current volumes.
  const bool writeCounts = n.VolumeCounts.size() <= 1;
  if (writeCounts) {
    if (n.VolumeCounts.empty()) n.VolumeCounts.emplace_back();
    TUtdfVolumeCount& interval = n.VolumeCounts.front();
    interval = TUtdfVolumeCount{};
    interval.TimeStamp = (std::floor(x.UtdfVolumeFrom) + std::floor(x.UtdfVolumeTo)) / 2.0;
    // The whole part of a stamp is the day and the fraction the time, with 1440 minutes to a day.
    auto minutes = [](double stamp) { return (stamp - std::floor(stamp)) * 1440.0; };
    const double from = minutes(x.UtdfVolumeFrom), to = minutes(x.UtdfVolumeTo);
    // A period of up to an hour is named by its start, a longer one by its middle: 7:00 to 9:00 is
    // 420 to 540 minutes, middle 480, written as 800.
    const double chosen = Round(to - from) <= 60 ? from : (from + to) / 2.0;
    const int whole = Round<int>(chosen);
    interval.TimeOfDay = whole / 60 * 100 + whole % 60;
    // The volumes written are hourly. This must follow the check above, which still divides by the
    // interval length of the counts as read.
    x.UtdfCountMinutes = 60;
  }

  for (int a = 0; a < ApproachCount; ++a) {
    const uint8_t nb = boundOfApproach(orientation, a);
    // The heading of the arriving traffic: it comes from where the opposite bound leaves to. On a
    // bent street this differs from the direction in which the bound itself goes on.
    const uint8_t d = UtdfOppositeDirection[UtdfBoundDirection(n, UtdfOppositeBound(nb))];
    const bool leg = n.Layout.Links[UtdfOppositeDirection[d]].NeighbourId != 0;
    const int pattern = LeftTurnPhasingPattern(*current, a);
    ApproachRecord& ar = r.Approaches[a];
    const ApproachTimingRecord& at = current->Approaches[a];
    // The codes come from the approach map, so on a bend the through lane group may be filed as a
    // right or left turn.
    const int T = UtdfBoundMovement(n, nb, 1), L = UtdfBoundMovement(n, nb, 2), R = UtdfBoundMovement(n, nb, 3);
    const bool throughPresent = ClassifyMovement(artery, r, *current, MVThrough, a) != MDAbsent;
    const bool throughLanes = ar.LaneGroups[LGThrough].Lanes > 0;
    // Uses the first empty slot; with none free the phase is dropped.
    auto firstFree = [](UtdfPhaseBytes& bytes, int p) {
      for (uint8_t& slot : bytes)
        if (slot == 0) {
          slot = uint8_t(std::clamp(p, 0, 255));
          return;
        }
    };
    TUtdfLaneData& gL = n.LaneGroups[L][d];
    TUtdfLaneData& gR = n.LaneGroups[R][d];
    TUtdfLaneData& gT = n.LaneGroups[T][d];
    gL.PermPhase = {};
    // A permitted left runs during its own through phase. An approach without a through, as at the
    // stem of a T, takes the opposite through instead.
    if (ar.PermittedLeft && leg)
      firstFree(gL.PermPhase, throughLanes && throughPresent ? phaseOf(r, a, MVThrough)
                                                              : phaseOf(r, OppositeApproach[a], MVThrough));
    gR.PermPhase = {};
    if (ar.RightTurnOnRed && leg) {
      // A right turn on red goes with the own through, else with the through of the feeding
      // approach, and last with the own left.
      int p = throughLanes && throughPresent ? phaseOf(r, a, MVThrough) : phaseOf(r, TurnFeedApproach[a], MVThrough);
      if (p == 0) p = phaseOf(r, a, MVLeft);
      firstFree(gR.PermPhase, p);
    }

    // Lane groups hold one set of phases for all plans, so a left phase that appears in any one
    // plan counts.
    bool leftType = false, leadLag = false;
    for (const IntersectionTimingRecord& t : ip.Timings) {
      leftType = leftType || t.Approaches[a].LeftTurnPhasing != LTPNone;
      leadLag = leadLag || t.Approaches[a].LeftTurnPhasing == LTPLeadLag;
    }
    gT.Phase = {};
    gL.Phase = {};
    for (int movement : {int(MVThrough), int(MVLeft), int(MVLagLeft), int(MVPedestrian)}) {
      if (movement == MVPedestrian && a != PedestrianPhaseApproach[a]) continue;
      const PhaseMovementRecord& block = ar.Movements[movement];
      const int p = block.PhaseNumber;
      if (leg) {
        TUtdfLaneData* g = movement == MVThrough ? &gT : (movement == MVPedestrian ? nullptr : &gL);
        if (movement == MVThrough || (movement == MVLeft && leftType)) g->Phase[0] = uint8_t(std::clamp(p, 0, 255));
        // The lagging part of a lead-lag left takes the second slot, next to the leading part:
        // phases 1 and 5 give 1 and 5 in one list.
        if (movement == MVLagLeft && leadLag) g->Phase[1] = uint8_t(std::clamp(p, 0, 255));
        // Detector phases already present are kept; only an empty list follows the signal phases.
        if (g && g->DetectPhase[0] == 0) g->DetectPhase = g->Phase;
      }
      // A movement without a phase of its own gives its phase nothing.
      const bool present = movement == MVThrough || (movement == MVLeft && leftType) ||
                           (movement == MVLagLeft && leadLag) ||
                           (movement == MVPedestrian && pedestrianPhase(ip, a));
      if (!present || p < 1 || p > int(n.Phases.size())) continue;
      TUtdfPhaseData& ph = n.Phases[size_t(p - 1)];
      ph.Walk = block.Walk;
      ph.DontWalk = block.FlashingDontWalk;
      ph.Yellow = block.Yellow;
      ph.AllRed = block.AllRed;
      ph.MinSplit = block.MinimumSplit;
      // The minimum split includes the clearance: 10 seconds with 3.5 yellow and 1.5 all red
      // leaves 5 of green. A split shorter than its clearance gives 0.
      ph.MinGreen = std::max(0.0f, block.MinimumSplit - block.Yellow - block.AllRed);
      for (int ringIndex = 0; ringIndex < 2; ++ringIndex) {
        // A phase placed through ring 1 keeps that place, so a number used by both approaches is
        // not moved to ring 2.
        if (ringIndex == 1 && ph.exists()) break;
        RingPosition at{};
        if (!positionInRing(ring[ringIndex][0], ring[ringIndex][1], a, movement, at)) continue;
        int ringNumber = ringIndex + 1;
        const int o = OppositeApproach[a];
        // Under these two patterns a phase number shared with the opposite approach is one phase,
        // not two, and is recorded in ring 1 even if this movement was found in ring 2.
        if ((pattern == 1 || pattern == 2) &&
            ((movement == MVThrough && p == phaseOf(r, o, MVThrough)) ||
             ((movement == MVLeft || movement == MVLagLeft) &&
              (p == phaseOf(r, o, MVLeft) || p == phaseOf(r, o, MVLagLeft)))))
          ringNumber = 1;
        ph.BRP = {uint8_t(at.Barrier), uint8_t(ringNumber), uint8_t(std::clamp(at.Position, 0, 255)), 0};
        break;
      }
    }

    if (leg) {
      const int movements[LaneGroupCount] = {T, L, R};
      for (int k = 0; k < LaneGroupCount; ++k) {
        TUtdfLaneData& g = n.LaneGroups[movements[k]][d];
        const MovementVolumeRecord& v = at.Volumes[k];
        const LaneGroupRecord& lg = ar.LaneGroups[k];
        if (writeCounts) n.VolumeCounts.front().Counts[movements[k]][d] = v.Volume;
        // An approach whose through is absent writes no lanes and no volume for its turns either.
        g.Volume = throughPresent ? v.Volume : 0;
        g.Lanes = throughPresent ? lg.Lanes : 0;
        g.Peds = v.ConflictingPedestrians;
        g.IdealFlow = lg.IdealSaturationFlow;
        g.Width = lg.LaneWidth;
        n.Layout.Links[d].Grade = lg.Grade;
        // Growth is a percentage: a multiplier of 1.05 becomes 105.
        g.Growth = roundToInt(double(v.VolumeMultiplier) * 100.0);
        g.PHF = v.PeakHourFactor;
        g.HeavyVehicles = roundToInt(v.HeavyVehicles);
        g.BusStops = roundToInt(v.BusesStopping);
        // Zero manoeuvres is a real value where parking exists, so no parking needs -1.
        g.Parking = lg.Parking ? roundToInt(v.ParkingManoeuvres) : -1;
        g.CBD = lg.CentralBusinessDistrict;
        n.Layout.CBD = lg.CentralBusinessDistrict;
      }
    }
    // Speed belongs to the link and is taken where the traffic comes from: the previous
    // intersection for approach 0, the next for approach 1. Side streets, and ends of the
    // arterial, use this intersection's own value.
    const IntersectionLink* upstream = a == 0 ? link.Previous : (a == 1 ? link.Next : nullptr);
    const IntersectionTimingRecord* upstreamTiming = upstream ? upstream->Parameters().Timing(plan) : nullptr;
    n.Layout.Links[d].Speed = upstreamTiming ? upstreamTiming->Approaches[a].DesignSpeed : at.DesignSpeed;
    // Two bits, 1 for a shared left and 2 for a shared right, so 3 means both.
    gT.Shared = (ar.LaneGroups[LGLeft].SharedWithThrough ? 1 : 0) + (ar.LaneGroups[LGRight].SharedWithThrough ? 2 : 0);
  }
  // Comes last, as it reads the node and controller IDs and writes times into the phase list sized
  // above.
  FillTimingPlansFromIntersection(n, diagram, link);
}

namespace {

bool offsetReferencesArtery(const TIntersectionParameters& ip) {
  const IntersectionRecord& r = ip.Record;
  if (r.OffsetReferencesCrossStreet) return false;
  const int point = r.OffsetReferencePoint;
  if (point == 1 || point == 4 || point == 7) return true;
  for (const IntersectionTimingRecord& t : ip.Timings) {
    const int p0 = t.Approaches[0].LeftTurnPhasing, p1 = t.Approaches[1].LeftTurnPhasing;
    // A lead-lag left counts both as leading and as lagging.
    auto leads = [](int p) { return p == LTPLead || p == LTPLeadLag; };
    auto lags = [](int p) { return p == LTPLag || p == LTPLeadLag; };
    if (point == 0 && leads(p0) && leads(p1)) return true;
    if ((point == 3 || point == 6) && lags(p0) && lags(p1)) return true;
  }
  return false;
}

bool referencesArterialPhase(const TUtdfIntersection& n, const TIntersectionParameters& ip) {
  const IntersectionRecord& r = ip.Record;
  for (size_t i = 0; i < n.TimingPlans.size() && i < ip.Timings.size(); ++i) {
    // These are the reference phases the node still holds from before;
    // FillTimingPlansFromIntersection consults them first and overwrites them afterwards.
    const UtdfPhaseBytes& ref = n.TimingPlans[i].Ref;
    for (int a : {0, 1}) {
      if (PhaseListed(phaseOf(r, a, MVThrough), ref)) return true;
      if (ip.Timings[i].Approaches[a].LeftTurnPhasing != LTPNone && PhaseListed(phaseOf(r, a, MVLeft), ref))
        return true;
    }
  }
  return false;
}

void reduceBelow(float& v, double cycle) {
  if (!(cycle > 0)) return;
  // fmod keeps the sign, so a negative time needs one cycle added: with a cycle of 90, 95 becomes
  // 5 and -5 becomes 85. Without a cycle the value stays as it is.
  double x = std::fmod(double(v), cycle);
  if (x < 0) x += cycle;
  v = float(x);
}

}  // namespace

void FillTimingPlansFromIntersection(TUtdfIntersection& n, TDiagramForm& diagram, IntersectionLink& link) {
  TIntersectionParameters& ip = link.Parameters();
  IntersectionRecord& r = ip.Record;
  const ArterialParmRecord& artery = diagram.ArterialParms();
  TDiagramForm* crossWindow = nullptr;
  IntersectionLink* cross = nullptr;
  FindCrossingIntersection(&diagram, &link, &crossWindow, &cross);
  const int current = CurrentPlanIndex();

  // Settles whether the offset refers to this arterial or to the crossing one. Where two arterials
  // meet, just the one it refers to writes offset and reference phases, so the other's fill does
  // not overwrite them.
  bool streetIsArtery = !r.OffsetReferencesCrossStreet;
  if (cross) {
    const TIntersectionParameters& cp = cross->Parameters();
    // Equal points with opposite flags mean that both diagrams name the same street, so their
    // statement is taken. Otherwise clues follow from strong to weak: signal pattern, old
    // reference phases, then the ring choice.
    if (cp.Record.OffsetReferencePoint == r.OffsetReferencePoint &&
        cp.Record.OffsetReferencesCrossStreet != r.OffsetReferencesCrossStreet) {
      streetIsArtery = !r.OffsetReferencesCrossStreet;
    } else if (offsetReferencesArtery(ip)) {
      streetIsArtery = true;
    } else if (offsetReferencesArtery(cp)) {
      streetIsArtery = false;
    } else if (referencesArterialPhase(n, ip)) {
      streetIsArtery = true;
    } else if (referencesArterialPhase(n, cp)) {
      streetIsArtery = false;
    } else {
      int first = 0, second = 0;
      if (const IntersectionTimingRecord* t = ip.Timing(current)) PickRingOneApproaches(r, *t, first, second);
      streetIsArtery = first < 2;
    }
  }

  const TNetworkTimingPlanRecordArray& plans = NetworkTimingPlans();
  // The list grows but does not shrink, so plans beyond the network's count stay in it.
  if (n.TimingPlans.size() < plans.size()) n.TimingPlans.resize(plans.size());
  for (size_t i = 0; i < plans.size() && i < ip.Timings.size(); ++i) {
    const IntersectionTimingRecord& t = ip.Timings[i];
    TUtdfTimingPlan& e = n.TimingPlans[i];
    const double C = plans[i].CycleLength;
    // The intersection may run a fraction or multiple of the network cycle: a factor of one half
    // on 120 seconds gives 60. Percentages below are turned into seconds with this cycle.
    const double w = AdjustedCycleFactor(t.AdjustedCycle) * C;
    e.PlanID = UtdfPlanName(int(i));
    // One controller runs the intersections of an All Timings ring: its plans
    // (those of the smallest ID) name the others, whose own plans then name
    // it first and are not written, so that the files read back link them.
    e.NodeIds = {};
    const bool runByAnother = n.ControllerId > 0 && n.ControllerId != n.NodeId;
    e.NodeIds[0] = runByAnother ? n.ControllerId : n.NodeId;
    int k = 1;
    for (IntersectionLink* m = &link; m && k < 8 && !runByAnother;) {
      const int32_t id = m->Parameters().Record.IDNumber;
      // Unnumbered and repeated IDs are skipped and eight slots are the limit. For a ring of 7, 12
      // and 30 the plan of 7 lists all three, while 12 and 30 list just 7.
      if (id > 0 && std::find(e.NodeIds.begin(), e.NodeIds.begin() + k, id) == e.NodeIds.begin() + k)
        e.NodeIds[size_t(k++)] = id;
      m = m->LinkedNode[LKAllTimings];
      if (m == &link) break;
    }
    // The intersection's own cycle: ring totals that do not add up to it
    // (a movement on two phases, splits left at their minimum) must not
    // change the cycle the controller runs.
    e.CL = float(w);
    e.CycleComputed = false;
    e.LD = {};
    for (int a = 0; a < ApproachCount; ++a) {
      const int o = OppositeApproach[a];
      // The pair in question is the opposite left and this approach's through, which conflict. The
      // entry is whichever goes first: the left's phase when it leads, the through's when the left
      // lags.
      const int type = t.Approaches[o].LeftTurnPhasing;
      if (type == LTPLead || type == LTPLeadLag) e.LD[size_t(a)] = uint8_t(phaseOf(r, o, MVLeft));
      else if (type == LTPLag) e.LD[size_t(a)] = uint8_t(phaseOf(r, a, MVThrough));
    }
    // A leading and lagging left also lags: the through it follows leads.
    // The bytes are a set, so a free one carries it; without one the reader
    // sees a leading left.
    for (int a = 0; a < ApproachCount; ++a) {
      if (t.Approaches[OppositeApproach[a]].LeftTurnPhasing != LTPLeadLag) continue;
      const uint8_t through = uint8_t(std::clamp(phaseOf(r, a, MVThrough), 0, 255));
      const auto free = std::find(e.LD.begin(), e.LD.end(), uint8_t(0));
      if (through && !PhaseListed(through, e.LD) && free != e.LD.end()) *free = through;
    }
    for (int a = 0; a < ApproachCount; ++a) {
      const ApproachTimingRecord& at = t.Approaches[a];
      for (int movement : {int(MVThrough), int(MVLeft), int(MVLagLeft), int(MVPedestrian)}) {
        if (movement == MVLeft && at.LeftTurnPhasing == LTPNone) continue;
        if (movement == MVLagLeft && at.LeftTurnPhasing != LTPLeadLag) continue;
        if (movement == MVPedestrian && (a != PedestrianPhaseApproach[a] || at.PedestrianPhasing == PPNone)) continue;
        const PhaseMovementRecord& block = r.Approaches[a].Movements[movement];
        const int L = block.PhaseNumber;
        if (L < 1 || L > 255) continue;
        // Splits are percentages of the own cycle: 25 at 120 seconds is 30. Movements on one phase
        // share its slot, and the one handled last sets it.
        const double seconds = at.Splits[movement].Split * w / 100.0;
        if (e.Splits.size() < size_t(L)) e.Splits.resize(size_t(L), 0.0f);
        e.Splits[size_t(L - 1)] = float(seconds);
        // The phase list has a single set of times, so just the current plan fills it.
        if (int(i) != current || L > int(n.Phases.size())) continue;
        TUtdfPhaseData& ph = n.Phases[size_t(L - 1)];
        double position = 0;
        if (FindMovementInRings(artery, r, t, position, movement, a, RPStart, C)) {
          // Position, offset and reference are percentages of the cycle. The added 100 is one full
          // cycle, which drops out again: position 20 with offset 10 and reference 0 at 90 seconds
          // gives 117, reduced to 27.
          ph.Start = float((position + 100.0 + t.Offset - ReferencePointRingOffset(artery, r, t, C)) * e.CL / 100.0);
          reduceBelow(ph.Start, e.CL);
          // The tables write a tenth of a second: the end, rounded alike,
          // then keeps the split within half of that.
          ph.Start = float(RoundTo(ph.Start, 1));
          // Rounding can reach the cycle itself: 89.97 of 90 becomes 90.0, which has to read 0.
          reduceBelow(ph.Start, e.CL);
        } else {
          ph.Start = 0;
        }
        ph.End = float(ph.Start + seconds);
        // A phase running over the end of the cycle ends below its start: 80 plus 30 at 90 seconds
        // ends at 20.
        reduceBelow(ph.End, e.CL);
        ph.MaxGreen = float(std::max(0.0, seconds - block.Yellow - block.AllRed));
      }
    }

    if (streetIsArtery || !cross) {
      const int ref = streetIsArtery ? 0 : 2;
      const int opposite = OppositeApproach[ref];
      e.Off = float(t.Offset * w / 100.0);
      e.Ref = {};
      const int point = r.OffsetReferencePoint;
      auto firstOrLast = [&](int a, bool last) {
        const SequenceOfMovements seq = BuildApproachMovementSequence(artery, r, t, a);
        int found = 0;
        // Fillers and pedestrian movements are no reference. Without a break the loop ends on the
        // last movement; an approach with none gives 0.
        for (const MovementSequenceElement& el : seq) {
          if (el.Kind == MSFiller || el.Movement == MVPedestrian) continue;
          found = phaseOf(r, el.Approach, el.Movement);
          if (!last) break;
        }
        return uint8_t(std::clamp(found, 0, 255));
      };
      auto through = [&](int a) { return uint8_t(std::clamp(phaseOf(r, a, MVThrough), 0, 255)); };
      if (point == 0 || point == 1) {
        e.Ref = {through(ref), through(opposite), 0, 0};
        e.ReferenceMode = point == 0 ? 2 : 3;
        e.ReferencedTo = point == 0 ? 3 : 0;
      } else if (point == 2) {
        e.Ref = {firstOrLast(ref, false), firstOrLast(opposite, false), 0, 0};
        e.ReferenceMode = 0;
        e.ReferencedTo = 3;
      } else if (point == 5 || point == 8) {
        e.Ref = {firstOrLast(ref, true), firstOrLast(opposite, true), 0, 0};
        e.ReferenceMode = 1;
        e.ReferencedTo = 1;
      } else {
        e.Ref = {through(ref), through(opposite), 0, 0};
        e.ReferenceMode = 1;
        e.ReferencedTo = (point == 6 || point == 7) ? 4 : 1;
        if (point == 3 || point == 6) {
          // Measured at the first through movement's point, the offset that
          // keeps the begin of green where it is.
          IntersectionRecord next = r;
          next.OffsetReferencePoint = uint8_t(point + 1);
          const double here = GreenStartOffsetPercent(artery, r, t, false, ref, C);
          const double there = GreenStartOffsetPercent(artery, next, t, false, ref, C);
          // Adds the distance between the two reference points: offset 5, points at 10 and 25
          // percent of a 100 second cycle give -10, wrapped to 90.
          double off = double(e.Off) + (here - there) * w / 100.0;
          if (w > 0) {
            off = std::fmod(off, w);
            if (off < 0) off += w;
          }
          e.Off = float(off);
        }
      }
      if (e.ReferenceMode == 1) {
        double clearance = GreenStartOffsetPercent(artery, r, t, true, ref, C) -
                           GreenStartOffsetPercent(artery, r, t, false, ref, C);
        // The two points may lie on either side of the cycle's end, so the difference is wrapped
        // before it is turned into seconds.
        WrapPercent(clearance);
        e.Clr = float(clearance * w / 100.0);
      }
      // Reference phases of movements without time or without traffic go.
      const UtdfPhaseBytes before = e.Ref;
      for (int a : {ref, opposite})
        for (const MovementSequenceElement& el : BuildApproachMovementSequence(artery, r, t, a)) {
          if (el.Kind == MSFiller || el.Movement == MVPedestrian) continue;
          const int p = phaseOf(r, el.Approach, el.Movement);
          if (!PhaseListed(p, e.Ref)) continue;
          const ApproachRecord& ea = r.Approaches[el.Approach];
          bool served;
          // A through phase also serves right turns, so right lanes or a shared right are enough
          // for it to count.
          if (el.Movement == MVThrough)
            served = (ea.LaneGroups[LGThrough].Lanes > 0 || ea.LaneGroups[LGRight].Lanes > 0 ||
                      ea.LaneGroups[LGRight].SharedWithThrough) &&
                     ClassifyMovement(artery, r, t, MVThrough, el.Approach) != MDAbsent;
          else
            served = (ea.LaneGroups[LGLeft].Lanes > 0 || ea.LaneGroups[LGLeft].SharedWithThrough) &&
                     ClassifyMovement(artery, r, t, MVLeft, el.Approach) != MDAbsent;
          if (t.Approaches[el.Approach].Splits[el.Movement].Split == 0 || !served)
            for (uint8_t& q : e.Ref)
              if (q == p) q = 0;
        }
      // If just the first entry went, the second moves to the front. If the front is still empty
      // both are gone, and the saved list returns.
      if (e.Ref[0] == 0) std::rotate(e.Ref.begin(), e.Ref.begin() + 1, e.Ref.end());
      if (e.Ref[0] == 0) e.Ref = before;
    }
    NormalizePhaseList(e.LD);
    NormalizePhaseList(e.Ref);
  }
}

}  // namespace wl
