#pragma once
// "File is locked because it's in use": overwrite the locked file anyway,
// save under another name, or cancel.
#include "shell/dispatcher.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace wl {

class TOverrideLockForm : public QDialog {
  Q_OBJECT
public:
  TOverrideLockForm(QWidget* owner, const QString& fileName, const QString& lockMessage);
  static TOverrideLockForm* CreateForFile(QWidget* owner, const QString& fileName, const QString& lockMessage) {
    return new TOverrideLockForm(owner, fileName, lockMessage);
  }
  // Shows the form modally: the user's choice.
  LockOverrideReply Run();

  QLabel* MsgLabel = nullptr;
  QCheckBox* TurnOffFileLocking = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* SaveAsBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

private:
  LockOverrideChoice choice_ = LockOverrideChoice::Cancel;
};

// The form's own Save dialog ("Save Diagram Data File"), starting in the
// file's folder with its name; false when cancelled.
bool RunLockSaveDialog(QWidget* owner, QString& fileName);

}  // namespace wl
