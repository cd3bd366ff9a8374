// The intersection editor without its widgets: what loading shows, what
// storing writes, and the reactions of the Name, Timings and Green Bands pages.
#include "../model/documentfixture.h"
#include "editing/intersectioneditor.h"
#include "editing/undolist.h"
#include "editing/undooperations.h"
#include "files/diagramfiles.h"
#include "../shell/sampledocument.h"
#include "diagram/splitpicture.h"
#include "model/capacity.h"
#include "model/hooks.h"
#include "model/rings.h"
#include "support/testsupport.h"
#include "model/document.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

using namespace wl;
using namespace wl::test;

namespace {

bool sameBytes(const EditorWorkingCopy& a, const EditorWorkingCopy& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The first differing byte of two copies, for the failure message.
int firstDifference(const EditorWorkingCopy& a, const EditorWorkingCopy& b) {
  const auto* p = reinterpret_cast<const unsigned char*>(&a);
  const auto* q = reinterpret_cast<const unsigned char*>(&b);
  // The index is a byte offset into the whole working copy, to be matched against the record
  // layout by hand; -1 means that the copies are identical.
  for (size_t i = 0; i < sizeof a; ++i)
    if (p[i] != q[i]) return int(i);
  return -1;
}

// Builds what the editor ought to hold for a node, straight from the document and without the
// editor. The copy starts zeroed so that whatever is not assigned compares equal, and the timing
// is that of the current plan, which must exist because the pointer is dereferenced unchecked.
EditorWorkingCopy recordsOf(IntersectionLink* n) {
  EditorWorkingCopy c{};
  c.Intersection = n->Parameters().Record;
  c.Timing = *n->Parameters().Timing(CurrentPlanIndex());
  return c;
}

// Returns a reference into the document, so writing through it changes the stored record at once,
// without the editor or an undo step. Tests use it to prepare data before opening the editor.
IntersectionTimingRecord& timingOf(IntersectionLink* n) { return *n->Parameters().Timing(CurrentPlanIndex()); }

// Sets the four split lengths, in percent of the cycle, and leaves the Held flags as they are. A
// test that needs unheld splits has to clear those itself, as plainTwoPhase does.
void setSplits(IntersectionTimingRecord& t, int a, float through, float left, float lagLeft, float ped) {
  t.Approaches[a].Splits[MVThrough].Split = through;
  t.Approaches[a].Splits[MVLeft].Split = left;
  t.Approaches[a].Splits[MVLagLeft].Split = lagLeft;
  t.Approaches[a].Splits[MVPedestrian].Split = ped;
}

// Values no field shows exactly: every stored value must survive loading and
// storing untouched.
void fillAwkwardValues(IntersectionLink* n) {
  IntersectionRecord& r = n->Parameters().Record;
  IntersectionTimingRecord& t = timingOf(n);
  r.Name = ShortString<63>::fromQString(QStringLiteral("Main St"));
  r.Notes = ShortString<63>::fromQString(QStringLiteral("count 2026"));
  r.IDNumber = 4711;
  r.Distance = 1234.567f;
  r.Orientation = ORWest;
  r.OffsetReferencePoint = ORPLastThroughYellow;
  r.OffsetReferencesCrossStreet = 1;
  r.ExclusiveDirections = 0;
  t.Offset = 33.3333f;
  t.OffsetLocked = 1;
  t.OneWayDesignation = TwoWay;
  t.AdjustedCycle = ACFull;
  for (int a = 0; a < ApproachCount; ++a) {
    // Approach 3 alone gets Lead+Lag, which is why it is also the one given a lagging left split
    // below. It feeds direction 0, so that direction's band 2 may keep an action of its left-in
    // band.
    t.Approaches[a].LeftTurnPhasing = a == 3 ? LTPLeadLag : LTPLead;
    // Approaches 0 and 1 must agree here, because the editor stores one pedestrian phase for both;
    // different values would not survive the round trip.
    t.Approaches[a].PedestrianPhasing = a < 2 ? PPLead : PPNone;
    t.Approaches[a].DesignSpeed = 31.7f;
    t.Approaches[a].PostedSpeed = 35.2f;
    r.Approaches[a].PermittedLeft = a % 2;
    r.Approaches[a].RightTurnOnRed = 1 - a % 2;
    for (int g = 0; g < LaneGroupCount; ++g) {
      // Volumes differ by approach and lane group, for example 208 for approach 2, group 1, so a
      // value stored in the wrong place shows up in the byte comparison.
      t.Approaches[a].Volumes[g].Volume = uint16_t(100 * a + g + 7);
      r.Approaches[a].LaneGroups[g].IdealSaturationFlow = uint16_t(1800 + g);
      r.Approaches[a].LaneGroups[g].Lanes = uint16_t(g + 1);
      r.Approaches[a].LaneGroups[g].SharedWithThrough = g == 2;
    }
  }
  // These lengths do not fill the cycle: through and left of approaches 0 and 2 add up to 33.3 +
  // 12.34 + 20.02 + 7.77 = 73.43. A load that rebalanced the splits would therefore be noticed.
  setSplits(t, 0, 33.3f, 12.34f, 0, 10.11f);
  setSplits(t, 1, 33.3f, 12.34f, 0, 10.11f);
  setSplits(t, 2, 20.02f, 7.77f, 0, 0);
  setSplits(t, 3, 20.02f, 7.77f, 3.33f, 0);
  t.Approaches[0].Splits[MVLeft].Held = 1;
  t.Approaches[0].LeftTurnSequenceHeld = 1;
  r.Approaches[0].QueueLaneGroup = 3;
  r.Approaches[1].QueueLaneGroup = 1;
  r.Approaches[0].DownstreamSaturationFlow = 1650;
  for (int d = 0; d < 2; ++d)
    for (int b = 0; b < BandsPerDirection; ++b) {
      // Band 0 has a held offset and band 1 a held width, so the two flags cannot be swapped
      // without changing the bytes.
      BandEntry& e = t.Directions[d].Bands[b];
      e.Offset = 12.345f + float(b);
      e.Width = 17.77f;
      e.OffsetHeld = b == 0;
      e.WidthHeld = b == 1;
      // Lagging left turns in follow the left turns in only behind Lead+Lag (approach 3 feeds direction 0).
      e.Action = b == 2 && d == 1 ? BAStop : BAStart;
    }
}

class IntersectionEditorTest : public DocumentTest {
protected:
  void SetUp() override {
    DocumentTest::SetUp();
    // The expected numbers of many tests rest on this 90 second cycle: 1 percent is 0.9 seconds,
    // so a split of 50 shows as 45 seconds.
    NetworkTimingPlans()[0].CycleLength = 90.0f;
    window = makeArtery(3);
    first = window->FFirstIntersection;
    middle = first->Next;
    last = middle->Next;
    // With the arterial facing north, the forward direction is named Northbound and the reverse
    // one Southbound in the editor's items.
    window->ArterialParms().Orientation = ORNorth;
  }
  void TearDown() override {
    // The hook is global. Removing it here, before the base class takes the document down, keeps
    // it from reaching the next test even when an assertion ended this one early.
    installFindCrossingIntersection(nullptr);
    DocumentTest::TearDown();
  }
  IntersectionEditor& open(IntersectionLink* node) {
    // Replacing the editor destroys the previous one, so a reference returned by an earlier open()
    // dangles after this. Tests that open several intersections finish with one editor before they
    // open the next.
    editor = std::make_unique<IntersectionEditor>();
    editor->LoadIntersection(node, window);
    return *editor;
  }
  // Types into a field as the user would and leaves it.
  static void type(IntersectionEditor& e, ScaledValue& field, const QString& text) {
    // Setting the text is not enough: EditChange is what tells the editor that the user edited
    // something. Without it a later exit handler such as SplitExit does nothing.
    field.setText(text);
    e.EditChange();
  }

  TDiagramForm* window = nullptr;
  IntersectionLink* first = nullptr;
  IntersectionLink* middle = nullptr;
  IntersectionLink* last = nullptr;
  std::unique_ptr<IntersectionEditor> editor;
};

}  // namespace

TEST_F(IntersectionEditorTest, LoadingAndStoringKeepsEveryStoredValueInEveryUnit) {
  struct Units {
    const char* what;
    uint8_t distance, speed, split, offset, splitDecimals, offsetDecimals;
  };
  const Units cases[] = {
      {"feet, mph, seconds", 0, 2, 1, 1, 0, 0},
      {"miles, km/h, percent", 2, 4, 0, 0, 0, 0},
      {"meters, m/s, percent with decimals", 3, 3, 0, 0, 2, 1},
      {"kilometers, f/s, seconds with decimals", 4, 0, 1, 1, 1, 2},
  };
  fillAwkwardValues(middle);
  for (const Units& u : cases) {
    SCOPED_TRACE(u.what);
    // The units have to be set before the editor is opened, since loading is what formats the
    // fields. The four cases mix them so that conversions and decimals are tried in different
    // combinations.
    UnitPrefs.DistanceUnit = u.distance;
    UnitPrefs.SpeedUnit = u.speed;
    UnitPrefs.SplitUnit = u.split;
    UnitPrefs.OffsetUnit = u.offset;
    UnitPrefs.SplitDecimals = u.splitDecimals;
    UnitPrefs.OffsetDecimals = u.offsetDecimals;
    const EditorWorkingCopy before = recordsOf(middle);
    IntersectionEditor& e = open(middle);
    const EditorWorkingCopy stored = e.ControlsAsRecords();
    // An unedited field must give back the stored value and not a reading of its text. In miles
    // the distance 1234.567 ft shows as 0.2338, and reading that back would give 0.2338 * 5280 =
    // 1234.464 ft.
    EXPECT_TRUE(sameBytes(stored, before)) << "first difference at byte " << firstDifference(stored, before);
    // A working copy built and shown again changes nothing either.
    e.BuildWorkingCopy();
    e.ShowWorkingCopy();
    EXPECT_TRUE(sameBytes(e.ControlsAsRecords(), before));
  }
}

TEST_F(IntersectionEditorTest, FieldsShowRoundedValuesInTheUsersUnits) {
  UnitPrefs.DistanceUnit = 2;  // miles
  UnitPrefs.SplitUnit = 1;
  UnitPrefs.OffsetUnit = 0;
  UnitPrefs.OffsetDecimals = 1;
  fillAwkwardValues(middle);
  IntersectionEditor& e = open(middle);
  const EditorFields& f = e.fields();
  // 1234.567 / 5280 = 0.23382, cut to four decimals.
  EXPECT_EQ(f.Distance.text(), QStringLiteral("0.2338"));
  EXPECT_EQ(f.Offset.text(), QStringLiteral("33.3"));
  // Band widths are stored in seconds, unlike splits: 17.77 is just rounded to 18. Taken as a
  // percentage of the 90 second cycle it would have shown 16.
  EXPECT_EQ(f.BandWidth[0][0].text(), QStringLiteral("18"));  // seconds, split decimals
  EXPECT_EQ(e.view().DistanceUnitLabel, QStringLiteral("(miles)"));
  EXPECT_EQ(e.view().OffsetUnitLabel, QStringLiteral("(percent)"));
  // The doubled ampersand is Qt's way to show a literal one, whereas the single one in "&Green
  // Bands" marks the shortcut letter.
  EXPECT_EQ(e.view().TimingsPageCaption, QStringLiteral("Splits (seconds) && Phase Sequences"));
  EXPECT_EQ(e.view().AdjustedCycleItems.value(0), QStringLiteral("Full (90 seconds)"));
  EXPECT_EQ(e.view().AdjustedCycleItems.value(3), QStringLiteral("Two-thirds (60 seconds)"));
  EXPECT_EQ(e.view().Page3Caption, QStringLiteral("&Green Bands"));
  EXPECT_EQ(e.view().SplitArrowCaption[0][MVThrough],
            QStringLiteral("f%1").arg(middle->Parameters().Record.Approaches[0].Movements[MVThrough].PhaseNumber));
  EXPECT_EQ(e.view().Latitude, QStringLiteral("(not set)"));
  // A retyped field returns what it shows, in the stored unit.
  type(e, e.fields().Distance, QStringLiteral("0.5"));
  // 0.5 miles * 5280 = 2640 ft. Once retyped, the field gives up the stored value and converts its
  // text.
  EXPECT_FLOAT_EQ(e.ControlsAsRecords().Intersection.Distance, 2640.0f);
}

TEST_F(IntersectionEditorTest, CoordinatesShowTheMeasuredPositionOnOpening) {
  // A measured intersection whose averaged copy nobody filled yet (a freshly
  // read document): the editor shows the measurement, not 0 degrees.
  GPSPositionMeasurement m{};
  // Positions are stored in radians, with west negative. The display splits off whole degrees and
  // turns the rest into minutes: 0.3573 * 60 = 21.4380 and 0.0589 * 60 = 3.5340, the latter padded
  // to keep the columns aligned.
  m.Latitude = 42.3573 * M_PI / 180;
  m.Longitude = -71.0589 * M_PI / 180;
  m.Height = 12;
  middle->Parameters().Measurements = {m};
  // Zeroing the averaged copy makes sure that the position shown can come only from the
  // measurement.
  middle->AverageLatitude = middle->AverageLongitude = 0;
  IntersectionEditor& e = open(middle);
  EXPECT_EQ(e.view().Latitude, QStringLiteral("N 42° 21.4380'"));
  EXPECT_EQ(e.view().Longitude, QStringLiteral("W 71°  3.5340'"));
  // Showing it leaves the node as it was.
  EXPECT_EQ(middle->AverageLatitude, 0.0);
}

TEST_F(IntersectionEditorTest, StoringFollowsTheMappingRules) {
  fillAwkwardValues(middle);
  IntersectionEditor& e = open(middle);
  EditorFields& f = e.fields();
  // The field holds an item index, and the orientation constants start at 3 for item 0. The stored
  // value 0 is thus free to mean "as the arterial".
  ASSERT_EQ(f.Orientation, ORWest - 3);

  // An orientation equal to the arterial's is stored as "follow the arterial".
  f.Orientation = ORNorth - 3;
  EXPECT_EQ(e.ControlsAsRecords().Intersection.Orientation, 0);
  f.Orientation = ORSouth - 3;
  EXPECT_EQ(e.ControlsAsRecords().Intersection.Orientation, ORSouth);

  // Approach 0's pedestrian phase is the street's: approach 1 gets it too.
  f.PedestrianPhase[0] = PPLag;
  EXPECT_EQ(e.ControlsAsRecords().Timing.Approaches[1].PedestrianPhasing, PPLag);

  // The lagging-left-in band follows the left-in band only behind Lead+Lag.
  f.BandAction[0][1] = BAStart;
  f.BandAction[1][1] = BAStart;
  // Band 1 is the left-in band the user chooses, and band 2 is derived from it on storing. Both
  // directions have Start in band 1, so any difference in band 2 comes from the phasing of the
  // feeding approach alone.
  EditorWorkingCopy c = e.ControlsAsRecords();
  EXPECT_EQ(c.Timing.Directions[0].Bands[2].Action, BAStart);  // fed by approach 3 (Lead+Lag)
  EXPECT_EQ(c.Timing.Directions[1].Bands[2].Action, BAStop);   // fed by approach 2 (Lead)
  // The field is changed without calling LeftPhaseChange, which shows that storing works out band
  // 2 from the current phase field and not from a state kept by the handler.
  f.LeftPhase[3] = LTPLead;
  EXPECT_EQ(e.ControlsAsRecords().Timing.Directions[0].Bands[2].Action, BAStop);

  // Direction items.
  struct Item {
    int item;
    uint8_t oneWay;
    uint8_t exclusive;
  };
  // Item numbers are not stored as they stand: the forward item 1 gives a one-way designation of
  // 1, but the reverse item 2 gives 0, and item 0 gives TwoWay.
  for (const Item& i : {Item{0, TwoWay, 0}, Item{1, 1, ExclusiveForward}, Item{2, 0, ExclusiveReverse}}) {
    f.LocalOneWay = i.item;
    f.ExclusiveDirection = i.item;
    c = e.ControlsAsRecords();
    EXPECT_EQ(c.Timing.OneWayDesignation, i.oneWay) << i.item;
    EXPECT_EQ(c.Intersection.ExclusiveDirections, i.exclusive) << i.item;
  }
}

TEST_F(IntersectionEditorTest, DirectionItemsAreReadFromTheRecords) {
  struct Case {
    uint8_t oneWay, exclusive;
    int oneWayItem, exclusiveItem;
  };
  // The last case has both exclusive bits set, which no item stands for; the reverse item is shown
  // then. The other three are the inverse of the mapping used when storing.
  for (const Case& c : {Case{TwoWay, 0, 0, 0}, Case{1, ExclusiveForward, 1, 1}, Case{0, ExclusiveReverse, 2, 2},
                        Case{TwoWay, ExclusiveForward | ExclusiveReverse, 0, 2}}) {
    timingOf(middle).OneWayDesignation = c.oneWay;
    middle->Parameters().Record.ExclusiveDirections = c.exclusive;
    IntersectionEditor& e = open(middle);
    EXPECT_EQ(e.fields().LocalOneWay, c.oneWayItem);
    EXPECT_EQ(e.fields().ExclusiveDirection, c.exclusiveItem);
  }
  // Items carry the direction names of the forward orientation.
  timingOf(middle).OneWayDesignation = TwoWay;
  middle->Parameters().Record.ExclusiveDirections = 0;
  IntersectionEditor& e = open(middle);
  EXPECT_EQ(e.view().LocalOneWayItems,
            QStringList({"Two-way", "One-way, Northbound", "One-way, Southbound"}));
  EXPECT_EQ(e.view().ExclusiveDirectionItems, QStringList({"Both ways", "Northbound, only", "Southbound, only"}));
}

TEST_F(IntersectionEditorTest, LoadingAndCancelLeaveTheDocumentAsItWas) {
  fillAwkwardValues(middle);
  // Split phasing that loading equalises (in the pending copy only).
  IntersectionTimingRecord& t = timingOf(middle);
  // Under split phasing the left and through movements of an approach run together and need one
  // length. Loading takes the longer one, so 20 and 25 become 25 and 25, which counts as a pending
  // change although the user has done nothing.
  t.Approaches[2].LeftTurnPhasing = LTPSplitLead;
  t.Approaches[3].LeftTurnPhasing = LTPSplitLag;
  setSplits(t, 2, 20, 25, 0, 0);
  const QByteArray before = documentBytes();
  IntersectionEditor& e = open(middle);
  EXPECT_EQ(documentBytes(), before);
  EXPECT_TRUE(e.HasPendingChanges());
  EXPECT_FLOAT_EQ(e.ControlsAsRecords().Timing.Approaches[2].Splits[MVThrough].Split, 25.0f);

  // Phase rotation and reversal also work on the pending copy, so cancelling has nothing to
  // restore in the document.
  e.RotatePhasesBtnClick(true);
  e.ReversePhaseClick(false);
  EXPECT_EQ(documentBytes(), before);
  e.Cancel();
  e.FormClose();
  EXPECT_EQ(documentBytes(), before);
  EXPECT_FALSE(e.HasPendingChanges());
}

TEST_F(IntersectionEditorTest, RotationMovesThePhaseNumbersOfThePendingCopy) {
  IntersectionRecord& r = middle->Parameters().Record;
  // Each number tells where it came from: 10 * approach + movement + 1, so the through movement
  // (index 0) of approach 2 has 21 and that of approach 0 has 1.
  for (int a = 0; a < ApproachCount; ++a)
    for (int m = 0; m < MovementCount; ++m) r.Approaches[a].Movements[m].PhaseNumber = uint16_t(10 * a + m + 1);
  IntersectionEditor& e = open(middle);
  e.RotatePhasesBtnClick(true);  // 0 takes 2's numbers
  EXPECT_EQ(e.view().SplitArrowCaption[0][MVThrough], QStringLiteral("f21"));
  EXPECT_EQ(e.ControlsAsRecords().Intersection.Approaches[0].Movements[MVThrough].PhaseNumber, 21);
  // The exchange builds on the rotation already pending: 21 went from approach 2 to approach 0 and
  // now goes on to approach 1. Starting from the document instead would bring 1 there.
  e.ReversePhaseClick(true);  // 0 and 1 exchange
  EXPECT_EQ(e.ControlsAsRecords().Intersection.Approaches[1].Movements[MVThrough].PhaseNumber, 21);
  EXPECT_EQ(r.Approaches[0].Movements[MVThrough].PhaseNumber, 1);  // the document waits for Apply
}

TEST_F(IntersectionEditorTest, DistanceLimitsDependOnThePreviousIntersection) {
  middle->Parameters().Record.Name = ShortString<63>::fromQString(QStringLiteral("Elm"));
  first->Parameters().Record.Name = ShortString<63>::fromQString(QStringLiteral("Oak"));
  first->Parameters().Record.IDNumber = 12;
  struct Case {
    const char* text;
    bool atFirst, atMiddle;
  };
  // The first intersection is measured from the left margin and may lie at zero or to its left.
  // Any later one must be ahead of its predecessor, with 0.1 as the least distance accepted here:
  // 0.05 is refused.
  const Case cases[] = {{"-999999", true, false}, {"-500", true, false}, {"0", true, false},
                        {"0.1", true, true},      {"0.05", true, false}, {"999999", true, true}};
  IntersectionEditor& atFirst = open(first);
  EXPECT_EQ(atFirst.view().PreviousIntName, QStringLiteral("the left margin"));
  EXPECT_FALSE(atFirst.view().PreviousEnabled);
  EXPECT_TRUE(atFirst.view().NextEnabled);
  for (const Case& c : cases) {
    atFirst.fields().Distance.setText(QString::fromLatin1(c.text));
    EXPECT_EQ(atFirst.fields().Distance.isValid(), c.atFirst) << c.text;
  }
  IntersectionEditor& atMiddle = open(middle);
  EXPECT_EQ(atMiddle.view().PreviousIntName, QStringLiteral("Oak (#12)"));
  for (const Case& c : cases) {
    atMiddle.fields().Distance.setText(QString::fromLatin1(c.text));
    EXPECT_EQ(atMiddle.fields().Distance.isValid(), c.atMiddle) << c.text;
  }
}

TEST_F(IntersectionEditorTest, GreenBandsPageFollowsTheBandActionsAndTheEnds) {
  for (IntersectionLink* n : {first, middle, last})
    for (int d = 0; d < 2; ++d)
      for (int b = 0; b < BandsPerDirection; ++b) timingOf(n).Directions[d].Bands[b].Action = BAContinue;

  // The first intersection starts the forward bands: Clip becomes Start.
  IntersectionEditor& e = open(first);
  // Loading itself already turned Continue into Start, before any handler ran, because no earlier
  // intersection exists from which a forward band could continue.
  EXPECT_EQ(e.fields().BandAction[0][0], BAStart);
  e.fields().BandAction[0][0] = BAClip;
  // The field is written directly, as a widget would do it, and the handler then corrects it.
  // Calling the handler is what applies the rule; the assignment alone leaves Clip in place.
  e.BandActionChange(0, 0);
  EXPECT_EQ(e.fields().BandAction[0][0], BAStart);
  EXPECT_TRUE(e.view().BandActionStartStopOnly[0][0]);
  EXPECT_FALSE(e.view().BandActionStartStopOnly[1][0]);
  EXPECT_TRUE(e.view().BandActionStartStopOnly[1][1]);  // turn-in bands
  // Turn-in bands take only Start and Stop anywhere.
  e.fields().BandAction[1][3] = BATaper;
  e.BandActionChange(1, 3);
  EXPECT_EQ(e.fields().BandAction[1][3], BAStart);

  // In the middle, all bands of a direction on Stop hide its speeds.
  IntersectionEditor& m = open(middle);
  EXPECT_TRUE(m.view().DesignSpeedVisible[0]);
  // Band 2 is left out because its action is derived from band 1 and has no choice of its own.
  // Stopping 0, 1 and 3 therefore stops the whole direction.
  for (int b : {0, 1, 3}) m.fields().BandAction[0][b] = BAStop;
  m.LocalOneWayDesignationChange();
  EXPECT_FALSE(m.view().DesignSpeedVisible[0]);
  EXPECT_FALSE(m.view().SpeedLabelVisible[0]);
  EXPECT_TRUE(m.view().DesignSpeedVisible[1]);
  // The speed type chooses which of the two speed fields a direction shows. It does not bring back
  // a hidden direction: direction 1 is checked because its bands still continue.
  m.fields().VisibleSpeedType = 1;
  m.LocalOneWayDesignationChange();
  EXPECT_TRUE(m.view().PostedSpeedVisible[1]);
  EXPECT_FALSE(m.view().DesignSpeedVisible[1]);

  // The last intersection ends the forward direction: no forward speed or bands.
  IntersectionEditor& l = open(last);
  EXPECT_FALSE(l.view().DesignSpeedVisible[0]);
  EXPECT_FALSE(l.view().BandRowVisible[0][0]);
  EXPECT_FALSE(l.view().BandActionVisible[0][1]);
  EXPECT_TRUE(l.view().DesignSpeedVisible[1]);
}

TEST_F(IntersectionEditorTest, BandRowsShowForStartedBands) {
  IntersectionTimingRecord& t = timingOf(middle);
  // A row holds the offset and width of a band that begins here. Direction 0 starts its bands and
  // gets rows, while band 0 of direction 1 continues from elsewhere and gets none.
  t.Directions[0].Bands[0].Action = BAStart;
  t.Directions[0].Bands[1].Action = BAStart;
  t.Directions[1].Bands[0].Action = BAContinue;
  t.Approaches[3].LeftTurnPhasing = LTPLeadLag;  // feeds direction 0
  IntersectionEditor& e = open(middle);
  EXPECT_TRUE(e.view().BandRowVisible[0][0]);
  EXPECT_TRUE(e.view().BandRowVisible[0][1]);
  EXPECT_TRUE(e.view().BandRowVisible[0][BandLaggingLeftIn]);
  EXPECT_FALSE(e.view().BandRowVisible[1][0]);
  EXPECT_TRUE(e.view().ColumnLabelsVisible[3]);  // the column of approach 3 feeds direction 0
  // Platoon-progression diagrams have no bands and no actions.
  window->FDiagramParms.DiagramType = DTPlatoonProgression;
  IntersectionEditor& p = open(middle);
  EXPECT_EQ(p.view().Page3Caption, QStringLiteral("&Speeds"));
  EXPECT_FALSE(p.view().BandRowVisible[0][0]);
  EXPECT_FALSE(p.view().BandActionVisible[0][0]);
  EXPECT_TRUE(p.view().DesignSpeedVisible[2]);  // cross-street speeds belong to this kind
}

TEST_F(IntersectionEditorTest, TravelTimesUseTheDistanceOfTheirLink) {
  // An intersection's distance is that of the link leading to it from the previous one. The
  // forward time at the middle therefore uses the last intersection's 2640 ft, and the reverse
  // time its own 1320 ft.
  middle->Parameters().Record.Distance = 1320;  // from the first intersection
  last->Parameters().Record.Distance = 2640;    // to the last one
  timingOf(middle).Approaches[0].DesignSpeed = 30;  // 44 ft/s
  timingOf(middle).Approaches[1].DesignSpeed = 15;  // 22 ft/s
  for (int d = 0; d < 2; ++d) timingOf(middle).Directions[d].Bands[0].Action = BAStart;
  IntersectionEditor& e = open(middle);
  // Forward 2640 / 44 = 60 seconds, and reverse 1320 / 22 = 60 seconds. The lengths and speeds
  // differ by the same factor, so using the wrong link would give 30 or 120.
  EXPECT_EQ(e.view().SpeedLabel[0], QStringLiteral("&Speed (mph), 60 sec"));
  EXPECT_EQ(e.view().SpeedLabel[1], QStringLiteral("&Speed (mph), 60 sec"));
  // The reverse time follows the distance field, even before it is stored.
  type(e, e.fields().Distance, QStringLiteral("2200"));
  e.UpdateTravelTimeLabels();
  // 2200 / 22 = 100 seconds.
  EXPECT_EQ(e.view().SpeedLabel[1], QStringLiteral("&Speed (mph), 100 sec"));
  // A zero speed gives zero, not a division fault.
  type(e, e.fields().Speed[0], QStringLiteral("0"));
  e.SpeedChange(0);
  EXPECT_EQ(e.view().SpeedLabel[0], QStringLiteral("&Speed (mph), 0 sec"));
  // The first intersection has no reverse link.
  IntersectionEditor& f = open(first);
  EXPECT_EQ(f.view().SpeedLabel[1], QStringLiteral("&Speed (mph)"));
}

TEST_F(IntersectionEditorTest, SplitPhasingPairsTheCrossApproaches) {
  IntersectionTimingRecord& t = timingOf(middle);
  setSplits(t, 2, 20, 10, 0, 0);
  setSplits(t, 3, 15, 18, 0, 0);
  IntersectionEditor& e = open(middle);
  const QByteArray before = documentBytes();
  // The field is set first and the handler called after it, because the handler reads the new
  // choice to pair the opposite approach.
  e.fields().LeftPhase[2] = LTPSplitLead;
  e.LeftPhaseChange(2);
  EXPECT_EQ(e.fields().LeftPhase[3], LTPSplitLag);
  const EditorWorkingCopy c = e.ControlsAsRecords();
  // Each approach takes the longer of its own two lengths: 20 and 10 become 20 for approach 2, and
  // 15 and 18 become 18 for approach 3. The two approaches are not made equal to each other.
  EXPECT_FLOAT_EQ(c.Timing.Approaches[2].Splits[MVLeft].Split, 20.0f);
  EXPECT_FLOAT_EQ(c.Timing.Approaches[2].Splits[MVThrough].Split, 20.0f);
  EXPECT_FLOAT_EQ(c.Timing.Approaches[3].Splits[MVThrough].Split, 18.0f);
  EXPECT_FLOAT_EQ(c.Timing.Approaches[3].Splits[MVLeft].Split, 18.0f);
  EXPECT_TRUE(e.view().SplitEnabled[2][MVLeft]);
  EXPECT_FALSE(e.view().SplitEnabled[2][MVLagLeft]);

  // Leaving split phasing on one approach has to release its partner too, since half a split pair
  // has no meaning. SplitLag turns into plain Lag opposite the new Lead.
  e.fields().LeftPhase[2] = LTPLead;
  e.LeftPhaseChange(2);
  EXPECT_EQ(e.fields().LeftPhase[3], LTPLag);
  EXPECT_EQ(documentBytes(), before);
}

TEST_F(IntersectionEditorTest, ArterialSplitEditRecomputesTheSideStreet) {
  IntersectionTimingRecord& t = timingOf(middle);
  for (int a = 0; a < ApproachCount; ++a) {
    t.Approaches[a].LeftTurnPhasing = LTPNone;
    t.Approaches[a].PedestrianPhasing = PPNone;
    // Without protected lefts or pedestrian phases, the through splits alone share the cycle: 50
    // for the arterial and 50 for the side street.
    setSplits(t, a, 50, 0, 0, 0);
  }
  UnitPrefs.SplitUnit = 0;
  IntersectionEditor& e = open(middle);
  type(e, e.fields().Split[0][MVThrough], QStringLiteral("60"));
  e.SplitExit(0, MVThrough);
  const EditorWorkingCopy c = e.ControlsAsRecords();
  EXPECT_FLOAT_EQ(c.Timing.Approaches[0].Splits[MVThrough].Split, 60.0f);
  EXPECT_FLOAT_EQ(c.Timing.Approaches[1].Splits[MVThrough].Split, 60.0f);  // runs with its opposite
  // The expected share is worked out from the editor's pending records by the model's own
  // function, and then pinned to 100 - 60 = 40 below so that a mistake common to both would still
  // show.
  const double side = SideStreetSharePercent(window->ArterialParms(), c.Intersection, c.Timing);
  EXPECT_NEAR(c.Timing.Approaches[2].Splits[MVThrough].Split, side, 1e-4);
  EXPECT_NEAR(c.Timing.Approaches[3].Splits[MVThrough].Split, side, 1e-4);
  EXPECT_NEAR(side, 40, 1e-4);
  // An exit without an edit does nothing.
  e.fields().Split[2][MVThrough].setText(QStringLiteral("1"));
  e.SplitExit(2, MVThrough);
  EXPECT_EQ(e.fields().Split[3][MVThrough].text(), QStringLiteral("40"));
}

TEST_F(IntersectionEditorTest, AdjustedCycleKeepsPercentAndShowsTheNewSeconds) {
  UnitPrefs.SplitUnit = 1;
  IntersectionTimingRecord& t = timingOf(middle);
  for (int a = 0; a < ApproachCount; ++a) {
    t.Approaches[a].LeftTurnPhasing = LTPNone;
    t.Approaches[a].PedestrianPhasing = PPNone;
    setSplits(t, a, 50, 0, 0, 0);
  }
  IntersectionEditor& e = open(middle);
  // Splits are stored in percent and shown in seconds: 50 percent of 90 is 45. Doubling the cycle
  // to 180 seconds shows 90 while the stored 50 stays.
  EXPECT_EQ(e.fields().Split[0][MVThrough].text(), QStringLiteral("45"));
  e.fields().AdjustedCycle = ACDouble;
  e.AdjustedCycleClick();
  EXPECT_EQ(e.fields().Split[0][MVThrough].text(), QStringLiteral("90"));
  const EditorWorkingCopy c = e.ControlsAsRecords();
  EXPECT_EQ(c.Timing.AdjustedCycle, ACDouble);
  EXPECT_FLOAT_EQ(c.Timing.Approaches[0].Splits[MVThrough].Split, 50.0f);
}

TEST_F(IntersectionEditorTest, OffsetEditsAccumulateTheShiftInSeconds) {
  UnitPrefs.OffsetUnit = 0;  // percent of the 90 s cycle
  timingOf(middle).Offset = 10;
  IntersectionEditor& e = open(middle);
  EXPECT_DOUBLE_EQ(e.offsetShift(), 0);
  // Shifts are equal modulo the cycle: the begin of green may wrap.
  auto shiftModCycle = [&] { return std::fmod(e.offsetShift() + 900.0, 90.0); };
  type(e, e.fields().Offset, QStringLiteral("20"));
  e.OffsetExit();
  // From 10 to 20 percent is 10 percent of 90, or 9 seconds. The next edit goes back 5 percent, or
  // 4.5 seconds, and the sum of the two is 4.5 and not -4.5.
  EXPECT_NEAR(shiftModCycle(), 9.0, 1e-4);
  type(e, e.fields().Offset, QStringLiteral("15"));
  e.OffsetExit();
  EXPECT_NEAR(shiftModCycle(), 4.5, 1e-4);
  // Leaving the field untouched moves nothing.
  e.OffsetExit();
  EXPECT_NEAR(shiftModCycle(), 4.5, 1e-4);
  e.fields().LockedOffset = true;
  e.LockedOffsetClick();
  EXPECT_FALSE(e.view().OffsetEnabled);
}

namespace {
// The hook is installed as a plain function, which cannot capture anything, so what it is to
// answer is kept in these two globals. A null node makes it report that no crossing was found.
IntersectionLink* crossingNode = nullptr;
TDiagramForm* crossingWindow = nullptr;
bool findCrossing(TDiagramForm*, IntersectionLink*, TDiagramForm*& w, IntersectionLink*& n) {
  w = crossingWindow;
  n = crossingNode;
  return n != nullptr;
}
}  // namespace

TEST_F(IntersectionEditorTest, SideStreetReferenceOffersTheCrossingArterysOffset) {
  UnitPrefs.OffsetUnit = 1;
  UnitPrefs.OffsetDecimals = 1;
  crossingWindow = makeArtery(1);
  crossingNode = crossingWindow->FFirstIntersection;
  crossingNode->Parameters().Record.OffsetReferencePoint = ORPFirstThroughYellow;
  // The offset is stored in percent and offered in the user's unit, here seconds: 25 percent of 90
  // is 22.5.
  timingOf(crossingNode).Offset = 25;
  installFindCrossingIntersection(&findCrossing);
  middle->Parameters().Record.OffsetReferencesCrossStreet = 0;

  struct Case {
    PromptButton answer;
    const char* offset;
    int reference;
  };
  // Answering No must leave both the offset and the reference point at the zeros set below; Yes
  // takes over both from the crossing artery.
  for (const Case& c : {Case{PbNo, "0.0", 0}, Case{PbYes, "22.5", ORPFirstThroughYellow}}) {
    ScriptedPrompts prompts;
    prompts.answer(c.answer);
    timingOf(middle).Offset = 0;
    middle->Parameters().Record.OffsetReferencePoint = 0;
    IntersectionEditor& e = open(middle);
    e.fields().OffsetForSideStreet = true;
    e.OffsetForSideStreetClick();
    // This has to be fatal, because the next lines index the first request.
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests()[0].text,
              QStringLiteral("The offset now references the cross-street movement.\r\nWould you like to set the "
                             "Offset and Reference Point to those given in the diagram for the crossing artery?\r\n"
                             "(Offset: 22.5 seconds, Reference Point: Start of first through movement yellow)"));
    EXPECT_EQ(prompts.requests()[0].helpContext, 27);
    EXPECT_EQ(e.fields().Offset.text(), QString::fromLatin1(c.offset));
    EXPECT_EQ(e.fields().OffsetReference, c.reference);
  }
  // A crossing intersection that references its own cross street is not offered.
  crossingNode->Parameters().Record.OffsetReferencesCrossStreet = 1;
  // No answer is scripted here, as no question is expected: the crossing offset now refers to its
  // own cross street and does not fit the movement just chosen.
  ScriptedPrompts silent;
  IntersectionEditor& e = open(middle);
  e.fields().OffsetForSideStreet = true;
  e.OffsetForSideStreetClick();
  EXPECT_TRUE(silent.requests().isEmpty());
  // The globals point into the document, which does not outlive this test, so they are cleared
  // before it goes.
  crossingNode = nullptr;
  crossingWindow = nullptr;
}

TEST_F(IntersectionEditorTest, ServiceStatesHideTheMovementsWithoutTraffic) {
  IntersectionEditor& e = open(middle);
  e.fields().LocalOneWay = 1;  // one-way forward: no reverse traffic
  e.LocalOneWayDesignationChange();
  // State 1 stands for an approach without traffic, which loses its splits and lane groups. State
  // 2, further down, is traffic the signal does not control: its lane groups stay visible.
  EXPECT_EQ(e.ApproachServiceState(1), 1);
  EXPECT_FALSE(e.view().SplitVisible[1][MVThrough]);
  EXPECT_FALSE(e.view().LaneGroupVisible[1][LGRight]);
  // One-way traffic and an exclusive direction rule each other out in the editor, so choosing one
  // disables the other. The second half of the test checks the opposite way round, after setting
  // the first choice back to two-way.
  EXPECT_FALSE(e.view().ExclusiveDirectionEnabled);
  EXPECT_TRUE(e.view().SplitVisible[0][MVThrough]);

  e.fields().LocalOneWay = 0;
  e.fields().ExclusiveDirection = 1;  // the signal controls only the forward direction
  e.LocalOneWayDesignationChange();
  EXPECT_EQ(e.ApproachServiceState(1), 2);
  EXPECT_FALSE(e.view().LocalOneWayEnabled);
  EXPECT_FALSE(e.view().SplitVisible[2][MVThrough]);  // cross street: only its pedestrians
  EXPECT_TRUE(e.view().LaneGroupVisible[1][LGRight]);
  EXPECT_FALSE(e.view().BandActionVisible[1][0]);

  // "A&ctual, Total" shows the effective flows in place of the ideal ones.
  e.fields().ShowSatFlow = 1;
  e.ShowSatFlowClick();
  EXPECT_FALSE(e.view().IdealSatFlowVisible[0][LGThrough]);
  const EditorWorkingCopy c = e.ControlsAsRecords();
  // The expected flow is computed from the pending records and not from the document, because the
  // editor has to show the effect of choices that are not yet applied.
  const SaturationFlows flows =
      ComputeSaturationFlows(window->ArterialParms(), c.Intersection, c.Timing, 90, 0, false, false);
  EXPECT_EQ(e.view().EffectiveSatFlow[0][LGThrough], QString::number(flows.Flows[LGThrough]));
}

TEST_F(IntersectionEditorTest, ClosingRemembersThePageAndChoicesForTheRun) {
  IntersectionEditor& e = open(middle);
  e.PageChanged(2);
  e.fields().VisibleSpeedType = 1;
  // Closing is what saves the page and choices into the memory shared by the run. The next open()
  // builds a new editor, so the values found there cannot come from the old object.
  e.FormClose();
  IntersectionEditor& again = open(middle);
  EXPECT_EQ(again.fields().Page, 2);
  EXPECT_EQ(again.fields().VisibleSpeedType, 1);
  // The memory is global and has to be reset, or later tests would open on page 2 with posted
  // speeds showing.
  IntersectionEditorMemory() = EditorRunMemory{};
}

namespace {
// Four approaches without protected turns or pedestrian phases, 50/50.
void plainTwoPhase(IntersectionLink* n) {
  IntersectionTimingRecord& t = timingOf(n);
  for (int a = 0; a < ApproachCount; ++a) {
    t.Approaches[a].LeftTurnPhasing = LTPNone;
    t.Approaches[a].PedestrianPhasing = PPNone;
    setSplits(t, a, 50, 0, 0, 0);
    // A held split resists being recomputed, so the flags are cleared to let the other street give
    // or take time freely.
    for (int m = 0; m < MovementCount; ++m) t.Approaches[a].Splits[m].Held = 0;
  }
}
}  // namespace

TEST_F(IntersectionEditorTest, DraggingTheBarrierMovesTimeBetweenTheStreets) {
  UnitPrefs.SplitUnit = 0;
  plainTwoPhase(middle);
  IntersectionEditor& e = open(middle);
  const QByteArray before = documentBytes();

  // Paint the picture the way the dialog does and drag the barrier.
  const EditorWorkingCopy shown = e.PictureRecords();
  // At 400 pixels for the whole cycle, 4 pixels are 1 percent. The editor is given the same width
  // with the hot spots, as it needs it to turn a drag distance into time.
  QImage img(400, 80, QImage::Format_ARGB32);
  TMovementHotSpotsArray spots;
  {
    QPainter p(&img);
    DualRingOptions o;
    o.Cycle = 90;
    PaintDualRingImage(p, img.size(), window->ArterialParms(), spots, shown.Timing, shown.Intersection, o);
  }
  e.SetHotSpots(spots, img.width());
  // The barrier is looked up by its kind and not by position in the array, so the test does not
  // depend on the order in which the picture is painted.
  const auto barrier = std::find_if(spots.begin(), spots.end(), [](const MovementHotSpot& s) { return s.Kind == 2; });
  ASSERT_NE(barrier, spots.end());
  const QPoint at = barrier->Rect.center();
  EXPECT_EQ(e.HotSpotAt(at.x(), at.y()), int(barrier - spots.begin()));
  EXPECT_EQ(e.HotSpotAt(-5, -5), -1);
  EXPECT_FALSE(e.BeginBoundaryDrag(-5, -5));

  ASSERT_TRUE(e.BeginBoundaryDrag(at.x(), at.y()));
  EXPECT_TRUE(e.dragging());
  // Both calls take a pointer position and not a step. The drag is measured from where it began,
  // so +20 and then +40 add up to 40 pixels, or 10 percent, and not 60.
  e.MoveBoundaryDrag(at.x() + 20);
  e.EndBoundaryDrag(at.x() + 40);  // a tenth of the cycle
  EXPECT_FALSE(e.dragging());

  const EditorWorkingCopy c = e.ControlsAsRecords();
  // Despite its name this is an approach index: the one belonging to the street painted before the
  // barrier. Its split goes from 50 to 60, and the tolerance of 0.5 allows for 2 pixels of
  // rounding.
  const int before0 = barrier->Approach;
  const double moved = c.Timing.Approaches[before0].Splits[MVThrough].Split;
  EXPECT_NEAR(moved, 60, 0.5) << "the street before the barrier grows";
  // What one street gains the other loses, so an approach and the side-street approach two places
  // on must still add up to 100.
  for (int a = 0; a < 2; ++a)
    EXPECT_NEAR(c.Timing.Approaches[a].Splits[MVThrough].Split + c.Timing.Approaches[a + 2].Splits[MVThrough].Split,
                100, 1e-3);
  EXPECT_EQ(documentBytes(), before);
  e.Cancel();
  EXPECT_EQ(documentBytes(), before);
}

TEST_F(IntersectionEditorTest, PhaseTableRowsEditEveryMovementOfTheirPhase) {
  UnitPrefs.SplitUnit = 0;
  plainTwoPhase(middle);
  IntersectionEditor& e = open(middle);
  const int phase = middle->Parameters().Record.Approaches[0].Movements[MVThrough].PhaseNumber;
  int row = -1;
  // The row is searched by its label because the table's order is not part of what is tested.
  // Hidden rows are passed over, since their labels may be left from something else.
  for (int i = 0; i < PhaseTableRows; ++i)
    if (e.view().PhaseTableRowVisible[i] && e.view().PhaseTableLabel[i] == QStringLiteral("f%1").arg(phase)) row = i;
  ASSERT_GE(row, 0);
  EXPECT_EQ(e.fields().PhaseTable[row].text(), QStringLiteral("50"));
  type(e, e.fields().PhaseTable[row], QStringLiteral("55"));
  // Leaving the field spreads the new length over the movements of that phase and then rebalances
  // the side street: 100 - 55 = 45.
  e.PhaseTableEditExit(row);
  const EditorWorkingCopy c = e.ControlsAsRecords();
  EXPECT_FLOAT_EQ(c.Timing.Approaches[0].Splits[MVThrough].Split, 55.0f);
  EXPECT_NEAR(c.Timing.Approaches[2].Splits[MVThrough].Split, 45, 1e-4);  // the side street takes the rest
}

TEST_F(IntersectionEditorTest, NavigationMovesTheEditorAlongTheArtery) {
  first->Parameters().Record.Name = ShortString<63>::fromQString(QStringLiteral("Oak"));
  IntersectionEditor& e = open(first);
  // The argument picks the direction: 1 is the previous intersection and 0 the next. At the start
  // of the artery the first has nowhere to go and leaves the node unchanged.
  e.GetNextIntClick(1);  // no previous intersection
  EXPECT_EQ(e.node(), first);
  EXPECT_TRUE(e.GetNextIntClick(0));
  EXPECT_EQ(e.node(), middle);
  EXPECT_EQ(window->FSelectedIntersection, middle);
  EXPECT_EQ(e.view().PreviousIntName, QStringLiteral("Oak"));
  EXPECT_TRUE(e.view().PreviousEnabled);
  // A field holding invalid input keeps the editor where it is.
  e.fields().Distance.setText(QStringLiteral("abc"));
  // Moving on stores the fields first, so it is refused while one of them cannot be read. Closing
  // with OK, the true argument below, checks the same, while Cancel discards the fields and need
  // not.
  EXPECT_FALSE(e.GetNextIntClick(0));
  EXPECT_FALSE(e.FormCloseQuery(true));
  EXPECT_EQ(e.node(), middle);
  EXPECT_TRUE(e.FormCloseQuery(false));  // Cancel closes at once
}

TEST_F(IntersectionEditorTest, ApplyStoresThePendingChangesAsOneUndoableStep) {
  // The list and the recorder are locals that global hooks point to. The recorder needs the list,
  // so it is declared second, and both hooks are cleared at the end of the test before the two go
  // out of scope.
  TUndoList list;
  UndoListRecorder recorder{&list};
  installDocumentUndoList(&list);
  installUndoRecorder(&recorder);
  UnitPrefs.OffsetUnit = 0;
  plainTwoPhase(middle);
  IntersectionRecord& r = middle->Parameters().Record;
  const uint16_t phaseOfApproach2 = r.Approaches[2].Movements[MVThrough].PhaseNumber;
  // The whole serialised document serves as the yardstick, so a change outside the edited
  // intersection would be noticed as well.
  const QByteArray before = StoreDiagramStream(nullptr);

  IntersectionEditor& e = open(middle);
  e.RotatePhasesBtnClick(true);  // approach 0 takes approach 2's numbers
  type(e, e.fields().Offset, QStringLiteral("25"));
  e.OffsetExit();
  ASSERT_TRUE(e.ApplyBtnClick());
  EXPECT_FALSE(e.HasPendingChanges());
  EXPECT_EQ(r.Approaches[0].Movements[MVThrough].PhaseNumber, phaseOfApproach2);
  EXPECT_FLOAT_EQ(timingOf(middle).Offset, 25.0f);
  EXPECT_NE(StoreDiagramStream(nullptr), before);
  // Rotated phases and a new offset are two different edits, yet Apply has to record them as one
  // step so that a single Undo takes back both.
  EXPECT_EQ(list.Count(), 1);
  // A second Apply without changes changes nothing (the offset shift is spent).
  const QByteArray applied = StoreDiagramStream(nullptr);
  // The first Apply marked the document as changed. Setting the flag back by hand lets the checks
  // below tell whether an empty Apply or paging on would mark it again.
  CurrentDocument().DiagramSaved = true;
  ASSERT_TRUE(e.ApplyBtnClick());
  EXPECT_EQ(StoreDiagramStream(nullptr), applied);
  // ... and records no empty step, nor marks the document changed; neither
  // does paging on without an edit.
  EXPECT_EQ(list.Count(), 1);
  EXPECT_TRUE(DiagramSaved());
  ASSERT_TRUE(e.GetNextIntClick(0));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_TRUE(DiagramSaved());

  list.Undo();
  EXPECT_EQ(StoreDiagramStream(nullptr), before);
  installUndoRecorder(nullptr);
  installDocumentUndoList(nullptr);
}

TEST_F(IntersectionEditorTest, EveryIntersectionOfTheSampleLoadsAndStoresUnchanged) {
  // This throws away the artery made in SetUp, so the fixture's window and node pointers must not
  // be used from here on.
  ResetDiagramDocument();
  BuildSampleDocument();
  const QByteArray before = StoreDiagramStream(nullptr);
  int seen = 0;
  ForEachArterialFrame([&](TDiagramForm* w) {
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
      IntersectionEditor e;
      e.LoadIntersection(n, w);
      // The sample brings combinations that the hand-made values do not, and for each of them the
      // controls must give back the very bytes that were loaded.
      const EditorWorkingCopy stored = e.ControlsAsRecords();
      const EditorWorkingCopy records = recordsOf(n);
      EXPECT_TRUE(sameBytes(stored, records))
          << IntersectionDisplayName(n->Parameters()).toStdString() << ": first difference at byte "
          << firstDifference(stored, records);
      e.Cancel();
      e.FormClose();
      ++seen;
    }
  });
  // Guards against an empty loop: without intersections the comparisons above would pass without
  // having tested anything.
  EXPECT_GT(seen, 2);
  EXPECT_EQ(StoreDiagramStream(nullptr), before);
}
