#pragma once
// Linking the copies of an intersection that lies on two arterials: the
// checks and the choice of whose data wins when two copies are linked, the
// layout shift that makes two copies coincide, the automatic links of
// copies that share an ID, the warnings about such copies, and the
// geometric questions other routines ask about links.
#include "model/diagramform.h"

#include <QString>
#include <cstdint>

namespace wl {

// Help context of the link dialog and of its messages.
constexpr int LinkIntersectionsHelpContext = 75;
// The dialog's answer that joins the two arterials instead of linking.
constexpr uint8_t LinkKindJoinArteries = 255;
// Bit of DesktopPrefs.WarningsOff: copies with a common ID lie far apart.
constexpr uint16_t DistantCommonIDsWarning = 1u << 11;
// Copies with a common ID farther apart than this (ft) are listed.
constexpr double DistantCommonIDFeet = 300.0;

// What the linking routines ask of the windows above them. The defaults are
// the headless answers: arterials cannot be joined, and no outline or
// network window is open.
class LinkingEvents {
public:
  virtual ~LinkingEvents() = default;
  // Whether the two arterials can be joined into one at these intersections.
  virtual bool CanJoinArteries(TDiagramForm* /*fromArtery*/, IntersectionLink* /*from*/,
                               TDiagramForm* /*toArtery*/, IntersectionLink* /*to*/) {
    return false;
  }
  virtual void JoinArteries(TDiagramForm* /*fromArtery*/, IntersectionLink* /*from*/, TDiagramForm* /*toArtery*/,
                            IntersectionLink* /*to*/) {}
  // The outline window, when open, rebuilds its list of links.
  virtual void fillOutlineLinkList() {}
  // The network window, when open, repaints.
  virtual void repaintNetworkView() {}
};
// nullptr restores the headless one.
void installLinkingEvents(LinkingEvents* events);
LinkingEvents& linkingEvents();

// Links the two copies with the kind the dialog returned (LinkKind, or
// LinkKindJoinArteries): checks both sides, refuses with one message box,
// else records the undo step, joins the rings and carries the winning data.
// True when something was linked or joined.
bool LinkIntersections(TDiagramForm* fromArtery, IntersectionLink* from, TDiagramForm* toArtery, IntersectionLink* to,
                       int kind);

// Before an Everything link: moves the From arterial's layout (and what is
// linked to it) so that From lands on To. Does nothing when a position is
// missing or the two sides are already connected.
void ShiftArteryLayout(IntersectionLink* from, IntersectionLink* to, TDiagramForm* fromArtery, TDiagramForm* toArtery);

// Whether a member of the node's Everything ring runs across the node's
// arterial (neither the same nor the opposite direction).
bool LinkedAcrossArtery(TDiagramForm* window, IntersectionLink* node);
// The first member after the node along its Everything ring that runs across
// it; both outputs nullptr (false) when none.
bool FindCrossingIntersection(TDiagramForm* window, IntersectionLink* node, TDiagramForm** outWindow,
                              IntersectionLink** outNode);

// The list neighbours of the node and of its Everything copies by the
// compass direction they lie in: index = compass code - 4.
struct NeighbourIntersection {
  TDiagramForm* Window = nullptr;
  IntersectionLink* Node = nullptr;
};
using NeighbourTable = NeighbourIntersection[4];
void CollectNeighbourIntersections(TDiagramForm* window, IntersectionLink* node, NeighbourTable& table);

// Scales every phase split so that the longer rings of both streets add up
// to 100 percent; splits adding up to nothing stay as they are.
void RescaleSplitsToPercent(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                            IntersectionTimingRecord& timing);

// Carries every intersection's data to its linked copies.
void SyncEveryLinkedIntersection();

// After an import built the arterials: links every copy that shares its ID
// with others and is not linked with Everything yet. The import names the
// copies whose data must not win.
void AutoLinkCommonIDs(const IntersectionSet& givingWay = {});
// Before an export: asks whether to go on while copies share an ID without
// being linked. True to go on.
bool AskLinkCommonIDs();
// The copies with a common ID that lie farther apart than 300 ft: with a
// node, the groups holding it, worded as a warning; with nullptr, every
// group as a bare list. Empty when there is nothing to say or the warning
// is switched off.
QString ListDistantCommonIDs(const IntersectionLink* node);

}  // namespace wl
