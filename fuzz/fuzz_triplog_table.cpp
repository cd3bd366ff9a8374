// Trip-log text tables (tab- or comma-separated, with a signature line).
// The input is the file.
// Promises:
// - a table reads, or the import ends at an unreadable number with the
//   column reader's exception and nothing else;
// - a table that reads gives a log whose times increase, one point per data
//   line at most, of unverifiable origin unless its signature matches;
// - the log, written again as a table and read back, gives the same enabled
//   points (a negative time reads as a disabled reading, and a table holds
//   only the enabled ones), but for readings whose times print alike.
#include "files/columntext.h"
#include "fuzzsupport.h"
#include "gps/gpstime.h"
#include "gps/triplog.h"
#include "gps/triplogexchange.h"

#include <cmath>

using namespace wl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  fuzz::Prompts().clear();
  TextLines text = TextLines::fromCp1252(fuzz::Bytes(data, size));
  QStringList lines;
  while (!text.atEnd()) lines << text.readLine();
  TTripLog log;
  try {
    ReadTextTable(log, lines);
  } catch (const EColumnInvalid&) {
    return 0;
  }
  FUZZ_PROMISE(log.Points.size() <= size_t(lines.size()));
  FUZZ_PROMISE(log.Header.Origin == TOTextVerified || log.Header.Origin == TOTextUnverifiable);
  for (size_t i = 1; i < log.Points.size(); ++i)
    FUZZ_PROMISE(std::fabs(log.Points[i].Time) > std::fabs(log.Points[i - 1].Time));
  // Only finite readings go round again unchanged in their printed digits.
  for (const TTripLogPoint& p : log.Points)
    if (!std::isfinite(p.Time) || !std::isfinite(p.Latitude) || !std::isfinite(p.Longitude) ||
        !std::isfinite(p.Altitude) || !std::isfinite(p.Speed) || !std::isfinite(p.Heading) ||
        !std::isfinite(log.Header.RefAltitude) || std::fabs(p.Speed) > 1e6 || std::fabs(p.Altitude) > 1e6)
      return 0;
  QStringList again;
  WriteTextTable(log, again, TMTabs);
  TTripLog back;
  try {
    ReadTextTable(back, again);
  } catch (const EColumnInvalid& e) {
    fuzz::Broken("a table written from a log reads back", e.message());
  }
  // A table prints times to the hundredth of a second: readings closer than
  // that print alike, and the reader keeps only increasing times.
  size_t enabled = 0;
  double lastPrinted = -1;
  for (int i = NextEnabledTripPoint(log, -1); i < int(log.Points.size()); i = NextEnabledTripPoint(log, i)) {
    const double printed =
        QString::asprintf("%.2f", std::fabs(double(log.Points[size_t(i)].Time)) * SecondsPerDay).toDouble();
    if (enabled == 0 || printed > lastPrinted) {
      ++enabled;
      lastPrinted = printed;
    }
  }
  FUZZ_PROMISE(back.Points.size() == enabled,
               QStringLiteral("%1 enabled points, then %2").arg(enabled).arg(back.Points.size()));
  return 0;
}
