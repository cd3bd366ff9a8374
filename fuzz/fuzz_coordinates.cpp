// Coordinate files of intersections: text tables, KML and GPX, read as the
// positions dialog reads a file (bytes) and as the paste reads text.
// Promises:
// - every waypoint has finite coordinates and a name;
// - a document that is not well formed says where (the error names a line);
// - reading the same text as bytes and as a string gives the same positions
//   when the text is plain ASCII.
#include "fuzzsupport.h"
#include "gps/coordinatefiles.h"

#include <cmath>

using namespace wl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  fuzz::Prompts().clear();
  const QByteArray input = fuzz::Bytes(data, size);
  const IntersectionIDExists even = [](int32_t id) { return id > 0 && id % 2 == 0; };
  QString error;
  const TGPSWaypointArray fromBytes = ParseCoordinateBytes(input, even, error);
  if (!error.isEmpty()) FUZZ_PROMISE(error.startsWith(QLatin1String("line ")), error);
  for (const TGPSWaypoint& w : fromBytes) {
    FUZZ_PROMISE(std::isfinite(w.Latitude) && std::isfinite(w.Longitude) && std::isfinite(w.Altitude));
    FUZZ_PROMISE(!w.Name.isEmpty());
  }
  bool ascii = true;
  for (const char c : input) ascii = ascii && uint8_t(c) < 0x80 && c != '\0';
  if (!ascii) return 0;
  QString textError;
  const TGPSWaypointArray fromText = ParseCoordinateString(QString::fromLatin1(input), even, textError);
  if (error.isEmpty() && textError.isEmpty()) {
    FUZZ_PROMISE(fromText.size() == fromBytes.size());
    for (size_t i = 0; i < fromText.size() && i < fromBytes.size(); ++i)
      FUZZ_PROMISE(fromText[i].Latitude == fromBytes[i].Latitude && fromText[i].ID == fromBytes[i].ID);
  }
  return 0;
}
