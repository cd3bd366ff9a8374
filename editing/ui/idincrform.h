#pragma once
// "Increment ID Downstream": whether a new ID number goes to the unset ID
// numbers further downstream, increasing or decreasing by a step.
#include "editing/editorcommit.h"

#include <QDialog>

class QLabel;
class QRadioButton;
class QSpinBox;

namespace wl {

class TIDIncrForm : public QDialog {
public:
  explicit TIDIncrForm(QWidget* parent = nullptr, bool showHints = true);

  // Yes accepts, No rejects.
  static constexpr int HelpContext = 151;
  // The signed step the caller applies: negative for "&Decreasing ID Numbers".
  int SignedStep() const;

  QLabel* MessageLabel = nullptr;
  QRadioButton* Increasing = nullptr;
  QRadioButton* Decreasing = nullptr;
  QSpinBox* StepSize = nullptr;
};

// The chooser the program installs: the dialog above, over the active window.
class TIDIncrFormChooser : public IdIncrementChooser {
public:
  bool Choose(const QString& message, int& step) override;
};

}  // namespace wl
