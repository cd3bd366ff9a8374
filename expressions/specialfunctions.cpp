/*
 * Evaluates gamma, beta, error, exponential, Fresnel, sine and cosine integrals, Legendre, Bessel
 * and Airy functions in extended precision, picking a series, a continued fraction or an
 * asymptotic expansion by the size of the arguments. The gamma, beta and integral functions report
 * failure through one sticky per-thread flag: fail() raises it, and many of them return 0 at once
 * while it is set, so it has to be taken before an unrelated calculation starts. The Legendre,
 * Bessel and Airy functions leave that flag alone and report through their own error argument. The
 * distributions reduce to the regularized incomplete gamma and beta functions, and the spherical
 * Bessel and Airy functions reduce to the pairs from BesselJYPair and BesselIKPair.
 */
#include "expressions/specialfunctions.h"

#include "platform/numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace wl {

// Stays raised until TakeSpecialFunctionError clears it, so a failure deep inside a nested call is
// still visible at the end. Each thread has its own flag.
thread_local bool SpecialFunctionError = false;

// Reads and clears in one step. A result of 0 or 1 can be genuine or the product of a failure, so
// this flag is what tells them apart.
bool TakeSpecialFunctionError() {
  const bool was = SpecialFunctionError;
  SpecialFunctionError = false;
  return was;
}

namespace {

constexpr Extended kPi = 3.141592653589793238462643383279502884L;
constexpr Extended kEuler = 0.5772156649015328606065120900824024310L;
constexpr Extended kSqrtTwoPi = 2.506628274631000502415765284811045253L;
constexpr Extended kThird = 1.0L / 3.0L;
constexpr Extended kSqrtThird = 0.5773502691896257645091487805019574557L;

// Divisors of the modified Lentz method are floored here.
constexpr Extended kTiny = 1e-30L;
// Series and continued fractions of the gamma family stop when a step changes
// the result by less than this (relative): extended precision carries it, and
// it leaves the double result exact to its last digits.
constexpr Extended kTolerance = 1e-16L;
// Bessel continued fractions and series.
constexpr Extended kBesselTolerance = 1e-16L;

// Infinity and NaN are returned for singular or undefined values without raising the flag, so
// callers have to test the result for them separately.
constexpr Extended kInfinity = std::numeric_limits<Extended>::infinity();
constexpr Extended kNaN = std::numeric_limits<Extended>::quiet_NaN();

// Iteration bound of a series or continued fraction whose length grows like
// the square root of its arguments; huge arguments that would need more than
// ten million steps are refused instead.
long iterationBound(Extended scale) {
  // A scale of 100 gives 200 + 20 * 10 = 400 steps.
  const Extended bound = 200.0L + 20.0L * std::sqrt(std::fabs(scale));
  // The negated comparison is also true for NaN and infinity, so neither reaches the conversion to
  // an integer below.
  if (!(bound < 1e7L)) return 10000000L;
  return Trunc<long>(bound);
}

// Returns 0 so that a function can raise the flag and leave in a single return statement.
Extended fail() {
  SpecialFunctionError = true;
  return 0;
}

// Zero and the negative whole numbers are the poles of the gamma function.
bool isNonPositiveInteger(Extended x) { return x <= 0 && x == std::floor(x); }

// sin(pi v) and cos(pi v) with exact zeros at whole and half-whole v, so that
// reflections at integer orders do not mix in a rounding residue of the other
// (possibly huge) function.
Extended sinPi(Extended v) {
  // fmod keeps the sign of v, so a negative remainder is shifted into the range 0 to 2 first: v =
  // -0.5 becomes 1.5 and gives exactly -1.
  Extended r = std::fmod(v, 2.0L);  // exact
  if (r < 0) r += 2;
  if (r == 0 || r == 1) return 0;
  if (r == 0.5L) return 1;
  if (r == 1.5L) return -1;
  return std::sin(kPi * r);
}

// Shifting by a half turns the cosine into the sine and inherits its exact cases: cosPi(0.5) is
// sinPi(1), exactly 0.
Extended cosPi(Extended v) { return sinPi(v + 0.5L); }

// Complex numbers for the continued fractions of the Fresnel, sine and cosine
// integrals; reciprocals and quotients scale by the larger part of the
// divisor (Smith's method) so that they neither overflow nor underflow early.
struct Complex {
  Extended re = 0;
  Extended im = 0;
};

Complex operator+(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
Complex operator-(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
Complex operator*(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
Complex operator*(Extended s, Complex a) { return {s * a.re, s * a.im}; }

Complex operator/(Complex a, Complex b) {
  if (std::fabs(b.re) >= std::fabs(b.im)) {
    // The ratio is at most 1 in size here, so the products with it cannot overflow where squaring
    // the divisor's parts would.
    const Extended r = b.im / b.re;
    const Extended den = b.re + b.im * r;
    return {(a.re + a.im * r) / den, (a.im - a.re * r) / den};
  }
  // Example: 1 / (3 + 4i) has the larger imaginary part, so r = 0.75 and den = 3 * 0.75 + 4 =
  // 6.25, which gives 0.12 - 0.16i.
  const Extended r = b.re / b.im;
  const Extended den = b.re * r + b.im;
  return {(a.re * r + a.im) / den, (a.im * r - a.re) / den};
}

Complex reciprocal(Complex b) { return Complex{1, 0} / b; }

// ---------------------------------------------------------------- gamma

bool lowerGammaSeries(Extended a, Extended x, Extended& p) {
  // Sums 1/a + x/(a(a+1)) + x^2/(a(a+1)(a+2)) and so on; each term is the one before times x / ap.
  // For a = 1 and x = 1 the sum 1 + 1/2 + 1/6 + ... is e - 1, and the factor exp(-1) turns it into
  // 0.632.
  Extended ap = a;
  Extended del = 1 / a;
  Extended sum = del;
  const long bound = iterationBound(a + x);
  for (long n = 1; n <= bound; ++n) {
    ap += 1;
    del *= x / ap;
    sum += del;
    if (std::fabs(del) < std::fabs(sum) * kTolerance) {
      // The factor x^a exp(-x) / Gamma(a) is formed from logarithms, because its parts could
      // overflow separately although the product is moderate. The logarithm of x requires x above
      // 0.
      p = sum * std::exp(-x + a * std::log(x) - LogGammaOfPositive(a));
      return true;
    }
  }
  return false;
}

bool upperGammaFraction(Extended a, Extended x, Extended& q) {
  // Modified Lentz evaluation. incompleteGamma comes here with x at or above a + 1, so b starts at
  // about 2 or more and its reciprocal is harmless.
  Extended b = x + 1 - a;
  Extended c = 1 / kTiny;
  Extended d = 1 / b;
  Extended h = d;
  const long bound = iterationBound(a + x);
  for (long i = 1; i <= bound; ++i) {
    // For a = 1 the first numerator is 0, so the loop ends in its first pass with h = 1/x, and q
    // becomes exp(-x), the exact value.
    const Extended an = -i * (i - a);
    b += 2;
    d = an * d + b;
    // A divisor near 0 is replaced by a tiny number; the matching factor in c or d compensates for
    // it in the following steps.
    if (std::fabs(d) < kTiny) d = kTiny;
    c = b + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    const Extended del = d * c;
    h *= del;
    if (std::fabs(del - 1) < kTolerance) {
      q = std::exp(-x + a * std::log(x) - LogGammaOfPositive(a)) * h;
      return true;
    }
  }
  return false;
}

// P(a, x) and Q(a, x) of valid arguments, each without cancellation where it
// is small; false when the series or fraction does not converge.
bool incompleteGamma(Extended a, Extended x, Extended& p, Extended& q) {
  // Handled apart because both methods below take the logarithm of x.
  if (x == 0) {
    p = 0;
    q = 1;
    return true;
  }
  // The series converges quickly below a + 1 and the fraction above it. The computed function is
  // the one that can be small on its side, and the other follows as its complement, so p and q add
  // up to 1.
  if (x < a + 1) {
    if (!lowerGammaSeries(a, x, p)) return false;
    q = 1 - p;
    return true;
  }
  if (!upperGammaFraction(a, x, q)) return false;
  p = 1 - q;
  return true;
}

// Continued fraction of the incomplete beta function (even and odd steps).
bool betaFraction(Extended a, Extended b, Extended x, Extended& result) {
  // The three sums occur in the coefficients of every step. Each pass applies one even and one odd
  // step, and convergence is judged after the odd one.
  const Extended qab = a + b;
  const Extended qap = a + 1;
  const Extended qam = a - 1;
  Extended c = 1;
  Extended d = 1 - qab * x / qap;
  if (std::fabs(d) < kTiny) d = kTiny;
  d = 1 / d;
  Extended h = d;
  const long bound = iterationBound(std::fabs(a) + std::fabs(b));
  for (long m = 1; m <= bound; ++m) {
    const Extended m2 = 2.0L * m;
    // The numerator vanishes when m equals b, so for a positive whole b the even step contributes
    // nothing there. With a = b = 1 and x = 0.25, h starts at 1 / 0.75 = 1.3333 and the first pass
    // leaves it unchanged.
    Extended aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1 + aa * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1 + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    h *= d * c;
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1 + aa * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1 + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    const Extended del = d * c;
    h *= del;
    if (std::fabs(del - 1) < kTolerance) {
      result = h;
      return true;
    }
  }
  return false;
}

}  // namespace

// Lanczos approximation: a short sum of partial fractions corrects a Stirling-like main term. x
// has to be above 0, since the result divides by x and takes a logarithm.
Extended LogGammaOfPositive(Extended x) {
  static constexpr Extended kCoefficients[6] = {76.18009172947146L,     -86.50532032941678L,
                                                24.01409824083091L,     -1.231739572450155L,
                                                0.00120865097386617L,   -5.395239384953e-06L};
  const Extended t = x + 5.5L;
  Extended s = 1.000000000190015L;
  Extended y = x;
  for (const Extended c : kCoefficients) {
    y += 1;
    s += c / y;
  }
  // The main term belongs to Gamma(x + 1); dividing by x inside the last logarithm brings it back
  // to Gamma(x).
  return (x + 0.5L) * std::log(t) - t + std::log(kSqrtTwoPi * s / x);
}

// Returns the logarithm of the absolute value and puts the sign of Gamma(x) into the second
// argument. At a pole it raises the flag, returns 0 and leaves the sign at 1.
Extended LogGammaSigned(Extended x, int& sign) {
  sign = 1;
  if (x > 0) return LogGammaOfPositive(x);
  if (x == std::floor(x)) return fail();
  // Reflection Gamma(x) Gamma(1 - x) = pi / sin(pi x), using sin(pi (1 - x)) = sin(pi x). At x =
  // -0.5 the sine is -1, so the sign is -1 and the size is pi / Gamma(1.5) = 3.5449.
  const Extended s = std::sin(kPi * (1 - x));
  sign = s >= 0 ? 1 : -1;
  return std::log(kPi / std::fabs(s)) - LogGammaOfPositive(1 - x);
}

Extended GammaValue(Extended x) {
  int sign = 1;
  const Extended lg = LogGammaSigned(x, sign);
  // Without this test a pole would come out as exp(0) = 1. A flag raised by an earlier call also
  // ends here.
  if (SpecialFunctionError) return 0;
  return sign * std::exp(lg);
}

Extended RegularizedLowerGamma(Extended a, Extended x) {
  if (SpecialFunctionError) return 0;
  // The integral needs a above 0 and x at or above 0; anything else raises the flag, as does a
  // series or fraction that runs out of steps.
  if (x < 0 || a <= 0) return fail();
  Extended p = 0, q = 0;
  if (!incompleteGamma(a, x, p, q)) return fail();
  return p;
}

Extended RegularizedUpperGamma(Extended a, Extended x) {
  if (SpecialFunctionError) return 0;
  if (x < 0 || a <= 0) return fail();
  Extended p = 0, q = 0;
  if (!incompleteGamma(a, x, p, q)) return fail();
  return q;
}

// Uses erf(x) = P(1/2, x^2) for the size; squaring loses the sign, which is put back because erf
// is odd.
Extended ErrorFunction(Extended x) {
  const Extended p = RegularizedLowerGamma(0.5L, x * x);
  return x < 0 ? -p : p;
}

Extended ComplementaryErrorFunction(Extended x) {
  // 1 - P(1/2, x^2) for x above 0, taken as Q directly so that the far tail
  // keeps its digits.
  if (x > 0) return RegularizedUpperGamma(0.5L, x * x);
  // At or below 0 the value lies between 1 and 2, so adding loses no digits; x = 0 gives exactly
  // 1. After a failure this returns 1, and the flag alone shows it.
  return 1 + RegularizedLowerGamma(0.5L, x * x);
}

// Probability that a chi-square variable with n degrees of freedom stays below chi2. For n = 2 and
// chi2 = 2 this is P(1, 1) = 0.632.
Extended ChiSquareDistribution(Extended chi2, Extended n) { return RegularizedLowerGamma(n / 2, chi2 / 2); }

// Works from logarithms so that large gamma values cancel before the exponential is taken. A pole
// at a, b or a + b raises the flag.
Extended BetaValue(Extended a, Extended b) {
  int sa = 1, sb = 1, sab = 1;
  const Extended la = LogGammaSigned(a, sa);
  const Extended lb = LogGammaSigned(b, sb);
  const Extended lab = LogGammaSigned(a + b, sab);
  if (SpecialFunctionError) return 0;
  // Dividing by a sign equals multiplying by it, so all three signs are simply multiplied. Beta(2,
  // 3) = 1! * 2! / 4! = 1/12.
  return sa * sb * sab * std::exp(la + lb - lab);
}

Extended RegularizedIncompleteBeta(Extended x, Extended a, Extended b) {
  if (SpecialFunctionError) return 0;
  if (x < 0 || x > 1) return kNaN;  // the logarithms of the prefactor are undefined
  if (isNonPositiveInteger(a) || isNonPositiveInteger(b) || isNonPositiveInteger(a + b)) return fail();
  // Both end points leave before the logarithms of x and 1 - x are taken.
  if (x == 0) return 0;
  if (x == 1) return 1;
  int sign = 1;
  // Gamma(a+b) / (Gamma(a) Gamma(b)) x^a (1-x)^b. It keeps its value when a and b swap together
  // with x and 1 - x, so both branches below can use it.
  const Extended prefactor = std::exp(LogGammaSigned(a + b, sign) - LogGammaSigned(a, sign) -
                                      LogGammaSigned(b, sign) + a * std::log(x) + b * std::log(1 - x));
  if (SpecialFunctionError) return 0;
  Extended cf = 0;
  // The fraction converges quickly below this limit; above it the symmetry I(x; a, b) = 1 - I(1 -
  // x; b, a) moves the argument below. For a = b = 1 and x = 0.25 the prefactor is 0.1875, and
  // times 1.3333 it gives 0.25.
  if (x < (a + 1) / (a + b + 2)) {
    if (!betaFraction(a, b, x, cf)) return fail();
    return prefactor * cf / a;
  }
  if (!betaFraction(b, a, 1 - x, cf)) return fail();
  return 1 - prefactor * cf / b;
}

// Probability that a Student variable with v degrees of freedom lies between -t and t. For t = 1
// and v = 1 the beta argument is 0.5 and the result 0.5; t = 0 gives 0.
Extended StudentTwoSided(Extended t, Extended v) {
  const Extended den = v + t * t;
  if (den == 0) return kInfinity;
  return 1 - RegularizedIncompleteBeta(v / den, v / 2, 0.5L);
}

// Probability that an F variable exceeds f. f = 0 makes the beta argument 1 and so the result 1; f
// = 1 with v1 = v2 = 2 gives 0.5.
Extended FUpperTail(Extended f, Extended v1, Extended v2) {
  const Extended den = v2 + v1 * f;
  if (den == 0) return kInfinity;
  return RegularizedIncompleteBeta(v2 / den, v2 / 2, v1 / 2);
}

// Probability of at least k successes in n trials: p = 0.5, k = 1, n = 2 gives 0.75. k = 0 makes
// the beta parameter 0, which raises the flag for p from 0 to 1.
Extended BinomialTail(Extended p, Extended k, Extended n) { return RegularizedIncompleteBeta(p, k, n - k + 1); }

Extended BinomialChoose(uint16_t n, uint16_t k) {
  if (k > n) return kNaN;  // the logarithm of Gamma at 0 or below
  // Adding a half and taking the floor rounds away the residue of the exponential: 5 over 2 gives
  // exactly 10. Large coefficients are only as precise as the logarithms.
  return std::floor(std::exp(LogGammaOfPositive(n + 1.0L) - LogGammaOfPositive(k + 1.0L) -
                             LogGammaOfPositive(n - k + 1.0L)) +
                    0.5L);
}

Extended ExpIntegralEn(uint16_t n, Extended x) {
  if (SpecialFunctionError) return 0;
  if (x < 0) return fail();
  const int nm1 = n - 1;
  // Order 0 has the closed form exp(-x) / x. It and x = 0 leave before the general code, which
  // would divide by 0 or take the logarithm of 0.
  if (n == 0) return x == 0 ? kInfinity : std::exp(-x) / x;
  if (x == 0) return nm1 == 0 ? kInfinity : 1.0L / nm1;
  const long bound = iterationBound(n + x);
  // Above 1 the continued fraction converges quickly; at or below 1 the power series does.
  if (x > 1) {
    Extended b = x + n;
    Extended c = 1 / kTiny;
    Extended d = 1 / b;
    Extended h = d;
    for (long i = 1; i <= bound; ++i) {
      const Extended a = -i * static_cast<Extended>(nm1 + i);
      b += 2;
      d = 1 / (a * d + b);
      c = b + a / c;
      const Extended del = c * d;
      h *= del;
      if (std::fabs(del - 1) < kTolerance) return h * std::exp(-x);
    }
    return fail();
  }
  // The first term has no 1 / (n - 1) for n = 1, where the logarithm takes its place. In higher
  // orders the logarithm enters in the loop, at i = n - 1.
  Extended ans = nm1 != 0 ? 1.0L / nm1 : -std::log(x) - kEuler;
  Extended fact = 1;
  for (long i = 1; i <= bound; ++i) {
    fact *= -x / i;
    Extended del;
    if (i != nm1) {
      del = -fact / (i - nm1);
    } else {
      // The ordinary term would divide by i - nm1 = 0 here. Its limit uses the digamma value of n,
      // which is minus Euler's constant plus 1 + 1/2 + ... + 1/(n - 1). For n = 3 this is the
      // second term.
      Extended psi = -kEuler;
      for (int k = 1; k <= nm1; ++k) psi += 1.0L / k;
      del = fact * (-std::log(x) + psi);
    }
    ans += del;
    if (std::fabs(del) < std::fabs(ans) * kTolerance) return ans;
  }
  return fail();
}

Extended ExpIntegralEi(Extended x) {
  if (SpecialFunctionError) return 0;
  if (x < 0) return fail();
  if (x == 0) return -kInfinity;  // the logarithm of 0
  // For such an argument the series adds nothing visible, so the two leading terms are the answer.
  if (x < kTiny) return std::log(x) + kEuler;
  const long bound = iterationBound(x);
  // The limit is about 36.84. Beyond it the smallest asymptotic term, of the order of exp(-x), has
  // shrunk to about the tolerance, so the divergent series is usable.
  if (x <= -std::log(kTolerance)) {
    // Power series: all terms positive, no cancellation.
    Extended sum = 0;
    // Holds x^k / k!; the term added is this divided by k once more.
    Extended fact = 1;
    for (long k = 1; k <= bound; ++k) {
      fact *= x / k;
      const Extended term = fact / k;
      sum += term;
      if (term < kTolerance * sum) return sum + std::log(x) + kEuler;
    }
    return fail();
  }
  // Asymptotic series, cut where its terms stop decreasing.
  Extended sum = 0;
  // The terms are k! / x^k, which shrink while k is below x and grow afterwards.
  Extended term = 1;
  for (long k = 1; k <= bound; ++k) {
    const Extended prev = term;
    term *= k / x;
    if (term < kTolerance) break;
    if (term < prev) {
      sum += term;
    } else {
      // The terms have stopped shrinking, so the last one added is taken back. At x = 37 this
      // happens at k = 37, where the ratio k / x reaches 1.
      sum -= prev;
      break;
    }
  }
  return std::exp(x) * (1 + sum) / x;
}

// Computes both integrals for the absolute value of x and restores the sign at the end, since both
// are odd. If the iteration does not converge, both stay 0 and the flag is raised.
void FresnelPair(Extended x, Extended& s, Extended& c) {
  s = c = 0;
  const Extended t = std::fabs(x);
  if (t < std::sqrt(kTiny)) {
    s = 0;
    c = t;
  } else if (t <= 1.5L) {
    const Extended f = kPi / 2 * t * t;
    Extended sums = 0;
    Extended sumc = t;
    Extended sum = 0;
    Extended sign = 1;
    Extended term = t;
    bool odd = true;
    Extended n = 3;
    const long bound = iterationBound(t);
    bool converged = false;
    for (long k = 1; k <= bound; ++k) {
      term *= f / k;
      sum += sign * term / n;
      const Extended test = std::fabs(sum) * kTolerance;
      // One run of terms t f^k / k! serves both integrals: odd k belongs to S, even k to C. The
      // sums swap places after each step, and the sign changes after each odd k, so each integral
      // gets an alternating series. The divisor n is 2k + 1.
      if (odd) {
        sign = -sign;
        sums = sum;
        sum = sumc;
      } else {
        sumc = sum;
        sum = sums;
      }
      if (term < test) {
        converged = true;
        break;
      }
      odd = !odd;
      n += 2;
    }
    if (!converged) {
      fail();
      return;
    }
    s = sums;
    c = sumc;
  } else {
    const Extended pix2 = kPi * t * t;
    Complex b{1, -pix2};
    // Stands in for an infinite start value, so that the quotient by it practically vanishes in
    // the first step.
    Complex cc{1 / kTiny, 0};
    Complex d = reciprocal(b);
    Complex h = d;
    Extended n = -1;
    const long bound = iterationBound(t);
    bool converged = false;
    for (long k = 2; k <= bound; ++k) {
      n += 2;
      // The numerators run -1*2, -3*4, -5*6 and so on, as n takes the odd numbers.
      const Extended a = -n * (n + 1);
      b = b + Complex{4, 0};
      d = reciprocal(a * d + b);
      cc = b + Complex{a, 0} / cc;
      const Complex del = cc * d;
      h = h * del;
      if (std::fabs(del.re - 1) + std::fabs(del.im) < kTolerance) {
        converged = true;
        break;
      }
    }
    if (!converged) {
      fail();
      return;
    }
    h = Complex{t, -t} * h;
    // The phase pi t^2 / 2 reduced exactly where t^2 is representable.
    const Extended half = t * t / 2;
    // At t = 2 the half square is 2, so the rotation is exactly 1 + 0i, where the cosine and sine
    // of a rounded 2 pi would leave a residue.
    const Complex rotation{cosPi(half), sinPi(half)};
    // The complex result holds C in its real part and S in its imaginary part.
    const Complex cs = Complex{0.5L, 0.5L} * (Complex{1, 0} - rotation * h);
    c = cs.re;
    s = cs.im;
  }
  if (x < 0) {
    c = -c;
    s = -s;
  }
}

// Si is odd and gets its sign back at the end; ci is computed for the absolute value of x and
// keeps that value for negative x.
void SiCiPair(Extended x, Extended& si, Extended& ci) {
  si = ci = 0;
  const Extended t = std::fabs(x);
  if (t == 0) {
    si = 0;
    // The cosine integral tends to minus infinity at 0; a large finite number is returned, and no
    // flag is raised.
    ci = -1e30L;
    return;
  }
  const long bound = iterationBound(t);
  if (t > 2) {
    Complex b{1, t};
    Complex c{1 / kTiny, 0};
    Complex d = reciprocal(b);
    Complex h = d;
    bool converged = false;
    for (long i = 2; i <= bound; ++i) {
      // The cast makes the product an Extended one: i can reach ten million, whose square would
      // not fit a 32-bit long.
      const Extended a = -static_cast<Extended>(i - 1) * (i - 1);
      b = b + Complex{2, 0};
      d = reciprocal(a * d + b);
      c = b + Complex{a, 0} / c;
      const Complex del = c * d;
      h = h * del;
      if (std::fabs(del.re - 1) + std::fabs(del.im) < kTolerance) {
        converged = true;
        break;
      }
    }
    if (!converged) {
      fail();
      return;
    }
    // After this rotation h is the exponential integral E1 at the imaginary argument i*t, whose
    // real part is -Ci(t) and whose imaginary part is Si(t) - pi/2.
    h = Complex{std::cos(t), -std::sin(t)} * h;
    ci = -h.re;
    si = kPi / 2 + h.im;
  } else {
    Extended sums = 0;
    Extended sumc = 0;
    if (t < std::sqrt(kTiny)) {
      sums = t;
    } else {
      Extended sum = 0;
      Extended sign = 1;
      Extended fact = 1;
      bool odd = true;
      bool converged = false;
      for (long k = 1; k <= bound; ++k) {
        fact *= t / k;
        const Extended term = fact / k;
        sum += sign * term;
        const Extended err = term / std::fabs(sum);
        // The terms t^k / (k k!) are dealt out in turn: odd k to Si, even k to the sum for Ci,
        // with the same swap and sign change as in FresnelPair.
        if (odd) {
          sign = -sign;
          sums = sum;
          sum = sumc;
        } else {
          sumc = sum;
          sum = sums;
        }
        if (err < kTolerance) {
          converged = true;
          break;
        }
        odd = !odd;
      }
      if (!converged) {
        fail();
        return;
      }
    }
    si = sums;
    // The even terms give Ci without its logarithmic part, which is added here; t = 0 has already
    // returned.
    ci = sumc + std::log(t) + kEuler;
  }
  if (x < 0) si = -si;
}

// ---------------------------------------------------------------- Bessel

Extended AssocLegendre(uint16_t l, uint16_t m, Extended x, bool& error) {
  error = false;
  if (std::fabs(x) > 1) {
    error = true;
    return 0;
  }
  Extended pmm = 1;
  if (m > 0) {
    // The factored form keeps digits near x = 1 and -1, where 1 - x^2 would cancel.
    const Extended somx2 = std::sqrt((1 - x) * (1 + x));
    Extended fact = 1;
    for (int i = 1; i <= m; ++i) {
      // Builds the starting value at degree m: (-1)^m times 1*3*5*...*(2m-1) times (1 -
      // x^2)^(m/2). The alternating sign is part of the convention used.
      pmm *= -fact * somx2;
      fact += 2;
    }
  }
  if (l == m) return pmm;
  if (l < m) return 0;
  Extended pmmp1 = x * (2 * m + 1) * pmm;
  if (l == m + 1) return pmmp1;
  Extended pll = 0;
  // Climbs in degree at fixed m from the two values before. For l = 2, m = 0, x = 0.5: (0.5 * 3 *
  // 0.5 - 1 * 1) / 2 = -0.125.
  for (int ll = m + 2; ll <= l; ++ll) {
    pll = (x * (2 * ll - 1) * pmmp1 - (ll + m - 1) * pmm) / (ll - m);
    pmm = pmmp1;
    pmmp1 = pll;
  }
  return pll;
}

// Clenshaw's recurrence, from the highest coefficient down, so no Chebyshev polynomial is formed.
// It maps a..b to -1..1, needs a different from b and at least one coefficient, and takes
// coefficient 0 at half weight.
Extended ChebyshevSeries(const Extended* coefficients, int count, Extended x, Extended a, Extended b) {
  const Extended y = (2 * x - a - b) / (b - a);
  const Extended y2 = 2 * y;
  Extended d = 0;
  Extended dd = 0;
  for (int j = count - 1; j >= 1; --j) {
    const Extended sv = d;
    d = y2 * d - dd + coefficients[j];
    dd = sv;
  }
  return y * d - dd + 0.5L * coefficients[0];
}

void TemmeGammaTerms(Extended mu, Extended& gamma1, Extended& gamma2, Extended& gammaPlus, Extended& gammaMinus) {
  static constexpr Extended kGamma1[7] = {-1.142022680371172L, 0.006516511267076L, 0.000308709017308L,
                                          -3.470626964e-06L,   6.943764e-09L,      3.678e-11L,
                                          -1.36e-13L};
  static constexpr Extended kGamma2[8] = {1.843740587300906L, -0.076852840844786L, 0.001271927136655L,
                                          -4.971736704e-06L,  -3.312612e-08L,      2.4231e-10L,
                                          -1.7e-13L,          -1e-15L};
  // For mu from -1/2 to 1/2 this lies between -1 and 1, the range the coefficients are meant for.
  // The callers shift the order into that range first.
  const Extended y = 8 * mu * mu - 1;
  gamma1 = ChebyshevSeries(kGamma1, 7, y, -1, 1);
  gamma2 = ChebyshevSeries(kGamma2, 8, y, -1, 1);
  // These two are 1 / Gamma(1 + mu) and 1 / Gamma(1 - mu); both are 1 at mu = 0.
  gammaPlus = gamma2 - mu * gamma1;
  gammaMinus = gamma2 + mu * gamma1;
}

namespace {

// Orders and recurrence lengths beyond this are refused rather than looped.
constexpr Extended kMaxRecurrence = 2e7L;

// Steps of the first continued fraction: it needs about x of them where x
// exceeds the order.
long fractionBound(Extended x) {
  // x = 100 allows 10200 steps; the cap keeps the loop finite for huge x.
  const Extended bound = 10000.0L + 2.0L * x;
  return Trunc<long>(bound < kMaxRecurrence ? bound : kMaxRecurrence);
}

// Hankel's expansion of J_v and Y_v for large x, summed until its terms are
// negligible; false when they grow first (the order is too large for x).
bool BesselJYLargeArgument(Extended v, Extended x, Extended& j, Extended& y) {
  const Extended mu = 4 * v * v;
  const Extended ex = 8 * x;
  Extended p = 1;
  Extended q = 0;
  Extended term = 1;
  bool converged = false;
  for (int k = 1; k <= 200; ++k) {
    const Extended odd = 2.0L * k - 1;
    const Extended next = term * (mu - odd * odd) / (k * ex);
    // The expansion is asymptotic, so growing terms mean that it cannot reach the accuracy wanted.
    // For v = 0.5 the first term is already 0, and p = 1, q = 0 is exact.
    if (std::fabs(next) > std::fabs(term)) return false;
    term = next;
    switch (k % 4) {
      case 1: q += term; break;
      case 2: p -= term; break;
      case 3: q -= term; break;
      default: p += term; break;
    }
    if (std::fabs(term) < 1e-19L * (std::fabs(p) + std::fabs(q))) {
      converged = true;
      break;
    }
  }
  if (!converged) return false;
  // theta = x - (v/2 + 1/4) pi, with the phase reduced exactly.
  const Extended phase = v / 2 + 0.25L;
  const Extended cx = std::cos(x), sx = std::sin(x);
  const Extended cp = cosPi(phase), sp = sinPi(phase);
  // Cosine and sine of the difference come from the addition formulas, so that the rounded
  // multiple of pi is never subtracted from x.
  const Extended c = cx * cp + sx * sp;
  const Extended s = sx * cp - cx * sp;
  const Extended a = std::sqrt(2 / (kPi * x));
  j = a * (p * c - q * s);
  y = a * (p * s + q * c);
  return true;
}

// J, Y and derivatives at an order of 0 or more by Steed's method with
// Temme's series below x = 2; false when a fraction does not converge.
bool steedJY(Extended xnu, Extended x, BesselPair& out) {
  // Number of whole steps by which the order is lowered. Below x = 2 the remaining xmu must lie
  // within -1/2..1/2 for Temme's series: order 2.7 gives 3 steps and xmu = -0.3. From 2 on it is
  // enough to come down to about x: order 10.3 at x = 4 gives 7 steps and xmu = 3.3.
  const Extended nlReal = x < 2 ? std::floor(xnu + 0.5L) : std::max<Extended>(0, std::floor(xnu - x + 1.5L));
  if (nlReal > kMaxRecurrence) return false;
  const long nl = Trunc<long>(nlReal);
  const Extended xmu = xnu - nl;
  const Extended xmu2 = xmu * xmu;
  const Extended xi = 1 / x;
  const Extended xi2 = 2 * xi;
  const Extended w = xi2 / kPi;
  int isign = 1;
  // First continued fraction, for the ratio J'/J at the full order. Only the ratio is known here;
  // the size follows later from the Wronskian.
  Extended h = xnu * xi;
  if (h < kTiny) h = kTiny;
  Extended b = xi2 * xnu;
  Extended d = 0;
  Extended c = h;
  const long bound = fractionBound(x);
  bool converged = false;
  for (long i = 1; i <= bound; ++i) {
    b += xi2;
    d = b - d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = b - 1 / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    const Extended del = c * d;
    h = del * h;
    // Each negative denominator changes the sign of J, which the ratio alone would not reveal.
    if (d < 0) isign = -isign;
    if (std::fabs(del - 1) < kBesselTolerance) {
      converged = true;
      break;
    }
  }
  if (!converged) return false;
  // An arbitrary tiny start value with the right sign. Recurring downward is the stable direction
  // for J, and the common scale is removed at the end.
  Extended rjl = isign * kTiny;
  Extended rjpl = h * rjl;
  Extended rjl1 = rjl;
  Extended rjp1 = rjpl;
  Extended fact = xnu * xi;
  for (long l = nl; l >= 1; --l) {
    const Extended rjtemp = fact * rjl + rjpl;
    fact -= xi;
    rjpl = fact * rjtemp - rjl;
    rjl = rjtemp;
    // All four values are scaled together, so the ratio f and the later quotients stay the same.
    // The limit lies beyond the range of a 64-bit double and needs the wider Extended.
    if (std::fabs(rjl) > 1e2000L) {  // rescale; the values at the order only shrink
      rjl *= 1e-2000L;
      rjpl *= 1e-2000L;
      rjl1 *= 1e-2000L;
      rjp1 *= 1e-2000L;
    }
  }
  // Keeps the two divisions by this value defined.
  if (rjl == 0) rjl = kBesselTolerance;
  const Extended f = rjpl / rjl;
  Extended rjmu, rymu, rymup, ry1;
  if (x < 2) {
    const Extended x2 = 0.5L * x;
    const Extended pimu = kPi * xmu;
    // The quotient tends to 1 as xmu goes to 0, where it would be 0/0; whole orders come here. The
    // two similar tests below serve the same purpose.
    fact = std::fabs(pimu) < kBesselTolerance ? 1 : pimu / std::sin(pimu);
    d = -std::log(x2);
    Extended e = xmu * d;
    const Extended fact2 = std::fabs(e) < kBesselTolerance ? 1 : std::sinh(e) / e;
    Extended gam1, gam2, gampl, gammi;
    TemmeGammaTerms(xmu, gam1, gam2, gampl, gammi);
    Extended ff = 2 / kPi * fact * (gam1 * std::cosh(e) + gam2 * fact2 * d);
    e = std::exp(e);
    Extended p = e / (gampl * kPi);
    Extended q = 1 / (e * kPi * gammi);
    const Extended pimu2 = 0.5L * pimu;
    const Extended fact3 = std::fabs(pimu2) < kBesselTolerance ? 1 : std::sin(pimu2) / pimu2;
    const Extended r = kPi * pimu2 * fact3 * fact3;
    c = 1;
    d = -x2 * x2;
    Extended sum = ff + r * q;
    Extended sum1 = p;
    converged = false;
    for (long i = 1; i <= 10000; ++i) {
      // Since xmu is at most 1/2 in size, the divisor is at least 0.75.
      ff = (i * ff + p + q) / (static_cast<Extended>(i) * i - xmu2);
      c *= d / i;
      p /= i - xmu;
      q /= i + xmu;
      const Extended del = c * (ff + r * q);
      sum += del;
      const Extended del1 = c * p - i * del;
      sum1 += del1;
      if (std::fabs(del) < (1 + std::fabs(sum)) * kBesselTolerance) {
        converged = true;
        break;
      }
    }
    if (!converged) return false;
    rymu = -sum;
    ry1 = -sum1 * xi2;
    rymup = xmu * xi * rymu - ry1;
    // The Wronskian J Y' - Y J' = 2 / (pi x) yields the size of J from Y, Y' and the ratio f.
    rjmu = w / (rymup - f * rymu);
  } else {
    // Second continued fraction, complex, giving p + iq. Its first step is written out before the
    // loop, which therefore starts at 2.
    Extended a = 0.25L - xmu2;
    Extended p = -0.5L * xi;
    Extended q = 1;
    const Extended br = 2 * x;
    Extended bi = 2;
    fact = a * xi / (p * p + q * q);
    Extended cr = br + q * fact;
    Extended ci = bi + p * fact;
    Extended den = br * br + bi * bi;
    Extended dr = br / den;
    Extended di = -bi / den;
    Extended dlr = cr * dr - ci * di;
    Extended dli = cr * di + ci * dr;
    Extended temp = p * dlr - q * dli;
    q = p * dli + q * dlr;
    p = temp;
    converged = false;
    for (long i = 2; i <= bound; ++i) {
      a += 2 * (i - 1);
      bi += 2;
      dr = a * dr + br;
      di = a * di + bi;
      if (std::fabs(dr) + std::fabs(di) < kTiny) dr = kTiny;
      fact = a / (cr * cr + ci * ci);
      cr = br + cr * fact;
      ci = bi - ci * fact;
      if (std::fabs(cr) + std::fabs(ci) < kTiny) cr = kTiny;
      den = dr * dr + di * di;
      dr /= den;
      di /= -den;
      dlr = cr * dr - ci * di;
      dli = cr * di + ci * dr;
      temp = p * dlr - q * dli;
      q = p * dli + q * dlr;
      p = temp;
      if (std::fabs(dlr - 1) + std::fabs(dli) < kBesselTolerance) {
        converged = true;
        break;
      }
    }
    if (!converged) return false;
    // This is the ratio Y/J at the lowered order; together with the Wronskian it fixes the size of
    // J but not its sign, which is copied from the recurrence.
    const Extended gam = (p - f) / q;
    rjmu = std::sqrt(w / ((p - f) * gam + q));
    rjmu = std::copysign(rjmu, rjl);
    rymu = rjmu * gam;
    rymup = rymu * (p + q / gam);
    ry1 = xmu * xi * rymu - rymup;
  }
  // Ratio of the true J to the arbitrarily scaled one; it corrects the saved starting values at
  // the full order.
  fact = rjmu / rjl;
  out.first = rjl1 * fact;
  out.firstPrime = rjp1 * fact;
  // Y is carried back up to the full order, the direction in which its recurrence is stable.
  for (long i = 1; i <= nl; ++i) {
    const Extended rytemp = (xmu + i) * xi2 * ry1 - rymu;
    rymu = ry1;
    ry1 = rytemp;
  }
  out.second = rymu;
  out.secondPrime = xnu * xi * rymu - ry1;
  return true;
}

bool besselJYNonNegative(Extended v, Extended x, BesselPair& out) {
  // Steed's fraction takes about x steps, so Hankel's expansion is tried first for large x. The
  // derivatives need order v + 1 as well; if either expansion fails, steedJY overwrites the
  // partial result.
  if (x > 10000) {
    Extended j1 = 0, y1 = 0;
    if (BesselJYLargeArgument(v, x, out.first, out.second) && BesselJYLargeArgument(v + 1, x, j1, y1)) {
      out.firstPrime = v / x * out.first - j1;
      out.secondPrime = v / x * out.second - y1;
      return true;
    }
  }
  return steedJY(v, x, out);
}

// Leading terms of I and K for large x; only reached where I overflows and K
// underflows the double range anyway.
void BesselIKLargeArgument(Extended x, BesselPair& out) {
  // The same factor serves both functions: pi * a equals sqrt(pi / (2x)), the leading factor of K.
  const Extended a = 1 / std::sqrt(2 * kPi * x);
  out.first = std::exp(x) * a;
  out.second = kPi * a * std::exp(-x);
  out.firstPrime = (1 - 1 / (2 * x)) * out.first;
  out.secondPrime = -(1 + 1 / (2 * x)) * out.second;
}

bool temmeIK(Extended xnu, Extended x, BesselPair& out) {
  // The order is lowered to within -1/2..1/2 for every x, unlike in steedJY: both the series and
  // the second fraction below work at that order.
  const Extended nlReal = std::floor(xnu + 0.5L);
  if (nlReal > kMaxRecurrence) return false;
  const long nl = Trunc<long>(nlReal);
  const Extended xmu = xnu - nl;
  const Extended xmu2 = xmu * xmu;
  const Extended xi = 1 / x;
  const Extended xi2 = 2 * xi;
  Extended h = xnu * xi;
  if (h < kTiny) h = kTiny;
  Extended b = xi2 * xnu;
  Extended d = 0;
  Extended c = h;
  const long bound = fractionBound(x);
  bool converged = false;
  for (long i = 1; i <= bound; ++i) {
    b += xi2;
    // All terms are positive here, so the divisors need no floor as they do for J.
    d = 1 / (b + d);
    c = b + 1 / c;
    const Extended del = c * d;
    h = del * h;
    if (std::fabs(del - 1) < kBesselTolerance) {
      converged = true;
      break;
    }
  }
  // Running out of steps is not an error here; the leading terms for large x are returned as a
  // valid result.
  if (!converged) {
    BesselIKLargeArgument(x, out);
    return true;
  }
  Extended ril = kTiny;
  Extended ripl = h * ril;
  Extended ril1 = ril;
  Extended rip1 = ripl;
  Extended fact = xnu * xi;
  for (long l = nl; l >= 1; --l) {
    const Extended ritemp = fact * ril + ripl;
    fact -= xi;
    ripl = fact * ritemp + ril;
    ril = ritemp;
    if (std::fabs(ril) > 1e2000L) {
      ril *= 1e-2000L;
      ripl *= 1e-2000L;
      ril1 *= 1e-2000L;
      rip1 *= 1e-2000L;
    }
  }
  const Extended f = ripl / ril;
  Extended rkmu, rk1;
  if (x < 2) {
    const Extended x2 = 0.5L * x;
    const Extended pimu = kPi * xmu;
    // The same limits at xmu = 0 as in steedJY.
    fact = std::fabs(pimu) < kBesselTolerance ? 1 : pimu / std::sin(pimu);
    d = -std::log(x2);
    Extended e = xmu * d;
    const Extended fact2 = std::fabs(e) < kBesselTolerance ? 1 : std::sinh(e) / e;
    Extended gam1, gam2, gampl, gammi;
    TemmeGammaTerms(xmu, gam1, gam2, gampl, gammi);
    Extended ff = fact * (gam1 * std::cosh(e) + gam2 * fact2 * d);
    Extended sum = ff;
    e = std::exp(e);
    Extended p = 0.5L * e / gampl;
    Extended q = 0.5L / (e * gammi);
    c = 1;
    d = x2 * x2;
    Extended sum1 = p;
    converged = false;
    for (long i = 1; i <= 10000; ++i) {
      ff = (i * ff + p + q) / (static_cast<Extended>(i) * i - xmu2);
      c *= d / i;
      p /= i - xmu;
      q /= i + xmu;
      const Extended del = c * ff;
      sum += del;
      const Extended del1 = c * (p - i * ff);
      sum1 += del1;
      if (std::fabs(del) < std::fabs(sum) * kBesselTolerance) {
        converged = true;
        break;
      }
    }
    if (!converged) return false;
    rkmu = sum;
    rk1 = sum1 * xi2;
  } else {
    b = 2 * (1 + x);
    d = 1 / b;
    Extended delh = d;
    h = d;
    Extended q1 = 0;
    Extended q2 = 1;
    // Becomes 0 at xmu = -1/2, as for order 0.5. The correction sum then stays at 1, the loop ends
    // in its first pass, and K is exactly sqrt(pi / (2x)) exp(-x).
    const Extended a1 = 0.25L - xmu2;
    Extended q = a1;
    c = a1;
    Extended a = -a1;
    Extended s = 1 + q * delh;
    converged = false;
    for (long i = 2; i <= bound; ++i) {
      a -= 2 * (i - 1);
      c = -a * c / i;
      const Extended qnew = (q1 - b * q2) / a;
      q1 = q2;
      q2 = qnew;
      q += c * qnew;
      b += 2;
      d = 1 / (b + a * d);
      delh = (b * d - 1) * delh;
      h += delh;
      const Extended dels = q * delh;
      s += dels;
      if (std::fabs(dels / s) < kBesselTolerance) {
        converged = true;
        break;
      }
    }
    if (!converged) return false;
    h = a1 * h;
    rkmu = std::sqrt(kPi / (2 * x)) * std::exp(-x) / s;
    rk1 = rkmu * (xmu + x + 0.5L - h) * xi;
  }
  const Extended rkmup = xmu * xi * rkmu - rk1;
  // The Wronskian I' K - I K' = 1/x gives the size of I; the next two lines use it to scale the
  // saved values at the full order.
  const Extended rimu = xi / (f * rkmu - rkmup);
  out.first = (rimu * ril1) / ril;
  out.firstPrime = (rimu * rip1) / ril;
  for (long i = 1; i <= nl; ++i) {
    const Extended rktemp = (xmu + i) * xi2 * rk1 + rkmu;
    rkmu = rk1;
    rk1 = rktemp;
  }
  out.second = rkmu;
  out.secondPrime = xnu * xi * rkmu - rk1;
  return true;
}

}  // namespace

// first and second are J and Y, with their derivatives. x has to be above 0 and both arguments
// finite; the negated comparison also rejects NaN. On an error the returned values mean nothing.
BesselPair BesselJYPair(Extended order, Extended x, bool& error) {
  error = false;
  BesselPair r;
  if (!(x > 0) || !std::isfinite(x) || !std::isfinite(order)) {
    error = true;
    return r;
  }
  const Extended v = std::fabs(order);
  if (!besselJYNonNegative(v, x, r)) {
    error = true;
    return {};
  }
  if (order < 0) {
    // Reflection for a negative order. At whole orders the sine is exactly 0, so the possibly huge
    // Y does not leak into J: order -1 gives -J1.
    const Extended c = cosPi(v), s = sinPi(v);
    // A copy is needed because first is overwritten before second is computed from it.
    const BesselPair p = r;
    r.first = c * p.first - s * p.second;
    r.second = s * p.first + c * p.second;
    r.firstPrime = c * p.firstPrime - s * p.secondPrime;
    r.secondPrime = s * p.firstPrime + c * p.secondPrime;
  }
  return r;
}

BesselPair BesselIKPair(Extended order, Extended x, bool& error) {
  error = false;
  BesselPair r;
  if (!(x > 0) || !std::isfinite(x) || !std::isfinite(order)) {
    error = true;
    return r;
  }
  const Extended v = std::fabs(order);
  if (!temmeIK(v, x, r)) {
    error = true;
    return {};
  }
  if (order < 0) {
    const Extended s = 2 / kPi * sinPi(v);
    r.first += s * r.second;
    r.firstPrime += s * r.secondPrime;
  }
  return r;
}

// The spherical functions are those of order n + 1/2 times sqrt(pi / (2x)). x at or below 0 comes
// back as an error before the root is taken.
BesselPair SphericalBesselPair(int n, Extended x, bool& error) {
  const BesselPair b = BesselJYPair(n + 0.5L, x, error);
  if (error) return {};
  const Extended f = std::sqrt(kPi / (2 * x));
  BesselPair r;
  r.first = f * b.first;
  r.second = f * b.second;
  // Product rule: the derivative of the factor f is -f / (2x), so the already scaled value can be
  // used.
  r.firstPrime = f * b.firstPrime - r.first / (2 * x);
  r.secondPrime = f * b.secondPrime - r.second / (2 * x);
  return r;
}

void AiryValues(Extended x, Extended& ai, Extended& bi, bool& error) {
  error = false;
  ai = bi = 0;
  const Extended ax = std::fabs(x);
  const Extended r = std::sqrt(ax);
  const Extended z = 2 * kThird * ax * r;
  if (x > 0) {
    const BesselPair b = BesselIKPair(kThird, z, error);
    if (error) return;
    ai = r * kSqrtThird * b.second / kPi;
    bi = r * (b.second / kPi + 2 * kSqrtThird * b.first);
  } else if (x < 0) {
    const BesselPair b = BesselJYPair(kThird, z, error);
    if (error) return;
    ai = 0.5L * r * (b.first - kSqrtThird * b.second);
    bi = -0.5L * r * (kSqrtThird * b.first + b.second);
  } else {
    // At 0 the Bessel argument would be 0, which the pairs reject, so the known values are set
    // directly. Bi(0) is sqrt(3) times Ai(0).
    ai = 0.35502805L;
    bi = ai / kSqrtThird;
  }
}

void AiryDerivatives(Extended x, Extended& aiPrime, Extended& biPrime, bool& error) {
  error = false;
  aiPrime = biPrime = 0;
  const Extended ax = std::fabs(x);
  const Extended r = std::sqrt(ax);
  // The same argument as in AiryValues, but the derivatives use order 2/3 and a factor of x
  // instead of its root.
  const Extended z = 2 * kThird * ax * r;
  if (x > 0) {
    const BesselPair b = BesselIKPair(2 * kThird, z, error);
    if (error) return;
    aiPrime = -x * kSqrtThird * b.second / kPi;
    biPrime = x * (b.second / kPi + 2 * kSqrtThird * b.first);
  } else if (x < 0) {
    const BesselPair b = BesselJYPair(2 * kThird, z, error);
    if (error) return;
    aiPrime = 0.5L * ax * (kSqrtThird * b.second + b.first);
    biPrime = 0.5L * ax * (kSqrtThird * b.first - b.second);
  } else {
    // Known values at 0, where the Bessel pairs would report an error; the two differ by the
    // factor -sqrt(3).
    aiPrime = -0.2588194L;
    biPrime = 0.2588194L / kSqrtThird;
  }
}

}  // namespace wl
