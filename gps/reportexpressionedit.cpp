/*
 * Moves a user-defined report column between its stored form and plain editor values, and decides
 * what the editor offers and accepts. ReportColumnRows builds the full list, UsableColumnRows cuts
 * it down for one formula, and GetColumnSymbol turns a chosen row into formula text. An
 * AccumulationType of 2 gives a column a second, cumulative row; the list and the check both
 * follow that rule. HideNonReportFunctions writes to a table outside this code, while the rest
 * works on its arguments.
 */
#include "gps/reportexpressionedit.h"

#include "expressions/expressionfunctions.h"
#include "gps/ttanddsettings.h"
#include "platform/cp1252.h"

#include <algorithm>

namespace wl {

QString GetColumnSymbol(const ReportColumnRow& row) {
  if (row.Column) return row.Column->Symbol;
  const qsizetype colon = row.Text.indexOf(QLatin1Char(':'));
  return (colon < 0 ? row.Text : row.Text.left(colon)).trimmed();
}

// The cap keeps out user columns that follow the standard ones in standardRows; they come from the
// collection instead. The rows point at its expressions and must not outlive them.
QList<ReportColumnRow> ReportColumnRows(const QStringList& standardRows, const TReportExpressionCollection& columns) {
  QList<ReportColumnRow> rows;
  for (qsizetype i = 0; i < standardRows.size() && i < TTandDColumnCount; ++i)
    rows.append(ReportColumnRow{standardRows[i], nullptr, false});
  for (int i = 0; i < columns.Count(); ++i) {
    const TReportExpression* e = columns.GetExpression(i);
    rows.append(ReportColumnRow{QString(), e, false});
    if (e->AccumulationType == 2) rows.append(ReportColumnRow{QString(), e, true});
  }
  return rows;
}

QList<ReportColumnRow> UsableColumnRows(const QList<ReportColumnRow>& rows, const TReportExpression* edited) {
  QList<ReportColumnRow> usable;
  for (qsizetype i = 3; i < rows.size(); ++i) {
    // Standard rows have a null Column, so without the test of edited a new column would match the
    // first of them and get an empty list.
    if (edited && rows[i].Column == edited) break;
    usable.append(rows[i]);
  }
  return usable;
}

ReportExpressionFields LoadFromExpression(const TReportExpression& column) {
  ReportExpressionFields f;
  f.Symbol = column.Symbol;
  f.Formula = column.Formula;
  f.Description = column.Description;
  f.DecimalPlaces = column.DecimalPlaces;
  f.AccumulationType = column.AccumulationType;
  f.SummaryType = column.SummaryType;
  f.PercentChangeNotApplicable = column.DisplayFlags & 1;
  f.DisplayResultAsLetter = column.DisplayFlags & 2;
  return f;
}

void StoreToExpression(const ReportExpressionFields& f, TReportExpression& column) {
  column.Symbol = f.Symbol;
  column.Formula = f.Formula;
  column.Description = f.Description;
  column.DecimalPlaces = f.DecimalPlaces;
  column.AccumulationType = uint8_t(f.AccumulationType);
  column.SummaryType = uint8_t(f.SummaryType);
  // Built from zero: both boxes ticked give 1 | 2 = 3, and higher bits are cleared.
  column.DisplayFlags = uint8_t((f.PercentChangeNotApplicable ? 1 : 0) | (f.DisplayResultAsLetter ? 2 : 0));
}

// The position in the list is the stored value, so the separate column must stay at index 2.
QStringList AccumulationTypeItems() {
  return {QStringLiteral("Don't accumulate this formula"),
          QStringLiteral("This formula is already an accumulation implicitly"),
          QStringLiteral("Accumulate this formula in a separate column ()")};
}

QStringList SummaryTypeItems() {
  return {QStringLiteral("Average of the calculation results for all trip logs  (most common)"),
          QStringLiteral("Calculation result at the averages for all trip logs")};
}

// Cutting at the first parenthesis lets an item be rewritten repeatedly: for the symbol Dist, both
// "column ()" and "column (CAvg)" become "column (CDist)".
QString AccumulationItemForSymbol(const QString& item, const QString& symbol) {
  const qsizetype open = item.indexOf(QLatin1Char('('));
  return (open < 0 ? item : item.left(open)) + QStringLiteral("(C") + symbol + QLatin1Char(')');
}

bool IsSymbolCharacter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '#' || u == '\'';
}

bool IsStreamCharacter(QChar c) {
  // A result of "?" counts as a character the code page lacks, so a real question mark has to be
  // let through before the comparison.
  return c == QLatin1Char('?') || toCp1252(QString(c)) != QByteArrayLiteral("?");
}

namespace {
template <typename Accept>
QString filtered(const QString& text, Accept accept) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text)
    if (accept(c)) out.append(c);
  return out;
}
}  // namespace

QString FilterSymbolText(const QString& text) { return filtered(text, IsSymbolCharacter); }
QString FilterStreamText(const QString& text) { return filtered(text, IsStreamCharacter); }

void HideNonReportFunctions() {
  static constexpr int Shown[] = {fnAbs, fnExp, fnExp10, fnFrac, fnIf, fnLog, fnLog10,
                                  fnMax, fnMin, fnPi,  fnRound, fnSqr, fnSqrt, fnTrunc};
  // Codes start at 1, so entry 0 is left alone. The others are written whether shown or hidden,
  // which overrides earlier flags.
  for (int code = 1; code <= kExpressionFunctionCount; ++code)
    HiddenCatalogFunctions[size_t(code)] = std::find(std::begin(Shown), std::end(Shown), code) == std::end(Shown);
}

ReportExpressionCheck CheckReportExpression(const ReportExpressionFields& f, const TReportExpression* edited,
                                            const TReportExpressionCollection& columns) {
  ReportExpressionCheck check;
  const QString s = f.Symbol;
  // For the label Dist with type 2 the cumulative column is CDist, so both names must be free.
  const QString s2 = f.AccumulationType == 2 ? QStringLiteral("C") + s : s;
  auto fail = [&](const char* message, ReportExpressionFocus focus) {
    check.Message = QString::fromLatin1(message);
    check.Focus = focus;
    return check;
  };
  if (FindExpressionFunction(s) || FindExpressionFunction(s2))
    return fail("There is a function with the same name as the Column Label.\nPlease use a different Column Label.",
                ReportExpressionFocus::Symbol);
  // The standard columns and the rows of every other user column.
  QStringList names;
  for (int c = 0; c < TTandDColumnCount; ++c) names << TTandDColumnCaption(c);
  for (int i = 0; i < columns.Count(); ++i) {
    const TReportExpression* e = columns.GetExpression(i);
    if (e == edited) continue;
    names << e->Symbol;
    if (e->AccumulationType == 2) names << QStringLiteral("C") + e->Symbol;
  }
  // With a blank label s2 can be just "C", and a column of that name would hide the message about
  // the blank label.
  if (!s.isEmpty() && (names.contains(s, Qt::CaseInsensitive) || names.contains(s2, Qt::CaseInsensitive)))
    return fail("There is already a column with that Column Label.\nPlease use a different Column Label.",
                ReportExpressionFocus::Symbol);
  if (s.isEmpty()) return fail("The Column Label may not be blank.", ReportExpressionFocus::Symbol);
  if (s.at(0).isDigit()) return fail("The Column Label must begin with a letter, not a digit.", ReportExpressionFocus::Symbol);
  if (f.Formula.isEmpty()) return fail("The Formula may not be blank.", ReportExpressionFocus::Formula);

  QStringList symbols;
  ListTTandDColumns(symbols, true, columns);
  // The trial is thrown away; what matters is whether Compile throws. Message stays empty then, so
  // callers must look at CompileError or ok() too.
  TRPNExpression trial;
  try {
    trial.Compile(f.Formula, &symbols);
  } catch (const EExpressionException& e) {
    check.CompileError = e;
    check.Focus = ReportExpressionFocus::Formula;
  }
  return check;
}

}  // namespace wl
