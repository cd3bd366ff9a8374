/*
 * Builds two modal parameter dialogs, one for a phase and movement and one for a lane group, over
 * parameter objects that hold the values and the rules. Each dialog copies values between its
 * controls and the object's fields with showFields and readFields, and takes its enabled states
 * and derived texts from the object's view. User changes are read into the fields first, then the
 * object updates its view, then the dialog shows it. The showing_ flag keeps signals raised while
 * the controls are being filled from starting that cycle. Closing goes through done, which applies
 * the values before it lets the dialog close with OK, Next or Previous.
 */
#include "editing/ui/parameterforms.h"

#include "editing/ui/editintersectiondlg.h"
#include "editing/ui/fieldbinding.h"
#include "model/preferences.h"
#include "platform/services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace wl {

namespace {

const char* const IncludeHint = "Include this item when applying the changes";

// The object name is more than a label: applyBeforeClosing looks the field up by it when Apply
// reports which control is at fault. Renaming a field here without changing the name the parameter
// object reports would leave the focus on OK. The field is created without a parent and gets one
// when its layout is installed in the dialog.
TScaledSimpleField* numberField(const char* name, SimpleFieldType type) {
  auto* f = new TScaledSimpleField(type);
  f->setObjectName(QLatin1String(name));
  f->setAlignment(Qt::AlignRight);
  f->setMaximumWidth(80);
  return f;
}

// The box has no caption of its own, so the tooltip is the only text that explains it, and it
// appears only when hints are switched on.
QCheckBox* includeBox(bool hints) {
  auto* b = new QCheckBox;
  if (hints) b->setToolTip(QLatin1String(IncludeHint));
  return b;
}

QComboBox* scopeCombo(const char* name, const QStringList& items) {
  auto* c = new QComboBox;
  c->setObjectName(QLatin1String(name));
  c->addItems(items);
  return c;
}

// Push buttons in a QDialog are auto-default unless told otherwise, and would then take over the
// Enter key when focused. Turning this off leaves Enter to the one default button, OK. The name is
// copied into a QString, so callers may pass a temporary string.
QPushButton* button(const char* caption, const char* name) {
  auto* b = new QPushButton(QLatin1String(caption));
  b->setObjectName(QLatin1String(name));
  b->setAutoDefault(false);
  return b;
}

// OK, Next and Previous apply the values first; a field holding invalid
// input keeps the dialog open with that field focused. False: stay open.
template <typename Parameters>
bool applyBeforeClosing(QDialog* dialog, QPushButton* ok, int result, Parameters& parameters,
                        const std::function<void()>& readFields) {
  // Any other result, such as Cancel, closes without reading or applying the controls.
  if (result != QDialog::Accepted && result != Parameters::NextResult && result != Parameters::PreviousResult)
    return true;
  // Enter can trigger OK while a field still has the focus. Moving the focus first lets that field
  // finish its entry, and its editingFinished handler run, before the values are read.
  ok->setFocus();
  readFields();
  if (parameters.Apply()) return true;
  // Apply failed, so the dialog stays open even if no line edit of the reported name is found; the
  // lookup only decides where the focus goes.
  if (auto* w = dialog->findChild<QLineEdit*>(parameters.focusControl())) {
    // Two cases: text that is not a valid value is handed to the field's own refusal, while a
    // valid value that Apply still rejected is focused and selected below, so that typing replaces
    // it.
    if (auto* field = qobject_cast<TScaledSimpleField*>(w); field && !field->isValidValue()) {
      field->refuseEntry();
      return false;
    }
    w->setFocus();
    w->selectAll();
  }
  return false;
}

// The row of Previous, Next, OK, Cancel and Help that both dialogs end
// with; Next and Previous close with their own results (101, 102).
constexpr int NextResult = 101, PreviousResult = 102;
// The buttons close with the constants above, while applyBeforeClosing compares against those of
// the parameter class. If they differed, Next or Previous would count as some other result and
// close without applying.
static_assert(NextResult == MovementParameters::NextResult && NextResult == LaneGroupParameters::NextResult);
static_assert(PreviousResult == MovementParameters::PreviousResult &&
              PreviousResult == LaneGroupParameters::PreviousResult);
struct StepButtons {
  QPushButton *Previous, *Next, *OK, *Cancel, *Help;
};
// Builds the shared button row and returns the pointers so that each dialog can keep them in its
// own members. The names argument completes the object names: "LaneGroup" gives
// GetPreviousLaneGroup and GetNextLaneGroup. The item argument is used only in the tooltips.
StepButtons addStepButtons(QDialog* dialog, QVBoxLayout* top, const char* item, const char* names, bool hints,
                           int helpContext) {
  auto* row = new QHBoxLayout;
  StepButtons b{};
  b.Previous = button("Previous", qPrintable(QStringLiteral("GetPrevious%1").arg(QLatin1String(names))));
  b.Next = button("Next", qPrintable(QStringLiteral("GetNext%1").arg(QLatin1String(names))));
  if (hints) {
    b.Previous->setToolTip(QStringLiteral("Accept Changes and Go to Previous %1").arg(QLatin1String(item)));
    b.Next->setToolTip(QStringLiteral("Accept Changes and Go to Next %1").arg(QLatin1String(item)));
  }
  b.OK = button("OK", "OKBtn");
  b.OK->setDefault(true);
  b.Cancel = button("Cancel", "CancelBtn");
  b.Help = button("&Help", "HelpBtn");
  row->addWidget(b.Previous);
  row->addWidget(b.Next);
  row->addStretch(1);
  for (QPushButton* x : {b.OK, b.Cancel, b.Help}) row->addWidget(x);
  top->addLayout(row);
  // The dialog is held at its layout's size hint, so the user cannot resize it, and it shrinks to
  // fit when rows or groups are hidden.
  top->setSizeConstraint(QLayout::SetFixedSize);
  // accept and reject both end in the virtual done, as do the direct calls below, so the dialogs'
  // overrides see all four closing buttons. Help is the only one that leaves the dialog open.
  QObject::connect(b.OK, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(b.Cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(b.Next, &QPushButton::clicked, dialog, [dialog] { dialog->done(NextResult); });
  QObject::connect(b.Previous, &QPushButton::clicked, dialog,
                   [dialog] { dialog->done(PreviousResult); });
  QObject::connect(b.Help, &QPushButton::clicked, dialog, [helpContext] { helpViewer().showContext(helpContext); });
  return b;
}

}  // namespace

// ---- Phase & Movement Parameters ----

TMovementParametersForm::TMovementParametersForm(MovementParameters& parameters, QWidget* parent)
    : QDialog(parent), parameters_(parameters) {
  setObjectName(QStringLiteral("MovementParametersForm"));
  const bool hints = DesktopPrefs.ShowHints != 0;
  const MovementView& v = parameters.view();
  setWindowTitle(v.Caption);

  struct Row {
    const char* caption;
    const char* hint;
    SimpleFieldType type;
  };
  // The entries must follow the MI item numbers, because Fields, Labels and Include are filled by
  // position here and later looked up by those constants. This is not the screen order: All Red is
  // listed before Yellow, but the layout below puts Yellow first. A null hint means no tooltip.
  const Row rows[MovementItemCount] = {
      {"&Phase Number", nullptr, SimpleFieldType::sftWord},
      {"&Minimum Split (seconds)", nullptr, SimpleFieldType::sftDouble},
      {"All &Red", nullptr, SimpleFieldType::sftDouble},
      {"&Yellow", nullptr, SimpleFieldType::sftDouble},
      {"&FDW", "Flashing Don't Walk Time", SimpleFieldType::sftDouble},
      {"&Walk", "Walk Time", SimpleFieldType::sftDouble},
      {"&Start Up", "Start Up Lost Time", SimpleFieldType::sftDouble},
      {"&Clearance", "Clearance Lost Time", SimpleFieldType::sftDouble},
  };
  // Runs parallel to rows, so an item added or moved in one array must be added or moved in the
  // other.
  const char* const names[MovementItemCount] = {"PhaseNumber", "MinimumSplit", "AllRed", "Yellow",
                                                "FlashingDontWalk", "Walk", "StartUpLostTime", "ClearanceLostTime"};
  for (int i = 0; i < MovementItemCount; ++i) {
    Fields[size_t(i)] = numberField(names[i], rows[i].type);
    if (hints && rows[i].hint) Fields[size_t(i)]->setToolTip(QLatin1String(rows[i].hint));
    Labels[size_t(i)] = new QLabel(QLatin1String(rows[i].caption));
    // The buddy makes the underlined letter of the caption move the focus to the field.
    Labels[size_t(i)]->setBuddy(Fields[size_t(i)]);
    Include[size_t(i)] = includeBox(hints);
  }
  // Places one item as caption, value and include box in columns 0 to 2. Column 3 stays free for
  // the start up lost time button.
  auto addRow = [this](QGridLayout* g, int item, int row) {
    g->addWidget(Labels[size_t(item)], row, 0);
    g->addWidget(Fields[size_t(item)], row, 1);
    g->addWidget(Include[size_t(item)], row, 2);
  };

  auto* top = new QVBoxLayout(this);
  auto* head = new QGridLayout;
  addRow(head, MIPhaseNumber, 0);
  addRow(head, MIMinimumSplit, 1);
  top->addLayout(head);
  auto* clearance = new QGroupBox(QStringLiteral("Clearance Times (seconds)"));
  auto* cg = new QGridLayout(clearance);
  addRow(cg, MIYellow, 0);
  addRow(cg, MIAllRed, 1);
  addRow(cg, MIFlashingDontWalk, 2);
  addRow(cg, MIWalk, 3);
  top->addWidget(clearance);
  // The group is kept in a member because it is hidden as a whole for a pedestrian movement.
  LostTimes = new QGroupBox(QStringLiteral("Lost Times (seconds)"));
  LostTimes->setObjectName(QStringLiteral("LostTimes"));
  auto* lg = new QGridLayout(LostTimes);
  addRow(lg, MIStartUpLostTime, 0);
  addRow(lg, MIClearanceLostTime, 1);
  StartUpLostTimeBtn = button("...", "StartUpLostTimeBtn");
  StartUpLostTimeBtn->setMaximumWidth(32);
  if (hints) StartUpLostTimeBtn->setToolTip(QStringLiteral("Calculate start up lost time from Trip Logs"));
  lg->addWidget(StartUpLostTimeBtn, 0, 3);
  // The typed values are read first because showFields afterwards rewrites every control from the
  // fields; without the read, entries not yet stored would be lost.
  connect(StartUpLostTimeBtn, &QPushButton::clicked, this, [this] {
    readFields();
    parameters_.StartUpLostTimeBtnClick();
    showFields();
  });
  top->addWidget(LostTimes);

  auto* scope = new QGridLayout;
  // The position of each text is its meaning: readFields stores the combo box index, so "checked
  // items" is stored as 1. Reordering or inserting texts changes what the stored numbers select.
  // The same holds for the four combo boxes below.
  ApplyItemsComboBox = scopeCombo("ApplyItemsComboBox", {QStringLiteral("all items"), QStringLiteral("checked items")});
  ApplyMovementComboBox = scopeCombo("ApplyMovementComboBox",
                                     {QStringLiteral("this movement"), QStringLiteral("all movements"),
                                      QStringLiteral("all movements with this phase number")});
  ApplyApproachComboBox =
      scopeCombo("ApplyApproachComboBox", {QStringLiteral("this approach"), QStringLiteral("all approaches")});
  ApplyIntersectionComboBox = scopeCombo("ApplyIntersectionComboBox",
                                         {QStringLiteral("this intersection"), QStringLiteral("all intersections")});
  ApplyArteryComboBox = scopeCombo("ApplyArteryComboBox", {QStringLiteral("this artery"), QStringLiteral("all arteries")});
  const char* const scopeCaptions[5] = {"&Apply", "&to", "&on", "o&f", "a&long"};
  QComboBox* const combos[5] = {ApplyItemsComboBox, ApplyMovementComboBox, ApplyApproachComboBox,
                                ApplyIntersectionComboBox, ApplyArteryComboBox};
  for (int i = 0; i < 5; ++i) {
    auto* label = new QLabel(QLatin1String(scopeCaptions[i]));
    label->setBuddy(combos[i]);
    scope->addWidget(label, i, 0);
    scope->addWidget(combos[i], i, 1);
    // currentIndexChanged also fires when code sets the index, hence the guard. Without it,
    // suppose showFields moves the first box from 0 to 1 while the movement field holds 2 and its
    // box still shows 0: readFields would store that 0 over the 2 before it was ever shown. Only
    // the enabled states are refreshed, so text in the number fields is left alone.
    connect(combos[i], &QComboBox::currentIndexChanged, this, [this] {
      if (showing_) return;
      readFields();
      parameters_.UpdateEnablings();
      showEnablings();
    });
  }
  // This box has no handler here; its state reaches the fields with the next readFields, at the
  // latest when OK, Next or Previous applies.
  ApplyOnlyLikeParameters = new QCheckBox(QStringLiteral("Apply only where initial &values are equal"));
  ApplyOnlyLikeParameters->setObjectName(QStringLiteral("ApplyOnlyLikeParameters"));
  scope->addWidget(ApplyOnlyLikeParameters, 5, 0, 1, 2);
  top->addLayout(scope);

  const StepButtons steps = addStepButtons(this, top, "Movement", "Movement", hints, MovementParameters::HelpContext);
  GetPreviousMovement = steps.Previous;
  GetNextMovement = steps.Next;
  OKBtn = steps.OK;
  CancelBtn = steps.Cancel;
  HelpBtn = steps.Help;
  // clicked is raised by the user and not by setChecked, so this handler needs no showing_ check.
  for (QCheckBox* b : Include) connect(b, &QCheckBox::clicked, this, [this] { readFields(); });

  // The pedestrian movement has no yellow of its own and no lost times.
  for (QWidget* w : {static_cast<QWidget*>(Fields[MIYellow]), static_cast<QWidget*>(Labels[MIYellow]),
                     static_cast<QWidget*>(Include[MIYellow]), static_cast<QWidget*>(LostTimes)})
    w->setVisible(!v.Pedestrian);
  // The fields are filled after the controls exist and are connected; showing_ keeps the combo box
  // signals raised by this from writing back.
  showFields();
  formPlacements().restore(QLatin1String(PlacementName), this);
}

TMovementParametersForm::~TMovementParametersForm() = default;

// Copies the fields into the controls, overwriting whatever they hold, so entries worth keeping
// must have been read before. The flag stays set until the enabled states are done too.
void TMovementParametersForm::showFields() {
  showing_ = true;
  const MovementFields& f = parameters_.fields();
  for (int i = 0; i < MovementItemCount; ++i) {
    ShowScaledValue(Fields[size_t(i)], f.field(i));
    Include[size_t(i)]->setChecked(f.Include[size_t(i)]);
  }
  ApplyItemsComboBox->setCurrentIndex(f.ApplyItems);
  ApplyMovementComboBox->setCurrentIndex(f.ApplyMovement);
  ApplyApproachComboBox->setCurrentIndex(f.ApplyApproach);
  ApplyIntersectionComboBox->setCurrentIndex(f.ApplyIntersection);
  ApplyArteryComboBox->setCurrentIndex(f.ApplyArtery);
  ApplyOnlyLikeParameters->setChecked(f.ApplyOnlyLike);
  showEnablings();
  showing_ = false;
}

// Writes straight into the parameter object's fields, without applying them to the model; that is
// left to Apply. The combo box indexes are stored as they are.
void TMovementParametersForm::readFields() {
  MovementFields& f = parameters_.fields();
  for (int i = 0; i < MovementItemCount; ++i) {
    ReadScaledValue(Fields[size_t(i)], f.field(i));
    f.Include[size_t(i)] = Include[size_t(i)]->isChecked();
  }
  f.ApplyItems = ApplyItemsComboBox->currentIndex();
  f.ApplyMovement = ApplyMovementComboBox->currentIndex();
  f.ApplyApproach = ApplyApproachComboBox->currentIndex();
  f.ApplyIntersection = ApplyIntersectionComboBox->currentIndex();
  f.ApplyArtery = ApplyArteryComboBox->currentIndex();
  f.ApplyOnlyLike = ApplyOnlyLikeParameters->isChecked();
}

// Shows enabled states that the parameter object has already worked out. After a change of scope,
// UpdateEnablings must run first, or the old states are shown again.
void TMovementParametersForm::showEnablings() {
  const MovementView& v = parameters_.view();
  for (QCheckBox* b : Include) b->setEnabled(v.IncludeEnabled);
  ApplyArteryComboBox->setEnabled(v.ArteryEnabled);
  ApplyOnlyLikeParameters->setEnabled(v.ApplyOnlyLikeEnabled);
  StartUpLostTimeBtn->setEnabled(v.StartUpLostTimeEnabled);
}

// Returning without calling QDialog::done is what keeps the dialog open after a failed Apply. The
// window placement is saved on each real close, Cancel included.
void TMovementParametersForm::done(int result) {
  if (!applyBeforeClosing(this, OKBtn, result, parameters_, [this] { readFields(); })) return;
  formPlacements().save(QLatin1String(PlacementName), this);
  QDialog::done(result);
}

// ---- Lane Group Parameters ----

TSatFlowAdjustFactDlg::TSatFlowAdjustFactDlg(LaneGroupParameters& parameters, QWidget* parent)
    : QDialog(parent), parameters_(parameters) {
  setObjectName(QStringLiteral("SatFlowAdjustFactDlg"));
  const bool hints = DesktopPrefs.ShowHints != 0;
  setWindowTitle(parameters.view().Caption);

  LaneWidth = numberField("LaneWidth", SimpleFieldType::sftDouble);
  HeavyVehicles = numberField("HeavyVehicles", SimpleFieldType::sftDouble);
  Grade = numberField("Grade", SimpleFieldType::sftDouble);
  BusesStopping = numberField("BusesStopping", SimpleFieldType::sftDouble);
  HighestLaneVolume = numberField("HighestLaneVolume", SimpleFieldType::sftWord);
  ParkingManeuvers = numberField("ParkingManeuvers", SimpleFieldType::sftDouble);
  PeakHourFactor = numberField("PeakHourFactor", SimpleFieldType::sftDouble);
  ConflictingPeds = numberField("ConflictingPeds", SimpleFieldType::sftWord);
  VolumeMultiplier = numberField("VolumeMultiplier", SimpleFieldType::sftDouble);
  UseDefaultLaneUtilization = new QCheckBox(QStringLiteral("Use Default Lane Utilization"));
  UseDefaultLaneUtilization->setObjectName(QStringLiteral("UseDefaultLaneUtilization"));
  CentralBusinessDistrict = new QCheckBox(QStringLiteral("Central Business District Area Type"));
  CentralBusinessDistrict->setObjectName(QStringLiteral("CentralBusinessDistrict"));
  HasParkingLane = new QCheckBox(QStringLiteral("Has On-Street Parking"));
  HasParkingLane->setObjectName(QStringLiteral("HasParkingLane"));
  // Include is indexed by the LGI constants and Factors by the LGF ones. The two numberings are
  // separate, which is why the row helpers below take both.
  for (size_t i = 0; i < Include.size(); ++i) Include[i] = includeBox(hints);
  for (size_t i = 0; i < Factors.size(); ++i) {
    Factors[i] = new QLabel;
    Factors[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  // Created empty because the unit depends on the parameter object's view; showView fills it in.
  LaneWidthUnit = new QLabel;

  auto* top = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Adj. Factor")), 0, 3);
  int row = 1;
  // Columns are caption, value, unit, factor and include box. An index of -1, or a null unit,
  // leaves that cell empty: Conflicting Peds passes -1 as its factor and so has nothing in column
  // 3. The row counter is captured by reference and starts at 1, below the heading, so the order
  // of the calls is the order on screen.
  auto addField = [&](const char* caption, QWidget* field, QWidget* unit, int include, int factor) {
    auto* label = new QLabel(QLatin1String(caption));
    label->setBuddy(field);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    if (unit) grid->addWidget(unit, row, 2);
    if (factor >= 0) grid->addWidget(Factors[size_t(factor)], row, 3);
    if (include >= 0) grid->addWidget(Include[size_t(include)], row, 4);
    ++row;
  };
  // The box spans columns 0 to 2, so its factor and include box line up with those of the number
  // fields.
  auto addBox = [&](QCheckBox* box, int include, int factor) {
    grid->addWidget(box, row, 0, 1, 3);
    if (factor >= 0) grid->addWidget(Factors[size_t(factor)], row, 3);
    if (include >= 0) grid->addWidget(Include[size_t(include)], row, 4);
    ++row;
  };
  addField("Average Lane Width", LaneWidth, LaneWidthUnit, LGILaneWidth, LGFLaneWidth);
  addField("Heavy Vehicles", HeavyVehicles, new QLabel(QStringLiteral("%")), LGIHeavyVehicles, LGFHeavyVehicles);
  addField("Grade", Grade, new QLabel(QStringLiteral("%")), LGIGrade, LGFGrade);
  addField("Buses Stopping", BusesStopping, new QLabel(QStringLiteral("/hour")), LGIBusesStopping, LGFBuses);
  addField("Highest Lane Volume", HighestLaneVolume, new QLabel(QStringLiteral("veh/h")), LGILaneUtilization,
           LGFLaneUtilization);
  // The lane utilization factor and include box are on the Highest Lane Volume row, so this row
  // has neither. Parking Maneuvers likewise leaves them to the Has On-Street Parking row.
  addBox(UseDefaultLaneUtilization, -1, -1);
  addBox(CentralBusinessDistrict, LGIAreaType, LGFAreaType);
  addBox(HasParkingLane, LGIParking, LGFParking);
  addField("Parking Maneuvers", ParkingManeuvers, new QLabel(QStringLiteral("/hour")), -1, -1);
  addField("Peak Hour Factor", PeakHourFactor, nullptr, LGIPeakHourFactor, LGFPeakHour);
  addField("Conflicting Peds", ConflictingPeds, new QLabel(QStringLiteral("/hour")), LGIConflictingPeds, -1);
  addField("Volume Multiplier", VolumeMultiplier, nullptr, LGIVolumeMultiplier, -1);
  top->addLayout(grid);

  // Makes a group of two choices. Its index, 0 or 1, is what readFields stores, so the order of
  // the two texts matters.
  auto radio = [](const char* caption, const char* name, const char* a, const char* b) {
    auto* g = new TRadioGroup(QLatin1String(caption), {QLatin1String(a), QLatin1String(b)});
    g->setObjectName(QLatin1String(name));
    return g;
  };
  ApplyItemsRadioGroup = radio("Apply", "ApplyItemsRadioGroup", "all items", "checked items");
  ApplyLaneGroupRadioGroup = radio("to", "ApplyLaneGroupRadioGroup", "this lane group", "all lane groups");
  ApplyApproachRadioGroup = radio("on", "ApplyApproachRadioGroup", "this approach", "all approaches");
  ApplyIntersectionRadioGroup =
      radio("of", "ApplyIntersectionRadioGroup", "this intersection", "all intersections");
  ApplyArteryRadioGroup = radio("along", "ApplyArteryRadioGroup", "this artery", "all arteries");
  auto* scope = new QHBoxLayout;
  for (TRadioGroup* g : {ApplyItemsRadioGroup, ApplyLaneGroupRadioGroup, ApplyApproachRadioGroup,
                         ApplyIntersectionRadioGroup, ApplyArteryRadioGroup}) {
    scope->addWidget(g);
    // A scope choice changes what Apply will reach, so the enabled states are updated, but the
    // adjustment factors are not recomputed.
    connect(g, &TRadioGroup::itemClicked, this, [this] {
      if (showing_) return;
      readFields();
      parameters_.UpdateEnablings();
      showView();
    });
  }
  top->addLayout(scope);
  ApplyOnlyLikeParameters = new QCheckBox(QStringLiteral("Apply only where initial values are equal"));
  ApplyOnlyLikeParameters->setObjectName(QStringLiteral("ApplyOnlyLikeParameters"));
  top->addWidget(ApplyOnlyLikeParameters);

  const StepButtons steps =
      addStepButtons(this, top, "LaneGroup", "LaneGroup", hints, LaneGroupParameters::HelpContext);
  GetPreviousLaneGroup = steps.Previous;
  GetNextLaneGroup = steps.Next;
  OKBtn = steps.OK;
  CancelBtn = steps.Cancel;
  HelpBtn = steps.Help;
  // editingFinished comes with Enter or when the focus leaves, not with each keystroke, so the
  // factors are not recomputed from half-typed numbers.
  for (TScaledSimpleField* f : {LaneWidth, HeavyVehicles, Grade, BusesStopping, HighestLaneVolume, ParkingManeuvers,
                                PeakHourFactor, ConflictingPeds, VolumeMultiplier})
    connect(f, &QLineEdit::editingFinished, this, [this] { parameterChanged(); });
  for (QCheckBox* b : {UseDefaultLaneUtilization, CentralBusinessDistrict, HasParkingLane, ApplyOnlyLikeParameters})
    connect(b, &QCheckBox::clicked, this, [this] { parameterChanged(); });
  // An include tick is only stored; neither the factors nor the enabled states are refreshed for
  // it.
  for (QCheckBox* b : Include) connect(b, &QCheckBox::clicked, this, [this] { readFields(); });
  showFields();
  formPlacements().restore(QLatin1String(PlacementName), this);
}

TSatFlowAdjustFactDlg::~TSatFlowAdjustFactDlg() = default;

// Fills the inputs from the fields and then the derived texts through showView, all under
// showing_, so that handlers triggered meanwhile return before reading half-filled controls.
void TSatFlowAdjustFactDlg::showFields() {
  showing_ = true;
  const LaneGroupFields& f = parameters_.fields();
  ShowScaledValue(LaneWidth, f.LaneWidth);
  ShowScaledValue(HeavyVehicles, f.HeavyVehicles);
  ShowScaledValue(Grade, f.Grade);
  ShowScaledValue(BusesStopping, f.BusesStopping);
  ShowScaledValue(HighestLaneVolume, f.HighestLaneVolume);
  ShowScaledValue(ParkingManeuvers, f.ParkingManeuvers);
  ShowScaledValue(PeakHourFactor, f.PeakHourFactor);
  ShowScaledValue(ConflictingPeds, f.ConflictingPeds);
  ShowScaledValue(VolumeMultiplier, f.VolumeMultiplier);
  UseDefaultLaneUtilization->setChecked(f.UseDefaultLaneUtilization);
  CentralBusinessDistrict->setChecked(f.CentralBusinessDistrict);
  HasParkingLane->setChecked(f.HasParking);
  for (size_t i = 0; i < Include.size(); ++i) Include[i]->setChecked(f.Include[i]);
  ApplyItemsRadioGroup->setItemIndex(f.ApplyItems);
  ApplyLaneGroupRadioGroup->setItemIndex(f.ApplyLaneGroup);
  ApplyApproachRadioGroup->setItemIndex(f.ApplyApproach);
  ApplyIntersectionRadioGroup->setItemIndex(f.ApplyIntersection);
  ApplyArteryRadioGroup->setItemIndex(f.ApplyArtery);
  ApplyOnlyLikeParameters->setChecked(f.ApplyOnlyLike);
  showView();
  showing_ = false;
}

void TSatFlowAdjustFactDlg::readFields() {
  LaneGroupFields& f = parameters_.fields();
  ReadScaledValue(LaneWidth, f.LaneWidth);
  ReadScaledValue(HeavyVehicles, f.HeavyVehicles);
  ReadScaledValue(Grade, f.Grade);
  ReadScaledValue(BusesStopping, f.BusesStopping);
  ReadScaledValue(HighestLaneVolume, f.HighestLaneVolume);
  ReadScaledValue(ParkingManeuvers, f.ParkingManeuvers);
  ReadScaledValue(PeakHourFactor, f.PeakHourFactor);
  ReadScaledValue(ConflictingPeds, f.ConflictingPeds);
  ReadScaledValue(VolumeMultiplier, f.VolumeMultiplier);
  f.UseDefaultLaneUtilization = UseDefaultLaneUtilization->isChecked();
  f.CentralBusinessDistrict = CentralBusinessDistrict->isChecked();
  f.HasParking = HasParkingLane->isChecked();
  for (size_t i = 0; i < Include.size(); ++i) f.Include[i] = Include[i]->isChecked();
  // A radio group with nothing selected reports a negative index. The field then keeps its value:
  // with a stored 1 and no selection, 1 stays instead of an invalid index.
  auto item = [](const TRadioGroup* g, int fallback) { return g->itemIndex() >= 0 ? g->itemIndex() : fallback; };
  f.ApplyItems = item(ApplyItemsRadioGroup, f.ApplyItems);
  f.ApplyLaneGroup = item(ApplyLaneGroupRadioGroup, f.ApplyLaneGroup);
  f.ApplyApproach = item(ApplyApproachRadioGroup, f.ApplyApproach);
  f.ApplyIntersection = item(ApplyIntersectionRadioGroup, f.ApplyIntersection);
  f.ApplyArtery = item(ApplyArteryRadioGroup, f.ApplyArtery);
  f.ApplyOnlyLike = ApplyOnlyLikeParameters->isChecked();
}

// Refreshes only what the parameter object derives: the unit, the factor texts and the enabled
// states. The input values are not touched, so it can run after each edit without disturbing them.
void TSatFlowAdjustFactDlg::showView() {
  const LaneGroupView& v = parameters_.view();
  LaneWidthUnit->setText(v.LaneWidthUnit);
  for (size_t i = 0; i < Factors.size(); ++i) Factors[i]->setText(v.Factors[i]);
  for (QCheckBox* b : Include) b->setEnabled(v.IncludeEnabled);
  HighestLaneVolume->setEnabled(v.HighestLaneVolumeEnabled);
  ParkingManeuvers->setEnabled(v.ParkingManeuversEnabled);
  ApplyArteryRadioGroup->setEnabled(v.ArteryEnabled);
  ApplyOnlyLikeParameters->setEnabled(v.ApplyOnlyLikeEnabled);
}

// The order matters: the factors and enabled states are worked out from the fields, so the
// controls must be read first, and showView must come last to display the new results. Called
// while the controls are being filled, it does nothing.
void TSatFlowAdjustFactDlg::parameterChanged() {
  if (showing_) return;
  readFields();
  parameters_.RecomputeFactors();
  parameters_.UpdateEnablings();
  showView();
}

// Moving the focus to OK inside applyBeforeClosing can run parameterChanged for the field being
// edited; the values are then read once more before Apply. If Apply fails, neither the placement
// is saved nor the dialog closed.
void TSatFlowAdjustFactDlg::done(int result) {
  if (!applyBeforeClosing(this, OKBtn, result, parameters_, [this] { readFields(); })) return;
  formPlacements().save(QLatin1String(PlacementName), this);
  QDialog::done(result);
}

}  // namespace wl
