// The formula error box: which characters stand left and right of the mark.
#include "controls/positionmessage.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace wl;

// The position counts the raw formula, tabs and line breaks included, but the two parts come back
// without them. MarkColumn is therefore the length of the cleaned left part and not position - 1:
// in the CR LF case the position is 7 and the column 4.
TEST(PositionMessage, FormulaSplitAtThePosition) {
  struct Case {
    const char* name;
    QString formula;
    int position;  // 1-based, as the compiler gives it
    QString left;
    QString right;
  };
  const QString longTail = QString(100, QLatin1Char('x'));
  // Position 0 puts everything on the right, and one past the end puts everything on the left.
  const std::vector<Case> cases = {
      {"plain", "TT + * 2", 6, "TT + ", "* 2"},
      {"tab before", "TT\t+ * 2", 6, "TT+ ", "* 2"},
      {"CR LF before", "TT +\r\n* 2", 7, "TT +", "* 2"},
      {"line break after", "TT + *\r\n2", 6, "TT + ", "*2"},
      {"right part longer than 64", "a+" + longTail, 3, "a+", QString(64, QLatin1Char('x'))},
      {"position 0", "TT +", 0, "", "TT +"},
      {"after the end", "TT +", 5, "TT +", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PositionMessageParts parts = SplitFormulaAtPosition(c.formula, c.position);
    EXPECT_EQ(parts.Left, c.left);
    EXPECT_EQ(parts.Right, c.right);
    EXPECT_EQ(parts.MarkColumn, c.left.size());
  }
}

TEST(PositionMessage, BoxShowsTheMarkUnderItsCharacterInFixedPitch) {
  test::ScriptedPrompts prompts;
  TPositionMsgDlg box;
  // The star is character 8 of the raw formula, after CR, LF and a tab. Without those three, four
  // characters stand before it, so the mark line is four blanks and a caret.
  box.ShowAtPosition(QStringLiteral("Operator not expected."), QStringLiteral("TT +\r\n\t* 2"), 8);
  ASSERT_EQ(prompts.requests().size(), 1);
  const PromptRequest& r = prompts.requests().first();
  EXPECT_EQ(r.caption, QStringLiteral("Evaluation Error"));
  EXPECT_EQ(r.kind, PromptKind::Error);
  EXPECT_EQ(r.text, QStringLiteral("Operator not expected."));
  EXPECT_TRUE(r.fixedPitchLines);
  EXPECT_TRUE(r.textBelowLines);
  ASSERT_EQ(r.lines.size(), 2);
  EXPECT_EQ(r.lines[0], QStringLiteral("TT +* 2"));
  EXPECT_EQ(r.lines[1], QStringLiteral("    ^"));
  EXPECT_EQ(r.lines[0].at(r.lines[1].indexOf(QLatin1Char('^'))), QLatin1Char('*'));
}
