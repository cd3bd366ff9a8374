#pragma once
// The settings of the trip-log analysis and of the travel-time-and-delay
// report: thresholds, filter parameters, report choices and the selection of
// the 51 standard report columns, with the agency title and the KML speed
// classes; the column definitions; how the settings store keeps them and how
// older layouts are brought up to date; and the configuration-file blocks
// that carry them (blocks 10, 11, 14, 24 and 25).
#include "files/dgmsections.h"
#include "platform/bytestream.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

namespace wl {

class TReportExpressionCollection;

constexpr int TTandDColumnCount = 51;   // standard report columns 0-50
constexpr int TTandDQuantityCount = 48; // columns 3-50: quantities q = column - 3

#pragma pack(push, 1)
struct TTandDOptionsRecord {
  float StopSpeed = 5.0f;           // mph: a stop is counted below it
  float StartSpeed = 15.0f;         // mph: a stop ends above it
  float BelowSpeed1 = 10.0f;
  float BelowSpeed2 = 30.0f;
  float BelowSpeed3 = 0.0f;         // kept, shown by no column
  uint8_t PlotDesignSpeed = 0;
  uint8_t PlotAverageSpeed = 1;
  uint8_t PlotLinkSpeed = 1;
  uint8_t PlotOnlyAverages = 0;
  float FilterSpeedRatio = 3.0f;
  float FilterDistanceTolerance = 35.0f;
  float FilterMaxAccelerationSpeeds = 15.0f;
  float FilterMaxAccelerationPositions = 20.0f;
  uint8_t FilterReference = 1;
  uint8_t Reserved41[3] = {};
  float FilterMaxSpeedDifference = 20.0f;
  uint8_t CaptionDates = 1;
  uint8_t CaptionDays = 1;
  uint8_t CaptionStartTimes = 1;
  uint8_t StatisticRows = 1;        // bit 0 SD, bit 1 SE, bit 2 medians
  uint8_t Reserved52[8] = {};
  uint8_t Version = 6;              // layout version
  uint8_t DifferenceRows = 1;       // bit 0 percent differences, bit 1 empty rows of unrepresented types
  uint8_t PlotType = 0;             // 0 speed vs distance, 1 time vs distance
  uint8_t ColumnCount = 0;          // built-in columns when saved
  uint8_t Columns[TTandDColumnCount] = {1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  uint8_t Reserved115 = 0;
};
static_assert(sizeof(TTandDOptionsRecord) == 116);

// Bits of StatisticRows and DifferenceRows.
enum : uint8_t { TSRowStandardDeviation = 1 << 0, TSRowStandardError = 1 << 1, TSRowMedian = 1 << 2 };
enum : uint8_t { TDPercent = 1 << 0, TDEmptyRows = 1 << 1 };

// One KML speed class: upper limit in percent of the design speed, colour.
struct TKMLSpeedColor {
  float Limit = 0.0f;
  int32_t Color = 0;        // TColor
  uint8_t Reserved8[8] = {};
};
static_assert(sizeof(TKMLSpeedColor) == 16);
#pragma pack(pop)

// The settings as the program holds them (application settings, not the
// document's).
struct TTandDSettings {
  TTandDOptionsRecord Options;
  QString AgencyTitle;
  std::vector<TKMLSpeedColor> KMLSpeedColors = DefaultKMLSpeedColors();
  uint8_t KMLFlags = 0;     // bit 0: placemarks carry the points' names
  static std::vector<TKMLSpeedColor> DefaultKMLSpeedColors();
};
TTandDSettings& TTandDSettingsOfApplication();
// The record and the column selections (its bytes 64 to 114: one storage).
TTandDOptionsRecord& TTandDOptions();
inline uint8_t* TTandDColumnSelections() { return TTandDOptions().Columns; }

// The user-defined report columns (application settings).
TReportExpressionCollection& UserColumnCollection();

// The 51 column definitions: code, tab, symbol, tab, ": ", description.
QString TTandDColumnDefinition(int column);
// The short caption of standard column i (its symbol).
QString TTandDColumnCaption(int column);
// The unit code of a column (first character of its code) and its decimals
// in a run row (0, 1, or 4 when distances are in miles or kilometres).
QChar TTandDColumnUnitCode(int column);
int TTandDColumnDecimals(int column, int distanceUnit);
// The description with its unit filled in.
QString TTandDColumnDescription(int column);
// The captions of the 51 standard columns (from the fourth only when asked),
// then each user column's symbol and, for a separately accumulated one, "C"
// and the symbol. A name's position is the column number a formula reads.
void ListTTandDColumns(QStringList& list, bool fromFourth, const TReportExpressionCollection& userColumns);

// Quantities with a cumulative companion at q + 1, and those constant per link.
bool TTandDHasCumulative(int q);
bool TTandDConstantPerLink(int q);

// Reads the settings store (the previous version's where this one has no
// value); missing values leave the settings as they are.
void RestoreTTandDSettings();
// Writes the four values; nothing when the store cannot be written.
void StoreTTandDSettings();

// Converts a stored record of an older layout (version byte 5 or less) to the
// current one. `storedSize` is the size the record was stored with (the
// registry passes 101, 107 or 110 for versions 3 to 5, a configuration file
// the block's size).
void UpgradeTTandDOptions(const TTandDOptionsRecord& source, int storedSize, TTandDOptionsRecord& destination);
// The current layout in the arrangement of version 3 (configuration files).
void DowngradeTTandDOptions(const TTandDOptionsRecord& record, TTandDOptionsRecord& destination);
// Applies the registry's reading rules to `bytes` stored bytes read over `r`.
void MigrateStoredTTandDOptions(TTandDOptionsRecord& r, int storedBytes);

// Configuration blocks (8-byte heads of kind 32). Each writer writes its
// block; each reader reads the data of a head already read and leaves the
// reader at the block's end.
enum TTandDConfigBlock : uint8_t {
  CBTTandDOptions = 10,
  CBTTandDColumns = 11,
  CBAgencyTitle = 14,
  CBKMLSpeedColors = 24,
  CBKMLFlags = 25,
};
// The head of a block has the layout of a diagram file's section head: kind
// (32), block id in the subkind, count and record size.
using ConfigBlockHead = DgmSectionHeader;

void WriteTTandDOptionsBlock(ByteWriter& out);
void ReadTTandDOptionsBlock(ByteReader& in, const ConfigBlockHead& head);
void WriteTTandDColumnsBlock(ByteWriter& out);
// A caption missing from the text leaves that selection as it is; a value
// that is no Boolean text throws StreamError naming it.
void ReadTTandDColumnsBlock(ByteReader& in, const ConfigBlockHead& head);
void WriteAgencyTitleBlock(ByteWriter& out);
void ReadAgencyTitleBlock(ByteReader& in, const ConfigBlockHead& head);
// Blocks 24 and 25 together.
void WriteKMLOptionsBlocks(ByteWriter& out);
void ReadKMLSpeedColorsBlock(ByteReader& in, const ConfigBlockHead& head);
void ReadKMLFlagsBlock(ByteReader& in, const ConfigBlockHead& head);
// Reads the blocks of a block stream whose ids are in `wanted` (bit = id)
// with the routines above; the set of blocks read.
uint32_t ReadTTandDConfigBlocks(ByteReader& in, uint32_t wanted);

}  // namespace wl
