// The merge of separate UTDF files into the open document: one step to undo,
// the user's No respected, and only the tables read changing the document.
#include "../model/documentfixture.h"
#include "editing/undo_snapshots.h"
#include "editing/undolist.h"
#include "files/diagramfiles.h"
#include "model/diagramform.h"
#include "model/undohooks.h"
#include "utdf/utdfdocument.h"
#include "utdf/utdfexport.h"
#include "utdf/utdfimport.h"
#include "utdf/utdfmerge.h"
#include "utdfdocumenttest.h"

namespace wl::test {
namespace {

class Merge : public UtdfDocumentTest {
protected:
  void SetUp() override {
    // The base fixture comes up first, then undo is enabled, then the recorder is installed;
    // TearDown goes the other way, so that no hook points at the recorder once the test object is
    // gone.
    UtdfDocumentTest::SetUp();
    EnableDocumentUndo(true);
    installUndoRecorder(&recorder);
  }
  void TearDown() override {
    installUndoRecorder(nullptr);
    EnableDocumentUndo(false);
    UtdfDocumentTest::TearDown();
  }
  // Only builds paths in the test's directory. The files exist once a test has exported to them.
  UtdfFileNameList tables() const {
    UtdfFileNameList names;
    names[UtdfTimingSlot] = dir.filePath(QStringLiteral("Net_Timing.CSV"));
    names[UtdfPhasingSlot] = dir.filePath(QStringLiteral("Net_Phasing.CSV"));
    names[UtdfLanesSlot] = dir.filePath(QStringLiteral("Net_Lanes.CSV"));
    names[UtdfLayoutSlot] = dir.filePath(QStringLiteral("Net_Layout.CSV"));
    names[UtdfVolumeSlot] = dir.filePath(QStringLiteral("Net_Volume.CSV"));
    return names;
  }
  DocumentUndoRecorder recorder;
};

TEST_F(Merge, TheTimingTableGivesTheOffsetBackAndOneUndoTakesTheMergeBack) {
  ASSERT_TRUE(ImportCombinedUtdfFile(dataPath(QStringLiteral("utdf/kingman.csv")), false));
  ASSERT_TRUE(ExportUtdfFiles(tables(), QString(), false));
  const QStringList exported = documentSummary();
  IntersectionTimingRecord& t = intersection(12)->Parameters().Timings[0];
  const float exportedOffset = t.Offset;
  // Moves the offset by 20 and wraps it at 100, so 90 becomes 10. Either way it differs from the
  // exported value by far more than the tolerance of 0.2 used later.
  t.Offset = float(std::fmod(t.Offset + 20.0, 100.0));
  const float lanes = intersection(12)->Parameters().Record.Approaches[0].LaneGroups[LGThrough].Lanes;
  intersection(12)->Parameters().Record.Approaches[0].LaneGroups[LGThrough].Lanes = uint16_t(lanes + 2);
  // As the command runner does before every command.
  StoreDiagramStream(nullptr);
  // Taken after both edits, so the undo has to return to the edited document, not to the exported
  // one.
  const QByteArray before = documentBytes();
  // Makes sure the edits show in the summary; otherwise the merge would have nothing to bring
  // back.
  ASSERT_NE(documentSummary(), exported);

  UtdfFileNameList onlyTimings;
  // The other slots keep empty names, so their tables take no part in the merge.
  onlyTimings[UtdfTimingSlot] = tables()[UtdfTimingSlot];
  prompts->clear();
  ASSERT_TRUE(MergeUtdfFiles(onlyTimings, QString()));
  EXPECT_EQ(prompts->texts(), QStringList());
  // The offset comes back; the lanes, which the timing table does not carry,
  // stay as edited.
  EXPECT_NEAR(intersection(12)->Parameters().Timings[0].Offset, exportedOffset, 0.2);
  EXPECT_EQ(intersection(12)->Parameters().Record.Approaches[0].LaneGroups[LGThrough].Lanes, uint16_t(lanes + 2));
  EXPECT_FALSE(DiagramSaved());

  ASSERT_TRUE(DocumentUndoList());
  // The whole merge must be a single step, since one Undo has to restore every byte.
  EXPECT_EQ(DocumentUndoList()->Count(), 1);
  DocumentUndoList()->Undo();
  EXPECT_EQ(documentBytes(), before);
}

TEST_F(Merge, DecliningTheCommonIdQuestionChangesNothing) {
  // Two arterials share ID 2 without being linked.
  makeArtery(3, 1);
  makeArtery(3, 2);
  StoreDiagramStream(nullptr);
  const QByteArray before = documentBytes();
  // The answer is queued before the merge, because the question comes up inside that call.
  prompts->answer(PbNo);
  // No tables were exported in this test, so the refusal has to end the merge before the files are
  // needed; the single request checked below confirms that nothing else was asked.
  EXPECT_FALSE(MergeUtdfFiles(tables(), QString()));
  ASSERT_EQ(prompts->requests().size(), 1);
  EXPECT_TRUE(prompts->requests()[0].text.startsWith(
      QStringLiteral("These intersections have the same ID number, but their diagrams are not linked")));
  EXPECT_EQ(documentBytes(), before);
  // A declined merge must not leave an empty undo step behind.
  EXPECT_EQ(DocumentUndoList()->Count(), 0);
}

}  // namespace
}  // namespace wl::test
