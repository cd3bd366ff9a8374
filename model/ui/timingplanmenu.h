#pragma once
// The checked menu of network timing plans shown for trip logs, plots and
// annotations.
#include "model/applicableplans.h"

#include <QString>
#include <functional>
#include <vector>

class QMenu;

namespace wl {

// Clears the menu and adds one checkable action per entry of
// TimingPlanMenuEntries; a click calls onClick with the entry's tag.
void BuildTimingPlanMenu(QMenu* menu, const std::vector<const TApplicableTimingPlans*>* sets,
                         std::function<void(int tag)> onClick, const QString& hint,
                         const QString* extraCaption = nullptr);

}  // namespace wl
