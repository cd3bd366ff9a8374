#pragma once
// Rounding as the stored numbers expect it: Round is half to even,
// Trunc toward zero; powers of ten are exact constants.
//
// Every float that becomes an integer goes through Round or Trunc: the
// conversion saturates, so a damaged file or an absurd input gives a clamped
// number rather than undefined behaviour. NaN gives 0; values beyond the
// target type's range, the infinities included, give its nearest end.
#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace wl {

template <class I>
concept WholeNumber = std::integral<I> && !std::same_as<I, bool>;

namespace detail {

// x toward zero into I, saturating. The bounds are powers of two, exact in
// every floating type: 2^digits lies one above I's largest value.
template <WholeNumber I, std::floating_point F>
[[gnu::always_inline]] inline I SaturatingTrunc(F x) {
  constexpr F above = F(std::numeric_limits<I>::max() / 2 + 1) * F(2);
  constexpr F lowest = F(std::numeric_limits<I>::min());
  // In range first: one pair of comparisons on the common path.
  if (x >= lowest && x < above) return static_cast<I>(x);
  if (std::isnan(x)) return 0;
  // Below the lowest value, or within one of it: either way its end.
  return x > 0 ? std::numeric_limits<I>::max() : std::numeric_limits<I>::min();
}

}  // namespace detail

// Half to even (the default rounding mode), saturating into I. Adding and
// taking away 2^52 (2^23 for a float) leaves the nearest integer in that
// mode, as nearbyint does, without a library call: the platoon model rounds
// in its innermost loops.
// Always inlined: a call costs more than the rounding.
template <WholeNumber I = int64_t, std::floating_point F>
[[gnu::always_inline]] inline I Round(F x) {
  constexpr F big = F(1) / std::numeric_limits<F>::epsilon();
  // Larger magnitudes are whole already; NaN passes through both tests.
  if (x >= 0) {
    if (x < big) x = (x + big) - big;
  } else if (x > -big) {
    x = (x - big) + big;
  }
  return detail::SaturatingTrunc<I>(x);
}

// Toward zero, saturating into I.
template <WholeNumber I = int64_t, std::floating_point F>
[[gnu::always_inline]] inline I Trunc(F x) {
  return detail::SaturatingTrunc<I>(x);
}

inline double RoundF(double x) { return std::nearbyint(x); }

// Drawing coordinates and lengths in whole pixels, rounded half to even. They
// stay within +-1e9 rather than the int range, so that the sum or difference
// of a few of them still fits.
inline int32_t RoundPixel(double x) { return Round<int32_t>(std::clamp(x, -1.0e9, 1.0e9)); }

// 10^e for |e| <= 22 exactly (each is a double literal), else the library's pow.
inline double Pow10(int e) {
  static constexpr double kPos[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  static constexpr double kNeg[] = {1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                    1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                    1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};
  if (e >= 0 && e <= 22) return kPos[e];
  if (e < 0 && e >= -22) return kNeg[-e];
  return std::pow(10.0, e);
}

// Rounds x to d decimals, half to even on the scaled value.
inline double RoundTo(double x, int decimals) {
  if (decimals >= 0) return std::nearbyint(x * Pow10(decimals)) / Pow10(decimals);
  return std::nearbyint(x / Pow10(-decimals)) * Pow10(-decimals);
}

// Division whose divisor may come from data: gives `none` when the divisor is
// zero or the quotient is not finite.
inline double SafeDiv(double a, double b, double none = 0.0) {
  if (b == 0.0) return none;
  const double q = a / b;
  return std::isfinite(q) ? q : none;
}

}  // namespace wl
