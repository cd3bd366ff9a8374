#pragma once
// Remembered placements applied to windows: restored when a window is
// created, saved when it closes.
#include <QString>

class QWidget;

namespace wl {

// Default sizes of 0 or less mean none.
void RestoreFormPlacement(const QString& name, QWidget* form, int defaultWidth = 0, int defaultHeight = 0);
void SaveFormPlacement(const QString& name, QWidget* form);

}  // namespace wl
