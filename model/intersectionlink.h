#pragma once
// The node through which a diagram window holds one intersection. In memory
// only.
#include "model/intersection.h"
#include "model/tables.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace wl {

class TDiagramForm;


// An object another subsystem attaches to a node (the trip-log statistics of
// the intersection); owned by the node and freed with it.
class TLinkAttachment {
public:
  virtual ~TLinkAttachment() = default;
};

// Node of a diagram window's doubly linked list of intersections. Created and
// freed by the list routines; owns its intersection, band arrays, label
// lists and attachment.
struct IntersectionLink {
  IntersectionLink() = default;
  IntersectionLink(const IntersectionLink&) = delete;
  IntersectionLink& operator=(const IntersectionLink&) = delete;

  std::unique_ptr<TIntersectionParameters> Intersection;

  // Network window: pixel position of the node and offsets of its two curve handles.
  int32_t ScreenX = 0, ScreenY = 0;
  int32_t HandleNextX = 0, HandleNextY = 0;
  int32_t HandlePreviousX = 0, HandlePreviousY = 0;

  // Averaged geographic position of the GPS measurements.
  double AverageLatitude = 0;      // radians
  double AverageLongitude = 0;     // radians
  double AverageHeight = 0;        // m
  float MeasurementSpread = 0;     // ft
  float CaptureRadius = 0;         // ft
  // Earth-centred point of the averaged position, metres.
  double ECEF[3] = {0, 0, 0};

  // Scratch of walks over the document (offset propagation, layout walks).
  int32_t VisitCounter = 0;
  uint8_t LinkKindsHandled = 0;    // set of LinkKind bits
  int32_t Mark = 0;

  // Per link kind the next member of the link ring and its window (this node
  // and its own window when not linked); a cache rebuilt from the stored slots.
  TDiagramForm* LinkedWindow[LinkKindCount] = {nullptr, nullptr, nullptr};
  IntersectionLink* LinkedNode[LinkKindCount] = {nullptr, nullptr, nullptr};
  // Copies of the stored slots kept while an artery's external links are detached.
  LinkSlot SavedLinkSlots[LinkKindCount] = {};

  IntersectionLink* Next = nullptr;
  IntersectionLink* Previous = nullptr;

  std::unique_ptr<TLinkAttachment> Attachment;

  // Set by the UTDF import when no reference phase of the plan matched.
  uint8_t NoReferencePhase = 0;

  TIntersectionParameters& Parameters() { return *Intersection; }
  const TIntersectionParameters& Parameters() const { return *Intersection; }
};

}  // namespace wl
