// Diagram streams and files of the open document: round trips, repairs after
// reading, hostile input, and the intersection paste.
#include "files/diagramfiles.h"
#include "files/paste.h"
#include "model/linkrings.h"
#include "model/offsets.h"
#include "model/selectcycle.h"
#include "richdocument.h"
#include "support/testsupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

namespace wl::test {
namespace {

// The open document is global state shared by the tests, so it is emptied before and after each
// one. Tests that open a stream call OpenFresh; tests that paste call Load while diagrams already
// exist.
class DocumentFiles : public ::testing::Test {
protected:
  void SetUp() override { ResetWholeDocument(); }
  void TearDown() override { ResetWholeDocument(); }

  static QByteArray Save() { return StoreDiagramStream(nullptr); }
  static void OpenFresh(const QByteArray& bytes) {
    ResetWholeDocument();
    Load(bytes);
  }
  static void Load(const QByteArray& bytes) {
    TDiagramLoadingParser parser;
    ByteReader in(bytes);
    LoadDiagramStream(in, CurrentDgmVersion, parser);
  }
};

// Whole streams are compared, so a stored field that is lost or reordered on reading shows up
// without being named here. The third save starts from the second stream and shows that the result
// has settled.
TEST_F(DocumentFiles, RichDocumentWritesReadsAndWritesByteIdentical) {
  BuildRichDocument();
  const QByteArray first = Save();
  OpenFresh(first);
  EXPECT_TRUE(DiagramSaved());
  EXPECT_EQ(CountArterialFrames(), 3);
  EXPECT_EQ(DocumentTripLogs().Count(), 2);
  EXPECT_EQ(DocumentNetworkAnnotations().Count(), 1);
  const QByteArray second = Save();
  EXPECT_TRUE(second == first) << qPrintable(FirstDifference(first, second));
  OpenFresh(second);
  const QByteArray third = Save();
  EXPECT_TRUE(third == second) << qPrintable(FirstDifference(second, third));
}

TEST_F(DocumentFiles, OpenBringsTheSavedSelectionToTheFront) {
  BuildRichDocument();
  // Save records the current window as a diagram number, 3 here, in the network record. The
  // pointer is cleared before opening, so the final match has to come from the stream.
  CurrentDiagramWindow() = ArterialFrameAt(3);
  const QByteArray bytes = Save();
  EXPECT_EQ(NetworkParms().ActiveDiagram, 3);
  CurrentDiagramWindow() = nullptr;
  OpenFresh(bytes);
  EXPECT_EQ(CurrentDiagramWindow(), ArterialFrameAt(3));
}

TEST_F(DocumentFiles, FileOnDiskRoundTripsAndReplacesOnlyWhenComplete) {
  QTemporaryDir dir;
  BuildRichDocument();
  DiagramFileName() = dir.filePath(QStringLiteral("Network.Dgm"));
  ASSERT_TRUE(StoreDiagramFile(nullptr, 0));
  EXPECT_TRUE(DiagramSaved());
  QFile f(DiagramFileName());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray onDisk = f.readAll();
  f.close();
  EXPECT_GE(onDisk.size(), CurrentDgmMinimumLength);
  ResetWholeDocument();
  TDiagramLoadingParser parser;
  LoadDiagramFile(DiagramFileName(), 14, parser);
  const QByteArray again = Save();
  EXPECT_TRUE(again == onDisk) << qPrintable(FirstDifference(onDisk, again));
  // A version choice without its writer fails before the file is touched.
  EXPECT_THROW(StoreDiagramFile(nullptr, 2), StreamError);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), onDisk);
}

TEST_F(DocumentFiles, PastedDiagramsComeAfterTheExistingOnesWithTheirLinksRenumbered) {
  BuildRichDocument(2, 3, 1, false);
  const QByteArray two = Save();
  // Three diagrams in the document; the two pasted become 4 and 5.
  BuildRichDocument(3, 3, 1, false);
  const int before = CountArterialFrames();
  Load(two);
  ASSERT_EQ(CountArterialFrames(), before + 2);
  TDiagramForm* fourth = ArterialFrameAt(4);
  // Intersection 2 of the stream's arterial 1 was linked into arterial 2.
  EXPECT_EQ(IntersectionAt(fourth, 2)->Parameters().Record.LinkSlots[LKEverything].Artery, 5);
  // A link's arterial number is shifted by the diagrams already there: 1 in the stream plus 3
  // gives 4 here, and 2 plus 3 gives the 5 above.
  EXPECT_EQ(IntersectionAt(fourth, 1)->Parameters().Record.LinkSlots[LKEverything].Artery, 4);
  // Pasting leaves the document unsaved, whereas a fresh open reports it as saved.
  EXPECT_FALSE(DiagramSaved());
}

TEST_F(DocumentFiles, PastedArterialsStartTheirBandsAtTheEnds) {
  BuildRichDocument(1, 3, 1, false);
  TDiagramForm* w = FirstArterialFrame();
  // In direction 0 the first intersection has none before it to continue a band from, so the paste
  // must turn Continue into Start. The Stop set in direction 1 at the last intersection has to
  // survive.
  for (auto& t : w->FFirstIntersection->Parameters().Timings) t.Directions[0].Bands[0].Action = BAContinue;
  for (auto& t : w->FLastIntersection->Parameters().Timings) t.Directions[1].Bands[0].Action = BAStop;
  const QByteArray bytes = Save();
  Load(bytes);
  TDiagramForm* pasted = ArterialFrameAt(2);
  EXPECT_EQ(pasted->FFirstIntersection->Parameters().Timings[0].Directions[0].Bands[0].Action, BAStart);
  EXPECT_EQ(pasted->FLastIntersection->Parameters().Timings[0].Directions[1].Bands[0].Action, BAStop);
}

TEST_F(DocumentFiles, OneDiagramStreamCarriesTheNetworkPartAndPastesItsExtras) {
  BuildRichDocument();
  // Storing one frame still writes the network records, so pasting adds them a second time:
  // diagrams go from 3 to 4, annotations from 1 to 2 and trip logs from 2 to 4.
  const QByteArray one = StoreDiagramStream(ArterialFrameAt(2));
  TDiagramLoadingParser parser;
  ByteReader in(one);
  LoadDiagramStream(in, CurrentDgmVersion, parser);
  EXPECT_EQ(CountArterialFrames(), 4);
  EXPECT_EQ(DocumentNetworkAnnotations().Count(), 2);
  EXPECT_EQ(DocumentTripLogs().Count(), 4);
}

TEST_F(DocumentFiles, InsertedDiagramsFollowTheCycleThatWasKept) {
  // The stream's plan has 90 s, the document's 80 s; a held split keeps its
  // seconds when its diagram changes cycle.
  const auto hold = [] {
    for (IntersectionTimingRecord& t : IntersectionAt(FirstArterialFrame(), 2)->Parameters().Timings)
      t.Approaches[2].Splits[0].Held = 1;
  };
  BuildRichDocument(1, 3, 1, false);
  hold();
  NetworkTimingPlans()[0].CycleLength = 90.0f;
  const QByteArray stream = Save();
  for (const bool keepDocumentCycle : {true, false}) {
    SCOPED_TRACE(keepDocumentCycle);
    BuildRichDocument(1, 3, 1, false);
    hold();
    const QByteArray existing = StoreDiagramStream(FirstArterialFrame());
    // Neither lambda captures anything, so both convert to one function pointer type and the
    // conditional can choose between them. True keeps the document's cycle, false takes the
    // stream's.
    installSelectCycle(keepDocumentCycle ? [](const QString&, double, double) { return true; }
                                         : [](const QString&, double, double) { return false; });
    ScriptedPrompts prompts;
    prompts.answer(PbNo);  // no speed scaling
    Load(stream);
    installSelectCycle(nullptr);
    EXPECT_FLOAT_EQ(NetworkTimingPlans()[0].CycleLength, keepDocumentCycle ? 80.0f : 90.0f);
    // The side that gave up its cycle had its splits rescaled; the other kept them.
    const QByteArray existingAfter = StoreDiagramStream(FirstArterialFrame());
    const float pasted = IntersectionAt(ArterialFrameAt(2), 2)->Parameters().Timings[0].Approaches[2].Splits[0].Split;
    const float own = IntersectionAt(ArterialFrameAt(1), 2)->Parameters().Timings[0].Approaches[2].Splits[0].Split;
    // Splits are percentages, so holding the seconds changes the number: 20 % of 90 s is 18 s,
    // which is 22.5 % of 80 s, hence the factor 90/80 for the pasted side. When the stream's cycle
    // wins, the document's own split shrinks by 80/90 instead.
    if (keepDocumentCycle) {
      EXPECT_TRUE(existingAfter.mid(700) == existing.mid(700));
      EXPECT_NEAR(pasted, own * 90.0f / 80.0f, 0.01f);
    } else {
      EXPECT_FALSE(existingAfter.mid(700) == existing.mid(700));
      EXPECT_NEAR(own, pasted * 80.0f / 90.0f, 0.01f);
    }
  }
}

// ---------------------------------------------------------------- hostile

std::vector<std::pair<qint64, int>> CountAndSizeFields(const QByteArray& stream) {
  // Walks from header to header and notes the absolute position and width of two fields in each:
  // the count, two bytes at offset 2, and the size, four bytes at offset 4. Counts and sizes
  // therefore alternate in the result. The walk relies on the sizes it reads, so it needs a valid
  // stream.
  std::vector<std::pair<qint64, int>> fields;
  ByteReader r(stream);
  r.skip(DgmFileHeaderSize);
  while (!r.atEnd()) {
    const qint64 at = r.pos();
    const DgmSectionHeader h = r.read<DgmSectionHeader>();
    fields.push_back({at + 2, 2});
    fields.push_back({at + 4, 4});
    r.skip(SectionBodySize(h));
  }
  return fields;
}

TEST_F(DocumentFiles, HostileStreamsEndWithAMessageAndLeaveTheDocumentAsItWas) {
  BuildRichDocument(2, 3, 2);
  const QByteArray valid = Save();
  // An open document that each bad stream would be inserted into.
  BuildRichDocument(2, 2, 2);
  const QByteArray document = Save();
  const int diagrams = CountArterialFrames();
  // A two-byte field takes just the first two bytes of the value in memory. On a little-endian
  // machine 0xFFFFFFFF becomes 0xFFFF there and 0x80000000 becomes 0, so the five values give
  // three different counts.
  const uint32_t values[] = {0u, 0xFFFFu, 0xFFFFFFFFu, 0x8000u, 0x80000000u};
  int rejected = 0;
  // Two outcomes are accepted: a StreamError with a message and an unchanged document, or a
  // successful insert. An ASSERT inside the lambda ends just this attempt, so the remaining
  // streams are still tried.
  auto attempt = [&](const QByteArray& bad, const QString& what) {
    ScriptedPrompts prompts;
    TDiagramLoadingParser parser;
    ByteReader in(bad);
    try {
      LoadDiagramStream(in, CurrentDgmVersion, parser);
    } catch (const StreamError& e) {
      ++rejected;
      EXPECT_FALSE(e.message().isEmpty());
      ASSERT_EQ(CountArterialFrames(), diagrams) << qPrintable(what);
      ASSERT_EQ(Save(), document) << qPrintable(what);
      return;
    }
    // A change that still reads is an insert; start again from the document.
    ResetWholeDocument();
    Load(document);
  };
  const auto fields = CountAndSizeFields(valid);
  // A step of three, being odd, reaches both kinds of field: entry 0 is the first section's count,
  // entry 3 the second section's size, entry 6 the fourth section's count.
  for (size_t f = 0; f < fields.size(); f += 3) {
    const auto [at, width] = fields[f];
    for (uint32_t v : values) {
      QByteArray bad = valid;
      std::memcpy(bad.data() + at, &v, size_t(width));
      attempt(bad, QStringLiteral("field at %1 = %2").arg(at).arg(v));
    }
  }
  for (qint64 n = 13; n < valid.size(); n += 97) attempt(valid.left(n), QStringLiteral("cut at %1").arg(n));
  // Without this the test would pass even if every damaged stream were accepted.
  EXPECT_GT(rejected, 20);
}

// A dozen bytes claiming thousands of empty timing plans would give every
// intersection a timing record for each: refused above the ceiling.
TEST_F(DocumentFiles, AFileClaimingMoreTimingPlansThanTheCeilingIsRefused) {
  BuildRichDocument(1, 2, 1);
  const QByteArray valid = Save();
  qint64 plansAt = -1;
  {
    ByteReader r(valid);
    r.skip(DgmFileHeaderSize);
    while (!r.atEnd() && plansAt < 0) {
      const qint64 at = r.pos();
      const DgmSectionHeader h = r.read<DgmSectionHeader>();
      if (h.Kind == DgmKindNetwork && h.Subkind == 1) plansAt = at;
      r.skip(SectionBodySize(h));
    }
  }
  // The position is still -1 if no such section was found, and using it would read before the
  // buffer.
  ASSERT_GE(plansAt, 0);
  for (const uint16_t count : {uint16_t(MaxFileTimingPlans), uint16_t(MaxFileTimingPlans + 1)}) {
    // The plan section's body cut out and its records made empty.
    QByteArray bad = valid;
    DgmSectionHeader h;
    std::memcpy(&h, bad.constData() + plansAt, sizeof h);
    // The body length comes from the header's old count and size, so the cut must precede the two
    // assignments below. Afterwards count times zero is zero, which matches the missing body, so
    // the claimed count alone decides the outcome.
    bad.remove(plansAt + qint64(sizeof h), SectionBodySize(h));
    h.Count = count;
    h.Size = 0;
    std::memcpy(bad.data() + plansAt, &h, sizeof h);
    ResetWholeDocument();
    ScriptedPrompts prompts;
    TDiagramLoadingParser parser;
    ByteReader in(bad);
    if (count <= MaxFileTimingPlans) {
      LoadDiagramStream(in, CurrentDgmVersion, parser);
      EXPECT_EQ(int(NetworkTimingPlans().size()), count);
      continue;
    }
    try {
      LoadDiagramStream(in, CurrentDgmVersion, parser);
      FAIL() << count << " timing plans were read";
    } catch (const StreamError& e) {
      EXPECT_TRUE(e.message().contains(QStringLiteral("claims %1 timing plans").arg(count))) << qPrintable(e.message());
    }
    EXPECT_EQ(CountArterialFrames(), 0);
    EXPECT_EQ(NetworkTimingPlans().size(), 1u);
  }
}

TEST_F(DocumentFiles, DamagedFileIsNotOpenedAndTheMessageNamesFileAndPlace) {
  QTemporaryDir dir;
  BuildRichDocument(1, 3, 1, false);
  QByteArray bytes = Save();
  // Losing five bytes leaves the end of the stream incomplete. The error has to name the section,
  // 6/11, and its byte position as well as the file.
  bytes.chop(5);
  const QString name = dir.filePath(QStringLiteral("Cut.Dgm"));
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  f.close();
  ResetWholeDocument();
  TDiagramLoadingParser parser;
  try {
    LoadDiagramFile(name, 14, parser);
    FAIL() << "a cut file was opened";
  } catch (const DgmFormatError& e) {
    EXPECT_TRUE(e.message().contains(name));
    EXPECT_TRUE(e.message().contains(QStringLiteral("section 6/11 at byte")));
  }
  EXPECT_EQ(CountArterialFrames(), 0);
}

// ---------------------------------------------------------------- paste

class IntersectionPaste : public DocumentFiles {
protected:
  // A stream of an intersection whose own forward code is `code`, copied
  // from a Northbound arterial of three.
  QByteArray StreamWithCode(uint8_t code) {
    // This arterial stays in the open document after the stream is made, so a target created next
    // is not the first frame.
    TDiagramForm* w = CreateArterialFrame(false, false);
    w->ArterialParms().Orientation = 4;
    for (int i = 1; i <= 3; ++i) InsertIntersection(w, i, false);
    IntersectionLink* n = IntersectionAt(w, 2);
    n->Parameters().Record.Orientation = code;
    // Each approach gets its own minimum split, 1 to 4, and each direction its own band width, 11
    // or 22, so a test can tell from a value where it came from.
    for (int a = 0; a < 4; ++a) n->Parameters().Record.Approaches[a].Movements[0].MinimumSplit = float(a + 1);
    for (auto& t : n->Parameters().Timings) {
      t.Directions[0].Bands[0].Width = 11.0f;
      t.Directions[1].Bands[0].Width = 22.0f;
    }
    return StoreIntersectionStream(w, n);
  }
  TDiagramForm* Target(uint8_t orientation) {
    TDiagramForm* w = CreateArterialFrame(false, false);
    w->ArterialParms().Orientation = orientation;
    for (int i = 1; i <= 3; ++i) InsertIntersection(w, i, false);
    return w;
  }
};

TEST_F(IntersectionPaste, TurnsToTheArterialsDirection) {
  // Rows give the intersection's code, the target arterial's orientation and the quarter turns
  // expected. On an arterial of 4, code 7 takes one turn, 5 two and 6 three, while 0 and 2 take
  // none; code 7 on an arterial of 1 takes none either.
  struct Case {
    uint8_t code, arterial;
    int turns;
  } cases[] = {{7, 4, 1}, {5, 4, 2}, {0, 4, 0}, {6, 4, 3}, {2, 4, 0}, {7, 1, 0}};
  for (const Case& c : cases) {
    ResetWholeDocument();
    const QByteArray stream = StreamWithCode(c.code);
    TDiagramForm* w = Target(c.arterial);
    IntersectionLink* node = PasteIntersectionStream(stream, w, IntersectionAt(w, 1), true);
    ASSERT_TRUE(node);
    const IntersectionRecord& r = node->Parameters().Record;
    EXPECT_EQ(r.Orientation, 0);
    // Approach 0 holds the approach that was q quarter turns away.
    int from = 0;
    // Follows the feed table once per turn; the approach reached, plus one, is the marker expected
    // in approach 0.
    for (int q = 0; q < c.turns; ++q) from = TurnFeedApproach[from];
    EXPECT_EQ(r.Approaches[0].Movements[0].MinimumSplit, float(from + 1)) << int(c.code) << " " << c.turns;
    // Between compass codes every approach lands where the one travelling
    // the same way lies.
    const int source = c.code ? c.code : 4;
    // Both orientations index the table after 4 is subtracted, so other codes must not get that
    // far. Code 0 counts as 4, the orientation of the arterial it was copied from.
    if (IsCompassOrientation(source) && IsCompassOrientation(c.arterial))
      for (int h = 0; h < ApproachCount; ++h)
        EXPECT_EQ(r.Approaches[ApproachMapping[h][c.arterial - 4][source - 4]].Movements[0].MinimumSplit, float(h + 1))
            << int(c.code) << " approach " << h;
    const auto& timings = node->Parameters().Timings;
    const auto& t = timings[0];
    // Half a turn swaps the travel directions, so the markers 11 and 22 change places.
    if (c.turns == 2) {
      EXPECT_EQ(t.Directions[0].Bands[0].Width, 22.0f);
      EXPECT_EQ(t.Directions[1].Bands[0].Width, 11.0f);
    }
    // An odd number of turns puts the cross street on the arterial: both
    // directions' bands are worked out again, in every plan.
    if (c.turns % 2 == 1)
      for (size_t p = 0; p < timings.size(); ++p)
        for (int d = 0; d < 2; ++d) {
          // Recomputing a copy of the pasted record, offsets first and widths second, must change
          // nothing, which shows that the paste already did this work. The width check at the end
          // rules out that the stream's markers were merely carried over.
          IntersectionTimingRecord expected = timings[p];
          RecomputeBandOffsets(w->ArterialParms(), r, expected, d, PlanCycleLength(int(p)));
          RecomputeBandWidths(w->ArterialParms(), r, expected, d, PlanCycleLength(int(p)));
          EXPECT_EQ(std::memcmp(&expected.Directions[d], &timings[p].Directions[d], sizeof(DirectionBandBlock)), 0)
              << "plan " << p << " direction " << d;
          EXPECT_NE(timings[p].Directions[d].Bands[0].Width, d == 0 ? 11.0f : 22.0f);
        }
    // The first link slot refers to the intersection itself: its arterial's number and position 2,
    // since it was inserted after intersection 1.
    EXPECT_EQ(r.LinkSlots[0], (LinkSlot{uint16_t(IndexOfArterialFrame(w)), 2}));
    EXPECT_EQ(r.LayoutX, UnsetCoordinate);
    EXPECT_EQ(CountIntersections(w), 4);
  }
}

TEST_F(IntersectionPaste, BeforeTheFirstPlacesTheOldFirstAt500Feet) {
  const QByteArray stream = StreamWithCode(0);
  TDiagramForm* w = Target(4);
  IntersectionLink* oldFirst = w->FFirstIntersection;
  oldFirst->Parameters().Record.Distance = 1234.0f;
  IntersectionLink* node = PasteIntersectionStream(stream, w, nullptr, false);
  ASSERT_EQ(node, w->FFirstIntersection);
  EXPECT_EQ(oldFirst->Parameters().Record.Distance, 500.0f);
  // The first intersection of a whole pasted diagram has Continue turned into Start; a single
  // intersection pasted at the front is expected to show Continue.
  EXPECT_EQ(node->Parameters().Timings[0].Directions[0].Bands[0].Action, BAContinue);
}

TEST_F(IntersectionPaste, WithoutWindowWarnsAndDamagedStreamChangesNothing) {
  ScriptedPrompts prompts;
  // The stream is empty too, yet the outcome is a warning and null, not an exception: the missing
  // window is dealt with first.
  EXPECT_EQ(PasteIntersectionStream(QByteArray(), nullptr, nullptr, false), nullptr);
  ASSERT_EQ(prompts.texts().size(), 1);
  EXPECT_EQ(prompts.texts()[0], QStringLiteral("Cannot paste intersection.\r\nNo artery/diagram selected."));
  QByteArray stream = StreamWithCode(0);
  TDiagramForm* w = Target(4);
  stream.chop(3);
  EXPECT_THROW(PasteIntersectionStream(stream, w, nullptr, false), DgmFormatError);
  EXPECT_EQ(CountIntersections(w), 3);
}

TEST_F(DocumentFiles, JoinLinkRingsMergesRingsAndEverythingSharesPosition) {
  BuildRichDocument(2, 3, 1, false);
  TDiagramForm* a = ArterialFrameAt(1);
  TDiagramForm* b = ArterialFrameAt(2);
  IntersectionLink* x = IntersectionAt(a, 1);
  IntersectionLink* y = IntersectionAt(b, 3);
  GPSPositionMeasurement shared = x->Parameters().Measurements.at(0);
  GPSPositionMeasurement other = shared;
  other.Latitude += 0.01;
  // The first measurement is held by both sides, the second by y alone. After the join x has
  // exactly two, so the common one was merged; plain concatenation would give at least three.
  y->Parameters().Measurements = {shared, other};
  JoinLinkRings(x, y, a, LKEverything, b);
  EXPECT_TRUE(InSameLinkRing(x, y, LKEverything));
  EXPECT_EQ(x->Parameters().Record.LayoutX, y->Parameters().Record.LayoutX);
  EXPECT_EQ(x->Parameters().Measurements.size(), 2u);
  JoinLinkRings(x, IntersectionAt(b, 2), a, LKAllTimings, b);
  EXPECT_TRUE(InSameLinkRing(x, IntersectionAt(b, 2), LKAllTimings));
}

}  // namespace
}  // namespace wl::test
