#pragma once
// The built-in functions of the formula language and the catalogue the
// column editor offers.
#include <QString>
#include <QStringList>

#include <array>

namespace wl {

// Function codes (their place in the catalogue); the operators follow at 65.
enum ExpressionFunctionCode : int {
  fnAbs = 1, fnAiryAi, fnAiryBi, fnAiryAiPrime, fnAiryBiPrime, fnArccos, fnArccosh, fnArcsin, fnArcsinh,
  fnArctan, fnArctanh, fnBesselI, fnBesselJ, fnBesselK, fnBesselY, fnBesselIPrime, fnBesselJPrime,
  fnBesselKPrime, fnBesselYPrime, fnBeta, fnBetaInc, fnBinomCof, fnChi2Prob, fnCi, fnCos, fnCosh,
  fnCumulBin, fnErf, fnErfc, fnExp, fnExp10, fnExpIntgl, fnEi, fnFDistrib, fnFrac, fnFresnelC,
  fnFresnelS, fnGamma, fnIGammaP, fnIf, fnLegndrP, fnLog, fnLog10, fnMax, fnMin, fnPi, fnPointNumber,
  fnRandom, fnRound, fnRunAvg, fnSi, fnSin, fnSinh, fnSmooth, fnSphBsslJ, fnSphBsslY, fnSphBslJPrime,
  fnSphBslYPrime, fnSqr, fnSqrt, fnStudent, fnTan, fnTanh, fnTrunc,
  kExpressionFunctionCount = fnTrunc
};

struct ExpressionFunction {
  const char* Name;       // at most 8 characters; "'" and "#" belong to names
  int Arguments;
  const char* Signature;  // catalogue text after the name
};

// Function of code 1 to 64.
const ExpressionFunction& ExpressionFunctionAt(int code);
// Code of the function of that name (any case), or 0.
int FindExpressionFunction(const QString& name);
inline bool IsExpressionFunction(int code) { return code >= 1 && code <= kExpressionFunctionCount; }

// One flag per operation code 0 to 92: a set flag leaves the function out of
// the catalogue (it still compiles and evaluates).
extern std::array<bool, 93> HiddenCatalogFunctions;

// Appends the catalogue: the operators with their descriptions, then every
// function not hidden, as its name and signature.
void ListExpressionFunctions(QStringList& list);

// What inserting a catalogue item makes of the formula being edited.
struct CatalogInsertion {
  QString Text;  // the whole formula afterwards
  int Caret = 0; // caret position afterwards (0-based)
};

// Inserts the catalogue item (a line of ListExpressionFunctions) into text
// whose selection starts at selectionStart (0-based) and spans
// selectionLength characters: the selection becomes the first argument or
// the (left) operand.
CatalogInsertion InsertCatalogItem(const QString& item, const QString& text, int selectionStart, int selectionLength);

}  // namespace wl
