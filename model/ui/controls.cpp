/*
 * Sets each descendant's own enabled flag, so enabling also clears earlier individual disabling.
 */
#include "model/ui/controls.h"

#include <QWidget>

namespace wl {

void EnableControlTree(QWidget* control, bool enabled) {
  if (!control) return;
  for (QWidget* child : control->findChildren<QWidget*>()) child->setEnabled(enabled);
  control->setEnabled(enabled);
}

}  // namespace wl
