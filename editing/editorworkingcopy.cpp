/*
 * Copies a node's current-plan records into a plain struct and turns its direction settings into
 * service states: two functions decode the stored codes into items, ApproachServiceState weighs
 * them against the arterial's direction, and MovementServiceState refines the result for one
 * movement.
 */
#include "editing/editorworkingcopy.h"

#include "model/intersectionlink.h"

namespace wl {

EditorWorkingCopy CurrentRecordsOf(const IntersectionLink* node) {
  EditorWorkingCopy c{};
  if (!node || !node->Intersection) return c;
  c.Intersection = node->Parameters().Record;
  if (const IntersectionTimingRecord* t = node->Parameters().Timing(CurrentPlanIndex())) c.Timing = *t;
  return c;
}

int LocalOneWayItem(const IntersectionTimingRecord& timing) {
  // Stored 2 or more gives item 0, 1 gives item 1 and 0 gives item 2.
  return timing.OneWayDesignation > 1 ? 0 : 2 - timing.OneWayDesignation;
}

int ExclusiveDirectionItem(const IntersectionRecord& record) {
  int item = 0;
  for (int bit = 0; bit < 2; ++bit)
    if (record.ExclusiveDirections & (1u << bit)) item = bit + 1;
  return item;
}

int ApproachServiceState(const EditorWorkingCopy& copy, int arterialOneWay, int approach) {
  if (approach >= 2) return 0;
  if (approach == arterialOneWay) return 1;
  const int oneWay = LocalOneWayItem(copy.Timing);
  if (approach + oneWay == 2) return 1;
  if (oneWay != 0) return 0;
  // Item 1 makes this 2 for approach 1, item 2 for approach 0.
  return approach + ExclusiveDirectionItem(copy.Intersection) == 2 ? 2 : 0;
}

int MovementServiceState(const EditorWorkingCopy& copy, int arterialOneWay, int approach, int movement) {
  const int state = ApproachServiceState(copy, arterialOneWay, approach);
  if (state == 1) return state;
  if (ExclusiveDirectionItem(copy.Intersection) == 0) return state;
  if (approach >= 2) return movement == MVPedestrian ? state : 1;
  if (movement == MVLeft || movement == MVLagLeft) return state == 0 ? 1 : 0;
  return state;
}

}  // namespace wl
