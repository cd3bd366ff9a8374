/*
 * Turns the scope chosen in a parameter dialog into the intersections and approaches that receive
 * the values. A target without a diagram or node gives an empty list.
 */
#include "editing/parameterscope.h"

#include "model/lists.h"
#include "model/network.h"
#include "model/tables.h"

namespace wl {

std::vector<ScopeIntersection> ScopeIntersections(const ParameterTarget& target, const ParameterScope& scope) {
  std::vector<ScopeIntersection> out;
  if (!target.Diagram || !target.Node) return out;
  auto add = [&](TDiagramForm* w, IntersectionLink* n) {
    if (!n->Intersection) return;
    IntersectionTimingRecord* timing = n->Parameters().Timing(CurrentPlanIndex());
    if (!timing) return;
    ScopeIntersection x{w, n, &n->Parameters().Record, timing};
    // Without AllIntersections, an own intersection with editor records gets Direct false and its
    // node stays untouched. With it, the entry carries Own and is Direct as well.
    if (n == target.Node) x.Own = target.Own;
    x.Direct = !x.Own || scope.AllIntersections;
    out.push_back(x);
  };
  if (!scope.AllIntersections) {
    add(target.Diagram, target.Node);
    return out;
  }
  auto addDiagram = [&add](TDiagramForm* w) {
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) add(w, n);
  };
  if (scope.AllArteries)
    ForEachArterialFrame(addDiagram);
  else
    addDiagram(target.Diagram);
  return out;
}

std::vector<int> ScopeApproaches(const TDiagramForm* own, const TDiagramForm* target, int approach,
                                 bool allApproaches) {
  // A missing diagram counts as orientation 0. The list has four entries or one, never none.
  const int source = own ? own->ArterialParms().Orientation : 0;
  const int into = target ? target->ArterialParms().Orientation : 0;
  std::vector<int> out;
  if (allApproaches)
    for (int h = 0; h < ApproachCount; ++h) out.push_back(MapApproach(h, into, source));
  else
    out.push_back(MapApproach(approach & 3, into, source));
  return out;
}

}  // namespace wl
