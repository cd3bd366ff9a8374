#pragma once
class QWidget;

namespace wl {

// Enables or disables every descendant control, then the control itself.
void EnableControlTree(QWidget* control, bool enabled);

}  // namespace wl
