#include "editing/parameterscope.h"

#include "model/lists.h"
#include "model/tables.h"

namespace wl {

std::vector<ScopeIntersection> ScopeIntersections(const ParameterTarget& target, const ParameterScope& scope) {
  std::vector<ScopeIntersection> out;
  if (!target.Diagram || !target.Node) return out;
  if (!scope.AllIntersections) {
    out.push_back({target.Diagram, target.Node});
    return out;
  }
  auto addDiagram = [&out](TDiagramForm* w) {
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) out.push_back({w, n});
  };
  if (scope.AllArteries)
    ForEachArterialFrame(addDiagram);
  else
    addDiagram(target.Diagram);
  return out;
}

std::vector<int> ScopeApproaches(const TDiagramForm* own, const TDiagramForm* target, int approach,
                                 bool allApproaches) {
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
