/*
 * Carries out the trip-log commands: picking the logs to act on, joining two, importing and
 * exporting files, changing headers, renaming, deleting and sorting. Point times are days counted
 * from the start of their log, and a disabled point keeps its time in a toggled form, so time
 * arithmetic goes through pointTime. Changes are reported to the document first and to the log's
 * views second. Where an undo step is recorded its position matters: edits and imports record it
 * before the logs change, while joining and deleting all hand it logs already taken out of the
 * list.
 */
#include "gps/triplogcommands.h"

#include "gps/trackimport.h"

#include "files/columntext.h"
#include "files/filekinds.h"
#include "gps/gpstime.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "gps/triplogexchange.h"
#include "gps/triplogreport.h"
#include "model/document.h"
#include "model/network.h"
#include "model/undohooks.h"
#include "platform/installslots.h"
#include "platform/prompt.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace wl {

namespace {

// The function-local static is built on first use, so the slot registration below can refer to it
// whatever the order of static initialisation.
TripLogFileChooser& fileChooser() {
  static TripLogFileChooser chooser;
  return chooser;
}
const InstallSlotRegistration fileChooserSlot("installTripLogFileChooser", [] { return !fileChooser(); });

// A log's change reaches the document first, then the log's own views.
void logChanged(TTripLog* log) {
  MarkDocumentChanged(DCTripLogs);
  log->NotifyChanged();
}

// Unlike logChanged, this also refreshes the log's row in the list, which shows header values.
void headerChanged(TTripLog* log) {
  MarkDocumentChanged(DCTripLogs);
  log->RefreshListRow();
  log->NotifyChanged();
}

// The real time of a point (days), enabled or not.
double pointTime(const TTripLogPoint& p) { return IsTripTimeEnabled(p.Time) ? p.Time : ToggledTripTime(p.Time); }

// Uses the last point even when it is disabled, so switching off the final reading does not
// shorten the log. A log without points ends at its start time.
double endTime(const TTripLog& log) {
  return log.Header.StartTime + (log.Points.empty() ? 0.0 : pointTime(log.Points.back()));
}

QString diagramFolder() {
  const QString& file = DiagramFileName();
  return file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
}

void showBusy(bool busy) {
  if (auto& hook = TripLogViewHooks().ShowBusy) hook(busy);
}

// Seconds of a gap whose ends are single-precision times: a thousandth of a
// second below their resolution at a day's length.
constexpr double GapTolerance = 1e-3;

}  // namespace

// Decides between the selected logs and all of them. When a single row does not suffice, selecting
// one counts like selecting none: with 5 rows and 1 selected, 1 < 2 yields all 5 logs, whereas
// with singleSuffices 1 < 1 is false and just that log is returned. Rows without a log are left
// out but still count as selected.
std::vector<TTripLog*> CollectSelectedTripLogs(const std::vector<TripListRowState>& rows, bool allWhenNoneSelected,
                                               bool singleSuffices) {
  std::vector<TTripLog*> logs;
  int selected = 0;
  for (const TripListRowState& row : rows) selected += row.Selected ? 1 : 0;
  if (selected == 0 && !allWhenNoneSelected) return logs;
  const bool all = selected < (singleSuffices ? 1 : 2);
  for (const TripListRowState& row : rows)
    if (row.Log && (all || row.Selected)) logs.push_back(row.Log);
  return logs;
}

void installTripLogFileChooser(TripLogFileChooser chooser) { fileChooser() = std::move(chooser); }

// Without an installed chooser the result is empty, which callers treat like a cancelled dialog.
QStringList ChooseTripLogFiles(const TripLogFileRequest& request) {
  return fileChooser() ? fileChooser()(request) : QStringList();
}

// ---- Join ------------------------------------------------------------------------------------

bool JoinTripLogs(TTripLog* a, TTripLog* b) {
  TTripLogCollection& logs = TripLogs();
  if (!a || !b || a == b || logs.IndexOfTripLog(a) < 0 || logs.IndexOfTripLog(b) < 0) return false;
  // The earlier log is the one after whose end the other starts later.
  const double afterA = b->Header.StartTime - endTime(*a), afterB = a->Header.StartTime - endTime(*b);
  // For a log from 8:00 to 8:10 and another from 8:12 to 8:20, the differences are +2 and -20
  // minutes, so the 8:00 log comes first and the gap is 120 seconds. Overlapping logs make both
  // differences negative, and the larger one is the smallest overlap.
  TTripLog* first = afterA >= afterB ? a : b;
  TTripLog* second = first == a ? b : a;
  const double gap = std::max(afterA, afterB) * SecondsPerDay;
  // A gap under half a second is refused as well, which keeps the joined times increasing; the
  // message then reports 0 seconds.
  if (gap < 0.5) {
    messageDlg(QString::asprintf("These trip logs cannot be joined as they overlap in time (by %.0f seconds).",
                                 std::max(0.0, -gap)),
               PromptKind::Error, PbOk | PbHelp, JoinTripLogsHelpContext);
    return false;
  }
  const QString gapText = QString::asprintf(
      "The gap in time from the end of the previous trip log to the start of the next is %.0f seconds.\r\n", gap);
  // Up to 15 seconds the logs are joined without a question, above that the user must agree, and
  // above 360 seconds joining is refused. The tolerance keeps a gap of exactly 15 or 360 seconds
  // on the permissive side despite rounding.
  if (gap > 360.0 + GapTolerance) {
    messageDlg(QStringLiteral("Joining these trip logs would likely be misleading.\r\n") + gapText +
                   QStringLiteral("Meridane QLAR assumes a constant speed during the time gap, and that would likely "
                                  "give large errors in determining the node crossing times."),
               PromptKind::Error, PbOk | PbHelp, JoinTripLogsHelpContext);
    return false;
  }
  if (gap > 15.0 + GapTolerance &&
      messageDlg(QStringLiteral("Joining these trip logs may be misleading.\r\n") + gapText +
                     QStringLiteral("Any useful travel information in that time gap, such as stopping, braking, or "
                                    "accelerating, is essentially lost as the joined trip log will show uniform speed "
                                    "during the gap.\r\n\r\nJoin the trip logs anyway?"),
                 PromptKind::Confirmation, PbYes | PbNo | PbHelp, JoinTripLogsHelpContext) != PbYes)
    return false;

  // Both positions are taken before the removal, which would shift the index of a log further down
  // the list.
  const int firstIndex = logs.IndexOfTripLog(first), secondIndex = logs.IndexOfTripLog(second);
  // Out of the list first; the undo step takes it over (without a recorder
  // it is freed when this ends).
  std::unique_ptr<TTripLog> taken = logs.RemoveTripLog(second, false, false);
  // This has to precede the changes to the first log below. The pointer `second` stays usable
  // afterwards, since its log is owned either by the step or by `taken` until the function
  // returns.
  undoRecorder().JoinTripLog(firstIndex, secondIndex, taken);
  // The joined log gets the weaker signature state of the two: invalid outranks unsigned, and
  // unsigned outranks the remaining states.
  if (first->SignatureState == DSInvalid || second->SignatureState == DSInvalid)
    first->SignatureState = DSInvalid;
  else if (first->SignatureState == DSUnsigned || second->SignatureState == DSUnsigned)
    first->SignatureState = DSUnsigned;
  // Points are stored relative to their own log's start and reference position, so they need the
  // difference between the two headers. With starts at 8:00 and 8:12 the shift is 12 minutes, and
  // a point 1 minute into the second log lands at 13 minutes in the first.
  const double shift = second->Header.StartTime - first->Header.StartTime;
  // With references of -80.10 (second) and -80.00 (first) the difference is -0.10. A point stored
  // as +0.02 becomes -0.08, which still means -80.08.
  const double dLongitude = second->Header.RefLongitude - first->Header.RefLongitude;
  const double dLatitude = second->Header.RefLatitude - first->Header.RefLatitude;
  const double dAltitude = second->Header.RefAltitude - first->Header.RefAltitude;
  first->Points.reserve(first->Points.size() + second->Points.size());
  // Each point is copied, so the second log keeps its own values for an undo.
  for (TTripLogPoint p : second->Points) {
    // The shift must be added to the real time, not to the toggled form of a disabled point; the
    // point is toggled back afterwards so that it stays disabled.
    const bool enabled = IsTripTimeEnabled(p.Time);
    p.Time = float(pointTime(p) + shift);
    if (!enabled) p.Time = ToggledTripTime(p.Time);
    p.Longitude = float(p.Longitude + dLongitude);
    p.Latitude = float(p.Latitude + dLatitude);
    p.Altitude = float(p.Altitude + dAltitude);
    first->Points.push_back(p);
  }
  // Called after the last point is in and before the views are told, so that they do not work from
  // results of the shorter log.
  first->MarkPointsChanged();
  logChanged(first);
  first->RefreshListRow();
  return true;
}

// ---- Import and export ----------------------------------------------------------------------

namespace {

// A file dialog of the trip-log commands, with one filter per kind of file
// between `first` and `last`.
TripLogFileRequest tripLogFileRequest(const QString& title, const QStringList& first, const QStringList& last) {
  // The caller's leading filters come first and "All Files" stays last, with the caller's extra
  // kinds in between.
  TripLogFileRequest request;
  request.Title = title;
  request.Filters = first;
  request.Filters << QStringLiteral("Qlard Trip Log (*.QlardTrip)") << QStringLiteral("Tab Separated Variables (*.TSV)")
                  << QStringLiteral("Comma Separated Variables (*.CSV)") << QStringLiteral("GPS Exchange Format (*.gpx)")
                  << QStringLiteral("Google KML Files (*.kml)") << QStringLiteral("Shape Files (*.shp *.shx)") << last
                  << QStringLiteral("All Files (*)");
  request.DefaultExtension = QStringLiteral("TSV");
  request.InitialFolder = diagramFolder();
  return request;
}

}  // namespace

void ImportTripLogs() {
  TripLogFileRequest request = tripLogFileRequest(
      QStringLiteral("Import Trip Log"), {QStringLiteral("Typical Files (*.QlardTrip *.TSV *.CSV *.gpx *.kml *.shp *.shx)")},
      {});
  request.Multiple = true;
  const QStringList files = ChooseTripLogFiles(request);
  if (!files.isEmpty()) ImportTripLogFiles(files);
}

void ImportTripLogFiles(const QStringList& fileNames) {
  TTripLogCollection& logs = TripLogs();
  showBusy(true);
  // The destructor ends the busy display on every way out, including an exception from a track
  // import or a trip file, which are outside the try block.
  struct BusyEnd {
    ~BusyEnd() { showBusy(false); }
  } busyEnd;
  for (const QString& fileName : fileNames) {
    const uint8_t kind = FileKindFromExtension(fileName);
    // A track import records its own step, and only when it keeps a log.
    if (kind == FKKml || kind == FKGpx) {
      ImportTrackFile(fileName);
      continue;
    }
    // One step per file, recorded before anything is added, so files imported together can be
    // undone one at a time.
    undoRecorder().ImportTripLog();
    if (kind == FKTripLog) {
      // The result is not needed here: LoadTripFile reports problems itself and adds no empty log
      // that would have to be removed.
      logs.LoadTripFile(fileName);
      continue;
    }
    // The importers fill a log that is already in the list, so each failure path below has to take
    // it out again.
    TTripLog* log = logs.AddNewTripLog();
    try {
      const bool read = kind == FKShape ? ImportShapefile(*log, fileName) : ImportTextFile(*log, fileName);
      // A file that could not be read (already reported) leaves no empty log.
      if (!read) logs.RemoveTripLog(log, true, false);
    } catch (const EColumnInvalid& e) {
      // A column error concerns this file alone, so the loop goes on with the next one; the
      // handler for other exceptions ends the import.
      logs.RemoveTripLog(log, true, false);
      messageDlg(e.message(), PromptKind::Warning, PbOk, e.helpContext());
    } catch (const std::exception& e) {
      // The files before this one stay imported, each with its undo step.
      logs.RemoveTripLog(log, true, false);
      showError(QString::fromUtf8(e.what()));
      break;
    }
  }
  // Also runs after the break above, so the files imported before the failure appear in the list.
  logs.FillTripListView();
  MarkDocumentChanged(DCTripLogs);
}

void ExportTripLogs(const std::vector<TTripLog*>& logs, const std::vector<TTripLog*>& tripFileLogs) {
  TripLogFileRequest request =
      tripLogFileRequest(QStringLiteral("Export Trip Log"), {}, {QStringLiteral("AVI Movie (*.AVI)")});
  request.Save = true;
  // The dialog is shown once per log, and cancelling it skips that log without ending the export.
  for (TTripLog* log : logs) {
    request.FileName = QStringLiteral("Trip Log ") + MakeFileNameSafe(log->Header.Name.toQString());
    const QStringList chosen = ChooseTripLogFiles(request);
    if (chosen.isEmpty()) continue;
    const QString& fileName = chosen.front();
    switch (FileKindFromExtension(fileName)) {
      case FKShape:
        ExportShapefile(*log, fileName);
        break;
      case FKMovie:
        log->RecordPlaybackMovie(fileName);
        // The recording lets the user close the document: its logs are
        // gone then, and so is the rest of the export.
        if (TripLogs().IndexOfTripLog(log) < 0) return;
        break;
      case FKTripLog: {
        QString error;
        // A trip file holds many logs, so this writes the whole of tripFileLogs rather than the
        // current log, and the return spares the user further dialogs for the rest.
        if (!TTripLogCollection::SaveTripFile(fileName, tripFileLogs, &error)) showError(error);
        return;
      }
      default:
        ExportToFile(*log, fileName);
        break;
    }
  }
}

// Stops at the first log whose table is not written; the logs after it are not tried.
bool SaveTripLogTables(const std::vector<TTripLog*>& logs) {
  for (TTripLog* log : logs)
    if (!WriteDiagnosticTable(*log)) return false;
  return true;
}

// ---- Header changes -------------------------------------------------------------------------

namespace {

// Records one step for the whole selection, before the first header changes, so a single undo
// restores them all. An empty selection records nothing.
void changeHeaders(const std::vector<TTripLog*>& logs, const std::function<void(TTripLogHeader&)>& change) {
  if (logs.empty()) return;
  undoRecorder().ChangeMultiTripLogs();
  for (TTripLog* log : logs) {
    change(log->Header);
    headerChanged(log);
  }
}

// Returns -1 for an empty list or differing values, which menus can use to check no item.
template <typename Value>
int commonValue(const std::vector<TTripLog*>& logs, Value value) {
  if (logs.empty()) return -1;
  const int first = value(*logs.front());
  for (const TTripLog* log : logs)
    if (value(*log) != first) return -1;
  return first;
}

}  // namespace

void SetTripLogsType(const std::vector<TTripLog*>& logs, int type) {
  // Clamping comes before the narrowing cast; otherwise 300 would wrap to 44 instead of stopping
  // at the highest type.
  changeHeaders(logs, [type](TTripLogHeader& h) { h.TripType = uint8_t(std::clamp(type, 0, int(TTAtypical))); });
}

void SetTripLogsPeriod(const std::vector<TTripLog*>& logs, int period) {
  // Values outside 0 to 20 move to the nearer end, so -1 becomes 0 instead of wrapping to 255.
  changeHeaders(logs, [period](TTripLogHeader& h) { h.Period = uint8_t(std::clamp(period, 0, 20)); });
}

void SetTripLogsCycleStart(const std::vector<TTripLog*>& logs, int tag) {
  const TNetworkTimingPlanRecordArray& plans = NetworkTimingPlans();
  // Tag 0 means no cycle start of their own, and tag n stands for the plan at index n - 1. With 3
  // plans, tags 0 to 3 are accepted and others change nothing.
  if (tag < 0 || tag > int(plans.size())) return;
  const double start = tag > 0 ? plans[size_t(tag - 1)].SignalCycleStartTime : 0.0;
  changeHeaders(logs, [tag, start](TTripLogHeader& h) {
    // Tag 0 clears just the flag and leaves the stored time as it was, so readers must test the
    // flag before using the time.
    h.OwnCycleStart = tag > 0;
    if (tag > 0) h.OwnCycleStartTime = start;
  });
}

void SetTripLogsApplicability(const std::vector<TTripLog*>& logs, int applicability) {
  for (TTripLog* log : logs) {
    log->Header.Applicability = uint8_t(applicability);
    headerChanged(log);
  }
}

void SetTripLogsPlan(const std::vector<TTripLog*>& logs, int plan, bool applies) {
  for (TTripLog* log : logs) {
    // Set for exclusion as well as inclusion, so either call moves the log to applicability 2,
    // whatever it was before.
    log->Header.Applicability = 2;
    if (applies)
      log->Plans.Include(plan);
    else
      log->Plans.Exclude(plan);
    headerChanged(log);
  }
}

void SetTripLogsApplyToCurrentPlan(const std::vector<TTripLog*>& logs, bool applies) {
  const int plan = CurrentPlanIndex();
  for (TTripLog* log : logs) {
    // Logs already in the wanted state are skipped, so they neither mark the document as changed
    // nor redraw.
    if (log->AppliesToTimingPlan(plan) == applies) continue;
    log->SetAppliesToTimingPlan(plan, applies);
    headerChanged(log);
  }
}

void ToggleTripLogsOfCurrentPlan(const std::vector<TTripLog*>& logs) {
  const int plan = CurrentPlanIndex();
  for (TTripLog* log : logs) {
    // Each log flips its own state, so a mixed selection stays mixed with the roles swapped.
    log->SetAppliesToTimingPlan(plan, !log->AppliesToTimingPlan(plan));
    headerChanged(log);
  }
}

int CommonTripLogType(const std::vector<TTripLog*>& logs) {
  return commonValue(logs, [](const TTripLog& l) { return int(l.Header.TripType); });
}
int CommonTripLogPeriod(const std::vector<TTripLog*>& logs) {
  return commonValue(logs, [](const TTripLog& l) { return int(l.Header.Period); });
}
int CommonTripLogApplicability(const std::vector<TTripLog*>& logs) {
  return commonValue(logs, [](const TTripLog& l) { return int(l.Header.Applicability); });
}

// The inverse of SetTripLogsCycleStart: 0 when no log has its own start, n when all share the
// start of the plan at index n - 1, and -1 for an empty list, a mixture or a time that matches no
// plan.
int CheckedCycleStartItem(const std::vector<TTripLog*>& logs) {
  if (logs.empty()) return -1;
  if (std::none_of(logs.begin(), logs.end(), [](const TTripLog* l) { return l->Header.OwnCycleStart != 0; }))
    return 0;
  const TNetworkTimingPlanRecordArray& plans = NetworkTimingPlans();
  // Runs from the last plan down, so when plans 1 and 3 have the same start time the result is 3.
  for (int p = int(plans.size()) - 1; p >= 0; --p) {
    const double start = plans[size_t(p)].SignalCycleStartTime;
    if (std::all_of(logs.begin(), logs.end(), [start](const TTripLog* l) {
          return l->Header.OwnCycleStart && l->Header.OwnCycleStartTime == start;
        }))
      return p + 1;
  }
  return -1;
}

// ---- Rename -----------------------------------------------------------------------------------

bool RenameTripLog(TTripLog* log, const QString& text) {
  TTripLogCollection& logs = TripLogs();
  const int index = logs.IndexOfTripLog(log);
  // The edit starts from the bare name, the row shows the display name:
  // neither counts as a change when only letter case differs.
  const auto sameName = [&text](const QString& name) {
    return QString::localeAwareCompare(text.toLower(), name.toLower()) == 0;
  };
  // The index test comes first, so a log that is not in the list is never dereferenced. Because
  // case is ignored, changing "main" to "Main" is not a rename and records no step.
  if (index < 0 || sameName(log->DisplayName()) || sameName(log->Header.Name.toQString())) return false;
  undoRecorder().RenameTripLog(index);
  // Text beyond 63 characters is cut off without a message.
  log->Header.Name.assign(text.left(63));
  headerChanged(log);
  return true;
}

void DeleteAllTripLogsCommand() {
  TTripLogCollection& collection = TripLogs();
  if (collection.Count() == 0) return;
  // Taking the logs closes their points tables and stops recording and playback before they change
  // owner.
  std::vector<std::unique_ptr<TTripLog>> taken = collection.TakeAllTripLogs();
  // Off the diagrams before the step takes them over.
  for (auto& log : taken) log->NotifyChanged(nullptr, true);
  undoRecorder().DeleteAllTripLogs(taken);
  MarkDocumentChanged(DCTripLogs);
  // Without an undo list nothing took them: they go here.
  while (!taken.empty()) taken.pop_back();
}

// ---- Sorting ----------------------------------------------------------------------------------

namespace {

// Comparing instead of subtracting keeps the sign right for unsigned point counts, where 2 - 5
// would wrap to a huge value, and for times that differ by a fraction of a day.
template <typename T>
int threeWay(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

double timeOfDay(double utc) {
  TDateTime local = 0;
  const double t = UTCToLocalTime(utc, local) ? local : utc;
  return t - std::floor(t);
}

}  // namespace

// Compares in ascending order: negative when `a` comes first, 0 when equal. An unknown column
// makes all logs equal, so a stable sort keeps their order.
int CompareTripLogsBy(int column, const TTripLog& a, const TTripLog& b) {
  switch (column) {
    case TLCName:
      return QString::localeAwareCompare(a.Header.Name.toQString().toLower(), b.Header.Name.toQString().toLower());
    case TLCDate:
      // Compares the full start time, so logs of the same day fall in order of their hours; the
      // time column ignores the date instead.
      return threeWay(a.Header.StartTime, b.Header.StartTime);
    case TLCTime:
      return threeWay(timeOfDay(a.Header.StartTime), timeOfDay(b.Header.StartTime));
    case TLCDay:
      // The casts are there because TripListRowOf takes a non-const pointer.
      return threeWay(TripListRowOf(const_cast<TTripLog*>(&a)).DayNumber,
                      TripListRowOf(const_cast<TTripLog*>(&b)).DayNumber);
    case TLCType:
      return QString::localeAwareCompare(TripLogTypeText(a.Header.TripType), TripLogTypeText(b.Header.TripType));
    case TLCPeriod:
      return threeWay(int(a.Header.Period), int(b.Header.Period));
    case TLCDuration:
      // The last point's time is already the offset from the start, so it serves as the duration;
      // a log without points counts as 0.
      return threeWay(a.Points.empty() ? 0.0 : pointTime(a.Points.back()),
                      b.Points.empty() ? 0.0 : pointTime(b.Points.back()));
    case TLCSize:
      return threeWay(a.Points.size(), b.Points.size());
    default:
      return 0;
  }
}

}  // namespace wl
