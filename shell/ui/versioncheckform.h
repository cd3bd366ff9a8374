#pragma once
// "Check for Available Updates": the last check, Check Now, and whether and
// how often the program checks by itself.
#include "shell/updatecheck.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;

namespace wl {

class TCheckGroupBox;

class TVersionCheckForm : public QDialog, public UpdateCheckDialogView {
  Q_OBJECT
public:
  TVersionCheckForm(QWidget* parent, UpdateChecker& checker);
  ~TVersionCheckForm() override;

  // The open dialog, if any (the main window opens no second one).
  static TVersionCheckForm* Open();
  // Help > Check for Updates: opens the dialog modally unless it is open.
  static void Run(QWidget* parent, UpdateChecker& checker);

  void showUpdateCheckState(int state, const QString& statusText) override;
  void ShowLastChecked();

  QLabel* Label1 = nullptr;
  QLabel* LastCheckedLabel = nullptr;
  QPushButton* CheckNowButton = nullptr;
  TCheckGroupBox* AutoCheckBox = nullptr;
  QSpinBox* VersionCheckFreq = nullptr;
  QPushButton* OKBtn = nullptr;
  QLabel* StatusPanel = nullptr;

protected:
  void done(int result) override;

private:
  void CheckNowButtonClick();

  UpdateChecker& checker_;
};

// "Last checked: " and the date in the user's locale (long day name, short
// date, long time), or "Never." when there was no successful check.
QString LastCheckedText(TDateTime lastCheck);

}  // namespace wl
