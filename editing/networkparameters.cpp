/*
 * Moves the current timing plan's settings between the document and a set of editable fields.
 * Loading copies the plan and the network record into the fields, with the cycle length passing
 * through exact_ in both directions. Applying checks the cycle length first, records an undo step,
 * writes the plan and then brings splits, scales and bands in line with the new cycle. It ends by
 * loading again, so the fields and the plan agree afterwards.
 */
#include "editing/networkparameters.h"

#include "editing/undolist.h"
#include "editing/undooperations.h"
#include "model/cyclechange.h"
#include "model/document.h"
#include "model/lists.h"
#include "model/messageboxes.h"
#include "model/network.h"
#include "model/offsets.h"
#include "model/scales.h"

#include <algorithm>

namespace wl {

namespace {

// The walk visits each diagram even after a hit, but the short circuit then skips the pointer
// test.
bool anyDiagramHasIntersection() {
  bool any = false;
  ForEachArterialFrame([&any](TDiagramForm* w) { any = any || w->FFirstIntersection != nullptr; });
  return any;
}

void storeText(ShortString<63>& target, const QString& text) {
  // An untouched text keeps its stored bytes.
  if (text != target.toQString()) target.assign(text.left(63));
}

}  // namespace

NetworkParameters::NetworkParameters() { fields_.CycleLength.setRange(1, 10000); }

void NetworkParameters::LoadFromTimingPlan() {
  const NetworkTimingPlanRecord& plan = CurrentPlan();
  fields_.PlanName = plan.Name.toQString();
  fields_.Notes = plan.Notes.toQString();
  exact_.clear();
  exact_.showFloat(fields_.CycleLength, plan.CycleLength);
  fields_.SyncVScales = plan.SynchronizeVerticalScales != 0;
  fields_.SyncHScales = NetworkParms().SynchronizeHorizontalScales != 0;
  fields_.FlowBaseline = std::clamp<int>(plan.FlowBaseline, 0, 2);
  focusControl_.clear();
}

bool NetworkParameters::ApplyBtnClick() {
  focusControl_.clear();
  if (!fields_.CycleLength.isValid()) {
    focusControl_ = QStringLiteral("CycleLength");
    return false;
  }
  // The step has to be made before the first write below, while the plan still holds its old
  // values.
  if (TUndoList* list = DocumentUndoList()) list->Add(std::make_unique<TUndoNetworkOperation>());

  NetworkTimingPlanRecord& plan = CurrentPlan();
  const int index = CurrentPlanIndex();
  const double c = plan.CycleLength;
  const double value = exact_.readFloat(fields_.CycleLength);
  const double n = value > 1 ? value : 1.0;
  // Old length over new: going from 90 to 120 seconds gives 0.75. n is at least 1, so the division
  // is defined.
  const double r = c / n;

  storeText(plan.Name, fields_.PlanName);
  storeText(plan.Notes, fields_.Notes);
  plan.CycleLength = float(n);
  plan.SynchronizeVerticalScales = fields_.SyncVScales;
  NetworkParms().SynchronizeHorizontalScales = fields_.SyncHScales;
  const uint8_t baseline = uint8_t(std::clamp(fields_.FlowBaseline, 0, 2));
  const bool baselineChanged = plan.FlowBaseline != baseline;
  plan.FlowBaseline = baseline;

  TDiagramForm* first = FirstArterialFrame();
  // Both lengths are compared as float, the precision the plan stores, so a difference that
  // storing would drop rescales nothing.
  if (float(n) != float(c) && first) {
    RescaleSplitsOfDiagrams(first, nullptr, index, r);
    OfferSpeedRescaling(first, nullptr, index, r);
    ForEachArterialFrame([&](TDiagramForm* w) {
      if (size_t(index) < w->FTimingPlanLayouts.size() && w->FTimingPlanLayouts[size_t(index)].AutoVScale != 0)
        FitVerticalScale(*w, w->FTimingPlanLayouts[size_t(index)], n);
      for (IntersectionLink* node = w->FFirstIntersection; node; node = node->Next)
        if (IntersectionTimingRecord* t = node->Parameters().Timing(index))
          for (int d = 0; d < 2; ++d) RecomputeBandWidths(w->ArterialParms(), node->Parameters().Record, *t, d, n);
    });
    WarnClearancesAfterCycleChange();
  }
  EqualizeDiagramScales(nullptr);
  if (baselineChanged) UpdateMaximumCapacity();
  // Without an intersection anywhere the saved flag stays as it was.
  if (anyDiagramHasIntersection() || !DiagramSaved())
    MarkDocumentChanged(DCNetwork | DCPlans, true);
  else
    NotifyDocumentChange(DCNetwork | DCPlans);
  ForEachArterialFrame([](TDiagramForm* w) { w->InvalidateDiagram(); });
  // What was applied is what the fields now stand for.
  LoadFromTimingPlan();
  return true;
}

bool NetworkParameters::FormCloseQuery(bool okResult) {
  if (!okResult) return true;
  return ApplyBtnClick();
}

}  // namespace wl
