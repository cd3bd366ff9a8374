// Defaults of the stored records, the new intersection and the reset routines.
#include "model/diagramform.h"
#include "model/hooks.h"
#include "model/intersection.h"
#include "model/network.h"
#include "model/offsets.h"
#include "model/preferences.h"
#include "model/document.h"
#include "model/documentfixture.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string_view>

namespace wl {
namespace {

// Field offsets that the file format fixes.
static_assert(offsetof(NetworkParmRecord, MapImageNWX) == 544);
static_assert(offsetof(NetworkParmRecord, MapImageGeoReferenced) == 572);
static_assert(offsetof(NetworkParmRecord, NetworkViewBackgroundColor) == 580);
static_assert(offsetof(NetworkTimingPlanRecord, CycleLength) == 128);
static_assert(offsetof(NetworkTimingPlanRecord, SignalCycleStartTime) == 148);
static_assert(offsetof(NetworkTimingPlanRecord, SynchronizedDirection) == 166);
static_assert(offsetof(IntersectionRecord, Distance) == 136);
static_assert(offsetof(IntersectionRecord, SectionBoundary) == 148);
static_assert(offsetof(IntersectionRecord, LinkSlots) == 168);
static_assert(offsetof(IntersectionRecord, Approaches) == 180);
static_assert(offsetof(ApproachRecord, Movements) == 10);
static_assert(offsetof(ApproachRecord, LaneGroups) == 138);
static_assert(offsetof(PhaseMovementRecord, PhaseNumber) == 24);
// The elements of Approaches hold floats, so the odd offset 7 is possible only with byte packing.
// Under default alignment this check and others here would fail to compile.
static_assert(offsetof(IntersectionTimingRecord, Approaches) == 7);
static_assert(offsetof(IntersectionTimingRecord, Directions) == 511);
static_assert(offsetof(ApproachTimingRecord, Splits) == 12);
static_assert(offsetof(ApproachTimingRecord, Volumes) == 36);
static_assert(offsetof(MovementVolumeRecord, LaneUtilizationComputed) == 28);
static_assert(offsetof(GPSPositionMeasurement, Latitude) == 32);
static_assert(offsetof(ArterialParmRecord, Orientation) == 128);
static_assert(offsetof(ArterialParmRecord, VehicleLength) == 132);
static_assert(offsetof(ArterialParmRecord, StableIntersection) == 144);

// Copies the value out with memcpy because a field in a packed record may sit at an address its
// type is not aligned for. Nothing checks the range: offset plus sizeof(T) must stay inside the
// record.
template <typename T>
T readAt(const void* record, size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const char*>(record) + offset, sizeof v);
  return v;
}

TEST(NetworkRecords, ResetsGiveTheDocumentedBytes) {
  NetworkParmRecord n;
  // The non-zero fill makes a byte that the reset forgets show up as 0xAB, where fresh memory
  // might happen to be zero.
  std::memset(static_cast<void*>(&n), 0xAB, sizeof n);
  ResetNetworkParameters(n);
  EXPECT_EQ(readAt<uint8_t>(&n, 573), 1);                 // map hidden
  EXPECT_EQ(readAt<int32_t>(&n, 580), 0x60D8D8);          // background colour
  // Sweeps the whole record except byte 573 and bytes 580 to 583, the four bytes of the colour
  // checked above. A new field with a non-zero default has to be excepted here as well.
  for (size_t i = 0; i < sizeof n; ++i)
    if (i != 573 && (i < 580 || i > 583)) {
      ASSERT_EQ(readAt<uint8_t>(&n, i), 0) << "byte " << i;
    }

  NetworkTimingPlanRecord p;
  std::memset(static_cast<void*>(&p), 0xCD, sizeof p);
  ResetTimingPlanRecord(p);
  EXPECT_EQ(p.Name.toQString(), QStringLiteral("Timing Plan 1"));
  // The name starts with a length byte: 13 for the 13 characters of "Timing Plan 1", which then
  // fill bytes 1 to 13. Byte 14 is therefore the first one after the text.
  EXPECT_EQ(readAt<uint8_t>(&p, 0), 13);
  EXPECT_EQ(readAt<uint8_t>(&p, 14), 0);                  // bytes after the text are zero
  // Offsets 128 and 166 are CycleLength and SynchronizedDirection, as asserted at the top. Reading
  // by offset checks the stored layout together with the value.
  EXPECT_EQ(readAt<float>(&p, 128), 80.0f);
  EXPECT_EQ(readAt<float>(&p, 132), 0.5f);
  EXPECT_EQ(readAt<uint8_t>(&p, 145), 0);
  EXPECT_EQ(readAt<uint8_t>(&p, 166), 4);
  EXPECT_TRUE(p.Notes.empty());
}

// Plans, preferences and the current document are global, so they are reset both before and after
// each test. A test may change them freely and need not restore them.
struct ModelState : ::testing::Test {
  void SetUp() override {
    test::ResetDocumentAndSettings();
  }
  void TearDown() override {
    // Removes the hook here as well, so one installed by a test cannot reach the next test, even
    // when a failed ASSERT leaves the test body early.
    installRecomputeBandOffsets(nullptr);
    test::ResetDocumentAndSettings();
  }
};

// Starts from the defaults of arterial 1 and overrides just the two inputs these tests vary. A
// oneWay of 0 or 1 is one of the two one-way directions.
ArterialParmRecord arterial(uint8_t oneWay, uint8_t reference) {
  ArterialParmRecord a = DefaultArterialParms(1);
  a.OneWay = oneWay;
  a.OffsetReferencePoint = reference;
  return a;
}

using NewIntersection = ModelState;

TEST_F(NewIntersection, TwoWayArterialLeadsOnTheArterialOnly) {
  // The 3 is the intersection's number and the 2 its arterial's. They come back below as the name
  // "Intersection #3" and as the link slot {2, 3}.
  const TIntersectionParameters x(NetworkTimingPlans(), 3, 2, arterial(TwoWay, 0));
  ASSERT_EQ(x.Timings.size(), 1u);
  const IntersectionTimingRecord& t = x.Timings[0];
  for (int k = 0; k < 4; ++k) {
    const ApproachTimingRecord& a = t.Approaches[k];
    // Approaches 0 and 1 belong to the arterial, 2 and 3 to the cross street.
    const bool arterialApproach = k < 2;
    SCOPED_TRACE(k);
    EXPECT_EQ(a.LeftTurnPhasing, arterialApproach ? LTPLead : LTPNone);
    // Splits are percentages of the cycle. One ring adds up to 25 through + 25 left on the
    // arterial + 50 through on the cross street = 100, so changing one default means rebalancing
    // the others.
    EXPECT_EQ(a.Splits[MVThrough].Split, arterialApproach ? 25.0f : 50.0f);
    EXPECT_EQ(a.Splits[MVLeft].Split, arterialApproach ? 25.0f : 0.0f);
    EXPECT_EQ(x.Record.Approaches[k].LaneGroups[LGLeft].Lanes, arterialApproach ? 1 : 0);
    EXPECT_EQ(x.Record.Approaches[k].LaneGroups[LGThrough].Lanes, 1);
    EXPECT_EQ(x.Record.Approaches[k].DownstreamSaturationFlow, arterialApproach ? 1900 : 0);
    EXPECT_EQ(x.Record.Approaches[k].QueueLaneGroup, arterialApproach ? 3 : 0);
    EXPECT_EQ(a.PostedSpeed, 30.0f);
    EXPECT_FLOAT_EQ(a.DesignSpeed, 27.976f);
    for (int m = 0; m < 4; ++m) EXPECT_EQ(x.Record.Approaches[k].Movements[m].PhaseNumber, DefaultPhaseNumbers[k][m]);
    EXPECT_EQ(x.Record.Approaches[k].Movements[MVThrough].Yellow, 3.0f);
    EXPECT_EQ(x.Record.Approaches[k].Movements[MVThrough].AllRed, 0.5f);
    EXPECT_EQ(a.Volumes[LGRight].LaneUtilizationComputed, 1);
    EXPECT_EQ(a.Volumes[LGRight].PeakHourFactor, 1.0f);
  }
  EXPECT_EQ(x.Record.Name.toQString(), QStringLiteral("Intersection #3"));
  EXPECT_EQ(x.Record.Distance, 500.0f);
  EXPECT_EQ(x.Record.LayoutX, UnsetCoordinate);
  for (const LinkSlot& s : x.Record.LinkSlots) EXPECT_EQ(s, (LinkSlot{2, 3}));  // points to itself
}

TEST_F(NewIntersection, OneWayArterialLeadsOnTheCrossStreetOnly) {
  // Both one-way directions must give the same phasing, the reverse of the two-way case: no left
  // phase on approaches 0 and 1, a leading one on 2 and 3.
  for (uint8_t oneWay : {0, 1}) {
    const TIntersectionParameters x(NetworkTimingPlans(), 1, 1, arterial(oneWay, 0));
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(x.Timings[0].Approaches[k].LeftTurnPhasing, k < 2 ? LTPNone : LTPLead) << int(oneWay) << k;
  }
}

TEST_F(NewIntersection, ThroughBandFromLostTimesAndReferencePoint) {
  // 80 s cycle, 3 s start-up and 2 s clearance lost time: 15 s wide, offset
  // 3.75 % plus the base offset of the reference rule. The band routine that
  // recomputes the offsets afterwards is held off to see these seeds.
  installRecomputeBandOffsets([](const ArterialParmRecord&, const IntersectionRecord&, IntersectionTimingRecord&, int,
                                 double) {});
  struct Case {
    uint8_t oneWay, reference;
    float offset;
  };
  // The start-up time is 3 / 80 = 3.75 % of the cycle. On a two-way arterial, references 0 and 1
  // add nothing, 2 adds 25 (28.75), and 3 and 8 add 75 (78.75). In the one-way cases reference 2
  // adds nothing, while 3 still adds 75.
  for (const Case& c : {Case{2, 0, 3.75f}, Case{2, 1, 3.75f}, Case{2, 2, 28.75f}, Case{2, 3, 78.75f},
                        Case{2, 8, 78.75f}, Case{1, 2, 3.75f}, Case{0, 3, 78.75f}}) {
    const TIntersectionParameters x(NetworkTimingPlans(), 1, 1, arterial(c.oneWay, c.reference));
    for (const DirectionBandBlock& d : x.Timings[0].Directions) {
      EXPECT_FLOAT_EQ(d.Bands[0].Offset, c.offset) << int(c.oneWay) << " " << int(c.reference);
      EXPECT_FLOAT_EQ(d.Bands[0].Width, 15.0f);
      EXPECT_EQ(d.Bands[0].Action, BATaper);
      // Just the first band is seeded from the lost times. The other three keep fixed stop values,
      // whatever the reference point or the one-way setting.
      for (int b = 1; b < 4; ++b) {
        EXPECT_EQ(d.Bands[b].Action, BAStop);
        EXPECT_EQ(d.Bands[b].Offset, 75.0f);
        EXPECT_EQ(d.Bands[b].Width, 25.0f);
      }
    }
    EXPECT_EQ(x.Record.OffsetReferencePoint, c.reference);
  }
}

TEST_F(NewIntersection, PostedSpeedIsAMultipleOfFiveInTheUserUnit) {
  struct Case {
    uint8_t unit;
    float mph;
  };
  // The speed is stored in mph whatever the unit, so each expected value converts a round figure
  // back: with unit 4, 45 km/h / 1.609344 = 27.96 mph. This is not 30 mph rounded to the nearest
  // five, since 30 mph is 48.28 km/h and would give 50.
  for (const Case& c : {Case{2, 30.0f}, Case{4, float(45 / 1.609344)}, Case{0, float(45 / (22.0 / 15))},
                        Case{1, float(15 / (22.0 / 45))}, Case{3, float(15 / 0.44704)}}) {
    // Must be set before the intersection is constructed, because the constructor picks the
    // default speed.
    UnitPrefs.SpeedUnit = c.unit;
    const TIntersectionParameters x(NetworkTimingPlans(), 1, 1, arterial(TwoWay, 0));
    EXPECT_FLOAT_EQ(x.Timings[0].Approaches[0].PostedSpeed, c.mph) << int(c.unit);
  }
  EXPECT_NEAR(45 / 1.609344, 27.9617, 1e-4);
}

TEST_F(NewIntersection, OneTimingRecordPerPlanWithItsCycleAndBandOffsetsRecomputed) {
  NetworkTimingPlans().resize(3);
  NetworkTimingPlans()[1].CycleLength = 120.0f;
  NetworkTimingPlans()[2].CycleLength = 0.0f;  // a damaged plan must not divide by zero
  // The hook lambda captures nothing, so it can reach this list only because the list is static. A
  // static also outlives the test, hence the clear() for repeated runs in one process.
  static std::vector<std::pair<int, double>> calls;
  calls.clear();
  installRecomputeBandOffsets([](const ArterialParmRecord&, const IntersectionRecord& r, IntersectionTimingRecord&,
                                 int direction, double cycle) {
    // The name must already be set when the band routine runs, so a hook may rely on it.
    EXPECT_EQ(r.Name.toQString(), QStringLiteral("Intersection #1"));
    calls.emplace_back(direction, cycle);
  });
  const TIntersectionParameters x(NetworkTimingPlans(), 1, 1, arterial(TwoWay, 0));
  ASSERT_EQ(x.Timings.size(), 3u);
  // A quarter of the 120 s cycle is 30 s; less 3 s start-up and 2 s clearance lost time, 25 s
  // remain. The offset is 3 / 120 = 2.5 %. These are still the seeds, since the hook only records
  // its calls.
  EXPECT_FLOAT_EQ(x.Timings[1].Directions[0].Bands[0].Width, 25.0f);
  EXPECT_FLOAT_EQ(x.Timings[1].Directions[0].Bands[0].Offset, 2.5f);
  // With a cycle of zero the offset falls back to 0 instead of becoming infinite or NaN.
  EXPECT_FLOAT_EQ(x.Timings[2].Directions[0].Bands[0].Offset, 0.0f);
  // The calls go plan by plan, direction 0 before direction 1, each with the cycle of its own
  // plan. The zero cycle is passed on unchanged, so a band routine has to cope with it.
  const std::vector<std::pair<int, double>> expected = {{0, 80.0}, {1, 80.0}, {0, 120.0},
                                                        {1, 120.0}, {0, 0.0},  {1, 0.0}};
  EXPECT_EQ(calls, expected);
}

TEST_F(NewIntersection, DefaultTimingsKeptForAnArterialFollowEveryInputTheyDependOn) {
  // New intersections of one arterial share their default timing records;
  // after a change of any input they are those of an intersection made
  // without sharing (a band routine of the test's own turns it off).
  NetworkTimingPlans().resize(2);
  NetworkTimingPlans()[1].CycleLength = 120.0f;
  ArterialParmRecord a = arterial(TwoWay, 0);
  // Captures by reference, so each call sees the current state of the arterial that the later
  // changes modify.
  const auto made = [&] { return TIntersectionParameters(NetworkTimingPlans(), 2, 1, a).Timings; };
  // The installed routine merely forwards to RecomputeBandOffsets, so the records should equal the
  // shared ones byte for byte. It is removed again before returning, otherwise the next made()
  // would not share either.
  const auto madeAlone = [&] {
    installRecomputeBandOffsets([](const ArterialParmRecord& r, const IntersectionRecord& x,
                                   IntersectionTimingRecord& t, int d, double c) { RecomputeBandOffsets(r, x, t, d, c); });
    TIntersectionTimingArray timings = made();
    installRecomputeBandOffsets(nullptr);
    return timings;
  };
  // Comparing raw bytes covers all fields of the records without naming them, so a field added
  // later is included.
  const auto bytes = [](const TIntersectionTimingArray& t) {
    return QByteArray(reinterpret_cast<const char*>(t.data()), qsizetype(t.size() * sizeof(IntersectionTimingRecord)));
  };
  struct Change {
    const char* input;
    std::function<void()> apply;
  };
  // The changes accumulate: none is undone, so the cycle of 95 s still applies when the plan is
  // added. Each result is therefore compared with the one just before it, not with the first.
  const std::vector<Change> changes = {
      {"cycle", [] { NetworkTimingPlans()[1].CycleLength = 95.0f; }},
      {"plans", [] { NetworkTimingPlans().push_back(NetworkTimingPlans()[0]); }},
      {"start-up lost time", [] { DefaultPrefs.StartupLostTime = 4.5f; }},
      {"left-turn sequence", [] { DefaultPrefs.LeftTurnSequence = 3; }},
      {"speed unit", [] { UnitPrefs.SpeedUnit = 4; }},
      {"split unit", [] { UnitPrefs.SplitUnit = UnitPrefs.SplitUnit == 1 ? 0 : 1; }},
      {"rings sum to the cycle", [] { DesktopPrefs.BothRingsSumToCycle = 1; }},
      {"one-way", [&] { a.OneWay = 0; }},
      {"offset reference point", [&] { a.OffsetReferencePoint = 3; }},
  };
  QByteArray before = bytes(made());
  EXPECT_EQ(bytes(made()), bytes(madeAlone()));
  for (const Change& c : changes) {
    SCOPED_TRACE(c.input);
    c.apply();
    // Built right after the change and before the unshared version, so default records kept from
    // the previous step would show up as a difference.
    const QByteArray shared = bytes(made());
    EXPECT_EQ(shared, bytes(madeAlone()));
    // These two settings need not alter the default records; for them it is enough that the shared
    // and unshared results agree. The string_view makes the comparison one of text, where two
    // const char pointers would compare addresses.
    if (std::string_view(c.input) != "split unit" && std::string_view(c.input) != "rings sum to the cycle")
      EXPECT_NE(shared, before);
    before = shared;
  }
}

TEST(IntersectionDisplayName, AppendsOnlyAPositiveID) {
  TIntersectionParameters x;
  x.Record.Name.assign(QStringLiteral("Main St"));
  // An ID of 0 or below leaves the name bare: -4 gives "Main St", while 12 gives "Main St (#12)".
  for (auto [id, text] : {std::pair{0, "Main St"}, {-4, "Main St"}, {12, "Main St (#12)"}}) {
    x.Record.IDNumber = id;
    EXPECT_EQ(IntersectionDisplayName(x), QString::fromLatin1(text));
  }
}

// Logs the name of each notification instead of acting on it, so a test can compare both the set
// of calls and their order.
struct RecordingEvents : DocumentEvents {
  QStringList calls;
  void clearUndoList() override { calls << "clearUndoList"; }
  void updateActionStates() override { calls << "updateActionStates"; }
  void freeNetworkAnnotations() override { calls << "freeNetworkAnnotations"; }
  void freeTripLogs() override { calls << "freeTripLogs"; }
};

using DocumentReset = ModelState;

TEST_F(DocumentReset, FreesTheRingAndRestoresOnePlanAndTheFlags) {
  // Three arterials in a ring, each with two intersections.
  TDiagramForm* windows[3];
  // The test never deletes these windows or their links. Freeing the ring is the job of the reset,
  // so windows[] must not be used after that call.
  for (auto& w : windows) w = new TDiagramForm;
  for (int i = 0; i < 3; ++i) {
    // Adding 2 modulo 3 steps back by one without going negative: window 0 gets window 1 as next
    // and window 2 as previous.
    windows[i]->FNextDiagram = windows[(i + 1) % 3];
    windows[i]->FPreviousDiagram = windows[(i + 2) % 3];
    auto* a = new IntersectionLink;
    auto* b = new IntersectionLink;
    a->Intersection = std::make_unique<TIntersectionParameters>(NetworkTimingPlans(), 1, i + 1, arterial(TwoWay, 0));
    b->Intersection = std::make_unique<TIntersectionParameters>(NetworkTimingPlans(), 2, i + 1, arterial(TwoWay, 0));
    a->Next = b;
    b->Previous = a;
    windows[i]->FFirstIntersection = a;
    windows[i]->FLastIntersection = b;
  }
  FirstArterialFrame() = windows[0];
  // Deliberately a different window from the first frame, so that clearing one pointer cannot hide
  // a failure to clear the other.
  CurrentDiagramWindow() = windows[1];
  NetworkTimingPlans().resize(4);
  // The flags and the plan count start out opposite to what the reset must leave, so a step it
  // skips fails an expectation below.
  CurrentDocument().DiagramSaved = CurrentDocument().AAPExported = AAPExportNotNeeded() = false;
  UncoordinatedWarned() = true;

  RecordingEvents events;
  installDocumentEvents(&events);
  ResetDiagramDocument();
  // Has to happen before the local events object goes out of scope: TearDown resets the document
  // again, and the pointer would then dangle.
  installDocumentEvents(nullptr);

  EXPECT_EQ(FirstArterialFrame(), nullptr);
  EXPECT_EQ(CurrentDiagramWindow(), nullptr);
  // An ASSERT, because the next line indexes the first plan.
  ASSERT_EQ(NetworkTimingPlans().size(), 1u);
  EXPECT_EQ(NetworkTimingPlans()[0].Name.toQString(), QStringLiteral("Timing Plan 1"));
  EXPECT_TRUE(DiagramSaved());
  EXPECT_TRUE(AAPExported());
  EXPECT_TRUE(AAPExportNotNeeded());
  EXPECT_FALSE(UncoordinatedWarned());
  // The order is part of the check: the undo list is cleared first, and the action states are
  // updated last, once the annotations and trip logs have been released.
  EXPECT_EQ(events.calls, (QStringList{"clearUndoList", "freeNetworkAnnotations", "freeTripLogs",
                                       "updateActionStates"}));
}

TEST_F(DocumentReset, NewArterialHasCreationDefaults) {
  // Must precede the window, which creates one layout for each plan that exists at its
  // construction.
  NetworkTimingPlans().resize(2);
  TDiagramForm w;
  EXPECT_EQ(w.FTimingPlanLayouts.size(), 2u);
  EXPECT_EQ(w.FTimingPlanLayouts[0].Height, 6.5f);
  EXPECT_EQ(w.FDiagramParms.Width, 9.0f);
  EXPECT_EQ(w.FDiagramParms.HorizontalScale, 300.0f);
  EXPECT_EQ(w.ArterialParms().OneWay, TwoWay);
  EXPECT_EQ(w.ArterialParms().VehicleLength, 25.0f);
  EXPECT_FLOAT_EQ(w.ArterialParms().MaximumDispersionTime, 999.9f);
  for (int d = 0; d < 4; ++d) EXPECT_EQ(w.FArterial.Directions[d].ShowFlow, SFAlternating);
  EXPECT_EQ(w.FLabelFonts[2].Size, 9);
  EXPECT_EQ(w.FPlotFonts[0].Color, 0xFF0000u);
  EXPECT_EQ(w.FDiagramFlags, DFPagesStale | DFScreenDrawing);
  EXPECT_EQ(w.ScalingFactor, 80);
  EXPECT_EQ(DefaultArterialParms(7).Name.toQString(), QStringLiteral("Arterial/Diagram Window #7"));
}

}  // namespace
}  // namespace wl
