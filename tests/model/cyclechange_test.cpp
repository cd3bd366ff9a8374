/*
 * Checks what happens to an arterial's timing when its cycle length changes: splits are rescaled,
 * adjusted cycles snap to a known factor, unit factors are derived, and design speeds change if
 * the user agrees. For the splits the factor is old cycle over new cycle, so 0.8 stands for 80 s
 * to 100 s. The tests call the functions directly and read the timing records back, with scripted
 * prompts answering the questions. The last test covers the choice between two cycle lengths and
 * its dialog.
 */
#include "documentfixture.h"
#include "model/document.h"
#include "model/cyclechange.h"
#include "model/selectcycle.h"
#include "model/ui/selectcycledlg.h"
#include "model/undohooks.h"
#include "support/testsupport.h"

#include <QRadioButton>

using namespace wl;
using namespace wl::test;

namespace {

class CycleChange : public DocumentTest {};

// Counts what the document tells the views about one arterial.
struct Repaints : QObject {
  // Passing this as the connection's context ends the connection with the counter, so the lambda
  // cannot run on a dead object. Changes naming another arterial, or none, are not counted.
  explicit Repaints(TDiagramForm* arterial) {
    connect(&ShownDocument().Notifier(), &DocumentNotifier::changed, this,
            [this, arterial](DocumentChanges, TDiagramForm* changed, IntersectionLink*) {
              if (changed == arterial) ++count;
            });
  }
  int count = 0;
};

// Ring sums of a timing record: ring k is the through of k, the lefts of its
// opposite approach and, for 0 and 2, the street's pedestrian split.
double ring(const IntersectionTimingRecord& t, int k) {
  // Flipping the low bit pairs approach 0 with 1 and 2 with 3.
  const int o = k ^ 1;
  double s = t.Approaches[k].Splits[MVThrough].Split + t.Approaches[o].Splits[MVLeft].Split +
             t.Approaches[o].Splits[MVLagLeft].Split;
  if (k == 0 || k == 2) s += t.Approaches[k].Splits[MVPedestrian].Split;
  return s;
}

}  // namespace

TEST_F(CycleChange, HeldSplitsKeepTheirSecondsAndRingsStillFillTheCycle) {
  ScriptedPrompts prompts;
  TDiagramForm* w = makeArtery(2);
  IntersectionLink* n = w->FFirstIntersection;
  IntersectionTimingRecord& t = n->Parameters().Timings[0];
  // Lead lefts on the arterial: ring 0 = through 0 + left 1, ring 2 = through 2.
  ASSERT_DOUBLE_EQ(ring(t, 0) + ring(t, 2), 100);

  const IntersectionTimingRecord free = t;
  RescaleFreeSplits(w, n->Parameters().Record, t, 0.8);  // 80 s to 100 s, nothing held
  EXPECT_EQ(std::memcmp(&free, &t, sizeof t), 0);

  // The second member, 1, marks the split as held. 40 percent of 80 s is 32 s, or 32 percent of
  // 100 s; the 8 points set free go to the other splits in proportion, so their 60 points become
  // 68 and the left of 10 becomes about 11.33.
  t.Approaches[0].Splits[MVThrough] = {40, 1, 0};
  t.Approaches[1].Splits[MVLeft].Split = 10;
  RescaleFreeSplits(w, n->Parameters().Record, t, 0.8);
  EXPECT_FLOAT_EQ(t.Approaches[0].Splits[MVThrough].Split, 32);
  EXPECT_NEAR(t.Approaches[1].Splits[MVLeft].Split, 10 * (0.8 + 0.2 * 100 / 60), 1e-4);
  EXPECT_NEAR(ring(t, 0) + ring(t, 2), 100, 1e-4);
  EXPECT_NEAR(ring(t, 1) + ring(t, 3), 100, 1e-4);
  EXPECT_TRUE(prompts.requests().isEmpty());

  // Held splits beyond the new cycle: one warning, the splits stay.
  t.Approaches[0].Splits[MVThrough] = {60, 1, 0};
  t.Approaches[1].Splits[MVLeft].Split = 10;
  t.Approaches[2].Splits[MVThrough].Split = 30;
  n->Parameters().Record.Name.assign(QStringLiteral("Main & 1st"));
  const IntersectionTimingRecord before = t;
  // At a factor of 2 the held 60 percent would become 120, more than the whole cycle.
  RescaleFreeSplits(w, n->Parameters().Record, t, 2.0);
  EXPECT_EQ(std::memcmp(&before, &t, sizeof t), 0);
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].text,
            QStringLiteral("Cannot hold splits fixed.\r\nThe sum of the fixed splits at\n  \"Main & 1st\"\nof\n"
                           "  \"Arterial/Diagram Window #1\"\nexceeds the new cycle length."));
  EXPECT_EQ(prompts.requests()[0].helpContext, 91);
}

TEST_F(CycleChange, AdjustedCyclesSnapToTheNearestFactor) {
  TDiagramForm* w = makeArtery(3);
  const struct {
    uint8_t from;
    double x;
    uint8_t to;
  } cases[] = {{ACHalf, 0.8, ACOneThird}, {ACFull, 2.5, ACDouble}, {ACFull, 1.75, ACDouble}, {ACDouble, 1.0, ACDouble},
               {ACFull, 0.55, ACHalf}};
  // The old factor times x is matched to the nearest known one: a half times 0.8 is 0.4, which is
  // 0.067 from a third but 0.1 from a half. A product above double, such as 2.5, ends at double.
  for (const auto& c : cases) {
    IntersectionTimingRecord& t = w->FFirstIntersection->Parameters().Timings[0];
    t.AdjustedCycle = c.from;
    SnapAdjustedCycles(FirstArterialFrame(), nullptr, 0, c.x);
    EXPECT_EQ(t.AdjustedCycle, c.to) << int(c.from) << " x " << c.x;
  }
}

TEST_F(CycleChange, UnitFactorsFollowTheAdjustedCycle) {
  UnitPrefs.OffsetUnit = 1;
  UnitPrefs.SplitUnit = 0;
  // Offsets are in seconds here and splits in percent. The doubled 80 s cycle lasts 160 s, so one
  // second of offset is 100/160 percent.
  CycleUnitFactors f = CycleUnitFactorsFor(ACDouble);  // 80 s plan
  EXPECT_DOUBLE_EQ(f.OffsetUnitToPercent, 100.0 / 160);
  EXPECT_DOUBLE_EQ(f.OffsetUnitToSeconds, 1.0);
  EXPECT_DOUBLE_EQ(f.SplitUnitToPercent, 1.0);
  UnitPrefs.OffsetUnit = 0;
  UnitPrefs.SplitUnit = 1;
  // With the units swapped, half of 80 s is 40 s: one percent of offset is 0.4 s and one second of
  // split is 2.5 percent.
  f = CycleUnitFactorsFor(ACHalf);
  EXPECT_DOUBLE_EQ(f.OffsetUnitToPercent, 1.0);
  EXPECT_DOUBLE_EQ(f.OffsetUnitToSeconds, 0.4);
  EXPECT_DOUBLE_EQ(f.SplitUnitToPercent, 2.5);
}

TEST_F(CycleChange, SpeedsScaleOnlyWhenTheUserAgrees) {
  struct Recorder : UndoRecorder {
    int speeds = 0;
    void ScaleSpeeds() override { ++speeds; }
  } recorder;
  installUndoRecorder(&recorder);
  TDiagramForm* w = makeArtery(2);
  Repaints view(w);
  ScriptedPrompts prompts;
  prompts.answers({PbNo, PbYes});
  const float speed = w->FFirstIntersection->Parameters().Timings[0].Approaches[0].DesignSpeed;
  OfferSpeedRescaling(FirstArterialFrame(), nullptr, 0, 0.8);
  EXPECT_EQ(w->FFirstIntersection->Parameters().Timings[0].Approaches[0].DesignSpeed, speed);
  // A refusal still repaints the arterial once, yet records no undo step.
  EXPECT_EQ(view.count, 1);
  EXPECT_EQ(recorder.speeds, 0);
  OfferSpeedRescaling(FirstArterialFrame(), nullptr, 0, 0.8);
  const auto& t = w->FFirstIntersection->Parameters().Timings[0];
  EXPECT_FLOAT_EQ(t.Approaches[0].DesignSpeed, float(speed * 0.8));
  EXPECT_FLOAT_EQ(t.Approaches[1].DesignSpeed, float(speed * 0.8));
  EXPECT_FLOAT_EQ(t.Approaches[2].DesignSpeed, speed);  // not linked across: cross street stays
  EXPECT_EQ(recorder.speeds, 1);
  EXPECT_EQ(view.count, 2);
  ASSERT_EQ(prompts.requests().size(), 2);
  EXPECT_EQ(prompts.requests()[0].helpContext, 94);
  OfferSpeedRescaling(FirstArterialFrame(), nullptr, 0, 1.0);  // no change: no question
  EXPECT_EQ(prompts.requests().size(), 2);
  // The recorder is a local object, so it has to be uninstalled before the test returns.
  installUndoRecorder(nullptr);
}

TEST(SelectCycle, ChoicesShowWholeSecondsAndClosingKeepsTheExistingCycle) {
  const SelectCycleTexts t = PrepareSelectCycle(QStringLiteral("AM Peak"), 90, 80);
  EXPECT_EQ(t.ExistingItem, QStringLiteral("80 sec (existing diagram)"));
  EXPECT_EQ(t.PastedItem, QStringLiteral("90 sec (merged or pasted diagram)"));
  EXPECT_TRUE(t.Query.startsWith(QStringLiteral("The cycle length in timing plan \"AM Peak\" of the diagram(s)")));
  EXPECT_EQ(PrepareSelectCycle(QString(), 89.6, 80).PastedItem, QStringLiteral("90 sec (merged or pasted diagram)"));
  EXPECT_TRUE(KeepExistingCycle(QStringLiteral("AM Peak"), 90, 80));

  TSelectCycleDlg dialog;
  dialog.Prepare(QStringLiteral("AM Peak"), 90, 80);
  // Nothing has been chosen yet: the existing cycle is the preset answer.
  EXPECT_TRUE(dialog.KeepExistingCycle());
  EXPECT_EQ(dialog.ExistingItem->text(), t.ExistingItem);
  dialog.PastedItem->setChecked(true);
  EXPECT_FALSE(dialog.KeepExistingCycle());
}
