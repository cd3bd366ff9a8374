// Where runs made from kinematics cross the intersections of a straight
// arterial, and what they measure on its links.
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "gps/ttanddsettings.h"
#include "model/documentfixture.h"
#include "model/offsets.h"
#include "model/preferences.h"
#include "gps/kinematicrun.h"

#include <gtest/gtest.h>
#include <numbers>

namespace wl {
namespace {

using test::KinematicArtery;
using test::KinematicRun;

// Headings are in radians clockwise from north: a quarter turn is east, three quarters west.
constexpr double East = std::numbers::pi / 2;
constexpr double West = 3 * std::numbers::pi / 2;
constexpr double North = 0;
constexpr double South = std::numbers::pi;
constexpr double StartDay = 45500.25;  // a Saturday morning, UTC

class TripLogAnalysisTest : public test::DocumentTest {
protected:
  void SetUp() override {
    test::DocumentTest::SetUp();
    artery = std::make_unique<KinematicArtery>();
  }
  void TearDown() override {
    // The logs go before the artery because a freed log takes itself off the diagram's lists, so
    // the diagram must still exist then.
    logs.clear();
    artery.reset();
    test::DocumentTest::TearDown();
  }
  // The vector holds pointers, so a returned reference stays good while later runs are added.
  TTripLog& make(const KinematicRun& run, double step = 1.0) {
    logs.push_back(run.sample(artery->Frame, step, StartDay, StartDay));
    return *logs.back();
  }
  // The crossed intersections as 1-based numbers, "R" after a returning one.
  std::string crossings(TTripLog& log) {
    // The run is projected anew on each call, so a test can change the diagram or the points and
    // ask again with the same log.
    log.ProjectOntoArtery(*artery->Diagram);
    std::string out;
    for (const TTripLogCrossing& c : log.Crossings) {
      if (!out.empty()) out += ' ';
      out += std::to_string(IndexOfIntersection(artery->Diagram, c.Node));
      if (c.Returning) out += 'R';
    }
    return out;
  }
  std::unique_ptr<KinematicArtery> artery;
  std::vector<std::unique_ptr<TTripLog>> logs;
};

// ---- Projection ---------------------------------------------------------------

TEST_F(TripLogAnalysisTest, ProjectionTable) {
  const double r = artery->captureRadius(1);
  ASSERT_GT(r, 13);
  struct Case {
    const char* name;
    KinematicRun run;
    double step;
    std::string expected;
  };
  std::vector<Case> cases;
  cases.push_back({"straight through eastbound", KinematicRun(-300, 0, 30).cruiseFeet(5100), 1.0, "1 2 3 4"});
  // At 10 Hz the readings lie 4.4 ft apart instead of 44 ft, so many more of them fall near each
  // centre; each intersection must still count once.
  cases.push_back({"straight through westbound at 10 Hz", KinematicRun(4800, 0, 30, West).cruiseFeet(5100), 0.1,
                   "4 3 2 1"});
  // The run turns back more than four capture radii past the second intersection, at 1500 ft.
  // Going back, the second intersection gets the R and the first does not.
  cases.push_back({"U-turn beyond the second intersection",
                   KinematicRun(-300, 0, 30).cruiseFeet(1800 + 4 * r).brakeTo(0, 10).turn(West).stand(2)
                       .accelerateTo(30, 7).cruiseFeet(2000),
                   1.0, "1 2 2R 1"});
  // The loop leaves the arterial at 1700 ft and rejoins it at 1300 ft, so the run passes 1500 ft
  // twice, both times eastbound. That gives two plain crossings and no R.
  cases.push_back({"around the block through the second intersection twice",
                   KinematicRun(-300, 0, 30).cruiseFeet(2000).turn(North).cruiseFeet(400).turn(West).cruiseFeet(400)
                       .turn(South).cruiseFeet(400).turn(East).cruiseFeet(3500),
                   1.0, "1 2 2 3 4"});
  cases.push_back({"a cross street through one intersection only",
                   KinematicRun(1500, -600, 30, North).cruiseFeet(1200), 1.0, "2"});
  // The run leaves the arterial at 1800 ft, cuts across its line at 4500 ft, rejoins it at 3200 ft
  // and ends westbound at 2800 ft. The third intersection is therefore met heading west, yet
  // counts as a plain crossing.
  cases.push_back({"forward detour past the fourth intersection",
                   KinematicRun(-300, 0, 30).cruiseFeet(2100).turn(North).cruiseFeet(300).turn(East).cruiseFeet(2700)
                       .turn(South).cruiseFeet(600).turn(West).cruiseFeet(1300).turn(North).cruiseFeet(300)
                       .turn(West).cruiseFeet(400),
                   1.0, "1 2 3"});
  // Here the run leaves at 300 ft, rejoins at 1300 ft after the loop and goes east to 3500 ft, so
  // the second and third intersections are first met after the far end of the detour.
  cases.push_back({"backward detour past the fourth intersection",
                   KinematicRun(-300, 0, 30).cruiseFeet(600).turn(North).cruiseFeet(300).turn(East).cruiseFeet(4200)
                       .turn(South).cruiseFeet(600).turn(West).cruiseFeet(3200).turn(North).cruiseFeet(300)
                       .turn(East).cruiseFeet(2200),
                   1.0, "1 2 3"});
  for (const Case& c : cases) {
    TTripLog& log = make(c.run, c.step);
    EXPECT_EQ(crossings(log), c.expected) << c.name;
  }
}

TEST_F(TripLogAnalysisTest, AStopAtARedLightInsideTheCircleIsOneCrossing) {
  // Standing readings wander about the centre, as a receiver's do.
  KinematicRun run(-300, 0, 30);
  // Braking from 30 mph (44 ft/s) at 10 ft/s² takes 44² / 20 = 96.8 ft. Starting at -300 ft, the
  // cruise ends at 1398.2 ft and the stop is at 1495 ft, 5 ft short of the centre.
  run.cruiseFeet(1500 - 5 - 96.8 + 300).brakeTo(0, 10).stand(30).accelerateTo(30, 7).cruiseFeet(3000);
  TTripLog& log = make(run);
  const int n = int(log.Points.size());
  double nearest = 1e9;
  for (int i = 0; i < n; ++i) {
    TTripLogPoint& p = log.Points[size_t(i)];
    if (p.Speed == 0) {
      // The index makes the scatter repeatable: -4, 0 or 4 ft east of the stop, and -6 to 6 ft
      // north in steps of 3.
      const double east = (i % 3 - 1) * 4.0 + 1495, north = ((i * 7) % 5 - 2) * 3.0;
      p.Longitude = float(artery->Frame.dLongitude(east));
      p.Latitude = float(artery->Frame.dLatitude(north));
      // The speed is no longer zero but stays under the 0.2 m/s that the distance test below takes
      // as moving.
      p.Speed = 0.1f;
      nearest = std::min(nearest, std::hypot(east - 1500, north));
    }
  }
  // The points were written directly, so the log has to be told before it is projected.
  log.MarkPointsChanged();
  EXPECT_EQ(crossings(log), "1 2 3 4");
  const TTripLogCrossing& c = log.Crossings[1];
  // The scattered readings lie at most hypot(9, 6) = 10.8 ft from the centre, so the limit holds
  // whichever of them the crossing is taken from.
  EXPECT_LT(c.Offset, 12.0);
}

TEST_F(TripLogAnalysisTest, OneWayArteryAndOneWayIntersections) {
  TTripLog& westbound = make(KinematicRun(4800, 0, 30, West).cruiseFeet(5100));
  TTripLog& eastbound = make(KinematicRun(-300, 0, 30).cruiseFeet(5100));
  artery->Diagram->ArterialParms().OneWay = 1;  // no traffic in the reverse direction
  // Against a one-way arterial only the first intersection met, the fourth, is left. The setting
  // is read at projection, so runs made before the change follow it.
  EXPECT_EQ(crossings(westbound), "4");
  EXPECT_EQ(crossings(eastbound), "1 2 3 4");
  // Two-way traffic is restored first, so that the next result depends on the single intersection
  // alone.
  artery->Diagram->ArterialParms().OneWay = TwoWay;
  // The third intersection lets traffic through forward only.
  artery->Nodes[2]->Parameters().Timing(0)->OneWayDesignation = 1;
  // A one-way intersection drops out by itself; the run goes on to the second and first.
  EXPECT_EQ(crossings(westbound), "4 2 1");
  EXPECT_EQ(crossings(eastbound), "1 2 3 4");
}

TEST_F(TripLogAnalysisTest, AssignmentPutsARunThatNeverMeetsTwoNeighboursOffTheArtery) {
  // This run ends at 1700 ft, past the first two intersections. The other one meets only the
  // second, which is not enough to belong to the artery.
  TTripLog& along = make(KinematicRun(-300, 0, 30).cruiseFeet(2000));
  TTripLog& across = make(KinematicRun(1500, -600, 30, North).cruiseFeet(1200));
  along.AssignToDiagram(*artery->Diagram);
  across.AssignToDiagram(*artery->Diagram);
  EXPECT_TRUE(along.IsAlongArtery(*artery->Diagram));
  EXPECT_TRUE(across.IsOffArtery(*artery->Diagram));
  // Assigning decides where the run belongs but leaves no crossings in the log; those come from a
  // projection.
  EXPECT_TRUE(along.Crossings.empty());
  // Freed logs leave both lists.
  logs.clear();
  EXPECT_TRUE(artery->Diagram->FShownTripLogs.empty());
  EXPECT_TRUE(artery->Diagram->FShownTripPlots.empty());
}

TEST_F(TripLogAnalysisTest, CrossingsFollowTheIntersectionsWhenTheyMove) {
  TTripLog& log = make(KinematicRun(-300, 0, 30).cruiseFeet(5100));
  EXPECT_EQ(crossings(log), "1 2 3 4");
  // The second intersection's measurement moves 1000 ft north: the run no
  // longer passes it.
  artery->Nodes[1]->Parameters().Measurements[0].Latitude += artery->Frame.dLatitude(1000);
  EXPECT_EQ(crossings(log), "1 3 4");
  DeleteIntersection(artery->Diagram, artery->Nodes[3], false);
  // FAnalysisLast is set to the new last intersection before the next projection, so that it
  // cannot still refer to the deleted one.
  artery->Diagram->FAnalysisLast = artery->Diagram->FLastIntersection;
  EXPECT_EQ(crossings(log), "1 3");
}

// Approaches[0] serves the eastbound run and Approaches[1] the westbound one. After 60 s at 44
// ft/s the runs are at 2340 and 2160 ft, both between the second and third intersections. Speeds
// are set in mph and come back in m/s: 40 mph is 17.88 m/s.
TEST_F(TripLogAnalysisTest, DesignSpeedAtPointFollowsTheLinkAndItsDirection) {
  for (IntersectionLink* n : artery->Nodes) {
    n->Parameters().Timing(0)->Approaches[0].DesignSpeed = 40;
    n->Parameters().Timing(0)->Approaches[1].DesignSpeed = 20;
  }
  TTripLog& east = make(KinematicRun(-300, 0, 30).cruiseFeet(5100));
  TTripLog& west = make(KinematicRun(4800, 0, 30, West).cruiseFeet(5100));
  EXPECT_NEAR(east.DesignSpeedAtPoint(60), 40 * 0.44704, 1e-6);
  EXPECT_NEAR(west.DesignSpeedAtPoint(60), 20 * 0.44704, 1e-6);
  TTripLog& off = make(KinematicRun(1500, -600, 30, North).cruiseFeet(1200));
  EXPECT_EQ(off.DesignSpeedAtPoint(5), 0.0);
}

// ---- Distances along the run ---------------------------------------------------

TEST_F(TripLogAnalysisTest, DistanceAndMovingTimeOverSubRangesMatchADirectSum) {
  KinematicRun run(-300, 0, 30);
  run.cruiseFeet(800).brakeTo(0, 10).stand(15).accelerateTo(25, 7).cruiseFeet(600).turn(North).cruiseFeet(300);
  TTripLog& log = make(run);
  const int n = int(log.Points.size());
  // The disabled points cover a neighbouring pair and a single point on the move, a pair during
  // the stop, and the last but one, which leaves the end point enabled.
  for (int i : {3, 4, 17, 30, 31, n - 2}) SetTripPointEnabled(log, i, false);
  // The plain sum to compare with: it links each enabled point to the enabled one before it, so
  // with 3 and 4 disabled one straight segment runs from 2 to 5. A segment counts as moving only
  // if both its ends reach 0.2 m/s.
  auto direct = [&](int from, int to, bool movingOnly, bool time) {
    double sum = 0;
    int previous = -1;
    for (int i = std::max(from, 0); i <= std::min(to, n - 1); ++i) {
      if (!IsTripPointEnabled(log, i)) continue;
      if (previous >= 0) {
        const TTripLogPoint& a = log.Points[size_t(previous)];
        const TTripLogPoint& b = log.Points[size_t(i)];
        const bool moving = a.Speed >= 0.2f && b.Speed >= 0.2f;
        if (time) {
          if (moving) sum += (std::fabs(b.Time) - std::fabs(a.Time)) * 86400.0;
        } else if (!movingOnly || moving) {
          const TECEF pa = GeodeticToECEF(log.Header.RefLatitude + a.Latitude, log.Header.RefLongitude + a.Longitude,
                                          a.Altitude);
          const TECEF pb = GeodeticToECEF(log.Header.RefLatitude + b.Latitude, log.Header.RefLongitude + b.Longitude,
                                          b.Altitude);
          sum += SegmentLengthFeet(pa, pb, a.Altitude, b.Altitude);
        }
      }
      previous = i;
    }
    return sum;
  };
  // The ranges include one reaching past both ends, which is clamped; one whose ends are both
  // disabled, so that 3..17 measures 5..16; a single point; and a reversed range. The last two
  // give zero.
  for (auto [from, to] : {std::pair{0, n - 1}, {-5, n + 5}, {3, 17}, {5, 6}, {10, 10}, {18, 40}, {20, 19}}) {
    EXPECT_NEAR(log.DistanceTravelled(from, to, false), direct(from, to, false, false), 1e-6) << from << ".." << to;
    EXPECT_NEAR(log.DistanceTravelled(from, to, true), direct(from, to, true, false), 1e-6) << from << ".." << to;
    EXPECT_NEAR(log.MovingTime(from, to), direct(from, to, true, true), 1e-6) << from << ".." << to;
  }
  // A segment is numbered by its end point: 6 is the second from point 5 to point 6, 44 ft at 30
  // mph. Point 0 has no predecessor and n is past the end, so both give zero.
  EXPECT_NEAR(log.SegmentLength(6), 44.0, 0.01);
  EXPECT_EQ(log.SegmentLength(0), 0.0);
  EXPECT_EQ(log.SegmentLength(n), 0.0);
  // The sums follow a change of the points.
  SetTripPointEnabled(log, 4, true);
  EXPECT_NEAR(log.DistanceTravelled(0, n - 1, false), direct(0, n - 1, false, false), 1e-6);
}

}  // namespace
}  // namespace wl
