// Command line, manual, first dialog folder, recent files and window
// placement texts.
#include "controls/placement.h"
#include "shell/startup.h"
#include "support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wl {
namespace {

// Checks the start-up helpers and window placement functions by calling them directly and
// comparing the results with literal values. The command line, manual and dialog folder cases get
// all their input as arguments or from a temporary directory. Recent files and stored placements
// go through the settings store, so those tests create a test::TempSettingsRoot before the first
// access and often read back through a second object to prove that the data was saved. Placement
// cases feed a stored text, the current placement and a PlacementContext to RestoredPlacement and
// check which of the three decides each number.
TEST(CommandLine, SwitchAndFile) {
  struct Case {
    QStringList args;
    bool autoLog;
    const char* file;
  };
  const Case cases[] = {
      {{}, false, ""},
      {{"Samples/Two Arterials.Dgm"}, false, "Samples/Two Arterials.Dgm"},
      {{"-loggps"}, true, ""},
      {{"-LogGps", "a.Dgm", "b.Dgm"}, true, "a.Dgm"},
      {{"a.Dgm", "-LOGGPS"}, false, "a.Dgm"},
      {{"/home/user/plans/"}, false, ""},
      {{"   "}, false, ""},
  };
  // The switch counts in any letter case, but just as the first argument: "a.Dgm", "-LOGGPS" opens
  // the file without logging. After the switch the next argument is the file and later ones are
  // ignored. A path ending in a slash and an argument of blanks both give no file.
  for (const Case& c : cases) {
    const CommandLine r = ParseCommandLine(c.args);
    EXPECT_EQ(r.AutoLogGPS, c.autoLog) << c.args.join(' ').toStdString();
    EXPECT_EQ(r.FileToOpen, QString::fromUtf8(c.file)) << c.args.join(' ').toStdString();
  }
}

// Creates the folder if needed, writes a few bytes and sets the modification time. An ASSERT
// failing here ends this helper, not the calling test.
void touch(const QString& path, const QDateTime& time) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("pdf");
  // Flushing comes before setFileTime, since bytes still buffered would be written on close and
  // replace the chosen time with the current one.
  f.flush();
  ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
}

TEST(StartUp, UsersManualPrefersANewerDocsCopy) {
  QTemporaryDir dir;
  const QString a = dir.filePath(QStringLiteral("Users Manual 8.0.pdf"));
  const QString b = dir.filePath(QStringLiteral("Docs/Users Manual 8.0.pdf"));
  const QDateTime now = QDateTime::currentDateTime();
  EXPECT_EQ(FindUsersManual(dir.path()), a);  // neither: the program folder's, which does not exist
  touch(b, now);
  EXPECT_EQ(FindUsersManual(dir.path()), b);
  // Both copies exist from here on and only their ages differ: 100 seconds older loses to Docs,
  // 100 seconds newer wins.
  touch(a, now.addSecs(-100));
  EXPECT_EQ(FindUsersManual(dir.path()), b);
  touch(a, now.addSecs(100));
  EXPECT_EQ(FindUsersManual(dir.path()), a);
}

TEST(StartUp, DialogFolderSkipsSamples) {
  const QString docs = QStringLiteral("/home/u/Documents");
  const QString samples = QStringLiteral("/opt/wendrel/Samples");
  EXPECT_EQ(InitialDialogFolder({}, docs, samples), docs);
  // Both entries lie in the samples folder, one spelled in lower case, so the comparison ignores
  // case and the documents folder is the answer.
  EXPECT_EQ(InitialDialogFolder({"/opt/wendrel/samples/a.Dgm", "/opt/wendrel/Samples/b.Dgm"}, docs, samples), docs);
  // The first entry outside the samples folder decides; /x/c.Dgm after it has no say.
  EXPECT_EQ(InitialDialogFolder({"/opt/wendrel/Samples/a.Dgm", "/srv/plans/b.Dgm", "/x/c.Dgm"}, docs, samples),
            QStringLiteral("/srv/plans"));
  // SamplesOld merely begins with the samples path. Comparing bare prefixes without a folder
  // boundary would skip it wrongly.
  EXPECT_EQ(InitialDialogFolder({"/opt/wendrel/SamplesOld/a.Dgm"}, docs, samples),
            QStringLiteral("/opt/wendrel/SamplesOld"));
}

TEST(StartUp, RecentFilesKeepSixteenNewestFirst) {
  test::TempSettingsRoot root;
  RecentFiles list;
  for (int i = 1; i <= 18; ++i) list.Add(QStringLiteral("/p/%1.Dgm").arg(i));
  // After 18 additions the list holds 18 down to 3. Adding 10 again moves it to the front instead
  // of duplicating it, so nothing drops off and 3 stays last.
  list.Add(QStringLiteral("/p/10.Dgm"));
  RecentFiles again;
  // No save call precedes this load: Add itself must have stored the list, and Clear below must do
  // the same.
  again.Load();
  ASSERT_EQ(again.Items().size(), 16);
  EXPECT_EQ(again.Items()[0], QStringLiteral("/p/10.Dgm"));
  EXPECT_EQ(again.Items()[1], QStringLiteral("/p/18.Dgm"));
  EXPECT_EQ(again.Items().back(), QStringLiteral("/p/3.Dgm"));
  EXPECT_EQ(again.Items().count(QStringLiteral("/p/10.Dgm")), 1);
  again.Clear();
  RecentFiles cleared;
  cleared.Load();
  EXPECT_TRUE(cleared.Items().isEmpty());
}

TEST(StartUp, RecentFilesUnderTheOlderNamesAreReadAndWrittenUnderTheCopiersNames) {
  test::TempSettingsRoot root;
  for (int i = 1; i <= 3; ++i)
    SettingsStore::writeString(QStringLiteral("File%1").arg(i), QStringLiteral("/p/%1.Dgm").arg(i),
                               QStringLiteral("MRU Items"));
  RecentFiles list;
  list.Load();
  EXPECT_EQ(list.Items(), (QStringList{"/p/1.Dgm", "/p/2.Dgm", "/p/3.Dgm"}));
  list.Add(QStringLiteral("/p/new.Dgm"));
  const QStringList keys = SettingsStore::keys(QStringLiteral("MRU Items"));
  // One Add rewrites the whole section: the File1 to File3 keys are gone, and the old third entry,
  // pushed down by the new one, is now under F3.
  EXPECT_EQ(keys.filter(QStringLiteral("File")), QStringList());
  EXPECT_EQ(SettingsStore::readString(QStringLiteral("F0"), SettingsFallback::CurrentOnly, QStringLiteral("MRU Items")),
            QStringLiteral("/p/new.Dgm"));
  EXPECT_EQ(SettingsStore::readString(QStringLiteral("F3"), SettingsFallback::CurrentOnly, QStringLiteral("MRU Items")),
            QStringLiteral("/p/3.Dgm"));
  EXPECT_EQ(ReadRecentFileList().value(0), QStringLiteral("/p/new.Dgm"));
}

TEST(Placement, TextRoundTripAndPartialTexts) {
  const FormPlacement p{12, 34, 640, 480, 2};
  EXPECT_EQ(FormatPlacement(p), QStringLiteral("L=12,T=34,W=640,H=480,State=2"));

  PlacementContext resizable;
  resizable.Screen = QSize(1920, 1080);
  const FormPlacement current{100, 100, 500, 400, 0};
  const FormPlacement r = RestoredPlacement(QStringLiteral("L=12,T=34,W=640,H=480,State=0"), current, resizable, 0, 0);
  EXPECT_EQ(r.Left, 12);
  EXPECT_EQ(r.Top, 34);
  EXPECT_EQ(r.Width, 640);
  EXPECT_EQ(r.Height, 480);

  // T=x is no number and H is missing, so top and height come from the current placement, while
  // the readable L and W still apply.
  const FormPlacement partial = RestoredPlacement(QStringLiteral("L=12,T=x,W=300"), current, resizable, 0, 0);
  EXPECT_EQ(partial.Left, 12);
  EXPECT_EQ(partial.Top, 100);
  EXPECT_EQ(partial.Width, 300);
  EXPECT_EQ(partial.Height, 400);
  EXPECT_EQ(partial.State, 0);
}

TEST(Placement, OffScreenIsPulledBack) {
  PlacementContext c;
  c.Screen = QSize(1920, 1080);
  const FormPlacement r = RestoredPlacement(QStringLiteral("L=-20,T=5000,W=300,H=200,State=0"), {}, c, 0, 0);
  EXPECT_EQ(r.Left, 0);
  // A position beyond the screen comes back to three quarters of its extent: 1080 * 3 / 4 = 810
  // here and 1920 * 3 / 4 = 1440 below. A negative one becomes 0.
  EXPECT_EQ(r.Top, 810);
  const FormPlacement right = RestoredPlacement(QStringLiteral("L=1920,T=0,W=300,H=200,State=0"), {}, c, 0, 0);
  EXPECT_EQ(right.Left, 1440);
}

TEST(Placement, FixedBorderAndMaximizedWindows) {
  PlacementContext fixed;
  fixed.Resizable = false;
  fixed.Screen = QSize(1920, 1080);
  const FormPlacement current{5, 6, 500, 400, 0};
  // A window that can't be resized takes just the position from the text; its size stays current
  // and the maximized state is dropped.
  const FormPlacement r = RestoredPlacement(QStringLiteral("L=12,T=34,W=640,H=480,State=2"), current, fixed, 0, 0);
  EXPECT_EQ(r.Left, 12);
  EXPECT_EQ(r.Top, 34);
  EXPECT_EQ(r.Width, 500);
  EXPECT_EQ(r.Height, 400);
  EXPECT_EQ(r.State, 0);

  PlacementContext resizable;
  resizable.Screen = QSize(1920, 1080);
  // When state 2 is restored, the stored bounds are not applied: left and top stay at the current
  // 5 and 6.
  const FormPlacement m = RestoredPlacement(QStringLiteral("L=12,T=34,W=640,H=480,State=2"), current, resizable, 0, 0);
  EXPECT_EQ(m.State, 2);
  EXPECT_EQ(m.Left, 5);
  EXPECT_EQ(m.Top, 6);
}

TEST(Placement, WithoutStoredText) {
  PlacementContext resizable;
  resizable.MinWidth = 320;
  const FormPlacement current{7, 8, 500, 400, 0};
  // With no stored text, the last two arguments give the size. Passing 0 for them, as below, gives
  // the minimum width of 320 and, with no minimum height set, the current height of 400.
  const FormPlacement r = RestoredPlacement(QString(), current, resizable, 704, 240);
  EXPECT_EQ(r.Width, 704);
  EXPECT_EQ(r.Height, 240);
  EXPECT_EQ(r.Left, 7);
  const FormPlacement m = RestoredPlacement(QString(), current, resizable, 0, 0);
  EXPECT_EQ(m.Width, 320);
  EXPECT_EQ(m.Height, 400);

  PlacementContext child;
  child.Resizable = false;
  child.MdiChild = true;
  child.ParentClient = QSize(400, 900);
  // Centered in the parent: (900 - 400) / 2 = 250 from the top. The left would be (400 - 500) / 2
  // = -50 and is raised to 0.
  const FormPlacement c = RestoredPlacement(QString(), current, child, 0, 0);
  EXPECT_EQ(c.Left, 0);
  EXPECT_EQ(c.Top, 250);

  PlacementContext dialog;
  dialog.Resizable = false;
  dialog.WorkArea = QRect(0, 30, 1000, 800);
  // Centered in the work area, whose own origin counts: (1000 - 500) / 2 = 250 and 30 + (800 -
  // 400) / 2 = 230.
  const FormPlacement d = RestoredPlacement(QString(), current, dialog, 0, 0);
  EXPECT_EQ(d.Left, 250);
  EXPECT_EQ(d.Top, 230);
}

TEST(Placement, StoredInDesktopSection) {
  test::TempSettingsRoot root;
  EXPECT_TRUE(ReadPlacementText(QStringLiteral("MainWindow")).isEmpty());
  WritePlacementText(QStringLiteral("MainWindow"), {1, 2, 3, 4, 0});
  EXPECT_EQ(ReadPlacementText(QStringLiteral("MainWindow")), QStringLiteral("L=1,T=2,W=3,H=4,State=0"));
}

}  // namespace
}  // namespace wl
