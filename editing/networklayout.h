#pragma once
// The network view's layout: positions of unplaced intersections derived
// from the arterials' distances and compass directions or projected from
// their geographic coordinates, separate sub-networks arranged side by
// side, the relayout commands, and the stiffened grid the UTDF export asks
// for. It writes the document's layout positions; the view it serves
// refits and repaints when told through its host.
#include "editing/networkgeometry.h"

#include <QString>
#include <memory>
#include <unordered_set>

namespace wl {

class TUndoNetworkLayout;

// What the layout tells the window that shows it.
class NetworkViewHost {
public:
  virtual ~NetworkViewHost() = default;
  // After a layout: selection cleared, refit, repaint.
  virtual void layoutChanged() {}
};

// A layout kept aside by StiffenGrid, put back by UndoStiffenGrid.
struct StiffenedGrid {
  std::unique_ptr<TUndoNetworkLayout> Layout;
  std::vector<uint8_t> Orientations;  // each arterial's forward code, ring order
  StiffenedGrid();
  ~StiffenedGrid();
  StiffenedGrid(StiffenedGrid&&) noexcept;
  StiffenedGrid& operator=(StiffenedGrid&&) noexcept;
};

class NetworkLayout {
public:
  explicit NetworkLayout(NetworkViewGeometry& geometry, NetworkViewHost* host = nullptr);

  NetworkViewGeometry& Geometry() { return geometry_; }

  // Positions from the arterials (placement walks from every placed
  // intersection, then from each arterial's first), arranged, links synced.
  void BuildNetworkLayout(bool useGeographic);
  // Connected sub-networks side by side (or one group: the extent only).
  void ArrangeSubnetworks(bool oneGroup);
  // Every intersection unplaced, then those with an averaged position
  // projected about the first one's; a geo-referenced map's corner follows.
  void LayoutFromGeographicCoordinates(bool useGeographic);
  // The popup's Layout Grid with Geographic Coordinates (stiffen false) and
  // Stiffen Grid (true): asks first where there is something to ask, then
  // pushes one "Network Layout" step and lays the network out again. False
  // when nothing was done.
  bool RelayoutGrid(bool stiffen);
  // After model changes: geographic layout when asked and every
  // intersection has coordinates, then the arterials' layout; the window
  // refits. Each arterial without a compass direction is warned about once
  // while this layout lives.
  void RefreshLayout(bool useGeographic);

  // The drop of a node move (Shift-drag) at pixel `drop`: nothing, and
  // false, when it lands on its press point; else one "Network Drag" step,
  // the node and the other members of its Everything ring at the drop's
  // network point, the sub-networks arranged, the view refitted and the
  // document marked changed.
  bool DropNode(TDiagramForm* window, IntersectionLink* node, QPoint press, QPoint drop);
  // The drop of a curve-handle drag (handle 0 toward the next intersection,
  // 1 toward the previous): the handle ends at the drop, or starts the curve
  // straight when it is shorter than the pick radius; the ring members take
  // it as their arterials run. Nothing on the press point.
  bool DropCurveHandle(TDiagramForm* window, IntersectionLink* node, int handle, QPoint press, QPoint drop,
                       int pickRadius);

  // The window's creation: the geographic layout when not every
  // intersection has a layout position, then the arterials' layout.
  void InitialLayout();

  // The UTDF export's rectangular grid: the layout (and the arterials'
  // forward codes the layout resolves) kept aside, not pushed; no warning,
  // no change mark. UndoStiffenGrid puts both back as they were.
  StiffenedGrid StiffenGrid();
  void UndoStiffenGrid(StiffenedGrid& kept);

  // The intersection nearest (layout distance) to the centroid of those
  // without geographic coordinates, among those with them; first on ties.
  // nullptr when either set is empty.
  static IntersectionLink* GeographicReference(TDiagramForm*& window);

private:
  void placementWalk(TDiagramForm* window, IntersectionLink* start);
  void refit();

  NetworkViewGeometry& geometry_;
  NetworkViewHost* host_;
  PerIntersection<int> counters_;
  std::unordered_set<const TDiagramForm*> warned_;
  bool warn_ = true;
  bool holdPositions_ = false;
};

// The placement-walk step directions of the orientation codes 0 to 7.
constexpr int LayoutStepX[8] = {1, -1, 0, 0, 0, 0, 1, -1};
constexpr int LayoutStepY[8] = {0, 0, 1, -1, 1, -1, 0, 0};

}  // namespace wl
