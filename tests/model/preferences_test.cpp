/*
 * Checks how the application's settings records are loaded, saved, repaired and reset. Tests
 * either change the global records and save them, or plant raw bytes in one version's store, then
 * call LoadPreferences and look at the globals it filled. Both the records and the stores outlive
 * a single call, so the fixture resets the records around each test and holds a settings root of
 * its own. Stored records must sit beside a UnitsOfMeasure value, because that value decides which
 * version's key is read; tests about other records therefore plant a default one first.
 */
#include "model/preferences.h"
#include "platform/settings.h"
#include "support/testsupport.h"

#include <QSettings>
#include <cstring>
#include <gtest/gtest.h>

using namespace wl;

namespace {

// Copies the object's memory as it stands, so reserved bytes take part in comparisons too. The
// result is a deep copy and keeps its contents when the record is later reset.
template <typename T>
QByteArray bytesOf(const T& record) {
  return QByteArray(reinterpret_cast<const char*>(&record), qsizetype(sizeof(T)));
}

// Writes a binary value straight into one version's store.
void storeRaw(const QString& version, const QString& name, const QByteArray& value) {
  // The store is written through QSettings directly, bypassing SavePreferences, so a test can
  // plant old layouts, odd lengths or another version's values. sync() puts the value in the file
  // before the test goes on to load it.
  QSettings s(SettingsStore::fileName(version), QSettings::IniFormat);
  s.setValue(name, value);
  s.sync();
}

// Saving goes to the first key. The second is only a source to fall back on when the first has no
// units value.
const QString kCurrent = QStringLiteral("Version 8.0");
const QString kPrevious = QStringLiteral("Version 7.0");

// The root member is built before SetUp and destroyed after TearDown, so both resets run while it
// exists. The records are global, and without the resets one test's changes would reach the next.
class Preferences : public ::testing::Test {
protected:
  void SetUp() override { ResetApplicationSettings(); }
  void TearDown() override { ResetApplicationSettings(); }
  test::TempSettingsRoot root;
};

}  // namespace

TEST_F(Preferences, AFreshUserKeepsTheFactoryDefaults) {
  LoadPreferences();
  EXPECT_EQ(UnitPrefs.DistanceUnit, 0);  // feet
  EXPECT_EQ(UnitPrefs.SpeedUnit, 2);     // miles/hour
  EXPECT_EQ(UnitPrefs.SplitUnit, 1);     // seconds
  EXPECT_EQ(UnitPrefs.OffsetUnit, 1);
  EXPECT_EQ(DefaultPrefs.BandAction, 3);  // Taper
  EXPECT_FLOAT_EQ(DefaultPrefs.MaxDispersionTime, 999.9f);
  EXPECT_EQ(LayoutPrefs.BandFlags, 0x007B);
  EXPECT_EQ(LayoutPrefs.MinorMarkSeconds, -2);
  EXPECT_EQ(DiagramColors[DCYellowTime], 0x00FFFFu);
  EXPECT_EQ(DiagramColors[DCTripNeither], 8388736u);
  EXPECT_EQ(DesktopPrefs.BalloonPause, 1000);
  EXPECT_EQ(TripLogPlotFontPrefs[0].Color, 0xFF0000u);
  EXPECT_EQ(TripLogPlotFontPrefs[0].Name.toQString(), QStringLiteral("Arial"));
  // Loading must not write. A units value left in the current key would make that key win on the
  // next load and cut off the previous version's settings.
  EXPECT_FALSE(SettingsStore::contains(QStringLiteral("UnitsOfMeasure")));
}

TEST_F(Preferences, SaveWritesEachRecordAtItsSizeAndLoadsBackByteForByte) {
  UnitPrefs.DistanceUnit = 3;
  UnitPrefs.SplitDecimals = 2;
  DefaultPrefs.Yellow = 4.5f;
  DefaultPrefs.Folder.assign(QStringLiteral("C:\\Signals"));
  DefaultPrefs.Reserved293[1] = 0x5A;  // reserved bytes are kept as held
  LayoutPrefs.MinorMarkSeconds = -5;
  LayoutPrefs.DriveRule = 1;
  DiagramColors[DCBackground] = 0x123456;
  DesktopPrefs.WarningsOff = 0x1001;
  TripLogPlotFontPrefs[6] = MakePlotFont("Tahoma", 10, 0x00FF00, FsBold);
  // The snapshots have to be taken before the reset below, which overwrites these same globals.
  const QByteArray units = bytesOf(UnitPrefs), defaults = bytesOf(DefaultPrefs), layout = bytesOf(LayoutPrefs),
                   colors = bytesOf(DiagramColors), desktop = bytesOf(DesktopPrefs),
                   fonts = bytesOf(TripLogPlotFontPrefs);
  SavePreferences();

  // These are the byte counts of the stored form, so a changed field or padding shows up here.
  // Colors, for instance, is 30 entries of 4 bytes, 120 in all.
  const struct {
    const char* name;
    int size;
  } sizes[] = {{"UnitsOfMeasure", 8}, {"Defaults", 296},  {"Layout", 92},
               {"TripLogPlotFonts", 287}, {"Colors", 120}, {"Desktop", 36}};
  for (const auto& s : sizes)
    EXPECT_EQ(SettingsStore::readBinary(QString::fromLatin1(s.name))->size(), s.size) << s.name;
  EXPECT_FALSE(QFile::exists(SettingsStore::fileName(kPrevious)));  // never written there

  // Back to defaults first, so that matching bytes can only have come from the store.
  ResetApplicationSettings();
  LoadPreferences();
  EXPECT_EQ(bytesOf(UnitPrefs), units);
  EXPECT_EQ(bytesOf(DefaultPrefs), defaults);
  EXPECT_EQ(bytesOf(LayoutPrefs), layout);
  EXPECT_EQ(bytesOf(DiagramColors), colors);
  EXPECT_EQ(bytesOf(DesktopPrefs), desktop);
  EXPECT_EQ(bytesOf(TripLogPlotFontPrefs), fonts);
  EXPECT_EQ(-LayoutPrefs.MinorMarkSeconds, 5);  // hidden, 5 seconds once shown
}

TEST_F(Preferences, OnlyThePreviousVersionsKeyIsReadUntilTheFirstSave) {
  UnitsOfMeasureRecord oldUnits;
  oldUnits.DistanceUnit = 4;
  DefaultParmRecord oldDefaults;
  oldDefaults.AllRed = 1.5f;
  storeRaw(kPrevious, QStringLiteral("UnitsOfMeasure"), bytesOf(oldUnits));
  storeRaw(kPrevious, QStringLiteral("Defaults"), bytesOf(oldDefaults));
  LoadPreferences();
  EXPECT_EQ(UnitPrefs.DistanceUnit, 4);
  EXPECT_FLOAT_EQ(DefaultPrefs.AllRed, 1.5f);

  // From here the two keys disagree, 1 in the current and 4 in the previous, so the last load
  // shows which one was read.
  UnitPrefs.DistanceUnit = 1;
  SavePreferences();
  storeRaw(kPrevious, QStringLiteral("UnitsOfMeasure"), bytesOf(oldUnits));  // the old key stays as it was
  ResetApplicationSettings();
  LoadPreferences();
  EXPECT_EQ(UnitPrefs.DistanceUnit, 1);
}

// Colours are planted only in the previous key and units in both. Since the current key holds
// units, it is used for the colours as well, and their absence there gives the default instead of
// the older value.
TEST_F(Preferences, TheUnitsValueDecidesTheKeyForAllSixValues) {
  DiagramColorArray oldColors = DefaultDiagramColors();
  oldColors[DCBackground] = 0x010203;
  storeRaw(kPrevious, QStringLiteral("Colors"), bytesOf(oldColors));
  storeRaw(kPrevious, QStringLiteral("UnitsOfMeasure"), bytesOf(UnitsOfMeasureRecord()));
  UnitsOfMeasureRecord units;
  units.SpeedUnit = 4;
  storeRaw(kCurrent, QStringLiteral("UnitsOfMeasure"), bytesOf(units));
  LoadPreferences();
  EXPECT_EQ(UnitPrefs.SpeedUnit, 4);
  EXPECT_EQ(DiagramColors[DCBackground], 0xFFFFFFu);  // not taken from the older key

  // The key lookup itself.
  EXPECT_EQ(OpenSettingsKeyForValue(QString(), QStringLiteral("UnitsOfMeasure")), kCurrent);
  // Neither key holds Layout. The current key is passed over for lacking the value, while the
  // previous one is returned merely because it exists.
  EXPECT_EQ(OpenSettingsKeyForValue(QString(), QStringLiteral("Layout")), kPrevious);
}

// A current key without the requested value counts as not found, and here there is no previous key
// to fall back on.
TEST_F(Preferences, NoKeyAtAllFindsNothing) {
  EXPECT_FALSE(OpenSettingsKeyForValue(QString(), QStringLiteral("UnitsOfMeasure")).has_value());
  storeRaw(kCurrent, QStringLiteral("Other"), QByteArray("x"));
  EXPECT_FALSE(OpenSettingsKeyForValue(QString(), QStringLiteral("UnitsOfMeasure")).has_value());
}

// Old entries 8 and 9 each split into a forward and a reverse colour, which pushes the later ones
// up by two: new 12 takes old 10, and new 29 takes old 27.
TEST_F(Preferences, TwentyEightStoredColoursWidenToThirty) {
  uint32_t old[28];
  // Every entry differs, so a colour landing in the wrong slot is noticed.
  for (int i = 0; i < 28; ++i) old[i] = 0x1000u + uint32_t(i);
  storeRaw(kCurrent, QStringLiteral("UnitsOfMeasure"), bytesOf(UnitsOfMeasureRecord()));
  storeRaw(kCurrent, QStringLiteral("Colors"), QByteArray(reinterpret_cast<const char*>(old), 112));
  LoadPreferences();
  for (int i = 0; i <= 8; ++i) EXPECT_EQ(DiagramColors[size_t(i)], old[i]) << i;
  EXPECT_EQ(DiagramColors[DCForwardBandFill], old[8]);
  EXPECT_EQ(DiagramColors[DCReverseBandFill], old[8]);
  EXPECT_EQ(DiagramColors[DCForwardSideBandFill], old[9]);
  EXPECT_EQ(DiagramColors[DCReverseSideBandFill], old[9]);
  for (int i = 12; i < DiagramColorCount; ++i) EXPECT_EQ(DiagramColors[size_t(i)], old[i - 2]) << i;
}

TEST_F(Preferences, OldLayoutSwitchesFoldIntoTheFlagFields) {
  LayoutOptionsRecord l;
  // The flag fields start at zero so that the bits found after loading come from the repair and
  // not from the record's defaults.
  l.BandFlags = 0;
  l.SplitFlags = 0;
  l.TripPlotFlags = 0;
  l.GradientColorCount = 0;
  l.OldBandFill = 1;
  l.OldSplitSwitches[0] = 1;  // offset 23: side-street splits
  l.OldSwitches[0] = 1;       // offset 37: run number
  // Any non-zero value counts as on, not just 1.
  l.OldSwitches[2] = 7;       // offset 39: band widths
  l.OldSwitches[5] = 1;       // offset 42: splits in one cycle
  storeRaw(kCurrent, QStringLiteral("UnitsOfMeasure"), bytesOf(UnitsOfMeasureRecord()));
  storeRaw(kCurrent, QStringLiteral("Layout"), bytesOf(l));
  LoadPreferences();
  // BFAccelerationCurve, and below it the trip flags other than TPRunNumber, match no switch set
  // above; converting an old record turns them on as well. The old switches end up cleared, so a
  // second repair has nothing left to fold in.
  EXPECT_EQ(LayoutPrefs.BandFlags, BFFillBands | BFWidths | BFAccelerationCurve);
  EXPECT_EQ(LayoutPrefs.SplitFlags, SPSideStreet | SPOneCycle);
  EXPECT_EQ(LayoutPrefs.TripPlotFlags,
            TPRunNumber | TPTitleStart | TPLegendRuns | TPLegendDate | TPLegendStart | TPTitleToday);
  EXPECT_EQ(LayoutPrefs.OldBandFill, 0);
  for (uint8_t b : LayoutPrefs.OldSwitches) EXPECT_EQ(b, 0);
  for (uint8_t b : LayoutPrefs.OldSplitSwitches) EXPECT_EQ(b, 0);
  EXPECT_EQ(LayoutPrefs.GradientColorCount, 8);

  // Without old switches nothing is added.
  LayoutOptionsRecord current;
  current.BandFlags = BFSpeeds;
  RepairLayoutOptions(current);
  EXPECT_EQ(current.BandFlags, BFSpeeds);
  EXPECT_EQ(current.TripPlotFlags, 0xFF);
}

TEST_F(Preferences, OldWarningSwitchesAndShortBalloonPausesAreRepaired) {
  // Switch i becomes bit i of the warning set: switches 0, 2 and 10 give 1 + 4 + 1024. One switch
  // above 1 rejects the whole array, even the valid switch 0 beside it, while 0xFF passes the
  // check but sets no bit. Pauses up to 20 become 1000, and 21 is kept.
  struct Case {
    uint16_t warnings;
    uint8_t switches[11];
    uint16_t pause;
    uint16_t wantWarnings;
    uint16_t wantPause;
  } cases[] = {
      {0, {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}, 0, 0b10000000101, 1000},
      {0, {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 20, 0, 1000},   // a switch above 1: not the old layout
      {0, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF}, 21, 1, 21},  // 0xFF is -1 as a signed byte
      {4, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 500, 4, 500},   // warning set already in use
  };
  for (const Case& c : cases) {
    DesktopOptionsRecord d;
    d.WarningsOff = c.warnings;
    std::memcpy(d.OldWarningSwitches, c.switches, 11);
    d.BalloonPause = c.pause;
    // Clears what the previous case loaded, so its result can't pass for this one's.
    ResetApplicationSettings();
    storeRaw(kCurrent, QStringLiteral("UnitsOfMeasure"), bytesOf(UnitsOfMeasureRecord()));
    storeRaw(kCurrent, QStringLiteral("Desktop"), bytesOf(d));
    LoadPreferences();
    EXPECT_EQ(DesktopPrefs.WarningsOff, c.wantWarnings);
    EXPECT_EQ(DesktopPrefs.BalloonPause, c.wantPause);
  }
}

TEST_F(Preferences, AShorterStoredValueFillsOnlyItsFirstBytes) {
  // Three bytes reach the first three one-byte fields. SpeedUnit lies beyond them, so the load
  // must copy over a record already holding defaults. The explicit length keeps the literal's
  // terminating zero out of the value.
  storeRaw(kCurrent, QStringLiteral("UnitsOfMeasure"), QByteArray("\x03\x03\x01", 3));
  LoadPreferences();
  EXPECT_EQ(UnitPrefs.DistanceUnit, 3);
  EXPECT_EQ(UnitPrefs.VehicleLengthUnit, 3);
  EXPECT_EQ(UnitPrefs.SizeUnit, 1);
  EXPECT_EQ(UnitPrefs.SpeedUnit, 2);  // default kept
}

namespace {
// What a subsystem above the model would keep among the settings.
struct RunMemoryPart {
  // Not zero, so a reset that merely cleared the part would fail the test.
  int Page = 3;
  QString Folder;
};
}  // namespace

TEST_F(Preferences, OneResetPutsEveryRecordAndPartBackWhereTheNamesPoint) {
  // Addresses are taken before the reset because it must assign in place: a reference or pointer
  // held from earlier has to see the defaults, not a replaced object.
  UnitsOfMeasureRecord* const units = &UnitPrefs;
  RunMemoryPart& part = AppSettings().Part<RunMemoryPart>();
  EXPECT_EQ(part.Page, 3);
  EXPECT_EQ(&AppSettings().Part<RunMemoryPart>(), &part) << "one part per type";
  UnitPrefs.OffsetUnit = 0;
  LayoutPrefs.SecondsPerMark = 5;
  DiagramColors[DCBackground] = 0x123456;
  TripLogPlotFontPrefs[0].Color = 1;
  part.Page = 7;
  part.Folder = QStringLiteral("/tmp");
  ResetApplicationSettings();
  EXPECT_EQ(&UnitPrefs, units);
  EXPECT_EQ(&AppSettings().UnitPrefs, units);
  EXPECT_EQ(&AppSettings().Part<RunMemoryPart>(), &part);
  EXPECT_EQ(UnitPrefs.OffsetUnit, 1);
  EXPECT_EQ(LayoutPrefs.SecondsPerMark, 10);
  EXPECT_EQ(DiagramColors, DefaultDiagramColors());
  EXPECT_EQ(bytesOf(TripLogPlotFontPrefs), bytesOf(DefaultPlotFonts()));
  EXPECT_EQ(part.Page, 3);
  EXPECT_TRUE(part.Folder.isEmpty());
}
