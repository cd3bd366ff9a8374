/*
 * Keeps a list of coordinate lines in memory and mirrors it in a text file. Giving a file name
 * only marks it as changed; the next Merge reads that file, puts its lines before those in memory
 * and writes the result back. Append merges first, then adds its line and rewrites the whole file.
 * Failures are shown to the user and returned as false, while the lines added so far stay in
 * memory for a later attempt.
 */
#include "collector/coordinatesfile.h"

#include "platform/cp1252.h"
#include "platform/prompt.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>
#include <numbers>

namespace wl {

namespace {

constexpr double DegreesPerRadian = 180.0 / std::numbers::pi;

// Two names of one file give one identity: the canonical path of a file
// that exists, else the cleaned absolute path.
QString fileIdentity(const QString& name) {
  const QFileInfo info(name);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

QString degreesText(double degrees) {
  // Seven decimals of a degree of latitude are about a centimetre. QString::number writes a point
  // in every locale, so the comma is left to separate the two values.
  QString text = QString::number(degrees, 'f', 7);
  return text;
}

}  // namespace

QByteArray CoordinateLine(double latitude, double longitude) {
  if (std::isfinite(longitude)) {
    // A whole number of turns off in one step, then the same boundaries as a
    // turn at a time: pi stays pi, -pi stays -pi.
    if (std::fabs(longitude) > 4 * std::numbers::pi) longitude = std::remainder(longitude, 2 * std::numbers::pi);
    while (longitude > std::numbers::pi) longitude -= 2 * std::numbers::pi;
    while (longitude < -std::numbers::pi) longitude += 2 * std::numbers::pi;
  }
  return (degreesText(latitude * DegreesPerRadian) + QLatin1Char(',') + degreesText(longitude * DegreesPerRadian))
      .toLatin1();
}

// Accepts both LF and CRLF ends. A final line end adds no empty line, so "a\r\n" gives one line,
// while blank lines in between are kept.
QList<QByteArray> SplitCoordinateLines(const QByteArray& bytes) {
  QList<QByteArray> lines;
  qsizetype start = 0;
  while (start < bytes.size()) {
    qsizetype end = bytes.indexOf('\n', start);
    const qsizetype next = end < 0 ? bytes.size() : end + 1;
    if (end < 0) end = bytes.size();
    else if (end > start && bytes[end - 1] == '\r') --end;
    lines << bytes.mid(start, end - start);
    start = next;
  }
  return lines;
}

// The last line is ended too, so splitting the result gives the same list back.
QByteArray JoinCoordinateLines(const QList<QByteArray>& lines) {
  QByteArray bytes;
  for (const QByteArray& line : lines) bytes += line + "\r\n";
  return bytes;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failure leaves
// the old contents in place. An empty result means success.
QString WriteFileReplacing(const QString& fileName, const QByteArray& bytes) {
  QSaveFile file(fileName);
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) return {};
  return file.errorString();
}

QStringList TCoordinatesFile::LineTexts() const {
  QStringList texts;
  // Only this copy is decoded; the lines themselves stay as bytes, so text read from a file goes
  // back unchanged.
  for (const QByteArray& line : lines_) texts << fromCp1252(line);
  return texts;
}

void TCoordinatesFile::SetFileName(const QString& name) {
  fileName_ = name;
  modified_ = true;
}

// On false, modified_ stays set and the next Append tries again.
bool TCoordinatesFile::Merge() {
  if (!modified_) return true;
  if (fileName_.trimmed().isEmpty()) {
    // Forgetting the mirrored file means that naming it again later reads it afresh.
    mirrored_.clear();
    modified_ = false;
    return true;
  }
  const QString identity = fileIdentity(fileName_);
  // Another spelling of the file already mirrored: its lines are in memory, and merging would
  // double them.
  if (identity == mirrored_) {
    modified_ = false;
    return true;
  }
  QList<QByteArray> combined;
  QFile file(fileName_);
  if (file.exists()) {
    if (!file.open(QIODevice::ReadOnly)) {
      showError(QStringLiteral("Cannot read the file\r\t\"%1\"\r%2").arg(fileName_, file.errorString()));
      return false;
    }
    const QByteArray bytes = file.readAll();
    // readAll can return part of a file on an error; going on would write that part over the
    // whole.
    if (file.error() != QFileDevice::NoError) {
      showError(QStringLiteral("Cannot read the file\r\t\"%1\"\r%2").arg(fileName_, file.errorString()));
      return false;
    }
    combined = SplitCoordinateLines(bytes);
  }
  const bool hadLines = !lines_.isEmpty();
  combined += lines_;
  const QList<QByteArray> before = lines_;
  lines_ = combined;
  // With nothing in memory beforehand, the list now equals the file and needs no writing.
  if (hadLines && !write()) {
    // Without this a second attempt would add the file's lines twice.
    lines_ = before;
    return false;
  }
  mirrored_ = identity;
  modified_ = false;
  return true;
}

bool TCoordinatesFile::Append(double latitude, double longitude) {
  const bool merged = Merge();
  // Added even when the merge failed, so the position is not lost; the file is then left alone,
  // since its own lines are not in memory.
  lines_ << CoordinateLine(latitude, longitude);
  if (!merged) return false;
  if (fileName_.trimmed().isEmpty()) return true;
  return write();
}

bool TCoordinatesFile::write() {
  const QString error = Writer ? Writer(fileName_, JoinCoordinateLines(lines_))
                               : WriteFileReplacing(fileName_, JoinCoordinateLines(lines_));
  if (error.isEmpty()) return true;
  showError(QStringLiteral("Cannot write the file\r\t\"%1\"\r%2").arg(fileName_, error));
  return false;
}

}  // namespace wl
