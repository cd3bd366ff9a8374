/*
 * Reads one turning-movement count file into a table, has the installed chooser pick counting
 * intervals, and writes the picked ones into the editor's working copy. The chooser sits behind a
 * replaceable pointer whose default picks nothing.
 */
#include "editing/countvolumes.h"

#include "files/columntext.h"
#include "model/diagramform.h"
#include "platform/prompt.h"

#include <QFile>
#include <QFileInfo>

namespace wl {

namespace {

TurningMovementCountChooser defaultChooser;
TurningMovementCountChooser* installedChooser = nullptr;

}  // namespace

void installTurningMovementCountChooser(TurningMovementCountChooser* chooser) { installedChooser = chooser; }
TurningMovementCountChooser& turningMovementCountChooser() {
  return installedChooser ? *installedChooser : defaultChooser;
}
const InstallSlotRegistration countChooserSlot("installTurningMovementCountChooser",
                                               [] { return installedChooser == nullptr; });

bool ReadCountVolumeFile(const QString& fileName, const TDiagramForm* diagram, EditorWorkingCopy& copy) {
  TUtdfExchange exchange;
  TUtdfTMCVolumeTable table(exchange);
  try {
    table.ReadFromFile(fileName);
  } catch (const EColumnInvalid& e) {
    // An exception without a help topic (context 0) falls back to the general UTDF topic.
    messageDlg(e.message(), PromptKind::Error, PbOk | PbHelp, e.helpContext() ? e.helpContext() : UtdfHelpContext);
    return false;
  }
  // A missing or locked file was reported by the table.
  QFile probe(fileName);
  if (!QFileInfo(fileName).isFile() || !probe.open(QIODevice::ReadOnly)) return false;
  if (table.Node().VolumeCounts.empty()) {
    messageDlg(QStringLiteral("The file\r\n\t\"%1\"\r\nholds no turning movement counts.").arg(fileName),
               PromptKind::Error, PbOk | PbHelp, UtdfHelpContext);
    return false;
  }
  std::vector<int32_t> checked;
  // The chooser runs before the diagram test, so a null diagram still shows the list but writes
  // nothing. Both that case and Cancel go on to return true.
  if (turningMovementCountChooser().Choose(table.FillCountsListView(), table.PreambleLines(), checked) && diagram)
    table.ApplyCheckedCounts(checked, diagram->ArterialParms(), copy.Intersection, copy.Timing);
  return true;
}

}  // namespace wl
