#pragma once
// Remembered placements applied to windows: restored when a window is
// created, saved when it closes.
#include "platform/services.h"

#include <QString>

class QWidget;

namespace wl {

// Default sizes of 0 or less mean none.
void RestoreFormPlacement(const QString& name, QWidget* form, int defaultWidth = 0, int defaultHeight = 0);
void SaveFormPlacement(const QString& name, QWidget* form);

// The placements above as the lower layers' dialogs reach them.
class ShellFormPlacements : public FormPlacements {
public:
  void restore(const QString& name, QWidget* form) override { RestoreFormPlacement(name, form); }
  void save(const QString& name, QWidget* form) override { SaveFormPlacement(name, form); }
};

}  // namespace wl
