#include "shell/arterialoutline.h"

#include "model/lists.h"
#include "model/network.h"

#include <algorithm>
#include <array>

namespace wl {

OutlineLinkList BuildOutlineLinkList() {
  OutlineLinkList list;
  if (!FirstArterialFrame()) return list;
  ResolveIntersectionLinks();
  std::array<IntersectionSet, LinkKindCount> listed;
  ForEachIntersection([&](TDiagramForm* window, IntersectionLink* r) {
    for (int k = 0; k < LinkKindCount; ++k) {
      if (r->LinkedNode[k] == r || !r->LinkedNode[k] || listed[size_t(k)].count(r)) continue;
      TDiagramForm* w = window;
      IntersectionLink* m = r;
      // A ring that does not return to its start ends at its first repeated member.
      while (m && !listed[size_t(k)].count(m)) {
        IntersectionLink* next = m->LinkedNode[k];
        const uint8_t role = m == r ? RingFirst : next == r ? RingLast : RingMiddle;
        list.push_back({w, m, role, uint8_t(k)});
        listed[size_t(k)].insert(m);
        w = m->LinkedWindow[k];
        m = next;
      }
    }
  });
  return list;
}

void MoveLinkBlocksToTop(OutlineLinkList& list, const IntersectionLink* node) {
  OutlineLinkList found, rest;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = start + 1;
    while (end < list.size() && list[end].Role != RingFirst) ++end;
    const bool holds = std::any_of(list.begin() + qsizetype(start), list.begin() + qsizetype(end),
                                   [&](const OutlineLinkEntry& e) { return e.Link == node; });
    (holds ? found : rest).insert((holds ? found : rest).end(), list.begin() + qsizetype(start),
                                  list.begin() + qsizetype(end));
    start = end;
  }
  found.insert(found.end(), rest.begin(), rest.end());
  list = std::move(found);
}

QString OutlineNodeText(const TDiagramForm* diagram, const IntersectionLink* link) {
  if (link) return link->Parameters().Record.Name.toQString();
  return diagram ? diagram->Caption : QString();
}

std::vector<OutlineArtery> BuildOutlineTree() {
  std::vector<OutlineArtery> tree;
  ForEachArterialFrame([&](TDiagramForm* w) {
    OutlineArtery a;
    a.Node = {w, nullptr, OutlineNodeText(w, nullptr)};
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next)
      a.Intersections.push_back({w, n, OutlineNodeText(w, n)});
    tree.push_back(std::move(a));
  });
  return tree;
}

OutlineActionStates OutlineActionStatesFor(const OutlineSelection& s) {
  OutlineActionStates a;
  const bool node = s.Diagram != nullptr;
  a.Edit = a.Copy = a.ViewDiagram = node;
  a.Delete = node && (!s.Link || CountIntersections(s.Diagram) > 2);
  a.Duplicate = node && !s.Link;
  a.FindLinks = node && s.Link;
  a.BreakLink = a.FindLinksToLink = a.EditLinkedIntersection = a.EditLinkedDiagram = a.ViewLinkedDiagram =
      s.ListEntrySelected;
  const QString what = node && s.Link ? QStringLiteral("Intersection") : QStringLiteral("Artery/Diagram");
  a.EditHint = QStringLiteral("Edit Selected %1").arg(what);
  a.DeleteHint = QStringLiteral("Delete Selected %1").arg(what);
  a.AddsArtery = !node || (!s.Link && s.CollapsedWithChildren);
  a.AddHint = a.AddsArtery ? QStringLiteral("Add New Artery/Diagram")
                           : QStringLiteral("Add New Intersection after Selection");
  return a;
}

}  // namespace wl
