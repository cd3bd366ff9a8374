#pragma once
// The commands of the GPS View's trip list that need no widgets: which logs
// a command acts on, join, import and export of files, the type, period,
// cycle-start and visibility changes, renaming and the sort order of the
// list. Each change marks the document changed before the log tells its
// views; the undoable ones record their step first.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace wl {

class TTripLog;

// ---- Which logs a command acts on ------------------------------------------------------

// One row of the trip list, in list order.
struct TripListRowState {
  TTripLog* Log = nullptr;
  bool Selected = false;
};
// Empty when no row is selected and allWhenNoneSelected is false; every
// row's log when fewer rows are selected than the command needs (one when
// singleSuffices, else two); otherwise the selected rows' logs in list order.
std::vector<TTripLog*> CollectSelectedTripLogs(const std::vector<TripListRowState>& rows, bool allWhenNoneSelected,
                                               bool singleSuffices);

// ---- File names ---------------------------------------------------------------------------

// A file dialog as the trip-log commands ask for it; the program installs
// the main window's dialog. Without one every dialog counts as cancelled.
struct TripLogFileRequest {
  QString Title;
  QStringList Filters;  // "Tab Separated Variables (*.TSV)" ...
  QString DefaultExtension;
  QString InitialFolder;
  QString FileName;  // proposed
  bool Save = false;
  bool Multiple = false;
  int FilterIndex = 1;  // 1-based: the filter shown first
  // Out: the filter the user left chosen (1-based); 0 when the dialog does
  // not tell.
  mutable int ChosenFilter = 0;
};
// The chosen files; empty when cancelled.
using TripLogFileChooser = std::function<QStringList(const TripLogFileRequest& request)>;
void installTripLogFileChooser(TripLogFileChooser chooser);
QStringList ChooseTripLogFiles(const TripLogFileRequest& request);

// ---- Join ----------------------------------------------------------------------------------

constexpr int JoinTripLogsHelpContext = 227;
// Joins two logs when their gap in time allows it (the user may be asked):
// the later one's points go onto the earlier one, which stays in the list;
// the later one leaves it with the undo step. False when nothing changed.
bool JoinTripLogs(TTripLog* a, TTripLog* b);

// ---- Import and export ---------------------------------------------------------------------

// "Import Trip Log...": the dialog, then ImportTripLogFiles.
void ImportTripLogs();
// Each file with its own undo step, read by its kind. A column that cannot
// be read drops that file's log with a warning and the next file follows;
// any other error drops it and ends the import.
void ImportTripLogFiles(const QStringList& fileNames);
// "Export Trip Log...": one dialog per log of `logs`; a trip file takes
// every log of `tripFileLogs` at once and ends the export.
void ExportTripLogs(const std::vector<TTripLog*>& logs, const std::vector<TTripLog*>& tripFileLogs);
// "Save Trip Log": each log's diagnostic table beside the document; the
// first file that cannot be written is reported and ends the command.
bool SaveTripLogTables(const std::vector<TTripLog*>& logs);

// ---- Header changes --------------------------------------------------------------------------

// One undo step for all logs; each gets the value.
void SetTripLogsType(const std::vector<TTripLog*>& logs, int type);
void SetTripLogsPeriod(const std::vector<TTripLog*>& logs, int period);
// Tag 0: the cycle start as recorded; tag p + 1: timing plan p's.
void SetTripLogsCycleStart(const std::vector<TTripLog*>& logs, int tag);

// Visibility, without undo: applicability 0 (none) or 1 (all plans).
void SetTripLogsApplicability(const std::vector<TTripLog*>& logs, int applicability);
// Applicability 2, with the plan added to or taken from each log's set.
void SetTripLogsPlan(const std::vector<TTripLog*>& logs, int plan, bool applies);
// Check All / Uncheck All / Toggle All for the current plan: only the logs
// whose state changes tell their views.
void SetTripLogsApplyToCurrentPlan(const std::vector<TTripLog*>& logs, bool applies);
void ToggleTripLogsOfCurrentPlan(const std::vector<TTripLog*>& logs);

// The menu's check marks: the value all logs share, -1 when they differ or
// there are none.
int CommonTripLogType(const std::vector<TTripLog*>& logs);
int CommonTripLogPeriod(const std::vector<TTripLog*>& logs);
int CommonTripLogApplicability(const std::vector<TTripLog*>& logs);
// The "Signal Cycle Start Time" item to check: 0 when no log has its own
// cycle start, p + 1 when all have timing plan p's (the last such plan),
// -1 otherwise.
int CheckedCycleStartItem(const std::vector<TTripLog*>& logs);

// ---- Rename ----------------------------------------------------------------------------------

// An edited name: unchanged when it differs from the display name only in
// letter case; otherwise renamed (at most 63 characters) with an undo step.
bool RenameTripLog(TTripLog* log, const QString& text);

// ---- Delete all ------------------------------------------------------------------------------

// Every log leaves the list in one undo step that keeps them; points tables
// close, recording and playback stop.
void DeleteAllTripLogsCommand();

// ---- The list's sort order -------------------------------------------------------------------

enum TripListColumn { TLCName, TLCDate, TLCTime, TLCDay, TLCType, TLCPeriod, TLCDuration, TLCSize, TripListColumnCount };
// Negative, zero or positive as a sorts before, with or after b by the column.
int CompareTripLogsBy(int column, const TTripLog& a, const TTripLog& b);

}  // namespace wl
