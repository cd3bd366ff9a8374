#pragma once
// Green bands on the diagram: parallelograms between adjacent columns, drawn
// as two edges or filled, with band-speed and band-width labels, for the
// bands of the intersections' actions and for the all-clipped band.
#include "model/bands.h"

#include <QString>

namespace wl {

struct RenderState;

// One pass over both directions of a band layer (0 normal, 1 all-clipped):
// computes each shown direction's band set and draws it.
void DrawBandPass(RenderState& state, int layer, bool fill);

// The bands of one direction from its band sets (of the layer); with a
// from-link, from that intersection up to the first later one whose through
// band action starts or stops bands.
void DrawDirectionBands(RenderState& state, const GreenBandSets& sets, const IntersectionLink* fromLink, bool fill,
                        bool coloured, int layer, int direction);

QString FormatBandWidthLabel(const BandRecord& band);

}  // namespace wl
