/*
 * Shows one trip log's header, note and timing-plan choice in a form and writes them back on Apply
 * or OK. The constructor fills the controls from the log and connects their signals, and
 * ApplyBtnClick does the reverse: it validates, records undo, stores the fields and then tells the
 * views. Cycle start times are held in UTC and shown as local time. The rows of the cycle start
 * list and of the plan list stand for positions in NetworkTimingPlans(), so that array must keep
 * its order while the form is open.
 */
#include "gps/ui/trippropertiesform.h"

#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "model/document.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/undohooks.h"
#include "model/units.h"
#include "platform/colorref.h"
#include "platform/services.h"
#include "controls/ui/colorbox.h"
#include "controls/ui/customcontrols.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>

namespace wl {

namespace {

constexpr int TripPropertiesHelp = 227;
// Periods run from 0 to 20; a stored value outside that range is shown as entry 0.
constexpr int PeriodCount = 21;
// Dates of 1000 days or less (1902) are no start time at all.
constexpr TDateTime NoStartTime = 1000.0;
// A plan's synchronisation that close to the log's own start is that plan.
constexpr double PlanMatchDays = 0.5 / SecondsPerDay;


// A plan named "Morning" with a cycle length of 90.4 reads "Morning (90 sec)".
QString PlanText(const NetworkTimingPlanRecord& plan) {
  return QString::asprintf("%s (%.0f sec)", qPrintable(plan.Name.toQString()), double(plan.CycleLength));
}

// Relies on the trip colours standing in DiagramColors in the same order as the types, starting at
// DCTripNeither. A type out of range, such as the -1 of an empty combo box, takes the first
// colour.
uint32_t TypeColor(int type) {
  if (type < TTNeither || type > TTAtypical) type = TTNeither;
  return DiagramColors[size_t(DCTripNeither + type)];
}

// The wall-clock fields of a local date-time.
QDateTime WallClock(TDateTime local) { return DateTimeToQDateTime(local, Qt::UTC); }

}  // namespace

// Gives the local date and time in the user's long format. Each result ends in a space because
// CycleStartItems appends its own text directly.
QString TTripPropertiesForm::StartText(TDateTime utc) {
  TDateTime local = 0;
  // Written as a negated comparison so that a NaN time also counts as not synched.
  if (!(utc > NoStartTime) || !UTCToLocalTime(utc, local)) return QStringLiteral("(not synched) ");
  const QDateTime dt = WallClock(local);
  if (!dt.isValid()) return QStringLiteral("(not synched) ");
  const QLocale locale;
  return locale.toString(dt.date(), QLocale::LongFormat) + QStringLiteral(", ") +
         locale.toString(dt.time(), QLocale::LongFormat) + QLatin1Char(' ');
}

// Fixes the row order that CycleStartIndex, customIndex and ApplyBtnClick depend on: row 0 is the
// recorded time, then one row per plan, then the custom time. Three plans give five rows, with
// plan 0 in row 1 and the custom time in row 4.
QStringList TTripPropertiesForm::CycleStartItems(const TTripLog& log) {
  QStringList items{StartText(log.Header.CycleStartTime) + QStringLiteral("(as recorded)")};
  for (const NetworkTimingPlanRecord& plan : NetworkTimingPlans())
    items << StartText(plan.SignalCycleStartTime) + QStringLiteral("- ") + PlanText(plan);
  items << QStringLiteral("Custom time...");
  return items;
}

// Finds the row for the log's stored choice. The log keeps a time and no plan number, so the plan
// is recognised by the nearest start within half a second.
int TTripPropertiesForm::CycleStartIndex(const TTripLog& log) {
  if (!log.Header.OwnCycleStart) return 0;
  const TNetworkTimingPlanRecordArray& plans = NetworkTimingPlans();
  int best = -1;
  double bestDistance = 0;
  for (size_t i = 0; i < plans.size(); ++i) {
    const double distance = std::fabs(plans[i].SignalCycleStartTime - log.Header.OwnCycleStartTime);
    // The strict comparison lets the earlier plan win a tie. With plan 0 off by 0.4 seconds and
    // plan 1 by 0.2, best moves from 0 to 1 and row 2 is returned.
    if (distance <= PlanMatchDays && (best < 0 || distance < bestDistance)) {
      best = int(i);
      bestDistance = distance;
    }
  }
  // No plan close enough means a custom time, the row after the last plan.
  return best >= 0 ? best + 1 : int(plans.size()) + 1;
}

TTripPropertiesForm::TTripPropertiesForm(QWidget* owner, TTripLog& log) : QDialog(owner), log_(log) {
  setObjectName(QStringLiteral("TripPropertiesForm"));
  setWindowTitle(QStringLiteral("Trip Log Properties"));
  const TTripLogHeader& h = log.Header;
  auto* layout = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  layout->addLayout(columns, 1);

  // Left: what the log is.
  auto* left = new QFormLayout;
  columns->addLayout(left, 1);
  TripLogName = new QLineEdit(h.Name.toQString(), this);
  TripLogName->setObjectName(QStringLiteral("TripLogName"));
  // The same limit of 63 characters is applied again when the name is stored.
  TripLogName->setMaxLength(63);
  left->addRow(QStringLiteral("&Name:"), TripLogName);
  Notes = new QPlainTextEdit(log.Note, this);
  Notes->setObjectName(QStringLiteral("Notes"));
  left->addRow(QStringLiteral("No&tes:"), Notes);
  TripLogType = new QComboBox(this);
  TripLogType->setObjectName(QStringLiteral("TripLogType"));
  for (int t = TTNeither; t <= TTAtypical; ++t) TripLogType->addItem(TripLogTypeText(t));
  TripLogType->setCurrentIndex(h.TripType <= TTAtypical ? h.TripType : 0);
  left->addRow(QStringLiteral("T&ype:"), TripLogType);
  TripLogPeriod = new QComboBox(this);
  TripLogPeriod->setObjectName(QStringLiteral("TripLogPeriod"));
  for (int p = 0; p < PeriodCount; ++p) TripLogPeriod->addItem(TripLogPeriodText(p));
  TripLogPeriod->setCurrentIndex(h.Period < PeriodCount ? h.Period : 0);
  left->addRow(QStringLiteral("&Period:"), TripLogPeriod);
  TimeAdvance = new TScaledSimpleField(SimpleFieldType::sftSingle, this);
  TimeAdvance->setObjectName(QStringLiteral("TimeAdvance"));
  TimeAdvance->setDecimals(1);
  TimeAdvance->setRange(-999, 999);
  // A shift that is not finite is shown as 0, and Apply then stores that 0.
  TimeAdvance->SetUnscaledFloat(std::isfinite(h.TimeShift) ? h.TimeShift : 0.0f);
  left->addRow(QStringLiteral("&Time Shift on Diagrams (sec):"), TimeAdvance);

  OverrideColor = new TCheckGroupBox(this);
  OverrideColor->setObjectName(QStringLiteral("OverrideColor"));
  OverrideColor->setCaption(QStringLiteral("&Override the Default Color"));
  auto* colorLayout = new QHBoxLayout(OverrideColor);
  // The top margin leaves room for the group's own check box: one that is 17 pixels high gives a
  // margin of 21.
  colorLayout->setContentsMargins(9, OverrideColor->checkBox()->sizeHint().height() + 4, 9, 9);
  TripLogColorBox = new TColorBox(OverrideColor);
  TripLogColorBox->setDialogTitle(QStringLiteral("Trip Log Color"));
  TripLogColorBox->setObjectName(QStringLiteral("TripLogColorBox"));
  TripLogColorBox->setToolTip(QStringLiteral("Color of the trip log"));
  colorLayout->addWidget(TripLogColorBox);
  colorLayout->addStretch(1);
  left->addRow(OverrideColor);

  const int sizeUnit = SizeUnit();
  OverrideLineWidth = new TCheckGroupBox(this);
  OverrideLineWidth->setObjectName(QStringLiteral("OverrideLineWidth"));
  OverrideLineWidth->setCaption(QStringLiteral("Override the Default Line &Width"));
  auto* widthLayout = new QHBoxLayout(OverrideLineWidth);
  widthLayout->setContentsMargins(9, OverrideLineWidth->checkBox()->sizeHint().height() + 4, 9, 9);
  LineThickness = new TScaledSimpleField(SimpleFieldType::sftSingle, OverrideLineWidth);
  LineThickness->setObjectName(QStringLiteral("LineThickness"));
  // The scale and the upper limit below are both the reciprocal of the unit's factor, so they have
  // to change together.
  LineThickness->setScaleFactor(1.0 / SizeUnitFactors[sizeUnit]);
  LineThickness->setRange(0, 1.0 / SizeUnitFactors[sizeUnit]);  // up to an inch
  LineThickness->SetUnscaledFloat(std::isfinite(h.LineWidth) ? h.LineWidth : DefaultTripLineWidth);
  LineThicknessUnit = new QLabel(SizeUnitName(sizeUnit), OverrideLineWidth);
  widthLayout->addWidget(LineThickness);
  widthLayout->addWidget(LineThicknessUnit);
  widthLayout->addStretch(1);
  left->addRow(OverrideLineWidth);

  // Right: when and where it is drawn, and where it came from.
  auto* right = new QVBoxLayout;
  columns->addLayout(right, 1);
  auto* cycle = new QGroupBox(QStringLiteral("Signal &Cycle Start Time"), this);
  auto* cycleLayout = new QGridLayout(cycle);
  OverridingStartCycleTime = new QComboBox(cycle);
  OverridingStartCycleTime->setObjectName(QStringLiteral("OverridingStartCycleTime"));
  OverridingStartCycleTime->addItems(CycleStartItems(log));
  cycleLayout->addWidget(OverridingStartCycleTime, 0, 0, 1, 2);
  CycleStartDate = new QDateEdit(cycle);
  CycleStartDate->setObjectName(QStringLiteral("CycleStartDate"));
  CycleStartDate->setCalendarPopup(true);
  CycleStartTime = new QTimeEdit(cycle);
  CycleStartTime->setObjectName(QStringLiteral("CycleStartTime"));
  CycleStartTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  cycleLayout->addWidget(CycleStartDate, 1, 0);
  cycleLayout->addWidget(CycleStartTime, 1, 1);
  right->addWidget(cycle);
  // The pickers: the log's own start, else its recorded one, else now.
  TDateTime shown = h.OwnCycleStartTime > NoStartTime ? h.OwnCycleStartTime
                    : h.CycleStartTime > NoStartTime  ? h.CycleStartTime
                                                      : NowUTC();
  TDateTime local = shown;
  // If the conversion fails, the pickers show the UTC value unchanged.
  if (!UTCToLocalTime(shown, local)) local = shown;
  const QDateTime picked = WallClock(local);
  CycleStartDate->setDate(picked.date());
  CycleStartTime->setTime(picked.time());
  // Set before the signal is connected; cycleStartChanged is called by hand at the end of the
  // constructor instead.
  OverridingStartCycleTime->setCurrentIndex(CycleStartIndex(log));
  connect(OverridingStartCycleTime, &QComboBox::currentIndexChanged, this, &TTripPropertiesForm::cycleStartChanged);

  auto* visible = new QGroupBox(QStringLiteral("&Visible in Timing Plan"), this);
  auto* visibleLayout = new QVBoxLayout(visible);
  auto* group = new QButtonGroup(this);
  for (const QString& caption :
       {QStringLiteral("No&ne"), QStringLiteral("&All Timing Plans"), QStringLiteral("&Selected Timing Plans:")}) {
    auto* button = new QRadioButton(caption, visible);
    // The button's position is also the stored Applicability value: 0 none, 1 all plans, 2 the
    // selected ones. Reordering the captions would change the meaning of saved logs.
    group->addButton(button, int(Visibility.size()));
    Visibility.push_back(button);
    visibleLayout->addWidget(button);
  }
  TimingPlanList = new QListWidget(visible);
  TimingPlanList->setObjectName(QStringLiteral("TimingPlanList"));
  const TNetworkTimingPlanRecordArray& plans = NetworkTimingPlans();
  for (size_t i = 0; i < plans.size(); ++i) {
    auto* item = new QListWidgetItem(PlanText(plans[i]), TimingPlanList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Row i stands for plan i, and ApplyBtnClick reads the rows back the same way.
    item->setCheckState(log.Plans.Contains(int(i)) ? Qt::Checked : Qt::Unchecked);
  }
  visibleLayout->addWidget(TimingPlanList, 1);
  right->addWidget(visible, 1);
  Visibility[h.Applicability < Visibility.size() ? h.Applicability : 0]->setChecked(true);
  // A change of choice sends two signals, one for the button going off and one for the button
  // going on; only the second is acted on.
  connect(group, &QButtonGroup::idToggled, this, [this](int, bool on) {
    if (on) visibilityChanged();
  });

  SourcePanel = new QFrame(this);
  SourcePanel->setObjectName(QStringLiteral("SourcePanel"));
  SourcePanel->setFrameShape(QFrame::StyledPanel);
  SourcePanel->setAutoFillBackground(true);
  auto* sourceLayout = new QVBoxLayout(SourcePanel);
  QString source = TripLogOriginText(h.Origin);
  switch (log.SignatureState) {
    case DSInvalid: source += QStringLiteral(" Invalid Digital Signature"); break;
    case DSUnsigned: source += QStringLiteral(" Not") + QStringLiteral(" Digitally Signed"); break;
    case DSValid: source += QStringLiteral(" Digitally Signed"); break;
  }
  SourceLabel = new QLabel(source, SourcePanel);
  SourceLabel->setObjectName(QStringLiteral("SourceLabel"));
  SourceLabel->setWordWrap(true);
  sourceLayout->addWidget(SourceLabel);
  QPalette palette = SourcePanel->palette();
  // Yellow marks a log for which IsTrustworthy() returns false; otherwise the panel keeps the
  // normal button colour.
  palette.setColor(QPalette::Window, log.IsTrustworthy() ? palette.color(QPalette::Button) : QColor(Qt::yellow));
  SourcePanel->setPalette(palette);
  layout->addWidget(SourcePanel);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  ApplyBtn = new QPushButton(QStringLiteral("&Apply"), this);
  auto* help = new QPushButton(QStringLiteral("Help"), this);
  for (QPushButton* b : {OKBtn, cancel, ApplyBtn, help}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ApplyBtn, &QPushButton::clicked, this, [this] { ApplyBtnClick(); });
  connect(help, &QPushButton::clicked, this, [] { helpViewer().showContext(TripPropertiesHelp); });

  OverrideColor->setChecked(h.Flags & TLFOwnColor);
  OverrideLineWidth->setChecked(h.Flags & TLFOwnLineWidth);
  // The log's own colour is used only when its flag is set; otherwise the box shows the default
  // colour of the type.
  if (h.Flags & TLFOwnColor)
    setColor(uint32_t(h.Color));
  else
    showTypeColor();
  // The shown colour follows the type only while it is not overridden, so a colour the user picked
  // survives a change of type.
  connect(TripLogType, &QComboBox::currentIndexChanged, this, [this] {
    if (!OverrideColor->isChecked()) showTypeColor();
  });
  connect(OverrideColor, &TCheckGroupBox::checkBoxClicked, this, [this] {
    if (!OverrideColor->isChecked()) showTypeColor();
  });
  connect(TripLogColorBox, &TColorBox::colorChanged, this, [this](uint32_t c) { setColor(c); });
  // The initial values were set before the signals were connected, so the enabled states are
  // brought into line here.
  cycleStartChanged();
  visibilityChanged();
}

int TTripPropertiesForm::customIndex() const { return OverridingStartCycleTime->count() - 1; }

void TTripPropertiesForm::setColor(uint32_t color) {
  // Keeps the low 24 bits, so color_ is always a plain colour value when Apply stores it.
  color_ = color & 0xFFFFFF;
  TripLogColorBox->setColor(color_);
}

void TTripPropertiesForm::showTypeColor() { setColor(TypeColor(TripLogType->currentIndex())); }

void TTripPropertiesForm::cycleStartChanged() {
  const bool custom = OverridingStartCycleTime->currentIndex() == customIndex();
  CycleStartDate->setEnabled(custom);
  CycleStartTime->setEnabled(custom);
}

void TTripPropertiesForm::visibilityChanged() { TimingPlanList->setEnabled(Visibility[2]->isChecked()); }

// Writes the controls into the log and returns false, with the log untouched, when a field is
// invalid. It can run several times while the form is open, and each run records its own undo
// step.
bool TTripPropertiesForm::ApplyBtnClick() {
  OKBtn->setFocus();  // a field's exit handling runs first
  if (!ValidateEntryFields(this)) return false;
  TTripLogCollection& logs = TripLogs();
  // Must stay after the validation and before the first assignment: a refused entry then leaves no
  // undo step, and the log still has its old values when the step is recorded.
  undoRecorder().ChangeTripLog(logs.IndexOfTripLog(&log_));
  TTripLogHeader& h = log_.Header;
  h.Name.assign(TripLogName->text().left(63));
  // A note that reads as it was keeps its own line ends.
  QTextDocument stored;
  // Passing the stored note through a text document gives it the same line ends as the editor's
  // text. A note "a\r\nb" reads "a\nb" on both sides, compares equal and is not rewritten.
  stored.setPlainText(log_.Note);
  if (Notes->toPlainText() != stored.toPlainText()) log_.Note = Notes->toPlainText();
  // currentIndex() is -1 when nothing is selected, which would turn into 255 in the byte; the
  // lower bound makes it 0.
  h.TripType = uint8_t(std::max(0, TripLogType->currentIndex()));
  h.Period = uint8_t(std::max(0, TripLogPeriod->currentIndex()));
  h.TimeShift = float(TimeAdvance->GetUnscaledFloat());
  // The flags are rebuilt from the two check boxes, so no earlier bit survives.
  h.Flags = 0;
  if (OverrideColor->isChecked()) {
    h.Flags |= TLFOwnColor;
    h.Color = int32_t(color_);
  }
  if (OverrideLineWidth->isChecked()) h.Flags |= TLFOwnLineWidth;
  // Stored even when the override is off, unlike the colour, which is written only with its flag.
  h.LineWidth = float(LineThickness->GetUnscaledFloat());

  const int start = OverridingStartCycleTime->currentIndex();
  // Built as UTC so that Qt leaves the picked hours alone; LocalTimeToUTC then does the one real
  // conversion.
  const QDateTime picked(CycleStartDate->date(), CycleStartTime->time(), Qt::UTC);
  const TDateTime pickedUTC = LocalTimeToUTC(QDateTimeToDateTime(picked));
  h.OwnCycleStart = start > 0 ? 1 : 0;
  // With three plans, row 4 takes the pickers' time and row 2 takes the start of plan 1. Row 0
  // turns the own start off but still keeps a time in the field if there was one before, and 0
  // otherwise. The custom row has to be tested first, because it is above 0 too and start - 1
  // would run past the plans.
  if (start == customIndex())
    h.OwnCycleStartTime = pickedUTC;
  else if (start > 0)
    h.OwnCycleStartTime = NetworkTimingPlans()[size_t(start - 1)].SignalCycleStartTime;
  else
    h.OwnCycleStartTime = h.OwnCycleStartTime > NoStartTime ? pickedUTC : 0.0;

  for (size_t tag = 0; tag < Visibility.size(); ++tag)
    if (Visibility[tag]->isChecked()) h.Applicability = uint8_t(tag);
  // The checked plans are stored whatever the visibility choice, so they are still there when the
  // user returns to the selected plans.
  log_.Plans.Clear();
  for (int i = 0; i < TimingPlanList->count(); ++i)
    if (TimingPlanList->item(i)->checkState() == Qt::Checked) log_.Plans.Include(i);

  // The GPS View's row filled again: name, type, period and its check for
  // the current plan all may have changed.
  if (auto& hook = TripLogViewHooks().RefreshListRow) hook(&log_);
  // The document is marked and the listeners are told only after the last field is stored, so they
  // see the finished log.
  MarkDocumentChanged(DCTripLogs);
  log_.NotifyChanged(this, true);
  // Nothing here clears it again, so a later Cancel does not hide that the log was changed.
  applied_ = true;
  return true;
}

// OK is Apply plus closing; when the validation fails the form stays open for the entry to be
// corrected.
void TTripPropertiesForm::accept() {
  if (!ApplyBtnClick()) return;
  QDialog::accept();
}

}  // namespace wl
