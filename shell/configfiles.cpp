/*
 * Saves chosen groups of settings to a configuration file and merges them back from one. The file
 * is a signature followed by blocks whose Subkind strictly rises. Saving asks for the name and the
 * groups, builds the bytes in memory and writes them. Merging scans the block headers to learn
 * what can be offered, lets the user choose, takes a snapshot, reads the chosen blocks into the
 * live settings, and only then stores the groups that were read. Two kinds of block belong to
 * owners installed from outside, and the dialogs go through an installed host.
 */
#include "shell/configfiles.h"

#include "gps/gpsconnection.h"
#include "gps/ttanddsettings.h"
#include "model/preferenceblocks.h"
#include "model/preferences.h"
#include "platform/installslots.h"
#include "platform/prompt.h"
#include "platform/settings.h"

#include <QFile>
#include <QSaveFile>
#include <cstring>

namespace wl {

namespace {

// Borrowed pointers, null until installed; nothing here deletes them. While an owner is null its
// item is unavailable and its block is neither written nor read.
ConfigBlockOwner* userColumnsOwner = nullptr;
ConfigBlockOwner* movieOwner = nullptr;
ConfigFileHost headlessHost;
ConfigFileHost* installedHost = nullptr;

// The lambdas look at the pointer when they are called, so each answers true for as long as its
// slot is empty.
const InstallSlotRegistration userColumnsSlot("installUserColumnsConfigOwner", [] { return userColumnsOwner == nullptr; });
const InstallSlotRegistration movieSlot("installMovieCompressorConfigOwner", [] { return movieOwner == nullptr; });
const InstallSlotRegistration hostSlot("installConfigFileHost", [] { return installedHost == nullptr; });

constexpr int FileHelpContext = 77;
const QString GroupSetValue = QStringLiteral("ConfigFileParamSet");

constexpr const char* ItemCaptions[ConfigChooserItemCount] = {
    "Units of Measure",
    "Layout Options for Arterial Diagrams and Trip Log Plots",
    "Arterial Diagram Colors",
    "Default Parameters",
    "Travel Time and Delay Report Options",
    "Travel Time and Delay Report Column Selections",
    "User-defined Report Columns",
    "Agency Title",
    "GPS Connection Settings",
    "AVI Movie Compressor Settings",
    "Desktop Options",
    "Trip Log Plot Fonts",
    "Trip Log Google KML File Options",
};
// Block ids, parallel to ItemCaptions: item 0 is block 2, item 1 is block 4. The ids must rise,
// because blocks are written in this order and both reading loops stop at the first Subkind that
// does not exceed the one before.
constexpr uint8_t ItemIds[ConfigChooserItemCount] = {2, 4, 6, 8, 10, 11, 12, 14, 16, 18, 20, 22, 24};

uint32_t allItemBits() {
  uint32_t bits = 0;
  for (int i = 0; i < ConfigChooserItemCount; ++i) bits |= ConfigChooserItemBits(i);
  return bits;
}

// Null has two meanings: the block has no owner by design, or its owner is not installed. Callers
// fall through to a switch in both cases, where an owned block without its owner matches no case
// and is passed over.
ConfigBlockOwner* ownerOf(int id) {
  if (id == CBUserColumns) return userColumnsOwner;
  if (id == CBMovieCompressor) return movieOwner;
  return nullptr;
}

bool isTTandDBlock(int id) {
  return id == CBTTandDOptions || id == CBTTandDColumns || id == CBAgencyTitle || id == CBKMLSpeedColors ||
         id == CBKMLFlags;
}

// Every setting a merge may change, taken before it and put back when it
// fails.
struct SettingsSnapshot {
  // The member initializers do the copying, so merely constructing the object takes the snapshot.
  // An owner's part stays empty when it is not installed.
  UnitsOfMeasureRecord Units = UnitPrefs;
  DefaultParmRecord Defaults = DefaultPrefs;
  LayoutOptionsRecord Layout = LayoutPrefs;
  DiagramColorArray Colors = DiagramColors;
  DesktopOptionsRecord Desktop = DesktopPrefs;
  TPlotFonts Fonts = TripLogPlotFontPrefs;
  TTandDSettings TTandD = TTandDSettingsOfApplication();
  TGPSConnectionRecord GPS = GPSConnectionSettings;
  QByteArray UserColumns = userColumnsOwner ? userColumnsOwner->Snapshot() : QByteArray();
  QByteArray Movie = movieOwner ? movieOwner->Snapshot() : QByteArray();

  // Puts back the live values only. That is enough because the merge calls the storing functions
  // after every block has been read.
  void Restore() const {
    UnitPrefs = Units;
    DefaultPrefs = Defaults;
    LayoutPrefs = Layout;
    DiagramColors = Colors;
    DesktopPrefs = Desktop;
    TripLogPlotFontPrefs = Fonts;
    TTandDSettingsOfApplication() = TTandD;
    GPSConnectionSettings = GPS;
    if (userColumnsOwner) userColumnsOwner->Restore(UserColumns);
    if (movieOwner) movieOwner->Restore(Movie);
  }
};

void showFileError(const QString& text) { messageDlg(text, PromptKind::Error, PbOk | PbHelp, FileHelpContext); }

}  // namespace

void installUserColumnsConfigOwner(ConfigBlockOwner* owner) { userColumnsOwner = owner; }
void installMovieCompressorConfigOwner(ConfigBlockOwner* owner) { movieOwner = owner; }
void installConfigFileHost(ConfigFileHost* host) { installedHost = host; }
ConfigFileHost& configFileHost() { return installedHost ? *installedHost : headlessHost; }

QString ConfigChooserItemCaption(int item) {
  return item >= 0 && item < ConfigChooserItemCount ? QString::fromLatin1(ItemCaptions[item]) : QString();
}

// The mask of blocks an item stands for. Item 0 has id 2 and gives 1 << 2 = 4; the KML item covers
// two blocks and gives two bits. An item out of range gives 0, which selects nothing.
uint32_t ConfigChooserItemBits(int item) {
  if (item < 0 || item >= ConfigChooserItemCount) return 0;
  const uint8_t id = ItemIds[item];
  return id == CBKMLSpeedColors ? (1u << CBKMLSpeedColors) | (1u << CBKMLFlags) : 1u << id;
}

// The single bit that decides whether a file offers the item. For the KML item this is the flags
// block, so a file with speed colors alone does not offer it.
uint32_t ConfigChooserItemTestBit(int item) {
  if (item < 0 || item >= ConfigChooserItemCount) return 0;
  return ItemIds[item] == CBKMLSpeedColors ? 1u << CBKMLFlags : 1u << ItemIds[item];
}

bool ConfigChooserItemAvailable(int item) {
  if (item < 0 || item >= ConfigChooserItemCount) return false;
  const uint8_t id = ItemIds[item];
  return (id != CBUserColumns && id != CBMovieCompressor) || ownerOf(id) != nullptr;
}

// ---------------------------------------------------------------- blocks

void WriteConfigurationBlocks(ByteWriter& out, uint32_t groups) {
  // Goes by items and not by bits, so bits in groups that belong to no item are ignored. The KML
  // item is tested by its speed colors bit, and one call writes its blocks.
  for (int item = 0; item < ConfigChooserItemCount; ++item) {
    const uint8_t id = ItemIds[item];
    if (!(groups & (1u << id))) continue;
    if (IsPreferenceConfigBlock(id)) {
      WritePreferenceBlock(out, id);
    } else if (id == CBGPSConnection) {
      WriteGPSConnectionBlock(out);
    } else if (ConfigBlockOwner* owner = ownerOf(id)) {
      owner->WriteBlock(out);
    } else {
      switch (id) {
        case CBTTandDOptions: WriteTTandDOptionsBlock(out); break;
        case CBTTandDColumns: WriteTTandDColumnsBlock(out); break;
        case CBAgencyTitle: WriteAgencyTitleBlock(out); break;
        case CBKMLSpeedColors: WriteKMLOptionsBlocks(out); break;
        default: break;
      }
    }
  }
}

// Collects the ids without reading any block's content and without throwing. A block is counted
// before its length is checked, so a truncated last block is still offered, and
// ReadConfigurationBlocks then reports the damage.
uint32_t ScanConfigurationBlocks(ByteReader& in) {
  uint32_t present = 0;
  int previous = -1;
  DgmSectionHeader head;
  while (in.remaining() >= qint64(sizeof head)) {
    head = in.read<DgmSectionHeader>();
    // Starting from -1 admits Subkind 0. With Subkinds 2, 4, 4 the second 4 ends the scan, as does
    // a header of another kind.
    if (head.Kind != ConfigBlockKind || int(head.Subkind) <= previous) break;
    previous = head.Subkind;
    // Shifting a 32-bit value by 32 or more is undefined, so higher ids are passed over.
    if (head.Subkind < 32) present |= 1u << head.Subkind;
    const qint64 length = SectionBodySize(head);
    if (length > in.remaining()) break;
    in.skip(length);
  }
  return present;
}

// Applies the wanted blocks to the live settings and returns the bits of those read. It throws
// StreamError on damage, possibly after earlier blocks have taken effect, so the caller must hold
// a snapshot.
uint32_t ReadConfigurationBlocks(ByteReader& in, bool replaceUserColumns, uint32_t wanted) {
  uint32_t read = 0;
  int previous = -1;
  while (in.remaining() >= qint64(sizeof(DgmSectionHeader))) {
    const qint64 headAt = in.pos();
    const auto head = in.read<DgmSectionHeader>();
    if (head.Kind != ConfigBlockKind || int(head.Subkind) <= previous) break;
    previous = head.Subkind;
    const qint64 start = in.pos();
    // 64-bit: 65535 records of 4 GB each do not wrap.
    const qint64 length = SectionBodySize(head);
    // Checked for every block, wanted or not: a length past the end fails the whole reading.
    if (length > in.remaining())
      throw StreamError(QStringLiteral("Block %1 at byte %2 claims %3 bytes, but only %4 remain.")
                            .arg(head.Subkind)
                            .arg(headAt)
                            .arg(length)
                            .arg(in.remaining()),
                        headAt);
    const int id = head.Subkind;
    if (id < 32 && (wanted & (1u << id))) {
      // Each block is read from a view that ends with it.
      ByteReader block(in.current(), length);
      try {
        if (IsPreferenceConfigBlock(id)) {
          ReadPreferenceBlock(block, head);
        } else if (id == CBGPSConnection) {
          ReadGPSConnectionBlock(block, head);
        } else if (ConfigBlockOwner* owner = ownerOf(id)) {
          owner->ReadBlock(block, head, replaceUserColumns);
        } else {
          switch (id) {
            case CBTTandDOptions: ReadTTandDOptionsBlock(block, head); break;
            case CBTTandDColumns: ReadTTandDColumnsBlock(block, head); break;
            case CBAgencyTitle: ReadAgencyTitleBlock(block, head); break;
            case CBKMLSpeedColors: ReadKMLSpeedColorsBlock(block, head); break;
            case CBKMLFlags: ReadKMLFlagsBlock(block, head); break;
            default: break;
          }
        }
      } catch (const StreamError& e) {
        // Thrown anew with the block's id and its place in the whole stream, since the inner
        // reader sees only the block's own bytes.
        throw StreamError(QStringLiteral("Block %1 at byte %2: %3").arg(id).arg(headAt).arg(e.message()), headAt);
      }
      // Known blocks that were read, a text of no characters included.
      const bool known = IsPreferenceConfigBlock(id) || id == CBGPSConnection || ownerOf(id) || isTTandDBlock(id);
      // A reader that consumed nothing leaves the bit clear, so the merge does not store that
      // group.
      if (known && (block.pos() > 0 || id == CBAgencyTitle)) read |= 1u << id;
    }
    // Continues at the block's declared end, however much its reader consumed; this also steps
    // over unknown and unwanted blocks.
    in.seek(start + length);
  }
  return read;
}

// ---------------------------------------------------------------- group set

uint32_t LoadConfigGroupSet() {
  // The default stands when the value is absent or shorter than four bytes; of a longer one the
  // first four count.
  uint32_t groups = DefaultConfigGroupSet;
  if (const auto value = SettingsStore::readBinary(GroupSetValue); value && value->size() >= 4)
    std::memcpy(&groups, value->constData(), 4);
  return groups;
}

void StoreConfigGroupSet(uint32_t groups) {
  SettingsStore::writeBinary(GroupSetValue, QByteArray(reinterpret_cast<const char*>(&groups), 4));
}

namespace {

// The chooser over the remembered set; on OK the set keeps its bits that
// have no item and takes the items checked and enabled.
bool chooseGroups(ConfigChooserState& state) {
  const uint32_t remembered = LoadConfigGroupSet();
  state.Groups = remembered;
  if (!configFileHost().runChooser(state)) return false;
  // If 0x14 is checked but only 0x04 is available, 0x04 is kept along with the remembered bits
  // that have no item. Cancelling returns earlier and leaves the stored set alone.
  state.Groups = (remembered & ~allItemBits()) | (state.Groups & state.Available & allItemBits());
  StoreConfigGroupSet(state.Groups);
  return true;
}

uint32_t availableItems(uint32_t present) {
  uint32_t bits = 0;
  for (int item = 0; item < ConfigChooserItemCount; ++item) {
    if (!ConfigChooserItemAvailable(item)) continue;
    if (present & ConfigChooserItemTestBit(item)) bits |= ConfigChooserItemBits(item);
  }
  return bits;
}

}  // namespace

void SaveConfigurationFile() {
  const QString fileName = configFileHost().chooseSaveFile();
  if (fileName.isEmpty()) return;
  ConfigChooserState state;
  // With every bit present, only items whose owner is not installed drop out.
  state.Available = availableItems(0xFFFFFFFFu);
  if (!chooseGroups(state)) return;
  QByteArray bytes(ConfigFileSignature, ConfigFileSignatureSize);
  ByteWriter out(bytes);
  WriteConfigurationBlocks(out, state.Groups);
  // QSaveFile writes to a temporary file and replaces the target at commit, so a failed write
  // leaves an existing file as it was.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    showFileError(QStringLiteral("The file\r\t\"%1\"\rcannot be written: %2").arg(fileName, file.errorString()));
}

void MergeConfigurationFile(const QString& name) {
  const QString fileName = name.isEmpty() ? configFileHost().chooseMergeFile() : name;
  if (fileName.isEmpty()) return;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    showFileError(QStringLiteral("The file\r\t\"%1\"\rcannot be opened: %2").arg(fileName, file.errorString()));
    return;
  }
  const QByteArray bytes = file.readAll();
  file.close();
  if (!bytes.startsWith(QByteArray(ConfigFileSignature, ConfigFileSignatureSize))) {
    showFileError(QStringLiteral("File has an unrecognized format:\r\t\"%1\"").arg(fileName));
    return;
  }
  // The scan has a reader of its own; the real reading below starts again behind the signature.
  ByteReader scan(bytes);
  scan.skip(ConfigFileSignatureSize);
  ConfigChooserState state;
  state.Merging = true;
  state.Available = availableItems(ScanConfigurationBlocks(scan));
  if (!chooseGroups(state)) return;

  // Taken after the chooser's OK and before the first block is applied.
  const SettingsSnapshot before;
  uint32_t read = 0;
  try {
    ByteReader in(bytes);
    in.skip(ConfigFileSignatureSize);
    // The mask is needed because Groups still carries remembered bits without an item, which must
    // not select blocks nobody was offered.
    read = ReadConfigurationBlocks(in, state.ReplaceColumns, state.Groups & state.Available);
  } catch (const StreamError& e) {
    before.Restore();
    showFileError(QStringLiteral("The configuration file\r\t\"%1\"\ris damaged and was not merged: %2\rNo setting was "
                                 "changed.")
                      .arg(fileName, e.message()));
    return;
  }
  bool preferences = false, ttandd = false;
  // Several blocks share one storing function, so their bits are gathered first and each function
  // runs at most once.
  for (int id = 0; id < 32; ++id) {
    if (!(read & (1u << id))) continue;
    preferences = preferences || IsPreferenceConfigBlock(id);
    ttandd = ttandd || isTTandDBlock(id);
  }
  if (preferences) SavePreferences();
  if (ttandd) StoreTTandDSettings();
  if (read & (1u << CBGPSConnection)) StoreGPSConnectionSettings();
  if ((read & (1u << CBMovieCompressor)) && movieOwner) movieOwner->Store();
  if ((read & (1u << CBUserColumns)) && userColumnsOwner) userColumnsOwner->Store();
}

}  // namespace wl
