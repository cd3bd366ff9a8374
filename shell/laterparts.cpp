/*
 * Keeps one shared table of optional routines, created on the first call, and words the
 * not-available message for callers.
 */
#include "shell/laterparts.h"

namespace wl {

LaterParts& laterParts() {
  static LaterParts parts;
  return parts;
}

QString NotAvailableYetText(const QString& what, const QString& fileName) {
  QString text = QStringLiteral("%1 is not available yet in this version of the program.").arg(what);
  if (!fileName.isEmpty()) text += QStringLiteral("\r\t\"%1\"").arg(fileName);
  return text;
}

}  // namespace wl
