#pragma once
// What the "Arterial Outline" window shows and allows, without the window:
// the tree of arterials and their intersections, the list of link rings as
// bracketed blocks, moving the blocks of one intersection to the top, and
// the enabling and hints of the actions for a selection.
#include "model/diagramform.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace wl {

// Role of a link-list entry in its ring's block.
enum OutlineRingRole : uint8_t { RingMiddle = 0, RingFirst = 1, RingLast = 255 };

struct OutlineLinkEntry {
  TDiagramForm* Diagram = nullptr;
  IntersectionLink* Link = nullptr;
  uint8_t Role = RingMiddle;
  uint8_t Kind = LKEverything;
};
using OutlineLinkList = std::vector<OutlineLinkEntry>;

// Every ring of linked intersections once, as a block starting at its member
// that comes first in diagram and artery order, walked along the ring; for
// each diagram, intersection and kind in that order. Resolves links first.
OutlineLinkList BuildOutlineLinkList();

// Moves every block that holds the node to the top of the list, each kept in
// its order and the blocks in the order they stood.
void MoveLinkBlocksToTop(OutlineLinkList& list, const IntersectionLink* node);

// One node of the tree: a diagram (Link nullptr) or an intersection of it.
struct OutlineNode {
  TDiagramForm* Diagram = nullptr;
  IntersectionLink* Link = nullptr;
  QString Text;
};
struct OutlineArtery {
  OutlineNode Node;
  std::vector<OutlineNode> Intersections;  // in artery order
};
// One root per diagram in ring order.
std::vector<OutlineArtery> BuildOutlineTree();
// The diagram node's text is the window caption, an intersection's its name.
QString OutlineNodeText(const TDiagramForm* diagram, const IntersectionLink* link);

// The tree's and the list's selection as the actions see it.
struct OutlineSelection {
  TDiagramForm* Diagram = nullptr;   // nullptr: nothing selected in the tree
  IntersectionLink* Link = nullptr;  // nullptr: the diagram node
  bool CollapsedWithChildren = false;
  bool ListEntrySelected = false;
};
struct OutlineActionStates {
  bool Edit = false, Delete = false, Copy = false, ViewDiagram = false, Duplicate = false, FindLinks = false;
  // The link list's actions.
  bool BreakLink = false, FindLinksToLink = false, EditLinkedIntersection = false, EditLinkedDiagram = false,
       ViewLinkedDiagram = false;
  // Whether Add makes a new arterial rather than an intersection.
  bool AddsArtery = true;
  QString EditHint, DeleteHint, AddHint;
};
OutlineActionStates OutlineActionStatesFor(const OutlineSelection& selection);

}  // namespace wl
