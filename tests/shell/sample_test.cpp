// The sample document beside the program: it is what the generator writes,
// and it opens as two linked arterials with two plans.
#include "fakemainview.h"
#include "model/network.h"
#include "model/preferences.h"
#include "sampledocument.h"
#include "support/testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wl {
namespace {

QString committedSample() {
  return QStringLiteral(WENDREL_SOURCE_DIR "/Samples/") + QLatin1String(test::SampleFileName);
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Sample, CommittedFileIsWhatTheGeneratorWrites) {
  ResetPreferencesToDefaults();
  QTemporaryDir dir;
  const QString fresh = dir.filePath(QStringLiteral("fresh.Dgm"));
  ASSERT_TRUE(test::WriteSampleDocument(fresh));
  ResetDiagramDocument();
  EXPECT_EQ(readFile(fresh), readFile(committedSample()))
      << "Samples/" << test::SampleFileName << " is out of date: run make_sample_document";
}

TEST(Sample, OpensAsTwoLinkedArterialsWithTwoPlans) {
  ResetPreferencesToDefaults();
  test::TempSettingsRoot settings;
  test::ScriptedPrompts prompts;
  test::FakeMainView view;
  // A copy, so that its lock file does not land in the source tree.
  QTemporaryDir dir;
  const QString copy = dir.filePath(QLatin1String(test::SampleFileName));
  ASSERT_TRUE(QFile::copy(committedSample(), copy));
  {
    MainCommands commands(view);
    commands.Startup(QString(), QString());
    commands.OpenFromCommandLine(ParseCommandLine({copy}));
    ASSERT_EQ(CountArterialFrames(), 2);
    EXPECT_EQ(FirstArterialFrame->Caption, QStringLiteral("Riverside Drive"));
    EXPECT_EQ(CountIntersections(ArterialFrameAt(1)), 7);
    EXPECT_EQ(CountIntersections(ArterialFrameAt(2)), 6);
    ASSERT_EQ(NetworkTimingPlans.size(), 2u);
    EXPECT_EQ(NetworkTimingPlans[1].Name.toQString(), QStringLiteral("PM Peak"));
    EXPECT_FLOAT_EQ(NetworkTimingPlans[1].CycleLength, 120.0f);
    IntersectionLink* crossing = IntersectionAt(ArterialFrameAt(1), 3);
    const LinkSlot link = crossing->Intersection->Record.LinkSlots[LKEverything];
    EXPECT_EQ(link.Artery, 2);
    EXPECT_EQ(link.Intersection, 4);
    EXPECT_TRUE(DiagramSaved);
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('\n').toStdString();
    commands.CloseDocument(true);
  }
}

}  // namespace
}  // namespace wl
