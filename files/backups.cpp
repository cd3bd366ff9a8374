/*
 * Copies a file that is about to be overwritten into a backup folder beside it and tells the
 * caller whether the save may go on. Two answers are kept apart: the result decides about the
 * save, while an emptied backup name switches off the later checks and the copy. Messages pass
 * through one helper, which either asks at once or queues the box and takes the default answer.
 * The copy is put in place only when it has been written completely, so a failed write leaves an
 * older backup as it was.
 */
#include "files/backups.h"

#include "model/preferences.h"
#include "platform/prompt.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTimer>

namespace wl {

QString BackupFolderFor(const QString& fileName) {
  return QFileInfo(fileName).absoluteDir().filePath(QLatin1String(BackupFolderName));
}

QString BackupFileFor(const QString& fileName) {
  return QDir(BackupFolderFor(fileName)).filePath(QFileInfo(fileName).fileName());
}

void TWarningMsgThread::Create(const QString& text) {
  // Queued to the user-interface thread's event loop: the caller goes on at
  // once and the box appears when the loop runs next.
  QObject* target = QCoreApplication::instance();
  // Without an application object there is no event loop to queue to, so the text is shown
  // directly.
  if (!target) {
    showMessage(text);
    return;
  }
  // The lambda keeps its own copy of the text, since the caller's string may be gone when the box
  // appears.
  QTimer::singleShot(0, target, [text] { messageDlg(text, PromptKind::Information, PbOk); });
}

namespace {

// Cancel gives false whatever the default is, but OK only confirms the default: with a default of
// false the save stops on either button.
bool report(const QString& text, bool quiet, bool defaultResult) {
  if (quiet) {
    TWarningMsgThread::Create(text);
    return defaultResult;
  }
  const PromptButton answer = messageDlg(text, PromptKind::Information, PbOkCancel);
  if (answer == PbCancel) return false;
  return defaultResult;
}

QString dateText(const QDateTime& time) { return QLocale::system().toString(time, QLocale::ShortFormat); }

QString preservingText(const QString& fileName, const QString& reason) {
  return QStringLiteral(
             "Preserving the old backup file.\r\rThe file you're overwriting\r\t\"%1\"\rmay be corrupt: %2\r\r"
             "Keeping the existing (older) backup file to avoid overwriting good data with bad data.")
      .arg(fileName, reason);
}

// Whether the first zeroPrefix bytes and the word after them are all zero,
// or the file ends before a non-zero byte.
bool startsWithZeroes(const QString& fileName, int zeroPrefix) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) return false;
  // The word after the prefix is needed too: a prefix of 8 reads 12 bytes and tests the words at
  // 0, 4 and 8. An empty file leaves the last word at 0 and so counts as zeroes.
  const QByteArray head = f.read(qint64(zeroPrefix) + 4);
  quint32 last = 0;
  for (qsizetype pos = 0; pos <= zeroPrefix && pos < head.size(); pos += 4) {
    last = 0;
    for (qsizetype i = pos; i < pos + 4 && i < head.size(); ++i) last |= quint32(uint8_t(head[i])) << (8 * (i - pos));
    if (last != 0) break;
  }
  return last == 0;
}

bool copyKeepingTime(const QString& from, const QString& to) {
  QFile source(from);
  if (!source.open(QIODevice::ReadOnly)) return false;
  const QDateTime modified = QFileInfo(from).lastModified();
  QSaveFile target(to);
  if (!target.open(QIODevice::WriteOnly)) return false;
  while (!source.atEnd()) {
    const QByteArray block = source.read(1 << 20);
    if (block.isEmpty() && source.error() != QFileDevice::NoError) {
      target.cancelWriting();
      return false;
    }
    if (target.write(block) != block.size()) {
      target.cancelWriting();
      return false;
    }
  }
  if (!target.commit()) return false;
  QFile copy(to);
  if (!copy.open(QIODevice::ReadWrite)) return false;
  return copy.setFileTime(modified, QFileDevice::FileModificationTime);
}

}  // namespace

bool BackupBeforeOverwrite(const QString& fileName, QString& backupName, bool quiet, int zeroPrefix,
                           int64_t minimumLength) {
  backupName.clear();
  if ((DefaultPrefs.FileFlags & FFNoBackup) || !QFileInfo::exists(fileName)) return true;

  const QString folder = BackupFolderFor(fileName);
  if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
    report(QStringLiteral("Cannot create backup folder\n\t\"%1\"").arg(folder), quiet, false);
    return false;
  }
  bool result = true;
  backupName = BackupFileFor(fileName);

  const QFileInfo file(fileName);
  const QFileInfo backup(backupName);
  // The checks protect an existing backup only; a first backup is made of whatever the file holds.
  if (backup.exists()) {
    const QDateTime fileTime = file.lastModified();
    const QDateTime backupTime = backup.lastModified();
    if (backupTime > fileTime) {
      const double seconds = double(fileTime.msecsTo(backupTime)) / 1000.0;
      const QString text =
          QStringLiteral("Skipping backup file.\r\rThe backup file\r\t\"%1\"\ralready exists and has a newer date (%2) "
                         "than the file to be saved (%3, so the backup is %4 seconds newer)!")
              .arg(backupName, dateText(backupTime), dateText(fileTime), QString::number(seconds, 'f', 0)) +
          QStringLiteral("\r\rIf you previously opened the backup file by mistake, made some changes, and saved the "
                         "file, then rename the backup file to preserve those changes.");
      backupName.clear();
      result = report(text, quiet, false);
    }
    // Both conditions must hold. With a minimum of 4263, a file of 3000 bytes does not replace a
    // backup of 5000, but a file of 5000 does replace one of 9000.
    if (result && !backupName.isEmpty() && file.size() < backup.size() && file.size() < minimumLength) {
      const QString reason =
          QStringLiteral("it's only %1 bytes in length and smaller than the existing backup file\r\t\"%2\"")
              .arg(file.size())
              .arg(backupName);
      // Cleared only after the reason has quoted the name. The default of true lets the save go on
      // without a new backup.
      backupName.clear();
      result = report(preservingText(fileName, reason), quiet, true);
    }
    if (result && zeroPrefix > 0 && !backupName.isEmpty() && startsWithZeroes(fileName, zeroPrefix)) {
      const QString reason = QStringLiteral("its first %1 bytes, at least, are all zeroes.").arg(zeroPrefix);
      backupName.clear();
      result = report(preservingText(fileName, reason), quiet, true);
    }
  }
  if (result && !backupName.isEmpty() && !copyKeepingTime(fileName, backupName))
    result = report(QStringLiteral("Cannot create backup file\n\t\"%1\"").arg(backupName), quiet, false);
  if (!result) backupName.clear();
  return result;
}

}  // namespace wl
