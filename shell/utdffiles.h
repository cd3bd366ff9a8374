#pragma once
// The UTDF files dialog without its widgets: the five file names and the two
// options remembered in the settings value "UTDFFileNames", names that set
// each other, and the Import, Merge and Export the dialog's buttons run.
#include "utdf/utdftable.h"

#include <optional>

namespace wl {

class MainCommands;

struct UtdfFileNames {
  UtdfFileNameList Names;  // timing, phasing, lanes, layout, volume; whole names
  bool UseAutoSetFileNames = true;
  bool StiffenGrid = false;
};

// The defaults, over which the stored value is read (from the previous
// version's key when the current one has none).
UtdfFileNames LoadUtdfFileNames();
// Writes the value byte for byte; a name that does not fit its 260-byte slot
// is not remembered (the slot keeps what it held).
void SaveUtdfFileNames(const UtdfFileNames& names);

// ".CSV" appended to a name without an extension.
QString WithUtdfExtension(const QString& name);
// "Timing", "Phasing", "Lanes", "Layout", "Volume".
QString UtdfTableWord(int slot);
// When the file-name part of `edited` holds the word of `editedSlot`
// (ignoring case), the name of `slot`: the same text with its own word in
// that place. Nothing otherwise.
std::optional<QString> AutoSetUtdfFileName(const QString& edited, int editedSlot, int slot);
// The folder relative names resolve against: the document file's, or for an
// unnamed document the folder the file dialogs last used.
QString UtdfNamesFolder();

// The dialog's buttons. Import replaces the document (after the close
// question), Merge is one step to undo, Export writes the five files asking
// about each that exists.
bool UtdfFilesImport(MainCommands& commands, const UtdfFileNames& names);
bool UtdfFilesMerge(MainCommands& commands, const UtdfFileNames& names);
bool UtdfFilesExport(MainCommands& commands, const UtdfFileNames& names);

}  // namespace wl
