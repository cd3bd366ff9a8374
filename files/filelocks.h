#pragma once
// Lock files: while a diagram file is open for editing, a small text file
// named after it with ".lock" appended says who holds it, so that another
// user or another running program learns of it before overwriting the file.
// A lock left by another run counts as someone else's; there is no test
// whether that run is still alive.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace wl {

inline constexpr const char* LockFileSuffix = ".lock";

enum FileLockState : uint8_t { FLNotLocked = 0, FLLockedByUs = 1, FLLockedByOther = 2 };

QString LockFileFor(const QString& fileName);

// The four lines a lock of this running program holds: user name, the time
// the lock was placed, computer name and process id.
QStringList CurrentLockLines();

// The lines of the file's lock as it was placed (user, time, computer,
// process); empty when there is no readable lock.
QStringList ReadFileLockLines(const QString& fileName);
// Message and hint describe a lock held by someone else.
uint8_t QueryFileLock(const QString& fileName, QString& message, QString& hint);
// Writes the lock unless locking is turned off or someone else holds it
// (then message and hint describe that lock). A lock file that cannot be
// written is reported and otherwise ignored.
void PlaceFileLock(const QString& fileName, QString& hint, QString& message);
// Deletes the lock when this running program holds it.
void ReleaseFileLock(const QString& fileName);

}  // namespace wl
