#pragma once
// "Universal Traffic Data Format (UTDF 2.1) Files": the five file names, the
// range of volume counts to average, and Import, Merge and Export. Thin over
// shell/utdffiles.h; the buttons run through the main window's command
// runner.
#include "shell/utdffiles.h"

#include <QDialog>
#include <array>
#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace wl {

class MainCommands;

class TUTDFFilesDlg : public QDialog {
public:
  // Every command of the dialog runs through `run` (the main window's
  // command runner).
  using Runner = std::function<bool(const std::function<void()>&)>;
  TUTDFFilesDlg(QWidget* owner, MainCommands& commands, Runner run);
  ~TUTDFFilesDlg() override;

  // Chooses a file for a browse button; false when cancelled. Tests replace it.
  std::function<bool(const QString& title, QString& fileName)> ChooseFile;

  // Slots: timing, phasing, lanes, layout, volume.
  std::array<QLineEdit*, UtdfNameSlotCount> FileEdits{};
  std::array<QLabel*, UtdfNameSlotCount> FileLabels{};
  std::array<QPushButton*, UtdfNameSlotCount> FileButtons{};
  QCheckBox* UseAutoSetFileNames = nullptr;
  QCheckBox* StiffenGrid = nullptr;
  QDateEdit* VolumeFromDate = nullptr;
  QTimeEdit* VolumeFromTime = nullptr;
  QDateEdit* VolumeToDate = nullptr;
  QTimeEdit* VolumeToTime = nullptr;
  QPushButton* FilesOpenBtn = nullptr;
  QPushButton* FilesMergeBtn = nullptr;
  QPushButton* FilesSaveBtn = nullptr;
  QPushButton* CloseBtn = nullptr;
  QPushButton* HelpBtn = nullptr;

  void FilesOpenBtnClick(bool merge);
  void FilesSaveBtnClick();
  void FileNameChange(int slot);
  void FileNameEditExit(int slot);
  void FileNameBtnClick(int slot);
  // The names and options as the controls hold them.
  UtdfFileNames Names() const;

protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void setVolumeRangeFromControls();
  void showVolumeRange();
  void updateButtons();

  MainCommands& commands_;
  Runner run_;
  bool autoSetting_ = false;
};

// Opens the dialog modally (File > Import/Export UTDF 2.1).
void RunUtdfFilesDialog(QWidget* owner, MainCommands& commands, const TUTDFFilesDlg::Runner& run);

}  // namespace wl
