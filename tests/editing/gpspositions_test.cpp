// The positions dialog's logic without its widgets: the average against a
// direct Earth-centred mean, displacements, the map's extent and the inverse
// a drag uses, picking on the map, the clipboard block with its KML, and the
// list stored as one undo step.
#include "recordingtest.h"
#include "gps/coordinatefiles.h"
#include "gps/gpspositions.h"
#include "gps/kinematicrun.h"
#include "model/clipboardstream.h"
#include "model/geogeometry.h"
#include "platform/clipboard.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>

namespace wl {
namespace {

// The document's records and every intersection's measurements.
QByteArray documentWithMeasurements() {
  QByteArray b = test::documentBytes();
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    for (const GPSPositionMeasurement& m : n->Parameters().Measurements)
      b.append(reinterpret_cast<const char*>(&m), sizeof m);
    b.append('|');
  });
  return b;
}

class GPSPositionsTest : public test::RecordingDocumentTest {
protected:
  static GPSPositionMeasurement At(double eastFeet, double northFeet, const char* name = "m", double height = 10) {
    const test::LocalFrame frame;
    GPSPositionMeasurement m{};
    m.Name.assign(QString::fromLatin1(name));
    m.Latitude = frame.Latitude + frame.dLatitude(northFeet);
    m.Longitude = frame.Longitude + frame.dLongitude(eastFeet);
    m.Height = height;
    return m;
  }
};

}  // namespace

TEST_F(GPSPositionsTest, AverageIsTheEarthCentredMeanAndDisplacementsAreFeetFromIt) {
  const TGPSPositionMeasurementArray list = {At(0, 0, "a", 5), At(100, 0, "b", 15), At(0, 60, "c", 25)};
  TECEF sum{0, 0, 0};
  for (const auto& m : list) {
    const TECEF p = GeodeticToECEF(m.Latitude, m.Longitude, m.Height);
    for (int i = 0; i < 3; ++i) sum[i] += p[i] / 3;
  }
  double lat = 0, lon = 0, height = 0;
  ECEFToGeodetic(sum, lat, lon, height);
  const TPositionAverage a = AverageOfMeasurements(list);
  ASSERT_TRUE(a.Valid);
  EXPECT_NEAR(a.Latitude, lat, 1e-12);
  EXPECT_NEAR(a.Longitude, lon, 1e-12);
  EXPECT_NEAR(a.Height, height, 1e-6);
  // Roughly the distances from the centroid (33.3, 20) of the local triangle.
  EXPECT_NEAR(MeasurementDisplacement(a, list[0]), std::hypot(100.0 / 3, 20.0), 0.1);
  EXPECT_NEAR(MeasurementDisplacement(a, list[1]), std::hypot(200.0 / 3, 20.0), 0.1);
  EXPECT_NEAR(MeasurementDisplacement(a, list[2]), std::hypot(100.0 / 3, 40.0), 0.1);

  // Unset measurements neither count nor get a displacement; none at all: no average.
  GPSPositionMeasurement unset = At(0, 0);
  unset.Latitude = unset.Longitude = std::nan("");
  const TPositionAverage same = AverageOfMeasurements({list[0], list[1], list[2], unset});
  EXPECT_NEAR(same.Latitude, a.Latitude, 1e-15);
  EXPECT_TRUE(std::isnan(MeasurementDisplacement(same, unset)));
  EXPECT_FALSE(AverageOfMeasurements({unset}).Valid);
  EXPECT_FALSE(AverageOfMeasurements({}).Valid);
}

TEST_F(GPSPositionsTest, OneMeasurementGivesTwiceTheCaptureRadiusAndAFifthMoreEachSide) {
  const TGPSPositionMeasurementArray list = {At(0, 0)};
  const TPositionAverage a = AverageOfMeasurements(list);
  EXPECT_NEAR(MeasurementDisplacement(a, list[0]), 0.0, 1e-6);
  const double r = 39.0;
  const TPositionMapFrame f = ComputePositionMapFrame(a, list, r, 400, 200);
  ASSERT_TRUE(f.Valid);
  EXPECT_NEAR(f.MaxX - f.MinX, 2 * r * 1.4, 1e-6);
  EXPECT_NEAR(f.MaxY - f.MinY, 2 * r * 1.4, 1e-6);
  EXPECT_NEAR(f.MinX, -r * 1.4, 1e-6);
  // The smaller of the two scales, the drawing centred.
  EXPECT_NEAR(f.PixelsPerFoot, 200 / (2 * r * 1.4), 1e-9);
  EXPECT_EQ(f.YOffset, 0);
  EXPECT_EQ(f.XOffset, 100);
  const QPointF centre = f.ToPixel(a.Latitude, a.Longitude);
  EXPECT_NEAR(centre.x(), 200, 1e-6);
  EXPECT_NEAR(centre.y(), 100, 1e-6);
}

TEST_F(GPSPositionsTest, WideSpreadKeepsItsExtentAndSmallExtentsCountAsEightFeet) {
  // 300 ft east-west: wider than twice the radius, so only the margins grow.
  const TGPSPositionMeasurementArray list = {At(-150, 0), At(150, 0)};
  const TPositionAverage a = AverageOfMeasurements(list);
  const TPositionMapFrame f = ComputePositionMapFrame(a, list, 39.0, 300, 300);
  EXPECT_NEAR(f.MaxX - f.MinX, 300 * 1.4, 2.0);  // the plane's radius is the geocentric one
  EXPECT_NEAR(f.MaxY - f.MinY, 78 * 1.4, 0.01);
  // A capture radius of 0 leaves a zero extent, which grows as 8 ft would.
  const TPositionMapFrame tiny = ComputePositionMapFrame(a, list, 0.0, 300, 300);
  EXPECT_NEAR(tiny.MaxY - tiny.MinY, 2 * 0.2 * 8, 1e-9);
  // No measurement with a position: nothing to draw.
  EXPECT_FALSE(ComputePositionMapFrame(a, {}, 39.0, 300, 300).Valid);
}

TEST_F(GPSPositionsTest, TheDragInverseReturnsThePlacedPositionAndFollowsTheFormula) {
  const TGPSPositionMeasurementArray list = {At(0, 0), At(40, 25), At(-30, -10)};
  const TPositionAverage a = AverageOfMeasurements(list);
  const TPositionMapFrame f = ComputePositionMapFrame(a, list, 39.0, 321, 187);
  for (const auto& m : list) {
    const QPointF p = f.ToPixel(m.Latitude, m.Longitude);
    double lat = 0, lon = 0;
    f.FromPixel(p, lat, lon);
    EXPECT_NEAR(lat, m.Latitude, 1e-13);
    EXPECT_NEAR(lon, m.Longitude, 1e-13);
  }
  const QPointF drop(17, 150);
  double lat = 0, lon = 0;
  f.FromPixel(drop, lat, lon);
  EXPECT_NEAR(lon, ((17 - f.XOffset) / f.PixelsPerFoot + f.MinX) / (f.FeetPerRadian * f.CosLatitude) + a.Longitude,
              1e-15);
  EXPECT_NEAR(lat, (f.MaxY - (150 - f.YOffset) / f.PixelsPerFoot) / f.FeetPerRadian + a.Latitude, 1e-15);
}

TEST_F(GPSPositionsTest, PickingTakesAnExactHitElseTheFirstNearestWithinTolerance) {
  const std::vector<QPoint> painted = {{10, 10}, {13, 10}, {7, 10}, {13, 10}};
  struct Case {
    QPoint at;
    int expected;
  } cases[] = {
      {{13, 10}, 1},   // exact hit wins at once
      {{10, 12}, 0},   // nearest
      {{15, 10}, 1},   // two equally near: the first
      {{30, 30}, -1},  // beyond the tolerance
      {{10, 14}, 0},   // exactly at the tolerance
  };
  for (const Case& c : cases) EXPECT_EQ(NearestPaintedPoint(painted, c.at, 4), c.expected) << c.at.x() << "," << c.at.y();
  EXPECT_EQ(NearestPaintedPoint({}, {0, 0}, 4), -1);
}

TEST_F(GPSPositionsTest, ClipboardBlockKeepsCompleteRecordsAndClampsNames) {
  const TGPSPositionMeasurementArray list = {At(0, 0, "first"), At(10, 0, "second")};
  QByteArray bytes = GPSPositionRecordBytes(list);
  ASSERT_EQ(bytes.size(), 112);
  bytes[56] = char(200);  // a hostile name length
  bytes.append("incomplete tail");
  TGPSPositionMeasurementArray back;
  QString error;
  ASSERT_TRUE(GPSPositionsFromRecordBytes(bytes, back, error)) << error.toStdString();
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(std::memcmp(&back[0], &list[0], 56), 0);
  EXPECT_EQ(back[1].Name.Length, 31);
  EXPECT_EQ(back[1].Latitude, list[1].Latitude);
}

// A pasted record is a raw copy: coordinates that are no place on the Earth
// refuse the whole block, with a message naming the record, and leave the
// list as it was. NaN is an unset value and pastes.
TEST_F(GPSPositionsTest, PastedCoordinatesOffTheEarthAreRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double latitude, longitude, height;
    const char* fault;  // nullptr: pasted
  } cases[] = {
      {0.7, -1.5, 300, nullptr},
      {nan, nan, nan, nullptr},
      {1.5707963267948966, 6.283185307179586, -400, nullptr},
      {inf, 0, 0, "latitude"},
      {-1.6, 0, 0, "latitude"},
      {0.7, -inf, 0, "longitude"},
      {0.7, 6.3, 0, "longitude"},
      {0.7, 0, inf, "height"},
      {0.7, 0, -2e7, "height"},
  };
  for (const auto& c : cases) {
    GPSPositionMeasurement odd = At(0, 0, "odd");
    odd.Latitude = c.latitude;
    odd.Longitude = c.longitude;
    odd.Height = c.height;
    CopyGPSPositions({At(0, 0, "first"), odd}, QStringLiteral("Main St"));
    prompts.clear();
    TGPSPositionMeasurementArray pasted = {At(1, 1, "kept")};
    ASSERT_TRUE(PasteGPSPositions(pasted));
    if (!c.fault) {
      EXPECT_EQ(pasted.size(), 2u) << c.latitude;
      EXPECT_TRUE(prompts.texts().isEmpty()) << c.latitude;
      continue;
    }
    EXPECT_TRUE(pasted.empty()) << c.fault;
    ASSERT_EQ(prompts.texts().size(), 1) << c.fault;
    EXPECT_EQ(prompts.texts()[0],
              QStringLiteral("The GPS positions on the clipboard are damaged: measurement 2 has no valid %1.\n"
                             "Nothing was pasted.")
                  .arg(QLatin1String(c.fault)));
  }
}

TEST_F(GPSPositionsTest, CopyingOneRowGivesABarePlacemarkAndTwoADocumentWithAFolder) {
  const TGPSPositionMeasurementArray list = {At(0, 0, "North & West"), At(10, 0, "second")};
  const QString one = GPSPositionsKml({list[0]}, QStringLiteral("Main St"));
  EXPECT_TRUE(one.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://earth.google.com/kml/2.2\">\n<Placemark>")));
  EXPECT_TRUE(one.contains(QStringLiteral("<name>North &amp; West</name>")));
  EXPECT_TRUE(one.contains(QStringLiteral("<description>Main St</description>")));
  EXPECT_FALSE(one.contains(QStringLiteral("<Document>")));
  EXPECT_TRUE(one.endsWith(QStringLiteral("</Placemark>\n</kml>")));

  const QString two = GPSPositionsKml(list, QStringLiteral("Main/St"));
  EXPECT_TRUE(two.contains(QStringLiteral("<Document> <name>MainSt.kml</name>\n  <Folder> <name>Main/St</name>\n")));
  EXPECT_EQ(two.count(QStringLiteral("<Placemark>")), 2);
  EXPECT_TRUE(two.endsWith(QStringLiteral("  </Folder>\n</Document>\n</kml>")));
  // Our own reader finds both placemarks at their coordinates.
  QString error;
  const TGPSWaypointArray read = ParseCoordinateString(two, [](int32_t) { return false; }, error);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_NEAR(read[1].Longitude, list[1].Longitude, 1e-9);

  CopyGPSPositions(list, QStringLiteral("Main St"));
  EXPECT_TRUE(ClipboardHasGPSPositions());
  EXPECT_EQ(clipboard().text(), GPSPositionsKml(list, QStringLiteral("Main St")));
  TGPSPositionMeasurementArray pasted;
  ASSERT_TRUE(PasteGPSPositions(pasted));
  ASSERT_EQ(pasted.size(), 2u);
  EXPECT_EQ(std::memcmp(pasted.data(), list.data(), 112), 0);
}

TEST_F(GPSPositionsTest, StoringTheListIsOneUndoStepThatGivesTheDocumentBack) {
  TDiagramForm* w = test::makeArtery(2);
  IntersectionLink* n = IntersectionAt(w, 1);
  n->Parameters().Measurements = {At(0, 0)};
  const QByteArray before = documentWithMeasurements();
  StoreIntersectionMeasurements(w, n, {At(5, 0, "x"), At(-5, 0, "y")});
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(n->Parameters().Measurements.size(), 2u);
  EXPECT_FALSE(DiagramSaved());
  list.Undo();
  EXPECT_EQ(documentWithMeasurements(), before);
}

}  // namespace wl
