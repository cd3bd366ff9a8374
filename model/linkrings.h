#pragma once
// Joining two intersections' link rings of one kind.
#include <cstdint>

namespace wl {

class TDiagramForm;
struct IntersectionLink;

// Makes A and B members of one ring of that kind by exchanging the slots of
// A and of the member that names B. For Everything, A also takes B's layout
// and network-window positions and the measurements of B that it lacks.
void JoinLinkRings(IntersectionLink* a, IntersectionLink* b, TDiagramForm* aWindow, int kind, TDiagramForm* bWindow);

}  // namespace wl
