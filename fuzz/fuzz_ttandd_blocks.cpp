// The report settings as configuration blocks (10, 11, 14, 24 and 25) and
// as the settings values they are stored in. The input is a block stream;
// its first 116 bytes are also a stored options record of the input's size.
// Promises:
// - reading stops at the first head that is not a block, takes only what the
//   blocks hold, and a damaged column list ends with its message, the
//   selections read before it kept;
// - whatever was read writes as blocks and reads back into reset settings
//   byte for byte (each column selection as a Boolean);
// - a stored record of any size and layout comes out in the current layout.
#include "fuzzsupport.h"
#include "gps/ttanddsettings.h"
#include "model/preferences.h"

#include <cstring>

using namespace wl;

namespace {

QByteArray settingsBytes() {
  const TTandDSettings& s = TTandDSettingsOfApplication();
  QByteArray b(reinterpret_cast<const char*>(&s.Options), sizeof s.Options);
  b += s.AgencyTitle.toUtf8();
  b += QByteArray(reinterpret_cast<const char*>(s.KMLSpeedColors.data()),
                  qsizetype(s.KMLSpeedColors.size() * sizeof(TKMLSpeedColor)));
  b += char(s.KMLFlags);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  ResetApplicationSettings();
  const QByteArray input = fuzz::Bytes(data, size);
  ByteReader in(input);
  try {
    ReadTTandDConfigBlocks(in, 0xFFFFFFFFu);
  } catch (const StreamError&) {
    // A damaged block: what was read before it stays.
  }
  FUZZ_PROMISE(in.pos() <= in.size());
  // A selection is a Boolean: the column list writes any non-zero flag as
  // "True".
  for (uint8_t& selected : TTandDOptions().Columns) selected = selected != 0;
  const QByteArray read = settingsBytes();
  QByteArray blocks;
  ByteWriter out(blocks);
  WriteTTandDOptionsBlock(out);
  WriteTTandDColumnsBlock(out);
  WriteAgencyTitleBlock(out);
  WriteKMLOptionsBlocks(out);
  ResetApplicationSettings();
  ByteReader again(blocks);
  try {
    ReadTTandDConfigBlocks(again, 0xFFFFFFFFu);
  } catch (const StreamError& e) {
    fuzz::Broken("written blocks read back", e.message());
  }
  const QByteArray back = settingsBytes();
  qsizetype first = 0;
  while (first < std::min(read.size(), back.size()) && read[first] == back[first]) ++first;
  FUZZ_PROMISE(back == read, QStringLiteral("%1 bytes, then %2, first difference at %3").arg(read.size()).arg(back.size()).arg(first));

  TTandDOptionsRecord stored;
  std::memcpy(&stored, input.constData(), std::min<size_t>(size, sizeof stored));
  MigrateStoredTTandDOptions(stored, int(std::min<size_t>(size, sizeof stored)));
  FUZZ_PROMISE(stored.Version >= 6, QStringLiteral("version %1").arg(stored.Version));
  return 0;
}
