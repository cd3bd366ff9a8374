// The suspicious-point filter: the edge cases of its rules, jumps injected
// into clean runs at 1 Hz and 10 Hz, and the removal as one undo step that
// gives the points back byte for byte.
#include "recordingtest.h"
#include "gps/kinematicrun.h"
#include "gps/triplogcollection.h"
#include "gps/triplogfilter.h"
#include "model/documentfixture.h"
#include "model/undohooks.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>

namespace wl {
namespace {

using test::KinematicRun;

std::unique_ptr<TTripLog> CleanRun(double step) {
  const test::LocalFrame frame;
  return KinematicRun(-300, 0, 30).cruise(20).brakeTo(0, 10).stand(5).accelerateTo(40, 6).cruise(25)
      .brakeTo(10, 8).cruise(5)
      .sample(frame, step, 45500.25, 45500.0, "Clean run");
}

std::vector<int> Indices(const TBadPointsArray& bad) {
  std::vector<int> out;
  for (const TBadPoint& b : bad) out.push_back(b.PointIndex);
  return out;
}

// Moves a reading sideways by that many feet (north).
void Jump(TTripLog& log, int i, double feet) {
  const test::LocalFrame frame;
  log.Points[size_t(i)].Latitude += float(frame.dLatitude(feet));
}

using TripLogFilterTest = test::RecordingDocumentTest;

}  // namespace

TEST_F(TripLogFilterTest, CleanRunsPassAndInjectedJumpsAreFound) {
  for (const double step : {1.0, 0.1}) {
    SCOPED_TRACE(step);
    auto log = CleanRun(step);
    EXPECT_TRUE(FindSuspiciousPoints(*log, {}).empty());
    const int n = int(log->Points.size());
    const std::vector<int> injected = {n / 7, n / 3, n / 2 + 3, n - 12};
    // A jump far enough that even at 10 Hz it is no plausible movement.
    for (const int i : injected) Jump(*log, i, step >= 1 ? 150 : 60);
    log->MarkPointsChanged();
    EXPECT_EQ(Indices(FindSuspiciousPoints(*log, {})), injected);
  }
}

TEST_F(TripLogFilterTest, EdgeCasesOfTheRules) {
  // Equal times: always suspicious, with nothing divided by zero.
  {
    auto log = CleanRun(1.0);
    log->Points[5].Time = log->Points[4].Time;
    log->Points[5].Latitude = log->Points[4].Latitude;
    log->Points[5].Longitude = log->Points[4].Longitude;
    const TBadPointsArray bad = FindSuspiciousPoints(*log, {});
    ASSERT_EQ(Indices(bad), std::vector<int>{5});
    EXPECT_TRUE(std::isnan(bad[0].AccelerationSpeeds));
    EXPECT_TRUE(std::isnan(bad[0].SpeedDifference));
    EXPECT_EQ(bad[0].Remove, 1);
  }
  // Closer than the tolerance: never, whatever the speeds say.
  {
    auto log = CleanRun(1.0);
    log->Points[3].Speed = 90;
    TSuspiciousPointLimits wide;
    wide.DistanceTolerance = 1000;
    EXPECT_TRUE(FindSuspiciousPoints(*log, wide).empty());
    EXPECT_EQ(Indices(FindSuspiciousPoints(*log, {})), std::vector<int>{3});
  }
  // Reference point 1 against 0: one wild reading alone, or it and the next.
  {
    auto log = CleanRun(1.0);
    Jump(*log, 10, 150);
    TSuspiciousPointLimits previous;
    previous.ReferencePoint = 0;
    EXPECT_EQ(Indices(FindSuspiciousPoints(*log, {})), std::vector<int>{10});
    EXPECT_EQ(Indices(FindSuspiciousPoints(*log, previous)), (std::vector<int>{10, 11}));
  }
  // A downloaded log: the speed difference does not count.
  {
    auto log = CleanRun(1.0);
    for (TTripLogPoint& p : log->Points) p.Speed *= 0.25f;  // speeds that do not fit the positions
    TSuspiciousPointLimits speedsOnly;
    speedsOnly.MaxAcceleration = speedsOnly.MaxAccelerationPosition = 1e9;
    EXPECT_FALSE(FindSuspiciousPoints(*log, speedsOnly).empty());
    log->Header.Origin = 1;
    const TBadPointsArray none = FindSuspiciousPoints(*log, speedsOnly);
    EXPECT_TRUE(none.empty());
  }
}

TEST_F(TripLogFilterTest, RemovalIsOneUndoStep) {
  TTripLog* log = TripLogs().Add(CleanRun(1.0));
  Jump(*log, 8, 150);
  Jump(*log, 20, 150);
  log->MarkPointsChanged();
  const std::vector<TTripLogPoint> before = log->Points;
  TBadPointsArray bad = FindSuspiciousPoints(*log, {});
  ASSERT_EQ(Indices(bad), (std::vector<int>{8, 20}));

  // Nothing checked (the dialog's Cancel or every box cleared): no step.
  TBadPointsArray unchecked = bad;
  for (TBadPoint& b : unchecked) b.Remove = 0;
  EXPECT_FALSE(RemoveSuspiciousPoints(*log, unchecked));
  EXPECT_EQ(list.Count(), 0);

  EXPECT_TRUE(RemoveSuspiciousPoints(*log, bad));
  EXPECT_EQ(list.Count(), 1);
  ASSERT_EQ(log->Points.size(), before.size() - 2);
  EXPECT_EQ(std::memcmp(&log->Points[8], &before[9], sizeof(TTripLogPoint)), 0);
  EXPECT_EQ(std::memcmp(&log->Points[19], &before[21], sizeof(TTripLogPoint)), 0);
  EXPECT_TRUE(FindSuspiciousPoints(*log, {}).empty());
  list.Undo();
  ASSERT_EQ(log->Points.size(), before.size());
  EXPECT_EQ(std::memcmp(log->Points.data(), before.data(), before.size() * sizeof(TTripLogPoint)), 0);
}

}  // namespace wl
