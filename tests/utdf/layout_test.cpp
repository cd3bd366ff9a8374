// The layout table: separate rows with neighbours, combined nodes and links.
#include "utdf/utdflayout.h"
#include "utdftestsupport.h"

#include <QTemporaryDir>

namespace wl::test {
namespace {

using Layout = UtdfTest;

// Setting the flag on the table's exchange leaves it set after the call, so tests of the separate
// files set it to false themselves.
QStringList combined(TUtdfLayoutTable& t) {
  t.Exchange.UtdfCombinedFormat = true;
  QStringList lines;
  t.AppendCombinedSections(lines);
  return lines;
}

TEST_F(Layout, UpIdSetsTheOppositeNeighbourAndIsWrittenBack) {
  TUtdfLayoutTable t(exchange);
  t.ReadFromCombinedLines({"[Nodes]", "Node Data", "INTID,TYPE,X,Y", "3,0,0,0", "", "[Links]", "Link Data",
                           "RECORDNAME,INTID,NB,SB", "Up ID,3,7,"});
  const TUtdfIntersection& n = node(3);
  // Traffic arriving northbound comes from the south. The NB cell therefore fills UpId of the
  // north entry, while the neighbour it names is stored on the south leg.
  EXPECT_EQ(n.Layout.Links[UtdfN].UpId, 7);
  EXPECT_EQ(n.Layout.Links[UtdfS].NeighbourId, 7);
  const QStringList lines = combined(t);
  // The row is rebuilt with 7 under NB, and the blank SB cell at the end is dropped.
  EXPECT_TRUE(lines.contains(QStringLiteral("Up ID,3,7"))) << lines.join(u'|').toStdString();
}

TEST_F(Layout, LinkRowsAndTheirBlanks) {
  TUtdfIntersection& n = node(3);
  n.Layout.Links[UtdfS].NeighbourId = 7;
  n.Layout.Links[UtdfN].NeighbourId = 8;
  n.Layout.Links[UtdfE].NeighbourId = 9;
  TUtdfLayoutTable t(exchange);
  QStringList lines = combined(t);
  // Each neighbour appears under the opposite heading: 7 on the south leg under NB, 8 on the north
  // under SB, 9 on the east under WB. The west leg has no neighbour, so there is no EB column.
  EXPECT_EQ(lines.mid(lines.indexOf(QStringLiteral("[Links]"))),
            QStringList({"[Links]", "Link Data", "RecordName,IntID,NB,SB,WB", "Up ID,3,7,8,9"}));
  n.Layout.Links[UtdfN].Name = QStringLiteral("Elm");
  n.Layout.Links[UtdfS].Median = 12;
  // Zero is a real coordinate here, since an unset curve point holds the missing value instead.
  // Data on the east entry also brings in an EB column, making four in the order NB, SB, EB, WB.
  n.Layout.Links[UtdfE].CurvePtX = 0;
  lines = combined(t);
  // Name and Median fill their unused cells with a single space and keep them up to the last
  // column; Curve Pt X leaves them empty and drops the trailing ones.
  EXPECT_TRUE(lines.contains(QStringLiteral("Name,3,Elm, , , ")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Median,3, ,12, , ")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Curve Pt X,3,,,0")));
  EXPECT_TRUE(lines.filter(QStringLiteral("Curve Pt Y")).isEmpty());  // all missing
  exchange.UtdfMetric = true;
  lines = combined(t);
  // 12 ft x 0.3048 is 3.6576 m, rounded to 3.7. Reading that back gives 3.7 / 0.3048, about 12.14
  // ft, so the rounding shows in the final check.
  EXPECT_TRUE(lines.contains(QStringLiteral("Median,3, ,3.7, , ")));
  // Reading the written section back gives the names and lengths again, an
  // empty name staying empty.
  exchange.ClearUtdfNodes();
  // The written sections do not name their unit, so the exchange must still be set to metric when
  // they are read.
  t.ReadFromCombinedLines(lines);
  EXPECT_EQ(node(3).Layout.Links[UtdfN].Name, QStringLiteral("Elm"));
  // The cell held one space, which has to count as no name.
  EXPECT_TRUE(node(3).Layout.Links[UtdfS].Name.isEmpty());
  EXPECT_NEAR(node(3).Layout.Links[UtdfS].Median, 12.14, 0.01);
}

TEST_F(Layout, CombinedNodesWriteDescriptionNotName) {
  TUtdfIntersection& n = node(4);
  // The combined node row has no column for this name. The description differs from it, so the
  // check shows which of the two was written.
  n.Layout.IntName = QStringLiteral("Main & 1st");
  n.Layout.Description = QStringLiteral("Main, 1st");
  n.Layout.X = 1000;
  n.Layout.Y = 2000;
  TUtdfLayoutTable t(exchange);
  QStringList lines = combined(t);
  // The comma inside the description forces quotes around the cell; without them it would split
  // into two columns.
  EXPECT_EQ(lines.mid(0, 4), QStringList({"[Nodes]", "Node Data", "IntID,Type,X,Y,Z,Description,CBD",
                                          "4,0,1000,2000,0,\"Main, 1st\",0"}));
  exchange.UtdfMetric = true;
  lines = combined(t);
  // Only X, Y and Z are converted, 1000 ft to 304.8 m and 2000 ft to 609.6 m; type and CBD stay
  // whole numbers.
  EXPECT_EQ(lines[3], QStringLiteral("4,0,304.8,609.6,0.0,\"Main, 1st\",0"));
  exchange.ClearUtdfNodes();
  t.ReadFromCombinedLines(lines);
  EXPECT_EQ(node(4).Layout.Description, QStringLiteral("Main, 1st"));
  EXPECT_NEAR(node(4).Layout.X, 1000, 1e-3);
}

TEST_F(Layout, SeparateRowsWithNeighboursAndCoordinates) {
  QTemporaryDir dir;
  const QString path = writeTempFile(
      dir.path(), QStringLiteral("n_Layout.CSV"),
      "Layout Data\r\nIntID,Type,X,Y,IntName,Longitude,Latitude,NID,NName,SID,SName\r\n"
      "12,0,1000,2000,Main and 1st,-111.123456789,34.5,13,Main St,11, Main St\r\n"
      "13,1,1000,2600,,,,,,12,\r\n");
  // Has to be set before reading, as the file has the separate form, where neighbours and names
  // sit in pairs of columns on the node's own row.
  exchange.UtdfCombinedFormat = false;
  TUtdfLayoutTable t(exchange);
  t.ReadFromFile(path);
  ASSERT_EQ(exchange.UtdfNodeList.size(), 2u);
  const TUtdfIntersection& n = node(12);
  EXPECT_EQ(n.Layout.NodeType, 0);
  EXPECT_EQ(n.Layout.X, 1000);
  EXPECT_EQ(n.Layout.Y, 2000);
  EXPECT_EQ(n.Layout.IntName, QStringLiteral("Main and 1st"));
  EXPECT_DOUBLE_EQ(n.Layout.Longitude, -111.123456789);
  EXPECT_DOUBLE_EQ(n.Layout.Latitude, 34.5);
  EXPECT_EQ(n.Layout.Links[UtdfN].NeighbourId, 13);
  // The leading space in the file is part of the name and is kept.
  EXPECT_EQ(n.Layout.Links[UtdfS].Name, QStringLiteral(" Main St"));
  // A blank coordinate is read as missing rather than 0, which would be a real place.
  EXPECT_TRUE(UtdfIsMissing(node(13).Layout.Longitude));
  EXPECT_FALSE(exchange.UtdfMetric);  // coordinates are no lengths
}

TEST_F(Layout, ANodeIdThatIsNoNumberIsReported) {
  QTemporaryDir dir;
  const QString path = writeTempFile(dir.path(), QStringLiteral("n_Layout.CSV"),
                                     "Layout Data\r\nIntID,Type,X,Y\r\n12,0,1,2\r\n12A,0,1,2\r\n");
  exchange.UtdfCombinedFormat = false;
  TUtdfLayoutTable t(exchange);
  // "12A" must not be taken as 12. The read stops with the exception but keeps node 12 from the
  // row before, so a caller that catches it has a partly filled list.
  EXPECT_THROW(t.ReadFromFile(path), EColumnInvalid);
  EXPECT_EQ(exchange.UtdfNodeList.size(), 1u);
}

TEST_F(Layout, SeparateFilesInBothFormsReadBack) {
  // Ids of one and two digits give cells of different widths, which tests the alignment of the
  // fixed-width form.
  for (int id : {2, 10}) {
    TUtdfIntersection& n = node(id);
    n.Layout.NodeType = id == 2 ? 0 : 1;
    n.Layout.X = float(id * 100);
    n.Layout.Y = -50;
    n.Layout.IntName = QStringLiteral("Node %1").arg(id);
    n.Layout.Longitude = -111.75;
    n.Layout.Latitude = 34.8625;
    n.Layout.Links[UtdfE].NeighbourId = id == 2 ? 10 : 0;
    n.Layout.Links[UtdfW].NeighbourId = id == 10 ? 2 : 0;
    n.Layout.Links[UtdfE].Name = id == 2 ? QStringLiteral("Main St") : QString();
  }
  QTemporaryDir dir;
  const QString csv = dir.filePath(QStringLiteral("x_Layout.CSV"));
  const QString dat = dir.filePath(QStringLiteral("x_Layout.Dat"));
  exchange.UtdfCombinedFormat = false;
  TUtdfLayoutTable t(exchange);
  bool ask = false;
  ASSERT_TRUE(t.WriteToFile(csv, ask));
  // The extension of the path chooses the form: commas for .CSV, fixed widths for .Dat.
  ASSERT_TRUE(t.WriteToFile(dat, ask));
  // Coordinates have nine decimals, and each row ends at its last used cell: node 2 at EName, node
  // 10 at WID.
  EXPECT_EQ(readFile(csv), QByteArray("Layout Data\r\n"
                                      "IntID,Type,X,Y,IntName,Longitude,Latitude,NID,NName,SID,SName,EID,EName,WID,"
                                      "WName,NEID,NEName,SWID,SWName,SEID,SEName,NWID,NWName\r\n"
                                      "2,0,200,-50,Node 2,-111.750000000,34.862500000,,,,,10,Main St\r\n"
                                      "10,1,1000,-50,Node 10,-111.750000000,34.862500000,,,,,,,2\r\n"));
  const QByteArray fixed = readFile(dat);
  EXPECT_TRUE(fixed.startsWith("Layout Data\r\nIntID  Type         X         Y Longitude  Latitude  NID  SID  EID"));
  // "-111.75000" fills all ten places of its column and so touches its neighbours on both sides. A
  // reader has to cut by position, not at spaces. The ids take five places each, so 10 ends in the
  // third, EID.
  EXPECT_TRUE(fixed.contains("\r\n     2    0       200       -50-111.7500034.8625000             10"))
      << fixed.toStdString();
  // Taken before the list is cleared, as the state both files must bring back.
  const QStringList written = dumpNodes(exchange);
  for (const QString& path : {csv, dat}) {
    exchange.ClearUtdfNodes();
    TUtdfLayoutTable reader(exchange);
    reader.ReadFromFile(path);
    QStringList expected = written;
    if (path == dat) {  // the fixed-width form carries no names
      for (QString& line : expected) line.replace(QStringLiteral("Node 2"), QString()).replace(QStringLiteral("Node 10"), QString()).replace(QStringLiteral("Main St"), QString());
    }
    EXPECT_EQ(dumpNodes(exchange), expected) << path.toStdString();
  }
}

}  // namespace
}  // namespace wl::test
