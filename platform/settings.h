#pragma once
// The settings store: INI files in the user's configuration folder,
// organisation "Wendrel", application "Version 8.0". Binary values are kept
// byte for byte. A caller may let a missing value fall back to the previous
// major version's store ("Version 7.0"); each caller decides whether it does.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>

namespace wl {

enum class SettingsFallback { CurrentOnly, AllowPrevious };

class SettingsStore {
public:
  static constexpr const char* Organisation = "Wendrel";
  static constexpr const char* CurrentVersion = "Version 8.0";

  // Points every store at another configuration folder (tests use a
  // temporary folder). An empty path restores the user's folder.
  static void setConfigRoot(const QString& folder);
  static QString configRoot();
  // "Version 8.0" -> "Version 7.0": the digit before the last '.' lowered by one.
  static QString previousVersionName(const QString& version = QString::fromLatin1(CurrentVersion));
  static QString fileName(const QString& version = QString::fromLatin1(CurrentVersion));

  // section empty: the top level of the key.
  static bool contains(const QString& name, const QString& section = {},
                       const QString& version = QString::fromLatin1(CurrentVersion));
  static std::optional<QByteArray> readBinary(const QString& name,
                                              SettingsFallback fallback = SettingsFallback::CurrentOnly,
                                              const QString& section = {});
  static void writeBinary(const QString& name, const QByteArray& value, const QString& section = {});
  static std::optional<QString> readString(const QString& name,
                                           SettingsFallback fallback = SettingsFallback::CurrentOnly,
                                           const QString& section = {});
  static void writeString(const QString& name, const QString& value, const QString& section = {});
  static void remove(const QString& name, const QString& section = {});
  static QStringList keys(const QString& section = {},
                          const QString& version = QString::fromLatin1(CurrentVersion));
  // Reads from a given version's store only.
  static std::optional<QVariant> readRaw(const QString& version, const QString& name, const QString& section);
  static void sync();

  // Reads a stored record over `record` (which holds its defaults): the
  // smaller of the stored and the known size. False when the value is missing.
  template <typename T>
  static bool readRecord(const QString& name, T& record,
                         SettingsFallback fallback = SettingsFallback::CurrentOnly,
                         const QString& section = {}) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto bytes = readBinary(name, fallback, section);
    if (!bytes) return false;
    std::memcpy(reinterpret_cast<char*>(&record), bytes->constData(),
                std::min<size_t>(size_t(bytes->size()), sizeof(T)));
    return true;
  }
  template <typename T>
  static void writeRecord(const QString& name, const T& record, const QString& section = {}) {
    static_assert(std::is_trivially_copyable_v<T>);
    writeBinary(name, QByteArray(reinterpret_cast<const char*>(&record), qsizetype(sizeof(T))), section);
  }
};

// The main program's recent files, newest first: the values "F0" to "F15" of
// the section "MRU Items", which the copier reads too. A list kept under the
// older names "File1" to "File16" is read when there is no "F0".
inline constexpr const char* RecentFilesSection = "MRU Items";
constexpr int RecentFilesCapacity = 16;
QString RecentFileValueName(int index);
QStringList ReadRecentFileList();
// Writes the list under the current names and drops the older ones.
void WriteRecentFileList(const QStringList& files);

}  // namespace wl
