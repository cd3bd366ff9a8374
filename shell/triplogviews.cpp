#include "shell/triplogviews.h"

#include "diagram/diagramfonts.h"
#include "gps/triplogcollection.h"
#include "shell/maincommands.h"

#include <QPainter>
#include <QPen>

namespace wl {

TrajectoryPlacement TrajectoryPlacementOf(const ArteryPlacement& artery) {
  TrajectoryPlacement placement;
  placement.PlotTop = artery.PlotTop();
  placement.PlotBottom = artery.PlotBottom();
  placement.Place = [&artery](const std::array<double, 6>& state, int& x, int& y) {
    GPSFixLocation location;
    if (!artery.Locate(state, location)) return false;
    x = location.X;
    y = location.Y;
    return true;
  };
  return placement;
}

int TripLogRenderHooks::tripLogCount() { return TripLogs().Count(); }
TTripLog* TripLogRenderHooks::tripLogAt(int index) { return TripLogs().TripLogAt(index); }
TTripLog* TripLogRenderHooks::selectedTripLog() { return TripLogs().SelectedTripLog(); }

void TripLogRenderHooks::drawTrajectory(QPainter& painter, const TDiagramForm& diagram, const DiagramFrame& frame,
                                        DrawingKind kind, TTripLog& log, bool selected) {
  const ArteryPlacement artery(diagram, frame);
  TTrajectoryPath path;
  TrajectoryOf(log, diagram, TrajectoryPlacementOf(artery), selected, kind == DrawingKind::Screen, path);
  if (!path.Drawn) return;
  QPen pen = painter.pen();
  pen.setColor(ColorOfRef(path.Color));
  if (path.OwnLineWidth)
    pen.setWidth(TrajectoryPenWidth(path, frame.PixelsPerInchX, TraitsOfPainter(painter).WideStyledLines,
                                    frame.FrameRect.right - frame.FrameRect.left));
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setCapStyle(Qt::SquareCap);
  painter.setPen(pen);
  for (const std::vector<QPoint>& line : path.Lines) {
    if (line.size() == 1)
      painter.drawPoint(line.front());
    else
      painter.drawPolyline(line.data(), int(line.size()));
  }
  for (const QPoint& centre : path.Squares) painter.fillRect(QRect(centre - QPoint(2, 2), QSize(5, 5)), pen.color());
}

namespace {

// The main window's part of the collection: the automatic save and File New.
class MainWindowCollectionHost : public TripLogCollectionHost {
public:
  explicit MainWindowCollectionHost(MainCommands& commands) : commands_(commands) {}
  bool saveDocument() override { return commands_.SaveCurrentFile(); }
  void fileNew() override { commands_.FileNewExecute(); }
  bool mainWindowExists() override { return true; }

private:
  MainCommands& commands_;
};

}  // namespace

std::vector<ScopedInstall> InstallTripLogViews(MainCommands& commands) {
  std::vector<ScopedInstall> installed;
  auto host = std::make_shared<MainWindowCollectionHost>(commands);
  // The guard keeps the host alive while it is installed.
  installed.emplace_back([host] { installTripLogCollectionHost(host.get()); },
                         [host] { installTripLogCollectionHost(nullptr); });
  installed.emplace_back(
      [&commands] {
        TripLogViewHooks().ShowBusy = [&commands](bool busy) { commands.ShowBusy(busy); };
      },
      [] { TripLogViewHooks().ShowBusy = nullptr; });
  return installed;
}

}  // namespace wl
