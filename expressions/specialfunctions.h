#pragma once
// Special functions behind the formula language: the gamma family (gamma,
// incomplete gamma and beta, error functions, distributions, exponential,
// Fresnel, sine and cosine integrals) and the Bessel family (J, Y, I, K,
// spherical, Airy, associated Legendre). All work in extended precision.
//
// The gamma family reports an invalid argument through SpecialFunctionError
// (and returns 0); the Bessel family through its `error` output. A series or
// continued fraction that does not converge is an error too: no routine
// returns an unconverged value. A result that is not finite (a pole reached
// by a division, the logarithm of a negative number) is returned as an
// infinity or NaN for the caller to refuse.
#include <cstdint>

namespace wl {

using Extended = long double;

// Set by the gamma-family routines on an invalid argument; read and cleared
// with TakeSpecialFunctionError. Per thread: formulas are evaluated on one.
extern thread_local bool SpecialFunctionError;
bool TakeSpecialFunctionError();

// Gamma family.
Extended LogGammaOfPositive(Extended x);
Extended LogGammaSigned(Extended x, int& sign);
Extended GammaValue(Extended x);
Extended RegularizedLowerGamma(Extended a, Extended x);
Extended RegularizedUpperGamma(Extended a, Extended x);
Extended ErrorFunction(Extended x);
Extended ComplementaryErrorFunction(Extended x);
Extended ChiSquareDistribution(Extended chi2, Extended n);
Extended BetaValue(Extended a, Extended b);
Extended RegularizedIncompleteBeta(Extended x, Extended a, Extended b);
Extended StudentTwoSided(Extended t, Extended v);
Extended FUpperTail(Extended f, Extended v1, Extended v2);
Extended BinomialTail(Extended p, Extended k, Extended n);
Extended BinomialChoose(uint16_t n, uint16_t k);
Extended ExpIntegralEn(uint16_t n, Extended x);
Extended ExpIntegralEi(Extended x);
void FresnelPair(Extended x, Extended& s, Extended& c);
void SiCiPair(Extended x, Extended& si, Extended& ci);

// Bessel family.
Extended AssocLegendre(uint16_t l, uint16_t m, Extended x, bool& error);
Extended ChebyshevSeries(const Extended* coefficients, int count, Extended x, Extended a, Extended b);
void TemmeGammaTerms(Extended mu, Extended& gamma1, Extended& gamma2, Extended& gammaPlus, Extended& gammaMinus);

struct BesselPair {
  Extended first = 0;       // J, I or j
  Extended second = 0;      // Y, K or y
  Extended firstPrime = 0;  // derivatives with respect to x
  Extended secondPrime = 0;
};

BesselPair BesselJYPair(Extended order, Extended x, bool& error);
BesselPair BesselIKPair(Extended order, Extended x, bool& error);
BesselPair SphericalBesselPair(int n, Extended x, bool& error);
void AiryValues(Extended x, Extended& ai, Extended& bi, bool& error);
void AiryDerivatives(Extended x, Extended& aiPrime, Extended& biPrime, bool& error);

}  // namespace wl
