#include "shell/dispatcher.h"
#include "shell/laterparts.h"

#include "platform/prompt.h"

namespace wl {

// Until the diagram drawing is there, pictures cannot be made.
bool WriteDiagramMetafile(TDiagramForm*, const QString& fileName) {
  messageDlg(NotAvailableYetText(QStringLiteral("Saving diagram pictures"), fileName), PromptKind::Error, PbOk | PbHelp, 77);
  return false;
}

bool WriteDiagramBitmap(TDiagramForm*, const QString& fileName, bool) {
  messageDlg(NotAvailableYetText(QStringLiteral("Saving diagram pictures"), fileName), PromptKind::Error, PbOk | PbHelp, 77);
  return false;
}

}  // namespace wl
