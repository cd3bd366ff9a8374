/*
 * Gives access to one current clipboard and derives the MIME keys that identify its formats. Until
 * installClipboard supplies another, clipboard() returns an in-memory one, which files its bytes
 * under the same derived keys.
 */
#include "platform/clipboard.h"

#include "platform/installslots.h"

#include <QMap>

namespace wl {

QString clipboardMimeType(const QString& formatName) {
  QString slug;
  for (QChar c : formatName.trimmed().toLower()) {
    // A run of other characters becomes one hyphen, so "Trip Log (v2)" gives "trip-log-v2-". Names
    // that differ only in case or such characters share a key.
    if (c.isLetterOrNumber())
      slug.append(c);
    else if (!slug.endsWith(QLatin1Char('-')))
      slug.append(QLatin1Char('-'));
  }
  return QStringLiteral("application/x-") + slug;
}

QString clipboardMimeKey(const QString& formatOrMimeType) {
  return formatOrMimeType.contains(QLatin1Char('/')) ? formatOrMimeType : clipboardMimeType(formatOrMimeType);
}

namespace {

class MemoryClipboard : public Clipboard {
public:
  bool hasFormat(const QString& f) const override { return formats_.contains(clipboardMimeKey(f)); }
  QByteArray data(const QString& f) const override { return formats_.value(clipboardMimeKey(f)); }
  // Replaces the whole contents: earlier formats and the text are dropped too.
  void setData(const QString& f, const QByteArray& b) override { setEntries({ClipboardEntry{f, b}}, std::nullopt); }
  void setEntries(const QList<ClipboardEntry>& entries, const std::optional<QString>& text) override {
    formats_.clear();
    text_ = text.value_or(QString());
    // If two entries map to the same key, the later one wins.
    for (const ClipboardEntry& e : entries) formats_.insert(clipboardMimeKey(e.format), e.bytes);
  }
  QString text() const override { return text_; }
  void setText(const QString& t) override {
    formats_.clear();
    text_ = t;
  }
  void clear() override {
    formats_.clear();
    text_.clear();
  }

private:
  QMap<QString, QByteArray> formats_;
  QString text_;
};

MemoryClipboard memoryClipboard;
Clipboard* currentClipboard = nullptr;

}  // namespace

// Only the pointer is kept, so the caller's object must outlive its use here; nullptr brings back
// the in-memory clipboard.
void installClipboard(Clipboard* c) { currentClipboard = c; }
const InstallSlotRegistration clipboardSlot("installClipboard", [] { return currentClipboard == nullptr; });
Clipboard& clipboard() { return currentClipboard ? *currentClipboard : memoryClipboard; }

}  // namespace wl
