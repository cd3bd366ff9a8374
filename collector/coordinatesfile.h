#pragma once
// The collector's coordinates file: one line "latitude,longitude" in decimal
// degrees per marked spot. The window's memo shows the lines collected so
// far; when a file is named they go into it, after the lines it already
// holds, and every later spot rewrites it with all of them. The lines are
// single-byte text: a file's own lines come back byte for byte, whatever
// they hold.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace wl {

// The line of a spot (radians): the longitude brought into -180..180
// degrees, seven decimals, a point as separator whatever the locale.
QByteArray CoordinateLine(double latitude, double longitude);

// The lines of a file's bytes: CR LF or LF end a line; a last line without
// an ending counts too.
QList<QByteArray> SplitCoordinateLines(const QByteArray& bytes);
// The lines as a file holds them, each ended by CR LF.
QByteArray JoinCoordinateLines(const QList<QByteArray>& lines);

class TCoordinatesFile {
public:
  // The memo's lines, as bytes and as shown.
  const QList<QByteArray>& Lines() const { return lines_; }
  QStringList LineTexts() const;

  // The file-name edit: typing or browsing changes the name and marks it
  // modified; the merge takes the mark off.
  const QString& FileName() const { return fileName_; }
  void SetFileName(const QString& name);
  bool Modified() const { return modified_; }

  // Leaving the edit (CoordFileNameExit), only while it is modified: the
  // named file's lines, then the memo's, go into the file (when the memo had
  // any) and into the memo, which then mirrors the file. Naming the file the
  // memo already mirrors merges nothing. False, with the user told, when the
  // file could not be read or written: file and memo are left as they were
  // and the edit stays modified.
  bool Merge();
  // A marked spot (AppendCoordinates, radians): a pending merge first, then
  // the line into the memo and all lines into the named file. The line is
  // kept in the memo even when the file cannot be written, so that the next
  // write that succeeds holds it. False when the file was not written.
  bool Append(double latitude, double longitude);

  // Writes bytes to a file in place of its contents; returns the error's
  // text, empty on success. Tests put a failing writer here.
  using FileWriter = std::function<QString(const QString& fileName, const QByteArray& bytes)>;
  FileWriter Writer;

private:
  bool write();
  QList<QByteArray> lines_;
  QString fileName_;
  // The file whose lines the memo holds (as from FileIdentity); empty: none.
  QString mirrored_;
  bool modified_ = false;
};

// The file's bytes written to a temporary file in its folder and renamed
// over it, so that a failed write leaves the old file whole.
QString WriteFileReplacing(const QString& fileName, const QByteArray& bytes);

}  // namespace wl
