#pragma once
// "Evaluation Error": the message of a formula error under the formula, with
// a mark under the character where the error was found. The formula is shown
// on one line in a fixed-pitch font, so the mark stands under its character.
#include <QString>

namespace wl {

// The formula as the box shows it: tabs, line feeds and carriage returns
// removed (the position moved back for each one at or before it), the
// characters before the position and at most 64 from it on; the mark stands
// under the first character of the right part (column = Left's length).
struct PositionMessageParts {
  QString Left;
  QString Right;
  int MarkColumn = 0;
};
// `position` counts from 1 as the compiler's positions do.
PositionMessageParts SplitFormulaAtPosition(const QString& expression, int position);

class TPositionMsgDlg {
public:
  QString Caption = QStringLiteral("Evaluation Error");
  int HelpContext = 0;
  // Shows the box through the prompt interface: the formula line and the
  // mark line as its fixed-pitch lines, the message below them.
  void ShowAtPosition(const QString& message, const QString& expression, int position) const;
};

}  // namespace wl
