/*
 * Builds and reads the dialogs around the arterial offset optimiser. The main dialog copies the
 * stored options into its controls when constructed and turns the controls back into an options
 * record on request; the optimisation runs from that record once the dialog has been accepted.
 * When cycle lengths are scanned, a chooser object shows the scores in a modal list and hands back
 * the index of the picked line. A third window tabulates minimum cycle lengths per intersection.
 * Both lists keep raw numbers in the items' user data, so sorting and selection do not depend on
 * the rounded text.
 */
#include "diagram/ui/optimizeform.h"

#include "model/capacity.h"
#include "model/intersection.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/rings.h"
#include "platform/services.h"
#include "controls/ui/customcontrols.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace wl {

namespace {

// An entry field of whole or two-decimal numbers between low and high,
// named caption in the message that refuses anything else.
TScaledSimpleField* entryField(const char* name, const QString& caption, SimpleFieldType type, int decimals,
                               double low, double high) {
  // Made without a parent: the layout it is later added to hands it to the dialog or group box,
  // which then deletes it.
  auto* f = new TScaledSimpleField(type);
  f->setObjectName(QLatin1String(name));
  f->setCaption(caption);
  f->setDecimals(decimals);
  f->setRange(low, high);
  f->setAlignment(Qt::AlignRight);
  return f;
}

// Reads a field through the getter that matches its kind, integer or floating point, and widens
// the result to double. Text the field cannot take yields the fallback, so callers get a usable
// number even while an entry is half typed.
double fieldValue(const TScaledSimpleField* field, double fallback) {
  if (!field->isValidValue()) return fallback;
  return isIntegerKind(field->dataType()) ? double(field->GetUnscaledInteger()) : field->GetUnscaledFloat();
}

// "###0.# s": at most one decimal, none when it is 0.
QString secondsText(double x) {
  // Rounding comes before the test for a whole number, so 59.96 becomes 60 and shows as "60 s"
  // rather than "60.0 s", while 12.34 shows as "12.3 s".
  const double v = std::round(x * 10) / 10;
  return (v == std::trunc(v) ? QLocale().toString(v, 'f', 0) : QLocale().toString(v, 'f', 1)) +
         QStringLiteral(" s");
}

// Names a travel direction of the artery from its orientation. The dialog uses index 0 for its
// right-bound label and 1 for its left-bound one.
QString directionBound(const TDiagramForm& diagram, int d) {
  return QStringLiteral("%1bound").arg(
      QLatin1String(OrientationNames[ApproachDirectionName(diagram.ArterialParms().Orientation, d)]));
}

// A read-only report list of whole rows, sorted by the form's comparison.
TListViewEx* reportList(const char* name, const QStringList& headers,
                        std::function<int(QTreeWidgetItem*, QTreeWidgetItem*)> compare) {
  // The caller has to put the list into a dialog's layout, which gives it an owner. The comparison
  // may capture that dialog, since the list is destroyed along with it.
  auto* list = new TListViewEx;
  list->setObjectName(QLatin1String(name));
  list->setHeaderLabels(headers);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->onCompare = std::move(compare);
  return list;
}

// The only button of a list window, at the right below it.
QPushButton* addOKRow(QDialog* dialog, QVBoxLayout* top) {
  // The layout passed in must already belong to the dialog, because adding the row to it is what
  // makes the button a child of the dialog.
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("OKBtn"));
  ok->setDefault(true);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ok);
  top->addLayout(row);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  return ok;
}

// The preference is read when the control is built, so changing it later does not affect a window
// that is already open.
void hint(QWidget* w, const char* text) {
  if (DesktopPrefs.ShowHints) w->setToolTip(QLatin1String(text));
}

}  // namespace

// ---- The optimiser dialog --------------------------------------------------------

TOptimizeForm::TOptimizeForm(QWidget* owner, TDiagramForm& diagram) : QDialog(owner), diagram_(diagram) {
  setObjectName(QStringLiteral("OptimizeForm"));
  setWindowTitle(QStringLiteral("Optimize Arterial Offsets"));
  const OptimizeOptions stored = StoredOptimizeOptions(diagram_);
  std::vector<IntersectionLink*> nodes;
  // Flattens the linked list into a vector in artery order. The combo box, the link list and the
  // stored joined-link flags all use positions from this order, so it must stay the same for the
  // three of them.
  for (IntersectionLink* n = diagram_.FFirstIntersection; n; n = n->Next) nodes.push_back(n);
  count_ = int(nodes.size());
  minimumCycle_ = NetworkMinimumCycleLength(false);

  auto* top = new QVBoxLayout(this);
  Heading = new QLabel(
      QStringLiteral("Optimize the arterial offsets using the \"Half-cycle Multiples\" method to maximize bandwidth"));
  Heading->setWordWrap(true);
  top->addWidget(Heading);

  auto* grid = new QGridLayout;
  StableIntersection = new QComboBox;
  StableIntersection->setObjectName(QStringLiteral("StableIntersection"));
  for (IntersectionLink* n : nodes) StableIntersection->addItem(IntersectionDisplayName(n->Parameters()));
  auto* stableLabel = new QLabel(QStringLiteral("&Stable Intersection:"));
  // The buddy makes the label's Alt shortcut move the focus to the combo box, which has no caption
  // of its own.
  stableLabel->setBuddy(StableIntersection);
  grid->addWidget(stableLabel, 0, 0);
  grid->addWidget(StableIntersection, 0, 1, 1, 3);

  WeightLabel = new QLabel(QStringLiteral("Direction Weights (%):"));
  RightBoundLabel = new QLabel(directionBound(diagram_, 0));
  LeftBoundLabel = new QLabel(directionBound(diagram_, 1));
  // w is a share: each direction's percent is 100 minus the other's.
  ForwardWeightPercent = entryField("ForwardWeightPercent", RightBoundLabel->text() + QStringLiteral(" weight (%)"),
                                    SimpleFieldType::sftDouble, 2, 0, 100);
  ReverseWeightPercent = entryField("ReverseWeightPercent", LeftBoundLabel->text() + QStringLiteral(" weight (%)"),
                                    SimpleFieldType::sftDouble, 2, 0, 100);
  for (QLineEdit* e : {ForwardWeightPercent, ReverseWeightPercent}) e->setMaximumWidth(70);
  grid->addWidget(WeightLabel, 1, 0);
  grid->addWidget(RightBoundLabel, 1, 1);
  grid->addWidget(ForwardWeightPercent, 1, 2);
  grid->addWidget(LeftBoundLabel, 2, 1);
  grid->addWidget(ReverseWeightPercent, 2, 2);
  OptimizePhaseSequences = new QCheckBox(QStringLiteral("Optimize &Phase Sequences"));
  OptimizePhaseSequences->setObjectName(QStringLiteral("OptimizePhaseSequences"));
  grid->addWidget(OptimizePhaseSequences, 3, 0, 1, 4);
  top->addLayout(grid);

  OptimizeCycleLength = new TCheckGroupBox;
  OptimizeCycleLength->setObjectName(QStringLiteral("OptimizeCycleLength"));
  OptimizeCycleLength->setCaption(QStringLiteral("Find Optimal &Cycle Length in Range"));
  auto* cycleRow = new QHBoxLayout(OptimizeCycleLength);
  // Both limits are floating-point fields shown without decimals, so they are whole seconds to the
  // user but are read back through the float getter.
  LowCycleLength = entryField("LowCycleLength", QStringLiteral("Lowest cycle length (seconds)"),
                              SimpleFieldType::sftDouble, 0, 1, 10000);
  HighCycleLength = entryField("HighCycleLength", QStringLiteral("Highest cycle length (seconds)"),
                               SimpleFieldType::sftDouble, 0, 1, 10000);
  for (QLineEdit* e : {LowCycleLength, HighCycleLength}) e->setMaximumWidth(60);
  cycleRow->addWidget(new QLabel(QStringLiteral("From")));
  cycleRow->addWidget(LowCycleLength);
  cycleRow->addWidget(new QLabel(QStringLiteral("to")));
  cycleRow->addWidget(HighCycleLength);
  cycleRow->addWidget(new QLabel(QStringLiteral("seconds")));
  ViewCycleLengthConstraintsBtn = new QPushButton(QStringLiteral("&View Constraints..."));
  ViewCycleLengthConstraintsBtn->setObjectName(QStringLiteral("ViewCycleLengthConstraintsBtn"));
  // Push buttons in a dialog are auto-default and would take the Enter key over from OK while they
  // have the focus. Turning that off keeps OK as the button Enter presses.
  ViewCycleLengthConstraintsBtn->setAutoDefault(false);
  hint(ViewCycleLengthConstraintsBtn,
       "View the minimum cycle lengths at each intersections due to clearance times and minimum splits");
  cycleRow->addWidget(ViewCycleLengthConstraintsBtn);
  top->addWidget(OptimizeCycleLength);

  auto* range = new QGroupBox(QStringLiteral("Optimization Range"));
  range->setObjectName(QStringLiteral("OptimizationRange"));
  auto* rangeGrid = new QGridLayout(range);
  // The three buttons end up as children of the same group box, and Qt makes sibling radio buttons
  // exclusive. Reading the range back relies on this: if neither section button is checked, the
  // whole artery is meant.
  OptimizeEntireArtery = new QRadioButton(QStringLiteral("&Entire Artery"));
  OptimizeInFixedSizeSections = new QRadioButton(QStringLiteral("In &Fixed-Size Sections of"));
  OptimizeInPrefixedSections = new QRadioButton(QStringLiteral("In Sections &Joined by the Checked Links:"));
  OptimizeEntireArtery->setObjectName(QStringLiteral("OptimizeEntireArtery"));
  OptimizeInFixedSizeSections->setObjectName(QStringLiteral("OptimizeInFixedSizeSections"));
  OptimizeInPrefixedSections->setObjectName(QStringLiteral("OptimizeInPrefixedSections"));
  // A section is at least two signals: one alone has no link to fit.
  SignalsPerGroup = entryField("SignalsPerGroup", QStringLiteral("Signals per fixed-size section"),
                               SimpleFieldType::sftInteger, 0, 2, 65535);
  SignalsPerGroup->setMaximumWidth(50);
  SectionBoundaryList = new QListWidget;
  SectionBoundaryList->setObjectName(QStringLiteral("SectionBoundaryList"));
  SectionBoundaryList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  rangeGrid->addWidget(OptimizeEntireArtery, 0, 0, 1, 3);
  rangeGrid->addWidget(OptimizeInFixedSizeSections, 1, 0);
  rangeGrid->addWidget(SignalsPerGroup, 1, 1);
  rangeGrid->addWidget(new QLabel(QStringLiteral("signals")), 1, 2);
  rangeGrid->addWidget(OptimizeInPrefixedSections, 2, 0, 1, 3);
  rangeGrid->addWidget(SectionBoundaryList, 3, 0, 1, 3);
  top->addWidget(range);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OKBtn = new QPushButton(QStringLiteral("OK"));
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"));
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  HelpBtn = new QPushButton(QStringLiteral("&Help"));
  HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
  for (QPushButton* b : {OKBtn, CancelBtn, HelpBtn}) {
    if (b != OKBtn) b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  top->addLayout(buttons);

  // Fill from the stored settings.
  OptimizePhaseSequences->setChecked(stored.OptimizePhaseSequences);
  // The stored weight is a fraction and the fields show percent: 0.6 fills in 60 forward and 40
  // reverse. The stored settings are filled in before the signals are connected, so none of the
  // handlers below run meanwhile.
  ForwardWeightPercent->SetUnscaledFloat(stored.ForwardWeight * 100);
  ReverseWeightPercent->SetUnscaledFloat(100 - stored.ForwardWeight * 100);
  OptimizeCycleLength->setChecked(stored.FindCycleLength);
  LowCycleLength->SetUnscaledFloat(stored.LowCycle);
  HighCycleLength->SetUnscaledFloat(stored.HighCycle);
  SignalsPerGroup->SetUnscaledInteger(stored.SignalsPerSection);
  (stored.RangeMode == ORFixedSections      ? OptimizeInFixedSizeSections
   : stored.RangeMode == ORSelectedSections ? OptimizeInPrefixedSections
                                            : OptimizeEntireArtery)
      ->setChecked(true);
  // Collects the widest entry text while the list is filled, to size the list afterwards.
  int widest = 0;
  const QFontMetrics metrics(SectionBoundaryList->font());
  // Entry i is the link between intersections i and i + 1, so four intersections give three
  // entries. Writing the test as i + 1 < size avoids subtracting from an unsigned size, which
  // would wrap round for an empty vector.
  for (size_t i = 0; i + 1 < nodes.size(); ++i) {
    const QString text = QStringLiteral("%1 -- %2")
                             .arg(IntersectionDisplayName(nodes[i]->Parameters()),
                                  IntersectionDisplayName(nodes[i + 1]->Parameters()));
    auto* item = new QListWidgetItem(text, SectionBoundaryList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // The stored flags may be fewer than the links, for instance after intersections were added;
    // links beyond their end start unchecked.
    item->setCheckState(i < stored.JoinedLinks.size() && stored.JoinedLinks[i] ? Qt::Checked : Qt::Unchecked);
    widest = std::max(widest, metrics.horizontalAdvance(text));
  }
  // Two letters' width and 40 pixels are added to the longest text for the check box and margins.
  // The cap of 600 keeps long names from stretching the dialog; the horizontal scroll bar reaches
  // the rest.
  SectionBoundaryList->setMinimumWidth(std::min(600, widest + metrics.horizontalAdvance(QStringLiteral("XX")) + 40));
  // The stored number counts from 1 and the combo box from 0: a stored 3 selects index 2. A stored
  // 0 would give -1, which means no selection in Qt, so it is raised to the first entry.
  StableIntersection->setCurrentIndex(std::max(0, stored.StableIntersection - 1));

  // One-way: no weights and no phase orders to choose.
  if (diagram_.ArterialParms().OneWay < 2)
    for (QWidget* w : std::initializer_list<QWidget*>{RightBoundLabel, LeftBoundLabel, WeightLabel,
                                                      ForwardWeightPercent, ReverseWeightPercent,
                                                      OptimizePhaseSequences})
      w->setEnabled(false);

  // Each weight field drives the other one, so the same handler is connected twice with the roles
  // swapped.
  connect(ForwardWeightPercent, &QLineEdit::textEdited, this,
          [this] { weightEdited(ForwardWeightPercent, ReverseWeightPercent); });
  connect(ReverseWeightPercent, &QLineEdit::textEdited, this,
          [this] { weightEdited(ReverseWeightPercent, ForwardWeightPercent); });
  for (QRadioButton* b : {OptimizeEntireArtery, OptimizeInFixedSizeSections, OptimizeInPrefixedSections})
    connect(b, &QRadioButton::toggled, this, [this] { rangeChanged(); });
  // The radio button was checked before its signal was connected, so the enabled states have to be
  // set once by hand here.
  rangeChanged();
  connect(ViewCycleLengthConstraintsBtn, &QPushButton::clicked, this, [this] { ShowCycleLengthConstraints(this); });
  // The caller optimises after OK, inside its command: a failure never
  // crosses the dialog's event loop.
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [] { helpViewer().showContext(HelpContext); });
}

TOptimizeForm::~TOptimizeForm() = default;

// The form keeps a reference to the diagram, not a copy, so the diagram must outlive the returned
// dialog.
std::unique_ptr<TOptimizeForm> TOptimizeForm::CreateForDiagram(QWidget* owner, TDiagramForm* diagram) {
  if (!diagram || !diagram->FFirstIntersection) return nullptr;
  return std::make_unique<TOptimizeForm>(owner, *diagram);
}

// Keeps the two percentages adding up to 100 while the user types: 35 in one field puts 65 in the
// other. The flag stops a nested call from writing back into the field being edited, which would
// disturb the text under the cursor.
void TOptimizeForm::weightEdited(TScaledSimpleField* edited, TScaledSimpleField* other) {
  if (updatingWeights_) return;
  updatingWeights_ = true;
  // Only a share the field can take moves the other one.
  if (edited->isValidValue()) other->SetUnscaledFloat(100 - edited->GetUnscaledFloat());
  updatingWeights_ = false;
}

void TOptimizeForm::accept() {
  // Enter can trigger OK while the cursor is still in a field. Moving the focus first lets that
  // field finish its focus-out handling before the values are checked.
  OKBtn->setFocus();
  // Returning without calling the base class leaves the dialog open for the entry to be corrected.
  if (!ValidateEntryFields(this)) return;
  QDialog::accept();
}

// Enables just the control that belongs to the chosen range. Runs for both toggles of a change,
// the button going off and the one going on; the result depends on the final states alone, so the
// repeat does no harm.
void TOptimizeForm::rangeChanged() {
  SignalsPerGroup->setEnabled(OptimizeInFixedSizeSections->isChecked());
  SectionBoundaryList->setEnabled(OptimizeInPrefixedSections->isChecked());
}

OptimizeOptions TOptimizeForm::Options() const {
  // Starts from the stored options, so whatever the dialog has no control for keeps its value, and
  // the stored numbers can stand in for invalid entries.
  OptimizeOptions o = StoredOptimizeOptions(diagram_);
  o.StableIntersection = StableIntersection->currentIndex() + 1;
  o.OptimizePhaseSequences = OptimizePhaseSequences->isChecked();
  // Only the forward field is read, since the reverse share is its complement. An entry of 62.5
  // becomes 0.625; the fallback is scaled to percent first because the division by 100 applies to
  // it as well.
  o.ForwardWeight = std::clamp(fieldValue(ForwardWeightPercent, o.ForwardWeight * 100) / 100, 0.0, 1.0);
  o.FindCycleLength = OptimizeCycleLength->isChecked();
  o.LowCycle = fieldValue(LowCycleLength, o.LowCycle);
  o.HighCycle = fieldValue(HighCycleLength, o.HighCycle);
  // The value passes through double and is clamped before the conversion to int, so the cast stays
  // within range.
  o.SignalsPerSection = int(std::clamp(fieldValue(SignalsPerGroup, o.SignalsPerSection), 0.0, 65535.0));
  o.RangeMode = OptimizeInFixedSizeSections->isChecked()  ? ORFixedSections
                : OptimizeInPrefixedSections->isChecked() ? ORSelectedSections
                                                          : ORWholeArtery;
  // Rebuilt from the list with one flag per link, so the result has the current number of links
  // even if the stored vector had another length.
  o.JoinedLinks.clear();
  for (int i = 0; i < SectionBoundaryList->count(); ++i)
    o.JoinedLinks.push_back(SectionBoundaryList->item(i)->checkState() == Qt::Checked);
  return o;
}

// The options are read from the controls at this moment, so the form must still exist when this is
// called, even if it has already been closed.
OptimizeOutcome TOptimizeForm::RunOptimization() { return TOffsetOptimizer(diagram_).RunOptimization(Options()); }

// ---- Cycle lengths -----------------------------------------------------------------

TChooseCycleLengthDlg::TChooseCycleLengthDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ChooseCycleLengthDlg"));
  setWindowTitle(QStringLiteral("Cycle Lengths"));
  auto* top = new QVBoxLayout(this);
  CycleListLabel = new QLabel(QStringLiteral("&Select Cycle Length:"));
  CycleList = reportList("CycleList", {QStringLiteral("Cycle Length"), QStringLiteral("Bandwidth")},
                         [this](QTreeWidgetItem* a, QTreeWidgetItem* b) { return CycleListCompare(a, b); });
  CycleListLabel->setBuddy(CycleList);
  top->addWidget(CycleListLabel);
  top->addWidget(CycleList);
  OKBtn = addOKRow(this, top);
  // The first click of a double click selects the line, so accepting here returns the line that
  // was double-clicked.
  connect(CycleList, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
}

// Fills one line per score from index 0 to last. Line i stands for a cycle of low + i seconds:
// with low 60, index 5 shows as 65 sec. The factor turns a raw score into the percentage shown.
void TChooseCycleLengthDlg::FillCycleList(const std::vector<double>& scores, int last, double factor, double low) {
  CycleList->clear();
  // Limits last to the scores present: five scores and a last of 10 give 4. With no scores it
  // becomes -1, and the loop adds nothing.
  last = std::min(last, int(scores.size()) - 1);
  std::vector<QTreeWidgetItem*> items;
  for (int i = 0; i <= last; ++i) {
    const double quality = scores[size_t(i)] * factor;
    auto* item = new QTreeWidgetItem(
        {QString::asprintf("%5.0f sec", low + i), QString::asprintf("%.1f %%", quality)});
    // The score index travels with the item, because its row no longer tells the index once the
    // list is sorted. The unrounded quality is kept for sorting.
    item->setData(0, Qt::UserRole, i);
    item->setData(1, Qt::UserRole, quality);
    items.push_back(item);
  }
  // Judged over the listed scores alone, so the index refers to one of the items just made.
  best_ = BestCycleIndex(std::vector<double>(scores.begin(), scores.begin() + (last + 1)));
  if (!items.empty()) items[size_t(best_)]->setText(0, items[size_t(best_)]->text(0) + QStringLiteral(" *"));
  for (QTreeWidgetItem* item : items) CycleList->addTopLevelItem(item);
  CycleList->setSortOrder(TSortOption::soAscending);
  CycleList->setSortColumn(1);
  if (items.empty()) return;
  QTreeWidgetItem* best = items[size_t(best_)];
  CycleList->setCurrentItem(best);
  best->setSelected(true);
  // Asked for after the sort settings, since sorting by bandwidth can move the line away from its
  // original position.
  const int row = CycleList->indexOfTopLevelItem(best);
  // Scrolls to a line two rows further down so that some neighbours below the best one show too.
  // Near the end the target is held to the last row: with 30 lines and the best in row 29, it is
  // 29.
  CycleList->scrollToItem(CycleList->topLevelItem(std::min(row + 2, CycleList->topLevelItemCount() - 1)));
}

int TChooseCycleLengthDlg::CycleListCompare(QTreeWidgetItem* a, QTreeWidgetItem* b) const {
  if (CycleList->sortColumn() == 0) {
    const int x = a->data(0, Qt::UserRole).toInt(), y = b->data(0, Qt::UserRole).toInt();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  const double x = a->data(1, Qt::UserRole).toDouble(), y = b->data(1, Qt::UserRole).toDouble();
  return x < y ? -1 : x > y ? 1 : 0;
}

int TChooseCycleLengthDlg::SelectedIndex() const {
  const QList<QTreeWidgetItem*> selected = CycleList->selectedItems();
  return selected.isEmpty() ? best_ : selected.front()->data(0, Qt::UserRole).toInt();
}

// The result of exec is not looked at: closing the window by Escape also returns the selected
// line. The value returned is an index into the scores, not a number of seconds.
int DialogCycleLengthChooser::ChooseCycleLength(const std::vector<double>& scores, double factor, double low) {
  TChooseCycleLengthDlg dlg(QApplication::activeWindow());
  dlg.FillCycleList(scores, int(scores.size()) - 1, factor, low);
  dlg.exec();
  return dlg.SelectedIndex();
}

// ---- Constraints -------------------------------------------------------------------

TCycleLengthForm::TCycleLengthForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CycleLengthForm"));
  setWindowTitle(QStringLiteral("Cycle Length Constraints"));
  auto* top = new QVBoxLayout(this);
  Label1 = new QLabel(QStringLiteral(
      "Min. Cycle Lengths from Clearance Times & Fixed Splits are hard constraint equal to the sum of clearance "
      "times or minimum splits, or to the sum of the fixed splits.\nMin. Cycle Length from Critical v/c Ratio is a "
      "soft constraint from the lost times and critical v/c ratio for the intersection."));
  Label1->setWordWrap(true);
  top->addWidget(Label1);
  CycleLengthListView = reportList(
      "CycleLengthListView",
      {QStringLiteral("Intersection"), QStringLiteral("From Clearance Times"), QStringLiteral("From Fixed Splits"),
       QStringLiteral("From Critical v/c Ratio"), QStringLiteral("Diagram")},
      [this](QTreeWidgetItem* a, QTreeWidgetItem* b) { return CycleLengthListViewCompare(a, b); });
  top->addWidget(CycleLengthListView);
  OKBtn = addOKRow(this, top);
  resize(720, 360);
  // Comes after the default size, so that a remembered placement takes precedence over it.
  formPlacements().restore(QLatin1String(PlacementName), this);

  const double cycle = CurrentPlan().CycleLength;
  ForEachIntersection([&](TDiagramForm* w, IntersectionLink* n) {
    const IntersectionTimingRecord* t = n->Parameters().Timing(CurrentPlanIndex());
    // An intersection without timing for the current plan gets no line.
    if (!t) return;
    double held = 0;
    // Also takes the variable held, whose value afterwards fills the fixed splits column.
    const double clearance = ComputeMinimumCycleLength(w->ArterialParms(), n->Parameters().Record, *t, cycle, held);
    const double vc = CycleLengthAtCriticalVC(w, n->Parameters(), *t, 1.0);
    // A critical v/c cycle length of 0 or less is shown as not available.
    auto* item = new QTreeWidgetItem({IntersectionDisplayName(n->Parameters()), secondsText(clearance),
                                      secondsText(held), vc > 0 ? secondsText(vc) : QStringLiteral("(n/a)"),
                                      w->Caption});
    // The raw values are stored under the same column numbers as their texts, which is where the
    // comparison looks for them. An "(n/a)" entry sorts by its raw number, so below the positive
    // ones.
    item->setData(1, Qt::UserRole, clearance);
    item->setData(2, Qt::UserRole, held);
    item->setData(3, Qt::UserRole, vc);
    CycleLengthListView->addTopLevelItem(item);
  });
  CycleLengthListView->setSortOrder(TSortOption::soAscending);
  CycleLengthListView->setSortColumn(0);
  // The three numbers first, then the intersection and the diagram.
  QHeaderView* header = CycleLengthListView->header();
  // Only the display order changes, to columns 1, 2, 3, 0, 4. The logical numbers stay as they
  // were, so the sort column and item data still use 0 for the intersection.
  header->moveSection(header->visualIndex(0), 3);
  for (int c = 0; c < 5; ++c) CycleLengthListView->resizeColumnToContents(c);
}

// Columns 1 to 3 compare as numbers, since as text "100 s" would come before "90 s". The names
// compare in the user's locale without regard to case.
int TCycleLengthForm::CycleLengthListViewCompare(QTreeWidgetItem* a, QTreeWidgetItem* b) const {
  const int c = CycleLengthListView->sortColumn();
  if (c >= 1 && c <= 3) {
    const double x = a->data(c, Qt::UserRole).toDouble(), y = b->data(c, Qt::UserRole).toDouble();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  return QString::localeAwareCompare(a->text(c).toLower(), b->text(c).toLower());
}

// In Qt OK, Escape and the window's close button all end up here, so the placement is saved
// however the window is closed.
void TCycleLengthForm::done(int result) {
  formPlacements().save(QLatin1String(PlacementName), this);
  QDialog::done(result);
}

void ShowCycleLengthConstraints(QWidget* owner) {
  // Lives on the stack: exec returns once the window is closed, and the form is destroyed with its
  // controls.
  TCycleLengthForm form(owner);
  form.exec();
}

}  // namespace wl
