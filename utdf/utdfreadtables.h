#pragma once
// The tables an import read, kept with the nodes of the document's exchange:
// an intersection whose timing nobody changed since the import is exported
// with the cells that were read (each phase's own split, the file's cycle,
// offset, reference phases, phase order and lanes), not with cells derived
// anew from the document.
#include "utdf/utdfnode.h"

#include <unordered_map>

namespace wl {

// What the current document holds of the timing of the intersections of
// each ID (every arterial that has the ID, in document order): lanes,
// movements, phase types, splits, offsets, volumes and the network cycles.
struct UtdfFingerprints {
  std::unordered_map<int32_t, QByteArray> Timing;
  // What the names and speeds of the legs are derived from.
  std::unordered_map<int32_t, QByteArray> Legs;
};
UtdfFingerprints UtdfTimingFingerprints();

// Before the import converts the nodes: a copy of each read node's tables.
std::vector<std::shared_ptr<TUtdfReadTables>> CaptureUtdfReadTables(TUtdfExchange& exchange);
// After the document was built: each node that became an intersection keeps
// its copy with the document's timing of it; the others keep none.
void KeepUtdfReadTables(TUtdfExchange& exchange, std::vector<std::shared_ptr<TUtdfReadTables>>& captured);
// After the export filled the nodes from the document: the nodes of
// unchanged intersections (same timing, same legs) take the tables read
// back; the nodes one controller runs take them only all together. Returns
// the IDs restored.
std::vector<int32_t> RestoreUnchangedUtdfTables(TUtdfExchange& exchange);

}  // namespace wl
