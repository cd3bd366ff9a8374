#pragma once
// What the assignment window does with candidate positions, apart from the
// window: the intersections it proposes from the IDs in the data, and the
// measurements it adds on OK.
#include "gps/gpsreceiver.h"
#include "model/intersection.h"

#include <functional>
#include <vector>

namespace wl {

class TDiagramForm;
struct IntersectionLink;

struct TWaypointAssociation {
  TDiagramForm* Diagram = nullptr;
  IntersectionLink* Intersection = nullptr;
  bool Assigned() const { return Diagram && Intersection; }
  bool operator==(const TWaypointAssociation&) const = default;
};
using TWaypointAssociations = std::vector<TWaypointAssociation>;

// One association per waypoint. Opened for an intersection whose ID no
// waypoint names, the waypoints without an ID take that intersection's ID;
// an ID names the first intersection that has it. Opened for an
// intersection without an ID, fewer than five waypoints without an ID go to
// that intersection.
TWaypointAssociations ProposeWaypointAssociations(TGPSWaypointArray& waypoints, IntersectionLink* openedFor,
                                                  TDiagramForm* openedForDiagram);

struct TWaypointAssignmentOptions {
  bool Replace = false;      // replace an intersection's measurements instead of adding to them
  bool AssignNames = true;   // an intersection with its default name takes the waypoint's
};

// Called for every measurement added, with the intersection that got it.
using TMeasurementAdded = std::function<void(IntersectionLink* node, const GPSPositionMeasurement& measurement)>;

// The assignment on OK: the rows in `order` (indices of waypoints) that have
// a diagram and an intersection add their positions as measurements, after
// one undo step recorded before the first. The number of rows assigned; 0
// changes nothing and records nothing.
int AssignWaypoints(const TGPSWaypointArray& waypoints, const TWaypointAssociations& associations,
                    const std::vector<int>& order, const TWaypointAssignmentOptions& options,
                    const TMeasurementAdded& added = {});

// Whether a measurement added to `node` shows in a positions dialog showing
// `shown`: the same intersection or a linked copy of it of kind Everything.
// Intersections that only share their ID (0 among them) are others.
bool ShowsSameIntersection(IntersectionLink* shown, IntersectionLink* node);

}  // namespace wl
