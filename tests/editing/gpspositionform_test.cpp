// The positions dialog, the position entry and the distance offer on the
// offscreen platform: a key press while tracking, a Shift-drag on the map,
// Export after unsaved rows, copying, the degree-and-minute fields with their
// hemispheres and elevation units, and Yes and No of the distance offer.
#include "recordingtest.h"
#include "gps/gpsconnection.h"
#include "gps/gpsreceiver.h"
#include "gps/kinematicrun.h"
#include "gps/ui/geographicposform.h"
#include "gps/ui/intersectgpspositionform.h"
#include "model/clipboardstream.h"
#include "model/preferences.h"
#include "model/networkbackground.h"
#include "platform/colorref.h"
#include "platform/clipboard.h"
#include "controls/ui/customcontrols.h"
#include "support/modaldialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>

namespace wl {
namespace {

// Radians in one degree. Dividing a stored coordinate by it gives degrees.
constexpr double Degree = M_PI / 180;

// Places a measurement by feet east and north of the frame's reference point. The coordinates are
// in radians, and the height is the same for each, so tests that care about elevation set their
// own.
GPSPositionMeasurement At(double eastFeet, double northFeet, const char* name = "m") {
  const test::LocalFrame frame;
  GPSPositionMeasurement m{};
  m.Name.assign(QString::fromLatin1(name));
  m.Latitude = frame.Latitude + frame.dLatitude(northFeet);
  m.Longitude = frame.Longitude + frame.dLongitude(eastFeet);
  m.Height = 1600;
  return m;
}

// A receiver that is tracking at a fixed position.
class TrackingReceiver : public TGPSReceiver {
public:
  // Status and validity are set here, so the receiver counts as tracking from the start without a
  // device behind it.
  TrackingReceiver() {
    SetStatus(GSTracking);
    SetPositionIsValid(true);
  }
  // Reports the same fix on each call, so repeated measurements in a test land on one spot, 20
  // feet east and 20 north of the reference point.
  bool GetPosition(double& latitude, double& longitude, double& altitude) override {
    latitude = Fix.Latitude;
    longitude = Fix.Longitude;
    altitude = Fix.Height;
    return true;
  }
  bool GetVelocity(double& speed, double& heading) override {
    speed = heading = 0;
    return true;
  }
  // Switching to GSPolling is how the Enter test turns the key from taking a measurement back into
  // pressing OK.
  void SetTracking(bool tracking) { SetStatus(tracking ? GSTracking : GSPolling); }
  GPSPositionMeasurement Fix = At(20, 20);
};

class PositionsDialogTest : public test::RecordingDocumentTest {
protected:
  void SetUp() override {
    RecordingDocumentTest::SetUp();
    w = test::makeArtery(3);
    // The middle one of three, so that it has a neighbour on either side.
    node = IntersectionAt(w, 2);
    node->Parameters().Measurements = {At(0, 0, "a"), At(30, 10, "b")};
  }
  // The form is given a fixed size and the pending events are run before it is used, so the map
  // has its final dimensions when a test turns coordinates into pixels.
  void open(IntersectionLink* n) {
    form = std::make_unique<TIntersectGPSPositionForm>();
    form->LoadMeasurements(w, n);
    form->SetIntersectionName(QStringLiteral("Main"));
    form->resize(600, 500);
    form->show();
    QApplication::processEvents();
  }
  // The form was loaded with a diagram and an intersection of the document, so it is destroyed
  // before the base fixture takes the document down.
  void TearDown() override {
    form.reset();
    RecordingDocumentTest::TearDown();
  }
  TDiagramForm* w = nullptr;
  IntersectionLink* node = nullptr;
  std::unique_ptr<TIntersectGPSPositionForm> form;
};

}  // namespace

TEST_F(PositionsDialogTest, ListShowsTheMeasurementsTheirAverageAndTheNeighbours) {
  open(node);
  // Open gives the form that currently exists and becomes null again once that form is destroyed,
  // which the check after the reset relies on.
  EXPECT_EQ(TIntersectGPSPositionForm::Open(), form.get());
  EXPECT_EQ(form->CaptionLabel->text(), QStringLiteral("Main is Located at the Average of these Measurements:"));
  ASSERT_EQ(form->PositionList->topLevelItemCount(), 2);
  EXPECT_EQ(form->PositionList->topLevelItem(1)->text(0), QStringLiteral("b"));
  // Compared exactly, without a tolerance: the form has to arrive at the same average as the
  // shared function.
  const TPositionAverage a = AverageOfMeasurements(node->Parameters().Measurements);
  EXPECT_EQ(form->Average().Latitude, a.Latitude);
  EXPECT_FALSE(form->PositionList->topLevelItem(0)->text(3).isEmpty());
  // No receiver is installed in this test.
  EXPECT_EQ(form->CurrentPositionLabel->text(), QStringLiteral("Not Connected"));
  EXPECT_TRUE(form->NextAction->isEnabled());
  form.reset();
  EXPECT_EQ(TIntersectGPSPositionForm::Open(), nullptr);
  // Next on the last intersection of the diagram does nothing.
  open(IntersectionAt(w, 3));
  EXPECT_FALSE(form->NextAction->isEnabled());
  // Called directly, past the disabled action. The form itself has to refuse the result, or it
  // would close with no intersection to go on to.
  form->done(TIntersectGPSPositionForm::ResultNext);
  EXPECT_TRUE(form->isVisible());
}

// The forward direction at the shown intersection, which the spoken compass
// commands compare with: the intersection's own where it has one, else the
// arterial's.
TEST_F(PositionsDialogTest, RightSideOrientationIsTheForwardDirectionAtTheIntersection) {
  w->ArterialParms().Orientation = 5;
  open(node);
  EXPECT_EQ(form->RightSideOrientation(), 5);
  // Closed before the record changes, so the second form loads the intersection with its own
  // direction already set.
  form.reset();
  node->Parameters().Record.Orientation = 6;
  open(node);
  EXPECT_EQ(form->RightSideOrientation(), 6);
  form.reset();
  // A form that has no intersection loaded answers 0.
  EXPECT_EQ(TIntersectGPSPositionForm().RightSideOrientation(), 0);
}

TEST_F(PositionsDialogTest, EnterWhileTrackingTakesExactlyOneMeasurementElsePressesOK) {
  TrackingReceiver receiver;
  // Declared after the receiver, so the installation ends first and the lambda's reference to the
  // receiver does not outlive it.
  const ScopedInstall installed(installPositionsDialogReceiver, std::function<TGPSReceiver*()>([&] { return &receiver; }),
                                std::function<bool()>([] { return true; }));
  open(node);
  // Stands in for the notice of a new position. The static call reaches the open form, whose label
  // changes to a pair of coordinates.
  TIntersectGPSPositionForm::ReceiverPosition();
  EXPECT_TRUE(form->CurrentPositionLabel->text().contains(QStringLiteral(",  ")));
  form->PositionList->setFocus();
  // The form must take the key itself while the receiver tracks. If Return also reached the
  // default button, the form would close; if it were handled twice, there would be four rows
  // instead of three.
  QTest::keyClick(form->PositionList, Qt::Key_Return);
  ASSERT_EQ(form->PositionList->topLevelItemCount(), 3);
  EXPECT_EQ(form->PositionList->topLevelItem(2)->text(0), QStringLiteral("(no label)"));
  EXPECT_TRUE(form->isVisible());
  // The media key takes a measurement as well, which brings the list to four rows.
  QTest::keyClick(form->PositionList, Qt::Key_MediaPlay);
  EXPECT_EQ(form->PositionList->topLevelItemCount(), 4);
  // Nothing is stored before OK.
  EXPECT_EQ(node->Parameters().Measurements.size(), 2u);
  // From here on Return means OK again: the list stays at four and the form closes with ResultOK.
  receiver.SetTracking(false);
  QTest::keyClick(form->PositionList, Qt::Key_Return);
  EXPECT_EQ(form->PositionList->topLevelItemCount(), 4);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), TIntersectGPSPositionForm::ResultOK);
}

TEST_F(PositionsDialogTest, ShiftDragDropsTheMeasurementWhereTheInverseSaysAndAPlainPressOnlySelects) {
  open(node);
  // Taken once before the drag. The grab point and the expected drop position both come from this
  // frame, so they agree even if the map is scaled anew after the move.
  const TPositionMapFrame f = form->MapFrame();
  ASSERT_TRUE(f.Valid);
  // Copied from the intersection, which keeps its stored values while the form works on its own
  // rows.
  const GPSPositionMeasurement b = node->Parameters().Measurements[1];
  const QPoint at = f.ToPixel(b.Latitude, b.Longitude).toPoint();
  // Without Shift: selected, not moved.
  QTest::mousePress(form->Map, Qt::LeftButton, Qt::NoModifier, at);
  // The release is 30 pixels away from the press, so a drag that ignored the Shift key would move
  // the measurement and fail the byte comparison.
  QTest::mouseRelease(form->Map, Qt::LeftButton, Qt::NoModifier, at + QPoint(30, 5));
  EXPECT_TRUE(form->PositionList->topLevelItem(1)->isSelected());
  EXPECT_FALSE(form->PositionList->topLevelItem(0)->isSelected());
  EXPECT_EQ(std::memcmp(&form->Measurements()[1], &b, sizeof b), 0);

  // The measurement takes the coordinates of the drop pixel, not its old ones plus the distance
  // dragged. One drawn at x 100.4 is grabbed at 100, and after a move of -25 it lies at exactly
  // 75, not 75.4.
  const QPoint drop = at + QPoint(-25, 12);
  QTest::mousePress(form->Map, Qt::LeftButton, Qt::ShiftModifier, at);
  QTest::mouseMove(form->Map, drop);
  QTest::mouseRelease(form->Map, Qt::LeftButton, Qt::ShiftModifier, drop);
  double lat = 0, lon = 0;
  f.FromPixel(QPointF(drop), lat, lon);
  const GPSPositionMeasurement moved = form->Measurements()[1];
  EXPECT_DOUBLE_EQ(moved.Latitude, lat);
  EXPECT_DOUBLE_EQ(moved.Longitude, lon);
  // A drag changes latitude and longitude but leaves the height alone.
  EXPECT_EQ(moved.Height, b.Height);
  // The form's average follows its working rows, while the intersection still holds the positions
  // from before the drag.
  EXPECT_NE(form->Average().Longitude, AverageOfMeasurements(node->Parameters().Measurements).Longitude);
}

TEST_F(PositionsDialogTest, ExportStoresTheUnsavedRowsFirstAsOneUndoStep) {
  open(node);
  // Adds a row to the form alone. The intersection has two measurements until Export stores the
  // third.
  form->AddMeasurement(At(-10, 5, "taken in the field"));
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("points.Txt"));
  // Replaces the file dialog. The empty name for reading means that no file was chosen.
  form->ChooseFile = [&](bool save) { return save ? file : QString(); };
  form->ExportClick();
  EXPECT_EQ(form->PositionList->topLevelItemCount(), 3);
  // Export has stored the rows without OK being pressed, and the two measurements became three in
  // a single undo step.
  EXPECT_EQ(node->Parameters().Measurements.size(), 3u);
  EXPECT_EQ(list.Count(), 1);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  // One line end for each of the three rows, the unsaved one included.
  EXPECT_EQ(text.count("\r\n"), 3);
  // Undo takes the stored row back out of the intersection.
  list.Undo();
  EXPECT_EQ(node->Parameters().Measurements.size(), 2u);
}

TEST_F(PositionsDialogTest, CopyPutsBothFormatsOnTheClipboardAndPasteAddsTheRecords) {
  open(node);
  form->PositionList->selectAll();
  form->CopyClick();
  EXPECT_TRUE(clipboard().hasFormat(kGPSPositionClipboardFormat));
  EXPECT_TRUE(clipboard().text().contains(QStringLiteral("<Folder> <name>")));
  // Without this, both rows would still be selected and the second copy would hold two records.
  form->PositionList->clearSelection();
  form->PositionList->topLevelItem(0)->setSelected(true);
  form->CopyClick();
  // A single row is copied as plain text without the document around it, unlike the two rows
  // before.
  EXPECT_FALSE(clipboard().text().contains(QStringLiteral("<Document>")));
  // The clipboard now holds the second copy, so one record is added and not two: two rows become
  // three, the last named "a".
  form->PasteClick();
  ASSERT_EQ(form->PositionList->topLevelItemCount(), 3);
  EXPECT_EQ(form->PositionList->topLevelItem(2)->text(0), QStringLiteral("a"));
  // Cut asks first; No keeps the rows.
  prompts.answer(PbNo);
  form->CutClick();
  ASSERT_EQ(prompts.requests().size(), 1);
  // Only the start of the question is compared, so the coordinates after the name can change their
  // format.
  EXPECT_TRUE(prompts.requests()[0].text.startsWith(QStringLiteral("Delete these measurements?\n\t\"a\" (")));
  EXPECT_EQ(form->PositionList->topLevelItemCount(), 3);
}

// Adds nothing to the base and just groups the tests of the entry form and the distance offer
// under their own name.
class PositionEntryTest : public test::RecordingDocumentTest {};

TEST_F(PositionEntryTest, DegreesMinutesAndHemisphereRoundTrip) {
  TGeographicPosForm form;
  // With no measurements in the document, the entry starts in the western and northern
  // hemispheres. The button offers to add a position until SetPosition loads an existing one,
  // after which it reads OK.
  EXPECT_EQ(form.LongitudeSign->currentText(), QStringLiteral("West"));
  EXPECT_EQ(form.LatitudeSign->currentText(), QStringLiteral("North"));
  EXPECT_EQ(form.OKBtn->text(), QStringLiteral("Add Position"));
  form.LongitudeDeg->setText(QStringLiteral("97"));
  form.LongitudeMin->setText(QStringLiteral("30"));
  form.LatitudeDeg->setText(QStringLiteral("33"));
  form.LatitudeMin->setText(QStringLiteral("30"));
  // Index 1 is South, as the negative latitude below confirms. The longitude keeps its default
  // West, so 97 degrees and 30 minutes become -97.5.
  form.LatitudeSign->setCurrentIndex(1);
  form.NameEdit->setText(QStringLiteral("A name longer than thirty-one characters"));
  GPSPositionMeasurement m{};
  form.GetPosition(m);
  EXPECT_NEAR(m.Longitude / Degree, -97.5, 1e-9);
  EXPECT_NEAR(m.Latitude / Degree, -33.5, 1e-9);
  // The name is cut to 31 characters, which here ends in the first letter of "characters".
  EXPECT_EQ(m.Name.toQString(), QStringLiteral("A name longer than thirty-one c"));

  TGeographicPosForm back;
  // Back through the fields, -97.5 becomes 97 and 30.000000 without a minus sign. The hemisphere
  // box carries the sign.
  back.SetPosition(m);
  EXPECT_EQ(back.LongitudeDeg->text(), QStringLiteral("97"));
  EXPECT_EQ(back.LongitudeMin->text(), QStringLiteral("30.000000"));
  EXPECT_EQ(back.LongitudeSign->currentText(), QStringLiteral("West"));
  EXPECT_EQ(back.LatitudeSign->currentText(), QStringLiteral("South"));
  EXPECT_EQ(back.OKBtn->text(), QStringLiteral("&OK"));
}

TEST_F(PositionEntryTest, ElevationInTheUsersUnit) {
  struct Case {
    // Heights are stored in meters and shown in the unit the user picked: 100 meters is 328.08
    // feet, shown as 328.1, or 0.1 kilometers, shown with four decimals so that small heights keep
    // their digits.
    int unit;
    QString shown, label;
  } cases[] = {{3, QStringLiteral("100.0"), QStringLiteral("meters")},
               {0, QStringLiteral("328.1"), QStringLiteral("feet")},
               {4, QStringLiteral("0.1000"), QStringLiteral("kilometers")}};
  for (const Case& c : cases) {
    // Set before the form is made, so that its label and its value both start in this unit.
    UnitPrefs.DistanceUnit = uint8_t(c.unit);
    TGeographicPosForm form;
    GPSPositionMeasurement m = At(0, 0);
    m.Height = 100;
    form.SetPosition(m);
    EXPECT_EQ(form.Elevation->text(), c.shown) << c.unit;
    EXPECT_EQ(form.ElevationUnit->text(), c.label) << c.unit;
    GPSPositionMeasurement read{};
    form.GetPosition(read);
    // The shown text is rounded: 328.1 feet is 100.005 meters, so an exact comparison would fail.
    EXPECT_NEAR(read.Height, 100, 0.02) << c.unit;
  }
}

TEST_F(PositionEntryTest, HemispheresFollowTheDataAndSkipUnsetMeasurements) {
  TDiagramForm* w = test::makeArtery(2);
  GPSPositionMeasurement unset = At(0, 0);
  // NaN marks a position that was not entered. It comes first in the array, so a form that simply
  // took the first measurement would not find a hemisphere in it.
  unset.Latitude = unset.Longitude = std::nan("");
  IntersectionAt(w, 1)->Parameters().Measurements = {unset, At(0, 0)};
  {
    // The hemispheres are chosen when the form is constructed. This form lives in its own block,
    // and a new one is made once the data has changed.
    TGeographicPosForm form;
    EXPECT_EQ(form.LatitudeSign->currentText(), QStringLiteral("North"));
    EXPECT_EQ(form.LongitudeSign->currentText(), QStringLiteral("West"));
  }
  GPSPositionMeasurement south = At(0, 0);
  // In radians, like all stored coordinates: a negative latitude is south and a positive longitude
  // is east.
  south.Latitude = -0.5;
  south.Longitude = 2.0;
  IntersectionAt(w, 2)->Parameters().Measurements = {south};
  TGeographicPosForm form;
  EXPECT_EQ(form.LatitudeSign->currentText(), QStringLiteral("South"));
  EXPECT_EQ(form.LongitudeSign->currentText(), QStringLiteral("East"));
}

TEST_F(PositionEntryTest, DistanceOfferYesWithAndWithoutTheBoxAndNo) {
  TDiagramForm* w = test::makeArtery(2);
  IntersectionLink* b = IntersectionAt(w, 2);
  IntersectionAt(w, 1)->Parameters().Measurements = {At(0, 0)};
  b->Parameters().Measurements = {At(550, 0)};
  struct Case {
    // The stored distance is 600 feet and the coordinates are 550 apart. No keeps 600. Yes with
    // the limit also keeps it, as 550 is not longer. Yes without the limit gives 550 and one undo
    // step.
    bool yes, limit;
    float distance;
    int steps;
  } cases[] = {{false, false, 600, 0}, {true, true, 600, 0}, {true, false, 550, 1}};
  for (const Case& c : cases) {
    // The distance and the undo list start afresh each time, so no case depends on the one before
    // it.
    b->Parameters().Record.Distance = 600;
    list.Clear();
    // Registered before the offer is made, because the offer waits in a modal dialog and the
    // handler has to press the button from inside it.
    test::onNextModal<TResetDistanceForm>([c](TResetDistanceForm& form) {
      // The limit is on by default, so a plain Yes does not shorten a distance.
      EXPECT_TRUE(form.LimitRecalculation->isChecked());
      form.LimitRecalculation->setChecked(c.limit);
      (c.yes ? form.YesBtn : form.NoBtn)->click();
    });
    OfferDistanceRecalculation();
    EXPECT_NEAR(b->Parameters().Record.Distance, c.distance, 0.5) << c.yes << c.limit;
    EXPECT_EQ(list.Count(), c.steps) << c.yes << c.limit;
  }
}

// The network's background map lies under the measurements where its
// geographic corner puts it.
TEST_F(PositionsDialogTest, TheBackgroundMapShowsUnderTheMeasurements) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("streets.png"));
  // Filled with one plain blue, so a pixel of the map can be told apart from the mark and from the
  // background color.
  QImage picture(200, 200, QImage::Format_RGB32);
  picture.fill(qRgb(0, 0, 255));
  ASSERT_TRUE(picture.save(file, "PNG"));
  NetworkParmRecord& parms = NetworkParms();
  ASSERT_TRUE(StoreMapPathField(parms.BackgroundMapFile, file));
  parms.HideBackgroundMap = 0;
  // Zero lets the blue through unblended, which the exact pixel comparisons need.
  parms.MapImageTransparency = 0;
  parms.MapImagePixelsPerUnit = 2;  // 100 ft square
  // The picture's north-west corner. From here its 100 feet reach from 40 west to 60 east and from
  // 40 north to 60 south, so both measurements, at (0, 0) and (30, 10), lie on it.
  const GPSPositionMeasurement corner = At(-40, 40);
  parms.MapImageNWLatitude = corner.Latitude;
  parms.MapImageNWLongitude = corner.Longitude;
  parms.MapImageGeoReferenced = 1;
  open(node);
  const TPositionMapFrame f = form->MapFrame();
  ASSERT_TRUE(f.Valid);
  const GPSPositionMeasurement a = node->Parameters().Measurements[0];
  // Rounded to a whole pixel, since the colors are read from single pixels.
  const QPoint at = f.ToPixel(a.Latitude, a.Longitude).toPoint();
  const QImage shown = form->Map->grab().toImage();
  EXPECT_EQ(shown.pixel(at), qRgb(0, 0, 0));                  // the measurement
  // Four pixels to the right and one down is clear of the black mark but still on the picture.
  EXPECT_EQ(shown.pixel(at + QPoint(4, 1)), qRgb(0, 0, 255));  // the map beside it
  // Three pixels up and to the left of the corner, so just off the picture.
  const QPoint outside = f.ToPixel(corner.Latitude, corner.Longitude).toPoint() - QPoint(3, 3);
  // The map widget may end before this point, so the color is compared only where the pixel
  // exists.
  if (shown.rect().contains(outside)) EXPECT_EQ(shown.pixel(outside), ColorOfRef(GetNetworkBackgroundColor()).rgb());

  // Not tied to geographic coordinates: no map.
  parms.MapImageGeoReferenced = 0;
  // Grabbing paints the map again, so the changed flag takes effect without reopening the form.
  // The pixel that was blue now shows the background color.
  const QImage plain = form->Map->grab().toImage();
  EXPECT_EQ(plain.pixel(at + QPoint(4, 1)), ColorOfRef(GetNetworkBackgroundColor()).rgb());
}

}  // namespace wl
