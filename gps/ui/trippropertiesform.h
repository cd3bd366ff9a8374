#pragma once
// "Trip Log Properties": the header of one trip log (name, notes, type,
// period, time shift, colour, line width, the signal cycle start it is drawn
// against and the timing plans it shows in), with where the log came from.
#include "gps/gpstime.h"

#include <QDialog>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;

namespace wl {

class TColorBox;

class TCheckGroupBox;
class TScaledSimpleField;
class TTripLog;

class TTripPropertiesForm : public QDialog {
  Q_OBJECT
public:
  TTripPropertiesForm(QWidget* owner, TTripLog& log);

  // A start time as the cycle start list shows it: the local date and time
  // and a space, or "(not synched) ".
  static QString StartText(TDateTime utc);
  // The items of the cycle start list and the one the log's header selects.
  static QStringList CycleStartItems(const TTripLog& log);
  static int CycleStartIndex(const TTripLog& log);

  // Stores the dialog in the log as one undo step; false (nothing stored)
  // while a field holds an invalid value.
  bool ApplyBtnClick();
  // Whether Apply or OK stored anything.
  bool Applied() const { return applied_; }

  void accept() override;

  QLineEdit* TripLogName = nullptr;
  QPlainTextEdit* Notes = nullptr;
  QComboBox* TripLogType = nullptr;
  QComboBox* TripLogPeriod = nullptr;
  TScaledSimpleField* TimeAdvance = nullptr;
  TCheckGroupBox* OverrideColor = nullptr;
  TColorBox* TripLogColorBox = nullptr;
  TCheckGroupBox* OverrideLineWidth = nullptr;
  TScaledSimpleField* LineThickness = nullptr;
  QLabel* LineThicknessUnit = nullptr;
  QComboBox* OverridingStartCycleTime = nullptr;
  QDateEdit* CycleStartDate = nullptr;
  QTimeEdit* CycleStartTime = nullptr;
  std::vector<QRadioButton*> Visibility;  // indexed by their Tag
  QListWidget* TimingPlanList = nullptr;
  QFrame* SourcePanel = nullptr;
  QLabel* SourceLabel = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* ApplyBtn = nullptr;

private:
  void setColor(uint32_t color);
  void showTypeColor();
  void cycleStartChanged();
  void visibilityChanged();
  int customIndex() const;

  TTripLog& log_;
  uint32_t color_ = 0;  // $00BBGGRR
  bool applied_ = false;
};

}  // namespace wl
