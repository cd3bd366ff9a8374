#pragma once
// The program's implementations of the platform services: real message
// boxes, the system clipboard and the HTML manual.
#include "platform/clipboard.h"
#include "platform/prompt.h"
#include "platform/services.h"

#include <vector>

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

// The system clipboard, through the MIME types of the registered formats.
class SystemClipboard : public Clipboard {
public:
  bool hasFormat(const QString& formatName) const override;
  QByteArray data(const QString& formatName) const override;
  void setData(const QString& formatName, const QByteArray& bytes) override;
  void setEntries(const QList<ClipboardEntry>& entries, const std::optional<QString>& text) override;
  QString text() const override;
  void setText(const QString& text) override;
  void clear() override;
};

// The HTML manual beside the program, opened by the desktop's browser.
class ManualHelp : public HelpViewer {
public:
  void showContext(int helpContext) override;
  void showTopic(const QString& page) override;
};

// What every program installs for its life.
struct DesktopServices {
  MessageBoxPrompter Prompter;
  SystemClipboard Clipboard;
  ManualHelp Help;
};
// Installs them as the prompter, the clipboard and the help viewer; the
// composition roots keep the guards.
std::vector<ScopedInstall> InstallDesktopServices(DesktopServices& services);

}  // namespace wl
