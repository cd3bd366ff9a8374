// The special functions against Boost.Math and GSL over grids of arguments.
#include "expressions/specialfunctions.h"

// Reference values beyond the double range come back as infinities.
#define BOOST_MATH_OVERFLOW_ERROR_POLICY ignore_error
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/quadrature/gauss.hpp>
#include <boost/math/special_functions/airy.hpp>
#include <boost/math/special_functions/bessel.hpp>
#include <boost/math/special_functions/bessel_prime.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/binomial.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <boost/math/special_functions/expint.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <boost/math/special_functions/legendre.hpp>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_sf_airy.h>
#include <gsl/gsl_sf_expint.h>
#include <gsl/gsl_sf_gamma.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace wl {
namespace {

namespace bm = boost::math;

// |actual - expected| within rel * |expected| + abs.
void expectClose(long double actual, double expected, double rel, double abs, const std::string& what) {
  // A long double can hold values past the double range. Narrowing first turns those into
  // infinities, the form in which the reference reports them.
  const double a = static_cast<double>(actual);
  // An infinite or NaN reference can't be used in the tolerance formula, so here the result only
  // has to be non-finite as well.
  if (!std::isfinite(expected)) {
    EXPECT_FALSE(std::isfinite(a)) << what << ": " << a << " where the reference overflows";
    return;
  }
  // A NaN result fails too, because a comparison with NaN is false.
  EXPECT_LE(std::fabs(a - expected), rel * std::fabs(expected) + abs)
      << what << ": " << a << " against " << expected;
}

std::string args(std::initializer_list<double> values) {
  std::string s = "(";
  for (double v : values) s += std::to_string(v) + ",";
  // Overwrites the comma after the last value with the closing bracket.
  s.back() = ')';
  return s;
}

class SpecialFunctions : public ::testing::Test {
protected:
  // The error flag is shared by the functions under test, so it is cleared to keep a failure in
  // one test from showing up in the next. GSL's default handler aborts the process on an error,
  // which would end the whole run, so it is switched off.
  void SetUp() override {
    SpecialFunctionError = false;
    gsl_set_error_handler_off();
  }
};

TEST_F(SpecialFunctions, GammaAndItsLogarithm) {
  // Grows by a factor, not a step, to cover small and large arguments with few points. It stops at
  // 170 because the gamma function leaves the double range a little above 171.
  for (double x = 0.05; x < 170; x *= 1.37) {
    expectClose(GammaValue(x), bm::tgamma(x), 1e-9, 0, "Gamma" + args({x}));
    // The logarithm is zero at 1 and 2, where a relative tolerance shrinks to nothing, so an
    // absolute one is added. An absolute error of 5e-10 in the logarithm is a relative error of
    // 5e-10 in the gamma value.
    expectClose(LogGammaOfPositive(x), bm::lgamma(x), 1e-12, 5e-10, "LogGamma" + args({x}));
  }
  for (double x : {-0.5, -1.5, -2.3, -10.7, -33.01, -150.5}) {
    expectClose(GammaValue(x), bm::tgamma(x), 1e-9, 0, "Gamma" + args({x}));
    int sign = 0;
    expectClose(LogGammaSigned(x, sign), bm::lgamma(x), 1e-12, 5e-10, "LogGammaSigned" + args({x}));
    // lgamma gives the logarithm of the absolute value, so the sign has to come back separately.
    // It alternates between the poles: negative at -0.5, positive at -1.5, negative again at -2.3.
    EXPECT_EQ(sign, bm::tgamma(x) < 0 ? -1 : 1) << x;
  }
  EXPECT_FALSE(TakeSpecialFunctionError());
  for (double pole : {0.0, -1.0, -3.0}) {
    // A pole yields a plain 0 together with the error flag, so callers must look at the flag and
    // can't tell a pole from the value alone.
    EXPECT_EQ(GammaValue(pole), 0.0L);
    EXPECT_TRUE(TakeSpecialFunctionError()) << pole;
  }
}

TEST_F(SpecialFunctions, IncompleteGammaConvergesForLargeArguments) {
  for (double a : {0.1, 0.5, 1.0, 2.5, 10.0, 47.3, 200.0, 1000.0, 10000.0, 100000.0}) {
    // The factors crowd around 1 because x near a is the slow region: the number of steps needed
    // there grows roughly with the square root of a.
    for (double f : {0.01, 0.1, 0.5, 0.9, 0.99, 1.0, 1.01, 1.1, 2.0, 5.0}) {
      const double x = a * f;
      // Both tails are compared with their own reference. The small absolute part allows for a
      // tail so close to 0 that its relative digits no longer matter.
      expectClose(RegularizedLowerGamma(a, x), bm::gamma_p(a, x), 1e-8, 1e-14, "P" + args({a, x}));
      expectClose(RegularizedUpperGamma(a, x), bm::gamma_q(a, x), 1e-8, 1e-14, "Q" + args({a, x}));
      expectClose(RegularizedLowerGamma(a, x), gsl_sf_gamma_inc_P(a, x), 1e-8, 1e-14, "P/GSL" + args({a, x}));
    }
  }
  // Where 150 steps of the series are far from enough.
  expectClose(RegularizedLowerGamma(10000, 10000), 0.50132980833995522, 1e-9, 0, "P(10000,10000)");
  EXPECT_FALSE(TakeSpecialFunctionError());
  // x = 0 is a valid argument with the value 0 and no error. Only a shape of 0 or a negative x
  // sets the flag.
  EXPECT_EQ(RegularizedLowerGamma(2, 0), 0.0L);
  EXPECT_FALSE(TakeSpecialFunctionError());
  RegularizedLowerGamma(0, 1);
  EXPECT_TRUE(TakeSpecialFunctionError());
  RegularizedLowerGamma(1, -1);
  EXPECT_TRUE(TakeSpecialFunctionError());
  // Beyond any sensible number of steps: refused, never a partial sum.
  RegularizedLowerGamma(1e15, 1e15);
  EXPECT_TRUE(TakeSpecialFunctionError());
}

TEST_F(SpecialFunctions, ErrorFunctions) {
  for (double x = -6; x <= 6; x += 0.1) {
    expectClose(ErrorFunction(x), bm::erf(x), 1e-9, 1e-16, "erf" + args({x}));
    expectClose(ComplementaryErrorFunction(x), bm::erfc(x), 1e-9, 1e-16, "erfc" + args({x}));
  }
  // The absolute tolerance is 0 here, so the tail needs correct leading digits even where it is
  // tiny. Computing it as 1 - erf(x) would fail: erfc(6) is about 2e-17, below the spacing of
  // doubles near 1.
  for (double x = 6; x <= 26; x += 0.7)
    expectClose(ComplementaryErrorFunction(x), bm::erfc(x), 1e-8, 0, "erfc" + args({x}));
  EXPECT_EQ(ErrorFunction(0), 0.0L);
  EXPECT_EQ(ComplementaryErrorFunction(0), 1.0L);
}

TEST_F(SpecialFunctions, BetaAndIncompleteBeta) {
  const double shapes[] = {0.5, 1, 2.5, 10, 100, 1000};
  for (double a : shapes) {
    for (double b : shapes) {
      expectClose(BetaValue(a, b), bm::beta(a, b), 1e-8, 0, "Beta" + args({a, b}));
      // The points run close to both ends of the interval. The function takes x first, whereas
      // Boost's ibeta takes it last.
      for (double x : {0.001, 0.05, 0.3, 0.5, 0.7, 0.95, 0.999})
        expectClose(RegularizedIncompleteBeta(x, a, b), bm::ibeta(a, b, x), 1e-8, 1e-13, "I" + args({x, a, b}));
    }
  }
  // Negative arguments: the product of the signs of the three gamma values.
  expectClose(BetaValue(-0.5, 1), -2, 1e-9, 0, "Beta(-0.5,1)");
  // Gamma(-1.5) is about 2.363 and Gamma(2.5) about 1.329, both positive, and the sum of the
  // arguments is 1 with a gamma value of 1. The result is therefore positive, about 3.1416, while
  // Beta(-0.5,1) above is negative.
  expectClose(BetaValue(-1.5, 2.5), bm::tgamma(-1.5) * bm::tgamma(2.5) / bm::tgamma(1.0), 1e-9, 0, "Beta(-1.5,2.5)");
  EXPECT_FALSE(TakeSpecialFunctionError());
  BetaValue(-1, 2);
  EXPECT_TRUE(TakeSpecialFunctionError());
  BetaValue(-0.5, -0.5);  // the sum is a pole
  EXPECT_TRUE(TakeSpecialFunctionError());
  // An x outside 0 to 1 is answered with NaN. In a formula, BetaInc(1.5,1,1) then ends in the
  // general evaluation error.
  EXPECT_TRUE(std::isnan(RegularizedIncompleteBeta(1.5, 1, 1)));
}

TEST_F(SpecialFunctions, Distributions) {
  for (double v : {1.0, 2.5, 10.0, 100.0}) {
    // The two-sided value is the probability of lying between -t and t. The reference takes the
    // lower tail at -t twice and subtracts it from 1, which relies on the symmetry of the
    // distribution.
    for (double t : {0.1, 1.0, 2.0, 5.0})
      expectClose(StudentTwoSided(t, v), 1 - 2 * bm::cdf(bm::students_t(v), -t), 1e-8, 1e-14, "Student" + args({t, v}));
    for (double chi2 : {0.05, 1.0, 4.0, 30.0})
      expectClose(ChiSquareDistribution(chi2, v), bm::cdf(bm::chi_squared(v), chi2), 1e-8, 1e-14, "Chi2" + args({chi2, v}));
    for (double v2 : {1.0, 7.0, 60.0})
      for (double f : {0.2, 1.0, 3.5})
        expectClose(FUpperTail(f, v, v2), bm::cdf(bm::complement(bm::fisher_f(v, v2), f)), 1e-8, 1e-14,
                    "F" + args({f, v, v2}));
  }
  // The tail includes k itself, so the reference is the complement of the distribution at k - 1.
  // That is why k starts at 1. The step grows with n: 1 for 5, 3 for 20 and 43 for 300.
  for (double n : {5.0, 20.0, 300.0})
    for (double p : {0.05, 0.5, 0.9})
      for (double k = 1; k <= n; k += std::ceil(n / 7))
        expectClose(BinomialTail(p, k, n), bm::cdf(bm::complement(bm::binomial(n, p), k - 1)), 1e-8, 1e-14,
                    "CumulBin" + args({p, k, n}));
  EXPECT_FALSE(TakeSpecialFunctionError());
}

TEST_F(SpecialFunctions, BinomialCoefficients) {
  // Exact integers as long as the log-gamma error stays below one half.
  for (unsigned n = 0; n <= 60; ++n) {
    for (unsigned k = 0; k <= n; ++k) {
      const double c = bm::binomial_coefficient<double>(n, k);
      // The log-gamma values are good to about 5e-10, so three of them can shift a coefficient of
      // 1e8 by about 0.15. That is below one half, and rounding still finds the right integer.
      // Larger coefficients get a relative tolerance.
      if (c < 1e8)
        EXPECT_EQ(static_cast<double>(BinomialChoose(n, k)), c) << n << " " << k;
      else
        expectClose(BinomialChoose(n, k), c, 1e-9, 0, "C" + args({double(n), double(k)}));
    }
  }
  expectClose(BinomialChoose(1000, 500), bm::binomial_coefficient<double>(1000, 500), 1e-8, 0, "C(1000,500)");
  // Choosing more than there are gives NaN and not 0, which BinomCof(2,3) reports as an evaluation
  // error.
  EXPECT_TRUE(std::isnan(BinomialChoose(2, 3)));
}

TEST_F(SpecialFunctions, ExponentialIntegrals) {
  for (int n : {0, 1, 2, 3, 10, 50})
    for (double x : {0.001, 0.1, 0.5, 1.0, 1.5, 3.0, 10.0, 50.0, 200.0})
      expectClose(ExpIntegralEn(n, x), gsl_sf_expint_En(n, x), 1e-9, 0, "En" + args({double(n), x}));
  // At x = 0 the integral is 1/(n-1), so order 3 gives exactly 0.5. Orders 0 and 1 diverge there.
  expectClose(ExpIntegralEn(3, 0), 0.5, 0, 0, "E3(0)");
  // Starts at 1e-20 to reach the logarithmic behaviour near 0 and stays below 700, since the
  // values grow like exp(x)/x and soon leave the double range. The absolute part of the tolerance
  // covers the zero near 0.37.
  for (double x = 1e-20; x < 700; x *= 2.9) {
    expectClose(ExpIntegralEi(x), bm::expint(x), 1e-9, 1e-15, "Ei" + args({x}));
    expectClose(ExpIntegralEi(x), gsl_sf_expint_Ei(x), 1e-9, 1e-15, "Ei/GSL" + args({x}));
  }
  // Either side of the switch to the asymptotic series.
  for (double x : {16.0, 16.2, 36.5, 37.0, 40.0})
    expectClose(ExpIntegralEi(x), bm::expint(x), 1e-12, 0, "Ei" + args({x}));
  EXPECT_FALSE(TakeSpecialFunctionError());
  ExpIntegralEi(-1);
  EXPECT_TRUE(TakeSpecialFunctionError());
  ExpIntegralEn(2, -1);
  EXPECT_TRUE(TakeSpecialFunctionError());
}

TEST_F(SpecialFunctions, SineAndCosineIntegrals) {
  for (double x = 1e-5; x < 1000; x *= 1.41) {
    long double si = 0, ci = 0;
    SiCiPair(x, si, ci);
    expectClose(si, gsl_sf_Si(x), 1e-10, 1e-15, "Si" + args({x}));
    expectClose(ci, gsl_sf_Ci(x), 1e-10, 1e-13, "Ci" + args({x}));  // absolute near its zeros
    long double siNeg = 0, ciNeg = 0;
    SiCiPair(-x, siNeg, ciNeg);
    // The symmetry must hold to the last bit: Si changes its sign with x, and Ci is the same for x
    // and -x.
    EXPECT_EQ(siNeg, -si);
    EXPECT_EQ(ciNeg, ci);
  }
  // si starts at 1 so that the test fails if the function leaves it untouched. Ci runs to minus
  // infinity at 0, and a finite -1e30 is returned for it, the same number the formula Ci(0) gives.
  long double si = 1, ci = 0;
  SiCiPair(0, si, ci);
  EXPECT_EQ(si, 0.0L);
  EXPECT_EQ(ci, -1e30L);
}

TEST_F(SpecialFunctions, FresnelIntegrals) {
  // Reference: Gauss-Legendre quadrature over pieces shorter than a quarter
  // of the local oscillation.
  auto integral = [](double x, bool sine) {
    // The oscillation quickens with t, so the number of pieces grows with x squared. At x = 8
    // there are 260 pieces, and across the last one the phase moves by about 0.77, less than a
    // quarter turn, which 20 points resolve easily.
    const int pieces = 4 + static_cast<int>(4 * x * x);
    long double sum = 0;
    for (int k = 0; k < pieces; ++k) {
      // Both ends are computed from the piece number, so neighbouring pieces meet at the same
      // value and no rounding error builds up along the way.
      const long double a = x * k / pieces, b = x * (k + 1) / pieces;
      sum += bm::quadrature::gauss<long double, 20>::integrate(
          [sine](long double t) {
            const long double phase = 3.141592653589793238462643383279502884L / 2 * t * t;
            return sine ? std::sin(phase) : std::cos(phase);
          },
          a, b);
    }
    return static_cast<double>(sum);
  };
  for (double x : {0.01, 0.3, 0.9, 1.4, 1.5, 1.6, 2.0, 3.3, 5.0, 8.0}) {
    long double s = 0, c = 0;
    FresnelPair(x, s, c);
    expectClose(s, integral(x, true), 1e-10, 1e-13, "S" + args({x}));
    expectClose(c, integral(x, false), 1e-10, 1e-13, "C" + args({x}));
    long double sNeg = 0, cNeg = 0;
    FresnelPair(-x, sNeg, cNeg);
    // Both integrals are odd, so a negative argument must give exactly the negated pair.
    EXPECT_EQ(sNeg, -s);
    EXPECT_EQ(cNeg, -c);
  }
  // Far out both approach 1/2 with an oscillation of amplitude 1/(pi x).
  long double s = 0, c = 0;
  FresnelPair(10000.5, s, c);
  // The allowed distance, about 3.18e-5, is just above the oscillation amplitude at this argument.
  // It checks that the far values settle at one half, not their exact digits.
  EXPECT_NEAR(static_cast<double>(c), 0.5, 1 / (3.14159 * 10000));
  EXPECT_NEAR(static_cast<double>(s), 0.5, 1 / (3.14159 * 10000));
}

TEST_F(SpecialFunctions, AssociatedLegendreWithItsPhase) {
  for (unsigned l = 0; l <= 30; ++l) {
    for (unsigned m = 0; m <= l; ++m) {
      // Scale of P_l^m over [-1, 1], for an absolute tolerance at its zeros.
      const double scale = std::sqrt(bm::tgamma(l + m + 1.0) / bm::tgamma(l - m + 1.0));
      for (double x : {-0.99, -0.5, 0.0, 0.3, 0.7, 0.999}) {
        // Starts as true so that the function has to clear it itself. A function that only ever
        // set the flag would fail. The Bessel and Airy tests do the same.
        bool error = true;
        const long double p = AssocLegendre(l, m, x, error);
        EXPECT_FALSE(error);
        expectClose(p, bm::legendre_p(int(l), int(m), x), 1e-9, 1e-12 * scale, "P" + args({double(l), double(m), x}));
        // std::assoc_legendre leaves out the (-1)^m phase.
        const double phase = m % 2 ? -1 : 1;
        expectClose(p, phase * std::assoc_legendre(l, m, x), 1e-9, 1e-12 * scale, "assoc" + args({double(l), double(m), x}));
      }
    }
  }
  bool error = false;
  // An order above the degree is a valid request with the value 0, not an error. An argument
  // outside -1 to 1 is one, as the next call shows.
  EXPECT_EQ(AssocLegendre(1, 2, 0.5, error), 0.0L);
  EXPECT_FALSE(error);
  AssocLegendre(2, 1, 1.5, error);
  EXPECT_TRUE(error);
}

// Tolerance of Bessel J and Y: relative, and absolute against the envelope
// sqrt(2/(pi x)) where they oscillate.
double oscillationEnvelope(double v, double x) { return x > std::fabs(v) ? std::sqrt(2 / (3.141592653589793 * x)) : 0; }

TEST_F(SpecialFunctions, BesselJAndY) {
  // The arguments bracket 2 closely and lie on both sides of 10000, where the large-argument form
  // comes in, so that a jump between methods would show.
  const double xs[] = {0.01, 0.5, 1.9, 2.0, 2.1, 5.0, 13.7, 50.0, 300.0, 2500.0, 9999.0, 10001.0, 20000.0, 1e5, 1e7};
  for (double v : {0.0, 0.3, 1.0, 2.5, 7.0, 30.0, 120.0, -0.5, -1.0, -2.3, -7.0}) {
    for (double x : xs) {
      if (v < 0 && x < 0.1) continue;  // Y of a negative order overflows there
      bool error = true;
      const BesselPair b = BesselJYPair(v, x, error);
      // Stops the test at once, as a pair returned with an error has no values worth comparing.
      ASSERT_FALSE(error) << v << " " << x;
      // The envelope is 0 while x doesn't exceed the order. J can be extremely small there without
      // crossing zero, and only relative digits tell whether it is right. At x = 1e7 the envelope
      // is about 2.5e-4, which allows 2.5e-16.
      const double env = oscillationEnvelope(v, x);
      expectClose(b.first, bm::cyl_bessel_j(v, x), 1e-9, 1e-12 * env, "J" + args({v, x}));
      expectClose(b.second, bm::cyl_neumann(v, x), 1e-9, 1e-12 * env, "Y" + args({v, x}));
      expectClose(b.firstPrime, bm::cyl_bessel_j_prime(v, x), 1e-9, 1e-12 * env, "J'" + args({v, x}));
      expectClose(b.secondPrime, bm::cyl_neumann_prime(v, x), 1e-9, 1e-12 * env, "Y'" + args({v, x}));
    }
  }
  // Above x = 10000 the leading-order form alone is off by about 1/(8x).
  bool error = true;
  const BesselPair far = BesselJYPair(0, 20000, error);
  // At 20000 the correction 1/(8x) is 6.25e-6, and the envelope is about 5.6e-3. Leaving the
  // correction out could shift the value by up to about 3.5e-8, far more than the 1e-15 allowed.
  EXPECT_NEAR(static_cast<double>(far.first), bm::cyl_bessel_j(0.0, 20000.0), 1e-15);
  EXPECT_NEAR(static_cast<double>(far.firstPrime), bm::cyl_bessel_j_prime(0.0, 20000.0), 1e-15);
  // Orders too large for the large-argument form at that x take the recurrences.
  const BesselPair high = BesselJYPair(400, 20000, error);
  EXPECT_FALSE(error);
  expectClose(high.first, bm::cyl_bessel_j(400.0, 20000.0), 1e-9, 1e-12 * oscillationEnvelope(400, 20000), "J(400,20000)");
  // Reflection: J(-1/2, x) = sqrt(2/(pi x)) cos x.
  const BesselPair half = BesselJYPair(-0.5, 3, error);
  EXPECT_NEAR(static_cast<double>(half.first), std::sqrt(2 / (3.141592653589793 * 3)) * std::cos(3.0), 1e-15);
  // Zero is refused like a negative argument, since Y has no finite value there.
  BesselJYPair(1, 0, error);
  EXPECT_TRUE(error);
  BesselJYPair(1, -2, error);
  EXPECT_TRUE(error);
}

TEST_F(SpecialFunctions, BesselIAndK) {
  for (double v : {0.0, 1.0 / 3, 1.0, 2.5, 10.0, 50.0, -0.3, -2.5}) {
    for (double x : {0.01, 0.5, 1.9, 2.0, 5.0, 20.0, 100.0, 500.0, 700.0}) {
      bool error = true;
      const BesselPair b = BesselIKPair(v, x, error);
      ASSERT_FALSE(error) << v << " " << x;
      const double i = bm::cyl_bessel_i(v, x);
      if (std::isfinite(i) && i != 0) {
        expectClose(b.first, i, 1e-9, 0, "I" + args({v, x}));
        expectClose(b.firstPrime, bm::cyl_bessel_i_prime(v, x), 1e-9, 0, "I'" + args({v, x}));
      }
      const double k = bm::cyl_bessel_k(v, x);
      if (std::isfinite(k) && k != 0) {
        expectClose(b.second, k, 1e-9, 0, "K" + args({v, x}));
        expectClose(b.secondPrime, bm::cyl_bessel_k_prime(v, x), 1e-9, 0, "K'" + args({v, x}));
      }
    }
  }
  bool error = false;
  BesselIKPair(1, 0, error);
  EXPECT_TRUE(error);
}

TEST_F(SpecialFunctions, SphericalBessel) {
  for (int n = 0; n <= 10; ++n) {
    for (double x : {0.1, 1.0, 2.0, 5.0, 10.0, 50.0, 20000.0}) {
      bool error = true;
      const BesselPair b = SphericalBesselPair(n, x, error);
      ASSERT_FALSE(error);
      // Spherical functions oscillate with amplitude 1/x, not with the square root law of J and Y,
      // and only once x is above the order. Below that the comparison is purely relative.
      const double env = x > n ? 1 / x : 0;
      const unsigned un = static_cast<unsigned>(n);
      expectClose(b.first, bm::sph_bessel(un, x), 1e-9, 1e-12 * env, "j" + args({double(n), x}));
      expectClose(b.second, bm::sph_neumann(un, x), 1e-9, 1e-12 * env, "y" + args({double(n), x}));
      expectClose(b.firstPrime, bm::sph_bessel_prime(un, x), 1e-9, 1e-12 * env, "j'" + args({double(n), x}));
      expectClose(b.secondPrime, bm::sph_neumann_prime(un, x), 1e-9, 1e-12 * env, "y'" + args({double(n), x}));
    }
  }
}

TEST_F(SpecialFunctions, AiryFunctions) {
  // Zero and its closest neighbours on both sides are added by hand, because the grid steps by
  // 0.37 and would miss the change between the value at 0 and the formulas around it.
  std::vector<double> xs = {0.0, 1e-8, -1e-8};
  for (double x = -60; x <= 25; x += 0.37) xs.push_back(x);
  for (double x : xs) {
    bool error = true;
    long double ai = 0, bi = 0, aip = 0, bip = 0;
    AiryValues(x, ai, bi, error);
    ASSERT_FALSE(error) << x;
    AiryDerivatives(x, aip, bip, error);
    ASSERT_FALSE(error) << x;
    // Oscillation envelopes on the negative side, for the zeros.
    const double env = x < 0 ? std::pow(-x, -0.25) : 0;
    // The functions shrink like the fourth root of 1/|x| towards negative x, while their
    // derivatives grow by the same root. At -60 the two scales are about 0.36 and 2.8, so one
    // can't serve for the other.
    const double envPrime = x < 0 ? std::pow(-x, 0.25) : 0;
    // The values at 0 are 8-digit constants.
    const double rel = 5e-8;
    expectClose(ai, gsl_sf_airy_Ai(x, GSL_PREC_DOUBLE), rel, 1e-12 * env, "Ai" + args({x}));
    expectClose(bi, gsl_sf_airy_Bi(x, GSL_PREC_DOUBLE), rel, 1e-12 * env, "Bi" + args({x}));
    expectClose(aip, gsl_sf_airy_Ai_deriv(x, GSL_PREC_DOUBLE), rel, 1e-12 * envPrime, "Ai'" + args({x}));
    expectClose(bip, gsl_sf_airy_Bi_deriv(x, GSL_PREC_DOUBLE), rel, 1e-12 * envPrime, "Bi'" + args({x}));
    expectClose(ai, bm::airy_ai(x), rel, 1e-12 * env, "Ai/Boost" + args({x}));
    expectClose(bip, bm::airy_bi_prime(x), rel, 1e-12 * envPrime, "Bi'/Boost" + args({x}));
  }
}

TEST_F(SpecialFunctions, TemmeTermsMatchTheGammaFunction) {
  // Covers -0.5 to 0.5 with both ends and the middle, where the two reciprocals coincide at 1.
  for (double mu : {-0.5, -0.3, 0.0, 0.1, 0.5}) {
    long double g1 = 0, g2 = 0, plus = 0, minus = 0;
    TemmeGammaTerms(mu, g1, g2, plus, minus);
    // The two outputs are easy to swap: at mu = 0.5 the plus term is about 1.128 and the minus
    // term about 0.564, so an exchange would be caught.
    expectClose(plus, 1 / bm::tgamma(1 + mu), 1e-13, 0, "1/Gamma(1+mu)" + args({mu}));
    expectClose(minus, 1 / bm::tgamma(1 - mu), 1e-13, 0, "1/Gamma(1-mu)" + args({mu}));
  }
}

}  // namespace
}  // namespace wl
