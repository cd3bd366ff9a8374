#pragma once
// Every message box and question of the logic layers goes through the
// installed Prompter: the program shows real dialogs, tests script answers.
#include "platform/installslots.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace wl {

enum class PromptKind { Information, Warning, Error, Confirmation, Custom };

enum PromptButton : uint32_t {
  PbNone = 0,
  PbYes = 1u << 0,
  PbNo = 1u << 1,
  PbOk = 1u << 2,
  PbCancel = 1u << 3,
  PbAbort = 1u << 4,
  PbRetry = 1u << 5,
  PbIgnore = 1u << 6,
  PbAll = 1u << 7,
  PbNoToAll = 1u << 8,
  PbYesToAll = 1u << 9,
  PbHelp = 1u << 10,
  PbClose = 1u << 11,
};
using PromptButtons = uint32_t;

constexpr PromptButtons PbYesNo = PbYes | PbNo;
constexpr PromptButtons PbYesNoCancel = PbYes | PbNo | PbCancel;
constexpr PromptButtons PbOkCancel = PbOk | PbCancel;

struct PromptRequest {
  PromptKind kind = PromptKind::Information;
  QString caption;          // empty: the application's title
  QString text;             // the message itself
  QStringList lines;        // further lines shown in a scrollable list (may be empty)
  bool fixedPitchLines = false;  // the lines in a fixed-pitch font, so that columns line up
  bool textBelowLines = false;   // the text under the lines instead of above them
  PromptButtons buttons = PbOk;
  PromptButton defaultButton = PbNone;  // PbNone: the first button
  int helpContext = 0;
  QString checkBoxText;     // optional "do not show again" style box
  bool checkBoxChecked = false;
};

struct PromptReply {
  PromptButton button = PbNone;
  bool checkBoxChecked = false;
};

class Prompter {
public:
  virtual ~Prompter() = default;
  virtual PromptReply ask(const PromptRequest& request) = 0;
};

// The answer a prompt without a person takes: the default button, else
// Cancel, No or OK, whichever the box offers first.
PromptButton fallbackAnswer(const PromptRequest& request);

// Installs the prompter every routine uses; nullptr restores the headless
// one, which answers with fallbackAnswer and writes the text to stderr.
void installPrompter(Prompter* prompter);
Prompter& prompter();

PromptButton ask(const PromptRequest& request);
PromptButton messageDlg(const QString& text, PromptKind kind, PromptButtons buttons,
                        int helpContext = 0, PromptButton defaultButton = PbNone);
void showMessage(const QString& text, int helpContext = 0);
void showError(const QString& text, int helpContext = 0);
void showWarning(const QString& text, int helpContext = 0);

// "… is not available yet" for a kind of file or a command the program does
// not have.
QString NotAvailableYetText(const QString& what, const QString& fileName = QString());

// Inside a catch block: the message of the exception being handled (what()
// of a std::exception, as UTF-8), else a general text.
QString CurrentExceptionMessage();

// Records every request and answers from a script; used by tests and by
// batch runs. Unscripted prompts take fallbackAnswer.
class ScriptedPrompter : public Prompter {
public:
  PromptReply ask(const PromptRequest& request) override;
  void answer(PromptButton button) { script_.push_back(button); }
  void answers(std::initializer_list<PromptButton> buttons) { script_.insert(script_.end(), buttons); }
  const QList<PromptRequest>& requests() const { return requests_; }
  QStringList texts() const;
  void clear() { requests_.clear(); script_.clear(); }
  int unusedAnswers() const { return int(script_.size()); }

private:
  QList<PromptRequest> requests_;
  std::vector<PromptButton> script_;
};

// Installs a prompter for the lifetime of a scope and gives the previous one
// back, not the default: prompters nest (a test's fixture scripts its own and
// one of its cases another).
class ScopedPrompter : public ScopedInstall {
public:
  explicit ScopedPrompter(Prompter* p);
};

}  // namespace wl
