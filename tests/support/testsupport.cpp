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

TempSettingsRoot::TempSettingsRoot() { SettingsStore::setConfigRoot(dir_.path()); }
TempSettingsRoot::~TempSettingsRoot() { SettingsStore::setConfigRoot(QString()); }

}  // namespace wl::test
