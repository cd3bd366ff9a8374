#pragma once
// The dialogs that choose trip logs with check boxes: the runs of a
// measurement at an intersection (distance, travel time, speed, start-up
// lost time) with their average shown live, the runs of a diagram for the
// travel-time-and-delay report with the subsection of the artery it covers,
// and the runs of a diagram for the trip-log plots with what they include.
#include "gps/triplogreport.h"

#include <QDialog>
#include <QString>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidgetItem;

namespace wl {

class TDiagramForm;
class TListViewEx;
struct IntersectionLink;

class TTripSelectionForm : public QDialog {
  Q_OBJECT
public:
  // `labelTemplate` holds an "x" for the subject; `resultTemplate` may hold
  // "%d" for the checked count. `runsCaption` names the run column.
  TTripSelectionForm(QWidget* parent, const QString& caption, const QString& labelTemplate,
                     const QString& resultTemplate, const QString& valueCaption, const QString& runsCaption,
                     int helpContext);
  ~TTripSelectionForm() override;

  // Adds the intersection's name to the caption and puts the subject in
  // place of the label's "x".
  void SetSubject(const IntersectionLink* node);
  int CheckedTripCount() const;
  // The rows, in list order, whose trip logs are checked.
  std::vector<const TTripListRow*> CheckedRows() const;
  // Their trip logs.
  std::vector<TTripLog*> ChosenRuns() const;

  // The list commands: every row, or only the selected rows when two or
  // more are selected.
  void CheckAll() { setChecks(1); }
  void UncheckAll() { setChecks(0); }
  void ToggleAll() { setChecks(-1); }
  // A click on a row's check box: the row's log takes the state, and so do
  // the other selected rows when the row is selected.
  void SetRowChecked(int row, bool checked);

  TListViewEx* TripLogList = nullptr;
  QLabel* TableLabel = nullptr;
  QLabel* ResultLabel = nullptr;
  QLabel* ValuePanel = nullptr;
  QPushButton* OkButton = nullptr;
  QWidget* TopPanel = nullptr;  // above the list; empty unless a subclass fills it

protected:
  // Fills the list; the subclasses call it from their constructors, then Initialise.
  void SetRows(TTripListRows rows);
  void Initialise();
  virtual QString GetSubjectText() const;
  virtual int CompareTripItems(const TTripListRow& a, const TTripListRow& b) const;
  virtual QString GetResultText() const { return {}; }
  void HideResult();
  void UpdateResult();
  void done(int result) override;
  void showEvent(QShowEvent* event) override;
  const TTripListRows& Rows() const { return rows_; }

private:
  void setChecks(int state);  // 1 check, 0 uncheck, -1 toggle
  void itemChanged(QTreeWidgetItem* item, int column);
  int compare(QTreeWidgetItem* a, QTreeWidgetItem* b) const;
  void refreshChecks();
  // False when no widths were stored.
  bool restoreColumnWidths();
  void storeColumnWidths();
  // Each column its share of the list's width, at least its heading's and
  // its texts' width.
  void shareColumnWidths();

  TTripListRows rows_;
  QString labelTemplate_, resultTemplate_;
  int helpContext_ = 0;
  bool initialised_ = false;
  bool updating_ = false;
  bool widthsRestored_ = false;
  bool shown_ = false;
};

// The dialogs of values measured on one link at an intersection: rows
// compared by their numbers.
class TTripMeasureForm : public TTripSelectionForm {
  Q_OBJECT
protected:
  TTripMeasureForm(QWidget* parent, IntersectionLink* node, int direction, const QString& caption,
                   const QString& labelTemplate, const QString& resultTemplate, const QString& valueCaption,
                   int helpContext);
  int CompareTripItems(const TTripListRow& a, const TTripListRow& b) const override;
  // The mean of the checked rows' values; 0 without one.
  double CheckedMean() const;
  // The neighbour of the node in the direction (0 next, 1 previous) or against it.
  IntersectionLink* Neighbour(bool downstream) const;
  IntersectionLink* node_;
  int direction_;
};

// The measured link distance to an intersection from its previous one.
class TTripDistanceForm : public TTripMeasureForm {
  Q_OBJECT
public:
  TTripDistanceForm(QWidget* parent, IntersectionLink* node);
  double AverageDistance() const { return CheckedMean(); }  // feet, 0 without a checked row

protected:
  QString GetSubjectText() const override;
  QString GetResultText() const override;
};

// The travel time to an intersection from its upstream neighbour of a direction.
class TTripOffsetForm : public TTripMeasureForm {
  Q_OBJECT
public:
  TTripOffsetForm(QWidget* parent, IntersectionLink* node, int direction);
  double AverageOffset() const { return CheckedMean(); }  // seconds

protected:
  QString GetSubjectText() const override;
  QString GetResultText() const override;
};

// The space-mean speed from an intersection to its downstream neighbour.
class TTripSpeedForm : public TTripMeasureForm {
  Q_OBJECT
public:
  TTripSpeedForm(QWidget* parent, IntersectionLink* node, int direction);
  double AverageSpeed() const;  // mph: checked distances over checked times

protected:
  QString GetSubjectText() const override;
  QString GetResultText() const override;
};

// The start-up lost times measured at an intersection for one of its
// arterial approaches (0 or 1).
class TTripStartUpLostTimeForm : public TTripMeasureForm {
  Q_OBJECT
public:
  TTripStartUpLostTimeForm(QWidget* parent, IntersectionLink* node, int approach);
  double AverageStartUpLostTime() const { return CheckedMean(); }  // seconds

protected:
  QString GetSubjectText() const override;
  QString GetResultText() const override;
};

// The movement parameters dialog's measurement: the average of the checked
// start-up lost times after OK, -1 when cancelled.
double AskStartUpLostTime(TDiagramForm* diagram, IntersectionLink* node, int approach);

// The runs along a diagram's artery, one row per trip log with the
// directions it travels; no result panel.
class TTripDiagramRunsForm : public TTripSelectionForm {
  Q_OBJECT
protected:
  TTripDiagramRunsForm(QWidget* parent, TDiagramForm* diagram, const QString& caption, int helpContext);
  QString GetSubjectText() const override;
  TDiagramForm* diagram_;
};

// The runs of a diagram for the travel-time-and-delay report.
class TTripTravelTimeAndDelayForm : public TTripDiagramRunsForm {
  Q_OBJECT
public:
  TTripTravelTimeAndDelayForm(QWidget* parent, TDiagramForm* diagram);
  QCheckBox* SubsectionBox = nullptr;
  QComboBox* FromList = nullptr;
  QComboBox* ToList = nullptr;
  // The analysed section after OK (the whole artery unless the box is checked).
  IntersectionLink* From() const;
  IntersectionLink* To() const;

protected:
  void done(int result) override;

private:
  void SetDiagram();
};

// The runs of a diagram for the trip-log plots, and what the plots include
// besides the runs (the report settings' plot choices, read on creation and
// written on close).
class TTripTripPlotsForm : public TTripDiagramRunsForm {
  Q_OBJECT
public:
  TTripTripPlotsForm(QWidget* parent, TDiagramForm* diagram);
  QGroupBox* IncludeGroup = nullptr;
  QCheckBox* DesignSpeedBox = nullptr;
  QCheckBox* AverageSpeedBox = nullptr;
  QCheckBox* LinkSpeedBox = nullptr;
  QCheckBox* OnlyAveragesBox = nullptr;
  // 2 when a checked run travels both ways, else how many directions the
  // checked runs travel (0, 1 or 2): a plot window for each.
  int ChosenDirections() const;

protected:
  void done(int result) override;

private:
  void enableOnlyAverages();
};

}  // namespace wl
