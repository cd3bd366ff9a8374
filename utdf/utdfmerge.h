#pragma once
// UTDF merge: the data of separate UTDF files go into the intersections
// already open, without rebuilding the arterials. One step to undo.
#include "utdf/utdftable.h"

namespace wl {

// The dialog's Merge: the open document into nodes, the five files (as named
// in the record, relative names against `folder`) read into them, and the
// nodes applied to the intersections of their IDs. True when merged; the
// user's No to the common-ID question, or a file that cannot be read, leaves
// the document as it was.
bool MergeUtdfFiles(const UtdfFileNameList& names, const QString& folder);

void ApplyUtdfDataToIntersections(TUtdfExchange& exchange);
// Every intersection of every arterial has a node of its ID.
bool AllIntersectionsHaveUtdfNodes(TUtdfExchange& exchange);

}  // namespace wl
