#include "editing/intersectionundo.h"

#include "model/diagramwindow.h"
#include "model/lists.h"

namespace wl {

namespace {

IntersectionTimingRecord* TimingOf(IntersectionLink* node, int plan) {
  return node && node->Intersection ? node->Parameters().Timing(plan) : nullptr;
}

// The node and every intersection reachable from it through link rings of
// any kind, each once, the node first.
std::vector<std::pair<TDiagramForm*, IntersectionLink*>> LinkedClosure(TDiagramForm* window, IntersectionLink* node) {
  std::vector<std::pair<TDiagramForm*, IntersectionLink*>> found;
  if (!window || !node) return found;
  ResolveIntersectionLinks();
  int total = 0;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink*) { ++total; });
  found.push_back({window, node});
  auto known = [&](const IntersectionLink* n) {
    for (const auto& f : found)
      if (f.second == n) return true;
    return false;
  };
  for (size_t i = 0; i < found.size() && int(found.size()) <= total; ++i) {
    IntersectionLink* from = found[i].second;
    for (int k = 0; k < LinkKindCount; ++k) {
      TDiagramForm* w = from->LinkedWindow[k];
      IntersectionLink* n = from->LinkedNode[k];
      // A damaged ring that does not come back stops after every node.
      for (int steps = 0; n && n != from && steps < total; ++steps) {
        if (!known(n)) found.push_back({w, n});
        TDiagramForm* nextWindow = n->LinkedWindow[k];
        n = n->LinkedNode[k];
        w = nextWindow;
      }
    }
  }
  return found;
}

void Repaint(TDiagramForm* window) {
  if (!window) return;
  window->FDiagramFlags |= DFPagesStale;
  window->InvalidateDiagram();
}

}  // namespace

// ---- Offsets -----------------------------------------------------------------------

TUndoOffset::TUndoOffset(TDiagramForm* diagram, IntersectionLink* intersection)
    : TUndoIntersectionOperation(diagram, intersection), plan_(CurrentPlanIndex()) {
  const IntersectionTimingRecord* own = TimingOf(intersection, plan_);
  if (!own) return;
  offset_ = own->Offset;
  for (const auto& [w, n] : LinkedClosure(diagram, intersection)) {
    const IntersectionTimingRecord* t = TimingOf(n, plan_);
    if (!t) continue;
    members_.push_back({IndexOfArterialFrame(w), IndexOfIntersection(w, n), *t});
  }
}

bool TUndoOffset::Undo() {
  if (!TUndoIntersectionOperation::Undo()) return false;
  IntersectionTimingRecord* own = TimingOf(intersection_, plan_);
  if (!own || members_.empty() || own->Offset == offset_) return true;
  for (const Member& m : members_) {
    TDiagramForm* w = StrictArterialFrameAt(m.diagram);
    IntersectionTimingRecord* t = TimingOf(w ? IntersectionAt(w, m.intersection) : nullptr, plan_);
    if (!t) continue;
    *t = m.timing;
    Repaint(w);
  }
  return true;
}

}  // namespace wl
