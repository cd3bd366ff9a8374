#pragma once
// The style of an arterial's trip-log plots as one change of the document.
#include "model/diagramrecords.h"

namespace wl {

class TDiagramForm;

// The seven fonts of the diagram's trip-log plots: stored, the document
// changed, and the open plots of the diagram restyle on that change.
void SetTripPlotStyle(TDiagramForm& diagram, const TPlotFonts& fonts);

}  // namespace wl
