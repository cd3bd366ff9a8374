/*
 * Converts between the text a field shows, in scaled units, and the value the program uses. The
 * getters parse the text and divide by the factor; the setters multiply and write the text through
 * setShown, so the text is the sole store of the value and its precision limits what can be read
 * back. Each accessor pair serves one group of kinds and throws for the others. The range is kept
 * in scaled units too, which is why a new factor has to rescale it.
 */
#include "controls/scaledvalue.h"

#include "platform/numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace wl {

bool isIntegerKind(SimpleFieldType t) {
  using enum SimpleFieldType;
  return t == sftLongInt || t == sftWord || t == sftInteger || t == sftByte || t == sftShortInt;
}
bool isFloatKind(SimpleFieldType t) {
  using enum SimpleFieldType;
  return t == sftReal || t == sftDouble || t == sftSingle;
}
// Comp belongs to the extended accessors although its text is a whole number, so the code that
// reads or writes text tests for it beside the integer kinds.
bool isExtendedKind(SimpleFieldType t) {
  return t == SimpleFieldType::sftExtended || t == SimpleFieldType::sftComp;
}

namespace {

// Limits of the integer kinds' own widths.
void widthLimits(SimpleFieldType t, int64_t& lo, int64_t& hi) {
  using enum SimpleFieldType;
  switch (t) {
    case sftWord: lo = 0; hi = 65535; break;
    case sftByte: lo = 0; hi = 255; break;
    case sftShortInt: lo = -128; hi = 127; break;
    case sftInteger:
    case sftLongInt:
    default: lo = std::numeric_limits<int32_t>::min(); hi = std::numeric_limits<int32_t>::max(); break;
  }
}

// The largest magnitude setScaleFactor lets a rescaled bound of a float kind reach.
double floatLimit(SimpleFieldType t) {
  using enum SimpleFieldType;
  return t == sftSingle ? 3.4e38 : t == sftReal ? 1.7e38 : 1.7e308;
}

// ln(1.1e4932), the bound of the extended range, as a double.
const double kExtendedLnLimit = std::log(1.1) + 4932.0 * std::log(10.0);

}  // namespace

ScaledValue::ScaledValue(SimpleFieldType type, int decimals) : type_(type), decimals_(decimals) {}

// Reads the text in scaled units without looking at the range. Whole kinds refuse "1.5", and the
// string, character and boolean kinds fail for whatever text they hold. On false the output is not
// set, so callers must not use it.
bool ScaledValue::parse(long double& shown) const {
  const QString t = text_.trimmed();
  if (t.isEmpty()) return false;
  bool ok = false;
  if (isIntegerKind(type_) || type_ == SimpleFieldType::sftComp) {
    const qlonglong v = t.toLongLong(&ok);
    if (!ok) return false;
    if (isIntegerKind(type_)) {
      int64_t lo, hi;
      widthLimits(type_, lo, hi);
      // The width of the kind counts even when no range is set: a Byte field refuses 256.
      if (v < lo || v > hi) return false;
    }
    shown = static_cast<long double>(v);
    return true;
  }
  if (isFloatKind(type_) || type_ == SimpleFieldType::sftExtended) {
    const double v = t.toDouble(&ok);  // C locale: the point is the separator
    if (!ok || !std::isfinite(v)) return false;
    shown = v;
    return true;
  }
  return false;
}

bool ScaledValue::isValid() const {
  long double v;
  if (!parse(v)) return false;
  if (low_ == 0 && high_ == 0) return true;  // no range set
  return v >= low_ && v <= high_;
}

QString ScaledValue::acceptedText() const {
  const bool whole = isIntegerKind(type_) || type_ == SimpleFieldType::sftComp;
  long double low = low_, high = high_;
  // Without a range an integer kind names the limits of its width, as in "a whole number from 0 to
  // 255" for a Byte; other kinds name no bounds.
  if (low == 0 && high == 0) {
    if (!isIntegerKind(type_)) return whole ? QStringLiteral("a whole number") : QStringLiteral("a number");
    int64_t lo, hi;
    widthLimits(type_, lo, hi);
    low = static_cast<long double>(lo);
    high = static_cast<long double>(hi);
  }
  auto shown = [&](long double v) {
    if (whole) return QString::number(static_cast<qlonglong>(v));
    // A bound too small for the field's decimals is written in full.
    const QString fixed = QString::number(static_cast<double>(v), 'f', std::max(decimals_, 0));
    // With 1 decimal a bound of 0.001 would read "0.0", so it is written as "0.001" instead.
    return decimals_ >= 0 && (v == 0 || fixed.toDouble() != 0) ? fixed
                                                                : QString::number(static_cast<double>(v), 'g', 6);
  };
  return QStringLiteral("%1 from %2 to %3")
      .arg(whole ? QStringLiteral("a whole number") : QStringLiteral("a number"), shown(low), shown(high));
}

QString InvalidEntryMessage(const QString& caption, const ScaledValue& v) {
  return QStringLiteral("%1 must be %2.").arg(caption, v.acceptedText());
}

// Whole kinds lose their fraction here, so the integer and Comp setters round before they call.
void ScaledValue::setShown(long double shown) {
  if (isIntegerKind(type_) || type_ == SimpleFieldType::sftComp) {
    text_ = QString::number(Trunc<qlonglong>(shown));
    return;
  }
  // Narrowed first, so the text shows the value a Single can hold.
  if (type_ == SimpleFieldType::sftSingle) shown = static_cast<float>(shown);
  text_ = decimals_ >= 0 ? QString::number(static_cast<double>(shown), 'f', decimals_)
                         : QString::number(static_cast<double>(shown), 'g', type_ == SimpleFieldType::sftSingle ? 7 : 15);
}

int64_t ScaledValue::getUnscaledInteger() const {
  if (!isIntegerKind(type_)) throw EInvalidDataType("field is not of an integer kind");
  long double v;
  // An unreadable text gives 0, the same as an entered 0; isValid tells them apart.
  if (!parse(v)) return 0;
  return Round(static_cast<double>(v / factor_));
}

void ScaledValue::setUnscaledInteger(int64_t v) {
  if (!isIntegerKind(type_)) throw EInvalidDataType("field is not of an integer kind");
  int64_t lo, hi;
  widthLimits(type_, lo, hi);
  // The scaled value is held to the width of the kind, not to the range: a Byte field with factor
  // 10 given 30 shows 255.
  const int64_t s = std::clamp<int64_t>(Round(static_cast<double>(v) * factor_), lo, hi);
  setShown(static_cast<long double>(s));
}

double ScaledValue::getUnscaledFloat() const {
  if (!isFloatKind(type_)) throw EInvalidDataType("field is not of a float kind");
  long double v;
  if (!parse(v)) return 0;
  return static_cast<double>(v / factor_);
}

void ScaledValue::setUnscaledFloat(double v) {
  if (!isFloatKind(type_)) throw EInvalidDataType("field is not of a float kind");
  setShown(static_cast<long double>(v) * factor_);
}

long double ScaledValue::getUnscaledExtended() const {
  if (!isExtendedKind(type_)) throw EInvalidDataType("field is not of an extended kind");
  long double v;
  if (!parse(v)) return 0;
  return v / factor_;
}

void ScaledValue::setUnscaledExtended(long double v) {
  if (!isExtendedKind(type_)) throw EInvalidDataType("field is not of an extended kind");
  const long double s = v * factor_;
  setShown(type_ == SimpleFieldType::sftComp ? std::nearbyint(s) : s);
}

// The unscaled value has to be read under the old factor before the new one is stored, then
// written back. Going from factor 1 to 2, a text of 5 with range 1 to 10 becomes 10 with range 2
// to 20. A text that does not parse is read as 0 and replaced by it.
void ScaledValue::setScaleFactor(double f) {
  if (f == factor_ || f == 0) return;
  const long double r = static_cast<long double>(f) / factor_;
  if (isIntegerKind(type_)) {
    const int64_t u = getUnscaledInteger();
    auto scale = [&](long double l) {
      // The bound is limited before rounding, so the result fits 32 bits.
      return static_cast<long double>(
          Round(static_cast<double>(std::clamp<long double>(l * r, -2147483647.0L, 2147483647.0L))));
    };
    low_ = scale(low_);
    high_ = scale(high_);
    factor_ = f;
    setUnscaledInteger(u);
  } else if (isFloatKind(type_)) {
    const double u = getUnscaledFloat();
    const long double lim = floatLimit(type_);
    low_ = std::clamp<long double>(low_ * r, -lim, lim);
    high_ = std::clamp<long double>(high_ * r, -lim, lim);
    factor_ = f;
    setUnscaledFloat(u);
  } else if (isExtendedKind(type_)) {
    const long double u = getUnscaledExtended();
    auto scale = [&](long double l) -> long double {
      // Logarithms are added because the product itself could overflow. A zero bound is left out,
      // as it has no logarithm. The limit is negative when just one of bound and ratio is
      // negative.
      if (l != 0 && static_cast<double>(std::log(std::fabs(l))) + std::log(std::fabs(static_cast<double>(r))) >=
                        kExtendedLnLimit)
        return ((l < 0) != (r < 0)) ? -1.1e4932L : 1.1e4932L;
      return l * r;
    };
    low_ = scale(low_);
    high_ = scale(high_);
    factor_ = f;
    setUnscaledExtended(u);
  } else {
    // The remaining kinds have no number to convert, so text and range stay as they are.
    factor_ = f;
  }
}

}  // namespace wl
