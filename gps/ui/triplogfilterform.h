#pragma once
// "Filter Points from ...": the suspicious readings of a trip log, each
// checked for removal; the user unchecks the ones to keep.
#include "gps/triplogfilter.h"

#include <QDialog>

class QPushButton;

namespace wl {

class TListViewEx;

class TTripLogFilterForm : public QDialog {
  Q_OBJECT
public:
  enum Column { CPoint, CTime, CAccelerationSpeeds, CAccelerationPositions, CSpeedDifference, CDistance, ColumnCount };

  TTripLogFilterForm(QWidget* parent, TTripLog& log, const TBadPointsArray& points);
  ~TTripLogFilterForm() override;

  // The array with the check marks copied into its remove bytes (after OK).
  const TBadPointsArray& Points() const { return points_; }
  // Whether any row is checked.
  bool AnyChecked() const;
  // Every row, or only the selected ones when more than one is selected.
  void CheckAll() { setChecks(true); }
  void UncheckAll() { setChecks(false); }

  TListViewEx* PointsList = nullptr;
  QPushButton* OKBtn = nullptr;

protected:
  void done(int result) override;

private:
  void setChecks(bool checked);
  void selectionChanged();
  int compare(int column, const TBadPoint& a, const TBadPoint& b) const;

  TTripLog& log_;
  TBadPointsArray points_;
  bool placementSaved_ = false;
};

// Finds the log's suspicious readings with the user's limits and, when
// there are any, lets the user confirm which go: the checked ones are
// deleted as one undoable step. True when readings were deleted.
bool FilterSuspiciousPoints(TTripLog& log, QWidget* parent);

}  // namespace wl
