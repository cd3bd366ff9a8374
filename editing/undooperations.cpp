/*
 * Takes back edits to arterials, intersections, timing plans, distances, offsets, movements and
 * lane groups, and pushes the matching operations for the commands. An operation typically copies
 * values when it is built, and its Undo writes them back and then redraws windows or notifies
 * listeners. Operations over the whole network store flat lists in the order in which arterials
 * and intersections are walked, and match them by position. They therefore need the same arterials
 * and intersections at undo time as at recording, which holds when later structural changes have
 * been undone first. The recorder at the end builds the operations and hands them to the list in
 * force.
 */
#include "editing/undooperations.h"

#include "model/networkbackground.h"

#include "editing/diagramundo.h"
#include "editing/intersectionundo.h"
#include "editing/triplogundo.h"
#include "gps/triplogcollection.h"
#include "model/annotations.h"
#include "model/diagramwindow.h"
#include "model/document.h"
#include "model/hooks.h"
#include "model/linked.h"
#include "model/lists.h"
#include "model/networkbackground.h"
#include "model/offsets.h"
#include "model/timingplans.h"
#include "platform/installslots.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace wl {

namespace {

// Returns a reference, so one function serves both for setting and for reading the slot. It starts
// null, which SelectTimingPlanForUndo takes as the sign to use ShowTimingPlan.
SelectTimingPlanFn& installedSelect() {
  static SelectTimingPlanFn fn = nullptr;
  return fn;
}

IntersectionTimingRecord* currentTiming(IntersectionLink* node) {
  return node->Parameters().Timing(CurrentPlanIndex());
}

// Moves the records after `index` up by one (the array has already grown by
// one at its end) and writes `saved` at `index`.
template <typename T>
void insertAt(std::vector<T>& records, int index, const T& saved) {
  // An index outside the records changes nothing. The test also covers an empty vector, where
  // size() - 1 below would wrap around.
  if (index < 0 || size_t(index) >= records.size()) return;
  // Runs from the end downwards so that a record is copied before it is overwritten. With A B C X
  // and index 1, C and then B move up and the saved record S lands at 1, giving A S B C; the
  // appended X is lost on purpose.
  for (size_t i = records.size() - 1; i > size_t(index); --i) records[i] = records[i - 1];
  records[size_t(index)] = saved;
}

}  // namespace

void installSelectTimingPlan(SelectTimingPlanFn fn) { installedSelect() = fn; }
const InstallSlotRegistration selectPlanSlot("installSelectTimingPlan", [] { return installedSelect() == nullptr; });

void SelectTimingPlanForUndo(int index) {
  if (installedSelect()) {
    installedSelect()(index);
    return;
  }
  ShowTimingPlan(index);
}

void ShowTimingPlan(int index) {
  // Choosing the plan that is already current does no redrawing. Operations that change the set of
  // plans therefore put -1 into CurrentTimingPlan first, so that this test cannot stop the
  // refresh.
  if (NetworkParms().CurrentTimingPlan == index) return;
  NetworkParms().CurrentTimingPlan = index;
  ForEachArterialFrame([](TDiagramForm* w) {
    w->FDiagramFlags |= DFPagesStale;
    ResizePaintBox(*w);
    w->InvalidateDiagram();
  });
}

// ---- Diagrams and intersections -------------------------------------------------

bool TUndoAddDiagram::Undo() {
  if (!TUndoDiagramOperation::Undo()) return false;
  DeleteArterialFrame(diagram_, false);
  // The window is gone, so the pointer must not outlive it; RefreshScales, for one, returns on
  // null.
  diagram_ = nullptr;
  MarkLinksChanged();
  NotifyDocumentChange(DCArterials);
  return true;
}

// The new intersection must already be linked into the arterial: its number comes from its place
// in the list, and the neighbours come from its Previous and Next.
TUndoAddIntersection::TUndoAddIntersection(TDiagramForm* diagram, IntersectionLink* intersection)
    : TUndoIntersectionOperation(diagram, intersection) {
  if (!diagram || !intersection) return;
  previous_ = NeighbourRepairs::Capture(intersection->Previous);
  next_ = NeighbourRepairs::Capture(intersection->Next);
  view_ = diagram->FDiagramParms;
  // The distance of the first intersection is kept apart only when the new one is not itself
  // first. When it is, the former first one is its Next, and next_ holds that distance.
  if (diagram->FFirstIntersection && diagram->FFirstIntersection != intersection) {
    firstSaved_ = true;
    firstDistance_ = diagram->FFirstIntersection->Parameters().Record.Distance;
  }
}

// Keeps a neighbour's distance and, per timing plan, the first band's action in both directions. A
// null node gives a capture with present false, which Restore ignores, so the ends of an arterial
// need no special case.
NeighbourRepairs NeighbourRepairs::Capture(const IntersectionLink* node) {
  NeighbourRepairs n;
  if (!node) return n;
  n.present = true;
  n.distance = node->Parameters().Record.Distance;
  for (const IntersectionTimingRecord& t : node->Parameters().Timings)
    n.actions.push_back({t.Directions[0].Bands[0].Action, t.Directions[1].Bands[0].Action});
  return n;
}

void NeighbourRepairs::Restore(IntersectionLink* node) const {
  if (!node || !present) return;
  node->Parameters().Record.Distance = distance;
  TIntersectionTimingArray& timings = node->Parameters().Timings;
  // Stops at the shorter of the two lists, so plans without a saved pair keep their actions.
  for (size_t i = 0; i < timings.size() && i < actions.size(); ++i) {
    timings[i].Directions[0].Bands[0].Action = actions[i][0];
    timings[i].Directions[1].Bands[0].Action = actions[i][1];
  }
}

bool TUndoAddIntersection::Undo() {
  const bool found = TUndoIntersectionOperation::Undo();
  if (!found) return false;
  const int number = IntersectionNumber();
  if (!DeleteIntersection(diagram_, intersection_, false)) return false;
  intersection_ = nullptr;
  // The deletion repaired the neighbours as if the intersection had always
  // been there; the insertion had not touched them.
  previous_.Restore(IntersectionAt(diagram_, number - 1));
  // After the deletion the former next intersection has moved into the freed number. If number 3
  // is deleted, the previous one is still 2 and the former 4 is now 3. At either end of the
  // arterial the capture is not present and nothing is written.
  next_.Restore(IntersectionAt(diagram_, number));
  // Written after the deletion and the neighbours' repairs, so that the saved view and first
  // distance have the last word over what those steps left behind.
  diagram_->FDiagramParms = view_;
  if (firstSaved_ && diagram_->FFirstIntersection)
    diagram_->FFirstIntersection->Parameters().Record.Distance = firstDistance_;
  diagram_->FDiagramFlags |= DFPagesStale;
  NotifyDocumentChange(DCArterials);
  RefreshScales();
  return true;
}

// ---- Timing plans -------------------------------------------------------------------

TUndoChangeTimingPlan::TUndoChangeTimingPlan() : plan_(CurrentPlanIndex()) {}

bool TUndoChangeTimingPlan::Undo() {
  SelectTimingPlanForUndo(plan_);
  return true;
}

bool TUndoAddTimingPlan::Undo() {
  // The added plan is the last one, so removing the highest index takes back exactly that plan.
  RemoveTimingPlan(int(NetworkTimingPlans().size()) - 1, false);
  // No plan has the index -1. Without this, ShowTimingPlan would return early when the removal
  // happened to leave plan_ as the current index, and the windows would keep the old picture.
  NetworkParms().CurrentTimingPlan = -1;
  return TUndoChangeTimingPlan::Undo();
}

// Has to be built before anything is merged in: the present counts become the start of the
// appended ranges, and the two arguments give the lengths of the ranges of annotations and trip
// logs.
TUndoMergeTimingPlans::TUndoMergeTimingPlans(int addedAnnotations, int addedTripLogs)
    : planCount_(int(NetworkTimingPlans().size())),
      annotationsFrom_(NetworkAnnotations().Count()),
      annotationsAdded_(addedAnnotations),
      tripLogsFrom_(TripLogs().Count()),
      tripLogsAdded_(addedTripLogs) {}

bool TUndoMergeTimingPlans::Undo() {
  TNetworkAnnotationList& annotations = NetworkAnnotations();
  // Removes from the top down so that the remaining indexes stay valid. With 4 annotations before,
  // 3 added and 7 now, it removes 6, 5 and 4. The min keeps the start inside a list that has
  // become shorter.
  for (int i = std::min(annotations.Count(), annotationsFrom_ + annotationsAdded_) - 1; i >= annotationsFrom_; --i)
    annotations.RemoveAt(i);
  TTripLogCollection& logs = TripLogs();
  for (int i = std::min(logs.Count(), tripLogsFrom_ + tripLogsAdded_) - 1; i >= tripLogsFrom_; --i)
    logs.RemoveTripLog(logs.TripLogAt(i), true, false);
  // Surplus plans are cut off the end until the old count is reached, but the last remaining plan
  // is not removed.
  while (int(NetworkTimingPlans().size()) > planCount_ && NetworkTimingPlans().size() > 1)
    RemoveTimingPlan(int(NetworkTimingPlans().size()) - 1, false);
  NetworkParms().CurrentTimingPlan = -1;
  return TUndoChangeTimingPlan::Undo();
}

TUndoDeleteTimingPlan::TUndoDeleteTimingPlan(int index) : index_(index) {
  if (index < 0 || size_t(index) >= NetworkTimingPlans().size()) return;
  record_ = NetworkTimingPlans()[size_t(index)];
  // Remembers which plan sets held the plan by their position in the owners' lists, not by
  // pointer. Undo looks the sets up again and needs the same order there.
  const auto annotations = planSetOwners().networkAnnotationPlanSets();
  for (size_t k = 0; k < annotations.size(); ++k)
    if (annotations[k] && annotations[k]->Contains(index)) networkAnnotations_.push_back(int(k));
  const auto logs = planSetOwners().tripLogPlanSets();
  for (size_t k = 0; k < logs.size(); ++k)
    if (logs[k] && logs[k]->Contains(index)) tripLogs_.push_back(int(k));
  // Packs the arterial's place in the walk and the annotation's index into one number: arterial 2,
  // annotation 5 becomes 2 * 65536 + 5 = 131077. The keys stay distinct while an arterial has
  // fewer than 65536 annotations.
  int d = 0;
  ForEachArterialFrame([&](TDiagramForm* w) {
    for (size_t a = 0; a < w->FAnnotations.size(); ++a)
      if (w->FAnnotations[a] && w->FAnnotations[a]->ApplicablePlans.Contains(index))
        diagramAnnotations_.push_back(int32_t(d) * 65536 + int32_t(a));
    layouts_.push_back(size_t(index) < w->FTimingPlanLayouts.size() ? w->FTimingPlanLayouts[size_t(index)]
                                                                   : DiagramTimingPlanRecord());
    ++d;
  });
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    const IntersectionTimingRecord* t = n->Parameters().Timing(index);
    // An intersection without timing for this plan still gets an entry, filled with zero bytes,
    // because Undo pairs entries with intersections purely by count.
    IntersectionTimingRecord zero;
    std::memset(static_cast<void*>(&zero), 0, sizeof zero);
    timings_.push_back(t ? *t : zero);
  });
}

bool TUndoDeleteTimingPlan::Undo() {
  // An index equal to the present count is valid: deleting plan 2 of three leaves two plans, and
  // the record goes back at the end. Beyond that nothing is inserted and only the plan selection
  // is restored.
  if (index_ < 0 || size_t(index_) > NetworkTimingPlans().size()) return TUndoChangeTimingPlan::Undo();
  // Must come first. It makes the per-plan arrays one longer, which insertAt relies on; the
  // contents of the copy do not matter, since insertAt overwrites the last record or shifts
  // another one into it.
  AddCopyOfTimingPlan(false);
  insertAt(NetworkTimingPlans(), index_, record_);
  auto contains = [](const std::vector<int>& list, int k) {
    return std::find(list.begin(), list.end(), k) != list.end();
  };
  const auto annotations = planSetOwners().networkAnnotationPlanSets();
  // A set that did not hold the plan is told of the insertion too, since the plans from index_ on
  // are now numbered one higher. The second argument says whether the set gets the restored plan.
  for (size_t k = 0; k < annotations.size(); ++k)
    if (annotations[k]) annotations[k]->PlanInserted(index_, contains(networkAnnotations_, int(k)));
  const auto logs = planSetOwners().tripLogPlanSets();
  for (size_t k = 0; k < logs.size(); ++k)
    if (logs[k]) logs[k]->PlanInserted(index_, contains(tripLogs_, int(k)));
  int d = 0;
  ForEachArterialFrame([&](TDiagramForm* w) {
    for (size_t a = 0; a < w->FAnnotations.size(); ++a)
      if (w->FAnnotations[a])
        w->FAnnotations[a]->ApplicablePlans.PlanInserted(
            index_, std::find(diagramAnnotations_.begin(), diagramAnnotations_.end(),
                              int32_t(d) * 65536 + int32_t(a)) != diagramAnnotations_.end());
    if (size_t(d) < layouts_.size()) insertAt(w->FTimingPlanLayouts, index_, layouts_[size_t(d)]);
    ++d;
  });
  // Counts every intersection in the walk, even when nothing is inserted for it, to stay in step
  // with the constructor.
  size_t i = 0;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    if (i < timings_.size()) insertAt(n->Parameters().Timings, index_, timings_[i]);
    ++i;
  });
  NetworkParms().CurrentTimingPlan = -1;
  return TUndoChangeTimingPlan::Undo();
}

// ---- Speeds, pages, flips and scales ----------------------------------------------------

TUndoScaleSpeeds::TUndoScaleSpeeds() {
  // Stores ApproachCount speeds per intersection, with 0 standing in where the current plan has no
  // timing, so that positions remain computable. The plan index is not kept: the plan current at
  // recording must be current again when this is undone.
  ForEachIntersection([this](TDiagramForm*, IntersectionLink* n) {
    const IntersectionTimingRecord* t = currentTiming(n);
    for (int a = 0; a < ApproachCount; ++a) speeds_.push_back(t ? t->Approaches[a].DesignSpeed : 0.0f);
  });
}

bool TUndoScaleSpeeds::Undo() {
  size_t i = 0;
  ForEachArterialFrame([&](TDiagramForm* w) {
    bool changed = false;
    for (IntersectionLink* n = w->FFirstIntersection; n && i < speeds_.size(); n = n->Next) {
      IntersectionTimingRecord* t = currentTiming(n);
      // The index moves on in the loop header, so an approach skipped by the continue below still
      // uses up its saved speed. Windows in which no speed differs are not redrawn.
      for (int a = 0; a < ApproachCount && i < speeds_.size(); ++a, ++i) {
        if (!t || t->Approaches[a].DesignSpeed == speeds_[i]) continue;
        t->Approaches[a].DesignSpeed = speeds_[i];
        changed = true;
      }
    }
    if (changed) w->InvalidateDiagram();
  });
  return true;
}

TUndoEditGPSPositions::TUndoEditGPSPositions() {
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    measurements_.push_back(n->Parameters().Measurements);
    names_.push_back(n->Parameters().Record.Name);
  });
}

// Puts back both measurements and names, and refreshes an arterial's trip logs only after all its
// intersections have been handled. The layout refresh and the notification follow once, after the
// whole walk.
bool TUndoEditGPSPositions::Undo() {
  size_t i = 0;
  ForEachArterialFrame([&](TDiagramForm* w) {
    for (IntersectionLink* n = w->FFirstIntersection; n && i < measurements_.size(); n = n->Next, ++i) {
      n->Parameters().Measurements = measurements_[i];
      n->Parameters().Record.Name = names_[i];
    }
    arterialListEvents().refreshTripLogs(w);
  });
  arterialListEvents().refreshNetworkLayout();
  NotifyDocumentChange(DCArterials);
  return true;
}

TUndoResetDistances::TUndoResetDistances() {
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) { distances_.push_back(n->Parameters().Record.Distance); });
}

bool TUndoResetDistances::Undo() {
  size_t i = 0;
  ForEachArterialFrame([&](TDiagramForm* w) {
    bool changed = false;
    for (IntersectionLink* n = w->FFirstIntersection; n && i < distances_.size(); n = n->Next, ++i) {
      float& d = n->Parameters().Record.Distance;
      // Compares the bytes and not the values: a NaN equals an identical NaN here, and 0 and -0
      // count as different, so the restored distance is exact to the bit.
      if (std::memcmp(&d, &distances_[i], sizeof d) == 0) continue;
      d = distances_[i];
      changed = true;
    }
    if (changed) w->InvalidateDiagram();
  });
  return true;
}

TUndoPageDiagram::TUndoPageDiagram(TDiagramForm* diagram) : TUndoDiagramOperation(diagram) {
  if (diagram && diagram->FFirstIntersection) distance_ = diagram->FFirstIntersection->Parameters().Record.Distance;
}

// Puts back a single number, the first intersection's distance. An arterial that has no
// intersections has nothing to restore, yet the undo still counts as done because the window was
// found.
bool TUndoPageDiagram::Undo() {
  if (!TUndoDiagramOperation::Undo()) return false;
  if (diagram_->FFirstIntersection) diagram_->FFirstIntersection->Parameters().Record.Distance = distance_;
  return true;
}

TUndoToggleDgmType::TUndoToggleDgmType(TDiagramForm* diagram) : TUndoDiagramOperation(diagram) {
  if (!diagram) return;
  type_ = diagram->FDiagramParms.DiagramType;
  if (diagram->FFirstIntersection) distance_ = diagram->FFirstIntersection->Parameters().Record.Distance;
}

// Restores the first distance together with the type, then marks the pages stale and notifies, so
// that listeners see both values already in place.
bool TUndoToggleDgmType::Undo() {
  if (!TUndoDiagramOperation::Undo()) return false;
  diagram_->FDiagramParms.DiagramType = type_;
  if (diagram_->FFirstIntersection) diagram_->FFirstIntersection->Parameters().Record.Distance = distance_;
  diagram_->FDiagramFlags |= DFPagesStale;
  NotifyDocumentChange(DCArterial, diagram_);
  return true;
}

// Masking with 1 keeps the index inside the two directions: 0 and 1 stay as they are and 2 becomes
// 0. The same masked value is used for reading here and for writing in Undo.
TUndoShowFlow::TUndoShowFlow(TDiagramForm* diagram, int direction)
    : TUndoDiagramOperation(diagram), direction_(direction & 1) {
  if (diagram) flow_ = diagram->DirectionDisplay()[direction_].ShowFlow;
}

bool TUndoShowFlow::Undo() {
  if (!TUndoDiagramOperation::Undo()) return false;
  diagram_->DirectionDisplay()[direction_].ShowFlow = flow_;
  NotifyDocumentChange(DCArterial, diagram_);
  return true;
}

TUndoFlipOrientation::TUndoFlipOrientation(TDiagramForm* diagram) : TUndoDiagramOperation(diagram) {
  if (diagram && diagram->FFirstIntersection) {
    firstBoundary_ = diagram->FFirstIntersection->Parameters().Record.SectionBoundary;
    lastBoundary_ = diagram->FLastIntersection->Parameters().Record.SectionBoundary;
  }
}

// Reversing the arterial a second time gives the old order, so no list of intersections is kept.
// The section boundaries of the two ends are written after the flip, when the old first and last
// intersections are back in their places; written earlier, they would land on the wrong ends.
bool TUndoFlipOrientation::Undo() {
  if (!TUndoDiagramOperation::Undo()) return false;
  FlipOrientation(*diagram_, false);
  if (diagram_->FFirstIntersection) {
    diagram_->FFirstIntersection->Parameters().Record.SectionBoundary = firstBoundary_;
    diagram_->FLastIntersection->Parameters().Record.SectionBoundary = lastBoundary_;
  }
  return true;
}

TUndoRescaleOperation::TUndoRescaleOperation() {
  ForEachArterialFrame([this](TDiagramForm* w) {
    Saved s;
    s.scale = w->FDiagramParms.HorizontalScale;
    if (w->FFirstIntersection) {
      s.hasFirst = true;
      s.firstDistance = w->FFirstIntersection->Parameters().Record.Distance;
    }
    diagrams_.push_back(s);
  });
}

bool TUndoRescaleOperation::Undo() {
  size_t i = 0;
  ForEachArterialFrame([&](TDiagramForm* w) {
    // Leaves only this window's turn of the walk; windows beyond the saved ones keep their scale.
    if (i >= diagrams_.size()) return;
    const Saved& s = diagrams_[i++];
    w->FDiagramParms.HorizontalScale = s.scale;
    if (s.hasFirst && w->FFirstIntersection) w->FFirstIntersection->Parameters().Record.Distance = s.firstDistance;
    // Comes after the scale and first distance are back, because the refit or resize has to work
    // from the restored values.
    if (w->ScaleToFit) SetScaleToFit(*w, true);
    else ResizePaintBox(*w);
    w->FDiagramFlags |= DFPagesStale;
    w->InvalidateDiagram();
  });
  return true;
}

// ---- Network parameters, movements and lane groups ------------------------------

TUndoNetworkOperation::TUndoNetworkOperation() : network_(NetworkParms()), plan_(CurrentPlan()) {
  // The network parameters and the current plan were copied whole by the initialisers. The walks
  // add the values kept elsewhere: scales and first distances per arterial, and current-plan
  // speeds, splits and bands per intersection.
  ForEachArterialFrame([this](TDiagramForm* w) {
    Diagram d;
    d.horizontalScale = w->FDiagramParms.HorizontalScale;
    if (w->FFirstIntersection) {
      d.hasFirst = true;
      d.firstDistance = w->FFirstIntersection->Parameters().Record.Distance;
    }
    for (const DiagramTimingPlanRecord& p : w->FTimingPlanLayouts) d.verticalScales.push_back(p.VerticalScale);
    diagrams_.push_back(std::move(d));
  });
  ForEachIntersection([this](TDiagramForm*, IntersectionLink* n) {
    Timing t;
    if (const IntersectionTimingRecord* r = currentTiming(n)) {
      // Speeds are kept for the first two approaches only, while the splits below cover all of
      // them.
      for (int a = 0; a < 2; ++a) t.speeds[a] = r->Approaches[a].DesignSpeed;
      for (int a = 0; a < ApproachCount; ++a)
        std::memcpy(t.splits[a], r->Approaches[a].Splits, sizeof t.splits[a]);
      std::memcpy(t.bands, r->Directions, sizeof t.bands);
    }
    timings_.push_back(t);
  });
}

bool TUndoNetworkOperation::Undo() {
  // The parameters go back first because they carry the number of the current plan; the plan
  // fetched next must be the one plan_ was copied from.
  NetworkParms() = network_;
  NetworkTimingPlanRecord& plan = CurrentPlan();
  // Copied out before the plan is overwritten. Since plan is a reference, the later comparison
  // sets the restored baseline against this one, and the capacity is recalculated only when they
  // differ.
  const uint8_t baseline = plan.FlowBaseline;
  plan = plan_;
  // Without arterials there is nothing further to restore, but listeners still have to hear of the
  // network and plan values.
  if (!FirstArterialFrame()) {
    NotifyDocumentChange(DCNetwork | DCPlans);
    return true;
  }
  if (plan.FlowBaseline != baseline) UpdateMaximumCapacity();
  size_t j = 0, i = 0;
  ForEachArterialFrame([&](TDiagramForm* w) {
    if (j < diagrams_.size()) {
      const Diagram& d = diagrams_[j];
      w->FDiagramParms.HorizontalScale = d.horizontalScale;
      if (d.hasFirst && w->FFirstIntersection) w->FFirstIntersection->Parameters().Record.Distance = d.firstDistance;
      for (size_t p = 0; p < w->FTimingPlanLayouts.size() && p < d.verticalScales.size(); ++p)
        w->FTimingPlanLayouts[p].VerticalScale = d.verticalScales[p];
    }
    ++j;
    // The index i runs on across arterials, and it also advances when an intersection has no
    // timing for the plan, just as the constructor stored an entry for it.
    for (IntersectionLink* n = w->FFirstIntersection; n && i < timings_.size(); n = n->Next, ++i) {
      IntersectionTimingRecord* r = currentTiming(n);
      if (!r) continue;
      const Timing& t = timings_[i];
      for (int a = 0; a < 2; ++a) r->Approaches[a].DesignSpeed = t.speeds[a];
      for (int a = 0; a < ApproachCount; ++a)
        std::memcpy(r->Approaches[a].Splits, t.splits[a], sizeof t.splits[a]);
      std::memcpy(r->Directions, t.bands, sizeof t.bands);
    }
  });
  // A second walk, so that all arterials and intersections hold their old values before the first
  // window is refitted or resized.
  ForEachArterialFrame([](TDiagramForm* w) {
    if (w->ScaleToFit) SetScaleToFit(*w, true);
    else ResizePaintBox(*w);
    w->FDiagramFlags |= DFPagesStale;
    w->InvalidateDiagram();
  });
  // The caption shows the plan's name.
  NotifyDocumentChange(DCNetwork | DCPlans);
  return true;
}

bool TUndoBackgroundMap::Undo() {
  // The saved parameters include the plan number of their time. Carrying the present one across
  // the assignment keeps this undo from switching plans without the refresh that ShowTimingPlan
  // does.
  const int32_t plan = NetworkParms().CurrentTimingPlan;
  NetworkParms() = network_;
  NetworkParms().CurrentTimingPlan = plan;
  MarkBackgroundMapChanged();
  NotifyDocumentChange(DCNetwork);
  return true;
}

// ---- Offset optimisation ---------------------------------------------------------

TUndoOptimizeDgm::TUndoOptimizeDgm(TDiagramForm* diagram, bool withNetwork)
    : TUndoDiagramOperation(diagram), plan_(CurrentPlanIndex()) {
  // The nested operation is built before anything is optimised, like the rest of this constructor,
  // so both parts describe the same moment.
  if (withNetwork) network_ = std::make_unique<TUndoNetworkOperation>();
  const NetworkTimingPlanRecord& plan = CurrentPlan();
  searchCycle_ = plan.SearchCycleRange;
  low_ = plan.CycleRangeLow;
  high_ = plan.CycleRangeHigh;
  if (diagram) {
    const ArterialParmRecord& a = diagram->ArterialParms();
    stable_ = a.StableIntersection;
    signalsPerSection_ = a.SignalsPerSection;
    range_ = a.OptimizationRange;
    phaseSequences_ = a.OptimizePhaseSequences;
    if (size_t(plan_) < diagram->FTimingPlanLayouts.size())
      forwardWeight_ = diagram->FTimingPlanLayouts[size_t(plan_)].ForwardWeight;
    for (IntersectionLink* n = diagram->FFirstIntersection; n; n = n->Next)
      boundaries_.push_back(n->Parameters().Record.SectionBoundary);
  }
  // Keeps whole timing records for every intersection of the network, not just those of this
  // arterial. One without timing for plan_ gets a default record to hold its place.
  ForEachIntersection([this](TDiagramForm*, IntersectionLink* n) {
    const IntersectionTimingRecord* t = n->Parameters().Timing(plan_);
    timings_.push_back(t ? *t : IntersectionTimingRecord{});
  });
}

TUndoOptimizeDgm::~TUndoOptimizeDgm() = default;

bool TUndoOptimizeDgm::Undo() {
  if (!TUndoDiagramOperation::Undo()) return false;
  // Runs before the writes below, which use the stored plan_ and so do not depend on which plan
  // this step makes current.
  if (network_) network_->Undo();
  size_t i = 0;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    IntersectionTimingRecord* t = n->Parameters().Timing(plan_);
    if (t && i < timings_.size()) *t = timings_[i];
    ++i;
  });
  ArterialParmRecord& a = diagram_->ArterialParms();
  a.StableIntersection = stable_;
  a.SignalsPerSection = signalsPerSection_;
  a.OptimizationRange = range_;
  a.OptimizePhaseSequences = phaseSequences_;
  if (size_t(plan_) < diagram_->FTimingPlanLayouts.size())
    diagram_->FTimingPlanLayouts[size_t(plan_)].ForwardWeight = forwardWeight_;
  size_t b = 0;
  // Section boundaries belong to this arterial alone, so they are counted separately from the
  // timing records, which span the network.
  for (IntersectionLink* n = diagram_->FFirstIntersection; n && b < boundaries_.size(); n = n->Next)
    n->Parameters().Record.SectionBoundary = boundaries_[b++];
  if (size_t(plan_) < NetworkTimingPlans().size()) {
    NetworkTimingPlanRecord& plan = NetworkTimingPlans()[size_t(plan_)];
    plan.SearchCycleRange = searchCycle_;
    plan.CycleRangeLow = low_;
    plan.CycleRangeHigh = high_;
  }
  ForEachArterialFrame([](TDiagramForm* w) { w->InvalidateDiagram(); });
  NotifyDocumentChange(DCArterial | DCIntersection, diagram_);
  return true;
}

// Stores no offsets: one number, shift_, is applied to every intersection, and
// ShiftIntersectionOffset does the arithmetic.
bool TUndoOffsetShiftOperation::Undo() {
  ForEachIntersection([this](TDiagramForm*, IntersectionLink* n) { ShiftIntersectionOffset(n, shift_); });
  ForEachArterialFrame([](TDiagramForm* w) { w->InvalidateDiagram(); });
  NotifyDocumentChange(DCArterials | DCIntersection);
  return true;
}

// Keeps one entry per approach, not per intersection. The movements come from the intersection's
// own record and the splits from the current plan's timing, which may be absent.
TUndoEditMovement::TUndoEditMovement() {
  ForEachIntersection([this](TDiagramForm*, IntersectionLink* n) {
    const IntersectionTimingRecord* t = currentTiming(n);
    for (int a = 0; a < ApproachCount; ++a) {
      Approach s;
      std::memcpy(s.movements, n->Parameters().Record.Approaches[a].Movements, sizeof s.movements);
      if (t) std::memcpy(s.splits, t->Approaches[a].Splits, sizeof s.splits);
      approaches_.push_back(s);
    }
  });
}

bool TUndoEditMovement::Undo() {
  size_t i = 0;
  const double cycle = PlanCycleLength(CurrentPlanIndex());
  ForEachArterialFrame([&](TDiagramForm* w) {
    for (IntersectionLink* n = w->FFirstIntersection; n && i < approaches_.size(); n = n->Next) {
      IntersectionRecord& record = n->Parameters().Record;
      IntersectionTimingRecord* t = currentTiming(n);
      bool offsets = false, widths = false;
      for (int a = 0; a < ApproachCount && i < approaches_.size(); ++a, ++i) {
        const Approach& s = approaches_[i];
        PhaseMovementRecord* now = record.Approaches[a].Movements;
        // Has to look before the copy below replaces the present movements. A differing start-up
        // lost time in any approach asks for new band offsets, and a differing clearance lost time
        // for new band widths.
        for (int m = 0; m < MovementCount; ++m) {
          offsets = offsets || now[m].StartUpLostTime != s.movements[m].StartUpLostTime;
          widths = widths || now[m].ClearanceLostTime != s.movements[m].ClearanceLostTime;
        }
        std::memcpy(now, s.movements, sizeof s.movements);
        if (t) std::memcpy(t->Approaches[a].Splits, s.splits, sizeof s.splits);
      }
      if (!t) continue;
      // Waits until all approaches are restored, as the recalculation is given the whole record.
      // Changed offsets also bring new widths, computed after them; a change of clearance alone
      // leaves the offsets as they are.
      for (int d = 0; d < 2; ++d) {
        if (offsets) RecomputeBandOffsets(w->ArterialParms(), record, *t, d, cycle);
        if (offsets || widths) RecomputeBandWidths(w->ArterialParms(), record, *t, d, cycle);
      }
    }
    w->InvalidateDiagram();
  });
  return true;
}

TUndoEditLaneGroup::TUndoEditLaneGroup() {
  ForEachIntersection([this](TDiagramForm*, IntersectionLink* n) {
    const IntersectionTimingRecord* t = currentTiming(n);
    for (int a = 0; a < ApproachCount; ++a) {
      Approach s;
      std::memcpy(s.groups, n->Parameters().Record.Approaches[a].LaneGroups, sizeof s.groups);
      if (t) std::memcpy(s.volumes, t->Approaches[a].Volumes, sizeof s.volumes);
      approaches_.push_back(s);
    }
  });
}

// Looks at the lane groups of the first two approaches only. Differences up to 0.1 do not count:
// 12.0 against 12.05 is the same width, 12.0 against 11.5 is not.
bool ArterialLaneWidthsDiffer(const IntersectionRecord& a, const IntersectionRecord& b) {
  for (int k = 0; k < 2; ++k)
    for (int g = 0; g < LaneGroupCount; ++g)
      if (std::fabs(double(a.Approaches[k].LaneGroups[g].LaneWidth) - b.Approaches[k].LaneGroups[g].LaneWidth) > 0.1)
        return true;
  return false;
}

bool TUndoEditLaneGroup::Undo() {
  size_t i = 0;
  ForEachArterialFrame([&](TDiagramForm* w) {
    bool widths = false;
    for (IntersectionLink* n = w->FFirstIntersection; n && i < approaches_.size(); n = n->Next) {
      IntersectionRecord& record = n->Parameters().Record;
      // A full copy from before the restore, because the record is overwritten in place and the
      // width comparison needs both states.
      const IntersectionRecord before = record;
      IntersectionTimingRecord* t = currentTiming(n);
      for (int a = 0; a < ApproachCount && i < approaches_.size(); ++a, ++i) {
        const Approach& s = approaches_[i];
        std::memcpy(record.Approaches[a].LaneGroups, s.groups, sizeof s.groups);
        if (t) std::memcpy(t->Approaches[a].Volumes, s.volumes, sizeof s.volumes);
      }
      // Once one intersection has shown a difference, the remaining ones are no longer compared.
      // The flag is per arterial and decides whether its trip logs are refreshed; the redraw
      // happens either way.
      widths = widths || ArterialLaneWidthsDiffer(before, record);
    }
    if (widths) arterialListEvents().refreshTripLogs(w);
    w->InvalidateDiagram();
  });
  return true;
}

// ---- The recorder ---------------------------------------------------------------------

void UndoListRecorder::OptimizeDiagram(TDiagramForm* window, bool withNetwork) {
  Push(std::make_unique<TUndoOptimizeDgm>(window, withNetwork));
}
void UndoListRecorder::FineTuneDiagram(TDiagramForm* window) { Push(std::make_unique<TUndoFineTuneDgm>(window)); }
void UndoListRecorder::EditTripLogPlot(TDiagramForm* window) { Push(std::make_unique<TUndoEditTripLogPlot>(window)); }
void UndoListRecorder::OverallOffsetShift(double seconds) {
  Push(std::make_unique<TUndoOffsetShiftOperation>(seconds));
}

// A list given to the recorder takes precedence. Otherwise the list is looked up at every call, so
// the recorder follows a change of the current document.
TUndoList* UndoListRecorder::List() const { return fixed_ ? fixed_ : DocumentUndoList(); }

void UndoListRecorder::Push(std::unique_ptr<TUndoOperation> operation) {
  // The operation has already been built when this runs. Without a list it is freed here, together
  // with anything it has taken over.
  if (TUndoList* list = List()) list->Add(std::move(operation));
}

void UndoListRecorder::AddDiagram(TDiagramForm* window) { Push(std::make_unique<TUndoAddDiagram>(window)); }

void UndoListRecorder::AddIntersection(TDiagramForm* window, IntersectionLink* node) {
  Push(std::make_unique<TUndoAddIntersection>(window, node));
}

void UndoListRecorder::AddTimingPlan() { Push(std::make_unique<TUndoAddTimingPlan>()); }

void UndoListRecorder::MergeTimingPlans(int addedAnnotations, int addedTripLogs) {
  Push(std::make_unique<TUndoMergeTimingPlans>(addedAnnotations, addedTripLogs));
}

// Call this while the plan still exists, since the operation copies its record, layouts and
// timings. AddIntersection is the opposite case and needs the intersection already in place.
void UndoListRecorder::DeleteTimingPlan(int index) { Push(std::make_unique<TUndoDeleteTimingPlan>(index)); }

void UndoListRecorder::ScaleSpeeds() { Push(std::make_unique<TUndoScaleSpeeds>()); }

void UndoListRecorder::PageDiagram(TDiagramForm* window) { Push(std::make_unique<TUndoPageDiagram>(window)); }

void UndoListRecorder::FlipOrientation(TDiagramForm* window) {
  Push(std::make_unique<TUndoFlipOrientation>(window));
}

void UndoListRecorder::OffsetShift(TDiagramForm* window, IntersectionLink* node) {
  Push(std::make_unique<TUndoOffset>(window, node));
}

void UndoListRecorder::Rescale() { Push(std::make_unique<TUndoRescaleOperation>()); }

void UndoListRecorder::DownstreamBandAction(TDiagramForm* window, int direction, IntersectionLink* node) {
  Push(std::make_unique<TUndoDownstreamBandAction>(window, direction, node));
}

void UndoListRecorder::QueueLaneGroup(TDiagramForm* window, int approach, IntersectionLink* node) {
  Push(std::make_unique<TUndoQueueLaneGroup>(window, approach, node));
}

void UndoListRecorder::ExtrapolateGPSPositions() { Push(std::make_unique<TUndoExtrapolateGPSPositions>()); }
void UndoListRecorder::EditGPSPositions() { Push(std::make_unique<TUndoEditGPSPositions>()); }
void UndoListRecorder::ResetDistances() { Push(std::make_unique<TUndoResetDistances>()); }
void UndoListRecorder::EditIntersectionGPSPosition(TDiagramForm* window, IntersectionLink* node) {
  Push(std::make_unique<TUndoEditIntersectionGPSPosition>(window, node));
}

// ---- Trip logs --------------------------------------------------------------------

void UndoListRecorder::DeleteTripLog(int index, std::unique_ptr<TTripLog>& log) {
  // Hands the log to the operation, which can then keep it while it waits on the list; the caller
  // must not count on its pointer afterwards.
  Push(std::make_unique<TUndoDeleteTripLog>(index, std::move(log)));
}
void UndoListRecorder::DeleteAllTripLogs(std::vector<std::unique_ptr<TTripLog>>& logs) {
  Push(std::make_unique<TUndoDeleteAllTripLogs>(std::move(logs)));
}
void UndoListRecorder::ImportTripLog() { Push(std::make_unique<TUndoImportTripLog>()); }
void UndoListRecorder::PasteTripLog() { Push(std::make_unique<TUndoPasteTripLog>()); }
void UndoListRecorder::SplitTripLog(int index) { Push(std::make_unique<TUndoSplitTripLog>(index)); }
void UndoListRecorder::JoinTripLog(int firstIndex, int appendedIndex, std::unique_ptr<TTripLog>& appended) {
  // Only the appended log is handed over. The first one is named by its index alone.
  Push(std::make_unique<TUndoJoinTripLog>(firstIndex, appendedIndex, std::move(appended)));
}
void UndoListRecorder::DisableTripLogPoints(int index) { Push(std::make_unique<TUndoDisableTripLogPoints>(index)); }
void UndoListRecorder::FilterTripLog(int index) { Push(std::make_unique<TUndoFilterTripLog>(index)); }
void UndoListRecorder::RenameTripLog(int index) { Push(std::make_unique<TUndoRenameTripLog>(index)); }
void UndoListRecorder::ChangeTripLog(int index) { Push(std::make_unique<TUndoChangeTripLog>(index)); }
void UndoListRecorder::ChangeMultiTripLogs() { Push(std::make_unique<TUndoChangeMultiTripLogs>()); }

}  // namespace wl
