/*
 * Asks what to do about a file that is in use and gives the answer back as a value. The
 * constructor builds the window and ties each button to an outcome, and Run shows it and turns
 * that outcome into a reply. RunLockSaveDialog is a separate step that asks for another file name
 * and touches nothing of the form.
 */
#include "shell/ui/overridelockform.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace wl {

TOverrideLockForm::TOverrideLockForm(QWidget* owner, const QString& fileName, const QString& lockMessage)
    : QDialog(owner) {
  setObjectName(QStringLiteral("OverrideLockForm"));
  setWindowTitle(QStringLiteral("File is locked because it's in use"));
  setProperty("fileName", fileName);
  auto* layout = new QVBoxLayout(this);
  QString text = lockMessage;
  // A label shows neither tabs nor bare carriage returns as wanted, so "a\tb\rc" becomes "a   b"
  // with "c" on the line below.
  text.replace(QLatin1Char('\t'), QStringLiteral("   "));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  MsgLabel = new QLabel(text, this);
  MsgLabel->setWordWrap(true);
  MsgLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  TurnOffFileLocking = new QCheckBox(
      QStringLiteral("&Turn off file-locking, as I'm not sharing files over a network with other users"), this);
  OKBtn = new QPushButton(QStringLiteral("&Overwrite Locked File"), this);
  OKBtn->setToolTip(
      QStringLiteral("Override the lock and save the file anyway, even if it overwrites someone else's changes"));
  SaveAsBtn = new QPushButton(QStringLiteral("&Save As..."), this);
  CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
  SaveAsBtn->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(SaveAsBtn);
  buttons->addWidget(CancelBtn);
  layout->addWidget(MsgLabel);
  layout->addWidget(TurnOffFileLocking);
  layout->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    // The choice is stored before accept(), because Run reads it as soon as exec() returns.
    choice_ = LockOverrideChoice::Overwrite;
    accept();
  });
  connect(SaveAsBtn, &QPushButton::clicked, this, [this] {
    choice_ = LockOverrideChoice::SaveAs;
    accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  SaveAsBtn->setFocus();
}

LockOverrideReply TOverrideLockForm::Run() {
  // Starting from Cancel keeps the choice of an earlier Run from showing up in this one.
  choice_ = LockOverrideChoice::Cancel;
  // Any way of rejecting the form, Escape included, gives a default reply, so the tick in the box
  // is dropped.
  if (exec() != QDialog::Accepted) return {};
  return {choice_, TurnOffFileLocking->isChecked()};
}

bool RunLockSaveDialog(QWidget* owner, QString& fileName) {
  const QString chosen = QFileDialog::getSaveFileName(owner, QStringLiteral("Save Diagram Data File"), fileName,
                                                      QStringLiteral("Diagram Files (*.Dgm)"));
  // On cancel the caller's name stays as it was.
  if (chosen.isEmpty()) return false;
  // Only a name without an extension gets one: "plan" becomes "plan.Dgm", while "plan.v2" is kept.
  fileName = QFileInfo(chosen).suffix().isEmpty() ? chosen + QStringLiteral(".Dgm") : chosen;
  return true;
}

}  // namespace wl
