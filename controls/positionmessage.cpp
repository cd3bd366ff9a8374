/*
 * Splits a formula at an error position and shows it in an error prompt with a caret line below it
 * and the message under both.
 */
#include "controls/positionmessage.h"

#include "platform/prompt.h"

#include <algorithm>

namespace wl {

PositionMessageParts SplitFormulaAtPosition(const QString& expression, int position) {
  QString text = expression;
  // From the end, so that each removal counts against the position as it
  // stood in the original text.
  for (qsizetype i = text.size() - 1; i >= 0; --i) {
    const char16_t u = text.at(i).unicode();
    if (u != '\t' && u != '\n' && u != '\r') continue;
    text.remove(i, 1);
    // The index counts from 0 and the position from 1. In "a", line feed, "+b" with position 4,
    // the removal gives position 3, so Left is "a+", Right is "b" and the mark column 2.
    if (i + 1 <= position) --position;
  }
  // A position of 0 or less marks the start, one past the end the end.
  const qsizetype at = std::clamp<qsizetype>(qsizetype(position) - 1, 0, text.size());
  PositionMessageParts parts;
  parts.Left = text.left(at);
  parts.Right = text.mid(at, 64);
  parts.MarkColumn = int(parts.Left.size());
  return parts;
}

void TPositionMsgDlg::ShowAtPosition(const QString& message, const QString& expression, int position) const {
  const PositionMessageParts parts = SplitFormulaAtPosition(expression, position);
  PromptRequest request;
  request.kind = PromptKind::Error;
  request.caption = Caption;
  request.text = message;
  request.helpContext = HelpContext;
  request.lines << parts.Left + parts.Right << QString(qsizetype(parts.MarkColumn), QLatin1Char(' ')) + QLatin1Char('^');
  request.fixedPitchLines = true;
  request.textBelowLines = true;
  ask(request);
}

}  // namespace wl
