/*
 * Turns user-defined report columns into length-prefixed binary blocks and back, and keeps the
 * columns in an ordered list that owns them. Saving writes a count and then the blocks; loading
 * reads the same fields in the same order, with a check of the bytes left before each read of a
 * column. Damage is thrown from deep inside with its byte position, and the collection's loader
 * rethrows it with the number of columns already kept. The list also hands each formula to the
 * expression compiler.
 */
#include "expressions/reportexpressions.h"

#include "platform/cp1252.h"

#include <algorithm>

namespace wl {

namespace {

// The 24 bytes of display settings, from DecimalPlaces to the reserved bytes.
constexpr qint64 SettingsBlockSize = 24;

// Leaves the kept count at 0, because the code that notices the damage knows nothing of earlier
// columns; LoadFromStream fills it in.
[[noreturn]] void damaged(const QString& reason, qint64 position) { throw EColumnStreamError(reason, position); }

// Line breaks are widened before the conversion so that the byte count written by writeText
// includes the added carriage returns. For example "a\nb" becomes 4 bytes.
QByteArray streamText(const QString& text, bool formula) {
  if (!formula) return toCp1252(text);
  QString t = text;
  t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return toCp1252(t);
}

// The length counts converted bytes, not QString characters, which is what readText needs to find
// the next field.
void writeText(ByteWriter& out, const QByteArray& bytes) {
  out.write(int32_t(bytes.size()));
  out.writeByteArray(bytes);
}

// A length and its characters, read from a view that ends with the column's
// block; `base` is the view's start in the stream. A length of 0 or less is
// an empty text.
QString readText(ByteReader& block, qint64 base, const char* what, bool formula) {
  if (block.remaining() < 4)
    damaged(QStringLiteral("the column block ends before the length of its %1").arg(QLatin1String(what)),
            base + block.pos());
  // Remembered before the length is read, so that a length that is too large is reported at the
  // field that holds it and not behind it.
  const qint64 at = base + block.pos();
  const int32_t length = block.read<int32_t>();
  if (length <= 0) return QString();
  // Must come before the characters are touched: current() is used below as a raw pointer with
  // this length.
  if (length > block.remaining())
    damaged(QStringLiteral("the %1 claims %2 bytes, but only %3 remain in its column block")
                .arg(QLatin1String(what))
                .arg(length)
                .arg(block.remaining()),
            at);
  QString text = fromCp1252(std::string_view(block.current(), size_t(length)));
  block.skip(length);
  // Undoes the widening done by streamText, so a formula survives a save and load with plain line
  // feeds.
  if (formula) text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

}  // namespace

// The base class gets the full sentence, while Reason keeps the bare text, so that the error can
// be thrown again or worded for the user without repeating the position.
EColumnStreamError::EColumnStreamError(const QString& reason, qint64 position, int kept)
    : StreamError(QStringLiteral("the column stream is damaged at byte %1: %2.").arg(position).arg(reason), position),
      Reason(reason),
      Kept(kept) {}

QString ColumnStreamDamageText(const QString& source, const EColumnStreamError& error) {
  const QString kept = error.Kept == 1 ? QStringLiteral("The 1 whole column read before the damage was kept.")
                                       : QStringLiteral("The %1 whole columns read before the damage were kept.")
                                             .arg(error.Kept);
  // Reason and kept go in through one two-text call, so a percent sign with a digit inside the
  // reason is not taken for a place marker.
  return QStringLiteral("The user-defined report columns in %1 are damaged at byte %2: %3.\r%4")
      .arg(source)
      .arg(error.position())
      .arg(error.Reason, kept);
}

void TReportExpression::WriteToStream(ByteWriter& out) const {
  // The block is built in memory first because its size goes in front of it. That size leaves out
  // its own 4 bytes.
  QByteArray body;
  ByteWriter b(body);
  writeText(b, streamText(Symbol, false));
  writeText(b, streamText(Formula, true));
  writeText(b, streamText(Description, false));
  b.write(DecimalPlaces);
  b.write(AccumulationType);
  b.write(ValueColumnIncluded);
  b.write(CumulativeColumnIncluded);
  b.write(SummaryType);
  b.write(DisplayFlags);
  b.writeBytes(Reserved, sizeof Reserved);
  out.write(int32_t(body.size()));
  out.writeByteArray(body);
}

void TReportExpression::ReadFromStream(ByteReader& in) {
  if (in.remaining() < 4) damaged(QStringLiteral("the stream ends before the size of a column block"), in.pos());
  const qint64 at = in.pos();
  const int32_t size = in.read<int32_t>();
  const qint64 p = in.pos();
  if (size < 0) damaged(QStringLiteral("a column block claims a negative size (%1)").arg(size), at);
  // Checked against the outer reader before the view is made, since the view takes the size on
  // trust.
  if (size > in.remaining())
    damaged(QStringLiteral("a column block claims %1 bytes, but only %2 remain").arg(size).arg(in.remaining()), at);
  // The fields are read from a view that ends with the block, so a block
  // that is too small for them is damage, never a read of the next block.
  ByteReader block(in.current(), size);
  // The three texts have no tags, so their order here must stay that of WriteToStream.
  Symbol = readText(block, p, "symbol", false);
  Formula = readText(block, p, "formula", true);
  Description = readText(block, p, "description", false);
  // One check covers the fixed part: 4 bytes for DecimalPlaces, 5 single bytes and 15 reserved
  // ones make 24.
  if (block.remaining() < SettingsBlockSize)
    damaged(QStringLiteral("the column block of %1 bytes is shorter than its fields").arg(size), p + block.pos());
  DecimalPlaces = block.read<int32_t>();
  AccumulationType = block.read<uint8_t>();
  ValueColumnIncluded = block.read<uint8_t>();
  CumulativeColumnIncluded = block.read<uint8_t>();
  SummaryType = block.read<uint8_t>();
  DisplayFlags = block.read<uint8_t>();
  block.readBytes(Reserved, sizeof Reserved);
  // Bytes a newer writer appended are skipped.
  in.seek(p + size);
}

// With AccumulationType 2, symbol D, description Delay and formula #1, the plain cumulative
// caption is " CD : Cumulative Delay (= Cumulative #1)". Other accumulation types ignore the
// cumulative argument.
QString TReportExpression::FormatListCaption(bool plain, bool cumulative) const {
  const bool second = cumulative && AccumulationType == 2;
  const QString again = second ? QStringLiteral("Cumulative ") : QString();
  QString text = QStringLiteral("\t") + (second ? QStringLiteral("C") : QString()) + Symbol + QStringLiteral("\t: ") +
                 again + Description + QStringLiteral(" (= ") + again + Formula + QStringLiteral(")");
  if (plain) text.replace(QLatin1Char('\t'), QLatin1Char(' '));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  // Comes last because a CR LF pair has just become two blanks, which this joins into one.
  text.replace(QStringLiteral("  "), QStringLiteral(" "));
  return text;
}

int TReportExpressionCollection::CountColumns(bool cumulativeTwice) const {
  int n = 0;
  for (const auto& e : items_) n += (cumulativeTwice && e->AccumulationType == 2) ? 2 : 1;
  return n;
}

TReportExpression* TReportExpressionCollection::GetExpression(int index) const {
  return index >= 0 && size_t(index) < items_.size() ? items_[size_t(index)].get() : nullptr;
}

// The returned pointer stays good while the list grows or is reordered, because the vector moves
// the owning pointers and not the columns. It dies with the column.
TReportExpression* TReportExpressionCollection::AddExpression(std::unique_ptr<TReportExpression> expression) {
  items_.push_back(std::move(expression));
  return items_.back().get();
}

void TReportExpressionCollection::Clear() {
  while (!items_.empty()) items_.pop_back();
}

int TReportExpressionCollection::IndexOf(const TReportExpression* expression) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == expression) return int(i);
  return -1;
}

bool TReportExpressionCollection::MoveExpression(const TReportExpression* expression, int delta) {
  const int from = IndexOf(expression);
  if (from < 0) return false;
  // Widened to 64 bits so that a huge delta cannot overflow before the range test.
  const qint64 to = qint64(from) + delta;
  if (to < 0 || to >= qint64(items_.size()) || to == from) return false;
  auto item = std::move(items_[size_t(from)]);
  // The target index is the column's place after the move. Moving the first of a, b, c, d by 2
  // leaves b, c, d after the erase, and inserting at 2 gives b, c, a, d.
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(item));
  return true;
}

void TReportExpressionCollection::DeleteExpression(const TReportExpression* expression) {
  const int i = IndexOf(expression);
  if (i >= 0) items_.erase(items_.begin() + i);
}

void TReportExpressionCollection::AppendFrom(TReportExpressionCollection& other) {
  // Appending a list to itself would grow the vector while the loop walks through it.
  if (&other == this) return;
  for (auto& e : other.items_) items_.push_back(std::move(e));
  // The moved-from entries are null pointers by now and must not stay in the other list.
  other.items_.clear();
}

void TReportExpressionCollection::SaveToStream(ByteWriter& out) const {
  out.write(int32_t(items_.size()));
  for (const auto& e : items_) e->WriteToStream(out);
}

QByteArray TReportExpressionCollection::SaveToBytes() const {
  QByteArray bytes;
  ByteWriter out(bytes);
  SaveToStream(out);
  return bytes;
}

void TReportExpressionCollection::LoadFromStream(ByteReader& in, bool clearFirst) {
  if (clearFirst) Clear();
  int kept = 0;
  try {
    if (in.remaining() < 4) damaged(QStringLiteral("the stream ends before its column count"), in.pos());
    const qint64 at = in.pos();
    const int32_t count = in.read<int32_t>();
    if (count < 0) damaged(QStringLiteral("the column count is negative (%1)").arg(count), at);
    // Each block moves the reader forward by at least its 4-byte size, so a
    // large count ends at the stream's end.
    for (int32_t i = 0; i < count; ++i) {
      // The column stays outside the list until it was read whole; if the read throws, this
      // pointer frees it.
      auto column = std::make_unique<TReportExpression>();
      column->ReadFromStream(in);
      AddExpression(std::move(column));
      ++kept;
    }
  } catch (const EColumnStreamError& e) {
    // Built anew from the bare reason, so that the message names the position once and carries the
    // true count.
    throw EColumnStreamError(e.Reason, e.position(), kept);
  }
}

void TReportExpressionCollection::CompileAll(const QStringList& symbols) {
  for (const auto& e : items_) {
    // An existing compiled object is used again, since Compile resets it first. When a formula
    // fails, the columns before it remain compiled.
    if (!e->Compiled) e->Compiled = std::make_unique<TRPNExpression>();
    e->Compiled->Compile(e->Formula, &symbols);
  }
}

void TReportExpressionCollection::FreeCompiled() {
  for (const auto& e : items_) e->Compiled.reset();
}

}  // namespace wl
