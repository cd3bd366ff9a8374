#pragma once
// Names of travel directions and movements as every list, message and
// report shows them.
#include "model/arterial.h"
#include "model/intersection.h"

#include <QString>

namespace wl {

// The orientation code of the forward direction in force at an
// intersection: its own code when set, else the arterial's.
int EffectiveForwardOrientation(const ArterialParmRecord& arterial, const IntersectionRecord& intersection);

// "Through", "Left", "LagLeft", "Pedestrian".
QString MovementName(int movement);

// "%sbound %s" from the direction the approach travels and the movement name,
// "-Turn" after the two left turns, worded for the driving side; with
// withPhase " (Phase %d)" with the movement's phase number.
QString DescribeMovement(const ArterialParmRecord& arterial, const IntersectionRecord& intersection, int approach,
                         bool withPhase, int movement);

}  // namespace wl
