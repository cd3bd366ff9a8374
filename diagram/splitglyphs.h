#pragma once
// The movement arrows drawn in front of split and volume labels: a table of
// rows (through, left turn, right turn, pedestrian) by approach, built for
// the label size, the driving side and the label colour, and kept until one
// of them changes.
#include "diagram/diagramcanvas.h"

namespace wl {

enum SplitGlyphRow { SGThrough = 0, SGLeftTurn = 1, SGRightTurn = 2, SGPedestrian = 3 };

// Row of a phase movement (through, left, lagging left, pedestrian) and of a
// lane group (through, left, right).
int GlyphRowOfMovement(int movement);
int GlyphRowOfLaneGroup(int laneGroup);

// Rebuilds the table when the size, the screen flag, the driving side or the
// colour changed; screen tables carry bitmaps.
void PrepareSplitGlyphs(int size, bool screen, bool leftHandTraffic, const QColor& color, int pixelsPerInchX);
// The glyph of a row and approach (0-3) of the current table.
const TSplitArrow& SplitGlyph(int row, int approach);
int SplitGlyphSize();
// Forgets the table (the next preparation rebuilds it).
void FreeSplitArrowGlyphs();

// The shapes of one glyph, m x m pixels, before any bitmap is made.
TSplitArrow BuildSplitGlyph(int row, int approach, int m, bool leftHandTraffic, double penWidth);

}  // namespace wl
