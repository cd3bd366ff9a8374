/*
 * Shows the counting intervals as a check list and hands back the times of day left checked.
 * Choose creates a form for one call, fills it, runs it modally and reads the checks after it
 * closes. Each row carries its numbers as item data, the time in column 0 and the counts in the
 * columns after it, and both sorting and the result read that data instead of the displayed text.
 * The flag changing_ is shared by filling and check handling, so that changes made by the code are
 * not taken for the user's.
 */
#include "editing/ui/turningmovementcountdlg.h"

#include "model/preferences.h"
#include "platform/services.h"
#include "controls/ui/customcontrols.h"

#include <QApplication>
#include <algorithm>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace wl {

namespace {
constexpr int TimeRole = Qt::UserRole;
constexpr int CountRole = Qt::UserRole + 1;
}  // namespace

TTurningMovementCountForm::TTurningMovementCountForm(QWidget* parent, bool showHints) : QDialog(parent) {
  setObjectName(QStringLiteral("TurningMovementCountForm"));
  setWindowTitle(QStringLiteral("Select Turning Movement Count(s)"));
  auto* layout = new QVBoxLayout(this);
  HeaderLabel = new QLabel(this);
  HeaderLabel->setObjectName(QStringLiteral("HeaderLabel"));
  HeaderLabel->setWordWrap(true);
  layout->addWidget(HeaderLabel);
  CountsListView = new TListViewEx(this);
  CountsListView->setObjectName(QStringLiteral("CountsListView"));
  CountsListView->setRootIsDecorated(false);
  CountsListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  CountsListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  CountsListView->header()->setStretchLastSection(false);
  CountsListView->onCompare = [this](QTreeWidgetItem* a, QTreeWidgetItem* b) { return CountsListViewCompare(a, b); };
  CountsListView->setSortOrder(TSortOption::soAscending);
  connect(CountsListView->header(), &QHeaderView::sectionClicked, CountsListView,
          [this](int c) { CountsListView->columnClick(c); });
  // itemChanged also fires for texts and data in the count columns; only column 0 holds a check
  // box, so other columns are dropped here.
  connect(CountsListView, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item, int column) {
            if (column == 0) CountsListViewChange(item);
          });
  layout->addWidget(CountsListView, 1);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  HelpBtn = new QPushButton(QStringLiteral("&Help"), this);
  OKBtn->setDefault(true);
  if (showHints) OKBtn->setToolTip(QStringLiteral("Average the checked counts into hourly volumes"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(HelpBtn);
  layout->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [] { helpViewer().showContext(UtdfHelpContext); });
  resize(560, 400);
  // The list is still empty at this point, so OK starts disabled.
  updateOk();
}

TTurningMovementCountForm::~TTurningMovementCountForm() { CountsListView->clear(); }

void TTurningMovementCountForm::Fill(const UtdfCountsList& counts, const QStringList& headerLines) {
  HeaderLabel->setText(headerLines.join(u'\n'));
  // Setting texts, data and checks below raises itemChanged for each row. The flag keeps the
  // handler quiet until the list is complete, and updateOk then runs once at the end.
  changing_ = true;
  CountsListView->clear();
  QStringList captions;
  for (const UtdfCountColumn& c : counts.Columns) captions << c.Caption;
  CountsListView->setColumnCount(int(captions.size()));
  CountsListView->setHeaderLabels(captions);
  for (int i = 0; i < int(counts.Columns.size()); ++i) {
    CountsListView->setColumnWidth(i, counts.Columns[size_t(i)].Width);
    CountsListView->headerItem()->setTextAlignment(i, Qt::AlignCenter);
  }
  CountsListView->header()->setMinimumSectionSize(16);
  for (const UtdfCountRow& row : counts.Rows) {
    auto* item = new QTreeWidgetItem(CountsListView);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setText(0, row.Caption);
    item->setData(0, TimeRole, row.TimeOfDay);
    item->setCheckState(0, Qt::Checked);
    for (size_t k = 0; k < row.Values.size(); ++k) {
      // Column 0 is the time, so Values[0] goes to column 1 and Values[3] to column 4.
      const int column = int(k) + 1;
      item->setText(column, QString::number(row.Values[k]));
      item->setData(column, CountRole, qlonglong(row.Values[k]));
      item->setTextAlignment(column, Qt::AlignCenter);
    }
    item->setTextAlignment(0, Qt::AlignCenter);
  }
  changing_ = false;
  // The time beside its check box needs more than its designed width.
  CountsListView->resizeColumnToContents(0);
  // The wider of the fitted and the designed width wins: fitted 72 against designed 60 gives 72,
  // fitted 50 gives 60. front() requires counts to have at least one column.
  CountsListView->setColumnWidth(0, std::max(CountsListView->columnWidth(0), counts.Columns.front().Width));
  CountsListView->setSortColumn(0);
  updateOk();
}

// Walks the rows from top to bottom, so the times follow the list's current order, which sorting
// can make differ from the file's.
std::vector<int32_t> TTurningMovementCountForm::CheckedTimesOfDay() const {
  std::vector<int32_t> times;
  for (int i = 0; i < CountsListView->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = CountsListView->topLevelItem(i);
    if (item->checkState(0) == Qt::Checked) times.push_back(item->data(0, TimeRole).toInt());
  }
  return times;
}

// A changed row that is not the current one changes alone. For the current row the state is copied
// to the selection with changing_ set, because each setCheckState would otherwise enter this
// handler again.
void TTurningMovementCountForm::CountsListViewChange(QTreeWidgetItem* item) {
  if (changing_ || !item || CountsListView->topLevelItemCount() == 0) return;
  if (item == CountsListView->currentItem()) {
    changing_ = true;
    const Qt::CheckState state = item->checkState(0);
    for (QTreeWidgetItem* selected : CountsListView->selectedItems()) selected->setCheckState(0, state);
    changing_ = false;
  }
  updateOk();
}

// Compares the stored numbers, so 9 comes before 10, which a text comparison would reverse. A cell
// without data counts as 0.
int TTurningMovementCountForm::CountsListViewCompare(QTreeWidgetItem* a, QTreeWidgetItem* b) const {
  const int column = CountsListView->sortColumn();
  const int role = column == 0 ? TimeRole : CountRole;
  const qlonglong x = a->data(column, role).toLongLong(), y = b->data(column, role).toLongLong();
  return x < y ? -1 : (x > y ? 1 : 0);
}

void TTurningMovementCountForm::updateOk() { OKBtn->setEnabled(!CheckedTimesOfDay().empty()); }

// The placement is restored before Fill, which then sets the column widths, and it is saved after
// Cancel as well as after OK. The vector checked is written only on OK, so a cancelled dialog
// leaves the caller's contents alone.
bool TurningMovementCountFormChooser::Choose(const UtdfCountsList& counts, const QStringList& headerLines,
                                             std::vector<int32_t>& checked) {
  TTurningMovementCountForm form(QApplication::activeWindow(), DesktopPrefs.ShowHints != 0);
  const QString name = QStringLiteral("TurningMovementCount");
  if (restore_) restore_(name, &form);
  form.Fill(counts, headerLines);
  const bool ok = form.exec() == QDialog::Accepted;
  if (save_) save_(name, &form);
  if (ok) checked = form.CheckedTimesOfDay();
  return ok;
}

}  // namespace wl
