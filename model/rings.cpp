/*
 * Works out how the signal phases of an intersection fill the cycle, with splits held as
 * percentages of it. ClassifyMovement decides whether a movement is absent, controlled or
 * uncontrolled, and the ring totals and sequences build on that. A ring pairs a through movement
 * with the left turns of the opposite approach; BuildApproachMovementSequence pads the shorter
 * ring of a street to the longer total, and BuildRingMovementSequence joins the two streets.
 * Approaches 0 and 1 are the arterial, 2 and 3 the cross street. Tolerance, report format and the
 * shorter-ring check follow the global preferences.
 */
#include "model/rings.h"

#include "model/diagramform.h"
#include "model/hooks.h"
#include "model/movementnames.h"
#include "model/network.h"
#include "model/preferences.h"
#include "platform/numeric.h"

#include <algorithm>
#include <cmath>

namespace wl {

namespace {

int phasing(const IntersectionTimingRecord& t, int k) { return t.Approaches[k].LeftTurnPhasing; }
// The pedestrian phasing of k's street, held by the street's authoritative approach.
int pedPhasing(const IntersectionTimingRecord& t, int k) {
  return t.Approaches[PedestrianPhaseApproach[k]].PedestrianPhasing;
}
const SplitEntry& splitOf(const IntersectionTimingRecord& t, int k, int m) { return t.Approaches[k].Splits[m]; }
int phaseNumber(const IntersectionRecord& r, int k, int m) { return r.Approaches[k].Movements[m].PhaseNumber; }

bool isAbsent(const ArterialParmRecord& a, const IntersectionRecord& r, const IntersectionTimingRecord& t, int m,
              int k) {
  return ClassifyMovement(a, r, t, m, k) == MDAbsent;
}

MovementSequenceElement element(int approach, int movement, int kind, float split = 0.0f) {
  return {uint8_t(approach), uint8_t(movement), uint8_t(kind), 0, split, 0.0f};
}

// AddPhaseToRingText: the movement joins the ring text (when one is wanted)
// and total unless absent.
void addPhaseToRing(const ArterialParmRecord& a, const IntersectionRecord& r, const IntersectionTimingRecord& t,
                    int k, int m, QString* text, double& total) {
  if (isAbsent(a, r, t, m, k)) return;
  if (text) {
    // Two movements with phases 2 and 5 give " #2 + #5"; the leading blank sets the text off from
    // the label in ringReportLine.
    if (!text->isEmpty()) *text += QStringLiteral(" +");
    *text += QStringLiteral(" #%1").arg(phaseNumber(r, k, m));
  }
  total += splitOf(t, k, m).Split;
}

// The total is a percentage and f the percent per second, so total / f is seconds. With f = 1.25,
// which is an 80-second cycle, a total of 100 prints as 80 seconds.
QString ringReportLine(const char* which, const QString& artery, const QString& cross, double total, double f) {
  const int d = UnitPrefs.SplitDecimals;
  return QStringLiteral("\r\nPhases of %1 ring:").arg(QLatin1String(which)) + artery + QStringLiteral(" +") + cross +
         QString::asprintf(" = %.*f seconds (%.*f%%)", d, SafeDiv(total, f), d, total);
}

}  // namespace

// A little more than half a unit of the last decimal shown, so that splits rounded for display
// still add up: 0.6 with no decimals, 0.06 with one. The result is in the unit of the split
// display, and CheckSplitsAddUp converts it when that is seconds.
double SplitTolerance() { return 6.0 * Pow10(-(int(UnitPrefs.SplitDecimals) + 1)); }

// Starts from controlled and lets the one-way settings and then the exclusive directions override
// it. Left-turn phasing plays no part here, so callers test separately whether a left turn has a
// phase.
MovementDesignation ClassifyMovement(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                                     const IntersectionTimingRecord& timing, int movement, int approach) {
  int r = MDControlled;
  const int k = approach;
  if (k == 0 || k == 1) {
    // A one-way setting holds the index of the approach that is missing, so it can be compared
    // with k directly. The arterial's own setting and the intersection's local one each suffice.
    if (k == arterial.OneWay || k == timing.OneWayDesignation)
      r = MDAbsent;
    else if (timing.OneWayDesignation == TwoWay && (intersection.ExclusiveDirections & (1u << OppositeApproach[k])))
      r = MDUncontrolled;  // the signal controls only the other direction
  }
  // With an exclusive direction the cross street keeps only its pedestrian movement. On the
  // arterial a left turn survives only on the uncontrolled side, where it is itself controlled: if
  // bit 1 is set on a two-way street, approach 0 passes freely but its left turn needs the signal.
  if (r != MDAbsent && intersection.ExclusiveDirections != 0) {
    if (k >= 2) {
      if (movement != MVPedestrian) return MDAbsent;
    } else if (movement == MVLeft || movement == MVLagLeft) {
      return r == MDUncontrolled ? MDControlled : MDAbsent;
    }
  }
  return MovementDesignation(r);
}

namespace {

// The rings of CollectRingSplits, their texts only when asked for: the band
// and offset arithmetic wants the totals many times over.
RingSplits collectRings(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                        const IntersectionTimingRecord& timing, int a, bool withText) {
  const int o = OppositeApproach[a];
  QString textA, textB;
  double totalA = 0, totalB = 0;
  // The through movement and the opposing left turns cross each other's path, so they have to run
  // one after the other and their splits add up. The pedestrian phase is charged to both rings of
  // the street, as neither through movement runs during it.
  auto ring = [&](int through, int lefts, QString& ringText, double& total) {
    QString* text = withText ? &ringText : nullptr;
    addPhaseToRing(arterial, intersection, timing, through, MVThrough, text, total);
    if (phasing(timing, lefts) != LTPNone) addPhaseToRing(arterial, intersection, timing, lefts, MVLeft, text, total);
    // Lead-lag phasing has two left-turn phases, each with its own split, so the lagging one comes
    // on top of MVLeft.
    if (phasing(timing, lefts) == LTPLeadLag)
      addPhaseToRing(arterial, intersection, timing, lefts, MVLagLeft, text, total);
    if (pedPhasing(timing, through) != PPNone)
      addPhaseToRing(arterial, intersection, timing, PedestrianPhaseApproach[through], MVPedestrian, text, total);
  };
  ring(a, o, textA, totalA);
  ring(o, a, textB, totalB);
  RingSplits r;
  // On equal totals the ring of the opposite approach is reported as the longer one; only the
  // texts depend on that.
  if (totalA > totalB) {
    r.ShorterText = textB;
    r.ShorterTotal = totalB;
    r.LongerText = textA;
    r.LongerTotal = totalA;
  } else {
    r.ShorterText = textA;
    r.ShorterTotal = totalA;
    r.LongerText = textB;
    r.LongerTotal = totalB;
  }
  return r;
}

}  // namespace

RingSplits CollectRingSplits(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                             const IntersectionTimingRecord& timing, int a) {
  return collectRings(arterial, intersection, timing, a, true);
}

// Lists what runs in the ring of k's through movement, in time order: leading pedestrians, the
// opposite approach's leading left, the through movement, the lagging left, lagging pedestrians.
// Splits are filled in afterwards, and a filler covers what the ring lacks against the longer ring
// of the street.
SequenceOfMovements BuildApproachMovementSequence(const ArterialParmRecord& arterial,
                                                  const IntersectionRecord& intersection,
                                                  const IntersectionTimingRecord& timing, int k) {
  const int o = OppositeApproach[k];
  const int pk = phasing(timing, k);
  const int po = phasing(timing, o);
  const int pedApproach = PedestrianPhaseApproach[k];
  SequenceOfMovements seq;
  if (pedPhasing(timing, k) == PPLead) seq.push_back(element(pedApproach, MVPedestrian, MSPhase));
  // The left turn is the opposite approach's, because that is the one crossing k's through
  // movement. It is marked concurrent when k's own left leads too, as both then run at the same
  // time in the two rings.
  if (PhasingLeads(po) && !isAbsent(arterial, intersection, timing, MVLeft, o))
    seq.push_back(element(o, MVLeft, PhasingLeads(pk) ? MSConcurrentLeft : MSPhase));
  if (!isAbsent(arterial, intersection, timing, MVThrough, k)) seq.push_back(element(k, MVThrough, MSPhase));
  const int lagKind = PhasingLags(pk) ? MSConcurrentLeft : MSPhase;
  // A plain or split lag stores its only left turn under MVLeft, while lead-lag keeps the second
  // one under MVLagLeft; reading the wrong entry would give the wrong split.
  if ((po == LTPLag || po == LTPSplitLag) && !isAbsent(arterial, intersection, timing, MVLeft, o))
    seq.push_back(element(o, MVLeft, lagKind));
  else if (po == LTPLeadLag && !isAbsent(arterial, intersection, timing, MVLagLeft, o))
    seq.push_back(element(o, MVLagLeft, lagKind));
  if (pedPhasing(timing, k) == PPLag) seq.push_back(element(pedApproach, MVPedestrian, MSPhase));

  double sum = 0;
  for (MovementSequenceElement& e : seq) {
    e.Split = splitOf(timing, e.Approach, e.Movement).Split;
    sum += e.Split;
  }
  const double longer = collectRings(arterial, intersection, timing, k, false).LongerTotal;
  // A through movement that passes uncontrolled fills the rest of the ring.
  if (ClassifyMovement(arterial, intersection, timing, MVThrough, k) == MDUncontrolled) {
    // Stretches the through movement by the missing time. With a longer ring of 60, a sum of 45
    // and a through split of 30, it becomes 60 - 45 + 30 = 45 and the sum reaches 60, so no filler
    // follows.
    for (MovementSequenceElement& e : seq)
      if (e.Approach == k && e.Movement == MVThrough) e.Split = float(longer - sum + e.Split);
    sum = 0;
    for (const MovementSequenceElement& e : seq) sum += e.Split;
  }
  // Elements without time are dropped only now, after the uncontrolled through movement has had
  // its chance to grow from zero. Their removal leaves the sum as it is.
  std::erase_if(seq, [](const MovementSequenceElement& e) { return e.Split == 0.0f; });
  // Gaps of up to 0.015 percent count as rounding. A ring of 42 beside one of 50 gets a filler of
  // 8.
  if (sum + 0.015 < longer) {
    const MovementSequenceElement filler = element(k, MVThrough, MSFiller, float(longer - sum));
    // The filler goes in front of lagging pedestrians, so that their phase stays at the end of the
    // street's time.
    if (!seq.empty() && seq.back().Movement == MVPedestrian && pedPhasing(timing, k) == PPLag)
      seq.insert(seq.end() - 1, filler);
    else
      seq.push_back(filler);
  }
  return seq;
}

// Joins the sequences of b and a, b first, into one ring. The boundary is the index of b's last
// element: 2 when b has three elements, and -1 when it has none.
SequenceOfMovements BuildRingMovementSequence(const ArterialParmRecord& arterial,
                                              const IntersectionRecord& intersection,
                                              const IntersectionTimingRecord& timing, int& boundary, int a, int b) {
  const SequenceOfMovements sb = BuildApproachMovementSequence(arterial, intersection, timing, b);
  const SequenceOfMovements sa = BuildApproachMovementSequence(arterial, intersection, timing, a);
  SequenceOfMovements out = sb;
  out.insert(out.end(), sa.begin(), sa.end());
  if (!IsSplitPhasedBothStreets(timing)) {
    boundary = int(sb.size()) - 1;
    return out;
  }
  // Both streets split-phased: one ring ordered by phase number, b first on
  // equal numbers. The boundary is the last element before the first one of a.
  std::vector<std::pair<MovementSequenceElement, bool>> tagged;
  // The flag marks the elements of a, since the sort may mix the two streets and their origin is
  // needed to find the boundary.
  for (size_t i = 0; i < out.size(); ++i) tagged.emplace_back(out[i], i >= sb.size());
  std::stable_sort(tagged.begin(), tagged.end(), [&](const auto& x, const auto& y) {
    return phaseNumber(intersection, x.first.Approach, x.first.Movement) <
           phaseNumber(intersection, y.first.Approach, y.first.Movement);
  });
  // This value stands if a contributes no element. If an element of a sorts to the very front, the
  // boundary becomes -1.
  boundary = int(tagged.size()) - 1;
  bool seenA = false;
  for (size_t i = 0; i < tagged.size(); ++i) {
    out[i] = tagged[i].first;
    if (tagged[i].second && !seenA) {
      seenA = true;
      boundary = int(i) - 1;
    }
  }
  return out;
}

// Chooses between a and its opposite for ring one: the controlled or present direction first, then
// the lower through phase number, then the left turns. A through number of 0 on the opposite
// approach keeps a.
int PickRingOneApproach(const IntersectionRecord& intersection, const IntersectionTimingRecord& timing, int a) {
  const int o = OppositeApproach[a];
  // Only an arterial approach can be locally absent (designation 2 is two-way).
  if ((intersection.ExclusiveDirections & (1u << o)) || (a < 2 && timing.OneWayDesignation == a)) return o;
  const int throughA = phaseNumber(intersection, a, MVThrough);
  const int throughO = phaseNumber(intersection, o, MVThrough);
  if (throughO == 0) return a;
  if (throughO < throughA) return o;
  if (throughO > throughA) return a;
  // With equal through numbers the ring holding the lower left-turn phase wins, and that left
  // belongs to the other approach. If a's left is phase 1 and o's is 5, the result is o, whose
  // ring contains phase 1. If only a has a left-turn phase, the result is o as well.
  const int pa = phasing(timing, a), po = phasing(timing, o);
  if (po == LTPNone && pa != LTPNone) return o;
  if (po == LTPNone || pa == LTPNone || phaseNumber(intersection, a, MVLeft) >= phaseNumber(intersection, o, MVLeft))
    return a;
  return o;
}

void PickRingOneApproaches(const IntersectionRecord& intersection, const IntersectionTimingRecord& timing,
                           int& first, int& second) {
  const int arterialPick = PickRingOneApproach(intersection, timing, 0);
  const int crossPick = PickRingOneApproach(intersection, timing, 2);
  const int crossPhase = phaseNumber(intersection, crossPick, MVThrough);
  // The cross street comes first only with a nonzero and strictly lower through number, for
  // instance 2 against 4; ties and unnumbered phases leave the arterial first.
  if (crossPhase != 0 && crossPhase < phaseNumber(intersection, arterialPick, MVThrough)) {
    first = crossPick;
    second = arterialPick;
  } else {
    first = arterialPick;
    second = crossPick;
  }
}

// Looks at approaches 0 and 2 only, so each street is judged by its first approach.
bool IsSplitPhasedBothStreets(const IntersectionTimingRecord& timing) {
  return PhasingIsSplit(phasing(timing, 0)) && PhasingIsSplit(phasing(timing, 2));
}

// Returns 1 when both lefts lead, 2 when both lag, 3 when one leads and the other lags, and 0
// otherwise. The order of the tests matters for a phasing that both leads and lags, because the
// first match wins.
int LeftTurnPhasingPattern(const IntersectionTimingRecord& timing, int a) {
  const int pa = phasing(timing, a), po = phasing(timing, OppositeApproach[a]);
  if (PhasingLeads(pa) && PhasingLeads(po)) return 1;
  if (PhasingLags(pa) && PhasingLags(po)) return 2;
  if ((PhasingLeads(pa) && PhasingLags(po)) || (PhasingLags(pa) && PhasingLeads(po))) return 3;
  return 0;
}

// Adds up either the held or the free splits of k's ring, so a call with true and one with false
// together give the whole ring. It goes by the phasing alone and does not ask whether a movement
// is absent.
double SumSplitsInSubRing(const IntersectionTimingRecord& timing, int k, bool held) {
  const int o = OppositeApproach[k];
  double sum = 0;
  auto add = [&](int approach, int movement) {
    const SplitEntry& s = splitOf(timing, approach, movement);
    if ((s.Held != 0) == held) sum += s.Split;
  };
  add(k, MVThrough);
  if (phasing(timing, o) != LTPNone) add(o, MVLeft);
  if (phasing(timing, o) == LTPLeadLag) add(o, MVLagLeft);
  if (pedPhasing(timing, k) != PPNone) add(PedestrianPhaseApproach[k], MVPedestrian);
  return sum;
}

// The filler is the only idle time in the sequence, so the result is 0 for the longer ring of a
// street and for one with an uncontrolled through movement.
double UnusedRingTimePercent(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                             const IntersectionTimingRecord& timing, int k) {
  double sum = 0;
  for (const MovementSequenceElement& e : BuildApproachMovementSequence(arterial, intersection, timing, k))
    if (e.Kind == MSFiller) sum += e.Split;
  return sum;
}

double SideStreetSharePercent(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                              const IntersectionTimingRecord& timing) {
  auto arterialShare = [&](int k) {
    // 100 stands for a direction that never stops; the selection below uses it only if the other
    // direction gives 100 too.
    if (ClassifyMovement(arterial, intersection, timing, MVThrough, k) == MDUncontrolled) return 100.0;
    const int o = OppositeApproach[k];
    double x = splitOf(timing, k, MVThrough).Split;
    if (!isAbsent(arterial, intersection, timing, MVLeft, o)) {
      if (phasing(timing, o) != LTPNone) x += splitOf(timing, o, MVLeft).Split;
      if (phasing(timing, o) == LTPLeadLag) x += splitOf(timing, o, MVLagLeft).Split;
    }
    return x;
  };
  const double x = arterialShare(0);
  double y = arterialShare(1);
  // With split phasing the two arterial directions run in turn, so their shares add up: 30 and 25
  // leave 45 for the side street. Otherwise they run together and the larger counts: 60 and 55
  // leave 40. A share of 100 gives way to the other one, so 100 and 50 leave 50.
  if (IsSplitPhasedBothStreets(timing) && x + y <= 100.0)
    y = x + y;
  else if ((x >= y || y >= 100.0) && x != 100.0)
    y = x;
  return 100.0 - y;
}

bool CheckSplitsAddUp(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                      const IntersectionTimingRecord& timing, QString& report, double cycle) {
  const double f = SafeDiv(100.0, cycle * AdjustedCycleFactor(timing.AdjustedCycle));
  const RingSplits r0 = CollectRingSplits(arterial, intersection, timing, 0);
  const RingSplits r2 = CollectRingSplits(arterial, intersection, timing, 2);
  double tol = SplitTolerance();
  // The tolerance is in seconds here, while the totals are percentages. With an 80-second cycle
  // and a factor of 1, 0.6 seconds becomes 0.75 percent.
  if (UnitPrefs.SplitUnit == 1) tol *= f;
  // The longer rings of the two streets follow each other and must fill exactly one cycle.
  const bool ok = std::fabs(r0.LongerTotal + r2.LongerTotal - 100.0) <= tol;
  report += ringReportLine("longer", r0.LongerText, r2.LongerText, r0.LongerTotal + r2.LongerTotal, f);
  bool result = ok;
  if (DesktopPrefs.BothRingsSumToCycle) {
    result = ok && std::fabs(r0.ShorterTotal + r2.ShorterTotal - 100.0) <= tol;
    report += ringReportLine("shorter", r0.ShorterText, r2.ShorterText, r0.ShorterTotal + r2.ShorterTotal, f);
  }
  if (!result) {
    // A cross street whose through movement runs with its left turn from a
    // shared lane: its shorter arterial ring may carry the cycle.
    for (int k = 2; k <= 3; ++k)
      if (intersection.Approaches[k].LaneGroups[LGThrough].Lanes == 0 && splitOf(timing, k, MVThrough).Split == 0.0f &&
          phasing(timing, k) != LTPNone) {
        // The longer rings still have to add up; only the shorter-ring test is replaced, with the
        // longer cross-street ring in place of the shorter. The first matching approach decides,
        // and the report keeps the lines already written.
        result = ok && std::fabs(r0.ShorterTotal + r2.LongerTotal - 100.0) <= tol;
        break;
      }
  }
  return result;
}

// Returns true when all the counted splits are held, and sets someHeld only for a mixture, so both
// results are false when none is held. Through movements count even with a zero split.
bool CheckSplitsHeldFixed(const IntersectionTimingRecord& timing, bool& someHeld) {
  int present = 0, held = 0;
  auto count = [&](int k, int m) {
    ++present;
    if (splitOf(timing, k, m).Held) ++held;
  };
  for (int k = 0; k < ApproachCount; ++k) {
    count(k, MVThrough);
    if (phasing(timing, k) != LTPNone) count(k, MVLeft);
    if (phasing(timing, k) == LTPLeadLag) count(k, MVLagLeft);
    // A street has one pedestrian phase, stored at its first approach, so it is counted once.
    if ((k == 0 || k == 2) && timing.Approaches[k].PedestrianPhasing != PPNone) count(k, MVPedestrian);
  }
  someHeld = held > 0 && held < present;
  return held == present;
}

// Adds up the minimum times around each of the two rings and returns the larger sum as a cycle
// length. The second result, heldMinimum, also keeps held splits from shrinking below their
// present seconds.
double ComputeMinimumCycleLength(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                                 const IntersectionTimingRecord& timing, double cycle, double& heldMinimum) {
  int x = 0, y = 2;
  PickRingOneApproaches(intersection, timing, x, y);
  const double factor = AdjustedCycleFactor(timing.AdjustedCycle);
  const double adjustedCycle = cycle * factor;
  double longest = 0, longestHeld = 0;
  for (int ring = 0; ring < 2; ++ring) {
    // The second pass takes the opposite approach on both streets, which gives the other ring.
    if (ring == 1) {
      x = OppositeApproach[x];
      y = OppositeApproach[y];
    }
    int boundary = 0;
    double sum = 0, heldSum = 0;
    for (const MovementSequenceElement& e :
         BuildRingMovementSequence(arterial, intersection, timing, boundary, y, x)) {
      // A filler is idle time without a phase and asks for no minimum.
      if (e.Kind == MSFiller) continue;
      const PhaseMovementRecord& pm = intersection.Approaches[e.Approach].Movements[e.Movement];
      // A phase needs its stated minimum or its walk and clearance times, whichever is more: a
      // minimum of 20 against 7 + 11 + 3 + 0.5 gives 21.5.
      const double h = std::max<double>(pm.MinimumSplit, double(pm.Walk) + pm.FlashingDontWalk + pm.Yellow + pm.AllRed);
      sum += h;
      // A held split of 30 percent in an adjusted cycle of 100 seconds is worth 30 seconds, so it
      // replaces a minimum of 21.5.
      heldSum += splitOf(timing, e.Approach, e.Movement).Held ? std::max(h, e.Split * 0.01 * adjustedCycle) : h;
    }
    longest = std::max(longest, sum);
    longestHeld = std::max(longestHeld, heldSum);
  }
  // The sums apply to the adjusted cycle, so dividing brings them back to the base one: with a
  // factor of 0.5, a need of 40 seconds means a cycle of 80.
  heldMinimum = longestHeld / factor;
  return longest / factor;
}

double ThroughClearanceSeconds(const IntersectionRecord& intersection, int k, bool larger) {
  const int ref = intersection.OffsetReferencePoint;
  // The flashing don't walk time counts as clearance only for these three reference points; for
  // the others it is yellow plus all-red.
  const bool withFDW = ref == ORPLastThroughFDW || ref == ORPFirstThroughFDW || ref == ORPArterialPhaseFDW;
  auto clearance = [&](int approach) {
    const PhaseMovementRecord& pm = intersection.Approaches[approach].Movements[MVThrough];
    return (withFDW ? double(pm.FlashingDontWalk) : 0.0) + pm.Yellow + pm.AllRed;
  };
  const double a = clearance(k), b = clearance(OppositeApproach[k]);
  return larger ? std::max(a, b) : std::min(a, b);
}

// Tells whether a movement really takes part in the timing: present here, not ruled out by a
// crossing diagram, and with a phase of its own or, for a through movement, a nonzero split.
// Without a window the default arterial parameters apply.
bool IsMovementInUse(TDiagramForm* window, IntersectionLink* node, const IntersectionRecord& intersection,
                     int movement, int approach, const IntersectionTimingRecord& timing) {
  const ArterialParmRecord arterial = window ? window->ArterialParms() : ArterialParmRecord();
  if (ClassifyMovement(arterial, intersection, timing, movement, approach) == MDAbsent) return false;
  TDiagramForm* otherWindow = nullptr;
  IntersectionLink* other = nullptr;
  if (callFindCrossingIntersection(window, node, otherWindow, other) && otherWindow && other && other->Intersection) {
    const IntersectionRecord& otherRecord = other->Intersection->Record;
    const int own = EffectiveForwardOrientation(arterial, intersection);
    const int theirs = EffectiveForwardOrientation(otherWindow->ArterialParms(), otherRecord);
    const IntersectionTimingRecord* otherTiming = other->Intersection->Timing(CurrentPlanIndex());
    // Approaches can be matched between the two diagrams only by compass direction, and the other
    // plan's timing must exist. If one of these is missing, the crossing diagram is left out of
    // the decision.
    if (IsCompassOrientation(own) && IsCompassOrientation(theirs) && otherTiming) {
      // Translates the approach into the numbering of the other diagram, where this street may be
      // the arterial. If its through movement is absent there, nothing on this approach is in use.
      const int mapped = MapApproach(approach, theirs, own);
      if (ClassifyMovement(otherWindow->ArterialParms(), otherRecord, *otherTiming, MVThrough, mapped) == MDAbsent)
        return false;
    }
  }
  switch (movement) {
    case MVLeft: return phasing(timing, approach) != LTPNone;
    case MVLagLeft: return phasing(timing, approach) == LTPLeadLag;
    case MVPedestrian: return (approach == 0 || approach == 2) && pedPhasing(timing, approach) != PPNone;
    default: return splitOf(timing, approach, MVThrough).Split != 0.0f;
  }
}

bool IsClearanceWithinSplit(TDiagramForm* window, IntersectionLink* node, const IntersectionRecord& intersection,
                            double t, int movement, int approach, const IntersectionTimingRecord& timing,
                            double cycle) {
  // No clearance time, or a movement that is not in use, has nothing to violate and passes.
  if (t <= 0 || !IsMovementInUse(window, node, intersection, movement, approach, timing)) return true;
  const double splitSeconds =
      AdjustedCycleFactor(timing.AdjustedCycle) * 0.01 * cycle * splitOf(timing, approach, movement).Split;
  // A split of 20 percent in a 90-second cycle with a factor of 1 is 18 seconds; with no decimals
  // shown, a clearance of up to 18.6 passes.
  return t <= splitSeconds + SplitTolerance();
}

// When a's left turn lags, its through traffic keeps moving after the opposite through has ended.
// A driver turning left on a permitted signal from the opposite side sees yellow and may expect
// the oncoming traffic to stop as well.
bool HasYellowTrapRisk(const IntersectionRecord& intersection, const IntersectionTimingRecord& timing, int a) {
  const int p = phasing(timing, a);
  return (p == LTPLag || p == LTPLeadLag) && intersection.Approaches[OppositeApproach[a]].PermittedLeft != 0;
}

}  // namespace wl
