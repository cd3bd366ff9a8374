#pragma once
// The points table of a trip log: every reading with a check box (unchecked
// = disabled), the readings the user selects highlighted in the other
// views, and the split of the log at one reading.
#include "platform/installslots.h"

#include <QWidget>
#include <vector>

class QPushButton;
class QTreeWidgetItem;

namespace wl {

class TListViewEx;
class TTripLog;

class TTripLogDetailsTableForm : public QWidget {
  Q_OBJECT
public:
  enum Column { CPoint, CTime, CPrevNode, CNextNode, CSpeed, CHeading, CDistance, CLongitude, CLatitude, ColumnCount };

  // A window of its own, owned by `mainWindow`; freed when it closes.
  TTripLogDetailsTableForm(QWidget* mainWindow, TTripLog& log);
  ~TTripLogDetailsTableForm() override;

  // nullptr once the log was removed.
  TTripLog* Log() const { return log_; }
  // The open tables of a log.
  static std::vector<TTripLogDetailsTableForm*> TablesOf(const TTripLog* log);

  // What the log tells its tables (none of these pushes an undo step or
  // highlights points): closed when the log goes, the given points
  // selected, every row's check taken from its point (the rows rebuilt when
  // the points are no longer those listed), and after a split the tables of
  // the first log cut to its length with a table opened for the second.
  static void CloseIfShowing(const TTripLog* log);
  static void SelectPoints(const TTripLog* log, const std::vector<int>& indices);
  static void RefreshTables(const TTripLog* log, const void* sender);
  static void SplitTables(const TTripLog* first, TTripLog* second);
  void SelectRows(const std::vector<int>& indices);
  void RefreshChecks();

  // "&Enable All" / "&Disable All": the selected rows, every row when none
  // is selected; one undo step when any point changes.
  void CheckSelected(bool enabled);
  // "&Split Trip Log" at the one selected row.
  void SplitBtnClick();

  // The point of a row.
  static int PointOf(const QTreeWidgetItem* item);

  TListViewEx* PointsList = nullptr;
  QPushButton* EnableAllBtn = nullptr;
  QPushButton* DisableAllBtn = nullptr;
  QPushButton* SplitBtn = nullptr;

  static constexpr const char* PlacementName = "TripLogDetailsTable";

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void fillRows();
  void showRowState(QTreeWidgetItem* item, bool enabled);
  void itemChanged(QTreeWidgetItem* item, int column);
  // Makes every point's state its row's check (after one undo step); false
  // when nothing was to change.
  bool applyChecks(const std::vector<QTreeWidgetItem*>& rows, bool checked);
  void selectionChanged();
  void fitColumns();
  int compare(int column, int a, int b) const;

  TTripLog* log_;
  std::vector<QTreeWidgetItem*> rows_;  // by point
  bool ignoreChanges_ = false;
};

// Fills the trip logs' points-table hooks with the routines above.
std::vector<ScopedInstall> InstallPointsTableHooks();

}  // namespace wl
