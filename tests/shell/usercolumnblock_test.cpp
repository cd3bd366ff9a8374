// Block 12 of configuration files: the user-defined report columns through
// the configuration file's writer and reader.
#include "fakemainview.h"
#include "gps/ttanddsettings.h"
#include "gps/usercolumns.h"
#include "model/preferences.h"
#include "model/sectionhead.h"
#include "platform/settings.h"
#include "shell/configfiles.h"
#include "shell/maincommands.h"
#include "shell/usercolumnblock.h"
#include "support/testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wl::test {
namespace {

// Answers the save, merge and chooser dialogs from its fields, so a test sets those and then runs
// the command.
class Host : public ConfigFileHost {
public:
  QString save, merge;
  bool replace = false;
  // One bit for each block, at the place of the block's number. By default only the user columns
  // are chosen.
  uint32_t groups = 1u << CBUserColumns;
  QString chooseSaveFile() override { return save; }
  QString chooseMergeFile() override { return merge; }
  bool runChooser(ConfigChooserState& state) override {
    // Masked with Available, so a test cannot choose a block that the chooser does not offer.
    state.Groups = groups & state.Available;
    state.ReplaceColumns = replace;
    return true;
  }
};

QByteArray fixture(const char* name) { return readDataFile(QStringLiteral("expressions/") + QLatin1String(name)); }

class UserColumnsBlock : public ::testing::Test {
protected:
  TempSettingsRoot root;
  ScriptedPrompts prompts;
  QTemporaryDir dir;
  Host host;
  void SetUp() override {
    ResetApplicationSettings();
    // The collection and the installed host and owner are global, so each test starts from an
    // empty collection and TearDown undoes the installs before `host` is destroyed.
    UserColumnCollection().Clear();
    installConfigFileHost(&host);
    installUserColumnsConfigOwner(&UserColumnsConfigBlockOwner());
  }
  void TearDown() override {
    installConfigFileHost(nullptr);
    installUserColumnsConfigOwner(nullptr);
    UserColumnCollection().Clear();
    ResetApplicationSettings();
  }
  // The loaded columns take the place of those already there: ReplaceAndMergeModes loads one
  // column over three and counts 4 after merging three more.
  void load(const QByteArray& stream) {
    ByteReader in(stream);
    UserColumnCollection().LoadFromStream(in, true);
  }
  // Writes the 10-byte signature, one block header and the stream. `size` goes into the header
  // unchecked, so a test can make it disagree with the stream. Each call overwrites the same file,
  // and the QFile flushes and closes as it goes out of scope.
  QString configFile(const QByteArray& stream, uint32_t size) {
    QByteArray bytes("QlardCfg01");
    ByteWriter out(bytes);
    WriteSectionHead(out, ConfigBlockKind, CBUserColumns, 1, size);
    out.writeByteArray(stream);
    const QString path = dir.filePath(QStringLiteral("columns.QlardCfg"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  static QByteArray storedValue() {
    // "none" stands for a missing value, which keeps it apart from a stored but empty one.
    return SettingsStore::readBinary(QLatin1String(UserColumnsValueName)).value_or(QByteArray("none"));
  }
};

}  // namespace

TEST_F(UserColumnsBlock, ItemIsOfferedOnceTheOwnerIsInstalled) {
  bool offered = false;
  // The item is found by its caption, so the test does not depend on its place in the chooser. If
  // the caption is missing, `offered` stays false and the test fails too.
  for (int item = 0; item < ConfigChooserItemCount; ++item)
    if (ConfigChooserItemCaption(item) == QStringLiteral("User-defined Report Columns"))
      offered = ConfigChooserItemAvailable(item);
  EXPECT_TRUE(offered);
}

TEST_F(UserColumnsBlock, SavedBlockIsTheCollectionStream) {
  load(fixture("three-columns.URC"));
  host.save = dir.filePath(QStringLiteral("saved.QlardCfg"));
  SaveConfigurationFile();
  QFile f(host.save);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  const QByteArray stream = fixture("three-columns.URC");
  // 10 bytes of signature, 8 of block header, then the stream, which therefore starts at byte 18.
  ASSERT_EQ(bytes.size(), 10 + 8 + stream.size());
  DgmSectionHeader h;
  // Copied out, because a header at offset 10 need not be aligned for direct access.
  std::memcpy(&h, bytes.constData() + 10, 8);
  EXPECT_EQ(h.Kind, ConfigBlockKind);
  EXPECT_EQ(h.Subkind, CBUserColumns);
  // The stream holds three columns, yet Count is 1: the block counts the stream as one item of
  // Size bytes.
  EXPECT_EQ(h.Count, 1);
  EXPECT_EQ(h.Size, uint32_t(stream.size()));
  EXPECT_EQ(bytes.mid(18), stream);
}

TEST_F(UserColumnsBlock, ReplaceAndMergeModes) {
  const QByteArray three = fixture("three-columns.URC");
  const QString path = configFile(three, uint32_t(three.size()));
  host.merge = path;

  // Replace: exactly the file's columns, stored.
  load(fixture("delay-column.URC"));
  host.replace = true;
  MergeConfigurationFile();
  EXPECT_EQ(UserColumnCollection().SaveToBytes(), three);
  EXPECT_EQ(storedValue(), three);

  // Merge: appended after the columns there, stored.
  load(fixture("delay-column.URC"));
  host.replace = false;
  MergeConfigurationFile();
  // The one column that was there plus the file's three. Delay stays first and the file's last
  // column, Rate, ends up at index 3.
  ASSERT_EQ(UserColumnCollection().Count(), 4);
  EXPECT_EQ(UserColumnCollection().GetExpression(0)->Symbol, QStringLiteral("Delay"));
  EXPECT_EQ(UserColumnCollection().GetExpression(3)->Symbol, QStringLiteral("Rate"));
  EXPECT_EQ(storedValue(), UserColumnCollection().SaveToBytes());
  EXPECT_TRUE(prompts.requests().isEmpty());
}

TEST_F(UserColumnsBlock, StreamRunningPastItsBlockChangesNothing) {
  load(fixture("delay-column.URC"));
  // Stores the column too, so the test can check that neither the collection nor the setting
  // changes.
  SaveUserDefinedColumns();
  const QByteArray columnsBefore = UserColumnCollection().SaveToBytes();
  const QByteArray storedBefore = storedValue();
  // The block claims fewer bytes than its stream holds: the stream's last
  // column runs past the block's end.
  const QByteArray three = fixture("three-columns.URC");
  // Replace mode matters most here: the old columns must survive even though the file was meant to
  // take their place.
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace);
    prompts.clear();
    // Only the header is 10 bytes short. The file still holds the whole stream, so the overrun
    // shows only against the block's size.
    host.merge = configFile(three, uint32_t(three.size() - 10));
    host.replace = replace;
    MergeConfigurationFile();
    EXPECT_EQ(UserColumnCollection().SaveToBytes(), columnsBefore);
    EXPECT_EQ(storedValue(), storedBefore);
    ASSERT_EQ(prompts.requests().size(), 1);
    const QString text = prompts.requests()[0].text;
    EXPECT_TRUE(text.contains(host.merge)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Block 12"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("column stream is damaged at byte"))) << text.toStdString();
  }
}

TEST_F(UserColumnsBlock, LaterDamagedBlockPutsTheColumnsBack) {
  load(fixture("delay-column.URC"));
  const QByteArray before = UserColumnCollection().SaveToBytes();
  const QByteArray three = fixture("three-columns.URC");
  QByteArray bytes("QlardCfg01");
  ByteWriter out(bytes);
  // This block is whole and could be applied by itself. The damage comes after it, so the merge
  // has to undo columns it has already read.
  WriteSectionHead(out, ConfigBlockKind, CBUserColumns, 1, uint32_t(three.size()));
  out.writeByteArray(three);
  // Block 14 (agency title) claims more than the file holds.
  WriteSectionHead(out, ConfigBlockKind, 14, 100, 1);
  out.writeByteArray("short");
  host.merge = dir.filePath(QStringLiteral("later.QlardCfg"));
  QFile f(host.merge);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  // Closed by hand, because the merge opens the file by name while `f` is still in scope and the
  // bytes must be on disk by then.
  f.close();
  host.replace = true;
  // Both blocks are chosen, so that the damaged one is read as well.
  host.groups = (1u << CBUserColumns) | (1u << 14);
  MergeConfigurationFile();
  EXPECT_EQ(UserColumnCollection().SaveToBytes(), before);
  EXPECT_EQ(prompts.requests().size(), 1);
}

TEST_F(UserColumnsBlock, StartUpLoadsTheStoredColumnsAndReportsDamage) {
  const QByteArray three = fixture("three-columns.URC");
  // Cut inside the third column.
  SettingsStore::writeBinary(QLatin1String(UserColumnsValueName), three.chopped(5));
  FakeMainView view;
  MainCommands commands(view);
  auto installed = InstallMainCommands(commands);
  commands.Startup(dir.path(), dir.path());
  // Unlike a damaged configuration file, which changes nothing, a damaged stored value still gives
  // its whole columns: two of the three here.
  ASSERT_EQ(UserColumnCollection().Count(), 2);
  EXPECT_EQ(UserColumnCollection().GetExpression(1)->Symbol, QStringLiteral("Verz"));
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_TRUE(prompts.requests()[0].text.contains(QStringLiteral("\"UserDefinedColumns\"")));
  EXPECT_TRUE(prompts.requests()[0].text.contains(QStringLiteral("The 2 whole columns read before the damage were kept.")));
}

}  // namespace wl::test
