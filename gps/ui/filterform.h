#pragma once
// "Trip Log Filter Parameters": the limits of the suspicious-point filter,
// shown in the user's units and kept in the travel-time-and-delay options.
#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

namespace wl {

class TScaledSimpleField;

class TFilterForm : public QDialog {
  Q_OBJECT
public:
  explicit TFilterForm(QWidget* parent);

  TScaledSimpleField* SpeedRatio = nullptr;  // kept, not shown
  TScaledSimpleField* DistanceTolerance = nullptr;
  TScaledSimpleField* MaxAcceleration = nullptr;
  TScaledSimpleField* MaxAccelerationPosition = nullptr;
  TScaledSimpleField* MaxSpeedDifference = nullptr;
  QRadioButton* PreviousPoint = nullptr;
  QRadioButton* LastGoodPoint = nullptr;
  QLabel* DistanceUnitLabel = nullptr;
  QLabel* AccelerationUnitLabel = nullptr;
  QLabel* AccelerationPositionUnitLabel = nullptr;
  QLabel* SpeedUnitLabel = nullptr;
  QLabel* GravityNote = nullptr;
  QPushButton* OKBtn = nullptr;

  void accept() override;
};

}  // namespace wl
