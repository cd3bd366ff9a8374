#pragma once
// Green bands: the windows of time in which a vehicle travelling along the
// arterial at the link speeds passes the signals on green. The band sets of
// every intersection are recomputed from scratch at each call; nothing is
// cached.
#include "model/diagramform.h"
#include "model/intersectionlink.h"

namespace wl {

// Travel time (s) from the node to the next intersection downstream in
// direction d at the design speed (postedSpeed false) or the posted speed
// limit of the current plan; 0 at the last node or without a positive speed.
double LinkTravelTimeSeconds(const TDiagramForm& diagram, const IntersectionLink& node, int direction,
                             bool postedSpeed);

// Fills the band sets of layer l (0 the band actions, 1 the clip band) and
// direction d of every intersection of the arterial for the current timing
// plan. clipped: the sum over bands cut at their front by a through window of
// the cut length divided by the band's period. Shows the warning about
// uncoordinated cycles at most once per document.
void ComputeGreenBandSet(TDiagramForm& diagram, int direction, int layer, double& clipped, bool postedSpeed);

// The text of that warning.
extern const char* const UncoordinatedCyclesWarning;
constexpr int UncoordinatedCyclesHelpContext = 19;

}  // namespace wl
