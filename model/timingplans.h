#pragma once
// The list of timing plans and the arrays that run parallel to it: one
// layout record per plan in every diagram window and one timing record per
// plan in every intersection. Adding, copying and deleting a plan keeps them
// parallel and keeps the plan sets of trip logs and annotations pointing at
// the same plans.
#include "model/applicableplans.h"

#include <vector>

namespace wl {

class TDiagramForm;

// The plan sets held outside the arterials (trip logs, network annotations),
// in list order; an owner without a set gives nullptr. The trip logs'
// subsystem installs its owner; the network annotations are the document's
// and answered here. The diagram annotations are reached through the
// diagram windows.
class PlanSetOwners {
public:
  virtual ~PlanSetOwners() = default;
  virtual std::vector<TApplicableTimingPlans*> tripLogPlanSets() { return {}; }
  virtual std::vector<TApplicableTimingPlans*> networkAnnotationPlanSets();
};
void installPlanSetOwners(PlanSetOwners* owners);
PlanSetOwners& planSetOwners();

// Copies plan A's diagram record and every intersection's timing record onto
// plan B for the windows from fromWindow to the end of the ring, growing
// arrays that are shorter than the plan list. Nothing for nullptr.
void CopyTimingPlanData(int a, int b, TDiagramForm* fromWindow);
// Appends "Copy of " + the current plan (cut to 63 characters) with all its
// data; the current plan stays.
void AddCopyOfTimingPlan(bool recordUndo);
// Deletes plan I everywhere; nothing when fewer than two plans exist or I is
// not a plan. The caller chooses the new current plan.
void RemoveTimingPlan(int index, bool recordUndo);
// Recomputes the band offsets and widths of both directions of every
// intersection for plan I, with that plan's cycle length.
void ResetBandsOfPlan(int index);

}  // namespace wl
