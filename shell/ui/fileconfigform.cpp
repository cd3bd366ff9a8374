/*
 * Lets the user choose which groups of settings go with a configuration file, and whether report
 * columns are merged or replaced. Run builds the form from a ConfigChooserState, shows it modally
 * and, on OK alone, has FormClose write the choice back, so Cancel leaves the caller's state
 * untouched. The row number in the list is the item number of the ConfigChooserItem functions,
 * which ties the constructor, the click handler and FormClose together. MainConfigFileHost passes
 * its two file dialogs to the main window's view and answers a cancelled one with an empty name.
 */
#include "shell/ui/fileconfigform.h"

#include "shell/filedialogs.h"
#include "shell/maincommands.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace wl {

TFileConfigForm::TFileConfigForm(QWidget* owner, const ConfigChooserState& state) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Include Configuration Parameters in File"));
  auto* layout = new QVBoxLayout(this);
  IncludeConfigParams = new QListWidget(this);
  IncludeConfigParams->setObjectName(QStringLiteral("IncludeConfigParams"));
  for (int item = 0; item < ConfigChooserItemCount; ++item) {
    auto* row = new QListWidgetItem(ConfigChooserItemCaption(item), IncludeConfigParams);
    // The tick is read through the item's test bit, while FormClose writes ConfigChooserItemBits,
    // so both masks must agree for a choice to survive a round trip.
    const uint32_t test = ConfigChooserItemTestBit(item);
    const bool enabled = (state.Available & test) != 0;
    // Without ItemIsEnabled the box is shown greyed and cannot be toggled. It may still be ticked
    // from the state's groups, which is why FormClose tests the flag as well as the tick.
    row->setFlags(enabled ? Qt::ItemIsUserCheckable | Qt::ItemIsEnabled : Qt::ItemIsUserCheckable);
    row->setCheckState((state.Groups & test) ? Qt::Checked : Qt::Unchecked);
  }
  IncludeConfigParams->setMinimumWidth(IncludeConfigParams->sizeHintForColumn(0) + 40);
  IncludeConfigParams->setMinimumHeight(IncludeConfigParams->sizeHintForRow(0) * ConfigChooserItemCount + 8);
  layout->addWidget(IncludeConfigParams);

  UserColumnsMode = new QGroupBox(QStringLiteral("User-defined Report Columns"), this);
  auto* modes = new QVBoxLayout(UserColumnsMode);
  MergeColumns = new QRadioButton(QStringLiteral("&Merge columns"), UserColumnsMode);
  ReplaceColumns = new QRadioButton(QStringLiteral("&Replace columns"), UserColumnsMode);
  MergeColumns->setChecked(!state.ReplaceColumns);
  ReplaceColumns->setChecked(state.ReplaceColumns);
  modes->addWidget(MergeColumns);
  modes->addWidget(ReplaceColumns);
  UserColumnsMode->setVisible(state.Merging);
  layout->addWidget(UserColumnsMode);

  auto* buttons = new QDialogButtonBox(this);
  OKBtn = buttons->addButton(QDialogButtonBox::Ok);
  CancelBtn = buttons->addButton(QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Connected after the rows are filled, because changing a row emits itemChanged and the handler
  // needs UserColumnsMode to exist. The direct call that follows gives the columns group its first
  // enabled state.
  connect(IncludeConfigParams, &QListWidget::itemChanged, this, [this] { IncludeConfigParamsClickCheck(); });
  IncludeConfigParamsClickCheck();
}

void TFileConfigForm::IncludeConfigParamsClickCheck() {
  // The columns mode counts only while the user-columns item is chosen.
  int userColumnsItem = 0;
  for (int item = 0; item < ConfigChooserItemCount; ++item)
    if (ConfigChooserItemBits(item) == (1u << CBUserColumns)) userColumnsItem = item;
  const QListWidgetItem* row = IncludeConfigParams->item(userColumnsItem);
  UserColumnsMode->setEnabled(row && (row->flags() & Qt::ItemIsEnabled) && row->checkState() == Qt::Checked);
}

void TFileConfigForm::FormClose(ConfigChooserState& state) const {
  uint32_t groups = 0;
  for (int item = 0; item < ConfigChooserItemCount; ++item) {
    const QListWidgetItem* row = IncludeConfigParams->item(item);
    if ((row->flags() & Qt::ItemIsEnabled) && row->checkState() == Qt::Checked) groups |= ConfigChooserItemBits(item);
  }
  // Replaces the old groups instead of adding to them: a group that was set on entry is dropped
  // when its row is unticked or disabled.
  state.Groups = groups;
  state.ReplaceColumns = ReplaceColumns->isChecked();
}

bool TFileConfigForm::Run(QWidget* owner, ConfigChooserState& state) {
  TFileConfigForm form(owner, state);
  if (form.exec() != QDialog::Accepted) return false;
  form.FormClose(state);
  return true;
}

QString MainConfigFileHost::chooseSaveFile() {
  FileDialogState dialog;
  dialog.Title = QStringLiteral("Save Meridane QLAR Configuration");
  dialog.Filters = {QStringLiteral("Meridane Configuration Files (*.QlardCfg)"), QStringLiteral("Any file (*.*)")};
  dialog.DefaultExtension = QStringLiteral("QlardCfg");
  // Starts in the Save dialog's folder; the merge dialog below starts in that of Open.
  dialog.InitialFolder = FileDialogs().Save.InitialFolder;
  dialog.Save = true;
  return view_.runFileDialog(dialog) ? dialog.FileName : QString();
}

QString MainConfigFileHost::chooseMergeFile() {
  FileDialogState dialog;
  dialog.Title = QStringLiteral("Merge Meridane QLAR Configuration");
  dialog.Filters = {QStringLiteral("Meridane Configuration (*.QlardCfg)"), QStringLiteral("Any file (*.*)")};
  dialog.DefaultExtension = QStringLiteral("QlardCfg");
  dialog.InitialFolder = FileDialogs().Open.InitialFolder;
  return view_.runFileDialog(dialog) ? dialog.FileName : QString();
}

}  // namespace wl
