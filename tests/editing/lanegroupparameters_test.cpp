// The lane group parameters dialog without its widgets: the highest lane
// volume and the factors it shows, and how its values spread.
#include "parametersfixture.h"
#include "editing/lanegroupparameters.h"
#include "model/capacity.h"
#include "model/document.h"
#include "model/lists.h"
#include "model/preferences.h"

#include <cstring>

using namespace wl;
using namespace wl::test;

namespace {

// Notes the window of each refresh in the order of the calls, repeats included, so tests can count
// them.
struct TripLogRefreshes : ArterialListEvents {
  std::vector<TDiagramForm*> windows;
  void refreshTripLogs(TDiagramForm* window) override { windows.push_back(window); }
};

// The base fixture has to be set up first, since the node is taken from the arterial it provides.
// Every intersection then gets the same lanes and volumes, so a test only needs to set what should
// differ.
class LaneGroupParametersTest : public ParametersTest {
protected:
  void SetUp() override {
    ParametersTest::SetUp();
    node = north->FFirstIntersection;
    // Two through lanes carrying 900 veh/h, no turn lanes or volumes.
    ForEachIntersection([](TDiagramForm*, IntersectionLink* n) {
      for (int a = 0; a < ApproachCount; ++a) {
        ApproachRecord& ar = record(n).Approaches[a];
        for (int g = 0; g < LaneGroupCount; ++g) {
          ar.LaneGroups[g].Lanes = g == LGThrough ? 2 : 0;
          ar.LaneGroups[g].SharedWithThrough = 0;
          ar.LaneGroups[g].LaneWidth = 12;
          MovementVolumeRecord& v = timing(n).Approaches[a].Volumes[g];
          v.Volume = g == LGThrough ? 900 : 0;
          v.VolumeMultiplier = 1;
          v.PeakHourFactor = 0.9f;
          v.LaneUtilization = 0.95f;
          // Zero means that the stored factor counts and not the default one; Apply() writes 1
          // here when the default is taken.
          v.LaneUtilizationComputed = 0;
        }
      }
    });
  }
  // Replaces the dialog on each call, so a reference returned by an earlier call must not be used
  // any more. With own records Apply() writes this intersection's values there and leaves the
  // document alone; with null it writes to the document.
  LaneGroupParameters& open(IntersectionLink* n, int approach, int group, EditorWorkingCopy* own = nullptr) {
    dialog = std::make_unique<LaneGroupParameters>();
    TDiagramForm* w = ArterialFrameOf(n);
    dialog->Load({w, n, approach, group, own});
    return *dialog;
  }
  // Copies of both records, as an editor holds them while it is open.
  static EditorWorkingCopy recordsOf(IntersectionLink* n) { return {record(n), timing(n)}; }

  IntersectionLink* node = nullptr;
  std::unique_ptr<LaneGroupParameters> dialog;
};

}  // namespace

TEST_F(LaneGroupParametersTest, HighestLaneVolumeGivesTheLaneUtilizationFactorOnlyWithinItsBounds) {
  EXPECT_EQ(open(node, 0, LGThrough).fields().HighestLaneVolume.text(), QStringLiteral("474"));  // 900 / (0.95 x 2)
  EXPECT_EQ(dialog->view().Factors[LGFLaneUtilization], QStringLiteral("0.95"));
  const struct {
    const char* typed;
    float factor;
  } cases[] = {{"500", 0.9f}, {"1000", 0.95f}, {"300", 0.95f}, {"450", 1.0f}, {"0", 0.95f}};
  // The factor is 900 / (2 x typed volume). 500 gives 0.9 and 450 gives exactly 1, which is still
  // accepted. 1000 would give 0.45 and 300 would give 1.5, both out of bounds, and 0 cannot be
  // divided by, so those three keep the stored 0.95.
  for (const auto& c : cases) {
    open(node, 0, LGThrough).fields().UseDefaultLaneUtilization = false;
    dialog->fields().HighestLaneVolume.setText(QLatin1String(c.typed));
    dialog->RecomputeFactors();
    EXPECT_FLOAT_EQ(dialog->copy().Timing.Approaches[0].Volumes[LGThrough].LaneUtilization, c.factor) << c.typed;
  }
  // Untouched, the factor stays exactly as stored.
  timing(node).Approaches[0].Volumes[LGThrough].LaneUtilization = 0.9512f;
  // The field shows 473 for this factor, and computing back from 473 would give about 0.9514. So
  // the factor may only be recomputed when the text was changed.
  open(node, 0, LGThrough).RecomputeFactors();
  EXPECT_EQ(dialog->copy().Timing.Approaches[0].Volumes[LGThrough].LaneUtilization, 0.9512f);
  // No lanes: nothing to divide by.
  record(node).Approaches[0].LaneGroups[LGThrough].Lanes = 0;
  EXPECT_EQ(open(node, 0, LGThrough).fields().HighestLaneVolume.text(), QStringLiteral("0"));
}

TEST_F(LaneGroupParametersTest, TheFactorsFollowTheSaturationFlowFormulas) {
  // The records are filled before the dialog is opened, because it takes its values when it loads.
  LaneGroupRecord& g = record(node).Approaches[0].LaneGroups[LGThrough];
  MovementVolumeRecord& v = timing(node).Approaches[0].Volumes[LGThrough];
  g.LaneWidth = 10;
  g.Grade = 4;
  g.Parking = 1;
  g.CentralBusinessDistrict = 1;
  v.HeavyVehicles = 8;
  v.ParkingManoeuvres = 20;
  v.BusesStopping = 30;
  v.LaneUtilization = 0.93f;
  v.PeakHourFactor = 0.88f;
  const LaneGroupView& view = open(node, 0, LGThrough).view();
  const double n = 2;
  // In the order of the factor indexes. Worked out: 0.93, 0.93, 0.98, 0.94, 0.90, 0.93, 0.90 and
  // 0.88. The buses take 14.4 x 30 / 3600 = 0.12 of two lanes, the parking 0.1 + 0.1.
  const double expected[LaneGroupFactorCount] = {
      1 + (10 - 12) / 30.0,               // lane width
      100 / (100 + 8.0),                  // heavy vehicles
      1 - 4 / 200.0,                      // grade
      (n - 14.4 * 30 / 3600) / n,         // bus blockage
      0.9,                                // central business district
      0.93,                               // lane utilisation
      (n - 0.1 - 18 * 20 / 3600.0) / n,   // parking
      0.88,                               // peak hour factor
  };
  // Compared as the text shown, so rounding to two decimals is part of the check.
  for (int i = 0; i < LaneGroupFactorCount; ++i)
    EXPECT_EQ(view.Factors[size_t(i)], QString::number(expected[i], 'f', 2)) << i;
  // A changed field changes its factor.
  dialog->fields().Grade.setText(QStringLiteral("-6"));
  // The view follows a typed value only after this call. A grade of -6 gives 1 + 6 / 200 = 1.03.
  dialog->RecomputeFactors();
  EXPECT_EQ(dialog->view().Factors[LGFGrade], QStringLiteral("1.03"));
}

TEST_F(LaneGroupParametersTest, LikeOnlyKeepsALaneGroupWhosePeakHourFactorDiffers) {
  // The only group that differs: the others have 0.9 from the setup.
  timing(node).Approaches[0].Volumes[LGLeft].PeakHourFactor = 0.85f;
  EditorWorkingCopy own = recordsOf(node);
  const QByteArray before = documentBytes();
  LaneGroupParameters& d = open(node, 0, LGThrough, &own);
  d.fields().PeakHourFactor.setText(QStringLiteral("0.95"));
  d.fields().ApplyLaneGroup = 1;
  // A group takes the new value only if its old one equalled the old value of the edited group.
  // The right turn had 0.9 like the through group and goes to 0.95, while the left turn with 0.85
  // is passed over.
  d.fields().ApplyOnlyLike = true;
  ASSERT_TRUE(d.Apply());
  const ApproachTimingRecord& t = own.Timing.Approaches[0];
  EXPECT_FLOAT_EQ(t.Volumes[LGThrough].PeakHourFactor, 0.95f);
  EXPECT_FLOAT_EQ(t.Volumes[LGRight].PeakHourFactor, 0.95f);
  EXPECT_FLOAT_EQ(t.Volumes[LGLeft].PeakHourFactor, 0.85f);
  // This intersection through the editor: the document is untouched and no
  // step is pushed.
  EXPECT_EQ(documentBytes(), before);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(DiagramSaved());
}

TEST_F(LaneGroupParametersTest, TheLaneUtilizationFactorGoesOnlyToTheOwnLaneGroupWhileTheDefaultIsTaken) {
  // Three different factors, so one copied to the wrong group would show.
  timing(node).Approaches[0].Volumes[LGLeft].LaneUtilization = 0.7f;
  timing(node).Approaches[0].Volumes[LGRight].LaneUtilization = 0.6f;
  timing(node).Approaches[0].Volumes[LGThrough].LaneUtilization = 0.8f;
  EditorWorkingCopy own = recordsOf(node);
  LaneGroupParameters& d = open(node, 0, LGThrough, &own);
  d.fields().UseDefaultLaneUtilization = true;
  d.fields().ApplyLaneGroup = 1;
  ASSERT_TRUE(d.Apply());
  const ApproachTimingRecord& t = own.Timing.Approaches[0];
  // The choice of the default spreads to all groups although the factors do not.
  for (int g = 0; g < LaneGroupCount; ++g) EXPECT_EQ(t.Volumes[g].LaneUtilizationComputed, 1) << g;
  EXPECT_FLOAT_EQ(t.Volumes[LGThrough].LaneUtilization, 0.8f);
  EXPECT_FLOAT_EQ(t.Volumes[LGLeft].LaneUtilization, 0.7f);
  EXPECT_FLOAT_EQ(t.Volumes[LGRight].LaneUtilization, 0.6f);

  // Without the default the factor goes everywhere.
  LaneGroupParameters& e = open(node, 0, LGThrough, &own);
  e.fields().UseDefaultLaneUtilization = false;
  e.fields().HighestLaneVolume.setText(QStringLiteral("500"));
  e.fields().ApplyLaneGroup = 1;
  ASSERT_TRUE(e.Apply());
  for (int g = 0; g < LaneGroupCount; ++g) {
    EXPECT_EQ(own.Timing.Approaches[0].Volumes[g].LaneUtilizationComputed, 0) << g;
    EXPECT_FLOAT_EQ(own.Timing.Approaches[0].Volumes[g].LaneUtilization, 0.9f) << g;
  }
}

TEST_F(LaneGroupParametersTest, AllArteriesMapApproachesByCompassDirection) {
  // North-south approaches: 0 north, 1 south, 2 west, 3 east; east-west
  // approaches: 0 east, 1 west, 2 north, 3 south.
  const int expected[ApproachCount] = {2, 3, 1, 0};
  // Each approach gets its own grade from 1 to 4, so a value landing on the wrong approach is
  // noticed. On the east arterial, approaches 0 to 3 should end up with 4, 3, 1 and 2.
  for (int h = 0; h < ApproachCount; ++h) {
    LaneGroupParameters& d = open(node, h, LGThrough);
    d.fields().Grade.setText(QString::number(h + 1));
    // Limits the change to the ticked items. With only the grade ticked, the four runs leave all
    // other fields as they were.
    d.fields().ApplyItems = 1;
    d.fields().Include.fill(false);
    d.fields().Include[LGIGrade] = true;
    d.fields().ApplyIntersection = 1;
    d.fields().ApplyArtery = 1;
    ASSERT_TRUE(d.Apply());
  }
  for (IntersectionLink* n = east->FFirstIntersection; n; n = n->Next)
    for (int h = 0; h < ApproachCount; ++h)
      EXPECT_FLOAT_EQ(record(n).Approaches[expected[h]].LaneGroups[LGThrough].Grade, float(h + 1)) << h;
  // On the arterial the dialog was opened from, the approach index stays the same and needs no
  // mapping.
  for (IntersectionLink* n = north->FFirstIntersection; n; n = n->Next)
    for (int h = 0; h < ApproachCount; ++h)
      EXPECT_FLOAT_EQ(record(n).Approaches[h].LaneGroups[LGThrough].Grade, float(h + 1)) << h;
  // One step for each Apply(), however many intersections and arterials it reached.
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.UndoCaption(), QStringLiteral("&Undo Lane Group Change"));
  EXPECT_FALSE(DiagramSaved());
}

TEST_F(LaneGroupParametersTest, AnUntouchedDialogInMetresChangesNoByte) {
  // 12 feet are 3.6576 metres and show as 3.658, which converts back to about 12.001 feet. Writing
  // the shown text back would therefore change the record, so an untouched field must not be
  // written.
  UnitPrefs.VehicleLengthUnit = 3;
  record(node).Approaches[0].LaneGroups[LGThrough].Grade = 1.23456f;
  timing(node).Approaches[0].Volumes[LGThrough].LaneUtilization = 0.9512f;
  const QByteArray before = documentBytes();
  LaneGroupParameters& d = open(node, 0, LGThrough);
  EXPECT_EQ(d.fields().LaneWidth.text(), QStringLiteral("3.658"));
  EXPECT_EQ(d.view().LaneWidthUnit, QStringLiteral("meters"));
  d.fields().UseDefaultLaneUtilization = false;
  // The widest spread the dialog offers, so a rounded value written anywhere in the document would
  // be found.
  d.fields().ApplyLaneGroup = 1;
  d.fields().ApplyApproach = 1;
  d.fields().ApplyIntersection = 1;
  d.fields().ApplyArtery = 1;
  d.fields().ApplyOnlyLike = true;
  ASSERT_TRUE(d.Apply());
  EXPECT_EQ(documentBytes(), before);
  // This lane group alone, written into the editor's records.
  EditorWorkingCopy own = recordsOf(node);
  const EditorWorkingCopy ownBefore = own;
  open(node, 0, LGThrough, &own).Apply();
  // Compares the raw bytes, so a change too small for a float tolerance is caught too.
  EXPECT_EQ(std::memcmp(&own, &ownBefore, sizeof own), 0);
}

TEST_F(LaneGroupParametersTest, ALaneWidthChangeBeyondATenthOfAFootRematchesTheTripLogs) {
  TripLogRefreshes events;
  installArterialListEvents(&events);
  const struct {
    const char* width;
    bool refreshed;
  } cases[] = {{"12.05", false}, {"12.25", true}};
  // The width starts at 12 feet: 12.05 is 0.05 away and stays below the limit of 0.1, 12.25 is
  // 0.25 away and passes it.
  for (const auto& c : cases) {
    events.windows.clear();
    LaneGroupParameters& d = open(node, 0, LGThrough);
    d.fields().LaneWidth.setText(QLatin1String(c.width));
    d.fields().ApplyIntersection = 1;
    ASSERT_TRUE(d.Apply());
    EXPECT_EQ(events.windows.size(), c.refreshed ? 1u : 0u) << c.width;
    // Emptied between the two checks, so the second count belongs to the undo alone. Taking the
    // width back crosses the same limit and needs the same refresh.
    events.windows.clear();
    list.Undo();
    EXPECT_EQ(events.windows.size(), c.refreshed ? 1u : 0u) << c.width;
    EXPECT_FLOAT_EQ(record(node).Approaches[0].LaneGroups[LGThrough].LaneWidth, 12);
  }
  // The events object is local to this test and must not stay installed after it.
  installArterialListEvents(nullptr);
}

TEST_F(LaneGroupParametersTest, InvalidInputChangesNothingAndPushesNothing) {
  const QByteArray before = documentBytes();
  LaneGroupParameters& d = open(node, 0, LGThrough);
  // A peak hour factor above 1 is refused. Apply() then returns false before writing anything and
  // names the field that should get the focus.
  d.fields().PeakHourFactor.setText(QStringLiteral("1.5"));
  d.fields().ApplyIntersection = 1;
  EXPECT_FALSE(d.Apply());
  EXPECT_EQ(d.focusControl(), QStringLiteral("PeakHourFactor"));
  EXPECT_EQ(documentBytes(), before);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(LaneGroupParametersTest, TheCaptionNamesDirectionAndGroupForTheDrivingSide) {
  EXPECT_EQ(open(node, 1, LGLeft).view().Caption, QStringLiteral("Lane Group Parameters, Southbound Left turn"));
  // The lane group stays LGLeft; only its wording changes, because with this rule the same group
  // is called the right turn.
  LayoutPrefs.DriveRule = 1;
  EXPECT_EQ(open(node, 1, LGLeft).view().Caption, QStringLiteral("Lane Group Parameters, Southbound Right turn"));
}
