// Round trips: a node model that every form can carry is written and read
// back unchanged, in the combined file and in separate comma and fixed-width
// files.
#include "utdf/utdfcombined.h"
#include "utdf/utdfvolume.h"
#include "utdftestsupport.h"
#include "platform/cp1252.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace wl::test {
namespace {

// buildNetwork fills a different set of fields for each of these, because a field that a form does
// not carry would come back changed and break the comparison of the two dumps.
enum class Form { Combined, SeparateCsv, SeparateFixed };

// Node 1: a signal with four approaches; node 2: an external node to its
// north; node 3: a signal to its south run by node 1's controller. Values
// are those the form carries, in the precision it writes.
void buildNetwork(TUtdfExchange& exchange, Form form) {
  const bool combined = form == Form::Combined;
  // The fixed-width form gets no intersection or street names in this network.
  const bool named = form != Form::SeparateFixed;
  exchange.ClearUtdfNodes();
  // Passing true creates the node when it is absent. The references to nodes 1 and 2 stay in use
  // after node 3 is created, so this relies on the exchange not moving its nodes when one is
  // added.
  TUtdfIntersection& n1 = *exchange.FindUtdfNode(1, true);
  TUtdfIntersection& n2 = *exchange.FindUtdfNode(2, true);
  TUtdfIntersection& n3 = *exchange.FindUtdfNode(3, true);
  n2.Layout.NodeType = 1;
  n1.Layout.X = 1000;
  n1.Layout.Y = 2000;
  n2.Layout.X = 1000;
  n2.Layout.Y = 2600;
  n3.Layout.X = 1000;
  n3.Layout.Y = 1500;
  // Neighbours are entered from both ends: the north link of node 1 names node 2, and the south
  // link of node 2 names node 1.
  n1.Layout.Links[UtdfN].NeighbourId = 2;
  n1.Layout.Links[UtdfS].NeighbourId = 3;
  n2.Layout.Links[UtdfS].NeighbourId = 1;
  n3.Layout.Links[UtdfN].NeighbourId = 1;
  if (combined) {
    n1.Layout.Z = 12;
    // The comma and the quotes make the combined writer quote this cell and double the inner
    // quotes, and the reader has to undo both.
    n1.Layout.Description = QStringLiteral("Main St, \"north\" end");
    n1.Layout.CBD = 1;
    // UpId is the neighbour on the far side of the node, so the neighbour ids above must be set
    // first. For node 1, with 2 to the north and 3 to the south, the north link gets 3 and the
    // south link gets 2.
    for (auto* n : {&n1, &n2, &n3})
      for (int d = 0; d < UtdfDirectionCount; ++d)
        n->Layout.Links[d].UpId = n->Layout.Links[UtdfOppositeDirection[d]].NeighbourId;
  } else {
    // Only nodes 1 and 2 get a position on the globe; node 3 keeps its default values.
    n1.Layout.Longitude = -111.7625;
    n1.Layout.Latitude = 34.865;
    n2.Layout.Longitude = -111.7625;
    n2.Layout.Latitude = 34.875;
  }
  if (named) {
    if (!combined) n1.Layout.IntName = QStringLiteral("Main & 1st");
    n1.Layout.Links[UtdfN].Name = QStringLiteral("Main St");
    n1.Layout.Links[UtdfS].Name = QStringLiteral("Main St");
  }

  // Lane groups of node 1: through, left and right on each of N, S, E, W.
  for (int d = 0; d < 4; ++d) {
    TUtdfLinkData& link = n1.Layout.Links[d];
    // The four distances are 500, 510, 520 and 530, so two approaches swapped on the way would
    // show up.
    link.Distance = float(500 + 10 * d);
    link.Speed = float(30 + 5 * (d % 2));
    link.Time = 11.5f;
    link.Grade = d == 0 ? 2.0f : 0.0f;
    if (combined) {
      link.Lanes = 4;
      link.Median = 12;
      link.Offset = d == 1 ? 3.0f : 0.0f;
      link.TWLTL = d == 2 ? 1 : 0;
      link.CrosswalkWidth = 16;
      link.MandatoryDistance = 200;
      link.MandatoryDistance2 = 1320;
      link.PositioningDistance = 880;
      link.PositioningDistance2 = 1760;
      // One approach alone has a curve point, so links with and without one are both covered.
      if (d == 3) {
        link.CurvePtX = 0;
        link.CurvePtY = 2100;
        link.CurvePtZ = 5;
      }
    }
    for (int m = 0; m < 3; ++m) {
      // The first index is the movement (0 through, 1 left, 2 right) and the second the direction.
      // Swapping them would go past the three movements once d reaches 3.
      TUtdfLaneData& g = n1.LaneGroups[m][d];
      g.Lanes = m == 0 ? 2 : 1;
      g.Shared = m == 0 && d == 0 ? 2 : 0;
      g.StLanes = m == 1 ? 1 : 0;
      g.Width = 12;
      g.Storage = m == 0 ? 0.0f : 150.0f;
      g.FirstDetect = 50;
      g.LastDetect = m == 0 ? 0.0f : 10.0f;
      g.IdealFlow = 1900;
      g.SatFlow = m == 0 ? 3539 : 1770;
      g.SatFlowPerm = m == 1 ? 400 : 0;
      g.SatFlowRTOR = m == 2 ? 90 : 0;
      // Through groups carry two marks, right turns three others and left turns none, so both set
      // and clear marks have to survive.
      g.PresentFields = uint8_t(m == 0 ? UtdfMarkSatFlow | UtdfMarkDistance : 0) |
                        uint8_t(m == 2 ? UtdfMarkHeadwayFact | UtdfMarkTravelTime | UtdfMarkSatFlowRTOR : 0);
      g.LostTime = 4.5f;
      g.PHF = 0.92f;
      g.HeadwayFact = m == 2 ? 1.05f : 1.0f;
      // The volumes run from 300 to 325 without a repeat: 300 to 303 for through, 311 to 314 for
      // left and 322 to 325 for right. A value landing in the wrong group is therefore noticed.
      g.Volume = 300 + 11 * m + d;
      g.Peds = m == 2 ? 20 : 0;
      g.Bicycles = m == 2 ? 3 : 0;
      g.Growth = 100;
      g.HeavyVehicles = 2;
      g.BusStops = m == 0 ? 1 : 0;
      // Parking takes three kinds of value: 4 on the southern through group, 0 on right turns and
      // -1 elsewhere. Zero and -1 differ and must not be merged by a blank cell.
      g.Parking = m == 0 && d == 1 ? 4 : (m == 2 ? 0 : -1);
      g.Midblock = m == 0 ? 5 : 0;
      // Left turns use the odd phases 1, 3, 5 and 7; through and right groups use 2, 4, 6 and 8. A
      // left turn is also permitted in the even phase after its own, for example 1 with 2.
      g.Phase = {uint8_t(m == 1 ? 1 + 2 * d : 2 + 2 * d), 0, 0, 0};
      g.PermPhase = {uint8_t(m == 1 ? 2 + 2 * d : 0), 0, 0, 0};
      g.DetectPhase = g.Phase;
      if (combined) {
        g.Taper = m == 0 ? 0.0f : 25.0f;
        g.LostTimeAdjust = m == 1 ? -2.0f : 0.0f;
        g.AllowRTOR = m == 2 ? 1 : 0;
        g.EnterBlocked = 0;
        g.ExtendPhase = m == 1 ? 1 : 0;
        g.SwitchPhase = 0;
        g.RightChanneled = m == 2 ? 2 : 0;
        g.Alignment = m == 2 ? 1 : 0;
        g.CBD = d == 0 ? 1 : 0;
        g.RightRadius = m == 2 ? 30.0f : 0.0f;
        g.AddLanes = m == 2 ? 1 : 0;
        g.TurningSpeed = m == 0 ? 30.0f : 15.0f;
        // The detector count and the arrays must agree: through groups have two detectors and fill
        // two entries, the others have one and leave the second entry at zero.
        g.numDetects = m == 0 ? 2 : 1;
        g.DetectPos = {0, float(m == 0 ? 94 : 0), 0, 0, 0, 0};
        g.DetectSize = {20, float(m == 0 ? 6 : 0), 0, 0, 0, 0};
        g.DetectExtend = {0, 0, 0, 0, 0, 0};
        g.DetectType = {3, m == 0 ? 3 : 0, 0, 0, 0, 0};
        g.DetectQueue1 = 0;
        g.DetectDelay1 = m == 1 ? 2.5f : 0.0f;
      }
    }
  }
  // Node 3 has lanes of its own and is run by node 1's controller.
  n3.ControllerId = 1;
  n3.LaneGroups[UtdfT][UtdfN].Lanes = 1;
  n3.LaneGroups[UtdfT][UtdfS].Lanes = 1;

  // Eight phases cover the highest phase number the lane groups above refer to.
  n1.Phases.resize(8);
  for (int p = 0; p < 8; ++p) {
    TUtdfPhaseData& ph = n1.Phases[size_t(p)];
    // Gives eight different codes: 111, 121, 112, 122 for the first four phases, then 211, 221,
    // 212, 222. The expression p % 4 / 2 is worked out from left to right, so p = 6 gives 1 and a
    // last digit of 2.
    ph.BRP = {uint8_t(p < 4 ? 1 : 2), uint8_t(p % 2 + 1), uint8_t(p % 4 / 2 + 1), 0};
    ph.MinGreen = p % 2 ? 10.0f : 4.0f;
    // Fractions among the phase values are halves, which a float holds exactly and one decimal
    // writes in full, so the dumps can be compared as text.
    ph.MaxGreen = 30.5f;
    ph.VehExt = 3;
    ph.TimeBeforeReduce = p == 1 ? 8.0f : 0.0f;
    ph.TimeToReduce = p == 1 ? 12.0f : 0.0f;
    ph.MinGap = 2;
    ph.Yellow = p == 3 ? 4.0f : 3.5f;
    // One phase has zero all-red beside others with 1.5, so a zero inside a row that is written
    // must come back as zero.
    ph.AllRed = p == 3 ? 0.0f : 1.5f;
    ph.Recall = p == 1 ? 3.0f : 0.0f;
    ph.Walk = 7;
    ph.DontWalk = 11;
    ph.PedCalls = p == 5 ? 20.0f : 0.0f;
    ph.MinSplit = 22.5f;
    ph.DualEntry = p % 2;
    ph.InhibitMax = 1;
    ph.Start = float(p * 10);
    ph.End = float(p * 10 + 20);
    ph.Yield = 18;
    ph.Yield170 = 7;
    ph.LocalStart = float(p * 10);
    ph.LocalYield = 18;
    ph.LocalYield170 = 7;
    ph.ActGreen = 16.5f;
  }
  // An external node writes zero yellow and all-red rows for as many
  // phases as the widest node has.
  n2.Phases.resize(8);

  if (combined) {
    n1.TimingPlans.resize(1);
    TUtdfTimingPlan& p = n1.TimingPlans[0];
    p.CL = 90;
    p.Off = 12.5f;
    p.Ref = {2, 6, 0, 0};
    p.ControlType = 3;
    p.LockTimings = 1;
    p.ReferencedTo = 2;
    p.Master = 1;
    p.Yield = 4;
    // Lists node 3 with node 1, in agreement with the ControllerId set on node 3 above.
    p.NodeIds = {1, 3, 0, 0, 0, 0, 0, 0};
  } else {
    n1.TimingPlans.resize(3);
    const char* ids[3] = {"AM", "PM", "OFF"};
    for (int r = 0; r < 3; ++r) {
      TUtdfTimingPlan& p = n1.TimingPlans[size_t(r)];
      p.PlanID = QString::fromLatin1(ids[r]);
      p.CL = float(80 + 10 * r);
      p.Off = r == 1 ? 12.5f : 7.0f;
      p.Splits = {20, 25, 20, 25, 20, 25, 20, 25};
      // A different split is zero in each plan: the first in AM, the second in PM, the third in
      // OFF.
      p.Splits[size_t(r)] = 0;
      p.LD = {uint8_t(r == 0 ? 1 : 0), uint8_t(r == 0 ? 5 : 0), 0, 0};
      p.Ref = {2, uint8_t(r == 2 ? 6 : 0), 0, 0};
      p.ReferenceMode = r == 0 ? 1 : r == 1 ? 0 : 3;
      p.Clr = r == 1 ? 4.0f : 0.0f;
    }
    // Counts of the volume table.
    for (int i = 0; i < 4; ++i) {
      TUtdfVolumeCount c;
      // TimeOfDay holds hours and minutes as digits: 1600, 1615, 1630, 1645. Adding 15 works for
      // these four; a fifth count would give 1660, which is no time of day.
      c.TimeOfDay = 1600 + 15 * i;
      // The same moment as a day number plus a fraction of 1440 minutes: 16:15 is 975 / 1440. It
      // has to agree with TimeOfDay. The date is a leap day on purpose of coverage.
      c.TimeStamp = UtdfDateTimeFromParts(2020, 2, 29) + (16 * 60 + 15 * i) / 1440.0;
      c.Counts[UtdfT][UtdfN] = 100 + i;
      // The first count is 0 and the rest are 7, 14 and 21, so a zero count is carried as well.
      c.Counts[UtdfL][UtdfE] = 7 * i;
      n1.VolumeCounts.push_back(c);
    }
  }
}

class RoundTrip : public UtdfTest {
protected:
  // Sets a date range that encloses the counts buildNetwork places on 29 February 2020.
  RoundTrip() {
    exchange.UtdfVolumeFrom = UtdfDateTimeFromParts(2020, 1, 1);
    exchange.UtdfVolumeTo = UtdfDateTimeFromParts(2021, 1, 1);
  }
};

// Lines go into one buffer sized for ASCII: lines that need encoding
// (before, between and after plain ones, at either end) keep every byte.
TEST_F(RoundTrip, SavedLinesAreEncodedLineByLine) {
  const QString accented = QString::fromUtf8("Caf\u00e9 \u20ac,\u00df");
  // Neither character exists in Windows-1252, and the second takes two UTF-16 units. What they
  // turn into is left to toCp1252, which also supplies the expected bytes.
  const QString unmapped = QString::fromUtf8("x\u4e2d\U0001F600y");
  const std::vector<QStringList> cases = {
      {QStringLiteral("a,b"), accented, QString(), unmapped, QStringLiteral("last,")},
      {accented},
      {unmapped, QStringLiteral("plain")},
      {QStringLiteral("plain"), accented, unmapped},
      {},
  };
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("lines.csv"));
  // The same path is saved again for each case, so a shorter result must replace the longer one
  // before it. The empty list comes last and has to leave an empty file.
  for (const QStringList& lines : cases) {
    QByteArray expected;
    for (const QString& line : lines) expected += toCp1252(line) + "\r\n";
    ASSERT_TRUE(SaveUtdfLines(path, lines));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), expected) << lines.join(u'|').toStdString();
  }
}

TEST_F(RoundTrip, CombinedFile) {
  for (bool metric : {false, true}) {
    buildNetwork(exchange, Form::Combined);
    // The dump is taken before anything is written, as the nodes are cleared further down.
    const QStringList written = dumpNodes(exchange);
    exchange.UtdfMetric = metric;
    TUtdfTimingsTable timings(exchange);
    TUtdfPhasingsTable phasings(exchange);
    TUtdfLanesTable lanes(exchange);
    TUtdfLayoutTable layout(exchange);
    exchange.UtdfCombinedFormat = true;
    QStringList lines;
    BuildCombinedUtdfLines(lines, timings, phasings, lanes, layout);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("net.csv"));
    ASSERT_TRUE(SaveUtdfLines(path, lines));
    exchange.ClearUtdfNodes();
    QStringList read;
    ASSERT_TRUE(LoadUtdfCombinedLines(path, read));
    // The network section comes before the tables because it carries the Metric flag, and in the
    // combined form that flag alone decides whether lengths are converted.
    ReadUtdfNetworkSection(exchange, read, 0, 0);
    EXPECT_EQ(exchange.UtdfMetric, metric);
    ReadCombinedUtdfTables(read, timings, phasings, lanes, layout);
    // Without conversion the text must match exactly, so the tolerant comparison below is for the
    // metric pass.
    if (!metric) {
      EXPECT_EQ(dumpNodes(exchange), written);
      continue;
    }
    // Metres and km/h are written with one decimal: compare the numbers
    // to that precision.
    const QStringList again = dumpNodes(exchange);
    ASSERT_EQ(again.size(), written.size());
    for (qsizetype i = 0; i < again.size(); ++i) {
      if (again[i] == written[i]) continue;
      // Takes what follows the first equals sign of a dump line and splits it at bars and blanks,
      // so that single numbers can be compared.
      const QStringList a = again[i].section(u'=', 1).split(QRegularExpression(QStringLiteral("[| ]")));
      const QStringList b = written[i].section(u'=', 1).split(QRegularExpression(QStringLiteral("[| ]")));
      ASSERT_EQ(a.size(), b.size()) << again[i].toStdString();
      for (qsizetype k = 0; k < a.size(); ++k)
        if (a[k] != b[k]) {
          // One decimal of a metre is off by at most 0.05 m, which is about 0.16 ft, so 0.2 covers
          // the rounding of a length.
          EXPECT_NEAR(a[k].toDouble(), b[k].toDouble(), 0.2) << again[i].toStdString();
        }
    }
  }
}

TEST_F(RoundTrip, SeparateFilesInBothForms) {
  for (Form form : {Form::SeparateCsv, Form::SeparateFixed}) {
    buildNetwork(exchange, form);
    const QStringList written = dumpNodes(exchange);
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("Net.txt"));
    // No earlier files: the first export writes fixed-width files, so make
    // the comma form exist first.
    if (form == Form::SeparateCsv)
      for (const char* suffix : {"_Timing", "_Phasing", "_Lanes", "_Layout", "_Volume"})
        writeTempFile(dir.path(), QStringLiteral("Net%1.CSV").arg(QLatin1String(suffix)), "");
    exchange.UtdfCombinedFormat = false;
    TUtdfTimingsTable timings(exchange);
    TUtdfPhasingsTable phasings(exchange);
    TUtdfLanesTable lanes(exchange);
    TUtdfLayoutTable layout(exchange);
    TUtdfVolumeTable volume(exchange);
    TUtdfBasicTable* tables[] = {&timings, &phasings, &lanes, &layout, &volume};
    // GetOutputFileName stores the name it chose in this record, and the same record is passed to
    // GetInputFileName when reading.
    TUtdfFileNamesRecord names = DefaultUtdfFileNames();
    bool ask = false;
    for (TUtdfBasicTable* t : tables) {
      const QString name = t->GetOutputFileName(base, names);
      EXPECT_EQ(name.endsWith(QLatin1String(".Dat")), form == Form::SeparateFixed) << name.toStdString();
      ASSERT_TRUE(t->WriteToFile(name, ask));
    }
    exchange.ClearUtdfNodes();
    for (TUtdfBasicTable* t : tables) t->ReadFromFile(t->GetInputFileName(base, names));
    // In the separate form a decimal point in a length switches the import to metres, so this also
    // shows that the lengths were written without one.
    EXPECT_FALSE(exchange.UtdfMetric);
    EXPECT_EQ(dumpNodes(exchange), written) << (form == Form::SeparateCsv ? "CSV" : "Dat");
  }
}

TEST_F(RoundTrip, SeparateMetricFilesConvertBack) {
  buildNetwork(exchange, Form::SeparateCsv);
  QTemporaryDir dir;
  exchange.UtdfCombinedFormat = false;
  exchange.UtdfMetric = true;
  TUtdfLanesTable lanes(exchange);
  TUtdfLayoutTable layout(exchange);
  bool ask = false;
  const QString lanesFile = dir.filePath(QStringLiteral("m_Lanes.CSV"));
  const QString layoutFile = dir.filePath(QStringLiteral("m_Layout.CSV"));
  ASSERT_TRUE(lanes.WriteToFile(lanesFile, ask));
  ASSERT_TRUE(layout.WriteToFile(layoutFile, ask));
  exchange.ClearUtdfNodes();
  // The separate files have to bring the metric setting back themselves, so it is cleared before
  // reading.
  exchange.UtdfMetric = false;
  // The decimal point of the first length read switches the lanes to metres,
  // and the layout that follows is read in metres too.
  lanes.ReadFromFile(lanesFile);
  EXPECT_TRUE(exchange.UtdfMetric);
  layout.ReadFromFile(layoutFile);
  const TUtdfIntersection& n = *exchange.FindUtdfNode(1, false);
  // 12 ft is 3.6576 m, written as 3.7, which reads back as about 12.14 ft. That is why the
  // tolerance is 0.2.
  EXPECT_NEAR(n.LaneGroups[UtdfT][UtdfN].Width, 12, 0.2);
  EXPECT_NEAR(n.Layout.Links[UtdfE].Distance, 520, 0.2);
  EXPECT_NEAR(n.Layout.X, 1000, 0.2);
  // Unlike the lengths, the speed keeps the factor after reading: the field holds 30 times
  // UtdfSpeedFactor and not 30.
  EXPECT_NEAR(n.Layout.Links[UtdfN].Speed, 30 * UtdfSpeedFactor, 0.1);  // converted by the import
}

}  // namespace
}  // namespace wl::test
