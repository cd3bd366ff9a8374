#pragma once
// "Select cycle length": which cycle length a timing plan keeps when a pasted
// or merged diagram has another one. No Cancel: closing keeps the existing.
#include <QDialog>

class QLabel;
class QRadioButton;

namespace wl {

class TSelectCycleDlg : public QDialog {
public:
  explicit TSelectCycleDlg(QWidget* parent = nullptr);
  void Prepare(const QString& planName, double pastedCycle, double existingCycle);
  bool KeepExistingCycle() const;
  void HelpBtnClick();

  QLabel* QueryLabel = nullptr;
  QRadioButton* ExistingItem = nullptr;
  QRadioButton* PastedItem = nullptr;
};

// Shows the dialog modally; installed with installSelectCycle by the program.
bool AskSelectCycle(const QString& planName, double pastedCycle, double existingCycle);

}  // namespace wl
