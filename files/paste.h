#pragma once
// Pasting one intersection from an intersection stream (the "QLARD
// Intersection" clipboard format, or an undo snapshot).
#include "model/intersection.h"

#include <QByteArray>

namespace wl {

class TDiagramForm;
struct IntersectionLink;

// Inserts the stream's intersection after `after` (first when nullptr),
// turned to the arterial's forward direction, unlinked and unplaced. The
// stream is checked whole before anything changes (DgmFormatError). Returns
// the new node; nullptr when there is no window (after the warning).
IntersectionLink* PasteIntersectionStream(const QByteArray& stream, TDiagramForm* window, IntersectionLink* after,
                                          bool recordUndo);

// One quarter turn: approach 0 takes the old approach 3, 3 the old 1, 1 the
// old 2 and 2 the old 0, in the intersection record and in every plan; the
// own forward code turns clockwise (North to East to South to West).
void TurnIntersectionQuarter(TIntersectionParameters& x);

}  // namespace wl
