#pragma once
// "Select Turning Movement Count(s)": the counting intervals of a
// turning-movement-count file with check boxes, whose average becomes the
// intersection's volumes.
#include "editing/countvolumes.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidgetItem;

namespace wl {

class TListViewEx;

class TTurningMovementCountForm : public QDialog {
public:
  explicit TTurningMovementCountForm(QWidget* parent, bool showHints);
  ~TTurningMovementCountForm() override;

  QLabel* HeaderLabel = nullptr;
  TListViewEx* CountsListView = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* HelpBtn = nullptr;

  // One checked row per interval, its data the time of day.
  void Fill(const UtdfCountsList& counts, const QStringList& headerLines);
  std::vector<int32_t> CheckedTimesOfDay() const;

  // A row's check changed: the focused row's state goes to every selected row.
  void CountsListViewChange(QTreeWidgetItem* item);
  int CountsListViewCompare(QTreeWidgetItem* a, QTreeWidgetItem* b) const;

private:
  void updateOk();
  bool changing_ = false;
};

// The chooser the program installs: a form for each count file, placed
// where the user left it ("TurningMovementCount").
class TurningMovementCountFormChooser : public TurningMovementCountChooser {
public:
  using Placement = void (*)(const QString& name, QWidget* form);
  TurningMovementCountFormChooser(Placement restore, Placement save) : restore_(restore), save_(save) {}
  bool Choose(const UtdfCountsList& counts, const QStringList& headerLines, std::vector<int32_t>& checked) override;

private:
  Placement restore_;
  Placement save_;
};

}  // namespace wl
