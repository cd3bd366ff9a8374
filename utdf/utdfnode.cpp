/*
 * Implements the node model that UTDF readers fill and writers draw on. An exchange owns the nodes
 * and finds them by ID, while each node answers questions about its lanes, phases and timing,
 * consulting other nodes of the exchange when they share a controller. Effective lane groups, the
 * lane total and the ring lists are cached in the node, so changes to lanes or phases call for
 * ForgetDerivedLaneData or FreeRingPhaseLists before the next question. Two scoped index objects
 * replace repeated list scans during long passes. The street walks follow neighbour links through
 * the approach maps and mark the directions they have used.
 */
#include "utdf/utdfnode.h"

#include "model/preferences.h"
#include "platform/numeric.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cmath>

namespace wl {

// Both name tables are indexed by the enum values, so their order must stay that of UtdfDirection
// and UtdfMovement.
const char* const UtdfDirectionNames[UtdfDirectionCount] = {"N", "S", "E", "W", "NE", "SW", "SE", "NW"};
const char* const UtdfMovementNames[UtdfMovementCount] = {"T", "L", "R", "L2", "R2", "U"};
// x grows to the east and y to the north. The diagonals use 0.7071068, half the square root of
// two, to keep their length at one.
const UtdfUnitVector UtdfDirectionVectors[UtdfDirectionCount] = {
    {0, 1}, {0, -1}, {1, 0}, {-1, 0}, {0.7071068, 0.7071068}, {-0.7071068, -0.7071068}, {0.7071068, -0.7071068},
    {-0.7071068, 0.7071068}};

namespace {
// Guards the four-entry tables below, which are indexed by bound - UtdfNB; an unchecked code
// outside 4 to 7 would read past them.
bool isBound(uint8_t b) { return b >= UtdfNB && b <= UtdfWB; }
}  // namespace

// Northbound is code 4, index 0, and gives southbound, 5. A value that is no bound comes back
// unchanged, here and in the two turn functions.
uint8_t UtdfOppositeBound(uint8_t bound) {
  static constexpr uint8_t t[4] = {UtdfSB, UtdfNB, UtdfWB, UtdfEB};
  return isBound(bound) ? t[bound - UtdfNB] : bound;
}
uint8_t UtdfRightTurnBound(uint8_t bound) {
  static constexpr uint8_t t[4] = {UtdfEB, UtdfWB, UtdfSB, UtdfNB};
  return isBound(bound) ? t[bound - UtdfNB] : bound;
}
uint8_t UtdfLeftTurnBound(uint8_t bound) {
  static constexpr uint8_t t[4] = {UtdfWB, UtdfEB, UtdfNB, UtdfSB};
  return isBound(bound) ? t[bound - UtdfNB] : bound;
}
QString UtdfBoundWord(uint8_t bound) {
  static const char* const words[4] = {"North", "South", "East", "West"};
  return isBound(bound) ? QString::fromLatin1(words[bound - UtdfNB]) : QString();
}

TUtdfExchange::TUtdfExchange()
    : UtdfYellowTime(DefaultParmRecord{}.Yellow), UtdfAllRedTime(DefaultParmRecord{}.AllRed) {
  // One reading of the clock, so that the range is exactly seven days.
  UtdfVolumeTo = UtdfNow();
  UtdfVolumeFrom = UtdfVolumeTo - 7;
}

// A new node is its own controller and has four blank phases. The map starts with each bound on
// its plain compass direction and the ordinary through, left and right movements; row 0 is
// northbound.
TUtdfIntersection::TUtdfIntersection(int32_t id, TUtdfExchange* exchange)
    : NodeId(id), ControllerId(id), exchange_(exchange) {
  Phases.resize(4);
  ApproachMap[0] = {UtdfN, UtdfT, UtdfL, UtdfR};
  ApproachMap[1] = {UtdfS, UtdfT, UtdfL, UtdfR};
  ApproachMap[2] = {UtdfE, UtdfT, UtdfL, UtdfR};
  ApproachMap[3] = {UtdfW, UtdfT, UtdfL, UtdfR};
}

// Returns the first match, or the number of plans when there is none, so the result must be
// checked before it is used as an index.
int TUtdfIntersection::PlanIndexOf(const QString& planId) const {
  for (size_t i = 0; i < TimingPlans.size(); ++i)
    if (TimingPlans[i].PlanID.compare(planId, Qt::CaseInsensitive) == 0) return int(i);
  return int(TimingPlans.size());
}

TUtdfIntersection* TUtdfIntersection::findNode(int32_t id) const {
  return exchange_ ? exchange_->FindUtdfNode(id, false) : nullptr;
}

const TUtdfNodeList& TUtdfIntersection::otherNodes() const {
  static const TUtdfNodeList none;
  return exchange_ ? exchange_->UtdfNodeList : none;
}

// A node whose first plan lists it first runs itself, whatever ControllerId says. Otherwise a node
// whose plans name this one wins over ControllerId, which is the fallback. The result is null when
// ControllerId names an absent node and no plan names this one.
TUtdfIntersection* TUtdfIntersection::ControllerNode() {
  TUtdfIntersection* result = (ControllerId == NodeId || ControllerId <= 0) ? this : findNode(ControllerId);
  if (!TimingPlans.empty() && TimingPlans[0].NodeIds[0] == NodeId) return this;
  if (exchange_ && exchange_->namedBy_) {
    const auto it = exchange_->namedBy_->find(NodeId);
    return it != exchange_->namedBy_->end() ? it->second : result;
  }
  for (const auto& node : otherNodes())
    for (const TUtdfTimingPlan& plan : node->TimingPlans)
      if (std::find(plan.NodeIds.begin(), plan.NodeIds.end(), NodeId) != plan.NodeIds.end()) {
        // The break leaves just the loop over plans, so a later node naming this one replaces an
        // earlier one. UtdfControllerIndex keeps the same last-wins rule, and both paths must
        // agree.
        result = node.get();
        break;
      }
  return result;
}

// An external node with plans of its own does not count by those plans; it is signalized only if a
// different node controls it and has plans.
bool TUtdfIntersection::IsSignalized() {
  if (Layout.NodeType == 0 && !TimingPlans.empty()) return true;
  TUtdfIntersection* controller = ControllerNode();
  return controller && controller != this && !controller->TimingPlans.empty();
}

// Starts from the node's own lane groups and fills cells without lanes from signalized nodes under
// the same controller. A positive lane, shared or volume value means the work was done before. A
// node that ends up with none of these is worked out again at each call.
void TUtdfIntersection::PrepareEffectiveLaneGroups() {
  for (const auto& row : EffectiveLaneGroups)
    for (const TUtdfLaneData& g : row)
      if (g.Lanes > 0 || g.Shared > 0 || g.Volume > 0) return;
  EffectiveLaneGroups = LaneGroups;
  TUtdfIntersection* controller = ControllerNode();
  if (!controller) return;
  // A node run by the same controller is the controller itself, names it as
  // its controller or is named in one of its plans; the cheap test first,
  // since finding a controller searches the whole list.
  auto mayShare = [controller](const TUtdfIntersection& other) {
    if (&other == controller || other.ControllerId == controller->NodeId) return true;
    for (const TUtdfTimingPlan& plan : controller->TimingPlans)
      if (std::find(plan.NodeIds.begin(), plan.NodeIds.end(), other.NodeId) != plan.NodeIds.end()) return true;
    return false;
  };
  auto take = [&](TUtdfIntersection& other) {
    if (other.NodeId == NodeId || !mayShare(other) || !other.IsSignalized() || other.ControllerNode() != controller)
      return;
    // A filled cell no longer has zero lanes, so the first node in list order to supply a movement
    // wins; the order of the visits therefore affects the result.
    for (int m = 0; m < UtdfMovementCount; ++m)
      for (int d = 0; d < UtdfDirectionCount; ++d)
        if (other.LaneGroups[m][d].Lanes > 0 && EffectiveLaneGroups[m][d].Lanes == 0)
          EffectiveLaneGroups[m][d] = other.LaneGroups[m][d];
  };
  std::vector<size_t> positions;
  // The index gives the candidates in list order, matching the full scan. When it reports that the
  // list changed size, the scan below runs instead.
  if (exchange_ && exchange_->writing_ && exchange_->writing_->mayShare(*controller, positions)) {
    for (size_t i : positions) take(*exchange_->UtdfNodeList[i]);
    return;
  }
  for (const auto& other : otherNodes()) take(*other);
}

void TUtdfIntersection::ForgetDerivedLaneData() {
  EffectiveLaneGroups = {};
  TotalLanes = -1;
}

// A total of zero is cached too, since -1 alone means not yet computed. The sum is 64-bit because
// file values could overflow an int.
int TUtdfIntersection::GetTotalLanes() {
  if (TotalLanes >= 0) return TotalLanes;
  PrepareEffectiveLaneGroups();
  int64_t sum = 0;
  for (const auto& row : EffectiveLaneGroups)
    for (const TUtdfLaneData& g : row) sum += g.Lanes;
  TotalLanes = int32_t(std::clamp<int64_t>(sum, 0, INT32_MAX));
  return TotalLanes;
}

// Counts the node's own lanes only, leaving out those borrowed from nodes with the same
// controller.
int TUtdfIntersection::DirectionLanes(int d) const {
  int64_t sum = 0;
  for (int m = 0; m < UtdfMovementCount; ++m) sum += LaneGroups[m][d].Lanes;
  return int(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// Bit 1 of Shared stands for a shared left and bit 2 for a shared right: a through group with
// Shared 3 makes both turns exist. L2 and U look at the left group, R2 at the right group. When
// the effective lane total is zero, nothing is known of the lanes and any movement is taken to
// exist.
bool TUtdfIntersection::MovementExists(int d, int m) {
  if (LaneGroups[m][d].Lanes > 0) return true;
  switch (m) {
    case UtdfL:
      if (LaneGroups[UtdfT][d].Shared & 1) return true;
      break;
    case UtdfR:
      if (LaneGroups[UtdfT][d].Shared & 2) return true;
      break;
    case UtdfL2:
    case UtdfU:
      if (LaneGroups[UtdfL][d].Shared & 1) return true;
      break;
    case UtdfR2:
      if (LaneGroups[UtdfR][d].Shared & 2) return true;
      break;
    default:
      break;
  }
  return GetTotalLanes() == 0;
}

// Counts lane groups, not mentions: a group listing the phase as both protected and permitted adds
// one. The index is zero-based, so index 1 looks for phase 2.
int TUtdfIntersection::phaseUseCount(const UtdfLaneGroups& groups, int phaseIndex) {
  int count = 0;
  for (const auto& row : groups)
    for (const TUtdfLaneData& g : row)
      if (PhaseListed(phaseIndex + 1, g.Phase) || PhaseListed(phaseIndex + 1, g.PermPhase)) ++count;
  return count;
}

int TUtdfIntersection::PhaseUseCount(int phaseIndex) const { return phaseUseCount(LaneGroups, phaseIndex); }

int TUtdfIntersection::EffectivePhaseUseCount(int phaseIndex) {
  PrepareEffectiveLaneGroups();
  return phaseUseCount(EffectiveLaneGroups, phaseIndex);
}

// Protected phases take precedence over permitted ones. In the non-strict form, a movement with
// lanes, sharing or volume but no phases takes those of the through movement whose approach map
// row uses it as the left. Rights get no such fallback.
UtdfPhaseBytes TUtdfIntersection::MovementPhases(int d, int m, bool strict) {
  PrepareEffectiveLaneGroups();
  // The fallback to the through movement follows the approach map, which a
  // garbled file could make circular.
  for (int depth = 0;; ++depth) {
    const TUtdfLaneData& g = EffectiveLaneGroups[m][d];
    UtdfPhaseBytes result = g.PermPhase;
    // A permitted left running with its own through says nothing separate about the left: with
    // PermPhase 2 and through phase 2, the strict result is empty unless the left has protected
    // phases.
    if (strict && (m == UtdfL || m == UtdfL2))
      for (uint8_t& p : result)
        if (PhaseListed(p, EffectiveLaneGroups[UtdfT][d].Phase)) p = 0;
    if (!NoPhasesListed(g.Phase)) result = g.Phase;
    if (!NoPhasesListed(result) || strict || depth >= UtdfMovementCount ||
        !(g.Lanes > 0 || g.Shared > 0 || g.Volume > 0))
      return result;
    int through = -1;
    for (const auto& entry : ApproachMap)
      if (entry[0] == d && entry[2] == m && entry[1] != m) {
        through = entry[1];
        break;
      }
    if (through < 0 || through >= UtdfMovementCount) return result;
    m = through;
  }
}

// Packs barrier and ring into one number for comparison: barrier 2, ring 1 gives 513. The first
// listed phase that exists decides; 0 means none did.
int TUtdfIntersection::MovementBarrierRing(int d, int m) {
  for (uint8_t p : MovementPhases(d, m, true))
    if (p > 0 && p <= int(Phases.size())) return Phases[p - 1].barrier() * 256 + Phases[p - 1].ring();
  return 0;
}

// A plan may carry more splits than there are phases, so the larger count is used; a plan index
// out of range leaves the phase count.
int TUtdfIntersection::PhaseSlotCount(int plan) const {
  int n = int(Phases.size());
  if (plan >= 0 && plan < int(TimingPlans.size())) n = std::max(n, int(TimingPlans[plan].Splits.size()));
  return n;
}

// Traffic heading in d1 arrives from the opposite leg, so both of those legs need a neighbour. The
// directions share a ring when through or left groups hold the same phase in the same slot, or
// when two of their phases sit at different positions within one barrier and ring.
bool TUtdfIntersection::DirectionsShareRing(int d1, int d2) {
  if (Layout.Links[UtdfOppositeDirection[d1]].NeighbourId == 0 ||
      Layout.Links[UtdfOppositeDirection[d2]].NeighbourId == 0 || !IsSignalized())
    return false;
  PrepareEffectiveLaneGroups();
  for (int m : {int(UtdfT), int(UtdfL)})
    for (int k = 0; k < 4; ++k) {
      const uint8_t p = EffectiveLaneGroups[m][d1].Phase[k];
      if (p != 0 && p == EffectiveLaneGroups[m][d2].Phase[k]) return true;
    }
  const int count = int(Phases.size());
  for (int m1 = 0; m1 < UtdfMovementCount; ++m1)
    for (uint8_t p1 : EffectiveLaneGroups[m1][d1].Phase) {
      // Phase numbers come from lane groups, possibly another node's, and may exceed this node's
      // phase list.
      if (p1 == 0 || p1 > count) continue;
      const TUtdfPhaseData& a = Phases[p1 - 1];
      for (int m2 = 0; m2 < UtdfMovementCount; ++m2)
        for (uint8_t p2 : EffectiveLaneGroups[m2][d2].Phase) {
          if (p2 == 0 || p2 > count) continue;
          const TUtdfPhaseData& b = Phases[p2 - 1];
          if (a.barrier() == b.barrier() && a.ring() == b.ring() && a.position() != b.position()) return true;
        }
    }
  return false;
}

// A split stored in the plan is returned as it stands, even if it is the missing value, so callers
// test for that. Without one the split is derived from the phase's start and end, then from its
// maximum green plus yellow and all-red.
float TUtdfIntersection::PhaseSplit(int plan, int phaseIndex) const {
  const bool havePlan = plan >= 0 && plan < int(TimingPlans.size());
  if (havePlan && phaseIndex >= 0 && phaseIndex < int(TimingPlans[plan].Splits.size()))
    return TimingPlans[plan].Splits[phaseIndex];
  if (phaseIndex < 0 || phaseIndex >= int(Phases.size())) return 0;
  const double cl = havePlan ? TimingPlans[plan].CL : 0.0;
  const TUtdfPhaseData& ph = Phases[phaseIndex];
  // The limits scale with the cycle and keep the huge negative missing value out of the
  // arithmetic.
  auto valid = [cl](double v) { return v >= -cl && v <= 10 * cl; };
  double split = 0;
  if (valid(ph.Start) && valid(ph.End)) {
    split = double(ph.End) - ph.Start;
    // A phase that runs past the end of the cycle has its end before its start. With a cycle of
    // 100, start 80 and end 20, the difference is -60; one cycle is added and the split is 40.
    if (split < 0 && cl > 0) split += cl * std::ceil(-split / cl);
    if (split < 0) split = 0;
  }
  if (split > 0) return float(split);
  if (valid(ph.MaxGreen)) return ph.MaxGreen + ph.Yellow + ph.AllRed;
  return 0;
}

void TUtdfIntersection::FreeRingPhaseLists() {
  for (int r = 0; r < 4; ++r) {
    ringPhaseLists_[r].clear();
    ringPhaseListBuilt_[r] = false;
  }
}

// Built on first use and kept until FreeRingPhaseLists, so it does not notice later changes to
// Phases. The index is the ring number less one, and an index outside 0 to 3 gives an empty list.
const std::vector<UtdfPhaseBytes>& TUtdfIntersection::RingPhaseList(int ringIndex) {
  static const std::vector<UtdfPhaseBytes> none;
  if (ringIndex < 0 || ringIndex >= 4) return none;
  if (!ringPhaseListBuilt_[ringIndex]) {
    auto& list = ringPhaseLists_[ringIndex];
    list.clear();
    for (const TUtdfPhaseData& ph : Phases)
      if (ph.ring() == ringIndex + 1) list.push_back(ph.BRP);
    std::stable_sort(list.begin(), list.end(), [](const UtdfPhaseBytes& a, const UtdfPhaseBytes& b) {
      return ComparePhasesInRing(a, b) < 0;
    });
    ringPhaseListBuilt_[ringIndex] = true;
  }
  return ringPhaseLists_[ringIndex];
}

const TUtdfPhaseData* TUtdfIntersection::phaseWithBrp(const UtdfPhaseBytes& brp) const {
  const TUtdfPhaseData* found = nullptr;
  for (const TUtdfPhaseData& ph : Phases)
    if (ph.BRP == brp) found = &ph;
  return found;
}

// A negative result puts p first. Phases of one ring within a barrier go by position; across
// barriers they go by their place in the ring list.
int TUtdfIntersection::ComparePhaseOrder(const UtdfPhaseBytes& p, const UtdfPhaseBytes& q) {
  const int barrierDiff = int(p[0]) - int(q[0]);
  if (p[1] == q[1]) {
    if (p[0] == q[0]) return int(p[2]) - int(q[2]);
    const auto& list = RingPhaseList(p[1] - 1);
    if (list.empty()) return barrierDiff;
    // The ring repeats, so its last phase counts as coming before its first. This makes the order
    // circular: for phases A, B, C, A precedes B, B precedes C and C precedes A. It suits pairwise
    // questions, not std::sort.
    if (p == list.back() && q == list.front()) return -1;
    if (q == list.back() && p == list.front()) return 1;
    const auto ip = std::find(list.begin(), list.end(), p) - list.begin();
    const auto iq = std::find(list.begin(), list.end(), q) - list.begin();
    return int(ip - iq);
  }
  const TUtdfPhaseData* a = phaseWithBrp(p);
  const TUtdfPhaseData* b = phaseWithBrp(q);
  // A phase that cannot be found or has no duration offers no times to compare, so the barriers
  // decide.
  if (!a || a->Start == a->End || !b || b->Start == b->End) return barrierDiff;
  if (std::fabs(double(a->Start) - b->End) <= 0.25) return -1;
  if (std::fabs(double(b->Start) - a->End) <= 0.25) return 1;
  return barrierDiff;
}

// Phases are looked up non-strictly for each bound's mapped through movement, and phase numbers
// beyond the list are skipped. A start of 0 is valid, so Bounds tells whether a bound has a start:
// bit 0 is northbound, bit 1 southbound.
UtdfThroughStarts TUtdfIntersection::ThroughPhaseStarts() {
  UtdfThroughStarts result;
  for (int b = 0; b < UtdfBoundCount; ++b) {
    const UtdfPhaseBytes phases = MovementPhases(ApproachMap[b][0], ApproachMap[b][1], false);
    int best = 0;
    for (uint8_t p : phases) {
      if (p == 0 || p > int(Phases.size())) continue;
      if (best == 0 || ComparePhaseOrder(Phases[p - 1].BRP, Phases[best - 1].BRP) < 0) best = p;
    }
    if (best > 0) {
      result.Start[b] = Phases[best - 1].Start;
      result.Bounds |= uint8_t(1u << b);
    }
  }
  return result;
}

// Fills the cycle of plans that have none with the largest sum of splits in a ring: 20 + 40 in
// ring 1 and 25 + 30 in ring 2 give 60. CycleComputed records that the value was not read.
void TUtdfIntersection::ComputeMissingCycles() {
  if (!IsSignalized()) return;
  for (size_t r = 0; r < TimingPlans.size(); ++r) {
    TUtdfTimingPlan& plan = TimingPlans[r];
    if (plan.CL != 0) continue;
    double largest = 0;
    for (int ring = 1; ring <= 255; ++ring) {
      double sum = 0;
      for (size_t i = 0; i < Phases.size(); ++i) {
        if (Phases[i].ring() != ring) continue;
        const float split = PhaseSplit(int(r), int(i));
        if (!UtdfIsMissing(split)) sum += split;
      }
      // Rings are taken to be numbered without gaps, so the first one that adds up to nothing ends
      // the search.
      if (sum == 0) break;
      largest = std::max(largest, sum);
    }
    if (largest > 0) {
      plan.CL = float(largest);
      plan.CycleComputed = true;
    }
  }
}

// True when either direction of the street was used, while MarkWalked sets just the direction
// travelled. The masks keep the shift within the 32-bit word.
bool TUtdfIntersection::IsWalked(uint8_t bound) const {
  if (!isBound(bound)) return false;
  const uint8_t d = ApproachMap[bound - UtdfNB][0];
  const uint8_t o = ApproachMap[UtdfOppositeBound(bound) - UtdfNB][0];
  return ((WalkedDirections >> (d & 31)) & 1) || ((WalkedDirections >> (o & 31)) & 1);
}

void TUtdfIntersection::MarkWalked(uint8_t bound) {
  if (isBound(bound)) WalkedDirections |= 1u << (ApproachMap[bound - UtdfNB][0] & 31);
}

void TUtdfExchange::NoteUtdfImport(int32_t id, const QString& text) {
  QStringList& notes = UtdfImportNotes[id];
  if (!notes.contains(text)) notes << text;
}

// Returned pointers survive later insertions, because the list holds owning pointers and growth
// moves those rather than the nodes.
TUtdfIntersection* TUtdfExchange::FindUtdfNode(int32_t id, bool create) {
  if (id <= 0) return nullptr;
  // Walks look nodes up by their neighbours' IDs: an index keeps them from
  // searching the whole list each time.
  auto found = [this, id]() -> TUtdfIntersection* {
    const auto it = index_.find(id);
    if (it == index_.end() || it->second >= UtdfNodeList.size()) return nullptr;
    TUtdfIntersection* node = UtdfNodeList[it->second].get();
    // Sorting or thinning the list can leave an entry pointing at another node, hence the check of
    // the ID.
    return node && node->NodeId == id ? node : nullptr;
  };
  if (TUtdfIntersection* node = found()) return node;
  // A size equal to the list's with no entry for the ID means the ID is absent, and no rebuild is
  // needed. Otherwise the index is rebuilt; emplace keeps the first position when an ID occurs
  // twice.
  if (index_.count(id) || index_.size() != UtdfNodeList.size()) {
    index_.clear();
    for (size_t i = 0; i < UtdfNodeList.size(); ++i)
      if (UtdfNodeList[i]) index_.emplace(UtdfNodeList[i]->NodeId, i);
    if (TUtdfIntersection* node = found()) return node;
  }
  if (!create) return nullptr;
  UtdfNodeList.push_back(std::make_unique<TUtdfIntersection>(id, this));
  index_[id] = UtdfNodeList.size() - 1;
  return UtdfNodeList.back().get();
}

// Later nodes overwrite earlier ones, as in the scan of ControllerNode. The map holds plain
// pointers, so the nodes must outlive it.
UtdfControllerIndex::UtdfControllerIndex(TUtdfExchange& exchange)
    : exchange_(exchange), previous_(exchange.namedBy_) {
  for (const auto& node : exchange.UtdfNodeList)
    for (const TUtdfTimingPlan& plan : node->TimingPlans)
      for (int32_t id : plan.NodeIds)
        if (id != 0) namedBy_[id] = node.get();
  exchange.namedBy_ = &namedBy_;
}

// Putting the previous map back lets index objects nest, provided they end in the reverse order of
// their creation.
UtdfControllerIndex::~UtdfControllerIndex() { exchange_.namedBy_ = previous_; }

UtdfWritingIndex::UtdfWritingIndex(TUtdfExchange& exchange)
    : exchange_(exchange), previous_(exchange.writing_), controllers_(exchange),
      listSize_(exchange.UtdfNodeList.size()) {
  byNodeId_.reserve(listSize_);
  byControllerId_.reserve(listSize_);
  for (size_t i = 0; i < listSize_; ++i) {
    const TUtdfIntersection& node = *exchange.UtdfNodeList[i];
    byNodeId_.emplace_back(node.NodeId, i);
    byControllerId_.emplace_back(node.ControllerId, i);
  }
  std::sort(byNodeId_.begin(), byNodeId_.end());
  std::sort(byControllerId_.begin(), byControllerId_.end());
  exchange.writing_ = this;
}

UtdfWritingIndex::~UtdfWritingIndex() { exchange_.writing_ = previous_; }

// The pair (id, 0) sorts before any other entry of that ID, so the search lands on the first of
// them. One node can be found by ID, controller and plan alike; sorting and removing repeats
// yields each position once, in list order.
bool UtdfWritingIndex::mayShare(const TUtdfIntersection& controller, std::vector<size_t>& positions) const {
  if (exchange_.UtdfNodeList.size() != listSize_) return false;
  auto add = [&positions](const std::vector<std::pair<int32_t, size_t>>& index, int32_t id) {
    for (auto it = std::lower_bound(index.begin(), index.end(), std::pair<int32_t, size_t>(id, 0));
         it != index.end() && it->first == id; ++it)
      positions.push_back(it->second);
  };
  add(byNodeId_, controller.NodeId);
  add(byControllerId_, controller.NodeId);
  for (const TUtdfTimingPlan& plan : controller.TimingPlans)
    for (int32_t id : plan.NodeIds) add(byNodeId_, id);
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return true;
}

// Destroys the nodes, so pointers obtained from FindUtdfNode are invalid afterwards.
void TUtdfExchange::ClearUtdfNodes() {
  UtdfNodeList.clear();
  index_.clear();
}

// Zero marks an unused slot and is therefore never reported as a listed phase.
bool PhaseListed(int phase, const UtdfPhaseBytes& phases) {
  if (phase == 0) return false;
  return std::find(phases.begin(), phases.end(), phase) != phases.end();
}

bool NoPhasesListed(const UtdfPhaseBytes& phases) {
  return phases[0] == 0 && phases[1] == 0 && phases[2] == 0 && phases[3] == 0;
}

// Leaves distinct phases in ascending order with zeros at the end: {6, 2, 2, 0} sorts to {0, 2, 2,
// 6}, loses a 2 to become {0, 0, 2, 6}, and ends as {2, 6, 0, 0}.
void NormalizePhaseList(UtdfPhaseBytes& phases) {
  std::sort(phases.begin(), phases.end());
  for (size_t i = 1; i < phases.size(); ++i)
    if (phases[i] == phases[i - 1]) phases[i - 1] = 0;
  std::sort(phases.begin(), phases.end());
  std::stable_partition(phases.begin(), phases.end(), [](uint8_t p) { return p != 0; });
}

// Barrier first, then position. The ring is not compared, so both phases must belong to the same
// one.
int ComparePhasesInRing(const UtdfPhaseBytes& a, const UtdfPhaseBytes& b) {
  if (a[0] == b[0]) return int(a[2]) - int(b[2]);
  return int(a[0]) - int(b[0]);
}

bool TUtdfExchange::UtdfIsMetric(bool cellHadDecimalPoint) const { return cellHadDecimalPoint || UtdfMetric; }

// The leg ahead is the one from which opposing traffic arrives: with the default map, northbound
// looks at the southbound row, direction S, and so takes the north leg. The caller's bound changes
// only on success, to the bound under which the next node receives traffic from this one, so a
// street may bend.
TUtdfIntersection* TUtdfExchange::NextUtdfNode(TUtdfIntersection* node, uint8_t& bound) {
  if (!node || !isBound(bound)) return nullptr;
  const uint8_t oppositeDir = node->ApproachMap[UtdfOppositeBound(bound) - UtdfNB][0] & 7;
  const uint8_t leg = UtdfOppositeDirection[oppositeDir];
  TUtdfIntersection* next = FindUtdfNode(node->Layout.Links[leg].NeighbourId, false);
  if (!next) return nullptr;
  // A neighbour whose approaches hold no leg back to this node (its legs
  // beyond four) ends the street here: going on under the old bound would
  // leave the street and pass by the signals further along it.
  for (uint8_t b = UtdfNB; b <= UtdfWB; ++b) {
    const uint8_t approachLeg = UtdfOppositeDirection[next->ApproachMap[b - UtdfNB][0] & 7];
    if (next->Layout.Links[approachLeg].NeighbourId == node->NodeId) {
      bound = b;
      return next;
    }
  }
  return nullptr;
}

// Marks the starting node and each node it reaches as walked, and adds up link lengths until a
// signal. alreadyWalked is read before each mark, so on success it tells whether an earlier walk
// had used the street at the returned node. When the street ends first, the result is null and the
// distance covers the links passed so far.
TUtdfIntersection* TUtdfExchange::NextSignalizedUtdfNode(TUtdfIntersection* node, uint8_t& bound, double& distance,
                                                         bool& alreadyWalked) {
  distance = 0;
  alreadyWalked = false;
  TUtdfIntersection* current = node;
  // The walk keeps the nodes it passed: a ring of unsignalized nodes ends it
  // when it comes round again.
  std::vector<const TUtdfIntersection*> passed;
  while (current) {
    passed.push_back(current);
    alreadyWalked = current->IsWalked(bound);
    current->MarkWalked(bound);
    TUtdfIntersection* previous = current;
    current = NextUtdfNode(current, bound);
    if (!current || std::find(passed.begin(), passed.end(), current) != passed.end()) return nullptr;
    const uint8_t arriving =
        UtdfOppositeDirection[current->ApproachMap[UtdfOppositeBound(bound) - UtdfNB][0] & 7];
    const float linkDistance = current->Layout.Links[arriving].Distance;
    // A link without a positive length is measured as the straight line between the two nodes'
    // layout coordinates.
    if (linkDistance > 0)
      distance += linkDistance;
    else
      distance += std::hypot(double(current->Layout.X) - previous->Layout.X,
                             double(current->Layout.Y) - previous->Layout.Y);
    if (current->IsSignalized()) {
      alreadyWalked = current->IsWalked(bound);
      current->MarkWalked(bound);
      return current;
    }
  }
  return nullptr;
}

// Noon on 1 January 1900 gives 2.5. An invalid date gives 0; the time parts are not checked.
double UtdfDateTimeFromParts(int year, int month, int day, int hour, int minute, int second) {
  static const QDate epoch(1899, 12, 30);
  const QDate date(year, month, day);
  if (!date.isValid()) return 0;
  return double(epoch.daysTo(date)) + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

// Returns false for non-finite stamps and those beyond three million days either way, leaving the
// outputs untouched.
bool UtdfDateTimeToParts(double stamp, int& year, int& month, int& day, int& hour, int& minute, int& second) {
  if (!std::isfinite(stamp) || std::fabs(stamp) > 3.0e6) return false;
  static const QDate epoch(1899, 12, 30);
  // Rounding down keeps the time of day positive before the epoch: -0.25 becomes 18:00 on 29
  // December 1899.
  const double whole = std::floor(stamp);
  const QDate date = epoch.addDays(Trunc<qint64>(whole));
  int64_t secs = Round((stamp - whole) * 86400.0);
  QDate d = date;
  // Rounding to whole seconds can reach a full day: a fraction of 0.999999 is 86399.9 seconds,
  // which becomes midnight of the next day.
  if (secs >= 86400) {
    secs -= 86400;
    d = d.addDays(1);
  }
  year = d.year();
  month = d.month();
  day = d.day();
  hour = int(secs / 3600);
  minute = int(secs / 60 % 60);
  second = int(secs % 60);
  return true;
}

double UtdfNow() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  return UtdfDateTimeFromParts(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

int64_t UtdfMulDivRound(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return 0;
  // Overflow is not possible for the counts and minutes the tables carry,
  // but a hostile file may hold anything: the product saturates.
  __int128 num = __int128(a) * b;
  if (c < 0) {
    num = -num;
    c = -c;
  }
  // Adding half the divisor before dividing rounds halves away from zero: 7 / 2 becomes (14 + 2) /
  // 4 = 4, and -7 / 2 becomes -4. The sign was moved to the numerator above because this needs a
  // positive divisor.
  const __int128 q = num >= 0 ? (2 * num + c) / (2 * __int128(c)) : -((-2 * num + c) / (2 * __int128(c)));
  if (q > INT64_MAX) return INT64_MAX;
  if (q < INT64_MIN) return INT64_MIN;
  return int64_t(q);
}

}  // namespace wl
