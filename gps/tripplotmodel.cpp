/*
 * Turns the runs of trip logs into a plot of speed or time against distance: lines, intersection
 * marks, captions, pages, hit tests and a text table. Build hands itself to the usable logs, which
 * deliver their runs through FindOrAddSeries, SetSeriesCrossing and AddSeriesPoint. The crossings
 * are then averaged into intersection positions, the runs are stretched onto those positions,
 * averages are sampled and lines are made. Each of these steps reads what the one before wrote, so
 * recomputeAfterChange repeats them in the same order after an edit. In lines_ the run lines come
 * first, index for index with series_, and the average and design speed lines follow from
 * runLines_ on. Readings are kept in feet, seconds and miles per hour; unit factors are applied on
 * output.
 */
#include "gps/tripplotmodel.h"

#include "gps/gpstime.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "gps/ttanddreport.h"
#include "model/diagramform.h"
#include "model/geodesy.h"
#include "model/geogeometry.h"
#include "model/intersection.h"
#include "model/lists.h"
#include "model/messageboxes.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/tables.h"
#include "model/units.h"
#include "platform/numeric.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace wl {

namespace {

constexpr uint32_t PlotPalette[PlotPaletteSize] = {255,     32768,   16711680, 65280,   128,    16711935,
                                                   16776960, 8388736, 12632256, 8388608, 8421376};
// One mile per hour is 5280 feet in 3600 seconds, which reduces to 22/15 or about 1.4667 feet per
// second.
constexpr double FeetPerSecondPerMph = 22.0 / 15.0;
constexpr uint32_t clBlack = 0;

QString localeDate(double local) {
  return QLocale().toString(DateTimeToQDateTime(local, Qt::LocalTime).date(), QLocale::ShortFormat);
}
QString localeShortTime(double local) {
  return QLocale().toString(DateTimeToQDateTime(local, Qt::LocalTime).time(), QLocale::ShortFormat);
}
// "dddd ddddd tt": day name, short date, long time.
QString longMoment(double local) { return TTandDDateText(local) + QLatin1Char(' ') + TTandDTimeText(local); }

// When the conversion reports failure the UTC value is used unchanged, so callers get a usable
// moment in either case.
double toLocal(double utc) {
  TDateTime local = utc;
  if (!UTCToLocalTime(utc, local)) local = utc;
  return local;
}

// Null stands for "no timing", both for a missing node and for one without an intersection;
// callers then treat the design speed as zero.
const IntersectionTimingRecord* currentTiming(IntersectionLink* node) {
  return node && node->Intersection ? node->Parameters().Timing(CurrentPlanIndex()) : nullptr;
}

bool flag(uint8_t bit) { return (LayoutPrefs.TripPlotFlags & bit) != 0; }

// Squared distance from p to the segment ab.
double segmentDistance2(QPointF p, QPointF a, QPointF b) {
  const QPointF ab = b - a;
  const double len2 = QPointF::dotProduct(ab, ab);
  // When a and b coincide, t stays 0 and the result is the distance to a, without a division by
  // zero.
  double t = len2 > 0 ? QPointF::dotProduct(p - a, ab) / len2 : 0.0;
  // Clamping makes points beyond either end measure to that end, not to the endless line through a
  // and b.
  t = std::clamp(t, 0.0, 1.0);
  const QPointF d = p - (a + t * ab);
  return QPointF::dotProduct(d, d);
}

double distance2(QPointF a, QPointF b) { return QPointF::dotProduct(a - b, a - b); }

}  // namespace

// The colours repeat after one pass through the palette; PlotRunPen changes the pen at that
// moment, so series 0 and series PlotPaletteSize share a colour but differ in pen.
uint32_t PlotRunColor(int seriesIndex) { return PlotPalette[std::abs(seriesIndex) % PlotPaletteSize]; }

// The pen advances once per full pass through the palette and wraps after three passes, so colour
// and pen together repeat after 3 * PlotPaletteSize series.
TPlotPenStyle PlotRunPen(int seriesIndex) {
  static constexpr TPlotPenStyle styles[3] = {TPlotPenStyle::Solid, TPlotPenStyle::Dot, TPlotPenStyle::Dash};
  return styles[(std::abs(seriesIndex) / PlotPaletteSize) % 3];
}

// Room for the name rows plus one spare line, as a percentage of the chart height. Two rows of 15
// pixels under a 450 pixel chart need 3 * 100 * 15 / 450 = 10 percent. A height of zero or less
// gives 0 and avoids the division.
double PlotBottomMarginPercent(int nameLines, double lineHeight, double chartHeight) {
  if (!(chartHeight > 0)) return 0;
  return (std::max(1, nameLines) + 1) * 100.0 * lineHeight / chartHeight;
}

// The result starts with a blank so that it can be appended straight to a caption, and is empty
// when neither part is wanted. With the date alone the text begins with a stray blank, which
// trimmed() removes.
QString StartedText(bool time, bool date, double localMoment) {
  if (!time && !date) return {};
  QString text;
  if (time) text = localeShortTime(localMoment);
  if (date) text += QLatin1Char(' ') + localeDate(localMoment);
  return QStringLiteral(" started %1").arg(text.trimmed());
}

// Holds just the fixed text. ComputeIntersectionPositions fills StringList, and Build shows the
// warning when that list is not empty.
TScrollableWarning PlotDistanceWarning() {
  TScrollableWarning warning;
  warning.HelpContext = 25;
  warning.WarningLabel = QStringLiteral(
      "There's a large difference between the travel distance for an individual trip log and the average of the "
      "travel distances for all trip logs between the following intersections.\nThis usually indicates that one or "
      "more of the trip logs either have some noisy readings or have insufficient resolution around some "
      "bends.\nYou'll probably want to delete the noisy readings, as the discrepancy affects the accuracy of the "
      "plot.");
  return warning;
}

// ---- Building ----------------------------------------------------------------------

TTripPlotModel::TTripPlotModel(TDiagramForm* diagram, int direction) : diagram_(diagram) {
  // A direction of 0 or 1 is binding. With another value the plot stays open, and AcceptDirection
  // lets the first run decide.
  if (direction == 0 || direction == 1) {
    direction_ = direction;
    fixed_ = true;
  }
  // The units are taken once and kept, so that lines, axis titles and table of one model agree
  // with each other.
  distanceUnit_ = DistanceUnit();
  speedUnit_ = SpeedUnit();
  // Number of decimals for distances, passed as the star in the "%.*f" formats below.
  precision_ = distanceUnit_ == 2 || distanceUnit_ == 4 ? 4 : 1;
}

TTripPlotModel::~TTripPlotModel() = default;

double TTripPlotModel::DistanceFactor() const { return DistanceUnitFactor(distanceUnit_); }
double TTripPlotModel::SpeedFactor() const { return SpeedUnitFactor(speedUnit_); }

// The null test has to come first, as the other conditions read the log. The type limit also
// guarantees that the type fits the per-type arrays.
bool TTripPlotModel::isUsable(const TTripLog* log) const {
  return log && log->Header.TripType != TTAtypical && log->Header.TripType < PlotTypeCount &&
         log->IsAlongArtery(*diagram_);
}

// Null logs and types past the last one fall back to 0, so the result can index averages_ and the
// other per-type arrays.
int TTripPlotModel::typeIndex(const TTripLog* log) const {
  return log && log->Header.TripType < PlotTypeCount ? log->Header.TripType : 0;
}

// Lists the intersections in the order of travel: direction 1 walks from the last node to the
// first through Previous. Index 0 is thus where a run starts, and the Crossings of each series are
// parallel to this list.
void TTripPlotModel::computeSectionNodes() {
  positions_.clear();
  if (!diagram_ || !diagram_->FAnalysisFirst || !diagram_->FAnalysisLast) return;
  const bool reverse = PlotDirection() == 1;
  IntersectionLink* node = reverse ? diagram_->FAnalysisLast : diagram_->FAnalysisFirst;
  IntersectionLink* end = reverse ? diagram_->FAnalysisFirst : diagram_->FAnalysisLast;
  // The guard ends the walk should the chain be circular without ever meeting the end node.
  for (int guard = 0; node && guard < 100000; ++guard) {
    positions_.push_back({node, 0, 0.0f});
    if (node == end) break;
    node = reverse ? node->Previous : node->Next;
  }
  // RefreshTripLog compares this with the diagram's current start to find out whether the
  // distances of the runs still count from the same place.
  origin_ = positions_.empty() ? nullptr : positions_.front().Node;
}

void TTripPlotModel::Build(const std::vector<TTripLog*>& logs, const Includes& includes, bool timeVsDistance,
                           double now) {
  includes_ = includes;
  timeVsDistance_ = timeVsDistance;
  // Hiding the runs takes effect only when some average was asked for; otherwise the option is
  // ignored and the runs are drawn.
  onlyAverages_ = (includes.AverageInstantaneous || includes.AverageLink) && includes.OnlyAverages;
  logs_.clear();
  series_.clear();
  logCount_ = 0;
  computeSectionNodes();
  for (TTripLog* log : logs) {
    // A log given twice is taken once, since FindOrAddSeries would find its earlier runs and fill
    // them again.
    if (!isUsable(log) || ContainsTripLog(log)) continue;
    logs_.push_back(log);
    const size_t before = series_.size();
    fillFromLog(log);
    // Counts logs that delivered at least one run; a log without runs stays in logs_ and can
    // deliver some on a later refresh.
    if (series_.size() > before) ++logCount_;
  }
  // Needed before the averages and lines are made, because RunDescriptionLine and
  // PlotSeriesCaption read ShowRunNumber.
  setShowRunNumbers();
  TScrollableWarning warnings = PlotDistanceWarning();
  ComputeIntersectionPositions(&warnings);
  // The warnings are shown here in Build; recomputeAfterChange passes no list, so later edits do
  // not bring the dialog up again.
  if (!warnings.StringList.isEmpty()) warnings.ShowModal();
  NormalizeSeriesDistances();
  makeTitle(now);
  ComputeInstantaneousAverage();
  rebuildLines();
}

void TTripPlotModel::fillFromLog(TTripLog* log) {
  // While the log delivers its runs, FindOrAddSeries uses filling_ as their owner; it is reset
  // afterwards.
  filling_ = log;
  // The crossing entries need the section in the plot's direction: a plot
  // whose direction is still open takes it from the first run.
  log->FillPlotSeries(*diagram_, *this);
  filling_ = nullptr;
}

bool TTripPlotModel::ContainsTripLog(const TTripLog* log) const {
  return std::find(logs_.begin(), logs_.end(), log) != logs_.end();
}

bool TTripPlotModel::AcceptDirection(int direction) {
  // The direction can change just as long as no series exists, because existing crossings are
  // indexed by the node order of the old direction. The nodes are listed again at once, so that
  // the first series gets its crossings in the new order.
  if (!fixed_ && series_.empty() && direction != direction_) {
    direction_ = direction;
    computeSectionNodes();
  }
  // Runs in the other direction are answered with false, also when the direction was fixed by the
  // constructor.
  return direction == direction_;
}

// Log and run number together identify a series. A run delivered again is emptied and refilled in
// place, which keeps its index and with it its colour and pen. The returned index is what
// SetSeriesCrossing and AddSeriesPoint expect.
int TTripPlotModel::FindOrAddSeries(int runNumber, double startTime) {
  if (positions_.empty()) computeSectionNodes();
  for (size_t i = 0; i < series_.size(); ++i) {
    TPlotSeries& s = series_[i];
    if (s.TripLog == filling_ && s.RunNumber == runNumber) {
      s.RunStart = startTime;
      s.Points.clear();
      s.DesignSpeeds.clear();
      // An empty list makes fillReadingCaches work out the places again; with an unchanged number
      // of readings it would otherwise keep the old ones.
      s.EarthPositions.clear();
      // One entry per position, all zero. Past the first position, a distance of zero means that
      // the run did not cross there.
      s.Crossings.assign(positions_.size(), {});
      s.Cursor = 0;
      return int(i);
    }
  }
  TPlotSeries s;
  s.TripLog = filling_;
  s.RunNumber = runNumber;
  s.RunStart = startTime;
  s.Crossings.assign(positions_.size(), {});
  series_.push_back(std::move(s));
  return int(series_.size()) - 1;
}

int TTripPlotModel::positionIndexOf(const IntersectionLink* node) const {
  for (size_t i = 0; i < positions_.size(); ++i)
    if (positions_[i].Node == node) return int(i);
  return -1;
}

void TTripPlotModel::SetSeriesCrossing(int series, IntersectionLink* node, double seconds, double feet) {
  if (series < 0 || size_t(series) >= series_.size()) return;
  const int k = positionIndexOf(node);
  if (k < 0) return;  // outside the analysed section
  TPlotSeries& s = series_[size_t(series)];
  if (s.Crossings.size() != positions_.size()) s.Crossings.resize(positions_.size());
  // The time is stored as a fraction of a day, unlike the readings, which hold seconds;
  // addAverageLinkLines multiplies it back by SecondsPerDay.
  s.Crossings[size_t(k)] = {float(feet), float(seconds / SecondsPerDay)};
}

void TTripPlotModel::AddSeriesPoint(int series, int pointIndex, double seconds, double feet, double mph) {
  if (series < 0 || size_t(series) >= series_.size()) return;
  // The distance goes in twice. NormalizeSeriesDistances rewrites Distance, while OwnDistance
  // keeps the measured value, so normalising can be repeated from the original figures.
  series_[size_t(series)].Points.push_back({pointIndex, float(seconds), float(feet), float(mph), float(feet)});
}

// A run shows its number when a neighbouring series belongs to the same log, since the log's name
// alone would not tell them apart. Only the series directly before and after are compared.
void TTripPlotModel::setShowRunNumbers() {
  for (size_t i = 0; i < series_.size(); ++i) {
    const TTripLog* log = series_[i].TripLog;
    series_[i].ShowRunNumber = (i > 0 && series_[i - 1].TripLog == log) ||
                               (i + 1 < series_.size() && series_[i + 1].TripLog == log);
  }
}

// ---- Positions and normalisation -----------------------------------------------------

void TTripPlotModel::ComputeIntersectionPositions(TScrollableWarning* warnings) {
  const double df = DistanceFactor();
  const QString unit = DistanceUnitName(LongDistanceNames, distanceUnit_);
  // A position is the mean over the runs that crossed it: distances of 1000, 1040 and 0 give 1020
  // with a count of 2, as 0 means not crossed.
  for (size_t k = 0; k < positions_.size(); ++k) {
    double sum = 0;
    int count = 0;
    for (const TPlotSeries& s : series_)
      if (k < s.Crossings.size() && s.Crossings[k].Distance > 0) {
        sum += s.Crossings[k].Distance;
        ++count;
      }
    TPlotIntersectionPosition& p = positions_[k];
    p.RunCount = count;
    p.Distance = count > 0 ? float(sum / count) : 0.0f;
    // Runs start at distance 0 at the first intersection, which the test above does not count. At
    // least one run is recorded, so that IntersectionMarks and AddDesignSpeedSeries do not leave
    // the first intersection out.
    if (k == 0) p.RunCount = std::max(1, p.RunCount);
    if (!warnings || count == 0) continue;
    const double mean = p.Distance;
    // Deviations up to 7.5 percent of the mean are accepted, but never less than 50 feet. At a
    // mean of 2000 feet the limit is 150; below about 667 feet the fixed 50 applies.
    const double allowed = std::max(50.0, 0.075 * mean);
    bool headed = false;
    for (const TPlotSeries& s : series_) {
      if (k >= s.Crossings.size() || !(s.Crossings[k].Distance > 0)) continue;
      const double d = s.Crossings[k].Distance;
      // Written with a negation so that a difference that is not a number is passed over as well.
      if (!(std::fabs(d - mean) > allowed)) continue;
      // The heading with the intersection names and the mean is written once per position, before
      // the first log that deviates there.
      if (!headed) {
        warnings->StringList << QString()
                             << QStringLiteral("%1 to %2").arg(IntersectionDisplayName(positions_[k > 0 ? k - 1 : 0].Node->Parameters()),
                                                               IntersectionDisplayName(p.Node->Parameters()))
                             << QStringLiteral("Average over all trip logs: %1 %2")
                                    .arg(QString::asprintf("%.*f", precision_, mean * df), unit);
        headed = true;
      }
      warnings->StringList << QStringLiteral("\tTrip log \"%1\": %2 %3")
                                  .arg(s.TripLog ? s.TripLog->DisplayName() : QString(),
                                       QString::asprintf("%.*f", precision_, d * df), unit);
    }
  }
  // Goes up whenever derived data has been replaced, so a holder of an earlier value can tell that
  // it is out of date.
  ++generation_;
}

// Stretches a run piecewise so that its crossings fall on the averaged positions. With own
// crossings at 0, 980 and 2050 feet and averages of 0, 1000 and 2000, a reading at 490 moves to
// 500, and one at 1515 moves to 1000 + 535 * 1000 / 1070 = 1500. Without this the runs would show
// the same intersection at different places.
void TTripPlotModel::NormalizeSeriesDistances(int series) {
  if (series < 0 || size_t(series) >= series_.size()) return;
  TPlotSeries& s = series_[size_t(series)];
  // The crossings the run made: the first always, the others when crossed.
  struct Knot {
    double own, avg;
  };
  std::vector<Knot> knots;
  for (size_t k = 0; k < s.Crossings.size() && k < positions_.size(); ++k)
    if (k == 0 || s.Crossings[k].Distance > 0) knots.push_back({s.Crossings[k].Distance, positions_[k].Distance});
  // Mapping of each knot's segment: its own when the segment has length,
  // else the one before (none before the first crossing).
  struct Mapping {
    double own = 0, avg = 0, scale = 1;
  };
  std::vector<Mapping> maps(knots.size());
  Mapping previous;
  bool any = false;
  for (size_t j = 0; j < knots.size(); ++j) {
    // The last knot has no successor and so inherits the mapping before it: readings past the last
    // crossing go on with the scale of the last usable link. The test also keeps a link of zero
    // length out of the division.
    if (j + 1 < knots.size() && knots[j + 1].own - knots[j].own > 0) {
      previous = {knots[j].own, knots[j].avg, (knots[j + 1].avg - knots[j].avg) / (knots[j + 1].own - knots[j].own)};
      any = true;
    } else if (!any) {
      // No usable link yet: the run is shifted onto the first position.
      previous = {knots[j].own, knots[j].avg, 1.0};
    }
    maps[j] = previous;
  }
  // seg only moves forward, which relies on the readings being in order of rising own distance.
  size_t seg = 0;
  for (TPlotSeriesPoint& p : s.Points) {
    // Starts from the measured distance, not from Distance, so a second call does not stretch the
    // run twice.
    const double d = p.OwnDistance;
    if (knots.empty() || d < knots[0].own) {
      p.Distance = p.OwnDistance;  // before the first crossing
      continue;
    }
    while (seg + 1 < knots.size() && d >= knots[seg + 1].own) ++seg;
    const Mapping& m = maps[seg];
    p.Distance = float((d - m.own) * m.scale + m.avg);
  }
}

void TTripPlotModel::NormalizeSeriesDistances() {
  for (size_t i = 0; i < series_.size(); ++i) NormalizeSeriesDistances(int(i));
  ++generation_;
}

// ---- Instantaneous average -------------------------------------------------------------

void TTripPlotModel::ComputeInstantaneousAverage() {
  // The old results are cleared before the early returns, so no samples of removed runs remain.
  // The summaries also hold line indices, which is why callers rebuild the average lines
  // afterwards.
  samples_.clear();
  sampleCount_ = 0;
  for (auto& a : averages_) a = TPlotSeriesAverageSummary{};
  refLatitude_ = refLongitude_ = refAltitude_ = 0;
  if (series_.empty()) return;

  // Per type: runs, the sums of local start dates and times of day, and the
  // runs' description lines.
  std::array<double, PlotTypeCount> dates{}, times{};
  std::array<QString, PlotTypeCount> lines;
  for (size_t i = 0; i < series_.size(); ++i) {
    const int t = typeIndex(series_[i].TripLog);
    const double local = toLocal(series_[i].RunStart);
    // The whole part of the moment is the day and the fraction is the time of day; the two are
    // averaged separately.
    const double date = std::floor(local);
    dates[size_t(t)] += date;
    times[size_t(t)] += local - date;
    ++averages_[size_t(t)].RunCount;
    lines[size_t(t)] += RunDescriptionLine(int(i));
  }
  const QString directionName =
      QString::fromLatin1(OrientationNames[ApproachDirectionName(diagram_->ArterialParms().Orientation, PlotDirection())]);
  for (int t = 0; t < PlotTypeCount; ++t) {
    TPlotSeriesAverageSummary& a = averages_[size_t(t)];
    if (a.RunCount == 0) continue;
    // Flooring the mean date keeps half days out of the mean time. Days 45000 and 45003 with times
    // 0.25 and 0.75 give day 45001 and time 0.5, which is noon; without the floor it would become
    // midnight of the next day.
    const double localStart = std::floor(dates[size_t(t)] / a.RunCount) + times[size_t(t)] / a.RunCount;
    a.AverageStart = LocalTimeToUTC(localStart);
    a.Description = QStringLiteral("Average of %1 %2bound, \"%3\"-type runs started %4 (average date, average time of day):")
                        .arg(a.RunCount)
                        .arg(directionName, TypeName(t), longMoment(localStart)) +
                    lines[size_t(t)];
  }

  // Samples over [0, L], L the second largest final distance.
  std::vector<double> finals;
  size_t largest = 0;
  for (const TPlotSeries& s : series_) {
    // A run without readings counts as length 0 but still takes part in the ranking.
    finals.push_back(s.Points.empty() ? 0.0 : double(s.Points.back().Distance));
    largest = std::max(largest, s.Points.size());
  }
  std::sort(finals.begin(), finals.end(), std::greater<>());
  // Beyond the second longest run at most one run would be left, and its tail would not be an
  // average. Finals of 5200, 5000 and 4800 feet give 5000; a single run is sampled over its own
  // length.
  const double L = finals.size() >= 2 ? finals[1] : finals[0];
  // Two samples for each reading of the longest list. With 51 readings and L at 5050 feet there
  // are 102 samples, 50 feet apart.
  const int N = int(std::min<size_t>(2 * largest, size_t(std::numeric_limits<int>::max())));
  sampleCount_ = N;
  // Fewer than two samples would divide by N - 1 = 0 below, and without length there is nothing to
  // sample.
  if (N < 2 || !(L > 0)) return;

  // Earth-centred places and design speeds of every run's readings, once
  // per run.
  std::vector<float> linkSpeeds(positions_.size());
  for (size_t k = 0; k < positions_.size(); ++k) linkSpeeds[k] = float(linkDesignSpeed(k));
  for (TPlotSeries& s : series_) {
    // The sampling starts again at distance 0, so the search position in each run must go back
    // too.
    s.Cursor = 0;
    fillReadingCaches(s, linkSpeeds);
  }

  // Holds the last known design speed in miles per hour. Samples on a link without one repeat the
  // value before, and 45 serves until the first is found.
  double designSpeed = 45;
  bool haveReference = false;
  samples_.reserve(size_t(N));
  for (int k = 0; k < N; ++k) {
    const double d = double(k) * L / double(N - 1);
    std::array<double, PlotTypeCount> timeSum{}, speedSum{};
    std::array<int, PlotTypeCount> counts{};
    TECEF position{0, 0, 0};
    int positions = 0;
    for (size_t i = 0; i < series_.size(); ++i) {
      TPlotSeries& s = series_[i];
      const auto& pts = s.Points;
      // A run that ended before d no longer contributes, so the number of runs averaged can shrink
      // along the plot.
      if (pts.empty() || double(pts.back().Distance) < d) continue;
      // d rises from sample to sample, so the search goes on where the last one stopped instead of
      // scanning the run from its start each time.
      size_t c = size_t(std::max(0, s.Cursor));
      while (c < pts.size() && double(pts[c].Distance) < d) ++c;
      s.Cursor = int(c);
      if (c >= pts.size()) continue;
      // a is the reading before d and b the next one at another distance: with readings at 100 and
      // 150 feet and d at 120, f is 0.4. When c is 0 the run may begin with several readings at
      // one distance, and skipping those keeps the divisor from being zero.
      const size_t a = c > 0 ? c - 1 : 0;
      size_t b = a + 1;
      while (b < pts.size() && pts[b].Distance == pts[a].Distance) ++b;
      double f = 0;
      if (b < pts.size()) f = (d - pts[a].Distance) / (double(pts[b].Distance) - pts[a].Distance);
      else b = a;
      const int t = typeIndex(s.TripLog);
      timeSum[size_t(t)] += pts[a].Time + f * (double(pts[b].Time) - pts[a].Time);
      speedSum[size_t(t)] += pts[a].Speed + f * (double(pts[b].Speed) - pts[a].Speed);
      ++counts[size_t(t)];
      const std::vector<TECEF>& xyz = s.EarthPositions;
      // Places are used only when there is one for each reading; fillReadingCaches leaves the list
      // empty when the log no longer matches the series.
      if (xyz.size() == pts.size()) {
        // Earth-centred coordinates can be averaged component by component, even for places on
        // both sides of the 180 degree meridian, where a mean of longitudes would fail.
        for (size_t x = 0; x < 3; ++x) position[x] += xyz[a][x] + f * (xyz[b][x] - xyz[a][x]);
        ++positions;
      }
      // Interpolated between two readings on links; else the one that is.
      const double dsA = s.DesignSpeeds[a], dsB = s.DesignSpeeds[b];
      const double ds = dsA > 0 && dsB > 0 ? dsA + f * (dsB - dsA) : std::max(dsA, dsB);
      if (ds > 0) designSpeed = ds;
    }
    if (counts[0] + counts[1] + counts[2] == 0) continue;
    TPlotAverageSample sample;
    sample.Distance = float(d);
    sample.DesignSpeed = float(designSpeed);
    for (int t = 0; t < PlotTypeCount; ++t)
      if (counts[size_t(t)] > 0) {
        sample.Time[size_t(t)] = float(timeSum[size_t(t)] / counts[size_t(t)]);
        sample.Speed[size_t(t)] = float(speedSum[size_t(t)] / counts[size_t(t)]);
        // One bit per type tells a type without runs at this distance from a real value of zero.
        sample.Types |= uint8_t(1u << t);
      }
    if (positions > 0) {
      for (double& x : position) x /= positions;
      double lat = 0, lon = 0, alt = 0;
      ECEFToGeodetic(position, lat, lon, alt);
      // The first sample with a place becomes the reference and the others are stored as
      // differences from it. The small differences keep more precision in a float than full
      // coordinates would.
      if (!haveReference) {
        refLatitude_ = lat;
        refLongitude_ = lon;
        refAltitude_ = alt;
        haveReference = true;
      }
      sample.Latitude = float(lat - refLatitude_);
      sample.Longitude = float(lon - refLongitude_);
      sample.Altitude = float(alt - refAltitude_);
    }
    samples_.push_back(sample);
  }
  ++generation_;
}

// Goes by the lines made, not by the samples: the samples are computed even when no average line
// was asked for.
bool TTripPlotModel::HasInstantaneousAverage() const {
  for (const auto& a : averages_)
    if (a.Line >= 0) return true;
  return false;
}

// ---- Texts ------------------------------------------------------------------------------

QString TTripPlotModel::TypeName(int type) const { return TripLogTypeText(type); }

QString TTripPlotModel::PlotSeriesCaption(int series) const {
  if (series < 0 || size_t(series) >= series_.size()) return {};
  const TPlotSeries& s = series_[size_t(series)];
  QString caption = s.TripLog ? s.TripLog->DisplayName() : QString();
  // The run number appears when the log has several runs side by side, or when the preference asks
  // for it in any case.
  if (s.ShowRunNumber || flag(TPRunNumber)) caption += QStringLiteral(" Run %1").arg(s.RunNumber);
  return caption + StartedText(flag(TPLegendStart), flag(TPLegendDate), toLocal(s.RunStart));
}

QString TTripPlotModel::RunDescriptionLine(int series) const {
  if (series < 0 || size_t(series) >= series_.size()) return {};
  const TPlotSeries& s = series_[size_t(series)];
  const TTripLog* log = s.TripLog;
  if (!log) return {};
  const QString run = s.ShowRunNumber || flag(TPRunNumber) ? QStringLiteral(" Run %1").arg(s.RunNumber) : QString();
  // Each line begins with its own carriage return, so the lines can be joined directly behind the
  // description's heading. Passing all texts in one arg() call matters: a "%1" inside a log's name
  // is then not replaced by a later argument.
  return QStringLiteral("\r   Trip Log \"%1\"%2, %3-period, started %4 %5")
      .arg(log->DisplayName(), run, TripLogPeriodText(log->Header.Period), longMoment(toLocal(s.RunStart)),
           log->NoteAsHtml());
}

QString TTripPlotModel::BottomAxisTitle() const {
  return QStringLiteral("Distance (%1)").arg(DistanceUnitName(LongDistanceNames, distanceUnit_));
}

QString TTripPlotModel::LeftAxisTitle() const {
  if (timeVsDistance_) return QStringLiteral("Time (seconds)");
  return QStringLiteral("Speed (%1)").arg(SpeedUnitLongName(speedUnit_));
}

// Cuts the unit off the axis title, so "Time (seconds)" becomes " Time"; the leading blank lets
// captions append it directly.
QString TTripPlotModel::AxisQuantityName() const {
  const QString title = LeftAxisTitle();
  const int k = title.indexOf(QStringLiteral(" ("));
  return QLatin1Char(' ') + (k >= 0 ? title.left(k) : title);
}

void TTripPlotModel::makeTitle(double now) {
  titleLines_.clear();
  QString first = diagram_ ? diagram_->Caption : QString();
  if (flag(TPTitleToday)) {
    const QDateTime dt = DateTimeToQDateTime(now, Qt::LocalTime);
    const QLocale locale;
    const QString when = (locale.toString(dt, QStringLiteral("ddd")) + QStringLiteral(". ") +
                          locale.toString(dt.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                          locale.toString(dt.time(), QLocale::ShortFormat))
                             .trimmed();
    first += QStringLiteral("   ") + when;
  }
  titleLines_ << first;
  // The title stays at one line when just averages are drawn, when the preference is off or when
  // more logs than allowed took part.
  if (onlyAverages_ || !flag(TPTitleLogs) || logCount_ > LayoutPrefs.MaxLogsInTitle) return;
  const TTripLog* previous = nullptr;
  for (const TPlotSeries& s : series_) {
    // A log with several runs in succession gets one title line.
    if (s.TripLog == previous || !s.TripLog) continue;
    previous = s.TripLog;
    titleLines_ << QStringLiteral("Trip Log \"%1\"").arg(s.TripLog->DisplayName()) +
                       StartedText(flag(TPTitleStart), flag(TPTitleDate), toLocal(s.TripLog->Header.StartTime));
  }
}

QString TTripPlotModel::Title() const {
  const int d = PlotDirection();
  // A title entered for this direction wins over the automatic one, but an empty one is ignored
  // even when its flag is set.
  if (diagram_ && diagram_->FPlotTitleFlags[d] && !diagram_->FPlotTitles[d].isEmpty()) return diagram_->FPlotTitles[d];
  return AutomaticTitle();
}

// ---- Lines --------------------------------------------------------------------------------

double TTripPlotModel::linkDesignSpeed(size_t position) const {
  // The last position has no link after it.
  if (position + 1 >= positions_.size()) return 0;
  IntersectionLink* from = positions_[position].Node;
  const IntersectionTimingRecord* timing = currentTiming(from);
  if (!timing) return 0;
  // The approach is chosen from the neighbouring nodes: entry 1 when the next position is the
  // node's Previous, that is when travelling against the list, otherwise entry 0.
  const double mph = timing->Approaches[positions_[position + 1].Node == from->Previous ? 1 : 0].DesignSpeed;
  // Speeds up to 0.1 count as not set, and callers test for values above 0.
  return mph <= 0.1 ? 0.0 : mph;
}

void TTripPlotModel::fillReadingCaches(TPlotSeries& s, const std::vector<float>& linkSpeeds) const {
  const size_t n = s.Points.size();
  {
    // Made each time: the timing and the positions may have changed. The link of a reading follows from the run's own crossings: the one
    // from the last intersection it crossed to the next position (before
    // the first crossing: the first link; past the last: none).
    s.DesignSpeeds.assign(n, 0.0f);
    std::vector<std::pair<double, size_t>> crossed;  // own distance, position
    for (size_t k = 0; k < s.Crossings.size() && k < positions_.size(); ++k)
      if (k == 0 || s.Crossings[k].Distance > 0) crossed.push_back({s.Crossings[k].Distance, k});
    // Like the readings, the crossings are passed through once, forward, on the run's own
    // distances; normalised ones would not fit these limits.
    size_t c = 0;
    for (size_t j = 0; j < n; ++j) {
      const double d = s.Points[j].OwnDistance;
      while (c + 1 < crossed.size() && d >= crossed[c + 1].first) ++c;
      // Readings past the last crossed intersection keep 0. A run with no crossing but the first
      // is an exception: all its readings take the speed of the first link.
      if (crossed.empty() || (c + 1 == crossed.size() && d > crossed[c].first && crossed.size() > 1)) continue;
      s.DesignSpeeds[j] = linkSpeeds[crossed[c].second];
    }
  }
  // The places depend on the log alone, so they are kept until the number of readings differs.
  // Whoever removes a reading has to remove the entry with the same index here too.
  if (s.EarthPositions.size() != n && s.TripLog) {
    const TTripLog& log = *s.TripLog;
    std::vector<TECEF>& xyz = s.EarthPositions;
    xyz.clear();
    xyz.reserve(n);
    for (const TPlotSeriesPoint& p : s.Points) {
      if (p.PointIndex < 0 || size_t(p.PointIndex) >= log.Points.size()) {
        xyz.clear();  // the log changed under the series: no places
        return;
      }
      double lat = 0, lon = 0;
      log.GetPointLatLong(p.PointIndex, lat, false, lon);
      // The altitudes of the points are relative to the one in the log's header, so both are added
      // before the conversion.
      xyz.push_back(GeodeticToECEF(lat, lon, log.Header.RefAltitude + log.Points[size_t(p.PointIndex)].Altitude));
    }
    // The first entry is the crossing of the first intersection, given with
    // the reading before it: its place lies on the way to the next reading,
    // as far back from it as the next reading's distance says.
    if (n >= 2 && s.Points[0].OwnDistance == 0 && s.Points[1].OwnDistance > 0) {
      const TECEF a = xyz[0], b = xyz[1];
      const double chordFeet = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                                         (b[2] - a[2]) * (b[2] - a[2])) / MetresPerFoot;
      // With 100 feet between the two places and the next reading 30 feet along, f is 0.7 and the
      // place moves 70 percent of the way. A distance longer than the chord would put it before
      // the earlier reading, so then it stays where it is.
      if (chordFeet > 0 && s.Points[1].OwnDistance <= chordFeet) {
        const double f = 1 - s.Points[1].OwnDistance / chordFeet;
        for (size_t x = 0; x < 3; ++x) xyz[0][x] = a[x] + f * (b[x] - a[x]);
      }
    }
  }
}

// Relies on the diagram colours for the trip types following DCTripNeither in the same order as
// the types.
uint32_t TTripPlotModel::typeColor(int type) const { return DiagramColors[size_t(DCTripNeither + type)]; }

// Has to give the same coordinates as the loops in addRunLine, because SetPlotType uses it to
// convert lines made there.
QPointF TTripPlotModel::runPoint(const TPlotSeriesPoint& p) const {
  return {p.Distance * DistanceFactor(), timeVsDistance_ ? double(p.Time) : p.Speed * SpeedFactor()};
}

// Makes one line point per reading, with equal indices. FindNearestPlotPoint, HighlightSquares and
// the removal methods depend on that match.
void TTripPlotModel::addRunLine(int series) {
  const TPlotSeries& s = series_[size_t(series)];
  const double df = DistanceFactor(), sf = SpeedFactor();
  TPlotLine line;
  line.Kind = TPlotLineKind::Run;
  line.Series = series;
  line.Caption = PlotSeriesCaption(series);
  line.Color = PlotRunColor(series);
  line.Pen = PlotRunPen(series);
  line.InLegend = flag(TPLegendRuns) && int(series_.size()) <= LayoutPrefs.MaxRunsInLegend;
  line.Points.reserve(s.Points.size());
  if (timeVsDistance_)
    for (const TPlotSeriesPoint& p : s.Points) line.Points.emplace_back(p.Distance * df, double(p.Time));
  else
    for (const TPlotSeriesPoint& p : s.Points) line.Points.emplace_back(p.Distance * df, p.Speed * sf);
  lines_.push_back(std::move(line));
}

void TTripPlotModel::rebuildLines() {
  lines_.clear();
  // Stays 0 when only averages are drawn, so the hit test and the highlighting find no run lines.
  runLines_ = 0;
  if (!onlyAverages_) {
    for (size_t i = 0; i < series_.size(); ++i) addRunLine(int(i));
    runLines_ = int(series_.size());
  }
  rebuildAverageLines();
}

void TTripPlotModel::rebuildAverageLines() {
  // Cuts off everything behind the run lines, which leaves those untouched while averages and
  // design speed are made again.
  lines_.resize(size_t(runLines_));
  // The old indices pointed into the part just cut off; addAverageInstantaneousLines sets them
  // again for the lines it makes.
  for (auto& a : averages_) a.Line = -1;
  addAverageInstantaneousLines();
  addAverageLinkLines();
  AddDesignSpeedSeries();
  ++generation_;
}

// Run lines stand at the index of their series, so the answer is the series itself, or -1 when the
// runs are not drawn.
int TTripPlotModel::LineOfSeries(int series) const {
  return series >= 0 && series < runLines_ ? series : -1;
}

void TTripPlotModel::addAverageInstantaneousLines() {
  // The average of a single run would only repeat that run.
  if (!includes_.AverageInstantaneous || series_.size() < 2) return;
  int types = 0;
  // With one type present the caption needs no type name; from two types on it is added to tell
  // the lines apart.
  for (const auto& a : averages_) types += a.RunCount > 0 ? 1 : 0;
  const double df = DistanceFactor(), sf = SpeedFactor();
  for (int t = 0; t < PlotTypeCount; ++t) {
    if (averages_[size_t(t)].RunCount == 0) continue;
    TPlotLine line;
    line.Kind = TPlotLineKind::AverageInstantaneous;
    line.Type = t;
    line.Caption = QStringLiteral("Average Instantaneous") + AxisQuantityName() +
                   (types > 1 ? QLatin1Char(' ') + TypeName(t) : QString());
    line.Color = typeColor(t);
    line.PenWidth = 2;
    for (const TPlotAverageSample& s : samples_)
      if (s.HasType(t))
        line.Points.push_back({s.Distance * df, timeVsDistance_ ? double(s.Time[size_t(t)]) : s.Speed[size_t(t)] * sf});
    // Without points the type gets no line and its index stays -1, which also keeps it out of
    // BuildPlotTable.
    if (line.Points.empty()) continue;
    averages_[size_t(t)].Line = int(lines_.size());
    lines_.push_back(std::move(line));
  }
}

// Works on the crossings instead of the samples: for each link, the mean over the runs of one type
// that crossed both of its ends. That gives a straight piece per link.
void TTripPlotModel::addAverageLinkLines() {
  if (!includes_.AverageLink || series_.empty()) return;
  const double df = DistanceFactor(), sf = SpeedFactor();
  std::vector<TPlotLine> made;
  for (int t = 0; t < PlotTypeCount; ++t) {
    TPlotLine line;
    line.Kind = TPlotLineKind::AverageLink;
    line.Type = t;
    line.Color = typeColor(t);
    line.Pen = TPlotPenStyle::Dash;
    line.PenWidth = 2;
    double previous = 0;
    for (size_t i = 0; i + 1 < positions_.size(); ++i) {
      double sum = 0;
      int count = 0;
      for (const TPlotSeries& s : series_) {
        if (typeIndex(s.TripLog) != t || i + 1 >= s.Crossings.size()) continue;
        const TPlotSeriesCrossing& a = s.Crossings[i];
        const TPlotSeriesCrossing& b = s.Crossings[i + 1];
        // The first position may have distance 0, elsewhere 0 means not crossed. The far end must
        // lie beyond the near one, or there would be no length to divide by the time.
        if (!(i == 0 || a.Distance > 0) || !(b.Distance > a.Distance)) continue;
        const double dt = double(b.Time) - a.Time;
        if (!(dt > 0)) continue;  // a link crossed in no time says nothing
        // On a time plot the mean covers the moments of crossing the far end. On a speed plot it
        // covers distance over time: 880 feet in 20 seconds are 44 feet per second, or 30 miles
        // per hour.
        if (timeVsDistance_)
          sum += b.Time * SecondsPerDay;
        else
          sum += (double(b.Distance) - a.Distance) / (dt * SecondsPerDay) / FeetPerSecondPerMph * sf;
        ++count;
      }
      // A link that no run of this type crossed gets no piece, and previous keeps the time of the
      // last link that had one.
      if (count == 0) continue;
      const double value = sum / count;
      const double x0 = positions_[i].Distance * df, x1 = positions_[i + 1].Distance * df;
      // Time rises along the link from the end of the previous piece, while a link's speed is
      // constant and gives a level step from x0 to x1.
      if (timeVsDistance_) {
        line.Points.push_back({x0, previous});
        line.Points.push_back({x1, value});
        previous = value;
      } else {
        line.Points.push_back({x0, value});
        line.Points.push_back({x1, value});
      }
    }
    if (!line.Points.empty()) made.push_back(std::move(line));
  }
  // The captions wait until all types are done, because the type name is added just when more than
  // one line came out.
  for (TPlotLine& line : made) {
    line.Caption = QStringLiteral("Average Link") + AxisQuantityName() +
                   (made.size() > 1 ? QLatin1Char(' ') + TypeName(line.Type) : QString());
    lines_.push_back(std::move(line));
  }
}

void TTripPlotModel::AddDesignSpeedSeries() {
  if (!includes_.DesignSpeed) return;
  const double df = DistanceFactor(), sf = SpeedFactor();
  TPlotLine line;
  line.Kind = TPlotLineKind::DesignSpeed;
  line.Color = clBlack;
  line.Caption = QStringLiteral("Diagram Design") + AxisQuantityName();
  // Time of travel so far at design speed, carried from link to link.
  double t = 0;
  for (size_t i = 0; i + 1 < positions_.size(); ++i) {
    // Links with an end that no run crossed are left out, as such a position has no measured
    // distance.
    if (positions_[i].RunCount <= 0 || positions_[i + 1].RunCount <= 0) continue;
    const IntersectionTimingRecord* timing = currentTiming(positions_[i].Node);
    const double ds = timing ? double(timing->Approaches[size_t(PlotDirection())].DesignSpeed) : 0.0;
    const double x0 = positions_[i].Distance * df, x1 = positions_[i + 1].Distance * df;
    if (timeVsDistance_) {
      line.Points.push_back({x0, t});
      // Feet divided by feet per second: 2200 feet at 30 miles per hour take 50 seconds. Without a
      // design speed the time stands still over the link, which also avoids a division by zero.
      if (ds > 0) t += (double(positions_[i + 1].Distance) - positions_[i].Distance) / (ds * 1.466667);
      line.Points.push_back({x1, t});
    } else {
      line.Points.push_back({x0, ds * sf});
      line.Points.push_back({x1, ds * sf});
    }
  }
  lines_.push_back(std::move(line));
}

void TTripPlotModel::RebuildDesignSpeedSeries() {
  // The samples carry the design speed too (the exports read it).
  ComputeInstantaneousAverage();
  rebuildAverageLines();
}

void TTripPlotModel::SetPlotType(bool timeVsDistance) {
  if (timeVsDistance == timeVsDistance_) return;
  timeVsDistance_ = timeVsDistance;
  // The run lines are converted in place, so their captions, colours and pens stay; the axis
  // change affects just the vertical value. The averages are made anew because their captions name
  // the quantity.
  for (int i = 0; i < runLines_; ++i) {
    TPlotLine& line = lines_[size_t(i)];
    const TPlotSeries& s = series_[size_t(line.Series)];
    for (size_t j = 0; j < line.Points.size() && j < s.Points.size(); ++j) line.Points[j] = runPoint(s.Points[j]);
  }
  rebuildAverageLines();
}

// ---- Pages --------------------------------------------------------------------------------

TPlotPageRange TTripPlotModel::GetPlotPageRange(const TPlotAxisState& axis) const {
  TPlotPageRange r;
  const double span = axis.Maximum - axis.Minimum;
  const double inc = axis.Increment;
  // The page width is a whole number of axis increments, and the added half increment leans it
  // upwards: a span of 4300 with increments of 1000 gives 4.8, rounded to 5, so pages of 5000.
  r.Width = inc > 0 ? inc * RoundF((span + inc / 2) / inc) : 0.0;
  // The last position with a distance decides how far the pages reach; intersections at the end
  // that no run crossed do not add pages.
  for (const TPlotIntersectionPosition& p : positions_)
    if (p.Distance != 0) r.LastPosition = p.Distance * DistanceFactor();
  if (!(r.Width > 0)) {
    r.PageCount = 1;
    r.CurrentPage = 0;
    return r;
  }
  // Half a page is added before rounding, so that the last intersection is covered: 12000 on pages
  // of 5000 gives 14500 / 5000 = 2.9, hence 3 pages.
  r.PageCount = std::max(1, Round<int>((r.LastPosition + r.Width / 2) / r.Width));
  // A quarter of the visible span is added, so a view just short of a page's start already counts
  // as that page. With a span of 4300 and pages of 5000, a minimum of 4000 gives 5075 / 5000 and
  // thus page 1.
  r.CurrentPage = std::clamp(Trunc<int>((axis.Minimum + span / 4) / r.Width), 0, r.PageCount - 1);
  return r;
}

TPlotAxisState TTripPlotModel::ShowPlotPage(const TPlotAxisState& axis, int page) const {
  const TPlotPageRange r = GetPlotPageRange(axis);
  if (!(r.Width > 0)) return axis;
  const double span = axis.Maximum - axis.Minimum;
  TPlotAxisState shown = axis;
  // Pages begin at multiples of the page width, but the visible span is kept, so the zoom does not
  // change. The page number is used as given; ScrollPlotPage checks its range beforehand.
  shown.Minimum = page * r.Width;
  shown.Maximum = shown.Minimum + span;
  return shown;
}

TPlotAxisState TTripPlotModel::ScrollPlotPage(const TPlotAxisState& axis, int step) const {
  const TPlotPageRange r = GetPlotPageRange(axis);
  // Just the sign of step counts: one call moves by at most one page, and at either end the axis
  // comes back unchanged.
  const int page = r.CurrentPage + (step > 0 ? 1 : step < 0 ? -1 : 0);
  if (page < 0 || page >= r.PageCount || page == r.CurrentPage) return axis;
  return ShowPlotPage(axis, page);
}

// ---- Mouse ----------------------------------------------------------------------------------

QString TTripPlotModel::StatusText(double x, double y) const {
  return QString::asprintf("%s: %10.*f,   %s:%10.1f  ", qPrintable(BottomAxisTitle()), precision_, x,
                           qPrintable(LeftAxisTitle()), y);
}

bool TTripPlotModel::FindNearestPlotPoint(QPointF mouse, const std::function<QPointF(QPointF)>& toScreen,
                                          double tolerance, int& series, int& point) const {
  series = point = -1;
  const double tol2 = tolerance * tolerance;
  // Goes from the last run to the first, so where several lines lie within the tolerance the later
  // series wins.
  for (int l = runLines_ - 1; l >= 0; --l) {
    const TPlotLine& line = lines_[size_t(l)];
    const size_t n = line.Points.size();
    if (n == 0) continue;
    std::vector<QPointF> screen(n);
    // Distances are measured on the screen, because the two axes have different units and scales.
    for (size_t j = 0; j < n; ++j) screen[j] = toScreen(line.Points[j]);
    int hit = -1;
    for (size_t j = 0; j < n && hit < 0; ++j) {
      // Tests the segment from each point to the next, so a click between two distant readings
      // hits as well; the last point has no segment and is tested alone.
      const double d2 = j + 1 < n ? segmentDistance2(mouse, screen[j], screen[j + 1]) : distance2(mouse, screen[j]);
      if (d2 <= tol2) hit = int(j);
    }
    if (hit < 0) continue;
    int best = hit;
    // A hit on a segment does not say which end is nearer, so the neighbours are compared too. A
    // click near the far end of segment 4 selects point 5.
    for (int j : {hit - 1, hit + 1})
      if (j >= 0 && size_t(j) < n && distance2(mouse, screen[size_t(j)]) < distance2(mouse, screen[size_t(best)])) best = j;
    series = line.Series;
    point = best;
    return true;
  }
  return false;
}

// Changes the shared trip log collection, not the model. The selected point is the reading's index
// within its log, which differs from its index in the series.
bool TTripPlotModel::SelectPlotPoint(int series, int point) const {
  TTripLogCollection& logs = TripLogs();
  if (series < 0 || size_t(series) >= series_.size()) return false;
  const TPlotSeries& s = series_[size_t(series)];
  const int index = logs.IndexOfTripLog(s.TripLog);
  if (index < 0 || point < 0 || size_t(point) >= s.Points.size()) return false;
  logs.SelectedLog = index;
  logs.SelectedPoint = s.Points[size_t(point)].PointIndex;
  logs.PointSelected = true;
  return true;
}

bool TTripPlotModel::SelectNearestPlotPoint(QPointF mouse, const std::function<QPointF(QPointF)>& toScreen,
                                            double tolerance) {
  int series = -1, point = -1;
  if (FindNearestPlotPoint(mouse, toScreen, tolerance, series, point) && SelectPlotPoint(series, point)) return true;
  // A click that hits nothing clears an earlier selection.
  TripLogs().PointSelected = false;
  return false;
}

void TTripPlotModel::RemoveSeriesPoint(int series, int point) {
  if (series < 0 || size_t(series) >= series_.size()) return;
  TPlotSeries& s = series_[size_t(series)];
  if (point < 0 || size_t(point) >= s.Points.size()) return;
  // Readings, design speeds, places and line points are parallel lists, so the same index goes
  // from each of them. The size tests allow for caches that were not filled.
  s.Points.erase(s.Points.begin() + point);
  if (point < int(s.DesignSpeeds.size())) s.DesignSpeeds.erase(s.DesignSpeeds.begin() + point);
  if (point < int(s.EarthPositions.size())) s.EarthPositions.erase(s.EarthPositions.begin() + point);
  const int l = LineOfSeries(series);
  if (l >= 0 && size_t(point) < lines_[size_t(l)].Points.size())
    lines_[size_t(l)].Points.erase(lines_[size_t(l)].Points.begin() + point);
  // The crossings are unchanged, so positions and normalised distances still hold and only the
  // averages and their lines need to be made again.
  ComputeInstantaneousAverage();
  rebuildAverageLines();
}

bool TTripPlotModel::RemoveTripLogPoint(const TTripLog* log, int pointIndex) {
  bool removed = false;
  for (size_t i = 0; i < series_.size(); ++i) {
    TPlotSeries& s = series_[i];
    if (s.TripLog != log) continue;
    // Runs backwards, so that erasing an entry does not shift those still to be looked at.
    for (size_t j = s.Points.size(); j-- > 0;) {
      if (s.Points[j].PointIndex != pointIndex) continue;
      s.Points.erase(s.Points.begin() + ptrdiff_t(j));
      if (j < s.DesignSpeeds.size()) s.DesignSpeeds.erase(s.DesignSpeeds.begin() + ptrdiff_t(j));
      if (j < s.EarthPositions.size()) s.EarthPositions.erase(s.EarthPositions.begin() + ptrdiff_t(j));
      const int l = LineOfSeries(int(i));
      if (l >= 0 && j < lines_[size_t(l)].Points.size())
        lines_[size_t(l)].Points.erase(lines_[size_t(l)].Points.begin() + ptrdiff_t(j));
      removed = true;
    }
  }
  // The averages are computed once after all series, not after each removed reading.
  if (removed) {
    ComputeInstantaneousAverage();
    rebuildAverageLines();
  }
  return removed;
}

// ---- Geometry ----------------------------------------------------------------------------------

std::vector<TPlotIntersectionMark> TTripPlotModel::IntersectionMarks(const QRectF& area,
                                                                     const std::function<double(double)>& xToScreen,
                                                                     int nameLines) const {
  std::vector<TPlotIntersectionMark> marks;
  const int n = std::max(1, nameLines);
  for (size_t i = 0; i < positions_.size(); ++i) {
    const TPlotIntersectionPosition& p = positions_[i];
    // Intersections that no run crossed have no distance and would otherwise all be marked at the
    // start of the plot.
    if (p.RunCount <= 0 || !p.Node) continue;
    const double x = xToScreen(p.Distance * DistanceFactor());
    if (x < area.left() || x > area.right()) continue;
    TPlotIntersectionMark mark;
    mark.Position = int(i);
    mark.X = x;
    // The row follows from the position in the section, not from the number of marks drawn, so a
    // name keeps its row while the plot is scrolled. With three rows, positions 0 to 4 use rows 0,
    // 1, 2, 0 and 1.
    mark.Row = int(i) % n;
    mark.Name = IntersectionDisplayName(p.Node->Parameters());
    marks.push_back(std::move(mark));
  }
  return marks;
}

std::vector<TPlotIntersectionMark> TTripPlotModel::IntersectionMarks(const QRectF& area,
                                                                     const std::function<double(double)>& xToScreen,
                                                                     int nameLines, double namesTop,
                                                                     double lineHeight) const {
  std::vector<TPlotIntersectionMark> marks = IntersectionMarks(area, xToScreen, nameLines);
  for (TPlotIntersectionMark& m : marks) {
    // Each row lies one line height further down, and the leader joins the bottom of the plot area
    // with the top of its name. The name box gets no width, as the text is not measured here.
    const double top = namesTop + m.Row * lineHeight;
    m.Line = QLineF(m.X, area.top(), m.X, area.bottom());
    m.Leader = QLineF(m.X, area.bottom(), m.X, top);
    m.NameBox = QRectF(m.X, top, 0, lineHeight);
  }
  return marks;
}

std::vector<TPlotHighlightSquare> TTripPlotModel::HighlightSquares(const std::function<QPointF(QPointF)>& toScreen) const {
  std::vector<TPlotHighlightSquare> squares;
  for (int l = 0; l < runLines_; ++l) {
    const TPlotLine& line = lines_[size_t(l)];
    const TPlotSeries& s = series_[size_t(line.Series)];
    if (!s.TripLog || s.TripLog->HighlightedPoints.empty()) continue;
    // A set makes the lookup cheap, since each reading of the run is tested against it.
    const std::unordered_set<int> marked(s.TripLog->HighlightedPoints.begin(), s.TripLog->HighlightedPoints.end());
    for (size_t j = 0; j < s.Points.size() && j < line.Points.size(); ++j)
      if (marked.count(s.Points[j].PointIndex)) {
        const QPointF c = toScreen(line.Points[j]);
        // Five pixels wide from two before the centre, so the point lies in the middle of the
        // square.
        squares.push_back({QRectF(c.x() - 2, c.y() - 2, 5, 5), line.Color});
      }
  }
  return squares;
}

// ---- Notices ----------------------------------------------------------------------------------

void TTripPlotModel::Recompute() { recomputeAfterChange(); }

// The steps after collecting the runs, in the order of Build: positions from the crossings,
// distances from the positions, averages from the distances, lines from all of them.
void TTripPlotModel::recomputeAfterChange() {
  setShowRunNumbers();
  ComputeIntersectionPositions();
  NormalizeSeriesDistances();
  ComputeInstantaneousAverage();
  rebuildLines();
}

bool TTripPlotModel::RefreshPlotIntersectionMarks(IntersectionLink* node) {
  const int k = positionIndexOf(node);
  if (k < 0) return false;
  // The entries go and the positions are computed again from the runs'
  // crossings, which keeps the others where they were and counts the runs
  // of each again (also when the first intersection went).
  positions_.erase(positions_.begin() + k);
  for (TPlotSeries& s : series_)
    if (size_t(k) < s.Crossings.size()) s.Crossings.erase(s.Crossings.begin() + k);
  recomputeAfterChange();
  return true;
}

void TTripPlotModel::RefreshTripLog(TTripLog* log) {
  if (!ContainsTripLog(log)) return;
  // After the first intersection left, the runs made again count from the
  // new first one: every log's runs are made again so that all agree.
  IntersectionLink* start = PlotDirection() == 1 ? diagram_->FAnalysisLast : diagram_->FAnalysisFirst;
  if (positions_.empty() || origin_ != start) {
    // With the series gone, a plot whose direction was left open can again take it from the first
    // run delivered.
    series_.clear();
    computeSectionNodes();
    for (TTripLog* each : logs_) {
      // Has to come before isUsable, which asks whether the log lies along the diagram's artery.
      each->AssignToDiagram(*diagram_);
      if (isUsable(each)) fillFromLog(each);
    }
    recomputeAfterChange();
    return;
  }
  // Runs the log no longer makes are dropped: their readings may lie past
  // the log's end now.
  std::vector<char> made(series_.size(), 0);
  // FindOrAddSeries reuses the series it finds; track which were made.
  filling_ = log;
  // Passes the calls on to the model and notes which series the log delivered this time, so that
  // the remaining ones of this log can be dropped below.
  struct Tracker : TTripPlotSeriesSink {
    TTripPlotModel& m;
    std::vector<char>& made;
    Tracker(TTripPlotModel& model, std::vector<char>& flags) : m(model), made(flags) {}
    bool AcceptDirection(int d) override { return m.AcceptDirection(d); }
    int FindOrAddSeries(int run, double start) override {
      const int i = m.FindOrAddSeries(run, start);
      // A run that did not exist before is appended by the model, so the flags have to grow with
      // it.
      if (size_t(i) >= made.size()) made.resize(size_t(i) + 1, 0);
      made[size_t(i)] = 1;
      return i;
    }
    void SetSeriesCrossing(int s, IntersectionLink* n, double sec, double ft) override { m.SetSeriesCrossing(s, n, sec, ft); }
    void AddSeriesPoint(int s, int p, double sec, double ft, double mph) override { m.AddSeriesPoint(s, p, sec, ft, mph); }
  } tracker(*this, made);
  // A changed log leaves the diagram's lists until it is assigned again.
  log->AssignToDiagram(*diagram_);
  if (isUsable(log)) log->FillPlotSeries(*diagram_, tracker);
  filling_ = nullptr;
  made.resize(series_.size(), 0);
  std::vector<TPlotSeries> kept;
  kept.reserve(series_.size());
  // Runs of other logs are kept in any case, those of this log only when they were just made. The
  // order is preserved, as colours and pens depend on it.
  for (size_t i = 0; i < series_.size(); ++i)
    if (series_[i].TripLog != log || made[i]) kept.push_back(std::move(series_[i]));
  series_ = std::move(kept);
  recomputeAfterChange();
}

bool TTripPlotModel::DropMissingTripLogs() {
  const TTripLogCollection& collection = TripLogs();
  auto missing = [&](const TTripLog* log) { return collection.IndexOfTripLog(log) < 0; };
  const size_t runs = series_.size(), logs = logs_.size();
  // Must happen first: the loop below reads through the log pointers, and a log that has left the
  // collection may no longer exist.
  series_.erase(std::remove_if(series_.begin(), series_.end(), [&](const TPlotSeries& s) { return missing(s.TripLog); }),
                series_.end());
  logs_.erase(std::remove_if(logs_.begin(), logs_.end(), missing), logs_.end());
  // Logs whose readings were cut under their series.
  std::vector<TTripLog*> stale;
  for (const TPlotSeries& s : series_) {
    if (!s.TripLog || std::find(stale.begin(), stale.end(), s.TripLog) != stale.end()) continue;
    const size_t n = s.TripLog->Points.size();
    // A reading index at or past the log's end shows that points were cut from the log after the
    // run was made.
    if (std::any_of(s.Points.begin(), s.Points.end(), [n](const TPlotSeriesPoint& p) { return size_t(p.PointIndex) >= n; }))
      stale.push_back(s.TripLog);
  }
  // Done after the search, because RefreshTripLog replaces series_ and would break the loop over
  // it.
  for (TTripLog* log : stale) RefreshTripLog(log);
  // When nothing was dropped, each refresh has already recomputed the plot, and the result just
  // reports whether there was one.
  if (series_.size() == runs && logs_.size() == logs) return !stale.empty();
  logCount_ = 0;
  const TTripLog* previous = nullptr;
  for (const TPlotSeries& s : series_)
    if (s.TripLog != previous) {
      previous = s.TripLog;
      ++logCount_;
    }
  recomputeAfterChange();
  return true;
}

// ---- Table ----------------------------------------------------------------------------------

QStringList TTripPlotModel::BuildPlotTable() const {
  // Tab-separated text in three parts: the runs with their readings, the averages per type, and
  // the distance of each intersection. An empty line closes each block of readings.
  QStringList table;
  const double df = DistanceFactor(), sf = SpeedFactor();
  const QString header = QStringLiteral("\"Time (seconds)\"\t\"Distance (%1)\"\t\"Speed (%2)\"")
                             .arg(DistanceUnitName(LongDistanceNames, distanceUnit_), SpeedUnitLongName(speedUnit_));
  const TTripLog* previous = nullptr;
  for (size_t i = 0; i < series_.size(); ++i) {
    const TPlotSeries& s = series_[i];
    // The log's own line is written once, before the first of its successive runs.
    if (s.TripLog != previous && s.TripLog) {
      table << QStringLiteral("Trip Log \"%1\"").arg(s.TripLog->DisplayName()) +
                   QStringLiteral(" started %1").arg(s.TripLog->StartTimeText(true));
    }
    previous = s.TripLog;
    table << QLatin1Char('"') + PlotSeriesCaption(int(i)) + QLatin1Char('"');
    table << header;
    for (const TPlotSeriesPoint& p : s.Points)
      table << QString::asprintf("%.1f\t%.*f\t%.1f", double(p.Time), precision_, p.Distance * df, p.Speed * sf);
    table << QString();
  }
  for (int t = 0; t < PlotTypeCount; ++t) {
    // No line means that this average was not asked for or has no samples, so the table shows the
    // same averages as the plot.
    if (averages_[size_t(t)].Line < 0) continue;
    table << QStringLiteral("\"Instantaneous Average over %1-type Trip Logs\"").arg(TypeName(t));
    table << QStringLiteral("\"Instantaneous Average %1\"").arg(TypeName(t));
    table << header;
    for (const TPlotAverageSample& s : samples_)
      if (s.HasType(t))
        table << QString::asprintf("%.1f\t%.*f\t%.1f", double(s.Time[size_t(t)]), precision_, s.Distance * df,
                                   s.Speed[size_t(t)] * sf);
    table << QString();
  }
  for (const TPlotIntersectionPosition& p : positions_)
    table << QString::asprintf("%.*f\t%s to cross\t", precision_, p.Distance * df,
                               qPrintable(DistanceUnitName(LongDistanceNames, distanceUnit_))) +
                 QLatin1Char('"') + (p.Node ? IntersectionDisplayName(p.Node->Parameters()) : QString()) + QLatin1Char('"');
  return table;
}

}  // namespace wl
