/*
 * Rebuilds a menu from computed timing plan entries and reports a click by the entry's tag.
 */
#include "model/ui/timingplanmenu.h"

#include <QAction>
#include <QMenu>

namespace wl {

void BuildTimingPlanMenu(QMenu* menu, const std::vector<const TApplicableTimingPlans*>* sets,
                         std::function<void(int tag)> onClick, const QString& hint, const QString* extraCaption) {
  if (!menu) return;
  menu->clear();
  for (const TimingPlanMenuEntry& e : TimingPlanMenuEntries(sets, extraCaption)) {
    QAction* action = menu->addAction(e.Caption);
    action->setCheckable(true);
    action->setChecked(e.Checked);
    action->setData(e.Tag);
    action->setStatusTip(hint);
    action->setToolTip(hint);
    const int tag = e.Tag;
    // The callback and tag are captured by value because the click arrives after this function has
    // returned.
    if (onClick) QObject::connect(action, &QAction::triggered, menu, [onClick, tag] { onClick(tag); });
  }
}

}  // namespace wl
