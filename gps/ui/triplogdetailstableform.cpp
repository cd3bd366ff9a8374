/*
 * Lists the points of a trip log in a sortable table and keeps it in step with the log and its
 * other views. fillRows makes one row per point; each row carries its point's index, and rows_
 * stays in point order however the list is sorted. Check changes by the user go through
 * applyChecks, which records an undo step, changes the log and notifies the rest of the program.
 * Changes made elsewhere arrive through the hooks installed at the end, which find the open tables
 * by their log. ignoreChanges_ is set while code alters rows, so that those signals are not taken
 * for user input. A null log_ means the log is gone.
 */
#include "gps/ui/triplogdetailstableform.h"

#include "gps/coordinatetext.h"
#include "gps/gpstime.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "model/diagramform.h"
#include "model/document.h"
#include "model/intersectionlink.h"
#include "model/lists.h"
#include "model/tables.h"
#include "model/undohooks.h"
#include "model/units.h"
#include "platform/services.h"
#include "controls/ui/customcontrols.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMainWindow>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <numeric>

namespace wl {

namespace {

// The row's point index is kept under this role in the CPoint column, since sorting moves the rows
// and the visible number starts at 1.
constexpr int PointRole = Qt::UserRole + 1;
const QString NoNode = QStringLiteral("- -");
// The designed widths, shared out across the client width.
constexpr int DesignedWidths[TTripLogDetailsTableForm::ColumnCount] = {54, 70, 80, 80, 78, 84, 96, 124, 118};

// Every table enters itself in its constructor and leaves in its destructor, so the list holds no
// destroyed window.
std::vector<TTripLogDetailsTableForm*>& openTables() {
  static std::vector<TTripLogDetailsTableForm*> tables;
  return tables;
}

QString NodeName(const IntersectionLink* node) {
  return node && node->Intersection ? IntersectionDisplayName(node->Parameters()) : NoNode;
}

template <typename T>
int CompareValues(T a, T b) {
  // Uses only the less-than operator; values that cannot be ordered, such as NaN, count as equal.
  return a < b ? -1 : b < a ? 1 : 0;
}

// Time is held in days and its sign is ignored, so -0.001 and 0.001 both come to 86.4 seconds, in
// the column and in the sort.
double AbsoluteSeconds(const TTripLogPoint& p) { return std::fabs(double(p.Time)) * SecondsPerDay; }

}  // namespace

TTripLogDetailsTableForm::TTripLogDetailsTableForm(QWidget* mainWindow, TTripLog& log)
    : QWidget(mainWindow, Qt::Window), log_(&log) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("TripLogDetailsTableForm"));
  openTables().push_back(this);

  auto* layout = new QVBoxLayout(this);
  PointsList = new TListViewEx(this);
  PointsList->setObjectName(QStringLiteral("PointsList"));
  PointsList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  PointsList->setAllColumnsShowFocus(true);
  PointsList->setUniformRowHeights(true);
  PointsList->header()->setStretchLastSection(false);
  // The list compares rows, while compare() works on point indices, so each row is translated
  // first.
  PointsList->onCompare = [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    return compare(PointsList->sortColumn(), PointOf(a), PointOf(b));
  };
  // The filter lets fitColumns follow the size of the list itself.
  PointsList->installEventFilter(this);
  layout->addWidget(PointsList, 1);
  auto* buttons = new QHBoxLayout;
  EnableAllBtn = new QPushButton(QStringLiteral("&Enable All"), this);
  EnableAllBtn->setToolTip(QStringLiteral("Check all selected points"));
  DisableAllBtn = new QPushButton(QStringLiteral("&Disable All"), this);
  DisableAllBtn->setToolTip(QStringLiteral("Uncheck all selected points"));
  SplitBtn = new QPushButton(QStringLiteral("&Split Trip Log"), this);
  SplitBtn->setToolTip(QStringLiteral("Split the trip log at the selected point making two trip logs"));
  buttons->addWidget(EnableAllBtn);
  buttons->addWidget(DisableAllBtn);
  buttons->addStretch(1);
  buttons->addWidget(SplitBtn);
  layout->addLayout(buttons);
  connect(EnableAllBtn, &QPushButton::clicked, this, [this] { CheckSelected(true); });
  connect(DisableAllBtn, &QPushButton::clicked, this, [this] { CheckSelected(false); });
  connect(SplitBtn, &QPushButton::clicked, this, &TTripLogDetailsTableForm::SplitBtnClick);
  connect(PointsList, &QTreeWidget::itemChanged, this, &TTripLogDetailsTableForm::itemChanged);
  connect(PointsList, &QTreeWidget::itemSelectionChanged, this, &TTripLogDetailsTableForm::selectionChanged);
  // Sorting takes the rows out and puts them back: the selection stays.
  auto kept = std::make_shared<std::vector<int>>();
  // Both handlers share kept through the shared_ptr. This one notes the selected points and raises
  // the flag, so that taking the rows out does not pass for the user clearing the selection.
  connect(PointsList, &TListViewEx::beforeSort, this, [this, kept] {
    // A second pass must not overwrite kept, because by then the selection may already be lost. A
    // sort started from within fillRows is skipped for the same flag.
    if (ignoreChanges_) return;  // one click may sort twice
    kept->clear();
    for (QTreeWidgetItem* item : PointsList->selectedItems()) kept->push_back(PointOf(item));
    ignoreChanges_ = true;
  });
  connect(PointsList, &TListViewEx::columnClicked, this, [this, kept] {
    ignoreChanges_ = false;
    // Points are remembered by index, not by position, so they are found again wherever the sort
    // has put them.
    SelectRows(*kept);
  });

  // The logs of another document are not this table's.
  connect(&ShownDocument().Notifier(), &DocumentNotifier::documentReplacing, this, [this] {
    // Dropped before closing, so that nothing running from here on reaches into the old document's
    // log.
    log_ = nullptr;
    close();
  });

  fillRows();
  resize(704, 240);
  // Applied after the default size, so that a saved placement can replace it.
  formPlacements().restore(QLatin1String(PlacementName), this);
}

TTripLogDetailsTableForm::~TTripLogDetailsTableForm() {
  log_ = nullptr;
  std::erase(openTables(), this);
}

int TTripLogDetailsTableForm::PointOf(const QTreeWidgetItem* item) {
  // No row gives -1, which compare() rejects and SelectRows skips.
  return item ? item->data(CPoint, PointRole).toInt() : -1;
}

// Returns a copy, so callers can close or open tables while they loop over it. A null log matches
// nothing; otherwise it would match every table whose log is gone.
std::vector<TTripLogDetailsTableForm*> TTripLogDetailsTableForm::TablesOf(const TTripLog* log) {
  std::vector<TTripLogDetailsTableForm*> tables;
  for (TTripLogDetailsTableForm* t : openTables())
    if (log && t->log_ == log) tables.push_back(t);
  return tables;
}

void TTripLogDetailsTableForm::fillRows() {
  // Setting check states and clearing the list raise signals that would otherwise be handled as
  // edits by the user.
  ignoreChanges_ = true;
  PointsList->clear();
  // clear() has deleted the items, so the pointers to them must go as well.
  rows_.clear();
  if (!log_) {
    ignoreChanges_ = false;
    return;
  }
  TTripLog& log = *log_;
  setWindowTitle(QStringLiteral("Points in \"") + log.DisplayName() + QStringLiteral("\""));
  const int speedUnit = SpeedUnit();
  const int distanceUnit = DistanceUnit();
  const double speedFactor = SpeedUnitFactor(speedUnit) / SpeedUnitFactors[3];  // m/s to the user's unit
  const double distanceFactor = DistanceUnitFactor(distanceUnit);
  PointsList->setHeaderLabels({QStringLiteral("Point #"), QStringLiteral("Time (sec)"), QStringLiteral("Prev Node"),
                               QStringLiteral("Next Node"),
                               QStringLiteral("Speed (") + SpeedUnitName(speedUnit) + QStringLiteral(")"),
                               QStringLiteral("Heading (deg)"),
                               QStringLiteral("Distance (") + DistanceUnitName(LongDistanceNames, distanceUnit) +
                                   QStringLiteral(")"),
                               QStringLiteral("Longitude"), QStringLiteral("Latitude")});
  // The intersections around each point along the first diagram whose
  // artery the run follows.
  const TDiagramForm* diagram = nullptr;
  // The loop over the diagrams cannot be left early, so once one matches the remaining calls
  // return at once. The log is assigned to each diagram before it is asked whether it runs along
  // the artery. Without a match both node columns show "- -".
  ForEachArterialFrame([&](TDiagramForm* w) {
    if (diagram) return;
    log.AssignToDiagram(*w);
    if (log.IsAlongArtery(*w)) diagram = w;
  });
  QList<QTreeWidgetItem*> items;
  const int n = int(log.Points.size());
  rows_.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    const TTripLogPoint& p = log.Points[size_t(i)];
    auto* item = new QTreeWidgetItem;
    // The stored index counts from 0 and the text from 1, so point 0 reads "1".
    item->setData(CPoint, PointRole, i);
    item->setText(CPoint, QString::number(i + 1));
    item->setText(CTime, QString::asprintf("%.1f", AbsoluteSeconds(p)));
    IntersectionLink* after = nullptr;
    IntersectionLink* before = nullptr;
    if (diagram) log.NeighbouringIntersections(*diagram, i, after, before);
    item->setText(CPrevNode, NodeName(before));
    item->setText(CNextNode, NodeName(after));
    item->setText(CSpeed, QString::asprintf("%.2f", double(p.Speed) * speedFactor));
    // Headings are stored in radians: 1.5708 is shown as "90.00".
    item->setText(CHeading, QString::asprintf("%.2f", double(p.Heading) * 180 / std::numbers::pi));
    item->setText(CDistance,
                  i == 0 ? NoNode : QString::asprintf("%.2f", log.SegmentLength(i) * distanceFactor));
    double latitude = 0, longitude = 0;
    log.GetPointLatLong(i, latitude, false, longitude);
    QString longitudeText, latitudeText;
    FormatLongitudeLatitude(longitude, latitude, longitudeText, latitudeText);
    item->setText(CLongitude, longitudeText);
    item->setText(CLatitude, latitudeText);
    for (int c : {CTime, CSpeed, CHeading, CDistance}) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    const bool enabled = IsTripPointEnabled(log, i);
    item->setCheckState(CPoint, enabled ? Qt::Checked : Qt::Unchecked);
    showRowState(item, enabled);
    items.append(item);
    rows_.push_back(item);
  }
  PointsList->addTopLevelItems(items);
  // The rows were added in point order, so a sort the user had chosen is applied again.
  if (PointsList->sortOrder() != TSortOption::soNone) PointsList->setSortColumn(PointsList->sortColumn());
  // Fresh rows are unselected, and a split needs exactly one selected row.
  SplitBtn->setEnabled(false);
  ignoreChanges_ = false;
  fitColumns();
}

// Strikes out and greys the row of a disabled point. Changing fonts and colours raises itemChanged
// for rows in the list, so callers hold ignoreChanges_ set around this.
void TTripLogDetailsTableForm::showRowState(QTreeWidgetItem* item, bool enabled) {
  QFont font = PointsList->font();
  font.setStrikeOut(!enabled);
  const QBrush brush = enabled ? PointsList->palette().brush(QPalette::Text) : QBrush(Qt::gray);
  for (int c = 0; c < ColumnCount; ++c) {
    item->setFont(c, font);
    item->setForeground(c, brush);
  }
}

void TTripLogDetailsTableForm::fitColumns() {
  const int total = std::accumulate(std::begin(DesignedWidths), std::end(DesignedWidths), 0);
  // The client width less a vertical scroll bar, shown or not: the columns
  // do not jump when one appears.
  const int width = PointsList->width() - 2 * PointsList->frameWidth() -
                    style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, PointsList);
  // Before the layout has given the list a size there is nothing to share out.
  if (width <= 0) return;
  // The designed widths add up to 784. At a width of 392 the first column gets 54 * 392 / 784 =
  // 27; at 300 it would get 20 and is held at 24. Multiplying first matters, since the integer
  // division 54 / 784 would give 0.
  for (int c = 0; c < ColumnCount; ++c) PointsList->setColumnWidth(c, std::max(24, DesignedWidths[c] * width / total));
}

bool TTripLogDetailsTableForm::eventFilter(QObject* watched, QEvent* event) {
  // The list's own size, once the layout gave it one.
  if (watched == PointsList && event->type() == QEvent::Resize) fitColumns();
  // The resize is only observed here; the event still goes on to the list.
  return QWidget::eventFilter(watched, event);
}

int TTripLogDetailsTableForm::compare(int column, int a, int b) const {
  // The points can outnumber the rows, or the rows the points, until the table is refilled. Both
  // indices must lie within the shorter of the two, and anything else counts as equal.
  if (!log_ || a < 0 || b < 0 || size_t(std::max(a, b)) >= std::min(log_->Points.size(), rows_.size())) return 0;
  const TTripLogPoint& p = log_->Points[size_t(a)];
  const TTripLogPoint& q = log_->Points[size_t(b)];
  switch (column) {
    case CPoint: return CompareValues(a, b);
    case CTime: return CompareValues(AbsoluteSeconds(p), AbsoluteSeconds(q));
    case CPrevNode:
    case CNextNode:
      // Node names exist only as row text, so these columns compare what is shown, without regard
      // to case. rows_ can be indexed by point because it is in point order.
      return QString::localeAwareCompare(rows_[size_t(a)]->text(column).toLower(),
                                         rows_[size_t(b)]->text(column).toLower());
    // The remaining columns compare the log's own values, not the rounded text, so the chosen unit
    // does not affect the order and "12.30" can still differ from "12.30".
    case CSpeed: return CompareValues(p.Speed, q.Speed);
    case CHeading: return CompareValues(p.Heading, q.Heading);
    case CDistance: return CompareValues(log_->SegmentLength(a), log_->SegmentLength(b));
    case CLongitude: return CompareValues(p.Longitude, q.Longitude);
    case CLatitude: return CompareValues(p.Latitude, q.Latitude);
  }
  return 0;
}

// Common path of a clicked check box and of the two buttons. It first tests whether any point
// differs from the wanted state, so that a call that changes nothing leaves no undo step.
bool TTripLogDetailsTableForm::applyChecks(const std::vector<QTreeWidgetItem*>& rows, bool checked) {
  if (!log_) return false;
  TTripLog& log = *log_;
  const bool anyDiffers = std::any_of(rows.begin(), rows.end(), [&](QTreeWidgetItem* item) {
    return IsTripPointEnabled(log, PointOf(item)) != checked;
  });
  if (!anyDiffers) return false;
  // Recorded before the first point changes, so that the step holds the state to go back to.
  undoRecorder().DisableTripLogPoints(TripLogs().IndexOfTripLog(&log));
  ignoreChanges_ = true;
  for (QTreeWidgetItem* item : rows) item->setCheckState(CPoint, checked ? Qt::Checked : Qt::Unchecked);
  bool changed = false;
  // The checks are now the wanted state, and each point that disagrees with its row is brought in
  // line. Points that already agree are left alone.
  for (QTreeWidgetItem* item : rows_) {
    const int i = PointOf(item);
    const bool enabled = item->checkState(CPoint) == Qt::Checked;
    if (IsTripPointEnabled(log, i) == enabled) continue;
    SetTripPointEnabled(log, i, enabled);
    showRowState(item, enabled);
    changed = true;
  }
  ignoreChanges_ = false;
  if (changed) {
    log.RefreshListRow();  // marks the document changed
    // This table goes along as the sender. RefreshTables leaves out the table it is given as
    // sender, whose rows are already up to date here.
    log.NotifyChanged(this, true);
    log.RefreshPlotWindows();
  }
  return changed;
}

void TTripLogDetailsTableForm::itemChanged(QTreeWidgetItem* item, int column) {
  // The signal is raised for any change to an item, so edits made by code and other columns are
  // left out.
  if (ignoreChanges_ || !log_ || column != CPoint) return;
  const int i = PointOf(item);
  const bool checked = item->checkState(CPoint) == Qt::Checked;
  // Check and point already agree, so something other than the check changed.
  if (IsTripPointEnabled(*log_, i) == checked) return;
  std::vector<QTreeWidgetItem*> rows{item};
  // Clicking the box of a selected row applies to the whole selection: with rows 3, 4 and 5
  // selected, unchecking 4 unchecks all three, while unchecking row 9 affects only row 9.
  if (item->isSelected()) {
    const QList<QTreeWidgetItem*> selected = PointsList->selectedItems();
    rows.assign(selected.begin(), selected.end());
  }
  // The row itself already shows the new check: the step must see the
  // point as it was, which applyChecks's test does.
  applyChecks(rows, checked);
}

void TTripLogDetailsTableForm::CheckSelected(bool enabled) {
  QList<QTreeWidgetItem*> selected = PointsList->selectedItems();
  std::vector<QTreeWidgetItem*> rows(selected.begin(), selected.end());
  if (rows.empty()) rows = rows_;
  applyChecks(rows, enabled);
}

void TTripLogDetailsTableForm::selectionChanged() {
  const QList<QTreeWidgetItem*> selected = PointsList->selectedItems();
  // Done before the flag is tested, so the button is right even when the selection was changed by
  // code.
  SplitBtn->setEnabled(selected.size() == 1);
  if (ignoreChanges_ || !log_) return;
  std::vector<int> indices;
  for (QTreeWidgetItem* item : selected) {
    const int i = PointOf(item);
    // Disabled points stay selected in this table but are not highlighted in the other views.
    if (IsTripPointEnabled(*log_, i)) indices.push_back(i);
  }
  // selectedItems() does not promise point order, so the indices are sorted before they are passed
  // on.
  std::sort(indices.begin(), indices.end());
  log_->HighlightPoints(this, indices, true);
  for (TTripLogDetailsTableForm* other : TablesOf(log_))
    if (other != this) other->SelectRows(indices);
}

void TTripLogDetailsTableForm::SplitBtnClick() {
  const QList<QTreeWidgetItem*> selected = PointsList->selectedItems();
  // Checked again here, since this public method can also be called without the button.
  if (!log_ || selected.size() != 1) return;
  log_->SplitAtPoint(PointOf(selected.front()));
}

void TTripLogDetailsTableForm::SelectRows(const std::vector<int>& indices) {
  // The flag is simply cleared at the end, not put back to its earlier value, so this must not be
  // called from a stretch of code that still needs it set.
  ignoreChanges_ = true;
  PointsList->clearSelection();
  for (int i : indices)
    if (i >= 0 && size_t(i) < rows_.size()) rows_[size_t(i)]->setSelected(true);
  // Only a single point is scrolled into view. A negative index turns into a huge size_t and fails
  // the test.
  if (indices.size() == 1 && size_t(indices.front()) < rows_.size())
    PointsList->scrollToItem(rows_[size_t(indices.front())]);
  SplitBtn->setEnabled(PointsList->selectedItems().size() == 1);
  ignoreChanges_ = false;
}

void TTripLogDetailsTableForm::RefreshChecks() {
  if (!log_) return;
  // A rebuild replaces every row and so loses the selection and the scroll position. With the
  // count unchanged, the rows are kept and only their checks and look are updated.
  if (rows_.size() != log_->Points.size()) {
    // Readings were added or removed elsewhere (a filter, an undo).
    fillRows();
    return;
  }
  setWindowTitle(QStringLiteral("Points in \"") + log_->DisplayName() + QStringLiteral("\""));
  ignoreChanges_ = true;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const bool enabled = IsTripPointEnabled(*log_, int(i));
    rows_[i]->setCheckState(CPoint, enabled ? Qt::Checked : Qt::Unchecked);
    showRowState(rows_[i], enabled);
  }
  ignoreChanges_ = false;
}

void TTripLogDetailsTableForm::closeEvent(QCloseEvent* event) {
  // Uses the key the constructor restores from, and does not touch log_, which may already be
  // null.
  formPlacements().save(QLatin1String(PlacementName), this);
  QWidget::closeEvent(event);
}

void TTripLogDetailsTableForm::CloseIfShowing(const TTripLog* log) {
  for (TTripLogDetailsTableForm* t : TablesOf(log)) {
    // Forgotten at once: the log is freed before the window is.
    t->log_ = nullptr;
    // Qt deletes a window closed this way later, from the event loop, so it outlives this call and
    // must not need the log any more.
    t->close();
  }
}

void TTripLogDetailsTableForm::SelectPoints(const TTripLog* log, const std::vector<int>& indices) {
  for (TTripLogDetailsTableForm* t : TablesOf(log)) t->SelectRows(indices);
}

void TTripLogDetailsTableForm::RefreshTables(const TTripLog* log, const void* sender) {
  for (TTripLogDetailsTableForm* t : TablesOf(log))
    if (t != sender) t->RefreshChecks();
}

void TTripLogDetailsTableForm::SplitTables(const TTripLog* first, TTripLog* second) {
  const std::vector<TTripLogDetailsTableForm*> tables = TablesOf(first);
  // The first log has already been cut, so its tables are rebuilt from the points that remain.
  for (TTripLogDetailsTableForm* t : tables) t->fillRows();
  // The second half gets a table only if the first had one open and none shows it yet. It shares
  // the first table's parent window and frees itself when closed.
  if (!tables.empty() && second && TablesOf(second).empty())
    (new TTripLogDetailsTableForm(tables.front()->parentWidget(), *second))->show();
}

// The points tables of the trip logs: closed with their log, shown the
// points highlighted elsewhere, refreshed after a change made elsewhere, and
// carried over to both halves of a split.
std::vector<ScopedInstall> InstallPointsTableHooks() {
  std::vector<ScopedInstall> installed;
  // The first function fills the four hooks and the second empties them.
  installed.emplace_back(
      [] {
        TTripLogViewHooks& hooks = TripLogViewHooks();
        hooks.ClosePointsTables = [](TTripLog* log) { TTripLogDetailsTableForm::CloseIfShowing(log); };
        hooks.SelectPoints = [](TTripLog* log, const std::vector<int>& indices) {
          TTripLogDetailsTableForm::SelectPoints(log, indices);
        };
        hooks.RefreshPointsTables = [](TTripLog* log, const void* sender) {
          TTripLogDetailsTableForm::RefreshTables(log, sender);
        };
        hooks.SplitPointsTables = [](TTripLog* first, TTripLog* second) {
          TTripLogDetailsTableForm::SplitTables(first, second);
        };
      },
      [] {
        TTripLogViewHooks& hooks = TripLogViewHooks();
        // The hooks are set to null, not to whatever they held before the install.
        hooks.ClosePointsTables = nullptr;
        hooks.SelectPoints = nullptr;
        hooks.RefreshPointsTables = nullptr;
        hooks.SplitPointsTables = nullptr;
      });
  return installed;
}

}  // namespace wl
