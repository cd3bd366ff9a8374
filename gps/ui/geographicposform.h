#pragma once
// Typing one geographic position ("Geographic Position of ..."), and the
// offer to recompute every distance between intersections from their
// positions ("Recalculate All Distances").
#include "model/intersection.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace wl {

class TScaledSimpleField;

class TGeographicPosForm : public QDialog {
  Q_OBJECT
public:
  static constexpr int HelpContext = 204;
  explicit TGeographicPosForm(QWidget* parent = nullptr);

  void GetPosition(GPSPositionMeasurement& measurement) const;
  // Loads a measurement to edit; the OK button becomes "&OK".
  void SetPosition(const GPSPositionMeasurement& measurement);

  QLineEdit* NameEdit = nullptr;
  TScaledSimpleField* LongitudeDeg = nullptr;
  TScaledSimpleField* LongitudeMin = nullptr;
  QComboBox* LongitudeSign = nullptr;
  TScaledSimpleField* LatitudeDeg = nullptr;
  TScaledSimpleField* LatitudeMin = nullptr;
  QComboBox* LatitudeSign = nullptr;
  TScaledSimpleField* Elevation = nullptr;
  QLabel* ElevationUnit = nullptr;
  QPushButton* OKBtn = nullptr;

  void done(int result) override;
};

class TResetDistanceForm : public QDialog {
  Q_OBJECT
public:
  explicit TResetDistanceForm(QWidget* parent = nullptr);
  QLabel* Text = nullptr;
  QCheckBox* LimitRecalculation = nullptr;
  QPushButton* YesBtn = nullptr;
  QPushButton* NoBtn = nullptr;
};

// After the positions of several intersections changed: with a diagram open,
// asks whether to set each distance to the straight line between averaged
// positions and does so on Yes (one undo step).
void OfferDistanceRecalculation(QWidget* parent = nullptr);

}  // namespace wl
