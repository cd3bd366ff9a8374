/*
 * Switches the current timing plan, and adds or deletes plans once the user has answered a prompt.
 * Adding and deleting both finish through SelectTimingPlan without undo, so that the switch puts
 * no separate step on the undo list. Indexes count from 0, while the prompts show them from 1.
 */
#include "shell/timingplancommands.h"

#include "editing/undolist.h"
#include "editing/undooperations.h"
#include "model/document.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/timingplans.h"
#include "platform/prompt.h"

#include <algorithm>
#include <memory>

namespace wl {

namespace {

constexpr int TimingPlanHelpContext = 241;

// Volumes, conflicting pedestrians, parking manoeuvres and buses of one plan.
void clearVolumes(int plan) {
  ForEachIntersection([plan](TDiagramForm*, IntersectionLink* node) {
    IntersectionTimingRecord* t = node->Parameters().Timing(plan);
    // An intersection without a record for this plan is passed over.
    if (!t) return;
    for (ApproachTimingRecord& approach : t->Approaches)
      for (MovementVolumeRecord& v : approach.Volumes) {
        v.Volume = 0;
        v.ConflictingPedestrians = 0;
        v.ParkingManoeuvres = 0;
        v.BusesStopping = 0;
      }
  });
}

}  // namespace

void SelectTimingPlan(int index, bool withUndo) {
  if (index < 0 || index >= int(NetworkTimingPlans().size()) || index == NetworkParms().CurrentTimingPlan) return;
  // The undo entry is created while the old plan is still the current one, so this must stay ahead
  // of ShowTimingPlan.
  if (withUndo)
    if (TUndoList* list = DocumentUndoList()) list->Add(std::make_unique<TUndoChangeTimingPlan>());
  ShowTimingPlan(index);
  MarkDocumentChanged(DCPlans);
}

bool AddNewTimingPlan() {
  const int current = CurrentPlanIndex();
  const QString text =
      QStringLiteral(
          "Clear all traffic volumes in the newly added timing plan?\n\nClick \"Yes\" to set all traffic volumes in "
          "the newly added timing plan to zero.\nClick \"No\" to duplicate the traffic volumes from the current "
          "timing plan #%1, \"%2\".")
          .arg(current + 1)
          .arg(CurrentPlan().Name.toQString());
  const PromptButton answer =
      messageDlg(text, PromptKind::Confirmation, PbYes | PbNo | PbCancel | PbHelp, TimingPlanHelpContext);
  // Cancel, or any answer other than Yes and No, leaves the plans as they are.
  if (answer != PbYes && answer != PbNo) return false;
  AddCopyOfTimingPlan(true);
  const int added = int(NetworkTimingPlans().size()) - 1;
  SelectTimingPlan(added, false);
  // Only the record of the added plan is zeroed; the plan it was copied from keeps its volumes.
  if (answer == PbYes) clearVolumes(added);
  return true;
}

bool DeleteCurrentTimingPlan() {
  if (NetworkTimingPlans().size() < 2) return false;
  const int current = CurrentPlanIndex();
  const QString text = QStringLiteral("Are you sure you want to delete timing plan #%1, \"%2\"?")
                           .arg(current + 1)
                           .arg(CurrentPlan().Name.toQString());
  if (messageDlg(text, PromptKind::Confirmation, PbYes | PbNo | PbHelp, TimingPlanHelpContext) != PbYes)
    return false;
  RemoveTimingPlan(current, true);
  // The following plan moves into the deleted one's index, so SelectTimingPlan could find that
  // index already current and return without showing anything. No plan has index -1, so the switch
  // takes place.
  NetworkParms().CurrentTimingPlan = -1;
  // Deleting index 2 of three plans leaves two, and min(2, 1) selects index 1. Deleting index 0
  // selects the plan that has moved to 0.
  SelectTimingPlan(std::min(current, int(NetworkTimingPlans().size()) - 1), false);
  return true;
}

}  // namespace wl
