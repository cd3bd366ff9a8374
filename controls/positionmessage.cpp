#include "controls/positionmessage.h"

#include "platform/prompt.h"

namespace wl {

void TPositionMsgDlg::Show(const QString& message, const QString& formula, int position) const {
  PromptRequest request;
  request.kind = PromptKind::Error;
  request.caption = Caption;
  request.text = message;
  request.helpContext = HelpContext;
  if (!formula.isEmpty()) {
    request.lines << formula;
    if (position > 0) request.lines << QString(qsizetype(position - 1), QLatin1Char(' ')) + QLatin1Char('^');
  }
  ask(request);
}

}  // namespace wl
