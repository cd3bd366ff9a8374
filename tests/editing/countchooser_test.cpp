// Turning-movement counts in the intersection editor: the chooser of
// counting intervals and their hourly volumes in the working copy.
#include "../model/documentfixture.h"
#include "editing/countvolumes.h"
#include "editing/ui/turningmovementcountdlg.h"
#include "model/diagramform.h"
#include "controls/ui/customcontrols.h"
#include "support/testsupport.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace wl::test {
namespace {

// Fixed-width rows of five-character cells.
QByteArray row(const QStringList& cells) {
  // Padding does not shorten: a cell of more than five characters would stay whole and push the
  // later columns out of place.
  QByteArray line;
  for (const QString& c : cells) line += c.rightJustified(5).toLatin1();
  return line + "\r\n";
}

// Eight 15-minute intervals from 07:00 to 08:45 with northbound left turns
// 30, 40, 0, ... and through counts rising by 10.
QByteArray countFile(int bigLeft = 0) {
  QByteArray text = "Turning Movement Count\r\nDate: 03/15/2008\r\nDuration: 15\r\nIntID: 12\r\n";
  text += row({"Time", "NBL", "NBT", "NBR", "EBT"});
  // Times of day as hour times 100 plus minutes, so 745 is followed by 800.
  const int times[8] = {700, 715, 730, 745, 800, 815, 830, 845};
  for (int i = 0; i < 8; ++i) {
    const int left = i == 0 ? 30 : (i == 1 ? 40 : (i < 4 ? 0 : 5));
    // The time is padded with zeros to four digits, so 700 is written as 0700. A nonzero bigLeft
    // replaces the left-turn count in every interval.
    text += row({QStringLiteral("%1").arg(times[i], 4, 10, QLatin1Char('0')), QString::number(bigLeft ? bigLeft : left),
                 QString::number(100 + 10 * i), QStringLiteral("2"), QString::number(50 + i)});
  }
  return text;
}

// Stands in for the dialog: it keeps what it was offered and returns the prepared answer. The
// checked times are filled in even when ok is false, so a test can tell whether a cancelled choice
// is ignored.
class ScriptedChooser : public TurningMovementCountChooser {
public:
  bool Choose(const UtdfCountsList& counts, const QStringList& headerLines, std::vector<int32_t>& checked) override {
    shown = counts;
    header = headerLines;
    checked = answer;
    return ok;
  }
  bool ok = true;
  std::vector<int32_t> answer;
  UtdfCountsList shown;
  QStringList header;
};

class Counts : public DocumentTest {
protected:
  void SetUp() override {
    DocumentTest::SetUp();
    // A northbound arterial: approach 0 travels north.
    window = makeArtery(2, 1);
    // Ties the file's northbound columns to approach 0; the volume checks below depend on it.
    window->ArterialParms().Orientation = ORNorth;
    copy.Intersection = window->FFirstIntersection->Parameters().Record;
    copy.Timing = window->FFirstIntersection->Parameters().Timings[0];
    // A marker that differs from the volumes the file would give, so an untouched working copy can
    // be recognised.
    copy.Timing.Approaches[0].Volumes[LGLeft].Volume = 11;
    installTurningMovementCountChooser(&chooser);
  }
  void TearDown() override {
    // Removed while the chooser member still exists, so the global hook does not outlive it.
    installTurningMovementCountChooser(nullptr);
    DocumentTest::TearDown();
  }
  // Reuses one path, so a later call overwrites the earlier file. The local QFile is closed on
  // return, which means the bytes are on disk before the caller starts reading.
  QString write(const QByteArray& bytes) {
    const QString path = dir.filePath(QStringLiteral("counts.Vol"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  TDiagramForm* window = nullptr;
  EditorWorkingCopy copy{};
  ScriptedChooser chooser;
  ScriptedPrompts prompts;
  QTemporaryDir dir;
};

TEST_F(Counts, TwoCheckedIntervalsGiveTheirHourlyVolume) {
  chooser.answer = {700, 715};
  ASSERT_TRUE(ReadCountVolumeFile(write(countFile()), window, copy));
  // The chooser is offered all eight intervals, not just the two that get checked.
  ASSERT_EQ(chooser.shown.Rows.size(), 8u);
  EXPECT_EQ(chooser.shown.Rows[2].Caption, QStringLiteral("07:30"));
  EXPECT_EQ(chooser.shown.Rows[2].TimeOfDay, 730);
  // The title line of the file is left out; the remaining lines above the column headings are
  // passed on as they stand.
  EXPECT_EQ(chooser.header, QStringList({"Date: 03/15/2008", "Duration: 15", "IntID: 12"}));
  QStringList captions;
  for (const UtdfCountColumn& c : chooser.shown.Columns) captions << c.Caption;
  // The order differs from the file's: through comes before left, and a sum follows each approach,
  // with a total at the end.
  EXPECT_EQ(captions, QStringList({"Time", "NBT", "NBL", "NBR", "NB", "EBT", "EB", "Total"}));
  // (30 + 40) x 60 / 30 on the northbound approach, the through 210 x 60 / 30.
  EXPECT_EQ(copy.Timing.Approaches[0].Volumes[LGLeft].Volume, 140);
  EXPECT_EQ(copy.Timing.Approaches[0].Volumes[LGThrough].Volume, 420);
  EXPECT_EQ(prompts.requests().size(), 0);
}

TEST_F(Counts, CancelAndUnreadableFilesLeaveTheVolumes) {
  chooser.ok = false;
  // An interval is checked as well, so that the cancel alone is what keeps the volume at 11.
  chooser.answer = {700};
  EXPECT_TRUE(ReadCountVolumeFile(write(countFile()), window, copy));  // Cancel still counts as read
  EXPECT_EQ(copy.Timing.Approaches[0].Volumes[LGLeft].Volume, 11);

  chooser.ok = true;
  // The four header lines take 67 bytes, so 70 cuts the file three characters into the column
  // headings and leaves no interval.
  EXPECT_FALSE(ReadCountVolumeFile(write(countFile().left(70)), window, copy));
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_TRUE(prompts.requests()[0].text.contains(QStringLiteral("holds no turning movement counts")));
  EXPECT_FALSE(ReadCountVolumeFile(dir.filePath(QStringLiteral("none.Vol")), window, copy));
  // Requests accumulate over the test, so the missing file's message is the second one.
  ASSERT_EQ(prompts.requests().size(), 2);
  EXPECT_TRUE(prompts.requests()[1].text.startsWith(QStringLiteral("Cannot find the UTDF file")));
  EXPECT_EQ(copy.Timing.Approaches[0].Volumes[LGLeft].Volume, 11);
}

TEST_F(Counts, VolumesAboveThePagesRangeAreClamped) {
  chooser.answer = {700};
  ASSERT_TRUE(ReadCountVolumeFile(write(countFile(9000)), window, copy));  // 9000 x 60 / 15 = 36000
  EXPECT_EQ(copy.Timing.Approaches[0].Volumes[LGLeft].Volume, 30000);
}

TEST_F(Counts, TheChooserChecksSelectedRowsTogetherAndSortsByNumber) {
  TUtdfExchange exchange;
  // The table is given the exchange, which therefore has to be declared first and outlive it.
  TUtdfTMCVolumeTable table(exchange);
  table.ReadFromFile(write(countFile()));
  TTurningMovementCountForm form(nullptr, false);
  form.Fill(table.FillCountsListView(), table.PreambleLines());
  TListViewEx* list = form.CountsListView;
  ASSERT_EQ(list->topLevelItemCount(), 8);
  EXPECT_TRUE(form.OKBtn->isEnabled());
  for (int i = 0; i < 8; ++i) list->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
  // OK follows the check marks: with no interval checked there is nothing to compute a volume
  // from.
  EXPECT_FALSE(form.OKBtn->isEnabled());

  // Rows 1, 2 and 3 selected, 2 focused: checking it checks all three.
  list->setCurrentItem(list->topLevelItem(2));
  for (int i : {1, 2, 3}) list->topLevelItem(i)->setSelected(true);
  list->topLevelItem(2)->setCheckState(0, Qt::Checked);
  EXPECT_EQ(form.CheckedTimesOfDay(), std::vector<int32_t>({715, 730, 745}));
  EXPECT_TRUE(form.OKBtn->isEnabled());

  // The left turns 30, 40, 0, 0, 5, 5, 5, 5 sort by number (as text "5"
  // would come last), descending on a second click.
  list->columnClick(2);
  EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("0"));
  EXPECT_EQ(list->topLevelItem(7)->text(2), QStringLiteral("40"));
  list->columnClick(2);
  EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("40"));
  // Changing to another column starts ascending again, even though the previous sort was
  // descending.
  list->columnClick(0);
  EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("07:00"));
}

}  // namespace
}  // namespace wl::test
