#pragma once
// Driving-side wording of whole forms and menus (see model/drivingside.h).
class QWidget;
class QMenu;

namespace wl {

// Adapts (without plain words) the control's text and tool tip, every item of
// a list or combo box (keeping the combo's selection), then every child.
void AdaptControlTreeForDrivingSide(QWidget* control);
// The whole form, only under left-hand traffic.
void AdaptFormForDrivingSide(QWidget* form);
// Exchanges the wording of the control's tree once, whatever the drive rule
// is now: texts worded for one side read for the other afterwards (a change
// of the drive rule while the form is open).
void ExchangeControlTreeDrivingSide(QWidget* control);
// Every item's text and status tip, recursively.
void AdaptMenuForDrivingSide(QMenu* menu);

}  // namespace wl
