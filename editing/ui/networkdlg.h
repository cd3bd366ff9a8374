#pragma once
// The "Network Parameters" dialog: the current timing plan's name, notes,
// cycle length, scale synchronisation and flow baseline over the headless
// NetworkParameters, which commits them on Apply and OK.
#include "editing/networkparameters.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace wl {

class TRadioGroup;
class TScaledSimpleField;

class TNetworkDlg : public QDialog {
  Q_OBJECT
public:
  static constexpr const char* PlacementName = "NetworkParameters";

  explicit TNetworkDlg(QWidget* parent = nullptr);
  ~TNetworkDlg() override;

  // Fills the controls from the current timing plan.
  void LoadFromTimingPlan();
  NetworkParameters& parameters() { return parameters_; }

  QLineEdit* TimingPlanID = nullptr;
  QLineEdit* Memo = nullptr;
  TScaledSimpleField* CycleLength = nullptr;
  QCheckBox* SyncVScales = nullptr;
  QCheckBox* SyncHScales = nullptr;
  TRadioGroup* SaturationFlowBase = nullptr;
  QPushButton* ViewCycleLengthConstraintsBtn = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* ApplyBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* HelpBtn = nullptr;

  // Apply: commits the controls; false while a field holds invalid input.
  bool ApplyBtnClick();

protected:
  void done(int result) override;

private:
  void showFields();
  void readFields();
  // Focuses the control the parameters name; false when none.
  void focusInvalid();

  NetworkParameters parameters_;
  bool closing_ = false;
};

// What "&View Constraints..." opens over the dialog: the program installs
// the window of the minimum cycle lengths; without one the button is off.
using ShowCycleConstraintsFn = void (*)(QWidget* owner);
void installCycleLengthConstraintsView(ShowCycleConstraintsFn fn);

// View > Network Parameters: the dialog over the main window, filled from the
// current plan, shown modally and released.
void ShowNetworkParameters(QWidget* owner);

}  // namespace wl
