#include "shell/notavailable.h"

#include "platform/installslots.h"

namespace wl {

NotAvailableServices& notAvailableServices() {
  static NotAvailableServices services;
  return services;
}

namespace {

// One install slot per routine: a routine is at its default while it is
// empty.
#define WL_SERVICE_SLOT(member)                                                                        \
  const InstallSlotRegistration member##Slot("NotAvailableServices::" #member,                          \
                                             [] { return !notAvailableServices().member; });
WL_SERVICE_SLOT(MergeLoadedTimingPlans)
WL_SERVICE_SLOT(CheckIntersectionCrossing)
WL_SERVICE_SLOT(UpdateGPSMarker)
WL_SERVICE_SLOT(ResetCrossingTracker)
WL_SERVICE_SLOT(ToggleCycleTimer)
WL_SERVICE_SLOT(ShowPreferences)
#undef WL_SERVICE_SLOT

}  // namespace

}  // namespace wl
