/*
 * Routes every question to one current Prompter. The message helpers build a PromptRequest, ask()
 * passes it to prompter(), and only the reply's button comes back; a caller that needs the check
 * box state calls prompter().ask itself. While the current pointer is null, a headless prompter
 * writes to stderr and answers through fallbackAnswer, which the scripted prompter shares once its
 * script is used up.
 */
#include "platform/prompt.h"

#include <cstdio>
#include <exception>

namespace wl {

namespace {

class HeadlessPrompter : public Prompter {
public:
  PromptReply ask(const PromptRequest& request) override {
    std::fprintf(stderr, "%s\n", request.text.toLocal8Bit().constData());
    for (const QString& line : request.lines)
      std::fprintf(stderr, "  %s\n", line.toLocal8Bit().constData());
    return {fallbackAnswer(request), request.checkBoxChecked};
  }
};

HeadlessPrompter headless;
Prompter* current = nullptr;

}  // namespace

// A default button counts only if the box offers it. With PbYesNo and no default, the loop passes
// PbCancel and stops at PbNo, so the cautious answer wins over PbYes. A box with only PbAbort,
// PbRetry or PbIgnore and no usable default gives PbNone.
PromptButton fallbackAnswer(const PromptRequest& request) {
  if (request.defaultButton != PbNone && (request.buttons & request.defaultButton))
    return request.defaultButton;
  for (PromptButton b : {PbCancel, PbNo, PbOk, PbClose, PbYes})
    if (request.buttons & b) return b;
  return PbNone;
}

void installPrompter(Prompter* p) { current = p; }
const InstallSlotRegistration prompterSlot("installPrompter", [] { return current == nullptr; });

Prompter& prompter() { return current ? *current : headless; }

PromptButton ask(const PromptRequest& request) { return prompter().ask(request).button; }

PromptButton messageDlg(const QString& text, PromptKind kind, PromptButtons buttons, int helpContext,
                        PromptButton defaultButton) {
  PromptRequest r;
  r.kind = kind;
  r.text = text;
  r.buttons = buttons;
  r.helpContext = helpContext;
  r.defaultButton = defaultButton;
  return ask(r);
}

void showMessage(const QString& text, int helpContext) {
  messageDlg(text, PromptKind::Information, PbOk, helpContext);
}
void showError(const QString& text, int helpContext) {
  messageDlg(text, PromptKind::Error, PbOk, helpContext);
}
void showWarning(const QString& text, int helpContext) {
  messageDlg(text, PromptKind::Warning, PbOk, helpContext);
}

QString CurrentExceptionMessage() {
  try {
    // Rethrows the exception being handled to learn its type; with none in flight, this ends the
    // program through std::terminate.
    throw;
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("The command was stopped by an unexpected error.");
  }
}

// Scripted answers are used in order, one per request, and are not checked against the buttons
// offered. The request is recorded first, whichever way it is answered.
PromptReply ScriptedPrompter::ask(const PromptRequest& request) {
  requests_.push_back(request);
  if (!script_.empty()) {
    PromptButton b = script_.front();
    script_.erase(script_.begin());
    return {b, request.checkBoxChecked};
  }
  return {fallbackAnswer(request), request.checkBoxChecked};
}

QStringList ScriptedPrompter::texts() const {
  QStringList out;
  for (const PromptRequest& r : requests_) out << r.text;
  return out;
}

// The capture of current is evaluated before the base constructor runs the install, so it holds
// the earlier prompter. Nested scopes must therefore end in reverse order.
ScopedPrompter::ScopedPrompter(Prompter* p)
    : ScopedInstall([p] { current = p; }, [previous = current] { current = previous; }) {}

QString NotAvailableYetText(const QString& what, const QString& fileName) {
  QString text = QStringLiteral("%1 is not available yet in this version of the program.").arg(what);
  if (!fileName.isEmpty()) text += QStringLiteral("\r\t\"%1\"").arg(fileName);
  return text;
}

}  // namespace wl
