// The editor's commit: every check of the validation through the scripted
// prompts, the apply step with its downstream offers, and one Undo giving
// the document back byte for byte.
#include "editing/editorcommit.h"
#include "editing/undo_snapshots.h"
#include "files/diagramfiles.h"
#include "model/geodesy.h"
#include "model/geogeometry.h"
#include "model/movementnames.h"
#include "model/undohooks.h"
#include "model/units.h"
#include "../files/richdocument.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace wl::test {
namespace {

// Takes the place of the ID increment dialog. It records the message of each call and writes the
// step only when it accepts, so a refusal leaves the caller's value untouched. With the defaults
// it declines, so a test that wants IDs carried downstream must set answer first.
struct ScriptedIdChooser : IdIncrementChooser {
  bool answer = false;
  int step = 1;
  QStringList messages;
  bool Choose(const QString& message, int& s) override {
    messages << message;
    if (answer) s = step;
    return answer;
  }
};

// The whole document as bytes. Tests take one before an action and one after its Undo, so a field
// that Undo forgets shows up even when no expectation names it.
QByteArray Serialise() { return StoreDiagramStream(nullptr); }

// Feet east or north of a reference point, as geographic coordinates.
constexpr double BaseLatitude = 0.7;
// Both angles are in radians, as the cosine in Measure requires: 0.7 is about 40.1 degrees north
// and -1.5 about 85.9 degrees west.
constexpr double BaseLongitude = -1.5;
// The distance from the earth's centre to the reference point, in feet. Dividing a ground distance
// by it gives an angle in radians. This treats the surroundings as a sphere, so offsets come out
// close to the requested feet but not exact; tests that need the exact distance ask the model for
// it.
double EarthRadiusFeet() { return ECEFLength(GeodeticToECEF(BaseLatitude, BaseLongitude, 0)) / MetresPerFoot; }

// Adds one GPS fix at an offset from the reference point, negative values meaning west or south.
// The east offset is also divided by the cosine of the latitude, because meridians converge: at
// 0.7 radians the cosine is about 0.765, so 100 ft east needs the longitude angle that 131 ft
// would take at the equator.
void Measure(IntersectionLink* node, double eastFeet, double northFeet, const QString& name = QStringLiteral("fix")) {
  GPSPositionMeasurement m{};
  m.Name.assign(name);
  m.Latitude = BaseLatitude + northFeet / EarthRadiusFeet();
  m.Longitude = BaseLongitude + eastFeet / (EarthRadiusFeet() * std::cos(BaseLatitude));
  m.Height = 0;
  node->Parameters().Measurements.push_back(m);
  // The intersection's position is derived from its list of fixes, so it has to be averaged again
  // after each addition; otherwise the checks would judge a stale position.
  AverageIntersectionPosition(node);
}

// Gives each test an empty document with its own undo list, recorder and ID chooser hooked into
// the program's global slots. The usual pattern is to build an arterial, serialise it, copy it
// into an input, change the copy, run the commit, and then undo and compare bytes.
class EditorCommit : public ::testing::Test {
protected:
  // The recorder writes to the list, so both are installed together, along with the chooser. The
  // hooks point at members of this fixture and must not outlive it.
  void SetUp() override {
    ResetWholeDocument();
    installDocumentUndoList(&list);
    installUndoRecorder(&recorder);
    installIdIncrementChooser(&chooser);
  }
  // The hooks are taken out first, so that the global slots no longer point at members about to be
  // destroyed and clearing up is not recorded. The list is emptied before the document its
  // operations belong to is reset.
  void TearDown() override {
    installIdIncrementChooser(nullptr);
    installUndoRecorder(nullptr);
    installDocumentUndoList(nullptr);
    list.Clear();
    ResetWholeDocument();
  }

  // An eastbound arterial of n intersections 500 ft apart, laid out on one row.
  TDiagramForm* Arterial(int n) {
    // Intersections are numbered from 1, so number 2 stands at X = 1000, a value later tests rely
    // on. All share Y = 0, which makes this the straight row that the layout tests start from.
    TDiagramForm* w = CreateArterialFrame(false, false);
    w->ArterialParms().Orientation = OREast;
    for (int i = 1; i <= n; ++i) {
      IntersectionRecord& r = InsertIntersection(w, i, false)->Parameters().Record;
      r.LayoutX = 500.0f * float(i);
      r.LayoutY = 0;
    }
    // Timing looks up the plan through CurrentPlanIndex, and the code under test may consult the
    // current window as well, so the new arterial becomes current. When a test builds two, the
    // second one ends up current.
    CurrentDiagramWindow() = w;
    return w;
  }

  // A reference into the document itself, not a copy: writing through it changes the stored timing
  // of the current plan. The pointer is dereferenced without a test, so the intersection must have
  // a record for that plan.
  static IntersectionTimingRecord& Timing(IntersectionLink* node) {
    return *node->Parameters().Timing(CurrentPlanIndex());
  }

  // The controls as a freshly loaded editor holds them.
  static EditorCommitInput InputFor(TDiagramForm* w, IntersectionLink* node) {
    // Copies the records as they are now, so call it after the document has been set up. Edits a
    // test then makes to Controls count as typed by the user, and the commit sees them as
    // differences from the document. The scale of 1 keeps distances in the document's unit, with
    // one decimal as the field shows it.
    EditorCommitInput in;
    in.Diagram = w;
    in.Node = node;
    in.Controls.Intersection = node->Parameters().Record;
    in.Controls.Timing = Timing(node);
    in.DistanceScale = 1;
    in.DistanceDecimals = 1;
    return in;
  }

  // Undoes everything pushed since `count` operations were on the list.
  void UndoBackTo(int count) {
    while (list.Count() > count) list.Undo();
  }

  // Declared before the recorder, which takes its address. Members are destroyed in reverse order,
  // so the list outlives the recorder that refers to it.
  TUndoList list;
  DocumentUndoRecorder recorder{&list};
  ScriptedIdChooser chooser;
  ScriptedPrompts prompts;
};

// ---- Validation --------------------------------------------------------------------

TEST_F(EditorCommit, EveryValidationTextNamesItsPageAndControl) {
  // One row breaks one rule. The change edits a fresh working copy, and the text function builds
  // the expected line from that same edited copy, so movement names and seconds follow the record
  // instead of being spelled out here. Help, page and control say where a refusal should send the
  // user.
  struct Case {
    const char* name;
    std::function<void(EditorWorkingCopy&)> change;
    std::function<QString(const ArterialParmRecord&, const EditorWorkingCopy&)> text;  // the expected line
    int help;
    int page;
    QString control;
    // Bits set in the preference while the two answers are tried. They allow a row to silence a
    // warning that its change would bring up besides the one under test.
    uint16_t warningsOff = 0;
    bool maskable = true;  // has its bit in "Warn me when"
  };
  // Fills in the first time, the movement name and the second time, with one decimal for the
  // seconds. Passing all three strings to a single arg call replaces them in one pass, so a
  // percent sign inside a street name cannot be taken for a placeholder.
  const auto timingText = [](const char* f, double a, const QString& movement, double b) {
    return QString::fromLatin1(f).arg(QString::number(a, 'f', 1), movement, QString::number(b, 'f', 1));
  };
  // Plan cycle 100 s by default (the preference); splits of the default intersection.
  const Case cases[] = {
      {"yellow trap",
       [](EditorWorkingCopy& c) {
         // Approach 0's protected left turn comes last while the opposing approach 1 may turn left
         // on a gap. When approach 1's green ends, its waiting driver may assume that oncoming
         // traffic is stopping too, although that traffic keeps its green alongside the lagging
         // left.
         c.Timing.Approaches[0].LeftTurnPhasing = LTPLag;
         c.Intersection.Approaches[1].PermittedLeft = 1;
       },
       [](const ArterialParmRecord& a, const EditorWorkingCopy& c) {
         const IntersectionRecord& r = c.Intersection;
         return QStringLiteral("The permitted %1 is followed by a lagging, protected %2.\r\nThis can create a "
                               "\"yellow trap\" and is often prohibited due to safety concerns.\r\n")
             .arg(DescribeMovement(a, r, 1, false, MVLeft), DescribeMovement(a, r, 0, true, MVLeft));
       },
       14, EPTimings, QStringLiteral("LeftPhaseRight")},
      {"yellow and all-red longer than the split",
       [](EditorWorkingCopy& c) {
         // 60 + 2 gives the 62 seconds of the expected text. Both values also count towards the
         // walk and clearance total, so that total exceeds the split as well; this row therefore
         // sets a bit in warningsOff.
         c.Intersection.Approaches[2].Movements[MVThrough].Yellow = 60;
         c.Intersection.Approaches[2].Movements[MVThrough].AllRed = 2;
       },
       [&](const ArterialParmRecord& a, const EditorWorkingCopy& c) {
         // Splits are stored as a percentage of the cycle. With a 100 s cycle the percentage and
         // the seconds are the same number, for example 45 percent is 45 s; with a 120 s cycle it
         // would be 54 s.
         const double seconds = CurrentPlan().CycleLength * c.Timing.Approaches[2].Splits[MVThrough].Split / 100.0;
         return timingText("The total Yellow + All Red clearance time (%1 seconds) exceeds the split for the %2 (%3 "
                           "seconds).\r\n",
                           62, DescribeMovement(a, c.Intersection, 2, true, MVThrough), seconds);
       },
       14, EPTimings, QStringLiteral("ThroughSplitInto"), uint16_t(1u << 2)},
      {"walk and clearances longer than the split",
       [](EditorWorkingCopy& c) { c.Intersection.Approaches[0].Movements[MVThrough].Walk = 95; },
       [&](const ArterialParmRecord& a, const EditorWorkingCopy& c) {
         // The expected total is summed from the edited record, so the row holds whatever the
         // default clearances are. A walk of 95 s leaves hardly any of a 100 s cycle, which puts
         // the total above the split.
         const PhaseMovementRecord& m = c.Intersection.Approaches[0].Movements[MVThrough];
         const double seconds = CurrentPlan().CycleLength * c.Timing.Approaches[0].Splits[MVThrough].Split / 100.0;
         return timingText("The Walk + Flashing Don't Walk + Yellow + All Red clearance time (%1 seconds) exceeds the "
                           "split for the %2 (%3 seconds).\r\n",
                           double(m.Walk) + double(m.FlashingDontWalk) + double(m.Yellow) + double(m.AllRed),
                           DescribeMovement(a, c.Intersection, 0, true, MVThrough), seconds);
       },
       14, EPTimings, QStringLiteral("ThroughSplitRight")},
      {"split below the minimum",
       [](EditorWorkingCopy& c) { c.Intersection.Approaches[3].Movements[MVThrough].MinimumSplit = 99; },
       [](const ArterialParmRecord& a, const EditorWorkingCopy& c) {
         // The minimum of 99 s could only be met by a split of nearly the whole 100 s cycle. Only
         // the split's own seconds are computed here, since the minimum is fixed text in the
         // expected line.
         const double seconds = CurrentPlan().CycleLength * c.Timing.Approaches[3].Splits[MVThrough].Split / 100.0;
         return QStringLiteral("The split (%1 seconds) is less than the minimum split (99.0 seconds) for the %2.\r\n")
             .arg(QString::number(seconds, 'f', 1), DescribeMovement(a, c.Intersection, 3, true, MVThrough));
       },
       14, EPTimings, QStringLiteral("ThroughSplitOutOf")},
      {"same phase number, different clearances",
       [](EditorWorkingCopy& c) {
         // Approach 2's through movement takes the phase number that approach 0's through movement
         // has in the default intersection, and one more second of yellow. Sharing a number is not
         // enough for the warning; the clearances must differ too. The row is not maskable, so the
         // masked run below asserts nothing for it.
         c.Intersection.Approaches[2].Movements[MVThrough].PhaseNumber = 2;
         c.Intersection.Approaches[2].Movements[MVThrough].Yellow += 1;
       },
       [](const ArterialParmRecord& a, const EditorWorkingCopy& c) {
         const IntersectionRecord& r = c.Intersection;
         return QStringLiteral("There are different clearance times for the %1 and the %2, but their phase numbers "
                               "are the same.\r\n")
             .arg(DescribeMovement(a, r, 0, false, MVThrough), DescribeMovement(a, r, 2, true, MVThrough));
       },
       14, EPTimings, QStringLiteral("ThroughSplitRight"), 0, false},
      {"every split fixed",
       [](EditorWorkingCopy& c) {
         // The warning needs every split of every approach held, including movements the default
         // intersection may not use, so the loop covers them all.
         for (auto& a : c.Timing.Approaches)
           for (auto& s : a.Splits) s.Held = 1;
       },
       [](const ArterialParmRecord&, const EditorWorkingCopy&) {
         return QStringLiteral("All splits are fixed.\r\nIf you should change the cycle length, this is the same as "
                               "having no splits fixed!");
       },
       91, EPTimings, QStringLiteral("ThroughSplitFixedRight")},
  };
  // The middle one of three has a neighbour on both sides, so checks that look at the previous or
  // next intersection have something to work on.
  TDiagramForm* w = Arterial(3);
  IntersectionLink* node = IntersectionAt(w, 2);
  {
    // The default intersection passes every check.
    EditorCommitInput in = InputFor(w, node);
    // The baseline for the whole table: since the unchanged copy is silent, a prompt further down
    // comes from the row's own change. The assertion stops the test here if that does not hold.
    EXPECT_TRUE(ValidateParameters(in, false).Allowed);
    ASSERT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('|').toStdString();
  }
  for (const Case& c : cases) {
    // The answer also serves as the second argument, which selects between the wording for leaving
    // the editor and the one for applying. Yes is therefore tried with "Exit anyway?" and No with
    // "Apply changes anyway?".
    for (bool answerYes : {false, true}) {
      prompts.clear();
      // Set again on each pass, because the masked run at the end of the previous row leaves all
      // the bits on.
      DesktopPrefs.WarningsOff = c.warningsOff;
      EditorCommitInput in = InputFor(w, node);
      c.change(in.Controls);
      prompts.answer(answerYes ? PbYes : PbNo);
      const ValidationResult r = ValidateParameters(in, answerYes);
      // Has to be an assertion that stops the test, as the next line takes the first request.
      ASSERT_EQ(prompts.requests().size(), 1) << c.name;
      const PromptRequest& box = prompts.requests()[0];
      EXPECT_EQ(box.caption, QStringLiteral("Confirmation")) << c.name;
      EXPECT_EQ(box.text, answerYes ? QStringLiteral("Exit anyway?") : QStringLiteral("Apply changes anyway?"));
      EXPECT_EQ(box.buttons, PbYes | PbNo | PbHelp);
      // Looks for the line among those in the box instead of comparing the whole list, so another
      // warning raised by the same change does not fail the row.
      EXPECT_TRUE(box.lines.contains(c.text(w->ArterialParms(), in.Controls)))
          << c.name << ": " << box.lines.join('|').toStdString();
      EXPECT_EQ(box.helpContext, c.help) << c.name;
      EXPECT_EQ(r.Allowed, answerYes) << c.name;
      // The page and control are where the editor should go after a refusal. They are not checked
      // when the user accepts, since the commit then goes ahead.
      if (!answerYes) {
        EXPECT_EQ(r.Page, c.page) << c.name;
        EXPECT_EQ(r.FocusControl, c.control) << c.name;
      }
    }
    // The warning's bit in "Warn me when" silences it.
    prompts.clear();
    // Sets all sixteen bits. No answer is queued, because a maskable warning should neither prompt
    // nor block.
    DesktopPrefs.WarningsOff = 0xFFFF;
    EditorCommitInput in = InputFor(w, node);
    c.change(in.Controls);
    if (c.maskable) {
      EXPECT_TRUE(ValidateParameters(in, false).Allowed) << c.name;
      EXPECT_TRUE(prompts.requests().isEmpty()) << c.name;
    }
  }
}

TEST_F(EditorCommit, SplitsThatMissTheCycleExplainTheirRings) {
  TDiagramForm* w = Arterial(2);
  EditorCommitInput in = InputFor(w, w->FFirstIntersection);
  // Lengthens the opposing through splits by 7 points each. Nothing else is shortened to make
  // room, so the phases add up to more than the cycle: 7 s too many at 100 s.
  in.Controls.Timing.Approaches[0].Splits[MVThrough].Split += 7;
  in.Controls.Timing.Approaches[1].Splits[MVThrough].Split += 7;
  prompts.answer(PbNo);
  const ValidationResult r = ValidateParameters(in, false);
  ASSERT_EQ(prompts.requests().size(), 1);
  // value(0) yields an empty string when the box has no lines, so a missing line fails the
  // expectations below instead of reading out of range.
  const QString line = prompts.requests()[0].lines.value(0);
  EXPECT_TRUE(line.startsWith(QStringLiteral("Splits' sum is not equal to the cycle length.\r\nPhases of longer ring:")))
      << line.toStdString();
  EXPECT_TRUE(line.endsWith(QStringLiteral("\r\n")));
  EXPECT_EQ(prompts.requests()[0].helpContext, 97);
  EXPECT_FALSE(r.Allowed);
  EXPECT_EQ(r.Page, EPTimings);
  EXPECT_EQ(r.FocusControl, QStringLiteral("ThroughSplitRight"));
}

// Checks both signs of a leak: the serialised bytes must be equal and the undo list must stay
// empty. The copy holds a wrong split, which forces a prompt, and a typed name, which must stay in
// the controls when validation is refused.
TEST_F(EditorCommit, ValidationLeavesTheDocumentAsItWas) {
  TDiagramForm* w = Arterial(3);
  IntersectionLink* node = IntersectionAt(w, 2);
  EditorCommitInput in = InputFor(w, node);
  in.Controls.Timing.Approaches[0].Splits[MVThrough].Split += 9;
  in.Controls.Intersection.Name.assign(QStringLiteral("Typed"));
  const QByteArray before = Serialise();
  prompts.answer(PbNo);
  EXPECT_FALSE(ValidateParameters(in, true).Allowed);
  EXPECT_EQ(Serialise(), before);
  EXPECT_EQ(list.Count(), 0);
}

// ---- Geographic checks ---------------------------------------------------------------

TEST_F(EditorCommit, MeasurementsCloserToTheNeighbourMoveThereAndComeBackWithUndo) {
  DesktopPrefs.WarningsOff = uint16_t(1u << 10);  // no distance offers here
  TDiagramForm* w = Arterial(3);
  IntersectionLink* node = IntersectionAt(w, 2);
  IntersectionLink* next = node->Next;
  Measure(node, 0, 0, QStringLiteral("a"));
  // The three fixes lie at 0, 900 and 10 ft, so their centroid is about 303 ft east. This one is
  // some 597 ft from it but only about 100 ft from the next intersection at 1000 ft. The other two
  // are much nearer to their own centroid, hence "1 of the 3" in the prompt.
  Measure(node, 900, 10, QStringLiteral("stray"));
  Measure(node, 10, 0, QStringLiteral("b"));
  Measure(next, 1000, 0, QStringLiteral("next"));
  // Taken after the fixes are in place, so it is the state that Undo must return to.
  const QByteArray before = Serialise();
  EditorCommitInput in = InputFor(w, node);
  prompts.answer(PbYes);
  EXPECT_TRUE(ValidateParameters(in, false).Allowed);
  ASSERT_EQ(prompts.requests().size(), 1) << prompts.texts().join('|').toStdString();
  EXPECT_EQ(prompts.requests()[0].text,
            QStringLiteral("1 of the 3 geographic coordinate measurements are closer to the centroid of\r\n\t%1\r\n"
                           "than they are this centroid.\r\nThis may mean they belong there and were mistakenly "
                           "applied to this intersection instead.\r\nWould you like to move these measurements?")
                .arg(IntersectionDisplayName(next->Parameters())));
  EXPECT_EQ(prompts.requests()[0].helpContext, 204);
  // The stray was in the middle, so "b" closes up to index 1 here, while the stray is appended
  // behind the fix the neighbour already had.
  ASSERT_EQ(node->Parameters().Measurements.size(), 2u);
  EXPECT_EQ(node->Parameters().Measurements[1].Name.toQString(), QStringLiteral("b"));
  ASSERT_EQ(next->Parameters().Measurements.size(), 2u);
  EXPECT_EQ(next->Parameters().Measurements[1].Name.toQString(), QStringLiteral("stray"));
  // Accepting this offer alters the document during validation, before anything is applied. It
  // must therefore mark the document as changed and leave its own entry on the undo list.
  EXPECT_FALSE(DiagramSaved());
  UndoBackTo(0);
  EXPECT_EQ(FirstDifference(before, Serialise()), QStringLiteral("identical"));
}

TEST_F(EditorCommit, ANeighbourInsideTheToleranceRadiusIsQuestioned) {
  DesktopPrefs.WarningsOff = uint16_t(1u << 10);
  TDiagramForm* w = Arterial(3);
  IntersectionLink* node = IntersectionAt(w, 2);
  // With a single fix on each side, the fix is its own centroid and cannot lie closer to the
  // neighbour's. The offer to move measurements stays out of the way, and only the radius question
  // remains.
  Measure(node, 0, 0);
  Measure(node->Previous, -30, 0);
  // The input is built anew for each answer. No refuses and sends the user to the name page; Yes
  // lets the editor close with the same data.
  for (PromptButton answer : {PbNo, PbYes}) {
    prompts.clear();
    prompts.answer(answer);
    EditorCommitInput in = InputFor(w, node);
    const ValidationResult r = ValidateParameters(in, true);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests()[0].text,
              QStringLiteral("The effective intersection width (or the radius of tolerance) about the geographic "
                             "coordinates is %1.\r\nThis is large enough that it encompasses the neighboring "
                             "intersection \"%2\", and that usually indicates either a bad measurement or that one or "
                             "more measurements were taken with the GPS receiver at the neighboring intersection.\r\n"
                             "Exit anyway?")
                  .arg(FormatDistance(LongDistanceNames, node->CaptureRadius),
                       IntersectionDisplayName(node->Previous->Parameters())));
    EXPECT_EQ(r.Allowed, answer == PbYes);
    if (answer == PbNo) {
      EXPECT_EQ(r.Page, EPName);
    }
  }
}

TEST_F(EditorCommit, MeasurementsSpreadWiderThanTheApproachesAreListed) {
  TDiagramForm* w = Arterial(3);
  IntersectionLink* node = IntersectionAt(w, 2);
  // Widest approach: 1 through + 1 left lane of 12 ft, so 3 x (24 + 94) = 354 ft.
  Measure(node, 0, 0);
  // 360 ft is just over the 354 ft limit worked out above, and the 340 ft used later is just under
  // it. The pair brackets the limit, so a change to the lane or width formula is likely to fail
  // one of the two halves.
  Measure(node, 0, 360);
  prompts.answer(PbNo);
  EditorCommitInput in = InputFor(w, node);
  const ValidationResult r = ValidateParameters(in, false);
  ASSERT_EQ(prompts.requests().size(), 1);
  // Compares the complete list, so this also shows that no other warning joins the box.
  EXPECT_EQ(prompts.requests()[0].lines,
            QStringList{QStringLiteral("The maximum extent of the geographic coordinates measurements is %1.\r\nThis is "
                                       "pretty large for the given number of lanes and lane width, and that usually "
                                       "indicates either a bad measurement or that one or more measurements were "
                                       "taken with the GPS receiver too far away, perhaps at an adjacent intersection.")
                            .arg(FormatDistance(LongDistanceNames, GPSMeasurementSpread(node->Parameters().Measurements)))});
  EXPECT_EQ(prompts.requests()[0].helpContext, 204);
  EXPECT_EQ(r.Page, EPName);
  EXPECT_EQ(r.FocusControl, QStringLiteral("GPSPositionBtn"));
  // Within the width nothing is said.
  prompts.clear();
  // Drops the 360 ft fix and keeps the one at the origin. The averaged position is out of date
  // until the Measure call that follows.
  node->Parameters().Measurements.pop_back();
  Measure(node, 0, 340);
  in = InputFor(w, node);
  EXPECT_TRUE(ValidateParameters(in, false).Allowed);
  EXPECT_TRUE(prompts.requests().isEmpty());
}

TEST_F(EditorCommit, StraightLineDistanceToThePreviousIntersectionIsOffered) {
  // The typed distance from the straight-line one g.
  struct Case {
    const char* name;
    double apart;  // ft between the geographic positions, roughly
    // Takes the straight-line distance g from the model, because the feet asked of Measure are
    // only approximate. At 700 ft, 95 percent is 665: 664.9 is offered and 665.1 is not. At 40 ft,
    // 37.1 is below 95 percent but within 3 ft, so nothing is asked. At 530 ft the limit is 503.5,
    // which 506 clears and the default 500 does not.
    std::function<double(double g)> typed;
    bool tripLogButton;
    bool offered;
  } cases[] = {
      {"still the 500-ft default, 30 ft off", 530, [](double) { return 500.0; }, false, true},
      {"still the 500-ft default, 10 ft off", 510, [](double) { return 500.0; }, false, false},
      {"not the default, 25 ft off", 530, [](double) { return 506.0; }, false, false},
      {"far shorter than the straight line", 700, [](double g) { return g - 50; }, false, true},
      {"just under 95 percent", 700, [](double g) { return 0.95 * g - 0.1; }, false, true},
      {"within 95 percent", 700, [](double g) { return 0.95 * g + 0.1; }, false, false},
      {"within 3 ft", 40, [](double g) { return g - 2.9; }, false, false},
      {"longer than the straight line", 700, [](double g) { return g + 200; }, false, false},
      {"measured by trip logs", 700, [](double) { return 500.0; }, true, false},
  };
  for (const Case& c : cases) {
    // Each row starts from an empty document, so the arterials and fixes of earlier rows cannot
    // influence it.
    ResetWholeDocument();
    prompts.clear();
    TDiagramForm* w = Arterial(2);
    IntersectionLink* node = w->FLastIntersection;
    Measure(node->Previous, 0, 0);
    Measure(node, c.apart, 0);
    const double g = DistanceBetweenIntersections(node, node->Previous);
    // The record stores a float, so the typed value is narrowed once and reused for the document,
    // the expected text and the final exact comparison. The 0.1 ft margins in the table are far
    // wider than the rounding.
    const float typed = float(c.typed(g));
    node->Parameters().Record.Distance = typed;
    EditorCommitInput in = InputFor(w, node);
    in.DistanceFromTripLogsEnabled = c.tripLogButton;
    prompts.answer(PbYes);
    // Called directly instead of through the validation, so no other check can add a prompt. On
    // rows without an offer the queued Yes stays unused until the next row clears it.
    CheckStraightLineDistances(in);
    ASSERT_EQ(prompts.requests().size(), c.offered ? 1 : 0) << c.name;
    if (!c.offered) continue;
    EXPECT_EQ(prompts.requests()[0].text,
              QStringLiteral("Based on the geographic coordinates, the \"straight line\" distance from this "
                             "intersection to %1 is %2 instead of %3.\r\nWould you like to set the travel distance "
                             "to this?")
                  .arg(IntersectionDisplayName(node->Previous->Parameters()), FormatDistance(LongDistanceNames, g),
                       FormatDistance(LongDistanceNames, typed)))
        << c.name;
    EXPECT_EQ(prompts.requests()[0].helpContext, 25);
    // Accepting writes to the controls, as the distance belongs to the intersection being edited
    // and reaches the document only when the changes are applied.
    EXPECT_FLOAT_EQ(in.Controls.Intersection.Distance, float(g)) << c.name;
    // The controls changed, the document did not.
    EXPECT_EQ(node->Parameters().Record.Distance, typed) << c.name;
  }
}

// An intersection's Distance is measured to the one before it, so the stretch beyond the edited
// intersection is stored in the next one. That record is not part of the controls, so accepting
// changes the document at once and needs its own undo operation. The first intersection has no
// fix, which leaves a single question.
TEST_F(EditorCommit, TheNextIntersectionsStraightLineDistanceIsUndoable) {
  TDiagramForm* w = Arterial(3);
  IntersectionLink* node = IntersectionAt(w, 2);
  Measure(node, 0, 0);
  Measure(node->Next, 800, 0);
  const QByteArray before = Serialise();
  EditorCommitInput in = InputFor(w, node);
  prompts.answer(PbYes);
  CheckStraightLineDistances(in);
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(node->Next->Parameters().Record.Distance, float(DistanceBetweenIntersections(node, node->Next)));
  EXPECT_EQ(list.Count(), 1);
  list.Undo();
  EXPECT_EQ(FirstDifference(before, Serialise()), QStringLiteral("identical"));
  // Switched off in "Warn me when".
  prompts.clear();
  // The Undo has restored the old distance, which is far from the measured 800 ft, so the offer
  // would come up again. The silence that follows is therefore due to this bit.
  DesktopPrefs.WarningsOff = uint16_t(1u << 10);
  CheckStraightLineDistances(in);
  EXPECT_TRUE(prompts.requests().isEmpty());
}

// ---- Apply ---------------------------------------------------------------------------

TEST_F(EditorCommit, AnUntouchedDistanceIsNoChange) {
  TDiagramForm* w = Arterial(3);
  IntersectionLink* node = IntersectionAt(w, 2);
  // Needs more decimals than the field can show. The commit must compare at the field's precision:
  // 123.456 shows as 123.5, so getting 123.5 back means the user typed nothing. An exact
  // comparison would round the stored distance and disturb the layout whenever the editor is
  // confirmed.
  node->Parameters().Record.Distance = 123.456f;
  const float scale = w->FDiagramParms.HorizontalScale;
  const QByteArray before = Serialise();
  EditorCommitInput in = InputFor(w, node);
  in.Controls.Intersection.Distance = 123.5f;  // as the field with one decimal returns it
  ApplyChanges(in);
  EXPECT_EQ(node->Parameters().Record.Distance, 123.456f);
  EXPECT_EQ(node->Parameters().Record.LayoutX, 1000.0f);
  EXPECT_EQ(w->FDiagramParms.HorizontalScale, scale);
  EXPECT_TRUE(prompts.requests().isEmpty());
  // Applying pushes its operation even though nothing differs, so the Undo below has one to take
  // back.
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.UndoCaption(), QStringLiteral("&Undo Intersection Change"));
  list.Undo();
  EXPECT_EQ(FirstDifference(before, Serialise()), QStringLiteral("identical"));
}

TEST_F(EditorCommit, AChangedDistanceResetsTheLayoutOnlyOnAStraightRow) {
  for (bool offTheRow : {false, true}) {
    ResetWholeDocument();
    list.Clear();
    TDiagramForm* w = Arterial(4);
    if (offTheRow) {
      // Only the fourth intersection leaves the row, yet the second must keep its place. The
      // decision looks at the arterial as a whole, and a layout that is no longer one row is
      // preserved.
      IntersectionAt(w, 4)->Parameters().Record.LayoutX = 3000;
      IntersectionAt(w, 4)->Parameters().Record.LayoutY = 700;
    }
    IntersectionLink* node = IntersectionAt(w, 2);
    // Cleared first, so that finding the flag set afterwards proves the apply step set it. The
    // cast is needed because the complement is computed as an int.
    w->FDiagramFlags &= uint8_t(~DFPagesStale);
    const QByteArray before = Serialise();
    EditorCommitInput in = InputFor(w, node);
    in.Controls.Intersection.Distance = 640;
    ApplyChanges(in);
    EXPECT_EQ(node->Parameters().Record.Distance, 640.0f);
    // On a straight row the coordinate is unset, so that it no longer reflects the old distance.
    // Otherwise it stays at 2 x 500 = 1000.
    EXPECT_EQ(node->Parameters().Record.LayoutX, offTheRow ? 1000.0f : UnsetCoordinate) << offTheRow;
    EXPECT_TRUE(w->FDiagramFlags & DFPagesStale);
    list.Undo();
    EXPECT_EQ(FirstDifference(before, Serialise()), QStringLiteral("identical")) << offTheRow;
  }
}

TEST_F(EditorCommit, ChangedIdsAreCarriedDownstream) {
  struct Case {
    const char* name;
    int newId;
    int step;
    // Values for intersections 2 to 5, with 0 meaning unset. An ID already set is kept but still
    // uses up a step: from 100 by 10 the result is 110, 120, 7, 140. From 2 by -1 the second gets
    // 1, the third would get 0, and numbering stops there with a warning.
    std::vector<int> downstreamBefore, downstreamAfter;
    bool warned;
  } cases[] = {
      {"increasing by 10", 100, 10, {0, 0, 7, 0}, {110, 120, 7, 140}, false},
      {"decreasing below 1 stays 0, IDs already set are kept", 2, -1, {0, 0, 7, 0}, {1, 0, 7, 0}, true},
  };
  for (const Case& c : cases) {
    ResetWholeDocument();
    list.Clear();
    prompts.clear();
    chooser.messages.clear();
    TDiagramForm* w = Arterial(5);
    IntersectionLink* node = w->FFirstIntersection;
    int i = 0;
    // Written straight into the document before the snapshot, so these IDs are part of the state
    // Undo has to restore.
    for (IntersectionLink* x = node->Next; x; x = x->Next) x->Parameters().Record.IDNumber = c.downstreamBefore[size_t(i++)];
    const QByteArray before = Serialise();
    chooser.answer = true;
    chooser.step = c.step;
    EditorCommitInput in = InputFor(w, node);
    in.Controls.Intersection.IDNumber = c.newId;
    ApplyChanges(in);
    EXPECT_EQ(chooser.messages,
              QStringList{QStringLiteral("You have changed the ID number to %1.\r\nWould you like to set all unset ID "
                                         "numbers further downstream to this new number incremented (or decremented) "
                                         "at each intersection?")
                              .arg(c.newId)})
        << c.name;
    i = 0;
    for (IntersectionLink* x = node->Next; x; x = x->Next)
      EXPECT_EQ(x->Parameters().Record.IDNumber, c.downstreamAfter[size_t(i++)]) << c.name << " #" << i;
    if (c.warned) {
      ASSERT_EQ(prompts.requests().size(), 1) << c.name;
      EXPECT_EQ(prompts.requests()[0].text,
                QStringLiteral("The ID number for %1 and downstream intersections is being left at 0 because "
                               "decrementing them would otherwise result in negative ID numbers.")
                    .arg(IntersectionDisplayName(IntersectionAt(w, 3)->Parameters())));
      EXPECT_EQ(prompts.requests()[0].buttons, PbOk | PbHelp);
      EXPECT_EQ(prompts.requests()[0].helpContext, 151);
    } else {
      EXPECT_TRUE(prompts.requests().isEmpty()) << c.name;
    }
    // The IDs carried downstream may be operations of their own, so the list is emptied completely
    // instead of undone once.
    UndoBackTo(0);
    EXPECT_EQ(FirstDifference(before, Serialise()), QStringLiteral("identical")) << c.name;
  }
  // Not asked when the next intersection already has an ID.
  ResetWholeDocument();
  list.Clear();
  chooser.messages.clear();
  TDiagramForm* w = Arterial(3);
  // The edited intersection is the second of three, so its next one is this last. The chooser
  // would still accept, so its empty message list shows that it was not consulted.
  w->FLastIntersection->Parameters().Record.IDNumber = 9;
  EditorCommitInput in = InputFor(w, IntersectionAt(w, 2));
  in.Controls.Intersection.IDNumber = 5;
  ApplyChanges(in);
  EXPECT_TRUE(chooser.messages.isEmpty());
}

TEST_F(EditorCommit, AReversedForwardDirectionIsQuestioned) {
  struct Case {
    const char* name;
    std::vector<PromptButton> answers;
    // Accepting the correction to East leaves 0 in the record instead of OREast, since East is
    // already the diagram's direction. A direction that is kept is stored as its own code.
    uint8_t stored;         // the node's code after the apply
    uint8_t downstream;     // the next intersection's code after it
    int questions;
  } cases[] = {
      {"mistake corrected", {PbYes}, 0, 0, 1},
      {"kept, downstream follows", {PbNo, PbYes}, ORWest, ORWest, 2},
      {"kept, downstream left", {PbNo, PbNo}, ORWest, 0, 2},
  };
  for (const Case& c : cases) {
    ResetWholeDocument();
    list.Clear();
    prompts.clear();
    TDiagramForm* w = Arterial(3);
    IntersectionLink* node = IntersectionAt(w, 2);
    const QByteArray before = Serialise();
    // Answers are used up in the order of the prompts: first whether the direction is a mistake,
    // then whether downstream should follow. Correcting the mistake leaves nothing to pass on, so
    // that row queues one answer.
    for (PromptButton b : c.answers) prompts.answer(b);
    EditorCommitInput in = InputFor(w, node);
    in.Controls.Intersection.Orientation = ORWest;
    ApplyChanges(in);
    ASSERT_EQ(prompts.requests().size(), c.questions) << c.name;
    EXPECT_EQ(prompts.requests()[0].text,
              QStringLiteral("The forward direction from this intersection to the next is set to West, but this "
                             "seems unlikely based on the forward direction of the diagram.\r\nIs this is a "
                             "mistake?\r\nThat is, would you like to change the forward direction to East instead?"));
    EXPECT_EQ(prompts.requests()[0].helpContext, 22);
    if (c.questions > 1) {
      EXPECT_EQ(prompts.requests()[1].text,
                QStringLiteral("You have changed the forward direction to West.\r\nWould you like to set the forward "
                               "direction at all intersections further downstream to match?"));
    }
    EXPECT_EQ(node->Parameters().Record.Orientation, c.stored) << c.name;
    EXPECT_EQ(node->Next->Parameters().Record.Orientation, c.downstream) << c.name;
    UndoBackTo(0);
    EXPECT_EQ(FirstDifference(before, Serialise()), QStringLiteral("identical")) << c.name;
  }
}

TEST_F(EditorCommit, TheGeographicCoordinatesJudgeTheForwardDirection) {
  TDiagramForm* w = Arterial(2);
  // Without a diagram direction there is nothing to compare with except the fixes, so the commit
  // has to derive the likely direction from the two positions.
  w->ArterialParms().Orientation = 0;  // no compass direction on the diagram
  IntersectionLink* node = w->FFirstIntersection;
  Measure(node, 0, 0);
  Measure(node->Next, 0, -600);  // the next intersection lies south
  // One No each for the suspected mistake, the arterial's missing direction and the last question.
  // As the first No keeps North, the offers that follow from a changed direction still come.
  prompts.answers({PbNo, PbNo, PbNo});
  EditorCommitInput in = InputFor(w, node);
  in.Controls.Intersection.Orientation = ORNorth;
  ApplyChanges(in);
  ASSERT_GE(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].text,
            QStringLiteral("The forward direction from this intersection to the next is set to North, but this seems "
                           "unlikely based on the geographic coordinates.\r\nIs this is a mistake?\r\nThat is, would "
                           "you like to change the forward direction to South instead?"));
  // The arterial has no compass direction yet: it is offered the new one first.
  ASSERT_EQ(prompts.requests().size(), 3);
  EXPECT_EQ(prompts.requests()[1].text,
            QStringLiteral("You have changed the forward direction to North.\r\nWould you like to set arterial "
                           "forward direction, which is not yet specified, to match?"));
  // Southbound is judged likely.
  ResetWholeDocument();
  list.Clear();
  prompts.clear();
  w = Arterial(2);
  w->ArterialParms().Orientation = 0;
  node = w->FFirstIntersection;
  Measure(node, 0, 0);
  // 100 ft east and 600 ft south is about 9.5 degrees off due south. South must still count as the
  // matching direction, so no mistake is suspected.
  Measure(node->Next, 100, -600);
  prompts.answer(PbYes);
  const QByteArray before = Serialise();
  in = InputFor(w, node);
  in.Controls.Intersection.Orientation = ORSouth;
  ApplyChanges(in);
  // Accepting the direction for the arterial also ends the questions: no separate offer for the
  // intersections downstream follows.
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_TRUE(prompts.requests()[0].text.endsWith(QStringLiteral("which is not yet specified, to match?")));
  EXPECT_EQ(w->ArterialParms().Orientation, ORSouth);
  // One Undo must take back both the intersection's change and the direction accepted for the
  // arterial.
  list.Undo();
  EXPECT_EQ(FirstDifference(before, Serialise()), QStringLiteral("identical"));
}

TEST_F(EditorCommit, SpeedsAreOfferedDownstreamInTheirDirection) {
  TDiagramForm* w = Arterial(4);
  IntersectionLink* node = IntersectionAt(w, 2);
  const QByteArray before = Serialise();
  EditorCommitInput in = InputFor(w, node);
  // Approach 0 is eastbound, so its downstream is intersections 3 and 4. Approach 1 is westbound,
  // and its downstream is intersection 1. Editing the second of four gives both offers somewhere
  // to go.
  in.Controls.Timing.Approaches[0].DesignSpeed = 40;
  in.Controls.Timing.Approaches[1].PostedSpeed = 45;
  prompts.answers({PbYes, PbYes});
  ApplyChanges(in);
  ASSERT_EQ(prompts.requests().size(), 2) << prompts.texts().join('|').toStdString();
  EXPECT_EQ(prompts.requests()[0].text,
            QStringLiteral("You have changed the Eastbound downstream design speed to 40.0 mph.\r\nWould you like to "
                           "set all design speeds further downstream to this new design speed?"));
  EXPECT_EQ(prompts.requests()[0].helpContext, 33);
  EXPECT_EQ(prompts.requests()[1].text,
            QStringLiteral("You have changed the Westbound downstream posted speed limit to 45.0 mph.\r\nWould you "
                           "like to set all posted speed limits further downstream to this new posted speed limit?"));
  for (int i = 3; i <= 4; ++i) EXPECT_EQ(Timing(IntersectionAt(w, i)).Approaches[0].DesignSpeed, 40.0f);
  EXPECT_EQ(Timing(IntersectionAt(w, 1)).Approaches[1].PostedSpeed, 45.0f);
  // Intersection 1 lies upstream for eastbound traffic, so the accepted design speed must not
  // reach it.
  EXPECT_NE(Timing(IntersectionAt(w, 1)).Approaches[0].DesignSpeed, 40.0f);
  // One operation for the apply step and one for each of the two accepted offers.
  EXPECT_EQ(list.Count(), 3);
  UndoBackTo(0);
  EXPECT_EQ(FirstDifference(before, Serialise()), QStringLiteral("identical"));
}

TEST_F(EditorCommit, AcceptingTheLanesOfferRecomputesSaturationAndSkipsItsQuestion) {
  for (PromptButton lanesAnswer : {PbYes, PbNo}) {
    ResetWholeDocument();
    list.Clear();
    prompts.clear();
    TDiagramForm* w = Arterial(3);
    IntersectionLink* node = w->FFirstIntersection;
    // Gives the next intersection an ideal flow of its own, so that a recomputed saturation flow
    // can be told from a copy of the typed 3800.
    node->Next->Parameters().Record.Approaches[0].LaneGroups[LGThrough].IdealSaturationFlow = 1800;
    const QByteArray before = Serialise();
    EditorCommitInput in = InputFor(w, node);
    in.Controls.Intersection.Approaches[0].LaneGroups[LGThrough].Lanes = 2;
    in.Controls.Intersection.Approaches[0].DownstreamSaturationFlow = 3800;
    // The second Yes is meant for the saturation question. When the lanes are accepted that
    // question must not appear, and the answer stays in the queue.
    prompts.answers({lanesAnswer, PbYes});
    ApplyChanges(in);
    ASSERT_GE(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests()[0].text,
              QStringLiteral("You have changed the number of Eastbound through lanes to 2.\r\nWould you like to set "
                             "all through lanes further downstream to the new number?"));
    EXPECT_EQ(prompts.requests()[0].helpContext, 39);
    const ApproachRecord& next = node->Next->Parameters().Record.Approaches[0];
    if (lanesAnswer == PbYes) {
      EXPECT_EQ(prompts.requests().size(), 1);
      EXPECT_EQ(next.LaneGroups[LGThrough].Lanes, 2);
      // Each intersection is recomputed from its own ideal flow: 2 lanes x 1800 = 3600 here, while
      // the last one keeps the default ideal flow and comes to 3800. Asking about the typed
      // saturation flow afterwards would overwrite these results.
      EXPECT_EQ(next.DownstreamSaturationFlow, 3600);
      EXPECT_EQ(w->FLastIntersection->Parameters().Record.Approaches[0].DownstreamSaturationFlow, 3800);
    } else {
      ASSERT_EQ(prompts.requests().size(), 2);
      EXPECT_EQ(prompts.requests()[1].text,
                QStringLiteral("You have changed the Eastbound downstream saturation flow to 3800 vph.\r\nWould you "
                               "like to set all downstream saturation flows further downstream to the new number?"));
      EXPECT_EQ(prompts.requests()[1].helpContext, 37);
      EXPECT_EQ(next.LaneGroups[LGThrough].Lanes, 1);
      // With the lanes declined, the typed flow is offered on its own and copied as it is,
      // although this intersection still has one lane.
      EXPECT_EQ(next.DownstreamSaturationFlow, 3800);
    }
    UndoBackTo(0);
    EXPECT_EQ(FirstDifference(before, Serialise()), QStringLiteral("identical")) << (lanesAnswer == PbYes);
  }
}

TEST_F(EditorCommit, ThroughVolumesAreOfferedDownstream) {
  TDiagramForm* w = Arterial(3);
  IntersectionLink* node = w->FLastIntersection;
  const QByteArray before = Serialise();
  EditorCommitInput in = InputFor(w, node);
  // Westbound traffic runs from the last intersection towards the first, so both others are
  // downstream and receive the 777.
  in.Controls.Timing.Approaches[1].Volumes[LGThrough].Volume = 777;
  in.Controls.Timing.Approaches[0].Volumes[LGThrough].Volume = 555;  // nothing downstream of the last
  prompts.answer(PbYes);
  ApplyChanges(in);
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].text,
            QStringLiteral("You have changed the Westbound through volume to 777.\r\nWould you like to set all "
                           "through volumes further downstream to the new number?"));
  EXPECT_EQ(Timing(w->FFirstIntersection).Approaches[1].Volumes[LGThrough].Volume, 777);
  EXPECT_EQ(Timing(IntersectionAt(w, 2)).Approaches[1].Volumes[LGThrough].Volume, 777);
  UndoBackTo(0);
  EXPECT_EQ(FirstDifference(before, Serialise()), QStringLiteral("identical"));
}

// Forward traffic starts at the first intersection and reverse traffic at the last. There a new
// action is offered downstream only if the old or the new one is Stop; in the middle any of the
// tested changes is offered. At the far end of a direction there is nobody to offer it to.
TEST_F(EditorCommit, AtTheStartOfADirectionOnlyStopChangesTheBandAction) {
  struct Case {
    const char* name;
    int node;  // 1 first, 3 last of three
    int direction;
    uint8_t before, after;
    bool offered;
  } cases[] = {
      {"first, forward, Continue to Start", 1, 0, BAContinue, BAStart, false},
      {"first, forward, Start to Stop", 1, 0, BAStart, BAStop, true},
      {"last, reverse, Taper to Clip", 3, 1, BATaper, BAClip, false},
      {"last, reverse, Stop to Start", 3, 1, BAStop, BAStart, true},
      {"middle, forward, Continue to Start", 2, 0, BAContinue, BAStart, true},
      {"last, forward, Continue to Stop: nothing downstream", 3, 0, BAContinue, BAStop, false},
  };
  for (const Case& c : cases) {
    ResetWholeDocument();
    list.Clear();
    prompts.clear();
    TDiagramForm* w = Arterial(3);
    IntersectionLink* node = IntersectionAt(w, c.node);
    // Stored in the document before the input is copied, so that the commit sees the step from
    // before to after as the user's change.
    Timing(node).Directions[c.direction].Bands[0].Action = c.before;
    EditorCommitInput in = InputFor(w, node);
    in.Controls.Timing.Directions[c.direction].Bands[0].Action = c.after;
    prompts.answer(PbNo);
    ApplyChanges(in);
    // Counts by wording, so that an unrelated question would not be taken for the band offer.
    int asked = 0;
    for (const PromptRequest& r : prompts.requests())
      if (r.text.contains(QStringLiteral("through band action"))) ++asked;
    EXPECT_EQ(asked, c.offered ? 1 : 0) << c.name;
    // The edited intersection takes the new action whether or not an offer was made; declining
    // concerns the others.
    EXPECT_EQ(Timing(node).Directions[c.direction].Bands[0].Action, c.after) << c.name;
  }
}

TEST_F(EditorCommit, AChangedQueueLaneGroupIsOfferedDownstream) {
  TDiagramForm* w = Arterial(3);
  IntersectionLink* node = IntersectionAt(w, 2);
  EditorCommitInput in = InputFor(w, node);
  in.Controls.Intersection.Approaches[1].QueueLaneGroup = 1;
  prompts.answer(PbNo);
  ApplyChanges(in);
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_TRUE(prompts.requests()[0].text.contains(QStringLiteral("queue lane group"))) << prompts.texts().join('|').toStdString();
  // No refuses the change for the intersections downstream, not for the edited one.
  EXPECT_EQ(node->Parameters().Record.Approaches[1].QueueLaneGroup, 1);
}

TEST_F(EditorCommit, ACommonIdFarAwayIsListedWithTheTypedId) {
  DesktopPrefs.WarningsOff = uint16_t(1u << 10);
  TDiagramForm* w = Arterial(2);
  // The second arterial shows that the ID comparison reaches beyond the edited diagram.
  TDiagramForm* other = Arterial(2);
  IntersectionLink* node = w->FFirstIntersection;
  IntersectionLink* far = other->FLastIntersection;
  far->Parameters().Record.IDNumber = 77;
  Measure(node, 0, 0);
  // 5000 ft east and 5000 ft north is about 7070 ft away, too far for two entries that are
  // supposed to be the same intersection.
  Measure(far, 5000, 5000);
  EditorCommitInput in = InputFor(w, node);
  in.Controls.Intersection.IDNumber = 77;
  prompts.answer(PbNo);
  const ValidationResult r = ValidateParameters(in, false);
  ASSERT_EQ(prompts.requests().size(), 1);
  ASSERT_EQ(prompts.requests()[0].lines.size(), 1);
  EXPECT_TRUE(prompts.requests()[0].lines[0].startsWith(
      QStringLiteral("These intersections have the same ID number, but a suspiciously large distance separates")));
  EXPECT_EQ(prompts.requests()[0].helpContext, 151);
  EXPECT_EQ(r.Page, EPName);
  EXPECT_EQ(r.FocusControl, QStringLiteral("IDNumber"));
  // Judged with the typed ID, which the document does not keep.
  EXPECT_EQ(node->Parameters().Record.IDNumber, 0);
}

TEST_F(EditorCommit, TripLogsAreMatchedAgainstTheNewLaneCounts) {
  struct Recorder : ArterialListEvents {
    IntersectionLink* node = nullptr;
    std::vector<int> lanesSeen;
    // Reads the lane count from the document at the moment of the call. A refresh that ran before
    // the new record was stored would note the old number, which the final value alone could not
    // reveal.
    void refreshTripLogs(TDiagramForm*) override {
      lanesSeen.push_back(node->Parameters().Record.Approaches[1].LaneGroups[LGRight].Lanes);
    }
  } events;
  installArterialListEvents(&events);
  TDiagramForm* w = Arterial(2);
  events.node = w->FFirstIntersection;
  EditorCommitInput in = InputFor(w, events.node);
  ApplyChanges(in);  // no lanes changed: nothing to match again
  EXPECT_TRUE(events.lanesSeen.empty());
  // The same input can be used again, as the first apply changed nothing. Only the right-turn
  // lanes now differ from the document.
  in.Controls.Intersection.Approaches[1].LaneGroups[LGRight].Lanes = 3;
  ApplyChanges(in);
  // Removed before the assertion, which can leave the function early. The listener is a local, and
  // the global slot would otherwise keep pointing at it.
  installArterialListEvents(nullptr);
  ASSERT_FALSE(events.lanesSeen.empty());
  EXPECT_EQ(events.lanesSeen.front(), 3);
}

TEST_F(EditorCommit, OneUndoGivesBackALinkedIntersectionAndItsCopies) {
  BuildRichDocument(3, 4, 2, false);
  LayoutPrefs.StandardHScale = 1;
  // With the scales synchronised, a change in this arterial can reach the scales of others.
  // Turning this on for the horizontal scale and for each timing plan widens what the one Undo has
  // to restore.
  NetworkParms().SynchronizeHorizontalScales = 1;
  for (size_t p = 0; p < NetworkTimingPlans().size(); ++p) NetworkTimingPlans()[p].SynchronizeVerticalScales = 1;
  TDiagramForm* w = ArterialFrameAt(1);
  IntersectionLink* node = IntersectionAt(w, 2);  // linked to the second arterial (everything) and more
  IntersectionLink* copy = IntersectionAt(ArterialFrameAt(2), 1);
  const float copyOffset = Timing(copy).Offset;
  const QByteArray before = Serialise();
  EditorCommitInput in = InputFor(w, node);
  EditorWorkingCopy& c = in.Controls;
  c.Intersection.Name.assign(QStringLiteral("Main St"));
  // Added to the stored distance instead of set, so the value is certain to differ from whatever
  // the prepared document holds.
  c.Intersection.Distance += 333;
  c.Intersection.IDNumber = 4242;
  c.Intersection.Approaches[0].LaneGroups[LGThrough].Lanes = 3;
  c.Intersection.Approaches[0].DownstreamSaturationFlow = 5000;
  c.Intersection.Approaches[1].QueueLaneGroup = 2;
  c.Timing.Offset = 42;
  c.Timing.Approaches[0].DesignSpeed = 47;
  c.Timing.Approaches[1].PostedSpeed = 51;
  c.Timing.Approaches[1].Volumes[LGThrough].Volume = 999;
  c.Timing.Directions[0].Bands[0].Action = BAStop;
  in.OffsetShift = 7.5;
  // Every offer declined.
  for (int i = 0; i < 20; ++i) prompts.answer(PbNo);
  ApplyChanges(in);
  // Guards the test itself: if the apply step did nothing, the comparison after Undo would hold
  // for no reason.
  EXPECT_NE(Serialise(), before);
  // The copies moved with it.
  EXPECT_NE(Timing(copy).Offset, copyOffset);
  // The offers are declined and the chooser refuses by default, so what remains is the edit and
  // its linked copies, and these must form a single operation.
  EXPECT_EQ(list.Count(), 1);
  list.Undo();
  EXPECT_EQ(FirstDifference(before, Serialise()), QStringLiteral("identical"));
}

TEST_F(EditorCommit, EveryAcceptedOfferIsUndoneToo) {
  TDiagramForm* w = Arterial(4);
  IntersectionLink* node = IntersectionAt(w, 2);
  // Places the fixes 500 ft apart along the row, so that the geographic checks see an eastbound
  // arterial that agrees with its spacing.
  for (IntersectionLink* x = w->FFirstIntersection; x; x = x->Next) Measure(x, 500.0 * IndexOfIntersection(w, x), 0);
  const QByteArray before = Serialise();
  EditorCommitInput in = InputFor(w, node);
  EditorWorkingCopy& c = in.Controls;
  c.Intersection.Distance = 480;
  c.Intersection.IDNumber = 10;
  c.Intersection.Orientation = ORNorth;
  c.Intersection.Approaches[0].LaneGroups[LGThrough].Lanes = 2;
  c.Intersection.Approaches[1].DownstreamSaturationFlow = 2500;
  c.Timing.Approaches[0].DesignSpeed = 44;
  c.Timing.Approaches[1].DesignSpeed = 41;
  c.Timing.Approaches[0].PostedSpeed = 45;
  c.Timing.Approaches[1].Volumes[LGThrough].Volume = 640;
  chooser.answer = true;
  chooser.step = 2;
  // More answers than there should be questions, so that the test does not depend on their exact
  // number. Yes to the direction question turns North back to East.
  for (int i = 0; i < 20; ++i) prompts.answer(PbYes);
  ApplyChanges(in);
  // The exact count depends on which offers appear, so the test only requires clearly more than
  // the apply step itself. The prompt texts are printed to show which ones came.
  EXPECT_GT(list.Count(), 5) << prompts.texts().join('|').toStdString();
  // The second intersection has 10 and the step is 2, so the third gets 12 and the fourth 14.
  EXPECT_EQ(IntersectionAt(w, 4)->Parameters().Record.IDNumber, 14);
  UndoBackTo(0);
  EXPECT_EQ(FirstDifference(before, Serialise()), QStringLiteral("identical"));
}

}  // namespace
}  // namespace wl::test
