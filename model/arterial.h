#pragma once
// The parameters of one arterial. With the direction display records that
// follow them they form one block that duplicate and undo copy whole; the
// diagram file writes them as two sections.
#include "model/diagramrecords.h"
#include "platform/shortstring.h"

#include <cstdint>

namespace wl {

#pragma pack(push, 1)

// The arterial's parameters (150 bytes).
struct ArterialParmRecord {
  ShortString<63> Name;              // first 63 characters of the window caption
  ShortString<63> Notes;             // first 63 characters of the notes
  uint8_t Orientation = 0;           // forward direction: 0 Right (none), 4..7 compass
  uint8_t OffsetReferencePoint = 0;
  uint8_t OneWay = 2;                // travel direction without traffic; 2 two-way
  uint8_t Reserved131 = 0;
  float VehicleLength = 25.0f;       // ft
  float PlatoonDispersionFactor = 0.35f;
  float MaximumDispersionTime = 999.9f;  // s
  uint16_t StableIntersection = 0;   // 1-based; 0 none
  uint16_t SignalsPerSection = 0;
  uint8_t OptimizationRange = 0;
  uint8_t OptimizePhaseSequences = 0;
};
static_assert(sizeof(ArterialParmRecord) == 150);

struct ArterialBlock {
  ArterialParmRecord Parms;
  DirectionDisplayRecord Directions[4];  // forward, reverse, two reserved
};
static_assert(sizeof(ArterialBlock) == 162);

#pragma pack(pop)

// A new arterial's parameters with the user's defaults (offset reference
// point and the three platoon values); the name is "Arterial/Diagram Window
// #%d" with the arterial number.
ArterialParmRecord DefaultArterialParms(int arterialNumber);

}  // namespace wl
