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

}  // namespace wl
