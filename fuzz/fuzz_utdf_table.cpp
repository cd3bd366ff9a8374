// Each separate UTDF table, comma-separated (".CSV") and fixed-width
// (".Dat"), and the turning-movement-count file of one intersection. The
// first byte of the input chooses the table and the form (byte % 12: timing,
// phasing, lanes, layout and volume tables as CSV, then the same as Dat, then
// the count file in either); the rest is the file.
// Promises:
// - a table reads or ends with a clear message (EColumnInvalid naming the
//   file and the line);
// - a table that reads is written, in the same form, to a file that reads
//   back without error, and the model read back writes the same file again:
//   what the file form carries survives the round trip. (The first reading
//   may hold more precision than the form writes, so the first file written
//   may differ from the second.)
#include "fuzzsupport.h"
#include "utdfstate.h"
#include "utdf/utdflanes.h"
#include "utdf/utdflayout.h"
#include "utdf/utdfphasings.h"
#include "utdf/utdftimings.h"
#include "utdf/utdfvolume.h"

#include <QFile>
#include <memory>

using namespace wl;

namespace {

std::unique_ptr<TUtdfBasicTable> MakeTable(int kind) {
  switch (kind) {
    case 0: return std::make_unique<TUtdfTimingsTable>(fuzz::Exchange());
    case 1: return std::make_unique<TUtdfPhasingsTable>(fuzz::Exchange());
    case 2: return std::make_unique<TUtdfLanesTable>(fuzz::Exchange());
    case 3: return std::make_unique<TUtdfLayoutTable>(fuzz::Exchange());
    default: return std::make_unique<TUtdfVolumeTable>(fuzz::Exchange());
  }
}

// What the import does after reading separate files in metric units: the
// lanes table carries link speeds in km/h and leaves them so.
void ConvertUnitsAsTheImportDoes() {
  if (!fuzz::Exchange().UtdfMetric) return;
  for (const auto& node : fuzz::Exchange().UtdfNodeList)
    for (TUtdfLinkData& link : node->Layout.Links) link.Speed = float(link.Speed / UtdfSpeedFactor);
}

// False when the table refused the file; the message names it.
bool Read(TUtdfBasicTable& table, const QString& path, QString* message = nullptr) {
  try {
    table.ReadFromFile(path);
    ConvertUnitsAsTheImportDoes();
    return true;
  } catch (const EColumnInvalid& e) {
    FUZZ_PROMISE(e.message().contains(path) && e.message().contains(QLatin1String("in line")), e.message());
    if (message) *message = e.message();
    return false;
  }
}

// Writes the node model as the table's file and reads that file back;
// returns the file.
QByteArray WriteAndReadBack(int kind, const QString& path) {
  auto writer = MakeTable(kind);
  bool ask = false;
  FUZZ_PROMISE(writer->WriteToFile(path, ask), path);
  QFile file(path);
  FUZZ_PROMISE(file.open(QIODevice::ReadOnly), path);
  const QByteArray bytes = file.readAll();
  fuzz::Exchange().ClearUtdfNodes();
  auto reader = MakeTable(kind);
  QString message;
  if (!Read(*reader, path, &message))
    fuzz::Broken("a written table reads back", message + QStringLiteral("\n") + QString::fromLatin1(bytes));
  return bytes;
}

void CheckTable(int kind, bool fixedWidth, const QByteArray& file) {
  fuzz::ResetUtdfState(false);
  const QString extension = fixedWidth ? QStringLiteral("Dat") : QStringLiteral("CSV");
  const QString input = fuzz::WriteTempFile(QStringLiteral("input.%1").arg(extension), file);
  auto table = MakeTable(kind);
  if (!Read(*table, input)) return;
  const QString written = QStringLiteral("%1/written.%2").arg(fuzz::TempFolder(), extension);
  WriteAndReadBack(kind, written);
  const QByteArray second = WriteAndReadBack(kind, written);
  const QByteArray third = WriteAndReadBack(kind, written);
  FUZZ_PROMISE(second == third, QStringLiteral("Written:\n%1\nRead back and written again:\n%2")
                                    .arg(QString::fromLatin1(second), QString::fromLatin1(third)));
}

void CheckCountFile(const QByteArray& file) {
  fuzz::ResetUtdfState(false);
  const QString input = fuzz::WriteTempFile(QStringLiteral("input.txt"), file);
  TUtdfTMCVolumeTable table(fuzz::Exchange());
  try {
    table.ReadFromFile(input);
  } catch (const EColumnInvalid& e) {
    FUZZ_PROMISE(e.message().contains(input), e.message());
    return;
  }
  // What the intersection editor asks of it.
  std::vector<int32_t> times;
  for (const TUtdfVolumeCount& c : table.Node().VolumeCounts) times.push_back(c.TimeOfDay);
  for (int d = 0; d < UtdfDirectionCount; ++d)
    for (int m = 0; m < UtdfMovementCount; ++m) table.CheckedHourlyVolume(d, m, times);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  fuzz::Prompts().clear();
  if (size == 0) return 0;
  const int choice = data[0] % 12;
  const QByteArray file = fuzz::Bytes(data + 1, size - 1);
  if (choice < 10)
    CheckTable(choice % 5, choice >= 5, file);
  else
    CheckCountFile(file);
  return 0;
}
