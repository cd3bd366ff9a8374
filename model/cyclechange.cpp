/*
 * Carries a new cycle length into the timing records of a run of arterials, with old cycle / new
 * cycle as the common ratio. A percentage that is to keep its seconds is multiplied by that ratio.
 * The walking functions share walkWindows and change the records of one plan in place, while
 * RescaleFreeSplits works out one intersection on a copy and stores it only when the held splits
 * fit.
 */
#include "model/cyclechange.h"

#include "model/hooks.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/rings.h"
#include "model/undohooks.h"
#include "platform/numeric.h"
#include "platform/prompt.h"

#include <cmath>

namespace wl {

namespace {

// Calls f(window) for the windows from first up to, not including, stop.
template <typename F>
void walkWindows(TDiagramForm* first, TDiagramForm* stop, F&& f) {
  if (!first) return;
  if (!stop) stop = FirstArterialFrame();
  TDiagramForm* w = first;
  // The count bounds the walk even when the links never lead back to stop.
  const int limit = CountArterialFrames();
  for (int i = 0; i < limit && w; ++i) {
    TDiagramForm* next = w->FNextDiagram;
    f(w);
    w = next;
    // Tested after the step, so a first equal to stop walks the whole ring instead of nothing.
    if (w == stop) break;
  }
}

constexpr int partnerOf(int k) { return k ^ 2; }  // 0-2, 1-3: the other street's ring half

}  // namespace

CycleUnitFactors CycleUnitFactorsFor(int adjustedCycleIndex) {
  const double a = PlanCycleLength(CurrentPlanIndex()) * AdjustedCycleFactor(adjustedCycleIndex);
  CycleUnitFactors f;
  // With an adjusted cycle of 80 s, an offset shown in percent is worth 0.8 s per unit, and one
  // shown in seconds 100 / 80 = 1.25 percent.
  if (UnitPrefs.OffsetUnit == 0) {
    f.OffsetUnitToPercent = 1.0;
    f.OffsetUnitToSeconds = a / 100;
  } else {
    f.OffsetUnitToPercent = SafeDiv(100, a, 1.0);
    f.OffsetUnitToSeconds = 1.0;
  }
  f.SplitUnitToPercent = UnitPrefs.SplitUnit == 0 ? 1.0 : SafeDiv(100, a, 1.0);
  return f;
}

void SnapAdjustedCycles(TDiagramForm* first, TDiagramForm* stop, int plan, double ratio) {
  bool changed = false;
  walkWindows(first, stop, [&](TDiagramForm* w) {
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
      IntersectionTimingRecord* t = n->Parameters().Timing(plan);
      if (!t) continue;
      // The factor that would keep the intersection's own cycle in seconds: going from 60 to 120 s
      // gives ratio 0.5, so a factor of 1 aims at 0.5. On a tie the lower index wins.
      const double e = ratio * AdjustedCycleFactor(t->AdjustedCycle);
      int best = 0;
      for (int i = 1; i < AdjustedCycleCount; ++i)
        if (std::fabs(AdjustedCycleFactors[i] - e) < std::fabs(AdjustedCycleFactors[best] - e)) best = i;
      if (best != t->AdjustedCycle) {
        t->AdjustedCycle = uint8_t(best);
        changed = true;
      }
    }
  });
  if (changed && stop && stop != FirstArterialFrame()) walkWindows(first, stop, [](TDiagramForm* w) { w->InvalidateDiagram(); });
}

void RescaleSplitsOfDiagrams(TDiagramForm* first, TDiagramForm* stop, int plan, double ratio) {
  if (ratio == 1.0) return;
  walkWindows(first, stop, [&](TDiagramForm* w) {
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next)
      if (IntersectionTimingRecord* t = n->Parameters().Timing(plan))
        RescaleFreeSplits(w, n->Parameters().Record, *t, ratio);
    w->InvalidateDiagram();
  });
}

void RescaleFreeSplits(TDiagramForm* window, const IntersectionRecord& intersection, IntersectionTimingRecord& timing,
                       double r) {
  if (std::fabs(r - 1.0) < 1e-5 || !std::isfinite(r)) return;
  bool someHeld = false;
  CheckSplitsHeldFixed(timing, someHeld);
  if (!someHeld) return;  // none held, or every one: the percentages stay
  double f[ApproachCount];
  for (int k = 0; k < ApproachCount; ++k) f[k] = SumSplitsInSubRing(timing, k, false);
  double free[ApproachCount];
  // An approach whose opposite one has no free split counts as having none itself, and its splits
  // are then all scaled by r.
  for (int k = 0; k < ApproachCount; ++k) free[k] = f[OppositeApproach[k]] == 0 ? 0 : f[k];
  // Both sums serve as divisors below, so each must be positive.
  if (free[0] + free[2] <= 0 || free[1] + free[3] <= 0) return;

  IntersectionTimingRecord result = timing;
  auto scaleRing = [&](int i, double freeScale) {
    const int o = OppositeApproach[i];
    auto apply = [&](int approach, int movement) {
      SplitEntry& s = result.Approaches[approach].Splits[movement];
      // A held split of 30 percent of 100 s becomes 24 percent of 125 s at r = 0.8, still 30 s.
      s.Split = float(s.Split * (s.Held ? r : freeScale));
    };
    apply(i, MVThrough);
    apply(o, MVLeft);
    apply(o, MVLagLeft);
    if (i == 0 || i == 2) apply(i, MVPedestrian);
  };
  bool warned = false;
  for (int i = 0; i < ApproachCount; ++i) {
    if (free[i] <= 0) {
      scaleRing(i, r);
      continue;
    }
    const int p = partnerOf(i), o = OppositeApproach[i], po = partnerOf(o);
    const double a = std::max(free[i], free[p]) / (free[i] + free[p]);
    const double b = std::max(free[o], free[po]) / (free[o] + free[po]);
    // Of the two rings, the one whose free splits are less evenly divided between the streets sets
    // the division.
    const int j = b > a ? o : i;
    // (1 - r) * 100 is what the ring has to hand out beyond plain scaling by r, divided by the
    // free splits of j and its partner. With r = 0.8, free splits of 30 and 20 in both rings and
    // 50 held, each scale is 0.8 + 0.4 = 1.2, and 36 + 24 + 40 fills 100 again.
    const double scale = r + (1 - r) * 100 * free[j] / ((free[j] + free[partnerOf(j)]) * free[i]);
    // With the same splits at r = 2, the held 50 percent takes the whole cycle and the scale is 2
    // - 2 = 0.
    if (scale <= 0 && !warned) {
      warned = true;
      messageDlg(QStringLiteral("Cannot hold splits fixed.\r\nThe sum of the fixed splits at\n  \"%1\"\nof\n  \"%2\"\n"
                                "exceeds the new cycle length.")
                     .arg(intersection.Name.toQString(), window ? window->Caption : QString()),
                 PromptKind::Warning, PbOk | PbHelp, 91);
    }
    scaleRing(i, scale);
  }
  if (!warned) timing = result;
}

void OfferSpeedRescaling(TDiagramForm* first, TDiagramForm* stop, int plan, double ratio) {
  if (ratio == 1.0) return;
  const PromptButton answer = messageDlg(
      QStringLiteral("You have changed the cycle length.\r\nWould you like to change all speeds proportionately to "
                     "preserve coordination?"),
      PromptKind::Confirmation, PbYes | PbNo | PbHelp, 94);
  if (answer == PbYes && std::isfinite(ratio)) {
    undoRecorder().ScaleSpeeds();
    walkWindows(first, stop, [&](TDiagramForm* w) {
      for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
        IntersectionTimingRecord* t = n->Parameters().Timing(plan);
        if (!t) continue;
        TDiagramForm* otherWindow = nullptr;
        IntersectionLink* other = nullptr;
        const int approaches = callFindCrossingIntersection(w, n, otherWindow, other) ? 4 : 2;
        // At ratio 0.8 a speed of 40 becomes 32, so travel times grow by 1.25, just as the cycle
        // does.
        for (int a = 0; a < approaches; ++a) t->Approaches[a].DesignSpeed = float(t->Approaches[a].DesignSpeed * ratio);
      }
    });
  }
  walkWindows(first, stop, [](TDiagramForm* w) { w->InvalidateDiagram(); });
}

}  // namespace wl
