/*
 * Reads and writes settings in one INI file per version, below the configuration root. Each
 * operation opens its own QSettings on the path valid at that moment, so a changed root applies
 * from the next call. Typed reads go through readWithFallback and readRaw, while writes and
 * removals touch only the current version's file. The recent file list is built on these string
 * calls.
 */
#include "platform/settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace wl {

namespace {

QString& rootOverride() {
  static QString root;
  return root;
}

std::unique_ptr<QSettings> open(const QString& version) {
  auto s = std::make_unique<QSettings>(SettingsStore::fileName(version), QSettings::IniFormat);
  return s;
}

// QSettings takes '/' as the group separator, so F0 in section MRU Items becomes "MRU Items/F0".
QString keyPath(const QString& name, const QString& section) {
  return section.isEmpty() ? name : section + QLatin1Char('/') + name;
}

}  // namespace

void SettingsStore::setConfigRoot(const QString& folder) { rootOverride() = folder; }

QString SettingsStore::configRoot() {
  if (!rootOverride().isEmpty()) return rootOverride();
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// For "Version 8.0" the last dot is at index 9, so the 8 at index 8 becomes 7. Only that one digit
// changes and nothing is borrowed: a 0 there, as in "Version 10.0", gives an empty name, as does a
// name without a dot.
QString SettingsStore::previousVersionName(const QString& version) {
  const int dot = version.lastIndexOf(QLatin1Char('.'));
  if (dot <= 0) return {};
  const QChar digit = version.at(dot - 1);
  if (!digit.isDigit() || digit == QLatin1Char('0')) return {};
  QString older = version;
  older[dot - 1] = QChar(digit.unicode() - 1);
  return older;
}

QString SettingsStore::fileName(const QString& version) {
  return QDir(configRoot()).filePath(QString::fromLatin1(Organisation) + QLatin1Char('/') + version +
                                     QStringLiteral(".ini"));
}

bool SettingsStore::contains(const QString& name, const QString& section, const QString& version) {
  return open(version)->contains(keyPath(name, section));
}

std::optional<QVariant> SettingsStore::readRaw(const QString& version, const QString& name,
                                               const QString& section) {
  // An empty version is what previousVersionName returns when there is no older one, so a fallback
  // read ends here as missing.
  if (version.isEmpty()) return std::nullopt;
  auto s = open(version);
  const QString key = keyPath(name, section);
  // Tested apart from the value, so that a stored empty value is told from a missing one.
  if (!s->contains(key)) return std::nullopt;
  return s->value(key);
}

static std::optional<QVariant> readWithFallback(const QString& name, SettingsFallback fallback,
                                                const QString& section) {
  const QString current = QString::fromLatin1(SettingsStore::CurrentVersion);
  // A value present in the current store wins even when it is empty; only a missing one lets the
  // older store answer.
  if (auto v = SettingsStore::readRaw(current, name, section)) return v;
  if (fallback == SettingsFallback::AllowPrevious)
    return SettingsStore::readRaw(SettingsStore::previousVersionName(current), name, section);
  return std::nullopt;
}

std::optional<QByteArray> SettingsStore::readBinary(const QString& name, SettingsFallback fallback,
                                                    const QString& section) {
  auto v = readWithFallback(name, fallback, section);
  if (!v) return std::nullopt;
  return v->toByteArray();
}

void SettingsStore::writeBinary(const QString& name, const QByteArray& value, const QString& section) {
  auto s = open(QString::fromLatin1(CurrentVersion));
  s->setValue(keyPath(name, section), value);
  // Writes the file out now, so that another program reading it sees the change.
  s->sync();
}

std::optional<QString> SettingsStore::readString(const QString& name, SettingsFallback fallback,
                                                 const QString& section) {
  auto v = readWithFallback(name, fallback, section);
  if (!v) return std::nullopt;
  return v->toString();
}

void SettingsStore::writeString(const QString& name, const QString& value, const QString& section) {
  auto s = open(QString::fromLatin1(CurrentVersion));
  s->setValue(keyPath(name, section), value);
  s->sync();
}

void SettingsStore::remove(const QString& name, const QString& section) {
  auto s = open(QString::fromLatin1(CurrentVersion));
  s->remove(keyPath(name, section));
  s->sync();
}

QStringList SettingsStore::keys(const QString& section, const QString& version) {
  auto s = open(version);
  // Inside the group, childKeys gives names without the section prefix. It lists direct keys only,
  // so a top-level call leaves out those kept in sections.
  if (!section.isEmpty()) s->beginGroup(section);
  return s->childKeys();
}

void SettingsStore::sync() {}

QString RecentFileValueName(int index) { return QStringLiteral("F%1").arg(index); }

QStringList ReadRecentFileList() {
  const QString section = QLatin1String(RecentFilesSection);
  // F0 alone decides which naming is read for the whole list, so the two are never mixed.
  const bool current = SettingsStore::contains(RecentFileValueName(0), section);
  QStringList files;
  for (int i = 0; i < RecentFilesCapacity; ++i) {
    const QString name = current ? RecentFileValueName(i) : QStringLiteral("File%1").arg(i + 1);
    const auto path = SettingsStore::readString(name, SettingsFallback::CurrentOnly, section);
    // Gaps and repeats are skipped, the first occurrence staying in place, so a position in the
    // result may differ from the stored index.
    if (path && !path->isEmpty() && !files.contains(*path)) files << *path;
  }
  return files;
}

// Goes through all 16 slots whatever the length of the list: with 3 files, F0 to F2 are written
// and F3 to F15 removed, so no entries of a longer earlier list remain. Files past the sixteenth
// are not stored.
void WriteRecentFileList(const QStringList& files) {
  const QString section = QLatin1String(RecentFilesSection);
  for (int i = 0; i < RecentFilesCapacity; ++i) {
    if (i < files.size())
      SettingsStore::writeString(RecentFileValueName(i), files[i], section);
    else
      SettingsStore::remove(RecentFileValueName(i), section);
    // Needed for an empty list too: that leaves no F0, and the reader would then bring back any
    // File1 to File16 still stored.
    SettingsStore::remove(QStringLiteral("File%1").arg(i + 1), section);
  }
}

}  // namespace wl
