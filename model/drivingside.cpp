#include "model/drivingside.h"

#include "model/preferences.h"

namespace wl {

namespace {

// When the text holds `from` (with case), every `from` in any case becomes
// `to`; otherwise every `to` becomes `from`. Only one exchange happens, so a
// text with both ends with `to` twice.
void exchangeOnce(QString& text, const QString& from, const QString& to) {
  if (text.contains(from, Qt::CaseSensitive))
    text.replace(from, to, Qt::CaseInsensitive);
  else if (text.contains(to, Qt::CaseSensitive))
    text.replace(to, from, Qt::CaseInsensitive);
}

}  // namespace

bool LeftHandTraffic() { return LayoutPrefs.DriveRule != 0; }

QString AdaptTextForDrivingSide(const QString& text, bool swapPlainWords) {
  QString result = text;
  if (!LeftHandTraffic()) return result;
  exchangeOnce(result, QStringLiteral("Left-Turn"), QStringLiteral("Right-Turn"));
  if (swapPlainWords) exchangeOnce(result, QStringLiteral("Left"), QStringLiteral("Right"));
  result.replace(QStringLiteral("L T R"), QStringLiteral("R T L"), Qt::CaseSensitive);
  result.replace(QStringLiteral("RTOR"), QStringLiteral("LTOR"), Qt::CaseSensitive);
  result.replace(QStringLiteral("RT&OR"), QStringLiteral("LT&OR"), Qt::CaseSensitive);
  return result;
}

}  // namespace wl
