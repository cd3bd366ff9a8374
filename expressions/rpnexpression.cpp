/*
 * Translates a formula into a flat list of postfix codes and runs that list on a small stack of
 * doubles. Compile reads the text once, holding operators back until their operands are written,
 * then verifyProgram proves the stack depth and assigns cache slots, and Evaluate relies on both
 * without checking again. Codes and Positions run in parallel, so a failure at an entry can point
 * into the formula text. EvaluationCount ties evaluations together: it stamps cached column
 * values, places values in the running-average buffers and is the point number.
 */
#include "expressions/rpnexpression.h"

#include "platform/numeric.h"
#include "expressions/expressionfunctions.h"
#include "expressions/specialfunctions.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace wl {

namespace M = ExpressionMessages;

EExpressionException::EExpressionException(const QString& message, const QString& expression, int position)
    : std::runtime_error(message.toStdString()), Message(message), Expression(expression), Position(position) {}

// Columns count from 1. Row 0, which fetch passes for a plain column reference, and row 1 both
// read the same single row of values.
double TDoubleArrayVariableList::GetValue(uint32_t column, uint32_t row) const {
  if (row > 1) throw EExpressionException(QString::fromLatin1(M::NonexistentRow).arg(row));
  if (column == 0 || column > values_->size())
    throw EExpressionException(QString::fromLatin1(M::NonexistentColumn).arg(column));
  return (*values_)[column - 1];
}

namespace {

// ------------------------------------------------------------ lexical help

bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }
// Restricted to ASCII on purpose of the name syntax: QChar's own letter test would also accept
// accented and non-Latin letters.
bool isLetter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}
bool isBlank(QChar c) {
  const char16_t u = c.unicode();
  return u == ' ' || u == '\t' || u == '\r' || u == '\n';
}
bool isExponentLetter(QChar c) { return c.unicode() == 'E' || c.unicode() == 'e'; }

// A range test on the codes. The loops that empty the operator stack stop at the first entry for
// which this is false, so parentheses, separators and functions must stay outside the range.
bool isOperator(int code) { return code >= rcAdd && code <= rcNegate; }

// A higher number binds tighter. The signs and "not" stand above the power, so -2^2 is (-2)^2 and
// gives 4. Factorial shares the level of the power, so 2^3! is (2^3)!.
int priorityOf(int code) {
  switch (code) {
    case rcOr:
    case rcXor: return 2;
    case rcAnd: return 3;
    case rcEqual:
    case rcNotEqual: return 4;
    case rcLess:
    case rcGreater:
    case rcLessEqual:
    case rcGreaterEqual: return 5;
    case rcAdd:
    case rcSubtract: return 6;
    case rcMultiply:
    case rcDivide:
    case rcRemainder: return 7;
    case rcPower:
    case rcFactorial: return 8;
    case rcNot:
    case rcUnaryPlus:
    case rcNegate: return 9;
    default: return 10;
  }
}

// Two ranges, because the codes that take one operand must stay out. Compile's value count and
// verifyProgram both take a code in either range to pop two values and push one.
bool isBinary(int code) { return (code >= rcAdd && code <= rcPower) || (code >= rcAnd && code <= rcGreaterEqual); }

// Decimal conversion that ignores the user's locale (the formula language
// always writes a point).
locale_t cLocale() {
  // Created once on first use and kept for the life of the process, so conversions need not switch
  // the global locale.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// An entry waiting on the operator stack: an operator, an open parenthesis, an argument separator
// or a function whose argument list is still open.
struct OperatorItem {
  int code;
  int position;  // 1-based
};

}  // namespace

// Falls back to position 1 when the entry has no position, as for an empty program, where callers
// pass -1.
void TRPNExpression::failAt(const char* message, int entry) const {
  const int position = entry >= 0 && entry < static_cast<int>(Positions.size()) ? Positions[entry] : 1;
  throw EExpressionException(QString::fromLatin1(message), FormulaText, position);
}

// Operands are written at once and operators wait on a stack until one of lower or equal priority,
// a comma, a closing parenthesis or the end releases them: 2+3*4 becomes 2 3 4 * +. The compiled
// mark is set as the last step, so after an exception Evaluate refuses the object.
void TRPNExpression::Compile(const QString& formula, const QStringList* symbols) {
  // Every caller compiles a fresh object; starting clean keeps a second
  // Compile from appending to an earlier program.
  *this = TRPNExpression();

  // Trailing blanks and control characters are cut, so that "position n + 1" in the end-of-formula
  // errors lies right behind the last visible character. Leading blanks stay, which keeps
  // positions equal to those in the user's text.
  int length = formula.size();
  while (length > 0 && formula.at(length - 1).unicode() <= ' ') --length;
  FormulaText = formula.left(length);
  const QString& s = FormulaText;
  const int n = s.size();

  auto fail = [&](const char* message, int position) -> void {
    throw EExpressionException(QString::fromLatin1(message), FormulaText, position);
  };
  // Operands get a position too; without it the two lists would shift against each other and
  // failAt would point to the wrong place.
  auto appendEntry = [&](int code, int position) {
    Codes.push_back(code);
    Positions.push_back(position);
  };
  auto skipBlanks = [&](int j) {
    while (j < n && isBlank(s.at(j))) ++j;
    return j;
  };
  // The first match wins when two symbols differ in case alone. Without a symbol list no name is
  // found.
  auto symbolIndex = [&](const QString& name) -> int {
    if (!symbols) return -1;
    for (int k = 0; k < symbols->size(); ++k)
      if (symbols->at(k).compare(name, Qt::CaseInsensitive) == 0) return k;
    return -1;
  };
  // An integer field at j: a digit run; "." ends it, an exponent letter right
  // after a digit is refused. Returns the index after the digits (j itself
  // when there are none); the value saturates far above every bound.
  auto readInteger = [&](int j, long long& value) {
    value = 0;
    while (j < n && isDigit(s.at(j))) {
      // Digits beyond this point are passed over but no longer counted, so the value cannot exceed
      // 999999999 however long the run is.
      if (value < 100000000LL) value = value * 10 + (s.at(j).unicode() - '0');
      ++j;
    }
    // Catches input such as #3e5, which would otherwise stop after the 3 and give a less fitting
    // error.
    if (j < n && j > 0 && isDigit(s.at(j - 1)) && isExponentLetter(s.at(j))) fail(M::UnexpectedExponent, j + 1);
    return j;
  };

  if (n == 0) fail(M::CompileEvaluateError, 1);

  // Entries lie as they were opened: for a function first its code, then its parenthesis, then one
  // separator for each comma read so far.
  std::vector<OperatorItem> ops;
  // For each "if" still open, the index of the jump operand that has yet to receive its target.
  std::vector<int> jumps;
  // True when a complete operand has just been read. It tells a minus from a sign and a factorial
  // from "not", and refuses two operands in a row.
  bool operand = false;
  int i = 0;
  while (true) {
    i = skipBlanks(i);
    if (i >= n) break;
    const QChar ch = s.at(i);
    const char16_t u = ch.unicode();

    if (isDigit(ch) || u == '.' || u == '~') {
      // Constant.
      if (operand) fail(M::OperatorExpected, i + 1);
      // A leading "~" asks for a constant held as a double instead of long double. A sign directly
      // behind it belongs to the constant, not to a negate operator.
      const bool isDouble = u == '~';
      int j = i;
      bool negative = false;
      if (isDouble) {
        ++j;
        if (j < n && (s.at(j).unicode() == '+' || s.at(j).unicode() == '-')) {
          negative = s.at(j).unicode() == '-';
          ++j;
        }
      }
      const int numberStart = j;
      bool dot = false;
      int digits = 0;
      // A second point ends the number: in 1.2.3 the rest, .3, starts a new constant and is
      // refused because an operator is due.
      while (j < n) {
        if (isDigit(s.at(j))) {
          ++digits;
          ++j;
        } else if (s.at(j).unicode() == '.' && !dot) {
          dot = true;
          ++j;
        } else {
          break;
        }
      }
      if (j == numberStart) fail(M::InvalidConstant, j + 1);
      // An exponent letter that is the very last character is left alone; it is then read as a
      // name and refused for the missing operator. With anything behind it, at least one exponent
      // digit is required.
      if (j < n && isExponentLetter(s.at(j)) && j + 1 < n) {
        ++j;
        if ((s.at(j).unicode() == '+' || s.at(j).unicode() == '-') && j + 1 < n) ++j;
        const int expStart = j;
        while (j < n && isDigit(s.at(j))) ++j;
        if (j == expStart) fail(M::InvalidConstant, j + 1);
        if (j < n && isExponentLetter(s.at(j))) fail(M::UnexpectedExponent, j + 1);
      }
      // The index behind the number, counted from 0, equals the position of its last character,
      // counted from 1.
      const int position = j;  // last character
      long double value = 0;
      double doubleValue = 0;
      // A point without digits is accepted and keeps the value 0.
      if (digits > 0) {
        // The double is converted from the text itself, not from the long double, which avoids
        // rounding twice.
        const QByteArray text = s.mid(numberStart, j - numberStart).toLatin1();
        value = strtold_l(text.constData(), nullptr, cLocale());
        doubleValue = strtod_l(text.constData(), nullptr, cLocale());
        // Refuses what overflowed in its own type. A long double constant beyond the double range
        // passes here and fails when it is pushed during evaluation.
        if (!std::isfinite(isDouble ? static_cast<long double>(doubleValue) : value))
          fail(M::InvalidConstant, numberStart + 1);
      }
      if (isDouble) {
        if (negative) doubleValue = -doubleValue;
        // Equal constants share a slot. The index is taken before the push, where the end position
        // is exactly the index the new element gets.
        auto it = std::find(DoubleConstants.begin(), DoubleConstants.end(), doubleValue);
        const int index = static_cast<int>(it - DoubleConstants.begin());
        if (it == DoubleConstants.end()) DoubleConstants.push_back(doubleValue);
        if (index > 255) fail(M::CompileEvaluateError, position);
        appendEntry(rcPushDouble, position);
        appendEntry(index, position);
      } else {
        auto it = std::find(ExtendedConstants.begin(), ExtendedConstants.end(), value);
        const int index = static_cast<int>(it - ExtendedConstants.begin());
        if (it == ExtendedConstants.end()) ExtendedConstants.push_back(value);
        if (index > 255) fail(M::CompileEvaluateError, position);
        appendEntry(rcPushExtended, position);
        appendEntry(index, position);
      }
      operand = true;
      i = j;
      continue;
    }

    if (u == '#') {
      // Column reference #a or row reference #a:b.
      int j = skipBlanks(i + 1);
      if (operand) fail(M::OperatorExpected, j + 1);
      long long first = 0;
      const int firstStart = j;
      j = readInteger(j, first);
      if (j == firstStart) fail(M::InvalidColumnNumber, j + 1);
      if (first > 255) fail(M::InvalidColumnNumber, firstStart + 1);
      int end = j;
      const int colon = skipBlanks(j);
      // A colon at the very end is not consumed here, so the main loop meets it and reports an
      // unknown symbol.
      if (colon < n && s.at(colon).unicode() == ':' && colon + 1 < n) {
        const int secondStart = skipBlanks(colon + 1);
        long long second = 0;
        end = readInteger(secondStart, second);
        if (end == secondStart) fail(M::InvalidColumnNumber, end + 1);
        if (second > 255) fail(M::InvalidColumnNumber, secondStart + 1);
        // The first number goes into a table and the program stores its place there, while the
        // second is stored as it is. As the first row reference of a formula, #5:3 yields the
        // row-reference code followed by 0 and 3.
        auto it = std::find(RowReferenceColumns.begin(), RowReferenceColumns.end(), static_cast<int32_t>(first));
        const int index = static_cast<int>(it - RowReferenceColumns.begin());
        if (it == RowReferenceColumns.end()) RowReferenceColumns.push_back(static_cast<int32_t>(first));
        appendEntry(rcPushRowReference, end);
        appendEntry(index, end);
        appendEntry(static_cast<int>(second), end);
      } else {
        appendEntry(rcPushColumn, end);
        appendEntry(static_cast<int>(first), end);
      }
      operand = true;
      i = end;
      continue;
    }

    if (isLetter(ch)) {
      int j = i + 1;
      // Because "#" and the apostrophe may continue a name, x#1 is a single name and not x
      // followed by a column reference.
      while (j < n && (isLetter(s.at(j)) || isDigit(s.at(j)) || s.at(j).unicode() == '#' || s.at(j).unicode() == '\''))
        ++j;
      if (operand) fail(M::OperatorExpected, i + 1);
      const QString name = s.mid(i, j - i);
      // Functions are looked up first, so a column symbol spelled like a function cannot be
      // reached by its name.
      const int function = FindExpressionFunction(name);
      if (function == 0) {
        const int symbol = symbolIndex(name);
        if (symbol < 0) fail(M::UnknownFunction, i + 1);
        if (symbol > 254) fail(M::InvalidColumnNumber, i + 1);  // beyond the 8-bit column operand
        appendEntry(rcPushColumn, j);
        // Columns count from 1, hence the added one; with the limit above, the stored number is at
        // most 255.
        appendEntry(symbol + 1, j);
        operand = true;
        i = j;
        continue;
      }
      // A function without arguments is an operand by itself and takes no parentheses: in pi() the
      // open parenthesis is refused because an operator is due.
      if (ExpressionFunctionAt(function).Arguments == 0) {
        appendEntry(function, j);
        operand = true;
        i = j;
        continue;
      }
      if (j >= n) fail(M::OpenParenExpected, n + 1);
      if (j == n - 1 && symbolIndex(name) < 0) fail(M::UnexpectedEndOfLine, j + 1);
      const int paren = skipBlanks(j);
      if (paren >= n || s.at(paren).unicode() != '(') fail(M::OpenParenExpected, paren + 1);
      // The function goes below its parenthesis, which the next pass of the loop pushes. It is
      // written to the program when the list closes, after the code of its arguments.
      ops.push_back({function, j});
      operand = false;
      i = j;
      continue;
    }

    // Operators and separators.
    const int position = i + 1;
    int code = 0;
    int width = 1;
    switch (u) {
      case '(':
        if (operand) fail(M::OperatorExpected, position);
        ops.push_back({rcOpenParen, position});
        ++i;
        continue;

      case ')': {
        // Finishes the last argument or the bracketed expression before the parenthesis is
        // matched.
        while (!ops.empty() && isOperator(ops.back().code)) {
          appendEntry(ops.back().code, ops.back().position);
          ops.pop_back();
        }
        if (ops.empty()) fail(M::UnexpectedCloseParen, position);
        int count = 0;
        while (!ops.empty() && ops.back().code == rcSeparator) {
          ops.pop_back();
          ++count;
        }
        if (ops.empty() || ops.back().code != rcOpenParen) fail(M::UnexpectedCloseParen, position);
        ops.pop_back();
        // Arguments are one more than the separators: max(1,2) has one separator and so a count of
        // 2. Too many were already refused at the comma.
        ++count;
        if (!ops.empty() && IsExpressionFunction(ops.back().code)) {
          const OperatorItem function = ops.back();
          if (count < ExpressionFunctionAt(function.code).Arguments) fail(M::CommaExpected, position);
          // "if" has no code of its own; closing it gives the jump that ends the middle argument
          // its target, the end of the last argument.
          if (function.code == fnIf) {
            if (jumps.empty()) fail(M::CompileEvaluateError, position);
            Codes[jumps.back()] = static_cast<int>(Codes.size()) - 1;
            jumps.pop_back();
          } else {
            appendEntry(function.code, function.position);
          }
          ops.pop_back();
        }
        operand = true;
        ++i;
        continue;
      }

      case ',': {
        // Completes the argument to the left, so that its value is on the stack before any code of
        // the next argument.
        while (!ops.empty() && isOperator(ops.back().code)) {
          appendEntry(ops.back().code, ops.back().position);
          ops.pop_back();
        }
        if (ops.empty()) fail(M::UnexpectedComma, position);
        int top = static_cast<int>(ops.size()) - 1;
        int markers = 0;
        while (top >= 0 && ops[top].code == rcSeparator) {
          --top;
          ++markers;
        }
        if (top < 0 || ops[top].code != rcOpenParen) fail(M::UnexpectedComma, position);
        const int under = top - 1;
        const int function = under >= 0 ? ops[under].code : 0;

        // The window size is not compiled as an expression, because the buffer and weights are
        // sized now. This branch also reads the closing parenthesis, so the general case for it
        // never sees these two functions.
        if (markers == 0 && (function == fnRunAvg || function == fnSmooth)) {
          // The window: a literal integer, then the closing parenthesis.
          ops.pop_back();
          // The parenthesis was just removed, so the top is the function itself, and its position
          // is the one wanted in errors.
          appendEntry(function, ops.back().position);
          const int numberStart = skipBlanks(i + 1);
          long long window = 0;
          const int numberEnd = readInteger(numberStart, window);
          if (numberEnd == numberStart) fail(M::InvalidConstant, numberStart + 1);
          if (window > kMaxRunningAverageWindow) fail(M::InvalidConstant, numberStart + 1);
          const int close = skipBlanks(numberEnd);
          if (close >= n || s.at(close).unicode() != ')') fail(M::CloseParenExpected, close + 1);
          RunningAverageRecord record;
          if (function == fnRunAvg) {
            record.Buffer.assign(static_cast<size_t>(window), 0.0L);
          } else {
            // Smoothing needs a middle point, so an even window grows by one: 4 becomes 5.
            const int size = static_cast<int>(window % 2 == 1 ? window : window + 1);
            record.Buffer.assign(static_cast<size_t>(size), 0.0L);
            record.Weights.resize(static_cast<size_t>(size));
            // Up to 16000 the product form stays within the normal extended
            // range; wider windows take the weights from logarithms.
            const bool product = size - 1 <= 16000;
            // The weights are the binomial coefficients of size - 1 divided by 2^(size - 1), which
            // makes their sum 1. For a window of 5 they are 1, 4, 6, 4 and 1 sixteenths.
            const long double w0 = std::pow(0.5L, static_cast<long double>(size - 1));
            for (int k = 0; k < size; ++k) {
              if (product) {
                record.Weights[k] = k == 0 ? w0 : BinomialChoose(static_cast<uint16_t>(size - 1), static_cast<uint16_t>(k)) * w0;
              } else {
                // The same weight from factorials written as gamma functions: subtracting
                // logarithms keeps the huge coefficient and the tiny power of two from leaving the
                // range before they cancel.
                record.Weights[k] = std::exp(LogGammaOfPositive(size) - LogGammaOfPositive(k + 1.0L) -
                                             LogGammaOfPositive(size - k) - (size - 1) * std::log(2.0L));
              }
            }
          }
          RunningAverages.push_back(std::move(record));
          if (RunningAverages.size() > 255) fail(M::CompileEvaluateError, close + 1);
          // The record number counts from 1, and runningAverage takes the one off again. It is
          // stored after the push, so the size is the number of the new record.
          appendEntry(static_cast<int>(RunningAverages.size()), close + 1);
          ops.pop_back();
          operand = true;
          i = close + 1;
          continue;
        }

        // A comma needs a finished argument before it and room for another after it. For a
        // function of two arguments the second comma finds one marker, and 1 + 1 >= 2 refuses it.
        if (!operand || under < 0 ||
            (IsExpressionFunction(function) && markers + 1 >= ExpressionFunctionAt(function).Arguments))
          fail(M::UnexpectedComma, position);
        // The commas of "if" write jumps, so that one branch alone is evaluated. A target is
        // stored as the entry before the one to continue at. For if(1,2,3) the conditional jump is
        // at 2 with its operand at 3, the jump at 6 with its operand at 7, and the third argument
        // at 8. Entry 3 receives 7 and entry 7 receives 9, so a zero condition continues at 8 and
        // the end of the middle argument at 10, the end of the program.
        if (function == fnIf) {
          if (markers == 0) {
            appendEntry(rcJumpIfZero, position);
            appendEntry(0, position);
            jumps.push_back(static_cast<int>(Codes.size()) - 1);
          } else {
            if (jumps.empty()) fail(M::CompileEvaluateError, position);
            appendEntry(rcJump, position);
            appendEntry(0, position);
            // Done after the jump was appended, so that the false case lands behind it. The open
            // slot then passes to the new jump, whose target is known at the closing parenthesis.
            Codes[jumps.back()] = static_cast<int>(Codes.size()) - 1;
            jumps.back() = static_cast<int>(Codes.size()) - 1;
          }
        }
        ops.push_back({rcSeparator, position});
        // A sign at the start of the next argument must be read as a sign and not as a
        // subtraction.
        operand = false;
        ++i;
        continue;
      }

      // The same character has two meanings: after an operand it joins or follows it, elsewhere it
      // is a prefix.
      case '+': code = operand ? rcAdd : rcUnaryPlus; break;
      case '-': code = operand ? rcSubtract : rcNegate; break;
      case '!': code = operand ? rcFactorial : rcNot; break;
      case '*': code = rcMultiply; break;
      case '/': code = rcDivide; break;
      case '%': code = rcRemainder; break;
      case '^': code = rcPower; break;
      case '&': code = rcAnd; break;
      case '|': code = rcOr; break;
      case '\\': code = rcXor; break;
      case '=': code = rcEqual; break;
      case '<':
        code = rcLess;
        // The longer operators are tried first; otherwise a<=b would be read as "<" and then a
        // stray "=".
        if (i + 1 < n && s.at(i + 1).unicode() == '=') {
          code = rcLessEqual;
          width = 2;
        } else if (i + 1 < n && s.at(i + 1).unicode() == '>') {
          code = rcNotEqual;
          width = 2;
        }
        break;
      case '>':
        code = rcGreater;
        if (i + 1 < n && s.at(i + 1).unicode() == '=') {
          code = rcGreaterEqual;
          width = 2;
        }
        break;
      default: fail(M::UnknownSymbol, position);
    }
    i += width;

    if (code == rcUnaryPlus) continue;  // never stored
    // A prefix operator releases nothing, because its own operand has yet to come. In 2^-3 the
    // negate lies above the power and is written first, giving 2 3 negate power.
    if (code == rcNegate || code == rcNot) {
      ops.push_back({code, position});
      continue;
    }
    if (!operand) fail(M::OperatorNotExpected, position);
    const int priority = priorityOf(code);
    // Releasing equal priorities as well makes operators group from the left: 8-3-2 is 3, and
    // 2^3^2 is (2^3)^2, which is 64.
    while (!ops.empty() && isOperator(ops.back().code) && priorityOf(ops.back().code) >= priority) {
      appendEntry(ops.back().code, ops.back().position);
      ops.pop_back();
    }
    // Factorial stands behind its operand, so it is written at once and the result counts as an
    // operand again.
    if (code == rcFactorial) {
      appendEntry(code, position);
      operand = true;
    } else {
      ops.push_back({code, position});
      operand = false;
    }
  }

  while (!ops.empty()) {
    const OperatorItem top = ops.back();
    // A parenthesis left at the end was never closed; the position behind the last character is
    // where it is missing.
    if (top.code == rcOpenParen) fail(M::CloseParenExpected, n + 1);
    if (isOperator(top.code)) appendEntry(top.code, top.position);
    ops.pop_back();
  }

  // The program must leave exactly one value.
  int values = 0;
  // Counts values without following jumps. Both jumps count as minus one, so the condition and the
  // two branches of an "if" add up to a single value. This also refuses ((1,2)), whose comma
  // passes the parser but leaves two values.
  for (size_t k = 0; k < Codes.size(); ++k) {
    const int code = Codes[k];
    if (code == rcPushExtended || code == rcPushDouble || code == rcPushColumn) {
      ++values;
      ++k;
    } else if (code == rcPushRowReference) {
      ++values;
      k += 2;
    } else if (isBinary(code)) {
      --values;
    } else if (code == rcJump || code == rcJumpIfZero) {
      --values;
      ++k;
    } else if (code == fnRunAvg || code == fnSmooth) {
      ++k;
    } else if (IsExpressionFunction(code)) {
      values -= ExpressionFunctionAt(code).Arguments - 1;
    }
  }
  if (values > 1) fail(M::OperatorExpected, n + 1);
  if (values < 1) fail(M::UnexpectedEndOfLine, n + 1);

  verifyProgram();
  // Converted once here so that evaluation pushes plain doubles. A constant too large for a double
  // becomes infinite and is refused when pushed.
  extendedAsDouble_.assign(ExtendedConstants.begin(), ExtendedConstants.end());
  compiled_ = true;
}

// Follows the stack depth through the program (both branches of every "if")
// so that evaluation can never read an empty stack or overrun it; refuses
// programs whose depth is inconsistent or exceeds the evaluation stack.
void TRPNExpression::verifyProgram() {
  const int size = static_cast<int>(Codes.size());
  // Holds the stack depth before each entry, with -1 for not yet reached. The extra element stands
  // for the end of the program, which jumps may target.
  std::vector<int> depthAt(static_cast<size_t>(size) + 1, -1);
  depthAt[0] = 0;
  // Two ways to the same entry, such as both branches of an "if", must arrive with the same depth;
  // otherwise later code would find its operands in the wrong place.
  auto reach = [&](int target, int depth, int entry) {
    if (target < 0 || target > size) failAt(M::CompileEvaluateError, entry);
    if (depthAt[target] >= 0 && depthAt[target] != depth) failAt(M::CompileEvaluateError, entry);
    depthAt[target] = depth;
  };
  int pc = 0;
  while (pc < size) {
    const int code = Codes[pc];
    const int depth = depthAt[pc];
    // One forward pass is enough because Compile writes forward jumps. The entry behind an
    // unconditional jump must already have been reached from an earlier conditional one.
    if (depth < 0) failAt(M::CompileEvaluateError, pc);
    int pops = 0;
    int pushes = 1;
    int operands = 0;
    if (code == rcPushExtended || code == rcPushDouble || code == rcPushColumn) {
      pops = 0;
      operands = 1;
    } else if (code == rcPushRowReference) {
      pops = 0;
      operands = 2;
    } else if (isBinary(code)) {
      pops = 2;
    } else if (code == rcFactorial || code == rcNot || code == rcNegate) {
      pops = 1;
    } else if (code == rcJumpIfZero) {
      if (depth < 1) failAt(M::CompileEvaluateError, pc);
      // The condition is popped on both ways out, whether the jump is taken or not.
      reach(pc + 2, depth - 1, pc);
      reach(Codes[pc + 1] + 1, depth - 1, pc);
      pc += 2;
      continue;
    } else if (code == rcJump) {
      reach(Codes[pc + 1] + 1, depth, pc);
      pc += 2;
      continue;
    } else if (code == fnRunAvg || code == fnSmooth) {
      pops = 1;
      operands = 1;
    } else if (IsExpressionFunction(code)) {
      pops = ExpressionFunctionAt(code).Arguments;
    } else {
      failAt(M::CompileEvaluateError, pc);
    }
    if (depth < pops) failAt(M::CompileEvaluateError, pc);
    const int after = depth - pops + pushes;
    if (after > kEvaluationStackSize) failAt(M::CompileEvaluateError, pc);
    if (pc + 1 + operands > size) failAt(M::CompileEvaluateError, pc);
    reach(pc + 1 + operands, after, pc);
    pc += 1 + operands;
  }
  // One value at the end is what lets Evaluate return the bottom of the stack.
  if (depthAt[size] != 1) failAt(M::CompileEvaluateError, size - 1);

  // One cache slot per distinct column reference (column, row in the upper
  // 16 bits), so that each is fetched once per evaluation.
  cacheSlot_.assign(Codes.size(), -1);
  cacheKeys_.clear();
  for (pc = 0; pc < size;) {
    const int code = Codes[pc];
    uint32_t key = 0;
    int operands = 0;
    if (code == rcPushColumn) {
      key = static_cast<uint32_t>(Codes[pc + 1]);
      operands = 1;
    } else if (code == rcPushRowReference) {
      // Puts the table place of a row reference above the column: place 1 and column 3 give 65536
      // + 3 = 65539.
      key = static_cast<uint32_t>(Codes[pc + 2]) | (static_cast<uint32_t>(Codes[pc + 1]) << 16);
      operands = 2;
    } else {
      // The widths must agree with what Compile writes for each code. A wrong one would make an
      // operand be read as a code, so a new code with an operand has to be added here as well.
      pc += (code == rcPushExtended || code == rcPushDouble || code == rcJump || code == rcJumpIfZero ||
             code == fnRunAvg || code == fnSmooth)
                ? 2
                : 1;
      continue;
    }
    auto it = std::find(cacheKeys_.begin(), cacheKeys_.end(), key);
    if (it == cacheKeys_.end()) {
      cacheKeys_.push_back(key);
      it = cacheKeys_.end() - 1;
    }
    // Kept at the entry of the code itself, where fetch looks it up; entries that are not
    // references stay at -1.
    cacheSlot_[pc] = static_cast<int32_t>(it - cacheKeys_.begin());
    pc += 1 + operands;
  }
  cacheValues_.assign(cacheKeys_.size(), 0.0);
  // Evaluate raises the count before anything is fetched, so a stamp of 0 matches no evaluation
  // and marks an empty slot.
  cacheStamps_.assign(cacheKeys_.size(), 0);
}

// ---------------------------------------------------------------- evaluation

double TRPNExpression::fetch(const TVariableList& variables, int entry) {
  const int slot = cacheSlot_[entry];
  if (cacheStamps_[slot] == EvaluationCount) return cacheValues_[slot];
  uint32_t column = 0;
  uint32_t row = 0;
  if (Codes[entry] == rcPushColumn) {
    column = static_cast<uint32_t>(Codes[entry + 1]);
  } else {
    // In a row reference the row operand comes first and the column second.
    row = static_cast<uint32_t>(Codes[entry + 1]);
    column = static_cast<uint32_t>(Codes[entry + 2]);
  }
  double value = 0;
  try {
    value = variables.GetValue(column, row);
  } catch (EExpressionException& e) {
    // The variable list knows neither the formula nor the place, so both are filled in on the
    // exception object itself before it travels on.
    e.Expression = FormulaText;
    e.Position = Positions[entry];
    throw;
  } catch (const std::exception&) {
    failAt(M::CompileEvaluateError, entry);
  }
  // Stored after a successful fetch, so a failed one leaves no stamp behind.
  cacheValues_[slot] = value;
  cacheStamps_[slot] = EvaluationCount;
  return value;
}

// Keeps the latest values in a ring whose slot follows from EvaluationCount. The results are
// therefore right when the expression is evaluated once per point, in the order of the points.
double TRPNExpression::runningAverage(int code, int record, double x, int entry) {
  RunningAverageRecord& r = RunningAverages[record - 1];
  const int64_t n = static_cast<int64_t>(r.Buffer.size());
  if (n == 0) failAt(M::CompileEvaluateError, entry);  // a RunAvg window of 0 divides by zero
  const int64_t c = EvaluationCount;
  r.Buffer[(c - 1) % n] = x;
  long double result = 0;
  if (code == fnRunAvg) {
    // Until the window has filled, the average covers the slots written so far: with a window of 3
    // and the values 3 and 6, the second result is 9 / 2.
    const int64_t m = std::min(n, c);
    for (int64_t k = 0; k < m; ++k) result += r.Buffer[k];
    result /= m;
  } else {
    // Fills the window with the first value, so that the first result equals it and zeros do not
    // pull the start down.
    if (c == 1) std::fill(r.Buffer.begin(), r.Buffer.end(), static_cast<long double>(x));
    // The newest value was just written at c - 1, so slot c modulo n is the oldest and k runs from
    // oldest to newest. With n = 3 and c = 4 the slots are 1, 2 and 0, holding points 2, 3 and 4.
    for (int64_t k = 0; k < n; ++k) result += r.Buffer[(c + k) % n] * r.Weights[k];
  }
  const double value = static_cast<double>(result);
  if (!std::isfinite(value)) failAt(M::CompileEvaluateError, entry);
  return value;
}

// Takes its arguments straight from the evaluation stack, first argument lowest. Failures are
// reported at the function's own entry, and the caller puts the result in place of the first
// argument.
double TRPNExpression::callFunction(int code, double* args, int entry) {
  const int count = ExpressionFunctionAt(code).Arguments;
  // Comparisons with NaN are invalid operations.
  for (int k = 0; k < count; ++k)
    if (std::isnan(args[k])) failAt(M::CompileEvaluateError, entry);
  auto outOfRange = [&]() { failAt(M::ArgumentOutOfRange, entry); };
  // The special functions iterate on their arguments: these must be finite.
  auto requireFinite = [&]() {
    for (int k = 0; k < count; ++k)
      if (!std::isfinite(args[k])) failAt(M::CompileEvaluateError, entry);
    // Clears an error left by an earlier call, so that checked reports what the coming call
    // raises. Hence requireFinite goes before each use of checked.
    SpecialFunctionError = false;
  };
  auto checked = [&](long double v) {
    if (TakeSpecialFunctionError()) outOfRange();
    return v;
  };
  // Rounded argument that must fit an unsigned 16-bit value.
  auto word = [&](double v) -> uint16_t {
    const double r = RoundF(v);
    // Written as a negated range so that NaN would fail too. The test has to precede the
    // conversion, which needs a value that fits.
    if (!(r >= 0 && r <= 65535)) outOfRange();
    return Trunc<uint16_t>(r);
  };
  // Arguments the function does not have read as 0, so no stack entry beyond its own is touched.
  const long double x = count > 0 ? args[0] : 0.0L;
  const long double y = count > 1 ? args[1] : 0.0L;
  const long double z = count > 2 ? args[2] : 0.0L;
  long double r = 0;
  bool error = false;

  switch (code) {
    case fnAbs: r = std::fabs(x); break;
    case fnAiryAi:
    case fnAiryBi: {
      requireFinite();
      long double ai = 0, bi = 0;
      AiryValues(x, ai, bi, error);
      if (error) outOfRange();
      r = code == fnAiryAi ? ai : bi;
      break;
    }
    case fnAiryAiPrime:
    case fnAiryBiPrime: {
      requireFinite();
      long double ai = 0, bi = 0;
      AiryDerivatives(x, ai, bi, error);
      if (error) outOfRange();
      r = code == fnAiryAiPrime ? ai : bi;
      break;
    }
    case fnArccos:
      // Principal value in [0, pi] for negative arguments too.
      if (std::fabs(x) > 1) failAt(M::CompileEvaluateError, entry);
      r = std::acos(x);
      break;
    case fnArccosh:
      if (x <= 1) failAt(M::GreaterThanOneExpected, entry);
      r = std::acosh(x);
      break;
    case fnArcsin:
      if (std::fabs(x) > 1) failAt(M::CompileEvaluateError, entry);
      r = std::asin(x);
      break;
    case fnArcsinh: r = std::asinh(x); break;
    case fnArctan: r = std::atan(x); break;
    case fnArctanh:
      if (x <= -1 || x == 1) outOfRange();
      if (x > 1) failAt(M::CompileEvaluateError, entry);
      r = std::atanh(x);
      break;
    case fnBesselI:
    case fnBesselK:
    case fnBesselIPrime:
    case fnBesselKPrime: {
      requireFinite();
      // One call yields both functions and both derivatives, and the code picks which of the four
      // is the result. The J and Y group and the spherical functions work the same way.
      const BesselPair b = BesselIKPair(x, y, error);
      if (error) outOfRange();
      r = code == fnBesselI ? b.first : code == fnBesselK ? b.second : code == fnBesselIPrime ? b.firstPrime : b.secondPrime;
      break;
    }
    case fnBesselJ:
    case fnBesselY:
    case fnBesselJPrime:
    case fnBesselYPrime: {
      requireFinite();
      const BesselPair b = BesselJYPair(x, y, error);
      if (error) outOfRange();
      r = code == fnBesselJ ? b.first : code == fnBesselY ? b.second : code == fnBesselJPrime ? b.firstPrime : b.secondPrime;
      break;
    }
    case fnBeta: requireFinite(); r = checked(BetaValue(x, y)); break;
    case fnBetaInc: requireFinite(); r = checked(RegularizedIncompleteBeta(x, y, z)); break;
    case fnBinomCof: {
      requireFinite();
      const uint16_t nn = word(args[0]);
      const uint16_t kk = word(args[1]);
      r = checked(BinomialChoose(nn, kk));
      break;
    }
    case fnChi2Prob: requireFinite(); r = checked(ChiSquareDistribution(x, y)); break;
    case fnCi:
    case fnSi: {
      requireFinite();
      long double si = 0, ci = 0;
      SiCiPair(x, si, ci);
      r = checked(code == fnSi ? si : ci);
      break;
    }
    case fnCos: r = std::cos(x); break;
    case fnCosh: r = std::cosh(x); break;
    case fnCumulBin: requireFinite(); r = checked(BinomialTail(x, y, z)); break;
    case fnErf: requireFinite(); r = checked(ErrorFunction(x)); break;
    case fnErfc: requireFinite(); r = checked(ComplementaryErrorFunction(x)); break;
    case fnExp:
    case fnExp10: {
      // A power of ten is computed as e^(x ln 10), so one pair of limits serves both functions.
      // The limits lie just inside the range of a double: x = 308 gives about 709.2 and passes,
      // 309 gives about 711.5 and overflows.
      const long double t = code == fnExp ? x : x * 2.302585092994045684017991454684364208L;
      if (t < -744.4L) failAt(M::Underflows, entry);
      if (t > 709.7L) failAt(M::Overflows, entry);
      r = std::exp(t);
      break;
    }
    case fnExpIntgl: {
      requireFinite();
      const uint16_t nn = word(args[0]);
      r = checked(ExpIntegralEn(nn, y));
      break;
    }
    case fnEi: requireFinite(); r = checked(ExpIntegralEi(x)); break;
    case fnFDistrib: requireFinite(); r = checked(FUpperTail(x, y, z)); break;
    case fnFrac: r = x - std::trunc(x); break;
    case fnFresnelC:
    case fnFresnelS: {
      requireFinite();
      long double s = 0, c = 0;
      FresnelPair(x, s, c);
      r = checked(code == fnFresnelC ? c : s);
      break;
    }
    case fnGamma: requireFinite(); r = checked(GammaValue(x)); break;
    case fnIGammaP: requireFinite(); r = checked(RegularizedLowerGamma(x, y)); break;
    case fnLegndrP: {
      requireFinite();
      // The signs of degree and order are dropped before rounding, so -2 acts as 2.
      const uint16_t l = word(std::fabs(args[0]));
      const uint16_t m = word(std::fabs(args[1]));
      r = AssocLegendre(l, m, z, error);
      if (error) outOfRange();
      break;
    }
    case fnLog:
    case fnLog10:
      if (x <= 0) failAt(M::PositiveExpected, entry);
      r = code == fnLog ? std::log(x) : std::log10(x);
      break;
    case fnMax: r = x >= y ? x : y; break;
    case fnMin: r = x <= y ? x : y; break;
    case fnPi: r = 3.141592653589793; break;
    case fnPointNumber: r = static_cast<long double>(EvaluationCount); break;
    case fnRandom: r = QRandomGenerator::global()->generateDouble(); break;
    case fnRound: r = std::round(x) + 0.0L; break;  // halves away from zero; no negative zero
    case fnSin: r = std::sin(x); break;
    case fnSinh: r = std::sinh(x); break;
    case fnSphBsslJ:
    case fnSphBsslY:
    case fnSphBslJPrime:
    case fnSphBslYPrime: {
      requireFinite();
      // In the default rounding mode halves go to the even neighbour, so an order of 2.5 becomes
      // 2. The limit below keeps the number within the range of an int.
      const double n = std::nearbyint(args[0]);
      if (std::fabs(n) > 1e9) outOfRange();
      const BesselPair b = SphericalBesselPair(Trunc<int>(n), y, error);
      if (error) outOfRange();
      r = code == fnSphBsslJ ? b.first : code == fnSphBsslY ? b.second : code == fnSphBslJPrime ? b.firstPrime : b.secondPrime;
      break;
    }
    case fnSqr: r = x * x; break;
    case fnSqrt:
      if (x < 0) failAt(M::NonnegativeExpected, entry);
      r = std::sqrt(x);
      break;
    case fnStudent: requireFinite(); r = checked(StudentTwoSided(x, y)); break;
    case fnTan: r = std::tan(x); break;
    case fnTanh:
      // Its two exponentials are held as doubles.
      if (std::fabs(x) > 709.782712893384L) failAt(M::CompileEvaluateError, entry);
      r = std::tanh(x);
      break;
    case fnTrunc: r = std::trunc(x) + 0.0L; break;
    default: failAt(M::CompileEvaluateError, entry);
  }
  // The value may fit a long double and still overflow here: the square of 1e200 becomes infinite
  // as a double and is refused.
  const double result = static_cast<double>(r);
  if (!std::isfinite(result)) failAt(M::CompileEvaluateError, entry);
  return result;
}

double TRPNExpression::Evaluate(const TVariableList& variables) {
  // Counts before anything can fail, so a failed evaluation still uses up a point number, and the
  // values cached for the previous point are stale from here on.
  ++EvaluationCount;
  if (!compiled_) failAt(M::CompileEvaluateError, static_cast<int>(Codes.size()) - 1);
  // Pushes and pops below are not checked, because verifyProgram has shown that the depth stays
  // between 0 and this size. A change to the codes must be made in both places.
  double stack[kEvaluationStackSize];
  int sp = 0;
  const int32_t* code = Codes.data();
  const int size = static_cast<int>(Codes.size());
  int pc = 0;
  auto failIfNaN = [&](double v) {
    if (std::isnan(v)) failAt(M::CompileEvaluateError, pc);
  };
  while (pc < size) {
    const int op = code[pc];
    switch (op) {
      case rcPushExtended: {
        const double v = extendedAsDouble_[code[pc + 1]];
        if (!std::isfinite(v)) failAt(M::CompileEvaluateError, pc);  // beyond the double range
        stack[sp++] = v;
        pc += 2;
        continue;
      }
      case rcPushDouble:
        stack[sp++] = DoubleConstants[code[pc + 1]];
        pc += 2;
        continue;
      case rcPushColumn:
        // The value is pushed as delivered, even if it is NaN or infinite; the checks come with
        // the operators and functions that use it.
        stack[sp++] = fetch(variables, pc);
        pc += 2;
        continue;
      case rcPushRowReference:
        stack[sp++] = fetch(variables, pc);
        pc += 3;
        continue;
      case rcJumpIfZero: {
        const double c = stack[--sp];
        // NaN compares unequal to zero and would otherwise choose the true branch.
        failIfNaN(c);
        pc = c == 0 ? code[pc + 1] + 1 : pc + 2;
        continue;
      }
      case rcJump: pc = code[pc + 1] + 1; continue;
      case fnRunAvg:
      case fnSmooth:
        stack[sp - 1] = runningAverage(op, code[pc + 1], stack[sp - 1], pc);
        pc += 2;
        continue;
      default: break;
    }

    if (IsExpressionFunction(op)) {
      // Lowers the stack to the first argument, so the arguments lie in order from there and the
      // result overwrites the first of them.
      sp -= ExpressionFunctionAt(op).Arguments;
      stack[sp] = callFunction(op, stack + sp, pc);
      ++sp;
      ++pc;
      continue;
    }

    double result = 0;
    if (op == rcNegate || op == rcNot || op == rcFactorial) {
      const double a = stack[sp - 1];
      if (op == rcNegate) {
        result = -a;
      } else if (op == rcNot) {
        failIfNaN(a);
        result = a == 0 ? 1 : 0;
      } else {
        if (!std::isfinite(a)) failAt(M::CompileEvaluateError, pc);
        SpecialFunctionError = false;
        // Uses x! = gamma(x + 1), so 3! is gamma(4) = 6 and fractions have a value as well.
        const long double g = GammaValue(static_cast<long double>(a) + 1);
        if (TakeSpecialFunctionError()) failAt(M::ArgumentOutOfRange, pc);
        result = static_cast<double>(g);
      }
      if (!std::isfinite(result)) failAt(M::CompileEvaluateError, pc);
      stack[sp - 1] = result;
      ++pc;
      continue;
    }

    // The right operand was pushed last and so is popped first; the left one stays in place and is
    // overwritten by the result.
    const double b = stack[--sp];
    const double a = stack[sp - 1];
    switch (op) {
      case rcAdd: result = a + b; break;
      case rcSubtract: result = a - b; break;
      case rcMultiply: result = a * b; break;
      case rcDivide:
        if (b == 0) failAt(M::DivideByZero, pc);
        result = a / b;
        break;
      case rcRemainder: {
        if (b == 0) failAt(M::DivideByZero, pc);
        const long double la = a, lb = b;
        // The quotient is cut towards zero, so the result takes the sign of the left operand: -7 %
        // 3 is -7 + 2 * 3 = -1.
        result = static_cast<double>(la - std::trunc(la / lb) * lb);
        break;
      }
      case rcPower: result = power(a, b, pc); break;
      default: {
        // A comparison with NaN would quietly give 0 or 1, so it is refused. Infinite values have
        // a defined order and are let through.
        failIfNaN(a);
        failIfNaN(b);
        // Any value other than zero counts as true, and results are exactly 1 or 0, so they can be
        // used in arithmetic.
        const bool ta = a != 0, tb = b != 0;
        bool v = false;
        switch (op) {
          case rcAnd: v = ta && tb; break;
          case rcOr: v = ta || tb; break;
          case rcXor: v = ta != tb; break;
          case rcEqual: v = a == b; break;
          case rcNotEqual: v = a != b; break;
          case rcLess: v = a < b; break;
          case rcGreater: v = a > b; break;
          case rcLessEqual: v = a <= b; break;
          case rcGreaterEqual: v = a >= b; break;
          default: failAt(M::CompileEvaluateError, pc);
        }
        result = v ? 1 : 0;
      }
    }
    if (!std::isfinite(result)) failAt(M::CompileEvaluateError, pc);
    stack[sp - 1] = result;
    ++pc;
  }
  if (sp > 1) failAt(M::OperatorExpected, size - 1);
  if (sp < 1) failAt(M::UnexpectedEndOfLine, size - 1);
  return stack[0];
}

// Works through exp(b ln |a|) and puts the sign back at the end, which lets the range be checked
// on the exponent before the result is formed.
double TRPNExpression::power(double a, double b, int entry) const {
  // Tested before the exponent, so a base of zero gives 0 for any exponent: 0^0 and 0^-1 are both
  // 0.
  if (std::fabs(a) < 1e-323) return 0;
  if (std::fabs(b) < 1e-323) return 1;
  long double t = 0;
  const long double lb = b;
  if (a > 0) {
    t = lb * std::log(static_cast<long double>(a));
  } else {
    if (std::isnan(b)) failAt(M::CompileEvaluateError, entry);
    // A negative base has a real power here for whole exponents, so (-8)^0.5 is refused. The size
    // limit keeps the later rounding to an integer within range.
    const double f = std::fabs(b - std::trunc(b));
    if (!(f < 1e-323 || f > 1 - 1e-323) || std::fabs(b) >= 2147483647.0) failAt(M::PositiveExpected, entry);
    t = lb * std::log(-static_cast<long double>(a));
  }
  if (std::isnan(t)) failAt(M::CompileEvaluateError, entry);
  if (t < -744.4L) failAt(M::Underflows, entry);
  if (t > 709.7L) failAt(M::Overflows, entry);
  long double r = std::exp(t);
  // An odd exponent restores the sign of a negative base: (-2)^3 is exp(3 ln 2) = 8, turned to -8.
  // The remainder of a negative odd number is -1, hence the test against 0 and not for 1.
  if (a < 0 && Round(b) % 2 != 0) r = -r;
  return static_cast<double>(r);
}

}  // namespace wl
