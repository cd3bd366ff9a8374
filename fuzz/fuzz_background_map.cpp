// The network's background map: the picture file a document names, loaded
// and blended with the background colour as the network view and the
// intersection positions map draw it. The input is the transparency byte,
// then the picture file. The decoder's allocation limit is lowered here
// (the program's is 512 MiB) so that a run stays within libFuzzer's memory
// and time; the code path is the program's.
// Promises:
// - the load ends (a picture that claims more than the limit is refused
//   before it is decoded);
// - it gives either no map and one reason, or a map of the picture's size
//   (when the file says its size) and no reason;
// - a map is opaque, and at transparency 255 it is the background colour
//   everywhere.
#include "fuzzsupport.h"
#include "model/network.h"
#include "model/networkbackground.h"
#include "model/ui/backgroundmap.h"

#include <QImageReader>
#include <cstring>

using namespace wl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize(true);
  if (size < 1) return 0;
  const uint8_t transparency = data[0];
  const QString file = fuzz::WriteTempFile(QStringLiteral("map.png"), fuzz::Bytes(data + 1, size - 1));
  NetworkParmRecord& parms = NetworkParms();
  std::memset(parms.BackgroundMapRelativeFile, 0, sizeof parms.BackgroundMapRelativeFile);
  FUZZ_PROMISE(StoreMapPathField(parms.BackgroundMapFile, file), file);
  parms.MapImageTransparency = transparency;
  parms.OverrideBackgroundColor = 1;
  parms.NetworkViewBackgroundColor = 0x3060D8;
  const QRgb background = qRgb(0xD8, 0x60, 0x30);

  const BackgroundMapLoad load = LoadBackgroundMapBitmap(32);
  if (load.Picture.isNull()) {
    FUZZ_PROMISE(!load.Failure.isEmpty());
    return 0;
  }
  FUZZ_PROMISE(load.Failure.isEmpty(), load.Failure);
  const QSize said = QImageReader(file).size();
  FUZZ_PROMISE(!said.isValid() || said == load.Picture.size(),
               QStringLiteral("%1x%2 said, %3x%4 given")
                   .arg(said.width())
                   .arg(said.height())
                   .arg(load.Picture.width())
                   .arg(load.Picture.height()));
  FUZZ_PROMISE(load.Picture.format() == QImage::Format_ARGB32);
  for (int y = 0; y < load.Picture.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(load.Picture.constScanLine(y));
    for (int x = 0; x < load.Picture.width(); ++x) {
      FUZZ_PROMISE(qAlpha(line[x]) == 255);
      if (transparency == 255) FUZZ_PROMISE(line[x] == background, QStringLiteral("%1,%2").arg(x).arg(y));
    }
  }
  return 0;
}
