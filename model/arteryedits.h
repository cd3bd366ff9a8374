#pragma once
// Routines that move stored links along when intersections change artery,
// that tell whether two arteries meet end to end, and that cut an artery's
// links to other arteries while it is written out alone.
#include <cstdint>

namespace wl {

class TDiagramForm;
struct IntersectionLink;

// 0 when the node is the window's first intersection, 1 when it is the last,
// 2 otherwise.
uint8_t EndDirectionOfIntersection(const IntersectionLink* node, const TDiagramForm* window);

// Whether the two arteries can be joined into one at A and B: different
// windows, compass codes at both, no Everything link between the two arteries
// other than A with B, both ends, and the two ends facing different ways.
bool CanJoinArteries(IntersectionLink* a, IntersectionLink* b, TDiagramForm* aWindow, TDiagramForm* bWindow);

// Every link slot naming FromWindow's artery at FromNode's position or later
// now names ToWindow's artery (same intersection number); so do the
// cycle-timer references of the network timing plans.
void MoveLinksToArtery(IntersectionLink* fromNode, TDiagramForm* fromWindow, TDiagramForm* toWindow);

// Before one artery is written alone as artery 1: each intersection keeps its
// slots, its rings keep only this artery's members, and every slot names
// artery 1. ReattachExternalLinks gives every slot back.
void DetachExternalLinks(TDiagramForm* window);
void ReattachExternalLinks(TDiagramForm* window);

// Detaches for its lifetime, so that the links come back on every exit.
class ExternalLinksDetached {
public:
  explicit ExternalLinksDetached(TDiagramForm* window);
  ~ExternalLinksDetached();
  ExternalLinksDetached(const ExternalLinksDetached&) = delete;
  ExternalLinksDetached& operator=(const ExternalLinksDetached&) = delete;

private:
  TDiagramForm* window_;
};

}  // namespace wl
