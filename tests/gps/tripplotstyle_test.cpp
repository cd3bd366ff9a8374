// The plot style dialog without a plot window: regions, Apply as one undo
// step of the diagram, Cancel, and the fonts saved as the default.
#include "editing/recordingtest.h"
#include "files/diagramfiles.h"
#include "gps/ui/tripplotstyleform.h"
#include "controls/ui/colorbox.h"
#include "platform/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <cstring>
#include <gtest/gtest.h>

namespace wl {
namespace {

// Drives the plot style dialog through its own buttons and lists against a small artery diagram,
// then checks the diagram's fonts, the undo list and the settings. A click changes only the
// dialog's working fonts for the current region; Apply brings them into the diagram as one
// operation and moves on to the next region. The fixture marks the document saved, so a test can
// tell whether an Apply changed it.
class TripPlotStyle : public test::RecordingDocumentTest {
protected:
  void SetUp() override {
    RecordingDocumentTest::SetUp();
    diagram = test::makeArtery(3);
    SetDocumentSavedState(true, true);
  }
  // Picks the size text in the size list as the user does.
  static void chooseSize(TTripPlotStyleForm& dialog, const QString& size) {
    const int i = dialog.FontSizeBox->findText(size);
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_GE(i, 0) << size.toStdString();
    // Qt sends activated only for a choice made by the user, so after setting the index the signal
    // is sent by hand.
    dialog.FontSizeBox->setCurrentIndex(i);
    emit dialog.FontSizeBox->activated(i);
  }
  test::TempSettingsRoot settings;
  TDiagramForm* diagram = nullptr;
};

TEST_F(TripPlotStyle, ApplyMovesOnARegionAndKeepsTheFontsOfEachApply) {
  TTripPlotStyleForm dialog(nullptr, diagram);
  ASSERT_EQ(dialog.Region(), 0);
  dialog.StyleButtons[0]->click();  // bold title
  chooseSize(dialog, QStringLiteral("14"));
  dialog.ApplyButton->click();
  EXPECT_EQ(dialog.Region(), 1);
  EXPECT_EQ(diagram->FPlotFonts[0].Style, FsBold);
  EXPECT_EQ(diagram->FPlotFonts[0].Size, 14);
  dialog.StyleButtons[1]->click();  // italic legend
  dialog.ApplyButton->click();
  EXPECT_EQ(dialog.Region(), 2);
  // The second Apply is made from region 1, so region 0 must still hold the bold 14 of the first.
  EXPECT_EQ(diagram->FPlotFonts[0].Style, FsBold);
  EXPECT_EQ(diagram->FPlotFonts[0].Size, 14);
  EXPECT_EQ(diagram->FPlotFonts[1].Style, FsItalic);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.LastOperation()->Description(), QStringLiteral("Trip Plot Change"));
  EXPECT_FALSE(DiagramSaved());
}

TEST_F(TripPlotStyle, UndoGivesTheDiagramsStreamBackByteForByte) {
  diagram->FPlotTitles[1] = QStringLiteral("Evening runs");
  diagram->FPlotTitleFlags[1] = true;
  const QByteArray before = StoreDiagramStream(diagram);
  {
    TTripPlotStyleForm dialog(nullptr, diagram);
    dialog.StyleButtons[2]->click();
    chooseSize(dialog, QStringLiteral("20"));
    dialog.ApplyButton->click();
  }
  ASSERT_EQ(list.Count(), 1);
  // Without this check an Apply that did nothing would also pass the comparison after Undo.
  EXPECT_NE(StoreDiagramStream(diagram), before);
  list.Undo();
  EXPECT_EQ(StoreDiagramStream(diagram), before);
}

TEST_F(TripPlotStyle, ApplyWithNothingChangedPushesNothing) {
  const TPlotFonts fonts = diagram->FPlotFonts;
  TTripPlotStyleForm dialog(nullptr, diagram);
  dialog.ApplyButton->click();
  dialog.ApplyButton->click();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(DiagramSaved());
  EXPECT_EQ(std::memcmp(&fonts, &diagram->FPlotFonts, sizeof fonts), 0);
}

TEST_F(TripPlotStyle, CancelAfterApplyKeepsTheChangeForUndo) {
  {
    TTripPlotStyleForm dialog(nullptr, diagram);
    dialog.StyleButtons[3]->click();
    dialog.ApplyButton->click();
    dialog.StyleButtons[0]->click();  // not applied
    dialog.CancelButton->click();
  }
  EXPECT_EQ(diagram->FPlotFonts[0].Style, FsStrikeOut);
  // The bold click came after Apply had moved on to region 1, so Cancel drops it and that region
  // stays plain.
  EXPECT_EQ(diagram->FPlotFonts[1].Style, 0);
  ASSERT_EQ(list.Count(), 1);
  list.Undo();
  EXPECT_EQ(diagram->FPlotFonts[0].Style, 0);
}

TEST_F(TripPlotStyle, ColourOfARegionIsStoredWhenTheRegionChanges) {
  TColorBox::setChooser([](const QColor&, QWidget*, const QString&) { return QColor(0x12, 0x34, 0x56); });
  TTripPlotStyleForm dialog(nullptr, diagram);
  dialog.SelectRegion(3);
  dialog.ColorBox->click();
  dialog.SelectRegion(4);
  // The chooser is static and outlives this dialog, so it is taken out before later tests open a
  // colour box.
  TColorBox::setChooser(nullptr);
  // Red sits in the lowest byte: red 0x12, green 0x34 and blue 0x56 give 0x563412.
  EXPECT_EQ(dialog.Fonts()[3].Color, 0x563412u);
  EXPECT_EQ(dialog.Fonts()[4].Color, diagram->FPlotFonts[4].Color);
}

TEST_F(TripPlotStyle, SaveAsDefaultWritesTheFontsIntoTheSettings) {
  TTripPlotStyleForm dialog(nullptr, diagram);
  dialog.StyleButtons[0]->click();
  dialog.SaveAsDefaultBox->setChecked(true);
  dialog.OkButton->click();
  EXPECT_EQ(std::memcmp(&TripLogPlotFontPrefs, &diagram->FPlotFonts, sizeof(TPlotFonts)), 0);
  EXPECT_EQ(TripLogPlotFontPrefs[0].Style, FsBold);
  const std::optional<QByteArray> stored = SettingsStore::readBinary(QStringLiteral("TripLogPlotFonts"));
  ASSERT_TRUE(stored);
  // The size is asserted first because the comparison below reads 287 bytes from the stored data.
  ASSERT_EQ(stored->size(), 287);
  EXPECT_EQ(std::memcmp(stored->constData(), &diagram->FPlotFonts, 287), 0);
}

TEST_F(TripPlotStyle, TheSampleShowsOneAmpersand) {
  TTripPlotStyleForm dialog(nullptr, diagram);
  // text() returns the raw string, so a doubled ampersand written as an escape would fail here.
  EXPECT_EQ(dialog.SampleLabel->text(), QStringLiteral("AaBb & Cc "));
}

}  // namespace
}  // namespace wl
