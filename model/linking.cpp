/*
 * Links copies of one intersection on different arterials and decides whose data survives.
 * LinkIntersections checks the request, records the undo, shifts the layout, joins the rings and
 * then copies data between the two sides, in that order, because the later steps change what the
 * earlier ones read. The crossing and neighbour queries follow the link slots stored in the
 * records, while the layout walks use the resolved link pointers and so need
 * ResolveIntersectionLinks first. The passes over shared IDs group the document's intersections
 * once through CommonIDCopies and then link the groups, ask about them or list them by distance.
 */
#include "model/linking.h"

#include "model/arteryedits.h"
#include "model/cyclechange.h"
#include "model/geogeometry.h"
#include "model/linked.h"
#include "model/linkrings.h"
#include "model/messageboxes.h"
#include "model/lists.h"
#include "model/movementnames.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/rings.h"
#include "model/undohooks.h"
#include "model/units.h"
#include "platform/installslots.h"
#include "platform/prompt.h"
#include "model/document.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace wl {

namespace {

LinkingEvents silentEvents;
// Not owned: nothing here deletes it, so whoever installs an object must keep it alive until
// another one or nullptr takes its place.
LinkingEvents* installedEvents = nullptr;

// A null window is read as an arterial with default parameters, so callers need no check of their
// own.
int forwardCode(const TDiagramForm* window, const IntersectionRecord& record) {
  static const ArterialParmRecord none{};
  return EffectiveForwardOrientation(window ? window->ArterialParms() : none, record);
}

int forwardCode(const TDiagramForm* window, const IntersectionLink* node) {
  return forwardCode(window, node->Parameters().Record);
}

// Neither the same direction as the code nor the opposite one.
bool runsAcross(int code, int memberCode) { return memberCode != code && memberCode != ApproachDirectionName(code, 1); }

// Calls f(window, member) for the members after the node along its ring of
// that kind, following the stored slots, until f returns true, the ring comes
// back or a slot names nothing. A ring that never comes back is followed no
// further than the document has intersections.
template <typename F>
void forEachStoredMember(IntersectionLink* node, int kind, F&& f) {
  RingWalkLimit limit;
  IntersectionLink* cur = node;
  for (int steps = 0; !limit.Reached(steps); ++steps) {
    const LinkSlot& slot = cur->Parameters().Record.LinkSlots[kind];
    TDiagramForm* w = StrictArterialFrameAt(slot.Artery);
    IntersectionLink* next = w ? IntersectionAt(w, slot.Intersection) : nullptr;
    // For a ring A, B, C the walk calls f on B and C and ends when C names A. The test against cur
    // ends it at a member other than the start whose slot names itself, which would otherwise be
    // handed to f again and again up to the limit.
    if (!next || next == node || next == cur) return;
    if (f(w, next)) return;
    cur = next;
  }
}

struct CopyEntry {
  TDiagramForm* Window;
  IntersectionLink* Node;
};

// Every copy with the ID, windows in ring order from the start window, each
// list from first to last.
// The copies of each ID in canonical order, made once for a pass over every
// intersection (which would otherwise search the whole document for each).
// The pass may link and copy, but not add or remove intersections.
class CommonIDCopies {
public:
  // Numbers the arterials in document order and files each intersection under its ID. The windows
  // and nodes are kept as plain pointers, which is why the list must not outlive a change in the
  // set of intersections.
  CommonIDCopies() {
    int arterial = 0;
    ForEachArterialFrame([&](TDiagramForm* w) {
      arterial_[w] = arterial++;
      for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next)
        byId_[n->Parameters().Record.IDNumber].push_back({w, n});
    });
  }
  // Every copy with the ID in ring order from the start arterial on.
  std::vector<CopyEntry> copiesWithID(TDiagramForm* start, int32_t id) const {
    // An unknown ID or a null start gives an empty list. The start must have been in the document
    // when the index was made, as at() throws for any other window.
    const auto it = byId_.find(id);
    if (!start || it == byId_.end()) return {};
    std::vector<CopyEntry> entries = it->second;
    const int from = arterial_.at(start);
    // Turns the document order into ring order without a new search: with copies on arterials 0, 1
    // and 2 and a start at 1, the result is 1, 2, 0. The partition has to be stable, or copies
    // would lose their order within and between arterials.
    std::stable_partition(entries.begin(), entries.end(),
                          [this, from](const CopyEntry& e) { return arterial_.at(e.Window) >= from; });
    return entries;
  }

private:
  std::unordered_map<const TDiagramForm*, int> arterial_;
  std::unordered_map<int32_t, std::vector<CopyEntry>> byId_;
};

QString copyLine(const CopyEntry& e, const QString& tail = QString()) {
  return QLatin1Char('\t') + IntersectionDisplayName(e.Node->Parameters()) + QStringLiteral(" of ") + e.Window->Caption +
         tail + QStringLiteral("\r\n");
}

// Checks the plans that both the intersection and the network have, each against that plan's cycle
// length. With no plan in common the answer is true. The report text is needed for the call only
// and is dropped.
bool splitsAddUpInEveryPlan(TDiagramForm* window, IntersectionLink* node) {
  TIntersectionParameters& p = node->Parameters();
  const size_t plans = std::min(p.Timings.size(), NetworkTimingPlans().size());
  for (size_t i = 0; i < plans; ++i) {
    QString report;
    if (!CheckSplitsAddUp(window->ArterialParms(), p.Record, p.Timings[i], report, NetworkTimingPlans()[i].CycleLength))
      return false;
  }
  return true;
}

// Covers all timing records the intersection holds, also those beyond the number of network plans
// that splitsAddUpInEveryPlan looks at.
void rescaleEveryPlan(TDiagramForm* window, IntersectionLink* node) {
  TIntersectionParameters& p = node->Parameters();
  for (IntersectionTimingRecord& t : p.Timings) RescaleSplitsToPercent(window->ArterialParms(), p.Record, t);
}

// ---- Layout walks ----------------------------------------------------------

// State of one layout shift, with its marks: 0 (absent) not reached, 1
// reached (or to be moved), 2 moved.
struct LayoutShift {
  TDiagramForm* sought = nullptr;
  float dx = 0, dy = 0;
  // Used twice with different meanings: ReachesSoughtFrame marks what it has reached, then
  // ShiftArteryLayout clears the marks and sets 1 on what may be moved.
  PerIntersection<uint8_t> marks;
  uint8_t mark(const IntersectionLink* n) const {
    const auto it = marks.find(n);
    return it == marks.end() ? 0 : it->second;
  }
};

bool hasCompassForward(const TDiagramForm* w) { return IsCompassOrientation(w->FArterial.Parms.Orientation); }

// Whether the node's component (list neighbours and Everything copies not
// yet marked) holds a copy whose next Everything member lies on the sought
// window.
bool ReachesSoughtFrame(LayoutShift& shift, IntersectionLink* node) {
  // Marks are set when a node is pushed, not when it is popped, so each node enters the list once
  // and the search ends even though neighbours and copies point back at each other.
  shift.marks[node] = 1;
  std::vector<IntersectionLink*> pending{node};
  while (!pending.empty()) {
    IntersectionLink* n = pending.back();
    pending.pop_back();
    if (n->LinkedWindow[LKEverything] == shift.sought) return true;
    for (IntersectionLink* c : {n->LinkedNode[LKEverything], n->Previous, n->Next})
      if (c && shift.mark(c) == 0) {
        shift.marks[c] = 1;
        pending.push_back(c);
      }
  }
  return false;
}

// Moves every node marked 1 that the node reaches: list neighbours by the
// shift, Everything copies onto the position of the copy that reached them.
// Depth first in the order next, previous, copy, as each position depends on
// the node it was reached from.
void MoveLinkedNeighbours(LayoutShift& shift, IntersectionLink* node) {
  // An explicit stack in place of recursion, so a long arterial cannot exhaust the call stack. The
  // step remembers which of the three ways out of the node is tried next.
  struct Frame {
    IntersectionLink* node;
    int step;
  };
  std::vector<Frame> stack{{node, 0}};
  while (!stack.empty()) {
    IntersectionLink* n = stack.back().node;
    // Advanced before anything is pushed, so that the walk goes on with the next way out when it
    // comes back to this entry. Node and step are copied out because push_back may move the
    // stack's entries.
    const int step = stack.back().step++;
    IntersectionLink* c = step == 0 ? n->Next : step == 1 ? n->Previous : step == 2 ? n->LinkedNode[LKEverything] : nullptr;
    if (step > 2) {
      stack.pop_back();
      continue;
    }
    // A node marked 0 is neither moved nor passed through, so an unplaced intersection cuts off
    // whatever can be reached only through it. A node marked 2 already has its new position and
    // must not be shifted twice.
    if (!c || shift.mark(c) != 1) continue;
    IntersectionRecord& r = c->Parameters().Record;
    if (step == 2) {
      // The copy takes the position instead of adding the shift, so both copies coincide
      // afterwards even if they lay apart before. This relies on n having its final position by
      // now.
      r.LayoutX = n->Parameters().Record.LayoutX;
      r.LayoutY = n->Parameters().Record.LayoutY;
    } else {
      r.LayoutX += shift.dx;
      r.LayoutY += shift.dy;
    }
    // The start node is not marked 2 beforehand, so it gets its own shift when a list neighbour
    // leads back to it. With dx = 60, a start at X 100 and its next at 200, the next goes to 260
    // and the start, reached as its Previous, to 160.
    shift.marks[c] = 2;
    stack.push_back({c, 0});
  }
}

// Returns the message for the first thing that rules out this side, or an empty string when it may
// be linked. The artery is tested first because the later tests dereference it.
QString sideRefusal(TDiagramForm* artery, IntersectionLink* node, int kind, const QString& side) {
  if (!artery) return QStringLiteral("Cannot link intersections.\r\nInvalid \"%1\" artery.").arg(side);
  if (!artery->FFirstIntersection)
    return QStringLiteral("Cannot link intersections.\r\nNo intersections along the \"%1\" artery.").arg(side);
  // Everything and All Timings carry data approach by approach, which needs a compass direction on
  // both sides; Offsets Only goes without. The node is tested here because its own null check
  // comes further down.
  if ((kind == LKEverything || kind == LKAllTimings) && node && forwardCode(artery, node) < ORNorth)
    return QStringLiteral(
               "Cannot link everything or timings between intersections until you set the direction of travel for "
               "the \"%1\" artery.")
        .arg(side);
  if (!node) return QStringLiteral("Cannot link intersections.\r\nInvalid \"%1\" intersection.").arg(side);
  return QString();
}

// Two copies may share a ring of one kind only, so a link of another kind has to be broken before
// a new one is made. The limits on arterials that follow apply to Everything alone.
QString linkWarning(TDiagramForm* fromArtery, IntersectionLink* from, TDiagramForm* toArtery, IntersectionLink* to,
                    int kind) {
  if (InSameLinkRing(from, to, kind)) return QStringLiteral("Those intersections are already linked.");
  for (int k = 0; k < LinkKindCount; ++k)
    if (k != kind && InSameLinkRing(from, to, k))
      return QStringLiteral(
          "Those intersections are already linked.\r\nBreak the existing link first to change the link type.");
  if (kind != LKEverything) return QString();
  if (fromArtery == toArtery)
    return QStringLiteral("Cannot link everything between intersections along the same artery.");
  // Asked from both ends, as either intersection may already have an Everything link to the other
  // one's arterial.
  if (HasLinkToArtery(fromArtery, to, LKEverything) || HasLinkToArtery(toArtery, from, LKEverything))
    return QStringLiteral("Cannot link everything between intersections along arteries which already intersect.");
  return QString();
}

}  // namespace

void installLinkingEvents(LinkingEvents* events) { installedEvents = events; }
LinkingEvents& linkingEvents() {
  // While the current document is not shown, callers get the silent object even if a real one is
  // installed. The result is a reference in either case, so they need no null test.
  return installedEvents && CurrentDocumentIsShown() ? *installedEvents : silentEvents;
}
const InstallSlotRegistration linkingEventsSlot("installLinkingEvents", [] { return installedEvents == nullptr; });

// ---- Linking two copies ------------------------------------------------------

bool LinkIntersections(TDiagramForm* fromArtery, IntersectionLink* from, TDiagramForm* toArtery, IntersectionLink* to,
                       int kind) {
  // Kinds above Offsets Only ask for whole arteries to be joined. JoinArteries takes both nodes
  // first and then both windows, unlike this function.
  if (kind > LKOffsetsOnly) return JoinArteries(from, to, fromArtery, toArtery);
  if (kind < 0) return false;
  // The To side is examined only if the From side passes, so the user sees one message at a time.
  // Nothing has been changed yet when either refusal or the warning returns false.
  QString refusal = sideRefusal(fromArtery, from, kind, QStringLiteral("From"));
  if (refusal.isEmpty()) refusal = sideRefusal(toArtery, to, kind, QStringLiteral("To"));
  if (!refusal.isEmpty()) {
    messageDlg(refusal, PromptKind::Error, PbOk | PbHelp, LinkIntersectionsHelpContext);
    return false;
  }
  ResolveIntersectionLinks();
  const QString warning = linkWarning(fromArtery, from, toArtery, to, kind);
  if (!warning.isEmpty()) {
    messageDlg(warning, PromptKind::Warning, PbOk | PbHelp, LinkIntersectionsHelpContext);
    return false;
  }

  // Recorded before the layout shift so that one undo also puts the layout back.
  undoRecorder().LinkIntersection(fromArtery, kind, to, from, toArtery, kind == LKEverything);
  // Has to come before JoinLinkRings: with the new link in place, the search for toArtery could
  // find it and take the two arterials as already connected, and the layout would stay where it
  // was.
  if (kind == LKEverything) ShiftArteryLayout(from, to, fromArtery, toArtery);

  bool fromWins = false, toWins = false;
  // A side has precedence if its diagram is not a time-space one or if it is already linked to a
  // crossing arterial. If both have it, from is the source, as it is tested first below.
  if (kind != LKOffsetsOnly) {
    // Taken before the join: a copy already linked across keeps its data.
    fromWins = fromArtery->FDiagramParms.DiagramType != DTTimeSpace || LinkedAcrossArtery(fromArtery, from);
    toWins = toArtery->FDiagramParms.DiagramType != DTTimeSpace || LinkedAcrossArtery(toArtery, to);
  }

  JoinLinkRings(from, to, fromArtery, kind, toArtery);
  linkingEvents().fillOutlineLinkList();

  // An offsets link copies nothing at this point; the two offsets stay as they are and move
  // together from the next shift on.
  if (kind == LKOffsetsOnly) {
    linkingEvents().repaintNetworkView();
  } else {
    if (fromWins) {
      CopyLinkedIntersection(fromArtery, toArtery, from, kind, to);
    } else if (toWins) {
      CopyLinkedIntersection(toArtery, fromArtery, to, kind, from);
    } else {
      // Both checks are made before any copying, since a copy would overwrite the splits of one
      // side.
      const bool fromOK = splitsAddUpInEveryPlan(fromArtery, from);
      const bool toOK = splitsAddUpInEveryPlan(toArtery, to);
      const bool parallel =
          LinkedArterialsParallel(fromArtery, from->Parameters().Record, toArtery, to->Parameters().Record);
      // One side replaces the other entirely if the arterials run along the same line, or if just
      // one side's splits add up. From is the source unless only to adds up: with both wrong on
      // parallel arterials, from is still taken.
      if (parallel || fromOK != toOK) {
        if (fromOK || !toOK)
          CopyLinkedIntersection(fromArtery, toArtery, from, kind, to);
        else
          CopyLinkedIntersection(toArtery, fromArtery, to, kind, from);
      } else {
        // Each side keeps its own arterial's phases and takes the other's
        // as its cross street; the sum is then brought back to the cycle.
        CopyLinkedIntersectionOnLink(fromArtery, toArtery, from, kind, to);
        // The first call gave to the reference point of from, so this one works with that same
        // point and the choice made on from holds for both.
        CopyLinkedIntersectionOnLink(toArtery, fromArtery, to, kind, from);
        // Each side now mixes phases from two sources whose splits were set independently, so
        // their sum need not match the cycle. Both sides are rescaled after both copies, as
        // scaling in between would hand on changed splits.
        rescaleEveryPlan(fromArtery, from);
        rescaleEveryPlan(toArtery, to);
      }
    }
    // The joined ring can hold more than these two copies. From has the agreed data by now,
    // whichever side won, so syncing from it brings the remaining members up to date.
    SyncLinkedCopies(fromArtery, from);
    arterialListEvents().refreshNetworkLayout();
  }
  MarkDocumentChanged(DCArterials, true);
  return true;
}

// Moves everything connected to from so that from comes to lie on to. The links and orientations
// are resolved first because the search follows the pointers and the marking reads the arterials'
// directions.
void ShiftArteryLayout(IntersectionLink* from, IntersectionLink* to, TDiagramForm* fromArtery, TDiagramForm* toArtery) {
  if (!FirstArterialFrame() || !from || !to || !fromArtery || !toArtery) return;
  ResolveIntersectionLinks();
  ResolveArteryOrientations();
  LayoutShift shift;
  shift.sought = toArtery;
  const IntersectionRecord& f = from->Parameters().Record;
  const IntersectionRecord& t = to->Parameters().Record;
  // Without a position on both sides there is no distance to close, and the placeholder value must
  // not enter the subtraction.
  if (f.LayoutX == UnsetCoordinate || t.LayoutX == UnsetCoordinate) return;
  // If from's component already touches toArtery, a shift would carry that arterial's
  // intersections along as well, so the layout is left alone.
  if (ReachesSoughtFrame(shift, from)) return;
  // Worked out before the walk, which changes the record f refers to. With from at X 100 and to at
  // X 160, dx is 60.
  shift.dx = t.LayoutX - f.LayoutX;
  shift.dy = t.LayoutY - f.LayoutY;
  // Only placed intersections of arterials with a compass direction move.
  shift.marks.clear();
  ForEachIntersection([&shift](TDiagramForm* w, IntersectionLink* n) {
    if (hasCompassForward(w) && n->Parameters().Record.LayoutX != UnsetCoordinate) shift.marks[n] = 1;
  });
  MoveLinkedNeighbours(shift, from);
}

// ---- Crossing queries ----------------------------------------------------------

bool LinkedAcrossArtery(TDiagramForm* window, IntersectionLink* node) {
  if (!window || !node) return false;
  const int code = forwardCode(window, node);
  bool across = false;
  // The first member that runs across ends the walk. On a northbound arterial an eastbound copy
  // counts, while a northbound or southbound one does not.
  forEachStoredMember(node, LKEverything, [&](TDiagramForm* w, IntersectionLink* member) {
    across = runsAcross(code, forwardCode(w, member));
    return across;
  });
  return across;
}

bool FindCrossingIntersection(TDiagramForm* window, IntersectionLink* node, TDiagramForm** outWindow,
                              IntersectionLink** outNode) {
  // Kept in locals so that the outputs are written on every path: null when no crossing copy
  // exists or an argument is null. Either output pointer may itself be null.
  TDiagramForm* foundWindow = nullptr;
  IntersectionLink* found = nullptr;
  if (window && node) {
    const int code = forwardCode(window, node);
    forEachStoredMember(node, LKEverything, [&](TDiagramForm* w, IntersectionLink* member) {
      if (!runsAcross(code, forwardCode(w, member))) return false;
      foundWindow = w;
      found = member;
      return true;
    });
  }
  if (outWindow) *outWindow = foundWindow;
  if (outNode) *outNode = found;
  return found != nullptr;
}

// Gathers the list neighbours of all copies by compass direction, so a crossing arterial fills the
// directions the node's own arterial does not run in.
void CollectNeighbourIntersections(TDiagramForm* window, IntersectionLink* node, NeighbourTable& table) {
  // Emptied before the null check, so a caller does not read neighbours left over from an earlier
  // intersection.
  for (NeighbourIntersection& e : table) e = NeighbourIntersection{};
  if (!window || !node) return;
  std::vector<CopyEntry> members;
  forEachStoredMember(node, LKEverything, [&](TDiagramForm* w, IntersectionLink* member) {
    members.push_back({w, member});
    return false;
  });
  members.push_back({window, node});  // the node's own neighbours have the last word
  for (const CopyEntry& m : members) {
    const int c = forwardCode(m.Window, m.Node);
    // The table is indexed by direction minus ORNorth, so a copy without a compass direction has
    // no valid place in it.
    if (!IsCompassOrientation(c)) continue;
    if (m.Node->Next) table[ApproachDirectionName(c, 0) - ORNorth] = {m.Window, m.Node->Next};
    if (m.Node->Previous) table[ApproachDirectionName(c, 1) - ORNorth] = {m.Window, m.Node->Previous};
  }
}

void RescaleSplitsToPercent(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                            IntersectionTimingRecord& timing) {
  // The cycle is the sum of two parts, each as long as the longer of its rings. With 70 and 55 the
  // sum is 125, the factor 0.8, and a split of 50 becomes 40.
  const double sum = CollectRingSplits(arterial, intersection, timing, 0).LongerTotal +
                     CollectRingSplits(arterial, intersection, timing, 2).LongerTotal;
  // Nothing to scale: splits that add up to nothing stay as they are.
  if (!(sum > 0)) return;
  const double factor = 100.0 / sum;
  // All approaches get the same factor, those of the shorter ring too, so the proportions between
  // phases are kept.
  for (ApproachTimingRecord& a : timing.Approaches)
    for (SplitEntry& s : a.Splits) s.Split = float(s.Split * factor);
}

void SyncEveryLinkedIntersection() {
  // Within a ring the copy met first overwrites the others before their turn comes. Where copies
  // differ in data their link carries, the first in document order therefore decides.
  ForEachIntersection([](TDiagramForm* w, IntersectionLink* n) { SyncLinkedCopies(w, n); });
}

// ---- Copies sharing an ID ---------------------------------------------------------

void AutoLinkCommonIDs(const IntersectionSet& givingWay) {
  // Built once before the pass, which only links and copies, so the index stays valid throughout.
  const CommonIDCopies copies;
  ForEachIntersection([&givingWay, &copies](TDiagramForm* w, IntersectionLink* x) {
    const int32_t id = x->Parameters().Record.IDNumber;
    if (id <= 0) return;
    int members = 0, onOthers = 0;
    LinkRingSize(w, x, LKEverything, members, onOthers);
    // Copies with an Everything link are not used as a starting point. This also skips the later
    // copies of a group that this pass has just joined.
    if (members > 0) return;
    std::vector<CopyEntry> entries = copies.copiesWithID(w, id);
    if (entries.size() < 2) return;
    // The first copy the import did not mark as giving way becomes the master.
    size_t m = 0;
    auto givesWay = [&givingWay](const IntersectionLink* n) { return givingWay.count(n) > 0; };
    while (m + 1 < entries.size() && givesWay(entries[m].Node)) ++m;
    // If entries 0 and 1 give way and 2 does not, m is 2 and entry 2 becomes the master, with
    // entry 0 in its old place. If all give way, m stops at the last entry, which is then swapped
    // to the front.
    if (m != 0 && givesWay(entries[0].Node)) std::swap(entries[0], entries[m]);
    const CopyEntry master = entries[0];
    const IntersectionRecord& mr = master.Node->Parameters().Record;
    const int masterCode = forwardCode(master.Window, master.Node);
    for (size_t i = 1; i < entries.size(); ++i) {
      const CopyEntry& e = entries[i];
      IntersectionRecord& er = e.Node->Parameters().Record;
      // A master that gives way itself has no reference point worth imposing, so the copies'
      // fields are then not set here.
      if (!givesWay(master.Node)) {
        er.OffsetReferencePoint = mr.OffsetReferencePoint;
        er.OffsetReferencesCrossStreet = mr.OffsetReferencesCrossStreet;
        const int code = forwardCode(e.Window, e.Node);
        // The cross street of one arterial is the main street of an arterial across it, so the
        // flag is inverted there. With a northbound master set to 1, an eastbound copy gets 0 and
        // a southbound one keeps 1. The mask keeps the index within eight entries.
        if (code != masterCode && masterCode != OppositeOrientation[code & 7])
          er.OffsetReferencesCrossStreet = mr.OffsetReferencesCrossStreet ? 0 : 1;
      }
      // Joining two members of one ring would split it in two.
      if (!InSameLinkRing(master.Node, e.Node, LKEverything))
        JoinLinkRings(master.Node, e.Node, master.Window, LKEverything, e.Window);
      // Done for copies that were in the ring already as well, so the whole group ends with the
      // master's data.
      CopyLinkedIntersection(master.Window, e.Window, master.Node, LKEverything, e.Node);
    }
  });
  // Left until after the pass, so that the outline and the layout are refreshed once and not for
  // each group.
  linkingEvents().fillOutlineLinkList();
  arterialListEvents().refreshNetworkLayout();
  MarkDocumentChanged(DCArterials);
}

bool AskLinkCommonIDs() {
  if (!FirstArterialFrame()) return true;
  bool result = true;
  const CommonIDCopies copies;
  ForEachIntersection([&](TDiagramForm* w, IntersectionLink* x) {
    // ForEachIntersection runs to its end regardless, so after a refusal the remaining
    // intersections are passed over here without a question.
    if (!result) return;
    const int32_t id = x->Parameters().Record.IDNumber;
    if (id <= 0) return;
    const std::vector<CopyEntry> entries = copies.copiesWithID(w, id);
    if (entries.size() < 2) return;
    QString text;
    for (size_t i = 1; i < entries.size(); ++i) {
      if (InSameLinkRingByPointer(entries[0].Node, entries[i].Node)) continue;
      // The first copy heads the list, but is written only once another copy turns out not to be
      // linked to it. A fully linked group leaves the text empty and raises no question.
      if (text.isEmpty()) text = copyLine(entries[0]);
      text += copyLine(entries[i]);
    }
    if (text.isEmpty()) return;
    const PromptButton answer = messageDlg(
        QStringLiteral("These intersections have the same ID number, but their diagrams are not linked:\r\n") + text +
            QStringLiteral("\r\nThis isn't necessarily an error, but it can have unintended consequences if their "
                           "parameters don't match.\r\nContinue anyway?."),
        PromptKind::Confirmation, PbYes | PbNo | PbHelp, 151);
    // Any answer but Yes counts as a refusal, and the caller gets false.
    result = answer == PbYes;
  });
  return result;
}

// With a node, lists only the groups that contain it and wraps them in the full explanation. With
// nullptr it returns the bare list, because WarnDistantDuplicateIDs puts its own text above it. An
// empty string means nothing to report or the warning switched off.
QString ListDistantCommonIDs(const IntersectionLink* node) {
  if (!FirstArterialFrame() || (DesktopPrefs.WarningsOff & DistantCommonIDsWarning)) return QString();
  QStringList groups;
  const CommonIDCopies copies;
  ForEachIntersection([&](TDiagramForm* w, IntersectionLink* x) {
    const int32_t id = x->Parameters().Record.IDNumber;
    if (id <= 0) return;
    const std::vector<CopyEntry> entries = copies.copiesWithID(w, id);
    if (entries.size() < 2) return;
    if (node && std::none_of(entries.begin(), entries.end(), [&](const CopyEntry& e) { return e.Node == node; }))
      return;
    QString text;
    for (size_t i = 1; i < entries.size(); ++i) {
      // Distances are taken from the group's first copy, so each line tells how far that copy lies
      // from the one heading the list.
      const double feet = DistanceBetweenIntersections(entries[0].Node, entries[i].Node);
      // Written as a negated comparison so that a distance that is not a number is skipped too.
      if (!(feet > DistantCommonIDFeet)) continue;
      if (text.isEmpty()) text = copyLine(entries[0]);
      text += copyLine(entries[i], QStringLiteral(" (") + FormatDistance(LongDistanceNames, feet) + QLatin1Char(')'));
    }
    if (!text.isEmpty()) groups << text;
  });
  // Each line already ends in a line break, so the separator leaves a blank line between groups.
  QString list = groups.join(QStringLiteral("\r\n"));
  if (list.isEmpty()) return QString();
  if (node)
    return QStringLiteral(
               "These intersections have the same ID number, but a suspiciously large distance separates their "
               "geographic locations:\r\n") +
           list +
           QStringLiteral(
               "\r\nThis isn't necessarily an error, but it can have unintended consequences when importing/exporting "
               "geographic coordinates or UTDF files or when using the Ferrolex utility.\r\nYou'll probably want to "
               "correct this before doing any of these.");
  while (!list.isEmpty() && list.back().isSpace()) list.chop(1);
  return list;
}

void WarnDistantDuplicateIDs() {
  const QString list = ListDistantCommonIDs(nullptr);
  if (list.isEmpty()) return;
  TScrollableWarning box;
  box.WarningLabel =
      QStringLiteral("These intersections have the same ID number, but a suspiciously large distance separates their "
                     "geographic locations:\r\n") +
      QStringLiteral(
          "\r\nThis isn't necessarily an error, but it can have unintended consequences when importing/exporting "
          "geographic coordinates or UTDF files or when using the Ferrolex utility.\r\nYou'll probably want to "
          "correct this before doing any of these.");
  // Dropping empty parts removes the blank lines between groups, so each entry in the box is one
  // intersection.
  box.StringList = list.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  box.HelpContext = 151;
  box.ShowModal();
}

}  // namespace wl
