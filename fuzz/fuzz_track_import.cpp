// GPX and KML tracks imported into the document's trip logs, as a file of
// the GPS View or pasted text.
// Promises:
// - the collection grows by exactly the number of logs the import reports;
// - every log added starts at a valid time with its first point at time 0;
// - text that is not well formed adds nothing; the only messages are the
//   invalid-points warning and the report of a damaged track.
#include "fuzzsupport.h"
#include "gps/trackimport.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"

using namespace wl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  fuzz::Prompts().clear();
  TTripLogCollection& logs = TripLogs();
  logs.DeleteAllTripLogs();
  const QString text = QString::fromUtf8(fuzz::Bytes(data, size));
  const int added = ImportTrackText(text);
  FUZZ_PROMISE(added >= 0 && logs.Count() == added);
  for (int i = 0; i < logs.Count(); ++i) {
    const TTripLog& log = *logs.TripLogAt(i);
    FUZZ_PROMISE(!log.Points.empty() && log.Header.StartTime > 1.0 && log.Points[0].Time == 0.0f);
    FUZZ_PROMISE(log.Header.Origin == TOGPXUnverifiable || log.Header.Origin == TOKMLUnverifiable);
  }
  bool damaged = false;
  for (const auto& request : fuzz::Prompts().requests()) {
    const bool invalid = request.text.startsWith(QLatin1String("Of the "));
    const bool report = request.text.startsWith(QLatin1String("The GPS track is not well-formed XML"));
    FUZZ_PROMISE(invalid || report, request.text);
    damaged = damaged || report;
  }
  if (damaged) FUZZ_PROMISE(added == 0);
  return 0;
}
