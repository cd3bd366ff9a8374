#include "support/testsupport.h"

#include "platform/settings.h"

#include <QDir>
#include <QFile>

namespace wl::test {

QString dataPath(const QString& relative) {
  return QDir(QStringLiteral(WENDREL_TEST_DATA_DIR)).filePath(relative);
}

QByteArray readDataFile(const QString& relative) {
  QFile f(dataPath(relative));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// Nested roots restore the one before them, never the user's own folder.
// The flag byte of "VersionCheckOptions" off, the period 15 days, never
// checked.
void TurnAutomaticUpdateCheckOff() {
  QByteArray options(16, '\0');
  options[4] = char(15);
  SettingsStore::writeBinary(QStringLiteral("VersionCheckOptions"), options);
}

TempSettingsRoot::TempSettingsRoot() : previous_(SettingsStore::configRoot()) {
  SettingsStore::setConfigRoot(dir_.path());
  TurnAutomaticUpdateCheckOff();
}
TempSettingsRoot::~TempSettingsRoot() { SettingsStore::setConfigRoot(previous_); }

}  // namespace wl::test
