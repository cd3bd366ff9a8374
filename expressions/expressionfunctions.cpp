/*
 * Holds the table of functions an expression can name and serves the catalog from which they are
 * picked. A function's code is its table position plus one, which leaves 0 free to mean "not
 * found"; lookup, listing and the hidden flags share this numbering. The catalog's lines are plain
 * strings, and insertion works on their text alone, so their layout of symbol, tab and
 * description, or name and bracketed arguments, must stay as it can parse it.
 */
#include "expressions/expressionfunctions.h"

#include <algorithm>

namespace wl {

// Indexed by function code, so element 0 is unused. A set flag only drops the function from the
// list; FindExpressionFunction still finds it.
std::array<bool, 93> HiddenCatalogFunctions{};

namespace {

// The order fixes the codes: abs is 1, AiryAi is 2. An entry inserted in the middle shifts the
// code of each one after it.
constexpr ExpressionFunction kFunctions[kExpressionFunctionCount] = {
    {"abs", 1, "(x)"},          {"AiryAi", 1, "(x)"},       {"AiryBi", 1, "(x)"},
    {"AiryAi'", 1, "(x)"},      {"AiryBi'", 1, "(x)"},      {"arccos", 1, "(x)"},
    {"arccosh", 1, "(x)"},      {"arcsin", 1, "(x)"},       {"arcsinh", 1, "(x)"},
    {"arctan", 1, "(x)"},       {"arctanh", 1, "(x)"},      {"BesselI", 2, "(v,x)"},
    {"BesselJ", 2, "(v,x)"},    {"BesselK", 2, "(v,x)"},    {"BesselY", 2, "(v,x)"},
    {"BesselI'", 2, "(v,x)"},   {"BesselJ'", 2, "(v,x)"},   {"BesselK'", 2, "(v,x)"},
    {"BesselY'", 2, "(v,x)"},   {"Beta", 2, "(x,w)"},       {"BetaInc", 3, "(x,a,b)"},
    {"BinomCof", 2, "(n,k)"},   {"Chi2Prob", 2, "(X\u00B2,N)"}, {"Ci", 1, "(x)"},
    {"cos", 1, "(x)"},          {"cosh", 1, "(x)"},         {"CumulBin", 3, "(p,k,N)"},
    {"erf", 1, "(x)"},          {"erfc", 1, "(x)"},         {"exp", 1, "(x)"},
    {"exp10", 1, "(x)"},        {"ExpIntgl", 2, "(n,x)"},   {"Ei", 1, "(x)"},
    {"FDistrib", 3, "(F,v1,v2)"}, {"Frac", 1, "(x)"},       {"FresnelC", 1, "(x)"},
    {"FresnelS", 1, "(x)"},     {"Gamma", 1, "(x)"},        {"IGammaP", 2, "(a,x)"},
    {"if", 3, "(x?,t,f)"},      {"LegndrP", 3, "(l,m,x)"},  {"log", 1, "(x)"},
    {"log10", 1, "(x)"},        {"max", 2, "(x,y)"},        {"min", 2, "(x,y)"},
    {"pi", 0, ""},              {"Point#", 0, ""},          {"Random", 0, ""},
    {"Round", 1, "(x)"},        {"RunAvg", 2, "(x,N)"},     {"Si", 1, "(x)"},
    {"sin", 1, "(x)"},          {"sinh", 1, "(x)"},         {"Smooth", 2, "(x,2N+1)"},
    {"SphBsslJ", 2, "(n,x)"},   {"SphBsslY", 2, "(n,x)"},   {"SphBslJ'", 2, "(n,x)"},
    {"SphBslY'", 2, "(n,x)"},   {"Sqr", 1, "(x)"},          {"Sqrt", 1, "(x)"},
    {"Student", 2, "(t,v)"},    {"tan", 1, "(x)"},          {"tanh", 1, "(x)"},
    {"Trunc", 1, "(x)"},
};

}  // namespace

// `code` must lie in 1 to kExpressionFunctionCount; a 0 from FindExpressionFunction has to be
// caught before the call.
const ExpressionFunction& ExpressionFunctionAt(int code) { return kFunctions[code - 1]; }

int FindExpressionFunction(const QString& name) {
  // No name in the table exceeds 8 characters, so longer input is refused without a search. A
  // longer name added to the table would not be found until this limit grows.
  if (name.size() > 8) return 0;
  for (int i = 0; i < kExpressionFunctionCount; ++i)
    if (name.compare(QLatin1String(kFunctions[i].Name), Qt::CaseInsensitive) == 0) return i + 1;
  return 0;
}

// Appends to `list` without clearing it: operators first, then the functions in code order.
void ListExpressionFunctions(QStringList& list) {
  static const char* const kOperators[] = {
      "+\tplus",           "-\tminus",           "*\tmultiply",  "/\tdivide",
      "%\tremainder",      "&\tand",             "|\tor",        "\\\txor",
      "=\tequal",          "<\tless than",       ">\tgreater than", "<>\tnot equal",
      "<=\tless or equal", ">=\tgreater or equal", "^\t(x^2 = x\u00B2)", "x!\tfactorial",
      "!x\tnot x",         "()",
  };
  for (const char* op : kOperators) list << QString::fromUtf8(op);
  for (int code = 1; code <= kExpressionFunctionCount; ++code) {
    if (HiddenCatalogFunctions[code]) continue;
    const ExpressionFunction& f = kFunctions[code - 1];
    list << QString::fromUtf8(f.Name) + QString::fromUtf8(f.Signature);
  }
}

CatalogInsertion InsertCatalogItem(const QString& item, const QString& text, int selectionStart,
                                   int selectionLength) {
  // The start is clamped first because the room left for the length depends on it.
  selectionStart = std::clamp(selectionStart, 0, static_cast<int>(text.size()));
  selectionLength = std::clamp(selectionLength, 0, static_cast<int>(text.size()) - selectionStart);
  const QString selected = text.mid(selectionStart, selectionLength);

  // Cutting at the tab matters for "^", whose description contains a bracket that would otherwise
  // make it look like a function.
  QString entry = item.section(QLatin1Char('\t'), 0, 0).section(QLatin1Char(' '), 0, 0);
  QString insert;
  int caret = 0;
  const int open = entry.indexOf(QLatin1Char('('));
  if (open >= 0) {
    // The selection becomes the first argument; the caret goes past the
    // separator that follows it.
    int end = entry.indexOf(QLatin1Char(','), open + 1);
    if (end < 0) end = entry.indexOf(QLatin1Char(')'), open + 1);
    if (end < 0) end = entry.size();
    insert = entry.left(open + 1) + selected + entry.mid(end);
    // With "a" selected as the whole text, "max(x,y)" gives "max(a,y)" and caret 0 + 1 + 3 + 2 =
    // 6, just before y. For "sin(x)" the same sum lands behind the closing bracket.
    caret = selectionStart + selectionLength + open + 2;
  } else {
    // Must be decided before the next line reduces both "!x" and "x!" to "!". A selected a becomes
    // "!(a)" for the first and "(a)!" for the second.
    const bool prefixNot = entry == QLatin1String("!x");
    if (entry.contains(QLatin1Char('!'))) entry = QStringLiteral("!");
    const QString operand = selected.isEmpty() ? QString() : QLatin1Char('(') + selected + QLatin1Char(')');
    insert = prefixNot ? entry + operand : operand + entry;
    caret = selectionStart + insert.size();
  }
  CatalogInsertion result;
  result.Text = text.left(selectionStart) + insert + text.mid(selectionStart + selectionLength);
  // An entry with neither comma nor closing bracket puts the caret one past its insertion, hence
  // the limit.
  result.Caret = std::min(caret, static_cast<int>(result.Text.size()));
  return result;
}

}  // namespace wl
