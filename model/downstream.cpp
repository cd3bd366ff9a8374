/*
 * Carries a setting from one intersection to those after it along the arterial, reports whether
 * intersections have geographic and layout positions, and estimates missing geographic ones. Both
 * offers follow one path: check the node, ask, record the undo step, copy along the links and mark
 * the document changed. The GPS queries recompute the average of each node they visit through
 * IntersectionECEFPosition, so they write to the nodes they inspect.
 */
#include "model/downstream.h"

#include "model/diagramform.h"
#include "model/geodesy.h"
#include "model/geogeometry.h"
#include "model/lists.h"
#include "model/messageboxes.h"
#include "model/movementnames.h"
#include "model/network.h"
#include "model/undohooks.h"
#include "platform/numeric.h"
#include "platform/prompt.h"
#include "model/document.h"

#include <cmath>

namespace wl {

namespace {

// Null at the end of the arterial, which ends the copying loops. Any direction other than 0
// follows Previous, so the offers check the range first.
IntersectionLink* Downstream(IntersectionLink* node, int direction) {
  return direction == 0 ? node->Next : node->Previous;
}

// "North", "Right", ... for the direction of travel at the node.
QString DirectionName(TDiagramForm* window, IntersectionLink* node, int direction) {
  // A missing window is given default arterial parameters. The mask keeps the name index between 0
  // and 7.
  static const ArterialParmRecord none{};
  const int forward = EffectiveForwardOrientation(window ? window->ArterialParms() : none, node->Parameters().Record);
  return QString::fromLatin1(OrientationNames[ApproachDirectionName(forward, direction) & 7]);
}

bool AskDownstream(const QString& text, int helpContext) {
  return messageDlg(text, PromptKind::Confirmation, PbYes | PbNo | PbHelp, helpContext) == PbYes;
}

void DocumentChanged(TDiagramForm* window) {
  MarkDocumentChanged(DCArterial, false, window);
  if (window) window->InvalidateDiagram();
}

}  // namespace

QString QueueLaneGroupName(int group) {
  static const char* const names[] = {"Through", "Left-Turn", "Right-Turn", "Maximum"};
  return group >= 0 && group < 4 ? QString::fromLatin1(names[group]) : QString::number(group);
}

void OfferBandActionDownstream(TDiagramForm* window, IntersectionLink* node, int direction) {
  if (!node || !node->Intersection || (direction != 0 && direction != 1) || !Downstream(node, direction)) return;
  const IntersectionTimingRecord* own = node->Parameters().Timing(CurrentPlanIndex());
  if (!own) return;
  // The changed node is the source, so its new value must be in place before the call; copying
  // starts at the next node.
  const uint8_t action = own->Directions[direction].Bands[0].Action;
  const QString actionName =
      action < BandActionCount ? QString::fromLatin1(BandActionCaptions[action]) : QString::number(action);
  const QString text = QStringLiteral(
                           "You have changed the %1bound through band action to %2.\r\nWould you like to set all "
                           "through band actions further downstream to match?")
                           .arg(DirectionName(window, node, direction), actionName);
  if (!AskDownstream(text, 32)) return;
  // Recorded before the loop overwrites the old actions. Intersections without timing for the
  // current plan are left alone.
  undoRecorder().DownstreamBandAction(window, direction, node);
  for (IntersectionLink* n = Downstream(node, direction); n; n = Downstream(n, direction))
    if (IntersectionTimingRecord* t = n->Parameters().Timing(CurrentPlanIndex()))
      t->Directions[direction].Bands[0].Action = action;
  DocumentChanged(window);
}

void OfferQueueGroupDownstream(TDiagramForm* window, IntersectionLink* node, int approach) {
  // Only the arterial approaches have a queue lane group and a downstream.
  if (!node || !node->Intersection || (approach != 0 && approach != 1) || !Downstream(node, approach)) return;
  const uint8_t group = node->Parameters().Record.Approaches[approach].QueueLaneGroup;
  const QString text = QStringLiteral(
                           "You have changed the %1bound queue lane group to %2.\r\nWould you like to set all queue "
                           "lane groups further downstream to match?")
                           .arg(DirectionName(window, node, approach), QueueLaneGroupName(group));
  if (!AskDownstream(text, 119)) return;
  undoRecorder().QueueLaneGroup(window, approach, node);
  // The group sits in the intersection's record, not in a plan's timing, so no lookup can fail and
  // no intersection is passed over.
  for (IntersectionLink* n = Downstream(node, approach); n; n = Downstream(n, approach))
    n->Parameters().Record.Approaches[approach].QueueLaneGroup = group;
  DocumentChanged(window);
}

bool AllHaveGPSPositions() {
  // The frames may form a ring, so the walk ends on returning to the first one as well as on null.
  // The first intersection without a position ends the search, and the averages of later nodes are
  // then not recomputed.
  for (TDiagramForm* w = FirstArterialFrame(); w;) {
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
      TECEF xyz{};
      if (!IntersectionECEFPosition(n, xyz)) return false;
    }
    w = w->FNextDiagram;
    if (w == FirstArterialFrame()) break;
  }
  return true;
}

// Unlike AllHaveGPSPositions, this does not stop at an intersection without a position.
int CountGPSPositioned() {
  int count = 0;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    TECEF xyz{};
    if (IntersectionECEFPosition(n, xyz)) ++count;
  });
  return count;
}

bool HasLayoutPositions() {
  if (!FirstArterialFrame()) return false;
  ResolveIntersectionLinks();
  bool all = true;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    // LayoutX alone marks a missing layout position. Arterials without intersections leave the
    // result true.
    if (n->Parameters().Record.LayoutX == UnsetCoordinate) all = false;
  });
  return all;
}

int EstimateGeoFromLayout(const GeoEstimateReference& reference) {
  IntersectionLink* ref = reference.node;
  if (!ref || !ref->Intersection) return 0;
  const float xRef = ref->Parameters().Record.LayoutX;
  const float yRef = ref->Parameters().Record.LayoutY;
  const double radiusFeet =
      ECEFLength(GeodeticToECEF(reference.latitude, reference.longitude, reference.height)) / 0.3048;
  // Feet divided by a radius in feet give radians, and circles of latitude shrink with the cosine.
  // With a radius of 20,900,000 ft, 2,090 ft north is 0.0001 rad; at latitude 60 degrees the same
  // distance east is 2,090 / 10,450,000 = 0.0002 rad.
  const double eastScale = radiusFeet * std::cos(reference.latitude);
  // Unplaced reference: every offset would be measured from 2e33 ft.
  if (xRef == UnsetCoordinate || !(radiusFeet > 0) || !(std::fabs(eastScale) > 1e-6 * radiusFeet)) return 0;

  undoRecorder().ExtrapolateGPSPositions();
  TScrollableWarning warning;
  int count = 0;
  ForEachArterialFrame([&](TDiagramForm* w) {
    bool changed = false;
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
      TIntersectionParameters& p = n->Parameters();
      // Existing measurements are not replaced, so a second run passes over the intersections
      // filled by the first.
      if (n == ref || p.Record.LayoutX == UnsetCoordinate || !p.Measurements.empty()) continue;
      GPSPositionMeasurement m{};
      m.Name.assign(QStringLiteral("Calculated from X-Y Layout"));
      m.Latitude = reference.latitude + SafeDiv(double(p.Record.LayoutY) - yRef, radiusFeet);
      m.Longitude = reference.longitude + SafeDiv(double(p.Record.LayoutX) - xRef, eastScale);
      // The layout offsets are horizontal only, so each estimate takes the reference's height.
      m.Height = reference.height;
      p.Measurements.push_back(m);
      warning.StringList << IntersectionDisplayName(p) + QStringLiteral(" of ") + w->Caption;
      changed = true;
      ++count;
    }
    if (changed) arterialListEvents().refreshTripLogs(w);
  });
  // With nothing filled in, the document is not marked as changed here and no warning appears.
  if (count == 0) return 0;
  MarkDocumentChanged(DCArterials);
  warning.WarningLabel = QStringLiteral(
                             "Geographic Coordinates extrapolated to the following Intersections based on their X-Y "
                             "coordinates and using as a reference the geographic coordinates at %1:\n")
                             .arg(IntersectionDisplayName(ref->Parameters()) + QStringLiteral(" of ") +
                                  (reference.window ? reference.window->Caption : QString()));
  warning.HelpContext = 204;
  warning.ShowModal();
  return count;
}

}  // namespace wl
