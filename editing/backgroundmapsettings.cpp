/*
 * Moves the background map settings between the network's parameter record and a plain settings
 * value, and takes applied settings back. Applying pushes an undo operation, resolves the typed
 * file name against the document's folder and writes the record. A file name that cannot be used
 * gives a message, but the other settings still take effect.
 */
#include "editing/backgroundmapsettings.h"

#include "editing/undolist.h"
#include "editing/undooperations.h"
#include "model/document.h"
#include "model/network.h"
#include "model/networkbackground.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <memory>

namespace wl {

BackgroundMapSettings CurrentBackgroundMapSettings() {
  const NetworkParmRecord& parms = NetworkParms();
  BackgroundMapSettings s;
  s.FileName = GetBackgroundMapFileName();
  s.Show = parms.HideBackgroundMap == 0;
  s.Transparency = parms.MapImageTransparency;
  s.OverrideColor = parms.OverrideBackgroundColor != 0;
  // Keeps the low 24 bits, so a stored -1 reads as 0xFFFFFF.
  s.Color = uint32_t(parms.NetworkViewBackgroundColor) & 0xFFFFFF;
  return s;
}

// An empty result has two meanings, told apart by resolved: true for a blank name, false for a
// relative name with no document folder to start from. With the document in /jobs, "maps/town.png"
// becomes "/jobs/maps/town.png".
QString ExpandBackgroundMapFileName(const QString& typed, bool* resolved) {
  if (resolved) *resolved = true;
  const QString name = typed.trimmed();
  if (name.isEmpty()) return {};
  if (QFileInfo(name).isAbsolute()) return QDir::cleanPath(name);
  const QString document = DiagramFileName();
  if (document.isEmpty() || !QFileInfo(document).isAbsolute()) {
    if (resolved) *resolved = false;
    return {};
  }
  return QDir::cleanPath(QFileInfo(document).dir().filePath(name));
}

QString ApplyBackgroundMapSettings(const BackgroundMapSettings& settings) {
  // Must come before the first write, so that the operation is created while the old settings are
  // still in place.
  if (TUndoList* list = DocumentUndoList()) list->Add(std::make_unique<TUndoBackgroundMap>());
  NetworkParmRecord& parms = NetworkParms();
  QString message;
  bool resolved = true;
  const QString full = ExpandBackgroundMapFileName(settings.FileName, &resolved);
  if (!resolved) {
    message = QStringLiteral("The map's file name \"%1\" is not a full path and the document has no folder yet; "
                             "the previous map file is kept.")
                  .arg(settings.FileName.trimmed());
  } else if (full.isEmpty()) {
    std::memset(parms.BackgroundMapFile, 0, sizeof parms.BackgroundMapFile);
    std::memset(parms.BackgroundMapRelativeFile, 0, sizeof parms.BackgroundMapRelativeFile);
  } else if (StoreMapPathField(parms.BackgroundMapFile, full)) {
    // The relative name belonged to the previous file and would no longer match the new full path.
    std::memset(parms.BackgroundMapRelativeFile, 0, sizeof parms.BackgroundMapRelativeFile);
  } else {
    message = QStringLiteral("The map's file name \"%1\" is longer than %2 characters or has characters the document "
                             "cannot store; the previous map file is kept.")
                  .arg(full)
                  .arg(MapPathFieldSize - 1);
  }
  parms.HideBackgroundMap = settings.Show ? 0 : 1;
  parms.MapImageTransparency = settings.Transparency;
  parms.OverrideBackgroundColor = settings.OverrideColor ? 1 : 0;
  parms.NetworkViewBackgroundColor = int32_t(settings.Color & 0xFFFFFF);
  MarkBackgroundMapChanged();
  MarkDocumentChanged(DCNetwork);
  return message;
}

// Stops at the first operation of another kind, so other edits are left alone. Asked for 3 with
// two map operations on top of another edit, it undoes 2 and returns 2.
int UndoBackgroundMapApplies(int applyCount) {
  TUndoList* list = DocumentUndoList();
  int undone = 0;
  while (list && applyCount > 0 && dynamic_cast<TUndoBackgroundMap*>(list->LastOperation())) {
    list->Undo();
    --applyCount;
    ++undone;
  }
  return undone;
}

}  // namespace wl
