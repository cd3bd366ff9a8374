#pragma once
// The trip logs as the main window shows them: their trajectories on the
// diagrams (the diagram's render hooks), the point picked with the mouse,
// and the services of the collection that the program fills.
#include "diagram/arteryplacement.h"
#include "diagram/renderhooks.h"
#include "gps/trajectory.h"
#include "platform/installslots.h"

#include <QImage>
#include <QPen>
#include <QRect>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace wl {

class MainCommands;

// How far (pixels, each way) a click may be from a trajectory point and
// still pick it: the system's double-click rectangle.
constexpr int TripLogPickDistance = 4;

// Where a trip-log point lands on a drawing, for the trip-log code.
TrajectoryPlacement TrajectoryPlacementOf(const ArteryPlacement& artery);

// The trajectories of the logs last drawn on each diagram. Where the points
// lie along the artery is kept while the points and the artery's
// intersections (their positions and distances) stay as they were; the
// lines in pixels while, besides, the drawing's scales, the log's time
// offset, its last point shown and its highlighted points stay as they were.
// Each drawing checks all of it, so that no change is missed.
class TrajectoryCache {
public:
  // TrajectoryOf over the artery's placement; nullptr when the log is not
  // drawn. The path stays valid until prune; `revision` changes whenever
  // its lines or squares do.
  const TTrajectoryPath* trajectoryOf(TTripLog& log, const TDiagramForm& diagram, const ArteryPlacement& artery,
                                      bool force, bool screen, uint64_t* revision = nullptr);
  // Forgets logs deleted or not drawn for a while.
  void prune();
  void clear() { entries_.clear(); }

private:
  struct Entry {
    uint64_t LastUsed = 0;
    // Where the points lie along the artery, and what decided it.
    std::vector<TTripLogPoint> Points;
    double RefLatitude = 0;
    double RefLongitude = 0;
    ArteryPlacement::Geometry Geometry;
    std::vector<ArteryPosition> Positions;
    bool Projected = false;
    // The path in pixels, and what decided it besides.
    ArteryPlacement::Scales Scales;
    double Delta = 0;
    int Last = 0;
    bool Screen = false;
    std::vector<int> Highlighted;
    bool Placed = false;
    uint64_t Revision = 0;
    TTrajectoryPath Path;
  };

  std::map<std::pair<const TTripLog*, const TDiagramForm*>, Entry> entries_;
  uint64_t tick_ = 0;
  uint64_t prunedAt_ = 0;
  uint64_t revisions_ = 0;
};

class TripLogRenderHooks : public RenderHooks {
public:
  int tripLogCount() override;
  TTripLog* tripLogAt(int index) override;
  TTripLog* selectedTripLog() override;
  void drawTrajectory(QPainter& painter, const TDiagramForm& diagram, const DiagramFrame& frame, DrawingKind kind,
                      TTripLog& log, bool selected) override;
  // On an image, all the trajectories are painted once into a layer of
  // their own, which later drawings copy while no trajectory, pen or clip
  // has changed: the pixels are those drawTrajectory paints.
  void drawTrajectories(QPainter& painter, const TDiagramForm& diagram, const DiagramFrame& frame,
                        DrawingKind kind) override;
  // Forgets every trajectory kept (the next drawing works them out afresh).
  void forgetTrajectories();

private:
  // What a layer of trajectories shows: each path's revision and pen, the
  // pen and clip they were painted with, on an image of that size.
  struct LayerKey {
    std::vector<std::pair<uint64_t, QPen>> Paths;
    QPen Pen;
    QRect Clip;
    QSize Size;
    bool operator==(const LayerKey&) const = default;
  };
  struct Layer {
    LayerKey Key;
    QImage Image;
    QPen EndPen;  // the painter's pen after the last path
  };
  TrajectoryCache trajectories_;
  std::map<const TDiagramForm*, Layer> layers_;
};

// Installs the collection's host and services of the main window; the
// trajectories are drawn by the program's render hooks, which the
// composition root installs.
std::vector<ScopedInstall> InstallTripLogViews(MainCommands& commands);

}  // namespace wl
