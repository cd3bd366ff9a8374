/*
 * Moves the user-defined columns between memory and two stores, a settings value and column files,
 * in the same stream form. Loading from the settings replaces the shared collection, while merging
 * a file appends to the collection the caller passes. Both wrap the bytes in a ByteReader and turn
 * an EColumnStreamError into a message, so the caller sees no exception of that type.
 */
#include "gps/usercolumns.h"

#include "gps/ttanddsettings.h"
#include "model/preferences.h"
#include "platform/prompt.h"
#include "platform/settings.h"

#include <QFile>
#include <QSaveFile>

namespace wl {

namespace {

const QString ValueName = QString::fromLatin1(UserColumnsValueName);

QString fileSource(const QString& fileName) { return QStringLiteral("the file \"%1\"").arg(fileName); }

}  // namespace

void LoadUserDefinedColumns() {
  const auto version = OpenSettingsKeyForValue(QString(), ValueName);
  if (!version) return;
  const auto raw = SettingsStore::readRaw(*version, ValueName, QString());
  if (!raw) return;
  const QByteArray bytes = raw->toByteArray();
  // An empty value must return before the load, which would clear the collection first.
  if (bytes.isEmpty()) return;
  ByteReader in(bytes);
  try {
    UserColumnCollection().LoadFromStream(in, true);
  } catch (const EColumnStreamError& e) {
    showError(ColumnStreamDamageText(QStringLiteral("the settings value \"%1\"").arg(ValueName), e));
  }
}

void SaveUserDefinedColumns() { SettingsStore::writeBinary(ValueName, UserColumnCollection().SaveToBytes()); }

bool SaveUserColumnsFile(const QString& fileName, const TReportExpressionCollection& columns) {
  const QByteArray bytes = columns.SaveToBytes();
  QSaveFile file(fileName);
  // The tests run in order, so a failed or short write skips the commit, and an uncommitted
  // QSaveFile leaves the old file in place.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    showError(QStringLiteral("The file\r\t\"%1\"\rcannot be written: %2").arg(fileName, file.errorString()));
    return false;
  }
  return true;
}

int MergeUserColumnsFile(const QString& fileName, TReportExpressionCollection& columns) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    showError(QStringLiteral("The file\r\t\"%1\"\rcannot be opened: %2").arg(fileName, file.errorString()));
    return 0;
  }
  const QByteArray bytes = file.readAll();
  file.close();
  // Taken before the load because a damaged stream can add columns before it throws; this index
  // also marks the first appended row.
  const int before = columns.Count();
  QString damage;
  ByteReader in(bytes);
  try {
    columns.LoadFromStream(in, false);
  } catch (const EColumnStreamError& e) {
    damage = ColumnStreamDamageText(fileSource(fileName), e);
  }
  // Merged columns are shown checked.
  for (int i = before; i < columns.Count(); ++i) {
    TReportExpression* e = columns.GetExpression(i);
    e->ValueColumnIncluded = 1;
    e->CumulativeColumnIncluded = 1;
  }
  if (!damage.isEmpty()) showError(damage);
  return columns.Count() - before;
}

UserColumnsFileDialogState& UserColumnsFileDialog() {
  static UserColumnsFileDialogState state;
  return state;
}

}  // namespace wl
