#pragma once
// The GPS settings shared by both programs: receiver type, serial port,
// sounds, interruption tolerance, auto-save while recording and the look of
// the live position marks on diagrams. Stored whole as "GPSConnection".
#include "model/sectionhead.h"

#include <cstdint>

namespace wl {

enum TGPSReceiverType : uint8_t { RTNMEAStandard = 0, RTEarthmate = 1, RTGarmin = 2 };

// Bits of TGPSConnectionRecord::Sounds.
enum TGPSSound : uint8_t {
  GsndTracking = 1 << 0,          // tracking starts or stops
  GsndTripLogPoint = 1 << 1,      // a trip-log point is recorded
  GsndCoordinate = 1 << 2,        // an intersection coordinate is recorded
  GsndCrossing = 1 << 3,          // an intersection centre is crossed
  GsndEveryCrossing = 1 << 4,     // at every possible crossing, not once per intersection
};

#pragma pack(push, 1)
struct TGPSConnectionRecord {
  uint8_t ReceiverType;        // TGPSReceiverType
  uint8_t Unused1;
  uint16_t ComPort;            // 1-based
  int32_t Baud;
  uint16_t DataBits;
  uint16_t StopBits;
  uint8_t Parity;              // None, Odd, Even, Mark, Space
  uint8_t EnableDTROnOpen;
  uint8_t HWFlowOptions;       // THWFlowOption bits
  uint8_t SWFlow;              // None, Receive, Transmit, Both
  uint8_t Reserved16[4];
  uint8_t BandArrivalSounds;   // sound when arriving near a red-to-green transition
  uint8_t Pad21[3];
  float BandArrivalTolerance;  // seconds
  uint8_t MarkTimeLine;        // horizontal line at the current time
  uint8_t MarkPositionLine;    // vertical line at the current position
  uint8_t Pad30[2];
  int32_t ToleratedInterruption;  // seconds
  uint8_t Sounds;              // TGPSSound bits
  uint8_t AutoSave;            // save the diagram file while recording
  uint8_t ConfirmDistances;    // when moving to the next or previous intersection
  uint8_t Pad39;
  int32_t AutoSavePoints;      // auto-save after this many recorded points
  uint8_t ShowCycleTime;       // next to the cycle timer line
  uint8_t PositionMark;        // 0 circle with speed slope bar, 1 vehicle icon
  uint8_t Pad46[2];
  int32_t MarkLineWidth;       // pixels
  int32_t MarkColor;           // TColor
  uint8_t MarkPenStyle;        // solid, dash, dot, dash-dot, dash-dot-dot
  uint8_t Pad57[3];
};
#pragma pack(pop)
static_assert(sizeof(TGPSConnectionRecord) == 60);

enum class TGPSProgram { Wendrel, Plotwick };

// Zero-filled record with the defaults of the given program.
TGPSConnectionRecord DefaultGPSConnectionRecord(TGPSProgram program = TGPSProgram::Wendrel);

// Port defaults of a receiver type (baud, flow control, DTR); the other
// fields keep their values.
void ApplyReceiverTypeDefaults(TGPSConnectionRecord& record, TGPSReceiverType type);

// The settings of this program, kept among the application settings.
extern TGPSConnectionRecord& GPSConnectionSettings;

// Defaults, then the stored "GPSConnection" value over them (with the
// previous version's value when this version has none).
void ReadGPSConnectionSettings(TGPSConnectionRecord& record);
// Writes GPSConnectionSettings as "GPSConnection".
void StoreGPSConnectionSettings();

// Configuration-file block 16: GPSConnectionSettings as one record; read
// over it from the smaller of the stored and the known size, the reader left
// at the block's end.
constexpr uint8_t CBGPSConnection = 16;
void WriteGPSConnectionBlock(ByteWriter& out);
void ReadGPSConnectionBlock(ByteReader& in, const DgmSectionHeader& head);

}  // namespace wl
