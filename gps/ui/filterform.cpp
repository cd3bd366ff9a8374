/*
 * Lets the user edit the trip log filter's limits in the units chosen for the program, while the
 * shared options record keeps them unscaled. The constructor restores the stored settings, gives
 * each field the factor of its unit and then loads the record into the fields. Nothing goes back
 * until OK: accept() validates the fields, copies them into the record and stores it. Cancel
 * leaves the record as the constructor restored it.
 */
#include "gps/ui/filterform.h"

#include "gps/ttanddsettings.h"
#include "gps/ui/dialogbuttons.h"
#include "model/tables.h"
#include "model/units.h"
#include "controls/ui/customcontrols.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace wl {

namespace {

constexpr int FilterParametersHelp = 228;
constexpr double StandardGravity = 9.8066;  // m/s per second

// The range is in the unit shown to the user, as the text is typed, while the unscaled calls used
// below carry the record's own unit. The scale must be set before a value is loaded.
TScaledSimpleField* LimitField(QWidget* parent, const char* name, double scale, double low, double high) {
  auto* field = new TScaledSimpleField(SimpleFieldType::sftSingle, parent);
  field->setObjectName(QLatin1String(name));
  field->setScaleFactor(scale);
  field->setRange(low, high);
  return field;
}

}  // namespace

TFilterForm::TFilterForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FilterForm"));
  setWindowTitle(QStringLiteral("Trip Log Filter Parameters"));
  // Comes before the record is read, so the fields start from the stored limits and not from what
  // memory happens to hold.
  RestoreTTandDSettings();
  const TTandDOptionsRecord& options = TTandDOptions();
  const int distanceUnit = DistanceUnit();
  const int speedUnit = SpeedUnit();
  const double distanceFactor = DistanceUnitFactor(distanceUnit);
  const double speedFactor = SpeedUnitFactor(speedUnit);
  const QString speed = SpeedUnitName(speedUnit);

  auto* layout = new QVBoxLayout(this);
  auto* explanation = new QLabel(
      QStringLiteral("The filter compares consecutive GPS readings, calculating distance, speed, and acceleration.  "
                     "It ignores points whose distance is less than a given value, otherwise, it marks as \"bad\" "
                     "those points whose acceleration or calculated-to-measured speed difference exceed given "
                     "values.\nOnce a point is marked \"bad\", subsequent comparisons may be to the last \"good\" "
                     "point.\nYou will get final approval before any points are removed."),
      this);
  explanation->setObjectName(QStringLiteral("Explanation"));
  explanation->setWordWrap(true);
  layout->addWidget(explanation);

  // The field has no row in the grid, yet it is loaded and written back like the others, so its
  // value passes through OK unchanged by the user.
  SpeedRatio = LimitField(this, "SpeedRatio", 1.0, 1.1, 10000);
  SpeedRatio->hide();
  DistanceTolerance = LimitField(this, "DistanceTolerance", distanceFactor, 0, 100000);
  // An acceleration limit is a speed per second, and the second is the same in both systems, so
  // the speed factor alone converts it.
  MaxAcceleration = LimitField(this, "MaxAcceleration", speedFactor, 1, 100000);
  MaxAccelerationPosition = LimitField(this, "MaxAccelerationPosition", speedFactor, 1, 100000);
  MaxSpeedDifference = LimitField(this, "MaxSpeedDifference", speedFactor, 1, 100000);
  DistanceUnitLabel = new QLabel(DistanceUnitName(LongDistanceNames, distanceUnit), this);
  AccelerationUnitLabel = new QLabel(speed + QStringLiteral("/s"), this);
  AccelerationPositionUnitLabel = new QLabel(speed + QStringLiteral("/s"), this);
  SpeedUnitLabel = new QLabel(speed, this);

  auto* grid = new QGridLayout;
  // The buddy makes the letter after & in the caption move the focus to the field.
  auto addRow = [&](int row, const QString& caption, TScaledSimpleField* field, QLabel* unit) {
    auto* label = new QLabel(caption, this);
    label->setBuddy(field);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    grid->addWidget(unit, row, 2);
  };
  addRow(0, QStringLiteral("Minimum &Distance:"), DistanceTolerance, DistanceUnitLabel);
  addRow(1, QStringLiteral("Maximum &Acceleration [speed only]:"), MaxAcceleration, AccelerationUnitLabel);
  // The doubled && shows as one & and takes no shortcut letter.
  addRow(2, QStringLiteral("Ma&ximum Acceleration [position && speed]:"), MaxAccelerationPosition,
         AccelerationPositionUnitLabel);
  addRow(3, QStringLiteral("Maximum &Speed Difference:"), MaxSpeedDifference, SpeedUnitLabel);
  // 1 g in the unit of the acceleration limits.
  const double g = StandardGravity / SpeedUnitFactors[3] * speedFactor;
  // When the chosen speed factor equals SpeedUnitFactors[3] the two cancel, and the note reads 1 g
  // = 9.8.
  GravityNote = new QLabel(QString::asprintf("(Note: 1 g = %.1f %s/s)", g, qPrintable(speed)), this);
  GravityNote->setObjectName(QStringLiteral("GravityNote"));
  grid->addWidget(GravityNote, 4, 1, 1, 2);
  layout->addLayout(grid);

  auto* reference = new QGroupBox(QStringLiteral("Point of Reference"), this);
  auto* referenceLayout = new QHBoxLayout(reference);
  PreviousPoint = new QRadioButton(QStringLiteral("&Previous Point"), reference);
  LastGoodPoint = new QRadioButton(QStringLiteral("&Last \"Good\" Point"), reference);
  referenceLayout->addWidget(PreviousPoint);
  referenceLayout->addWidget(LastGoodPoint);
  layout->addWidget(reference);

  auto* buttons = new QHBoxLayout;
  OKBtn = AddOkCancelHelp(this, buttons, FilterParametersHelp);
  layout->addLayout(buttons);

  // Loaded last, when scales and ranges are in place.
  SpeedRatio->SetUnscaledFloat(options.FilterSpeedRatio);
  DistanceTolerance->SetUnscaledFloat(options.FilterDistanceTolerance);
  MaxAcceleration->SetUnscaledFloat(options.FilterMaxAccelerationSpeeds);
  MaxAccelerationPosition->SetUnscaledFloat(options.FilterMaxAccelerationPositions);
  MaxSpeedDifference->SetUnscaledFloat(options.FilterMaxSpeedDifference);
  (options.FilterReference ? LastGoodPoint : PreviousPoint)->setChecked(true);
}

// Replaces the plain accept that the OK button is connected to, so the dialog closes only after
// the limits have been checked and stored.
void TFilterForm::accept() {
  OKBtn->setFocus();  // a field's exit handling runs first
  // A failed check keeps the dialog open and the record untouched, since no field has been copied
  // yet.
  if (!ValidateEntryFields(this)) return;
  TTandDOptionsRecord& options = TTandDOptions();
  options.FilterSpeedRatio = float(SpeedRatio->GetUnscaledFloat());
  options.FilterDistanceTolerance = float(DistanceTolerance->GetUnscaledFloat());
  options.FilterMaxAccelerationSpeeds = float(MaxAcceleration->GetUnscaledFloat());
  options.FilterMaxAccelerationPositions = float(MaxAccelerationPosition->GetUnscaledFloat());
  options.FilterMaxSpeedDifference = float(MaxSpeedDifference->GetUnscaledFloat());
  // The two buttons share a group box, so one excludes the other and testing one is enough: 1 is
  // the last good point, 0 the previous point.
  options.FilterReference = LastGoodPoint->isChecked() ? 1 : 0;
  StoreTTandDSettings();
  QDialog::accept();
}

}  // namespace wl
