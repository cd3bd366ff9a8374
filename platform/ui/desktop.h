#pragma once
// The program's implementations of the platform services: real message
// boxes, the system clipboard, the HTML manual and the sound cues.
#include "platform/clipboard.h"
#include "platform/progress.h"
#include "platform/prompt.h"
#include "platform/services.h"

#include <QString>
#include <map>
#include <memory>
#include <vector>

class QProgressDialog;
class QSoundEffect;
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

// Wave files played through the sound device. A file's sound is loaded
// the first time it is asked for and kept; asked again while it still
// plays, it goes on without starting over.
class EffectSoundPlayer : public SoundPlayer {
public:
  EffectSoundPlayer();
  ~EffectSoundPlayer() override;
  EffectSoundPlayer(const EffectSoundPlayer&) = delete;
  EffectSoundPlayer& operator=(const EffectSoundPlayer&) = delete;
  void play(const QString& fileName) override;
  void stop(const QString& fileName) override;
  // Whether the file's sound was started by this player and plays.
  bool playing(const QString& fileName) const;
  // The file a name stands for: relative names are in the program's folder.
  static QString soundFilePath(const QString& fileName);

private:
  std::map<QString, std::unique_ptr<QSoundEffect>> effects_;
};

// A modal window with the work's caption, a bar and Cancel, shown once the
// work has run half a second; the events of the program are handled while
// it works, so the window repaints and Cancel answers.
class DialogWorkProgress : public WorkProgress {
public:
  DialogWorkProgress();
  ~DialogWorkProgress() override;
  DialogWorkProgress(const DialogWorkProgress&) = delete;
  DialogWorkProgress& operator=(const DialogWorkProgress&) = delete;
  void begin(const QString& caption, qint64 total) override;
  bool advance(qint64 done) override;
  void end() override;
  // The window while the work runs (null before and after); for tests.
  QProgressDialog* dialog() const { return dialog_.get(); }

private:
  std::unique_ptr<QProgressDialog> dialog_;
  qint64 total_ = 0;
  int depth_ = 0;  // nested work shows in the outer window
};

// What every program installs for its life.
struct DesktopServices {
  MessageBoxPrompter Prompter;
  SystemClipboard Clipboard;
  ManualHelp Help;
  EffectSoundPlayer Sounds;
  DialogWorkProgress Progress;
};
// Installs them as the prompter, the clipboard, the help viewer and the
// sound player; the composition roots keep the guards.
std::vector<ScopedInstall> InstallDesktopServices(DesktopServices& services);

}  // namespace wl
