// Backups before overwriting and lock files, on temporary folders.
#include "files/backups.h"
#include "files/filelocks.h"
#include "model/preferences.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wl {
namespace {

// Creates missing parent folders first, so a test can place a file in the backup folder before any
// backup has been made. The default modified is an invalid QDateTime, which leaves the file with
// its time of writing. A failed ASSERT in here ends this helper alone; the calling test goes on
// with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes, const QDateTime& modified = {}) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
  // The bytes must reach the disk before the time is set: a write left over for closing the file
  // would move the modification time to the present.
  f.flush();
  if (modified.isValid()) {
    ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
  }
}

// Returns an empty array both for an empty file and for one that is missing or cannot be opened,
// so a test that has to tell these apart must check existence itself.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Holds one pair of paths, the file about to be overwritten and its backup, in a temporary folder
// that belongs to a single test. A test sets the content and age of both, calls
// BackupBeforeOverwrite, and then looks at the result, the backup's bytes and the recorded
// prompts.
class Backups : public ::testing::Test {
protected:
  void SetUp() override {
    // The settings are global to the process. They are reset before and after a test because one
    // of the tests turns backups off in DefaultPrefs.
    ResetApplicationSettings();
    file = dir.filePath(QStringLiteral("Main Street.Dgm"));
    // Spelled out instead of built from BackupFolderName, so comparing it with the returned name
    // also pins the folder's name on disk.
    backup = dir.filePath(QStringLiteral("~Backup of last saved files~/Main Street.Dgm"));
  }
  void TearDown() override { ResetApplicationSettings(); }
  QTemporaryDir dir;
  // name is filled in by BackupBeforeOverwrite with the path of the copy it made. It starts empty,
  // and the tests expect it empty where no copy was made.
  QString file, backup, name;
  test::ScriptedPrompts prompts;
  // An hour back leaves room on both sides: times such as 120 seconds later are still in the past,
  // and none can be confused with the moment of writing.
  const QDateTime older = QDateTime::currentDateTime().addSecs(-3600);
};

TEST_F(Backups, NoFileYetNothingToKeep) {
  // The last three arguments are: false to show messages at once (true leaves them to the event
  // loop), 16 leading bytes to examine for zeroes, and 4263 bytes as the least length of a
  // plausible file.
  EXPECT_TRUE(BackupBeforeOverwrite(file, name, false, 16, 4263));
  EXPECT_TRUE(name.isEmpty());
  EXPECT_FALSE(QDir(dir.filePath(QLatin1String(BackupFolderName))).exists());
  EXPECT_TRUE(prompts.requests().isEmpty());
}

// 5000 bytes of 'd' pass both checks, being longer than 4263 and not starting with zeroes, so the
// copy is made without a question.
TEST_F(Backups, CopyKeepsContentAndModificationTime) {
  const QByteArray content(5000, 'd');
  writeFile(file, content, older);
  EXPECT_TRUE(BackupBeforeOverwrite(file, name, false, 16, 4263));
  EXPECT_EQ(name, backup);
  EXPECT_EQ(readFile(backup), content);
  // Compared in whole seconds, because a file system may store times more coarsely than the
  // milliseconds of QDateTime.
  EXPECT_EQ(QFileInfo(backup).lastModified().toSecsSinceEpoch(), older.toSecsSinceEpoch());
  // The next save of the same file finds a backup of equal age, not a newer one.
  writeFile(file, QByteArray(5100, 'e'), older.addSecs(10));
  // The backup carries the time of the first file, older, and the new file is 10 seconds younger.
  // Had the copy taken the time of copying instead, the backup would now look newer and this save
  // would be refused.
  EXPECT_TRUE(BackupBeforeOverwrite(file, name, false, 16, 4263));
  EXPECT_EQ(readFile(backup), QByteArray(5100, 'e'));
  EXPECT_TRUE(prompts.requests().isEmpty());
}

// The age check stands on its own: at 5000 bytes the file is long enough, yet a backup 120 seconds
// younger than it stops the save.
TEST_F(Backups, NewerBackupRefusesTheSave) {
  writeFile(file, QByteArray(5000, 'd'), older);
  writeFile(backup, QByteArray(4000, 'b'), older.addSecs(120));
  // False tells the caller not to save. True does not promise a copy, since the short-file and
  // all-zero cases return true with the old backup kept.
  EXPECT_FALSE(BackupBeforeOverwrite(file, name, false, 16, 4263));
  EXPECT_TRUE(name.isEmpty());
  // ASSERT rather than EXPECT, because the next line indexes the list and must not run on an empty
  // one.
  ASSERT_EQ(prompts.requests().size(), 1);
  const QString text = prompts.requests()[0].text;
  EXPECT_TRUE(text.startsWith(QStringLiteral("Skipping backup file.\r\rThe backup file\r\t\"") + backup));
  EXPECT_TRUE(text.contains(QStringLiteral("so the backup is 120 seconds newer)!"))) << text.toStdString();
  EXPECT_EQ(readFile(backup), QByteArray(4000, 'b'));
}

// 2 bytes are below the minimum of 4263 and below the 5000 of the backup. The user is asked, and
// OK lets the save go on while the larger backup stays.
TEST_F(Backups, ShortFileKeepsTheLargerBackupAndSaves) {
  writeFile(file, QByteArray(2, 'x'), older);
  // The backup is 60 seconds older than the file, which keeps the rule about newer backups out of
  // this test.
  writeFile(backup, QByteArray(5000, 'b'), older.addSecs(-60));
  prompts.answer(PbOk);
  EXPECT_TRUE(BackupBeforeOverwrite(file, name, false, 16, 4263));
  EXPECT_TRUE(name.isEmpty());
  EXPECT_EQ(readFile(backup), QByteArray(5000, 'b'));
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_TRUE(prompts.requests()[0].text.contains(
      QStringLiteral("may be corrupt: it's only 2 bytes in length and smaller than the existing backup file")));
  // Cancel in the box stops the save.
  prompts.clear();
  prompts.answer(PbCancel);
  // The first call changed neither file, so the same question comes up again and the different
  // answer alone decides the result.
  EXPECT_FALSE(BackupBeforeOverwrite(file, name, false, 16, 4263));
}

// Being smaller than the backup is not enough for a warning. 300 bytes reach the minimum of 255
// given here, so they replace a backup of 5000 bytes.
TEST_F(Backups, ShortFileAboveTheMinimumIsCopied) {
  writeFile(file, QByteArray(300, 'x'), older);
  writeFile(backup, QByteArray(5000, 'b'), older.addSecs(-60));
  EXPECT_TRUE(BackupBeforeOverwrite(file, name, false, 0, 255));
  EXPECT_EQ(readFile(backup), QByteArray(300, 'x'));
}

// The zero check covers the first 16 bytes and a little beyond. A non-zero byte at index 15 or 16
// gets the file copied, while one at index 20 comes too late and the file still counts as zeroes.
TEST_F(Backups, LeadingZeroesKeepTheOlderBackup) {
  struct Case {
    const char* what;
    QByteArray content;
    // True where the old backup must survive, which goes together with exactly one message; false
    // where the file is copied silently.
    bool kept;
  };
  QByteArray nonZeroAt15(5000, '\0');
  nonZeroAt15[15] = 1;
  QByteArray nonZeroAt20(5000, '\0');
  nonZeroAt20[20] = 1;
  QByteArray nonZeroAt16(5000, '\0');
  nonZeroAt16[16] = 1;
  const Case cases[] = {
      {"all zero", QByteArray(5000, '\0'), true},
      {"non-zero beyond the prefix and its word", nonZeroAt20, true},
      {"non-zero in the word after the prefix", nonZeroAt16, false},
      {"non-zero within the prefix", nonZeroAt15, false},
  };
  for (const Case& c : cases) {
    // Both files are written anew for each case, since a case with kept false leaves the new
    // content in the backup.
    writeFile(file, c.content, older);
    writeFile(backup, QByteArray(4000, 'b'), older.addSecs(-60));
    prompts.clear();
    prompts.answer(PbOk);
    EXPECT_TRUE(BackupBeforeOverwrite(file, name, false, 16, 4263)) << c.what;
    // Comparing the equality with kept checks both directions at once: the backup is unchanged
    // where it should be and replaced where it should not.
    EXPECT_EQ(readFile(backup) == QByteArray(4000, 'b'), c.kept) << c.what;
    EXPECT_EQ(prompts.requests().size(), c.kept ? 1 : 0) << c.what;
    if (c.kept) {
      EXPECT_TRUE(prompts.requests()[0].text.contains(QStringLiteral("its first 16 bytes, at least, are all zeroes.")));
    }
  }
}

// With both files at 0 bytes the file is not smaller than its backup, so the short-file message
// does not apply. An empty file has no non-zero byte, and the zero rule reports it.
TEST_F(Backups, EmptyFileOverEmptyBackupByTheZeroRule) {
  writeFile(file, QByteArray(), older);
  writeFile(backup, QByteArray(), older.addSecs(-60));
  prompts.answer(PbOk);
  EXPECT_TRUE(BackupBeforeOverwrite(file, name, false, 16, 4263));
  EXPECT_TRUE(name.isEmpty());
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_TRUE(prompts.requests()[0].text.contains(QStringLiteral("are all zeroes")));
}

// The file would qualify for a copy, so the flag alone prevents it. The result is still true:
// turning backups off must not block saving.
TEST_F(Backups, TurnedOffCopiesNothing) {
  DefaultPrefs.FileFlags |= FFNoBackup;
  writeFile(file, QByteArray(5000, 'd'), older);
  EXPECT_TRUE(BackupBeforeOverwrite(file, name, false, 16, 4263));
  EXPECT_FALSE(QFileInfo::exists(backup));
}

// A plain file with the backup folder's name stands where the folder should go, so it cannot be
// created. Unlike a backup turned off by choice, this refuses the save.
TEST_F(Backups, FolderThatCannotBeMadeRefuses) {
  writeFile(file, QByteArray(5000, 'd'), older);
  writeFile(dir.filePath(QLatin1String(BackupFolderName)), "a file in the way");
  EXPECT_FALSE(BackupBeforeOverwrite(file, name, false, 16, 4263));
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_TRUE(prompts.requests()[0].text.startsWith(QStringLiteral("Cannot create backup folder\n\t\"")));
}

// In quiet mode nobody is asked, so no reply is scripted: the call returns true at once, keeps the
// old backup and leaves its message to be shown once events are processed.
TEST_F(Backups, QuietMessagesWaitForTheEventLoop) {
  writeFile(file, QByteArray(2, 'x'), older);
  writeFile(backup, QByteArray(5000, 'b'), older.addSecs(-60));
  EXPECT_TRUE(BackupBeforeOverwrite(file, name, true, 16, 4263));
  EXPECT_TRUE(prompts.requests().isEmpty());
  QCoreApplication::processEvents();
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_TRUE(prompts.requests()[0].text.startsWith(QStringLiteral("Preserving the old backup file.")));
}

// The lock tests need a file that exists, next to which the lock is placed under the same name
// with ".lock" added.
class Locks : public ::testing::Test {
protected:
  void SetUp() override {
    ResetApplicationSettings();
    file = dir.filePath(QStringLiteral("Main Street.Dgm"));
    writeFile(file, "diagram");
  }
  void TearDown() override { ResetApplicationSettings(); }
  QTemporaryDir dir;
  // PlaceFileLock takes hint before message, QueryFileLock message before hint. Both are strings,
  // so the compiler does not notice a swap.
  QString file, message, hint;
  test::ScriptedPrompts prompts;
};

// The lines are the user, a second text that is only checked for being present, the computer and
// the process id. The process id is what tells two runs by one user on one computer apart.
TEST_F(Locks, PlacedLockHoldsFourLinesAndIsOurs) {
  PlaceFileLock(file, hint, message);
  const QString lock = file + QStringLiteral(".lock");
  const QList<QByteArray> lines = readFile(lock).split('\n');
  ASSERT_EQ(lines.size(), 5);  // four lines and the final line break
  const QStringList ours = CurrentLockLines();
  EXPECT_EQ(QString::fromUtf8(lines[0]), ours[0]);
  EXPECT_EQ(QString::fromUtf8(lines[2]), ours[2]);
  EXPECT_EQ(QString::fromUtf8(lines[3]), QString::number(QCoreApplication::applicationPid()));
  EXPECT_FALSE(lines[1].isEmpty());
  EXPECT_EQ(QueryFileLock(file, message, hint), FLLockedByUs);
  EXPECT_TRUE(message.isEmpty());
  ReleaseFileLock(file);
  EXPECT_FALSE(QFileInfo::exists(lock));
  EXPECT_EQ(QueryFileLock(file, message, hint), FLNotLocked);
}

TEST_F(Locks, LockLeftByAnotherRunIsSomeoneElses) {
  const QString lock = file + QStringLiteral(".lock");
  QStringList lines = CurrentLockLines();
  lines[3] = QString::number(QCoreApplication::applicationPid() + 1);  // same user and computer, other run
  // Written in the form PlaceFileLock uses, four lines with a final line break, so that it is read
  // as a complete lock.
  writeFile(lock, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
  EXPECT_EQ(QueryFileLock(file, message, hint), FLLockedByOther);
  EXPECT_EQ(message, QStringLiteral("The file\r\t\"%1\"\rwas locked by %2 %3 on computer %4.\rUntil that lock is "
                                    "released, you may view, but not overwrite, the file.\rUse File: Save As... to "
                                    "save your changes to a different file.")
                         .arg(file, lines[0], lines[1], lines[2]));
  EXPECT_EQ(hint, QStringLiteral("\rTo override the lock, delete the associated file\r\t\"%1\"").arg(lock));
  // Neither placing nor releasing touches it.
  PlaceFileLock(file, hint, message);
  EXPECT_FALSE(message.isEmpty());
  ReleaseFileLock(file);
  // The foreign process id is still in the fourth line, which shows that the lock was neither
  // overwritten nor deleted.
  EXPECT_EQ(QString::fromUtf8(readFile(lock)).split(QLatin1Char('\n'))[3], lines[3]);
}

// Three lines lack the process id. Such a file does not count as a lock, and placing a new one
// overwrites it.
TEST_F(Locks, ShortLockFileCountsAsNoneAndIsReplaced) {
  const QString lock = file + QStringLiteral(".lock");
  writeFile(lock, "someone\nMonday\nfar-away\n");
  EXPECT_EQ(QueryFileLock(file, message, hint), FLNotLocked);
  PlaceFileLock(file, hint, message);
  EXPECT_EQ(QueryFileLock(file, message, hint), FLLockedByUs);
}

TEST_F(Locks, TurnedOffPlacesNothing) {
  DefaultPrefs.FileFlags |= FFNoLockFiles;
  PlaceFileLock(file, hint, message);
  EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".lock")));
}

// The folder does not exist, so the lock cannot be created. The call tells the user and returns
// normally.
TEST_F(Locks, UnwritableLockIsReportedAndIgnored) {
  const QString missing = dir.filePath(QStringLiteral("no such folder/a.Dgm"));
  PlaceFileLock(missing, hint, message);
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_TRUE(prompts.requests()[0].text.contains(QStringLiteral("\nCannot lock file with name \n\"") + missing +
                                                  QStringLiteral(".lock\"")));
  EXPECT_EQ(prompts.requests()[0].helpContext, 77);
}

}  // namespace
}  // namespace wl
