/*
 * Sets the defaults of the network records and gives guarded access to the current plan and its
 * cycle length.
 */
#include "model/network.h"

#include "model/tables.h"

#include <cstring>

namespace wl {

void ResetNetworkParameters(NetworkParmRecord& record) {
  record = {};
  record.HideBackgroundMap = 1;
  record.NetworkViewBackgroundColor = 0x60D8D8;
}

void ResetTimingPlanRecord(NetworkTimingPlanRecord& record) {
  record = {};
  record.Name.assign(QStringLiteral("Timing Plan 1"));
  record.CycleLength = 80.0f;
  record.Reserved132 = 0.5f;
  record.SynchronizeVerticalScales = 0;
  record.SynchronizedDirection = ORNorth;
}

void ResetTimingPlans() {
  TNetworkTimingPlanRecordArray& plans = NetworkTimingPlans();
  plans.assign(1, NetworkTimingPlanRecord{});
  ResetTimingPlanRecord(plans[0]);
}

// The stored index is clamped only in the result and not corrected: with three plans, 7 gives 2
// and -1 gives 0. An empty list is refilled first, as n - 1 would otherwise be -1.
int CurrentPlanIndex() {
  if (NetworkTimingPlans().empty()) ResetTimingPlans();
  const int n = int(NetworkTimingPlans().size());
  const int i = NetworkParms().CurrentTimingPlan;
  return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

double PlanCycleLength(int plan) {
  if (plan < 0 || plan >= int(NetworkTimingPlans().size())) return 0.0;
  return NetworkTimingPlans()[size_t(plan)].CycleLength;
}

}  // namespace wl
