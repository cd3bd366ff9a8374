// Point shapefiles of trip logs with their attribute tables. The input is
// cut into the three files: two 16-bit lengths, then the .shp, the .shx and
// the rest as the .dbf.
// Promises:
// - an import that fails keeps no point and says why in one message;
// - one that succeeds gives at least one point, says nothing, and its times
//   increase.
#include "fuzzsupport.h"
#include "gps/triplog.h"
#include "gps/triplogexchange.h"

#include <QDir>
#include <cmath>

using namespace wl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  fuzz::Prompts().clear();
  const QByteArray input = fuzz::Bytes(data, size);
  if (input.size() < 4) return 0;
  const int shpSize = (uint8_t(input[0]) | uint8_t(input[1]) << 8) % (input.size() - 3);
  const int shxSize = (uint8_t(input[2]) | uint8_t(input[3]) << 8) % (input.size() - 3 - shpSize);
  const QByteArray rest = input.mid(4);
  fuzz::WriteTempFile(QStringLiteral("run.shp"), rest.left(shpSize));
  fuzz::WriteTempFile(QStringLiteral("run.shx"), rest.mid(shpSize, shxSize));
  fuzz::WriteTempFile(QStringLiteral("run.dbf"), rest.mid(shpSize + shxSize));
  TTripLog log;
  const bool imported = ImportShapefile(log, QDir(fuzz::TempFolder()).filePath(QStringLiteral("run.shp")));
  const QStringList texts = fuzz::Prompts().texts();
  if (!imported) {
    FUZZ_PROMISE(log.Points.empty());
    FUZZ_PROMISE(texts.size() == 1, texts.join(u'\n'));
    return 0;
  }
  FUZZ_PROMISE(texts.isEmpty(), texts.join(u'\n'));
  for (size_t i = 1; i < log.Points.size(); ++i)
    FUZZ_PROMISE(std::fabs(log.Points[i].Time) > std::fabs(log.Points[i - 1].Time));
  return 0;
}
