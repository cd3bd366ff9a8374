/*
 * Carries the application's preferences through an edit: CurrentPreferences gathers the separate
 * settings into one PreferencesCopy, and ApplyPreferences writes a copy back, refits the scales of
 * the arterial frames and redraws them. DecideScaleRefit compares the old and new copies to tell
 * which scales are affected. Around these stand helpers for the single settings, such as colour
 * schemes, agency title tags, unit presets and the bits of the summary items. ReportColumnList
 * shows the standard and user-defined report columns as rows, which it builds from the expression
 * collection and rebuilds after a deletion or a move.
 */
#include "shell/preferencesedit.h"

#include "expressions/reportexpressions.h"
#include "gps/ttanddreport.h"
#include "model/diagramform.h"
#include "model/document.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/scales.h"
#include "model/units.h"
#include "platform/cp1252.h"
#include "platform/numeric.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace wl {

PreferencesCopy CurrentPreferences() {
  PreferencesCopy c;
  c.Units = UnitPrefs;
  c.Defaults = DefaultPrefs;
  c.Layout = LayoutPrefs;
  c.Colors = DiagramColors;
  c.Desktop = DesktopPrefs;
  const TTandDSettings& t = TTandDSettingsOfApplication();
  c.TTandD = t.Options;
  c.AgencyTitle = t.AgencyTitle;
  // The application's list may be shorter or longer than KMLEntriesEdited, so KMLCount records how
  // many entries of KML are filled. ApplyPreferences writes back no more than these, and entries
  // beyond them keep their colours.
  c.KMLCount = int(std::min<size_t>(t.KMLSpeedColors.size(), KMLEntriesEdited));
  for (int i = 0; i < c.KMLCount; ++i) c.KML[size_t(i)] = t.KMLSpeedColors[size_t(i)];
  c.KMLFlags = t.KMLFlags;
  return c;
}

namespace {

bool below(const LayoutOptionsRecord& l) { return l.OffsetPlacement == OPBelowNames; }
bool splits(const LayoutOptionsRecord& l) { return l.SplitFlags & SPShow; }
bool volumes(const LayoutOptionsRecord& l) { return l.VolumeFlags & VFShow; }
// Compares only the bits in mask, so a change of another flag in the same field does not count.
bool differ(unsigned a, unsigned b, unsigned mask) { return (a & mask) != (b & mask); }

}  // namespace

// Looks at the layout and unit options that bear on each scale. The details of a label count only
// if the label is shown both before and after; when it is switched on or off, the switch alone
// already asks for the refit.
ScaleRefit DecideScaleRefit(const PreferencesCopy& before, const PreferencesCopy& after) {
  const LayoutOptionsRecord& b = before.Layout;
  const LayoutOptionsRecord& a = after.Layout;
  ScaleRefit r;
  // Turning the standard scale on asks for a refit, turning it off does not. OffsetLines counts
  // only while the offsets stand below the names in both copies: going from 1 to 2 lines with the
  // offsets placed elsewhere leaves Vertical false. A change of the placement itself has its own
  // term.
  r.Vertical = (!b.StandardVScale && a.StandardVScale) || b.NameLines != a.NameLines ||
               (below(a) && below(b) && b.OffsetLines != a.OffsetLines) || below(a) != below(b) ||
               b.DistanceLines != a.DistanceLines || b.TravelTimeLines != a.TravelTimeLines ||
               bool(b.ShowDistances) != bool(a.ShowDistances) || bool(b.ShowTravelTimes) != bool(a.ShowTravelTimes);
  bool h = (!b.StandardHScale && a.StandardHScale) || splits(a) != splits(b) || volumes(a) != volumes(b);
  if (splits(a) && splits(b))
    h = h || before.Units.SplitUnit != after.Units.SplitUnit ||
        before.Units.SplitDecimals != after.Units.SplitDecimals ||
        differ(b.SplitFlags, a.SplitFlags, SPSideStreet | SPMinimum | SPUnits) ||
        b.SplitLabelStyle != a.SplitLabelStyle;
  if (volumes(a) && volumes(b))
    h = h || differ(b.VolumeFlags, a.VolumeFlags, VFSideStreet | VFUnits) || b.VolumeLabelStyle != a.VolumeLabelStyle;
  // The labels of the time markers matter only when neither splits nor volumes are shown in either
  // copy. With splits shown before and after, switching the marker labels leaves h as it is.
  if (!splits(a) && !splits(b) && !volumes(a) && !volumes(b))
    h = h || bool(b.LabelTimeMarkers) != bool(a.LabelTimeMarkers);
  r.Horizontal = h;
  return r;
}

ScaleRefit ApplyPreferences(const PreferencesCopy& copy, const PreferencesApplyHooks& hooks) {
  // The old values must be taken and compared before the assignments below, because
  // CurrentPreferences reads the same globals that they overwrite.
  const PreferencesCopy before = CurrentPreferences();
  const ScaleRefit refit = DecideScaleRefit(before, copy);
  UnitPrefs = copy.Units;
  DefaultPrefs = copy.Defaults;
  LayoutPrefs = copy.Layout;
  DiagramColors = copy.Colors;
  DesktopPrefs = copy.Desktop;
  TTandDSettings& t = TTandDSettingsOfApplication();
  t.Options = copy.TTandD;
  t.AgencyTitle = copy.AgencyTitle;
  for (int i = 0; i < copy.KMLCount && size_t(i) < t.KMLSpeedColors.size(); ++i)
    t.KMLSpeedColors[size_t(i)] = copy.KML[size_t(i)];
  t.KMLFlags = copy.KMLFlags;
  // This hook runs on each apply, whether or not the pause changed, while the driving side hook
  // needs a changed DriveRule. Both come after the assignments and so find the new settings in
  // place; an empty hook is skipped.
  if (hooks.BalloonPauseChanged) hooks.BalloonPauseChanged(DesktopPrefs.BalloonPause);
  if (before.Layout.DriveRule != copy.Layout.DriveRule && hooks.DrivingSideChanged) hooks.DrivingSideChanged();

  if (FirstArterialFrame()) {
    if (refit.Vertical || refit.Horizontal) {
      bool changed = false;
      ForEachArterialFrame([&](TDiagramForm* w) {
        if (refit.Vertical)
          for (size_t i = 0; i < w->FTimingPlanLayouts.size(); ++i)
            if (w->FTimingPlanLayouts[i].AutoVScale) {
              // Layouts without AutoVScale keep their scale. The index i picks both the layout and
              // the cycle length of its plan, so FTimingPlanLayouts must stay in plan order.
              FitVerticalScale(*w, w->FTimingPlanLayouts[i], PlanCycleLength(int(i)));
              changed = true;
            }
        if (refit.Horizontal && w->FDiagramParms.HScaleUnlocked) {
          FitHorizontalScale(*w);
          PlaceFirstIntersection(*w);
          changed = true;
        }
      });
      // The document is marked once, after the last frame, and only if some scale was refitted; a
      // change of colours alone does not mark it here.
      if (changed) MarkDocumentChanged(DCArterials);
    }
    // Equalizing follows the fits so that it starts from the new scales, and invalidating comes
    // last so that the frames redraw with the final ones. Neither depends on refit, since colours
    // or labels can change without it.
    EqualizeDiagramScales(nullptr);
    ForEachArterialFrame([](TDiagramForm* w) { w->InvalidateDiagram(); });
  }
  if (hooks.UpdateMainWindow) hooks.UpdateMainWindow();
  return refit;
}

uint16_t BalloonPauseMilliseconds(double seconds) {
  // The limits are applied in seconds, before the conversion: 2.5 within them gives 2500.
  // MaxBalloonPauseSeconds must not exceed 65.535, or the result would no longer fit in 16 bits.
  const double ms = std::round(std::clamp(seconds, MinBalloonPauseSeconds, MaxBalloonPauseSeconds) * 1000.0);
  return uint16_t(ms);
}

// The values hold red in the lowest byte and blue in the third, which is why red is 0x0000FF. The
// entries run from the lowest saturation to the highest, and a scheme without a case of its own
// gets the default colours.
std::array<uint32_t, 5> SaturationFlowColors(SaturationFlowScheme scheme) {
  constexpr uint32_t yellow = 0x00FFFF, maroon = 0x000080, red = 0x0000FF, aqua = 0xFFFF00, blue = 0xFF0000,
                     lime = 0x00FF00, black = 0;
  switch (scheme) {
    case SFSRainbow: return {yellow, red, lime, blue, black};
    case SFSGrayscale: {
      std::array<uint32_t, 5> c{};
      for (int region = 14; region <= 18; ++region) {
        // 255 (19 - region) / 6, rounded: 213, 170, 128, 85, 43.
        const uint32_t g = uint32_t(std::lround(255.0 * (19 - region) / 6.0));
        // The same level in all three colour bytes makes a grey: 213 is 0xD5 and gives 0xD5D5D5.
        // Higher saturation comes out darker.
        c[size_t(region - 14)] = g | (g << 8) | (g << 16);
      }
      return c;
    }
    case SFSDefault: break;
  }
  return {yellow, maroon, red, aqua, blue};
}

// Overwrites the five consecutive entries from DCSaturation0 on and leaves the other diagram
// colours alone.
void ApplySaturationFlowScheme(DiagramColorArray& colors, SaturationFlowScheme scheme) {
  const auto c = SaturationFlowColors(scheme);
  std::copy(c.begin(), c.end(), colors.begin() + DCSaturation0);
}

namespace {

// The position in this table is the button number, and AgencyTitleButtonCaptions follows the same
// order. FormatAgencyTitle goes by the form of the text: a tag that closes itself is inserted
// alone, and an entry without a leading angle bracket gets no closing part. The three alignment
// tags must stay at 4 to 6, where isAlignment looks for them.
const char* const agencyTags[AgencyTitleButtonCount] = {
    "<b>", "<i>", "<ins>", "<del>", "<div style=\"text-align:left\">", "<div style=\"text-align:center\">",
    "<div style=\"text-align:right\">", "<br />", "<big>", "<small>", "<sub>", "<sup>", "&[Date]", "&[Time]"};

bool isAlignment(int button) { return button >= 4 && button <= 6; }

}  // namespace

QString AgencyTitleButtonTag(int button) {
  return button >= 0 && button < AgencyTitleButtonCount ? QString::fromLatin1(agencyTags[button]) : QString();
}

QStringList AgencyTitleButtonCaptions() {
  return {"Bold", "Italic", "Underline", "Strike-out", "Left", "Center",      "Right",
          "Line break", "Big", "Small", "Subscript", "Superscript", "Date", "Time"};
}

// Applies a title button to the selection and returns the new text with the new caret position.
// Start and length are first cut to the text, so a selection beginning past the end becomes an
// empty one at the end. An unknown button leaves the text as it is.
AgencyTitleEdit FormatAgencyTitle(const QString& text, int start, int length, int button) {
  start = std::clamp(start, 0, int(text.size()));
  length = std::clamp(length, 0, int(text.size()) - start);
  const QString tag = AgencyTitleButtonTag(button);
  if (tag.isEmpty()) return {text, start + length};
  const QString selection = text.mid(start, length);
  if (tag.contains(QLatin1String("/>"))) {
    // No opening part: added after the selection.
    QString t = text;
    t.insert(start + length, tag);
    return {t, int(start + length + tag.size())};
  }
  // If the selection already holds an alignment tag, the first one is replaced instead of wrapping
  // another div around it, and its closing tag still fits. Changing left to center swaps 29
  // characters for 31, so a selection of 40 characters from position 0 puts the caret at 42.
  if (isAlignment(button)) {
    static const QString alignStart = QStringLiteral("<div style=\"text-align:");
    const int at = int(selection.indexOf(alignStart));
    if (at >= 0) {
      const int end = int(selection.indexOf(QLatin1Char('>'), at));
      // If the tag's end lies outside the selection, the replacement stops at the end of the
      // selection.
      const int cut = end < 0 ? int(selection.size()) : end + 1;
      QString t = text;
      t.replace(start + at, cut - at, tag);
      return {t, int(start + length - (cut - at) + tag.size())};
    }
  }
  // The date and time codes keep this empty: they go in front of the selection, which stays in the
  // text.
  QString closing;
  if (tag.startsWith(QLatin1Char('<'))) {
    closing = QStringLiteral("</") + tag.mid(1);
    // A closing tag carries no attributes, so it is cut at the first blank: the div tag with its
    // text-align style closes as a plain div.
    const int blank = int(closing.indexOf(QLatin1Char(' ')));
    if (blank >= 0) closing = closing.left(blank) + QLatin1Char('>');
  }
  QString t = text;
  // Bold on four selected characters at position 0 adds 3 characters before and 4 after them, and
  // the caret goes to 3 + 4 + 4 = 11, behind the closing tag.
  t.replace(start, length, tag + selection + closing);
  // With nothing selected the caret lands between the two tags.
  const int caret = length == 0 ? int(start + tag.size()) : int(start + tag.size() + length + closing.size());
  return {t, caret};
}

// Replaces what stands before the first percent sign and keeps the rest: the speed text 45 and the
// label "60% or more" give "45% or more". A label without a percent sign comes back unchanged.
QString KMLLowerBoundLabel(const QString& upperSpeedText, const QString& label) {
  const int percent = int(label.indexOf(QLatin1Char('%')));
  if (percent < 0) return label;
  return upperSpeedText + label.mid(percent);
}

QString KMLStopLabel(const QString& label, const QString& startSpeedText, const QString& speedUnit) {
  return ReplaceTextInParens(label, startSpeedText + QLatin1Char(' ') + speedUnit);
}

// A folder fits if it comes back unchanged from the conversion to code page 1252 and takes at most
// 255 bytes there. Comparing after the round trip catches characters that the code page lacks.
bool FolderFitsPreferences(const QString& folder) {
  if (folder.size() > 255) return false;
  const QByteArray bytes = toCp1252(folder);
  return bytes.size() <= 255 && fromCp1252(bytes) == folder;
}

QString FolderNotKeptMessage(const QString& folder) {
  return QStringLiteral(
             "The folder\r\t\"%1\"\rcannot be kept in the preferences: its name has characters outside the Western "
             "European character set or more than 255 of them.")
      .arg(folder);
}

// Both unit presets set the same four fields, so choosing one fully replaces the other. Other
// units in the record, such as SplitUnit, keep their values.
void SelectEnglishUnits(UnitsOfMeasureRecord& u) {
  u.DistanceUnit = 0;
  u.VehicleLengthUnit = 0;
  u.SizeUnit = 0;
  u.SpeedUnit = 2;
}

void SelectMetricUnits(UnitsOfMeasureRecord& u) {
  u.DistanceUnit = 3;
  u.VehicleLengthUnit = 3;
  u.SizeUnit = 1;
  u.SpeedUnit = 4;
}

// The position of a caption is the item number that SummaryItem and SetSummaryItem take, so this
// list and summaryPlaces must keep the same order.
QStringList SummaryItemCaptions() {
  return {QStringLiteral("Median Values"),
          QStringLiteral("Standard Deviations from the Averages"),
          QStringLiteral("Standard Errors of the Averages"),
          QStringLiteral("Empty Rows for the Unrepresented Trip Log Types (Before, After & Neither)"),
          QStringLiteral("Before & After Percent Differences (or percent change)"),
          QStringLiteral("Range of Dates of the Runs"),
          QStringLiteral("Days of Week of the Runs"),
          QStringLiteral("Range of Starting Times of the Runs")};
}

namespace {

// Byte and bit of each Summary item; a bit of -1 is the whole byte.
struct SummaryPlace {
  int Offset;
  int Bit;
};
constexpr SummaryPlace summaryPlaces[SummaryItemCount] = {{51, 2}, {51, 0}, {51, 1}, {61, 1},
                                                          {61, 0}, {48, -1}, {49, -1}, {50, -1}};

// The item must lie between 0 and SummaryItemCount - 1, as the table is indexed without a check.
// The result refers into the record itself, which is how SetSummaryItem writes through it.
uint8_t& summaryByte(TTandDOptionsRecord& r, int item) {
  return reinterpret_cast<uint8_t*>(&r)[summaryPlaces[item].Offset];
}

}  // namespace

// The table above holds plain byte offsets, so a change to the record that moves these fields has
// to stop the build.
static_assert(offsetof(TTandDOptionsRecord, StatisticRows) == 51);
static_assert(offsetof(TTandDOptionsRecord, DifferenceRows) == 61);
static_assert(offsetof(TTandDOptionsRecord, CaptionDates) == 48);

// The const_cast only lets the lookup be shared with SetSummaryItem; the byte is copied and
// nothing is written. A StatisticRows byte of 5 has bits 0 and 2 set, so items 0 and 1 are on and
// item 2 is off.
bool SummaryItem(const TTandDOptionsRecord& r, int item) {
  const uint8_t byte = summaryByte(const_cast<TTandDOptionsRecord&>(r), item);
  const int bit = summaryPlaces[item].Bit;
  return bit < 0 ? byte != 0 : (byte >> bit) & 1;
}

// A whole-byte item is stored as 0 or 1, though any other value also reads as on. A bit item
// leaves its neighbours alone: switching item 0 on turns a byte of 3 into 7, and switching it off
// gives 3 again.
void SetSummaryItem(TTandDOptionsRecord& r, int item, bool on) {
  uint8_t& byte = summaryByte(r, item);
  const int bit = summaryPlaces[item].Bit;
  if (bit < 0)
    byte = on ? 1 : 0;
  else
    byte = on ? uint8_t(byte | (1u << bit)) : uint8_t(byte & ~(1u << bit));
}

QStringList WarningCaptions() {
  return {
      QStringLiteral("Splits' sum is not equal to the cycle length"),
      QStringLiteral("Total Yellow + All Red clearance time exceeds the split"),
      QStringLiteral("Walk + Flashing Don't Walk + Yellow + All Red clearance time exceeds the split"),
      QStringLiteral("Split is less than the minimum split"),
      QStringLiteral("All splits are fixed"),
      QStringLiteral("A permitted turning phase is followed by a lagging, protected turning phase in the oncoming "
                     "approach (Yellow Trap Hazard)"),
      QStringLiteral("Movements with the same phase number have different clearance times"),
      QStringLiteral("Geographic coordinate measurements are closer to the centroid of neighboring intersection -- "
                     "probably mistakenly applied to this intersection instead"),
      QStringLiteral("Maximum extent of the geographic coordinates measurements is large for the given number of "
                     "lanes and lane width"),
      QStringLiteral("Effective intersection width (or the radius of tolerance) about the geographic coordinates "
                     "encompasses the neighboring intersection"),
      QStringLiteral("The \"straight line\" distance, based on geographic coordinates, between neighboring "
                     "intersections exceeds the user-declared travel distance"),
      QStringLiteral("Intersections have the same ID number, but a suspiciously large distance separates their "
                     "geographic locations."),
      QStringLiteral("Trip Logs have an unverifiable source, for example, imported from a text file."),
  };
}

// The order is that of the region numbers: the five saturation names stand at 14 to 18, the
// numbers that SaturationFlowColors counts through for its greys.
QStringList DiagramRegionNames() {
  return {QStringLiteral("Background"),
          QStringLiteral("Green Time"),
          QStringLiteral("Yellow Time"),
          QStringLiteral("Red Time"),
          QStringLiteral("Dual Left-Turn Time"),
          QStringLiteral("Pedestrian Time"),
          QStringLiteral("Green Band Start"),
          QStringLiteral("Green Band End"),
          QStringLiteral("Fill for Forward Green Band"),
          QStringLiteral("Fill for Reverse Green Band"),
          QStringLiteral("Fill for Forward Green Band from Side-street Turns"),
          QStringLiteral("Fill for Reverse Green Band from Side-street Turns"),
          QStringLiteral("All-Clipped \"Traditional\" Green Band"),
          QStringLiteral("Time Markers"),
          QStringLiteral("0 - 20% Saturation Flow"),
          QStringLiteral("20 - 40% Saturation Flow"),
          QStringLiteral("40 - 60% Saturation Flow"),
          QStringLiteral("60 - 80% Saturation Flow"),
          QStringLiteral("80 - 100% Saturation Flow"),
          QStringLiteral("Through Lane Group Queue"),
          QStringLiteral("Left-Turn Lane Group Queue"),
          QStringLiteral("Right-Turn Lane Group Queue"),
          QStringLiteral("Diagram Title"),
          QStringLiteral("Intersection Name"),
          QStringLiteral("Band Speed Label"),
          QStringLiteral("Split and Offset Label"),
          QStringLiteral("Neither Trip Log"),
          QStringLiteral("Before Trip Log"),
          QStringLiteral("After Trip Log"),
          QStringLiteral("Atypical Trip Log")};
}

// ---- Report Columns page ----

QStringList StandardColumnCaptions() {
  // The legend re-reads the report settings from the store: the settings in
  // memory (applied, perhaps not stored) are kept.
  const TTandDSettings kept = TTandDSettingsOfApplication();
  QStringList legend;
  BuildTTandDLegend(legend, true, TKDetails);
  TTandDSettingsOfApplication() = kept;
  // Only the leading lines of the legend serve as captions; what follows the first
  // TTandDColumnCount lines is left out.
  return legend.mid(0, TTandDColumnCount);
}

ReportColumnList::ReportColumnList(TTandDOptionsRecord& selections, TReportExpressionCollection& columns)
    : selections_(selections), columns_(columns) {}

// Must run before the row methods are used, because the constructor fills no rows. The standard
// captions are fetched only here; later changes to the user columns go through RebuildUserRows,
// which reuses them.
void ReportColumnList::Rebuild() {
  standard_ = StandardColumnCaptions();
  RebuildUserRows();
}

// A row with a Column belongs to a user expression and records its index and whether it is the
// cumulative one; the other rows are numbered in order as standard columns. Elsewhere a Standard
// of 0 or more marks a standard row. The loop takes r by value because its text is replaced by the
// list caption before it is stored.
void ReportColumnList::RebuildUserRows() {
  rows_.clear();
  int standard = 0;
  for (ReportColumnRow r : ReportColumnRows(standard_, columns_)) {
    ReportColumnListRow row;
    if (r.Column) {
      row.Column = columns_.IndexOf(r.Column);
      row.Cumulative = r.Second;
      r.Text = r.Column->FormatListCaption(true, r.Second);
    } else {
      row.Standard = standard++;
    }
    row.Caption = r.Text;
    row.Row = r;
    rows_.push_back(row);
  }
}

// The row must be a valid index into rows_. A standard row reads its flag from the selections, a
// user row from the expression itself, which has separate flags for the value and the cumulative
// column.
bool ReportColumnList::Checked(int row) const {
  const ReportColumnListRow& r = rows_[size_t(row)];
  if (r.Standard >= 0) return selections_.Columns[r.Standard] != 0;
  const TReportExpression* e = columns_.GetExpression(r.Column);
  return r.Cumulative ? e->CumulativeColumnIncluded != 0 : e->ValueColumnIncluded != 0;
}

void ReportColumnList::SetChecked(int row, bool checked) {
  const ReportColumnListRow& r = rows_[size_t(row)];
  if (r.Standard >= 0) {
    selections_.Columns[r.Standard] = checked ? 1 : 0;
    return;
  }
  TReportExpression* e = columns_.GetExpression(r.Column);
  (r.Cumulative ? e->CumulativeColumnIncluded : e->ValueColumnIncluded) = checked ? 1 : 0;
}

// With no row or a single row selected the change goes to the whole list, otherwise to the
// selected rows. A user row sets both flags of its expression, so ticking the value row also ticks
// the cumulative one, unlike SetChecked.
void ReportColumnList::CheckAll(const QList<int>& selected, bool checked) {
  auto touch = [&](int row) {
    const ReportColumnListRow& r = rows_[size_t(row)];
    if (r.Standard >= 0) {
      selections_.Columns[r.Standard] = checked ? 1 : 0;
      return;
    }
    TReportExpression* e = columns_.GetExpression(r.Column);
    e->ValueColumnIncluded = e->CumulativeColumnIncluded = checked ? 1 : 0;
  };
  if (selected.size() <= 1)
    for (int row = 0; row < Count(); ++row) touch(row);
  else
    for (int row : selected)
      if (row >= 0 && row < Count()) touch(row);
}

// Turns selected rows into expression indexes, ascending and without repeats. Standard rows and
// rows outside the list are dropped: two rows of column 3 and one of column 1 give 1 and 3.
QList<int> ReportColumnList::SelectedColumns(const QList<int>& selected) const {
  QList<int> columns;
  for (int row : selected)
    if (row >= 0 && row < Count() && rows_[size_t(row)].Standard < 0 && !columns.contains(rows_[size_t(row)].Column))
      columns << rows_[size_t(row)].Column;
  std::sort(columns.begin(), columns.end());
  return columns;
}

// Needs exactly one user column, and not the first. Selecting both its value and its cumulative
// row still counts as one; standard rows in the selection do not matter.
bool ReportColumnList::CanMoveUp(const QList<int>& selected) const {
  const QList<int> columns = SelectedColumns(selected);
  return columns.size() == 1 && columns[0] > 0;
}

bool ReportColumnList::CanMoveDown(const QList<int>& selected) const {
  const QList<int> columns = SelectedColumns(selected);
  return columns.size() == 1 && columns[0] + 1 < columns_.Count();
}

int ReportColumnList::FirstRowOf(int column) const {
  for (int row = 0; row < Count(); ++row)
    if (rows_[size_t(row)].Standard < 0 && rows_[size_t(row)].Column == column) return row;
  return -1;
}

QString ReportColumnList::DeleteQuestion(const QList<int>& selected) const {
  const QList<int> columns = SelectedColumns(selected);
  QString list;
  // These columns were taken from rows_, so FirstRowOf finds a row for each.
  for (int c : columns) list += QStringLiteral("\n\t") + rows_[size_t(FirstRowOf(c))].Caption.trimmed();
  const QString count = columns.size() == 1 ? QString() : QString::number(columns.size());
  return QStringLiteral("Delete the %1 selected user-defined report columns?%2").arg(count, list);
}

QList<int> ReportColumnList::DeleteSelected(const QList<int>& selected) {
  std::vector<const TReportExpression*> gone;
  // The expressions are collected before the first deletion, because a deletion shifts the indexes
  // behind it: once column 1 is gone, the old column 2 is column 1.
  for (int c : SelectedColumns(selected)) gone.push_back(columns_.GetExpression(c));
  for (const TReportExpression* e : gone) columns_.DeleteExpression(e);
  RebuildUserRows();
  return {};
}

// Returns the rows to select afterwards: the first row of the moved column, or the old selection
// if the move is not possible.
QList<int> ReportColumnList::MoveUp(const QList<int>& selected) {
  if (!CanMoveUp(selected)) return selected;
  const int column = SelectedColumns(selected)[0];
  columns_.MoveExpression(columns_.GetExpression(column), -1);
  // Until this runs, rows_ still describes the old order, and FirstRowOf would find the neighbour
  // that changed places with the column.
  RebuildUserRows();
  return {FirstRowOf(column - 1)};
}

QList<int> ReportColumnList::MoveDown(const QList<int>& selected) {
  if (!CanMoveDown(selected)) return selected;
  const int column = SelectedColumns(selected)[0];
  columns_.MoveExpression(columns_.GetExpression(column), 1);
  RebuildUserRows();
  return {FirstRowOf(column + 1)};
}

// Works on the rows as last rebuilt, so a change to the collection shows up here only after a
// rebuild. A negative editedColumn means that no expression is being edited and passes null.
QList<ReportColumnRow> ReportColumnList::EditorRows(int editedColumn) const {
  QList<ReportColumnRow> rows;
  for (const ReportColumnListRow& r : rows_) rows << r.Row;
  return UsableColumnRows(rows, editedColumn >= 0 ? columns_.GetExpression(editedColumn) : nullptr);
}

}  // namespace wl
