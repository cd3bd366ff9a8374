/*
 * Turns the enabled points of a trip log into polylines and marker positions on a time-space
 * diagram, and finds the point nearest to the mouse. The work has two steps: a time offset is
 * settled first, which may assign the log to the diagram, and then the points are placed with that
 * offset and joined. The hit test takes the same first step, so both put a point at the same time.
 * The caller's callbacks turn a point into pixels, while the playback state is read from the
 * shared trip log collection.
 */
#include "gps/trajectory.h"

#include "gps/gpstime.h"
#include "gps/triplogcollection.h"
#include "model/network.h"
#include "platform/numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace wl {

namespace {

double pointSeconds(const TTripLogPoint& p) { return std::fabs(double(p.Time)) * SecondsPerDay; }

// The time offset of a log on a diagram, and whether it is drawn at all
// (steps 1 and 2 of the drawing, shared by the hit test).
bool diagramOffset(TTripLog& log, const TDiagramForm& diagram, bool force, double& delta) {
  if (log.IsOffArtery(diagram)) return false;
  const TTripLogCollection& logs = TripLogs();
  const bool applies = log.AppliesToTimingPlan(CurrentPlanIndex());
  const bool live = logs.IsRecording(&log) || logs.PlaybackLog == &log;
  // A log of another plan is still assigned to the diagram unless it is being recorded or played
  // back, although false is returned and delta stays as the caller set it.
  if (!applies && !force) {
    if (!live) log.AssignToDiagram(diagram);
    return false;
  }
  delta = log.DiagramTimeOffset(diagram, !live);
  if (!live) {
    log.AssignToDiagram(diagram);
    if (log.IsOffArtery(diagram)) return false;
  }
  return true;
}

bool placePoint(const TTripLog& log, int i, double delta, const TripPointPlacement& place, QPoint& at) {
  std::array<double, 6> state;
  log.GetPointState(i, state);
  // Replaces the clock time that GetPointState worked out: here the seconds count from the start
  // of the log, and delta alone moves them onto the diagram.
  state[5] = pointSeconds(log.Points[size_t(i)]) + delta;
  int x = 0, y = 0;
  if (!std::isfinite(state[5]) || !place(state, x, y)) return false;
  at = QPoint(x, y);
  return true;
}

// placePoint through the caller's placement of the log's points where it
// has one; the point being played back may lie between two readings.
bool placePoint(const TTripLog& log, int i, double delta, const TrajectoryPlacement& placement, QPoint& at) {
  const TTripLogCollection& logs = TripLogs();
  if (!placement.PlaceLogPoint || (logs.PlaybackLog == &log && i == logs.PlaybackIndex))
    return placePoint(log, i, delta, placement.Place, at);
  const double seconds = pointSeconds(log.Points[size_t(i)]) + delta;
  int x = 0, y = 0;
  if (!std::isfinite(seconds) || !placement.PlaceLogPoint(i, seconds, x, y)) return false;
  at = QPoint(x, y);
  return true;
}

}  // namespace

void TrajectoryOf(TTripLog& log, const TDiagramForm& diagram, const TrajectoryPlacement& placement, bool force,
                  bool screen, TTrajectoryPath& path) {
  path = TTrajectoryPath{};
  double delta = 0;
  if (TrajectoryTimeOffset(log, diagram, force, delta)) TrajectoryAt(log, placement, delta, screen, path);
}

bool TrajectoryTimeOffset(TTripLog& log, const TDiagramForm& diagram, bool force, double& delta) {
  return diagramOffset(log, diagram, force, delta);
}

void TrajectoryLook(const TTripLog& log, TTrajectoryPath& path) {
  path.Drawn = true;
  path.Color = log.DisplayColor();
  path.OwnLineWidth = (log.Header.Flags & TLFOwnLineWidth) != 0;
  path.LineWidthInches = log.Header.LineWidth;
}

void TrajectoryAt(const TTripLog& log, const TrajectoryPlacement& placement, double delta, bool screen,
                  TTrajectoryPath& path) {
  path = TTrajectoryPath{};
  TrajectoryLook(log, path);
  const TTripLogCollection& logs = TripLogs();
  const int last = logs.LastShownTripPoint(log);
  const bool playing = logs.PlaybackLog == &log;
  const int span = placement.PlotBottom - placement.PlotTop;
  std::vector<QPoint>* line = nullptr;
  QPoint previous;
  for (int i = NextEnabledTripPoint(log, -1); i <= last && i < int(log.Points.size());
       i = NextEnabledTripPoint(log, i)) {
    QPoint at;
    bool placed;
    if (playing && i == last) {
      // The vehicle between two readings: its interpolated state.
      std::array<double, 6> state;
      log.GetPointState(i, state);
      int x = 0, y = 0;
      placed = std::isfinite(state[5]) && placement.Place(state, x, y);
      at = QPoint(x, y);
    } else {
      placed = placePoint(log, i, delta, placement, at);
    }
    if (!placed) {
      // A point that cannot be placed breaks the line, and the next placed one starts a new
      // polyline instead of being joined across the gap.
      line = nullptr;
      continue;
    }
    // Time runs upwards, so a larger y than before means the clock wrapped. With the plot from 100
    // to 500, a step from (50, 120) to (60, 480) has wrappedY 80 and f = 20 / 40 = 0.5. The line
    // ends at (55, 100), and a new one starts at (55, 500) and goes on to (60, 480).
    if (line && at.y() > previous.y() && span > 0) {
      // The time passed the top of the plotted span: on to the top edge,
      // then on from the bottom edge.
      const double wrappedY = double(at.y()) - span;
      const double f = double(previous.y() - placement.PlotTop) / (double(previous.y()) - wrappedY);
      const int x = RoundPixel(previous.x() + f * (at.x() - previous.x()));
      line->push_back(QPoint(x, placement.PlotTop));
      path.Lines.push_back({QPoint(x, placement.PlotBottom)});
      // The pointer must be taken again, because adding to Lines may move the polylines in memory.
      line = &path.Lines.back();
    }
    if (!line) {
      path.Lines.emplace_back();
      line = &path.Lines.back();
    }
    line->push_back(at);
    previous = at;
  }
  if (screen) {
    for (int i : log.HighlightedPoints) {
      // This also rejects an index outside the log, so a highlight left from a longer log is
      // skipped.
      if (!IsTripPointEnabled(log, i)) continue;
      QPoint at;
      if (placePoint(log, i, delta, placement, at)) path.Squares.push_back(at);
    }
  }
}

int TrajectoryPenWidth(const TTrajectoryPath& path, int pixelsPerInch, bool wideLines, int widest) {
  if (!path.OwnLineWidth || !wideLines) return 1;
  const double width = double(pixelsPerInch) * path.LineWidthInches;
  // A line that is too wide falls back to 1 and is not cut to the widest. At 96 pixels per inch,
  // 0.05 inches is 4.8: that gives 5 when widest is 5, but 1 when it is 4.
  if (!std::isfinite(width) || width > double(std::max(widest, 1))) return 1;
  return std::max(1, RoundPixel(width));
}

int HitTestTrajectory(TTripLog& log, const TDiagramForm& diagram, const TripPointPlacement& place, QPoint mouse,
                      QPoint& offset) {
  offset = QPoint();
  // The plan is tested before diagramOffset, which would otherwise assign a log of another plan to
  // the diagram during a mere hit test.
  if (log.IsOffArtery(diagram) || !log.AppliesToTimingPlan(CurrentPlanIndex())) return -1;
  double delta = 0;
  if (!diagramOffset(log, diagram, false, delta)) return -1;
  int best = -1;
  qint64 bestDistance = std::numeric_limits<qint64>::max();
  for (int i = NextEnabledTripPoint(log, -1); i < int(log.Points.size()); i = NextEnabledTripPoint(log, i)) {
    QPoint at;
    if (!placePoint(log, i, delta, place, at)) continue;
    const qint64 dx = at.x() - mouse.x(), dy = at.y() - mouse.y();
    const qint64 distance = dx * dx + dy * dy;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
      offset = at - mouse;
    }
  }
  return best;
}

bool PickTripLogPoint(TTripLogCollection& logs, const TDiagramForm& diagram, const TripPointPlacement& place,
                      QPoint mouse, QSize near) {
  logs.SelectedLog = logs.SelectedPoint = -1;
  logs.PointSelected = false;
  qint64 bestDistance = std::numeric_limits<qint64>::max();
  QPoint bestOffset;
  for (int k = 0; k < logs.Count(); ++k) {
    TTripLog* log = logs.TripLogAt(k);
    if (!log->AppliesToTimingPlan(CurrentPlanIndex())) continue;
    QPoint offset;
    const int i = HitTestTrajectory(*log, diagram, place, mouse, offset);
    if (i < 0) continue;
    // Distances between logs are compared in whole pixels, so of two logs that round to the same
    // distance the earlier one keeps the selection.
    const qint64 distance = Round<qint64>(std::hypot(double(offset.x()), double(offset.y())));
    if (distance < bestDistance) {
      bestDistance = distance;
      bestOffset = offset;
      logs.SelectedLog = k;
      logs.SelectedPoint = i;
    }
  }
  if (logs.SelectedLog < 0) return false;
  // SelectedLog and SelectedPoint keep the nearest point even when it is too far away; only
  // PointSelected tells whether it counts. The limits are exclusive: a width of 5 accepts an
  // offset of 4 but not of 5.
  logs.PointSelected = std::abs(bestOffset.x()) < near.width() && std::abs(bestOffset.y()) < near.height();
  return logs.PointSelected;
}

}  // namespace wl
