#pragma once
// Configuration files ("*.QlardCfg"): chosen groups of the user's settings,
// written as blocks after a ten-byte signature, and merged back on this or
// another installation. The block table names the owner of each block; the
// user-defined report columns (12) and the movie compressor (18) belong to
// subsystems that install themselves as owners.
#include "model/sectionhead.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

namespace wl {

inline constexpr char ConfigFileSignature[] = "QlardCfg01";
inline constexpr int ConfigFileSignatureSize = 10;
// Blocks 2, 4, 6, 10, 11, 12, 14 and 24.
inline constexpr uint32_t DefaultConfigGroupSet = 0x01005C54;
inline constexpr uint8_t CBUserColumns = 12;
inline constexpr uint8_t CBMovieCompressor = 18;

// The owner of a block kept by a subsystem above this one. Snapshot and
// Restore let a merge that fails part way put every setting back.
class ConfigBlockOwner {
public:
  virtual ~ConfigBlockOwner() = default;
  // Head and data of the block.
  virtual void WriteBlock(ByteWriter& out) = 0;
  // The data of a head already read; `in` holds only the block's data.
  virtual void ReadBlock(ByteReader& in, const DgmSectionHeader& head, bool replace) = 0;
  virtual QByteArray Snapshot() const = 0;
  virtual void Restore(const QByteArray& snapshot) = 0;
  // Writes the settings to the settings store.
  virtual void Store() = 0;
};
// nullptr: no owner; the block is then neither offered, written nor read.
void installUserColumnsConfigOwner(ConfigBlockOwner* owner);
void installMovieCompressorConfigOwner(ConfigBlockOwner* owner);

// The thirteen chooser items and the bits each stands for.
inline constexpr int ConfigChooserItemCount = 13;
QString ConfigChooserItemCaption(int item);
uint32_t ConfigChooserItemBits(int item);
// The bit an item is checked or enabled by: its own, for the last item 25.
uint32_t ConfigChooserItemTestBit(int item);
// Items whose owner is not installed cannot be chosen.
bool ConfigChooserItemAvailable(int item);

// Writes the blocks of the set's groups in id order (24 stands for 24 and 25).
void WriteConfigurationBlocks(ByteWriter& out, uint32_t groups);
// Reads the blocks whose ids are wanted into the settings; the set of blocks
// read. A damaged block throws StreamError naming the block; what was read
// before it has then changed (MergeConfigurationFile puts it back).
uint32_t ReadConfigurationBlocks(ByteReader& in, bool replaceUserColumns, uint32_t wanted);
// The ids of the valid heads of a block list (the chooser's choice).
uint32_t ScanConfigurationBlocks(ByteReader& in);

// What the chooser shows and gives back.
struct ConfigChooserState {
  bool Merging = false;
  uint32_t Groups = 0;      // in: checked items' bits; out: the choice
  uint32_t Available = 0;   // bits whose items can be chosen
  bool ReplaceColumns = false;
};

// What the save and merge dialogues ask of the windows.
class ConfigFileHost {
public:
  virtual ~ConfigFileHost() = default;
  // The file dialogs; empty when cancelled.
  virtual QString chooseSaveFile() { return {}; }
  virtual QString chooseMergeFile() { return {}; }
  // TFileConfigForm; false on Cancel.
  virtual bool runChooser(ConfigChooserState& /*state*/) { return false; }
};
void installConfigFileHost(ConfigFileHost* host);
ConfigFileHost& configFileHost();

// The remembered group set ("ConfigFileParamSet"): the default until the
// store has one.
uint32_t LoadConfigGroupSet();
void StoreConfigGroupSet(uint32_t groups);

// The whole save dialogue (the Preferences dialog's "Save...").
void SaveConfigurationFile();
// The whole merge dialogue; with a name (File > Open) without the open
// dialog. A damaged file changes no setting and says why.
void MergeConfigurationFile(const QString& fileName = QString());

}  // namespace wl
