/*
 * Checks the receiver settings record that is stored as raw bytes under the name GPSConnection.
 * The tests pin its field offsets, its defaults, the changes a receiver type makes, and the
 * application reset. GPSConnectionSettings and ReceiverDownloadMode are globals, so what a test
 * leaves in them is visible to later ones.
 */
#include "gps/gpsconnection.h"
#include "gps/gpsreceiver.h"
#include "model/preferences.h"
#include "platform/settings.h"
#include "support/testsupport.h"

#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>

using namespace wl;
using namespace wl::test;

// Records are saved as plain memory, so a moved field would make values already stored read back
// wrongly.
TEST(GPSConnection, FieldsSitWhereTheStoredValueHasThem) {
  EXPECT_EQ(offsetof(TGPSConnectionRecord, Baud), 4u);
  EXPECT_EQ(offsetof(TGPSConnectionRecord, HWFlowOptions), 14u);
  EXPECT_EQ(offsetof(TGPSConnectionRecord, BandArrivalTolerance), 24u);
  EXPECT_EQ(offsetof(TGPSConnectionRecord, ToleratedInterruption), 32u);
  EXPECT_EQ(offsetof(TGPSConnectionRecord, AutoSavePoints), 40u);
  EXPECT_EQ(offsetof(TGPSConnectionRecord, MarkLineWidth), 48u);
  EXPECT_EQ(offsetof(TGPSConnectionRecord, MarkPenStyle), 56u);
}

TEST(GPSConnection, AMissingValueGivesTheDefaults) {
  TempSettingsRoot root;
  TGPSConnectionRecord r;
  // Filling the record with junk first means the comparison below also catches a padding byte that
  // reading leaves untouched.
  std::memset(&r, 0xAB, sizeof r);
  ReadGPSConnectionSettings(r);
  const TGPSConnectionRecord d = DefaultGPSConnectionRecord();
  EXPECT_EQ(std::memcmp(&r, &d, sizeof r), 0);
  EXPECT_EQ(r.ComPort, 1);
  EXPECT_EQ(r.Baud, 4800);
  EXPECT_EQ(r.HWFlowOptions, 10);
  EXPECT_FLOAT_EQ(r.BandArrivalTolerance, 3.0f);
  EXPECT_EQ(r.ToleratedInterruption, 7);
  EXPECT_EQ(r.Sounds, 15);
  EXPECT_EQ(r.AutoSave, 1);
  EXPECT_EQ(r.AutoSavePoints, 15);
  EXPECT_EQ(r.ShowCycleTime, 1);
  EXPECT_EQ(r.MarkLineWidth, 1);
  EXPECT_EQ(r.MarkColor, 0x008000);
  const TGPSConnectionRecord p = DefaultGPSConnectionRecord(TGPSProgram::Plotwick);
  EXPECT_EQ(p.Sounds, 7);
  EXPECT_EQ(p.MarkLineWidth, 0);
  EXPECT_EQ(p.MarkColor, 0);
}

TEST(GPSConnection, StoredByteForByteAndSharedBetweenThePrograms) {
  TempSettingsRoot root;
  GPSConnectionSettings = DefaultGPSConnectionRecord();
  GPSConnectionSettings.MarkColor = 0x0000FF;
  GPSConnectionSettings.AutoSavePoints = 40;
  // The mark in a padding byte must survive storing, reading and the rewrite through the second
  // record.
  GPSConnectionSettings.Pad57[1] = 0x5A;  // gaps are carried along
  StoreGPSConnectionSettings();
  const auto stored = SettingsStore::readBinary(QStringLiteral("GPSConnection"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), 60);
  // The collector changes only the fields it shows.
  TGPSConnectionRecord collector;
  // Reading the whole record before changing it is what preserves the colour and the autosave
  // count set above.
  ReadGPSConnectionSettings(collector);
  ApplyReceiverTypeDefaults(collector, RTGarmin);
  collector.ComPort = 4;
  SettingsStore::writeRecord(QStringLiteral("GPSConnection"), collector);
  TGPSConnectionRecord r;
  ReadGPSConnectionSettings(r);
  EXPECT_EQ(r.ReceiverType, RTGarmin);
  EXPECT_EQ(r.Baud, 9600);
  EXPECT_EQ(r.HWFlowOptions, 2);
  EXPECT_EQ(r.EnableDTROnOpen, 1);
  EXPECT_EQ(r.ComPort, 4);
  EXPECT_EQ(r.MarkColor, 0x0000FF);
  EXPECT_EQ(r.AutoSavePoints, 40);
  EXPECT_EQ(r.Pad57[1], 0x5A);
  // Puts the shared global back to its defaults for the tests that follow.
  GPSConnectionSettings = DefaultGPSConnectionRecord();
}

TEST(GPSConnection, ReceiverTypeDefaults) {
  struct Case {
    TGPSReceiverType type;
    int baud, hw;
    bool dtr;
  };
  for (const Case& c : {Case{RTNMEAStandard, 4800, 10, false}, Case{RTEarthmate, 9600, 0, true},
                        Case{RTGarmin, 9600, 2, true}}) {
    TGPSConnectionRecord r = DefaultGPSConnectionRecord();
    // Both values differ from what is expected of a fresh choice: the flow control must be reset
    // to 0, while the port must stay at 5.
    r.SWFlow = 3;
    r.ComPort = 5;
    ApplyReceiverTypeDefaults(r, c.type);
    EXPECT_EQ(r.ReceiverType, c.type);
    EXPECT_EQ(r.Baud, c.baud);
    EXPECT_EQ(r.HWFlowOptions, c.hw);
    EXPECT_EQ(r.EnableDTROnOpen != 0, c.dtr);
    EXPECT_EQ(r.SWFlow, 0);
    EXPECT_EQ(r.ComPort, 5);
  }
}

TEST(GPSConnection, TheApplicationResetRestoresTheReceiverSettingsAndDownloadMode) {
  // The settings and the download mode are changed first, so the reset has something to undo.
  GPSConnectionSettings.ComPort = 5;
  GPSConnectionSettings.MarkColor = 0x0000FF;
  ReceiverDownloadMode = 2;
  ResetApplicationSettings();
  const TGPSConnectionRecord d = DefaultGPSConnectionRecord();
  EXPECT_EQ(std::memcmp(&GPSConnectionSettings, &d, sizeof d), 0);
  EXPECT_EQ(ReceiverDownloadMode, 0);
  EXPECT_FALSE(IsReceiverDownloading());
}
