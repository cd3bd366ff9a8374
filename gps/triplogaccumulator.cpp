/*
 * Gathers the statistics of travel-time runs per quantity, direction and run type, and answers
 * means, deviations, medians and Before/After differences from them. A run is registered first,
 * which sets its direction and type and raises the count that the later value updates divide by.
 * Its values then come in one per quantity, user columns last because they are evaluated from the
 * others. The values of the run in progress, the flag that admits it and the paired accumulator
 * live in a state shared between accumulators. Queries read the direction and type selected last.
 */
#include "gps/triplogaccumulator.h"

#include "gps/ttanddsettings.h"
#include "model/tables.h"
#include "model/units.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace wl {

namespace {
// Same numbers as TTBefore and TTAfter; they index the type dimension of the statistics.
constexpr int TypeBefore = 1;
constexpr int TypeAfter = 2;
}  // namespace

TTripLogAccumulator::TTripLogAccumulator(TTandDReportState& shared, bool medians) : shared_(shared) {
  const int count =
      TTandDQuantityCount + (shared.UserColumns ? shared.UserColumns->CountColumns(true) : 0);
  stats_.assign(size_t(count), PerDirectionType{});
  // An empty medians_ later means that medians were not asked for, so no single values are kept.
  if (medians) medians_.resize(size_t(count));
  // Only ever grown: another accumulator on the same shared state may need more slots.
  if (shared_.CurrentRunValues.size() < size_t(count)) shared_.CurrentRunValues.resize(size_t(count), 0.0);
}

TTripLogAccumulator::~TTripLogAccumulator() {
  // Statistic follows this pointer when combining, so it must not outlive the accumulator.
  if (shared_.Paired == this) shared_.Paired = nullptr;
}

void TTripLogAccumulator::RegisterRun(bool enteredAtStart, const TDiagramForm* diagram, double start, bool verified,
                                      int type, int direction) {
  // The flag is shared, so it also governs values added through other accumulators of this state.
  // Type 3 (TTAtypical) fails the range test and keeps such a run out of the statistics.
  shared_.Accumulate = enteredAtStart && type >= 0 && type <= 2 && (direction == 0 || direction == 1);
  diagram_ = diagram;
  // An out-of-range direction or type leaves the last usable one in place, so the array indices
  // stay in range even for a run that is not counted.
  if (direction == 0 || direction == 1) direction_ = direction;
  if (type >= 0 && type <= 2) type_ = type;
  if (!shared_.Accumulate) return;
  RunRecord& r = runs_[direction][type];
  const double timeOfDay = start - std::floor(start);
  if (r.N == 0) {
    r.EarliestStart = r.LatestStart = start;
    r.EarliestTimeOfDay = r.LatestTimeOfDay = timeOfDay;
  } else {
    r.EarliestStart = std::min(r.EarliestStart, start);
    r.LatestStart = std::max(r.LatestStart, start);
    r.EarliestTimeOfDay = std::min(r.EarliestTimeOfDay, timeOfDay);
    r.LatestTimeOfDay = std::max(r.LatestTimeOfDay, timeOfDay);
  }
  ++r.N;
  if (!verified) ++r.Unverifiable;
  // Day 0 of the date-time scale (30 December 1899) was a Saturday.
  const long long day = static_cast<long long>(std::floor(start));
  // Index 0 is Sunday: day 0 gives 6 (Saturday), day 1 gives 0. The second modulo keeps days
  // before day 0 from giving a negative index.
  const int sundayFirst = int(((day + 6) % 7 + 7) % 7);
  r.DaysOfWeek[sundayFirst] = true;
}

void TTripLogAccumulator::accumulate(int q, double x, const Moments* preset) {
  if (!shared_.Accumulate || q < 0 || size_t(q) >= stats_.size()) return;
  Moments& m = stats_[size_t(q)][direction_][type_];
  // The count already includes the current run, so each quantity must be added exactly once per
  // registered run.
  const double count = n(direction_, type_);
  if (preset) {
    m = *preset;
  } else if (count >= 1) {
    // Running mean and sum of squared deviations, without storing the values. For 10 then 14, the
    // second step has delta 4, M2 becomes 16 * 1 / 2 = 8 and the mean 12.
    const double delta = x - m.Mean;
    m.M2 += delta * delta * (count - 1) / count;
    m.Mean += delta / count;
  }
  if (!medians_.empty()) medians_[size_t(q)][direction_][type_].push_back(float(x));
}

void TTripLogAccumulator::AddValue(int q, const TReportExpression* expression, const TVariableList* averages,
                                   double x) {
  if (q < 0 || size_t(q) >= stats_.size()) return;
  std::vector<double>& current = shared_.CurrentRunValues;
  if (current.size() < stats_.size()) current.resize(stats_.size(), 0.0);
  // Stored even when the run is not counted, so its own row can still show the value.
  current[size_t(q)] = x;
  const bool atAverages = expression && expression->SummaryType == 1 && expression->Compiled && averages;
  double h = 0;
  if (atAverages) {
    h = expression->Compiled->Evaluate(*averages);
    if (shared_.Accumulate) {
      // The result at the running averages; its variance follows the change
      // of that result as each run comes in.
      Moments m = stats_[size_t(q)][direction_][type_];
      const double count = n(direction_, type_);
      // A mean moves by delta / count, so this is the usual M2 step written in terms of the move.
      // With count 2 and a move from 10 to 12 it adds 4 * 2 * 1 = 8, as the plain update would.
      m.M2 += (h - m.Mean) * (h - m.Mean) * count * (count - 1);
      m.Mean = h;
      // The median list still receives the run's own x, not the result at the averages.
      accumulate(q, x, &m);
    }
  } else {
    accumulate(q, x, nullptr);
  }
  // A quantity with a cumulative companion keeps it in the next slot, q + 1.
  const bool companion = (q < TTandDQuantityCount && TTandDHasCumulative(q)) ||
                         (expression && expression->AccumulationType == 2);
  if (!companion || size_t(q) + 1 >= stats_.size()) return;
  double c;
  if (q == 25) {
    // Cumulative speed: CTL / CTT, not a sum.
    const double distanceFactor = DistanceUnitFactor(DistanceUnit());
    // Slots 1 and 3 are read here, so they must be brought up to date before quantity 25 is added.
    // 5280 ft in 120 s gives 30 mph before the unit factor; without a positive time the previous
    // cumulative speed stays.
    const double ctlFeet = distanceFactor != 0 ? current[3] / distanceFactor : 0.0;
    c = current[1] > 0 ? 0.6818182 * ctlFeet / current[1] * SpeedUnitFactor(SpeedUnit()) : current[26];
  } else {
    c = current[size_t(q) + 1] + x;
  }
  // Must be taken before the slot is overwritten, since it builds on the previous cumulative
  // value.
  const double v = atAverages ? current[size_t(q) + 1] + h : c;
  current[size_t(q) + 1] = c;
  if (!shared_.Accumulate) return;
  Moments& m = stats_[size_t(q) + 1][direction_][type_];
  const double count = n(direction_, type_);
  if (count >= 1) {
    const double delta = v - m.Mean;
    m.M2 += delta * delta * (count - 1) / count;
    m.Mean += delta / count;
  }
  // The median takes the run's cumulative value c, while the mean above takes v, which differs for
  // results at averages.
  if (!medians_.empty()) medians_[size_t(q) + 1][direction_][type_].push_back(float(c));
}

void TTripLogAccumulator::AddExpressionValues() {
  const TReportExpressionCollection* columns = shared_.UserColumns;
  if (!columns) return;
  TDoubleArrayVariableList currentList(shared_.CurrentRunValues);
  std::vector<double> means(stats_.size(), 0.0);
  TDoubleArrayVariableList meansList(means);
  int counter = 1;
  for (int i = 0; i < columns->Count(); ++i) {
    const TReportExpression* e = columns->GetExpression(i);
    if (e->Compiled) {
      if (e->SummaryType == 1)
        for (size_t q = 0; q < stats_.size(); ++q) means[q] = stats_[q][direction_][type_].Mean;
      const double x = e->Compiled->Evaluate(currentList);
      // The first column lands in slot TTandDQuantityCount, right after the built-in quantities.
      AddValue(TTandDQuantityCount - 1 + counter, e, &meansList, x);
    }
    // A cumulative column takes two slots, and the counter moves on even for a column that did not
    // compile, so later columns keep their places.
    if (e->AccumulationType == 2) ++counter;
    ++counter;
  }
}

void TTripLogAccumulator::SetCurrent(int direction, int type) {
  if (direction == 0 || direction == 1) direction_ = direction;
  if (type >= 0 && type <= 2) type_ = type;
}

// Bit t of typeSet stands for type t: 6 asks for Before or After runs.
bool TTripLogAccumulator::HasRuns(int direction, uint32_t typeSet) const {
  if (direction != 0 && direction != 1) return false;
  for (int t = 0; t < 3; ++t)
    if ((typeSet & (1u << t)) && runs_[direction][t].N >= 1) return true;
  return false;
}

int TTripLogAccumulator::RunCount() const { return runs_[direction_][type_].N; }

double TTripLogAccumulator::variance(int q, int d, int t) const {
  const int count = n(d, t);
  // Sample variance, with divisor count - 1; fewer than two runs give 0.
  return count > 1 ? stats_[size_t(q)][d][t].M2 / (count - 1) : 0.0;
}

// Variance of both accumulators' runs taken as one sample, the paired one read in the opposite
// direction. The squared distance between the means adds the spread between the groups. Runs 10
// and 14 here (mean 12, M2 8) and 18 there give (36 * 2 + 8 * 3) / (3 * 2) = 16, the variance of
// 10, 14, 18.
double TTripLogAccumulator::pooledVariance(int q, int t, const TTripLogAccumulator* p) const {
  const int d2 = 1 - direction_;
  const double n1 = n(direction_, t), n2 = p->n(d2, t);
  const double total = n1 + n2;
  if (total <= 1) return 0.0;
  const Moments& a = stats_[size_t(q)][direction_][t];
  const Moments& b = p->stats_[size_t(q)][d2][t];
  return ((a.Mean - b.Mean) * (a.Mean - b.Mean) * n1 * n2 + (a.M2 + b.M2) * total) / (total * (total - 1));
}

double TTripLogAccumulator::median(int q, int d, int t) const {
  if (medians_.empty()) return 0.0;
  // Sorted as a copy, so a const query leaves the stored order alone.
  std::vector<float> values = medians_[size_t(q)][d][t];
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end(), [](float a, float b) { return a > b; });
  const size_t m = values.size() / 2;
  if (values.size() % 2) return values[m];
  return (double(values[m - 1]) + double(values[m])) / 2.0;
}

double TTripLogAccumulator::Statistic(int q, int kind, bool combine) const {
  if (q < 0 || size_t(q) >= stats_.size()) return 0.0;
  if (kind == TSRunValue)
    return size_t(q) < shared_.CurrentRunValues.size() ? shared_.CurrentRunValues[size_t(q)] : 0.0;
  const TTripLogAccumulator* p = combine ? shared_.Paired : nullptr;
  // Differing slot counts mean the same q need not exist in both, so the pair is ignored.
  if (p && p->stats_.size() != stats_.size()) p = nullptr;
  if (!TTandDConstantPerLink(q)) return kindValue(q, kind, p);
  // The same on every run of a link: its value rather than an average;
  // summed over both directions when combined.
  auto linkValue = [q](const TTripLogAccumulator& a, int dir, double& value) {
    if (a.n(dir, TypeAfter) > 0)
      value = a.mean(q, dir, TypeAfter);
    else if (a.n(dir, TypeBefore) > 0)
      value = a.mean(q, dir, TypeBefore);
    else
      return false;
    return true;
  };
  double value = 0;
  // Only in this fallback does the requested kind matter for such a quantity.
  if (!linkValue(*this, direction_, value)) value = kindValue(q, kind, nullptr);
  double paired = 0;
  if (p && linkValue(*p, 1 - direction_, paired)) value += paired;
  return value;
}

double TTripLogAccumulator::kindValue(int q, int kind, const TTripLogAccumulator* p) const {
  const int d = direction_, t = type_, d2 = 1 - d;
  // Count, mean and variance of a type, pooled with the paired direction
  // when combined.
  auto count = [&](int type) { return double(n(d, type)) + (p ? double(p->n(d2, type)) : 0.0); };
  auto average = [&](int type) {
    if (!p) return mean(q, d, type);
    const double n1 = n(d, type), n2 = p->n(d2, type);
    // Weighted by runs: three with mean 20 and one with mean 40 give 25.
    return n1 + n2 > 0 ? (n1 * mean(q, d, type) + n2 * p->mean(q, d2, type)) / (n1 + n2) : 0.0;
  };
  auto var = [&](int type) { return p ? pooledVariance(q, type, p) : variance(q, d, type); };
  // Either direction may supply the runs of a type; a difference needs both types.
  const bool both = n(d, TypeAfter) + (p ? p->n(d2, TypeAfter) : 0) >= 1 &&
                    n(d, TypeBefore) + (p ? p->n(d2, TypeBefore) : 0) >= 1;
  switch (kind) {
    case TSAverage: return average(t);
    case TSStdDev: return std::sqrt(var(t));
    case TSStdErr: {
      const double c = count(t);
      return c < 1 ? 0.0 : std::sqrt(var(t) / c);
    }
    // Medians cover this direction only, even when combined, as does the median difference below.
    case TSMedian: return median(q, d, t);
    case TSDifference: return both ? average(TypeAfter) - average(TypeBefore) : 0.0;
    case TSStdDevDifference: return std::sqrt(var(TypeBefore) + var(TypeAfter));
    case TSStdErrDifference: {
      const double nb = count(TypeBefore), na = count(TypeAfter);
      // A type without runs contributes nothing instead of dividing by zero.
      return std::sqrt((nb < 1 ? 0.0 : var(TypeBefore) / nb) + (na < 1 ? 0.0 : var(TypeAfter) / na));
    }
    case TSMedianDifference: {
      if (medians_.empty() || medians_[size_t(q)][d][TypeAfter].empty() || medians_[size_t(q)][d][TypeBefore].empty())
        return 0.0;
      return median(q, d, TypeAfter) - median(q, d, TypeBefore);
    }
    case TSPercentDifference: {
      const double difference = both ? average(TypeAfter) - average(TypeBefore) : 0.0;
      if (!p) {
        const double before = mean(q, d, TypeBefore);
        // A Before mean of 40 and an After mean of 30 give -25. A zero Before mean yields the
        // marker value, not 0.
        return before == 0 ? TTandDNotDefined : difference * 100.0 / before;
      }
      // The pooled Before mean's divisor itself decides whether the
      // percentage exists.
      const double n1 = n(d, TypeBefore), n2 = p->n(d2, TypeBefore);
      const double divisor = n1 * mean(q, d, TypeBefore) + n2 * p->mean(q, d2, TypeBefore);
      // Equals the difference over the pooled Before mean, divisor / (n1 + n2), without dividing
      // by a zero run count.
      return divisor == 0 ? TTandDNotDefined : difference * 100.0 * (n1 + n2) / divisor;
    }
    default: return 0.0;
  }
}

}  // namespace wl
