#pragma once
// "Include Configuration Parameters in File": the groups of settings a
// configuration file is to carry, or is to give when merged.
#include "shell/configfiles.h"

#include <QDialog>

class QListWidget;
class QGroupBox;
class QRadioButton;
class QPushButton;
class QWidget;

namespace wl {

class MainWindowView;

class TFileConfigForm : public QDialog {
  Q_OBJECT
public:
  // Items checked from the state's groups; disabled where not available.
  TFileConfigForm(QWidget* owner, const ConfigChooserState& state);
  // Shows the form modally; on OK the state takes the checked, enabled
  // items and the columns mode.
  static bool Run(QWidget* owner, ConfigChooserState& state);

  QListWidget* IncludeConfigParams = nullptr;
  QGroupBox* UserColumnsMode = nullptr;
  QRadioButton* MergeColumns = nullptr;
  QRadioButton* ReplaceColumns = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

  // The choice as the form holds it.
  void FormClose(ConfigChooserState& state) const;

private:
  void IncludeConfigParamsClickCheck();
};

// The windows' part of the save and merge dialogues: the two file dialogs
// through the main window's, and the chooser.
class MainConfigFileHost : public ConfigFileHost {
public:
  MainConfigFileHost(MainWindowView& view, QWidget* owner) : view_(view), owner_(owner) {}
  QString chooseSaveFile() override;
  QString chooseMergeFile() override;
  bool runChooser(ConfigChooserState& state) override { return TFileConfigForm::Run(owner_, state); }

private:
  MainWindowView& view_;
  QWidget* owner_;
};

}  // namespace wl
