// The document object: the names reach into the current one, a document
// made beside it is separate, swapping keeps the subscribers, and the hooks
// of the windows hear nothing of a document that is not on screen.
#include "documentfixture.h"
#include "model/document.h"
#include "model/hooks.h"
#include "model/lists.h"
#include "model/undohooks.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace wl::test {
namespace {

// Keeps the calls by name in order, so a test can check that a hook was called or that none was.
struct RecordingEvents : DocumentEvents {
  QStringList calls;
  void clearUndoList() override { calls << "clearUndoList"; }
  void updateActionStates() override { calls << "updateActionStates"; }
  void arterialFreed(TDiagramForm*) override { calls << "arterialFreed"; }
};

struct RecordingListEvents : ArterialListEvents {
  int activated = 0;
  void activateDiagram(TDiagramForm*) override { ++activated; }
};

struct RecordingRecorder : UndoRecorder {
  int diagrams = 0;
  void AddDiagram(TDiagramForm*) override { ++diagrams; }
};

// A part a document makes on request, one per document; the swap test uses the value to tell the
// old document's part from a new one, which starts at 0.
struct CountingPart : DocumentPart {
  int value = 0;
};

class DocumentObject : public DocumentTest {
protected:
  void SetUp() override {
    DocumentTest::SetUp();
    installDocumentEvents(&events);
    installArterialListEvents(&listEvents);
    installUndoRecorder(&recorder);
  }
  // The hooks are members of the fixture, so they are uninstalled before it is destroyed, in the
  // reverse order of SetUp.
  void TearDown() override {
    installUndoRecorder(nullptr);
    installArterialListEvents(nullptr);
    installDocumentEvents(nullptr);
    DocumentTest::TearDown();
  }
  RecordingEvents events;
  RecordingListEvents listEvents;
  RecordingRecorder recorder;
};

TEST_F(DocumentObject, TheNamesReachIntoTheCurrentDocumentAndAScopedOneIsSeparate) {
  makeArtery(3);
  NetworkTimingPlans()[0].CycleLength = 90;
  SetDocumentSavedState(true, true);
  EXPECT_EQ(&NetworkTimingPlans(), &CurrentDocument().NetworkTimingPlans);
  EXPECT_EQ(FirstArterialFrame(), CurrentDocument().FirstArterialFrame);

  Document other;
  {
    // Makes the other document current without showing it; leaving the block brings the shown one
    // back, which the counts after it check.
    CurrentDocumentScope scope(other);
    EXPECT_FALSE(CurrentDocumentIsShown());
    EXPECT_EQ(FirstArterialFrame(), nullptr);
    EXPECT_FLOAT_EQ(NetworkTimingPlans()[0].CycleLength, 80.0f);
    // On the shown document makeArtery activates a window; here it must not, so the count checked
    // at the end stays at the 1 of the call above.
    makeArtery(2, 10);
    MarkDocumentChanged(DCArterials);
    EXPECT_FALSE(DiagramSaved());
  }
  EXPECT_TRUE(CurrentDocumentIsShown());
  EXPECT_EQ(CountArterialFrames(), 1);
  EXPECT_EQ(CountIntersections(FirstArterialFrame()), 3);
  EXPECT_FLOAT_EQ(NetworkTimingPlans()[0].CycleLength, 90.0f);
  EXPECT_TRUE(DiagramSaved());
  EXPECT_NE(other.FirstArterialFrame, nullptr);
  // Nothing of the other document reached the windows' hooks.
  EXPECT_EQ(listEvents.activated, 1);
  EXPECT_EQ(recorder.diagrams, 0);
}

TEST_F(DocumentObject, ADocumentThatIsNotShownTellsNobodyWhenItIsResetOrDropped) {
  auto other = std::make_unique<Document>();
  {
    CurrentDocumentScope scope(*other);
    makeArtery(2);
    // Covers two ways an arterial can go: the reset frees the first, and the second is left for
    // the document's destructor, which runs below after the scope has ended.
    ResetDiagramDocument();
    makeArtery(2);
  }
  other.reset();
  EXPECT_TRUE(events.calls.isEmpty()) << events.calls.join(',').toStdString();
  EXPECT_EQ(listEvents.activated, 0);

  // The shown document's arterials close their windows as before.
  makeArtery(1);
  ResetDiagramDocument();
  EXPECT_TRUE(events.calls.contains("arterialFreed"));
  EXPECT_TRUE(events.calls.contains("clearUndoList"));
}

TEST_F(DocumentObject, SwappingInKeepsTheSubscribersAndHandsBackTheOldDocument) {
  QStringList heard;
  QObject context;
  // This reference has to stay valid across the swap, since the notifier with its subscribers
  // passes to the incoming document.
  DocumentNotifier& notifier = CurrentDocument().Notifier();
  QObject::connect(&notifier, &DocumentNotifier::documentReplacing, &context, [&] { heard << "replacing"; });
  QObject::connect(&notifier, &DocumentNotifier::documentReplaced, &context, [&] { heard << "replaced"; });
  QObject::connect(&notifier, &DocumentNotifier::changed, &context,
                   [&](DocumentChanges what, TDiagramForm*, IntersectionLink*) {
                     heard << QStringLiteral("changed %1").arg(what);
                   });
  TDiagramForm* first = makeArtery(2);
  CurrentDocument().Part<CountingPart>().value = 7;

  auto fresh = std::make_unique<Document>();
  // Kept because fresh is empty once it is moved into the swap.
  Document* incoming = fresh.get();
  MarkDocumentChanged(DCPlans);  // heard: the document is on screen
  fresh->Notifier().changed(DCNetwork, nullptr, nullptr);  // not heard: nobody listens there yet
  std::unique_ptr<Document> old = ReplaceCurrentDocument(std::move(fresh));

  EXPECT_EQ(&CurrentDocument(), incoming);
  EXPECT_EQ(&ShownDocument(), incoming);
  // The caller owns the old document, so its arterial is still alive here and first remains valid.
  EXPECT_EQ(old->FirstArterialFrame, first);
  EXPECT_EQ(old->Part<CountingPart>().value, 7);
  EXPECT_EQ(CurrentDocument().Part<CountingPart>().value, 0);
  EXPECT_EQ(&CurrentDocument().Notifier(), &notifier);

  MarkDocumentChanged(DCNetwork);
  old->Notifier().changed(DCNetwork, nullptr, nullptr);  // the dropped document's notifier has no subscribers
  const auto changed = [](DocumentChanges what) { return QStringLiteral("changed %1").arg(what); };
  // DCSavedState joins a change when a saved flag flips. makeArtery has already cleared it, so
  // DCPlans comes alone; the incoming document still counts as saved, so its first change carries
  // the flag again.
  EXPECT_EQ(heard.join(','), (QStringList{changed(DCArterials | DCSavedState), changed(DCPlans), "replacing", "replaced",
                                          changed(DCNetwork | DCSavedState)})
                                 .join(','));
}

TEST_F(DocumentObject, TheSavedFlagsChangeInOnePlaceAndSayWhenTheyDo) {
  QList<DocumentChanges> heard;
  QObject context;
  QObject::connect(&CurrentDocument().Notifier(), &DocumentNotifier::changed, &context,
                   [&](DocumentChanges what, TDiagramForm*, IntersectionLink*) { heard << what; });
  MarkDocumentChanged(DCIntersection);
  EXPECT_FALSE(DiagramSaved());
  EXPECT_TRUE(AAPExported());
  // The second argument also clears the exported flag; the diagram was already unsaved, so
  // DCSavedState here comes from that flag alone.
  MarkDocumentChanged(DCIntersection, true);
  EXPECT_FALSE(AAPExported());
  SetDocumentSavedState(true, true);
  SetDocumentSavedState(true, true);  // no change, nothing said
  EXPECT_EQ(heard, (QList<DocumentChanges>{DCIntersection | DCSavedState, DCIntersection | DCSavedState,
                                           DCSavedState}));
}

}  // namespace
}  // namespace wl::test
