/*
 * Computes the saturation flows of an approach's lane groups and the cycle length that reaches a
 * wanted volume to capacity ratio. Lanes and volumes are first gathered into through (0), left (1)
 * and right (2) groups; then an ideal flow is multiplied by one factor after another. Only the
 * left-turn factor looks at the opposing approach and the splits, and it can ask for the groups to
 * be redrawn, after which the flows are computed once more.
 */
#include "model/capacity.h"

#include "model/diagramform.h"
#include "model/network.h"
#include "model/offsets.h"
#include "model/rings.h"
#include "platform/numeric.h"

#include <algorithm>
#include <cmath>

namespace wl {

namespace {

const ApproachTimingRecord& approachTiming(const IntersectionTimingRecord& t, int k) { return t.Approaches[k]; }
const MovementVolumeRecord& volumeRecord(const IntersectionTimingRecord& t, int k, int m) {
  return t.Approaches[k].Volumes[m];
}
const LaneGroupRecord& laneGroup(const IntersectionRecord& r, int k, int m) { return r.Approaches[k].LaneGroups[m]; }

double adjustedCycle(const IntersectionTimingRecord& t, double cycle) { return cycle * AdjustedCycleFactor(t.AdjustedCycle); }

bool isAbsent(const CapacityContext& c, int approach, int movement) {
  return ClassifyMovement(c.Arterial, c.Intersection, c.Timing, movement, approach) == MDAbsent;
}

}  // namespace

int AdjustedVolume(const IntersectionTimingRecord& timing, int approach, int movement) {
  const MovementVolumeRecord& v = volumeRecord(timing, approach, movement);
  return RoundFlow(double(v.Volume) * v.VolumeMultiplier);
}

// Right turns are settled first, then left turns on the lane counts that step left behind, and
// last the volumes, which follow the lanes. Lanes are only moved between groups, so their total
// stays the same.
LaneGroupAssignment AssignLanesToGroups(const IntersectionRecord& intersection, const IntersectionTimingRecord& timing,
                                        int k) {
  LaneGroupAssignment a;
  auto& lanes = a.Lanes;
  auto& volumes = a.Volumes;
  for (int m = 0; m < LaneGroupCount; ++m) {
    lanes[m] = laneGroup(intersection, k, m).Lanes;
    volumes[m] = AdjustedVolume(timing, k, m);
  }
  // Shared right turns: the right lanes serve through traffic when that is
  // the heavier load per lane, otherwise a through lane serves right turns.
  if (laneGroup(intersection, k, LGRight).SharedWithThrough && lanes[0] + lanes[2] > 1) {
    const MovementVolumeRecord& th = volumeRecord(timing, k, LGThrough);
    const MovementVolumeRecord& rt = volumeRecord(timing, k, LGRight);
    // The condition above keeps this divisor at 1 or more. With one through and one right lane and
    // volumes of 600 and 100, 600 / 1 is set against 100 / 2, so the right lane joins the through
    // group.
    const double throughPerLane = double(th.Volume) * th.VolumeMultiplier / (lanes[0] + lanes[2] - 1);
    const double rightPerLane = double(rt.Volume) * rt.VolumeMultiplier / (lanes[2] + 1);
    if (throughPerLane > rightPerLane) {
      if (lanes[0] == 0 && lanes[1] > 0)
        lanes[1] += lanes[2];
      else
        lanes[0] += lanes[2];
      lanes[2] = 0;
    } else if (lanes[0] > 0) {  // without a through lane there is none to give
      lanes[0] -= 1;
      lanes[2] += 1;
    }
  }
  if (laneGroup(intersection, k, LGLeft).SharedWithThrough && lanes[0] + lanes[1] > 1) {
    if (lanes[0] == 0 && lanes[2] > 0)
      lanes[2] += lanes[1];
    else
      lanes[0] += lanes[1];
    lanes[1] = 0;
  }
  // Volumes follow the lanes.
  if (lanes[0] > 0) {
    // A turn group without lanes hands its volume to the through group; TurnProportion later finds
    // the moved part as the gap between the movement's own volume and what its group kept.
    for (int m : {1, 2})
      if (lanes[m] == 0) {
        volumes[0] += volumes[m];
        volumes[m] = 0;
      }
  } else if (lanes[2] > 0 && lanes[1] == 0) {
    volumes[2] += volumes[1];
    volumes[1] = 0;
  } else if (lanes[2] == 0) {
    volumes[1] += volumes[2];
    volumes[2] = 0;
  }
  return a;
}

void AssignLanesToGroups(const IntersectionRecord& intersection, const IntersectionTimingRecord& timing, int approach,
                         LaneGroupValues& lanes, LaneGroupValues& volumes) {
  const LaneGroupAssignment a = AssignLanesToGroups(intersection, timing, approach);
  lanes = a.Lanes;
  volumes = a.Volumes;
}

double LaneWidthAdjustment(const IntersectionRecord& intersection, int k, int m) {
  const double w = laneGroup(intersection, k, m).LaneWidth;
  return w >= 8.0 ? 1.0 + (w - 12.0) / 30.0 : 1.0;
}

double HeavyVehicleAdjustment(const IntersectionTimingRecord& timing, int k, int m) {
  const double hv = volumeRecord(timing, k, m).HeavyVehicles;
  // Five percent give 100 / 105 = 0.952; a share outside 0 to 100 counts as none.
  return hv >= 0.0 && hv <= 100.0 ? 100.0 / (100.0 + hv) : 1.0;
}

double GradeAdjustment(const IntersectionRecord& intersection, int k, int m) {
  const double g = laneGroup(intersection, k, m).Grade;
  return g >= -6.0 && g <= 10.0 ? 1.0 - g / 200.0 : 1.0;
}

double ParkingAdjustment(const IntersectionRecord& intersection, const IntersectionTimingRecord& timing, int k,
                         const LaneGroupValues& lanes, int m) {
  const int n = lanes[m];
  if (n == 0) return 1.0;
  bool parking = laneGroup(intersection, k, m).Parking;
  double manoeuvres = volumeRecord(timing, k, m).ParkingManoeuvres;
  if (m == LGThrough) {
    // The curb side of turn groups without lanes of their own is the through group's.
    if (!parking)
      for (int j : {1, 2})
        if (lanes[j] == 0 && laneGroup(intersection, k, j).Parking) {
          parking = true;
          manoeuvres += volumeRecord(timing, k, j).ParkingManoeuvres;
        }
    if (lanes[1] > 0 && lanes[2] > 0) parking = false;
  }
  double f = 1.0;
  // Two lanes with 20 manoeuvres give (2 - 0.1 - 0.1) / 2 = 0.9. One lane with 180 would come to
  // 0, which the floor of 0.05 prevents.
  if (parking && manoeuvres >= 0.0 && manoeuvres <= 180.0) f = (n - 0.1 - 18.0 * manoeuvres / 3600.0) / n;
  return std::max(f, 0.05);
}

double BusBlockageAdjustment(const IntersectionTimingRecord& timing, int k, const LaneGroupValues& lanes, int m) {
  const int n = lanes[m];
  if (n == 0) return 1.0;
  double buses = volumeRecord(timing, k, m).BusesStopping;
  if (m == LGThrough) {
    if (buses == 0)
      for (int j : {1, 2})
        if (lanes[j] == 0) buses += volumeRecord(timing, k, j).BusesStopping;
    if (lanes[1] > 0 && lanes[2] > 0) buses = 0;
  }
  buses = std::min(buses, 250.0);
  return std::max((n - 14.4 * buses / 3600.0) / n, 0.05);
}

double AreaTypeAdjustment(const IntersectionRecord& intersection, int k, int m) {
  return laneGroup(intersection, k, m).CentralBusinessDistrict ? 0.9 : 1.0;
}

double LaneUtilizationAdjustment(const IntersectionTimingRecord& timing, int k, const LaneGroupValues& lanes, int m) {
  const MovementVolumeRecord& v = volumeRecord(timing, k, m);
  if (!v.LaneUtilizationComputed) return v.LaneUtilization;
  switch (m) {
    case LGThrough:
      return lanes[m] >= 3 ? 0.91 : lanes[m] == 2 ? 0.95 : 1.0;
    case LGLeft:
      return lanes[m] >= 2 ? 0.97 : 1.0;
    default:
      return lanes[m] >= 2 ? 0.88 : 1.0;
  }
}

// For the through group this is the volume moved there over the group's total: 100 left turns
// pooled with 400 through vehicles give 0.2. A turn group on an approach with several lanes is
// treated as serving its own movement alone, hence 1 or 0. The test for an empty through group
// also prevents a division by zero.
double TurnProportion(const IntersectionTimingRecord& timing, int k, const LaneGroupAssignment& groups, int movement,
                      int group) {
  if (groups.Volumes[0] == 0 || (group != LGThrough && groups.TotalLanes() > 1)) return movement == group ? 1.0 : 0.0;
  return double(AdjustedVolume(timing, k, movement) - groups.Volumes[movement]) / groups.Volumes[0];
}

// With a right-turn share of 0.2 and 210 pedestrians, several lanes give 1 - 0.2 * 0.25 = 0.95 and
// a single lane gives 0.9 - 0.2 * 0.235 = 0.853.
double RightTurnAdjustment(const IntersectionTimingRecord& timing, int k, const LaneGroupAssignment& groups, int m) {
  const double p = TurnProportion(timing, k, groups, LGRight, m);
  const double peds = std::min<double>(volumeRecord(timing, k, LGRight).ConflictingPedestrians, 1700.0);
  double f;
  if (groups.TotalLanes() > 1)
    f = 1.0 - p * (0.15 + peds / 2100.0);
  else
    f = p != 0 ? 0.9 - p * (0.135 + peds / 2100.0) : 1.0;
  return std::max(f, 0.05);
}

double PermittedLeftEquivalence(bool exclusive, double vo) {
  static constexpr double Breakpoints[7] = {1, 200, 400, 600, 800, 1000, 1200};
  static constexpr double Shared[7] = {1.4, 1.7, 2.1, 2.5, 3.1, 3.7, 4.5};
  static constexpr double Exclusive[7] = {1.3, 1.6, 1.9, 2.3, 2.8, 3.3, 4.0};
  const double* row = exclusive ? Exclusive : Shared;
  if (!(vo > Breakpoints[0])) return row[0];
  if (vo <= 1000.0) {
    // The limit of 1000 makes the search stop inside the table. For 300 in a shared lane it stops
    // at 400 and yields 1.7 + 0.4 * 100 / 200 = 1.9.
    int i = 1;
    while (Breakpoints[i] < vo) ++i;
    const double x0 = Breakpoints[i - 1], x1 = Breakpoints[i];
    return row[i - 1] + (row[i] - row[i - 1]) * (vo - x0) / (x1 - x0);
  }
  // Above the table: the gap-acceptance form it was drawn from. Shared lanes
  // count the left-turning car itself, hence the 1 taken off.
  const double s = exclusive ? 2.5 : 4.5;
  const double e = (1.0 - std::exp(-vo * s / 3600.0)) * 1900.0 / (vo * std::exp(-vo * 4.5 / 3600.0));
  return exclusive ? e : e - 1.0;
}

// Changes the green times only if k's left turn leads while the opposing one does not, or if both
// only lead and k has the larger split. The lost time the caller took off gf and gq is then given
// back and g becomes G. G may be zero or negative, so the caller has to test g again.
void SplitProtectedPermittedGreen(const IntersectionTimingRecord& timing, int k, double G, double lostTime,
                                  PermittedGreen& green) {
  const int o = OppositeApproach[k];
  const int p = timing.Approaches[k].LeftTurnPhasing;
  const int q = timing.Approaches[o].LeftTurnPhasing;
  const bool leadFirst = p == LTPLead || p == LTPSplitLead;
  bool move = PhasingLeads(p) && (q == LTPNone || q == LTPLag || q == LTPLeadLag || q == LTPSplitLag);
  if (!move && leadFirst && (q == LTPLead || q == LTPSplitLead))
    move = timing.Approaches[k].Splits[MVLeft].Split > timing.Approaches[o].Splits[MVLeft].Split;
  if (!move) return;
  green.g = G;
  green.gf = std::max(0.0, std::min(green.gf + lostTime, green.g));
  green.gq = std::max(0.0, std::min(green.gq + lostTime, green.g));
}

// The factor is the permitted green weighted by what each stretch of it is worth to the lane,
// divided by g. The stretches are gf, gq and the remainder gu. deFacto is set but never cleared
// here, so the caller must start it as false.
double PermittedLeftTurnAdjustment(const CapacityContext& c, bool shared, double plt, int m, bool& deFacto) {
  const int k = c.Approach;
  const int o = OppositeApproach[k];
  const double ca = adjustedCycle(c.Timing, c.Cycle);
  const int n = c.Subject.Lanes[m];
  const bool subjectSingle = c.Subject.TotalLanes() == 1;
  const bool opposingSingle = c.Opposing.TotalLanes() == 1;
  if (n == 0) return 1.0;
  const ApproachTimingRecord& kt = approachTiming(c.Timing, k);
  const ApproachTimingRecord& ot = approachTiming(c.Timing, o);
  const MovementVolumeRecord& left = kt.Volumes[LGLeft];

  // 1-2: left turns per cycle, opposing flow and opposing flow per lane and cycle.
  const double ltc = SafeDiv(double(left.Volume) * left.VolumeMultiplier * ca / 3600.0, left.PeakHourFactor);
  // vo is an hourly flow, volc the flow per lane and cycle: 720 an hour, a 100 s cycle, two lanes
  // and a peak hour factor of 1 give 10. If the opposing through is absent, both stay 0.
  double vo = 0, volc = 0;
  if (!isAbsent(c, o, MVThrough)) {
    const MovementVolumeRecord& th = ot.Volumes[LGThrough];
    vo = SafeDiv(double(th.Volume) * th.VolumeMultiplier,
                 LaneUtilizationAdjustment(c.Timing, o, c.Opposing.Lanes, LGThrough));
    const int no = laneGroup(c.Intersection, o, LGThrough).Lanes;
    if (no != 0) volc = SafeDiv(vo * ca / 3600.0, no * double(th.PeakHourFactor));
  }

  // 3: the green of k's street left to the permitted turns.
  double share = CollectRingSplits(c.Arterial, c.Intersection, c.Timing, k).LongerTotal -
                 LongerLeadingLeft(c.Arterial, c.Intersection, c.Timing, k) -
                 LongerLaggingLeft(c.Arterial, c.Intersection, c.Timing, false, k, c.Cycle);
  const ApproachTimingRecord& pedestrian = approachTiming(c.Timing, PedestrianPhaseApproach[k]);
  if (pedestrian.PedestrianPhasing != PPNone) share -= pedestrian.Splits[MVPedestrian].Split;
  const PhaseMovementRecord& through = c.Intersection.Approaches[k].Movements[MVThrough];
  const double tl = double(through.StartUpLostTime) + through.ClearanceLostTime;
  PermittedGreen green;
  green.g = share * ca / 100.0 - tl;
  const double G = share * ca / 100.0 - through.Yellow - through.AllRed;
  // The clamps to the range 0 to g below need a positive upper limit.
  if (!(green.g > 0)) return 1.0;

  // 4: opposing green and queue ratio.
  const double go = ot.Splits[MVThrough].Split * ca / 100.0 - tl;
  // An opposing green of 40 s in a 100 s cycle gives 1 - 1.2 * 0.4 = 0.52; from five sixths of the
  // cycle upwards the ratio is 0.
  const double qro = std::max(0.0, 1.0 - 1.2 * SafeDiv(go, ca));

  // 5: green before the first left turn blocks a shared lane.
  if (shared) {
    const double gf = subjectSingle ? G * std::exp(-0.860 * std::pow(ltc, 0.629)) - tl
                                    : G * std::exp(-0.882 * std::pow(ltc, 0.717)) - tl;
    green.gf = std::clamp(gf, 0.0, green.g);
  }
  // 6: green while the opposing queue clears.
  double gq;
  if (!opposingSingle || !shared) {
    // Capping r at 0.49 keeps the divisor at 0.01 or more. With volc 10, qro 0.52, go 40 and 4 s
    // lost, r is 0.12 and gq is 5.2 / 0.38 - 4 = 9.7 s.
    const double r = go > 0 ? (1.0 - qro) * volc / go : 1.0;
    gq = volc * qro / (0.5 - std::min(r, 0.49)) - tl;
  } else {
    gq = 4.943 * std::pow(volc, 0.762) * std::pow(qro, 1.061) - tl;
  }
  green.gq = std::clamp(gq, 0.0, green.g);

  // 7: protected-plus-permitted phasing measured from the start of green.
  SplitProtectedPermittedGreen(c.Timing, k, G, tl, green);
  const double g = green.g, gf = green.gf, gqc = green.gq;
  if (!(g > 0)) return 1.0;

  // 8: unsaturated green and the proportion of left turns in the lane.
  const double gu = g - std::max(gqc, gf);
  const double el1 = PermittedLeftEquivalence(!shared, vo);
  // Left turns gather in one lane, so their share there is higher than in the group. With plt 0.2,
  // two lanes, g 30, gu 20, el1 2 and gf 5 it is 0.2 * (1 + 30 / 19.24) = 0.51. It can pass 1; a
  // single lane keeps plt.
  const double pl = plt * (1.0 + (n - 1) * g / (gu / el1 + gf + 4.24));

  if (!shared) return (gu / el1 + gf) / g;

  if (!opposingSingle) {
    const double fm = (gu / (1.0 + pl * (el1 - 1.0)) + gf) / g;
    // A share of 1 or more means the lane holds left turns alone. The caller reacts by taking
    // lanes out of the through group.
    if (pl >= 1.0 && c.Subject.Lanes[LGThrough] >= 2) deFacto = true;
    // The other lanes count at 0.91: a factor of 0.6 for the shared lane of two gives (0.6 + 0.91)
    // / 2 = 0.755.
    return subjectSingle ? fm : (fm + 0.91 * (n - 1)) / n;
  }

  // 9: a single opposing lane whose own left turns open gaps.
  const double diff = std::max(gqc - gf, 0.0);
  const double nq = diff / 2.0;
  const double plto = TurnProportion(c.Timing, o, c.Opposing, LGLeft, LGThrough);
  // With nq 2 and an opposing left share of 0.5 this is (1 - 0.25) / 0.5 = 1.5. As the share nears
  // 0 the formula approaches nq, which is used directly to avoid dividing by zero.
  double el2 = plto <= 0.000001 ? nq : (1.0 - std::pow(1.0 - plto, nq)) / plto;
  el2 = std::max(el2, 1.0);
  const double p = subjectSingle ? plt : pl;
  const double fm = (diff / (1.0 + p * (el2 - 1.0)) + gf + gu / (1.0 + p * (el1 - 1.0))) / g;
  if (subjectSingle || (m == LGLeft && n == 2)) return fm;
  return (fm + 0.91 * (n - 1)) / n;
}

// Two questions choose the formula: whether left turns share the lanes of another group, and
// whether they are protected, permitted or both. Groups that carry no left turns get 1.
double LeftTurnAdjustment(const CapacityContext& c, int m, bool& deFacto) {
  const int k = c.Approach;
  const int o = OppositeApproach[k];
  const bool leftShares = laneGroup(c.Intersection, k, LGLeft).SharedWithThrough && c.Subject.Lanes[LGLeft] == 0;
  if (m == LGRight && c.Subject.TotalLanes() != 1) return 1.0;
  if (m != LGLeft && !leftShares) return 1.0;
  if (volumeRecord(c.Timing, k, LGLeft).Volume == 0) return 1.0;
  const double plt = TurnProportion(c.Timing, k, c.Subject, LGLeft, m);
  const int phasing = approachTiming(c.Timing, k).LeftTurnPhasing;
  const bool isProtected = phasing != LTPNone;
  const bool isPermitted = c.Intersection.Approaches[k].PermittedLeft != 0;
  const bool protectedOnly = (isProtected && !isPermitted) || c.ProtectedMode;

  if (leftShares) {
    if (protectedOnly) return 1.0 / (1.0 + 0.05 * plt);
    if (!isProtected && !isPermitted) return 1.0;
    if (!isProtected) return PermittedLeftTurnAdjustment(c, true, plt, m, deFacto);
    const double vo = SafeDiv(c.Opposing.Volumes[LGThrough],
                              LaneUtilizationAdjustment(c.Timing, o, c.Opposing.Lanes, LGThrough));
    if (vo > 1220.0) return 1.0 / (1.0 + 4.525 * plt);
    // With vo 400 and plt 0.2 this is 1000 / (1000 + 409 * 0.2) = 0.924. The test above keeps 1400
    // - vo at 180 or more.
    return (1400.0 - vo) / ((1400.0 - vo) + (235.0 + 0.435 * vo) * plt);
  }

  if (protectedOnly) return 0.95;
  if (!isProtected && !isPermitted) return 1.0;
  const double f = PermittedLeftTurnAdjustment(c, false, plt, m, deFacto);
  if (!isProtected) return f;
  // Protected plus permitted: the protected time at 0.95, the permitted time
  // (the opposing through green) at the permitted factor.
  const double ca = adjustedCycle(c.Timing, c.Cycle);
  const ApproachTimingRecord& kt = approachTiming(c.Timing, k);
  const PhaseMovementRecord* movements = c.Intersection.Approaches[k].Movements;
  double P = 0;
  if (phasing == LTPLead || phasing == LTPLeadLag || phasing == LTPSplitLead)
    P = kt.Splits[MVLeft].Split * ca / 100.0 - movements[MVLeft].AllRed;
  if (phasing == LTPLeadLag) P += kt.Splits[MVLagLeft].Split * ca / 100.0 - movements[MVLagLeft].AllRed;
  const double Q = approachTiming(c.Timing, o).Splits[MVThrough].Split * ca / 100.0 -
                   c.Intersection.Approaches[o].Movements[MVThrough].AllRed;
  // Weighted by time: 10 s protected, 30 s permitted and f 0.4 give (9.5 + 12) / 40 = 0.54. If the
  // two times add up to nothing, f stands alone.
  return P + Q > 0 ? (0.95 * P + f * Q) / (P + Q) : f;
}

// An approach index out of range gives the default result. With keepShares the flow of pooled
// turns stays in the through group and matches the volumes in Groups; without it the flow is
// shared out while those volumes stay pooled.
SaturationFlows ComputeSaturationFlows(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                                       const IntersectionTimingRecord& timing, double cycle, int k, bool keepShares,
                                       bool protectedMode) {
  SaturationFlows result;
  if (k < 0 || k >= ApproachCount) return result;
  CapacityContext c{arterial,
                    intersection,
                    timing,
                    cycle,
                    k,
                    AssignLanesToGroups(intersection, timing, k),
                    AssignLanesToGroups(intersection, timing, OppositeApproach[k]),
                    protectedMode};
  const bool absent = isAbsent(c, k, MVThrough);
  // Captures by reference, so a second call sees the regrouped lanes and overwrites the first
  // flows.
  auto computeFlows = [&]() {
    bool deFacto = false;
    for (int m = 0; m < LaneGroupCount; ++m) {
      if (absent) {
        result.Flows[m] = 0;
        continue;
      }
      const double f = double(laneGroup(intersection, k, m).IdealSaturationFlow) * c.Subject.Lanes[m] *
                       LaneWidthAdjustment(intersection, k, m) * HeavyVehicleAdjustment(timing, k, m) *
                       GradeAdjustment(intersection, k, m) *
                       ParkingAdjustment(intersection, timing, k, c.Subject.Lanes, m) *
                       BusBlockageAdjustment(timing, k, c.Subject.Lanes, m) * AreaTypeAdjustment(intersection, k, m) *
                       LaneUtilizationAdjustment(timing, k, c.Subject.Lanes, m) *
                       RightTurnAdjustment(timing, k, c.Subject, m) * LeftTurnAdjustment(c, m, deFacto);
      result.Flows[m] = RoundFlow(f);
    }
    return deFacto;
  };
  if (computeFlows()) {
    // The shared lane nearest the median carries left turns only: it becomes
    // a left lane of its own, taking the left-turn volume with it.
    auto& lanes = c.Subject.Lanes;
    auto& volumes = c.Subject.Volumes;
    // Takes the approach's own left lanes plus one: no left lane and 3 through lanes become 1 and
    // 2. The limit keeps the through count from going negative, as the one on the volume does
    // below.
    const int moved = std::min(int(laneGroup(intersection, k, LGLeft).Lanes) + 1, lanes[LGThrough]);
    lanes[LGLeft] = moved;
    lanes[LGThrough] -= moved;
    const int leftVolume = std::min(AdjustedVolume(timing, k, LGLeft), volumes[LGThrough]);
    volumes[LGThrough] -= leftVolume;
    volumes[LGLeft] += leftVolume;
    // The returned flag is ignored, so lanes are regrouped at most once.
    computeFlows();
  }
  result.Groups = c.Subject;
  if (!keepShares && c.Subject.Volumes[LGThrough] != 0) {
    // Read once, so the second turn is not computed from a flow the first has already reduced. A
    // volume of 500 with 100 right turns and a flow of 1800 moves 360 to the right group and
    // leaves 1440.
    const double throughFlow = result.Flows[LGThrough];
    for (int m : {1, 2}) {
      const double turning = AdjustedVolume(timing, k, m) - c.Subject.Volumes[m];
      const int part = Round<int>(turning * throughFlow / c.Subject.Volumes[LGThrough]);
      if (part > 0) {
        result.Flows[m] += part;
        result.Flows[LGThrough] -= part;
      }
    }
  }
  return result;
}

namespace {
const ArterialParmRecord& arterialOf(const TDiagramForm* window) {
  // Static, because the reference returned must outlive the call.
  static const ArterialParmRecord none{};
  return window ? window->ArterialParms() : none;
}
}  // namespace

SaturationFlows ComputeSaturationFlows(const TDiagramForm* window, const TIntersectionParameters& intersection,
                                       const IntersectionTimingRecord& timing, int k, bool keepShares,
                                       bool protectedMode) {
  return ComputeSaturationFlows(arterialOf(window), intersection.Record, timing, CurrentPlan().CycleLength, k,
                                keepShares, protectedMode);
}

// Sums volume over saturation flow along each approach's movement sequence, takes the larger sum
// of each pair and solves for the cycle at which the critical ratio is X. The cycle passed in only
// serves the flows, so the result is a single step and is not fed back into them. A result of -1
// means there is no such cycle.
double CycleLengthAtCriticalVC(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                               const IntersectionTimingRecord& timing, double cycle, double X) {
  SaturationFlows flows[ApproachCount];
  // All flows are needed before the sums start, since a sequence element names its own approach,
  // which need not be j.
  for (int j = 0; j < ApproachCount; ++j)
    flows[j] = ComputeSaturationFlows(arterial, intersection, timing, cycle, j, true, false);
  double y[ApproachCount] = {}, lost[ApproachCount] = {};
  for (int j = 0; j < ApproachCount; ++j) {
    if (ClassifyMovement(arterial, intersection, timing, MVThrough, j) == MDAbsent) continue;
    for (const MovementSequenceElement& e : BuildApproachMovementSequence(arterial, intersection, timing, j)) {
      if (e.Kind == MSFiller) continue;
      if (ClassifyMovement(arterial, intersection, timing, e.Movement, e.Approach) == MDAbsent) continue;
      if (e.Movement == MVThrough || e.Movement == MVLeft) {
        const int s = flows[e.Approach].Flows[e.Movement];
        if (s != 0) y[j] += double(flows[e.Approach].Groups.Volumes[e.Movement]) / s;
      }
      const PhaseMovementRecord& pm = intersection.Approaches[e.Approach].Movements[e.Movement];
      lost[j] += double(pm.StartUpLostTime) + pm.ClearanceLostTime;
    }
  }
  double Y = 0, L = 0;
  for (int a : {0, 2}) {
    // The lost time is that of the approach with the larger flow ratio, even if the other loses
    // more; a tie keeps the lower index.
    const int critical = y[a + 1] > y[a] ? a + 1 : a;
    Y += y[critical];
    L += lost[critical];
  }
  // Without volumes there is no v/c ratio to reach: the lost times alone
  // are no cycle length.
  if (!(Y > 0) || !(0.995 * X > Y)) return -1;
  // With Y 0.6, X 0.9 and 12 s lost, L / (1 - Y / X) is 36 s. The last division undoes the factor
  // adjustedCycle multiplies in, so the result is comparable with the cycle passed in.
  return L / (1.0 - Y / X) / AdjustedCycleFactor(timing.AdjustedCycle);
}

double CycleLengthAtCriticalVC(const TDiagramForm* window, const TIntersectionParameters& intersection,
                               const IntersectionTimingRecord& timing, double X) {
  return CycleLengthAtCriticalVC(arterialOf(window), intersection.Record, timing, CurrentPlan().CycleLength, X);
}

}  // namespace wl
