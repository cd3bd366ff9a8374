#pragma once
// The background map dialog's working copy and what its buttons do to the
// document: Apply stores the settings as one undo step, Cancel takes back
// every Apply made while the dialog was open.
#include <QString>
#include <cstdint>

namespace wl {

struct BackgroundMapSettings {
  bool Show = false;
  QString FileName;  // as typed: full, or relative to the document's folder
  uint8_t Transparency = 0;
  bool OverrideColor = false;
  uint32_t Color = 0x60D8D8;  // $00BBGGRR
};

// The current document's settings, the file name found as
// GetBackgroundMapFileName finds it.
BackgroundMapSettings CurrentBackgroundMapSettings();

// The typed name as a full path: a relative name resolves against the
// document's folder; empty when it cannot (an unnamed document has no
// folder). An empty name stays empty.
QString ExpandBackgroundMapFileName(const QString& typed, bool* resolved = nullptr);

// Apply: pushes "Background Map Change", stores the settings, marks the
// document changed and has the map made again. A file name that the record
// cannot hold whole (more than 259 bytes, characters outside Windows-1252)
// or cannot be made a full path keeps the previous name, and the message
// says why; empty when everything was stored.
QString ApplyBackgroundMapSettings(const BackgroundMapSettings& settings);

// Cancel: undoes the newest operations while they are map changes, at most
// `applyCount` of them; answers how many it undid.
int UndoBackgroundMapApplies(int applyCount);

}  // namespace wl
