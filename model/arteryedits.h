#pragma once
// Routines that move stored links along when intersections change artery,
// that tell whether two arteries meet end to end and join them, and that cut
// an artery's links to other arteries while it is written out alone.
#include "model/intersectionlink.h"

#include <array>
#include <cstdint>

namespace wl {

class TDiagramForm;

// 0 when the node is the window's first intersection, 1 when it is the last,
// 2 otherwise.
uint8_t EndDirectionOfIntersection(const IntersectionLink* node, const TDiagramForm* window);

// Whether the two arteries can be joined into one at A and B: different
// windows, compass codes at both, no Everything link between the two arteries
// other than A with B, both ends, and the two ends facing different ways.
bool CanJoinArteries(IntersectionLink* a, IntersectionLink* b, TDiagramForm* aWindow, TDiagramForm* bWindow);

// Joins the two arteries into one at A and B (nothing unless
// CanJoinArteries): A's arterial is reversed first when both ends face the
// same way, the duplicate end intersection goes when A and B are linked with
// Everything, and the arterial whose intersections move on is deleted. One
// step to undo. True when joined.
bool JoinArteries(IntersectionLink* a, IntersectionLink* b, TDiagramForm* aWindow, TDiagramForm* bWindow);

// Cuts the intersections after `after` (every one for nullptr) off the
// window's list and hangs them behind the last intersection of `to`; both
// analysed ranges become the whole lists. Links are left to the caller.
void MoveIntersectionTail(TDiagramForm* from, IntersectionLink* after, TDiagramForm* to);

// Every link slot naming FromWindow's artery at FromNode's position or later
// now names ToWindow's artery (same intersection number); so do the
// cycle-timer references of the network timing plans.
void MoveLinksToArtery(IntersectionLink* fromNode, TDiagramForm* fromWindow, TDiagramForm* toWindow);

// The stored slots of an artery's intersections while its external links are
// detached.
using SavedLinkSlots = PerIntersection<std::array<LinkSlot, LinkKindCount>>;

// Before one artery is written alone as artery 1: its rings keep only this
// artery's members and every slot names artery 1; the slots as they were
// come back. ReattachExternalLinks gives every slot back.
SavedLinkSlots DetachExternalLinks(TDiagramForm* window);
void ReattachExternalLinks(TDiagramForm* window, const SavedLinkSlots& saved);

// Detaches for its lifetime, so that the links come back on every exit.
class ExternalLinksDetached {
public:
  explicit ExternalLinksDetached(TDiagramForm* window);
  ~ExternalLinksDetached();
  ExternalLinksDetached(const ExternalLinksDetached&) = delete;
  ExternalLinksDetached& operator=(const ExternalLinksDetached&) = delete;

private:
  TDiagramForm* window_;
  SavedLinkSlots saved_;
};

}  // namespace wl
