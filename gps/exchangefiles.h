#pragma once
// What the exchange-file writers and readers of trip logs and intersection
// coordinates share: owning handles of shapelib's files and shapes, and the
// text file written through a temporary copy.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <shapefil.h>

namespace wl {

struct ShpCloser {
  void operator()(SHPInfo* h) const { SHPClose(h); }
};
struct DbfCloser {
  void operator()(DBFInfo* h) const { DBFClose(h); }
};
struct ShpObjectDestroyer {
  void operator()(SHPObject* o) const { SHPDestroyObject(o); }
};
using ShpHandle = std::unique_ptr<SHPInfo, ShpCloser>;
using DbfHandle = std::unique_ptr<DBFInfo, DbfCloser>;
using ShpObject = std::unique_ptr<SHPObject, ShpObjectDestroyer>;

inline QByteArray NativeShapePath(const QString& path) { return QFile::encodeName(path); }

// The three files of a shapefile.
inline const QStringList ShapeSuffixes = {QStringLiteral("shp"), QStringLiteral("shx"), QStringLiteral("dbf")};

// Writes a text file (UTF-8 for XML, Windows-1252 otherwise) through a
// temporary file renamed over the target; false with a message when it
// cannot be written.
bool SaveExchangeText(const QString& fileName, const QString& text, bool utf8);

// Creates a shapefile of the shape type under a temporary name beside
// `fileName`, lets `write` fill it and its attribute table, and moves the
// three files over the target only when that succeeded; false with a
// message otherwise. Existing files stay as they were on failure.
bool WriteShapefile(const QString& fileName, int shapeType, const std::function<bool(SHPInfo*, DBFInfo*)>& write);

// Opens a shapefile and its attribute table for reading; false, with the
// message "Invalid shapefile" or "Empty shapefile" shown (help context as
// given), when either cannot be opened or there is no shape.
bool OpenShapefileForReading(const QString& fileName, int helpContext, ShpHandle& shp, DbfHandle& dbf, int& entities);

}  // namespace wl
