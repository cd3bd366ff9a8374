/*
 * Splices two link rings of one kind into one by a single slot exchange and, for LKEverything,
 * carries B's layout position and missing measurements over to A.
 */
#include "model/linkrings.h"

#include "model/diagramform.h"
#include "model/lists.h"

#include <algorithm>
#include <utility>

namespace wl {

void JoinLinkRings(IntersectionLink* a, IntersectionLink* b, TDiagramForm* aWindow, int kind, TDiagramForm* /*bWindow*/) {
  if (!a || !b || kind < 0 || kind >= LinkKindCount) return;
  IntersectionLink* p = PreviousInLinkRing(b, kind);
  if (!p) return;
  // With rings A>X>A and P>B>P, the swap gives A>B and P>X, hence A>B>P>X>A. The two must start in
  // different rings, since the same swap inside one ring splits it.
  std::swap(p->Intersection->Record.LinkSlots[kind], a->Intersection->Record.LinkSlots[kind]);
  LinksNeedResolving() = true;
  if (kind != LKEverything) return;

  IntersectionRecord& ar = a->Intersection->Record;
  const IntersectionRecord& br = b->Intersection->Record;
  ar.LayoutX = br.LayoutX;
  ar.LayoutY = br.LayoutY;
  TGPSPositionMeasurementArray& am = a->Intersection->Measurements;
  const size_t own = am.size();
  bool appended = false;
  for (const GPSPositionMeasurement& m : b->Intersection->Measurements) {
    const bool known = std::any_of(am.begin(), am.begin() + ptrdiff_t(own), [&](const GPSPositionMeasurement& x) {
      return x.Latitude == m.Latitude && x.Longitude == m.Longitude;
    });
    if (!known) {
      am.push_back(m);
      appended = true;
    }
  }
  if (appended) arterialListEvents().refreshTripLogs(aWindow);
}

}  // namespace wl
