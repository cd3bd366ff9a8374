#pragma once
// What the diagram drawing asks of other parts of the program: the progress
// dialog, the trip-log trajectories, the annotations and the platoon-flow
// picture. Each does nothing until its owner installs it.
#include <cstdint>

class QPainter;

namespace wl {

class TDiagramForm;
class TTripLog;
struct DiagramFrame;
enum class DrawingKind : uint8_t;

class RenderHooks {
public:
  virtual ~RenderHooks() = default;
  // Advances an open progress dialog by one step.
  virtual void progressStep() {}
  // Draws a trip log's run on the diagram in the frame's geometry; the pen
  // is set (solid, width chosen by the renderer). `kind` says what the
  // drawing is for (only a screen drawing marks highlighted points).
  virtual void drawTrajectory(QPainter& /*painter*/, const TDiagramForm& /*diagram*/, const DiagramFrame& /*frame*/,
                              DrawingKind /*kind*/, TTripLog& /*log*/, bool /*selected*/) {}
  // The open trip logs in list order (the diagram draws each through
  // drawTrajectory), and the collection's selected one, nullptr when none.
  virtual int tripLogCount() { return 0; }
  virtual TTripLog* tripLogAt(int /*index*/) { return nullptr; }
  virtual TTripLog* selectedTripLog() { return nullptr; }
  // Draws the runs of all open trip logs, in list order, each as
  // drawTrajectory draws it.
  virtual void drawTrajectories(QPainter& painter, const TDiagramForm& diagram, const DiagramFrame& frame,
                                DrawingKind kind) {
    TTripLog* selected = selectedTripLog();
    for (int i = 0, count = tripLogCount(); i < count; ++i)
      if (TTripLog* log = tripLogAt(i)) drawTrajectory(painter, diagram, frame, kind, *log, log == selected);
  }
  // Draws the diagram's annotations, in list order.
  virtual void drawAnnotations(QPainter& /*painter*/, const TDiagramForm& /*diagram*/, const DiagramFrame& /*frame*/) {}
  // Draws the platoon-flow picture of both directions (Platoon-Progression
  // diagrams).
  virtual void drawPlatoonFlow(QPainter& /*painter*/, const TDiagramForm& /*diagram*/, const DiagramFrame& /*frame*/) {}
};

// nullptr restores the silent one.
void installRenderHooks(RenderHooks* hooks);
RenderHooks& renderHooks();

}  // namespace wl
