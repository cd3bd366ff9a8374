// The trip-log plot without its window: runs of the kinematic generator
// along the straight arterial, whose link lengths are known, and series fed
// by hand where the case needs exact crossing distances.
#include "gps/kinematicrun.h"
#include "gps/gpstime.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "gps/tripplotmodel.h"
#include "model/documentfixture.h"
#include "model/intersection.h"
#include "model/preferences.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

namespace wl {
namespace {

using test::KinematicArtery;
using test::KinematicRun;

// Checks the trip plot's model from its input to its texts, with no window involved. Logs reach it
// in two ways: build() plots generated runs, sampled once a second along the artery, and feed()
// hands over crossing distances and readings directly. From these the model works out mean
// intersection positions, maps each run onto them, averages the runs, and makes the lines, marks,
// pages and table. Times are in days, distances in feet and speeds in mph; 30 mph is 44 ft/s, a
// figure many expected values rest on.
constexpr double StartDay = 45500.25;
// Headings are in radians clockwise from north, so east is a quarter turn and west three quarters.
constexpr double East = std::numbers::pi / 2;
constexpr double West = 3 * std::numbers::pi / 2;

// Every test gets a fresh straight artery in a fresh document. A model made by build() holds the
// diagram and the logs by pointer, so both must outlive it.
class TripPlotModelTest : public test::DocumentTest {
protected:
  void SetUp() override {
    test::DocumentTest::SetUp();
    artery = std::make_unique<KinematicArtery>();
    const char* names[] = {"First St", "Second St", "Third St", "Fourth St"};
    for (size_t i = 0; i < artery->Nodes.size(); ++i) artery->Nodes[i]->Parameters().Record.Name.assign(QString::fromLatin1(names[i % 4]));
  }
  // The artery was made inside the document that the base fixture set up, so it goes first.
  void TearDown() override {
    artery.reset();
    test::DocumentTest::TearDown();
  }
  // Samples the run once a second, sets its type and assigns it to the artery's diagram, so the
  // result can go straight to build(). The collection owns the log and the pointer is borrowed.
  TTripLog* add(const KinematicRun& run, uint8_t type = TTNeither, double start = StartDay, const char* name = "Run") {
    TTripLog* log = TripLogs().Add(run.sample(artery->Frame, 1.0, start, start, name));
    log->Header.TripType = type;
    log->AssignToDiagram(*artery->Diagram);
    return log;
  }
  // Eastbound from 300 ft before the first intersection to `feet` past it.
  TTripLog* eastbound(double mph, double feet = 4800, uint8_t type = TTNeither, double start = StartDay,
                      const char* name = "Run") {
    // The run starts 300 ft before the first intersection, so that stretch is added to the length:
    // the default of 4,800 drives 5,100 ft and ends 300 ft past the fourth intersection at 4,500
    // ft.
    return add(KinematicRun(-300, 0, mph).cruiseFeet(feet + 300), type, start, name);
  }
  // Without further arguments this gives a speed plot of direction 0 with no averages and no
  // design speed. `time` switches the left axis to time.
  std::unique_ptr<TTripPlotModel> build(const std::vector<TTripLog*>& logs, TTripPlotModel::Includes includes = {},
                                        bool time = false, int direction = 0) {
    auto model = std::make_unique<TTripPlotModel>(artery->Diagram, direction);
    model->Build(logs, includes, time, StartDay);
    return model;
  }
  std::unique_ptr<KinematicArtery> artery;
  test::ScriptedPrompts prompts;
};

// A model fed by hand: each run as its crossing distances (ft; 0 = not
// crossed) and the own distances of its points, a reading every 10 ft.
struct FedRun {
  // A constructor lets the tests write a run as a short braced list and leave out the step and the
  // crossing times.
  FedRun(std::vector<double> c, double f, double t, double s = 10, std::vector<double> sec = {})
      : crossings(std::move(c)), from(f), to(t), step(s), seconds(std::move(sec)) {}
  std::vector<double> crossings;
  double from = 0, to = 0;
  double step = 10;
  std::vector<double> seconds;  // of the crossings; empty: at 30 mph
};

// Plays the part of the run finder: it opens a log, makes one series per run, and sets its
// crossings before its readings. No log stands behind the runs, so their names are empty. Nothing
// is computed here; the caller still has to call ComputeIntersectionPositions() or Recompute().
void feed(TTripPlotModel& model, const std::vector<FedRun>& runs, const std::vector<IntersectionLink*>& nodes) {
  model.BeginTripLog(nullptr);
  for (size_t r = 0; r < runs.size(); ++r) {
    ASSERT_TRUE(model.AcceptDirection(0));
    // The run number, counted from 1, keeps the runs apart: the same log and direction with a new
    // number makes a new series.
    const int s = model.FindOrAddSeries(int(r) + 1, StartDay);
    for (size_t k = 0; k < runs[r].crossings.size(); ++k)
      if (k == 0 || runs[r].crossings[k] > 0)
        model.SetSeriesCrossing(s, nodes[k], runs[r].seconds.empty() ? runs[r].crossings[k] / 44 : runs[r].seconds[k],
                                runs[r].crossings[k]);
    int index = 0;
    // The small allowance keeps the last reading at `to` even if repeated adding of the step has
    // drifted slightly above it.
    for (double d = runs[r].from; d <= runs[r].to + 1e-9; d += runs[r].step) model.AddSeriesPoint(s, index++, d / 44, d, 30);
  }
}

// Finds a reading by the distance it was fed with, which normalisation leaves alone, and returns
// the distance it was mapped to. If there is none the test is marked as failed and 0 is returned,
// so the caller goes on.
double pointAt(const TPlotSeries& s, double own) {
  for (const TPlotSeriesPoint& p : s.Points)
    if (std::fabs(p.OwnDistance - own) < 1e-3) return p.Distance;
  ADD_FAILURE() << "no reading at " << own;
  return 0;
}

// ---- Positions and normalisation ------------------------------------------------

TEST_F(TripPlotModelTest, PositionsAreTheMeanCrossingDistancesOfTheRuns) {
  // Crossing distances count from a run's own crossing of the first intersection, so the 300 ft of
  // approach drop out and the positions come to 0, 1,500, 3,000 and 4,500 ft at either speed.
  auto model = build({eastbound(30), eastbound(40)});
  ASSERT_EQ(model->RunCount(), 2);
  ASSERT_EQ(model->Positions().size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(model->Positions()[k].Distance, 1500.0 * double(k), 0.05) << k;
    EXPECT_EQ(model->Positions()[k].RunCount, k == 0 ? 1 : 2) << "the first counts no crossing distance";
    EXPECT_EQ(model->Positions()[k].Node, artery->Nodes[k]);
  }
  EXPECT_TRUE(prompts.requests().isEmpty()) << "no run is far from the mean";
}

// At a mean of 600 ft, 7.5 % is 45 ft, so the 50 ft floor applies and 51 is listed while 49 is
// not. At 2,000 ft the percentage gives 150 ft, and the border lies between 149 and 151.
TEST_F(TripPlotModelTest, RunsFarFromTheMeanAreListedWithTheirDistances) {
  struct Case {
    double mean, off;
    bool listed;
  };
  // More than the larger of 50 ft and 7.5 % of the mean.
  for (const Case& c : {Case{600, 49, false}, Case{600, 51, true}, Case{2000, 149, false}, Case{2000, 151, true}}) {
    TTripPlotModel model(artery->Diagram, 0);
    // One run lies below the mean and one above it by the same amount, so the mean is exactly the
    // value of the case and both runs are listed, or neither.
    feed(model, {{{0, c.mean - c.off}, 0, 10}, {{0, c.mean + c.off}, 0, 10}}, artery->Nodes);
    TScrollableWarning warning = PlotDistanceWarning();
    model.ComputeIntersectionPositions(&warning);
    EXPECT_FLOAT_EQ(model.Positions()[1].Distance, float(c.mean));
    if (!c.listed) {
      EXPECT_TRUE(warning.StringList.isEmpty()) << c.mean << " " << c.off;
      continue;
    }
    // One link was crossed, so there is one block: an empty line, the link, the mean, and then
    // each run. The ".0" is literal text after the placeholder, which works because the distances
    // are whole numbers.
    const QStringList expected = {
        QString(),
        QStringLiteral("First St (#101) to Second St (#102)"),
        QStringLiteral("Average over all trip logs: %1.0 feet").arg(c.mean),
        QStringLiteral("\tTrip log \"\": %1.0 feet").arg(c.mean - c.off),
        QStringLiteral("\tTrip log \"\": %1.0 feet").arg(c.mean + c.off),
    };
    EXPECT_EQ(warning.StringList, expected) << c.mean << " " << c.off;
  }
  const TScrollableWarning warning = PlotDistanceWarning();
  EXPECT_EQ(warning.HelpContext, 25);
  EXPECT_EQ(warning.WarningLabel,
            QStringLiteral("There's a large difference between the travel distance for an individual trip log and the "
                           "average of the travel distances for all trip logs between the following intersections.\n"
                           "This usually indicates that one or more of the trip logs either have some noisy readings "
                           "or have insufficient resolution around some bends.\nYou'll probably want to delete the "
                           "noisy readings, as the discrepancy affects the accuracy of the plot."));
}

// Each link of a run is stretched or shrunk by itself, so that the run's own crossings land on the
// common positions. The four runs cover an exact fit, a long run, one that ends early and one with
// a link of no length.
TEST_F(TripPlotModelTest, NormalisationMapsEachRunOntoThePositionsLinkByLink) {
  TTripPlotModel model(artery->Diagram, 0);
  // 0: exact; 1: 5 % long with readings before its first crossing; 2: ends
  // after the second intersection; 3: crosses the second and third at one
  // place (a zero-length own link).
  feed(model,
       {{{0, 1500, 3000, 4500}, 0, 4500, 5},
        {{0, 1575, 3150, 4725}, -40, 4725, 5},
        {{0, 1500, 0, 0}, 0, 2200, 5},
        {{0, 1500, 1500, 3000}, 0, 3000, 5}},
       artery->Nodes);
  // The positions are the targets of the mapping, so they have to be computed before
  // NormalizeSeriesDistances().
  model.ComputeIntersectionPositions();
  const auto& pos = model.Positions();
  // The means come to 6,075 / 4 = 1,518.75, then 7,650 / 3 = 2,550 and 12,225 / 3 = 4,075. From
  // the third intersection on, only the three runs that cross it count.
  EXPECT_FLOAT_EQ(pos[1].Distance, float((1500 + 1575 + 1500 + 1500) / 4.0));
  EXPECT_FLOAT_EQ(pos[2].Distance, float((3000 + 3150 + 1500) / 3.0)) << "the short run does not count";
  EXPECT_EQ(pos[2].RunCount, 3);
  EXPECT_FLOAT_EQ(pos[3].Distance, float((4500 + 4725 + 3000) / 3.0));
  model.NormalizeSeriesDistances();
  const auto& s = model.Series();
  struct Case {
    int run;
    double own, expected;
  };
  const double p1 = pos[1].Distance, p2 = pos[2].Distance, p3 = pos[3].Distance;
  // For run 1 at 2,365 ft: it is 790 ft into an own link of 1,575 ft, so it lands at 1,518.75 +
  // 1,031.25 * 790 / 1,575 = 2,036.0. Run 3 crosses two intersections at 1,500 ft; that reading
  // takes the farther position, 2,550, and no division by the link's zero length may occur. The
  // readings were fed every 5 ft so that each distance asked for here exists.
  for (const Case& c : {
           Case{0, 1500, p1}, Case{0, 3000, p2}, Case{0, 4500, p3}, Case{0, 750, p1 / 2},
           Case{1, 1575, p1}, Case{1, 3150, p2}, Case{1, 4725, p3},
           Case{1, 2365, p1 + (p2 - p1) * (2365 - 1575) / 1575.0},  // linear between crossings
           Case{1, -40, -40}, Case{1, -10, -10},                      // before the first crossing: kept
           Case{2, 1500, p1}, Case{2, 2200, 2200 * p1 / 1500},        // past its end: its last link's mapping
           Case{3, 1500, p2}, Case{3, 2250, (p2 + p3) / 2},           // zero-length own link
           Case{3, 1000, p1 * 1000 / 1500},
       })
    EXPECT_NEAR(pointAt(s[size_t(c.run)], c.own), c.expected, 1e-3) << "run " << c.run << " at " << c.own;
}

// Dividing by a count of 0 would give NaN, so an intersection that no run reaches must read
// exactly 0. The first position has no measured distance of its own and still reports one run.
TEST_F(TripPlotModelTest, TheMeanOfNoCrossingIsZeroAndTheFirstPositionCountsOneRun) {
  TTripPlotModel model(artery->Diagram, 0);
  feed(model, {{{0, 1500}, 0, 1600}}, artery->Nodes);
  model.ComputeIntersectionPositions();
  EXPECT_EQ(model.Positions()[0].RunCount, 1);
  EXPECT_EQ(model.Positions()[2].RunCount, 0);
  EXPECT_EQ(model.Positions()[2].Distance, 0.0f);
}

// ---- Averages -----------------------------------------------------------------------

TEST_F(TripPlotModelTest, InstantaneousAverageOfA30AndA40MphRun) {
  auto model = build({eastbound(30), eastbound(40)}, {.AverageInstantaneous = true});
  const auto& samples = model->Samples();
  ASSERT_FALSE(samples.empty());
  for (const TPlotAverageSample& s : samples) {
    // One bit per trip type: only bit 0 is set, and Speed[0] and Time[0] belong to that type.
    ASSERT_EQ(s.Types, 1u) << s.Distance;
    EXPECT_NEAR(s.Speed[0], 35, 1e-3) << s.Distance;
    // Each run's time at the distance, from its crossing of the first.
    const double expected = (s.Distance / 44.0 + s.Distance / (40 * 22.0 / 15)) / 2;
    // At 1,500 ft the two runs need 34.09 s and 25.57 s, a mean of 29.83 s. The time is the mean
    // of the runs' times, not the distance divided by the mean speed of 35 mph.
    EXPECT_NEAR(s.Time[0], expected, 2e-3) << s.Distance;
    EXPECT_NEAR(s.DesignSpeed, 30, 1e-3) << s.Distance;
  }
  // Line is an index into Lines(), with -1 for a type that has no average, so it is checked before
  // it is used.
  ASSERT_GE(model->Averages()[0].Line, 0);
  const TPlotLine& line = model->Lines()[size_t(model->Averages()[0].Line)];
  EXPECT_EQ(line.Caption, QStringLiteral("Average Instantaneous Speed")) << "one type: no type name";
  EXPECT_EQ(line.Color, DiagramColors[DCTripNeither]);
  EXPECT_EQ(line.PenWidth, 2);
  EXPECT_EQ(line.Points.size(), samples.size());
  EXPECT_TRUE(model->HasInstantaneousAverage());
}

// Beyond the end of the second longest run only one run is left, which would make the average a
// copy of it. The samples therefore stop there, and twice the largest point count keeps them
// denser than the readings.
TEST_F(TripPlotModelTest, TheAverageEndsAtTheSecondLongestRunWithTwiceTheLargestPointCount) {
  // The runs end past the second, third and fourth intersection.
  auto model = build({eastbound(30, 1700), eastbound(30, 3200), eastbound(30, 4800)}, {.AverageInstantaneous = true});
  ASSERT_EQ(model->RunCount(), 3);
  std::vector<double> finals;
  size_t largest = 0;
  for (const TPlotSeries& s : model->Series()) {
    finals.push_back(s.Points.back().Distance);
    largest = std::max(largest, s.Points.size());
  }
  std::sort(finals.begin(), finals.end());
  // The three ends must differ, or the last check could not tell the second longest run from its
  // neighbours.
  ASSERT_LT(finals[0], finals[1]);
  ASSERT_LT(finals[1], finals[2]);
  EXPECT_EQ(model->SampleCount(), int(2 * largest));
  EXPECT_EQ(model->Samples().size(), size_t(model->SampleCount())) << "every sample reaches a run";
  EXPECT_NEAR(model->Samples().back().Distance, finals[1], 1e-3);
}

// Averaged positions are kept as small offsets from a reference point. The reference is added in
// double, since a float could not hold a whole latitude to the millimetre asked for here.
TEST_F(TripPlotModelTest, AveragedPositionsLieOnTheArterialLine) {
  auto model = build({eastbound(30), eastbound(40)}, {.AverageInstantaneous = true});
  const test::LocalFrame& frame = artery->Frame;
  ASSERT_FALSE(model->Samples().empty());
  for (const TPlotAverageSample& s : model->Samples()) {
    const double latitude = model->ReferenceLatitude() + double(s.Latitude);
    const double longitude = model->ReferenceLongitude() + double(s.Longitude);
    // The line is the parallel through the intersections (north 0 ft).
    const double northFeet = (latitude - frame.Latitude) * frame.meridian() / test::MetresPerFootExact;
    EXPECT_LT(std::fabs(northFeet) * test::MetresPerFootExact, 1e-3) << s.Distance;
    // Angles are in radians, so the difference in longitude times the radius of the parallel,
    // primeVertical times the cosine of the latitude, gives metres, which are then turned into
    // feet.
    const double eastFeet =
        (longitude - frame.Longitude) * frame.primeVertical() * std::cos(frame.Latitude) / test::MetresPerFootExact;
    EXPECT_NEAR(eastFeet, s.Distance, 0.05) << "the positions are at 1,500 ft steps";
  }
}

// The start of an average is made of a mean date and a mean time of day, each taken separately.
// Reading the hours as local, day D at 08:00 and day D + 1 at 10:00 give day D at 09:00, whereas
// the mean of the two instants would be day D at 21:00.
TEST_F(TripPlotModelTest, BeforeAndAfterRunsAverageApartFromTheMeanDateAndTimeOfDay) {
  // Before: day D at 08:00 and day D + 1 at 10:00; After: day D + 3 at 07:00.
  const double d = 45500;
  TTripLog* a = eastbound(30, 4800, TTBefore, d + 8 / 24.0, "Before 1");
  TTripLog* b = eastbound(30, 4800, TTBefore, d + 1 + 10 / 24.0, "Before 2");
  TTripLog* c = eastbound(40, 4800, TTAfter, d + 3 + 7 / 24.0, "After");
  auto model = build({a, b, c}, {.AverageInstantaneous = true});
  const auto& av = model->Averages();
  EXPECT_EQ(av[TTNeither].RunCount, 0);
  EXPECT_EQ(av[TTNeither].Line, -1);
  EXPECT_EQ(av[TTBefore].RunCount, 2);
  EXPECT_EQ(av[TTAfter].RunCount, 1);
  for (const TPlotAverageSample& s : model->Samples()) {
    // A sample need not hold both types, so a value is read only where HasType() says it was
    // filled.
    if (s.HasType(TTBefore)) {
      EXPECT_NEAR(s.Speed[TTBefore], 30, 1e-3);
    }
    if (s.HasType(TTAfter)) {
      EXPECT_NEAR(s.Speed[TTAfter], 40, 1e-3);
    }
    EXPECT_FALSE(s.HasType(TTNeither));
  }
  EXPECT_EQ(model->Lines()[size_t(av[TTBefore].Line)].Caption, QStringLiteral("Average Instantaneous Speed Before"));
  EXPECT_EQ(model->Lines()[size_t(av[TTAfter].Line)].Caption, QStringLiteral("Average Instantaneous Speed After"));
  // The runs cross the first intersection 300 ft after their start.
  auto local = [](double utc) {
    double l = utc;
    EXPECT_TRUE(UTCToLocalTime(utc, l));
    return l;
  };
  // Runs count as started when they cross the first intersection, not at their first reading: 300
  // ft at 44 ft/s adds about 6.8 s.
  const double la = local(a->Header.StartTime + 300 / 44.0 / 86400), lb = local(b->Header.StartTime + 300 / 44.0 / 86400);
  // The date is the rounded-down mean of the two local dates and the time of day is the mean of
  // the two fractions. The split is done in local time, because a UTC date can change in the
  // middle of a local day.
  const double expected = LocalTimeToUTC(std::floor((std::floor(la) + std::floor(lb)) / 2) +
                                         ((la - std::floor(la)) + (lb - std::floor(lb))) / 2);
  EXPECT_NEAR(av[TTBefore].AverageStart, expected, 0.01 / 86400);
  EXPECT_TRUE(av[TTBefore].Description.startsWith(QStringLiteral("Average of 2 Eastbound, \"Before\"-type runs started ")))
      << av[TTBefore].Description.toStdString();
  // The description names each run of the average on a line of its own, parted by "\r", and the
  // After run must not be among them.
  EXPECT_EQ(av[TTBefore].Description.count(QStringLiteral("\r   Trip Log \"Before ")), 2);
}

// The link speed is the plain mean of the runs' speeds: 30 and 60 give 45, not the 40 mph that
// total distance over total time would give.
TEST_F(TripPlotModelTest, AverageLinkOfA30AndA60MphRunIs45MphAndItsTimeIsCumulative) {
  auto model = build({eastbound(30), eastbound(60)}, {.AverageLink = true});
  const TPlotLine* link = nullptr;
  for (const TPlotLine& l : model->Lines())
    if (l.Kind == TPlotLineKind::AverageLink) link = &l;
  ASSERT_TRUE(link);
  EXPECT_EQ(link->Caption, QStringLiteral("Average Link Speed"));
  EXPECT_EQ(link->Pen, TPlotPenStyle::Dash);
  // Three links with two points each, a start and an end, draw one level step per link.
  ASSERT_EQ(link->Points.size(), 6u);
  for (const QPointF& p : link->Points) EXPECT_NEAR(p.y(), 45, 0.01);
  EXPECT_NEAR(link->Points[0].x(), 0, 0.05);
  EXPECT_NEAR(link->Points[1].x(), 1500, 0.05);

  model->SetPlotType(true);
  // The line is looked up again after the switch, because a pointer into Lines() must not be
  // relied on once the model has changed its lines.
  link = nullptr;
  for (const TPlotLine& l : model->Lines())
    if (l.Kind == TPlotLineKind::AverageLink) link = &l;
  ASSERT_TRUE(link);
  EXPECT_EQ(link->Caption, QStringLiteral("Average Link Time"));
  // The runs take 34.09 s and 17.05 s per link, a mean of 25.57 s. Each link starts where the last
  // one ended, so points 1 and 2 share one time and the line ends at about 76.7 s.
  const double perLink = (1500 / 44.0 + 1500 / 88.0) / 2;
  ASSERT_EQ(link->Points.size(), 6u);
  EXPECT_NEAR(link->Points[0].y(), 0, 1e-9);
  EXPECT_NEAR(link->Points[1].y(), perLink, 0.01);
  EXPECT_NEAR(link->Points[2].y(), perLink, 0.01);
  EXPECT_NEAR(link->Points[3].y(), 2 * perLink, 0.01);
  EXPECT_NEAR(link->Points[5].y(), 3 * perLink, 0.01);
}

// The second run has both its first crossings at 0 s, so it has no speed on that link and must be
// left out there instead of causing a division by zero.
TEST_F(TripPlotModelTest, ALinkCrossedInNoTimeAddsNothingToTheAverageLink) {
  TTripPlotModel model(artery->Diagram, 0);
  // Building from no logs sets the options only. The runs fed next are then processed by
  // Recompute() with the average link switched on.
  model.Build({}, {.AverageLink = true}, false, StartDay);
  feed(model, {{{0, 1500, 3000}, 0, 3000, 10, {0, 25, 50}}, {{0, 1500, 3000}, 0, 3000, 10, {0, 0, 50}}}, artery->Nodes);
  model.Recompute();
  ASSERT_EQ(model.Lines().size(), 3u);
  const TPlotLine& link = model.Lines()[2];
  ASSERT_EQ(link.Kind, TPlotLineKind::AverageLink);
  ASSERT_EQ(link.Points.size(), 4u);
  // 1,500 ft in 25 s is 60 ft/s, or 40.9 mph. On the second link the runs make 60 and 30 ft/s, so
  // the mean there is 45 ft/s, or 30.7 mph.
  EXPECT_NEAR(link.Points[0].y(), 1500 / 25.0 * 15 / 22, 1e-3) << "the first run alone on the first link";
  EXPECT_NEAR(link.Points[2].y(), (1500 / 25.0 + 1500 / 50.0) / 2 * 15 / 22, 1e-3);
}

TEST_F(TripPlotModelTest, DesignSpeedTimeGrowsOnlyWhereTheSpeedIsPositive) {
  // A shorter artery takes the place of the fixture's: three intersections 1,000 ft apart, hence
  // two links and four points in the design line.
  artery = std::make_unique<KinematicArtery>(3, 1000.0);
  auto model = build({eastbound(30, 2300), eastbound(30, 2300)}, {.DesignSpeed = true}, true);
  // Returns a copy, so a line read earlier does not depend on what the model does to its lines
  // later. If there is no such line the result is empty and the caption check fails.
  auto design = [&] {
    for (const TPlotLine& l : model->Lines())
      if (l.Kind == TPlotLineKind::DesignSpeed) return l;
    return TPlotLine{};
  };
  TPlotLine line = design();
  EXPECT_EQ(line.Caption, QStringLiteral("Diagram Design Time"));
  EXPECT_EQ(line.Color, 0u);
  ASSERT_EQ(line.Points.size(), 4u);
  EXPECT_NEAR(line.Points[1].y(), 22.7, 0.05) << "1,000 ft at 30 mph";
  EXPECT_NEAR(line.Points[3].y(), 45.5, 0.05);
  // The second link's start has no design speed: no time is added there.
  for (auto& timing : artery->Nodes[1]->Parameters().Timings) timing.Approaches[0].DesignSpeed = 0;
  // The model does not follow the edited timings by itself; the design series has to be rebuilt
  // before the lines show them.
  model->RebuildDesignSpeedSeries();
  line = design();
  ASSERT_EQ(line.Points.size(), 4u);
  // With a speed of 0 the second link adds no time, so its end stays level with its start, where a
  // division would have given infinity.
  EXPECT_NEAR(line.Points[3].y(), line.Points[1].y(), 1e-9);
  model->SetPlotType(false);
  line = design();
  EXPECT_EQ(line.Caption, QStringLiteral("Diagram Design Speed"));
  EXPECT_NEAR(line.Points[0].y(), 30, 1e-9);
  EXPECT_NEAR(line.Points[2].y(), 0, 1e-9);
}

TEST_F(TripPlotModelTest, SwitchingThePlotTypeTwiceGivesTheSameLines) {
  auto model = build({eastbound(30), eastbound(40, 3200)},
                     {.DesignSpeed = true, .AverageInstantaneous = true, .AverageLink = true});
  // Taken as a copy, since each call of SetPlotType() changes the lines that the model holds.
  const std::vector<TPlotLine> before = model->Lines();
  model->SetPlotType(true);
  EXPECT_EQ(model->LeftAxisTitle(), QStringLiteral("Time (seconds)"));
  model->SetPlotType(false);
  const std::vector<TPlotLine>& after = model->Lines();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].Caption, before[i].Caption);
    EXPECT_EQ(after[i].Points, before[i].Points) << i;
  }
}

// ---- Texts, pages and picks ----------------------------------------------------------

TEST_F(TripPlotModelTest, RunCaptionsTitleAndPalette) {
  LayoutPrefs.TripPlotFlags = TPTitleLogs | TPLegendRuns;
  // This log drives east, turns, drives west, turns and drives east again. The plot shows
  // direction 0 only, so the westbound run 2 is left out but keeps its number, and the captions
  // say runs 1 and 3.
  TTripLog* a = add(KinematicRun(-300, 0, 30).cruiseFeet(5100).brakeTo(0, 10).turn(West).stand(2).accelerateTo(30, 7)
                        .cruiseFeet(5000).brakeTo(0, 10).turn(East).stand(2).accelerateTo(30, 7).cruiseFeet(5200),
                    TTNeither, StartDay, "Loop");
  TTripLog* b = eastbound(30, 4800, TTNeither, StartDay, "Single");
  artery->Diagram->Caption = QStringLiteral("Main Street");
  auto model = build({a, b});
  ASSERT_EQ(model->RunCount(), 3);
  EXPECT_EQ(model->PlotSeriesCaption(0), QStringLiteral("Loop Run 1"));
  EXPECT_EQ(model->PlotSeriesCaption(1), QStringLiteral("Loop Run 3"));
  EXPECT_EQ(model->PlotSeriesCaption(2), QStringLiteral("Single")) << "alone: no run number";
  EXPECT_EQ(model->TitleLines(), (QStringList{QStringLiteral("Main Street"), QStringLiteral("Trip Log \"Loop\""),
                                              QStringLiteral("Trip Log \"Single\"")}));
  EXPECT_EQ(model->TripLogCount(), 2);
  EXPECT_EQ(model->Title(), model->AutomaticTitle());
  // The title is read from the diagram when it is asked for, so a custom one shows without
  // building the model again. It needs both the text and its flag.
  artery->Diagram->FPlotTitles[0] = QStringLiteral("Custom");
  artery->Diagram->FPlotTitleFlags[0] = true;
  EXPECT_EQ(model->Title(), QStringLiteral("Custom"));
  LayoutPrefs.MaxLogsInTitle = 1;
  model = build({a, b});
  EXPECT_EQ(model->TitleLines().size(), 1) << "more logs than the title lists";
  // Colours repeat after 11 runs and the pen changes with each round: run 11 has the colour of run
  // 0 with a dotted pen, run 22 is dashed, and at run 33 solid comes back.
  EXPECT_EQ(PlotRunColor(0), 255u);
  EXPECT_EQ(PlotRunColor(11), 255u);
  EXPECT_EQ(PlotRunPen(11), TPlotPenStyle::Dot);
  EXPECT_EQ(PlotRunPen(22), TPlotPenStyle::Dash);
  EXPECT_EQ(PlotRunPen(33), TPlotPenStyle::Solid);
  EXPECT_EQ(PlotRunColor(10), 8421376u);
  EXPECT_EQ(StartedText(false, false, StartDay), QString());
  EXPECT_TRUE(StartedText(true, false, StartDay).startsWith(QStringLiteral(" started ")));
}

TEST_F(TripPlotModelTest, PagesOfTheBottomAxis) {
  TTripPlotModel model(artery->Diagram, 0);
  feed(model, {{{0, 1500, 3000, 4500}, 0, 4500}}, artery->Nodes);
  model.ComputeIntersectionPositions();
  // An axis is given as minimum, maximum and increment. The page width is a whole number of
  // increments, round(range / increment + 0.5), and the page count is round(4,500 / width + 0.5).
  // A half rounds to the even number, so 4.5 gives 4. With an increment of 300 the width is 1,200,
  // and 4,500 / 1,200 + 0.5 = 4.25 gives 4 pages. A zero increment must not be divided by; it
  // gives a width of 0 and one page.
  struct Case {
    TPlotAxisState axis;
    double width;
    int count, current;
  };
  for (const Case& c : {
           Case{{0, 1000, 250}, 1000, 5, 0},  // round(4.5) = 4 increments; round(5.0) pages
           Case{{2000, 3000, 250}, 1000, 5, 2},
           Case{{4800, 5800, 250}, 1000, 5, 4},   // limited to the last page
           Case{{0, 1000, 300}, 1200, 4, 0},      // round(3.83) = 4 increments of 300
           Case{{0, 1000, 0}, 0, 1, 0},           // no increment
           Case{{0, 2000, 500}, 2000, 3, 0},      // round(4.5) = 4 increments; round(2.75) pages
       }) {
    const TPlotPageRange r = model.GetPlotPageRange(c.axis);
    EXPECT_DOUBLE_EQ(r.Width, c.width) << c.axis.Minimum << " " << c.axis.Increment;
    EXPECT_EQ(r.LastPosition, 4500);
    EXPECT_EQ(r.PageCount, c.count) << c.axis.Minimum << " " << c.axis.Increment;
    EXPECT_EQ(r.CurrentPage, c.current) << c.axis.Minimum;
  }
  // Pages count from 0, so page 2 of width 1,000 begins at 2,000. Scrolling beyond either end
  // leaves the axis on the page it shows.
  const TPlotAxisState shown = model.ShowPlotPage({0, 1000, 250}, 2);
  EXPECT_EQ(shown.Minimum, 2000);
  EXPECT_EQ(shown.Maximum, 3000);
  EXPECT_EQ(model.ScrollPlotPage({4000, 5000, 250}, 1).Minimum, 4000) << "no page after the last";
  EXPECT_EQ(model.ScrollPlotPage({0, 1000, 250}, -1).Minimum, 0);
  EXPECT_EQ(model.ScrollPlotPage({1000, 2000, 250}, 1).Minimum, 2000);

  // Every position 0: still one page.
  TTripPlotModel empty(artery->Diagram, 0);
  feed(empty, {{{0}, 0, 10}}, artery->Nodes);
  empty.ComputeIntersectionPositions();
  EXPECT_EQ(empty.GetPlotPageRange({0, 1000, 250}).PageCount, 1);
}

TEST_F(TripPlotModelTest, StatusTextInMiles) {
  UnitPrefs.DistanceUnit = 2;
  TTripPlotModel model(artery->Diagram, 0);
  EXPECT_EQ(model.DistancePrecision(), 4);
  EXPECT_EQ(model.StatusText(1.23456, 35),
            QStringLiteral("Distance (miles):     1.2346,   Speed (miles/hour):      35.0  "));
  UnitPrefs.DistanceUnit = 3;
  EXPECT_EQ(TTripPlotModel(artery->Diagram, 0).DistancePrecision(), 1);
}

TEST_F(TripPlotModelTest, TheNearestReadingComesFromTheLastLineUnderTheMouse) {
  TTripPlotModel model(artery->Diagram, 0);
  // Two runs on top of each other; readings every 10 ft at 30 mph.
  feed(model, {{{0, 1500}, 0, 100}, {{0, 1500}, 0, 100}}, artery->Nodes);
  model.Recompute();
  // With this mapping one foot or one mph counts as one pixel, so the tolerance of 3 can be read
  // off directly from the coordinates.
  auto identity = [](QPointF p) { return p; };
  int series = -1, point = -1;
  // 34 ft: on the segment from 30 to 40, nearer to 30.
  ASSERT_TRUE(model.FindNearestPlotPoint({34, 30}, identity, 3, series, point));
  EXPECT_EQ(series, 1) << "the last series first";
  EXPECT_EQ(point, 3);
  // The mouse is 1 above the line and so within the tolerance of 3. It lies 3 from the reading at
  // 40 ft and 7 from the one at 30 ft, which makes point 4 the nearer.
  ASSERT_TRUE(model.FindNearestPlotPoint({37, 31}, identity, 3, series, point));
  EXPECT_EQ(point, 4) << "the next reading is nearer";
  EXPECT_FALSE(model.FindNearestPlotPoint({50, 40}, identity, 3, series, point));
  // After a miss the output must not still name the series found by the call before.
  EXPECT_EQ(series, -1);
}

TEST_F(TripPlotModelTest, HighlightedReadingsAndADisabledReadingLeavingItsSeries) {
  TTripLog* log = eastbound(30);
  auto model = build({log, eastbound(40)}, {.AverageInstantaneous = true});
  const TPlotSeries& s = model->Series()[0];
  // HighlightedPoints holds indices into the log's points. A reading's place in its series is a
  // different number, so it has to be translated through PointIndex.
  const int a = s.Points[5].PointIndex, b = s.Points[9].PointIndex;
  log->HighlightedPoints = {a, b};
  const auto squares = model->HighlightSquares([](QPointF p) { return QPointF(p.x() / 10, 100 - p.y()); });
  ASSERT_EQ(squares.size(), 2u);
  const QPointF centre(s.Points[5].Distance / 10.0, 100 - s.Points[5].Speed);
  // The square is 5 pixels wide and centred on the reading, so its corner lies 2 pixels to the
  // left and above. The mapping turns the vertical axis over, as on a screen.
  EXPECT_NEAR(squares[0].Rect.x(), centre.x() - 2, 1e-4);
  EXPECT_NEAR(squares[0].Rect.y(), centre.y() - 2, 1e-4);
  EXPECT_EQ(squares[0].Rect.size(), QSizeF(5, 5));
  EXPECT_EQ(squares[0].Color, PlotRunColor(0));
  const size_t before = s.Points.size();
  // The reading leaves both the series and the line drawn from it. The series is fetched again
  // afterwards instead of being read through the older reference.
  EXPECT_TRUE(model->RemoveTripLogPoint(log, a));
  EXPECT_EQ(model->Series()[0].Points.size(), before - 1);
  EXPECT_EQ(model->Lines()[0].Points.size(), before - 1);
  EXPECT_FALSE(model->RemoveTripLogPoint(log, a)) << "gone already";
}

// ---- Notices ----------------------------------------------------------------------------

TEST_F(TripPlotModelTest, RemovingTheMiddleAndTheFirstIntersection) {
  // Two stages follow. First only the model is told that nodes are gone, and it drops their
  // columns without moving the rest. Later the diagram itself loses them, and a refresh measures
  // everything from the new first intersection.
  auto model = build({eastbound(30), eastbound(40)}, {.DesignSpeed = true});
  ASSERT_TRUE(model->RefreshPlotIntersectionMarks(artery->Nodes[1]));
  ASSERT_EQ(model->Positions().size(), 3u);
  EXPECT_NEAR(model->Positions()[1].Distance, 3000, 0.05) << "the others stay where they were";
  // Crossings are held one per position, so a removed position must leave every series as well, or
  // later entries would be matched with the wrong intersection.
  for (const TPlotSeries& s : model->Series()) EXPECT_EQ(s.Crossings.size(), 3u);
  // Dropping the first intersection does not shift the origin: the new first position stays at
  // 3,000 ft until the runs are made again.
  ASSERT_TRUE(model->RefreshPlotIntersectionMarks(artery->Nodes[0]));
  ASSERT_EQ(model->Positions().size(), 2u);
  EXPECT_EQ(model->Positions()[0].Node, artery->Nodes[2]);
  EXPECT_NEAR(model->Positions()[0].Distance, 3000, 0.05);
  for (const TPlotIntersectionPosition& p : model->Positions()) EXPECT_EQ(p.RunCount, 2) << "the counts stay whole";
  EXPECT_FALSE(model->RefreshPlotIntersectionMarks(artery->Nodes[0]));
  // Once the diagram lets it go, a refresh makes every run again from the
  // new first intersection.
  RemoveIntersectionFromArtery(artery->Diagram, artery->Nodes[0]);
  RemoveIntersectionFromArtery(artery->Diagram, artery->Nodes[1]);
  ASSERT_EQ(artery->Diagram->FAnalysisFirst, artery->Nodes[2]);
  // Refreshing one log is enough to rebuild the runs of all of them, as a changed first
  // intersection moves the origin for each. Third and Fourth St are now at 0 and 1,500 ft.
  model->RefreshTripLog(model->PlottedTripLogs()[0]);
  ASSERT_EQ(model->Positions().size(), 2u);
  EXPECT_NEAR(model->Positions()[0].Distance, 0, 1e-6);
  EXPECT_NEAR(model->Positions()[1].Distance, 1500, 0.05);
  for (const TPlotSeries& s : model->Series()) EXPECT_NEAR(s.Crossings[1].Distance, 1500, 0.05);
  const auto marks = model->IntersectionMarks(QRectF(0, 0, 10000, 100), [](double x) { return x; }, 1);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].Name, QStringLiteral("Third St (#103)"));
  EXPECT_EQ(marks[1].Row, 0) << "one name line";
  const auto placed = model->IntersectionMarks(QRectF(100, 10, 8000, 500), [](double x) { return 100 + x; }, 2, 530, 12);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[1].Row, 1);
  EXPECT_EQ(placed[1].Line, QLineF(placed[1].X, 10, placed[1].X, 510));
  EXPECT_EQ(placed[1].Leader, QLineF(placed[1].X, 510, placed[1].X, 542));
  EXPECT_EQ(placed[1].NameBox, QRectF(placed[1].X, 542, 0, 12));
  EXPECT_TRUE(model->IntersectionMarks(QRectF(2000, 0, 900, 100), [](double x) { return x; }, 2).empty())
      << "outside the area";
}

TEST_F(TripPlotModelTest, RefreshAfterADisabledReadingAndAfterAFilterDeletedTheLastRun) {
  LayoutPrefs.TripPlotFlags = 0;
  TTripLog* log = add(KinematicRun(-300, 0, 30).cruiseFeet(5100).brakeTo(0, 10).turn(West).stand(2).accelerateTo(30, 7)
                          .cruiseFeet(5000).brakeTo(0, 10).turn(East).stand(2).accelerateTo(30, 7).cruiseFeet(5200));
  auto model = build({log}, {.AverageInstantaneous = true});
  ASSERT_EQ(model->RunCount(), 2);
  const int disabled = model->Series()[0].Points[20].PointIndex;
  SetTripPointEnabled(*log, disabled, false);
  model->RefreshTripLog(log);
  ASSERT_EQ(model->RunCount(), 2);
  for (const TPlotSeriesPoint& p : model->Series()[0].Points) EXPECT_NE(p.PointIndex, disabled);
  // A filter deletes the readings of the third run: its series goes.
  const int firstOfLastRun = model->Series()[1].Points.front().PointIndex;
  // The cut falls 30 readings before the third run begins, which leaves that run without a single
  // reading.
  log->Points.resize(size_t(firstOfLastRun - 30));
  // The points were changed directly, so the log has to be told before the model looks at them
  // again.
  log->MarkPointsChanged();
  model->RefreshTripLog(log);
  ASSERT_EQ(model->RunCount(), 1);
  for (const TPlotSeriesPoint& p : model->Series()[0].Points) EXPECT_LT(size_t(p.PointIndex), log->Points.size());
  EXPECT_EQ(model->Lines().front().Caption, QStringLiteral("Run")) << "alone now: no run number";
}

// A false result means nothing had to change. After a removal the model drops the series of that
// log and renews the averages from the runs left.
TEST_F(TripPlotModelTest, SeriesOfLogsThatLeftTheCollectionAreDropped) {
  TTripLog* a = eastbound(30, 4800, TTNeither, StartDay, "A");
  TTripLog* b = eastbound(40, 4800, TTNeither, StartDay, "B");
  TTripLog* c = eastbound(50, 4800, TTNeither, StartDay, "C");
  auto model = build({a, b, c}, {.AverageInstantaneous = true});
  EXPECT_FALSE(model->DropMissingTripLogs());
  TripLogs().RemoveTripLog(b, true, false);
  EXPECT_TRUE(model->DropMissingTripLogs());
  ASSERT_EQ(model->RunCount(), 2);
  EXPECT_FALSE(model->ContainsTripLog(b));
  for (const TPlotAverageSample& s : model->Samples()) EXPECT_NEAR(s.Speed[0], 40, 1e-3) << "30 and 50";
  int series = -1, point = -1;
  model->FindNearestPlotPoint({750, 30}, [](QPointF p) { return p; }, 3, series, point);
  TripLogs().DeleteAllTripLogs();
  EXPECT_TRUE(model->DropMissingTripLogs());
  EXPECT_EQ(model->RunCount(), 0);
  EXPECT_TRUE(model->Samples().empty());
  // With no runs left the positions are still known, so the table shrinks to one line for each of
  // the four intersections.
  EXPECT_TRUE(model->BuildPlotTable().size() == 4) << "the intersection lines only";
}

TEST_F(TripPlotModelTest, ASplitUnderThePlotRemakesTheSeriesOfTheFirstPart) {
  TTripLog* log = add(KinematicRun(-300, 0, 30).cruiseFeet(5100).brakeTo(0, 10).turn(West).stand(2).accelerateTo(30, 7)
                          .cruiseFeet(5000).brakeTo(0, 10).turn(East).stand(2).accelerateTo(30, 7).cruiseFeet(5200));
  auto model = build({log});
  ASSERT_EQ(model->RunCount(), 2);
  // Cutting 20 readings before the second plotted run puts all of that run into the new log, while
  // the first run stays whole in the old one.
  const int splitAt = model->Series()[1].Points.front().PointIndex - 20;
  prompts.answer(PbYes);
  ASSERT_TRUE(log->SplitAtPoint(splitAt));
  ASSERT_EQ(TripLogs().Count(), 2);
  // The old log is still in the collection, so its absence cannot be the signal here. Its changed
  // points must make the model build its series again, or they would point past the end of the
  // log. The second call below finds nothing left to do.
  EXPECT_TRUE(model->DropMissingTripLogs());
  ASSERT_EQ(model->RunCount(), 1) << "the second part is not in the plot";
  for (const TPlotSeriesPoint& p : model->Series()[0].Points) EXPECT_LT(size_t(p.PointIndex), log->Points.size());
  EXPECT_FALSE(model->DropMissingTripLogs());
}

// ---- Table --------------------------------------------------------------------------------

TEST_F(TripPlotModelTest, PlotTableOfTwoRunsOfOneLogAndOneOfAnother) {
  LayoutPrefs.TripPlotFlags = 0;
  TTripLog* a = add(KinematicRun(-300, 0, 30).cruiseFeet(5100).brakeTo(0, 10).turn(West).stand(2).accelerateTo(30, 7)
                        .cruiseFeet(5000).brakeTo(0, 10).turn(East).stand(2).accelerateTo(30, 7).cruiseFeet(5200),
                    TTBefore, StartDay, "Loop");
  TTripLog* b = eastbound(40, 4800, TTAfter, StartDay, "Single");
  auto model = build({a, b}, {.AverageInstantaneous = true});
  ASSERT_EQ(model->RunCount(), 3);
  // The expected table is put together from the model's own readings, so the test fixes order,
  // headings and number formats rather than computed values.
  QStringList expected;
  const QString header = QStringLiteral("\"Time (seconds)\"\t\"Distance (feet)\"\t\"Speed (miles/hour)\"");
  const char* captions[] = {"Loop Run 1", "Loop Run 3", "Single"};
  for (int i = 0; i < 3; ++i) {
    const TPlotSeries& s = model->Series()[size_t(i)];
    // The line naming a log stands once, before its first run. Series 1 is the second run of the
    // log that series 0 belongs to, so it gets no such line.
    if (i != 1) expected << QStringLiteral("Trip Log \"%1\" started %2").arg(s.TripLog->DisplayName(), s.TripLog->StartTimeText(true));
    expected << QStringLiteral("\"%1\"").arg(QString::fromLatin1(captions[i])) << header;
    for (const TPlotSeriesPoint& p : s.Points)
      expected << QString::asprintf("%.1f\t%.*f\t%.1f", p.Time, 1, p.Distance, p.Speed);
    expected << QString();
  }
  for (int t : {TTBefore, TTAfter}) {
    const QString type = TripLogTypeText(t);
    expected << QStringLiteral("\"Instantaneous Average over %1-type Trip Logs\"").arg(type)
             << QStringLiteral("\"Instantaneous Average %1\"").arg(type) << header;
    // Samples beyond the end of a type's average are left out of its block, so the two blocks may
    // differ in length.
    for (const TPlotAverageSample& s : model->Samples())
      if (s.HasType(t)) expected << QString::asprintf("%.1f\t%.*f\t%.1f", s.Time[size_t(t)], 1, s.Distance, s.Speed[size_t(t)]);
    expected << QString();
  }
  const char* names[] = {"First St (#101)", "Second St (#102)", "Third St (#103)", "Fourth St (#104)"};
  for (size_t k = 0; k < 4; ++k)
    expected << QString::asprintf("%.*f\tfeet to cross\t\"%s\"", 1, model->Positions()[k].Distance, names[k]);
  // The whole list is compared at once, so a missing blank line or a block out of place fails as
  // well.
  EXPECT_EQ(model->BuildPlotTable(), expected);
}

}  // namespace
}  // namespace wl
