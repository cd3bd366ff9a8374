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
  const QString samples = QDir::cleanPath(samplesFolder) + QLatin1Char('/');
  for (const QString& file : recentFiles) {
    const QString folder = QFileInfo(file).absolutePath();
    if (folder.isEmpty()) continue;
    if ((QDir::cleanPath(folder) + QLatin1Char('/')).contains(samples, Qt::CaseInsensitive)) continue;
    return folder;
  }
  return documentsFolder;
}

namespace {
const QString MruSection = QStringLiteral("MRU Items");
}

void RecentFiles::Load() {
  items_.clear();
  for (int i = 1; i <= MaxEntries; ++i) {
    const auto path = SettingsStore::readString(QStringLiteral("File%1").arg(i), SettingsFallback::CurrentOnly, MruSection);
    if (path && !path->isEmpty() && !items_.contains(*path)) items_ << *path;
  }
}

void RecentFiles::Save() const {
  for (int i = 1; i <= MaxEntries; ++i) {
    const QString key = QStringLiteral("File%1").arg(i);
    if (i <= items_.size())
      SettingsStore::writeString(key, items_[i - 1], MruSection);
    else
      SettingsStore::remove(key, MruSection);
  }
}

void RecentFiles::Add(const QString& path) {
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
