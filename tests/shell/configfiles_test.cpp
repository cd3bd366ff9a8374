// Configuration files: every group written and merged back, the chooser's
// choices, the edge cases of the block list, and damaged files that change
// no setting.
#include "gps/gpsconnection.h"
#include "gps/ttanddsettings.h"
#include "model/preferenceblocks.h"
#include "model/preferences.h"
#include "platform/settings.h"
#include "shell/configfiles.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

namespace wl::test {
namespace {

// Every record a merge may change, as bytes.
QByteArray settingsBytes() {
  QByteArray b;
  // Copies the raw bytes of a record, which works for plain records alone. The title and the list
  // of speed colours keep their data elsewhere, so they are added as text and entry by entry.
  auto add = [&b](const auto& r) { b.append(reinterpret_cast<const char*>(&r), qsizetype(sizeof r)); };
  add(UnitPrefs);
  add(DefaultPrefs);
  add(LayoutPrefs);
  add(DiagramColors);
  add(DesktopPrefs);
  add(TripLogPlotFontPrefs);
  const TTandDSettings& s = TTandDSettingsOfApplication();
  add(s.Options);
  b.append(s.AgencyTitle.toUtf8());
  for (const TKMLSpeedColor& c : s.KMLSpeedColors) add(c);
  add(s.KMLFlags);
  add(GPSConnectionSettings);
  return b;
}

// Settings that differ from the factory values in every record.
void changeEverySetting() {
  UnitPrefs.DistanceUnit = 3;
  UnitPrefs.SpeedUnit = 4;
  DefaultPrefs.VehicleLength = 7.5f;
  LayoutPrefs.GradientColorCount = 5;
  DiagramColors[3] = 0x123456;
  DesktopPrefs.BalloonPause = 777;
  TripLogPlotFontPrefs[6].Size = 19;
  TTandDSettings& s = TTandDSettingsOfApplication();
  s.Options.StopSpeed = 3;
  // As every stored record has it: storing notes the built-in column count.
  s.Options.ColumnCount = TTandDColumnCount;
  s.Options.Columns[5] = 0;
  s.AgencyTitle = QStringLiteral("County Traffic Engineering");
  // Resized first, so that entry 1 exists however many entries the factory list has.
  s.KMLSpeedColors.resize(2);
  s.KMLSpeedColors[1].Color = 0xFF;
  s.KMLFlags = 1;
  GPSConnectionSettings.ComPort = 7;
}

// Builds the bytes that come before a block's data. count times size is the length of the data
// that must follow. The arguments start with the id, while WriteSectionHead starts with the kind.
QByteArray head(uint8_t id, uint16_t count, uint32_t size, uint8_t kind = ConfigBlockKind) {
  QByteArray b;
  ByteWriter out(b);
  WriteSectionHead(out, kind, id, count, size);
  return b;
}

// Block 2 with a single record of 8 bytes. The size in the head and the number of bytes copied
// have to agree.
QByteArray unitsBlock(uint8_t distanceUnit) {
  UnitsOfMeasureRecord u;
  u.DistanceUnit = distanceUnit;
  return head(2, 1, 8) + QByteArray(reinterpret_cast<const char*>(&u), 8);
}

// Stands in for the file dialogs and the chooser. A test presets the paths and a chooser function;
// with no function set the chooser behaves as if cancelled.
class FakeHost : public ConfigFileHost {
public:
  QString save, merge;
  std::function<bool(ConfigChooserState&)> chooser;
  QList<ConfigChooserState> shown;
  QString chooseSaveFile() override { return save; }
  QString chooseMergeFile() override { return merge; }
  bool runChooser(ConfigChooserState& state) override {
    // Copied before the chooser function runs, so shown keeps what was offered and not what the
    // function made of it.
    shown.append(state);
    return chooser ? chooser(state) : false;
  }
};

// The user-defined columns' owner, as its subsystem will be: a byte string.
class FakeColumnsOwner : public ConfigBlockOwner {
public:
  QByteArray columns = "abc";
  // The flag passed to the latest ReadBlock, so a test can see that the user's choice to replace
  // arrived here.
  bool replaced = false;
  int stored = 0;
  // Number of bytes ReadBlock takes beyond its block; 1 imitates an owner that reads past its end.
  qint64 readPastBy = 0;
  // Writes one record as long as the string, so "abc" becomes a head with count 1 and size 3
  // followed by three bytes.
  void WriteBlock(ByteWriter& out) override {
    WriteSectionHead(out, ConfigBlockKind, CBUserColumns, 1, uint32_t(columns.size()));
    out.writeByteArray(columns);
  }
  // Replacing drops the present columns first; otherwise the block's bytes are appended, so "xyz"
  // would turn "abc" into "abcxyz".
  void ReadBlock(ByteReader& in, const DgmSectionHeader& h, bool replace) override {
    replaced = replace;
    columns = (replace ? QByteArray() : columns) + in.readByteArray(qint64(h.Size) + readPastBy);
  }
  // Snapshot and Restore are the means to put the columns back when a merge fails after ReadBlock
  // has changed them. Store is counted separately, since a failed merge must not get that far.
  QByteArray Snapshot() const override { return columns; }
  void Restore(const QByteArray& s) override { columns = s; }
  void Store() override { ++stored; }
};

// Installs the fake host for the length of a test, with the settings reset on both sides of it.
class ConfigFiles : public ::testing::Test {
protected:
  TempSettingsRoot root;
  ScriptedPrompts prompts;
  QTemporaryDir dir;
  FakeHost host;
  void SetUp() override {
    ResetApplicationSettings();
    installConfigFileHost(&host);
  }
  void TearDown() override {
    // The host is a member of the fixture and the owners are local to their tests, so both
    // pointers are withdrawn before a later test could reach a destroyed object.
    installConfigFileHost(nullptr);
    installUserColumnsConfigOwner(nullptr);
    ResetApplicationSettings();
  }
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // Merges with every offered group chosen.
  void mergeAll(const QString& path, bool replaceColumns = false) {
    // replaceColumns is captured by value because host.chooser keeps the function after mergeAll
    // has returned.
    host.chooser = [replaceColumns](ConfigChooserState& s) {
      s.Groups = s.Available;
      s.ReplaceColumns = replaceColumns;
      return true;
    };
    MergeConfigurationFile(path);
  }
  // Puts the ten-byte signature in front, so the first block starts at byte 10.
  static QByteArray file(const QByteArray& blocks) { return QByteArray("QlardCfg01") + blocks; }
};

// Saves changed settings, resets them, merges the file and compares all the bytes. A second reset
// followed by loading then shows that the merge also stored them.
TEST_F(ConfigFiles, EveryGroupComesBackByteIdentical) {
  changeEverySetting();
  const QByteArray changed = settingsBytes();
  host.save = dir.filePath(QStringLiteral("all.QlardCfg"));
  host.chooser = [](ConfigChooserState& s) {
    EXPECT_FALSE(s.Merging);
    EXPECT_EQ(s.Groups, DefaultConfigGroupSet);
    // All 32 bits are set, which asks for more than the default set the chooser starts with.
    s.Groups = 0xFFFFFFFFu;
    return true;
  };
  SaveConfigurationFile();
  ASSERT_TRUE(QFile::exists(host.save));
  ResetApplicationSettings();
  // Guards the comparison further down: if the reset had changed nothing, that would pass even for
  // a merge that does nothing.
  ASSERT_NE(settingsBytes(), changed);
  mergeAll(host.save);
  EXPECT_EQ(prompts.texts(), QStringList());
  EXPECT_TRUE(settingsBytes() == changed);
  // And they were stored.
  ResetApplicationSettings();
  // Memory holds factory values at this point, so the 3, the 7 and the title below can come from
  // the stored settings alone.
  LoadPreferences();
  EXPECT_EQ(UnitPrefs.DistanceUnit, 3);
  ReadGPSConnectionSettings(GPSConnectionSettings);
  EXPECT_EQ(GPSConnectionSettings.ComPort, 7);
  RestoreTTandDSettings();
  EXPECT_EQ(TTandDSettingsOfApplication().AgencyTitle, QStringLiteral("County Traffic Engineering"));
}

// Choosing no group still writes a file: the ten bytes of the signature and no block.
TEST_F(ConfigFiles, NothingChosenIsTheSignatureAlone) {
  host.save = dir.filePath(QStringLiteral("none.QlardCfg"));
  host.chooser = [](ConfigChooserState& s) {
    s.Groups = 0;
    return true;
  };
  SaveConfigurationFile();
  QFile f(host.save);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("QlardCfg01"));
}

TEST_F(ConfigFiles, TheChooserOffersWhatTheFileHolds) {
  DiagramColorArray colors = DiagramColors;
  colors[0] = 0x010203;
  const QString path = write(QStringLiteral("two.QlardCfg"),
                             file(unitsBlock(3) + head(6, 1, 120) +
                                  QByteArray(reinterpret_cast<const char*>(colors.data()), 120)));
  mergeAll(path);
  ASSERT_EQ(host.shown.size(), 1);
  EXPECT_TRUE(host.shown[0].Merging);
  // A group's bit is its block id. Blocks 2 and 6 give 4 + 64 = 68, and no other group is offered.
  EXPECT_EQ(host.shown[0].Available, (1u << 2) | (1u << 6));
  EXPECT_EQ(UnitPrefs.DistanceUnit, 3);
  EXPECT_EQ(DiagramColors[0], 0x010203u);
  // The remembered set keeps only what could be chosen and was.
  EXPECT_EQ(LoadConfigGroupSet(), (1u << 2) | (1u << 6));
  // Cancel changes nothing.
  ResetApplicationSettings();
  // Returning false is Cancel. The file still holds distance unit 3, so the 0 below shows that
  // nothing was merged.
  host.chooser = [](ConfigChooserState&) { return false; };
  MergeConfigurationFile(path);
  EXPECT_EQ(UnitPrefs.DistanceUnit, 0);
}

TEST_F(ConfigFiles, EdgeCasesOfTheBlockList) {
  // A layout block of 88 bytes keeps the gradient count, or makes it 8.
  QByteArray layout(88, '\0');
  LayoutPrefs.GradientColorCount = 5;
  const QByteArray in1Bytes = head(4, 1, 88) + layout;
  ByteReader in1(in1Bytes);
  // The result is the set of groups that were read, as bits by block id; block 4 alone gives 16.
  EXPECT_EQ(ReadConfigurationBlocks(in1, false, 0xFFFFFFFFu), 1u << 4);
  EXPECT_EQ(LayoutPrefs.GradientColorCount, 5);
  LayoutPrefs.GradientColorCount = 0;
  const QByteArray in2Bytes = head(4, 1, 88) + layout;
  ByteReader in2(in2Bytes);
  ReadConfigurationBlocks(in2, false, 0xFFFFFFFFu);
  EXPECT_EQ(LayoutPrefs.GradientColorCount, 8);

  // Ids 4 then 2: the list ends at the 2.
  const QByteArray in3Bytes = head(4, 1, 88) + layout + unitsBlock(3);
  ByteReader in3(in3Bytes);
  // Bit 2 is missing from the result and the distance unit keeps its factory value. Ids have to
  // rise from block to block, and a lower one ends the reading without an error.
  EXPECT_EQ(ReadConfigurationBlocks(in3, false, 0xFFFFFFFFu), 1u << 4);
  EXPECT_EQ(UnitPrefs.DistanceUnit, 0);

  // Nine fonts of 45 bytes: seven read from their first 41, then the next block.
  QByteArray fonts;
  // Sizes run from 10 to 18, and four filler bytes follow the 41 of the record. A reader that
  // stepped by 41 instead of 45 would find filler where the second font begins.
  for (int i = 0; i < 9; ++i) {
    PlotFontRecord f{};
    f.Size = 10 + i;
    fonts += QByteArray(reinterpret_cast<const char*>(&f), 41) + QByteArray(4, char(0x7F));
  }
  // Cleared so that the 1 checked below must come from block 25. That block is found only if all 9
  // x 45 = 405 bytes of fonts were passed over.
  TTandDSettingsOfApplication().KMLFlags = 0;
  const QByteArray in4Bytes = head(22, 9, 45) + fonts + head(25, 1, 1) + QByteArray(1, char(1));
  ByteReader in4(in4Bytes);
  EXPECT_EQ(ReadConfigurationBlocks(in4, false, 0xFFFFFFFFu), (1u << 22) | (1u << 25));
  // Entries 0 to 6 bring sizes 10 to 16 into the seven slots; the last two entries, 17 and 18,
  // have no slot.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(TripLogPlotFontPrefs[size_t(i)].Size, 10 + i);
  EXPECT_EQ(TTandDSettingsOfApplication().KMLFlags, 1);

  // No KML entries leave the list as it was.
  const auto entries = TTandDSettingsOfApplication().KMLSpeedColors;
  // Count 0 means no data at all, whatever the size of 16 says.
  const QByteArray in5Bytes = head(24, 0, 16);
  ByteReader in5(in5Bytes);
  ReadConfigurationBlocks(in5, false, 0xFFFFFFFFu);
  EXPECT_EQ(TTandDSettingsOfApplication().KMLSpeedColors.size(), entries.size());
}

// Here block 11 is text, one "caption=False" line per column. Columns the text does not mention
// must keep their selection, which is tried with CLN and TV.
TEST_F(ConfigFiles, ColumnSelectionsOfAnOlderInstallation) {
  QByteArray text;
  for (int c = 0; c < TTandDColumnCount; ++c) {
    const QString caption = TTandDColumnCaption(c);
    if (caption == QLatin1String("CLN") || caption == QLatin1String("TV")) continue;
    text += caption.toLatin1() + "=False\r\n";
  }
  // With every column switched on beforehand, a 0 afterwards comes from the text and a 1 shows a
  // column left alone.
  for (uint8_t& c : TTandDOptions().Columns) c = 1;
  // The text is counted in single bytes: count is its length and size is 1.
  const QByteArray inBytes = head(11, uint16_t(text.size()), 1) + text;
  ByteReader in(inBytes);
  EXPECT_EQ(ReadConfigurationBlocks(in, false, 1u << 11), 1u << 11);
  for (int c = 0; c < TTandDColumnCount; ++c) {
    const QString caption = TTandDColumnCaption(c);
    const bool kept = caption == QLatin1String("CLN") || caption == QLatin1String("TV");
    EXPECT_EQ(TTandDOptions().Columns[c], kept ? 1 : 0) << caption.toStdString();
  }
}

// A merge must take effect completely or not at all. Most of the files begin with a good units
// block, so settings changed before the damage is met would show up in the comparison.
TEST_F(ConfigFiles, DamagedFilesChangeNoSetting) {
  FakeColumnsOwner owner;
  installUserColumnsConfigOwner(&owner);
  const QByteArray before = settingsBytes();
  struct Case {
    const char* what;
    QByteArray bytes;
    const char* says;  // empty: no message
    // Makes the fake owner read one byte more than its block holds. In that case more bytes follow
    // the block, so the extra read does not simply run into the end of the file.
    bool readPast = false;
  };
  const QByteArray units = unitsBlock(3);
  // Byte 26 is 10 for the signature, 8 for the head and 8 for the units record. The huge claim is
  // 65535 x 4294967295 = 281470681677825, which needs more than 32 bits to compute. A head cut off
  // after 5 bytes ends the list silently.
  const Case cases[] = {
      {"truncated head", file(head(2, 1, 8).left(5)), ""},
      {"data past the end", file(units + head(6, 1, 120) + QByteArray(60, '\0')), "Block 6 at byte 26 claims 120 bytes"},
      {"huge count", file(units + head(8, 65535, 0xFFFFFFFFu)), "claims 281470681677825 bytes"},
      {"block 12 longer than the file", file(units + head(12, 1, 1000) + "xyz"), "Block 12"},
      {"block 12 read past its end", file(units + head(12, 1, 3) + "xyz" + unitsBlock(3).mid(8)), "Block 12", true},
      {"bad Boolean", file(units + head(11, 9, 1) + "NCT=Maybe"), "Block 11"},
      {"wrong signature", QByteArray("QlardCfg02") + units, "File has an unrecognized format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prompts.clear();
    owner.readPastBy = c.readPast ? 1 : 0;
    // The same name serves all the cases; opening for writing empties the previous content.
    const QString path = write(QStringLiteral("damaged.QlardCfg"), c.bytes);
    mergeAll(path, true);
    EXPECT_TRUE(settingsBytes() == before);
    EXPECT_EQ(owner.columns, QByteArray("abc"));
    // The columns may have been changed in memory and put back, but they must not have been stored
    // in between.
    EXPECT_EQ(owner.stored, 0);
    if (*c.says) {
      ASSERT_EQ(prompts.texts().size(), 1);
      EXPECT_TRUE(prompts.texts()[0].contains(QString::fromLatin1(c.says))) << prompts.texts()[0].toStdString();
      EXPECT_TRUE(prompts.texts()[0].contains(path));
    } else {
      EXPECT_EQ(prompts.texts(), QStringList());
    }
  }
}

TEST_F(ConfigFiles, UserColumnsNeedTheirOwner) {
  // No owner: the item cannot be chosen, nothing is written, a block is skipped.
  EXPECT_FALSE(ConfigChooserItemAvailable(6));
  QByteArray written;
  ByteWriter out(written);
  // The group is asked for, but without an owner nobody can supply its data, so not even a head is
  // written.
  WriteConfigurationBlocks(out, 1u << CBUserColumns);
  EXPECT_TRUE(written.isEmpty());
  const QByteArray inBytes = head(12, 1, 3) + "xyz" + unitsBlock(3).mid(0);
  ByteReader in(inBytes);
  // Without an owner block 12 is stepped over. The units block after it has the lower id 2, which
  // ends the list, so no group was read.
  EXPECT_EQ(ReadConfigurationBlocks(in, false, 0xFFFFFFFFu), 0u);

  FakeColumnsOwner owner;
  installUserColumnsConfigOwner(&owner);
  // 6 is the position in the chooser, not a block id; the columns' block is number 12.
  EXPECT_TRUE(ConfigChooserItemAvailable(6));
  const QString path = write(QStringLiteral("columns.QlardCfg"), file(head(12, 1, 3) + "xyz"));
  mergeAll(path, true);
  EXPECT_EQ(host.shown.last().Available, 1u << CBUserColumns);
  EXPECT_TRUE(owner.replaced);
  // With replacing chosen "abc" is gone; appending would have given "abcxyz".
  EXPECT_EQ(owner.columns, QByteArray("xyz"));
  EXPECT_EQ(owner.stored, 1);
}

}  // namespace
}  // namespace wl::test
