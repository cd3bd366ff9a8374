// The UTDF files dialog on the offscreen platform, in the program its
// composition root makes: names that set each other, the remembered value,
// the buttons that need a document, and Export over files that exist.
#include "files/diagramfiles.h"
#include "model/diagramform.h"
#include "model/document.h"
#include "model/lists.h"
#include "model/preferences.h"
#include "platform/settings.h"
#include "shell/ui/compositionroot.h"
#include "shell/ui/mainmdi.h"
#include "shell/dispatcher.h"
#include "shell/filedialogs.h"
#include "shell/ui/utdffilesdlg.h"
#include "shell/utdffiles.h"
#include "support/testsupport.h"
#include "utdf/utdfimport.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace wl {
namespace {

class UtdfFilesDialog : public ::testing::Test {
protected:
  // `settings` is a member and so exists before this runs. The scripted prompts are made after the
  // root and TearDown destroys them before it, which is why both are optionals and not plain
  // members.
  void SetUp() override {
    ResetApplicationSettings();
    root.emplace(dir.path(), dir.path());
    prompts.emplace();
  }
  void TearDown() override {
    prompts.reset();
    root.reset();
    ResetApplicationSettings();
  }
  MainCommands& commands() { return root->Window().Commands(); }
  // Makes a new dialog on the root's main window. Its work runs through the command runner, which
  // is looked up at each call.
  std::unique_ptr<TUTDFFilesDlg> dialog() {
    return std::make_unique<TUTDFFilesDlg>(&root->Window(), commands(), [this](const std::function<void()>& c) {
      return root->Window().Commands().Runner.Run(c);
    });
  }
  QLineEdit* edit(TUTDFFilesDlg& d, int slot) { return d.FileEdits[size_t(slot)]; }
  // An edit that leaves the document unsaved.
  void intersectionEdit() {
    // The record is changed directly, so the document must be marked as changed by hand. A
    // document with an arterial frame has to be open, as the frame is used unchecked.
    FirstArterialFrame()->FFirstIntersection->Parameters().Record.Distance += 10;
    MarkDocumentChanged(DCIntersection);
  }

  test::TempSettingsRoot settings;
  QTemporaryDir dir;
  std::optional<WendrelRoot> root;
  std::optional<test::ScriptedPrompts> prompts;
};

TEST_F(UtdfFilesDialog, NamesSetEachOtherAndGetTheirExtension) {
  auto d = dialog();
  EXPECT_EQ(edit(*d, UtdfTimingSlot)->text(), QStringLiteral("Timing.CSV"));
  EXPECT_EQ(edit(*d, UtdfLayoutSlot)->text(), QStringLiteral("Layout.CSV"));
  edit(*d, UtdfTimingSlot)->setText(QStringLiteral("/data/Net/North_Timing.CSV"));
  // The handler is called directly. It swaps the table word and keeps folder and prefix:
  // North_Timing gives North_Phasing and North_Volume.
  d->FileNameChange(UtdfTimingSlot);
  EXPECT_EQ(edit(*d, UtdfPhasingSlot)->text(), QStringLiteral("/data/Net/North_Phasing.CSV"));
  EXPECT_EQ(edit(*d, UtdfVolumeSlot)->text(), QStringLiteral("/data/Net/North_Volume.CSV"));
  // A name without its table word changes nothing else.
  edit(*d, UtdfTimingSlot)->setText(QStringLiteral("/data/Timing/data.csv"));
  d->FileNameChange(UtdfTimingSlot);
  EXPECT_EQ(edit(*d, UtdfPhasingSlot)->text(), QStringLiteral("/data/Net/North_Phasing.CSV"));
  // Leaving an edit adds ".CSV" to a name without an extension.
  edit(*d, UtdfLayoutSlot)->setText(QStringLiteral("/data/Net/South_Layout"));
  // The completed name also sets the others: South_Layout becomes South_Layout.CSV, and the lanes
  // name follows as South_Lanes.CSV.
  d->FileNameEditExit(UtdfLayoutSlot);
  EXPECT_EQ(edit(*d, UtdfLayoutSlot)->text(), QStringLiteral("/data/Net/South_Layout.CSV"));
  EXPECT_EQ(edit(*d, UtdfLanesSlot)->text(), QStringLiteral("/data/Net/South_Lanes.CSV"));
  // Without auto-set the others stay.
  d->UseAutoSetFileNames->setChecked(false);
  edit(*d, UtdfLanesSlot)->setText(QStringLiteral("/x/West_Lanes.CSV"));
  d->FileNameChange(UtdfLanesSlot);
  EXPECT_EQ(edit(*d, UtdfLayoutSlot)->text(), QStringLiteral("/data/Net/South_Layout.CSV"));
}

TEST_F(UtdfFilesDialog, TheValueComesFromThePreviousVersionAndIsWrittenByteForByte) {
  TUtdfFileNamesRecord old = DefaultUtdfFileNames();
  SetUtdfFileNameSlot(old, UtdfTimingSlot, QStringLiteral("C:\\Old\\A_Timing.CSV"));
  old.StiffenGrid = 1;
  QSettings previous(SettingsStore::fileName(SettingsStore::previousVersionName()), QSettings::IniFormat);
  // The setting is the memory image of the record, so it is written as raw bytes into the previous
  // version's file and not the current one.
  previous.setValue(QStringLiteral("UTDFFileNames"), QByteArray(reinterpret_cast<const char*>(&old), sizeof old));
  // Puts the value on disk before the dialog looks for it there.
  previous.sync();
  auto d = dialog();
  EXPECT_EQ(edit(*d, UtdfTimingSlot)->text(), QStringLiteral("C:\\Old\\A_Timing.CSV"));
  EXPECT_TRUE(d->StiffenGrid->isChecked());
  // Opening the dialog only reads the old value. The current version gets its own when the dialog
  // closes.
  EXPECT_FALSE(SettingsStore::contains(QStringLiteral("UTDFFileNames")));

  edit(*d, UtdfVolumeSlot)->setText(QStringLiteral("Counts.CSV"));
  // A name too long for its slot is not remembered: the slot keeps its value.
  edit(*d, UtdfLanesSlot)->setText(QString(300, u'x'));
  // Leaving by Cancel stores the names as well.
  d->reject();
  const auto stored = SettingsStore::readBinary(QStringLiteral("UTDFFileNames"));
  ASSERT_TRUE(stored);
  TUtdfFileNamesRecord expected;
  // The comparison covers the whole record, so the bytes behind each name and any padding must be
  // zero too.
  std::memset(&expected, 0, sizeof expected);
  SetUtdfFileNameSlot(expected, UtdfTimingSlot, QStringLiteral("C:\\Old\\A_Timing.CSV"));
  SetUtdfFileNameSlot(expected, UtdfPhasingSlot, QStringLiteral("Phasing.CSV"));
  // The 300 characters did not fit, so the lanes slot still has the name it had when the dialog
  // opened.
  SetUtdfFileNameSlot(expected, UtdfLanesSlot, QStringLiteral("Lanes.CSV"));
  SetUtdfFileNameSlot(expected, UtdfLayoutSlot, QStringLiteral("Layout.CSV"));
  SetUtdfFileNameSlot(expected, UtdfVolumeSlot, QStringLiteral("Counts.CSV"));
  expected.UseAutoSetFileNames = 1;
  expected.StiffenGrid = 1;
  EXPECT_EQ(*stored, QByteArray(reinterpret_cast<const char*>(&expected), sizeof expected));
}

TEST_F(UtdfFilesDialog, MergeAndExportNeedADocumentAndExportAsksOncePerFileUntilYesToAll) {
  {
    // The block ends this dialog before the import. The button states with a document are checked
    // on a new one.
    auto d = dialog();
    EXPECT_TRUE(d->FilesOpenBtn->isEnabled());
    EXPECT_FALSE(d->FilesMergeBtn->isEnabled());
    EXPECT_FALSE(d->FilesSaveBtn->isEnabled());
    EXPECT_FALSE(d->StiffenGrid->isEnabled());
  }
  ASSERT_TRUE(ImportCombinedUtdfFile(test::dataPath(QStringLiteral("utdf/kingman.csv")), false));
  prompts->clear();  // the import's notice of the cycles the document holds otherwise
  auto d = dialog();
  EXPECT_TRUE(d->FilesMergeBtn->isEnabled());
  EXPECT_TRUE(d->FilesSaveBtn->isEnabled());
  // The network view stiffens the grid.
  EXPECT_TRUE(d->StiffenGrid->isEnabled());
  for (int slot = 0; slot < UtdfNameSlotCount; ++slot) {
    const QString name = dir.filePath(UtdfTableWord(slot) + QStringLiteral(".CSV"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Known old contents in each target make every export a question of overwriting and show
    // afterwards whether the file was written.
    f.write("old");
    edit(*d, slot)->setText(name);
  }
  // Yes covers Timing only. Yes to All, given at Phasing, covers the remaining files, so no third
  // question may come.
  prompts->answers({PbYes, PbYesToAll});
  d->FilesSaveBtnClick();
  QStringList asked;
  // Takes the text between the first two quotation marks, which is the file name in the question.
  for (const PromptRequest& r : prompts->requests()) asked << r.text.section(u'"', 1, 1);
  EXPECT_EQ(asked, QStringList({dir.filePath(QStringLiteral("Timing.CSV")), dir.filePath(QStringLiteral("Phasing.CSV"))}));
  for (int slot = 0; slot < UtdfNameSlotCount; ++slot) {
    QFile f(dir.filePath(UtdfTableWord(slot) + QStringLiteral(".CSV")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_NE(f.readAll(), QByteArray("old")) << slot;
  }
}

TEST_F(UtdfFilesDialog, CombinedFilesOpenSaveAndMergeThroughTheFileCommands) {
  const QString copy = dir.filePath(QStringLiteral("kingman.CSV"));
  // Opening makes this path the document's file name, so the test works on a copy and leaves the
  // shared data file alone.
  ASSERT_TRUE(QFile::copy(test::dataPath(QStringLiteral("utdf/kingman.csv")), copy));
  MainCommands& c = commands();
  c.OpenFileWithoutDialog(copy);
  EXPECT_EQ(CountArterialFrames(), 2);
  EXPECT_EQ(DiagramFileName(), copy);
  // Only the notice of the four cycles no factor of the network cycle gives.
  ASSERT_EQ(prompts->texts().size(), 1);
  EXPECT_TRUE(prompts->texts().front().startsWith(QLatin1String("The document cannot hold everything")));
  prompts->clear();

  // Saved as "UTDF 2006 files (*.CSV)".
  const QString saved = dir.filePath(QStringLiteral("saved.CSV"));
  ASSERT_TRUE(SaveDocumentToFile(nullptr, false, {saved, SFUtdf}));
  QFile f(saved);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().startsWith("[Network]"));
  EXPECT_EQ(DiagramFileName(), copy);  // an export does not rename the document

  // Merged as new diagrams over the unsaved document: the close question;
  // Cancel keeps it, No lets the file replace it, unnamed.
  intersectionEdit();
  prompts->clear();
  prompts->answer(PbCancel);
  EXPECT_FALSE(OpenDocumentFile(saved, false, false));
  EXPECT_EQ(prompts->texts(), QStringList({QStringLiteral("Save changes to diagram file?")}));
  EXPECT_EQ(CountArterialFrames(), 2);
  EXPECT_EQ(DiagramFileName(), copy);
  // Cancel keeps the unsaved mark as well, so the next call has to ask again.
  EXPECT_FALSE(DiagramSaved());
  prompts->answer(PbNo);
  EXPECT_TRUE(OpenDocumentFile(saved, false, false));
  // Still 2 and not 4: the file replaced the document and was not added to it.
  EXPECT_EQ(CountArterialFrames(), 2);
  EXPECT_EQ(DiagramFileName(), QStringLiteral("NoName.Dgm"));
}

TEST_F(UtdfFilesDialog, ImportOverAnUnsavedDocumentAsksFirst) {
  ASSERT_TRUE(ImportCombinedUtdfFile(test::dataPath(QStringLiteral("utdf/kingman.csv")), false));
  auto d = dialog();
  for (int slot = 0; slot < UtdfNameSlotCount; ++slot)
    edit(*d, slot)->setText(dir.filePath(QStringLiteral("Net_%1.CSV").arg(UtdfTableWord(slot))));
  // Writes the files first, so that they are all there and only the Cancel below can stop the
  // import. None of them exists yet, so there is nothing to overwrite.
  d->FilesSaveBtnClick();
  intersectionEdit();
  // Taken after the edit, so equal bytes later prove that the unsaved change is still there.
  const QByteArray before = StoreDiagramStream(nullptr);
  prompts->clear();
  prompts->answer(PbCancel);
  d->FilesOpenBtnClick(false);
  EXPECT_EQ(prompts->texts(), QStringList({QStringLiteral("Save changes to diagram file?")}));
  EXPECT_EQ(StoreDiagramStream(nullptr), before);
  // Without a layout file there is nothing to import.
  prompts->clear();
  // Set without calling FileNameChange, so the other edits keep the names of files that exist and
  // only the layout is missing.
  edit(*d, UtdfLayoutSlot)->setText(dir.filePath(QStringLiteral("none.CSV")));
  d->FilesOpenBtnClick(false);
  // The document is still unsaved, but the missing layout is reported before the close question is
  // asked, so this is the only prompt.
  ASSERT_EQ(prompts->requests().size(), 1);
  EXPECT_TRUE(prompts->texts()[0].startsWith(QStringLiteral("No Layout file specified")));
  EXPECT_EQ(StoreDiagramStream(nullptr), before);
}

}  // namespace
}  // namespace wl
