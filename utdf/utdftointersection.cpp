// One UTDF node into one intersection of an arterial: name, position, lanes,
// volumes, phases, and per common timing plan the cycle, left-turn phasing,
// splits, pedestrian phase, offset and its reference point. The reading of
// dual-ring phasing (BRP against the LD leading phases) lives here.
#include "model/geodesy.h"
#include "model/geogeometry.h"
#include "model/movementnames.h"
#include "model/offsets.h"
#include "model/preferences.h"
#include "model/rings.h"
#include "platform/numeric.h"
#include "platform/prompt.h"
#include "utdf/utdfconvert.h"
#include "utdf/utdfexport.h"

#include <QLocale>
#include "utdf/utdfimport.h"

#include <algorithm>
#include <cmath>

namespace wl {

namespace {

// The mask keeps the direction within the eight that exist; the movement index m is used as given
// and must be valid.
const TUtdfLaneData& group(const TUtdfIntersection& n, int m, int d) { return n.LaneGroups[m][d & 7]; }
bool tableRead(const TUtdfIntersection& n, uint8_t bit) { return (n.TablesRead & bit) != 0; }
// Clamping comes before rounding so that the result always fits the 16-bit field: -3 becomes 0 and
// 70000 becomes 65535.
uint16_t clampU16(double v) { return Round<uint16_t>(std::clamp(v, 0.0, 65535.0)); }
// Phase numbers count from 1 while Phases counts from 0, so phase 1 is Phases[0]. Phase 0 stands
// for "none" and is never valid.
bool validPhase(const TUtdfIntersection& n, int p) { return p > 0 && p <= int(n.Phases.size()); }
const TUtdfPhaseData* phase(const TUtdfIntersection& n, int p) { return validPhase(n, p) ? &n.Phases[p - 1] : nullptr; }
// Takes a phase number, whereas PhaseSplit takes a zero-based index. No phase and a missing split
// both count as 0 s, so callers can add up lists with empty slots.
float split(const TUtdfIntersection& n, int plan, int p) {
  if (p <= 0) return 0;
  const float s = n.PhaseSplit(plan, p - 1);
  return UtdfIsMissing(s) ? 0.0f : s;
}
// Tells a usable value from a missing, zero or negative one; callers keep their old value or a
// default in the latter cases.
bool positive(float v) { return !UtdfIsMissing(v) && v > 0; }
// Empty slots hold 0 and are passed over; the result is 0 when the list is empty.
uint8_t firstListed(const UtdfPhaseBytes& phases) {
  for (uint8_t p : phases)
    if (p) return p;
  return 0;
}
// The first phase of the list that the node has.
uint8_t firstExisting(const TUtdfIntersection& n, const UtdfPhaseBytes& phases) {
  for (uint8_t p : phases)
    if (validPhase(n, p) && n.Phases[p - 1].exists()) return p;
  return 0;
}

// Walk, FDW, minimum split, yellow and all-red of the block's phase.
void applyPhaseData(const TUtdfExchange& x, const TUtdfIntersection& n, PhaseMovementRecord& block) {
  // Without the phasing table, or with a phase number the node does not have, the block keeps all
  // its values.
  if (!tableRead(n, UtdfReadPhasings)) return;
  const TUtdfPhaseData* ph = phase(n, block.PhaseNumber);
  if (!ph) return;
  // Walk, flashing don't walk and minimum split keep what the block had when the file gives
  // nothing positive. Yellow and all-red do not: they fall back to the import's default times.
  if (positive(ph->Walk)) block.Walk = ph->Walk;
  if (positive(ph->DontWalk)) block.FlashingDontWalk = ph->DontWalk;
  if (positive(ph->MinSplit)) block.MinimumSplit = ph->MinSplit;
  block.Yellow = positive(ph->Yellow) ? ph->Yellow : x.UtdfYellowTime;
  block.AllRed = positive(ph->AllRed) ? ph->AllRed : x.UtdfAllRedTime;
}

// The node's plan of the first common plan ID (the first plan when none).
int firstCommonPlan(const TUtdfExchange& x, const TUtdfIntersection& n) {
  if (x.UtdfCommonPlanIds.isEmpty()) return 0;
  return n.PlanIndexOf(x.UtdfCommonPlanIds.front());
}

bool sameRingAndBarrier(const TUtdfIntersection& n, int p, int q) {
  // False as well when either number is not a phase of the node.
  const TUtdfPhaseData* a = phase(n, p);
  const TUtdfPhaseData* b = phase(n, q);
  return a && b && a->barrier() == b->barrier() && a->ring() == b->ring();
}

}  // namespace

// The inverse of ApproachDirectionName: finds the approach index whose compass direction is the
// given bound. It gives -1 for an orientation that is no compass direction, so callers test the
// orientation before they use the result as an index.
int UtdfApproachOfBound(int orientation, uint8_t bound) {
  if (!IsCompassOrientation(orientation)) return -1;
  for (int a = 0; a < ApproachCount; ++a)
    if (ApproachDirectionName(orientation, a) == bound) return a;
  return -1;
}

int FindNetworkPlanByName(const QString& name) {
  // The one plan of a combined file has no ID: it is the current plan.
  if (name.isEmpty()) return CurrentPlanIndex();
  const TNetworkTimingPlanRecordArray& plans = NetworkTimingPlans();
  // Full names are compared over all plans before any shortened ID, so an exact name wins even
  // when an earlier plan shortens to the same text.
  for (size_t i = 0; i < plans.size(); ++i)
    if (plans[i].Name.toQString().compare(name, Qt::CaseInsensitive) == 0) return int(i);
  // Files this program wrote name a plan by its shortened ID.
  for (size_t i = 0; i < plans.size(); ++i)
    if (UtdfPlanName(int(i)).compare(name, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

void NameArteryIfUnnamed(TDiagramForm& diagram, const QString& name) {
  // A caption that is already there stays, so the first street name found names the artery and
  // later intersections leave it alone.
  if (!diagram.Caption.isEmpty() || name.isEmpty()) return;
  diagram.Caption = name.left(63);
  diagram.ArterialParms().Name.assign(diagram.Caption);
}

// Gives a block its phase number and then that phase's times. The slot k picks one of the
// movement's four listed phases: 0 is the main one, 1 the lagging left of a lead-lag sequence.
// Without the lanes table the block keeps its phase number and only the times are refreshed.
void ApplyPhaseParameters(TUtdfExchange& x, TUtdfIntersection& n, int k, int d, PhaseMovementRecord& block, int m) {
  k &= 3;
  if (tableRead(n, UtdfReadLanes)) {
    const TUtdfLaneData& g = group(n, m, d);
    int p = g.Phase[k];
    // With several phases listed, the first one not shared is taken; when all are shared, the
    // first listed stays. With phases 2 and 5, where 2 also runs a different movement of another
    // direction, the result is 5.
    if (k == 0 && g.Phase[1] != 0) {
      // A phase that another movement of another direction also runs
      // protected is shared; the movement's own comes first.
      for (uint8_t candidate : g.Phase) {
        if (!candidate) continue;
        bool shared = false;
        for (int m2 = 0; m2 < UtdfMovementCount && !shared; ++m2)
          for (int d2 = 0; d2 < UtdfDirectionCount && !shared; ++d2)
            if (m2 != m && d2 != d && PhaseListed(candidate, n.LaneGroups[m2][d2].Phase)) shared = true;
        if (!shared) {
          p = candidate;
          break;
        }
      }
    }
    // A movement without a protected phase in this slot takes its permitted phase, which may be 0
    // as well.
    if (p == 0) p = g.PermPhase[k];
    block.PhaseNumber = uint16_t(p);
  }
  applyPhaseData(x, n, block);
}

// Finds a through movement that runs on both sides of the barrier while the opposing through does
// not. Extra then lists the phases in the barrier where the opposing through is absent, and Late
// tells whether that extra time comes late. LeftTurnSequence and the split calculations build on
// this.
UtdfBothBarriers ThroughInBothBarriers(TUtdfIntersection& n, uint8_t b, int /*plan*/) {
  UtdfBothBarriers result;
  const uint8_t ob = UtdfOppositeBound(b);
  auto barriers = [&n](uint8_t bound) {
    unsigned mask = 0;
    // Bit 1 stands for barrier 1 and bit 2 for barrier 2, so the mask is 2, 4 or 6, where 6 means
    // both. Phases that no movement uses are left out.
    for (uint8_t p : n.MovementPhases(UtdfBoundDirection(n, bound), UtdfBoundMovement(n, bound, 1), false))
      if (const TUtdfPhaseData* ph = phase(n, p))
        if (n.PhaseUseCount(p - 1) > 0 && (ph->barrier() == 1 || ph->barrier() == 2)) mask |= 1u << ph->barrier();
    return mask;
  };
  const unsigned own = barriers(b);
  const unsigned opposing = barriers(ob);
  if (own != 6u || opposing == 6u) return result;
  result.Holds = true;
  // Turns the opposing mask back into a barrier number: 4 gives 2, 2 gives 1, and an empty mask
  // gives 0, in which case no extra phase is collected.
  const int opposingBarrier = opposing == 4u ? 2 : (opposing == 2u ? 1 : 0);
  result.Late = opposingBarrier == 2;
  int k = 0;
  for (uint8_t p : group(n, UtdfBoundMovement(n, b, 1), UtdfBoundDirection(n, b)).Phase) {
    const TUtdfPhaseData* ph = phase(n, p);
    if (!ph || opposingBarrier == 0 || ph->barrier() == opposingBarrier) continue;
    result.Extra[k++] = p;
    // The position of the extra phase replaces the first estimate of Late; with several extra
    // phases the last one listed decides.
    result.Late = ph->position() > 1;
  }
  return result;
}

// Decides whether the left turn of bound b runs before the opposing through (Lead), after it
// (Lag), both or neither. Two answers are built side by side, brp from the phase order in the
// phasing table and ld from the plan's leading phases, and one of them is chosen at the end. Lead
// and Lag are bits, so 3 means lead-lag.
UtdfLeftSequence LeftTurnSequence(TUtdfExchange& x, TUtdfIntersection& n, uint8_t b, int plan) {
  enum : int { Lead = 1, Lag = 2 };
  const uint8_t ob = UtdfOppositeBound(b);
  const int d = UtdfBoundDirection(n, b);
  const UtdfPhaseBytes OT = n.MovementPhases(UtdfBoundDirection(n, ob), UtdfBoundMovement(n, ob, 1), false);
  const UtdfPhaseBytes LP = n.MovementPhases(d, UtdfBoundMovement(n, b, 2), true);
  const bool phasing = tableRead(n, UtdfReadPhasings);
  const bool timing = tableRead(n, UtdfReadTimings) && plan >= 0 && plan < int(n.TimingPlans.size());
  const UtdfPhaseBytes LD = timing ? n.TimingPlans[size_t(plan)].LD : UtdfPhaseBytes{};

  int brp = 0, ld = 0;
  bool leftHasBrp = false;
  for (uint8_t p : LP)
    if (const TUtdfPhaseData* ph = phase(n, p); ph && ph->exists()) leftHasBrp = true;
  if (phasing && leftHasBrp)
    for (uint8_t lp : LP)
      for (uint8_t ot : OT) {
        if (!validPhase(n, lp) || !validPhase(n, ot)) continue;
        if (n.PhaseUseCount(lp - 1) <= 0 || n.PhaseUseCount(ot - 1) <= 0) continue;
        // Each pair of left and opposing through phases in use adds a bit: a left that is earlier
        // leads, one that is later lags. A left with phases on both sides of the opposing through
        // collects both bits.
        const int c = n.ComparePhaseOrder(n.Phases[lp - 1].BRP, n.Phases[ot - 1].BRP);
        if (c < 0) brp |= Lead;
        if (c > 0) brp |= Lag;
      }
  if (timing) {
    bool leftInLD = false, opposingInLD = false;
    for (uint8_t p : LP) leftInLD = leftInLD || PhaseListed(p, LD);
    for (uint8_t p : OT) opposingInLD = opposingInLD || PhaseListed(p, LD);
    // Example: with left phase 1 and opposing through phase 2, leading phases 1, 3, 5, 7 give Lead
    // and 2, 3, 5, 7 give Lag. Without any opposing through phase, a left that is not listed as
    // leading counts as lagging.
    if (leftInLD) ld |= Lead;
    if (opposingInLD || (!leftInLD && NoPhasesListed(OT))) ld |= Lag;
  }
  // Left lanes without through lanes: the left runs first.
  n.PrepareEffectiveLaneGroups();
  if (n.EffectiveLaneGroups[UtdfBoundMovement(n, b, 2)][d].Lanes > 0 && n.EffectiveLaneGroups[UtdfBoundMovement(n, b, 1)][d].Lanes <= 0) {
    // A lag already found stands; only a left that has not been found lagging is set to lead.
    if (!(brp & Lag)) brp |= Lead;
    if (!(ld & Lag)) ld |= Lead;
  }
  // When the left's own phases tell nothing, the order of the bound's own through against the
  // opposing through stands in for them. Phases that serve both throughs have no order and are
  // skipped.
  if (phasing && brp == 0) {
    int order = 0;
    bool cancelled = false;
    for (uint8_t tp : n.MovementPhases(d, UtdfBoundMovement(n, b, 1), false)) {
      if (!validPhase(n, tp) || PhaseListed(tp, OT)) continue;
      for (uint8_t ot : OT) {
        if (!validPhase(n, ot)) continue;
        const TUtdfPhaseData& a = n.Phases[tp - 1];
        const TUtdfPhaseData& o = n.Phases[ot - 1];
        if (a.barrier() == o.barrier() && a.ring() != o.ring()) {
          // Throughs in one barrier but in different rings can run together. One such pair voids
          // the order found from all other pairs.
          cancelled = true;
          continue;
        }
        const int c = n.ComparePhaseOrder(a.BRP, o.BRP);
        if (c < 0) order |= Lead;
        if (c > 0) order |= Lag;
      }
    }
    brp = cancelled ? 0 : order;
  }
  if (phasing) {
    const UtdfBothBarriers both = ThroughInBothBarriers(n, b, plan);
    // A through in both barriers overrides the order found so far: with its extra time late the
    // left leads, otherwise it lags.
    if (both.Holds) brp = both.Late ? Lead : Lag;
  }

  int result = 0;
  bool brpDecided = false;
  // The phase order is stored once per node, the leading phases once per plan. With several common
  // plans only the latter can differ between plans, so they decide. The phase order decides for a
  // single plan, or when no leading phases are given. With neither table the result stays 0, no
  // left-turn phase.
  if (phasing && (x.UtdfCommonPlanIds.size() == 1 || !timing || NoPhasesListed(LD))) {
    result = brp;
    brpDecided = true;
  } else if (timing) {
    result = ld;
  }
  const uint8_t bit = uint8_t(1u << UtdfBoundIndex(b));
  // Warns only where the phase order was used although the plan's leading phases say something
  // else. The bit per bound keeps repeated calls for the same node from adding the warning again.
  if (brpDecided && timing && brp && ld && brp != ld && !NoPhasesListed(LD) && !(n.AmbiguousApproaches & bit)) {
    x.UtdfWarnings << QStringLiteral(
                          "\r\nThe turning phase sequence is ambiguous on the %1bound approach at node #%2.\r\nThe BRP "
                          "record in the Phasing file does not seem to agree with the LD (leading phases) column in "
                          "the Timings file.")
                          .arg(UtdfBoundWord(b))
                          .arg(n.NodeId);
    n.AmbiguousApproaches |= bit;
  }
  return {(result & Lead) != 0, (result & Lag) != 0};
}

void ApplyToIntersection(TUtdfExchange& x, TUtdfIntersection& n, TDiagramForm& diagram, IntersectionLink& link,
                         double distance, const UtdfApplyOptions& options) {
  // The order matters: orientation first, since all approach indexes depend on it, then name and
  // position, then lanes, phases and volumes per bound. The timing plans come last because they
  // read the phase numbers, lanes, minimum splits and turn permissions set here.
  TIntersectionParameters& ip = link.Parameters();
  IntersectionRecord& r = ip.Record;
  if (options.SetOrientation) r.Orientation = diagram.ArterialParms().Orientation;
  const int orientation = EffectiveForwardOrientation(diagram.ArterialParms(), r);
  const bool compass = IsCompassOrientation(orientation);

  // Named after the cross street when its link has a name.
  QString name = n.Layout.IntName;
  // Approaches 2 and 3 are the cross street; the first of them whose link has a name gives it.
  // Failing that, the node's own name is used, then its number.
  if (compass)
    for (int a : {2, 3}) {
      const uint8_t b = uint8_t(ApproachDirectionName(orientation, a));
      const QString& street = n.Layout.Links[UtdfOppositeDirection[UtdfBoundDirection(n, b)]].Name;
      if (!street.isEmpty()) {
        name = street;
        break;
      }
    }
  if (name.isEmpty()) name = QStringLiteral("Intersection #%1").arg(n.NodeId);

  if (tableRead(n, UtdfReadLayout)) {
    r.Name.assign(name.left(63));
    r.Distance = float(distance);
    r.LayoutX = n.Layout.X;
    r.LayoutY = n.Layout.Y;
    const double lon = n.Layout.Longitude, lat = n.Layout.Latitude;
    // A longitude or latitude of exactly 0 counts as not given. The file holds degrees and the
    // measurement radians, so 45 becomes about 0.7854.
    if (!UtdfIsMissing(lon) && !UtdfIsMissing(lat) && lon != 0 && lat != 0) {
      GPSPositionMeasurement m{};
      m.Name.assign(QStringLiteral("From UTDF File"));
      m.Latitude = lat * M_PI / 180.0;
      m.Longitude = lon * M_PI / 180.0;
      m.Height = 0;
      // A second merge of the same files replaces the position it gave.
      auto same = std::find_if(ip.Measurements.begin(), ip.Measurements.end(), [&m](const GPSPositionMeasurement& e) {
        return e.Name.toQString() == m.Name.toQString();
      });
      if (same != ip.Measurements.end())
        *same = m;
      else
        ip.Measurements.push_back(m);
      AverageIntersectionPosition(&link);
    }
  }
  r.IDNumber = n.NodeId;
  n.WasIntersection = true;

  const bool lanes = tableRead(n, UtdfReadLanes);
  const int current = CurrentPlanIndex();
  // Without a compass orientation no bound maps to an approach, so the whole loop over the bounds
  // is skipped.
  if (compass)
    for (uint8_t b : UtdfBounds) {
      const int w = UtdfApproachOfBound(orientation, b);
      const int d = UtdfBoundDirection(n, b);
      const int T = UtdfBoundMovement(n, b, 1), L = UtdfBoundMovement(n, b, 2), R = UtdfBoundMovement(n, b, 3);
      const int dOpposite = UtdfBoundDirection(n, UtdfOppositeBound(b));
      ApproachRecord& ar = r.Approaches[w];

      // Only approaches 0 and 1, along the artery, have curve handles. The file gives curve points
      // in absolute coordinates, the handles are relative to the node: a point at 1250 and a node
      // at 1200 give 50. A missing coordinate leaves the old handle.
      if (w < 2 && tableRead(n, UtdfReadLayout)) {
        const TUtdfLinkData& l = n.Layout.Links[dOpposite];
        CurveHandles h = GetCurveHandles(r);
        float& hx = w == 0 ? h.NextX : h.PreviousX;
        float& hy = w == 0 ? h.NextY : h.PreviousY;
        if (!UtdfIsMissing(l.CurvePtX)) hx = l.CurvePtX - n.Layout.X;
        if (!UtdfIsMissing(l.CurvePtY)) hy = l.CurvePtY - n.Layout.Y;
        SetCurveHandles(r, h);
      }
      const TUtdfLaneData& gT = group(n, T, d);
      const TUtdfLaneData& gL = group(n, L, d);
      const TUtdfLaneData& gR = group(n, R, d);
      bool rtor = false;
      if (lanes) {
        // The left may turn on a gap when its permitted phase is one of the protected phases of
        // the through beside it.
        ar.PermittedLeft = PhaseListed(gL.PermPhase[0], gT.Phase) ? 1 : 0;
        // Right turn on red is taken from the lane data's flag or from a saturation flow for it.
        // Failing both, it is assumed when the right's permitted phase also runs this approach's
        // through or left, or the through of one of the two crossing bounds.
        rtor = gR.AllowRTOR != 0 || gR.SatFlowRTOR >= 1;
        if (!rtor) {
          const uint8_t p = gR.PermPhase[0];
          const uint8_t rb = UtdfRightTurnBound(b), lb = UtdfLeftTurnBound(b);
          rtor = PhaseListed(p, gT.Phase) || PhaseListed(p, gL.Phase) ||
                 PhaseListed(p, group(n, UtdfBoundMovement(n, rb, 1), UtdfBoundDirection(n, rb)).Phase) ||
                 PhaseListed(p, group(n, UtdfBoundMovement(n, lb, 1), UtdfBoundDirection(n, lb)).Phase);
        }
        ar.RightTurnOnRed = rtor ? 1 : 0;
      }
      PhaseMovementRecord& through = ar.Movements[MVThrough];
      ApplyPhaseParameters(x, n, 0, d, through, T);
      ApplyPhaseParameters(x, n, 0, d, ar.Movements[MVLeft], L);
      if (lanes && through.PhaseNumber == 0) {
        // A through movement served only as the right turn's phase.
        uint8_t p = gR.Phase[0];
        // The right turn's permitted phase stands in for the through only when there is no right
        // turn on red. A result of 0 leaves the times untouched.
        if (p == 0 && !rtor) p = gR.PermPhase[0];
        through.PhaseNumber = p;
        applyPhaseData(x, n, through);
      }
      if (lanes) {
        const UtdfLeftSequence seq = LeftTurnSequence(x, n, b, firstCommonPlan(x, n));
        // In a lead-lag sequence the second listed phase of the left is the lagging one; slot 0
        // was already given to the leading left above.
        if (seq.Lead && seq.Lag) ApplyPhaseParameters(x, n, 1, d, ar.Movements[MVLagLeft], L);
      }

      IntersectionTimingRecord* t = ip.Timing(current);
      // This order is also the index order of Volumes and LaneGroups, so the three entries must
      // not be rearranged. Without a timing record for the current plan the loop does not run, and
      // the lane groups stay as they were.
      const int movements[LaneGroupCount] = {T, L, R};
      for (int k = 0; k < LaneGroupCount && t; ++k) {
        MovementVolumeRecord& v = t->Approaches[w].Volumes[k];
        const int m = movements[k];
        if (tableRead(n, UtdfReadVolumes)) {
          // The intervals in which the node counted anything.
          int64_t sum = 0, counted = 0;
          for (const TUtdfVolumeCount& c : n.VolumeCounts) {
            sum += c.Counts[m][d];
            int64_t any = 0;
            for (const auto& row : c.Counts)
              for (int32_t value : row) any += value;
            if (any > 0) ++counted;
          }
          // Scales the counts to an hour over the intervals that counted anything at the node. A
          // sum of 90 over two such intervals of 15 minutes gives 90 * 60 / 30 = 180 vehicles per
          // hour. Without any count the old volume stays.
          const int64_t divisor = counted * int64_t(x.UtdfCountMinutes);
          if (divisor > 0) v.Volume = clampU16(double(UtdfMulDivRound(sum, 60, divisor)));
        }
        if (!lanes) continue;
        const TUtdfLaneData& g = group(n, m, d);
        LaneGroupRecord& lg = ar.LaneGroups[k];
        // The volume of the lanes table is used only when the volume is still 0, so counts and
        // volumes already in the document go first.
        if (v.Volume == 0) v.Volume = clampU16(g.Volume);
        v.ConflictingPedestrians = clampU16(g.Peds);
        if (g.IdealFlow > 0) lg.IdealSaturationFlow = clampU16(g.IdealFlow);
        lg.Lanes = clampU16(g.Lanes);
        if (positive(g.Width)) lg.LaneWidth = g.Width;
        if (!UtdfIsMissing(n.Layout.Links[d].Grade)) lg.Grade = n.Layout.Links[d].Grade;
        // Growth is a percentage: 110 becomes a multiplier of 1.1. Zero or less keeps the old
        // multiplier.
        if (g.Growth > 0) v.VolumeMultiplier = float(g.Growth / 100.0);
        if (positive(g.PHF)) v.PeakHourFactor = g.PHF;
        v.HeavyVehicles = float(std::max(g.HeavyVehicles, 0));
        v.BusesStopping = float(std::max(g.BusStops, 0));
        v.ParkingManoeuvres = float(std::max(g.Parking, 0));
        // Zero manoeuvres still mean that parking exists; only a negative number means there is
        // none, which is why the count above is cut off at 0.
        lg.Parking = g.Parking >= 0 ? 1 : 0;
        lg.CentralBusinessDistrict = (n.Layout.CBD == 1 || g.CBD == 1) ? 1 : 0;
      }
      if (lanes) {
        const LaneGroupRecord& th = ar.LaneGroups[LGThrough];
        // For the artery's approaches this is the flow per lane times the through lanes: 1900 * 2
        // = 3800. It uses the lane group values just stored, including any ideal flow kept from
        // before.
        if (w < 2) ar.DownstreamSaturationFlow = clampU16(double(th.IdealSaturationFlow) * th.Lanes);
        const float speed = n.Layout.Links[d].Speed;
        if (positive(speed)) {
          const double f = SpeedUnitFactor(UnitPrefs.SpeedUnit);
          // The posted speed is the link speed plus 1.5, rounded to a multiple of 5 in the unit
          // the user sees and converted back. With a factor of 1, a speed of 42 gives 43.5 / 5 =
          // 8.7, rounded to 9, so 45. Both speeds go into all timing plans, not just the current
          // one.
          const double posted = double(Round((speed + 1.5) * f / 5.0)) * 5.0 / f;
          for (IntersectionTimingRecord& plan : ip.Timings) {
            plan.Approaches[w].DesignSpeed = speed;
            plan.Approaches[w].PostedSpeed = float(posted);
          }
        }
        // Bit 1 of the through group's Shared value means a lane shared with the left, bit 2 one
        // shared with the right; 3 means both.
        ar.LaneGroups[LGLeft].SharedWithThrough = (gT.Shared & 1) ? 1 : 0;
        ar.LaneGroups[LGRight].SharedWithThrough = (gT.Shared & 2) ? 1 : 0;
      }
    }
  ApplyTimingPlans(x, n, diagram, link, options.ReportErrors);
}

namespace {

// The split (s) of the through or left entry of a bound in plan e.
double movementSplitSeconds(TUtdfExchange& x, TUtdfIntersection& n, uint8_t b, int e, int mv,
                            const IntersectionRecord& r, int w, const ApproachTimingRecord& at,
                            PhaseMovementRecord& block) {
  const int d = UtdfBoundDirection(n, b);
  int m = UtdfBoundMovement(n, b, mv == MVThrough ? 1 : 2);
  UtdfPhaseBytes excluded{};
  if (mv == MVThrough && tableRead(n, UtdfReadPhasings) && !r.Approaches[w].RightTurnOnRed) {
    const TUtdfLaneData& gT = group(n, m, d);
    const int pn = block.PhaseNumber;
    // The block's phase is in neither list of the through when ApplyToIntersection took it from
    // the right turn. The right turn's phases are then summed instead, without those that also run
    // the left turn of the bound to the left.
    if (!PhaseListed(pn, gT.Phase) && !PhaseListed(pn, gT.PermPhase)) {
      m = UtdfBoundMovement(n, b, 3);
      const uint8_t lb = UtdfLeftTurnBound(b);
      excluded = n.MovementPhases(UtdfBoundDirection(n, lb), UtdfBoundMovement(n, lb, 2), true);
    }
  }
  const TUtdfLaneData& g = group(n, m, d);
  const bool leadLagLeft = mv == MVLeft && at.LeftTurnPhasing == LTPLeadLag;
  const uint8_t first = firstListed(g.Phase);
  double sum = 0;
  for (uint8_t p : g.Phase) {
    if (!p || PhaseListed(p, excluded)) continue;
    const double s = split(n, e, p);
    // For a lead-lag left only the first phase with time counts here; ApplyTimingPlans works out
    // the lagging part separately.
    if (leadLagLeft) {
      if (s > 0) {
        sum = s;
        break;
      }
      continue;
    }
    const TUtdfPhaseData* a = phase(n, first);
    const TUtdfPhaseData* c = phase(n, p);
    // Phases in the same ring or in another barrier follow each other and are added up. For phases
    // 2 and 6 side by side in two rings with 25 and 30 s the result is 30, not 55, and the block
    // changes to phase 6 with its times.
    if (p != first && a && c && a->barrier() == c->barrier() && a->ring() != c->ring()) {
      // The same movement in the other ring runs beside it: the longer counts.
      if (s > sum) {
        sum = s;
        block.PhaseNumber = p;
        applyPhaseData(x, n, block);
      }
      continue;
    }
    sum += s;
  }
  // A movement without protected time takes the time of its permitted phases.
  if (sum == 0)
    for (uint8_t p : g.PermPhase) sum += split(n, e, p);
  if (mv == MVThrough && at.LeftTurnPhasing == LTPLeadLag) {
    const UtdfBothBarriers both = ThroughInBothBarriers(n, b, e);
    if (both.Holds && both.Late)
      for (uint8_t p : both.Extra) sum += split(n, e, p);
  }
  return sum;
}

// Both left phases, both through phases or one of them named as reference
// phases give the offset reference point.
void applyOffsetReference(const TUtdfExchange& x, const TUtdfTimingPlan& E, IntersectionRecord& r,
                          IntersectionTimingRecord& t) {
  const UtdfPhaseBytes& R = E.Ref;
  const int rt = E.ReferencedTo;
  const int rm = E.ReferenceMode;
  const bool combined = x.UtdfCombinedFormat;
  // The artery is tried first, then the cross street. The first pair of approaches with a phase
  // among the reference phases decides, even when the code in the file is unknown; the old
  // reference point then stays.
  for (int tried : {0, 2}) {
    const int other = OppositeApproach[tried];
    r.OffsetReferencesCrossStreet = tried == 2 ? 1 : 0;
    const int pattern = LeftTurnPhasingPattern(t, tried);
    auto leftPhase = [&](int a) { return int(r.Approaches[a].Movements[MVLeft].PhaseNumber); };
    auto throughPhase = [&](int a) { return int(r.Approaches[a].Movements[MVThrough].PhaseNumber); };
    auto type = [&](int a) { return int(t.Approaches[a].LeftTurnPhasing); };
    // Both lefts count only when each approach also has a left-turn phase, so LeftTurnPhasing must
    // already be set for this plan.
    const bool bothLeft = PhaseListed(leftPhase(tried), R) && PhaseListed(leftPhase(other), R) &&
                          type(tried) != LTPNone && type(other) != LTPNone;
    const bool thr0 = PhaseListed(throughPhase(tried), R);
    const bool thr1 = PhaseListed(throughPhase(other), R);
    int point = -1;
    if (bothLeft) {
      if (combined) {
        if (rt == 1 || rt == 2) {
          point = ORPArterialPhaseYellow;
          if (pattern == 1) {
            point = ORPFirstThroughStart;
            // The point moves from the yellow of the left phase to the start of the through that
            // follows, so the offset grows by the clearance between them, taken from the left with
            // the longer split. With yellow 3.5 s, all-red 1.5 s and a cycle of 80 s, code 1 adds
            // 5 s or 6.25 percent; code 2 adds only the all-red.
            const int a = t.Approaches[tried].Splits[MVLeft].Split >= t.Approaches[other].Splits[MVLeft].Split ? tried : other;
            const PhaseMovementRecord& left = r.Approaches[a].Movements[MVLeft];
            const double seconds = left.AllRed + (rt == 1 ? left.Yellow : 0.0f);
            double offset = t.Offset + SafeDiv(seconds * 100.0, E.CL);
            WrapPercent(offset);
            t.Offset = float(offset);
          }
        } else if (rt == 3) {
          point = pattern == 2 ? ORPFirstThroughYellow : ORPArterialPhaseStart;
        } else if (rt == 4) {
          point = ORPFirstThroughFDW;
        } else if (rt == 0) {
          point = pattern == 2 ? ORPLastThroughYellow : (pattern == 3 ? ORPFirstThroughYellow : ORPArterialPhaseStart);
        }
      } else {
        if (rm == 1)
          point = ORPArterialPhaseYellow;
        else if (rm == 0 || rm == 2 || rm == 3)
          point = ORPArterialPhaseStart;
      }
    } else if (thr0 && thr1) {
      // Indexed by the combined file's code 0 to 4 and the separate file's mode 0 to 3; a value
      // outside its range leaves the point undecided.
      static constexpr int byReferencedTo[5] = {ORPSecondThroughStart, ORPFirstThroughYellow, ORPFirstThroughYellow,
                                                ORPFirstThroughStart, ORPFirstThroughFDW};
      static constexpr int byMode[4] = {ORPArterialPhaseStart, ORPFirstThroughYellow, ORPFirstThroughStart,
                                        ORPSecondThroughStart};
      if (combined && rt >= 0 && rt < 5) point = byReferencedTo[rt];
      if (!combined && rm >= 0 && rm < 4) point = byMode[rm];
    } else if (thr0 || thr1) {
      const int q = thr0 ? tried : other;
      const int oq = OppositeApproach[q];
      // Only one through, q, is named. A leading left on the opposite approach runs before q's
      // through, so that through is the second to start; otherwise it is taken as the first.
      const int rule0 = type(oq) == LTPLead ? ORPSecondThroughStart : ORPFirstThroughStart;
      if (combined) {
        if (rt == 0) point = rule0;
        else if (rt == 1 || rt == 2) point = ORPFirstThroughYellow;
        else if (rt == 3) point = PhaseListed(leftPhase(other), R) && type(oq) == LTPLead ? ORPArterialPhaseStart : ORPSecondThroughStart;
        else if (rt == 4) point = ORPFirstThroughFDW;
      } else if (rm == 1) {
        // A lagging left on the opposite approach runs after q's through, so that through is the
        // first to turn yellow unless q's own left lags too. With both lagging, the through with
        // the shorter split is the first: 30 against 40 percent gives the first yellow, equal
        // splits the last.
        const bool lastYellow = (type(oq) == LTPLag && type(q) != LTPLag) ||
                                (type(oq) == LTPLag && type(q) == LTPLag &&
                                 t.Approaches[q].Splits[MVThrough].Split < t.Approaches[oq].Splits[MVThrough].Split);
        point = lastYellow ? ORPFirstThroughYellow : ORPLastThroughYellow;
      } else if (rm == 0 || rm == 2 || rm == 3) {
        point = rule0;
      }
    } else {
      continue;
    }
    if (point >= 0) r.OffsetReferencePoint = uint8_t(point);
    return;
  }
  // No approach runs any of the reference phases: the offset refers to the yellow of the arterial
  // phase.
  r.OffsetReferencesCrossStreet = 0;
  r.OffsetReferencePoint = ORPArterialPhaseYellow;
}

}  // namespace

// Fills the intersection's timing record for each common plan that the document also has. The
// steps build on each other: adjusted cycle, left-turn sequence, splits, pedestrian phases,
// fallbacks for movements without time, split phasing, and finally the offset with its reference
// point. Phase numbers and lanes must already be in the record, as ApplyToIntersection leaves
// them.
void ApplyTimingPlans(TUtdfExchange& x, TUtdfIntersection& n, TDiagramForm& diagram, IntersectionLink& link,
                      bool reportErrors) {
  TIntersectionParameters& ip = link.Parameters();
  IntersectionRecord& r = ip.Record;
  const int orientation = EffectiveForwardOrientation(diagram.ArterialParms(), r);
  const bool compass = IsCompassOrientation(orientation);
  const bool timingRead = tableRead(n, UtdfReadTimings);
  const bool phasingRead = tableRead(n, UtdfReadPhasings);

  // Approaches 0 and 1 lie on the artery, so their street name can name the whole artery.
  if (tableRead(n, UtdfReadLayout) && compass)
    for (int a : {0, 1}) {
      const uint8_t b = uint8_t(ApproachDirectionName(orientation, a));
      const QString& street = n.Layout.Links[UtdfOppositeDirection[UtdfBoundDirection(n, b)]].Name;
      if (!street.isEmpty()) {
        NameArteryIfUnnamed(diagram, street);
        break;
      }
    }

  for (const QString& id : x.UtdfCommonPlanIds) {
    const int P = FindNetworkPlanByName(id);
    IntersectionTimingRecord* tp = ip.Timing(P);
    if (P < 0 || !tp) continue;
    const int e = n.PlanIndexOf(id);
    // The loop ends at the first common plan this node lacks, so the plans listed after it are not
    // applied and at most one message appears.
    if (e >= int(n.TimingPlans.size())) {
      if (reportErrors)
        messageDlg(QStringLiteral("Unable to set timing data for intersection #%1\r\nThere is no data for this "
                                  "intersection in Timing Plan \"%2\".")
                       .arg(n.NodeId)
                       .arg(id),
                   PromptKind::Error, PbOk | PbHelp, UtdfHelpContext);
      break;
    }
    const TUtdfTimingPlan& E = n.TimingPlans[size_t(e)];
    IntersectionTimingRecord& t = *tp;
    const double C = NetworkTimingPlans()[size_t(P)].CycleLength;
    const bool cycle = positive(E.CL);

    if (timingRead) {
      // Picks the cycle factor closest to the file's cycle divided by the network's. A file cycle
      // of 60 s in a network cycle of 120 s looks for the factor nearest 0.5. On a tie the earlier
      // factor stays, and without a cycle in the file it is the full cycle.
      int best = ACFull;
      const double ratio = cycle ? SafeDiv(E.CL, C) : 0.0;
      if (ratio > 0)
        for (int i = 1; i < AdjustedCycleCount; ++i)
          if (std::fabs(AdjustedCycleFactors[i] - ratio) < std::fabs(AdjustedCycleFactors[best] - ratio)) best = i;
      t.AdjustedCycle = uint8_t(best);
    }
    const double wC = AdjustedCycleFactor(t.AdjustedCycle) * C;
    // The margin lets through cycles that differ only because one was rounded to one decimal. A
    // computed cycle is not compared, since the file did not state it.
    if (timingRead && cycle && !E.CycleComputed && std::fabs(wC - E.CL) > 0.051)
      x.NoteUtdfImport(n.NodeId, QStringLiteral("cycle %1 s in the file, %2 s in the document")
                                     .arg(QLocale::c().toString(E.CL, 'g', 6), QLocale::c().toString(wC, 'f', 1)));
    // Splits become percentages of the file's own cycle, so their proportions survive when the
    // document's cycle differs: 15 s of 60 s stays 25 percent. A computed cycle is no such base,
    // and the document's cycle is used.
    auto toPercent = [&](double seconds) { return E.CycleComputed ? SafeDiv(seconds * 100.0, wC) : SafeDiv(seconds * 100.0, E.CL); };

    if (compass)
      for (uint8_t b : UtdfBounds) {
        const int w = UtdfApproachOfBound(orientation, b);
        const int d = UtdfBoundDirection(n, b);
        ApproachTimingRecord& at = t.Approaches[w];
        ApproachRecord& ar = r.Approaches[w];
        // The sequence must be known before the splits, because movementSplitSeconds treats a
        // lead-lag left differently.
        if (timingRead && phasingRead) {
          const UtdfLeftSequence seq = LeftTurnSequence(x, n, b, e);
          at.LeftTurnPhasing = seq.Lead && seq.Lag ? LTPLeadLag : seq.Lead ? LTPLead : seq.Lag ? LTPLag : LTPNone;
        }
        if (timingRead && cycle)
          for (int mv : {int(MVThrough), int(MVLeft)})
            at.Splits[mv].Split =
                float(toPercent(movementSplitSeconds(x, n, b, e, mv, r, w, at, ar.Movements[mv])));
        const int type = at.LeftTurnPhasing;
        // A left that leads or lags but has neither phase nor time runs with the through beside it
        // and takes over its split and phase.
        if (phasingRead && type != LTPNone && type != LTPLeadLag && at.Splits[MVLeft].Split == 0 &&
            ar.Movements[MVLeft].PhaseNumber == 0) {
          at.Splits[MVLeft] = at.Splits[MVThrough];
          ar.Movements[MVLeft] = ar.Movements[MVThrough];
        }
        if (type == LTPLeadLag && timingRead) {
          const TUtdfLaneData& gL = group(n, UtdfBoundMovement(n, b, 2), d);
          double lag = 0;
          // Slot 0 belongs to the leading left, so the lagging one is sought in slots 1 to 3. The
          // first with time counts, protected phases before permitted ones.
          for (int i = 1; i < 4 && lag == 0; ++i) lag = split(n, e, gL.Phase[i]);
          for (int i = 1; i < 4 && lag == 0; ++i) lag += split(n, e, gL.PermPhase[i]);
          if (lag == 0) {
            const UtdfBothBarriers both = ThroughInBothBarriers(n, b, e);
            // Without a lagging phase of its own, the left lags in the through's extra phases
            // beyond the barrier, when these do not come late.
            if (both.Holds && !both.Late) {
              const TUtdfLaneData& gT = group(n, UtdfBoundMovement(n, b, 1), d);
              for (uint8_t p : both.Extra) {
                if (!validPhase(n, p) || n.PhaseUseCount(p - 1) <= 0) continue;
                lag += split(n, e, p);
                // ApplyPhaseParameters wants the slot, not the phase number. The phase is always
                // found, since Extra was collected from this same list.
                const auto slot = std::find(gT.Phase.begin(), gT.Phase.end(), p) - gT.Phase.begin();
                ApplyPhaseParameters(x, n, int(slot), d, ar.Movements[MVLagLeft], UtdfBoundMovement(n, b, 1));
              }
            }
          }
          at.Splits[MVLagLeft].Split = float(SafeDiv(lag * 100.0, E.CL));
        }
      }

    // Phases with time that no movement uses: exclusive pedestrian phases.
    if (timingRead && cycle && compass) {
      TUtdfIntersection* controller = n.ControllerNode();
      std::vector<TUtdfIntersection*> sameController;
      bool othersCollected = false;
      // i counts from 0 and the phase number is i + 1. Only phases with time that no movement of
      // this node uses go further.
      for (int i = 0; i < n.PhaseSlotCount(e); ++i) {
        const double s = split(n, e, i + 1);
        if (s <= 0 || n.EffectivePhaseUseCount(i) > 0) continue;
        // A phase the phasing table names without a BRP is absent.
        if (phasingRead && i < int(n.Phases.size()) && !n.Phases[size_t(i)].exists()) continue;
        // The other nodes on the same controller are gathered once per plan, and only when a
        // candidate turns up. A phase that serves traffic at one of them is no pedestrian phase
        // here.
        if (!othersCollected) {
          for (const auto& other : x.UtdfNodeList)
            if (other.get() != &n && other->ControllerNode() == controller) sameController.push_back(other.get());
          othersCollected = true;
        }
        if (std::any_of(sameController.begin(), sameController.end(),
                        [i](TUtdfIntersection* o) { return o->EffectivePhaseUseCount(i) > 0; }))
          continue;
        int matched = 0;
        // Looks for the street whose phases share ring and barrier with the pedestrian phase,
        // through before left. A match on the north-south street selects it, anything else the
        // east-west street.
        for (uint8_t b : {uint8_t(UtdfNB), uint8_t(UtdfSB)}) {
          for (int slot : {1, 2}) {
            const int q = firstExisting(n, n.MovementPhases(UtdfBoundDirection(n, b), UtdfBoundMovement(n, b, slot), true));
            if (q && sameRingAndBarrier(n, q, i + 1)) {
              matched = q;
              break;
            }
          }
          if (matched) break;
        }
        const uint8_t streetBound = matched ? uint8_t(UtdfNB) : uint8_t(UtdfEB);
        const int pa = PedestrianPhaseApproach[UtdfApproachOfBound(orientation, streetBound)];
        if (phasingRead) {
          // The pedestrian phase is placed against the matching phase, or against the first
          // existing eastbound left. It lags when it comes later; an earlier place, or no phase to
          // compare with, makes it lead.
          const int last = matched ? matched
                                   : firstExisting(n, n.MovementPhases(UtdfBoundDirection(n, UtdfEB), UtdfBoundMovement(n, UtdfEB, 2), true));
          const TUtdfPhaseData* ph = phase(n, i + 1);
          const TUtdfPhaseData* other = phase(n, last);
          t.Approaches[pa].PedestrianPhasing =
              (ph && other && n.ComparePhaseOrder(ph->BRP, other->BRP) > 0) ? PPLag : PPLead;
          PhaseMovementRecord& block = r.Approaches[pa].Movements[MVPedestrian];
          block.PhaseNumber = uint16_t(i + 1);
          applyPhaseData(x, n, block);
        }
        t.Approaches[pa].Splits[MVPedestrian].Split = float(SafeDiv(s * 100.0, E.CL));
      }
    }

    if (timingRead && phasingRead && compass) {
      for (int w = 0; w < ApproachCount; ++w) {
        const int o = OppositeApproach[w];
        ApproachTimingRecord& at = t.Approaches[w];
        ApproachRecord& ar = r.Approaches[w];
        const bool throughLanes = ar.LaneGroups[LGThrough].Lanes > 0;
        // A through without time borrows from its own left when that has a phase, or else from the
        // opposite through if it has through lanes. Split and phase data go together, so the
        // clearance times fit the split.
        if ((t.Approaches[o].LeftTurnPhasing == LTPNone || !throughLanes) && at.Splits[MVThrough].Split == 0) {
          if (at.LeftTurnPhasing != LTPNone) {
            at.Splits[MVThrough] = at.Splits[MVLeft];
            ar.Movements[MVThrough] = ar.Movements[MVLeft];
          } else if (throughLanes) {
            at.Splits[MVThrough] = t.Approaches[o].Splits[MVThrough];
            ar.Movements[MVThrough] = r.Approaches[o].Movements[MVThrough];
          }
        }
        for (int mv : {int(MVThrough), int(MVLeft)}) {
          if (at.Splits[mv].Split > 0) continue;
          // A movement still without time gets its minimum split, less 0.01 s: 20 s in a cycle of
          // 100 s gives 19.99 percent. A minimum of 0 turns negative this way and takes the other
          // branch, where the clearance times are cleared along with the split.
          const double s = SafeDiv((ar.Movements[mv].MinimumSplit - 0.01) * 100.0, wC);
          if (s > 0) {
            at.Splits[mv].Split = float(s);
          } else {
            at.Splits[mv].Split = 0;
            ar.Movements[mv].Yellow = 0;
            ar.Movements[mv].AllRed = 0;
          }
        }
      }
      for (int w = 0; w < ApproachCount; ++w) {
        const int o = OppositeApproach[w];
        ApproachTimingRecord& at = t.Approaches[w];
        ApproachTimingRecord& ot = t.Approaches[o];
        const ApproachRecord& ar = r.Approaches[w];
        const ApproachRecord& orr = r.Approaches[o];
        const int lw = ar.Movements[MVLeft].PhaseNumber, lo = orr.Movements[MVLeft].PhaseNumber;
        const int tw = ar.Movements[MVThrough].PhaseNumber, to = orr.Movements[MVThrough].PhaseNumber;
        const bool bothLefts = at.Splits[MVLeft].Split > 0 && ot.Splits[MVLeft].Split > 0;
        // Two lefts with time in the same ring cannot run together, so the approaches run one
        // after the other: the one whose left comes later in its ring lags. Both sides are set at
        // once, so the test fails when the loop reaches the opposite approach.
        if (at.LeftTurnPhasing == LTPNone && ot.LeftTurnPhasing == LTPNone && lo != tw && to != lw && bothLefts &&
            validPhase(n, lw) && validPhase(n, lo) && n.Phases[lw - 1].ring() == n.Phases[lo - 1].ring()) {
          const bool later = n.Phases[lw - 1].position() >= n.Phases[lo - 1].position();
          at.LeftTurnPhasing = later ? LTPSplitLag : LTPSplitLead;
          ot.LeftTurnPhasing = later ? LTPSplitLead : LTPSplitLag;
        } else if (((at.LeftTurnPhasing == LTPLead && ot.LeftTurnPhasing == LTPLag) ||
                    (at.LeftTurnPhasing == LTPLag && ot.LeftTurnPhasing == LTPLead)) &&
                   tw == lw && to == lo && bothLefts) {
          // Each approach runs its left and through in one phase, one side leading and the other
          // lagging, which is split phasing. Adding 3 relies on the split values standing three
          // after plain lead and lag in the LTP values.
          at.LeftTurnPhasing = uint8_t(at.LeftTurnPhasing + 3);
          ot.LeftTurnPhasing = uint8_t(ot.LeftTurnPhasing + 3);
        }
      }
      // The flag comes from the opposite approach's permitted left, not from the approach's own.
      for (int w = 0; w < ApproachCount; ++w)
        t.Approaches[w].LeftTurnSequenceHeld = r.Approaches[OppositeApproach[w]].PermittedLeft;
    }

    // The offset is a percentage of the file's cycle: 15 s of 60 s gives 25. It must be stored
    // before applyOffsetReference, which may add clearance time to it.
    if (timingRead && cycle && !UtdfIsMissing(E.Off)) {
      double offset = E.Off * 100.0 / E.CL;
      WrapPercent(offset);
      t.Offset = float(offset);
    }
    if (timingRead) applyOffsetReference(x, E, r, t);
  }
}

}  // namespace wl
