// The Preferences dialog on the offscreen platform: OK without edits gives
// back every record byte for byte, each control changes exactly its field,
// units scale the fields, invalid text holds Apply and OK back, Cancel puts
// the columns back; the program's icon and View > Preferences.
#include "controls/ui/customcontrols.h"
#include "gps/ui/gpsstatusform.h"
#include "gps/ui/reportexpressionform.h"
#include "gps/usercolumns.h"
#include "expressions/reportexpressions.h"
#include "gps/ttanddsettings.h"
#include "model/preferences.h"
#include "platform/settings.h"
#include "platform/ui/programicon.h"
#include "shell/notavailable.h"
#include "shell/ui/aboutbox.h"
#include "shell/ui/compositionroot.h"
#include "shell/ui/mainmdi.h"
#include "shell/ui/optionsdlg.h"
#include "support/modaldialog.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolBar>
#include <cstring>
#include <gtest/gtest.h>

namespace wl {
namespace {

// Copies the record's raw memory, padding included, so two records compare equal only when they
// match in every byte, even in fields that no control edits. This suits flat records; for a member
// that points to its text it would compare addresses, which is why allBytes adds AgencyTitle by
// its content.
template <typename T>
QByteArray bytes(const T& record) {
  return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

// Every record in one comparable string of bytes.
QByteArray allBytes(const PreferencesCopy& p) {
  // The agency title goes in as UTF-8 and the count as decimal digits, since neither sits in a
  // flat record. The count stands ahead of the entries it governs, so two copies with different
  // numbers of KML entries cannot pass as equal.
  QByteArray b = bytes(p.Units) + bytes(p.Defaults) + bytes(p.Layout) + bytes(p.Colors) + bytes(p.Desktop) +
                 bytes(p.TTandD) + p.AgencyTitle.toUtf8() + QByteArray::number(p.KMLCount) + char(p.KMLFlags);
  // Entries at or beyond KMLCount are left out, so a difference there does not count.
  for (int i = 0; i < p.KMLCount; ++i) b += bytes(p.KML[size_t(i)]);
  return b;
}

// Settings in which every field the dialog shows differs from its default,
// some with more decimals than their fields show.
void setUnusualPreferences() {
  // Filled by position: inserting or reordering a field in the record shifts what these eight
  // numbers mean without any error here.
  UnitPrefs = {4, 1, 0, 3, 0, 0, 3, 2};
  DefaultParmRecord& d = DefaultPrefs;
  // The fractions matter. If OK parsed the rounded text of an untouched field back into the
  // record, 2.345 would lose digits and the byte comparison would fail.
  d.StartupLostTime = 2.345f;
  d.ClearanceLostTime = 1.234f;
  d.FlashingDontWalk = 7.25f;
  d.Yellow = 4.125f;
  d.AllRed = 1.0625f;
  d.VehicleLength = 23.456f;
  d.PlatoonDispersion = 0.123f;
  d.MaxDispersionTime = 88.88f;
  d.OffsetReference = 5;
  d.BandAction = 6;
  d.LeftTurnSequence = 3;
  d.ZoomIndex = 2;
  // Both bits are set, so the folder and the backup controls start away from their defaults; the
  // cases below give the first the value 1 and the second 2.
  d.FileFlags = FFStartInFolder | FFNoBackup;
  // The ß is outside ASCII but is a letter the record can hold, unlike the Cyrillic folder in a
  // later test.
  d.Folder.assign(QStringLiteral("/srv/Diagramme/Straße"));
  // None of the control cases touches this byte. It is set so that an OK which rebuilt the record
  // from the controls, instead of changing the existing one, would be noticed.
  d.Reserved293[1] = 9;
  LayoutOptionsRecord& l = LayoutPrefs;
  l.TimeMarkerStyle = 1;
  l.OffsetPlacement = OPBelowNames;
  l.SecondsPerMark = 15;
  l.NameLines = 3;
  l.OffsetLines = 2;
  l.DistanceLines = 4;
  l.TravelTimeLines = 5;
  l.MinorMarkSeconds = 7;
  l.ShowDateTime = 0;
  // 0x0196 is 256 + 128 + 16 + 4 + 2. By the cases below that means widths, their label, the
  // arrow, split cycles and one band only are on, while speeds, units, green fill and the
  // acceleration curve are off.
  l.BandFlags = 0x0196;
  l.LabelOffsetsOS = 1;
  l.ShowOffsetUnits = 0;
  // 0x16 is 16 + 4 + 2, with bit 1 clear: the ShowSplits group is off while options inside it are
  // on. Those inner bits must survive OK although their group is unchecked.
  l.SplitFlags = 0x16;
  l.SplitLabelStyle = 3;
  l.ShowDistances = 1;
  l.ShowTravelTimes = 1;
  l.PrintFileNameDate = 0;
  l.PrintScales = 0x02;
  l.StandardVScale = 1;
  l.StandardHScale = 1;
  l.PlatoonFlowFlags = 0x02;
  l.PageOrientation = 0;
  // 0x5A is 64 + 16 + 8 + 2. The title group (1) is off while its date option (2) is on, and the
  // legend group (8) is on with the date (16) but not the time (32).
  l.TripPlotFlags = 0x5A;
  l.BandWidthDecimals = 2;
  l.Reserved45 = 3;
  l.LabelTimeMarkers = 1;
  l.TimeZeroLineWidth = 0.01234f;
  l.MajorTickWidth = 0.02f;
  l.MinorTickWidth = 0.0123456f;
  l.MajorGridWidth = 0.03f;
  l.MinorGridWidth = 0.005f;
  l.MaxLogsInTitle = 9;
  l.MaxRunsInLegend = 99;
  l.AccelerationConstant1 = 3.5f;
  l.VolumeFlags = 0x0B;
  l.VolumeLabelStyle = 2;
  l.SplitValueShown = 2;
  l.FlowFillColouring = 2;
  l.GradientColorCount = 17;
  // The first regions get 0x010203, 0x020406 and so on, so that a swap of two regions or of two
  // colour channels shows up in the comparison.
  for (int i = 0; i < DiagramColorCount; ++i) DiagramColors[size_t(i)] = uint32_t(0x010203 * (i + 1));
  DesktopOptionsRecord& k = DesktopPrefs;
  k.ShowToolBar = 0;
  k.ShowStatusBar = 0;
  k.ShowHints = 0;
  k.SaturationFlowShown = 1;
  k.FlatMovementButtons = 1;
  k.BothRingsSumToCycle = 1;
  k.BalloonHintsOff = 1;
  // Held in milliseconds, while the dialog's field takes seconds: the TripLogBalloonPause case
  // below types 1.234 for this same number.
  k.BalloonPause = 1234;
  // 0x9005 sets bits 0, 2, 12 and 15. The list covers bits 0 to 12, as the 0x1FFF of the
  // ShowWarnings case shows, so its first, third and last warnings are off here.
  k.WarningsOff = 0x9005;  // bit 15 is no warning of the list: kept
  k.Reserved14[2] = 5;
  TTandDSettings& t = TTandDSettingsOfApplication();
  t.Options.StopSpeed = 4.321f;
  t.Options.StartSpeed = 16.789f;
  t.Options.BelowSpeed1 = 12.3456f;
  t.Options.BelowSpeed2 = 27.5f;
  t.Options.StatisticRows = 0x05;
  t.Options.DifferenceRows = 0x02;
  t.Options.CaptionDates = 0;
  t.Options.CaptionDays = 1;
  t.Options.CaptionStartTimes = 0;
  // Includes columns 0, 3, 6 and so on, a mixed pattern that an OK setting the whole list one way
  // could not reproduce.
  for (int c = 0; c < TTandDColumnCount; ++c) t.Options.Columns[c] = uint8_t(c % 3 == 0);
  // The title holds markup, so a memo that interpreted or dropped the tags on the way through
  // would change the string.
  t.AgencyTitle = QStringLiteral("<b>City of Aston</b><br />Traffic Engineering");
  // Limits and colours are altered in turn, entry by entry, so that both kinds of KML field are
  // away from their defaults.
  t.KMLSpeedColors[0].Limit = 25.125f;
  t.KMLSpeedColors[1].Color = 0x00808080;
  t.KMLSpeedColors[2].Limit = 101.01f;
  t.KMLSpeedColors[3].Color = 0x00123456;
  t.KMLFlags = 1;
}

// The preference records and the user columns are global, so each test begins and ends with both
// put back. Tests set the globals first and build the dialog afterwards, because its controls take
// their values at construction.
class OptionsDialog : public ::testing::Test {
protected:
  void SetUp() override {
    ResetApplicationSettings();
    // The columns live in a collection of their own and are emptied separately from the settings.
    UserColumnCollection().Clear();
  }
  // Runs before the fixture's members are destroyed, so the temporary settings root is still in
  // place during this reset.
  void TearDown() override {
    UserColumnCollection().Clear();
    ResetApplicationSettings();
  }
  // The settings as stored now, every value but the dialog's placement.
  static QMap<QString, QVariant> stored() {
    // Gathers the values into a map, so that two moments can be compared with one equality check
    // that also notices added or removed keys.
    QMap<QString, QVariant> values;
    const QString version = QString::fromLatin1(SettingsStore::CurrentVersion);
    // Opens the current version's file afresh for each call. QSettings objects on the same file
    // within one process see each other's changes, so values not yet flushed to disk are included.
    QSettings s(SettingsStore::fileName(version), QSettings::IniFormat);
    // The match is on any part of the key, group names included, so a preference stored under a
    // key with this word would also drop out of the comparison.
    for (const QString& key : s.allKeys())
      if (!key.contains(QStringLiteral("Preferences"))) values[key] = s.value(key);
    return values;
  }
  template <typename W>
  static W* child(TOptionsDlg& dialog, const char* name) {
    W* w = dialog.findChild<W*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  test::TempSettingsRoot settings;
  // Stands in for the user at message prompts: answers are queued with answer(), and what was
  // asked can be counted and read through requests() and texts().
  test::ScriptedPrompts prompts;
};

// Fills the records with unusual values, stores them, presses OK on an untouched dialog and then
// compares twice: the records in memory, and the records loaded again from the store.
TEST_F(OptionsDialog, OkWithoutEditsGivesBackEveryRecordByteForByte) {
  setUnusualPreferences();
  SavePreferences();
  StoreTTandDSettings();
  // A copy by value, taken before the dialog exists, so nothing the dialog does can alter the
  // reference.
  const PreferencesCopy before = CurrentPreferences();
  {
    // The inner block destroys the dialog before the records are read again, so a change made
    // while it closes is caught too.
    TOptionsDlg dialog;
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  const PreferencesCopy after = CurrentPreferences();
  // The records are compared one by one first, so that a failure names the record; the allBytes
  // check after them adds the KML entries and flags.
  EXPECT_EQ(bytes(after.Units), bytes(before.Units));
  EXPECT_EQ(bytes(after.Defaults), bytes(before.Defaults));
  EXPECT_EQ(bytes(after.Layout), bytes(before.Layout));
  EXPECT_EQ(bytes(after.Colors), bytes(before.Colors));
  EXPECT_EQ(bytes(after.Desktop), bytes(before.Desktop));
  EXPECT_EQ(bytes(after.TTandD), bytes(before.TTandD));
  EXPECT_EQ(after.AgencyTitle, before.AgencyTitle);
  EXPECT_EQ(allBytes(after), allBytes(before));
  // And the store holds them as well.
  ResetApplicationSettings();
  // Memory holds the defaults at this point, so equality can only come from what was stored. The T
  // T and D settings have a loader of their own, hence the second call.
  LoadPreferences();
  RestoreTTandDSettings();
  EXPECT_EQ(allBytes(CurrentPreferences()), allBytes(before));
  // An OK without edits must also ask nothing; a field that judged its own unusual value invalid
  // would show up here.
  EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('\n').toStdString();
}

// One row of the table: edit works the dialog, expected makes the same change on a copy of the
// defaults. The name is just a label for failure messages, so it may carry extra words, as in
// "Warning 5".
struct ControlCase {
  const char* name;
  std::function<void(TOptionsDlg&)> edit;
  // Must give the stored form, which can be the reverse of what the control shows. Unchecking
  // warning 5 sets bit 5 of WarningsOff, which makes 32, and unchecking the balloons sets
  // BalloonHintsOff to 1.
  std::function<void(PreferencesCopy&)> expected;
};

// Looks the field up by object name and type, so a renamed field or one of another class is
// reported by name. The assertion leaves just this helper, not the test that called it.
void setText(TOptionsDlg& d, const char* name, const QString& text) {
  auto* f = d.findChild<TScaledSimpleField*>(QLatin1String(name));
  ASSERT_NE(f, nullptr) << name;
  f->setText(text);
}
// Inverts whatever state the control has, so the result depends on the default. Rows that use it
// therefore flip a bit with ^= or state the opposite of the default.
void toggle(TOptionsDlg& d, const char* name) {
  auto* b = d.findChild<QAbstractButton*>(QLatin1String(name));
  ASSERT_NE(b, nullptr) << name;
  b->setChecked(!b->isChecked());
}
// The checkable group has its own class and is looked up by it, since toggle searches for
// QAbstractButton.
void toggleGroup(TOptionsDlg& d, const char* name) {
  auto* g = d.findChild<TCheckGroupBox*>(QLatin1String(name));
  ASSERT_NE(g, nullptr) << name;
  g->setChecked(!g->isChecked());
}
// Qt signals no change when the index is already current, so a row has to pick an entry other than
// the default to exercise anything.
void choose(TOptionsDlg& d, const char* name, int index) {
  auto* c = d.findChild<QComboBox*>(QLatin1String(name));
  ASSERT_NE(c, nullptr) << name;
  c->setCurrentIndex(index);
}
// Goes through click() so that the clicked signal is sent, which setChecked would not do. Qt
// ignores the call on a disabled button.
void click(TOptionsDlg& d, const char* name) {
  auto* b = d.findChild<QAbstractButton*>(QLatin1String(name));
  ASSERT_NE(b, nullptr) << name;
  b->click();
}

// For each row the same edit is made twice, once through the controls and once on a copy of the
// defaults, and the outcomes must agree in every byte. That proves both that the field changed and
// that its neighbours did not.
TEST_F(OptionsDialog, EachControlChangesExactlyItsField) {
  using P = PreferencesCopy;
  // Rows for a dependent field switch its owner on first and expect both changes: DistanceLines
  // toggles ShowDistances, then types 3. A list position is not a bit number: summary item 0
  // belongs to value 4 of StatisticRows, item 3 to value 2 of DifferenceRows and item 6 to
  // CaptionDays. Scheme buttons expect the result of the shared function, such as
  // SelectMetricUnits, rather than spelled-out values.
  const std::vector<ControlCase> cases = {
      {"OffsetsBelowNames", [](auto& d) { d.OffsetsBelowNames->setChecked(true); },
       [](P& p) { p.Layout.OffsetPlacement = 1; }},
      {"DontShowOffset", [](auto& d) { d.DontShowOffset->setChecked(true); }, [](P& p) { p.Layout.OffsetPlacement = 0; }},
      {"OffsetLines", [](auto& d) { d.OffsetsBelowNames->setChecked(true); setText(d, "OffsetLines", "4"); },
       [](P& p) { p.Layout.OffsetPlacement = 1; p.Layout.OffsetLines = 4; }},
      {"LabelOffsetWithLetter", [](auto& d) { toggle(d, "LabelOffsetWithLetter"); }, [](P& p) { p.Layout.LabelOffsetsOS = 1; }},
      {"ShowOffsetUnits", [](auto& d) { toggle(d, "ShowOffsetUnits"); }, [](P& p) { p.Layout.ShowOffsetUnits = 0; }},
      {"ShowSplits", [](auto& d) { toggleGroup(d, "ShowSplits"); }, [](P& p) { p.Layout.SplitFlags ^= 1; }},
      {"ShowCrossStreetSplits", [](auto& d) { toggle(d, "ShowCrossStreetSplits"); }, [](P& p) { p.Layout.SplitFlags ^= 2; }},
      {"ShowMinimumSplits", [](auto& d) { toggle(d, "ShowMinimumSplits"); }, [](P& p) { p.Layout.SplitFlags ^= 4; }},
      {"ShowSplitUnits", [](auto& d) { toggle(d, "ShowSplitUnits"); }, [](P& p) { p.Layout.SplitFlags ^= 8; }},
      {"ShowSplitsJustOnce", [](auto& d) { toggle(d, "ShowSplitsJustOnce"); }, [](P& p) { p.Layout.SplitFlags ^= 16; }},
      {"SplitsLabel", [](auto& d) { choose(d, "SplitsLabel", 3); }, [](P& p) { p.Layout.SplitLabelStyle = 3; }},
      {"SplitsDisplayValue", [](auto& d) { choose(d, "SplitsDisplayValue", 1); }, [](P& p) { p.Layout.SplitValueShown = 1; }},
      {"ShowVolumes", [](auto& d) { toggleGroup(d, "ShowVolumes"); }, [](P& p) { p.Layout.VolumeFlags ^= 1; }},
      {"ShowCrossStreetVolumes", [](auto& d) { toggle(d, "ShowCrossStreetVolumes"); }, [](P& p) { p.Layout.VolumeFlags ^= 2; }},
      {"ShowVolumesUnits", [](auto& d) { toggle(d, "ShowVolumesUnits"); }, [](P& p) { p.Layout.VolumeFlags ^= 4; }},
      {"ShowVolumesJustOnce", [](auto& d) { toggle(d, "ShowVolumesJustOnce"); }, [](P& p) { p.Layout.VolumeFlags ^= 8; }},
      {"VolumesLabel", [](auto& d) { choose(d, "VolumesLabel", 2); }, [](P& p) { p.Layout.VolumeLabelStyle = 2; }},
      {"ShowBandSpeeds", [](auto& d) { toggle(d, "ShowBandSpeeds"); }, [](P& p) { p.Layout.BandFlags ^= 1; }},
      {"ShowBandWidths", [](auto& d) { toggleGroup(d, "ShowBandWidths"); }, [](P& p) { p.Layout.BandFlags ^= 2; }},
      {"LabelBandWidths", [](auto& d) { toggle(d, "LabelBandWidths"); }, [](P& p) { p.Layout.BandFlags ^= 4; }},
      {"ShowBandWidthUnits", [](auto& d) { toggle(d, "ShowBandWidthUnits"); }, [](P& p) { p.Layout.BandFlags ^= 8; }},
      {"ShowBandWidthArrow", [](auto& d) { toggle(d, "ShowBandWidthArrow"); }, [](P& p) { p.Layout.BandFlags ^= 16; }},
      {"FillGreenBand", [](auto& d) { toggle(d, "FillGreenBand"); }, [](P& p) { p.Layout.BandFlags ^= 32; }},
      {"ShowSideStreetBandAccelCurve", [](auto& d) { toggle(d, "ShowSideStreetBandAccelCurve"); },
       [](P& p) { p.Layout.BandFlags ^= 64; }},
      {"ShowBandOnSplitCycles", [](auto& d) { toggle(d, "ShowBandOnSplitCycles"); }, [](P& p) { p.Layout.BandFlags ^= 128; }},
      {"ShowOneBandOnly", [](auto& d) { toggle(d, "ShowOneBandOnly"); }, [](P& p) { p.Layout.BandFlags ^= 256; }},
      {"BandWidthDecimalPlaces", [](auto& d) { setText(d, "BandWidthDecimalPlaces", "3"); },
       [](P& p) { p.Layout.BandWidthDecimals = 3; }},
      {"SecondsPerMark", [](auto& d) { setText(d, "SecondsPerMark", "30"); }, [](P& p) { p.Layout.SecondsPerMark = 30; }},
      {"ShowMinorMarker on", [](auto& d) { toggle(d, "ShowMinorMarker"); }, [](P& p) { p.Layout.MinorMarkSeconds = 2; }},
      {"SecondsPerMinorMark",
       [](auto& d) { toggle(d, "ShowMinorMarker"); setText(d, "SecondsPerMinorMark", "5"); },
       [](P& p) { p.Layout.MinorMarkSeconds = 5; }},
      {"ShowTimeMarkLabels", [](auto& d) { toggle(d, "ShowTimeMarkLabels"); }, [](P& p) { p.Layout.LabelTimeMarkers = 1; }},
      {"GridLinesRadioButton", [](auto& d) { d.GridLinesRadioButton->setChecked(true); },
       [](P& p) { p.Layout.TimeMarkerStyle = 1; }},
      {"MajorTickMarksThickness", [](auto& d) { setText(d, "MajorTickMarksThickness", "0.0200"); },
       [](P& p) { p.Layout.MajorTickWidth = 0.02f; }},
      {"MinorTickMarksThickness", [](auto& d) { setText(d, "MinorTickMarksThickness", "0.0250"); },
       [](P& p) { p.Layout.MinorTickWidth = 0.025f; }},
      {"MajorGridLinesThickness", [](auto& d) { setText(d, "MajorGridLinesThickness", "0.0300"); },
       [](P& p) { p.Layout.MajorGridWidth = 0.03f; }},
      {"MinorGridLinesThickness", [](auto& d) { setText(d, "MinorGridLinesThickness", "0.0050"); },
       [](P& p) { p.Layout.MinorGridWidth = 0.005f; }},
      {"T0LineThickness", [](auto& d) { setText(d, "T0LineThickness", "0.1000"); },
       [](P& p) { p.Layout.TimeZeroLineWidth = 0.1f; }},
      {"SolidFlowFills", [](auto& d) { choose(d, "SolidFlowFills", 0); }, [](P& p) { p.Layout.PlatoonFlowFlags ^= 1; }},
      {"PlatoonFlowResolution", [](auto& d) { choose(d, "PlatoonFlowResolution", 1); },
       [](P& p) { p.Layout.PlatoonFlowFlags ^= 2; }},
      {"ContourFillStyle", [](auto& d) { choose(d, "ContourFillStyle", 2); }, [](P& p) { p.Layout.FlowFillColouring = 2; }},
      {"ContourSubIntervalCount", [](auto& d) { setText(d, "ContourSubIntervalCount", "12"); },
       [](P& p) { p.Layout.GradientColorCount = 12; }},
      {"SatFlowGrayscaleBtn", [](auto& d) { click(d, "SatFlowGrayscaleBtn"); },
       [](P& p) { ApplySaturationFlowScheme(p.Colors, SFSGrayscale); }},
      {"IntnNamesLines", [](auto& d) { setText(d, "IntnNamesLines", "6"); }, [](P& p) { p.Layout.NameLines = 6; }},
      {"ShowDistances", [](auto& d) { toggle(d, "ShowDistances"); }, [](P& p) { p.Layout.ShowDistances = 1; }},
      {"DistanceLines", [](auto& d) { toggle(d, "ShowDistances"); setText(d, "DistanceLines", "3"); },
       [](P& p) { p.Layout.ShowDistances = 1; p.Layout.DistanceLines = 3; }},
      {"ShowTravelTimes", [](auto& d) { toggle(d, "ShowTravelTimes"); }, [](P& p) { p.Layout.ShowTravelTimes = 1; }},
      {"TravelTimeLines", [](auto& d) { toggle(d, "ShowTravelTimes"); setText(d, "TravelTimeLines", "9"); },
       [](P& p) { p.Layout.ShowTravelTimes = 1; p.Layout.TravelTimeLines = 9; }},
      {"ShowDateAndTime", [](auto& d) { toggle(d, "ShowDateAndTime"); }, [](P& p) { p.Layout.ShowDateTime = 0; }},
      {"StandardVScale", [](auto& d) { toggle(d, "StandardVScale"); }, [](P& p) { p.Layout.StandardVScale = 1; }},
      {"StandardHScale", [](auto& d) { toggle(d, "StandardHScale"); }, [](P& p) { p.Layout.StandardHScale = 1; }},
      {"ShowTripLogsInTitle", [](auto& d) { toggleGroup(d, "ShowTripLogsInTitle"); }, [](P& p) { p.Layout.TripPlotFlags ^= 1; }},
      {"ShowTripLogDateInTitle", [](auto& d) { toggle(d, "ShowTripLogDateInTitle"); }, [](P& p) { p.Layout.TripPlotFlags ^= 2; }},
      {"ShowTripLogTimeInTitle", [](auto& d) { toggle(d, "ShowTripLogTimeInTitle"); }, [](P& p) { p.Layout.TripPlotFlags ^= 4; }},
      {"ShowTripLogRunsInLegend", [](auto& d) { toggleGroup(d, "ShowTripLogRunsInLegend"); },
       [](P& p) { p.Layout.TripPlotFlags ^= 8; }},
      {"ShowTripLogDateInLegend", [](auto& d) { toggle(d, "ShowTripLogDateInLegend"); },
       [](P& p) { p.Layout.TripPlotFlags ^= 16; }},
      {"ShowTripLogTimeInLegend", [](auto& d) { toggle(d, "ShowTripLogTimeInLegend"); },
       [](P& p) { p.Layout.TripPlotFlags ^= 32; }},
      {"ShowTodaysDateInPlot", [](auto& d) { toggle(d, "ShowTodaysDateInPlot"); }, [](P& p) { p.Layout.TripPlotFlags ^= 64; }},
      {"ShowRunNumbersAlways", [](auto& d) { toggle(d, "ShowRunNumbersAlways"); }, [](P& p) { p.Layout.TripPlotFlags ^= 128; }},
      {"MaxTripLogInPlotTitle", [](auto& d) { setText(d, "MaxTripLogInPlotTitle", "0"); },
       [](P& p) { p.Layout.MaxLogsInTitle = 0; }},
      {"MaxTripLogRunsInPlotLegend", [](auto& d) { setText(d, "MaxTripLogRunsInPlotLegend", "999"); },
       [](P& p) { p.Layout.MaxRunsInLegend = 999; }},
      {"StopSpeedThreshold", [](auto& d) { setText(d, "StopSpeedThreshold", "4.5"); }, [](P& p) { p.TTandD.StopSpeed = 4.5f; }},
      {"StartSpeedThreshold", [](auto& d) { setText(d, "StartSpeedThreshold", "20"); },
       [](P& p) { p.TTandD.StartSpeed = 20.0f; }},
      {"BelowSpeed1", [](auto& d) { setText(d, "BelowSpeed1", "12.5"); }, [](P& p) { p.TTandD.BelowSpeed1 = 12.5f; }},
      {"BelowSpeed2", [](auto& d) { setText(d, "BelowSpeed2", "40"); }, [](P& p) { p.TTandD.BelowSpeed2 = 40.0f; }},
      {"AgencyTitleMemo", [](auto& d) { d.AgencyTitleMemo->setPlainText("Aston"); }, [](P& p) { p.AgencyTitle = "Aston"; }},
      {"Summary: Median Values", [](auto& d) { d.IncludeInSummaryCheckListBox->item(0)->setCheckState(Qt::Checked); },
       [](P& p) { p.TTandD.StatisticRows |= 4; }},
      {"Summary: Empty Rows", [](auto& d) { d.IncludeInSummaryCheckListBox->item(3)->setCheckState(Qt::Checked); },
       [](P& p) { p.TTandD.DifferenceRows |= 2; }},
      {"Summary: Days of Week", [](auto& d) { d.IncludeInSummaryCheckListBox->item(6)->setCheckState(Qt::Unchecked); },
       [](P& p) { p.TTandD.CaptionDays = 0; }},
      {"IncludedReportColumns", [](auto& d) { d.IncludedReportColumns->item(7)->setCheckState(Qt::Unchecked); },
       [](P& p) { p.TTandD.Columns[7] = 0; }},
      {"ShowFileName", [](auto& d) { toggle(d, "ShowFileName"); }, [](P& p) { p.Layout.PrintFileNameDate = 0; }},
      {"ShowVerticalScale", [](auto& d) { toggle(d, "ShowVerticalScale"); }, [](P& p) { p.Layout.PrintScales ^= 1; }},
      {"ShowHorizontalScale", [](auto& d) { toggle(d, "ShowHorizontalScale"); }, [](P& p) { p.Layout.PrintScales ^= 2; }},
      {"Orientation", [](auto& d) { choose(d, "Orientation", 0); }, [](P& p) { p.Layout.PageOrientation = 0; }},
      {"DistanceUnit", [](auto& d) { choose(d, "DistanceUnit", 1); }, [](P& p) { p.Units.DistanceUnit = 1; }},
      {"VehicleLengthUnit", [](auto& d) { choose(d, "VehicleLengthUnit", 3); }, [](P& p) { p.Units.VehicleLengthUnit = 3; }},
      {"DiagramSizeUnit", [](auto& d) { choose(d, "DiagramSizeUnit", 1); }, [](P& p) { p.Units.SizeUnit = 1; }},
      {"SpeedUnit", [](auto& d) { choose(d, "SpeedUnit", 0); }, [](P& p) { p.Units.SpeedUnit = 0; }},
      {"SplitUnit", [](auto& d) { choose(d, "SplitUnit", 0); }, [](P& p) { p.Units.SplitUnit = 0; }},
      {"SplitDecimalPlaces", [](auto& d) { setText(d, "SplitDecimalPlaces", "2"); }, [](P& p) { p.Units.SplitDecimals = 2; }},
      {"OffsetUnit", [](auto& d) { choose(d, "OffsetUnit", 0); }, [](P& p) { p.Units.OffsetUnit = 0; }},
      {"OffsetDecimalPlaces", [](auto& d) { setText(d, "OffsetDecimalPlaces", "1"); }, [](P& p) { p.Units.OffsetDecimals = 1; }},
      {"MetricBtn", [](auto& d) { click(d, "MetricBtn"); }, [](P& p) { SelectMetricUnits(p.Units); }},
      {"DriveRule", [](auto& d) { choose(d, "DriveRule", 1); }, [](P& p) { p.Layout.DriveRule = 1; }},
      {"ColorBox", [](auto& d) { d.DiagramRegion->setCurrentRow(4); d.ColorBox->choose(0x00ABCDEF); },
       [](P& p) { p.Colors[4] = 0x00ABCDEF; }},
      {"ColorBox on three regions",
       [](auto& d) {
         // Row 2 becomes the current one and rows 5 and 9 join the selection, so this row covers a
         // choice that applies to several regions at once.
         d.DiagramRegion->setCurrentRow(2);
         d.DiagramRegion->item(5)->setSelected(true);
         d.DiagramRegion->item(9)->setSelected(true);
         // One choice has to reach all three selected regions. The row number is also the index
         // into Colors.
         d.ColorBox->choose(0x00112233);
       },
       [](P& p) { p.Colors[2] = p.Colors[5] = p.Colors[9] = 0x00112233; }},
      {"OffsetReference", [](auto& d) { choose(d, "OffsetReference", 8); }, [](P& p) { p.Defaults.OffsetReference = 8; }},
      {"FeetPerVehicle", [](auto& d) { setText(d, "FeetPerVehicle", "20"); }, [](P& p) { p.Defaults.VehicleLength = 20; }},
      {"BandAction", [](auto& d) { choose(d, "BandAction", 0); }, [](P& p) { p.Defaults.BandAction = 0; }},
      {"LeftPhaseSeq", [](auto& d) { choose(d, "LeftPhaseSeq", 2); }, [](P& p) { p.Defaults.LeftTurnSequence = 2; }},
      {"ZoomScale", [](auto& d) { choose(d, "ZoomScale", 3); }, [](P& p) { p.Defaults.ZoomIndex = 3; }},
      {"StartUpLostTime", [](auto& d) { setText(d, "StartUpLostTime", "2.5"); }, [](P& p) { p.Defaults.StartupLostTime = 2.5f; }},
      {"ClearanceLostTime", [](auto& d) { setText(d, "ClearanceLostTime", "1.5"); },
       [](P& p) { p.Defaults.ClearanceLostTime = 1.5f; }},
      {"YellowTime", [](auto& d) { setText(d, "YellowTime", "4"); }, [](P& p) { p.Defaults.Yellow = 4; }},
      {"AllRedTime", [](auto& d) { setText(d, "AllRedTime", "2"); }, [](P& p) { p.Defaults.AllRed = 2; }},
      {"FlashingDontWalkTime", [](auto& d) { setText(d, "FlashingDontWalkTime", "12"); },
       [](P& p) { p.Defaults.FlashingDontWalk = 12; }},
      {"DispersionFactor", [](auto& d) { setText(d, "DispersionFactor", "0.25"); },
       [](P& p) { p.Defaults.PlatoonDispersion = 0.25f; }},
      {"DispersionTime", [](auto& d) { setText(d, "DispersionTime", "60"); }, [](P& p) { p.Defaults.MaxDispersionTime = 60; }},
      {"ShowToolbar", [](auto& d) { toggle(d, "ShowToolbar"); }, [](P& p) { p.Desktop.ShowToolBar = 0; }},
      {"ShowStatusBar", [](auto& d) { toggle(d, "ShowStatusBar"); }, [](P& p) { p.Desktop.ShowStatusBar = 0; }},
      {"ShowHints", [](auto& d) { toggle(d, "ShowHints"); }, [](P& p) { p.Desktop.ShowHints = 0; }},
      {"ShowTripLogBalloons", [](auto& d) { toggleGroup(d, "ShowTripLogBalloons"); }, [](P& p) { p.Desktop.BalloonHintsOff = 1; }},
      {"TripLogBalloonPause", [](auto& d) { setText(d, "TripLogBalloonPause", "1.234"); },
       [](P& p) { p.Desktop.BalloonPause = 1234; }},
      {"BothRingsSumToCycleLength", [](auto& d) { toggle(d, "BothRingsSumToCycleLength"); },
       [](P& p) { p.Desktop.BothRingsSumToCycle = 1; }},
      {"ShowSatFlow", [](auto& d) { toggle(d, "ShowSatFlow"); }, [](P& p) { p.Desktop.SaturationFlowShown = 1; }},
      {"ShowFlatButtons", [](auto& d) { toggle(d, "ShowFlatButtons"); }, [](P& p) { p.Desktop.FlatMovementButtons = 1; }},
      {"ShowWarnings", [](auto& d) { toggleGroup(d, "ShowWarnings"); }, [](P& p) { p.Desktop.WarningsOff = 0x1FFF; }},
      {"Warning 5", [](auto& d) { d.WarningsList->item(5)->setCheckState(Qt::Unchecked); },
       [](P& p) { p.Desktop.WarningsOff = 1 << 5; }},
      {"UseSpecifiedFolder", [](auto& d) { d.UseSpecifiedFolder->setChecked(true); }, [](P& p) { p.Defaults.FileFlags |= 1; }},
      {"SpecifiedFolder", [](auto& d) { d.SpecifiedFolder->setText("/srv/Plans"); },
       [](P& p) { p.Defaults.Folder.assign(QStringLiteral("/srv/Plans")); }},
      {"MakeBackupsOnOverwrite", [](auto& d) { toggle(d, "MakeBackupsOnOverwrite"); }, [](P& p) { p.Defaults.FileFlags |= 2; }},
      {"LockFilesForWriteAccess", [](auto& d) { toggle(d, "LockFilesForWriteAccess"); },
       [](P& p) { p.Defaults.FileFlags |= 4; }},
      {"Speed2ColorBox", [](auto& d) { d.SpeedColorBox[2]->choose(0x00445566); }, [](P& p) { p.KML[2].Color = 0x00445566; }},
      {"Color1UpperSpeed", [](auto& d) { setText(d, "Color1UpperSpeed", "70"); }, [](P& p) { p.KML[1].Limit = 70; }},
      {"IncludeTripLogPointNames", [](auto& d) { toggle(d, "IncludeTripLogPointNames"); }, [](P& p) { p.KMLFlags = 1; }},
  };
  for (const ControlCase& c : cases) {
    // Each row starts from the defaults, so rows do not build on one another and their order is
    // free.
    ResetApplicationSettings();
    // Taken after the reset and before the dialog is built, so the sole difference from the
    // defaults is the one the row names.
    PreferencesCopy expected = CurrentPreferences();
    c.expected(expected);
    TOptionsDlg dialog;
    c.edit(dialog);
    // A refused Apply ends the whole test, with the prompt texts in the message. The comparisons
    // after it merely record a failure and let the remaining rows run.
    ASSERT_TRUE(dialog.ApplyBtnClick()) << c.name << prompts.texts().join('\n').toStdString();
    const PreferencesCopy after = CurrentPreferences();
    // All records are compared for every row, so a control that writes into another record as well
    // is caught.
    EXPECT_EQ(bytes(after.Units), bytes(expected.Units)) << c.name;
    EXPECT_EQ(bytes(after.Defaults), bytes(expected.Defaults)) << c.name;
    EXPECT_EQ(bytes(after.Layout), bytes(expected.Layout)) << c.name;
    EXPECT_EQ(bytes(after.Colors), bytes(expected.Colors)) << c.name;
    EXPECT_EQ(bytes(after.Desktop), bytes(expected.Desktop)) << c.name;
    EXPECT_EQ(bytes(after.TTandD), bytes(expected.TTandD)) << c.name;
    // Covers what the six comparisons above leave out: agency title, KML entries and KML flags.
    EXPECT_EQ(allBytes(after), allBytes(expected)) << c.name;
  }
}

// The sign of MinorMarkSeconds carries the visibility and its size the seconds, so hiding the
// marks does not lose the number: 5 is stored as -5 and comes back as 5.
TEST_F(OptionsDialog, MinorMarkIsStoredNegativeWhileHiddenAndShownAgainPositive) {
  LayoutPrefs.MinorMarkSeconds = 5;
  {
    TOptionsDlg dialog;
    dialog.ShowMinorMarker->setChecked(false);
    ASSERT_TRUE(dialog.ApplyBtnClick());
  }
  EXPECT_EQ(LayoutPrefs.MinorMarkSeconds, -5);
  // A new dialog has to work from the stored -5 alone, as after closing and reopening Preferences.
  TOptionsDlg dialog;
  EXPECT_FALSE(dialog.ShowMinorMarker->isChecked());
  dialog.ShowMinorMarker->setChecked(true);
  // The field shows the size without the sign; typing nothing and applying turns -5 into 5 again.
  EXPECT_EQ(dialog.SecondsPerMinorMark->text(), QStringLiteral("5"));
  ASSERT_TRUE(dialog.ApplyBtnClick());
  EXPECT_EQ(LayoutPrefs.MinorMarkSeconds, 5);
}

TEST_F(OptionsDialog, MetricShowsThicknessesInCentimetresAndStoresInches) {
  // The record keeps inches whatever unit is shown: 0.015 in times 2.54 gives the 0.0381 cm
  // expected in the field.
  LayoutPrefs.MajorTickWidth = 0.015f;
  UnitPrefs.SizeUnit = 1;
  TOptionsDlg dialog;
  EXPECT_EQ(dialog.MajorTickMarksThickness->text(), QStringLiteral("0.0381"));
  EXPECT_TRUE(dialog.ThicknessUnitLabel->text().contains(QStringLiteral("cm")));
  // 0.0508 cm divided by 2.54 is 0.02 in, the value that has to reach the record.
  dialog.MajorTickMarksThickness->setText(QStringLiteral("0.0508"));
  ASSERT_TRUE(dialog.ApplyBtnClick());
  // The value has been through a conversion in floating point, so it is compared with a tolerance
  // instead of exactly.
  EXPECT_NEAR(LayoutPrefs.MajorTickWidth, 0.02f, 1e-7);
  // Switching the unit keeps the value: inches again.
  dialog.EnglishBtn->click();
  EXPECT_EQ(dialog.MajorTickMarksThickness->text(), QStringLiteral("0.0200"));
  EXPECT_EQ(dialog.SpeedThresholdUnitLabel->text(), QStringLiteral("mph"));
  // The button switches several units together, here speed and vehicle length. The threshold is
  // converted for display: 5 times 1.609344 is 8.047, which reads 8.0 with one decimal.
  dialog.MetricBtn->click();
  EXPECT_EQ(dialog.SpeedThresholdUnitLabel->text(), QStringLiteral("kph"));
  EXPECT_TRUE(dialog.VehicleLengthLabel->text().contains(QStringLiteral("meters")));
  // 5 mph shown in km/hour.
  EXPECT_EQ(dialog.StopSpeedThreshold->text(), QStringLiteral("8.0"));
}

// Apply takes all fields or none. One bad field holds back the valid edits too, in memory and in
// the store, and OK passes through the same check.
TEST_F(OptionsDialog, InvalidFieldBlocksApplyAndOkAndStoresNothing) {
  SavePreferences();
  const auto storedBefore = stored();
  const PreferencesCopy before = CurrentPreferences();
  TOptionsDlg dialog;
  // A valid edit made next to the bad one: if fields were stored as they were read, this 3 would
  // reach the record before the refusal.
  dialog.IntnNamesLines->setText(QStringLiteral("3"));
  // The second character is the letter O, not a zero, so the text is not a number.
  dialog.SecondsPerMark->setText(QStringLiteral("1O"));
  EXPECT_FALSE(dialog.ApplyBtnClick());
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(allBytes(CurrentPreferences()), allBytes(before));
  // OK asks again, which makes the second prompt, and leaves the dialog open.
  dialog.accept();
  EXPECT_EQ(prompts.requests().size(), 2);
  // The result is still the 0 a QDialog starts with, which shows that accept() did not finish the
  // dialog.
  EXPECT_EQ(dialog.result(), 0);
  EXPECT_EQ(allBytes(CurrentPreferences()), allBytes(before));
  EXPECT_EQ(stored(), storedBefore);
  // A balloon pause at the limit that a restart would throw away is refused.
  dialog.SecondsPerMark->setText(QStringLiteral("10"));
  // 0.01 seconds would be 10 milliseconds.
  dialog.TripLogBalloonPause->setText(QStringLiteral("0.01"));
  EXPECT_FALSE(dialog.ApplyBtnClick());
  dialog.TripLogBalloonPause->setText(QStringLiteral("0.021"));
  EXPECT_TRUE(dialog.ApplyBtnClick());
  // Seconds become whole milliseconds, so 0.021 is stored as 21.
  EXPECT_EQ(DesktopPrefs.BalloonPause, 21);
}

// A folder that does not fit is no reason to refuse: Apply succeeds, a message names the folder,
// and record and field both go back to the previous one.
TEST_F(OptionsDialog, AFolderTheRecordCannotHoldIsSaidAndThePreviousOneKept) {
  DefaultPrefs.Folder.assign(QStringLiteral("/srv/Plans"));
  TOptionsDlg dialog;
  dialog.UseSpecifiedFolder->setChecked(true);
  // The Cyrillic letters are what the record cannot hold; the length is no issue here.
  dialog.SpecifiedFolder->setText(QStringLiteral("/srv/Дороги"));
  EXPECT_TRUE(dialog.ApplyBtnClick());
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].text, FolderNotKeptMessage(QStringLiteral("/srv/Дороги")));
  EXPECT_EQ(DefaultPrefs.Folder.toQString(), QStringLiteral("/srv/Plans"));
  // The field is refilled with the kept folder, so the dialog does not go on showing a value that
  // was not stored.
  EXPECT_EQ(dialog.SpecifiedFolder->text(), QStringLiteral("/srv/Plans"));
  // The choice to use a folder is stored even though the new folder was not.
  EXPECT_EQ(DefaultPrefs.FileFlags & FFStartInFolder, FFStartInFolder);
  // 255 bytes fit, 256 do not.
  dialog.SpecifiedFolder->setText(QLatin1Char('/') + QString(254, QLatin1Char('d')));
  // The slash and 254 letters make 255, the longest that fits; the prompt count stays at 1.
  EXPECT_TRUE(dialog.ApplyBtnClick());
  EXPECT_EQ(DefaultPrefs.Folder.toQString().size(), 255);
  EXPECT_EQ(prompts.requests().size(), 1);
  // One letter more makes 256. The second message appears and the 255-character folder from the
  // step before stays.
  dialog.SpecifiedFolder->setText(QLatin1Char('/') + QString(255, QLatin1Char('d')));
  EXPECT_TRUE(dialog.ApplyBtnClick());
  EXPECT_EQ(prompts.requests().size(), 2);
  EXPECT_EQ(DefaultPrefs.Folder.toQString().size(), 255);
}

// Builds a user column with a simple formula and leaves its inclusion flags as constructed. The
// caller hands ownership on to the collection.
std::unique_ptr<TReportExpression> column(const char* symbol) {
  auto e = std::make_unique<TReportExpression>();
  e->Symbol = QString::fromLatin1(symbol);
  e->Formula = QStringLiteral("TT");
  e->Description = QStringLiteral("a column");
  return e;
}

// Two kinds of edit meet here. Changes to the records wait for Apply, while moves, deletions and
// checks of user columns act on the global collection at once, so Cancel has to bring that
// collection back from what the dialog kept.
TEST_F(OptionsDialog, CancelAfterApplyAndColumnEditsKeepsTheAppliedSettingsAndRestoresTheColumns) {
  UserColumnCollection().AddExpression(column("A"));
  UserColumnCollection().AddExpression(column("B"));
  SavePreferences();
  StoreTTandDSettings();
  // Taken after both saves, as the state the store must still have when the dialog is gone.
  const auto storedBefore = stored();
  {
    TOptionsDlg dialog;
    dialog.IntnNamesLines->setText(QStringLiteral("7"));
    // Apply changes the records in memory but not the store, which the last comparison of this
    // test confirms.
    ASSERT_TRUE(dialog.ApplyBtnClick());
    // The standard columns come first and the user columns follow, so user column n is at row
    // TTandDColumnCount + n.
    ASSERT_EQ(dialog.ColumnRows().Count(), TTandDColumnCount + 2);
    // Uncheck, move and delete user columns, uncheck a standard one.
    dialog.IncludedReportColumns->item(TTandDColumnCount)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(UserColumnCollection().GetExpression(0)->ValueColumnIncluded, 0);  // at once
    // Unlike a user column, a standard column keeps this change in the dialog until Apply.
    dialog.IncludedReportColumns->item(4)->setCheckState(Qt::Unchecked);
    // Selects B, the last row, so there is room to move up but not down.
    dialog.SelectColumnRows({TTandDColumnCount + 1});
    EXPECT_TRUE(dialog.MoveUpBtn->isEnabled());
    EXPECT_FALSE(dialog.MoveDownBtn->isEnabled());
    // True moves upwards: the order A, B becomes B, A, and the selection follows B to its new row.
    dialog.MoveColumn(true);
    EXPECT_EQ(UserColumnCollection().GetExpression(0)->Symbol, QStringLiteral("B"));
    EXPECT_EQ(dialog.SelectedColumnRows(), QList<int>{TTandDColumnCount});
    // The answer has to be queued first, because DeleteColumns asks for confirmation before it
    // removes the selected column B.
    prompts.answer(PbYes);
    dialog.DeleteColumns();
    EXPECT_EQ(UserColumnCollection().Count(), 1);
    EXPECT_EQ(dialog.IncludedReportColumns->count(), TTandDColumnCount + 1);
    // The standard row keeps its unapplied check through the rebuild.
    EXPECT_EQ(dialog.IncludedReportColumns->item(4)->checkState(), Qt::Unchecked);
    // Cancel has to undo the unchecking, the move and the deletion together, although they came
    // after a successful Apply.
    dialog.reject();
  }
  EXPECT_EQ(LayoutPrefs.NameLines, 7);  // applied: kept for the run
  EXPECT_EQ(TTandDOptions().Columns[4], 1);  // not applied
  // Number, order and inclusion flag are all checked, since each was changed by a different step
  // above.
  ASSERT_EQ(UserColumnCollection().Count(), 2);
  EXPECT_EQ(UserColumnCollection().GetExpression(0)->Symbol, QStringLiteral("A"));
  EXPECT_EQ(UserColumnCollection().GetExpression(0)->ValueColumnIncluded, 1);
  EXPECT_EQ(UserColumnCollection().GetExpression(1)->Symbol, QStringLiteral("B"));
  EXPECT_EQ(stored(), storedBefore);
}

// Creates a column through the real editor form, closes with OK and reads the columns back from
// the store, so the path from editor to stored value is covered end to end.
TEST_F(OptionsDialog, ANewColumnThroughTheEditorIsInTheStoredValueAfterOk) {
  {
    TOptionsDlg dialog;
    // Registered before NewColumn, which does not return until the modal editor is closed; without
    // the handler nobody would close it.
    test::onNextModal<TReportExpressionForm>([](TReportExpressionForm& form) {
      form.ExpressionName->setText(QStringLiteral("Late"));
      form.ExpressionText->setPlainText(QStringLiteral("TT - 10"));
      form.DescriptionText->setText(QStringLiteral("Lateness"));
      form.accept();
    });
    dialog.NewColumn();
    ASSERT_EQ(UserColumnCollection().Count(), 1);
    EXPECT_EQ(dialog.IncludedReportColumns->count(), TTandDColumnCount + 1);
    // The new column is added at the end, selected and checked, ready for the buttons that work on
    // the selection.
    EXPECT_EQ(dialog.SelectedColumnRows(), QList<int>{TTandDColumnCount});
    EXPECT_EQ(dialog.IncludedReportColumns->item(TTandDColumnCount)->checkState(), Qt::Checked);
    dialog.accept();
  }
  // Emptied so that the column found afterwards can only have come from the store.
  UserColumnCollection().Clear();
  LoadUserDefinedColumns();
  ASSERT_EQ(UserColumnCollection().Count(), 1);
  EXPECT_EQ(UserColumnCollection().GetExpression(0)->Symbol, QStringLiteral("Late"));
  EXPECT_EQ(UserColumnCollection().GetExpression(0)->Formula, QStringLiteral("TT - 10"));
}

// CheckAllColumns works on the selected rows when there are some and on the whole list when there
// are none.
TEST_F(OptionsDialog, CheckAllAndClearAllOnTheReportColumnsPage) {
  UserColumnCollection().AddExpression(column("A"));
  TOptionsDlg dialog;
  dialog.SelectColumnRows({3, 5, TTandDColumnCount});
  dialog.CheckAllColumns(false);
  EXPECT_EQ(dialog.IncludedReportColumns->item(3)->checkState(), Qt::Unchecked);
  // Row 4 lies between selected rows but is not selected itself, so it keeps its check.
  EXPECT_EQ(dialog.IncludedReportColumns->item(4)->checkState(), Qt::Checked);
  EXPECT_EQ(UserColumnCollection().GetExpression(0)->ValueColumnIncluded, 0);
  // A user column has two inclusion flags, value and cumulative; one check in the list clears
  // both, and without Apply.
  EXPECT_EQ(UserColumnCollection().GetExpression(0)->CumulativeColumnIncluded, 0);
  // With nothing selected, the same call now reaches every row.
  dialog.SelectColumnRows({});
  dialog.CheckAllColumns(false);
  for (int row = 0; row < dialog.IncludedReportColumns->count(); ++row)
    EXPECT_EQ(dialog.IncludedReportColumns->item(row)->checkState(), Qt::Unchecked) << row;
  ASSERT_TRUE(dialog.ApplyBtnClick());
  // The standard columns reach the options through Apply, not through the checks themselves.
  for (int c = 0; c < TTandDColumnCount; ++c) EXPECT_EQ(TTandDOptions().Columns[c], 0) << c;
}

// Left and right are exchanged in the texts as soon as the drive rule changes, before Apply. The
// texts have to be right after any number of changes and refills, not just after the first.
TEST_F(OptionsDialog, TheDriveRuleConvertsThePhaseSequenceLabelAndTheRegions) {
  TOptionsDlg dialog;
  const QString label = dialog.PhaseSeqLabel->text();
  EXPECT_TRUE(label.contains(QStringLiteral("Left-Turn")));
  // The colour constant doubles as the row number in the region list.
  EXPECT_EQ(dialog.DiagramRegion->item(DCLeftQueue)->text(), QStringLiteral("Left-Turn Lane Group Queue"));
  dialog.DriveRule->setCurrentIndex(1);
  EXPECT_TRUE(dialog.PhaseSeqLabel->text().contains(QStringLiteral("Right-Turn")));
  EXPECT_EQ(dialog.DiagramRegion->item(DCLeftQueue)->text(), QStringLiteral("Right-Turn Lane Group Queue"));
  dialog.DriveRule->setCurrentIndex(0);
  // Going there and back must give the very same text, with nothing left over from the first
  // exchange.
  EXPECT_EQ(dialog.PhaseSeqLabel->text(), label);
  // Applied, then filled again (as after Merge...): every text reads for the
  // new side once.
  dialog.DriveRule->setCurrentIndex(1);
  ASSERT_TRUE(dialog.ApplyBtnClick());
  // A refill that exchanged the words in the text now shown would turn Right-Turn back into
  // Left-Turn, so it must not convert twice.
  dialog.FillControlsFromOptions();
  EXPECT_EQ(dialog.DiagramRegion->item(DCLeftQueue)->text(), QStringLiteral("Right-Turn Lane Group Queue"));
  EXPECT_TRUE(dialog.PhaseSeqLabel->text().contains(QStringLiteral("Right-Turn")));
  // Set behind the dialog's back, so the refill has to take the side from the record and not from
  // what it showed before.
  LayoutPrefs.DriveRule = 0;
  dialog.FillControlsFromOptions();
  EXPECT_EQ(dialog.PhaseSeqLabel->text(), label);
  // Opened under left-hand traffic, the dialog reads for that side.
  LayoutPrefs.DriveRule = 1;
  // No change of the combo box happens in this dialog, so the texts have to be converted during
  // construction. The right queue is checked this time, the opposite exchange to the one above.
  TOptionsDlg left;
  EXPECT_EQ(left.DiagramRegion->item(DCRightQueue)->text(), QStringLiteral("Left-Turn Lane Group Queue"));
}

TEST(ProgramIcon, EveryProgramOffersEverySizeFrom16To256) {
  for (const char* program : {"Wendrel", "Plotwick", "Ferrolex"}) {
    const QIcon icon = ProgramIcon(QString::fromLatin1(program));
    ASSERT_FALSE(icon.isNull()) << program;
    // Lists the sizes the icon really contains; asking for a pixmap alone would not tell a native
    // size from a scaled-down one.
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : ProgramIconSizes) {
      EXPECT_TRUE(sizes.contains(QSize(size, size))) << program << " " << size;
      // QIcon may return a smaller pixmap than requested but does not enlarge one, so a missing
      // large size would fail here.
      EXPECT_EQ(icon.pixmap(size, size).size(), QSize(size, size)) << program << " " << size;
    }
  }
  EXPECT_TRUE(ProgramIcon(QStringLiteral("Nothing")).isNull());
}

// Runs the dialog within the whole program: each test builds the composition root itself, once it
// has set the preferences the windows should start with.
class PreferencesCommand : public ::testing::Test {
protected:
  void SetUp() override { ResetApplicationSettings(); }
  void TearDown() override {
    // The root goes first, while its directory and settings still exist, so that nothing it does
    // on closing can follow the final reset.
    root.reset();
    ResetApplicationSettings();
  }
  test::TempSettingsRoot settings;
  QTemporaryDir dir;
  // Optional, so that a test can set a record such as the drive rule before the windows are built
  // from it.
  std::optional<WendrelRoot> root;
  test::ScriptedPrompts prompts;
};

TEST_F(PreferencesCommand, TheRootSetsTheIconAndTheAboutBoxShowsIt) {
  // The application object outlives single tests, so an icon left from before is removed;
  // otherwise the check could pass without the root doing anything.
  QApplication::setWindowIcon(QIcon());
  root.emplace(dir.path(), dir.path());
  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
  EXPECT_TRUE(icon.availableSizes().contains(QSize(256, 256)));
  // Equal cache keys mean that the window shows the application's icon itself and not another one
  // that looks the same.
  EXPECT_EQ(root->Window().windowIcon().cacheKey(), icon.cacheKey());
  TAboutBox about(&root->Window(), false);
  ASSERT_NE(about.ProgramIconLabel, nullptr);
  EXPECT_FALSE(about.ProgramIconLabel->pixmap().isNull());
}

TEST_F(PreferencesCommand, ViewPreferencesIsEnabledAndTheDriveRuleRelabelsThePopupEachTime) {
  root.emplace(dir.path(), dir.path());
  TQLARDMainMDI& window = root->Window();
  // The command runs through this replaceable function, so it must be filled in once the root
  // exists.
  ASSERT_TRUE(bool(notAvailableServices().ShowPreferences));
  EXPECT_TRUE(window.ViewPreferences->isEnabled());
  // Builds the popup anew on each call, as a right click would, and collects the entries of the
  // submenus with "Queue" in their title. The unique_ptr deletes the menu once the texts are
  // copied.
  auto queueItems = [&window] {
    std::unique_ptr<QMenu> menu(window.DiagramCommandsHandler().BuildDiagramPopupMenu(nullptr));
    QStringList texts;
    for (QMenu* sub : menu->findChildren<QMenu*>())
      if (sub->title().contains(QStringLiteral("Queue")))
        for (QAction* a : sub->actions()) texts << a->text();
    return texts;
  };
  ASSERT_FALSE(queueItems().isEmpty());
  EXPECT_TRUE(queueItems()[1].contains(QStringLiteral("Left-Turn"))) << queueItems().join('|').toStdString();
  // Two rounds, because a relabelling that overwrote the original texts could work once and then
  // find nothing to exchange on the way back.
  for (int round = 0; round < 2; ++round) {
    {
      // This dialog gets no hooks, so the popup has to read the drive rule when it is built and
      // cannot rely on being told.
      TOptionsDlg dialog;
      dialog.DriveRule->setCurrentIndex(1);
      ASSERT_TRUE(dialog.ApplyBtnClick());
    }
    EXPECT_TRUE(queueItems()[1].contains(QStringLiteral("Right-Turn"))) << round;
    {
      TOptionsDlg dialog;
      dialog.DriveRule->setCurrentIndex(0);
      ASSERT_TRUE(dialog.ApplyBtnClick());
    }
    EXPECT_TRUE(queueItems()[1].contains(QStringLiteral("Left-Turn"))) << round;
  }
}

TEST_F(PreferencesCommand, TheGPSViewReadsForTheDriveRuleAndFollowsItsChange) {
  // Set before the root and the view are built, so the first check is about the texts at creation
  // and the second about a change while the view is open.
  LayoutPrefs.DriveRule = 1;
  root.emplace(dir.path(), dir.path());
  TGPSStatusForm* gps = TGPSStatusForm::ShowGPSView(root->GPS(), &root->Window());
  ASSERT_NE(gps, nullptr);
  EXPECT_EQ(gps->MovementList->itemText(1), QStringLiteral("First Right-Turn"));
  // View > Preferences, the drive rule back to right-hand traffic, OK.
  test::onNextModal<TOptionsDlg>([](TOptionsDlg& dialog) {
    // Runs inside the modal dialog that ShowPreferences opens below, so it has to be registered
    // before that call.
    dialog.DriveRule->setCurrentIndex(0);
    dialog.accept();
  });
  notAvailableServices().ShowPreferences();
  EXPECT_EQ(LayoutPrefs.DriveRule, 0);
  // The view opened earlier must have changed its texts in place; it is neither closed nor opened
  // again in between.
  EXPECT_EQ(gps->MovementList->itemText(1), QStringLiteral("First Left-Turn"));
  gps->close();
}

// The dialog does not reach for the main window itself. It calls a hook on Apply, and the hook
// makes the window read the desktop options again.
TEST_F(PreferencesCommand, ApplyMakesTheMainWindowFollowTheDesktopOptions) {
  root.emplace(dir.path(), dir.path());
  TQLARDMainMDI& window = root->Window();
  // Called directly to run the window's start-up step, so that its menu checks reflect the options
  // before the dialog changes them.
  window.FormShow({});
  ASSERT_TRUE(window.ViewToolBar->isChecked());
  PreferencesApplyHooks hooks;
  // Holds the window by reference, which is fine because the window belongs to the root and
  // outlives this dialog.
  hooks.UpdateMainWindow = [&window] { window.applyDesktopPreferences(); };
  TOptionsDlg dialog(&window, hooks);
  dialog.ShowToolbar->setChecked(false);
  dialog.ShowTripLogBalloons->setChecked(false);
  ASSERT_TRUE(dialog.ApplyBtnClick());
  // The dialog is still open here, so it is Apply that made the window follow, not the closing.
  EXPECT_FALSE(window.ViewToolBar->isChecked());
  EXPECT_FALSE(window.ToolBar->isVisible());
  // The option is stored the other way round, as BalloonHintsOff, while the menu check has to read
  // as shown or not shown.
  EXPECT_FALSE(window.ViewTripLogBalloonHints->isChecked());
}

}  // namespace
}  // namespace wl
