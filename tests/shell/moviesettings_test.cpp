// The movie settings: the stored record, read as every record is read, and
// block 18 of configuration files.
#include "model/preferences.h"
#include "model/sectionhead.h"
#include "platform/settings.h"
#include "shell/configfiles.h"
#include "shell/moviesettings.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

namespace wl::test {
namespace {

// Comparing raw bytes also pins the record's layout: a length byte and five code characters, a
// four-byte little-endian quality, then OnTheFly and WindowFlags, twelve bytes in all.
QByteArray bytesOf(const TMovieSettingsRecord& r) {
  return QByteArray(reinterpret_cast<const char*>(&r), qsizetype(sizeof r));
}

// MovieSettings is process-wide, so each test starts and ends with a reset. The reset restores the
// defaults in memory but leaves the stored values alone, which lets a test save, reset and load
// again.
class MovieSettingsStore : public ::testing::Test {
protected:
  TempSettingsRoot root;
  void SetUp() override { ResetApplicationSettings(); }
  void TearDown() override {
    // The block 18 owner is global too; left installed, it would break
    // WithoutItsOwnerBlock18CannotBeChosen, which expects none.
    installMovieCompressorConfigOwner(nullptr);
    ResetApplicationSettings();
  }
};

TEST_F(MovieSettingsStore, DefaultsAreNoCompressionAtTheBestQualityOnTheFlyWithTheBorder) {
  // 10270000 is 0x2710 in little-endian order, a quality of 10000; the last two bytes are OnTheFly
  // and the border flag.
  EXPECT_EQ(bytesOf(MovieSettings), QByteArray::fromHex("000000000000" "10270000" "01" "01"));
  // Nothing stored: loading keeps what is there.
  SetMovieCompressorCode(MovieSettings, QStringLiteral("MSVC"));
  LoadVideoCompressorOptions();
  EXPECT_EQ(MovieCompressorCode(MovieSettings), "MSVC");
}

TEST_F(MovieSettingsStore, AStoredValueIsReadOverTheDefaultsAtMostTwelveBytes) {
  struct Case {
    const char* Name;
    QByteArray Stored;
    QByteArray Loaded;
  };
  // 2823 is 0x2328, so the eight-byte value gives 9000, its two high bytes staying zero from the
  // defaults. In the twenty-byte value a00f0000 is 4000, and the eight ff bytes are dropped.
  const Case cases[] = {
      // Eight bytes: code and the low half of the quality; the rest stays.
      {"eight", QByteArray::fromHex("044d535643002823"), QByteArray::fromHex("044d53564300" "28230000" "01" "01")},
      // Twenty bytes: the first twelve count.
      {"twenty", QByteArray::fromHex("0463766964" "00" "a00f0000" "00" "06" "ffffffffffffffff"),
       QByteArray::fromHex("046376696400a00f00000006")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A short value leaves the bytes past its end as they were in memory, so each pass must begin
    // from the defaults.
    ResetApplicationSettings();
    SettingsStore::writeBinary(QStringLiteral("VideoCompressorOptions"), c.Stored);
    LoadVideoCompressorOptions();
    EXPECT_EQ(bytesOf(MovieSettings), c.Loaded);
  }
}

TEST_F(MovieSettingsStore, OnlyTheCurrentStoreCounts) {
  // The previous version's store holds a value; the current one none.
  TMovieSettingsRecord older;
  SetMovieCompressorCode(older, QStringLiteral("MSVC"));
  for (const QString& version : {SettingsStore::previousVersionName(), QString::fromLatin1(SettingsStore::CurrentVersion)})
    QDir().mkpath(QFileInfo(SettingsStore::fileName(version)).path());
  // An unnamed QSettings writes its change to disk when it is destroyed at the end of the
  // statement, so both files are there before the load.
  QSettings(SettingsStore::fileName(SettingsStore::previousVersionName()), QSettings::IniFormat)
      .setValue(QStringLiteral("VideoCompressorOptions"), bytesOf(older));
  // The unrelated key makes the current store exist, so only the value itself is missing from it.
  QSettings(SettingsStore::fileName(), QSettings::IniFormat).setValue(QStringLiteral("Other"), 1);
  LoadVideoCompressorOptions();
  EXPECT_EQ(bytesOf(MovieSettings), bytesOf(TMovieSettingsRecord()));
}

TEST_F(MovieSettingsStore, ADamagedCodeLengthReadsAsFiveCharacters) {
  SettingsStore::writeBinary(QStringLiteral("VideoCompressorOptions"),
                             QByteArray::fromHex("ff4d5356433120" "10270000" "01" "01"));
  // The length byte ff claims 255 characters, but the code field has room for five, so the result
  // stops after M, S, V, C, 1.
  LoadVideoCompressorOptions();
  EXPECT_EQ(MovieCompressorCode(MovieSettings), "MSVC1");
}

TEST_F(MovieSettingsStore, SavedSettingsLoadBack) {
  SetMovieCompressorCode(MovieSettings, QStringLiteral("MJPG"));
  MovieSettings.Quality = 6000;
  MovieSettings.OnTheFly = 0;
  MovieSettings.WindowFlags = 4 + 2;
  const QByteArray saved = bytesOf(MovieSettings);
  SaveVideoCompressorOptions();
  EXPECT_EQ(SettingsStore::readBinary(QStringLiteral("VideoCompressorOptions")).value_or(QByteArray()), saved);
  ResetApplicationSettings();
  LoadVideoCompressorOptions();
  EXPECT_EQ(bytesOf(MovieSettings), saved);
}

TEST_F(MovieSettingsStore, Block18IsWrittenAndReadBackThroughTheConfigurationFile) {
  installMovieCompressorConfigOwner(&MovieCompressorConfigBlockOwner());
  SetMovieCompressorCode(MovieSettings, QStringLiteral("cvid"));
  MovieSettings.Quality = 8000;
  MovieSettings.WindowFlags = 5;
  const QByteArray written = bytesOf(MovieSettings);
  QByteArray file;
  ByteWriter out(file);
  // The second argument is a mask with one bit per block number; the reader returns the same kind
  // of mask for the blocks it took in.
  WriteConfigurationBlocks(out, 1u << CBMovieCompressor);
  EXPECT_EQ(file.size(), qsizetype(sizeof(DgmSectionHeader) + 12));

  ResetApplicationSettings();
  ByteReader in(file);
  EXPECT_EQ(ReadConfigurationBlocks(in, false, 0xFFFFFFFFu), 1u << CBMovieCompressor);
  EXPECT_EQ(bytesOf(MovieSettings), written);

  // A longer record of a later version: the known twelve bytes, the rest
  // skipped; a shorter one keeps what it does not reach.
  ResetApplicationSettings();
  QByteArray longer;
  ByteWriter l(longer);
  WriteSectionHead(l, ConfigBlockKind, CBMovieCompressor, 1, 16);
  l.writeByteArray(written + QByteArray(4, '\x7f'));
  ByteReader inLonger(longer);
  ReadConfigurationBlocks(inLonger, false, 0xFFFFFFFFu);
  EXPECT_EQ(bytesOf(MovieSettings), written);

  // Snapshot and restore put the settings back after a failed merge.
  ConfigBlockOwner& owner = MovieCompressorConfigBlockOwner();
  const QByteArray snapshot = owner.Snapshot();
  MovieSettings.Quality = 1;
  owner.Restore(snapshot);
  EXPECT_EQ(bytesOf(MovieSettings), written);
  owner.Store();
  EXPECT_EQ(SettingsStore::readBinary(QStringLiteral("VideoCompressorOptions")).value_or(QByteArray()), written);
}

TEST_F(MovieSettingsStore, WithoutItsOwnerBlock18CannotBeChosen) {
  // The item is found by its block bit, so the test does not depend on the chooser's order; -1
  // means no item carries that bit.
  int item = -1;
  for (int i = 0; i < ConfigChooserItemCount; ++i)
    if (ConfigChooserItemBits(i) == (1u << CBMovieCompressor)) item = i;
  ASSERT_GE(item, 0);
  EXPECT_EQ(ConfigChooserItemCaption(item), "AVI Movie Compressor Settings");
  EXPECT_FALSE(ConfigChooserItemAvailable(item));
  installMovieCompressorConfigOwner(&MovieCompressorConfigBlockOwner());
  EXPECT_TRUE(ConfigChooserItemAvailable(item));
}

}  // namespace
}  // namespace wl::test
