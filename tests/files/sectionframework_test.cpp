// The section reader and writer on a sink of their own: the layout of the
// stream, the record and run rules, the timing-plan merge and hostile input.
#include "fakesink.h"
#include "model/preferences.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>

namespace wl::test {
namespace {

// The defaulted comparison lets whole lists of heads be compared in one expectation.
struct Head {
  int kind, sub;
  bool operator==(const Head&) const = default;
};

// Steps from head to head by the declared body size, so the stream must be well formed. Pass false
// for a stream that begins directly with a section.
std::vector<Head> HeadsOf(const QByteArray& stream, bool withHeader = true) {
  std::vector<Head> heads;
  ByteReader r(stream);
  if (withHeader) r.skip(DgmFileHeaderSize);
  while (!r.atEnd()) {
    const DgmSectionHeader h = r.read<DgmSectionHeader>();
    heads.push_back({h.Kind, h.Subkind});
    r.skip(SectionBodySize(h));
  }
  return heads;
}

// One plan, one diagram, no annotations, no trip logs, `intersections` intersections.
void FillMinimal(FakeSink& s, int intersections = 1) {
  // Starting the diagram comes first because it becomes the current one, which the settings and
  // the intersections below go to.
  s.StartDiagram();
  s.current->settings.Parms.Orientation = 4;
  for (int i = 0; i < intersections; ++i) s.StartIntersection();
}

QByteArray Write(FakeSink& s) {
  QByteArray bytes;
  ByteWriter w(bytes);
  s.WriteDocument(true, w);
  return bytes;
}

// A failed ASSERT leaves only this helper, not the test that called it, so the caller's later
// expectations still run. A DgmFormatError passes through to the caller.
void Read(FakeSink& s, const QByteArray& bytes) {
  ByteReader r(bytes);
  ASSERT_TRUE(s.ReadDocument(r, CurrentDgmVersion));
}

TEST(SectionStream, MinimalDocumentHasThePartsSectionOrderAndLength) {
  FakeSink s;
  FillMinimal(s);
  const QByteArray bytes = Write(s);
  // The length is given explicitly and covers both leading control bytes. The second hex escape
  // ends before Q, which is no hex digit.
  EXPECT_EQ(bytes.left(12), QByteArray("\x01\x0aQLARDgm014", 12));
  std::vector<Head> expected = {{1, 0}, {1, 1}, {4, 0}, {4, 1},  {4, 2},  {4, 3},  {4, 7},  {4, 8}, {4, 10},
                                {4, 11}, {4, 11}, {4, 12}, {4, 13}, {4, 14}, {6, 0}, {6, 1}, {6, 2}, {6, 3}};
  // The approaches are written in two passes: 5, 7 and 9 for each of the four, and only then 6, 8
  // and 10 for each. A writer that finished one approach before the next would fail here.
  for (int a = 0; a < 4; ++a) expected.insert(expected.end(), {{6, 5}, {6, 7}, {6, 9}});
  for (int a = 0; a < 4; ++a) expected.insert(expected.end(), {{6, 6}, {6, 8}, {6, 10}});
  expected.insert(expected.end(), {{6, 11}, {6, 11}});
  EXPECT_EQ(HeadsOf(bytes), expected);
  // The total covers the file header, 44 heads of 8 bytes (352) and the bodies. It catches a
  // changed record size or count, which the list of heads cannot show.
  EXPECT_EQ(bytes.size(), 3293);
}

TEST(SectionStream, WriteReadWriteIsByteIdenticalWithTextsAnnotationsAndTwoPlans) {
  FakeSink s;
  s.plans.push_back(s.plans[0]);
  s.plans[1].Name.assign(QStringLiteral("PM Peak"));
  s.plans[1].CycleLength = 100.0f;
  FillMinimal(s, 3);
  s.current->name = "Main Street from the river to the station, a name longer than sixty-three characters";
  s.current->notes = "Notes";
  s.current->titles[1] = "Southbound runs";
  // The flag of the first title is the low byte and that of the second the high byte, so this
  // value belongs to titles[1].
  s.current->titleFlags = 0x0100;
  s.current->placement = {10, 20, 640, 480, 2, 0};
  for (auto& x : s.current->intersections) {
    // Timings, like the layouts below, need one entry per plan, and the resize has to come before
    // entry 1 is used.
    x->Timings.resize(2);
    x->Record.Distance = 720.5f;
    x->Timings[1].Offset = 42.0f;
    x->Timings[1].Approaches[2].PostedSpeed = 35.0f;
    x->Timings[0].Approaches[1].PostedSpeed = 30.0f;
    // The reader replaces a missing posted speed with one derived from the design speed. Left at
    // zero, these fields would come back changed and the second write would differ from the first.
    for (auto& t : x->Timings)
      for (auto& a : t.Approaches)
        if (a.PostedSpeed < 0.1f) a.PostedSpeed = 25.0f;
  }
  s.current->intersections[1]->Measurements.push_back({ShortString<31>::fromQString("fix"), 0.5, -1.7, 200.0});
  s.current->layouts.resize(2);
  // A kept network annotation and a kept diagram annotation.
  StreamBuilder ann(false);
  // The run has no file header, because the annotation stores read sections directly. Its last
  // section declares 5 bytes, the length of the text given.
  ann.section(1, 4, 1, 24).section(1, 5, 1, 4, QByteArray("\1\0\0\0", 4)).section(1, 6, 1, 5, "{\\rtf");
  {
    ByteReader r(ann.bytes);
    s.networkAnnotations.ReadAppend(r, 14);
    // The first reader has used up the run, so the second store needs a reader of its own. The
    // same bytes go into both: the store that is called decides where the annotation belongs, not
    // the kind in the heads.
    ByteReader r2(ann.bytes);
    s.current->annotations.ReadAppend(r2, 14);
  }
  const QByteArray first = Write(s);

  FakeSink t;
  Read(t, first);
  ASSERT_EQ(t.diagrams.size(), 1u);
  EXPECT_EQ(t.current->name, s.current->name);
  EXPECT_EQ(t.current->intersections.size(), 3u);
  EXPECT_EQ(t.networkAnnotations.Count(), 1);
  EXPECT_EQ(t.current->annotations.Count(), 1);
  // Comparing the bytes also covers the fields that no expectation above names.
  EXPECT_EQ(Write(t), first);
}

TEST(SectionStream, HeaderOnlyReadsNothingAndWarnsNot) {
  ScriptedPrompts prompts;
  FakeSink s;
  Read(s, DgmFileHeader());
  EXPECT_TRUE(s.diagrams.empty());
  EXPECT_TRUE(prompts.requests().isEmpty());
}

TEST(SectionStream, UnknownKindsAndRepeatedSettingsAreSkippedWhole) {
  ArterialParmRecord first{}, second{};
  first.Orientation = 5;
  second.Orientation = 6;
  // The stream opens with a kind the reader passes over, 20 bytes long. Both 4/7 sections then
  // fall to the first diagram, where the earlier one wins and leaves orientation 5.
  const QByteArray stream = StreamBuilder()
                                .section(3, 0, 2, 10)
                                .record(4, 0, DiagramPlacementRecord{})
                                .record(4, 7, first)
                                .record(4, 7, second)
                                .section(7, 9, 1, 3)
                                .section(4, 8, 1, 3, QByteArray("\2\1\2", 3))
                                .bytes;
  FakeSink s;
  Read(s, stream);
  // The unknown kind 7 ends the first diagram's run; the 4/8 after it starts
  // a second diagram.
  ASSERT_EQ(s.diagrams.size(), 2u);
  EXPECT_EQ(s.diagrams[0]->settings.Parms.Orientation, 5);
  EXPECT_EQ(s.diagrams[1]->settings.Directions[0].ShowFlow, 2);
}

// A section no reader takes records from is skipped by its count x size even
// when that is 0 bytes for the largest count.
TEST(SectionStream, ZeroSizeSectionsOfUnknownKindsAndSubkindsAreSkipped) {
  ArterialParmRecord parms{};
  parms.Orientation = 5;
  const QByteArray stream = StreamBuilder()
                                .section(3, 0, 0xFFFF, 0)
                                .section(1, 2, 0xFFFF, 0)
                                .record(4, 0, DiagramPlacementRecord{})
                                .record(4, 7, parms)
                                .section(4, 9, 0xFFFF, 0)
                                .section(7, 3, 0xFFFF, 0)
                                .bytes;
  {
    // Checking the stream by itself first tells a rejected stream from one that is accepted but
    // read wrongly.
    ByteReader r(stream);
    EXPECT_NO_THROW(CheckSectionStream(r, true));
  }
  FakeSink s;
  Read(s, stream);
  ASSERT_EQ(s.diagrams.size(), 1u);
  EXPECT_EQ(s.diagrams[0]->settings.Parms.Orientation, 5);
}

TEST(SectionStream, DiagramAnnotationAfterSettingsBelongsToThatDiagram) {
  const QByteArray stream = StreamBuilder()
                                .record(4, 0, DiagramPlacementRecord{})
                                .record(4, 7, ArterialParmRecord{})
                                .section(4, 4, 1, 24)
                                .section(4, 6, 1, 3, "rtf")
                                .section(4, 4, 1, 24)
                                .section(4, 10, 0, 41)
                                .bytes;
  FakeSink s;
  Read(s, stream);
  ASSERT_EQ(s.diagrams.size(), 1u);
  // Each 4/4 section opens a new annotation, and the 4/6 section joins the one opened last. The
  // second has no text and so counts as empty, but it is still kept.
  EXPECT_EQ(s.current->annotations.Count(), 2);
  EXPECT_FALSE(s.current->annotations.IsEmpty(0));
  EXPECT_TRUE(s.current->annotations.IsEmpty(1));
}

TEST(SectionStream, TimingPlanRecordsLongerAndShorterThanKnown) {
  NetworkTimingPlanRecord a;
  ResetTimingPlanRecord(a);
  a.Name.assign(QStringLiteral("Long"));
  a.CycleLength = 120.0f;
  QByteArray longRecords(reinterpret_cast<const char*>(&a), sizeof a);
  // Each record grows from 167 to 200 bytes by 33 filler bytes. The reader has to step by the
  // declared 200: a step of 167 would start the second record inside the filler, and its name
  // would not come out as "Second".
  longRecords.append(QByteArray(200 - 167, '\x7f'));
  NetworkTimingPlanRecord b = a;
  b.Name.assign(QStringLiteral("Second"));
  b.SynchronizedDirection = 7;
  longRecords.append(QByteArray(reinterpret_cast<const char*>(&b), sizeof b));
  longRecords.append(QByteArray(200 - 167, '\x7f'));
  {
    FakeSink s;
    Read(s, StreamBuilder().section(1, 1, 2, 200, longRecords).bytes);
    ASSERT_EQ(s.plans.size(), 2u);
    EXPECT_EQ(s.plans[1].Name.toQString(), QStringLiteral("Second"));
    EXPECT_EQ(s.plans[1].SynchronizedDirection, 7);
    EXPECT_EQ(s.FilePlanCount, 2);
  }
  {
    NetworkTimingPlanRecord c = a;
    std::memset(reinterpret_cast<char*>(&c) + 100, 0x55, sizeof c - 100);
    FakeSink s;
    Read(s, StreamBuilder().section(1, 1, 1, 100, QByteArray(reinterpret_cast<const char*>(&c), 100)).bytes);
    // The stream held only the first 100 bytes of the record. The other 67 must match a freshly
    // reset record, while the name, which lies within the first 100, comes from the stream.
    NetworkTimingPlanRecord reset;
    ResetTimingPlanRecord(reset);
    EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(&s.plans[0]) + 100, reinterpret_cast<char*>(&reset) + 100,
                          sizeof reset - 100),
              0);
    EXPECT_EQ(s.plans[0].Name.toQString(), QStringLiteral("Long"));
  }
}

TEST(SectionStream, PlanSectionWithCountZeroLeavesOnePlanAndCurrentPlanIsClamped) {
  NetworkParmRecord net;
  ResetNetworkParameters(net);
  net.CurrentTimingPlan = 7;
  FakeSink s;
  // Starting with three plans shows that the section replaces the document's list. One plan
  // remains although the section has none, and index 7 then falls back to 0, the only valid index.
  s.plans.resize(3);
  Read(s, StreamBuilder().record(1, 0, net).section(1, 1, 0, 167).bytes);
  EXPECT_EQ(s.plans.size(), 1u);
  EXPECT_EQ(s.network.CurrentTimingPlan, 0);
  EXPECT_EQ(s.networkLoadedCalls, 1);
}

TEST(SectionStream, IntersectionBeforeAnyDiagramIsSkipped) {
  // The record is well formed, so it is passed over only because no diagram is there to own it. No
  // diagram is created for it either.
  IntersectionRecord rec{};
  rec.IDNumber = 99;
  FakeSink s;
  Read(s, StreamBuilder().section(6, 0, 1, 168, QByteArray(reinterpret_cast<const char*>(&rec), 168)).bytes);
  EXPECT_TRUE(s.diagrams.empty());
}

// Plans made here differ in nothing but the cycle length, so a question about a plan can only come
// from that.
NetworkTimingPlanRecord PlanWithCycle(float cycle) {
  NetworkTimingPlanRecord p;
  ResetTimingPlanRecord(p);
  p.CycleLength = cycle;
  return p;
}

QByteArray PlansSection(std::initializer_list<float> cycles) {
  QByteArray body;
  for (float c : cycles) {
    const NetworkTimingPlanRecord p = PlanWithCycle(c);
    // The section below declares 167 bytes per record, so the record's size must stay equal to
    // that or the body would not match its head.
    body.append(reinterpret_cast<const char*>(&p), sizeof p);
  }
  return StreamBuilder().section(1, 1, uint16_t(cycles.size()), 167, body).bytes;
}

TEST(SectionStream, InsertAsksTheCycleQuestionOnlyForPlansThatDiffer) {
  // A sink built with false already holds a document that the stream is inserted into. Plan 0 has
  // 80 against the stream's 90, so its ratio is 90 / 80 = 1.125; plan 1 has 100 on both sides, so
  // its ratio is 1 and no question is asked.
  FakeSink s(false);
  s.plans = {PlanWithCycle(80), PlanWithCycle(100)};
  Read(s, PlansSection({90, 100}));
  ASSERT_EQ(s.cycleQuestions.size(), 1u);
  EXPECT_FLOAT_EQ(s.cycleQuestions[0].second, 90.0f);
  EXPECT_FLOAT_EQ(s.CycleRatios[0], 1.125f);
  EXPECT_FLOAT_EQ(s.CycleRatios[1], 1.0f);
  EXPECT_TRUE(s.KeepExistingCycle[0]);
  EXPECT_FLOAT_EQ(s.plans[0].CycleLength, 80.0f);
}

TEST(SectionStream, InsertOfThreePlansIntoTwoAppendsOneAndAsksForIt) {
  FakeSink s(false);
  s.plans = {PlanWithCycle(80), PlanWithCycle(80)};
  // The first two plans agree at 80, so the single question is about the third, which has no
  // counterpart in the document. With this answer it is appended with the stream's own 60.
  s.keepExisting = false;
  Read(s, PlansSection({80, 80, 60}));
  ASSERT_EQ(s.plans.size(), 3u);
  ASSERT_EQ(s.cycleQuestions.size(), 1u);
  EXPECT_FLOAT_EQ(s.plans[2].CycleLength, 60.0f);
}

// A stream of one diagram with one intersection whose sections a test edits.
QByteArray OneIntersectionDocument(int plans, const std::function<void(TIntersectionParameters&)>& edit) {
  FakeSink s;
  s.plans.resize(size_t(plans), s.plans[0]);
  FillMinimal(s);
  s.current->layouts.resize(size_t(plans));
  TIntersectionParameters& x = *s.current->intersections[0];
  x.Timings.resize(size_t(plans));
  for (int p = 0; p < plans; ++p)
    for (int a = 0; a < 4; ++a) {
      x.Timings[size_t(p)].Approaches[a].DesignSpeed = 30.0f + float(p);
      x.Timings[size_t(p)].Approaches[a].PostedSpeed = 35.0f;
      // Each plan and approach gets its own split: approach 2 has 12 in plan 0 and 22 in plan 1. A
      // copy from the wrong plan or approach is then visible.
      x.Timings[size_t(p)].Approaches[a].Splits[0].Split = 10.0f * float(p + 1) + float(a);
    }
  // The edit runs after the defaults and just before writing, so a test can override any of them,
  // for example clear a posted speed.
  edit(x);
  return Write(s);
}

TEST(SectionStream, AdjustedCycleBeyondTripleIsResetAndWarnedOnce) {
  ScriptedPrompts prompts;
  FakeSink s;
  Read(s, OneIntersectionDocument(1, [](TIntersectionParameters& x) { x.Timings[0].AdjustedCycle = 9; }));
  // An unknown value does not stop the load: Read still succeeds, the field becomes 0 and the user
  // is told.
  EXPECT_EQ(s.current->intersections[0]->Timings[0].AdjustedCycle, 0);
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].helpContext, 26);
  EXPECT_TRUE(prompts.requests()[0].text.startsWith(
      QStringLiteral("One or more of the intersections use an adjusted cycle length not recognized")));
}

TEST(SectionStream, MissingPostedSpeedFollowsTheDesignSpeedInTheUsersUnit) {
  // The missing speed becomes a multiple of five in the user's unit. With unit 2, 33.5 becomes 35.
  // With unit 4, 33.5 x 1.609344 is about 53.9, which becomes 55 and is stored converted back,
  // about 34.18.
  struct Case {
    uint8_t unit;
    float expected;
  } cases[] = {{2, 35.0f}, {4, float(55.0 / 1.609344)}};
  for (const Case& c : cases) {
    // The unit is a global preference, so it is put back before the expectation for the sake of
    // later tests.
    const uint8_t saved = UnitPrefs.SpeedUnit;
    UnitPrefs.SpeedUnit = c.unit;
    FakeSink s;
    Read(s, OneIntersectionDocument(1, [](TIntersectionParameters& x) {
           x.Timings[0].Approaches[0].DesignSpeed = 33.5f;
           x.Timings[0].Approaches[0].PostedSpeed = 0.0f;
         }));
    UnitPrefs.SpeedUnit = saved;
    EXPECT_NEAR(s.current->intersections[0]->Timings[0].Approaches[0].PostedSpeed, c.expected, 1e-4) << int(c.unit);
  }
}

TEST(SectionStream, LaneGroupGradeThatIsNotANumberReadsAsZero) {
  FakeSink s;
  Read(s, OneIntersectionDocument(1, [](TIntersectionParameters& x) {
         x.Record.Approaches[2].LaneGroups[1].Grade = std::nanf("");
         // This value is an ordinary finite number, but it is far out of range and is read as zero
         // too. The grade of 4 shows that plausible values pass unchanged.
         x.Record.Approaches[3].LaneGroups[0].Grade = -3.0e10f;
         x.Record.Approaches[3].LaneGroups[2].Grade = 4.0f;
       }));
  const IntersectionRecord& r = s.current->intersections[0]->Record;
  EXPECT_EQ(r.Approaches[2].LaneGroups[1].Grade, 0.0f);
  EXPECT_EQ(r.Approaches[3].LaneGroups[0].Grade, 0.0f);
  EXPECT_EQ(r.Approaches[3].LaneGroups[2].Grade, 4.0f);
}

TEST(SectionStream, OrientationOfTheArterialReadsBackAsZero) {
  FakeSink s;
  Read(s, OneIntersectionDocument(1, [](TIntersectionParameters&) {}));
  // FillMinimal gives the arterial orientation 4. An intersection without a differing code reads
  // back as 0, while 6 in the second stream differs from 4 and is kept.
  EXPECT_EQ(s.current->intersections[0]->Record.Orientation, 0);
  FakeSink t;
  Read(t, OneIntersectionDocument(1, [](TIntersectionParameters& x) { x.Record.Orientation = 6; }));
  EXPECT_EQ(t.current->intersections[0]->Record.Orientation, 6);
}

TEST(SectionStream, ExtraPlansOfTheDocumentCopyPlanZero) {
  // Two plans in the stream, three in the document: the third plan of the
  // intersection and of the diagram take plan 0's data.
  const QByteArray stream = OneIntersectionDocument(2, [](TIntersectionParameters& x) {
    x.Timings[0].Directions[1].Bands[0].Width = 17.0f;
    x.Timings[0].Approaches[3].Volumes[2].Volume = 321;
  });
  FakeSink s(false);
  s.plans.resize(3, s.plans[0]);
  s.SetLoadMode(LMInsert);
  Read(s, stream);
  ASSERT_EQ(s.diagrams.size(), 1u);
  const TIntersectionParameters& x = *s.current->intersections[0];
  ASSERT_EQ(x.Timings.size(), 3u);
  for (int a = 0; a < 4; ++a) {
    EXPECT_EQ(std::memcmp(&x.Timings[2].Approaches[a], &x.Timings[0].Approaches[a], sizeof(ApproachTimingRecord)), 0)
        << a;
    // Plan 1 is in the stream and must keep its own data, with splits starting at 20 where plan 0
    // starts at 10. Only the plan the stream lacks is filled from plan 0.
    EXPECT_NE(x.Timings[1].Approaches[a].Splits[0].Split, x.Timings[0].Approaches[a].Splits[0].Split);
  }
  EXPECT_EQ(std::memcmp(&x.Timings[2].Directions, &x.Timings[0].Directions, sizeof x.Timings[0].Directions), 0);
  EXPECT_EQ(std::memcmp(&x.Timings[2], &x.Timings[0], 7), 0);
}

TEST(SectionStream, TitleFlagsReadOnlyTheirFirstTwoRecords) {
  const QByteArray stream =
      StreamBuilder().record(4, 0, DiagramPlacementRecord{}).section(4, 12, 4, 1, QByteArray("\1\0\1\1", 4)).bytes;
  FakeSink s;
  Read(s, stream);
  // The first record gives the low byte and the second the high byte. The third and fourth are
  // both 1, yet leave no trace.
  EXPECT_EQ(s.current->titleFlags, 0x0001);
}

// ---------------------------------------------------------------- hostile

// Offsets of every count and size field of a stream's heads.
std::vector<std::pair<qint64, int>> FieldsOf(const QByteArray& stream) {
  std::vector<std::pair<qint64, int>> fields;
  ByteReader r(stream);
  r.skip(DgmFileHeaderSize);
  while (!r.atEnd()) {
    const qint64 at = r.pos();
    const DgmSectionHeader h = r.read<DgmSectionHeader>();
    // In each 8-byte head the count is 2 bytes wide at offset 2 and the size 4 bytes wide at
    // offset 4.
    fields.push_back({at + 2, 2});
    fields.push_back({at + 4, 4});
    r.skip(SectionBodySize(h));
  }
  return fields;
}

// Describes a freshly built sink, which already has one plan. A rejected stream must leave it like
// this, so the stream has to be checked before the first record is stored.
bool SinkUntouched(const FakeSink& s) {
  return s.diagrams.empty() && s.networkLoadedCalls == 0 && s.plans.size() == 1 && s.tripLogs.Count() == 0 &&
         s.networkAnnotations.Count() == 0;
}

TEST(SectionStreamHostile, EveryCountAndSizeFieldSetToZeroHugeOrNegative) {
  const QByteArray valid = OneIntersectionDocument(2, [](TIntersectionParameters& x) {
    x.Measurements.push_back({ShortString<31>::fromQString("m"), 0.1, 0.2, 3.0});
  });
  const uint32_t values[] = {0u, 1u, 0xFFFFu, 0xFFFFFFFFu, 0x8000u, 0x80000000u, 0x7FFFFFFFu};
  int rejected = 0;
  for (const auto& [at, width] : FieldsOf(valid)) {
    for (uint32_t v : values) {
      QByteArray bad = valid;
      // On a little-endian machine a count field takes the low two bytes of the value: 0x80000000
      // writes 0 there and 0x7FFFFFFF writes 0xFFFF.
      std::memcpy(bad.data() + at, &v, size_t(width));
      ScriptedPrompts prompts;
      FakeSink s;
      ByteReader r(bad);
      // Some changed fields still give a readable stream, for example when the new value equals
      // the old one, so not throwing is accepted. Any other kind of exception fails the test.
      try {
        s.ReadDocument(r, CurrentDgmVersion);
      } catch (const DgmFormatError& e) {
        ++rejected;
        EXPECT_TRUE(SinkUntouched(s)) << at << " " << v;
        EXPECT_FALSE(e.message().isEmpty());
      }
    }
  }
  EXPECT_GT(rejected, 0);
}

TEST(SectionStreamHostile, TruncatedStreamsAreRejectedUnlessCutAtASectionBoundary) {
  const QByteArray valid = OneIntersectionDocument(1, [](TIntersectionParameters&) {});
  std::set<qint64> boundaries = {DgmFileHeaderSize};
  // Subtracting 2 from the position of a count field gives the start of its head, which is also
  // where the section before it ends.
  for (const auto& [at, width] : FieldsOf(valid))
    if (width == 2) boundaries.insert(at - 2);
  for (qint64 n = 0; n < valid.size(); ++n) {
    FakeSink s;
    ByteReader r(valid.constData(), n);
    bool threw = false;
    try {
      s.ReadDocument(r, CurrentDgmVersion);
    } catch (const DgmFormatError&) {
      threw = true;
      EXPECT_TRUE(SinkUntouched(s)) << n;
    }
    // A cut between two sections leaves a shorter but complete stream, which is accepted. Every
    // other length fails, including 0 and those that end inside the file header.
    EXPECT_EQ(threw, boundaries.count(n) == 0) << n;
  }
}

TEST(SectionStreamHostile, IntersectionStreamAloneIsCheckedWithoutHeader) {
  // The head promises 65535 x 56 = 3,669,960 bytes, but only one record of 56 follows it.
  const QByteArray stream = StreamBuilder(false).section(6, 2, 0xFFFF, 56).bytes.left(8 + 56);
  ByteReader r(stream);
  EXPECT_THROW(CheckSectionStream(r, false), DgmFormatError);
  // A body of 1000 x 0 bytes fits into any stream, so the length alone would not reject it.
  // Records are read from 6/2, and there a size of 0 is refused, unlike in the sections that are
  // merely skipped.
  const QByteArray zeroSize = StreamBuilder(false).section(6, 2, 1000, 0).bytes;
  ByteReader z(zeroSize);
  EXPECT_THROW(CheckSectionStream(z, false), DgmFormatError);
}

}  // namespace
}  // namespace wl::test
