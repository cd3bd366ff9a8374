/*
 * Provides a folder for report pages, writes pages into it and removes old ones. ReportFolderPath
 * comes first, since it creates or checks the folder whose path WriteReportTempFile then takes.
 * The clean-up recognises pages by name, so the template used for writing and the pattern used for
 * deleting have to agree. ReportFolderCleanup runs the deletion on a worker and shares an atomic
 * cancel flag with it.
 */
#include "gps/reportfolder.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace wl {

namespace {

// What lstat says of the folder, without following a link in its place.
bool usableFolder(const QByteArray& path, QString* error) {
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0) {
    if (error) *error = QStringLiteral("The report folder \"%1\" cannot be read.").arg(QString::fromLocal8Bit(path));
    return false;
  }
  QString problem;
  if (S_ISLNK(st.st_mode))
    problem = QStringLiteral("is a link");
  else if (!S_ISDIR(st.st_mode))
    problem = QStringLiteral("is not a folder");
  else if (st.st_uid != ::geteuid())
    problem = QStringLiteral("belongs to another user");
  if (problem.isEmpty()) {
    // Only the owner may enter it.
    if ((st.st_mode & 077) != 0) ::chmod(path.constData(), st.st_mode & 0700);
    return true;
  }
  if (error)
    *error = QStringLiteral("The report folder \"%1\" %2, so no report was written there.")
                 .arg(QString::fromLocal8Bit(path), problem);
  return false;
}

}  // namespace

QString ReportFolderPath(QString* error, const QString& parent) {
  QString base = parent.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) : parent;
  if (base.isEmpty()) {
    if (error) *error = QStringLiteral("There is no folder for temporary report files.");
    return {};
  }
  QDir().mkpath(base);
  const QString path = QDir(base).filePath(QString::fromLatin1(ReportFolderName));
  const QByteArray native = QFile::encodeName(path);
  // The mode is given at creation, so a new folder is at no moment open to others. EEXIST is
  // normal after the first run; usableFolder then judges what is there.
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = QStringLiteral("The report folder \"%1\" cannot be created.").arg(path);
    return {};
  }
  return usableFolder(native, error) ? path : QString();
}

QString WriteReportTempFile(const QString& folder, const QByteArray& contents, QString* error) {
  QTemporaryFile file(QDir(folder).filePath(QStringLiteral("QLAXXXXXX.htm")));
  // The page has to outlive this object, whose destructor would otherwise delete it; the failure
  // path therefore removes the file itself.
  file.setAutoRemove(false);
  if (!file.open() || file.write(contents) != contents.size() || !file.flush()) {
    if (error) *error = QStringLiteral("The report page cannot be written to \"%1\".").arg(folder);
    file.remove();
    return {};
  }
  const QString name = file.fileName();
  file.close();
  return name;
}

int CleanReportFolder(const QString& folder, const QDateTime& before, const std::atomic<bool>* cancel) {
  static const QRegularExpression pattern(QStringLiteral("^QLA.*\\.htm$"));
  const QDir dir(folder);
  const QStringList names = dir.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
  const qint64 limit = before.toSecsSinceEpoch();
  int deleted = 0;
  for (const QString& name : names) {
    if (cancel && cancel->load()) break;
    if (!pattern.match(name).hasMatch()) continue;
    const QByteArray path = QFile::encodeName(dir.filePath(name));
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Both sides are whole seconds: with a limit of 1000, a file of 999 goes and one of 1000
    // stays.
    if (st.st_mtime >= limit) continue;
    if (::unlink(path.constData()) == 0) ++deleted;
  }
  return deleted;
}

ReportFolderCleanup::~ReportFolderCleanup() {
  // Set before waiting, so the worker stops at the next file instead of going through the whole
  // folder.
  cancel_->store(true);
  wait();
}

void ReportFolderCleanup::start(const QString& folder) {
  // An earlier run must end first: clearing the flag could undo a cancel it has not seen, and
  // future_ follows just one run.
  wait();
  cancel_->store(false);
  const QDateTime before = QDateTime::currentDateTime().addDays(-14);
  // The task holds its own share of the flag and copies of the rest, so it does not use this
  // object.
  auto cancel = cancel_;
  future_ = QtConcurrent::run([folder, before, cancel] { return CleanReportFolder(folder, before, cancel.get()); });
}

void ReportFolderCleanup::wait() {
  if (future_.isValid()) future_.waitForFinished();
}

}  // namespace wl
