#pragma once
// The project's own Windows-1252 table: stored strings are Windows-1252
// bytes and become QString only at the user-interface boundary.
#include <QByteArray>
#include <QString>
#include <string_view>

namespace wl {

QString fromCp1252(std::string_view bytes);
inline QString fromCp1252(const QByteArray& bytes) {
  return fromCp1252(std::string_view(bytes.constData(), size_t(bytes.size())));
}
// Characters without a Windows-1252 byte become '?'.
QByteArray toCp1252(const QString& text);
char16_t cp1252ToUnicode(unsigned char byte);

}  // namespace wl
