/*
 * Turns the document's diagrams and intersection links into the rows an outline shows, works out
 * which actions a selection allows, and carries out the edits behind them. Links appear here in
 * two forms: rings of LinkedNode pointers, read after ResolveIntersectionLinks, and LinkSlots
 * holding artery and intersection numbers, which the edits rewrite before calling
 * MarkLinksChanged. Rows keep plain pointers into the document, so an edit first asks
 * OutlineNodeExists whether its target is still there. The questions asked here come before the
 * first change, so cancelling one leaves the document as it was.
 */
#include "shell/arterialoutline.h"

#include "model/arteryedits.h"
#include "model/document.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/scales.h"
#include "model/tables.h"
#include "model/undohooks.h"
#include "model/units.h"
#include "platform/prompt.h"

#include <algorithm>
#include <array>

namespace wl {

OutlineLinkList BuildOutlineLinkList() {
  OutlineLinkList list;
  if (!FirstArterialFrame()) return list;
  ResolveIntersectionLinks();
  // One set per kind, because an intersection can stand in a ring of each kind and must be listed
  // once for each of them.
  std::array<IntersectionSet, LinkKindCount> listed;
  ForEachIntersection([&](TDiagramForm* window, IntersectionLink* r) {
    for (int k = 0; k < LinkKindCount; ++k) {
      // A node linked to itself is a ring of one, which means unlinked, and gets no block.
      if (r->LinkedNode[k] == r || !r->LinkedNode[k] || listed[size_t(k)].count(r)) continue;
      TDiagramForm* w = window;
      IntersectionLink* m = r;
      // A ring that does not return to its start ends at its first repeated member.
      while (m && !listed[size_t(k)].count(m)) {
        IntersectionLink* next = m->LinkedNode[k];
        // For a ring A, C, B found at A the roles are first, middle and last. The next node is
        // compared with r because the ring closes there.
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

// Cuts the list at the entries with the role RingFirst and sorts whole blocks into two lists, so
// no ring is torn apart. With blocks A B, C D, A E and node A the result is A B, A E, C D.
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
  // An arterial of two intersections cannot lose one, so there only the diagram node can be
  // deleted.
  a.Delete = node && (!s.Link || CountIntersections(s.Diagram) > 2);
  a.Duplicate = node && !s.Link;
  a.FindLinks = node && s.Link;
  a.BreakLink = a.FindLinksToLink = a.EditLinkedIntersection = a.EditLinkedDiagram = a.ViewLinkedDiagram =
      s.ListEntrySelected;
  const QString what = node && s.Link ? QStringLiteral("Intersection") : QStringLiteral("Artery/Diagram");
  a.EditHint = QStringLiteral("Edit Selected %1").arg(what);
  a.DeleteHint = QStringLiteral("Delete Selected %1").arg(what);
  // An expanded or childless diagram node makes Add insert an intersection before the first one.
  // Only an empty selection or a collapsed node with children makes it add an arterial.
  a.AddsArtery = !node || (!s.Link && s.CollapsedWithChildren);
  a.AddHint = a.AddsArtery ? QStringLiteral("Add New Artery/Diagram")
                           : QStringLiteral("Add New Intersection after Selection");
  return a;
}

bool OutlineNodeExists(const TDiagramForm* diagram, const IntersectionLink* link) {
  // The index functions count from 1 and give 0 for not found. The diagram is looked up first, so
  // one that has gone is not passed on to IndexOfIntersection.
  return diagram && IndexOfArterialFrame(diagram) && (!link || IndexOfIntersection(diagram, link));
}

OutlineDistanceQuestion OutlineDistanceQuestionFor(const IntersectionLink* a, const IntersectionLink* b) {
  OutlineDistanceQuestion q;
  const int unit = DistanceUnit();
  const QString name = DistanceUnitName(LongDistanceNames, unit);
  q.Factor = DistanceUnitFactor(unit);
  q.Decimals = unit == 2 || unit == 4 ? 4 : 1;
  // The distance of B is measured from the intersection before it, so it is the whole gap to be
  // divided. With 1000 feet and a factor of 1 the range reads 0.1 to 1000 and the suggestion is
  // 500.
  q.HighFeet = b ? double(b->Parameters().Record.Distance) : 0.0;
  q.InitialFeet = q.HighFeet / 2;
  q.Prompt = QStringLiteral("Distance (%1) from \"%2\":").arg(name, a ? IntersectionDisplayName(a->Parameters()) : QString());
  q.Range = QString::asprintf("[%.4g ... %.4g] ", q.LowFeet * q.Factor, q.HighFeet * q.Factor) + name;
  return q;
}

IntersectionLink* OutlineAddIntersection(TDiagramForm* d, IntersectionLink* after, const AskOutlineDistance& ask) {
  if (!OutlineNodeExists(d, after)) return nullptr;
  // The new intersection's number, counted from 1. Of three intersections, adding after the second
  // gives 3 and asks for a distance; adding after the third gives 4, has no next one and asks
  // nothing.
  const int n = after ? IndexOfIntersection(d, after) + 1 : 1;
  const int count = CountIntersections(d);
  double distance = 0;
  if (n > 1 && count >= n) {
    const std::optional<double> answer =
        ask ? ask(OutlineDistanceQuestionFor(IntersectionAt(d, n - 1), IntersectionAt(d, n))) : std::nullopt;
    if (!answer) return nullptr;
    distance = *answer;
  }
  // Links name intersections by number, so they are renumbered while the node at n is still the
  // one about to move up.
  if (count >= n) RenumberLinksAfter(d, IntersectionAt(d, n), +1);
  IntersectionLink* node = InsertIntersection(d, n, true);
  TIntersectionParameters& x = node->Parameters();
  // Per travel direction the design speed comes from upstream (forward: the
  // previous intersection, reverse: the next), else from downstream.
  for (int dir = 0; dir < 2; ++dir) {
    IntersectionLink* up = dir == 0 ? node->Previous : node->Next;
    IntersectionLink* down = dir == 0 ? node->Next : node->Previous;
    IntersectionLink* source = up ? up : down;
    if (!source) continue;
    for (size_t p = 0; p < x.Timings.size(); ++p)
      if (const IntersectionTimingRecord* t = source->Parameters().Timing(int(p)))
        x.Timings[p].Approaches[dir].DesignSpeed = t->Approaches[dir].DesignSpeed;
  }
  if (node == d->FFirstIntersection) {
    if (node->Next) node->Next->Parameters().Record.Distance = 500.0f;
    SetThroughBandAction(node, 0, BAContinue);
  } else if (node == d->FLastIntersection) {
    SetThroughBandAction(node, 1, BAContinue);
  } else {
    // The gap is split, not stretched: 1000 feet divided at 300 gives 300 and 700, so the
    // intersections further on keep their positions.
    x.Record.Distance = float(distance);
    node->Next->Parameters().Record.Distance -= float(distance);
  }
  if (d->FDiagramParms.HScaleUnlocked) {
    FitHorizontalScale(*d);
    PlaceFirstIntersection(*d);
    EqualizeDiagramScales(d);
  }
  d->InvalidateDiagram();
  MarkLinksChanged();
  arterialListEvents().refreshNetworkLayout();
  MarkDocumentChanged(DCArterials, true, d, node);
  return node;
}

bool OutlineDelete(TDiagramForm* diagram, IntersectionLink* link) {
  if (!OutlineNodeExists(diagram, link)) return false;
  const bool done = link ? DeleteIntersection(diagram, link, true) : DeleteArterialFrame(diagram, true);
  if (done) {
    MarkLinksChanged();
    arterialListEvents().refreshNetworkLayout();
  }
  return done;
}

TDiagramForm* DuplicateArtery(TDiagramForm* o) {
  constexpr int help = 68;
  if (!OutlineNodeExists(o, nullptr)) {
    messageDlg(QStringLiteral("Cannot duplicate.  No artery selected."), PromptKind::Information, PbOk | PbHelp, help);
    return nullptr;
  }
  const PromptButton all =
      messageDlg(QStringLiteral("Link all intersections between original and duplicate arteries?"),
                 PromptKind::Confirmation, PbYesNoCancel | PbHelp, help);
  if (all != PbYes && all != PbNo) return nullptr;
  const bool linkAll = all == PbYes;
  bool external = false;
  if (!linkAll && (HasLinksToOtherArteries(o, LKEverything) || HasLinksToOtherArteries(o, LKAllTimings) ||
                   HasLinksToOtherArteries(o, LKOffsetsOnly))) {
    const PromptButton answer =
        messageDlg(QStringLiteral("This artery is linked to other arteries.\r\nCopy external links as well?"),
                   PromptKind::Confirmation, PbYesNoCancel | PbHelp, help);
    if (answer != PbYes && answer != PbNo) return nullptr;
    external = answer == PbYes;
  }

  TDiagramForm* n = CreateArterialFrame(false, true);
  const uint16_t nNew = uint16_t(IndexOfArterialFrame(n)), nOld = uint16_t(IndexOfArterialFrame(o));
  DiagramParmRecord& view = n->FDiagramParms;
  const DiagramParmRecord& from = o->FDiagramParms;
  view.DiagramType = from.DiagramType;
  view.ShowBothRings = from.ShowBothRings;
  view.CenterOnPage = from.CenterOnPage;
  view.Width = from.Width;
  view.LeftMargin = from.LeftMargin;
  view.HorizontalScale = from.HorizontalScale;
  view.HScaleUnlocked = from.HScaleUnlocked;
  n->FTimingPlanLayouts = o->FTimingPlanLayouts;
  n->FLabelFonts = o->FLabelFonts;
  n->FArterial = o->FArterial;
  n->Caption = o->Caption;

  int b = 1;
  for (IntersectionLink* source = o->FFirstIntersection; source; source = source->Next, ++b) {
    IntersectionLink* copy = InsertIntersection(n, b, false);
    TIntersectionParameters& x = copy->Parameters();
    // The record brings the original's slots along, so the copy starts out pointing where the
    // original points. The copy must be made before the original's own slots are changed below.
    x.Record = source->Parameters().Record;
    x.Timings = source->Parameters().Timings;
    x.Measurements = source->Parameters().Measurements;
    LinkSlot* copySlots = x.Record.LinkSlots;
    LinkSlot* own = source->Parameters().Record.LinkSlots;
    const LinkSlot itself{nNew, uint16_t(b)};
    // Say intersection 2 of artery 1 pointed to {5, 4} and the new artery is 3. The original now
    // points to {3, 2} and the copy still to {5, 4}, so the ring gains one member. An unlinked
    // original pointed to itself, {1, 2}, and forms a ring of two with its copy.
    if (linkAll) {
      // The copy follows its original in the original's Everything ring;
      // links of the other kinds stay within the copy.
      own[LKEverything] = itself;
      for (int k = LKAllTimings; k < LinkKindCount; ++k) {
        // A link inside the old artery keeps its intersection number and moves to the new artery.
        // A link to another artery becomes a link of the copy to itself, which means none.
        if (copySlots[k].Artery != nOld) copySlots[k].Intersection = uint16_t(b);
        copySlots[k].Artery = nNew;
      }
      continue;
    }
    for (int k = 0; k < LinkKindCount; ++k) {
      if (copySlots[k].Artery == nOld)
        copySlots[k].Artery = nNew;
      else if (external)
        own[k] = itself;  // the copy joins the external ring after its original
      else
        copySlots[k] = itself;
    }
  }
  if (n->FLastIntersection) UpdateMaximumCapacity();
  MarkLinksChanged();
  MarkDocumentChanged(DCArterials, false, n);
  return n;
}

bool OutlineBreakLink(const OutlineLinkEntry& e) {
  if (!OutlineNodeExists(e.Diagram, e.Link) || e.Kind >= LinkKindCount) return false;
  const QString text = QStringLiteral("Break the link to\n   %1\n of\n   %2\n?")
                           .arg(IntersectionDisplayName(e.Link->Parameters()), e.Diagram->Caption);
  if (messageDlg(text, PromptKind::Confirmation, PbYesNo | PbHelp, 71) != PbYes) return false;
  undoRecorder().LinkIntersection(e.Diagram, e.Kind, nullptr, e.Link, nullptr, false);
  IntersectionLink* p = PreviousInLinkRing(e.Link, e.Kind);
  // One swap takes the node out: p pointed to the node and the node to its successor, and
  // afterwards p points to the successor and the node to itself. In a ring of two both end up
  // unlinked.
  if (p && p != e.Link)
    std::swap(p->Parameters().Record.LinkSlots[e.Kind], e.Link->Parameters().Record.LinkSlots[e.Kind]);
  MarkLinksChanged();
  if (e.Kind == LKEverything) arterialListEvents().refreshNetworkLayout();
  MarkDocumentChanged(DCArterials, true, e.Diagram, e.Link);
  return true;
}

void RenameOutlineNode(TDiagramForm* diagram, IntersectionLink* link, const QString& text) {
  if (!OutlineNodeExists(diagram, link)) return;
  if (link) {
    undoRecorder().RenameIntersection(diagram, link);
    link->Parameters().Record.Name.assign(text.left(63));
  } else {
    undoRecorder().RenameDiagram(diagram);
    // The stored name is cut to 63 characters, while the caption takes the whole text.
    diagram->ArterialParms().Name.assign(text.left(63));
    diagram->Caption = text;
  }
  diagram->InvalidateDiagram();
  MarkDocumentChanged(link ? DCIntersection : DCArterial, true, diagram, link);
}

bool OutlineDropAccepted(TDiagramForm* fromDiagram, IntersectionLink* from, TDiagramForm* toDiagram,
                         IntersectionLink* to) {
  if (!OutlineNodeExists(fromDiagram, from) || !OutlineNodeExists(toDiagram, to) || !from || !to) return false;
  if (CanJoinArteries(from, to, fromDiagram, toDiagram)) return true;
  return from != to && !InSameLinkRingByPointer(from, to);
}

}  // namespace wl
