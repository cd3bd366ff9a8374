#pragma once
// What the Preferences dialog does apart from its widgets: the working copy
// its controls edit, the decision which diagram scales a change refits, the
// Apply that copies the working copy into the settings and brings the open
// diagrams up to date, and the small rules of its pages (saturation-flow
// colour schemes, the agency title's format buttons, the KML labels, the
// folder that the preferences can keep, the rows of the report columns).
#include "gps/reportexpressionedit.h"
#include "gps/ttanddsettings.h"
#include "model/preferences.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace wl {

class TReportExpression;
class TReportExpressionCollection;

constexpr int KMLEntriesEdited = 4;  // the first four speed classes

// The settings the dialog edits, as values.
struct PreferencesCopy {
  UnitsOfMeasureRecord Units;
  DefaultParmRecord Defaults;
  LayoutOptionsRecord Layout;
  DiagramColorArray Colors = DefaultDiagramColors();
  DesktopOptionsRecord Desktop;
  TTandDOptionsRecord TTandD;
  QString AgencyTitle;
  // The first min(4, count) KML speed classes; the rest are not edited.
  std::array<TKMLSpeedColor, KMLEntriesEdited> KML{};
  int KMLCount = 0;
  uint8_t KMLFlags = 0;
};

// The settings of the program now.
PreferencesCopy CurrentPreferences();

// Which diagram scales a change of preferences makes stale: the vertical
// one when the text lines below the diagrams may change, the horizontal one
// when the width of the side labels may change (or a standard scale was
// just turned on).
struct ScaleRefit {
  bool Vertical = false;
  bool Horizontal = false;
  bool operator==(const ScaleRefit&) const = default;
};
ScaleRefit DecideScaleRefit(const PreferencesCopy& before, const PreferencesCopy& after);

// What an Apply reaches beyond the settings and the diagrams.
struct PreferencesApplyHooks {
  // The drive rule changed (windows that keep adapted texts re-word them).
  std::function<void()> DrivingSideChanged;
  // The balloon pause in milliseconds, for the trip-log point timer.
  std::function<void(int milliseconds)> BalloonPauseChanged;
  // The main window's actions and desktop toggles follow the settings.
  std::function<void()> UpdateMainWindow;
};

// Copies the working copy into the settings and, when diagram windows
// exist, refits the automatic scales the change makes stale (a refit marks
// the document changed), equalises the scales and redraws every diagram.
// The decision it took.
ScaleRefit ApplyPreferences(const PreferencesCopy& copy, const PreferencesApplyHooks& hooks = {});

// Balloon pause: seconds as the field shows them, milliseconds as stored.
constexpr double MinBalloonPauseSeconds = 0.021;  // a stored 20 ms or less reads back as one second
constexpr double MaxBalloonPauseSeconds = 64.0;
uint16_t BalloonPauseMilliseconds(double seconds);

// The five saturation-flow colours (regions 14 to 18) of a scheme: 0
// Default, 1 Rainbow, 2 Grayscale.
enum SaturationFlowScheme { SFSDefault = 0, SFSRainbow = 1, SFSGrayscale = 2 };
std::array<uint32_t, 5> SaturationFlowColors(SaturationFlowScheme scheme);
void ApplySaturationFlowScheme(DiagramColorArray& colors, SaturationFlowScheme scheme);

// The agency title's fourteen format buttons: Bold, Italic, Underline,
// Strike-out, Left, Center, Right, Line break, Big, Small, Subscript,
// Superscript, Date, Time.
constexpr int AgencyTitleButtonCount = 14;
QString AgencyTitleButtonTag(int button);
QStringList AgencyTitleButtonCaptions();
struct AgencyTitleEdit {
  QString Text;
  int Caret = 0;
};
// The title after button `button` on the selection [start, start + length).
AgencyTitleEdit FormatAgencyTitle(const QString& text, int start, int length, int button);

// The KML page's labels: a band's lower bound shows the previous band's
// upper bound (the field's text, then the label from its "%" on); the stop
// colour's label shows the start speed of a "Stop" between its parentheses.
QString KMLLowerBoundLabel(const QString& upperSpeedText, const QString& label);
QString KMLStopLabel(const QString& label, const QString& startSpeedText, const QString& speedUnit);

// The folder field lands in the 255-byte Windows-1252 field of the defaults
// record: a folder is kept only when that field holds it exactly.
bool FolderFitsPreferences(const QString& folder);
QString FolderNotKeptMessage(const QString& folder);

// The units the Units page's two buttons choose (split and offset units
// stay).
void SelectEnglishUnits(UnitsOfMeasureRecord& units);
void SelectMetricUnits(UnitsOfMeasureRecord& units);

// The eight Summary items, in the list's order, as bits of the report
// settings record.
constexpr int SummaryItemCount = 8;
QStringList SummaryItemCaptions();
bool SummaryItem(const TTandDOptionsRecord& r, int item);
void SetSummaryItem(TTandDOptionsRecord& r, int item, bool on);

// The 13 warnings, bit 0 first.
constexpr int WarningCount = 13;
QStringList WarningCaptions();

// The 30 diagram regions of the Colors page.
QStringList DiagramRegionNames();

// The Report Columns page: the 51 standard columns, then the user columns,
// a separately accumulated one on two rows. Standard rows carry the
// working copy's selections (they become the settings at Apply); a user
// row's check is its column's flag, changed at once.
struct ReportColumnListRow {
  QString Caption;
  ReportColumnRow Row;  // as the column editor takes it
  int Standard = -1;   // 0..50, or -1 for a user column
  int Column = -1;     // the user column's index in the collection
  bool Cumulative = false;
};

class ReportColumnList {
public:
  ReportColumnList(TTandDOptionsRecord& selections, TReportExpressionCollection& columns);

  // The standard captions (plain legend) and the user rows again.
  void Rebuild();
  // The user rows only (after a command changed the collection); the
  // standard rows keep their captions and unapplied checks.
  void RebuildUserRows();

  int Count() const { return int(rows_.size()); }
  const ReportColumnListRow& Row(int row) const { return rows_[size_t(row)]; }
  bool Checked(int row) const;
  void SetChecked(int row, bool checked);
  // Check All / Clear All: every row when at most one is selected, else the
  // selected ones; a user column touched gets both flags.
  void CheckAll(const QList<int>& selected, bool checked);

  // The user columns of the selected rows (a pair counts once), in order.
  QList<int> SelectedColumns(const QList<int>& selected) const;
  bool CanEdit(const QList<int>& selected) const { return SelectedColumns(selected).size() == 1; }
  bool CanDelete(const QList<int>& selected) const { return !SelectedColumns(selected).isEmpty(); }
  bool CanMoveUp(const QList<int>& selected) const;
  bool CanMoveDown(const QList<int>& selected) const;
  bool CanSaveColumns() const { return !rows_.empty() && rows_.back().Standard < 0; }
  // The question Delete asks.
  QString DeleteQuestion(const QList<int>& selected) const;
  // Frees the selected user columns; Move swaps the one selected column with
  // its neighbour. Each returns the rows to select afterwards.
  QList<int> DeleteSelected(const QList<int>& selected);
  QList<int> MoveUp(const QList<int>& selected);
  QList<int> MoveDown(const QList<int>& selected);
  // The first row of a user column.
  int FirstRowOf(int column) const;
  // The rows the column editor offers a formula: all but the first three,
  // up to (not including) the edited column; -1 for a new column.
  QList<ReportColumnRow> EditorRows(int editedColumn) const;

private:
  TTandDOptionsRecord& selections_;
  TReportExpressionCollection& columns_;
  QStringList standard_;
  std::vector<ReportColumnListRow> rows_;
};

// The standard rows' captions: the plain legend's first 51 lines.
QStringList StandardColumnCaptions();

}  // namespace wl
