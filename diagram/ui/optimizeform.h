#pragma once
// The offset optimiser's dialog, the list of scanned cycle lengths with
// their band quality, and the window of each intersection's minimum cycle
// lengths. The dialogs only show and read; model/optimize.h does the work.
#include "model/optimize.h"

#include <QDialog>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidgetItem;

namespace wl {

class TCheckGroupBox;
class TListViewEx;
class TScaledSimpleField;

class TOptimizeForm : public QDialog {
  Q_OBJECT
public:
  static constexpr int HelpContext = 222;

  TOptimizeForm(QWidget* owner, TDiagramForm& diagram);
  ~TOptimizeForm() override;
  // The dialog for a diagram with intersections; nullptr otherwise.
  static std::unique_ptr<TOptimizeForm> CreateForDiagram(QWidget* owner, TDiagramForm* diagram);

  // The options as the controls show them.
  OptimizeOptions Options() const;
  // What follows OK: optimises with the options shown.
  OptimizeOutcome RunOptimization();

  QLabel* Heading = nullptr;
  QComboBox* StableIntersection = nullptr;
  QCheckBox* OptimizePhaseSequences = nullptr;
  TScaledSimpleField* ForwardWeightPercent = nullptr;
  TScaledSimpleField* ReverseWeightPercent = nullptr;
  QLabel* RightBoundLabel = nullptr;
  QLabel* LeftBoundLabel = nullptr;
  QLabel* WeightLabel = nullptr;
  TCheckGroupBox* OptimizeCycleLength = nullptr;
  TScaledSimpleField* LowCycleLength = nullptr;
  TScaledSimpleField* HighCycleLength = nullptr;
  QPushButton* ViewCycleLengthConstraintsBtn = nullptr;
  QRadioButton* OptimizeEntireArtery = nullptr;
  QRadioButton* OptimizeInFixedSizeSections = nullptr;
  QRadioButton* OptimizeInPrefixedSections = nullptr;
  TScaledSimpleField* SignalsPerGroup = nullptr;
  QListWidget* SectionBoundaryList = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* HelpBtn = nullptr;

  // OK closes only when every enabled field holds a value it can take.
  void accept() override;

private:
  void weightEdited(TScaledSimpleField* edited, TScaledSimpleField* other);
  void rangeChanged();

  TDiagramForm& diagram_;
  int count_ = 0;
  double minimumCycle_ = 0;
  bool updatingWeights_ = false;
};

// "Cycle Lengths": one line per scanned cycle length with its quality, the
// best one starred and selected.
class TChooseCycleLengthDlg : public QDialog {
  Q_OBJECT
public:
  explicit TChooseCycleLengthDlg(QWidget* parent = nullptr);
  void FillCycleList(const std::vector<double>& scores, int last, double factor, double low);
  int CycleListCompare(QTreeWidgetItem* a, QTreeWidgetItem* b) const;
  // The index of the selected line; the preselected best when none is.
  int SelectedIndex() const;

  QLabel* CycleListLabel = nullptr;
  TListViewEx* CycleList = nullptr;
  QPushButton* OKBtn = nullptr;

private:
  int best_ = 0;
};

// The program's choice of cycle length: the list, shown modally.
class DialogCycleLengthChooser : public CycleLengthChooser {
public:
  int ChooseCycleLength(const std::vector<double>& scores, double factor, double low) override;
};

// "Cycle Length Constraints": the minimum cycle lengths of every
// intersection of every diagram and where they come from.
class TCycleLengthForm : public QDialog {
  Q_OBJECT
public:
  static constexpr const char* PlacementName = "CycleLengthConstraints";
  explicit TCycleLengthForm(QWidget* parent = nullptr);
  int CycleLengthListViewCompare(QTreeWidgetItem* a, QTreeWidgetItem* b) const;

  QLabel* Label1 = nullptr;
  TListViewEx* CycleLengthListView = nullptr;
  QPushButton* OKBtn = nullptr;

protected:
  void done(int result) override;
};

// Opens the constraints window modally over the owner and frees it.
void ShowCycleLengthConstraints(QWidget* owner);

}  // namespace wl
