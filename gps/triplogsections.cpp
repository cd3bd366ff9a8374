#include "gps/triplogsections.h"

namespace wl {

void TTripLogCollectionSections::CommitRead(bool replace) {
  if (replace) logs_.DeleteAllTripLogs();
  logs_.TakeAll(pending_);
}

void InstallTripLogCollectionSections() {
  static TTripLogCollectionSections sections(TripLogs);
  InstallDocumentTripLogs(&sections);
}

std::vector<TApplicableTimingPlans*> TTripLogPlanSetOwners::tripLogPlanSets() {
  std::vector<TApplicableTimingPlans*> sets;
  for (int i = 0; i < logs_.Count(); ++i) sets.push_back(&logs_.TripLogAt(i)->Plans);
  return sets;
}

void InstallTripLogPlanSetOwners() {
  static TTripLogPlanSetOwners owners(TripLogs);
  installPlanSetOwners(&owners);
}

}  // namespace wl
