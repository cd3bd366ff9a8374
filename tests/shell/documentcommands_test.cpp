// The File commands, the close query and the dispatcher on temporary
// folders, with scripted dialogs and prompts.
#include "fakemainview.h"
#include "diagram/diagramfonts.h"
#include "editing/undolist.h"
#include "files/backups.h"
#include "files/diagramfiles.h"
#include "files/dgmsections.h"
#include "files/filelocks.h"
#include "files/olderdgm.h"
#include "platform/installslots.h"
#include "gps/triplogcollection.h"
#include "model/diagramwindow.h"
#include "model/network.h"
#include "platform/clipboard.h"
#include "model/preferences.h"
#include "model/timingplans.h"
#include "shell/notavailable.h"
#include "support/testsupport.h"
#include "model/document.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace wl {
namespace {

// A missing file and an empty one both give an empty array; tests that care check that the file
// exists as well.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is closed on return, so the commands under test see the complete bytes.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Runs the real commands against a fake main view. The view hands out prepared answers for dialogs
// and records what it was shown: captions, windows, action states and dialog settings. Message
// boxes go to the scripted prompts in the same way.
class DocumentCommands : public ::testing::Test {
protected:
  void SetUp() override {
    ResetApplicationSettings();
    // Trip logs, dialog settings, services and the clipboard are global to the process and would
    // carry over from the previous test.
    TripLogs().DeleteAllTripLogs();
    FileDialogs() = DefaultFileDialogs();
    notAvailableServices() = NotAvailableServices();
    clipboard().clear();
    commands = std::make_unique<MainCommands>(view);
    // The returned installations last as long as they are held, so they are kept in the fixture
    // until TearDown.
    installed = InstallMainCommands(*commands);
    commands->Startup(dir.path(), dir.path());
  }
  void TearDown() override {
    // The document closes while the commands are still installed.
    commands.reset();
    installed.clear();
    TripLogs().DeleteAllTripLogs();
    ResetApplicationSettings();
  }
  QString path(const QString& name) const { return dir.filePath(name); }

  // A new arterial of six intersections, as File > New makes it.
  void newDocument(int intersections = 6) {
    // The view gives this choice in place of the New dialog; its first number is how many
    // intersections the arterial gets.
    view.newArtery = NewArteryChoice{intersections, 6};
    commands->FileNewExecute();
    ASSERT_EQ(CountArterialFrames(), 1);
  }
  // Saves the document under a new name through the Save dialog.
  void saveAs(const QString& name) {
    // Answers are queued ahead of the command and used in order. The second part is the file type
    // picked in the dialog, which decides the format written.
    view.dialogAnswers.push_back({path(name), SFDiagram});
    commands->FileSaveAsExecute();
  }
  // A saved two-arterial file on disk, and an empty document afterwards.
  QString savedFile(const QString& name, int plans = 1) {
    newDocument();
    // Starts at 1 because a new document already has one plan; plans = 2 adds a single copy.
    for (int p = 1; p < plans; ++p) AddCopyOfTimingPlan(false);
    // The second arterial has no intersections, so the tests below expect two arterials in the
    // file and six intersections in the first.
    CreateArterialFrame(false, false);
    saveAs(name);
    commands->CloseDocument(true);
    return path(name);
  }

  test::TempSettingsRoot settings;
  QTemporaryDir dir;
  test::ScriptedPrompts prompts;
  test::FakeMainView view;
  std::unique_ptr<MainCommands> commands;
  std::vector<ScopedInstall> installed;
};

// An untouched document counts as empty although it has a name to show, so closing it asks nothing
// and Save is off.
TEST_F(DocumentCommands, StartsEmptyWithTheDefaultName) {
  EXPECT_EQ(DiagramFileName(), QStringLiteral("NoName.Dgm"));
  EXPECT_EQ(view.caption, QStringLiteral("Meridane QLAR [NoName.Dgm]"));
  EXPECT_TRUE(commands->IsDocumentEmpty());
  EXPECT_TRUE(commands->QueryCloseDocument());
  EXPECT_TRUE(prompts.requests().isEmpty());
  EXPECT_FALSE(view.states.Save);
  EXPECT_FALSE(view.states.DiagramExists);
}

TEST_F(DocumentCommands, CommandLineFileIsOpened) {
  const QString file = savedFile(QStringLiteral("Corridor.Dgm"));
  ASSERT_TRUE(QFileInfo::exists(file));
  EXPECT_EQ(CountArterialFrames(), 0);

  // A switch and a file can be given together: the switch sets AutoLogGPS and the file is opened
  // like any other, with lock, caption and an entry in the recent list.
  commands->OpenFromCommandLine(ParseCommandLine({QStringLiteral("-loggps"), file}));
  EXPECT_TRUE(commands->AutoLogGPS);
  EXPECT_EQ(CountArterialFrames(), 2);
  EXPECT_EQ(CountIntersections(FirstArterialFrame()), 6);
  EXPECT_EQ(DiagramFileName(), file);
  EXPECT_TRUE(DiagramSaved());
  EXPECT_EQ(view.caption, QStringLiteral("Meridane QLAR [Corridor.Dgm]"));
  EXPECT_EQ(commands->Recent.Items().front(), file);
  QString message, hint;
  EXPECT_EQ(QueryFileLock(file, message, hint), FLLockedByUs);
  // The view has one window per arterial.
  EXPECT_EQ(view.windows.size(), 2u);
  EXPECT_TRUE(view.states.Save);
  EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('\n').toStdString();

  // Closing releases the lock.
  commands->FileCloseExecute();
  EXPECT_EQ(QueryFileLock(file, message, hint), FLNotLocked);
  // After a close the caption has no file name in brackets, unlike at startup, where [NoName.Dgm]
  // is shown.
  EXPECT_EQ(view.caption, QStringLiteral("Meridane QLAR"));
  EXPECT_TRUE(view.windows.empty());
}

// Goes through the answers to the close question one after another. QueryCloseDocument asks and
// may save but does not close, so the same changed document serves for all of them.
TEST_F(DocumentCommands, CloseQueryOfAChangedDocument) {
  newDocument();
  ASSERT_FALSE(DiagramSaved());
  // Cancel keeps the program running; no second question follows.
  prompts.answer(PbCancel);
  EXPECT_FALSE(commands->QueryCloseDocument());
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].text, QStringLiteral("Save changes to diagram file?"));
  EXPECT_EQ(prompts.requests()[0].kind, PromptKind::Confirmation);
  EXPECT_EQ(prompts.requests()[0].buttons, PromptButtons(PbYes | PbNo | PbCancel | PbHelp));
  EXPECT_EQ(prompts.requests()[0].helpContext, 83);
  // No closes without saving.
  prompts.clear();
  prompts.answer(PbNo);
  // No leaves the document changed and open, which is why the next step is asked again.
  EXPECT_TRUE(commands->QueryCloseDocument());
  // Yes on an unnamed document runs the Save dialog; Cancel there refuses.
  prompts.clear();
  prompts.answer(PbYes);
  // An empty answer stands for a cancelled dialog. Without a name nothing can be saved, so the
  // close must be refused or the work would be lost.
  view.dialogAnswers.push_back({});
  EXPECT_FALSE(commands->QueryCloseDocument());
  EXPECT_EQ(view.dialogsShown.back().Title, QStringLiteral("Save Diagram File"));
  // Yes with a name chosen saves.
  prompts.clear();
  prompts.answer(PbYes);
  view.dialogAnswers.push_back({path(QStringLiteral("Saved On Close.Dgm")), SFDiagram});
  EXPECT_TRUE(commands->QueryCloseDocument());
  EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Saved On Close.Dgm"))));
  EXPECT_TRUE(DiagramSaved());
}

// Cancel in the close question must end File New before the old document goes. Comparing the
// pointer shows that it is the same arterial and not a new one like it.
TEST_F(DocumentCommands, NewThenCancelLeavesTheDocument) {
  newDocument();
  TDiagramForm* before = FirstArterialFrame();
  prompts.answer(PbCancel);
  commands->FileNewExecute();
  EXPECT_EQ(FirstArterialFrame(), before);
  EXPECT_EQ(CountArterialFrames(), 1);
  EXPECT_FALSE(DiagramSaved());
}

// One arterial without intersections holds no work: the close asks nothing, and Save reports
// success without showing a dialog.
TEST_F(DocumentCommands, EmptyDiagramAsksNothingButTripLogsCount) {
  newDocument(0);
  ASSERT_EQ(CountIntersections(FirstArterialFrame()), 0);
  EXPECT_TRUE(commands->QueryCloseDocument());
  EXPECT_TRUE(commands->SaveCurrentFile());
  EXPECT_TRUE(view.dialogsShown.empty());
  EXPECT_TRUE(prompts.requests().isEmpty());

  // Recorded trip logs are the user's work: the document is not empty.
  TripLogs().Add(std::make_unique<TTripLog>());
  // Marked as changed directly, so the trip log is the one thing left that keeps this document
  // from counting as empty.
  CurrentDocument().DiagramSaved = false;
  EXPECT_FALSE(commands->IsDocumentEmpty());
  prompts.answer(PbCancel);
  EXPECT_FALSE(commands->QueryCloseDocument());
  EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Save changes to diagram file?")});
  // Closing frees them with the document.
  commands->CloseDocument(true);
  EXPECT_EQ(TripLogs().Count(), 0);
}

// Saves three times: under a new name, in place with a change, and in place once more. The second
// save must leave the first version in the backup folder, and the third must get past the age
// check on that backup.
TEST_F(DocumentCommands, SaveThenSaveInPlaceKeepsABackup) {
  newDocument();
  // A new document has no name: Save asks for one.
  view.dialogAnswers.push_back({path(QStringLiteral("Main Street.Dgm")), SFDiagram});
  EXPECT_TRUE(commands->SaveCurrentFile());
  const QString file = path(QStringLiteral("Main Street.Dgm"));
  EXPECT_EQ(DiagramFileName(), file);
  EXPECT_TRUE(DiagramSaved());
  EXPECT_EQ(view.caption, QStringLiteral("Meridane QLAR [Main Street.Dgm]"));
  EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral(".lock")));
  EXPECT_FALSE(QFileInfo::exists(BackupFileFor(file)));  // nothing to keep yet
  const QByteArray first = readFile(file);
  // A shorter file would take the path for suspicious files at the next save, and no backup would
  // be made without a question.
  ASSERT_GE(first.size(), CurrentDgmMinimumLength);
  const QDateTime firstTime = QFileInfo(file).lastModified();

  // The second save writes in place without a dialog, keeping the old file.
  InsertIntersection(FirstArterialFrame(), 7, false);
  CurrentDocument().DiagramSaved = false;
  // The count before the save; an equal count afterwards means that no dialog was shown.
  const size_t dialogs = view.dialogsShown.size();
  EXPECT_TRUE(commands->SaveCurrentFile());
  EXPECT_EQ(view.dialogsShown.size(), dialogs);
  EXPECT_EQ(readFile(BackupFileFor(file)), first);
  // The backup has the time of the file it was copied from, not of the copying. The third save
  // depends on this, since a backup newer than the file refuses it.
  EXPECT_EQ(QFileInfo(BackupFileFor(file)).lastModified(), firstTime);
  EXPECT_NE(readFile(file), first);
  // A third save is not refused as "backup is newer".
  CurrentDocument().DiagramSaved = false;
  EXPECT_TRUE(commands->SaveCurrentFile());
  EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('\n').toStdString();
  // Only the document, the lock and the backup folder are there: no
  // temporary files were left behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);
}

TEST_F(DocumentCommands, SaveAsProposesTheCurrentNameWithoutExtension) {
  const QString file = savedFile(QStringLiteral("Elm Avenue.Dgm"));
  commands->OpenFileWithoutDialog(file);
  // Cancelled on purpose: the settings the dialog was opened with are what matters here.
  view.dialogAnswers.push_back({});
  commands->FileSaveAsExecute();
  ASSERT_FALSE(view.dialogsShown.empty());
  EXPECT_EQ(view.dialogsShown.back().FileName, QStringLiteral("Elm Avenue"));
  EXPECT_EQ(view.dialogsShown.back().InitialFolder, dir.path());

  // Saving under another name moves the lock.
  view.dialogAnswers.push_back({path(QStringLiteral("Elm Avenue 2.Dgm")), SFDiagram});
  // Saving under a new name takes the lock along: the old file is released for others and the new
  // one is locked.
  commands->FileSaveAsExecute();
  EXPECT_EQ(DiagramFileName(), path(QStringLiteral("Elm Avenue 2.Dgm")));
  EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".lock")));
  EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Elm Avenue 2.Dgm.lock"))));
}

// Follows a lock held by somebody else through opening, a cancelled save, a save under another
// name and a confirmed overwrite. The file on disk may change in the last of these alone.
TEST_F(DocumentCommands, LockedBySomeoneElse) {
  const QString file = savedFile(QStringLiteral("Shared.Dgm"));
  QStringList other = CurrentLockLines();
  other[0] = QStringLiteral("colleague");
  other[3] = QStringLiteral("4242");
  // Written after savedFile has closed the document, so it is the lock that opening finds.
  writeFile(file + QStringLiteral(".lock"), (other.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());

  // Opening tells the user and opens the file for viewing.
  commands->OpenFileWithoutDialog(file);
  ASSERT_EQ(CountArterialFrames(), 2);
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_TRUE(prompts.requests()[0].text.startsWith(QStringLiteral("File is open for read-only.  The file\r\t\"")));
  EXPECT_TRUE(prompts.requests()[0].text.contains(QStringLiteral("was locked by colleague")));

  // Saving over it asks the override form; Cancel writes nothing.
  const QByteArray before = readFile(file);
  InsertIntersection(FirstArterialFrame(), 1, false);
  CurrentDocument().DiagramSaved = false;
  // The first part is the button pressed in the override form, the second whether locking is to be
  // turned off from now on.
  view.lockReply = {LockOverrideChoice::Cancel, false};
  EXPECT_FALSE(commands->SaveCurrentFile());
  EXPECT_EQ(readFile(file), before);
  ASSERT_EQ(view.lockMessages.size(), 1);

  // Overwrite, then Cancel in the confirmation: the Save As dialog of the form.
  prompts.clear();
  prompts.answer(PbCancel);
  // Overwrite followed by Cancel in the confirmation falls back to Save As with the name below.
  // The save therefore succeeds, but in a different file, and the document takes that name.
  view.lockReply = {LockOverrideChoice::Overwrite, false};
  view.lockSaveAsName = path(QStringLiteral("Shared copy.Dgm"));
  EXPECT_TRUE(commands->SaveCurrentFile());
  EXPECT_TRUE(prompts.requests()[0].text.startsWith(
      QStringLiteral("Override the lock and save the file anyway, at the risk of overwriting someone else's changes?")));
  EXPECT_EQ(readFile(file), before);
  EXPECT_EQ(DiagramFileName(), view.lockSaveAsName);
  EXPECT_TRUE(QFileInfo::exists(view.lockSaveAsName));

  // Overwrite confirmed, with locking turned off for good.
  DiagramFileName() = file;
  prompts.clear();
  // The document has its locked name back, so the override form comes up again. This time OK
  // confirms, and the second part of the reply sets FFNoLockFiles in the preferences.
  prompts.answer(PbOk);
  view.lockReply = {LockOverrideChoice::Overwrite, true};
  EXPECT_TRUE(commands->SaveCurrentFile());
  EXPECT_NE(readFile(file), before);
  EXPECT_TRUE(DefaultPrefs.FileFlags & FFNoLockFiles);
}

// Each file fails in its own way, in its signature, its version or its contents. Afterwards there
// must be no arterial, the default name, no lock and no recent entry, and a single error that
// names the file.
TEST_F(DocumentCommands, OpenErrorsLeaveAnEmptyUnnamedDocument) {
  struct Case {
    const char* what;
    QByteArray bytes;
    const char* message;
  };
  // A version the program does not support, padded with zeroes so that the version and not a short
  // length is the reason for refusing it.
  QByteArray v15 = DgmFileHeader(15);
  v15.append(5000, '\0');
  // In letters.Dgm the byte 0x0a is the length, 10, of the signature text QLARDgmABC. Its last
  // three characters should be the version number, so ABC ends up in the message.
  const Case cases[] = {
      {"unknown.Dgm", QByteArray(500, 'x'), "File has an unrecognized format:\r\t\""},
      {"future.Dgm", v15, "Diagram file version not supported:\r\t\""},
      {"old.Dgm", DgmFileHeader(13) + QByteArray(5000, '\0'), "The file\r\t\""},
      {"letters.Dgm", QByteArray("\x01\x0aQLARDgmABC") + QByteArray(100, '\0'), "'ABC' is not a valid integer value"},
      {"import.DgT", QByteArray("Wendrel Diagram Text File ver.800\r\n"), "'' is not a valid integer value"},
      {"version.DgT", QByteArray("Wendrel Diagram Text File ver.8x0\r\n"), "'8x0' is not a valid integer value"},
      {"plans.AAP", QByteArray(131, ' ') + "AAPEX\x91\x01" + QByteArray(300, ' '), "The AAP file\r\t\""},
  };
  for (const Case& c : cases) {
    const QString file = path(QString::fromLatin1(c.what));
    writeFile(file, c.bytes);
    prompts.clear();
    commands->OpenFileWithoutDialog(file);
    EXPECT_EQ(CountArterialFrames(), 0) << c.what;
    // A name left over from the failed file would make the next Save write over it.
    EXPECT_EQ(DiagramFileName(), QStringLiteral("NoName.Dgm")) << c.what;
    ASSERT_EQ(prompts.requests().size(), 1) << c.what;
    EXPECT_TRUE(prompts.requests()[0].text.startsWith(QString::fromLatin1(c.message)))
        << c.what << ": " << prompts.requests()[0].text.toStdString();
    EXPECT_TRUE(prompts.requests()[0].text.contains(file)) << c.what;
    EXPECT_EQ(prompts.requests()[0].kind, PromptKind::Error) << c.what;
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".lock"))) << c.what;
  }
  EXPECT_TRUE(commands->Recent.Items().isEmpty());
}

TEST_F(DocumentCommands, MissingFileAndDefaultExtension) {
  const QString file = savedFile(QStringLiteral("Oak.Dgm"));
  // The name is given without an extension and .Dgm is added, which finds Oak.Dgm.
  commands->OpenFileWithoutDialog(path(QStringLiteral("Oak")));
  EXPECT_EQ(CountArterialFrames(), 2);
  commands->CloseDocument(true);
  commands->OpenFileWithoutDialog(path(QStringLiteral("Gone.Dgm")));
  EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("File not found:\r\t\"%1\"").arg(path(QStringLiteral("Gone.Dgm")))});
  EXPECT_EQ(DiagramFileName(), QStringLiteral("NoName.Dgm"));
  (void)file;
}

// A trip log file is data for the open document and not a document itself, so opening one leaves
// the arterials, the name and the lock as they were.
TEST_F(DocumentCommands, TripLogFileKeepsDocumentNameAndLock) {
  const QString file = savedFile(QStringLiteral("Pine.Dgm"));
  commands->OpenFileWithoutDialog(file);
  TTripLog* log = TripLogs().Add(std::make_unique<TTripLog>());
  log->Header.StartTime = 46000.5;
  const QString trips = path(QStringLiteral("Runs.QlardTrip"));
  ASSERT_TRUE(TTripLogCollection::SaveTripFile(trips, {log}));
  // Emptied again, so that the one trip log counted after the command must have come from the
  // file.
  TripLogs().DeleteAllTripLogs();

  view.dialogAnswers.push_back({trips});
  commands->FileOpenExecute();
  EXPECT_EQ(TripLogs().Count(), 1);
  EXPECT_EQ(CountArterialFrames(), 2);
  EXPECT_EQ(DiagramFileName(), file);
  QString message, hint;
  EXPECT_EQ(QueryFileLock(file, message, hint), FLLockedByUs);
  EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('\n').toStdString();

  // A trip file given on the command line is read into the document too.
  commands->OpenFromCommandLine(ParseCommandLine({trips}));
  // The command line adds to what is already there: one trip log from the dialog and one from
  // here.
  EXPECT_EQ(TripLogs().Count(), 2);
  EXPECT_EQ(DiagramFileName(), file);
}

TEST_F(DocumentCommands, DroppedFilesOpenTheFirstAndMergeTheRest) {
  const QString a = savedFile(QStringLiteral("A.Dgm"));
  const QString b = savedFile(QStringLiteral("B.Dgm"));
  const QString c = savedFile(QStringLiteral("C.Dgm"));
  newDocument();
  // The close question of the changed document: No.
  prompts.answer(PbNo);
  // The first file replaces the open document and the others are merged into it, two arterials
  // each, which makes six. The name stays that of the first, and the close question comes once for
  // the whole drop.
  commands->RecordDragDrop({a, b, c});
  EXPECT_EQ(CountArterialFrames(), 6);
  EXPECT_EQ(DiagramFileName(), a);
  EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Save changes to diagram file?")});

  // Cancel in the question stops the whole drop.
  CurrentDocument().DiagramSaved = false;
  prompts.clear();
  prompts.answer(PbCancel);
  // The question comes before anything is opened, so Cancel leaves the earlier six arterials in
  // place.
  commands->RecordDragDrop({b, c});
  EXPECT_EQ(CountArterialFrames(), 6);
  EXPECT_EQ(DiagramFileName(), a);
}

// The document has three timing plans and the file one. Every intersection needs timings for each
// plan of the document, so the merged ones get the file's plan copied into the other two.
TEST_F(DocumentCommands, MergeOfFewerPlansCopiesTheFirstPlan) {
  const QString one = savedFile(QStringLiteral("One Plan.Dgm"), 1);
  newDocument();
  AddCopyOfTimingPlan(false);
  AddCopyOfTimingPlan(false);
  IntersectionAt(FirstArterialFrame(), 1)->Intersection->Record.Distance = 1234;
  view.dialogAnswers.push_back({one});
  commands->FileDiagramMergeExecute();
  EXPECT_EQ(view.dialogsShown.back().Title, QStringLiteral("Merge Diagram File as new Diagrams"));
  // Merging uses the Open dialog under a title of its own and must put the usual one back, or the
  // next File Open would show the wrong title.
  EXPECT_EQ(FileDialogs().Open.Title, QStringLiteral("Open Diagram File"));
  ASSERT_EQ(CountArterialFrames(), 3);
  EXPECT_FALSE(DiagramSaved());
  EXPECT_EQ(NetworkTimingPlans().size(), 3u);
  // Arterials are counted from 1, so number 2 is the first one that came from the file.
  TDiagramForm* merged = ArterialFrameAt(2);
  ASSERT_EQ(merged->FTimingPlanLayouts.size(), 3u);
  const auto& timings = merged->FFirstIntersection->Intersection->Timings;
  ASSERT_EQ(timings.size(), 3u);
  // The comparison is byte for byte, so any field left out of the copying would show.
  EXPECT_EQ(std::memcmp(&timings[0], &timings[2], sizeof(timings[0])), 0);
}

TEST_F(DocumentCommands, ExportsKeepTheDocumentName) {
  const QString file = savedFile(QStringLiteral("Birch.Dgm"));
  commands->OpenFileWithoutDialog(file);
  // The view treats the last window in its list as the one in front. Moving the first arterial
  // there makes it the one to export, since the second has no intersections.
  std::erase(view.windows, FirstArterialFrame());
  view.windows.push_back(FirstArterialFrame());
  const QStringList recent = commands->Recent.Items();
  // Written, refused with the reason, or not available yet: the document
  // keeps its name in every case.
  const struct {
    const char* name;
    int filter;
    const char* message;  // what the one message says; nullptr: no message
  } cases[] = {{"Birch.AAP", SFAAP, "Use reference file?"},
               {"Birch.kml", SFKml, nullptr},
               {"Birch.CSV", SFUtdf, "Cannot export UTDF files."}};
  for (const auto& c : cases) {
    prompts.clear();
    // The type picked in the dialog turns Save As into an export, after which the document must
    // keep its own name.
    view.dialogAnswers.push_back({path(QLatin1String(c.name)), c.filter});
    commands->FileSaveAsExecute();
    EXPECT_EQ(DiagramFileName(), file) << c.name;
    if (!c.message) {
      EXPECT_EQ(prompts.requests().size(), 0) << c.name;
      EXPECT_TRUE(QFileInfo::exists(path(QLatin1String(c.name)))) << c.name;
      continue;
    }
    ASSERT_EQ(prompts.requests().size(), 1) << c.name;
    EXPECT_TRUE(prompts.requests()[0].text.contains(QLatin1String(c.message))) << c.name;
  }
  // An export is not a document to return to, so the recent list stays as it was.
  EXPECT_EQ(commands->Recent.Items(), recent);
  QString message, hint;
  EXPECT_EQ(QueryFileLock(file, message, hint), FLLockedByUs);
}

// Yes to "Export AAP.TMP?" at close writes the transfer file beside the
// document; with several arterials it warns, and the close goes on.
TEST_F(DocumentCommands, TheAAPTransferFileAtClose) {
  // The file has two arterials, which is what brings up the warning that an AAP file can hold just
  // one.
  const QString file = savedFile(QStringLiteral("Elm.Dgm"));
  commands->OpenFileWithoutDialog(file);
  ASSERT_EQ(CountArterialFrames(), 2);
  // The arterial with intersections is the active one.
  std::erase(view.windows, FirstArterialFrame());
  view.windows.push_back(FirstArterialFrame());
  MarkDocumentChanged(DCArterials, true);
  AAPExportNotNeeded() = false;
  // The diagram counts as saved while the AAP export is still due, so the close asks about the
  // export and not about saving changes.
  SetDocumentSavedState(true, false);
  prompts.clear();
  // Yes to the export and No to the reference file. The third text has no scripted reply, and the
  // close goes on after it.
  prompts.answers({PbYes, PbNo});
  EXPECT_TRUE(commands->QueryCloseDocument());
  EXPECT_EQ(prompts.texts(), (QStringList{QStringLiteral("AAP transfer file not exported.\r\nExport AAP.TMP?"),
                                          QStringLiteral("Use reference file?"),
                                          QStringLiteral("The loaded diagram file has multiple arteries, but an AAP "
                                                         "file can have only one artery.\r\nOnly the current artery "
                                                         "was saved.")}));
  EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("AAP.TMP"))));
  EXPECT_EQ(DiagramFileName(), file);
  // Written once, it is not offered again.
  prompts.clear();
  EXPECT_TRUE(commands->QueryCloseDocument());
  EXPECT_EQ(prompts.texts(), QStringList());
}

TEST_F(DocumentCommands, PicturesOfTheSelectedDiagram) {
  const QString file = savedFile(QStringLiteral("Cedar.Dgm"));
  commands->OpenFileWithoutDialog(file);
  // Three answers for the three saves in the loop, used in this order.
  view.dialogAnswers.push_back({path(QStringLiteral("Cedar.PNG")), SFPNG});
  view.dialogAnswers.push_back({path(QStringLiteral("Cedar.Bmp")), SFBitmap});
  view.dialogAnswers.push_back({path(QStringLiteral("Cedar.EMF")), SFMetafile});
  for (int i = 0; i < 3; ++i) commands->FileSaveAsExecute();
  EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('\n').toStdString();
  // The pictures are as large as the diagram's paint box, so this is the size expected from both
  // bitmap formats.
  const QSize size = view.paintBoxSize(FirstArterialFrame());
  ASSERT_FALSE(size.isEmpty());
  const QImage png(path(QStringLiteral("Cedar.PNG")), "PNG");
  EXPECT_EQ(png.size(), size);
  // The corner lies outside the drawing, so it must have the background colour; a picture left
  // unpainted would be noticed here.
  EXPECT_EQ(png.pixelColor(0, 0), DiagramColor(DCBackground));
  const QImage bmp(path(QStringLiteral("Cedar.Bmp")), "BMP");
  EXPECT_EQ(bmp.size(), size);
  // For this type the file contains SVG text, so it is checked as text and not loaded as an image.
  const QByteArray svg = readFile(path(QStringLiteral("Cedar.EMF")));
  EXPECT_TRUE(svg.contains("<svg"));
  EXPECT_TRUE(svg.contains("Meridane QLAR 8.0"));
  // Drawing into a file must leave the diagram set for the screen again.
  EXPECT_TRUE(FirstArterialFrame()->FDiagramFlags & DFScreenDrawing);
  EXPECT_EQ(DiagramFileName(), file);
}

TEST_F(DocumentCommands, ExtractWritesOneArteryAndKeepsTheDocument) {
  const QString file = savedFile(QStringLiteral("Two.Dgm"));
  commands->OpenFileWithoutDialog(file);
  view.dialogAnswers.push_back({path(QStringLiteral("One.Dgm")), SFDiagram});
  commands->FileExtractExecute();
  EXPECT_EQ(view.dialogsShown.back().Title, QStringLiteral("Save Selected Arterial Diagram"));
  // Save As proposes the document's name; here the field is empty, since the extract is a
  // different file.
  EXPECT_EQ(view.dialogsShown.back().FileName, QString());
  EXPECT_EQ(DiagramFileName(), file);
  // The extract is written but not opened, so it gets no lock and the document keeps its own.
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("One.Dgm.lock"))));
  QString message, hint;
  EXPECT_EQ(QueryFileLock(file, message, hint), FLLockedByUs);
  commands->CloseDocument(true);
  commands->OpenFileWithoutDialog(path(QStringLiteral("One.Dgm")));
  EXPECT_EQ(CountArterialFrames(), 1);
}

// Every stored link slot of the document, in canonical order.
std::vector<LinkSlot> AllLinkSlots() {
  std::vector<LinkSlot> all;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    for (const LinkSlot& s : n->Parameters().Record.LinkSlots) all.push_back(s);
  });
  return all;
}

// Links are stored as rings of slots that can run through several arterials. A file with one
// artery must not name intersections outside it, so the rings are closed up for writing and put
// back in the document afterwards.
TEST_F(DocumentCommands, ExtractOfALinkedArteryNamesOnlyItsOwnIntersectionsAndGivesTheLinksBack) {
  newDocument(4);
  TDiagramForm* first = FirstArterialFrame();
  TDiagramForm* second = CreateArterialFrame(false, false);
  for (int i = 1; i <= 3; ++i) InsertIntersection(second, i, false);
  // A slot of an unlinked intersection names that intersection itself. Exchanging the slots of two
  // intersections therefore joins their rings into one.
  auto link = [](IntersectionLink* a, IntersectionLink* b, int kind) {
    std::swap(a->Parameters().Record.LinkSlots[kind], b->Parameters().Record.LinkSlots[kind]);
  };
  link(IntersectionAt(first, 2), IntersectionAt(second, 1), LKEverything);
  link(IntersectionAt(first, 3), IntersectionAt(second, 3), LKOffsetsOnly);
  link(IntersectionAt(second, 2), IntersectionAt(first, 3), LKOffsetsOnly);  // 2 -> first 3 -> 3 -> 2
  // The slots were changed directly, so the program has to be told that the links are different.
  MarkLinksChanged();
  // Selects the artery to extract.
  CurrentDiagramWindow() = second;
  const std::vector<LinkSlot> before = AllLinkSlots();

  // A writer that fails leaves every slot as it was.
  view.dialogAnswers.push_back({dir.filePath(QStringLiteral("missing/folder/One.Dgm")), SFDiagram});
  commands->FileExtractExecute();
  // The folder does not exist, so writing fails. The slots must be put back on this path as well,
  // not just after a successful save.
  EXPECT_EQ(AllLinkSlots(), before);

  view.dialogAnswers.push_back({path(QStringLiteral("One.Dgm")), SFDiagram});
  commands->FileExtractExecute();
  EXPECT_EQ(AllLinkSlots(), before);
  commands->CloseDocument(true);
  prompts.clear();
  commands->OpenFileWithoutDialog(path(QStringLiteral("One.Dgm")));
  ASSERT_EQ(CountArterialFrames(), 1);
  EXPECT_EQ(CountIntersections(FirstArterialFrame()), 3);
  const std::vector<LinkSlot> alone = AllLinkSlots();
  // Three slots for each of the three intersections, with the artery now numbered 1. The ring
  // through 2, 3 and an outside intersection shrinks to 2 and 3 naming each other. The link of
  // intersection 1 led outside, so it names itself again.
  const std::vector<LinkSlot> expected = {{1, 1}, {1, 1}, {1, 1}, {1, 2}, {1, 2}, {1, 3},
                                          {1, 3}, {1, 3}, {1, 2}};
  EXPECT_EQ(alone, expected);
  EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join(QStringLiteral(" | ")).toStdString();
}

TEST_F(DocumentCommands, CopyDiagramPutsThreeFormatsAndPasteAddsOneStepToUndo) {
  newDocument(4);
  CreateArterialFrame(false, false);
  InsertIntersection(ArterialFrameAt(2), 1, false);
  // Links the two arterials, so that copying one of them has to deal with a link that leads out of
  // it.
  std::swap(IntersectionAt(ArterialFrameAt(1), 2)->Parameters().Record.LinkSlots[LKEverything],
            IntersectionAt(ArterialFrameAt(2), 1)->Parameters().Record.LinkSlots[LKEverything]);
  MarkLinksChanged();
  const std::vector<LinkSlot> before = AllLinkSlots();
  TDiagramForm* selected = commands->GetSelectedDiagram(true);
  ASSERT_NE(selected, nullptr);
  const int copiedCount = CountIntersections(selected);
  prompts.clear();
  commands->EditCopyDiagramExecute(false);
  EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
  // Copying may rearrange links for the copy, but the document's own must be the same afterwards.
  EXPECT_EQ(AllLinkSlots(), before);

  ASSERT_TRUE(clipboard().hasFormat(QStringLiteral("QLARD Diagram")));
  const QByteArray svg = clipboard().data(QStringLiteral("image/svg+xml"));
  QXmlStreamReader xml(svg);
  QStringList texts;
  // Reads through to the end even after the texts are found, so the error check covers the
  // complete XML.
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && (xml.name() == QStringLiteral("title") || xml.name() == QStringLiteral("desc")))
      texts << xml.readElementText();
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(texts, (QStringList{QStringLiteral("Meridane QLAR 8.0"),
                                QStringLiteral("Time-Space or Platoon-Progression Diagram")}));
  const QImage png = QImage::fromData(clipboard().data(QStringLiteral("image/png")), "PNG");
  EXPECT_EQ(png.size(), view.paintBoxSize(selected));

  TUndoList* list = DocumentUndoList();
  ASSERT_NE(list, nullptr);
  const int steps = list->Count();
  commands->EditPasteExecute();
  EXPECT_EQ(CountArterialFrames(), 3);
  EXPECT_EQ(CountIntersections(ArterialFrameAt(3)), copiedCount);
  EXPECT_FALSE(DiagramSaved());
  // Pasting a whole arterial with all its intersections is a single step, so one Undo takes it
  // away.
  ASSERT_EQ(list->Count(), steps + 1);
  list->Undo();
  EXPECT_EQ(CountArterialFrames(), 2);
}

// Copy Intersection then Paste, Cut Intersection and Cut Diagram: one step
// each, and one Undo gives back every byte of the document.
TEST_F(DocumentCommands, CutsAndAPastedIntersectionAreOneStepEachThatUndoGivesBack) {
  newDocument(4);  // Eastbound
  TDiagramForm* first = FirstArterialFrame();
  TDiagramForm* second = CreateArterialFrame(false, false);
  // Turned to North while the first arterial is Eastbound, so a pasted intersection has to be
  // rotated.
  second->ArterialParms().Orientation = ORNorth;
  for (int i = 1; i <= 3; ++i) InsertIntersection(second, i, false);
  std::swap(IntersectionAt(first, 2)->Parameters().Record.LinkSlots[LKEverything],
            IntersectionAt(second, 1)->Parameters().Record.LinkSlots[LKEverything]);
  // A recognisable value on approach 0, used below to find out where the rotation puts that
  // approach.
  IntersectionAt(first, 3)->Parameters().Record.Approaches[0].Movements[0].MinimumSplit = 9.0f;
  MarkLinksChanged();
  TUndoList* list = DocumentUndoList();
  ASSERT_NE(list, nullptr);
  // The stream names the window in front; always the same one here.
  const auto serialise = [&] {
    view.bringToFront(first);
    CurrentDiagramWindow() = nullptr;
    return StoreDiagramStream(nullptr);
  };
  // Editing commands act on the window in front and its selected intersection. The selection state
  // must be set too, to say that an intersection is what is selected.
  const auto select = [&](TDiagramForm* w, int node) {
    view.bringToFront(w);
    w->FSelectedIntersection = IntersectionAt(w, node);
    w->SelectionState = SSIntersection;
  };
  const QByteArray before = serialise();
  const int steps = list->Count();

  select(first, 3);
  commands->EditCopyIntersectionExecute(false);
  ASSERT_TRUE(clipboard().hasFormat(QStringLiteral("QLARD Intersection")));
  // Copying changes nothing in the document, so it adds no undo step either.
  EXPECT_TRUE(serialise() == before);
  EXPECT_EQ(list->Count(), steps);

  // Into the Northbound arterial after its first: turned from East to North
  // (three quarter turns), so approach 0 holds the old approach 2.
  select(second, 1);
  commands->EditPasteExecute();
  ASSERT_EQ(CountIntersections(second), 4);
  EXPECT_EQ(IntersectionAt(second, 2)->Parameters().Record.Orientation, 0);
  // Three quarter turns carry approach 0 to place 3, and the marked split of 9 moves with it.
  EXPECT_EQ(IntersectionAt(second, 2)->Parameters().Record.Approaches[3].Movements[0].MinimumSplit, 9.0f);
  ASSERT_EQ(list->Count(), steps + 1);
  list->Undo();
  EXPECT_TRUE(serialise() == before) << "paste";

  // Intersection 2 is linked to the second arterial. Undoing the cut therefore has to mend the
  // link over there as well as bring the intersection back, which the comparison of the whole
  // document covers.
  select(first, 2);
  commands->EditCopyIntersectionExecute(true);
  EXPECT_EQ(CountIntersections(first), 3);
  ASSERT_EQ(list->Count(), steps + 1);
  list->Undo();
  EXPECT_TRUE(serialise() == before) << "cut intersection";

  // The selected intersection makes no difference to this command: it takes the arterial of the
  // window in front.
  select(second, 1);
  commands->EditCopyDiagramExecute(true);
  EXPECT_EQ(CountArterialFrames(), 1);
  EXPECT_TRUE(clipboard().hasFormat(QStringLiteral("QLARD Diagram")));
  ASSERT_EQ(list->Count(), steps + 1);
  list->Undo();
  EXPECT_TRUE(serialise() == before) << "cut diagram";
  EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

// Saves the look of one diagram, applies it to all of them and checks the diagram that had not
// been changed. Both commands borrow the file dialogs and are checked for the titles they set.
TEST_F(DocumentCommands, TemplateSavedFromOneDiagramAppliesToAll) {
  newDocument(3);
  CreateArterialFrame(false, false);
  TDiagramForm* selected = commands->GetSelectedDiagram(false);
  ASSERT_NE(selected, nullptr);
  // 10.5 can be stored exactly as a float, so the comparisons below can ask for equality.
  selected->FDiagramParms.Width = 10.5f;
  view.dialogAnswers.push_back({path(QStringLiteral("Look.Tpl")), 1});
  commands->TemplateSaveExecute();
  EXPECT_EQ(view.dialogsShown.back().Title, QStringLiteral("Save Template"));
  EXPECT_EQ(view.dialogsShown.back().DefaultExtension, QStringLiteral("Tpl"));
  view.dialogAnswers.push_back({path(QStringLiteral("Look.Tpl")), 1});
  // True applies the template to all diagrams and not just to the selected one.
  commands->TemplateApplyExecute(true);
  EXPECT_EQ(view.dialogsShown.back().Title, QStringLiteral("Apply Template"));
  EXPECT_EQ(view.dialogsShown.back().HelpContext, 121);
  EXPECT_EQ(ArterialFrameAt(1)->FDiagramParms.Width, 10.5f);
  EXPECT_EQ(ArterialFrameAt(2)->FDiagramParms.Width, 10.5f);
  // A file that is gone is reported by the command runner.
  prompts.clear();
  view.dialogAnswers.push_back({path(QStringLiteral("Gone.Tpl")), 1});
  // Called through the runner, which turns the failure into one message and the result false
  // instead of letting it out of the command.
  EXPECT_FALSE(commands->Runner.Run([&] { commands->TemplateApplyExecute(true); }));
  EXPECT_EQ(prompts.texts().size(), 1);
  // The borrowed title must be taken back even when applying fails halfway.
  EXPECT_NE(FileDialogs().Open.Title, QStringLiteral("Apply Template"));
}

// The trip logs' plan sets follow the plans when one is deleted and when
// the deletion is undone.
TEST_F(DocumentCommands, TripLogPlanSetsFollowADeletedPlanAndItsUndo) {
  newDocument();
  AddCopyOfTimingPlan(false);
  AddCopyOfTimingPlan(false);
  TTripLog* log = TripLogs().Add(std::make_unique<TTripLog>());
  log->Plans.Clear();
  log->Plans.Include(1);
  log->Plans.Include(2);
  // Plans are numbered from 0. Plan 1 leaves the set {1, 2} and plan 2 moves down into its place,
  // so {1} is left, now meaning the former plan 2.
  RemoveTimingPlan(1, true);
  EXPECT_EQ(log->Plans.Plans(), std::vector<int32_t>{1});
  DocumentUndoList()->Undo();
  // Undo puts the plan back in the middle, so the numbers after it have to move up again.
  EXPECT_EQ(log->Plans.Plans(), (std::vector<int32_t>{1, 2}));
}

// Follows the states the view receives as the document goes from none to an empty diagram, one
// with intersections and a saved one. Save needs something worth saving, while DiagramExists is
// satisfied by an empty diagram.
TEST_F(DocumentCommands, ActionStatesOfEmptyUnsavedAndSavedDocuments) {
  EXPECT_FALSE(view.states.Save);
  EXPECT_FALSE(view.states.DiagramExists);
  newDocument(0);
  EXPECT_TRUE(view.states.DiagramExists);
  EXPECT_FALSE(view.states.Save);  // one diagram without intersections
  commands->FileCloseExecute();
  newDocument();
  EXPECT_TRUE(view.states.Save);
  EXPECT_FALSE(view.states.CycleTimer);
  EXPECT_FALSE(view.states.Paste);
  clipboard().setText(QStringLiteral("123 Main St"));
  // Changing the clipboard is not a document command, so the states are brought up to date by hand
  // before they are checked.
  commands->UpdateActionStates();
  EXPECT_TRUE(view.states.Paste);
  clipboard().setData(QStringLiteral("QLARD Intersection"), QByteArray(10, '\0'));
  commands->UpdateActionStates();
  EXPECT_FALSE(view.states.Paste);
  clipboard().clear();
  saveAs(QStringLiteral("Saved.Dgm"));
  EXPECT_TRUE(view.states.Save);
  EXPECT_TRUE(view.states.DiagramExists);
}

// The plan's name appears in the caption only while there is a choice between plans; back at one
// plan it goes away.
TEST_F(DocumentCommands, CaptionNamesThePlanWhenThereAreSeveral) {
  newDocument();
  AddCopyOfTimingPlan(false);
  commands->RefreshMainCaption();
  EXPECT_EQ(view.caption, QStringLiteral("Meridane QLAR [NoName.Dgm] - ") + CurrentPlan().Name.toQString());
  RemoveTimingPlan(1, false);
  commands->RefreshMainCaption();
  EXPECT_EQ(view.caption, QStringLiteral("Meridane QLAR [NoName.Dgm]"));
}

TEST_F(DocumentCommands, ZoomBoxFollowsTheActiveDiagram) {
  newDocument();
  FirstArterialFrame()->ScaleToFit = false;
  FirstArterialFrame()->ScalingFactor = 90;
  commands->ChildFormActivated();
  // 90 percent is not an entry of the zoom box, so no entry is selected, but the box stays usable.
  EXPECT_EQ(view.zoomIndex, -1);
  EXPECT_TRUE(view.zoomEnabled);
  FirstArterialFrame()->ScalingFactor = 100;
  commands->ChildFormActivated();
  EXPECT_EQ(view.zoomIndex, ZoomBoxItems().indexOf(QStringLiteral("100%")));
  // Activating a child window is also what makes it the current diagram window.
  EXPECT_EQ(CurrentDiagramWindow(), FirstArterialFrame());
}

// The file has been opened and is then added once more. The trace must contain a single run of
// three lines in this order: the start, the name added and the caption.
TEST_F(DocumentCommands, AddingToTheRecentListKeepsOneTraceEntry) {
  const QString file = savedFile(QStringLiteral("Trace.Dgm"));
  commands->OpenFileWithoutDialog(file);
  commands->AddCurrentFileToRecentList();
  EXPECT_EQ(TraceLog().filter(QStringLiteral("UpdateMRUList: ")),
            (QStringList{QStringLiteral("UpdateMRUList: Updating MRUFileList."),
                         QStringLiteral("UpdateMRUList: Adding %1.").arg(file),
                         QStringLiteral("UpdateMRUList: Updating MainCaption.")}));
}

// A file whose bytes stop in the middle of its sections.
QString damagedCopy(const QString& file, const QString& name) {
  QByteArray bytes = readFile(file);
  // Two thirds keep the signature and the first sections, so reading begins normally and fails on
  // the way, when part of a document has already been built.
  bytes.truncate(bytes.size() * 2 / 3);
  const QString damaged = QFileInfo(file).dir().filePath(name);
  writeFile(damaged, bytes);
  return damaged;
}

// A file can be read into a second document while the first stays open. The file has two plans and
// the open document one, so anything written to the wrong document would show.
TEST_F(DocumentCommands, ADocumentReadBesideTheOpenOneTouchesNeitherItNorItsWindows) {
  const QString a = savedFile(QStringLiteral("A.Dgm"));
  const QString b = savedFile(QStringLiteral("B.Dgm"), 2);
  commands->OpenFileWithoutDialog(a);
  ASSERT_EQ(view.windows.size(), 2u);
  const std::vector<TDiagramForm*> windows = view.windows;
  const QByteArray before = StoreDiagramStream(nullptr);
  const int undoSteps = DocumentUndoList()->Count();

  std::unique_ptr<Document> other = ReadIntoNewDocument([&] {
    TDiagramLoadingParser parser;
    LoadDiagramFile(b, CurrentDgmVersion, parser);
  });
  ASSERT_TRUE(other);
  EXPECT_NE(other->FirstArterialFrame, nullptr);
  EXPECT_EQ(other->NetworkTimingPlans.size(), 2u);
  // Destroyed before the comparisons, so that they also cover what the clean-up of the second
  // document might do to the open one.
  other.reset();

  EXPECT_EQ(StoreDiagramStream(nullptr), before);
  EXPECT_EQ(view.windows, windows);
  EXPECT_EQ(NetworkTimingPlans().size(), 1u);
  EXPECT_TRUE(DiagramSaved());
  EXPECT_EQ(DocumentUndoList()->Count(), undoSteps);
  EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('\n').toStdString();
}

// The damaged file must be found out before the open document is given up. The bytes, the list of
// windows, the name and the saved state are all compared with those from before.
TEST_F(DocumentCommands, AFileThatDoesNotReadLeavesTheOpenDocumentAndItsWindows) {
  const QString a = savedFile(QStringLiteral("A.Dgm"));
  const QString damaged = damagedCopy(savedFile(QStringLiteral("B.Dgm")), QStringLiteral("Damaged.Dgm"));
  commands->OpenFileWithoutDialog(a);
  const std::vector<TDiagramForm*> windows = view.windows;
  const QByteArray before = StoreDiagramStream(nullptr);

  prompts.answer(PbOk);
  EXPECT_FALSE(OpenDocumentFile(damaged, true, false));
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].kind, PromptKind::Error);
  EXPECT_EQ(StoreDiagramStream(nullptr), before);
  // Compares the window pointers and not just their number, so windows closed and created again
  // would be noticed.
  EXPECT_EQ(view.windows, windows);
  EXPECT_EQ(DiagramFileName(), a);
  EXPECT_TRUE(DiagramSaved());
}

TEST_F(DocumentCommands, AMergeIsOneUndoStepThatRestoresTheDocumentAndKeepsTheHistory) {
  const QString a = savedFile(QStringLiteral("A.Dgm"));
  const QString b = savedFile(QStringLiteral("B.Dgm"), 2);
  commands->OpenFileWithoutDialog(a);
  AddCopyOfTimingPlan(true);  // an edit before the merge, with its own undo step
  ASSERT_EQ(DocumentUndoList()->Count(), 1);
  // Taken after the extra plan was added: undoing the merge has to lead back to this state and not
  // to the file as it was opened.
  const QByteArray before = StoreDiagramStream(nullptr);

  view.dialogAnswers.push_back({b});
  commands->FileDiagramMergeExecute();
  // Two arterials of the open document and two from the file.
  ASSERT_EQ(CountArterialFrames(), 4);
  EXPECT_EQ(view.windows.size(), 4u);
  EXPECT_FALSE(DiagramSaved());
  ASSERT_EQ(DocumentUndoList()->Count(), 2);
  EXPECT_EQ(DocumentUndoList()->UndoCaption(), QStringLiteral("&Undo Merge Diagram File"));

  DocumentUndoList()->Undo();
  EXPECT_EQ(StoreDiagramStream(nullptr), before);
  EXPECT_EQ(CountArterialFrames(), 2);
  EXPECT_EQ(view.windows.size(), 2u);
  EXPECT_EQ(DiagramFileName(), a);
  // The step before the merge is still there and still undoes.
  ASSERT_EQ(DocumentUndoList()->Count(), 1);
  DocumentUndoList()->Undo();
  EXPECT_EQ(NetworkTimingPlans().size(), 1u);
  // With both steps undone the document equals its file again, so it counts as saved.
  EXPECT_TRUE(DiagramSaved());
}

// A merge that breaks off must leave no trace: no arterials, no change mark and no empty undo
// step.
TEST_F(DocumentCommands, AFailedMergeLeavesTheDocumentItsSavedStateAndItsHistory) {
  const QString a = savedFile(QStringLiteral("A.Dgm"));
  const QString damaged = damagedCopy(savedFile(QStringLiteral("B.Dgm")), QStringLiteral("Damaged.Dgm"));
  commands->OpenFileWithoutDialog(a);
  const QByteArray before = StoreDiagramStream(nullptr);
  ASSERT_TRUE(DiagramSaved());

  prompts.answer(PbOk);
  view.dialogAnswers.push_back({damaged});
  commands->FileDiagramMergeExecute();
  EXPECT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(StoreDiagramStream(nullptr), before);
  EXPECT_EQ(view.windows.size(), 2u);
  EXPECT_TRUE(DiagramSaved());
  EXPECT_EQ(DocumentUndoList()->Count(), 0);
}


// ---------------------------------------------------------------- older versions

TEST_F(DocumentCommands, SavingInAnOlderVersionJudgesTheBackupByThatVersionsLeastLength) {
  newDocument();
  const QString file = path(QStringLiteral("Old.Dgm"));
  const QDateTime older = QDateTime::currentDateTime().addSecs(-3600);
  writeFile(file, QByteArray(2000, 'x'));
  {
    QFile f(file);
    // setFileTime needs an open file. ReadWrite keeps the content, whereas opening for writing
    // alone would empty it first.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(older, QFileDevice::FileModificationTime));
  }
  const QString backup = BackupFileFor(file);
  QDir().mkpath(QFileInfo(backup).absolutePath());
  writeFile(backup, QByteArray(5000, 'b'));
  {
    QFile f(backup);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The backup is made 60 seconds older than the file, so it is not refused for being newer and
    // the length rule decides.
    ASSERT_TRUE(f.setFileTime(older.addSecs(-60), QFileDevice::FileModificationTime));
  }
  // 2,000 bytes are a plausible version-10 file (at least 864), though not a
  // plausible current one (4,263): the backup is replaced without a warning.
  view.dialogAnswers.push_back({file, SFDiagram30});
  commands->FileSaveAsExecute();
  EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('\n').toStdString();
  EXPECT_EQ(readFile(backup), QByteArray(2000, 'x'));
  const QByteArray written = readFile(file);
  // After the first byte comes 0x0a, the length 10 of the signature text, and then the text
  // itself, which ends in the version 010.
  EXPECT_EQ(written.mid(1, 11), QByteArray("\x0aQLARDgm010"));
  // 2,016 bytes, seven units of 288 for an arterial of six intersections.
  EXPECT_EQ(written.size(), 288 * 7);
  // The older file opens again.
  commands->CloseDocument(true);
  commands->OpenFileWithoutDialog(file);
  EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('\n').toStdString();
  EXPECT_EQ(CountArterialFrames(), 1);
  EXPECT_EQ(CountIntersections(FirstArterialFrame()), 6);
}

TEST_F(DocumentCommands, AnOlderFileMergedIntoALaterPlanIsOneUndoStep) {
  // A version-12 file of two arterials.
  newDocument(3);
  CreateArterialFrame(false, false);
  const QString old = path(QStringLiteral("Twelve.Dgm"));
  view.dialogAnswers.push_back({old, SFDiagram50});
  commands->FileSaveAsExecute();
  // Checks that the file really is of version 12; otherwise the merge below would test the current
  // format.
  ASSERT_EQ(readFile(old).mid(1, 11), QByteArray("\x0aQLARDgm012"));
  commands->CloseDocument(true);

  newDocument(4);
  AddCopyOfTimingPlan(false);
  AddCopyOfTimingPlan(false);
  // Plans count from 0, so the third is current while the file is merged.
  NetworkParms().CurrentTimingPlan = 2;
  // A value found in the third plan alone, so a merge that wrote into the existing timings of the
  // current plan would be noticed.
  IntersectionAt(FirstArterialFrame(), 1)->Intersection->Timings[2].Offset = 42.0f;
  const QByteArray before = StoreDiagramStream(nullptr);
  // Collects the bytes of every intersection of the first arterial, the one that was there before
  // the merge.
  auto intersections = [] {
    QByteArray all;
    for (IntersectionLink* n = FirstArterialFrame()->FFirstIntersection; n; n = n->Next)
      all += StoreIntersectionStream(FirstArterialFrame(), n);
    return all;
  };
  const QByteArray existing = intersections();
  prompts.clear();
  view.dialogAnswers.push_back({old});
  commands->FileDiagramMergeExecute();
  EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('\n').toStdString();
  ASSERT_EQ(CountArterialFrames(), 3);
  TDiagramForm* added = ArterialFrameAt(2);
  const auto& timings = added->FFirstIntersection->Intersection->Timings;
  ASSERT_EQ(timings.size(), 3u);
  // The file brings one set of timings. It has to fill all three plans of the new arterial and not
  // just the current one, so the first two are both compared with the third.
  EXPECT_EQ(std::memcmp(&timings[0], &timings[2], sizeof(timings[0])), 0);
  EXPECT_EQ(std::memcmp(&timings[1], &timings[2], sizeof(timings[0])), 0);
  EXPECT_EQ(intersections(), existing);
  // The two plans were added without undo steps, so the one step counted here is the merge.
  ASSERT_EQ(DocumentUndoList()->Count(), 1);
  DocumentUndoList()->Undo();
  EXPECT_EQ(StoreDiagramStream(nullptr), before);
}

// The document is saved in version 11 and stays open with its one plan. Merging the timing plans
// of that same file then adds a second plan.
TEST_F(DocumentCommands, TimingPlansMergedFromAVersionElevenFileAddOnePlan) {
  newDocument(3);
  FirstArterialFrame()->ArterialParms().Orientation = ORNorth;
  for (int i = 1; i <= 3; ++i) IntersectionAt(FirstArterialFrame(), i)->Intersection->Record.IDNumber = i;
  const QString old = path(QStringLiteral("Eleven.Dgm"));
  view.dialogAnswers.push_back({old, SFDiagram40});
  commands->FileSaveAsExecute();
  ASSERT_EQ(readFile(old).mid(1, 11), QByteArray("\x0aQLARDgm011"));
  ASSERT_EQ(NetworkTimingPlans().size(), 1u);
  prompts.clear();
  view.dialogAnswers.push_back({old});
  commands->FileTimingPlanMergeExecute();
  EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('\n').toStdString();
  EXPECT_EQ(NetworkTimingPlans().size(), 2u);
}

// InstallSlotsAtDefault names the slots that nobody has filled yet. The older formats and the
// screen metrics must not be among them.
TEST_F(DocumentCommands, TheCompositionRootInstallsTheOlderFormatsAndTheScreen) {
  EXPECT_TRUE(OlderDgmFormatsAvailable());
  const QStringList waiting = InstallSlotsAtDefault();
  EXPECT_FALSE(waiting.contains(QStringLiteral("installOlderDgmFormats")));
  EXPECT_FALSE(waiting.contains(QStringLiteral("installScreenMetrics")));
}

}  // namespace
}  // namespace wl
