#pragma once
// The running statistics of the travel-time-and-delay report at one
// intersection of the analysed section: per quantity, direction and trip-log
// type the mean and the sum of squared deviations (Welford), the raw values
// for medians when asked, and the runs counted with their dates. The
// accumulators of one report share the current run's values, the paired
// accumulator of the either-direction statistics and whether the run being
// fed counts.
#include "expressions/reportexpressions.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace wl {

class TDiagramForm;
class TTripLogAccumulator;

// What all accumulators of one report share.
struct TTandDReportState {
  std::vector<double> CurrentRunValues;       // one per quantity
  TTripLogAccumulator* Paired = nullptr;      // combined with the one asked
  bool Accumulate = false;                    // the run being fed counts
  const TReportExpressionCollection* UserColumns = nullptr;
  void ClearCurrentRunValues() { std::fill(CurrentRunValues.begin(), CurrentRunValues.end(), 0.0); }
};

// The "not defined" result: shown as "N/D".
constexpr double TTandDNotDefined = 1e305;

enum TTandDStatistic : int {
  TSRunValue = 0,
  TSAverage = 1,
  TSStdDev = 2,
  TSStdErr = 3,
  TSMedian = 4,
  TSDifference = 5,
  TSStdDevDifference = 6,
  TSStdErrDifference = 7,
  TSMedianDifference = 8,
  TSPercentDifference = 9,
};

class TTripLogAccumulator {
public:
  // Sized for the 48 quantities and the user columns of the shared state;
  // median lists when `medians` (the report's median option).
  TTripLogAccumulator(TTandDReportState& shared, bool medians);
  ~TTripLogAccumulator();
  TTripLogAccumulator(const TTripLogAccumulator&) = delete;
  TTripLogAccumulator& operator=(const TTripLogAccumulator&) = delete;

  void SetPairedAccumulator(TTripLogAccumulator* paired) { shared_.Paired = paired; }
  // All current-run values to 0: a run (re-)enters the artery.
  void ClearCurrentRunValues() { shared_.ClearCurrentRunValues(); }
  const std::vector<double>& CurrentRunValues() const { return shared_.CurrentRunValues; }
  // Must precede the values of a run here. `start` is the local date-time at
  // which the run entered the artery; type 0-2.
  void RegisterRun(bool enteredAtStart, const TDiagramForm* diagram, double start, bool verified, int type,
                   int direction);
  // One value of the current run; `expression` and `averages` for a user
  // column (the means of every quantity for "result at the averages").
  void AddValue(int q, const TReportExpression* expression, const TVariableList* averages, double x);
  // Evaluates the user columns over the current run's values and adds them.
  void AddExpressionValues();

  void SetCurrent(int direction, int type);
  bool HasRuns(int direction, uint32_t typeSet) const;
  int RunCount() const;
  int RunCount(int direction, int type) const { return runs_[direction][type].N; }
  double Statistic(int q, int kind, bool combine) const;
  const TDiagramForm* Diagram() const { return diagram_; }
  int QuantityCount() const { return int(stats_.size()); }
  double Mean(int q, int direction, int type) const { return stats_[size_t(q)][direction][type].Mean; }

  struct RunRecord {
    int32_t N = 0;
    int32_t Unverifiable = 0;
    double EarliestStart = 0, LatestStart = 0;
    double EarliestTimeOfDay = 0, LatestTimeOfDay = 0;
    bool DaysOfWeek[7] = {};  // Sunday first
  };
  const RunRecord& Runs(int direction, int type) const { return runs_[direction][type]; }

private:
  struct Moments {
    double Mean = 0;
    double M2 = 0;
  };
  using PerDirectionType = std::array<std::array<Moments, 3>, 2>;
  void accumulate(int q, double x, const Moments* preset);
  double kindValue(int q, int kind, const TTripLogAccumulator* paired) const;
  double variance(int q, int d, int t) const;
  double pooledVariance(int q, int t, const TTripLogAccumulator* paired) const;
  double median(int q, int d, int t) const;
  double mean(int q, int d, int t) const { return stats_[size_t(q)][d][t].Mean; }
  int n(int d, int t) const { return runs_[d][t].N; }

  TTandDReportState& shared_;
  std::vector<PerDirectionType> stats_;
  std::vector<std::array<std::array<std::vector<float>, 3>, 2>> medians_;
  RunRecord runs_[2][3];
  int direction_ = 0;
  int type_ = 0;
  const TDiagramForm* diagram_ = nullptr;
};

}  // namespace wl
