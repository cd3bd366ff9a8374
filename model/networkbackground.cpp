#include "model/networkbackground.h"

#include "model/document.h"
#include "model/network.h"
#include "platform/cp1252.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>

namespace wl {

uint32_t GetNetworkBackgroundColor() {
  return NetworkParms().OverrideBackgroundColor ? uint32_t(NetworkParms().NetworkViewBackgroundColor) : 0x60D8D8u;
}

QString MapPathField(const char (&field)[MapPathFieldSize]) {
  return fromCp1252(std::string_view(field, strnlen(field, MapPathFieldSize)));
}

bool FitsMapPathField(const QString& path) {
  const QByteArray bytes = toCp1252(path);
  return bytes.size() < MapPathFieldSize && !bytes.contains('\0') && fromCp1252(bytes) == path;
}

bool StoreMapPathField(char (&field)[MapPathFieldSize], const QString& path) {
  if (!FitsMapPathField(path)) return false;
  const QByteArray bytes = toCp1252(path);
  std::memset(field, 0, MapPathFieldSize);
  std::memcpy(field, bytes.constData(), size_t(bytes.size()));
  return true;
}

namespace {

struct BackgroundMapChanges : DocumentPart {
  uint64_t Count = 0;
};

}  // namespace

void MarkBackgroundMapChanged() { ++CurrentDocument().Part<BackgroundMapChanges>().Count; }

uint64_t BackgroundMapChangeCount() {
  const BackgroundMapChanges* changes = CurrentDocument().FindPart<BackgroundMapChanges>();
  return changes ? changes->Count : 0;
}

namespace {

// The folder of the document file; empty for an unnamed document (its name
// has no folder, and the process's current folder is no place of its own).
QString documentFolder() {
  const QString name = DiagramFileName();
  if (name.isEmpty() || !QFileInfo(name).isAbsolute()) return {};
  return QFileInfo(name).absolutePath();
}

}  // namespace

QString GetBackgroundMapFileName() {
  NetworkParmRecord& parms = NetworkParms();
  const QString folder = documentFolder();
  const QString absolute = MapPathField(parms.BackgroundMapFile);
  // A bare name in the full field (a diagram text file stores the name as
  // written) would be looked up in the process's current folder: only the
  // relative field resolves it, against the document's folder.
  if (!absolute.isEmpty() && QFileInfo(absolute).isAbsolute() && QFileInfo(absolute).isFile()) {
    if (!folder.isEmpty()) {
      const QString relative = QDir(folder).relativeFilePath(QFileInfo(absolute).absoluteFilePath());
      if (!StoreMapPathField(parms.BackgroundMapRelativeFile, relative))
        std::memset(parms.BackgroundMapRelativeFile, 0, sizeof parms.BackgroundMapRelativeFile);
    }
    return absolute;
  }
  QString relative = MapPathField(parms.BackgroundMapRelativeFile);
  if (relative.isEmpty() || folder.isEmpty()) return {};
  // Documents written on Windows separate folders with backslashes.
  relative.replace(u'\\', u'/');
  const QFileInfo found(QDir(folder).filePath(relative));
  if (!found.isFile()) return {};
  const QString full = QDir::cleanPath(found.absoluteFilePath());
  StoreMapPathField(parms.BackgroundMapFile, full);
  return full;
}

}  // namespace wl
