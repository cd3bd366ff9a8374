// Movement names and the two list boxes, read through the scripted prompts.
#include "model/messageboxes.h"
#include "model/movementnames.h"
#include "model/rings.h"
#include "modeltestsupport.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace wl {
namespace {

using test::ModelFixture;

struct MessageBoxes : ModelFixture {};

// Along a northbound artery, approaches 0 to 3 read north, south, west and east. An intersection's
// own code takes precedence: with OREast, approach 2 becomes Northbound instead of Westbound. The
// phase number is added only on request.
TEST_F(MessageBoxes, DescribeMovementNamesTheDirectionAndMovement) {
  ArterialParmRecord north = DefaultArterialParms(1);
  north.Orientation = ORNorth;
  TIntersectionParameters x(NetworkTimingPlans(), 1, 1, north);
  struct Case {
    int orientation;  // the intersection's own code, 0 = as the arterial
    int approach, movement;
    bool phase;
    const char* text;
  };
  for (const Case& c : {Case{0, 0, MVLeft, false, "Northbound Left-Turn"},
                        Case{0, 0, MVLeft, true, "Northbound Left-Turn (Phase 5)"},
                        Case{0, 1, MVThrough, true, "Southbound Through (Phase 6)"},
                        Case{0, 2, MVThrough, false, "Westbound Through"},
                        Case{0, 3, MVPedestrian, true, "Eastbound Pedestrian (Phase 12)"},
                        Case{OREast, 2, MVLagLeft, true, "Northbound LagLeft-Turn (Phase 15)"},
                        Case{ORLeft, 3, MVThrough, false, "OutOfbound Through"}}) {
    x.Record.Orientation = uint8_t(c.orientation);
    EXPECT_EQ(DescribeMovement(north, x.Record, c.approach, c.phase, c.movement), QString::fromLatin1(c.text));
  }
  // The drive rule swaps only the word for the turn: the movement keeps its constant and phase 5,
  // and Through reads as before.
  LayoutPrefs.DriveRule = 1;  // left-hand traffic
  // The loop left the last case's own code in the record; zero goes back to the artery's
  // orientation.
  x.Record.Orientation = 0;
  EXPECT_EQ(DescribeMovement(north, x.Record, 0, true, MVLeft), QStringLiteral("Northbound Right-Turn (Phase 5)"));
  EXPECT_EQ(DescribeMovement(north, x.Record, 1, false, MVLagLeft), QStringLiteral("Southbound LagRight-Turn"));
  EXPECT_EQ(DescribeMovement(north, x.Record, 1, false, MVThrough), QStringLiteral("Southbound Through"));
}

// A heading is written only when the node differs from the one before, so the two lines for node 7
// share one.
TEST_F(MessageBoxes, MissingNodesGroupUnderOneHeadingPerNode) {
  TScrollableWarning w;
  w.AddMissingNode(7, 3);
  w.AddMissingNode(7, 4);
  w.AddMissingNode(9, 3);
  EXPECT_EQ(w.StringList, (QStringList{"Node #7 connects to missing nodes(s):", "\t#3", "\t#4",
                                       "Node #9 connects to missing nodes(s):", "\t#3"}));
  // Node 9 was the last heading, so emptying the lines alone would not be enough: the next entry
  // for 9 would then come without its heading.
  w.Clear();
  w.AddMissingNode(9, 5);  // an emptied list forgets the last heading
  EXPECT_EQ(w.StringList, (QStringList{"Node #9 connects to missing nodes(s):", "\t#5"}));
}

TEST_F(MessageBoxes, ProposedClearanceAddsNothingWhenItFits) {
  TDiagramForm* main = addArterial(QStringLiteral("Main Street"), ORNorth, 2);
  IntersectionLink* node = main->FFirstIntersection;
  const IntersectionRecord& rec = node->Parameters().Record;
  TScrollableWarning w;
  // 3.5 s of clearance against 20 s of split.
  EXPECT_TRUE(w.CheckProposedClearance(main, node, MVThrough, 0, node->Parameters().Timings[0], rec, 17.0f));
  EXPECT_TRUE(w.StringList.isEmpty());
  // The limit lies between 17.0, which is accepted without a line, and 17.2, which is refused. A
  // refusal also adds the movement to the list, under a heading if the intersection is new.
  EXPECT_FALSE(w.CheckProposedClearance(main, node, MVThrough, 0, node->Parameters().Timings[0], rec, 17.2f));
  // Same intersection as the call before, so only a movement line is added and the heading is not
  // repeated.
  EXPECT_FALSE(w.CheckProposedClearance(main, node, MVLeft, 1, node->Parameters().Timings[0], rec, 17.2f));
  // This heading is already in the list, so an ID given now does not change it. The text expected
  // below has no #12.
  node->Parameters().Record.IDNumber = 12;
  w.AddMovementLine(main, node->Next, MVThrough, 2);
  EXPECT_EQ(w.StringList, (QStringList{"\"Intersection #1\" of \"Main Street\"", "\tNorthbound Through (Phase 2)",
                                       "\tSouthbound Left-Turn (Phase 1)", "\"Intersection #2\" of \"Main Street\"",
                                       "\tWestbound Through (Phase 4)"}));
  node->Next->Parameters().Record.IDNumber = 31;
  // A fresh list is needed: the first one already has this intersection's heading and would not
  // write another with the ID.
  TScrollableWarning v;
  v.AddMovementLine(main, node->Next, MVThrough, 2);
  EXPECT_EQ(v.StringList.first(), QStringLiteral("\"Intersection #2 (#31)\" of \"Main Street\""));
}

TEST_F(MessageBoxes, WarningShowsLabelListAndHelp) {
  test::ScriptedPrompts prompts;
  TScrollableWarning w;
  w.StringList << "one" << "two";
  // The scripted prompts take the place of a real box, so this returns without a user and the
  // request can be read afterwards.
  w.ShowModal();
  ASSERT_EQ(prompts.requests().size(), 1);
  const PromptRequest& r = prompts.requests()[0];
  EXPECT_EQ(r.caption, QStringLiteral("Warning"));
  EXPECT_EQ(r.kind, PromptKind::Warning);
  EXPECT_TRUE(r.text.startsWith(QStringLiteral("New clearance time not applied")));
  EXPECT_EQ(r.lines, (QStringList{"one", "two"}));
  // The buttons are flags joined with |, so the comparison also fails if an extra button is
  // offered.
  EXPECT_EQ(r.buttons, PbOk | PbHelp);
  EXPECT_EQ(r.helpContext, 14);
}

TEST_F(MessageBoxes, ConfirmationAndNotice) {
  test::ScriptedPrompts prompts;
  TMultiErrorMsgBox box;
  box.StringList << "A problem";
  box.HelpContext = 77;
  // The answer must be queued before the box is shown, since the call returns it at once.
  prompts.answer(PbYes);
  EXPECT_EQ(box.ShowModal(), PbYes);
  // Turns the same box from a question into a notice: the text goes, and Yes and No give way to
  // OK. Lines and help context stay.
  box.ShowAsNotice();
  // No second answer was queued, and the notice comes back with OK.
  EXPECT_EQ(box.ShowModal(), PbOk);
  ASSERT_EQ(prompts.requests().size(), 2);
  const PromptRequest& q = prompts.requests()[0];
  EXPECT_EQ(q.caption, QStringLiteral("Confirmation"));
  EXPECT_EQ(q.text, QStringLiteral("Apply changes anyway?"));
  EXPECT_EQ(q.buttons, PbYes | PbNo | PbHelp);
  EXPECT_EQ(q.lines, QStringList{"A problem"});
  const PromptRequest& n = prompts.requests()[1];
  EXPECT_TRUE(n.text.isEmpty());
  EXPECT_EQ(n.buttons, PbOk | PbHelp);
  EXPECT_EQ(n.helpContext, 77);
}

// Two checks run over all intersections, each with a box of its own. The clearance of 3.5 s
// exceeds the arterial split of 2.5 s but fits the cross street's 5 s, so four movements fail at
// each intersection. The minimum of 6 s exceeds 5 s only where it was set.
TEST_F(MessageBoxes, ClearancesAfterACycleChangeListEachFailingMovement) {
  TDiagramForm* main = addArterial(QStringLiteral("Main Street"), ORNorth, 1);
  TDiagramForm* oak = addArterial(QStringLiteral("Oak Avenue"), OREast, 2);
  // A cross-street minimum split of 6 s on Oak Avenue's second intersection.
  oak->FLastIntersection->Parameters().Record.Approaches[2].Movements[MVThrough].MinimumSplit = 6.0f;
  // At 10 s the arterial splits (25 %) give 2.5 s, the cross street (50 %) 5 s.
  NetworkTimingPlans()[0].CycleLength = 10.0f;
  (void)main;
  test::ScriptedPrompts prompts;
  WarnClearancesAfterCycleChange();
  // The order is fixed: clearances first, then minimum splits. The ASSERT guards the indexing
  // below.
  ASSERT_EQ(prompts.requests().size(), 2);
  const PromptRequest& clearances = prompts.requests()[0];
  EXPECT_EQ(clearances.text,
            QStringLiteral("With the new cycle length, the clearance time (Walk + Flashing Don't Walk + Yellow + All "
                           "Red) for the following movements exceeds the split.\r\nYou should increase the splits (or, "
                           "if appropriate, reduce the clearance times) to avoid unpredictable results."));
  // For each approach the through movement comes before the left turn. Oak Avenue gives the same
  // phases, but its orientation changes the names to Eastbound and Westbound.
  const QStringList arterialLines = {"\tNorthbound Through (Phase 2)", "\tNorthbound Left-Turn (Phase 5)",
                                     "\tSouthbound Through (Phase 6)", "\tSouthbound Left-Turn (Phase 1)"};
  const QStringList oakLines = {"\tEastbound Through (Phase 2)", "\tEastbound Left-Turn (Phase 5)",
                                "\tWestbound Through (Phase 6)", "\tWestbound Left-Turn (Phase 1)"};
  // The heading is repeated for each intersection, also along one artery, so Oak Avenue appears
  // twice.
  EXPECT_EQ(clearances.lines, QStringList{"\"Intersection #1\" of \"Main Street\""} + arterialLines +
                                  QStringList{"\"Intersection #1\" of \"Oak Avenue\""} + oakLines +
                                  QStringList{"\"Intersection #2\" of \"Oak Avenue\""} + oakLines);
  const PromptRequest& minimums = prompts.requests()[1];
  EXPECT_EQ(minimums.text,
            QStringLiteral("With the new cycle length, the split for the following movements is less than the "
                           "minimum split.\r\nYou should increase the split (or, if appropriate, reduce the minimum "
                           "split)."));
  // Approach 2 of an eastbound artery is the northbound cross street, hence phase 4. Its 5 s do
  // pass the clearance check, so it is missing from the first box.
  EXPECT_EQ(minimums.lines,
            (QStringList{"\"Intersection #2\" of \"Oak Avenue\"", "\tNorthbound Through (Phase 4)"}));
  EXPECT_EQ(minimums.helpContext, 14);
}

// At the fixture's own cycle length no movement fails, and then no box is shown at all, not even
// one with an empty list.
TEST_F(MessageBoxes, NoWarningWhenEverythingFits) {
  addArterial(QStringLiteral("Main Street"), ORNorth, 3);
  test::ScriptedPrompts prompts;
  WarnClearancesAfterCycleChange();
  EXPECT_TRUE(prompts.requests().isEmpty());
}

}  // namespace
}  // namespace wl
