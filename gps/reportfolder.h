#pragma once
// Where the report windows keep the pages they show: a folder of the user's
// own inside the cache location, used only while it is a real folder the
// user owns and no one else can enter, with files of unique names created
// at once; and the removal of pages left there by earlier runs.
#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QString>
#include <atomic>
#include <memory>

namespace wl {

constexpr const char* ReportFolderName = "QLARDTemporaryFiles_Safe_to_delete_if_Wendrel_not_running";

// The folder inside `parent` (the cache location when empty), created
// owner-only when missing. Empty with `error` set when it is a link, not a
// folder, or not the user's.
QString ReportFolderPath(QString* error, const QString& parent = QString());

// Writes `contents` to a new file "QLAxxxxxx.htm" of the folder; its path,
// or empty with `error` set.
QString WriteReportTempFile(const QString& folder, const QByteArray& contents, QString* error);

// Deletes the regular files "QLA*.htm" of the folder last changed before
// `before`; links, folders and other names stay. Stops when `cancel` turns
// true. The number deleted.
int CleanReportFolder(const QString& folder, const QDateTime& before, const std::atomic<bool>* cancel = nullptr);

// The clean-up of a report window on a worker thread; destroying it cancels
// the clean-up and waits for it.
class ReportFolderCleanup {
public:
  ReportFolderCleanup() = default;
  ~ReportFolderCleanup();
  ReportFolderCleanup(const ReportFolderCleanup&) = delete;
  ReportFolderCleanup& operator=(const ReportFolderCleanup&) = delete;
  // Files changed more than 14 days before now.
  void start(const QString& folder);
  void wait();

private:
  std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
  QFuture<int> future_;
};

}  // namespace wl
