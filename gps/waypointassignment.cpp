/*
 * Proposes an intersection for each candidate waypoint, then turns the accepted rows into GPS
 * measurements. The proposal runs parallel to the waypoints, and the assignment reads both with
 * the same row index, so they must keep the same order between the two calls. Each assigned row
 * changes one intersection and syncs its linked copies at once. Trip logs and the document's
 * changed mark wait until all rows are done.
 */
#include "gps/waypointassignment.h"

#include "gps/coordinatefiles.h"
#include "model/document.h"
#include "model/geogeometry.h"
#include "model/linked.h"
#include "model/lists.h"
#include "model/undohooks.h"

#include <QStringList>
#include <algorithm>

namespace wl {

TWaypointAssociations ProposeWaypointAssociations(TGPSWaypointArray& waypoints, IntersectionLink* openedFor,
                                                  TDiagramForm* openedForDiagram) {
  TWaypointAssociations proposed(waypoints.size());
  // Zero means no ID, whether nothing was opened or the opened intersection has none.
  const int32_t ownID = openedFor && openedFor->Intersection ? openedFor->Parameters().Record.IDNumber : 0;
  if (openedFor && openedFor->Intersection) {
    bool anyNamesIntersection = false;
    for (const TGPSWaypoint& w : waypoints)
      if (w.ID > 0 && DocumentHasIntersectionID(w.ID)) {
        anyNamesIntersection = true;
        break;
      }
    // This changes the caller's waypoints, not just the proposal. With own ID 7 and waypoint IDs
    // 0, 0 and 12, where no intersection has 12, the first two become 7 and are then looked up by
    // ID below.
    if (!anyNamesIntersection)
      for (TGPSWaypoint& w : waypoints)
        if (w.ID == 0) w.ID = ownID;
  }
  for (size_t i = 0; i < waypoints.size(); ++i) {
    const TGPSWaypoint& w = waypoints[i];
    if (w.ID > 0) {
      TDiagramForm* window = nullptr;
      IntersectionLink* node = nullptr;
      FindIntersectionByID(w.ID, window, node);
      if (node) {
        proposed[i] = {window, node};
        continue;
      }
    }
    // Reached only when the ID lookup gave nothing. Four waypoints without an ID all go to the
    // opened intersection, five get no proposal.
    if (openedFor && openedFor->Intersection && ownID == 0 && w.ID == 0 && waypoints.size() < 5)
      proposed[i] = {openedForDiagram ? openedForDiagram : ArterialFrameOf(openedFor), openedFor};
  }
  return proposed;
}

namespace {

// Names that say where a waypoint came from rather than what it is.
bool IsPlaceholderName(const QString& name) {
  static const QString placeholders[] = {
      QStringLiteral("Imported from Coordinate File"), QStringLiteral("Imported from Shape File"),
      QStringLiteral("Manually entered position"), QStringLiteral("Untitled Placemark")};
  for (const QString& p : placeholders)
    if (QString::compare(name, p, Qt::CaseInsensitive) == 0) return true;
  return false;
}

QString FirstNonEmptyLine(const QString& text) {
  for (QString line : text.split(u'\n')) {
    // Splitting at line feeds leaves the carriage return of a CRLF ending, which must not end up
    // in a name.
    if (line.endsWith(u'\r')) line.chop(1);
    if (!line.trimmed().isEmpty()) return line;
  }
  return {};
}

// The part of the default name before its number.
const QString DefaultNamePrefix = QStringLiteral("Intersection #");

void NameFromWaypoint(IntersectionRecord& record, const GPSPositionMeasurement& element, const TGPSWaypoint& w) {
  // Once a row has given the intersection a name without this prefix, later rows for it leave that
  // name alone.
  if (!record.Name.toQString().startsWith(DefaultNamePrefix)) return;
  if (w.Name.isEmpty() && w.Comment.isEmpty()) return;
  if (!IsPlaceholderName(w.Name)) {
    record.Name.assign(element.Name.toQString());
    return;
  }
  const QString line = FirstNonEmptyLine(w.Comment);
  if (!line.isEmpty()) record.Name.assign(line);
}

}  // namespace

int AssignWaypoints(const TGPSWaypointArray& waypoints, const TWaypointAssociations& associations,
                    const std::vector<int>& order, const TWaypointAssignmentOptions& options,
                    const TMeasurementAdded& added) {
  // What each intersection had before: in replace mode the first waypoint
  // for an intersection that still has it replaces it.
  PerIntersection<size_t> before;
  // The counts must be taken before the loop adds anything, since replacing depends on them.
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) { before[n] = n->Parameters().Measurements.size(); });
  IntersectionSet replaced;
  std::vector<TDiagramForm*> diagrams;
  int assigned = 0;
  for (const int row : order) {
    if (row < 0 || size_t(row) >= waypoints.size() || size_t(row) >= associations.size()) continue;
    const TWaypointAssociation& a = associations[size_t(row)];
    if (!a.Assigned() || !a.Intersection->Intersection) continue;
    // Runs for the first valid row only and before any change, so the undo step holds the state
    // before the whole assignment.
    if (assigned++ == 0) undoRecorder().EditGPSPositions();
    const TGPSWaypoint& w = waypoints[size_t(row)];
    IntersectionLink* node = a.Intersection;
    TGPSPositionMeasurementArray& measurements = node->Parameters().Measurements;
    GPSPositionMeasurement element{};
    element.Name.assign(w.Name);
    element.Latitude = w.Latitude;
    element.Longitude = w.Longitude;
    element.Height = w.Altitude;
    const auto was = before.find(node);
    // The count alone cannot tell that a replacement took place: an intersection with one
    // measurement still has one afterwards, so the set remembers it. With three old measurements
    // and two rows, the first row leaves one and the second makes it two.
    if (options.Replace && !replaced.contains(node) && was != before.end() && measurements.size() == was->second) {
      measurements.assign(1, element);
      replaced.insert(node);
    } else {
      measurements.push_back(element);
    }
    if (options.AssignNames) NameFromWaypoint(node->Parameters().Record, element, w);
    if (added) added(node, element);
    AverageIntersectionPosition(node);
    // Comes after the measurement, the name and the averaged position, so that none of this row's
    // changes to the node follow the sync.
    SyncLinkedCopies(a.Diagram, node);
    if (std::find(diagrams.begin(), diagrams.end(), a.Diagram) == diagrams.end()) diagrams.push_back(a.Diagram);
  }
  // Each diagram re-assigns its runs once, however many rows went to it.
  for (TDiagramForm* w : diagrams) arterialListEvents().refreshTripLogs(w);
  if (assigned > 0) MarkDocumentChanged(DCArterials);
  return assigned;
}

bool ShowsSameIntersection(IntersectionLink* shown, IntersectionLink* node) {
  // Two null pointers would compare equal below, but they show no intersection and must not match.
  if (!shown || !node) return false;
  return shown == node || InSameLinkRing(shown, node, LKEverything);
}

}  // namespace wl
