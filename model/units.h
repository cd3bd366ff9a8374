#pragma once
// Units of measure and the formatting of values in the user's units, the
// rounding of diagram scales to standard values, and a few small helpers.
// Distances are held in feet, speeds in miles per hour.
#include "model/diagramrecords.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace wl {

// Inches per diagram size unit (inch, cm), used as value x factor.
extern const double SizeUnitFactors[2];

// Unit name sets of FormatDistance: long names ("feet") and short ones ("ft").
constexpr int LongDistanceNames = 0;
constexpr int ShortDistanceNames = 10;

QString DistanceUnitName(int nameSet, int unit);
QString SpeedUnitName(int unit);       // "f/s", "y/s", "mph", "m/s", "kph"
QString SpeedUnitLongName(int unit);   // "feet/sec" ... "km/hour"
QString SizeUnitName(int unit);        // "inch", "cm"
QString SplitUnitName(int unit);       // "%", "sec"

// The user's units, clamped into their tables.
int DistanceUnit();
int SpeedUnit();
int SizeUnit();

// "%.*f %s": 4 decimals for miles and kilometers, none otherwise.
QString FormatDistance(int nameSet, double feet);
// The speed in the user's unit with at most one decimal, then the unit.
QString FormatSpeed(double mph);
// "%.2f seconds/%s" in the diagram size unit.
QString FormatVerticalScale(const DiagramTimingPlanRecord& plan);
// "%.2f %s/%s"; empty for a Time-Location diagram.
QString FormatHorizontalScale(const DiagramParmRecord& layout);

// p = 10^e with the sign of x, e one below the ceiling of log10 |x|: an exact
// power of ten falls in the decade below it (|x| = 1 gives e = -1, p = 0.1).
// Zero gives e = 0, p = 0.
void SplitPowerOfTen(double x, int& exponent, double& power);
// Rounds a scale up to 1, 2, ... 6 or 10 times a power of ten.
void RoundToStandardScale(double& x);
void RoundToStandardScale(float& x);

double TextLineHeightInches(const LabelFontRecord& font);
// The diagram height left for the plot after the title and the text lines
// below it; 6.5 when the text fills the diagram.
double PlotHeightWithoutText(const DiagramTimingPlanRecord& plan, const TLabelFonts& fonts);
// The vertical scale that shows the plan's cycles (the automatic choice plus
// one) in the plot height; rounded when the standard vertical scale is on.
void FitVerticalScale(DiagramTimingPlanRecord& plan, const TLabelFonts& fonts, double cycle);

// The text between the first "(" and the following ")" replaced by inner.
QString ReplaceTextInParens(const QString& text, const QString& inner);
// Lower case, each run of letters and digits starting with a capital.
QString CapitalizeWords(const QString& text);
// ArcTan2(y, x), with +-pi/2 exactly for x = 0.
double PolarAngle(double x, double y);

template <typename T>
void AssignFlagBits(T& flags, T mask, bool set) {
  flags = set ? T(flags | mask) : T(flags & ~mask);
}
template <typename T>
bool HasAnyFlagBit(T value, T mask) {
  return (value & mask) != 0;
}
// Copies the source record into count consecutive slots.
inline void ReplicateRecord(void* destination, int count, const void* source, size_t size) {
  for (int i = 0; i < count; ++i) std::memcpy(static_cast<char*>(destination) + size_t(i) * size, source, size);
}

}  // namespace wl
