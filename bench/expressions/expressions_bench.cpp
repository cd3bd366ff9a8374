// A user-defined report column over a long report: a 20-token formula
// evaluated for 100,000 rows, the row's values rewritten before each row as
// the travel-time report does. Target: well under 20 ms per pass.
#include "expressions/rpnexpression.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void EvaluateFormulaOverRows(benchmark::State& state) {
  const QStringList symbols = {QStringLiteral("Run"), QStringLiteral("TravelTime"), QStringLiteral("Distance"),
                               QStringLiteral("Stops"), QStringLiteral("Delay")};
  const int rows = 100000;
  std::vector<wl::TDoubleArray> table(rows);
  for (int r = 0; r < rows; ++r)
    table[r] = {double(r + 1), 60.0 + r % 97, 400.0 + r % 389, double(r % 4), double(r % 53) - 5};

  for (auto _ : state) {
    wl::TRPNExpression e;  // a fresh compile per report run
    e.Compile(QStringLiteral("-Distance / TravelTime * 3.6 + max(Delay, 0) - Sqrt(Stops) * 2"), &symbols);
    wl::TDoubleArray values;
    const wl::TDoubleArrayVariableList variables(values);
    double sum = 0;
    for (const wl::TDoubleArray& row : table) {
      values = row;
      sum += e.Evaluate(variables);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(EvaluateFormulaOverRows)->Unit(benchmark::kMillisecond);

void RunningAverageOverRows(benchmark::State& state) {
  const int rows = 100000;
  for (auto _ : state) {
    wl::TRPNExpression e;
    e.Compile(QStringLiteral("RunAvg(#2 / #1, 10) + Smooth(#2, 5)"));
    wl::TDoubleArray values = {1, 2};
    const wl::TDoubleArrayVariableList variables(values);
    double sum = 0;
    for (int r = 0; r < rows; ++r) {
      values[0] = 1 + r % 7;
      values[1] = r % 11;
      sum += e.Evaluate(variables);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(RunningAverageOverRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
