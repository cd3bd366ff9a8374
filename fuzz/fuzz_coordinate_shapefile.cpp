// Point shapefiles of intersection coordinates. The input is cut into the
// three files: two 16-bit lengths, then the .shp, the .shx and the rest as
// the .dbf.
// Promises:
// - an import that fails keeps no waypoint and says why in one message;
// - one that succeeds says nothing, and its waypoints have finite
//   coordinates and the shapefile's name.
#include "fuzzsupport.h"
#include "gps/coordinatefiles.h"
#include "model/diagramform.h"
#include "model/lists.h"

#include <QDir>
#include <cmath>

using namespace wl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  fuzz::Prompts().clear();
  // The import needs an open diagram.
  if (!FirstArterialFrame()) CreateArterialFrame(false, false);
  const QByteArray input = fuzz::Bytes(data, size);
  if (input.size() < 4) return 0;
  const int shpSize = (uint8_t(input[0]) | uint8_t(input[1]) << 8) % (input.size() - 3);
  const int shxSize = (uint8_t(input[2]) | uint8_t(input[3]) << 8) % (input.size() - 3 - shpSize);
  const QByteArray rest = input.mid(4);
  fuzz::WriteTempFile(QStringLiteral("nodes.shp"), rest.left(shpSize));
  fuzz::WriteTempFile(QStringLiteral("nodes.shx"), rest.mid(shpSize, shxSize));
  fuzz::WriteTempFile(QStringLiteral("nodes.dbf"), rest.mid(shpSize + shxSize));
  TGPSWaypointArray waypoints;
  const bool imported =
      ImportCoordinateShapefile(QDir(fuzz::TempFolder()).filePath(QStringLiteral("nodes.shp")), waypoints);
  const QStringList texts = fuzz::Prompts().texts();
  if (!imported) {
    FUZZ_PROMISE(waypoints.empty());
    FUZZ_PROMISE(texts.size() == 1, texts.join(u'\n'));
    return 0;
  }
  FUZZ_PROMISE(texts.isEmpty(), texts.join(u'\n'));
  for (const TGPSWaypoint& w : waypoints) {
    FUZZ_PROMISE(std::isfinite(w.Latitude) && std::isfinite(w.Longitude) && std::isfinite(w.Altitude));
    FUZZ_PROMISE(w.Name == QLatin1String("Imported from Shape File"));
  }
  return 0;
}
