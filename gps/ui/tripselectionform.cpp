/*
 * Builds the dialogs that list trip logs with check boxes and either show a figure worked out from
 * the checked ones or gather runs for a report or plots. A concrete dialog's constructor fills
 * rows from TripLogs(), hands them to SetRows and then calls Initialise, which restores size and
 * column widths and switches result updates on. The ticks live in TTripLog::Checked rather than in
 * the list widget: changes are written to the log, then refreshChecks copies them back to the
 * items and recomputes the result. List items carry an index into rows_, so sorting does not break
 * the link. Closing goes through done(), where derived dialogs store their own choices before the
 * base saves the shared settings.
 */
#include "gps/ui/tripselectionform.h"

#include "gps/gpstime.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "gps/ttanddsettings.h"
#include "model/diagramform.h"
#include "model/intersection.h"
#include "model/intersectionlink.h"
#include "model/lists.h"
#include "model/units.h"
#include "platform/colorref.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "controls/ui/customcontrols.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QCollator>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtEndian>
#include <cmath>

namespace wl {

namespace {

// The order here must match the header labels in the constructor, and it is also the order of the
// widths kept in the settings. CLog carries the check box and the RowRole index as well as the
// caption.
enum Column { CLog, CDate, CTime, CDay, CType, CPeriod, CRun, CValue, ColumnCount };
constexpr int RowRole = Qt::UserRole + 1;
const QString ColumnsValue = QStringLiteral("TripLogListColumns");
const QString DesktopSection = QStringLiteral("Desktop");

// Orders text by the user's locale and ignores case, so it suits captions but not numbers.
int compareText(const QString& a, const QString& b) {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator.compare(a, b);
}
template <typename T>
int sign(T a, T b) {
  return a < b ? -1 : b < a ? 1 : 0;
}
// Values compared in single precision, as they are shown.
int compareValues(double a, double b) { return sign(float(a), float(b)); }

// A null link gives an empty name, which lets callers pass the missing neighbour at the end of an
// artery.
QString nameOf(const IntersectionLink* node) {
  return node ? IntersectionDisplayName(node->Parameters()) : QString();
}

}  // namespace

// Only builds the widgets. Filling the list and calling Initialise are left to the derived
// constructors, because a virtual call made from here would not reach their GetResultText or
// CompareTripItems.
TTripSelectionForm::TTripSelectionForm(QWidget* parent, const QString& caption, const QString& labelTemplate,
                                       const QString& resultTemplate, const QString& valueCaption,
                                       const QString& runsCaption, int helpContext)
    : QDialog(parent), labelTemplate_(labelTemplate), resultTemplate_(resultTemplate), helpContext_(helpContext) {
  setWindowTitle(caption);
  setMinimumSize(409, 216);
  auto* layout = new QVBoxLayout(this);
  TopPanel = new QWidget(this);
  TopPanel->setVisible(false);
  layout->addWidget(TopPanel);
  TableLabel = new QLabel(labelTemplate, this);
  layout->addWidget(TableLabel);
  TripLogList = new TListViewEx(this);
  TripLogList->setObjectName(QStringLiteral("TripLogList"));
  TripLogList->setColumnCount(ColumnCount);
  TripLogList->setHeaderLabels({QStringLiteral("Trip Log"), QStringLiteral("Start Date"), QStringLiteral("Start Time"),
                                QStringLiteral("Day"), QStringLiteral("Type"), QStringLiteral("Period"), runsCaption,
                                valueCaption});
  TripLogList->headerItem()->setTextAlignment(CValue, Qt::AlignRight | Qt::AlignVCenter);
  TripLogList->setRootIsDecorated(false);
  TripLogList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  TripLogList->setSelectionBehavior(QAbstractItemView::SelectRows);
  TripLogList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The list sorts through compare(), which looks at the row data behind the items, so dates and
  // numbers need not sort by their displayed text.
  TripLogList->onCompare = [this](QTreeWidgetItem* a, QTreeWidgetItem* b) { return compare(a, b); };
  layout->addWidget(TripLogList, 1);
  connect(TripLogList, &QTreeWidget::itemChanged, this, &TTripSelectionForm::itemChanged);

  auto* result = new QHBoxLayout;
  ResultLabel = new QLabel(resultTemplate, this);
  ValuePanel = new QLabel(this);
  ValuePanel->setObjectName(QStringLiteral("ValuePanel"));
  ValuePanel->setFrameShape(QFrame::Panel);
  ValuePanel->setFrameShadow(QFrame::Sunken);
  ValuePanel->setMinimumWidth(110);
  result->addWidget(ResultLabel, 1);
  result->addWidget(ValuePanel);
  layout->addLayout(result);

  auto* buttons = new QHBoxLayout;
  auto button = [&](const QString& text) {
    auto* b = new QPushButton(text, this);
    buttons->addWidget(b);
    return b;
  };
  QPushButton* check = button(QStringLiteral("&Check All"));
  QPushButton* uncheck = button(QStringLiteral("&Uncheck All"));
  buttons->addStretch(1);
  OkButton = button(QStringLiteral("OK"));
  OkButton->setDefault(true);
  QPushButton* cancel = button(QStringLiteral("Cancel"));
  QPushButton* help = button(QStringLiteral("Help"));
  layout->addLayout(buttons);
  connect(check, &QPushButton::clicked, this, [this] { CheckAll(); });
  connect(uncheck, &QPushButton::clicked, this, [this] { UncheckAll(); });
  connect(OkButton, &QPushButton::clicked, this, [this] {
    OkButton->setFocus();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [this] { helpViewer().showContext(helpContext_); });

  // The same commands on the list's popup menu.
  TripLogList->setContextMenuPolicy(Qt::ActionsContextMenu);
  // The number is the state for setChecks: 1 checks, 0 unchecks and -1 inverts.
  const std::pair<QString, int> commands[] = {
      {QStringLiteral("&Check All"), 1}, {QStringLiteral("&Uncheck All"), 0}, {QStringLiteral("&Toggle All"), -1}};
  for (const auto& [text, state] : commands) {
    auto* action = new QAction(text, TripLogList);
    // A structured binding cannot be captured by a lambda in C++17, hence the plain copy.
    const int s = state;
    connect(action, &QAction::triggered, this, [this, s] { setChecks(s); });
    TripLogList->addAction(action);
  }
}

TTripSelectionForm::~TTripSelectionForm() = default;

// Replaces the rows and rebuilds the items. Pointers handed out earlier by CheckedRows point into
// the old rows_ and must not be used afterwards. The result is not recomputed here; Initialise or
// the next refreshChecks does that.
void TTripSelectionForm::SetRows(TTripListRows rows) {
  rows_ = std::move(rows);
  // Setting texts, flags and check states emits itemChanged. The flag makes the handler ignore
  // these, as otherwise filling the list would count as the user ticking rows.
  updating_ = true;
  TripLogList->clear();
  for (size_t i = 0; i < rows_.size(); ++i) {
    const TTripListRow& r = rows_[i];
    auto* item = new QTreeWidgetItem(TripLogList);
    // Item positions change when the list is sorted, so the index into rows_ is kept with the
    // item.
    item->setData(CLog, RowRole, int(i));
    item->setText(CLog, r.Caption);
    item->setText(CDate, r.Date);
    item->setText(CTime, r.Time);
    item->setText(CDay, r.DayName);
    item->setText(CType, r.TypeText);
    item->setText(CPeriod, r.PeriodText);
    // A row that stands for several runs shows their count, any other row its run number: Runs 3
    // shows "3", while Runs 0 with RunNumber 2 shows "2".
    item->setText(CRun, QString::number(r.Runs > 0 ? r.Runs : r.RunNumber));
    item->setText(CValue, r.Value);
    item->setTextAlignment(CValue, Qt::AlignRight | Qt::AlignVCenter);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // The tick comes from the log itself, so a log checked in one dialog opens checked in the
    // next. A row without a log shows unchecked.
    item->setCheckState(CLog, r.Log && r.Log->Checked ? Qt::Checked : Qt::Unchecked);
    if (r.Log) {
      const QColor color = ColorOfRef(r.Log->DisplayColor());
      for (int k = 0; k < ColumnCount; ++k) item->setForeground(k, color);
    }
  }
  updating_ = false;
}

// To be called once at the end of a concrete constructor, after SetRows and after any controls
// have been put in TopPanel. The size has to be settled before the columns are measured, and the
// widths depend on the rows being there.
void TTripSelectionForm::Initialise() {
  formPlacements().restore(QStringLiteral("TripLogList"), this);
  // The user may shrink the dialog to 409 pixels, but it opens at 460 or wider: a restored width
  // of 420 becomes 460, one of 700 stays.
  if (width() < 460 || height() < minimumHeight()) resize(std::max(width(), 460), std::max(height(), minimumHeight()));
  RestoreTTandDSettings();
  // The list takes its part of the dialog now, not only when first shown.
  if (QLayout* l = layout()) l->activate();
  // The equal shares come first because the stored widths may cover fewer columns or hold unusable
  // entries; those columns then keep their share.
  shareColumnWidths();
  widthsRestored_ = restoreColumnWidths();
  // UpdateResult returns at once until this is set, so it must come before the call.
  initialised_ = true;
  UpdateResult();
}

QString TTripSelectionForm::GetSubjectText() const {
  const TDiagramForm* diagram = CurrentDiagramWindow();
  return diagram ? diagram->Caption : QString();
}

// The fallback order for the value column is by text. Dialogs with a numeric value override it to
// compare the raw numbers.
int TTripSelectionForm::CompareTripItems(const TTripListRow& a, const TTripListRow& b) const {
  return compareText(a.Value, b.Value);
}

// Call after construction, so that GetSubjectText resolves to the derived dialog. The name is
// appended to the current window title, so this is meant for one call per dialog. A null node
// leaves the title alone but still fills in the label.
void TTripSelectionForm::SetSubject(const IntersectionLink* node) {
  if (node) setWindowTitle(windowTitle() + nameOf(node));
  QString label = labelTemplate_;
  // The first letter x in the template is the placeholder, so the wording in front of it must not
  // contain an x.
  const qsizetype x = label.indexOf(QLatin1Char('x'));
  if (x >= 0) label.replace(x, 1, GetSubjectText());
  TableLabel->setText(label);
}

int TTripSelectionForm::CheckedTripCount() const { return int(CheckedRows().size()); }

// Gives one entry per checked row, so a log listed with several runs appears several times. The
// order is the one shown in the list.
std::vector<TTripLog*> TTripSelectionForm::ChosenRuns() const {
  std::vector<TTripLog*> runs;
  for (const TTripListRow* r : CheckedRows()) runs.push_back(r->Log);
  return runs;
}

// Walks the items in displayed order and looks up the log's own flag. Rows without a log are left
// out, so callers may use Log without a null test. The pointers hold until the next SetRows.
std::vector<const TTripListRow*> TTripSelectionForm::CheckedRows() const {
  std::vector<const TTripListRow*> checked;
  for (int i = 0; i < TripLogList->topLevelItemCount(); ++i) {
    const int r = TripLogList->topLevelItem(i)->data(CLog, RowRole).toInt();
    if (rows_[size_t(r)].Log && rows_[size_t(r)].Log->Checked) checked.push_back(&rows_[size_t(r)]);
  }
  return checked;
}

void TTripSelectionForm::HideResult() {
  ResultLabel->setVisible(false);
  ValuePanel->setVisible(false);
}

// The label is rebuilt from the template each time, because the %d is gone from the label's text
// after the first replacement. OK is disabled while nothing is checked, so an accepted result
// rests on at least one row.
void TTripSelectionForm::UpdateResult() {
  if (!initialised_) return;
  ValuePanel->setText(GetResultText());
  if (resultTemplate_.contains(QStringLiteral("%d")))
    ResultLabel->setText(QString(resultTemplate_).replace(QStringLiteral("%d"), QString::number(CheckedTripCount())));
  OkButton->setEnabled(CheckedTripCount() > 0);
}

// Copies the flags of the logs to the items. Going over the whole list keeps rows that share a log
// in step, and updating_ stops setCheckState from coming back through itemChanged.
void TTripSelectionForm::refreshChecks() {
  updating_ = true;
  for (int i = 0; i < TripLogList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = TripLogList->topLevelItem(i);
    const TTripLog* log = rows_[size_t(item->data(CLog, RowRole).toInt())].Log;
    item->setCheckState(CLog, log && log->Checked ? Qt::Checked : Qt::Unchecked);
  }
  updating_ = false;
  UpdateResult();
  TripLogList->viewport()->update();
}

void TTripSelectionForm::setChecks(int state) {
  const QList<QTreeWidgetItem*> selected = TripLogList->selectedItems();
  // Two or more selected rows limit the command to the selection; a single one does not. With ten
  // rows, one selected changes all ten, three selected change just those three.
  const bool onlySelected = selected.size() >= 2;
  for (int i = 0; i < TripLogList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = TripLogList->topLevelItem(i);
    if (onlySelected && !item->isSelected()) continue;
    TTripLog* log = rows_[size_t(item->data(CLog, RowRole).toInt())].Log;
    if (log) log->Checked = state < 0 ? !log->Checked : state == 1;
  }
  refreshChecks();
}

// The row is the position in the list as displayed, not an index into rows_. A position outside
// the list has no item and is ignored.
void TTripSelectionForm::SetRowChecked(int row, bool checked) {
  QTreeWidgetItem* clicked = TripLogList->topLevelItem(row);
  if (!clicked) return;
  auto apply = [&](QTreeWidgetItem* item) {
    if (TTripLog* log = rows_[size_t(item->data(CLog, RowRole).toInt())].Log) log->Checked = checked;
  };
  apply(clicked);
  // Ticking a row inside the selection gives every selected row the same state; ticking one
  // outside it leaves the selection's ticks alone.
  if (clicked->isSelected())
    for (QTreeWidgetItem* item : TripLogList->selectedItems()) apply(item);
  refreshChecks();
}

void TTripSelectionForm::itemChanged(QTreeWidgetItem* item, int column) {
  // The signal comes for any change to an item, such as a text or colour, so only check box
  // changes made outside the dialog's own updates go on. The item already holds the new state at
  // this point.
  if (updating_ || column != CLog) return;
  SetRowChecked(TripLogList->indexOfTopLevelItem(item), item->checkState(CLog) == Qt::Checked);
}

// Sorts by the data behind the column chosen in the header. Days and periods compare by number, so
// they do not fall into alphabetical order.
int TTripSelectionForm::compare(QTreeWidgetItem* a, QTreeWidgetItem* b) const {
  const TTripListRow& x = rows_[size_t(a->data(CLog, RowRole).toInt())];
  const TTripListRow& y = rows_[size_t(b->data(CLog, RowRole).toInt())];
  switch (TripLogList->sortColumn()) {
    case CLog: return compareText(x.Caption, y.Caption);
    case CType: return compareText(x.TypeText, y.TypeText);
    case CDay: return sign(x.DayNumber, y.DayNumber);
    case CPeriod: return sign(x.Period, y.Period);
    // Compares the full start time, so logs of the same date also come out in time order. A row
    // without a log counts as 0.
    case CDate: return sign(x.Log ? x.Log->Header.StartTime : 0.0, y.Log ? y.Log->Header.StartTime : 0.0);
    case CTime: {
      auto timeOfDay = [](const TTripListRow& r) {
        if (!r.Log) return 0.0;
        TDateTime local = r.Log->Header.StartTime;
        // The header holds UTC while the list is ordered by local time of day. If the conversion
        // fails, the UTC value is used as it stands.
        if (!UTCToLocalTime(r.Log->Header.StartTime, local)) local = r.Log->Header.StartTime;
        // The whole part of the value is the day and the fraction the time, so 45000.75 gives
        // 0.75, which is 18:00 on any date.
        return local - std::floor(local);
      };
      return sign(timeOfDay(x), timeOfDay(y));
    }
    case CRun: return sign(x.Runs > 0 ? x.Runs : x.RunIndex, y.Runs > 0 ? y.Runs : y.RunIndex);
    default: return CompareTripItems(x, y);
  }
}

// Gives the columns equal parts of the visible width, widened where the heading or contents need
// more. With 800 pixels and eight columns each gets 100, but one whose text needs 130 gets 130.
// The cast to QAbstractItemView is needed because QTreeView makes sizeHintForColumn protected.
void TTripSelectionForm::shareColumnWidths() {
  const int width = std::max(1, TripLogList->viewport()->width() / ColumnCount);
  for (int c = 0; c < ColumnCount; ++c)
    TripLogList->setColumnWidth(c, std::max({width, TripLogList->header()->sectionSizeHint(c),
                                             static_cast<QAbstractItemView*>(TripLogList)->sizeHintForColumn(c)}));
}

void TTripSelectionForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Shown at the size the user gave it last: the shares follow that size.
  if (!shown_ && !widthsRestored_) shareColumnWidths();
  shown_ = true;
}

// Reads 32-bit little-endian widths in Column order, from one settings value that all these
// dialogs share. False means nothing was stored, and showEvent then shares out the width again.
bool TTripSelectionForm::restoreColumnWidths() {
  const auto stored = SettingsStore::readBinary(ColumnsValue, SettingsFallback::CurrentOnly, DesktopSection);
  if (!stored) return false;
  // A shorter or longer value is accepted: 12 bytes set the first three columns, and entries
  // beyond the last column are ignored.
  const int count = std::min(int(stored->size() / 4), int(ColumnCount));
  for (int c = 0; c < count; ++c) {
    const int w = qFromLittleEndian<qint32>(stored->constData() + 4 * c);
    // An implausible width is skipped, which leaves that column at its equal share.
    if (w > 0 && w < 10000) TripLogList->setColumnWidth(c, w);
  }
  return count > 0;
}

void TTripSelectionForm::storeColumnWidths() {
  QByteArray widths(4 * ColumnCount, '\0');
  for (int c = 0; c < ColumnCount; ++c) qToLittleEndian<qint32>(TripLogList->columnWidth(c), widths.data() + 4 * c);
  SettingsStore::writeBinary(ColumnsValue, widths, DesktopSection);
}

// QDialog sends both accept and reject through here, so size, widths and settings are saved on
// Cancel as well as on OK. Overrides must write their options before calling this, or
// StoreTTandDSettings runs without them.
void TTripSelectionForm::done(int result) {
  formPlacements().save(QStringLiteral("TripLogList"), this);
  storeColumnWidths();
  StoreTTandDSettings();
  QDialog::done(result);
}

// ---- Measuring dialogs ---------------------------------------------------------------

namespace {

// The measurements of every log at the intersection, for one of the lists.
void measureAt(IntersectionLink* node) {
  // Without a node, or a diagram that holds it, nothing is measured.
  TDiagramForm* diagram = node ? ArterialFrameOf(node) : nullptr;
  if (!diagram) return;
  // The call needs somewhere to put these two results, but the dialogs do not read them; their
  // rows come from the Fill calls made afterwards.
  bool lost[2], distances[2];
  TripLogs().MeasureAtIntersection(*diagram, node, lost, distances);
}

}  // namespace

TTripMeasureForm::TTripMeasureForm(QWidget* parent, IntersectionLink* node, int direction, const QString& caption,
                                   const QString& labelTemplate, const QString& resultTemplate,
                                   const QString& valueCaption, int helpContext)
    : TTripSelectionForm(parent, caption, labelTemplate, resultTemplate, valueCaption, QStringLiteral("Run #"),
                         helpContext),
      node_(node), direction_(direction) {}

// Numeric order puts 9.5 before 10.0, which text order would not.
int TTripMeasureForm::CompareTripItems(const TTripListRow& a, const TTripListRow& b) const {
  return compareValues(a.RawValue, b.RawValue);
}

// A plain mean over the checked rows, each run weighing the same: 10, 20 and 60 give 30. With
// nothing checked it is 0, which avoids dividing by zero.
double TTripMeasureForm::CheckedMean() const {
  const auto rows = CheckedRows();
  if (rows.empty()) return 0.0;
  double sum = 0;
  for (const TTripListRow* r : rows) sum += r->RawValue;
  return sum / double(rows.size());
}

// Direction 0 travels along Next and the other direction along Previous. For direction 1 the
// upstream neighbour is therefore Next: the direction test is false, downstream is false, and the
// two being equal selects Next. At the end of the artery the result is null.
IntersectionLink* TTripMeasureForm::Neighbour(bool downstream) const {
  if (!node_) return nullptr;
  return (direction_ == 0) == downstream ? node_->Next : node_->Previous;
}

TTripDistanceForm::TTripDistanceForm(QWidget* parent, IntersectionLink* node)
    : TTripMeasureForm(parent, node, 0, QStringLiteral("Travel Distance to "), QStringLiteral("Trip logs travelling from x:"),
                       QStringLiteral("Average travel distance of %d selected trip logs:"),
                       QStringLiteral("Travel distance"), 25) {
  // The measuring comes before the list is filled, and the rows must be in place before Initialise
  // sizes the columns and works out the first average.
  measureAt(node);
  TTripListRows rows;
  TripLogs().FillDistanceList(rows);
  SetRows(std::move(rows));
  Initialise();
}

QString TTripDistanceForm::GetSubjectText() const { return nameOf(Neighbour(false)); }
QString TTripDistanceForm::GetResultText() const { return FormatDistance(0, AverageDistance()); }

TTripOffsetForm::TTripOffsetForm(QWidget* parent, IntersectionLink* node, int direction)
    : TTripMeasureForm(parent, node, direction, QStringLiteral("Travel Time to "),
                       QStringLiteral("Trip logs travelling from x:"),
                       QStringLiteral("Average travel time of %d selected trip logs:"), QStringLiteral("Travel Time"), 28) {
  // Measured from the upstream neighbour of the direction.
  IntersectionLink* upstream = Neighbour(false);
  measureAt(upstream);
  TTripListRows rows;
  // At the end of the artery there is no upstream neighbour; the list then stays empty and OK
  // disabled.
  if (upstream) TripLogs().FillTravelTimeList(rows, direction);
  SetRows(std::move(rows));
  Initialise();
}

QString TTripOffsetForm::GetSubjectText() const { return nameOf(Neighbour(false)); }
QString TTripOffsetForm::GetResultText() const { return QString::asprintf("%.1f seconds", AverageOffset()); }

TTripSpeedForm::TTripSpeedForm(QWidget* parent, IntersectionLink* node, int direction)
    : TTripMeasureForm(parent, node, direction, QStringLiteral("Travel Speed from "),
                       QStringLiteral("Trip logs travelling to x:"),
                       QStringLiteral("Average link speed of %d selected trip logs:"), QStringLiteral("Avg Link Speed"),
                       33) {
  measureAt(node);
  TTripListRows rows;
  TripLogs().FillSpeedList(rows, direction);
  SetRows(std::move(rows));
  Initialise();
}

// Divides the total distance by the total time instead of averaging the speeds, so slow runs weigh
// more. Two runs of 1000 feet in 20 and 40 seconds give 2000 / (60 * 1.466667), about 22.7 mph,
// where the mean of the two speeds would be 25.6. The factor turns miles per hour into feet per
// second.
double TTripSpeedForm::AverageSpeed() const {
  double feet = 0, seconds = 0;
  for (const TTripListRow* r : CheckedRows()) {
    const auto& distances = r->Log->TraversalDistances[direction_];
    const auto& times = r->Log->TraversalTravelTimes[direction_];
    const size_t k = size_t(r->RunIndex);
    // A run missing from either array adds neither distance nor time, so the two sums cover the
    // same runs. The times are in days, hence the conversion below.
    if (k < distances.size() && k < times.size()) {
      feet += distances[k];
      seconds += times[k] * SecondsPerDay;
    }
  }
  // The space-mean speed; no time, no speed.
  return seconds > 0 ? feet / (seconds * 1.466667) : 0.0;
}

QString TTripSpeedForm::GetSubjectText() const { return nameOf(Neighbour(true)); }
QString TTripSpeedForm::GetResultText() const { return FormatSpeed(AverageSpeed()); }

TTripStartUpLostTimeForm::TTripStartUpLostTimeForm(QWidget* parent, IntersectionLink* node, int approach)
    : TTripMeasureForm(parent, node, approach, QStringLiteral("Start Up Lost Time from "),
                       QStringLiteral("Trip logs starting up at x:"),
                       QStringLiteral("Average start up lost time of %d selected trip logs:"),
                       QStringLiteral("Start Up Lost Time"), 9) {
  measureAt(node);
  TTripListRows rows;
  TripLogs().FillStartUpLostTimeList(rows, approach);
  SetRows(std::move(rows));
  Initialise();
}

// Lost time belongs to the intersection itself, so the subject is the node and not a neighbour as
// in the other measuring dialogs.
QString TTripStartUpLostTimeForm::GetSubjectText() const { return nameOf(node_); }
QString TTripStartUpLostTimeForm::GetResultText() const {
  return QString::asprintf("%.1f seconds", AverageStartUpLostTime());
}

// Runs the dialog modally and returns the average in seconds, or -1 when the user cancels, so
// callers must test for a negative value before using it.
double AskStartUpLostTime(TDiagramForm*, IntersectionLink* node, int approach) {
  // Over the movement parameters dialog that asks.
  TTripStartUpLostTimeForm form(QApplication::activeWindow(), node, approach);
  form.SetSubject(node);
  return form.exec() == QDialog::Accepted ? form.AverageStartUpLostTime() : -1.0;
}

// ---- The report's runs -----------------------------------------------------------------

TTripDiagramRunsForm::TTripDiagramRunsForm(QWidget* parent, TDiagramForm* diagram, const QString& caption,
                                           int helpContext)
    : TTripSelectionForm(parent, caption, QStringLiteral("Trip logs along x:"), QString(),
                         QStringLiteral("Travel Direction"), QStringLiteral("Runs"), helpContext),
      diagram_(diagram) {
  // Without a diagram the list is simply empty. Initialise is not called here: the derived
  // constructors first put their controls in TopPanel, which changes the height left for the list.
  TTripListRows rows;
  if (diagram) TripLogs().FillDiagramTripList(rows, *diagram);
  SetRows(std::move(rows));
  HideResult();
  TopPanel->setVisible(true);
}

QString TTripDiagramRunsForm::GetSubjectText() const { return diagram_ ? diagram_->Caption : QString(); }

TTripTravelTimeAndDelayForm::TTripTravelTimeAndDelayForm(QWidget* parent, TDiagramForm* diagram)
    : TTripDiagramRunsForm(parent, diagram, QStringLiteral("Make Travel Time and Delay Report"), 195) {
  auto* panel = new QHBoxLayout(TopPanel);
  panel->setContentsMargins(0, 0, 0, 0);
  SubsectionBox = new QCheckBox(QStringLiteral("&Analyze a subsection of the artery"), TopPanel);
  FromList = new QComboBox(TopPanel);
  ToList = new QComboBox(TopPanel);
  auto* from = new QLabel(QStringLiteral("&From"), TopPanel);
  auto* to = new QLabel(QStringLiteral("&to"), TopPanel);
  from->setBuddy(FromList);
  to->setBuddy(ToList);
  panel->addWidget(SubsectionBox);
  panel->addWidget(from);
  panel->addWidget(FromList, 1);
  panel->addWidget(to);
  panel->addWidget(ToList, 1);
  connect(SubsectionBox, &QCheckBox::toggled, this, [this](bool on) {
    FromList->setEnabled(on);
    ToList->setEnabled(on);
  });
  SetDiagram();
  Initialise();
}

// Both lists follow the Next chain from the first intersection, so a list index is the
// intersection's zero-based place along the artery, the same number the diagram stores.
void TTripTravelTimeAndDelayForm::SetDiagram() {
  FromList->clear();
  ToList->clear();
  if (!diagram_) return;
  for (IntersectionLink* n = diagram_->FFirstIntersection; n; n = n->Next) {
    FromList->addItem(nameOf(n));
    ToList->addItem(nameOf(n));
  }
  const int last = FromList->count() - 1;
  if (diagram_->FAnalysisFromIndex == diagram_->FAnalysisToIndex) {
    // Nothing stored yet: the whole artery.
    FromList->setCurrentIndex(0);
    ToList->setCurrentIndex(last);
  } else {
    // The stored places may lie beyond the artery's present end: with five intersections a stored
    // 7 selects index 4.
    FromList->setCurrentIndex(std::clamp(diagram_->FAnalysisFromIndex, 0, last));
    ToList->setCurrentIndex(std::clamp(diagram_->FAnalysisToIndex, 0, last));
  }
  SubsectionBox->setChecked(diagram_->FAnalyseSubsection);
  // Set directly because toggled is not emitted when setChecked leaves the state unchanged; an
  // unticked box would otherwise leave both lists enabled.
  FromList->setEnabled(SubsectionBox->isChecked());
  ToList->setEnabled(SubsectionBox->isChecked());
}

// Stores the choice in the diagram, where From and To read it, whichever way the dialog is closed.
void TTripTravelTimeAndDelayForm::done(int result) {
  if (diagram_ && FromList->count() > 0) {
    int from = FromList->currentIndex(), to = ToList->currentIndex();
    // The ends may be chosen in either order.
    if (from > to) std::swap(from, to);
    if (from == to) {
      // A single intersection has no stretch to analyse, so the range grows by one on both sides
      // as far as the artery allows. Of five, 2 to 2 becomes 1 to 3 and 0 to 0 becomes 0 to 1.
      // Equal ends would also be read as nothing stored by SetDiagram.
      from = std::max(0, from - 1);
      to = std::min(FromList->count() - 1, to + 1);
    }
    diagram_->FAnalysisFromIndex = from;
    diagram_->FAnalysisToIndex = to;
    diagram_->FAnalyseSubsection = SubsectionBox->isChecked();
  }
  TTripSelectionForm::done(result);
}

// Reads the diagram and not the combo boxes, so a changed choice shows up here only after done()
// has stored it. IntersectionAt is given a one-based place, hence the 1 added to the list index.
IntersectionLink* TTripTravelTimeAndDelayForm::From() const {
  if (!diagram_) return nullptr;
  return diagram_->FAnalyseSubsection ? IntersectionAt(diagram_, diagram_->FAnalysisFromIndex + 1)
                                      : diagram_->FFirstIntersection;
}

IntersectionLink* TTripTravelTimeAndDelayForm::To() const {
  if (!diagram_) return nullptr;
  return diagram_->FAnalyseSubsection ? IntersectionAt(diagram_, diagram_->FAnalysisToIndex + 1)
                                      : diagram_->FLastIntersection;
}

// ---- The plots' runs --------------------------------------------------------------------

TTripTripPlotsForm::TTripTripPlotsForm(QWidget* parent, TDiagramForm* diagram)
    : TTripDiagramRunsForm(parent, diagram, QStringLiteral("Make Trip Log Plots"), 226) {
  auto* panel = new QVBoxLayout(TopPanel);
  panel->setContentsMargins(0, 0, 0, 0);
  IncludeGroup = new QGroupBox(QStringLiteral("Include"), TopPanel);
  auto* boxes = new QGridLayout(IncludeGroup);
  DesignSpeedBox = new QCheckBox(QStringLiteral("&Design Speed from Arterial Diagram"), IncludeGroup);
  AverageSpeedBox = new QCheckBox(QStringLiteral("&Average Instantaneous Speed"), IncludeGroup);
  LinkSpeedBox = new QCheckBox(QStringLiteral("Average &Link Speed"), IncludeGroup);
  OnlyAveragesBox = new QCheckBox(QStringLiteral("&Only Averages, not the Trips"), IncludeGroup);
  boxes->addWidget(DesignSpeedBox, 0, 0);
  boxes->addWidget(OnlyAveragesBox, 0, 1);
  boxes->addWidget(AverageSpeedBox, 1, 0);
  boxes->addWidget(LinkSpeedBox, 2, 0);
  panel->addWidget(IncludeGroup);
  Initialise();
  // After Initialise, which re-read the report settings.
  const TTandDOptionsRecord& options = TTandDOptions();
  DesignSpeedBox->setChecked(options.PlotDesignSpeed != 0);
  AverageSpeedBox->setChecked(options.PlotAverageSpeed != 0);
  LinkSpeedBox->setChecked(options.PlotLinkSpeed != 0);
  OnlyAveragesBox->setChecked(options.PlotOnlyAverages != 0);
  // The boxes are connected only afterwards, so the starting state has to be set by hand.
  enableOnlyAverages();
  connect(AverageSpeedBox, &QCheckBox::toggled, this, &TTripTripPlotsForm::enableOnlyAverages);
  connect(LinkSpeedBox, &QCheckBox::toggled, this, &TTripTripPlotsForm::enableOnlyAverages);
}

void TTripTripPlotsForm::enableOnlyAverages() {
  OnlyAveragesBox->setEnabled(AverageSpeedBox->isChecked() || LinkSpeedBox->isChecked());
}

// Counts the directions the plots must cover: 0, 1 or 2. A row whose Directions is 2 covers both
// and settles it at once. Otherwise rows with 0 and 0 give 1, rows with 0 and 1 give 2, and
// nothing checked gives 0.
int TTripTripPlotsForm::ChosenDirections() const {
  bool travelled[2] = {false, false};
  for (const TTripListRow* r : CheckedRows()) {
    if (r->Directions == 2) return 2;
    if (r->Directions == 0 || r->Directions == 1) travelled[r->Directions] = true;
  }
  return int(travelled[0]) + int(travelled[1]);
}

// The options are filled in first because the base method writes the settings out.
void TTripTripPlotsForm::done(int result) {
  TTandDOptionsRecord& options = TTandDOptions();
  options.PlotDesignSpeed = DesignSpeedBox->isChecked();
  options.PlotAverageSpeed = AverageSpeedBox->isChecked();
  options.PlotLinkSpeed = LinkSpeedBox->isChecked();
  options.PlotOnlyAverages = OnlyAveragesBox->isChecked();
  TTripSelectionForm::done(result);
}

}  // namespace wl
