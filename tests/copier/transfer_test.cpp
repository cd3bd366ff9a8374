// The copier's transfer: files read and written back byte for byte, each
// group copied into exactly its fields, approaches turned between arterials,
// the counts of the report, refusals that touch nothing, and the save.
#include "copier/transfer.h"
#include "files/backups.h"
#include "files/filelocks.h"
#include "model/document.h"
#include "model/offsets.h"
#include "model/timingplans.h"
#include "../files/richdocument.h"
#include "support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace wl::test {
namespace {

// A file that cannot be opened gives an empty array, the same as an empty file. A backup that was
// never made therefore compares unequal to the original and fails the test.
QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The asserts leave only this helper, as GoogleTest's fatal checks do in a void function. The
// calling test carries on with the failure recorded.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// Reads from the source tree, whose path is compiled in, so the tests do not depend on the working
// directory.
QByteArray sourceFile(const char* relative) {
  return fileBytes(QStringLiteral(WENDREL_SOURCE_DIR "/") + QLatin1String(relative));
}

// Check-list item of each group.
int itemOf(TransferGroup group) { return group < TGNames ? group + 1 : group < TGDesignSpeeds ? group + 2 : group + 3; }

// Checks single items and no heading, because a heading would bring in all the groups under it.
// itemOf steps over the headings at 0, 9 and 19, so TGNames lands on item 10.
TParameterCheckList groupsOf(std::initializer_list<TransferGroup> groups) {
  TParameterCheckList list;
  for (TransferGroup g : groups) list.SetChecked(itemOf(g), true);
  return list;
}

TParameterCheckList allGroups() {
  TParameterCheckList list;
  list.SetAll(true);
  return list;
}

// An arterial of the current document with intersections of these IDs.
TDiagramForm* addArterial(const QString& name, int orientation, std::initializer_list<int> ids) {
  // Builds the arterial in the global current document, so callers reset that first if they want
  // it alone. IDs are set as given and may repeat within an arterial, which the directions test
  // uses.
  TDiagramForm* w = CreateArterialFrame(false, false);
  w->Caption = name;
  w->ArterialParms().Name.assign(name);
  w->ArterialParms().Orientation = uint8_t(orientation);
  // Insert positions are 1-based, and adding one for each ID keeps the intersections in the order
  // of the list.
  int n = 1;
  for (int id : ids) {
    IntersectionLink* x = InsertIntersection(w, n++, false);
    x->Parameters().Record.IDNumber = id;
    x->Parameters().Record.Name.assign(QStringLiteral("%1 at #%2").arg(name).arg(id));
  }
  return w;
}

// A value in every field the copier copies, distinct per intersection (salt),
// approach, movement, lane group and plan. IDs and orientations stay.
void fill(TIntersectionParameters& x, int salt) {
  // Tests recompute these formulas to tell where a value came from: a distance of 363 can only
  // belong to salt 63. A change here has to be followed in their expected numbers.
  IntersectionRecord& r = x.Record;
  r.Name.assign(QStringLiteral("Street %1").arg(salt));
  r.Distance = 300.0f + float(salt);
  r.LayoutX = 10.0f + float(salt);
  r.LayoutY = 20.0f + float(salt);
  for (int a = 0; a < ApproachCount; ++a) {
    ApproachRecord& ap = r.Approaches[a];
    ap.PermittedLeft = uint8_t((salt + a) % 2);
    ap.RightTurnOnRed = uint8_t((salt + a + 1) % 2);
    for (int m = 0; m < MovementCount; ++m) {
      PhaseMovementRecord& pm = ap.Movements[m];
      // Steps of 0.25 are exact in a float, so the tests can compare with equality. Movement 2 of
      // approach 1 gets salt + 1.5.
      const float v = float(salt) + 0.25f * float(a * 4 + m);
      // Each field has its own thousand, so a value copied into the wrong field shows up as well
      // as one from the wrong movement.
      pm.MinimumSplit = v + 1000.0f;
      pm.FlashingDontWalk = v + 2000.0f;
      pm.Yellow = v + 3000.0f;
      pm.AllRed = v + 4000.0f;
      pm.StartUpLostTime = v + 5000.0f;
      pm.ClearanceLostTime = v + 6000.0f;
      pm.Walk = v + 7000.0f;
      // Gives 1 to 16 and not 0, since a zero phase number can make the copier refuse the file.
      // Salt 10, approach 1, movement 2 makes 16, and 16 % 16 + 1 = 1.
      pm.PhaseNumber = uint16_t(1 + (salt + a * 4 + m) % 16);
    }
    for (int g = 0; g < LaneGroupCount; ++g) {
      LaneGroupRecord& lg = ap.LaneGroups[g];
      // Runs through 0, 1 and 2, so some lane groups have no lanes.
      lg.Lanes = uint16_t((salt + a + g) % 3);
      // The first lane group gets no shared-lane mark; the others alternate with the salt.
      lg.SharedWithThrough = uint8_t(g > 0 ? (salt + g) % 2 : 0);
      lg.Parking = uint8_t((salt + a + g) % 2);
      lg.CentralBusinessDistrict = uint8_t((salt + a) % 2);
      lg.LaneWidth = 10.0f + 0.5f * float(a) + 0.125f * float(g) + float(salt);
      lg.Grade = 0.25f * float(g) + float(a) + float(salt) / 8.0f;
      lg.IdealSaturationFlow = uint16_t(1700 + salt + 10 * a + g);
    }
  }
  for (size_t p = 0; p < x.Timings.size(); ++p)
    for (int a = 0; a < ApproachCount; ++a) x.Timings[p].Approaches[a].DesignSpeed = 20.0f + float(salt) + float(a) + 0.5f * float(p);
  // Clearing first makes a second fill replace the measurements instead of adding to them. Salt 60
  // leaves none, 61 one and 62 two, so the count alone can show whether a copy took place.
  x.Measurements.clear();
  for (int k = 0; k < salt % 3; ++k) {
    GPSPositionMeasurement m{};
    m.Name.assign(QStringLiteral("fix %1-%2").arg(salt).arg(k));
    m.Latitude = 0.6 + 0.0001 * salt + 0.00001 * k;
    m.Longitude = -1.9 - 0.0001 * salt;
    m.Height = 100.0 + salt;
    x.Measurements.push_back(m);
  }
}

// The salt is base + 10 x arterial + position, which stays distinct for up to ten intersections
// per arterial. With base 10, the third intersection of the second arterial gets 22 and is named
// Street 22.
void fillDocument(int base) {
  int d = 0;
  ForEachArterialFrame([&](TDiagramForm* w) {
    int i = 0;
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) fill(n->Parameters(), base + 10 * d + i++);
    ++d;
  });
}

// Marks the offset and width of each band as held. A transfer recomputes the bands that are not
// held, and that would add differences to tests which look only at the copied fields.
void holdAllBands() {
  ForEachIntersection([](TDiagramForm*, IntersectionLink* n) {
    for (IntersectionTimingRecord& t : n->Parameters().Timings)
      for (DirectionBandBlock& block : t.Directions)
        for (BandEntry& b : block.Bands) b.OffsetHeld = b.WidthHeld = 1;
  });
}

// A fixture's current document written to a file.
QByteArray currentBytes() { return StoreDiagramStream(nullptr); }

// Shared ground of the transfer tests: a temporary folder for the two files and scripted prompts
// in place of a user. Files are made by building the global current document and writing it out,
// so that document is reset before and after each test.
class Transfer : public ::testing::Test {
protected:
  void SetUp() override {
    ResetWholeDocument();
    ASSERT_TRUE(dir_.isValid());
  }
  void TearDown() override {
    // Takes out a writer that a test may have installed; it is set globally and would otherwise
    // serve the tests that follow.
    installTransferFileWriter(nullptr);
    ResetWholeDocument();
  }
  QString path(const QString& name) const { return dir_.filePath(name); }
  // Returns the full path, so a file can be written and named in one step. An existing file of
  // that name is replaced.
  QString save(const QString& name, const QByteArray& bytes) const {
    writeBytes(path(name), bytes);
    return path(name);
  }
  QString saveCurrent(const QString& name) const { return save(name, currentBytes()); }
  // Looks only in the test's own folder, where the backups of its files would go. Refusals use it
  // to show that the copy stopped before the backup step.
  bool backupFolderExists() const { return QFileInfo::exists(dir_.filePath(QLatin1String(BackupFolderName))); }

  TempSettingsRoot settings_;
  QTemporaryDir dir_;
  // Records each request and gives the queued answers, so the tests can check both the wording and
  // the number of prompts.
  ScriptedPrompts prompts_;
};

// Builds the report word for word as the copier shows it, so a changed phrase or line break fails
// the tests. An empty backup name leaves out the second sentence.
QString reportText(int parameters, int intersections, int diagrams, const QString& target, const QString& backup) {
  QString text = QStringLiteral(
                     "A total of %1 parameters were successfully copied from a total of %2 intersections in %3 "
                     "diagrams to the file\r\n   \"%4\"")
                     .arg(parameters)
                     .arg(intersections)
                     .arg(diagrams)
                     .arg(target);
  if (!backup.isEmpty()) text += QStringLiteral("\r\nA backup of the original is saved in the file\r\n   \"%1\"").arg(backup);
  return text;
}

// ---------------------------------------------------------------- round trips

TEST(TransferRoundTrip, RealDiagramFilesReadAndWriteByteIdentical) {
  for (const char* file : {"Samples/Riverside.Dgm", "examples/CedarAvenuePlatoons.Dgm"}) {
    SCOPED_TRACE(file);
    const QByteArray bytes = sourceFile(file);
    ASSERT_FALSE(bytes.isEmpty());
    TTransferDgmLoadingParser parser;
    // Nothing is changed between reading and writing, so any difference comes from a part of the
    // file that the parser drops, reorders or normalises.
    parser.Read(bytes, CurrentDgmVersion);
    const QByteArray written = parser.Write();
    // Compared as a bool with the first difference as the message, so a failure does not print two
    // whole files.
    EXPECT_TRUE(written == bytes) << qPrintable(FirstDifference(bytes, written));
  }
}

TEST_F(Transfer, CopiesOntoACopyOfTheRealFilesGiveTheirBytesBack) {
  for (const char* file : {"Samples/Riverside.Dgm", "examples/CedarAvenuePlatoons.Dgm"}) {
    SCOPED_TRACE(file);
    const QByteArray bytes = sourceFile(file);
    // Source and target hold the same bytes, so copying a value onto its own counterpart must
    // change nothing.
    const QString from = save(QStringLiteral("from.Dgm"), bytes);
    const QString to = save(QStringLiteral("to.Dgm"), bytes);

    // What lies along one arterial only: every value is its own.
    prompts_.clear();
    ASSERT_TRUE(TransferParameters(from, to, groupsOf({TGNames, TGDistances, TGPositions, TGCoordinates})))
        << qPrintable(prompts_.texts().join(QLatin1Char('\n')));
    QByteArray written = fileBytes(to);
    EXPECT_TRUE(written == bytes) << qPrintable(FirstDifference(bytes, written));
    // Looks at the last prompt, because a warning may come before the report.
    EXPECT_TRUE(prompts_.texts().back().startsWith(QStringLiteral("A total of ")));

    // Every group: an intersection on two arterials (the sample's 103) takes
    // the values of its later record, turned; everything else comes back.
    writeBytes(to, bytes);
    // The target is written afresh and the prompts cleared, so the second copy does not build on
    // the first.
    prompts_.clear();
    ASSERT_TRUE(TransferParameters(from, to, allGroups())) << qPrintable(prompts_.texts().join(QLatin1Char('\n')));
    written = fileBytes(to);
    TTransferDgmLoadingParser expected, got;
    expected.Read(bytes, CurrentDgmVersion);
    got.Read(written, CurrentDgmVersion);
    for (int d = 0; d < expected.DiagramCount(); ++d)
      for (int i = 0; i < expected.IntersectionCount(d); ++i) {
        const int32_t id = expected.Intersection(d, i)->Parameters().Record.IDNumber;
        int holders = 0;
        // Counts the diagrams that hold this ID; the finder gives an index, or a negative number
        // if the ID is not there.
        for (int e = 0; e < expected.DiagramCount(); ++e) holders += expected.FindIntersectionByID(e, id) >= 0;
        if (holders < 2) continue;
        TIntersectionParameters& x = expected.Intersection(d, i)->Parameters();
        const TIntersectionParameters& y = got.Intersection(d, i)->Parameters();
        // For an ID on several arterials the result's own values are taken over as expected, which
        // leaves them unjudged here; the directions test checks how they turn. Measurements are
        // not taken over and must still match.
        x.Record = y.Record;
        x.Timings = y.Timings;
      }
    // Written through the same parser, so apart from the values taken over the whole file is
    // compared, not only the fields the copier knows.
    const QByteArray want = expected.Write();
    EXPECT_TRUE(written == want) << qPrintable(FirstDifference(want, written));
  }
}

// The first diagram's placement section as stored: what the headless writer
// would clamp goes back as the file held it.
void placeFirstDiagramOffScreen(QByteArray& bytes) {
  // Walks the sections after the file header. Once a section head has been read, the reader stands
  // at its body, so pos() is where the placement begins.
  ByteReader r(bytes);
  r.skip(DgmFileHeaderSize);
  while (!r.atEnd()) {
    const DgmSectionHeader h = r.read<DgmSectionHeader>();
    if (h.Kind == DgmKindDiagram && h.Subkind == 0) {
      const int32_t left = -40;
      // Copied as bytes, because the position in the file need not be aligned for an int32_t.
      std::memcpy(bytes.data() + r.pos(), &left, sizeof left);
      bytes[r.pos() + 17] = char(3);  // the reserved byte
      return;
    }
    // Bodies differ in length, so the size has to come from each head to land on the next one.
    r.skip(SectionBodySize(h));
  }
}

// Copies equal names onto a file that also carries odd values. The transfer still counts them and
// makes a backup, but the target has to come out with the same bytes.
TEST_F(Transfer, EqualValuesGiveTheTargetBackByteForByteWithItsExtrasAndABackupOfTheOriginal) {
  BuildRichDocument(3, 3, 3, true);
  QByteArray bytes = currentBytes();
  placeFirstDiagramOffScreen(bytes);
  const QString from = save(QStringLiteral("from.Dgm"), bytes);
  const QString to = save(QStringLiteral("to.Dgm"), bytes);
  // An hour back, so the backup's time shows whether it was taken from the original; a stamp of
  // now could not be told from the moment of copying.
  const QDateTime original = QDateTime::currentDateTime().addSecs(-3600);
  {
    // The file is closed at the end of this block, before the transfer opens it.
    QFile f(to);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(original, QFileDevice::FileModificationTime));
  }
  ASSERT_TRUE(TransferParameters(from, to, groupsOf({TGNames})));
  const QByteArray written = fileBytes(to);
  EXPECT_TRUE(written == bytes) << qPrintable(FirstDifference(bytes, written));
  const QString backup = BackupFileFor(to);
  EXPECT_EQ(fileBytes(backup), bytes);
  // Compared in whole seconds, since file systems differ in how finely they keep times.
  EXPECT_EQ(QFileInfo(backup).lastModified().toSecsSinceEpoch(), original.toSecsSinceEpoch());
  // Three names onto equal names in each of three arterials (3, 4 and 5 intersections).
  EXPECT_EQ(prompts_.requests().back().text, reportText(12, 12, 3, to, backup));
}

// ---------------------------------------------------------------- one group at a time

using FieldCopy = std::function<void(const TIntersectionParameters& x, TIntersectionParameters& y, bool first)>;

// Every approach and movement; the pedestrian movement only on approaches 0
// and 2, where each street keeps it.
template <typename F>
void eachMovement(F&& f) {
  for (int a = 0; a < ApproachCount; ++a)
    for (int m = 0; m < MovementCount; ++m)
      if (m != MVPedestrian || a == 0 || a == 2) f(a, m);
}

template <typename F>
void eachLaneGroup(F&& f) {
  for (int a = 0; a < ApproachCount; ++a)
    for (int g = 0; g < LaneGroupCount; ++g) f(a, g);
}

// Turns assignments into a FieldCopy that runs for each movement, with s as the source record and
// t as the target. The macro is variadic so that a comma in the statements does not split them.
#define MOVEMENT_FIELDS(...)                                                                                \
  [](const TIntersectionParameters& x, TIntersectionParameters& y, bool) {                                  \
    eachMovement([&](int a, int m) {                                                                        \
      const PhaseMovementRecord& s = x.Record.Approaches[a].Movements[m];                                   \
      PhaseMovementRecord& t = y.Record.Approaches[a].Movements[m];                                         \
      __VA_ARGS__;                                                                                          \
    });                                                                                                     \
  }
// The same for lane groups. It visits all of them on each approach, without the exception made for
// the pedestrian movement.
#define LANE_FIELDS(...)                                                                                    \
  [](const TIntersectionParameters& x, TIntersectionParameters& y, bool) {                                  \
    eachLaneGroup([&](int a, int g) {                                                                       \
      const LaneGroupRecord& s = x.Record.Approaches[a].LaneGroups[g];                                      \
      LaneGroupRecord& t = y.Record.Approaches[a].LaneGroups[g];                                            \
      __VA_ARGS__;                                                                                          \
    });                                                                                                     \
  }

// Pairs a group with a hand-written copy of its fields. That copy is the expectation against which
// the real transfer is compared.
struct GroupCase {
  TransferGroup group;
  const char* name;
  FieldCopy copy;
};

// Built once, on first use. A new transfer group needs an entry here, or the count check at the
// start of the group test fails.
const std::vector<GroupCase>& groupCases() {
  static const std::vector<GroupCase> cases = {
      {TGYellowAllRed, "yellow and all red", MOVEMENT_FIELDS(t.Yellow = s.Yellow; t.AllRed = s.AllRed)},
      {TGWalk, "walk", MOVEMENT_FIELDS(t.Walk = s.Walk)},
      {TGFlashingDontWalk, "flashing don't walk", MOVEMENT_FIELDS(t.FlashingDontWalk = s.FlashingDontWalk)},
      {TGMinimumSplits, "minimum splits", MOVEMENT_FIELDS(t.MinimumSplit = s.MinimumSplit)},
      {TGLostTimes, "lost times",
       MOVEMENT_FIELDS(t.StartUpLostTime = s.StartUpLostTime; t.ClearanceLostTime = s.ClearanceLostTime)},
      {TGPhaseNumbers, "phase numbers", MOVEMENT_FIELDS(t.PhaseNumber = s.PhaseNumber)},
      {TGPermittedLeft, "permitted left",
       [](const TIntersectionParameters& x, TIntersectionParameters& y, bool) {
         for (int a = 0; a < ApproachCount; ++a)
           y.Record.Approaches[a].PermittedLeft = x.Record.Approaches[a].PermittedLeft;
       }},
      {TGRightTurnOnRed, "right turn on red",
       [](const TIntersectionParameters& x, TIntersectionParameters& y, bool) {
         for (int a = 0; a < ApproachCount; ++a)
           y.Record.Approaches[a].RightTurnOnRed = x.Record.Approaches[a].RightTurnOnRed;
       }},
      {TGNames, "names",
       [](const TIntersectionParameters& x, TIntersectionParameters& y, bool) { y.Record.Name = x.Record.Name; }},
      {TGDistances, "distances",
       [](const TIntersectionParameters& x, TIntersectionParameters& y, bool first) {
         // A distance belongs to the stretch from the intersection before, so the first one keeps
         // its own.
         if (!first) y.Record.Distance = x.Record.Distance;
       }},
      {TGLanes, "lanes", LANE_FIELDS(t.Lanes = s.Lanes; t.SharedWithThrough = s.SharedWithThrough)},
      {TGParking, "parking", LANE_FIELDS(t.Parking = s.Parking)},
      {TGLaneWidths, "lane widths", LANE_FIELDS(t.LaneWidth = s.LaneWidth)},
      {TGGrade, "grade", LANE_FIELDS(t.Grade = s.Grade)},
      {TGCentralBusinessDistrict, "central business district",
       LANE_FIELDS(t.CentralBusinessDistrict = s.CentralBusinessDistrict)},
      {TGPositions, "positions",
       [](const TIntersectionParameters& x, TIntersectionParameters& y, bool) {
         y.Record.LayoutX = x.Record.LayoutX;
         y.Record.LayoutY = x.Record.LayoutY;
       }},
      {TGCoordinates, "coordinates",
       [](const TIntersectionParameters& x, TIntersectionParameters& y, bool) { y.Measurements = x.Measurements; }},
      {TGDesignSpeeds, "design speeds",
       [](const TIntersectionParameters& x, TIntersectionParameters& y, bool) {
         // Plans are paired by index, which works because both files of this test come from one
         // document and have the same number of plans.
         for (size_t p = 0; p < y.Timings.size(); ++p)
           for (int a = 0; a < ApproachCount; ++a)
             y.Timings[p].Approaches[a].DesignSpeed = x.Timings[p].Approaches[a].DesignSpeed;
       }},
      {TGSaturationFlows, "saturation flows", LANE_FIELDS(t.IdealSaturationFlow = s.IdealSaturationFlow)},
  };
  return cases;
}

// For each group, the target is predicted by applying that group's copy to the parsed original,
// and the file must match it byte for byte. A field copied too much fails in the same way as one
// left out.
TEST_F(Transfer, EachGroupCopiesExactlyItsFieldsAndNothingElse) {
  ASSERT_EQ(int(groupCases().size()), int(TGCount));
  BuildRichDocument(2, 3, 3, true);
  fillDocument(100);
  // Held bands stay put when times are copied, so the recomputation cannot add differences that
  // the group copies do not describe.
  holdAllBands();
  const QByteArray targetBytes = currentBytes();
  // The same document is filled again, so IDs, order and plans agree and only the values differ.
  // The step from 100 to 503 is 403, which is odd and no multiple of 3 or 16, so on/off values,
  // lane counts and phase numbers all change. With 500 the on/off values would be equal in both
  // files.
  fillDocument(503);
  const QByteArray sourceBytes = currentBytes();
  ASSERT_NE(sourceBytes, targetBytes);
  const QString from = save(QStringLiteral("from.Dgm"), sourceBytes);

  for (const GroupCase& c : groupCases()) {
    SCOPED_TRACE(c.name);
    const QString to = save(QStringLiteral("to.Dgm"), targetBytes);
    // Both are read afresh in each round, since the copy below changes the expected one.
    TTransferDgmLoadingParser expected, source;
    expected.Read(targetBytes, CurrentDgmVersion);
    source.Read(sourceBytes, CurrentDgmVersion);
    for (int d = 0; d < expected.DiagramCount(); ++d)
      for (int i = 0; i < expected.IntersectionCount(d); ++i)
        c.copy(source.Intersection(d, i)->Parameters(), expected.Intersection(d, i)->Parameters(), i == 0);
    const QByteArray want = expected.Write();
    // Makes sure the group changes something here; if it did not, a transfer that did nothing
    // would pass.
    ASSERT_TRUE(want != targetBytes);

    prompts_.clear();
    ASSERT_TRUE(TransferParameters(from, to, groupsOf({c.group}))) << qPrintable(prompts_.texts().join(QLatin1Char('\n')));
    const QByteArray got = fileBytes(to);
    EXPECT_TRUE(got == want) << qPrintable(FirstDifference(want, got));
    // Only the report may appear: the IDs match in full, so there is no warning about unmatched
    // intersections.
    EXPECT_EQ(prompts_.requests().size(), 1);
    // Each round starts without a backup, so an earlier one cannot bring up a question about it.
    QDir(BackupFolderFor(to)).removeRecursively();
  }
}

// ---------------------------------------------------------------- directions

class TransferDirections : public Transfer {
protected:
  // Source: "A" northbound 1, 2, 3, 4 and "X" eastbound 7, 2, 8, with two
  // plans. Target: "B" southbound 3, 2, 1, 7 and "E" eastbound 9, 2, 9, with
  // three plans.
  void SetUp() override {
    // The base part runs first, as it checks the temporary folder and clears the document. Two
    // documents are then built one after the other in the same global place, each saved before the
    // next reset.
    Transfer::SetUp();
    ResetWholeDocument();
    AddCopyOfTimingPlan(false);
    addArterial(QStringLiteral("A"), ORNorth, {1, 2, 3, 4});
    addArterial(QStringLiteral("X"), OREast, {7, 2, 8});
    // Gives A the salts 10 to 13 and X 20 to 22. The target below gets 60 to 63 for B and 70 to 72
    // for E, so each number names its origin.
    fillDocument(10);
    from_ = saveCurrent(QStringLiteral("from.Dgm"));
    // Keeps a parsed copy of the source for the comparisons, since the current document is reset
    // right after.
    source_.Read(fileBytes(from_), CurrentDgmVersion);

    ResetWholeDocument();
    AddCopyOfTimingPlan(false);
    AddCopyOfTimingPlan(false);
    addArterial(QStringLiteral("B"), ORSouth, {3, 2, 1, 7});
    addArterial(QStringLiteral("E"), OREast, {9, 2, 9});
    fillDocument(60);
    holdAllBands();
    to_ = saveCurrent(QStringLiteral("to.Dgm"));
    // Leaves the current document empty, so the transfer can only work from the two files.
    ResetWholeDocument();
  }

  // Diagram first, then position, both from 0: src(1, 0) is X's intersection 7.
  const TIntersectionParameters& src(int d, int i) const { return source_.Intersection(d, i)->Parameters(); }

  QString from_, to_;
  TTransferDgmLoadingParser source_;
};

TEST_F(TransferDirections, ApproachesTurnAndOnlyArterialsOfOneAxisGetTheIntersectionValues) {
  ASSERT_TRUE(TransferParameters(from_, to_, allGroups())) << qPrintable(prompts_.texts().join(QLatin1Char('\n')));
  TTransferDgmLoadingParser target;
  target.Read(fileBytes(to_), CurrentDgmVersion);
  const auto tgt = [&](int d, int i) -> const TIntersectionParameters& { return target.Intersection(d, i)->Parameters(); };

  // B (southbound) from A (northbound): 0 -> 1, 1 -> 0, 2 -> 3, 3 -> 2.
  const int opposite[4] = {1, 0, 3, 2};
  // B's 3 and 1 are A's 3rd and 1st.
  for (auto [j, s] : {std::pair{0, 2}, std::pair{2, 0}}) {
    SCOPED_TRACE(j);
    const TIntersectionParameters& y = tgt(0, j);
    const TIntersectionParameters& x = src(0, s);
    for (int a = 0; a < ApproachCount; ++a) {
      // Stops before the pedestrian movement, which does not turn with the approaches and is
      // checked by itself below.
      for (int m = 0; m < MVPedestrian; ++m) {
        EXPECT_EQ(y.Record.Approaches[opposite[a]].Movements[m].Yellow, x.Record.Approaches[a].Movements[m].Yellow);
        EXPECT_EQ(y.Record.Approaches[opposite[a]].Movements[m].PhaseNumber,
                  x.Record.Approaches[a].Movements[m].PhaseNumber);
      }
      EXPECT_EQ(y.Record.Approaches[opposite[a]].LaneGroups[1].LaneWidth, x.Record.Approaches[a].LaneGroups[1].LaneWidth);
      EXPECT_EQ(y.Record.Approaches[opposite[a]].PermittedLeft, x.Record.Approaches[a].PermittedLeft);
      // Three plans against two: the last plan takes the source's last.
      EXPECT_EQ(y.Timings[0].Approaches[opposite[a]].DesignSpeed, x.Timings[0].Approaches[a].DesignSpeed);
      EXPECT_EQ(y.Timings[1].Approaches[opposite[a]].DesignSpeed, x.Timings[1].Approaches[a].DesignSpeed);
      EXPECT_EQ(y.Timings[2].Approaches[opposite[a]].DesignSpeed, x.Timings[1].Approaches[a].DesignSpeed);
    }
    // Each street's pedestrian values stay on the approach that holds them.
    EXPECT_EQ(y.Record.Approaches[0].Movements[MVPedestrian].Walk, x.Record.Approaches[0].Movements[MVPedestrian].Walk);
    EXPECT_EQ(y.Record.Approaches[2].Movements[MVPedestrian].Walk, x.Record.Approaches[2].Movements[MVPedestrian].Walk);
    EXPECT_EQ(y.Record.Name, x.Record.Name);
    EXPECT_EQ(y.Record.LayoutX, x.Record.LayoutX);
    // The count is enough to show the copy: B's 1 had 62 % 3 = 2 measurements and must end with
    // A's 10 % 3 = 1.
    EXPECT_EQ(y.Measurements.size(), x.Measurements.size());
  }
  // The distance stored at B's 2 (from 3) is A's distance stored at 3 (from
  // 2); at B's 1 A's at 2. B's first keeps its own.
  EXPECT_EQ(tgt(0, 1).Record.Distance, src(0, 2).Record.Distance);
  EXPECT_EQ(tgt(0, 2).Record.Distance, src(0, 1).Record.Distance);
  EXPECT_EQ(tgt(0, 0).Record.Distance, 300.0f + 60.0f);

  // ID 2 comes from A, then from X, which wins for the approach groups: B
  // (southbound) from X (eastbound) turns 0 -> 2, 1 -> 3, 2 -> 1, 3 -> 0.
  const int eastToSouth[4] = {2, 3, 1, 0};
  const TIntersectionParameters& b2 = tgt(0, 1);
  const TIntersectionParameters& x2 = src(1, 1);
  for (int a = 0; a < ApproachCount; ++a)
    for (int m = 0; m < MVPedestrian; ++m)
      EXPECT_EQ(b2.Record.Approaches[eastToSouth[a]].Movements[m].Yellow, x2.Record.Approaches[a].Movements[m].Yellow);
  // X's street (its approach 0) is B's cross street, approach 2.
  EXPECT_EQ(b2.Record.Approaches[2].Movements[MVPedestrian].Walk, x2.Record.Approaches[0].Movements[MVPedestrian].Walk);
  // X's approach 2 turns into B's approach 1, yet its walk time goes to approach 0. Pedestrian
  // values live only on approaches 0 and 2, one for each street.
  EXPECT_EQ(b2.Record.Approaches[0].Movements[MVPedestrian].Walk, x2.Record.Approaches[2].Movements[MVPedestrian].Walk);
  // The name and design speeds only along the axis: A's.
  EXPECT_EQ(b2.Record.Name, src(0, 1).Record.Name);
  // Speeds come from A's approach 0 and land on B's 1, turned by the opposite table. X came later
  // but lies across B, so it must not replace them.
  EXPECT_EQ(b2.Timings[0].Approaches[1].DesignSpeed, src(0, 1).Timings[0].Approaches[0].DesignSpeed);

  // E's 2 (eastbound): from X one to one, the name X's.
  const TIntersectionParameters& e2 = tgt(1, 1);
  for (int a = 0; a < ApproachCount; ++a)
    EXPECT_EQ(e2.Record.Approaches[a].Movements[MVThrough].Yellow, x2.Record.Approaches[a].Movements[MVThrough].Yellow);
  // E and X are both eastbound, so here the name comes from X although A holds ID 2 too.
  EXPECT_EQ(e2.Record.Name, x2.Record.Name);

  // B's 7 lies across X: the approach groups, no name, distance, layout,
  // coordinates or design speeds.
  const TIntersectionParameters& b7 = tgt(0, 3);
  const TIntersectionParameters& x7 = src(1, 0);
  for (int a = 0; a < ApproachCount; ++a)
    EXPECT_EQ(b7.Record.Approaches[eastToSouth[a]].Movements[MVThrough].AllRed,
              x7.Record.Approaches[a].Movements[MVThrough].AllRed);
  // An intersection matched only across the axis keeps its own name, Street 63.
  EXPECT_NE(b7.Record.Name, x7.Record.Name);
  EXPECT_EQ(b7.Record.Distance, 300.0f + 63.0f);
  EXPECT_EQ(b7.Record.LayoutX, 10.0f + 63.0f);
  EXPECT_EQ(b7.Timings[0].Approaches[0].DesignSpeed, 20.0f + 63.0f);
  // 63 % 3 is 0, while X's 7 has 20 % 3 = 2 measurements, so a copy made by mistake would show.
  EXPECT_EQ(b7.Measurements.size(), size_t(63 % 3));

  // The unmatched: source 4 and 8, target 9 once; B's 7 (in X) is matched.
  ASSERT_EQ(prompts_.requests().size(), 2);
  // The warning comes first and the report second; the copy goes on after the warning.
  const PromptRequest& box = prompts_.requests()[0];
  EXPECT_EQ(box.caption, QStringLiteral("Warning"));
  EXPECT_EQ(box.text, QStringLiteral("There are unmatched intersections."));
  // Each ID is listed once with the name of its first holder: E has 9 twice, with salts 70 and 72,
  // and shows as Street 70.
  EXPECT_EQ(box.lines, (QStringList{"2 unmatched \"Source\" intersections:", "Street 13 (#4)", "Street 22 (#8)", "",
                                    "1 unmatched \"Target\" intersections:", "Street 70 (#9)"}));
  // IDs 1, 2, 3, 7 of both source arterials.
  EXPECT_TRUE(prompts_.requests()[1].text.startsWith(QStringLiteral("A total of ")));
  // ID 2 was written from two source arterials but counts as one intersection.
  EXPECT_TRUE(prompts_.requests()[1].text.contains(QStringLiteral(" from a total of 4 intersections in 2 diagrams ")));
}

// Both arterials run 1, 2, 3 in the same order, yet one is northbound and the other southbound, so
// order and direction contradict each other. In the directions test B also runs against A, but its
// IDs are reversed as well, and the copy goes ahead.
TEST_F(Transfer, InconsistentForwardDirectionsStopTheCopyAndLeaveTheTargetAsItWas) {
  addArterial(QStringLiteral("Main"), ORNorth, {1, 2, 3});
  const QString from = saveCurrent(QStringLiteral("from.Dgm"));
  ResetWholeDocument();
  addArterial(QStringLiteral("Main Street"), ORSouth, {1, 2, 3});
  const QString to = saveCurrent(QStringLiteral("to.Dgm"));
  const QByteArray before = fileBytes(to);
  EXPECT_FALSE(TransferParameters(from, to, groupsOf({TGNames})));
  EXPECT_EQ(prompts_.texts(),
            QStringList{QStringLiteral("Parameters not transfered.  The diagrams \r\n   \"Main\" (North-bound)\r\nin the "
                                       "file\r\n   \"%1\"\r\nand\r\n   \"Main Street\" (South-bound)\r\nin the file\r\n"
                                       "   \"%2\"\r\nappear to have inconsistent \"Forward\" Directions.")
                            .arg(from, to)});
  EXPECT_EQ(fileBytes(to), before);
  // The check comes before the backup step, so a refusal leaves no trace in the folder.
  EXPECT_FALSE(backupFolderExists());
}

// ---------------------------------------------------------------- counts

// Source and target "Main", northbound, IDs 1 and 2 in two plans. In the
// target approach 0 has through, a leading left and the street's walk phase,
// approach 1 through, approach 2 through and lead + lag lefts, approach 3
// nothing. Every approach of the source has two through lanes and a left
// group with only the shared-lane byte. ID 1 has two measurements.
class TransferReport : public Transfer {
protected:
  // Sets up just enough phasing and lanes that the counts can be worked out by hand; the test
  // below adds them up.
  void SetUp() override {
    Transfer::SetUp();
    ResetWholeDocument();
    AddCopyOfTimingPlan(false);
    TDiagramForm* w = addArterial(QStringLiteral("Main"), ORNorth, {1, 2});
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next)
      for (int a = 0; a < ApproachCount; ++a) {
        LaneGroupRecord* g = n->Parameters().Record.Approaches[a].LaneGroups;
        // Of the three lane groups on each approach, the first has lanes, the second only the
        // shared mark and the third neither. Two of three count, which makes 8 per intersection.
        g[0].Lanes = 2;
        g[0].SharedWithThrough = 0;
        g[1].Lanes = 0;
        g[1].SharedWithThrough = 1;
        g[2].Lanes = 0;
        g[2].SharedWithThrough = 0;
      }
    GPSPositionMeasurement m{};
    m.Latitude = 0.7;
    m.Longitude = -1.2;
    // The same measurement twice: each one in the list counts, with no check for duplicates.
    w->FFirstIntersection->Parameters().Measurements = {m, m};
    from_ = saveCurrent(QStringLiteral("from.Dgm"));

    ResetWholeDocument();
    AddCopyOfTimingPlan(false);
    w = addArterial(QStringLiteral("Main"), ORNorth, {1, 2});
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
      for (IntersectionTimingRecord& t : n->Parameters().Timings) {
        t.OneWayDesignation = TwoWay;
        const uint8_t lefts[4] = {LTPLead, LTPNone, LTPLeadLag, LTPNone};
        const uint8_t walks[4] = {PPLead, PPNone, PPNone, PPNone};
        const float through[4] = {30, 30, 20, 0};
        for (int a = 0; a < ApproachCount; ++a) {
          t.Approaches[a].LeftTurnPhasing = lefts[a];
          t.Approaches[a].PedestrianPhasing = walks[a];
          // A split of 0 leaves approach 3 without a through movement, so that approach adds
          // nothing to the timing counts.
          t.Approaches[a].Splits[MVThrough].Split = through[a];
        }
      }
      for (int a = 0; a < ApproachCount; ++a)
        for (int m = 0; m < MovementCount; ++m)
          n->Parameters().Record.Approaches[a].Movements[m].PhaseNumber = DefaultPhaseNumbers[a][m];
      n->Parameters().Record.ExclusiveDirections = 0;
    }
    w->ArterialParms().OneWay = TwoWay;
    to_ = saveCurrent(QStringLiteral("to.Dgm"));
    ResetWholeDocument();
  }
  QString from_, to_;
};

TEST_F(TransferReport, TheReportCountsAsTheTableSays) {
  // Per intersection: 8 counted movements (approach 0: through, left, walk;
  // 1: through and the street's walk; 2: through, left, lagging left) x 9
  // timing values = 72; permitted left and right turn on red on 3 approaches
  // = 6; design speeds 3 approaches x 2 plans = 6; the name 1; lanes 12 groups
  // x 2 = 24; five groups x 8 lane groups with lanes or a shared lane = 40:
  // 149. ID 1: + 2 positions + 2 measurements; ID 2: + 2 positions + the
  // distance.
  struct Case {
    const char* name;
    TParameterCheckList groups;
    int parameters;
  };
  // ID 1 gives 149 + 2 + 2 = 153 and ID 2 gives 149 + 2 + 1 = 152, or 305 together. Lanes alone
  // count 24 per intersection, as the empty lane groups are counted there too.
  const Case cases[] = {
      {"every group", allGroups(), 153 + 152},
      {"names", groupsOf({TGNames}), 2},
      {"lanes", groupsOf({TGLanes}), 48},
  };
  // Read once, so each case starts from the target as first written and not from the last copy.
  const QByteArray original = fileBytes(to_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(to_, original);
    QDir(BackupFolderFor(to_)).removeRecursively();
    prompts_.clear();
    ASSERT_TRUE(TransferParameters(from_, to_, c.groups)) << qPrintable(prompts_.texts().join(QLatin1Char('\n')));
    // Compares the whole list of prompts, so an extra warning fails as well as a wrong number.
    EXPECT_EQ(prompts_.texts(), QStringList{reportText(c.parameters, 2, 1, to_, BackupFileFor(to_))});
  }
}

TEST_F(TransferReport, WithoutBackupsTheReportHasNoBackupLineAndNoCopyIsMade) {
  DefaultPrefs.FileFlags |= FFNoBackup;
  ASSERT_TRUE(TransferParameters(from_, to_, groupsOf({TGNames})));
  // The empty backup name leaves the second sentence out of the expected report.
  EXPECT_EQ(prompts_.texts(), QStringList{reportText(2, 2, 1, to_, QString())});
  EXPECT_FALSE(backupFolderExists());
}

// ---------------------------------------------------------------- refusals

struct Refusal {
  const char* name;
  // Tells which file gets the bad bytes; the other one gets the good document.
  bool inSource;
  // Receives the good file, so a case can damage it in one spot or ignore it and give its own
  // bytes.
  std::function<QByteArray(const QByteArray& good)> bytes;
  // Takes the file's path, which the message quotes and which is known only once the file is
  // saved.
  std::function<QString(const QString& file)> message;
  // Some refusals depend on what is to be copied: a missing phase number matters to the timing
  // groups but not to names and lanes.
  TParameterCheckList groups;
};

// The text for a file that is not recognised at all, as opposed to one whose header is good but
// whose content is broken.
QString notValidText(const QString& file) {
  return QStringLiteral("Cannot read file.  The file\r\n   \"%1\"\r\nis not a valid Meridane QLAR 8.0 file.\r\nThis "
                        "utility can read files only for version 8.0.\r\nTo convert your file, open it with Meridane "
                        "QLAR 8.0 then resave it.")
      .arg(file);
}

// Only the start of the message. The reason after it varies, so the tests compare this part and
// the ending.
QString damagedPrefix(const QString& file) {
  return QStringLiteral("Cannot read file.  The file\r\n   \"%1\"\r\nis damaged: ").arg(file);
}

// The first section head of that kind and index, as an offset into the bytes.
qsizetype sectionAt(const QByteArray& bytes, int kind, int index) {
  ByteReader r(bytes);
  r.skip(DgmFileHeaderSize);
  while (!r.atEnd()) {
    // Taken before the head is read, because reading moves on; callers get the offset of the head
    // itself and not of its body.
    const qsizetype at = r.pos();
    const DgmSectionHeader h = r.read<DgmSectionHeader>();
    if (h.Kind == kind && h.Subkind == index) return at;
    r.skip(SectionBodySize(h));
  }
  return -1;
}

// Document builders for the refusals: a good two-intersection file, then one
// change made before it is written.
QByteArray documentWith(const std::function<void(TDiagramForm*)>& change) {
  // Uses the global current document and resets it on both sides, so anything the caller had built
  // there is gone afterwards. The change runs on the finished arterial, just before it is written.
  ResetWholeDocument();
  TDiagramForm* w = addArterial(QStringLiteral("Main"), ORNorth, {1, 2});
  if (change) change(w);
  const QByteArray bytes = currentBytes();
  ResetWholeDocument();
  return bytes;
}

// Runs each kind of bad file once as source and once as target. Both files must keep their bytes
// and their times, one error must appear, and no backup folder may be made.
TEST_F(Transfer, RefusalsShowTheirMessageAndTouchNeitherFile) {
  const QByteArray good = documentWith(nullptr);
  const auto damaged = [](const QString& file) { return damagedPrefix(file); };
  const QByteArray noCompass = documentWith([](TDiagramForm* w) { w->ArterialParms().Orientation = ORRight; });
  const QByteArray noID = documentWith([](TDiagramForm* w) {
    w->FLastIntersection->Parameters().Record.IDNumber = 0;
    w->FLastIntersection->Parameters().Record.Name.assign(QStringLiteral("Elm"));
  });
  const QByteArray noPhase = documentWith([](TDiagramForm* w) {
    IntersectionLink* n = w->FLastIntersection;
    n->Parameters().Record.Name.assign(QStringLiteral("Elm"));
    // The split puts the movement in use, so its missing phase number matters.
    for (IntersectionTimingRecord& t : n->Parameters().Timings) t.Approaches[2].Splits[MVThrough].Split = 25;
    n->Parameters().Record.Approaches[2].Movements[MVThrough].PhaseNumber = 0;
  });
  // Turns ready-made bytes into a case that ignores the good file. The bytes are captured by
  // value, because the function is kept in the list and called later.
  const auto fixed = [](const QByteArray& b) { return [b](const QByteArray&) { return b; }; };
  const auto timing = groupsOf({TGYellowAllRed});
  const auto geometry = groupsOf({TGNames, TGLanes});

  std::vector<Refusal> cases;
  for (bool inSource : {true, false}) {
    // Replaces the three version characters at offsets 9 to 11 and leaves the rest of the file
    // good.
    cases.push_back({"version 13", inSource,
                     [](const QByteArray& b) { return QByteArray(b).replace(9, 3, "013"); }, notValidText, timing});
    cases.push_back({"UTDF", inSource, fixed("[Lanes]\r\nLane Group Data\r\nRECORDNAME,INTID,NBL\r\n"), notValidText,
                     timing});
    cases.push_back({"empty", inSource, fixed(QByteArray()), notValidText, timing});
    // Cuts the file within the version characters, which end at offset 11, so it counts as not
    // valid rather than as damaged.
    cases.push_back({"11 bytes", inSource, [](const QByteArray& b) { return b.left(11); }, notValidText, timing});
    // The header is whole here and only the last section is short, so the file is recognised and
    // then reported as damaged.
    cases.push_back({"truncated section", inSource, [](const QByteArray& b) { return b.left(b.size() - 5); }, damaged,
                     timing});
    cases.push_back({"count beyond the bytes", inSource,
                     [](const QByteArray& b) {
                       QByteArray c = b;
                       const qsizetype at = sectionAt(c, DgmKindIntersection, 1);
                       DgmSectionHeader h;
                       std::memcpy(&h, c.constData() + at, sizeof h);
                       // Claims far more records than the file has bytes for. The reader has to
                       // compare the count with what is left instead of trusting it.
                       h.Count = 60000;
                       std::memcpy(c.data() + at, &h, sizeof h);
                       return c;
                     },
                     damaged, timing});
    cases.push_back({"hostile trip log", inSource,
                     [](const QByteArray& b) {
                       QByteArray c = b;
                       ByteWriter w(c);
                       // Writes only a section head with a huge number in it and no body to back
                       // it up.
                       WriteSectionHead(w, DgmKindTripLog, 1, 24, 0x7fffffffu);
                       return c;
                     },
                     damaged, timing});
    cases.push_back({"no compass direction", inSource, fixed(noCompass),
                     [](const QString& file) {
                       return QStringLiteral("Cannot transfer parameters.  The diagram \r\n   \"Main\"\r\nin the file\r\n"
                                             "   \"%1\"\r\nneeds a \"Forward\" Direction (N,S,E, or W).")
                           .arg(file);
                     },
                     geometry});
    cases.push_back({"ID 0", inSource, fixed(noID),
                     [](const QString& file) {
                       return QStringLiteral("Cannot transfer parameters.  The intersection \r\n   \"Elm\"\r\nin the "
                                             "diagram \r\n   \"Main\"\r\nin the file\r\n   \"%1\"\r\nneeds a nonzero ID "
                                             "Number.")
                           .arg(file);
                     },
                     geometry});
    cases.push_back({"phase number 0", inSource, fixed(noPhase),
                     [](const QString& file) {
                       return QStringLiteral("Cannot transfer parameters.  The Westbound Through of the intersection "
                                             "\r\n   \"Elm\"\r\nin the diagram \r\n   \"Main\"\r\nin the file\r\n   "
                                             "\"%1\"\r\nneeds a nonzero Phase Number.")
                           .arg(file);
                     },
                     timing});
  }
  for (const Refusal& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.inSource ? " in the source" : " in the target"));
    const QByteArray bad = c.bytes(good);
    const QString from = save(QStringLiteral("from.Dgm"), c.inSource ? bad : good);
    const QString to = save(QStringLiteral("to.Dgm"), c.inSource ? good : bad);
    // Two hours back, so a file that was rewritten with the same bytes would still show by its
    // time.
    const QDateTime stamp = QDateTime::currentDateTime().addSecs(-7200);
    for (const QString& f : {from, to}) {
      QFile file(f);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    prompts_.clear();
    EXPECT_FALSE(TransferParameters(from, to, c.groups));
    // One error and nothing after it: neither a warning nor a report may follow.
    ASSERT_EQ(prompts_.requests().size(), 1);
    EXPECT_EQ(prompts_.requests()[0].kind, PromptKind::Error);
    const QString text = prompts_.requests()[0].text;
    const QString want = c.message(c.inSource ? from : to);
    // The damaged messages carry a reason that differs from case to case, so only both ends are
    // compared; the others must match in full.
    if (want.endsWith(QStringLiteral("is damaged: "))) {
      EXPECT_TRUE(text.startsWith(want)) << qPrintable(text);
      EXPECT_TRUE(text.endsWith(QStringLiteral("\r\nNothing was copied."))) << qPrintable(text);
    } else {
      EXPECT_EQ(text.toStdString(), want.toStdString());
    }
    EXPECT_EQ(fileBytes(from), c.inSource ? bad : good);
    EXPECT_EQ(fileBytes(to), c.inSource ? good : bad);
    EXPECT_EQ(QFileInfo(from).lastModified().toSecsSinceEpoch(), stamp.toSecsSinceEpoch());
    EXPECT_EQ(QFileInfo(to).lastModified().toSecsSinceEpoch(), stamp.toSecsSinceEpoch());
    EXPECT_FALSE(backupFolderExists());
  }

  // A missing phase number does not matter to the geometry.
  const QString from = save(QStringLiteral("from.Dgm"), noPhase);
  const QString to = save(QStringLiteral("to.Dgm"), noPhase);
  prompts_.clear();
  // Both files lack the phase number that was refused above, but names and lanes do not need it,
  // so this copy must go through.
  EXPECT_TRUE(TransferParameters(from, to, geometry)) << qPrintable(prompts_.texts().join(QLatin1Char('\n')));
}

// A file that cannot be opened gets the same wording as a damaged one, with the system's reason at
// the end. That reason differs between platforms and is not compared.
TEST_F(Transfer, AFileThatCannotBeOpenedIsNamedWithTheSystemsReason) {
  const QString good = save(QStringLiteral("good.Dgm"), documentWith(nullptr));
  const QString missing = path(QStringLiteral("missing.Dgm"));
  EXPECT_FALSE(TransferParameters(missing, good, groupsOf({TGNames})));
  ASSERT_EQ(prompts_.texts().size(), 1);
  EXPECT_TRUE(prompts_.texts()[0].startsWith(damagedPrefix(missing)));
  EXPECT_FALSE(backupFolderExists());
}

// ---------------------------------------------------------------- saving

TEST_F(Transfer, ABackupThatCannotBeMadeStopsTheSaveWhateverTheAnswer) {
  // Two ways to fail the backup, each tried with both answers: OK must not let the save go on
  // without one.
  const QByteArray good = documentWith(nullptr);
  for (PromptButton answer : {PbOk, PbCancel}) {
    SCOPED_TRACE(int(answer));
    // A backup newer than the target.
    QDir(BackupFolderFor(path(QStringLiteral("to.Dgm")))).removeRecursively();
    const QString from = save(QStringLiteral("from.Dgm"), good);
    const QString to = save(QStringLiteral("to.Dgm"), good);
    ASSERT_TRUE(QDir().mkpath(BackupFolderFor(to)));
    // The backup is written now and the target set back ten minutes below, which makes the backup
    // the newer of the two.
    writeBytes(BackupFileFor(to), "newer");
    {
      QFile t(to);
      ASSERT_TRUE(t.open(QIODevice::ReadWrite));
      ASSERT_TRUE(t.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
    }
    prompts_.clear();
    // Queued after the clear, so the answer belongs to the prompt of this copy.
    prompts_.answer(answer);
    EXPECT_FALSE(TransferParameters(from, to, groupsOf({TGNames})));
    ASSERT_EQ(prompts_.requests().size(), 1);
    EXPECT_TRUE(prompts_.texts()[0].startsWith(QStringLiteral("Skipping backup file.")));
    EXPECT_EQ(fileBytes(to), good);
    // The newer backup may hold work that is nowhere else, so it must not be overwritten either.
    EXPECT_EQ(fileBytes(BackupFileFor(to)), QByteArray("newer"));

    // A file where the backup folder would go.
    QDir(BackupFolderFor(to)).removeRecursively();
    // A plain file with the folder's name keeps the folder from being made.
    writeBytes(BackupFolderFor(to), "in the way");
    prompts_.clear();
    prompts_.answer(answer);
    EXPECT_FALSE(TransferParameters(from, to, groupsOf({TGNames})));
    ASSERT_EQ(prompts_.requests().size(), 1);
    EXPECT_TRUE(prompts_.texts()[0].startsWith(QStringLiteral("Cannot create backup folder")));
    EXPECT_EQ(fileBytes(to), good);
    // The loop starts by removing a folder, which would not take away this file, so it has to go
    // here before the next round.
    QFile::remove(BackupFolderFor(to));
  }
}

// An unusually short target next to a larger backup may be the remains of a failed save. The
// copier asks first, and the larger backup has to survive whichever answer is given.
TEST_F(Transfer, AShortTargetBesideALargerBackupIsWrittenOnOkAndKeepsTheOldBackup) {
  const QByteArray source = documentWith(nullptr);
  ResetWholeDocument();
  const QByteArray empty = currentBytes();
  // Confirms that a document without arterials really falls below the limit on which this case
  // rests.
  ASSERT_LT(empty.size(), CurrentDgmMinimumLength);
  const QString from = save(QStringLiteral("from.Dgm"), source);
  for (PromptButton answer : {PbCancel, PbOk}) {
    SCOPED_TRACE(int(answer));
    const QString to = save(QStringLiteral("to.Dgm"), empty);
    ASSERT_TRUE(QDir().mkpath(BackupFolderFor(to)));
    writeBytes(BackupFileFor(to), source);
    {
      QFile b(BackupFileFor(to));
      ASSERT_TRUE(b.open(QIODevice::ReadWrite));
      // The backup is made older than the target, so the rule about newer backups does not step in
      // first.
      ASSERT_TRUE(b.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
    }
    prompts_.clear();
    // After Cancel the third answer is left over, since no report follows.
    prompts_.answers({PbOk, answer, PbOk});  // unmatched, short file, report
    EXPECT_EQ(TransferParameters(from, to, groupsOf({TGNames})), answer == PbOk);
    ASSERT_GE(prompts_.requests().size(), 2);
    EXPECT_TRUE(prompts_.texts()[1].startsWith(QStringLiteral("Preserving the old backup file.")));
    // No new backup is made in either round, so the larger one remains.
    EXPECT_EQ(fileBytes(BackupFileFor(to)), source);
    if (answer == PbOk) {
      EXPECT_EQ(prompts_.texts().size(), 3);
      // The target has no intersections to match, so the counts are 0; the backup line is missing
      // because the old backup was kept.
      EXPECT_EQ(prompts_.texts()[2], reportText(0, 0, 0, to, QString()));
    } else {
      EXPECT_EQ(prompts_.texts().size(), 2);
      EXPECT_EQ(fileBytes(to), empty);
    }
  }
}

// Stands in for the function that writes the file: it touches nothing and reports failure with a
// fixed reason, which the message must pass on.
bool failingWriter(const QString&, const QByteArray&, QString& error) {
  error = QStringLiteral("No space left on device");
  return false;
}

TEST_F(Transfer, AFailedWriteLeavesTheTargetAndItsBackupAndSaysSo) {
  addArterial(QStringLiteral("Main"), ORNorth, {1, 2});
  const QString from = saveCurrent(QStringLiteral("from.Dgm"));
  // Gives the target a different name from the source, so a write that went through would change
  // the bytes.
  IntersectionAt(FirstArterialFrame(), 1)->Parameters().Record.Name.assign(QStringLiteral("Old"));
  const QString to = saveCurrent(QStringLiteral("to.Dgm"));
  const QByteArray before = fileBytes(to);
  installTransferFileWriter(failingWriter);
  EXPECT_FALSE(TransferParameters(from, to, groupsOf({TGNames})));
  EXPECT_EQ(prompts_.texts(),
            QStringList{QStringLiteral("The file\r\n   \"%1\"\r\ncannot be written: No space left on device").arg(to)});
  EXPECT_EQ(fileBytes(to), before);
  // The backup is made before the write, so after a failure it is there and equal to the untouched
  // target.
  EXPECT_EQ(fileBytes(BackupFileFor(to)), before);
}

TEST_F(Transfer, ALockOfAnotherRunAsksFirstAndNoLeavesEverything) {
  addArterial(QStringLiteral("Main"), ORNorth, {1, 2});
  const QString from = saveCurrent(QStringLiteral("from.Dgm"));
  IntersectionAt(FirstArterialFrame(), 1)->Parameters().Record.Name.assign(QStringLiteral("Old"));
  const QString to = saveCurrent(QStringLiteral("to.Dgm"));
  const QByteArray before = fileBytes(to);
  // The first three lines are the user, the time and the computer, and the question quotes them as
  // they stand.
  writeBytes(LockFileFor(to), "pat\nMonday, March 2, 2026, 9:15:00 AM\nplanning-pc\n4242\n");
  const QString question =
      QStringLiteral("The file\r\n   \"%1\"\r\nwas locked by pat Monday, March 2, 2026, 9:15:00 AM on computer "
                     "planning-pc and may be open in Meridane QLAR 8.0.\r\nSaving it there later would replace the "
                     "copied parameters.\r\nCopy the parameters anyway?")
          .arg(to);

  prompts_.answer(PbNo);
  EXPECT_FALSE(TransferParameters(from, to, groupsOf({TGNames})));
  ASSERT_EQ(prompts_.requests().size(), 1);
  EXPECT_EQ(prompts_.requests()[0].text, question);
  // No is the default, so a hasty Enter leaves the target alone.
  EXPECT_EQ(prompts_.requests()[0].defaultButton, PbNo);
  EXPECT_EQ(fileBytes(to), before);
  // The question comes before the backup step, so No leaves the folder as it was.
  EXPECT_FALSE(backupFolderExists());

  prompts_.clear();
  // Yes goes to the lock question and OK to the report that follows it.
  prompts_.answers({PbYes, PbOk});
  EXPECT_TRUE(TransferParameters(from, to, groupsOf({TGNames})));
  EXPECT_NE(fileBytes(to), before);
  // The lock belongs to the other run, so the copy must leave it in place.
  EXPECT_TRUE(QFileInfo::exists(LockFileFor(to)));
}

// ---------------------------------------------------------------- band entries

TEST_F(Transfer, CopiedYellowTimesMoveTheBandsThatAreNotHeld) {
  AddCopyOfTimingPlan(false);
  // The second plan gets its own cycle length, so bands recomputed with the wrong plan's cycle
  // would differ.
  NetworkTimingPlans()[1].CycleLength = 120.0f;
  TDiagramForm* w = addArterial(QStringLiteral("Main"), ORNorth, {1, 2, 3});
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next)
    for (int a = 0; a < ApproachCount; ++a)
      for (int m = 0; m < MovementCount; ++m) n->Parameters().Record.Approaches[a].Movements[m].Yellow = 5.5f;
  const QString from = saveCurrent(QStringLiteral("from.Dgm"));
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
    // Set after the source is saved, so it is a property of the target only. With the offset tied
    // to the yellow, longer yellow times shift the bands.
    n->Parameters().Record.OffsetReferencePoint = ORPFirstThroughYellow;
    for (int a = 0; a < ApproachCount; ++a)
      for (int m = 0; m < MovementCount; ++m) n->Parameters().Record.Approaches[a].Movements[m].Yellow = 3.0f;
    for (IntersectionTimingRecord& t : n->Parameters().Timings) {
      // One band of the first direction is held at 12.5, a value to recognise after the copy; the
      // others are free to move.
      t.Directions[0].Bands[0].OffsetHeld = 1;
      t.Directions[0].Bands[0].Offset = 12.5f;
    }
  }
  const QString to = saveCurrent(QStringLiteral("to.Dgm"));
  const QByteArray before = fileBytes(to);
  ASSERT_TRUE(TransferParameters(from, to, groupsOf({TGYellowAllRed})));

  TTransferDgmLoadingParser old, expected, got;
  old.Read(before, CurrentDgmVersion);
  expected.Read(before, CurrentDgmVersion);
  got.Read(fileBytes(to), CurrentDgmVersion);
  {
    // PlanCycleLength takes only a plan index, so the expected file's document has to be current
    // while the bands are worked out.
    CurrentDocumentScope scope(*expected.Loaded());
    for (int i = 0; i < expected.IntersectionCount(0); ++i) {
      TIntersectionParameters& y = expected.Intersection(0, i)->Parameters();
      // Does the copier's part by hand. All red needs no step, since it was not changed between
      // saving the two files.
      eachMovement([&](int a, int m) { y.Record.Approaches[a].Movements[m].Yellow = 5.5f; });
      for (size_t p = 0; p < y.Timings.size(); ++p)
        for (int d = 0; d < 2; ++d) {
          RecomputeBandOffsets(expected.Diagram(0)->ArterialParms(), y.Record, y.Timings[p], d, PlanCycleLength(int(p)));
          RecomputeBandWidths(expected.Diagram(0)->ArterialParms(), y.Record, y.Timings[p], d, PlanCycleLength(int(p)));
        }
    }
  }
  bool moved = false;
  for (int i = 0; i < got.IntersectionCount(0); ++i) {
    const auto& g = got.Intersection(0, i)->Parameters().Timings;
    const auto& e = expected.Intersection(0, i)->Parameters().Timings;
    const auto& o = old.Intersection(0, i)->Parameters().Timings;
    for (size_t p = 0; p < g.size(); ++p) {
      // Compares the whole band block of both directions as bytes, so held marks and widths are
      // covered as well as offsets.
      EXPECT_EQ(std::memcmp(g[p].Directions, e[p].Directions, sizeof g[p].Directions), 0) << i << " " << p;
      EXPECT_EQ(g[p].Directions[0].Bands[0].Offset, 12.5f);
      // Notes whether a free band really shifted. Without this, a case in which no band moves
      // would pass and prove nothing about the recomputation.
      if (g[p].Directions[1].Bands[0].Offset != o[p].Directions[1].Bands[0].Offset) moved = true;
    }
  }
  EXPECT_TRUE(moved);
  const QByteArray e = expected.Write(), g = got.Write();
  // Compares the files as a whole too, so the copy may have changed nothing besides the yellow
  // times and the bands.
  EXPECT_TRUE(e == g) << qPrintable(FirstDifference(e, g));
}

}  // namespace
}  // namespace wl::test
