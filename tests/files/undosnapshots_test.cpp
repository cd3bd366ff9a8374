// Every undo operation that keeps a diagram or an intersection as a stream:
// serialise the document, run the command, undo, serialise again.
#include "editing/undo_snapshots.h"
#include "files/diagramfiles.h"
#include "files/paste.h"
#include "files/templates.h"
#include "platform/clipboard.h"
#include "model/clipboardstream.h"
#include "model/linkrings.h"
#include "richdocument.h"
#include "support/testsupport.h"
#include "model/document.h"

#include <gtest/gtest.h>

#include <functional>

namespace wl::test {
namespace {

QByteArray Serialise() {
  CurrentDiagramWindow() = nullptr;
  return StoreDiagramStream(nullptr);
}

class SnapshotUndo : public ::testing::Test {
protected:
  void SetUp() override {
    ResetWholeDocument();
    installUndoRecorder(&recorder);
  }
  void TearDown() override {
    installUndoRecorder(nullptr);
    list.Clear();
    ResetWholeDocument();
  }
  TUndoList list;
  DocumentUndoRecorder recorder{&list};
};

struct UndoCase {
  const char* name;
  std::function<void()> build;
  std::function<void(TUndoList&)> command;
  QString description;
};

IntersectionLink* At(int arterial, int intersection) {
  return IntersectionAt(ArterialFrameAt(arterial), intersection);
}

// Breaks a link as the outline does: the member before the node takes the
// node's slot and the node names itself.
void BreakLink(IntersectionLink* node, int kind, TUndoList& list) {
  TDiagramForm* w = ArterialFrameOf(node);
  list.Add(std::make_unique<TUndoLinkIntersection>(w, kind, nullptr, node, nullptr));
  IntersectionLink* p = PreviousInLinkRing(node, kind);
  LinkSlot& own = node->Parameters().Record.LinkSlots[kind];
  p->Parameters().Record.LinkSlots[kind] = own;
  own = LinkSlot{uint16_t(IndexOfArterialFrame(w)), uint16_t(IndexOfIntersection(w, node))};
  LinksNeedResolving() = true;
  CurrentDocument().DiagramSaved = false;
}

void LinkWithUndo(int fromArtery, int from, int toArtery, int to, int kind, TUndoList& list) {
  TDiagramForm* fw = ArterialFrameAt(fromArtery);
  TDiagramForm* tw = ArterialFrameAt(toArtery);
  IntersectionLink* f = IntersectionAt(fw, from);
  IntersectionLink* t = IntersectionAt(tw, to);
  list.Add(std::make_unique<TUndoLinkIntersection>(fw, kind, t, f, tw));
  JoinLinkRings(f, t, fw, kind, tw);
  // What linking synchronises: the From copy's timings go onto the To copy.
  t->Parameters().Timings = f->Parameters().Timings;
  CurrentDocument().DiagramSaved = false;
}

void EditWithUndo(int artery, int intersection, TUndoList& list) {
  TDiagramForm* w = ArterialFrameAt(artery);
  IntersectionLink* n = IntersectionAt(w, intersection);
  list.Add(std::make_unique<TUndoEditIntersection>(w, false, n));
  IntersectionRecord& r = n->Parameters().Record;
  r.Name.assign(QStringLiteral("Renamed"));
  r.Distance += 25.0f;
  r.Approaches[2].LaneGroups[0].Lanes = 4;
  r.LinkSlots[LKEverything] = LinkSlot{uint16_t(artery), uint16_t(intersection)};
  n->Parameters().Measurements.clear();
  for (IntersectionTimingRecord& t : n->Parameters().Timings) {
    t.Offset = 3.0f;
    t.Approaches[0].Splits[1].Split = 17.0f;
    t.Directions[1].Bands[2].Action = BAStart;
  }
  // The editor carries the design speed downstream in both directions.
  const int plan = CurrentPlanIndex();
  for (IntersectionLink* x = n; x; x = x->Next) x->Parameters().Timings[size_t(plan)].Approaches[0].DesignSpeed = 44.0f;
  for (IntersectionLink* x = n; x; x = x->Previous)
    x->Parameters().Timings[size_t(plan)].Approaches[1].DesignSpeed = 41.0f;
  w->FDiagramParms.HorizontalScale = 512.0f;
  CurrentDocument().DiagramSaved = false;
}

// Copy Intersection, then Edit > Paste into arterial `into` after `after`.
void CopyAndPasteIntersection(IntersectionLink* copied, int into, IntersectionLink* after) {
  TClipboardStream(StoreIntersectionStream(ArterialFrameOf(copied), copied)).SaveToClipboard(kIntersectionClipboardFormat);
  const int count = CountIntersections(ArterialFrameAt(into));
  ASSERT_TRUE(PasteClipboardContents(ArterialFrameAt(into), after));
  EXPECT_EQ(CountIntersections(ArterialFrameAt(into)), count + 1);
}

TEST_F(SnapshotUndo, EveryOperationGivesTheDocumentBackByteForByte) {
  const auto rich = [] { BuildRichDocument(3, 4, 2); };
  const UndoCase cases[] = {
      {"delete the middle diagram, linked to both others", rich,
       [](TUndoList&) { DeleteArterialFrame(ArterialFrameAt(2), true); }, QStringLiteral("Delete Diagram")},
      {"delete the first diagram", rich, [](TUndoList&) { DeleteArterialFrame(ArterialFrameAt(1), true); },
       QStringLiteral("Delete Diagram")},
      {"delete the last diagram", rich, [](TUndoList&) { DeleteArterialFrame(ArterialFrameAt(3), true); },
       QStringLiteral("Delete Diagram")},
      {"delete the first intersection", rich,
       [](TUndoList&) { DeleteIntersection(ArterialFrameAt(1), At(1, 1), true); },
       QStringLiteral("Intersection Change")},
      {"delete a linked middle intersection", rich,
       [](TUndoList&) { DeleteIntersection(ArterialFrameAt(2), At(2, 2), true); },
       QStringLiteral("Intersection Change")},
      {"delete the last intersection", rich,
       [](TUndoList&) { DeleteIntersection(ArterialFrameAt(2), At(2, 5), true); },
       QStringLiteral("Intersection Change")},
      {"delete an intersection in every ring kind", rich,
       [](TUndoList&) { DeleteIntersection(ArterialFrameAt(1), At(1, 2), true); },
       QStringLiteral("Intersection Change")},
      {"edit an intersection", rich, [](TUndoList& l) { EditWithUndo(2, 2, l); },
       QStringLiteral("Intersection Change")},
      {"link with Everything", rich, [](TUndoList& l) { LinkWithUndo(1, 4, 3, 4, LKEverything, l); },
       QStringLiteral("Intersection Link")},
      {"link with All Timings into an existing ring", rich,
       [](TUndoList& l) { LinkWithUndo(2, 3, 3, 3, LKAllTimings, l); }, QStringLiteral("Intersection Link")},
      {"break a link", rich, [](TUndoList& l) { BreakLink(At(1, 2), LKEverything, l); },
       QStringLiteral("Intersection Link")},
      {"paste an intersection at the start", rich,
       [](TUndoList&) { CopyAndPasteIntersection(At(1, 2), 2, nullptr); }, QStringLiteral("New Intersection")},
      {"paste an intersection in the middle", rich,
       [](TUndoList&) { CopyAndPasteIntersection(At(1, 2), 2, At(2, 2)); }, QStringLiteral("New Intersection")},
      {"paste an intersection at the end", rich,
       [](TUndoList&) { CopyAndPasteIntersection(At(3, 1), 1, At(1, 4)); }, QStringLiteral("New Intersection")},
      {"paste a diagram with the network annotations and trip logs its stream carries", rich,
       [](TUndoList&) {
         TClipboardStream(StoreDiagramStream(ArterialFrameAt(2))).SaveToClipboard(kDiagramClipboardFormat);
         ASSERT_TRUE(PasteClipboardContents(nullptr, nullptr));
         ASSERT_EQ(CountArterialFrames(), 4);
       },
       QStringLiteral("Paste Diagram")},
  };
  for (const UndoCase& c : cases) {
    SCOPED_TRACE(c.name);
    list.Clear();
    c.build();
    CurrentDocument().DiagramSaved = true;
    CurrentDocument().AAPExported = true;
    const QByteArray before = Serialise();
    c.command(list);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.LastOperation()->Description(), c.description);
    EXPECT_NE(Serialise(), before);
    list.Undo();
    const QByteArray after = Serialise();
    EXPECT_TRUE(after == before) << qPrintable(FirstDifference(before, after));
    EXPECT_TRUE(DiagramSaved());
    EXPECT_TRUE(AAPExported());
  }
}

TEST_F(SnapshotUndo, DamagedClipboardDataPastesNothing) {
  BuildRichDocument(2, 3, 2);
  const QByteArray diagram = StoreDiagramStream(ArterialFrameAt(1));
  QByteArray badLength = TClipboardStream(diagram).ClipboardBlock();
  badLength[0] = char(badLength[0] + 1);  // one byte more than the block holds
  struct Case {
    const char* name;
    QString format;
    QByteArray block;
    QString message;
  };
  const Case cases[] = {
      {"a diagram block longer than its data", kDiagramClipboardFormat, badLength, DamagedClipboardMessage()},
      {"a cut-off diagram stream", kDiagramClipboardFormat,
       TClipboardStream(diagram.left(diagram.size() - 9)).ClipboardBlock(), QString()},
      {"not a diagram", kDiagramClipboardFormat, TClipboardStream(QByteArray("hello there")).ClipboardBlock(),
       DamagedClipboardMessage()},
      {"a cut-off intersection", kIntersectionClipboardFormat,
       TClipboardStream(StoreIntersectionStream(ArterialFrameAt(1), At(1, 2)).left(50)).ClipboardBlock(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPrompts prompts;
    list.Clear();
    CurrentDocument().DiagramSaved = true;
    const QByteArray before = Serialise();
    clipboard().setData(c.format, c.block);
    EXPECT_FALSE(PasteClipboardContents(ArterialFrameAt(1), nullptr));
    ASSERT_EQ(prompts.texts().size(), 1);
    if (!c.message.isEmpty()) EXPECT_EQ(prompts.texts().front(), c.message);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(Serialise() == before);
    EXPECT_TRUE(DiagramSaved());
  }
}

TEST_F(SnapshotUndo, PastedTemplateGoesToTheGivenDiagramOrTheFirst) {
  BuildRichDocument(2, 3, 2, false);
  ArterialFrameAt(2)->FDiagramParms.Width = 12.0f;
  TClipboardStream(WriteTemplateStream(ArterialFrameAt(2))).SaveToClipboard(kTemplateClipboardFormat);
  EXPECT_TRUE(PasteClipboardContents(nullptr, nullptr));
  EXPECT_EQ(ArterialFrameAt(1)->FDiagramParms.Width, 12.0f);
}

TEST_F(SnapshotUndo, SavingInTheCurrentFormatLeavesTheUndoneDocumentChanged) {
  BuildRichDocument(2, 3, 1, false);
  CurrentDocument().DiagramSaved = true;
  DeleteIntersection(ArterialFrameAt(1), At(1, 2), true);
  // What the main window does when the document was saved as version 14.
  list.SetUnchangedAtStart(false);
  list.Undo();
  EXPECT_FALSE(DiagramSaved());
}

TEST_F(SnapshotUndo, RestoredDiagramDoesNotDuplicateNetworkAnnotationsOrTripLogs) {
  BuildRichDocument();
  const int annotations = DocumentNetworkAnnotations().Count();
  const int logs = DocumentTripLogs().Count();
  DeleteArterialFrame(ArterialFrameAt(1), true);
  list.Undo();
  EXPECT_EQ(DocumentNetworkAnnotations().Count(), annotations);
  EXPECT_EQ(DocumentTripLogs().Count(), logs);
  EXPECT_EQ(TDiagramAnnotationSections(*FirstArterialFrame()).Count(), 1);
}

TEST_F(SnapshotUndo, OperationsWhoseTargetIsGoneDoNothing) {
  BuildRichDocument(2, 3, 1, false);
  auto edit = std::make_unique<TUndoEditIntersection>(ArterialFrameAt(2), false, At(2, 4));
  auto link = std::make_unique<TUndoLinkIntersection>(ArterialFrameAt(2), LKEverything, nullptr, At(2, 4), nullptr);
  FreeIntersectionList(ArterialFrameAt(2));
  EXPECT_FALSE(edit->Undo());
  EXPECT_FALSE(link->Undo());
}

}  // namespace
}  // namespace wl::test
