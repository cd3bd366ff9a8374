/*
 * Edits the current timing plan's network parameters in a modal dialog, with a NetworkParameters
 * object holding the values between the controls and the plan. Loading fills that object first and
 * the controls from it. Applying copies the controls back, lets the object commit, and then either
 * reloads the controls or focuses the one that was refused. OK takes the same path through done(),
 * so it closes the dialog only after an apply that succeeded.
 */
#include "editing/ui/networkdlg.h"

#include "editing/ui/editintersectiondlg.h"
#include "editing/ui/fieldbinding.h"
#include "model/preferences.h"
#include "platform/installslots.h"
#include "platform/prompt.h"
#include "platform/services.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace wl {

namespace {
// The installer and the dialog reach the same pointer through this function. It is null until a
// view is installed, whatever order the program's static objects start in.
ShowCycleConstraintsFn& constraintsView() {
  static ShowCycleConstraintsFn fn = nullptr;
  return fn;
}
}  // namespace

void installCycleLengthConstraintsView(ShowCycleConstraintsFn fn) { constraintsView() = fn; }
// Registers the slot by name together with a test that is true as long as no view is installed.
const InstallSlotRegistration constraintsViewSlot("installCycleLengthConstraintsView",
                                                  [] { return constraintsView() == nullptr; });

TNetworkDlg::TNetworkDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("NetworkDlg"));
  setWindowTitle(QStringLiteral("Network Parameters"));
  // Read once per dialog, so a change of the preference shows in the next one opened.
  const bool hints = DesktopPrefs.ShowHints != 0;
  auto hint = [hints](QWidget* w, const char* text) {
    if (hints) w->setToolTip(QLatin1String(text));
  };
  auto helpOf = [](QWidget* w, int context) { w->setProperty("helpContext", context); };

  auto* top = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  TimingPlanID = new QLineEdit;
  TimingPlanID->setObjectName(QStringLiteral("TimingPlanID"));
  TimingPlanID->setMaxLength(63);
  auto* nameLabel = new QLabel(QStringLiteral("&Timing Plan Name"));
  nameLabel->setBuddy(TimingPlanID);
  grid->addWidget(nameLabel, 0, 0);
  grid->addWidget(TimingPlanID, 0, 1, 1, 2);

  Memo = new QLineEdit;
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setMaxLength(63);
  hint(Memo, "Any network-wide notes you care to associate with this timing plan.");
  auto* memoLabel = new QLabel(QStringLiteral("N&otes, schedule, etc.:"));
  memoLabel->setBuddy(Memo);
  grid->addWidget(memoLabel, 1, 0);
  grid->addWidget(Memo, 1, 1, 1, 2);

  CycleLength = new TScaledSimpleField(SimpleFieldType::sftDouble);
  CycleLength->setObjectName(QStringLiteral("CycleLength"));
  CycleLength->setMaxLength(7);
  CycleLength->setAlignment(Qt::AlignRight);
  CycleLength->setMaximumWidth(80);
  hint(CycleLength, "Signal Cycle Length");
  helpOf(CycleLength, NetworkParameters::CycleHelpContext);
  auto* cycleLabel = new QLabel(QStringLiteral("&Cycle Length (seconds)"));
  cycleLabel->setBuddy(CycleLength);
  grid->addWidget(cycleLabel, 2, 0);
  grid->addWidget(CycleLength, 2, 1, Qt::AlignLeft);
  ViewCycleLengthConstraintsBtn = new QPushButton(QStringLiteral("&View Constraints..."));
  ViewCycleLengthConstraintsBtn->setObjectName(QStringLiteral("ViewCycleLengthConstraintsBtn"));
  hint(ViewCycleLengthConstraintsBtn,
       "View the minimum cycle lengths at each intersections due to clearance times and minimum splits");
  // The state is fixed when the dialog is built, so the constraints view has to be installed
  // before that.
  ViewCycleLengthConstraintsBtn->setEnabled(constraintsView() != nullptr);
  // Push buttons in a QDialog are auto-default. Without this, Enter would press this button while
  // it has the focus, where it should reach OK.
  ViewCycleLengthConstraintsBtn->setAutoDefault(false);
  grid->addWidget(ViewCycleLengthConstraintsBtn, 2, 2);

  SyncVScales = new QCheckBox(QStringLiteral("Synchronize &Vertical Scales"));
  SyncVScales->setObjectName(QStringLiteral("SyncVScales"));
  hint(SyncVScales, "Synchronized Vertical Scales for All Diagrams");
  helpOf(SyncVScales, NetworkParameters::ScalesHelpContext);
  SyncHScales = new QCheckBox(QStringLiteral("Synchronize &Horizontal Scales"));
  SyncHScales->setObjectName(QStringLiteral("SyncHScales"));
  hint(SyncHScales, "Synchronized Horizontal Scales for All Diagrams");
  helpOf(SyncHScales, NetworkParameters::ScalesHelpContext);
  grid->addWidget(SyncVScales, 3, 0, 1, 3);
  grid->addWidget(SyncHScales, 4, 0, 1, 3);
  top->addLayout(grid);

  SaturationFlowBase = new TRadioGroup(QStringLiteral("Flow Baseline on Platoon-Progression Diagrams"),
                                       {QStringLiteral("&Link Downstream Saturation Flow"),
                                        QStringLiteral("&Arterial Maximum Downstream Saturation Flow"),
                                        QStringLiteral("&Network-wide Maximum Downstream Saturation Flow")});
  SaturationFlowBase->setObjectName(QStringLiteral("SaturationFlowBase"));
  top->addWidget(SaturationFlowBase);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OKBtn = new QPushButton(QStringLiteral("OK"));
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  ApplyBtn = new QPushButton(QStringLiteral("Apply"));
  ApplyBtn->setObjectName(QStringLiteral("ApplyBtn"));
  hint(ApplyBtn, "Apply the Changes Now");
  helpOf(ApplyBtn, NetworkParameters::ApplyHelpContext);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"));
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  HelpBtn = new QPushButton(QStringLiteral("&Help"));
  HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
  for (QPushButton* b : {OKBtn, ApplyBtn, CancelBtn, HelpBtn}) {
    if (b != OKBtn) b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  top->addLayout(buttons);
  // Holds the window at the size its contents ask for, so the user can't resize it.
  top->setSizeConstraint(QLayout::SetFixedSize);

  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(ApplyBtn, &QPushButton::clicked, this, [this] { ApplyBtnClick(); });
  connect(ViewCycleLengthConstraintsBtn, &QPushButton::clicked, this, [this] {
    // Tested again at the click, since the button's state comes from an earlier reading.
    if (constraintsView()) constraintsView()(this);
  });
  connect(HelpBtn, &QPushButton::clicked, this, [] { helpViewer().showContext(NetworkParameters::HelpContext); });
  formPlacements().restore(QLatin1String(PlacementName), this);
}

TNetworkDlg::~TNetworkDlg() = default;

void TNetworkDlg::LoadFromTimingPlan() {
  // The object is loaded before the controls because showFields reads from it and not from the
  // plan.
  parameters_.LoadFromTimingPlan();
  showFields();
}

void TNetworkDlg::showFields() {
  const NetworkParameterFields& f = parameters_.fields();
  TimingPlanID->setText(f.PlanName);
  Memo->setText(f.Notes);
  ShowScaledValue(CycleLength, f.CycleLength);
  SyncVScales->setChecked(f.SyncVScales);
  SyncHScales->setChecked(f.SyncHScales);
  SaturationFlowBase->setItemIndex(f.FlowBaseline);
}

void TNetworkDlg::readFields() {
  NetworkParameterFields& f = parameters_.fields();
  f.PlanName = TimingPlanID->text();
  f.Notes = Memo->text();
  ReadScaledValue(CycleLength, f.CycleLength);
  f.SyncVScales = SyncVScales->isChecked();
  f.SyncHScales = SyncHScales->isChecked();
  // A negative index means no option is chosen; the baseline loaded earlier then stays.
  if (SaturationFlowBase->itemIndex() >= 0) f.FlowBaseline = SaturationFlowBase->itemIndex();
}

void TNetworkDlg::focusInvalid() {
  // The control is looked up by object name, so the names set in the constructor must match those
  // that NetworkParameters gives out. If none matches, the focus stays where it is.
  if (auto* w = findChild<QWidget*>(parameters_.focusControl())) {
    // A scaled field with unreadable text handles its own refusal. A field that reads well but was
    // refused for its value goes on to be focused with its text selected for retyping.
    if (auto* field = qobject_cast<TScaledSimpleField*>(w); field && !field->isValidValue()) return field->refuseEntry();
    w->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
  }
}

bool TNetworkDlg::ApplyBtnClick() {
  readFields();
  bool applied = false;
  // Override cursors form a stack, so this one needs exactly one restore on each way out. The
  // restore comes before the error box, which would otherwise show the wait cursor.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    applied = parameters_.ApplyBtnClick();
  } catch (...) {
    // Nothing crosses the event loop; the command around the dialog ends.
    QGuiApplication::restoreOverrideCursor();
    showError(CurrentExceptionMessage());
    return false;
  }
  QGuiApplication::restoreOverrideCursor();
  // Success reloads the controls with the values the object now holds; a refusal leaves the typed
  // text to be corrected.
  if (applied)
    showFields();
  else
    focusInvalid();
  return applied;
}

void TNetworkDlg::done(int result) {
  // Stops a second call that arrives while QDialog::done is still running.
  if (closing_) return;
  if (result == QDialog::Accepted) {
    // Enter can trigger OK with the cursor still in an edit. Moving the focus makes that edit
    // finish its focus-out work before its value is read.
    OKBtn->setFocus();
    // A failed apply leaves the dialog open, with its placement not yet saved.
    if (!ApplyBtnClick()) return;
  }
  // Saved on Cancel as well, and before QDialog::done hides the window.
  formPlacements().save(QLatin1String(PlacementName), this);
  closing_ = true;
  QDialog::done(result);
  closing_ = false;
}

void ShowNetworkParameters(QWidget* owner) {
  // The wait cursor covers building and loading, and is gone before the dialog opens.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  std::unique_ptr<TNetworkDlg> dialog;
  try {
    dialog = std::make_unique<TNetworkDlg>(owner);
    dialog->LoadFromTimingPlan();
  } catch (...) {
    QGuiApplication::restoreOverrideCursor();
    // A failed load goes on to the caller once the cursor is restored, and unwinding frees the
    // dialog.
    throw;
  }
  QGuiApplication::restoreOverrideCursor();
  dialog->exec();
}

}  // namespace wl
