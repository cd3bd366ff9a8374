#pragma once
// Menus and buttons read a single '&' as the mark of their access key: a
// caption that is plain text (a name, a file path, "Clip & Start") doubles
// it, so that it shows as written.
#include <QString>

namespace wl {

inline QString MenuText(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

}  // namespace wl
