#include "utdf/utdfreadtables.h"

#include "model/diagramform.h"
#include "model/linking.h"
#include "model/lists.h"
#include "model/timingplans.h"
#include "model/movementnames.h"
#include "utdf/utdfexport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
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

// A cycle the document holds only as an adjusted network cycle: the plan
// is written with the document's cycle, and its offset and each phase's
// time scaled with it, as the document holds them (in parts of the cycle).
// The phases' own settings (minimum and maximum greens, clearances) stay.
void scalePlan(TUtdfTimingPlan& plan, std::vector<TUtdfPhaseData>* phases, double ratio) {
  const double read = plan.CL;
  plan.CL = float(read * ratio);
  if (!UtdfIsMissing(plan.Off)) plan.Off = float(plan.Off * ratio);
  for (float& split : plan.Splits)
    if (!UtdfIsMissing(split)) split = float(split * ratio);
  if (!phases) return;
  for (TUtdfPhaseData& ph : *phases) {
    // A phase whose time the file gives only by its greens and clearances
    // keeps its clearances and takes the change in its maximum green.
    const bool timed = ph.Start >= -read && ph.Start <= 10 * read && ph.End >= -read && ph.End <= 10 * read &&
                       ph.End != ph.Start;
    if (!timed && ph.MaxGreen > 0 && ph.MaxGreen <= 10 * read) {
      const double split = double(ph.MaxGreen) + ph.Yellow + ph.AllRed;
      ph.MaxGreen = float(std::max(0.0, split * ratio - ph.Yellow - ph.AllRed));
    }
    for (float TUtdfPhaseData::*time : {&TUtdfPhaseData::Start, &TUtdfPhaseData::End, &TUtdfPhaseData::Yield,
                                        &TUtdfPhaseData::Yield170, &TUtdfPhaseData::LocalStart,
                                        &TUtdfPhaseData::LocalYield, &TUtdfPhaseData::LocalYield170})
      if (!UtdfIsMissing(ph.*time)) ph.*time = float(ph.*time * ratio);
  }
}

}  // namespace

UtdfFingerprints UtdfTimingFingerprints() {
  UtdfFingerprints all;
  std::unordered_map<int32_t, QByteArray>& prints = all.Timing;
  const TNetworkTimingPlanRecordArray& plans = NetworkTimingPlans();
  ForEachIntersection([&](TDiagramForm* w, IntersectionLink* link) {
    const TIntersectionParameters& ip = link->Parameters();
    const IntersectionRecord& r = ip.Record;
    // The names of the legs come from the intersections' names and the
    // arterials' captions; the speeds of the artery's legs from the design
    // speeds of the intersections up the street.
    QByteArray& legs = all.Legs[r.IDNumber];
    legs.append(w->Caption.toUtf8()).append('\0').append(r.Name.toQString().toUtf8()).append('\0');
    for (const IntersectionLink* near : {link->Previous, link->Next})
      if (const IntersectionTimingRecord* t = near ? near->Parameters().Timing(0) : nullptr)
        for (const ApproachTimingRecord& a : t->Approaches) append(legs, a.DesignSpeed);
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
  return all;
}

std::vector<std::shared_ptr<TUtdfReadTables>> CaptureUtdfReadTables(TUtdfExchange& x) {
  std::vector<std::shared_ptr<TUtdfReadTables>> captured(x.UtdfNodeList.size());
  for (size_t i = 0; i < x.UtdfNodeList.size(); ++i) {
    TUtdfIntersection& n = *x.UtdfNodeList[i];
    // A file that lacks a table gives the export nothing to keep.
    // A node another node's controller runs has its timing and phases in
    // that node's rows (the lanes may not even name the controller).
    constexpr uint8_t all = UtdfReadTimings | UtdfReadPhasings | UtdfReadLanes | UtdfReadLayout;
    const TUtdfIntersection* controller = n.ControllerNode();
    const int32_t runBy = controller && controller != &n ? controller->NodeId : 0;
    if ((n.TablesRead & all) != all && !runBy) continue;
    auto t = std::make_shared<TUtdfReadTables>();
    t->TimingPlans = n.TimingPlans;
    t->Phases = n.Phases;
    t->LaneGroups = n.LaneGroups;
    t->ControllerId = n.ControllerId;
    t->RunBy = runBy;
    for (int d = 0; d < UtdfDirectionCount; ++d) {
      t->LegNames[size_t(d)] = n.Layout.Links[size_t(d)].Name;
      t->LegSpeeds[size_t(d)] = n.Layout.Links[size_t(d)].Speed;
    }
    t->Legs = legsOf(n);
    captured[i] = std::move(t);
  }
  return captured;
}

void KeepUtdfReadTables(TUtdfExchange& x, std::vector<std::shared_ptr<TUtdfReadTables>>& captured) {
  auto prints = UtdfTimingFingerprints();
  for (size_t i = 0; i < x.UtdfNodeList.size() && i < captured.size(); ++i) {
    TUtdfIntersection& n = *x.UtdfNodeList[i];
    n.ReadTables.reset();
    std::shared_ptr<TUtdfReadTables>& t = captured[i];
    const auto print = prints.Timing.find(n.NodeId);
    if (!t || print == prints.Timing.end()) continue;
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
        plans.push_back(plan);
        plans.back().PlanID = UtdfPlanName(p);
        if (plan.CL > 0 && !plan.CycleComputed && std::fabs(cycle - plan.CL) > 0.051) {
          if (cycle <= 0) break;
          // The phases' times of a combined file serve its one plan.
          if (plan.Splits.empty() && count != 1) break;
          scalePlan(plans.back(), plan.Splits.empty() ? &t->Phases : nullptr, cycle / plan.CL);
        }
      }
      if (int(plans.size()) != count) continue;
    }
    t->TimingPlans = std::move(plans);
    t->Fingerprint = print->second;
    t->LegsFingerprint = prints.Legs[n.NodeId];
    n.ReadTables = std::move(t);
  }
}

std::vector<int32_t> RestoreUnchangedUtdfTables(TUtdfExchange& x) {
  std::vector<int32_t> restored;
  auto prints = UtdfTimingFingerprints();
  std::set<int32_t> unchanged;
  // The external nodes this export put at the ends of an unchanged
  // intersection's streets where the file had no leg.
  std::map<int32_t, uint8_t> addedLegs;
  for (const auto& node : x.UtdfNodeList) {
    const TUtdfIntersection& n = *node;
    if (!n.ReadTables) continue;
    uint8_t added = 0;
    for (int d = 0; d < UtdfDirectionCount; ++d) {
      const TUtdfIntersection* e = x.FindUtdfNode(n.Layout.Links[size_t(d)].NeighbourId, false);
      if (e && e->AddedFor == n.NodeId && !(n.ReadTables->Legs & (1u << d))) added |= uint8_t(1u << d);
    }
    const auto print = prints.Timing.find(n.NodeId);
    if (print != prints.Timing.end() && print->second == n.ReadTables->Fingerprint &&
        (legsOf(n) & ~added) == n.ReadTables->Legs) {
      unchanged.insert(n.NodeId);
      if (added) addedLegs[n.NodeId] = added;
    }
  }
  // A controller's plans name the nodes it runs: such a group is written
  // as read only when none of its nodes changed, and only when each node
  // its plans name is written with it.
  for (bool dropped = true; dropped;) {
    dropped = false;
    for (const auto& node : x.UtdfNodeList) {
      const TUtdfIntersection& n = *node;
      if (!n.ReadTables) continue;
      if (n.ReadTables->RunBy) {
        const int32_t controller = n.ReadTables->RunBy;
        if (unchanged.count(n.NodeId) != unchanged.count(controller))
          dropped = unchanged.erase(n.NodeId) + unchanged.erase(controller) > 0 || dropped;
      }
      if (!unchanged.count(n.NodeId)) continue;
      for (const TUtdfTimingPlan& plan : n.ReadTables->TimingPlans)
        for (int32_t id : plan.NodeIds)
          if (id > 0 && id != n.NodeId && !unchanged.count(id)) dropped = unchanged.erase(n.NodeId) > 0 || dropped;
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
    // A street whose legs the file names apart ("Union Hills" and "Union
    // Hills Dr") has one name in the document, and legs beyond the four
    // approaches none; unchanged, they are written as read.
    if (prints.Legs[n.NodeId] == t.LegsFingerprint)
      for (int d = 0; d < UtdfDirectionCount; ++d) {
        TUtdfLinkData& leg = n.Layout.Links[size_t(d)];
        if (leg.NeighbourId == 0) continue;
        leg.Name = t.LegNames[size_t(d)];
        leg.Speed = t.LegSpeeds[size_t(d)];
      }
    restored.push_back(n.NodeId);
  }
  // The file had no leg there: none is written.
  std::set<int32_t> dropped;
  for (const auto& [id, legs] : addedLegs) {
    TUtdfIntersection* n = x.FindUtdfNode(id, false);
    if (!n || !unchanged.count(id)) continue;
    for (int d = 0; d < UtdfDirectionCount; ++d)
      if (legs & (1u << d)) {
        dropped.insert(n->Layout.Links[size_t(d)].NeighbourId);
        n->Layout.Links[size_t(d)] = TUtdfLinkData();
      }
  }
  if (!dropped.empty()) {
    std::erase_if(x.UtdfNodeList, [&dropped](const auto& node) { return dropped.count(node->NodeId) > 0; });
    for (const auto& node : x.UtdfNodeList)
      for (TUtdfLinkData& link : node->Layout.Links)
        if (dropped.count(link.UpId)) link.UpId = 0;
  }
  return restored;
}

}  // namespace wl
