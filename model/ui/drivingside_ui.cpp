/*
 * Rewords the visible texts of widgets and menus for the side of the road traffic drives on. Each
 * text passes through one shared function that depends on the drive rule in the layout
 * preferences. Because the exchange is its own inverse, a text must pass through it once per
 * change; a second pass brings back the old wording.
 */
#include "model/ui/drivingside_ui.h"

#include "model/drivingside.h"
#include "model/preferences.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QWidget>

namespace wl {

namespace {

QString adapt(const QString& text) { return AdaptTextForDrivingSide(text, false); }

}  // namespace

void AdaptControlTreeForDrivingSide(QWidget* control) {
  if (!control) return;
  if (control->isWindow()) control->setWindowTitle(adapt(control->windowTitle()));
  control->setToolTip(adapt(control->toolTip()));
  if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(adapt(label->text()));
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(adapt(button->text()));
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(adapt(group->title()));
  } else if (auto* list = qobject_cast<QListWidget*>(control)) {
    for (int i = 0; i < list->count(); ++i) list->item(i)->setText(adapt(list->item(i)->text()));
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    // The index is put back after the items are reworded; -1, for no selection, is restored
    // likewise.
    const int selected = combo->currentIndex();
    for (int i = 0; i < combo->count(); ++i) combo->setItemText(i, adapt(combo->itemText(i)));
    combo->setCurrentIndex(selected);
  }
  // Only direct children, because each call descends further itself. A full search here would
  // visit deeper controls repeatedly and swap their words back.
  for (QWidget* child : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    AdaptControlTreeForDrivingSide(child);
}

void AdaptFormForDrivingSide(QWidget* form) {
  if (LeftHandTraffic()) AdaptControlTreeForDrivingSide(form);
}

void ExchangeControlTreeDrivingSide(QWidget* control) {
  // The exchange runs only under left-hand traffic; it is its own inverse.
  const uint8_t rule = LayoutPrefs.DriveRule;
  // The preference is shared by the program, so it is changed only for the duration of this walk.
  LayoutPrefs.DriveRule = 1;
  AdaptControlTreeForDrivingSide(control);
  LayoutPrefs.DriveRule = rule;
}

void AdaptMenuForDrivingSide(QMenu* menu) {
  if (!menu) return;
  menu->setTitle(adapt(menu->title()));
  for (QAction* action : menu->actions()) {
    action->setText(adapt(action->text()));
    action->setStatusTip(adapt(action->statusTip()));
    action->setToolTip(adapt(action->toolTip()));
    if (action->menu()) AdaptMenuForDrivingSide(action->menu());
  }
}

}  // namespace wl
