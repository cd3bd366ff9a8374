/*
 * Checks that undoing a step puts the document, its saved and exported flags and the menu caption
 * back to what they were. Steps reach the list by hand, through the recorder or from the editing
 * functions themselves, and the state afterwards is compared, in the larger tests as the
 * serialized bytes of the whole document. The fixture connects its own list, action view and
 * recorder to program-wide hooks before each test and disconnects them afterwards, because the
 * editing functions find the list through those hooks and not through a parameter. The order that
 * matters throughout is: take the snapshot, record the step, change the document, undo, compare.
 */
#include "../model/documentfixture.h"
#include "editing/undolist.h"
#include "editing/undooperations.h"
#include "model/diagramwindow.h"
#include "model/scales.h"
#include "support/testsupport.h"
#include "model/timingplans.h"
#include "model/undohooks.h"
#include "model/document.h"

using namespace wl;
using namespace wl::test;

namespace {

// A step that changes no document data, so tests can look at the list's own bookkeeping. The
// counter belongs to the caller and has to live as long as the step can still be undone.
struct Note : TUndoOperation {
  QString text;
  int* undone = nullptr;
  explicit Note(QString t, int* counter = nullptr) : text(std::move(t)), undone(counter) {}
  // Without a counter the step still reports success; true means it was carried out, in contrast
  // to the false that the probes below return for a missing target.
  bool Undo() override {
    if (undone) ++*undone;
    return true;
  }
  QString Description() const override { return text; }
};

// Stands in for the menu item: it keeps the last caption and state it was given.
struct Action : UndoActionView {
  QString caption;
  // Starts as true, so the first check for a disabled item can pass only if the list really sent
  // its state.
  bool enabled = true;
  int refreshes = 0;
  void setUndoAction(const QString& c, bool e) override {
    caption = c;
    enabled = e;
    ++refreshes;
  }
};

// A document with an undo list installed the way the main window does it.
class Undo : public DocumentTest {
protected:
  // The document is set up first, then the hooks receive pointers to members of this fixture.
  void SetUp() override {
    DocumentTest::SetUp();
    installDocumentUndoList(&list);
    SetUndoActionView(&action);
    installUndoRecorder(&recorder);
  }
  // Unhooks in the reverse order. The fixture object is destroyed after each test, so a hook left
  // in place would point at freed memory when the next test edits a document.
  void TearDown() override {
    installUndoRecorder(nullptr);
    SetUndoActionView(nullptr);
    installDocumentUndoList(nullptr);
    DocumentTest::TearDown();
  }
  TUndoList list;
  Action action;
  // Declared after the list it points to, and therefore destroyed before it.
  UndoListRecorder recorder{&list};
};

}  // namespace

TEST_F(Undo, TheCaptionNamesTheNewestOperation) {
  // Nothing has been added yet, so the first caption has to be asked for. Add, Undo and Clear
  // below refresh it by themselves.
  list.UpdateUndoAction();
  // With no step to name, the caption is the bare prefix, including its trailing space.
  EXPECT_EQ(action.caption, QStringLiteral("&Undo "));
  EXPECT_FALSE(action.enabled);
  list.Add(std::make_unique<TUndoRescaleOperation>());
  EXPECT_EQ(action.caption, QStringLiteral("&Undo Zoom Scale"));
  EXPECT_TRUE(action.enabled);
  list.Undo();
  EXPECT_EQ(action.caption, QStringLiteral("&Undo "));
  EXPECT_FALSE(action.enabled);
  list.Undo();  // empty: only refreshes
  EXPECT_FALSE(action.enabled);
  list.Add(std::make_unique<Note>(QStringLiteral("a")));
  list.Clear();
  EXPECT_FALSE(action.enabled);
  EXPECT_EQ(list.Count(), 0);
}

// An editor closed by the pre-undo callback may push its own step (an
// emptied annotation deleted): that step is what this Undo takes back, and
// the older one stays.
TEST_F(Undo, ThePreUndoCallbackRunsFirstAndItsStepIsTheOneUndone) {
  // The callback captures nothing and reaches the list and counters through statics. They outlive
  // the test body, hence the explicit resets before use.
  static TUndoList* target = nullptr;
  static int calls = 0;
  target = &list;
  calls = 0;
  int olderUndone = 0, closingUndone = 0;
  static int* closing = nullptr;
  closing = &closingUndone;
  list.Add(std::make_unique<Note>(QStringLiteral("older"), &olderUndone));
  SetPreUndoCallback([] {
    // Pushes a step on the first call only. If it pushed on every call, each Undo would take back
    // that new step and the older one would never be reached.
    if (calls++ == 0) target->Add(std::make_unique<Note>(QStringLiteral("closing"), closing));
  });
  list.Undo();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(closingUndone, 1);
  EXPECT_EQ(olderUndone, 0);
  // Two steps were added and one was taken back; the one left is "older".
  EXPECT_EQ(list.Count(), 1);
  list.Undo();
  EXPECT_EQ(olderUndone, 1);
  // Removed before the last Undo, so the count stays at the two calls made so far, and no later
  // test runs a callback that uses this test's locals.
  SetPreUndoCallback(nullptr);
  list.Undo();  // empty: nothing runs
  EXPECT_EQ(calls, 2);
}

// Undoing back to the start makes the document saved again only if it was saved there, was not
// saved later in another state, and the start is still within reach of the list.
TEST_F(Undo, SavedAndExportedFlagsFollowTheHistory) {
  struct Case {
    const char* what;
    int pushes;
    // Sets the exported flag as well; both flags are expected to behave alike.
    bool savedBeforeFirstPush;
    bool saveAfterPushes;  // in the current format
    int undos;
    bool wantSaved;
  } cases[] = {
      {"edit a saved document once and undo", 1, true, false, 1, true},
      {"edit, save, undo", 1, true, true, 1, false},
      {"edit an unsaved document and undo", 1, false, false, 1, false},
      {"64 edits of a saved document, all undone", 64, true, false, 64, true},
      {"65 edits drop the oldest: never saved again", 65, true, false, 64, false},
      {"two edits, one undone: still changed", 2, true, false, 1, false},
  };
  for (const Case& c : cases) {
    list.Clear();
    // Has to precede the first Add: the first and third cases differ only in this value, yet end
    // with opposite flags.
    CurrentDocument().DiagramSaved = c.savedBeforeFirstPush;
    CurrentDocument().AAPExported = c.savedBeforeFirstPush;
    int undone = 0;
    for (int i = 0; i < c.pushes; ++i) {
      // The step is recorded while the flags still describe the state before the edit, and only
      // then does the edit clear them.
      list.Add(std::make_unique<Note>(QString::number(i), &undone));
      CurrentDocument().DiagramSaved = false;  // the edit
      CurrentDocument().AAPExported = false;
    }
    EXPECT_LE(list.Count(), TUndoList::MaxOperations) << c.what;
    if (c.saveAfterPushes) {
      // After saving, the file holds the edited state, so the start of the history no longer
      // matches it. Undoing the single edit must then leave the document marked as changed.
      list.SetUnchangedAtStart(false);
      CurrentDocument().DiagramSaved = true;
    }
    // With 65 pushes the list keeps 64 steps. Undoing all of them stops at the state after the
    // first edit, which was not the saved one.
    for (int i = 0; i < c.undos; ++i) list.Undo();
    EXPECT_EQ(DiagramSaved(), c.wantSaved) << c.what;
    EXPECT_EQ(AAPExported(), c.wantSaved) << c.what;
    EXPECT_EQ(undone, c.undos) << c.what;
  }
  // The oldest is the one dropped at the 65th push.
  list.Clear();
  // The notes are named "0" to "64" and the last push drops "0". Taking back 63 of the remaining
  // 64 removes "64" down to "2" and leaves "1".
  for (int i = 0; i < 65; ++i) list.Add(std::make_unique<Note>(QString::number(i)));
  for (int i = 0; i < 63; ++i) list.Undo();
  EXPECT_EQ(list.LastOperation()->Description(), QStringLiteral("1"));
}

// An operation remembers its target by diagram and intersection number, counted from 1, and looks
// it up again when undone. If the number no longer leads anywhere, Undo returns false.
TEST_F(Undo, AnOperationWhoseTargetIsGoneDoesNothing) {
  TDiagramForm* a = makeArtery(4);
  TDiagramForm* b = makeArtery(3);
  // Adds just a description, so the Undo being tested is the inherited one.
  struct Probe : TUndoIntersectionOperation {
    using TUndoIntersectionOperation::TUndoIntersectionOperation;
    QString Description() const override { return QStringLiteral("probe"); }
  };
  Probe beyond(a, IntersectionAt(a, 4));
  Probe onSecond(b, b->FFirstIntersection);
  // A null diagram is stored as number 0, which must not be resolved to the first diagram.
  Probe noDiagram(nullptr, nullptr);
  EXPECT_EQ(beyond.DiagramNumber(), 1);
  EXPECT_EQ(beyond.IntersectionNumber(), 4);
  EXPECT_EQ(noDiagram.DiagramNumber(), 0);
  ScriptedPrompts prompts;
  // Leaves three intersections in the first diagram, so number 4 held by the first probe finds
  // nothing.
  DeleteIntersection(a, a->FLastIntersection, false);
  EXPECT_FALSE(beyond.Undo());
  EXPECT_FALSE(noDiagram.Undo());  // no diagram: not the first one
  EXPECT_TRUE(onSecond.Undo());
  DeleteArterialFrame(b, false);
  EXPECT_FALSE(onSecond.Undo());  // number 2 beyond the ring: not the last diagram

  // The target is the third and now last intersection, which is deleted next. Passing false there
  // adds no step of its own, so the probe is still the newest one. Its Undo fails, but the list
  // drops it all the same and ends empty.
  list.Add(std::make_unique<Probe>(a, IntersectionAt(a, 3)));
  DeleteIntersection(a, a->FLastIntersection, false);
  list.Undo();
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(Undo, UndoingAnInsertionGivesTheDocumentBackByteForByte) {
  ScriptedPrompts prompts;
  for (int position : {1, 3, 6}) {  // before the first, in the middle, after the last
    ResetDiagramDocument();
    // With a second plan, every intersection needs a second timing record and every diagram a
    // second layout. The resizes below keep these arrays the same length as the plan list.
    NetworkTimingPlans().push_back(NetworkTimingPlans()[0]);
    TDiagramForm* w = makeArtery(5);
    TDiagramForm* other = makeArtery(3);
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) n->Parameters().Timings.resize(2);
    w->FTimingPlanLayouts.resize(2);
    other->FTimingPlanLayouts.resize(2);
    for (IntersectionLink* n = other->FFirstIntersection; n; n = n->Next) n->Parameters().Timings.resize(2);
    for (int plan = 0; plan < 2; ++plan) {
      // Puts a band start at each end of the diagram, in opposite directions, where the insertions
      // at 1 and 6 take place.
      w->FFirstIntersection->Parameters().Timings[size_t(plan)].Directions[0].Bands[0].Action = BAStart;
      w->FLastIntersection->Parameters().Timings[size_t(plan)].Directions[1].Bands[0].Action = BAStart;
    }
    // Links the fifth intersection to the other diagram, so the bytes also show whether link
    // numbers shifted by the insertion are shifted back.
    linkSlots(IntersectionAt(w, 5), IntersectionAt(other, 1), 1);
    FitHorizontalScale(*w);
    PlaceFirstIntersection(*w);
    const QByteArray before = documentBytes();
    // Empties the history so that the count of 1 below belongs to the insertion alone.
    list.Clear();

    // Links are renumbered while the old positions still hold, before the new intersection exists.
    // Both changes are taken back by the single step recorded.
    RenumberLinksAfter(w, IntersectionAt(w, position), 1);
    IntersectionLink* added = InsertIntersection(w, position, true);
    // Changed after the step was recorded, with no step of its own; it has to disappear together
    // with the intersection.
    added->Parameters().Record.Distance = 250;
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(action.caption, QStringLiteral("&Undo New Intersection"));
    list.Undo();
    EXPECT_EQ(CountIntersections(w), 5) << position;
    EXPECT_EQ(documentBytes(), before) << "inserted at " << position;
  }
}

TEST_F(Undo, NewDiagramsAreRemovedAgain) {
  makeArtery(3);
  list.Clear();
  TDiagramForm* added = CreateArterialFrame(false, true);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.LastOperation()->Description(), QStringLiteral("New Diagram"));
  // Numbers start at 1, so the diagram added to the existing one is number 2.
  EXPECT_EQ(IndexOfArterialFrame(added), 2);
  list.Undo();
  EXPECT_EQ(CountArterialFrames(), 1);
}

TEST_F(Undo, TimingPlansComeBackWithTheirRecordsAndPlanSets) {
  // Supplies the plan sets of the trip logs. The pointers are collected anew on each call because
  // assigning to the vector can move its elements.
  struct Owners : PlanSetOwners {
    std::vector<TApplicableTimingPlans> logs;
    std::vector<TApplicableTimingPlans*> tripLogPlanSets() override {
      std::vector<TApplicableTimingPlans*> p;
      for (auto& s : logs) p.push_back(&s);
      return p;
    }
  } owners;
  installPlanSetOwners(&owners);
  TDiagramForm* w = makeArtery(3);
  AddCopyOfTimingPlan(false);
  AddCopyOfTimingPlan(false);
  // Gives each plan its own values, such as cycle length 70, name "Plan 1" and offset 1 for plan
  // 1. A plan restored at the wrong index, or with another plan's records, then changes the bytes.
  for (size_t p = 0; p < 3; ++p) {
    NetworkTimingPlans()[p].CycleLength = float(60 + 10 * p);
    NetworkTimingPlans()[p].Name.assign(QStringLiteral("Plan %1").arg(p));
    w->FTimingPlanLayouts[p].TopMargin = float(p);
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) n->Parameters().Timings[p].Offset = float(p);
  }
  // One set loses a plan and keeps another, the other set becomes empty. Undo has to bring back
  // both memberships exactly.
  TApplicableTimingPlans both, second;
  both.Include(1);
  both.Include(2);
  second.Include(1);
  owners.logs = {both, second};
  w->FAnnotations.push_back(std::make_unique<TDiagramAnnotationItem>());
  w->FAnnotations[0]->ApplicablePlans = second;
  NetworkParms().CurrentTimingPlan = 2;
  const QByteArray before = documentBytes();
  list.Clear();

  RemoveTimingPlan(1, true);
  // Moves the selection after the step was recorded; Undo must return to plan 2, the one selected
  // before the removal.
  NetworkParms().CurrentTimingPlan = 0;
  EXPECT_EQ(list.LastOperation()->Description(), QStringLiteral("Delete Timing Plan"));
  EXPECT_EQ(owners.logs[1].size(), 0);
  list.Undo();
  EXPECT_EQ(CurrentPlanIndex(), 2);
  EXPECT_EQ(documentBytes(), before);
  EXPECT_EQ(owners.logs[0], both);
  EXPECT_EQ(owners.logs[1], second);
  EXPECT_EQ(w->FAnnotations[0]->ApplicablePlans, second);

  // The copy becomes index 3 and is selected. Undo removes it and must not leave the selection
  // pointing past the end.
  AddCopyOfTimingPlan(true);
  NetworkParms().CurrentTimingPlan = 3;
  EXPECT_EQ(NetworkTimingPlans().size(), 4u);
  list.Undo();
  EXPECT_EQ(NetworkTimingPlans().size(), 3u);
  EXPECT_EQ(CurrentPlanIndex(), 2);
  EXPECT_EQ(documentBytes(), before);
  // The owners object is a local, so the hook is cleared before it goes out of scope.
  installPlanSetOwners(nullptr);

  // Recorded by hand while three plans exist. The two copies make five without adding steps, and
  // Undo cuts the list back to three.
  list.Add(std::make_unique<TUndoMergeTimingPlans>());
  AddCopyOfTimingPlan(false);
  AddCopyOfTimingPlan(false);
  list.Undo();
  EXPECT_EQ(NetworkTimingPlans().size(), 3u);
}

TEST_F(Undo, SpeedsPagesAndFlipsAreRestored) {
  TDiagramForm* w = makeArtery(3);
  const QByteArray before = documentBytes();
  // Must run before the speeds change. Restoring by dividing by 0.8 need not give back the same
  // float, and the comparison is byte for byte.
  recorder.ScaleSpeeds();
  ForEachIntersection([](TDiagramForm*, IntersectionLink* n) {
    for (auto& a : n->Parameters().Timings[0].Approaches) a.DesignSpeed *= 0.8f;
  });
  list.Undo();
  EXPECT_EQ(documentBytes(), before);

  // Different values at the two ends make the saved bytes depend on which end is which.
  w->FFirstIntersection->Parameters().Record.SectionBoundary = 1;
  w->FLastIntersection->Parameters().Record.SectionBoundary = 2;
  const QByteArray unflipped = documentBytes();
  FlipOrientation(*w, true);
  EXPECT_EQ(list.LastOperation()->Description(), QStringLiteral("Orientation Flip"));
  list.Undo();
  EXPECT_EQ(documentBytes(), unflipped);

  // The previous undo has brought back the unflipped state, so the same snapshot serves as the
  // reference here too.
  recorder.PageDiagram(w);
  w->FFirstIntersection->Parameters().Record.Distance = -900;
  list.Undo();
  EXPECT_EQ(documentBytes(), unflipped);
}
