// The formula compiler of user-defined report columns, and the evaluator
// that runs what it compiled: a formula typed in the column dialog or read
// from the settings store. The input: the formula on the first line, the
// report's column symbols on the lines after it (at most eight).
// Promises:
// - a formula compiles or is refused with an EExpressionException that
//   carries a message, the formula and a place within it (or just after it);
// - a compiled program has one place per code, and the formula it keeps
//   (what the settings store) compiles again to the same program;
// - the program runs over the rows of a small report, each row giving a
//   number or an EExpressionException with its place, and two runs of the
//   same program over the same rows give the same results.
#include "expressions/rpnexpression.h"
#include "fuzzsupport.h"

#include <cmath>
#include <cstring>

using namespace wl;

namespace {

constexpr int Rows = 4;

class SmallReport : public TVariableList {
public:
  explicit SmallReport(int columns) : columns_(columns) {}
  int RowCount() const override { return Rows; }
  int ColumnCount() const override { return columns_; }
  double GetValue(uint32_t column, uint32_t row) const override {
    if (column == 0 || int(column) > columns_ || int(row) >= Rows)
      throw EExpressionException(QStringLiteral("Nonexistent data: #%1:%2.").arg(column).arg(row));
    // Zeros, negatives and fractions, for the functions' edges.
    return double(int(column) - 2) * 0.5 + double(row) * double(row % 2 ? -1 : 1);
  }

private:
  int columns_;
};

void CheckException(const EExpressionException& e, const QString& formula) {
  FUZZ_PROMISE(!e.Message.isEmpty(), formula);
  FUZZ_PROMISE(e.Position >= 0 && e.Position <= formula.size() + 1,
               QStringLiteral("%1 at %2 of \"%3\"").arg(e.Message).arg(e.Position).arg(formula));
}

// The results of one run over the report's rows: a number's bytes, or the
// message and place of the exception.
QStringList Run(TRPNExpression& e, const SmallReport& report) {
  QStringList results;
  for (int row = 0; row < Rows; ++row) {
    try {
      const double v = e.Evaluate(report);
      char bytes[sizeof v];
      std::memcpy(bytes, &v, sizeof v);
      results << (std::isnan(v) ? QStringLiteral("NaN") : QString::fromLatin1(QByteArray(bytes, sizeof v).toHex()));
    } catch (const EExpressionException& x) {
      CheckException(x, e.FormulaText);
      results << QStringLiteral("%1 at %2").arg(x.Message).arg(x.Position);
    }
  }
  return results;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  QStringList lines = QString::fromUtf8(fuzz::Bytes(data, size)).split(u'\n');
  const QString formula = lines.takeFirst();
  while (lines.size() > 8) lines.removeLast();
  const QStringList symbols = lines;

  TRPNExpression e;
  try {
    e.Compile(formula, &symbols);
  } catch (const EExpressionException& x) {
    CheckException(x, formula);
    return 0;
  }
  FUZZ_PROMISE(e.Codes.size() == e.Positions.size());
  TRPNExpression again;
  try {
    again.Compile(e.FormulaText, &symbols);
  } catch (const EExpressionException& x) {
    fuzz::Broken("the formula kept compiles again", x.Message + QStringLiteral(": ") + e.FormulaText);
  }
  FUZZ_PROMISE(again.Codes == e.Codes && again.Positions == e.Positions &&
                   again.DoubleConstants.size() == e.DoubleConstants.size() &&
                   again.ExtendedConstants.size() == e.ExtendedConstants.size() &&
                   again.RowReferenceColumns == e.RowReferenceColumns,
               QStringLiteral("\"%1\" kept as \"%2\" compiles differently").arg(formula, e.FormulaText));

  // Random draws a new number each run.
  if (e.FormulaText.contains(QLatin1String("random"), Qt::CaseInsensitive)) return 0;
  const SmallReport report(int(symbols.size()) + 2);
  const QStringList first = Run(e, report);
  const QStringList second = Run(again, report);
  FUZZ_PROMISE(first == second, QStringLiteral("\"%1\": %2, then %3")
                                    .arg(e.FormulaText, first.join(QStringLiteral(", ")),
                                         second.join(QStringLiteral(", "))));
  return 0;
}
