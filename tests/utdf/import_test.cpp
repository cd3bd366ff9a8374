// The import of combined and separate UTDF files into the document: the real
// files of other programs, hand-made networks, and the document left alone by
// every refusal.
#include "../model/documentfixture.h"
#include "model/diagramform.h"
#include "model/intersection.h"
#include "model/tables.h"
#include "utdf/utdfdocument.h"
#include "utdf/utdfimport.h"
#include "utdfdocumenttest.h"

#include <QFile>
#include <cmath>

namespace wl::test {
namespace {

using Import = UtdfDocumentTest;

// One real file and what its import must give. Both lists are compared whole, so the order of the
// streets, of the signals along them and of the notice lines counts.
struct FixtureCase {
  const char* file;
  // Cycle in seconds expected for the network's single plan, and the base for each intersection's
  // adjusted cycle.
  double networkCycle;
  // Counted from [Nodes] and [Links]: the signals (type 0 with a timing
  // plan) joined by chains of links, through bends (type 2) and other
  // unsignalised nodes, walked from the far end of each street.
  QStringList arterials;
  // The import's one notice: the intersection cycles that no factor of the
  // network cycle gives.
  QStringList notice;
};

// GoogleTest finds this by argument-dependent lookup and prints the file name for a failing
// parameter instead of its raw bytes.
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.file; }

// The adjusted-cycle index whose factor lies nearest to the ratio.
int nearestFactor(double ratio) {
  // For a 70 s cycle in a 54.5 s network the ratio is 1.28, which lies nearer to 1.5 than to 1,
  // hence the 81.8 s in the kingman notice. At 45 s the ratio is 0.83, nearer to two thirds than
  // to 1, hence 36.3 s. The comparison is strict, so a tie keeps the lower index.
  int best = 0;
  for (int i = 1; i < AdjustedCycleCount; ++i)
    if (std::fabs(AdjustedCycleFactors[i] - ratio) < std::fabs(AdjustedCycleFactors[best] - ratio)) best = i;
  return best;
}

// Adds the parameter to the import fixture, so the test below keeps that fixture's document and
// prompts and runs once for each file.
class FixtureImport : public Import, public ::testing::WithParamInterface<FixtureCase> {};

// Checks the document in two ways: the cycle, arterials and notice against the values in the case,
// and each intersection's timing against the file itself, read a second time by the test's own
// section reader. An error in the importer's parsing therefore does not hide itself.
TEST_P(FixtureImport, PlansArterialsCyclesSplitsAndOffsetsAsTheFileHasThem) {
  const FixtureCase& c = GetParam();
  const QString path = dataPath(QStringLiteral("utdf/%1.csv").arg(QLatin1String(c.file)));
  ASSERT_TRUE(ImportCombinedUtdfFile(path, false));
  // Compares all the prompts, so an unexpected extra message fails the test just as a missing
  // notice does.
  EXPECT_EQ(prompts->texts(), c.notice.isEmpty() ? QStringList()
                                                 : QStringList(QStringLiteral("The document cannot hold everything of "
                                                                              "the UTDF data as it is:\r\n") +
                                                               c.notice.join(QStringLiteral("\r\n"))));
  ASSERT_EQ(NetworkTimingPlans().size(), 1u);
  EXPECT_FLOAT_EQ(NetworkTimingPlans()[0].CycleLength, float(c.networkCycle));
  EXPECT_EQ(arterials(), c.arterials);

  const UtdfRecords plans = readCombinedSection(path, QStringLiteral("[Timeplans]"));
  const UtdfRecords phases = readCombinedSection(path, QStringLiteral("[Phases]"));
  int checkedSplits = 0;
  // Goes by the file's timing plans and not by the document's intersections, so a signal that the
  // import dropped is noticed.
  for (auto it = plans.begin(); it != plans.end(); ++it) {
    const int id = it.key();
    SCOPED_TRACE(id);
    IntersectionLink* node = intersection(id);
    ASSERT_TRUE(node);
    const IntersectionRecord& r = node->Parameters().Record;
    const IntersectionTimingRecord& t = node->Parameters().Timings[0];
    const double cl = *recordNumber(plans, id, QStringLiteral("Cycle Length"));
    // The document holds an index into the factor table, not seconds, so the file's cycle is first
    // turned into a ratio of the network cycle.
    EXPECT_EQ(t.AdjustedCycle, nearestFactor(cl / c.networkCycle));
    // Offsets are kept as a percentage of the intersection's own cycle in the file, not of the
    // network cycle: 12 s in a 120 s plan is 10, even where the network runs at 140 s.
    EXPECT_NEAR(t.Offset, *recordNumber(plans, id, QStringLiteral("Offset")) * 100.0 / cl, 1e-3);
    for (int a = 0; a < ApproachCount; ++a) {
      const int p = r.Approaches[a].Movements[MVThrough].PhaseNumber;
      // Phase numbers start at 1 and the record's values at 0, so phase 2 is read at index 1.
      const auto start = recordNumber(phases, id, QStringLiteral("Start"), p - 1);
      const auto end = recordNumber(phases, id, QStringLiteral("End"), p - 1);
      // Only approaches with a through phase, both times in the file and at least one through lane
      // can be compared.
      if (p <= 0 || !start || !end || r.Approaches[a].LaneGroups[LGThrough].Lanes == 0) continue;
      double seconds = *end - *start;
      // A phase may run past the end of the cycle: from 130 s to 20 s in a 140 s cycle is -110 s,
      // and adding the cycle gives 30 s.
      if (seconds < 0) seconds += cl;
      // Splits are percentages as well, so they are turned back into seconds with the file's
      // cycle: 25 in a 140 s cycle is 35 s.
      EXPECT_NEAR(t.Approaches[a].Splits[MVThrough].Split * cl / 100.0, seconds, 0.05) << "approach " << a;
      ++checkedSplits;
    }
  }
  // Without this, a file whose approaches were all skipped above would pass with no split
  // compared.
  EXPECT_GT(checkedSplits, 0);
}

INSTANTIATE_TEST_SUITE_P(
    RealFiles, FixtureImport,
    ::testing::Values(
        // SR260 runs 3 - 1 - 10 - 7 (bends) - 6 - 13 - 8 (roundabout) - 17 - 20; all side streets end in
        // externals. All five plans are 45 s.
        FixtureCase{"camp-verde", 45.0, {QStringLiteral("SR260: 3 6 13 17 20")}},
        // 15 - 11 (bend) - 12 - 8 - 6, 4 (bends) - 3, where the street turns north towards 5 (Grandview
        // Ave); Beale St runs 21 - 2 - 3 - 19. Cycles 55, 70, 45, 54.5, 65, 54.5: 54.5 twice.
        FixtureCase{"kingman",
                    54.5,
                    {QStringLiteral("Grandview Ave: 15 12 8 3"), QStringLiteral("Beale St: 21 2 3")},
                    {QStringLiteral("Intersection #2: cycle 55 s in the file, 54.5 s in the document."),
                     QStringLiteral("Intersection #3: cycle 70 s in the file, 81.8 s in the document."),
                     QStringLiteral("Intersection #8: cycle 45 s in the file, 36.3 s in the document."),
                     QStringLiteral("Intersection #15: cycle 65 s in the file, 54.5 s in the document.")}},
        // SR 89A: 31 - 24 - 20 - 14 - 9 - 10 - 7 - 3, every cross street to externals. Six plans of 140 s,
        // two of 120 s.
        FixtureCase{"sedona-sr89a",
                    140.0,
                    {QStringLiteral("SR 89A: 31 24 20 14 9 10 7 3")},
                    {QStringLiteral("Intersection #24: cycle 120 s in the file, 140.0 s in the document."),
                     QStringLiteral("Intersection #31: cycle 120 s in the file, 140.0 s in the document.")}}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so "camp-verde"
      // becomes "campverde". File names must still differ once their hyphens are gone.
      std::string name = info.param.file;
      std::erase(name, '-');
      return name;
    });

// Writes the bytes unchanged, line ends included. The file is closed when f goes out of scope, so
// the returned path can be read at once. The check is an EXPECT because ASSERT cannot be used in a
// function that returns a value.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return path;
}

// Every arterial holds each of its nodes once.
void expectNoRepeats(const QStringList& arteries) {
  for (const QString& a : arteries) {
    // An entry reads like "Main: 1 2"; the part after the colon and space holds the IDs.
    QStringList ids = a.section(QStringLiteral(": "), 1).split(u' ', Qt::SkipEmptyParts);
    const qsizetype n = ids.size();
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), n) << a.toStdString();
  }
}

// A closed ring has no far end at which a walk along the street could start or stop, so the walk
// has to notice that it is back at a signal it has already taken.
TEST_F(Import, RingRoadOfFourSignalsEndsOnceRound) {
  // 1 - 2 eastward, 2 - 3 northward, 3 - 4 westward, 4 - 1 southward.
  const QString path = writeFile(dir, QStringLiteral("ring.csv"),
                                 syntheticCombinedFile({{1, 0, 0, 0, true, QStringLiteral("Ring")},
                                                        {2, 0, 1000, 0, true, QStringLiteral("Ring")},
                                                        {3, 0, 1000, 1000, true, QStringLiteral("Ring")},
                                                        {4, 0, 0, 1000, true, QStringLiteral("Ring")}},
                                                       {{1, 2, QStringLiteral("E")},
                                                        {2, 3, QStringLiteral("N")},
                                                        {3, 4, QStringLiteral("W")},
                                                        {4, 1, QStringLiteral("S")}}));
  ASSERT_TRUE(ImportCombinedUtdfFile(path, false));
  const QStringList arteries = arterials();
  // The checks below loop over the list and would pass on an empty one.
  ASSERT_FALSE(arteries.isEmpty());
  expectNoRepeats(arteries);
  // Leaves open at which signal the ring is cut; only more than one round is ruled out.
  for (const QString& a : arteries) EXPECT_LE(a.section(QStringLiteral(": "), 1).split(u' ').size(), 4);
}

// Past signal 2 the links run 10 - 11 - 12 - 13 and back to 10 without meeting a signal, so a walk
// that stopped only at signals would never return.
TEST_F(Import, LoopOfBendsWithoutASignalEnds) {
  // Signals 1 and 2 on a street that runs east into a square of bends.
  const QString path = writeFile(
      dir, QStringLiteral("loop.csv"),
      syntheticCombinedFile({{1, 0, 0, 0, true, QStringLiteral("Main")},
                             {2, 0, 1000, 0, true, QStringLiteral("Main")},
                             {10, 2, 2000, 0, false, {}},
                             {11, 2, 2000, 1000, false, {}},
                             {12, 2, 3000, 1000, false, {}},
                             {13, 2, 3000, 0, false, {}}},
                            {{1, 2, QStringLiteral("E")},
                             {2, 10, QStringLiteral("E")},
                             {10, 11, QStringLiteral("N")},
                             {11, 12, QStringLiteral("E")},
                             {12, 13, QStringLiteral("S")},
                             {13, 10, QStringLiteral("W")}}));
  ASSERT_TRUE(ImportCombinedUtdfFile(path, false));
  // The bends add nothing to the arterial, and the two signals before them are kept.
  EXPECT_EQ(arterials(), QStringList({QStringLiteral("Main: 1 2")}));
}

// The combined imports fail at different points: no file, no timing plan, and a number that cannot
// be read. After each one the serialized document must equal the copy taken before, byte for byte.
TEST_F(Import, RefusalsLeaveTheOpenDocumentAsItWas) {
  makeArtery(3, 1);
  const QByteArray before = documentBytes();
  const QString missing = dir.filePath(QStringLiteral("missing.csv"));
  const QString noPlans = writeFile(dir, QStringLiteral("noplans.csv"),
                                    "[Nodes]\r\nNode Data\r\nINTID,TYPE,X,Y\r\n1,0,0,0\r\n2,0,100,0\r\n");
  QByteArray bad = syntheticCombinedFile({{1, 0, 0, 0, true, {}}, {2, 0, 1000, 0, true, {}}},
                                         {{1, 2, QStringLiteral("E")}});
  // Relies on the exact text that syntheticCombinedFile writes. If that changes, nothing is
  // replaced, the import succeeds and the EXPECT_FALSE below reports it.
  bad.replace("Cycle Length,1,60", "Cycle Length,1,sixty");
  const QString badCell = writeFile(dir, QStringLiteral("bad.csv"), bad);
  const struct {
    QString path;
    // A part of the expected text: for the bad cell it is enough that the message quotes the
    // value.
    QString message;
  } cases[] = {
      {missing, QStringLiteral("File not found:\r\t\"%1\"").arg(missing)},
      {noPlans, QStringLiteral("Unable to import UTDF data.\r\nThere are no timing plans common to all intersections "
                               "in this set of UTDF files.\r\nUTDF file:\r\n\t\"%1\"")
                    .arg(noPlans)},
      {badCell, QStringLiteral("sixty")},
  };
  for (const auto& c : cases) {
    // Clears the messages of the previous case, so that the count below belongs to this import
    // alone.
    prompts->clear();
    EXPECT_FALSE(ImportCombinedUtdfFile(c.path, false));
    // Exactly one message for each refusal; an ASSERT, because the next line reads the first
    // entry.
    ASSERT_EQ(prompts->requests().size(), 1) << c.path.toStdString();
    EXPECT_TRUE(prompts->requests()[0].text.contains(c.message)) << prompts->requests()[0].text.toStdString();
    EXPECT_EQ(documentBytes(), before);
  }
  // Separate files without a layout file.
  prompts->clear();
  TUtdfFileNamesRecord names = DefaultUtdfFileNames();
  // No file of this name was written to the directory, so the import has to stop at the layout
  // file.
  EXPECT_FALSE(ImportSeparateUtdfFiles(dir.filePath(QStringLiteral("Net.DgT")), names));
  ASSERT_EQ(prompts->requests().size(), 1);
  EXPECT_TRUE(prompts->requests()[0].text.startsWith(QStringLiteral("No Layout file specified, or file doesn't exist:")));
  EXPECT_EQ(documentBytes(), before);
}

// Runs the same import twice over an open document, first with an answer that keeps it and then
// with one that lets it go.
TEST_F(Import, TheCloseQuestionDecidesOverAnOpenDocument) {
  makeArtery(3, 1);
  const QByteArray before = documentBytes();
  const QString path = dataPath(QStringLiteral("utdf/kingman.csv"));
  int asked = 0;
  UtdfDocumentReplacement keep;
  // Holds a reference to the counter, which both callbacks share, so the counter must outlive the
  // imports.
  keep.QueryClose = [&asked] {
    ++asked;
    return false;
  };
  EXPECT_FALSE(ImportCombinedUtdfFile(path, false, keep));
  EXPECT_EQ(asked, 1);
  // The question has to come before anything is replaced; a refusal after that would show up here.
  EXPECT_EQ(documentBytes(), before);
  UtdfDocumentReplacement replace;
  replace.QueryClose = [&asked] {
    ++asked;
    return true;
  };
  EXPECT_TRUE(ImportCombinedUtdfFile(path, false, replace));
  // The counter runs on from the first import, so 2 means that the question was asked once each
  // time.
  EXPECT_EQ(asked, 2);
  // The file's two arterials, Grandview Ave and Beale St, have taken the place of the one made
  // above.
  EXPECT_EQ(CountArterialFrames(), 2);
  // The new document keeps the nodes for a later merge or export.
  EXPECT_FALSE(DocumentUtdfExchange().UtdfNodeList.empty());
}

// Hourly volumes from counts divide by the intervals in which the node
// counted anything, not by those of the movement itself; values too large
// for the intersection's fields are clamped.
TEST_F(Import, CountsAverageOverTheNodesCountingIntervals) {
  TDiagramForm* w = makeArtery(2, 1);
  // With this orientation the file's N columns go to approach 0, the index that the checks below
  // read.
  w->ArterialParms().Orientation = ORNorth;
  TUtdfExchange x;
  x.UtdfCountMinutes = 15;
  TUtdfIntersection& n = *x.FindUtdfNode(7, true);
  // No file is read here, so the flags have to be set by hand to mark the volumes and lanes as
  // present.
  n.TablesRead = UtdfReadVolumes | UtdfReadLanes;
  // Left turns are counted in the first interval only, while the through movement has 50 in each,
  // so all four intervals count for the node. Dividing the lefts by their own single interval
  // would give 40 an hour instead of 10.
  const int lefts[4] = {10, 0, 0, 0};
  for (int left : lefts) {
    TUtdfVolumeCount c;
    c.Counts[UtdfL][UtdfN] = left;
    c.Counts[UtdfT][UtdfN] = 50;
    n.VolumeCounts.push_back(c);
  }
  // This and the flow below exceed 65535, the largest 16-bit value. Cut to 16 bits without
  // clamping they would become 34463 and 4464, which look plausible.
  n.LaneGroups[UtdfT][UtdfN].Lanes = 99999;
  n.LaneGroups[UtdfT][UtdfN].IdealFlow = 70000;
  UtdfApplyOptions options;
  IntersectionLink& link = *w->FFirstIntersection;
  ApplyToIntersection(x, n, *w, link, 500, options);
  const IntersectionTimingRecord& t = link.Parameters().Timings[0];
  EXPECT_EQ(t.Approaches[0].Volumes[LGLeft].Volume, 10);      // 10 x 60 / (4 x 15)
  EXPECT_EQ(t.Approaches[0].Volumes[LGThrough].Volume, 200);  // 200 x 60 / 60
  EXPECT_EQ(link.Parameters().Record.Approaches[0].LaneGroups[LGThrough].Lanes, 65535);
  EXPECT_EQ(link.Parameters().Record.Approaches[0].LaneGroups[LGThrough].IdealSaturationFlow, 65535);
  // The intersection takes over the ID of the UTDF node applied to it.
  EXPECT_EQ(link.Parameters().Record.IDNumber, 7);
}

}  // namespace
}  // namespace wl::test
