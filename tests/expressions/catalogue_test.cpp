// The function catalogue of the column editor and the insertion of an item
// into the formula being edited.
#include "expressions/expressionfunctions.h"
#include "expressions/rpnexpression.h"

#include <gtest/gtest.h>

namespace wl {
namespace {

// The list is appended to, not replaced: the entry already there stays at index 0, the 18
// operators follow, then the 64 functions. A function with code c therefore sits at index 18 + c;
// pi, code 46, is at 64.
TEST(ExpressionCatalogue, ListsOperatorsThenFunctionsInCodeOrder) {
  QStringList list{QStringLiteral("kept")};
  ListExpressionFunctions(list);
  ASSERT_EQ(list.size(), 1 + 18 + 64);
  EXPECT_EQ(list[1], QStringLiteral("+\tplus"));
  EXPECT_EQ(list[7], QStringLiteral("|\tor"));
  EXPECT_EQ(list[8], QStringLiteral("\\\txor"));
  EXPECT_EQ(list[15], QStringLiteral("^\t(x^2 = x\u00B2)"));
  EXPECT_EQ(list[18], QStringLiteral("()"));  // last of the operators
  EXPECT_EQ(list[19], QStringLiteral("abs(x)"));
  EXPECT_EQ(list[19 + 22], QStringLiteral("Chi2Prob(X\u00B2,N)"));
  EXPECT_EQ(list[19 + 39], QStringLiteral("if(x?,t,f)"));
  EXPECT_EQ(list[19 + 45], QStringLiteral("pi"));
  EXPECT_EQ(list[19 + 46], QStringLiteral("Point#"));
  EXPECT_EQ(list[19 + 53], QStringLiteral("Smooth(x,2N+1)"));
  EXPECT_EQ(list.last(), QStringLiteral("Trunc(x)"));
}

TEST(ExpressionCatalogue, HiddenFunctionsAreLeftOutButStillWork) {
  // The table is global, so the flag is put back right after the listing and before any check,
  // leaving the full catalogue for other tests.
  HiddenCatalogFunctions[fnBesselJ] = true;
  QStringList list;
  ListExpressionFunctions(list);
  HiddenCatalogFunctions[fnBesselJ] = false;
  EXPECT_EQ(list.size(), 18 + 63);
  EXPECT_FALSE(list.contains(QStringLiteral("BesselJ(v,x)")));
  // The name with the apostrophe is a function of its own, with its own entry in the table.
  EXPECT_TRUE(list.contains(QStringLiteral("BesselJ'(v,x)")));

  TRPNExpression e;
  e.Compile(QStringLiteral("BesselJ(0,1)"));
  EXPECT_NEAR(e.Evaluate(TDoubleArrayVariableList(TDoubleArray{})), 0.7651976865579666, 1e-12);
}

TEST(ExpressionCatalogue, EveryNameIsFoundWithoutRegardToCase) {
  // Codes run from 1, which leaves 0 free to mean that no function has the name.
  for (int code = 1; code <= kExpressionFunctionCount; ++code) {
    const QString name = QString::fromLatin1(ExpressionFunctionAt(code).Name);
    EXPECT_LE(name.size(), 8);
    EXPECT_EQ(FindExpressionFunction(name.toUpper()), code) << name.toStdString();
  }
  EXPECT_EQ(FindExpressionFunction(QStringLiteral("sinus")), 0);
}

// The selection is given as a 0-based start and a length; the caret is an offset into the
// resulting text.
struct InsertCase {
  const char* item;
  const char* text;
  int start;
  int length;
  const char* result;
  int caret;
};

// Text after a tab only describes the item and is not inserted. For a function the selection
// replaces the first argument, and the caret goes behind the first comma, or behind the closing
// parenthesis if there is one argument. For an operator the selection is put in parentheses: "b"
// in "a+b" with plus gives "a+(b)+", caret 6. A prefix operator goes in front of it, and with
// nothing selected the operator stands alone.
TEST(ExpressionCatalogue, InsertsTheSelectionAsFirstArgumentOrOperand) {
  const InsertCase cases[] = {
      {"max(x,y)", "a+", 2, 0, "a+max(,y)", 7},      // caret after the comma
      {"max(x,y)", "a+b", 2, 1, "a+max(b,y)", 8},
      {"sin(x)", "b*2", 0, 1, "sin(b)*2", 6},
      {"BetaInc(x,a,b)", "", 0, 0, "BetaInc(,a,b)", 9},
      {"()", "a+b", 0, 3, "(a+b)", 5},
      {"+\tplus", "a+b", 2, 1, "a+(b)+", 6},
      {"+\tplus", "a", 1, 0, "a+", 2},
      {"<=\tless or equal", "x", 0, 1, "(x)<=", 5},
      {"x!\tfactorial", "n", 0, 1, "(n)!", 4},
      {"!x\tnot x", "n", 0, 1, "!(n)", 4},
      {"!x\tnot x", "", 0, 0, "!", 1},
      {"pi", "2*", 2, 0, "2*pi", 4},
      {"^\t(x^2 = x\u00B2)", "2", 0, 1, "(2)^", 4},
  };
  for (const InsertCase& c : cases) {
    const CatalogInsertion r =
        InsertCatalogItem(QString::fromUtf8(c.item), QString::fromUtf8(c.text), c.start, c.length);
    EXPECT_EQ(r.Text, QString::fromUtf8(c.result)) << c.item << " into " << c.text;
    EXPECT_EQ(r.Caret, c.caret) << c.item << " into " << c.text;
  }
}

}  // namespace
}  // namespace wl
