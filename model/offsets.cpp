/*
 * Converts an intersection's single stored offset into begin-of-green positions for its movements,
 * then derives the default band offsets and widths from them. There are two routes. When both
 * streets are split-phased, positions are read from the ring sequences and shifted by the ring
 * position of the reference point; otherwise GreenStartOffsetPercent works them out from the
 * left-turn pattern and the reference point. The through, arterial and side-street starts build on
 * that result, and RecomputeBandOffsets and RecomputeBandWidths write the outcome into the timing
 * record, skipping held entries. Positions are percent of the adjusted cycle, while lost times,
 * clearances and widths are seconds, so PercentPerSecond links the two.
 */
#include "model/offsets.h"

#include "model/rings.h"
#include "model/tables.h"
#include "platform/numeric.h"

#include <algorithm>
#include <cmath>

namespace wl {

namespace {

// Splits are percent of the adjusted cycle. Neither index is checked here, so the public routines
// fold approach numbers with & 3 before they get this far.
double Split(const IntersectionTimingRecord& t, int k, int m) { return t.Approaches[k].Splits[m].Split; }
double T(const IntersectionTimingRecord& t, int k) { return Split(t, k, MVThrough); }
double L(const IntersectionTimingRecord& t, int k) { return Split(t, k, MVLeft); }
double LL(const IntersectionTimingRecord& t, int k) { return Split(t, k, MVLagLeft); }
int Opp(int k) { return OppositeApproach[k & 3]; }

const PhaseMovementRecord& Movement(const IntersectionRecord& i, int k, int m) { return i.Approaches[k].Movements[m]; }
// In seconds: callers multiply it by PercentPerSecond before adding it to a position.
double SL(const IntersectionRecord& i, int k, int m) { return Movement(i, k, m).StartUpLostTime; }

bool LeftAbsent(const ArterialParmRecord& a, const IntersectionRecord& i, const IntersectionTimingRecord& t, int k) {
  return ClassifyMovement(a, i, t, MVLeft, k) == MDAbsent;
}

// The left-turn phasing of approach k; an absent left turn belongs to no
// pattern, so it reads as None.
int Phasing(const ArterialParmRecord& a, const IntersectionRecord& i, const IntersectionTimingRecord& t, int k) {
  // The stored pattern can still name a phasing when the left turn is absent. Code that reads
  // LeftTurnPhasing directly has to handle that case itself.
  return LeftAbsent(a, i, t, k) ? int(LTPNone) : int(t.Approaches[k].LeftTurnPhasing);
}

// Depends on the FDW reference points being consecutive enum values. The next test also needs the
// yellow points to come directly before them.
bool IsFdwPoint(int r) { return r >= ORPLastThroughFDW && r <= ORPArterialPhaseFDW; }
bool IsYellowOrFdwPoint(int r) { return r >= ORPLastThroughYellow && r <= ORPArterialPhaseFDW; }

// A left turn that lags alone (Lag or Split-Lag, not Lead+Lag).
bool LagsAlone(int phasing) { return phasing == LTPLag || phasing == LTPSplitLag; }

// Largest stored offsets stay finite; anything beyond this many cycles
// away is folded with fmod instead of stepped.
constexpr double kStepLimit = 1.0e4;

}  // namespace

// Ordinary values take at most 100 steps; larger ones go through fmod first, which keeps the sign,
// so -12345 becomes -45 and then 55. The upward loop has to run before the downward one: a tiny
// negative number plus 100 can round to exactly 100, which the second loop turns into 0.
void WrapPercent(double& x) {
  // NaN fails both loop conditions and fmod of infinity gives NaN, so without this test a
  // non-finite value would pass straight through to the callers.
  if (!std::isfinite(x)) {
    x = 0.0;
    return;
  }
  // Step by whole cycles as stored offsets expect; fold absurd values first
  // so that a damaged number cannot stall the caller.
  if (x < -kStepLimit || x >= kStepLimit) x = std::fmod(x, 100.0);
  while (x < 0) x += 100.0;
  while (x >= 100.0) x -= 100.0;
}

double WrappedPercent(double x) {
  WrapPercent(x);
  return x;
}

double AdjustedCycleSeconds(const IntersectionTimingRecord& timing, double cycle) {
  return AdjustedCycleFactor(timing.AdjustedCycle) * cycle;
}

// With an adjusted cycle of 80 s this is 1.25, so a 4 s clearance takes 5 percent.
double PercentPerSecond(const IntersectionTimingRecord& timing, double cycle) {
  return SafeDiv(100.0, AdjustedCycleSeconds(timing, cycle));
}

// The absence test looks at a alone, and the phasing is not examined, so this is meant for
// patterns where both approaches lead. Leading lefts of 12 and 18 give 12.
double ShorterLeadingLeft(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                          const IntersectionTimingRecord& timing, int a) {
  if (LeftAbsent(arterial, intersection, timing, a)) return 0.0;
  return std::min(L(timing, a), L(timing, Opp(a)));
}

// Unlike the shorter one, this checks who leads: if just the opposite approach leads with 18, the
// result is 18 whatever a's own split is.
double LongerLeadingLeft(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                         const IntersectionTimingRecord& timing, int a) {
  if (LeftAbsent(arterial, intersection, timing, a)) return 0.0;
  const bool aLeads = PhasingLeads(Phasing(arterial, intersection, timing, a));
  const bool oLeads = PhasingLeads(Phasing(arterial, intersection, timing, Opp(a)));
  if (aLeads && oLeads) return std::max(L(timing, a), L(timing, Opp(a)));
  if (aLeads) return L(timing, a);
  if (oLeads) return L(timing, Opp(a));
  return 0.0;
}

namespace {

// The lagging left of approach k as the lagging-left comparisons see it,
// extended by the through clearance of the approach facing it.
double LaggingLeftOf(const IntersectionRecord& intersection, const IntersectionTimingRecord& timing,
                     bool withClearance, int k, bool forLonger, double cycle) {
  const int phasing = timing.Approaches[k].LeftTurnPhasing;
  double x;
  // Lead+Lag has two left splits and the lagging one is stored separately. For the longer
  // comparison an unphased left counts as zero, so that its split cannot win the maximum.
  if (phasing == LTPLeadLag)
    x = LL(timing, k);
  else if (forLonger && phasing == LTPNone)
    x = 0.0;
  else
    x = L(timing, k);
  if (withClearance) {
    const PhaseMovementRecord& facing = Movement(intersection, Opp(k), MVThrough);
    double clearance = double(facing.Yellow) + facing.AllRed;
    // An FDW reference lies earlier than the yellow by the flashing time, so the distance back
    // from the end of green grows by it.
    if (IsFdwPoint(intersection.OffsetReferencePoint)) clearance += facing.FlashingDontWalk;
    x += clearance * PercentPerSecond(timing, cycle);
  }
  return x;
}

}  // namespace

// The comparison is made after the clearances are added, which can change the winner: lefts of 10
// and 12 with clearances of 6 and 3 compare as 16 and 15, giving 15.
double ShorterLaggingLeft(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                          const IntersectionTimingRecord& timing, bool withClearance, int a, double cycle) {
  if (LeftAbsent(arterial, intersection, timing, a)) return 0.0;
  return std::min(LaggingLeftOf(intersection, timing, withClearance, a, false, cycle),
                  LaggingLeftOf(intersection, timing, withClearance, Opp(a), false, cycle));
}

double LongerLaggingLeft(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                         const IntersectionTimingRecord& timing, bool withClearance, int a, double cycle) {
  if (LeftAbsent(arterial, intersection, timing, a)) return 0.0;
  return std::max(LaggingLeftOf(intersection, timing, withClearance, a, true, cycle),
                  LaggingLeftOf(intersection, timing, withClearance, Opp(a), true, cycle));
}

// Works backwards from the reference point. The offset says when that point occurs, and the
// distance from the begin of green to it is subtracted, or added when the green comes later. The
// distance depends on the left-turn pattern of b and its opposite and on the reference point.
// Split phasing on both streets and offsets that reference the cross street are handled first, and
// the pedestrian phase is applied last.
double GreenStartOffsetPercent(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                               const IntersectionTimingRecord& timing, bool withClearance, int b, double cycle) {
  b &= 3;
  const double O = timing.Offset;
  const int R = intersection.OffsetReferencePoint;

  // Split phasing on both streets: the rings give the order of the phases.
  if (IsSplitPhasedBothStreets(timing)) {
    // Through at ring position 40, reference point at 10 and offset 5 give 35. If the rings do not
    // contain the movement, control falls through to the pattern rules below.
    double p = 0.0;
    if (FindMovementInRings(arterial, intersection, timing, p, MVThrough, b, RPStart, cycle))
      return WrappedPercent(p - SplitPhaseReferenceOffset(arterial, intersection, timing, cycle) + O);
  }

  const double u = UnusedRingTimePercent(arterial, intersection, timing, b);

  // An offset that references the cross street: find the cross street's
  // begin of green, then read the arterial as if the offset referenced the
  // start of its phase's yellow.
  if (b < 2 && intersection.OffsetReferencesCrossStreet) {
    // Approach 2 fails the b < 2 test, so this call cannot enter the branch again. The second call
    // below ends too, because its copy has the cross-street flag cleared.
    double g = GreenStartOffsetPercent(arterial, intersection, timing, withClearance, 2, cycle);
    // When approach 3 leads alone, approach 2's through waits for that left turn. Taking the left
    // off moves g back to the start of the cross street's phase: 50 with a left of 12 becomes 38.
    if (!LeftAbsent(arterial, intersection, timing, 3) && PhasingLeads(Phasing(arterial, intersection, timing, 3)) &&
        !PhasingLeads(Phasing(arterial, intersection, timing, 2))) {
      g -= L(timing, 3);
      WrapPercent(g);
    }
    // Works on copies, so the caller's records keep their own reference point and offset.
    IntersectionRecord asArterial = intersection;
    asArterial.OffsetReferencePoint = ORPArterialPhaseYellow;
    asArterial.OffsetReferencesCrossStreet = 0;
    IntersectionTimingRecord atCrossGreen = timing;
    atCrossGreen.Offset = float(g);
    // Clearance is off whatever the caller asked for: the cross green starts where the arterial
    // splits end, with their clearance already inside, and adding it again would put the green too
    // late.
    double result = GreenStartOffsetPercent(arterial, asArterial, atCrossGreen, false, b, cycle);
    if (timing.Approaches[PedestrianPhaseApproach[2]].PedestrianPhasing == PPLead)
      result -= Split(timing, PedestrianPhaseApproach[2], MVPedestrian);
    return WrappedPercent(result);
  }

  double result = O;
  // These points are measured back from the end of the phase, so unused ring time shifts them; the
  // begin-of-green points are unaffected.
  if (IsYellowOrFdwPoint(R)) result -= u;

  const int o = Opp(b);
  const int pb = Phasing(arterial, intersection, timing, b);
  const int po = Phasing(arterial, intersection, timing, o);
  // The order of the tests matters. Lead+Lag counts as both leading and lagging, so two of them
  // would also match the second test. Lead facing Lead+Lag is pattern 2, Lag facing Lead+Lag is
  // pattern 3, and Lead facing Lag ends in pattern 4.
  int pattern;
  if (pb == LTPLeadLag && po == LTPLeadLag)
    pattern = 1;
  else if (PhasingLeads(pb) && PhasingLeads(po))
    pattern = 2;
  else if (PhasingLags(pb) && PhasingLags(po))
    pattern = 3;
  else
    pattern = 4;

  const double f = PercentPerSecond(timing, cycle);
  // Left at zero when the caller wants no clearance, so the formulas below need no separate case
  // for it.
  const double clLarger = withClearance ? f * ThroughClearanceSeconds(intersection, b, true) : 0.0;
  const double clSmaller = withClearance ? f * ThroughClearanceSeconds(intersection, b, false) : 0.0;
  const double Tb = T(timing, b);
  const double Lb = L(timing, b);
  const double LLb = LL(timing, b);
  const double Lo = L(timing, o);
  const double LLo = LL(timing, o);
  // Terms of the yellow and FDW rows.
  const double X = po == LTPLeadLag ? LLo : Lo;
  // Distance from the start of the leading lefts to the end of the opposite through. With Tb 40
  // and Lo 15 that is 55; if b also has a lagging left of 10, the opposite through ends earlier,
  // at 45.
  const double Q = pb == LTPLeadLag ? Tb + Lo - LLb : Tb + Lo;
  // Y is the opposite left that follows b's through, zero if none lags. Z is where the opposite
  // through ends, counted from the start of b's: Tb shortened by b's own lagging left.
  const double Y = LagsAlone(po) ? Lo : (po == LTPLeadLag ? LLo : 0.0);
  const double Z = LagsAlone(pb) ? Tb - Lb : (pb == LTPLeadLag ? Tb - LLb : Tb);
  const double bothLeftsOfOpp = Tb + Lo + LLo;
  const double withLaggingOfOpp = Tb + Lo + (po == LTPLeadLag ? LLo : 0.0);

  switch (pattern) {
    case 1:
      switch (R) {
        // One through starts when the shorter leading left ends, the other when the longer one
        // does. With offset 30 and lefts of 12 and 18, row 0 puts the start at 18 and row 1 at 12.
        // Row 2 already refers to the start of the phase.
        case 0: result -= ShorterLeadingLeft(arterial, intersection, timing, b); break;
        case 1: result -= LongerLeadingLeft(arterial, intersection, timing, b); break;
        case 2: break;
        case 3:
        case 6:
          // The through that ends last is followed by the shorter lagging left. With offset 60, a
          // lag plus clearance of 14 and 52 for b's through and both opposite lefts, the start is
          // 60 + 14 - 52 = 22. Rows 4 and 7 use the longer lag for the through that ends first.
          result += ShorterLaggingLeft(arterial, intersection, timing, withClearance, b, cycle);
          result -= bothLeftsOfOpp;
          break;
        case 4:
        case 7:
          result += LongerLaggingLeft(arterial, intersection, timing, withClearance, b, cycle);
          result -= bothLeftsOfOpp;
          break;
        case 5:
        case 8: result += clLarger - bothLeftsOfOpp; break;
        default: break;
      }
      break;
    case 2:
      switch (R) {
        case 0: result -= ShorterLeadingLeft(arterial, intersection, timing, b); break;
        case 1: result -= LongerLeadingLeft(arterial, intersection, timing, b); break;
        case 2: break;
        case 3:
        case 6: result += clSmaller - withLaggingOfOpp; break;
        case 4:
        case 7: result += clLarger - Q; break;
        case 5:
        case 8: result += clLarger - withLaggingOfOpp; break;
        default: break;
      }
      break;
    case 3:
      switch (R) {
        case 0:
        case 2:
          // The opposite approach's leading left precedes b's through in its ring, so b's green
          // starts that much after the reference point.
          if (po == LTPLeadLag) result += Lo;
          break;
        case 1:
          // The later through is the opposite one, held back by b's leading left; b's own through
          // starts earlier by Lb.
          if (pb == LTPLeadLag) result -= Lb;
          break;
        case 3:
          result += ShorterLaggingLeft(arterial, intersection, timing, withClearance, b, cycle);
          result -= Tb + X;
          break;
        case 4:
          result += LongerLaggingLeft(arterial, intersection, timing, withClearance, b, cycle);
          result -= Tb + X;
          break;
        case 5:
        case 7:
        case 8: result += clLarger - (Tb + X); break;
        case 6: result += clSmaller - (Tb + X); break;
        default: break;
      }
      break;
    default:
      switch (R) {
        case 0:
        case 2:
          // With one side leading, the same shift applies as in pattern 3: an opposite lead of 12
          // and offset 20 put b's green at 32.
          if (PhasingLeads(po)) result += Lo;
          break;
        case 1:
          if (PhasingLeads(pb)) result -= Lb;
          break;
        case 3:
        case 6: result += clSmaller - (Tb + Y); break;
        case 4:
        case 7: result += clLarger - Z; break;
        case 5:
        case 8: result += clLarger - (Tb + Y); break;
        default: break;
      }
      break;
  }

  // The street's pedestrian phase moves the arterial phase's start or yellow.
  const int pedApproach = PedestrianPhaseApproach[b];
  const int ped = timing.Approaches[pedApproach].PedestrianPhasing;
  const double pedSplit = Split(timing, pedApproach, MVPedestrian);
  // A leading pedestrian phase sits between the phase start and the green, so offset 10 with a
  // pedestrian split of 20 gives 30. A lagging one sits between the through and the phase's yellow
  // or FDW, so it is taken off instead. Reference points tied to a through movement are not
  // touched.
  if (ped == PPLead && R == ORPArterialPhaseStart) result += pedSplit;
  if (ped == PPLag && (R == ORPArterialPhaseYellow || R == ORPArterialPhaseFDW)) result -= pedSplit;

  return WrappedPercent(result);
}

// GreenStartOffsetPercent returns the begin of the leading lefts when both approaches lead, so the
// opposite left is added here to reach the through itself. With wrap false the sum may pass 100,
// for example 95 + 12 = 107; on the ring route it may also be negative.
double ThroughStartOffsetPercent(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                                 const IntersectionTimingRecord& timing, bool wrap, int b, double cycle) {
  b &= 3;
  double result;
  double p = 0.0;
  if (IsSplitPhasedBothStreets(timing) &&
      FindMovementInRings(arterial, intersection, timing, p, MVThrough, b, RPStart, cycle)) {
    // The through movement moves with the offset like every other begin of
    // green, so that the band windows follow the bands.
    result = p - SplitPhaseReferenceOffset(arterial, intersection, timing, cycle) + timing.Offset;
  } else {
    result = GreenStartOffsetPercent(arterial, intersection, timing, true, b, cycle);
    const int o = Opp(b);
    // b's through follows the opposite approach's leading left in its ring.
    if (!LeftAbsent(arterial, intersection, timing, o) && PhasingLeads(Phasing(arterial, intersection, timing, b)) &&
        PhasingLeads(Phasing(arterial, intersection, timing, o)))
      result += L(timing, o);
  }
  if (wrap) WrapPercent(result);
  return result;
}

double ThroughBandStartSeconds(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                               const IntersectionTimingRecord& timing, int b, double cycle) {
  b &= 3;
  // A start of 25 percent in an 80 s cycle is 20 s, and 2 s of start-up lost time make it 22. The
  // lost time is added after wrapping, so the result can pass the end of the cycle.
  return ThroughStartOffsetPercent(arterial, intersection, timing, true, b, cycle) * 0.01 *
             AdjustedCycleSeconds(timing, cycle) +
         SL(intersection, b, MVThrough);
}

double ArterialGreenStartOffset(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                                const IntersectionTimingRecord& timing, double cycle) {
  double result = GreenStartOffsetPercent(arterial, intersection, timing, true, 0, cycle);
  const int p0 = Phasing(arterial, intersection, timing, 0);
  // If approach 1 leads and approach 0 does not, approach 0's through waits for that left, and the
  // arterial's green really begins one left split earlier. When both lead, the value already marks
  // the start of the lefts.
  if (!LeftAbsent(arterial, intersection, timing, 1) && PhasingLeads(Phasing(arterial, intersection, timing, 1)) &&
      (p0 == LTPNone || LagsAlone(p0)))
    result -= L(timing, 1);
  return WrappedPercent(result);
}

double SideStreetGreenStartOffset(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                                  const IntersectionTimingRecord& timing, double cycle) {
  // The side street runs just before the arterial in the cycle: an arterial start of 30 and a
  // share of 40 give -10, which callers wrap to 90.
  double result = ArterialGreenStartOffset(arterial, intersection, timing, cycle) -
                  SideStreetSharePercent(arterial, intersection, timing);
  if (timing.Approaches[0].PedestrianPhasing == PPLag) result += Split(timing, 0, MVPedestrian);
  if (timing.Approaches[2].PedestrianPhasing == PPLead) result += Split(timing, 2, MVPedestrian);
  return result;
}

// Walks each ring from its start, adding up splits until the wanted movement turns up; ring one is
// searched first and the first match wins. On failure position is left untouched, so callers must
// test the result before using it.
bool FindMovementInRings(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                         const IntersectionTimingRecord& timing, double& position, int movement, int approach,
                         int pointKind, double cycle) {
  approach &= 3;
  movement &= 3;
  // Pedestrian elements carry the approach that holds the street's
  // pedestrian phase.
  const int wanted = movement == MVPedestrian ? PedestrianPhaseApproach[approach] : approach;
  int x = 0, y = 2;
  PickRingOneApproaches(intersection, timing, x, y);
  // The second ring holds the opposite approaches in the same order.
  const int rings[2][2] = {{x, y}, {Opp(x), Opp(y)}};
  for (const auto& ring : rings) {
    int boundary = -1;
    const SequenceOfMovements sequence =
        BuildRingMovementSequence(arterial, intersection, timing, boundary, ring[1], ring[0]);
    double p = 0.0;
    for (const MovementSequenceElement& e : sequence) {
      // Fillers never match, but their split is still added below because they take up ring time.
      if (e.Kind != MSFiller && e.Movement == movement && e.Approach == wanted) {
        if (pointKind != RPStart) {
          const PhaseMovementRecord& pm = Movement(intersection, wanted, movement);
          // Yellow, FDW and all-red are found back from the end of the element. A movement
          // starting at 20 with split 30, all-red 2 s and yellow 4 s in a 100 s cycle has its
          // yellow at 44.
          double clearance = pm.AllRed;
          if (pointKind == RPYellow || pointKind == RPFlashingDontWalk) clearance += pm.Yellow;
          if (pointKind == RPFlashingDontWalk) clearance += pm.FlashingDontWalk;
          p += e.Split - clearance * PercentPerSecond(timing, cycle);
        }
        position = p;
        return true;
      }
      p += e.Split;
    }
  }
  return false;
}

// Picks the approach, point kind and movement that the reference point stands for, then looks them
// up in the rings. If the movement is not there it returns 0, so the offset then counts from the
// start of the rings.
double SplitPhaseReferenceOffset(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                                 const IntersectionTimingRecord& timing, double cycle) {
  const int R = intersection.OffsetReferencePoint;
  int s = intersection.OffsetReferencesCrossStreet ? 2 : 0;
  const int phasing = timing.Approaches[s].LeftTurnPhasing;
  // Which split approach owns the point depends on which runs first. A first point moves to the
  // opposite approach when s is Split-Lag, and a last or whole-phase end point moves there when s
  // is Split-Lead.
  const bool firstPoint = R == 0 || R == 2 || R == 4 || R == 7;
  const bool secondPoint = R == 1 || R == 3 || R == 5 || R == 6 || R == 8;
  if ((firstPoint && phasing == LTPSplitLag) || (secondPoint && phasing == LTPSplitLead)) s = Opp(s);
  int kind = RPStart;
  if (R >= ORPLastThroughYellow && R <= ORPArterialPhaseYellow)
    kind = RPYellow;
  else if (IsFdwPoint(R))
    kind = RPFlashingDontWalk;
  int movement = MVThrough;
  // If the street has a pedestrian phase, the flashing belongs to that phase rather than to the
  // through movement.
  if (IsFdwPoint(R) && timing.Approaches[PedestrianPhaseApproach[s]].PedestrianPhasing != PPNone)
    movement = MVPedestrian;
  double p = 0.0;
  if (!FindMovementInRings(arterial, intersection, timing, p, movement, s, kind, cycle)) return 0.0;
  if (IsYellowOrFdwPoint(R)) p -= UnusedRingTimePercent(arterial, intersection, timing, s);
  return p;
}

double ReferencePointRingOffset(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                                const IntersectionTimingRecord& timing, double cycle) {
  if (IsSplitPhasedBothStreets(timing)) return SplitPhaseReferenceOffset(arterial, intersection, timing, cycle);
  double p = 0.0;
  if (!FindMovementInRings(arterial, intersection, timing, p, MVThrough, 0, RPStart, cycle)) return 0.0;
  // Both terms describe the same through start, once in the rings and once in offsets. Ring
  // position 20, through offset 35 and offset 10 give -5, wrapped to 95.
  return WrappedPercent(p - ThroughStartOffsetPercent(arterial, intersection, timing, false, 0, cycle) +
                        timing.Offset);
}

// Entry 0 is d's own through, entries 1 and 2 are the left turns of the feeding approach o, and
// entry 3 follows the through green of the approach opposite o. Each value is the begin of green
// plus start-up lost time. Call it again after a change to offset, splits or phasing, as the
// entries are stored copies.
void RecomputeBandOffsets(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                          IntersectionTimingRecord& timing, int direction, double cycle) {
  const int d = direction & 1;
  BandEntry* entries = timing.Directions[d].Bands;
  const int o = TurnFeedApproach[d];
  const double f = PercentPerSecond(timing, cycle);
  double value[4] = {entries[0].Offset, entries[1].Offset, entries[2].Offset, entries[3].Offset};

  value[0] = ThroughStartOffsetPercent(arterial, intersection, timing, true, d, cycle) +
             f * SL(intersection, d, MVThrough);

  if (IsSplitPhasedBothStreets(timing)) {
    bool found[4] = {false, false, false, false};
    double p = 0.0;
    if (FindMovementInRings(arterial, intersection, timing, p, MVThrough, d, RPStart, cycle)) {
      value[0] = f * SL(intersection, d, MVThrough) + p;
      found[0] = true;
    }
    const int oPhasing = timing.Approaches[o].LeftTurnPhasing;
    // Without a left phase, the turning traffic moves during o's through green, so that start is
    // looked up instead.
    const int leftMovement = oPhasing == LTPNone ? int(MVThrough) : int(MVLeft);
    if (FindMovementInRings(arterial, intersection, timing, p, leftMovement, o, RPStart, cycle)) {
      value[1] = p + f * SL(intersection, o, MVLeft);
      found[1] = true;
    }
    const int lagMovement = oPhasing == LTPLeadLag ? int(MVLagLeft) : int(MVThrough);
    if (FindMovementInRings(arterial, intersection, timing, p, lagMovement, o, RPStart, cycle)) {
      value[2] = p + f * SL(intersection, o, MVLagLeft);
      found[2] = true;
    }
    if (FindMovementInRings(arterial, intersection, timing, p, MVThrough, Opp(o), RPStart, cycle)) {
      value[3] = p + f * SL(intersection, Opp(o), MVThrough);
      found[3] = true;
    }
    // Ring positions become offsets by the reference point's own position.
    // An entry whose movement is not in the rings keeps its offset.
    const double shift = SplitPhaseReferenceOffset(arterial, intersection, timing, cycle) - timing.Offset;
    for (int i = 0; i < 4; ++i)
      if (found[i]) value[i] = WrappedPercent(value[i] - shift);
  } else {
    const double G = SideStreetGreenStartOffset(arterial, intersection, timing, cycle);
    const bool oLeftPresent = !LeftAbsent(arterial, intersection, timing, o);
    const int oPhasing = timing.Approaches[o].LeftTurnPhasing;
    const bool oLeftPhased = oLeftPresent && oPhasing != LTPNone;
    value[1] = G + f * SL(intersection, o, oLeftPhased ? int(MVLeft) : int(MVThrough));
    // A left that lags alone waits for the opposite through: side-street green at 50 and a through
    // split of 25 put it at 75 before lost time.
    if (oLeftPresent && LagsAlone(oPhasing)) value[1] += T(timing, Opp(o));
    value[2] = 0.0;
    if (oLeftPresent && oPhasing == LTPLeadLag)
      value[2] = G + T(timing, Opp(o)) + f * SL(intersection, o, MVLagLeft);
    value[3] = G + f * SL(intersection, Opp(o), MVThrough);
    // The through opposite o shares a ring with o's left, so a leading left delays it.
    if (oLeftPresent && PhasingLeads(oPhasing)) value[3] += L(timing, o);
    for (double& v : value) WrapPercent(v);
  }

  for (int i = 0; i < 4; ++i)
    if (!entries[i].OffsetHeld) entries[i].Offset = float(value[i]);
}

// Split in seconds less start-up and clearance lost time: 30 percent of 100 s with 2 s lost at
// each end gives 26 s. Absent movements get 0 and uncontrolled ones the whole adjusted cycle.
double DefaultBandWidthSeconds(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                               const IntersectionTimingRecord& timing, int movement, int approach, double cycle) {
  approach &= 3;
  movement &= 3;
  const MovementDesignation designation = ClassifyMovement(arterial, intersection, timing, movement, approach);
  const double Y = AdjustedCycleSeconds(timing, cycle);
  if (designation == MDAbsent) return 0.0;
  if (designation == MDUncontrolled) return Y;
  const double split = Split(timing, approach, movement);
  double width = split * 0.01 * Y;
  // A split of 99.9 percent or more counts as green throughout, with no start or end at which time
  // is lost.
  if (split < 99.9) {
    const PhaseMovementRecord& pm = Movement(intersection, approach, movement);
    width -= double(pm.StartUpLostTime) + pm.ClearanceLostTime;
  }
  // Lost times can exceed a very short split; a width is never negative.
  return std::max(width, 0.0);
}

// Uses the same entry order as RecomputeBandOffsets, but stores seconds where that one stores
// percent. Entry 2 has a width just for Lead+Lag, the one pattern with a second left phase.
void RecomputeBandWidths(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                         IntersectionTimingRecord& timing, int direction, double cycle) {
  const int d = direction & 1;
  BandEntry* entries = timing.Directions[d].Bands;
  const int o = TurnFeedApproach[d];
  const int oPhasing = timing.Approaches[o].LeftTurnPhasing;
  double value[4];
  value[0] = DefaultBandWidthSeconds(arterial, intersection, timing, MVThrough, d, cycle);
  value[1] = DefaultBandWidthSeconds(arterial, intersection, timing, oPhasing == LTPNone ? int(MVThrough) : int(MVLeft),
                                     o, cycle);
  value[2] = oPhasing == LTPLeadLag ? DefaultBandWidthSeconds(arterial, intersection, timing, MVLagLeft, o, cycle) : 0.0;
  value[3] = DefaultBandWidthSeconds(arterial, intersection, timing, MVThrough, Opp(o), cycle);
  for (int i = 0; i < 4; ++i)
    if (!entries[i].WidthHeld) entries[i].Width = float(value[i]);
}

}  // namespace wl
