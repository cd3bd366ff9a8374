#pragma once
// The network view's geometry, apart from the window: the extent and scale
// that map network positions (X easting, Y northing, feet) to pixels of the
// paint box, the fit to the scroll area, the pixel cache of nodes and curve
// handles, the hit tests, the label angle, the vehicle marker's polygon, the
// arithmetic of the background map's move and resize, and the wheel's zoom
// steps. The window drives these and paints; nothing here paints.
#include "model/intersectionlink.h"
#include "platform/muldiv.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>
#include <optional>
#include <vector>

namespace wl {

class TDiagramForm;
class TTripLog;
class TTripLogCollection;
struct NetworkParmRecord;

// A network position: X easting and Y northing in feet. Points always go in
// and come out in this order.
struct NetworkPoint {
  double X = 0;
  double Y = 0;
  bool operator==(const NetworkPoint&) const = default;
};

// Whether a stored layout position places the intersection: X not the unset
// marker and both coordinates finite (damaged files count as unplaced).
bool IsPlacedPosition(float x, float y);
bool IsPlaced(const IntersectionLink* node);
// The node's layout position.
NetworkPoint LayoutPosition(const IntersectionLink* node);
// The node's curve handles; handles that are not finite read as (0, 0).
CurveHandles FiniteCurveHandles(const IntersectionLink* node);

struct NetworkExtent {
  double XMin = 0, XMax = 0, YMin = 0, YMax = 0;
  double Width() const { return XMax - XMin; }
  double Height() const { return YMax - YMin; }
  // Neither fitting nor painting happens over a degenerate extent: a side of
  // zero (or not finite) length.
  bool Degenerate() const;
};

// A connected sub-network while the sub-networks are arranged: its extent
// and, once arranged, the shift it was moved by.
struct NetworkGroupExtent {
  double XMin = 0, XMax = 0, YMin = 0, YMax = 0;
  TDiagramForm* FirstWindow = nullptr;
  IntersectionLink* First = nullptr;
  double ShiftX = 0, ShiftY = 0;
};

// What the fit caches per placed intersection: its node pixel and the pixel
// offsets of its two curve handles (toward the next and the previous one).
struct NodePixels {
  TDiagramForm* Window = nullptr;
  IntersectionLink* Node = nullptr;
  QPoint Pixel;
  QPoint NextHandle;
  QPoint PreviousHandle;
};

// The scroll area around the paint box as the fit reads it.
struct NetworkViewport {
  int Width = 0;   // the scroll area's visible width and height
  int Height = 0;
  int ScrollX = 0;  // current scroll positions
  int ScrollY = 0;
};

// What the fit asks of the window: the paint box's new size and, when the
// centre was kept, the scroll positions that put it back in the middle.
struct NetworkFit {
  bool Fitted = false;
  QSize PaintBox;
  std::optional<QPoint> Scroll;
};

// The vehicle marker's position and heading (radians clockwise from north).
struct VehicleMarker {
  bool Set = false;
  NetworkPoint Position;
  double Heading = 0;
};
// Heading kept while the vehicle stands still: taken only above 0.3 m/s.
double VehicleHeading(double previous, double speed, double heading);
// The marker's circle (8 pixels across) and its arrow: tail, tip, the two
// barbs at 0.65 of the length turned by -10 and +10 degrees, and the tip
// again; every vertex a whole pixel.
QRect VehicleCircle(QPoint centre);
std::array<QPoint, 5> VehiclePolygon(QPoint centre, double heading);

// The label's direction (radians, network axes, counter-clockwise from
// east) for a node whose distinct neighbours lie at the given directions:
// the middle of the widest gap, ties to the first gap in ascending order;
// opposite a single neighbour; 0 without neighbours.
double LabelAngle(std::vector<double> neighbourDirections);
// The direction from a node to a neighbour, atan2 in network axes.
double NeighbourDirection(NetworkPoint node, NetworkPoint neighbour);
// The label angle of a link ring's shared node: the neighbours (previous and
// next) of every member of the node's Everything ring, identical positions
// counted once.
double NodeLabelAngle(IntersectionLink* node);
// Where the "#ID" text is drawn (its centre at the top): label box of
// labelSize around the node at that angle, text of textHeight.
QPoint LabelTextPosition(QPoint node, double angle, QSize labelSize, int textHeight);

// The hit tests' answers.
struct IntersectionHit {
  TDiagramForm* Window = nullptr;   // also reported when the nearest is too far
  IntersectionLink* Node = nullptr; // nullptr when nothing lies within the pick radius
};
struct CurveHandleHit {
  TDiagramForm* Window = nullptr;
  IntersectionLink* Node = nullptr;
  int Handle = 2;  // 0 toward the next intersection, 1 toward the previous, 2 none
};
struct TripLogPointHit {
  int Log = -1;    // index in the collection; -1 none
  int Point = -1;
  int Distance = 0;  // pixels, to the nearest integer
  bool Near = false; // within the double-click rectangle
};

// Map placement: the north-west corner (network units) and the picture's
// pixels per network unit (0 = not placed).
struct MapPlacement {
  double NWX = 0;
  double NWY = 0;
  double Scale = 0;
  bool operator==(const MapPlacement&) const = default;
};
// The stored placement; a scale that is not finite and positive reads as 0
// (not placed), corners that are not finite as 0.
MapPlacement StoredMapPlacement(const NetworkParmRecord& parms);
void StoreMapPlacement(NetworkParmRecord& parms, const MapPlacement& placement);

class NetworkViewGeometry {
public:
  // ---- view state
  NetworkExtent Extent;
  std::vector<NetworkGroupExtent> GroupExtents;
  double Scale = 0;  // pixels per network unit
  int LeftMargin = 0;
  int TopMargin = 0;
  QSize PaintBox;
  // Geographic origin (radians) and the local Earth radius (ft); the radius
  // stays 0 while no intersection has a geographic position.
  double OriginLatitude = 0;
  double OriginLongitude = 0;
  double OriginCosine = 1;
  double EarthRadius = 0;
  // Zoom relative to the fitted size.
  int ScalingFactor = 100;
  bool ScaleToFit = true;
  VehicleMarker Vehicle;

  // ---- transforms
  QPoint NetworkToScreen(NetworkPoint p) const;
  // False (p left as it was) while the scale is not positive.
  bool ScreenToNetwork(QPoint pixel, NetworkPoint& p) const;
  NetworkPoint ScreenToNetwork(QPoint pixel) const;
  // Equirectangular projection about the origin; latitude and longitude in
  // radians.
  NetworkPoint GeographicToNetwork(double latitude, double longitude) const;
  // The inverse; false while the Earth radius or the origin's cosine is not
  // positive.
  bool NetworkToGeographic(NetworkPoint p, double& latitude, double& longitude) const;
  QPoint TripLogPointToScreen(const TTripLog& log, int pointIndex) const;
  // Sets the origin and the Earth radius from a node's averaged position.
  bool SetOriginFrom(IntersectionLink* node);

  // ---- fit
  // The form's resize: scale and margins for the viewport and zoom, the
  // pixel cache rebuilt, the centre kept. Nothing while there are no
  // arterials or the extent is degenerate.
  NetworkFit Fit(const NetworkViewport& viewport);
  // The pixel cache alone, for the current scale and margins.
  void UpdatePixelCache();
  const std::vector<NodePixels>& Nodes() const { return nodes_; }
  const NodePixels* PixelsOf(const IntersectionLink* node) const;
  // A node's handle ends in pixels.
  static QPoint HandleEnd(const NodePixels& n, int handle);

  // ---- hit tests (pixels of the paint box)
  IntersectionHit FindNearestIntersection(QPoint p, int pickRadius) const;
  CurveHandleHit FindNearestCurveHandle(QPoint p, int pickRadius) const;
  TDiagramForm* FindArteryAtPoint(QPoint p) const;
  // The four pixel control points of the curve from node a to node b.
  bool SegmentControlPoints(const IntersectionLink* a, const IntersectionLink* b, QPoint (&cp)[4]) const;
  // Over every point of every log of the collection that applies to the
  // plan; nothing found while the Earth radius is not positive.
  TripLogPointHit NearestTripLogPoint(const TTripLogCollection& logs, int plan, QPoint p,
                                      QSize doubleClickSize) const;
  // The view's hit test on the collection: while a gesture runs it only
  // clears the near flag, else it remembers the nearest point as the
  // collection's selected one.
  void FindNearestTripLogPoint(TTripLogCollection& logs, int plan, QPoint p, QSize doubleClickSize,
                               bool gestureRunning) const;

  // ---- zoom about a point
  // The zoom after `steps` from zoom-box index `index` (the fit item counts
  // as 100 %): the new index. Sets ScaleToFit and ScalingFactor for it.
  int StepZoom(int index, int steps);
  // Zoom about pixel p of the paint box: the new zoom is applied, the view
  // refitted, and the scroll positions moved so that the network point
  // under p stays under the mouse. Returns the fit (scroll always set) and
  // the new zoom-box index in `index`.
  NetworkFit ZoomAboutPoint(const NetworkViewport& viewport, QPoint p, int steps, int& index);

private:
  std::vector<NodePixels> nodes_;
  PerIntersection<size_t> index_;
};

// ---- wheel and zoom box
// The steps the wheel takes from zoom-box index `index`: wheel down (zoom
// in) one step unless at the last item; wheel up one step back when the
// index is at least 0 and not 1 (the wheel never selects the fit item).
int WheelZoomSteps(int index, bool wheelDown);
// ApplyScaleChoice's decision: zoom about the mouse by `steps` when the
// wanted index is a percentage one step from the current zoom, itself a
// percentage, and the mouse is over the paint box (ZoomAboutPoint from the
// current zoom's index then lands on the wanted one); else set fit or the
// percentage.
struct ScaleChoice {
  bool AboutMouse = false;
  int Steps = 0;
  bool Fit = true;
  int Percent = 100;
};
ScaleChoice DecideScaleChoice(int wantedIndex, bool currentFit, int currentPercent, bool mouseOverPaintBox);

// ---- background map gestures
// Map move to mouse m: the corner follows the drag from its saved place.
MapPlacement MapMoved(const MapPlacement& saved, QPoint origin, QPoint mouse, double viewScale);
// The click point in picture pixels under the placement.
QPoint MapAnchor(const NetworkViewGeometry& view, const MapPlacement& placement, QPoint click);
// Resize about the anchor (picture pixels) to mouse m: the scale grows as
// the mouse leaves the anchor, and the corner moves so that the anchor keeps
// its pixel. The saved placement when it has no positive scale or the view
// has none.
MapPlacement MapResized(const NetworkViewGeometry& view, const MapPlacement& saved, QPoint anchor, QPoint origin,
                        QPoint mouse);

// The press/drag/drop/Escape bookkeeping of the map gestures, and what
// Escape does to each gesture.
enum class NetworkGesture { None = 0, MoveNode = 1, MoveHandle = 2, MoveMap = 3, ResizeMap = 4 };
enum class MapArm { None, Move, Anchor };  // "Cur_HandFlat", "Cur_AnchorCrossHairs"
enum class EscapeAction {
  Nothing,          // no gesture
  EraseFeedback,    // node, handle or link drag: the feedback goes, nothing changes
  UndoOwnStep,      // map move or resize: its own step is taken back while newest
  Disarm,           // between the two presses of a resize
};

class MapGestureState {
public:
  NetworkGesture Gesture = NetworkGesture::None;
  MapArm Arm = MapArm::None;
  QPoint Origin;
  QPoint Anchor;  // picture pixels
  MapPlacement Saved;

  // The menu's Move Map Image and Resize Map Image.
  void ArmMove() { Arm = MapArm::Move; }
  void ArmResize() { Arm = MapArm::Anchor; }
  // A left press while armed. With the anchor arm it sets the anchor and
  // arms the move (returns false: no step); with the move arm it starts
  // gesture 3, or the resize drag (4) after an anchor, and returns true when
  // the gesture can run (the caller pushes its undo step then). A map
  // without a positive scale, or a view without one, starts nothing.
  bool Press(const NetworkViewGeometry& view, const MapPlacement& current, QPoint p);
  // The placement for the mouse during the drag and at the drop.
  MapPlacement Drag(const NetworkViewGeometry& view, QPoint mouse) const;
  // Between the press that pushed the step and the drop.
  bool Running() const { return dragging_; }
  // The anchor is set and the second press awaited.
  bool AwaitingResizePress() const { return resizeArmed_ && !dragging_; }
  // Back to rest after a drop.
  void End();
  // What Escape does now; the state is back at rest afterwards.
  EscapeAction Escape();

private:
  bool resizeArmed_ = false;
  bool dragging_ = false;
};

// ---- window placement
struct NetworkWindowPlacement {
  QRect Bounds;          // left, top, right + 1, bottom + 1 in main-window client pixels
  int WindowState = 0;   // 0 normal, 1 minimised, 2 maximised
  bool ApplyBounds = false;
  bool ApplyZoom = false;
  int ZoomIndex = 0;
};
// The document's placement for a window over a main client area of that
// size: nullopt when no bounds are stored; bounds out of range, a window
// state or zoom index out of range are not applied. Left and top at most
// 7/8 of the client size, right and bottom at least 1/8 of it.
std::optional<NetworkWindowPlacement> NetworkViewPlacement(const NetworkParmRecord& parms, QSize mainClient);
// Keeps the window's placement: its bounds unless minimised, the zoom index
// of fit and percent, the window state.
void StoreNetworkViewPlacement(NetworkParmRecord& parms, const QRect& bounds, int windowState, bool fit,
                               int percent);

}  // namespace wl
