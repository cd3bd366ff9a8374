/*
 * Asks for the size and direction of a new arterial and returns the answer as a plain value.
 * AskNewArtery keeps the dialog on its stack, runs it modally and reads the controls through the
 * getters only after OK, so a cancelled dialog gives nullopt. The getters read the widgets
 * directly and keep no copy.
 */
#include "model/ui/numofintersectsdlg.h"

#include "platform/services.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace wl {

namespace {
constexpr int kHelpContext = 81;
}

TNumOfIntersectsDlg::TNumOfIntersectsDlg(QWidget* parent, bool showHints) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Number of Intersections"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  TheNumber = new QSpinBox(this);
  // The range also lifts the spin box's initial 0 to 2, so the count returned lies within 2 to
  // 999.
  TheNumber->setRange(2, 999);
  auto* numberLabel = new QLabel(QStringLiteral("&Number of Intersections along new Artery:"), this);
  numberLabel->setBuddy(TheNumber);
  form->addRow(numberLabel, TheNumber);
  OrientationOfRight = new QComboBox(this);
  // Orientation() computes its code from the row, so changing this order changes the codes.
  OrientationOfRight->addItems({QStringLiteral("Northbound"), QStringLiteral("Southbound"), QStringLiteral("Eastbound"),
                                QStringLiteral("Westbound")});
  OrientationOfRight->setCurrentIndex(0);
  auto* orientationLabel = new QLabel(QStringLiteral("\"&Forward\" Direction"), this);
  orientationLabel->setBuddy(OrientationOfRight);
  if (showHints) orientationLabel->setToolTip(QStringLiteral("Orientation of \"Forward\" Direction"));
  form->addRow(orientationLabel, OrientationOfRight);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // A button with the help role neither accepts nor rejects, so the dialog stays open.
  connect(help, &QPushButton::clicked, this, [] { helpViewer().showContext(kHelpContext); });
  layout->addWidget(buttons);
}

int TNumOfIntersectsDlg::IntersectionCount() const { return TheNumber->value(); }

// With no selection the index is -1, which is raised to 0 and gives 4; Eastbound in row 2 gives 6.
uint8_t TNumOfIntersectsDlg::Orientation() const { return uint8_t(std::max(0, OrientationOfRight->currentIndex()) + 4); }

std::optional<NewArteryChoice> AskNewArtery(QWidget* parent, bool showHints) {
  TNumOfIntersectsDlg dialog(parent, showHints);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return NewArteryChoice{dialog.IntersectionCount(), dialog.Orientation()};
}

}  // namespace wl
