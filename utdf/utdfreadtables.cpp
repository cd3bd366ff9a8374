#include "utdf/utdfreadtables.h"

#include "model/diagramform.h"
#include "model/linking.h"
#include "model/lists.h"
#include "model/timingplans.h"
#include "model/movementnames.h"
#include "utdf/utdfexport.h"

#include <cmath>
#include <cstring>
#include <set>

namespace wl {

namespace {

template <typename T>
void append(QByteArray& bytes, const T& value) {
  bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

uint8_t legsOf(const TUtdfIntersection& node) {
  uint8_t legs = 0;
  for (int d = 0; d < UtdfDirectionCount; ++d)
    if (node.Layout.Links[size_t(d)].NeighbourId != 0) legs |= uint8_t(1u << d);
  return legs;
}

}  // namespace

std::unordered_map<int32_t, QByteArray> UtdfTimingFingerprints() {
  std::unordered_map<int32_t, QByteArray> prints;
  const TNetworkTimingPlanRecordArray& plans = NetworkTimingPlans();
  ForEachIntersection([&](TDiagramForm* w, IntersectionLink* link) {
    const TIntersectionParameters& ip = link->Parameters();
    const IntersectionRecord& r = ip.Record;
    QByteArray& bytes = prints[r.IDNumber];
    append(bytes, uint8_t(EffectiveForwardOrientation(w->ArterialParms(), r)));
    append(bytes, r.OffsetReferencePoint);
    append(bytes, r.OffsetReferencesCrossStreet);
    append(bytes, r.ExclusiveDirections);
    for (ApproachRecord a : r.Approaches) {
      a.DesignSpeedPlan0 = 0;  // a copy made when the document is saved
      append(bytes, a);
    }
    append(bytes, uint32_t(plans.size()));
    for (size_t p = 0; p < plans.size(); ++p) {
      append(bytes, plans[p].CycleLength);
      const IntersectionTimingRecord* t = ip.Timing(int(p));
      if (!t) continue;
      // Bands are the diagram's, not the controller's.
      append(bytes, t->Offset);
      append(bytes, t->AdjustedCycle);
      append(bytes, t->Approaches);
    }
  });
  return prints;
}

std::vector<std::shared_ptr<TUtdfReadTables>> CaptureUtdfReadTables(TUtdfExchange& x) {
  std::vector<std::shared_ptr<TUtdfReadTables>> captured(x.UtdfNodeList.size());
  for (size_t i = 0; i < x.UtdfNodeList.size(); ++i) {
    TUtdfIntersection& n = *x.UtdfNodeList[i];
    // A file that lacks a table gives the export nothing to keep.
    constexpr uint8_t all = UtdfReadTimings | UtdfReadPhasings | UtdfReadLanes | UtdfReadLayout;
    if ((n.TablesRead & all) != all && n.ControllerId == n.NodeId) continue;
    auto t = std::make_shared<TUtdfReadTables>();
    t->TimingPlans = n.TimingPlans;
    t->Phases = n.Phases;
    t->LaneGroups = n.LaneGroups;
    t->ControllerId = n.ControllerId;
    const TUtdfIntersection* controller = n.ControllerNode();
    t->RunBy = controller && controller != &n ? controller->NodeId : 0;
    t->Legs = legsOf(n);
    captured[i] = std::move(t);
  }
  return captured;
}

void KeepUtdfReadTables(TUtdfExchange& x, std::vector<std::shared_ptr<TUtdfReadTables>>& captured) {
  const auto prints = UtdfTimingFingerprints();
  for (size_t i = 0; i < x.UtdfNodeList.size() && i < captured.size(); ++i) {
    TUtdfIntersection& n = *x.UtdfNodeList[i];
    n.ReadTables.reset();
    std::shared_ptr<TUtdfReadTables>& t = captured[i];
    const auto print = prints.find(n.NodeId);
    if (!t || print == prints.end()) continue;
    // One plan per network plan, in the network's order, under the names
    // the export gives them.
    std::vector<TUtdfTimingPlan> plans;
    if (!t->TimingPlans.empty()) {
      const int count = int(NetworkTimingPlans().size());
      for (int p = 0; p < count; ++p) {
        const QString id = p < x.UtdfCommonPlanIds.size() ? x.UtdfCommonPlanIds[p] : QString();
        int k = -1;
        for (size_t j = 0; j < t->TimingPlans.size() && k < 0; ++j)
          if (t->TimingPlans[j].PlanID.compare(id, Qt::CaseInsensitive) == 0) k = int(j);
        if (k < 0) break;
        // A cycle the document holds only as an adjusted network cycle is
        // written as the document has it (the import's notice said so).
        const TUtdfTimingPlan& plan = t->TimingPlans[size_t(k)];
        TDiagramForm* w = nullptr;
        IntersectionLink* link = nullptr;
        FindIntersectionByID(n.NodeId, w, link);
        const IntersectionTimingRecord* timing = link ? link->Parameters().Timing(p) : nullptr;
        const double cycle =
            timing ? AdjustedCycleFactor(timing->AdjustedCycle) * NetworkTimingPlans()[size_t(p)].CycleLength : 0.0;
        if (plan.CL > 0 && !plan.CycleComputed && std::fabs(cycle - plan.CL) > 0.051) break;
        plans.push_back(plan);
        plans.back().PlanID = UtdfPlanName(p);
      }
      if (int(plans.size()) != count) continue;
    }
    t->TimingPlans = std::move(plans);
    t->Fingerprint = print->second;
    n.ReadTables = std::move(t);
  }
}

std::vector<int32_t> RestoreUnchangedUtdfTables(TUtdfExchange& x) {
  std::vector<int32_t> restored;
  const auto prints = UtdfTimingFingerprints();
  std::set<int32_t> unchanged;
  for (const auto& node : x.UtdfNodeList) {
    const TUtdfIntersection& n = *node;
    if (!n.ReadTables) continue;
    const auto print = prints.find(n.NodeId);
    if (print != prints.end() && print->second == n.ReadTables->Fingerprint && legsOf(n) == n.ReadTables->Legs)
      unchanged.insert(n.NodeId);
  }
  // A controller's plans name the nodes it runs: such a group is written
  // as read only when none of its nodes changed.
  for (bool dropped = true; dropped;) {
    dropped = false;
    for (const auto& node : x.UtdfNodeList) {
      const TUtdfIntersection& n = *node;
      if (!n.ReadTables || !n.ReadTables->RunBy) continue;
      const int32_t controller = n.ReadTables->RunBy;
      if (unchanged.count(n.NodeId) != unchanged.count(controller)) {
        dropped = dropped || unchanged.erase(n.NodeId) + unchanged.erase(controller) > 0;
      }
    }
  }
  for (const auto& node : x.UtdfNodeList) {
    TUtdfIntersection& n = *node;
    if (!n.ReadTables || !unchanged.count(n.NodeId)) continue;
    const TUtdfReadTables& t = *n.ReadTables;
    n.TimingPlans = t.TimingPlans;
    n.Phases = t.Phases;
    n.LaneGroups = t.LaneGroups;
    n.ControllerId = t.ControllerId;
    n.ForgetDerivedLaneData();
    n.FreeRingPhaseLists();
    restored.push_back(n.NodeId);
  }
  return restored;
}

}  // namespace wl
