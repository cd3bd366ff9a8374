#pragma once
// Formulas of user-defined report columns: compiled once into a postfix
// program, then evaluated once per report row against the row's columns.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace wl {

// A compile or evaluation error with the formula and the 1-based position in
// it, so that the caller can show the formula with the faulty place marked.
class EExpressionException : public std::runtime_error {
public:
  explicit EExpressionException(const QString& message, const QString& expression = QString(), int position = 0);

  QString Message;
  QString Expression;
  int Position = 0;
};

// The messages (texts the user sees).
namespace ExpressionMessages {
inline constexpr const char* UnknownSymbol = "Unknown symbol.";
inline constexpr const char* OperatorExpected = "Operator expected.";
inline constexpr const char* OperatorNotExpected = "Operator not expected.";
inline constexpr const char* InvalidConstant = "Invalid constant.";
inline constexpr const char* UnexpectedExponent = "Unexpected exponent.";
inline constexpr const char* InvalidColumnNumber = "Invalid column number.";
inline constexpr const char* UnknownFunction = "Unknown function.";
inline constexpr const char* OpenParenExpected = "\"(\" expected.";
inline constexpr const char* CloseParenExpected = "\")\" expected.";
inline constexpr const char* UnexpectedCloseParen = "Unexpected \")\".";
inline constexpr const char* CommaExpected = "Comma \",\" expected.";
inline constexpr const char* UnexpectedComma = "Unexpected comma \",\".";
inline constexpr const char* UnexpectedEndOfLine = "Unexpected end of line.";
inline constexpr const char* CompileEvaluateError = "Compile/Evaluate error.";
inline constexpr const char* DivideByZero = "Divide by zero.";
inline constexpr const char* PositiveExpected = "Positive expression expected.";
inline constexpr const char* NonnegativeExpected = "Nonnegative expression expected.";
inline constexpr const char* GreaterThanOneExpected = "Expression greater than 1 expected.";
inline constexpr const char* Underflows = "Expression underflows.";
inline constexpr const char* Overflows = "Expression overflows.";
inline constexpr const char* ArgumentOutOfRange = "Argument out of range.";
inline constexpr const char* NonexistentColumn = "Nonexistent data column number: #%1.";
inline constexpr const char* NonexistentRow = "Nonexistent data row number: #%1.";
}  // namespace ExpressionMessages

// Operation codes of a compiled program. 1 to 64 are the functions in
// catalogue order (see expressionfunctions.h).
enum RpnCode : int {
  rcAdd = 65,
  rcSubtract = 66,
  rcMultiply = 67,
  rcDivide = 68,
  rcRemainder = 69,
  rcPower = 70,
  rcFactorial = 71,
  rcNot = 72,
  rcAnd = 73,
  rcOr = 74,
  rcXor = 75,
  rcEqual = 76,
  rcNotEqual = 77,
  rcLess = 78,
  rcGreater = 79,
  rcLessEqual = 80,
  rcGreaterEqual = 81,
  rcUnaryPlus = 82,
  rcNegate = 83,
  rcOpenParen = 84,
  rcSeparator = 85,
  rcJump = 87,
  rcJumpIfZero = 88,
  rcPushExtended = 89,
  rcPushDouble = 90,
  rcPushColumn = 91,
  rcPushRowReference = 92,
};

// Largest window of RunAvg and Smooth; the buffer is summed per row.
inline constexpr int kMaxRunningAverageWindow = 100000;
// Values the evaluation stack holds at once.
inline constexpr int kEvaluationStackSize = 64;

// Source of column values (columns from 1, rows from 0).
class TVariableList {
public:
  virtual ~TVariableList() = default;
  virtual int RowCount() const { return 1; }
  virtual int ColumnCount() const = 0;
  virtual double GetValue(uint32_t column, uint32_t row) const = 0;
};

using TDoubleArray = std::vector<double>;

// One row of values; the array stays its creator's, who may keep writing it
// (it must outlive this list).
class TDoubleArrayVariableList : public TVariableList {
public:
  explicit TDoubleArrayVariableList(const TDoubleArray& values) : values_(&values) {}
  int ColumnCount() const override { return static_cast<int>(values_->size()); }
  double GetValue(uint32_t column, uint32_t row) const override;

private:
  const TDoubleArray* values_;
};

struct RunningAverageRecord {
  std::vector<long double> Buffer;   // the window
  std::vector<long double> Weights;  // empty for RunAvg; binomial weights for Smooth
};

class TRPNExpression {
public:
  // Compiles the formula; a symbol at list index i names column i + 1 (found
  // without regard to case). Throws EExpressionException.
  void Compile(const QString& formula, const QStringList* symbols = nullptr);

  // Runs the program once (one report row). Throws EExpressionException.
  double Evaluate(const TVariableList& variables);

  QString FormulaText;
  std::vector<int32_t> Codes;
  std::vector<int32_t> Positions;
  std::vector<long double> ExtendedConstants;
  std::vector<double> DoubleConstants;
  std::vector<int32_t> RowReferenceColumns;
  int64_t EvaluationCount = 0;
  std::vector<RunningAverageRecord> RunningAverages;

private:
  [[noreturn]] void failAt(const char* message, int entry) const;
  void verifyProgram();
  double callFunction(int code, double* args, int entry);
  double runningAverage(int code, int record, double x, int entry);
  double fetch(const TVariableList& variables, int entry);
  double power(double a, double b, int entry) const;

  bool compiled_ = false;
  std::vector<double> extendedAsDouble_;  // ExtendedConstants as the stack holds them
  // Per column-reference entry, its slot in the value cache of one evaluation.
  std::vector<int32_t> cacheSlot_;
  std::vector<uint32_t> cacheKeys_;
  std::vector<double> cacheValues_;
  std::vector<int64_t> cacheStamps_;
};

}  // namespace wl
