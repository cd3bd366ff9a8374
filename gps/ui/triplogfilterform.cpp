/*
 * Shows the suspicious readings of one trip log as a checkable, sortable list and removes the ones
 * left checked. FilterSuspiciousPoints drives it: it finds the readings, runs the form on a copy
 * of them and hands the marked copy on for removal. Sorting moves the rows, so each row carries
 * its index into points_, and comparing, highlighting and OK all go through that index. The check
 * marks live in the list until done() copies them into points_, so Points() has to be read after
 * the form was accepted.
 */
#include "gps/ui/triplogfilterform.h"

#include "gps/triplog.h"
#include "gps/ui/dialogbuttons.h"
#include "model/tables.h"
#include "model/units.h"
#include "platform/services.h"
#include "controls/ui/customcontrols.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace wl {

namespace {

constexpr int FilterHelp = 228;  // the filter's page, with its limits
constexpr int RowRole = Qt::UserRole + 1;
const QString PlacementName = QStringLiteral("PointFilterList");

// Readings that share their time have no acceleration or speed difference.
QString ValueText(float value, const QString& unit) {
  // Catches infinity as well as NaN. A value of 3.14159 becomes "3.14 " followed by the unit.
  if (!std::isfinite(value)) return QStringLiteral("N/D");
  return QString::asprintf("%.2f ", double(value)) + unit;
}

// NaN sorts before every number.
int CompareNumbers(float a, float b) {
  const bool na = !std::isfinite(a), nb = !std::isfinite(b);
  // Only a missing gives 0 - 1 = -1, only b missing gives 1 - 0 = 1, both missing gives 0. Plain <
  // and > on NaN would call it equal to every number and break the sort order.
  if (na || nb) return int(nb) - int(na);
  return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace

TTripLogFilterForm::TTripLogFilterForm(QWidget* parent, TTripLog& log, const TBadPointsArray& points)
    : QDialog(parent), log_(log), points_(points) {
  setObjectName(QStringLiteral("TripLogFilterForm"));
  setWindowTitle(QStringLiteral("Filter Points from \"") + log.DisplayName() + QStringLiteral("\""));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Remove points matching filter:"), this));
  PointsList = new TListViewEx(this);
  PointsList->setObjectName(QStringLiteral("PointsList"));
  PointsList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  PointsList->setAllColumnsShowFocus(true);
  PointsList->setHeaderLabels({QStringLiteral("Point #"), QStringLiteral("Time (sec)"),
                               QStringLiteral("Accel. [speed only]"), QStringLiteral("Accel. [both]"),
                               QStringLiteral("Speed diff."), QStringLiteral("Distance")});
  layout->addWidget(PointsList, 1);

  // The conversion to the user's speed unit is for the texts only; points_ keeps the values as
  // they were found.
  const int unit = SpeedUnit();
  const double factor = SpeedUnitFactor(unit);
  const QString speed = SpeedUnitName(unit);
  const QString acceleration = speed + QStringLiteral("/s");
  for (size_t i = 0; i < points_.size(); ++i) {
    const TBadPoint& b = points_[i];
    auto* item = new QTreeWidgetItem(PointsList);
    // The index stays right when sorting moves the row, provided points_ is neither reordered nor
    // resized while the list exists.
    item->setData(CPoint, RowRole, int(i));
    item->setText(CPoint, QString::number(b.PointIndex + 1));
    item->setText(CTime, QString::asprintf("%.1f", double(b.Time)));
    item->setText(CAccelerationSpeeds, ValueText(float(b.AccelerationSpeeds * factor), acceleration));
    item->setText(CAccelerationPositions, ValueText(float(b.AccelerationPositions * factor), acceleration));
    item->setText(CSpeedDifference, ValueText(float(b.SpeedDifference * factor), speed));
    item->setText(CDistance, FormatDistance(ShortDistanceNames, b.Distance));
    for (int c = CTime; c < ColumnCount; ++c) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Rows start checked, so pressing OK at once marks the whole list for removal.
    item->setCheckState(CPoint, Qt::Checked);
  }
  // Compares the stored numbers, not the texts: 1.001 and 1.004 both read "1.00" but still sort
  // apart, and 9.0 comes before 10.0.
  PointsList->onCompare = [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    return compare(PointsList->sortColumn(), points_[size_t(a->data(CPoint, RowRole).toInt())],
                   points_[size_t(b->data(CPoint, RowRole).toInt())]);
  };
  for (int c = 0; c < ColumnCount; ++c) PointsList->resizeColumnToContents(c);
  connect(PointsList, &QTreeWidget::itemSelectionChanged, this, &TTripLogFilterForm::selectionChanged);

  auto* buttons = new QHBoxLayout;
  auto* check = new QPushButton(QStringLiteral("&Check All"), this);
  auto* uncheck = new QPushButton(QStringLiteral("&Uncheck All"), this);
  buttons->addWidget(check);
  buttons->addWidget(uncheck);
  OKBtn = AddOkCancelHelp(this, buttons, FilterHelp);
  layout->addLayout(buttons);
  connect(check, &QPushButton::clicked, this, &TTripLogFilterForm::CheckAll);
  connect(uncheck, &QPushButton::clicked, this, &TTripLogFilterForm::UncheckAll);
  // The default size is set first so that a restored placement has the last word.
  resize(560, 360);
  formPlacements().restore(PlacementName, this);
}

TTripLogFilterForm::~TTripLogFilterForm() = default;

int TTripLogFilterForm::compare(int column, const TBadPoint& a, const TBadPoint& b) const {
  switch (column) {
    case CPoint: return a.PointIndex < b.PointIndex ? -1 : a.PointIndex > b.PointIndex ? 1 : 0;
    case CTime: return CompareNumbers(a.Time, b.Time);
    case CAccelerationSpeeds: return CompareNumbers(a.AccelerationSpeeds, b.AccelerationSpeeds);
    case CAccelerationPositions: return CompareNumbers(a.AccelerationPositions, b.AccelerationPositions);
    case CSpeedDifference: return CompareNumbers(a.SpeedDifference, b.SpeedDifference);
    case CDistance: return CompareNumbers(a.Distance, b.Distance);
  }
  return 0;
}

bool TTripLogFilterForm::AnyChecked() const {
  for (int i = 0; i < PointsList->topLevelItemCount(); ++i)
    if (PointsList->topLevelItem(i)->checkState(CPoint) == Qt::Checked) return true;
  return false;
}

void TTripLogFilterForm::setChecks(bool checked) {
  const QList<QTreeWidgetItem*> selected = PointsList->selectedItems();
  // A single selected row is not taken as a choice, since a plain click already selects one; the
  // whole list changes then. With three rows selected, only those three change.
  const bool onlySelected = selected.size() > 1;
  for (int i = 0; i < PointsList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = PointsList->topLevelItem(i);
    if (!onlySelected || item->isSelected()) item->setCheckState(CPoint, checked ? Qt::Checked : Qt::Unchecked);
  }
}

// Turns the selected rows into reading numbers of the log and passes them on in ascending order,
// which selectedItems() does not promise. With nothing selected the list passed is empty.
void TTripLogFilterForm::selectionChanged() {
  std::vector<int> indices;
  for (QTreeWidgetItem* item : PointsList->selectedItems())
    indices.push_back(points_[size_t(item->data(CPoint, RowRole).toInt())].PointIndex);
  std::sort(indices.begin(), indices.end());
  log_.HighlightPoints(this, indices);
}

// OK and Cancel both end here, but only OK writes the check marks into points_; after Cancel the
// Remove values stay as they came in.
void TTripLogFilterForm::done(int result) {
  if (result == QDialog::Accepted)
    for (int i = 0; i < PointsList->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = PointsList->topLevelItem(i);
      points_[size_t(item->data(CPoint, RowRole).toInt())].Remove = item->checkState(CPoint) == Qt::Checked;
    }
  // The flag keeps the placement from being saved twice if done() runs again for the same form.
  if (!placementSaved_) {
    placementSaved_ = true;
    formPlacements().save(PlacementName, this);
  }
  QDialog::done(result);
}

bool FilterSuspiciousPoints(TTripLog& log, QWidget* parent) {
  const TBadPointsArray points = FindSuspiciousPoints(log, TSuspiciousPointLimits::FromOptions());
  if (points.empty()) return false;
  TTripLogFilterForm form(parent, log, points);
  // The form is still alive after exec(), so its list can be asked directly. OK with no row
  // checked counts as nothing deleted and leaves the log alone.
  if (form.exec() != QDialog::Accepted || !form.AnyChecked()) return false;
  return RemoveSuspiciousPoints(log, form.Points());
}

}  // namespace wl
