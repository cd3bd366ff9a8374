#pragma once
// The copy of a file kept before it is overwritten, in the folder
// "~Backup of last saved files~" beside it. A file that looks damaged (too
// short, or starting with zero bytes) does not replace an existing backup.
#include <QString>
#include <cstdint>

namespace wl {

inline constexpr const char* BackupFolderName = "~Backup of last saved files~";

// The backup folder and file for a file.
QString BackupFolderFor(const QString& fileName);
QString BackupFileFor(const QString& fileName);

// True when the save may go on. backupName is the copy written, empty when
// none was. Quiet messages are shown later without stopping the caller, and
// the default answer is taken at once. The copy keeps the original's
// modification time, so that a later save does not find a newer backup.
bool BackupBeforeOverwrite(const QString& fileName, QString& backupName, bool quiet, int zeroPrefix,
                           int64_t minimumLength);

// Shows an information box on the user-interface thread once the caller has
// returned to the event loop; never waits.
class TWarningMsgThread {
public:
  static void Create(const QString& text);
};

}  // namespace wl
