#pragma once
// The error box of a formula: the message, then the formula with a mark
// under the character where the error was found. Shown through the prompt
// interface, so the formula lines reach the user (and the tests) as its list.
#include <QString>

namespace wl {

class TPositionMsgDlg {
public:
  QString Caption = QStringLiteral("Formula Error");
  int HelpContext = 0;
  // `position` counts from 1; 0 or less puts no mark.
  void Show(const QString& message, const QString& formula, int position) const;
};

}  // namespace wl
