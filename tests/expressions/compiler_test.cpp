// The formula compiler: postfix programs, precedence, constants, references,
// and the exact message and position of every compile error.
#include "expressions/expressionfunctions.h"
#include "expressions/rpnexpression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace wl {
namespace {

// The order matters: a symbol compiles to its 1-based place in this list, so TT is column 1 and x
// is column 3.
const QStringList kSymbols = {QStringLiteral("TT"), QStringLiteral("Dist"), QStringLiteral("x"), QStringLiteral("y"),
                              QStringLiteral("a"), QStringLiteral("b")};

// The expected program is one flat sequence in which operands follow their instruction directly.
// 89 and 90 are followed by a constant's slot, 91 by a column number, 92 by a slot in the list of
// referenced columns and then the number after the colon.
struct ProgramCase {
  const char* formula;
  std::vector<int32_t> codes;
};

// In the if cases, 88 and 87 carry the index of the entry just before the one to continue at. In
// "if(#1>0, 1, 2)" the 88 holds 10, so a false condition goes on at entry 11, the third argument,
// and the 87 holds 12, which leads past the end. The window of RunAvg and Smooth is not compiled
// as a value: the operand is the 1-based number of the window, counted over both functions
// together.
TEST(ExpressionCompiler, CompilesToPostfixPrograms) {
  const std::vector<ProgramCase> cases = {
      {"1+2*3", {89, 0, 89, 1, 89, 2, 67, 65}},
      {"(1+2)*3", {89, 0, 89, 1, 65, 89, 2, 67}},
      {"2^3^2", {89, 0, 89, 1, 70, 89, 0, 70}},  // left-associative: (2^3)^2
      {"10-4-3", {89, 0, 89, 1, 66, 89, 2, 66}},
      {"-2^2", {89, 0, 83, 89, 0, 70}},  // (-2)^2
      {"2^-2", {89, 0, 89, 0, 83, 70}},
      {"2^3!", {89, 0, 89, 1, 70, 71}},  // (2^3)!
      {"-3!", {89, 0, 83, 71}},          // (-3)!
      {"- -3", {89, 0, 83, 83}},
      {"+3", {89, 0}},  // unary plus is never stored
      {"!!5", {89, 0, 72, 72}},
      {"1|2&3", {89, 0, 89, 1, 89, 2, 73, 74}},
      {"1\\2=3", {89, 0, 89, 1, 89, 2, 76, 75}},
      {"1<=2<>3", {89, 0, 89, 1, 80, 89, 2, 77}},
      {"1>=2>1<2", {89, 0, 89, 1, 81, 89, 0, 79, 89, 1, 78}},
      {"7%-3", {89, 0, 89, 1, 83, 69}},
      {"a != b", {91, 5, 71, 91, 6, 76}},  // (a!) = b
      {"TT*dist", {91, 1, 91, 2, 67}},     // symbols without regard to case
      {"sin (x)", {91, 3, 52}},
      {"SIN(1)+Sin(1)", {89, 0, 52, 89, 0, 52, 65}},
      {"PI*Pi+pi", {46, 46, 67, 46, 65}},
      {"Point#", {47}},
      {"BesselJ'(1,x)", {89, 0, 91, 3, 17}},
      {"max(1,min(2,3))", {89, 0, 89, 1, 89, 2, 45, 44}},
      {"BetaInc(0.5,2,3)", {89, 0, 89, 1, 89, 2, 21}},
      {"#3+# 12", {91, 3, 91, 12, 65}},
      {"#2:5*#7:1+#2 : 3", {92, 0, 5, 92, 1, 1, 67, 92, 0, 3, 65}},
      {"if(#1>0, 1, 2)", {91, 1, 89, 0, 79, 88, 10, 89, 1, 87, 12, 89, 2}},
      {"if(1,if(0,2,3),4)", {89, 0, 88, 15, 89, 1, 88, 11, 89, 2, 87, 13, 89, 3, 87, 17, 89, 4}},
      {"RunAvg(#4, 3)", {91, 4, 50, 1}},
      {"Smooth(x,2)+RunAvg(y,5)", {91, 3, 54, 1, 91, 4, 50, 2, 65}},
      {"2+2.0+2.", {89, 0, 89, 0, 65, 89, 0, 65}},  // equal literals share a slot
      {"~-1.5+~-1.5+~1.5", {90, 0, 90, 0, 65, 90, 1, 65}},
      {"-(1)", {89, 0, 83}},
  };
  // A new expression for each case, so slots and window numbers start from the beginning every
  // time.
  for (const ProgramCase& c : cases) {
    TRPNExpression e;
    e.Compile(QString::fromUtf8(c.formula), &kSymbols);
    EXPECT_EQ(e.Codes, c.codes) << c.formula;
    // Positions runs parallel to Codes, operands included, so any entry can be traced back to a
    // place in the formula.
    EXPECT_EQ(e.Codes.size(), e.Positions.size()) << c.formula;
  }
}

TEST(ExpressionCompiler, KeepsConstantsReferencesAndWindows) {
  TRPNExpression e;
  // A digit may be missing on either side of the point, and a lone point counts as zero. The
  // constant marked with ~ goes to the list of doubles instead of the extended one. Column 2 is
  // referred to twice but listed once.
  e.Compile(QStringLiteral("5.+.5+.+1.5E+3+2e-1+~-0.25+#2:1+#9:1+#2:4"));
  EXPECT_EQ(e.ExtendedConstants, (std::vector<long double>{5.0L, 0.5L, 0.0L, 1500.0L, 0.2L}));
  EXPECT_EQ(e.DoubleConstants, (std::vector<double>{-0.25}));
  EXPECT_EQ(e.RowReferenceColumns, (std::vector<int32_t>{2, 9}));

  TRPNExpression s;
  s.Compile(QStringLiteral("Smooth(#1, 2) + RunAvg(#2, 4) + Smooth(#3, 5)"));
  ASSERT_EQ(s.RunningAverages.size(), 3u);
  EXPECT_EQ(s.RunningAverages[0].Buffer.size(), 3u);  // window made odd
  // Smoothing weights are a row of binomial coefficients divided by their sum: 1, 2, 1 over 4 for
  // three values, and 1, 4, 6, 4, 1 over 16 for five.
  EXPECT_EQ(s.RunningAverages[0].Weights, (std::vector<long double>{0.25L, 0.5L, 0.25L}));
  // A running average keeps an even window as it is and has no weights; the rounding up to an odd
  // size applies to Smooth.
  EXPECT_EQ(s.RunningAverages[1].Buffer.size(), 4u);
  EXPECT_TRUE(s.RunningAverages[1].Weights.empty());
  EXPECT_EQ(s.RunningAverages[2].Weights,
            (std::vector<long double>{1 / 16.0L, 4 / 16.0L, 6 / 16.0L, 4 / 16.0L, 1 / 16.0L}));
  EXPECT_EQ(s.EvaluationCount, 0);
}

// Positions count from 1 and include leading blanks. An operand of several characters is recorded
// at its last one: 12 at 9, TT at 13, #3:4 at 18. An operator is recorded at its own character,
// and the two jumps of an if at the commas that separate its arguments, 10 and 14.
TEST(ExpressionCompiler, RecordsPositionsOfEveryEntry) {
  TRPNExpression e;
  //                              123456789012345678
  e.Compile(QStringLiteral("  if(x>12,-TT,#3:4)"), &kSymbols);
  EXPECT_EQ(e.FormulaText, QStringLiteral("  if(x>12,-TT,#3:4)"));
  // x, 12, >, 88 X, TT, neg, 87 Y, #3:4
  EXPECT_EQ(e.Codes, (std::vector<int32_t>{91, 3, 89, 0, 79, 88, 11, 91, 1, 83, 87, 14, 92, 0, 4}));
  EXPECT_EQ(e.Positions, (std::vector<int32_t>{6, 6, 9, 9, 7, 10, 10, 13, 13, 11, 14, 14, 18, 18, 18}));

  TRPNExpression r;
  r.Compile(QStringLiteral("RunAvg(x, 3 )*BesselJ(0,1)"), &kSymbols);
  // The function is recorded at the last letter of its name, 6, but its window number at the
  // closing parenthesis, 13. The multiplication comes last in the program although its position,
  // 14, lies before those of its right operand.
  EXPECT_EQ(r.Positions, (std::vector<int32_t>{8, 8, 6, 13, 23, 23, 25, 25, 21, 14}));
}

// Trimming is done at the end only; the tab inside the formula stays, so positions still match the
// text.
TEST(ExpressionCompiler, TrimsTrailingBlanksAndControlCharacters) {
  TRPNExpression e;
  e.Compile(QStringLiteral("1 +\t2 \r\n \t\x01"));
  EXPECT_EQ(e.FormulaText, QStringLiteral("1 +\t2"));
  EXPECT_EQ(e.Codes, (std::vector<int32_t>{89, 0, 89, 1, 65}));
}

// The first column is called "sin", but the name followed by a parenthesis compiles to the
// function. The column can still be read by number as #1.
TEST(ExpressionCompiler, FunctionNamesWinOverSymbolsButColumnsStayReachable) {
  const QStringList symbols = {QStringLiteral("sin"), QStringLiteral("speed")};
  TRPNExpression e;
  e.Compile(QStringLiteral("sin(#1)+speed"), &symbols);
  EXPECT_EQ(e.Codes, (std::vector<int32_t>{91, 1, 52, 91, 2, 65}));
}

// The position counts from 1 and can lie one past the end of the formula when something is missing
// there.
struct ErrorCase {
  const char* formula;
  const char* message;
  int position;
  // Off by default, so a name that is no function is reported as an unknown function instead of
  // being taken for a column.
  bool withSymbols = false;
};

// Blanks inside a two-character operator split it, so "a < = b" fails at the second character.
// Trailing blanks are trimmed before errors are placed: "1+   " reports 3, just as "1+" does.
// Columns end at 255 and windows at 100000, and the rows with 256 and 100001 sit right behind
// those limits.
TEST(ExpressionCompiler, ReportsEachErrorWithItsPosition) {
  namespace M = ExpressionMessages;
  const std::vector<ErrorCase> cases = {
      {"", M::CompileEvaluateError, 1},
      {"  \t ", M::CompileEvaluateError, 1},
      // Unknown symbol.
      {"1 $ 2", M::UnknownSymbol, 3},
      {"1+_", M::UnknownSymbol, 3},
      {"1+\"2\"", M::UnknownSymbol, 3},
      {"1:2", M::UnknownSymbol, 2},
      {"#3 :", M::UnknownSymbol, 4},
      {"1+\u00e9", M::UnknownSymbol, 3},
      {"[1]", M::UnknownSymbol, 1},
      // Operator expected.
      {"1 2", M::OperatorExpected, 3},
      {"1.5.2", M::OperatorExpected, 4},
      {"x y", M::OperatorExpected, 3, true},
      {"#1 #2", M::OperatorExpected, 5},
      {"#1 # 2", M::OperatorExpected, 6},
      {"pi()", M::OperatorExpected, 3},
      {"(1)(2)", M::OperatorExpected, 4},
      {"1 sin(2)", M::OperatorExpected, 3},
      {"1e", M::OperatorExpected, 2},
      {"-(1,2)", M::OperatorExpected, 7},
      {"3 ~1", M::OperatorExpected, 3},
      // Operator not expected.
      {"*2", M::OperatorNotExpected, 1},
      {"1+*2", M::OperatorNotExpected, 3},
      {"(^2)", M::OperatorNotExpected, 2},
      {"a < = b", M::OperatorNotExpected, 5, true},
      {"1=<2", M::OperatorNotExpected, 3},
      // Invalid constant.
      {"1E+x", M::InvalidConstant, 4},
      {"1E+", M::InvalidConstant, 3},
      {"~", M::InvalidConstant, 2},
      {"~x", M::InvalidConstant, 2},
      {"~ 1", M::InvalidConstant, 2},
      {"1e99999", M::InvalidConstant, 1},
      {"RunAvg(x, n)", M::InvalidConstant, 11, true},
      {"Smooth(x,-3)", M::InvalidConstant, 10, true},
      {"RunAvg(x,100001)", M::InvalidConstant, 10, true},
      // Unexpected exponent.
      {"1E5E3", M::UnexpectedExponent, 4},
      {"2.5e1e", M::UnexpectedExponent, 6},
      {"#3E", M::UnexpectedExponent, 3},
      {"#1:2e1", M::UnexpectedExponent, 5},
      {"RunAvg(x, 1E2)", M::UnexpectedExponent, 12, true},
      // Invalid column number.
      {"#", M::InvalidColumnNumber, 2},
      {"#x", M::InvalidColumnNumber, 2},
      {"#.5", M::InvalidColumnNumber, 2},
      {"#1:x", M::InvalidColumnNumber, 4},
      {"#256", M::InvalidColumnNumber, 2},
      {"#1: 256", M::InvalidColumnNumber, 5},
      {"#256:1", M::InvalidColumnNumber, 2},
      // Unknown function.
      {"foo(1)", M::UnknownFunction, 1},
      {"1+speed", M::UnknownFunction, 3, true},
      {"sinx", M::UnknownFunction, 1},
      // "(" expected.
      {"sin", M::OpenParenExpected, 4},
      {"sin x", M::OpenParenExpected, 5, true},
      {"max  1,2", M::OpenParenExpected, 6},
      // ")" expected.
      {"(1+2", M::CloseParenExpected, 5},
      {"((1)", M::CloseParenExpected, 5},
      {"max(1,2", M::CloseParenExpected, 8},
      {"RunAvg(x, 3.5)", M::CloseParenExpected, 12, true},
      {"RunAvg(x, 3", M::CloseParenExpected, 12, true},
      {"RunAvg(x, 3 4)", M::CloseParenExpected, 13, true},
      // Unexpected ")".
      {")", M::UnexpectedCloseParen, 1},
      {"1)", M::UnexpectedCloseParen, 2},
      {"(1))", M::UnexpectedCloseParen, 4},
      // Comma expected.
      {"max(1)", M::CommaExpected, 6},
      {"if(1,2)", M::CommaExpected, 7},
      {"BetaInc(1,2)", M::CommaExpected, 12},
      {"RunAvg(x)", M::CommaExpected, 9, true},
      // Unexpected comma.
      {"max(1,2,3)", M::UnexpectedComma, 8},
      {"(1,2)", M::UnexpectedComma, 3},
      {"1,2", M::UnexpectedComma, 2},
      {",", M::UnexpectedComma, 1},
      {"max(,2)", M::UnexpectedComma, 5},
      {"max(1+,2)", M::UnexpectedComma, 7},
      {"if(1,2,3,4)", M::UnexpectedComma, 9},
      {"sin(1,2)", M::UnexpectedComma, 6},
      // Unexpected end of line.
      {"sin(", M::UnexpectedEndOfLine, 4},
      {"sin)", M::UnexpectedEndOfLine, 4},
      {"sin()", M::UnexpectedEndOfLine, 6},
      {"()", M::UnexpectedEndOfLine, 3},
      {"1+", M::UnexpectedEndOfLine, 3},
      {"1+   ", M::UnexpectedEndOfLine, 3},
      {"-", M::UnexpectedEndOfLine, 2},
      {"max(1,)", M::UnexpectedEndOfLine, 8},
  };
  for (const ErrorCase& c : cases) {
    TRPNExpression e;
    const QString formula = QString::fromUtf8(c.formula);
    try {
      e.Compile(formula, c.withSymbols ? &kSymbols : nullptr);
      // Reached only if Compile did not throw. It records the failure without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << c.formula << " compiled";
    } catch (const EExpressionException& x) {
      EXPECT_EQ(x.Message, QString::fromLatin1(c.message)) << c.formula;
      EXPECT_EQ(x.Position, c.position) << c.formula;
      // The text is stored before the error is thrown, so the exception carries the trimmed
      // formula that its position refers to.
      EXPECT_EQ(x.Expression, e.FormulaText) << c.formula;
    }
  }
}

// Without a symbol list both formulas end in the end-of-line error at position 4, as in the table
// above. A symbol with the function's name lets compilation go on to the next check, so another
// message appears; the formulas are refused either way.
TEST(ExpressionCompiler, SymbolSpelledLikeAFunctionSkipsTheEndOfLineCheck) {
  const QStringList symbols = {QStringLiteral("sin")};
  struct Case {
    const char* formula;
    const char* message;
    int position;
  };
  for (const Case& c : {Case{"sin(", ExpressionMessages::CloseParenExpected, 5},
                        Case{"sin)", ExpressionMessages::OpenParenExpected, 4}}) {
    TRPNExpression e;
    try {
      e.Compile(QString::fromUtf8(c.formula), &symbols);
      ADD_FAILURE() << c.formula << " compiled";
    } catch (const EExpressionException& x) {
      EXPECT_EQ(x.Message, QString::fromLatin1(c.message)) << c.formula;
      EXPECT_EQ(x.Position, c.position) << c.formula;
    }
  }
}

// Compiles and returns the error (message, position), or an empty message.
std::pair<QString, int> compileError(const QString& formula, const QStringList* symbols = nullptr) {
  // A fresh expression for each call, so nothing carries over from a formula compiled earlier.
  TRPNExpression e;
  try {
    e.Compile(formula, symbols);
  } catch (const EExpressionException& x) {
    return {x.Message, x.Position};
  }
  // Error positions start at 1, so 0 goes with the empty message as the sign of success.
  return {QString(), 0};
}

TEST(ExpressionCompiler, RefusesProgramsBeyondTheEvaluationStack) {
  // 64 pending values fit, 65 do not.
  auto nested = [](int depth) {
    // For depth 3 this builds "1+(1+(1))". Each addition has to wait for the parenthesis on its
    // right, so all the operands are on the stack at once.
    QString f;
    for (int k = 1; k < depth; ++k) f += QStringLiteral("1+(");
    f += QLatin1Char('1');
    f += QString(depth - 1, QLatin1Char(')'));
    return f;
  };
  EXPECT_TRUE(compileError(nested(64)).first.isEmpty());
  const auto [message, position] = compileError(nested(65));
  EXPECT_EQ(message, QString::fromLatin1(ExpressionMessages::CompileEvaluateError));
  // Each of the 64 openings "1+(" takes three characters, which puts the operand that no longer
  // fits at 193.
  EXPECT_EQ(position, 64 * 3 + 1);  // the 65th operand
}

TEST(ExpressionCompiler, RefusesProgramsThatWouldReadAnEmptyStack) {
  // The value count balances, but sin() would pop a value that is not there.
  const auto [message, position] = compileError(QStringLiteral("sin()*(2,3)"));
  EXPECT_EQ(message, QString::fromLatin1(ExpressionMessages::CompileEvaluateError));
  EXPECT_EQ(position, 3);
}

TEST(ExpressionCompiler, RefusesOperandsBeyondTheirEightBits) {
  // 256 distinct constants fit, the 257th does not.
  QString sum = QStringLiteral("1");
  // The numbers have to differ because equal literals share a slot. Adding from left to right
  // keeps at most two values pending, so the stack limit plays no part here.
  for (int k = 2; k <= 256; ++k) sum += QStringLiteral("+%1").arg(k);
  EXPECT_TRUE(compileError(sum).first.isEmpty());
  sum += QStringLiteral("+257");
  const auto [message, position] = compileError(sum);
  EXPECT_EQ(message, QString::fromLatin1(ExpressionMessages::CompileEvaluateError));
  // The error is placed at the last digit of the constant that does not fit, which is the end of
  // the formula.
  EXPECT_EQ(position, sum.size());

  // Symbols address columns 1 to 255 only.
  QStringList symbols;
  // Names start at c0, which is column 1. So c254 is column 255, the last one allowed, and c255
  // would be column 256.
  for (int k = 0; k < 300; ++k) symbols << QStringLiteral("c%1").arg(k);
  TRPNExpression e;
  e.Compile(QStringLiteral("c254"), &symbols);
  EXPECT_EQ(e.Codes, (std::vector<int32_t>{91, 255}));
  EXPECT_EQ(compileError(QStringLiteral("1+c255"), &symbols),
            std::make_pair(QString::fromLatin1(ExpressionMessages::InvalidColumnNumber), 3));

  // More than 255 running averages.
  QString windows = QStringLiteral("RunAvg(#1,2)");
  // The calls are identical, but unlike constants each one gets a window of its own. Window
  // numbers start at 1, so 255 of them use up the eight-bit operand.
  for (int k = 2; k <= 255; ++k) windows += QStringLiteral("+RunAvg(#1,2)");
  EXPECT_TRUE(compileError(windows).first.isEmpty());
  windows += QStringLiteral("+RunAvg(#1,2)");
  EXPECT_EQ(compileError(windows),
            std::make_pair(QString::fromLatin1(ExpressionMessages::CompileEvaluateError), int(windows.size())));
}

// A window of 100000 is the largest accepted. RunAvg uses it unchanged, while Smooth rounds it up
// to 100001 values, one more than could be written in the formula.
TEST(ExpressionCompiler, AcceptsTheLargestWindow) {
  TRPNExpression e;
  e.Compile(QStringLiteral("RunAvg(#1,100000)+Smooth(#1,100000)"));
  ASSERT_EQ(e.RunningAverages.size(), 2u);
  EXPECT_EQ(e.RunningAverages[0].Buffer.size(), 100000u);
  const auto& w = e.RunningAverages[1].Weights;
  ASSERT_EQ(w.size(), 100001u);
  // With this many tiny terms the sum is compared within a tolerance, and the middle weight is
  // checked separately, since a sum of 1 alone would not show that the shape is right.
  long double sum = 0;
  for (long double v : w) sum += v;
  EXPECT_NEAR(static_cast<double>(sum), 1.0, 1e-9);
  EXPECT_NEAR(static_cast<double>(w[50000]), 0.0025231, 1e-6);  // the binomial peak, about 1/sqrt(pi n/2)

  // Either side of where the weights leave the normal extended range.
  for (int window : {15999, 16001, 16441}) {
    TRPNExpression s;
    s.Compile(QStringLiteral("Smooth(#1,%1)").arg(window));
    const auto& weights = s.RunningAverages[0].Weights;
    long double total = 0;
    for (long double v : weights) total += v;
    EXPECT_NEAR(static_cast<double>(total), 1.0, 1e-9) << window;
    // One less than the number of weights, the n of the binomial row. For 15999 values n is 15998
    // and the middle weight is about 0.0063.
    const double n = static_cast<double>(weights.size() - 1);
    EXPECT_NEAR(static_cast<double>(weights[weights.size() / 2]), std::sqrt(2 / (3.141592653589793 * n)), 1e-6) << window;
  }
}

// The second formula must not see the constant 2 left by the first: its 3 has to take slot 0, and
// the column reference has to be gone from the program.
TEST(ExpressionCompiler, CompilingAgainStartsAfresh) {
  TRPNExpression e;
  e.Compile(QStringLiteral("#1+2"));
  e.Compile(QStringLiteral("3"));
  EXPECT_EQ(e.Codes, (std::vector<int32_t>{89, 0}));
  EXPECT_EQ(e.ExtendedConstants, (std::vector<long double>{3.0L}));
}

}  // namespace
}  // namespace wl
