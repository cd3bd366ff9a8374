/*
 * Marks an open file as in use through a companion text file of four lines: user, time placed,
 * computer and process id. Placing and releasing both go through the query first, which compares
 * the stored lines with those of the running process, so another holder's lock is neither
 * overwritten nor deleted. No state is kept in memory; the lock file on disk is the only record.
 */
#include "files/filelocks.h"

#include "model/preferences.h"
#include "platform/prompt.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace wl {

namespace {

// The first non-empty variable wins; the Unix account database is asked only when all three are
// empty. The result may be empty.
QString userName() {
  for (const char* name : {"USER", "LOGNAME", "USERNAME"}) {
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty()) return value;
  }
#ifdef Q_OS_UNIX
  if (const passwd* entry = getpwuid(getuid())) return QString::fromLocal8Bit(entry->pw_name);
#endif
  return QString();
}

QString computerName() { return QSysInfo::machineHostName(); }

QString processText() { return QString::number(QCoreApplication::applicationPid()); }

// The lines of a text file as a line list reads them: no empty line after a
// final line break.
QStringList readLines(const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromUtf8(f.readAll());
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QStringList lines = text.split(QLatin1Char('\n'));
  // "a\nb\n" splits into "a", "b" and "", and the last is dropped. An empty file gives an empty
  // list.
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace

QString LockFileFor(const QString& fileName) { return fileName + QLatin1String(LockFileSuffix); }

// The order is fixed: QueryFileLock compares entries 0, 2 and 3 by index.
QStringList CurrentLockLines() {
  // A fixed date form: the line is read by people on other computers.
  const QString placed =
      QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("dddd, MMMM d, yyyy, h:mm:ss AP"));
  return {userName(), placed, computerName(), processText()};
}

// A lock file that is missing, cannot be opened or has fewer than four lines gives an empty list,
// which QueryFileLock takes as not locked.
QStringList ReadFileLockLines(const QString& fileName) {
  const QString lockName = LockFileFor(fileName);
  if (!QFileInfo::exists(lockName)) return {};
  const QStringList lines = readLines(lockName);
  return lines.size() < 4 ? QStringList() : lines;
}

uint8_t QueryFileLock(const QString& fileName, QString& message, QString& hint) {
  message.clear();
  hint.clear();
  const QString lockName = LockFileFor(fileName);
  const QStringList lines = ReadFileLockLines(fileName);
  if (lines.isEmpty()) return FLNotLocked;
  if (lines[0] == userName() && lines[2] == computerName() && lines[3] == processText()) return FLLockedByUs;
  // The multi-argument arg() fills all places in one pass, so a "%1" inside a file name stays as
  // it is.
  message = QStringLiteral(
                "The file\r\t\"%1\"\rwas locked by %2 %3 on computer %4.\rUntil that lock is released, you may view, "
                "but not overwrite, the file.\rUse File: Save As... to save your changes to a different file.")
                .arg(fileName, lines[0], lines[1], lines[2]);
  hint = QStringLiteral("\rTo override the lock, delete the associated file\r\t\"%1\"").arg(lockName);
  return FLLockedByOther;
}

void PlaceFileLock(const QString& fileName, QString& hint, QString& message) {
  hint.clear();
  message.clear();
  if (DefaultPrefs.FileFlags & FFNoLockFiles) return;
  if (QFileInfo(fileName).fileName().trimmed().isEmpty()) return;
  // A lock of our own is kept with its first time; for another's, both texts are already filled
  // for the caller.
  if (QueryFileLock(fileName, message, hint) != FLNotLocked) return;
  const QString lockName = LockFileFor(fileName);
  QFile f(lockName);
  bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
  if (ok) {
    const QByteArray text = (CurrentLockLines().join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    ok = f.write(text) == text.size();
    f.close();
    // Buffered bytes may reach the disk only on closing, so the error is checked after it.
    ok = ok && f.error() == QFileDevice::NoError;
  }
  if (!ok)
    messageDlg(f.errorString() + QStringLiteral("\nCannot lock file with name \n\"") + lockName + QLatin1Char('"'),
               PromptKind::Error, PbOk | PbHelp, 77);
}

void ReleaseFileLock(const QString& fileName) {
  QString message, hint;
  if (QueryFileLock(fileName, message, hint) == FLLockedByUs) QFile::remove(LockFileFor(fileName));
}

}  // namespace wl
