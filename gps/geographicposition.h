#pragma once
// Typing one geographic position as degrees, minutes and hemisphere, and
// recomputing the distances between intersections from their positions.
namespace wl {

// One angle as the entry fields show it: whole degrees, minutes and the
// hemisphere (negative: West or South).
struct TDegreesMinutes {
  double Degrees = 0;
  double Minutes = 0;
  bool Negative = false;
};
TDegreesMinutes SplitDegreesMinutes(double radians);
double JoinDegreesMinutes(const TDegreesMinutes& angle);

// The hemispheres a new entry starts with: West and North unless a
// measurement of the document says otherwise (a latitude not at least 0
// switches to South, a longitude above 0 to East).
void DefaultHemispheres(bool& east, bool& north);

// Sets each intersection's distance from the previous one to the straight
// line between their averaged positions, where both have one; with
// onlyLonger only where that line is longer than the stored distance. One
// undo step before the first change; the number of distances changed.
int RecalculateDistancesFromCoordinates(bool onlyLonger);

}  // namespace wl
