#pragma once
// The program's implementations of the platform services: real message
// boxes, the system clipboard and the HTML manual.
#include "platform/prompt.h"

class QWidget;

namespace wl {

class MessageBoxPrompter : public Prompter {
public:
  PromptReply ask(const PromptRequest& request) override;
  // Parent of the boxes; null: the active window.
  void setParent(QWidget* parent) { parent_ = parent; }

private:
  QWidget* parent_ = nullptr;
};

// Installs the message-box prompter, the system clipboard and the help
// viewer for the life of the application.
void installDesktopServices();

}  // namespace wl
