// The copier's check list without its window: headings, Copy's state and
// the file-name rules.
#include "copier/checklist.h"
#include "platform/settings.h"
#include "support/testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wl {
namespace {

// Headings stand at 0, 9 and 19 in the same list as the items. Checking or clearing a heading
// passes to its items, but clearing an item does not pass back.
TEST(CopierCheckList, HeadingsItemsAndGroups) {
  TParameterCheckList list;
  EXPECT_EQ(list.HeadingPosition(0), 0);
  EXPECT_EQ(list.HeadingPosition(1), 9);
  EXPECT_EQ(list.HeadingPosition(2), 19);
  EXPECT_EQ(TParameterCheckList::Text(18),
            QStringLiteral("Geographic Coordinates of intersections (typically from GPS measurements)"));

  // Heading 9 checks items 10 to 18 and nothing under the other headings.
  list.SetChecked(9, true);
  // Walks the whole list, so a heading that reached one item too far or stopped one short would
  // show.
  for (int i = 0; i < TParameterCheckList::ItemCount; ++i) EXPECT_EQ(list.Checked(i), i >= 9 && i <= 18) << i;
  EXPECT_TRUE(list.GroupChosen(TGNames));
  EXPECT_TRUE(list.GroupChosen(TGCoordinates));
  EXPECT_FALSE(list.GroupChosen(TGDesignSpeeds));
  EXPECT_FALSE(list.TimingGroupsChosen());
  // Clearing item 12 leaves the heading checked.
  list.SetChecked(12, false);
  EXPECT_TRUE(list.Checked(9));
  EXPECT_FALSE(list.GroupChosen(TGLanes));
  // Unchecking the heading clears its items.
  list.SetChecked(9, false);
  EXPECT_FALSE(list.AnyChecked());

  list.SetChecked(6, true);
  EXPECT_TRUE(list.GroupChosen(TGPhaseNumbers));
  EXPECT_TRUE(list.TimingGroupsChosen());
  list.SetAll(true);
  for (int g = 0; g < TGCount; ++g) EXPECT_TRUE(list.GroupChosen(TransferGroup(g)));
  list.SetAll(false);
  EXPECT_FALSE(list.AnyChecked());
  // The heading alone is not a timing group.
  list.SetChecked(0, true);
  list.SetChecked(0, false);
  list.SetChecked(19, true);
  // Checking 19 also checked 20 and 21. Clearing them singly leaves a checked heading without
  // items, which counts for AnyChecked but not as a chosen group.
  list.SetChecked(20, false);
  list.SetChecked(21, false);
  EXPECT_TRUE(list.AnyChecked());
  EXPECT_FALSE(list.TimingGroupsChosen());
}

TEST(CopierCheckList, CopyNeedsACheckAndTwoFilesThatExist) {
  QTemporaryDir dir;
  const QString a = dir.filePath(QStringLiteral("a.Dgm")), b = dir.filePath(QStringLiteral("b.txt"));
  for (const QString& f : {a, b}) {
    QFile file(f);
    // Empty files will do, since only their existence matters for enabling Copy.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  TParameterCheckList none, heading;
  // Builds a list in which only a heading is checked; that is enough to enable Copy.
  heading.SetChecked(19, true);
  heading.SetChecked(20, false);
  heading.SetChecked(21, false);
  struct Case {
    const TParameterCheckList* list;
    QString from, to;
    bool enabled;
  };
  const Case cases[] = {
      {&heading, a, b, true},   // a heading alone
      {&none, a, b, false},     // nothing checked
      {&heading, a, QString(), false},
      {&heading, QString(), a, false},
      {&heading, a, dir.filePath(QStringLiteral("missing.Dgm")), false},
      {&heading, dir.path(), a, false},  // a folder is no file
  };
  for (const Case& c : cases) EXPECT_EQ(CopyEnabled(*c.list, c.from, c.to), c.enabled) << qPrintable(c.from + " " + c.to);
}

TEST(CopierCheckList, FileNamesAndBrowsing) {
  EXPECT_EQ(WithDiagramExtension(QStringLiteral("Plan")), QStringLiteral("Plan.Dgm"));
  // The dot in the folder name is not taken for an extension; only the last part of the path
  // counts.
  EXPECT_EQ(WithDiagramExtension(QStringLiteral("/srv/plans.v2/Plan")), QStringLiteral("/srv/plans.v2/Plan.Dgm"));
  EXPECT_EQ(WithDiagramExtension(QStringLiteral("Plan.txt")), QStringLiteral("Plan.txt"));
  // An empty name stays empty and does not become a bare extension.
  EXPECT_EQ(WithDiagramExtension(QString()), QString());
  // The title drops the mnemonic mark and the colon of the label.
  EXPECT_EQ(BrowseTitle(QStringLiteral("&From Diagram File:")), QStringLiteral("Select From Diagram File:"));
  EXPECT_EQ(BrowseTitle(QStringLiteral("&To Diagram File:")), QStringLiteral("Select To Diagram File:"));
  // A doubled ampersand stands for a real one and stays doubled, while the single one before
  // Timing goes.
  EXPECT_EQ(BrowseTitle(QStringLiteral("Plans && &Timing:")), QStringLiteral("Select Plans && Timing:"));
  EXPECT_EQ(BrowseStartFile(QStringLiteral("/a/x.Dgm"), QStringLiteral("/m/r.Dgm")), QStringLiteral("/a/x.Dgm"));
  // The recent file is only the fallback for an empty entry; a name already in the field wins.
  EXPECT_EQ(BrowseStartFile(QString(), QStringLiteral("/m/r.Dgm")), QStringLiteral("/m/r.Dgm"));
}

TEST(CopierCheckList, TheMostRecentFileIsTheMainProgramsF0AndOlderNamesAreRead) {
  test::TempSettingsRoot root;
  const QString section = QLatin1String(RecentFilesSection);
  // Writes the list under the older key names, File1 first, which the reader must still accept in
  // the same order.
  SettingsStore::writeString(QStringLiteral("File1"), QStringLiteral("/old/newest.Dgm"), section);
  SettingsStore::writeString(QStringLiteral("File2"), QStringLiteral("/old/older.Dgm"), section);
  EXPECT_EQ(ReadRecentFileList(), (QStringList{"/old/newest.Dgm", "/old/older.Dgm"}));
  WriteRecentFileList({QStringLiteral("/new/a.Dgm"), QStringLiteral("/old/newest.Dgm")});
  EXPECT_EQ(SettingsStore::readString(QStringLiteral("F0"), SettingsFallback::CurrentOnly, section),
            QStringLiteral("/new/a.Dgm"));
  // Writing the list under F0 also removes the old keys, so the two namings do not stand side by
  // side.
  EXPECT_FALSE(SettingsStore::contains(QStringLiteral("File1"), section));
  EXPECT_EQ(ReadRecentFileList(), (QStringList{"/new/a.Dgm", "/old/newest.Dgm"}));
}

}  // namespace
}  // namespace wl
