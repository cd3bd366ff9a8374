/*
 * Maps network feet to paint-box pixels and back, fits the network to the scroll area and answers
 * what lies under a pixel. Fit sets the scale, margins and paint box and then rebuilds the pixel
 * cache; the node, handle and artery hit tests read that cache, so a moved node is found at its
 * new place only after Fit or UpdatePixelCache. Trip-log points bypass the cache and are projected
 * from the geographic origin that SetOriginFrom sets. Map gestures compute each placement from the
 * one saved at the press, and zooming combines StepZoom, Fit and a scroll correction.
 */
#include "editing/networkgeometry.h"

#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "model/bezier.h"
#include "model/diagramform.h"
#include "model/diagramwindow.h"
#include "model/geogeometry.h"
#include "model/lists.h"
#include "model/network.h"
#include "platform/numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace wl {

namespace {

constexpr double Pi = std::numbers::pi;

// Squared pixel distance in 64 bits: pixels stay within +-1e9.
int64_t SquaredDistance(QPoint a, QPoint b) {
  // Widened before subtracting, since the difference of two ints can overflow an int. At the
  // stated limit each difference is at most 2e9, so the sum of squares reaches 8e18 and still fits
  // in 64 signed bits.
  const int64_t dx = int64_t(a.x()) - b.x();
  const int64_t dy = int64_t(a.y()) - b.y();
  return dx * dx + dy * dy;
}

// The Euclidean distance taken to the nearest integer.
int64_t RoundedDistance(QPoint a, QPoint b) { return Round<int64_t>(std::sqrt(double(SquaredDistance(a, b)))); }

// Adds in double, where the sum of two ints cannot overflow, before returning to whole pixels.
QPoint AddPixels(QPoint a, QPoint b) {
  return {RoundPixel(double(a.x()) + b.x()), RoundPixel(double(a.y()) + b.y())};
}

}  // namespace

// A NaN compares unequal to the unset marker, so the finite tests are what reject it. Only X
// carries the marker.
bool IsPlacedPosition(float x, float y) { return x != UnsetCoordinate && std::isfinite(x) && std::isfinite(y); }

bool IsPlaced(const IntersectionLink* node) {
  const IntersectionRecord& r = node->Parameters().Record;
  return IsPlacedPosition(r.LayoutX, r.LayoutY);
}

NetworkPoint LayoutPosition(const IntersectionLink* node) {
  const IntersectionRecord& r = node->Parameters().Record;
  return {double(r.LayoutX), double(r.LayoutY)};
}

CurveHandles FiniteCurveHandles(const IntersectionLink* node) {
  CurveHandles h = GetCurveHandles(node->Parameters().Record);
  // One bad component clears both, so a handle is either the stored vector or a straight start.
  // The other handle keeps its value.
  if (!std::isfinite(h.NextX) || !std::isfinite(h.NextY)) h.NextX = h.NextY = 0;
  if (!std::isfinite(h.PreviousX) || !std::isfinite(h.PreviousY)) h.PreviousX = h.PreviousY = 0;
  return h;
}

bool NetworkExtent::Degenerate() const {
  const double w = Width(), h = Height();
  // An extent whose maximum lies below its minimum has a negative side and counts as degenerate
  // too, so Fit can divide by both sides.
  return !(std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0);
}

// ---------------------------------------------------------------- vehicle

double VehicleHeading(double previous, double speed, double heading) {
  // A speed of exactly 0.3 or a NaN speed fails the comparison and keeps the previous heading.
  return speed > 0.3 && std::isfinite(heading) ? heading : previous;
}

QRect VehicleCircle(QPoint c) { return QRect(c.x() - 4, c.y() - 4, 8, 8); }

// Screen Y grows downward, so north is minus Y. Heading 0 gives the tail at (0, 16), the tip at
// (0, -16) and the barbs at (-2, -10) and (2, -10) from the centre; a quarter turn puts the tip at
// (16, 0), east.
std::array<QPoint, 5> VehiclePolygon(QPoint c, double h) {
  const double s = std::sin(h), k = std::cos(h);
  auto at = [&](double x, double y) { return AddPixels(c, QPoint(RoundPixel(16 * x), RoundPixel(16 * y))); };
  const QPoint tail = at(-s, k);
  const QPoint tip = at(s, -k);
  const QPoint barb1 = at(0.64012507 * s - 0.11287133 * k, -(0.64012507 * k + 0.11287133 * s));
  const QPoint barb2 = at(0.64012507 * s + 0.11287133 * k, -(0.64012507 * k - 0.11287133 * s));
  return {tail, tip, barb1, barb2, tip};
}

// ---------------------------------------------------------------- labels

double NeighbourDirection(NetworkPoint node, NetworkPoint neighbour) {
  const double dx = neighbour.X - node.X, dy = neighbour.Y - node.Y;
  // A neighbour on the very same spot has no direction and counts as due north, where atan2 would
  // give 0.
  if (dx == 0) return dy < 0 ? -Pi / 2 : Pi / 2;
  return std::atan2(dy, dx);
}

double LabelAngle(std::vector<double> a) {
  if (a.empty()) return 0;
  std::sort(a.begin(), a.end());
  double bestGap = -1, best = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double from = a[i];
    // The last gap wraps past a full turn to the first direction. Neighbours at 0 and Pi/2 leave
    // gaps of Pi/2 and 3*Pi/2, so the result is 5*Pi/4, southwest. A single neighbour at 0 leaves
    // one gap of 2*Pi and the label goes to Pi. Results may exceed Pi, which does not matter to
    // sine and cosine.
    const double to = i + 1 < a.size() ? a[i + 1] : a[0] + 2 * Pi;
    if (to - from > bestGap) {
      bestGap = to - from;
      best = (from + to) / 2;
    }
  }
  return best;
}

double NodeLabelAngle(IntersectionLink* node) {
  const NetworkPoint at = LayoutPosition(node);
  std::vector<NetworkPoint> seen;
  std::vector<double> directions;
  // The ends of an arterial have no neighbour on one side, and an unplaced neighbour has no
  // direction, so both are passed over. Positions are compared exactly.
  auto add = [&](const IntersectionLink* n) {
    if (!n || !IsPlaced(n)) return;
    const NetworkPoint p = LayoutPosition(n);
    if (std::find(seen.begin(), seen.end(), p) != seen.end()) return;
    seen.push_back(p);
    directions.push_back(NeighbourDirection(at, p));
  };
  // The node's own neighbours and those of the ring members go into one list, so the label avoids
  // the curves of all the arterials that meet here.
  add(node->Previous);
  add(node->Next);
  RingWalkLimit limit;
  ForEachOtherRingMember(node, LKEverything, limit, [&](TDiagramForm*, IntersectionLink* m) {
    add(m->Previous);
    add(m->Next);
  });
  return LabelAngle(std::move(directions));
}

QPoint LabelTextPosition(QPoint node, double angle, QSize labelSize, int textHeight) {
  // The offset is half the label box along each axis, with Y subtracted because pixels grow
  // downward. At angle 0 a label 40 wide is centred 20 pixels to the right. The last term lifts
  // the top of the text so that its middle sits at the offset.
  return {RoundPixel(node.x() + double(RoundPixel(std::cos(angle) * labelSize.width() / 2.0))),
          RoundPixel(node.y() - double(RoundPixel(std::sin(angle) * labelSize.height() / 2.0)) - textHeight / 2)};
}

// ---------------------------------------------------------------- map

MapPlacement StoredMapPlacement(const NetworkParmRecord& parms) {
  MapPlacement m;
  m.NWX = std::isfinite(parms.MapImageNWX) ? parms.MapImageNWX : 0.0;
  m.NWY = std::isfinite(parms.MapImageNWY) ? parms.MapImageNWY : 0.0;
  const double k = parms.MapImagePixelsPerUnit;
  m.Scale = std::isfinite(k) && k > 0 ? k : 0.0;
  return m;
}

// Values are narrowed to float, so a placement read back may not compare equal to the one stored.
void StoreMapPlacement(NetworkParmRecord& parms, const MapPlacement& m) {
  parms.MapImageNWX = float(m.NWX);
  parms.MapImageNWY = float(m.NWY);
  parms.MapImagePixelsPerUnit = float(m.Scale);
}

// At 2 pixels per foot, a drag of 10 pixels right and 10 down adds 5 to NWX and takes 5 from NWY.
// A view without a usable scale leaves the map where it was.
MapPlacement MapMoved(const MapPlacement& saved, QPoint origin, QPoint mouse, double s) {
  if (!(s > 0) || !std::isfinite(s)) return saved;
  MapPlacement m = saved;
  m.NWX = (mouse.x() - origin.x()) / s + saved.NWX;
  m.NWY = (origin.y() - mouse.y()) / s + saved.NWY;
  return m;
}

QPoint MapAnchor(const NetworkViewGeometry& view, const MapPlacement& placement, QPoint click) {
  const NetworkPoint p = view.ScreenToNetwork(click);
  // Picture rows count down from the north-west corner, hence NWY minus Y. At scale 4 a click 10
  // feet east and 5 feet south of the corner gives (40, 20).
  return {RoundPixel((p.X - placement.NWX) * placement.Scale), RoundPixel((placement.NWY - p.Y) * placement.Scale)};
}

MapPlacement MapResized(const NetworkViewGeometry& view, const MapPlacement& saved, QPoint anchor, QPoint origin,
                        QPoint mouse) {
  const double k0 = saved.Scale, s = view.Scale;
  // Written as negated comparisons so that a NaN scale is refused along with zero and negative
  // ones.
  if (!(k0 > 0) || !(s > 0) || !std::isfinite(k0) || !std::isfinite(s)) return saved;
  // The anchor's pixel under the saved placement: the fixed point that distances are measured from
  // and that the corner shift restores.
  const QPoint a = view.NetworkToScreen({anchor.x() / k0 + saved.NWX, saved.NWY - anchor.y() / k0});
  // At least 1, so a mouse or press exactly on the anchor cannot cause a division by zero.
  const double d1 = std::max<double>(1, double(SquaredDistance(a, mouse)));
  const double d0 = std::max<double>(1, double(SquaredDistance(a, origin)));
  MapPlacement m;
  // Scale is picture pixels per network unit, so it falls as the drawn picture grows. Pressed 50
  // pixels from the anchor and dragged to 100, the ratio is sqrt(2500 / 10000) = 0.5, and the
  // picture is drawn twice as large.
  m.Scale = std::sqrt(d0 / d1) * k0;
  // Where the anchor would land with the new scale but the old corner. Its distance from the
  // wanted pixel, turned into network units by the view's scale, is the shift the corner needs.
  const QPoint b = view.NetworkToScreen({anchor.x() / m.Scale + saved.NWX, saved.NWY - anchor.y() / m.Scale});
  m.NWX = (double(a.x()) - b.x()) / s + saved.NWX;
  m.NWY = (double(b.y()) - a.y()) / s + saved.NWY;
  return m;
}

bool MapGestureState::Press(const NetworkViewGeometry& view, const MapPlacement& current, QPoint p) {
  if (Arm == MapArm::None) return false;
  // The resize divides by the map's scale and the move by the view's.
  if (!(current.Scale > 0) || !(view.Scale > 0)) return false;
  // Taken at both presses of a resize: the second press replaces the first one's origin, so the
  // drag is measured from where it really starts.
  Origin = p;
  Saved = current;
  // The first press of a resize only records the anchor. Gesture already reads ResizeMap
  // afterwards, so Running, not Gesture, tells whether a drag is under way.
  if (Arm == MapArm::Anchor) {
    Anchor = MapAnchor(view, current, p);
    Gesture = NetworkGesture::ResizeMap;
    Arm = MapArm::Move;
    resizeArmed_ = true;
    return false;
  }
  Gesture = resizeArmed_ ? NetworkGesture::ResizeMap : NetworkGesture::MoveMap;
  dragging_ = true;
  return true;
}

MapPlacement MapGestureState::Drag(const NetworkViewGeometry& view, QPoint mouse) const {
  if (Gesture == NetworkGesture::ResizeMap) return MapResized(view, Saved, Anchor, Origin, mouse);
  return MapMoved(Saved, Origin, mouse, view.Scale);
}

void MapGestureState::End() {
  Gesture = NetworkGesture::None;
  Arm = MapArm::None;
  resizeArmed_ = false;
  dragging_ = false;
}

EscapeAction MapGestureState::Escape() {
  EscapeAction a = EscapeAction::Nothing;
  // Tested first, because the arm and the resize flag are still set during a drag. The answer must
  // be found before End clears the flags.
  if (dragging_) a = EscapeAction::UndoOwnStep;
  else if (resizeArmed_ || Arm != MapArm::None) a = EscapeAction::Disarm;
  End();
  return a;
}

// ---------------------------------------------------------------- transforms

QPoint NetworkViewGeometry::NetworkToScreen(NetworkPoint p) const {
  // The scaled distance is rounded before the margin is added, so changing a margin shifts the
  // picture by whole pixels without altering its shape. With XMin 100, scale 0.5 and left margin
  // 20, X 300 lands on pixel 120.
  return {RoundPixel(double(RoundPixel((p.X - Extent.XMin) * Scale)) + LeftMargin),
          RoundPixel(double(RoundPixel((Extent.YMax - p.Y) * Scale)) + TopMargin)};
}

bool NetworkViewGeometry::ScreenToNetwork(QPoint pixel, NetworkPoint& p) const {
  if (!(Scale > 0) || !std::isfinite(Scale)) return false;
  p.X = (double(pixel.x()) - LeftMargin) / Scale + Extent.XMin;
  p.Y = Extent.YMax - (double(pixel.y()) - TopMargin) / Scale;
  return true;
}

NetworkPoint NetworkViewGeometry::ScreenToNetwork(QPoint pixel) const {
  // Without a positive scale this gives (0, 0), which is also a valid position. Callers that must
  // tell the two apart use the other overload, as ZoomAboutPoint does.
  NetworkPoint p;
  ScreenToNetwork(pixel, p);
  return p;
}

NetworkPoint NetworkViewGeometry::GeographicToNetwork(double latitude, double longitude) const {
  // Longitude is shortened by the origin latitude's cosine. With the radius still 0, finite
  // positions collapse onto (0, 0), which is why NearestTripLogPoint tests the radius first.
  return {EarthRadius * (longitude - OriginLongitude) * OriginCosine, EarthRadius * (latitude - OriginLatitude)};
}

bool NetworkViewGeometry::NetworkToGeographic(NetworkPoint p, double& latitude, double& longitude) const {
  if (!(EarthRadius > 0) || !(OriginCosine > 0)) return false;
  const double lat = p.Y / EarthRadius + OriginLatitude;
  const double lon = p.X / (EarthRadius * OriginCosine) + OriginLongitude;
  // Both results are checked before either is written, so a failure leaves the caller's values
  // alone.
  if (!std::isfinite(lat) || !std::isfinite(lon)) return false;
  latitude = lat;
  longitude = lon;
  return true;
}

QPoint NetworkViewGeometry::TripLogPointToScreen(const TTripLog& log, int i) const {
  // An index out of range gives pixel (0, 0), which cannot be told from a real point there.
  if (i < 0 || size_t(i) >= log.Points.size()) return {};
  const TTripLogPoint& p = log.Points[size_t(i)];
  return NetworkToScreen(GeographicToNetwork(log.Header.RefLatitude + double(p.Latitude),
                                             log.Header.RefLongitude + double(p.Longitude)));
}

bool NetworkViewGeometry::SetOriginFrom(IntersectionLink* node) {
  TECEF xyz;
  if (!IntersectionECEFPosition(node, xyz)) return false;
  // The node's distance from the Earth's centre, converted from metres to feet. The fields are
  // written only after it passes, so a node without a usable position leaves the previous origin
  // in force.
  const double r = ECEFLength(xyz) / MetresPerFoot;
  if (!std::isfinite(r) || !(r > 0)) return false;
  OriginLatitude = node->AverageLatitude;
  OriginLongitude = node->AverageLongitude;
  OriginCosine = std::cos(OriginLatitude);
  EarthRadius = r;
  return true;
}

// ---------------------------------------------------------------- fit

NetworkFit NetworkViewGeometry::Fit(const NetworkViewport& vp) {
  NetworkFit fit;
  if (!FirstArterialFrame() || Extent.Degenerate()) return fit;
  std::optional<std::pair<double, double>> centre;
  // The centre must be taken with the old scale and margins, before they are replaced below. It is
  // kept in network units from the extent's top left corner. The first fit has no scale yet, so it
  // returns no scroll positions.
  if (Scale > 0 && std::isfinite(Scale))
    centre.emplace((double(vp.ScrollX) + vp.Width / 2 - LeftMargin) / Scale,
                   (double(vp.ScrollY) + vp.Height / 2 - TopMargin) / Scale);
  const int factor = ScaleToFit ? 100 : ScalingFactor;
  const int w = std::max(0, MulDiv(vp.Width, factor, 100));
  const int h = std::max(0, MulDiv(vp.Height, factor, 100));
  // Below 100 % the box stays as large as the viewport and only the drawing shrinks: at 50 % an
  // 800 pixel viewport gives w = 400 but a box 800 wide.
  PaintBox = QSize(std::max(vp.Width, w), std::max(vp.Height, h));
  // The tighter side decides and a tenth of it stays free. For a 1000 x 500 viewport at 100 % and
  // an extent of 2000 x 500 the ratios are 0.5 and 1, so the scale is 0.45, the drawing 900 wide
  // and the left margin 50.
  const double s = 0.9 * std::min(w / Extent.Width(), h / Extent.Height());
  Scale = std::isfinite(s) && s >= 0 ? s : 0;
  LeftMargin = (PaintBox.width() - RoundPixel(Extent.Width() * Scale)) / 2;
  TopMargin = (PaintBox.height() - RoundPixel(Extent.Height() * Scale)) / 2;
  // Cached pixels depend on the scale and both margins, so this comes after all three.
  UpdatePixelCache();
  fit.Fitted = true;
  fit.PaintBox = PaintBox;
  // Rounds in the same two steps as NetworkToScreen, so the scroll position agrees with the pixels
  // of the nodes.
  if (centre)
    fit.Scroll = QPoint(RoundPixel(double(RoundPixel(centre->first * Scale)) + LeftMargin - vp.Width / 2),
                        RoundPixel(double(RoundPixel(centre->second * Scale)) + TopMargin - vp.Height / 2));
  return fit;
}

void NetworkViewGeometry::UpdatePixelCache() {
  nodes_.clear();
  index_.clear();
  ForEachIntersection([&](TDiagramForm* w, IntersectionLink* n) {
    // Unplaced intersections get no entry; PixelsOf then answers null and the curves touching them
    // are skipped.
    if (!IsPlaced(n)) return;
    const CurveHandles h = FiniteCurveHandles(n);
    NodePixels p;
    p.Window = w;
    p.Node = n;
    p.Pixel = NetworkToScreen(LayoutPosition(n));
    // Handles are offsets from the node, so they take no margin; Y is negated because northing
    // points up the screen.
    p.NextHandle = QPoint(RoundPixel(h.NextX * Scale), -RoundPixel(h.NextY * Scale));
    p.PreviousHandle = QPoint(RoundPixel(h.PreviousX * Scale), -RoundPixel(h.PreviousY * Scale));
    // The size before the push is the index of the new entry. Indices stay valid when the vector
    // reallocates, where pointers would not.
    index_.emplace(n, nodes_.size());
    nodes_.push_back(p);
  });
}

// The pointer is good only until the cache is rebuilt.
const NodePixels* NetworkViewGeometry::PixelsOf(const IntersectionLink* node) const {
  const auto it = index_.find(node);
  return it == index_.end() ? nullptr : &nodes_[it->second];
}

QPoint NetworkViewGeometry::HandleEnd(const NodePixels& n, int handle) {
  return AddPixels(n.Pixel, handle == 0 ? n.NextHandle : n.PreviousHandle);
}

// ---------------------------------------------------------------- hit tests

IntersectionHit NetworkViewGeometry::FindNearestIntersection(QPoint p, int pickRadius) const {
  IntersectionHit hit;
  if (!QRect(QPoint(0, 0), PaintBox).contains(p)) return hit;
  int64_t best = std::numeric_limits<int64_t>::max();
  for (const NodePixels& n : nodes_) {
    const int64_t d = RoundedDistance(p, n.Pixel);
    // Linked copies on one spot tie, and the strict comparison keeps the first in cache order.
    if (d < best) {
      best = d;
      hit.Window = n.Window;
      hit.Node = n.Node;
      if (d == 0) break;
    }
  }
  if (best > pickRadius) hit.Node = nullptr;
  return hit;
}

CurveHandleHit NetworkViewGeometry::FindNearestCurveHandle(QPoint p, int pickRadius) const {
  CurveHandleHit hit;
  if (!QRect(QPoint(0, 0), PaintBox).contains(p)) return hit;
  struct Candidate {
    const NodePixels* n;
    int handle;
    int64_t d;
  };
  std::vector<Candidate> candidates;
  int64_t best = std::numeric_limits<int64_t>::max();
  for (const NodePixels& n : nodes_) {
    for (int handle = 0; handle < 2; ++handle) {
      const IntersectionLink* neighbour = handle == 0 ? n.Node->Next : n.Node->Previous;
      if (!neighbour) continue;
      const QPoint end = HandleEnd(n, handle);
      const int64_t d = RoundedDistance(p, end);
      const IntersectionLink* otherNeighbour = handle == 0 ? n.Node->Previous : n.Node->Next;
      // A missing handle is a straight start: its end is the node.
      const QPoint otherEnd = otherNeighbour ? HandleEnd(n, 1 - handle) : n.Pixel;
      // An exact hit settles it only when the node's two handle ends differ. When they coincide,
      // as with two zero handles, the neighbour test below has to choose.
      if (d == 0 && end != otherEnd) return {n.Window, n.Node, handle};
      // Ties are kept for the second pass. Earlier, farther candidates stay in the list too, and
      // that pass skips them by distance.
      if (d <= best) {
        best = d;
        candidates.push_back({&n, handle, d});
      }
    }
  }
  if (candidates.empty() || best > pickRadius) return hit;
  // Linked copies share the node and may share handle ends: the handle whose
  // neighbour lies most nearly toward the mouse wins.
  double bestScore = std::numeric_limits<double>::infinity();
  for (const Candidate& c : candidates) {
    if (c.d != best) continue;
    const IntersectionLink* neighbour = c.handle == 0 ? c.n->Node->Next : c.n->Node->Previous;
    double tx = c.n->Pixel.x(), ty = c.n->Pixel.y();
    // Aims two pixels from the node toward the neighbour. With the node at (100, 100), neighbours
    // due east and west and the mouse at (101, 100), the aims are (102, 100) and (98, 100), the
    // scores 1 and 3, and the eastern handle wins. A neighbour without cached pixels leaves the
    // aim on the node.
    if (const NodePixels* b = PixelsOf(neighbour)) {
      const double dx = double(b->Pixel.x()) - tx, dy = double(b->Pixel.y()) - ty;
      const double len = std::hypot(dx, dy);
      if (len > 0) {
        tx += 2 * dx / len;
        ty += 2 * dy / len;
      }
    }
    const double score = std::hypot(p.x() - tx, p.y() - ty);
    if (score < bestScore) {
      bestScore = score;
      hit = {c.n->Window, c.n->Node, c.handle};
    }
  }
  return hit;
}

bool NetworkViewGeometry::SegmentControlPoints(const IntersectionLink* a, const IntersectionLink* b,
                                               QPoint (&cp)[4]) const {
  const NodePixels* pa = PixelsOf(a);
  const NodePixels* pb = PixelsOf(b);
  if (!pa || !pb) return false;
  cp[0] = pa->Pixel;
  // Uses a's handle toward its next and b's toward its previous intersection, so b must be the one
  // that follows a.
  cp[1] = HandleEnd(*pa, 0);
  cp[2] = HandleEnd(*pb, 1);
  cp[3] = pb->Pixel;
  return true;
}

TDiagramForm* NetworkViewGeometry::FindArteryAtPoint(QPoint p) const {
  TDiagramForm* found = nullptr;
  TDiagramForm* w = FirstArterialFrame();
  if (!w) return nullptr;
  // The walk stops at a null link as well as on returning to the first diagram, and the first
  // arterial with a curve near the point wins.
  do {
    for (IntersectionLink* n = w->FFirstIntersection; n && n->Next && !found; n = n->Next) {
      QPoint cp[4];
      if (SegmentControlPoints(n, n->Next, cp) && PointNearBezier(p, cp, 2)) found = w;
    }
    if (found) return found;
    w = w->FNextDiagram;
  } while (w && w != FirstArterialFrame());
  return nullptr;
}

TripLogPointHit NetworkViewGeometry::NearestTripLogPoint(const TTripLogCollection& logs, int plan, QPoint p,
                                                         QSize doubleClickSize) const {
  TripLogPointHit hit;
  if (!(EarthRadius > 0) || !(Scale > 0)) return hit;
  int64_t best = std::numeric_limits<int64_t>::max();
  QPoint bestPixel;
  for (int li = 0; li < logs.Count(); ++li) {
    const TTripLog* log = logs.TripLogAt(li);
    if (!log || !log->AppliesToTimingPlan(plan)) continue;
    const double refLatitude = log->Header.RefLatitude, refLongitude = log->Header.RefLongitude;
    const size_t count = log->Points.size();
    for (size_t i = 0; i < count; ++i) {
      const TTripLogPoint& q = log->Points[i];
      // As TripLogPointToScreen. A point whose unrounded pixel lies farther
      // along one axis than the best distance and the two roundings allow is
      // passed over before it is rounded.
      const NetworkPoint at =
          GeographicToNetwork(refLatitude + double(q.Latitude), refLongitude + double(q.Longitude));
      // Until a first point is found there is no distance to compare with; the test also keeps
      // best + 1 below from overflowing.
      if (best != std::numeric_limits<int64_t>::max()) {
        const double reach = double(best) + 1.5;
        if (std::fabs((at.X - Extent.XMin) * Scale + LeftMargin - p.x()) > reach) continue;
        if (std::fabs((Extent.YMax - at.Y) * Scale + TopMargin - p.y()) > reach) continue;
      }
      const QPoint px = NetworkToScreen(at);
      const int64_t d2 = SquaredDistance(p, px);
      // Rounded distances tie within a band of squared distances; compare
      // the rounded ones only when the squares come close.
      if (best != std::numeric_limits<int64_t>::max()) {
        // With best = 5 the limit is 36: a point 6 or more pixels away cannot round to less than
        // 5. A squared distance of 20 passes, rounds to 4 and wins; 24 passes but rounds to 5 and
        // loses.
        const int64_t limit = (best + 1) * (best + 1);
        if (d2 >= limit) continue;
      }
      const int64_t d = RoundedDistance(p, px);
      if (d < best) {
        best = d;
        hit.Log = li;
        hit.Point = int(i);
        bestPixel = px;
      }
    }
  }
  if (hit.Log >= 0) {
    hit.Distance = int(std::min<int64_t>(best, std::numeric_limits<int>::max()));
    // Doubling the offset compares it with half the rectangle on each side without halving an odd
    // size: a width of 4 allows 2 pixels either way.
    hit.Near = std::abs(int64_t(bestPixel.x()) - p.x()) * 2 <= doubleClickSize.width() &&
               std::abs(int64_t(bestPixel.y()) - p.y()) * 2 <= doubleClickSize.height();
  }
  return hit;
}

void NetworkViewGeometry::FindNearestTripLogPoint(TTripLogCollection& logs, int plan, QPoint p,
                                                  QSize doubleClickSize, bool gestureRunning) const {
  if (gestureRunning) {
    // The remembered log and point stay as they were; only the flag is dropped.
    logs.PointSelected = false;
    return;
  }
  const TripLogPointHit hit = NearestTripLogPoint(logs, plan, p, doubleClickSize);
  logs.SelectedLog = hit.Log;
  logs.SelectedPoint = hit.Point;
  // The nearest point is stored even when it is far away, so readers must check this flag before
  // treating it as pointed at.
  logs.PointSelected = hit.Log >= 0 && hit.Near;
}

// ---------------------------------------------------------------- zoom

int WheelZoomSteps(int index, bool wheelDown) {
  if (wheelDown) return index < int(ZoomBoxItems().size()) - 1 ? 1 : 0;
  // Index 0, the fit item, does allow a step back: StepZoom first replaces it by the 100 % item
  // and counts from there.
  return index >= 0 && index != 1 ? -1 : 0;
}

ScaleChoice DecideScaleChoice(int wantedIndex, bool currentFit, int currentPercent, bool mouseOverPaintBox) {
  ScaleChoice c;
  ScaleIndexToZoomPercent(wantedIndex, c.Fit, c.Percent);
  if (!c.Fit && mouseOverPaintBox) {
    const int current = ZoomPercentToScaleIndex(currentFit, currentPercent);
    const int difference = wantedIndex - current;
    // From fit a step would count from 100 % and miss the wanted item.
    if (current >= 1 && (difference == 1 || difference == -1)) {
      c.AboutMouse = true;
      c.Steps = difference;
    }
  }
  return c;
}

int NetworkViewGeometry::StepZoom(int index, int steps) {
  const int last = int(ZoomBoxItems().size()) - 1;
  // Fit and unknown indices start from the 100 % item. The clamp below begins at 1, so stepping
  // cannot end on fit.
  if (index <= 0 || index > last) index = ZoomPercentToScaleIndex(false, 100);
  index = std::clamp(index + steps, 1, last);
  bool fit = false;
  int percent = 100;
  ScaleIndexToZoomPercent(index, fit, percent);
  ScaleToFit = fit;
  if (!fit && percent > 0) ScalingFactor = percent;
  return index;
}

NetworkFit NetworkViewGeometry::ZoomAboutPoint(const NetworkViewport& vp, QPoint p, int steps, int& index) {
  NetworkFit fit;
  if (steps == 0) return fit;
  NetworkPoint under;
  // Must be read before StepZoom and Fit change the scale, or the point under the mouse is lost.
  const bool known = ScreenToNetwork(p, under);
  index = StepZoom(index, steps);
  fit = Fit(vp);
  if (!fit.Fitted) return fit;
  QPoint scroll = fit.Scroll.value_or(QPoint(vp.ScrollX, vp.ScrollY));
  if (known) {
    // The scroll positions the fit gives keep the centre; moving them by
    // the point's shift from where the mouse is keeps the point instead.
    const QPoint now = NetworkToScreen(under);
    // With the scroll at 100, the mouse at 300 and the point now at 450, the new scroll is 250:
    // the point stays 200 pixels from the viewport's left edge.
    scroll = QPoint(RoundPixel(double(vp.ScrollX) + now.x() - p.x()), RoundPixel(double(vp.ScrollY) + now.y() - p.y()));
  }
  fit.Scroll = scroll;
  return fit;
}

// ---------------------------------------------------------------- placement

std::optional<NetworkWindowPlacement> NetworkViewPlacement(const NetworkParmRecord& parms, QSize client) {
  const int32_t l = parms.NetworkViewBounds[0], t = parms.NetworkViewBounds[1];
  const int32_t r = parms.NetworkViewBounds[2], b = parms.NetworkViewBounds[3];
  // Four zeros mean that nothing was stored, and the zoom index and window state are then ignored
  // too.
  if (l == 0 && t == 0 && r == 0 && b == 0) return std::nullopt;
  NetworkWindowPlacement p;
  p.WindowState = parms.NetworkViewWindowState <= 2 ? parms.NetworkViewWindowState : 0;
  // Bounds from a damaged file: nothing beyond a screen's reach, and a
  // window of positive size.
  constexpr int32_t Reach = 1 << 20;
  const auto inReach = [](int32_t v) { return v > -Reach && v < Reach; };
  if (inReach(l) && inReach(t) && inReach(r) && inReach(b) && r > l && b > t && p.WindowState == 0) {
    // In a client area 800 wide, left is at most 700 and right at least 100, so a strip of a
    // window saved on a larger screen stays within reach.
    const int left = std::min(l, MulDiv(client.width(), 7, 8));
    const int top = std::min(t, MulDiv(client.height(), 7, 8));
    const int right = std::max(r, client.width() / 8);
    const int bottom = std::max(b, client.height() / 8);
    if (right > left && bottom > top) {
      p.ApplyBounds = true;
      p.Bounds = QRect(QPoint(left, top), QSize(right - left, bottom - top));
    }
  }
  if (parms.NetworkViewZoomIndex < ZoomBoxItems().size()) {
    p.ApplyZoom = true;
    p.ZoomIndex = parms.NetworkViewZoomIndex;
  }
  return p;
}

void StoreNetworkViewPlacement(NetworkParmRecord& parms, const QRect& bounds, int windowState, bool fit,
                               int percent) {
  // A minimised window leaves the stored bounds untouched, so its earlier ones survive.
  if (windowState != 1) {
    parms.NetworkViewBounds[0] = bounds.left();
    parms.NetworkViewBounds[1] = bounds.top();
    // QRect's right() is left + width - 1, so the sum is stored instead; reading it back as right
    // minus left restores the width.
    parms.NetworkViewBounds[2] = bounds.left() + bounds.width();
    parms.NetworkViewBounds[3] = bounds.top() + bounds.height();
  }
  const int index = ZoomPercentToScaleIndex(fit, percent);
  // A negative index would wrap to a large value in the unsigned byte, so it is stored as 0.
  parms.NetworkViewZoomIndex = uint8_t(index >= 0 ? index : 0);
  parms.NetworkViewWindowState = uint8_t(std::clamp(windowState, 0, 2));
}

}  // namespace wl
