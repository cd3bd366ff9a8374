/*
 * Asks the user for the direction and size of an ID number step and hands it back as one signed
 * number. The chooser builds the dialog on the stack, fills in the message, runs it modally and
 * reads the controls only after acceptance.
 */
#include "editing/ui/idincrform.h"

#include "model/preferences.h"
#include "platform/services.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace wl {

namespace {
constexpr int StepHelpContext = 38;
}

TIDIncrForm::TIDIncrForm(QWidget* parent, bool showHints) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Increment ID Downstream"));
  auto* layout = new QVBoxLayout(this);
  MessageLabel = new QLabel(this);
  MessageLabel->setWordWrap(true);
  layout->addWidget(MessageLabel);

  auto* row = new QHBoxLayout();
  auto* style = new QGroupBox(QStringLiteral("Increment Style"), this);
  auto* styleLayout = new QVBoxLayout(style);
  // Both buttons share the group box as parent, which makes them mutually exclusive, so testing
  // one of them is enough to know the direction.
  Increasing = new QRadioButton(QStringLiteral("&Increasing ID Numbers"), style);
  Decreasing = new QRadioButton(QStringLiteral("&Decreasing ID Numbers"), style);
  Increasing->setChecked(true);
  styleLayout->addWidget(Increasing);
  styleLayout->addWidget(Decreasing);
  row->addWidget(style);

  auto* stepLabel = new QLabel(QStringLiteral("Step Size:"), this);
  StepSize = new QSpinBox(this);
  StepSize->setRange(1, 5000);  // four digits at most
  StepSize->setValue(1);
  StepSize->setProperty("helpContext", StepHelpContext);
  stepLabel->setBuddy(StepSize);
  if (showHints) StepSize->setToolTip(QStringLiteral("Size of increment"));
  row->addWidget(stepLabel);
  row->addWidget(StepSize);
  layout->addLayout(row);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, this);
  // The help role emits neither accepted nor rejected, so the dialog stays open while help is
  // shown.
  QPushButton* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [] { helpViewer().showContext(HelpContext); });
  layout->addWidget(buttons);
  // The dialog follows its layout's size hint, so it adapts to the message, which is set only
  // after construction.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The range starts at 1, so the result is never zero: 5 with Decreasing checked gives -5.
int TIDIncrForm::SignedStep() const { return Decreasing->isChecked() ? -StepSize->value() : StepSize->value(); }

// On No, Escape or closing the window, returns false and leaves step untouched.
bool TIDIncrFormChooser::Choose(const QString& message, int& step) {
  TIDIncrForm form(QApplication::activeWindow(), DesktopPrefs.ShowHints != 0);
  form.MessageLabel->setText(message);
  if (form.exec() != QDialog::Accepted) return false;
  step = form.SignedStep();
  return true;
}

}  // namespace wl
