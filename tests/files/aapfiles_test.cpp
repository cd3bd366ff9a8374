// AAP files: the bytes of new files, reading files built here from the
// format's tables (not by our writer), phase codes both ways, exporting over
// a reference, and the files the reader refuses.
#include "editing/undo_snapshots.h"
#include "files/aapfiles.h"
#include "files/diagramfiles.h"
#include "model/offsets.h"
#include "richdocument.h"
#include "support/testsupport.h"
#include "../model/documentfixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

namespace wl::test {
namespace {

// Byte offset of a record. A 7-byte header comes first, then records of 640 bytes numbered from 1,
// so R(1) is 7 and R(4) is 1927.
constexpr int R(int record) { return 7 + (record - 1) * 640; }

// Words are stored low byte first. The bytes go through uint8_t because char may be signed: a low
// byte of 0xFF would otherwise extend its sign over the high byte.
uint16_t wordAt(const QByteArray& b, int at) { return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8)); }

// A small AAP file built straight from the format's tables: a northbound
// arterial in feet, mph and seconds.
struct AAPFixture {
  int Count = 2;
  int DirectionCode = 1;  // 1 north .. 4 west (the file holds code - 3)
  uint16_t Cycle = 80;
  bool Percent = false;
  bool VolumesAsIs = false;
  QByteArray Name = "MAIN STREET";
  // Per intersection: arterial and cross-street phase entries, offset.
  struct Phases {
    // One letter per phase entry, in the order the phases run, with its time in Splits at the same
    // index. A blank marks an unused entry, so there must be three characters even for a single
    // phase.
    QByteArray Codes = "T  ";
    uint16_t Splits[3] = {40, 0, 0};
    QByteArray CrossCodes = "T  ";
    uint16_t CrossSplits[3] = {40, 0, 0};
    uint16_t Offset = 0;
  };
  // Its size has to follow Count by hand. Intersections beyond the vector keep zeroed phase
  // entries.
  std::vector<Phases> Intersections = std::vector<Phases>(2);
  // Slot 0 (northbound) volumes: through word, left and right singles.
  uint16_t Through = 400;
  // The two floats are meant differently by the reader: 0.25 is taken as a share of the through
  // volume (0.25 x 400 = 100), while 30 is a volume in its own right.
  float Left = 0.25f, Right = 30;

  // Starts from a zeroed buffer of nine general records and one more per intersection, so two
  // intersections give 7 + 11 x 640 = 7047 bytes, and whatever is not put here reads as zero. The
  // fields are read at the call, so a test sets them first.
  QByteArray bytes() const {
    QByteArray b(7 + (9 + Count) * 640, '\0');
    b[0] = char(253);
    auto put = [&b](int at, uint16_t v) {
      b[at] = char(v & 0xFF);
      b[at + 1] = char(v >> 8);
    };
    // Copied as raw bytes because the records start at odd offsets, where a float may not be
    // stored directly.
    auto putF = [&b](int at, float v) { std::memcpy(b.data() + at, &v, 4); };
    // The length of the file without its 7-byte header: 5760 is the nine general records, 9 x 640.
    put(5, uint16_t(Count * 640 + 5760));
    if (Percent) put(R(1) + 4, 0xFFFF);
    b[R(1) + 24] = char(DirectionCode);
    std::memcpy(b.data() + R(1) + 124, "AAPEX", 5);
    // The AAP version the file claims. R(1) + 129 is byte 136, the word the refusal test
    // overwrites with 402.
    put(R(1) + 129, 401);
    b[R(2) + 10] = char(Count);
    // leftJustified pads a short name but does not cut a long one. The fixed count of 15 keeps a
    // long name out of the fields behind it.
    std::memcpy(b.data() + R(2) + 12, Name.leftJustified(15, ' ').constData(), 15);
    put(R(2) + 41, 35);
    for (int k = 1; k <= Count; ++k) {
      const int slot = R(3) + 27 * (k - 1);
      const QByteArray name = QByteArray("CROSS ") + QByteArray::number(k);
      std::memcpy(b.data() + slot, name.leftJustified(16, ' ').constData(), 16);
      // Speed and distance towards the previous intersection exist from the second one on, and
      // those towards the next one up to the last but one. The speeds 30 and 35 differ so that the
      // reading test can tell the two directions apart.
      if (k > 1) {
        put(slot + 19, 30);
        put(slot + 21, 1320);
      }
      if (k < Count) {
        put(slot + 23, 35);
        put(slot + 25, 1320);
      }
    }
    // The cycle stands in two words. The refusal test has to clear both to make a cycle of 0.
    put(R(4) + 17, Cycle);
    put(R(4) + 19, Cycle);
    if (VolumesAsIs) b[R(4) + 47] = 'Y';
    for (int k = 1; k <= Count && k <= int(Intersections.size()); ++k) {
      const Phases& p = Intersections[size_t(k - 1)];
      // Ten slots of 24 bytes fit in record 7 and the next ten in record 8: intersection 2 starts
      // at R(7) + 24 and intersection 11 at R(8). In a slot the arterial's entries fill bytes 0 to
      // 8, the cross street's 13 to 21, and the offset the last two.
      const int slot = R(7 + (k - 1) / 10) + 24 * ((k - 1) % 10);
      for (int e = 0; e < 3; ++e) {
        b[slot + 3 * e] = p.Codes[e];
        put(slot + 3 * e + 1, p.Splits[e]);
        b[slot + 13 + 3 * e] = p.CrossCodes[e];
        put(slot + 13 + 3 * e + 1, p.CrossSplits[e]);
      }
      put(slot + 22, p.Offset);
    }
    for (int k = 1; k <= Count; ++k) {
      // The intersection records follow the nine general ones, so intersection 1 has record 10.
      // The four approaches get equal values.
      const int r = R(9 + k);
      for (int a = 0; a < 4; ++a) {
        putF(r + 10 * a, Left);
        put(r + 10 * a + 4, Through);
        putF(r + 10 * a + 6, Right);
        put(r + 40 + 6 * a + 2, 2);  // through lanes
        // Three consecutive words per approach. The through volumes count up (400, 401, 402) so
        // that the three can be told apart.
        for (int m = 0; m < 3; ++m) {
          put(r + 128 + 6 * a + 2 * m, uint16_t(Through + m));
          put(r + 152 + 6 * a + 2 * m, 1800);
        }
        put(r + 282 + 4 * a, 25);
      }
    }
    return b;
  }
};

// Each test gets its own temporary directory, which Qt removes with the fixture, and scripted
// prompts in place of dialogs. Tests compare prompts.texts() to prove that a message came, or that
// none did.
class AAPFiles : public DocumentTest {
protected:
  QTemporaryDir dir;
  ScriptedPrompts prompts;

  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value. An
  // existing file of that name is replaced, and the bytes are flushed when f goes out of scope,
  // before the caller opens the path.
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // An unreadable file gives an empty array, so a caller must check for that before comparing two
  // results: two failed reads would be equal.
  static QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // An arterial of n intersections with plain timings.
  static TDiagramForm* artery(int n, uint8_t orientation) {
    // Only timing plan 0 is filled in. Without left-turn phasing and with no left split, the
    // writer has just the through phase to give, which is the single code T.
    TDiagramForm* w = makeArtery(n);
    w->ArterialParms().Orientation = orientation;
    w->ArterialParms().Name.assign(QStringLiteral("Main Street"));
    int k = 0;
    for (IntersectionLink* x = w->FFirstIntersection; x; x = x->Next) {
      x->Parameters().Record.Name.assign(QStringLiteral("Cross %1").arg(++k));
      IntersectionTimingRecord& t = x->Parameters().Timings[0];
      for (int a = 0; a < 4; ++a) {
        t.Approaches[a].LeftTurnPhasing = LTPNone;
        t.Approaches[a].Splits[0].Split = 50;
        t.Approaches[a].Splits[1].Split = 0;
        t.Approaches[a].Volumes[0].Volume = 500;
      }
    }
    return w;
  }
};

// Padding only lengthens. Text already longer than the width comes back whole, as "abcdef" does
// for a width of 3.
TEST_F(AAPFiles, PadHelpers) {
  EXPECT_EQ(PadRightSpaces("ab", 4), QByteArray("ab  "));
  EXPECT_EQ(PadLeftSpaces("ab", 4), QByteArray("  ab"));
  EXPECT_EQ(PadLeftWithChar("7", 3, '0'), QByteArray("007"));
  EXPECT_EQ(PadRightWithChar("abcdef", 3, '*'), QByteArray("abcdef"));
}

TEST_F(AAPFiles, NewFilesOfBothStreetDirections) {
  struct Case {
    uint8_t orientation;
    const char* phaseTemplate;
    const char* order;
    const char* tail;
  };
  const Case cases[] = {{ORNorth, "NS52167438", "CROSS STREETARTERY      ", "FR "},
                        {ORNorth + 2, "EW38745216", "ARTERY      CROSS STREET", "FR "},
                        {ORNorth + 3, "WE74381652", "ARTERY      CROSS STREET", "RF "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phaseTemplate);
    // Each direction starts from a cleared document and default settings, so that nothing from the
    // case before can show up in its bytes.
    ResetDocumentAndSettings();
    TDiagramForm* w = artery(3, c.orientation);
    // The empty argument means no reference file, so the bytes compared below are the writer's
    // own.
    const QByteArray b = BuildAAPFile(*w, {}, dir.filePath(QStringLiteral("north.AAP")));
    ASSERT_EQ(b.size(), 7 + 12 * 640);  // record 8 is written for 3 intersections
    EXPECT_EQ(uint8_t(b[0]), 253);
    EXPECT_EQ(wordAt(b, 5), 3 * 640 + 5760);
    EXPECT_EQ(b.mid(R(1), 2), QByteArray("  "));
    EXPECT_EQ(b.mid(R(1) + 63, 10), QByteArray(c.phaseTemplate));
    EXPECT_EQ(b.mid(R(1) + 85, 24), QByteArray(c.order));
    EXPECT_EQ(b.mid(R(1) + 117, 3), QByteArray(c.tail));
    EXPECT_EQ(b.mid(R(1) + 124, 5), QByteArray("AAPEX"));
    EXPECT_EQ(wordAt(b, R(1) + 129), 401);
    // The name comes from the target path: folder and extension are dropped and "north" is padded
    // to eight characters. The same document exported under another name therefore differs in
    // these bytes.
    EXPECT_EQ(b.mid(R(1) + 77, 8), QByteArray("north   "));
    EXPECT_EQ(b.mid(R(1) + 8, 16), QByteArray("Main Street     "));
    // Record 2's fixed bytes.
    EXPECT_EQ(b[R(2) + 28], 'N');
    EXPECT_EQ(wordAt(b, R(2) + 47), 85);
    EXPECT_EQ(b.mid(R(2) + 115, 3), QByteArray("LLL"));
    EXPECT_EQ(wordAt(b, R(2) + 128), 10);
    EXPECT_EQ(b[R(2) + 130], 'S');
    EXPECT_EQ(b[R(2) + 10], 3);
    // Record 9's defaults.
    EXPECT_EQ(wordAt(b, R(9) + 152), 1800);
    EXPECT_EQ(wordAt(b, R(9) + 288), 30);
    // The length is given because the text contains zero bytes. Without it the QByteArray would
    // end at the first one and be empty.
    EXPECT_EQ(b.mid(R(9) + 248, 4), QByteArray("\0\x0A\0\x14", 4));
  }
  EXPECT_EQ(prompts.texts(), QStringList());
}

TEST_F(AAPFiles, TwelveUseRecordEightAndTwentyFiveAreCut) {
  TDiagramForm* w = artery(12, ORNorth);
  QByteArray b = BuildAAPFile(*w, {}, QStringLiteral("x.AAP"));
  ASSERT_EQ(b.size(), 7 + 21 * 640);
  // Intersections 11 and 12 are the first two slots of record 8.
  EXPECT_EQ(b[R(8)], 'T');
  EXPECT_EQ(b[R(8) + 24], 'T');
  // The third slot of record 8 is still zero: twelve intersections fill ten slots in record 7 and
  // two here.
  EXPECT_EQ(b[R(8) + 48], '\0');

  ResetDocumentAndSettings();
  w = artery(25, ORNorth);
  b = BuildAAPFile(*w, {}, QStringLiteral("x.AAP"));
  // 29 records are the nine general ones and 20 intersections. The count byte checked next has to
  // agree with that length, or the file would claim records it does not hold.
  EXPECT_EQ(b.size(), 7 + 29 * 640);
  EXPECT_EQ(b[R(2) + 10], 20);
  EXPECT_EQ(prompts.texts(),
            QStringList{QStringLiteral("Number of intersections exceeds capacity of AAP file. Only first 20 intersections exported.")});
}

TEST_F(AAPFiles, ReadsFractionsAndDualLefts) {
  AAPFixture f;
  // L serves both left turns and N serves the northbound left together with its through. The
  // northbound left therefore gets 8 + 8 = 16 s and the opposing one 8 s, which are 20 % and 10 %
  // of the 80 s cycle.
  f.Intersections[0].Codes = QByteArray("LN ");
  f.Intersections[0].Splits[0] = 8;
  f.Intersections[0].Splits[1] = 8;
  const QString path = write(QStringLiteral("fixture.AAP"), f.bytes());
  // With true the file replaces the open document, so its cycle of 80 s becomes the plan's. With
  // false the arterial is added and the plan's own cycle stays.
  ASSERT_TRUE(OpenAAPFile(path, true));
  EXPECT_EQ(prompts.texts(), QStringList());
  TDiagramForm* w = FirstArterialFrame();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Caption, QStringLiteral("MAIN STREET"));
  EXPECT_EQ(CountIntersections(w), 2);
  EXPECT_FLOAT_EQ(CurrentPlan().CycleLength, 80);
  const IntersectionTimingRecord& t = w->FFirstIntersection->Parameters().Timings[0];
  // 0.25 of a through volume of 400.
  EXPECT_EQ(t.Approaches[0].Volumes[1].Volume, 100);
  EXPECT_EQ(t.Approaches[0].Volumes[2].Volume, 30);
  EXPECT_EQ(t.Approaches[0].LeftTurnPhasing, LTPLead);
  EXPECT_EQ(t.Approaches[1].LeftTurnPhasing, LTPLead);
  EXPECT_GT(t.Approaches[0].Splits[1].Split, t.Approaches[1].Splits[1].Split);
  EXPECT_FLOAT_EQ(t.Approaches[0].Splits[1].Split, 20);  // 16 s of 80
  EXPECT_FLOAT_EQ(t.Approaches[1].Splits[1].Split, 10);
  EXPECT_NEAR(w->FLastIntersection->Parameters().Record.Distance, 1320, 1e-3);
  EXPECT_FLOAT_EQ(w->FFirstIntersection->Parameters().Timings[0].Approaches[0].DesignSpeed, 30);
  EXPECT_FLOAT_EQ(w->FLastIntersection->Parameters().Timings[0].Approaches[1].DesignSpeed, 35);
  EXPECT_TRUE(DiagramSaved());
  EXPECT_TRUE(AAPExported());
}

TEST_F(AAPFiles, PhaseCodesBothWays) {
  // Hand-worked streets: phasing of s and o, left and through splits (%),
  // and the entries the writer gives for a northbound arterial.
  struct Case {
    uint8_t ps, po;
    float Ls, Lo, Ts, To;
    const char* codes;
    uint16_t splits[3];
    uint8_t backS, backO;  // phasings read back
  };
  // T serves both throughs, L both lefts, N the left and through of s, and S those of o. With
  // leading lefts of 20 and 10, L takes the shorter 10, N the other 10 of the longer left, and T
  // the remaining 40 - 10 = 30 of s's through. Read back, s's through is N + T = 40 and o's is T =
  // 30.
  const Case cases[] = {
      {LTPNone, LTPNone, 0, 0, 60, 60, "T  ", {60, 0, 0}, LTPNone, LTPNone},
      {LTPLead, LTPLead, 20, 10, 40, 30, "LNT", {10, 10, 30}, LTPLead, LTPLead},
      {LTPLead, LTPLead, 15, 15, 40, 40, "LT ", {15, 40, 0}, LTPLead, LTPLead},
      {LTPLead, LTPNone, 15, 0, 60, 45, "NT ", {15, 45, 0}, LTPLead, LTPNone},
      {LTPNone, LTPLead, 0, 15, 45, 60, "ST ", {15, 45, 0}, LTPNone, LTPLead},
      // Lagging lefts together: the through phase is s's through split
      // less the longer left beyond the shorter (it grew by o's left on
      // every export before).
      {LTPLag, LTPLag, 20, 10, 40, 30, "TNL", {30, 10, 10}, LTPLag, LTPLag},
      {LTPLag, LTPLag, 15, 15, 40, 40, "TL ", {40, 15, 0}, LTPLag, LTPLag},
      // Split phasing comes back as plain leading.
      {LTPSplitLead, LTPSplitLead, 15, 15, 40, 40, "LT ", {15, 40, 0}, LTPLead, LTPLead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codes);
    IntersectionTimingRecord t{};
    t.OneWayDesignation = 2;
    IntersectionRecord r{};
    ArterialParmRecord a{};
    t.Approaches[0].LeftTurnPhasing = c.ps;
    t.Approaches[1].LeftTurnPhasing = c.po;
    t.Approaches[0].Splits[1].Split = c.Ls;
    t.Approaches[1].Splits[1].Split = c.Lo;
    t.Approaches[0].Splits[0].Split = c.Ts;
    t.Approaches[1].Splits[0].Split = c.To;
    // The factor 1.0 leaves the splits in per cent, so the entries can be compared with the table
    // unscaled. N and S are the letters for the left-turn phases of s and o.
    const AAPPhaseEntries e = EncodeAAPPhasing(a, r, t, 0, 1.0, 'N', 'S');
    EXPECT_EQ(QByteArray(e.Codes, 3), QByteArray(c.codes));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(e.Splits[i], c.splits[i]) << i;
    // Decoded into a blank record, so a split or phasing can only match if it came out of the
    // entries. An empty result means that the codes were understood.
    IntersectionTimingRecord back{};
    EXPECT_TRUE(DecodeAAPPhasing(e.Codes, e.Splits, 1.0, 'N', back, 0).isEmpty());
    // Compared with the table's own column and not with c.ps, because the codes for split phasing
    // are the same as for equal leading lefts and cannot be told apart again.
    EXPECT_EQ(back.Approaches[0].LeftTurnPhasing, c.backS);
    EXPECT_EQ(back.Approaches[1].LeftTurnPhasing, c.backO);
    EXPECT_FLOAT_EQ(back.Approaches[0].Splits[1].Split, c.Ls);
    EXPECT_FLOAT_EQ(back.Approaches[1].Splits[1].Split, c.Lo);
    EXPECT_FLOAT_EQ(back.Approaches[0].Splits[0].Split, c.Ts);
    EXPECT_FLOAT_EQ(back.Approaches[1].Splits[0].Split, c.To);
  }
  // A code outside the table names itself.
  IntersectionTimingRecord t{};
  const uint16_t splits[3] = {10, 10, 0};
  EXPECT_EQ(DecodeAAPPhasing("XT ", splits, 1.0, 'N', t, 0), QByteArray("X"));
  // The unknown code is also found behind a valid one, and the result names that code, not the
  // first.
  EXPECT_EQ(DecodeAAPPhasing("TX ", splits, 1.0, 'N', t, 0), QByteArray("X"));
}

TEST_F(AAPFiles, ExportingOverItsOwnFileChangesNothingButWhatChanged) {
  TDiagramForm* w = artery(4, ORNorth);
  const QString path = dir.filePath(QStringLiteral("own.AAP"));
  prompts.answer(PbNo);  // no reference for a new file
  ASSERT_TRUE(WriteAAPArtery(path, w, {}));
  const QByteArray first = readAll(path);
  ASSERT_FALSE(first.isEmpty());
  // The target is its own reference now: no question, no byte changed.
  prompts.clear();
  ASSERT_TRUE(WriteAAPArtery(path, w, {}));
  EXPECT_EQ(prompts.texts(), QStringList());
  const QByteArray second = readAll(path);
  EXPECT_TRUE(second == first) << qPrintable(FirstDifference(first, second));

  // Bytes the program does not hold survive; an offset moved by more than
  // 0.02 % rewrites only its word.
  QByteArray foreign = first;
  // A mark in a byte the exporter is expected to leave alone. It survives if the last export takes
  // this byte from the file already there instead of building it anew.
  foreign[R(6) + 5] = 'Q';
  write(QStringLiteral("own.AAP"), foreign);
  IntersectionTimingRecord& t = w->FFirstIntersection->Next->Parameters().Timings[0];
  // Ten points is far above the 0.02 % limit, and wrapping keeps the offset within one cycle.
  t.Offset = float(WrappedPercent(t.Offset + 10));
  ASSERT_TRUE(WriteAAPArtery(path, w, {}));
  const QByteArray third = readAll(path);
  // The sizes must match before the loop indexes both arrays with the same i.
  ASSERT_EQ(third.size(), foreign.size());
  QList<int> changed;
  for (int i = 0; i < third.size(); ++i)
    if (third[i] != foreign[i]) changed.append(i);
  // Intersection 2 has the second 24-byte slot of record 7, and the offset is the slot's last
  // word. Both its bytes are allowed to change, but a small change may touch only one.
  const int offsetWord = R(7) + 24 + 22;
  for (int i : changed) EXPECT_TRUE(i == offsetWord || i == offsetWord + 1) << i;
  // Without this the loop above would also pass if the new offset had never been written.
  EXPECT_FALSE(changed.isEmpty());
}

TEST_F(AAPFiles, ReadBackAndExportedAgainIsStable) {
  AAPFixture f;
  // Count and the vector are raised together. The second intersection's phases still add up to the
  // cycle: 8 + 8 + 24 s for the arterial and 40 s for the cross street make 80 s.
  f.Count = 3;
  f.Intersections.resize(3);
  f.Intersections[1].Codes = "LNT";
  f.Intersections[1].Splits[0] = 8;
  f.Intersections[1].Splits[1] = 8;
  f.Intersections[1].Splits[2] = 24;
  f.Intersections[1].Offset = 20;
  ASSERT_TRUE(OpenAAPFile(write(QStringLiteral("in.AAP"), f.bytes()), true));
  // The first export may differ from the hand-built file, so it is not compared with it. It is
  // read and exported once more, and those two must agree. The file name stays the same because
  // part of it is stored in record 1.
  const QByteArray once = BuildAAPFile(*FirstArterialFrame(), {}, QStringLiteral("in.AAP"));
  ASSERT_TRUE(OpenAAPFile(write(QStringLiteral("in.AAP"), once), true));
  const QByteArray twice = BuildAAPFile(*FirstArterialFrame(), {}, QStringLiteral("in.AAP"));
  EXPECT_TRUE(once == twice) << qPrintable(FirstDifference(once, twice));
}

TEST_F(AAPFiles, WordsSaturate) {
  TDiagramForm* w = artery(3, ORNorth);
  IntersectionTimingRecord& t = w->FFirstIntersection->Parameters().Timings[0];
  // Without a reference the peak-hour factor is 0.95: a 65535 veh/h
  // through volume in 3 lanes has a flow rate beyond a word.
  t.Approaches[0].Volumes[0].Volume = 65535;
  w->FFirstIntersection->Parameters().Record.Approaches[0].LaneGroups[0].Lanes = 3;
  const QByteArray b = BuildAAPFile(*w, {}, QStringLiteral("x.AAP"));
  // This is the middle one of the first approach's three flow words in record 10. The flow is
  // about 75,883; wrapped to 16 bits it would be near 10,347 and pass for an ordinary value.
  EXPECT_EQ(wordAt(b, R(10) + 128 + 2), 65535);  // 65535 / 0.95 x 1.1, not wrapped
}

TEST_F(AAPFiles, RefusedFilesLeaveTheDocumentAsItWas) {
  artery(2, ORNorth);
  const QByteArray before = documentBytes();
  AAPFixture f;
  struct Case {
    const char* what;
    QByteArray bytes;
    const char* says;
  };
  QByteArray none = f.bytes();
  none[R(2) + 10] = 0;
  QByteArray many = f.bytes();
  // One more than the 20 intersections a file can hold. The bytes are still those of a file for
  // two, so expecting the message about the count also fixes that the count is judged before the
  // length.
  many[R(2) + 10] = 21;
  QByteArray zeroCycle = f.bytes();
  zeroCycle[R(4) + 17] = zeroCycle[R(4) + 18] = zeroCycle[R(4) + 19] = zeroCycle[R(4) + 20] = 0;
  // The short file ends 100 bytes into record 11, the second intersection's, so its first
  // intersection is complete and the refusal must still leave nothing behind.
  const Case cases[] = {{"none", none, "claims 0 intersections"},
                        {"many", many, "claims 21 intersections"},
                        {"short", f.bytes().left(7 + 10 * 640 + 100), "is shorter than"},
                        {"cycle", zeroCycle, "cycle length of 0 seconds"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prompts.clear();
    const QString path = write(QString::fromLatin1(c.what) + ".AAP", c.bytes);
    // Both ways of opening must refuse, and replacing must not clear the old document first. Each
    // attempt gives one message, hence the two expected below.
    for (bool replace : {false, true}) {
      EXPECT_FALSE(OpenAAPFile(path, replace));
      EXPECT_TRUE(documentBytes() == before);
    }
    ASSERT_EQ(prompts.texts().size(), 2);
    EXPECT_TRUE(prompts.texts()[0].contains(path));
    EXPECT_TRUE(prompts.texts()[0].contains(QString::fromLatin1(c.says))) << prompts.texts()[0].toStdString();
  }
  prompts.clear();
  EXPECT_FALSE(OpenAAPFile(write(QStringLiteral("text.AAP"), "hello"), false));
  EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Not an AAP file. File not imported.")});
  // A file of a newer AAP version (402 and later) is refused before it is read.
  QByteArray newer = f.bytes();
  // 402 does not fit in a byte, so both bytes of the version word are written, low byte first.
  newer[136] = char(402 & 0xFF);
  newer[137] = char(402 >> 8);
  prompts.clear();
  EXPECT_FALSE(OpenAAPFile(write(QStringLiteral("newer.AAP"), newer), true));
  EXPECT_TRUE(documentBytes() == before);
  EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Your version of AAP may not be supported. File not imported.")});
}

TEST_F(AAPFiles, AddedToAnOpenDocumentIsOneUndo) {
  TUndoList list;
  DocumentUndoRecorder recorder{&list};
  installUndoRecorder(&recorder);
  ResetWholeDocument();
  BuildRichDocument();
  const float cycle = CurrentPlan().CycleLength;
  // The cycles have to differ, or adding the file would have nothing to change and the message
  // checked below could not be expected.
  ASSERT_NE(cycle, 80);
  const int arteries = CountArterialFrames();
  CurrentDocument().DiagramSaved = true;
  // Both snapshots are taken with no current window, so the window in front cannot make them
  // differ.
  CurrentDiagramWindow() = nullptr;
  const QByteArray before = StoreDiagramStream(nullptr);
  AAPFixture f;
  ASSERT_TRUE(OpenAAPFile(write(QStringLiteral("add.AAP"), f.bytes()), false));
  EXPECT_EQ(CountArterialFrames(), arteries + 1);
  EXPECT_FLOAT_EQ(CurrentPlan().CycleLength, cycle);
  ASSERT_GE(prompts.texts().size(), 1);
  EXPECT_EQ(prompts.texts()[0], QStringLiteral("Cycle length changed to %1 seconds for \"MAIN STREET\".")
                                    .arg(QString::number(cycle, 'f', 1)));
  // The whole import has to be a single entry in the list, so that one Undo takes away the
  // arterial and brings back the saved state too.
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.LastOperation()->Description(), QStringLiteral("New Diagram"));
  list.Undo();
  CurrentDiagramWindow() = nullptr;
  const QByteArray after = StoreDiagramStream(nullptr);
  EXPECT_TRUE(after == before) << qPrintable(FirstDifference(before, after));
  EXPECT_TRUE(DiagramSaved());
  // The recorder is a local object, so it is uninstalled before the test returns and the installed
  // pointer would dangle.
  installUndoRecorder(nullptr);
}

}  // namespace
}  // namespace wl::test
