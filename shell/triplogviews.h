#pragma once
// The trip logs as the main window shows them: their trajectories on the
// diagrams (the diagram's render hooks), the point picked with the mouse,
// and the services of the collection that the program fills.
#include "diagram/arteryplacement.h"
#include "diagram/renderhooks.h"
#include "gps/trajectory.h"
#include "platform/installslots.h"

#include <vector>

namespace wl {

class MainCommands;

// How far (pixels, each way) a click may be from a trajectory point and
// still pick it: the system's double-click rectangle.
constexpr int TripLogPickDistance = 4;

// Where a trip-log point lands on a drawing, for the trip-log code.
TrajectoryPlacement TrajectoryPlacementOf(const ArteryPlacement& artery);

class TripLogRenderHooks : public RenderHooks {
public:
  int tripLogCount() override;
  TTripLog* tripLogAt(int index) override;
  TTripLog* selectedTripLog() override;
  void drawTrajectory(QPainter& painter, const TDiagramForm& diagram, const DiagramFrame& frame, DrawingKind kind,
                      TTripLog& log, bool selected) override;
};

// Installs the collection's host and services of the main window; the
// trajectories are drawn by the program's render hooks, which the
// composition root installs.
std::vector<ScopedInstall> InstallTripLogViews(MainCommands& commands);

}  // namespace wl
