#pragma once
// The tool bar's timing-plan drop-down: switching the current plan, adding a
// copy of it (with or without its volumes) and deleting it, each undoable.
namespace wl {

// Nothing for an index outside the plans or for the current plan. With undo
// the switch is a step of its own; the views follow the change notice.
void SelectTimingPlan(int index, bool withUndo);
// Asks whether the new plan's volumes are cleared; Cancel adds nothing.
// True when a plan was added.
bool AddNewTimingPlan();
// Asks first; only with more than one plan. True when the plan was deleted.
bool DeleteCurrentTimingPlan();

}  // namespace wl
