#pragma once
// Start-up decisions that need no window: the command line, the user's
// manual, the dialogs' first folder and the recent-files list.
#include "platform/settings.h"

#include <QString>
#include <QStringList>

namespace wl {

inline constexpr const char* DefaultDiagramFileName = "NoName.Dgm";
inline constexpr const char* MainCaptionBase = "Meridane QLAR";
inline constexpr const char* ApplicationTitle = "Meridane QLAR (formerly Wendrel)";
inline constexpr const char* SamplesFolderName = "Samples";
inline constexpr const char* UsersManualName = "Users Manual 8.0.pdf";

struct CommandLine {
  bool AutoLogGPS = false;
  QString FileToOpen;  // empty: nothing to open
};
// The arguments after the program's name: "-LOGGPS" (any case) first turns
// GPS auto-logging on; the argument after it (or the first) is the file.
// An argument whose file-name part is blank opens nothing; later arguments
// are ignored.
CommandLine ParseCommandLine(const QStringList& arguments);

// The manual beside the program, or the copy in its "Docs" folder when that
// one is newer or the first is missing.
QString FindUsersManual(const QString& programFolder);

// The folder the Open, Save and merge dialogs start in: the folder of the
// most recent file that lies outside the samples folder, else the documents
// folder.
QString InitialDialogFolder(const QStringList& recentFiles, const QString& documentsFolder,
                            const QString& samplesFolder);

// The recent-files list: at most 16 paths, newest first, in the settings
// section "MRU Items" (ReadRecentFileList).
class RecentFiles {
public:
  static constexpr int MaxEntries = RecentFilesCapacity;
  void Load();
  void Save() const;
  // Moves an entry already present to the top; drops the oldest beyond 16.
  void Add(const QString& path);
  void Remove(const QString& path);
  void Clear();
  const QStringList& Items() const { return items_; }

private:
  QStringList items_;
};

// The diagnostic trace an error report can include.
QStringList& TraceLog();

}  // namespace wl
