/*
 * Asks which of two cycle lengths to use and reports the answer as a bool. The constructor fills
 * in placeholder captions, so Prepare must run before the dialog is shown to put in the real
 * texts. AskSelectCycle does not use the result of exec; the answer comes from the radio buttons
 * once the dialog has closed.
 */
#include "model/ui/selectcycledlg.h"

#include "model/selectcycle.h"
#include "platform/services.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace wl {

namespace {
constexpr int kHelpContext = 19;
}

TSelectCycleDlg::TSelectCycleDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Select cycle length"));
  auto* layout = new QVBoxLayout(this);
  auto* bevel = new QFrame(this);
  bevel->setFrameShape(QFrame::StyledPanel);
  auto* inner = new QVBoxLayout(bevel);
  QueryLabel = new QLabel(bevel);
  QueryLabel->setWordWrap(true);
  inner->addWidget(QueryLabel);
  auto* group = new QGroupBox(QStringLiteral("Use Cycle Length of"), bevel);
  auto* groupLayout = new QVBoxLayout(group);
  ExistingItem = new QRadioButton(QStringLiteral(" (existing diagram)"), group);
  PastedItem = new QRadioButton(QStringLiteral(" (merged or pasted diagram)"), group);
  // Radio buttons with the same parent exclude each other, so checking one clears the other. This
  // starting choice is the answer if the user closes the dialog without touching it.
  ExistingItem->setChecked(true);
  groupLayout->addWidget(ExistingItem);
  groupLayout->addWidget(PastedItem);
  inner->addWidget(group);
  layout->addWidget(bevel);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  QPushButton* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(help, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
  layout->addWidget(buttons);
}

void TSelectCycleDlg::Prepare(const QString& planName, double pastedCycle, double existingCycle) {
  // The pasted cycle comes before the existing one; both are doubles, so swapped arguments would
  // still compile.
  const SelectCycleTexts t = PrepareSelectCycle(planName, pastedCycle, existingCycle);
  QueryLabel->setText(t.Query);
  ExistingItem->setText(t.ExistingItem);
  PastedItem->setText(t.PastedItem);
}

// Tests the pasted button, so a state with neither button checked also counts as keeping the
// existing cycle.
bool TSelectCycleDlg::KeepExistingCycle() const { return !PastedItem->isChecked(); }

void TSelectCycleDlg::HelpBtnClick() { helpViewer().showContext(kHelpContext); }

bool AskSelectCycle(const QString& planName, double pastedCycle, double existingCycle) {
  TSelectCycleDlg dialog;
  dialog.Prepare(planName, pastedCycle, existingCycle);
  dialog.exec();
  return dialog.KeepExistingCycle();
}

}  // namespace wl
