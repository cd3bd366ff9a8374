#pragma once
// The balloon of the trip-log point under the mouse, as the windows of the
// GPS and editing layers reach it (the trip-log plots, the network view):
// they arm it on every mouse move with their own pick and cancel it when
// they go. The program installs the data module's routines; until then
// nothing happens. Each routine is an install slot of its own.
#include <QPoint>
#include <functional>

class QObject;

namespace wl {

// Selects the trip-log point near a point of the control into the trip-log
// collection; false when there is none.
using TripLogPointPick = std::function<bool(QPoint point)>;

struct TTripLogPointHintHook {
  std::function<void(QObject* control, QPoint point, const TripLogPointPick& pick)> Arm;
  std::function<void(QObject* control)> Cancel;
};
TTripLogPointHintHook& TripLogPointHint();

}  // namespace wl
