// The sample document beside the program: it is what the generator writes,
// and it opens as two linked arterials with two plans.
#include "fakemainview.h"
#include "files/diagramfiles.h"
#include "files/olderdgm.h"
#include "gps/triplogcollection.h"
#include "model/document.h"
#include "model/linking.h"
#include "model/network.h"
#include "model/preferences.h"
#include "sampledocument.h"
#include "support/testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wl {
namespace {

// The source folder is compiled in as part of the literal, so the test finds the file whatever
// directory it is run from.
QString committedSample() {
  return QStringLiteral(WENDREL_SOURCE_DIR "/Samples/") + QLatin1String(test::SampleFileName);
}

// A file that cannot be opened reads as empty. The callers first assert that the fresh file was
// written, so a missing committed file shows up as a difference.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Compares byte for byte. This can work only while the generator puts nothing into the file that
// depends on the time or the machine; a change to the generator or to the file format calls for
// writing the sample again.
TEST(Sample, CommittedFileIsWhatTheGeneratorWrites) {
  ResetApplicationSettings();
  QTemporaryDir dir;
  const QString fresh = dir.filePath(QStringLiteral("fresh.Dgm"));
  ASSERT_TRUE(test::WriteSampleDocument(fresh));
  // The generator leaves its document as the current one, so it is cleared before the test ends.
  ResetDiagramDocument();
  EXPECT_EQ(readFile(fresh), readFile(committedSample()))
      << "Samples/" << test::SampleFileName << " is out of date: run make_sample_document";
}

TEST(Sample, OpensAsTwoLinkedArterialsWithTwoPlans) {
  ResetApplicationSettings();
  test::TempSettingsRoot settings;
  test::ScriptedPrompts prompts;
  test::FakeMainView view;
  // A copy, so that its lock file does not land in the source tree.
  QTemporaryDir dir;
  const QString copy = dir.filePath(QLatin1String(test::SampleFileName));
  ASSERT_TRUE(QFile::copy(committedSample(), copy));
  {
    MainCommands commands(view);
    // Declared after commands, so the installed hooks are released before the object that they
    // refer to is destroyed.
    const std::vector<ScopedInstall> installed = InstallMainCommands(commands);
    commands.Startup(QString(), QString());
    commands.OpenFromCommandLine(ParseCommandLine({copy}));
    ASSERT_EQ(CountArterialFrames(), 2);
    EXPECT_EQ(FirstArterialFrame()->Caption, QStringLiteral("Riverside Drive"));
    EXPECT_EQ(CountIntersections(ArterialFrameAt(1)), 7);
    EXPECT_EQ(CountIntersections(ArterialFrameAt(2)), 6);
    ASSERT_EQ(NetworkTimingPlans().size(), 2u);
    EXPECT_EQ(NetworkTimingPlans()[1].Name.toQString(), QStringLiteral("PM Peak"));
    EXPECT_FLOAT_EQ(NetworkTimingPlans()[1].CycleLength, 120.0f);
    // Positions count from 1. Harbor Blvd is third on the first arterial, and its link must name
    // the fourth intersection of the second, which is Riverside Dr.
    IntersectionLink* crossing = IntersectionAt(ArterialFrameAt(1), 3);
    const LinkSlot link = crossing->Intersection->Record.LinkSlots[LKEverything];
    EXPECT_EQ(link.Artery, 2);
    EXPECT_EQ(link.Intersection, 4);
    EXPECT_TRUE(DiagramSaved());
    // Opening must ask the user nothing. If a prompt did appear, its text is printed with the
    // failure.
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('\n').toStdString();
    // The copies agree already: syncing them again changes nothing.
    const QByteArray opened = StoreDiagramStream(nullptr);
    for (int round = 0; round < 3; ++round) SyncEveryLinkedIntersection();
    EXPECT_EQ(StoreDiagramStream(nullptr), opened);
    commands.CloseDocument(true);
  }
}

// The example of the examples folder: one arterial stored as a
// platoon-progression diagram, the two directions in alternate cycles.
TEST(Sample, PlatoonExampleIsWhatTheGeneratorWritesAndOpensAsAPlatoonDiagram) {
  ResetApplicationSettings();
  const QString committed = QStringLiteral(WENDREL_SOURCE_DIR "/examples/") + QLatin1String(test::PlatoonExampleFileName);
  QTemporaryDir dir;
  const QString fresh = dir.filePath(QStringLiteral("fresh.Dgm"));
  ASSERT_TRUE(test::WritePlatoonExample(fresh));
  // Empties the document that the generator built, so that what is checked below can come only
  // from opening the file.
  ResetDiagramDocument();
  EXPECT_EQ(readFile(fresh), readFile(committed))
      << "examples/" << test::PlatoonExampleFileName << " is out of date: run make_sample_document --platoon";

  test::TempSettingsRoot settings;
  test::ScriptedPrompts prompts;
  test::FakeMainView view;
  const QString copy = dir.filePath(QLatin1String(test::PlatoonExampleFileName));
  ASSERT_TRUE(QFile::copy(committed, copy));
  MainCommands commands(view);
  const std::vector<ScopedInstall> installed = InstallMainCommands(commands);
  commands.Startup(QString(), QString());
  commands.OpenFromCommandLine(ParseCommandLine({copy}));
  ASSERT_EQ(CountArterialFrames(), 1);
  TDiagramForm* cedar = FirstArterialFrame();
  EXPECT_EQ(cedar->Caption, QStringLiteral("Cedar Avenue"));
  EXPECT_EQ(cedar->FDiagramParms.DiagramType, DTPlatoonProgression);
  EXPECT_EQ(cedar->FArterial.Directions[0].ShowFlow, SFAlternating);
  EXPECT_EQ(cedar->FArterial.Directions[1].ShowFlow, SFAlternating);
  EXPECT_EQ(CountIntersections(cedar), 9);
  ASSERT_EQ(NetworkTimingPlans().size(), 2u);
  EXPECT_FLOAT_EQ(NetworkTimingPlans()[1].CycleLength, 110.0f);
  const ApproachRecord& inbound = IntersectionAt(cedar, 1)->Parameters().Record.Approaches[0];
  EXPECT_EQ(inbound.LaneGroups[LGThrough].Lanes, 2);
  EXPECT_EQ(inbound.DownstreamSaturationFlow, 3600);
  // The second plan's outbound through volume, 1080, comes from the first row of the generator's
  // demand table. It shows that plan and direction are not swapped on the way through the file.
  EXPECT_EQ(IntersectionAt(cedar, 1)->Parameters().Timings[1].Approaches[1].Volumes[LGThrough].Volume, 1080);
  EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('\n').toStdString();
  commands.CloseDocument(true);
}


// Versions 12 and 13 carry the trip logs in their older form: the sample's
// runs, its annotation-free arterials and their measurements come back.
TEST(Sample, TripLogsSurviveTheOlderVersionsThatCarryThem) {
  ResetApplicationSettings();
  test::TempSettingsRoot settings;
  test::ScriptedPrompts prompts;
  test::FakeMainView view;
  QTemporaryDir dir;
  const QString copy = test::CopySampleInto(dir.path());
  MainCommands commands(view);
  const std::vector<ScopedInstall> installed = InstallMainCommands(commands);
  commands.Startup(QString(), QString());
  commands.OpenFromCommandLine(ParseCommandLine({copy}));
  const int logs = TripLogs().Count();
  ASSERT_GT(logs, 0);
  // The point count of the first log is noted from the opened sample, because TripLogs() refers to
  // another document inside the loop.
  const int points = int(TripLogs().TripLogAt(0)->Points.size());
  for (const int version : {13, 12}) {
    SCOPED_TRACE(version);
    // At the start of each pass the opened sample is current again, since the scopes of the
    // previous pass have ended. Version 12 is therefore written from the sample itself and not
    // from what version 13 brought back.
    const QByteArray written = WriteOlderDgmStream(nullptr, version);
    std::unique_ptr<Document> read = ReadIntoNewDocument([&] {
      TDiagramLoadingParser p;
      LoadDiagramBytes(written, version, p);
    });
    // Makes the document just read the current one, so TripLogs() and the writer below work on it.
    // It is declared after the document and so ends before the document is destroyed.
    CurrentDocumentScope scope(*read);
    EXPECT_EQ(TripLogs().Count(), logs);
    ASSERT_GT(TripLogs().Count(), 0);
    EXPECT_EQ(int(TripLogs().TripLogAt(0)->Points.size()), points);
    // What was read is written again as it was read (version 12 writes the
    // network view's bounds but does not read them).
    const QByteArray again = WriteOlderDgmStream(nullptr, version);
    std::unique_ptr<Document> second = ReadIntoNewDocument([&] {
      TDiagramLoadingParser p;
      LoadDiagramBytes(again, version, p);
    });
    CurrentDocumentScope secondScope(*second);
    // Compared with the second writing and not the first: an older version may drop something
    // once, but what it has read it must then reproduce exactly.
    EXPECT_EQ(WriteOlderDgmStream(nullptr, version), again);
  }
  EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('\n').toStdString();
  commands.CloseDocument(true);
}

}  // namespace
}  // namespace wl
