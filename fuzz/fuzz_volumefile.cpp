// The intersection editor's volume file (*.Vol). The first byte of the input
// chooses the arterial's direction and the driving side; the rest is the file.
// Promises:
// - the file reads, or ends with the clear message of EColumnInvalid;
// - every volume read lies in 0..30000;
// - a copy that reads writes a file that reads back to the same volumes.
#include "editing/volumefile.h"
#include "fuzzsupport.h"

using namespace wl;

namespace {

bool Read(const QByteArray& bytes, EditorWorkingCopy& copy, int forward, bool leftHand) {
  TextLines lines = TextLines::fromCp1252(bytes);
  try {
    ReadVolumeFileLines(lines, copy, forward, leftHand);
    return true;
  } catch (const EColumnInvalid& e) {
    FUZZ_PROMISE(!e.message().isEmpty());
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  fuzz::Prompts().clear();
  if (size == 0) return 0;
  const int forward = ORNorth + (data[0] & 3);
  const bool leftHand = (data[0] & 4) != 0;
  EditorWorkingCopy copy{};
  if (!Read(fuzz::Bytes(data + 1, size - 1), copy, forward, leftHand)) return 0;
  for (const ApproachTimingRecord& a : copy.Timing.Approaches)
    for (const auto& v : a.Volumes) FUZZ_PROMISE(v.Volume <= 30000, QStringLiteral("volume %1").arg(v.Volume));
  const QByteArray written = FormatVolumeFile(copy, forward, leftHand);
  EditorWorkingCopy back{};
  FUZZ_PROMISE(Read(written, back, forward, leftHand), QString::fromLatin1(written));
  FUZZ_PROMISE(FormatVolumeFile(back, forward, leftHand) == written, QString::fromLatin1(written));
  return 0;
}
