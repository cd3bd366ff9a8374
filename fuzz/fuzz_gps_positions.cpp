// GPS positions pasted from the clipboard ("QLARD GPS Position": a raw copy
// of 56-byte measurement records), as the intersection positions dialog's
// Paste reads them. The input is the clipboard block, its 32-bit length
// first.
// Promises:
// - a block that is refused (damaged framing, a measurement that is no place
//   on the Earth) gives no measurements and one message that names the
//   clipboard;
// - every measurement pasted has its latitude, longitude and height unset
//   (NaN) or on the Earth, and a name of at most 31 characters;
// - what was pasted, copied and pasted again, gives the same records.
#include "fuzzsupport.h"
#include "gps/gpspositions.h"
#include "platform/clipboard.h"

#include <cmath>
#include <cstring>
#include <numbers>

using namespace wl;

namespace {

bool Sound(double v, double limit) { return std::isnan(v) || std::fabs(v) <= limit; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  fuzz::Prompts().clear();
  clipboard().setData(kGPSPositionClipboardFormat, fuzz::Bytes(data, size));
  TGPSPositionMeasurementArray pasted;
  FUZZ_PROMISE(PasteGPSPositions(pasted));
  const QStringList texts = fuzz::Prompts().texts();
  if (!texts.isEmpty()) {
    FUZZ_PROMISE(pasted.empty() && texts.size() == 1 && texts[0].contains(QLatin1String("clipboard")),
                 texts.join(u'\n'));
    return 0;
  }
  for (const GPSPositionMeasurement& m : pasted) {
    FUZZ_PROMISE(Sound(m.Latitude, std::numbers::pi / 2) && Sound(m.Longitude, 2 * std::numbers::pi) &&
                     Sound(m.Height, 1e7),
                 QStringLiteral("%1 %2 %3").arg(m.Latitude).arg(m.Longitude).arg(m.Height));
    FUZZ_PROMISE(m.Name.Length <= 31);
  }
  if (pasted.empty()) return 0;
  CopyGPSPositions(pasted, QStringLiteral("Main St"));
  TGPSPositionMeasurementArray again;
  FUZZ_PROMISE(PasteGPSPositions(again) && fuzz::Prompts().texts().isEmpty(), fuzz::Prompts().texts().join(u'\n'));
  FUZZ_PROMISE(again.size() == pasted.size() &&
                   std::memcmp(again.data(), pasted.data(), pasted.size() * sizeof(GPSPositionMeasurement)) == 0,
               QStringLiteral("%1 measurements pasted, %2 after a copy").arg(pasted.size()).arg(again.size()));
  return 0;
}
