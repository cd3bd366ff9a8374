#pragma once
// The node through which a diagram window holds one intersection. In memory
// only.
#include "model/intersection.h"
#include "model/tables.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace wl {

class TDiagramForm;
struct IntersectionLink;

// What a walk over the document, a drawing or a window keeps per
// intersection lives with that walk or window, keyed by node, never on the
// node: a second walk or window then cannot disturb it, and the node stays
// the document's.
template <class T>
using PerIntersection = std::unordered_map<const IntersectionLink*, T>;
using IntersectionSet = std::unordered_set<const IntersectionLink*>;

// Node of a diagram window's doubly linked list of intersections: the
// document's data of one intersection of an arterial. Created and freed by
// the list routines; owns its intersection.
struct IntersectionLink {
  IntersectionLink() = default;
  IntersectionLink(const IntersectionLink&) = delete;
  IntersectionLink& operator=(const IntersectionLink&) = delete;

  std::unique_ptr<TIntersectionParameters> Intersection;

  // Averaged geographic position of the GPS measurements.
  double AverageLatitude = 0;      // radians
  double AverageLongitude = 0;     // radians
  double AverageHeight = 0;        // m
  float MeasurementSpread = 0;     // ft
  float CaptureRadius = 0;         // ft
  // Earth-centred point of the averaged position, metres.
  double ECEF[3] = {0, 0, 0};

  // Per link kind the next member of the link ring and its window (this node
  // and its own window when not linked); a cache rebuilt from the stored slots.
  TDiagramForm* LinkedWindow[LinkKindCount] = {nullptr, nullptr, nullptr};
  IntersectionLink* LinkedNode[LinkKindCount] = {nullptr, nullptr, nullptr};

  IntersectionLink* Next = nullptr;
  IntersectionLink* Previous = nullptr;

  TIntersectionParameters& Parameters() { return *Intersection; }
  const TIntersectionParameters& Parameters() const { return *Intersection; }
};

}  // namespace wl
