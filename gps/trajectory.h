#pragma once
// A trip log as a trajectory on a time-space diagram: which points are drawn
// where, where the line breaks and where it wraps from the top of the
// plotted span to the bottom, the highlighted points, and the point under
// the mouse. The diagram's drawing hands in where a point lands (it knows
// its columns and scales); the painting is the caller's.
#include "gps/triplog.h"

#include <QPoint>
#include <QSize>
#include <functional>
#include <vector>

namespace wl {

class TTripLogCollection;

// Where the points of a drawing land, and the plotted span's top and bottom.
struct TrajectoryPlacement {
  TripPointPlacement Place;
  // Where the log's own point i lands at `seconds` on the cycle clock: the
  // same as Place with the point's state, for a caller that has placed the
  // points along the artery beforehand. Optional.
  std::function<bool(int i, double seconds, int& x, int& y)> PlaceLogPoint;
  int PlotTop = 0;
  int PlotBottom = 0;
};

struct TTrajectoryPath {
  bool Drawn = false;                       // false: nothing to draw
  uint32_t Color = 0;                       // TColor of the line
  bool OwnLineWidth = false;                // LineWidthInches applies
  double LineWidthInches = 0;
  std::vector<std::vector<QPoint>> Lines;   // polylines; a break between two
  std::vector<QPoint> Squares;              // centres of the highlighted points
};

// The trajectory of a log on a diagram (TTripLog.DrawTrajectory without the
// painting). `force` draws a log of another timing plan too; `screen` marks
// the highlighted points (only a drawing on screen does). May assign the log
// to the diagram's lists.
void TrajectoryOf(TTripLog& log, const TDiagramForm& diagram, const TrajectoryPlacement& placement, bool force,
                  bool screen, TTrajectoryPath& path);
// TrajectoryOf in two steps. The first: whether the log is drawn on the
// diagram and the seconds added to its times there; may assign the log to
// the diagram's lists.
bool TrajectoryTimeOffset(TTripLog& log, const TDiagramForm& diagram, bool force, double& delta);
// The second, for a log that is drawn: its lines and highlighted points at
// that offset, and its look (TrajectoryLook).
void TrajectoryAt(const TTripLog& log, const TrajectoryPlacement& placement, double delta, bool screen,
                  TTrajectoryPath& path);
// The colour and line width of a drawn log's path, which its header and the
// diagram colours decide.
void TrajectoryLook(const TTripLog& log, TTrajectoryPath& path);
// The pixel width of a trajectory's pen: 1, or the log's own line width at
// the drawing's resolution when it has one and the device draws wide lines;
// never wider than `widest` and 1 for a width that is not a number.
int TrajectoryPenWidth(const TTrajectoryPath& path, int pixelsPerInch, bool wideLines, int widest);
// The index of the log's placed point nearest to the mouse, with the
// offset of that point from the mouse; -1 when none.
int HitTestTrajectory(TTripLog& log, const TDiagramForm& diagram, const TripPointPlacement& place, QPoint mouse,
                      QPoint& offset);
// Picks the point nearest to the mouse among the logs of the current timing
// plan and remembers it in the collection; true when it lies within `near`
// of the mouse in both directions.
bool PickTripLogPoint(TTripLogCollection& logs, const TDiagramForm& diagram, const TripPointPlacement& place,
                      QPoint mouse, QSize near);

}  // namespace wl
