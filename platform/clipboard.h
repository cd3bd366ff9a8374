#pragma once
// Clipboard formats registered by name, one MIME type per name: "QLARD
// Intersection" is application/x-qlard-intersection. The logic layers reach
// the clipboard through the installed Clipboard; headless runs use a private
// in-memory one.
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace wl {

QString clipboardMimeType(const QString& formatName);
// A name that holds '/' is a MIME type already ("image/png"); any other is a
// registered format name.
QString clipboardMimeKey(const QString& formatOrMimeType);

// One entry of a set put on the clipboard together.
struct ClipboardEntry {
  QString format;  // format name or MIME type
  QByteArray bytes;
};

class Clipboard {
public:
  virtual ~Clipboard() = default;
  // formatName: a format name or a MIME type (clipboardMimeKey).
  virtual bool hasFormat(const QString& formatName) const = 0;
  virtual QByteArray data(const QString& formatName) const = 0;
  // Replaces the whole clipboard with this one format.
  virtual void setData(const QString& formatName, const QByteArray& bytes) = 0;
  // Replaces the whole clipboard with these entries and, when given, a plain
  // text, all offered at once (another program picks the one it reads).
  virtual void setEntries(const QList<ClipboardEntry>& entries, const std::optional<QString>& text = std::nullopt) = 0;
  virtual QString text() const = 0;
  virtual void setText(const QString& text) = 0;
  virtual void clear() = 0;
};

void installClipboard(Clipboard* clipboard);  // nullptr: the in-memory one
Clipboard& clipboard();

}  // namespace wl
