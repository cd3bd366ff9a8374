// The Preferences dialog's rules apart from its widgets: which scales a
// change refits, Apply on the settings and the diagrams, the colour schemes,
// the agency title's buttons, the KML labels, the folder rule and the rows
// of the report columns.
#include "fakemainview.h"
#include "expressions/reportexpressions.h"
#include "gps/ttanddsettings.h"
#include "model/diagramform.h"
#include "model/documentfixture.h"
#include "model/network.h"
#include "model/scales.h"
#include "shell/maincommands.h"
#include "shell/preferencesedit.h"
#include "support/testsupport.h"

#include <QByteArray>
#include <cstring>
#include <gtest/gtest.h>

namespace wl {
namespace {

// Copies the raw bytes of a record, padding included, so that a comparison covers fields the test
// does not name. Suitable only for plain records without pointers to data of their own, since it
// would compare the pointers and not what they point to.
template <typename T>
QByteArray bytes(const T& record) {
  return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

// One row of the table: before shapes the settings in force, change edits a copy of them, and
// expected says which scales must be refitted, vertical first and horizontal second.
struct RefitCase {
  const char* name;
  std::function<void(PreferencesCopy&)> before;  // the settings in force
  std::function<void(PreferencesCopy&)> change;  // the dialog's edit
  ScaleRefit expected;
};

TEST(PreferencesRefit, EachTriggerRefitsItsScaleOnly) {
  const ScaleRefit none{false, false}, vertical{true, false}, horizontal{false, true};
  auto nothing = [](PreferencesCopy&) {};
  // Turns on the splits alone; whether volumes are shown stays at its default.
  auto splitsShown = [](PreferencesCopy& p) { p.Layout.SplitFlags |= SPShow; };
  auto splitsHidden = [](PreferencesCopy& p) {
    // The complement is computed as an int, so it is cast back to the width of the flags.
    p.Layout.SplitFlags &= uint8_t(~SPShow);
    p.Layout.VolumeFlags &= uint8_t(~VFShow);
  };
  auto volumesOnly = [](PreferencesCopy& p) {
    p.Layout.SplitFlags &= uint8_t(~SPShow);
    p.Layout.VolumeFlags |= VFShow;
  };
  auto belowNames = [](PreferencesCopy& p) { p.Layout.OffsetPlacement = OPBelowNames; };
  // Many rows come in pairs, one that refits and one that must not. Offset lines count only while
  // offsets stand below the names; switching a standard scale on refits, switching it off does
  // not; a label style counts only while its labels are shown; and time-mark labels matter only
  // when neither splits nor volumes are shown.
  const std::vector<RefitCase> cases = {
      {"nothing changed", nothing, nothing, none},
      {"name lines", nothing, [](PreferencesCopy& p) { p.Layout.NameLines = 3; }, vertical},
      {"offset lines below names", belowNames, [](PreferencesCopy& p) { p.Layout.OffsetLines = 2; }, vertical},
      {"offset lines at reference points", nothing, [](PreferencesCopy& p) { p.Layout.OffsetLines = 2; }, none},
      {"offsets moved below names", nothing, belowNames, vertical},
      {"offsets moved from below names", belowNames,
       [](PreferencesCopy& p) { p.Layout.OffsetPlacement = OPHidden; }, vertical},
      {"offsets hidden instead of at reference points", nothing,
       [](PreferencesCopy& p) { p.Layout.OffsetPlacement = OPHidden; }, none},
      {"distance lines", nothing, [](PreferencesCopy& p) { p.Layout.DistanceLines = 2; }, vertical},
      {"travel-time lines only", nothing, [](PreferencesCopy& p) { p.Layout.TravelTimeLines = 4; }, vertical},
      {"distances shown", nothing, [](PreferencesCopy& p) { p.Layout.ShowDistances = 1; }, vertical},
      {"travel times shown", nothing, [](PreferencesCopy& p) { p.Layout.ShowTravelTimes = 1; }, vertical},
      {"standard vertical scale on", nothing, [](PreferencesCopy& p) { p.Layout.StandardVScale = 1; }, vertical},
      {"standard vertical scale off",
       [](PreferencesCopy& p) { p.Layout.StandardVScale = 1; },
       [](PreferencesCopy& p) { p.Layout.StandardVScale = 0; }, none},
      {"standard horizontal scale on", nothing, [](PreferencesCopy& p) { p.Layout.StandardHScale = 1; }, horizontal},
      {"standard horizontal scale off",
       [](PreferencesCopy& p) { p.Layout.StandardHScale = 1; },
       [](PreferencesCopy& p) { p.Layout.StandardHScale = 0; }, none},
      {"splits switched off", splitsShown, [](PreferencesCopy& p) { p.Layout.SplitFlags &= uint8_t(~SPShow); },
       horizontal},
      {"volumes switched on", nothing, [](PreferencesCopy& p) { p.Layout.VolumeFlags |= VFShow; }, horizontal},
      {"split unit while splits shown", splitsShown, [](PreferencesCopy& p) { p.Units.SplitUnit = 0; }, horizontal},
      {"split decimals while splits shown", splitsShown, [](PreferencesCopy& p) { p.Units.SplitDecimals = 2; },
       horizontal},
      {"split label style while splits shown", splitsShown, [](PreferencesCopy& p) { p.Layout.SplitLabelStyle = 3; },
       horizontal},
      {"minimum splits while splits shown", splitsShown, [](PreferencesCopy& p) { p.Layout.SplitFlags ^= SPMinimum; },
       horizontal},
      {"splits just once while shown", splitsShown, [](PreferencesCopy& p) { p.Layout.SplitFlags ^= SPOneCycle; },
       none},
      {"split label style while hidden", splitsHidden, [](PreferencesCopy& p) { p.Layout.SplitLabelStyle = 3; }, none},
      {"volume label style with volumes shown", volumesOnly, [](PreferencesCopy& p) { p.Layout.VolumeLabelStyle = 2; },
       horizontal},
      {"volume units with volumes shown", volumesOnly, [](PreferencesCopy& p) { p.Layout.VolumeFlags ^= VFUnits; },
       horizontal},
      {"volume label style with volumes hidden", splitsHidden,
       [](PreferencesCopy& p) { p.Layout.VolumeLabelStyle = 2; }, none},
      {"time-mark labels with neither shown", splitsHidden,
       [](PreferencesCopy& p) { p.Layout.LabelTimeMarkers = 1; }, horizontal},
      {"time-mark labels with splits shown", splitsShown, [](PreferencesCopy& p) { p.Layout.LabelTimeMarkers = 1; },
       none},
      {"both kinds", nothing,
       [](PreferencesCopy& p) {
         // One edit of each kind in the same change must report both scales, so neither test may
         // hide the other.
         p.Layout.NameLines = 4;
         p.Layout.StandardHScale = 1;
       },
       {true, true}},
  };
  for (const RefitCase& c : cases) {
    // Starts from a default copy and not from the application's settings, so the rows do not
    // depend on each other or on earlier tests.
    PreferencesCopy before;
    c.before(before);
    PreferencesCopy after = before;
    c.change(after);
    EXPECT_EQ(DecideScaleRefit(before, after), c.expected) << c.name;
  }
}

class PreferencesApply : public test::DocumentTest {};

TEST_F(PreferencesApply, WithoutDiagramWindowsCopiesTheSettingsAndStops) {
  // Editing a copy of the current settings leaves the fields not named here as they are when the
  // copy is applied.
  PreferencesCopy copy = CurrentPreferences();
  copy.Layout.NameLines = 5;
  copy.Units.SpeedUnit = 4;
  copy.Colors[DCBackground] = 0x123456;
  copy.Desktop.BalloonPause = 1234;
  copy.TTandD.StopSpeed = 3.5f;
  copy.AgencyTitle = QStringLiteral("<b>City</b>");
  copy.KMLFlags = 1;
  copy.KML[1].Limit = 55.5f;
  int pause = 0, actions = 0;
  PreferencesApplyHooks hooks;
  hooks.BalloonPauseChanged = [&](int ms) { pause = ms; };
  hooks.UpdateMainWindow = [&] { ++actions; };
  // The point of the test: with no diagram there is nothing to refit, yet the settings and hooks
  // must still take effect.
  ASSERT_EQ(FirstArterialFrame(), nullptr);
  ApplyPreferences(copy, hooks);
  EXPECT_EQ(LayoutPrefs.NameLines, 5);
  EXPECT_EQ(UnitPrefs.SpeedUnit, 4);
  EXPECT_EQ(DiagramColors[DCBackground], 0x123456u);
  EXPECT_EQ(TTandDOptions().StopSpeed, 3.5f);
  EXPECT_EQ(TTandDSettingsOfApplication().AgencyTitle, QStringLiteral("<b>City</b>"));
  EXPECT_EQ(TTandDSettingsOfApplication().KMLFlags, 1);
  EXPECT_EQ(TTandDSettingsOfApplication().KMLSpeedColors[1].Limit, 55.5f);
  EXPECT_EQ(pause, 1234);
  EXPECT_EQ(actions, 1);  // the desktop toggles follow even without a diagram
  // Preferences are not part of the document, so changing them alone does not mark it as unsaved.
  EXPECT_TRUE(DiagramSaved());
}

TEST_F(PreferencesApply, RefitsOnlyAutomaticScalesAndKeepsLockedOnesByteForByte) {
  TDiagramForm* automatic = test::makeArtery(4, 1);
  TDiagramForm* locked = test::makeArtery(3, 10);
  NetworkTimingPlans()[0].CycleLength = 90;
  // A scale of 1 is a marker: if it is still 1 after applying, no refit took place, and any other
  // value shows that one did.
  automatic->FDiagramParms.HorizontalScale = 1;
  automatic->FTimingPlanLayouts[0].VerticalScale = 1;
  // The two locks have opposite senses: zero in HScaleUnlocked locks the horizontal scale, and
  // zero in AutoVScale locks the vertical one. The values 777 and 33 would not survive a refit.
  locked->FDiagramParms.HScaleUnlocked = 0;
  locked->FTimingPlanLayouts[0].AutoVScale = 0;
  locked->FDiagramParms.HorizontalScale = 777;
  locked->FTimingPlanLayouts[0].VerticalScale = 33;
  // Set after the records were edited, so that an unsaved state seen later comes from applying the
  // preferences.
  SetDocumentSavedState(true, true);
  // Taken once the locks and scales are in place; every later comparison uses these bytes.
  const QByteArray lockedParms = bytes(locked->FDiagramParms);
  const QByteArray lockedPlan = bytes(locked->FTimingPlanLayouts[0]);

  PreferencesCopy copy = CurrentPreferences();
  copy.Layout.TravelTimeLines = 3;  // vertical only
  EXPECT_EQ(ApplyPreferences(copy), (ScaleRefit{true, false}));
  EXPECT_NE(automatic->FTimingPlanLayouts[0].VerticalScale, 1.0f);
  // The horizontal scale still holds its marker, so the vertical change did not spill over. It
  // also leaves the marker ready for the horizontal change below.
  EXPECT_EQ(automatic->FDiagramParms.HorizontalScale, 1.0f);
  EXPECT_EQ(bytes(locked->FDiagramParms), lockedParms);
  EXPECT_EQ(bytes(locked->FTimingPlanLayouts[0]), lockedPlan);
  EXPECT_FALSE(DiagramSaved());

  SetDocumentSavedState(true, true);
  // Read again after the first change was applied, so that the second one differs from the
  // settings in force by the volume flag alone.
  copy = CurrentPreferences();
  copy.Layout.VolumeFlags |= VFShow;  // horizontal only
  EXPECT_EQ(ApplyPreferences(copy), (ScaleRefit{false, true}));
  EXPECT_NE(automatic->FDiagramParms.HorizontalScale, 1.0f);
  EXPECT_EQ(bytes(locked->FDiagramParms), lockedParms);
  EXPECT_FALSE(DiagramSaved());

  // A change that refits nothing leaves the saved state alone.
  SetDocumentSavedState(true, true);
  copy = CurrentPreferences();
  // A colour affects how a diagram looks but none of its scales, so even the automatic diagram
  // needs no refit.
  copy.Colors[DCGreenTime] = 0x00FF00;
  EXPECT_EQ(ApplyPreferences(copy), (ScaleRefit{false, false}));
  EXPECT_TRUE(DiagramSaved());
  EXPECT_EQ(bytes(locked->FTimingPlanLayouts[0]), lockedPlan);
}

TEST_F(PreferencesApply, DrivingSideHookRunsOnlyWhenTheRuleChanges) {
  int calls = 0;
  PreferencesApplyHooks hooks;
  hooks.DrivingSideChanged = [&] { ++calls; };
  PreferencesCopy copy = CurrentPreferences();
  // Applies the settings unchanged: the hook compares with the rule in force and must not run
  // merely because it is set. Going to 1 and back to 0 are two changes, hence two calls.
  ApplyPreferences(copy, hooks);
  EXPECT_EQ(calls, 0);
  copy.Layout.DriveRule = 1;
  ApplyPreferences(copy, hooks);
  EXPECT_EQ(calls, 1);
  copy.Layout.DriveRule = 0;
  ApplyPreferences(copy, hooks);
  EXPECT_EQ(calls, 2);
}

TEST(PreferencesPause, SecondsBecomeWholeMillisecondsAboveWhatLoadingThrowsAway) {
  EXPECT_EQ(BalloonPauseMilliseconds(1.234), 1234);
  EXPECT_EQ(BalloonPauseMilliseconds(0.021), 21);
  EXPECT_EQ(BalloonPauseMilliseconds(64), 64000);
  // Loading turns 20 ms or less into a second: the field stops above it.
  EXPECT_GT(BalloonPauseMilliseconds(0.0), 20);
  // Follows the smallest value the field allows through loading: it becomes 21 ms, one above the
  // limit, and the repair step leaves it as it is.
  DesktopOptionsRecord d;
  d.BalloonPause = BalloonPauseMilliseconds(MinBalloonPauseSeconds);
  RepairDesktopOptions(d);
  EXPECT_EQ(d.BalloonPause, 21);
}

TEST(PreferencesColors, SaturationFlowSchemes) {
  // Puts one level into all three colour bytes, so the order of the channels does not matter: 213
  // is 0xD5 and gives 0xD5D5D5.
  auto grey = [](uint32_t g) { return g | (g << 8) | (g << 16); };
  EXPECT_EQ(SaturationFlowColors(SFSGrayscale),
            (std::array<uint32_t, 5>{grey(213), grey(170), grey(128), grey(85), grey(43)}));
  EXPECT_EQ(SaturationFlowColors(SFSDefault),
            (std::array<uint32_t, 5>{0x00FFFF, 0x000080, 0x0000FF, 0xFFFF00, 0xFF0000}));
  EXPECT_EQ(SaturationFlowColors(SFSRainbow),
            (std::array<uint32_t, 5>{0x00FFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x000000}));
  // The default scheme is the factory colours of the five regions.
  DiagramColorArray colors = DefaultDiagramColors();
  ApplySaturationFlowScheme(colors, SFSGrayscale);
  EXPECT_EQ(colors[DCSaturation0], grey(213));
  // The scheme may write only the five saturation regions; these two entries stand for the rest of
  // the array.
  EXPECT_EQ(colors[DCTimeMarkers], DefaultDiagramColors()[DCTimeMarkers]);
  EXPECT_EQ(colors[DCThroughQueue], DefaultDiagramColors()[DCThroughQueue]);
  // Going back to the default scheme must restore the whole array, which also shows that the grey
  // scheme changed nothing that the default one does not set.
  ApplySaturationFlowScheme(colors, SFSDefault);
  EXPECT_EQ(colors, DefaultDiagramColors());
}

TEST(PreferencesAgencyTitle, FormatButtons) {
  // start and length give the selection in characters, button is the index of the format button,
  // and caret is the position expected after the edit.
  struct Case {
    const char* name;
    QString text;
    int start, length, button;
    QString expected;
    int caret;
  };
  const QString centre = QStringLiteral("<div style=\"text-align:center\">");
  const QString right = QStringLiteral("<div style=\"text-align:right\">");
  // The caret ends behind the inserted text. For the bold selection that is 8 + 3 for the opening
  // tag + 5 selected + 4 for the closing tag = 20. With nothing selected it stays between the
  // tags, 4 + 3 = 7. A line break goes after the selection, the date and time codes before it.
  const std::vector<Case> cases = {
      {"bold around a selection", "City of Aston", 8, 5, 0, "City of <b>Aston</b>", 20},
      {"bold with nothing selected", "City", 4, 0, 0, "City<b></b>", 7},
      {"underline", "ab", 0, 2, 2, "<ins>ab</ins>", 13},
      {"line break after the selection", "City Hall", 0, 4, 7, "City<br /> Hall", 10},
      {"alignment wraps a plain selection", "Title", 0, 5, 5, centre + "Title</div>",
       int(centre.size()) + 5 + 6},
      {"alignment replaces an existing opening", centre + "Title</div>", 0, int(centre.size()) + 11, 6,
       right + "Title</div>", int(right.size()) + 11},
      {"date code has no closing part", "Printed ", 8, 0, 12, "Printed &[Date]", 15},
      {"time code before a selection", "now", 0, 3, 13, "&[Time]now", 10},
      {"subscript", "H2O", 1, 1, 10, "H<sub>2</sub>O", 13},
  };
  for (const Case& c : cases) {
    // When the selected text already begins with an alignment tag, that tag is exchanged and the
    // closing one kept. A second wrapping would leave nested blocks and fail the expected text.
    const AgencyTitleEdit e = FormatAgencyTitle(c.text, c.start, c.length, c.button);
    EXPECT_EQ(e.Text, c.expected) << c.name;
    EXPECT_EQ(e.Caret, c.caret) << c.name;
  }
  // Buttons 4, 5 and 6 are left, centre and right; the table above covers the last two.
  EXPECT_EQ(AgencyTitleButtonTag(4), QStringLiteral("<div style=\"text-align:left\">"));
  EXPECT_EQ(AgencyTitleButtonCaptions().size(), AgencyTitleButtonCount);
}

TEST(PreferencesKML, LabelsFollowTheBoundsAndTheStartSpeed) {
  // The bound replaces what stands before the percent sign and the rest is kept, whether or not a
  // number was there. A label without a percent sign comes back unchanged.
  EXPECT_EQ(KMLLowerBoundLabel(QStringLiteral("66.67"), QStringLiteral("33.33% to")), QStringLiteral("66.67% to"));
  EXPECT_EQ(KMLLowerBoundLabel(QStringLiteral("110"), QStringLiteral("% and above")), QStringLiteral("110% and above"));
  EXPECT_EQ(KMLLowerBoundLabel(QStringLiteral("5"), QStringLiteral("no bound")), QStringLiteral("no bound"));
  // Only the speed and unit in the brackets change; the quoted word and the text around them stay,
  // and so does a label with different wording.
  EXPECT_EQ(KMLStopLabel(QStringLiteral("and below the start speed of a \"Stop\" (15 mph)"), QStringLiteral("24.1"),
                         QStringLiteral("kph")),
            QStringLiteral("and below the start speed of a \"Stop\" (24.1 kph)"));
  EXPECT_EQ(KMLStopLabel(QStringLiteral("below the start speed (15 mph)"), QStringLiteral("20"), QStringLiteral("mph")),
            QStringLiteral("below the start speed (20 mph)"));
}

TEST(PreferencesFolder, OnlyWhatTheRecordHoldsExactly) {
  // The sharp s belongs to the Western European set, so the name can be stored and read back
  // unchanged; the Cyrillic and Chinese names below cannot.
  EXPECT_TRUE(FolderFitsPreferences(QStringLiteral("/home/ana/Diagramme/Straßen")));
  // The limit is inclusive: 255 characters fit, 256 do not.
  EXPECT_TRUE(FolderFitsPreferences(QString(255, QLatin1Char('a'))));
  EXPECT_FALSE(FolderFitsPreferences(QString(256, QLatin1Char('a'))));
  EXPECT_FALSE(FolderFitsPreferences(QStringLiteral("/home/ana/Дороги")));
  EXPECT_FALSE(FolderFitsPreferences(QStringLiteral("/home/ana/\u4E1C")));
  EXPECT_EQ(FolderNotKeptMessage(QStringLiteral("/x")),
            QStringLiteral("The folder\r\t\"/x\"\rcannot be kept in the preferences: its name has characters outside "
                           "the Western European character set or more than 255 of them."));
}

// Start-up seeds an empty folder with the dialogs' first folder only when
// the record holds it exactly; otherwise the folder stays empty.
TEST(PreferencesFolder, StartUpSeedsOnlyAFolderTheRecordHolds) {
  for (const auto& [documents, expected] :
       std::vector<std::pair<QString, QString>>{{QStringLiteral("/home/ana/Дороги"), QString()},
                                                {QStringLiteral("/home/ana/Straßen"), QStringLiteral("/home/ana/Straßen")}}) {
    // Each round needs an empty folder setting to start from; without the reset, one left by an
    // earlier test or round would be kept and the seeding not tested.
    ResetApplicationSettings();
    test::TempSettingsRoot settings;
    test::ScriptedPrompts prompts;
    test::FakeMainView view;
    MainCommands commands(view);
    // Keeps the installed commands in place until the end of the round, when they are released
    // before the objects they serve.
    const std::vector<ScopedInstall> installed = InstallMainCommands(commands);
    commands.Startup(QString(), documents);
    EXPECT_EQ(DefaultPrefs.Folder.toQString(), expected) << documents.toStdString();
    commands.CloseDocument(true);
  }
  // The second round leaves a folder in the preferences, which later tests must not find.
  ResetApplicationSettings();
}

TEST(PreferencesUnits, EnglishAndMetricLeaveSplitsAndOffsets) {
  UnitsOfMeasureRecord u;
  // These two fields are set apart from the units under test, to show that both selections pass
  // over them.
  u.SplitUnit = 0;
  u.OffsetDecimals = 2;
  SelectMetricUnits(u);
  EXPECT_EQ(u.DistanceUnit, 3);
  EXPECT_EQ(u.VehicleLengthUnit, 3);
  EXPECT_EQ(u.SizeUnit, 1);
  EXPECT_EQ(u.SpeedUnit, 4);
  SelectEnglishUnits(u);
  // Compares the whole record with a fresh one that differs only in the two fields set above. So
  // English units must equal the defaults in every other field, including those that the metric
  // choice changed.
  EXPECT_EQ(bytes(u), bytes([] {
              UnitsOfMeasureRecord e;
              e.SplitUnit = 0;
              e.OffsetDecimals = 2;
              return e;
            }()));
}

TEST(PreferencesSummary, ItemsMapToTheirBytesAndBits) {
  // Where an item is kept: the byte within the record, and the bit in it. A mask of 0xFF marks an
  // item that has the byte to itself and stores 1 there.
  struct Place {
    int offset, mask;
  };
  const Place places[SummaryItemCount] = {{51, 4}, {51, 1}, {51, 2}, {61, 2}, {61, 1}, {48, 0xFF}, {49, 0xFF}, {50, 0xFF}};
  for (int item = 0; item < SummaryItemCount; ++item) {
    TTandDOptionsRecord r;
    // Clears bytes 48 to 61, which include every offset in the table. An item that is switched on
    // must then leave exactly its own bit, with no defaults mixed in.
    std::memset(reinterpret_cast<char*>(&r) + 48, 0, 14);
    const QByteArray before = bytes(r);
    SetSummaryItem(r, item, true);
    EXPECT_TRUE(SummaryItem(r, item)) << item;
    const QByteArray after = bytes(r);
    // Goes through the whole record, so an item that also touched a neighbouring bit or byte would
    // be caught.
    for (int i = 0; i < int(sizeof r); ++i) {
      if (i == places[item].offset)
        EXPECT_EQ(uint8_t(after[i]), places[item].mask == 0xFF ? 1 : places[item].mask) << item;
      else
        EXPECT_EQ(after[i], before[i]) << item << " byte " << i;
    }
    // Switching off must bring back the starting bytes, which rules out clearing or setting
    // anything else.
    SetSummaryItem(r, item, false);
    EXPECT_EQ(bytes(r), before) << item;
  }
  EXPECT_EQ(SummaryItemCaptions().size(), SummaryItemCount);
}

// ---- Report Columns page ----

class ColumnRows : public ::testing::Test {
protected:
  // Three user columns give four rows, because B with accumulation type 2 has a second, cumulative
  // row below its own.
  void SetUp() override {
    ResetApplicationSettings();
    add("A", 0);
    add("B", 2);  // two rows
    add("C", 0);
  }
  void TearDown() override { ResetApplicationSettings(); }
  void add(const char* symbol, int accumulation) {
    auto e = std::make_unique<TReportExpression>();
    e->Symbol = QString::fromLatin1(symbol);
    e->Formula = QStringLiteral("TT");
    e->Description = QStringLiteral("column ") + QLatin1String(symbol);
    e->AccumulationType = uint8_t(accumulation);
    // A marker in a reserved byte, read again after the moves to show that a column is carried
    // over whole.
    e->Reserved[3] = 7;
    columns.AddExpression(std::move(e));
  }
  QStringList symbols() const {
    QStringList s;
    for (int i = 0; i < columns.Count(); ++i) s << columns.GetExpression(i)->Symbol;
    return s;
  }
  TTandDOptionsRecord selections;
  TReportExpressionCollection columns;
  // Works on the two members above, so they must be declared first. The tests change rows and then
  // look at selections and columns to see the effect.
  ReportColumnList rows{selections, columns};
  // Row numbers in the starting order, the user rows following the standard ones. After a move or
  // a deletion they still name positions, no longer the same columns.
  static constexpr int A = TTandDColumnCount, B = A + 1, CB = A + 2, C = A + 3;
};

TEST_F(ColumnRows, StandardRowsThenUserRowsWithACumulativePair) {
  // The columns were added after the list was constructed, so the rows have to be built before
  // they are read.
  rows.Rebuild();
  ASSERT_EQ(rows.Count(), TTandDColumnCount + 4);
  EXPECT_TRUE(rows.Row(0).Caption.startsWith(QLatin1Char(' ')));
  EXPECT_TRUE(rows.Row(3).Caption.contains(QStringLiteral(" : "))) << rows.Row(3).Caption.toStdString();
  // Both rows of the pair lead to the same column, index 1 in the collection; Cumulative tells
  // them apart.
  EXPECT_EQ(rows.Row(B).Column, 1);
  EXPECT_FALSE(rows.Row(B).Cumulative);
  EXPECT_EQ(rows.Row(CB).Column, 1);
  EXPECT_TRUE(rows.Row(CB).Cumulative);
  EXPECT_EQ(rows.Row(C).Caption, columns.GetExpression(2)->FormatListCaption(true, false));
  EXPECT_TRUE(rows.CanSaveColumns());
  // The editor offers the rows after the first three, before the edited column.
  EXPECT_EQ(rows.EditorRows(-1).size(), rows.Count() - 3);
  // Editing column 1 offers the standard rows but the first three, plus the one row of A before
  // it. Column 0 has no user column before it, and -1 sets no limit.
  EXPECT_EQ(rows.EditorRows(1).size(), TTandDColumnCount - 3 + 1);
  EXPECT_EQ(rows.EditorRows(0).size(), TTandDColumnCount - 3);
}

TEST_F(ColumnRows, ChecksOfStandardRowsAreTheSelectionsAndOfUserRowsTheirFlags) {
  rows.Rebuild();
  // A standard row writes to the selections record, while a user row writes to its own column.
  // Clearing the cumulative row leaves the value flag of the same column at 1.
  rows.SetChecked(5, false);
  EXPECT_EQ(selections.Columns[5], 0);
  rows.SetChecked(CB, false);
  EXPECT_EQ(columns.GetExpression(1)->CumulativeColumnIncluded, 0);
  EXPECT_EQ(columns.GetExpression(1)->ValueColumnIncluded, 1);
  EXPECT_FALSE(rows.Checked(CB));
  EXPECT_TRUE(rows.Checked(B));
}

TEST_F(ColumnRows, CheckAllTakesEveryRowUnlessSeveralAreSelected) {
  rows.Rebuild();
  struct Case {
    const char* name;
    QList<int> selected;
    std::vector<int> cleared;  // rows that end unchecked
  };
  std::vector<int> all;
  for (int r = 0; r < TTandDColumnCount + 4; ++r) all.push_back(r);
  const std::vector<Case> cases = {
      {"nothing selected", {}, all},
      {"one row selected", {7}, all},
      {"three rows selected", {2, 9, B}, {2, 9, B, CB}},  // both flags of the touched column
  };
  for (const Case& c : cases) {
    // Checks every row first, so that any unchecked row comes from the call under test. A single
    // selected row counts as no selection, and all rows are cleared.
    rows.CheckAll({}, true);
    rows.CheckAll(c.selected, false);
    for (int r = 0; r < rows.Count(); ++r)
      EXPECT_EQ(rows.Checked(r), std::find(c.cleared.begin(), c.cleared.end(), r) == c.cleared.end())
          << c.name << " row " << r;
  }
}

TEST_F(ColumnRows, MovesSwapWithTheNeighbourAPairMovingAsOne) {
  rows.Rebuild();
  // Refused moves: the first user row up, the last one down, a standard row, and a selection that
  // spans two columns.
  EXPECT_FALSE(rows.CanMoveUp({A}));
  EXPECT_TRUE(rows.CanMoveDown({A}));
  EXPECT_TRUE(rows.CanMoveUp({CB}));
  EXPECT_FALSE(rows.CanMoveDown({C}));
  EXPECT_FALSE(rows.CanMoveUp({5}));
  EXPECT_FALSE(rows.CanMoveUp({A, C}));
  EXPECT_TRUE(rows.CanMoveUp({B, CB}));  // the pair is one column

  QList<int> next = rows.MoveDown({A});
  EXPECT_EQ(symbols(), (QStringList{"B", "A", "C"}));
  // A passes both rows of the pair, not just one, so it lands two rows lower, at C - 1. The
  // returned list is the selection to show afterwards.
  EXPECT_EQ(next, QList<int>{C - 1});
  EXPECT_EQ(rows.Row(A).Column, 0);
  EXPECT_TRUE(rows.Row(A + 1).Cumulative);
  // Selecting only the cumulative row moves the whole column, which restores the first order.
  next = rows.MoveDown({A + 1});  // the pair (now first), selected by its second row
  EXPECT_EQ(symbols(), (QStringList{"A", "B", "C"}));
  next = rows.MoveUp({C});
  EXPECT_EQ(symbols(), (QStringList{"A", "C", "B"}));
  // C goes above both rows of the pair and takes the row that B had.
  EXPECT_EQ(next, QList<int>{B});
  EXPECT_EQ(rows.Count(), TTandDColumnCount + 4);
  // A moved column keeps every byte it had.
  EXPECT_EQ(columns.GetExpression(2)->Reserved[3], 7);
  EXPECT_EQ(columns.GetExpression(2)->AccumulationType, 2);
}

TEST_F(ColumnRows, DeleteAsksWithTheCountAndTheCaptions) {
  rows.Rebuild();
  // Standard rows cannot be deleted, and editing needs a selection within one column; both rows of
  // a pair count as one.
  EXPECT_FALSE(rows.CanDelete({3, 4}));
  EXPECT_TRUE(rows.CanEdit({B, CB}));
  EXPECT_FALSE(rows.CanEdit({A, C}));
  const QString captionA = rows.Row(A).Caption.trimmed(), captionB = rows.Row(B).Caption.trimmed();
  // With one column the number is left out but its space stays, hence the two spaces in the text.
  EXPECT_EQ(rows.DeleteQuestion({A}),
            QStringLiteral("Delete the  selected user-defined report columns?\n\t") + captionA);
  // Row 4 is a standard row and is passed over, and the pair counts once, so four selected rows
  // give a count of 2.
  EXPECT_EQ(rows.DeleteQuestion({4, A, B, CB}),
            QStringLiteral("Delete the 2 selected user-defined report columns?\n\t") + captionA + "\n\t" + captionB);
  // The cumulative row alone is enough to delete B entirely. C then moves up to the first user
  // row, so the next call with the same number deletes C.
  rows.DeleteSelected({A, CB});
  EXPECT_EQ(symbols(), QStringList{"C"});
  EXPECT_EQ(rows.Count(), TTandDColumnCount + 1);
  rows.DeleteSelected({A});
  // No user columns are left, so there is nothing to save.
  EXPECT_FALSE(rows.CanSaveColumns());
}

}  // namespace
}  // namespace wl
