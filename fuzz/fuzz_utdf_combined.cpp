// The combined UTDF file: its "[Network]" section and the sections of the
// four tables it carries. The input is the file.
// Promises:
// - the file reads or ends with a clear message (EColumnInvalid naming the
//   line);
// - a file that reads is written as a combined file that reads back without
//   error, and the model read back writes the same file again, units and
//   network times included: what the file form carries survives the round
//   trip. (The first reading may hold more precision than the file writes,
//   so the first file written may differ from the second.)
#include "fuzzsupport.h"
#include "utdfstate.h"
#include "utdf/utdfcombined.h"

#include <cmath>

using namespace wl;

namespace {

// False when the file was refused.
bool ReadCombined(const QString& path, QString* message = nullptr) {
  QStringList lines;
  FUZZ_PROMISE(LoadUtdfCombinedLines(path, lines), path);
  ReadUtdfNetworkSection(fuzz::Exchange(), lines, 3.5f, 1.0f);
  FUZZ_PROMISE(std::isfinite(fuzz::Exchange().UtdfYellowTime) && std::isfinite(fuzz::Exchange().UtdfAllRedTime));
  TUtdfTimingsTable timings(fuzz::Exchange());
  TUtdfPhasingsTable phasings(fuzz::Exchange());
  TUtdfLanesTable lanes(fuzz::Exchange());
  TUtdfLayoutTable layout(fuzz::Exchange());
  try {
    ReadCombinedUtdfTables(lines, timings, phasings, lanes, layout);
    return true;
  } catch (const EColumnInvalid& e) {
    FUZZ_PROMISE(e.message().contains(QLatin1String("in line")), e.message());
    if (message) *message = e.message();
    return false;
  }
}

// Writes the node model as a combined file and reads that file back; returns
// the file's lines.
QStringList WriteAndReadBack(const QString& path) {
  TUtdfTimingsTable timings(fuzz::Exchange());
  TUtdfPhasingsTable phasings(fuzz::Exchange());
  TUtdfLanesTable lanes(fuzz::Exchange());
  TUtdfLayoutTable layout(fuzz::Exchange());
  QStringList lines;
  BuildCombinedUtdfLines(lines, timings, phasings, lanes, layout);
  FUZZ_PROMISE(SaveUtdfLines(path, lines), path);
  fuzz::ResetUtdfState(true);
  QString message;
  if (!ReadCombined(path, &message))
    fuzz::Broken("a written combined file reads back", message + QStringLiteral("\n") + lines.join(u'\n'));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  fuzz::Prompts().clear();
  fuzz::ResetUtdfState(true);
  if (!ReadCombined(fuzz::WriteTempFile(QStringLiteral("input.csv"), fuzz::Bytes(data, size)))) return 0;
  const QString written = fuzz::TempFolder() + QStringLiteral("/written.csv");
  WriteAndReadBack(written);
  const QStringList second = WriteAndReadBack(written);
  const QStringList third = WriteAndReadBack(written);
  FUZZ_PROMISE(second == third, QStringLiteral("Written:\n%1\nRead back and written again:\n%2")
                                    .arg(second.join(u'\n'), third.join(u'\n')));
  return 0;
}
