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

namespace {

NetworkParmRecord initialNetworkParms() {
  NetworkParmRecord r;
  ResetNetworkParameters(r);
  return r;
}

TNetworkTimingPlanRecordArray initialTimingPlans() {
  TNetworkTimingPlanRecordArray plans(1);
  ResetTimingPlanRecord(plans[0]);
  return plans;
}

}  // namespace

NetworkParmRecord NetworkParms = initialNetworkParms();
TNetworkTimingPlanRecordArray NetworkTimingPlans = initialTimingPlans();
bool DiagramSaved = true;
bool AAPExported = true;
bool AAPExportNotNeeded = true;
bool UncoordinatedWarned = false;
QString DiagramFileName;
uint16_t MaximumCapacity = 0;
bool LinksNeedResolving = true;

void ResetTimingPlans() { NetworkTimingPlans = initialTimingPlans(); }

int CurrentPlanIndex() {
  if (NetworkTimingPlans.empty()) ResetTimingPlans();
  const int n = int(NetworkTimingPlans.size());
  const int i = NetworkParms.CurrentTimingPlan;
  return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

double PlanCycleLength(int plan) {
  if (plan < 0 || plan >= int(NetworkTimingPlans.size())) return 0.0;
  return NetworkTimingPlans[size_t(plan)].CycleLength;
}

}  // namespace wl
