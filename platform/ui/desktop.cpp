/*
 * Puts Qt behind the platform service interfaces: prompts become message boxes, clipboard formats
 * become MIME data, manual pages open on the desktop, cues play as sound effects and long work
 * shows a progress window. InstallDesktopServices registers the five objects, after which code
 * reaches them through accessors such as helpViewer(), as the prompter does for its Help button.
 * Progress and sounds keep state between calls, the clipboard and help classes none. Long work
 * calls begin, then advance repeatedly, then end, with begin and end in matching pairs.
 */
#include "platform/ui/desktop.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSoundEffect>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace wl {

namespace {

struct ButtonInfo {
  PromptButton button;
  QMessageBox::StandardButton standard;
  const char* text;  // null: the standard text
};

// ask walks these rows in order and picks them by flag. "All" has no standard button in
// QMessageBox, hence NoButton and a text of its own.
const ButtonInfo kButtons[] = {
    {PbYes, QMessageBox::Yes, nullptr},           {PbNo, QMessageBox::No, nullptr},
    {PbOk, QMessageBox::Ok, nullptr},             {PbCancel, QMessageBox::Cancel, nullptr},
    {PbAbort, QMessageBox::Abort, nullptr},       {PbRetry, QMessageBox::Retry, nullptr},
    {PbIgnore, QMessageBox::Ignore, nullptr},     {PbAll, QMessageBox::NoButton, "All"},
    {PbNoToAll, QMessageBox::NoToAll, nullptr},   {PbYesToAll, QMessageBox::YesToAll, nullptr},
    {PbHelp, QMessageBox::Help, nullptr},         {PbClose, QMessageBox::Close, nullptr},
};

}  // namespace

// Builds the box from the request, blocks in exec, then turns the clicked button back into a
// PromptButton through a map filled while the buttons were added.
PromptReply MessageBoxPrompter::ask(const PromptRequest& request) {
  QMessageBox box(parent_ ? parent_ : QApplication::activeWindow());
  switch (request.kind) {
    case PromptKind::Information: box.setIcon(QMessageBox::Information); break;
    case PromptKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case PromptKind::Error: box.setIcon(QMessageBox::Critical); break;
    case PromptKind::Confirmation: box.setIcon(QMessageBox::Question); break;
    case PromptKind::Custom: box.setIcon(QMessageBox::NoIcon); break;
  }
  box.setWindowTitle(request.caption.isEmpty() ? QCoreApplication::applicationName() : request.caption);
  // None of the program's messages is markup, and names from files must
  // not become markup: every prompt is plain text.
  box.setTextFormat(Qt::PlainText);
  // Without lines there is nothing to put the text under, so it stays in the box's own label even
  // if textBelowLines is set.
  const bool below = request.textBelowLines && !request.lines.isEmpty();
  box.setText(below ? QString() : request.text);
  if (!request.lines.isEmpty()) {
    // The lines are the point of such a box: show them at once, scrollable.
    auto* list = new QPlainTextEdit(request.lines.join(QLatin1Char('\n')));
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    if (request.fixedPitchLines) {
      list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
      // As high as its lines and a scroll bar: the lines belong to the text.
      list->setMinimumWidth(520);
      // For example, 5 lines at a spacing of 16 pixels give 16 * 7 + 12 = 124.
      list->setFixedHeight(list->fontMetrics().lineSpacing() * int(request.lines.size() + 2) + 12);
    } else {
      list->setMinimumSize(520, 220);
    }
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
      // Above the buttons, which QMessageBox keeps in its last row.
      QWidget* buttons = box.findChild<QDialogButtonBox*>();
      const int columns = grid->columnCount();
      // The buttons are taken out first and put back last. rowCount() is read afresh for each
      // widget, so list, text and buttons land in successive new rows.
      if (buttons) grid->removeWidget(buttons);
      grid->addWidget(list, grid->rowCount(), 0, 1, columns);
      if (below) {
        auto* text = new QLabel(request.text);
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignHCenter);
        text->setWordWrap(true);
        grid->addWidget(text, grid->rowCount(), 0, 1, columns);
      }
      if (buttons) grid->addWidget(buttons, grid->rowCount(), 0, 1, columns);
    }
  }
  QMap<QAbstractButton*, PromptButton> map;
  for (const ButtonInfo& info : kButtons) {
    if (!(request.buttons & info.button)) continue;
    QAbstractButton* b = info.text ? static_cast<QAbstractButton*>(box.addButton(
                                         QMessageBox::tr(info.text), QMessageBox::AcceptRole))
                                   : box.addButton(info.standard);
    map.insert(b, info.button);
    if (info.button == request.defaultButton)
      if (auto* pb = qobject_cast<QPushButton*>(b)) box.setDefaultButton(pb);
  }
  QCheckBox* check = nullptr;
  if (!request.checkBoxText.isEmpty()) {
    check = new QCheckBox(request.checkBoxText);
    check->setChecked(request.checkBoxChecked);
    box.setCheckBox(check);
  }
  box.exec();
  PromptReply reply;
  // A box dismissed with no clicked button, or through the OK that QMessageBox adds by itself when
  // no button was requested, has no entry in the map, so fallbackAnswer decides.
  reply.button = map.value(box.clickedButton(), fallbackAnswer(request));
  reply.checkBoxChecked = check ? check->isChecked() : request.checkBoxChecked;
  // The box has closed by now, and the caller still receives PbHelp as the answer.
  if (reply.button == PbHelp) helpViewer().showContext(request.helpContext);
  return reply;
}

// The guards are given addresses inside services, so services must outlive the returned vector.
std::vector<ScopedInstall> InstallDesktopServices(DesktopServices& services) {
  std::vector<ScopedInstall> installed;
  installed.emplace_back(installPrompter, &services.Prompter);
  installed.emplace_back(installClipboard, &services.Clipboard);
  installed.emplace_back(installHelpViewer, &services.Help);
  installed.emplace_back(installSoundPlayer, &services.Sounds);
  installed.emplace_back(installWorkProgress, &services.Progress);
  return installed;
}

// Defaulted here, where QProgressDialog is a complete type: the header merely declares it, and
// unique_ptr needs the full type to delete it.
DialogWorkProgress::DialogWorkProgress() = default;
DialogWorkProgress::~DialogWorkProgress() = default;

// A nested begin just raises depth_: its caption and total are dropped and the outer window stays
// as it was.
void DialogWorkProgress::begin(const QString& caption, qint64 total) {
  if (depth_++ > 0) return;
  // At least 1, since advance divides by it.
  total_ = std::max<qint64>(total, 1);
  // The bar has 1000 fixed steps because QProgressDialog counts in int, while total is 64 bits
  // wide.
  dialog_ = std::make_unique<QProgressDialog>(caption, QStringLiteral("Cancel"), 0, 1000, QApplication::activeWindow());
  dialog_->setWindowTitle(QApplication::applicationDisplayName());
  dialog_->setWindowModality(Qt::ApplicationModal);
  dialog_->setAutoClose(false);
  dialog_->setAutoReset(false);
  dialog_->setMinimumDuration(500);
  dialog_->setValue(0);
}

// Scales done to the bar: with a total of 4000, 1000 gives 250, while 4000 gives 1000 and is held
// at 999, short of the maximum. Calls from nested work are measured against the outer total too.
// False means Cancel was pressed; the window and depth_ stay until end is called.
bool DialogWorkProgress::advance(qint64 done) {
  if (!dialog_) return true;
  const int value = int(std::clamp<qint64>(done * 1000 / total_, 0, 999));
  // A modal progress window handles the events itself once it shows; until
  // then they are handled here, so that it can appear.
  if (value != dialog_->value()) dialog_->setValue(value);
  // Once the window shows, Cancel is the one input it lets through.
  QCoreApplication::processEvents(dialog_->isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  return !dialog_->wasCanceled();
}

void DialogWorkProgress::end() {
  // An unmatched end is ignored. After two begins the first end lowers depth_ to 1 and returns;
  // the second reaches 0 and destroys the window.
  if (depth_ == 0 || --depth_ > 0) return;
  dialog_.reset();
}

bool SystemClipboard::hasFormat(const QString& f) const {
  const QMimeData* m = QGuiApplication::clipboard()->mimeData();
  return m && m->hasFormat(clipboardMimeKey(f));
}

QByteArray SystemClipboard::data(const QString& f) const {
  const QMimeData* m = QGuiApplication::clipboard()->mimeData();
  return m ? m->data(clipboardMimeKey(f)) : QByteArray();
}

void SystemClipboard::setData(const QString& f, const QByteArray& b) { setEntries({ClipboardEntry{f, b}}, std::nullopt); }

// Formats and text travel in one QMimeData because setMimeData replaces the previous content: set
// one by one, just the last would remain.
void SystemClipboard::setEntries(const QList<ClipboardEntry>& entries, const std::optional<QString>& text) {
  auto* m = new QMimeData;  // the clipboard owns it
  for (const ClipboardEntry& e : entries) m->setData(clipboardMimeKey(e.format), e.bytes);
  if (text) m->setText(*text);
  QGuiApplication::clipboard()->setMimeData(m);
}

QString SystemClipboard::text() const { return QGuiApplication::clipboard()->text(); }
void SystemClipboard::setText(const QString& t) { QGuiApplication::clipboard()->setText(t); }
void SystemClipboard::clear() { QGuiApplication::clipboard()->clear(); }

void ManualHelp::showContext(int ctx) { showTopic(helpPageForContext(ctx)); }

void ManualHelp::showTopic(const QString& page) {
  const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(page);
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

EffectSoundPlayer::EffectSoundPlayer() = default;
EffectSoundPlayer::~EffectSoundPlayer() = default;

QString EffectSoundPlayer::soundFilePath(const QString& fileName) {
  if (QFileInfo(fileName).isAbsolute()) return fileName;
  return QDir(QCoreApplication::applicationDirPath()).filePath(fileName);
}

// A missing file adds no entry, so a later call looks for it again. Entries are keyed by resolved
// path, so a relative name and its absolute form share one effect.
void EffectSoundPlayer::play(const QString& fileName) {
  const QString path = soundFilePath(fileName);
  auto it = effects_.find(path);
  if (it == effects_.end()) {
    if (!QFileInfo(path).isFile()) return;
    auto effect = std::make_unique<QSoundEffect>();
    effect->setSource(QUrl::fromLocalFile(path));
    it = effects_.emplace(path, std::move(effect)).first;
  }
  // Not started over while it still plays (a cue repeated on every fix).
  if (!it->second->isPlaying()) it->second->play();
}

void EffectSoundPlayer::stop(const QString& fileName) {
  const auto it = effects_.find(soundFilePath(fileName));
  if (it != effects_.end()) it->second->stop();
}

bool EffectSoundPlayer::playing(const QString& fileName) const {
  const auto it = effects_.find(soundFilePath(fileName));
  return it != effects_.end() && it->second->isPlaying();
}

}  // namespace wl
