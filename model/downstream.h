#pragma once
// Offers to carry a per-direction setting of one intersection to every
// intersection further downstream, and the geographic-coordinate queries
// and estimate of the document.
#include <QString>

namespace wl {

class TDiagramForm;
struct IntersectionLink;

// The names of an approach's queue lane group (0 to 3) as the commands that
// choose it show them.
QString QueueLaneGroupName(int group);

// After the through-band action of direction 0 or 1 changed at the node:
// asks whether every intersection downstream in that direction (current
// plan) should get it, and on Yes records one undo step and copies it.
// Nothing is asked at the end of the arterial.
void OfferBandActionDownstream(TDiagramForm* window, IntersectionLink* node, int direction);
// The same for the queue lane group of arterial approach 0 or 1, which
// travels in the direction of the same number (all timing plans share it).
void OfferQueueGroupDownstream(TDiagramForm* window, IntersectionLink* node, int approach);

// True without arterials; otherwise whether every intersection has an
// averaged geographic position.
bool AllHaveGPSPositions();
int CountGPSPositioned();
// False without arterials; otherwise whether every intersection has a
// layout position.
bool HasLayoutPositions();

// Where the reference intersection lies on the Earth (radians, metres).
struct GeoEstimateReference {
  TDiagramForm* window = nullptr;
  IntersectionLink* node = nullptr;
  double latitude = 0;
  double longitude = 0;
  double height = 0;
};
// Gives every other intersection that has a layout position and no
// measurement one measurement computed from its layout offset to the
// reference, after recording one undo step, and lists them in a warning.
// Returns how many were given one. A reference without a layout position
// (or at a pole, where longitudes have no scale) gives nothing.
int EstimateGeoFromLayout(const GeoEstimateReference& reference);

}  // namespace wl
