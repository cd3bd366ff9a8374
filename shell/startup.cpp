/*
 * Works out which file to open, where the manual is and which folder the dialogs start in, and
 * keeps the recent-files list. Add, Remove and Clear write the list to the settings at once, so a
 * change made before Load would save a list without the stored entries.
 */
#include "shell/startup.h"

#include "platform/settings.h"

#include <QDir>
#include <QFileInfo>

namespace wl {

CommandLine ParseCommandLine(const QStringList& arguments) {
  CommandLine result;
  int index = 0;
  if (!arguments.isEmpty() && arguments[0].toUpper() == QLatin1String("-LOGGPS")) {
    result.AutoLogGPS = true;
    index = 1;
  }
  if (index < arguments.size()) {
    const QString argument = arguments[index];
    // Both separators are tested, because a path ending in either names a folder and not a file.
    const bool endsInSeparator = argument.endsWith(QLatin1Char('/')) || argument.endsWith(QLatin1Char('\\'));
    if (!endsInSeparator && !QFileInfo(argument).fileName().trimmed().isEmpty()) result.FileToOpen = argument;
  }
  return result;
}

QString FindUsersManual(const QString& programFolder) {
  const QDir folder(programFolder);
  const QString a = folder.filePath(QLatin1String(UsersManualName));
  const QString b = folder.filePath(QStringLiteral("Docs/") + QLatin1String(UsersManualName));
  const QFileInfo fa(a), fb(b);
  if (fb.exists() && (!fa.exists() || fb.lastModified() > fa.lastModified())) return b;
  return a;
}

QString InitialDialogFolder(const QStringList& recentFiles, const QString& documentsFolder,
                            const QString& samplesFolder) {
  // The closing slash makes whole folder names match: "C:/App/Samples/" is found in
  // "C:/App/Samples/East/" but not in "C:/App/Samples2/".
  const QString samples = QDir::cleanPath(samplesFolder) + QLatin1Char('/');
  for (const QString& file : recentFiles) {
    const QString folder = QFileInfo(file).absolutePath();
    if (folder.isEmpty()) continue;
    if ((QDir::cleanPath(folder) + QLatin1Char('/')).contains(samples, Qt::CaseInsensitive)) continue;
    return folder;
  }
  return documentsFolder;
}

void RecentFiles::Load() { items_ = ReadRecentFileList().mid(0, MaxEntries); }

void RecentFiles::Save() const { WriteRecentFileList(items_); }

void RecentFiles::Add(const QString& path) {
  // Removing first keeps a path from appearing twice: adding b to a, b gives b, a. The comparison
  // is exact, so paths differing in letter case stay separate entries.
  items_.removeAll(path);
  items_.prepend(path);
  while (items_.size() > MaxEntries) items_.removeLast();
  Save();
}

void RecentFiles::Remove(const QString& path) {
  items_.removeAll(path);
  Save();
}

void RecentFiles::Clear() {
  items_.clear();
  Save();
}

QStringList& TraceLog() {
  static QStringList log;
  return log;
}

}  // namespace wl
