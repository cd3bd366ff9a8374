// The volume table and the turning-movement-count file.
#include "utdf/utdfvolume.h"
#include "utdftestsupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>

namespace wl::test {
namespace {

using Volumes = UtdfTest;

// Eight 15-minute counts from 07:00 to 08:45 for node 12.
QByteArray morningCounts() {
  // "Collected By:" has no space after the colon here, and the expected collector has none either;
  // other tests have the space and expect it to be kept.
  QByteArray text = "Turning Movement Count\r\nCollected By:City staff\r\n15 Minute Counts\r\nDate,Time,IntID,NBT,NBL,SBT\r\n";
  for (int i = 0; i < 8; ++i) {
    // Steps through clock times, not plain numbers: i = 3 gives 745, i = 4 gives 800 and i = 7
    // gives 845. The arg() call below pads them to four digits, as in "0745".
    const int hhmm = 700 + i / 4 * 100 + i % 4 * 15;
    text += QStringLiteral("03/15/2008,%1,12,%2,%3,%4\r\n")
                .arg(hhmm, 4, 10, QLatin1Char('0'))
                .arg(10 + i)
                .arg(i)
                .arg(20)
                .toLatin1();
  }
  return text;
}

TEST_F(Volumes, CountsInsideTheRangeAreKept) {
  QTemporaryDir dir;
  const QString path = writeTempFile(dir.path(), QStringLiteral("n_Volume.CSV"), morningCounts());
  // The range is set before reading because it decides which counts are kept. It spans the whole
  // of March 15, the only date in the file.
  exchange.UtdfVolumeFrom = UtdfDateTimeFromParts(2008, 3, 15);
  exchange.UtdfVolumeTo = UtdfDateTimeFromParts(2008, 3, 16);
  exchange.UtdfCombinedFormat = false;
  TUtdfVolumeTable t(exchange);
  t.ReadFromFile(path);
  const TUtdfIntersection& n = node(12);
  ASSERT_EQ(n.VolumeCounts.size(), 8u);
  EXPECT_EQ(exchange.UtdfCountMinutes, 15);
  EXPECT_EQ(exchange.UtdfCollectedBy, QStringLiteral("City staff"));
  EXPECT_TRUE(exchange.UtdfCountsInRange);
  EXPECT_EQ(n.VolumeCounts[2].TimeOfDay, 730);
  // Time stamps count in days, so 07:30 is 450 minutes out of 1440 added to the date. Row 2 has 10
  // + 2 = 12 for NBT and 2 for NBL.
  EXPECT_DOUBLE_EQ(n.VolumeCounts[2].TimeStamp, UtdfDateTimeFromParts(2008, 3, 15) + 450 / 1440.0);
  EXPECT_EQ(n.VolumeCounts[2].Counts[UtdfT][UtdfN], 12);
  EXPECT_EQ(n.VolumeCounts[2].Counts[UtdfL][UtdfN], 2);
  EXPECT_EQ(n.VolumeCounts[7].Counts[UtdfT][UtdfS], 20);
  // The range found runs from the first count's time to the last one's, not to the end of the last
  // interval, which would be 09:00.
  EXPECT_DOUBLE_EQ(exchange.UtdfFoundFrom, UtdfDateTimeFromParts(2008, 3, 15, 7, 0));
  EXPECT_DOUBLE_EQ(exchange.UtdfFoundTo, UtdfDateTimeFromParts(2008, 3, 15, 8, 45));
}

TEST_F(Volumes, AReadingFillsOnlyTheExchangeOfItsTable) {
  QTemporaryDir dir;
  const QString path = writeTempFile(dir.path(), QStringLiteral("n_Volume.CSV"), morningCounts());
  TUtdfExchange other;
  other.UtdfVolumeFrom = UtdfDateTimeFromParts(2008, 3, 15);
  other.UtdfVolumeTo = UtdfDateTimeFromParts(2008, 3, 16);
  other.UtdfCombinedFormat = false;
  TUtdfVolumeTable t(other);
  t.ReadFromFile(path);
  // Looked up with false, so that the search itself doesn't create the node whose presence is
  // being tested. The assertion guards the dereference on the next line.
  ASSERT_NE(other.FindUtdfNode(12, false), nullptr);
  EXPECT_EQ(other.FindUtdfNode(12, false)->VolumeCounts.size(), 8u);
  EXPECT_EQ(other.UtdfCollectedBy, QStringLiteral("City staff"));
  // The list is examined directly because node() would add a node to the fixture's exchange.
  EXPECT_TRUE(exchange.UtdfNodeList.empty());
  EXPECT_TRUE(exchange.UtdfCollectedBy.isEmpty());
  EXPECT_EQ(exchange.UtdfCountMinutes, 0);
  EXPECT_FALSE(exchange.UtdfCountsInRange);
  EXPECT_EQ(exchange.UtdfFoundFrom, 0);
}

TEST_F(Volumes, CountsOutsideTheRangeAreDroppedButTheirRangeIsFound) {
  QTemporaryDir dir;
  const QString path = writeTempFile(dir.path(), QStringLiteral("n_Volume.CSV"), morningCounts());
  exchange.UtdfCombinedFormat = false;
  TUtdfVolumeTable t(exchange);
  t.ReadFromFile(path);  // the default range: the last seven days
  // node() creates the node if the reading left none, so this holds whether or not a node was made
  // for the dropped counts.
  EXPECT_TRUE(node(12).VolumeCounts.empty());
  EXPECT_FALSE(exchange.UtdfCountsInRange);
  EXPECT_DOUBLE_EQ(exchange.UtdfFoundFrom, UtdfDateTimeFromParts(2008, 3, 15, 7, 0));
}

TEST_F(Volumes, PreambleDateAndBadTimes) {
  QTemporaryDir dir;
  // The rows leave the date blank and so depend on the one in the preamble. 800 is a valid time
  // with three digits, while 2575 and 2590 are both impossible.
  const QString path = writeTempFile(
      dir.path(), QStringLiteral("n_Volume.CSV"),
      "Turning Movement Count\r\nDuration: 5\r\nDate: 2009-06-01\r\nDate,Time,IntID,NBT\r\n,800,3,4\r\n,2575,3,5\r\n"
      ",2590,3,6\r\n");
  exchange.UtdfVolumeFrom = UtdfDateTimeFromParts(2009, 1, 1);
  exchange.UtdfVolumeTo = UtdfDateTimeFromParts(2010, 1, 1);
  exchange.UtdfCombinedFormat = false;
  // Has to exist before the reading, which asks for a prompt on the first bad time.
  ScriptedPrompts prompts;
  TUtdfVolumeTable t(exchange);
  t.ReadFromFile(path);
  EXPECT_EQ(exchange.UtdfCountMinutes, 5);
  const TUtdfIntersection& n = node(3);
  ASSERT_EQ(n.VolumeCounts.size(), 3u);
  EXPECT_DOUBLE_EQ(n.VolumeCounts[0].TimeStamp, UtdfDateTimeFromParts(2009, 6, 1, 8, 0));
  // A row with a bad time isn't dropped: it keeps its counts and is stamped with the date alone,
  // at midnight.
  EXPECT_DOUBLE_EQ(n.VolumeCounts[1].TimeStamp, UtdfDateTimeFromParts(2009, 6, 1));  // no time
  ASSERT_EQ(prompts.requests().size(), 1);  // once per reading
  EXPECT_EQ(prompts.requests()[0].text, QStringLiteral("'25:75' is not a valid time"));
}

TEST_F(Volumes, WrittenAndReadBackInBothForms) {
  exchange.UtdfCountMinutes = 15;
  exchange.UtdfCollectedBy = QStringLiteral(" Ann");
  for (int id : {4, 9}) {
    TUtdfIntersection& n = node(id);
    // EBT gets a lane but no count, and the header expected below still has a column for it.
    n.LaneGroups[UtdfT][UtdfE].Lanes = 1;
    for (int i = 0; i < 3; ++i) {
      TUtdfVolumeCount c;
      c.TimeOfDay = i == 0 ? 45 : 100 + 15 * (i - 1);  // 00:45, 01:00, 01:15
      // Hours and minutes are taken apart before converting: 115 is 1 x 60 + 15 = 75 minutes.
      // Treating 115 as minutes would put the stamp 40 minutes too late.
      c.TimeStamp = UtdfDateTimeFromParts(2011, 12, 31) + (c.TimeOfDay / 100 * 60 + c.TimeOfDay % 100) / 1440.0;
      c.Counts[UtdfL][UtdfE] = id * 10 + i;
      c.Counts[UtdfT][UtdfNW] = i;
      n.VolumeCounts.push_back(c);
    }
  }
  // The volume table carries the counts only.
  auto counts = [this] { return dumpNodes(exchange).filter(QRegularExpression(QStringLiteral("^#\\d+ count"))); };
  const QStringList written = counts();
  ASSERT_EQ(written.size(), 6);
  // Must cover the stamps made above, or reading back would drop the counts as out of range.
  exchange.UtdfVolumeFrom = UtdfDateTimeFromParts(2011, 12, 31);
  exchange.UtdfVolumeTo = UtdfDateTimeFromParts(2012, 1, 1);
  QTemporaryDir dir;
  for (const char* name : {"v_Volume.CSV", "v_Volume.Dat"}) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    exchange.UtdfCombinedFormat = false;
    TUtdfVolumeTable t(exchange);
    bool ask = false;
    ASSERT_TRUE(t.WriteToFile(path, ask));
    if (QByteArray(name).endsWith("CSV")) {
      // The first row of node 4 shows how blanks are written: EBT has no count and leaves an empty
      // cell, EBL has 4 x 10 + 0 = 40, and the zero for NWT at the end is left out together with
      // its comma. The time 00:45 is written as 045.
      EXPECT_TRUE(readFile(path).startsWith("Turning Movement Count\r\nCollected By: Ann\r\n15 Minute Counts\r\n"
                                            "Date,Time,IntID,EBT,EBL,NWT\r\n12/31/2011,045,4,,40\r\n"));
    }
    // Everything the file carries is wiped first, so the values compared below can only come from
    // reading it. The second pass of the loop then writes what the first one read back.
    exchange.ClearUtdfNodes();
    exchange.UtdfCountMinutes = 0;
    exchange.UtdfCollectedBy.clear();
    TUtdfVolumeTable reader(exchange);
    reader.ReadFromFile(path);
    EXPECT_EQ(counts(), written) << name;
    EXPECT_EQ(exchange.UtdfCountMinutes, 15);
    EXPECT_EQ(exchange.UtdfCollectedBy, QStringLiteral(" Ann"));
  }
}

// A fixed-width count file of one intersection; cells five characters wide.
QByteArray countFile() {
  // The first cell is aligned left and the rest right, each padded to five characters, so "0700"
  // and "30" give "0700    30". Longer cells aren't cut and would shift the columns after them.
  auto row = [](const QStringList& cells) {
    QString line = cells[0].leftJustified(5);
    for (qsizetype i = 1; i < cells.size(); ++i) line += cells[i].rightJustified(5);
    return line.toLatin1() + "\r\n";
  };
  QByteArray text = "Turning Movement Count\r\nDate: 03/15/2008\r\nDuration: 15\r\nCollected By: J. Smith\r\nIntID: 12\r\n";
  text += row({"Time", "NBL", "NBT", "NBR", "EBT"});
  text += row({"0700", "30", "100", "3", "50"});
  text += row({"0715", "40", "110", "2", "55"});
  text += row({"0730", "7", "90", "0", "40"});
  text += row({"0745", "8", "95", "1", "45"});
  return text;
}

TEST_F(Volumes, TurningMovementCountFile) {
  QTemporaryDir dir;
  const QString path = writeTempFile(dir.path(), QStringLiteral("count.csv"), countFile());
  // No date range is set here, unlike in the tests of the volume table, and the four counts of
  // 2008 are kept all the same.
  TUtdfTMCVolumeTable t(exchange);
  t.ReadFromFile(path);
  TUtdfIntersection& n = t.Node();
  EXPECT_EQ(n.NodeId, 12);
  EXPECT_EQ(t.IntervalMinutes(), 15);
  EXPECT_EQ(exchange.UtdfCollectedBy, QStringLiteral(" J. Smith"));
  EXPECT_DOUBLE_EQ(t.FileDate(), UtdfDateTimeFromParts(2008, 3, 15));
  EXPECT_EQ(t.PreambleLines(),
            QStringList({"Date: 03/15/2008", "Duration: 15", "Collected By: J. Smith", "IntID: 12"}));
  ASSERT_EQ(n.VolumeCounts.size(), 4u);
  EXPECT_EQ(n.VolumeCounts[2].TimeOfDay, 730);
  EXPECT_EQ(n.VolumeCounts[1].Counts[UtdfT][UtdfN], 110);
  EXPECT_EQ(n.VolumeCounts[3].Counts[UtdfT][UtdfE], 45);
  EXPECT_TRUE(exchange.UtdfNodeList.empty());  // the counts go to the table's own node
  // Directions without columns in the file have none.
  EXPECT_EQ(t.FindMovementColumn(UtdfS, UtdfT), int(t.Columns.size()));
  EXPECT_LT(t.FindMovementColumn(UtdfE, UtdfT), int(t.Columns.size()));

  // The counts of the chosen intervals are added and scaled to an hour by the time they cover. For
  // 07:00 and 07:15 that is 30 + 40 = 70 in 30 minutes, hence 140 an hour. Intervals needn't be
  // adjacent, as the case of 07:15 and 07:45 shows.
  EXPECT_EQ(t.CheckedHourlyVolume(UtdfN, UtdfL, {700, 715}), 140);  // 70 x 60 / 30
  EXPECT_EQ(t.CheckedHourlyVolume(UtdfN, UtdfL, {730, 745}), 30);   // 15 x 60 / 30
  EXPECT_EQ(t.CheckedHourlyVolume(UtdfN, UtdfR, {700}), 12);        // 3 x 60 / 15
  EXPECT_EQ(t.CheckedHourlyVolume(UtdfN, UtdfR, {715, 745}), 6);    // 3 x 60 / 30
  // No interval chosen and an interval the file doesn't have both give no value, which keeps them
  // apart from a counted volume of 0.
  EXPECT_EQ(t.CheckedHourlyVolume(UtdfN, UtdfL, {}), std::nullopt);
  EXPECT_EQ(t.CheckedHourlyVolume(UtdfN, UtdfL, {900}), std::nullopt);
  // Reading again starts afresh.
  t.ReadFromFile(path);
  // Four and not eight: counts of the first reading aren't kept beside those of the second.
  EXPECT_EQ(t.Node().VolumeCounts.size(), 4u);
}

TEST_F(Volumes, MissingCountFileIsReported) {
  ScriptedPrompts prompts;
  TUtdfTMCVolumeTable t(exchange);
  t.ReadFromFile(QStringLiteral("/nonexistent/count.txt"));
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_TRUE(prompts.requests()[0].text.startsWith(QStringLiteral("Cannot find the UTDF file")));
  // After the failed reading the table can still be asked for volumes and answers that it has
  // none.
  EXPECT_EQ(t.CheckedHourlyVolume(UtdfN, UtdfL, {700}), std::nullopt);
}

TEST_F(Volumes, DateForms) {
  double d = 0;
  // Slashed dates are read month first and may lack leading zeros, while the dashed form starts
  // with the year. Both of these give January 2, written back as 01/02/2003.
  EXPECT_TRUE(ParseUtdfDate(QStringLiteral("1/2/2003"), d));
  EXPECT_EQ(FormatUtdfDate(d), QStringLiteral("01/02/2003"));
  EXPECT_TRUE(ParseUtdfDate(QStringLiteral("2003-01-02"), d));
  EXPECT_EQ(FormatUtdfDate(d), QStringLiteral("01/02/2003"));
  // Having three numbers isn't enough, the day must exist in its month. The cases below lack a
  // part, are empty, or have a year too large for a 32-bit integer.
  EXPECT_FALSE(ParseUtdfDate(QStringLiteral("2/30/2003"), d));
  EXPECT_FALSE(ParseUtdfDate(QStringLiteral("1/2"), d));
  EXPECT_FALSE(ParseUtdfDate(QStringLiteral(""), d));
  EXPECT_FALSE(ParseUtdfDate(QStringLiteral("1/2/99999999999"), d));
}

}  // namespace
}  // namespace wl::test
