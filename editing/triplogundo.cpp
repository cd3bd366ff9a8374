/*
 * Implements the undo steps for changes to the trip log list. A step stores what it needs when it
 * is made, be it a log, its points, its header or a count, and writes that back in Undo. Logs are
 * looked up by index, so steps have to be undone in reverse order for the indexes to fit. After
 * restoring, a step notifies the log, its list row or the document so that open views follow.
 */
#include "editing/triplogundo.h"

#include "gps/triplogcollection.h"
#include "model/document.h"

#include <cmath>

namespace wl {

namespace {
TTripLog* logAt(int index) { return TripLogs().TripLogAt(index); }
}  // namespace

TUndoDeleteTripLog::TUndoDeleteTripLog(int index, std::unique_ptr<TTripLog> log)
    : index_(index), log_(std::move(log)) {}

bool TUndoDeleteTripLog::Undo() {
  if (!log_) return false;
  TTripLogCollection& logs = TripLogs();
  // The log moves back into the collection, which leaves log_ empty, so a second Undo returns
  // false.
  TTripLog* log = logs.InsertTripLog(index_, std::move(log_));
  log->NotifyChanged();
  logs.FillTripListView();
  NotifyDocumentChange(DCTripLogs);
  return true;
}

TUndoDeleteAllTripLogs::TUndoDeleteAllTripLogs(std::vector<std::unique_ptr<TTripLog>> logs)
    : logs_(std::move(logs)) {}

bool TUndoDeleteAllTripLogs::Undo() {
  if (logs_.empty()) return false;
  TTripLogCollection& logs = TripLogs();
  std::vector<TTripLog*> back;
  // Inserting in ascending order makes each index valid: when log 2 goes in, logs 0 and 1 are
  // already there. Notifications wait until the whole list is back.
  for (size_t i = 0; i < logs_.size(); ++i) back.push_back(logs.InsertTripLog(int(i), std::move(logs_[i])));
  logs_.clear();
  for (TTripLog* log : back) log->NotifyChanged();
  logs.FillTripListView();
  NotifyDocumentChange(DCTripLogs);
  return true;
}

// Has to be made before the logs are added, because the count at this moment is what Undo returns
// to.
TUndoImportTripLog::TUndoImportTripLog() : count_(TripLogs().Count()) {}

bool TUndoImportTripLog::Undo() {
  TTripLogCollection& logs = TripLogs();
  while (logs.Count() > count_) logs.RemoveTripLog(logs.TripLogAt(logs.Count() - 1), true, false);
  return true;
}

// A missing log leaves points_ empty, and Undo then rebuilds the points from the second log.
TUndoSplitTripLog::TUndoSplitTripLog(int index) : index_(index) {
  if (const TTripLog* log = logAt(index)) points_ = log->Points;
}

bool TUndoSplitTripLog::Undo() {
  TTripLog* first = logAt(index_);
  TTripLog* second = logAt(index_ + 1);
  if (!first || !second) return false;
  if (!points_.empty()) {
    first->Points = points_;
  } else {
    // The second part's times back on the first's start; disabled points
    // stay disabled.
    const double shift = second->Header.StartTime - first->Header.StartTime;
    // Point 0 of the second log is not copied back. With starts 120 apart, a time of magnitude 5
    // becomes 125, and the disabled mark is put back afterwards.
    for (size_t k = 1; k < second->Points.size(); ++k) {
      TTripLogPoint p = second->Points[k];
      const bool enabled = IsTripTimeEnabled(p.Time);
      p.Time = float(std::fabs(double(p.Time)) + shift);
      if (!enabled) p.Time = ToggledTripTime(p.Time);
      first->Points.push_back(p);
    }
  }
  // The recording has to change hands while the second log still exists, so this precedes its
  // removal.
  TripLogs().HandOverRecording(second, first);
  TripLogs().RemoveTripLog(second, true, false);
  first->MarkPointsChanged();
  first->NotifyChanged(nullptr, true);
  first->RefreshListRow();
  return true;
}

TUndoJoinTripLog::TUndoJoinTripLog(int firstIndex, int appendedIndex, std::unique_ptr<TTripLog> appended)
    : deleted_(appendedIndex, std::move(appended)), firstIndex_(firstIndex) {
  // The appended log is out of the list already: the first one may have
  // moved up by one.
  const TTripLog* first = logAt(appendedIndex < firstIndex ? firstIndex - 1 : firstIndex);
  if (first) {
    // Only the number of points is kept: joining appends, so cutting back to this length is
    // enough.
    pointCount_ = first->Points.size();
    signatureState_ = first->SignatureState;
  }
}

bool TUndoJoinTripLog::Undo() {
  // Reinserting the appended log comes first, because firstIndex_ counts with it in the list. With
  // first at 3 and appended at 1, the first log sits at 2 until then.
  const bool appendedBack = deleted_.Undo();
  TTripLog* first = logAt(firstIndex_);
  if (!first) return false;
  first->SignatureState = signatureState_;
  if (first->Points.size() > pointCount_) first->Points.resize(pointCount_);
  first->MarkPointsChanged();
  first->NotifyChanged();
  first->RefreshPlotWindows();
  first->RefreshListRow();
  return appendedBack;
}

TUndoDisableTripLogPoints::TUndoDisableTripLogPoints(int index) : index_(index) {
  TTripLog* log = logAt(index);
  if (!log) return;
  // One slot for each disabled point: 10 points with 8 enabled give two slots. A slot left at -1
  // is skipped by Undo.
  disabled_.assign(log->Points.size() - size_t(log->EnabledPointCount()), -1);
  size_t k = 0;
  for (int i = 0; i < int(log->Points.size()) && k < disabled_.size(); ++i)
    if (!IsTripPointEnabled(*log, i)) disabled_[k++] = i;
}

bool TUndoDisableTripLogPoints::Undo() {
  TTripLog* log = logAt(index_);
  if (!log) return false;
  // Enabling each point first and then disabling the recorded ones restores the marks whatever was
  // toggled in between.
  for (int i = 0; i < int(log->Points.size()); ++i) SetTripPointEnabled(*log, i, true);
  for (int i : disabled_)
    if (i >= 0) SetTripPointEnabled(*log, i, false);
  log->NotifyChanged(nullptr, true);
  log->RefreshPlotWindows();
  NotifyDocumentChange(DCTripLogs);
  return true;
}

TUndoFilterTripLog::TUndoFilterTripLog(int index) : index_(index) {
  if (const TTripLog* log = logAt(index)) points_ = log->Points;
}

bool TUndoFilterTripLog::Undo() {
  TTripLog* log = logAt(index_);
  if (!log) return false;
  // With no saved points the log keeps the ones it has.
  if (!points_.empty()) log->Points = points_;
  log->RefreshListRow();
  log->NotifyChanged(nullptr, true);
  log->RefreshPlotWindows();
  return true;
}

TUndoRenameTripLog::TUndoRenameTripLog(int index) : index_(index) {
  if (const TTripLog* log = logAt(index)) name_ = log->Header.Name.toQString();
}

bool TUndoRenameTripLog::Undo() {
  TTripLog* log = logAt(index_);
  if (!log) return false;
  log->Header.Name.assign(name_);
  if (auto& hook = TripLogViewHooks().RefreshListRow) hook(log);
  NotifyDocumentChange(DCTripLogs);
  return true;
}

TUndoChangeTripLog::TUndoChangeTripLog(int index) : index_(index) {
  if (const TTripLog* log = logAt(index)) {
    header_ = log->Header;
    note_ = log->Note;
  }
}

bool TUndoChangeTripLog::Undo() {
  TTripLog* log = logAt(index_);
  if (!log) return false;
  log->Header = header_;
  log->Note = note_;
  if (auto& hook = TripLogViewHooks().RefreshListRow) hook(log);
  log->NotifyChanged(nullptr, true);
  NotifyDocumentChange(DCTripLogs);
  return true;
}

TUndoChangeMultiTripLogs::TUndoChangeMultiTripLogs() {
  const TTripLogCollection& logs = TripLogs();
  for (int i = 0; i < logs.Count(); ++i) headers_.push_back(logs.TripLogAt(i)->Header);
}

bool TUndoChangeMultiTripLogs::Undo() {
  const TTripLogCollection& logs = TripLogs();
  // If 5 headers were saved and 4 logs remain, those 4 are restored and the result is false.
  const size_t common = std::min(headers_.size(), size_t(logs.Count()));
  for (size_t i = 0; i < common; ++i) {
    TTripLog* log = logs.TripLogAt(int(i));
    log->Header = headers_[i];
    if (auto& hook = TripLogViewHooks().RefreshListRow) hook(log);
    log->NotifyChanged(nullptr, true);
  }
  NotifyDocumentChange(DCTripLogs);
  return headers_.size() == size_t(logs.Count());
}

}  // namespace wl
