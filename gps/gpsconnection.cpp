/*
 * Holds the GPS settings as one packed record and moves it whole between the defaults, the
 * settings store and a configuration block. Both reads start from a filled record and lay the
 * stored one over it, so fields a shorter record lacks still have a value.
 */
#include "gps/gpsconnection.h"

#include "model/preferences.h"
#include "platform/settings.h"

#include <cstring>

namespace wl {

namespace {
const char* const ValueName = "GPSConnection";

// The receiver settings among the application settings.
struct GPSConnectionPart {
  TGPSConnectionRecord Record = DefaultGPSConnectionRecord();
};
}  // namespace

TGPSConnectionRecord& GPSConnectionSettings = AppSettings().Part<GPSConnectionPart>().Record;

TGPSConnectionRecord DefaultGPSConnectionRecord(TGPSProgram program) {
  TGPSConnectionRecord r;
  // Clears the unused and padding bytes as well, since the record is later written out whole.
  std::memset(&r, 0, sizeof r);
  r.ReceiverType = RTNMEAStandard;
  r.ComPort = 1;
  r.Baud = 4800;
  r.DataBits = 8;
  r.StopBits = 1;
  r.HWFlowOptions = 10;  // use RTS, require CTS
  r.BandArrivalTolerance = 3.0f;
  r.ToleratedInterruption = 7;
  r.AutoSave = 1;
  r.AutoSavePoints = 15;
  r.ShowCycleTime = 1;
  if (program == TGPSProgram::Wendrel) {
    r.Sounds = GsndTracking | GsndTripLogPoint | GsndCoordinate | GsndCrossing;
    r.MarkLineWidth = 1;
    r.MarkColor = 0x008000;
  } else {
    r.Sounds = GsndTracking | GsndTripLogPoint | GsndCoordinate;
  }
  return r;
}

void ApplyReceiverTypeDefaults(TGPSConnectionRecord& record, TGPSReceiverType type) {
  record.ReceiverType = type;
  record.SWFlow = 0;
  // A type outside these three is still stored and SWFlow cleared, but baud, hardware flow and DTR
  // keep their values.
  switch (type) {
    case RTNMEAStandard:
      record.Baud = 4800;
      record.HWFlowOptions = 10;
      record.EnableDTROnOpen = 0;
      break;
    case RTEarthmate:
      record.Baud = 9600;
      record.HWFlowOptions = 0;
      record.EnableDTROnOpen = 1;
      break;
    case RTGarmin:
      record.Baud = 9600;
      record.HWFlowOptions = 2;
      record.EnableDTROnOpen = 1;
      break;
  }
}

void ReadGPSConnectionSettings(TGPSConnectionRecord& record) {
  record = DefaultGPSConnectionRecord();
  SettingsStore::readRecord(QString::fromLatin1(ValueName), record, SettingsFallback::AllowPrevious);
}

void StoreGPSConnectionSettings() {
  SettingsStore::writeRecord(QString::fromLatin1(ValueName), GPSConnectionSettings);
}

void WriteGPSConnectionBlock(ByteWriter& out) {
  WriteSectionHead(out, ConfigBlockKind, CBGPSConnection, 1, uint32_t(sizeof(TGPSConnectionRecord)));
  out.write(GPSConnectionSettings);
}

void ReadGPSConnectionBlock(ByteReader& in, const DgmSectionHeader& head) {
  if (head.Count == 0) return;
  // Starts from the current settings, not the defaults, so fields beyond head.Size bytes stay as
  // they are.
  TGPSConnectionRecord read = GPSConnectionSettings;
  in.readRecord(read, head.Size);
  // Only the first record is used; with Count 3 and Size 60 this passes over 2 * 60 = 120 bytes.
  in.skip(qint64(head.Count - 1) * qint64(head.Size));
  GPSConnectionSettings = read;
}

}  // namespace wl
