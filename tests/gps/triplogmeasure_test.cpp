// What runs made from kinematics measure on the links of a straight
// arterial: the expected values follow from the runs' legs.
#include "gps/kinematicrun.h"
#include "gps/triplog.h"
#include "gps/triplogaccumulator.h"
#include "gps/triplogcollection.h"
#include "gps/triplogreport.h"
#include "gps/ttanddsettings.h"
#include "model/documentfixture.h"
#include "model/offsets.h"
#include "model/preferences.h"

#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

namespace wl {
namespace {

using test::KinematicArtery;
using test::KinematicRun;

// Synthetic runs with known legs are sampled into trip logs on an arterial with an intersection
// every 1500 ft, and what the logs measure is compared with values worked out from the legs. The
// fixture owns the artery and the logs; make() samples in the artery's frame, so the readings lie
// on its links. Measuring leaves its results in the log's own fields, which the tests read before
// measuring again. The later tests pass the same kind of runs through the report, the plot series
// and the collection's lists, with recording sinks in place of real output.
constexpr double StartDay = 45500.25;
// 5280 / 3600 reduced, so 30 mph is 44 ft/s, the figure used throughout the tests.
constexpr double FtPerSecondPerMph = 22.0 / 15.0;

class TripLogMeasureTest : public test::DocumentTest {
protected:
  void SetUp() override {
    test::DocumentTest::SetUp();
    artery = std::make_unique<KinematicArtery>();
    TTandDOptions().BelowSpeed2 = 25;  // a cruise at exactly 30 mph is never below it
  }
  void TearDown() override {
    logs.clear();
    artery.reset();
    test::DocumentTest::TearDown();
  }
  // The step is in seconds. The returned reference survives later calls, because the vector holds
  // pointers and growing it does not move the logs; it ends with logs.clear().
  TTripLog& make(const KinematicRun& run, double step) {
    logs.push_back(run.sample(artery->Frame, step, StartDay, StartDay));
    return *logs.back();
  }
  // Times (s) at which the braking of a run passes a speed (mph).
  static double brakingTimeAt(double brakeStart, double mph, double fromMph = 30, double deceleration = 10) {
    return brakeStart + (fromMph - mph) * FtPerSecondPerMph / deceleration;
  }
  std::unique_ptr<KinematicArtery> artery;
  std::vector<std::unique_ptr<TTripLog>> logs;
};

// Cruise at 30 mph, brake at 10 ft/s^2 to a stop 200 ft before the third
// intersection, stand 20 s, accelerate at 7 ft/s^2 back to 30 mph. The brake
// starts on a whole second.
KinematicRun stopAndGo() {
  // Braking from 44 ft/s at 10 ft/s^2 takes 44^2 / 20 = 96.8 ft and 4.4 s. The run therefore
  // starts at -288.8 ft, brakes at 68 s, and stands at 2800 ft from 72.4 to 92.4 s.
  KinematicRun run(2800 - 96.8 - 44 * 68, 0, 30);
  run.cruise(68).brakeTo(0, 10).stand(20).accelerateTo(30, 7).cruiseFeet(2000);
  return run;
}

TEST_F(TripLogMeasureTest, StopAndGoOnTheSecondLink) {
  // Values interpolated between readings must agree at both sampling steps; those taken at a
  // reading get an expectation that depends on the step.
  for (double step : {1.0, 0.1}) {
    const KinematicRun run = stopAndGo();
    TTripLog& log = make(run, step);
    IntersectionLink* node = artery->Nodes[1];
    // The link is named by the node where it is entered, here at 1500 ft, and the last argument is
    // the direction, 0 along the arterial and 1 against it.
    log.ComputeTravelTimeAndDelay(*artery->Diagram, node, -1, 0);
    ASSERT_EQ(log.TraversalTravelTimes[0].size(), 1u) << step;
    const double entry = run.timeAtEast(1500), exit = run.timeAtEast(3000);
    const double brakeStart = 68, standEnd = 68 + 4.4 + 20;
    // Travel, entry and exit times are kept in days, hence the 86400; the delays and times below a
    // speed are already in seconds.
    EXPECT_NEAR(log.TraversalTravelTimes[0][0] * 86400, exit - entry, 2e-3) << step;
    EXPECT_NEAR(log.TraversalDistances[0][0], 1500, 0.02) << step;
    EXPECT_NEAR(log.EntryTime * 86400, entry, 1e-3);
    EXPECT_NEAR(log.ExitTime * 86400, exit, 1e-3);
    EXPECT_EQ(log.StopCount, 1);
    // A stop begins when the speed falls through 5 mph and ends when it rises through 15 mph: from
    // 71.67 s to 92.4 + 22 / 7 = 95.54 s, a delay of 23.88 s.
    const double stopStart = brakingTimeAt(brakeStart, 5);
    const double departure = standEnd + 15 * FtPerSecondPerMph / 7;
    EXPECT_NEAR(log.StoppedDelay, departure - stopStart, 0.01) << step;
    EXPECT_NEAR(log.TimeBelowSpeed1, standEnd + 10 * FtPerSecondPerMph / 7 - brakingTimeAt(brakeStart, 10), 0.01);
    EXPECT_NEAR(log.TimeBelowSpeed2, standEnd + 25 * FtPerSecondPerMph / 7 - brakingTimeAt(brakeStart, 25), 0.01);
    EXPECT_NEAR(log.TraversalMaxSpeeds[0][0], 30, 1e-4);
    // The first reading at 5 mph or less, and the time the speed fell to 5 mph.
    double firstStopped = 0;
    // The loop needs no upper bound because the run comes to a stand. With 1 s readings it ends at
    // 72 s, at 4 ft/s and 2799.2 ft; with 0.1 s readings at 71.7 s and 2797.55 ft.
    for (double t = 0;; t += step)
      if (t > entry && run.at(t).Speed <= 5 * FtPerSecondPerMph) {
        firstStopped = run.at(t).East;
        break;
      }
    EXPECT_NEAR(log.DistanceToFirstBlockage, firstStopped - 1500, 0.02) << step;
    // Unlike the distance, this time is interpolated to the moment 5 mph is passed, so one
    // expectation serves both steps.
    EXPECT_NEAR(log.TimeToFirstBlockage, stopStart - entry, 0.01);
    EXPECT_NEAR(log.MaxSpeedToBlockage, 30, 1e-4);
    EXPECT_NEAR(log.MaxSpeedAfterBlockage, 30, 1e-4);
    // Design speed 30 mph: reached at the second reading past the entry.
    const double secondReading = (std::floor(entry / step + 1e-9) + 2) * step;
    EXPECT_NEAR(log.DistanceToDesignSpeed, run.at(secondReading).East - 1500, 0.02) << step;
    // Departure where 15 mph is passed; the distance is interpolated by
    // speed within the step.
    const double departureEast = 2800 + 7 * std::pow(departure - standEnd, 2) / 2;
    // (by at most a * step^2 / 8).
    EXPECT_NEAR(log.QueueDischargeDistance, 3000 - departureEast, 7 * step * step / 8 + 0.01) << step;
    // Times from the start of green at the third intersection.
    const double cycle = CurrentPlan().CycleLength;
    const IntersectionTimingRecord& timing = *artery->Nodes[2]->Parameters().Timing(0);
    const double g = ThroughStartOffsetPercent(artery->Diagram->ArterialParms(), artery->Nodes[2]->Parameters().Record,
                                               timing, true, 0, cycle) / 100;
    // Since t counts from StartDay, this treats that moment as the start of a cycle.
    auto phase = [&](double t) { return t / cycle - std::floor(t / cycle); };
    // Both times shift by the same whole cycles, chosen to bring the startup into one cycle. The
    // crossing stays 4.55 s after it and so may exceed the cycle length.
    double gst = (phase(departure) - g) * cycle, gct = (phase(exit) - g) * cycle;
    while (gst < 0) gst += cycle, gct += cycle;
    while (gst > cycle) gst -= cycle, gct -= cycle;
    EXPECT_NEAR(log.GreenStartToStartup, gst, 0.01);
    EXPECT_NEAR(log.GreenStartToCrossing, gct, 0.01);
    EXPECT_GE(log.GreenStartToStartup, 0);
    EXPECT_LE(log.GreenStartToStartup, cycle);
    logs.clear();
  }
}

TEST_F(TripLogMeasureTest, ARunThatNeverStopsHasNoBlockage) {
  TTripLog& log = make(KinematicRun(-300, 0, 30).cruiseFeet(5100), 1.0);
  log.ComputeTravelTimeAndDelay(*artery->Diagram, artery->Nodes[1], -1, 0);
  ASSERT_EQ(log.TraversalTravelTimes[0].size(), 1u);
  EXPECT_NEAR(log.TraversalTravelTimes[0][0] * 86400, 1500 / 44.0, 1e-3);
  EXPECT_EQ(log.StopCount, 0);
  // Without a stop the blockage values are zero, even the greatest speed after it, although the
  // vehicle held 30 mph throughout.
  EXPECT_EQ(log.StoppedDelay, 0);
  EXPECT_EQ(log.DistanceToFirstBlockage, 0);
  EXPECT_EQ(log.TimeBelowSpeed1, 0);
  EXPECT_EQ(log.MaxSpeedAfterBlockage, 0);
  // The reverse direction was not travelled.
  log.ComputeTravelTimeAndDelay(*artery->Diagram, artery->Nodes[2], -1, 1);
  EXPECT_TRUE(log.TraversalTravelTimes[1].empty());
}

TEST_F(TripLogMeasureTest, SpeedsOscillatingBetweenTheThresholdsAfterAStopAreOneStop) {
  KinematicRun run(2800 - 96.8 - 44 * 68, 0, 30);
  run.cruise(68).brakeTo(0, 10).stand(10);
  // The speed swings between 7 and 12 mph, never reaching the 15 mph that ends a stop nor falling
  // back to the 5 mph that begins one.
  for (int i = 0; i < 3; ++i) run.accelerateTo(12, 7).brakeTo(7, 5);
  run.accelerateTo(30, 7).cruiseFeet(2000);
  TTripLog& log = make(run, 0.5);
  log.ComputeTravelTimeAndDelay(*artery->Diagram, artery->Nodes[1], -1, 0);
  EXPECT_EQ(log.StopCount, 1);
  // Counts back from the end of the run over the last cruise and the last acceleration to the
  // moment it left 7 mph, 91.41 s. Reaching 15 mph takes 1.68 s more, so the delay is 21.42 s.
  const double finalStart = run.duration() - 2000 / 44.0 - (30 - 7) * FtPerSecondPerMph / 7;
  EXPECT_NEAR(log.StoppedDelay, finalStart + (15 - 7) * FtPerSecondPerMph / 7 - brakingTimeAt(68, 5), 0.01);
}

TEST_F(TripLogMeasureTest, AVehicleStandingUntilTheExitIsDelayedUpToTheExit) {
  KinematicRun run(2900 - 96.8 - 44 * 70, 0, 30);
  run.cruise(70).brakeTo(0, 10).stand(15).accelerateTo(10, 7).cruiseFeet(1000);
  TTripLog& log = make(run, 1.0);
  log.ComputeTravelTimeAndDelay(*artery->Diagram, artery->Nodes[1], -1, 0);
  EXPECT_EQ(log.StopCount, 1);
  // The vehicle leaves at 10 mph and never passes 15 mph, so the exit closes the stop: 97.27 -
  // 73.67 = 23.60 s.
  EXPECT_NEAR(log.StoppedDelay, run.timeAtEast(3000) - brakingTimeAt(70, 5), 0.01);
  EXPECT_NEAR(log.TimeBelowSpeed1, run.timeAtEast(3000) - brakingTimeAt(70, 10), 0.01);
}

TEST_F(TripLogMeasureTest, AReadingGapBackDatesTheStopOnlyWhenTheVehicleStoodThrough) {
  const KinematicRun run = stopAndGo();
  const double departure = 68 + 4.4 + 20 + 15 * FtPerSecondPerMph / 7;
  auto withGap = [&](int from, int to) -> TTripLog& {
    TTripLog& log = make(run, 1.0);
    // Both ends are removed, and at one reading a second the index equals the time: 72 to 82
    // leaves readings at 71 and 83 s. Recalculate follows because Points was edited directly.
    log.Points.erase(log.Points.begin() + from, log.Points.begin() + to + 1);
    log.Recalculate(false, false);
    log.ComputeTravelTimeAndDelay(*artery->Diagram, artery->Nodes[1], -1, 0);
    return log;
  };
  // Braking at 9.5 mph, then nothing until the vehicle has stood 10 s: it
  // covered 9.8 ft in the gap, so the stop began at the last reading.
  TTripLog& standing = withGap(72, 82);
  EXPECT_EQ(standing.StopCount, 1);
  EXPECT_NEAR(standing.StoppedDelay, departure - 71, 0.01);
  // Cruising, then nothing for 16 s: the gap was driven (449 ft), so the
  // stop begins where the speeds interpolate to 5 mph.
  TTripLog& driving = withGap(61, 75);
  EXPECT_EQ(driving.StopCount, 1);
  // The speeds are in metres per second and give f = 5/6, so the stop begins 13.33 s into the gap,
  // at 73.33 s.
  const double f = (5 * 0.44704 - 44 * 0.3048) / (0 - 44 * 0.3048);
  EXPECT_NEAR(driving.StoppedDelay, departure - (60 + f * 16), 0.01);
}

// A vehicle queued at the stop line of the third intersection starts r
// seconds after its green and accelerates at 7 ft/s^2 to 30 mph: the lost
// time is r + v / 2a, with the 10 ft to the centre at cruising speed.
TEST_F(TripLogMeasureTest, StartUpLostTimeFromAKnownGreenStart) {
  const double cycle = CurrentPlan().CycleLength;
  IntersectionLink* node = artery->Nodes[2];
  const double g = ThroughStartOffsetPercent(artery->Diagram->ArterialParms(), node->Parameters().Record,
                                             *node->Parameters().Timing(0), true, 0, cycle) / 100;
  for (double reaction : {2.0, 5.5}) {
    const double arrival = (2990 - 96.8 + 300) / 44.0 + 4.4;
    // Moves the start to a later green until the vehicle has stood at least 5 s, since the start
    // in the arrival's own cycle may lie before the arrival.
    double start = (std::floor(arrival / cycle) + g) * cycle + reaction;
    while (start < arrival + 5) start += cycle;
    KinematicRun run(-300, 0, 30);
    run.cruiseFeet(2990 - 96.8 + 300).brakeTo(0, 10).stand(start - arrival).accelerateTo(30, 7).cruiseFeet(2000);
    TTripLog& log = make(run, 1.0);
    log.ComputeTravelTimeAndDelay(*artery->Diagram, node, -1, 0);
    // Speeding up to 44 ft/s costs 3.14 s over cruising the same distance. With 0.23 s for the
    // last 10 ft the lost times are 5.37 and 8.87 s, one on each side of the 8 s limit.
    const double expected = reaction + 44.0 / (2 * 7) + 10 / 44.0;
    if (expected < 8) {
      ASSERT_EQ(log.StartUpLostTimes[0].size(), 1u);
      EXPECT_NEAR(log.StartUpLostTimes[0][0], expected, 0.01);
      // The Highway Capacity Manual's 2 s is a lost time of this order.
      EXPECT_GT(log.StartUpLostTimes[0][0], 2.0);
    } else {
      EXPECT_TRUE(log.StartUpLostTimes[0].empty()) << "a lost time of 8 s or more is discarded";
    }
    logs.clear();
  }
}

TEST_F(TripLogMeasureTest, LinkDistancesCountEveryTraversalInEitherDirection) {
  // Headings are in radians clockwise from north, so 3 pi / 2 is west. The vehicle turns at 2196.8
  // ft, beyond the second intersection, and so covers the first link once each way.
  TTripLog& there = make(KinematicRun(-300, 0, 30).cruiseFeet(2400).brakeTo(0, 10).turn(3 * std::numbers::pi / 2)
                             .stand(2).accelerateTo(30, 7).cruiseFeet(2600),
                         1.0);
  there.MeasureAtIntersection(*artery->Diagram, artery->Nodes[1]);
  ASSERT_EQ(there.LinkDistances.size(), 2u);
  EXPECT_NEAR(there.LinkDistances[0], 1500, 0.02);
  EXPECT_NEAR(there.LinkDistances[1], 1500, 0.02);
  // Measuring again replaces the earlier distances; were they appended to, the two from above
  // would remain.
  there.MeasureAtIntersection(*artery->Diagram, artery->Nodes[0]);
  EXPECT_TRUE(there.LinkDistances.empty()) << "the first intersection has no link upstream";
}

// ---- The report's feed ------------------------------------------------------------

struct RecordingSink : TTandDRowSink {
  std::vector<std::pair<int, std::vector<double>>> rows;  // node number, values
  void RunRow(const TTripLog&, const TTandDRunRow& row) override {
    rows.push_back({IndexOfIntersection(FirstArterialFrame(), row.Node), *row.Values});
  }
};

TEST_F(TripLogMeasureTest, ReportQuantitiesAreTheSamePhysicalValuesInEveryUnit) {
  TTripLog& log = make(stopAndGo(), 1.0);
  auto report = [&] {
    // State and accumulators are new for each report, so the cumulative quantities of the second
    // do not build on the first.
    TTandDReportState state;
    std::vector<std::unique_ptr<TTripLogAccumulator>> accumulators;
    for (size_t i = 0; i < artery->Nodes.size(); ++i)
      accumulators.push_back(std::make_unique<TTripLogAccumulator>(state, false));
    RecordingSink sink;
    log.WriteTTandDReportRows(*artery->Diagram, [&](IntersectionLink* n) {
      // Intersections are numbered from 1, the accumulators from 0.
      return accumulators[size_t(IndexOfIntersection(artery->Diagram, n) - 1)].get();
    }, &sink);
    return sink.rows;
  };
  UnitPrefs.DistanceUnit = 0;
  UnitPrefs.SpeedUnit = 2;
  const auto feet = report();
  UnitPrefs.DistanceUnit = 3;
  UnitPrefs.SpeedUnit = 4;
  const auto metres = report();
  ASSERT_EQ(feet.size(), 3u);
  ASSERT_EQ(metres.size(), feet.size());
  // Quantities in neither list, such as times and counts, must not change with the units.
  // Distances go from feet to metres and speeds from mph to km/h.
  const std::vector<int> distances = {2, 3, 4, 5, 6, 32, 33, 44, 45};
  const std::vector<int> speeds = {25, 26, 27, 28, 29, 36, 37, 38, 39};
  for (size_t r = 0; r < feet.size(); ++r) {
    // A row belongs to the downstream end of its link, so four intersections give three rows,
    // numbered 2 to 4.
    EXPECT_EQ(feet[r].first, int(r) + 2);
    for (int q = 0; q < TTandDQuantityCount; ++q) {
      double factor = 1;
      if (std::find(distances.begin(), distances.end(), q) != distances.end()) factor = 0.3048;
      if (std::find(speeds.begin(), speeds.end(), q) != speeds.end()) factor = 1.609344;
      EXPECT_NEAR(metres[r].second[size_t(q)], feet[r].second[size_t(q)] * factor,
                  1e-6 * std::max(1.0, std::fabs(feet[r].second[size_t(q)])))
          << "row " << r << " quantity " << q;
    }
  }
  // The second link (the stop): travel time, stops, the cumulative links.
  const std::vector<double>& second = feet[1].second;
  EXPECT_NEAR(second[30], 1, 0);
  EXPECT_NEAR(second[46], 2, 0);
  EXPECT_NEAR(second[1], feet[0].second[0] + second[0], 1e-9) << "CTT sums TT";
  // At 30 mph the 1500 ft take 34.09 s; the next check expects quantity 7 to be the travel time
  // beyond that.
  EXPECT_NEAR(second[9], 1500 * 15.0 / 22 / 30, 1e-9) << "RT = DL / DS";
  EXPECT_NEAR(second[7], second[0] - second[9], 1e-9);
  EXPECT_NEAR(second[26], second[3] / second[1] * 3600 / 5280, 1e-6) << "CAS = CTL / CTT";
}

// ---- Plot series and trip lists ---------------------------------------------------

struct RecordingPlot : TTripPlotSeriesSink {
  int accepted = 0;  // -1 both
  struct Series {
    int run;
    std::vector<std::array<double, 3>> points;  // seconds, feet, mph
    std::vector<std::pair<IntersectionLink*, double>> crossings;  // feet
  };
  std::vector<Series> series;
  bool AcceptDirection(int direction) override { return accepted < 0 || direction == accepted; }
  // Adds a series on each call and never looks for an existing one; the index returned is the `s`
  // of the later calls.
  int FindOrAddSeries(int runNumber, double) override {
    series.push_back({runNumber, {}, {}});
    return int(series.size()) - 1;
  }
  void SetSeriesCrossing(int s, IntersectionLink* node, double, double feet) override {
    series[size_t(s)].crossings.push_back({node, feet});
  }
  void AddSeriesPoint(int s, int, double seconds, double feet, double mph) override {
    series[size_t(s)].points.push_back({seconds, feet, mph});
  }
};

TEST_F(TripLogMeasureTest, PlotSeriesRunFromTheStartOfTheAnalysedSection) {
  // Eastbound through all four, then back westbound through all four.
  TTripLog& log = make(KinematicRun(-300, 0, 30).cruiseFeet(4800).brakeTo(0, 10).turn(3 * std::numbers::pi / 2)
                           .stand(3).accelerateTo(30, 7).cruiseFeet(5000),
                       1.0);
  RecordingPlot plot;
  plot.accepted = -1;
  EXPECT_EQ(log.FillPlotSeries(*artery->Diagram, plot), 2);
  ASSERT_EQ(plot.series.size(), 2u);
  EXPECT_EQ(plot.series[0].run, 1);
  EXPECT_EQ(plot.series[1].run, 2);
  const auto& east = plot.series[0];
  ASSERT_EQ(east.crossings.size(), 4u);
  // Distances count from the first intersection, not from the run's start 300 ft before it.
  for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(east.crossings[k].second, 1500.0 * k, 0.05) << k;
  // Seconds times 44 ft/s equals the feet only if time and distance share the same origin.
  EXPECT_NEAR(east.points[1][0] * 44 - east.points[1][1], 0, 0.05) << "30 mph all along";
  RecordingPlot forward;
  forward.accepted = 0;
  EXPECT_EQ(log.FillPlotSeries(*artery->Diagram, forward), 1);
}

TEST_F(TripLogMeasureTest, TripListsOfADiagramAndOfMeasuredValues) {
  // Hides the fixture's vector of the same name: these logs belong to the collection.
  TTripLogCollection& logs = TripLogs();
  auto add = [&](const KinematicRun& run, uint8_t type) {
    TTripLog* log = logs.Add(run.sample(artery->Frame, 1.0, StartDay, StartDay));
    log->Header.TripType = type;
    return log;
  };
  add(KinematicRun(-300, 0, 30).cruiseFeet(5100), TTBefore);
  add(KinematicRun(4800, 0, 30, 3 * std::numbers::pi / 2).cruiseFeet(5100), TTAfter);
  add(KinematicRun(-300, 0, 30).cruiseFeet(5100), TTAtypical);
  // Heads north across the arterial at the second intersection, so it travels none of the links.
  add(KinematicRun(1500, -600, 30, 0).cruiseFeet(1200), TTNeither);
  TTripListRows rows;
  logs.FillDiagramTripList(rows, *artery->Diagram);
  ASSERT_EQ(rows.size(), 2u) << "atypical runs and runs off the artery are left out";
  EXPECT_EQ(rows[0].Value, QStringLiteral("East"));
  EXPECT_EQ(rows[0].Directions, 0);
  EXPECT_EQ(rows[1].Value, QStringLiteral("West"));
  EXPECT_EQ(rows[0].Runs, 1);
  EXPECT_EQ(rows[0].TypeText, QStringLiteral("Before"));

  bool lost[2], distances[2];
  EXPECT_TRUE(logs.MeasureAtIntersection(*artery->Diagram, artery->Nodes[1], lost, distances));
  EXPECT_TRUE(distances[0]);
  EXPECT_TRUE(distances[1]);
  logs.FillDistanceList(rows);
  // The atypical run counts here, although the diagram's list leaves it out. Each fill replaces
  // the rows of the one before.
  EXPECT_EQ(rows.size(), 3u) << "one link traversal per log along the link";
  logs.FillTravelTimeList(rows, 0);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Value, QStringLiteral("34.1"));
  logs.FillSpeedList(rows, 0);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NEAR(rows[0].RawValue, 30.0, 0.01);
  logs.FillStartUpLostTimeList(rows, 0);
  // No run stopped at the intersection, so there is no start-up to measure.
  EXPECT_TRUE(rows.empty());
}

}  // namespace
}  // namespace wl
