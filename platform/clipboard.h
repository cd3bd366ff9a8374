#pragma once
// Clipboard formats registered by name, one MIME type per name: "QLARD
// Intersection" is application/x-qlard-intersection. The logic layers reach
// the clipboard through the installed Clipboard; headless runs use a private
// in-memory one.
#include <QByteArray>
#include <QString>

namespace wl {

QString clipboardMimeType(const QString& formatName);

class Clipboard {
public:
  virtual ~Clipboard() = default;
  virtual bool hasFormat(const QString& formatName) const = 0;
  virtual QByteArray data(const QString& formatName) const = 0;
  // Replaces the whole clipboard with this one format.
  virtual void setData(const QString& formatName, const QByteArray& bytes) = 0;
  virtual QString text() const = 0;
  virtual void setText(const QString& text) = 0;
  virtual void clear() = 0;
};

void installClipboard(Clipboard* clipboard);  // nullptr: the in-memory one
Clipboard& clipboard();

}  // namespace wl
