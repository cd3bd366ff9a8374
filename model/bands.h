#pragma once
// Green bands: the windows of time in which a vehicle travelling along the
// arterial at the link speeds passes the signals on green. The band sets of
// every intersection are recomputed from scratch at each call into the
// caller's list; nothing is kept on the arterial.
#include "model/diagramform.h"
#include "model/intersectionlink.h"

#include <cstdint>
#include <vector>

namespace wl {

#pragma pack(push, 1)
// One green band leaving an intersection (16 bytes).
struct BandRecord {
  float Width;        // s
  float StartTime;    // s, where the band leaves this intersection, relative to the offsets' origin
  float Period;       // s, after which the band repeats
  uint8_t CreatedHere;  // 1 when the band originates here, 0 when it continues from upstream
  uint8_t Source;       // 0 through, 1 left in, 2 lagging left in, 3 right in
  uint8_t Reserved[2];
};
static_assert(sizeof(BandRecord) == 16);
#pragma pack(pop)

using TBandSetArray = std::vector<BandRecord>;

// Flags of a band set.
constexpr uint8_t BandSetStartsHere = 1u << 0;   // bands start or change speed here
constexpr uint8_t BandSetRestarted = 1u << 1;    // a band was started because none got through

// The band set of one intersection for one band layer and travel direction.
struct BandSetParmRecord {
  float TravelTime = 0;            // s to the next intersection downstream
  float Speed = 0;                 // mph used on that link
  float TurnStartDelay[3] = {};    // s: left in, lagging left in, right in, relative to the through
  float TurnAccelerationDistance[3] = {};  // ft, matching the delays
  TBandSetArray Bands;
  uint8_t Flags = 0;
};

// The band sets of one band layer and travel direction of an arterial's
// intersections, in the arterial's order (whatever the direction).
using GreenBandSets = std::vector<BandSetParmRecord>;

// Travel time (s) from the node to the next intersection downstream in
// direction d at the design speed (postedSpeed false) or the posted speed
// limit of the current plan; 0 at the last node or without a positive speed.
double LinkTravelTimeSeconds(const TDiagramForm& diagram, const IntersectionLink& node, int direction,
                             bool postedSpeed);

// Fills the band sets of layer l (0 the band actions, 1 the clip band) and
// direction d of every intersection of the arterial for the current timing
// plan; the arterial is only read. clipped: the sum over bands cut at their
// front by a through window of the cut length divided by the band's period.
// Shows the warning about uncoordinated cycles at most once per document.
void ComputeGreenBandSet(const TDiagramForm& diagram, int direction, int layer, double& clipped, bool postedSpeed,
                         GreenBandSets& sets);

// The text of that warning.
extern const char* const UncoordinatedCyclesWarning;
constexpr int UncoordinatedCyclesHelpContext = 19;

}  // namespace wl
