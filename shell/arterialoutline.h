#pragma once
// What the "Arterial Outline" window shows and allows, without the window:
// the tree of arterials and their intersections, the list of link rings as
// bracketed blocks, moving the blocks of one intersection to the top, and
// the enabling and hints of the actions for a selection.
#include "model/diagramform.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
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

// Whether the diagram is still in the document and the intersection (when
// given) still on it: the window's entries may outlive what they name until
// it rebuilds.
bool OutlineNodeExists(const TDiagramForm* diagram, const IntersectionLink* link);

// "Enter Distance": where a new intersection goes between A and the next one,
// B. Shown values are the user's distance unit (feet x Factor).
struct OutlineDistanceQuestion {
  QString Prompt;  // Distance (unit) from "A":
  QString Range;   // [low ... high] unit
  double Factor = 1;
  int Decimals = 1;
  double LowFeet = 0.1, HighFeet = 0, InitialFeet = 0;
};
OutlineDistanceQuestion OutlineDistanceQuestionFor(const IntersectionLink* a, const IntersectionLink* b);
// The answer in feet; nullopt when cancelled.
using AskOutlineDistance = std::function<std::optional<double>(const OutlineDistanceQuestion&)>;

// Add for an intersection: a new intersection in the diagram after `after`
// (nullptr: before the first), asking its distance when it goes between two.
// Undoable. nullptr when the question was cancelled.
IntersectionLink* OutlineAddIntersection(TDiagramForm* diagram, IntersectionLink* after, const AskOutlineDistance& ask);
// Delete: the intersection (refused on an arterial of two) or, without one,
// the whole diagram. Undoable. True when something went.
bool OutlineDelete(TDiagramForm* diagram, IntersectionLink* link);
// Duplicate: a copy of the arterial after its questions, linked to the
// original as answered. Undoable. nullptr when refused or cancelled.
TDiagramForm* DuplicateArtery(TDiagramForm* original);
// Break Link: after its question, takes the entry's intersection out of its
// ring of the entry's kind. Undoable. True when broken.
bool OutlineBreakLink(const OutlineLinkEntry& entry);
// In-place renaming of an intersection or (link nullptr) an arterial. Undoable.
void RenameOutlineNode(TDiagramForm* diagram, IntersectionLink* link, const QString& text);
// Whether dragging `from` onto `to` may link (or join) them.
bool OutlineDropAccepted(TDiagramForm* fromDiagram, IntersectionLink* from, TDiagramForm* toDiagram,
                         IntersectionLink* to);

}  // namespace wl
