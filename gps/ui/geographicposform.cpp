/*
 * Holds two dialogs about geographic coordinates. The first edits one position: angles are radians
 * in the measurement and in the fields' unscaled values, but are shown as degrees and minutes with
 * the hemisphere in a separate list. Its caller may load a measurement with SetPosition, runs the
 * dialog and reads the result with GetPosition, and done() lets OK through only when the fields
 * are valid. The second dialog asks whether distances should be recomputed, and
 * OfferDistanceRecalculation runs it and acts on the answer.
 */
#include "gps/ui/geographicposform.h"

#include "gps/geographicposition.h"
#include "model/diagramform.h"
#include "model/tables.h"
#include "model/units.h"
#include "platform/services.h"
#include "controls/ui/customcontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace wl {

namespace {
constexpr double DegreesPerRadian = 57.2957795130823;
// Sixty times the value above, as a degree has 60 minutes.
constexpr double MinutesPerRadian = 3437.74677078494;
constexpr int MetreUnit = 3;

// Makes a field that stores radians and shows them multiplied by the scale, so the limit is in
// degrees or minutes. It has no parent yet; the layout gives it one.
TScaledSimpleField* angleField(double scale, double limit, int decimals) {
  auto* f = new TScaledSimpleField(SimpleFieldType::sftDouble);
  f->setScaleFactor(scale);
  f->setDecimals(decimals);
  f->setRange(-limit, limit);
  return f;
}

}  // namespace

// Builds an empty entry form, with zeros in the number fields, for adding a position. SetPosition
// afterwards turns it into an editor for an existing one.
TGeographicPosForm::TGeographicPosForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("GeographicPosForm"));
  NameEdit = new QLineEdit(QStringLiteral("Manually entered position"));
  NameEdit->setMaxLength(33);
  // Degrees show as many digits as they need: whole degrees show as such.
  LongitudeDeg = angleField(DegreesPerRadian, 180, -1);
  // 10800 minutes are 180 degrees, so a longitude can also be typed in minutes alone, with the
  // degrees left at 0.
  LongitudeMin = angleField(MinutesPerRadian, 10800, 6);
  LatitudeDeg = angleField(DegreesPerRadian, 90, -1);
  LatitudeMin = angleField(MinutesPerRadian, 10800, 6);
  LongitudeDeg->setCaption(QStringLiteral("Longitude degrees"));
  LongitudeMin->setCaption(QStringLiteral("Longitude minutes"));
  LatitudeDeg->setCaption(QStringLiteral("Latitude degrees"));
  LatitudeMin->setCaption(QStringLiteral("Latitude minutes"));
  LongitudeSign = new QComboBox;
  LongitudeSign->addItems({QStringLiteral("East"), QStringLiteral("West")});
  LatitudeSign = new QComboBox;
  LatitudeSign->addItems({QStringLiteral("North"), QStringLiteral("South")});

  const int unit = DistanceUnit();
  Elevation = new TScaledSimpleField(SimpleFieldType::sftDouble);
  // Elevation is kept in metres: with unit 3 the quotient is 1 and the number shows as stored,
  // while other units show it converted.
  Elevation->setScaleFactor(DistanceUnitFactors[unit] / DistanceUnitFactors[MetreUnit]);
  Elevation->setDecimals(unit == 2 || unit == 4 ? 4 : 1);
  Elevation->setRange(-200, 8000);
  Elevation->SetUnscaledFloat(0);
  ElevationUnit = new QLabel(DistanceUnitName(LongDistanceNames, unit));
  Elevation->setCaption(QStringLiteral("Elevation above Sea Level (%1)").arg(ElevationUnit->text()));

  // The hemispheres follow the data already present.
  bool east = false, north = true;
  // The values set above, west and north, stand if the call leaves them alone.
  DefaultHemispheres(east, north);
  LongitudeSign->setCurrentIndex(east ? 0 : 1);
  LatitudeSign->setCurrentIndex(north ? 0 : 1);
  LongitudeDeg->SetUnscaledFloat(0);
  LongitudeMin->SetUnscaledFloat(0);
  LatitudeDeg->SetUnscaledFloat(0);
  LatitudeMin->SetUnscaledFloat(0);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Name of Measurement")), 0, 0);
  grid->addWidget(NameEdit, 0, 1, 1, 5);
  auto angleRow = [grid](int row, const QString& caption, QWidget* deg, QWidget* min, QWidget* sign) {
    grid->addWidget(new QLabel(caption), row, 0);
    grid->addWidget(deg, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("°")), row, 2);
    grid->addWidget(min, row, 3);
    grid->addWidget(new QLabel(QStringLiteral("minutes")), row, 4);
    grid->addWidget(sign, row, 5);
  };
  angleRow(1, QStringLiteral("Longitude"), LongitudeDeg, LongitudeMin, LongitudeSign);
  angleRow(2, QStringLiteral("Latitude"), LatitudeDeg, LatitudeMin, LatitudeSign);
  grid->addWidget(new QLabel(QStringLiteral("Elevation above Sea Level")), 3, 0);
  grid->addWidget(Elevation, 3, 1);
  grid->addWidget(ElevationUnit, 3, 2, 1, 3);

  OKBtn = new QPushButton(QStringLiteral("Add Position"));
  OKBtn->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  auto* help = new QPushButton(QStringLiteral("&Help"));
  // QDialog::accept ends in the virtual done(), so the check there covers this button and the
  // Enter key alike.
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [] { helpViewer().showContext(HelpContext); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  // Setting the layout on the dialog and adding the rows makes the dialog the parent of the
  // widgets created above without one.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
}

// Puts each angle together in radians. For 12 degrees 30 minutes West the fields hold 0.20944 and
// 0.00873, the sum is 0.21817, and West makes it -0.21817.
void TGeographicPosForm::GetPosition(GPSPositionMeasurement& m) const {
  m.Name.assign(NameEdit->text().left(31));
  const double lonSign = LongitudeSign->currentIndex() == 0 ? 1.0 : -1.0;
  const double latSign = LatitudeSign->currentIndex() == 0 ? 1.0 : -1.0;
  m.Longitude = lonSign * (LongitudeMin->GetUnscaledFloat() + LongitudeDeg->GetUnscaledFloat());
  m.Latitude = latSign * (LatitudeMin->GetUnscaledFloat() + LatitudeDeg->GetUnscaledFloat());
  m.Height = Elevation->GetUnscaledFloat();
}

// The reverse of GetPosition: the sign of the angle goes to the hemisphere list and its size is
// split over two fields.
void TGeographicPosForm::SetPosition(const GPSPositionMeasurement& m) {
  NameEdit->setText(m.Name.toQString());
  auto load = [](double angle, TScaledSimpleField* deg, TScaledSimpleField* min, QComboBox* sign) {
    // An angle that is not a finite number is shown as 0 instead of reaching the split.
    const TDegreesMinutes a = SplitDegreesMinutes(std::isfinite(angle) ? angle : 0.0);
    sign->setCurrentIndex(a.Negative ? 1 : 0);
    // The split gives degrees and minutes, but the field is set in radians: 12 degrees go in as
    // 0.20944 and show as 12.
    deg->SetUnscaledFloat(a.Degrees / DegreesPerRadian);
    min->SetUnscaledFloat(a.Minutes / MinutesPerRadian);
  };
  load(m.Longitude, LongitudeDeg, LongitudeMin, LongitudeSign);
  load(m.Latitude, LatitudeDeg, LatitudeMin, LatitudeSign);
  // A height that is not finite also shows as 0.
  Elevation->SetUnscaledFloat(std::isfinite(m.Height) ? m.Height : 0.0);
  OKBtn->setText(QStringLiteral("&OK"));
}

// Both closing ways pass here. Cancel skips the check, so a half-typed number can't hold the user
// in the dialog; a failed OK returns before QDialog::done and the dialog stays open.
void TGeographicPosForm::done(int result) {
  if (result == QDialog::Accepted) {
    // The field being edited is committed before the values are judged.
    OKBtn->setFocus();
    if (!ValidateEntryFields(this)) return;
  }
  QDialog::done(result);
}

TResetDistanceForm::TResetDistanceForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ResetDistanceForm"));
  setWindowTitle(QStringLiteral("Recalculate All Distances"));
  Text = new QLabel(QStringLiteral(
      "You have changed the geographic coordinates of multiple intersections.\n\nWould you like to recalculate all "
      "the distances between intersections using these geographic coordinates?\n\nClick \"Yes\" if you're confident "
      "that these geographic coordinates are correct and applied to the appropriate intersections."));
  Text->setWordWrap(true);
  LimitRecalculation = new QCheckBox(QStringLiteral(
      "Reset distances only where the calculated straight-line distance is greater than the distance already "
      "specified"));
  // Checked at first, so a plain Yes leaves distances that exceed the straight line, such as those
  // of streets with bends, as they are.
  LimitRecalculation->setChecked(true);
  auto* note = new QLabel(QStringLiteral(
      "(Check this box if you've specified distances for streets with bends.  Uncheck this box if you haven't "
      "specified any distances yet or if all your streets are straight.)"));
  note->setWordWrap(true);
  YesBtn = new QPushButton(QStringLiteral("&Yes"));
  NoBtn = new QPushButton(QStringLiteral("&No"));
  YesBtn->setDefault(true);
  connect(YesBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(NoBtn, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(YesBtn);
  buttons->addWidget(NoBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Text);
  layout->addWidget(LimitRecalculation);
  layout->addWidget(note);
  layout->addLayout(buttons);
  // The width is fixed first because the wrapped texts have no natural one; the height follows the
  // size hint.
  resize(460, sizeHint().height());
}

// Does nothing without an open diagram, or when the answer is No. The dialog lives on the stack,
// so its check box can still be read after exec() has returned.
void OfferDistanceRecalculation(QWidget* parent) {
  if (!FirstArterialFrame()) return;
  TResetDistanceForm form(parent);
  if (form.exec() != QDialog::Accepted) return;
  RecalculateDistancesFromCoordinates(form.LimitRecalculation->isChecked());
}

}  // namespace wl
