// Evaluation of compiled formulas: operators, functions and their domain
// errors, and formulas run row by row over report columns.
#include "expressions/rpnexpression.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace wl {
namespace {

namespace M = ExpressionMessages;

// Compiles and evaluates in one go with a fresh expression, so a point counter or running average
// can't carry over from an earlier call. No symbol list is passed to Compile, so formulas given
// here can use only built-in names and #n references. Exceptions from either step pass through to
// the caller, and the temporary variable list lives until Evaluate has returned.
double evaluate(const QString& formula, const TDoubleArray& values = {}) {
  TRPNExpression e;
  e.Compile(formula);
  return e.Evaluate(TDoubleArrayVariableList(values));
}

struct ValueCase {
  const char* formula;
  double value;
};

TEST(ExpressionEvaluator, ComputesOperatorsAndFunctions) {
  const double pi = 3.141592653589793;
  // The rows fix choices that differ between calculators. Powers group from the left, so 2^3^2 is
  // 8^2 = 64, and a leading minus binds before the power, so -2^2 is 4. The remainder takes the
  // sign of the dividend: 7%-3 is 1 and -7%3 is -1. & and | are logical, since a bitwise 1&2 would
  // be 0. Round goes half away from zero, and 0.49999999999999994 catches an implementation that
  // adds 0.5 and truncates, because that sum rounds to 1.
  const std::vector<ValueCase> cases = {
      {"1+2*3", 7},
      {"2^3^2", 64},
      {"-2^2", 4},
      {"2^-2", 0.25},
      {"10-4-3", 3},
      {"0^0", 0},
      {"0^-1", 0},
      {"5^0", 1},
      {"(-2)^3", -8},
      {"(-2)^2", 4},
      {"7%-3", 1},
      {"-7%3", -1},
      {"7.5%2", 1.5},
      {"!!5", 1},
      {"!0", 1},
      {"- -3", 3},
      {"3!", 6},
      {"0.5!", 0.886226925452758},
      {"1<2", 1},
      {"2<=2", 1},
      {"3>=4", 0},
      {"1<>1", 0},
      {"2=2", 1},
      {"1&0", 0},
      {"1&2", 1},
      {"0|0", 0},
      {"0|3", 1},
      {"1\\1", 0},
      {"1\\0", 1},
      {"abs(-3)", 3},
      {"arccos(-0.5)", 2 * pi / 3},  // principal value, not a negative angle
      {"arccos(0)", pi / 2},
      {"arccos(1)", 0},
      {"arcsin(1)", pi / 2},
      {"arcsin(-0.5)", -pi / 6},
      {"arctan(1)", pi / 4},
      {"arccosh(2)", 1.3169578969248166},
      {"arcsinh(-1)", -0.881373587019543},
      {"arctanh(0.5)", 0.5493061443340549},
      {"cos(0)+sin(0)", 1},
      {"tan(pi/4)", 1},
      {"cosh(1)", 1.5430806348152437},
      {"sinh(1E-20)", 1e-20},
      {"tanh(1)", 0.7615941559557649},
      {"tanh(700)", 1},
      {"exp(1)", 2.718281828459045},
      {"exp10(2)", 100},
      {"log(exp(2))", 2},
      {"log10(1000)", 3},
      {"Sqr(3)", 9},
      {"Sqrt(16)", 4},
      {"max(1,2)+min(1,2)", 3},
      {"Round(2.5)", 3},
      {"Round(-2.5)", -3},
      {"Round(0.49999999999999994)", 0},
      {"Trunc(-2.7)", -2},
      {"Frac(-2.75)", -0.75},
      {"BinomCof(4,2.5)", 6},  // k rounded half to even
      {"BinomCof(10,3)", 120},
      {"Gamma(5)", 24},
      {"Gamma(-0.5)", -2 * std::sqrt(pi)},
      {"Beta(-0.5,1)", -2},
      {"erf(0)", 0},
      {"erfc(0)", 1},
      {"IGammaP(1,0)", 0},
      {"IGammaP(10000,10000)", 0.501329808339955},
      {"BesselJ(-0.5,2)", std::sqrt(2 / (pi * 2)) * std::cos(2.0)},
      {"LegndrP(1,2,0.5)", 0},
      {"LegndrP(-2,1,0.5)", -1.299038105676658},
      {"Ci(-2)", 0.422980828774865},
      {"Ci(0)", -1e30},
      {"Si(-2)", -1.605412976802695},
      {"if(0, 1/0, 2)", 2},
      {"if(1, 2, 1/0)", 2},
      {"if(1, if(0, 5, 6), 7)", 6},
      {"1+if(2>1, 10, 20)*2", 21},
      {"pi", pi},
      {"~-1.5*2", -3},
      {"1E-400", 0},  // underflow is silent
  };
  for (const ValueCase& c : cases) {
    // The try block sits inside the loop so that a formula which throws is reported with its
    // message and position while the remaining rows still run.
    try {
      const double v = evaluate(QString::fromUtf8(c.formula));
      // The tolerance is absolute up to a magnitude of 1 and relative above it: 1e-9 for a value
      // of 0.25, but 1.2e-7 for 120. An expected zero therefore needs no special case.
      EXPECT_NEAR(v, c.value, 1e-9 * std::max(1.0, std::fabs(c.value))) << c.formula;
    } catch (const EExpressionException& x) {
      ADD_FAILURE() << c.formula << ": " << x.what() << " at " << x.Position;
    }
  }
}

// Compares without tolerance, which the table test can't do. A power computed through exp and log
// could miss 64 or -27 in the last bits and still pass there, so whole exponents have to give the
// exact integer.
TEST(ExpressionEvaluator, ExactWherePowersAndRoundingAreExact) {
  EXPECT_EQ(evaluate(QStringLiteral("2^3^2")), 64.0);
  EXPECT_EQ(evaluate(QStringLiteral("2^10")), 1024.0);
  EXPECT_EQ(evaluate(QStringLiteral("(-3)^3")), -27.0);
  // Negative zero compares equal to zero, so only the sign bit can show that rounding -0.3 gives a
  // plain 0 and not -0.
  EXPECT_FALSE(std::signbit(evaluate(QStringLiteral("Round(-0.3)"))));
  EXPECT_FALSE(std::signbit(evaluate(QStringLiteral("Trunc(-0.3)"))));
}

// The position counts characters from 1 and names the last character of the failing entry. In
// "log(0)" that is the g at 3, in "(-8)^(1/3)" the ^ at 5, and in "1+#4" the digit at 4.
struct ErrorCase {
  const char* formula;
  const char* message;
  int position;
};

TEST(ExpressionEvaluator, ReportsDomainErrorsAtTheFailingEntry) {
  // Specific messages belong to checks made on the arguments, while the general
  // CompileEvaluateError covers the other failures: arctanh(1) is out of range, but arctanh(2)
  // gets the general message. A negative base needs an exponent that is a 32-bit integer, so
  // 2147483648 is refused although it is whole. exp(-800) is an underflow error, unlike the
  // literal 1E-400, which quietly becomes 0. The row reference case fails at 14, the end of its
  // third reference, whose row index is 2.
  const std::vector<ErrorCase> cases = {
      {"1/0", M::DivideByZero, 2},
      {"1%(2-2)", M::DivideByZero, 2},
      {"(-8)^(1/3)", M::PositiveExpected, 5},
      {"(-2)^2147483648", M::PositiveExpected, 5},
      {"log(0)", M::PositiveExpected, 3},
      {"log10(-1)", M::PositiveExpected, 5},
      {"Sqrt(-1)", M::NonnegativeExpected, 4},
      {"arccosh(1)", M::GreaterThanOneExpected, 7},
      {"exp(800)", M::Overflows, 3},
      {"exp(-800)", M::Underflows, 3},
      {"exp10(309)", M::Overflows, 5},
      {"2^2000", M::Overflows, 2},
      {"2^-2000", M::Underflows, 2},
      {"arctanh(1)", M::ArgumentOutOfRange, 7},
      {"arctanh(-1)", M::ArgumentOutOfRange, 7},
      {"arctanh(2)", M::CompileEvaluateError, 7},
      {"arccos(2)", M::CompileEvaluateError, 6},
      {"arcsin(-1.5)", M::CompileEvaluateError, 6},
      {"Gamma(0)", M::ArgumentOutOfRange, 5},
      {"Gamma(-3)", M::ArgumentOutOfRange, 5},
      {"Gamma(200)", M::CompileEvaluateError, 5},  // beyond the double range
      {"(-1)!", M::ArgumentOutOfRange, 5},
      {"Beta(0,1)", M::ArgumentOutOfRange, 4},
      {"BetaInc(1.5,1,1)", M::CompileEvaluateError, 7},
      {"BetaInc(0.5,-1,1)", M::ArgumentOutOfRange, 7},
      {"BinomCof(2,3)", M::CompileEvaluateError, 8},
      {"BinomCof(65536,1)", M::ArgumentOutOfRange, 8},  // refused, not wrapped to 0
      {"BinomCof(-1,0)", M::ArgumentOutOfRange, 8},
      {"Chi2Prob(-1,2)", M::ArgumentOutOfRange, 8},
      {"Chi2Prob(1,0)", M::ArgumentOutOfRange, 8},
      {"IGammaP(0,1)", M::ArgumentOutOfRange, 7},
      {"IGammaP(1,-1)", M::ArgumentOutOfRange, 7},
      {"ExpIntgl(1,-1)", M::ArgumentOutOfRange, 8},
      {"ExpIntgl(70000,1)", M::ArgumentOutOfRange, 8},
      {"ExpIntgl(1,0)", M::CompileEvaluateError, 8},
      {"Ei(-1)", M::ArgumentOutOfRange, 2},
      {"Ei(0)", M::CompileEvaluateError, 2},
      {"Student(0,0)", M::CompileEvaluateError, 7},
      {"BesselJ(0,0)", M::ArgumentOutOfRange, 7},
      {"BesselK'(1,-1)", M::ArgumentOutOfRange, 8},
      {"SphBsslY(1,0)", M::ArgumentOutOfRange, 8},
      {"LegndrP(1,1,2)", M::ArgumentOutOfRange, 7},
      {"LegndrP(70000,1,0.5)", M::ArgumentOutOfRange, 7},
      {"tanh(800)", M::CompileEvaluateError, 4},
      {"1E400", M::CompileEvaluateError, 5},
      {"1E300*1E300", M::CompileEvaluateError, 6},
      {"if(1/0, 1, 2)", M::DivideByZero, 5},
      {"RunAvg(1, 0)", M::CompileEvaluateError, 6},
      {"#0", "Nonexistent data column number: #0.", 2},
      {"1+#4", "Nonexistent data column number: #4.", 4},
      {"#1:1+#2:1+#3:1", "Nonexistent data row number: #2.", 14},
  };
  // Three values make #4 the first column past the end, and #0 is invalid because columns count
  // from 1.
  const TDoubleArray values = {1, 2, 3};
  for (const ErrorCase& c : cases) {
    TRPNExpression e;
    const QString formula = QString::fromUtf8(c.formula);
    // Compile stays outside the try block: each of these formulas has to compile, and its error
    // may come only from Evaluate. An exception here would end the test.
    e.Compile(formula);
    try {
      const double v = e.Evaluate(TDoubleArrayVariableList(values));
      ADD_FAILURE() << c.formula << " gave " << v;
    } catch (const EExpressionException& x) {
      EXPECT_EQ(x.Message, QString::fromUtf8(c.message)) << c.formula;
      EXPECT_EQ(x.Position, c.position) << c.formula;
      EXPECT_EQ(x.Expression, formula) << c.formula;
    }
  }
}

TEST(ExpressionEvaluator, RefusesNotANumberWhereItWouldBeCompared) {
  // Column 1 holds the NaN. Comparisons with NaN are false, so without a check "#1<1" would
  // quietly give 0 and "if(#1,1,2)" would pick a branch by accident. Plain arithmetic such as #1+1
  // must be refused as well, with the same general message.
  const TDoubleArray values = {std::numeric_limits<double>::quiet_NaN(), 1};
  for (const char* formula : {"#1<1", "if(#1,1,2)", "max(#1,1)", "!#1", "#1&1", "Gamma(#1)", "#1+1", "#1^2"}) {
    TRPNExpression e;
    e.Compile(QString::fromUtf8(formula));
    try {
      e.Evaluate(TDoubleArrayVariableList(values));
      ADD_FAILURE() << formula << " evaluated";
    } catch (const EExpressionException& x) {
      EXPECT_EQ(x.Message, QString::fromLatin1(M::CompileEvaluateError)) << formula;
    }
  }
}

// The rows of a small trip-log report: one row of columns per run.
class ReportRows : public TVariableList {
public:
  explicit ReportRows(const QString& fixture) {
    const QStringList lines = QString::fromUtf8(test::readDataFile(fixture)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    symbols = lines.value(0).split(QLatin1Char('\t'));
    for (int k = 1; k < lines.size(); ++k) {
      TDoubleArray row;
      for (const QString& cell : lines[k].split(QLatin1Char('\t'))) row.push_back(cell.toDouble());
      rows.push_back(row);
    }
  }
  int RowCount() const override { return static_cast<int>(rows.size()); }
  int ColumnCount() const override { return static_cast<int>(symbols.size()); }
  // Columns count from 1 and rows from 0, hence the single subtraction. An index outside the data
  // throws from at() and doesn't read stray memory. Each call is counted so that a test can tell
  // how often an evaluation really fetches.
  double GetValue(uint32_t column, uint32_t row) const override {
    ++calls;
    return rows.at(row).at(column - 1);
  }

  QStringList symbols;
  std::vector<TDoubleArray> rows;
  mutable int calls = 0;
};

// Evaluates a formula once per fixture row, in row order, the way the report
// does: one array of the row's values, rewritten before each row.
std::vector<double> evaluateRows(const QString& formula) {
  const ReportRows report(QStringLiteral("expressions/five-runs-with-stops.tsv"));
  TRPNExpression e;
  // The column names let a formula say Distance where it would otherwise need a # reference. One
  // compiled expression serves all rows on purpose: Point#, RunAvg and Smooth keep state between
  // evaluations, and compiling inside the loop would make Point# give 1 for each row.
  e.Compile(formula, &report.symbols);
  TDoubleArray values;
  // The list is built over the still empty array and sees what is written there later. Assigning
  // to values before each Evaluate is thus enough to present the next row.
  const TDoubleArrayVariableList variables(values);
  std::vector<double> results;
  for (const TDoubleArray& row : report.rows) {
    values = row;
    results.push_back(e.Evaluate(variables));
  }
  return results;
}

void expectNear(const std::vector<double>& actual, const std::vector<double>& expected) {
  // A size mismatch leaves this helper before the loop could index past the end of the shorter
  // vector. It returns only from here, so the calling test goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t k = 0; k < actual.size(); ++k) EXPECT_NEAR(actual[k], expected[k], 1e-12) << "row " << k;
}

TEST(ExpressionEvaluator, EvaluatesReportColumnsRowByRow) {
  expectNear(evaluateRows(QStringLiteral("Distance / TravelTime * 3.6")), {30, 20, 18, 26.4, 18.72});
  // Until the window is full, the average covers the rows seen so far. Run goes 1, 2, 3, 4, 5, so
  // a window of 3 gives 1, then (1+2)/2 = 1.5, then 2, 3 and 4.
  EXPECT_EQ(evaluateRows(QStringLiteral("RunAvg(Run, 3)")), (std::vector<double>{1, 1.5, 2, 3, 4}));
  EXPECT_EQ(evaluateRows(QStringLiteral("RunAvg(#5, 2)")), (std::vector<double>{5, 17.5, 42.5, 32.5, 25}));
  // The expected numbers are those of a running average of two taken twice: the first pass gives
  // 1, 1.5, 2.5, 3.5, 4.5 and the second 1, 1.25, 2, 3, 4.
  EXPECT_EQ(evaluateRows(QStringLiteral("Smooth(Run, 2)")), (std::vector<double>{1, 1.25, 2, 3, 4}));
  EXPECT_EQ(evaluateRows(QStringLiteral("Point#")), (std::vector<double>{1, 2, 3, 4, 5}));
  // Only the chosen branch runs: runs without stops do not divide by zero.
  EXPECT_EQ(evaluateRows(QStringLiteral("if(Stops = 0, 0, Delay / Stops)")),
            (std::vector<double>{0, 30, 27.5, 0, 40}));
}

TEST(ExpressionEvaluator, ReportsARowsDomainErrorWithItsPosition) {
  try {
    evaluateRows(QStringLiteral("Delay / Stops"));
    ADD_FAILURE() << "divided by zero stops";
  } catch (const EExpressionException& x) {
    EXPECT_EQ(x.Message, QString::fromLatin1(M::DivideByZero));
    // The slash is the seventh character of the formula, blanks included. The first row already
    // has no stops, so the exception comes from the first evaluation.
    EXPECT_EQ(x.Position, 7);
    EXPECT_EQ(x.Expression, QStringLiteral("Delay / Stops"));
  }
}

TEST(ExpressionEvaluator, RowReferencesReadRowsInOrderOfTheirFirstNumbers) {
  const ReportRows report(QStringLiteral("expressions/five-runs-with-stops.tsv"));
  TRPNExpression e;
  // The first distinct first number reads row 0, the second row 1, ...
  e.Compile(QStringLiteral("#7:2 - #5:2 + 0*#9:3"));
  // Order of appearance decides, not size: 7 comes first, so #7:2 is column 2 of row 0, which is
  // 60, and #5:2 is column 2 of row 1, which is 90. The term with #9:3 adds nothing to the result
  // but takes up a third row.
  EXPECT_EQ(e.Evaluate(report), 60.0 - 90.0);
}

TEST(ExpressionEvaluator, FetchesEachDistinctReferenceOncePerEvaluation) {
  const ReportRows report(QStringLiteral("expressions/five-runs-with-stops.tsv"));
  TRPNExpression e;
  // #2 and #1:2 (row 0) share one value; #3:2 is row 1.
  e.Compile(QStringLiteral("#2 + #2*#1:2 + TravelTime + #3:2"), &report.symbols);
  EXPECT_EQ(e.Evaluate(report), 60.0 + 60.0 * 60.0 + 60.0 + 90.0);
  // Four references to column 2 of row 0, written in three ways, cost one fetch, and row 1 costs
  // the other. The second evaluation must raise the count to 4, which shows that values are shared
  // within an evaluation but fetched anew for the next one.
  EXPECT_EQ(report.calls, 2);
  EXPECT_EQ(e.Evaluate(report), 60.0 + 60.0 * 60.0 + 60.0 + 90.0);
  EXPECT_EQ(report.calls, 4);
}

TEST(ExpressionEvaluator, PointNumberCountsFailedEvaluationsToo) {
  TDoubleArray values = {1};
  const TDoubleArrayVariableList variables(values);
  TRPNExpression e;
  e.Compile(QStringLiteral("Point# + 1/#1"));
  EXPECT_EQ(e.Evaluate(variables), 2.0);
  values[0] = 0;  // the list sees the creator's later writes
  EXPECT_THROW(e.Evaluate(variables), EExpressionException);
  values[0] = 1;
  // The failed division was point 2, so this evaluation is point 3 and gives 3 + 1/1 = 4. If only
  // successes counted, the result would be 3.
  EXPECT_EQ(e.Evaluate(variables), 4.0);
  EXPECT_EQ(e.EvaluationCount, 3);
}

TEST(ExpressionEvaluator, AnUncompiledFormulaDoesNotEvaluate) {
  TRPNExpression e;
  EXPECT_THROW(e.Evaluate(TDoubleArrayVariableList(TDoubleArray{})), EExpressionException);
  // A failed Compile must leave the expression as unusable as one that was never compiled, so that
  // Evaluate can't run a half-built formula.
  TRPNExpression failed;
  EXPECT_THROW(failed.Compile(QStringLiteral("sin()*(2,3)")), EExpressionException);
  EXPECT_THROW(failed.Evaluate(TDoubleArrayVariableList(TDoubleArray{})), EExpressionException);
}

TEST(ExpressionEvaluator, RandomStaysInTheUnitInterval) {
  TRPNExpression e;
  e.Compile(QStringLiteral("Random"));
  const TDoubleArrayVariableList none{TDoubleArray{}};
  // Evaluates one compiled formula again and again, as a report would for its rows. The interval
  // is half open: 0 may occur, 1 may not.
  for (int k = 0; k < 200; ++k) {
    const double v = e.Evaluate(none);
    EXPECT_GE(v, 0.0);
    EXPECT_LT(v, 1.0);
  }
}

}  // namespace
}  // namespace wl
