#include "platform/clipboard.h"

#include "platform/installslots.h"

#include <QMap>

namespace wl {

QString clipboardMimeType(const QString& formatName) {
  QString slug;
  for (QChar c : formatName.trimmed().toLower()) {
    if (c.isLetterOrNumber())
      slug.append(c);
    else if (!slug.endsWith(QLatin1Char('-')))
      slug.append(QLatin1Char('-'));
  }
  return QStringLiteral("application/x-") + slug;
}

namespace {

class MemoryClipboard : public Clipboard {
public:
  bool hasFormat(const QString& f) const override { return formats_.contains(clipboardMimeType(f)); }
  QByteArray data(const QString& f) const override { return formats_.value(clipboardMimeType(f)); }
  void setData(const QString& f, const QByteArray& b) override {
    formats_.clear();
    text_.clear();
    formats_.insert(clipboardMimeType(f), b);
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

void installClipboard(Clipboard* c) { currentClipboard = c; }
const InstallSlotRegistration clipboardSlot("installClipboard", [] { return currentClipboard == nullptr; });
Clipboard& clipboard() { return currentClipboard ? *currentClipboard : memoryClipboard; }

}  // namespace wl
