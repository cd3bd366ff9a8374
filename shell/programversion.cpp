/*
 * Cuts or pads a non-empty application version to four dotted numbers.
 */
#include "shell/programversion.h"

#include <QCoreApplication>
#include <QStringList>

namespace wl {

QString GetProgramVersionText() {
  const QStringList parts = QCoreApplication::applicationVersion().split(QLatin1Char('.'), Qt::SkipEmptyParts);
  if (parts.isEmpty()) return QString();
  int numbers[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4 && i < parts.size(); ++i) numbers[i] = parts[i].toInt();
  return QStringLiteral("%1.%2.%3.%4").arg(numbers[0]).arg(numbers[1]).arg(numbers[2]).arg(numbers[3]);
}

}  // namespace wl
