#include "gps/triplogsections.h"

#include "model/document.h"

namespace wl {

void TTripLogCollectionSections::CommitRead(bool replace) {
  if (replace) logs_.DeleteAllTripLogs();
  logs_.TakeAll(pending_);
}

namespace {
// The trip logs of one document and the sections through which its streams
// read and write them.
struct TripLogDocumentPart : DocumentPart {
  TTripLogCollection Logs;
  TTripLogCollectionSections Sections{Logs};
};
TTripLogSections& tripLogSections(Document& document) { return document.Part<TripLogDocumentPart>().Sections; }
}  // namespace

TTripLogCollection& TripLogs(Document& document) { return document.Part<TripLogDocumentPart>().Logs; }
TTripLogCollection& TripLogs() { return TripLogs(CurrentDocument()); }

void InstallTripLogCollectionSections() { InstallDocumentTripLogs(&tripLogSections); }

std::vector<TApplicableTimingPlans*> TTripLogPlanSetOwners::tripLogPlanSets() {
  std::vector<TApplicableTimingPlans*> sets;
  // The current document's, looked up each time: documents are swapped.
  TTripLogCollection& logs = logs_ ? *logs_ : TripLogs();
  for (int i = 0; i < logs.Count(); ++i) sets.push_back(&logs.TripLogAt(i)->Plans);
  return sets;
}

void InstallTripLogPlanSetOwners() {
  static TTripLogPlanSetOwners owners;
  installPlanSetOwners(&owners);
}

}  // namespace wl
