#pragma once
// User-defined columns of the travel-time-and-delay report: each a formula
// over the report's other columns, with the settings that say how it is
// shown and summarised. The collection keeps them in report order.
#include "expressions/rpnexpression.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace wl {

class TReportExpression {
public:
  QString Symbol;
  QString Formula;
  QString Description;
  int32_t DecimalPlaces = 0;
  uint8_t AccumulationType = 0;          // 0 none, 1 already an accumulation, 2 in a separate column
  uint8_t ValueColumnIncluded = 1;
  uint8_t CumulativeColumnIncluded = 1;
  uint8_t SummaryType = 0;               // 0 average of the results, 1 result at the averages
  uint8_t DisplayFlags = 0;              // bit 0 percent change "N/A", bit 1 shown as a letter
  uint8_t Reserved[15] = {};
  // The compiled formula while a report runs; owned.
  std::unique_ptr<TRPNExpression> Compiled;

  // The legend caption: tab, ("C"), symbol, tab, ": ", ("Cumulative "),
  // description, " (= ", ("Cumulative "), formula, ")". Plain: tabs become
  // blanks. Line breaks become blanks and double blanks single ones.
  QString FormatListCaption(bool plain, bool cumulative) const;
};

class TReportExpressionCollection {
public:
  TReportExpressionCollection() = default;
  TReportExpressionCollection(TReportExpressionCollection&&) = default;
  TReportExpressionCollection& operator=(TReportExpressionCollection&&) = default;

  int Count() const { return int(items_.size()); }
  // The number of report columns; a separately accumulated column counts
  // twice when asked.
  int CountColumns(bool cumulativeTwice) const;
  // nullptr outside the list.
  TReportExpression* GetExpression(int index) const;
  TReportExpression* AddExpression(std::unique_ptr<TReportExpression> expression);
  void Clear() { items_.clear(); }
  // Compiles every formula against the symbols (a symbol's position is its
  // column number less one); the first error propagates.
  void CompileAll(const QStringList& symbols);
  void FreeCompiled();

private:
  std::vector<std::unique_ptr<TReportExpression>> items_;
};

}  // namespace wl
