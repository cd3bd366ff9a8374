/*
 * Keeps the copies of one intersection on several arterials in agreement and moves their offsets
 * together. copyLinked does the main work: it translates approach numbers between the two
 * orientations, notes per plan what differs while overwriting the target, aligns the greens, and
 * finally uses those notes to decide which bands to recompute and whom to notify. Offset shifts
 * instead walk the link rings recursively, sharing one walk object so that no node is shifted
 * twice. ShiftLinkedOffsets and SyncLinkedCopies resolve the links before they follow any ring.
 */
#include "model/linked.h"

#include "model/document.h"
#include "model/lists.h"
#include "model/movementnames.h"
#include "model/network.h"
#include "model/offsets.h"
#include "model/preferences.h"
#include "platform/installslots.h"
#include "platform/numeric.h"

#include <cmath>
#include <cstring>

namespace wl {

namespace {

LinkedIntersectionEvents silentEvents;
// Never null: installing nullptr points it back at silentEvents, which is also how the install
// slot recognises that nothing has been installed.
LinkedIntersectionEvents* installedEvents = &silentEvents;

void repaint(TDiagramForm* window) {
  if (window) NotifyDocumentChange(DCArterial, window);
}

// NaN marks an unset coordinate and compares unequal to itself, so without the second test two
// unset values would count as a difference.
bool sameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Compares positions in order and ignores the names, so a renamed measurement alone does not cause
// the trip logs to be refreshed.
bool measurementsDiffer(const TGPSPositionMeasurementArray& a, const TGPSPositionMeasurementArray& b) {
  if (a.size() != b.size()) return true;
  for (size_t i = 0; i < a.size(); ++i)
    if (!sameValue(a[i].Latitude, b[i].Latitude) || !sameValue(a[i].Longitude, b[i].Longitude) ||
        !sameValue(a[i].Height, b[i].Height))
      return true;
  return false;
}

// Without a window a zeroed arterial record stands in, so the orientation can still be worked out.
int forwardOrientation(const TDiagramForm* window, const IntersectionRecord& record) {
  static const ArterialParmRecord none{};
  return EffectiveForwardOrientation(window ? window->ArterialParms() : none, record);
}

// Offsets closer than this count as equal: one unit of the last shown decimal.
double offsetTolerancePercent(double cycle) {
  // With one decimal the tolerance is 0.1. If offsets are shown in seconds it is converted to
  // percent of the cycle: 0.1 s of an 80 s cycle is 0.125 percent.
  double tolerance = Pow10(-int(UnitPrefs.OffsetDecimals));
  if (UnitPrefs.OffsetUnit == 1) tolerance = SafeDiv(tolerance * 100.0, cycle);
  return tolerance;
}

// What the copy altered in one plan. The flags are gathered while old and new values can still be
// compared, and read at the end to choose the band recalculations and the travel-time notice.
struct PlanChanges {
  bool speed = false, phasing = false, splits = false, offset = false, cycle = false;
};

bool lostTimesDiffer(const PhaseMovementRecord& a, const PhaseMovementRecord& b) {
  return a.StartUpLostTime != b.StartUpLostTime || a.ClearanceLostTime != b.ClearanceLostTime;
}

void copyLinked(TDiagramForm* X, TDiagramForm* W, IntersectionLink* r, int kind, IntersectionLink* p, bool onLink) {
  if (!X || !W || !r || !p || !r->Intersection || !p->Intersection) return;
  TIntersectionParameters& S = r->Parameters();
  TIntersectionParameters& T = p->Parameters();
  // Only plans present in both intersections and in the network are touched, which keeps every
  // per-plan index below in range.
  const int plans = int(std::min({S.Timings.size(), T.Timings.size(), NetworkTimingPlans().size()}));

  // 1. The offset lock holds for every kind.
  for (int i = 0; i < plans; ++i) T.Timings[i].OffsetLocked = S.Timings[i].OffsetLocked;

  const int so = forwardOrientation(X, S.Record);
  const int to = forwardOrientation(W, T.Record);
  // An ordinary copy ends here, with just the lock copied, for offsets-only links and when either
  // orientation is not a compass direction. A copy made on linking goes on in both cases.
  if (!onLink && (!IsCompassOrientation(so) || !IsCompassOrientation(to) || kind == LKOffsetsOnly)) return;
  const bool everything = kind == LKEverything;
  const bool parallel = LinkedArterialsParallel(X, S.Record, W, T.Record);
  // Turns a source approach number into the target's. Below, h always counts on the source side
  // and the mapped value on the target side; mixing them up would write to the wrong street or
  // direction.
  auto map = [&](int h) { return MapApproach(h, to, so); };

  // The movement records are copied whole, phase numbers included. The target's own numbers are
  // saved first because a perpendicular link may have to put them back.
  uint16_t savedPhaseNumbers[ApproachCount][MovementCount];
  for (int a = 0; a < ApproachCount; ++a)
    for (int m = 0; m < MovementCount; ++m) savedPhaseNumbers[a][m] = T.Record.Approaches[a].Movements[m].PhaseNumber;

  std::vector<PlanChanges> changed(static_cast<size_t>(plans));
  bool reassignTripLogs = false;

  // 2. Approach by approach.
  const int sourceApproaches = onLink ? 2 : ApproachCount;
  // On linking, only the source's arterial approaches 0 and 1 are copied, so the target approaches
  // they do not map to keep their own data.
  for (int h = 0; h < sourceApproaches; ++h) {
    const int t = map(h);
    ApproachRecord& sa = S.Record.Approaches[h];
    ApproachRecord& ta = T.Record.Approaches[t];
    for (int i = 0; i < plans; ++i) {
      ApproachTimingRecord& st = S.Timings[i].Approaches[h];
      ApproachTimingRecord& tt = T.Timings[i].Approaches[t];
      if (tt.LeftTurnPhasing != st.LeftTurnPhasing) changed[i].phasing = true;
      tt.LeftTurnPhasing = st.LeftTurnPhasing;
    }
    if (everything) ta.RightTurnOnRed = sa.RightTurnOnRed;
    ta.PermittedLeft = sa.PermittedLeft;
    for (int m : {int(MVThrough), int(MVLeft), int(MVLagLeft)}) {
      // Must be taken before the movement record is overwritten below. Changed lost times count as
      // a split change in every plan, even where the split percentages are equal.
      const bool lostTimes = lostTimesDiffer(sa.Movements[m], ta.Movements[m]);
      for (int i = 0; i < plans; ++i) {
        const SplitEntry& ss = S.Timings[i].Approaches[h].Splits[m];
        SplitEntry& ts = T.Timings[i].Approaches[t].Splits[m];
        if (ts.Split != ss.Split || lostTimes) changed[i].splits = true;
        ts.Split = ss.Split;
        ts.Held = ss.Held;
      }
      ta.Movements[m] = sa.Movements[m];
    }
    if (!everything) continue;
    // Speeds belong to travel along the arterial, so they are copied only between parallel
    // arterials and only onto target approaches 0 and 1. The 0.1 threshold decides just whether a
    // change is reported; the value is copied either way.
    if (parallel && t < 2)
      for (int i = 0; i < plans; ++i) {
        const ApproachTimingRecord& st = S.Timings[i].Approaches[h];
        ApproachTimingRecord& tt = T.Timings[i].Approaches[t];
        if (std::fabs(double(tt.DesignSpeed) - st.DesignSpeed) > 0.1) changed[i].speed = true;
        tt.DesignSpeed = st.DesignSpeed;
        tt.PostedSpeed = st.PostedSpeed;
      }
    // The capture radius of the trip-log code depends on the arterial lanes.
    if (t < 2)
      for (int g = 0; g < LaneGroupCount; ++g)
        if (ta.LaneGroups[g].Lanes != sa.LaneGroups[g].Lanes ||
            std::fabs(double(ta.LaneGroups[g].LaneWidth) - sa.LaneGroups[g].LaneWidth) > 0.1)
          reassignTripLogs = true;
    // Has to follow the lane comparison above, which would otherwise find both sides equal and
    // never ask for a trip-log refresh.
    std::memcpy(ta.LaneGroups, sa.LaneGroups, sizeof ta.LaneGroups);
    for (int i = 0; i < plans; ++i)
      std::memcpy(T.Timings[i].Approaches[t].Volumes, S.Timings[i].Approaches[h].Volumes,
                  sizeof T.Timings[i].Approaches[t].Volumes);
  }

  // 5. Pedestrian phases of the streets. Taken before the offsets: the
  // begin of green depends on them.
  for (int h = 0; h < ApproachCount; h += onLink ? ApproachCount : 2) {
    // The loop takes source approaches 0 and 2, one per street, or only 0 on linking. The target
    // movement is stored at the street's designated approach, whereas the phasing is written to
    // both approaches of that street.
    const int street = PedestrianPhaseApproach[map(h)];
    const PhaseMovementRecord& sm = S.Record.Approaches[h].Movements[MVPedestrian];
    PhaseMovementRecord& tm = T.Record.Approaches[street].Movements[MVPedestrian];
    const bool lostTimes = lostTimesDiffer(sm, tm);
    for (int i = 0; i < plans; ++i) {
      const ApproachTimingRecord& st = S.Timings[i].Approaches[h];
      T.Timings[i].Approaches[street].PedestrianPhasing = st.PedestrianPhasing;
      T.Timings[i].Approaches[OppositeApproach[street]].PedestrianPhasing = st.PedestrianPhasing;
      SplitEntry& ts = T.Timings[i].Approaches[street].Splits[MVPedestrian];
      const SplitEntry& ss = st.Splits[MVPedestrian];
      if (ts.Split != ss.Split || lostTimes) changed[i].splits = true;
      ts.Split = ss.Split;
      ts.Held = ss.Held;
    }
    tm = sm;
  }

  // 3. Cycle, offset and one-way designation per plan.
  if (onLink) T.Record.OffsetReferencePoint = S.Record.OffsetReferencePoint;
  for (int i = 0; i < plans; ++i) {
    const double cycle = NetworkTimingPlans()[size_t(i)].CycleLength;
    IntersectionTimingRecord& st = S.Timings[i];
    IntersectionTimingRecord& tt = T.Timings[i];
    if (tt.AdjustedCycle != st.AdjustedCycle) changed[i].cycle = true;
    tt.AdjustedCycle = st.AdjustedCycle;

    const double tolerance = offsetTolerancePercent(cycle);
    // The target's arterial (parallel) or cross-street (perpendicular) green
    // starts where the source's arterial green starts.
    const double sourceGreen = ArterialGreenStartOffset(X->ArterialParms(), S.Record, st, cycle);
    const double u = parallel ? ArterialGreenStartOffset(W->ArterialParms(), T.Record, tt, cycle)
                              : SideStreetGreenStartOffset(W->ArterialParms(), T.Record, tt, cycle);
    // The amount, in percent of the cycle, that the target's offset must move. With the source
    // green at 10 and the target green at 70 the shift is -60, and a target offset of 20 becomes
    // -40, which wraps to 60.
    double shift = sourceGreen - u;
    if (!parallel) {
      // Each copy places its cross street's green from its own arterial's
      // share of the cycle. When the splits do not fill the cycle (or the
      // pedestrian or left-turn phases sit differently in the two views) the
      // copies disagree on how far apart the two streets' greens are, and
      // aligning one street each way would move both copies by that
      // disagreement on every synchronisation. Split it evenly between the
      // two streets, so that copying back is the identity.
      const double other = SideStreetGreenStartOffset(X->ArterialParms(), S.Record, st, cycle) -
                           ArterialGreenStartOffset(W->ArterialParms(), T.Record, tt, cycle);
      // Adding 50 before wrapping and subtracting it afterwards gives the shortest signed
      // difference around the cycle. For a shift of 95 and another of 5 the disagreement is 10,
      // not -90, so the shift used is 100, midway between 95 and 105.
      const double disagreement = WrappedPercent(other - shift + 50.0) - 50.0;
      if (std::fabs(disagreement) > tolerance) shift += disagreement / 2.0;
    }
    const double n = WrappedPercent(tt.Offset + shift);
    changed[i].offset = std::fabs(tt.Offset - n) > tolerance;
    if (T.Record.OffsetReferencesCrossStreet != S.Record.OffsetReferencesCrossStreet) {
      changed[i].offset = !(std::fabs(double(tt.Offset) - st.Offset) <= tolerance / 2 &&
                            T.Record.OffsetReferencePoint == S.Record.OffsetReferencePoint);
      // When just one of the two records refers its offset to the cross street, the source's
      // offset and reference point are taken over as they stand and the shifted value n is not
      // used.
      tt.Offset = st.Offset;
      T.Record.OffsetReferencePoint = S.Record.OffsetReferencePoint;
    } else if (changed[i].offset) {
      tt.Offset = float(n);
    }

    if (everything && parallel && tt.OneWayDesignation != TwoWay)
      tt.OneWayDesignation = st.OneWayDesignation == TwoWay ? TwoWay : uint8_t(map(st.OneWayDesignation & 1));
  }

  // 4. Downstream flows and the network window's curve handles, exchanged
  // for an arterial running the other way.
  if (everything && parallel) {
    for (int h = 0; h < 2; ++h)
      T.Record.Approaches[map(h)].DownstreamSaturationFlow = S.Record.Approaches[h].DownstreamSaturationFlow;
    // Same running direction, so all the bytes are copied. Otherwise the next and previous handles
    // change places, and only the handle bytes at the start are written.
    if (map(0) == 0)
      std::memcpy(T.Record.CurveShape, S.Record.CurveShape, sizeof T.Record.CurveShape);
    else
      SetCurveHandles(T.Record, GetCurveHandles(S.Record).swapped());
  }

  if (onLink && !parallel) {
    // The copied numbers landed on one of the target's streets and may now repeat those of the
    // other. If the through movement of approach 0 shares its number with approach 2 or 3, all the
    // saved numbers are restored, not just the clashing one.
    const uint16_t through0 = T.Record.Approaches[0].Movements[MVThrough].PhaseNumber;
    if (through0 == T.Record.Approaches[2].Movements[MVThrough].PhaseNumber ||
        through0 == T.Record.Approaches[3].Movements[MVThrough].PhaseNumber)
      for (int a = 0; a < ApproachCount; ++a)
        for (int m = 0; m < MovementCount; ++m)
          T.Record.Approaches[a].Movements[m].PhaseNumber = savedPhaseNumbers[a][m];
  }

  // 6. Identity, exclusive directions and measurements.
  if (everything) {
    T.Record.IDNumber = S.Record.IDNumber;
    if (parallel) {
      // Clears the two direction bits, keeps any others, and sets the source's bits again through
      // the mapping. For opposite running directions a source value of 1 becomes 2.
      uint8_t directions = T.Record.ExclusiveDirections & uint8_t(~(ExclusiveForward | ExclusiveReverse));
      for (int d = 0; d < 2; ++d)
        if (S.Record.ExclusiveDirections & (1u << d)) directions |= uint8_t(1u << map(d));
      T.Record.ExclusiveDirections = directions;
    }
    // This can also write to the source: if it has no measurements and the target has some, they
    // are copied back along with the layout position.
    SyncLinkedGPSPositions(X, W, r, p);
  }
  if (reassignTripLogs) arterialListEvents().refreshTripLogs(W);

  // 7. Default band offsets and widths follow the new timing.
  for (int i = 0; i < plans; ++i) {
    const double cycle = NetworkTimingPlans()[size_t(i)].CycleLength;
    const PlanChanges& c = changed[size_t(i)];
    for (int d = 0; d < 2; ++d) {
      // Runs last because it reads the target's finished timing. Band offsets depend on any of
      // these four changes; widths are redone only after a cycle or split change.
      if (c.offset || c.cycle || c.phasing || c.splits)
        RecomputeBandOffsets(W->ArterialParms(), T.Record, T.Timings[i], d, cycle);
      if (c.cycle || c.splits) RecomputeBandWidths(W->ArterialParms(), T.Record, T.Timings[i], d, cycle);
    }
  }

  // 8. The target's window shows the change.
  repaint(W);
  const int current = CurrentPlanIndex();
  if (current < plans && changed[size_t(current)].speed) linkedIntersectionEvents().travelTimesChanged(W);
}

}  // namespace

void installLinkedIntersectionEvents(LinkedIntersectionEvents* events) {
  installedEvents = events ? events : &silentEvents;
}
LinkedIntersectionEvents& linkedIntersectionEvents() {
  // A document that is not the one on screen gets the silent object, so changing it does not
  // disturb the windows.
  return CurrentDocumentIsShown() ? *installedEvents : silentEvents;
}
const InstallSlotRegistration linkedEventsSlot("installLinkedIntersectionEvents",
                                                [] { return installedEvents == &silentEvents; });

bool LinkedArterialsParallel(const TDiagramForm* sourceWindow, const IntersectionRecord& source,
                             const TDiagramForm* targetWindow, const IntersectionRecord& target) {
  // Arterials are parallel when they run the same way or in exactly opposite directions. Equal
  // orientations pass even if neither is a compass direction.
  const int so = forwardOrientation(sourceWindow, source);
  const int to = forwardOrientation(targetWindow, target);
  return to == so || to == ApproachDirectionName(so, 1);
}

void ShiftIntersectionOffset(IntersectionLink* node, double seconds) {
  if (!node || !node->Intersection) return;
  IntersectionTimingRecord* timing = node->Parameters().Timing(CurrentPlanIndex());
  if (!timing) return;
  // Changes the current plan only. The seconds become percent of the adjusted cycle: 8 s of 80 s
  // is 10 percent, so an offset of 95 wraps to 5. Bands move by the same percentage instead of
  // being recomputed, except those whose offset is held.
  const double percent =
      SafeDiv(seconds * 100.0, CurrentPlan().CycleLength * AdjustedCycleFactor(timing->AdjustedCycle));
  timing->Offset = float(WrappedPercent(timing->Offset + percent));
  for (DirectionBandBlock& direction : timing->Directions)
    for (BandEntry& band : direction.Bands)
      if (!band.OffsetHeld) band.Offset = float(WrappedPercent(band.Offset + percent));
}

void ShiftOffsetsThroughLinks(IntersectionLink* node, TDiagramForm* window, double seconds, LinkedShiftWalk& walk,
                              const ShiftedIntersectionFn& shifted) {
  if (!node) return;
  // An already visited node is not shifted again, but its rings are still followed. That is how a
  // walk can leave out its start node and still reach the nodes linked to it.
  if (walk.Visited.insert(node).second) {
    ShiftIntersectionOffset(node, seconds);
    if (shifted)
      shifted(window, node);
    else
      repaint(window);
  }
  RingWalkLimit limit;
  for (int k = 0; k < LinkKindCount; ++k)
    ForEachOtherRingMember(node, k, limit, [&](TDiagramForm* memberWindow, IntersectionLink* member) {
      uint8_t& handled = walk.KindsHandled[member];
      // Each node is entered at most once per link kind. The bit is set before the recursion;
      // otherwise members of one ring would keep calling each other without end.
      if (handled & (1u << k)) return;
      handled |= uint8_t(1u << k);
      ShiftOffsetsThroughLinks(member, memberWindow, seconds, walk, shifted);
    });
}

void ShiftLinkedOffsets(IntersectionLink* node, TDiagramForm* window, bool include, double seconds,
                        const ShiftedIntersectionFn& shifted) {
  if (!node) return;
  ResolveIntersectionLinks();
  LinkedShiftWalk walk;
  // Marking the start as visited keeps its own offset unchanged when it is not to be included.
  // Marking all its kinds as handled, 7 for three kinds, stops the walk from entering it again
  // through a ring.
  if (!include) walk.Visited.insert(node);
  walk.KindsHandled[node] = uint8_t((1u << LinkKindCount) - 1);
  ShiftOffsetsThroughLinks(node, window, seconds, walk, shifted);
}

void SyncLinkedGPSPositions(TDiagramForm* windowA, TDiagramForm* windowB, IntersectionLink* a, IntersectionLink* b) {
  if (!a || !b || !a->Intersection || !b->Intersection) return;
  // Compared before the copy, since afterwards the two sides are always equal.
  const bool differ = measurementsDiffer(a->Parameters().Measurements, b->Parameters().Measurements);
  IntersectionLink* source = a;
  IntersectionLink* target = b;
  TDiagramForm* targetWindow = windowB;
  // Normally a overwrites b. The direction turns round only when a has no measurements and b has
  // some, so that an empty copy does not erase them; the refreshed window changes with it.
  if (a->Parameters().Measurements.empty() && !b->Parameters().Measurements.empty()) {
    std::swap(source, target);
    targetWindow = windowA;
  }
  target->Parameters().Record.LayoutX = source->Parameters().Record.LayoutX;
  target->Parameters().Record.LayoutY = source->Parameters().Record.LayoutY;
  target->Parameters().Measurements = source->Parameters().Measurements;
  if (differ && targetWindow) arterialListEvents().refreshTripLogs(targetWindow);
}

void CopyLinkedIntersection(TDiagramForm* sourceWindow, TDiagramForm* targetWindow, IntersectionLink* source,
                            int kind, IntersectionLink* target) {
  copyLinked(sourceWindow, targetWindow, source, kind, target, false);
}

void CopyLinkedIntersectionOnLink(TDiagramForm* sourceWindow, TDiagramForm* targetWindow, IntersectionLink* source,
                                  int kind, IntersectionLink* target) {
  copyLinked(sourceWindow, targetWindow, source, kind, target, true);
}

// Pushes this node's data to the other members of its own rings, once for each kind that links
// them. Unlike an offset shift it does not go on into the members' other rings.
void SyncLinkedCopies(TDiagramForm* window, IntersectionLink* node) {
  if (!window || !node) return;
  ResolveIntersectionLinks();
  RingWalkLimit limit;
  for (int k = 0; k < LinkKindCount; ++k)
    ForEachOtherRingMember(node, k, limit, [&](TDiagramForm* memberWindow, IntersectionLink* member) {
      CopyLinkedIntersection(window, memberWindow, node, k, member);
    });
}

}  // namespace wl
