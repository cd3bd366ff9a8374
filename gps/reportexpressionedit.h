#pragma once
// What the column editor does apart from its widgets: the fields of a
// user-defined report column as the editor shows them, the rows of the
// columns a formula may use, the characters each field accepts, and the
// check that runs before the editor accepts a column.
#include "expressions/reportexpressions.h"
#include "expressions/rpnexpression.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace wl {

// One row of the Preferences dialog's column list as the editor's
// `ColumnsList` offers it: a standard column's plain legend text
// (" symbol : description"), or a user column (Column set; Second for the
// cumulative row of a separately accumulated column).
struct ReportColumnRow {
  QString Text;
  const TReportExpression* Column = nullptr;
  bool Second = false;
};

// The rows of the column list: the standard rows (the first 51 entries of
// the plain legend, which lists the user columns after them), then each user
// column (two rows for a separately accumulated one).
QList<ReportColumnRow> ReportColumnRows(const QStringList& standardRows, const TReportExpressionCollection& columns);
// The rows a formula of `edited` may use: those after the first three and
// before the edited column's first row (all of them for a new column).
QList<ReportColumnRow> UsableColumnRows(const QList<ReportColumnRow>& rows, const TReportExpression* edited);

// The symbol a row inserts into the formula: a user column's symbol (also
// on its cumulative row), a standard row's text up to its first ":", trimmed.
QString GetColumnSymbol(const ReportColumnRow& row);

// The editor's controls as values.
struct ReportExpressionFields {
  QString Symbol;                 // ExpressionName
  QString Formula;                // ExpressionText
  QString Description;            // DescriptionText
  int DecimalPlaces = 0;          // NPrecisionDigits, 0 to 8
  int AccumulationType = 0;       // AccumulationType's item
  int SummaryType = 0;            // AverageCalculationType's item
  bool PercentChangeNotApplicable = false;  // DisplayFlags bit 0
  bool DisplayResultAsLetter = false;       // DisplayFlags bit 1
};

ReportExpressionFields LoadFromExpression(const TReportExpression& column);
// Copies the fields back; the flags are rebuilt from the two check boxes,
// everything the editor does not show (included flags, reserved bytes) stays.
void StoreToExpression(const ReportExpressionFields& fields, TReportExpression& column);

inline constexpr int ReportExpressionDescriptionMaxLength = 255;
inline constexpr int ReportExpressionMaxDecimals = 8;

// The items of AccumulationType and AverageCalculationType.
QStringList AccumulationTypeItems();
QStringList SummaryTypeItems();
// The last accumulation item rewritten for a symbol: its text up to the
// first "(" then "(C", the symbol and ")".
QString AccumulationItemForSymbol(const QString& item, const QString& symbol);

// Characters of a symbol: the ASCII letters and digits, "#" and "'" (what
// the formula language reads in a name, so a symbol survives the
// single-byte stream). Formula and description take any character that
// Windows-1252 holds.
bool IsSymbolCharacter(QChar c);
bool IsStreamCharacter(QChar c);
// The text with every character the field refuses removed.
QString FilterSymbolText(const QString& text);
QString FilterStreamText(const QString& text);

// The editor's opening: hides every catalogue function except abs, exp,
// exp10, Frac, if, log, log10, max, min, pi, Round, Sqr, Sqrt and Trunc. The
// flags stay for the rest of the run; hidden functions still compile.
void HideNonReportFunctions();

enum class ReportExpressionFocus { None, Symbol, Formula };

// The outcome of the OK check: empty Message and no CompileError when the
// column may be accepted.
struct ReportExpressionCheck {
  QString Message;                              // an error box's text
  ReportExpressionFocus Focus = ReportExpressionFocus::None;
  std::optional<EExpressionException> CompileError;  // shown with its position
  bool ok() const { return Message.isEmpty() && !CompileError; }
};

// Checks the fields of `edited` (nullptr or a column not in `columns` for a
// new one) against the function names, the 51 standard columns and the other
// user columns of `columns`, then compiles the formula against the columns
// from the fourth on.
ReportExpressionCheck CheckReportExpression(const ReportExpressionFields& fields, const TReportExpression* edited,
                                            const TReportExpressionCollection& columns);

}  // namespace wl
