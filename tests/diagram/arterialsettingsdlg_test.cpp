// The "Diagram / Arterial" dialog on the offscreen platform: what it shows,
// its dependent enabling, the font sizes it offers, and OK storing one undo
// step.
#include "../files/richdocument.h"
#include "diagram/ui/arterialsettingsdlg.h"
#include "editing/undo_snapshots.h"
#include "files/diagramfiles.h"
#include "model/document.h"
#include "model/undohooks.h"
#include "controls/ui/customcontrols.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace wl::test {
namespace {

// Loads one arterial of a built document into its settings dialog, works the controls directly,
// and compares the arterial's records, the undo list and the stored stream afterwards. SetUp makes
// its own changes to the arterial before it takes the stream kept in before, so an equal stream
// later means that nothing changed or that undo put everything back. Questions the dialog asks are
// answered by the scripted prompter, whose answers must be queued before ApplyChanges or accept is
// called.
class ArterialDialog : public ::testing::Test {
protected:
  void SetUp() override {
    BuildRichDocument(3, 4, 2);
    installUndoRecorder(&recorder);
    installPrompter(&prompts);
    // Starts as saved, so that a test can see OK clear the flag and Undo set it again.
    CurrentDocument().DiagramSaved = true;
    w = ArterialFrameAt(1);
    w->FDiagramParms.DiagramType = DTTimeSpace;
    // Has more decimals than the dialog shows, so storing the displayed text back would alter it.
    w->FDiagramParms.HorizontalScale = 301.237f;
    before = Stream();
    dialog.LoadFromDiagram(w);
  }
  void TearDown() override {
    // The installed hooks point at members of this fixture, so they are taken out before those
    // members are destroyed.
    installPrompter(nullptr);
    installUndoRecorder(nullptr);
    list.Clear();
    ResetWholeDocument();
  }
  static QByteArray Stream() { return StoreDiagramStream(nullptr); }
  TUndoList list;
  // Declared after list, whose address it keeps, and therefore destroyed before it.
  DocumentUndoRecorder recorder{&list};
  ScriptedPrompter prompts;
  TDiagramForm* w = nullptr;
  QByteArray before;
  TArterialDiagramDlg dialog;
};

TEST_F(ArterialDialog, ShowsTheArterialAndOkWithoutEditsKeepsItExactly) {
  EXPECT_EQ(dialog.windowTitle(), w->Caption);
  EXPECT_EQ(dialog.NameOfDiagram->text(), w->Caption);
  EXPECT_EQ(dialog.OrientationOfRight->currentIndex(), 1);  // Northbound
  EXPECT_EQ(dialog.OrientationLabel->text(), QStringLiteral("Northbound"));
  EXPECT_EQ(dialog.HScale->text(), QStringLiteral("301.24"));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // OK records a step and marks the document unsaved even when nothing was edited.
  EXPECT_EQ(list.Count(), 1);
  // The field shows 301.24, yet the record keeps 301.237: an untouched text is not read back.
  EXPECT_EQ(w->FDiagramParms.HorizontalScale, 301.237f);
  EXPECT_FALSE(DiagramSaved());
  EXPECT_TRUE(Stream() == before);
  list.Undo();
  EXPECT_TRUE(DiagramSaved());
}

TEST_F(ArterialDialog, DependentEnabling) {
  // Time-Location hides the horizontal scale and offers both rings.
  dialog.show();
  // Widgets on a page that is not current report themselves as not visible, so the page must be in
  // front for the isVisible checks below.
  dialog.ArterialDiagramNotebook->setCurrentIndex(0);
  dialog.TypeOfDiagram->button(DTTimeLocation)->click();
  EXPECT_FALSE(dialog.HScale->isVisible());
  EXPECT_TRUE(dialog.BothRingsAllCycles->isVisible());
  dialog.TypeOfDiagram->button(DTPlatoonProgression)->click();
  EXPECT_TRUE(dialog.HScale->isVisible());
  EXPECT_FALSE(dialog.BothRingsAllCycles->isVisible());
  EXPECT_TRUE(dialog.DispersionBox->isEnabled());
  // One-way forward: the reverse direction's controls go.
  dialog.OneWayCheckBox[0]->click();
  EXPECT_FALSE(dialog.OneWayCheckBox[1]->isEnabled());
  EXPECT_FALSE(dialog.UseBandSpeed[1]->isEnabled());
  EXPECT_FALSE(dialog.ShowClippedBand[1]->isEnabled());
  EXPECT_FALSE(dialog.ShowFlow[1]->isEnabled());
  EXPECT_TRUE(dialog.ShowFlow[0]->isEnabled());
  // Centred: no margins.
  dialog.CenterDiagramOnPage->setChecked(false);
  // The box was unchecked first, so this click turns centring on whatever the arterial had loaded.
  dialog.CenterDiagramOnPage->click();
  EXPECT_FALSE(dialog.TopMargin->isEnabled());
  dialog.accept();
  EXPECT_EQ(w->ArterialParms().OneWay, 1);
  EXPECT_EQ(w->FDiagramParms.DiagramType, DTPlatoonProgression);
  dialog.close();
}

TEST_F(ArterialDialog, OffsetReferenceChangeAsksAndIsUndoneInOneStep) {
  // Setting the index only edits the dialog; the records of the intersections change in
  // ApplyChanges, after both questions are answered yes.
  dialog.OffsetReference->setCurrentIndex(5);
  prompts.answers({PbYes, PbYes});
  EXPECT_TRUE(dialog.ApplyChanges());
  EXPECT_EQ(prompts.requests().size(), 2);
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next)
    EXPECT_EQ(n->Parameters().Record.OffsetReferencePoint, 5);
  // Apply again without edits: no more questions.
  prompts.clear();
  EXPECT_TRUE(dialog.ApplyChanges());
  EXPECT_TRUE(prompts.requests().isEmpty());
  // ApplyChanges ran twice, so two calls of Undo lead back to the stream taken in SetUp.
  list.Undo();
  list.Undo();
  EXPECT_TRUE(Stream() == before);
}

TEST_F(ArterialDialog, RejectedForwardDirectionShowsTheArteryPage) {
  dialog.OrientationOfRight->setCurrentIndex(3);
  // The refusal stops accept: the dialog is not accepted, page 1 comes to the front and no undo
  // step is recorded.
  prompts.answer(PbNo);
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.ArterialDiagramNotebook->currentIndex(), 1);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(ArterialDialog, FontSizes) {
  bool scalable = false;
  const QStringList families = QFontDatabase::families();
  for (const QString& f : families) {
    // Which families are installed depends on the machine, so the first smoothly scalable one is
    // checked and the loop then ends.
    if (!QFontDatabase::isSmoothlyScalable(f)) continue;
    // scalable is an output that starts false, so the check below shows that the call set it.
    const QStringList sizes = TArterialDiagramDlg::FontSizesFor(f, scalable);
    EXPECT_TRUE(scalable);
    EXPECT_EQ(sizes.size(), 17);
    EXPECT_EQ(sizes[14], QStringLiteral("48"));
    EXPECT_EQ(sizes[15], QStringLiteral("66"));
    break;
  }
  // The fonts page stores the chosen size and style into the region.
  dialog.ArterialDiagramNotebook->setCurrentIndex(3);
  // The region is picked before size and style, since those go into the region selected at the
  // time.
  dialog.FontRegionBox->button(LFBandSpeed)->click();
  dialog.FontSizeBox->setCurrentIndex(dialog.FontSizeBox->count() - 1);
  // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal is
  // sent by hand.
  emit dialog.FontSizeBox->activated(dialog.FontSizeBox->count() - 1);
  dialog.StyleBtn[0]->setChecked(true);
  const int size = dialog.FontSizeBox->currentText().toInt();
  dialog.accept();
  EXPECT_EQ(w->FLabelFonts[LFBandSpeed].Size, size);
  EXPECT_TRUE(w->FLabelFonts[LFBandSpeed].Style & FsBold);
}

}  // namespace
}  // namespace wl::test
