#pragma once
// The copier's one window: a From and a To diagram file, the parameter
// groups to copy, and Copy, which runs the transfer; the window stays open
// for further copies and Cancel ends the program.
#include "copier/checklist.h"
#include "copier/transfer.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace wl {

// The hourglass while the copier reads and writes.
class WaitCursorIndicator : public CopierBusyIndicator {
public:
  void begin() override;
  void end() override;
};

class TTransferDgmForm : public QDialog {
public:
  explicit TTransferDgmForm(QWidget* parent = nullptr);

  // Reads the preferences and the main program's most recent file, then
  // words the captions for the driving side.
  void FormCreate();

  // The browse dialog: title and starting file in, the chosen file out
  // (empty when cancelled). Tests replace it.
  std::function<QString(const QString& title, const QString& startFile)> BrowseForFile;

  QLineEdit* FromFile = nullptr;
  QLineEdit* ToFile = nullptr;
  QLabel* FromFileLabel = nullptr;
  QLabel* ToFileLabel = nullptr;
  QListWidget* SelectedParametersCheckListBox = nullptr;
  QPushButton* CheckAllBtn = nullptr;
  QPushButton* ClearAllBtn = nullptr;
  QPushButton* DoTransferBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* HelpBtn = nullptr;

  const TParameterCheckList& CheckList() const { return list_; }
  const QString& MostRecentFile() const { return mostRecent_; }

  void FromFileBtnClick(QLineEdit* edit, QLabel* label);
  void FileNameEditExit(QLineEdit* edit);
  void ParametersCheckListBoxCheck(QListWidgetItem* item);
  void CheckAllBtnClick(bool checked);
  void DoTransferBtnClick();
  void CancelBtnClick();
  void HelpBtnClick();
  void UpdateCopyButton();

private:
  void showChecks();

  TParameterCheckList list_;
  QString mostRecent_;
  bool showing_ = false;
};

}  // namespace wl
