// The phase and movement parameters dialog without its widgets: which
// movements take the values, the refused clearance raises, the pedestrian
// movement, and the bands that follow the lost times.
#include "parametersfixture.h"
#include "editing/movementparameters.h"
#include "model/document.h"
#include "model/lists.h"
#include "model/offsets.h"
#include "platform/installslots.h"

#include <cstring>

using namespace wl;
using namespace wl::test;

namespace {

// Each test opens the dialog through open(), edits its fields and calls Apply(), then reads the
// result straight from the records the base fixture reaches. No widget takes part, so the rules of
// the dialog are tested by themselves.
class MovementParametersTest : public ParametersTest {
protected:
  // Each call replaces the dialog held by the fixture, which destroys the earlier one. A reference
  // from an earlier call must not be used afterwards. Without own the values go to the document;
  // with it they go to that working copy.
  MovementParameters& open(IntersectionLink* n, int approach, int movement, EditorWorkingCopy* own = nullptr) {
    dialog = std::make_unique<MovementParameters>();
    dialog->Load({ArterialFrameOf(n), n, approach, movement, own});
    return *dialog;
  }
  // Every movement everywhere.
  void wholeNetwork(MovementParameters& d) {
    // These three only widen the places that take the values. ApplyMovement is left as loaded, so
    // the choice by phase number still narrows what is written.
    d.fields().ApplyApproach = 1;
    d.fields().ApplyIntersection = 1;
    d.fields().ApplyArtery = 1;
  }
  // The reference leads into the live record, so a test can prepare a value through it and later
  // read what Apply() wrote.
  static PhaseMovementRecord& movement(IntersectionLink* n, int a, int m) {
    return record(n).Approaches[a].Movements[m];
  }
  std::unique_ptr<MovementParameters> dialog;
};

// Bands with values no recomputation gives, to see which ones were recomputed.
void spoilBands(IntersectionLink* n) {
  for (auto& block : n->Parameters().Timing(0)->Directions)
    for (BandEntry& e : block.Bands) {
      // Only the bands of timing 0 are spoiled, in both directions. A recomputation overwrites
      // them, while an untouched intersection keeps them.
      e.Offset = 77.7f;
      e.Width = 1.5f;
    }
}

bool bandsSpoiled(IntersectionLink* n) {
  // One entry is enough as a probe, because spoilBands fills them alike. 1.5 has an exact float
  // form, so comparing with == is reliable here.
  return n->Parameters().Timing(0)->Directions[0].Bands[0].Width == 1.5f;
}

}  // namespace

TEST_F(MovementParametersTest, RaisingYellowOfAPhaseNumberRefusesWhereTheSplitOverflowsAndListsIt) {
  ScriptedPrompts prompts;
  // The tight split is at the second intersection while the dialog opens on the first, so the
  // refusal can only come from spreading the values over the network.
  IntersectionLink* tight = north->FFirstIntersection->Next;
  ASSERT_EQ(movement(tight, 0, MVThrough).PhaseNumber, 2);
  // 5.6 s of the 80 s cycle (0.6 s tolerance): the clearances may grow by 2.7 s at most.
  timing(tight).Approaches[0].Splits[MVThrough].Split = 7;
  movement(tight, 0, MVThrough).Walk = 0;
  movement(tight, 0, MVThrough).FlashingDontWalk = 0;
  // Both values are taken before Apply(): one must survive because its raise is refused, the other
  // because its movement has a different phase number.
  const float yellow = movement(tight, 0, MVThrough).Yellow;
  const float otherPhase = movement(tight, 1, MVThrough).Yellow;

  MovementParameters& d = open(north->FFirstIntersection, 0, MVThrough);
  // The loaded defaults are checked first, since the rest of the test relies on ApplyMovement
  // staying 2, the choice by phase number.
  EXPECT_EQ(d.fields().ApplyMovement, 2);
  EXPECT_TRUE(d.fields().ApplyOnlyLike);
  // With this cleared, the loop below may expect 6 s at each phase 2 movement outside the tight
  // intersection, whatever yellow it had before.
  d.fields().ApplyOnlyLike = false;
  wholeNetwork(d);
  d.fields().Yellow.setText(QStringLiteral("6"));
  // A refused movement does not make Apply() fail. It still returns true, writes the movements
  // that fit and reports the others in a warning.
  ASSERT_TRUE(d.Apply());

  EXPECT_FLOAT_EQ(movement(tight, 0, MVThrough).Yellow, yellow);
  EXPECT_FLOAT_EQ(movement(tight, 1, MVThrough).Yellow, otherPhase);  // phase 6: not this number
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    if (n == tight) return;
    for (int a = 0; a < ApproachCount; ++a)
      for (int m = 0; m < MovementCount; ++m)
        if (movement(n, a, m).PhaseNumber == 2) EXPECT_FLOAT_EQ(movement(n, a, m).Yellow, 6);
  });
  // One prompt gathers the refusals of the whole Apply(). This has to be an ASSERT because the
  // next line reads the first request.
  ASSERT_EQ(prompts.requests().size(), 1);
  const PromptRequest& r = prompts.requests()[0];
  EXPECT_EQ(r.caption, QStringLiteral("Warning"));
  EXPECT_EQ(r.text, QStringLiteral("New clearance time not applied to the following movements because the total "
                                   "clearance time would exceed the split:"));
  // The intersection forms a heading line, and its refused movements follow, indented by a tab.
  EXPECT_EQ(r.lines, QStringList({QStringLiteral("\"Crossing 2\" of \"Main Street\""),
                                  QStringLiteral("\tNorthbound Through (Phase 2)")}));
  EXPECT_EQ(r.helpContext, 14);
  // The first ampersand marks the menu's access key; the doubled one is displayed as a single
  // ampersand. The step exists although one movement was refused.
  EXPECT_EQ(list.UndoCaption(), QStringLiteral("&Undo Phase && Movement Change"));

  // Lowering always goes through.
  ScriptedPrompts quiet;
  // This destroys the first dialog, so d is dangling from here on.
  MovementParameters& lower = open(north->FFirstIntersection, 0, MVThrough);
  lower.fields().ApplyOnlyLike = false;
  wholeNetwork(lower);
  lower.fields().Yellow.setText(QStringLiteral("2"));
  ASSERT_TRUE(lower.Apply());
  EXPECT_FLOAT_EQ(movement(tight, 0, MVThrough).Yellow, 2);
  // The first recorder already holds a warning, so only a separate one can show that lowering the
  // yellow asks nothing.
  EXPECT_TRUE(quiet.requests().isEmpty());
}

// The check looks at the sum of yellow and all red, not at each value alone. When the sum would
// grow too far, only the raised value is refused and a lowered one is still written.
TEST_F(MovementParametersTest, ClearanceGrowthIsCheckedOnlyWhenTheSumGrows) {
  IntersectionLink* n = north->FFirstIntersection;
  // 7.2 s, and the split tolerance of whole-second splits (0.6 s).
  timing(n).Approaches[0].Splits[MVThrough].Split = 9.0f;
  PhaseMovementRecord& pm = movement(n, 0, MVThrough);
  pm = PhaseMovementRecord{0, 0, 3, 4, 2, 2, 2, 0, 0};  // yellow 3 + all red 4 = 7 s
  const struct {
    const char* allRed;
    float yellowAfter, allRedAfter;
    int warnings;
  } cases[] = {{"2", 5, 2, 0},   // +2 -2: nothing grows, no check
               {"3", 3, 3, 1}};  // +2 -1: grows by 1 to 8 s > 7.8 s: yellow refused, all red lowered
  for (const auto& c : cases) {
    // Apply() changes the same record that pm refers to, so both clearances go back to 3 and 4 s
    // before each case. This must precede open(), which loads the fields from the record.
    pm.Yellow = 3;
    pm.AllRed = 4;
    ScriptedPrompts prompts;
    MovementParameters& d = open(n, 0, MVThrough);
    d.fields().ApplyMovement = 0;
    d.fields().Yellow.setText(QStringLiteral("5"));
    d.fields().AllRed.setText(QLatin1String(c.allRed));
    ASSERT_TRUE(d.Apply());
    // In the second case the record ends at 3 + 3 = 6 s: the refused yellow keeps its 3 s and the
    // all red still drops from 4 to 3.
    EXPECT_FLOAT_EQ(pm.Yellow, c.yellowAfter) << c.allRed;
    EXPECT_FLOAT_EQ(pm.AllRed, c.allRedAfter) << c.allRed;
    EXPECT_EQ(prompts.requests().size(), c.warnings) << c.allRed;
  }
}

TEST_F(MovementParametersTest, ThePedestrianMovementKeepsItsFlashingDontWalkInTheYellowSlot) {
  IntersectionLink* n = north->FFirstIntersection;
  // The two slots get different values, so the 5.000 shown in the field can only have come from
  // Yellow.
  movement(n, 0, MVPedestrian).Yellow = 5;
  movement(n, 0, MVPedestrian).FlashingDontWalk = 0;
  MovementParameters& d = open(n, 0, MVPedestrian);
  EXPECT_TRUE(d.view().Pedestrian);
  EXPECT_EQ(d.view().Caption, QStringLiteral("Phase & Movement Parameters, North-South Pedestrian"));
  EXPECT_EQ(d.fields().FlashingDontWalk.text(), QStringLiteral("5.000"));
  // Yellow and lost times are hidden: even invalid text there does not count.
  d.fields().Yellow.setText(QStringLiteral("x"));
  d.fields().StartUpLostTime.setText(QStringLiteral("x"));
  d.fields().FlashingDontWalk.setText(QStringLiteral("7"));
  d.fields().ApplyMovement = 0;
  ASSERT_TRUE(d.Apply());
  // The edited value returns to the slot it was read from, and the record's own FlashingDontWalk
  // stays 0.
  EXPECT_FLOAT_EQ(movement(n, 0, MVPedestrian).Yellow, 7);
  EXPECT_FLOAT_EQ(movement(n, 0, MVPedestrian).FlashingDontWalk, 0);
  // A pedestrian value never goes to a vehicle movement.
  EXPECT_FLOAT_EQ(movement(n, 0, MVThrough).FlashingDontWalk, 0);
}

TEST_F(MovementParametersTest, TheClearanceLimitsFollowTheCycle) {
  MovementParameters& d = open(north->FFirstIntersection, 0, MVThrough);
  EXPECT_DOUBLE_EQ(double(d.fields().Yellow.rangeHigh()), 60.0);
  d.fields().Yellow.setText(QStringLiteral("61"));
  // The snapshot is taken after the text is set, so it shows that typing and a refused Apply()
  // both leave the document alone.
  const QByteArray before = documentBytes();
  // The range is checked before anything is written or pushed: 61 is above the limit of 60, so the
  // call fails, names the field to focus and adds no undo step.
  EXPECT_FALSE(d.Apply());
  EXPECT_EQ(d.focusControl(), QStringLiteral("Yellow"));
  EXPECT_EQ(documentBytes(), before);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(MovementParametersTest, ACopiedStartUpLostTimeRecomputesTheBandsOfThatIntersectionOnly) {
  IntersectionLink* n = north->FFirstIntersection->Next;
  // Two intersections are spoiled, the edited one and its neighbour, so the test sees both that
  // bands are recomputed and that the work stays local.
  spoilBands(n);
  spoilBands(north->FFirstIntersection);
  MovementParameters& d = open(n, 0, MVThrough);
  d.fields().ApplyMovement = 0;
  d.fields().StartUpLostTime.setText(QStringLiteral("4.5"));
  ASSERT_TRUE(d.Apply());
  EXPECT_FLOAT_EQ(movement(n, 0, MVThrough).StartUpLostTime, 4.5f);
  // This copy is taken after Apply(). Recomputing it must change nothing, which holds only if
  // Apply() already left freshly computed bands there.
  IntersectionTimingRecord expected = timing(n);
  for (int k = 0; k < 2; ++k) {
    // For each direction the offsets come before the widths, and 80 is the cycle in seconds.
    RecomputeBandOffsets(north->ArterialParms(), record(n), expected, k, 80);
    RecomputeBandWidths(north->ArterialParms(), record(n), expected, k, 80);
  }
  EXPECT_EQ(std::memcmp(&expected, &timing(n), sizeof expected), 0);
  EXPECT_FALSE(bandsSpoiled(n));
  EXPECT_TRUE(bandsSpoiled(north->FFirstIntersection));
}

TEST_F(MovementParametersTest, UndoRecomputesTheBandsWhereALostTimeComesBack) {
  IntersectionLink* changed = east->FFirstIntersection->Next;
  const QByteArray before = documentBytes();
  // The step is added before the edit so that it holds the old lost time to go back to.
  list.Add(std::make_unique<TUndoEditMovement>());
  movement(changed, 2, MVThrough).StartUpLostTime += 1;  // a cross-street start-up lost time
  // Spoiling follows the creation of the step. Undo must then recompute the bands where the lost
  // time differs, and leave the first intersection's spoiled values standing.
  spoilBands(changed);
  spoilBands(east->FFirstIntersection);
  list.Undo();
  EXPECT_FALSE(bandsSpoiled(changed));
  EXPECT_TRUE(bandsSpoiled(east->FFirstIntersection));
  IntersectionTimingRecord expected = timing(changed);
  for (int k = 0; k < 2; ++k) {
    RecomputeBandOffsets(east->ArterialParms(), record(changed), expected, k, 80);
    RecomputeBandWidths(east->ArterialParms(), record(changed), expected, k, 80);
  }
  EXPECT_EQ(std::memcmp(&expected, &timing(changed), sizeof expected), 0);
  (void)before;
}

TEST_F(MovementParametersTest, ThisIntersectionWritesTheEditorsRecordsAndPushesNothing) {
  IntersectionLink* n = north->FFirstIntersection;
  // The working copy starts with the document's values but is separate from it, as the unchanged
  // document bytes below confirm.
  EditorWorkingCopy own{record(n), timing(n)};
  const QByteArray before = documentBytes();
  MovementParameters& d = open(n, 0, MVThrough, &own);
  d.fields().Yellow.setText(QStringLiteral("4"));
  ASSERT_TRUE(d.Apply());
  EXPECT_FLOAT_EQ(own.Intersection.Approaches[0].Movements[MVThrough].Yellow, 4);
  EXPECT_EQ(documentBytes(), before);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(DiagramSaved());
}

namespace {
// The hook is installed as a plain function pointer and cannot capture test state, so its input
// and answer live here. -1 means it was not called, since approaches count from 0.
int measuredApproach = -1;
double measuredAnswer = 0;
double fakeStartUpLostTimeDialog(TDiagramForm*, IntersectionLink*, int approach) {
  measuredApproach = approach;
  return measuredAnswer;
}
}  // namespace

// The start-up lost time button asks the trip-selection dialog only where
// trip logs measured a start-up; a cancelled dialog changes nothing.
TEST_F(MovementParametersTest, TheStartUpLostTimeButtonTakesTheMeasuredAverage) {
  IntersectionLink* n = north->FFirstIntersection;
  // Without an installed dialog there is nothing to ask. Once it is installed, the missing trip
  // logs still keep the answer false.
  EXPECT_FALSE(StartUpLostTimeMeasurable(north, n, 0, MVThrough)) << "no dialog";
  const ScopedInstall installed(installStartUpLostTimeDialog, &fakeStartUpLostTimeDialog);
  EXPECT_FALSE(StartUpLostTimeMeasurable(north, n, 0, MVThrough)) << "no trip logs";
  EXPECT_FALSE(StartUpLostTimeMeasurable(north, n, 0, MVLeft));
  EXPECT_FALSE(StartUpLostTimeMeasurable(north, n, 2, MVThrough));

  EditorWorkingCopy own{record(n), timing(n)};
  MovementParameters& d = open(n, 1, MVThrough, &own);
  measuredAnswer = 3.5;
  d.StartUpLostTimeBtnClick();
  // The click handler checks the enabled state itself, so calling it directly on a disabled button
  // does not reach the hook.
  EXPECT_EQ(measuredApproach, -1) << "a disabled button opens nothing";
  d.EnableStartUpLostTime(true);
  d.StartUpLostTimeBtnClick();
  EXPECT_EQ(measuredApproach, 1);
  EXPECT_DOUBLE_EQ(d.fields().StartUpLostTime.getUnscaledFloat(), 3.5);
  // A negative answer stands for a cancelled dialog, so the field keeps the 3.5 from the click
  // before.
  measuredAnswer = -1;
  d.StartUpLostTimeBtnClick();
  EXPECT_DOUBLE_EQ(d.fields().StartUpLostTime.getUnscaledFloat(), 3.5);
  ASSERT_TRUE(d.Apply());
  EXPECT_FLOAT_EQ(own.Intersection.Approaches[1].Movements[MVThrough].StartUpLostTime, 3.5f);
}
