/*
 * Searches for offsets, left-turn orders and, on request, a cycle length that give wide green
 * bands along an arterial. TOffsetOptimizer tries each signal of a section as the key, spreads
 * offsets outward from it so that mid-greens line up with travel times, and compares the outcomes
 * with ScoreBandwidth. The current timing plan is edited in place, so OffsetSnapshot is what lets
 * one trial be undone before the next. After the search the arterial is shifted to give the stable
 * intersection its old offset back, and the starting state returns if it scores higher.
 * RefineOffsets climbs in small steps from the present offsets, and the last routines shift the
 * whole network for plan transitions.
 */
#include "model/optimize.h"

#include "model/bands.h"
#include "model/capacity.h"
#include "model/cyclechange.h"
#include "model/document.h"
#include "model/linked.h"
#include "model/linking.h"
#include "model/lists.h"
#include "model/messageboxes.h"
#include "model/movementnames.h"
#include "model/network.h"
#include "model/offsets.h"
#include "model/preferences.h"
#include "model/rings.h"
#include "model/scales.h"
#include "model/undohooks.h"
#include "platform/installslots.h"
#include "platform/numeric.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace wl {

namespace {

// A bit number, not a mask: warnYellowTraps shifts 1 by it to test the preference.
constexpr int YellowTrapWarningBit = 5;
constexpr int YellowTrapHelpContext = 14;

// A function-local static exists from its first use, so installing or reading the chooser does not
// depend on the initialisation order of other globals. Nothing here deletes the pointer.
CycleLengthChooser*& installedChooser() {
  static CycleLengthChooser* chooser = nullptr;
  return chooser;
}

long long& scoreCalls() {
  static long long calls = 0;
  return calls;
}

// Dereferences the plan's record unchecked. Nodes must first have passed hasTiming, which nodesOf
// and the network loops see to.
IntersectionTimingRecord& timingOf(IntersectionLink& node) { return *node.Parameters().Timing(CurrentPlanIndex()); }
const IntersectionTimingRecord& timingOf(const IntersectionLink& node) {
  return *node.Parameters().Timing(CurrentPlanIndex());
}
bool hasTiming(const IntersectionLink* node) {
  return node && node->Intersection && node->Parameters().Timing(CurrentPlanIndex());
}

double currentCycle() { return CurrentPlan().CycleLength; }

// An intersection may run on a multiple of the plan's cycle, so times at one node are wrapped by
// this value and not by the plan's cycle.
double adjustedCycle(const IntersectionLink& node) { return AdjustedCycleSeconds(timingOf(node), currentCycle()); }

bool offsetLocked(const IntersectionLink& node) { return timingOf(node).OffsetLocked != 0; }

bool sequenceLocked(const IntersectionLink& node, int approach) {
  return timingOf(node).Approaches[approach].LeftTurnSequenceHeld != 0;
}

// Both directions' band offsets follow the timing of the node.
void recomputeBandOffsets(const TDiagramForm& diagram, IntersectionLink& node) {
  for (int d = 0; d < 2; ++d)
    RecomputeBandOffsets(diagram.ArterialParms(), node.Parameters().Record, timingOf(node), d, currentCycle());
}

// Shifts the node and its linked copies without repainting each.
void shiftLinked(IntersectionLink* node, TDiagramForm& diagram, bool include, double seconds) {
  ShiftLinkedOffsets(node, &diagram, include, seconds, [](TDiagramForm*, IntersectionLink*) {});
}

// List order is kept and nodes without timing in the current plan are left out. Indices used by
// the optimiser, including the stable intersection, refer to this vector and not to positions in
// the linked list.
std::vector<IntersectionLink*> nodesOf(const TDiagramForm& diagram) {
  std::vector<IntersectionLink*> nodes;
  for (IntersectionLink* n = diagram.FFirstIntersection; n; n = n->Next)
    if (hasTiming(n)) nodes.push_back(n);
  return nodes;
}

bool directionControlled(const TDiagramForm& diagram, const IntersectionLink& node, int d) {
  return ClassifyMovement(diagram.ArterialParms(), node.Parameters().Record, timingOf(node), MVThrough, d) ==
         MDControlled;
}

bool directionPresent(const TDiagramForm& diagram, const IntersectionLink& node, int d) {
  return ClassifyMovement(diagram.ArterialParms(), node.Parameters().Record, timingOf(node), MVThrough, d) !=
         MDAbsent;
}

// Whether band score a is higher than b by more than the offsets' rounding:
// stored in single precision, the same bands reached from two keys or two
// starts score a few millionths apart. A hundredth of a second of band at
// one signal of a 100 s cycle counts.
bool scoresHigher(double a, double b) { return a > b + 1e-4 * std::max(1.0, std::fabs(b)); }

}  // namespace

// ---- What an optimisation changes ----------------------------------------------

// The intersections of the diagram and every copy linked to them by any kind
// (shifts and phase orders are carried to those), each once.
std::vector<std::pair<TDiagramForm*, IntersectionLink*>> OptimizedIntersections(TDiagramForm& diagram) {
  // The list grows while it is being walked, so links of linked copies are followed too.
  // Membership in seen stops rings from being walked without end.
  std::vector<std::pair<TDiagramForm*, IntersectionLink*>> found;
  IntersectionSet seen;
  for (IntersectionLink* n : nodesOf(diagram))
    if (seen.insert(n).second) found.emplace_back(&diagram, n);
  // Indexing is needed here: emplace_back may reallocate the vector and invalidate iterators, and
  // the node pointer is copied out before the rings are walked.
  for (size_t i = 0; i < found.size(); ++i) {
    IntersectionLink* node = found[i].second;
    for (int k = 0; k < LinkKindCount; ++k) {
      RingWalkLimit limit;
      ForEachOtherRingMember(node, k, limit, [&](TDiagramForm* window, IntersectionLink* member) {
        if (window && hasTiming(member) && seen.insert(member).second) found.emplace_back(window, member);
      });
    }
  }
  return found;
}

// Saves offsets, left-turn phasing and band entries, but not splits; the cycle length is noted so
// that Restore can tell whether the splits have been rescaled since. Nodes are held by pointer and
// must outlive the snapshot.
OffsetSnapshot::OffsetSnapshot(const std::vector<std::pair<TDiagramForm*, IntersectionLink*>>& nodes)
    : cycle_(currentCycle()) {
  items_.reserve(nodes.size());
  for (const auto& [window, node] : nodes) {
    const IntersectionTimingRecord& t = timingOf(*node);
    Item item{window, node, t.Offset, {}, {}};
    for (int a = 0; a < ApproachCount; ++a) item.phasing[a] = t.Approaches[a].LeftTurnPhasing;
    for (int d = 0; d < 2; ++d) item.directions[d] = t.Directions[d];
    items_.push_back(item);
  }
}

// Can be called repeatedly, as the snapshot itself does not change.
void OffsetSnapshot::Restore() const {
  const bool sameCycle = currentCycle() == cycle_;
  for (const Item& item : items_) {
    IntersectionTimingRecord& t = timingOf(*item.node);
    t.Offset = item.offset;
    for (int a = 0; a < ApproachCount; ++a) t.Approaches[a].LeftTurnPhasing = item.phasing[a];
    for (int d = 0; d < 2; ++d)
      for (int b = 0; b < 4; ++b) {
        // The actions are the caller's to keep (they may be forced for scoring).
        const uint8_t action = t.Directions[d].Bands[b].Action;
        t.Directions[d].Bands[b] = item.directions[d].Bands[b];
        t.Directions[d].Bands[b].Action = action;
      }
    if (sameCycle) continue;
    // Taken at another cycle length: the widths and the unheld offsets
    // follow the splits of this one.
    for (int d = 0; d < 2; ++d) {
      // Entries held by the user keep the snapshot's values, because both routines skip them.
      RecomputeBandWidths(item.window->ArterialParms(), item.node->Parameters().Record, t, d, currentCycle());
      RecomputeBandOffsets(item.window->ArterialParms(), item.node->Parameters().Record, t, d, currentCycle());
    }
  }
}

// ---- Cycle choice --------------------------------------------------------------

void installCycleLengthChooser(CycleLengthChooser* chooser) { installedChooser() = chooser; }
CycleLengthChooser* cycleLengthChooser() { return installedChooser(); }
// The lambda returns true while no chooser is installed; RunOptimization then takes the
// best-scoring cycle itself.
const InstallSlotRegistration cycleChooserSlot("installCycleLengthChooser",
                                               [] { return installedChooser() == nullptr; });

// The comparison is strict, so the first of equal scores wins, which is the shorter cycle: {3, 5,
// 5} gives 1. An empty list gives 0.
int BestCycleIndex(const std::vector<double>& scores) {
  int best = 0;
  for (size_t i = 1; i < scores.size(); ++i)
    if (scores[i] > scores[size_t(best)]) best = int(i);
  return best;
}

// Turns a score into a percentage. With band sums of 1, a direction scores N - 1 for its links
// plus N - 1 for its end, so two balanced directions reach 4N - 4, which maps to 100. Five
// intersections give 6.25. Fewer than two have no link and would divide by zero.
double CycleQualityFactor(int intersections) {
  return intersections < 2 ? 0.0 : 100.0 / (4.0 * intersections - 4.0);
}

// ---- Band actions --------------------------------------------------------------

void ForceStartTaperBandActions(TDiagramForm& diagram, TSaveThroughBandAction& saved) {
  saved.clear();
  const std::vector<IntersectionLink*> nodes = nodesOf(diagram);
  for (size_t i = 0; i < nodes.size(); ++i) {
    IntersectionTimingRecord& t = timingOf(*nodes[i]);
    for (int d = 0; d < 2; ++d) {
      BandEntry& through = t.Directions[d].Bands[MVThrough];
      saved.push_back(through.Action);
      // Direction 0 runs along the list and direction 1 against it, so the last node is where
      // direction 1 begins.
      const bool first = d == 0 ? i == 0 : i + 1 == nodes.size();
      through.Action = first ? BAStart : BATaper;
    }
  }
}

void RestoreSavedBandActions(TDiagramForm& diagram, const TSaveThroughBandAction& saved) {
  size_t k = 0;
  for (IntersectionLink* n : nodesOf(diagram))
    for (int d = 0; d < 2 && k < saved.size(); ++d) timingOf(*n).Directions[d].Bands[MVThrough].Action = saved[k++];
}

// ---- Small rules ---------------------------------------------------------------

double WrapToHalfCycle(double cycle, double x) {
  // Written as a negated comparison so that a NaN cycle is rejected as well.
  if (!(cycle > 0) || !std::isfinite(x)) return 0;
  x = std::fmod(x, cycle);
  if (x < 0) x += cycle;
  // A tiny negative x plus the cycle can round up to the full cycle, which must read as 0.
  if (x >= cycle) x -= cycle;
  return x <= cycle / 2 ? x : x - cycle;
}

// Blends the shifts the two directions want, w being the weight of direction 0.
double CompromiseShift(double cycle, double s0, double s1, double w, bool reverseOnly, bool forwardOnly) {
  // Shifts a cycle apart mean the same offset, so s0 is moved next to s1 before averaging. For a
  // cycle of 100, 45 and -45 are really 10 apart: s0 becomes -55 and the even blend is -50, where
  // a plain average would give 0 and suit neither direction.
  if (std::fabs(s0 - s1) > cycle / 2) s0 -= (s0 > 0 ? 1 : s0 < 0 ? -1 : 0) * cycle;
  if (reverseOnly) return s1;
  if (forwardOnly) return s0;
  return w * s0 + (1 - w) * s1;
}

// Seconds from the origin of the offsets to the band start plus half the through split. A band
// start of 22 s and a 40 percent split of an 80 s cycle give 22 + 16 = 38.
double MidGreenTime(const TDiagramForm& diagram, const IntersectionLink& node, int direction) {
  const IntersectionTimingRecord& t = timingOf(node);
  const double cycle = currentCycle();
  return ThroughBandStartSeconds(diagram.ArterialParms(), node.Parameters().Record, t, direction, cycle) +
         t.Approaches[direction].Splits[MVThrough].Split / 100.0 * AdjustedCycleSeconds(t, cycle) / 2.0;
}

// Free Lead or Lag on both approaches gives 4 combinations. A split pair gives 2, since the
// approaches swap together and approach 0 alone counts for them. None, Lead+Lag and held sequences
// offer no choice.
int CountPhaseOrderOptions(const TDiagramForm&, const IntersectionLink& node) {
  const IntersectionTimingRecord& t = timingOf(node);
  const uint8_t p0 = t.Approaches[0].LeftTurnPhasing, p1 = t.Approaches[1].LeftTurnPhasing;
  const bool choice0 = (p0 == LTPLead || p0 == LTPLag || p0 == LTPSplitLead || p0 == LTPSplitLag) &&
                       !sequenceLocked(node, 0);
  const bool choice1 = (p1 == LTPLead || p1 == LTPLag) && !sequenceLocked(node, 1);
  return (choice0 ? 2 : 1) * (choice1 ? 2 : 1);
}

// Puts the approach on the first order of its loop, the state from which NextPhaseOrder steps on.
// For split phasing approach 1 is set to the complement, as one side must lead and the other lag.
void ResetPhaseOrderLoop(IntersectionLink& node, int approach) {
  if (sequenceLocked(node, approach)) return;
  IntersectionTimingRecord& t = timingOf(node);
  uint8_t& p = t.Approaches[approach].LeftTurnPhasing;
  if (p == LTPLead || p == LTPLag) {
    p = LTPLead;
  } else if (approach == 0 && (p == LTPSplitLead || p == LTPSplitLag)) {
    p = LTPSplitLead;
    t.Approaches[1].LeftTurnPhasing = LTPSplitLag;
  }
}

// Steps from lead to lag and returns false once there is nothing further, leaving the lagging
// order in place. A caller that wants another round has to reset first.
bool NextPhaseOrder(IntersectionLink& node, int approach) {
  if (sequenceLocked(node, approach)) return false;
  IntersectionTimingRecord& t = timingOf(node);
  uint8_t& p = t.Approaches[approach].LeftTurnPhasing;
  if (p == LTPLead) {
    p = LTPLag;
    return true;
  }
  if (approach == 0 && p == LTPSplitLead) {
    p = LTPSplitLag;
    t.Approaches[1].LeftTurnPhasing = LTPSplitLead;
    return true;
  }
  return false;
}

namespace {

// The choice of ChooseStableIntersection, without storing it: the dialog
// shows it before anything is recorded to undo.
int stableChoice(TDiagramForm& diagram) {
  const std::vector<IntersectionLink*> nodes = nodesOf(diagram);
  const int count = int(nodes.size());
  if (count == 0) return 0;
  const int stored = diagram.ArterialParms().StableIntersection;
  if (stored > 0 && stored <= count) return stored;
  auto first = [&](auto&& test) {
    for (int i = 0; i < count; ++i)
      if (test(nodes[size_t(i)])) return i + 1;
    return 0;
  };
  int chosen = first([](IntersectionLink* n) { return offsetLocked(*n); });
  if (!chosen) chosen = first([&](IntersectionLink* n) { return LinkedAcrossArtery(&diagram, n); });
  if (!chosen) chosen = first([](IntersectionLink* n) { return timingOf(*n).Offset == 0.0f; });
  return chosen ? chosen : 1;
}

}  // namespace

int ChooseStableIntersection(TDiagramForm& diagram) {
  const int chosen = stableChoice(diagram);
  if (chosen > 0) diagram.ArterialParms().StableIntersection = uint16_t(chosen);
  return chosen;
}

// ---- Score ---------------------------------------------------------------------

double ScoreBandwidth(const TDiagramForm& diagram, int first, int last, double w) {
  ++scoreCalls();
  double S[2] = {0, 0};
  GreenBandSets sets;
  for (int d = 0; d < 2; ++d) {
    double clipped = 0;
    ComputeGreenBandSet(diagram, d, 0, clipped, false, sets);
    const int count = int(sets.size());
    const int lo = std::max(first, 0), hi = std::min(last, count - 1);
    // A range outside the computed sets leaves this direction's score at 0.
    if (lo > hi) continue;
    auto bandSum = [&](int i) {
      double sum = 0;
      for (const BandRecord& b : sets[size_t(i)].Bands) sum += SafeDiv(b.Width, b.Period);
      return sum;
    };
    double s = -clipped;
    const int start = d == 0 ? lo : hi, end = d == 0 ? hi : lo, step = d == 0 ? 1 : -1;
    // The node where the band starts is not counted. The far end is then added once per link, to
    // reward bands that run the whole way: sums of 0.4 and 0.3 over three nodes give 0.7 + 0.3 * 2
    // = 1.3. A single node scores just the clipping.
    for (int i = start + step; i != end + step; i += step) s += bandSum(i);
    s += bandSum(end) * double(hi - lo);
    S[d] = s;
  }
  const double total = S[0] + S[1];
  // Punishes a split between directions that departs from w. Scores of 3 and 1 at w = 0.5 total 4,
  // but each is 1 away from its share, leaving 2.
  return total - std::fabs(total * w - S[0]) - std::fabs(total * (1 - w) - S[1]);
}

long long ScoreBandwidthCalls() { return scoreCalls(); }

// ---- Cycle changes and the network minimum --------------------------------------

void ChangeNetworkCycleLength(double cycle) {
  if (!(cycle > 0)) return;
  NetworkTimingPlanRecord& plan = CurrentPlan();
  const double old = plan.CycleLength;
  plan.CycleLength = float(cycle);
  // Uses the ratio of old to new, so going from 80 to 100 passes 0.8; if the division cannot be
  // done the factor is 1. It has to come before the widths below, which are derived from the
  // splits.
  RescaleSplitsOfDiagrams(FirstArterialFrame(), nullptr, CurrentPlanIndex(), SafeDiv(old, plan.CycleLength, 1.0));
  ForEachIntersection([&](TDiagramForm* w, IntersectionLink* n) {
    if (!hasTiming(n)) return;
    for (int d = 0; d < 2; ++d)
      RecomputeBandWidths(w->ArterialParms(), n->Parameters().Record, timingOf(*n), d, plan.CycleLength);
  });
}

// The visible half of a cycle change: scales, repainting and clearance warnings. The cycle search
// calls it once at the end and not for each trial length.
void ApplyCycleLengthChange() {
  const int plan = CurrentPlanIndex();
  ForEachArterialFrame([&](TDiagramForm* w) {
    if (size_t(plan) < w->FTimingPlanLayouts.size() && w->FTimingPlanLayouts[size_t(plan)].AutoVScale != 0)
      FitVerticalScale(*w, w->FTimingPlanLayouts[size_t(plan)], currentCycle());
    w->InvalidateDiagram();
  });
  EqualizeDiagramScales(nullptr);
  WarnClearancesAfterCycleChange();
}

// The largest of the intersections' own minimums, since the shared cycle must suit the most
// demanding one.
double NetworkMinimumCycleLength(bool withVCBound) {
  double minimum = 0;
  ForEachIntersection([&](TDiagramForm* w, IntersectionLink* n) {
    if (!hasTiming(n)) return;
    const IntersectionTimingRecord& t = timingOf(*n);
    double held = 0;
    const double clearance = ComputeMinimumCycleLength(w->ArterialParms(), n->Parameters().Record, t, currentCycle(), held);
    minimum = std::max({minimum, clearance, held});
    if (withVCBound) minimum = std::max(minimum, CycleLengthAtCriticalVC(w, n->Parameters(), t, 1.0));
  });
  return minimum;
}

OptimizeOptions StoredOptimizeOptions(TDiagramForm& diagram) {
  OptimizeOptions o;
  const ArterialParmRecord& a = diagram.ArterialParms();
  const NetworkTimingPlanRecord& plan = CurrentPlan();
  o.StableIntersection = stableChoice(diagram);
  o.OptimizePhaseSequences = a.OptimizePhaseSequences != 0;
  if (size_t(CurrentPlanIndex()) < diagram.FTimingPlanLayouts.size())
    o.ForwardWeight = diagram.FTimingPlanLayouts[size_t(CurrentPlanIndex())].ForwardWeight;
  o.FindCycleLength = plan.SearchCycleRange != 0;
  const double cycle = plan.CycleLength, minimum = NetworkMinimumCycleLength(false);
  // A stored range is widened to include the present cycle: at 90 s, a stored low of 100 becomes
  // 90. Without a stored range it reaches 10 s either way. Both ends are then raised to the
  // network minimum.
  o.LowCycle = plan.CycleRangeLow > 0 ? std::min(cycle, double(plan.CycleRangeLow)) : cycle - 10;
  o.HighCycle = plan.CycleRangeHigh > 0 ? std::max(cycle, double(plan.CycleRangeHigh)) : cycle + 10;
  if (o.LowCycle <= minimum) o.LowCycle = minimum;
  if (o.HighCycle <= minimum) o.HighCycle = minimum;
  o.SignalsPerSection = a.SignalsPerSection;
  // An unknown stored mode falls back to the whole artery.
  o.RangeMode = a.OptimizationRange <= ORSelectedSections ? int(a.OptimizationRange) : int(ORWholeArtery);
  for (IntersectionLink* n = diagram.FFirstIntersection; n && n->Next; n = n->Next)
    o.JoinedLinks.push_back(n->Parameters().Record.SectionBoundary == 0);
  return o;
}

// ---- Sections ------------------------------------------------------------------

std::vector<std::pair<int, int>> OptimizationSections(int mode, int n, int N, int key,
                                                      const std::vector<bool>& breaks) {
  // Returns inclusive, 0-based index pairs, in the order in which the optimiser works on them.
  std::vector<std::pair<int, int>> sections;
  if (N <= 0) return sections;
  // A break at i separates node i from node i + 1. Five nodes with a break at 1 give (0,1) and
  // (2,4). A node cut off on both sides gets no section, as there is nothing to coordinate it
  // with.
  if (mode == ORSelectedSections) {
    auto broken = [&](int i) { return size_t(i) < breaks.size() && breaks[size_t(i)]; };
    for (int i = 0; i < N - 1;) {
      if (broken(i)) {
        ++i;
        continue;
      }
      int j = i + 1;
      while (j < N - 1 && !broken(j)) ++j;
      sections.emplace_back(i, j);
      i = j + 1;
    }
    return sections;
  }
  if (mode != ORFixedSections || n >= N || n < 1) {
    sections.emplace_back(0, N - 1);
    return sections;
  }
  // In 1-based numbers as the rule is stated.
  const int k = key + 1;
  int s, e;
  // Places the key's section: centred on the key where there is room, otherwise against the near
  // end of the arterial. With N = 10, n = 4 and k = 6 it covers 4 to 7, which is n signals.
  if (n < k) {
    if (N - n < k) {
      s = N - n + 1;
      e = N;
    } else {
      s = k - n / 2;
      e = k + (n - 1) / 2;
    }
  } else {
    s = 1;
    e = n;
  }
  sections.emplace_back(s - 1, e - 1);
  // Further sections grow outward from the key's and share their end signal with the neighbour,
  // which keeps the chain connected. In the example they are 7 to 10 and 1 to 4, returned as
  // (3,6), (6,9), (0,3).
  for (int from = e; from < N;) {
    const int to = std::min(from + n, N);
    sections.emplace_back(from - 1, to - 1);
    from = to;
  }
  for (int to = s; to > 1;) {
    const int from = std::max(to - n, 1);
    sections.emplace_back(from - 1, to - 1);
    to = from;
  }
  return sections;
}

// ---- The optimiser -------------------------------------------------------------

QString StartingOffsetsKeptText() {
  return QStringLiteral("The offsets were already better than what the optimization found: they were kept.");
}

TOffsetOptimizer::TOffsetOptimizer(TDiagramForm& diagram)
    : diagram_(diagram), nodes_(nodesOf(diagram)), changed_(OptimizedIntersections(diagram)) {
  options_ = StoredOptimizeOptions(diagram);
}

// Writes the dialog's choices back to the arterial, layout and plan records, limiting each to what
// its field can hold. This changes the document, so the undo step must already be recorded.
void TOffsetOptimizer::ReadOptions(const OptimizeOptions& options) {
  options_ = options;
  ArterialParmRecord& a = diagram_.ArterialParms();
  a.StableIntersection = uint16_t(std::clamp(options.StableIntersection, 0, Count()));
  a.OptimizePhaseSequences = options.OptimizePhaseSequences ? 1 : 0;
  const size_t plan = size_t(CurrentPlanIndex());
  if (plan < diagram_.FTimingPlanLayouts.size())
    diagram_.FTimingPlanLayouts[plan].ForwardWeight = float(std::clamp(options.ForwardWeight, 0.0, 1.0));
  options_.ForwardWeight = std::clamp(options.ForwardWeight, 0.0, 1.0);
  NetworkTimingPlanRecord& p = CurrentPlan();
  p.SearchCycleRange = options.FindCycleLength ? 1 : 0;
  const double minimum = NetworkMinimumCycleLength(false);
  // Accepts the two ends in either order.
  double low = std::min(options.LowCycle, options.HighCycle), high = std::max(options.LowCycle, options.HighCycle);
  if (low <= minimum) low = minimum;
  if (high <= minimum) high = minimum;
  p.CycleRangeLow = float(low);
  p.CycleRangeHigh = float(high);
  // Read back from the stored single-precision values, so the search runs over exactly the range
  // that was saved.
  options_.LowCycle = p.CycleRangeLow;
  options_.HighCycle = p.CycleRangeHigh;
  a.SignalsPerSection = uint16_t(std::clamp(options.SignalsPerSection, 0, 65535));
  a.OptimizationRange = uint8_t(std::clamp(options.RangeMode, 0, int(ORSelectedSections)));
  for (int i = 0; i + 1 < Count() && size_t(i) < options.JoinedLinks.size(); ++i)
    Node(i)->Parameters().Record.SectionBoundary = options.JoinedLinks[size_t(i)] ? 0 : 1;
}

// Runs in a fixed order: record undo, store options, snapshot, search, correct to the stable
// intersection, then compare with the start. With a one-way arterial there is no balance between
// directions to search for, so offsets are simply chained and the final comparison is skipped.
OptimizeOutcome TOffsetOptimizer::RunOptimization(const OptimizeOptions& options) {
  if (nodes_.empty()) return OptimizeOutcome::Optimized;
  const ArterialParmRecord& a = diagram_.ArterialParms();
  const bool oneWay = a.OneWay < 2;
  undoRecorder().OptimizeDiagram(&diagram_, options.FindCycleLength && !oneWay);
  ReadOptions(options);
  // Stored 1-based and possibly 0, so it is clamped before becoming an index.
  const int stable = std::clamp(int(a.StableIntersection), 1, Count()) - 1;
  const double originalOffset = timingOf(*Node(stable)).Offset;
  const OffsetSnapshot starting(changed_);
  if (oneWay) {
    optimizeOneWay(OppositeApproach[a.OneWay]);
  } else {
    ForcedBandActions forced(diagram_);
    if (options_.FindCycleLength && options_.HighCycle >= options_.LowCycle && options_.LowCycle > 0) {
      // Cycles are tried in steps of 1 s, both ends included: 80 to 90 gives last = 10 and eleven
      // trials.
      const int last = Round<int>(options_.HighCycle - options_.LowCycle);
      std::vector<double> scores;
      for (int i = 0; i <= last; ++i) {
        ChangeNetworkCycleLength(options_.LowCycle + i);
        OptimizeRange();
        scores.push_back(ScoreBandwidth(diagram_, 0, Count() - 1, options_.ForwardWeight));
      }
      int chosen = BestCycleIndex(scores);
      if (CycleLengthChooser* chooser = cycleLengthChooser())
        chosen = chooser->ChooseCycleLength(scores, CycleQualityFactor(Count()), options_.LowCycle);
      // The chooser's answer is limited to the range that was scored.
      chosen = std::clamp(chosen, 0, last);
      // The loop ends on the longest cycle with that cycle's offsets, so the chosen length has to
      // be set and optimised again.
      ChangeNetworkCycleLength(options_.LowCycle + chosen);
      OptimizeRange();
      ApplyCycleLengthChange();
    } else {
      OptimizeRange();
    }
    warnYellowTraps();
  }
  stableCorrection(stable, originalOffset);
  OptimizeOutcome outcome = OptimizeOutcome::Optimized;
  if (!oneWay) {
    // Whatever the method found, it must not leave the bands worse than they
    // were: the whole arterial is scored both ways (at the cycle length now
    // in force) and the higher kept.
    ForcedBandActions forced(diagram_);
    const double w = options_.ForwardWeight;
    const double optimizedScore = ScoreBandwidth(diagram_, 0, Count() - 1, w);
    // Taken before the start is restored, as it is the sole record of the result while the old
    // offsets are being scored.
    const OffsetSnapshot optimized(changed_);
    starting.Restore();
    // The start must win by more than rounding; on a tie the optimised offsets stay.
    if (scoresHigher(ScoreBandwidth(diagram_, 0, Count() - 1, w), optimizedScore))
      outcome = OptimizeOutcome::StartingOffsetsKept;
    else
      optimized.Restore();
  }
  MarkDocumentChanged(DCArterial | DCIntersection, false, &diagram_);
  diagram_.InvalidateDiagram();
  return outcome;
}

void TOffsetOptimizer::optimizeOneWay(int t) {
  // Each following through band starts one travel time after its predecessor's.
  const double cycle = currentCycle();
  const ArterialParmRecord& a = diagram_.ArterialParms();
  auto bandStart = [&](IntersectionLink* n) {
    return ThroughBandStartSeconds(a, n->Parameters().Record, timingOf(*n), t, cycle);
  };
  const int first = t == 0 ? 0 : Count() - 1, step = t == 0 ? 1 : -1;
  for (int i = first + step; i >= 0 && i < Count(); i += step) {
    IntersectionLink* previous = Node(i - step);
    IntersectionLink* n = Node(i);
    // A locked signal stays put, but the next one still lines up with it, because each is measured
    // from its direct predecessor.
    if (offsetLocked(*n)) continue;
    // A predecessor starting at 10 s, a travel time of 20 s and an own start at 25 s give a shift
    // of 5 s. Starts are read afresh on each round, so earlier shifts are included.
    const double shift = bandStart(previous) - bandStart(n) + LinkTravelTimeSeconds(diagram_, *previous, t, false);
    shiftLinked(n, diagram_, true, shift);
    recomputeBandOffsets(diagram_, *n);
  }
}

// The search is free to move the stable signal. Shifting the unlocked signals by the same number
// of seconds keeps their relation to one another while bringing the stable one back.
void TOffsetOptimizer::stableCorrection(int stable, double originalOffset) {
  IntersectionLink* s = Node(stable);
  const double p = PercentPerSecond(timingOf(*s), currentCycle());
  // Percent divided by percent per second gives seconds: going back from 35 to 20 at 1 percent per
  // second is -15 s.
  const double d = SafeDiv(originalOffset - timingOf(*s).Offset, p);
  if (d == 0) return;
  for (int i = 0; i < Count(); ++i) {
    if (i == stable || offsetLocked(*Node(i))) continue;
    shiftLinked(Node(i), diagram_, true, d);
    recomputeBandOffsets(diagram_, *Node(i));
  }
  if (!offsetLocked(*s)) {
    // Assigned directly instead of shifted, so the original value returns without rounding. The
    // linked copies then get the shift, with false passed because the signal itself has already
    // been dealt with.
    timingOf(*s).Offset = float(originalOffset);
    recomputeBandOffsets(diagram_, *s);
    shiftLinked(s, diagram_, false, d);
  }
}

void TOffsetOptimizer::OptimizeRange() {
  std::vector<bool> breaks;
  for (IntersectionLink* n : nodes_) breaks.push_back(n->Parameters().Record.SectionBoundary != 0);
  const int mode = options_.RangeMode;
  // Just the fixed-size mode needs a key to place its sections around, and not when one section
  // would hold the whole arterial.
  const bool fixed = mode == ORFixedSections && options_.SignalsPerSection < Count();
  const int key = fixed ? FindKeyIntersection(0, Count() - 1) : 0;
  for (const auto& [first, last] : OptimizationSections(mode, options_.SignalsPerSection, Count(), key, breaks))
    OptimizeSection(first, last);
}

void TOffsetOptimizer::OptimizeSection(int first, int last) { BestKeyIntersection(first, last); }

int TOffsetOptimizer::BestKeyIntersection(int first, int last, double* score) {
  // Which signal is the key decides where every other one's mid-green lands,
  // and the smallest split is often not the best: every signal of the
  // section is tried, each from the offsets the section started with.
  const OffsetSnapshot starting(changed_);
  // The signal with the smallest arterial split goes first, so it also wins near ties: a later key
  // replaces it only with a clearly higher score.
  int best = FindKeyIntersection(first, last);
  double bestScore = OptimizeFromKey(best, first, last);
  // Held in an optional so that a better result can be built in place of the previous one.
  std::optional<OffsetSnapshot> bestResult(std::in_place, changed_);
  for (int key = first; key <= last; ++key) {
    if (key == best) continue;
    starting.Restore();
    const double s = OptimizeFromKey(key, first, last);
    if (scoresHigher(s, bestScore)) {
      best = key;
      bestScore = s;
      bestResult.emplace(changed_);
    }
  }
  // The last key tried is usually not the best, so its offsets are replaced by the winner's. A
  // one-signal section has had a single trial and needs no restoring.
  if (first < last) bestResult->Restore();
  if (score) *score = bestScore;
  return best;
}

double TOffsetOptimizer::OptimizeFromKey(int key, int first, int last) {
  if (options_.OptimizePhaseSequences && CountPhaseOrderOptions(diagram_, *Node(key)) > 1) {
    // The search scored the orders it leaves; the propagation repeats the
    // one it scored.
    const double score = SearchKeyPhaseOrders(key, first, last);
    // After the search the key has its best orders back, but the other signals still carry the
    // offsets of the last combination tried.
    PropagateOffsetsFromKey(key, first, last);
    return score;
  }
  PropagateOffsetsFromKey(key, first, last);
  return ScoreBandwidth(diagram_, first, last, options_.ForwardWeight);
}

// Looks for the tightest signal, the one with the least arterial time. Values within 0.5 percent
// count as equal, and then the signal with fewer phase orders wins. After 52, a 50 takes over; a
// following 50.3 does so only if it has fewer orders.
int TOffsetOptimizer::FindKeyIntersection(int first, int last) const {
  const ArterialParmRecord& a = diagram_.ArterialParms();
  auto arterialSplit = [&](int i) {
    IntersectionLink* n = Node(i);
    return 100.0 - SideStreetSharePercent(a, n->Parameters().Record, timingOf(*n));
  };
  int best = first;
  double bestValue = arterialSplit(first);
  for (int i = first + 1; i <= last; ++i) {
    const double x = arterialSplit(i);
    const bool lower = x < bestValue - 0.5;
    const bool tieWithFewer = std::fabs(x - bestValue) <= 0.5 &&
                              CountPhaseOrderOptions(diagram_, *Node(i)) < CountPhaseOrderOptions(diagram_, *Node(best));
    if (lower || tieWithFewer) {
      best = i;
      bestValue = x;
    }
  }
  return best;
}

// Tries the key's permitted orders and propagates and scores each. With Lead or Lag free on both
// approaches the order is lead/lead, lead/lag, lag/lead, lag/lag. On return the key holds the
// winning orders, but the other signals do not match them until the caller propagates again.
double TOffsetOptimizer::SearchKeyPhaseOrders(int key, int first, int last) {
  IntersectionLink& n = *Node(key);
  // Indexed by the two phasing codes. Untried combinations stay at 0 and cannot win, since a
  // winner must be above 0.
  double table[6][6] = {};
  double lastScore = 0;
  ResetPhaseOrderLoop(n, 0);
  do {
    // The inner loop leaves approach 1 lagging, so it starts over for each order of approach 0.
    ResetPhaseOrderLoop(n, 1);
    do {
      // The key's own bands follow its orders before anything is scored.
      SyncLinkedCopies(&diagram_, &n);
      recomputeBandOffsets(diagram_, n);
      PropagateOffsetsFromKey(key, first, last);
      const IntersectionTimingRecord& t = timingOf(n);
      const int p0 = t.Approaches[0].LeftTurnPhasing, p1 = t.Approaches[1].LeftTurnPhasing;
      lastScore = ScoreBandwidth(diagram_, first, last, options_.ForwardWeight);
      if (p0 < 6 && p1 < 6) table[p0][p1] = lastScore;
    } while (NextPhaseOrder(n, 1));
  } while (NextPhaseOrder(n, 0));
  double best = 0;
  int b0 = -1, b1 = -1;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      if (table[i][j] > best) {
        best = table[i][j];
        b0 = i;
        b1 = j;
      }
  if (b0 < 0) return lastScore;  // no positive score: the last combination stays
  IntersectionTimingRecord& t = timingOf(n);
  t.Approaches[0].LeftTurnPhasing = uint8_t(b0);
  t.Approaches[1].LeftTurnPhasing = uint8_t(b1);
  // The orders were just written back, so linked copies and the key's band offsets still reflect
  // the last combination until these two calls.
  SyncLinkedCopies(&diagram_, &n);
  recomputeBandOffsets(diagram_, n);
  return best;
}

// Walks from the key to each end of the section and gives each signal the shift that best matches
// the mid-greens expected there. The key itself is never moved.
void TOffsetOptimizer::PropagateOffsetsFromKey(int key, int first, int last) {
  const double w = options_.ForwardWeight;
  IntersectionLink* keyNode = Node(key);
  for (int i = 0; i < 2; ++i) {
    const int end = i == 0 ? last : first, step = i == 0 ? 1 : -1;
    if (key == end) continue;
    // The expected times start from the key and build up by travel time alone, so a locked or
    // compromised signal on the way does not push the ones behind it off the key's progression.
    double r[2] = {MidGreenTime(diagram_, *keyNode, 0), MidGreenTime(diagram_, *keyNode, 1)};
    for (int k = key + step; k != end + step; k += step) {
      IntersectionLink* previous = Node(k - step);
      IntersectionLink* n = Node(k);
      const double Cn = adjustedCycle(*n);
      // Traffic in the walking direction arrives later, while traffic coming the other way must
      // have left this signal earlier. Mid-greens of 40 at the key and 20 s of travel each way
      // give 60 and 20.
      r[i] += LinkTravelTimeSeconds(diagram_, *previous, i, false);
      r[1 - i] -= LinkTravelTimeSeconds(diagram_, *n, 1 - i, false);
      double g[2] = {MidGreenTime(diagram_, *n, 0), MidGreenTime(diagram_, *n, 1)};
      if (options_.OptimizePhaseSequences && directionPresent(diagram_, *n, i)) {
        IntersectionTimingRecord& t = timingOf(*n);
        // Adds up the left-turn time that reordering can move. A Lead+Lag approach counts with the
        // difference of its two lefts, and held or unphased ones with nothing.
        double L = 0;
        for (int ap = 0; ap < 2; ++ap) {
          const ApproachTimingRecord& at = t.Approaches[ap];
          if (at.LeftTurnPhasing == LTPNone || at.LeftTurnSequenceHeld) continue;
          L += at.LeftTurnPhasing == LTPLeadLag ? std::fabs(at.Splits[MVLeft].Split - at.Splits[MVLagLeft].Split)
                                                 : at.Splits[MVLeft].Split;
        }
        L = L / 100.0 * Cn;
        const double D = WrapToHalfCycle(Cn, r[0] - r[1]);
        uint8_t& p0 = t.Approaches[0].LeftTurnPhasing;
        uint8_t& p1 = t.Approaches[1].LeftTurnPhasing;
        const bool free0 = !t.Approaches[0].LeftTurnSequenceHeld, free1 = !t.Approaches[1].LeftTurnSequenceHeld;
        // More than two options means both approaches are free. If the wanted gap D is small
        // against the lefts, both lead, which keeps the through greens close together: two 15 s
        // lefts give 15 as the limit, so D = 10 means both lead and D = 20 does not.
        if (CountPhaseOrderOptions(diagram_, *n) > 2 && L / 2 > std::fabs(D)) {
          if (free0 && p0 == LTPLag) p0 = LTPLead;
          if (free1 && p1 == LTPLag) p1 = LTPLead;
        } else {
          // Lead+Lag and unphased lefts match neither lambda and stay as they are.
          auto lag = [](uint8_t& p) {
            if (p == LTPLead) p = LTPLag;
            else if (p == LTPSplitLead) p = LTPSplitLag;
          };
          auto lead = [](uint8_t& p) {
            if (p == LTPLag) p = LTPLead;
            else if (p == LTPSplitLag) p = LTPSplitLead;
          };
          // D above zero means direction 0 should be green later than direction 1. Approach 1's
          // leading left holds back the through of approach 0, while approach 0's lagging left
          // lets the opposite through go first. For D of zero or less the roles swap.
          if (free0) (D > 0 ? lag : lead)(p0);
          if (free1) (D > 0 ? lead : lag)(p1);
        }
        SyncLinkedCopies(&diagram_, n);
        // A new order moves the through greens, so the mid-greens read earlier no longer hold.
        g[0] = MidGreenTime(diagram_, *n, 0);
        g[1] = MidGreenTime(diagram_, *n, 1);
      }
      const ApproachTimingRecord* at = timingOf(*n).Approaches;
      // A direction that is uncontrolled, or green for more than 90 percent of the cycle, gains
      // little from alignment, so the other direction alone decides the shift.
      const double shift = CompromiseShift(
          Cn, WrapToHalfCycle(Cn, r[0] - g[0]), WrapToHalfCycle(Cn, r[1] - g[1]), w,
          !directionControlled(diagram_, *n, 0) || at[0].Splits[MVThrough].Split > 90,
          !directionControlled(diagram_, *n, 1) || at[1].Splits[MVThrough].Split > 90);
      if (!offsetLocked(*n)) shiftLinked(n, diagram_, true, shift);
      // Needed for locked signals too, since their phase orders may have changed even though the
      // offset did not.
      recomputeBandOffsets(diagram_, *n);
    }
  }
}

void TOffsetOptimizer::warnYellowTraps() {
  if (DesktopPrefs.WarningsOff & (1u << YellowTrapWarningBit)) return;
  TMultiErrorMsgBox box;
  box.HelpContext = YellowTrapHelpContext;
  const ArterialParmRecord& a = diagram_.ArterialParms();
  for (IntersectionLink* n : nodes_) {
    const IntersectionRecord& r = n->Parameters().Record;
    for (int i = 0; i < 2; ++i) {
      if (!HasYellowTrapRisk(r, timingOf(*n), i)) continue;
      box.StringList << IntersectionDisplayName(n->Parameters()) + QStringLiteral(":\r\n") +
                            QStringLiteral("The permitted %1 is followed by a lagging, protected %2.\r\nThis can "
                                           "create a \"yellow trap\" and is often prohibited due to safety "
                                           "concerns.\r\n")
                                .arg(DescribeMovement(a, r, OppositeApproach[i], false, MVLeft),
                                     DescribeMovement(a, r, i, false, MVLagLeft));
    }
  }
  // Tested before the general advice is appended, as that line would otherwise make the list
  // non-empty and bring up a box without findings.
  if (box.StringList.isEmpty()) return;
  box.StringList << QStringLiteral(
      "You may want to lock the protected turning phase sequences to lead the oncoming permitted turning movements "
      "so the optimization cannot change them to lag.");
  box.ShowAsNotice();
  box.ShowModal();
}

// ---- Fine tuning ---------------------------------------------------------------

void RefineOffsets(TDiagramForm& diagram) {
  const std::vector<IntersectionLink*> nodes = nodesOf(diagram);
  if (nodes.empty()) return;
  // Comes before ChooseStableIntersection, which may write its choice into the arterial's record.
  undoRecorder().FineTuneDiagram(&diagram);
  const int stable = ChooseStableIntersection(diagram) - 1;
  const double w = size_t(CurrentPlanIndex()) < diagram.FTimingPlanLayouts.size()
                       ? diagram.FTimingPlanLayouts[size_t(CurrentPlanIndex())].ForwardWeight
                       : 0.5;
  const int last = int(nodes.size()) - 1;
  {
    ForcedBandActions forced(diagram);
    auto score = [&] { return ScoreBandwidth(diagram, 0, last, w); };
    double best = score();
    // A rise is more than the rounding of the offsets that a step there and
    // back leaves: without this margin the climb can go on for ever.
    auto rises = [&](double s) { return s > best + 1e-6 * (1 + std::fabs(best)); };
    // The climb stops once two passes have brought no rise. Each pass visits the signals in both
    // list directions, since moving one changes what suits its neighbours.
    int passesWithoutRise = 0;
    while (passesWithoutRise < 2) {
      bool rose = false;
      for (int d = 0; d < 2; ++d) {
        const int start = d == 0 ? 0 : last, step = d == 0 ? 1 : -1;
        for (int i = start; i >= 0 && i <= last; i += step) {
          IntersectionLink* n = nodes[size_t(i)];
          if (i == stable || offsetLocked(*n)) continue;
          // Tries half a second later; the -1.0 below then lands half a second earlier than the
          // start, and the final 0.5 returns to it. Setting s to best marks the signal as
          // unchanged.
          shiftLinked(n, diagram, true, 0.5);
          double s = score();
          if (!rises(s)) {
            shiftLinked(n, diagram, true, -1.0);
            s = score();
            if (!rises(s)) {
              shiftLinked(n, diagram, true, 0.5);
              s = best;
            }
          }
          if (rises(s)) {
            best = s;
            rose = true;
          }
          // Many small shifts could carry the stored offset out of 0 to 100, so it is folded back
          // after each visit.
          timingOf(*n).Offset = float(WrappedPercent(timingOf(*n).Offset));
        }
      }
      if (!rose) ++passesWithoutRise;
    }
  }
  for (IntersectionLink* n : nodes) recomputeBandOffsets(diagram, *n);
  MarkDocumentChanged(DCArterial | DCIntersection, false, &diagram);
  diagram.InvalidateDiagram();
}

// ---- Timing-plan transition ----------------------------------------------------

double TransitionShiftSeconds(double step) {
  struct Item {
    double B, base;
  };
  std::vector<Item> items;
  double longest = 0;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    if (!hasTiming(n)) return;
    const double B = adjustedCycle(*n);
    if (!(B > 0)) return;
    // Percent offsets are turned into seconds, because one shift has to apply to intersections
    // whose cycles differ.
    items.push_back({B, B * timingOf(*n).Offset / 100.0});
    longest = std::max(longest, B);
  });
  if (!(step > 0) || items.empty()) return 0;
  double bestShift = 0, bestSum = 0;
  bool first = true;
  for (long long k = 0;; ++k) {
    // Multiplied out instead of accumulated, so rounding errors do not build up over thousands of
    // steps.
    const double m = double(k) * step;
    // One full turn of the longest cycle covers the candidates. Stopping half a step short leaves
    // out the full cycle itself despite rounding: 100 s in steps of 0.5 ends at 99.5.
    if (!(m < longest - step / 2)) break;
    double sum = 0;
    for (const Item& it : items) {
      double x = std::fmod(m + it.base, it.B);
      if (x < 0) x += it.B;
      sum += x;
    }
    // A strict comparison keeps the smallest of equally good shifts, so 0 is returned when moving
    // gains nothing.
    if (first || sum < bestSum) {
      bestSum = sum;
      bestShift = m;
      first = false;
    }
  }
  return bestShift;
}

bool ShiftOffsetsForTransition() {
  // The search step is finer when offsets are set to show decimals.
  const double step = UnitPrefs.OffsetDecimals != 0 ? 0.05 : 0.5;
  const double m = TransitionShiftSeconds(step);
  // With nothing to gain, no undo step is recorded and the document is not marked as changed.
  if (!(m > 0)) return false;
  undoRecorder().OverallOffsetShift(m);
  // Every intersection moves by the same number of seconds, so signals that share a cycle length
  // keep their coordination.
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    if (hasTiming(n)) ShiftIntersectionOffset(n, m);
  });
  ForEachArterialFrame([](TDiagramForm* w) { w->InvalidateDiagram(); });
  MarkDocumentChanged(DCArterials | DCIntersection);
  return true;
}

}  // namespace wl
