/*
 * Converts stored values to the user's units for display, and picks diagram scales. The formatters
 * take a unit index from the preferences, forced into its table, and use it for both the factor
 * and the name so that the two agree. Scale fitting works in inches: it measures the height left
 * beside the text, divides the time to show by it and optionally rounds the result to a standard
 * step.
 */
#include "model/units.h"

#include "model/preferences.h"
#include "model/tables.h"
#include "platform/numeric.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace wl {

const double SizeUnitFactors[2] = {1.0, 0.3937007874};

namespace {


// An index outside the table falls back to entry 0, not to the nearest end: 7 of 5 gives 0.
int clampUnit(int unit, int count) { return unit >= 0 && unit < count ? unit : 0; }

}  // namespace

QString DistanceUnitName(int nameSet, int unit) {
  static const char* const longNames[5] = {"feet", "yards", "miles", "meters", "kilometers"};
  static const char* const shortNames[5] = {"ft", "yd", "mi", "m", "km"};
  unit = clampUnit(unit, 5);
  return QString::fromLatin1(nameSet == ShortDistanceNames ? shortNames[unit] : longNames[unit]);
}

QString SpeedUnitName(int unit) {
  static const char* const names[5] = {"f/s", "y/s", "mph", "m/s", "kph"};
  return QString::fromLatin1(names[clampUnit(unit, 5)]);
}

QString SpeedUnitLongName(int unit) {
  static const char* const names[5] = {"feet/sec", "yards/sec", "miles/hour", "meters/sec", "km/hour"};
  return QString::fromLatin1(names[clampUnit(unit, 5)]);
}

QString SizeUnitName(int unit) { return unit == 1 ? QStringLiteral("cm") : QStringLiteral("inch"); }

QString SplitUnitName(int unit) { return unit == 1 ? QStringLiteral("sec") : QStringLiteral("%"); }

int DistanceUnit() { return clampUnit(UnitPrefs.DistanceUnit, 5); }
int SpeedUnit() { return clampUnit(UnitPrefs.SpeedUnit, 5); }
int SizeUnit() { return clampUnit(UnitPrefs.SizeUnit, 2); }

QString FormatDistance(int nameSet, double feet) {
  const int unit = DistanceUnit();
  const int decimals = (unit == 2 || unit == 4) ? 4 : 0;
  return QString::asprintf("%.*f %s", decimals, feet * DistanceUnitFactors[unit],
                           DistanceUnitName(nameSet, unit).toLatin1().constData());
}

QString FormatSpeed(double mph) {
  const int unit = SpeedUnit();
  QString number = QString::number(mph * SpeedUnitFactors[unit], 'f', 1);
  // Turns "35.0" into "35" but leaves "35.5" alone.
  if (number.endsWith(QLatin1String(".0"))) number.chop(2);
  // A tiny negative speed prints as "-0.0" and is "-0" after the step above, so this test has to
  // follow it.
  if (number == QLatin1String("-0")) number = QStringLiteral("0");
  return number + QLatin1Char(' ') + SpeedUnitName(unit);
}

QString FormatVerticalScale(const DiagramTimingPlanRecord& plan) {
  const int size = SizeUnit();
  // The stored scale is per inch, so 20 seconds/inch shows as 7.87 seconds/cm.
  return QString::asprintf("%.2f seconds/%s", double(plan.VerticalScale) * SizeUnitFactors[size],
                           SizeUnitName(size).toLatin1().constData());
}

QString FormatHorizontalScale(const DiagramParmRecord& layout) {
  if (layout.DiagramType == DTTimeLocation) return QString();
  const int unit = DistanceUnit();
  const int size = SizeUnit();
  return QString::asprintf("%.2f %s/%s",
                           double(layout.HorizontalScale) * DistanceUnitFactors[unit] * SizeUnitFactors[size],
                           DistanceUnitName(LongDistanceNames, unit).toLatin1().constData(),
                           SizeUnitName(size).toLatin1().constData());
}

void SplitPowerOfTen(double x, int& exponent, double& power) {
  // The logarithm of these values has no finite result to convert to int; a power of 0 tells the
  // caller there is nothing to round.
  if (x == 0.0 || !std::isfinite(x)) {
    exponent = 0;
    power = 0.0;
    return;
  }
  // One below the ceiling of log10 |x|: an exact power of ten falls in the
  // decade below it (1 gives 0.1), so that a standard scale keeps its value.
  exponent = Trunc<int>(std::ceil(std::log10(std::fabs(x)))) - 1;
  power = x < 0 ? -Pow10(exponent) : Pow10(exponent);
}

void RoundToStandardScale(double& x) {
  int e = 0;
  double p = 0.0;
  SplitPowerOfTen(x, e, p);
  if (p == 0.0) return;  // no scale to round
  // The quotient is positive because p carries the sign of x. Adding a half makes the rounding go
  // up: 23 has p = 10, so 2.3 becomes 2.8, then 3, and the scale is 30.
  double d = RoundF(std::fabs(x / p) + 0.5);
  if (d >= 7 && d <= 9) {
    d = 1;
    // Steps 7 to 9 move on to the next power of ten: 64 gives 7 and ends as 100. The sign is read
    // from the old p before it is overwritten.
    p = Pow10(e + 1) * (p < 0 ? -1.0 : 1.0);
  }
  x = d * p;
}

void RoundToStandardScale(float& x) {
  // The stored single's shortest decimal, so that 0.1f counts as 0.1.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, x).ptr;
  // Preset to x because from_chars leaves its target unchanged when it fails.
  double v = x;
  std::from_chars(text, end, v);
  RoundToStandardScale(v);
  x = float(v);
}

double TextLineHeightInches(const LabelFontRecord& font) { return font.Size / 48.0; }

double PlotHeightWithoutText(const DiagramTimingPlanRecord& plan, const TLabelFonts& fonts) {
  int lines = LayoutPrefs.NameLines;
  if (LayoutPrefs.OffsetPlacement == OPBelowNames) lines += LayoutPrefs.OffsetLines;
  if (LayoutPrefs.ShowDistances) lines += LayoutPrefs.DistanceLines;
  if (LayoutPrefs.ShowTravelTimes) lines += LayoutPrefs.TravelTimeLines;
  // The title takes one line in its own font; the other lines are measured in the intersection
  // name font. With height 10, title size 24, name size 12 and 4 lines this is 10 - 0.5 - 1 = 8.5.
  const double h = plan.Height - TextLineHeightInches(fonts[LFDiagramTitle]) -
                   lines * TextLineHeightInches(fonts[LFIntersectionName]);
  // The fallback keeps the result positive, as FitVerticalScale divides by it.
  return h > 0 ? h : 6.5;
}

void FitVerticalScale(DiagramTimingPlanRecord& plan, const TLabelFonts& fonts, double cycle) {
  // An AutoVScale of 1 means two cycles: with a cycle of 90 and 7.5 inches the scale is 24, or 30
  // after standard rounding.
  double scale = (plan.AutoVScale + 1) * cycle / PlotHeightWithoutText(plan, fonts);
  if (LayoutPrefs.StandardVScale) RoundToStandardScale(scale);
  plan.VerticalScale = float(scale);
}

QString ReplaceTextInParens(const QString& text, const QString& inner) {
  const int open = text.indexOf(QLatin1Char('('));
  if (open < 0) return text;
  const int close = text.indexOf(QLatin1Char(')'), open + 1);
  // Without a closing parenthesis the rest of the text is replaced and none is added.
  if (close < 0) return text.left(open + 1) + inner;
  return text.left(open + 1) + inner + text.mid(close);
}

QString CapitalizeWords(const QString& text) {
  QString result = text.toLower();
  bool inWord = false;
  for (QChar& c : result) {
    // Digits count as part of a word, so "2ND" becomes "2nd" and not "2Nd".
    const bool wordChar = c.isLetterOrNumber();
    if (wordChar && !inWord) c = c.toUpper();
    inWord = wordChar;
  }
  return result;
}

double PolarAngle(double x, double y) {
  // The origin also lands here and gives +pi/2, where atan2 would give 0.
  if (x == 0.0) return y >= 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
  return std::atan2(y, x);
}

}  // namespace wl
