// The geometry of trajectories without pixels: a placement made in the test
// puts a point at (east feet / 10, plot bottom - 2 px per second of a
// 160-second span), so where every point must go is known.
#include "gps/kinematicrun.h"
#include "gps/trajectory.h"
#include "gps/triplogcollection.h"
#include "model/documentfixture.h"

#include <gtest/gtest.h>
#include <cmath>

namespace wl {
namespace {

using test::KinematicArtery;
using test::KinematicRun;

// Times are in days, so the tests divide seconds by 86400 before adding them.
constexpr double StartDay = 45500.25;
// y grows downwards: Bottom stands for second 0 of the span, Top for second 160.
constexpr int Top = 100, Bottom = 420;  // 160 s at 2 px per second

class TrajectoryTest : public test::DocumentTest {
protected:
  // The base is set up first and torn down last, so the artery exists only while the base's
  // document does.
  void SetUp() override {
    test::DocumentTest::SetUp();
    artery = std::make_unique<KinematicArtery>();
    CurrentPlan().CycleLength = 80;
  }
  void TearDown() override {
    artery.reset();
    test::DocumentTest::TearDown();
  }
  // The collection holds the log; tests change it through the reference. A run of 60 s gives 61
  // readings, one at each end.
  TTripLog& add(const KinematicRun& run, double startTime = StartDay, double cycleStart = StartDay) {
    return *TripLogs().Add(run.sample(artery->Frame, 1.0, startTime, cycleStart));
  }
  TrajectoryPlacement placement() {
    TrajectoryPlacement p;
    p.PlotTop = Top;
    p.PlotBottom = Bottom;
    // The function holds the fixture's address, so a placement must not outlive the test that made
    // it.
    p.Place = [this](const std::array<double, 6>& state, int& x, int& y) {
      // Noted before the range check, so refused points are in the list too.
      placedTimes.push_back(state[5]);
      const double east = (state[1] - artery->Frame.Longitude) / artery->Frame.dLongitude(1.0);
      // A refusal leaves x and y unwritten.
      if (east < -100 || east > 4600) return false;
      // Subtracting the floor brings times before 0 into the span as well: -30 s is -0.1875 spans,
      // which becomes 0.8125, or 130 s.
      const double span = 160, t = state[5] / span - std::floor(state[5] / span);
      // The 10 px keep the smallest accepted place, 100 ft west of the origin, at x = 0.
      x = int(std::lround(east / 10)) + 10;
      y = Bottom - int(std::lround(t * span * 2));
      return true;
    };
    return p;
  }
  std::unique_ptr<KinematicArtery> artery;
  std::vector<double> placedTimes;
};

TEST_F(TrajectoryTest, AConstantSpeedLiesOnALineOfThatSlope) {
  TTripLog& log = add(KinematicRun(0, 0, 30).cruise(60));
  TTrajectoryPath path;
  // The two flags say whether the log is the selected one and whether the drawing is for a screen;
  // later tests turn each of them.
  TrajectoryOf(log, *artery->Diagram, placement(), false, true, path);
  ASSERT_TRUE(path.Drawn);
  ASSERT_EQ(path.Lines.size(), 1u);
  // 44 ft/s is 4.4 px across per 2 px up.
  const std::vector<QPoint>& line = path.Lines[0];
  ASSERT_EQ(line.size(), 61u);
  // The sign turns because y falls as time passes. After 60 s the line is 120 px up and 264 px
  // across. x is rounded at both points, half a pixel each, hence the tolerance of 1.
  for (const QPoint& p : line) EXPECT_NEAR(p.x() - line[0].x(), -(p.y() - line[0].y()) * 2.2, 1.0);
  EXPECT_EQ(path.Color, log.DisplayColor());
}

TEST_F(TrajectoryTest, TheTimeIsFoldedIntoTheLongestCycle) {
  // Started 1000 s after the cycles' origin; one intersection runs a double
  // cycle, so the fold is into 160 s: 1000 - 6 x 160 = 40.
  artery->Nodes[2]->Parameters().Timing(0)->AdjustedCycle = 2;
  TTripLog& log = add(KinematicRun(0, 0, 30).cruise(60), StartDay + 1000 / 86400.0, StartDay);
  TTrajectoryPath path;
  TrajectoryOf(log, *artery->Diagram, placement(), false, true, path);
  ASSERT_FALSE(placedTimes.empty());
  // The 60 s run then goes on from 40 to 100 without folding again. Near day 45500 a double
  // resolves better than a microsecond, so a millisecond is ample.
  EXPECT_NEAR(placedTimes.front(), 40.0, 1e-3);
  EXPECT_NEAR(placedTimes.back(), 100.0, 1e-3);
}

// The run lasts 200 s in a span of 160, so it leaves through the top once and its last 40 s start
// again from the bottom. 10 mph is 14.67 ft/s, which puts the edge near 2347 ft, about x = 245.
TEST_F(TrajectoryTest, TheLineWrapsFromTheTopEdgeToTheBottom) {
  TTripLog& log = add(KinematicRun(0, 0, 10).cruise(200));
  TTrajectoryPath path;
  TrajectoryOf(log, *artery->Diagram, placement(), false, true, path);
  ASSERT_EQ(path.Lines.size(), 2u);
  const QPoint top = path.Lines[0].back(), bottom = path.Lines[1].front();
  EXPECT_EQ(top.y(), Top);
  EXPECT_EQ(bottom.y(), Bottom);
  EXPECT_EQ(top.x(), bottom.x());
  // Between the readings on either side of the wrap.
  EXPECT_GE(top.x(), path.Lines[0][path.Lines[0].size() - 2].x());
  EXPECT_LE(top.x(), path.Lines[1][1].x());
}

TEST_F(TrajectoryTest, UnplacedPointsBreakTheLine) {
  // East of 4600 ft the placement gives up; the run comes back.
  KinematicRun run(2800, 0, 30);
  // The first cruise ends at 2800 + 2040 = 4840 ft, beyond the limit of 4600. The turn to 3 pi / 2
  // heads the run west, back into range, where a second line begins.
  run.cruiseFeet(2040).brakeTo(0, 10).turn(3 * std::numbers::pi / 2).accelerateTo(30, 7).cruiseFeet(2200);
  TTripLog& log = add(run);
  TTrajectoryPath path;
  TrajectoryOf(log, *artery->Diagram, placement(), false, true, path);
  EXPECT_EQ(path.Lines.size(), 2u);
  // Not a number as a time shift never reaches the placement.
  log.Header.TimeShift = std::nanf("");
  placedTimes.clear();
  TrajectoryOf(log, *artery->Diagram, placement(), false, true, path);
  // The path still held two lines from the call before, so this also shows that TrajectoryOf
  // empties it first.
  EXPECT_TRUE(path.Lines.empty());
}

TEST_F(TrajectoryTest, ARecordedLogIsNotFoldedAndHighlightsShowOnScreensOnly) {
  // Recording began 30 s before the cycles' origin.
  TTripLog& log = add(KinematicRun(0, 0, 30).cruise(60), StartDay - 30 / 86400.0, StartDay);
  // Both are shared state that tells TrajectoryOf this log is still being recorded. They are put
  // back below, before the checks that need a finished log.
  TripLogs().Logging = true;
  TripLogs().Recording = &log;
  TTrajectoryPath path;
  TrajectoryOf(log, *artery->Diagram, placement(), false, true, path);
  // Folding would have made the first time positive; a recorded log keeps its -30 s.
  EXPECT_NEAR(placedTimes.front(), -30.0, 1e-3);
  EXPECT_TRUE(log.Crossings.empty() && !log.IsAlongArtery(*artery->Diagram)) << "drawn without assignment";
  // The placement itself brings -30 s to 130 s, y = 160, so the line stays within the plot
  // although the times were not folded.
  for (const auto& line : path.Lines)
    for (const QPoint& p : line) EXPECT_TRUE(p.y() >= Top && p.y() <= Bottom);
  TripLogs().Logging = false;
  TripLogs().Recording = nullptr;
  log.HighlightedPoints = {2, 5};
  SetTripPointEnabled(log, 5, false);
  TrajectoryOf(log, *artery->Diagram, placement(), false, true, path);
  EXPECT_EQ(path.Squares.size(), 1u) << "a disabled point is not marked";
  TrajectoryOf(log, *artery->Diagram, placement(), false, false, path);
  EXPECT_TRUE(path.Squares.empty());
}

TEST_F(TrajectoryTest, ALogOffTheArteryOrOfAnotherPlanIsNotDrawn) {
  // Starts 600 ft south of the artery and drives 1200 ft north, so it meets the artery at one
  // crossing instead of following it.
  TTripLog& across = add(KinematicRun(1500, -600, 30, 0).cruiseFeet(1200));
  TTrajectoryPath path;
  TrajectoryOf(across, *artery->Diagram, placement(), false, true, path);
  EXPECT_FALSE(path.Drawn);
  EXPECT_TRUE(across.IsOffArtery(*artery->Diagram));
  TTripLog& other = add(KinematicRun(0, 0, 30).cruise(60));
  // With 0 the log does not apply to the current plan. The same log is drawn once the flag for the
  // selected log is true.
  other.Header.Applicability = 0;
  TrajectoryOf(other, *artery->Diagram, placement(), false, true, path);
  EXPECT_FALSE(path.Drawn);
  TrajectoryOf(other, *artery->Diagram, placement(), true, true, path);
  EXPECT_TRUE(path.Drawn) << "the selected log is drawn in any plan";
}

TEST_F(TrajectoryTest, HitTestAndPickFindTheNearestPoint) {
  TTripLog& first = add(KinematicRun(0, 0, 30).cruise(60));
  // Runs west from 4550 ft, just inside the placement's limit. At second 17 it is at 3802 ft while
  // the first log is at 748 ft, so the two are far apart where the test points.
  TTripLog& second = add(KinematicRun(4550, 0, 30, 3 * std::numbers::pi / 2).cruise(60));
  const TrajectoryPlacement p = placement();
  TTrajectoryPath path;
  TrajectoryOf(second, *artery->Diagram, p, false, true, path);
  ASSERT_FALSE(path.Lines.empty());
  ASSERT_GT(path.Lines[0].size(), 17u);
  // The line has no break or wrap this early, so its index 17 is also the index of the log's
  // point.
  const QPoint target = path.Lines[0][17];
  QPoint offset;
  EXPECT_EQ(HitTestTrajectory(second, *artery->Diagram, p.Place, target + QPoint(1, 1), offset), 17);
  // The offset leads from the place asked about to the point found.
  EXPECT_EQ(offset, QPoint(-1, -1));
  TTripLogCollection& logs = TripLogs();
  // Two pixels to the right, point 17 is still nearest: point 16 lies about 4.4 px right and 2 px
  // below it, some 3 px from the place asked about.
  EXPECT_TRUE(PickTripLogPoint(logs, *artery->Diagram, p.Place, target + QPoint(2, 0), QSize(4, 4)));
  EXPECT_EQ(logs.SelectedTripLog(), &second);
  EXPECT_EQ(logs.SelectedPoint, 17);
  EXPECT_FALSE(PickTripLogPoint(logs, *artery->Diagram, p.Place, target + QPoint(30, 0), QSize(4, 4)));
  EXPECT_GE(logs.SelectedPoint, 0) << "the nearest is still remembered";
  Q_UNUSED(first);
}

}  // namespace
}  // namespace wl
