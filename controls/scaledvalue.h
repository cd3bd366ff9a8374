#pragma once
// Value logic of the unit-scaled entry field: the field shows and edits the
// value times ScaleFactor, the program reads and writes the unscaled value.
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace wl {

enum class SimpleFieldType {
  sftString, sftChar, sftBoolean, sftYesNo,
  sftLongInt, sftWord, sftInteger, sftByte, sftShortInt,
  sftReal, sftDouble, sftSingle,
  sftExtended, sftComp
};

// Raised when an accessor does not match the field's data type.
class EInvalidDataType : public std::logic_error {
public:
  using std::logic_error::logic_error;
};

bool isIntegerKind(SimpleFieldType t);
bool isFloatKind(SimpleFieldType t);
bool isExtendedKind(SimpleFieldType t);

class ScaledValue {
public:
  explicit ScaledValue(SimpleFieldType type = SimpleFieldType::sftDouble, int decimals = -1);

  SimpleFieldType dataType() const { return type_; }
  double scaleFactor() const { return factor_; }
  // Keeps the unscaled value and rescales the range (a factor of 0 or the
  // current one changes nothing).
  void setScaleFactor(double f);

  // Shown text, in scaled units; parsed with a point as decimal separator.
  const QString& text() const { return text_; }
  void setText(const QString& t) { text_ = t; }
  // Decimals written for float kinds; -1 writes the shortest exact form.
  int decimals() const { return decimals_; }
  void setDecimals(int d) { decimals_ = d; }

  long double rangeLow() const { return low_; }
  long double rangeHigh() const { return high_; }
  void setRange(long double low, long double high) { low_ = low; high_ = high; }

  // True when the text parses as a value of the field's kind inside the range.
  bool isValid() const;
  // What the field takes, for the message that refuses another text:
  // "a number from 0.10 to 200.00", "a whole number from 1 to 5000".
  QString acceptedText() const;

  int64_t getUnscaledInteger() const;
  void setUnscaledInteger(int64_t v);
  double getUnscaledFloat() const;
  void setUnscaledFloat(double v);
  long double getUnscaledExtended() const;
  void setUnscaledExtended(long double v);

private:
  bool parse(long double& shown) const;
  void setShown(long double shown);

  SimpleFieldType type_;
  double factor_ = 1.0;
  QString text_;
  int decimals_;
  long double low_ = 0, high_ = 0;
};

// The message refusing a text the field named caption cannot take.
QString InvalidEntryMessage(const QString& caption, const ScaledValue& v);

}  // namespace wl
