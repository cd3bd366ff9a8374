#pragma once
// The main window's three shared file dialogs as settings: the window shows
// a dialog from these and writes the user's choice back. Commands change a
// dialog's title or filter for one use and put them back afterwards.
#include <QString>
#include <QStringList>

namespace wl {

struct FileDialogState {
  QString Title;
  QStringList Filters;       // "Diagram files (*.Dgm)" ...
  int FilterIndex = 1;       // 1-based, as the dialogs number their filters
  QString DefaultExtension;  // without the dot
  int HelpContext = 0;
  QString InitialFolder;
  QString FileName;          // in: proposed; out: the chosen path
  bool Save = false;
  bool ShowReadOnly = false;     // the read-only check box of the Open dialog
  bool ReadOnlyChecked = false;  // as last left by the user
  bool Multiple = false;         // Open: several files may be chosen
  QStringList FileNames;         // out, with Multiple: every chosen path
};

struct SharedFileDialogs {
  FileDialogState Open;
  FileDialogState Save;
  FileDialogState Merge;  // timing-plan merge
};

// The dialogs with their designed settings.
SharedFileDialogs DefaultFileDialogs();
SharedFileDialogs& FileDialogs();

// Save filter indexes (1-based).
enum SaveFilter {
  SFAAP = 1, SFBitmap, SFDiagram, SFMetafile, SFPNG, SFDiagram60, SFDiagram50, SFDiagram40, SFDiagram30,
  SFDiagramText, SFDiagramText70, SFUtdf, SFCoordinates, SFGpx, SFKml, SFShape
};

// After a file was opened or saved under a new name: the dialogs start in
// its folder, with its name.
void SyncFileDialogNames(const QString& fileName);

}  // namespace wl
