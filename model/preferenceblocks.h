#pragma once
// The configuration-file blocks of the preference records: units (2),
// layout (4), diagram colours (6), default parameters (8), desktop options
// (20) and the trip-log plot fonts (22).
#include "model/sectionhead.h"

#include <cstdint>

namespace wl {

enum PreferenceConfigBlock : uint8_t {
  CBUnitsOfMeasure = 2,
  CBLayoutOptions = 4,
  CBDiagramColors = 6,
  CBDefaultParameters = 8,
  CBDesktopOptions = 20,
  CBTripLogPlotFonts = 22,
};

bool IsPreferenceConfigBlock(int id);
// Head and data of the block from the current records.
void WritePreferenceBlock(ByteWriter& out, uint8_t id);
// Reads the data of a head already read into the records: the smaller of the
// stored and the known size of each record, the rest of the record kept.
// Leaves the reader at the block's end.
void ReadPreferenceBlock(ByteReader& in, const DgmSectionHeader& head);

}  // namespace wl
