/*
 * Builds the copier's dialog and turns its input into one call of TransferParameters. The check
 * marks live in list_, and the list widget only mirrors it: a click goes into list_ first and is
 * then painted back from there. Each change of a file name or a check ends in UpdateCopyButton,
 * which decides whether Copy can be pressed. Browsing runs through the replaceable BrowseForFile,
 * and FormCreate supplies the recent file that browsing can start from.
 */
#include "copier/ui/transferdgmform.h"

#include "model/preferences.h"
#include "model/ui/drivingside_ui.h"
#include "platform/services.h"
#include "platform/settings.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace wl {

namespace {

constexpr int CopierHelpContext = 251;

// Gives an empty string when the dialog is cancelled, which the caller takes as "leave the edit
// alone". A start file opens the dialog in its folder with its name preselected: "/a/b.Dgm" starts
// in "/a" on "b.Dgm".
QString chooseWithDialog(QWidget* parent, const QString& title, const QString& startFile) {
  QFileDialog dialog(parent, title);
  dialog.setNameFilter(QStringLiteral("Meridane QLAR 8.0 (*.Dgm)"));
  dialog.setDefaultSuffix(QStringLiteral("Dgm"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (!startFile.isEmpty()) {
    const QFileInfo start(startFile);
    dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

}  // namespace

// Qt keeps override cursors on a stack, so each begin needs exactly one end; a missing end would
// leave the hourglass up.
void WaitCursorIndicator::begin() { QApplication::setOverrideCursor(Qt::WaitCursor); }
void WaitCursorIndicator::end() { QApplication::restoreOverrideCursor(); }

TTransferDgmForm::TTransferDgmForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TransferDgmForm"));
  setWindowTitle(QStringLiteral("Copy Meridane QLAR 8.0 Intersection Parameters"));
  setMinimumSize(405, 275);
  BrowseForFile = [this](const QString& title, const QString& start) { return chooseWithDialog(this, title, start); };

  auto* heading = new QLabel(QStringLiteral("Copy Selected Meridane QLAR 8.0 Intersection Parameters"), this);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);

  auto* files = new QGridLayout;
  // Makes one caption, edit and browse button and hands the edit and label back through the
  // reference parameters. Each file takes two grid rows: file 0 uses rows 0 and 1, file 1 uses
  // rows 2 and 3.
  const auto fileRow = [&](int row, const QString& caption, const QString& name, QLineEdit*& edit, QLabel*& label) {
    label = new QLabel(caption, this);
    label->setObjectName(name + QStringLiteral("Label"));
    edit = new QLineEdit(this);
    edit->setObjectName(name);
    label->setBuddy(edit);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(name + QStringLiteral("Btn"));
    browse->setAutoDefault(false);
    browse->setFixedWidth(32);
    files->addWidget(label, row * 2, 0, 1, 2);
    files->addWidget(edit, row * 2 + 1, 0);
    files->addWidget(browse, row * 2 + 1, 1);
    QLineEdit* e = edit;
    QLabel* l = label;
    connect(browse, &QPushButton::clicked, this, [this, e, l] { FromFileBtnClick(e, l); });
    connect(edit, &QLineEdit::editingFinished, this, [this, e] { FileNameEditExit(e); });
    // UpdateCopyButton reads both edits and the Copy button, which do not all exist yet at this
    // point, so no text may be set until the constructor has made them.
    connect(edit, &QLineEdit::textChanged, this, [this] { UpdateCopyButton(); });
  };
  fileRow(0, QStringLiteral("&From Diagram File:"), QStringLiteral("FromFile"), FromFile, FromFileLabel);
  fileRow(1, QStringLiteral("&To Diagram File:"), QStringLiteral("ToFile"), ToFile, ToFileLabel);

  auto* listLabel = new QLabel(QStringLiteral("&Selected Parameters:"), this);
  SelectedParametersCheckListBox = new QListWidget(this);
  SelectedParametersCheckListBox->setObjectName(QStringLiteral("SelectedParametersCheckListBox"));
  listLabel->setBuddy(SelectedParametersCheckListBox);
  for (int i = 0; i < TParameterCheckList::ItemCount; ++i) {
    auto* item = new QListWidgetItem(TParameterCheckList::Text(i), SelectedParametersCheckListBox);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    if (TParameterCheckList::IsHeading(i)) item->setFont(bold);
  }
  // Connected only after the rows are filled, so setting their first check states does not run the
  // handler.
  connect(SelectedParametersCheckListBox, &QListWidget::itemChanged, this,
          [this](QListWidgetItem* item) { ParametersCheckListBoxCheck(item); });

  const auto button = [&](const QString& caption, const QString& name) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    // Without this a focused button would become the dialog's default and Enter would press it
    // instead of Copy.
    b->setAutoDefault(false);
    return b;
  };
  CheckAllBtn = button(QStringLiteral("&Check All"), QStringLiteral("CheckAllBtn"));
  ClearAllBtn = button(QStringLiteral("Clear &All"), QStringLiteral("ClearAllBtn"));
  DoTransferBtn = button(QStringLiteral("Copy"), QStringLiteral("DoTransferBtn"));
  DoTransferBtn->setDefault(true);
  DoTransferBtn->setEnabled(false);
  CancelBtn = button(QStringLiteral("Cancel"), QStringLiteral("CancelBtn"));
  HelpBtn = button(QStringLiteral("Help"), QStringLiteral("HelpBtn"));
  connect(CheckAllBtn, &QPushButton::clicked, this, [this] { CheckAllBtnClick(true); });
  connect(ClearAllBtn, &QPushButton::clicked, this, [this] { CheckAllBtnClick(false); });
  connect(DoTransferBtn, &QPushButton::clicked, this, [this] { DoTransferBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(CheckAllBtn);
  buttons->addWidget(ClearAllBtn);
  buttons->addStretch();
  buttons->addWidget(DoTransferBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(HelpBtn);

  auto* listColumn = new QVBoxLayout;
  listColumn->addWidget(listLabel);
  listColumn->addWidget(SelectedParametersCheckListBox, 1);
  auto* lower = new QHBoxLayout;
  lower->addLayout(listColumn, 1);
  lower->addLayout(buttons);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addLayout(files);
  layout->addLayout(lower, 1);
  resize(660, 540);
}

void TTransferDgmForm::FormCreate() {
  LoadPreferences();
  // With no recent files value(0) gives an empty string rather than failing.
  mostRecent_ = ReadRecentFileList().value(0);
  AdaptFormForDrivingSide(this);
}

void TTransferDgmForm::FromFileBtnClick(QLineEdit* edit, QLabel* label) {
  if (!edit || !label || !BrowseForFile) return;
  const QString chosen = BrowseForFile(BrowseTitle(label->text()), BrowseStartFile(edit->text(), mostRecent_));
  if (chosen.isEmpty()) return;
  edit->setText(chosen);
  // setText does not emit editingFinished, so the extension step has to be called here.
  FileNameEditExit(edit);
}

// Writes the name back only when completing the extension changed it, which spares an edit that is
// already complete from a needless reset.
void TTransferDgmForm::FileNameEditExit(QLineEdit* edit) {
  if (!edit) return;
  const QString name = WithDiagramExtension(edit->text());
  if (name != edit->text()) edit->setText(name);
  UpdateCopyButton();
}

// setCheckState in showChecks emits itemChanged again; showing_ stops that echo from being taken
// for a user's click. All rows are then repainted from list_, so anything SetChecked altered
// beyond the clicked row shows too.
void TTransferDgmForm::ParametersCheckListBoxCheck(QListWidgetItem* item) {
  if (showing_ || !item) return;
  list_.SetChecked(SelectedParametersCheckListBox->row(item), item->checkState() == Qt::Checked);
  showChecks();
  UpdateCopyButton();
}

void TTransferDgmForm::CheckAllBtnClick(bool checked) {
  list_.SetAll(checked);
  // The list keeps its scroll position; it repaints once.
  SelectedParametersCheckListBox->setUpdatesEnabled(false);
  showChecks();
  SelectedParametersCheckListBox->setUpdatesEnabled(true);
  UpdateCopyButton();
}

// Must stay bracketed by showing_, or each row set here would re-enter
// ParametersCheckListBoxCheck, and rows not yet painted could write their old state into list_.
void TTransferDgmForm::showChecks() {
  showing_ = true;
  for (int i = 0; i < TParameterCheckList::ItemCount && i < SelectedParametersCheckListBox->count(); ++i)
    SelectedParametersCheckListBox->item(i)->setCheckState(list_.Checked(i) ? Qt::Checked : Qt::Unchecked);
  showing_ = false;
}

void TTransferDgmForm::UpdateCopyButton() {
  DoTransferBtn->setEnabled(CopyEnabled(list_, FromFile->text(), ToFile->text()));
}

// Completes both names first, since that can change the text, then relies on the button state just
// recomputed from them. The result of the transfer is not needed: it shows its own messages, and
// the dialog stays open for another copy.
void TTransferDgmForm::DoTransferBtnClick() {
  FileNameEditExit(FromFile);
  FileNameEditExit(ToFile);
  if (!DoTransferBtn->isEnabled()) return;
  TransferParameters(FromFile->text(), ToFile->text(), list_);
  UpdateCopyButton();
}

void TTransferDgmForm::CancelBtnClick() { reject(); }

void TTransferDgmForm::HelpBtnClick() { helpViewer().showContext(CopierHelpContext); }

}  // namespace wl
