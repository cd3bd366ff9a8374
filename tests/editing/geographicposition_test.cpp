// Positions typed as degrees and minutes, the hemispheres a new entry starts
// with, distances recomputed from coordinates with their one undo step, and
// the undo step of assigned measurements.
#include "recordingtest.h"
#include "gps/geographicposition.h"
#include "gps/kinematicrun.h"
#include "model/documentfixture.h"
#include "model/undohooks.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>

namespace wl {
namespace {

// The base fixture supplies the undo list that the tests read as `list`.
class GeographicPositionTest : public test::RecordingDocumentTest {
protected:
  // A measurement `eastFeet` east of the frame's reference point.
  static GPSPositionMeasurement At(double eastFeet) {
    // The latitude stays that of the reference point, so two measurements lie as far apart as
    // their arguments differ: At(0) and At(550) are 550 feet apart.
    const test::LocalFrame frame;
    GPSPositionMeasurement m{};
    m.Name.assign(QStringLiteral("m"));
    m.Latitude = frame.Latitude;
    m.Longitude = frame.Longitude + frame.dLongitude(eastFeet);
    m.Height = 0;
    return m;
  }
};

}  // namespace

TEST_F(GeographicPositionTest, DegreesAndMinutes) {
  // 97 degrees and 30 minutes make 97.5, the flag makes it negative, and the result is in radians.
  const double west = JoinDegreesMinutes({97, 30, true});
  EXPECT_NEAR(west * 180 / M_PI, -97.5, 1e-12);
  // The sign comes back in Negative alone; degrees and minutes are magnitudes.
  const TDegreesMinutes back = SplitDegreesMinutes(west);
  EXPECT_EQ(back.Degrees, 97);
  EXPECT_NEAR(back.Minutes, 30.0, 1e-6);
  EXPECT_TRUE(back.Negative);
  const TDegreesMinutes south = SplitDegreesMinutes(-33.5 * M_PI / 180);
  EXPECT_EQ(south.Degrees, 33);
  EXPECT_TRUE(south.Negative);
}

TEST_F(GeographicPositionTest, HemisphereDefaults) {
  // Both start opposite to the expected result, so the call has to write each of them.
  bool east = true, north = false;
  DefaultHemispheres(east, north);
  EXPECT_FALSE(east);
  EXPECT_TRUE(north);
  TDiagramForm* w = test::makeArtery(2);
  GPSPositionMeasurement unset = At(0);
  unset.Latitude = std::nan("");
  unset.Longitude = std::nan("");
  IntersectionAt(w, 1)->Parameters().Measurements = {unset, At(0)};
  DefaultHemispheres(east, north);
  EXPECT_FALSE(east);
  EXPECT_TRUE(north);  // the unset measurement is no southern one
  // Coordinates are in radians: about 28.6 degrees south and 114.6 east. The north-western
  // measurement at the first intersection is still there, so the south-eastern one has to win over
  // it.
  GPSPositionMeasurement south = At(0);
  south.Latitude = -0.5;
  south.Longitude = 2.0;
  IntersectionAt(w, 2)->Parameters().Measurements = {south};
  DefaultHemispheres(east, north);
  EXPECT_TRUE(east);
  EXPECT_FALSE(north);
}

TEST_F(GeographicPositionTest, DistancesFromCoordinates) {
  TDiagramForm* w = test::makeArtery(3);
  IntersectionLink* a = IntersectionAt(w, 1);
  IntersectionLink* b = IntersectionAt(w, 2);
  IntersectionLink* c = IntersectionAt(w, 3);
  a->Parameters().Measurements = {At(0)};
  b->Parameters().Measurements = {At(550)};
  b->Parameters().Record.Distance = 600;
  c->Parameters().Record.Distance = 300;  // c has no position: kept
  const QByteArray before = test::documentBytes();

  // With true, a distance may only grow. The return value is the number of distances changed, and
  // a call that changes none adds no undo step.
  EXPECT_EQ(RecalculateDistancesFromCoordinates(true), 0);  // 550 is not longer than 600
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(b->Parameters().Record.Distance, 600.0f);

  // Without the limit, 600 is shortened to the measured 550.
  EXPECT_EQ(RecalculateDistancesFromCoordinates(false), 1);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_NEAR(b->Parameters().Record.Distance, 550.0, 0.05);
  EXPECT_EQ(c->Parameters().Record.Distance, 300.0f);
  EXPECT_FALSE(DiagramSaved());
  list.Undo();
  EXPECT_EQ(test::documentBytes(), before);

  // Several changes, one step.
  c->Parameters().Measurements = {At(1000)};
  // Now both differ: b has 600 against 550, and c has 300 against the 450 feet between 550 and
  // 1000.
  EXPECT_EQ(RecalculateDistancesFromCoordinates(false), 2);
  EXPECT_EQ(list.Count(), 1);
  list.Undo();
  EXPECT_EQ(test::documentBytes(), before);
}

TEST_F(GeographicPositionTest, AssignedMeasurementsUndoInOneStep) {
  TDiagramForm* w1 = test::makeArtery(2);
  TDiagramForm* w2 = test::makeArtery(1);
  IntersectionAt(w1, 2)->Parameters().Measurements = {At(10)};
  // A copy, since the original array is cleared below.
  const TGPSPositionMeasurementArray kept = IntersectionAt(w1, 2)->Parameters().Measurements;
  // Called before the assignments, because the step has to hold the state they overwrite. This one
  // call covers intersections of both diagrams.
  undoRecorder().EditGPSPositions();
  IntersectionAt(w1, 1)->Parameters().Measurements = {At(0), At(1)};
  IntersectionAt(w1, 2)->Parameters().Measurements.clear();
  IntersectionAt(w2, 1)->Parameters().Measurements = {At(5)};
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.LastOperation()->Description(), QStringLiteral("Geographic Coordinates Change"));
  list.Undo();
  EXPECT_TRUE(IntersectionAt(w1, 1)->Parameters().Measurements.empty());
  ASSERT_EQ(IntersectionAt(w1, 2)->Parameters().Measurements.size(), 1u);
  // Compares the entire record, name and height included, not just the coordinates.
  EXPECT_EQ(std::memcmp(&IntersectionAt(w1, 2)->Parameters().Measurements[0], &kept[0], sizeof kept[0]), 0);
  EXPECT_TRUE(IntersectionAt(w2, 1)->Parameters().Measurements.empty());
}

}  // namespace wl
