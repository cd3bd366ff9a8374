#pragma once
// The movie settings: the compressor, its quality, whether frames are
// compressed while recording, and the window flags of the recording. One
// 12-byte record, stored byte for byte as the value "VideoCompressorOptions"
// and as block 18 of configuration files.
#include "platform/shortstring.h"
#include "shell/configfiles.h"

#include <QString>
#include <cstdint>

namespace wl {

#pragma pack(push, 1)
struct TMovieSettingsRecord {
  // The compressor's four-character code (length 0: no compression); a
  // damaged length above 5 reads as 5 characters.
  ShortString<5> Compressor;
  int32_t Quality = 10000;
  uint8_t OnTheFly = 1;
  // TMovieWindowFlags: MWFIncludeBorder | MWFMaximize | MWFShowPalette.
  uint8_t WindowFlags = 1;
};
#pragma pack(pop)
static_assert(sizeof(TMovieSettingsRecord) == 12);

// The settings of the application.
extern TMovieSettingsRecord& MovieSettings;

// The stored code as text, at most five characters.
QString MovieCompressorCode(const TMovieSettingsRecord& settings);
void SetMovieCompressorCode(TMovieSettingsRecord& settings, const QString& code);

// Reads at most 12 bytes of "VideoCompressorOptions" of the current store
// over MovieSettings; without the value MovieSettings stays as it is.
void LoadVideoCompressorOptions();
void SaveVideoCompressorOptions();

// Block 18 of configuration files: the record; the owner the composition
// root installs with installMovieCompressorConfigOwner.
ConfigBlockOwner& MovieCompressorConfigBlockOwner();

}  // namespace wl
