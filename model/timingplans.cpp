/*
 * Adds, copies and deletes timing plans while the per-plan arrays of diagrams and intersections
 * stay aligned by index with the plan list. Adding appends to the list first and copies the
 * records afterwards, because the copy checks its indexes against the list and grows the arrays to
 * its length. Deleting passes the removed index to the plan sets and erases it from the list and
 * the arrays. Plan sets outside the diagrams are reached through a replaceable owner object.
 */
#include "model/timingplans.h"

#include "model/hooks.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/offsets.h"
#include "model/undohooks.h"
#include "model/document.h"
#include "platform/installslots.h"

#include "model/annotations.h"

#include <cstring>

namespace wl {

namespace {

PlanSetOwners*& installedOwners() {
  static PlanSetOwners* owners = nullptr;
  return owners;
}

// Only lengthens. New records are filled bytewise with zeros, so T must be a plain record that can
// be overwritten that way.
template <typename T>
void growTo(std::vector<T>& records, size_t count) {
  if (records.size() < count) {
    T zero;
    std::memset(static_cast<void*>(&zero), 0, sizeof zero);
    records.resize(count, zero);
  }
}

}  // namespace

std::vector<TApplicableTimingPlans*> PlanSetOwners::networkAnnotationPlanSets() {
  std::vector<TApplicableTimingPlans*> sets;
  TNetworkAnnotationList& list = NetworkAnnotations();
  for (int i = 0; i < list.Count(); ++i) sets.push_back(&list.At(i)->Plans());
  return sets;
}

void installPlanSetOwners(PlanSetOwners* owners) { installedOwners() = owners; }
const InstallSlotRegistration planSetOwnersSlot("installPlanSetOwners", [] { return installedOwners() == nullptr; });

// With no owner installed, the default gives no trip-log sets but still answers for the network
// annotations.
PlanSetOwners& planSetOwners() {
  static PlanSetOwners none;
  return installedOwners() ? *installedOwners() : none;
}

void CopyTimingPlanData(int a, int b, TDiagramForm* fromWindow) {
  const size_t plans = NetworkTimingPlans().size();
  if (!fromWindow || a < 0 || b < 0 || size_t(a) >= plans || size_t(b) >= plans) return;
  TDiagramForm* w = fromWindow;
  // The diagrams form a ring, so the walk ends on reaching the first frame again; a null link ends
  // it too.
  do {
    // Grown before indexing: a and b are below the plan count, but this array may still be
    // shorter.
    growTo(w->FTimingPlanLayouts, plans);
    w->FTimingPlanLayouts[size_t(b)] = w->FTimingPlanLayouts[size_t(a)];
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
      TIntersectionTimingArray& timings = n->Parameters().Timings;
      growTo(timings, plans);
      timings[size_t(b)] = timings[size_t(a)];
    }
    w = w->FNextDiagram;
  } while (w && w != FirstArterialFrame());
}

void AddCopyOfTimingPlan(bool recordUndo) {
  if (recordUndo) undoRecorder().AddTimingPlan();
  MarkDocumentChanged(DCPlans);
  const int current = CurrentPlanIndex();
  NetworkTimingPlanRecord copy = NetworkTimingPlans()[size_t(current)];
  copy.Name.assign(QStringLiteral("Copy of ") + NetworkTimingPlans()[size_t(current)].Name.toQString());
  // The copy must be in the list before its data is copied. With three plans and current 1, it
  // becomes plan 3, the arrays grow to four records and record 1 goes onto record 3.
  NetworkTimingPlans().push_back(copy);
  CopyTimingPlanData(current, int(NetworkTimingPlans().size()) - 1, FirstArterialFrame());
}

void RemoveTimingPlan(int index, bool recordUndo) {
  if (NetworkTimingPlans().size() < 2 || index < 0 || size_t(index) >= NetworkTimingPlans().size()) return;
  // The recorder is called while the plan and its records are still in place.
  if (recordUndo) undoRecorder().DeleteTimingPlan(index);
  MarkDocumentChanged(DCPlans);
  for (TApplicableTimingPlans* set : planSetOwners().tripLogPlanSets())
    if (set) set->PlanRemoved(index);
  NetworkTimingPlans().erase(NetworkTimingPlans().begin() + index);
  for (TApplicableTimingPlans* set : planSetOwners().networkAnnotationPlanSets())
    if (set) set->PlanRemoved(index);
  ForEachArterialFrame([index](TDiagramForm* w) {
    // An array shorter than the plan list may hold no record for this plan; then nothing is
    // erased.
    if (size_t(index) < w->FTimingPlanLayouts.size()) w->FTimingPlanLayouts.erase(w->FTimingPlanLayouts.begin() + index);
    for (auto& annotation : w->FAnnotations)
      if (annotation) annotation->ApplicablePlans.PlanRemoved(index);
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
      TIntersectionTimingArray& timings = n->Parameters().Timings;
      if (size_t(index) < timings.size()) timings.erase(timings.begin() + index);
    }
  });
}

void ResetBandsOfPlan(int index) {
  const double cycle = PlanCycleLength(index);
  ForEachIntersection([&](TDiagramForm* w, IntersectionLink* n) {
    IntersectionTimingRecord* t = n->Parameters().Timing(index);
    if (!t) return;
    for (int d = 0; d < 2; ++d) {
      RecomputeBandOffsets(w->ArterialParms(), n->Parameters().Record, *t, d, cycle);
      RecomputeBandWidths(w->ArterialParms(), n->Parameters().Record, *t, d, cycle);
    }
  });
}

}  // namespace wl
