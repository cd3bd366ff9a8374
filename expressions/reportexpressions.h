#pragma once
// User-defined columns of the travel-time-and-delay report: each a formula
// over the report's other columns, with the settings that say how it is
// shown and summarised. The collection keeps them in report order.
#include "expressions/rpnexpression.h"
#include "platform/bytestream.h"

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

  // The column's block: S (the bytes that follow), the symbol, formula and
  // description (each a 32-bit length and Windows-1252 characters; line
  // breaks as CR LF), then the 24 bytes from DecimalPlaces to the reserved
  // bytes.
  void WriteToStream(ByteWriter& out) const;
  // Reads a block and continues after it, skipping what a newer writer put
  // after the fields. Throws EColumnStreamError (with no column counted) on
  // damage, leaving this column partly filled.
  void ReadFromStream(ByteReader& in);
};

// A damaged column stream: the reason, the byte where the damage was met
// (from the start of the stream) and the whole columns read before it.
class EColumnStreamError : public StreamError {
public:
  EColumnStreamError(const QString& reason, qint64 position, int kept = 0);
  QString Reason;
  int Kept = 0;
};

// The user's message: "The user-defined report columns in <source> are
// damaged at byte ...", with the columns that were kept.
QString ColumnStreamDamageText(const QString& source, const EColumnStreamError& error);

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
  // Frees every column, last first.
  void Clear();
  // The column's index, or -1.
  int IndexOf(const TReportExpression* expression) const;
  // Moves the column by delta places when the target index lies inside the
  // list; otherwise nothing. True when it moved.
  bool MoveExpression(const TReportExpression* expression, int delta);
  // Frees the column; it is then gone from the collection. Nothing when it
  // is not in it.
  void DeleteExpression(const TReportExpression* expression);

  // Moves every column of `other` to the end of this collection.
  void AppendFrom(TReportExpressionCollection& other);

  // The count, then each column's block.
  void SaveToStream(ByteWriter& out) const;
  QByteArray SaveToBytes() const;
  // Reads a stream (after emptying the collection when asked), adding each
  // column once it was read whole. A damaged stream throws
  // EColumnStreamError; the whole columns before the damage stay, the partly
  // read one is dropped. Bytes after the last column are not read.
  void LoadFromStream(ByteReader& in, bool clearFirst);
  // Compiles every formula against the symbols (a symbol's position is its
  // column number less one); the first error propagates.
  void CompileAll(const QStringList& symbols);
  void FreeCompiled();

private:
  std::vector<std::unique_ptr<TReportExpression>> items_;
};

}  // namespace wl
