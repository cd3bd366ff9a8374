#include "shell/triplogviews.h"

#include "diagram/diagramfonts.h"
#include "gps/triplogcollection.h"
#include "shell/maincommands.h"

#include <QPainter>
#include <QPen>
#include <cstring>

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

namespace {

bool samePoints(const std::vector<TTripLogPoint>& a, const std::vector<TTripLogPoint>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(TTripLogPoint)) == 0);
}

}  // namespace

const TTrajectoryPath* TrajectoryCache::trajectoryOf(TTripLog& log, const TDiagramForm& diagram,
                                                     const ArteryPlacement& artery, bool force, bool screen) {
  double delta = 0;
  if (!TrajectoryTimeOffset(log, diagram, force, delta)) return nullptr;
  Entry& e = entries_[{&log, &diagram}];
  e.LastUsed = ++tick_;
  if (!e.Projected || !samePoints(e.Points, log.Points) || e.RefLatitude != log.Header.RefLatitude ||
      e.RefLongitude != log.Header.RefLongitude || !(e.Geometry == artery.geometry())) {
    e.Points = log.Points;
    e.RefLatitude = log.Header.RefLatitude;
    e.RefLongitude = log.Header.RefLongitude;
    e.Geometry = artery.geometry();
    e.Positions.resize(log.Points.size());
    // The recorded readings, never the played-back vehicle between two.
    std::array<double, 6> fix{};
    for (size_t i = 0; i < log.Points.size(); ++i) {
      log.GetPointLatLong(int(i), fix[0], false, fix[1]);
      fix[3] = double(log.Points[i].Speed);
      fix[4] = double(log.Points[i].Heading);
      artery.Project(fix, e.Positions[i]);
    }
    e.Projected = true;
    e.Placed = false;
  }
  const TTripLogCollection& logs = TripLogs();
  const int last = logs.LastShownTripPoint(log);
  // The log being played back moves on with every drawing.
  const bool keep = logs.PlaybackLog != &log;
  if (!keep || !e.Placed || !(e.Scales == artery.scales()) || e.Delta != delta || e.Last != last ||
      e.Screen != screen || e.Highlighted != log.HighlightedPoints) {
    TrajectoryPlacement placement = TrajectoryPlacementOf(artery);
    placement.PlaceLogPoint = [&artery, &e](int i, double seconds, int& x, int& y) {
      return artery.Place(e.Positions[size_t(i)], seconds, x, y);
    };
    TrajectoryAt(log, placement, delta, screen, e.Path);
    e.Scales = artery.scales();
    e.Delta = delta;
    e.Last = last;
    e.Screen = screen;
    e.Highlighted = log.HighlightedPoints;
    e.Placed = keep;
  }
  // The colour and width follow the log and the diagram colours at once.
  TrajectoryLook(log, e.Path);
  prune();
  return &e.Path;
}

void TrajectoryCache::prune() {
  // Logs deleted or not drawn for a while (each drawing of every diagram
  // uses each of its entries once).
  if (entries_.size() <= 64 || tick_ % 64 != 0) return;
  const uint64_t recent = entries_.size() * 2;
  std::erase_if(entries_, [&](const auto& item) { return item.second.LastUsed + recent < tick_; });
}

void TripLogRenderHooks::drawTrajectory(QPainter& painter, const TDiagramForm& diagram, const DiagramFrame& frame,
                                        DrawingKind kind, TTripLog& log, bool selected) {
  const ArteryPlacement artery(diagram, frame);
  const TTrajectoryPath* found = trajectories_.trajectoryOf(log, diagram, artery, selected, kind == DrawingKind::Screen);
  if (!found) return;
  const TTrajectoryPath& path = *found;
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
