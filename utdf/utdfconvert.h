#pragma once
// What import, merge and export share: the compass bounds in their order,
// per bound of a node the UTDF direction and the movements its approach map
// uses as through, left and right, and the five tables of separate files.
#include "model/messageboxes.h"
#include "utdf/utdflanes.h"
#include "utdf/utdflayout.h"
#include "utdf/utdfphasings.h"
#include "utdf/utdftimings.h"
#include "utdf/utdfvolume.h"

namespace wl {

constexpr uint8_t UtdfBounds[UtdfBoundCount] = {UtdfNB, UtdfSB, UtdfEB, UtdfWB};
inline int UtdfBoundIndex(uint8_t bound) { return (bound - UtdfNB) & 3; }
inline uint8_t UtdfBoundDirection(const TUtdfIntersection& n, uint8_t bound) {
  return n.ApproachMap[size_t(UtdfBoundIndex(bound))][0] & 7;
}
// Slot 1 the through movement, 2 the left, 3 the right.
inline uint8_t UtdfBoundMovement(const TUtdfIntersection& n, uint8_t bound, int slot) {
  const uint8_t m = n.ApproachMap[size_t(UtdfBoundIndex(bound))][size_t(slot & 3)];
  return m < UtdfMovementCount ? m : uint8_t(UtdfT);
}

// The tables of separate files, by their slot in the file-names record.
struct UtdfSeparateTables {
  explicit UtdfSeparateTables(TUtdfExchange& x) : timings(x), phasings(x), lanes(x), layout(x), volume(x) {}
  TUtdfTimingsTable timings;
  TUtdfPhasingsTable phasings;
  TUtdfLanesTable lanes;
  TUtdfLayoutTable layout;
  TUtdfVolumeTable volume;
  TUtdfBasicTable* table(int slot) {
    TUtdfBasicTable* all[UtdfNameSlotCount] = {&timings, &phasings, &lanes, &layout, &volume};
    return all[slot];
  }
};

// Shows the warning box of an import or export when it or the exchange's
// warnings hold lines: without warnings the label explains the box's lines;
// with them it becomes the first line (when the box has lines of its own),
// and the warnings follow, after their heading when one is given.
void ShowUtdfWarningBox(TScrollableWarning& box, const QString& label, const QStringList& warnings,
                        const QString& warningsHeading = {});

}  // namespace wl
