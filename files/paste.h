#pragma once
// Pasting one intersection from an intersection stream (the "QLARD
// Intersection" clipboard format, or an undo snapshot).
#include "model/intersection.h"

#include <QByteArray>
#include <QString>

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

// Splits the arterial at the node: the node stays the window's last
// intersection and a copy of it, linked to it with Everything, becomes the
// first of a new arterial that takes the rest and the window's settings.
// Nothing for the first or the last intersection. One step to undo. Returns
// the new arterial, nullptr when nothing was split.
TDiagramForm* DivideArtery(IntersectionLink* node, TDiagramForm* window);

// Edit > Paste and the outline's paste: the first of the program's formats
// on the clipboard decides (a diagram, a template, an intersection), else
// plain text goes to the coordinate import. Each goes in as one step to
// undo; a damaged block or stream pastes nothing, with a message. True when
// the document changed.
bool PasteClipboardContents(TDiagramForm* window, IntersectionLink* after);

// Where pasted plain text goes (the waypoint window's coordinate import).
// Until that window is built the text is ignored.
using CoordinateTextImport = void (*)(const QString& text);
void installCoordinateTextImport(CoordinateTextImport import);  // nullptr: ignore the text

}  // namespace wl
