/*
 * Computes layout positions for a document's intersections, either by walking outward from known
 * ones along arterials and linked intersections or by projecting averaged latitude and longitude.
 * A full layout goes through BuildNetworkLayout: links and orientations are resolved first,
 * placementWalk fills in positions, and ArrangeSubnetworks then measures the connected groups and
 * moves them apart. Positions live in the document's intersection records, while the projection
 * origin, group boxes and overall extent live in the shared geometry_. The relayout and drop
 * commands add their undo step before they change a position, and have the host refit afterwards.
 */
#include "editing/networklayout.h"

#include "editing/intersectionundo.h"
#include "editing/undo_snapshots.h"
#include "editing/undolist.h"
#include "model/diagramform.h"
#include "model/document.h"
#include "model/downstream.h"
#include "model/geogeometry.h"
#include "model/hooks.h"
#include "model/linking.h"
#include "model/lists.h"
#include "model/messageboxes.h"
#include "model/movementnames.h"
#include "model/network.h"
#include "platform/numeric.h"
#include "platform/prompt.h"

#include <cmath>
#include <limits>

namespace wl {

namespace {

// A link distance as the walk may divide by it: damaged values count as 0.
double Dist(const IntersectionLink* n) {
  const float d = n->Parameters().Record.Distance;
  return std::isfinite(d) ? double(d) : 0.0;
}

// Records hold floats, so a large finite double can become infinite here. The drop commands
// therefore test the narrowed value before they call this.
void SetPosition(IntersectionLink* n, NetworkPoint p) {
  IntersectionRecord& r = n->Parameters().Record;
  r.LayoutX = float(p.X);
  r.LayoutY = float(p.Y);
}

// These are the codes whose LayoutStepX entry is 0, so a step along them changes only Y.
bool IsVertical(int o) { return o == 2 || o == 3 || o == 4 || o == 5; }

// The status line while the layout is built, cleared however it ends.
class LayoutStatus {
public:
  // The text is tied to the object's lifetime, so an exception during the layout also clears it.
  // Copying is deleted because a copy's destructor would clear the text too early.
  LayoutStatus() {
    documentEvents().showStatusText(QStringLiteral("Building view of arterial network.\r\nPlease wait..."));
  }
  ~LayoutStatus() { documentEvents().showStatusText(QString()); }
  LayoutStatus(const LayoutStatus&) = delete;
  LayoutStatus& operator=(const LayoutStatus&) = delete;
};

QString NodeAndArtery(TDiagramForm* w, IntersectionLink* n) {
  return IntersectionDisplayName(n->Parameters()) + QStringLiteral(" of ") + (w ? w->Caption : QString());
}

}  // namespace

// Defaulted here rather than in the header, where TUndoNetworkLayout is only declared: unique_ptr
// needs the complete type to destroy it.
StiffenedGrid::StiffenedGrid() = default;
StiffenedGrid::~StiffenedGrid() = default;
StiffenedGrid::StiffenedGrid(StiffenedGrid&&) noexcept = default;
StiffenedGrid& StiffenedGrid::operator=(StiffenedGrid&&) noexcept = default;

NetworkLayout::NetworkLayout(NetworkViewGeometry& geometry, NetworkViewHost* host)
    : geometry_(geometry), host_(host) {}

// The host is optional; without one the layout still updates the document and geometry_, and
// nobody is told.
void NetworkLayout::refit() {
  if (host_) host_->layoutChanged();
}

// ---------------------------------------------------------------- walk

// Depth first as a recursion would go (next, previous, then the next member
// of the Everything ring), on a stack of its own: an arterial of thousands
// of intersections would otherwise nest as deep.
void NetworkLayout::placementWalk(TDiagramForm* startWindow, IntersectionLink* start) {
  // The caller must already have placed `start` and raised its counter to 2 or more. A node's
  // counter goes up by 2 before its frame is pushed, and a node at 2 or more is not pushed again,
  // so the walk ends even where arterials and rings form loops.
  struct Frame {
    TDiagramForm* window;
    IntersectionLink* node;
    int phase;
  };
  std::vector<Frame> stack{{startWindow, start, 0}};
  auto counter = [&](const IntersectionLink* n) -> int& { return counters_[n]; };
  auto visitedOrPlaced = [&](const IntersectionLink* n) { return counter(n) >= 2 || IsPlaced(n); };
  while (!stack.empty()) {
    Frame& f = stack.back();
    TDiagramForm* w = f.window;
    IntersectionLink* n = f.node;
    const ArterialParmRecord& art = w->ArterialParms();
    // The mask keeps the code within the eight entries of the step tables.
    auto o = [&](const IntersectionLink* i) { return EffectiveForwardOrientation(art, i->Parameters().Record) & 7; };
    if (f.phase == 0) {
      // The phase advances before any push, because push_back may reallocate the stack and leave f
      // dangling. After a push only the copies w and n may be used.
      f.phase = 1;
      IntersectionLink* p = n->Next;
      if (p && counter(p) < 2) {
        if (!IsPlaced(p)) {
          const NetworkPoint at = LayoutPosition(n);
          const int op = o(p);
          // The link between two neighbours is described by the later one, so going forward uses
          // the distance and direction of p. With n at (100, 0), code 0 and distance 500, p lands
          // at (600, 0). This compass position stands unless a known neighbour gives a better line
          // below.
          NetworkPoint pos{at.X + LayoutStepX[op] * Dist(p), at.Y + LayoutStepY[op] * Dist(p)};
          const IntersectionLink* base = nullptr;
          double divisor = 0, numerator = 0;
          // With the intersection before n known, its line through n is extended. Previous at (0,
          // 0), n at (100, 0), Dist(n) 100 and Dist(p) 50 give t = -0.5 and lx = -100, so p lands
          // at (150, 0).
          if (n->Previous && visitedOrPlaced(n->Previous)) {
            base = n->Previous;
            numerator = -Dist(p);
            divisor = Dist(n);
          } else if (p->Next && visitedOrPlaced(p->Next)) {
            // With the intersection after p known instead, p is interpolated between n and it.
            // Distances 300 and 100 give t = 0.75, so p lies three quarters of the way from n.
            base = p->Next;
            numerator = Dist(p);
            divisor = Dist(p) + Dist(p->Next);
          }
          // A zero divisor, from missing or damaged distances, keeps the compass position.
          if (base && divisor > 0) {
            const NetworkPoint b = LayoutPosition(base);
            const double lx = b.X - at.X, ly = b.Y - at.Y;
            const double t = numerator / divisor;
            // Rejects a line that runs mostly across the arterial's own direction. For a vertical
            // code, lx = 130 with ly = 100 exceeds the 120 limit and the compass position stays;
            // lx = 110 is accepted.
            const bool across = IsVertical(op) ? std::fabs(lx) > 1.2 * std::fabs(ly) : std::fabs(ly) > 1.2 * std::fabs(lx);
            // A base at the same point as n gives no direction, and t times zero would put p on
            // top of n.
            if ((lx != 0 || ly != 0) && std::isfinite(t) && std::isfinite(lx) && std::isfinite(ly) && !across)
              pos = {at.X + t * lx, at.Y + t * ly};
          }
          SetPosition(p, pos);
        }
        // Raised for an already placed p too: it keeps its position, but the walk still has to
        // pass through it to reach what lies beyond.
        counter(p) += 2;
        stack.push_back({w, p, 0});
      }
      continue;
    }
    if (f.phase == 1) {
      f.phase = 2;
      IntersectionLink* q = n->Previous;
      if (q && counter(q) < 2) {
        if (!IsPlaced(q)) {
          const NetworkPoint at = LayoutPosition(n);
          const int on = o(n);
          // Going backward, the link is described by n itself, so its step is subtracted.
          NetworkPoint pos{at.X - LayoutStepX[on] * Dist(n), at.Y - LayoutStepY[on] * Dist(n)};
          const IntersectionLink* base = nullptr;
          double divisor = 0, numerator = 0;
          // The two cases mirror the forward step: q is interpolated between n and q's known
          // previous, or else the line from n's next through n is extended backward by Dist(n).
          if (q->Previous && visitedOrPlaced(q->Previous)) {
            base = q->Previous;
            numerator = Dist(n);
            divisor = Dist(n) + Dist(q);
          } else if (n->Next && visitedOrPlaced(n->Next)) {
            base = n->Next;
            numerator = -Dist(n);
            divisor = Dist(n->Next);
          }
          if (base && divisor > 0) {
            const NetworkPoint b = LayoutPosition(base);
            const double lx = b.X - at.X, ly = b.Y - at.Y;
            const double t = numerator / divisor;
            if ((lx != 0 || ly != 0) && std::isfinite(t) && std::isfinite(lx) && std::isfinite(ly))
              pos = {at.X + t * lx, at.Y + t * ly};
          }
          SetPosition(q, pos);
        }
        counter(q) += 2;
        stack.push_back({w, q, 0});
      }
      continue;
    }
    if (f.phase == 2) {
      f.phase = 3;
      IntersectionLink* l = n->LinkedNode[LKEverything];
      TDiagramForm* lw = n->LinkedWindow[LKEverything];
      // A ring member takes n's position even if it had one of its own, since linked members share
      // one point. Its walk continues in its own window, whose arterial supplies the orientation.
      // Further members are reached from l's own frame.
      if (l && l != n && lw && counter(l) <= 1) {
        SetPosition(l, LayoutPosition(n));
        counter(l) += 2;
        stack.push_back({lw, l, 0});
      }
      continue;
    }
    stack.pop_back();
  }
}

void NetworkLayout::BuildNetworkLayout(bool useGeographic) {
  if (!FirstArterialFrame()) return;
  LayoutStatus status;
  // Zero marks the projection origin as not yet chosen; the loop below tries intersections in
  // order until one sets it.
  geometry_.EarthRadius = 0;
  ResolveIntersectionLinks();
  const bool allGeo = AllHaveGPSPositions();
  ResolveArteryOrientations();
  counters_.clear();
  ForEachArterialFrame([&](TDiagramForm* w) {
    const uint8_t forward = w->ArterialParms().Orientation;
    // The insert comes last on purpose: while warn_ is off, or coordinates make the compass
    // direction unnecessary, the arterial's single warning is not used up.
    if ((forward < 4 || forward > 7) && !allGeo && warn_ && warned_.insert(w).second)
      messageDlg(QStringLiteral("To properly display a network view, you should set the orientation (North, South, "
                                "etc.) for\n\t\"%1\".")
                     .arg(w->Caption),
                 PromptKind::Warning, PbOk | PbHelp, 22);
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
      // Counters start at 0 for a placed intersection and 1 for an unplaced one. A visit adds 2,
      // so 2 or more means reached.
      counters_[n] = IsPlaced(n) ? 0 : 1;
      if (geometry_.EarthRadius == 0) geometry_.SetOriginFrom(n);
    }
  });
  // Walks from placed intersections come first, so that unplaced neighbours are derived from known
  // positions before an arbitrary start is chosen.
  ForEachIntersection([&](TDiagramForm* w, IntersectionLink* n) {
    if (counters_[n] != 0) return;
    counters_[n] = 2;
    placementWalk(w, n);
  });
  ForEachArterialFrame([&](TDiagramForm* w) {
    IntersectionLink* first = w->FFirstIntersection;
    if (!first || counters_[first] >= 2) return;
    // No walk from a placed intersection reached this arterial, so its first one becomes an
    // arbitrary origin. Several unconnected networks can start at the same point; the arranging
    // step separates them.
    if (!IsPlaced(first)) SetPosition(first, {0, 0});
    counters_[first] += 2;
    placementWalk(w, first);
  });
  counters_.clear();
  // Positions projected from coordinates are already right relative to each other, so they form
  // one group and are not shifted.
  ArrangeSubnetworks(useGeographic && allGeo);
  SyncEveryLinkedIntersection();
}

// ---------------------------------------------------------------- groups

void NetworkLayout::ArrangeSubnetworks(bool oneGroup) {
  // Works in three passes: flood-fill the groups and their boxes, choose a shift for each group
  // after the first, then apply the shifts to the positions.
  ResolveIntersectionLinks();
  geometry_.Extent = {};
  std::vector<NetworkGroupExtent>& groups = geometry_.GroupExtents;
  groups.clear();
  std::vector<bool> grown;  // whether a group holds a placed position yet
  PerIntersection<int> groupOf;
  std::vector<IntersectionLink*> stack;
  auto grow = [&](size_t g, const IntersectionLink* n) {
    if (!IsPlaced(n)) return;
    const NetworkPoint p = LayoutPosition(n);
    NetworkGroupExtent& e = groups[g];
    // The first placed position starts the box, so the default extents cannot widen it.
    if (!grown[g]) {
      e.XMin = e.XMax = p.X;
      e.YMin = e.YMax = p.Y;
      grown[g] = true;
      return;
    }
    e.XMin = std::min(e.XMin, p.X);
    e.XMax = std::max(e.XMax, p.X);
    e.YMin = std::min(e.YMin, p.Y);
    e.YMax = std::max(e.YMax, p.Y);
  };
  ForEachArterialFrame([&](TDiagramForm* w) {
    IntersectionLink* first = w->FFirstIntersection;
    if (!first || groupOf.count(first)) return;
    // With oneGroup, arterials that are not connected still join the first group.
    if (!oneGroup || groups.empty()) {
      NetworkGroupExtent g;
      g.FirstWindow = w;
      g.First = first;
      groups.push_back(g);
      grown.push_back(false);
    }
    const int g = int(groups.size()) - 1;
    groupOf[first] = g;
    stack.assign(1, first);
    while (!stack.empty()) {
      IntersectionLink* n = stack.back();
      stack.pop_back();
      grow(size_t(g), n);
      // The emplace doubles as the visited test: a node enters the stack only when it had no group
      // before.
      for (IntersectionLink* m : {n->Next, n->Previous, n->LinkedNode[LKEverything]})
        if (m && groupOf.emplace(m, g).second) stack.push_back(m);
    }
  });
  if (groups.empty()) return;
  for (size_t g = 0; g < groups.size(); ++g) {
    NetworkGroupExtent& e = groups[g];
    if (!grown[g]) e.XMin = e.XMax = e.YMin = e.YMax = 0;
    const double w = e.XMax - e.XMin, h = e.YMax - e.YMin;
    if (w == 0 && h == 0) {
      e.XMin -= 1;
      e.XMax += 1;
      e.YMin -= 1;
      e.YMax += 1;
    } else if (w == 0) {
      e.XMin -= 0.05 * h;
      e.XMax += 0.05 * h;
    } else if (h == 0) {
      e.YMin -= 0.05 * w;
      e.YMax += 0.05 * w;
    }
  }
  NetworkExtent& all = geometry_.Extent;
  all = {groups[0].XMin, groups[0].XMax, groups[0].YMin, groups[0].YMax};
  for (size_t g = 1; g < groups.size(); ++g) {
    NetworkGroupExtent& e = groups[g];
    const double eg = e.XMax - e.XMin, fg = e.YMax - e.YMin;
    // Compares the height if stacked with the width if side by side, to keep the whole roughly
    // square. An extent 1000 wide and 400 high with a 600 by 300 group gives 700 against 1600, so
    // the group goes below, left edges aligned, with a gap of 60.
    if (all.Height() + fg >= all.Width() + eg) {
      e.ShiftX = all.XMax + 0.1 * fg - e.XMin;
      e.ShiftY = all.YMax - e.YMax;
    } else {
      e.ShiftX = all.XMin - e.XMin;
      e.ShiftY = all.YMin - 0.1 * eg - e.YMax;
    }
    // The group's own box keeps its unshifted coordinates; its place in the overall extent is
    // always the box plus its shift.
    all.XMin = std::min(all.XMin, e.XMin + e.ShiftX);
    all.XMax = std::max(all.XMax, e.XMax + e.ShiftX);
    all.YMin = std::min(all.YMin, e.YMin + e.ShiftY);
    all.YMax = std::max(all.YMax, e.YMax + e.ShiftY);
  }
  if (oneGroup || groups.size() < 2) return;
  std::vector<bool> moved(groups.size(), false);
  // The first group is the fixed one the others are arranged around. The flags also stop a later
  // arterial of a moved group from shifting it twice.
  moved[0] = true;
  PerIntersection<bool> shifted;
  ForEachArterialFrame([&](TDiagramForm* w) {
    IntersectionLink* first = w->FFirstIntersection;
    if (!first) return;
    const auto it = groupOf.find(first);
    if (it == groupOf.end() || moved[size_t(it->second)]) return;
    const NetworkGroupExtent& e = groups[size_t(it->second)];
    moved[size_t(it->second)] = true;
    auto shift = [&](IntersectionLink* n) {
      if (!IsPlaced(n)) return;
      const NetworkPoint p = LayoutPosition(n);
      SetPosition(n, {p.X + e.ShiftX, p.Y + e.ShiftY});
    };
    shifted[first] = true;
    shift(first);
    stack.assign(1, first);
    while (!stack.empty()) {
      IntersectionLink* n = stack.back();
      stack.pop_back();
      // A node gets its final position before it is pushed, so a popped n is already shifted.
      for (IntersectionLink* m : {n->Next, n->Previous}) {
        if (m && shifted.emplace(m, true).second) {
          shift(m);
          stack.push_back(m);
        }
      }
      IntersectionLink* l = n->LinkedNode[LKEverything];
      if (l && shifted.emplace(l, true).second) {
        // Copies the shifted position instead of adding the shift, which keeps linked members on
        // exactly the same point.
        if (IsPlaced(n)) SetPosition(l, LayoutPosition(n));
        stack.push_back(l);
      }
    }
  });
}

// ---------------------------------------------------------------- geography

void NetworkLayout::LayoutFromGeographicCoordinates(bool useGeographic) {
  if (!FirstArterialFrame()) return;
  ResolveIntersectionLinks();
  geometry_.EarthRadius = 0;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    IntersectionRecord& r = n->Parameters().Record;
    // With useGeographic false this is all that happens to an intersection, which is how
    // stiffening makes the next build start from nothing.
    r.LayoutX = UnsetCoordinate;
    if (!useGeographic || !AverageIntersectionPosition(n)) return;
    // If this intersection cannot serve as the origin it stays unplaced, and the next one with
    // coordinates is tried.
    if (geometry_.EarthRadius == 0 && !geometry_.SetOriginFrom(n)) return;
    const NetworkPoint p = geometry_.GeographicToNetwork(n->AverageLatitude, n->AverageLongitude);
    if (std::isfinite(p.X) && std::isfinite(p.Y)) SetPosition(n, p);
  });
  NetworkParmRecord& parms = NetworkParms();
  // The map corner needs an origin to be projected about; without one its stored position is left
  // alone.
  if (useGeographic && parms.MapImageGeoReferenced && geometry_.EarthRadius > 0 &&
      std::isfinite(parms.MapImageNWLatitude) && std::isfinite(parms.MapImageNWLongitude)) {
    const NetworkPoint p = geometry_.GeographicToNetwork(parms.MapImageNWLatitude, parms.MapImageNWLongitude);
    if (std::isfinite(p.X) && std::isfinite(p.Y)) {
      parms.MapImageNWX = float(p.X);
      parms.MapImageNWY = float(p.Y);
    }
  }
}

IntersectionLink* NetworkLayout::GeographicReference(TDiagramForm*& window) {
  double sx = 0, sy = 0;
  int count = 0;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    if (AverageIntersectionPosition(n) || !IsPlaced(n)) return;
    const NetworkPoint p = LayoutPosition(n);
    sx += p.X;
    sy += p.Y;
    ++count;
  });
  window = nullptr;
  // Returning here also avoids dividing by zero when no placed intersection lacks coordinates.
  if (count == 0) return nullptr;
  const double cx = sx / count, cy = sy / count;
  IntersectionLink* best = nullptr;
  double bestDistance = std::numeric_limits<double>::infinity();
  ForEachIntersection([&](TDiagramForm* w, IntersectionLink* n) {
    if (!IsPlaced(n) || !AverageIntersectionPosition(n)) return;
    const NetworkPoint p = LayoutPosition(n);
    const double d = std::hypot(p.X - cx, p.Y - cy);
    if (d < bestDistance) {
      bestDistance = d;
      best = n;
      window = w;
    }
  });
  return best;
}

// ---------------------------------------------------------------- commands

bool NetworkLayout::RelayoutGrid(bool stiffen) {
  if (!FirstArterialFrame()) return false;
  // The question arises only when positions exist that coordinates could be estimated from and
  // some coordinates are lacking. In the other cases the layout proceeds without asking.
  if (!stiffen && HasLayoutPositions() && !AllHaveGPSPositions()) {
    TDiagramForm* refWindow = nullptr;
    IntersectionLink* ref = GeographicReference(refWindow);
    if (!ref) return false;
    TMultiErrorMsgBox box;
    box.ConfirmationQueryLabel =
        QStringLiteral("Assign geographic coordinates to these intersections using their current x-y layout?");
    box.StringList << QStringLiteral(
        "The following intersections don't yet have geographic coordinates (longitude, latitude):\r\n");
    ForEachIntersection([&](TDiagramForm* w, IntersectionLink* n) {
      if (!AverageIntersectionPosition(n)) box.StringList << QStringLiteral("  ") + NodeAndArtery(w, n);
    });
    const QString name = NodeAndArtery(refWindow, ref);
    box.StringList << QStringLiteral(
                          "\r\nShall I assign to them geographic coordinates using their current x-y coordinates in "
                          "the network layout and the geographic coordinates of the nearby intersection %1?")
                          .arg(name)
                   << QStringLiteral(
                          "\r\nClick \"Yes\" if the current x-y network layout is accurate and you trust the "
                          "geographic coordinates of the nearby intersection %1.")
                          .arg(name)
                   << QStringLiteral(
                          "\r\nClick \"No\" if the x-y network layout is not yet correct or if you're going to "
                          "assign geographic coordinates to these intersections using a more reliable source.");
    // Asked before anything is pushed: No leaves the history as it was.
    if (box.ShowModal() != PbYes) return false;
    // The step must be built before the estimate and the relayout, because undoing it puts back
    // what it captured here.
    if (TUndoList* list = DocumentUndoList()) list->Add(std::make_unique<TUndoNetworkLayout>());
    GeoEstimateReference reference;
    reference.window = refWindow;
    reference.node = ref;
    reference.latitude = ref->AverageLatitude;
    reference.longitude = ref->AverageLongitude;
    reference.height = ref->AverageHeight;
    EstimateGeoFromLayout(reference);
  } else if (TUndoList* list = DocumentUndoList()) {
    list->Add(std::make_unique<TUndoNetworkLayout>());
  }
  // Called directly because RefreshLayout projects only when all intersections have coordinates.
  // Here a partly located network still gets its located ones projected, and the walk derives the
  // rest.
  LayoutFromGeographicCoordinates(!stiffen);
  RefreshLayout(!stiffen);
  WarnDistantDuplicateIDs();
  MarkDocumentChanged(DCArterials, true);
  return true;
}

void NetworkLayout::RefreshLayout(bool useGeographic) {
  // Set while UndoStiffenGrid restores positions: only the extent is measured again, and nothing
  // is moved.
  if (holdPositions_) {
    ArrangeSubnetworks(true);
  } else {
    if (useGeographic && FirstArterialFrame() && AllHaveGPSPositions()) LayoutFromGeographicCoordinates(true);
    BuildNetworkLayout(useGeographic);
  }
  refit();
}

void NetworkLayout::InitialLayout() {
  if (!FirstArterialFrame()) return;
  // Projects only if some position is lacking; a complete stored layout is kept as the starting
  // point.
  if (!HasLayoutPositions()) LayoutFromGeographicCoordinates(true);
  BuildNetworkLayout(AllHaveGPSPositions());
}

bool NetworkLayout::DropNode(TDiagramForm* window, IntersectionLink* node, QPoint press, QPoint drop) {
  NetworkPoint p;
  if (!window || !node || drop == press || !geometry_.ScreenToNetwork(drop, p)) return false;
  // Both tests come before the undo step is added, so a rejected drop leaves history and document
  // untouched.
  if (!std::isfinite(float(p.X)) || !std::isfinite(float(p.Y))) return false;
  if (TUndoList* list = DocumentUndoList()) list->Add(std::make_unique<TUndoNetworkMove>(window, node));
  SetPosition(node, p);
  MirrorNetworkPosition(window, node, false);
  // Unless all intersections have coordinates, this can shift whole sub-networks, including the
  // one just dropped into.
  ArrangeSubnetworks(AllHaveGPSPositions());
  refit();
  MarkDocumentChanged(DCArterials, true, window, node);
  return true;
}

bool NetworkLayout::DropCurveHandle(TDiagramForm* window, IntersectionLink* node, int handle, QPoint press,
                                    QPoint drop, int pickRadius) {
  if (!window || !node || (handle != 0 && handle != 1) || drop == press || !IsPlaced(node)) return false;
  const NodePixels* px = geometry_.PixelsOf(node);
  NetworkPoint p;
  if (!px || !geometry_.ScreenToNetwork(drop, p)) return false;
  const NetworkPoint at = LayoutPosition(node);
  // A handle is stored as an offset from its node, not as a network point.
  double hx = p.X - at.X, hy = p.Y - at.Y;
  const double dx = double(drop.x()) - px->Pixel.x(), dy = double(drop.y()) - px->Pixel.y();
  // The length is measured in pixels from the node as drawn. With a pick radius of 5, 4.4 pixels
  // rounds to 4 and zeroes the handle, while 4.6 rounds to 5 and keeps it.
  if (Round<int64_t>(std::sqrt(dx * dx + dy * dy)) < pickRadius) hx = hy = 0;
  if (!std::isfinite(float(hx)) || !std::isfinite(float(hy))) return false;
  if (TUndoList* list = DocumentUndoList()) list->Add(std::make_unique<TUndoNetworkMove>(window, node));
  IntersectionRecord& r = node->Parameters().Record;
  // Starts from the current handles so that the one not being dragged keeps its value.
  CurveHandles h = FiniteCurveHandles(node);
  (handle == 0 ? h.NextX : h.PreviousX) = float(hx);
  (handle == 0 ? h.NextY : h.PreviousY) = float(hy);
  SetCurveHandles(r, h);
  MirrorNetworkPosition(window, node, true);
  ArrangeSubnetworks(AllHaveGPSPositions());
  refit();
  MarkDocumentChanged(DCArterials, true, window, node);
  return true;
}

StiffenedGrid NetworkLayout::StiffenGrid() {
  StiffenedGrid kept;
  if (!FirstArterialFrame()) return kept;
  kept.Layout = std::make_unique<TUndoNetworkLayout>();
  // Saved separately because BuildNetworkLayout resolves the arterials' orientations. With no
  // arterials, `kept` stays empty and undoing it does nothing.
  ForEachArterialFrame([&](TDiagramForm* w) { kept.Orientations.push_back(w->ArterialParms().Orientation); });
  const bool warn = warn_;
  warn_ = false;
  try {
    LayoutFromGeographicCoordinates(false);
    RefreshLayout(false);
  } catch (...) {
    warn_ = warn;
    // A failure halfway must not leave the document stiffened, since the caller never receives
    // `kept`.
    UndoStiffenGrid(kept);
    throw;
  }
  warn_ = warn;
  return kept;
}

void NetworkLayout::UndoStiffenGrid(StiffenedGrid& kept) {
  if (!kept.Layout) return;
  size_t i = 0;
  ForEachArterialFrame([&](TDiagramForm* w) {
    // Codes are matched to arterials by ring order alone, so the ring must not change between the
    // two calls.
    if (i < kept.Orientations.size()) w->ArterialParms().Orientation = kept.Orientations[i];
    ++i;
  });
  // The layout's undo asks the view to refresh; the positions it puts back
  // are the document's and stay as they are.
  holdPositions_ = true;
  try {
    kept.Layout->Undo();
  } catch (...) {
    // Cleared on failure as well, or later refreshes would stop laying out the network.
    // kept.Layout is still held in that case.
    holdPositions_ = false;
    throw;
  }
  holdPositions_ = false;
  // Dropping the snapshot makes a second call do nothing.
  kept.Layout.reset();
  // Measures the extent for the restored positions; passing true keeps them from being shifted.
  ArrangeSubnetworks(true);
  refit();
}

}  // namespace wl
