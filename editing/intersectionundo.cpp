/*
 * Copies timing, geometry and name values out of the model when an undo operation is constructed
 * and writes them back in its Undo, so each operation must be constructed before the change it
 * covers. Operations tied to an intersection run the base class Undo first and touch diagram_ and
 * intersection_ only once that succeeds. Where band values depend on what was restored, the order
 * is restore, recompute, then SyncLinkedCopies. Operations that span several intersections either
 * walk the link rings and keep index numbers, or walk the arterial and match saved values by
 * position.
 */
#include "editing/intersectionundo.h"

#include "model/diagramwindow.h"
#include "model/document.h"
#include "model/linked.h"
#include "model/lists.h"
#include "model/movementnames.h"
#include "model/offsets.h"

namespace wl {

namespace {

// Gives null for a null node and for one without an Intersection, so callers need only one test
// before they save or restore a timing.
IntersectionTimingRecord* TimingOf(IntersectionLink* node, int plan) {
  return node && node->Intersection ? node->Parameters().Timing(plan) : nullptr;
}

// Direction 0 follows Next and any other value follows Previous; null at the end of the chain ends
// the callers' loops.
IntersectionLink* Downstream(IntersectionLink* node, int direction) {
  return node ? (direction == 0 ? node->Next : node->Previous) : nullptr;
}

// Used as the step limit for RingMembers, since an intact ring cannot have more members than there
// are intersections.
int CountAll() {
  int total = 0;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink*) { ++total; });
  return total;
}

using Located = std::pair<TDiagramForm*, IntersectionLink*>;

// The other members of the node's link ring of one kind, in ring order. A
// damaged ring that does not come back is followed no further than the
// document has intersections.
std::vector<Located> RingMembers(IntersectionLink* node, int kind, int total) {
  std::vector<Located> members;
  // LinkedWindow and LinkedNode of one kind belong together: both describe the next member, not
  // the node that holds them. For a ring A, B, C the walk from A yields B and C and stops on
  // returning to A. A null link ends it too.
  TDiagramForm* w = node->LinkedWindow[kind];
  IntersectionLink* n = node->LinkedNode[kind];
  for (int steps = 0; n && n != node && steps < total; ++steps) {
    members.push_back({w, n});
    // Read before n moves on, because the window of the next member is stored in the current one.
    // Taking it after the step would pair each node with its successor's window.
    TDiagramForm* nextWindow = n->LinkedWindow[kind];
    n = n->LinkedNode[kind];
    w = nextWindow;
  }
  return members;
}

// The node and every intersection reachable from it through link rings of
// any kind, each once, the node first.
std::vector<Located> LinkedClosure(TDiagramForm* window, IntersectionLink* node) {
  std::vector<Located> found;
  if (!window || !node) return found;
  // Done before any ring is followed, since RingMembers reads the link pointers as they stand.
  ResolveIntersectionLinks();
  const int total = CountAll();
  found.push_back({window, node});
  // The list serves as its own work queue: members appended below are visited in later rounds, so
  // the size is read again each time and access is by index. If A is linked to B by one kind and B
  // to C by another, round 0 adds B, round 1 adds C and round 2 adds nothing.
  for (size_t i = 0; i < found.size(); ++i)
    for (int k = 0; k < LinkKindCount; ++k)
      for (const Located& m : RingMembers(found[i].second, k, total)) {
        bool known = false;
        // Compares nodes only, not windows. Without this test two linked nodes would keep adding
        // each other and the outer loop would not end.
        for (const Located& f : found) known = known || f.second == m.second;
        if (!known) found.push_back(m);
      }
  return found;
}

// The node and the other members of its Everything ring.
std::vector<Located> EverythingRing(TDiagramForm* window, IntersectionLink* node) {
  std::vector<Located> found;
  if (!window || !node) return found;
  ResolveIntersectionLinks();
  found.push_back({window, node});
  // Follows the one ring only; unlike LinkedClosure it does not go on into the members' rings of
  // other kinds.
  for (const Located& m : RingMembers(node, LKEverything, CountAll())) found.push_back(m);
  return found;
}

// Turns saved numbers back into pointers. The window is handed out even when the intersection is
// not found, and is null when the diagram is not, so callers test the node or its timing first.
IntersectionLink* Find(int diagram, int intersection, TDiagramForm** window = nullptr) {
  TDiagramForm* w = StrictArterialFrameAt(diagram);
  if (window) *window = w;
  return w ? IntersectionAt(w, intersection) : nullptr;
}

void Repaint(TDiagramForm* window) {
  if (!window) return;
  // The flag is set before the repaint request, so that the pages already count as stale when the
  // diagram is redrawn.
  window->FDiagramFlags |= DFPagesStale;
  window->InvalidateDiagram();
}

}  // namespace

void RecomputeBothDirections(TDiagramForm* window, IntersectionLink* node, int plan, bool widths) {
  IntersectionTimingRecord* t = TimingOf(node, plan);
  if (!window || !t) return;
  // The cycle of the plan passed in, which need not be the current one: the offset reference undo
  // calls this for every plan.
  const double cycle = PlanCycleLength(plan);
  for (int d = 0; d < 2; ++d) {
    if (widths)
      RecomputeBandWidths(window->ArterialParms(), node->Parameters().Record, *t, d, cycle);
    else
      RecomputeBandOffsets(window->ArterialParms(), node->Parameters().Record, *t, d, cycle);
  }
}

// ---- Offsets -----------------------------------------------------------------------

TUndoOffset::TUndoOffset(TDiagramForm* diagram, IntersectionLink* intersection)
    : TUndoIntersectionOperation(diagram, intersection), plan_(CurrentPlanIndex()) {
  const IntersectionTimingRecord* own = TimingOf(intersection, plan_);
  // Without a timing of its own members_ stays empty, which Undo takes as nothing to restore.
  if (!own) return;
  offset_ = own->Offset;
  for (const auto& [w, n] : LinkedClosure(diagram, intersection)) {
    const IntersectionTimingRecord* t = TimingOf(n, plan_);
    if (!t) continue;
    // Keeps index numbers rather than pointers, and the whole timing record by value, so Undo can
    // look each member up afresh.
    members_.push_back({IndexOfArterialFrame(w), IndexOfIntersection(w, n), *t});
  }
}

bool TUndoOffset::Undo() {
  if (!TUndoIntersectionOperation::Undo()) return false;
  IntersectionTimingRecord* own = TimingOf(intersection_, plan_);
  // Having nothing to put back still counts as success. The intersection's own offset decides for
  // the whole group: if it equals the saved one, no linked copy is written either.
  if (!own || members_.empty() || own->Offset == offset_) return true;
  for (const Member& m : members_) {
    TDiagramForm* w = nullptr;
    IntersectionTimingRecord* t = TimingOf(Find(m.diagram, m.intersection, &w), plan_);
    // A member whose diagram, intersection or plan timing can no longer be found is passed over,
    // and the others are still restored.
    if (!t) continue;
    *t = m.timing;
    Repaint(w);
  }
  return true;
}

// ---- Geographic measurements and names -------------------------------------------------

TUndoEditIntersectionGPSPosition::TUndoEditIntersectionGPSPosition(TDiagramForm* diagram,
                                                                   IntersectionLink* intersection)
    : TUndoIntersectionOperation(diagram, intersection) {
  for (const auto& [w, n] : EverythingRing(diagram, intersection)) {
    const TIntersectionParameters& p = n->Parameters();
    members_.push_back(
        {IndexOfArterialFrame(w), IndexOfIntersection(w, n), p.Measurements, p.Record.LayoutX, p.Record.LayoutY});
  }
}

bool TUndoEditIntersectionGPSPosition::Undo() {
  if (!TUndoIntersectionOperation::Undo()) return false;
  for (const Member& m : members_) {
    TDiagramForm* w = nullptr;
    IntersectionLink* n = Find(m.diagram, m.intersection, &w);
    if (!n) continue;
    TIntersectionParameters& p = n->Parameters();
    p.Measurements = m.measurements;
    p.Record.LayoutX = m.layoutX;
    p.Record.LayoutY = m.layoutY;
    arterialListEvents().refreshTripLogs(w);
  }
  // Runs after the loop, when every member found again already holds its saved measurements and
  // layout position.
  SyncLinkedCopies(diagram_, intersection_);
  arterialListEvents().refreshNetworkLayout();
  return true;
}

TUndoRenameIntersection::TUndoRenameIntersection(TDiagramForm* diagram, IntersectionLink* intersection)
    : TUndoIntersectionOperation(diagram, intersection) {
  if (intersection && intersection->Intersection) name_ = intersection->Parameters().Record.Name;
}

bool TUndoRenameIntersection::Undo() {
  if (!TUndoIntersectionOperation::Undo()) return false;
  intersection_->Parameters().Record.Name = name_;
  NotifyDocumentChange(DCArterials);
  return true;
}

// ---- Timing choices of the node -------------------------------------------------------

TUndoPhaseSequence::TUndoPhaseSequence(TDiagramForm* diagram, int approach, IntersectionLink* intersection)
    : TUndoIntersectionOperation(diagram, intersection), plan_(CurrentPlanIndex()), approach_(approach & 3) {
  // The plan is fixed at construction, so Undo acts on that plan even if another has become
  // current. The mask keeps the approach within 0 to 3, for example 5 becomes 1, before it is used
  // as an index.
  if (const IntersectionTimingRecord* t = TimingOf(intersection, plan_)) {
    phasing_ = t->Approaches[approach_].LeftTurnPhasing;
    opposite_ = t->Approaches[OppositeApproach[approach_]].LeftTurnPhasing;
  }
}

bool TUndoPhaseSequence::Undo() {
  if (!TUndoIntersectionOperation::Undo()) return false;
  IntersectionTimingRecord* t = TimingOf(intersection_, plan_);
  if (!t) return true;
  // References into the timing record, so the assignments below change the model directly.
  uint8_t& phasing = t->Approaches[approach_].LeftTurnPhasing;
  uint8_t& opposite = t->Approaches[OppositeApproach[approach_]].LeftTurnPhasing;
  if (phasing == phasing_ && opposite == opposite_) return true;
  phasing = phasing_;
  opposite = opposite_;
  // Needs the phasing back in place, because it works from the timing record. False selects band
  // offsets; the sync follows so that it sees the recomputed record.
  RecomputeBothDirections(diagram_, intersection_, plan_, false);
  SyncLinkedCopies(diagram_, intersection_);
  return true;
}

TUndoCycleLength::TUndoCycleLength(TDiagramForm* diagram, IntersectionLink* intersection)
    : TUndoIntersectionOperation(diagram, intersection), plan_(CurrentPlanIndex()) {
  if (const IntersectionTimingRecord* t = TimingOf(intersection, plan_)) code_ = t->AdjustedCycle;
}

bool TUndoCycleLength::Undo() {
  if (!TUndoIntersectionOperation::Undo()) return false;
  IntersectionTimingRecord* t = TimingOf(intersection_, plan_);
  if (!t || t->AdjustedCycle == code_) return true;
  t->AdjustedCycle = code_;
  // True selects band widths here, where the phase sequence and reference point undos recompute
  // offsets.
  RecomputeBothDirections(diagram_, intersection_, plan_, true);
  SyncLinkedCopies(diagram_, intersection_);
  return true;
}

TUndoOffsetReference::TUndoOffsetReference(TDiagramForm* diagram, IntersectionLink* intersection)
    : TUndoIntersectionOperation(diagram, intersection) {
  if (intersection && intersection->Intersection) code_ = intersection->Parameters().Record.OffsetReferencePoint;
}

bool TUndoOffsetReference::Undo() {
  if (!TUndoIntersectionOperation::Undo()) return false;
  uint8_t& code = intersection_->Parameters().Record.OffsetReferencePoint;
  if (code == code_) return true;
  code = code_;
  // The reference point sits in the intersection's record and not in a plan's timing, so the band
  // offsets of every plan are recomputed, not just those of the current one.
  for (int plan = 0; plan < int(intersection_->Parameters().Timings.size()); ++plan)
    RecomputeBothDirections(diagram_, intersection_, plan, false);
  SyncLinkedCopies(diagram_, intersection_);
  return true;
}

TUndoBandAction::TUndoBandAction(TDiagramForm* diagram, int direction, IntersectionLink* intersection)
    : TUndoIntersectionOperation(diagram, intersection), plan_(CurrentPlanIndex()), direction_(direction & 1) {
  if (const IntersectionTimingRecord* t = TimingOf(intersection, plan_))
    action_ = t->Directions[direction_].Bands[0].Action;
}

bool TUndoBandAction::Undo() {
  if (!TUndoIntersectionOperation::Undo()) return false;
  // Only the first band's action is written; no band values are recomputed and no copies
  // synchronised.
  if (IntersectionTimingRecord* t = TimingOf(intersection_, plan_)) t->Directions[direction_].Bands[0].Action = action_;
  return true;
}

// ---- Downstream ------------------------------------------------------------------------

TUndoDownstreamOperation::TUndoDownstreamOperation(TDiagramForm* diagram, int direction, IntersectionLink* intersection,
                                                   bool synchronise)
    : TUndoIntersectionOperation(diagram, intersection),
      direction_(direction & 1),
      plan_(CurrentPlanIndex()),
      synchronise_(synchronise) {
  // Starts at the neighbour, so values_[0] belongs to the first intersection downstream. All
  // fields are saved whichever subclass is built; its Restore picks the ones it needs.
  for (IntersectionLink* n = Downstream(intersection, direction_); n; n = Downstream(n, direction_)) {
    Values v;
    const ApproachRecord& a = n->Parameters().Record.Approaches[direction_];
    v.lanes = a.LaneGroups[0].Lanes;
    v.saturationFlow = a.DownstreamSaturationFlow;
    if (const IntersectionTimingRecord* t = TimingOf(n, plan_)) {
      v.designSpeed = t->Approaches[direction_].DesignSpeed;
      v.postedSpeed = t->Approaches[direction_].PostedSpeed;
      v.volume = t->Approaches[direction_].Volumes[0].Volume;
      v.bandAction = t->Directions[direction_].Bands[0].Action;
    }
    // Added even when the node has no timing in this plan, with zeros in the timing fields.
    // Skipping it would shift later entries and give Undo the wrong values for the nodes beyond.
    values_.push_back(v);
  }
}

bool TUndoDownstreamOperation::Undo() {
  if (!TUndoIntersectionOperation::Undo()) return false;
  size_t i = 0;
  // Pairs nodes and values by distance from the intersection and stops at the shorter of the two.
  // With three saved values and two nodes now downstream, the first two values are used.
  for (IntersectionLink* n = Downstream(intersection_, direction_); n && i < values_.size();
       n = Downstream(n, direction_), ++i) {
    Restore(n, plan_, values_[i]);
    if (synchronise_) SyncLinkedCopies(diagram_, n);
  }
  return true;
}

void TUndoDownstreamSpeedAction::Restore(IntersectionLink* node, int plan, const Values& saved) const {
  if (IntersectionTimingRecord* t = TimingOf(node, plan)) {
    t->Approaches[direction_].DesignSpeed = saved.designSpeed;
    t->Approaches[direction_].PostedSpeed = saved.postedSpeed;
  }
}

// Lanes and saturation flow are kept in the intersection's record, not per plan, so the plan is
// not needed.
void TUndoDownstreamLanesAction::Restore(IntersectionLink* node, int /*plan*/, const Values& saved) const {
  ApproachRecord& a = node->Parameters().Record.Approaches[direction_];
  a.LaneGroups[0].Lanes = saved.lanes;
  a.DownstreamSaturationFlow = saved.saturationFlow;
}

void TUndoDownstreamDownStreamCapacityAction::Restore(IntersectionLink* node, int /*plan*/, const Values& saved) const {
  node->Parameters().Record.Approaches[direction_].DownstreamSaturationFlow = saved.saturationFlow;
}

void TUndoDownstreamVolumesAction::Restore(IntersectionLink* node, int plan, const Values& saved) const {
  if (IntersectionTimingRecord* t = TimingOf(node, plan)) t->Approaches[direction_].Volumes[0].Volume = saved.volume;
}

void TUndoDownstreamBandAction::Restore(IntersectionLink* node, int plan, const Values& saved) const {
  if (IntersectionTimingRecord* t = TimingOf(node, plan)) t->Directions[direction_].Bands[0].Action = saved.bandAction;
}

TUndoQueueLaneGroup::TUndoQueueLaneGroup(TDiagramForm* diagram, int approach, IntersectionLink* intersection)
    : TUndoIntersectionOperation(diagram, intersection), approach_(approach & 3) {
  if (!intersection || !intersection->Intersection) return;
  groups_.push_back(intersection->Parameters().Record.Approaches[approach_].QueueLaneGroup);
  // Approaches 0 and 1 double as travel directions and go on downstream; 2 and 3 keep just the
  // intersection's own group.
  if (approach_ >= 2) return;
  for (IntersectionLink* n = Downstream(intersection, approach_); n; n = Downstream(n, approach_))
    groups_.push_back(n->Parameters().Record.Approaches[approach_].QueueLaneGroup);
}

bool TUndoQueueLaneGroup::Undo() {
  if (!TUndoIntersectionOperation::Undo()) return false;
  size_t i = 0;
  // Starts at the intersection itself, matching groups_[0]. For approaches 2 and 3 the size test
  // ends the loop after one step, so the neighbour Downstream would return is not written.
  for (IntersectionLink* n = intersection_; n && i < groups_.size(); n = Downstream(n, approach_), ++i)
    n->Parameters().Record.Approaches[approach_].QueueLaneGroup = groups_[i];
  return true;
}

// ---- Network view ----------------------------------------------------------------------

TUndoNetworkMove::TUndoNetworkMove(TDiagramForm* diagram, IntersectionLink* intersection)
    : TUndoIntersectionOperation(diagram, intersection) {
  if (!intersection || !intersection->Intersection) return;
  x_ = intersection->Parameters().Record.LayoutX;
  y_ = intersection->Parameters().Record.LayoutY;
  handles_ = GetCurveHandles(intersection->Parameters().Record);
}

bool TUndoNetworkMove::Undo() {
  if (!TUndoIntersectionOperation::Undo()) return false;
  IntersectionLink* node = intersection_;
  node->Parameters().Record.LayoutX = x_;
  node->Parameters().Record.LayoutY = y_;
  SetCurveHandles(node->Parameters().Record, handles_);
  // Copies from the node's record, so position and handles must be restored first.
  MirrorNetworkPosition(diagram_, node);
  arterialListEvents().refreshNetworkLayout();
  return true;
}

void MirrorNetworkPosition(TDiagramForm* diagram, IntersectionLink* node, bool withHandles) {
  if (!diagram || !node || !node->Intersection) return;
  ResolveIntersectionLinks();
  // A live reference stays valid as the source throughout, because RingMembers leaves out the node
  // itself.
  const IntersectionRecord& r = node->Parameters().Record;
  const CurveHandles handles = GetCurveHandles(r);
  const int forward = EffectiveForwardOrientation(diagram->ArterialParms(), r);
  for (const auto& [w, m] : RingMembers(node, LKEverything, CountAll())) {
    if (!m->Intersection) continue;
    m->Parameters().Record.LayoutX = r.LayoutX;
    m->Parameters().Record.LayoutY = r.LayoutY;
    if (!withHandles) continue;
    // The value -1 marks a member without a window; the test for other >= 0 below keeps it from
    // being passed to ApproachDirectionName.
    const int other = w ? EffectiveForwardOrientation(w->ArterialParms(), m->Parameters().Record) : -1;
    if (other == forward)
      SetCurveHandles(m->Parameters().Record, handles);
    else if (other >= 0 && ApproachDirectionName(other, 1) == forward)
      SetCurveHandles(m->Parameters().Record, handles.swapped());
  }
}

// ---- Estimated coordinates ----------------------------------------------------------------

TUndoExtrapolateGPSPositions::TUndoExtrapolateGPSPositions() {
  int d = 0;
  ForEachArterialFrame([&](TDiagramForm* w) {
    ++d;
    int i = 0;
    // Packs both numbers, counted from 1, into one key: diagram 2, intersection 3 gives 2 x 65536
    // + 3 = 131075. Numbers from 65536 up are left out because they would spill into the diagram
    // part. The frame order here must agree with the numbering Find uses.
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next)
      if (++i < 65536 && n->Parameters().Measurements.empty()) unmeasured_.push_back(int32_t(d) * 65536 + int32_t(i));
  });
}

bool TUndoExtrapolateGPSPositions::Undo() {
  for (int32_t key : unmeasured_) {
    TDiagramForm* w = nullptr;
    // Reverses the packing: 131075 / 65536 is 2 and the remainder is 3.
    IntersectionLink* n = Find(key / 65536, key % 65536, &w);
    // Intersections that are gone or still unmeasured are skipped, so trip logs are refreshed only
    // where measurements are really removed.
    if (!n || n->Parameters().Measurements.empty()) continue;
    n->Parameters().Measurements.clear();
    arterialListEvents().refreshTripLogs(w);
  }
  arterialListEvents().refreshNetworkLayout();
  return true;
}

}  // namespace wl
